/*
 * Converts a frame size to and from text. The display label uses the multiplication sign and the
 * stored form a plain x; the parser takes both, so either text reads back as the same size as long
 * as both sides are positive. Session presets that name a size go through a separate fixed table
 * and must match exactly.
 */
#include "QuilCaptureKit/CaptureSize.h"

#include <QStringList>

#include <limits>

namespace quil {

namespace {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// An optional single sign and at least one decimal digit, nothing else, within 64 bits.
std::optional<qint64> readInteger(const QString &text)
{
    // Both signs are accepted here; the caller rejects results that are zero or negative.
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text.at(position) == QLatin1Char('+') || text.at(position) == QLatin1Char('-'))) {
        negative = text.at(position) == QLatin1Char('-');
        ++position;
    }
    // Empty text and a lone sign end here, so the loop below has at least one character to read.
    if (position == text.size())
        return std::nullopt;
    // Accumulate toward the sign so that the most negative value still fits.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const QChar c = text.at(position);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        if (negative) {
            // Tested before multiplying, because signed overflow is undefined. With digit 8 the
            // limit is -922337203685477580, so the lowest 64-bit value passes; with digit 9 it is
            // one nearer zero and the same prefix is refused.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            // The same test for positive values: after 922337203685477580 a 7 still fits and an 8
            // is refused.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

} // namespace

QString CaptureSize::label() const
{
    return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

QString CaptureSize::storageValue() const
{
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

std::optional<CaptureSize> CaptureSize::fromStorageValue(const QString &text)
{
    // Lowering the case and replacing the multiplication sign leaves one separator to split on, so
    // " 1920 X 1080 " yields 1920 and 1080 once trimmed.
    QString lowered = text.toLower();
    lowered.replace(QChar(0x00D7), QLatin1Char('x'));
    // Empty pieces are dropped before the count, so a leading, trailing or doubled separator does
    // not by itself make the text invalid.
    const QStringList pieces = lowered.split(QLatin1Char('x'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto width = readInteger(trimBlanks(pieces.at(0)));
    const auto height = readInteger(trimBlanks(pieces.at(1)));
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return CaptureSize{*width, *height};
}

std::optional<CaptureSize> CaptureSize::fromSessionPreset(const QString &preset)
{
    static const struct {
        const char *preset;
        qint64 width;
        qint64 height;
    } presets[] = {
        {"1280x720", 1280, 720},
        {"1920x1080", 1920, 1080},
        {"3840x2160", 3840, 2160},
        {"640x480", 640, 480},
    };
    for (const auto &entry : presets) {
        if (preset == QLatin1String(entry.preset))
            return CaptureSize{entry.width, entry.height};
    }
    return std::nullopt;
}

} // namespace quil
