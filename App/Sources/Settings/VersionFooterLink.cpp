/*
 * Shows a version line that answers to two gestures: a short click toggles an enlarged look, and a
 * held press opens the diagnostics sheet. A left press sets m_press to pending and starts the hold
 * timer; moving too far or holding long enough changes that state, and the release counts as a tap
 * only if it is still pending. Separate cancellable tasks time the hold and the return to normal
 * size. The sheet deletes itself on closing, so it is kept in a guarded pointer.
 */
#include "Settings/VersionFooterLink.h"

#include "Settings/VersionDiagnosticsSheet.h"
#include "Common/StandardDefaults.h"

#include <QuilCore/AppVersionInfo.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QFile>
#include <QSysInfo>

namespace quil {

VersionFooterLink::VersionFooterLink(QString modeName, Style style, Rows extraRows, QWidget *parent, Clock &clock,
                                     UserDefaults *defaults)
    : QWidget(parent)
    , m_modeName(std::move(modeName))
    , m_style(style)
    , m_extraRows(std::move(extraRows))
    , m_clock(clock)
    , m_defaults(defaults)
    , m_label(new QLabel(lineText(), this))
{
    setObjectName(QStringLiteral("versionFooterLink"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    setCursor(Qt::PointingHandCursor);
    applyLook();
}

// If the sheet has already been closed and deleted, the guarded pointer is null and the delete
// does nothing.
VersionFooterLink::~VersionFooterLink()
{
    // The sheet sits on the window, not on the footer; it goes with its presenter.
    delete m_sheet.data();
}

QString VersionFooterLink::text() const
{
    return m_label->text();
}

QString VersionFooterLink::processorFamily()
{
    static const QString family = [] {
        QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
        // The first 64 KiB are enough, because the parser stops at the first vendor line. A file
        // that cannot be opened gives an empty text, and the build architecture decides.
        const QString text = cpuInfo.open(QIODevice::ReadOnly) ? QString::fromLatin1(cpuInfo.read(64 * 1024)) : QString();
        return processorFamily(text, QSysInfo::buildCpuArchitecture());
    }();
    return family;
}

QString VersionFooterLink::processorFamily(const QString &cpuInfo, const QString &arch)
{
    static const std::pair<const char *, const char *> kVendors[] = {
        {"GenuineIntel", "Intel"}, {"AuthenticAMD", "AMD"}, {"HygonGenuine", "Hygon"}};
    for (const QString &line : cpuInfo.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("vendor_id")))
            continue;
        // A line such as "vendor_id : GenuineIntel" is cut after its first colon and trimmed to
        // "GenuineIntel", which the table turns into "Intel". A vendor that is not in the table is
        // returned as it stands.
        const QString vendor = line.section(QLatin1Char(':'), 1).trimmed();
        for (const auto &[id, word] : kVendors) {
            if (vendor == QLatin1String(id))
                return QString::fromLatin1(word);
        }
        if (!vendor.isEmpty())
            return vendor;
        break;
    }
    // Reached only when the text has no vendor line or the first one is empty. An architecture
    // that matches neither test is returned under its own name.
    if (arch == QStringLiteral("x86_64"))
        return QStringLiteral("Intel");
    if (arch == QStringLiteral("arm64") || arch.startsWith(QStringLiteral("arm")))
        return QStringLiteral("ARM");
    return arch;
}

QString VersionFooterLink::lineText()
{
    return AppVersionInfo::current().shortDescription() + QStringLiteral(" - Running On ") + processorFamily();
}

void VersionFooterLink::tap()
{
    // Stops the timer of an earlier enlargement. Enlarged at 0 s, shrunk at 4 s and enlarged again
    // at 6 s, the line would otherwise shrink at 10 s instead of 16 s.
    m_zoomTask.cancel();
    setZoomed(!m_zoomed);
    if (m_zoomed)
        m_zoomTask.start([this](CancelToken token) { return shrinkLater(std::move(token)); });
}

QCoro::Task<> VersionFooterLink::shrinkLater(CancelToken token)
{
    co_await m_clock.sleep(kZoomDuration, token);
    token.throwIfCancelled();
    setZoomed(false);
}

VersionDiagnosticsSheet *VersionFooterLink::diagnosticsSheet() const
{
    return m_sheet;
}

void VersionFooterLink::showDiagnostics()
{
    // A sheet that is still open is brought forward, so there is never a second one from this
    // footer.
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    UserDefaults &defaults = m_defaults ? *m_defaults : StandardDefaults::shared();
    // The parent is the whole window, so the window-modal sheet blocks that window and is
    // destroyed with it if still open.
    m_sheet = new VersionDiagnosticsSheet(m_modeName, m_extraRows, defaults, m_clock, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so no nested event loop runs inside the long-press
    // coroutine.
    m_sheet->open();
}

QCoro::Task<> VersionFooterLink::longPressLater(CancelToken token)
{
    co_await m_clock.sleep(kLongPressDuration, token);
    token.throwIfCancelled();
    // Set before the sheet opens, so that the release ending the hold no longer finds a pending
    // press and does not also toggle the size.
    m_press = Press::longPress;
    showDiagnostics();
}

void VersionFooterLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_press = Press::pending;
        m_pressAt = event->position();
        m_longPress.start([this](CancelToken token) { return longPressLater(std::move(token)); });
    }
    QWidget::mousePressEvent(event);
}

