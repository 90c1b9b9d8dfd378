/*
 * Checks how a stamp layer turns its key into text with the help of a context that holds the file
 * name, the moment, package and template names and a group code. The helpers build a layer and a
 * context with fixed values, so each table row needs only the options it is about. An absent
 * result means the layer has nothing to show, which is kept apart from an empty text.
 */
#include <QuilCore/QuilStampContext.h>
#include <QuilCore/QuilStampLayer.h>

#include <gtest/gtest.h>

using namespace quil;

namespace {

QuilStampLayer stamp(const char *key, bool hideExtension = false, bool hideImageNumber = false,
                     const char *stringFormat = "", const char *prefix = "")
{
    QuilStampLayer layer;
    layer.key = QString::fromUtf8(key);
    layer.hideExtension = hideExtension;
    layer.hideImageNumber = hideImageNumber;
    layer.stringFormat = QString::fromUtf8(stringFormat);
    layer.prefixString = QString::fromUtf8(prefix);
    return layer;
}

// The moment is fixed at 5 March 2024, 14:05:09, which gives a single-digit day and an afternoon
// hour. The last value, the group code, is left out, so tests that need one set it themselves.
QuilStampContext context(std::optional<QString> filename)
{
    return QuilStampContext{std::move(filename), QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9)),
                            QStringLiteral("Family Pack"), QStringLiteral("Wedding_L"), std::nullopt};
}

} // namespace

TEST(QuilStampLayer, ExpandsItsToken)
{
    struct Case {
        QuilStampLayer layer;
        std::optional<QString> filename;
        std::optional<QString> expected;
    };
    // Wraps the text in an optional, so a row can expect an empty text and not only a missing one.
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // Keys are matched without regard to case. Hiding the image number cuts from the underscore,
    // so "ABC123_0012.JPG" becomes "ABC123.JPG", while "IMG-0012.jpg" has none and stays whole.
    // The custom parts are split at underscores: for "Smith_Table4_0012.jpg" a is "Smith", b is
    // "Table4" and d does not exist. In "a__b.jpg" part b exists but is empty. An unknown date
    // style comes out as its own name.
    const Case cases[] = {
        {stamp("FileName"), text("ABC123_0012.JPG"), text("ABC123_0012.JPG")},
        {stamp("filename", false, true), text("ABC123_0012.JPG"), text("ABC123.JPG")},
        {stamp("filename", true, true), text("ABC123_0012.JPG"), text("ABC123")},
        {stamp("filename", true, false), text("ABC123_0012.JPG"), text("ABC123_0012")},
        {stamp("filename", false, true), text("IMG-0012.jpg"), text("IMG-0012.jpg")},
        {stamp("filename", true, true), text("IMG-0012.jpg"), text("IMG-0012")},
        {stamp("filename", false, true), text("scan_7"), text("scan")},
        {stamp("filename"), std::nullopt, std::nullopt},
        {stamp("dates"), text("a.jpg"), std::nullopt},
        {stamp("date", false, false, "ShortDate"), std::nullopt, text("ShortDate")},
        {stamp("date", false, false, "shortDate"), std::nullopt, text("03-05-2024")},
        {stamp("packagename"), std::nullopt, text("Family Pack")},
        {stamp("package"), std::nullopt, text("Family Pack")},
        {stamp("packageprice"), std::nullopt, text("Family Pack")},
        {stamp("templatename"), std::nullopt, text("Wedding_L")},
        {stamp("customfilenamepart_b"), text("Smith_Table4_0012.jpg"), text("Table4")},
        {stamp("CustomFilenamePart_a"), text("Smith_Table4_0012.jpg"), text("Smith")},
        {stamp("customfilenamepart_d"), text("Smith_Table4_0012.jpg"), std::nullopt},
        {stamp("customfilenamepart_f"), text("Smith_Table4_0012.jpg"), std::nullopt},
        {stamp("customfilenamepart"), text("Smith_Table4_0012.jpg"), std::nullopt},
        {stamp("customfilenamepart_b"), text("a__b.jpg"), text("")},
        {stamp("groupcode", false, false, "", "No."), std::nullopt, std::nullopt},
        {stamp("other"), text("a.jpg"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layer.key.toStdString() + " " + c.filename.value_or(QString()).toStdString());
        EXPECT_EQ(c.layer.resolvedText(context(c.filename)), c.expected);
    }
    // Without a group code the row above gives no text at all, not a lone prefix. With "G7" set,
    // the prefix is put in front of it.
    QuilStampContext withGroup = context(std::nullopt);
    withGroup.groupCode = QStringLiteral("G7");
    EXPECT_EQ(stamp("groupcode", false, false, "", "No.").resolvedText(withGroup), QStringLiteral("No.G7"));
}

TEST(QuilStampLayer, DateStylesAndTime)
{
    EXPECT_EQ(QuilStampLayer::datePattern(QStringLiteral("shortDate")), QStringLiteral("MM-dd-yyyy"));
    EXPECT_EQ(QuilStampLayer::datePattern(QStringLiteral("abrevDate")), QStringLiteral("EEE, MMM d, yyyy"));
    EXPECT_EQ(QuilStampLayer::datePattern(QStringLiteral("longDate")), QStringLiteral("EEEE, MMMM d, yyyy"));
    // Style names need their exact case, although the keys of a layer do not. That is why
    // "ShortDate" in the table above is not formatted.
    EXPECT_EQ(QuilStampLayer::datePattern(QStringLiteral("LongDate")), std::nullopt);

    // The time ignores the format; the afternoon symbol is the locale's.
    const auto time = stamp("time", false, false, "longDate").resolvedText(context(std::nullopt));
    ASSERT_TRUE(time.has_value());
    // 14:05:09 is shown on a twelve-hour clock without a leading zero. These eight characters
    // include the blank, so a size above 8 proves that a day-period symbol follows.
    EXPECT_TRUE(time->startsWith(u"2:05:09 ")) << time->toStdString();
    EXPECT_GT(time->size(), 8);
    const auto longDate = stamp("date", false, false, "longDate").resolvedText(context(std::nullopt));
    ASSERT_TRUE(longDate.has_value());
    // Weekday and month names depend on the locale, so only the end of the text is compared.
    EXPECT_TRUE(longDate->endsWith(u" 5, 2024")) << longDate->toStdString();
}

TEST(QuilStampContext, EmptyKeepsItsFirstMoment)
{
    // The moment is taken once and kept for later calls, so stamps drawn with the empty context at
    // different times show the same date and time.
    const QuilStampContext &first = QuilStampContext::empty();
    EXPECT_FALSE(first.filename || first.packageName || first.templateName || first.groupCode);
    EXPECT_TRUE(first.now.isValid());
    EXPECT_EQ(QuilStampContext::empty().now, first.now);
}
