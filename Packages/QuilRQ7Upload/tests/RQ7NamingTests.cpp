/*
 * Checks the rules that work from a file's name alone: its kind, its code, its numbered variants,
 * its MIME type and the splitting of paths. The names are plain strings and no file is opened, so
 * none has to exist. The movie extensions are passed in by the caller, which means one name can
 * have different kinds under different settings.
 */
#include "QuilRQ7Upload/RQ7Naming.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Lower case here, yet "12345_m001.MOV" must match: extensions are compared ignoring case.
const QStringList kMovies{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};

TEST(RQ7Naming, KindsByName)
{
    struct Case {
        const char *name;
        std::optional<RQ7ItemKind> kind;
    };
    // A thumbnail needs .jpg or .jpeg right after a movie extension, so x.mp4.png would be a
    // photo. A leading dot starts no extension, which leaves ".jpg" without a kind, and a slash at
    // the end is ignored.
    const Case cases[] = {
        {"12345_m001.mp4", RQ7ItemKind::Movie},
        {"12345_m001.MOV", RQ7ItemKind::Movie},
        {"12345_m001.mp4.jpg", RQ7ItemKind::MovieThumbnail},
        {"12345_m001.MP4.JPEG", RQ7ItemKind::MovieThumbnail},
        {"12345_m001.mp4.png", RQ7ItemKind::Photo},
        {"IMG_0001.jpg", RQ7ItemKind::Photo},
        {"photo.png.jpg", RQ7ItemKind::Photo},
        {"x.JPG", RQ7ItemKind::Photo},
        {"sub/dir/clip.m4v", RQ7ItemKind::Movie},
        {"clip.mp4/", RQ7ItemKind::Movie},
        {"12345_m001.mp4.part", std::nullopt},
        {"README", std::nullopt},
        {"archive.tar.gz", std::nullopt},
        {".jpg", std::nullopt},
        {"x.", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RQ7Naming::kind(QString::fromUtf8(c.name), kMovies), c.kind);
    }
    // With no movie extensions set, clip.mp4 has no kind, and the .mp4 inside clip.mp4.jpg means
    // nothing, so that one is a photo.
    EXPECT_EQ(RQ7Naming::kind(QStringLiteral("clip.mp4"), {}), std::nullopt);
    EXPECT_EQ(RQ7Naming::kind(QStringLiteral("clip.mp4.jpg"), {}), RQ7ItemKind::Photo);
    EXPECT_EQ(RQ7Naming::kind(QStringLiteral("clip.mp4"), {QStringLiteral("MP4")}), RQ7ItemKind::Movie);
    // A configured movie extension wins over a photo extension.
    EXPECT_EQ(RQ7Naming::kind(QStringLiteral("x.png"), {QStringLiteral("png")}), RQ7ItemKind::Movie);
}

TEST(RQ7Naming, CodesAndMovieNames)
{
    // The code is the part of the file name before the first underscore. Without one, or when
    // nothing stands before it, the name without its extension is used: "_m001.mp4" gives "_m001".
    const std::pair<const char *, const char *> codes[] = {
        {"12345_m001.mp4", "12345"}, {"AB-77_x_y.jpg", "AB-77"}, {"IMG0001.jpg", "IMG0001"},
        {"_m001.mp4", "_m001"},      {"sub/9_x.mp4.jpg", "9"},   {"12345_m001.mp4.jpg", "12345"},
    };
    for (const auto &[name, code] : codes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RQ7Naming::code(QString::fromUtf8(name)), QString::fromUtf8(code));
    }
    // Only the last extension goes and the letter case stays, so the result can be compared with
    // the movie's own name.
    EXPECT_EQ(RQ7Naming::movieNameForThumbnail(QStringLiteral("12345_m001.mp4.jpg")), QStringLiteral("12345_m001.mp4"));
    EXPECT_EQ(RQ7Naming::movieNameForThumbnail(QStringLiteral("12345_M001.MP4.JPG")), QStringLiteral("12345_M001.MP4"));
}

