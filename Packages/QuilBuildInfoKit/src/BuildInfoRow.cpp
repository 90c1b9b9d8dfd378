/*
 * Draws a one-line summary of the signing information and opens the details sheet on a click or a
 * key press. The constructor reads the clock once and fills the labels through the two static text
 * functions; without signing information it builds nothing. Mouse and keyboard both end in
 * openDetails, which shows at most one sheet at a time and tracks it through a guarded pointer,
 * since the sheet deletes itself.
 */
#include "QuilBuildInfoKit/BuildInfoRow.h"

#include "BuildInfoFormat.h"

#include <QuilBuildInfoKit/BuildInfoSheet.h>
#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/Clock.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quil {

namespace {

// The second character asks for the colourful emoji form of the sign.
const QString kWarning = QStringLiteral("\u26A0\uFE0F");
const QString kSeparator = QStringLiteral(" \u00B7 ");

// For these two kinds the summary names the kind in place of a device count, and the label drops
// the word "Devices"; both texts must agree on this, so they share the test.
bool showsKind(ProvisioningProfile::Kind kind)
{
    return kind == ProvisioningProfile::Kind::AppStore || kind == ProvisioningProfile::Kind::Enterprise;
}

} // namespace

BuildInfoRow::BuildInfoRow(QWidget *parent) : BuildInfoRow(SigningInfo::current(), Clock::system(), parent) {}

BuildInfoRow::BuildInfoRow(std::optional<SigningInfo> info, Clock &clock, QWidget *parent)
    : QWidget(parent), m_info(std::move(info)), m_clock(clock)
{
    setObjectName(QStringLiteral("buildInfoRow"));
    if (!m_info) {
        // An explicit hide also keeps the row hidden when its parent is shown later.
        hide();
        return;
    }
    // The whole row is the button, drawn plain.
    setCursor(Qt::PointingHandCursor);
    // Lets the row take the focus by Tab or click; without it keyPressEvent would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    auto *content = new QHBoxLayout(this);
    content->setContentsMargins(4, 2, 4, 2);
    auto *label = new QLabel(labelText(*m_info), this);
    label->setObjectName(QStringLiteral("buildInfoRowLabel"));
    content->addWidget(label);
    content->addStretch(1);
    // One reading serves both text and colour, so they cannot disagree around a day change.
    const QDateTime now = m_clock.now();
    auto *summary = new QLabel(summaryText(*m_info, now), this);
    summary->setObjectName(QStringLiteral("buildInfoRowSummary"));
    buildinfo::setTextColor(summary, buildinfo::toneColor(
                                         buildinfo::expiryTone(m_info->profile.daysUntilExpiration(now)), this));
    content->addWidget(summary);
    content->addSpacing(6);
    content->addWidget(buildinfo::symbolLabel(QStringLiteral("chevron.right"), this));
}

void BuildInfoRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Checking the release position lets the user cancel by dragging off the row before letting
    // go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDetails();
    QWidget::mouseReleaseEvent(event);
}

void BuildInfoRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openDetails();
        return;
    }
    // Other keys go to the base class, which leaves them unhandled for the parent.
    QWidget::keyPressEvent(event);
}

bool BuildInfoRow::showDetails() const
{
    // The pointer turns null once the sheet is deleted; the visibility test covers the time
    // between closing and deletion.
    return m_sheet && m_sheet->isVisible();
}

void BuildInfoRow::openDetails()
{
    if (!m_info || showDetails())
        return;
    // Each presentation starts afresh, with the device details hidden.
    m_sheet = new BuildInfoSheet(m_info, AppVersionInfo::current(), m_clock, this);
    // Returns at once instead of blocking until the sheet closes.
    m_sheet->open();
}

QString BuildInfoRow::labelText(const SigningInfo &info)
{
    const ProvisioningProfile::Kind kind = info.profile.kind();
    if (showsKind(kind))
        return QStringLiteral("Provisioning");
    return displayName(kind) + QStringLiteral(" Devices");
}

QString BuildInfoRow::summaryText(const SigningInfo &info, const QDateTime &now)
{
    QStringList parts;
    // An unknown match compares unequal to false, so the sign appears only for a known mismatch.
    if (info.appIDPrefixMatchesTeam() == false)
        parts.append(kWarning);
    const ProvisioningProfile::Kind kind = info.profile.kind();
    parts.append(showsKind(kind) ? displayName(kind) : QString::number(info.profile.devices.size()));
    if (const QString expiry = expiryText(info.profile, now); !expiry.isEmpty())
        parts.append(expiry);
    // The sign is followed by a space instead of a dot: "⚠️ · 12 · 45 days left" becomes "⚠️ 12 ·
    // 45 days left".
    return parts.join(kSeparator).replace(kWarning + kSeparator, kWarning + QLatin1Char(' '));
}

} // namespace quil
