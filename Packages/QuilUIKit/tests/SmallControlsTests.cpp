/*
 * Builds small widgets on the stack or under a host, shows them, drives them with synthesized
 * mouse, key and accessibility input, then checks geometry, focus, text and signals. State that
 * settles through the event loop is polled with waitFor under a time limit, while results due at
 * once are checked directly after the call. Tests that read chevron angles first force the
 * process-wide ReduceMotion setting on and clear it with nullopt at the end, so later tests start
 * from the unforced setting. Sheet centring is tested twice: as plain arithmetic on rectangles and
 * on live windows.
 */
#include <QuilUIKit/CollapsibleDescription.h>
#include <QuilUIKit/DisclosureGroup.h>
#include <QuilUIKit/FocusResignLayer.h>
#include <QuilUIKit/FolderPickerWithReveal.h>
#include <QuilUIKit/LegibleSurface.h>
#include <QuilUIKit/SheetPlacement.h>
#include <QuilUIKit/ToggleOnTap.h>

#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Widget coordinates are logical pixels, but a grabbed image is stored in device pixels, so the
// point is scaled first: at a ratio of 2, (1, 1) reads image pixel (2, 2). The scaled point must
// lie inside the image.
QColor at(const QImage &image, QPoint point)
{
    return image.pixelColor(point * image.devicePixelRatio());
}

} // namespace

TEST(LegibleSurface, EnclosesThePaddingInItsShape)
{
    struct Case {
        LegibleSurfaceShape shape;
        double padding;
        // True when pixel (1, 1) must still show the dark backdrop because the shape does not
        // cover it.
        bool cornerClear;
    };
    const Case cases[] = {
        {LegibleSurfaceShape::card(0), 10, false},   // a plain rectangle
        {LegibleSurfaceShape::card(12), 10, true},
        {LegibleSurfaceShape::capsule(), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.padding);
        QWidget backdrop;
        // The backdrop has to paint an opaque black, otherwise there would be nothing dark for the
        // translucent surface to lighten and the lightness checks could not tell covered from
        // uncovered pixels.
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0));
        backdrop.setPalette(palette);
        auto *content = new QWidget;
        content->setFixedSize(100, 40);
        auto *surface = new LegibleSurface(content, c.shape, c.padding, &backdrop);
        // A child inherits its parent's palette, so without its own white Window colour the
        // surface would take over the backdrop's black.
        QPalette light = surface->palette();
        light.setColor(QPalette::Window, QColor(255, 255, 255));
        surface->setPalette(light);
        surface->adjustSize();
        // The surface sits at the backdrop's origin with the same size, so a point in the surface
        // is the same point in the backdrop's image.
        backdrop.resize(surface->size());
        backdrop.show();
        // Padding counts on both sides: 10 around 100×40 gives 120×60, with the content at (10,
        // 10). The capsule has no padding and stays 100×40.
        EXPECT_EQ(surface->size(), QSize(100 + 2 * int(c.padding), 40 + 2 * int(c.padding)));
        EXPECT_EQ(content->geometry().topLeft(), QPoint(int(c.padding), int(c.padding)));
        const QImage image = backdrop.grab().toImage();
        // The veil lightens what is behind it; a rounded shape leaves its corner dark.
        EXPECT_GT(at(image, surface->rect().center()).lightness(), 150);
        // The capsule is 40 high, so its ends have a radius of 20; (1, 1) is about 27 from the
        // centre of the corner arc at (20, 20) and therefore outside the shape. The plain
        // rectangle covers that pixel, so it must not be dark.
        EXPECT_EQ(at(image, {1, 1}).lightness() < 60, c.cornerClear);
    }
}

