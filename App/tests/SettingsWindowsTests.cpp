// The settings windows' content: the Sales Station form and its parts, the
// tabbed Sales Station settings with their remembered tab, the form the
// Settings window shows for each station mode, the mini switches, and the
// Settings window's one saved frame.
#include "Settings/CameraSettingsSections.h"
#include "Settings/CustomKioskFolderRow.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/MiniSwitchStyle.h"
#include "Settings/PrefsDiff.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/SalesSettingsWindowView.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsView.h"
#include "Settings/UploadsSettingsSections.h"
#include "Shell/SettingsWindow.h"

#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/SettingsTabsToolbarItem.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using namespace quil::test;

namespace {

// A random domain name per call keeps tests from seeing each other's stored values. Forms take the
// store by reference and write to it later, so a test declares it before them, and it is then
// destroyed after them.
std::unique_ptr<UserDefaults> freshDefaults()
{
    return std::make_unique<UserDefaults>(
        QStringLiteral("test.settingswindows.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
        UserDefaults::Access::ReadWrite, QStringList{});
}

// Order and repeats are kept, so comparing the result with an expected list also catches a section
// that is doubled or out of place.
QStringList titles(const QList<SettingsSection *> &sections)
{
    QStringList shown;
    for (const SettingsSection *section : sections)
        shown.append(section->title());
    return shown;
}

// The sections of a form in the order shown, nested ones left out.
QStringList sectionTitles(const QWidget *form)
{
    // findChildren goes through the whole tree, so it also returns sections lying inside another
    // section; the climb below sorts those out.
    QList<SettingsSection *> outer;
    for (SettingsSection *section : form->findChildren<SettingsSection *>()) {
        bool nested = false;
        // The climb starts at the parent, so a section never counts as its own container, and it
        // ends before the form, so a form that is itself a section would not make its children
        // nested.
        for (QWidget *up = section->parentWidget(); up && up != form; up = up->parentWidget())
            nested = nested || qobject_cast<SettingsSection *>(up);
        if (!nested)
            outer.append(section);
    }
    return titles(outer);
}

// A key missing from the catalogue gives an invalid QVariant. That is not equal to
// QVariant(false), so a forgotten entry fails the comparison even for a toggle that is off by
// default.
QVariant factoryValue(const QString &key)
{
    for (const PrefsDiff::Factory &entry : PrefsDiff::factoryCatalogue()) {
        if (entry.key == key)
            return entry.value;
    }
    return {};
}

// The form splits into these two groups, three sections and five. A section moved from one part to
// the other has to move here too, while the expected list for both parts together follows by
// itself.
const QStringList kFirstGroup{QStringLiteral("Sales — Behavior"), QStringLiteral("Sales — Kiosk"),
                              QStringLiteral("Sales — Customer Display")};
const QStringList kSecondGroup{QStringLiteral("Sales — Purchase Delivery"), QStringLiteral("Sales — Find Movies From"),
                               QStringLiteral("Sales — Folders"), QStringLiteral("Processing Pipeline"),
                               QStringLiteral("Files")};

} // namespace

TEST(SalesSettingsSections, EachPartShowsItsSectionsInOrder)
{
    using Part = SalesSettingsSections::Part;
    // Part::all has to give the first group followed by the second, eight titles with none left
    // out or shown twice at the join.
    const std::pair<Part, QStringList> cases[] = {
        {Part::pref, kFirstGroup},
        {Part::morePref, kSecondGroup},
        {Part::all, kFirstGroup + kSecondGroup},
    };
    auto defaults = freshDefaults();
    for (const auto &[part, expected] : cases) {
        SalesSettingsSections form(*defaults, part);
        EXPECT_EQ(titles(form.sections()), expected);
        for (const SettingsSection *section : form.sections())
            EXPECT_TRUE(section->isExpanded()) << "a fresh install shows every section open";
        // The find-movies section belongs to the second group, so the accessor gives null for
        // Part::pref and callers have to check it there.
        EXPECT_EQ(form.findMoviesSection() != nullptr, part != Part::pref);
    }
    // With no part named, the constructor builds the whole form.
    EXPECT_EQ(SalesSettingsSections(*defaults).part(), Part::all);
}

TEST(SalesSettingsSections, ToggleKeysLabelsAndDefaultsAreTheFactoryValues)
{
    // Each row gives the defaults key, which is also the checkbox's object name, then the label
    // and the state with nothing stored.
    const std::tuple<const char *, const char *, bool> toggles[] = {
        {"prefFindNextCustomerById", "Find next customer by ID", true},
        {"prefSalesLoopMoveInPlayBack", "Loop movie during preview", true},
        {"prefDoAllowMovieToBeEdited", "Allow trim before purchase", false},
        {"prefInterfaceWithQuil", "Interface with QUIL system", true},
        {"prefRunSalesWindowInKioskMode", "Run sales window in kiosk mode (fullscreen)", true},
        {"prefKioskUseExternalScreen", "Kiosk on the external display (last screen)", true},
        {"prefShowFindMovieButton", "Show Find Movie button", false},
        {"prefShowMakeMovieButton", "Show Make Movie button", false},
        {"prefSalesShowCustomerWindowOnExternalScreen", "Customer video on external display", false},
        {"prefEnablePrepareForUpload", "Prepare for web upload", false},
        {"prefPromptForEmail", "Prompt for customer email", false},
        {"prefMustConfirmEmail", "Require email confirmation", false},
        {"prefDoBurnUSBFlash", "Copy to burn folder (USB station)", false},
    };
    auto defaults = freshDefaults();
    SalesSettingsSections form(*defaults);
    // The loop below finds only toggles listed in the table. This count catches one added to the
    // form without a row here.
    EXPECT_EQ(form.findChildren<QCheckBox *>().size(), qsizetype(std::size(toggles)));
    for (const auto &[key, label, on] : toggles) {
        SCOPED_TRACE(key);
        auto *toggle = form.findChild<QCheckBox *>(QString::fromLatin1(key));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->text(), QString::fromUtf8(label));
        EXPECT_EQ(toggle->isChecked(), on);
        // The form's fallback and the catalogue are separate sources for the same default, so both
        // are held against the table; changing one alone fails here.
        EXPECT_EQ(factoryValue(QString::fromLatin1(key)), QVariant(on));
    }
    auto *nameTemplate = form.findChild<QLineEdit *>(QStringLiteral("prefFinalMovieFileNameFormatString"));
    ASSERT_NE(nameTemplate, nullptr);
    EXPECT_EQ(nameTemplate->text(), QStringLiteral("Our-Big-Day_[id].mov"));
    EXPECT_GE(nameTemplate->minimumWidth(), 200);
    // This has to come before the first click. Up to here the form has only shown fallback values,
    // and a stored one would mean that building it had written to the defaults.
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty()) << "a form never writes a default";

    // A change is stored at once, as typed.
    form.findChild<QCheckBox *>(QStringLiteral("prefShowFindMovieButton"))->click();
    EXPECT_EQ(defaults->value(QStringLiteral("prefShowFindMovieButton")), QVariant(true));
    // QLineEdit sends textEdited for typing but not for setText, so the signal is emitted by hand.
    // The text has spaces and no extension, to show that it is stored without being checked or
    // tidied.
    nameTemplate->setText(QStringLiteral("[id] no check"));
    Q_EMIT nameTemplate->textEdited(nameTemplate->text());
    EXPECT_EQ(defaults->value(QStringLiteral("prefFinalMovieFileNameFormatString")), QVariant(QStringLiteral("[id] no check")));
}

