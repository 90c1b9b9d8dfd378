#include "SalesStation/ElidedTextLabel.h"

#include <QEvent>
#include <QLayout>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quil {

namespace {

// The lines of `text` wrapped to `width`, or nothing when they are more than
// `maxLines` or (at word boundaries) one of them is wider.
std::optional<QStringList> wrapped(QString text, const QFont &font, int width, int maxLines,
                                   QTextOption::WrapMode mode, QPaintDevice *device)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QStringList lines;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines || line.naturalTextWidth() > width) {
            fits = false;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    if (!fits)
        return std::nullopt;
    return lines;
}

// The width of `text` on one line, measured as the fitting measures it.
int naturalWidth(QString text, const QFont &font, QPaintDevice *device)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6); // one line, however long
    const int width = line.isValid() ? int(std::ceil(line.naturalTextWidth())) + 1 : 0;
    layout.endLayout();
    return width;
}

} // namespace

ElidedTextLabel::ElidedTextLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(m_maxLines > 1);
}

QString ElidedTextLabel::fitted(const QString &text, const QFont &font, int width, int maxLines, QPaintDevice *device)
{
    width = std::max(1, width);
    if (wrapped(text, font, width, maxLines, QTextOption::WordWrap, device))
        return text;
    const auto fit = [&](const QString &candidate) {
        return wrapped(candidate, font, width, maxLines, QTextOption::WrapAtWordBoundaryOrAnywhere, device);
    };
    if (auto lines = fit(text))
        return lines->join(QLatin1Char('\n'));
    // The most characters kept around the ellipsis that still fit.
    const QString ellipsis(QChar(0x2026));
    QStringList best{ellipsis};
    qsizetype low = 0, high = text.size() - 1;
    while (low <= high) {
        const qsizetype kept = (low + high) / 2;
        const qsizetype tail = kept / 2;
        if (auto lines = fit(text.left(kept - tail) + ellipsis + text.right(tail))) {
            best = *lines;
            low = kept + 1;
        } else {
            high = kept - 1;
        }
    }
    return best.join(QLatin1Char('\n'));
}

void ElidedTextLabel::setFullText(const QString &text)
{
    if (m_fullText == text && !text.isNull())
        return;
    m_fullText = text;
    updateGeometry();
    // The layout gives the new text its width now, so that what is read at
    // once is not fitted to the width of the text before.
    if (QWidget *parent = parentWidget(); parent && parent->layout())
        parent->layout()->activate();
    fit();
}

QSize ElidedTextLabel::sizeHint() const
{
    // What the whole text would like, on one line (a wrapping label, a line of
    // eighty characters at most); the layout may give less.
    int width = naturalWidth(m_fullText, font(), const_cast<ElidedTextLabel *>(this));
    if (wordWrap())
        width = std::min(width, fontMetrics().averageCharWidth() * 80);
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right() + 2 * std::max(0, margin()), QLabel::sizeHint().height()};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() + 2 * std::max(0, margin()),
            QLabel::minimumSizeHint().height()};
}

void ElidedTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedTextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void ElidedTextLabel::fit()
{
    const QString shown = fitted(m_fullText, font(), contentsRect().width() - 2 * std::max(0, margin()), m_maxLines, this);
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace quil
