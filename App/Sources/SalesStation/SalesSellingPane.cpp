/*
 * Builds the operator's selling screen: a header bar, a player area, a strip of clip tiles and an
 * action bar. Buttons, tiles and shortcuts call the model, and the model's signals call the update
 * methods, which read its state again; the pane keeps no copy of the selection or the clip list.
 * The rules for what is enabled or shown, and for what Space means, sit in controlsFor() and
 * spaceKey(), which work from their arguments alone. rebuildStrip() and thumbnail() share a
 * picture cache that is cut down to the present clips whenever the strip is rebuilt.
 */
#include "SalesStation/SalesSellingPane.h"

#include "SalesStation/ElidedTextLabel.h"
#include "SalesStation/KioskSymbol.h"
#include "SalesStation/SalesStationModel.h"

#include "Common/EncoderMissingLine.h"
#include "Jobs/RetentionSweeps.h"

#include <QuilPlatform/SystemImage.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilPlayerView.h>

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

namespace {

constexpr QSize kTileSize{96, 54};

// The system's bar material: the window colour, a little set apart from the content.
QWidget *bar(QWidget *content)
{
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::AlternateBase);
    return content;
}

// Expects a font sized in points, as pointSizeF() is -1 for one sized in pixels. A base of 10
// points scaled by 1.25 gives 12.5.
QFont scaledFont(const QFont &base, qreal scale, bool bold)
{
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

QWidget *makePlaceholder()
{
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("salesEmptyPlaceholder"));
    auto *layout = new QVBoxLayout(placeholder);
    layout->setSpacing(12);
    layout->addStretch();
    auto *icon = new QLabel(placeholder);
    // Disabled mode gives the icon its greyed look, to match the muted text below it.
    icon->setPixmap(SystemImage::icon(QStringLiteral("film.stack")).pixmap(44, 44, QIcon::Disabled));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("Scan or enter a customer ID to find their movies."), placeholder);
    text->setAlignment(Qt::AlignCenter);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);
    layout->addStretch();
    return placeholder;
}

} // namespace

// Next Customer needs no selection, while Skip and Purchase do. With a clip selected, three clips
// and a purchase running, all three buttons are off but the strip stays visible.
SalesSellingPane::Controls SalesSellingPane::controlsFor(bool hasSelection, bool processing, qsizetype clipCount,
                                                          bool delivered)
{
    Controls controls;
    controls.nextEnabled = !processing;
    controls.skipEnabled = hasSelection && !processing;
    controls.purchaseEnabled = hasSelection && !processing;
    // A single clip leaves nothing to choose between, so the strip appears from two clips on.
    controls.stripShown = clipCount >= 2;
    controls.revealShown = delivered;
    return controls;
}

QString SalesSellingPane::displayName(const BrowseClip &clip)
{
    return QFileInfo(clip.url).fileName();
}

QString SalesSellingPane::headerText(const std::optional<BrowseClip> &selected)
{
    return selected ? QStringLiteral("Selling: ") + displayName(*selected) : QStringLiteral("Sales Station");
}

// Tells a Space typed by the scanner from one pressed by the operator. With a timeout of 0.1 s and
// "12" in the buffer, a Space 0.05 s after the last key belongs to the code, and so does one at
// exactly 0.1 s; at 0.2 s it means the next customer. An empty buffer or a missing key time also
// means the next customer.
SalesSellingPane::SpaceKey SalesSellingPane::spaceKey(const QString &partialCode,
                                                      std::optional<Clock::SteadyTime> lastKeyAt,
                                                      Clock::SteadyTime now,
                                                      std::chrono::duration<double> interKeyTimeout)
{
    // The accumulator drops a partial code once the gap runs out; a Space after that starts nothing.
    if (!partialCode.isEmpty() && lastKeyAt && now - *lastKeyAt <= interKeyTimeout)
        return SpaceKey::PartOfCode;
    return SpaceKey::NextCustomer;
}

