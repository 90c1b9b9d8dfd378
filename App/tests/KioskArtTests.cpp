/*
 * Checks how kiosk pictures are found and loaded: a file in the custom folder wins over the
 * built-in one of the same name, and a name found in neither gives nothing. The first test passes
 * both folders in directly, the second goes through the defaults and the home folder, and the last
 * ties the play button to the built-in folder.
 */
#include "Common/KioskArt.h"
#include "Common/PlayButtonOverlay.h"

#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The ASSERT here ends this helper only. The calling test is marked as failed but runs on.
void writeImage(const QString &path, QColor colour)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

} // namespace

TEST(KioskArt, TheCustomFolderOverridesTheBuiltInArtFileByFile)
{
    QTemporaryDir custom, builtIn;
    writeImage(custom.filePath(QStringLiteral("Stop_button.png")), Qt::red);
    writeImage(builtIn.filePath(QStringLiteral("Stop_button.png")), Qt::blue);
    writeImage(builtIn.filePath(QStringLiteral("Find_button.png")), Qt::blue);
    struct Case {
        const char *file;
        QString custom;
        std::optional<QString> found;
    };
    // In order: the custom file wins, a file missing there falls back to the built-in one, and an
    // empty custom folder leaves just the built-in art. The last three find nothing; an empty name
    // does so even though the folder itself exists.
    const Case cases[] = {
        {"Stop_button.png", custom.path(), custom.filePath(QStringLiteral("Stop_button.png"))},
        {"Find_button.png", custom.path(), builtIn.filePath(QStringLiteral("Find_button.png"))},
        {"Stop_button.png", QString(), builtIn.filePath(QStringLiteral("Stop_button.png"))},
        {"Movie_button.png", custom.path(), std::nullopt},
        {"../Stop_button.png", custom.path(), std::nullopt},
        {"", custom.path(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " custom " << c.custom.toStdString());
        const auto url = kioskArtURL(QString::fromLatin1(c.file), c.custom, builtIn.path());
        // Has to be an ASSERT: if a path came back where none was expected, the comparison below
        // would read an empty optional.
        ASSERT_EQ(url.has_value(), c.found.has_value());
        if (url) {
            EXPECT_EQ(QDir::cleanPath(*url), QDir::cleanPath(*c.found));
        }
    }
}

TEST(KioskArt, ATildeFolderIsReadFromHomeAndAnUnreadableImageGivesNone)
{
    QTemporaryDir home;
    // HOME belongs to the whole process, so the old value is kept and put back on the last line
    // for the tests that follow.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Theme"));
    writeImage(home.filePath(QStringLiteral("Theme/Santa_theme1080_BG.png")), Qt::green);
    // Has a valid name and place but no image data, which separates finding a file from decoding
    // it.
    QFile broken(home.filePath(QStringLiteral("Theme/Stop_button.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    UserDefaults defaults(QStringLiteral("test.kioskart.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefCustomForKioskFolder"), QStringLiteral("~/Theme"));
    const auto background = kioskBackgroundImage(defaults);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->pixelColor(0, 0), QColor(Qt::green));
    // The lookup needs the file to exist, not to be readable as a picture, so it succeeds where
    // the image load below gives none.
    EXPECT_TRUE(kioskArtURL(QStringLiteral("Stop_button.png"), defaults));
    EXPECT_FALSE(kioskArtImage(QStringLiteral("Stop_button.png"), defaults));
    EXPECT_FALSE(kioskArtImage(QStringLiteral("Nowhere.png"), defaults));
    qputenv("HOME", previousHome);
}

TEST(KioskArt, ThePlayButtonIsBuiltInKioskArt)
{
    const auto picture = PlayButtonOverlay::pictureURL();
    ASSERT_TRUE(picture);
    EXPECT_EQ(QDir::cleanPath(*picture), QDir::cleanPath(kioskBuiltInArtFolder() + QStringLiteral("/PlayButton.png")));
}
