#pragma once

#include <QuilUIKit/PillTab.h>

#include <QHash>
#include <QList>
#include <QMetaEnum>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace quil {

// A row of capsule tabs in a capsule track, with a highlight that slides from
// tab to tab. A click moves the highlight first and writes the new value
// (selectionChanged) only once the slide has finished, so the owner's content
// changes after the highlight has arrived; with Reduce Motion the highlight
// jumps and the value is written at once. setSelection() is the owner's side of
// the binding: it moves the highlight (animated) and writes nothing back.
// Main thread; owned by its parent widget.
class PillTabs : public QWidget {
    Q_OBJECT

public:
    enum class Size { Small, Medium, Regular };
    enum class Style { Accent, Neutral, Raised };

    // Spacing and insets of one size, in points.
    struct Metrics {
        double tabSpacing;
        double trackInset;
        double tabInsetX;
        double tabInsetY;
        double indicatorSpacing;
        double indicatorSize;
        double fontDelta; // points from the application font: caption, subheadline, body
    };
    static Metrics metrics(Size size);

    PillTabs(const QVariant &selection, const QList<PillTab> &tabs, Size size, Style style,
             QWidget *parent = nullptr);

    // One tab per case of a Q_ENUM, in declaration order, titled by `title`.
    template<typename E>
    static QList<PillTab> tabsForCases(const std::function<QString(E)> &title)
    {
        const QMetaEnum cases = QMetaEnum::fromType<E>();
        QList<PillTab> tabs;
        for (int i = 0; i < cases.keyCount(); ++i) {
            const E value = E(cases.value(i));
            tabs.append({QVariant::fromValue(value), title(value), {}, std::nullopt});
        }
        return tabs;
    }
    ~PillTabs() override;

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    void setTabs(const QList<PillTab> &tabs);
    QList<PillTab> tabs() const { return m_tabs; }

    // The value whose tab is highlighted: shown once on screen, else the selection.
    QVariant displayedValue() const;
    // Where the highlight is drawn now (empty: none), and the frame last laid
    // out for a value.
    QRectF highlightRect() const;
    std::optional<QRectF> frameFor(const QVariant &value) const;
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    QAbstractButton *button(int index) const;

    // Chooses the tab with `value`, as a click on it does.
    void choose(const QVariant &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The control wrote `value` into the owner's binding.
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildButtons();
    void layoutButtons();
    bool setShown(const QVariant &value, bool animated); // true when it slides
    void commit(const QVariant &value);
    void refreshButtons();
    bool isDark() const;

    QVariant m_selection;
    QList<PillTab> m_tabs;
    Size m_size;
    Style m_style;
    std::optional<QVariant> m_shown;
    QList<std::pair<QVariant, QRectF>> m_frames; // last frame per value ever laid out; never pruned
    QList<QAbstractButton *> m_buttons;
    QVariantAnimation m_slide;
    QVariant m_sliding; // the value the running slide commits
    QRectF m_highlight;
};

} // namespace quil
