/*
 * Builds a group box that lists a provisioning profile's devices in a grid with clickable column
 * headings, and renders the same list as plain text for the clipboard. The sort state lives in
 * m_options: a heading click goes through sortBy, which changes that state, and rebuildRows then
 * recreates the cells from displayedDevices. The copy button takes the other path, from copyList
 * to reportText, and reads the same sorted list, so the text matches the order on screen. Sorting
 * and report text are also available as static functions that work from their arguments alone,
 * without a widget.
 */
#include "QuilBuildInfoKit/DeviceListSection.h"

#include "BuildInfoFormat.h"

#include <QuilBuildInfoKit/SigningInfo.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/SystemImage.h>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");
const QString kEmDash = QStringLiteral("\u2014");

// The enumerator's integer value serves as a sort key, so reordering the device class enum changes
// how ties are broken in sortedDevices.
int classRank(const ProvisionedDevice &device)
{
    return static_cast<int>(device.deviceClass());
}

QString typeName(const ProvisionedDevice &device)
{
    return label(device.deviceClass());
}

// The report's "%-9@ %-12@ %-10@ %@": the first three filled to a minimum width,
// longer values written whole.
QString reportLine(const QString &id, const QString &type, const QString &chip, const QString &prefix)
{
    // leftJustified pads but does not cut, so a value longer than its column pushes the rest of
    // the line right. "Legacy UDID" has 11 characters in a 10-wide column, so the prefix on that
    // line starts one place later.
    return id.leftJustified(9) + QLatin1Char(' ') + type.leftJustified(12) + QLatin1Char(' ')
           + chip.leftJustified(10) + QLatin1Char(' ') + prefix;
}

// Shrinks the label's font to fit its width, down to 0.7 of its size, then elides.
void fitText(QLabel *label, const QString &text, int width)
{
    QFont font = label->font();
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural > width && natural > 0) {
        // The floor of 0.7 keeps the text readable. For a width of 80, a text 100 wide gets scale
        // 0.8, while one 200 wide would need 0.4 and gets 0.7, leaving the elision below to cut
        // the rest.
        const double scale = std::max(0.7, double(width) / natural);
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    // Measured again with the possibly smaller font, so a text that now fits is written whole. The
    // tooltip keeps the full text in either case.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    label->setToolTip(text);
}

// The fixed width is what keeps cells and headings of one column aligned. The label belongs to the
// parent passed in, so callers need not delete it unless they want it gone earlier.
QLabel *fixedLabel(const QString &text, int width, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return label;
}

} // namespace

