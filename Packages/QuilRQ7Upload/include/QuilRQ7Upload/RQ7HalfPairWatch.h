#pragma once

#include "QuilRQ7Upload/RQ7HalfPairFlag.h"
#include "QuilRQ7Upload/RQ7UploadItem.h"
#include "QuilRQ7Upload/RQ7UploadLogLevel.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quil {

// Watches the queue's half pairs (a movie waiting for its thumbnail, a
// thumbnail waiting for its movie): flags one that has waited kHalfPairTime,
// and makes a movie's missing thumbnail once, then asks the queue to list
// again so the pair can go up. Owned by the upload station for its whole run;
// lives on the main thread. Only the thumbnail making runs elsewhere.
class RQ7HalfPairWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kHalfPairTime{30};
    static constexpr std::chrono::seconds kPassInterval{2};
    static constexpr int kMaximumThumbnailSide = 1280;
    static constexpr int kJpegQuality = 85;

    struct ThumbnailResult {
        enum class Kind { Failed, Made, AlreadyThere };
        Kind kind = Kind::Failed;
        QString reason; // Failed only

        static ThumbnailResult failed(QString reason) { return {Kind::Failed, std::move(reason)}; }
        static ThumbnailResult of(Kind kind) { return {kind, {}}; }
        friend bool operator==(const ThumbnailResult &, const ThumbnailResult &) = default;
    };

    using Rows = std::function<QList<RQ7UploadItem>()>;
    using Log = std::function<void(RQ7UploadLogLevel level, const QString &line)>;

    // `rows` reads the queue's rows; `requestRelist` asks the queue to list again.
    RQ7HalfPairWatch(Rows rows, std::function<void()> requestRelist, Log log, Clock &clock = Clock::system(),
                     QObject *parent = nullptr);
    ~RQ7HalfPairWatch() override;

    // Starts the passes, one every kPassInterval, until this goes.
    void start();
    // One pass over the queue's rows.
    void refreshHalfPairs();

    // The flag of every half pair that waited long enough, by row identity.
    const QHash<QString, RQ7HalfPairFlag> &halfPairFlags() const { return m_flags; }

    // Writes the movie's thumbnail beside it (clip.mp4 → clip.mp4.jpg): the
    // frame at 1 s (at 0 for a shorter movie), upright, fitted into
    // kMaximumThumbnailSide, through a hidden temporary that is renamed into
    // place without replacing anything. Blocks; any thread; never throws.
    static ThumbnailResult makeThumbnail(const QString &moviePath);
    // Whether the movie named `movieName` has a thumbnail in `folder`.
    static bool hasThumbnail(const QString &folder, const QString &movieName);

Q_SIGNALS:
    void halfPairFlagsChanged();

private:
    QCoro::Task<> watch(CancelToken token);
    void makeMissingThumbnail(const QString &movie);
    QCoro::Task<> attempt(QString movie, CancelToken token);
    void setFlags(QHash<QString, RQ7HalfPairFlag> flags);
    void log(RQ7UploadLogLevel level, const QString &line) const;

    Rows m_rows;
    std::function<void()> m_requestRelist;
    Log m_log;
    Clock &m_clock;
    QHash<QString, RQ7HalfPairFlag> m_flags;
    QHash<QString, QDateTime> m_firstSeen;
    QSet<QString> m_thumbnailTried;
    QSet<QString> m_thumbnailFailed;
    std::map<QString, std::unique_ptr<AsyncTask>> m_attempts;
    AsyncTask m_watch; // last: cancelled first
};

} // namespace quil
