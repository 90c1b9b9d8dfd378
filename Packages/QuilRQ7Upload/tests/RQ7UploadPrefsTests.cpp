/*
 * Checks how stored settings are read back and turned into an upload configuration. Each test
 * takes a fresh fixture, writes raw values under their keys and reads them through the typed
 * accessors, which trim, limit or reject what they find and fall back to a default. The last test
 * follows those values into makeConfig, where the key password joins them from outside the stored
 * settings. The stored key names are spelled out in full, because changing one would cut users off
 * from the settings they have saved.
 */
#include "QuilRQ7Upload/RQ7UploadPrefs.h"

#include "PrefsFixture.h"

#include <QuilPlatform/StandardPaths.h>

#include <gtest/gtest.h>

using namespace quil;
using Key = RQ7UploadPrefs::Key;

namespace {

TEST(RQ7UploadPrefs, KeysAreThePrefixAndTheRawValueButTheListTabIsInterfaceState)
{
    test::PrefsFixture f;
    const QStringList expected{
        "prefRQ7UploadAccount", "prefRQ7UploadLocationID", "prefRQ7UploadForUploadFolder", "prefRQ7UploadDoneFolder",
        "prefRQ7UploadIsRunning", "prefRQ7UploadBaseURL", "prefRQ7UploadMaxConcurrentPhotos",
        "prefRQ7UploadMaxConcurrentMovies", "prefRQ7UploadImportCollision", "prefRQ7UploadDoneCollision",
        "uiRQ7UploadListTab", "prefRQ7UploadShowThumbnails", "prefRQ7UploadProgressStyle"};
    QStringList keys;
    // The list is compared in the order of kAllKeys, and each key must also survive the trip
    // through its raw value and back.
    for (const Key key : RQ7UploadPrefs::kAllKeys) {
        keys << f.prefs.key(key);
        EXPECT_EQ(RQ7UploadPrefs::keyFromRaw(RQ7UploadPrefs::rawValue(key)), key);
    }
    EXPECT_EQ(keys, expected);
    // The stored name ends in "Account" with a capital, and the lookup does not ignore case.
    EXPECT_FALSE(RQ7UploadPrefs::keyFromRaw(QStringLiteral("account")));

    f.prefs.keyPrefix = QStringLiteral("other");
    // With the default prefix the list tab is stored under "ui" instead of "pref". A prefix set by
    // the caller is used as it stands.
    EXPECT_EQ(f.prefs.key(Key::ListTab), QStringLiteral("otherListTab"));
}

TEST(RQ7UploadPrefs, TextsAreTrimmedAndBlanksReadAsTheDefault)
{
    test::PrefsFixture f;
    // The invalid variant means that nothing is stored, and it must stay first, since later rounds
    // write the key and nothing removes it. The number 42 is not converted to text but read as the
    // default.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), "factory"},
        {QStringLiteral(" \n\t"), "factory"},
        {QStringLiteral(" shop\n"), "shop"},
        {42, "factory"},
    };
    for (const auto &[stored, account] : cases) {
        SCOPED_TRACE(account.toStdString());
        if (stored.isValid())
            f.set(Key::Account, stored);
        EXPECT_EQ(f.prefs.account(), account);
    }
    EXPECT_EQ(f.prefs.locationID(), QStringLiteral("LOC00001"));

    EXPECT_EQ(f.prefs.baseURL(), QUrl(QStringLiteral("https://upload.invalid/")));
    // A text that is no usable URL gives the default, just as an unset one does, while the address
    // stored next is accepted once its blanks are trimmed.
    f.set(Key::BaseURL, QStringLiteral("not a url"));
    EXPECT_EQ(f.prefs.baseURL(), QUrl(QStringLiteral("https://upload.invalid/")));
    f.set(Key::BaseURL, QStringLiteral(" https://rq7.example/api/ "));
    EXPECT_EQ(f.prefs.baseURL(), QUrl(QStringLiteral("https://rq7.example/api/")));
}

