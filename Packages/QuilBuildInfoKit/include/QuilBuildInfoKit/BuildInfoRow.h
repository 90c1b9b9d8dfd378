#pragma once

#include <QuilBuildInfoKit/SigningInfo.h>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quil {

class BuildInfoSheet;
class Clock;

// One compact row for the About section: the kind of provisioning, a summary
// (device count or kind, expiry) coloured by how soon the profile expires, and a
// chevron; a click opens the "Build & Signing" sheet. Without signing
// information the row stays hidden and shows nothing. Owned by its parent
// widget; main thread.
class BuildInfoRow : public QWidget {
    Q_OBJECT
public:
    // The running build's signing information.
    explicit BuildInfoRow(QWidget *parent = nullptr);
    BuildInfoRow(std::optional<SigningInfo> info, Clock &clock, QWidget *parent = nullptr);

    // Whether the sheet is presented.
    bool showDetails() const;
    void openDetails();

    // "Provisioning" for App Store and Enterprise profiles, else the kind's
    // display name and " Devices".
    static QString labelText(const SigningInfo &info);
    // The warning sign when the App ID prefix differs from the team, the device
    // count (or, for App Store and Enterprise, the kind) and the expiry phrase,
    // joined by " · ".
    static QString summaryText(const SigningInfo &info, const QDateTime &now);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<SigningInfo> m_info;
    Clock &m_clock;
    QPointer<BuildInfoSheet> m_sheet;
};

} // namespace quil