TEST(RQ7Naming, SplitsAndNumberedVariants)
{
    struct Case {
        const char *name;
        RQ7ItemKind kind;
        qint64 n;
        const char *numbered;
    };
    // Number groups at the end are dropped before the new number is added: "2024-01-05" becomes
    // "2024", then "2024-2". "-7" stays whole, as nothing would be left of it. Numbers below 1
    // count as 1, and a thumbnail's number goes before ".mp4.jpg" so that it matches its movie's.
    const Case cases[] = {
        {"IMG_0001.jpg", RQ7ItemKind::Photo, 2, "IMG_0001-2.jpg"},
        {"IMG_0001-2.jpg", RQ7ItemKind::Photo, 3, "IMG_0001-3.jpg"},
        {"IMG-3-1.jpg", RQ7ItemKind::Photo, 2, "IMG-2.jpg"},
        {"12345_m001.mp4", RQ7ItemKind::Movie, 1, "12345_m001-1.mp4"},
        {"12345_m001.mp4.jpg", RQ7ItemKind::MovieThumbnail, 1, "12345_m001-1.mp4.jpg"},
        {"-7.png", RQ7ItemKind::Photo, 3, "-7-3.png"},
        {"clip.mov", RQ7ItemKind::Movie, 0, "clip-1.mov"},
        {"clip.mov", RQ7ItemKind::Movie, -4, "clip-1.mov"},
        {"2024-01-05.jpg", RQ7ItemKind::Photo, 2, "2024-2.jpg"},
        {"noext", RQ7ItemKind::Photo, 2, "noext-2"},
        {"clip-3.MP4.JPG", RQ7ItemKind::MovieThumbnail, 4, "clip-4.MP4.JPG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RQ7Naming::numbered(QString::fromUtf8(c.name), c.kind, c.n), QString::fromUtf8(c.numbered));
    }
    // The kind decides how much is split off: two extensions for a thumbnail, one for a photo.
    const auto thumb = RQ7Naming::splitExtension(QStringLiteral("12345_m001.MP4.jpg"), RQ7ItemKind::MovieThumbnail);
    EXPECT_EQ(thumb.base, QStringLiteral("12345_m001"));
    EXPECT_EQ(thumb.extension, QStringLiteral(".MP4.jpg"));
    const auto photo = RQ7Naming::splitExtension(QStringLiteral("IMG_0001.jpeg"), RQ7ItemKind::Photo);
    EXPECT_EQ(photo.base, QStringLiteral("IMG_0001"));
    EXPECT_EQ(photo.extension, QStringLiteral(".jpeg"));
    const auto bare = RQ7Naming::splitExtension(QStringLiteral("README"), RQ7ItemKind::Photo);
    EXPECT_EQ(bare.base, QStringLiteral("README"));
    EXPECT_TRUE(bare.extension.isEmpty());
}

TEST(RQ7Naming, MimeTypesByLastExtension)
{
    // Only the last extension counts, so x.mp4.jpg is a JPEG. An extension outside the known ones,
    // such as gif, or none at all gives the general binary type.
    const std::pair<const char *, const char *> cases[] = {
        {"a.png", "image/png"},  {"a.JPG", "image/jpeg"},         {"a.jpeg", "image/jpeg"},
        {"a.mp4", "video/mp4"},  {"a.MOV", "video/quicktime"},    {"a.m4v", "video/x-m4v"},
        {"x.mp4.jpg", "image/jpeg"}, {"a.gif", "application/octet-stream"}, {"README", "application/octet-stream"},
    };
    for (const auto &[name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RQ7Naming::mimeType(QString::fromUtf8(name)), QString::fromUtf8(type));
    }
}

TEST(RQ7Naming, PathExtensionRules)
{
    // A dot at the start of a name or inside a folder's name begins no extension, and a slash at
    // the end is dropped before the name is examined.
    EXPECT_EQ(RQ7Naming::pathExtension(QStringLiteral(".jpg")), QString());
    EXPECT_EQ(RQ7Naming::pathExtension(QStringLiteral("a/b.c/")), QStringLiteral("c"));
    EXPECT_EQ(RQ7Naming::pathExtension(QStringLiteral("a.b/c")), QString());
    EXPECT_EQ(RQ7Naming::deletingPathExtension(QStringLiteral("a/b.c/")), QStringLiteral("a/b"));
    EXPECT_EQ(RQ7Naming::deletingPathExtension(QStringLiteral(".jpg")), QStringLiteral(".jpg"));
    EXPECT_EQ(RQ7Naming::lastPathComponent(QStringLiteral("/x/y.jpg/")), QStringLiteral("y.jpg"));
}

} // namespace
