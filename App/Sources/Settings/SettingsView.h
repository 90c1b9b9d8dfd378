#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quil {

class UserDefaults;

// The content of the Settings window, chosen by the station this install runs
// as ("prefStartupMode") and chosen again, in place, when that changes: for
// the Sales Station its tabbed settings (SalesSettingsWindowView); otherwise
// one form of the station mode, appearance and settings-file sections, for
// the Camera Station its two forms, then about and diagnostics. Never laid
// out smaller than 460 × 420. Main thread; `defaults` must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(UserDefaults &defaults, QWidget *parent = nullptr);

    // The station the content was built for.
    int shownMode() const { return m_shownMode; }
    // The tabbed Sales Station settings or the scrolling form.
    QWidget *content() const { return m_content; }

    // The size the window opens at when it has no saved frame.
    QSize sizeHint() const override;

private:
    void build();

    UserDefaults &m_defaults;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    int m_shownMode = 0;
};

} // namespace quil
