/*
 * Checks file operations against real temporary folders: renames, moves and copies that refuse or
 * replace a target, writes that swap in whole content, rules for names, and the sweep of leftover
 * temporaries. The helpers turn a thrown PlatformError into a value whose POSIX code can be
 * compared, and list a folder with its hidden entries so that anything left behind shows. Moves
 * between file systems need a second writable device and are skipped where none is found. One test
 * swaps the rename call for the whole process and puts it back before the next round.
 */
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/FileSizeLimit.h>
#include <QuilTestSupport/KilledMidWrite.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

using quil::test::readFile;
using quil::test::writeFile;

using namespace quil;

namespace {

// Hidden entries have to be listed because the temporaries start with a dot. Sorting by name lets
// the tests compare against a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives 0 for a path that cannot be examined; the caller below takes that as "no such folder".
dev_t deviceOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_dev : 0;
}

// A temporary folder on another file system than QDir::tempPath(), if this
// machine has one we may write to.
std::unique_ptr<QTemporaryDir> folderOnOtherFileSystem()
{
    const dev_t tempDevice = deviceOf(QDir::tempPath());
    for (const char *candidate : {"/dev/shm", "/run/user", "/var/tmp", "/run"}) {
        const QString base = QString::fromLatin1(candidate);
        const dev_t device = deviceOf(base);
        // On the same device a move would be a plain rename, and the copying path would go
        // untested.
        if (device == 0 || device == tempDevice)
            continue;
        auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quil-fs-XXXXXX"));
        // A candidate may exist and still not be writable. Its QTemporaryDir is then invalid and
        // the search goes on; a valid one is handed to the caller and removed along with the
        // pointer.
        if (folder->isValid())
            return folder;
    }
    return nullptr;
}

// Returns the error by value so that a test can look at several of its parts. If nothing is
// thrown, it records a failure and returns an error with code 0, so the test runs on and its
// comparison with a real errno fails as well. Other exception types pass through.
template<typename F>
PlatformError expectPlatformError(F &&operation)
{
    try {
        operation();
    } catch (const PlatformError &error) {
        return error;
    }
    ADD_FAILURE() << "no PlatformError thrown";
    return PlatformError(QString(), 0, QString());
}

} // namespace

TEST(FileSystem, RenameRefusingReplaceKeepsBothFilesAndReplaceReplaces)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("new.mov"));
    const QString to = dir.filePath(QStringLiteral("taken.mov"));
    writeFile(from, "new");
    writeFile(to, "old");

    const PlatformError error = expectPlatformError([&] { FileSystem::rename(from, to, FileSystem::Overwrite::Refuse); });
    EXPECT_EQ(error.domain(), QStringLiteral("POSIX"));
    EXPECT_EQ(error.code(), EEXIST);
    EXPECT_EQ(readFile(from), "new");
    EXPECT_EQ(readFile(to), "old");

    FileSystem::rename(from, to, FileSystem::Overwrite::Replace);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(readFile(to), "new");

    FileSystem::rename(to, from, FileSystem::Overwrite::Refuse);
    EXPECT_EQ(readFile(from), "new");
    // The previous rename moved the file back, so the source is missing while the target exists.
    // The missing source is what gets reported, not the taken name.
    EXPECT_EQ(expectPlatformError([&] { FileSystem::rename(to, from, FileSystem::Overwrite::Refuse); }).code(), ENOENT);
}

TEST(FileSystem, MoveWithinOneFileSystemRenames)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a"));
    const QString to = dir.filePath(QStringLiteral("b"));
    writeFile(from, "content");
    FileSystem::move(from, to, FileSystem::Overwrite::Refuse);
    // The exact listing also shows that no temporary is left beside the target.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("b")});
    EXPECT_EQ(readFile(to), "content");
}

