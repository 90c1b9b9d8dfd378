/*
 * Checks how KeyedArchiveDecoder turns keyed-archive property lists into Qt values, and that it
 * refuses input outside the layout. A test fills a KeyedArchiveBuilder, whose calls return
 * references to the objects they add, hands the root reference to data(), and decodes the
 * resulting bytes with a list of allowed class names. Objects must be added before the bytes are
 * produced, and cases that need a cycle work out an index in advance from the current object
 * count. The last two tests work on the property list itself, by changing one top-level key at a
 * time and by fuzzing.
 */
#include <QuilPlatform/KeyedArchiveDecoder.h>

#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/KeyedArchiveBuilder.h>

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace quil;
using test::KeyedArchiveBuilder;
using Format = PropertyList::Format;
using Object = KeyedArchiveDecoder::Object;

namespace {

// kAllowed is built from kSetClass, so it has to stay below it: constants in one file are
// initialised in the order they are written.
const QString kSetClass = QStringLiteral("QUIL_PrintToFileSet");
const QStringList kAllowed{kSetClass};

// Takes references rather than values: the elements must already have been added to the same
// builder, and the result is itself a reference that can be nested or used as the root.
QVariant arrayOf(KeyedArchiveBuilder &archive, const QVariantList &references)
{
    return archive.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), references}});
}

// An array of one print-to-file set in the companion's layout; its name is
// referred to twice and its bookmark is nil.
QByteArray setArchive(Format format)
{
    KeyedArchiveBuilder archive;
    // encode() returns a reference, so using this one under both self.name and self.alias stores
    // the text once and makes the decoder resolve the same object twice.
    const QVariant name = archive.encode(QStringLiteral("Web"));
    const QVariant properties = archive.encode(QVariantMap{
        {QStringLiteral("uploadFolder"), QStringLiteral("site")},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("count"), qlonglong(3)}}},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), 1.5}}});
    const QVariant url = archive.encode(QUrl(QStringLiteral("file:///srv/web/")));
    // Mixes the ways a field can hold its value: references to text, a URL and a dictionary, a
    // boolean written inline, and a reference to the null object.
    const QVariant set = archive.addObject(kSetClass, {{QStringLiteral("self.name"), name},
                                                       {QStringLiteral("self.URL"), url},
                                                       {QStringLiteral("self.enabled"), true},
                                                       {QStringLiteral("self.bookmark"), KeyedArchiveBuilder::nullReference()},
                                                       {QStringLiteral("self.properties"), properties},
                                                       {QStringLiteral("self.alias"), name}});
    // The inner call runs before data() does, so the outer array is already among the objects when
    // they are written out.
    return archive.data(arrayOf(archive, {set}), format);
}

// What setArchive must decode to. The shared name appears as two equal texts, the null reference
// becomes an invalid QVariant under a key that is still present, and the nested containers become
// plain maps and lists.
const Object kExpectedSet{
    QStringLiteral("QUIL_PrintToFileSet"),
    {{QStringLiteral("self.name"), QStringLiteral("Web")},
     {QStringLiteral("self.URL"), QUrl(QStringLiteral("file:///srv/web/"))},
     {QStringLiteral("self.enabled"), true},
     {QStringLiteral("self.bookmark"), QVariant()},
     {QStringLiteral("self.properties"),
      QVariantMap{{QStringLiteral("uploadFolder"), QStringLiteral("site")},
                  {QStringLiteral("nested"), QVariantMap{{QStringLiteral("count"), qlonglong(3)}}},
                  {QStringLiteral("list"), QVariantList{QStringLiteral("a"), 1.5}}}},
     {QStringLiteral("self.alias"), QStringLiteral("Web")}}};

} // namespace

// Runs the same object graph through both formats, because references are written differently in
// each while the decoded result has to be identical.
TEST(KeyedArchiveDecoder, DecodesTheArchiversLayoutInBothFormats)
{
    for (const Format format : {Format::Binary, Format::Xml}) {
        SCOPED_TRACE(format == Format::Binary ? "binary" : "XML");
        const auto result = KeyedArchiveDecoder::decode(setArchive(format), kAllowed);
        // Must stop here on failure, since the root is dereferenced below; the decoder's own error
        // is printed as the reason.
        ASSERT_TRUE(result.root) << result.error.toStdString();
        EXPECT_TRUE(result.error.isEmpty());
        const QVariantList sets = result.root->toList();
        ASSERT_EQ(sets.size(), 1);
        // An allowed class arrives as an Object wrapped in a QVariant. Checking the type first
        // gives a clear failure, where value() would just return a default Object.
        ASSERT_TRUE(sets.first().canConvert<Object>());
        EXPECT_EQ(sets.first().value<Object>(), kExpectedSet);
    }
}

