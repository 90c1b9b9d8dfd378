#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/TaskbarPresence.h>
#include <QuilPlatform/Workspace.h>

#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Plays the desktop's file manager on a connection of its own.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // The URIs of the latest call only; calls tells whether there was more than one.
    QStringList shown;
    int calls = 0;

public Q_SLOTS:
    // The slot's name and parameter types form the D-Bus method that callers see, so both must
    // match the interface. The second argument is accepted and ignored.
    void ShowItems(const QStringList &uris, const QString &)
    {
        shown = uris;
        ++calls;
    }
};

// Plays the desktop portal's settings: GNOME's animation switch only.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    bool animations = true;

public Q_SLOTS:
    // Qt fills the trailing QDBusMessage with the incoming call; it is not part of the D-Bus
    // signature. It is needed here to answer an unknown key with an error instead of a value.
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message)
    {
        // The switch is wrapped in a variant twice: the return type supplies the outer one and the
        // value inside is a QDBusVariant again. A reader has to unwrap both layers to reach the
        // bool.
        if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        // connectToBus with a name already in use returns that same connection, so the error
        // leaves from the connection the portal is registered on. The test has to have opened it
        // under the name portal.
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"))
            .send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key));
        // Marks the call as answered by hand. Without it Qt would also send the empty variant
        // returned below as a second reply.
        message.setDelayedReply(true);
        return {};
    }
};

} // namespace