TEST(FileSystem, MoveAcrossFileSystemsCopiesKeepsModeAndTimeAndLeavesNothingPartial)
{
    const auto other = folderOnOtherFileSystem();
    if (!other)
        GTEST_SKIP() << "this machine has only one writable file system";
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("take.mov"));
    // The 17 bytes beyond 3 MiB make the last block of a copy a partial one. The bytes follow i *
    // 7 modulo 256, so byte 37 is 259 - 256 = 3; lost or shifted data shows up, which it would not
    // in a file of equal bytes.
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    writeFile(from, data);
    // Differs from 0644, the usual mode of a new file, so a copy that did not carry the mode over
    // would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), 0640), 0);
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'600'000'000);
    {
        QFile file(from);
        // Setting the time needs an open file, and WriteOnly alone would empty it. ReadWrite keeps
        // the data.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // An existing target is refused after the copy: it and the source stay, no copy is left behind.
    const QString existing = other->filePath(QStringLiteral("existing.mov"));
    writeFile(existing, "keep");
    // Across devices a refusing rename cannot settle the matter in one step, so the checks that
    // follow look at all three places: the target, the source and the target's folder.
    EXPECT_EQ(expectPlatformError([&] { FileSystem::move(from, existing, FileSystem::Overwrite::Refuse); }).code(), EEXIST);
    EXPECT_EQ(readFile(existing), "keep");
    EXPECT_EQ(readFile(from), data);
    EXPECT_EQ(entries(other->path()), QStringList{QStringLiteral("existing.mov")});

    // A missing target folder fails before anything appears.
    const QString nowhere = other->filePath(QStringLiteral("missing/take.mov"));
    EXPECT_EQ(expectPlatformError([&] { FileSystem::move(from, nowhere, FileSystem::Overwrite::Refuse); }).code(), ENOENT);
    EXPECT_EQ(readFile(from), data);

    const QString to = other->filePath(QStringLiteral("take.mov"));
    FileSystem::move(from, to, FileSystem::Overwrite::Refuse);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(readFile(to), data);
    EXPECT_EQ(QFileInfo(to).lastModified(), modified);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &status), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(other->path()), (QStringList{QStringLiteral("existing.mov"), QStringLiteral("take.mov")}));

    // Both paths are on the second file system now, so this covers a replacing move within one
    // device.
    FileSystem::move(to, existing, FileSystem::Overwrite::Replace);
    EXPECT_EQ(readFile(existing), data);
    EXPECT_EQ(entries(other->path()), QStringList{QStringLiteral("existing.mov")});
}

TEST(FileSystem, MoveAcrossFileSystemsRefusesAFolderAndLeavesNothing)
{
    const auto other = folderOnOtherFileSystem();
    if (!other)
        GTEST_SKIP() << "this machine has only one writable file system";
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(from));
    // A folder is refused with EINVAL even when it is empty, as here, and the target folder must
    // not show a half-made copy.
    EXPECT_EQ(expectPlatformError([&] { FileSystem::move(from, other->filePath(QStringLiteral("folder")),
                                                         FileSystem::Overwrite::Refuse); }).code(), EINVAL);
    EXPECT_TRUE(QFileInfo(from).isDir());
    EXPECT_TRUE(entries(other->path()).isEmpty());
}

TEST(FileSystem, CopyKeepsTheSourceAndHonoursOverwrite)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("ticket.plist"));
    const QString to = dir.filePath(QStringLiteral("copy.plist"));
    writeFile(from, "first");
    FileSystem::copy(from, to, FileSystem::Overwrite::Refuse);
    EXPECT_EQ(readFile(from), "first");
    EXPECT_EQ(readFile(to), "first");

    writeFile(from, "second");
    // The source has changed in between, so an unchanged "first" in the target proves that the
    // refused copy wrote nothing there.
    EXPECT_EQ(expectPlatformError([&] { FileSystem::copy(from, to, FileSystem::Overwrite::Refuse); }).code(), EEXIST);
    EXPECT_EQ(readFile(to), "first");
    FileSystem::copy(from, to, FileSystem::Overwrite::Replace);
    EXPECT_EQ(readFile(to), "second");
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("copy.plist"), QStringLiteral("ticket.plist")}));

    // The target exists and may be replaced, so the missing source is the one thing left to
    // report.
    EXPECT_EQ(expectPlatformError([&] { FileSystem::copy(dir.filePath(QStringLiteral("none")), to,
                                                         FileSystem::Overwrite::Replace); }).code(), ENOENT);
}

