// The readers take files from anywhere: whatever the bytes, a read ends in a
// record or in the reader's own error, never in a crash.
#include <QuilCore/QuilCanvasParser.h>
#include <QuilCore/QuilPackageParser.h>
#include <QuilCore/QuilTemplateParser.h>
#include <QuilCore/QuilTemplateSerializer.h>

#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/LogCapture.h>

#include "TemplateTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The first seed's layers are, in document order, a textbox, a stamp and a graphic, so the
// serializer test's textbox edits at 0 and stamp edits at 1 line up with it. The second has layout
// as its root, with no template element or XML declaration around it.
const QList<QByteArray> kTemplateSeeds = {
    R"(<?xml version="1.0"?>
<template><layout size="{800, 600}">
    <layer type="textbox" frame="{{1, 2}, {3, 4}}" zindex="2">
        <string>A &amp; B</string><font size="12">Futura</font><color>#FF000080</color>
        <shadow blur="1" color="#000000" offset="{1, 1}">yes</shadow><border width="2">yes</border>
        <background color="#FFFFFF">no</background><textOpacity>0.5</textOpacity>
    </layer>
    <layer type="stamp" frame="{{0, 0}, {1, 1}}" zindex="3"><key>filename</key><hideExtension>yes</hideExtension></layer>
    <layer type="graphic"><filepath>a.png</filepath><gravity>resizeAspect</gravity></layer>
</layout></template>
)",
    "<layout><layer type=\"image\"><key>k</key><filepath>f</filepath></layer></layout>",
};

// One nested path from data through package and output down to a printer destination, so that
// changed bytes can land at each depth.
const QList<QByteArray> kCanvasSeeds = {
    R"(<data name="A" plucode="1"><package id="P"><price><quantity start="2">3</quantity></price>
<output name="O" url="u"><template id="t"><filepath>f</filepath></template><whattoprint>w</whattoprint>
<destination type="printer"><copies>2</copies><queue>q</queue><x>y</x></destination><size>4</size></output>
</package></data>)",
};

// Fragments shared by all three tests. Many are unbalanced on purpose, such as a lone closing tag
// or an attribute cut off after its opening quote; others are legal-looking but hostile XML, such
// as an entity defined as itself and a reference to character zero.
const QList<QByteArray> kDictionary = {
    "<layer type=\"textbox\">", "</layer>", "<font size=\"", "<shadow ", "<!DOCTYPE x [<!ENTITY e \"&e;\">]>",
    "<![CDATA[", "]]>", "&amp;", "&#0;", "{{", "}}", "#", "<output>", "</output>", "<destination>", "<price>",
    "<quantity start=\"", "</layout>", "\n    </layer>", "<template>", "<filepath>",
};

} // namespace

TEST(TemplateFuzz, TemplateReaderEndsInATemplateOrItsError)
{
    // The parser takes a path, so each input goes through a file. Reusing one name works because
    // writeBytes opens it write-only, which truncates: a short input leaves no tail of a longer
    // one before it.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.xml"));
    test::fuzz(kTemplateSeeds, [&](const QByteArray &bytes) {
        test::writeBytes(path, bytes);
        try {
            QuilTemplateParser().parse(path);
        } catch (const QuilTemplateParser::QuilParseError &) {
        }
    }, kDictionary);
}

TEST(TemplateFuzz, CanvasAndPackageReadersEndInARecordOrTheirError)
{
    // Only passed along as the address of the bytes; the test creates no file there.
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/fuzz/canvas.xml"));
    // The template seeds join in so that both readers also meet well-formed XML with a root other
    // than data.
    test::fuzz(kCanvasSeeds + kTemplateSeeds, [&](const QByteArray &bytes) {
        try {
            QuilCanvasParser().parse(bytes, url);
        } catch (const QuilCanvasParser::ParseError &) {
        }
        // A separate try, so that a canvas error does not keep the package reader from getting the
        // same bytes.
        try {
            QuilPackageParser().parse(bytes, url);
        } catch (const QuilPackageParser::ParseError &) {
        }
    }, kDictionary);
}

TEST(TemplateFuzz, SerializerEndsInAFileOrItsError)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("in.xml"));
    const QString out = folder.filePath(QStringLiteral("out.xml"));
    QuilTemplateSerializer::TextboxEdits textbox;
    textbox.fontSize = 9;
    textbox.color = QColor(Qt::red);
    textbox.shadow = QuilShadowAttrs{};
    QuilTemplateSerializer::StampEdits stamp;
    stamp.key = QStringLiteral("date");
    stamp.fontName = QStringLiteral("F");
    test::LogCapture quiet;
    test::fuzz(kTemplateSeeds, [&](const QByteArray &bytes) {
        test::writeBytes(source, bytes);
        try {
            // All three calls read the fuzzed source, not the result of the call before, and share
            // one output path. They also share one try: when this one throws, the append and the
            // removal are skipped for that input.
            QuilTemplateSerializer::apply(source, out, {{0, QRectF(1, 1, 1, 1)}}, {{1, QStringLiteral("p")}},
                                          {{0, 1}}, {{0, textbox}}, {{1, stamp}});
            QuilTemplateSerializer::appendImageLayer(source, out, QRectF(), 0, QStringLiteral("k"), QStringLiteral("f"));
            QuilTemplateSerializer::removeLayer(source, out, 0);
        } catch (const QuilTemplateSerializer::SerializerError &) {
        }
    }, kDictionary, std::chrono::milliseconds(1000));
}
