/*
 * Checks that editing a template changes just the text concerned and keeps the other bytes. After
 * the text helpers, the file tests write a source into a temporary folder, run a static serializer
 * call from source to destination and compare the output byte for byte, often with a golden text
 * in which a few fragments are swapped. Many also parse the output, so that writer and reader
 * agree. Layers are addressed by zero-based position, though frame and zindex edits count only
 * tags that carry the attribute. An index past the last layer throws and leaves the destination
 * alone.
 */
#include <QuilCore/QuilTemplateParser.h>
#include <QuilCore/QuilTemplateSerializer.h>

#include <QuilTestSupport/LogCapture.h>

#include "TemplateTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quil;
using S = QuilTemplateSerializer;

namespace {

// The unnamed namespace keeps this apart from the helper of the same name in the parser tests, so
// both can be linked into one program.
QColor rgba(int r, int g, int b, int a = 255)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
}

// The golden template every edit starts from: made here, byte for byte.
const QByteArray kGolden = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- made by the tests: keep every byte -->
<template version="2">
    <layout size="{1800, 1200}">
        <layer type="graphic" frame="{{0, 0}, {1800, 1200}}" zindex="0">
            <filepath>Backgrounds/frame.png</filepath>
            <gravity>resizeAspectFill</gravity>
            <hasMovableFrame>no</hasMovableFrame>
        </layer>
        <layer zindex="1" type="image" frame="{{100, 100}, {800, 600}}">
            <key>photo1</key>
            <filepath></filepath>
        </layer>
        <layer type="textbox" frame="{{100, 800}, {600, 80}}" zindex="2">
            <string>Hello &amp; welcome</string>
            <font size="16">Helvetica</font>
            <color>#000000</color>
            <textAlignment>left</textAlignment>
            <rotation>0</rotation>
            <shadow blur="2" color="#00000080" offset="{1, -1}">yes</shadow>
            <unknownThing a="1">kept</unknownThing>
        </layer>
        <layer type="stamp" frame="{{1200, 1100}, {500, 60}}" zindex="3">
            <key>filename</key>
            <font name="mono" >Courier</font>
        </layer>
    </layout>
</template>
)";

// Gives each test its own folder, the golden file, and a way to state an expected output as a list
// of replacements. The golden text is irregular in places: one layer has zindex before type, one
// filepath is empty, one element is unknown, and a font tag has a space before its bracket. Edits
// must keep such details unless they touch them.
class TemplateFile : public ::testing::Test {
protected:
    QString path(const char *name) const { return m_folder.filePath(QString::fromUtf8(name)); }
    QString golden() const
    {
        // Each call writes the file again, so it also undoes changes made to golden.xml before.
        const QString source = path("golden.xml");
        test::writeBytes(source, kGolden);
        return source;
    }
    // `kGolden` with each (old, new) fragment replaced once, in order.
    static QByteArray expected(const QList<std::pair<QByteArray, QByteArray>> &changes)
    {
        QByteArray out = kGolden;
        // Each pair replaces the first match in the text as changed so far, so a fragment has to
        // be long enough to hit the right place. A fragment that is not found throws; otherwise a
        // mistyped expectation would silently compare against too little.
        for (const auto &[from, to] : changes) {
            const qsizetype at = out.indexOf(from);
            if (at < 0)
                throw std::runtime_error("fragment not in the golden file: " + from.toStdString());
            out.replace(at, from.size(), to);
        }
        return out;
    }
    // Uses a new parser each time, because one parser adds up the layers of the files it reads.
    QuilTemplate read(const QString &file) const { return QuilTemplateParser().parse(file); }

    QTemporaryDir m_folder;
};

} // namespace

