/*
 * Checks that PropertyList writes Qt values as XML or binary and reads them back with value and
 * type intact, and that it reports the right error code for what it refuses. Round trips go
 * through differenceBetween, which compares types too and names the path of the first difference.
 * Malformed binary input is assembled by binaryPlist from hand-encoded objects that point at each
 * other through ref, because the writer cannot be made to produce it. Further tests cover the
 * nesting limit, the bound on shared objects, damaged and fuzzed bytes, and files on disk.
 */
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>

#include <QuilTestSupport/Fuzz.h>

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace quil;
using Format = PropertyList::Format;

namespace {

// QVariant's operator== calls true equal to 1; this compares types as well as values.
QString differenceAt(const QVariant &expected, const QVariant &actual, const QString &path)
{
    // Types are compared before values at every level, so a 1 read back as true or as 1.0 is
    // reported even where the values compare equal.
    if (expected.metaType() != actual.metaType())
        return QStringLiteral("%1: type %2, expected %3")
            .arg(path, QString::fromLatin1(actual.metaType().name()), QString::fromLatin1(expected.metaType().name()));
    if (expected.metaType().id() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        if (e.size() != a.size())
            return QStringLiteral("%1: %2 items, expected %3").arg(path).arg(a.size()).arg(e.size());
        // Each step appends its index or key and a slash, so the second item of the list at
        // nested, a, b is reported as /nested/a/b/1/. The first difference found ends the search.
        for (qsizetype i = 0; i < e.size(); ++i)
            if (QString d = differenceAt(e[i], a[i], path + QString::number(i) + u'/'); !d.isEmpty())
                return d;
        return {};
    }
    if (expected.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // QVariantMap keeps its keys sorted, so two maps with the same keys give equal lists
        // whatever the order of insertion. The loop below can then look up each key in the other
        // map without missing one.
        if (e.keys() != a.keys())
            return QStringLiteral("%1: keys %2, expected %3")
                .arg(path, a.keys().join(u','), e.keys().join(u','));
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            if (QString d = differenceAt(it.value(), a.value(it.key()), path + it.key() + u'/'); !d.isEmpty())
                return d;
        return {};
    }
    // NaN is not equal to itself, so a NaN that was kept correctly would otherwise count as a
    // difference. The types are known to match by now, so looking at one of them is enough.
    const bool bothNaN = expected.metaType().id() == QMetaType::Double && std::isnan(expected.toDouble())
                         && std::isnan(actual.toDouble());
    if (expected != actual && !bothNaN)
        return QStringLiteral("%1: %2, expected %3").arg(path, actual.toString(), expected.toString());
    return {};
}

// Empty when both trees are the same, else where and how they differ.
std::string differenceBetween(const QVariant &expected, const QVariant &actual)
{
    return differenceAt(expected, actual, QStringLiteral("/")).toStdString();
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// One tree with every kind of value and its awkward neighbours: true, 1, 1.0 and "1" side by side,
// both ends of the signed 64-bit range, a date before 2001, empty text, data, containers and key,
// and text that XML has to escape.
QVariantMap sampleTree()
{
    // Every byte value from 0 to 255 once, so a mistake with zero bytes or the sign of char would
    // show.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    return {
        {QStringLiteral("flag"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("one"), qlonglong(1)},
        {QStringLiteral("oneReal"), 1.0},
        {QStringLiteral("negative"), qlonglong(-42)},
        {QStringLiteral("largest"), std::numeric_limits<qlonglong>::max()},
        {QStringLiteral("smallest"), std::numeric_limits<qlonglong>::min()},
        {QStringLiteral("pi"), 3.141592653589793},
        {QStringLiteral("tiny"), -1.5e-300},
        {QStringLiteral("text"), QStringLiteral("Grüße, 日本, 😀 <&> \"quoted\"\ttab\nline")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("numberText"), QStringLiteral("1")},
        {QStringLiteral("date"), utc(2024, 5, 6, 7, 8, 9)},
        {QStringLiteral("before2001"), utc(1999, 12, 31, 23, 59, 59)},
        {QStringLiteral("data"), allBytes},
        {QStringLiteral("noData"), QByteArray()},
        {QStringLiteral("ключ ünïcode"), QStringLiteral("value")},
        {QString(), QStringLiteral("empty key")},
        {QStringLiteral("list"),
         QVariantList{true, qlonglong(1), 1.0, QStringLiteral("1"), QVariantList{QVariantList{}}, QVariantMap{}}},
        {QStringLiteral("nested"),
         QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), QVariantList{qlonglong(1), false}}}}}},
    };
}