TEST(FileSystem, ChildNamesFromOutsideInputStayInTheirFolder)
{
    struct NameCase {
        QString name;
        bool safe;
    };
    // Dots count only when they are the whole name: "..x" passes and ".." does not. A backslash is
    // an ordinary character in a Linux file name. Control characters are refused, NUL among them,
    // since a C call would read a, NUL, b as just "a".
    const NameCase cases[] = {
        {QStringLiteral("C1234"), true},
        {QStringLiteral("..x"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("Take 1 (copy).mov"), true},
        {QStringLiteral("Ünïcödé ✓"), true},
        {QStringLiteral("a\\b"), true},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QString(), false},
        {QStringLiteral("\n"), false},
        {QStringLiteral("a\tb"), false},
        {QString::fromUtf16(u"a\0b", 3), false},
        {QString::fromUtf16(u"x\u007f"), false},
        {QString::fromUtf16(u"x\u0085"), false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileSystem::isSafeChildName(c.name), c.safe);
        if (c.safe) {
            EXPECT_EQ(FileSystem::childPath(dir.path(), c.name), dir.path() + QLatin1Char('/') + c.name);
        } else {
            const PlatformError error = expectPlatformError([&] { FileSystem::childPath(dir.path(), c.name); });
            EXPECT_EQ(error.domain(), QStringLiteral("POSIX"));
            EXPECT_EQ(error.code(), EINVAL);
            EXPECT_TRUE(error.description().contains(QStringLiteral("unsafe file name")));
        }
    }
    // A folder that already ends in a slash gets no second one: "/" and "x" give "/x", not "//x".
    EXPECT_EQ(FileSystem::childPath(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
    EXPECT_EQ(FileSystem::childPath(dir.path() + QStringLiteral("/"), QStringLiteral("x")), dir.filePath(QStringLiteral("x")));
    // Joining an empty folder with "x" would give "/x", a path in the root folder, so an empty
    // folder is refused instead.
    EXPECT_EQ(expectPlatformError([] { FileSystem::childPath(QString(), QStringLiteral("x")); }).code(), EINVAL);
}

TEST(FileSystem, FindsASiblingIgnoringCaseAndPrefersTheExactName)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Take.MOV")), "upper");
    writeFile(dir.filePath(QStringLiteral("take.mov")), "lower");
    writeFile(dir.filePath(QString::fromUtf16(u"Cafe\u0301.jpg")), "decomposed");

    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QStringLiteral("take.mov")), dir.filePath(QStringLiteral("take.mov")));
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QStringLiteral("Take.MOV")), dir.filePath(QStringLiteral("Take.MOV")));
    // Both files match and neither has this exact spelling. The expected answer is the one that
    // sorts first, as T (0x54) comes before t (0x74).
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QStringLiteral("TAKE.mov")), dir.filePath(QStringLiteral("Take.MOV")));
    // The file's name holds e followed by a combining accent, while the search uses the single
    // character É. They match, and the result carries the spelling found on disk, not the one
    // asked for.
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QString::fromUtf16(u"CAF\u00c9.JPG")),
              dir.filePath(QString::fromUtf16(u"Cafe\u0301.jpg")));
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QString::fromUtf16(u"CAFE\u0301.jpg")),
              dir.filePath(QString::fromUtf16(u"Cafe\u0301.jpg")));
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QStringLiteral("take.mp4")), std::nullopt);
    // A name with a path in it matches nothing, and a missing folder also gives an empty result
    // instead of an error.
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.path(), QStringLiteral("../take.mov")), std::nullopt);
    EXPECT_EQ(FileSystem::findIgnoringCase(dir.filePath(QStringLiteral("missing")), QStringLiteral("take.mov")), std::nullopt);
}

TEST(FileSystem, SameNameIgnoresCaseAndNormalForm)
{
    struct Case {
        const char16_t *a;
        const char16_t *b;
        bool same;
    };
    const Case cases[] = {
        {u"A1234_m001.mp4", u"a1234_M001.MP4", true},
        {u"A1234", u"A12345", false},
        {u"Zo\u00eb", u"Zoe\u0308", true},      // precomposed and decomposed
        {u"ZO\u00cb", u"zoe\u0308", true},      // and in another case
        {u"Zo\u00eb", u"Zoe", false},
        {u"\u212b", u"\u00e5", true},           // the Angstrom sign is A with a ring
        {u"\u212a1234_m001.mp4", u"K1234_M001.mp4", true}, // the Kelvin sign is K: beside plain ASCII
        {u"Stra\u00dfe", u"STRASSE", false},     // simple folding only, as per letter
        {u"", u"", true},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        EXPECT_EQ(FileSystem::sameName(a, b), c.same);
        EXPECT_EQ(FileSystem::sameName(b, a), c.same);
        // Keys are equal exactly when the names count as the same, so code can look names up by
        // key instead of comparing them in pairs.
        EXPECT_EQ(FileSystem::nameKey(a) == FileSystem::nameKey(b), c.same);
    }
}

TEST(FileSystem, WriteAtomicallyReplacesWholeContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    FileSystem::writeAtomically(path, "a long first version");
    EXPECT_EQ(readFile(path), "a long first version");
    // Shorter than the first version on purpose: writing over the old bytes without cutting the
    // file would leave "shortg first version".
    FileSystem::writeAtomically(path, "short");
    EXPECT_EQ(readFile(path), "short");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Settings.plist")});
}

