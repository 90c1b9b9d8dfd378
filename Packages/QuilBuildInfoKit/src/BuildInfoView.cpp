/*
 * Builds a scrolling column of titled sections from the version and signing information. The
 * constructor adds the sections in order through addSection and addFooter, and only the Devices
 * section changes afterwards. A click on its Total row goes through tapTotal to RevealGesture, and
 * when a series is complete updateDevices shows or hides the breakdown rows and creates or deletes
 * the device list. The members that updateDevices works on are set by buildDevicesSection, so a
 * view without devices leaves them null and has nothing to toggle.
 */
#include "QuilBuildInfoKit/BuildInfoView.h"

#include "BuildInfoFormat.h"

#include <QuilBuildInfoKit/DeviceListSection.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quil {

namespace {

using namespace std::chrono_literals;

constexpr auto kRevealPause = 1500ms;
constexpr int kRevealTaps = 7;
const QString kEmDash = QStringLiteral("\u2014");

// A row that reports clicks anywhere in its rectangle.
class ClickableRow : public QWidget {
public:
    // The callback runs directly inside the event handler and must not be empty, as calling an
    // empty std::function throws.
    ClickableRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick)) {}

protected:
    // Acts on release, and only inside the row, so dragging off cancels. The base class is not
    // called, as it would ignore the event and pass it on to the parent.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Values sit at the trailing edge and can be selected for copying. The object name is how a label
// is found later, as buildDevicesSection does for its footer.
QLabel *valueLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

bool BuildInfoView::RevealGesture::tap(Clock::SteadyTime now)
{
    // The pause is measured from the previous click, not from the first: seven clicks one second
    // apart take 6 s and still count as one series. A gap of exactly 1.5 s continues the series.
    if (lastTapAt && now - *lastTapAt > kRevealPause)
        tapCount = 0;
    lastTapAt = now;
    ++tapCount;
    if (tapCount < kRevealTaps)
        return false;
    // Starts the count again, so a quick eighth click counts as 1 and the next toggle needs six
    // more after it.
    tapCount = 0;
    return true;
}

