/*
 * Checks the photo detail view, the inspector sheet that pages it through a list, and the preview
 * that draws the picture. Most tests build an item, show a view on it, call its gesture methods or
 * send it real input events, and then read its state back. The item's callbacks merely count, so
 * the view's own item stays put when a fixture test pages. The sheet tests go one step further:
 * the sheet asks its hooks for facts, thumbnails and prefetching, and moves the index itself.
 */
#include <QuilUIKit/InspectorSheet.h>
#include <QuilUIKit/PhotoDetailPreview.h>
#include <QuilUIKit/PhotoDetailView.h>

#include <QuilCore/ImageFile.h>
#include <QuilCore/UnifiedPhotoInfo.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace quil;
using namespace std::chrono_literals;
using Row = PhotoDetailView::InfoRow;

namespace {

// The item callbacks capture this fixture and bump its counters. GoogleTest builds a new fixture
// for each test, so both counts start at 0.
class DetailTest : public testing::Test {
protected:
    void SetUp() override
    {
        ReduceMotion::shared().setSettingValue(true); // state, not motion, is under test
        // The rows hold formatted numbers such as "2,345,678", which depend on the default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // Both settings belong to the whole process, so they are put back lest they leak into
        // later tests.
        ReduceMotion::shared().setSettingValue(std::nullopt);
        QLocale::setDefault(QLocale::c());
    }

    // Shows the view at a fixed size, because visibility and geometry checks need a shown,
    // laid-out widget. An empty QWidget serves as the picture.
    std::unique_ptr<PhotoDetailView> view(PhotoDetailView::Item item, bool drawer = true)
    {
        auto detail = std::make_unique<PhotoDetailView>(std::move(item), drawer, new QWidget);
        detail->resize(720, 640);
        detail->show();
        return detail;
    }
    PhotoDetailView::Item pagedItem()
    {
        PhotoDetailView::Item item;
        item.info.title = QStringLiteral("IMG_0001.jpg");
        // Counted from 0, so index 4 reads as "5 of 12".
        item.currentIndex = 4;
        item.totalCount = 12;
        item.canGoPrevious = true;
        item.canGoNext = true;
        item.onPrevious = [this] { ++previous; };
        item.onNext = [this] { ++next; };
        return item;
    }
    int previous = 0;
    int next = 0;
};

} // namespace

TEST_F(DetailTest, CounterAndPageButtons)
{
    auto detail = view(pagedItem());
    EXPECT_EQ(detail->counterText(), QStringLiteral("5 of 12"));
    EXPECT_TRUE(detail->findChild<QToolButton *>(QStringLiteral("previousButton"))->isVisible());

    PhotoDetailView::Item none = pagedItem();
    // A total of 0 hides the counter and the page button although canGoPrevious is still true; the
    // done button stays.
    none.totalCount = 0;
    auto lone = view(none);
    EXPECT_FALSE(lone->findChild<QToolButton *>(QStringLiteral("previousButton"))->isVisible());
    EXPECT_FALSE(lone->findChild<QLabel *>(QStringLiteral("counter"))->isVisible());
    EXPECT_TRUE(lone->findChild<QPushButton *>(QStringLiteral("doneButton"))->isVisible());
}

TEST_F(DetailTest, InfoRowsLeaveOutAbsentOrEmptyFacts)
{
    // Each fact here is present but says nothing: a subtitle equal to the title, one side of 0, no
    // bytes, an empty type and no duration. Just the name row may remain.
    UnifiedPhotoInfo info;
    info.title = QStringLiteral("A.jpg");
    info.subtitle = QStringLiteral("A.jpg");
    info.dimensions = UnifiedPhotoInfo::Dimensions{0, 400};
    info.fileSize = 0;
    info.fileType = QString();
    info.duration = 0;
    EXPECT_EQ(PhotoDetailView::infoRows(info), (QList<Row>{{QStringLiteral("Name"), QStringLiteral("A.jpg")}}));

    info.subtitle = QStringLiteral("DSC_7.NEF");
    info.dimensions = UnifiedPhotoInfo::Dimensions{6000, 4000};
    info.fileSize = 2345678;
    info.fileType = QStringLiteral("JPEG image");
    info.duration = 65.4;
    info.extraRows = {{QStringLiteral("Camera"), QStringLiteral("X")}, {QStringLiteral("Camera"), QStringLiteral("X")}};
    info.colorRows = {{QStringLiteral("Profile"), QStringLiteral("sRGB")}};
    // The rows keep this fixed order, and the two equal Camera rows are both kept. Sizes use
    // decimal units: 2,345,678 bytes is 2.3 MB, where units of 1024 would give 2.2. The colour
    // rows come last under a row of their own, which has an empty value and the first flag set;
    // the second flag marks the rows below it.
    const QList<Row> expected = {
        {QStringLiteral("Name"), QStringLiteral("A.jpg")},
        {QStringLiteral("Original"), QStringLiteral("DSC_7.NEF")},
        {QStringLiteral("Dimensions"), QStringLiteral("6000 × 4000 px")},
        {QStringLiteral("File size"), QStringLiteral("2.3 MB (2,345,678 bytes)")},
        {QStringLiteral("Type"), QStringLiteral("JPEG image")},
        {QStringLiteral("Duration"), QStringLiteral("1:05")},
        {QStringLiteral("Camera"), QStringLiteral("X")},
        {QStringLiteral("Camera"), QStringLiteral("X")},
        {QStringLiteral("colorSettings"), QString(), true, false},
        {QStringLiteral("Profile"), QStringLiteral("sRGB"), false, true},
    };
    EXPECT_EQ(PhotoDetailView::infoRows(info), expected);
}

