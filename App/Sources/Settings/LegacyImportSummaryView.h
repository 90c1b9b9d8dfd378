#pragma once

#include "Settings/ImportReviewSheet.h"
#include "Settings/LegacyImportRequest.h"

namespace quil {

// The review of the 2.x application's settings before they are imported:
// what is taken over, what is skipped on purpose and why, and what this
// application doesn't use. Main thread.
class LegacyImportSummaryView : public ImportReviewSheet {
    Q_OBJECT
public:
    LegacyImportSummaryView(LegacyImportRequest request, std::function<void(bool)> onDone, QWidget *parent = nullptr,
                            SettingsImportStore store = SettingsImportStore::standard());

    const LegacyImportRequest &request() const { return m_request; }

protected:
    void runImport(SettingsImportStore &store) override;
    QString failurePrefix() const override;

private:
    LegacyImportRequest m_request;
};

} // namespace quil