TEST(SalesSettingsSections, TwoSectionsKeepTheirOpenStateUnderAnotherKey)
{
    auto defaults = freshDefaults();
    SalesSettingsSections sales(*defaults, SalesSettingsSections::Part::morePref);
    CameraSettingsSections camera(*defaults);
    // A section's open state is normally stored under the prefix plus its title, as in the last
    // row. The first two rows have a key that differs from the title shown; bringing it into line
    // would leave states already saved under the old key unread.
    const std::tuple<QWidget *, const char *, const char *> cases[] = {
        {&sales, "Sales — Find Movies From", "settingsSectionExpanded.Sales — Find Movies In"},
        {&camera, "Camera — Save Movies To", "settingsSectionExpanded.Camera — Folders"},
        {&sales, "Sales — Folders", "settingsSectionExpanded.Sales — Folders"},
    };
    for (const auto &[form, title, stored] : cases) {
        SCOPED_TRACE(title);
        auto *section = form->findChild<SettingsSection *>(QString::fromUtf8(title));
        ASSERT_NE(section, nullptr);
        EXPECT_TRUE(section->isExpanded());
        // The section starts open with nothing stored, so one toggle closes it and has to write
        // false under exactly the key in the row.
        section->toggle();
        EXPECT_EQ(defaults->value(QString::fromUtf8(stored)), QVariant(false));
        EXPECT_FALSE(section->isExpanded());
    }
    // The accessor has to return the same section that the table finds by its title, not the name
    // used in its key.
    EXPECT_EQ(sales.findMoviesSection()->title(), QStringLiteral("Sales — Find Movies From"));
}

