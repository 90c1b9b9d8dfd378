#include "Settings/SalesSettingsSections.h"

#include "Common/AppPrefs.h"

#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quil {

namespace {

struct Toggle {
    const char *key;
    bool defaultValue;
    const char *label;
};

QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    new QFormLayout(box);
    return box;
}

QCheckBox *addToggle(QGroupBox *box, UserDefaults &defaults, const Toggle &toggle)
{
    const QString key = QString::fromLatin1(toggle.key);
    auto *check = new QCheckBox(QString::fromUtf8(toggle.label), box);
    check->setObjectName(key);
    SettingsBinding::bind(check, defaults, key, toggle.defaultValue);
    static_cast<QFormLayout *>(box->layout())->addRow(check);
    return check;
}

QLineEdit *addText(QGroupBox *box, UserDefaults &defaults, const QString &key, const QString &defaultValue,
                   const QString &label)
{
    auto *field = new QLineEdit(box);
    field->setObjectName(key);
    field->setMinimumWidth(200);
    SettingsBinding::bind(field, defaults, key, defaultValue);
    static_cast<QFormLayout *>(box->layout())->addRow(label, field);
    return field;
}

void addDescription(QGroupBox *box, const QString &text)
{
    auto *label = new QLabel(text, box);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    static_cast<QFormLayout *>(box->layout())->addRow(label);
}

} // namespace

SalesSettingsSections::SalesSettingsSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesSettingsSections"));
    auto *layout = new QVBoxLayout(this);

    auto *behavior = section(QStringLiteral("Sales — Behavior"), this);
    for (const Toggle &toggle : {Toggle{"prefFindNextCustomerById", true, "Find next customer by ID"},
                                 Toggle{"prefSalesLoopMoveInPlayBack", true, "Loop movie during preview"},
                                 Toggle{"prefDoAllowMovieToBeEdited", false, "Allow trim before purchase"},
                                 Toggle{"prefInterfaceWithQuil", true, "Interface with QUIL system"}})
        addToggle(behavior, defaults, toggle);
    addDescription(behavior, QStringLiteral("Play and stop from QUIL-Morvanex are always accepted. This toggle covers "
                                            "the rest (burnVideo auto-purchase)."));
    layout->addWidget(behavior);

    auto *kiosk = section(QStringLiteral("Sales — Kiosk"), this);
    for (const Toggle &toggle :
         {Toggle{"prefRunSalesWindowInKioskMode", true, "Run sales window in kiosk mode (fullscreen)"},
          Toggle{"prefKioskUseExternalScreen", true, "Kiosk on the external display (last screen)"},
          Toggle{"prefShowFindMovieButton", false, "Show Find Movie button"},
          Toggle{"prefShowMakeMovieButton", false, "Show Make Movie button"}})
        addToggle(kiosk, defaults, toggle);
    QLineEdit *artFolder = addText(kiosk, defaults, QStringLiteral("prefCustomForKioskFolder"), QString(),
                                   QStringLiteral("Custom kiosk art folder"));
    artFolder->setPlaceholderText(QStringLiteral("Built-in theme (ForKiosk)"));
    addDescription(kiosk, QStringLiteral(
        "Kiosk mode turns the whole Sales window into the customer display: borderless full screen with no operator "
        "controls. Barcode scans start playback; Stop Movie (or spacebar) returns to the idle screen. The app ships the "
        "standard kiosk art (Santa background + buttons); files in the custom folder override the built-ins by name "
        "(Santa_theme1080_BG.png, Stop_button.png, Stop_button_on.png, …). Takes effect the next time Sales Station "
        "opens."));
    layout->addWidget(kiosk);

    auto *display = section(QStringLiteral("Sales — Customer Display"), this);
    addToggle(display, defaults,
              {"prefSalesShowCustomerWindowOnExternalScreen", false, "Customer video on external display"});
    addDescription(display, QStringLiteral(
        "Off by default — the Sales Station is one window, as before. When on and an external display is attached, the "
        "operator window opens a second full-screen window there that plays the looping video for the customer; "
        "Spacebar / Next Customer ends the showing. Not used in kiosk mode — the kiosk window itself goes to the "
        "external display (row above)."));
    layout->addWidget(display);

    auto *delivery = section(QStringLiteral("Sales — Purchase Delivery"), this);
    addToggle(delivery, defaults, {"prefEnablePrepareForUpload", false, "Prepare for web upload"});
    QCheckBox *promptEmail = addToggle(delivery, defaults, {"prefPromptForEmail", false, "Prompt for customer email"});
    QCheckBox *confirmEmail =
        addToggle(delivery, defaults, {"prefMustConfirmEmail", false, "Require email confirmation"});
    // Confirmation means nothing without the prompt; its stored value stays as it was.
    confirmEmail->setEnabled(promptEmail->isChecked());
    connect(promptEmail, &QCheckBox::toggled, confirmEmail, &QWidget::setEnabled);
    addToggle(delivery, defaults, {"prefDoBurnUSBFlash", false, "Copy to burn folder (USB station)"});
    QLineEdit *nameTemplate =
        addText(delivery, defaults, QStringLiteral("prefFinalMovieFileNameFormatString"),
                QStringLiteral("Our-Big-Day_[id].mov"), QStringLiteral("Final movie name template"));
    nameTemplate->setAlignment(Qt::AlignRight);
    layout->addWidget(delivery);

    auto *folders = section(QStringLiteral("Sales — Folders"), this);
    for (const auto &[key, title] :
         {std::pair{QStringLiteral("prefToBeBurnedFolder"), QStringLiteral("To-Be-Burned handoff")},
          std::pair{QStringLiteral("prefForWebUploadFolder"), QStringLiteral("Web Upload")},
          std::pair{QStringLiteral("prefMasterDvdFolderFolder"), QStringLiteral("Master Content (chapters)")}})
        addText(folders, defaults, key, AppPrefs::defaultFolderPath(key), title);
    layout->addWidget(folders);
    layout->addStretch();
}

} // namespace quil
