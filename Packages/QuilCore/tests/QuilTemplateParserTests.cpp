/*
 * Checks how template XML becomes a QuilTemplate, from the static readers for sizes, numbers,
 * flags and colours up to whole files. Layer tests wrap a fragment in a small document, write it
 * to a temporary file and read it with a new parser, because a parser keeps the layers of earlier
 * parses. Text that cannot be read falls back to a default, while a broken file makes parse throw
 * and templateAtPath return nothing. The sample tests change the environment and the log level,
 * which their fixture restores.
 */
#include <QuilCore/QuilTemplate.h>
#include <QuilCore/QuilTemplateParser.h>
#include <QuilCore/SharedData.h>

#include <QuilLog/Log.h>
#include <QuilTestSupport/LogCapture.h>

#include "TemplateTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quil;

namespace {

// Scales 8-bit values to fractions of 255, so an alpha of 128 becomes 128 / 255, about 0.502. The
// parsed colours are compared with these for equality.
QColor rgba(int r, int g, int b, int a = 255)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
}

// A template file around `layers`, read by a fresh parser.
QuilTemplate readLayers(const QByteArray &layers, const QByteArray &layoutAttributes = "size=\"{800, 600}\"")
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.xml"));
    // The attribute text is pasted in as it stands, so a caller can pass a malformed size or none
    // at all.
    test::writeBytes(path, "<?xml version=\"1.0\"?>\n<template><layout " + layoutAttributes + ">\n" + layers
                               + "\n</layout></template>\n");
    QuilTemplateParser parser;
    return parser.parse(path);
}

// Copies out the single layer as a T. It throws because the ASSERT macros work only in functions
// that return void; GoogleTest reports the exception as a failure of the running test.
template<typename T>
T only(const QuilTemplate &read)
{
    // The count is tested first, so an empty template never reaches layers[0].
    if (read.layers.size() != 1 || !std::holds_alternative<T>(read.layers[0].value))
        throw std::runtime_error("expected exactly one layer of the type");
    return std::get<T>(read.layers[0].value);
}

} // namespace

TEST(QuilTemplateParser, SizeAndRectangleText)
{
    struct Case {
        const char *text;
        std::optional<QSizeF> size;
    };
    // Exactly two numbers must remain once braces and empty parts are dropped: "{,800,,600,}"
    // passes, while one or three numbers give no size. Spaces around a number are ignored but a
    // tab is not. The sign and the range are not checked, so "{1e3, -2.5}" reads as 1000 by -2.5.
    const Case sizes[] = {
        {"{800,600}", QSizeF(800, 600)},   {"{ 800 , 600 }", QSizeF(800, 600)}, {"800,600", QSizeF(800, 600)},
        {"{800}", std::nullopt},           {"{800, 600, 1}", std::nullopt},     {"{800, x}", std::nullopt},
        {"{1e3, -2.5}", QSizeF(1000, -2.5)}, {"{,800,,600,}", QSizeF(800, 600)}, {"", std::nullopt},
        {"{800,\t600}", std::nullopt},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuilTemplateParser::parseSize(QString::fromUtf8(c.text)), c.size);
    }
    EXPECT_EQ(QuilTemplateParser::parseRect(QStringLiteral("{{10, 20}, {300, 400}}")), QRectF(10, 20, 300, 400));
    // One missing number voids the whole rectangle; there is no partly filled result.
    EXPECT_EQ(QuilTemplateParser::parseRect(QStringLiteral("{{10, 20}, {300}}")), std::nullopt);
    // Hexadecimal and "inf" are accepted, so 0x10 reads as 16 and a frame may hold a width that is
    // not finite. Code that uses frames has to cope with that, as frameText does when it writes
    // them.
    const auto odd = QuilTemplateParser::parseRect(QStringLiteral("{{-1.5, 0x10}, {inf, 4}}"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->x(), -1.5);
    EXPECT_EQ(odd->y(), 16);
    EXPECT_TRUE(std::isinf(odd->width()));
}

