/*
 * Awaits a flow and passes an exception that escapes it to the failure handler, or to the log when
 * there is none; a CancellationError ends it silently.
 */
#include "QuilPlatform/AsyncTask.h"

#include "QuilPlatform/CancellationError.h"

#include <QDebug>
#include <QString>

namespace quil {

QString AsyncTask::describe(const std::exception_ptr &error)
{
    try {
        // A null error throws nothing here and falls through to the generic text.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QCoro::Task<> AsyncTask::watch(QCoro::Task<> flow, CancelToken token, FailureHandler onFailure)
{
    // Carried out of the try block so that the token is checked before the handler runs.
    std::exception_ptr failure;
    try {
        co_await std::move(flow);
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once cancelled, the owner may be gone: nothing of it is touched.
    if (!failure || token.isCancelled())
        co_return;
    if (onFailure)
        onFailure(failure);
    else
        qCritical().noquote() << "A background flow failed:" << describe(failure);
}

} // namespace quil
