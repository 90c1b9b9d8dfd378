#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// Asks which station this install runs as; a card writes "prefStartupMode",
// which makes the router switch. Shown while no station is chosen. Main thread.
class AppModePickerView : public QWidget {
    Q_OBJECT
public:
    explicit AppModePickerView(UserDefaults &defaults, QWidget *parent = nullptr);

    // Opens the General settings sheet.
    void showGeneral();

    static constexpr int kHeaderSymbolSide = 56;
    static constexpr int kCardSymbolSide = 40;

private:
    UserDefaults &m_defaults;
};

} // namespace quil
