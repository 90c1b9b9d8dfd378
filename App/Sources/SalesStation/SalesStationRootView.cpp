/*
 * Builds the sales station's window content as a stack of two pages, a normal layout with tabs and
 * a kiosk layout, and decides which one shows. It owns the model that the selling pane, the kiosk
 * page and the sheets work on; the model's change signals and a few settings lead back to
 * chooseLayout, which picks the page again. Coming on screen starts the model and leaving it stops
 * it, while minimising lets it run on. The settings tabs share one scroll area, whose form is
 * built anew at each change of tab. On destruction the views must go before the model they watch.
 */
#include "SalesStation/SalesStationRootView.h"

#include "SalesStation/CustomerDisplayView.h"
#include "SalesStation/CustomerDisplayWindow.h"
#include "SalesStation/KioskButton.h"
#include "SalesStation/RunSalesWindowInKioskMode.h"
#include "SalesStation/SalesKioskLayoutView.h"
#include "SalesStation/SalesSellingPane.h"
#include "SalesStation/SalesSheets.h"

#include "Common/EncoderCheck.h"
#include "Common/EncoderMissingAlert.h"
#include "Common/SalesStationSettings.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Common/StationRootVisibility.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/SettingsFormStyle.h"
#include "Settings/UploadsSettingsSections.h"
#include "Settings/VersionFooterLink.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/UserDefaults.h>

#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace quil {

namespace {

// Fills in the shared services for whatever the caller left empty. It works on its own copy, and
// the constructor calls it several times: each call yields the same shared objects, and the
// constructor dereferences the results without a further test.
SalesStationModel::Setup completed(SalesStationModel::Setup setup)
{
    if (!setup.defaults)
        setup.defaults = &StandardDefaults::shared();
    if (!setup.clock)
        setup.clock = &Clock::system();
    if (!setup.encoderCheck)
        setup.encoderCheck = &EncoderCheck::shared();
    if (!setup.makeCustomerDisplay)
        setup.makeCustomerDisplay = &CustomerDisplayWindow::make;
    return setup;
}

// The settings keys whose change recomputes the layout.
bool recomputesLayout(const QString &key)
{
    return key == SalesStationSettings::showFindMovieButton.key() || key == SalesStationSettings::showMakeMovieButton.key()
        || key == SalesStationSettings::customKioskFolder.key();
}

} // namespace

// The order here is the order in the tab bar. Positions are turned into tabs and back through this
// list, so a new tab needs no other index.
QList<SalesStationRootView::SalesTab> SalesStationRootView::allTabs()
{
    return {SalesTab::sales, SalesTab::pref, SalesTab::uploads, SalesTab::general};
}

QString SalesStationRootView::title(SalesTab tab)
{
    switch (tab) {
    case SalesTab::sales:
        return QStringLiteral("Sales");
    case SalesTab::pref:
        return QStringLiteral("Pref");
    case SalesTab::uploads:
        return QStringLiteral("Uploads");
    case SalesTab::general:
        return QStringLiteral("General");
    }
    // Reached just for a value outside the enumeration. Without a default case the compiler can
    // warn when a new tab has no title.
    return {};
}

QString SalesStationRootView::windowTitleText(const QString &family)
{
    return QStringLiteral("QuilVideo Sales Station - (Running on ") + family + QStringLiteral(")");
}

SalesStationRootView::SalesStationRootView(QWidget *parent)
    : SalesStationRootView(SalesStationModel::Setup{}, parent)
{
}

