#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QVariantAnimation>

class QAbstractButton;
class QPalette;

namespace quil {

// The look of a link in a settings section header, given to a button: its
// icon and text in caption size, in the secondary colour, the tint while the
// pointer is over an enabled button (fading in and out over 0.12 s) and a
// dimmer colour while disabled; drawn at 0.6 opacity while pressed. The whole
// button takes clicks and hover. Owned by the button; main thread.
class HeaderLinkButtonStyle : public QObject {
    Q_OBJECT
public:
    static HeaderLinkButtonStyle *apply(QAbstractButton *button);

    // The text colour for a hover amount between 0 (not hovered) and 1.
    static QColor foreground(const QPalette &palette, bool enabled, qreal hover);
    static qreal opacity(bool pressed) { return pressed ? 0.6 : 1.0; }

    bool isHovering() const { return m_hovering; }
    // Where the hover fade stands, 0 … 1.
    qreal hoverAmount() const { return m_hover; }

    // The fade is drawn in this many steps, so that a few tinted icons serve
    // every fade; the cache never holds more than kMaxTintedIcons.
    static constexpr int kFadeSteps = 12;
    static constexpr int kMaxTintedIcons = 2 * (kFadeSteps + 2);
    qsizetype tintedIconCount() const { return m_icons.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit HeaderLinkButtonStyle(QAbstractButton *button);
    void setHovering(bool hovering);
    void paint();
    const QPixmap &tintedIcon(const QColor &color);

    QAbstractButton *m_button;
    bool m_hovering = false;
    qreal m_hover = 0;
    QVariantAnimation m_fade;
    // The icon drawn once per colour and scale, not at every paint.
    QHash<QString, QPixmap> m_icons;
};

} // namespace quil
