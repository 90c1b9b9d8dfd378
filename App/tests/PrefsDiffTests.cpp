/*
 * Pins down how stored preferences are compared with their factory values and how the outcome is
 * worded. Tables check the rules for single values; the last test runs a stored map through
 * compare against the catalogue and feeds the resulting rows to reportText. A match means equal
 * under the factory value's type, which lets stored text count as equal to a number.
 */
#include "Settings/PrefsDiff.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// fromUtf8 keeps the accented letters and long dashes of the literals intact, and a QVariant built
// from the result holds a QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The second value decides the rule. Against an integer, "+5" passes, but "5.0" and text too large
// for 64 bits fail. Against a double, a difference of about 1e-13 passes and 0.01 does not.
// Against a bool, "YES", "true" and "  -007" count as on. Against text, a stored number or bool
// matches by its text form, so 1920 equals "1920".
TEST(PrefsDiff, MatchingFollowsTheTypeOfTheFactoryValue)
{
    const struct {
        QVariant stored;
        QVariant factory;
        bool same;
    } cases[] = {
        {qlonglong(5), qlonglong(5), true},
        {5.0, qlonglong(5), true},
        {s("5"), qlonglong(5), true},
        {s("+5"), qlonglong(5), true},
        {s(" 5"), qlonglong(5), false},
        {s("5.0"), qlonglong(5), false},
        {s(""), qlonglong(0), false},
        {s("99999999999999999999"), qlonglong(5), false},
        {true, qlonglong(1), true},
        {29.97, 29.97, true},
        {29.9700000000001, 29.97, true},
        {s("29.97"), 29.97, true},
        {s(" 29.97"), 29.97, false},
        {s("29.97x"), 29.97, false},
        {29.98, 29.97, false},
        {qlonglong(1), true, true},
        {s("YES"), true, true},
        {s("true"), true, true},
        {s("1"), true, true},
        {s("  -007"), true, true},
        {qlonglong(0), true, false},
        {s("NO"), true, false},
        {QByteArray("1"), true, false},
        {false, false, true},
        {s("yyyyMMdd"), s("yyyyMMdd"), true},
        {s(""), s(""), true},
        {s("Cafe\u0301"), s("Café"), true},
        {qlonglong(1920), s("1920"), true},
        {true, s("ON"), true},
        {QVariantList(), s(""), false},
        {s("x"), QVariantList(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrefsDiff::matchesFactory(c.stored, c.factory), c.same)
            << c.stored.toString().toStdString() << " vs " << c.factory.toString().toStdString();
}

TEST(PrefsDiff, ANumberInTextIsTheWholeText)
{
    // White space at either end, line ends and group separators make the text no number, while a
    // sign, an exponent or a missing leading zero is accepted: "2997e-2" reads as 29.97.
    const struct {
        const char *stored;
        QVariant factory;
        bool same;
    } cases[] = {
        {"29.97", 29.97, true},   {"2997e-2", 29.97, true}, {"+29.970", 29.97, true}, {".5", 0.5, true},
        {"29.97 ", 29.97, false}, {"29.97\n", 29.97, false}, {"29.97\t", 29.97, false}, {"\n29.97", 29.97, false},
        {"1,000", 1000.0, false}, {"1 000", 1000.0, false}, {"29.97.", 29.97, false}, {"", 0.0, false},
        {"5", qlonglong(5), true}, {"5\n", qlonglong(5), false}, {"5 ", qlonglong(5), false},
        {"5\r\n", qlonglong(5), false}, {"\n5", qlonglong(5), false},
    };
    for (const auto &c : cases) {
        // Percent encoding makes control characters visible in a failure trace: "5\n" appears as
        // 5%0A.
        SCOPED_TRACE(QByteArray(c.stored).toPercentEncoding().toStdString());
        EXPECT_EQ(PrefsDiff::matchesFactory(s(c.stored), c.factory), c.same);
    }
}

TEST(PrefsDiff, ValueTextShowsEachKind)
{
    // Quotes set text apart from numbers, and empty text has a wording of its own; data and
    // containers show a size in place of their contents.
    const std::pair<QVariant, const char *> cases[] = {
        {qlonglong(1), "1"},     {true, "ON"},
        {false, "OFF"},          {0.0, "0"},
        {29.97, "29.97"},        {s(""), "(empty)"},
        {s("yyyyMMdd"), "\"yyyyMMdd\""}, {QByteArray(4, 'x'), "(data, 4 bytes)"},
        {QVariantList{s("a"), s("b"), s("c")}, "(3 items)"},
        {QVariantMap{{s("a"), 1}, {s("b"), 2}}, "(2 entries)"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(PrefsDiff::valueText(value), s(text));
}

TEST(PrefsDiff, CatalogueHasEachKeyOnceWithAGroup)
{
    const auto catalogue = PrefsDiff::factoryCatalogue();
    // The count is fixed, so adding or removing a catalogue key has to change this number as well.
    EXPECT_EQ(catalogue.size(), 62);
    QSet<QString> keys;
    for (const auto &entry : catalogue) {
        keys.insert(entry.key);
        EXPECT_NE(entry.group, PrefsDiff::Group::other) << entry.key.toStdString();
        // Every factory value counts as itself.
        EXPECT_TRUE(PrefsDiff::matchesFactory(entry.value, entry.value)) << entry.key.toStdString();
    }
    // A set drops duplicates, so equal sizes mean that no key occurs twice.
    EXPECT_EQ(keys.size(), catalogue.size());
    EXPECT_EQ(PrefsDiff::groupFromTitle(s("Other keys")), PrefsDiff::Group::other);
    EXPECT_EQ(PrefsDiff::groupFromTitle(s("other")), std::nullopt);
}

TEST(PrefsDiff, ComparisonAndReport)
{
    // The stored keys cover three outcomes: one equal to its factory value although kept as text,
    // three that differ, and one with no catalogue entry.
    const QVariantMap stored{{s("prefStartupMode"), s("5")},
                             {s("prefKeepCustomerMovieDays"), qlonglong(30)},
                             {s("preDoAllowBarcodeScan"), true},
                             {s("prefRunSalesWindowInKioskMode"), false},
                             {s("settingsSectionExpanded.Camera — Folders"), true}};
    const auto rows = PrefsDiff::compare(stored, PrefsDiff::factoryCatalogue());
    QStringList keys;
    for (const auto &row : rows)
        keys << row.key;
    // Rows come out in key order: "preDo" precedes "pref" because D sorts before f by character
    // code.
    EXPECT_EQ(keys, (QStringList{s("preDoAllowBarcodeScan"), s("prefKeepCustomerMovieDays"),
                                 s("prefRunSalesWindowInKioskMode"), s("prefStartupMode"),
                                 s("settingsSectionExpanded.Camera — Folders")}));
    EXPECT_EQ(rows.last().status, PrefsDiff::Status::unknown);
    EXPECT_EQ(rows.last().factory, std::nullopt);
    EXPECT_EQ(PrefsDiff::compare(stored, PrefsDiff::factoryCatalogue()), rows);
    EXPECT_EQ(PrefsDiff::reportText(rows, s("Header")),
              s("Header\n"
                "\n"
                "Changed from factory (3):\n"
                "  [Camera] Allow barcode scan (preDoAllowBarcodeScan): ON — factory OFF\n"
                "  [Camera] Keep customer movies (days, 0 = forever) (prefKeepCustomerMovieDays): 30 — factory 7\n"
                "  [Sales] Run sales window in kiosk mode (fullscreen) (prefRunSalesWindowInKioskMode): OFF — factory ON\n"
                "\n"
                "Stored, same as factory (1): prefStartupMode\n"
                "\n"
                "Other keys (1):\n"
                "  settingsSectionExpanded.Camera — Folders = ON"));
    // With no rows, the heading for changes stays with a zero count, while the other two sections
    // are left out.
    EXPECT_EQ(PrefsDiff::reportText({}, s("Header")), s("Header\n\nChanged from factory (0):"));
    // This changed row without a factory value is built by hand; the report prints a question mark
    // in place of the missing value.
    const PrefsDiff::Row odd{s("k"), s("K"), PrefsDiff::Group::general, s("1"), std::nullopt, PrefsDiff::Status::changed};
    EXPECT_TRUE(PrefsDiff::reportText({odd}, s("H")).endsWith(s("  [General] K (k): 1 — factory ?")));
}

} // namespace
