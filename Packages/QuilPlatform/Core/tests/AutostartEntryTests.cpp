/*
 * Checks how a login autostart entry is written, read back, classified and removed, using files in
 * a temporary folder. The first tests cover the conversion between an argument list and the text
 * of an Exec value. The others follow an entry through registering, status and unregistering,
 * often rewriting its file between calls; status() has to answer from what the file holds at that
 * moment. An entry that belongs to another program or cannot be read must survive every call byte
 * for byte.
 */
#include <QuilPlatform/AutostartEntry.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quil::test::readFile;
using quil::test::writeFile;

using namespace quil;

namespace {

using Status = AutostartEntry::Status;

// Also gives the entry its file name, with ".desktop" added.
const QString kAppId = QStringLiteral("org.quil.QuilVideo");

// An executable standing in for the installed program, under a name that needs quoting.
QString makeProgram(const QString &folder)
{
    QDir().mkpath(folder);
    // The space, the double quotes and the dollar sign force the Exec value to be both quoted and
    // escaped.
    const QString path = folder + QStringLiteral("/Quil \"Video\" $1.bin");
    writeFile(path, "#!/bin/sh\n");
    // Adds the execute bit to the permissions the file already has instead of replacing them.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// The Exec line of a written entry, exactly as the file holds it.
QString execLine(const QString &entryPath)
{
    for (const QByteArray &line : readFile(entryPath).split('\n')) {
        // Takes the first match in any group, which is enough for the entries written here. The 5
        // is the length of "Exec=".
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return QString();
}

} // namespace

TEST(AutostartEntry, ExecValueQuotesAndEscapesByTheDesktopEntryRules)
{
    struct Case {
        QStringList arguments;
        const char *written;
    };
    // For the path /a\b, quoting makes the backslash two and string escaping makes those four. A
    // percent sign is doubled because a single one starts a field code. A single quote calls for
    // quoting but no backslash, and an empty argument becomes "" so that it does not vanish.
    const Case cases[] = {
        {{"/usr/bin/QuilVideo"}, "/usr/bin/QuilVideo"},
        {{"/opt/Quil Video/QuilVideo", "--x"}, "\"/opt/Quil Video/QuilVideo\" --x"},
        // Inside quotes '"', '`', '$' and '\' take a backslash; then the string
        // escaping doubles every backslash once more.
        {{"/a\"b"}, "\"/a\\\\\"b\""},
        {{"/a\\b"}, "\"/a\\\\\\\\b\""},
        {{"/a$b`c"}, "\"/a\\\\$b\\\\`c\""},
        {{"/a'b"}, "\"/a'b\""},
        {{"/100%"}, "/100%%"},
        {{""}, "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(AutostartEntry::execValue(c.arguments), QString::fromUtf8(c.written));
        // Each case is also read backwards, so writer and parser must agree on the same text.
        EXPECT_EQ(AutostartEntry::parseExecValue(QString::fromUtf8(c.written)), c.arguments);
    }
}

TEST(AutostartEntry, ParsesExecValuesWrittenByOthersAndRefusesMalformedOnes)
{
    struct Case {
        const char *value;
        // nullopt means the value was refused, which differs from a list that is merely empty.
        std::optional<QStringList> arguments;
    };
    // Runs of blanks and tabs separate arguments, the field code %U is dropped, and adjoining
    // quoted parts join into one argument. The escape \s becomes a space before splitting, so
    // /x\sy gives two arguments. Refused are an open quote, a backslash before a character that
    // takes none, an unquoted semicolon and a lone backslash at the end.
    const Case cases[] = {
        {"prog  --a\t%U", QStringList{"prog", "--a"}},
        {"\"/x y/prog\" \"a\"\"b\"", QStringList{"/x y/prog", "ab"}},
        {"/x\\sy", QStringList{"/x", "y"}},
        {"\"/unterminated", std::nullopt},
        {"\"/bad\\\\q\"", std::nullopt},
        {"/a;b", std::nullopt},
        {"trailing\\", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AutostartEntry::parseExecValue(QString::fromUtf8(c.value)), c.arguments);
    }
}

TEST(AutostartEntry, RegisterThenUnregisterWithAnAwkwardInstallPath)
{
    QTemporaryDir dir;
    const QString program = makeProgram(dir.path() + QStringLiteral("/My Apps"));
    const QStringList command{program, QStringLiteral("--from-login")};
    // The autostart folder does not exist yet; registerEntry() has to create it.
    const AutostartEntry entry(kAppId, QStringLiteral("QuilVideo"), command, dir.path() + QStringLiteral("/autostart"));
    EXPECT_EQ(entry.path(), dir.path() + QStringLiteral("/autostart/org.quil.QuilVideo.desktop"));
    EXPECT_EQ(entry.status(), Status::NotRegistered);

    entry.registerEntry();
    ASSERT_TRUE(QFileInfo::exists(entry.path()));
    EXPECT_EQ(entry.status(), Status::Enabled);
    EXPECT_TRUE(readFile(entry.path()).startsWith("[Desktop Entry]\nType=Application\nName=QuilVideo\n"));
    // Compared after parsing, so this checks the command that would be run and not one particular
    // way of quoting it.
    EXPECT_EQ(AutostartEntry::parseExecValue(execLine(entry.path())), command);
    // Registering again rewrites our own entry in place.
    entry.registerEntry();
    EXPECT_EQ(entry.status(), Status::Enabled);

    entry.unregisterEntry();
    EXPECT_FALSE(QFileInfo::exists(entry.path()));
    EXPECT_EQ(entry.status(), Status::NotRegistered);
    entry.unregisterEntry(); // nothing there: fine
}

TEST(AutostartEntry, StatusFollowsWhatTheUserAndTheInstallDid)
{
    QTemporaryDir dir;
    const QString program = makeProgram(dir.path() + QStringLiteral("/bin"));
    const QString folder = dir.path() + QStringLiteral("/autostart");
    const AutostartEntry entry(kAppId, QStringLiteral("QuilVideo"), {program}, folder);
    entry.registerEntry();
    // Serves as the base for the cases below, each of which changes one thing in a valid entry or
    // replaces it altogether.
    const QByteArray ours = readFile(entry.path());

    struct Case {
        const char *name;
        QByteArray content;
        Status status;
    };
    // Either switch, Hidden or the GNOME key, gives RequiresApproval as long as the entry is still
    // ours. An Exec that names another program or cannot be parsed gives NotFound, although a file
    // is there. In the last case the Exec under [Other] must be ignored, since only the [Desktop
    // Entry] group counts.
    const Case cases[] = {
        {"switched off (Hidden)", ours + "Hidden=true\n", Status::RequiresApproval},
        {"switched off (GNOME)", QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
         Status::RequiresApproval},
        {"moved build", QByteArray(ours).replace("/bin/", "/old/"), Status::NotFound},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/bin/true\n", Status::NotFound},
        {"damaged", QByteArray("\x01\x02 not an entry"), Status::NotFound},
        {"bad Exec", "[Desktop Entry]\nExec=\"unterminated\n", Status::NotFound},
        {"comments and other groups", "# hi\n[Other]\nExec=/bin/true\n" + ours, Status::Enabled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(entry.path(), c.content);
        EXPECT_EQ(entry.status(), c.status);
    }
}

TEST(AutostartEntry, AForeignOrDamagedEntryIsNeverReplacedOrRemoved)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/autostart");
    // The foreign file is written before anything is registered, so the folder has to be made by
    // hand.
    QDir().mkpath(folder);
    const AutostartEntry entry(kAppId, QStringLiteral("QuilVideo"), {makeProgram(dir.path())}, folder);
    for (const QByteArray &foreign : {QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n"), QByteArray("garbage")}) {
        writeFile(entry.path(), foreign);
        // Written out instead of using EXPECT_THROW because the error's description is checked as
        // well.
        try {
            entry.registerEntry();
            ADD_FAILURE() << "register replaced a foreign entry";
        } catch (const PlatformError &error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("left unchanged")));
        }
        EXPECT_THROW(entry.unregisterEntry(), PlatformError);
        // Checked after both refusals, so neither call may have touched the file even in part.
        EXPECT_EQ(readFile(entry.path()), foreign);
    }
}

TEST(AutostartEntry, RegisterLeavesAnEntryTheUserSwitchedOffAlone)
{
    QTemporaryDir dir;
    const AutostartEntry entry(kAppId, QStringLiteral("QuilVideo"), {makeProgram(dir.path())}, dir.path());
    entry.registerEntry();
    const QByteArray switchedOff = readFile(entry.path()) + "Hidden=true\n";
    writeFile(entry.path(), switchedOff);
    // Unlike with a foreign entry, this returns without an error and writes nothing, so the user's
    // choice stands.
    entry.registerEntry();
    EXPECT_EQ(entry.status(), Status::RequiresApproval);
    EXPECT_EQ(readFile(entry.path()), switchedOff);
    // Unregistering our entry works whatever the user switched.
    entry.unregisterEntry();
    EXPECT_EQ(entry.status(), Status::NotRegistered);
}
