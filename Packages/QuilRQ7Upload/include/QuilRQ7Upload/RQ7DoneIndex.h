#pragma once

#include "QuilRQ7Upload/RQ7DoneRecord.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace quil {

// A record of who uploaded each file of the doneUpload folder, kept in a
// small JSON file: one member per file name (its path within doneUpload),
// each an object of "account", "locationID", "setID" and "uploadedAt" (RFC
// 3339, UTC, whole seconds), written compactly with sorted names. Changes are
// saved together kSaveDelay after the first of them; failures to save are
// silent and memory stays authoritative. Owned by a host that wants it (the
// application has none); main thread only.
class RQ7DoneIndex {
public:
    static constexpr std::chrono::seconds kSaveDelay{1};

    // Reads the file; a missing, unreadable or malformed one gives no records.
    explicit RQ7DoneIndex(QString fileURL, Clock &clock = Clock::system());
    RQ7DoneIndex(const RQ7DoneIndex &) = delete;
    RQ7DoneIndex &operator=(const RQ7DoneIndex &) = delete;
    ~RQ7DoneIndex();

    const QString &fileURL() const { return m_fileURL; }
    const QMap<QString, RQ7DoneRecord> &records() const { return m_records; }

    void set(const RQ7DoneRecord &record, const QString &key);
    std::optional<RQ7DoneRecord> record(const QString &key) const;
    // The distinct account labels of all records, sorted.
    QStringList accountLabels() const;
    // Keeps the records of `names` and those younger than `maxAge`.
    void prune(const QSet<QString> &names, std::chrono::seconds maxAge);
    void scheduleSave();
    void save();
    bool isSaveScheduled() const { return m_saveScheduled; }

    // The file's bytes for `records`, and the records of such bytes (none when
    // anything in them is malformed).
    static QByteArray encode(const QMap<QString, RQ7DoneRecord> &records);
    static std::optional<QMap<QString, RQ7DoneRecord>> decode(const QByteArray &bytes);

private:
    QCoro::Task<> saveLater(CancelToken token);

    QString m_fileURL;
    Clock &m_clock;
    QMap<QString, RQ7DoneRecord> m_records;
    bool m_saveScheduled = false;
    AsyncTask m_saveTask; // last: cancelled first, so a save never outlives the index
};

} // namespace quil