// PlatformError carries a plain number, while ErrorCode needs an explicit cast to be compared with
// it.
long long errorCode(PropertyList::ErrorCode code)
{
    return static_cast<long long>(code);
}

// A binary property list from raw objects, with 4-byte offsets and references.
QByteArray binaryPlist(const QList<QByteArray> &objects, quint64 top = 0)
{
    // Fills from the last byte backwards, taking the low eight bits each time: 0x1234 in four
    // bytes becomes 00 00 12 34.
    auto bigEndian = [](quint64 value, int bytes) {
        QByteArray out(bytes, '\0');
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xFF);
        return out;
    };
    QByteArray out = "bplist00";
    QByteArray table;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first is 8, just after the header.
        table += bigEndian(quint64(out.size()), 4);
        out += object;
    }
    const quint64 tableOffset = quint64(out.size());
    out += table;
    // The trailer is 32 bytes: six zeros, the sizes of an offset and of a reference, then the
    // object count, the index of the top object and the position of the offset table, in eight
    // bytes each. Nothing here is checked, so tests can pass contradictory objects.
    out += QByteArray(6, '\0') + char(4) + char(4);
    out += bigEndian(quint64(objects.size()), 8) + bigEndian(top, 8) + bigEndian(tableOffset, 8);
    return out;
}

// A reference is the index of an object in the list given to binaryPlist. It must be four bytes
// wide, most significant first, to match the size in that trailer; ref(7) is 00 00 00 07.
QByteArray ref(quint32 index)
{
    return QByteArray(1, char(index >> 24)) + char(index >> 16) + char(index >> 8) + char(index);
}

} // namespace

TEST(PropertyList, RoundTripKeepsEveryKindApartInBothFormats)
{
    for (const Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "XML" : "binary");
        const QVariantMap tree = sampleTree();
        const QByteArray bytes = PropertyList::toData(tree, format);
        // fromData is not told the format, so this makes sure that both passes really exercise
        // different bytes.
        EXPECT_EQ(bytes.startsWith("bplist00"), format == Format::Binary);
        const QVariant back = PropertyList::fromData(bytes);
        EXPECT_EQ(differenceBetween(tree, back), std::string());
        // QDateTime compares instants, so a local time for the same moment would pass the
        // comparison above; the time spec has to be checked on its own.
        EXPECT_EQ(back.toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);
    }
}

TEST(PropertyList, TopLevelScalarsKeepTheirKind)
{
    // Values with no container around them, chosen so that a loose reader would mix them up: true,
    // 1 and 1.0, and the text "true".
    const QVariant values[] = {true, qlonglong(1), 1.0, QStringLiteral("true"), QByteArray("\x01"),
                               utc(2010, 1, 2, 3, 4, 5)};
    for (const Format format : {Format::Xml, Format::Binary}) {
        for (const QVariant &value : values) {
            SCOPED_TRACE(value.toString().toStdString());
            EXPECT_EQ(differenceBetween(value, PropertyList::fromData(PropertyList::toData(value, format))), std::string());
        }
    }
}

TEST(PropertyList, BinaryKeepsMillisecondsAndControlCharacters)
{
    // Quarters of a second have an exact double form, so the result must match to the millisecond.
    // Binary dates count seconds from the start of 2001, so the 1990 one is negative and its
    // fraction would come out wrong if it were cut off towards zero.
    const QVariantList values{utc(2030, 6, 7, 8, 9, 10, 250), utc(1990, 1, 1, 0, 0, 0, 750),
                              QStringLiteral("bell\x07 escape\x1b")};
    EXPECT_EQ(differenceBetween(values, PropertyList::fromData(PropertyList::toData(values, Format::Binary))),
              std::string());
}

