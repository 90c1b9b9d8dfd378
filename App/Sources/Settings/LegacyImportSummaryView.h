#pragma once

#include "Settings/LegacyImportRequest.h"

#include <QDialog>

#include <functional>

namespace quil {

// The sheet that shows a prepared 2.x settings import; `onDone` gets whether
// the import was applied when the sheet is finished. Main thread.
class LegacyImportSummaryView : public QDialog {
    Q_OBJECT
public:
    LegacyImportSummaryView(LegacyImportRequest request, std::function<void(bool)> onDone, QWidget *parent = nullptr);

private:
    LegacyImportRequest m_request;
    std::function<void(bool)> m_onDone;
};

} // namespace quil