// The clock is kept by reference and must outlive the view, which reads it again on later clicks.
BuildInfoView::BuildInfoView(std::optional<SigningInfo> info, AppVersionInfo version, Clock &clock, QWidget *parent)
    : QWidget(parent), m_info(std::move(info)), m_version(std::move(version)), m_clock(clock)
{
    setObjectName(QStringLiteral("buildInfoView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the content take the width of the scroll area, so footers wrap instead of running out
    // of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    // Has to exist before the first build function runs, since addSection appends to it.
    m_sections = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    buildVersionSection();
    if (m_info) {
        buildProfileSection(*m_info);
        buildSigningSection(*m_info);
        // With no devices the section is left out and m_devicesForm stays null, which
        // updateDevices checks.
        if (!m_info->profile.devices.isEmpty())
            buildDevicesSection(*m_info);
    }
    // Takes up the spare height below, so the sections stay packed at the top.
    m_sections->addStretch(1);
}

// Returns the group box and, through the last parameter, the form for its rows. The box has a
// vertical layout with the form first, which is what lets addFooter place text below the rows.
QGroupBox *BuildInfoView::addSection(const QString &title, const QString &objectName, QFormLayout **form)
{
    // A group title shows an "&" as it is, never as a shortcut letter.
    auto *section = new QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    section->setObjectName(objectName);
    auto *layout = new QVBoxLayout(section);
    *form = new QFormLayout;
    (*form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(*form);
    m_sections->addWidget(section);
    return section;
}

void BuildInfoView::addFooter(QGroupBox *section, const QString &text, const QString &objectName)
{
    auto *footer = new QLabel(text, section);
    footer->setObjectName(objectName);
    footer->setWordWrap(true);
    footer->setFont(buildinfo::captionFont(font()));
    buildinfo::setTextColor(footer, palette().color(QPalette::PlaceholderText));
    // Relies on the vertical layout made by addSection; here the footer lands under whatever was
    // added before it.
    section->layout()->addWidget(footer);
}

void BuildInfoView::buildVersionSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *section = addSection(QStringLiteral("Build"), QStringLiteral("buildSection"), &form);
    form->addRow(QStringLiteral("Version"), valueLabel(m_version.version, QStringLiteral("versionValue"), section));
    form->addRow(QStringLiteral("Build"), valueLabel(m_version.build, QStringLiteral("buildValue"), section));
    // A dash marks a build without a commit hash, so the row is not left blank.
    QLabel *commit = valueLabel(m_version.commitHash.isEmpty() ? kEmDash : m_version.commitHash,
                                QStringLiteral("commitValue"), section);
    commit->setFont(buildinfo::monospacedFont(font()));
    form->addRow(QStringLiteral("Commit"), commit);
    form->addRow(QStringLiteral("Channel"), valueLabel(displayName(m_version.channel), QStringLiteral("channelValue"), section));
    form->addRow(QStringLiteral("Toolchain"), valueLabel(m_version.toolchainLine(), QStringLiteral("toolchainValue"), section));
    if (!m_info)
        addFooter(section, QStringLiteral("No provisioning profile is embedded in this build."),
                  QStringLiteral("noProfileFooter"));
}

void BuildInfoView::buildProfileSection(const SigningInfo &info)
{
    const ProvisioningProfile &profile = info.profile;
    // Read once, so the caption and the colour rest on the same moment.
    const QDateTime now = m_clock.now();
    QFormLayout *form = nullptr;
    QGroupBox *section = addSection(QStringLiteral("Profile"), QStringLiteral("profileSection"), &form);
    form->addRow(QStringLiteral("Type"), valueLabel(displayName(profile.kind()), QStringLiteral("typeValue"), section));

    auto *expires = new QWidget(section);
    auto *stack = new QVBoxLayout(expires);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    // Without an expiration date the value is a dash, the caption is empty and the tone is the
    // quiet one.
    QLabel *date = valueLabel(profile.expirationDate ? buildinfo::abbreviatedDate(*profile.expirationDate) : kEmDash,
                              QStringLiteral("expiresValue"), expires);
    QLabel *caption = valueLabel(expiryText(profile, now), QStringLiteral("expiryCaption"), expires);
    caption->setFont(buildinfo::captionFont(font()));
    // Date and caption share one tone: with 20 days left both are orange.
    const QColor tone = buildinfo::toneColor(buildinfo::expiryTone(profile.daysUntilExpiration(now)), this);
    buildinfo::setTextColor(date, tone);
    buildinfo::setTextColor(caption, tone);
    stack->addWidget(date);
    stack->addWidget(caption);
    form->addRow(QStringLiteral("Expires"), expires);

    // A missing creation date drops the row, while a missing expiration date keeps its row with a
    // dash.
    if (profile.creationDate)
        form->addRow(QStringLiteral("Created"),
                     valueLabel(buildinfo::abbreviatedDate(*profile.creationDate), QStringLiteral("createdValue"), section));
    // Joins whatever is known: "Example Team (ABC123)" with both, only the name or only the
    // bracketed ID with one, and an empty value with neither.
    QStringList team;
    if (profile.teamName)
        team.append(*profile.teamName);
    if (info.teamID)
        team.append(QLatin1Char('(') + *info.teamID + QLatin1Char(')'));
    form->addRow(QStringLiteral("Team"), valueLabel(team.join(QLatin1Char(' ')), QStringLiteral("teamValue"), section));
    addFooter(section, profile.name, QStringLiteral("profileFooter"));
}

void BuildInfoView::buildSigningSection(const SigningInfo &info)
{
    QFormLayout *form = nullptr;
    QGroupBox *section = addSection(QStringLiteral("Signing"), QStringLiteral("signingSection"), &form);
    // The caption size is applied first and carried over to the fixed-width font, since the
    // identifiers are long.
    const QFont mono = buildinfo::monospacedFont(buildinfo::captionFont(font()));
    if (const std::optional<QString> appID = info.effectiveApplicationIdentifier()) {
        QLabel *value = valueLabel(*appID, QStringLiteral("appIDValue"), section);
        value->setFont(mono);
        form->addRow(QStringLiteral("App ID"), value);
    }
    const std::optional<QString> prefix = info.appIDPrefix();
    // Three outcomes follow: no prefix gives no row, a prefix without a known team gives plain
    // text, and a known team adds an icon, a colour and a verdict.
    if (prefix) {
        auto *row = new QWidget(section);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        QLabel *text = valueLabel(*prefix, QStringLiteral("appIDPrefixValue"), row);
        if (const std::optional<bool> matches = info.appIDPrefixMatchesTeam()) {
            const QColor color = *matches ? buildinfo::greenColor() : buildinfo::orangeColor();
            QLabel *icon = buildinfo::symbolLabel(*matches ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"),
                                     row);
            icon->setObjectName(QStringLiteral("appIDPrefixIcon"));
            // Colours only a glyph shown as text; an icon from the theme is a pixmap and keeps its
            // own colours.
            buildinfo::setTextColor(icon, color);
            layout->addWidget(icon);
            // A result from the comparison means the team is known, so teamID can be dereferenced
            // here. With prefix ABC and team XYZ the text reads "ABC ≠ team XYZ".
            text->setText(*matches ? *prefix + QStringLiteral(" \u2014 matches team")
                                   : *prefix + QStringLiteral(" \u2260 team ") + *info.teamID);
            buildinfo::setTextColor(text, color);
        }
        layout->addWidget(text);
        form->addRow(QStringLiteral("App ID prefix"), row);
    }
    // The App ID row above shows the concrete form, so the pattern itself gets its own row: for
    // "ABC.*" that is "ABC.* (wildcard)".
    if (info.isWildcardAppID())
        form->addRow(QStringLiteral("Profile App ID"),
                     valueLabel(*info.grantedApplicationIdentifier + QStringLiteral(" (wildcard)"),
                                QStringLiteral("profileAppIDValue"), section));
    // One group per line, in the order of the list.
    QLabel *groups = valueLabel(info.keychainAccessGroups.isEmpty() ? QStringLiteral("none")
                                                                    : info.keychainAccessGroups.join(QLatin1Char('\n')),
                                QStringLiteral("keychainGroupsValue"), section);
    groups->setFont(mono);
    form->addRow(QStringLiteral("Keychain groups"), groups);
    form->addRow(QStringLiteral("Debuggable"),
                 valueLabel(info.profile.getTaskAllow ? QStringLiteral("Yes (development build)") : QStringLiteral("No"),
                            QStringLiteral("debuggableValue"), section));
    // Holds only for a known mismatch; when the prefix or the team is unknown the comparison with
    // false fails and no footer appears.
    if (info.appIDPrefixMatchesTeam() == false)
        addFooter(section,
                  QStringLiteral("This build is signed with a different App ID prefix than the team's. iOS will not "
                                 "update it in place with a build signed the other way (it asks to delete the app "
                                 "first), and it cannot share keychain data with those builds."),
                  QStringLiteral("signingFooter"));
}

// Sets the members that updateDevices works on, so that call has to stay last. It also gives the
// section its starting state, with the details hidden.
void BuildInfoView::buildDevicesSection(const SigningInfo &info)
{
    const ProvisioningProfile &profile = info.profile;
    QGroupBox *section = addSection(QStringLiteral("Devices"), QStringLiteral("devicesSection"), &m_devicesForm);

    // The row is a descendant of the view and is destroyed with it, so the captured pointer stays
    // valid for as long as the row can be clicked.
    auto *total = new ClickableRow([this] { tapTotal(); }, section);
    total->setObjectName(QStringLiteral("totalRow"));
    auto *totalLayout = new QHBoxLayout(total);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    totalLayout->addWidget(new QLabel(QStringLiteral("Total"), total));
    totalLayout->addStretch(1);
    totalLayout->addWidget(valueLabel(QString::number(profile.devices.size()), QStringLiteral("totalValue"), total));
    // Added as a single widget, so it spans both columns of the form and the whole width can be
    // clicked.
    m_devicesForm->addRow(total);

    QLabel *iPad = valueLabel(QString::number(profile.iPadDeviceCount()), QStringLiteral("iPadValue"), section);
    QLabel *iPhone = valueLabel(QString::number(profile.iPhoneDeviceCount()), QStringLiteral("iPhoneValue"), section);
    QLabel *other = valueLabel(QString::number(profile.otherDeviceCount()), QStringLiteral("unclassifiedValue"), section);
    m_devicesForm->addRow(QStringLiteral("iPad"), iPad);
    m_devicesForm->addRow(QStringLiteral("iPhone"), iPhone);
    m_devicesForm->addRow(QStringLiteral("Unclassified"), other);
    // Only the value widgets are kept; the form finds the row from its field and hides the label
    // along with it.
    m_detailRows = {iPad, iPhone};
    // Held apart from the other two because its visibility also depends on the count.
    m_unclassifiedRow = other;
    addFooter(section,
              QStringLiteral("Type is inferred from the chip in each device ID. Unclassified devices use a chip shared "
                             "by iPhone and iPad, or by iPad and Mac, or an older ID format."),
              QStringLiteral("devicesFooter"));
    // Looked up by object name, because addFooter returns nothing.
    m_devicesFooter = section->findChild<QLabel *>(QStringLiteral("devicesFooter"));
    updateDevices();
}

void BuildInfoView::tapTotal()
{
    // Uses the steady clock, so a change of the system time neither breaks a series nor joins two.
    if (!m_reveal.tap(m_clock.steadyNow()))
        return;
    m_showDevices = !m_showDevices;
    updateDevices();
}

void BuildInfoView::updateDevices()
{
    // True when the Devices section was not built, where the pointers used below are null.
    if (!m_devicesForm || !m_info)
        return;
    // With the details open and no unclassified device, both the row and the footer that explains
    // it stay hidden.
    const bool showOther = m_showDevices && m_info->profile.otherDeviceCount() >= 1;
    for (QWidget *row : std::as_const(m_detailRows))
        m_devicesForm->setRowVisible(row, m_showDevices);
    m_devicesForm->setRowVisible(m_unclassifiedRow, showOther);
    m_devicesFooter->setVisible(showOther);

    // Hiding discards the list; showing makes it anew in its starting order.
    delete m_deviceList;
    // Cleared so that the next call does not delete the same list again when the details stay
    // hidden.
    m_deviceList = nullptr;
    if (m_showDevices) {
        m_deviceList = new DeviceListSection(m_info->profile, DeviceListSection::Options{}, m_version, m_clock, this);
        // The form's parent widget is the Devices group box. With the sections Build 0, Profile 1,
        // Signing 2 and Devices 3, the list goes in at 4, directly below Devices and ahead of the
        // final stretch.
        const int devicesIndex = m_sections->indexOf(m_devicesForm->parentWidget());
        m_sections->insertWidget(devicesIndex + 1, m_deviceList);
    }
}

} // namespace quil
