/*
 * Checks the small helpers around templates: orientation and counterpart lookup by file name,
 * gravity words, the stacking number of a layer, and the lookup of shared data. The name tests run
 * over tables, and SCOPED_TRACE puts the failing row into the message. Counterpart tests need real
 * files in temporary folders, because the search lists a directory. The shared data tests use a
 * fixture that points an environment variable at a temporary folder and puts the old value back
 * afterwards.
 */
#include <QuilCore/Bundle.h>
#include <QuilCore/QuilGravity.h>
#include <QuilCore/QuilLayer.h>
#include <QuilCore/QuilTemplatePair.h>
#include <QuilCore/SharedData.h>

#include "TemplateTestFiles.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

struct OrientationCase {
    const char *file;
    const char *base;
    QuilTemplateOrientation orientation;
};

// An orientation suffix counts only after a separator: "L.xml" stays neutral with base "L", while
// "_P.xml" is portrait with an empty base. A space or a tab separates as well as an underscore,
// and a space after the suffix is ignored, so "Poster_P .xml" gives "Poster". An unknown last word
// stays in the base, as in "my_card".
constexpr OrientationCase kOrientations[] = {
    {"Wedding 4x6_L.xml", "Wedding 4x6", QuilTemplateOrientation::Landscape},
    {"Card portrait.xml", "Card", QuilTemplateOrientation::Portrait},
    {"my_card.xml", "my_card", QuilTemplateOrientation::Neutral},
    {"card.xml", "card", QuilTemplateOrientation::Neutral},
    {"x_.xml", "x_", QuilTemplateOrientation::Neutral},
    {"_P.xml", "", QuilTemplateOrientation::Portrait},
    {"Poster_LANDSCAPE.xml", "Poster", QuilTemplateOrientation::Landscape},
    {"Poster_x.xml", "Poster_x", QuilTemplateOrientation::Neutral},
    {"Poster_P .xml", "Poster", QuilTemplateOrientation::Portrait},
    {"L.xml", "L", QuilTemplateOrientation::Neutral},
    {"Menu\tlns.xml", "Menu", QuilTemplateOrientation::Landscape},
    {"Menu_prt.XML", "Menu", QuilTemplateOrientation::Portrait},
    {"a b_ls.xml", "a b", QuilTemplateOrientation::Landscape},
};

} // namespace

TEST(QuilTemplatePair, ReadsOrientationFromTheFileName)
{
    for (const auto &c : kOrientations) {
        SCOPED_TRACE(c.file);
        // The folder need not exist, since the answer comes from the name alone, and no part of
        // the folder may turn up in the base name.
        const auto found = QuilTemplatePair::orientation(QStringLiteral("/some/folder/") + QString::fromUtf8(c.file));
        EXPECT_EQ(found.baseName, QString::fromUtf8(c.base));
        EXPECT_EQ(found.orientation, c.orientation);
    }
}

TEST(QuilTemplatePair, SuffixSetsAreFixed)
{
    // The sets hold lower-case words, yet "Poster_LANDSCAPE.xml" above is recognised, so the
    // lookup has to fold case before it consults them.
    EXPECT_EQ(QuilTemplatePair::landscapeSuffixes(),
              (QSet<QString>{QStringLiteral("ls"), QStringLiteral("l"), QStringLiteral("landscape"), QStringLiteral("lns")}));
    EXPECT_EQ(QuilTemplatePair::portraitSuffixes(),
              (QSet<QString>{QStringLiteral("prt"), QStringLiteral("p"), QStringLiteral("portrait")}));
}

namespace {

struct CounterpartCase {
    const char *name;
    QStringList files;
    const char *from;
    QuilTemplateOrientation wanted;
    const char *expected; // nullptr: none
};

} // namespace

