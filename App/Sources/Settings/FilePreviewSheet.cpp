/*
 * Shows one file of a listing in a dialog, either through a movie player or as a picture decoded
 * in the background. The constructor settles which: a player exists for movies alone, and that
 * pointer then steers the content, the show and hide handling and the teardown. Pictures run
 * through a coroutine that reads on a worker, resumes to check its token and fills an area left
 * empty until then. Movies start loading when the dialog shows and are unloaded when it hides or
 * is destroyed.
 */
#include "Settings/FilePreviewSheet.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/Workspace.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilPlayerView.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quil {

namespace {

// The whole image, fitted into the view with its aspect kept.
class FittedImage : public QWidget {
public:
    explicit FittedImage(QImage image, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        // The scroll area resizes this widget to its viewport, so scroll bars can appear only once
        // the viewport is smaller than these 64 pixels.
        setMinimumSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The tighter side decides the scale. A 4000 by 3000 image in a 720 by 400 widget becomes
        // about 533 by 400, and the origin below moves it 93 pixels right to centre it.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
        const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
        painter.drawImage(QRectF(origin, fitted), m_image);
    }

private:
    QImage m_image;
};

// Returns a widget without a parent; the layout it is added to takes it over.
QWidget *cannotPreviewView()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    auto *symbol = new QLabel;
    symbol->setPixmap(SystemImage::icon(QStringLiteral("doc")).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Cannot preview"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addStretch();
    return box;
}

} // namespace

FilePreviewSheet::FilePreviewSheet(FolderEntry entry, QWidget *parent, MoviePlayer::AudioOutput audio)
    : QDialog(parent)
    , m_entry(std::move(entry))
{
    setWindowTitle(m_entry.name());
    setMinimumSize(kMinimumSize);
    // Must come before makeContent(), which picks the movie view or the image area by whether
    // m_player is set.
    if (m_entry.kind() == EntryKind::Movie)
        m_player = std::make_unique<QuilPlayerController>(audio);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *name = new QLabel;
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    // Measured with the bold font the label draws with, as the plain one would give too small a
    // width. The text is fixed at 480 pixels and is not elided again on resize.
    name->setText(QFontMetrics(headline).elidedText(m_entry.name(), Qt::ElideMiddle, 480));
    name->setToolTip(m_entry.path);
    header->addWidget(name);
    header->addStretch();
    auto *share = new QToolButton;
    share->setIcon(SystemImage::icon(QStringLiteral("square.and.arrow.up")));
    share->setText(QStringLiteral("Show in Files"));
    share->setToolTip(QStringLiteral("Show in Files"));
    share->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(share, &QToolButton::clicked, this, [path = m_entry.path] { Workspace::revealFiles({path}); });
    header->addWidget(share);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    layout->addWidget(makeContent(), 1);
}

FilePreviewSheet::~FilePreviewSheet()
{
    // The load works on the player through a raw pointer, so it is cancelled before the player is
    // unloaded and destroyed.
    m_load.cancel();
    if (m_player)
        m_player->unload();
}

QWidget *FilePreviewSheet::makeContent()
{
    if (m_player)
        return new QuilPlayerView(m_player.get());
    m_imageArea = new QWidget;
    auto *area = new QVBoxLayout(m_imageArea);
    area->setContentsMargins(0, 0, 0, 0);
    // Started once m_imageArea and its layout exist, since showImage() adds to them. The path is
    // copied into the task.
    m_decode.start([this, path = m_entry.path](CancelToken token) { return decode(path, token); });
    return m_imageArea;
}

QCoro::Task<> FilePreviewSheet::decode(QString path, CancelToken token)
{
    // The worker gets its own copy of the path and touches no widget; QImage, unlike QPixmap, may
    // be used off the main thread.
    QCoro::Task<QImage> reading = runInBackground([path] {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken sideways appears upright.
        reader.setAutoTransform(true);
        return reader.read();
    });
    QImage image = co_await std::move(reading);
    // The sheet may have gone while the worker was reading, so the token is checked before any
    // member is used.
    if (token.isCancelled())
        co_return;
    showImage(std::move(image));
}

void FilePreviewSheet::showImage(QImage image)
{
    // QImageReader reports a missing, damaged or unsupported file as a null image, so failures of
    // all these kinds end here.
    if (image.isNull()) {
        m_cannotPreview = true;
        m_imageArea->layout()->addWidget(cannotPreviewView());
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(new FittedImage(std::move(image)));
    m_imageArea->layout()->addWidget(scroll);
}

void FilePreviewSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come more than once, for instance after minimising. A movie that is already
    // loaded or loading is not started again, and an image sheet has no player to start.
    if (!m_player || !m_player->currentURL().isEmpty() || m_load.isRunning())
        return;
    m_load.start([player = m_player.get(), url = QUrl::fromLocalFile(m_entry.path)](CancelToken) {
        return player->load(url, QuilPlayerController::Autoplay::On);
    });
}

void FilePreviewSheet::hideEvent(QHideEvent *event)
{
    // Closing the sheet stops the movie and its sound.
    m_load.cancel();
    // Only the movie side is stopped here; a picture still being decoded is left to run on.
    if (m_player)
        m_player->unload();
    QDialog::hideEvent(event);
}

} // namespace quil