TEST(PropertyList, ReadsXmlAsOtherWritersSpellIt)
{
    // The byte order mark stands in an ordinary literal in front of the raw one, because escapes
    // are not interpreted inside a raw string.
    const QByteArray xml = "\xEF\xBB\xBF" R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
	<key>count</key>
	<integer> -7 </integer>
	<key>hex</key>
	<integer>0x1F</integer>
	<key>name</key>
	<string>A&amp;B &#x263A;&#65;<![CDATA[<raw>]]></string>
	<key>blob</key>
	<data>
	aGVs
	bG8=
	</data>
	<key>when</key>
	<date>2020-02-29T12:00:00Z</date>
	<key>ratio</key>
	<real>0.5</real>
	<key>on</key>
	<true/>
	<key>none</key>
	<array/>
	<key></key>
	<string/>
	<key>zero</key>
	<integer>0</integer>
</dict>
</plist>
)";
    // Spaces around -7 are ignored, 0x1F reads as 31, and the two base64 lines join to "hello". In
    // the name, &#65; gives the second A, and the CDATA text keeps its angle brackets.
    const QVariantMap expected{
        {QStringLiteral("count"), qlonglong(-7)},
        {QStringLiteral("hex"), qlonglong(31)},
        {QStringLiteral("name"), QStringLiteral("A&B ☺A<raw>")},
        {QStringLiteral("blob"), QByteArray("hello")},
        {QStringLiteral("when"), utc(2020, 2, 29, 12, 0, 0)},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("on"), true},
        {QStringLiteral("none"), QVariantList{}},
        {QString(), QString()},
        {QStringLiteral("zero"), qlonglong(0)},
    };
    EXPECT_EQ(differenceBetween(expected, PropertyList::fromData(xml)), std::string());
}

TEST(PropertyList, MalformedXmlIsAnError)
{
    // Some of these are only just wrong: -9223372036854775809 is one below the smallest signed
    // 64-bit value, YWJ lacks the padding of its last base64 group, 010 has a leading zero, and
    // bplist15 starts like a binary list without being bplist00.
    const QByteArray cases[] = {
        "",
        "garbage",
        "<plist>",
        "<plist></plist>",
        "<plist version=\"1.0\"><string>a</string>",
        "<plist><integer>abc</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>x</real></plist>",
        "<plist><date>nonsense</date></plist>",
        "<plist><date>2024-13-01T00:00:00Z</date></plist>",
        "<plist><date>2100-01-01T00:00:00Z</date></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><data>YWJ</data></plist>",
        "<plist><integer>010</integer></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><dict><key>a<b/></key><true/></dict></plist>",
        "<plist><true/><false/></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><array>text<true/></array></plist>",
        "<plist><array><string>a</array></string></plist>",
        "<plist><foo/></plist>",
        "<notplist><true/></notplist>",
        "<plist><string>a&bogus;</string></plist>",
        "<plist><string>\xff\xfe</string></plist>",
        "bplist15",
    };
    for (const QByteArray &input : cases) {
        SCOPED_TRACE(input.left(80).toStdString());
        try {
            PropertyList::fromData(input);
            // An ADD_FAILURE does not leave the loop, so one accepted input does not hide the
            // results of the cases after it.
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("PropertyList"));
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed));
            EXPECT_FALSE(error.description().isEmpty());
        }
    }
}

