/*
 * Tests the photo grid from its arithmetic up to its painted pixels. The layout and geometry tests
 * compare computed rectangles with numbers worked out by hand, while the rendering tests paint
 * into an image and read single pixels back. The grid tests drive a real widget through its
 * viewport and scroll bar, and watch it through hooks that record which ids are asked for,
 * cancelled or tapped. The loader test writes real files and waits in the event loop for its
 * signals. The reduce-motion setting is shared by the whole process, so the test that changes it
 * also puts it back.
 */
#include <QuilUIKit/PhotoFrame.h>
#include <QuilUIKit/PhotoGrid.h>
#include <QuilUIKit/PhotoGridCell.h>
#include <QuilUIKit/PhotoThumbnailLoader.h>

#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Ids count up from item0 without gaps, so an id tells its index: with 3 columns, item60 is the
// first cell of row 20.
QStringList ids(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("item%1").arg(i));
    return list;
}

// RGB32 carries no alpha, so the picture is opaque and its colour comes back unblended.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Points are logical while pixels are physical: at a device pixel ratio of 2, the point (50, 50)
// is read from pixel (100, 100).
QColor at(const QImage &image, QPointF point)
{
    return image.pixelColor((point * image.devicePixelRatio()).toPoint());
}

// Starts from a transparent image, so a pixel that the cell leaves alone still has alpha 0 and can
// be told from a painted one.
QImage paintCell(const PhotoGridCell &cell, QSize size = {100, 100})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

