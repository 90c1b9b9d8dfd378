#pragma once

#include "QuilRQ7UploadUIKit/RQ7ForUploadsGroups.h"
#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"

#include <QuilRQ7Upload/RQ7HalfPairFlag.h>
#include <QuilRQ7Upload/RQ7Progress.h>
#include <QuilPlatform/Clock.h>

#include <QAbstractListModel>
#include <QTimer>

#include <optional>

namespace quil {

class RQ7UploadStation;

// The lines of the forUpload list: the queue's waiting and sending files
// paired into rows and, when anything is sent or flagged, the group headers
// before each group. Follows the queue's rows and the station's half-pair
// flags; a row being sent repaints when its progress moves, and a failed row
// with a next try repaints once a second (the only rows that tick). Main thread.
class RQ7ForUploadsModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Line {
        enum class Type { Header, Row };
        Type type = Type::Row;
        QString tag;                    // "all", "sending" or "waiting"
        QString text;                   // a header's text
        std::optional<QString> warning; // a header's warning
        RQ7QueueRow row;                // a row's queue row
        friend bool operator==(const Line &, const Line &) = default;
    };

    explicit RQ7ForUploadsModel(RQ7UploadStation &station, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~RQ7ForUploadsModel() override;

    // The lines for the given groups, headers first in each group when sectioned.
    static QList<Line> linesOf(const RQ7ForUploadsGroups &groups);

    // Shows `rows` (those done are left out) until the queue's rows change.
    // The queue's own rows arrive here; a benchmark hands in more sending rows
    // than the queue's limits ever send at once.
    void setItems(const QList<RQ7UploadItem> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Line &line(int row) const { return m_lines.at(row); }
    const QList<Line> &lines() const { return m_lines; }
    // The queue's items that are not done, in its order.
    const QList<RQ7UploadItem> &items() const { return m_items; }
    const RQ7ForUploadsGroups &groups() const { return m_groups; }
    std::optional<RQ7HalfPairFlag> flag(const QString &id) const;
    // The item's upload progress; read only for rows being sent.
    std::optional<RQ7Progress> progress(const RQ7UploadItem &item) const;
    QDateTime now() const { return m_clock.now(); }
    bool isCountingDown() const { return m_countdown.isActive(); }
    RQ7UploadStation &station() const { return m_station; }

Q_SIGNALS:
    // The items changed (the tab's count and the footer follow).
    void itemsChanged();
    // The progress of the sending rows between these lines moved: only their
    // look changes, so a view repaints what it shows of them and nothing else.
    void progressMoved(int firstLine, int lastLine);

private:
    void refresh();
    void followProgress();
    void tick();
    void noteProgress(int line);
    void flushProgress();

    RQ7UploadStation &m_station;
    Clock &m_clock;
    QList<RQ7UploadItem> m_items;
    RQ7ForUploadsGroups m_groups;
    QList<Line> m_lines;
    QList<QMetaObject::Connection> m_progressLinks;
    QList<int> m_countdownLines;
    std::optional<int> m_dirtyFirst;
    std::optional<int> m_dirtyLast;
    bool m_flushQueued = false;
    QTimer m_countdown;
};

} // namespace quil