// With 100000 levels, a reader that recursed without a limit could exhaust the stack. TooDeep has
// a code of its own because the input may be well formed, just nested too far.
TEST(PropertyList, NestingDeeperThanTheLimitIsItsOwnError)
{
    const QByteArray xml = "<plist>" + QByteArray("<array>").repeated(100000) +
                           QByteArray("</array>").repeated(100000) + "</plist>";
    // Object i is a one-element array that refers to object i + 1, and index 100000 holds the
    // scalar that ends the chain. No object refers back, so the depth is the only thing to refuse.
    QList<QByteArray> chain;
    for (quint32 i = 0; i < 100000; ++i)
        chain.append(QByteArray("\xA1") + ref(i + 1));
    chain.append(QByteArray("\x08"));
    for (const QByteArray &input : {xml, binaryPlist(chain)}) {
        SCOPED_TRACE(input.left(40).toStdString());
        try {
            PropertyList::fromData(input);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::TooDeep));
            // The text names the limit, so changing the limit means changing this line together
            // with the boundary test at the end.
            EXPECT_TRUE(error.description().contains(QStringLiteral("nested deeper than 512 levels"))) << error.what();
        }
    }
}

TEST(PropertyList, XmlErrorSaysWhereAndWhat)
{
    try {
        PropertyList::fromData("<plist>\n<array>\n<integer>abc</integer>\n</array>\n</plist>");
        FAIL() << "accepted";
    } catch (const PlatformError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("line 3"))) << error.what();
        EXPECT_TRUE(error.description().contains(QStringLiteral("abc"))) << error.what();
    }
}

TEST(PropertyList, MalformedBinaryIsAnError)
{
    QList<QByteArray> cases;
    // Every truncation of a good list.
    const QByteArray good = PropertyList::toData(sampleTree(), Format::Binary);
    // Starts at zero bytes and stops one short of the full length, so the complete list, which is
    // valid, is not among the cases.
    for (qsizetype size = 0; size < good.size(); ++size)
        cases.append(good.left(size));
    // An array that holds itself.
    cases.append(binaryPlist({QByteArray("\xA1") + ref(0)}));
    // 64 levels of arrays that each hold the next one twice: 2^64 objects once expanded.
    {
        // The array at level i is reached 2^i times, so a reader that expands every reference
        // never finishes, although the input is well under a kilobyte.
        QList<QByteArray> doubling;
        for (quint32 i = 0; i < 64; ++i)
            doubling.append(QByteArray("\xA2") + ref(i + 1) + ref(i + 1));
        doubling.append(QByteArray("\x09"));
        cases.append(binaryPlist(doubling));
    }
    // A reference, an offset and a container size past the end; a date past 2069.
    cases.append(binaryPlist({QByteArray("\xA1") + ref(7)}));
    {
        QByteArray offsetPastEnd = binaryPlist({QByteArray("\x08")});
        // The header fills bytes 0 to 7 and the single object byte 8, so byte 9 begins the offset
        // table. Its entry changes from 00 00 00 08 to 7F 00 00 08, far past the end.
        offsetPastEnd[9] = char(0x7F);
        cases.append(offsetPastEnd);
    }
    // The count follows as an eight-byte integer with all its bits set, so arithmetic on it could
    // overflow before it is compared with the input's size.
    cases.append(binaryPlist({QByteArray("\xAF\x13") + QByteArray(8, '\xFF')}));
    {
        double seconds = 1e12;
        QByteArray bits(8, '\0');
        quint64 raw = 0;
        // Copies the bits of the double into an integer so that the shifts below can write them
        // most significant byte first, whatever the byte order of the machine.
        std::memcpy(&raw, &seconds, 8);
        for (int i = 7; i >= 0; --i, raw >>= 8)
            bits[i] = char(raw & 0xFF);
        cases.append(binaryPlist({QByteArray("\x33") + bits}));
    }
    // An integer of 2^64-1, which a signed 64-bit integer cannot hold.
    cases.append(binaryPlist({QByteArray("\x14") + QByteArray(8, '\0') + QByteArray(8, '\xFF')}));
    // A dictionary key with a NUL in it, in ASCII and in UTF-16.
    cases.append(binaryPlist({QByteArray("\xD1") + ref(1) + ref(2), QByteArray("\x52" "a\0", 3), "\x09"}));
    // Both keys give their length of 3 explicitly, because a QByteArray made from a bare literal
    // would stop at the NUL. In the ASCII one the literal is also split, since the letter a after
    // \x52 would be read as another hex digit.
    cases.append(binaryPlist({QByteArray("\xD1") + ref(1) + ref(2), QByteArray("\x61\0\0", 3), "\x09"}));
    // A trailer whose sizes are zero.
    {
        QByteArray zeroSizes = binaryPlist({QByteArray("\x08")});
        // The trailer is the last 32 bytes and opens with six zeros, so the byte 26 from the end
        // is the size of an offset.
        zeroSizes[zeroSizes.size() - 26] = 0;
        cases.append(zeroSizes);
    }
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // An index below good.size() is also the length of the truncated list; the hand-built
        // cases follow in the order they were added.
        SCOPED_TRACE(i);
        try {
            PropertyList::fromData(cases[i]);
            ADD_FAILURE() << "accepted " << cases[i].toHex().left(80).constData();
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed));
        }
    }
}