// The defaults, clock and encoder check are kept by reference and must outlive this widget. The
// audio is passed on as given, since completed does not fill it.
SalesStationRootView::SalesStationRootView(SalesStationModel::Setup given, QWidget *parent)
    : QWidget(parent)
    , m_defaults(*completed(given).defaults)
    , m_clock(*completed(given).clock)
    , m_encoderCheck(*completed(given).encoderCheck)
    , m_audio(given.audio)
    , m_model(std::make_unique<SalesStationModel>(completed(given)))
    , m_layouts(new QStackedWidget(this))
    , m_normal(new QWidget)
    , m_tabs(new QTabBar(m_normal))
    , m_tabContent(new QStackedWidget(m_normal))
    , m_selling(new SalesSellingPane(*m_model, m_encoderCheck, m_clock))
    , m_settings(new QScrollArea)
{
    setObjectName(QStringLiteral("salesStationRootView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layouts);

    m_normal->setObjectName(QStringLiteral("salesNormalLayout"));
    auto *normalLayout = new QVBoxLayout(m_normal);
    normalLayout->setContentsMargins(0, 0, 0, 0);
    normalLayout->setSpacing(0);
    m_tabs->setObjectName(QStringLiteral("salesTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setMaximumWidth(400);
    // The tabs are added before currentChanged is connected. The first addTab already emits that
    // signal, and selectTab would then reach chooseLayout while the encoder alert does not exist
    // yet.
    for (SalesTab tab : allTabs())
        m_tabs->addTab(title(tab));
    normalLayout->addSpacing(10);
    normalLayout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    normalLayout->addSpacing(6);
    m_settings->setObjectName(QStringLiteral("salesSettingsForm"));
    m_settings->setWidgetResizable(true);
    m_settings->setFrameShape(QFrame::NoFrame);
    // Added first, so the selling pane is the page the stack shows at the start, in step with the
    // first tab.
    m_tabContent->addWidget(m_selling);
    m_tabContent->addWidget(m_settings);
    normalLayout->addWidget(m_tabContent, 1);
    normalLayout->addWidget(new VersionFooterLink(QStringLiteral("Sales Station"), VersionFooterLink::Style::system, {},
                                                  m_normal, m_clock, &m_defaults),
                            0, Qt::AlignHCenter);
    normalLayout->addSpacing(4);
    m_layouts->addWidget(m_normal);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Qt reports index -1 when no tab is current, which must not be used to look up the list.
        if (index >= 0 && index < allTabs().size())
            selectTab(allTabs().at(index));
    });

    m_sheets = new SalesSheets(*m_model, m_defaults, m_audio, this);
    m_encoderAlert = new EncoderMissingAlert(this, m_encoderCheck, m_model->isProcessing(), true);
    connect(m_model.get(), &SalesStationModel::isProcessingChanged, this,
            [this] { m_encoderAlert->setBusy(m_model->isProcessing()); });

    // What the layout shows changed: the layout is chosen afresh.
    for (auto changed : {&SalesStationModel::selectedClipChanged, &SalesStationModel::clipsChanged,
                         &SalesStationModel::statusTextChanged, &SalesStationModel::isProcessingChanged,
                         &SalesStationModel::lastDeliveredURLChanged})
        connect(m_model.get(), changed, this, &SalesStationRootView::chooseLayout);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (recomputesLayout(key))
            chooseLayout();
    });
    // Has to come after the encoder alert is made, because setKioskLayout ends in chooseLayout,
    // which tells the alert which layout shows.
    setKioskLayout(new SalesKioskLayoutView(*m_model, m_defaults));
    chooseLayout();
}

// C++ destroys the members, the model among them, before QWidget deletes its children. Left to
// that order, the sheets and pages would still be there when the model is gone, hence the explicit
// deletes. Deleting m_layouts takes the normal and the kiosk page with it.
SalesStationRootView::~SalesStationRootView()
{
    m_model->stop();
    StationNavigation::shared().setSalesStationShown(false);
    // The views and sheets watch the model: they go before it does.
    delete m_sheets;
    delete m_encoderAlert;
    delete m_layouts;
}

