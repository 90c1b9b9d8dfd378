/*
 * Shows what one settings file would change and, once accepted, has the store import it. The
 * constructor lays the lists of the request's plan out as sections, each with its own count or
 * rows. The request is kept as a member because runImport hands that same object to the store
 * later, so the import works on what was shown.
 */
#include "Settings/OwnSettingsReviewView.h"

#include <QFileInfo>
#include <QLocale>

namespace quil {

OwnSettingsReviewView::OwnSettingsReviewView(OwnSettingsRequest request, std::function<void(bool)> onDone,
                                             QWidget *parent, SettingsImportStore store)
    : ImportReviewSheet(std::move(store), std::move(onDone), parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("ownSettingsReview"));
    // Read through m_request, because the parameter `request` has already been moved from.
    const auto &plan = m_request.plan;
    const int count = int(plan.apply.size());
    // arg() fills its own literal before the parts are joined, so a "%1" in the file name stays as
    // it is.
    build(QStringLiteral("Import QuilVideo Settings"),
          QStringLiteral("From ") + QFileInfo(m_request.path).fileName() + savedByText(m_request) +
              QStringLiteral(": %1 settings to import.").arg(count),
          count);
    QList<std::pair<QString, QString>> notes;
    for (const QString &note : plan.notes)
        notes.append({note, QString()});
    addRowsSection(QStringLiteral("Camera & microphone"), notes);
    addValuesSection(plan.apply);
    QList<std::pair<QString, QString>> refused;
    for (const auto &refusal : plan.refused)
        refused.append({refusal.key, refusal.reason});
    addRowsSection(QStringLiteral("Refused, the rest is imported (%1)").arg(refused.size()), refused);
    const auto [unknown, uploads] = SettingsFileFormat::splitUnknown(plan.unknown);
    addTextSection(QStringLiteral("Not in this version (%1)").arg(unknown.size()), unknown.join(QStringLiteral(", ")));
    QString notCarried = QString::fromUtf8(SettingsFileFormat::kNotCarriedText);
    // Writes the first character in place, so the text must not be empty.
    notCarried[0] = notCarried[0].toUpper();
    addTextSection(notCarried + QStringLiteral(" (%1)").arg(uploads.size()), uploads.join(QStringLiteral(", ")));
}

QString OwnSettingsReviewView::savedByText(const OwnSettingsRequest &request)
{
    QStringList parts;
    if (request.savedBy)
        parts << QStringLiteral("saved by ") + *request.savedBy;
    if (request.savedAt)
        parts << QLocale().toString(request.savedAt->toLocalTime(), QLocale::ShortFormat);
    // Without this test a file with neither detail would show empty brackets. With a name alone
    // the result is " (saved by Name)", without a comma.
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void OwnSettingsReviewView::runImport(SettingsImportStore &store)
{
    store.performOwnImport(m_request);
}

QString OwnSettingsReviewView::failurePrefix() const
{
    return QStringLiteral("Nothing was imported — couldn't write the backup: ");
}

} // namespace quil
