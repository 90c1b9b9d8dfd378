/*
 * Checks the kiosk screen from the inside out: first the canvas geometry and its slots, then
 * button images and symbols, and last the whole kiosk view and the customer's view on top of a
 * SalesStationModel. The canvas tests compare rectangles on a 1920x1080 grid, count layout passes
 * and follow a notice's fade. The view tests build a SalesFixture, write one-colour PNG files as
 * art, change settings or model state, and read back which widget, image or text is shown. Some
 * settings and files change only after the view exists, so that its own updating is tested as
 * well.
 */
#include "SalesFixture.h"

#include "SalesStation/CustomerDisplayView.h"
#include "SalesStation/KioskButton.h"
#include "SalesStation/KioskImageButtonStyle.h"
#include "SalesStation/KioskLegacyCanvas.h"
#include "SalesStation/KioskSymbol.h"
#include "SalesStation/SalesKioskLayoutView.h"
#include "Settings/VersionFooterLink.h"

#include <QuilTestSupport/WaitFor.h>
#include <QuilVideoPlayerKit/PlayerLayerView.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QAbstractAnimation>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Frames = KioskLegacyCanvas::Frames;

// Art is told apart by colour alone: the whole file has one colour, so pixel (0, 0) of a loaded
// image tells which file it came from. The ASSERT leaves only this helper when saving fails; the
// calling test goes on.
void writeImage(const QString &path, QColor colour)
{
    QImage image(28, 21, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The customer is K1 whatever the path says. The two optional fields stay empty, and the file name
// is the text the movie label is expected to show.
BrowseClip clipOf(const QString &path)
{
    return BrowseClip{QFileInfo(path).fileName(), QStringLiteral("K1"), path, std::nullopt, std::nullopt};
}

} // namespace

TEST(KioskLegacyCanvas, TheDesignGridAtItsOwnSizeTwiceItAndStretched)
{
    // At this size the scale is 1, so these are the design numbers themselves; the larger screens
    // below are measured against them.
    const Frames design = KioskLegacyCanvas::frames({1920, 1080});
    EXPECT_EQ(design.player, QRectF(245, 73, 1449, 815));
    EXPECT_EQ(design.movieLabel, QRectF(251, 890.5, 1416, 18)); // never lower than 18
    EXPECT_EQ(design.noticeCentre, QPointF(969.5, 480.5));
    EXPECT_EQ(design.movieButton, QRectF(436, 918, 137, 106));
    EXPECT_EQ(design.stopButton, QRectF(889, 918, 140, 106));
    EXPECT_EQ(design.findButton, QRectF(1345, 918, 139, 106));
    EXPECT_EQ(design.footerCentre, QPointF(959.5, 1056));
    EXPECT_EQ(design.labelFontSize, 13);
    EXPECT_EQ(design.noticeFontSize, 44);

    const Frames doubled = KioskLegacyCanvas::frames({3840, 2160});
    const auto twice = [](const QRectF &r) { return QRectF(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2); };
    EXPECT_EQ(doubled.player, twice(design.player));
    // The label does not simply double, because its natural height is 17 and the minimum of 18
    // applies only at scale 1. Its centre does double: 890.5 + 9 = 899.5 in the design, and 1782 +
    // 17 = 1799 here.
    EXPECT_EQ(doubled.movieLabel, QRectF(502, 1782, 2832, 34));
    for (auto slot : {&Frames::movieButton, &Frames::stopButton, &Frames::findButton})
        EXPECT_EQ(doubled.*slot, twice(design.*slot));
    EXPECT_EQ(doubled.footerCentre, design.footerCentre * 2);
    EXPECT_EQ(doubled.noticeFontSize, 88);
    EXPECT_EQ(doubled.noticeCornerRadius, 36);

    // 16:10: the slots stretch with the screen, the fonts keep the smaller scale.
    const Frames tall = KioskLegacyCanvas::frames({1920, 1200});
    // Height and width scale on their own: 815 × 1200 / 1080 is about 905.6, while the width
    // factor is 1920 / 1920 = 1. The common scale is the smaller of the two factors, so the label
    // font stays at 13.
    EXPECT_DOUBLE_EQ(tall.player.height(), 815.0 * 1200 / 1080);
    EXPECT_DOUBLE_EQ(tall.player.width(), 1449);
    EXPECT_EQ(tall.labelFontSize, 13);
    EXPECT_EQ(tall.scale, 1);

    // At a sixth of the design size the label would be under 3 high (17 / 6), so the minimum has
    // to hold it at 18.
    EXPECT_EQ(KioskLegacyCanvas::frames({320, 180}).movieLabel.height(), 18);
}

TEST(KioskLegacyCanvas, SlotsAreLaidOutAndTheMissingNameReadsNoCustomer)
{
    KioskLegacyCanvas canvas;
    canvas.resize(1920, 1080);
    // Created without a parent: the canvas takes ownership when the slot is set, which the last
    // lines of this test rely on.
    auto *stop = new QWidget;
    canvas.setStopButton(stop);
    canvas.setPlayer(new QWidget);
    // The canvas is not shown and no event loop turn has run, so the slot must already have been
    // placed by the time the setters return.
    EXPECT_EQ(stop->geometry(), QRect(889, 918, 140, 106));
    EXPECT_EQ(canvas.player()->geometry(), QRect(245, 73, 1449, 815));
    EXPECT_EQ(canvas.movieLabel()->text(), KioskLegacyCanvas::kNoCustomerText);
    EXPECT_TRUE(canvas.movieLabel()->styleSheet().contains(u"gray"));
    canvas.setMovieLabel(QStringLiteral("K1_m001.mp4"));
    EXPECT_EQ(canvas.movieLabel()->text(), QStringLiteral("K1_m001.mp4"));
    EXPECT_TRUE(canvas.movieLabel()->styleSheet().contains(u"black"));
    // A replaced slot lets its widget go.
    QPointer<QWidget> old = stop;
    canvas.setStopButton(new QWidget);
    // A QPointer turns null only when its object is destroyed. The old button must therefore be
    // deleted within the call; hiding it, or a deleteLater() waiting for the event loop, would not
    // pass.
    EXPECT_TRUE(old.isNull());
}

// An idle kiosk must cost nothing: its slots are placed once for each real
// change, and no turn of the event loop places them again by itself.
TEST(KioskLegacyCanvas, PlacesItsSlotsOnceForEachRealChangeAndNeverWhileIdle)
{
    KioskLegacyCanvas canvas;
    canvas.resize(1280, 720);
    canvas.setBackground(new QWidget);
    canvas.setStopButton(new QWidget);
    canvas.setFooter(new QLabel(QStringLiteral("QuilVideo 1.0")));
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    // Ten turns rather than one, so that a layout pass which posts another layout request shows up
    // as a growing count.
    const auto turns = [] {
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    // Lets the passes caused by building and showing the canvas run out first; otherwise they
    // would be counted against the first row.
    turns();

    struct Change {
        const char *name;
        std::function<void()> make;
        int passes;
    };
    // The rows run in this order on one canvas and build on each other: "the same name" is no
    // change only because the row before has set that name, and the same goes for the repeated
    // notice.
    const Change changes[] = {
        {"nothing", [] {}, 0},
        {"a movie name", [&] { canvas.setMovieLabel(QStringLiteral("K1_m001.mp4")); }, 1},
        {"the same name", [&] { canvas.setMovieLabel(QStringLiteral("K1_m001.mp4")); }, 0},
        {"no name", [&] { canvas.setMovieLabel(std::nullopt); }, 1},
        {"a notice", [&] { canvas.setNotice(QStringLiteral("No movie found for K9")); }, 1},
        {"the same notice", [&] { canvas.setNotice(QStringLiteral("No movie found for K9")); }, 0},
        {"a picture", [&] { canvas.setPlayer(new QWidget); }, 1},
        {"a new size", [&] { canvas.resize(1920, 1080); }, 1},
        {"a longer footer", [&] {
             // The text goes straight to the label and not through the canvas, so the canvas has
             // to notice by itself that the footer's natural size has changed.
             static_cast<QLabel *>(canvas.footer())->setText(QStringLiteral("QuilVideo 1.0 (build 42) — Sales Station"));
         }, 1},
        {"nothing again", [] {}, 0},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const int before = canvas.layoutPasses();
        change.make();
        turns();
        // The difference counts, not the total, so each row is judged without the passes of the
        // rows before it.
        EXPECT_EQ(canvas.layoutPasses() - before, change.passes);
    }
    // The footer stays centred at its natural size after it grew.
    EXPECT_EQ(canvas.footer()->size(), canvas.footer()->sizeHint());
}

// A notice that comes while the one before fades out stays on screen.
TEST(KioskLegacyCanvas, ANewNoticeIsNeverHiddenByTheFadeOfTheOneBefore)
{
    KioskLegacyCanvas canvas;
    canvas.resize(1280, 720);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QLabel *notice = canvas.notice();
    // The cast relies on the notice carrying an opacity effect from the start. Visibility and
    // opacity are checked separately, since a label can be visible and still fully faded.
    const auto opacity = [&] { return static_cast<QGraphicsOpacityEffect *>(notice->graphicsEffect())->opacity(); };
    // Looks for a running animation among the label's children, so the fade has to be owned by the
    // notice label to be seen here.
    const auto fading = [&] {
        const auto animations = notice->findChildren<QAbstractAnimation *>();
        return std::any_of(animations.begin(), animations.end(),
                           [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };

    canvas.setNotice(QStringLiteral("No movie found for A1"));
    ASSERT_TRUE(waitFor([&] { return !fading(); }, 10s));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(opacity(), 1.0);

    canvas.setNotice(std::nullopt);
    // No event loop turn comes between, so the fade out must be running as soon as the notice is
    // cleared. If it were not, the next notice would interrupt nothing and the test would prove
    // nothing.
    ASSERT_TRUE(fading());
    canvas.setNotice(QStringLiteral("No movie found for B2"));
    ASSERT_TRUE(waitFor([&] { return !fading(); }, 10s));
    // A fade out ends by hiding the label. If the interrupted fade could still finish, B2 would be
    // hidden or left half clear, so text, visibility and opacity are all checked after things are
    // still.
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("No movie found for B2"));
    EXPECT_EQ(opacity(), 1.0);

    // Left alone, a notice that goes is hidden once it has faded.
    canvas.setNotice(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !fading(); }, 10s));
    EXPECT_FALSE(notice->isVisible());
}

// A notice names the code scanned: a long one is elided within the picture.
TEST(KioskLegacyCanvas, ANoticeWithALongCodeStaysWithinThePicture)
{
    KioskLegacyCanvas canvas;
    canvas.resize(1920, 1080);
    // The code has no spaces, so breaking the text between words cannot shorten it.
    const QString code = QString(500, QLatin1Char('Q'));
    canvas.setNotice(QStringLiteral("No movie found for ") + code);
    const QRect picture = KioskLegacyCanvas::frames(canvas.size()).player.toRect();
    EXPECT_LE(canvas.notice()->width(), picture.width());
    EXPECT_LE(canvas.notice()->height(), picture.height());
    // The notice may be broken over lines, so line breaks are read as spaces before the text is
    // compared. The ellipsis (U+2026) with Q on both sides shows that the middle was cut, which
    // keeps the start and the end of the code readable.
    const QString shown = canvas.notice()->text().replace(u'\n', u' ');
    EXPECT_TRUE(shown.startsWith(QStringLiteral("No movie found for QQQ")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("QQQ")));
}

TEST(KioskImageButtonStyle, PressedShowsThePressedImageOrDimsTheNormalOne)
{
    QImage normal(4, 4, QImage::Format_ARGB32), pressed(4, 4, QImage::Format_ARGB32);
    normal.fill(Qt::red);
    pressed.fill(Qt::blue);
    struct Case {
        const char *name;
        bool hasPressed;
        bool isPressed;
        QColor shown;
        double opacity;
    };
    // Only a pressed button without a pressed image is dimmed, to 0.7. With an image of its own
    // the press is already visible, so that image is drawn at full strength.
    const Case cases[] = {
        {"normal", true, false, Qt::red, 1.0},
        {"pressed with an image", true, true, Qt::blue, 1.0},
        {"pressed without one", false, true, Qt::red, 0.7},
        {"normal without one", false, false, Qt::red, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KioskImageButtonStyle style{normal, c.hasPressed ? std::optional<QImage>(pressed) : std::nullopt};
        EXPECT_EQ(style.image(c.isPressed).pixelColor(0, 0), c.shown);
        EXPECT_EQ(style.opacity(c.isPressed), c.opacity);
    }
}

// Our own symbols take the colour asked for and keep their clear ground.
TEST(KioskSymbol, TintedSymbolsAreTheColourAskedForOnAClearGround)
{
    const QColor ink(20, 90, 200);
    for (const char *name : {"cart.fill", "cart.badge.plus"}) {
        SCOPED_TRACE(name);
        const QImage image = tintedSymbol(QString::fromLatin1(name), 48, ink);
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared. Smoothed edges are partly clear, and
                // their colour can be rounded when it is stored with its alpha.
                if (pixel.alpha() == 255) {
                    ++inked;
                    EXPECT_EQ(pixel.rgb(), ink.rgb());
                }
            }
        }
        // Without this an empty picture would pass, since the loop would compare nothing. At least
        // an eighth of the 2304 pixels, 288, has to be exceeded.
        EXPECT_GT(inked, 48 * 48 / 8);
    }
    // An unknown name gives a null image, which a caller can test for, and not a blank one of the
    // size asked for.
    EXPECT_TRUE(tintedSymbol(QStringLiteral("no.such.symbol"), 48, ink).isNull());
}

