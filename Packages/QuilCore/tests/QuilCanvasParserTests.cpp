/*
 * Feeds small XML documents to the canvas and package parsers and checks which elements end up in
 * which field. The helpers pass the XML together with a made-up file URL, which becomes the id of
 * the result and supplies a name when the document has none. Further tests read from real or
 * missing paths and check the errors thrown. The package tests also cover how canvases inside a
 * package are separated from each other and from the package's own values.
 */
#include <QuilCore/QuilCanvasParser.h>
#include <QuilCore/QuilPackageParser.h>

#include "TemplateTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Neither file has to exist, since the XML is handed over directly. The base names "4x6 Print" and
// "Family" show up below as fallback names.
const QUrl kCanvasUrl = QUrl::fromLocalFile(QStringLiteral("/shop/Canvases/4x6 Print.xml"));
const QUrl kPackageUrl = QUrl::fromLocalFile(QStringLiteral("/shop/Packages/Family.xml"));

// Uses a new parser for each document, so nothing read from one can carry over into the next.
QuilCanvas canvas(const QByteArray &xml)
{
    return QuilCanvasParser().parse(xml, kCanvasUrl);
}

QuilPackage package(const QByteArray &xml)
{
    return QuilPackageParser().parse(xml, kPackageUrl);
}

using Extras = QList<std::pair<QString, QString>>;

} // namespace

TEST(QuilCanvasParser, ReadsACanvas)
{
    // One document with many edge cases: padded text, an element given twice, a blank one, a
    // template without id or path, and destinations with missing or differently cased types. The
    // second output must not replace the name and URL of the first.
    const QuilCanvas read = canvas(R"(<?xml version="1.0"?>
<data>
  <output name="B" url="http://shop/4x6">
    <template id="front"><filepath> Templates/Front_L.xml </filepath></template>
    <template><filepath>Templates/Back.xml</filepath></template>
    <template id=""></template>
    <whattoprint>composite</whattoprint>
    <photoEffect>sepia</photoEffect>
    <size>4x6</size><size>  </size><layout>ignored</layout>
    <destination type="printer">
      <queue>DNP</queue><model>DS40</model><papersize>4x6</papersize><gravity>fill</gravity>
      <copies> 3 </copies><tray>2</tray><empty></empty>
    </destination>
    <destination><copies>two</copies><filepath>/out</filepath></destination>
    <destination type="Printer"><copies>+4</copies></destination>
    <destination type="filepath"><copies>-1</copies></destination>
    <destination type="filepath"><copies></copies></destination>
  </output>
  <output name="C" url="http://other"/>
</data>)");
    EXPECT_EQ(read.id, kCanvasUrl);
    EXPECT_EQ(read.name, u"B");
    EXPECT_EQ(read.canvasURL, QStringLiteral("http://shop/4x6"));
    // The third template has an empty id and no file path and is dropped. The second has a path
    // but no id, so it is kept under the role "(unnamed)".
    ASSERT_EQ(read.templates.size(), 2);
    EXPECT_EQ(read.templates[0].role, u"front");
    EXPECT_EQ(read.templates[0].filepath, u"Templates/Front_L.xml");
    EXPECT_EQ(read.templates[1].role, u"(unnamed)");
    // Templates need ids of their own, because two of them may share a role or have none.
    EXPECT_NE(read.templates[0].id, read.templates[1].id);
    EXPECT_EQ(read.whatToPrint, u"composite");
    EXPECT_EQ(read.photoEffect, u"sepia");
    // Unknown elements are collected as name and text. The blank second size is left out, and so
    // is layout, although it has text.
    EXPECT_EQ(read.extras, (Extras{{QStringLiteral("size"), QStringLiteral("4x6")}}));
    ASSERT_EQ(read.destinations.size(), 5);
    const QuilCanvasDestination &printer = read.destinations[0];
    EXPECT_EQ(printer.kind, QuilCanvasDestination::Kind::Printer);
    EXPECT_EQ(printer.queue, QStringLiteral("DNP"));
    EXPECT_EQ(printer.model, QStringLiteral("DS40"));
    EXPECT_EQ(printer.papersize, QStringLiteral("4x6"));
    EXPECT_EQ(printer.gravity, QStringLiteral("fill"));
    // Surrounding blanks are trimmed before the number is read. The other destinations show the
    // rest of the rule: "+4" gives 4, "-1" is kept as it is, and "two" or empty text gives no
    // value.
    EXPECT_EQ(printer.copies, 3);
    EXPECT_EQ(printer.filepath, std::nullopt);
    EXPECT_EQ(printer.extras, (Extras{{QStringLiteral("tray"), QStringLiteral("2")}}));
    // A destination without a type is a file path, and so is one of type "Printer", because only
    // the lower-case "printer" is recognised.
    EXPECT_EQ(read.destinations[1].kind, QuilCanvasDestination::Kind::Filepath);
    EXPECT_EQ(read.destinations[1].copies, std::nullopt);
    EXPECT_EQ(read.destinations[1].filepath, QStringLiteral("/out"));
    EXPECT_EQ(read.destinations[2].kind, QuilCanvasDestination::Kind::Filepath);
    EXPECT_EQ(read.destinations[2].copies, 4);
    EXPECT_EQ(read.destinations[3].copies, -1);
    EXPECT_EQ(read.destinations[4].copies, std::nullopt);
}

