#pragma once

#include <QWidget>

#include <functional>

namespace quil {

// The small floating window of a standalone operator prompt: frameless, above
// every other window (the Video Status panel included), on every workspace,
// moved by dragging its background; it takes typing, and Escape runs
// `onEscape`. Made and closed by StandalonePrompts; main thread.
class StandalonePromptPanel : public QWidget {
    Q_OBJECT
public:
    explicit StandalonePromptPanel(QWidget *parent = nullptr);

    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    bool hasOnEscape() const { return bool(m_onEscape); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_onEscape;
    bool m_closingFromCode = false;

    friend class StandalonePrompts;
};

} // namespace quil