TEST(FocusResignLayer, ABackgroundClickCommitsTheFieldAndTakesItsFocus)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *field = new QLineEdit(&form);
    auto *button = new QPushButton(QStringLiteral("Keep"), &form);
    // Some platforms do not give buttons focus on a click by default; StrongFocus makes the later
    // focus check on the button independent of that.
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(button);
    // The stretch pushes both controls to the top, which leaves the clicks at (150, 280) on bare
    // form.
    layout->addStretch(1);
    form.resize(300, 300);
    FocusResignLayer *layer = FocusResignLayer::install(&form);
    form.show();
    // hasFocus() is true only inside the active window, so activation must come before the wait
    // for the field's focus.
    QApplication::setActiveWindow(&form);
    EXPECT_EQ(layer->geometry(), form.rect());
    field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }, 2s));
    // QLineEdit emits editingFinished when it loses focus as well as on Return. No Return is typed
    // here, so a count of one proves that the click committed the text.
    QSignalSpy committed(field, &QLineEdit::editingFinished);
    QTest::keyClicks(field, QStringLiteral("C1234"));
    // A click on the bare form, delivered as the window system would, reaches the layer.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(150, 280));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(committed.count(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("C1234"));
    // The field has already given up its focus, so a second click on the layer has nothing to
    // commit and the count stays at one.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(150, 280));
    EXPECT_EQ(committed.count(), 1);

    // A click on a control is the control's.
    button->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->hasFocus());
    // The layer has to track the form's size, or clicks in the newly exposed area would miss it.
    form.resize(400, 500);
    EXPECT_EQ(layer->geometry(), form.rect());
}

TEST(FocusResignLayer, WithoutAnActiveWindowNothingHappens)
{
    // A form whose field holds the focus, in a window that is no longer active.
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *field = new QLineEdit(&form);
    layout->addWidget(field);
    FocusResignLayer::install(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }, 2s));
    // Deactivating the application's window takes hasFocus() away from the field, but the form
    // still remembers it as its focusWidget(), which is what the checks below compare.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    ASSERT_EQ(form.focusWidget(), field);
    // Created after the deactivation, so it counts just what the calls below cause.
    QSignalSpy committed(field, &QLineEdit::editingFinished);

    FocusResignLayer::resignActiveWindowFocus();
    EXPECT_EQ(form.focusWidget(), field);

    // A layer that is a window of its own has no content to take the focus from.
    FocusResignLayer lonely;
    lonely.show();
    QTest::mouseClick(&lonely, Qt::LeftButton);
    EXPECT_EQ(form.focusWidget(), field);
    EXPECT_EQ(committed.count(), 0);
}

