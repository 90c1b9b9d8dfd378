/*
 * Checks how a stored upload-copy source is turned into a destination folder, or into a readable
 * reason why there is none. A test stores preferences in a private defaults domain, and for the
 * companion programs also writes archived settings files, then calls resolve() with a fixed time
 * and compares the result. A ready result carries a root, an optional day subfolder, a site and an
 * optional print-to-file set. Resolving and folderURL() are separate steps: the second makes the
 * day folder on disk, so it is also tested alone on destinations built by hand.
 */
#include "Uploads/UploadCopyDestination.h"

#include "Uploads/UploadsController.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/KeyedArchiveBuilder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// A new fixture object is built for each test, so the defaults, the temporary folder and the
// redirected companion domains start afresh every time.
class UploadCopyDestinationTest : public ::testing::Test {
protected:
    UploadCopyDestinationTest()
        : defaults(QStringLiteral("test.UploadCopyDestination"), UserDefaults::Access::ReadWrite,
                   QStringList{QStringLiteral("QuilVideoAppTests")})
    {
        // Points the lookup of both companion programs at the test domain names. The settings
        // files written by writeSets() and writeDuplicateFolder() are found only through these two
        // entries; without them resolve() would not look at the test files.
        defaults.setPersistentDomain({{QString::fromLatin1(QuilPrintToFileSets::CompanionDomains::kPhotoStationDomainKey), kPhotoDomain},
                                      {QString::fromLatin1(QuilPrintToFileSets::CompanionDomains::kProcessorDomainKey), kProcessorDomain}});
        // Leftovers of an earlier run are cleared here, so that a folder found below this path was
        // made during the current test.
        QDir(StandardPaths::sharedFolder() + QStringLiteral("/QuilVideo")).removeRecursively();
    }

    // The two settings files lie in the preferences folder, outside the temporary folder, and
    // would outlive the test. Removing one that was never written does no harm: QFile::remove just
    // returns false.
    ~UploadCopyDestinationTest() override
    {
        QFile::remove(preferencesFile(kPhotoDomain));
        QFile::remove(preferencesFile(kProcessorDomain));
    }

    void setSource(const char *source) { defaults.set(QStringLiteral("prefCopyToUploadFolderSource"), QString::fromLatin1(source)); }

    // The companions' settings, written where they keep them, in their archived form.
    static inline const QString kPhotoDomain = QStringLiteral("test.destination.photo");
    static inline const QString kProcessorDomain = QStringLiteral("test.destination.processor");
    static QString preferencesFile(const QString &domain) { return StandardPaths::preferences() + u'/' + domain + QStringLiteral(".plist"); }

    struct Set {
        const char *name;
        QString path;
        bool enabled;
        const char *uploadFolder;
    };
    // Builds the archive from the inside out: each set becomes an object, the references to them
    // are gathered in items, and an NSArray object holding that list becomes the root. The
    // finished archive is then stored as one data value under a single key of the property list.
    void writeSets(const QList<Set> &sets)
    {
        test::KeyedArchiveBuilder archive;
        QVariantList items;
        for (const auto &set : sets) {
            // The upload folder sits one level deeper than the other fields, in a dictionary that
            // is archived as a value of its own.
            const QVariantMap properties{{QStringLiteral("uploadFolder"), QString::fromLatin1(set.uploadFolder)}};
            items.append(archive.addObject(QStringLiteral("QUIL_PrintToFileSet"),
                                           {{QStringLiteral("self.name"), archive.encode(QString::fromLatin1(set.name))},
                                            {QStringLiteral("self.URL"), archive.encode(QUrl::fromLocalFile(set.path))},
                                            {QStringLiteral("self.enabled"), set.enabled},
                                            {QStringLiteral("self.properties"), archive.encode(properties)}}));
        }
        const auto data = archive.data(archive.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), items}}));
        QDir().mkpath(StandardPaths::preferences());
        PropertyList::writeFile(preferencesFile(kProcessorDomain), QVariantMap{{QStringLiteral("QUIL_savedPrintToFileSets"), data}},
                                PropertyList::Format::Binary);
    }
    // Unlike the sets, this setting is a single archived object with no array around it. The
    // bookmark is archived as a null value, so the folder can be known only by its URL.
    void writeDuplicateFolder(const QString &path, bool enabled)
    {
        test::KeyedArchiveBuilder archive;
        const auto data = archive.data(archive.addObject(QStringLiteral("QUIL_SavedFolderPath"),
                                                         {{QStringLiteral("self.URL"), archive.encode(QUrl::fromLocalFile(path))},
                                                          {QStringLiteral("self.bookmark"), archive.encode(QVariant())},
                                                          {QStringLiteral("self.enabled"), enabled}}));
        QDir().mkpath(StandardPaths::preferences());
        PropertyList::writeFile(preferencesFile(kPhotoDomain), QVariantMap{{QStringLiteral("prefSavedFolderBackupIncoming"), data}},
                                PropertyList::Format::Binary);
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    const QDateTime noon{QDate(2026, 12, 15), QTime(12, 0)};
};