TEST(SalesSettingsSections, EmailConfirmationWaitsForThePromptAndKeepsItsValue)
{
    auto defaults = freshDefaults();
    // Stored before the form is built, with the prompt left at its default of off. The form then
    // has to show a box that is ticked but cannot be clicked.
    defaults->set(QStringLiteral("prefMustConfirmEmail"), true);
    SalesSettingsSections form(*defaults, SalesSettingsSections::Part::morePref);
    auto *prompt = form.findChild<QCheckBox *>(QStringLiteral("prefPromptForEmail"));
    auto *confirm = form.findChild<QCheckBox *>(QStringLiteral("prefMustConfirmEmail"));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_TRUE(confirm->isChecked());
    prompt->click();
    EXPECT_TRUE(confirm->isEnabled());
    // The prompt is changed in the store and not by a click, so the confirm box has to follow the
    // stored value and not just the checkbox's own signal.
    defaults->set(QStringLiteral("prefPromptForEmail"), false); // from another window
    EXPECT_FALSE(confirm->isEnabled());
    // Disabling the box must not clear its value: the prompt has gone on and off again, and the
    // operator's choice is still there when it is next turned on.
    EXPECT_EQ(defaults->value(QStringLiteral("prefMustConfirmEmail")), QVariant(true));
}

TEST(CustomKioskFolderRow, ShowsTheBuiltInThemeAMissingFolderInRedAndClears)
{
    auto defaults = freshDefaults();
    QTemporaryDir art;
    CustomKioskFolderRow row(*defaults);
    row.resize(500, 60);
    // Taken while the built-in theme is shown. An existing folder's path is expected in this same
    // muted colour, and only a missing one in red.
    const QColor secondary = row.pathLabel()->palette().color(QPalette::PlaceholderText);
    EXPECT_EQ(row.pathLabel()->toolTip(), QStringLiteral("Built-in theme (ForKiosk)"));
    EXPECT_FALSE(row.shownAsMissing());
    EXPECT_TRUE(row.clearButton()->isHidden());

    // The temporary folder exists and its "gone" subfolder was never made, so the pair covers both
    // states. The order matters: the missing path stays stored after the loop, and the cancel
    // check below expects to find it.
    const std::tuple<QString, bool> cases[] = {{art.path(), false}, {art.path() + QStringLiteral("/gone"), true}};
    for (const auto &[path, missing] : cases) {
        defaults->set(QStringLiteral("prefCustomForKioskFolder"), path);
        // The full path is read from the tooltip and not from the label's text.
        EXPECT_EQ(row.pathLabel()->toolTip(), path);
        EXPECT_EQ(row.shownAsMissing(), missing);
        EXPECT_EQ(row.pathLabel()->palette().color(QPalette::WindowText), missing ? QColor(Qt::red) : secondary);
        EXPECT_FALSE(row.clearButton()->isHidden());
    }

    // Cancelling the chooser changes nothing; a chosen folder is stored.
    row.choose();
    // choose() has to return while the dialog is still open, or the test could not reach the
    // chooser to answer it.
    ASSERT_TRUE(row.chooser());
    row.chooser()->reject();
    EXPECT_EQ(defaults->stringValue(QStringLiteral("prefCustomForKioskFolder")), art.path() + QStringLiteral("/gone"));
    row.choose();
    ASSERT_TRUE(row.chooser());
    // The signal is emitted by hand in place of a pick in the dialog. The reject after it only
    // closes the dialog and must not bring the earlier path back.
    Q_EMIT row.chooser()->fileSelected(art.path());
    row.chooser()->reject();
    EXPECT_EQ(defaults->stringValue(QStringLiteral("prefCustomForKioskFolder")), art.path());

    row.clearButton()->click();
    EXPECT_EQ(defaults->stringValue(QStringLiteral("prefCustomForKioskFolder")), QString());
    // Clearing has to bring the row back to its first state, with the theme's name shown and the
    // clear button hidden again.
    EXPECT_EQ(row.pathLabel()->toolTip(), QStringLiteral("Built-in theme (ForKiosk)"));
    EXPECT_TRUE(row.clearButton()->isHidden());
}

