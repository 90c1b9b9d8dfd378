/*
 * Builds a folder page with two interchangeable views, a thumbnail grid and a row list, over one
 * listing and one thumbnail store. Reading the folder ends in the listing's loaded signal, which
 * refills the grid, the subfolder chips and the empty-state label, while the list view follows the
 * model by itself. The mode buttons and the zoom slider write only to the settings; the change
 * notifications from there update the widgets, so a change made elsewhere takes the same path.
 * Clicks end either in the openFolder signal or in a preview sheet.
 */
#include "Settings/FolderListView.h"

#include "Common/FolderBrowserSettings.h"
#include "Common/FolderListing.h"
#include "Common/FolderThumbStore.h"
#include "Settings/FilePreviewSheet.h"
#include "Settings/FileRow.h"

#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>
#include <QuilUIKit/PhotoGrid.h>

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

namespace {

// These must match the order in which the pages are added to the stack, and the button group's ids
// 0 and 1 follow the same order.
constexpr int kGridPage = 0;
constexpr int kListPage = 1;

// The movie badge in a grid cell's bottom-left corner: a white play disc with
// a soft dark shadow.
void paintPlayBadge(QPainter &painter, const QRectF &cell)
{
    // Placed from the cell's bottom-left corner: in a 100 by 100 cell at the origin the disc
    // covers x 6 to 28 and y 72 to 94.
    constexpr double kDiameter = 22;
    constexpr double kPadding = 6;
    const QRectF disc(cell.left() + kPadding, cell.bottom() - kPadding - kDiameter, kDiameter, kDiameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 84));
    // The shadow is a disc 2 pixels larger all round, drawn first so that just its rim shows
    // around the white one.
    painter.drawEllipse(disc.translated(0, 0).adjusted(-2, -2, 2, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    QPainterPath triangle;
    const QPointF c = disc.center();
    // The triangle reaches further right than left of the centre, 6.5 against 3.5, which puts its
    // centre of mass nearly on the disc's centre.
    triangle.moveTo(c + QPointF(-3.5, -6));
    triangle.lineTo(c + QPointF(6.5, 0));
    triangle.lineTo(c + QPointF(-3.5, 6));
    triangle.closeSubpath();
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawPath(triangle);
    painter.restore();
}

} // namespace

// The initialisers rely on the declaration order in the class: m_folder is moved into place before
// the listing is built from it.
FolderListView::FolderListView(UserDefaults &defaults, QString folder, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_folder(std::move(folder))
    , m_listing(new FolderListing(m_folder, this))
    , m_thumbs(new FolderThumbStore(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 6, 12, 6);
    toolbar->addStretch();
    m_zoom = new QSlider(Qt::Horizontal);
    // Setting the range can move the slider off its initial 0. The handler that stores the value
    // is connected further down, so this move does not overwrite the saved zoom.
    m_zoom->setRange(int(FolderBrowserSettings::kMinimumZoom), int(FolderBrowserSettings::kMaximumZoom));
    m_zoom->setFixedWidth(120);
    m_zoom->setToolTip(QStringLiteral("Thumbnail size"));
    toolbar->addWidget(m_zoom);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    const char *const modes[] = {"square.grid.2x2", "list.bullet"};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(SystemImage::icon(QString::fromLatin1(modes[i])));
        button->setText(i == 0 ? QStringLiteral("Grid") : QStringLiteral("List"));
        button->setToolTip(QStringLiteral("View: ") + button->text());
        button->setAccessibleName(QStringLiteral("View"));
        // Without an icon the button would be blank, so it shows its text instead.
        if (button->icon().isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_modes->addButton(button, i);
        toolbar->addWidget(button);
    }
    layout->addLayout(toolbar);

    m_stack = new QStackedWidget;
    auto *gridPage = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    m_chipScroll = new QScrollArea;
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    m_chips = new QWidget;
    m_chipLayout = new QHBoxLayout(m_chips);
    m_chipLayout->setContentsMargins(12, 8, 12, 8);
    m_chipLayout->setSpacing(8);
    m_chipScroll->setWidget(m_chips);
    // Stays hidden until rebuildChips() finds subfolders, and gets its height there.
    m_chipScroll->hide();
    gridLayout->addWidget(m_chipScroll);

    PhotoGrid::Options options;
    options.fixedCellSize = true;
    options.cellSpacing = 8;
    options.cornerRadius = 8;
    options.imagePadding = 2;
    options.minimumCellSize = FolderBrowserSettings::zoom.read(m_defaults);
    PhotoGrid::Hooks hooks;
    // The hooks capture this view and reach through it to the store and the listing, so the grid
    // must be destroyed before both; the destructor sees to that.
    hooks.thumbnailFor = [this](const QString &path) { return m_thumbs->image(path); };
    hooks.requestThumbnail = [this](const QString &path) {
        // The grid knows paths alone, and a path may have left the listing since the grid was
        // filled, hence the null check here and in the tap hook.
        if (const FolderEntry *entry = m_listing->entry(path))
            m_thumbs->request(*entry);
    };
    hooks.cancelThumbnail = [this](const QString &path) { m_thumbs->cancel(path); };
    hooks.onTap = [this](const QString &path) {
        if (const FolderEntry *entry = m_listing->entry(path))
            openPreview(*entry);
    };
    hooks.caption = [](const QString &path) -> std::optional<QString> { return QFileInfo(path).fileName(); };
    hooks.cellOverlay = [](QPainter &painter, const QRectF &cell, const QString &path) {
        // The kind is worked out from the path without a lookup. Passing false for the directory
        // flag is right because showEntries() gives the grid no folders.
        if (entryKindOf(path, false) == EntryKind::Movie)
            paintPlayBadge(painter, cell);
    };
    m_grid = new PhotoGrid(options, std::move(hooks));
    gridLayout->addWidget(m_grid, 1);
    m_stack->addWidget(gridPage);

    m_list = new QListView;
    m_list->setModel(m_listing);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not own its delegate, so the list is made its parent. It holds references to the
    // listing and the store, and goes with the list when the destructor deletes the stack.
    auto *rows = new FileRow(*m_listing, *m_thumbs, m_list);
    m_list->setItemDelegate(rows);
    connect(rows, &FileRow::shareRequested, this, [](const QString &path) { Workspace::revealFiles({path}); });
    // The view emits clicked() for the share square too; without this check, revealing a file
    // would also open its preview.
    connect(m_list, &QListView::clicked, this, [this, rows](const QModelIndex &index) {
        if (!rows->takeShareClick(index))
            openRow(index);
    });
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);

    // Lies over the stack and not in the layout, so placeEmptyState() has to position it. It lets
    // mouse events through to the page beneath.
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setText(QStringLiteral("<div style='font-size:36pt'>\U0001F4C1</div><b style='font-size:15pt'>Empty Folder</b>"));

    connect(m_listing, &FolderListing::loaded, this, &FolderListView::showEntries);
    // The grid can refresh the one cell by its path. The list repaints its visible rows, which
    // fetch their pictures from the store as they paint.
    connect(m_thumbs, &FolderThumbStore::imageAdded, this, [this](const QString &path) {
        if (m_stack->currentIndex() == kGridPage)
            m_grid->itemsChanged({path});
        else
            m_list->viewport()->update();
    });
    // idClicked comes from user clicks and not from setChecked(), so showViewMode() can check a
    // button without writing the setting again.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_defaults.set(FolderBrowserSettings::viewMode.key(), id == 0 ? QStringLiteral("grid") : QStringLiteral("list"));
    });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        // Skips the write when the stored zoom already equals the slider's value, which avoids a
        // needless change notification.
        if (FolderBrowserSettings::zoom.read(m_defaults) != double(value))
            m_defaults.set(FolderBrowserSettings::zoom.key(), double(value));
    });
    SettingsBinding::onChange(this, m_defaults, FolderBrowserSettings::viewMode.key(), [this] { showViewMode(); });
    SettingsBinding::onChange(this, m_defaults, FolderBrowserSettings::zoom.key(), [this] { showZoom(); });
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &FolderListView::refresh);

    // Brings the widgets in line with the stored settings and the listing. These calls use the
    // stack, buttons, slider, grid, chips and label, so they must follow the construction of all
    // of them.
    showViewMode();
    showZoom();
    showEntries();
}