TEST(QuilTemplateParser, NumberIntegerAndFlagText)
{
    EXPECT_EQ(QuilTemplateParser::parseNumber(QStringLiteral("12.5")), 12.5);
    EXPECT_EQ(QuilTemplateParser::parseNumber(QStringLiteral("-1e-2")), -0.01);
    EXPECT_EQ(QuilTemplateParser::parseNumber(QStringLiteral("0x1p3")), 8.0);
    EXPECT_TRUE(std::isnan(QuilTemplateParser::parseNumber(QStringLiteral("nan")).value_or(0)));
    // The whole text must be a number. A space at either end is enough to refuse it, and a comma
    // is no decimal point.
    for (const char *bad : {"", " 1", "1 ", "1,5", "half", "1.2.3"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QuilTemplateParser::parseNumber(QString::fromUtf8(bad)), std::nullopt);
    }
    EXPECT_EQ(QuilTemplateParser::parseInteger(QStringLiteral("+7")), 7);
    EXPECT_EQ(QuilTemplateParser::parseInteger(QStringLiteral("-9223372036854775808")),
              std::numeric_limits<qint64>::min());
    // 9223372036854775808 is one more than the largest qint64 and gives no value, neither wrapped
    // nor clamped. A fraction is refused instead of being cut off, and the hexadecimal form that
    // parseNumber takes is not an integer here.
    for (const char *bad : {"7.5", "", "+", "9223372036854775808", " 7", "0x7"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QuilTemplateParser::parseInteger(QString::fromUtf8(bad)), std::nullopt);
    }
    for (const char *yes : {"yes", "YES", "True", "1"})
        EXPECT_TRUE(QuilTemplateParser::parseFlag(QString::fromUtf8(yes))) << yes;
    // A flag has no failure result: what is not a known yes word reads as false, so "on" and "y"
    // switch nothing on.
    for (const char *no : {"on", "", "no", "2", "y"})
        EXPECT_FALSE(QuilTemplateParser::parseFlag(QString::fromUtf8(no))) << no;
}

TEST(QuilTemplateParser, ColourText)
{
    struct Case {
        const char *text;
        std::optional<QColor> color;
    };
    // Six digits give an opaque colour and eight add the alpha at the end, 80 being 128. Outer
    // white space and hashes at both ends are dropped. "#+F0000" splits into "+F", "00" and "00",
    // and the signed pair reads as 15. The three-digit short form is refused.
    const Case cases[] = {
        {"#FF000080", rgba(255, 0, 0, 128)}, {"ff0000", rgba(255, 0, 0)}, {"#F00", std::nullopt},
        {" #00ff00 \n", rgba(0, 255, 0)},    {"##0000FF#", rgba(0, 0, 255)}, {"#GG0000", std::nullopt},
        {"#+F0000", rgba(15, 0, 0)},         {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuilTemplateParser::parseColor(QString::fromUtf8(c.text)), c.color);
    }
    // A signed pair reads too, giving a channel below zero.
    EXPECT_LT(QuilTemplateParser::parseColor(QStringLiteral("#-10000")).value_or(QColor()).redF(), 0);
    // A channel is read as a signed hexadecimal number, which is how the pair "-1" above ends up
    // below zero.
    EXPECT_EQ(QuilTemplateParser::hexChannel(u"7f"), 127);
    EXPECT_EQ(QuilTemplateParser::hexChannel(u"-1"), -1);
    EXPECT_EQ(QuilTemplateParser::hexChannel(u"x1"), std::nullopt);
}

