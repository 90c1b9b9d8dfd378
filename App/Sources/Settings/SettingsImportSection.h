#pragma once

#include "Settings/FactoryChangesView.h"
#include "Settings/LegacyImportSummaryView.h"
#include "Settings/OwnSettingsReviewView.h"
#include "Settings/SettingsFile.h"
#include "Settings/SettingsImportStore.h"
#include "Settings/SettingsSection.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace quil {

// "Settings File": save all settings to a file, import a settings file or the
// 2.x application's settings (always through a review), show and undo the last
// import, the changes from factory, reset to factory and restore the settings
// saved just before the last reset. Every outcome is one line inside the
// section, never an alert. Main thread; `defaults` must outlive the section.
class SettingsImportSection : public SettingsSection {
    Q_OBJECT
public:
    // Asks the quit question, then resets and relaunches; `failed` hears the
    // description of a backup that couldn't be written (nothing was reset).
    using ResetAction = std::function<void(std::function<void(const QString &failure)> failed)>;
    using ResetHandler = std::function<void(UserDefaults &defaults, std::function<void(const QString &)> failed)>;

    static constexpr auto kTitle = "Settings File";
    static constexpr auto kSuggestedName = "QuilVideoSettings.plist";

    explicit SettingsImportSection(UserDefaults &defaults, QWidget *parent = nullptr);
    SettingsImportSection(UserDefaults &defaults, SettingsImportStore store, QWidget *parent = nullptr);

    // The reset lives with the application shell, which registers it at start.
    static void setResetHandler(ResetHandler handler);

    // How the section learns a chosen file; nothing when the panel was cancelled.
    std::function<std::optional<QString>()> chooseSavePath;
    std::function<std::optional<QString>()> chooseOpenPath;
    ResetAction resetAction;

    static QString hintText();
    // "Source dated …" for a record that holds the source file's date.
    static std::optional<QString> sourceDatedHint(const std::optional<QVariantMap> &record);

    const std::optional<QString> &message() const { return m_message; }
    int recordRevision() const { return m_recordRevision; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *lastImportLabel() const { return m_lastImportLine; }
    QLabel *sourceDatedLabel() const { return m_sourceDated; }
    QWidget *lastImportBlock() const { return m_lastImportBlock; }
    QPushButton *showImportFolderButton() const { return m_showFolder; }
    QPushButton *undoButton() const { return m_undo; }
    QWidget *resetBackupRow() const { return m_backupRow; }
    QLabel *resetBackupLabel() const { return m_backupLabel; }
    // The import menu's entries, as built when it opens.
    QStringList importMenuEntries();

    LegacyImportSummaryView *legacyReview() const { return m_legacyReview; }
    OwnSettingsReviewView *ownReview() const { return m_ownReview; }

    void saveToFile();
    void importFromThisMac();
    void importFromFile();
    void showImportFolder();
    void confirmUndo();
    void undoNow();
    void showFactoryChanges();
    void confirmReset();
    void resetNow();
    void restoreFromResetBackup();
    void legacyImportDone(bool imported);
    void ownImportDone(bool imported);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildImportMenu();
    void classifyAndReview(const QString &path);
    void review(SettingsFile::FileImport verdict);
    void openLegacyReview(LegacyImportRequest request);
    void setMessage(const QString &text);
    void raiseRevision();
    void refresh();

    UserDefaults &m_defaults;
    SettingsImportStore m_store;
    std::optional<QString> m_message;
    int m_recordRevision = 0;
    QLabel *m_messageLabel = nullptr;
    QMenu *m_importMenu = nullptr;
    QWidget *m_lastImportBlock = nullptr;
    QLabel *m_lastImportLine = nullptr;
    QLabel *m_sourceDated = nullptr;
    QPushButton *m_showFolder = nullptr;
    QPushButton *m_undo = nullptr;
    QWidget *m_backupRow = nullptr;
    QLabel *m_backupLabel = nullptr;
    QPointer<LegacyImportSummaryView> m_legacyReview;
    QPointer<OwnSettingsReviewView> m_ownReview;
    QPointer<FactoryChangesView> m_factoryChanges;
};

} // namespace quil
