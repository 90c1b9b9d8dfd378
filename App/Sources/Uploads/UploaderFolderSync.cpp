/*
 * Sends one request over the notification bus and turns the first acceptable reply, or the
 * time-out, into an outcome. requestFolder() looks up who owns the uploader's bus name, starts
 * listening, posts the request and then waits on a completion that the observer and a timer both
 * try to settle. answerOf() decides whether a reply belongs to this request, and checkedFolder()
 * tests the path it names. A failure at any of these steps comes back as an outcome with a
 * sentence, not as an exception.
 */
#include "Uploads/UploaderFolderSync.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Completion.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/PlatformError.h>

#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace quil {

namespace {

const QString kNotRunning = QStringLiteral("Quil-HttpUploader is not running");

void logLine(const QString &line)
{
    Log::shared().info("upload", line);
}

// A missing key and a value that is not text both give nothing, which never equals an expected
// string, so malformed replies fail the comparisons in answerOf().
std::optional<QString> textAt(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace

QVariantMap UploaderFolderSync::requestUserInfo(const QString &requestID)
{
    return {
        {QStringLiteral("intendedApp"), kUploaderApp},
        {QStringLiteral("senderApp"), kOurApp},
        {QStringLiteral("action"), kAction},
        {QStringLiteral("requestID"), requestID},
    };
}

// Nothing means "keep waiting", while a failed outcome is a real answer that ends the wait. A
// value of " /srv/up " gives the folder "/srv/up"; a blank one gives a failure with the reply's
// error text, or "no folder set" when it has none.
std::optional<UploaderFolderSync::Outcome> UploaderFolderSync::answerOf(const QVariantMap &userInfo,
                                                                         const QString &requestID, QString *why)
{
    const auto ignore = [why](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (textAt(userInfo, QStringLiteral("replyToAction")) != kAction)
        return ignore("it answers another action");
    if (textAt(userInfo, QStringLiteral("intendedApp")) != kOurApp)
        return ignore("it is meant for another application");
    // Stricter than a companion might expect: without this request's
    // identifier a reply may belong to anyone's request.
    const auto context = userInfo.value(QStringLiteral("context"));
    // The identifier is looked for inside the nested context map, not at the top level where the
    // request carries it, and must match exactly, letter case included.
    if (context.typeId() != QMetaType::QVariantMap || textAt(context.toMap(), QStringLiteral("requestID")) != requestID)
        return ignore("it carries no or another request's identifier");
    const QString value = textAt(userInfo, QStringLiteral("value")).value_or(QString()).trimmed();
    if (!value.isEmpty())
        return Outcome::folder(value);
    const QString reason = textAt(userInfo, QStringLiteral("error")).value_or(QStringLiteral("no folder set"));
    return Outcome::failed(QStringLiteral("Quil-HttpUploader answered without a folder (%1)").arg(reason));
}

UploaderFolderSync::Outcome UploaderFolderSync::checkedFolder(const QString &path)
{
    // Used as given: a leading "~" is no home folder here.
    if (QFileInfo(path).isDir())
        return Outcome::folder(path);
    return Outcome::failed(QStringLiteral("Quil-HttpUploader's folder does not exist: ") + path);
}

// Whole seconds, cut and not rounded: 2.9 reads as "2 s".
QString UploaderFolderSync::timeoutText(double timeout)
{
    return QStringLiteral("Quil-HttpUploader didn't answer within %1 s").arg(qint64(std::trunc(timeout)));
}

QCoro::Task<UploaderFolderSync::Outcome> UploaderFolderSync::requestFolder(double timeout)
{
    co_return co_await requestFolder(DistributedNotificationCenter::shared(), timeout, kUploaderBusName);
}

QCoro::Task<UploaderFolderSync::Outcome> UploaderFolderSync::requestFolder(DistributedNotificationCenter &center,
                                                                           double timeout, QString uploaderBusName)
{
    // More than an hour also counts as unusable: 3600 is kept, 3601 becomes 3. The limit keeps the
    // conversion to milliseconds below well within range.
    if (!std::isfinite(timeout) || timeout <= 0 || timeout > 3600)
        timeout = 3;
    // The owner is fixed before asking. If the uploader restarts during the wait, its new
    // connection no longer matches and its replies are ignored until the time-out.
    const std::optional<QString> owner = co_await center.nameOwner(uploaderBusName);
    if (!owner)
        co_return Outcome::failed(kNotRunning);

    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // First answer wins: a later reply or the time-out finds it settled.
    Completion<Outcome> finished;
    std::optional<DistributedNotificationCenter::ObserverId> observer;
    std::optional<Outcome> failure;
    try {
        observer = center.addObserver(
            kReplyName, nullptr, [finished, requestID, owner = *owner](const DistributedNotificationCenter::Notification &reply) {
                if (reply.sender != owner) {
                    logLine(QStringLiteral("uploader sync: ignored a reply from %1, which is not Quil-HttpUploader")
                                .arg(reply.sender));
                    return;
                }
                QString why;
                // A rejected reply leaves the completion open, so a stray message cannot use up
                // the request.
                if (const auto answer = answerOf(reply.userInfo, requestID, &why))
                    finished.resolve(*answer);
                else
                    logLine(QStringLiteral("uploader sync: ignored a reply from Quil-HttpUploader: ") + why);
            });
        // The reply may come at once: be listening before asking.
        co_await center.observing();
        center.post(kRequestName, QString(), requestUserInfo(requestID));
    } catch (const PlatformError &error) {
        failure = Outcome::failed(error.description());
    }
    // The observer may already be registered when a later step throws, so it is removed here
    // before returning.
    if (failure) {
        if (observer)
            center.removeObserver(*observer);
        logLine(QStringLiteral("uploader sync: ") + failure->text);
        co_return *failure;
    }
    logLine(QStringLiteral("asked Quil-HttpUploader for its upload folder"));
    // The timer is not cancelled when an answer arrives. It holds its own copies and later finds
    // the completion settled, so it may fire after this coroutine has ended.
    QTimer::singleShot(std::chrono::milliseconds(qint64(timeout * 1000)), &center,
                       [finished, timeout] { finished.resolve(Outcome::failed(timeoutText(timeout))); });

    const Outcome answer = co_await finished;
    // Reached after an answer and after a time-out alike, so no observer outlives its request.
    center.removeObserver(*observer);
    if (answer.kind == Outcome::Kind::failed) {
        logLine(QStringLiteral("uploader sync: ") + answer.text);
        co_return answer;
    }
    const Outcome checked = checkedFolder(answer.text);
    logLine(checked.kind == Outcome::Kind::folder
                ? QStringLiteral("uploader sync: ") + answer.text
                : QStringLiteral("uploader sync: folder %1 does not exist").arg(answer.text));
    co_return checked;
}

} // namespace quil
