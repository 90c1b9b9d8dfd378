/*
 * Shows one button per entry of a fixed table and stores the clicked entry's mode number in the
 * settings. The view does not switch stations itself: AppModeRouter hears the write and replaces
 * this view. Below the cards sit the menu bar toggle, the version link and a button for the
 * general settings, which showGeneral() opens in a dialog that deletes itself. Everything here
 * works on the one settings store passed in, which must outlive the view.
 */
#include "Shell/AppModePickerView.h"

#include "Settings/GeneralSettingsSections.h"
#include "Settings/ShowMenuBarToggle.h"
#include "Settings/VersionFooterLink.h"
#include "Common/AppMode.h"
#include "Common/ScaledLabel.h"
#include "Common/GeneralSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quil {

namespace {

// Holds plain character pointers so that the table can be constexpr; they are read as UTF-8 when
// the buttons are made.
struct Card {
    AppMode mode;
    const char *objectName;
    const char *title;
    const char *description;
};

// The order here is the order of the cards from left to right. Another entry adds a card, but
// AppModeRouter::showRoute() also needs a branch for its mode, or the click leads back to a
// picker.
constexpr Card kCards[] = {
    {AppMode::cameraStation, "cameraStationCard", "Camera Station", "Record customer videos at the attraction."},
    {AppMode::salesStation, "salesStationCard", "Sales Station", "Find, preview, and sell recorded videos."},
};

// A card's labels leave its clicks to the card.
QLabel *cardLabel(const QString &text, QWidget *card, qreal scale, bool bold)
{
    QLabel *label = makeScaledLabel(text, card, scale, bold);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AppModePickerView::AppModePickerView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("appModePicker"));
    setMinimumSize(560, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(24);
    // Together with the stretch near the end, this keeps the content centred vertically as the
    // window grows.
    layout->addStretch();
    layout->addWidget(makeScaledLabel(QStringLiteral("Choose Station Mode"), this, 2.0, true));
    auto *subtitle = makeScaledLabel(QStringLiteral("How should this install of QuilVideo run?"), this, 1.0, false);
    // Uses a palette role rather than a fixed colour, so the text follows a change of palette.
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(subtitle);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    cards->addStretch();
    for (const Card &card : kCards) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromUtf8(card.objectName));
        // A push button works out its size from its own text and icon, not from a layout inside
        // it. This one has neither, so the fixed size makes the room for the labels.
        button->setFixedSize(220, 160);
        auto *content = new QVBoxLayout(button);
        content->setSpacing(12);
        content->addWidget(cardLabel(QString::fromUtf8(card.title), button, 1.2, true));
        content->addWidget(cardLabel(QString::fromUtf8(card.description), button, 0.9, false));
        const int raw = int(card.mode);
        // The write can lead the router to replace this view while the button is still delivering
        // its click, which is why the router deletes old content later rather than at once. The
        // number is captured by value because the loop variable is gone by then.
        connect(button, &QPushButton::clicked, this, [this, raw] { m_defaults.set(GeneralSettings::startupMode.key(), raw); });
        cards->addWidget(button);
    }
    cards->addStretch();
    layout->addLayout(cards);

    // The doubled ampersand shows as a single one; a single one would mark a keyboard shortcut.
    auto *general = new QPushButton(QStringLiteral("General Settings, About && Log…"), this);
    general->setObjectName(QStringLiteral("generalButton"));
    connect(general, &QPushButton::clicked, this, &AppModePickerView::showGeneral);
    layout->addWidget(general, 0, Qt::AlignHCenter);
    layout->addWidget(new ShowMenuBarToggle(m_defaults, this), 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(new VersionFooterLink(QStringLiteral("Mode Picker"), VersionFooterLink::Style::system, {}, this,
                                            Clock::system(), &m_defaults),
                      0, Qt::AlignHCenter);
}

// Returns as soon as the dialog is open. Each call makes a new one, and while it is up the window
// modality blocks the cards behind it.
void AppModePickerView::showGeneral()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("generalSheet"));
    sheet->setWindowTitle(QStringLiteral("General"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(520, 560);
    auto *layout = new QVBoxLayout(sheet);
    // Scrolled as in the settings window: the sections are taller than the sheet.
    auto *scroll = new QScrollArea(sheet);
    // Lets the sections take the width of the viewport, so that only their height needs scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new GeneralSettingsSections(m_defaults, scroll));
    layout->addWidget(scroll);
    auto *buttons = new QDialogButtonBox(sheet);
    buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    // The button's accept role raises accepted, and accept() closes the dialog, which then deletes
    // itself.
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    sheet->open();
}

} // namespace quil
