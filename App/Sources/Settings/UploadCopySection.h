#pragma once

#include "Common/QuilPrintToFileSets.h"
#include "Uploads/UploadCopyDestination.h"
#include "Uploads/UploaderFolderSync.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace quil {

class SettingsSection;
class UserDefaults;

// The Camera Station's "Camera — Prepare for Upload" section: whether each
// finished movie and its thumbnail are also copied for upload, and where to
// (one of the upload-copy sources), with the verdict the job manager would
// reach for the current settings. It edits only the settings; the copy is the
// job manager's. The Sync button asks the companion HTTP uploader for its
// folder; a request still running when the section goes away still stores the
// folder it brings, and never touches the gone section. Main thread;
// `defaults` must outlive every request the section starts.
class UploadCopySection : public QWidget {
    Q_OBJECT
public:
    using Outcome = UploaderFolderSync::Outcome;
    // Asks the uploader for its folder.
    using FolderRequest = std::function<QCoro::Task<Outcome>()>;

    static constexpr double kRequestTimeout = 3;
    static inline const QString kTitle = QStringLiteral("Camera — Prepare for Upload");

    explicit UploadCopySection(UserDefaults &defaults, QWidget *parent = nullptr);
    // The same with the uploader reached through `request`.
    UploadCopySection(UserDefaults &defaults, FolderRequest request, QWidget *parent = nullptr);

    // A set whose upload site is the RQ7 service (any letter case).
    static bool isUploadServiceSet(const QuilPrintToFileSets::PrintToFileSet &set);
    // "name — folder — site" (or "no upload site").
    static QString setEntryText(const QuilPrintToFileSets::PrintToFileSet &set);
    // The set picker's entries in order: the name each selects and its label;
    // an entry with neither is the divider.
    static QList<std::pair<QString, QString>> setPickerEntries(const QList<QuilPrintToFileSets::PrintToFileSet> &sets,
                                                               const QString &chosen);
    // The name a refresh chooses when none is stored: the only upload-service
    // set, else the only set; nothing when that is not clear.
    static std::optional<QString> automaticSetName(const QList<QuilPrintToFileSets::PrintToFileSet> &sets);
    // What the section says after a request ended.
    static QString syncMessageText(const Outcome &outcome);
    static QString syncButtonText(bool syncing);
    // The status line: "Ready: folder — site", or the reason there is no destination.
    static QString statusText(const UploadCopyDestination::Resolution &resolution);

    // Loads the companion's sets, chooses one when that is clear and resolves
    // the status line again.
    void refreshSets();
    // Asks the uploader for its folder unless a request is running.
    void syncFromUploader();

    bool isSyncing() const { return m_syncing; }
    QString syncMessage() const { return m_syncMessage.value_or(QString()); }
    SettingsSection *section() const { return m_section; }
    QPushButton *syncButton() const { return m_syncButton; }
    QLabel *statusLabel() const { return m_status; }
    // The status line in full (the label may show it cut).
    QString statusLine() const { return m_statusText; }
    const QList<QuilPrintToFileSets::PrintToFileSet> &sets() const { return m_sets; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> runSync(UserDefaults &defaults, QPointer<UploadCopySection> section, FolderRequest request);
    void finishSync(const QString &message);
    void showSource();
    void showSetPicker();
    void showSync();
    void showStatus();
    void elideLines();

    UserDefaults &m_defaults;
    FolderRequest m_request;
    SettingsSection *m_section;
    QWidget *m_group;
    QList<QWidget *> m_areas; // one per source, in declaration order
    QComboBox *m_setPicker;
    QLabel *m_noSets;
    QLabel *m_uploaderPath;
    QPushButton *m_syncButton;
    QLabel *m_syncLabel;
    QLabel *m_statusIcon;
    QLabel *m_status;
    QPushButton *m_reveal;
    std::optional<QString> m_revealRoot;
    QString m_uploaderPathText; // shown on one line, cut in the middle
    QString m_statusText;       // likewise

    QList<QuilPrintToFileSets::PrintToFileSet> m_sets;
    bool m_syncing = false;
    std::optional<QString> m_syncMessage;
};

} // namespace quil
