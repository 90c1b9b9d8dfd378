#pragma once

#include <QuilBuildInfoKit/SigningInfo.h>
#include <QuilCore/AppVersionInfo.h>

#include <QDialog>

#include <optional>

namespace quil {

class BuildInfoView;
class Clock;

// The window-modal "Build & Signing" sheet: a fresh BuildInfoView and a Done
// button. The build information row opens it; the About box may open it too.
// Deletes itself when closed; main thread.
class BuildInfoSheet : public QDialog {
    Q_OBJECT
public:
    // The running build's version and signing information.
    explicit BuildInfoSheet(QWidget *parent);
    BuildInfoSheet(std::optional<SigningInfo> info, AppVersionInfo version, Clock &clock, QWidget *parent);

    BuildInfoView *view() const { return m_view; }

private:
    BuildInfoView *m_view = nullptr;
};

} // namespace quil