TEST(PropertyList, BinarySharingIsBoundedByTheInputsSize)
{
    // 21 levels of arrays that each hold the next twice: 2 million objects
    // from 300 bytes, which took seconds and most of a gigabyte to decode.
    QList<QByteArray> doubling;
    // Every level doubles the count, so the last object is reached 2^21 times, which is 2,097,152.
    // The nesting of 21 is far below the depth limit, so only the bound on expansion can refuse
    // it.
    for (quint32 i = 0; i < 21; ++i)
        doubling.append(QByteArray("\xA2") + ref(i + 1) + ref(i + 1));
    doubling.append(QByteArray("\x09"));
    // An array of 15 references to an array of 15 references to a 60 kB data.
    QList<QByteArray> wide;
    // Two levels of 15 references reach the data 15 × 15 = 225 times, which makes 13.5 MB out of
    // about 60 kB. The count no longer fits the marker byte, so it follows as an integer of its
    // own, 0x0F.
    for (quint32 i = 0; i < 2; ++i) {
        QByteArray array("\xAF\x10\x0F");
        for (int k = 0; k < 15; ++k)
            array += ref(i + 1);
        wide.append(array);
    }
    // 0xEA60 is 60000 and must equal the number of bytes that follow, otherwise the list would be
    // refused for its length and not for the sharing.
    wide.append(QByteArray("\x4F\x11\xEA\x60") + QByteArray(60000, 'x'));
    // A 20 kB data shared 2000 times: 40 MB from 28 kB.
    QList<QByteArray> sharedData{QByteArray("\xAF\x11\x07\xD0")};
    // Adds exactly as many references as the count 0x07D0 in the array's header announces, which
    // is 2000.
    for (int k = 0; k < 2000; ++k)
        sharedData[0] += ref(1);
    sharedData.append(QByteArray("\x4F\x11\x4E\x20") + QByteArray(20000, 'd'));

    for (const QByteArray &input : {binaryPlist(doubling), binaryPlist(wide), binaryPlist(sharedData)}) {
        SCOPED_TRACE(input.size());
        try {
            PropertyList::fromData(input);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed));
            // Other faults share the Malformed code, so the text is checked too, to be sure that
            // the bound on expansion did the refusing and not a slip in these hand-made bytes.
            EXPECT_TRUE(error.description().contains(QStringLiteral("expand to more than"))) << error.description().toStdString();
        }
    }

    // What writers share honestly still reads: one text and one number in
    // every one of many dictionaries.
    QVariantList rows;
    // The names alone are 2000 × 200 = 400,000 characters, so a file below 100,000 bytes shows
    // that the writer shares them, and reading it back shows that the bound leaves room for such
    // sharing.
    for (int i = 0; i < 2000; ++i)
        rows.append(QVariantMap{{QStringLiteral("name"), QString(200, QLatin1Char('n'))},
                                {QStringLiteral("count"), qlonglong(7)}});
    const QVariantMap honest{{QStringLiteral("rows"), rows}, {QStringLiteral("tree"), sampleTree()}};
    const QByteArray written = PropertyList::toData(honest, Format::Binary);
    EXPECT_LT(written.size(), 100000); // the text is stored once
    EXPECT_EQ(differenceBetween(honest, PropertyList::fromData(written)), "");
}