FolderListView::~FolderListView()
{
    // The grid asks the store and the listing while it goes; let it go first.
    delete m_stack;
    m_stack = nullptr;
}

QString FolderListView::title() const
{
    const QString name = QFileInfo(m_folder).fileName();
    // QFileInfo gives an empty name for the root "/" and for a path with a trailing slash; the
    // whole path is the title then, while "/a/b" gives "b".
    return name.isEmpty() ? m_folder : name;
}

FilePreviewSheet *FolderListView::previewSheet() const
{
    return m_preview.data();
}

bool FolderListView::showsGrid() const
{
    return m_stack->currentIndex() == kGridPage;
}

bool FolderListView::showsEmptyState() const
{
    // Asks for the label's own hidden flag and not isVisible(), which would be false whenever the
    // view itself is off screen.
    return !m_empty->isHidden();
}

void FolderListView::refresh()
{
    // Returns before the new entries are there; they reach the widgets through the loaded signal
    // and showEntries().
    m_listing->load();
}

void FolderListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void FolderListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEmptyState();
}

void FolderListView::placeEmptyState()
{
    m_empty->setGeometry(m_stack->geometry());
    // The label and the stack are siblings, so the label has to be on top to be seen.
    m_empty->raise();
}

void FolderListView::showEntries()
{
    QStringList files;
    files.reserve(m_listing->entries().size());
    for (const FolderEntry &entry : m_listing->entries()) {
        // Folders are left out here because the grid page shows them as chips; the list page shows
        // them as rows.
        if (!entry.isDirectory)
            files.append(entry.path);
    }
    m_grid->setItems(files);
    rebuildChips();
    // Judged by all entries, so a folder holding nothing but subfolders does not count as empty.
    m_empty->setVisible(m_listing->entries().isEmpty());
    placeEmptyState();
}

