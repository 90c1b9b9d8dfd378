/*
 * Checks how paths are normalised and compared with the main images folder roots, and how a saved
 * folder and the print-to-file sets are read from two companion programs' preference files. The
 * fixture names two domains after the running test and removes their plists at the end. A test
 * builds a keyed archive with `savedFolder` or `savedSets`, stores it through `write` or
 * `writeSets`, and then calls the reader with `domains`. Input of the wrong shape is expected to
 * come back as nullopt or as an empty list.
 */
#include "Common/QuilPrintToFileSets.h"

#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QuilTestSupport/KeyedArchiveBuilder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::QuilPrintToFileSets;
using test::KeyedArchiveBuilder;

namespace {

// The roots tests store their folder under this key too, so `mainImagesFolderRoots` has to look at
// the same entry that `companionFolderPath` is asked for here.
const QString kMainImagesKey = QStringLiteral("prefSavedFolderMainImages");

// Each test its own companion domains, written where the companions keep them.
class CompanionSettings : public ::testing::Test {
protected:
    // The preferences directory is made first because on a fresh account or test home it need not
    // exist, and the plists are written straight into it.
    CompanionSettings()
    {
        // current_test_info() is null outside a running test. gtest sets it before it constructs
        // the fixture, so the name is already there; as names are unique within the fixture, tests
        // run side by side don't overwrite each other's files.
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        domains = {QStringLiteral("test.photo.") + test, QStringLiteral("test.processor.") + test};
        QDir().mkpath(StandardPaths::preferences());
    }
    // Runs after a failed ASSERT as well. Removing a plist that the test never wrote just returns
    // false, so tests that touch one domain or none need no special case.
    ~CompanionSettings() override
    {
        QFile::remove(fileOf(domains.photoStation));
        QFile::remove(fileOf(domains.processor));
    }

    // Must match the place where the reader looks for a domain. If the two differed, the cases
    // that expect nullopt or an empty list would still pass, for the wrong reason.
    static QString fileOf(const QString &domain) { return StandardPaths::preferences() + u'/' + domain + QStringLiteral(".plist"); }
    // The plist holds just the settings passed here, so in the table loops a case doesn't see what
    // the one before it stored.
    static void write(const QString &domain, const QVariantMap &settings)
    {
        PropertyList::writeFile(fileOf(domain), settings, PropertyList::Format::Binary);
    }

    // A saved folder as the photo station archives it.
    static QByteArray savedFolder(const QVariant &url, const QVariant &bookmark, const QVariant &enabled)
    {
        // The fields, the object and the final data all go through the one builder: what `encode`
        // and `addObject` return belongs to this archive and can't be mixed with another's.
        KeyedArchiveBuilder archive;
        QVariantMap fields{{QStringLiteral("self.URL"), archive.encode(url)},
                           {QStringLiteral("self.bookmark"), archive.encode(bookmark)}};
        // An invalid variant leaves the key out, which is not the same as storing false. An empty
        // URL or bookmark, by contrast, is still encoded and its key is present.
        if (enabled.isValid())
            fields.insert(QStringLiteral("self.enabled"), enabled);
        return archive.data(archive.addObject(QStringLiteral("QUIL_SavedFolderPath"), fields));
    }

    // With the defaults, a name and a URL are enough to describe an enabled set with an empty
    // dictionary of properties.
    struct SetFields {
        QVariant name;
        QVariant url;
        bool enabled = true;
        QVariant properties = QVariantMap{};
    };
    // The class name can be changed to get an archive that is well formed in every other way but
    // whose items are not sets.
    static QByteArray savedSets(const QList<SetFields> &sets, const char *className = "QUIL_PrintToFileSet")
    {
        KeyedArchiveBuilder archive;
        QVariantList items;
        for (const auto &set : sets) {
            items.append(archive.addObject(QString::fromLatin1(className),
                                           {{QStringLiteral("self.name"), archive.encode(set.name)},
                                            {QStringLiteral("self.URL"), archive.encode(set.url)},
                                            {QStringLiteral("self.enabled"), set.enabled},
                                            {QStringLiteral("self.properties"), archive.encode(set.properties)}}));
        }
        // The array goes in last, since it holds what `addObject` returned for its items. Their
        // order in `sets` becomes the stored order.
        return archive.data(archive.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), items}}));
    }
    // The archive is stored as a data value inside the plist, so the reader has two layers to
    // unpack: first the preferences, then the archive.
    void writeSets(const QByteArray &archive) { write(domains.processor, {{QStringLiteral("QUIL_savedPrintToFileSets"), archive}}); }

    CompanionDomains domains;
};