// Text and data can also be stored as objects with a class and a field instead of directly as
// values. The allowed list is empty here, which shows that these Foundation classes need no entry
// in it.
TEST(KeyedArchiveDecoder, ReadsObjectFormsOfTextAndDataAndRelativeUrls)
{
    KeyedArchiveBuilder archive;
    const QVariant text = archive.addObject(QStringLiteral("NSMutableString"), {{QStringLiteral("NS.string"), QStringLiteral("t")}});
    const QVariant bytes = archive.addObject(QStringLiteral("NSMutableData"), {{QStringLiteral("NS.data"), QByteArray("\x01\x02")}});
    const QVariant base = archive.encode(QUrl(QStringLiteral("file:///srv/")));
    const QVariant url = archive.addObject(QStringLiteral("NSURL"), {{QStringLiteral("NS.base"), base},
                                                                     {QStringLiteral("NS.relative"), archive.encode(QStringLiteral("web/a"))}});
    const auto result = KeyedArchiveDecoder::decode(archive.data(arrayOf(archive, {text, bytes, url})), {});
    ASSERT_TRUE(result.root) << result.error.toStdString();
    EXPECT_EQ(*result.root, (QVariantList{QStringLiteral("t"), QByteArray("\x01\x02"), QUrl(QStringLiteral("file:///srv/web/a"))}));
}

// The result separates "decoded to nil" from "failed": here the optional root is set but holds an
// invalid QVariant, while a failure leaves the optional empty.
TEST(KeyedArchiveDecoder, ANilRootIsNotAFailure)
{
    KeyedArchiveBuilder archive;
    const auto result = KeyedArchiveDecoder::decode(archive.data(KeyedArchiveBuilder::nullReference()), {});
    ASSERT_TRUE(result.root);
    EXPECT_FALSE(result.root->isValid());
}

