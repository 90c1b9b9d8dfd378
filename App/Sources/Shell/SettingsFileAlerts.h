#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>


namespace quil {

class UserDefaults;

// Tells the operator what the settings store could not do, and logs it: a
// settings file that could not be read (kept aside; the app runs on its
// defaults), once, and each different save failure, once. The alerts are
// window-modal to nothing and never block: the app runs on behind them.
class SettingsFileAlerts : public QObject {
    Q_OBJECT
public:
    // Looks at `defaults` now (the store has loaded its file) and follows its save failures.
    explicit SettingsFileAlerts(UserDefaults &defaults, QObject *parent = nullptr);
    ~SettingsFileAlerts() override;

    // The alert on screen now, if any.
    QMessageBox *currentAlert() const { return m_alert; }

    static QString damagedTitle() { return QStringLiteral("Settings Could Not Be Read"); }
    static QString saveFailedTitle() { return QStringLiteral("Settings Could Not Be Saved"); }

private:
    void showAlert(const QString &title, const QString &text);

    QSet<QString> m_shownFailures;
    QPointer<QMessageBox> m_alert;
};

} // namespace quil