// Serves both a click on the bar and a call from code. For a call with Uploads while Sales is
// current, setCurrentIndex(2) enters this method a second time through the signal; that inner call
// switches the page, and the outer one then finds m_selectedTab already equal.
void SalesStationRootView::selectTab(SalesTab tab)
{
    const int index = int(allTabs().indexOf(tab));
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
    // Choosing the current tab again keeps its form, with its scroll position and any half-typed
    // entry.
    if (m_selectedTab != tab) {
        m_selectedTab = tab;
        if (tab == SalesTab::sales) {
            m_tabContent->setCurrentWidget(m_selling);
        } else {
            showSettingsForm(tab);
            m_tabContent->setCurrentWidget(m_settings);
        }
    }
    chooseLayout();
}

// Builds the form from the current settings each time and hands it to the scroll area, which owns
// it from then on. The sales tab has no form and leaves the old one in place.
void SalesStationRootView::showSettingsForm(SalesTab tab)
{
    QWidget *form = nullptr;
    switch (tab) {
    case SalesTab::sales:
        return;
    case SalesTab::pref:
        form = new SalesSettingsSections(m_defaults);
        break;
    case SalesTab::uploads:
        form = new UploadsSettingsSections(m_defaults);
        break;
    case SalesTab::general:
        form = new GeneralSettingsSections(m_defaults);
        break;
    }
    // Dressed as in the Settings window: mini switches, the smaller font, no
    // choice changed by scrolling over it.
    SettingsFormStyle::apply(form);
    // takeWidget hands the old form back to the caller, who must delete it. The first time there
    // is none, and deleting a null pointer does nothing.
    delete m_settings->takeWidget();
    m_settings->setWidget(form);
}

// Answers from the page on screen and not from the setting, which may have changed since the last
// chooseLayout.
bool SalesStationRootView::showsKioskLayout() const
{
    return m_kiosk && m_layouts->currentWidget() == m_kiosk;
}

// Takes over the given page and deletes the one before it. The old page leaves the stack first,
// and chooseLayout then selects again, so the page on screen can be replaced too.
void SalesStationRootView::setKioskLayout(QWidget *layout)
{
    if (m_kiosk) {
        m_layouts->removeWidget(m_kiosk);
        delete m_kiosk;
    }
    m_kiosk = layout;
    m_layouts->addWidget(m_kiosk);
    chooseLayout();
}

void SalesStationRootView::chooseLayout()
{
    // Read, not observed: a change of the setting shows at the next recomputation.
    const bool kiosk = m_kiosk && runSalesWindowInKioskMode(m_defaults);
    // Without a kiosk page the normal layout shows, whatever the setting says.
    m_layouts->setCurrentWidget(kiosk ? m_kiosk : m_normal);
    // The kiosk's art is looked up at each recomputation: a theme's files
    // copied in while the station runs show without a restart.
    if (auto *kioskLayout = qobject_cast<SalesKioskLayoutView *>(m_kiosk); kioskLayout && kiosk)
        kioskLayout->recompute();
    m_encoderAlert->setInWindow(!kiosk);
    // The title is set for the normal layout alone, and not before the widget is visible; the call
    // from showEvent catches up on what the constructor's calls skipped.
    if (!kiosk && isVisible())
        window()->setWindowTitle(windowTitleText(VersionFooterLink::processorFamily()));
}

void SalesStationRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (StationRootVisibility::of(*event) != StationRootVisibility::Change::comesOnScreen)
        return; // restored: the station ran on, and its sheets and the Settings window stay as they are
    StationNavigation::shared().setSalesStationShown(true);
    StationNavigation::closeSettingsAndStatusWindows();
    // The layout is chosen before the model starts, so the right page is already up when the
    // model's first changes arrive.
    chooseLayout();
    m_model->start();
    m_sheets->update();
}

void SalesStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimised, or hidden to the tray: the scanner, the bus and the customer
    // display stay, so a companion's purchase still goes through.
    if (StationRootVisibility::of(*event) != StationRootVisibility::Change::leavesScreen)
        return;
    StationNavigation::shared().setSalesStationShown(false);
    // The counterpart of the start in showEvent. The destructor stops the model as well, so stop
    // can be called twice with no start in between.
    m_model->stop();
}

} // namespace quil
