/*
 * Shows the network status as a panel with a coloured summary, advice, a grid of facts and two
 * buttons. The status object holds the data: its change signals all lead to one rebuild, which
 * rereads everything and recreates the grid rows. The status is started when the panel is shown,
 * not when it is built. Copying produces a fuller plain-text report from the same status, and
 * checking again hands the work to the status so that it does not depend on the panel.
 */
#include "QuilNetKit/NetworkDetailsView.h"

#include "QuilNetKit/LocalNetworkInfo.h"
#include "QuilNetKit/NetworkStatus.h"

#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/SystemImage.h>

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

using Light = NetworkStatus::Light;
using Verdict = InternetCheckResult::Verdict;

constexpr auto kCopiedFor = std::chrono::milliseconds(1500);
// Stands in for a missing address, so that the row or line is still there.
const QString kNone = QStringLiteral("\u2014");

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QColor lightColor(Light light)
{
    switch (light) {
    case Light::ready: return QColor(0x28, 0xa7, 0x45);
    case Light::busy: return QColor(0xff, 0x95, 0x00);
    case Light::problem: return QColor(0xff, 0x3b, 0x30);
    }
    return {};
}

QString lightSymbol(Light light)
{
    switch (light) {
    case Light::ready: return QStringLiteral("checkmark.circle.fill");
    case Light::busy: return QStringLiteral("clock.fill");
    case Light::problem: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

// The interface name is added in brackets only when the status has one; otherwise the kind stands
// alone.
QString interfaceText(const NetworkStatus &status)
{
    QString text = NetworkStatus::kindName(status.kind());
    if (status.interfaceName())
        text += QStringLiteral(" (") + *status.interfaceName() + QLatin1Char(')');
    return text;
}

} // namespace

// The panel keeps a reference to the status and does not own it, so the status must outlive the
// panel.
NetworkDetailsView::NetworkDetailsView(NetworkStatus &status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_headerIcon(new QLabel(this))
    , m_summary(new QLabel(this))
    , m_spinner(new QProgressBar(this))
    , m_advice(new QLabel(this))
    , m_rows(nullptr)
    , m_rowsHost(new QWidget(this))
    , m_copyButton(new QPushButton(QStringLiteral("Copy Details"), this))
    , m_checkButton(new QPushButton(QStringLiteral("Check Again"), this))
{
    setObjectName(QStringLiteral("networkDetails"));
    m_summary->setObjectName(QStringLiteral("networkSummary"));
    QFont headline = m_summary->font();
    headline.setBold(true);
    m_summary->setFont(headline);
    m_spinner->setObjectName(QStringLiteral("networkCheckSpinner"));
    m_spinner->setRange(0, 0); // indeterminate
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 10);
    m_advice->setObjectName(QStringLiteral("networkAdvice"));
    m_advice->setWordWrap(true);
    m_advice->setForegroundRole(QPalette::PlaceholderText);
    m_rowsHost->setObjectName(QStringLiteral("networkFacts"));
    // Created here rather than in the initialiser list because it is installed on m_rowsHost,
    // which is declared as its parent and deletes it.
    m_rows = new QGridLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // Column 1 is an empty gap: labels go in column 0 and values in column 2. The gap takes the
    // spare width and never shrinks below 12 pixels, which keeps the two apart.
    m_rows->setColumnStretch(1, 1);
    m_rows->setColumnMinimumWidth(1, 12);
    m_copyButton->setObjectName(QStringLiteral("copyDetailsButton"));
    m_checkButton->setObjectName(QStringLiteral("checkAgainButton"));
    m_checkButton->setDefault(true);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_headerIcon);
    header->addWidget(m_summary);
    header->addStretch(1);
    header->addWidget(m_spinner);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copyButton);
    buttons->addStretch(1);
    buttons->addWidget(m_checkButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(9);
    layout->addLayout(header);
    layout->addWidget(m_advice);
    layout->addWidget(divider(this));
    layout->addWidget(m_rowsHost);
    layout->addWidget(divider(this));
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_copyButton, &QPushButton::clicked, this, &NetworkDetailsView::copyDetails);
    connect(m_checkButton, &QPushButton::clicked, this, &NetworkDetailsView::checkAgain);
    // The list works because these signals share one signature. If several properties change
    // together the panel is rebuilt once per signal, so rebuild() must be fit to run repeatedly.
    for (auto signal : {&NetworkStatus::summaryChanged, &NetworkStatus::lightChanged, &NetworkStatus::kindChanged,
                        &NetworkStatus::ssidChanged, &NetworkStatus::localIPChanged, &NetworkStatus::interfaceNameChanged,
                        &NetworkStatus::internetChanged, &NetworkStatus::isCheckingChanged})
        connect(&m_status, signal, this, &NetworkDetailsView::rebuild);
    // Fills the panel from the current state, since no signal has arrived yet.
    rebuild();
}

void NetworkDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs at every showing, so start() is called again each time the panel is reopened.
    m_status.start();
}

// Advice from a check result is given only while a network is connected and the light reports a
// problem. Without a connection any earlier result is ignored and the missing connection itself is
// named.
std::optional<QString> NetworkDetailsView::advice() const
{
    const auto internet = m_status.internet();
    if (m_status.kind() != PrimaryNetworkKind::unavailable && m_status.light() == Light::problem && internet) {
        switch (internet->verdict) {
        case Verdict::captivePortal:
            return QStringLiteral("This network needs a sign-in page \u2014 open a browser to log in.");
        case Verdict::dnsFailure:
            return QStringLiteral("The internet answers, but names don't resolve \u2014 check the router's DNS.");
        case Verdict::noInternet: return QStringLiteral("Connected to the network, but nothing beyond it answers.");
        // These verdicts add nothing to the summary, so the advice label stays hidden.
        case Verdict::online:
        case Verdict::offline: return std::nullopt;
        }
    }
    if (m_status.kind() == PrimaryNetworkKind::unavailable)
        return QStringLiteral("No Wi-Fi, Ethernet or cellular connection.");
    return std::nullopt;
}

// Goes further than the panel: the steps are listed even when the verdict is online, and the
// per-interface results include the primary interface.
QString NetworkDetailsView::detailsText() const
{
    QStringList lines{m_status.summary()};
    if (m_status.kind() == PrimaryNetworkKind::wifi)
        lines.append(QStringLiteral("Wi-Fi: ") + m_status.ssid().value_or(QStringLiteral("(name hidden)")));
    lines.append(QStringLiteral("Interface: ") + interfaceText(m_status));
    lines.append(QStringLiteral("Device IP: ") + m_status.localIP().value_or(kNone));
    if (const auto internet = m_status.internet()) {
        if (internet->publicIP)
            lines.append(QStringLiteral("Public IP: ") + *internet->publicIP);
        if (internet->latencyMs)
            lines.append(QStringLiteral("Round trip: ") + QString::number(*internet->latencyMs) + QStringLiteral(" ms"));
        lines.append(QStringLiteral("Checked: ") + QLocale().toString(internet->checkedAt, QLocale::ShortFormat));
        for (const auto &step : internet->steps) {
            // Only a true result counts as OK; one that is false or absent reads FAIL. Both tags
            // are four characters wide so that the step names line up.
            QString line = (step.ok == true ? QStringLiteral("OK  ") : QStringLiteral("FAIL")) + QLatin1Char(' ') + step.name
                + QStringLiteral(": ") + step.detail;
            if (step.milliseconds)
                line += QStringLiteral(" (") + QString::number(*step.milliseconds) + QStringLiteral(" ms)");
            lines.append(line);
        }
        for (const auto &check : internet->perInterface)
            lines.append((check.reachesInternet ? QStringLiteral("OK  ") : QStringLiteral("FAIL")) + QLatin1Char(' ')
                         + InternetCheckResult::label(check.interface.kind) + QStringLiteral(" (") + check.interface.name
                         + QStringLiteral("): ") + check.detail);
    }
    return lines.join(QLatin1Char('\n'));
}

