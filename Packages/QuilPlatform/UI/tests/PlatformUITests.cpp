#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/Workspace.h>

#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Plays the desktop's file manager on a connection of its own.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    int calls = 0;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &)
    {
        shown = uris;
        ++calls;
    }
};

} // namespace

TEST(Workspace, RevealAsksTheFileManagerToShowTheFiles)
{
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(peer.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    test::OpenedUrls opened;

    Workspace::revealFiles({QStringLiteral("/tmp/logs/Quil one.log")});
    EXPECT_TRUE(test::waitFor([&] { return manager.calls == 1; }));
    EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///tmp/logs/Quil%20one.log")});
    EXPECT_TRUE(opened.urls.isEmpty());

    peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(Workspace, WithoutAFileManagerTheFolderIsOpened)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    test::OpenedUrls opened;
    Workspace::revealFiles({QStringLiteral("/tmp/logs/Quil.log")});
    EXPECT_TRUE(test::waitFor([&] { return !opened.urls.isEmpty(); }));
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
    EXPECT_EQ(data->text(), QStringLiteral("file:///tmp/a%20b.log\nfile:///tmp/c.log"));
}

TEST(SystemImage, MapsSymbolNamesOntoTheIconTheme)
{
    EXPECT_EQ(SystemImage::themeName(QStringLiteral("trash")), QStringLiteral("user-trash"));
    EXPECT_EQ(SystemImage::themeName(QStringLiteral("doc.on.doc")), QStringLiteral("edit-copy"));
    EXPECT_TRUE(SystemImage::themeName(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SystemImage::icon(QStringLiteral("no.such.symbol")).isNull());
}

#include "PlatformUITests.moc"