TEST(QuilTemplatePair, FindsTheCounterpartInTheSameFolder)
{
    using O = QuilTemplateOrientation;
    // Poster.xml is present in the first row too, so a file of the wanted orientation has to win
    // over the neutral one. The returned path keeps the spelling found on disk, as "poster_P.XML"
    // shows. A different extension rules a file out, which is why Poster_P.txt is no match.
    const QList<CounterpartCase> cases = {
        {"keys and extensions match in any case",
         {"Poster_L.xml", "poster_P.XML", "Poster.xml"}, "Poster_L.xml", O::Portrait, "poster_P.XML"},
        {"the neutral file stands in", {"Poster_L.xml", "POSTER.xml"}, "Poster_L.xml", O::Portrait, "POSTER.xml"},
        {"own orientation already wanted", {"Poster_L.xml", "Poster_ls.xml"}, "Poster_L.xml", O::Landscape, nullptr},
        {"only other designs", {"Poster_L.xml", "Card_P.xml", "Poster_P.txt"}, "Poster_L.xml", O::Portrait, nullptr},
        {"the neutral file itself is never its own counterpart", {"Poster.xml"}, "Poster.xml", O::Portrait, nullptr},
        // The only counterpart is hidden: skipping hidden entries finds none.
        {"hidden files are listed", {".Poster_L.xml", ".Poster_prt.xml", "Poster_P.xml"}, ".Poster_L.xml",
         O::Portrait, ".Poster_prt.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps the files of earlier rows from becoming candidates.
        QTemporaryDir folder;
        for (const QString &file : c.files)
            test::writeBytes(folder.filePath(file), "<layout/>");
        const auto found = QuilTemplatePair::counterpart(folder.filePath(QString::fromUtf8(c.from)), c.wanted);
        if (!c.expected) {
            EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
            continue;
        }
        // Guards the dereference below; a failure here also ends the test, so later rows do not
        // run.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, folder.filePath(QString::fromUtf8(c.expected)));
    }
}

TEST(QuilTemplatePair, SeveralCandidatesGiveTheFirstListedAndAMissingFolderNone)
{
    QTemporaryDir folder;
    for (const char *file : {"Poster_L.xml", "Poster_P.xml", "Poster_prt.xml", "Poster_portrait.xml"})
        test::writeBytes(folder.filePath(QString::fromUtf8(file)), "<layout/>");
    const auto found = QuilTemplatePair::counterpart(folder.filePath(QStringLiteral("Poster_L.xml")),
                                                     QuilTemplateOrientation::Portrait);
    // Directory order depends on the file system, so the expected name is worked out from the same
    // kind of unsorted listing instead of being written down.
    const QStringList listing = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    QString first;
    for (const QString &name : listing) {
        // Apart from the source the folder holds three portrait files that match equally well, so
        // the first other name in the listing is the right answer.
        if (name != u"Poster_L.xml") {
            first = name;
            break;
        }
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, folder.filePath(first));
    // A folder that cannot be listed gives no counterpart rather than an error.
    EXPECT_FALSE(QuilTemplatePair::counterpart(QStringLiteral("/no/such/folder/Poster_L.xml"),
                                               QuilTemplateOrientation::Portrait));
}

TEST(QuilGravity, ReadsItsWordsInAnyCase)
{
    EXPECT_EQ(quilGravity(QStringLiteral("ResizeAspectFill")), QuilGravity::ResizeAspectFill);
    EXPECT_EQ(quilGravity(QStringLiteral("RESIZEASPECT")), QuilGravity::ResizeAspect);
    // The plain word, a null string and an absent value all end in Fill, so a caller cannot tell
    // from the result whether the template named a gravity.
    EXPECT_EQ(quilGravity(QStringLiteral("resize")), QuilGravity::Fill);
    EXPECT_EQ(quilGravity(QString()), QuilGravity::Fill);
    EXPECT_EQ(quilGravity(std::nullopt), QuilGravity::Fill);
}

TEST(QuilLayer, GivesTheStackingNumberOfItsRecord)
{
    // Three different numbers, one of them negative, show that zindex() reads the record that the
    // layer holds.
    const QuilLayer graphic{QuilGraphicLayer{{}, 4}};
    const QuilLayer stamp{QuilStampLayer{{}, -2}};
    const QuilLayer node{QuilNodeLayer{{}, 9}};
    EXPECT_EQ(graphic.zindex(), 4);
    EXPECT_EQ(stamp.zindex(), -2);
    EXPECT_EQ(node.zindex(), 9);
}

// Redirects the shared folder for one test. The environment belongs to the whole process, so
// without the restore later tests would look in a folder that has been deleted.
class SharedDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("QUIL_SHARED_FOLDER");
        qputenv("QUIL_SHARED_FOLDER", m_shared.path().toUtf8());
    }
    void TearDown() override
    {
        // A null saved value stands for a variable that was not set, so it is removed again rather
        // than left behind as an empty one.
        if (m_saved.isNull())
            qunsetenv("QUIL_SHARED_FOLDER");
        else
            qputenv("QUIL_SHARED_FOLDER", m_saved);
    }
    QTemporaryDir m_shared;
    QByteArray m_saved;
};

TEST_F(SharedDataFolder, PrefersTheSharedFolderThenResourcesThenDocuments)
{
    // The file lies one folder deeper than the path asked for below, so the lookup itself has to
    // add the folder above QUIL.
    QDir(m_shared.path()).mkpath(QStringLiteral("Morvanex/QUIL/Art"));
    test::writeBytes(m_shared.filePath(QStringLiteral("Morvanex/QUIL/Art/frame.png")), "x");
    EXPECT_EQ(resolveSharedDataURL(QStringLiteral("QUIL/Art/frame.png")),
              QUrl::fromLocalFile(m_shared.filePath(QStringLiteral("Morvanex/QUIL/Art/frame.png"))));
    // A folder counts as found too.
    EXPECT_EQ(resolveSharedDataURL(QStringLiteral("QUIL/Art")),
              QUrl::fromLocalFile(m_shared.filePath(QStringLiteral("Morvanex/QUIL/Art"))));

    // A name found nowhere still gets a URL, in the documents folder, so a returned URL does not
    // prove that the file exists.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(resolveSharedDataURL(QStringLiteral("QUIL/missing.png")),
              QUrl::fromLocalFile(documents + QStringLiteral("/QUIL/missing.png")));
}

TEST_F(SharedDataFolder, RefusesPathsThatLeaveTheFolders)
{
    // Absolute paths are refused as well as climbing ones. The last path climbs back no further
    // than its starting point and is still refused.
    for (const char *path : {"/etc/passwd", "../outside.png", "QUIL/../../outside.png", "QUIL/.."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resolveSharedDataURL(QString::fromUtf8(path)).has_value());
    }
    // A name that merely holds two dots is still a name.
    EXPECT_TRUE(resolveSharedDataURL(QStringLiteral("QUIL/frame..png")).has_value());
}