// QUrl::fromLocalFile keeps a trailing slash, which the folder cases below rely on.
QUrl fileUrl(const char *path)
{
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

} // namespace

TEST(QuilPrintToFileSetsPaths, NormalisesPaths)
{
    const QString root = fixedMainImagesFolderRoot();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The temporary directory may itself lie behind a symbolic link. Its resolved path is used, as
    // otherwise the expected values would differ from the normalised ones by that link.
    const QString real = QDir(temp.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/target/inner")));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/target"), real + QStringLiteral("/link")));

    // In `/srv/./a/../b//c/` the dot goes, `..` takes `a` away, and the doubled and trailing
    // slashes are dropped, leaving `/srv/b/c`. A link is resolved even when the last part doesn't
    // exist: the existing part is followed and `not-made-yet` is appended to its target. "/" alone
    // keeps its slash.
    const std::pair<QString, QString> cases[] = {
        {root + u'/', root},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("~/Movies/"), StandardPaths::home() + QStringLiteral("/Movies")},
        {QStringLiteral("~"), StandardPaths::home()},
        {QStringLiteral("/srv/./a/../b//c/"), QStringLiteral("/srv/b/c")},
        {real + QStringLiteral("/link"), real + QStringLiteral("/target")},
        {real + QStringLiteral("/link/inner/"), real + QStringLiteral("/target/inner")},
        {real + QStringLiteral("/link/not-made-yet"), real + QStringLiteral("/target/not-made-yet")},
        {QStringLiteral("relative"), QDir::current().canonicalPath() + QStringLiteral("/relative")},
    };
    for (const auto &[path, expected] : cases) {
        // Without the trace a failure would name just the line in the loop, not the case that
        // caused it.
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(normalizedPath(path), expected);
    }
}