TEST(SettingsView, ShowsTheFormOfTheStationModeAndFollowsAChangeInPlace)
{
    auto defaults = freshDefaults();
    SettingsView view(*defaults);
    // These two lists frame the form: the general sections come first and the about sections last,
    // with the station's own between them.
    const QStringList general{QStringLiteral("Station Mode"), QStringLiteral("Appearance, Menu Bar & Dock"),
                              QStringLiteral("Settings File")};
    const QStringList about{QStringLiteral("About"), QStringLiteral("Diagnostics")};
    EXPECT_EQ(view.shownMode(), 5) << "nothing stored: no station yet";
    EXPECT_EQ(sectionTitles(view.content()), general + about);
    EXPECT_EQ(view.minimumSize(), QSize(460, 420));

    defaults->set(QStringLiteral("prefStartupMode"), 1);
    // The view may swap its content after set() has returned, so the test waits for the new mode
    // before it reads content().
    ASSERT_TRUE(waitFor([&] { return view.shownMode() == 1; }));
    const QStringList camera = sectionTitles(view.content());
    // More than five sections means at least one lies between the three general and the two about
    // sections. Without this the checks below would also pass on a form with no camera sections.
    ASSERT_GT(camera.size(), general.size() + about.size());
    EXPECT_EQ(camera.mid(0, 3), general);
    EXPECT_EQ(camera.mid(camera.size() - 2), about);
    EXPECT_TRUE(camera.contains(QStringLiteral("Camera — Save Movies To")));
    EXPECT_TRUE(camera.contains(QStringLiteral("Locations")));

    defaults->set(QStringLiteral("prefStartupMode"), 2);
    ASSERT_TRUE(waitFor([&] { return view.shownMode() == 2; }));
    // For the Sales Station the content is the tabbed view itself. content() is read again after
    // each mode change, since a pointer from before it belongs to the earlier form.
    auto *sales = qobject_cast<SalesSettingsWindowView *>(view.content());
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->picker()->count(), 4);

    // Choosing "Camera Station" in the General tab turns the same view back.
    sales->picker()->segment(3)->click();
    // The mode picker sits in the General tab's form, so it is looked up only after that tab has
    // been clicked.
    auto *mode = view.findChild<QComboBox *>(QStringLiteral("startupModePicker"));
    ASSERT_NE(mode, nullptr);
    // Entry 0 stands for stored mode 1, so index and mode are not the same number. QComboBox sends
    // activated for a user's pick and not for setCurrentIndex, hence the signal by hand.
    mode->setCurrentIndex(0);
    Q_EMIT mode->activated(0); // as a pick does
    ASSERT_TRUE(waitFor([&] { return view.shownMode() == 1; }));
    EXPECT_EQ(qobject_cast<SalesSettingsWindowView *>(view.content()), nullptr);
    EXPECT_EQ(defaults->value(QStringLiteral("prefStartupMode")), QVariant(1));
}

