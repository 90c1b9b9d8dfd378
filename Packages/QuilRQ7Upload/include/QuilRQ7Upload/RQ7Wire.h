#pragma once

#include "QuilRQ7Upload/RQ7UploadConfig.h"

#include <QuilPlatform/CancelToken.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace quil {

// The one place that speaks HTTP to the RQ7 upload service: writes "data.xml"
// and a multipart body into a private body file, posts it with libcurl from a
// worker thread, and judges the answer. Keeps no state between calls.
class RQ7Wire {
public:
    RQ7Wire() = delete;

    struct FilePart {
        QString name; // form field
        QString filePath;
        friend bool operator==(const FilePart &, const FilePart &) = default;
    };

    struct Response {
        std::optional<QString> status;
        std::optional<QString> message;
        std::optional<QString> host;
        friend bool operator==(const Response &, const Response &) = default;
    };

    // How one call talks to the network; production passes the defaults.
    struct Transport {
        // Extra CA certificates to trust (PEM file); empty keeps the system store only.
        QString caBundle;
        // Where body files are written; empty: bodyFolder().
        QString bodyFolder;
        // Idle limits: a transfer slower than 1 byte/s for this long is given up.
        std::chrono::seconds movieLowSpeedTime{600};
        std::chrono::seconds photoLowSpeedTime{120};
        std::chrono::seconds connectTimeout{30};
        // Boundary and body-file names; fresh UUIDs when unset (tests fix them).
        std::function<QString()> makeUuid;
    };

    using Progress = std::function<void(qint64 sent, qint64 expected)>;

    // Posts one job (a photo, or a movie with its thumbnail) and returns the
    // answer of an accepted upload; throws RQ7UploadError for every failure,
    // including cancellation through `token` (transport, "cancelled").
    // The body is written and sent on a worker thread; the body file is gone
    // when this returns or throws.
    static QCoro::Task<Response> upload(QString primaryPath, bool isMovie, QString code, QList<FilePart> parts,
                                        RQ7UploadConfig config, Transport transport, Progress progress,
                                        CancelToken token);

    // Uploads of this process whose thread has not ended yet; any thread.
    static int transfersRunning();
    // Blocks until every upload thread of this process has ended, at most
    // `bound`; whether they all did. Cancel them first (their tokens): a
    // cancelled transfer ends within about a second. Any thread.
    static bool waitForTransfers(std::chrono::milliseconds bound);

    static QList<std::pair<QString, QString>> metadataFields(const QString &code, const QDateTime &captureTime,
                                                             const RQ7UploadConfig &config);
    static QString xmlEscaped(const QString &text);
    static QString metadataXML(const QList<std::pair<QString, QString>> &fields);
    // Creates the body file exclusively with mode 0600 (an existing file at the
    // path is removed first) and streams each part's file in 1 MiB chunks.
    static void writeBody(const QString &bodyPath, const QString &boundary, const QString &dataXml,
                          const QList<FilePart> &parts); // throws RQ7UploadError (io)
    static Response parseResponse(const QByteArray &answer);
    static bool isAccepted(const std::optional<QString> &status);
    // Judges an answer (HTTP status and parsed body); throws RQ7UploadError.
    static Response judge(long httpStatus, const Response &response);

    // The private per-user folder of body files (mode 0700), created on demand.
    static QString bodyFolder();
    // Whether a name is one of our body files ("rq7-" … ".body").
    static bool isBodyFileName(const QString &name);
    // Removes the body files in `folder` that no call of this process is
    // sending: what a killed process left behind.
    static void sweepBodyFiles(const QString &folder);
};

} // namespace quil