TEST(CollapsibleDescription, ClickAnywhereFlipsBetweenOneLineAndEveryLine)
{
    // With motion reduced the chevron reaches its final angle at once, so 0 and 90 can be compared
    // right after a click.
    ReduceMotion::shared().setSettingValue(true);
    const QString text = QStringLiteral("When on, the station asks for the customer's e-mail address before the "
                                        "movie is delivered, and keeps it in the package's upload record.");
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *description = new CollapsibleDescription(text, false, &host);
    layout->addWidget(description);
    layout->addStretch(1);
    host.resize(260, 200);
    host.show();
    // The collapsed height serves as the yardstick for the expanded one. At a width of 260 the
    // text does not fit on one line, so it ends in an ellipsis (U+2026).
    const int oneLine = description->height();
    EXPECT_TRUE(description->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(description->chevronDegrees(), 0);
    EXPECT_EQ(description->accessibleDescription(), QStringLiteral("Shows the full description"));

    // Far right of the text is still the line.
    QTest::mouseClick(description, Qt::LeftButton, {}, QPoint(description->width() - 2, oneLine / 2));
    EXPECT_TRUE(description->isExpanded());
    EXPECT_EQ(description->shownText(), text);
    EXPECT_EQ(description->chevronDegrees(), 90);
    EXPECT_EQ(description->accessibleDescription(), QStringLiteral("Collapses the description"));
    // The layout gives the description its new height through the event loop, so this is polled,
    // unlike the text and the chevron above.
    ASSERT_TRUE(test::waitFor([&] { return description->height() > 2 * oneLine; }, 2s));

    // The accessible default action folds it like a click.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(description);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitFor([&] { return !description->isExpanded(); }, 2s)); // an animated click

    // A short text still has its chevron and still toggles.
    CollapsibleDescription shortOne(QStringLiteral("Short."));
    shortOne.resize(300, 20);
    shortOne.show();
    // x = 250 lies well past the end of the short word but inside the 300 wide widget, so the
    // whole row must react.
    QTest::mouseClick(&shortOne, Qt::LeftButton, {}, QPoint(250, 8));
    EXPECT_TRUE(shortOne.isExpanded());
    EXPECT_EQ(shortOne.shownText(), QStringLiteral("Short."));
    ReduceMotion::shared().setSettingValue(std::nullopt);
}

TEST(ToggleOnTap, EveryClickAcrossTheRowFlipsTheOwnersValue)
{
    // The value lives here with the owner; the two callbacks read and write it by reference, so it
    // must outlive the header's clicks.
    bool open = false;
    QWidget section;
    auto *column = new QVBoxLayout(&section);
    auto *header = new QWidget(&section);
    auto *row = new QHBoxLayout(header);
    row->addWidget(new QLabel(QStringLiteral("Uploads"), header));
    column->addWidget(header);
    ToggleOnTap::install(header, [&] { return open; }, [&](bool value) { open = value; });
    section.resize(400, 60);
    section.show();
    // Three pixels from the right edge falls in the row's margin, beyond the label.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 3, header->height() / 2));
    EXPECT_TRUE(open);
    QLabel *label = header->findChild<QLabel *>();
    // This click lands on a child of the header instead of the header itself, and must flip the
    // value back all the same.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(open);
    EXPECT_GE(header->width(), 370); // all of the section less its margins
}

TEST(FolderPicker, EmptyPathLongPathAndReveal)
{
    QTemporaryDir folder;
    FolderPickerWithReveal picker(QStringLiteral("Masters"), QString());
    picker.resize(640, 60);
    picker.show();
    auto *reveal = picker.findChild<QPushButton *>(QStringLiteral("revealButton"));
    // An empty path shows a dash and leaves nothing to reveal, yet choosing a folder must stay
    // possible.
    EXPECT_EQ(picker.shownPath(), QStringLiteral("—"));
    EXPECT_FALSE(reveal->isEnabled());
    EXPECT_TRUE(picker.findChild<QPushButton *>(QStringLiteral("chooseButton"))->isEnabled());

    const QString longPath = QStringLiteral("/home/Shared/QuilVideo/a-very-long-folder-name-for-the-day/and-more/"
                                            "deeper-still/MastersOfToday");
    picker.setFolderPath(longPath);
    EXPECT_TRUE(reveal->isEnabled());
    // The path is shortened in the middle: both its root and its last folder stay readable around
    // the ellipsis.
    const QString shown = picker.shownPath();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("MastersOfToday"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // No file manager on the test bus: the folder itself is opened.
    picker.setFolderPath(folder.path());
    // Must exist before the click so that it is there to record the opened address.
    test::OpenedUrls opened;
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return !opened.urls.isEmpty(); }));
}

TEST(FolderPicker, ChoosingReplacesThePathAndCancellingKeepsIt)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("Chosen"));
    FolderPickerWithReveal picker(QStringLiteral("Masters"), folder.path());
    // Attached after construction, so the initial path is not counted as a change.
    QSignalSpy changed(&picker, &FolderPickerWithReveal::folderPathChanged);
    picker.show();

    picker.choose();
    ASSERT_NE(picker.chooser(), nullptr);
    // Rejecting must leave both the path and the signal count untouched, and must not stop
    // choose() from opening a chooser again below.
    picker.chooser()->reject();
    EXPECT_EQ(picker.folderPath(), folder.path());
    EXPECT_EQ(changed.count(), 0);

    picker.choose();
    ASSERT_TRUE(test::waitFor([&] { return picker.chooser() != nullptr; }, 2s));
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("Chosen"));
    picker.chooser()->selectFile(chosen);
    // accept() is virtual, so the call through QDialog still runs the file dialog's own version
    // with the selected folder.
    static_cast<QDialog *>(picker.chooser())->accept(); // the file dialog hides its own accept()
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(picker.folderPath(), chosen);
}

