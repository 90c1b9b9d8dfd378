#pragma once

#include <QuilUIKit/StatusLightStyle.h>

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

namespace quil {

// The small circular indicator: a disc with a symbol, tinted by its state,
// with an optional count badge and alert bubble. A busy state stays on screen
// for the style's minimumBusyDisplay, so short bursts of work do not flicker.
// The style comes from the nearest container given one with setStyleBelow()
// (the standard style otherwise). Main thread; owned by its parent widget.
class StatusLight : public QWidget {
    Q_OBJECT

public:
    enum class State { Ready, Busy, Problem, Attention };
    Q_ENUM(State)

    struct Pulse {
        double scale = 1;
        double opacity = 1;
    };

    explicit StatusLight(const QString &systemImage, State state = State::Ready, double diameter = 22,
                         QWidget *parent = nullptr);
    ~StatusLight() override;

    // Every light inside `container` (and the container itself, when it is
    // one) draws with `style` unless a closer container sets another.
    static void setStyleBelow(QWidget *container, const StatusLightStyle &style);
    StatusLightStyle style() const;

    void setSystemImage(const QString &name);
    void setState(State state);
    void setDiameter(double diameter);
    void setFill(std::optional<QColor> fill);
    void setBadge(std::optional<qint64> count);
    void setReadyTint(std::optional<QColor> tint);
    void setAlert(std::optional<qint64> count);

    State state() const { return m_state; }
    double diameter() const { return m_diameter; }
    // The state actually drawn, which lags behind state() while busy is held.
    State shown() const { return m_shown; }
    bool isHoldingBusy() const { return m_holding; }
    // The clock the busy hold runs on; the system clock unless a test sets one.
    void setClock(Clock &clock) { m_clock = &clock; }
    QColor tint() const;
    QColor countColor() const;
    bool isRingShown() const;
    bool isRingTurning() const;
    bool isPulsing() const;
    // How far the alert bubble has grown in (1: fully shown).
    double alertPresence() const;
    // Where the disc, badge, alert bubble and count below sit in the widget;
    // an empty rectangle for what is not drawn.
    QRectF discRect() const;
    QRectF badgeRect() const;
    QRectF alertRect() const;
    QRectF countBelowRect() const;
    QString countBelowText() const;

    // The text of a count in a bubble: the number below 100, else "99+".
    static QString bubbleText(qint64 count);
    // The pulse of a problem light and the turn of the busy ring at time t (seconds).
    static Pulse problemPulse(double seconds);
    static double ringDegrees(double seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The drawn state changed (tests and hosts that mirror the light).
    void shownChanged(quil::StatusLight::State shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply(State state);
    void setShown(State shown);
    void stopHold();
    QCoro::Task<> holdBusy(std::chrono::nanoseconds hold, CancelToken token);
    QColor tintFor(State state) const;
    void startColorFade(const QColor &from);
    void updateMotion();
    bool reduceMotion() const;
    double margin() const;
    QRectF bubbleRect(qint64 count, bool alert) const;
    QFont bubbleFont() const;
    QFont belowFont() const;
    void paintBubble(QPainter &painter, const QRectF &rect, const QString &text, const QColor &fill,
                     const QColor &textColor) const;

    QString m_systemImage;
    State m_state = State::Ready;
    double m_diameter = 22;
    std::optional<QColor> m_fill;
    std::optional<qint64> m_badge;
    std::optional<QColor> m_readyTint;
    std::optional<qint64> m_alert;

    State m_shown = State::Ready;
    State m_latest = State::Ready;
    bool m_appeared = false;
    Clock *m_clock = &Clock::system();
    AsyncTask m_hold;   // the busy hold
    bool m_holding = false;
    QTimer m_frames;    // redraws the turning ring and the pulse
    QVariantAnimation m_fade; // tint from the old colour to the new
    QVariantAnimation m_alertShow; // the alert bubble grows in and shrinks away
    std::optional<qint64> m_leavingAlert; // drawn while the bubble shrinks away
    QColor m_fadeFrom;
};

} // namespace quil

Q_DECLARE_METATYPE(quil::StatusLightStyle)
