/*
 * Pins down how a settings store layers its sources and keeps them on disk. A read takes the
 * command-line arguments first, then the saved domain, then the registered defaults, and last the
 * fallback given by the caller. A write goes to the saved domain, is announced if the visible
 * value changed, and reaches the property list file from the event loop, from sync() or on
 * destruction. The tests share one preferences folder, so each works on a domain named after
 * itself, and most reopen that domain in a second instance to prove what was really saved.
 */
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QuilTestSupport/FileSizeLimit.h>
#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/MessageCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Holds a program name and no key and value pair, so no argument can hide a stored value in the
// tests that use it.
const QStringList kNoArguments{QStringLiteral("app")};

// A domain of the test's own, with no file left from elsewhere.
QString freshDomain()
{
    // The test's name goes into the domain, which keeps tests from reading each other's files.
    // There is no current test outside a running one, so this may be called only from a test body.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString domain = QStringLiteral("org.quil.tests.%1").arg(QString::fromLatin1(info->name()));
    // Some tests write the plist themselves before a store is opened, so the folder has to exist
    // by then.
    QDir().mkpath(StandardPaths::preferences());
    // Removing a file that does not exist merely returns false, which is the normal case on a
    // first run.
    QFile::remove(StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist"));
    return domain;
}

// Every key `defaults` announces, in order.
struct ChangeLog {
    explicit ChangeLog(UserDefaults &defaults)
    {
        // The lambda holds this object's address and the connection ends with `defaults`, not with
        // the log. The log must therefore stay where it was built, and nothing may be announced
        // once it is gone.
        QObject::connect(&defaults, &UserDefaults::changed, &defaults, [this](const QString &key) { keys << key; });
    }
    // Hands over the keys and leaves an empty list, so each expectation sees just what was
    // announced since the previous take().
    QStringList take() { return std::exchange(keys, {}); }
    QStringList keys;
};

// Reads the file from disk rather than asking the store, so it shows what a save really wrote. A
// root that is not a dictionary comes back as an empty map.
QVariantMap fileContents(const UserDefaults &defaults)
{
    return PropertyList::readFile(defaults.filePath()).toMap();
}

} // namespace