TEST(DisclosureGroup, HeaderClicksOpenAndCloseWithTheChevronOnEitherSide)
{
    ReduceMotion::shared().setSettingValue(true);
    for (const auto placement : {TappableDisclosureGroupStyle::ChevronPlacement::Leading,
                                 TappableDisclosureGroupStyle::ChevronPlacement::Trailing}) {
        SCOPED_TRACE(int(placement));
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Without margins the group spans the full 400 pixels, which the chevron and content
        // positions below rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QLabel(QStringLiteral("Advanced settings"));
        auto *group = new DisclosureGroup(QStringLiteral("Advanced"), content, {placement}, false, &host);
        layout->addWidget(group);
        layout->addStretch(1);
        host.resize(400, 200);
        host.show();
        EXPECT_FALSE(content->isVisible());
        const bool leading = placement == TappableDisclosureGroupStyle::ChevronPlacement::Leading;
        // One comparison covers both placements: a leading chevron must start left of x = 50, a
        // trailing one must not.
        EXPECT_EQ(group->chevronRect().left() < 50, leading);
        EXPECT_EQ(group->chevronDegrees(), 0);
        // The empty middle of the header opens it.
        QTest::mouseClick(group->header(), Qt::LeftButton, {}, QPoint(250, group->header()->height() / 2));
        EXPECT_TRUE(group->isExpanded());
        EXPECT_TRUE(content->isVisible());
        EXPECT_EQ(group->chevronDegrees(), 90);
        EXPECT_EQ(content->geometry().left(), 0);
        // QRect::bottom() is top + height - 1, so the row directly under the header is bottom() +
        // 1: a 30 high header at 0 ends at 29 and the content starts at 30.
        EXPECT_EQ(content->geometry().top(), group->header()->geometry().bottom() + 1);
        // A click near the left edge folds it again, whichever side the chevron is on.
        QTest::mouseClick(group->header(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(content->isVisible());
    }
    ReduceMotion::shared().setSettingValue(std::nullopt);
}

TEST(SheetPlacement, CentresOverTheWindowInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 720);
    struct Case {
        QRect window;
        QSize sheet;
        QPoint expected;
    };
    // First case: x = 100 + (800 - 400) / 2 = 300 and y = 50 + (600 - 200) / 2 = 250. Second:
    // centring gives (-200, 600), which is clamped to 0 on the left and to 720 - 200 = 520 at the
    // bottom. Third: centring gives (-60, -40), and the top-left limit wins although the sheet
    // then overruns the far edges.
    const Case cases[] = {
        {{100, 50, 800, 600}, {400, 200}, {300, 250}},
        // A window partly off the left and bottom edges: the sheet stays on screen.
        {{-300, 500, 600, 400}, {400, 200}, {0, 520}},
        // A sheet larger than the screen starts at its top-left.
        {{0, 0, 1280, 720}, {1400, 800}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SheetPlacement::centredOver(c.window, c.sheet, screen), c.expected) << c.window.x() << "," << c.window.y();
    // An empty screen rectangle switches the clamping off: 10 + (300 - 100) / 2 = 110 and 20 +
    // (200 - 50) / 2 = 95.
    EXPECT_EQ(SheetPlacement::centredOver({10, 20, 300, 200}, {100, 50}, QRect()), QPoint(110, 95)) << "no screen: centred";
}

TEST(SheetPlacement, ASheetFollowsItsWindowWhenTheWindowIsPlacedAfterItOpened)
{
    QWidget window;
    window.setGeometry(0, 0, 600, 400);
    window.show();
    auto *sheet = new QDialog(&window);
    // The sheet deletes itself once closed, so the pointer must not be used after the close() at
    // the end.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(200, 100);
    // Set up before open(), so that the window's later moves and resizes are already being
    // followed.
    SheetPlacement::followWindow(sheet);
    sheet->open();
    ASSERT_TRUE(test::waitFor([&] { return sheet->isVisible(); }));

    // As a window manager does: the window is placed once the sheet shows.
    window.move(300, 200);
    // Gives the offset between the two frame centres. Integer centres of odd and even sizes can
    // differ by a pixel, hence the tolerance of 1 below.
    const auto centred = [&] {
        return sheet->frameGeometry().center() - window.frameGeometry().center();
    };
    ASSERT_TRUE(test::waitFor([&] { return centred().manhattanLength() <= 1; }))
        << sheet->x() << "," << sheet->y() << " over " << window.x() << "," << window.y();
    // A resize moves the window's centre without moving its top-left corner, so the sheet has to
    // react to size changes too.
    window.resize(460, 500);
    ASSERT_TRUE(test::waitFor([&] { return centred().manhattanLength() <= 1; }))
        << sheet->x() << "," << sheet->y() << " over " << window.width() << "×" << window.height();
    sheet->close();
}
