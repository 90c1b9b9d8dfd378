/*
 * Pins the rules that stand between what a person types or scans and the customer a recording
 * belongs to. The session tests follow one customer from begin to end and count change signals.
 * The barcode tests feed keystrokes with hand-made times through a small fixture and collect the
 * codes that come out. The validation tests run a table of entries against one fixed date and
 * time. Time comes from a manual clock or a constant, so no test sleeps or depends on the hour it
 * runs.
 */
#include <QuilVideoCore/ActiveCustomerSession.h>
#include <QuilVideoCore/BarcodeAccumulator.h>
#include <QuilVideoCore/EntryValidation.h>

#include <QuilPlatform/ManualClock.h>


#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

// Matching ignores outer blanks, letter case and the choice between one code point (U+00EB) and a
// letter plus combining mark (E, U+0308). The diaeresis itself still counts, so plain "Zoe" is
// someone else.
TEST(ActiveCustomerSession, MatchesACodeInAnotherNormalForm)
{
    ManualClock clock;
    ActiveCustomerSession session(clock);
    EXPECT_TRUE(session.begin(QString::fromUtf16(u"Zo\u00eb")));
    EXPECT_TRUE(session.matches(QString::fromUtf16(u" ZOE\u0308")));
    EXPECT_FALSE(session.matches(QStringLiteral("Zoe")));
}

