#pragma once

#include "Shell/QuitConfirmations.h"

#include <QObject>

class QSessionManager;

namespace quil {

class QuilVideoApp;
class SingleInstanceGuard;

// Answers the system's launch, quit, last-window and reopen questions for the
// application. Keeps no state of its own; made by QuilVideoApp; main thread.
class MacAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit MacAppDelegate(QuilVideoApp *app);

    // Before any window is shown.
    void applicationWillFinishLaunching();
    // The single-instance guard, before any window is shown: false when another
    // instance runs (it was asked to come forward and this one must end).
    bool enforceSingleInstance();
    // The rest of the launch sequence, once the windows exist.
    void applicationDidFinishLaunching();
    // Every quit request passes here.
    TerminateReply applicationShouldTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // A second launch or a launcher click while we run; true lets the default behaviour run.
    bool applicationShouldHandleReopen();

private:
    void commitData(QSessionManager &manager);

    QuilVideoApp *m_app;
    SingleInstanceGuard *m_instanceGuard;
};

} // namespace quil