TEST_F(UploadCopyDestinationTest, NoOrUnknownSourceMakesTheDefaultForUploadFolder)
{
    const auto expected = UploadsController::defaultFolderPath(QStringLiteral("prefRQ7UploadForUploadFolder"));
    for (const char *source : {"", "directUpload", "somethingElse"}) {
        SCOPED_TRACE(source);
        // An entry with no characters skips the store, so that pass resolves with the source key
        // as it stands. The key is still unset only as long as no earlier pass has stored a
        // source, which is why the order of the list matters.
        if (*source)
            setSource(source);
        const auto resolution = UploadCopyDestination::resolve(defaults, noon);
        ASSERT_TRUE(resolution.isReady()) << resolution.reason().toStdString();
        EXPECT_EQ(resolution.destination(), (UploadCopyDestination::Destination{expected, std::nullopt, QStringLiteral("rq7"), std::nullopt}));
        EXPECT_TRUE(QFileInfo(expected).isDir());
        // Without a day subfolder, folderURL() gives the root itself.
        EXPECT_EQ(resolution.destination().folderURL(), expected);
    }
}

TEST_F(UploadCopyDestinationTest, AStoredFolderIsCheckedButNeverMade)
{
    setSource("directUpload");
    // Two levels are missing here, so the later check that the path does not exist would also
    // notice a folder made by resolve().
    const auto missing = folder.filePath(QStringLiteral("gone/forUpload"));
    defaults.set(QStringLiteral("prefRQ7UploadForUploadFolder"), missing);
    auto resolution = UploadCopyDestination::resolve(defaults, noon);
    ASSERT_FALSE(resolution.isReady());
    EXPECT_EQ(resolution.reason(), QStringLiteral("Folder not found: ") + missing);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file where the folder should be is no folder either.
    const auto file = folder.filePath(QStringLiteral("plain"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    defaults.set(QStringLiteral("prefRQ7UploadForUploadFolder"), file);
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).reason(), QStringLiteral("Folder not found: ") + file);

    // Root may write anywhere, so the access check is handed in.
    defaults.set(QStringLiteral("prefRQ7UploadForUploadFolder"), folder.path());
    // The folder exists, so the lookup gets past the "not found" check and the refusal comes from
    // the function passed as third argument.
    resolution = UploadCopyDestination::resolve(defaults, noon, [](const QString &) { return false; });
    ASSERT_FALSE(resolution.isReady());
    EXPECT_EQ(resolution.reason(), QStringLiteral("Folder not writable: ") + folder.path());
}

