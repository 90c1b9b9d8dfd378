/*
 * Pins how typed or scanned text becomes a code, by a table of inputs and by the lines written to
 * the log. Text without a slash is trimmed and loses its key and control characters. Text with a
 * slash is read as an address or path: its last piece is percent-decoded where that is possible,
 * then reduced to ASCII letters and digits. An address with nothing after the host gives an empty
 * code.
 */
#include "Common/NormalizedScannedCode.h"

#include <QuilTestSupport/LogCapture.h>

#include <gtest/gtest.h>

using namespace quil;

TEST(NormalizedScannedCode, TurnsTypedAndScannedTextIntoACode)
{
    // In the long address the query and fragment go, the last piece is AB12-34, and dropping the
    // hyphen leaves AB1234. In "AB%2012/" the closing slash adds no piece, %20 decodes to a space,
    // and the space is dropped, which gives AB12.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  ABC123\n"), QStringLiteral("ABC123")},
        {QStringLiteral("\uF700ABC123\uF701\r\n"), QStringLiteral("ABC123")},
        {QStringLiteral("\u0007AB\u200BC1\uF8FF"), QStringLiteral("ABC1")},
        {QString(), QString()},
        {QStringLiteral(" \t\n"), QString()},
        {QStringLiteral("https://photos.example.com/c/AB12-34?x=1#top"), QStringLiteral("AB1234")},
        {QStringLiteral("gallery/AB12"), QStringLiteral("AB12")},
        {QStringLiteral("https://photos.example.com"), QString()},
        {QStringLiteral("https://photos.example.com/"), QString()},
        {QStringLiteral("AB%2012/"), QStringLiteral("AB12")},
        {QStringLiteral("x/AB%zz12"), QStringLiteral("ABzz12")},    // not valid percent-encoding: kept undecoded
        {QStringLiteral("x/%C3%A9t%C3%A912"), QStringLiteral("t12")}, // non-ASCII letters dropped
        {QStringLiteral("x/%FF12"), QStringLiteral("FF12")},          // not UTF-8: kept undecoded
        {QStringLiteral("file:///AB12"), QStringLiteral("")},        // the only piece counts as the host
        {QStringLiteral("Ab c"), QStringLiteral("Ab c")},            // no "/": only trimmed
        {QStringLiteral("x/AB%2"), QStringLiteral("AB2")},            // an escape needs two hex digits
        {QStringLiteral("x/AB%"), QStringLiteral("AB")},
        {QStringLiteral("x/%2F%2e%2E"), QString()},                    // decoded separators and dots go too
        {QStringLiteral("x/A%2FB"), QStringLiteral("AB")},
        {QStringLiteral("x/A%00B"), QStringLiteral("AB")},
    };
    for (const auto &[input, code] : cases) {
        SCOPED_TRACE(input.toStdString());
        // QString compares null and empty as equal, so the table does not tell the two apart.
        EXPECT_EQ(normalizedScannedCode(input), code);
    }
}

TEST(NormalizedScannedCode, CountsDroppedScalarsInOneInfoLine)
{
    test::LogCapture log;
    // The log is shared by the process, so its level is kept and restored for the tests that
    // follow.
    const LogLevel previous = Log::shared().minimumLevel();
    Log::shared().setMinimumLevel(LogLevel::Debug);
    // The three dropped are U+F700, U+E0001 and U+0003. U+E0001 takes two UTF-16 units yet counts
    // once, so the count is of scalars and not of QChars.
    EXPECT_EQ(normalizedScannedCode(QStringLiteral("\uF700C1\U000E0001\u0003")), QStringLiteral("C1"));
    EXPECT_EQ(normalizedScannedCode(QStringLiteral(" C2 ")), QStringLiteral("C2"));
    EXPECT_EQ(normalizedScannedCode(QStringLiteral("h://host/p/C3")), QStringLiteral("C3"));
    Log::shared().setMinimumLevel(previous);
    // The whole list is compared, which also proves that the plain trimming of " C2 " logs
    // nothing.
    EXPECT_EQ(log.messages(QStringLiteral("scan")),
              (QStringList{QStringLiteral("normalizedScannedCode: dropped 3 key/control character(s)"),
                           QStringLiteral("extractingCodeFromURL: 'h://host/p/C3' → 'C3'")}));
}

TEST(NormalizedScannedCode, TextWithASlashGivesOnlyAsciiLettersAndDigits)
{
    // Covers encoded and plain separators, dots, a backslash, Arabic-Indic digits, a zero-width
    // space and bytes that are not valid UTF-8.
    const QString inputs[] = {
        QStringLiteral("../../etc/passwd"), QStringLiteral("a/..%2F..%2Fx"), QStringLiteral("h://host/%2F/"),
        QStringLiteral("//\\server/share/C%2F1"), QStringLiteral("a/\u0661\u0662/"), QStringLiteral("a/b c\td"),
        QStringLiteral("x/%E2%80%8Bq"), QStringLiteral("/"), QStringLiteral("a/%C0%AF"),
    };
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString code = normalizedScannedCode(input);
        // The ranges are spelled out because QChar's own letter and digit tests accept other
        // scripts too. An empty code passes, since there is no character to check.
        for (const QChar c : code)
            EXPECT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    }
}
