#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace quil {

struct ProvisioningProfile;

// Formatting shared by the build information views and the device report.
namespace buildinfo {

// How urgently an expiry is shown: no date or 60 days and more are Secondary,
// 14 to 59 days Orange, fewer (expired included) Red.
enum class ExpiryTone { Secondary, Orange, Red };
ExpiryTone expiryTone(const std::optional<int> &daysUntilExpiration);

// "Feb 1, 2026" (abbreviated month, no time), in the fixed en_US_POSIX form so
// that reports read the same on every machine.
QString abbreviatedDate(const QDateTime &date);

QColor toneColor(ExpiryTone tone, const QWidget *reference);
QColor orangeColor();
QColor greenColor();
void setTextColor(QLabel *label, const QColor &color);
QFont captionFont(const QFont &base);
QFont monospacedFont(const QFont &base);
// A label showing a symbol's icon at text height, or a text glyph when the icon
// theme has none; its "symbolName" property names the symbol.
QLabel *symbolLabel(const QString &symbolName, QWidget *parent);
// The glyph standing in for a symbol without an icon.
QString symbolGlyph(const QString &symbolName);

} // namespace buildinfo

} // namespace quil
