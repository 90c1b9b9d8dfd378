/*
 * Builds the customer-facing kiosk screen on a KioskLegacyCanvas and keeps it in step with the
 * model and three settings. Model and settings signals lead to recompute(), which takes a Look
 * (settings plus a fingerprint of the art files) and calls rebuild() when it differs from the last
 * one. The clip, the notice and the state of the make button are pushed to the canvas separately,
 * so they change without new artwork. Showing the view takes the station window through a
 * WindowAccessor; hiding or destroying the view gives it back. An application-wide event filter
 * turns Space into a click on the stop button.
 */
#include "SalesStation/SalesKioskLayoutView.h"

#include "SalesStation/KioskButton.h"
#include "SalesStation/KioskLegacyCanvas.h"
#include "SalesStation/KioskSymbol.h"
#include "SalesStation/SalesStationModel.h"

#include "Common/KioskArt.h"
#include "Common/KioskWindow.h"
#include "Common/SalesStationSettings.h"
#include "Common/StationRootVisibility.h"
#include "Common/WindowAccessor.h"
#include "Settings/VersionFooterLink.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoPlayerKit/PlayerLayerView.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

// The settings whose change calls for a new look; the handler of UserDefaults::changed compares
// the reported key with these three.
const QString &kShowMakeKey = SalesStationSettings::showMakeMovieButton.key();
const QString &kShowFindKey = SalesStationSettings::showFindMovieButton.key();
const QString &kCustomFolderKey = SalesStationSettings::customKioskFolder.key();
const QString kBackgroundFile = QStringLiteral("Santa_theme1080_BG.png");
// Every art file the layout shows.
const QStringList kArtFiles = {kBackgroundFile,
                               QStringLiteral("Movie_button.png"),
                               QStringLiteral("Movie_button_on.png"),
                               QStringLiteral("Stop_button.png"),
                               QStringLiteral("Stop_button_on.png"),
                               QStringLiteral("Find_button.png"),
                               QStringLiteral("Find_button_on.png")};

// Gives nothing both when there is no path and when the file cannot be decoded, so a damaged
// picture falls back to the symbol or the idle prompt just as an absent one does.
std::optional<QImage> readImage(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    QImageReader reader(*path);
    // Applies the orientation stored in the file's metadata, which QImageReader otherwise leaves
    // alone.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// The theme's background stretched over the whole canvas.
class StretchedImage : public QWidget {
public:
    StretchedImage(QImage image, QWidget *parent = nullptr) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("kioskBackground"));
        // Qt skips clearing the widget before a paint; drawImage() stretches the picture over the
        // whole rect, without keeping its proportions.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_image);
    }

private:
    QImage m_image;
};

// Black, with the scanner symbol over "Scan Barcode / To Start Your Experience".
QWidget *idlePrompt()
{
    auto *prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("kioskIdlePrompt"));
    QPalette black = prompt->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    prompt->setPalette(black);
    // Without this the palette's black Window colour would not be painted, since a plain child
    // widget leaves its background to its parent.
    prompt->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);
    layout->addStretch();
    auto *image = new QLabel(prompt);
    image->setPixmap(QPixmap::fromImage(kioskSymbol(QStringLiteral("barcode.viewfinder"), 80, 0.5)));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    auto *text = new QLabel(QStringLiteral("Scan Barcode\nTo Start Your Experience"), prompt);
    text->setObjectName(QStringLiteral("kioskIdleText"));
    QFont heavy = text->font();
    // Sized in pixels, so the text does not grow or shrink with the system's font resolution.
    heavy.setPixelSize(48);
    heavy.setWeight(QFont::Black);
    text->setFont(heavy);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    return prompt;
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

SalesKioskLayoutView::SalesKioskLayoutView(SalesStationModel &model, UserDefaults &defaults, QWidget *parent)
    : SalesKioskLayoutView(model, defaults, kioskBuiltInArtFolder(), parent)
{
}