TEST(QuilPrintToFileSetsPaths, OverlapAndInsideTests)
{
    const QString root = QStringLiteral("/srv/Shared/Morvanex/MAINIMAGESFOLDER");
    struct Case {
        QString path;
        bool overlaps;
        bool inside;
    };
    // A path overlaps a root when it is the root, lies below it or lies above it; inside leaves
    // out the last. The root with an "X" after it shares the text but not the folder name, so it
    // is neither. `/20261216/../..` climbs from the day folder to the root and on to its parent,
    // so it overlaps without being inside. Letter case counts.
    const Case cases[] = {
        {root, true, true},
        {root + u'/', true, true},
        {root + QStringLiteral("X"), false, false},
        {QStringLiteral("/srv/Shared/Morvanex"), true, false},
        {root + QStringLiteral("/20261216"), true, true},
        {root + QStringLiteral("/20261216/../.."), true, false},
        {QStringLiteral("/srv/shared/morvanex/mainimagesfolder"), false, false},
        {QStringLiteral("/"), true, false}, // "/" holds every root
        {QStringLiteral("/elsewhere"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The wanted root comes second in the list, so a check that stopped at the first root
        // would fail.
        EXPECT_EQ(overlapsAnyRoot(c.path, {QStringLiteral("/other"), root}), c.overlaps);
        EXPECT_EQ(isInsideAnyRoot(c.path, {QStringLiteral("/other"), root}), c.inside);
    }
    // "/" already ends in the separator. A comparison that appended another to the root would look
    // for "//" and find nothing inside it.
    EXPECT_TRUE(isInsideAnyRoot(QStringLiteral("/anything"), {QStringLiteral("/")}));
    EXPECT_FALSE(overlapsAnyRoot(QStringLiteral("/anything"), {}));
}

TEST_F(CompanionSettings, WithoutTheCompanionOnlyTheFixedRootCounts)
{
    EXPECT_EQ(companionFolderPath(kMainImagesKey, domains), std::nullopt);
    EXPECT_EQ(mainImagesFolderRoots(domains), QStringList{normalizedPath(fixedMainImagesFolderRoot())});
    EXPECT_TRUE(load(domains).isEmpty());

    // Now the plist exists but lacks the key, which must give the same result as no plist at all.
    write(domains.photoStation, {{QStringLiteral("other"), 1}});
    EXPECT_EQ(companionFolderPath(kMainImagesKey, domains), std::nullopt);
    EXPECT_EQ(mainImagesFolderRoots(domains).size(), 1);
}

TEST_F(CompanionSettings, ReadsTheSavedFolderOfAKey)
{
    struct Case {
        const char *what;
        QVariant stored;
        std::optional<CompanionFolder> expected;
    };
    // The URL alone decides whether there is a folder: a bookmark neither replaces nor changes it,
    // and a missing flag reads as false. The path is returned as stored, trailing slash included.
    // The junk data begins with the binary plist's magic, so looking at the header is not enough
    // to refuse it.
    const Case cases[] = {
        {"URL and flag", savedFolder(fileUrl("/srv/Images/"), {}, true), CompanionFolder{QStringLiteral("/srv/Images/"), true}},
        {"URL without a flag", savedFolder(fileUrl("/srv/Images"), {}, {}), CompanionFolder{QStringLiteral("/srv/Images"), false}},
        {"URL and bookmark", savedFolder(fileUrl("/srv/Images"), QByteArray("mark"), false),
         CompanionFolder{QStringLiteral("/srv/Images"), false}},
        {"bookmark only", savedFolder({}, QByteArray("mark"), true), std::nullopt},
        {"neither", savedFolder({}, {}, true), std::nullopt},
        {"a web URL", savedFolder(QUrl(QStringLiteral("https://example.org/x")), {}, true), std::nullopt},
        {"a URL that is text", savedFolder(QStringLiteral("/srv/Images"), {}, true), std::nullopt},
        {"plain text", QStringLiteral("/srv/Images"), std::nullopt},
        {"data that is no archive", QByteArray("bplist00 junk"), std::nullopt},
        {"another class", savedSets({{QStringLiteral("n"), fileUrl("/srv")}}), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(domains.photoStation, {{kMainImagesKey, c.stored}});
        EXPECT_EQ(companionFolderPath(kMainImagesKey, domains), c.expected);
    }
}

TEST_F(CompanionSettings, RootsAddTheCompanionsFolderNormalisedAndOnce)
{
    QTemporaryDir temp;
    const QString real = QDir(temp.path()).canonicalPath();
    // The link stands beside the temporary directory, not in it, so QTemporaryDir doesn't clean it
    // up and the test removes it by hand.
    ASSERT_TRUE(QFile::link(real, real + QStringLiteral("-link")));
    // The flag is false and the folder still counts as a root. Its path loses the trailing slash
    // and has the link resolved, which leaves `real`.
    write(domains.photoStation, {{kMainImagesKey, savedFolder(QUrl::fromLocalFile(real + QStringLiteral("-link/")), {}, false)}});
    const QStringList roots = mainImagesFolderRoots(domains);
    EXPECT_EQ(roots, (QStringList{normalizedPath(fixedMainImagesFolderRoot()), real}));
    QFile::remove(real + QStringLiteral("-link"));

    // This differs from the fixed root by a slash only. Duplicates must be found after
    // normalising, or the same folder would be listed twice.
    write(domains.photoStation,
          {{kMainImagesKey, savedFolder(QUrl::fromLocalFile(fixedMainImagesFolderRoot() + u'/'), {}, true)}});
    EXPECT_EQ(mainImagesFolderRoots(domains), QStringList{normalizedPath(fixedMainImagesFolderRoot())});
}

TEST_F(CompanionSettings, LoadsTheEnabledNamedSetsInStoredOrder)
{
    const QVariantMap webProperties{{QStringLiteral("uploadFolder"), QStringLiteral("gallery")},
                                    {QStringLiteral("size"), QVariantMap{{QStringLiteral("w"), 1200}}}};
    // Of these seven sets four load: the disabled one and those without a name or a URL are passed
    // over. The two called Alpha both stay, and nothing is sorted.
    writeSets(savedSets({
        {QStringLiteral("Zeta"), fileUrl("/srv/zeta"), true, webProperties},
        {QStringLiteral("Off"), fileUrl("/srv/off"), false},
        {{}, fileUrl("/srv/nameless")},
        {QStringLiteral("NoURL"), {}},
        {QStringLiteral("Alpha"), fileUrl("/srv/alpha")},
        {QStringLiteral("Listy"), fileUrl("/srv/listy"), true, QVariantMap{{QStringLiteral("l"), QVariantList{1}}}},
        {QStringLiteral("Alpha"), fileUrl("/srv/alpha-2")},
    }));
    // The list drops all of Listy's properties but not the set itself. A nested dictionary is
    // kept, as Zeta's size shows.
    const QList<PrintToFileSet> expected{
        {QStringLiteral("Zeta"), QStringLiteral("/srv/zeta"), {{QStringLiteral("uploadFolder"), QStringLiteral("gallery")},
                                                               {QStringLiteral("size"), QVariantMap{{QStringLiteral("w"), qlonglong(1200)}}}}},
        {QStringLiteral("Alpha"), QStringLiteral("/srv/alpha"), {}},
        {QStringLiteral("Listy"), QStringLiteral("/srv/listy"), {}}, // a list is not allowed among the properties
        {QStringLiteral("Alpha"), QStringLiteral("/srv/alpha-2"), {}},
    };
    EXPECT_EQ(load(domains), expected);
    // With two sets of one name the first in stored order wins. The lookup sees loaded sets only,
    // so the disabled one isn't found, and it minds letter case.
    EXPECT_EQ(setNamed(QStringLiteral("Alpha"), domains), expected.at(1));
    EXPECT_EQ(setNamed(QStringLiteral("Off"), domains), std::nullopt);
    EXPECT_EQ(setNamed(QStringLiteral("alpha"), domains), std::nullopt);
}

TEST_F(CompanionSettings, AnythingButAnArrayOfSetsLoadsNothing)
{
    // Each case fails at another step: the archive's root is no array, the array's items have the
    // wrong class, or the value is no data at all.
    const std::pair<const char *, QVariant> cases[] = {
        {"a folder instead", savedFolder(fileUrl("/srv"), {}, true)},
        {"sets of another class", savedSets({{QStringLiteral("A"), fileUrl("/srv/a")}}, "QUIL_Token")},
        {"text", QStringLiteral("sets")},
    };
    for (const auto &[what, stored] : cases) {
        SCOPED_TRACE(what);
        write(domains.processor, {{QStringLiteral("QUIL_savedPrintToFileSets"), stored}});
        EXPECT_TRUE(load(domains).isEmpty());
    }
    KeyedArchiveBuilder archive;
    const QVariant set = archive.addObject(QStringLiteral("QUIL_PrintToFileSet"),
                                           {{QStringLiteral("self.name"), archive.encode(QStringLiteral("A"))},
                                            {QStringLiteral("self.URL"), archive.encode(fileUrl("/srv/a"))},
                                            {QStringLiteral("self.enabled"), true}});
    // One item that is no set makes the whole array load as nothing, rather than being skipped. It
    // is encoded by the same builder because the array refers to it.
    const QVariant text = archive.encode(QStringLiteral("stray"));
    writeSets(archive.data(archive.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), QVariantList{set, text}}})));
    EXPECT_TRUE(load(domains).isEmpty());
}