TEST(QuilCanvasParser, NamesAndNesting)
{
    // Without a name in the document, the base name of the URL is used.
    EXPECT_EQ(canvas("<data><output/></data>").name, u"4x6 Print");
    // A name on data wins over one on output, even when the output is read first. Between two
    // outputs the first name stays.
    EXPECT_EQ(canvas(R"(<x><output name="B"/><data name="A"/></x>)").name, u"A");
    EXPECT_EQ(canvas(R"(<x><output name="B"/><output name="C"/></x>)").name, u"B");
    // A file path in a destination inside an open template fills the template.
    const QuilCanvas nested =
        canvas(R"(<output><template id="t"><destination><filepath>inner</filepath></destination></template></output>)");
    ASSERT_EQ(nested.templates.size(), 1);
    EXPECT_EQ(nested.templates[0].filepath, u"inner");
    // The destination is still recorded, but its path has gone to the template that was open
    // around it.
    EXPECT_EQ(nested.destinations[0].filepath, std::nullopt);
}

TEST(QuilCanvasParser, FailsCleanly)
{
    try {
        // The parser must throw here. If it returned, FAIL would report that and leave the test at
        // once.
        canvas("<data><output>");
        FAIL() << "truncated XML was read";
    } catch (const QuilCanvasParser::ParseError &error) {
        EXPECT_EQ(error.kind(), QuilCanvasParser::ParseError::Kind::ParserFailed);
        EXPECT_TRUE(error.description().startsWith(u"XML parse failed: "));
    }
    try {
        // The overload that takes only a URL opens the file itself, so a missing file has to fail
        // with its own message before any XML is parsed.
        QuilCanvasParser().parse(QUrl::fromLocalFile(QStringLiteral("/no/such/canvas.xml")));
        FAIL() << "a missing file was read";
    } catch (const QuilCanvasParser::ParseError &error) {
        EXPECT_EQ(error.description(), u"Could not open canvas XML");
    }
    try {
        QuilPackageParser().parse(QUrl::fromLocalFile(QStringLiteral("/no/such/package.xml")));
        FAIL() << "a missing file was read";
    } catch (const QuilPackageParser::ParseError &error) {
        EXPECT_EQ(error.description(), u"Could not open package XML");
    }
}

TEST(QuilCanvasParser, ReadsFromAFile)
{
    QTemporaryDir folder;
    // The document has no name, so "Poster" must come from the file.
    const QString path = folder.filePath(QStringLiteral("Poster.xml"));
    test::writeBytes(path, "<data><output><whattoprint>all</whattoprint></output></data>");
    const QuilCanvas read = QuilCanvasParser().parse(QUrl::fromLocalFile(path));
    EXPECT_EQ(read.name, u"Poster");
    EXPECT_EQ(read.whatToPrint, u"all");
    EXPECT_EQ(read.id, QUrl::fromLocalFile(path));
}

