/*
 * Keeps records of finished uploads in memory, by key, and mirrors them to a JSON file. The
 * constructor loads the file; set() and prune() change the map and schedule a save, whose delay
 * gathers several changes into one write. encode() and decode() are counterparts and must agree on
 * the four member names and on the date form. If the file can't be opened or decoded in full, the
 * index starts empty.
 */
#include "QuilRQ7Upload/RQ7DoneIndex.h"

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quil {

namespace {

const QString kAccount = QStringLiteral("account");
const QString kLocationID = QStringLiteral("locationID");
const QString kSetID = QStringLiteral("setID");
const QString kUploadedAt = QStringLiteral("uploadedAt");

// An internet date-time with whole seconds, as the file is written; anything
// else makes the file unreadable as a whole.
std::optional<QDateTime> parseDate(const QString &text)
{
    // The pattern is tested first because Qt::ISODate on its own accepts more, such as a date
    // without a time or fractions of a second. It also makes the zone part compulsory.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // Brings times with an offset to UTC: "2024-05-01T10:00:00+02:00" becomes 08:00:00 UTC.
    return date.toUTC();
}

} // namespace

RQ7DoneIndex::RQ7DoneIndex(QString fileURL, Clock &clock)
    : m_fileURL(std::move(fileURL))
    , m_clock(clock)
{
    QFile file(m_fileURL);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto records = decode(file.readAll()))
        m_records = std::move(*records);
}

RQ7DoneIndex::~RQ7DoneIndex() = default;

void RQ7DoneIndex::set(const RQ7DoneRecord &record, const QString &key)
{
    // Replaces a record already stored under this key, so the last call wins.
    m_records.insert(key, record);
    scheduleSave();
}

std::optional<RQ7DoneRecord> RQ7DoneIndex::record(const QString &key) const
{
    const auto found = m_records.constFind(key);
    if (found == m_records.cend())
        return std::nullopt;
    return found.value();
}

QStringList RQ7DoneIndex::accountLabels() const
{
    QStringList labels;
    for (const RQ7DoneRecord &record : m_records)
        labels << record.accountLabel();
    labels.removeDuplicates();
    labels.sort();
    return labels;
}

// Removes a record only if its key is not in names and it is no newer than the cutoff. With a
// maxAge of 3600 s at 12:00:00, an unlisted record from 11:30:00 stays, while one from exactly
// 11:00:00 goes.
void RQ7DoneIndex::prune(const QSet<QString> &names, std::chrono::seconds maxAge)
{
    const qsizetype before = m_records.size();
    const QDateTime cutoff = m_clock.now().addSecs(-maxAge.count());
    m_records.removeIf([&](const auto &entry) {
        return !names.contains(entry.key()) && !(entry.value().uploadedAt > cutoff);
    });
    // Comparing sizes is enough, since removal is the only change made here.
    if (m_records.size() != before)
        scheduleSave();
}

void RQ7DoneIndex::scheduleSave()
{
    // Further changes join the pending save, because save() encodes the map as it stands when the
    // delay ends. The delay runs from the first change and isn't extended by later ones.
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    m_saveTask.start([this](CancelToken token) { return saveLater(std::move(token)); });
}

QCoro::Task<> RQ7DoneIndex::saveLater(CancelToken token)
{
    try {
        co_await m_clock.sleep(kSaveDelay, token);
    } catch (const CancellationError &) {
        co_return; // the index went before its save was due
    }
    // Reset whether or not the write succeeds, so that the next change can schedule another save.
    m_saveScheduled = false;
    save();
}

void RQ7DoneIndex::save()
{
    try {
        FileSystem::createFolder(QFileInfo(m_fileURL).absolutePath());
        FileSystem::writeAtomically(m_fileURL, encode(m_records));
    } catch (const PlatformError &) {
        // Silent by design: the records stay in memory and the next change tries again.
    }
}

QByteArray RQ7DoneIndex::encode(const QMap<QString, RQ7DoneRecord> &records)
{
    // QJsonObject keeps its members in name order, so the file is written sorted.
    QJsonObject root;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const RQ7DoneRecord &record = it.value();
        // UTC gives the text its closing "Z", and the time is cut, not rounded, to whole seconds:
        // 10:15:30.750 is written as "10:15:30Z", a form parseDate() accepts.
        QDateTime whole = record.uploadedAt.toUTC();
        whole.setTime(QTime(whole.time().hour(), whole.time().minute(), whole.time().second()));
        root.insert(it.key(), QJsonObject{{kAccount, record.account},
                                          {kLocationID, record.locationID},
                                          {kSetID, record.setID},
                                          {kUploadedAt, whole.toString(Qt::ISODate)}});
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<QMap<QString, RQ7DoneRecord>> RQ7DoneIndex::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, RQ7DoneRecord> records;
    const QJsonObject root = document.object();
    // A single entry of the wrong form rejects the whole file, so the caller gets either all
    // records or none.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject object = it.value().toObject();
        for (const QString &member : {kAccount, kLocationID, kSetID, kUploadedAt}) {
            // Catches a missing member too, since value() then returns an undefined value, which
            // is not a string.
            if (!object.value(member).isString())
                return std::nullopt;
        }
        const std::optional<QDateTime> uploadedAt = parseDate(object.value(kUploadedAt).toString());
        if (!uploadedAt)
            return std::nullopt;
        records.insert(it.key(), RQ7DoneRecord{object.value(kSetID).toString(), object.value(kAccount).toString(),
                                               object.value(kLocationID).toString(), *uploadedAt});
    }
    return records;
}

} // namespace quil
