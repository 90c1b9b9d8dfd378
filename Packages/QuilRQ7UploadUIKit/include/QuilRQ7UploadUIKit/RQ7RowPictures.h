#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

// The pictures and file sizes of the rows a list delegate paints, looked up
// off the main thread only for the rows asked for (those on screen), newest
// ask first, so a list of thousands reads no more than it shows. Keeps a
// bounded set of answers; a row asked again after they were dropped is read
// again, and refresh() reads the known ones again for files that may have
// been replaced under their names. Main thread.
class RQ7RowPictures : public QObject {
    Q_OBJECT

public:
    static constexpr int kKeptRows = 600;
    static constexpr int kWaitingAsks = 64;

    struct Request {
        QString key;          // the row's identity
        QString picturePath;  // empty: no picture wanted
        QStringList sizePaths; // summed; unreadable ones skipped
        int side = 32;
        double scale = 1;
    };

    struct Extras {
        QImage image;               // null: none (a placeholder is drawn)
        std::optional<qint64> size; // none: no file could be read
    };

    explicit RQ7RowPictures(QObject *parent = nullptr);
    ~RQ7RowPictures() override;

    // The answer for the row when known; otherwise none, and the row is looked up.
    const Extras *find(const Request &request);
    // Drops every answer and ask, for a list that changed what it shows.
    void clear();
    // Reads every known row again, showing its answer until the new one is in.
    void refresh();

    // The summed size of the readable files among `paths`; none when none is readable. Any thread.
    static std::optional<qint64> totalSize(const QStringList &paths);

Q_SIGNALS:
    void ready(const QString &key);

private:
    QCoro::Task<> drain(CancelToken token);

    struct Known {
        Request request;
        Extras extras;
    };
    QHash<QString, Known> m_known;
    QList<Request> m_asks; // newest last
    QSet<QString> m_asked;
    AsyncTask m_task; // last: cancelled first
};

} // namespace quil
