/*
 * Checks the plain value types around an upload: the configuration, the progress records, the
 * collision choices, the import error and the queue rows. The configuration tests start from one
 * fully filled value, change a single field or JSON key, and look at what endpointURL, encode,
 * decode or equality makes of it. Decoding is expected to throw on a missing or ill-typed key
 * rather than fall back to a default. The remaining tests pin down fractions, raw texts and
 * field-by-field comparison, and none of them needs a server or a file.
 */
#include "QuilRQ7Upload/RQ7DoneCollision.h"
#include "QuilRQ7Upload/RQ7ImportCollision.h"
#include "QuilRQ7Upload/RQ7ImportError.h"
#include "QuilRQ7Upload/RQ7ImportProgress.h"
#include "QuilRQ7Upload/RQ7Progress.h"
#include "QuilRQ7Upload/RQ7UploadConfig.h"
#include "QuilRQ7Upload/RQ7UploadItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The values are matched to the fields by position, so a field added or moved in RQ7UploadConfig
// has to be added or moved here too. A new value is built on each call, which lets a test change
// its copy and still compare it with an untouched one.
RQ7UploadConfig factoryConfig()
{
    return RQ7UploadConfig{QUrl(QStringLiteral("https://up.example.test/rq7")),
                           QStringLiteral("acct"),
                           QStringLiteral("loc-1"),
                           QStringLiteral("0a1b2c3d"),
                           QStringLiteral("upload"),
                           QStringLiteral("upload/video"),
                           QStringLiteral("imgfile"),
                           QStringLiteral("videofile"),
                           {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")},
                           4,
                           2,
                           QUrl::fromLocalFile(QStringLiteral("/srv/forUpload")),
                           QUrl::fromLocalFile(QStringLiteral("/srv/doneUpload")),
                           30.0,
                           2.0,
                           3.0,
                           0.5,
                           RQ7ImportCollision::Duplicate,
                           RQ7DoneCollision::KeepBoth};
}

TEST(RQ7UploadConfig, EndpointsAppendEachNonEmptyPiece)
{
    struct Case {
        const char *photoPath;
        const char *moviePath;
        RQ7UploadConfig::Carries carries;
        const char *expected;
    };
    // The paths are cut at slashes and empty pieces are dropped. "/upload//video/" leaves upload
    // and video, so one slash stands between them and none at the end, while "///" leaves nothing
    // and the base URL comes back as it was.
    const Case cases[] = {
        {"upload", "upload/video", RQ7UploadConfig::Carries::Photo, "https://up.example.test/rq7/upload"},
        {"upload", "upload/video", RQ7UploadConfig::Carries::Movie, "https://up.example.test/rq7/upload/video"},
        {"", "upload/video", RQ7UploadConfig::Carries::Photo, "https://up.example.test/rq7"},
        {"///", "upload/video", RQ7UploadConfig::Carries::Photo, "https://up.example.test/rq7"},
        {"upload", "/upload//video/", RQ7UploadConfig::Carries::Movie, "https://up.example.test/rq7/upload/video"},
        {"upload", "//upload/video", RQ7UploadConfig::Carries::Movie, "https://up.example.test/rq7/upload/video"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        RQ7UploadConfig config = factoryConfig();
        config.photoPath = QString::fromUtf8(c.photoPath);
        config.moviePath = QString::fromUtf8(c.moviePath);
        EXPECT_EQ(config.endpointURL(c.carries).toString(), QString::fromUtf8(c.expected));
    }
    RQ7UploadConfig trailing = factoryConfig();
    trailing.baseURL = QUrl(QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(trailing.endpointURL(RQ7UploadConfig::Carries::Movie).toString(),
              QStringLiteral("http://127.0.0.1:8080/upload/video"));
}

TEST(RQ7UploadConfig, CodingKeepsEveryFieldInOrderAndDecodingIsStrict)
{
    const RQ7UploadConfig config = factoryConfig();
    const QByteArray coded = config.encode();
    EXPECT_EQ(RQ7UploadConfig::decode(coded), config);
    // Field order can only be checked on the raw bytes, because QJsonObject sorts its keys once
    // the text is parsed. The two ends stand in for the whole order.
    EXPECT_TRUE(coded.startsWith("{\"baseURL\":\"https://up.example.test/rq7\",\"account\":\"acct\""));
    EXPECT_TRUE(coded.endsWith("\"importCollision\":\"duplicate\",\"doneCollision\":\"keepBoth\"}"));

    QJsonObject object = QJsonDocument::fromJson(coded).object();
    const QStringList keys = object.keys();
    // One key for each of the 19 values in factoryConfig. A new field changes this number, and the
    // loop below then covers it without further edits.
    EXPECT_EQ(keys.size(), 19);
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        // Removing from a copy leaves exactly one key missing in each round, so the throw can only
        // come from that key.
        QJsonObject without = object;
        without.remove(key);
        EXPECT_THROW(RQ7UploadConfig::decode(QJsonDocument(without).toJson()), RQ7UploadConfig::DecodingError);
    }
    struct Wrong {
        const char *key;
        QJsonValue value;
    };
    // Each entry keeps the key but spoils its value: a fraction where a whole number is needed, a
    // number written as text, a text where a list is needed, wrong letter case, or an empty URL.
    // "skip" is a valid import choice but not a done choice, so the two sets must not be shared.
    const Wrong wrongs[] = {{"maxConcurrentPhotos", 2.5}, {"maxConcurrentMovies", QStringLiteral("2")},
                            {"stableSeconds", QStringLiteral("2")}, {"movieExtensions", QStringLiteral("mp4")},
                            {"importCollision", QStringLiteral("Skip")}, {"doneCollision", QStringLiteral("skip")},
                            {"account", 7}, {"baseURL", QStringLiteral("")}};
    for (const Wrong &wrong : wrongs) {
        SCOPED_TRACE(wrong.key);
        QJsonObject changed = object;
        changed.insert(QLatin1String(wrong.key), wrong.value);
        EXPECT_THROW(RQ7UploadConfig::decode(QJsonDocument(changed).toJson()), RQ7UploadConfig::DecodingError);
    }
}

TEST(RQ7UploadConfig, EqualityCoversEveryFieldAndTheExtensionOrder)
{
    RQ7UploadConfig other = factoryConfig();
    EXPECT_EQ(other, factoryConfig());
    // The same three extensions in another order count as a different configuration.
    other.movieExtensions = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    EXPECT_NE(other, factoryConfig());
    other = factoryConfig();
    other.minRescanSeconds = 0.6;
    EXPECT_NE(other, factoryConfig());
}

TEST(RQ7Records, FractionsAndRawValues)
{
    struct Case {
        qint64 sent, total;
        double fraction;
    };
    // A total of zero or less gives 0 instead of a division, and more sent than the total is held
    // at 1: 300 of 200 gives 1.0, not 1.5.
    for (const Case &c : {Case{0, 0, 0.0}, Case{5, -3, 0.0}, Case{50, 200, 0.25}, Case{300, 200, 1.0}}) {
        SCOPED_TRACE(c.sent);
        EXPECT_DOUBLE_EQ((RQ7Progress{c.sent, c.total}.fraction()), c.fraction);
    }
    EXPECT_DOUBLE_EQ((RQ7ImportProgress{0, 0, std::nullopt}.fraction()), 0.0);
    // The first number is the divisor and the second the dividend: {2, 3} gives 3 / 2 = 1.5 and
    // {4, 1} gives 1 / 4 = 0.25. Unlike RQ7Progress, this fraction is not held at 1.
    EXPECT_DOUBLE_EQ((RQ7ImportProgress{2, 3, std::nullopt}.fraction()), 1.5);
    EXPECT_DOUBLE_EQ((RQ7ImportProgress{4, 1, std::nullopt}.fraction()), 0.25);

    // Raw texts match by exact case, and each enum knows only its own: "keepBoth" belongs to the
    // done choices and "duplicate" to the import choices, so either one gives nullopt on the other
    // side.
    EXPECT_EQ(importCollisionFromRaw(QStringLiteral("Skip")), std::nullopt);
    EXPECT_EQ(importCollisionFromRaw(QStringLiteral("keepBoth")), std::nullopt);
    EXPECT_EQ(importCollisionFromRaw(QStringLiteral("replace")), RQ7ImportCollision::Replace);
    EXPECT_EQ(doneCollisionFromRaw(QStringLiteral("keepBoth")), RQ7DoneCollision::KeepBoth);
    EXPECT_EQ(doneCollisionFromRaw(QStringLiteral("duplicate")), std::nullopt);
    QStringList raws;
    for (const auto value : kAllImportCollisions)
        raws << rawValue(value);
    EXPECT_EQ(raws, (QStringList{QStringLiteral("skip"), QStringLiteral("replace"), QStringLiteral("duplicate")}));
    // what() returns bytes, so the dash is spelled out here as its three UTF-8 bytes.
    EXPECT_STREQ(RQ7ImportError().what(), "Still adding files \xe2\x80\x94 wait or cancel");
}

TEST(RQ7Records, RowsAndStatesCompareOverEveryField)
{
    RQ7UploadItem a{QStringLiteral("/f/a.jpg"), QStringLiteral("a.jpg"), RQ7ItemKind::Photo, QStringLiteral("a"),
                    RQ7ItemState::of(RQ7ItemState::Kind::Queued), std::nullopt, std::nullopt, std::nullopt};
    RQ7UploadItem b = a;
    EXPECT_EQ(a, b);
    // Only one optional field differs now, which is enough to make the rows unequal.
    b.lastAttempt = QDateTime::fromSecsSinceEpoch(1);
    EXPECT_NE(a, b);
    // The failure text is part of the state, so two failures with different messages are different
    // states.
    EXPECT_NE(RQ7ItemState::failed(QStringLiteral("HTTP 500")), RQ7ItemState::failed(QStringLiteral("HTTP 501")));
    EXPECT_EQ(RQ7ItemState::failed(QStringLiteral("x")), RQ7ItemState::failed(QStringLiteral("x")));
}

} // namespace
