#include "Settings/VersionFooterLink.h"

#include <QuilCore/AppVersionInfo.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QFile>
#include <QSysInfo>

namespace quil {

VersionFooterLink::VersionFooterLink(QString modeName, Style style, Rows extraRows, QWidget *parent, Clock &clock)
    : QWidget(parent)
    , m_modeName(std::move(modeName))
    , m_style(style)
    , m_extraRows(std::move(extraRows))
    , m_clock(clock)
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

QString VersionFooterLink::text() const
{
    return m_label->text();
}

QString VersionFooterLink::processorFamily()
{
    static const QString family = [] {
        QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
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
        const QString vendor = line.section(QLatin1Char(':'), 1).trimmed();
        for (const auto &[id, word] : kVendors) {
            if (vendor == QLatin1String(id))
                return QString::fromLatin1(word);
        }
        if (!vendor.isEmpty())
            return vendor;
        break;
    }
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

void VersionFooterLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void VersionFooterLink::setZoomed(bool zoomed)
{
    if (m_zoomed == zoomed)
        return;
    m_zoomed = zoomed;
    applyLook();
    Q_EMIT zoomedChanged();
}

void VersionFooterLink::applyLook()
{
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
