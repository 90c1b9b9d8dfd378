#pragma once

#include <QLabel>
#include <QString>

class QPaintDevice;

namespace quil {

// A label for texts that carry a customer code or a movie name, which a
// scanner may make as long as it likes: the text is wrapped to at most
// `maxLines` lines of the width the layout gives, and when it still does not
// fit, characters go from its middle (the start and the end, a code's ends
// and what follows it, stay). The whole text is in the tooltip then. The
// label never asks its window for more width than an ellipsis. Main thread.
class ElidedTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedTextLabel(int maxLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // `text` as it fits `width` in `maxLines` lines of `font` on `device`:
    // unchanged when it wraps at its spaces, else with line breaks inside
    // words and, when still too long, its middle replaced by an ellipsis.
    static QString fitted(const QString &text, const QFont &font, int width, int maxLines,
                          QPaintDevice *device = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    int m_maxLines;
    QString m_fullText;
};

} // namespace quil