TEST(SalesSettingsWindowView, OpensOnTheRememberedTabAndStoresTheChosenOne)
{
    // An invalid QVariant means nothing is stored. Tab names match by exact case, so "Uploads"
    // opens the first tab just as the unknown "camera" does, while "uploads" opens the third.
    const std::tuple<QVariant, int, const char *> cases[] = {
        {QVariant(), 0, "salesSettingsSections"},
        {QStringLiteral("uploads"), 2, "uploadsSettingsSections"},
        {QStringLiteral("general"), 3, "generalSettingsSections"},
        {QStringLiteral("Uploads"), 0, "salesSettingsSections"},
        {QStringLiteral("camera"), 0, "salesSettingsSections"},
    };
    for (const auto &[stored, index, form] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        auto defaults = freshDefaults();
        if (stored.isValid())
            defaults->set(QStringLiteral("uiSalesLastSettingsTab"), stored);
        SalesSettingsWindowView view(*defaults);
        EXPECT_EQ(view.picker()->currentIndex(), index);
        EXPECT_EQ(view.form()->objectName(), QString::fromLatin1(form));
    }

    auto defaults = freshDefaults();
    SalesSettingsWindowView view(*defaults);
    view.show();
    // The window has to be really shown, because a child of a hidden window never reports itself
    // visible and the check on the new form further down would fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QStringList segments{QStringLiteral("Pref"), QStringLiteral("More Pref"), QStringLiteral("Uploads"),
                               QStringLiteral("General")};
    ASSERT_EQ(view.picker()->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.picker()->tabText(i), segments.at(i));
    EXPECT_TRUE(view.picker()->segment(0)->isChecked());
    EXPECT_EQ(titles(qobject_cast<SalesSettingsSections *>(view.form())->sections()), kFirstGroup);

    view.picker()->segment(1)->click();
    // The tab is stored by name and not by position, so a stored choice does not depend on the
    // order of the tabs.
    EXPECT_EQ(defaults->value(QStringLiteral("uiSalesLastSettingsTab")), QVariant(QStringLiteral("morePref")));
    // A click puts another form in place, so form() is asked again and not kept from before the
    // click.
    auto *morePref = qobject_cast<SalesSettingsSections *>(view.form());
    ASSERT_NE(morePref, nullptr);
    EXPECT_EQ(morePref->part(), SalesSettingsSections::Part::morePref);
    EXPECT_TRUE(morePref->isVisible()) << "the new form shows in the shown window";
    EXPECT_TRUE(view.picker()->segment(1)->isChecked());
    EXPECT_FALSE(view.picker()->segment(0)->isChecked());

    // Stored elsewhere (another Settings window): followed.
    defaults->set(QStringLiteral("uiSalesLastSettingsTab"), QStringLiteral("uploads"));
    // Checked without waiting: the tab has to change within set() itself, unlike a change of
    // station mode, which the SettingsView test waits for.
    EXPECT_NE(qobject_cast<UploadsSettingsSections *>(view.form()), nullptr);
    EXPECT_EQ(view.picker()->currentIndex(), 2);
}

