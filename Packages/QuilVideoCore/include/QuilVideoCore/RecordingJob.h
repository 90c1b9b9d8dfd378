#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quil {

// The ticket of one take: what is needed to compose it into a master and place
// its upload copy, plus the progress the job queue keeps. A plain value.
struct RecordingJob {
    // Failed: the last processing failed; the ticket, take and feature movie
    // are kept so that a later start can try again (VideoJobQueue::kMaxAttempts).
    enum class State { Recording, AwaitingTrim, Queued, Processing, Failed };

    struct UploadTarget {
        QString rootPath;
        std::optional<QString> dailySubfolder;
        QString site;
        std::optional<QString> quilSetName;

        friend bool operator==(const UploadTarget &, const UploadTarget &) = default;
    };

    // The arguments of a new job; the rest is set by the constructor.
    struct Setup {
        QUuid id;
        std::optional<QString> customerID;
        QDateTime recordedAt;
        QString mastersRootPath;
        QString dayFolderName;
        QUrl rawURL;
        std::optional<QString> scriptPath;
        QString pipelineDescription;
        std::optional<QString> introPath;
        std::optional<QString> outroPath;
        std::optional<double> outputWidth;
        std::optional<double> outputHeight;
        std::optional<double> thumbnailTimestamp;
        bool overwrite = false;
        bool removeWorkingFiles = false;
        bool prepareForUpload = false;
        std::optional<UploadTarget> uploadTarget;
        std::optional<QString> uploadUnavailableReason;
        bool wantsTrim = false;
        std::optional<QString> quilCopyFolderPath;
    };

    RecordingJob() = default;
    // seq 0, state awaitingTrim or queued by `wantsTrim`, featureURL = rawURL.
    explicit RecordingJob(Setup setup);

    QUuid id;
    qint64 seq = 0;
    State state = State::Queued;
    std::optional<QString> customerID;
    QDateTime recordedAt;
    QString mastersRootPath;
    QString dayFolderName;
    QUrl rawURL;
    QUrl featureURL;
    std::optional<QString> savedMasterPath;
    std::optional<bool> wantsTrim;
    std::optional<QString> quilCopyFolderPath;
    std::optional<bool> interruptedUnrecoverable;
    std::optional<QString> scriptPath;
    QString pipelineDescription;
    std::optional<QString> introPath;
    std::optional<QString> outroPath;
    std::optional<double> outputWidth;
    std::optional<double> outputHeight;
    std::optional<double> thumbnailTimestamp;
    bool overwrite = false;
    bool removeWorkingFiles = false;
    bool prepareForUpload = false;
    std::optional<UploadTarget> uploadTarget;
    std::optional<QString> uploadUnavailableReason;
    // How often processing this job has failed; absent before the first failure.
    std::optional<qint64> failureCount;

    friend bool operator==(const RecordingJob &, const RecordingJob &) = default;

    static inline const QString ticketExtension = QStringLiteral("ticket");

    // The working file's URL with ".ticket" appended: the ticket lies beside it.
    static QUrl ticketURL(const QUrl &rawURL);
    QUrl ticketURL() const { return ticketURL(rawURL); }

    // "C1234 #7", or "NoID #0" without a customer.
    QString logLabel() const;

    static QString stateName(State state);
    static std::optional<State> stateFromName(const QString &name);

    // The ticket form: one pretty-printed JSON object with sorted keys, absent
    // optionals left out, the ID in upper case, recordedAt as
    // "yyyy-MM-ddTHH:mm:ssZ" in UTC.
    QByteArray toTicket() const;
    // Throws RecordDecodingError when a required key is missing or of the wrong
    // type, the state or ID is not valid, recordedAt is not in the written form,
    // or a URL is not a file URL.
    static RecordingJob fromTicket(const QByteArray &json);
};

} // namespace quil
