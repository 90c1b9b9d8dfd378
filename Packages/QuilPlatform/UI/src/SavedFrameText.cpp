/*
 * Stores window frames as text of the form {{x, y}, {width, height}} and reads them back,
 * converting between Qt's top-left screen coordinates and a bottom-left origin with y pointing up.
 * Saving flips the frame and then formats it; loading parses and then flips, and gives nothing
 * when the text does not match.
 */
#include "QuilPlatform/SavedFrameText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quil {

namespace {

QString number(qreal value)
{
    // Negative zero would read "-0", which the original never wrote.
    if (value == 0)
        return QStringLiteral("0");
    // The shortest form that reads back as the same double, so 0.1 stays "0.1" and loses nothing.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString SavedFrameText::format(const QRectF &frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(frame.x()), number(frame.y()), number(frame.width()), number(frame.height()));
}

std::optional<QRectF> SavedFrameText::parse(const QString &text)
{
    static const QString kNumber = QStringLiteral(R"(\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*)");
    // The one number pattern goes in four times, each with a single capture group, so captures 1
    // to 4 are x, y, width and height.
    static const QRegularExpression kForm(QStringLiteral(R"(^\s*\{\s*\{%1,%1\}\s*,\s*\{%1,%1\}\s*\}\s*$)").arg(kNumber));
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    qreal values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        // The pattern allows any exponent, so a number too large for a double is turned away here.
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

QRectF SavedFrameText::toTopLeft(const QRectF &frame, const QRect &primary)
{
    // The bottom-left space's origin is the primary screen's bottom-left corner.
    const qreal bottom = primary.y() + primary.height();
    // On a primary screen of 1920 by 1080 at (0, 0), a frame at (100, 200) sized 800 by 600 gets y
    // = 1080 - (200 + 600) = 280.
    return QRectF(primary.x() + frame.x(), bottom - (frame.y() + frame.height()), frame.width(), frame.height());
}

QRectF SavedFrameText::toBottomLeft(const QRectF &frame, const QRect &primary)
{
    const qreal bottom = primary.y() + primary.height();
    return QRectF(frame.x() - primary.x(), bottom - (frame.y() + frame.height()), frame.width(), frame.height());
}

QString SavedFrameText::fromScreenFrame(const QRect &frame, const QRect &primary)
{
    return format(toBottomLeft(QRectF(frame), primary));
}

std::optional<QRect> SavedFrameText::toScreenFrame(const QString &text, const QRect &primary)
{
    const std::optional<QRectF> frame = parse(text);
    if (!frame)
        return std::nullopt;
    // Fractions are rounded to whole pixels here.
    return toTopLeft(*frame, primary).toRect();
}

} // namespace quil
