/*
 * Builds the camera station's settings widgets on their own and checks what they show, what they
 * write to UserDefaults and how they react to input. Tests that store settings use a domain with a
 * random name, so "nothing was written" can be checked by finding the domain empty. Controls are
 * found by object name, mostly that of the preference they edit, and are checked for null before
 * use. Static helpers are tested with plain tables. Animations and device lists finish through the
 * event loop, so those tests wait for the final state.
 */
#include "CameraStation/Window/CameraSettingsPane.h"
#include "CameraStation/Window/CameraSettingsTabs.h"
#include "CameraStation/Window/CompactCloseButton.h"
#include "CameraStation/Window/FlipContainer.h"
#include "Settings/CameraSettingsSections.h"
#include "Settings/DayStepper.h"
#include "Settings/MiniSwitchStyle.h"
#include "Settings/SettingsSection.h"
#include "Common/CameraStationSettings.h"
#include "Common/StandardDefaults.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A new UUID on each call keeps the tests apart without any clearing, even if an earlier run left
// its values behind.
QString freshDomain()
{
    return QStringLiteral("test.pane.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds a made-up camera format with an id, a size and a four-character subtype; the other fields
// keep their defaults.
CaptureFormatInfo format(qint64 id, qint64 width, qint64 height, const char *subtype)
{
    CaptureFormatInfo info;
    info.id = id;
    info.size = {width, height};
    info.subtype = QString::fromLatin1(subtype);
    return info;
}

} // namespace

// Each tab's raw text must lead back to the same tab. The match is by exact case, so the title
// "Pref" is not accepted for "pref", and an empty text names no tab.
TEST(CameraSettingsTabs, RawValuesTitlesAndOrder)
{
    using T = CameraSettingsTabs::SettingsTab;
    const std::tuple<T, const char *, const char *> tabs[] = {
        {T::pref, "pref", "Pref"}, {T::morePref, "morePref", "More Pref"}, {T::uploads, "uploads", "Uploads"}, {T::general, "general", "General"}};
    // An ASSERT, because the loop below reads four entries by index.
    ASSERT_EQ(CameraSettingsTabs::allTabs().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto &[tab, raw, title] = tabs[i];
        SCOPED_TRACE(raw);
        EXPECT_EQ(CameraSettingsTabs::allTabs().at(i), tab);
        EXPECT_EQ(CameraSettingsTabs::rawValue(tab), QString::fromLatin1(raw));
        EXPECT_EQ(CameraSettingsTabs::title(tab), QString::fromLatin1(title));
        EXPECT_EQ(CameraSettingsTabs::tabFromRaw(QString::fromLatin1(raw)), tab);
    }
    EXPECT_FALSE(CameraSettingsTabs::tabFromRaw(QStringLiteral("Pref")));
    EXPECT_FALSE(CameraSettingsTabs::tabFromRaw(QString()));
}

TEST(CameraSettingsPane, EachTabShowsItsOwnFormAndASwitchReplacesIt)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    using T = CameraSettingsTabs::SettingsTab;
    CameraSettingsPane pane(T::pref, defaults);
    const std::pair<T, const char *> forms[] = {{T::pref, "cameraSettingsSections"},
                                                {T::morePref, "morePrefSections"},
                                                {T::uploads, "uploadsSettingsSections"},
                                                {T::general, "generalSettingsSections"}};
    for (const auto &[tab, name] : forms) {
        SCOPED_TRACE(name);
        // A QPointer becomes null when its widget is destroyed, so it tells a deleted form from
        // one that is merely hidden.
        QPointer<QWidget> before = pane.form();
        pane.setTab(tab);
        ASSERT_TRUE(pane.form());
        EXPECT_EQ(pane.form()->objectName(), QString::fromLatin1(name));
        // The first row asks for the tab the pane was built with, so there the old form may stay;
        // each later row is a real switch.
        if (tab != T::pref)
            EXPECT_FALSE(before) << "the old form is gone";
        // Dressed as in the Settings window.
        for (QCheckBox *toggle : pane.form()->findChildren<QCheckBox *>())
            EXPECT_EQ(toggle->style(), MiniSwitchStyle::shared()) << toggle->text().toStdString();
    }
}