TEST(QuilTemplateParser, ReadsEveryLayerKindWithItsValues)
{
    // Some values here are unreadable: the zindex "7.5" becomes 0, the frame "{{1, 2}, {3}}"
    // becomes an empty rectangle, and "on" reads as false. None of them costs the layer its other
    // values.
    const QuilTemplate read = readLayers(R"(
<layer type="graphic" frame="{{0, 0}, {800, 600}}" zindex="+7">
  <filepath>Art/bg.png</filepath><gravity>ResizeAspect</gravity>
  <hasMovableFrame>YES</hasMovableFrame><hasReplaceableContent>on</hasReplaceableContent>
</layer>
<layer type="image" frame="{{10, 20}, {300, 400}}" zindex="7.5"><key>photo1</key><filepath>a.jpg</filepath></layer>
<layer type="node" frame="{{1, 2}, {3}}"><filepath>n.xml</filepath><key>n</key></layer>
<layer type="textbox" frame="{{5, 6}, {7, 8}}" zindex="2">
  <string>A &amp; B</string><font size="12.5">Futura</font><color>#FF000080</color>
  <textAlignment>center</textAlignment><textOpacity>0.5</textOpacity><rotation>90</rotation>
  <autorotate>true</autorotate><excludeFromPrintToFile>1</excludeFromPrintToFile>
  <excludeFromPrintToPrinter>yes</excludeFromPrintToPrinter>
  <shadow blur="3" color="#00000080" offset="{2, -2}">yes</shadow>
  <border clipsContent="yes" color="#FFFFFF" width="1.5">no</border>
  <background color="#112233">yes</background>
</layer>
<layer type="stamp" frame="{{0, 0}, {10, 10}}" zindex="3">
  <key>date</key><string>shortDate</string><prefixString>On </prefixString>
  <hideExtension>yes</hideExtension><hideImageNumber>true</hideImageNumber>
</layer>)");
    EXPECT_EQ(read.size, QSizeF(800, 600));
    // The lines below index into the list, so the count has to hold first.
    ASSERT_EQ(read.layers.size(), 5);
    EXPECT_EQ(std::get<QuilGraphicLayer>(read.layers[0].value),
              (QuilGraphicLayer{QRectF(0, 0, 800, 600), 7, QStringLiteral("Art/bg.png"), QuilGravity::ResizeAspect,
                                true, false}));
    EXPECT_EQ(std::get<QuilImageLayer>(read.layers[1].value),
              (QuilImageLayer{QRectF(10, 20, 300, 400), 0, QStringLiteral("photo1"), QStringLiteral("a.jpg")}));
    EXPECT_EQ(std::get<QuilNodeLayer>(read.layers[2].value),
              (QuilNodeLayer{QRectF(), 0, QStringLiteral("n.xml"), QStringLiteral("n")}));
    const auto textbox = std::get<QuilTextboxLayer>(read.layers[3].value);
    // The fields are given by position. The three true values come from the autorotate and exclude
    // elements, the two false ones after them belong to elements that the XML leaves out. For
    // shadow, border and background the element text gives the flag and the attributes give the
    // rest.
    EXPECT_EQ(textbox,
              (QuilTextboxLayer{QRectF(5, 6, 7, 8), 2, QStringLiteral("A & B"), QStringLiteral("Futura"), 12.5,
                                rgba(255, 0, 0, 128), QStringLiteral("center"), 0.5, 90, true, true, true, false,
                                false, QuilShadowAttrs{true, 3, rgba(0, 0, 0, 128), QSizeF(2, -2)},
                                QuilBorderAttrs{false, true, rgba(255, 255, 255), 1.5},
                                QuilBackgroundAttrs{true, rgba(0x11, 0x22, 0x33)}}));
    const auto stamp = std::get<QuilStampLayer>(read.layers[4].value);
    EXPECT_EQ(stamp.key, u"date");
    EXPECT_EQ(stamp.stringFormat, u"shortDate");
    // Element text is trimmed, so the space after "On" in the XML is lost.
    EXPECT_EQ(stamp.prefixString, u"On");
    EXPECT_TRUE(stamp.hideExtension);
    EXPECT_TRUE(stamp.hideImageNumber);
    // The stamp names no font, colour, alignment or opacity, so from here on the defaults are
    // checked. A missing shadow stays empty, which differs from a shadow that is present and
    // switched off.
    EXPECT_EQ(stamp.fontName, u"Helvetica");
    EXPECT_EQ(stamp.fontSize, 16);
    EXPECT_EQ(stamp.color, rgba(0, 0, 0));
    EXPECT_EQ(stamp.textAlignment, u"left");
    EXPECT_EQ(stamp.textOpacity, 1);
    EXPECT_FALSE(stamp.shadow.has_value());
}

TEST(QuilTemplateParser, FallsBackToItsDefaults)
{
    // A font with a size and no text keeps the size and an empty name.
    auto textbox = only<QuilTextboxLayer>(readLayers(
        R"(<layer type="textbox"><font size="12"></font><color>#F00</color><textOpacity>half</textOpacity><rotation>x</rotation></layer>)"));
    EXPECT_EQ(textbox.fontSize, 12);
    EXPECT_EQ(textbox.fontName, u"");
    // "#F00" has too few digits, so the colour falls back to opaque black; the opacity and the
    // rotation fall back to 1 and 0 in the same way, each on its own.
    EXPECT_EQ(textbox.color, rgba(0, 0, 0));
    EXPECT_EQ(textbox.textOpacity, 1);
    EXPECT_EQ(textbox.rotation, 0);
    // The opposite case: a name without a size attribute takes the default size of 16.
    textbox = only<QuilTextboxLayer>(readLayers(R"(<layer type="textbox"><font>Futura</font></layer>)"));
    EXPECT_EQ(textbox.fontSize, 16);
    // Bare shadow and background elements take their default colours.
    textbox = only<QuilTextboxLayer>(
        readLayers(R"(<layer type="textbox"><shadow>yes</shadow><background>no</background><border/></layer>)"));
    EXPECT_EQ(textbox.shadow, (QuilShadowAttrs{true, 0, rgba(0, 0, 0), QSizeF(0, 0)}));
    EXPECT_EQ(textbox.background, (QuilBackgroundAttrs{false, rgba(255, 255, 255)}));
    // An empty element still makes a record with its flag off, so it can be told apart from a
    // border that is not there.
    EXPECT_EQ(textbox.border, (QuilBorderAttrs{false, false, rgba(0, 0, 0), 0}));
}

