/*
 * Turns the settings store's problems into log entries and message boxes. The constructor checks
 * once for a file already set aside as unreadable, then stays connected to the store's save
 * failures. Both paths end in one shared alert slot, so at most one box exists at a time.
 */
#include "Shell/SettingsFileAlerts.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace quil {

SettingsFileAlerts::SettingsFileAlerts(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
{
    // An empty name means no file was set aside, so nothing is logged or shown.
    const QString keptAs = defaults.unreadableFileKeptAs();
    if (!keptAs.isEmpty()) {
        Log::shared().error("prefs", QStringLiteral("The settings file could not be read: kept aside as ") + keptAs +
                                         QStringLiteral("; starting with the default settings"));
        const QString text = QStringLiteral("QuilVideo's settings file could not be read. It was kept as \"") +
                             QFileInfo(keptAs).fileName() +
                             QStringLiteral("\" in the same folder, and QuilVideo starts with its default settings.");
        // Once the event loop runs: the windows come first, the alert over them.
        QTimer::singleShot(0, this, [this, text] { showAlert(damagedTitle(), text); });
    }
    connect(&defaults, &UserDefaults::saveFailed, this, [this](const QString &description) {
        Log::shared().error("prefs", QStringLiteral("Settings could not be saved: ") + description);
        // The log entry above is written for each failure, but the box appears once per distinct
        // description. The set is never cleared, so a repeated description stays silent for this
        // object's lifetime.
        if (m_shownFailures.contains(description))
            return;
        m_shownFailures.insert(description);
        showAlert(saveFailedTitle(), QStringLiteral("QuilVideo could not save its settings: ") + description +
                                         QStringLiteral(". Changes stay in effect until QuilVideo quits, and are saved "
                                                        "again with the next change."));
    });
}

SettingsFileAlerts::~SettingsFileAlerts()
{
    // The box has no parent to delete it. If it has already closed, the guarded pointer is null
    // and the delete does nothing.
    delete m_alert.data();
}

void SettingsFileAlerts::showAlert(const QString &title, const QString &text)
{
    // One at a time: a newer problem replaces the one on screen.
    delete m_alert.data();
    auto *alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    alert->setObjectName(QStringLiteral("settingsFileAlert"));
    // Closing deletes the box, which also clears m_alert, so currentAlert() then returns null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    alert->open();
}

} // namespace quil
