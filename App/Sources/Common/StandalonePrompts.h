#pragma once

#include "Common/OperatorPrompt.h"
#include "Common/OperatorPromptKind.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

namespace quil {

class StandalonePromptPanel;

// Shows an operator prompt in a small floating panel of its own when the
// station window cannot show it (hidden or compact): the customer-ID entry
// and the alerts. At most one panel at a time; a new prompt replaces the one
// up. Every step is logged under "app". One instance (shared()), kept for the
// run; main thread only.
class StandalonePrompts : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<quil::OperatorPromptKind> current READ current NOTIFY currentChanged)
public:
    explicit StandalonePrompts(QObject *parent = nullptr);
    ~StandalonePrompts() override;
    static StandalonePrompts &shared();

    // The kind on screen; none while no panel is up.
    std::optional<OperatorPromptKind> current() const { return m_current; }
    bool isShowing(const OperatorPromptKind &kind) const { return m_current && *m_current == kind; }
    // The open panel; null while none is up.
    StandalonePromptPanel *panel() const { return m_panel; }

    // Shows `content` (taken over) in a new panel titled `title`, replacing any
    // panel that is up without running its Escape action.
    void present(const OperatorPromptKind &kind, const QString &title, QWidget *content,
                 std::function<void()> onEscape);
    // The prompt as an alert: a button, or Escape (the prompt's cancel
    // action), answers it once; an answer to a replaced alert runs nothing.
    void showAlert(const OperatorPromptKind &kind, const OperatorPrompt &prompt);
    // Takes the current prompt down; nothing when none is up.
    void dismiss(const QString &reason);

    // "alert", "customer ID entry", "trim", "Recording interrupted", "ffmpeg alert".
    static QString kindLabel(const OperatorPromptKind &kind);
    // The panel's top-left corner, centred in `visibleFrame`, whole pixels, halves away from zero.
    static QPoint centredOrigin(const QSize &panelSize, const QRect &visibleFrame);
    // "[HDMI-1 0,0 1920×1080]": name, full frame's origin and size.
    static QString screenSummary(const QString &name, const QRect &frame);

Q_SIGNALS:
    void currentChanged();

private:
    void answer(const OperatorPromptKind &kind, quint64 shownAs, const QString &title,
                const OperatorPrompt::Action &action);
    void closePanel();
    void setCurrent(const std::optional<OperatorPromptKind> &kind);

    std::optional<OperatorPromptKind> m_current;
    QPointer<StandalonePromptPanel> m_panel;
    quint64 m_presentCount = 0; // which present() the panel up came from
};

} // namespace quil