TEST(SalesKioskLayout, FactoryStateWithoutArtShowsOnlyOurStopButtonOnTheBlackPrompt)
{
    SalesFixture s;
    QTemporaryDir noArt;
    // The empty folder stands where the built-in art is looked for, and no theme folder is set, so
    // a button has no image from either place.
    SalesKioskLayoutView view(*s.model, s.defaults, noArt.path());
    EXPECT_EQ(view.makeButton(), nullptr);
    EXPECT_EQ(view.findButton(), nullptr);
    ASSERT_NE(view.stopButton(), nullptr);
    EXPECT_FALSE(view.stopButton()->showsArt());
    EXPECT_EQ(view.stopButton()->accessibleName(), QStringLiteral("Stop Movie"));
    EXPECT_EQ(view.canvas()->background()->objectName(), QStringLiteral("kioskIdlePrompt"));
    auto *footer = qobject_cast<VersionFooterLink *>(view.canvas()->footer());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->style(), VersionFooterLink::Style::kioskDark);
    EXPECT_EQ(footer->modeName(), QStringLiteral("Sales Station — Kiosk"));
    EXPECT_EQ(footer->extraRows(), (VersionFooterLink::Rows{{QStringLiteral("Kiosk art"), QStringLiteral("built-in theme")}}));

    // Both buttons asked for: symbols as well.
    s.set("prefShowMakeMovieButton", true);
    // The view already exists, so it has to create both buttons in answer to the changed settings.
    s.set("prefShowFindMovieButton", true);
    ASSERT_NE(view.makeButton(), nullptr);
    ASSERT_NE(view.findButton(), nullptr);
    EXPECT_FALSE(view.makeButton()->showsArt());
    EXPECT_FALSE(view.findButton()->showsArt());
    EXPECT_FALSE(view.makeButton()->isEnabled()) << "no movie chosen yet";
    view.findButton()->click();
    EXPECT_TRUE(s.model->showSearchSheet());
}