// Goes the whole way from files on disk to labels on screen: the image supplies size and type, the
// property list supplies the other rows, and the view must show both.
TEST_F(DetailTest, DrawerShowsTheRowsOfAPhotosSidecar)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("C1234_0001.jpg"));
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // The size and type are read from this file below, so the test ends here if it could not be
    // written.
    ASSERT_TRUE(image.save(photo));
    const QString plist = folder.filePath(QStringLiteral("C1234_0001.plist"));
    PropertyList::writeFile(plist,
                            QVariantMap{{QStringLiteral("email"), QStringLiteral("a@x.org")},
                                        {QStringLiteral("compositeMetaData"),
                                         QVariantMap{{QStringLiteral("template_subfolder"), QStringLiteral("Wedding")},
                                                     {QStringLiteral("colorSettings"),
                                                      QVariantMap{{QStringLiteral("warmth"), QStringLiteral("0.2")}}}}}},
                            PropertyList::Format::Xml);

    PhotoDetailView::Item item;
    item.info.title = QStringLiteral("C1234_0001.jpg");
    const QSizeF pixels = ImageFile::imagePixelSize(photo).value();
    item.info.dimensions = UnifiedPhotoInfo::Dimensions{int(pixels.width()), int(pixels.height())};
    item.info.fileType = ImageFile::imageContentType(photo)->comment();
    // The sidecar comes back as three lists, and each must be copied into its own field to reach
    // the drawer.
    const UnifiedPhotoInfo::SidecarRows rows = UnifiedPhotoInfo::readSidecar(plist);
    item.info.extraRows = rows.extraRows;
    item.info.compositeRows = rows.compositeRows;
    item.info.colorRows = rows.colorRows;
    auto detail = view(std::move(item));

    QStringList shown;
    // Gathers the label texts without regard to order; the order of rows is tested on infoRows
    // directly.
    for (const QLabel *label : detail->findChild<QWidget *>(QStringLiteral("infoRows"))->findChildren<QLabel *>())
        shown.append(label->text());
    for (const char *text : {"60 × 40 px", "Email", "a@x.org", "Template", "Wedding", "Warmth", "0.2"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join(u'|').toStdString();
}

TEST_F(DetailTest, DurationText)
{
    // Seconds are rounded before they are split, so 59.5 becomes 60 and reads "1:00", not "0:60".
    // Minutes do not roll over into hours: 4503 = 75 × 60 + 3 gives "75:03".
    const std::pair<double, const char *> cases[] = {{0.4, "0:00"}, {59.5, "1:00"}, {65.4, "1:05"}, {4503, "75:03"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(PhotoDetailView::durationText(seconds), QString::fromLatin1(text)) << seconds;
    EXPECT_FALSE(PhotoDetailView::durationText(std::numeric_limits<double>::infinity()));
    // Finite, but far too large for any integer type, so it must yield no text just as infinity
    // does.
    EXPECT_FALSE(PhotoDetailView::durationText(1e300));
}

// The changed calls move the live scale and offset while a gesture runs; the ended calls settle
// them into lastScale and lastOffset. The steps build on one another, so their order matters.
TEST_F(DetailTest, ZoomStates)
{
    auto detail = view(pagedItem());
    // A pinch below 1 springs back to fitted with zero offset.
    detail->pinchChanged(0.7);
    detail->pinchEnded();
    EXPECT_EQ(detail->scale(), 1);
    EXPECT_EQ(detail->lastScale(), 1);
    // A pan at scale 1 moves nothing but still commits the offset.
    detail->panChanged({30, 30});
    EXPECT_EQ(detail->offset(), QPointF());
    detail->panEnded();
    EXPECT_EQ(detail->lastOffset(), QPointF());
    // Double-click at 1 zooms to 3 and keeps the offsets; zoomed, it resets.
    detail->toggleZoom();
    EXPECT_EQ(detail->scale(), 3);
    detail->panChanged({40, -10});
    detail->panEnded();
    EXPECT_EQ(detail->lastOffset(), QPointF(40, -10));
    // The reset button shows while the picture is zoomed and goes away at scale 1.
    EXPECT_TRUE(detail->findChild<QToolButton *>(QStringLiteral("resetZoomButton"))->isVisible());
    detail->pinchChanged(0.5);
    detail->pinchEnded();
    EXPECT_EQ(detail->scale(), 1.5); // 3 × 0.5 is not below 1: it stays
    EXPECT_EQ(detail->lastScale(), 1.5);
    // Any scale above 1 counts as zoomed, so from 1.5 the toggle goes back to 1 rather than up to
    // 3.
    detail->toggleZoom();
    EXPECT_EQ(detail->scale(), 1);
    EXPECT_EQ(detail->offset(), QPointF());
    EXPECT_FALSE(detail->findChild<QToolButton *>(QStringLiteral("resetZoomButton"))->isVisible());
}

// A swipe to the left pages forward and one to the right pages back. The larger of the two
// distances decides whether it counts as sideways.
TEST_F(DetailTest, SwipesPageOnlyWhenMostlySidewaysAndNotZoomed)
{
    auto detail = view(pagedItem());
    // 120 across against 80 down is mostly sideways, so this pages; the next one, 60 against 90,
    // does not.
    detail->swipeEnded({-120, 80});
    EXPECT_EQ(next, 1);
    EXPECT_TRUE(detail->goingForward());
    detail->swipeEnded({-60, 90});
    EXPECT_EQ(next, 1);
    detail->swipeEnded({120, 10});
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(detail->goingForward());
    detail->toggleZoom();
    // Long and perfectly level, yet ignored: while zoomed, next stays at 1.
    detail->swipeEnded({-200, 0});
    EXPECT_EQ(next, 1);
}

// Sends real mouse events, to show that a drag reaches the same paging as swipeEnded. From press
// to release it covers 120 to the left and 10 down.
TEST_F(DetailTest, ADragOnThePictureSwipes)
{
    auto detail = view(pagedItem());
    QWidget *area = detail->findChild<QWidget *>(QStringLiteral("pictureArea"));
    ASSERT_NE(area, nullptr);
    const QPoint start = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    QTest::mouseMove(area, start + QPoint(-60, 5));
    QTest::mouseRelease(area, Qt::LeftButton, {}, start + QPoint(-120, 10));
    EXPECT_EQ(next, 1);
}

TEST_F(DetailTest, ArrowKeysPageOrPassOn)
{
    PhotoDetailView::Item first = pagedItem();
    // The callback is still set, so a count of 0 shows that the flag alone holds the key back.
    first.canGoPrevious = false;
    auto detail = view(first);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(detail.get(), &left);
    // Key events start out accepted, so this shows that the view ignored the key and left it for
    // others to handle.
    EXPECT_FALSE(left.isAccepted());
    EXPECT_EQ(previous, 0);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(detail.get(), &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(next, 1);
    QSignalSpy dismissed(detail.get(), &PhotoDetailView::dismissRequested);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(detail.get(), &escape);
    EXPECT_EQ(dismissed.count(), 1);
}

// A positive distance is a drag downwards, which closes the drawer, and a negative one opens it. A
// drag of 30 is too short to count and 41 is enough.
TEST_F(DetailTest, DrawerOpensAndClosesByClickAndLongEnoughDrags)
{
    auto detail = view(pagedItem());
    EXPECT_EQ(detail->drawerHeight(), 150);
    detail->drawerDragEnded(30);
    EXPECT_TRUE(detail->drawerExpanded());
    detail->drawerDragEnded(41);
    EXPECT_FALSE(detail->drawerExpanded());
    // The closed drawer keeps a strip 28 high, so there is still something to click or drag.
    EXPECT_EQ(detail->findChild<QWidget *>(QStringLiteral("infoDrawer"))->height(), 28);
    detail->drawerDragEnded(-41);
    EXPECT_TRUE(detail->drawerExpanded());
    QWidget *drawer = detail->findChild<QWidget *>(QStringLiteral("infoDrawer"));
    // Clicks near the top edge, in the middle of the width; on an open drawer this closes it.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(drawer->width() / 2, 10));
    EXPECT_FALSE(detail->drawerExpanded());
}

TEST_F(DetailTest, RawBadgeSitsOnTheFittedPicture)
{
    UnifiedPhotoInfo info;
    info.isRaw = true;
    info.dimensions = UnifiedPhotoInfo::Dimensions{4000, 3000};
    // The tighter side sets the scale: 500 / 4000 is 0.125 and 300 / 3000 is 0.1, so the picture
    // is 400 by 300.
    EXPECT_EQ(PhotoDetailView::fittedImageSize(info, {500, 300}), QSizeF(400, 300));
    // Here the size is that of the whole area. Its margin of 16 on each side leaves 500 by 300, so
    // x is 16 + (500 - 400) / 2 = 66 and y is 16 + 0.
    EXPECT_EQ(PhotoDetailView::fittedImageOrigin(info, {532, 332}), QPointF(66, 16));
    info.dimensions = UnifiedPhotoInfo::Dimensions{0, 400};
    // A side of 0 gives no ratio to fit, so the whole box is used.
    EXPECT_EQ(PhotoDetailView::fittedImageSize(info, {500, 300}), QSizeF(500, 300));
}

// The drawer starts closed, the opposite of the helper's default, so a setItem that reset it to
// open would be noticed.
TEST_F(DetailTest, PagingResetsTheZoomAndKeepsTheDrawer)
{
    auto detail = view(pagedItem(), false);
    detail->toggleZoom();
    PhotoDetailView::Item after = pagedItem();
    after.currentIndex = 5;
    auto *picture = new QWidget;
    detail->setItem(after, picture);
    EXPECT_EQ(detail->scale(), 1);
    EXPECT_FALSE(detail->drawerExpanded());
    EXPECT_EQ(detail->preview(), picture);
    EXPECT_EQ(detail->counterText(), QStringLiteral("6 of 12"));
}

TEST_F(DetailTest, ThePictureFillsTheAreaLessItsMarginTimesTheZoom)
{
    auto detail = view(pagedItem());
    QWidget *area = detail->findChild<QWidget *>(QStringLiteral("pictureArea"));
    const QRect fitted = detail->preview()->geometry();
    EXPECT_EQ(fitted, area->rect().adjusted(16, 16, -16, -16));
    detail->toggleZoom();
    // The margin comes off before the zoom is applied: 16 on each side makes 32, and what is left
    // is tripled.
    EXPECT_EQ(detail->preview()->width(), (area->width() - 32) * 3);
    // The zoom grows from the centre. Integer rectangles round their centre, hence the tolerance
    // of one pixel.
    EXPECT_NEAR(detail->preview()->geometry().center().x(), fitted.center().x(), 1);
    EXPECT_NEAR(detail->preview()->geometry().center().y(), fitted.center().y(), 1);
}

TEST_F(DetailTest, DoneClosesTheDialogHoldingTheView)
{
    QDialog dialog;
    // The dialog is the parent and deletes the view, so no smart pointer holds it here.
    auto *detail = new PhotoDetailView(pagedItem(), true, new QWidget, &dialog);
    dialog.show();
    // Had the dialog never been shown, the check after the click would pass without the button
    // doing anything.
    ASSERT_TRUE(dialog.isVisible());
    QTest::mouseClick(detail->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

namespace {

// Plays the owner of the list behind an InspectorSheet. The hooks capture this object's address,
// so it must stay in place and outlive the sheet; the tests declare it first for that reason.
struct Sheet {
    QStringList items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QStringList prefetched;
    QStringList withoutFacts;
    QHash<QString, QImage> thumbnails;
    InspectorSheet::Hooks hooks()
    {
        return {.infoFor = [this](const QString &id) -> std::optional<UnifiedPhotoInfo> {
                    // Ids listed here have no facts, which stands for an item the sheet cannot
                    // show.
                    if (withoutFacts.contains(id))
                        return std::nullopt;
                    UnifiedPhotoInfo info;
                    info.title = id;
                    return info;
                },
                .thumbnailFor = [this](const QString &id) { return thumbnails.value(id); },
                .prefetch = [this](const QString &id) { prefetched.append(id); }};
    }
};

} // namespace

TEST_F(DetailTest, InspectorShowsTheBoundItemOrNothing)
{
    Sheet owner;
    owner.withoutFacts = {QStringLiteral("b")};
    // No index, one before the start, one past the end of three items, an item without facts, and
    // a good one. The sheet shows a detail view for the last alone, but reports the index as it
    // was given, without clamping it.
    const std::pair<std::optional<int>, bool> cases[] = {
        {std::nullopt, false}, {-1, false}, {3, false}, {1, false}, {0, true}};
    for (const auto &[index, shown] : cases) {
        // Stands for the missing index in the trace, kept apart from the real case of -1.
        SCOPED_TRACE(index.value_or(-99));
        InspectorSheet sheet(owner.items, index, owner.hooks());
        EXPECT_EQ(sheet.detailView() != nullptr, shown);
        EXPECT_EQ(sheet.presentedIndex(), index);
    }
}

TEST_F(DetailTest, InspectorPagesAndPrefetchesNeighbours)
{
    // The list of prefetched ids is compared in order: the shown item comes first, then the
    // neighbour that exists. At index 2 that is "c", then "b"; a list of one asks for itself
    // alone.
    struct Case {
        QStringList items;
        int index;
        bool previous;
        bool next;
        QStringList prefetched;
    };
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const Case cases[] = {
        {three, 0, false, true, {QStringLiteral("a"), QStringLiteral("b")}},
        {three, 2, true, false, {QStringLiteral("c"), QStringLiteral("b")}},
        {{QStringLiteral("a")}, 0, false, false, {QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        Sheet owner;
        owner.items = c.items;
        InspectorSheet sheet(owner.items, c.index, owner.hooks());
        ASSERT_NE(sheet.detailView(), nullptr);
        EXPECT_EQ(sheet.detailView()->item().canGoPrevious, c.previous);
        EXPECT_EQ(sheet.detailView()->item().canGoNext, c.next);
        EXPECT_EQ(sheet.detailView()->counterText(), QStringLiteral("%1 of %2").arg(c.index + 1).arg(c.items.size()));
        EXPECT_EQ(owner.prefetched, c.prefetched);
    }

    Sheet owner;
    // Starts in the middle, at "b", so that there is a page to move on to.
    InspectorSheet sheet(owner.items, 1, owner.hooks());
    sheet.resize(720, 640);
    sheet.show();
    // Attached after the sheet is built, so it counts what paging emits and nothing from the
    // setup.
    QSignalSpy written(&sheet, &InspectorSheet::presentedIndexChanged);
    PhotoDetailView *detail = sheet.detailView();
    detail->toggleZoom();
    detail->showNext();
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0).toInt(), 2);
    EXPECT_EQ(sheet.detailView(), detail); // the same view, its state carried over
    EXPECT_EQ(detail->scale(), 1);
    EXPECT_TRUE(detail->goingForward());
    EXPECT_EQ(detail->counterText(), QStringLiteral("3 of 3"));
}

TEST_F(DetailTest, InspectorShowsThePlaceholderUntilTheThumbnailArrives)
{
    Sheet owner;
    InspectorSheet sheet(owner.items, 0, owner.hooks());
    auto *preview = qobject_cast<PhotoDetailPreview *>(sheet.detailView()->preview());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->thumbnail().isNull());
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    owner.thumbnails.insert(QStringLiteral("a"), red);
    // A new entry in the map changes nothing by itself; reload() makes the sheet ask the hook
    // again. Opening at index 0 has already prefetched "a" and "b".
    sheet.reload();
    // Fetched again rather than reused, because a reload may put a new preview in place of the old
    // one.
    preview = qobject_cast<PhotoDetailPreview *>(sheet.detailView()->preview());
    EXPECT_FALSE(preview->thumbnail().isNull());
    EXPECT_EQ(owner.prefetched.size(), 2); // the same index is not prefetched twice
}

TEST_F(DetailTest, PreviewDrawsAPrintOrAFourByThreePlaceholder)
{
    PhotoDetailPreview empty{QImage()};
    empty.resize(400, 400);
    // Without an image the placeholder is 4:3: a width of 400 gives a height of 300, centred with
    // (400 - 300) / 2 = 50 above it.
    EXPECT_EQ(empty.pictureRect(), QRectF(0, 50, 400, 300));

    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    PhotoDetailPreview print(red);
    print.resize(400, 400);
    const QImage image = print.grab().toImage();
    const QRectF picture = print.pictureRect();
    // The grabbed image is in device pixels while pictureRect() is in widget coordinates, so
    // points are scaled before sampling. Without this the test would look in the wrong place on a
    // high-density screen.
    const qreal ratio = image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor((picture.center() * ratio).toPoint()), QColor(Qt::red));
    // Four units above the picture lies the white edge of the print.
    EXPECT_EQ(image.pixelColor((QPointF(picture.center().x(), picture.top() - 4) * ratio).toPoint()), QColor(Qt::white));
}
