/*
 * Shows waiting and finished uploads as two tabs of one section, with the upload speed, an
 * optional account menu and a selection mode for sending done files again or moving them to the
 * Trash. The chosen tab lives in the user defaults: a click stores it, and the change signal then
 * switches the lists. Done entries go from the station through the account filter into the list
 * model, after which refreshDone brings texts, buttons and heights in line. To fill a given
 * height, the caption's place on screen and the list height correct each other step by step.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadQueueSection.h"

#include "CountedText.h"
#include "QuilRQ7UploadUIKit/DoneUploadRow.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsList.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsModel.h"
#include "QuilRQ7UploadUIKit/RQ7PillMenu.h"
#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"
#include "QuilRQ7UploadUIKit/RQ7Reveal.h"
#include "QuilRQ7UploadUIKit/RQ7RowPainter.h"
#include "QuilRQ7UploadUIKit/RQ7RowPictures.h"

#include <QuilRQ7Upload/DoneUploadsModel.h>
#include <QuilRQ7Upload/RQ7DoneIndex.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/PillTabs.h>

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

namespace {

const QString kForUploads = QStringLiteral("forUploads");
const QString kDoneUploads = QStringLiteral("doneUploads");

// The doneUpload entries the section shows; the section keeps the selection.
class DoneModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The delegate and the section read this list directly by row number. It is replaced through
    // setEntries, so that the view hears of the reset.
    QList<DoneUploadEntry> entries;

    void setEntries(QList<DoneUploadEntry> fresh)
    {
        // A reset clears the view's own selection, which is why the section keeps the chosen ids
        // itself and puts them back with syncViewSelection.
        beginResetModel();
        entries = std::move(fresh);
        endResetModel();
    }
    void repaintAll()
    {
        if (!entries.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(entries.size()) - 1));
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= entries.size())
            return {};
        // Only the title is offered as text, for display and for assistive technology. The
        // delegate draws the rest straight from the entry.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return DoneUploadRow::title(entries.at(index.row()));
        return {};
    }
};

// Paints a done row from the model's entry rather than through data(), and asks the section for
// the selection state and the account label at each paint. It holds plain references, so the
// section, the model and the pictures have to be alive whenever it paints.
class DoneDelegate : public QStyledItemDelegate {
public:
    DoneDelegate(RQ7UploadQueueSection &section, DoneModel &model, RQ7RowPictures &pictures,
                 std::function<QString()> folder, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_section(section)
        , m_model(model)
        , m_pictures(pictures)
        , m_folder(std::move(folder))
    {
    }

    // Row heights depend on this, and doneHeight reads it too. After a change the view has to be
    // reset and its height worked out again, as settingChanged does.
    bool showThumbnails = true;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The gap between rows is part of the height here, and paint takes it off again around the
        // drawn row.
        return {0, RQ7RowPainter::rowHeight(option.font, showThumbnails) + RQ7ForUploadsList::kRowSpacing};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DoneUploadEntry &entry = m_model.entries.at(index.row());
        RQ7RowPainter::Row row;
        row.symbol = DoneUploadRow::kindSymbol(entry.kind);
        row.title = DoneUploadRow::title(entry);
        row.subtitle = DoneUploadRow::codeLine(entry.code, m_section.accountLabelOf(entry));
        row.trailingTop = DoneUploadRow::dateText(entry.date, QDateTime::currentDateTime());
        row.trailingBottom = DoneUploadRow::sizeText(entry.size);
        // In selection mode the mark is set to true or false. Outside it the mark is left alone,
        // so that no row looks merely unselected.
        if (m_section.isSelecting())
            row.mark = m_section.selection().contains(entry.id);
        if (showThumbnails) {
            row.picture = RQ7RowPainter::Picture::Thumbnail;
            // The folder is asked for at each paint, so a changed done folder needs no new
            // delegate.
            if (const auto picture = RQ7UploadQueueSection::donePicture(entry, m_folder())) {
                RQ7RowPictures::Request request;
                request.key = *picture;
                request.picturePath = *picture;
                request.scale = painter->device()->devicePixelRatioF();
                // A picture that is not at hand leaves the row without an image for now. When it
                // is ready the viewport is updated, and the next paint asks for it again.
                if (const RQ7RowPictures::Extras *extras = m_pictures.find(request))
                    row.image = extras->image;
            }
        }
        const int spacing = RQ7ForUploadsList::kRowSpacing;
        // The gap is split so that odd values lose nothing: a spacing of 5 would put 2 above the
        // row and 3 below. On the right, 16 stay free, the same as at the end of the header and
        // the selection bar.
        RQ7RowPainter::paintRow(*painter, option.rect.adjusted(0, spacing / 2, -16, -(spacing - spacing / 2)),
                                option.font, option.palette, row);
    }

private:
    RQ7UploadQueueSection &m_section;
    DoneModel &m_model;
    RQ7RowPictures &m_pictures;
    std::function<QString()> m_folder;
};

QLabel *captionLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(RQ7RowPainter::captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton *smallButton(const QString &title, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(RQ7RowPainter::captionFont(button->font()));
    return button;
}

// Takes the entries out of the selection before they are acted on, so that files already on their
// way are no longer counted as chosen.
void forget(const QList<DoneUploadEntry> &entries, QSet<QString> &selection)
{
    for (const DoneUploadEntry &entry : entries)
        selection.remove(entry.id);
}

} // namespace

RQ7UploadQueueSection::RQ7UploadQueueSection(RQ7UploadStation &station, Options options, Clock &clock,
                                             QWidget *parent)
    : RQ7Section(options.showsTitle ? QStringLiteral("Queue") : QString(), new QWidget, nullptr, parent)
    , m_station(station)
    , m_showsAccount(options.showsAccount)
    , m_accountFilter(std::move(options.accountFilter))
    , m_accountSelection(std::move(options.accountSelection))
{
    setObjectName(QStringLiteral("rq7UploadQueueSection"));
    using Key = RQ7UploadPrefs::Key;
    const RQ7UploadPrefs &prefs = station.prefs();
    m_tabKey = prefs.key(Key::ListTab);
    m_thumbnailsKey = prefs.key(Key::ShowThumbnails);
    m_styleKey = prefs.key(Key::ProgressStyle);
    UserDefaults &defaults = *prefs.defaults;
    const bool thumbnails = defaults.boolValue(m_thumbnailsKey, true);
    // A stored text that names no style falls back to the ring, here and in settingChanged.
    const RQ7ProgressStyle style =
        progressStyleFromRaw(defaults.value(m_styleKey).toString()).value_or(RQ7ProgressStyle::Ring);

    auto *column = new QVBoxLayout(rows());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Header: the tabs, and the upload speed on the trailing side.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_tabs = new PillTabs(listTab(), {}, PillTabs::Size::Small, PillTabs::Style::Accent, rows());
    m_tabs->setObjectName(QStringLiteral("queueTabs"));
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        // The folders are read when the menu opens, not when the section is built, so the actions
        // follow the queue's current configuration.
        const RQ7UploadConfig &config = m_station.queue().config();
        const QString forUpload = config.forUploadFolder.toLocalFile();
        const QString done = config.doneFolder.toLocalFile();
        menu.addAction(QStringLiteral("Show forUpload in Files"), this, [forUpload] { RQ7Reveal::openFolder(forUpload); });
        menu.addAction(QStringLiteral("Show doneUpload in Files"), this, [done] { RQ7Reveal::openFolder(done); });
        menu.exec(m_tabs->mapToGlobal(at));
    });
    // A click only stores the tab. The defaults then report the change and settingChanged calls
    // applyTab, so setListTab and changes made elsewhere take the same path.
    connect(m_tabs, &PillTabs::selectionChanged, this,
            [this](const QVariant &value) { m_station.prefs().defaults->set(m_tabKey, value.toString()); });
    header->addWidget(m_tabs);
    header->addStretch();
    m_rate = captionLabel(rows(), "uploadRate");
    m_rate->setToolTip(QStringLiteral("Upload speed over the last few seconds"));
    // Room for any speed, so the header does not shift as the figure changes.
    m_rate->setMinimumWidth(m_rate->fontMetrics().horizontalAdvance(QStringLiteral("999.9 MB/s")) + 2);
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(m_rate);
    // The menu exists only if a selection was handed in, even an empty one, which stands for all
    // accounts. Without it m_accountMenu stays null, and later uses test for that.
    if (m_accountSelection) {
        m_accountMenu = new RQ7PillMenu(QStringLiteral("All accounts"), station.accountLabels(), *m_accountSelection,
                                        rows());
        m_accountMenu->setObjectName(QStringLiteral("accountMenu"));
        connect(m_accountMenu, &RQ7PillMenu::selectionChanged, this, &RQ7UploadQueueSection::setAccountSelection);
        header->addWidget(m_accountMenu);
    }
    header->addSpacing(16);
    column->addLayout(header);

    m_forUploads = new RQ7ForUploadsList(station, thumbnails, style, std::nullopt, clock, rows());
    column->addWidget(m_forUploads);

    // The doneUpload list: the selection bar, the rows or the empty text, the caption row.
    m_done = new QWidget(rows());
    m_done->setObjectName(QStringLiteral("doneUploadsList"));
    auto *done = new QVBoxLayout(m_done);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(6);

    m_selectionBar = new QWidget(m_done);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 16, 0);
    bar->setSpacing(8);
    m_moving = new QProgressBar(m_selectionBar);
    m_moving->setObjectName(QStringLiteral("movingProgress"));
    m_moving->setFixedWidth(80);
    m_moving->setTextVisible(false);
    m_movingText = captionLabel(m_selectionBar, "movingText");
    m_selectAll = smallButton(QStringLiteral("Select All"), m_selectionBar, "selectAll");
    m_again = smallButton(QString(), m_selectionBar, "uploadAgain");
    m_trash = smallButton(QString(), m_selectionBar, "moveToTrash");
    bar->addWidget(m_moving);
    bar->addWidget(m_movingText);
    bar->addWidget(m_selectAll);
    bar->addStretch();
    bar->addWidget(m_again);
    bar->addWidget(m_trash);
    connect(m_selectAll, &QPushButton::clicked, this, &RQ7UploadQueueSection::selectAllOrNone);
    connect(m_again, &QPushButton::clicked, this, &RQ7UploadQueueSection::uploadAgainSelected);
    connect(m_trash, &QPushButton::clicked, this, [this] { askMoveToTrash(selectedEntries()); });
    done->addWidget(m_selectionBar);

    auto *doneModel = new DoneModel(this);
    // Kept under a more general type, because DoneModel is known only in this file. The casts back
    // to DoneModel rely on the pointer always being this object.
    m_doneModel = doneModel;
    m_pictures = new RQ7RowPictures(this);
    m_doneView = new QListView(m_done);
    m_doneView->setObjectName(QStringLiteral("doneUploadsView"));
    m_doneView->setModel(doneModel);
    auto *delegate = new DoneDelegate(*this, *doneModel, *m_pictures, [this] { return doneFolder(); }, m_doneView);
    delegate->showThumbnails = thumbnails;
    m_doneView->setItemDelegate(delegate);
    // The view may measure one row and use it for the rest. This holds because sizeHint looks at
    // the font and the thumbnail setting but not at the entry.
    m_doneView->setUniformItemSizes(true);
    m_doneView->setSelectionMode(QAbstractItemView::NoSelection);
    m_doneView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_doneView->setFrameShape(QFrame::NoFrame);
    m_doneView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_doneView->viewport()->setAutoFillBackground(false);
    connect(m_doneView, &QWidget::customContextMenuRequested, this, &RQ7UploadQueueSection::showDoneMenu);
    // The view does not select by itself, so clicks are turned into toggles here, and outside
    // selection mode they do nothing.
    connect(m_doneView, &QAbstractItemView::clicked, this, [this, doneModel](const QModelIndex &index) {
        if (m_isSelecting && index.isValid())
            toggle(doneModel->entries.at(index.row()).id);
    });
    connect(m_pictures, &RQ7RowPictures::ready, m_doneView->viewport(), qOverload<>(&QWidget::update));
    done->addWidget(m_doneView);
    m_doneEmpty = new QLabel(QStringLiteral("Nothing in doneUpload yet."), m_done);
    m_doneEmpty->setObjectName(QStringLiteral("doneUploadsEmpty"));
    m_doneEmpty->setForegroundRole(QPalette::PlaceholderText);
    m_doneEmpty->setAlignment(Qt::AlignCenter);
    done->addWidget(m_doneEmpty);

    m_caption = new QWidget(m_done);
    m_caption->setObjectName(QStringLiteral("doneCaption"));
    auto *caption = new QHBoxLayout(m_caption);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(8);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_counts = captionLabel(m_caption, "doneCounts");
    m_breakdown = captionLabel(m_caption, "doneBreakdown");
    lines->addWidget(m_counts);
    lines->addWidget(m_breakdown);
    caption->addLayout(lines);
    caption->addStretch();
    m_selectButton = smallButton(QStringLiteral("Select"), m_caption, "selectMode");
    connect(m_selectButton, &QPushButton::clicked, this, [this] { setSelecting(!m_isSelecting); });
    caption->addWidget(m_selectButton);
    auto *refresh = smallButton(QStringLiteral("Refresh"), m_caption, "refreshDone");
    // Only this button passes true. The reloads on showing the section, on changing to the done
    // tab and after a new upload pass false.
    connect(refresh, &QPushButton::clicked, this, [this] { m_station.reloadDoneList(true); });
    caption->addWidget(refresh);
    auto *folder = new QToolButton(m_caption);
    folder->setObjectName(QStringLiteral("showDoneUpload"));
    folder->setIcon(SystemImage::icon(QStringLiteral("folder")));
    folder->setAutoRaise(true);
    folder->setToolTip(QStringLiteral("Show doneUpload in Files"));
    folder->setAccessibleName(folder->toolTip());
    connect(folder, &QToolButton::clicked, this, [this] { RQ7Reveal::openFolder(doneFolder()); });
    caption->addWidget(folder);
    done->addWidget(m_caption);
    // Moves and resizes of the caption row are watched because its bottom edge steers the list
    // height; see captionMoved.
    m_caption->installEventFilter(this);
    column->addWidget(m_done);

    // The waiting list reports the bottom of its own caption, while the done list's is measured in
    // eventFilter. Both arrive in captionMoved, so the stored position is the one reported last.
    connect(m_forUploads, &RQ7ForUploadsList::captionBottomChanged, this, &RQ7UploadQueueSection::captionMoved);
    connect(&m_forUploads->model(), &RQ7ForUploadsModel::itemsChanged, this, &RQ7UploadQueueSection::refreshTabs);
    connect(&defaults, &UserDefaults::changed, this, &RQ7UploadQueueSection::settingChanged);
    DoneUploadsModel &list = station.done();
    connect(&list, &DoneUploadsModel::entriesChanged, this, &RQ7UploadQueueSection::entriesChanged);
    connect(&list, &DoneUploadsModel::isLoadedChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&list, &DoneUploadsModel::totalCountChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&list, &DoneUploadsModel::todayCountChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&list, &DoneUploadsModel::breakdownChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&station, &RQ7UploadStation::removeProgressChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&station, &RQ7UploadStation::importProgressChanged, this, &RQ7UploadQueueSection::refreshDone);
    connect(&station.queue(), &RQ7UploadQueue::recentlyDoneChanged, this, &RQ7UploadQueueSection::recentlyDoneChanged);
    connect(&station.queue(), &RQ7UploadQueue::bytesPerSecondChanged, this, &RQ7UploadQueueSection::refreshRate);
    // Rows, filter and account choices follow the done index and the current account.
    connect(&station, &RQ7UploadStation::doneIndexRevisionChanged, this, &RQ7UploadQueueSection::entriesChanged);
    connect(&station.queue(), &RQ7UploadQueue::configChanged, this, &RQ7UploadQueueSection::refreshAccountMenu);
    // Remembers the newest upload known at the start, so that a later signal about the same one
    // does not cause a reload.
    if (!station.queue().recentlyDone().isEmpty())
        m_newestDone = station.queue().recentlyDone().first().id;

    // The model is filled before applyTab, because applyTab runs refreshDone, which counts its
    // rows.
    doneModel->setEntries(visibleEntries());
    applyTab(false);
    refreshRate();
    // Comes last, since it sets the heights of both lists and needs the widgets and the model in
    // place.
    if (options.fillBottom)
        setFillBottom(options.fillBottom);
}

RQ7UploadQueueSection::RQ7UploadQueueSection(RQ7UploadStation &station, Clock &clock, QWidget *parent)
    : RQ7UploadQueueSection(station, Options(), clock, parent)
{
}

RQ7UploadQueueSection::~RQ7UploadQueueSection() = default;

QString RQ7UploadQueueSection::listTab() const
{
    // With nothing stored, the tab of waiting uploads is shown.
    return m_station.prefs().defaults->stringValue(m_tabKey, kForUploads);
}

QString RQ7UploadQueueSection::doneFolder() const
{
    return m_station.queue().config().doneFolder.toLocalFile();
}

QList<DoneUploadEntry> RQ7UploadQueueSection::visibleEntries() const
{
    // A choice in the header, even "all accounts", replaces the fixed filter.
    std::optional<QString> account = m_accountFilter;
    if (m_accountSelection)
        account = m_accountSelection->isEmpty() ? std::nullopt : m_accountSelection;
    return filteredEntries(m_station.done().entries(), account, [this](const QString &fileName) {
        // Without a done index no file has a label, so filteredEntries keeps them all.
        const auto record = m_station.doneIndex() ? m_station.doneIndex()->record(fileName) : std::nullopt;
        return record ? std::optional(record->accountLabel()) : std::nullopt;
    });
}

QList<DoneUploadEntry> RQ7UploadQueueSection::filteredEntries(
    const QList<DoneUploadEntry> &entries, const std::optional<QString> &account,
    const std::function<std::optional<QString>(const QString &)> &labelOf)
{
    if (!account)
        return entries;
    QList<DoneUploadEntry> kept;
    for (const DoneUploadEntry &entry : entries) {
        // A file nobody recorded may be anyone's: it stays.
        const std::optional<QString> label = labelOf(entry.fileName);
        // With account A asked for, files labelled A and files without a label stay, while a file
        // labelled B is dropped.
        if (!label || *label == *account)
            kept << entry;
    }
    return kept;
}

std::optional<QString> RQ7UploadQueueSection::accountLabelOf(const DoneUploadEntry &entry) const
{
    if (!m_showsAccount)
        return std::nullopt;
    const auto record = m_station.doneRecord(entry);
    return record ? std::optional(record->accountLabel()) : std::nullopt;
}

// Does nothing in a section built without an account selection. The new value is stored before the
// menu is told, so if the menu reports the change back, the call ends at the equality test. The
// signal goes out last, when the list already shows the new account.
void RQ7UploadQueueSection::setAccountSelection(const QString &account)
{
    if (!m_accountSelection || *m_accountSelection == account)
        return;
    m_accountSelection = account;
    m_accountMenu->setSelection(account);
    entriesChanged();
    Q_EMIT accountSelectionChanged(account);
}

void RQ7UploadQueueSection::refreshAccountMenu()
{
    if (m_accountMenu)
        m_accountMenu->setOptions(m_station.accountLabels());
}

// Follows the order of the rows, not the order of the clicks. An id that has no row at the moment
// gives no entry.
QList<DoneUploadEntry> RQ7UploadQueueSection::selectedEntries() const
{
    QList<DoneUploadEntry> chosen;
    for (const DoneUploadEntry &entry : static_cast<DoneModel *>(m_doneModel)->entries) {
        if (m_selection.contains(entry.id))
            chosen.append(entry);
    }
    return chosen;
}

// True while the station reports an import or a removal in progress. Sending again and moving to
// the Trash are disabled for that time, both in the bar and in the row menu.
bool RQ7UploadQueueSection::isBusy() const
{
    return m_station.importProgress().has_value() || m_station.removeProgress().has_value();
}

void RQ7UploadQueueSection::showEvent(QShowEvent *event)
{
    RQ7Section::showEvent(event);
    // The list is asked for again each time the section appears, since the folder may have changed
    // while it was hidden.
    m_station.reloadDoneList(false);
}

// Takes the screen height at which the caption should end, or nothing for natural list heights.
// The remembered fill height is applied first, then one correction is made from the last known
// caption position. Further corrections come through captionMoved as the layout settles.
void RQ7UploadQueueSection::setFillBottom(std::optional<int> globalBottom)
{
    if (m_fillBottom == globalBottom)
        return;
    m_fillBottom = globalBottom;
    m_forUploads->setListHeight(m_fillBottom ? std::optional(qRound(m_fillHeight)) : std::nullopt);
    doneHeight();
    if (const auto next = nextFillHeight(m_fillHeight, m_fillBottom, m_captionBottom)) {
        m_fillHeight = *next;
        m_forUploads->setListHeight(qRound(m_fillHeight));
        doneHeight();
    }
}

// One step of the loop: a new list height moves the caption, and that move is reported back here.
// It ends when the same bottom is reported twice or nextFillHeight finds no change worth making.
void RQ7UploadQueueSection::captionMoved(int bottom)
{
    if (m_captionBottom == bottom)
        return;
    // Stored before any height is set, because a new height can lead straight back into this
    // method. It is also kept when nothing is to be filled, so that setFillBottom can start from
    // it later.
    m_captionBottom = bottom;
    if (const auto next = nextFillHeight(m_fillHeight, m_fillBottom, m_captionBottom)) {
        // The field is updated first because doneHeight reads it.
        m_fillHeight = *next;
        m_forUploads->setListHeight(qRound(m_fillHeight));
        doneHeight();
    }
}

bool RQ7UploadQueueSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_caption && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        captionMoved(m_caption->mapToGlobal(QPoint(0, m_caption->height())).y());
    return RQ7Section::eventFilter(watched, event);
}

void RQ7UploadQueueSection::settingChanged(const QString &key)
{
    UserDefaults &defaults = *m_station.prefs().defaults;
    if (key == m_tabKey) {
        applyTab(true);
    } else if (key == m_thumbnailsKey) {
        const bool show = defaults.boolValue(m_thumbnailsKey, true);
        m_forUploads->setShowThumbnails(show);
        static_cast<DoneDelegate *>(m_doneView->itemDelegate())->showThumbnails = show;
        // With uniform item sizes the view holds on to the measured row height, so it is reset to
        // ask the delegate again.
        m_doneView->reset();
        doneHeight();
    } else if (key == m_styleKey) {
        m_forUploads->setProgressStyle(
            progressStyleFromRaw(defaults.value(m_styleKey).toString()).value_or(RQ7ProgressStyle::Ring));
    }
}

void RQ7UploadQueueSection::setListTab(const QString &tab)
{
    m_station.prefs().defaults->set(m_tabKey, tab);
}

// The argument is true when the defaults reported a change and false for the first fill in the
// constructor, where nothing is reloaded and no selection is dropped.
void RQ7UploadQueueSection::applyTab(bool reacting)
{
    const QString tab = listTab();
    // Any other text, an unknown stored one included, shows the waiting uploads.
    const bool done = tab == kDoneUploads;
    // Only a real change of tab counts. Opening the done tab asks for a fresh list, and leaving it
    // ends selection mode, so that no selection is left behind out of sight.
    if (reacting && tab != m_shownTab) {
        if (done)
            m_station.reloadDoneList(false);
        else
            setSelecting(false);
    }
    m_shownTab = tab;
    m_tabs->setSelection(tab);
    if (m_accountMenu)
        m_accountMenu->setVisible(done);
    m_forUploads->setVisible(!done);
    m_done->setVisible(done);
    refreshTabs();
    refreshDone();
}

void RQ7UploadQueueSection::refreshTabs()
{
    const DoneUploadsModel &list = m_station.done();
    // The done title carries the station's total, not the number of rows left after the account
    // filter.
    const QList<PillTab> tabs{
        {kForUploads, forUploadsTitle(int(m_forUploads->model().groups().rows.size())), {}, std::nullopt},
        {kDoneUploads, doneUploadsTitle(list.isLoaded(), list.totalCount()), {}, std::nullopt}};
    // This runs on many signals, so the tabs are set again only when a title has changed.
    if (tabs != m_tabs->tabs())
        m_tabs->setTabs(tabs);
}

void RQ7UploadQueueSection::refreshRate()
{
    const auto text = rateText(m_station.queue().bytesPerSecond());
    m_rate->setVisible(text.has_value());
    m_rate->setText(text.value_or(QString()));
}

// Refills the rows and then cuts the selection down to the ids that still have one. A file that
// left the folder or was filtered out therefore cannot be acted on later. The model has to be
// filled before the selection is checked against it.
void RQ7UploadQueueSection::entriesChanged()
{
    auto *model = static_cast<DoneModel *>(m_doneModel);
    model->setEntries(visibleEntries());
    QSet<QString> kept;
    for (const DoneUploadEntry &entry : std::as_const(model->entries)) {
        if (m_selection.contains(entry.id))
            kept.insert(entry.id);
    }
    m_selection = kept;
    refreshAccountMenu();
    refreshDone();
}

void RQ7UploadQueueSection::recentlyDoneChanged()
{
    const auto &recent = m_station.queue().recentlyDone();
    const std::optional<QString> newest = recent.isEmpty() ? std::nullopt : std::optional(recent.first().id);
    // Only the newest id is compared, so changes further down the list cause no reload. When an
    // upload finishes and becomes the first, the done list is read again.
    if (newest == m_newestDone)
        return;
    m_newestDone = newest;
    m_station.reloadDoneList(false);
}

// Brings the done list's texts, buttons, progress and height in line with the station, the model
// and the selection. Changes to the selection or the mode end with a call to it, so it is safe to
// run at any time and sets everything afresh.
void RQ7UploadQueueSection::refreshDone()
{
    refreshTabs();
    const DoneUploadsModel &list = m_station.done();
    const auto *model = static_cast<DoneModel *>(m_doneModel);
    const bool loaded = list.isLoaded();
    // Asks the station's whole list, not the filtered rows. An account without files therefore
    // shows a bare list, not the text for an empty folder.
    const bool hasEntries = !list.entries().isEmpty();
    // Until the first reading is finished the list stays visible, so the empty text does not
    // appear too early.
    m_doneView->setVisible(!loaded || hasEntries);
    m_doneEmpty->setVisible(loaded && !hasEntries);
    m_counts->setText(countsLine(loaded, list.todayCount(), int(list.entries().size()), list.totalCount()));
    const auto breakdown = breakdownLine(loaded, list.breakdown());
    m_breakdown->setVisible(breakdown.has_value());
    m_breakdown->setText(breakdown.value_or(QString()));
    m_selectButton->setText(m_isSelecting ? QStringLiteral("Done") : QStringLiteral("Select"));
    m_selectButton->setEnabled(m_isSelecting || hasEntries);

    m_selectionBar->setVisible(m_isSelecting);
    const auto &removing = m_station.removeProgress();
    m_moving->setVisible(removing.has_value());
    m_movingText->setVisible(removing.has_value());
    // During a removal the progress bar and its text take the place of the three buttons.
    m_selectAll->setVisible(!removing);
    m_again->setVisible(!removing);
    m_trash->setVisible(!removing);
    if (removing) {
        // The range must not be 0 to 0, because a QProgressBar then shows a busy animation instead
        // of a value.
        m_moving->setRange(0, std::max(removing->total, 1));
        m_moving->setValue(removing->completed);
        m_movingText->setText(movingText(removing->completed, removing->total));
    }
    const QList<DoneUploadEntry> selected = selectedEntries();
    const QList<DoneUploadEntry> again = againEntries(selected);
    const bool busy = isBusy();
    // The test for rows is needed because with an empty list 0 of 0 would count as all chosen and
    // the button would offer to deselect.
    const bool allChosen = !model->entries.isEmpty() && selected.size() == model->entries.size();
    m_selectAll->setText(allChosen ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    m_selectAll->setEnabled(!model->entries.isEmpty());
    m_again->setText(QStringLiteral("Upload Again (%1)").arg(QLocale().toString(again.size())));
    // The count is that of the files that can be sent. With three rows chosen, one of them half of
    // a movie pair, the button reads (2), and the tooltip explains the gap.
    m_again->setEnabled(!again.isEmpty() && !busy);
    m_again->setToolTip(againTooltip(int(again.size()), int(selected.size())));
    m_trash->setText(QStringLiteral("Move to Trash (%1)\u2026").arg(QLocale().toString(selected.size())));
    m_trash->setEnabled(!selected.isEmpty() && !busy);
    doneHeight();
    syncViewSelection();
    // The delegate reads the selection from the section, and the model sends no signal for it, so
    // the rows are repainted by hand.
    m_doneView->viewport()->update();
}

void RQ7UploadQueueSection::syncViewSelection()
{
    // The view's selection carries the chosen rows to assistive technology;
    // the view itself never changes it (its selection mode is none).
    QItemSelection chosen;
    const auto &entries = static_cast<DoneModel *>(m_doneModel)->entries;
    for (qsizetype row = 0; row < entries.size(); ++row) {
        // The ids are matched against the current rows, so the result is right after a reset, when
        // row numbers may have shifted.
        if (m_isSelecting && m_selection.contains(entries.at(row).id)) {
            const QModelIndex index = m_doneModel->index(int(row), 0);
            chosen.select(index, index);
        }
    }
    // Replaces the former selection as a whole; outside selection mode the set is empty and this
    // clears it.
    m_doneView->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

void RQ7UploadQueueSection::doneHeight()
{
    // The fill height counts only while a bottom is set; otherwise the content decides.
    const std::optional<int> host = m_fillBottom ? std::optional(qRound(m_fillHeight)) : std::nullopt;
    const int row = RQ7RowPainter::rowHeight(m_doneView->font(),
                                             static_cast<DoneDelegate *>(m_doneView->itemDelegate())->showThumbnails)
                    + RQ7ForUploadsList::kRowSpacing;
    const qint64 rows = m_doneModel->rowCount();
    // The product is formed in 64 bits, since 100 million rows of 50 would already exceed an int.
    // It is cut at one row above the natural maximum before it is narrowed again.
    const int content = int(std::min<qint64>(rows * row, RQ7QueueRow::kMaxNaturalHeight + row));
    m_doneView->setFixedHeight(RQ7QueueRow::listHeight(host, content));
    m_doneEmpty->setFixedHeight(RQ7QueueRow::listHeight(host, m_doneEmpty->sizeHint().height()));
}

void RQ7UploadQueueSection::setSelecting(bool selecting)
{
    m_isSelecting = selecting;
    // Leaving the mode drops the selection, so the next time starts with nothing chosen.
    if (!selecting)
        m_selection.clear();
    refreshDone();
}

void RQ7UploadQueueSection::toggle(const QString &id)
{
    // QSet::remove tells whether the id was there: if it was, it is now gone, and if not, it is
    // added.
    if (!m_selection.remove(id))
        m_selection.insert(id);
    refreshDone();
}

void RQ7UploadQueueSection::selectAllOrNone()
{
    const QList<DoneUploadEntry> visible = static_cast<DoneModel *>(m_doneModel)->entries;
    // The same test that names the button in refreshDone. The two must agree, or the button would
    // do something other than it says.
    if (!visible.isEmpty() && selectedEntries().size() == visible.size()) {
        m_selection.clear();
    } else {
        m_selection.clear();
        for (const DoneUploadEntry &entry : visible)
            m_selection.insert(entry.id);
    }
    refreshDone();
}

void RQ7UploadQueueSection::uploadAgainSelected()
{
    // Lone halves of movie pairs are left out here. They stay selected afterwards, because only
    // the files that are sent are forgotten.
    QList<DoneUploadEntry> again = againEntries(selectedEntries());
    if (again.isEmpty())
        return;
    if (asksBeforeUploadAgain(int(again.size()))) {
        confirmAgain(std::move(again));
        return;
    }
    // Has to come before the call to the station, which takes the list over by move.
    forget(again, m_selection);
    refreshDone();
    m_station.uploadAgain(std::move(again)); // runs on by itself; its outcome is the station's message
}

// The row menu's way in, without a question. The menu enables its action only for an entry that
// againEntries accepts.
void RQ7UploadQueueSection::uploadAgainOne(const DoneUploadEntry &entry)
{
    m_station.uploadAgain({entry});
}

// The bar and the row menu both come through here. The station is told to move files only after
// the question has been confirmed.
void RQ7UploadQueueSection::askMoveToTrash(QList<DoneUploadEntry> entries)
{
    if (entries.isEmpty())
        return;
    confirmTrash(std::move(entries));
}

void RQ7UploadQueueSection::confirmTrash(QList<DoneUploadEntry> entries)
{
    const Confirmation look{QMessageBox::Warning, trashTitle(entries), trashMessage(entries),
                            QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole,
                            QStringLiteral("trashConfirmation")};
    askToConfirm(std::move(entries), m_pendingRemoval, look,
                 [this](const QList<DoneUploadEntry> &chosen) { m_station.moveToTrash(chosen); });
}

void RQ7UploadQueueSection::confirmAgain(QList<DoneUploadEntry> entries)
{
    const Confirmation look{QMessageBox::Question, againTitle(entries), againMessage(entries),
                            QStringLiteral("Upload Again"), QMessageBox::AcceptRole,
                            QStringLiteral("againConfirmation")};
    askToConfirm(std::move(entries), m_pendingAgain, look,
                 [this](const QList<DoneUploadEntry> &chosen) { m_station.uploadAgain(chosen); });
}

// The argument pending refers to one of the two pending fields, so both are cleared before it is
// filled. The handler keeps that reference after this call returns, which works because the
// section owns the fields and is also the context of the connection.
void RQ7UploadQueueSection::askToConfirm(QList<DoneUploadEntry> entries, std::optional<QList<DoneUploadEntry>> &pending,
                                         const Confirmation &look,
                                         std::function<void(const QList<DoneUploadEntry> &)> act)
{
    // One question at a time: a newer one replaces the one still open.
    delete m_confirmation;
    m_pendingRemoval.reset();
    m_pendingAgain.reset();
    pending = entries;
    auto *box = new QMessageBox(look.icon, look.title, look.title, QMessageBox::NoButton, this);
    box->setObjectName(look.objectName);
    box->setInformativeText(look.message);
    QPushButton *confirm = box->addButton(look.confirmText, look.role);
    confirm->setObjectName(QStringLiteral("confirm"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = box;
    // open() returns at once, so the entries and the action are kept by value in the handler until
    // the user answers.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, entries, &pending, act = std::move(act)] {
        // Only the confirm button counts as yes; cancelling or closing the box leaves the files
        // and the selection as they are.
        const bool confirmed = box->clickedButton() == confirm;
        pending.reset();
        // The box deletes itself on closing, so the pointer is cleared before the next question
        // could delete it a second time.
        m_confirmation = nullptr;
        if (confirmed) {
            // The selection is cut first, so that a refresh caused by the action no longer counts
            // these files.
            forget(entries, m_selection);
            act(entries);
        }
        refreshDone();
    });
    box->open();
}

void RQ7UploadQueueSection::showDoneMenu(const QPoint &at)
{
    const QModelIndex index = m_doneView->indexAt(at);
    if (m_isSelecting || !index.isValid())
        return;
    // A copy, not a reference: exec() runs its own event loop, in which the model can be refilled
    // while the menu is open.
    const DoneUploadEntry entry = static_cast<DoneModel *>(m_doneModel)->entries.at(index.row());
    const bool busy = isBusy();
    QMenu menu(this);
    QAction *again = menu.addAction(QStringLiteral("Upload Again"), this, [this, entry] { uploadAgainOne(entry); });
    // The single entry goes through the same filter as a selection, so half of a movie pair cannot
    // be sent from here either.
    again->setEnabled(!againEntries({entry}).isEmpty() && !busy);
    const QString path = doneFolder() + QLatin1Char('/') + entry.fileName;
    menu.addAction(QStringLiteral("Show in Files"), this, [path] { RQ7Reveal::reveal(path); });
    menu.addSeparator();
    QAction *trash = menu.addAction(QStringLiteral("Move to Trash\u2026"), this, [this, entry] { askMoveToTrash({entry}); });
    trash->setEnabled(!busy);
    menu.exec(m_doneView->viewport()->mapToGlobal(at));
}

QString RQ7UploadQueueSection::forUploadsTitle(int rows)
{
    return QStringLiteral("forUploads (%1)").arg(QLocale().toString(rows));
}

QString RQ7UploadQueueSection::doneUploadsTitle(bool loaded, int total)
{
    // Until the list is loaded the total means nothing yet, so the title leaves it out.
    return loaded ? QStringLiteral("doneUploads (%1)").arg(QLocale().toString(total)) : QStringLiteral("doneUploads");
}

QString RQ7UploadQueueSection::countsLine(bool loaded, int today, int entries, int total)
{
    if (!loaded)
        return QStringLiteral("Reading doneUpload\u2026");
    const QLocale locale;
    // With 200 entries of 1,250 and 3 today, an English locale gives "3 today · showing 200 of
    // 1,250". When all are listed it ends in "1,250 in folder".
    const QString shown = entries < total
                              ? QStringLiteral("showing %1 of %2").arg(locale.toString(entries), locale.toString(total))
                              : QStringLiteral("%1 in folder").arg(locale.toString(total));
    return QStringLiteral("%1 today \u00b7 ").arg(locale.toString(today)) + shown;
}

std::optional<QString> RQ7UploadQueueSection::breakdownLine(bool loaded, const DoneUploadsBreakdown &breakdown)
{
    if (!loaded || breakdown.files <= 0)
        return std::nullopt;
    const QLocale locale;
    // Photos and movies are named even at zero, while unpaired and other files appear only if
    // there are some.
    QStringList parts{countedText(breakdown.photos, QStringLiteral("photo")),
                      countedText(breakdown.moviePairs, QStringLiteral("movie"))};
    if (breakdown.unpaired >= 1)
        parts.append(locale.toString(breakdown.unpaired) + QStringLiteral(" unpaired"));
    if (breakdown.other > 0)
        parts.append(locale.toString(breakdown.other) + QStringLiteral(" other"));
    parts.append(countedText(breakdown.files, QStringLiteral("file")));
    parts.append(countedText(breakdown.customers, QStringLiteral("customer")));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Keeps what can be sent on its own: photos, and movies whose partner is there. A movie without
// its thumbnail and an entry of another kind are dropped, so the result can be shorter than the
// selection or empty.
QList<DoneUploadEntry> RQ7UploadQueueSection::againEntries(const QList<DoneUploadEntry> &selected)
{
    QList<DoneUploadEntry> again;
    for (const DoneUploadEntry &entry : selected) {
        if (entry.kind == RQ7ItemKind::Photo || (entry.kind == RQ7ItemKind::Movie && entry.hasPartner))
            again.append(entry);
    }
    return again;
}

QString RQ7UploadQueueSection::againTooltip(int again, int selected)
{
    // A smaller count means the filter dropped something: 2 of 3 brings up the explanation, 3 of 3
    // the plain text.
    return again < selected ? QStringLiteral("Half of a movie pair can't upload on its own \u2014 those rows are left out.")
                            : QStringLiteral("Put the selected files back in forUpload");
}

QString RQ7UploadQueueSection::trashTitle(const QList<DoneUploadEntry> &entries)
{
    // One file is named, several are counted. The callers do not ask about an empty list.
    const QString what = entries.size() == 1 ? entries.first().fileName
                                             : QLocale().toString(entries.size()) + QStringLiteral(" items");
    return QStringLiteral("Move ") + what + QStringLiteral(" to the Trash?");
}

QString RQ7UploadQueueSection::trashMessage(const QList<DoneUploadEntry> &entries)
{
    QStringList sentences;
    // The sentence about thumbnails appears as soon as one movie with its partner is among the
    // entries.
    if (std::any_of(entries.cbegin(), entries.cend(),
                    [](const DoneUploadEntry &e) { return e.kind == RQ7ItemKind::Movie && e.hasPartner; }))
        sentences.append(QStringLiteral("Each movie goes with its thumbnail (.mp4.jpg)."));
    sentences.append(QStringLiteral("They leave doneUpload and won't be uploaded again."));
    sentences.append(QStringLiteral("You can put them back from the Trash."));
    return sentences.join(QLatin1Char(' '));
}

QString RQ7UploadQueueSection::againTitle(const QList<DoneUploadEntry> &entries)
{
    return QStringLiteral("Upload %1 items again?").arg(QLocale().toString(entries.size()));
}

QString RQ7UploadQueueSection::againMessage(const QList<DoneUploadEntry> &entries)
{
    QString message = QStringLiteral("They go back into forUpload and are all sent to the server again.");
    const auto movies = std::count_if(entries.cbegin(), entries.cend(),
                                      [](const DoneUploadEntry &e) { return e.kind == RQ7ItemKind::Movie; });
    // Movies are mentioned only if there are any: one gives "1 is a movie", three give "3 are
    // movies".
    if (movies > 0) {
        message += QStringLiteral(" %1 %2 (each with its thumbnail).")
                       .arg(QLocale().toString(qint64(movies)),
                            movies == 1 ? QStringLiteral("is a movie") : QStringLiteral("are movies"));
    }
    // Summed in 64 bits, since a few long movies can exceed the range of an int.
    qint64 bytes = 0;
    for (const DoneUploadEntry &entry : entries)
        bytes += entry.size;
    return message + QLatin1Char(' ') + DoneUploadRow::sizeText(bytes) + QStringLiteral(" in all.");
}

QString RQ7UploadQueueSection::movingText(int completed, int total)
{
    const QLocale locale;
    return QStringLiteral("Moving %1 of %2 to the Trash\u2026").arg(locale.toString(completed), locale.toString(total));
}

// Moves the list height by the distance the caption is off. With a height of 300, a wanted bottom
// of 900 and the caption ending at 860, the result is 340. If the caption ended at 1300 the sum
// would be -100, and the minimum height is used instead. Nothing is returned while either position
// is unknown.
std::optional<double> RQ7UploadQueueSection::nextFillHeight(double fillHeight, std::optional<double> fillBottom,
                                                            std::optional<double> captionBottom)
{
    if (!fillBottom || !captionBottom)
        return std::nullopt;
    const double next = std::max(fillHeight + *fillBottom - *captionBottom, double(kMinFillHeight));
    // Half a point or less would only let the height and the caption feed each other.
    if (std::abs(next - fillHeight) <= 0.5)
        return std::nullopt;
    return next;
}

std::optional<QString> RQ7UploadQueueSection::rateText(double bytesPerSecond)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative speeds.
    // Infinity is turned away too, since it cannot be converted to an integer.
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond))
        return std::nullopt;
    return DoneUploadRow::sizeText(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

// A movie is shown by its thumbnail, which bears the full name plus .jpg: clip.mp4 gives
// clip.mp4.jpg. Without a partner there is no picture, and an entry of another kind is its own
// picture.
std::optional<QString> RQ7UploadQueueSection::donePicture(const DoneUploadEntry &entry, const QString &doneFolder)
{
    const QString path = doneFolder + QLatin1Char('/') + entry.fileName;
    if (entry.kind != RQ7ItemKind::Movie)
        return path;
    if (!entry.hasPartner)
        return std::nullopt;
    return path + QStringLiteral(".jpg");
}

} // namespace quil