TEST(SalesKioskLayout, TheThemeOverridesArtFileByFileAndShowsInTheFooter)
{
    SalesFixture s;
    QTemporaryDir builtIn, theme;
    // The files are split on purpose: Find has both images in the built-in folder, Stop has only a
    // normal one in the theme. A lookup that chose one folder for everything would lose one of the
    // two buttons' art.
    writeImage(builtIn.filePath(QStringLiteral("Find_button.png")), Qt::blue);
    writeImage(builtIn.filePath(QStringLiteral("Find_button_on.png")), Qt::darkBlue);
    writeImage(theme.filePath(QStringLiteral("Stop_button.png")), Qt::red);
    writeImage(theme.filePath(QStringLiteral("Santa_theme1080_BG.png")), Qt::green);
    s.set("prefShowFindMovieButton", true);
    s.set("prefCustomForKioskFolder", theme.path());
    SalesKioskLayoutView view(*s.model, s.defaults, builtIn.path());

    ASSERT_TRUE(view.stopButton()->showsArt());
    EXPECT_EQ(view.stopButton()->art()->normal.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(view.stopButton()->art()->pressed) << "dimmed while pressed";
    ASSERT_TRUE(view.findButton()->showsArt());
    EXPECT_EQ(view.findButton()->art()->normal.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(view.findButton()->art()->pressed);
    EXPECT_EQ(view.canvas()->background()->objectName(), QStringLiteral("kioskBackground"));
    auto *footer = qobject_cast<VersionFooterLink *>(view.canvas()->footer());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->style(), VersionFooterLink::Style::kioskLegacy);
    EXPECT_EQ(footer->extraRows().value(0).second, theme.path());

    // Art placed in the theme later is picked up at the next recomputation
    // (here a notice), without a restart and without touching a setting.
    writeImage(theme.filePath(QStringLiteral("Find_button.png")), Qt::yellow);
    writeImage(theme.filePath(QStringLiteral("Stop_button_on.png")), Qt::darkRed);
    // Guarded by a QPointer, so a button deleted and built anew would read as null in the
    // comparison below, even if the new one had the same address.
    QPointer<KioskButton> stop = view.stopButton();
    s.model->showKioskNotice(QStringLiteral("No movie found for K9"));
    EXPECT_EQ(view.findButton()->art()->normal.pixelColor(0, 0), QColor(Qt::yellow));
    ASSERT_TRUE(view.stopButton()->art()->pressed);
    EXPECT_EQ(view.stopButton()->art()->pressed->pixelColor(0, 0), QColor(Qt::darkRed));
    EXPECT_EQ(view.stopButton(), stop) << "the button stays; it may be the one being pressed";

    // A file replaced shows too; nothing that stayed the same is rebuilt.
    QPointer<QWidget> footerBefore = view.canvas()->footer();
    // This notice comes with no file changed, so the recomputation must leave the footer widget as
    // it is. Each notice has its own text, so that it counts as a change.
    s.model->showKioskNotice(QStringLiteral("No movie found for K8"));
    EXPECT_EQ(view.canvas()->footer(), footerBefore.data());
    QFile::remove(theme.filePath(QStringLiteral("Find_button.png")));
    s.model->showKioskNotice(QStringLiteral("No movie found for K7"));
    EXPECT_EQ(view.findButton()->art()->normal.pixelColor(0, 0), QColor(Qt::blue)) << "the built-in art again";
}

TEST(SalesKioskLayout, AChosenMoviePlaysLargeAndSpaceStopsItUnlessACodeIsBeingScanned)
{
    SalesFixture s;
    s.set("prefShowMakeMovieButton", true);
    QTemporaryDir noArt;
    QWidget host; // the kiosk takes its window: the host's
    host.resize(1920, 1080);
    auto *layout = new QVBoxLayout(&host);
    // The host owns the view as its parent, hence new without delete. The fixture is declared
    // before the host, so the view is gone before the model it refers to.
    auto &view = *new SalesKioskLayoutView(*s.model, s.defaults, noArt.path(), &host);
    layout->addWidget(&view);
    host.show();
    const QString movie = s.makeMovie(QStringLiteral("K1_m001.mp4"));
    s.model->playClip(clipOf(movie));
    auto *player = qobject_cast<PlayerLayerView *>(view.canvas()->player());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->player(), s.model->player().player());
    EXPECT_EQ(view.canvas()->movieLabel()->text(), QStringLiteral("K1_m001.mp4"));
    EXPECT_TRUE(view.makeButton()->isEnabled());

    // The same player again leaves the picture alone.
    QWidget *surface = player->surface();
    player->setPlayer(s.model->player().player());
    EXPECT_EQ(player->surface(), surface);

    // A Space in the middle of a scanned code belongs to the code.
    s.model->barcode().feed(QStringLiteral("AB"), s.clock.steadyNow());
    // The key goes to the host window and not to the view, so the view has to watch the keys of
    // the window it sits in.
    QTest::keyClick(&host, Qt::Key_Space);
    EXPECT_TRUE(s.model->selectedClip());
    // Drops the half-read code. The same key on the same window now stops the movie, which shows
    // that the unfinished scan alone held it back.
    s.model->barcode().reset();
    QTest::keyClick(&host, Qt::Key_Space);
    EXPECT_FALSE(s.model->selectedClip());
    EXPECT_EQ(view.canvas()->player(), nullptr);
    EXPECT_EQ(view.canvas()->movieLabel()->text(), KioskLegacyCanvas::kNoCustomerText);
    EXPECT_FALSE(s.model->showSearchSheet()) << "the kiosk's stop opens no search";
}

TEST(CustomerDisplayView, InvitesToScanUntilAMovieIsChosen)
{
    SalesFixture s;
    CustomerDisplayView view(*s.model);
    EXPECT_EQ(view.playerView(), nullptr);
    auto *text = view.findChild<QLabel *>(QStringLiteral("customerInvitationText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Scan your ticket to see your video!"));
    s.model->playClip(clipOf(s.makeMovie(QStringLiteral("K1_m001.mp4"))));
    ASSERT_NE(view.playerView(), nullptr);
    EXPECT_EQ(view.playerView()->player(), s.model->player().player());
    // Moving on to the next customer drops the chosen movie, and the view must take its player
    // away without being told separately.
    s.model->nextCustomer();
    EXPECT_EQ(view.playerView(), nullptr);
}
