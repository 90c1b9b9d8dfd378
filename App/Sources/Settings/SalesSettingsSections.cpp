/*
 * Builds the Sales settings as a column of collapsible sections whose controls are bound directly
 * to the defaults, so there is no save step and no copy of the values here. The constructor adds
 * the first group, the second or both, according to the part, and ends with a stretch. The small
 * helpers create a section, a bound check box or a folded description and attach it at once, so
 * the order of calls is the order on screen. Afterwards sections reads the result back from the
 * layout, while m_findMovies is set only by the second group.
 */
#include "Settings/SalesSettingsSections.h"

#include "Settings/CustomKioskFolderRow.h"
#include "Settings/FileBrowserSection.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/MainImagesFolderRows.h"
#include "Settings/PipelineChoiceSection.h"
#include "Settings/QuilSyncButton.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/CollapsibleDescription.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quil {

namespace {

using S = SalesStationSettings;

// Holds the setting by reference, so it must name a lasting key such as those in S, never a
// temporary. The label is UTF-8.
struct Toggle {
    const SettingKey<bool> &setting;
    const char *label;
};

// The new box goes to the end of the layout straight away, so calling this in another order moves
// the section on screen and in the list from sections.
SettingsSection *section(QVBoxLayout *layout, UserDefaults &defaults, const QString &title, QWidget *parent,
                         const QString &storageKey = {})
{
    auto *box = new SettingsSection(defaults, title, storageKey, parent);
    layout->addWidget(box);
    return box;
}

// The object name is the setting's key, so a check box can be found by the key it stores. The box
// is returned for callers that must adjust it further, as the email confirmation does.
QCheckBox *addToggle(SettingsSection *section, UserDefaults &defaults, const Toggle &toggle)
{
    auto *check = new QCheckBox(QString::fromUtf8(toggle.label), section);
    check->setObjectName(toggle.setting.key());
    SettingsBinding::bind(check, defaults, toggle.setting);
    section->form()->addRow(check);
    return check;
}

// Rows appear in the order of the list. Use addToggle instead where the check box itself is needed
// afterwards.
void addToggles(SettingsSection *section, UserDefaults &defaults, std::initializer_list<Toggle> toggles)
{
    for (const Toggle &toggle : toggles)
        addToggle(section, defaults, toggle);
}

void addDescription(SettingsSection *section, const QString &text)
{
    section->form()->addRow(SettingsCaption::folded(text, section));
}

} // namespace

// Delegates with Part::all, so both constructors build the form along one path.
SalesSettingsSections::SalesSettingsSections(UserDefaults &defaults, QWidget *parent)
    : SalesSettingsSections(defaults, Part::all, parent)
{
}

SalesSettingsSections::SalesSettingsSections(UserDefaults &defaults, Part part, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_part(part)
{
    setObjectName(QStringLiteral("salesSettingsSections"));
    auto *layout = new QVBoxLayout(this);
    // Part::all meets this condition and the next, so the whole form is the first group followed
    // by the second; each other part meets exactly one.
    if (part == Part::all || part == Part::pref)
        addFirstGroup(layout);
    if (part == Part::all || part == Part::morePref)
        addSecondGroup(layout);
    // Takes up the spare height so that the sections stay together at the top. It is a layout item
    // without a widget, which sections has to pass over.
    layout->addStretch();
}

// Walks the layout items from top to bottom. An item that is itself a section is taken; any other
// widget contributes the sections that are its direct children. In the part pref the layout holds
// three sections and the stretch, so the list has three entries.
QList<SettingsSection *> SalesSettingsSections::sections() const
{
    // Top-level sections only: a section's rows may hold sections of their own.
    QList<SettingsSection *> found;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget *widget = layout()->itemAt(i)->widget();
        if (auto *section = qobject_cast<SettingsSection *>(widget))
            found.append(section);
        else if (widget)
            found.append(widget->findChildren<SettingsSection *>(Qt::FindDirectChildrenOnly));
    }
    return found;
}

