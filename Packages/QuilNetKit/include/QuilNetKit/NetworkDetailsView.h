#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quil {

class NetworkStatus;

// The details panel of the network status: the light and summary (with a
// spinner while a check runs), advice when something is wrong, the Wi-Fi
// name, the interface and the device's address, and after a check its public
// address, round trip, the other interfaces, its time and, unless online, its
// steps. "Copy Details" puts a plain-text report on the clipboard; "Check
// Again" runs a visible check. Starts the status when shown. Owned by its
// parent; main thread.
class NetworkDetailsView : public QWidget {
    Q_OBJECT
public:
    explicit NetworkDetailsView(NetworkStatus &status, QWidget *parent = nullptr);

    // The advice sentence under the header, if any.
    std::optional<QString> advice() const;
    // The report "Copy Details" copies: lines joined by line feeds.
    QString detailsText() const;
    bool isCopied() const { return m_copied; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void copyDetails();
    void checkAgain();

    NetworkStatus &m_status;
    bool m_copied = false;
    QLabel *m_headerIcon;
    QLabel *m_summary;
    QProgressBar *m_spinner;
    QLabel *m_advice;
    QGridLayout *m_rows;
    QWidget *m_rowsHost;
    QPushButton *m_copyButton;
    QPushButton *m_checkButton;
    AsyncTask m_check;
};

} // namespace quil