// A new form shows the defaults without storing them, and a change reaches UserDefaults at once,
// with no save step.
TEST(CameraSettingsSections, ControlsShowTheDefaultsAndWriteAtOnce)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections form(defaults);
    auto *bus = form.findChild<QCheckBox *>(QStringLiteral("prefInterfaceWithQuil"));
    auto *countdown = form.findChild<QLineEdit *>(QStringLiteral("prefDelayRecordingInSeconds"));
    auto *rate = form.findChild<QComboBox *>(QStringLiteral("prefCaptureFrameRate"));
    auto *status = form.findChild<QCheckBox *>(QStringLiteral("prefShowVideoStatusWindow"));
    auto *viewfinder = form.findChild<QCheckBox *>(QStringLiteral("prefStatusViewfinderShown"));
    auto *position = form.findChild<QComboBox *>(QStringLiteral("prefStatusViewfinderPosition"));
    auto *size = form.findChild<QComboBox *>(QStringLiteral("prefCaptureVideoSize"));
    // Stops the test here if a name was not found, since the lines below use these pointers.
    ASSERT_TRUE(bus && countdown && rate && status && viewfinder && position && size);
    EXPECT_TRUE(bus->isChecked());
    EXPECT_EQ(countdown->text(), QStringLiteral("0"));
    EXPECT_EQ(rate->currentText(), QStringLiteral("29.97 fps"));
    EXPECT_EQ(position->currentText(), QStringLiteral("Below"));
    // The factory size stays visible while no camera offers it.
    EXPECT_EQ(size->currentText(), QStringLiteral("1920x1080 (not offered by this camera)"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << "nothing is written until a control changes";

    bus->click();
    // The number is written in the current locale, which may use a decimal comma. setText() does
    // not emit textEdited(), so the signal is raised by hand, as typing would do.
    countdown->setText(QLocale().toString(2.5));
    Q_EMIT countdown->textEdited(countdown->text());
    EXPECT_EQ(defaults.value(QStringLiteral("prefInterfaceWithQuil")), QVariant(false));
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("prefDelayRecordingInSeconds")), 2.5);

    // The viewfinder rows follow the status window switch.
    EXPECT_TRUE(viewfinder->isEnabled());
    // The position row depends on two switches. The status window starts on but the viewfinder
    // starts off, so the position is disabled until the viewfinder is clicked.
    EXPECT_FALSE(position->isEnabled());
    viewfinder->click();
    EXPECT_TRUE(position->isEnabled());
    // Turning the status window off disables both rows, although the viewfinder switch was turned
    // on just before.
    status->click();
    EXPECT_FALSE(viewfinder->isEnabled());
    EXPECT_FALSE(position->isEnabled());
}

// In a QLabel with a buddy, "&" marks a shortcut letter and is not drawn, so "Menu Bar & Dock"
// would lose its ampersand.
TEST(CameraSettingsPane, SectionTitlesShowTheirAmpersandAndTakeNoShortcut)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsPane pane(CameraSettingsTabs::SettingsTab::general, defaults);
    QStringList shown;
    for (QLabel *title : pane.form()->findChildren<QLabel *>(QStringLiteral("sectionTitle"))) {
        EXPECT_EQ(title->buddy(), nullptr) << "an unbuddied label draws its \"&\" as it is";
        shown << title->text();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Station Mode"), QStringLiteral("Appearance, Menu Bar & Dock"),
                                  QStringLiteral("Settings File"),
                                  QStringLiteral("About"), QStringLiteral("Diagnostics")}));
}

// Protects against changing a setting by accident while scrolling the form with the pointer over a
// combo box.
TEST(CameraSettingsPane, TheWheelChangesAChoiceOnlyWhileItHasTheFocus)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    using T = CameraSettingsTabs::SettingsTab;
    CameraSettingsPane pane(T::pref, defaults);
    pane.resize(600, 400);
    pane.show();
    pane.activateWindow();
    // A widget reports focus only in an active window, so the focus check further down needs this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    auto *preset = pane.form()->findChild<QComboBox *>(QStringLiteral("prefLastCaptureDevice2"));
    auto *rate = pane.form()->findChild<QComboBox *>(QStringLiteral("prefCaptureFrameRate"));
    auto *size = pane.form()->findChild<QComboBox *>(QStringLiteral("prefCaptureVideoSize"));
    ASSERT_TRUE(preset && rate && size);
    // Sends one wheel notch to the middle of the control. 120 units are one step, and the minus
    // sign turns the wheel towards the user. sendEvent() delivers before it returns, so the result
    // can be checked right after.
    const auto turn = [](QWidget *control) {
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    };
    const QString sizeBefore = size->currentText();
    // Neither of these two has been given the focus, so the notch must change neither the shown
    // choice nor the stored values.
    turn(preset);
    turn(size);
    EXPECT_EQ(preset->currentIndex(), 0);
    EXPECT_EQ(size->currentText(), sizeBefore);
    EXPECT_FALSE(preset->hasFocus()) << "the wheel gives no focus";
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << "scrolling over the form saved a choice";

    rate->setFocus();
    ASSERT_TRUE(waitFor([&] { return rate->hasFocus(); }));
    const int rateBefore = rate->currentIndex();
    turn(rate);
    // The list opens at 29.97 fps, which has entries on both sides, so one notch can move it in
    // either direction.
    EXPECT_NE(rate->currentIndex(), rateBefore) << "a focused control still takes the wheel";
    EXPECT_TRUE(defaults.value(QStringLiteral("prefCaptureFrameRate")).isValid());
}