TEST(UserDefaults, ArgumentDomainWinsAndIsNeverSaved)
{
    const QString domain = freshDomain();
    // A dash starts a key and the next item is its value, even when that value has a dash itself:
    // "-offset" "-5" gives -5. A value that parses as a property list fragment takes its type, so
    // "<true/>" is a bool, while "7" and the malformed "<b>bold" stay text. "stray" follows a
    // finished pair and has no dash, so it becomes no key.
    const QStringList arguments{QStringLiteral("app"),     QStringLiteral("-speed"),  QStringLiteral("7"),
                                QStringLiteral("-flag"),   QStringLiteral("<true/>"), QStringLiteral("-count"),
                                QStringLiteral("<integer>3</integer>"),               QStringLiteral("-label"),
                                QStringLiteral("<b>bold"), QStringLiteral("-offset"), QStringLiteral("-5"),
                                QStringLiteral("stray")};
    {
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, arguments);
        // This key is also given as an argument. The write must land in the saved domain although
        // reads go on showing 7.
        defaults.set(QStringLiteral("speed"), 1);
        defaults.set(QStringLiteral("kept"), QStringLiteral("yes"));

        EXPECT_EQ(defaults.value(QStringLiteral("speed")), QVariant(QStringLiteral("7")));
        // The argument is the text "7", and the typed read converts it just as it would a stored
        // text.
        EXPECT_EQ(defaults.integerValue(QStringLiteral("speed")), 7);
        EXPECT_EQ(defaults.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
        EXPECT_EQ(defaults.value(QStringLiteral("count")).metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 3);
        EXPECT_EQ(defaults.value(QStringLiteral("label")), QVariant(QStringLiteral("<b>bold")));
        EXPECT_EQ(defaults.integerValue(QStringLiteral("offset")), -5);
        EXPECT_FALSE(defaults.value(QStringLiteral("stray")).isValid());
        EXPECT_EQ(defaults.dictionaryRepresentation().value(QStringLiteral("speed")), QVariant(QStringLiteral("7")));
        // The saved layer alone: speed is the 1 that was set, not the 7 from the arguments, and
        // the other argument keys do not appear.
        EXPECT_EQ(defaults.persistentDomain(),
                  (QVariantMap{{QStringLiteral("speed"), qlonglong(1)}, {QStringLiteral("kept"), QStringLiteral("yes")}}));

        defaults.sync();
        EXPECT_EQ(fileContents(defaults), defaults.persistentDomain());
    }
    // Opened without the arguments, so what they covered shows again: speed reads 1, and flag,
    // which was never set, is gone.
    UserDefaults later(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    EXPECT_EQ(later.value(QStringLiteral("speed")), QVariant(qlonglong(1)));
    EXPECT_FALSE(later.value(QStringLiteral("flag")).isValid());
}

TEST(UserDefaults, RegisteredDefaultsAreTheLastFallback)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, kNoArguments);
    defaults.registerDefaults({{QStringLiteral("volume"), 5}, {QStringLiteral("name"), QStringLiteral("Station")}});
    EXPECT_EQ(defaults.value(QStringLiteral("volume")), QVariant(qlonglong(5)));
    // A registered default beats the fallback passed to the call. The 99 would appear only if no
    // layer knew the key.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("volume"), 99), 5);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("volume"))) << "a registered default is not stored";

    defaults.set(QStringLiteral("volume"), 8);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("volume")), 8);
    EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("volume")));
    // Removing takes away the stored 8 and uncovers the registered 5 beneath it; the default
    // itself cannot be removed this way.
    defaults.remove(QStringLiteral("volume"));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("volume")), 5);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("volume")));

    EXPECT_EQ(defaults.stringValue(QStringLiteral("missing"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_FALSE(defaults.value(QStringLiteral("missing")).isValid());
    // Registered defaults stay out of the domain that gets saved, yet the merged dictionary on the
    // next line includes them.
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
    EXPECT_EQ(defaults.dictionaryRepresentation().value(QStringLiteral("name")), QVariant(QStringLiteral("Station")));
}

TEST(UserDefaults, TypedReadsCoerceAsTheOriginalDid)
{
    // One stored value and the results of reading it in four ways.
    struct Case {
        const char *name;
        QVariant stored;
        bool asBool;
        qlonglong asInteger;
        double asDouble;
        QString asString;
    };
    // Defaults asked for: false, -1, -1.5 and "default", so a refused coercion shows.
    const QString none = QStringLiteral("default");
    // Numbers lose their fraction toward zero as integers: 2.75 gives 2 and -2.75 gives -2. Text
    // is trimmed before it is read as a number, so " 12 " gives 12, but the string read keeps the
    // spaces. Words such as YES count for bool reads alone, so their numeric reads fall back to -1
    // and -1.5. Data, dates and arrays are refused by all four reads. 1e300 does not fit a 64-bit
    // integer, so just its integer read falls back.
    const Case cases[] = {
        {"true", true, true, 1, 1.0, QStringLiteral("1")},
        {"false", false, false, 0, 0.0, QStringLiteral("0")},
        {"integer 0", 0, false, 0, 0.0, QStringLiteral("0")},
        {"integer 42", 42, true, 42, 42.0, QStringLiteral("42")},
        {"real 1.0", 1.0, true, 1, 1.0, QStringLiteral("1")},
        {"real 2.75", 2.75, true, 2, 2.75, QStringLiteral("2.75")},
        {"real -2.75", -2.75, true, -2, -2.75, QStringLiteral("-2.75")},
        {"real 0.0", 0.0, false, 0, 0.0, QStringLiteral("0")},
        {"text YES", QStringLiteral("YES"), true, -1, -1.5, QStringLiteral("YES")},
        {"text yes", QStringLiteral("yes"), true, -1, -1.5, QStringLiteral("yes")},
        {"text true", QStringLiteral("true"), true, -1, -1.5, QStringLiteral("true")},
        {"text NO", QStringLiteral("NO"), false, -1, -1.5, QStringLiteral("NO")},
        {"text 1", QStringLiteral("1"), true, 1, 1.0, QStringLiteral("1")},
        {"text 0", QStringLiteral("0"), false, 0, 0.0, QStringLiteral("0")},
        {"text padded", QStringLiteral(" 12 "), true, 12, 12.0, QStringLiteral(" 12 ")},
        {"text 3.9", QStringLiteral("3.9"), true, 3, 3.9, QStringLiteral("3.9")},
        {"text -7", QStringLiteral("-7"), true, -7, -7.0, QStringLiteral("-7")},
        {"text banana", QStringLiteral("banana"), false, -1, -1.5, QStringLiteral("banana")},
        {"data", QByteArray("1"), false, -1, -1.5, none},
        {"date", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC), false, -1, -1.5, none},
        {"array", QVariantList{true}, false, -1, -1.5, none},
        {"real too large", 1e300, true, -1, 1e300, QStringLiteral("1e+300")},
    };
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, kNoArguments);
    const QString key = QStringLiteral("k");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same key serves for each row, so a row also proves that the value before it was
        // fully replaced, whatever its kind.
        defaults.set(key, c.stored);
        EXPECT_EQ(defaults.boolValue(key, false), c.asBool);
        EXPECT_EQ(defaults.integerValue(key, -1), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleValue(key, -1.5), c.asDouble);
        EXPECT_EQ(defaults.stringValue(key, none), c.asString);
    }
    // With the key gone the caller's fallbacks come back unchanged, here with values that differ
    // from those used in the loop.
    defaults.remove(key);
    EXPECT_TRUE(defaults.boolValue(key, true));
    EXPECT_EQ(defaults.integerValue(key, 9), 9);
}

