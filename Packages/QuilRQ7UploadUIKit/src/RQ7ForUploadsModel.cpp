/*
 * Turns the station's queue into the flat lines a list view shows, headers and rows alike, and
 * keeps them current. A queue or flag change goes through setItems, which drops finished items,
 * pairs and groups the rest, and publishes either the single lines that changed or a full reset.
 * Upload progress takes a shorter path that leaves the lines alone: noteProgress gathers the
 * signals of single files, and flushProgress sends them on as one range. Those links and the
 * countdown refer to lines by number, so followProgress has to run after every change to m_lines.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsModel.h"

#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"

#include <QuilRQ7Upload/RQ7ItemProgress.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

namespace quil {

RQ7ForUploadsModel::RQ7ForUploadsModel(RQ7UploadStation &station, Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_station(station)
    , m_clock(clock)
{
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &RQ7ForUploadsModel::tick);
    connect(&station.queue(), &RQ7UploadQueue::rowsChanged, this, &RQ7ForUploadsModel::refresh);
    connect(&station, &RQ7UploadStation::halfPairFlagsChanged, this, &RQ7ForUploadsModel::refresh);
    refresh();
}

// The links call back into this object's own fields. Qt would drop them too, but only in QObject's
// destructor, after those fields are gone.
RQ7ForUploadsModel::~RQ7ForUploadsModel()
{
    for (const auto &link : std::as_const(m_progressLinks))
        disconnect(link);
}

// With sections, one row being sent and two waiting give five lines: header, row, header, row,
// row. An empty group gets no header. Without sections the rows keep the order they came in and
// carry a tag of their own, so a switch between the two forms counts as a new shape in setItems.
QList<RQ7ForUploadsModel::Line> RQ7ForUploadsModel::linesOf(const RQ7ForUploadsGroups &groups)
{
    QList<Line> lines;
    lines.reserve(groups.rows.size() + 2);
    auto rowsOf = [&lines](const QList<RQ7QueueRow> &rows, const QString &tag) {
        for (const RQ7QueueRow &row : rows)
            lines.append({Line::Type::Row, tag, {}, std::nullopt, row});
    };
    if (!groups.isSectioned()) {
        rowsOf(groups.rows, QStringLiteral("all"));
        return lines;
    }
    if (!groups.sending.isEmpty()) {
        lines.append({Line::Type::Header, QStringLiteral("sending"), groups.sendingHeader(), std::nullopt, {}});
        rowsOf(groups.sending, QStringLiteral("sending"));
    }
    if (!groups.waiting.isEmpty()) {
        lines.append({Line::Type::Header, QStringLiteral("waiting"), groups.waitingHeader(), groups.waitingWarning(), {}});
        rowsOf(groups.waiting, QStringLiteral("waiting"));
    }
    return lines;
}

int RQ7ForUploadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant RQ7ForUploadsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line &shown = m_lines.at(index.row());
    if (role == Qt::DisplayRole)
        return shown.type == Line::Type::Header ? shown.text : shown.row.item.fileName;
    if (role == Qt::AccessibleTextRole && shown.type == Line::Type::Row) {
        const RQ7UploadItem &item = shown.row.item;
        return RQ7UploadItemRow::name(item, shown.row.thumbnail) + QStringLiteral(", ")
               + RQ7UploadItemRow::status(item, flag(item.id), progress(item), now()).text;
    }
    return {};
}

std::optional<RQ7HalfPairFlag> RQ7ForUploadsModel::flag(const QString &id) const
{
    const auto &flags = m_station.halfPairFlags();
    const auto found = flags.constFind(id);
    return found == flags.constEnd() ? std::nullopt : std::optional(*found);
}

// The progress is read live and not from the line, so the queue must have a progress object for an
// uploading id.
std::optional<RQ7Progress> RQ7ForUploadsModel::progress(const RQ7UploadItem &item) const
{
    if (item.state.kind != RQ7ItemState::Kind::Uploading)
        return std::nullopt;
    return m_station.queue().progressObject(item.id)->progress();
}

void RQ7ForUploadsModel::refresh()
{
    setItems(m_station.queue().rows());
}

void RQ7ForUploadsModel::setItems(const QList<RQ7UploadItem> &rows)
{
    QList<RQ7UploadItem> items;
    items.reserve(rows.size());
    // Finished items go before the pairing, so a thumbnail already sent is not named in its
    // movie's row.
    for (const RQ7UploadItem &item : rows) {
        if (item.state.kind != RQ7ItemState::Kind::Done)
            items.append(item);
    }
    RQ7ForUploadsGroups groups = RQ7ForUploadsGroups::split(RQ7QueueRow::pairedRows(items), m_station.halfPairFlags());
    QList<Line> lines = linesOf(groups);
    // This has to come before the move below, while m_items still holds the old list.
    const bool itemsChanged = items != m_items;
    m_items = std::move(items);
    m_groups = std::move(groups);

    // The same lines in the same places only repaint those that changed;
    // anything else lays the list out afresh.
    const bool sameShape = lines.size() == m_lines.size()
                           && std::equal(lines.cbegin(), lines.cend(), m_lines.cbegin(), [](const Line &a, const Line &b) {
                                  return a.type == b.type && a.tag == b.tag && a.row.item.id == b.row.item.id;
                              });
    if (sameShape) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i) == m_lines.at(i))
                continue;
            m_lines[i] = lines.at(i);
            Q_EMIT dataChanged(index(i), index(i));
        }
    } else {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    followProgress();
    // The signal goes out last, when lines and links are in place. The local bool hides its name,
    // hence the this-> in the call.
    if (itemsChanged)
        Q_EMIT this->itemsChanged();
}

// The links capture line numbers, so links, countdown lines and a pending range are all built
// afresh. This is needed even when the shape is the same, because a row may have started or
// stopped uploading.
void RQ7ForUploadsModel::followProgress()
{
    for (const auto &link : std::as_const(m_progressLinks))
        disconnect(link);
    m_progressLinks.clear();
    m_countdownLines.clear();
    m_dirtyFirst.reset();
    m_dirtyLast.reset();
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &shown = m_lines.at(i);
        if (shown.type != Line::Type::Row)
            continue;
        const RQ7UploadItem &item = shown.row.item;
        if (RQ7UploadItemRow::needsCountdown(item))
            m_countdownLines.append(i);
        if (item.state.kind != RQ7ItemState::Kind::Uploading)
            continue;
        RQ7ItemProgress *holder = m_station.queue().progressObject(item.id);
        m_progressLinks.append(connect(holder, &RQ7ItemProgress::progressChanged, this, [this, i] { noteProgress(i); }));
    }
    if (m_countdownLines.isEmpty())
        m_countdown.stop();
    else if (!m_countdown.isActive())
        m_countdown.start();
}

void RQ7ForUploadsModel::noteProgress(int line)
{
    // The queue reports every sending file at once: one repaint takes them all.
    m_dirtyFirst = std::min(m_dirtyFirst.value_or(line), line);
    m_dirtyLast = std::max(m_dirtyLast.value_or(line), line);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &RQ7ForUploadsModel::flushProgress, Qt::QueuedConnection);
    }
}

void RQ7ForUploadsModel::flushProgress()
{
    m_flushQueued = false;
    // followProgress may have cleared the range after this call was queued. Both ends are set and
    // cleared together, so testing one is enough.
    if (!m_dirtyFirst)
        return;
    const int first = *std::exchange(m_dirtyFirst, std::nullopt);
    const int last = *std::exchange(m_dirtyLast, std::nullopt);
    if (last < m_lines.size())
        Q_EMIT progressMoved(first, last);
}

// The stored lines are unchanged, but the status text depends on now(), so the view is told to
// paint them again.
void RQ7ForUploadsModel::tick()
{
    for (const int i : std::as_const(m_countdownLines))
        Q_EMIT dataChanged(index(i), index(i));
}

} // namespace quil