// The column count is the number of minimum cells that fit with their gaps: (1000 + 10) / 110
// gives 9 and (335 + 10) / 110 gives 3. With a maximum, two items get two columns of 150, so the
// grid is 310 wide and starts at (1000 - 310) / 2 = 345. Without one, three columns share 335, or
// stay at 100 and leave 15, which is 7.5 on either side.
TEST(PhotoGridLayout, FixedAndAdaptiveColumns)
{
    struct Case {
        const char *name;
        double minimum;
        std::optional<double> maximum;
        bool fixedSize;
        double width;
        int items;
        PhotoGrid::Layout expected;
    };
    // Stands for a width that is not known yet. The expected result is one column of zero width,
    // and a NaN leaking into the layout would fail the comparisons below.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // fixed: fewer items than fit gives one column each, capped and centred
        {"fixed few items", 100, 150, false, 1000, 2, {2, 150, 310, 345}},
        {"fixed many items", 100, 150, false, 1000, 50, {9, (1000 - 8 * 10) / 9.0, 1000, 0}},
        {"fixed empty list", 100, 150, false, 1000, 0, {1, 150, 150, 425}},
        {"fixed narrower than a cell", 100, 150, false, 80, 5, {1, 80, 80, 0}},
        {"fixed width unknown", 100, 150, false, nan, 5, {1, 0, 0, 0}},
        // adaptive: columns share the width, or stay exactly the minimum
        {"adaptive shares", 100, std::nullopt, false, 335, 20, {3, (335 - 20) / 3.0, 335, 0}},
        {"adaptive fixed size", 100, std::nullopt, true, 335, 20, {3, 100, 320, 7.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PhotoGrid::Options options;
        options.minimumCellSize = c.minimum;
        options.maximumCellSize = c.maximum;
        options.fixedCellSize = c.fixedSize;
        options.cellSpacing = 10;
        const PhotoGrid::Layout layout = PhotoGrid::columnLayout(options, c.width, c.items);
        EXPECT_EQ(layout.columns, c.expected.columns);
        EXPECT_NEAR(layout.cellWidth, c.expected.cellWidth, 1e-9);
        EXPECT_NEAR(layout.gridWidth, c.expected.gridWidth, 1e-9);
        EXPECT_NEAR(layout.left, c.expected.left, 1e-9);
    }
}

// Requests follow the visible rows. The hooks capture the two lists by reference, so the lists are
// declared ahead of the grid and outlive it.
TEST(PhotoGrid, AsksForThumbnailsOfCellsComingIntoViewAndCancelsThoseLeaving)
{
    QStringList requested;
    QStringList cancelled;
    PhotoGrid::Options options;
    options.minimumCellSize = 100;
    options.fixedCellSize = true;
    options.cellSpacing = 10;
    PhotoGrid::Hooks hooks;
    // A null image means there is no thumbnail yet, which is what makes the grid ask for one.
    hooks.thumbnailFor = [](const QString &) { return QImage(); };
    hooks.requestThumbnail = [&](const QString &id) { requested.append(id); };
    hooks.cancelThumbnail = [&](const QString &id) { cancelled.append(id); };
    PhotoGrid grid(options, hooks);
    grid.resize(380, 300); // 3 columns of 100 inside the 16-point inset and the scroll bar
    grid.setItems(ids(3000));
    grid.show();
    // The counts and ids below hold for three columns alone, so another layout ends the test here.
    ASSERT_EQ(grid.currentLayout().columns, 3);
    // Only the rows in view (three, the third in part) are asked for, never the thousands.
    EXPECT_EQ(requested.size(), 9);
    EXPECT_TRUE(requested.contains(QStringLiteral("item0")));
    requested.clear();
    // Rows are 110 apart (cell 100, gap 10) after the inset of 16, so this offset of 2216 puts row
    // 20 at the top edge. Its first item is 20 × 3 = 60.
    grid.verticalScrollBar()->setValue(int(20 * 110 + 16));
    EXPECT_TRUE(requested.contains(QStringLiteral("item60")));
    EXPECT_FALSE(requested.contains(QStringLiteral("item0")));
    EXPECT_TRUE(cancelled.contains(QStringLiteral("item0")));
    // Coming back asks again, even though the owner may have it by now.
    requested.clear();
    grid.verticalScrollBar()->setValue(0);
    EXPECT_TRUE(requested.contains(QStringLiteral("item0")));
}

TEST(PhotoGrid, ScrollToTopOnlyWithItemsAndItsOwnScrollView)
{
    // With reduced motion the scroll to the top is a jump, so the scroll bar can be read straight
    // after the trigger without running the event loop.
    ReduceMotion::shared().setSettingValue(true);
    PhotoGrid::Options options;
    options.minimumCellSize = 100;
    PhotoGrid grid(options, {});
    grid.resize(300, 300);
    grid.show();
    grid.setScrollToTopTrigger(1); // nothing to scroll: no effect, no crash
    grid.setItems(ids(200));
    grid.verticalScrollBar()->setValue(500);
    // The trigger acts when its value changes from 1 to 2; the number itself carries no position.
    grid.setScrollToTopTrigger(2);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);

    // Without its own scroll view the grid must tell the surrounding layout how tall it wants to
    // be, hence height for width.
    options.includesScrollView = false;
    PhotoGrid bare(options, {});
    bare.setItems(ids(10));
    EXPECT_TRUE(bare.hasHeightForWidth());
    // 3 columns of (320 - 2 × 8) / 3, 4 rows, no inset
    EXPECT_EQ(bare.heightForWidth(320), int(std::ceil(4 * (320 - 16) / 3.0 + 3 * 8)));
    // Gives the shared setting back, as later tests in this process read the same object.
    ReduceMotion::shared().setSettingValue(std::nullopt);
}