void VersionFooterLink::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is a straight line from the press: 6 across and 8 down is exactly 10 and still
    // allowed, while 6 and 9 is about 10.8 and ends the gesture. Coming back does not make it
    // pending again.
    if (m_press == Press::pending && QLineF(m_pressAt, event->position()).length() > kLongPressSlop) {
        // Moved away: neither a long press nor a tap.
        m_press = Press::moved;
        m_longPress.cancel();
    }
    QWidget::mouseMoveEvent(event);
}

void VersionFooterLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_longPress.cancel();
        // Worked out before the state is reset below. The position is checked too, because the
        // widget that took the press also gets the release when the pointer has left it.
        const bool tapped = m_press == Press::pending && rect().contains(event->position().toPoint());
        m_press = Press::none;
        if (tapped)
            tap();
    }
    QWidget::mouseReleaseEvent(event);
}

void VersionFooterLink::setZoomed(bool zoomed)
{
    // Without a change there is no signal, so a shrink that finds the line already small has no
    // effect.
    if (m_zoomed == zoomed)
        return;
    m_zoomed = zoomed;
    applyLook();
    Q_EMIT zoomedChanged();
}

void VersionFooterLink::applyLook()
{
    // Starts from the label's current font, so each look has to set both size and weight, or it
    // would keep those of the look before it. The style sheet is replaced as a whole, which also
    // removes the enlarged look's padding and rounded corners.
    QFont font = m_label->font();
    QString style;
    if (m_zoomed) {
        font.setPointSizeF(17);
        font.setWeight(QFont::DemiBold);
        style = QStringLiteral("color: white; background-color: rgba(0, 0, 0, 204); padding: 8px 16px;"
                               " border-radius: 14px;");
    } else {
        switch (m_style) {
        case Style::kioskDark:
            font.setPointSizeF(11);
            font.setWeight(QFont::Normal);
            style = QStringLiteral("color: rgba(255, 255, 255, 128);");
            break;
        case Style::kioskLegacy:
            font.setPointSizeF(12);
            font.setWeight(QFont::Bold);
            style = QStringLiteral("color: rgb(253, 17, 19);");
            break;
        case Style::system:
            font.setPointSizeF(11);
            font.setWeight(QFont::Normal);
            // The tertiary label colour, as the theme gives it.
            style = QStringLiteral("color: %1;").arg(palette().color(QPalette::PlaceholderText).name(QColor::HexArgb));
            break;
        }
    }
    m_label->setFont(font);
    m_label->setStyleSheet(style);
}

} // namespace quil
