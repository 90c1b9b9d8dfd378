#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace quil {

// A titled block inside a MenuBarPanel: the title in small capitals above the
// content. Owned by its parent; main thread.
class MenuBarPanelSection : public QWidget {
    Q_OBJECT
public:
    // The section takes `content` over; no title shows the content alone.
    MenuBarPanelSection(const std::optional<QString> &title, QWidget *content, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title = nullptr;
};

} // namespace quil
