#pragma once

#include <QuilUIKit/LoginItem.h>

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace quil {

// The settings switch for launch at login, with its hints: a row pointing to
// the start-up settings while the user has switched the entry off, and the
// last failure in orange. It always shows the status read back from the
// desktop, not what was asked. Main thread; owned by its parent widget.
class LoginItemToggle : public QWidget {
    Q_OBJECT
public:
    using LogCallback = std::function<void(const QString &)>;

    // `onLog` receives one message per register or unregister attempt.
    explicit LoginItemToggle(const QString &title, LogCallback onLog = {}, QWidget *parent = nullptr);

    LoginItem::Status status() const { return m_status; }
    // The last failure; empty after a success.
    QString errorText() const { return m_errorText; }

    // What turning the switch on or off does.
    void setLaunchAtLogin(bool on);
    // Reads the status again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();

    LogCallback m_onLog;
    LoginItem::Status m_status;
    QString m_errorText;
    QCheckBox *m_toggle;
    QWidget *m_approvalRow;
    QLabel *m_error;
};

} // namespace quil