TEST(QuilTemplateParser, SkipsUnknownLayersAndReadsTextAsTheFileGivesIt)
{
    // The type is matched by exact case, so "Textbox" is skipped like a layer without a type. An
    // unknown element is passed over, but a layer inside it is still read. The CDATA part is left
    // out and the spaces on both sides of it stay, which gives two spaces in "kept  here".
    const QuilTemplate read = readLayers(R"(
<layer type="Textbox"><string>no</string></layer>
<layer><string>no</string></layer>
<layer type="textbox"><string>kept <![CDATA[lost]]> here</string><!-- c --></layer>
<unknown><layer type="image"><key>deep</key></layer></unknown>)",
                                         "size=\"{800}\"");
    // An unreadable size gives 0 by 0 and does not stop the layers from being read.
    EXPECT_EQ(read.size, QSizeF(0, 0));
    ASSERT_EQ(read.layers.size(), 2);
    EXPECT_EQ(std::get<QuilTextboxLayer>(read.layers[0].value).string, u"kept  here");
    EXPECT_EQ(std::get<QuilImageLayer>(read.layers[1].value).key, u"deep");
}

TEST(QuilTemplateParser, OneParserAccumulatesAndFailuresAreClean)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.xml"));
    test::writeBytes(path, R"(<layout size="{10, 10}"><layer type="image"><key>k</key></layer></layout>)");
    QuilTemplateParser parser;
    parser.parse(path);
    // The second parse adds its layer to the one from the first, 1 + 1 = 2. Use a new parser for
    // each file unless the layers are meant to add up.
    EXPECT_EQ(parser.parse(path).layers.size(), 2);

    try {
        QuilTemplateParser().parse(folder.filePath(QStringLiteral("missing.xml")));
        FAIL() << "a missing file was read";
    } catch (const QuilTemplateParser::QuilParseError &error) {
        EXPECT_EQ(error.kind(), QuilTemplateParser::QuilParseError::Kind::CannotOpen);
        EXPECT_EQ(error.description(), u"Could not open XML file");
    }
    // The text ends inside two open elements, so the file opens but does not parse, which gives
    // the other error kind.
    test::writeBytes(path, "<layout><layer type=\"image\">");
    try {
        QuilTemplateParser().parse(path);
        FAIL() << "truncated XML was read";
    } catch (const QuilTemplateParser::QuilParseError &error) {
        EXPECT_EQ(error.kind(), QuilTemplateParser::QuilParseError::Kind::ParserFailed);
        EXPECT_TRUE(error.description().startsWith(u"XML parse failed: ")) << error.what();
    }
    // Without a detail from the XML reader, the word "unknown" takes its place in the sentence.
    EXPECT_EQ(QuilTemplateParser::QuilParseError(QuilTemplateParser::QuilParseError::Kind::ParserFailed).description(),
              u"XML parse failed: unknown");
    // The path still holds the truncated XML. This call reports failure by an empty result where
    // parse would throw, and it does so for an empty path and for a folder too.
    EXPECT_FALSE(QuilTemplateParser::templateAtPath(path));
    EXPECT_FALSE(QuilTemplateParser::templateAtPath(QString()));
    EXPECT_FALSE(QuilTemplateParser::templateAtPath(folder.path()));
}

TEST(QuilTemplateParser, NeverResolvesExternalEntities)
{
    QTemporaryDir folder;
    test::writeBytes(folder.filePath(QStringLiteral("secret.txt")), "SECRET");
    const QString path = folder.filePath(QStringLiteral("t.xml"));
    // The entity names a file that does exist, so a reader that followed it would put that text
    // into the key.
    test::writeBytes(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE layout [<!ENTITY x SYSTEM \"file://"
                               + folder.filePath(QStringLiteral("secret.txt")).toUtf8()
                               + "\">]>\n<layout><layer type=\"image\"><key>&x;</key></layer></layout>");
    try {
        const QuilTemplate read = QuilTemplateParser().parse(path);
        for (const QuilLayer &layer : read.layers)
            EXPECT_FALSE(std::get<QuilImageLayer>(layer.value).key.contains(u"SECRET"));
    } catch (const QuilTemplateParser::QuilParseError &) {
        SUCCEED(); // refusing the document is as good
    }
    // A billion laughs stops at the entity-expansion limit instead of eating memory.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY a0 \"ha\">";
    // Each level repeats the one below ten times, so a11 would expand to 10^11 copies of "ha".
    for (int i = 1; i < 12; ++i)
        laughs += QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">").arg(i).arg(i - 1).toUtf8();
    laughs += "]>\n<layout><layer type=\"image\"><key>&a11;</key></layer></layout>";
    test::writeBytes(path, laughs);
    EXPECT_THROW(QuilTemplateParser().parse(path), QuilTemplateParser::QuilParseError);
}