TEST(PropertyList, FuzzedBinaryListsReadWhollyOrFailAsMalformed)
{
    QList<QByteArray> doubling;
    // Twelve doublings lead to one 32-byte text 4096 times, which gives the fuzzer a small seed
    // that already shares heavily.
    for (quint32 i = 0; i < 12; ++i)
        doubling.append(QByteArray("\xA2") + ref(i + 1) + ref(i + 1));
    doubling.append(QByteArray("\x5F\x10\x20") + QByteArray(32, 's'));
    const QList<QByteArray> seeds{
        PropertyList::toData(sampleTree(), Format::Binary),
        binaryPlist(doubling),
        binaryPlist({QByteArray("\xD1") + ref(1) + ref(2), QByteArray("\x53" "a\x01b", 4), "\x09"}),
    };
    const QList<QByteArray> dictionary{"\xA2", "\xAF\x10\x0F", "\xD1", "\x4F\x11\xEA\x60", "\x00\x00\x00\x01",
                                       "\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x33"};
    test::fuzz(seeds, [](const QByteArray &bytes) {
        // Declared outside the try so that the write and second read happen after it. An error
        // thrown there is then not mistaken for input that was rightly refused.
        QVariant value;
        try {
            value = PropertyList::fromData(bytes);
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed)) << error.description().toStdString();
            return;
        }
        // Whatever reads, writes again in the same format and reads back the same.
        EXPECT_EQ(differenceBetween(value, PropertyList::fromData(PropertyList::toData(value, Format::Binary))), "");
    }, dictionary);
}

TEST(PropertyList, DamagedBinaryNeverCrashes)
{
    const QByteArray good = PropertyList::toData(sampleTree(), Format::Binary);
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    QRandomGenerator random(20240506);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = good;
        // One to four bytes are replaced, as bounded(4) gives 0 to 3. A new byte may equal the old
        // one or change only a value, so reading may succeed and the result is not looked at.
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        try {
            PropertyList::fromData(damaged);
        } catch (const PlatformError &error) {
            // Damage may be refused only as Malformed; an exception of another type would leave
            // the test.
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed));
        }
    }
}

TEST(PropertyList, WritingRefusesValuesWithoutAPropertyListForm)
{
    QVariant deep = QVariantList{};
    // 600 levels are clearly past the limit of 512; the exact boundary has a test of its own.
    for (int i = 0; i < 600; ++i)
        deep = QVariantList{deep};
    struct Case {
        const char *name;
        QVariant value;
        Format format;
    };
    // The format matters in some cases: the bell character is refused in XML here, while an
    // earlier test keeps it in binary. Others sit inside a list or a key, to show that the check
    // reaches nested values and not just the top one.
    const Case cases[] = {
        {"invalid", QVariant(), Format::Xml},
        {"url", QUrl(QStringLiteral("https://example.com")), Format::Binary},
        {"invalid date", QDateTime(), Format::Xml},
        {"date after 2069", utc(2100, 1, 1, 0, 0, 0), Format::Binary},
        {"date before 1932", utc(1900, 1, 1, 0, 0, 0), Format::Xml},
        {"unsigned above 2^63-1", QVariant(std::numeric_limits<qulonglong>::max()), Format::Binary},
        {"NUL in text", QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), Format::Binary},
        {"control character in XML", QStringLiteral("bell\x07"), Format::Xml},
        {"control character in an XML key", QVariantMap{{QStringLiteral("k\x01"), true}}, Format::Xml},
        {"noncharacter in XML", QString(QStringLiteral("a") + QChar(0xFFFF)), Format::Xml},
        {"nested in a list", QVariantList{true, QVariant()}, Format::Xml},
        {"too deep", deep, Format::Binary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            PropertyList::toData(c.value, c.format);
            ADD_FAILURE() << "written";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("PropertyList"));
            // Nesting that is too deep is reported as UnsupportedValue when writing, unlike the
            // TooDeep that reading gives.
            EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::UnsupportedValue));
        }
    }
}

