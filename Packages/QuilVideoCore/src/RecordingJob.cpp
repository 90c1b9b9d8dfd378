/*
 * Turns a recording job into its JSON ticket and back. fromTicket parses the bytes, refuses broken
 * text anywhere in the object, then reads field by field through the strict json readers and the
 * parsers for dates, UUIDs and file URLs; the first bad value ends it with a RecordDecodingError.
 * toTicket is its mirror, so a key or format changed in one must change in the other, and a key
 * that is required on reading must always be written. The constructor sets up a new job, and
 * ticketURL derives the ticket's place from the raw movie's.
 */
#include "QuilVideoCore/RecordingJob.h"

#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace quil {

namespace {

using Kind = RecordDecodingError::Kind;


QString isoDate(const QDateTime &date)
{
    // Converted to UTC first, because the "Z" is only appended as text. Milliseconds are dropped,
    // so a job read back may differ from the one written by less than a second.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QDateTime parseIsoDate(const QString &text, const QString &key)
{
    // \z rather than $, which would also let a final line break through.
    static const QRegularExpression form(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\\z"));
    if (!form.match(text).hasMatch())
        throw RecordDecodingError(Kind::InvalidValue, key);
    // Read straight into UTC: a detour through local time fails, or shifts by an
    // hour, for wall-clock times that the local zone skips.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    const QDateTime date(day, time, QTimeZone::utc());
    // The pattern checks the shape alone: "2024-02-30T10:00:00Z" matches it, but has no valid day
    // and is refused here.
    if (!day.isValid() || !time.isValid() || !date.isValid())
        throw RecordDecodingError(Kind::InvalidValue, key);
    return date;
}

QUuid parseUuid(const QString &text, const QString &key)
{
    // The form is checked first because QUuid::fromString is looser, taking braces too, and
    // answers bad text with a null UUID instead of an error. Both letter cases pass; toTicket
    // writes upper case.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        throw RecordDecodingError(Kind::InvalidValue, key);
    return QUuid::fromString(text);
}

// A file URL as any writer may have left it. A file URL has no query and no
// fragment: a "?" or "#" the writer did not escape belongs to the path, as
// does a "%" that starts no escape, so the path comes back byte for byte.
QUrl parseFileUrl(const QString &text, const QString &key)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile())
        throw RecordDecodingError(Kind::InvalidValue, key);
    if (url.hasQuery() || url.hasFragment()) {
        QString path = url.path(QUrl::FullyDecoded);
        if (url.hasQuery())
            path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
        if (url.hasFragment())
            path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
        url.setQuery(QString());
        url.setFragment(QString());
        // The path is already decoded, so it is set as literal text: a "%", "?" or "#" in it is
        // escaped by QUrl and not parsed a second time.
        url.setPath(path, QUrl::DecodedMode);
    }
    // A file URL without a path names no file, so it is refused like any other bad value.
    if (url.toLocalFile().isEmpty())
        throw RecordDecodingError(Kind::InvalidValue, key);
    return url;
}

// A lone surrogate escape ("\\ud800") reads into a text that no file name
// and no ticket written again can hold: it would come back as other bytes.
// Refused for every text of the ticket, keys included; the error names the
// ticket's key that holds it.
bool holdsLoneSurrogate(const QJsonValue &value)
{
    // The temporary string lives to the end of this statement, long enough for the view on it.
    if (value.isString())
        return !QStringView(value.toString()).isValidUtf16();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue &item) { return holdsLoneSurrogate(item); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Object keys are text too, so they are checked beside their values, at any depth.
            // Numbers, booleans and null hold no text and fall through to false.
            if (!QStringView(it.key()).isValidUtf16() || holdsLoneSurrogate(it.value()))
                return true;
        }
    }
    return false;
}

void refuseLoneSurrogates(const QJsonObject &ticket)
{
    for (auto it = ticket.begin(); it != ticket.end(); ++it) {
        // Only the outermost key is named: a broken "site" inside the upload target is reported as
        // "uploadTarget". Keys that fromTicket does not read are checked as well.
        if (!QStringView(it.key()).isValidUtf16() || holdsLoneSurrogate(it.value()))
            throw RecordDecodingError(Kind::InvalidValue, it.key());
    }
}

QJsonObject uploadTargetObject(const RecordingJob::UploadTarget &target)
{
    QJsonObject o;
    o.insert(QStringLiteral("rootPath"), target.rootPath);
    // An absent value leaves its key out instead of writing null; uploadTargetFrom reads either as
    // absent.
    json::insertIfPresent(o, QStringLiteral("dailySubfolder"), target.dailySubfolder);
    o.insert(QStringLiteral("site"), target.site);
    json::insertIfPresent(o, QStringLiteral("quilSetName"), target.quilSetName);
    return o;
}

