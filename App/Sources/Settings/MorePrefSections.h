#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The further Camera Station settings, in this order: "Locations" (the size of
// the application's working files and today's day folder, each with Reveal),
// "Lead-In / Lead-Out" (the folder of the lead-in and lead-out chapters and
// the cache flush), the composing engine, and last "Files", the browser of
// the application's folders. Holds no setting of its own;
// the rows are bound to `defaults`. Main thread.
class MorePrefSections : public QWidget {
    Q_OBJECT
public:
    explicit MorePrefSections(UserDefaults &defaults, QWidget *parent = nullptr);

    // Where the chapters go, under the names the composing engines look for,
    // and where the script keeps its copies of them.
    static QString chaptersCaption();
};

} // namespace quil
