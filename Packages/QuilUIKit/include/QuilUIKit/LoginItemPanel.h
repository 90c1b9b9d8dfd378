#pragma once

#include <QuilUIKit/LoginItem.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quil {

// A diagnostics panel for launch at login: the raw status with its
// explanation, register, unregister and refresh with the outcome of each call,
// and where the program runs from. While shown it reads the status again every
// 2 seconds and whenever the application becomes active. Main thread; owned by
// its parent widget.
class LoginItemPanel : public QWidget {
    Q_OBJECT
public:
    using LogCallback = std::function<void(const QString &)>;

    explicit LoginItemPanel(LogCallback onLog = {}, QWidget *parent = nullptr);

    LoginItem::Status status() const { return m_status; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QString> lastAction() const { return m_lastAction; }

    // Runs register or unregister (`name`) and reports its outcome.
    void run(const QString &name, const std::function<void()> &operation);
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showStatus();

    LogCallback m_onLog;
    LoginItem::Status m_status;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastAction;
    QTimer m_poll;
    QWidget *m_dot;
    QLabel *m_name;
    QLabel *m_explanation;
    QPushButton *m_register;
    QPushButton *m_unregister;
    QLabel *m_action;
    QLabel *m_error;
};

} // namespace quil
