#include "QuilRQ7UploadUIKit/RQ7AddFiles.h"

#include <QuilLog/Log.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QCoro/QCoroTask>

#include <exception>

namespace quil {

namespace {

QCoro::Task<> import(RQ7UploadStation &station, QList<QUrl> files)
{
    try {
        co_await station.importFiles(std::move(files));
    } catch (const std::exception &error) {
        // The station words its own failures; this is one it did not expect.
        Log::shared().error("upload", QStringLiteral("Adding files failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

QList<QUrl> RQ7AddFiles::fileUrls(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

bool RQ7AddFiles::add(const QList<QUrl> &urls, RQ7UploadStation &station)
{
    QList<QUrl> files = fileUrls(urls);
    if (files.isEmpty())
        return false;
    // Not awaited: the task frees itself when the import ends.
    [[maybe_unused]] QCoro::Task<> running = import(station, std::move(files));
    return true;
}

} // namespace quil
