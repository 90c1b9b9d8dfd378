#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The further Camera Station settings: where the application keeps its working
// files and today's finished movies (each with Reveal), the folder of the
// lead-in and lead-out chapters, and the composing engine. Bound to
// `defaults`; main thread.
class MorePrefSections : public QWidget {
    Q_OBJECT
public:
    explicit MorePrefSections(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