TEST(PropertyList, WritesNarrowerQtTypesAsTheirKind)
{
    // These types do not come back as they went in: integers widen to qlonglong, float to double,
    // and string lists and hashes become the general list and map. 0.5 has the same value in float
    // and double, so the comparison can be exact.
    const QVariantMap in{{QStringLiteral("int"), 5},
                         {QStringLiteral("uint"), 7u},
                         {QStringLiteral("float"), 0.5f},
                         {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                         {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), true}}}};
    const QVariantMap expected{{QStringLiteral("int"), qlonglong(5)},
                               {QStringLiteral("uint"), qlonglong(7)},
                               {QStringLiteral("float"), 0.5},
                               {QStringLiteral("strings"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
                               {QStringLiteral("hash"), QVariantMap{{QStringLiteral("k"), true}}}};
    EXPECT_EQ(differenceBetween(expected, PropertyList::fromData(PropertyList::toData(in, Format::Xml))), std::string());
}

TEST(PropertyList, FilesRoundTripAndReportTheirPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    // The second pass writes over the first file, so this also covers replacing an existing one.
    // The binary version it leaves behind is what the last check of this test reads again.
    for (const Format format : {Format::Xml, Format::Binary}) {
        PropertyList::writeFile(path, sampleTree(), format);
        EXPECT_EQ(differenceBetween(sampleTree(), PropertyList::readFile(path)), std::string());
    }

    const QString missing = dir.filePath(QStringLiteral("missing.plist"));
    try {
        PropertyList::readFile(missing);
        FAIL() << "read a missing file";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::FileAccess));
        // fromData knows nothing of files, so a message with the path in it shows that readFile
        // adds it, for a missing file here and for a malformed one below.
        EXPECT_TRUE(error.description().contains(missing)) << error.what();
    }

    QFile broken(dir.filePath(QStringLiteral("broken.plist")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><integer>x</integer></plist>");
    // Closing flushes the buffered bytes, so that readFile finds the whole text on disk.
    broken.close();
    try {
        PropertyList::readFile(broken.fileName());
        FAIL() << "read a broken file";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::Malformed));
        EXPECT_TRUE(error.description().contains(broken.fileName())) << error.what();
    }

    // A parent that is a file: the write fails and the file stays as it was.
    try {
        PropertyList::writeFile(broken.fileName() + QStringLiteral("/inner.plist"), true, Format::Xml);
        FAIL() << "wrote below a file";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), errorCode(PropertyList::ErrorCode::FileAccess));
    }

    // A value that cannot be written leaves the existing file untouched.
    EXPECT_THROW(PropertyList::writeFile(path, QVariant(), Format::Xml), PlatformError);
    // Reading the sample back shows that the failed write neither emptied nor replaced the file.
    EXPECT_EQ(differenceBetween(sampleTree(), PropertyList::readFile(path)), std::string());
}

TEST(PropertyList, NestingLimitIsTheSameForReadingAndWriting)
{
    // Wraps true in the given number of lists. The value in the middle does not count as a level,
    // so nested(512) is the deepest tree still accepted.
    auto nested = [](int levels) {
        QVariant value = true;
        for (int i = 0; i < levels; ++i)
            value = QVariantList{value};
        return value;
    };
    for (const Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "XML" : "binary");
        EXPECT_EQ(differenceBetween(nested(512), PropertyList::fromData(PropertyList::toData(nested(512), format))),
                  std::string());
        EXPECT_THROW(PropertyList::toData(nested(513), format), PlatformError);
    }
    // The writer refuses 513 levels, so the text for the reading side has to be put together by
    // hand.
    const QByteArray tooDeep = "<plist>" + QByteArray("<array>").repeated(513) + "<true/>" +
                               QByteArray("</array>").repeated(513) + "</plist>";
    EXPECT_THROW(PropertyList::fromData(tooDeep), PlatformError);
}
