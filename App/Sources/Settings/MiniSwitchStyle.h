#pragma once

#include <QProxyStyle>

class QWidget;

namespace quil {

// Draws every check box of a settings form as a small switch: a rounded track,
// filled in the selection colour while on, with its knob at the on or off end.
// Only the check box indicator changes; everything else is the application's
// style. Main thread.
class MiniSwitchStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The track's size in pixels.
    static constexpr int kTrackWidth = 24;
    static constexpr int kTrackHeight = 14;

    // Gives `form`'s check boxes, those there now and those added later, the
    // one shared switch style.
    static void install(QWidget *form);
    static MiniSwitchStyle *shared();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    MiniSwitchStyle();
};

} // namespace quil
