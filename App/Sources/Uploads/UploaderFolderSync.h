#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

class DistributedNotificationCenter;

// Asks the companion HTTP uploader, over the session bus's notifications, for
// the folder it uploads from, and waits a bounded time for its answer.
//
// Any program of the session can post on the bus, so a reply counts only when
// the bus says it came from the connection that owns the uploader's
// well-known name, and only when it carries this request's identifier; every
// other reply is logged and ignored. Main thread.
class UploaderFolderSync {
public:
    struct Outcome {
        enum class Kind { folder, failed };
        Kind kind = Kind::failed;
        QString text; // the folder's path, or why there is none (a sentence for the operator)

        static Outcome folder(QString path) { return {Kind::folder, std::move(path)}; }
        static Outcome failed(QString why) { return {Kind::failed, std::move(why)}; }
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    static inline const QString kRequestName = QStringLiteral("quilEmailerNotification");
    static inline const QString kReplyName = QStringLiteral("quilHttpUploaderNotification");
    static inline const QString kAction = QStringLiteral("getToBeUploadedFolderPath");
    static inline const QString kUploaderApp = QStringLiteral("Quil-HttpUploader.app");
    static inline const QString kOurApp = QStringLiteral("QuilVideo.app");
    // The name the installed uploader takes on the session bus.
    static inline const QString kUploaderBusName = QStringLiteral("org.quil.HttpUploader");

    // The uploader's folder, or why not; never throws. `timeout` in seconds
    // (finite and positive; anything else counts as 3).
    static QCoro::Task<Outcome> requestFolder(double timeout);
    // The same on `center`, with the uploader known by `uploaderBusName`. The
    // center must outlive the request.
    static QCoro::Task<Outcome> requestFolder(DistributedNotificationCenter &center, double timeout,
                                              QString uploaderBusName);

    // The request's user info.
    static QVariantMap requestUserInfo(const QString &requestID);

    // What a reply's user info answers to request `requestID`: the trimmed
    // folder path as given (not yet checked), or the "answered without a
    // folder" failure; nothing when the reply is not an answer to this request
    // (`why` then says why, for the log).
    static std::optional<Outcome> answerOf(const QVariantMap &userInfo, const QString &requestID, QString *why = nullptr);

    // The outcome for a folder the uploader named: itself when it is an
    // existing directory at exactly that path, else the "does not exist" failure.
    static Outcome checkedFolder(const QString &path);

    static QString timeoutText(double timeout);
};

} // namespace quil