TEST(SettingsView, EveryToggleIsAMiniSwitchInEitherStation)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto defaults = freshDefaults();
        defaults->set(QStringLiteral("prefStartupMode"), mode);
        SettingsView view(*defaults);
        QList<QWidget *> pages{view.content()};
        if (auto *sales = qobject_cast<SalesSettingsWindowView *>(view.content())) {
            pages.clear();
            for (int i = 0; i < 4; ++i) {
                // form() gives only the current tab's form, so each tab has to be opened before
                // its toggles can be looked at.
                sales->picker()->segment(i)->click();
                pages.append(sales->form());
                const QList<QCheckBox *> toggles = sales->form()->findChildren<QCheckBox *>();
                for (QCheckBox *toggle : toggles)
                    EXPECT_EQ(toggle->style(), MiniSwitchStyle::shared()) << toggle->text().toStdString();
            }
        } else {
            const QList<QCheckBox *> toggles = view.content()->findChildren<QCheckBox *>();
            // Besides guarding first() below, this keeps the loop from passing on a form with no
            // toggles at all.
            ASSERT_FALSE(toggles.isEmpty());
            for (QCheckBox *toggle : toggles)
                EXPECT_EQ(toggle->style(), MiniSwitchStyle::shared()) << toggle->text().toStdString();
            // One added later, as a section's rows are rebuilt, is one too.
            auto *later = new QCheckBox(QStringLiteral("Later"));
            // The checkbox is made without a parent, and addWidget gives it one. Joining the form
            // is enough for it to get the style, with no call by the code that adds it.
            toggles.first()->parentWidget()->layout()->addWidget(later);
            EXPECT_EQ(later->style(), MiniSwitchStyle::shared());
            // With a parent passed to the constructor, Qt announces the child before it is a
            // complete QCheckBox, so its type cannot be told yet. Polishing comes later, when it
            // can.
            auto *made = new QCheckBox(QStringLiteral("Made in place"), toggles.first()->parentWidget());
            made->ensurePolished(); // as showing it does
            EXPECT_EQ(made->style(), MiniSwitchStyle::shared());
        }
    }
    // The switch is small: its indicator is the track.
    QCheckBox box(QStringLiteral("On"));
    box.setStyle(MiniSwitchStyle::shared());
    // The taller of track and label text sets the height, with 8 pixels to spare, so a larger font
    // does not fail the check.
    EXPECT_LE(box.sizeHint().height(), std::max(MiniSwitchStyle::kTrackHeight, box.fontMetrics().height()) + 8);
}

TEST(SettingsWindow, ReopensWithTheFrameItWasLeftWithWhateverTheStation)
{
    auto defaults = freshDefaults();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The size is cut to fit small screens. With 1280 × 720 available it becomes 610 × 660, which
    // from 30 down ends at 690 and stays on the screen, so the window manager has no reason to
    // move it.
    const QRect left(screen.topLeft() + QPoint(40, 30), QSize(610, 700).boundedTo(screen.size() - QSize(60, 60)));
    {
        SettingsWindow window(*defaults);
        EXPECT_GE(window.minimumSizeHint().width(), 460);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(left);
        // The window system may apply a new geometry late. Hiding before it has arrived could save
        // the earlier frame.
        ASSERT_TRUE(waitFor([&] { return window.geometry() == left; }));
        window.hide();
    }
    // The first window is gone by now, so the frame can only have come through the defaults.
    EXPECT_TRUE(defaults->value(QString::fromLatin1(SettingsWindow::kFrameKey)).isValid());
    // Both stations read the same key, so the frame must not depend on the mode. The second round
    // also shows that the first reopening did not shift the frame, for instance by the height of a
    // title bar.
    for (int mode : {2, 1}) {
        defaults->set(QStringLiteral("prefStartupMode"), mode);
        SettingsWindow reopened(*defaults);
        reopened.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reopened));
        EXPECT_EQ(reopened.geometry(), left) << mode;
        reopened.hide();
    }
}

TEST(SettingsWindow, AStoredFrameIsUsedOnlyWhileAGripOfItIsOnAScreen)
{
    // Two screens side by side, the second reaching from 1280 to 3200 across. The second case lies
    // wholly on it, so a frame does not have to touch the first screen.
    const QList<QRect> screens{QRect(0, 0, 1280, 720), QRect(1280, 0, 1920, 1080)};
    // The third frame overlaps the second screen by 510 pixels across but only 20 down, so width
    // alone is not enough to grip. The fourth ends at -40 and -60, just short of the first screen.
    // An empty frame and no frame at all are both turned down.
    const std::tuple<std::optional<QRect>, bool> cases[] = {
        {QRect(100, 100, 560, 640), true},
        {QRect(1300, 200, 560, 640), true},
        {QRect(1230, 1060, 560, 640), false}, // a strip 20 high along the second screen's bottom
        {QRect(-600, -700, 560, 640), false}, // wholly off
        {QRect(5000, 100, 560, 640), false},
        {QRect(100, 100, 0, 640), false},
        {std::nullopt, false},
    };
    // The message names the failing case by its x, with -1 standing for the case that has no
    // frame.
    for (const auto &[saved, used] : cases)
        EXPECT_EQ(SettingsWindow::usableFrame(saved, screens).has_value(), used) << (saved ? saved->x() : -1);
}
