#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quil {

class UserDefaults;

// The content of the Settings window, chosen by the station this install runs
// as and chosen again when that changes: for the Sales Station the tabs
// General, Sales and Uploads; otherwise one scrolling column of the general
// sections around, for the Camera Station, its two forms. Main thread;
// `defaults` must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(UserDefaults &defaults, QWidget *parent = nullptr);

    // The station the content was built for.
    int shownMode() const { return m_shownMode; }

private:
    void build();

    UserDefaults &m_defaults;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    int m_shownMode = 0;
};

} // namespace quil