// Six formats shrink to four rows. 1920x1080 comes as jpeg (id 0) and as 2vuy (id 2), and the
// uncompressed one wins although it is listed later; for 640x480 id 1 wins over id 5. A size that
// has only jpeg keeps it. 640x360 goes before 640x480, so equal widths are ordered by height.
TEST(CameraSettingsSections, FormatChoicesKeepOneRowPerSizeUncompressedFirstSmallestFirst)
{
    const QList<CaptureFormatInfo> formats = {format(0, 1920, 1080, "jpeg"), format(1, 640, 480, "2vuy"),
                                              format(2, 1920, 1080, "2vuy"), format(3, 1280, 720, "jpeg"),
                                              format(4, 640, 360, "jpeg"), format(5, 640, 480, "jpeg")};
    const QList<CaptureFormatInfo> choices = CameraSettingsSections::formatChoices(formats);
    QStringList rows;
    // Joining size and id shows both the order of the rows and which format was kept for each
    // size.
    for (const CaptureFormatInfo &choice : choices)
        rows.append(choice.size.storageValue() + QLatin1Char('#') + QString::number(choice.id));
    EXPECT_EQ(rows, (QStringList{"640x360#4", "640x480#1", "1280x720#3", "1920x1080#2"}));
}

// Zero shows the given words instead of a number, one takes the unit as it is, and larger numbers
// add an "s". The unit brings its own leading space, so 30 with " more day" reads "30 more days".
TEST(DayStepper, ReadsAsWords)
{
    EXPECT_EQ(DayStepper::dayText(0, QStringLiteral("today only"), QStringLiteral(" more day")), QStringLiteral("today only"));
    EXPECT_EQ(DayStepper::dayText(1, QStringLiteral("today only"), QStringLiteral(" more day")), QStringLiteral("1 more day"));
    EXPECT_EQ(DayStepper::dayText(30, QStringLiteral("today only"), QStringLiteral(" more day")), QStringLiteral("30 more days"));
    EXPECT_EQ(DayStepper::dayText(0, QStringLiteral("never"), QStringLiteral(" day")), QStringLiteral("never"));
    EXPECT_EQ(DayStepper::dayText(90, QStringLiteral("never"), QStringLiteral(" day")), QStringLiteral("90 days"));
    // The first argument is the upper limit: 45 is cut to 30 and -1 is raised to 0, where the text
    // changes to the words for zero.
    DayStepper stepper(30, QStringLiteral("today only"), QStringLiteral(" more day"));
    stepper.setValue(45);
    EXPECT_EQ(stepper.value(), 30);
    stepper.setValue(-1);
    EXPECT_EQ(stepper.value(), 0);
    EXPECT_EQ(stepper.text(), QStringLiteral("today only"));
}

// Maps the corners of a 400 by 300 rectangle without showing a widget. At 90 degrees the width
// shrinks to nothing around x = 200, half of 400; half a pixel of tolerance leaves room for
// rounding.
TEST(FlipContainer, TheTurnIsFlatAtZeroAndEdgeOnAtNinety)
{
    const QSizeF size(400, 300);
    const QRectF rect(QPointF(0, 0), size);
    EXPECT_EQ(FlipContainer::flipTransform(size, 0).mapRect(rect), rect);
    const QRectF edgeOn = FlipContainer::flipTransform(size, 90).mapRect(rect);
    EXPECT_NEAR(edgeOn.width(), 0, 0.5);
    EXPECT_NEAR(edgeOn.center().x(), 200, 0.5) << "turned about the centre";
    // Half-way the near edge looks taller than the far one: a perspective turn.
    const QTransform half = FlipContainer::flipTransform(size, 45);
    // The left and right edges are both 300 high before the turn. A plain squeeze in width would
    // keep them equal, so different lengths after rounding prove the perspective.
    const QLineF left(half.map(QPointF(0, 0)), half.map(QPointF(0, 300)));
    const QLineF right(half.map(QPointF(400, 0)), half.map(QPointF(400, 300)));
    EXPECT_NE(qRound(left.length()), qRound(right.length()));
}