SalesSellingPane::SalesSellingPane(SalesStationModel &model, EncoderCheck &check, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_cartSymbol(new QLabel(this))
    , m_header(new ElidedTextLabel(1, this))
    , m_playerArea(new QStackedWidget(this))
    , m_strip(new QScrollArea(this))
    , m_status(new ElidedTextLabel(2, this))
    , m_reveal(new QPushButton(QStringLiteral("Reveal Delivered"), this))
    , m_next(new QPushButton(QStringLiteral("Next Customer"), this))
    , m_skip(new QPushButton(QStringLiteral("Skip"), this))
    , m_purchase(new QPushButton(QStringLiteral("Purchase"), this))
{
    setObjectName(QStringLiteral("salesSellingPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header bar.
    auto *header = bar(new QWidget(this));
    header->setObjectName(QStringLiteral("salesHeaderBar"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    m_header->setObjectName(QStringLiteral("salesHeader"));
    m_header->setFont(scaledFont(font(), 1.1, true));
    m_cartSymbol->setObjectName(QStringLiteral("salesHeaderSymbol"));
    headerLayout->addWidget(m_cartSymbol);
    headerLayout->addWidget(m_header);
    headerLayout->addStretch();
    // Stands between two stretches, so it sits in the middle of the room left between the title
    // and the Find Customer button.
    headerLayout->addWidget(new EncoderMissingLine(check, header));
    headerLayout->addStretch();
    auto *find = new QPushButton(SystemImage::icon(QStringLiteral("magnifyingglass")), QStringLiteral("Find Customer"),
                                 header);
    find->setObjectName(QStringLiteral("findCustomerButton"));
    find->setToolTip(QStringLiteral("Ctrl+1"));
    connect(find, &QPushButton::clicked, this, &SalesSellingPane::findCustomer);
    headerLayout->addWidget(find);
    layout->addWidget(header);

    // Player area.
    m_playerArea->setObjectName(QStringLiteral("salesPlayerArea"));
    // The placeholder must be added first: updatePlayerArea() selects page 0 for no clip and page
    // 1, added below, for the player.
    m_playerArea->addWidget(makePlaceholder());
    auto *playerBox = new QWidget;
    playerBox->setAutoFillBackground(true);
    QPalette black = playerBox->palette();
    black.setColor(QPalette::Window, Qt::black);
    playerBox->setPalette(black);
    auto *playerLayout = new QVBoxLayout(playerBox);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    auto *player = new QuilPlayerView(&m_model.player(), playerBox);
    player->setObjectName(QStringLiteral("salesPlayerView"));
    playerLayout->addWidget(player);
    m_playerArea->addWidget(playerBox);
    // The player area alone has a stretch factor, so it takes the height that the bars and the
    // strip leave.
    layout->addWidget(m_playerArea, 1);

    // Clip strip.
    m_strip->setObjectName(QStringLiteral("salesClipStrip"));
    bar(m_strip);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The tile container follows the viewport's height, and the tiles scroll sideways when they do
    // not fit its width.
    m_strip->setWidgetResizable(true);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tiles = new QWidget;
    tiles->setAutoFillBackground(false);
    m_tiles = new QHBoxLayout(tiles);
    m_tiles->setContentsMargins(8, 8, 8, 8);
    m_tiles->setSpacing(8);
    m_strip->setWidget(tiles);
    layout->addWidget(m_strip);

    // Action bar.
    auto *actions = bar(new QWidget(this));
    actions->setObjectName(QStringLiteral("salesActionBar"));
    auto *actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(12, 12, 12, 12);
    actionLayout->setSpacing(12);
    // A long scanned code is elided here: the window never widens for it.
    m_status->setObjectName(QStringLiteral("salesStatus"));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // Two lines at most: the line height bounds the label.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    m_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    actionLayout->addWidget(m_status, 1);
    m_reveal->setObjectName(QStringLiteral("revealDeliveredButton"));
    m_reveal->setFont(scaledFont(font(), 0.9, false));
    // The path is asked for at the click, not remembered from when the button appeared, and a
    // click with nothing delivered does nothing.
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (const auto url = m_model.lastDeliveredURL())
            revealInFinder(*url, false);
    });
    actionLayout->addWidget(m_reveal);
    m_next->setObjectName(QStringLiteral("nextCustomerButton"));
    m_next->setToolTip(QStringLiteral("Space"));
    connect(m_next, &QPushButton::clicked, this, [this] { m_model.finishCustomer(); });
    actionLayout->addWidget(m_next);
    m_skip->setObjectName(QStringLiteral("skipButton"));
    // Skip does the same as Find Customer; what sets it apart is that it is disabled without a
    // selected clip.
    connect(m_skip, &QPushButton::clicked, this, &SalesSellingPane::findCustomer);
    actionLayout->addWidget(m_skip);
    m_purchase->setObjectName(QStringLiteral("purchaseButton"));
    m_purchase->setFont(scaledFont(font(), 1.25, true));
    m_purchase->setMinimumWidth(140);
    connect(m_purchase, &QPushButton::clicked, this, [this] { m_model.purchaseSelectedClip(); });
    actionLayout->addWidget(m_purchase);
    layout->addWidget(actions);

    // Window-wide while this pane is shown; a text field that wants the key
    // (a settings tab, a sheet) takes it before the shortcut does.
    auto *findShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(findShortcut, &QShortcut::activated, this, &SalesSellingPane::findCustomer);
    auto *spaceShortcut = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(spaceShortcut, &QShortcut::activated, this, &SalesSellingPane::handleSpace);

    // A new selection changes the tints and leaves the tiles in place. Rebuilding the strip here
    // could delete a tile whose own clicked signal is still being handled, as a tile's click calls
    // playClip().
    connect(&m_model, &SalesStationModel::selectedClipChanged, this, [this] {
        updateHeader();
        updatePlayerArea();
        updateTileTints();
        updateControls();
    });
    connect(&m_model, &SalesStationModel::clipsChanged, this, [this] {
        rebuildStrip();
        updateControls();
    });
    connect(&m_model, &SalesStationModel::isProcessingChanged, this, &SalesSellingPane::updateControls);
    connect(&m_model, &SalesStationModel::lastDeliveredURLChanged, this, &SalesSellingPane::updateControls);
    connect(&m_model, &SalesStationModel::statusTextChanged, this,
            [this] { m_status->setFullText(m_model.statusText()); });
    // The signals report later changes, so the state the model already has is read once here.
    m_status->setFullText(m_model.statusText());
    updateSymbols();
    updateHeader();
    updatePlayerArea();
    rebuildStrip();
    updateControls();
}

void SalesSellingPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are baked into the pixmaps, so a change between a light and a dark palette needs
    // them drawn again.
    if (event->type() == QEvent::PaletteChange)
        updateSymbols();
}

void SalesSellingPane::updateSymbols()
{
    // Drawn at twice the size, so they stay sharp on a scaled screen.
    const auto symbol = [](const QString &name, int size, const QColor &colour) {
        // A size of 20 gives an image drawn at 40 for a 20-point symbol; the pixel ratio set next
        // makes Qt lay it out at 20 rather than 40.
        QPixmap pixmap = QPixmap::fromImage(tintedSymbol(name, 2 * size, colour));
        pixmap.setDevicePixelRatio(2.0);
        return pixmap;
    };
    // Both symbols take their size from the height of the text beside them, so they follow the
    // scaled fonts set in the constructor.
    const int headerSize = QFontMetrics(m_header->font()).height();
    m_cartSymbol->setPixmap(symbol(QStringLiteral("cart.fill"), headerSize, palette().color(QPalette::WindowText)));
    const int purchaseSize = QFontMetrics(m_purchase->font()).height();
    QIcon cart(symbol(QStringLiteral("cart.badge.plus"), purchaseSize, palette().color(QPalette::ButtonText)));
    // Without a pixmap of its own for the disabled state, QIcon would derive one from the normal
    // pixmap instead of using the palette's disabled text colour.
    cart.addPixmap(symbol(QStringLiteral("cart.badge.plus"), purchaseSize,
                          palette().color(QPalette::Disabled, QPalette::ButtonText)),
                   QIcon::Disabled);
    m_purchase->setIcon(cart);
    m_purchase->setIconSize({purchaseSize, purchaseSize});
}

// Shared by the Find Customer button, Ctrl+1 and Skip. It moves on through nextCustomer() and then
// asks for the search sheet, whereas Next Customer and Space call finishCustomer() and open no
// sheet.
void SalesSellingPane::findCustomer()
{
    m_model.nextCustomer();
    m_model.setShowSearchSheet(true);
}

void SalesSellingPane::handleSpace()
{
    // Read once, so the decision and the key fed to the accumulator carry the same time.
    const Clock::SteadyTime now = m_clock.steadyNow();
    BarcodeAccumulator &barcode = m_model.barcode();
    if (spaceKey(barcode.buffer(), barcode.lastKeyAt(), now, SalesStationModel::kBarcodeInterKeyGap) ==
        SpaceKey::PartOfCode) {
        // The shortcut took the key before the scanner's monitor saw it: hand
        // it on, so the code's inter-key timing runs on from this key.
        barcode.feed(QStringLiteral(" "), now);
        return;
    }
    // The shortcut does not go through the button, so its enabled state is checked here; during a
    // purchase Space therefore does nothing.
    if (m_next->isEnabled())
        m_model.finishCustomer();
}

// Sets all five controls from the model's present state, so any signal may call it, in any order
// and more than once.
void SalesSellingPane::updateControls()
{
    const Controls controls = controlsFor(m_model.selectedClip().has_value(), m_model.isProcessing(),
                                          m_model.clips().size(), m_model.lastDeliveredURL().has_value());
    m_next->setEnabled(controls.nextEnabled);
    m_skip->setEnabled(controls.skipEnabled);
    m_purchase->setEnabled(controls.purchaseEnabled);
    m_strip->setVisible(controls.stripShown);
    m_reveal->setVisible(controls.revealShown);
}

void SalesSellingPane::updateHeader()
{
    m_header->setFullText(headerText(m_model.selectedClip()));
}

void SalesSellingPane::updatePlayerArea()
{
    m_playerArea->setCurrentIndex(m_model.selectedClip() ? 1 : 0);
}

// Returns the clip's picture at tile size, or a video symbol when the clip names no picture or the
// file cannot be read. Results are cached by path.
QPixmap SalesSellingPane::thumbnail(const BrowseClip &clip)
{
    const QString path = clip.thumbnailURL.value_or(QString());
    if (!path.isEmpty()) {
        auto cached = m_thumbnails.constFind(path);
        if (cached == m_thumbnails.constEnd()) {
            QPixmap picture;
            const QImage image(path);
            if (!image.isNull()) {
                // Fill the tile and cut off what overhangs, centred.
                const QImage filled = image.scaled(kTileSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                // The scaled picture covers the tile in both directions. One of 1600 by 1200
                // becomes 96 by 72, and the copy starts at (0, 9), cutting 9 rows from the top and
                // 9 from the bottom. One of 1920 by 1080 fits exactly and loses nothing.
                picture = QPixmap::fromImage(filled.copy((filled.width() - kTileSize.width()) / 2,
                                                         (filled.height() - kTileSize.height()) / 2,
                                                         kTileSize.width(), kTileSize.height()));
            }
            // A failed read is stored too, as a null pixmap, so the file is not tried again at
            // each rebuild. The symbol then stays for that path until a rebuild without the clip
            // drops the entry.
            cached = m_thumbnails.insert(path, picture);
        }
        if (!cached->isNull())
            return *cached;
    }
    QPixmap fallback(kTileSize);
    // A new QPixmap has undefined contents, so it is cleared before the symbol is drawn in its
    // centre.
    fallback.fill(Qt::transparent);
    QPainter painter(&fallback);
    const QPixmap symbol = SystemImage::icon(QStringLiteral("video")).pixmap(24, 24);
    painter.drawPixmap((kTileSize.width() - symbol.width()) / 2, (kTileSize.height() - symbol.height()) / 2, symbol);
    return fallback;
}

void SalesSellingPane::rebuildStrip()
{
    // The tiles are deleted at once, not later through the event loop. The stretch at the end has
    // no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<BrowseClip> clips = m_model.clips();
    // Only the pictures of the clips shown stay: a station that runs all day
    // would otherwise hold those of every customer since it opened.
    QHash<QString, QPixmap> kept;
    // With fewer than two clips no tiles are made, so `kept` stays empty and the swap below
    // empties the cache.
    if (clips.size() >= 2) {
        for (const BrowseClip &clip : clips) {
            // A clip without a picture looks up an empty path, which thumbnail() never stores, so
            // nothing is found for it.
            const auto held = m_thumbnails.constFind(clip.thumbnailURL.value_or(QString()));
            if (held != m_thumbnails.constEnd())
                kept.insert(held.key(), held.value());
        }
    }
    // The cache now holds just the kept pictures; the old ones are freed with `kept` when the
    // method returns.
    m_thumbnails.swap(kept);
    if (clips.size() < 2)
        return;
    for (const BrowseClip &clip : clips) {
        auto *tile = new QToolButton(m_strip->widget());
        tile->setObjectName(QStringLiteral("clipTile"));
        // updateTileTints() recognises the selected clip's tile by this property.
        tile->setProperty("clipID", clip.id);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setAutoRaise(true);
        tile->setIconSize(kTileSize);
        tile->setIcon(thumbnail(clip));
        tile->setText(displayName(clip));
        tile->setFont(scaledFont(font(), 0.8, false));
        // The clip is captured by value, because the local list it comes from is gone when the
        // tile is clicked.
        connect(tile, &QToolButton::clicked, this, [this, clip] { m_model.playClip(clip); });
        m_tiles->addWidget(tile);
    }
    // Takes up the spare width, so a few tiles stay together on the left instead of spreading out.
    m_tiles->addStretch();
    // New tiles carry no style yet, and a clip may already be selected.
    updateTileTints();
}

void SalesSellingPane::updateTileTints()
{
    const auto selected = m_model.selectedClip();
    const QColor accent = palette().color(QPalette::Highlight);
    // The last number is the opacity out of 255, about a quarter. An accent of (0, 120, 215) gives
    // rgba(0, 120, 215, 64).
    const QString tint = QStringLiteral("QToolButton { padding: 4px; border-radius: 6px; background: rgba(%1, %2, %3, 64); }")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue());
    for (int i = 0; i < m_tiles->count(); ++i) {
        // The stretch at the end has no widget, so the cast gives null and the item is passed
        // over.
        auto *tile = qobject_cast<QToolButton *>(m_tiles->itemAt(i)->widget());
        if (!tile)
            continue;
        const bool chosen = selected && tile->property("clipID").toString() == selected->id;
        tile->setProperty("selectedClip", chosen);
        // Both styles use the same padding, so a tile keeps its size when it is selected or
        // deselected.
        tile->setStyleSheet(chosen ? tint : QStringLiteral("QToolButton { padding: 4px; }"));
    }
}

} // namespace quil
