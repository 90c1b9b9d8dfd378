/*
 * Checks that a recording job survives being written as a JSON ticket and read back, and that the
 * reader refuses what it could not restore exactly. The tests build a job from one of two
 * fixtures, turn it into ticket bytes, and either compare the job read back or first edit the
 * ticket, as a JSON object or as raw text, to reach one rule of the reader. Refusals are judged by
 * the kind and the key of the caught decoding error. The tests share nothing but the process time
 * zone, which one of them changes and puts back.
 */
#include <QuilVideoCore/RecordDecodingError.h>
#include <QuilVideoCore/RecordingJob.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <limits>
#include <optional>

using namespace quil;

namespace {

// Sets a handful of fields and leaves the rest at the defaults of Setup, so a ticket made from it
// shows which keys are written even for a bare job. Several tests compare with these literal
// values or search for them in the ticket text, so a change here must be carried into them.
RecordingJob::Setup minimalSetup()
{
    RecordingJob::Setup s;
    s.id = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    // Whole seconds in UTC: a ticket keeps no fraction of a second, so a time with one would make
    // the round-trip comparisons unequal.
    s.recordedAt = QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7), QTimeZone::utc());
    s.mastersRootPath = QStringLiteral("/srv/Masters");
    s.dayFolderName = QStringLiteral("20261215");
    s.rawURL = QUrl::fromLocalFile(QStringLiteral("/data/Recording/myRecordedMovie_20261215_094107.mp4"));
    s.pipelineDescription = QStringLiteral("Built-in");
    return s;
}

// Fills the optional fields too, so that a field lost in writing or reading shows up as an unequal
// job. Because wantsTrim is true the job starts as AwaitingTrim, which FullTicketRoundTrips
// expects to find in the ticket.
RecordingJob fullJob()
{
    RecordingJob::Setup s = minimalSetup();
    s.customerID = QStringLiteral("C1234");
    s.scriptPath = QStringLiteral("/opt/compose.sh");
    s.introPath = QStringLiteral("/media/intro.mov");
    s.outroPath = QStringLiteral("/media/outro.mov");
    s.outputWidth = 1920;
    s.outputHeight = 1080;
    s.thumbnailTimestamp = 2.5;
    s.overwrite = true;
    s.removeWorkingFiles = true;
    s.prepareForUpload = true;
    s.uploadTarget = RecordingJob::UploadTarget{QStringLiteral("/home/Shared/Upload"), QStringLiteral("20261215"),
                                                QStringLiteral("site1"), QStringLiteral("Set A")};
    s.uploadUnavailableReason = QStringLiteral("none");
    s.wantsTrim = true;
    s.quilCopyFolderPath = QStringLiteral("/home/Shared/Copy");
    RecordingJob job(s);
    job.seq = 7;
    job.savedMasterPath = QStringLiteral("/srv/Masters/20261215/C1234_m001.mp4");
    job.interruptedUnrecoverable = true;
    // The constructor has made featureURL equal to rawURL; a different path here shows that the
    // ticket keeps the two apart.
    job.featureURL = QUrl::fromLocalFile(QStringLiteral("/data/Recording/trimmed.mp4"));
    return job;
}

// Parses the bytes the job really writes, so tests see the keys and JSON types as stored and can
// edit a ticket that is valid in everything else.
QJsonObject ticketObject(const RecordingJob &job)
{
    return QJsonDocument::fromJson(job.toTicket()).object();
}

// Hands the caught error back by value so the caller can check its kind and key. If the ticket is
// read after all, the failure is recorded first and NotAnObject is returned merely because
// something must be; a test expecting that very kind therefore still fails.
RecordDecodingError readError(const QByteArray &bytes)
{
    try {
        RecordingJob::fromTicket(bytes);
    } catch (const RecordDecodingError &error) {
        return error;
    }
    ADD_FAILURE() << "ticket was read: " << bytes.toStdString();
    return RecordDecodingError(RecordDecodingError::Kind::NotAnObject);
}

} // namespace

TEST(RecordingJob, NewJobStartsByItsTrimWish)
{
    RecordingJob::Setup s = minimalSetup();
    const RecordingJob queued(s);
    EXPECT_EQ(queued.state, RecordingJob::State::Queued);
    EXPECT_EQ(queued.seq, 0);
    // Until a trimmed file is set, the feature is the raw take itself.
    EXPECT_EQ(queued.featureURL, queued.rawURL);
    // The field can also be absent, so this asks for a present false, not just for something that
    // is not true.
    EXPECT_EQ(queued.wantsTrim, false);
    EXPECT_EQ(queued.savedMasterPath, std::nullopt);
    EXPECT_EQ(queued.interruptedUnrecoverable, std::nullopt);
    s.wantsTrim = true;
    EXPECT_EQ(RecordingJob(s).state, RecordingJob::State::AwaitingTrim);
}

