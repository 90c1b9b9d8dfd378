#pragma once

#include "Common/OperatorPrompt.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace quil {

// An operator prompt as the standalone panel's alert: the application icon,
// the title, the message when there is one, and one full-width button per
// action in order; Return presses the default action's button, when there is
// one. A button hands its action to `answer`. Owned by its panel; main thread.
class StandaloneAlertView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    StandaloneAlertView(OperatorPrompt prompt, std::function<void(const OperatorPrompt::Action &)> answer,
                        QWidget *parent = nullptr);

    const OperatorPrompt &prompt() const { return m_prompt; }
    // The default action's button; null when the prompt has none.
    QPushButton *defaultButton() const { return m_defaultButton; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    OperatorPrompt m_prompt;
    std::function<void(const OperatorPrompt::Action &)> m_answer;
    QPushButton *m_defaultButton = nullptr;
};

} // namespace quil