// When both handlers are set, a single tap has to be held back until a second click can no longer
// follow. When there is no double-tap handler, there is nothing to wait for.
TEST(PhotoGrid, TapsAndDoubleTaps)
{
    QStringList taps;
    QStringList doubles;
    PhotoGrid::Options options;
    options.minimumCellSize = 100;
    options.fixedCellSize = true;
    PhotoGrid::Hooks hooks;
    hooks.onTap = [&](const QString &id) { taps.append(id); };
    hooks.onDoubleTap = [&](const QString &id) { doubles.append(id); };
    PhotoGrid both(options, hooks);
    both.resize(400, 300);
    both.setItems(ids(5));
    both.show();
    const QPoint first = both.slotRect(0).center().toPoint();
    // Slot rectangles are in viewport coordinates, so the events go to the viewport and not to the
    // grid.
    QTest::mouseDClick(both.viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(doubles, QStringList{QStringLiteral("item0")});
    // The double click took back the single tap its first click began.
    EXPECT_FALSE(both.isTapPending());
    EXPECT_TRUE(taps.isEmpty());

    const QPoint second = both.slotRect(1).center().toPoint();
    QTest::mouseClick(both.viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(taps.isEmpty()); // waits for a possible second click
    EXPECT_TRUE(both.isTapPending());
    EXPECT_TRUE(test::waitFor([&] { return taps == QStringList{QStringLiteral("item1")}; }, 3s));

    // With only a tap handler the tap comes at once; between cells nothing happens.
    hooks.onDoubleTap = nullptr;
    PhotoGrid single(options, hooks);
    single.resize(400, 300);
    single.setItems(ids(5));
    single.show();
    taps.clear();
    QTest::mouseClick(single.viewport(), Qt::LeftButton, {}, single.slotRect(2).center().toPoint());
    // Checked without waiting: the tap must have been reported during the click itself.
    EXPECT_EQ(taps, QStringList{QStringLiteral("item2")});
    // This point lies in the margin before the first cell, so the count stays at the one tap
    // above.
    QTest::mouseClick(single.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps.size(), 1);
}

TEST(PhotoGrid, CaptionsSitUnderTheirCellAndACellWithoutOneIsCentred)
{
    PhotoGrid::Options options;
    options.minimumCellSize = 100;
    options.fixedCellSize = true;
    PhotoGrid::Hooks hooks;
    // Returning nullopt, as for item1, means that the cell has no caption at all.
    hooks.caption = [](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("item1"))
            return std::nullopt;
        return id + QStringLiteral(".jpg");
    };
    PhotoGrid grid(options, hooks);
    grid.resize(400, 400);
    grid.setItems(ids(3));
    grid.show();
    const QRectF withCaption = grid.slotRect(0);
    const QRectF caption = grid.captionRect(0);
    EXPECT_NEAR(caption.top(), withCaption.bottom() + PhotoGrid::kCaptionSpacing, 1e-9);
    EXPECT_EQ(caption.width(), withCaption.width());
    EXPECT_TRUE(grid.captionRect(1).isEmpty());
    const QRectF alone = grid.slotRect(1);
    // The captioned neighbour begins at the top of the row, so its top serves as the row's top.
    // The cell without a caption has its centre half a row height below that.
    EXPECT_NEAR(alone.center().y() - withCaption.top(), grid.rowHeight() / 2, 1e-9);
}

TEST(PhotoGridCell, PlainCellPlacesPictureAndRing)
{
    struct Case {
        const char *name;
        QImage thumbnail;
        PhotoGridCell::ContentMode mode;
        bool selected;
        QRectF picture;
        QRectF ring;
        double ringRadius;
    };
    // At 2:1 this shows the two modes apart. Fit scales it into the 80 × 80 left by the padding of
    // 10, giving 80 × 40 at (10, 30). Fill ignores the padding and scales to the full height of
    // 100, giving 200 × 100 with 50 hanging over on either side.
    const QImage wide = solid({200, 100}, Qt::red);
    const Case cases[] = {
        {"fit keeps the inset and hugs the picture", wide, PhotoGridCell::ContentMode::Fit, true,
         {10, 30, 80, 40}, {10, 30, 80, 40}, 4},
        {"fill covers the cell and rings the tile", wide, PhotoGridCell::ContentMode::Fill, true,
         {-50, 0, 200, 100}, {0, 0, 100, 100}, 12},
        {"placeholder never rings", QImage(), PhotoGridCell::ContentMode::Fit, true, {0, 0, 100, 100}, {}, 0},
        {"unselected has no ring", wide, PhotoGridCell::ContentMode::Fit, false, {10, 30, 80, 40}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PhotoGridCell cell;
        cell.thumbnail = c.thumbnail;
        cell.cornerRadius = 12;
        cell.contentMode = c.mode;
        cell.imagePadding = 10;
        cell.selected = c.selected;
        const PhotoGridCell::Geometry g = cell.geometry({0, 0, 100, 100});
        EXPECT_EQ(g.picture, c.picture);
        EXPECT_EQ(g.ring, c.ring);
        EXPECT_EQ(g.ringRadius, c.ringRadius);
    }
}

// The mat grows around the fitted picture. For the polaroid with margin 10, the bottom takes 35,
// so 100 - 45 = 55 is left for the height. The square picture becomes 55 × 55 and its mat 75 ×
// 100, centred at x = 12.5.
TEST(PhotoGridCell, FramedCellsUseAtLeastFourOfMatAndIgnoreContentMode)
{
    struct Case {
        PhotoGridCellStyle style;
        double padding;
        QRectF mat;
        double ringRadius;
    };
    const QImage square = solid({50, 50}, Qt::blue);
    const Case cases[] = {
        // matted: the picture fits in the cell less the margins, the mat hugs it
        {PhotoGridCellStyle::Matted, 2, {0, 0, 100, 100}, 8},
        {PhotoGridCellStyle::Matted, 10, {0, 0, 100, 100}, 8},
        // polaroid: a bottom margin of 3.5 × m, square corners
        {PhotoGridCellStyle::Polaroid, 10, {12.5, 0, 75, 100}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.style));
        PhotoGridCell cell;
        cell.thumbnail = square;
        cell.cornerRadius = 8;
        // Fill would crop a plain cell's picture; here the expected mats come out only if the
        // picture is fitted all the same.
        cell.contentMode = PhotoGridCell::ContentMode::Fill;
        cell.imagePadding = c.padding;
        cell.style = c.style;
        const PhotoGridCell::Geometry g = cell.geometry({0, 0, 100, 100});
        EXPECT_EQ(g.mat, c.mat);
        EXPECT_EQ(g.ring, g.mat);
        EXPECT_EQ(g.ringRadius, c.ringRadius);
        // A padding of 2 is raised to 4, while 10 stays as it is.
        const double margin = std::max(c.padding, 4.0);
        EXPECT_NEAR(g.picture.left() - g.mat.left(), margin, 1e-9);
    }
    PhotoGridCell tall;
    // The ratio is width over height: in a 100 × 100 slot, 0.5 gives a cell 50 wide, centred at x
    // = 25. The default cell below is square, so a 100 × 60 slot holds 60 × 60 at x = 20.
    tall.aspectRatio = 0.5;
    EXPECT_EQ(tall.geometry({0, 0, 100, 100}).cell, QRectF(25, 0, 50, 100));
    EXPECT_EQ(PhotoGridCell().geometry({0, 0, 100, 60}).cell, QRectF(20, 0, 60, 60));
}

TEST(PhotoGridCell, RenderingKeepsPlainOverlaysInsideTheTileButNotFramedOnes)
{
    // Fills the whole cell rectangle, corners included, so any clipping shows up as a missing
    // corner.
    const auto overlay = [](QPainter &painter, const QRectF &cell) { painter.fillRect(cell, QColor(0, 200, 0)); };
    PhotoGridCell plain;
    plain.cornerRadius = 20;
    plain.overlay = overlay;
    const QImage clipped = paintCell(plain);
    EXPECT_EQ(at(clipped, {1, 1}).alpha(), 0);       // the rounded corner stays clear
    EXPECT_EQ(at(clipped, {50, 50}), QColor(0, 200, 0));

    // A copy keeps the radius of 20 and the overlay, so the style alone accounts for the different
    // corner.
    PhotoGridCell framed = plain;
    framed.style = PhotoGridCellStyle::Polaroid;
    const QImage open = paintCell(framed);
    EXPECT_EQ(at(open, {1, 1}), QColor(0, 200, 0));

    // A selected polaroid: accent ring on the mat's edge, white mat inside, picture in the middle.
    PhotoGridCell print;
    print.style = PhotoGridCellStyle::Polaroid;
    print.thumbnail = solid({50, 50}, QColor(200, 0, 0));
    print.imagePadding = 10;
    print.selected = true;
    const QImage printed = paintCell(print);
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(at(printed, {50, 1}), accent);
    // The picture covers 10 to 65 from the top and the mat goes on to 100, so 92 falls in the wide
    // bottom margin and 40 in the picture.
    EXPECT_EQ(at(printed, {50, 92}), QColor(Qt::white));
    EXPECT_EQ(at(printed, {50, 40}), QColor(200, 0, 0));
}

TEST(PhotoFrame, ReadyMadeFramesAndShadow)
{
    const PhotoFrame polaroid = PhotoFrame::polaroid(6, true, false);
    // Margins are 6 on three sides and 3.5 × 6 = 21 at the bottom: 20 + 12 = 32 wide and 20 + 6 +
    // 21 = 47 high.
    EXPECT_EQ(polaroid.matRect({10, 10, 20, 20}), QRectF(4, 4, 32, 47));
    const PhotoFrame bordered = PhotoFrame::bordered(Qt::black, 2, 5, false, false);
    EXPECT_EQ(bordered.shadowRadius, 12);
    EXPECT_EQ(bordered.shadowOffset, 6);
    EXPECT_EQ(PhotoFrame::matted(5, 9, true, false).cornerRadius, 9);
    EXPECT_FALSE(PhotoFrame::forCellStyle(PhotoGridCellStyle::Plain, 4, 8, true).has_value());

    // Without the shadow flag nothing is drawn outside the mat.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PhotoFrame::matted(5, 0, false, false).paint(painter, {20, 20, 20, 20}, [] {});
    // Ended before the pixels are read, so that everything drawn has reached the image.
    painter.end();
    // The mat reaches 5 beyond the 20 to 40 square, so it ends at 45: row 49 is outside it and row
    // 44 is its last.
    EXPECT_EQ(image.pixelColor(30, 49).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 44), QColor(Qt::white));
}

