#pragma once

#include <QuilUIKit/LegibleSurfaceShape.h>

#include <QWidget>

namespace quil {

// A translucent surface behind any content, so text and controls stay legible
// over pictures, video or busy backgrounds. It pads the content and fills its
// shape (enclosing the padding) with a thin, frosted tint of the window colour.
// Main thread; owned by its parent widget; owns the content it wraps.
class LegibleSurface : public QWidget {
    Q_OBJECT

public:
    LegibleSurface(QWidget *content, LegibleSurfaceShape shape, double padding, QWidget *parent = nullptr);

    LegibleSurfaceShape shape() const { return m_shape; }
    double padding() const { return m_padding; }
    QWidget *content() const { return m_content; }
    // The surface's corner radius at the current size.
    double cornerRadius() const;

    static constexpr double kOpacity = 0.72;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    LegibleSurfaceShape m_shape;
    double m_padding;
};

} // namespace quil
