#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace quil {

// Keeps the window that hosts `content` in kiosk mode while `on` holds
// (KioskWindowController). The window is the one the content is shown in:
// switching on before the content is shown does nothing until it is; a
// content moved to another window takes the kiosk with it. With
// Escape::Leave, Escape switches `on` off. When the content goes away its
// window leaves the kiosk. A child of the content; main thread.
class KioskFullScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY onChanged)

public:
    enum class Escape { Ignore, Leave };

    KioskFullScreen(QWidget *content, bool on, Escape escape, QString logCategory);
    ~KioskFullScreen() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // The hosting window as last seen; null before the content is shown.
    QWidget *window() const { return m_window; }

Q_SIGNALS:
    void onChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *window);
    void apply();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    bool m_on = false;
    Escape m_escape = Escape::Ignore;
    QString m_logCategory;
};

} // namespace quil