TEST(QuilTemplateSerializerText, Numbers)
{
    struct Case {
        double value;
        const char *text;
    };
    // 999999999.5 has to keep its ten digits, while 0.1 + 0.2, stored as 0.30000000000000004, has
    // to come out as 0.3. Minus zero loses its sign, and large whole numbers stay plain at 1e9 but
    // take an exponent at 1e15.
    const Case cases[] = {{16, "16"},           {12.25, "12.25"},     {999999999.5, "999999999.5"}, {1e9, "1000000000"},
                          {1e15, "1e+15"},      {-0.0, "0"},          {0.1 + 0.2, "0.3"},           {-3, "-3"},
                          {0.00000015, "1.5e-07"}, {12.5, "12.5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(S::numberText(c.value), QString::fromUtf8(c.text));
    }
}

TEST(QuilTemplateSerializerText, FramesColoursFlagsAndEscapes)
{
    // Frames are written in whole numbers with halves rounded away from zero: 20.5 gives 21,
    // 200.49 gives 200, and -0.5 further down gives -1.
    EXPECT_EQ(S::frameText(QRectF(10.4, 20.5, 300, 200.49)), u"{{10, 21}, {300, 200}}");
    // A negative width is turned round first: from x = 100 with width -20 the frame becomes x = 80
    // with width 20.
    EXPECT_EQ(S::frameText(QRectF(100, 50, -20, 10)), u"{{80, 50}, {20, 10}}");
    EXPECT_EQ(S::frameText(QRectF(0.5, 0, 100, 50)), u"{{1, 0}, {100, 50}}");
    // NaN, infinity and a number far too large for an integer are each written as 0, so the output
    // remains a readable frame.
    EXPECT_EQ(S::frameText(QRectF(-0.5, NAN, INFINITY, 1e300)), u"{{-1, 0}, {0, 0}}");

    EXPECT_EQ(S::colorText(rgba(255, 0, 0)), u"#FF0000FF");
    // 0.5 * 255 is 127.5, which rounds up to 128, hexadecimal 80.
    EXPECT_EQ(S::colorText(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f)), u"#80808080");
    // An invalid colour is written as opaque black, the same default the parser uses for a textbox
    // colour.
    EXPECT_EQ(S::colorText(QColor()), u"#000000FF");
    // Channels outside 0 to 1 are clamped: 1.2 gives FF and -0.1 gives 00.
    EXPECT_EQ(S::colorText(QColor::fromRgbF(1.2f, -0.1f, 0.f, 1.f)), u"#FF0000FF");
    EXPECT_EQ(S::colorText(QColor::fromCmykF(1.f, 0.f, 0.f, 0.f)), u"#FF000000");

    // Quotes stay as they are because the result goes into element text, not into an attribute.
    // Text that is already escaped gets escaped again, "&amp;" becoming "&amp;amp;", so pass plain
    // text.
    EXPECT_EQ(S::xmlEscaped(QStringLiteral("a & b < c > \"d\" 'e' &amp;")),
              u"a &amp; b &lt; c &gt; \"d\" 'e' &amp;amp;");
    EXPECT_EQ(S::flagText(true), u"yes");
    EXPECT_EQ(S::flagText(false), u"no");

    // The first field becomes the element text and the others become attributes, so a shadow that
    // is switched off still keeps its values in the file.
    EXPECT_EQ(S::shadowElement({true, 4, rgba(0, 0, 0), QSizeF(2, -2)}),
              uR"(<shadow blur="4" color="#000000FF" offset="{2, -2}">yes</shadow>)");
    EXPECT_EQ(S::borderElement({false, true, rgba(255, 255, 255), 1.5}),
              uR"(<border clipsContent="yes" color="#FFFFFFFF" width="1.5">no</border>)");
    EXPECT_EQ(S::backgroundElement({true, rgba(0x11, 0x22, 0x33)}),
              uR"(<background color="#112233FF">yes</background>)");
}

TEST(QuilTemplateSerializerText, ErrorSentences)
{
    EXPECT_EQ(S::SerializerError::layerCountMismatch(3, 5).description(),
              u"XML has 3 <layer> elements but edit references index 5");
    EXPECT_EQ(S::SerializerError::regexInitFailed().description(), u"Internal: frame-attribute regex failed to compile");
    // Without a system message the sentence ends at the path; with one, a colon and the message
    // follow.
    EXPECT_EQ(S::SerializerError::cannotReadSource(QStringLiteral("/a.xml"), std::nullopt).description(),
              u"Could not read source XML at /a.xml");
    EXPECT_EQ(S::SerializerError::writeFailed(QStringLiteral("/b.xml"), QStringLiteral("disk full")).description(),
              u"Failed to write /b.xml: disk full");
}

TEST_F(TemplateFile, NoEditsWriteTheSourceUnchanged)
{
    const QString out = path("out.xml");
    // The arguments after the two paths are frames, filepaths, zindexes, textbox edits and stamp
    // edits, each keyed by position. With all of them empty the output must be a plain copy.
    S::apply(golden(), out, {}, {}, {}, {}, {});
    EXPECT_EQ(test::readBytes(out), kGolden);
}

TEST_F(TemplateFile, FilepathsZindexesAndFrames)
{
    const QString out = path("out.xml");
    // Layers 0 and 1 each get two kinds of edit in one call. The frame is rounded to {{10, 21},
    // {300, 200}}, the path is escaped, and the empty filepath of layer 1 is filled in place.
    S::apply(golden(), out, {{1, QRectF(10.4, 20.5, 300, 200)}}, {{0, QStringLiteral("Art/a&b <1>.png")}, {1, "x"}},
             {{0, 7}, {3, -1}}, {}, {});
    EXPECT_EQ(test::readBytes(out),
              expected({
                  {"zindex=\"0\"", "zindex=\"7\""},
                  {"<filepath>Backgrounds/frame.png</filepath>", "<filepath>Art/a&amp;b &lt;1&gt;.png</filepath>"},
                  {"frame=\"{{100, 100}, {800, 600}}\"", "frame=\"{{10, 21}, {300, 200}}\""},
                  {"<filepath></filepath>", "<filepath>x</filepath>"},
                  {"zindex=\"3\"", "zindex=\"-1\""},
              }));
    // Reading back undoes the escaping but not the rounding: y was given as 20.5 and returns as
    // 21.
    const QuilTemplate back = read(out);
    EXPECT_EQ(std::get<QuilGraphicLayer>(back.layers[0].value).filepath, u"Art/a&b <1>.png");
    EXPECT_EQ(back.layers[0].zindex(), 7);
    EXPECT_EQ(std::get<QuilImageLayer>(back.layers[1].value).frame, QRectF(10, 21, 300, 200));
    EXPECT_EQ(back.layers[3].zindex(), -1);
}

TEST_F(TemplateFile, TextboxEditsReplaceAndAdd)
{
    // A field that is left unset leaves its element alone. A field that is set replaces the
    // element the layer already has, or adds one if there is none.
    S::TextboxEdits edits;
    edits.string = QStringLiteral("Fish & Chips");
    edits.fontName = QStringLiteral("Futura <Bold>");
    edits.fontSize = 18;
    edits.color = rgba(255, 0, 0);
    edits.textAlignment = QStringLiteral("center");
    // The golden layer already says 0, so this edit changes no byte and has no entry in the list
    // below.
    edits.rotation = 0;
    edits.shadow = QuilShadowAttrs{true, 4, rgba(0, 0, 0), QSizeF(2, -2)};
    edits.border = QuilBorderAttrs{false, true, rgba(255, 255, 255), 1.5};
    edits.background = QuilBackgroundAttrs{true, rgba(0x11, 0x22, 0x33)};
    const QString out = path("out.xml");
    S::apply(golden(), out, {}, {}, {}, {{2, edits}}, {});
    // Font name and size end up in a single tag. The golden layer has no border or background, so
    // these are added before the closing tag, indented like the other children, and the unknown
    // element stays where it was.
    EXPECT_EQ(test::readBytes(out),
              expected({
                  {"<string>Hello &amp; welcome</string>", "<string>Fish &amp; Chips</string>"},
                  {"<font size=\"16\">Helvetica</font>", "<font size=\"18\">Futura &lt;Bold&gt;</font>"},
                  {"<color>#000000</color>", "<color>#FF0000FF</color>"},
                  {"<textAlignment>left</textAlignment>", "<textAlignment>center</textAlignment>"},
                  {R"(<shadow blur="2" color="#00000080" offset="{1, -1}">yes</shadow>)",
                   R"(<shadow blur="4" color="#000000FF" offset="{2, -2}">yes</shadow>)"},
                  {"            <unknownThing a=\"1\">kept</unknownThing>\n        </layer>",
                   "            <unknownThing a=\"1\">kept</unknownThing>\n"
                   "            <border clipsContent=\"yes\" color=\"#FFFFFFFF\" width=\"1.5\">no</border>\n"
                   "            <background color=\"#112233FF\">yes</background>\n"
                   "        </layer>"},
              }));
    const auto back = std::get<QuilTextboxLayer>(read(out).layers[2].value);
    EXPECT_EQ(back.string, u"Fish & Chips");
    EXPECT_EQ(back.fontName, u"Futura <Bold>");
    EXPECT_EQ(back.fontSize, 18);
    EXPECT_EQ(back.color, rgba(255, 0, 0));
    EXPECT_EQ(back.textAlignment, u"center");
    // These compare equal because the colours were built from 8-bit steps, which survive being
    // written as two hexadecimal digits.
    EXPECT_EQ(back.shadow, edits.shadow);
    EXPECT_EQ(back.border, edits.border);
    EXPECT_EQ(back.background, edits.background);
}

TEST_F(TemplateFile, StampEditsAddChildLinesInOrder)
{
    S::StampEdits edits;
    edits.key = QStringLiteral("date");
    edits.stringFormat = QStringLiteral("shortDate");
    edits.prefixString = QStringLiteral("<On>");
    edits.hideExtension = true;
    // Setting false is not the same as leaving the field unset: it writes an element with "no".
    edits.hideImageNumber = false;
    edits.fontSize = 18;
    edits.textAlignment = QStringLiteral("a&b");
    edits.rotation = 12.5;
    const QString out = path("out.xml");
    S::apply(golden(), out, {}, {}, {}, {}, {{3, edits}});
    // The font keeps its name attribute and its text, since only the size was set, and the new
    // attribute takes the place of the stray space before the bracket. Children that were missing
    // follow in a fixed order after the last existing one: string, prefixString, the two hide
    // flags, textAlignment, rotation.
    EXPECT_EQ(test::readBytes(out), expected({
                                        {"<key>filename</key>", "<key>date</key>"},
                                        {"<font name=\"mono\" >Courier</font>\n        </layer>",
                                         "<font name=\"mono\" size=\"18\">Courier</font>\n"
                                         "            <string>shortDate</string>\n"
                                         "            <prefixString>&lt;On&gt;</prefixString>\n"
                                         "            <hideExtension>yes</hideExtension>\n"
                                         "            <hideImageNumber>no</hideImageNumber>\n"
                                         "            <textAlignment>a&amp;b</textAlignment>\n"
                                         "            <rotation>12.5</rotation>\n"
                                         "        </layer>"},
                                    }));
    const auto back = std::get<QuilStampLayer>(read(out).layers[3].value);
    EXPECT_EQ(back.key, u"date");
    EXPECT_EQ(back.stringFormat, u"shortDate");
    EXPECT_EQ(back.prefixString, u"<On>");
    EXPECT_TRUE(back.hideExtension);
    // fontName was left unset, so the name from the golden file has to survive the size edit.
    EXPECT_EQ(back.fontName, u"Courier");
    EXPECT_EQ(back.fontSize, 18);
    EXPECT_EQ(back.textAlignment, u"a&b");
    EXPECT_EQ(back.rotation, 12.5);
}

TEST_F(TemplateFile, FontSizeOnBareAndEmptyFontTags)
{
    const QString source = path("font.xml");
    const QString out = path("out.xml");
    S::TextboxEdits edits;
    edits.fontSize = 18;
    struct Case {
        QByteArray font;
        QByteArray expected;
    };
    // The size goes in as the last attribute. White space before the end of the tag is dropped,
    // the tab after the tag name becomes a space, and a self-closing tag stays self-closing.
    const Case cases[] = {
        {"<font>Futura</font>", "<font size=\"18\">Futura</font>"},
        {"<font\tface=\"x\"\t>Futura</font>", "<font face=\"x\" size=\"18\">Futura</font>"},
        {"<font/>", "<font size=\"18\"/>"},
        {"<font face=\"x\" />", "<font face=\"x\" size=\"18\"/>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.font.toStdString());
        const QByteArray layer = "<layout>\n  <layer type=\"textbox\">\n    FONT\n  </layer>\n</layout>\n";
        // replace changes the array it is called on, so it works on a copy and the pattern can be
        // used again for the expected text.
        test::writeBytes(source, QByteArray(layer).replace("FONT", c.font));
        S::apply(source, out, {}, {}, {}, {{0, edits}}, {});
        EXPECT_EQ(test::readBytes(out), QByteArray(layer).replace("FONT", c.expected));
        // The reader takes the size from a font tag without text too, so the edit is effective in
        // all four cases.
        EXPECT_EQ(std::get<QuilTextboxLayer>(read(out).layers[0].value).fontSize, 18);
    }
}

TEST_F(TemplateFile, CountsAndFailuresWriteNothing)
{
    const QString source = golden();
    const QString out = path("out.xml");
    // Known content in the destination makes an unwanted write visible.
    test::writeBytes(out, "untouched");
    // Runs an operation that has to fail with a layer count mismatch, checks the count and index
    // it reports, and then checks that the destination was not touched.
    const auto expectMismatch = [&](auto operation, qint64 found, qint64 index) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const S::SerializerError &error) {
            EXPECT_EQ(error.kind(), S::SerializerError::Kind::LayerCountMismatch);
            EXPECT_EQ(error.found(), found);
            EXPECT_EQ(error.requestedMaxIndex(), index);
        }
        EXPECT_EQ(test::readBytes(out), "untouched");
    };
    // The golden file has four layers, so valid positions are 0 to 3. The largest key is the one
    // reported, and the valid edit at 0 is not written on its own: one bad key stops the whole
    // call.
    expectMismatch([&] { S::apply(source, out, {{0, {}}, {4, {}}}, {}, {}, {}, {}); }, 4, 4);
    expectMismatch([&] { S::apply(source, out, {}, {{9, "x"}}, {}, {}, {}); }, 4, 9);
    expectMismatch([&] { S::removeLayer(source, out, 4); }, 4, 4);
    // removeLayer refuses a negative index, whereas apply ignores a negative key, as the next call
    // shows.
    expectMismatch([&] { S::removeLayer(source, out, -1); }, 4, -1);
    // Negative keys match nothing and are not an error.
    S::apply(source, out, {{-1, QRectF(1, 1, 1, 1)}}, {}, {}, {}, {});
    // The edit is ignored but the file is still written, so the destination becomes a copy of the
    // source.
    EXPECT_EQ(test::readBytes(out), kGolden);

    try {
        S::apply(path("missing.xml"), out, {}, {}, {}, {}, {});
        ADD_FAILURE() << "no error";
    } catch (const S::SerializerError &error) {
        EXPECT_EQ(error.kind(), S::SerializerError::Kind::CannotReadSource);
        // The reason after the colon comes from the system, so just the fixed part of the sentence
        // is compared.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Could not read source XML at ") + path("missing.xml") + QStringLiteral(": ")));
    }
    // In UTF-8 the byte E9 must be followed by continuation bytes, so this text is invalid. The
    // call has to refuse it, since decoding it with replacement characters would change bytes
    // nobody asked to edit.
    test::writeBytes(path("latin1.xml"), "<layout>\xe9</layout>\n");
    EXPECT_THROW(S::apply(path("latin1.xml"), out, {}, {}, {}, {}, {}), S::SerializerError);

    // A destination whose folder is a file cannot be written.
    test::writeBytes(path("file"), "x");
    try {
        S::apply(source, path("file/out.xml"), {}, {}, {}, {}, {});
        ADD_FAILURE() << "no error";
    } catch (const S::SerializerError &error) {
        EXPECT_EQ(error.kind(), S::SerializerError::Kind::WriteFailed);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Failed to write ") + path("file/out.xml") + QStringLiteral(": ")));
    }
}

TEST_F(TemplateFile, ZindexAndFrameStepsCountOnlyTagsThatCarryTheAttribute)
{
    const QString source = path("t.xml");
    const QString out = path("out.xml");
    // The first layer has no zindex and the second has no frame.
    test::writeBytes(source, "<layout>\n<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\"></layer>\n"
                             "<layer type=\"image\" zindex=\"2\"></layer>\n</layout>\n");
    // Both keys are 0 but hit different layers: the frame goes to the first tag with a frame, the
    // zindex to the first tag with a zindex, which is on the second layer. Where a tag lacks the
    // attribute, the key is therefore not the layer's position.
    S::apply(source, out, {{0, QRectF(5, 5, 5, 5)}}, {}, {{0, 9}}, {}, {});
    EXPECT_EQ(test::readBytes(out), "<layout>\n<layer type=\"image\" frame=\"{{5, 5}, {5, 5}}\"></layer>\n"
                                    "<layer type=\"image\" zindex=\"9\"></layer>\n</layout>\n");
}

TEST_F(TemplateFile, AppendsEveryLayerKind)
{
    const QString source = golden();
    const QString out = path("out.xml");
    // The new layer goes directly before this line, so each expectation swaps the line for the
    // added text followed by the same line.
    const QByteArray close = "    </layout>";

    // A flag that is false writes no element at all, unlike an edit that sets it to false. The x
    // of 0.5 is rounded to 1 here too.
    S::appendGraphicLayer(source, out, QRectF(0.5, 0, 100, 50), 4, QStringLiteral("a&b.png"), false, false);
    EXPECT_EQ(test::readBytes(out), expected({{close, "        <layer type=\"graphic\" frame=\"{{1, 0}, {100, 50}}\" zindex=\"4\">\n"
                                                      "            <filepath>a&amp;b.png</filepath>\n"
                                                      "        </layer>\n" + close}}));
    // Each append starts again from the unchanged source, so an output holds one added layer and
    // not those of the calls before.
    S::appendGraphicLayer(source, out, QRectF(0, 0, 1, 1), 4, QStringLiteral("a.png"), true, true);
    EXPECT_EQ(test::readBytes(out), expected({{close, "        <layer type=\"graphic\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"4\">\n"
                                                      "            <filepath>a.png</filepath>\n"
                                                      "            <hasMovableFrame>yes</hasMovableFrame>\n"
                                                      "            <hasReplaceableContent>yes</hasReplaceableContent>\n"
                                                      "        </layer>\n" + close}}));
    S::appendImageLayer(source, out, QRectF(1, 2, 3, 4), 5, QStringLiteral("k<1>"), QStringLiteral("p.jpg"));
    EXPECT_EQ(test::readBytes(out), expected({{close, "        <layer type=\"image\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"5\">\n"
                                                      "            <key>k&lt;1&gt;</key>\n"
                                                      "            <filepath>p.jpg</filepath>\n"
                                                      "        </layer>\n" + close}}));
    // The colour is passed as text here and written as given, without an added alpha, while a
    // colour set through an edit is written with eight digits.
    S::appendTextboxLayer(source, out, QRectF(1, 2, 3, 4), 6, QStringLiteral("\"Hi\" & bye"), QStringLiteral("Futura"),
                          12.5, QStringLiteral("#FF0000"), QStringLiteral("right"));
    EXPECT_EQ(test::readBytes(out), expected({{close, "        <layer type=\"textbox\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"6\">\n"
                                                      "            <string>\"Hi\" &amp; bye</string>\n"
                                                      "            <font size=\"12.5\">Futura</font>\n"
                                                      "            <color>#FF0000</color>\n"
                                                      "            <textAlignment>right</textAlignment>\n"
                                                      "        </layer>\n" + close}}));
    S::appendStampLayer(source, out, QRectF(1, 2, 3, 4), 3, QStringLiteral("date"), QStringLiteral("longDate"),
                        QStringLiteral("Courier"), 16, QStringLiteral("#00000080"), QStringLiteral("left"));
    EXPECT_EQ(test::readBytes(out), expected({{close, "        <layer type=\"stamp\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"3\">\n"
                                                      "            <key>date</key>\n"
                                                      "            <string>longDate</string>\n"
                                                      "            <font size=\"16\">Courier</font>\n"
                                                      "            <color>#00000080</color>\n"
                                                      "            <textAlignment>left</textAlignment>\n"
                                                      "        </layer>\n" + close}}));
    // The output still holds the result of the last append, so there are 4 + 1 = 5 layers and the
    // stamp is at index 4.
    const QuilTemplate back = read(out);
    ASSERT_EQ(back.layers.size(), 5);
    const auto stamp = std::get<QuilStampLayer>(back.layers[4].value);
    EXPECT_EQ(stamp.stringFormat, u"longDate");
    EXPECT_EQ(stamp.color, rgba(0, 0, 0, 128));
}

TEST_F(TemplateFile, GraphicLayersFollowTheLayoutIndentationOthersDoNot)
{
    const QString source = path("flat.xml");
    const QString out = path("out.xml");
    // There are two closing layout lines here; the new layer has to go before the first of them.
    test::writeBytes(source, "<layout>\n</layout>\n</layout>\n");
    // The layout line has no indentation, so the graphic layer is indented by 4 spaces and its
    // children by 8.
    S::appendGraphicLayer(source, out, QRectF(), 0, QStringLiteral("a"), false, false);
    EXPECT_EQ(test::readBytes(out), "<layout>\n    <layer type=\"graphic\" frame=\"{{0, 0}, {0, 0}}\" zindex=\"0\">\n"
                                    "        <filepath>a</filepath>\n    </layer>\n</layout>\n</layout>\n");
    // An image layer ignores the layout's indentation and uses fixed depths of 8 and 12 spaces.
    // Using one rule for both kinds would change the bytes written.
    S::appendImageLayer(source, out, QRectF(), 0, QStringLiteral("k"), QStringLiteral("f"));
    EXPECT_EQ(test::readBytes(out), "<layout>\n        <layer type=\"image\" frame=\"{{0, 0}, {0, 0}}\" zindex=\"0\">\n"
                                    "            <key>k</key>\n            <filepath>f</filepath>\n"
                                    "        </layer>\n</layout>\n</layout>\n");
}

TEST_F(TemplateFile, NoLayoutLineKeepsTheFixedTextAndLogsTheCause)
{
    const QString source = path("oneline.xml");
    const QString out = path("out.xml");
    // The closing tag shares its line with the rest of the document, so there is no separate line
    // to insert before.
    test::writeBytes(source, "<layout><layer type=\"image\"></layer></layout>\n");
    test::LogCapture log;
    try {
        S::appendImageLayer(source, out, QRectF(), 0, QStringLiteral("k"), QStringLiteral("f"));
        ADD_FAILURE() << "no error";
    } catch (const S::SerializerError &error) {
        EXPECT_EQ(error.kind(), S::SerializerError::Kind::RegexInitFailed);
        // The caller gets this fixed sentence although the cause is the missing line; the real
        // cause is found in the log, as checked below.
        EXPECT_EQ(error.description(), u"Internal: frame-attribute regex failed to compile");
    }
    // The failure comes before any write, so no empty or partial destination is left behind.
    EXPECT_FALSE(QFile::exists(out));
    const QStringList lines = log.messages(QStringLiteral("quil"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(u"no line closing its layout")) << lines[0].toStdString();
}

TEST_F(TemplateFile, AddingThenRemovingALayerGivesTheOriginalBytes)
{
    const QString source = golden();
    const QString out = path("out.xml");
    // The wrappers give four calls with different parameters the same shape, so that one loop can
    // check them.
    const std::function<void()> appends[] = {
        [&] { S::appendGraphicLayer(source, out, QRectF(1, 1, 1, 1), 9, QStringLiteral("g"), true, false); },
        [&] { S::appendImageLayer(source, out, QRectF(1, 1, 1, 1), 9, QStringLiteral("k"), QStringLiteral("f")); },
        [&] {
            S::appendTextboxLayer(source, out, QRectF(), 9, QStringLiteral("s"), QStringLiteral("f"), 10,
                                  QStringLiteral("#000000"), QStringLiteral("left"));
        },
        [&] {
            S::appendStampLayer(source, out, QRectF(), 9, QStringLiteral("time"), QString(), QStringLiteral("f"), 10,
                                QStringLiteral("#000000"), QStringLiteral("left"));
        },
    };
    for (const auto &append : appends) {
        append();
        EXPECT_EQ(read(out).layers.size(), 5);
        // The golden file has four layers, so the added one is at index 4. Removal has to take
        // exactly the indentation and line end that the append put in, and it works with the same
        // file as source and destination.
        S::removeLayer(out, out, 4);
        EXPECT_EQ(test::readBytes(out), kGolden);
    }
    // Removing the middle layer takes its lines and indentation, nothing else.
    S::removeLayer(source, out, 1);
    EXPECT_EQ(test::readBytes(out), expected({{"        <layer zindex=\"1\" type=\"image\" frame=\"{{100, 100}, {800, 600}}\">\n"
                                               "            <key>photo1</key>\n"
                                               "            <filepath></filepath>\n"
                                               "        </layer>\n",
                                               ""}}));
}

TEST_F(TemplateFile, RemovingLeavesOtherLineEndsAlone)
{
    const QString source = path("t.xml");
    const QString out = path("out.xml");
    test::writeBytes(source, "<layout>\r\n  <layer type=\"a\"></layer>\r\n</layout>");
    S::removeLayer(source, out, 0);
    // The two spaces before the layer are removed, but a line feed is taken only when it follows
    // the tag directly. Here a carriage return stands between, so both line ends stay and leave an
    // empty line.
    EXPECT_EQ(test::readBytes(out), "<layout>\r\n\r\n</layout>");
    test::writeBytes(source, "<layout><layer type=\"a\"></layer><layer type=\"b\"></layer>\n</layout>");
    S::removeLayer(source, out, 0);
    // Another tag follows on the same line, so nothing but the layer itself is removed.
    EXPECT_EQ(test::readBytes(out), "<layout><layer type=\"b\"></layer>\n</layout>");
    // In place: the source is the destination.
    S::removeLayer(source, source, 1);
    // The line feed after the second layer goes with it, so the closing layout tag moves up onto
    // the first layer's line.
    EXPECT_EQ(test::readBytes(source), "<layout><layer type=\"a\"></layer></layout>");
}

TEST_F(TemplateFile, ASelfClosingLayerIsALayerOfItsOwn)
{
    const QString source = path("t.xml");
    const QString out = path("out.xml");
    // The middle layer has no closing tag. A search that simply took the next one would run on
    // into the third layer, so the steps below check the neighbours as well.
    const QByteArray original = "<layout>\n"
                                "    <layer type=\"textbox\" zindex=\"0\">\n        <string>first</string>\n    </layer>\n"
                                "    <layer type=\"image\" zindex=\"1\"/>\n"
                                "    <layer type=\"textbox\" zindex=\"2\">\n        <string>third</string>\n    </layer>\n"
                                "</layout>\n";
    test::writeBytes(source, original);
    // The reader sees three layers; the serializer's positions are the same.
    ASSERT_EQ(read(source).layers.size(), 3);

    S::TextboxEdits third;
    third.string = QStringLiteral("changed");
    // Index 2 has to mean the third layer; if the self-closing tag were not counted, the edit
    // would miss it or fail the count check.
    S::apply(source, out, {}, {}, {}, {{2, third}}, {});
    QByteArray want = original;
    want.replace("<string>third</string>", "<string>changed</string>");
    EXPECT_EQ(test::readBytes(out), want);

    // An edit of the self-closing layer's children has nothing to change.
    S::TextboxEdits empty;
    empty.string = QStringLiteral("x");
    empty.color = rgba(255, 0, 0);
    // Index 1 is a valid position, so there is no error, but a tag without content has no children
    // to replace and no place to add them. The output is a copy of the source.
    S::apply(source, out, {}, {{1, QStringLiteral("p.jpg")}}, {}, {{1, empty}}, {{1, {}}});
    EXPECT_EQ(test::readBytes(out), original);

    // Removing it takes that one line, and the layers on both sides stay.
    S::removeLayer(source, out, 1);
    want = original;
    want.replace("    <layer type=\"image\" zindex=\"1\"/>\n", "");
    EXPECT_EQ(test::readBytes(out), want);
    EXPECT_EQ(read(out).layers.size(), 2);
    // The earlier removal was written to another file, so the source still has three layers and
    // index 2 is again the last one.
    S::removeLayer(source, out, 2);
    want = original;
    want.replace("    <layer type=\"textbox\" zindex=\"2\">\n        <string>third</string>\n    </layer>\n", "");
    EXPECT_EQ(test::readBytes(out), want);
}

TEST_F(TemplateFile, AShadowReadWithoutAnOffsetIsWrittenBackAtZero)
{
    const QString source = path("t.xml");
    // The shadow has a blur but neither a colour nor an offset, so both have to come from the
    // reader's defaults.
    test::writeBytes(source, "<layout>\n<layer type=\"textbox\">\n<shadow blur=\"2\">yes</shadow>\n</layer>\n</layout>\n");
    S::TextboxEdits edits;
    // The shadow goes from the reader into the edits unchanged. If the reader left the offset at
    // Qt's default QSizeF, the text written would be {-1, -1}.
    edits.shadow = std::get<QuilTextboxLayer>(read(source).layers.at(0).value).shadow;
    ASSERT_TRUE(edits.shadow);
    // Source and destination are the same file. The element is rewritten whole, so the defaults
    // now stand in it explicitly: opaque black and an offset of zero.
    S::apply(source, source, {}, {}, {}, {{0, edits}}, {});
    EXPECT_EQ(test::readBytes(source), "<layout>\n<layer type=\"textbox\">\n"
                                       "<shadow blur=\"2\" color=\"#000000FF\" offset=\"{0, 0}\">yes</shadow>\n"
                                       "</layer>\n</layout>\n");
}
