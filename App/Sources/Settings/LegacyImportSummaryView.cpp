/*
 * Fills a review sheet from a finished plan: the constructor shows the three groups of keys, and
 * the two overrides give the base class the import step and the opening of its failure message.
 * The request is kept from construction on, so the import is handed the same plan that was shown.
 */
#include "Settings/LegacyImportSummaryView.h"

namespace quil {

LegacyImportSummaryView::LegacyImportSummaryView(LegacyImportRequest request, std::function<void(bool)> onDone,
                                                 QWidget *parent, SettingsImportStore store)
    : ImportReviewSheet(std::move(store), std::move(onDone), parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("legacyImportSummary"));
    // Read through the member, because the `request` parameter was already moved from in the
    // initialiser list.
    const auto &plan = m_request.plan;
    const int count = int(plan.imported.size());
    // The arg() calls bind to the last literal only, before the pieces are joined, so a "%1"
    // inside the source text is left as it is.
    build(QStringLiteral("Import Settings from Quil-Video 2.x"),
          QStringLiteral("From ") + m_request.source +
              QStringLiteral(": %1 to import, %2 skipped on purpose, %3 not used by this app.")
                  .arg(count)
                  .arg(plan.refused.size())
                  .arg(plan.notUsed.size()),
          count);
    addValuesSection(plan.imported);
    QList<std::pair<QString, QString>> skipped;
    for (const auto &skip : plan.refused)
        skipped.append({skip.key, skip.reason});
    addRowsSection(QStringLiteral("Skipped on purpose (%1)").arg(plan.refused.size()), skipped);
    addTextSection(QStringLiteral("Not used by this app (%1)").arg(plan.notUsed.size()),
                   plan.notUsed.join(QStringLiteral(", ")));
}

void LegacyImportSummaryView::runImport(SettingsImportStore &store)
{
    store.performLegacyImport(m_request);
}

QString LegacyImportSummaryView::failurePrefix() const
{
    return QStringLiteral("Nothing was imported — couldn't write the import record: ");
}

} // namespace quil
