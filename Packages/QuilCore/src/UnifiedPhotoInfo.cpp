/*
 * Turns a property-list sidecar into label and value rows for display. readSidecar loads the file,
 * narrows its dictionaries to their text entries with stringValues, and hands them to
 * compositeRowsFrom and colorRowsFrom, which pick out known keys in a fixed order. A file that
 * cannot be read or a value of the wrong type is not reported; it just leaves rows out.
 */
#include "QuilCore/UnifiedPhotoInfo.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>

namespace quil {

bool operator==(const UnifiedPhotoInfo &, const UnifiedPhotoInfo &) = default;

namespace {

// Tests the stored type, not convertibility, so a number or boolean that QVariant could render as
// text is still refused.
bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

// Entries that are not text are dropped, so a result smaller than the input tells the caller that
// something was left out.
QMap<QString, QString> UnifiedPhotoInfo::stringValues(const QVariantMap &dictionary)
{
    QMap<QString, QString> out;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (isText(it.value()))
            out.insert(it.key(), it.value().toString());
    }
    return out;
}

// Without a subfolder there are no rows, even when a title or adjustments exist. With subfolder
// "Frames", no title and scale "1.2", the rows are Template: Frames and Scale: 1.2. A title that
// is present but empty is kept and does not fall back.
QList<UnifiedPhotoInfo::Row> UnifiedPhotoInfo::compositeRowsFrom(const QMap<QString, QString> &source)
{
    const QString subfolder = source.value(QStringLiteral("template_subfolder"));
    if (subfolder.isEmpty())
        return {};
    const auto title = source.constFind(QStringLiteral("template_title"));
    QList<Row> rows{{QStringLiteral("Template"), title != source.cend() ? *title : subfolder}};
    // The table sets the row order; walking the map instead would sort by key and put the offsets
    // before the scale.
    const std::pair<const char16_t *, const char16_t *> adjustments[] = {
        {u"adjustment_scale", u"Scale"}, {u"adjustment_offsetX", u"Offset X"}, {u"adjustment_offsetY", u"Offset Y"}};
    for (const auto &[key, label] : adjustments) {
        const auto found = source.constFind(QString::fromUtf16(key));
        if (found != source.cend())
            rows.append({QString::fromUtf16(label), *found});
    }
    return rows;
}

QList<UnifiedPhotoInfo::Row> UnifiedPhotoInfo::colorRowsFrom(const QMap<QString, QString> &settings)
{
    const std::pair<const char16_t *, const char16_t *> labels[] = {
        {u"autoEnhance", u"Auto Enhance"}, {u"subjectOnly", u"Subject Only"}, {u"brightness", u"Brightness"},
        {u"contrast", u"Contrast"},        {u"saturation", u"Saturation"},    {u"warmth", u"Warmth"},
        {u"shadows", u"Shadows"},          {u"highlights", u"Highlights"}};
    QList<Row> rows;
    for (const auto &[key, label] : labels) {
        const auto found = settings.constFind(QString::fromUtf16(key));
        if (found != settings.cend())
            rows.append({QString::fromUtf16(label), *found});
    }
    return rows;
}

UnifiedPhotoInfo::SidecarRows UnifiedPhotoInfo::readSidecar(const QString &path)
{
    QVariant root;
    try {
        root = PropertyList::readFile(path);
    } catch (const PlatformError &) {
        return {};
    }
    if (root.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap dictionary = root.toMap();
    SidecarRows rows;
    // A missing key and a value that is not text both become an empty string, so the checks below
    // skip either one.
    const auto text = [&](const char16_t *key) {
        const QVariant value = dictionary.value(QString::fromUtf16(key));
        return isText(value) ? value.toString() : QString();
    };
    // A comma only switches the label to the plural; the list stays one unsplit row, so "a,b"
    // gives Emails: a,b.
    if (const QString email = text(u"email"); !email.isEmpty())
        rows.extraRows.append({email.contains(u',') ? QStringLiteral("Emails") : QStringLiteral("Email"), email});
    if (const QString code = text(u"code"); !code.isEmpty())
        rows.extraRows.append({code.contains(u',') ? QStringLiteral("Codes") : QStringLiteral("Code"), code});
    if (const QString account = text(u"account"); !account.isEmpty())
        rows.extraRows.append({QStringLiteral("Account"), account});
    if (const QString location = text(u"locationid"); !location.isEmpty())
        rows.extraRows.append({QStringLiteral("Location"), location});

    // A nested dictionary takes precedence even when it yields no rows; the top level is consulted
    // only when there is none, and then no colour rows are produced.
    const QVariant composite = dictionary.value(QStringLiteral("compositeMetaData"));
    if (composite.typeId() == QMetaType::QVariantMap) {
        const QVariantMap meta = composite.toMap();
        rows.compositeRows = compositeRowsFrom(stringValues(meta));
        const QVariant settings = meta.value(QStringLiteral("colorSettings"));
        if (settings.typeId() == QMetaType::QVariantMap) {
            const QVariantMap settingsMap = settings.toMap();
            // One number among eight settings leaves seven texts against eight entries, which
            // fails the size check.
            const QMap<QString, QString> texts = stringValues(settingsMap);
            // Only a dictionary of text throughout gives colour rows.
            if (texts.size() == settingsMap.size())
                rows.colorRows = colorRowsFrom(texts);
        }
    } else {
        rows.compositeRows = compositeRowsFrom(stringValues(dictionary));
    }
    return rows;
}

} // namespace quil