TEST(RecordingJob, LogLabelAndTicketName)
{
    RecordingJob job(minimalSetup());
    // Without a customer ID the label falls back to NoID; the number after the hash is seq, which
    // is 0 until it is set.
    EXPECT_EQ(job.logLabel(), QStringLiteral("NoID #0"));
    job.customerID = QStringLiteral("C1234");
    job.seq = 7;
    EXPECT_EQ(job.logLabel(), QStringLiteral("C1234 #7"));
    // The suffix goes after the whole file name, extension included, so a .mp4 and a .mov of the
    // same base name get tickets of their own.
    EXPECT_EQ(job.ticketURL(), QUrl::fromLocalFile(
                                   QStringLiteral("/data/Recording/myRecordedMovie_20261215_094107.mp4.ticket")));
    EXPECT_EQ(RecordingJob::ticketURL(QUrl::fromLocalFile(QStringLiteral("/x/a b.mov"))).toLocalFile(),
              QStringLiteral("/x/a b.mov.ticket"));
}

TEST(RecordingJob, TicketOfAMinimalJobHasExactlyTheAlwaysWrittenKeys)
{
    const QByteArray ticket = RecordingJob(minimalSetup()).toTicket();
    // An unset optional is left out, not written as null. The search runs over the raw bytes, so
    // no value in the fixture may contain that word.
    EXPECT_FALSE(ticket.contains("null"));
    const QJsonObject o = QJsonDocument::fromJson(ticket).object();
    // Comparing the full list catches a dropped key as well as an optional that starts to be
    // written. QJsonObject gives its keys sorted, so the expected list must be sorted too.
    EXPECT_EQ(o.keys(), (QStringList{"dayFolderName", "featureURL", "id", "mastersRootPath", "overwrite",
                                     "pipelineDescription", "prepareForUpload", "rawURL", "recordedAt",
                                     "removeWorkingFiles", "seq", "state", "wantsTrim"}));
    // The fixture gives the ID in lower case; the ticket holds it in upper case and without the
    // braces that QUuid adds by default.
    EXPECT_EQ(o.value("id").toString(), QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(o.value("recordedAt").toString(), QStringLiteral("2026-12-15T09:41:07Z"));
    EXPECT_EQ(o.value("rawURL").toString(), QStringLiteral("file:///data/Recording/myRecordedMovie_20261215_094107.mp4"));
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("queued"));
    EXPECT_TRUE(o.value("seq").isDouble());
    // Keys are written sorted, one member per line.
    EXPECT_LT(ticket.indexOf("\"dayFolderName\""), ticket.indexOf("\"featureURL\""));
    EXPECT_LT(ticket.indexOf("\"seq\""), ticket.indexOf("\"state\""));
    // Thirteen members on lines of their own need at least thirteen line breaks, while compact
    // JSON would have none.
    EXPECT_GT(ticket.count('\n'), 12);
}

TEST(RecordingJob, FullTicketRoundTrips)
{
    const RecordingJob job = fullJob();
    const QJsonObject o = ticketObject(job);
    EXPECT_EQ(o.value("uploadTarget").toObject().keys(),
              (QStringList{"dailySubfolder", "quilSetName", "rootPath", "site"}));
    EXPECT_EQ(o.value("outputWidth").toDouble(), 1920);
    EXPECT_EQ(o.value("seq").toInteger(), 7);
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("awaitingTrim"));
    // This comparison is only as strong as the job's equality, which
    // JobsDifferingOnlyInSeqAreNotEqual checks for seq and for the upload target.
    EXPECT_EQ(RecordingJob::fromTicket(job.toTicket()), job);
}

TEST(RecordingJob, FileURLsAreWrittenAsTheirAbsoluteString)
{
    RecordingJob::Setup s = minimalSetup();
    s.rawURL = QUrl::fromLocalFile(QStringLiteral("/data/Recording/take one \u00e9.mp4"));
    const RecordingJob job(s);
    const QJsonObject o = ticketObject(job);
    // The space becomes %20, and the accented letter, C3 A9 in UTF-8, becomes %C3%A9.
    EXPECT_EQ(o.value("rawURL").toString(), QStringLiteral("file:///data/Recording/take%20one%20%C3%A9.mp4"));
    EXPECT_EQ(o.value("featureURL").toString(), o.value("rawURL").toString());
    EXPECT_EQ(RecordingJob::fromTicket(job.toTicket()), job);
}