void FolderListView::rebuildChips()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop. The stretch at the end
    // has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<FolderEntry> folders = m_listing->folders();
    for (const FolderEntry &folder : folders) {
        auto *chip = new QToolButton;
        chip->setText(folder.name());
        chip->setIcon(SystemImage::icon(QStringLiteral("folder.fill")));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setAutoRaise(true);
        chip->setStyleSheet(QStringLiteral("QToolButton { padding: 6px 12px; border-radius: 13px;"
                                           " background: palette(midlight); }"));
        // The path is copied into the handler, as the folder list is local and gone by the time of
        // a click.
        connect(chip, &QToolButton::clicked, this, [this, path = folder.path] { Q_EMIT openFolder(path); });
        m_chipLayout->addWidget(chip);
    }
    // The loop above removed the old stretch too, so a new one is added to keep the chips to the
    // left.
    m_chipLayout->addStretch();
    m_chipScroll->setVisible(!folders.isEmpty());
    if (!folders.isEmpty())
        m_chipScroll->setFixedHeight(m_chips->sizeHint().height());
}

void FolderListView::showViewMode()
{
    // A stored value other than "grid" selects the list.
    const bool grid = FolderBrowserSettings::viewMode.read(m_defaults) == u"grid";
    m_stack->setCurrentIndex(grid ? kGridPage : kListPage);
    m_modes->button(grid ? 0 : 1)->setChecked(true);
    m_zoom->setVisible(grid);
}

void FolderListView::showZoom()
{
    const double zoom = FolderBrowserSettings::zoom.read(m_defaults);
    {
        // The slider holds whole numbers within its range. Unblocked, a stored zoom of 120.7 would
        // move it to 120 and the handler would save that 120 over the setting. The grid below
        // still gets the unrounded value.
        const QSignalBlocker quiet(m_zoom);
        m_zoom->setValue(int(zoom));
    }
    // Changes a copy of the current options, so the spacing, corners and padding chosen in the
    // constructor stay as they are.
    PhotoGrid::Options options = m_grid->options();
    options.minimumCellSize = zoom;
    m_grid->setOptions(options);
}

void FolderListView::openRow(const QModelIndex &index)
{
    // The entry is fetched by row number, so an index past the end of the current listing is
    // dropped.
    if (!index.isValid() || index.row() >= m_listing->entries().size())
        return;
    const FolderEntry &entry = m_listing->entries()[index.row()];
    if (entry.isDirectory)
        Q_EMIT openFolder(entry.path);
    else
        openPreview(entry);
}

void FolderListView::openPreview(const FolderEntry &entry)
{
    const EntryKind kind = entry.kind();
    // Other kinds have no preview, so clicking such a file does nothing.
    if (kind != EntryKind::Movie && kind != EntryKind::Image)
        return;
    // One sheet at a time: the old one is closed before the pointer moves on to the new one.
    if (m_preview)
        m_preview->close();
    m_preview = new FilePreviewSheet(entry, this);
    // Closing deletes the sheet, and the QPointer then turns null by itself, so previewSheet()
    // returns no dangling pointer.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so no nested event loop runs inside the click
    // handler.
    m_preview->open();
}

} // namespace quil