// Covers both ways of turning: the animated one, which ends with a signal, and the immediate one,
// which is finished when the call returns.
TEST(FlipContainer, TurnsToTheBackAndItsFrontTakesNothingMeanwhile)
{
    QWidget host;
    auto *front = new QLabel(QStringLiteral("record"));
    auto *flip = new FlipContainer(front, &host);
    flip->setBack(new QLabel(QStringLiteral("settings")));
    host.resize(300, 200);
    flip->resize(300, 200);
    // A child counts as visible only when its parents are shown, so the isVisible() checks need
    // the host on screen.
    host.show();
    bool turned = false;
    // turned() reports the end of the animation; until then isTurning() is true, and the
    // visibility checks have to wait.
    QObject::connect(flip, &FlipContainer::turned, flip, [&](bool flipped) { turned = flipped; });
    flip->setFlipped(true, FlipContainer::Animation::Animated);
    EXPECT_TRUE(flip->isTurning());
    ASSERT_TRUE(waitFor([&] { return turned; }));
    EXPECT_TRUE(flip->back()->isVisible());
    EXPECT_FALSE(front->isVisible());
    // The front is disabled as well as hidden, so it has to be enabled again on the way back,
    // which the last line checks.
    EXPECT_FALSE(front->isEnabled());
    // No waiting here: the immediate turn must leave the final state behind at once.
    flip->setFlipped(false, FlipContainer::Animation::Immediate);
    EXPECT_FALSE(flip->isTurning());
    EXPECT_TRUE(front->isVisible());
    EXPECT_TRUE(front->isEnabled());
}

// The circle has its centre at (15, 15) and a radius of 15. The point (1, 1) is about 19.8 away
// from the centre, inside the square widget but outside the circle, so that click must not count.
TEST(CompactCloseButton, TheCircleIsTheHitAreaAndHoverTurnsTheCrossRed)
{
    int clicks = 0;
    CompactCloseButton button(30, [&] { ++clicks; });
    button.show();
    EXPECT_EQ(button.size(), QSize(30, 30));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Close Window, Quit…"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, outside the circle
    EXPECT_EQ(clicks, 1);

    // Enter and leave are sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    // The colour fades over time, so the test waits for the exact end values, 1.0 after entering
    // and 0.0 after leaving.
    ASSERT_TRUE(waitFor([&] { return button.redness() == 1.0; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    ASSERT_TRUE(waitFor([&] { return button.redness() == 0.0; }));
}

// The open or closed state of a section is stored under these keys. Changing one would make the
// state already stored under the old key unreachable, so the test fixes their text as well as
// their order.
TEST(CameraSettingsSections, SectionsInOrderWithTheirStoredOpenStateKeys)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections form(defaults);
    QStringList keys;
    // The upload copy section brings its own section: not a direct child.
    for (SettingsSection *section : form.findChildren<SettingsSection *>())
        keys << SettingsSection::expandedKey(section->storageKey());
    EXPECT_EQ(keys, (QStringList{
                        QStringLiteral("settingsSectionExpanded.Camera — Identity"),
                        QStringLiteral("settingsSectionExpanded.Camera — Recording"),
                        QStringLiteral("settingsSectionExpanded.Camera — Devices"),
                        QStringLiteral("settingsSectionExpanded.Camera — Status Window"),
                        QStringLiteral("settingsSectionExpanded.Camera — Folders"),
                        QStringLiteral("settingsSectionExpanded.Camera — Prepare for Upload"),
                        QStringLiteral("settingsSectionExpanded.Camera — Messages"),
                    }));
    // The name of a section and its storage key are separate: this one is found as "Save Movies
    // To" but keeps its state under "Folders".
    EXPECT_EQ(form.findChild<SettingsSection *>(QStringLiteral("Camera — Save Movies To"))->storageKey(),
              QStringLiteral("Camera — Folders"));
}

TEST(CameraSettingsSections, FrameRatesAndPresetsReadAsOffered)
{
    QStringList rates;
    for (const auto &[rate, label] : CameraSettingsSections::frameRateChoices())
        rates << label;
    EXPECT_EQ(rates, (QStringList{QStringLiteral("23.98 fps"), QStringLiteral("25 fps"), QStringLiteral("29.97 fps"),
                                  QStringLiteral("30 fps"), QStringLiteral("50 fps"), QStringLiteral("59.94 fps"),
                                  QStringLiteral("60 fps"), QStringLiteral("Camera maximum")}));
    // "Camera maximum" is stored as rate 0, a value that cannot be a real frame rate and so cannot
    // clash with the others.
    EXPECT_EQ(CameraSettingsSections::frameRateChoices().last().first, 0.0);
    EXPECT_EQ(CameraSettingsSections::capturePresets().size(), 5);
    // Checks the position as well as the label: 4K is the fourth of the five presets.
    EXPECT_EQ(CameraSettingsSections::capturePresets().at(3).second, QStringLiteral("3840 × 2160 (4K)"));
}

// Overlap counts in both directions. A movies folder equal to the root or inside it is cleaned,
// and so is /srv/Shared, because the root lies inside it. /srv/Other shares just the parent folder
// and is left alone.
TEST(CameraSettingsSections, CompanionCleansAMoviesFolderThatOverlapsItsRoot)
{
    const QStringList roots{QStringLiteral("/srv/Shared/MainImages")};
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("/srv/Shared/MainImages"), true},
        {QStringLiteral("/srv/Shared/MainImages/Movies"), true},
        {QStringLiteral("/srv/Shared"), true},
        {QStringLiteral("/srv/Other"), false},
        {QStringLiteral("~/Movies"), false},
    };
    for (const auto &[path, cleans] : cases)
        EXPECT_EQ(CameraSettingsSections::companionCleansMovies(path, roots), cleans) << path.toStdString();
    EXPECT_TRUE(CameraSettingsSections::companionCleansMovies(QStringLiteral("~/x"), {StandardPaths::home() + QStringLiteral("/x")}))
        << "a tilde is expanded before the comparison";
}