RecordingJob::UploadTarget uploadTargetFrom(const QJsonObject &o)
{
    RecordingJob::UploadTarget target;
    // An error from these readers names the inner key, such as "rootPath", without mentioning
    // "uploadTarget".
    target.rootPath = json::requiredString(o, QStringLiteral("rootPath"));
    target.dailySubfolder = json::optionalString(o, QStringLiteral("dailySubfolder"));
    target.site = json::requiredString(o, QStringLiteral("site"));
    target.quilSetName = json::optionalString(o, QStringLiteral("quilSetName"));
    return target;
}

} // namespace

// A new job waits for its trim or goes straight to the queue, depending on wantsTrim. Both URLs
// start as the same file: rawURL is copied because featureURL then takes the original by move.
// Members are initialised in the order of their declaration, not of this list, so rawURL must be
// declared before featureURL.
RecordingJob::RecordingJob(Setup s)
    : id(s.id),
      seq(0),
      state(s.wantsTrim ? State::AwaitingTrim : State::Queued),
      customerID(std::move(s.customerID)),
      recordedAt(std::move(s.recordedAt)),
      mastersRootPath(std::move(s.mastersRootPath)),
      dayFolderName(std::move(s.dayFolderName)),
      rawURL(s.rawURL),
      featureURL(std::move(s.rawURL)),
      wantsTrim(s.wantsTrim),
      quilCopyFolderPath(std::move(s.quilCopyFolderPath)),
      scriptPath(std::move(s.scriptPath)),
      pipelineDescription(std::move(s.pipelineDescription)),
      introPath(std::move(s.introPath)),
      outroPath(std::move(s.outroPath)),
      outputWidth(s.outputWidth),
      outputHeight(s.outputHeight),
      thumbnailTimestamp(s.thumbnailTimestamp),
      overwrite(s.overwrite),
      removeWorkingFiles(s.removeWorkingFiles),
      prepareForUpload(s.prepareForUpload),
      uploadTarget(std::move(s.uploadTarget)),
      uploadUnavailableReason(std::move(s.uploadUnavailableReason))
{
}

QUrl RecordingJob::ticketURL(const QUrl &rawURL)
{
    QUrl url = rawURL;
    // The extension is added after the movie's own, so "a.mov" and "a.mp4" get separate tickets.
    // path() and setPath() both work on decoded text by default, which keeps a "%" in the name
    // intact.
    url.setPath(rawURL.path() + QLatin1Char('.') + ticketExtension);
    return url;
}

QString RecordingJob::logLabel() const
{
    // Only an absent ID becomes "NoID": such a job with seq 7 reads "NoID #7". An empty ID stays
    // empty.
    return customerID.value_or(QStringLiteral("NoID")) + QStringLiteral(" #") + QString::number(seq);
}

