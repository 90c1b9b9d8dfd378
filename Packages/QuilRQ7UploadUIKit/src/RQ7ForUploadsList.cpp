/*
 * Shows the unfinished uploads as a scrolling list above a footer of status, summary and buttons,
 * or a short text when there are none. The model owns the lines; the view, its delegate and the
 * pinned header read them by row number while painting, and the delegate asks the picture store
 * for sizes and images. Changes arrive by signal: a reset or changed items run refresh, which
 * picks the visible widgets and the height, while moved progress and finished pictures just
 * repaint the viewport. Line heights are worked out in both sizeHint and refresh, which have to
 * agree.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsList.h"

#include "QuilRQ7UploadUIKit/DoneUploadRow.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsModel.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsStatus.h"
#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"
#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"
#include "QuilRQ7UploadUIKit/RQ7Reveal.h"
#include "QuilRQ7UploadUIKit/RQ7RowPictures.h"
#include "QuilRQ7UploadUIKit/RQ7RowPainter.h"
#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"

#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/SystemImage.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

namespace {

using Line = RQ7ForUploadsModel::Line;

// Paints the lines of the forUpload list; rows read their progress and
// pictures as they are painted, so only rows on screen cost anything.
class ForUploadsDelegate : public QStyledItemDelegate {
public:
    // Both the model and the pictures are held by reference, so they must be alive whenever the
    // view measures or paints.
    ForUploadsDelegate(RQ7ForUploadsModel &model, RQ7RowPictures &pictures, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_pictures(pictures)
    {
    }

    // sizeHint measures by this, so a change needs a fresh layout and not just a repaint;
    // setShowThumbnails takes care of that.
    bool showThumbnails = true;
    RQ7ProgressStyle progressStyle = RQ7ProgressStyle::Ring;

    // The heights sit in mutable fields because this method is const. They are measured again when
    // the font or the thumbnail setting differs from the last one measured, and a row height of -1
    // forces the first measurement. kRowSpacing is added here and taken off again in paint.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view asks for every line whenever it lays the list out: measured once per font.
        if (m_rowHeight < 0 || option.font != m_measuredFont || showThumbnails != m_measuredThumbnails) {
            m_measuredFont = option.font;
            m_measuredThumbnails = showThumbnails;
            m_rowHeight = RQ7RowPainter::rowHeight(option.font, showThumbnails) + RQ7ForUploadsList::kRowSpacing;
            m_headerHeight = RQ7RowPainter::headerHeight(option.font) + RQ7ForUploadsList::kRowSpacing;
        }
        return {0, m_model.line(index.row()).type == Line::Type::Header ? m_headerHeight : m_rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Line &shown = m_model.line(index.row());
        // The spacing is split around the row in integer parts: with a kRowSpacing of 5, 2 goes
        // above and 3 below, so the two add up to exactly what sizeHint added.
        QRect bounds = option.rect.adjusted(0, RQ7ForUploadsList::kRowSpacing / 2, -16,
                                            -(RQ7ForUploadsList::kRowSpacing - RQ7ForUploadsList::kRowSpacing / 2));
        if (shown.type == Line::Type::Header) {
            // A header leaves all its spacing below, so it starts at the very top of its line,
            // just as the pinned copy starts at the top of the viewport.
            RQ7RowPainter::paintHeader(*painter, option.rect.adjusted(0, 0, 0, -RQ7ForUploadsList::kRowSpacing),
                                       option.font, option.palette, shown.text, shown.warning);
            return;
        }
        const RQ7UploadItem &item = shown.row.item;
        const std::optional<RQ7Progress> progress = m_model.progress(item);
        RQ7RowPainter::Row row;
        row.title = RQ7UploadItemRow::name(item, shown.row.thumbnail);
        row.symbol = DoneUploadRow::kindSymbol(item.kind);
        row.status = RQ7UploadItemRow::status(item, m_model.flag(item.id), progress, m_model.now());
        // Until the extras are found, the row is painted without size or image; the ready signal
        // repaints the viewport later.
        const RQ7RowPictures::Extras *extras = m_pictures.find(
            RQ7ForUploadsList::pictureRequest(shown.row, showThumbnails, painter->device()->devicePixelRatioF()));
        row.subtitle = RQ7UploadItemRow::codeLine(item.code, extras ? extras->size : std::nullopt);
        if (showThumbnails) {
            row.picture = RQ7RowPainter::Picture::Thumbnail;
            if (extras)
                row.image = extras->image;
            row.progressStyle = progressStyle;
            row.uploading = item.state.kind == RQ7ItemState::Kind::Uploading;
            row.fraction = progress ? progress->fraction() : 0;
        } else if (RQ7UploadItemRow::showsRing(item, progress)) {
            // The fraction is read straight from progress, so showsRing may hold only when there
            // is progress.
            row.picture = RQ7RowPainter::Picture::Ring;
            row.fraction = progress->fraction();
        }
        RQ7RowPainter::paintRow(*painter, bounds, option.font, option.palette, row);
    }

private:
    RQ7ForUploadsModel &m_model;
    RQ7RowPictures &m_pictures;
    mutable QFont m_measuredFont;
    mutable bool m_measuredThumbnails = true;
    mutable int m_rowHeight = -1;
    mutable int m_headerHeight = -1;
};

// A list view whose group header stays at the top while its rows scroll under it.
class PinnedHeaderView : public QListView {
public:
    PinnedHeaderView(RQ7ForUploadsModel &model, QWidget *parent)
        : QListView(parent)
        , m_model(model)
    {
    }

protected:
    // The list is painted first and the header drawn over it. From the line under the top left
    // corner the search goes back to the nearest header. A list without sections has none, so the
    // search ends at -1 and nothing is pinned.
    void paintEvent(QPaintEvent *event) override
    {
        QListView::paintEvent(event);
        const QModelIndex top = indexAt(QPoint(1, 1));
        if (!top.isValid())
            return;
        int header = top.row();
        while (header >= 0 && m_model.line(header).type != Line::Type::Header)
            --header;
        if (header < 0)
            return;
        const QRect frame = visualRect(m_model.index(header));
        // A header whose top is at 0 or lower is still in view at its own place. The copy is
        // needed once the header has moved above the edge, from -1 on.
        if (frame.top() >= 0)
            return;
        const Line &shown = m_model.line(header);
        QPainter painter(viewport());
        const int height = RQ7RowPainter::headerHeight(font());
        // The base colour goes down first, or the rows scrolling underneath would show through the
        // header's text.
        painter.fillRect(QRect(0, 0, viewport()->width(), height), palette().base());
        RQ7RowPainter::paintHeader(painter, QRect(0, 0, viewport()->width(), height), font(), palette(), shown.text,
                                   shown.warning);
    }

private:
    RQ7ForUploadsModel &m_model;
};

} // namespace

// The model and the pictures exist before the body runs, because the view and the delegate take
// references to them. The model has loaded the queue by then, before its signals are connected
// here, so the closing call to refresh sets the first state.
RQ7ForUploadsList::RQ7ForUploadsList(RQ7UploadStation &station, bool showThumbnails, RQ7ProgressStyle progressStyle,
                                     std::optional<int> listHeight, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_model(new RQ7ForUploadsModel(station, clock, this))
    , m_pictures(new RQ7RowPictures(this))
    , m_listHeight(listHeight)
{
    setObjectName(QStringLiteral("rq7ForUploadsList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *view = new PinnedHeaderView(*m_model, this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("forUploadsView"));
    m_view->setModel(m_model);
    auto *delegate = new ForUploadsDelegate(*m_model, *m_pictures, m_view);
    delegate->showThumbnails = showThumbnails;
    delegate->progressStyle = progressStyle;
    m_view->setItemDelegate(delegate);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->viewport()->setAutoFillBackground(false);
    connect(m_view, &QWidget::customContextMenuRequested, this, &RQ7ForUploadsList::showMenu);
    layout->addWidget(m_view);

    m_empty = new QLabel(QStringLiteral("Nothing in forUpload."), this);
    m_empty->setObjectName(QStringLiteral("forUploadsEmpty"));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("forUploadsFooter"));
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    auto *status = new RQ7ForUploadsStatus(station, m_footer);
    footer->addWidget(status);
    m_summary = new QLabel(m_footer);
    m_summary->setObjectName(QStringLiteral("forUploadsSummary"));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_summary->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_summary->setFont(caption);
    // Ignored lets the label shrink below its text, so a long summary doesn't force the footer
    // wider; the stretch of 1 hands it the spare room.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footer->addWidget(m_summary, 1);
    footer->addSpacing(4);
    auto *rescan = new QPushButton(QStringLiteral("Rescan"), m_footer);
    rescan->setObjectName(QStringLiteral("rescan"));
    connect(rescan, &QPushButton::clicked, this, [this] {
        m_station.queue().requestRelist();
        m_station.reloadDoneList(true);
    });
    footer->addWidget(rescan);
    auto *folder = new QToolButton(m_footer);
    folder->setObjectName(QStringLiteral("showForUpload"));
    folder->setIcon(SystemImage::icon(QStringLiteral("folder")));
    folder->setAutoRaise(true);
    folder->setToolTip(QStringLiteral("Show forUpload in Files"));
    folder->setAccessibleName(folder->toolTip());
    connect(folder, &QToolButton::clicked, this,
            [this] { RQ7Reveal::openFolder(m_station.queue().config().forUploadFolder.toLocalFile()); });
    footer->addWidget(folder);
    layout->addWidget(m_footer);
    // The footer is watched so that eventFilter can report where its lower edge lies on the
    // screen.
    m_footer->installEventFilter(this);

    connect(m_model, &QAbstractItemModel::modelReset, this, &RQ7ForUploadsList::refresh);
    connect(m_model, &RQ7ForUploadsModel::itemsChanged, this, &RQ7ForUploadsList::refresh);
    connect(m_pictures, &RQ7RowPictures::ready, m_view->viewport(), qOverload<>(&QWidget::update));
    // A file replaced under its name keeps its row: measure and picture it again.
    connect(&station.queue(), &RQ7UploadQueue::listingApplied, m_pictures, &RQ7RowPictures::refresh);
    // Moved progress repaints the strip from the first to the last moved line, clipped to the
    // viewport. Lines in between are taken along, and a strip scrolled wholly out of sight costs
    // no repaint.
    connect(m_model, &RQ7ForUploadsModel::progressMoved, this, [this](int first, int last) {
        const QRect moved = m_view->visualRect(m_model->index(first)).united(m_view->visualRect(m_model->index(last)));
        const QRect shown = moved.intersected(m_view->viewport()->rect());
        if (!shown.isEmpty())
            m_view->viewport()->update(shown);
    });
    refresh();
}

RQ7ForUploadsList::~RQ7ForUploadsList() = default;

// The key joins the item's path and its thumbnail's, as in /q/a.mov|/q/a.mov.jpg, so a movie that
// gains or loses its thumbnail gets a new key; without a thumbnail it ends in the bar. Both paths
// are listed for the size, but a picture path is set only when thumbnails are shown.
RQ7RowPictures::Request RQ7ForUploadsList::pictureRequest(const RQ7QueueRow &row, bool showThumbnails, double scale)
{
    RQ7RowPictures::Request request;
    request.key = row.item.id + QLatin1Char('|') + row.thumbnail.value_or(QString());
    request.sizePaths = {row.item.id};
    if (row.thumbnail)
        request.sizePaths.append(*row.thumbnail);
    request.side = RQ7UploadItemRow::kThumbnailSide;
    request.scale = scale;
    if (showThumbnails)
        request.picturePath = RQ7UploadItemRow::picturePath(row.item, row.thumbnail);
    return request;
}

// The request key doesn't tell whether thumbnails are shown, so what was held under the old
// setting is cleared before the view is reset. The reset makes the view lay out with the new row
// height, and refresh then fits the view's own height to it.
void RQ7ForUploadsList::setShowThumbnails(bool show)
{
    // The cast holds because the constructor installs this delegate. A view with another type of
    // delegate would break it here, in setProgressStyle and in refresh.
    auto *delegate = static_cast<ForUploadsDelegate *>(m_view->itemDelegate());
    if (delegate->showThumbnails == show)
        return;
    delegate->showThumbnails = show;
    m_pictures->clear();
    m_view->reset();
    refresh();
}

// The style plays no part in the measured heights, so a repaint is enough.
void RQ7ForUploadsList::setProgressStyle(RQ7ProgressStyle style)
{
    static_cast<ForUploadsDelegate *>(m_view->itemDelegate())->progressStyle = style;
    m_view->viewport()->update();
}

void RQ7ForUploadsList::setListHeight(std::optional<int> height)
{
    m_listHeight = height;
    refresh();
}

// Swaps the list for the text when there are no items, and fixes the height of whichever is shown.
// A height set by the host wins in both cases; otherwise the label uses its own hint and the list
// the sum of its lines.
void RQ7ForUploadsList::refresh()
{
    const bool empty = m_model->items().isEmpty();
    m_view->setVisible(!empty);
    m_empty->setVisible(empty);
    m_summary->setVisible(!empty);
    m_summary->setText(RQ7ForUploadsGroups::summary(m_model->items()));
    if (empty) {
        m_empty->setFixedHeight(RQ7QueueRow::listHeight(m_listHeight, m_empty->sizeHint().height()));
        return;
    }
    const auto *delegate = static_cast<ForUploadsDelegate *>(m_view->itemDelegate());
    // These sums repeat sizeHint's, spacing included, and have to change along with it, or the
    // view ends up too tall or too short for its lines.
    const int rowHeight = RQ7RowPainter::rowHeight(m_view->font(), delegate->showThumbnails) + kRowSpacing;
    const int headerHeight = RQ7RowPainter::headerHeight(m_view->font()) + kRowSpacing;
    int content = 0;
    for (const Line &shown : m_model->lines()) {
        content += shown.type == Line::Type::Header ? headerHeight : rowHeight;
        // Past the cap the exact sum no longer matters, since listHeight cuts it back: with a cap
        // of 300 and lines of 44, the loop ends at the seventh line with 308, and 300 is used.
        if (content > RQ7QueueRow::kMaxNaturalHeight)
            break;
    }
    m_view->setFixedHeight(RQ7QueueRow::listHeight(m_listHeight, content));
}

// The position is in viewport coordinates, which is what indexAt takes and why the viewport maps
// it to the screen. Headers and empty space get no menu.
void RQ7ForUploadsList::showMenu(const QPoint &at)
{
    const QModelIndex index = m_view->indexAt(at);
    if (!index.isValid() || m_model->line(index.row()).type != Line::Type::Row)
        return;
    // The path is copied before the menu opens, because exec runs its own event loop, in which the
    // queue may change and the line be replaced.
    const QString path = m_model->line(index.row()).row.item.id;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Show in Files"), this, [path] { RQ7Reveal::reveal(path); });
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

// Reports the global y of the footer's lower edge when it differs from the last one sent, so a
// layout pass that leaves the edge in place emits nothing. The event itself is passed on to the
// footer.
bool RQ7ForUploadsList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_footer && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                                || event->type() == QEvent::Show)) {
        const int bottom = m_footer->mapToGlobal(QPoint(0, m_footer->height())).y();
        if (bottom != m_lastBottom) {
            m_lastBottom = bottom;
            Q_EMIT captionBottomChanged(bottom);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quil