// The machine's virtual camera: its formats, one row per size, smallest first.
TEST(CameraSettingsSections, TheVirtualCameraOffersItsFormats)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // Both settings are stored before the form is built, so it starts with virtual capture on and
    // this camera chosen.
    defaults.set(CameraStationSettings::virtualCapture.key(), true);
    const QString camera = CaptureDeviceDiscovery::virtualCameraID();
    defaults.set(CameraStationSettings::desiredCamera.key(), camera);
    // The expected rows are computed from what the virtual camera reports at run time, so no size
    // is written into the test.
    const QList<CaptureFormatInfo> expected = CameraSettingsSections::formatChoices(
        CaptureController::availableFormats(camera, CaptureController::VirtualDevices::Listed));
    ASSERT_FALSE(expected.isEmpty());

    CameraSettingsSections form(defaults);
    auto *picker = form.findChild<QComboBox *>(QStringLiteral("prefCaptureVideoSize"));
    auto *cameras = form.findChild<QComboBox *>(QStringLiteral("prefDesiredCamera"));
    form.refreshDevices();
    // The device lists are filled some time after refreshDevices(), so the test waits until the
    // first expected size appears as item data.
    ASSERT_TRUE(waitFor([&] { return picker->findData(expected.first().size.storageValue()) >= 0; }));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("From capture preset"));
    // Row 0 is the fixed "From capture preset" entry, so format i stands in row i + 1.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(picker->itemText(i + 1), expected.at(i).label());
    // findData() gives -1 for a missing entry; at least 1 means the camera is listed and is not
    // the first row.
    EXPECT_GE(cameras->findData(camera), 1);
    EXPECT_EQ(cameras->currentData().toString(), camera);

    // "From capture preset" stores the empty text and drops a "not offered" row.
    Q_EMIT picker->activated(0);
    // The signal was raised by hand because QComboBox sends activated() for a user's choice, not
    // for setCurrentIndex().
    EXPECT_EQ(defaults.stringValue(CameraStationSettings::captureVideoSize.key()), QString());
    // -1 means that no row ends with this text.
    EXPECT_EQ(picker->findText(QStringLiteral(" (not offered by this camera)"), Qt::MatchEndsWith), -1);
}