// Redirects the shared folder and lowers the log threshold, because the sample lookup reports at
// Debug level. Both settings are process-wide and must be put back for the tests that follow.
class SampleTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("QUIL_SHARED_FOLDER");
        qputenv("QUIL_SHARED_FOLDER", m_shared.path().toUtf8());
        m_level = Log::shared().minimumLevel();
        Log::shared().setMinimumLevel(LogLevel::Debug);
    }
    void TearDown() override
    {
        Log::shared().setMinimumLevel(m_level);
        if (m_saved.isNull())
            qunsetenv("QUIL_SHARED_FOLDER");
        else
            qputenv("QUIL_SHARED_FOLDER", m_saved);
    }
    QTemporaryDir m_shared;
    QByteArray m_saved;
    LogLevel m_level = LogLevel::Info;
};

TEST_F(SampleTemplate, IsReadFromTheSharedFolderFirst)
{
    const QString path = sharedDataFolder() + u'/' + QuilTemplate::sampleRelativePath();
    // The temporary folder starts out empty, so the folders above the sample have to be made
    // before the file.
    QDir().mkpath(QFileInfo(path).path());
    test::writeBytes(path, R"(<layout size="{4, 6}"><layer type="image"><key>k</key></layer></layout>)");
    test::LogCapture log;
    const auto sample = QuilTemplate::loadSample();
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->size, QSizeF(4, 6));
    // The list has to match as a whole: a hit in the shared folder ends the search, and no line
    // about the bundle may follow.
    EXPECT_EQ(log.messages(QStringLiteral("quil")), QStringList{QStringLiteral("sample: using shared path ") + path});
}

TEST_F(SampleTemplate, LogsEachPlaceItLooksAt)
{
    test::LogCapture log;
    // The shared folder is empty here. The check also relies on no bundled sample being found
    // where the test runs.
    EXPECT_FALSE(QuilTemplate::loadSample().has_value());
    const QStringList lines = log.messages(QStringLiteral("quil"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("sample: shared path missing (") + sharedDataFolder() + u'/'
                            + QuilTemplate::sampleRelativePath() + u')');
    ASSERT_GE(lines.size(), 2);
    // Which line comes second depends on whether the running program has a resource folder, so
    // both are accepted.
    EXPECT_TRUE(lines[1].startsWith(u"sample: checking bundled ") || lines[1] == u"sample: Bundle.main.resourceURL is nil")
        << lines[1].toStdString();
    // A sample that cannot be found counts as normal, so nothing above Debug may be logged.
    for (const auto &entry : log.entries())
        EXPECT_EQ(entry.level, LogLevel::Debug);
}

TEST(QuilTemplateParser, AMissingOrUnreadableSizeOrOffsetIsZero)
{
    // Each text serves twice: as it stands on the layout, and with "size" renamed to "offset" on
    // the shadow. For example size="{800}" turns into offset="{800}", and both must read as 0 by
    // 0.
    const char *const attributes[] = {"", "size=\"\"", "size=\"{800}\"", "size=\"{a, b}\""};
    for (const char *layout : attributes) {
        SCOPED_TRACE(layout);
        const QuilTemplate read = readLayers(QByteArray("<layer type=\"textbox\"><shadow ")
                                                 + QByteArray(layout).replace("size", "offset") + ">yes</shadow></layer>",
                                             layout);
        EXPECT_EQ(read.size, QSizeF(0, 0));
        EXPECT_EQ(only<QuilTextboxLayer>(read).shadow->offset, QSizeF(0, 0));
    }
    // A default QSizeF is -1 by -1 in Qt, so the structs have to set zero themselves.
    EXPECT_EQ(QuilTemplate().size, QSizeF(0, 0));
    EXPECT_EQ(QuilShadowAttrs().offset, QSizeF(0, 0));
}
