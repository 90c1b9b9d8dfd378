// Stacking, focus and workspaces only a real X server with a window manager
// shows. Run by the "QuilVideoAppOnX11" test under Xvfb with openbox
// (run-on-x11.sh); skipped on any other platform.
#include <QuilTestSupport/WaitFor.h>

#include "Shared/StandaloneAlertView.h"
#include "Shared/StandalonePromptPanel.h"
#include "Shared/StandalonePrompts.h"

#include <QuilPlatform/FloatingWindow.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace quil;
using namespace quil::test;

namespace {

class X11 {
public:
    X11()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (m_connection)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    bool available() const { return m_connection; }

    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(0);
    }

    std::vector<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return {values, values + reply->value_len};
    }
    std::vector<quint32> rootProperty(const char *name, xcb_atom_t type) const { return property(m_root, name, type); }

    bool viewable(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window manager's own request path: what a pager does.
    void switchToDesktop(quint32 desktop) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = atom("_NET_CURRENT_DESKTOP");
        event.data.data32[0] = desktop;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

bool contains(const std::vector<quint32> &values, quint32 value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

qsizetype stackingIndex(const X11 &x11, const QWidget *window)
{
    const auto stack = x11.rootProperty("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto found = std::find(stack.begin(), stack.end(), quint32(window->winId()));
    return found == stack.end() ? -1 : found - stack.begin();
}

} // namespace

TEST(StandalonePromptsOnX11, FloatsAboveEverythingOnEveryWorkspaceAndTakesTheKeys)
{
    X11 x11;
    if (!x11.available())
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(waitFor([&] { return !x11.rootProperty("_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }, 15s))
        << "no window manager";
    ASSERT_TRUE(waitFor([&] { return !x11.rootProperty("_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).empty(); }));
    ASSERT_GE(x11.rootProperty("_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).front(), 2u);

    // The station window is hidden; another window of ours has the focus, and
    // the floating Video Status panel is up.
    QMainWindow station;
    station.setObjectName(QStringLiteral("main"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(600, 400);
    other.show();
    QWidget videoStatus(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    videoStatus.setWindowTitle(QStringLiteral("Video Status"));
    videoStatus.resize(300, 300);
    videoStatus.show();
    ASSERT_TRUE(waitFor([&] { return stackingIndex(x11, &other) >= 0 && stackingIndex(x11, &videoStatus) >= 0; }));

    int answered = 0;
    OperatorPrompt::Action keep;
    keep.title = QStringLiteral("Keep");
    keep.role = OperatorPrompt::Action::Role::defaultAction;
    keep.perform = [&answered] { ++answered; };
    OperatorPrompt::Action discard;
    discard.title = QStringLiteral("Discard");
    discard.role = OperatorPrompt::Action::Role::cancel;
    StandalonePrompts prompts;
    prompts.showAlert(OperatorPromptKind::recordingInterrupted(),
                      {QStringLiteral("Recording interrupted"), QString(), {discard, keep}});
    QPointer<StandalonePromptPanel> panel = prompts.panel();
    ASSERT_TRUE(panel);
    const auto panelId = quint32(panel->winId());

    // On top of the Video Status panel, and the active window.
    ASSERT_TRUE(waitFor([&] {
        const auto active = x11.rootProperty("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return !active.empty() && active.front() == panelId;
    })) << "the panel takes the focus";
    ASSERT_TRUE(waitFor([&] {
        const qsizetype index = stackingIndex(x11, panel);
        return index >= 0 && index > stackingIndex(x11, &videoStatus) && index > stackingIndex(x11, &other);
    })) << "above every other window";
    EXPECT_TRUE(contains(x11.property(panelId, "_NET_WM_STATE", XCB_ATOM_ATOM), x11.atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(FloatingWindow::isOnAllWorkspaces(panel));

    // Another workspace: the normal window goes, the panel stays.
    const quint32 desktop = x11.rootProperty("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL).front();
    x11.switchToDesktop(desktop == 0 ? 1 : 0);
    ASSERT_TRUE(waitFor([&] { return !x11.viewable(quint32(other.winId())); })) << "the workspace did not change";
    EXPECT_TRUE(x11.viewable(panelId));
    x11.switchToDesktop(desktop);
    ASSERT_TRUE(waitFor([&] { return x11.viewable(quint32(other.winId())); }));

    // Return typed on the real keyboard answers once, with the default action.
    ASSERT_TRUE(waitFor([&] {
        const auto active = x11.rootProperty("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return !active.empty() && active.front() == panelId;
    }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(waitFor([&] { return answered == 1; }));
    EXPECT_FALSE(prompts.current());
    ASSERT_TRUE(waitFor([&] { return panel.isNull(); }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 1);
}