TEST(QuilPackageParser, ReadsAPackageWithItsCanvases)
{
    // Checks that values land at the right level. A size inside an output belongs to that canvas,
    // description belongs to the package, and a quantity outside price is not a price tier.
    const QuilPackage read = package(R"(<?xml version="1.0"?>
<data plucode="P-1">
  <package id="Family" plucode="ignored">
    <description>Two prints</description>
    <price><quantity start="1">12.50</quantity><quantity start="x"> 10.00 </quantity><quantity/></price>
    <output name="Front"><template id="t"><filepath>a.xml</filepath></template><size>4x6</size></output>
    <output><destination type="printer"><queue>q</queue></destination></output>
    <quantity start="5">not a tier</quantity>
  </package>
</data>)");
    EXPECT_EQ(read.id, kPackageUrl);
    EXPECT_EQ(read.name, u"Family");
    // The code on data stays; the one on the package element inside it does not replace it.
    EXPECT_EQ(read.plucode, QStringLiteral("P-1"));
    // A start that is missing or not a number becomes 1, so the three tiers share the same start.
    // Amounts stay text with the blanks trimmed, and an empty quantity still makes a tier.
    EXPECT_EQ(read.prices, (QList<QuilPackagePrice>{{1, QStringLiteral("12.50")},
                                                    {1, QStringLiteral("10.00")},
                                                    {1, QString()}}));
    // A price that contains quantities is not a flat price, even though there is white space or
    // text below it.
    EXPECT_EQ(read.flatPrice, std::nullopt);
    EXPECT_EQ(read.extras, (Extras{{QStringLiteral("description"), QStringLiteral("Two prints")}}));
    ASSERT_EQ(read.canvases.size(), 2);
    EXPECT_EQ(read.canvases[0].name, u"Front");
    // Canvases in a package take the URL of the package as their id, so the id does not tell them
    // apart.
    EXPECT_EQ(read.canvases[0].id, kPackageUrl);
    EXPECT_EQ(read.canvases[0].templates.size(), 1);
    EXPECT_EQ(read.canvases[0].extras, (Extras{{QStringLiteral("size"), QStringLiteral("4x6")}}));
    // Inside a package an unnamed canvas gets this placeholder and not the name of the package
    // file.
    EXPECT_EQ(read.canvases[1].name, u"(unnamed canvas)");
    EXPECT_EQ(read.canvases[1].id, kPackageUrl);
    ASSERT_EQ(read.canvases[1].destinations.size(), 1);
    EXPECT_EQ(read.canvases[1].destinations[0].queue, QStringLiteral("q"));
    EXPECT_TRUE(read.canvases[1].templates.isEmpty());
}

TEST(QuilPackageParser, FlatPricesAndNames)
{
    // Text directly inside price gives a flat price and no tiers.
    const QuilPackage flat = package(R"(<package id="P"><price>12.50</price></package>)");
    EXPECT_EQ(flat.flatPrice, QStringLiteral("12.50"));
    EXPECT_TRUE(flat.prices.isEmpty());
    EXPECT_EQ(flat.name, u"P");
    // The name on data wins over the package id in either order; the file name is used only when
    // both are missing.
    EXPECT_EQ(package(R"(<x><data name="D"/><package id="P"/></x>)").name, u"D");
    EXPECT_EQ(package(R"(<x><package id="P"/><data name="D"/></x>)").name, u"D");
    EXPECT_EQ(package(R"(<package/>)").name, u"Family");
    // What is read after the last output belongs to no canvas.
    const QuilPackage trailing = package(R"(<package><output/><template id="late"/></package>)");
    ASSERT_EQ(trailing.canvases.size(), 1);
    EXPECT_TRUE(trailing.canvases[0].templates.isEmpty());
}
