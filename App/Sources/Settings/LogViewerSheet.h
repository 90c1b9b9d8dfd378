#pragma once

#include <QDialog>

namespace quil {

// The sheet that shows the application's own log (LogViewerView) over a
// window, at least 720 x 480. The "View Log…" buttons of the Diagnostics
// section and of the support diagnostics sheet both open this one. Deletes
// itself when closed; main thread.
class LogViewerSheet : public QDialog {
    Q_OBJECT
public:
    explicit LogViewerSheet(QWidget *parent);

    // Makes one over `over`'s window and opens it window-modal.
    static LogViewerSheet *open(QWidget *over);
};

} // namespace quil