TEST(ActiveCustomerSession, BeginTrimsAndRefusesEmptyOrUnsafeCodes)
{
    ManualClock clock;
    ActiveCustomerSession session(clock);
    EXPECT_FALSE(session.hasCustomer());
    EXPECT_FALSE(session.matches(QStringLiteral("A1234")));
    int codeChanges = 0;
    int emailChanges = 0;
    QObject::connect(&session, &ActiveCustomerSession::customerCodeChanged, &session, [&] { ++codeChanges; });
    QObject::connect(&session, &ActiveCustomerSession::emailChanged, &session, [&] { ++emailChanges; });

    // This first begin also raises the email signal once. That count is only checked further down,
    // where it must still be 1 after the same address is given again.
    EXPECT_TRUE(session.begin(QStringLiteral("  A1234\n"), QStringLiteral(" a@b.co "), std::nullopt));
    EXPECT_EQ(session.customerCode(), QStringLiteral("A1234"));
    EXPECT_EQ(session.email(), QStringLiteral(" a@b.co ")); // kept as given
    EXPECT_TRUE(session.mobile().isNull());
    EXPECT_EQ(session.startedAt(), clock.now());
    EXPECT_EQ(codeChanges, 1);

    // A refused code must leave the running session as it was. Each of these would be blank after
    // trimming, hidden, or a path once used as a file name.
    for (const QString &bad : {QStringLiteral("   "), QStringLiteral("../x"), QStringLiteral(".hidden"),
                               QStringLiteral("a/b")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(session.begin(bad));
        EXPECT_EQ(session.customerCode(), QStringLiteral("A1234"));
    }

    EXPECT_TRUE(session.matches(QStringLiteral("  a1234 ")));
    EXPECT_FALSE(session.matches(QStringLiteral("A12345")));

    // The same customer again: only the changed fields announce themselves.
    clock.advance(5s);
    // Beginning again with the same code restarts the session's time even though neither signal
    // fires, so the start time can't be tracked through customerCodeChanged.
    EXPECT_TRUE(session.begin(QStringLiteral("A1234"), QStringLiteral(" a@b.co ")));
    EXPECT_EQ(codeChanges, 1);
    EXPECT_EQ(emailChanges, 1);
    EXPECT_EQ(session.startedAt(), clock.now());

    // An empty address given is a value, not none.
    EXPECT_TRUE(session.begin(QStringLiteral("A1234"), QString(QLatin1String(""))));
    EXPECT_EQ(emailChanges, 2);
    EXPECT_FALSE(session.email().isNull());

    session.end();
    EXPECT_FALSE(session.hasCustomer());
    EXPECT_FALSE(session.startedAt().isValid());
    EXPECT_EQ(codeChanges, 2);
    // Ending a session that is already over is allowed and stays silent, so the count remains 2:
    // one for begin, one for the first end.
    session.end();
    EXPECT_EQ(codeChanges, 2);
}

class BarcodeAccumulatorTest : public ::testing::Test {
protected:
    ManualClock clock;
    // The accumulator holds no clock. It learns the time only from the second argument of feed, so
    // the half-second limit is tested by moving the manual clock.
    BarcodeAccumulator accumulator{0.5s};
    QStringList codes;

    void SetUp() override
    {
        accumulator.setOnCode([this](const QString &code) { codes.append(code); });
    }
    // The clock moves before the key is fed, so "after" is the gap between the previous key and
    // this one. The default of 100 ms lies well inside the limit.
    void key(const QString &characters, std::chrono::milliseconds after = 100ms)
    {
        clock.advance(after);
        accumulator.feed(characters, clock.steadyNow());
    }
};

TEST_F(BarcodeAccumulatorTest, LineBreakCommitsTheScan)
{
    key(QStringLiteral("A"));
    key(QStringLiteral("1"));
    key(QStringLiteral("2"));
    EXPECT_EQ(accumulator.buffer(), QStringLiteral("A12"));
    key(QStringLiteral("\n"));
    EXPECT_EQ(codes, QStringList{QStringLiteral("A12")});
    EXPECT_TRUE(accumulator.buffer().isEmpty());
    // A commit clears the last key time along with the buffer, so the next scan starts with no
    // earlier key to measure its gap against.
    EXPECT_FALSE(accumulator.lastKeyAt().has_value());
}

TEST_F(BarcodeAccumulatorTest, APauseLongerThanTheTimeOutStartsAgain)
{
    key(QStringLiteral("A"));
    key(QStringLiteral("1"));
    // 600 ms is over the 500 ms limit, so "A1" is dropped without being reported and "2" becomes
    // the first character of a new scan.
    key(QStringLiteral("2"), 600ms);
    key(QStringLiteral("3"));
    key(QStringLiteral("\r"));
    EXPECT_EQ(codes, QStringList{QStringLiteral("23")});
}

TEST_F(BarcodeAccumulatorTest, APauseOfExactlyTheTimeOutKeepsTheBuffer)
{
    key(QStringLiteral("A"));
    // The limit is exclusive: a gap of exactly 500 ms continues the scan, both for a character and
    // for the line break that commits it.
    key(QStringLiteral("1"), 500ms);
    key(QStringLiteral("\n"), 500ms);
    EXPECT_EQ(codes, QStringList{QStringLiteral("A1")});
}

TEST_F(BarcodeAccumulatorTest, BlanksAreDroppedAndEmptyScansCallNothing)
{
    for (const char *k : {"A", " ", "1", "\t", "2", "\n"})
        key(QString::fromUtf8(k));
    EXPECT_EQ(codes, QStringList{QStringLiteral("A12")});
    key(QStringLiteral("\n"));
    // A blank is dropped before it reaches the buffer, so blank plus line break is as empty as a
    // line break alone and the callback stays quiet.
    key(QStringLiteral(" "));
    key(QStringLiteral("\n"));
    EXPECT_EQ(codes.size(), 1);
}

TEST_F(BarcodeAccumulatorTest, EscapeDiscardsTheScan)
{
    key(QStringLiteral("A"));
    key(QStringLiteral("1"));
    // Escape clears the buffer and the last key time but reports nothing. The line break after it
    // then finds nothing to commit.
    key(QStringLiteral("\x1b"));
    EXPECT_TRUE(accumulator.buffer().isEmpty());
    EXPECT_FALSE(accumulator.lastKeyAt().has_value());
    key(QStringLiteral("\n"));
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(BarcodeAccumulatorTest, PastedTextAndCrLfCommitOnce)
{
    key(QStringLiteral("A12\r\n"));
    EXPECT_EQ(codes, QStringList{QStringLiteral("A12")});
    // One feed can hold several scans. CR LF ends B7 once, with no empty code between B7 and C8.
    key(QStringLiteral("B7\r\nC8\n"));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("A12"), QStringLiteral("B7"), QStringLiteral("C8")}));
    // Vertical tab, form feed, next line, and the line and paragraph separators each end a scan as
    // well: 3 codes so far plus 5 gives 8.
    for (const QString &lineBreak : {QStringLiteral("\v"), QStringLiteral("\f"), QString(QChar(0x85)),
                                     QString(QChar(0x2028)), QString(QChar(0x2029))}) {
        key(QStringLiteral("Z") + lineBreak);
    }
    EXPECT_EQ(codes.size(), 8);
}