TEST(FileSystem, WriteAtomicallyFailsCleanlyWhenTheParentIsAFile)
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("plain"));
    writeFile(parent, "not a folder");
    const PlatformError error = expectPlatformError([&] {
        FileSystem::writeAtomically(parent + QStringLiteral("/Settings.plist"), "data");
    });
    // The message has to name the file that is in the way, since the code alone would not say
    // which part of the path is wrong.
    EXPECT_TRUE(error.description().contains(parent)) << error.what();
    EXPECT_EQ(readFile(parent), "not a folder");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("plain")});
}

TEST(FileSystem, WriteAtomicallyKeepsTheOldContentWhenWritingFails)
{
    // A small write (what a ticket or a settings file is) and a large one; a
    // missing file stays missing.
    for (const qsizetype size : {qsizetype(6000), qsizetype(256 * 1024)}) {
        for (const bool hadOldFile : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (hadOldFile ? " replacing" : " new"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Settings.plist"));
            if (hadOldFile)
                writeFile(path, "old content");
            // Kept outside the block so that the checks run after the limit has ended; under it,
            // other output of the test process could fail as well.
            std::optional<PlatformError> error;
            {
                const test::FileSizeLimit limit(4096);
                ASSERT_TRUE(limit.isActive());
                try {
                    FileSystem::writeAtomically(path, QByteArray(size, 'x'));
                } catch (const PlatformError &caught) {
                    error = caught;
                }
            }
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->code(), EFBIG) << error->what();
            EXPECT_TRUE(error->description().contains(path)) << error->what();
            EXPECT_EQ(readFile(path), hadOldFile ? QByteArray("old content") : QByteArray());
            // An empty read is also what a missing file gives, so this listing is what tells
            // "still missing" from "left behind empty". It shows any temporary too.
            EXPECT_EQ(entries(dir.path()), hadOldFile ? QStringList{QStringLiteral("Settings.plist")} : QStringList());
        }
    }
}

TEST(FileSystem, WriteAtomicallyKeepsTheReplacedFilesPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quil.desktop"));
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // An atomic replace usually puts a new file in the old one's place, and the new file's own
    // mode would win if the old one were not carried over.
    FileSystem::writeAtomically(path, "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), "new");
}

namespace {

// Acts as renameat2() does on a file system that does not support the no-replace flag.
int refuseTheFlag(const char *, const char *)
{
    errno = EINVAL;
    return -1;
}

// Acts as a kernel that has no such system call.
int flagUnknown(const char *, const char *)
{
    errno = ENOSYS;
    return -1;
}

} // namespace

TEST(FileSystem, RefusingReplaceWorksWhereTheFileSystemRefusesTheFlag)
{
    for (const FileSystem::RenameNoReplaceCall call : {&refuseTheFlag, &flagUnknown}) {
        FileSystem::setRenameNoReplaceCallForTesting(call);
        // Its destructor runs at the end of each round, also when an ASSERT leaves the test early.
        // Without it later tests would go on using the failing call.
        struct Restore {
            ~Restore() { FileSystem::setRenameNoReplaceCallForTesting(nullptr); }
        } restore;
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mov"));
        const QString b = dir.filePath(QStringLiteral("b.mov"));
        const QString c = dir.filePath(QStringLiteral("c.mov"));
        writeFile(a, "take a");
        writeFile(b, "take b");

        // A plain rename() would silently replace the target here, so without the flag the taken
        // name has to be noticed some other way. link(), for one, fails with EEXIST on an existing
        // target.
        EXPECT_EQ(expectPlatformError([&] { FileSystem::rename(a, b, FileSystem::Overwrite::Refuse); }).code(), EEXIST);
        EXPECT_EQ(readFile(a), "take a");
        EXPECT_EQ(readFile(b), "take b");

        // Now with free targets: the first file moves to c, which frees the name a for a copy of
        // b. So a holds "take b", c holds "take a" and b is unchanged.
        FileSystem::rename(a, c, FileSystem::Overwrite::Refuse);
        FileSystem::copy(b, a, FileSystem::Overwrite::Refuse);
        EXPECT_EQ(readFile(a), "take b");
        EXPECT_EQ(readFile(c), "take a");
        EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("a.mov"), QStringLiteral("b.mov"), QStringLiteral("c.mov")}));
        // A folder cannot be linked: its refusal is reported as it came.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // Linking a folder fails with an error of its own, but the code expected here is the one
        // from the replaced rename call, EINVAL or ENOSYS depending on the round.
        EXPECT_EQ(expectPlatformError([&] {
                      FileSystem::rename(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("other")),
                                         FileSystem::Overwrite::Refuse);
                  }).code(),
                  call == &refuseTheFlag ? EINVAL : ENOSYS);
    }
}