TEST(UserDefaults, ValueKeepsTheStoredTypeAndTypedReadsOfOtherKindsNeedThatType)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, kNoArguments);
    const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // These three could all pass for the number one. The type checks below make sure that storing
    // does not merge them into a single kind.
    defaults.set(QStringLiteral("flag"), true);
    defaults.set(QStringLiteral("one"), 1);
    defaults.set(QStringLiteral("oneReal"), 1.0);
    defaults.set(QStringLiteral("when"), when);
    // The length is given because the data starts with a NUL, where a plain literal would end.
    defaults.set(QStringLiteral("blob"), QByteArray("\x00\x01", 2));
    // A string list goes in but a general list comes out: arrayValue() below returns a
    // QVariantList of the same texts.
    defaults.set(QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    defaults.set(QStringLiteral("nested"), QVariantMap{{QStringLiteral("x"), QVariantList{1, 2}}});

    EXPECT_EQ(defaults.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(defaults.value(QStringLiteral("one")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(defaults.value(QStringLiteral("oneReal")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(defaults.dateValue(QStringLiteral("when")), when);
    EXPECT_EQ(defaults.dataValue(QStringLiteral("blob")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("names")), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(defaults.dictionaryValue(QStringLiteral("nested")).value(QStringLiteral("x")).toList().size(), 2);

    // These reads do not convert. A number asked for as a date gives an invalid one, a list asked
    // for as data gives the caller's "none", and a list and a dictionary asked for as each other
    // come back empty.
    EXPECT_FALSE(defaults.dateValue(QStringLiteral("one")).isValid());
    EXPECT_EQ(defaults.dataValue(QStringLiteral("names"), "none"), QByteArray("none"));
    EXPECT_TRUE(defaults.arrayValue(QStringLiteral("nested")).isEmpty());
    EXPECT_TRUE(defaults.dictionaryValue(QStringLiteral("names")).isEmpty());

    // A URL has no property list type and a key must not hold a NUL. Both are refused at set(), so
    // the caller learns of it at once and not at a later save.
    EXPECT_THROW(defaults.set(QStringLiteral("url"), QUrl(QStringLiteral("https://example.com"))), PlatformError);
    EXPECT_THROW(defaults.set(QStringLiteral("nul") + QChar(0), true), PlatformError);
    // The refused write left nothing behind in memory.
    EXPECT_FALSE(defaults.value(QStringLiteral("url")).isValid());
}

TEST(UserDefaults, ChangedFiresOncePerRealChange)
{
    const QStringList arguments{QStringLiteral("app"), QStringLiteral("-forced"), QStringLiteral("1")};
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, arguments);
    ChangeLog log(defaults);
    const QString key = QStringLiteral("k");

    defaults.set(key, 1);
    EXPECT_EQ(log.take(), QStringList{key});
    // An int and a qlonglong of the same value are stored alike, so neither of these writes counts
    // as a change.
    defaults.set(key, 1);
    defaults.set(key, qlonglong(1));
    EXPECT_EQ(log.take(), QStringList());
    defaults.set(key, true);  // the same number, another kind
    EXPECT_EQ(log.take(), QStringList{key});
    defaults.set(key, 1.0);
    EXPECT_EQ(log.take(), QStringList{key});
    // Lists and dictionaries are compared by content, however deep. The second, separately built
    // but equal list is silent, which leaves one key for the two calls.
    defaults.set(key, QVariantList{1, QVariantMap{{key, true}}});
    defaults.set(key, QVariantList{1, QVariantMap{{key, true}}});
    EXPECT_EQ(log.take(), QStringList{key});
    // The second removal finds nothing to remove and stays silent.
    defaults.remove(key);
    defaults.remove(key);
    EXPECT_EQ(log.take(), QStringList{key});

    // A default that shows through announces itself; one that equals the stored value does not.
    defaults.registerDefaults({{key, 3}});
    EXPECT_EQ(log.take(), QStringList{key});
    // The key now has a stored value, but a reader saw 3 before and sees 3 after, so there is
    // nothing to announce.
    defaults.set(key, 3);
    EXPECT_EQ(log.take(), QStringList());
    defaults.set(key, QVariant());  // removes, and the default still reads 3
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_FALSE(defaults.persistentDomain().contains(key));

    // The argument domain hides the stored value: nothing a reader sees changes.
    defaults.set(QStringLiteral("forced"), 5);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("forced")), 1);
}

TEST(UserDefaults, WholeDomainReplaceAnnouncesEachChangedKey)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, kNoArguments);
    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("b"), 2);
    // Created after the two writes above, so it records the replacement alone.
    ChangeLog log(defaults);

    // From a=1, b=2 to b=2, c=3: a disappears and c is new, so both are announced, while b keeps
    // its value and is not. The expected list also fixes the order of the keys.
    defaults.setPersistentDomain({{QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}});
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(defaults.persistentDomain(),
              (QVariantMap{{QStringLiteral("b"), qlonglong(2)}, {QStringLiteral("c"), qlonglong(3)}}));

    // An import with a value that cannot be stored changes nothing.
    EXPECT_THROW(defaults.setPersistentDomain({{QStringLiteral("d"), QUrl()}}), PlatformError);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(defaults.persistentDomain().size(), 2);

    // Reset.
    defaults.setPersistentDomain({});
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    defaults.sync();
    // Clearing is a change that must be saved too, or the old keys would return at the next start.
    EXPECT_EQ(fileContents(defaults), QVariantMap());
}

