#include "QuilUIKit/MacLogTextView.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quil {

MacLogTextView::MacLogTextView(QWidget *parent) : QWidget(parent), m_textView(new QPlainTextEdit(this))
{
    m_textView->setObjectName(QStringLiteral("logText"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No background of its own: the viewer's shows through.
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_textView->document()->setDocumentMargin(8);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF() + 2);
    m_textView->setFont(font);
    m_textView->document()->setDefaultFont(font);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
}

MacLogTextView::AttributedText MacLogTextView::makeAttributedText(const QList<LogLine> &lines)
{
    AttributedText result;
    qsizetype capacity = 0;
    for (const LogLine &line : lines)
        capacity += line.text.size() + 1;
    result.text.reserve(capacity);
    for (const LogLine &line : lines) {
        result.text += line.text;
        result.text += QLatin1Char('\n');
        const qsizetype length = line.text.size() + 1; // UTF-16 units, as the document counts
        if (!result.runs.isEmpty() && result.runs.last().level == line.level)
            result.runs.last().length += length;
        else
            result.runs.append({line.level, length});
    }
    return result;
}

void MacLogTextView::apply(const QList<LogLine> &lines, qint64 version, bool autoTail, const Colors &colors)
{
    if (m_lastVersion == version)
        return;
    m_lastVersion = version;

    const AttributedText attributed = makeAttributedText(lines);
    m_textView->setPlainText(attributed.text);
    QTextDocument *document = m_textView->document();
    const qsizetype end = document->characterCount() - 1;
    QTextCursor cursor(document);
    // One edit batch, one format per run of equal level.
    cursor.beginEditBlock();
    qsizetype offset = 0;
    for (const Run &run : attributed.runs) {
        QColor color = m_textView->palette().color(QPalette::Text);
        switch (run.level) {
        case LogLine::Level::Error:
            color = colors.error;
            break;
        case LogLine::Level::Info:
            color = colors.info;
            break;
        case LogLine::Level::Debug:
            color = colors.debug;
            break;
        case LogLine::Level::Plain:
            break;
        }
        cursor.setPosition(int(std::min(offset, end)));
        cursor.setPosition(int(std::min(offset + run.length, end)), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(color);
        cursor.mergeCharFormat(format);
        offset += run.length;
    }
    cursor.endEditBlock();

    if (autoTail) {
        QScrollBar *bar = m_textView->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}

} // namespace quil
