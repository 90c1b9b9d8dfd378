#pragma once

#include <QuilPlatform/Clock.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

namespace quil {

// Keeps the window that hosts `content` in kiosk mode while `on` holds
// (KioskWindowController). The window is the one the content is shown in:
// switching on before the content is shown does nothing until it is; a
// content moved to another window takes the kiosk with it. With
// Escape::Leave, Escape switches `on` off. When the content disappears
// (hidden or deleted), its window leaves the kiosk a moment later
// (kLeaveDelay on `clock`) unless the content is shown in that same window
// again by then; shown there again later, with `on` still set, the window
// becomes a kiosk again. A child of the content; main thread; `clock` must
// outlive the moment after the content goes.
class KioskFullScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY onChanged)

public:
    enum class Escape { Ignore, Leave };

    static constexpr std::chrono::milliseconds kLeaveDelay{300};

    KioskFullScreen(QWidget *content, bool on, Escape escape, QString logCategory, Clock &clock = Clock::system());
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
    void leaveUnlessBack();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    bool m_on = false;
    Escape m_escape = Escape::Ignore;
    QString m_logCategory;
    Clock &m_clock;
};

} // namespace quil
