#pragma once

#include <QImage>
#include <QWidget>

namespace quil {

// The picture the inspector puts into the photo detail view: the thumbnail as
// a white-bordered print with a soft shadow, or a grey 4:3 placeholder while
// there is none. Main thread; owned by its parent widget.
class PhotoDetailPreview : public QWidget {
    Q_OBJECT

public:
    explicit PhotoDetailPreview(const QImage &thumbnail, QWidget *parent = nullptr);

    QImage thumbnail() const { return m_thumbnail; }
    // Where the picture (or the placeholder) goes inside the widget's rectangle.
    QRectF pictureRect() const;

    static constexpr double kBorder = 8;
    static constexpr double kShadowRoom = 18; // radius 12, 6 down

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_thumbnail;
};

} // namespace quil