TEST_F(UploadCopyDestinationTest, ATildeMeansTheHomeFolderAndIsReportedExpanded)
{
    setSource("webUploadFolder");
    QDir().mkpath(StandardPaths::home() + QStringLiteral("/WebUp"));
    defaults.set(QStringLiteral("prefForWebUploadFolder"), QStringLiteral("~/WebUp"));
    const auto resolution = UploadCopyDestination::resolve(defaults, noon);
    ASSERT_TRUE(resolution.isReady()) << resolution.reason().toStdString();
    // Only the root is compared, because this source also adds a day subfolder.
    EXPECT_EQ(resolution.destination().root, StandardPaths::home() + QStringLiteral("/WebUp"));

    defaults.set(QStringLiteral("prefForWebUploadFolder"), QStringLiteral("~/NotThere"));
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).reason(),
              QStringLiteral("Folder not found: ") + StandardPaths::home() + QStringLiteral("/NotThere"));
}

TEST_F(UploadCopyDestinationTest, WebAndHttpUploaderFoldersGetTheWorkingDaySubfolder)
{
    defaults.set(QStringLiteral("prefForWebUploadFolder"), folder.path());
    struct Case {
        int cutoff;
        QTime time;
        const char *day;
    };
    // The cut-off counts minutes after midnight, and a time before it belongs to the previous day.
    // With 120, 01:59 is minute 119 and gives the 14th, while 02:00 is minute 120 and already
    // gives the 15th. With 0 even midnight belongs to its own day; with 1439 only the last minute,
    // 23:59, does.
    const Case cases[] = {
        {120, QTime(1, 59), "20261214"}, {120, QTime(2, 0), "20261215"},  {0, QTime(0, 0), "20261215"},
        {1439, QTime(23, 58), "20261214"}, {1439, QTime(23, 59), "20261215"},
    };
    for (const char *source : {"webUploadFolder", "httpUploaderFolder"}) {
        setSource(source);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(source) + " " + c.time.toString().toStdString() + " cut-off " + std::to_string(c.cutoff));
            defaults.set(QStringLiteral("prefWorkingDayCutoffMinutes"), c.cutoff);
            const auto resolution = UploadCopyDestination::resolve(defaults, QDateTime(QDate(2026, 12, 15), c.time));
            ASSERT_TRUE(resolution.isReady()) << resolution.reason().toStdString();
            EXPECT_EQ(resolution.destination(),
                      (UploadCopyDestination::Destination{folder.path(), QString::fromLatin1(c.day), QStringLiteral("rq7"), std::nullopt}));
        }
    }
    // The loop leaves 1439 stored, under which noon (minute 720) would still count as the 14th.
    // The key has to go before the date format is checked against the 15th.
    defaults.remove(QStringLiteral("prefWorkingDayCutoffMinutes"));
    defaults.set(QStringLiteral("prefDailyDateFormat"), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).destination().dailySubfolder, QStringLiteral("2026-12-15"));
}

