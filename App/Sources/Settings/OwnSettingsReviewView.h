#pragma once

#include "Settings/ImportReviewSheet.h"
#include "Settings/OwnSettingsRequest.h"

namespace quil {

// The review of one of our own settings files before it is imported. Main thread.
class OwnSettingsReviewView : public ImportReviewSheet {
    Q_OBJECT
public:
    OwnSettingsReviewView(OwnSettingsRequest request, std::function<void(bool)> onDone, QWidget *parent = nullptr,
                          SettingsImportStore store = SettingsImportStore::standard());

    const OwnSettingsRequest &request() const { return m_request; }
    // " (saved by …, <date>)", or empty when the file says neither.
    static QString savedByText(const OwnSettingsRequest &request);

protected:
    void runImport(SettingsImportStore &store) override;
    QString failurePrefix() const override;

private:
    OwnSettingsRequest m_request;
};

} // namespace quil