// Every path a ticket names comes back byte for byte, whatever it holds: a
// "#" or "?" must not turn into a fragment or a query, nor "%" into an escape.
TEST(RecordingJob, EveryPathRoundTripsThroughTheTicket)
{
    // Names with characters that mean something in a URL. One of them, a%23b%2Fc%.mov, holds text
    // that only looks escaped: decoded once too often it would turn into a#b/c%.mov, a file in
    // another folder.
    const QStringList names{
        QStringLiteral("take#1.mov"),
        QStringLiteral("take?x=1.mov"),
        QStringLiteral("100%.mov"),
        QStringLiteral("a%23b%2Fc%.mov"),
        QStringLiteral("take one.mov"),
        QStringLiteral("#?%&;=+ @[]!$'(),*:.mov"),
        QStringLiteral("caf\u00e9 \u65e5\u672c.mov"),
        QStringLiteral("cafe\u0301.mov"), // decomposed: stays decomposed
        QStringLiteral("\\back\\slash.mov"),
        QStringLiteral("a\tb\nc.mov"),
        QStringLiteral(" lead and trail .mov"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The second folder puts the same characters in the directory part, where a path cut at
        // the hash would lose the file name altogether.
        for (const QString &folder : {QStringLiteral("/data/Recording"), QStringLiteral("/data/Rec#ording?/%20")}) {
            RecordingJob::Setup s = minimalSetup();
            s.rawURL = QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
            RecordingJob job(s);
            // A path different from rawURL, so that mixing up the two keys would show.
            job.featureURL = QUrl::fromLocalFile(folder + QStringLiteral("/Trimmed/") + name);
            const RecordingJob back = RecordingJob::fromTicket(job.toTicket());
            // Compared as bytes: the composed letter is C3 A9 and the decomposed one 65 CC 81, so
            // a reader that normalised names would fail here although both look alike.
            EXPECT_EQ(back.rawURL.toLocalFile().toUtf8(), (folder + QLatin1Char('/') + name).toUtf8());
            EXPECT_EQ(back.featureURL.toLocalFile().toUtf8(), (folder + QStringLiteral("/Trimmed/") + name).toUtf8());
            // The ticket's own name is derived from the raw path, so the special characters have
            // to survive that step as well.
            EXPECT_EQ(back.ticketURL().toLocalFile().toUtf8(), (folder + QLatin1Char('/') + name + QStringLiteral(".ticket")).toUtf8());
            EXPECT_EQ(back, job);
        }
    }
}

// A writer that left a take's "#", "?", "%", spaces or letters unescaped still
// names that take: a file URL has no fragment or query.
TEST(RecordingJob, AnUnescapedPathInATicketReadsAsThatPath)
{
    // Each case pairs the URL text found in a ticket with the local path it must name. In
    // take?x=1#a#b.mov neither the question mark nor either hash ends the path, and in 100%.mov
    // the percent sign stays because no two hex digits follow it.
    const struct {
        const char *text;
        QString path;
    } cases[] = {
        {"file:///data/Recording/take#1.mov", QStringLiteral("/data/Recording/take#1.mov")},
        {"file:///data/Recording/take?x=1#a#b.mov", QStringLiteral("/data/Recording/take?x=1#a#b.mov")},
        {"file:///data/Rec#ording/take.mov", QStringLiteral("/data/Rec#ording/take.mov")},
        {"file:///data/Recording/100%.mov", QStringLiteral("/data/Recording/100%.mov")},
        {"file:///data/Recording/take one.mov", QStringLiteral("/data/Recording/take one.mov")},
        {"file:///data/Recording/caf\u00e9.mov", QStringLiteral("/data/Recording/caf\u00e9.mov")},
        {"file:///data/Recording/cafe\u0301.mov", QStringLiteral("/data/Recording/cafe\u0301.mov")},
        // What this application writes: escaped, and read as before.
        {"file:///data/Recording/take%231%3F%25.mov", QStringLiteral("/data/Recording/take#1?%.mov")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QJsonObject o = ticketObject(RecordingJob(minimalSetup()));
        // Only the two URLs of a valid ticket are replaced, so nothing else can cause a refusal.
        o.insert(QStringLiteral("rawURL"), QString::fromUtf8(c.text));
        o.insert(QStringLiteral("featureURL"), QString::fromUtf8(c.text));
        const RecordingJob job = RecordingJob::fromTicket(QJsonDocument(o).toJson());
        EXPECT_EQ(job.rawURL.toLocalFile().toUtf8(), c.path.toUtf8());
        EXPECT_EQ(job.featureURL.toLocalFile().toUtf8(), c.path.toUtf8());
        // Writing escapes the path, so the second ticket differs in text from the first; the job
        // must still be the same, or re-saving would change which take it names.
        EXPECT_EQ(RecordingJob::fromTicket(job.toTicket()), job) << "written again, it reads the same";
    }
}

TEST(RecordingJob, RecordedAtLosesItsFractionOfASecond)
{
    RecordingJob::Setup s = minimalSetup();
    // 09:41:07.250 is written as 09:41:07Z, so the job read back is a quarter of a second earlier
    // and unequal. Code that compares a job with its ticket must start from whole seconds.
    s.recordedAt = s.recordedAt.addMSecs(250);
    const RecordingJob job(s);
    const RecordingJob back = RecordingJob::fromTicket(job.toTicket());
    EXPECT_NE(back, job);
    EXPECT_EQ(back.recordedAt, QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7), QTimeZone::utc()));
}

