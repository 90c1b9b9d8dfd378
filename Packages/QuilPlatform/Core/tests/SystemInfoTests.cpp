/*
 * Feeds small files to the reader of system strings, then checks that the machine descriptions
 * hold text and that both code signing queries answer false.
 */
#include <QuilPlatform/CodeSigning.h>
#include <QuilPlatform/SystemInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

TEST(SystemInfo, ReadsTheFirstLineUpToNulTrimmedAndFallsBackToQuestionMark)
{
    QTemporaryDir dir;
    struct Case { const char *name; QByteArray bytes; const char *expected; };
    // The explicit length of 12 keeps the bytes after the NUL, which a plain literal would lose.
    // The byte 0xff is not valid UTF-8 and comes back as U+FFFD, written here as ef bf bd.
    const Case cases[] = {
        {"plain", "ThinkPad X1\n", "ThinkPad X1"},
        {"nul", QByteArray("Board 7\0junk", 12), "Board 7"},
        {"padded", "  Standard PC  \nsecond line\n", "Standard PC"},
        {"empty", "", "?"},
        {"blank", " \n", "?"},
        {"invalid utf-8", "Model \xff", "Model \xef\xbf\xbd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes, so the reader below finds the whole text.
        file.close();
        EXPECT_EQ(SystemInfo::readSystemString(path), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(SystemInfo::readSystemString(dir.filePath(QStringLiteral("missing"))), QStringLiteral("?"));
}

TEST(SystemInfo, DescribesTheMachineWithoutEmptyTexts)
{
    EXPECT_FALSE(SystemInfo::hardwareModel().isEmpty());
    EXPECT_FALSE(SystemInfo::osDescription().isEmpty());
}

TEST(CodeSigning, LinuxBuildsAreUnsigned)
{
    EXPECT_FALSE(CodeSigning::allowsDebugging());
    EXPECT_FALSE(CodeSigning::hasCertificateSignature());
}
