// Here: the log viewer's text area, a read-only QPlainTextEdit.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "QuilUIKit/LogLine.h"

class QPlainTextEdit;

namespace quil {

// Log lines as one read-only, selectable, scrolling block of monospaced text,
// each line coloured by its level. The text is rebuilt only when the caller's
// version changes, so the selection and scroll position survive every other
// update. Owned by its parent widget; main thread.
class MacLogTextView : public QWidget {
    Q_OBJECT

public:
    struct Colors {
        QColor error;
        QColor info;
        QColor debug;
        // Plain lines take the palette's text colour.
    };

    // A stretch of consecutive lines of one level, in UTF-16 code units,
    // line feeds included.
    struct Run {
        LogLine::Level level;
        qsizetype length;
        friend bool operator==(const Run &, const Run &) = default;
    };

    struct AttributedText {
        QString text; // every line followed by a line feed
        QList<Run> runs;
    };

    explicit MacLogTextView(QWidget *parent = nullptr);

    // Rebuilds the text when `version` differs from the one shown, then
    // scrolls to the end when `autoTail` is set; otherwise changes nothing.
    void apply(const QList<LogLine> &lines, qint64 version, bool autoTail, const Colors &colors);

    // The version whose lines are shown; -1 before the first.
    qint64 lastVersion() const { return m_lastVersion; }
    QPlainTextEdit *textView() const { return m_textView; }

    static AttributedText makeAttributedText(const QList<LogLine> &lines);

private:
    QPlainTextEdit *m_textView;
    qint64 m_lastVersion = -1;
};

} // namespace quil