TEST(RecordingJob, RecordedAtReadsBackInUtcWhateverTheLocalZone)
{
    // 02:30 UTC is 02:30 on the wall clock of a zone whose clocks skip that
    // hour on that day: a reader that passed through local time lost the ticket.
    const QByteArray savedTZ = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ when tzset runs, hence the call here and again after the
    // old value is back.
    tzset();
    RecordingJob::Setup s = minimalSetup();
    s.recordedAt = QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0), QTimeZone::utc());
    const RecordingJob job(s);
    const QByteArray ticket = job.toTicket();
    std::optional<RecordingJob> back;
    // The error is caught here, not left to end the test, so that the time zone is restored on
    // this path too. The ASSERT below also has to come after the restore, since it leaves the test
    // when it fails.
    try {
        back = RecordingJob::fromTicket(ticket);
    } catch (const RecordDecodingError &error) {
        ADD_FAILURE() << error.what();
    }
    // A null array means TZ was not set before. It is then removed, because an empty TZ is not the
    // same as none.
    if (savedTZ.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTZ);
    tzset();
    EXPECT_TRUE(ticket.contains("\"2026-03-29T02:30:00Z\""));
    ASSERT_TRUE(back);
    // Compares the instant by itself, so a shift of an hour or two would be seen in milliseconds
    // before the whole jobs are compared.
    EXPECT_EQ(back->recordedAt.toMSecsSinceEpoch(), job.recordedAt.toMSecsSinceEpoch());
    EXPECT_EQ(*back, job);
}

