#include "QuilVideoPlayerKit/TrimExporter.h"

#include "QuilVideoPlayerKit/TrimError.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/MediaExecutor.h>
#include <QuilPlatform/MediaTime.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/TrimRemuxer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace quil::TrimExporter {

namespace {

constexpr std::int32_t kTimescale = 600;

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void exportBlocking(const QString &source, const QString &destination, MediaTime start, MediaTime end)
{
    std::optional<TrimRemuxer> remuxer;
    try {
        remuxer.emplace(TrimRemuxer::open(source));
    } catch (const PlatformError &) {
        throw TrimError::exportFailed(QStringLiteral("no passthrough session"));
    }

    // Removing the destination below would delete the source itself.
    std::error_code sameError;
    if (std::filesystem::equivalent(nativePath(source), nativePath(destination), sameError))
        throw TrimError::exportFailed(QStringLiteral("the destination is the source"));

    QFile::remove(destination);
    const QString folder = QFileInfo(destination).absolutePath();
    FileSystem::createFolder(folder);

    const MovieFileType fileType = QFileInfo(source).suffix().toLower() == QLatin1String("mov")
                                                 ? MovieFileType::QuickTime
                                                 : MovieFileType::MPEG4;
    // Written under a temporary name beside the destination and renamed into
    // place last: a failed export leaves nothing under the destination's name.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".") + QFileInfo(destination).fileName()
                                                   + QStringLiteral(".XXXXXX")));
    if (!temporary.open())
        throw TrimError::exportFailed(temporary.errorString());
    temporary.close();
    try {
        remuxer->write(temporary.fileName(), fileType, start, end);
    } catch (const PlatformError &error) {
        throw TrimError::exportFailed(error.description());
    }
    // The temporary file was made private to us; the movie is for everyone to read.
    QFile::setPermissions(temporary.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    try {
        FileSystem::rename(temporary.fileName(), destination, FileSystem::Overwrite::Replace);
    } catch (const PlatformError &error) {
        throw TrimError::exportFailed(error.description());
    }
}

} // namespace

QCoro::Task<> exportMovie(QUrl source, QUrl destination, double startSeconds, double endSeconds)
{
    // NaN fails both comparisons.
    if (!(startSeconds >= 0) || !(endSeconds > startSeconds) || !std::isfinite(endSeconds))
        throw TrimError::invalidRange();
    const MediaTime start(std::llround(startSeconds * kTimescale), kTimescale);
    const MediaTime end(std::llround(endSeconds * kTimescale), kTimescale);
    const QString sourcePath = source.toLocalFile();
    const QString destinationPath = destination.toLocalFile();
    // Named before the co_await (README, Conventions: temporaries in co_await).
    auto work = [sourcePath, destinationPath, start, end] { exportBlocking(sourcePath, destinationPath, start, end); };
    // A long remux: on the media pool, never holding a thread of the short-work pool.
    auto exporting = runMediaWork(std::move(work));
    co_await std::move(exporting);
}

} // namespace quil::TrimExporter
