#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quil {

class EncoderCheck;

// Presents the encoder check's alert over one window (window-modal) while the
// window may show it, an alert is pending and there is a problem; the alert's
// buttons are the check's prompt. Dismissing it clears the pending alert;
// taking it down because the window may no longer show it does not.
// Owned by the window it serves; main thread.
class EncoderMissingAlert : public QObject {
    Q_OBJECT
public:
    EncoderMissingAlert(QWidget *window, EncoderCheck &check, bool busy = false, bool inWindow = true);
    ~EncoderMissingAlert() override;

    // A take is recording or jobs are queued: quitting is not offered.
    void setBusy(bool busy);
    // This window is the one that may show the alert.
    void setInWindow(bool inWindow);

    // The alert on screen, if any.
    QMessageBox *alert() const { return m_alert; }

private:
    void refresh();
    void withdraw();

    QWidget *m_window;
    EncoderCheck &m_check;
    bool m_busy = false;
    bool m_inWindow = true;
    QPointer<QMessageBox> m_alert;
};

} // namespace quil