TEST_F(UploadCopyDestinationTest, FolderUrlMakesTheDayFolderOnceAndReportsWhatIsInTheWay)
{
    const UploadCopyDestination::Destination destination{folder.path(), QStringLiteral("20261215"), QStringLiteral("rq7"), std::nullopt};
    const auto day = folder.filePath(QStringLiteral("20261215"));
    EXPECT_EQ(destination.folderURL(), day);
    EXPECT_TRUE(QFileInfo(day).isDir());
    // This file is the witness for the second call: it would be gone if folderURL() emptied or
    // replaced a day folder that already exists.
    QFile keep(day + QStringLiteral("/kept.mp4"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_EQ(destination.folderURL(), day);
    EXPECT_TRUE(QFileInfo::exists(day + QStringLiteral("/kept.mp4")));

    // A plain file takes the name of the day folder, so the folder cannot be made and folderURL()
    // has to throw.
    QFile blocker(folder.filePath(QStringLiteral("20261216")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const UploadCopyDestination::Destination blocked{folder.path(), QStringLiteral("20261216"), QStringLiteral("rq7"), std::nullopt};
    EXPECT_THROW(blocked.folderURL(), PlatformError);

    // Only the day folder itself is made, never a missing root.
    const UploadCopyDestination::Destination rootless{folder.filePath(QStringLiteral("gone")), QStringLiteral("20261215"),
                                                      QStringLiteral("rq7"), std::nullopt};
    EXPECT_THROW(rootless.folderURL(), PlatformError);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("gone"))));
}

TEST_F(UploadCopyDestinationTest, APrintToFileSetGivesItsFolderAndUploadSite)
{
    setSource("quilPrintToFileSet");
    // The source is chosen but no set name is stored yet, which has a reason text of its own.
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).reason(), QStringLiteral("No QUIL print-to-file set chosen"));

    const auto setFolder = folder.filePath(QStringLiteral("Prints"));
    QDir().mkpath(setFolder);
    // The sets differ in one respect each: A names a site, B carries the text that opts out of web
    // upload and falls back to "rq7", C is disabled, and D is enabled but its folder does not
    // exist. "Prints Z" below is deliberately not written, and gives the same kind of reason as
    // the disabled C.
    writeSets({{"Prints A", setFolder, true, "siteA"},
               {"Prints B", setFolder, true, "Do NOT upload to Web"},
               {"Prints C", setFolder, false, "siteC"},
               {"Prints D", folder.filePath(QStringLiteral("gone")), true, ""}});
    struct Case {
        const char *name;
        const char *site;   // ready with this site
        const char *reason; // else unavailable
    };
    // A row with a site must resolve, and a row with a reason must fail with that text. A row with
    // neither, "Prints D", must fail on its folder; that message contains the temporary path,
    // known only at run time, so it is put together in the last branch.
    const Case cases[] = {
        {"Prints A", "siteA", nullptr},
        {"Prints B", "rq7", nullptr},
        {"Prints C", nullptr, "QUIL print-to-file set \"Prints C\" is missing or disabled in QUIL Processor"},
        {"Prints Z", nullptr, "QUIL print-to-file set \"Prints Z\" is missing or disabled in QUIL Processor"},
        {"Prints D", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set(QStringLiteral("prefCopyToUploadFolderQuilSetName"), QString::fromLatin1(c.name));
        const auto resolution = UploadCopyDestination::resolve(defaults, noon);
        if (c.site) {
            ASSERT_TRUE(resolution.isReady()) << resolution.reason().toStdString();
            const auto &destination = resolution.destination();
            EXPECT_EQ(destination.root, setFolder);
            EXPECT_EQ(destination.dailySubfolder, std::nullopt);
            EXPECT_EQ(destination.site, QString::fromLatin1(c.site));
            ASSERT_TRUE(destination.quilSet.has_value());
            EXPECT_EQ(destination.quilSet->name, QString::fromLatin1(c.name));
        } else if (c.reason) {
            EXPECT_EQ(resolution.reason(), QString::fromUtf8(c.reason));
        } else {
            EXPECT_EQ(resolution.reason(), QStringLiteral("Folder not found: ") + folder.filePath(QStringLiteral("gone")));
        }
    }
}

TEST_F(UploadCopyDestinationTest, ThePhotoStationsDuplicateFolderMustBeSetAndOn)
{
    setSource("quilMorvanexDuplicateFolder");
    const auto notSet = QStringLiteral("QUIL-Morvanex's \"Duplicate incoming images to …\" folder is not set");
    // No settings file has been written at this point, so a missing file counts as a folder that
    // is not set.
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).reason(), notSet);

    writeDuplicateFolder(folder.path(), false);
    EXPECT_EQ(UploadCopyDestination::resolve(defaults, noon).reason(),
              QStringLiteral("QUIL-Morvanex's \"Duplicate incoming images to …\" is turned off (") + folder.path() + u')');
    // The file is rewritten while the same defaults object stays in use, so the next resolve()
    // must read the companion's settings anew rather than keep the earlier answer.
    writeDuplicateFolder(folder.path(), true);
    const auto resolution = UploadCopyDestination::resolve(defaults, noon);
    ASSERT_TRUE(resolution.isReady()) << resolution.reason().toStdString();
    EXPECT_EQ(resolution.destination(), (UploadCopyDestination::Destination{folder.path(), std::nullopt, QStringLiteral("rq7"), std::nullopt}));
}

} // namespace