// These names are stored in tickets: after a rename, fromTicket would refuse tickets that hold the
// old one.
QString RecordingJob::stateName(State state)
{
    switch (state) {
    case State::Recording:
        return QStringLiteral("recording");
    case State::AwaitingTrim:
        return QStringLiteral("awaitingTrim");
    case State::Queued:
        return QStringLiteral("queued");
    case State::Processing:
        return QStringLiteral("processing");
    case State::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<RecordingJob::State> RecordingJob::stateFromName(const QString &name)
{
    // A new state must be added here as well as in stateName; otherwise toTicket would write a
    // ticket that fromTicket refuses. The match is exact, letter case included.
    for (State state : {State::Recording, State::AwaitingTrim, State::Queued, State::Processing, State::Failed}) {
        if (stateName(state) == name)
            return state;
    }
    return std::nullopt;
}

QByteArray RecordingJob::toTicket() const
{
    // QJsonObject keeps its keys sorted, which is the order the ticket promises.
    QJsonObject o;
    // QUuid gives lower-case digits, hence the conversion.
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("seq"), seq);
    o.insert(QStringLiteral("state"), stateName(state));
    json::insertIfPresent(o, QStringLiteral("customerID"), customerID);
    o.insert(QStringLiteral("recordedAt"), isoDate(recordedAt));
    o.insert(QStringLiteral("mastersRootPath"), mastersRootPath);
    o.insert(QStringLiteral("dayFolderName"), dayFolderName);
    // Fully encoded, a "#" or "?" in the path is written as an escape, so parseFileUrl finds no
    // query or fragment when it reads the ticket.
    o.insert(QStringLiteral("rawURL"), rawURL.toString(QUrl::FullyEncoded));
    o.insert(QStringLiteral("featureURL"), featureURL.toString(QUrl::FullyEncoded));
    json::insertIfPresent(o, QStringLiteral("savedMasterPath"), savedMasterPath);
    // Absent and false stay distinct: false is written, absent leaves no key.
    json::insertIfPresent(o, QStringLiteral("wantsTrim"), wantsTrim);
    json::insertIfPresent(o, QStringLiteral("quilCopyFolderPath"), quilCopyFolderPath);
    json::insertIfPresent(o, QStringLiteral("interruptedUnrecoverable"), interruptedUnrecoverable);
    json::insertIfPresent(o, QStringLiteral("scriptPath"), scriptPath);
    o.insert(QStringLiteral("pipelineDescription"), pipelineDescription);
    json::insertIfPresent(o, QStringLiteral("introPath"), introPath);
    json::insertIfPresent(o, QStringLiteral("outroPath"), outroPath);
    json::insertIfPresent(o, QStringLiteral("outputWidth"), outputWidth);
    json::insertIfPresent(o, QStringLiteral("outputHeight"), outputHeight);
    json::insertIfPresent(o, QStringLiteral("thumbnailTimestamp"), thumbnailTimestamp);
    // These three are written even when false, since fromTicket requires their keys.
    o.insert(QStringLiteral("overwrite"), overwrite);
    o.insert(QStringLiteral("removeWorkingFiles"), removeWorkingFiles);
    o.insert(QStringLiteral("prepareForUpload"), prepareForUpload);
    if (uploadTarget)
        o.insert(QStringLiteral("uploadTarget"), uploadTargetObject(*uploadTarget));
    json::insertIfPresent(o, QStringLiteral("uploadUnavailableReason"), uploadUnavailableReason);
    json::insertIfPresent(o, QStringLiteral("failureCount"), failureCount);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

RecordingJob RecordingJob::fromTicket(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Covers bytes that are not JSON as well as valid JSON with an array at the top.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw RecordDecodingError(Kind::NotAnObject);
    const QJsonObject o = document.object();
    // Runs before any field is read, so broken text is reported ahead of a missing key or a wrong
    // type.
    refuseLoneSurrogates(o);

    // Filled step by step, but local: when a reader throws, no half-read job reaches the caller.
    RecordingJob job;
    job.id = parseUuid(json::requiredString(o, QStringLiteral("id")), QStringLiteral("id"));
    // A fraction such as 3.5 is refused as a wrong type, not rounded.
    job.seq = json::asInteger(json::required(o, QStringLiteral("seq")), QStringLiteral("seq"));
    const auto state = stateFromName(json::requiredString(o, QStringLiteral("state")));
    if (!state)
        throw RecordDecodingError(Kind::InvalidValue, QStringLiteral("state"));
    // Taken as written, not worked out from wantsTrim as for a new job.
    job.state = *state;
    job.customerID = json::optionalString(o, QStringLiteral("customerID"));
    job.recordedAt = parseIsoDate(json::requiredString(o, QStringLiteral("recordedAt")), QStringLiteral("recordedAt"));
    job.mastersRootPath = json::requiredString(o, QStringLiteral("mastersRootPath"));
    job.dayFolderName = json::requiredString(o, QStringLiteral("dayFolderName"));
    // The two URLs are read and checked separately, as they need not be equal once a job has moved
    // on from its start.
    job.rawURL = parseFileUrl(json::requiredString(o, QStringLiteral("rawURL")), QStringLiteral("rawURL"));
    job.featureURL = parseFileUrl(json::requiredString(o, QStringLiteral("featureURL")), QStringLiteral("featureURL"));
    job.savedMasterPath = json::optionalString(o, QStringLiteral("savedMasterPath"));
    job.wantsTrim = json::optionalBool(o, QStringLiteral("wantsTrim"));
    job.quilCopyFolderPath = json::optionalString(o, QStringLiteral("quilCopyFolderPath"));
    job.interruptedUnrecoverable = json::optionalBool(o, QStringLiteral("interruptedUnrecoverable"));
    job.scriptPath = json::optionalString(o, QStringLiteral("scriptPath"));
    job.pipelineDescription = json::requiredString(o, QStringLiteral("pipelineDescription"));
    job.introPath = json::optionalString(o, QStringLiteral("introPath"));
    job.outroPath = json::optionalString(o, QStringLiteral("outroPath"));
    job.outputWidth = json::optionalDouble(o, QStringLiteral("outputWidth"));
    job.outputHeight = json::optionalDouble(o, QStringLiteral("outputHeight"));
    job.thumbnailTimestamp = json::optionalDouble(o, QStringLiteral("thumbnailTimestamp"));
    job.overwrite = json::requiredBool(o, QStringLiteral("overwrite"));
    job.removeWorkingFiles = json::requiredBool(o, QStringLiteral("removeWorkingFiles"));
    job.prepareForUpload = json::requiredBool(o, QStringLiteral("prepareForUpload"));
    // A null target counts as none; a value of another type, such as a string, is refused by
    // asObject.
    if (const auto target = json::optional(o, QStringLiteral("uploadTarget")))
        job.uploadTarget = uploadTargetFrom(json::asObject(*target, QStringLiteral("uploadTarget")));
    job.uploadUnavailableReason = json::optionalString(o, QStringLiteral("uploadUnavailableReason"));
    // Read in two steps, because the json readers have no optional form for integers. No count
    // stays absent and does not become 0.
    if (const auto count = json::optional(o, QStringLiteral("failureCount")))
        job.failureCount = json::asInteger(*count, QStringLiteral("failureCount"));
    return job;
}

} // namespace quil