TEST(UserDefaults, ChangesReachTheFileOnTheNextEventLoopTurnAndSurviveANewInstance)
{
    const QString domain = freshDomain();
    const QDateTime when(QDate(2023, 7, 8), QTime(9, 10, 11), Qt::UTC);
    // One value for each of several kinds. The true, 1 and 1.0 would expose a save that mixes up
    // bool, integer and real, and the ü one that loses the encoding.
    const QVariantMap expected{{QStringLiteral("flag"), true},
                               {QStringLiteral("count"), qlonglong(1)},
                               {QStringLiteral("ratio"), 1.0},
                               {QStringLiteral("when"), when},
                               {QStringLiteral("blob"), QByteArray("\xff\x00", 2)},
                               {QStringLiteral("list"), QVariantList{QStringLiteral("ü"), false}}};
    UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    // The event loop does not turn during this loop, so the writes are gathered into one save, and
    // waiting for the file to appear is enough.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        defaults.set(it.key(), it.value());
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(defaults.filePath()); }));
    EXPECT_EQ(defaults.filePath(), StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist"));
    // Compared as XML text because there true, 1 and 1.0 are written as different elements, so a
    // changed kind shows even where comparing the values would call them equal.
    EXPECT_TRUE(PropertyList::toData(expected, PropertyList::Format::Xml) ==
                PropertyList::toData(fileContents(defaults), PropertyList::Format::Xml));

    // The first instance is still alive, so these values come from the file and not from anything
    // left by its destruction.
    UserDefaults second(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    EXPECT_EQ(second.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(second.value(QStringLiteral("count")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(second.value(QStringLiteral("ratio")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(second.dateValue(QStringLiteral("when")), when);
    EXPECT_EQ(second.dataValue(QStringLiteral("blob")), QByteArray("\xff\x00", 2));
    EXPECT_EQ(second.arrayValue(QStringLiteral("list")), expected.value(QStringLiteral("list")).toList());
}

TEST(UserDefaults, DestroyingFlushesWhatTheEventLoopHasNotSavedYet)
{
    const QString domain = freshDomain();
    {
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        // Neither sync() nor a turn of the event loop follows, so the destructor alone can bring
        // this value to the file.
        defaults.set(QStringLiteral("last"), QStringLiteral("words"));
    }
    UserDefaults later(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    EXPECT_EQ(later.stringValue(QStringLiteral("last")), QStringLiteral("words"));
}

// Saves are written in the background, one after another: the file ends with
// the newest values, never an older save written over a newer one, and sync()
// waits for every save queued before it.
TEST(UserDefaults, BackgroundSavesKeepTheirOrder)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    const QString blob = QString(20000, QLatin1Char('x')); // makes each write take a moment
    for (int i = 1; i <= 30; ++i) {
        defaults.set(QStringLiteral("count"), i);
        // Three keys, blob0 to blob2, take turns, so the first three rounds make the file grow.
        // From round four the text is unchanged and the new count is what causes a save.
        defaults.set(QStringLiteral("blob") + QString::number(i % 3), blob);
        QCoreApplication::processEvents(); // one save per turn of the event loop
    }
    ASSERT_TRUE(test::waitFor([&] {
        // The existence test comes first so that the file is not read before the first save has
        // created it. 30 is the last count set, and an older save finishing late would put a
        // smaller one back.
        return QFile::exists(defaults.filePath()) && fileContents(defaults).value(QStringLiteral("count")) == qlonglong(30);
    }));
    defaults.set(QStringLiteral("count"), 31);
    // This turn starts a save of 31 in the background. The check after sync() does not wait or
    // retry, so sync() must not return before that save is on disk.
    QCoreApplication::processEvents();
    defaults.sync();
    EXPECT_EQ(fileContents(defaults).value(QStringLiteral("count")), qlonglong(31));
}

TEST(UserDefaults, ReadOnlyDomainReadsTheCompanionsFileAndRefusesWrites)
{
    const QString companion = freshDomain() + QStringLiteral(".companion");
    // freshDomain() clears this test's own domain and not the companion's, whose file is simply
    // written anew here.
    const QString path = StandardPaths::preferences() + QLatin1Char('/') + companion + QStringLiteral(".plist");
    PropertyList::writeFile(path, QVariantMap{{QStringLiteral("stationName"), QStringLiteral("Photo 1")}},
                            PropertyList::Format::Xml);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are kept, since even a rewrite with equal values could change the file and
    // would count as a write.
    const QByteArray before = file.readAll();
    file.close();

    UserDefaults view(companion, UserDefaults::Access::ReadOnly, kNoArguments);
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.stringValue(QStringLiteral("stationName")), QStringLiteral("Photo 1"));
    ChangeLog log(view);
    // Setting an invalid value means removal and an empty map means reset. Both must be refused
    // like a plain write, and not pass quietly because they add nothing.
    for (const auto &write : std::initializer_list<std::function<void()>>{
             [&] { view.set(QStringLiteral("stationName"), QStringLiteral("Mine")); },
             [&] { view.set(QStringLiteral("stationName"), QVariant()); },
             [&] { view.remove(QStringLiteral("stationName")); },
             [&] { view.setPersistentDomain({}); }}) {
        try {
            write();
            // Reached only if the write did not throw. The try block replaces EXPECT_THROW so that
            // the domain of the error can be checked as well.
            ADD_FAILURE() << "a read-only domain took a write";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("UserDefaults"));
        }
    }
    // With nothing to save, sync() must return without an exception on a read-only domain and
    // leave the file alone.
    view.sync();
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(view.stringValue(QStringLiteral("stationName")), QStringLiteral("Photo 1"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(UserDefaults, UnreadableFileIsKeptAsideAndSaveFailuresAreReported)
{
    const QString domain = freshDomain();
    const QString path = StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist");
    // Cut short, emptied (what a full disk left), not a dictionary.
    for (const QByteArray &damaged : {QByteArray("<plist><dict><key>a</key>"), QByteArray(),
                                      PropertyList::toData(QVariantList{qlonglong(1)}, PropertyList::Format::Xml)}) {
        SCOPED_TRACE(damaged.toStdString());
        {
            // The inner scope closes the file, so the damaged bytes are on disk before the store
            // loads them.
            QFile broken(path);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(damaged);
        }
        // Has to exist before the store, because the warning about the unreadable file is given
        // while loading.
        test::MessageCapture warnings;
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        EXPECT_TRUE(defaults.persistentDomain().isEmpty());
        const QString keptAs = defaults.unreadableFileKeptAs();
        EXPECT_TRUE(keptAs.startsWith(path + QStringLiteral(".damaged-"))) << keptAs.toStdString();
        QFile kept(keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy kept aside must match byte for byte, so that a user's settings can still be
        // rescued from it by hand.
        EXPECT_EQ(kept.readAll(), damaged);
        EXPECT_TRUE(warnings.contains(keptAs));
        // After the damaged file is set aside the domain works as an empty one, and the new save
        // takes the old path.
        defaults.set(QStringLiteral("a"), 1);
        defaults.sync();
        EXPECT_EQ(fileContents(defaults), (QVariantMap{{QStringLiteral("a"), qlonglong(1)}}));
        // Each round cleans up its own copy.
        ASSERT_TRUE(QFile::remove(keptAs));
    }
    {
        // The last round left a good file holding a=1, so this load has nothing to set aside.
        UserDefaults readable(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        EXPECT_TRUE(readable.unreadableFileKeptAs().isEmpty());
    }
    {
        // Full disk: the old file stays whole and the failure is told.
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        QStringList failures;
        QObject::connect(&defaults, &UserDefaults::saveFailed, &defaults,
                         [&failures](const QString &description) { failures << description; });
        test::MessageCapture warnings;
        // 8000 characters cannot fit into the limit set below, which allows the present file size
        // plus 100 bytes.
        defaults.set(QStringLiteral("long"), QString(8000, QLatin1Char('x')));
        {
            const test::FileSizeLimit limit(before.size() + 100);
            ASSERT_TRUE(limit.isActive());
            // A save fails in two ways that are told differently: sync() throws to its caller,
            // while a save started by the event loop has no caller to throw to and reports through
            // saveFailed. The next write sets off the second kind.
            EXPECT_THROW(defaults.sync(), PlatformError);
            defaults.set(QStringLiteral("more"), 2);
            ASSERT_TRUE(test::waitFor([&] { return !failures.isEmpty(); }));
        }
        EXPECT_EQ(defaults.lastSaveFailure(), failures.last());
        EXPECT_TRUE(warnings.contains(failures.last()));
        // Must be read while `defaults` is alive. Its destructor flushes unsaved changes, and with
        // the limit lifted that save could go through and replace the old bytes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }

    // A folder where the file belongs: the save fails, says so, and is tried again.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    QStringList failures;
    QObject::connect(&defaults, &UserDefaults::saveFailed, &defaults,
                     [&failures](const QString &description) { failures << description; });
    defaults.set(QStringLiteral("b"), 2);
    ASSERT_TRUE(test::waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.first().contains(path)) << failures.first().toStdString();
    // The folder is still in the way, so an explicit save fails as well.
    EXPECT_THROW(defaults.sync(), PlatformError);
    ASSERT_TRUE(QDir(path).removeRecursively());
    // No new write precedes this call. The failed saves must have left b marked as unsaved, or
    // sync() would find nothing to do and the file would stay missing.
    defaults.sync();
    EXPECT_EQ(fileContents(defaults), (QVariantMap{{QStringLiteral("b"), qlonglong(2)}}));
}

TEST(UserDefaults, DomainMustBeAPlainFileName)
{
    // The name becomes part of a path in the preferences folder. With a slash, "a/b" would point
    // into a subfolder and "../escape" out of the folder altogether. Access is read-only here, so
    // the check must apply even where nothing will be written.
    for (const char *name : {"", ".", "..", "../escape", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(UserDefaults(QString::fromLatin1(name), UserDefaults::Access::ReadOnly, kNoArguments),
                     PlatformError);
    }
}

TEST(UserDefaults, ALoadedDomainIsAlwaysSaveable)
{
    // A binary list can hold control characters, which the XML the domain is
    // saved in cannot: kept, they made every later save fail, and every later
    // change was lost at the next start.
    const QString domain = freshDomain();
    const QString path = StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist");
    // Two entries can be kept: a tab is allowed in XML, and the plain list is harmless. The other
    // three hold a control character in the key, in the text and in a nested text.
    const QVariantMap stored{
        {QStringLiteral("kept"), QStringLiteral("fine\ttext")},
        {QStringLiteral("bell\u0007key"), qlonglong(1)},
        {QStringLiteral("text"), QStringLiteral("escape \u001b[31m")},
        {QStringLiteral("deep"), QVariantList{QVariantMap{{QStringLiteral("x"), QStringLiteral("\u0001")}}}},
        {QStringLiteral("list"), QVariantList{qlonglong(2), QStringLiteral("two")}},
    };
    PropertyList::writeFile(path, stored, PropertyList::Format::Binary);

    UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    // An entry is dropped as a whole: the one bad text inside "deep" costs the full top-level key,
    // while its neighbours stay.
    EXPECT_EQ(defaults.persistentDomain(),
              (QVariantMap{{QStringLiteral("kept"), QStringLiteral("fine\ttext")},
                           {QStringLiteral("list"), QVariantList{qlonglong(2), QStringLiteral("two")}}}));
    EXPECT_EQ(defaults.droppedOnLoad().size(), 3);
    EXPECT_TRUE(defaults.droppedOnLoad().first().startsWith(QStringLiteral("\"bell\\u0007key\": ")))
        << defaults.droppedOnLoad().first().toStdString();
    // The write makes sure that sync() has something to save, which is the step that would fail if
    // a control character had been kept.
    defaults.set(QStringLiteral("later"), QStringLiteral("change"));
    EXPECT_NO_THROW(defaults.sync());

    UserDefaults restarted(domain, UserDefaults::Access::ReadWrite, kNoArguments);
    EXPECT_EQ(restarted.stringValue(QStringLiteral("later")), QStringLiteral("change"));
    EXPECT_EQ(restarted.stringValue(QStringLiteral("kept")), QStringLiteral("fine\ttext"));
    // The file was rewritten from the kept entries alone, so a second load finds nothing more to
    // drop.
    EXPECT_TRUE(restarted.droppedOnLoad().isEmpty());
}

TEST(UserDefaults, FuzzedSettingsFilesLoadIntoASaveableDomain)
{
    const QString domain = freshDomain();
    const QString path = StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist");
    const QVariantMap sample{
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qlonglong(3)},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("name"), QStringLiteral("Station \u00fc")},
        {QStringLiteral("when"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC)},
        {QStringLiteral("blob"), QByteArray("\x01\x02", 2)},
        {QStringLiteral("list"), QVariantList{qlonglong(1), QStringLiteral("a"), QVariantMap{{QStringLiteral("k"), false}}}},
    };
    // The same settings in both formats, so the mutations reach the XML reader as well as the
    // binary one.
    const QList<QByteArray> seeds{PropertyList::toData(sample, PropertyList::Format::Xml),
                                  PropertyList::toData(sample, PropertyList::Format::Binary)};
    const QList<QByteArray> dictionary{"<key>", "</key>", "<string>", "<dict>", "<array>", "<integer>", "\x01",
                                       "\x5F", "\xA2", "\xD1"};
    test::fuzz(seeds, [&](const QByteArray &bytes) {
        {
            // Closed by the end of the scope, before the store reads the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        // Taken before the probe is added, whatever the bytes turned into: a full domain, a part
        // of it or an empty one.
        const QVariantMap loaded = defaults.persistentDomain();
        // Marks the domain as changed, so sync() really writes even if the load gave nothing.
        defaults.set(QStringLiteral("fuzzProbe"), qlonglong(1));
        ASSERT_NO_THROW(defaults.sync());
        // What was loaded comes back after a restart as it was read before it.
        UserDefaults restarted(domain, UserDefaults::Access::ReadWrite, kNoArguments);
        QVariantMap expected = loaded;
        expected.insert(QStringLiteral("fuzzProbe"), qlonglong(1));
        // As XML text the comparison covers the kind of each value too, so an integer that came
        // back as a real would be noticed.
        EXPECT_TRUE(PropertyList::toData(restarted.persistentDomain(), PropertyList::Format::Xml)
                    == PropertyList::toData(expected, PropertyList::Format::Xml));
        // A save must never write something that the next load would have to throw away.
        EXPECT_TRUE(restarted.droppedOnLoad().isEmpty());
    }, dictionary);
}