TEST(FileSystem, SyncFolderReportsAMissingFolder)
{
    QTemporaryDir dir;
    // Passes by not throwing; an exception here would fail the test.
    FileSystem::syncFolder(dir.path());
    EXPECT_EQ(expectPlatformError([&] { FileSystem::syncFolder(dir.filePath(QStringLiteral("missing"))); }).code(), ENOENT);
}

TEST(FileSystem, ACopyKilledPartWayLeavesATemporaryTheSweepRecognises)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("movie.mp4"));
    // Four times the 64 kB at which the child is stopped, so the copy cannot finish first.
    writeFile(source, QByteArray(256 * 1024, 'm'));
    const QString folder = dir.filePath(QStringLiteral("Upload"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // The kernel stops the child at a 64 kB file size, mid-copy, as a crash would.
    ASSERT_TRUE(test::killedMidWrite(64 * 1024, [&] {
        // Runs in the child, which dies without unwinding, so no destructor gets to remove the
        // partial copy.
        FileSystem::copy(source, folder + QStringLiteral("/movie.mp4"), FileSystem::Overwrite::Refuse);
    }));
    const QStringList left = entries(folder);
    // One entry, and by the next check a temporary: the partial data never stood under the final
    // name movie.mp4.
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(FileSystem::isTemporaryName(left.first())) << left.first().toStdString();

    // Others beside it: a fresh temporary, files that are no temporaries.
    writeFile(folder + QStringLiteral("/.fresh.mp4.part"), "f");
    // Each misses part of the pattern: no leading dot, nothing between dot and suffix, no suffix,
    // or neither dot nor suffix.
    for (const char *name : {"visible.mp4.part", ".part", ".hidden", "movie2.mp4"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    // Named like a temporary, but a folder, and the sweep has to leave it alone.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.folder.part")));

    FileSystem::removeStaleTemporaries(folder, FileSystem::isTemporaryName);
    // The leftover, the fresh temporary, the four other files and the folder make seven.
    EXPECT_EQ(entries(folder).size(), 7); // nothing is old yet

    // Two hours on, with the fresh one written 10 minutes before: only the leftover goes.
    ManualClock later(QDateTime::currentDateTimeUtc().addSecs(2 * 3600));
    QFile fresh(folder + QStringLiteral("/.fresh.mp4.part"));
    ASSERT_TRUE(fresh.open(QIODevice::ReadWrite));
    // By the later clock this file is ten minutes old and the leftover about two hours, so the
    // sweep's age limit has to lie between the two. The four other files are as old as the
    // leftover by that clock, so it is their names that spare them.
    ASSERT_TRUE(fresh.setFileTime(later.now().addSecs(-600), QFileDevice::FileModificationTime));
    fresh.close();
    FileSystem::removeStaleTemporaries(folder, FileSystem::isTemporaryName, later);
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral(".folder.part"), QStringLiteral(".fresh.mp4.part"),
                                            QStringLiteral(".hidden"), QStringLiteral(".part"),
                                            QStringLiteral("movie2.mp4"), QStringLiteral("visible.mp4.part")}));
}

TEST(FileSystem, CreateFolderMakesParentsAndReportsWhatIsInTheWay)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    FileSystem::createFolder(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // Neither the trailing slash nor the existing folder may turn a repeated call into an error.
    FileSystem::createFolder(deep + QLatin1Char('/')); // already there: fine

    const QString file = dir.filePath(QStringLiteral("file"));
    writeFile(file, "x");
    struct Case { QString folder; int code; };
    // Each case ends in a code of its own, so a caller can tell a file standing in the folder's
    // place from a file further up the path. An empty path gives ENOENT, as mkdir() does for one.
    const Case cases[] = {
        {file, EEXIST},                                   // the folder's own name is a file
        {file + QStringLiteral("/sub/deeper"), ENOTDIR},  // a parent is a file
        {QString(), ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // A stale errno from an earlier call must not leak into the report.
        errno = EACCES;
        EXPECT_EQ(expectPlatformError([&] { FileSystem::createFolder(c.folder); }).code(), c.code);
    }
    // The file in the way is still there with its content: a failed call must not clear a path for
    // itself.
    EXPECT_EQ(readFile(file), "x");
}
