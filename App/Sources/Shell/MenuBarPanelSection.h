#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace quil {

class SymbolView;

// A titled block inside a MenuBarPanel: a header with the title in small
// capitals and an optional trailing view, the content under it. A section
// made with an expansion state is collapsible: a click on its header toggles
// it, a chevron points right while it is closed and down while open, and the
// content shows only while open. The state is its owner's: the owner sets it
// (setExpanded) and follows it (expandedChanged). Owned by its parent; main
// thread.
class MenuBarPanelSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChevronBox = 9;
    static constexpr int kChevronSide = 8;
    static constexpr int kTurnMs = 200;

    // The section takes `content` and `trailing` over. No title shows the
    // content alone; no expansion state makes a section that is always open.
    MenuBarPanelSection(const std::optional<QString> &title, QWidget *content, std::optional<bool> expanded = std::nullopt,
                        QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QWidget *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    // Null when the section is not collapsible.
    SymbolView *chevron() const { return m_chevron; }

    bool isCollapsible() const { return m_expanded.has_value(); }
    // Always true when the section is not collapsible.
    bool isExpanded() const { return m_expanded.value_or(true); }
    // The owner's write; nothing for a section that is not collapsible.
    void setExpanded(bool expanded);
    // The header's click: inverts the state, turning the chevron (at once
    // under Reduce Motion); nothing for a section that is not collapsible.
    void toggle();

    // The chevron's angle for a state: down while open.
    static qreal chevronDegrees(bool expanded) { return expanded ? 90 : 0; }
    // What assistive technology reads for the header: nothing when not collapsible.
    static QString accessibleValue(std::optional<bool> expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(bool animated);

    std::optional<bool> m_expanded;
    QLabel *m_title = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_content;
    SymbolView *m_chevron = nullptr;
    QVariantAnimation m_turn;
};

} // namespace quil