DeviceListSection::DeviceListSection(ProvisioningProfile profile, Options options, AppVersionInfo version,
                                     Clock &clock, QWidget *parent)
    : QGroupBox(QStringLiteral("Device List"), parent),
      m_profile(std::move(profile)),
      m_options(options),
      m_version(std::move(version)),
      m_clock(clock)
{
    setObjectName(QStringLiteral("deviceListSection"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    // Only the type column takes up spare width; the other columns hold widgets of fixed width.
    m_grid->setColumnStretch(1, 1);
    layout->addLayout(m_grid);

    QFont headFont = buildinfo::captionFont(font());
    headFont.setWeight(QFont::DemiBold);
    // The position in this list must equal the integer value of the SortKey, because rebuildRows
    // compares the index with the current key to place the chevron. Adding or moving a column
    // means changing the enum and this list together.
    m_sortButtons = {makeSortButton(QStringLiteral("Device ID"), SortKey::Tail),
                     makeSortButton(QStringLiteral("Type"), SortKey::Type),
                     makeSortButton(QStringLiteral("Chip"), SortKey::Chip)};
    m_sortButtons[0]->setFixedWidth(m_options.tailWidth);
    m_sortButtons[2]->setFixedWidth(m_options.chipWidth);
    auto *prefixHead = fixedLabel(QStringLiteral("Prefix"), m_options.prefixWidth, this);
    for (QWidget *head : {static_cast<QWidget *>(m_sortButtons[0]), static_cast<QWidget *>(m_sortButtons[1]),
                          static_cast<QWidget *>(m_sortButtons[2]), static_cast<QWidget *>(prefixHead)})
        head->setFont(headFont);
    buildinfo::setTextColor(prefixHead, palette().color(QPalette::PlaceholderText));
    m_grid->addWidget(m_sortButtons[0], 0, 0);
    m_grid->addWidget(m_sortButtons[1], 0, 1);
    m_grid->addWidget(m_sortButtons[2], 0, 2);
    m_grid->addWidget(prefixHead, 0, 3);

    m_copyButton = new QPushButton(this);
    m_copyButton->setObjectName(QStringLiteral("copyListButton"));
    connect(m_copyButton, &QPushButton::clicked, this, &DeviceListSection::copyList);
    layout->addWidget(m_copyButton, 0, Qt::AlignLeading);

    auto *footer = new QLabel(QStringLiteral("Last 7 characters of each device ID. Type is a best guess from the chip; "
                                             "the profile itself carries no names, models, or dates added."),
                              this);
    footer->setObjectName(QStringLiteral("deviceListFooter"));
    footer->setWordWrap(true);
    footer->setFont(buildinfo::captionFont(font()));
    buildinfo::setTextColor(footer, palette().color(QPalette::PlaceholderText));
    layout->addWidget(footer);

    // Comes last because rebuildRows uses the sort buttons, the grid and the copy button, which
    // must all exist by then.
    rebuildRows();
}

QPushButton *DeviceListSection::makeSortButton(const QString &title, SortKey key)
{
    auto *button = new QPushButton(title, this);
    // Keeps the bare title apart from the button text, since rebuildRows may append a glyph to the
    // text and needs the original to start from each time.
    button->setProperty("title", title);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
    button->setLayoutDirection(Qt::RightToLeft); // the chevron follows the title
    button->setObjectName(QStringLiteral("sortButton") + QString::number(static_cast<int>(key)));
    // The key is captured by value because the parameter is gone by the time of a click. Passing
    // this as context ends the connection when the section is destroyed.
    connect(button, &QPushButton::clicked, this, [this, key] { sortBy(key); });
    return button;
}

// Single source of the order for both the rows and the copied report; the profile's own device
// list stays in its original order.
QList<ProvisionedDevice> DeviceListSection::displayedDevices() const
{
    return sortedDevices(m_profile.devices, m_options.sortKey, m_options.sortAscending);
}

void DeviceListSection::sortBy(SortKey key)
{
    // A new column starts ascending, whatever the direction was before; choosing the current
    // column again flips the direction.
    if (m_options.sortKey != key) {
        m_options.sortKey = key;
        m_options.sortAscending = true;
    } else {
        m_options.sortAscending = !m_options.sortAscending;
    }
    rebuildRows();
}

void DeviceListSection::copyList()
{
    Pasteboard::setText(reportText());
    // Remembered in the options as well as shown on the button, because rebuildRows sets the
    // button text again after each sort and would otherwise return it to "Copy List".
    m_options.copied = true;
    m_copyButton->setText(QStringLiteral("Copied"));
}

QString DeviceListSection::reportText() const
{
    return reportText(m_profile, displayedDevices(), m_version.shortDescription(), m_clock.now());
}

QList<ProvisionedDevice> DeviceListSection::sortedDevices(QList<ProvisionedDevice> devices, SortKey key, bool ascending)
{
    // Builds the comparison key: the chosen column first, then tie-breakers. Each return must
    // produce the same tuple type, since the lambda's return type is deduced from all of them.
    const auto keys = [key](const ProvisionedDevice &device) {
        switch (key) {
        case SortKey::Type:
            return std::make_tuple(typeName(device), classRank(device), device.tail(7));
        case SortKey::Chip:
            return std::make_tuple(device.chipName(), classRank(device), device.tail(7));
        case SortKey::Tail:
            break;
        }
        return std::make_tuple(device.tail(7), classRank(device), device.chipName());
    };
    // QString's operator< compares UTF-16 code units: code-point order for these texts.
    std::stable_sort(devices.begin(), devices.end(),
                     [&keys](const ProvisionedDevice &a, const ProvisionedDevice &b) { return keys(a) < keys(b); });
    // Reversing the finished list also reverses devices with equal keys, so a descending list is
    // the exact mirror of the ascending one. Flipping the comparison instead would leave ties in
    // profile order.
    if (!ascending)
        std::reverse(devices.begin(), devices.end());
    return devices;
}

QString DeviceListSection::reportText(const ProvisioningProfile &profile, const QList<ProvisionedDevice> &ordered,
                                      const QString &versionSummary, const QDateTime &now)
{
    QStringList lines;
    lines.append(versionSummary);
    lines.append(QStringLiteral("Profile: ") + profile.name);
    // Without an expiry date the dash stands for the date and expiryText returns nothing, so the
    // line reads "Expires: — ()".
    lines.append(QStringLiteral("Expires: ")
                 + (profile.expirationDate ? buildinfo::abbreviatedDate(*profile.expirationDate) : kEmDash)
                 + QStringLiteral(" (") + expiryText(profile, now) + QLatin1Char(')'));
    // The counts come from the whole profile rather than from the ordered list passed in, so the
    // two agree only if the caller passes all of the profile's devices.
    lines.append(QStringLiteral("Devices: %1 \u2014 iPad %2, iPhone %3, unclassified %4")
                     .arg(profile.devices.size())
                     .arg(profile.iPadDeviceCount())
                     .arg(profile.iPhoneDeviceCount())
                     .arg(profile.otherDeviceCount()));
    lines.append(QString());
    lines.append(reportLine(QStringLiteral("ID"), QStringLiteral("TYPE"), QStringLiteral("CHIP"), QStringLiteral("PREFIX")));
    // An ID cell is the ellipsis plus up to 7 characters, 8 in all, so padding to 9 and the
    // separator leave two spaces before the type.
    for (const ProvisionedDevice &device : ordered)
        lines.append(reportLine(kEllipsis + device.tail(7), typeName(device), device.chipName(),
                                device.chipID().value_or(kEmDash)));
    return lines.join(QLatin1Char('\n'));
}

void DeviceListSection::rebuildRows()
{
    for (int i = 0; i < m_sortButtons.size(); ++i) {
        QPushButton *button = m_sortButtons[i];
        const bool active = static_cast<int>(m_options.sortKey) == i;
        const QString symbol = !active ? QString()
                               : m_options.sortAscending ? QStringLiteral("chevron.up")
                                                         : QStringLiteral("chevron.down");
        button->setProperty("symbolName", symbol);
        const QIcon icon = symbol.isEmpty() ? QIcon() : SystemImage::icon(symbol);
        button->setIcon(icon);
        const QString title = button->property("title").toString();
        // Falls back to a text glyph when no icon is available for the symbol, so the sort
        // direction stays visible. Inactive headings have an empty symbol and show just the title.
        button->setText(icon.isNull() && !symbol.isEmpty() ? title + QLatin1Char(' ') + buildinfo::symbolGlyph(symbol)
                                                            : title);
    }
    // Only the device cells are tracked here, so the headings survive, including the button whose
    // click may have led to this call. Deleting a widget also takes it out of the grid; the list
    // must be cleared afterwards because qDeleteAll leaves the dangling pointers in it.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();

    const QFont mono = buildinfo::monospacedFont(font());
    // Grid row 0 holds the headings.
    int row = 1;
    for (const ProvisionedDevice &device : displayedDevices()) {
        auto *tail = fixedLabel(kEllipsis + device.tail(7), m_options.tailWidth, this);
        tail->setFont(mono);
        auto *type = new QLabel(typeName(device), this);
        // Created empty because fitText sets the text itself once it has chosen the font size.
        auto *chip = fixedLabel(QString(), m_options.chipWidth, this);
        fitText(chip, device.chipName(), m_options.chipWidth);
        auto *prefix = fixedLabel(device.chipID().value_or(kEmDash), m_options.prefixWidth, this);
        prefix->setFont(mono);
        buildinfo::setTextColor(prefix, palette().color(QPalette::PlaceholderText));
        const QList<QWidget *> cells{tail, type, chip, prefix};
        for (int column = 0; column < cells.size(); ++column) {
            // Object names count devices from 0 although the grid rows start at 1: the first
            // device's ID cell is "deviceCell_0_0".
            cells[column]->setObjectName(QStringLiteral("deviceCell_%1_%2").arg(row - 1).arg(column));
            m_grid->addWidget(cells[column], row, column);
            m_rowWidgets.append(cells[column]);
        }
        ++row;
    }
    m_copyButton->setText(m_options.copied ? QStringLiteral("Copied") : QStringLiteral("Copy List"));
}

} // namespace quil
