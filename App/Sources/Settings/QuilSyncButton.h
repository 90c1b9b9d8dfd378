#pragma once

#include "Settings/QuilMorvanexSync.h"

#include <QuilPlatform/AsyncTask.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <optional>

class QMessageBox;

namespace quil {

class SettingsSection;
class UserDefaults;

// "Sync from QUIL": copies the companion photo station's Main Images Folder,
// daily folder format and working-day start into our three day-folder
// settings, after showing what would change. A read failure, or settings we
// already use, are told in an alert instead. The companion's settings are read
// when the button shows, when its window becomes active and at each press —
// not at every paint, since the read parses property lists from the disk; the
// reads on show and activation run on a worker, so a slow disk never holds
// the window.
// Stores only on "Use These", and logs what it changed under "settings".
// Main thread; `defaults` must outlive the button.
class QuilSyncButton : public QToolButton {
    Q_OBJECT
public:
    using Settings = QuilMorvanexSync::Settings;

    explicit QuilSyncButton(UserDefaults &defaults, QWidget *parent = nullptr);

    // A new button placed as the trailing view of `section`'s header, which
    // shows it only while the section is open.
    static QuilSyncButton *placeIn(SettingsSection *section, UserDefaults &defaults);

    static QString title() { return QStringLiteral("Sync from QUIL"); }
    static QString confirmTitle() { return QStringLiteral("Use QUIL-Morvanex's settings?"); }
    static QString errorTitle() { return QStringLiteral("Can't sync from QUIL-Morvanex"); }
    static QString availableToolTip();

    // "Folder: /a → /b", or "Folder: /b (unchanged)" when both are equal.
    static QString changeLine(const QString &label, const QString &oldText, const QString &newText);
    // The companion's three settings, with the warning of an unusual start.
    static QString currentSummary(const Settings &companion);
    // What storing `companion` over `current` changes, line by line.
    static QString changeSummary(const Settings &current, const Settings &companion);

    // The root ("~" expanded), format and start in use now.
    Settings current() const;

    // Reads the companion's settings and asks to use them, or tells why not.
    void sync();
    // Stores `companion` under the three keys and logs the change.
    void apply(const Settings &companion);
    // Enabled unless the companion is not installed, with a tooltip that says
    // which, once the companion's settings have been read on a worker.
    void refreshAvailability();
    bool isRefreshing() const { return m_availability.isRunning(); }

    const std::optional<Settings> &pending() const { return m_pending; }
    const std::optional<QString> &syncError() const { return m_syncError; }
    // The alert open now, if any.
    QMessageBox *alert() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Settings readCompanion() const;
    QCoro::Task<> lookForCompanion(QuilPrintToFileSets::CompanionDomains domains, CancelToken token);
    void showAlert();

    UserDefaults &m_defaults;
    std::optional<Settings> m_pending;
    std::optional<QString> m_syncError;
    QPointer<QMessageBox> m_alert;
    AsyncTask m_availability; // last: cancelled before the button's parts go
};

} // namespace quil
