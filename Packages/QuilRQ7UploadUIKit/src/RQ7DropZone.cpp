/*
 * Takes photos and movies by drag and drop or through a file chooser and hands them to the upload
 * station. Both ways end in RQ7AddFiles::add(), which starts the import without waiting for it.
 * Progress comes back through the station's signals: refresh() swaps the idle part with its
 * buttons for the busy part with ring and Cancel, and shows the station's message below. The drag
 * handlers only track whether a drop is targeted, which paintEvent() turns into the border colour.
 */
#include "QuilRQ7UploadUIKit/RQ7DropZone.h"

#include "QuilRQ7UploadUIKit/RQ7AddFiles.h"
#include "QuilRQ7UploadUIKit/RQ7Caption.h"
#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"

#include <QuilPlatform/SystemImage.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

namespace {

constexpr int kMinimumHeight = 110;
constexpr int kInset = 8;
constexpr int kSpacing = 6;
constexpr qreal kCornerRadius = 8;
constexpr qreal kLineWidth = 1.5;
constexpr int kSymbolSize = 28;
constexpr int kRingSize = 13;

QPushButton *smallButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    button->setFont(small);
    return button;
}

} // namespace

// The station is held by reference and must outlive this widget. The idle and busy parts are both
// built here and stay in the layout; the refresh() at the end hides one of them, so an import
// already running when the zone is created shows at once.
RQ7DropZone::RQ7DropZone(RQ7UploadStation &station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
{
    setObjectName(QStringLiteral("rq7DropZone"));
    setAcceptDrops(true);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kInset, kInset, kInset, kInset);
    stack->setSpacing(kSpacing);
    stack->setAlignment(Qt::AlignCenter);

    m_idle = new QWidget(this);
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(kSpacing);
    auto *symbol = new QLabel(m_idle);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(SystemImage::icon(QStringLiteral("tray.and.arrow.down")).pixmap(kSymbolSize, kSymbolSize));
    idle->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *dropText = new QLabel(kDropText, m_idle);
    dropText->setObjectName(QStringLiteral("dropText"));
    idle->addWidget(dropText, 0, Qt::AlignHCenter);
    // Qt's chooser picks files or a folder, never both at once: one button each.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kSpacing);
    auto *files = smallButton(QStringLiteral("Choose Files\u2026"), QStringLiteral("chooseFiles"), m_idle);
    auto *folder = smallButton(QStringLiteral("Choose Folder\u2026"), QStringLiteral("chooseFolder"), m_idle);
    connect(files, &QPushButton::clicked, this, &RQ7DropZone::chooseFiles);
    connect(folder, &QPushButton::clicked, this, &RQ7DropZone::chooseFolder);
    buttons->addStretch();
    buttons->addWidget(files);
    buttons->addWidget(folder);
    buttons->addStretch();
    idle->addLayout(buttons);
    stack->addWidget(m_idle);

    m_busy = new QWidget(this);
    auto *busy = new QVBoxLayout(m_busy);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(kSpacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_ring = new RQ7ProgressRing(0.0, m_busy);
    m_ring->setFixedSize(kRingSize, kRingSize);
    m_ring->setObjectName(QStringLiteral("ring"));
    m_adding = new QLabel(m_busy);
    m_adding->setObjectName(QStringLiteral("adding"));
    row->addStretch();
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    row->addWidget(m_adding, 0, Qt::AlignVCenter);
    row->addStretch();
    busy->addLayout(row);
    auto *cancel = smallButton(QStringLiteral("Cancel"), QStringLiteral("cancelImport"), m_busy);
    connect(cancel, &QPushButton::clicked, this, [this] { m_station.cancelImport(); });
    busy->addWidget(cancel, 0, Qt::AlignHCenter);
    stack->addWidget(m_busy);

    auto *hint = new RQ7Caption(kHint, this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setAlignment(Qt::AlignHCenter);
    stack->addWidget(hint);
    m_message = new RQ7Caption(QString(), this);
    m_message->setObjectName(QStringLiteral("importMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    // Two lines at most; a longer summary is cut, not grown into.
    m_message->setMaximumHeight(2 * QFontMetrics(m_message->font()).lineSpacing());
    stack->addWidget(m_message);

    connect(&station, &RQ7UploadStation::importProgressChanged, this, &RQ7DropZone::refresh);
    connect(&station, &RQ7UploadStation::importMessageChanged, this, &RQ7DropZone::refresh);
    refresh();
}

// Both numbers follow the given locale: 3 and 1200 read "Adding 3 of 1,200…" in English.
QString RQ7DropZone::addingText(const RQ7ImportProgress &progress, const QLocale &locale)
{
    return QStringLiteral("Adding %1 of %2\u2026").arg(locale.toString(progress.completed), locale.toString(progress.total));
}

// Serves both station signals and reads everything afresh, so the order in which progress and
// message change doesn't matter.
void RQ7DropZone::refresh()
{
    const auto &progress = m_station.importProgress();
    // Progress has a value only while an import runs, so exactly one of the two parts is left
    // unhidden.
    m_idle->setVisible(!progress);
    m_busy->setVisible(progress.has_value());
    if (progress) {
        m_ring->setFraction(progress->fraction());
        m_adding->setText(addingText(*progress, locale()));
    }
    const auto &message = m_station.importMessage();
    m_message->setText(message.value_or(QString()));
    // Hidden when there is no message, so that an empty line takes no room in the layout.
    m_message->setVisible(message.has_value());
}

void RQ7DropZone::chooseFiles()
{
    openChooser(false);
}

void RQ7DropZone::chooseFolder()
{
    openChooser(true);
}

void RQ7DropZone::openChooser(bool folders)
{
    // While a chooser is open, either button brings that one forward, even if it was opened for
    // the other kind of choice.
    if (m_chooser) {
        m_chooser->raise();
        return;
    }
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("addFilesChooser"));
    // The dialog is made anew for each use and destroys itself on closing; without this, closed
    // dialogs would pile up as children of the zone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (folders) {
        dialog->setWindowTitle(QStringLiteral("Choose a Folder to Add"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setWindowTitle(QStringLiteral("Choose Photos and Movies to Add"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilters({QStringLiteral("Photos and movies (*.jpg *.jpeg *.png *.heic *.tif *.tiff *.mp4 *.mov *.m4v)"),
                                QStringLiteral("All files (*)")});
    }
    // A cancelled chooser adds nothing. Qt's own dialog (no desktop portal)
    // reports its choice only as paths, so the paths are what is heard.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        QList<QUrl> urls;
        // A chosen folder arrives here too, as a single path. The file URLs made from the paths
        // pass the local-file filter in RQ7AddFiles.
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        RQ7AddFiles::add(urls, m_station);
    });
    m_chooser = dialog;
    // open() returns at once instead of blocking like exec(), so the choice arrives later through
    // the connection above.
    dialog->open();
}

// Repaints and signals only on a real change, so a repeated call with the same value costs nothing
// and listeners hear each change once.
void RQ7DropZone::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    update();
    Q_EMIT dropTargetedChanged(targeted);
}

// Only the presence of URLs is tested here, not whether they are local, so a dragged web link also
// lights up the border.
void RQ7DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

// Moves are answered separately from the enter event, so the same test is repeated; the highlight
// is already set by then.
void RQ7DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void RQ7DropZone::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void RQ7DropZone::dropEvent(QDropEvent *event)
{
    // A drop arrives in place of a leave event, so the highlight has to be cleared here as well,
    // before any early return.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Web links are taken and left: only files and folders are added.
    RQ7AddFiles::add(urls, m_station);
}

void RQ7DropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Full highlight colour while a drop is targeted, otherwise the placeholder colour at half
    // opacity.
    QColor colour = m_dropTargeted ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
    if (!m_dropTargeted)
        colour.setAlphaF(0.5);
    QPen pen(colour, kLineWidth);
    // Dashes and gaps of 5 points; a dash pattern counts in line widths.
    pen.setDashPattern({5 / kLineWidth, 5 / kLineWidth});
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so half its width falls outside. Moving the rectangle in by
    // 0.75 on each side keeps the 1.5 wide border from being clipped at the widget's edge.
    const qreal half = kLineWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius, kCornerRadius);
}

} // namespace quil