TEST(RecordingJob, ReaderAcceptsLowerCaseIDsEscapedSlashesAndUnknownKeys)
{
    // These edits work on the raw text because QJsonDocument would not write escaped slashes by
    // itself.
    QByteArray ticket = RecordingJob(minimalSetup()).toTicket();
    ticket.replace("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ticket.replace("file:///data/", "file:\\/\\/\\/data\\/");
    ticket.replace("\"seq\"", "\"extra\": [1, 2],\n    \"seq\"");
    const RecordingJob back = RecordingJob::fromTicket(ticket);
    EXPECT_EQ(back, RecordingJob(minimalSetup()));
}

TEST(RecordingJob, AbsentOptionalsReadAsAbsent)
{
    QJsonObject o = ticketObject(RecordingJob(minimalSetup()));
    // A new job writes this key, yet the reader does without it and reports no value instead of
    // false. A null, as on the next line, also counts as absent.
    o.remove("wantsTrim");
    o.insert("interruptedUnrecoverable", QJsonValue::Null);
    const RecordingJob back = RecordingJob::fromTicket(QJsonDocument(o).toJson());
    EXPECT_EQ(back.wantsTrim, std::nullopt);
    EXPECT_EQ(back.interruptedUnrecoverable, std::nullopt);
}

TEST(RecordingJob, StrictReaderRefusals)
{
    using Kind = RecordDecodingError::Kind;
    // One refusal: the text shown in the trace, the single edit made to a valid ticket, and the
    // kind and key the error must carry.
    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> change;
        Kind kind;
        const char *key;
    };
    // MissingKey stands for an absent key, WrongType for a value of another JSON type or a
    // fraction where an integer belongs, and InvalidValue for text of the right type that does not
    // fit. The ID in braces must be refused although QUuid itself would parse it. For the upload
    // target the error names the inner key, site, and not uploadTarget.
    const Case cases[] = {
        {"no overwrite", [](QJsonObject &o) { o.remove("overwrite"); }, Kind::MissingKey, "overwrite"},
        {"no removeWorkingFiles", [](QJsonObject &o) { o.remove("removeWorkingFiles"); }, Kind::MissingKey, "removeWorkingFiles"},
        {"no prepareForUpload", [](QJsonObject &o) { o.remove("prepareForUpload"); }, Kind::MissingKey, "prepareForUpload"},
        {"no pipelineDescription", [](QJsonObject &o) { o.remove("pipelineDescription"); }, Kind::MissingKey, "pipelineDescription"},
        {"no id", [](QJsonObject &o) { o.remove("id"); }, Kind::MissingKey, "id"},
        {"no featureURL", [](QJsonObject &o) { o.remove("featureURL"); }, Kind::MissingKey, "featureURL"},
        {"state in other case", [](QJsonObject &o) { o.insert("state", "Queued"); }, Kind::InvalidValue, "state"},
        {"unknown state", [](QJsonObject &o) { o.insert("state", "done"); }, Kind::InvalidValue, "state"},
        {"id not a UUID", [](QJsonObject &o) { o.insert("id", "C1234"); }, Kind::InvalidValue, "id"},
        {"id in braces", [](QJsonObject &o) { o.insert("id", "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"); }, Kind::InvalidValue, "id"},
        {"date with fraction", [](QJsonObject &o) { o.insert("recordedAt", "2026-12-15T09:41:07.250Z"); }, Kind::InvalidValue, "recordedAt"},
        {"date with offset", [](QJsonObject &o) { o.insert("recordedAt", "2026-12-15T09:41:07+01:00"); }, Kind::InvalidValue, "recordedAt"},
        {"impossible date", [](QJsonObject &o) { o.insert("recordedAt", "2026-13-45T09:41:07Z"); }, Kind::InvalidValue, "recordedAt"},
        {"seq as text", [](QJsonObject &o) { o.insert("seq", "7"); }, Kind::WrongType, "seq"},
        {"seq with fraction", [](QJsonObject &o) { o.insert("seq", 7.5); }, Kind::WrongType, "seq"},
        {"overwrite as number", [](QJsonObject &o) { o.insert("overwrite", 1); }, Kind::WrongType, "overwrite"},
        {"wantsTrim as text", [](QJsonObject &o) { o.insert("wantsTrim", "yes"); }, Kind::WrongType, "wantsTrim"},
        {"target without site", [](QJsonObject &o) { o.insert("uploadTarget", QJsonObject{{"rootPath", "/x"}}); }, Kind::MissingKey, "site"},
        {"raw URL not a file", [](QJsonObject &o) { o.insert("rawURL", "https://example.org/a.mp4"); }, Kind::InvalidValue, "rawURL"},
    };
    const QJsonObject good = ticketObject(RecordingJob(minimalSetup()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the edits do not add up.
        QJsonObject o = good;
        c.change(o);
        const auto error = readError(QJsonDocument(o).toJson());
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.key(), QString::fromUtf8(c.key));
    }
    // Text that is not JSON and valid JSON that is a list give the same kind.
    EXPECT_EQ(readError("not json").kind(), Kind::NotAnObject);
    EXPECT_EQ(readError("[1]").kind(), Kind::NotAnObject);
}

