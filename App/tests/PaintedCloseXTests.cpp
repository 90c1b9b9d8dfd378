/*
 * Checks the close mark's blend from white to red, and the strokes it paints, by reading pixels
 * back from a small transparent image.
 */
#include "Common/PaintedCloseX.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quil;

TEST(PaintedCloseX, WhiteTurnsRedWithTheRedness)
{
    const struct {
        qreal redness;
        QColor expected;
    } cases[] = {
        {0, QColor(255, 255, 255)}, {1, QColor(255, 0, 0)},  {0.5, QColor(255, 128, 128)},
        {-1, QColor(255, 255, 255)}, {3, QColor(255, 0, 0)},
    };
    // Values outside 0 to 1 are held to the nearer end: -1 gives white and 3 gives red. At 0.5
    // green and blue come to 127.5, so a tolerance of 1 accepts either rounding.
    for (const auto &c : cases) {
        const QColor color = PaintedCloseX::whiteToRed(c.redness);
        EXPECT_EQ(color.red(), c.expected.red()) << c.redness;
        EXPECT_NEAR(color.green(), c.expected.green(), 1) << c.redness;
        EXPECT_NEAR(color.blue(), c.expected.blue(), 1) << c.redness;
    }
}

// Two strokes through the centre along the diagonals, nothing on the axes.
TEST(PaintedCloseX, DrawsTheDiagonalsAroundTheCentre)
{
    // On 21 by 21 pixels the point 10.5, 10.5 is the middle of pixel (10, 10), so the mark lies
    // evenly around it.
    QImage image(21, 21, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        PaintedCloseX::paint(painter, QPointF(10.5, 10.5), 6, 2, Qt::red);
    }
    for (const QPoint on : {QPoint(10, 10), QPoint(7, 7), QPoint(13, 13), QPoint(13, 7), QPoint(7, 13)})
        EXPECT_GT(qAlpha(image.pixel(on)), 200) << on.x() << "," << on.y();
    // Four of these lie six pixels straight above, below and beside the centre, where a plus sign
    // would show but a diagonal cross does not; the last is a corner beyond the strokes.
    for (const QPoint off : {QPoint(10, 4), QPoint(4, 10), QPoint(16, 10), QPoint(10, 16), QPoint(0, 0)})
        EXPECT_EQ(qAlpha(image.pixel(off)), 0) << off.x() << "," << off.y();
    EXPECT_EQ(QColor(image.pixel(10, 10)).red(), 255);
}
