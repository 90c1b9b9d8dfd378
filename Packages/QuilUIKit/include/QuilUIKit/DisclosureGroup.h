#pragma once

#include <QuilUIKit/TappableDisclosureGroupStyle.h>

#include <QVariantAnimation>
#include <QWidget>

class QAbstractButton;

namespace quil {

// A header row that opens and closes the content under it, drawn in the
// tappable style: a click anywhere on the header flips it; the content shows
// flush under the header only while open. Main thread; owned by its parent;
// owns its content.
class DisclosureGroup : public QWidget {
    Q_OBJECT

public:
    DisclosureGroup(const QString &label, QWidget *content, TappableDisclosureGroupStyle style,
                    bool expanded = false, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QAbstractButton *header() const;
    QWidget *content() const { return m_content; }
    double chevronDegrees() const { return m_degrees; }
    // The chevron's place in the header.
    QRectF chevronRect() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    class Header;

    TappableDisclosureGroupStyle m_style;
    bool m_expanded;
    double m_degrees;
    Header *m_header = nullptr;
    QWidget *m_content;
    QVariantAnimation m_turn;
};

} // namespace quil