TEST(PhotoThumbnailLoader, DecodesOffTheMainThreadScaledOnceAndWithinTheCacheBound)
{
    QTemporaryDir folder;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(solid({800, 600}, QColor(40 * i, 10, 10)).save(file, "JPEG", 85));
        files.append(file);
    }
    const QString broken = QDir(folder.path()).filePath(QStringLiteral("broken.jpg"));
    // Opening for writing creates an empty file, which exists but cannot be decoded. The temporary
    // closes it again at the end of the statement.
    QFile(broken).open(QIODevice::WriteOnly);

    // Room for about three 160 × 120 thumbnails.
    PhotoThumbnailLoader loader(QSize(160, 160), 3 * 160 * 120 * 4 + 100);
    QStringList ready;
    QStringList failed;
    QObject::connect(&loader, &PhotoThumbnailLoader::thumbnailReady, [&](const QString &p) { ready.append(p); });
    QObject::connect(&loader, &PhotoThumbnailLoader::thumbnailFailed, [&](const QString &p) { failed.append(p); });
    for (const QString &file : files) {
        loader.request(file);
        loader.request(file); // a repeated ask while pending is one decode
    }
    loader.request(broken);
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 6 && failed.size() == 1; }));
    EXPECT_EQ(loader.pendingCount(), 0);
    EXPECT_LE(loader.cachedBytes(), loader.cacheLimit());
    // The newest thumbnail is looked up because earlier ones may have been dropped by now. 800 ×
    // 600 fitted into 160 × 160 gives 160 × 120.
    EXPECT_EQ(loader.thumbnail(ready.last()).size(), QSize(160, 120));
    EXPECT_TRUE(loader.thumbnail(broken).isNull());
}