// Safe to call at any moment on the widget's thread: the fixed widgets are updated in place, while
// the grid rows are thrown away and made anew because their number depends on the result.
void NetworkDetailsView::rebuild()
{
    const Light light = m_status.light();
    const QColor color = lightColor(light);
    m_headerIcon->setPixmap(SystemImage::icon(lightSymbol(light)).pixmap(18, 18));
    m_summary->setText(m_status.summary());
    // Changing a copy of the palette colours the text alone and leaves the bold font and the other
    // colour roles as they were.
    QPalette palette = m_summary->palette();
    palette.setColor(QPalette::WindowText, color);
    m_summary->setPalette(palette);
    m_spinner->setVisible(m_status.isChecking());
    const auto advice = this->advice();
    // A hidden label takes no room in the layout, so no gap is left when there is no advice.
    m_advice->setVisible(advice.has_value());
    m_advice->setText(advice.value_or(QString()));
    // Disabled during a check so that a second one cannot be started from here, and disabled
    // offline, where there is nothing to check.
    m_checkButton->setEnabled(!m_status.isChecking() && m_status.kind() != PrimaryNetworkKind::unavailable);
    // The flag is needed because a status change may rebuild the panel while "Copied" is still
    // showing.
    m_copyButton->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy Details"));

    // Taking an item out of a layout frees neither the item nor its widget, so both are deleted,
    // or old labels would remain on the host. Index 0 is taken each time because the rest move
    // down; an empty layout returns null and ends the loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Captures the row counter by reference, so each call adds below the last. The object name
    // goes on the value label, which lets a single row be found by name.
    const auto addRow = [&](const QString &label, const QString &value, const QString &name, bool monospaced) {
        auto *left = new QLabel(label, m_rowsHost);
        left->setForegroundRole(QPalette::PlaceholderText);
        auto *right = new QLabel(value, m_rowsHost);
        right->setObjectName(name);
        right->setAlignment(Qt::AlignRight | Qt::AlignTop);
        right->setWordWrap(true);
        right->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (monospaced)
            right->setFont(mono);
        m_rows->addWidget(left, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_rows->addWidget(right, row, 2);
        ++row;
    };
    // Without a name the row shows the shared info's title, which explains why the name is hidden.
    if (m_status.kind() == PrimaryNetworkKind::wifi)
        addRow(QStringLiteral("Wi-Fi network"), m_status.ssid().value_or(LocalNetworkInfo::shared().displayTitle()),
               QStringLiteral("wifiRow"), false);
    addRow(QStringLiteral("Interface"),
           m_status.kind() == PrimaryNetworkKind::unavailable ? QStringLiteral("None") : interfaceText(m_status),
           QStringLiteral("interfaceRow"), false);
    addRow(QStringLiteral("Device IP"), m_status.localIP().value_or(kNone), QStringLiteral("deviceIPRow"), true);
    if (const auto internet = m_status.internet()) {
        if (internet->publicIP)
            addRow(QStringLiteral("Public IP"), *internet->publicIP, QStringLiteral("publicIPRow"), true);
        if (internet->latencyMs)
            addRow(QStringLiteral("Round trip"), QString::number(*internet->latencyMs) + QStringLiteral(" ms"),
                   QStringLiteral("roundTripRow"), false);
        for (const auto &check : internet->perInterface) {
            // The primary interface is already covered by the rows above. When no primary is known
            // nothing is skipped.
            if (internet->primary && check.interface.name == internet->primary->name)
                continue;
            addRow(QStringLiteral("Also ") + InternetCheckResult::label(check.interface.kind) + QStringLiteral(" (")
                       + check.interface.name + QLatin1Char(')'),
                   check.reachesInternet ? QStringLiteral("internet OK") : check.detail,
                   QStringLiteral("alsoRow.") + check.interface.name, false);
        }
        // Shows the time only; the copied report gives the date as well.
        addRow(QStringLiteral("Checked"), QLocale().toString(internet->checkedAt.time(), QLocale::ShortFormat),
               QStringLiteral("checkedRow"), false);
        // The single steps matter only when something failed, so an online result keeps the panel
        // short.
        if (internet->verdict != Verdict::online) {
            // Spans all three columns, the gap included, and uses up a row of its own.
            m_rows->addWidget(divider(m_rowsHost), row++, 0, 1, 3);
            for (const auto &step : internet->steps) {
                // A step without a result is shown as failed, as in the copied report.
                const bool ok = step.ok == true;
                auto *name = new QLabel(m_rowsHost);
                name->setObjectName(QStringLiteral("step.") + step.name);
                name->setText((ok ? QStringLiteral("\u2714 ") : QStringLiteral("\u2716 ")) + step.name);
                QPalette stepPalette = name->palette();
                stepPalette.setColor(QPalette::WindowText, ok ? QColor(0x28, 0xa7, 0x45) : QColor(0xff, 0x3b, 0x30));
                name->setPalette(stepPalette);
                auto *detail = new QLabel(step.detail, m_rowsHost);
                detail->setWordWrap(true);
                detail->setAlignment(Qt::AlignRight | Qt::AlignTop);
                detail->setForegroundRole(QPalette::PlaceholderText);
                QFont caption = detail->font();
                // Scales the style's own size, so a 10 point font becomes 8.5 points.
                caption.setPointSizeF(caption.pointSizeF() * 0.85);
                detail->setFont(caption);
                m_rows->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
                m_rows->addWidget(detail, row, 2);
                ++row;
            }
        }
    }
    // A popover hosting the panel grows and shrinks with its rows.
    if (isVisible() && window() != this && window()->windowType() == Qt::Popup)
        window()->adjustSize();
}

void NetworkDetailsView::copyDetails()
{
    Pasteboard::setText(detailsText());
    m_copied = true;
    // Set directly because copying changes nothing in the status, so no signal would trigger a
    // rebuild.
    m_copyButton->setText(QStringLiteral("Copied"));
    // Passing the panel as context drops the timer's call if the panel is destroyed before 1.5
    // seconds have passed.
    QTimer::singleShot(kCopiedFor, this, [this] {
        m_copied = false;
        m_copyButton->setText(QStringLiteral("Copy Details"));
    });
}

void NetworkDetailsView::checkAgain()
{
    // The work captures this pointer instead of the panel, so it touches no member of a panel that
    // may be gone. The status must live until the check ends.
    NetworkStatus *status = &m_status;
    // The check is the status's: it runs on, and applies its result, if the panel closes.
    m_check.start([status](CancelToken) { return status->checkNow(); });
}

} // namespace quil