TEST_F(BarcodeAccumulatorTest, TypedTextWaitsUntilAPauseOrAFlush)
{
    key(QStringLiteral("Q9"));
    EXPECT_TRUE(codes.isEmpty());
    accumulator.flush();
    EXPECT_EQ(codes, QStringList{QStringLiteral("Q9")});
    key(QStringLiteral("R"));
    // Reset throws the pending "R" away, whereas flush reports what is pending. The flush after it
    // has nothing left, so the count stays 1.
    accumulator.reset();
    accumulator.flush();
    EXPECT_EQ(codes.size(), 1);
}

TEST(EntryValidation, Table)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 41, 7));
    const QString stamp = QStringLiteral("20261215094107");
    using O = EntryValidation::Outcome;
    struct Case {
        QString entry;
        EntryType type;
        O outcome;
    };
    // Accepted values stand in the order ID, email, mobile. A name is its own ID once trimmed; a
    // mobile number or an email gets the time stamp as ID and is kept in its own field, the number
    // stripped to its digits.
    const Case cases[] = {
        {QStringLiteral("  Blue Team  "), EntryType::Name, O::accepted(QStringLiteral("Blue Team"), std::nullopt, std::nullopt)},
        {QString(), EntryType::Name, O::invalid(QStringLiteral("Please Enter A Valid Name..."))},
        {QStringLiteral("   "), EntryType::Name, O::invalid(QStringLiteral("Please Enter A Valid Name..."))},
        {QStringLiteral("../etc"), EntryType::Name, O::invalid(QStringLiteral("Please Enter A Valid Name..."))},
        {QStringLiteral("a/b"), EntryType::Name, O::invalid(QStringLiteral("Please Enter A Valid Name..."))},
        {QStringLiteral(".."), EntryType::Name, O::invalid(QStringLiteral("Please Enter A Valid Name..."))},
        {QStringLiteral("000-111-1234"), EntryType::Mobile, O::accepted(stamp, std::nullopt, QStringLiteral("0001111234"))},
        {QStringLiteral("000-111-123"), EntryType::Mobile, O::invalid(QStringLiteral("Please Enter A Valid 10-digit MOBILE Number -> 000-111-1234"))},
        {QStringLiteral("000-111-12345"), EntryType::Mobile, O::invalid(QStringLiteral("Please Enter A Valid 10-digit MOBILE Number -> 000-111-1234"))},
        {QStringLiteral("  jo@example.org "), EntryType::Email, O::accepted(stamp, QStringLiteral("jo@example.org"), std::nullopt)},
        {QStringLiteral("jo@example.o"), EntryType::Email, O::invalid(EntryValidation::invalidEmailMessage)},
        {QStringLiteral("jo@example"), EntryType::Email, O::invalid(EntryValidation::invalidEmailMessage)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(EntryValidation::validate(c.entry, c.type, now), c.outcome);
    }
    EXPECT_TRUE(EntryValidation::invalidEmailMessage.startsWith(QStringLiteral("Please Enter A Valid EMAIL -> ")));
    EXPECT_TRUE(EntryValidation::invalidEmailMessage.endsWith(QStringLiteral("...")));
    // Two validations in one second give one ID.
    EXPECT_EQ(EntryValidation::validate(QStringLiteral("0001111234"), EntryType::Mobile, now.addMSecs(900)).customerID,
              stamp);
}

TEST(EntryValidation, Helpers)
{
    EXPECT_FALSE(EntryValidation::isValidEmail(QStringLiteral(" jo@example.org")));
    EXPECT_FALSE(EntryValidation::isValidEmail(QStringLiteral("jo@example.org\n")));
    EXPECT_TRUE(EntryValidation::isValidEmail(QStringLiteral("J.O+x%y@Mail-1.example.ORG")));
    // Digits outside ASCII are kept: U+0663, the Arabic-Indic three, survives while brackets,
    // blank and hyphen go. A caller can't assume the result holds only 0 to 9.
    EXPECT_EQ(EntryValidation::digitsOnly(QStringLiteral("(0) 1-2") + QChar(0x0663)), QStringLiteral("012") + QChar(0x0663));
    EXPECT_EQ(entryTypeFromRaw(QStringLiteral("mobile")), EntryType::Mobile);
    // Raw names are matched with their exact case, and an unknown one gives no value instead of a
    // default type.
    EXPECT_EQ(entryTypeFromRaw(QStringLiteral("Mobile")), std::nullopt);
    EXPECT_EQ(allEntryTypes().size(), 3);
    EXPECT_EQ(rawValue(EntryType::Email), QStringLiteral("email"));
}