TEST(QuilPrintToFileSetsSites, UploadSiteIsANonEmptyTextOtherThanTheMarker)
{
    // The number 5 could be converted to the text "5"; the expected nullopt means that the stored
    // type is checked instead.
    const std::pair<QVariantMap, std::optional<QString>> cases[] = {
        {{}, std::nullopt},
        {{{QStringLiteral("uploadFolder"), QString()}}, std::nullopt},
        {{{QStringLiteral("uploadFolder"), QStringLiteral("Do NOT upload to Web")}}, std::nullopt},
        {{{QStringLiteral("uploadFolder"), 5}}, std::nullopt},
        {{{QStringLiteral("uploadFolder"), QStringLiteral("gallery")}}, QStringLiteral("gallery")},
    };
    for (const auto &[properties, site] : cases)
        EXPECT_EQ((PrintToFileSet{QStringLiteral("n"), QStringLiteral("/p"), properties}.uploadSite()), site);
}

TEST(QuilPrintToFileSetsDomains, ComeFromSettingsWithDefaultsAndUnsafeOnesReadNothing)
{
    UserDefaults defaults(QStringLiteral("test.CompanionDomains"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilVideoAppTests")});
    // Empties the domain first, so that values left by an earlier run can't hide the defaults.
    defaults.setPersistentDomain({});
    EXPECT_EQ(CompanionDomains::fromSettings(defaults),
              (CompanionDomains{QStringLiteral("org.quil.QUIL-Morvanex"), QStringLiteral("org.quil.QUIL-Processor")}));
    defaults.set(QString::fromLatin1(CompanionDomains::kPhotoStationDomainKey), QStringLiteral("com.example.photo"));
    // A value of the wrong type falls back to the default for its own key; the other domain keeps
    // the one that was set.
    defaults.set(QString::fromLatin1(CompanionDomains::kProcessorDomainKey), 5);
    EXPECT_EQ(CompanionDomains::fromSettings(defaults),
              (CompanionDomains{QStringLiteral("com.example.photo"), QStringLiteral("org.quil.QUIL-Processor")}));

    // A readable plist is put where "sub/x" would lead, so nullopt comes from the name being
    // refused and not from a missing file. The second name climbs out and back in, to the same
    // file where the directory is called Preferences.
    QDir().mkpath(StandardPaths::preferences() + QStringLiteral("/sub"));
    PropertyList::writeFile(StandardPaths::preferences() + QStringLiteral("/sub/x.plist"), QVariantMap{{QStringLiteral("k"), 1}},
                            PropertyList::Format::Xml);
    EXPECT_EQ(companionPreferences(QStringLiteral("sub/x")), std::nullopt);
    EXPECT_EQ(companionPreferences(QStringLiteral("../Preferences/sub/x")), std::nullopt);
}