SalesKioskLayoutView::SalesKioskLayoutView(SalesStationModel &model, UserDefaults &defaults, QString builtInArtFolder,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_defaults(defaults), m_builtInArtFolder(std::move(builtInArtFolder)),
      m_canvas(new KioskLegacyCanvas(this))
{
    setObjectName(QStringLiteral("salesKioskLayout"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    // Runs before any signal is connected: m_look is still empty, so this first call always builds
    // the background, the buttons and the footer.
    recompute();
    showClip();
    showNotice();
    connect(&m_model, &SalesStationModel::selectedClipChanged, this, [this] {
        showClip();
        updateMakeEnabled();
        recompute();
    });
    connect(&m_model, &SalesStationModel::kioskNoticeChanged, this, [this] {
        showNotice();
        recompute();
    });
    connect(&m_model, &SalesStationModel::isProcessingChanged, this, [this] {
        updateMakeEnabled();
        recompute();
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // Other keys are ignored, so unrelated settings being written cost no file lookups here.
        if (key == kShowMakeKey || key == kShowFindKey || key == kCustomFolderKey)
            recompute();
    });
    // Installed on the application because Space goes to whichever widget has the focus, which
    // need not be this view.
    qApp->installEventFilter(this);
}

SalesKioskLayoutView::~SalesKioskLayoutView()
{
    qApp->removeEventFilter(this);
    // The window may be going away itself (this view among its children):
    // give it back on the next turn, when it still exists only if it stays.
    if (KioskWindow::kioskWindow() && KioskWindow::kioskWindow() == window()) {
        // The context is qApp and the captures are QPointers, because this view is gone by the
        // time the timer fires. The comparison inside is made again, as the kiosk may have let go
        // of this window or taken another one in between.
        QTimer::singleShot(0, qApp, [held = QPointer<QWidget>(window()), defaults = QPointer<UserDefaults>(&m_defaults)] {
            if (held && defaults && KioskWindow::kioskWindow() == held)
                KioskWindow::restoreKioskWindow(*defaults);
        });
    }
}

// Reads the folder setting on each call, so both the lookup in currentLook() and the image reads
// in rebuild() follow the present setting.
std::optional<QString> SalesKioskLayoutView::artURL(const QString &name) const
{
    return kioskArtURL(name, SalesStationSettings::customKioskFolder.read(m_defaults), m_builtInArtFolder);
}

SalesKioskLayoutView::Look SalesKioskLayoutView::currentLook() const
{
    Look look;
    look.showMake = SalesStationSettings::showMakeMovieButton.read(m_defaults);
    look.showFind = SalesStationSettings::showFindMovieButton.read(m_defaults);
    look.folder = SalesStationSettings::customKioskFolder.read(m_defaults);
    for (const QString &name : kArtFiles) {
        const auto path = artURL(name);
        if (!path) {
            // A file not found still takes its place in the list, so the entries stay one per name
            // in kArtFiles and a file that turns up later changes the look.
            look.art << QString();
            continue;
        }
        const QFileInfo file(*path);
        // An entry reads like "/art/Stop_button.png|5000|2048": path, modification time in
        // milliseconds, size in bytes. Overwriting a file under the same name changes the time or
        // the size, and so the look.
        look.art << *path + u'|' + QString::number(file.lastModified().toMSecsSinceEpoch()) + u'|' +
                        QString::number(file.size());
    }
    return look;
}

void SalesKioskLayoutView::recompute()
{
    // A few file lookups; the images are read only when something changed.
    Look look = currentLook();
    if (m_look == look)
        return;
    // Stored before rebuild(), which dereferences m_look.
    m_look = std::move(look);
    rebuild();
}

// Leaves `slot` empty, updates the button already in it, or fills it with a new one. It makes no
// connections and does not touch the canvas; rebuild() does both afterwards.
void SalesKioskLayoutView::placeButton(QPointer<KioskButton> &slot, bool shown, const QString &title,
                                       const QString &art, const QString &pressedArt, const QString &symbolName)
{
    if (!shown) {
        // Lets go of the pointer without deleting the button; rebuild() then passes the empty slot
        // on to the canvas.
        slot = nullptr;
        return;
    }
    std::optional<KioskImageButtonStyle> style;
    // The normal picture decides whether art is used at all. When just the pressed picture is
    // missing, the style is still made, with its second image empty.
    if (auto normal = readImage(artURL(art)))
        style = KioskImageButtonStyle{*normal, readImage(artURL(pressedArt))};
    // Drawn when there is no art, at twice kSymbolSize; with art the symbol stays a null image.
    const QImage symbol = style ? QImage() : kioskSymbol(symbolName, 2 * KioskButton::kSymbolSize);
    // The button stays, with new art: it may be the one being clicked.
    if (slot) {
        slot->setArt(std::move(style), symbol);
        return;
    }
    slot = new KioskButton(title, std::move(style), symbol);
    slot->setObjectName(title);
}

void SalesKioskLayoutView::rebuild()
{
    const Look &look = *m_look;
    const auto background = readImage(artURL(kBackgroundFile));
    if (background)
        m_canvas->setBackground(new StretchedImage(*background));
    else
        m_canvas->setBackground(idlePrompt());

    // placeButton() keeps an existing button, so it is connected only when it was newly made.
    // Connecting on every rebuild would make one click buy the clip several times.
    const bool hadMake = m_makeButton;
    placeButton(m_makeButton, look.showMake, QStringLiteral("Make Movie"), QStringLiteral("Movie_button.png"),
                QStringLiteral("Movie_button_on.png"), QStringLiteral("checkmark.circle.fill"));
    if (m_makeButton && !hadMake)
        connect(m_makeButton, &QAbstractButton::clicked, &m_model, &SalesStationModel::purchaseSelectedClip);
    m_canvas->setMovieButton(m_makeButton);
    const bool hadStop = m_stopButton;
    placeButton(m_stopButton, true, QStringLiteral("Stop Movie"), QStringLiteral("Stop_button.png"),
                QStringLiteral("Stop_button_on.png"), QStringLiteral("stop.circle.fill"));
    if (!hadStop)
        connect(m_stopButton, &QAbstractButton::clicked, this, &SalesKioskLayoutView::stopMovie);
    m_canvas->setStopButton(m_stopButton);
    const bool hadFind = m_findButton;
    placeButton(m_findButton, look.showFind, QStringLiteral("Find Movie"), QStringLiteral("Find_button.png"),
                QStringLiteral("Find_button_on.png"), QStringLiteral("magnifyingglass.circle.fill"));
    if (m_findButton && !hadFind)
        connect(m_findButton, &QAbstractButton::clicked, &m_model, [this] { m_model.setShowSearchSheet(true); });
    m_canvas->setFindButton(m_findButton);
    // A button made just now has not been told about the clip or a running purchase yet.
    updateMakeEnabled();

    // Made anew on each rebuild, because its style depends on whether a background was found and
    // its text names the art folder.
    m_canvas->setFooter(new VersionFooterLink(
        kModeName, background ? VersionFooterLink::Style::kioskLegacy : VersionFooterLink::Style::kioskDark,
        {{QStringLiteral("Kiosk art"), look.folder.isEmpty() ? QStringLiteral("built-in theme") : look.folder}}));
}

void SalesKioskLayoutView::showClip()
{
    const auto clip = m_model.selectedClip();
    if (!clip) {
        m_canvas->setPlayer(nullptr);
        m_canvas->setMovieLabel(std::nullopt);
        return;
    }
    // The first clip finds no PlayerLayerView on the canvas and makes one; a later clip reuses the
    // view that is there and hands it the current player.
    auto *player = qobject_cast<PlayerLayerView *>(m_canvas->player());
    if (!player)
        m_canvas->setPlayer(new PlayerLayerView(m_model.player().player()));
    else
        player->setPlayer(m_model.player().player());
    m_canvas->setMovieLabel(fileName(clip->url));
}

void SalesKioskLayoutView::showNotice()
{
    m_canvas->setNotice(m_model.kioskNotice());
}

void SalesKioskLayoutView::updateMakeEnabled()
{
    // The button is absent when its setting is off. When present, it needs a selected clip and no
    // purchase under way.
    if (m_makeButton)
        m_makeButton->setEnabled(m_model.selectedClip().has_value() && !m_model.isProcessing());
}

void SalesKioskLayoutView::stopMovie()
{
    // "Stop Movie" during a purchase does nothing (the model refuses it too).
    if (m_model.isProcessing())
        return;
    m_model.finishCustomer();
}

void SalesKioskLayoutView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A hide by the window system keeps the accessor, so the show that follows must not make a
    // second one.
    if (m_windowAccessor)
        return;
    QPointer<SalesKioskLayoutView> self(this);
    // The callback takes the window for the kiosk and returns whether that worked. It holds a
    // QPointer rather than `this`, so it returns false once the view is gone.
    m_windowAccessor = new WindowAccessor(this, [self](QWidget *window) {
        return self && KioskWindow::kioskTakeWindow(window, self->m_defaults);
    });
}

void SalesKioskLayoutView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (StationRootVisibility::of(*event) == StationRootVisibility::Change::windowSystem ||
        KioskWindow::isTakingWindow())
        return; // minimised, its screen went, or the kiosk moving it: still the kiosk
    // Clears the QPointer as well, so the next showEvent() makes a new accessor and takes the
    // window again. It goes before the restore, so the accessor is no longer there while the
    // window changes back.
    delete m_windowAccessor;
    if (KioskWindow::kioskWindow() && KioskWindow::kioskWindow() == window())
        KioskWindow::restoreKioskWindow(m_defaults);
}

bool SalesKioskLayoutView::eventFilter(QObject *watched, QEvent *event)
{
    // Space is the stop button's key, unless it belongs to a code the
    // scanner is still typing, or a sheet or text field wants it.
    if (event->type() != QEvent::KeyPress || !isVisible() || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Holding Space down stops the movie once: the repeats are passed on, as is Space with a
    // modifier.
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != window() || QApplication::activeModalWidget())
        return false;
    // Text fields such as QLineEdit set this attribute, so a Space typed into one stays a
    // character.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    // Trimmed, so a buffer holding nothing but spaces does not count as a code being typed.
    if (!m_model.barcode().buffer().trimmed().isEmpty())
        return false;
    // Goes through the button's clicked signal to stopMovie(), so the check for a running purchase
    // applies to the key too.
    if (m_stopButton)
        m_stopButton->click();
    // Swallows the key even when stopMovie() declines; otherwise a focused button would take the
    // same Space as its own click.
    return true;
}

} // namespace quil