TEST(KeyedArchiveDecoder, RefusesWhatTheLayoutDoesNotAllow)
{
    struct Case {
        const char *what;
        // Adds whatever the case needs to a fresh builder. It runs before the archive is written,
        // so it can refer to an index that is filled only later.
        std::function<QVariant(KeyedArchiveBuilder &)> build; // returns the root reference
        int maxDepth = KeyedArchiveDecoder::kDefaultMaxDepth;
    };
    const Case cases[] = {
        {"an unknown class", [](KeyedArchiveBuilder &a) { return a.addObject(QStringLiteral("NSTask"), {}); }},
        {"an allowed class nested in an unknown one",
         [](KeyedArchiveBuilder &a) {
             // The inner object's class is allowed, but it is reachable only through a class that
             // is not, so the whole decode must fail instead of skipping the outer object.
             const QVariant inner = a.addObject(kSetClass, {});
             return a.addObject(QStringLiteral("Evil"), {{QStringLiteral("x"), inner}});
         }},
        {"an array that holds itself",
         [](KeyedArchiveBuilder &a) {
             // Read the count before adding anything. With only $null at index 0 the count is 1,
             // the class record takes index 1 and the array index 2, which is 1 + 1.
             const qlonglong self = a.objects().size() + 1; // after its class record
             return arrayOf(a, {KeyedArchiveBuilder::reference(self)});
         }},
        {"two objects that refer to each other",
         [](KeyedArchiveBuilder &a) {
             // Both objects share one class record, so with $null at 0 the record is 1, the first
             // object 2 and the second 3, which is 1 + 2.
             const qlonglong next = a.objects().size() + 2;
             const QVariant first = a.addObject(kSetClass, {{QStringLiteral("next"), KeyedArchiveBuilder::reference(next)}});
             const QVariant second = a.addObject(kSetClass, {{QStringLiteral("back"), first}});
             // Guards the index worked out above. If the builder numbered its objects differently,
             // the case could still be refused, but for a dangling reference instead of a cycle.
             EXPECT_EQ(second, KeyedArchiveBuilder::reference(next));
             return first;
         }},
        {"a reference past the objects", [](KeyedArchiveBuilder &a) { return arrayOf(a, {KeyedArchiveBuilder::reference(999)}); }},
        {"a negative reference", [](KeyedArchiveBuilder &a) { return arrayOf(a, {KeyedArchiveBuilder::reference(-1)}); }},
        {"a root that is no reference", [](KeyedArchiveBuilder &) { return QVariant(QStringLiteral("root")); }},
        {"nesting past the limit",
         [](KeyedArchiveBuilder &a) {
             // Forty arrays around one text. The case depends on kDefaultMaxDepth being smaller
             // than this nesting, so raising that default may call for more rounds here.
             QVariant inner = a.encode(QStringLiteral("deep"));
             for (int i = 0; i < 40; ++i)
                 inner = arrayOf(a, {inner});
             return inner;
         }},
        {"nesting past a small limit",
         [](KeyedArchiveBuilder &a) { return a.encode(QVariantList{QVariantList{QVariantList{}}}); }, 1},
        {"text inline in an object",
         [](KeyedArchiveBuilder &a) { return a.addObject(kSetClass, {{QStringLiteral("self.name"), QStringLiteral("inline")}}); }},
        {"a dictionary key that is not text",
         [](KeyedArchiveBuilder &a) {
             // One key and one value, so the counts agree and the number used as a key is the only
             // thing wrong.
             return a.addObject(QStringLiteral("NSDictionary"), {{QStringLiteral("NS.keys"), QVariantList{a.add(qlonglong(1))}},
                                                                 {QStringLiteral("NS.objects"), QVariantList{a.add(qlonglong(2))}}});
         }},
        {"a dictionary with fewer keys than values",
         [](KeyedArchiveBuilder &a) {
             return a.addObject(QStringLiteral("NSDictionary"), {{QStringLiteral("NS.keys"), QVariantList{}},
                                                                 {QStringLiteral("NS.objects"), QVariantList{a.add(qlonglong(2))}}});
         }},
        {"nil inside an array", [](KeyedArchiveBuilder &a) { return arrayOf(a, {KeyedArchiveBuilder::nullReference()}); }},
        {"a class that is no class record",
         [](KeyedArchiveBuilder &a) {
             // The text spells a class the decoder knows, but $class has to lead to a class
             // record, not to a bare name.
             const QVariant text = a.encode(QStringLiteral("NSArray"));
             return a.add(QVariantMap{{QStringLiteral("$class"), text}});
         }},
        {"a plain dictionary among the objects", [](KeyedArchiveBuilder &a) { return a.add(QVariantMap{{QStringLiteral("k"), 1}}); }},
        {"a class record used as an object",
         [](KeyedArchiveBuilder &a) {
             // The first object added brings its class record with it at index 1, so the root
             // returned here names the record and not the object.
             a.addObject(kSetClass, {});
             return KeyedArchiveBuilder::reference(1);
         }},
        {"a URL without its text", [](KeyedArchiveBuilder &a) { return a.addObject(QStringLiteral("NSURL"), {}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own builder, because the fixed and computed indexes above count from
        // an archive that holds nothing yet.
        KeyedArchiveBuilder archive;
        const QVariant root = c.build(archive);
        const auto result = KeyedArchiveDecoder::decode(archive.data(root), kAllowed, c.maxDepth);
        EXPECT_FALSE(result.root);
        // A refusal must also say why, so an empty root without an error text counts as a failure
        // here.
        EXPECT_FALSE(result.error.isEmpty());
    }
}

TEST(KeyedArchiveDecoder, RefusesWhatIsNoKeyedArchive)
{
    // The smallest archive that decodes: its only object is $null and the root refers to it, so
    // the result is a nil root.
    const QVariantMap good{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                           {QStringLiteral("$version"), 100000},
                           {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")}},
                           {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), KeyedArchiveBuilder::reference(0)}}}};
    // Proves the baseline decodes, so that each refusal below comes from the one key that was
    // changed or removed.
    ASSERT_TRUE(KeyedArchiveDecoder::decode(PropertyList::toData(good, Format::Xml), {}).root);

    const std::pair<const char *, QByteArray> cases[] = {
        {"no property list", QByteArray("not a plist")},
        {"empty", QByteArray()},
        {"a plain list", PropertyList::toData(QVariantList{1}, Format::Binary)},
    };
    for (const auto &[what, data] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(KeyedArchiveDecoder::decode(data, {}).root);
    }
    // Each value is close to the right one or of the wrong type: a version one below 100000, text
    // where a list belongs, and a list where a dictionary belongs.
    const std::pair<const char *, QVariant> wrongValues[] = {
        {"$archiver", QStringLiteral("NSArchiver")},
        {"$version", 99999},
        {"$objects", QStringLiteral("$null")},
        {"$top", QVariantList{}},
    };
    for (const auto &[key, value] : wrongValues) {
        SCOPED_TRACE(key);
        QVariantMap changed = good;
        changed.insert(QString::fromLatin1(key), value);
        EXPECT_FALSE(KeyedArchiveDecoder::decode(PropertyList::toData(changed, Format::Binary), {}).root);
    }
    // A missing key must be refused just like a wrong one, not replaced by a default.
    for (const char *key : {"$archiver", "$version", "$objects", "$top"}) {
        SCOPED_TRACE(key);
        QVariantMap without = good;
        without.remove(QString::fromLatin1(key));
        EXPECT_FALSE(KeyedArchiveDecoder::decode(PropertyList::toData(without, Format::Binary), {}).root);
    }
}

TEST(KeyedArchiveDecoder, MutatedArchivesDecodeOrFailCleanly)
{
    const QList<QByteArray> seeds{setArchive(Format::Binary), setArchive(Format::Xml)};
    // Fragments for the fuzzer to work with: names the layout gives meaning to, and reference
    // numbers in XML, of which 99 is far past the few objects in the seeds.
    const QList<QByteArray> dictionary{"CF$UID", "$class", "$classname", "NS.objects", "NS.keys", "NSArray",
                                       "NSDictionary", "NSURL", "<integer>0</integer>", "<integer>99</integer>"};
    test::fuzz(seeds, [](const QByteArray &bytes) {
        const auto result = KeyedArchiveDecoder::decode(bytes, kAllowed);
        // Exactly one of the two must be present: a root with an error text fails this check, and
        // so does neither of them.
        EXPECT_NE(result.root.has_value(), !result.error.isEmpty());
    }, dictionary);
}