TEST(ReduceMotion, TheApplicationSettingDecidesWhenTheDesktopDoesNotSay)
{
    // Ignore keeps the desktop of the machine running the test out of the result, leaving only the
    // setting to decide.
    ReduceMotion motion(ReduceMotion::Desktop::Ignore);
    QSignalSpy changed(&motion, &ReduceMotion::changed);
    EXPECT_FALSE(motion.isOn());
    motion.setSettingValue(true);
    EXPECT_TRUE(motion.isOn());
    motion.setSettingValue(true);
    motion.setSettingValue(std::nullopt);
    EXPECT_FALSE(motion.isOn());
    // Four calls for the setting's value would be too many to count: only off to on and on to off
    // raise the signal. Repeating true changes nothing, and clearing the setting falls back to
    // off.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ReduceMotion, TheDesktopAnimationSwitchWinsAndIsFollowed)
{
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(peer.isConnected());
    // The portal is set up before ReduceMotion is created, so it is there to be asked. Its switch
    // says no animations, which means reduced motion.
    FakePortal portal;
    portal.animations = false;
    ASSERT_TRUE(peer.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    ReduceMotion motion;
    // The setting says the opposite of the desktop, so isOn can be true below only if the
    // desktop's answer wins.
    motion.setSettingValue(false);
    EXPECT_TRUE(test::waitFor([&] { return motion.desktopValue().has_value(); }));
    EXPECT_TRUE(motion.isOn());

    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.portal.Settings"),
                                                      QStringLiteral("SettingChanged"));
    // The signal carries group, key and value, with the value in a single variant, unlike the
    // doubly wrapped answer of Read. Animations on means reduced motion off.
    changed << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
            << QVariant::fromValue(QDBusVariant(true));
    peer.send(changed);
    EXPECT_TRUE(test::waitFor([&] { return !motion.isOn(); }));

    // Later tests in this process share the bus, so the name, the object and the connection are
    // all given up.
    peer.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

TEST(Workspace, RevealAsksTheFileManagerToShowTheFiles)
{
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(peer.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Records URLs that would be opened, so the check below can tell that the folder fallback was
    // not used as well.
    test::OpenedUrls opened;

    Workspace::revealFiles({QStringLiteral("/tmp/logs/Quil one.log")});
    EXPECT_TRUE(test::waitFor([&] { return manager.calls == 1; }));
    // The file manager receives file URIs, not paths, so the space arrives as %20.
    EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///tmp/logs/Quil%20one.log")});
    EXPECT_TRUE(opened.urls.isEmpty());

    peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(Workspace, WithoutAFileManagerTheFolderIsOpened)
{
    // The fallback is reached only with no file manager on the session bus. One left registered by
    // another test, or a real one, stops the test here.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    test::OpenedUrls opened;
    Workspace::revealFiles({QStringLiteral("/tmp/logs/Quil.log")});
    EXPECT_TRUE(test::waitFor([&] { return !opened.urls.isEmpty(); }));
    // The folder holding the file is opened, not the file: /tmp/logs/Quil.log gives /tmp/logs.
    EXPECT_EQ(opened.urls.value(0), QUrl::fromLocalFile(QStringLiteral("/tmp/logs")));
}

TEST(Pasteboard, TextAndFileUris)
{
    Pasteboard::setText(QStringLiteral("two\nlines"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two\nlines"));

    Pasteboard::setFileUris({QStringLiteral("/tmp/a b.log"), QStringLiteral("/tmp/c.log")});
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.log")),
                                         QUrl::fromLocalFile(QStringLiteral("/tmp/c.log"))}));
    // The same files also read as plain text, one encoded URI per line with no line break after
    // the last. The URL list and the text are two forms of one clipboard entry.
    EXPECT_EQ(data->text(), QStringLiteral("file:///tmp/a%20b.log\nfile:///tmp/c.log"));
}

TEST(SystemImage, MapsSymbolNamesOntoTheIconTheme)
{
    EXPECT_EQ(SystemImage::themeName(QStringLiteral("trash")), QStringLiteral("user-trash"));
    EXPECT_EQ(SystemImage::themeName(QStringLiteral("doc.on.doc")), QStringLiteral("edit-copy"));
    // An unknown symbol gives an empty name and a null icon, so a caller can test for either.
    EXPECT_TRUE(SystemImage::themeName(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SystemImage::icon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(Workspace, ARevealWithoutAFileManagerSaysSo)
{
    // No file manager on the bus and no desktop opener on the path.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // An empty directory as the whole PATH means no opener program can be found by name.
    qputenv("PATH", empty.path().toUtf8());
    QStringList failed;
    Workspace::setRevealFailureHandler([&failed](const QString &folder) { failed << folder; });
    Workspace::revealFiles({empty.filePath(QStringLiteral("movie.mp4"))});
    EXPECT_TRUE(test::waitFor([&] { return !failed.isEmpty(); }));
    Workspace::openFolder(empty.path());
    EXPECT_TRUE(test::waitFor([&] { return failed.size() == 2; }));
    // Both calls report the same folder: the reveal passes the directory that holds movie.mp4, and
    // openFolder passes the directory it was given.
    EXPECT_EQ(failed, (QStringList{empty.path(), empty.path()}));
    // The handler refers to the local list, so it must be removed before the list goes out of
    // scope. Only EXPECT is used above, so a failed check still reaches this line and the PATH
    // restore.
    Workspace::setRevealFailureHandler({});
    qputenv("PATH", path);
}

TEST(SystemImage, IconsShowWhereTheDesktopNamesNoTheme)
{
    // A bare X session or kiosk: no theme, and no place to look for one.
    QIcon::setThemeName(QString());
    QIcon::setThemeSearchPaths({});
    for (const char *symbol : {"gearshape", "film", "record.circle", "exclamationmark.triangle.fill", "doc", "folder.fill",
                               "folder.badge.questionmark", "square.grid.2x2", "list.bullet", "video.badge.waveform",
                               "video.fill", "scissors", "chevron.right"}) {
        SCOPED_TRACE(symbol);
        const QIcon icon = SystemImage::icon(QString::fromLatin1(symbol));
        EXPECT_FALSE(icon.isNull());
        // An icon can be non-null and still draw nothing, so a pixmap is asked for as well.
        EXPECT_FALSE(icon.pixmap(24, 24).isNull());
    }
}

#include "PlatformUITests.moc"

namespace {

// Running from the tray alone takes every window of the application out of the
// task bar, those shown later too; menus and popups are never in it anyway.
TEST(TaskbarPresence, EveryWindowFollowsTheChoiceThoseShownLaterToo)
{
    QWidget early;
    early.show();
    QWidget popup(nullptr, Qt::Popup);
    // The popup is created but not yet shown; only the ordinary window is checked before the
    // choice changes.
    EXPECT_TRUE(TaskbarPresence::isShown(&early));

    TaskbarPresence::setApplicationShown(false);
    EXPECT_FALSE(TaskbarPresence::isApplicationShown());
    EXPECT_FALSE(TaskbarPresence::isShown(&early));
    QWidget later;
    later.show();
    EXPECT_FALSE(TaskbarPresence::isShown(&later));
    popup.show();
    EXPECT_TRUE(TaskbarPresence::isShown(&popup));
    // Showing a window again is a separate case from showing it first: the choice has to hold for
    // each show.
    later.hide();
    later.show();
    EXPECT_FALSE(TaskbarPresence::isShown(&later)) << "shown again, still out of the task bar";

    // Reaches windows that are already open, and leaves the application-wide choice on for
    // whatever runs next.
    TaskbarPresence::setApplicationShown(true);
    EXPECT_TRUE(TaskbarPresence::isShown(&early));
    EXPECT_TRUE(TaskbarPresence::isShown(&later));
}

} // namespace