TEST(RecordingJob, NumbersAndTextsThatWouldNotComeBackAreRefused)
{
    using Kind = RecordDecodingError::Kind;
    const QByteArray good = RecordingJob(minimalSetup()).toTicket();
    // The seq cases search for exactly this text. If the layout changed, replace would find
    // nothing and they would read an unaltered ticket, so the test stops here instead.
    ASSERT_TRUE(good.contains("\"seq\": 0,"));
    // Works on text so that digits reach the reader as given; a QJsonValue would already have
    // turned 1e300 or 7.0 into a number of its own. The copy keeps good unchanged for the next
    // case.
    const auto withSeq = [&good](const char *seq) {
        QByteArray ticket = good;
        return ticket.replace("\"seq\": 0,", "\"seq\": " + QByteArray(seq) + ",");
    };
    // Below the range rounds to exactly -2^63 and was taken as that; -2^63
    // itself cannot be told from those once read, and no queue numbers a job so.
    for (const char *seq : {"-9223372036854775809", "-9223372036854775810", "-9223372036854777000",
                            "-9223372036854775808", "9223372036854775808", "-1e19", "1e300", "7.5"}) {
        SCOPED_TRACE(seq);
        const auto error = readError(withSeq(seq));
        EXPECT_EQ(error.kind(), Kind::WrongType);
        EXPECT_EQ(error.key(), QStringLiteral("seq"));
    }
    // The smallest and largest values that are accepted. A double has 53 bits of precision and
    // would round both to a power of two, so exact equality shows that they are read as integers.
    EXPECT_EQ(RecordingJob::fromTicket(withSeq("-9223372036854775807")).seq, std::numeric_limits<qint64>::min() + 1);
    EXPECT_EQ(RecordingJob::fromTicket(withSeq("9223372036854775807")).seq, std::numeric_limits<qint64>::max());
    // A written fraction of zero is still a whole number, unlike 7.5 above.
    EXPECT_EQ(RecordingJob::fromTicket(withSeq("7.0")).seq, 7);

    // A lone surrogate escape would be saved again as the bytes of U+FFFD.
    for (const char *escape : {"\\ud800", "\\udfff", "\\udc00\\ud800", "\\ud83d"}) {
        SCOPED_TRACE(escape);
        QByteArray ticket = good;
        ticket.replace("\"rawURL\": \"file:///data/", "\"rawURL\": \"file:///data/" + QByteArray(escape));
        const auto error = readError(ticket);
        EXPECT_EQ(error.kind(), Kind::InvalidValue);
        EXPECT_EQ(error.key(), QStringLiteral("rawURL"));
    }
    QByteArray inCustomerID = good;
    inCustomerID.replace("\"seq\"", "\"customerID\": \"C\\ud800\",\n    \"seq\"");
    EXPECT_EQ(readError(inCustomerID).key(), QStringLiteral("customerID"));

    // A proper pair is a character like any other.
    QByteArray paired = good;
    // D83D followed by DE00 is U+1F600, whose UTF-8 bytes are F0 9F 98 80.
    paired.replace("\"seq\"", "\"customerID\": \"C\\ud83d\\ude00\",\n    \"seq\"");
    const RecordingJob back = RecordingJob::fromTicket(paired);
    EXPECT_EQ(back.customerID, QString::fromUtf8("C\xf0\x9f\x98\x80"));
    EXPECT_EQ(RecordingJob::fromTicket(back.toTicket()), back);
}

TEST(RecordingJob, StateNamesAreExact)
{
    EXPECT_EQ(RecordingJob::stateFromName(QStringLiteral("awaitingTrim")), RecordingJob::State::AwaitingTrim);
    // The lookup does not fold case, and an unknown name gives no value.
    EXPECT_EQ(RecordingJob::stateFromName(QStringLiteral("AwaitingTrim")), std::nullopt);
    EXPECT_EQ(RecordingJob::stateName(RecordingJob::State::Processing), QStringLiteral("processing"));
}

TEST(RecordingJob, JobsDifferingOnlyInSeqAreNotEqual)
{
    RecordingJob a(minimalSetup());
    RecordingJob b = a;
    EXPECT_EQ(a, b);
    b.seq = 1;
    EXPECT_NE(a, b);
    RecordingJob c = a;
    c.uploadTarget = RecordingJob::UploadTarget{QStringLiteral("/r"), std::nullopt, QString(), std::nullopt};
    RecordingJob d = c;
    d.uploadTarget->quilSetName = QString();
    // An absent set name and an empty one are different targets, so equality must not treat them
    // as the same.
    EXPECT_NE(c, d);
}

TEST(RecordingJob, AFailedJobKeepsItsStateAndCountInTheTicket)
{
    RecordingJob job(minimalSetup());
    // A count of zero is not written; the key appears once a failure has been counted.
    EXPECT_FALSE(ticketObject(job).contains(QStringLiteral("failureCount"))) << "older tickets stay as they were";
    job.state = RecordingJob::State::Failed;
    job.failureCount = 2;
    const QJsonObject o = ticketObject(job);
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("failed"));
    EXPECT_EQ(o.value("failureCount").toInteger(), 2);
    EXPECT_EQ(RecordingJob::fromTicket(job.toTicket()), job);
}