// The toggles of this group are independent: none enables or disables another, so the
// external-display choice for the kiosk can be set while kiosk mode is off.
void SalesSettingsSections::addFirstGroup(QVBoxLayout *layout)
{
    UserDefaults &defaults = m_defaults;
    SettingsSection *behavior = section(layout, defaults, QStringLiteral("Sales — Behavior"), this);
    addToggles(behavior, defaults,
               {{S::findNextCustomerById, "Find next customer by ID"},
                {S::loopMovieInPlayback, "Loop movie during preview"},
                {S::allowMovieToBeEdited, "Allow trim before purchase"},
                {S::interfaceWithQuil, "Interface with QUIL system"}});
    addDescription(behavior, QStringLiteral("Play and stop from QUIL-Morvanex are always accepted. This toggle covers "
                                            "the rest (burnVideo auto-purchase)."));

    SettingsSection *kiosk = section(layout, defaults, QStringLiteral("Sales — Kiosk"), this);
    addToggles(kiosk, defaults,
               {{S::runInKioskMode, "Run sales window in kiosk mode (fullscreen)"},
                {S::kioskOnExternalScreen, "Kiosk on the external display (last screen)"},
                {S::showFindMovieButton, "Show Find Movie button"},
                {S::showMakeMovieButton, "Show Make Movie button"}});
    // The folder row stands below the toggles and above the description, which explains the file
    // names a custom folder may override.
    kiosk->form()->addRow(new CustomKioskFolderRow(defaults, kiosk));
    addDescription(kiosk, QStringLiteral(
        "Kiosk mode turns the whole Sales window into the customer display: borderless full screen with no operator "
        "controls. Barcode scans start playback; Stop Movie (or spacebar) returns to the idle screen. The app ships the "
        "standard kiosk art (Santa background + buttons); files in the custom folder override the built-ins by name "
        "(Santa_theme1080_BG.png, Stop_button.png, Stop_button_on.png, …). The buttons and the folder change the "
        "kiosk at once; art copied into the folder shows at the kiosk's next change (a scan, a notice, Stop Movie). "
        "Kiosk mode itself switches at the Sales window's next change, at the latest when another tab is chosen."));

    SettingsSection *display = section(layout, defaults, QStringLiteral("Sales — Customer Display"), this);
    // A single toggle, built in place from its setting and label.
    addToggle(display, defaults, {S::customerWindowOnExternalScreen, "Customer video on external display"});
    addDescription(display, QStringLiteral(
        "Off by default — the Sales Station is one window, as before. When on and an external display is attached, the "
        "operator window opens a second full-screen window there that plays the looping video for the customer; "
        "Spacebar / Next Customer ends the showing. Not used in kiosk mode — the kiosk window itself goes to the "
        "external display (row above)."));
}

// Adds purchase delivery, the movie source, the folders, the composing engine and the folder
// browser, in that order. It also sets m_findMovies, which stays null when this group is not
// built.
void SalesSettingsSections::addSecondGroup(QVBoxLayout *layout)
{
    UserDefaults &defaults = m_defaults;
    SettingsSection *delivery = section(layout, defaults, QStringLiteral("Sales — Purchase Delivery"), this);
    addToggle(delivery, defaults, {S::enablePrepareForUpload, "Prepare for web upload"});
    addToggle(delivery, defaults, {S::promptForEmail, "Prompt for customer email"});
    // Kept in a variable because its enabled state follows the prompt toggle above it.
    QCheckBox *confirmEmail = addToggle(delivery, defaults, {S::mustConfirmEmail, "Require email confirmation"});
    // Confirmation means nothing without the prompt; its stored value stays as it was.
    const auto enableConfirm = [this, confirmEmail] { confirmEmail->setEnabled(S::promptForEmail.read(m_defaults)); };
    // Sets the state for the value stored now; the registration below covers later changes.
    enableConfirm();
    SettingsBinding::onChange(confirmEmail, defaults, S::promptForEmail.key(), enableConfirm);
    addToggle(delivery, defaults, {S::burnUSBFlash, "Copy to burn folder (USB station)"});
    auto *nameTemplate = new QLineEdit(delivery);
    // Named by its key, like the check boxes.
    nameTemplate->setObjectName(S::finalMovieNameTemplate.key());
    nameTemplate->setMinimumWidth(200);
    nameTemplate->setAlignment(Qt::AlignRight);
    // Stored as typed: the purchase checks it when it names the movie.
    SettingsBinding::bind(nameTemplate, defaults, S::finalMovieNameTemplate);
    delivery->form()->addRow(QStringLiteral("Final movie name template"), nameTemplate);

    // Assigned before its rows are made, because they and the sync button take the section as
    // their parent. The title and storage key hold a dash outside ASCII and so need fromUtf8. The
    // key's text must stay as it is, or the section's remembered open state would no longer be
    // found.
    m_findMovies = section(layout, defaults, QString::fromUtf8(kFindMoviesTitle), this,
                           QString::fromUtf8(kFindMoviesStorageKey));
    m_findMovies->form()->addRow(new MainImagesFolderRows(defaults, MainImagesFolderRows::Role::find, m_findMovies));
    // The button sits in this section's header, next to the folder rows whose settings it can
    // overwrite.
    QuilSyncButton::placeIn(m_findMovies, defaults);

    SettingsSection *folders = section(layout, defaults, QStringLiteral("Sales — Folders"), this);
    // Each pair is a defaults key and the title of its row; another folder needs only another
    // pair. All pairs must have the same type, or the loop's list cannot be deduced.
    for (const auto &[key, title] :
         {std::pair{AppPrefs::kToBeBurnedFolderKey, "To-Be-Burned handoff"},
          std::pair{AppPrefs::kForWebUploadFolderKey, "Web Upload"},
          std::pair{AppPrefs::kMasterDvdFolderKey, "Master Content (chapters)"}})
        folders->form()->addRow(
            new FolderPrefRow(defaults, QString::fromUtf8(title), QString::fromLatin1(key), folders));

    // The composing engine, on "prefPipelineMode" and "prefOutputMovieSize".
    layout->addWidget(new PipelineChoiceSection(defaults, this));

    // The last widget of the form; only the constructor's stretch follows. Like the engine choice,
    // it is added to the layout directly instead of through the section helper, and sections finds
    // it in either shape.
    layout->addWidget(new FileBrowserSection(defaults, this));
}

} // namespace quil
