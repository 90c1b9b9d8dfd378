#include "Shell/AppModePickerView.h"

#include "Settings/GeneralSettingsSections.h"
#include "Settings/SettingsFormStyle.h"
#include "Settings/ShowMenuBarToggle.h"
#include "Settings/VersionFooterLink.h"
#include "Common/AppMode.h"
#include "Common/ScaledLabel.h"
#include "Common/GeneralSettings.h"
#include "Shell/SymbolView.h"

#include <QuilPlatform/UserDefaults.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quil {

namespace {

struct Card {
    AppMode mode;
    const char *objectName;
    const char *symbol;
    const char *title;
    const char *description;
};

constexpr Card kCards[] = {
    {AppMode::cameraStation, "cameraStationCard", "video.fill", "Camera Station", "Record customer videos at the attraction."},
    {AppMode::salesStation, "salesStationCard", "cart.fill", "Sales Station", "Find, preview, and sell recorded videos."},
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
    layout->addStretch();
    // The tint is the palette's accent, as the symbol is drawn, not styled.
    auto *symbol = new SymbolView(QStringLiteral("video.badge.waveform"), kHeaderSymbolSide, QPalette::Highlight, this);
    symbol->setObjectName(QStringLiteral("pickerSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(makeScaledLabel(QStringLiteral("Choose Station Mode"), this, 2.0, true));
    auto *subtitle = makeScaledLabel(QStringLiteral("How should this install of QuilVideo run?"), this, 1.0, false);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(subtitle);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    cards->addStretch();
    for (const Card &card : kCards) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromUtf8(card.objectName));
        button->setFixedSize(220, 160);
        auto *content = new QVBoxLayout(button);
        content->setSpacing(12);
        auto *cardSymbol = new SymbolView(QString::fromUtf8(card.symbol), kCardSymbolSide, QPalette::ButtonText, button);
        cardSymbol->setObjectName(QStringLiteral("cardSymbol"));
        content->addWidget(cardSymbol, 0, Qt::AlignHCenter);
        content->addWidget(cardLabel(QString::fromUtf8(card.title), button, 1.2, true));
        QLabel *description = cardLabel(QString::fromUtf8(card.description), button, 0.9, false);
        description->setForegroundRole(QPalette::PlaceholderText);
        content->addWidget(description);
        const int raw = int(card.mode);
        connect(button, &QPushButton::clicked, this, [this, raw] { m_defaults.set(GeneralSettings::startupMode.key(), raw); });
        cards->addWidget(button);
    }
    cards->addStretch();
    layout->addLayout(cards);

    auto *general = new QPushButton(QStringLiteral("General Settings, About && Log…"), this);
    general->setObjectName(QStringLiteral("generalButton"));
    connect(general, &QPushButton::clicked, this, &AppModePickerView::showGeneral);
    layout->addWidget(general, 0, Qt::AlignHCenter);
    layout->addWidget(new ShowMenuBarToggle(m_defaults, this), 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(new VersionFooterLink(QStringLiteral("Mode picker"), VersionFooterLink::Style::system, {}, this,
                                            Clock::system(), &m_defaults),
                      0, Qt::AlignHCenter);
    layout->addSpacing(8);
}

void AppModePickerView::showGeneral()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("generalSheet"));
    sheet->setWindowTitle(QStringLiteral("General"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(520, 560);
    auto *layout = new QVBoxLayout(sheet);
    // Dressed as every settings form: above all, a wheel turn over the station
    // choice scrolls the sheet instead of switching the station.
    layout->addWidget(SettingsFormStyle::scrolling(new GeneralSettingsSections(m_defaults), sheet));
    auto *buttons = new QDialogButtonBox(sheet);
    buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    sheet->open();
}

} // namespace quil
