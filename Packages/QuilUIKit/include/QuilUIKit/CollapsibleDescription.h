#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace quil {

// A long explanatory text shown as one line with a disclosure chevron; a click
// anywhere on the line shows the whole text, another folds it back. The owner
// sets its font and colour (the settings forms use a small, secondary style).
// The open state lives with the widget only. Main thread; owned by its parent.
class CollapsibleDescription : public QAbstractButton {
    Q_OBJECT

public:
    explicit CollapsibleDescription(const QString &text, bool expanded = false, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    double chevronDegrees() const { return m_degrees; }
    // The text as drawn now: every line when open, one elided line when closed.
    QString shownText() const;

    static constexpr double kChevronWidth = 10;
    static constexpr double kSpacing = 6;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void flip();
    QRectF textRect() const;

    bool m_expanded;
    double m_degrees;
    QVariantAnimation m_turn;
};

} // namespace quil