TEST(RQ7UploadPrefs, CountsAreLimitedAndOnlyStoredWholeNumbersCount)
{
    test::PrefsFixture f;
    f.prefs.defaultMaxConcurrentPhotos = 20; // the default passes the same limit
    EXPECT_EQ(f.prefs.maxConcurrentPhotos(), 8);
    f.prefs.defaultMaxConcurrentPhotos = 4;
    struct Case { QVariant stored; qint64 photos; qint64 movies; };
    // Photos are held between 1 and 8 and movies between 1 and 3, so 12 reads as 8 and 3, and -5
    // as 1 and 1. The text "6" is not a stored number, so both fall back to their defaults of 4
    // and 2.
    const Case cases[] = {
        {0, 1, 1}, {12, 8, 3}, {7, 7, 3}, {-5, 1, 1}, {QStringLiteral("6"), 4, 2}, {2, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        f.set(Key::MaxConcurrentPhotos, c.stored);
        f.set(Key::MaxConcurrentMovies, c.stored);
        EXPECT_EQ(f.prefs.maxConcurrentPhotos(), c.photos);
        EXPECT_EQ(f.prefs.maxConcurrentMovies(), c.movies);
    }
}

TEST(RQ7UploadPrefs, CollisionsAcceptOnlyTheirExactRawTexts)
{
    test::PrefsFixture f;
    // An unknown text gives Duplicate, the default. "Skip" is stored right after "replace", so its
    // result also shows that the earlier choice is not kept.
    const std::pair<const char *, RQ7ImportCollision> imports[] = {
        {"skip", RQ7ImportCollision::Skip}, {"replace", RQ7ImportCollision::Replace},
        {"Skip", RQ7ImportCollision::Duplicate}, {"keepBoth", RQ7ImportCollision::Duplicate}};
    for (const auto &[text, expected] : imports) {
        SCOPED_TRACE(text);
        f.set(Key::ImportCollision, QString::fromLatin1(text));
        EXPECT_EQ(f.prefs.importCollision(), expected);
    }
    EXPECT_EQ(f.prefs.doneCollision(), RQ7DoneCollision::KeepBoth);
    f.set(Key::DoneCollision, QStringLiteral("replace"));
    EXPECT_EQ(f.prefs.doneCollision(), RQ7DoneCollision::Replace);
    // "skip" is a choice for imports only, so here it reads as the default and not as the
    // "replace" stored before it.
    f.set(Key::DoneCollision, QStringLiteral("skip"));
    EXPECT_EQ(f.prefs.doneCollision(), RQ7DoneCollision::KeepBoth);
}

TEST(RQ7UploadPrefs, FoldersDefaultInsideTheRootAndExpandTheHomeFolder)
{
    test::PrefsFixture f;
    const QString root = f.root.filePath(QStringLiteral("Uploads"));
    EXPECT_EQ(f.prefs.defaultFolderPath(Key::DoneFolder), root + QStringLiteral("/doneUpload"));
    // A key that names no folder, such as Account, gets the path of the forUpload folder instead
    // of an empty one.
    EXPECT_EQ(f.prefs.defaultFolderPath(Key::Account), root + QStringLiteral("/forUpload"));
    // The folder URLs end in a slash although the default paths do not. QUrl treats the two forms
    // as different, so the slash is part of what is checked.
    EXPECT_EQ(f.prefs.forUploadFolder(), QUrl::fromLocalFile(root + QStringLiteral("/forUpload/")));
    EXPECT_EQ(f.prefs.doneFolder(), QUrl::fromLocalFile(root + QStringLiteral("/doneUpload/")));

    EXPECT_TRUE(f.prefs.isUnset(Key::DoneFolder));
    // Even an empty text counts as set: isUnset asks whether the key is stored, not whether its
    // value is of use.
    f.set(Key::DoneFolder, QString());
    EXPECT_FALSE(f.prefs.isUnset(Key::DoneFolder));
    f.set(Key::DoneFolder, QStringLiteral("~/Uploaded"));
    EXPECT_EQ(f.prefs.doneFolder(), QUrl::fromLocalFile(StandardPaths::home() + QStringLiteral("/Uploaded/")));
}

TEST(RQ7UploadPrefs, MakeConfigFollowsTheSettingsAndTheKeyPassword)
{
    test::PrefsFixture f;
    f.keyPassword = QStringLiteral("0a1b2c3d");
    const RQ7UploadConfig first = f.prefs.makeConfig();
    EXPECT_EQ(first.keypw, QStringLiteral("0a1b2c3d"));
    EXPECT_EQ(first.photoPath, QStringLiteral("upload"));
    EXPECT_EQ(first.moviePath, QStringLiteral("upload/video"));
    EXPECT_EQ(first.photoPartName, QStringLiteral("imgfile"));
    EXPECT_EQ(first.moviePartName, QStringLiteral("videofile"));
    EXPECT_EQ(first.movieExtensions, (QStringList{"mp4", "mov", "m4v"}));
    EXPECT_EQ(first.maxConcurrentPhotos, 4);
    EXPECT_EQ(first.maxConcurrentMovies, 2);
    EXPECT_EQ(first.retryDelaySeconds, 30.0);
    EXPECT_EQ(first.stableSeconds, 2.0);
    EXPECT_EQ(first.scanIntervalSeconds, 3.0);
    EXPECT_EQ(first.minRescanSeconds, 0.5);

    f.set(Key::LocationID, QStringLiteral("LOC99"));
    RQ7UploadConfig second = f.prefs.makeConfig();
    EXPECT_EQ(second.locationID, QStringLiteral("LOC99"));
    // With the one changed setting put back, the two must be equal, which shows that storing the
    // location altered no other field.
    second.locationID = first.locationID;
    EXPECT_EQ(second, first);
    // The key password is not among the stored settings.
    EXPECT_FALSE(f.defaults.dictionaryRepresentation().values().contains(QVariant(f.keyPassword)));
}

} // namespace