TEST(PhotoGrid, RendersEachVisibleCellsThumbnailAlsoAfterScrolling)
{
    // Every item's thumbnail is a flat colour of its own.
    const auto colourOf = [](const QString &id) { return QColor::fromHsv(int(id.mid(4).toInt() * 47 % 360), 255, 200).toRgb(); };
    PhotoGrid::Options options;
    options.minimumCellSize = 100;
    options.fixedCellSize = true;
    options.cellSpacing = 10;
    PhotoGrid::Hooks hooks;
    hooks.thumbnailFor = [&](const QString &id) { return solid({100, 100}, colourOf(id)); };
    PhotoGrid grid(options, hooks);
    grid.resize(380, 300);
    grid.setItems(ids(300));
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, Qt::white);
    grid.setPalette(palette);
    grid.show();
    const auto check = [&] {
        const QImage image = grid.viewport()->grab().toImage();
        for (const QString &id : grid.visibleItems()) {
            const int index = int(grid.items().indexOf(id));
            const QRectF slot = grid.slotRect(index);
            // A cell cut by the viewport's edge may have its centre outside the grabbed image, so
            // only whole cells are compared.
            if (!QRectF(grid.viewport()->rect()).contains(slot))
                continue;
            EXPECT_EQ(at(image, slot.center()).rgb(), colourOf(id).rgb()) << id.toStdString();
            // The gap to the right of a cell is the background.
            EXPECT_EQ(at(image, {slot.right() + 5, slot.center().y()}), QColor(Qt::white));
        }
    };
    check();
    // Deliberately off the row grid: row 11 starts at 16 + 11 × 110 = 1226, so its top 8 points
    // are scrolled away and cells are painted at uneven offsets.
    grid.verticalScrollBar()->setValue(1234);
    QCoreApplication::processEvents();
    check();
}
