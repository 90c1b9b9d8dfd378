/*
 * Runs the life of a single floating prompt panel. Showing goes through present(), which takes
 * down the old panel, counts the new one, places it and then announces and shows it. Alerts add
 * callbacks that remember the count they were shown under, so that answer() can drop a late one.
 * Answering, dismissing and replacing all end in closePanel(), which clears both the panel and the
 * current kind.
 */
#include "Common/StandalonePrompts.h"

#include "Common/StandaloneAlertView.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/FloatingWindow.h>

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

StandalonePrompts::StandalonePrompts(QObject *parent)
    : QObject(parent)
{
}

StandalonePrompts::~StandalonePrompts()
{
    // The panel has no parent, so it would not go away together with this object.
    closePanel();
}

StandalonePrompts &StandalonePrompts::shared()
{
    static auto *prompts = new StandalonePrompts;
    return *prompts;
}

QString StandalonePrompts::kindLabel(const OperatorPromptKind &kind)
{
    using Case = OperatorPromptKind::Case;
    switch (kind.kind()) {
    case Case::confirmation: return QStringLiteral("alert");
    case Case::customerEntry: return QStringLiteral("customer ID entry");
    case Case::trim: return QStringLiteral("trim");
    case Case::recordingInterrupted: return QStringLiteral("Recording interrupted");
    case Case::encoderMissing: return QStringLiteral("ffmpeg alert");
    }
    return {};
}

QPoint StandalonePrompts::centredOrigin(const QSize &panelSize, const QRect &visibleFrame)
{
    // Worked in doubles so that odd sizes keep their half until the rounding: a 300×201 panel in a
    // 1920×1080 frame at 0,0 gets x = 960 - 150 = 810 and y = 540 - 100.5 = 439.5, rounded to 440.
    const double midX = visibleFrame.x() + visibleFrame.width() / 2.0;
    const double midY = visibleFrame.y() + visibleFrame.height() / 2.0;
    return {int(std::round(midX - panelSize.width() / 2.0)), int(std::round(midY - panelSize.height() / 2.0))};
}

QString StandalonePrompts::screenSummary(const QString &name, const QRect &frame)
{
    return QStringLiteral("[") + name + QLatin1Char(' ') + QString::number(frame.x()) + QLatin1Char(',')
        + QString::number(frame.y()) + QLatin1Char(' ') + QString::number(frame.width()) + QStringLiteral("×")
        + QString::number(frame.height()) + QStringLiteral("]");
}

void StandalonePrompts::present(const OperatorPromptKind &kind, const QString &title, QWidget *content,
                                std::function<void()> onEscape)
{
    // Replacing a prompt signals currentChanged twice, even for the same kind: first with none,
    // then with the new kind.
    closePanel();
    ++m_presentCount;

    auto *panel = new StandalonePromptPanel;
    panel->setWindowTitle(title);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    panel->setOnEscape(std::move(onEscape));
    // The size has to be settled here, because the centring below reads panel->size().
    panel->adjustSize();
    FloatingWindow::showOnAllWorkspaces(panel);

    const StationNavigation::PreferredScreen preferred = StationNavigation::preferredScreen();
    QString summary = QStringLiteral("[none]");
    // Centred in the area left free by docks and bars, but logged with the full geometry. Without
    // a screen the panel is not moved.
    if (preferred.screen) {
        panel->move(centredOrigin(panel->size(), preferred.screen->availableGeometry()));
        summary = screenSummary(preferred.screen->name(), preferred.screen->geometry());
    }

    // Set before the kind, so a watcher of currentChanged already finds the new panel in panel().
    m_panel = panel;
    setCurrent(kind);

    panel->show();
    FloatingWindow::showOnAllWorkspaces(panel);
    panel->raise();
    panel->activateWindow();
    Log::shared().info("app", QStringLiteral("Standalone ") + kindLabel(kind) + QStringLiteral(" \"") + title
                                  + QStringLiteral("\" shown on ") + preferred.reason + QLatin1Char(' ') + summary);
}

void StandalonePrompts::showAlert(const OperatorPromptKind &kind, const OperatorPrompt &prompt)
{
    const QPointer<StandalonePrompts> self(this);
    const QString title = prompt.title;
    // The present() below is the next one.
    const quint64 shownAs = m_presentCount + 1;
    auto answerWith = [self, kind, shownAs, title](const OperatorPrompt::Action &action) {
        if (self)
            self->answer(kind, shownAs, title, action);
    };
    // Without a cancel action Escape does nothing and the alert stays up.
    auto onEscape = [answerWith, cancel = prompt.cancelAction()] {
        if (cancel)
            answerWith(*cancel);
    };
    present(kind, title, new StandaloneAlertView(prompt, answerWith), std::move(onEscape));
}

// If an alert shown as number 3 is replaced by one of the same kind, the count becomes 4 and an
// answer still carrying 3 is dropped.
void StandalonePrompts::answer(const OperatorPromptKind &kind, quint64 shownAs, const QString &title,
                               const OperatorPrompt::Action &action)
{
    // Another prompt replaced this alert (even one of the same kind), or it was
    // answered already: stale, so its action never runs twice or for another prompt.
    if (!isShowing(kind) || shownAs != m_presentCount)
        return;
    Log::shared().info("app", QStringLiteral("Standalone alert \"") + title + QStringLiteral("\" answered: ") + action.title);
    // `action` belongs to the button's click handler or to the panel's local copy of the Escape
    // callback. It can still be used below because the panel is only deleted later.
    closePanel();
    // After the panel is gone, so an action that presents the next prompt keeps it.
    if (action.perform)
        action.perform();
}

void StandalonePrompts::dismiss(const QString &reason)
{
    if (!m_current)
        return;
    // Logged before closing, since closePanel() empties m_current.
    Log::shared().info("app", QStringLiteral("Standalone ") + kindLabel(*m_current) + QStringLiteral(" closed: ") + reason);
    closePanel();
}

void StandalonePrompts::closePanel()
{
    if (StandalonePromptPanel *panel = m_panel) {
        panel->setOnEscape({});
        panel->hide();
        // Must be set before close(): closeEvent() refuses otherwise, and the panel would never be
        // deleted.
        panel->m_closingFromCode = true;
        // Deleted later: this may run inside one of the panel's own button clicks.
        panel->close();
    }
    // The pointer would only clear itself at the deferred deletion; until then panel() would
    // return a closed panel.
    m_panel.clear();
    setCurrent(std::nullopt);
}

void StandalonePrompts::setCurrent(const std::optional<OperatorPromptKind> &kind)
{
    if (m_current == kind)
        return;
    // Stored before the signal, so that handlers read the new kind.
    m_current = kind;
    Q_EMIT currentChanged();
}

} // namespace quil
