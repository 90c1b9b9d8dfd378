// Finding a customer's movies, and movies and commands from the station bus.
#include "SalesStation/SalesStationModel.h"

#include "SalesStation/ConfinedMoviePath.h"
#include "Common/NormalizedScannedCode.h"
#include "Common/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/LocalFolderLibrary.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QFileInfo>

namespace quil {

namespace {

// A path from the bus as a log line may carry it: one line, bounded.
QString loggable(const QString &path)
{
    return StationBus::describe({{QStringLiteral("p"), path}}, StationBus::kMaxLoggedValueLength).mid(3).chopped(1);
}

} // namespace

QString SalesStationModel::workingDayFolderName(const QDateTime &now, const QString &format, int cutoffMinutes)
{
    return QuilVideoNaming::dayFolderName(now.addSecs(-qint64(cutoffMinutes) * 60), format, 0);
}

QCoro::Task<> SalesStationModel::search()
{
    const QString code = normalizedScannedCode(m_searchText);
    if (code.isEmpty()) {
        // Something was scanned or typed, but no code is left of it (a URL
        // with no path, "ABC123/.."): say so, rather than leave the outcome of
        // an earlier search on screen as if it were this one's.
        const QString scanned = droppingKeyAndControlScalars(m_searchText).trimmed();
        if (!scanned.isEmpty()) {
            ++m_searchGeneration; // the newest scan decides, as a search would
            setStatusText(QStringLiteral("Not a customer code: [") + scanned + QStringLiteral("]."));
            showKioskNotice(QStringLiteral("Not a customer code"));
        }
        co_return;
    }
    setSearchText(code);
    // The newest search decides: an older one that finishes later is dropped.
    const quint64 generation = ++m_searchGeneration;
    const QPointer<SalesStationModel> self(this);
    const QString masters = AppPrefs::folderURL(QLatin1String(AppPrefs::kOriginalVideosFolderKey), *m_defaults);
    const QString format = AppPrefs::dailyDateFormat(*m_defaults);
    const QDateTime day = m_clock->now().addSecs(-qint64(AppPrefs::workingDayCutoffMinutes(*m_defaults)) * 60);

    std::optional<QList<BrowseClip>> found;
    QString failure;
    try {
        LocalFolderLibrary library(std::make_shared<DailyFolderManager>(masters, format));
        found = co_await library.clips(code, day);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || generation != m_searchGeneration)
        co_return;

    if (!found) {
        setStatusText(QStringLiteral("Search failed: ") + failure);
        showKioskNotice(QStringLiteral("Search failed for ") + code);
        co_return;
    }
    setClips(*found);
    Log::shared().info("sales", QStringLiteral("Search [") + code + QStringLiteral("] in ") + masters + QStringLiteral("/<") +
                                    format + QStringLiteral("> → ") + QString::number(found->size()) +
                                    QStringLiteral(" movie(s)"));
    if (found->isEmpty()) {
        setStatusText(QStringLiteral("No movies found for [") + code + QStringLiteral("] today."));
        showKioskNotice(QStringLiteral("No movie found for ") + code);
        co_return;
    }
    const qsizetype count = found->size();
    setStatusText(QString::number(count) + (count == 1 ? QStringLiteral(" movie") : QStringLiteral(" movies")) +
                  QStringLiteral(" for [") + code + QStringLiteral("]."));
    setShowSearchSheet(false);
    playClip(found->first());
}

QStringList SalesStationModel::movieRoots() const
{
    return {AppPrefs::folderURL(QLatin1String(AppPrefs::kOriginalVideosFolderKey), *m_defaults),
            AppPrefs::appSubfolder(QLatin1String(AppPrefs::kRecordingFolderName), AppPrefs::Create::No),
            AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName), AppPrefs::Create::No)};
}

bool SalesStationModel::receiveMovie(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    const std::optional<QString> movie = confinedMoviePath(path, movieRoots());
    if (!movie) {
        // Any program of the session may post: a path outside the movie
        // folders, a folder or another kind of file is never opened.
        Log::shared().error("bus", QStringLiteral("Movie path refused [") + loggable(path) +
                                       QStringLiteral("]: not a movie file inside the Main Images, Recording or "
                                                      "Trimmed folder"));
        return false;
    }
    const QFileInfo file(*movie);
    BrowseClip clip;
    clip.id = *movie;
    clip.customerID = QuilVideoNaming::customerID(file.fileName()).value_or(QStringLiteral("?"));
    clip.url = *movie;
    clip.thumbnailURL = FileSystem::findIgnoringCase(file.path(), QuilVideoNaming::thumbnailName(file.fileName()));
    setClips({clip});
    playClip(clip);
    setStatusText(QStringLiteral("Movie received: ") + file.fileName());
    return true;
}

void SalesStationModel::handleBusBurnVideo(const QString &path)
{
    setShowSearchSheet(false);
    if (m_isProcessing) {
        // Checked first, so the movie being composed stays on screen.
        refusedWhileProcessing(QStringLiteral("burnVideo [") + loggable(path) + u']');
        return;
    }
    if (receiveMovie(path))
        purchaseSelectedClip();
    else
        setStatusText(QStringLiteral("burnVideo: movie file not found [") + path + u']');
}

void SalesStationModel::handleBusPlayVideoFile(const QString &path)
{
    if (receiveMovie(path)) {
        setShowSearchSheet(false);
        return;
    }
    Log::shared().error("bus", QStringLiteral("PlayVideoFile: movie file not found [") + loggable(path) +
                                   QStringLiteral("] — ignored"));
    setStatusText(QStringLiteral("PlayVideoFile: movie file not found [") + path + u']');
}

void SalesStationModel::handleBusUnknownAction(const QString &action)
{
    setStatusText(QStringLiteral("Ignored unknown bus action [") + action + u']');
}

} // namespace quil
