#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quil {

class SettingsSection;
class UserDefaults;

// The Sales Station's settings form: its behaviour, kiosk, customer display,
// purchase delivery, where it finds movies, its folders, the composing engine
// and the app folder browser, each control bound to its key with the
// station's factory value. The part chooses which sections show, so that one
// form fills one list or is spread over two tabs. Every change is stored at
// once; the readers pick it up at their next use. Main thread; `defaults`
// must outlive the form.
class SalesSettingsSections : public QWidget {
    Q_OBJECT
public:
    // all: every section; pref: behaviour, kiosk and customer display;
    // morePref: the rest.
    enum class Part { all, pref, morePref };

    // The section of where movies are found keeps its open state under this
    // key rather than under its title.
    static constexpr auto kFindMoviesTitle = "Sales — Find Movies From";
    static constexpr auto kFindMoviesStorageKey = "Sales — Find Movies In";

    explicit SalesSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
    SalesSettingsSections(UserDefaults &defaults, Part part, QWidget *parent = nullptr);

    Part part() const { return m_part; }
    // The sections in the order shown, the composing engine's included.
    QList<SettingsSection *> sections() const;
    // Null in the part pref.
    SettingsSection *findMoviesSection() const { return m_findMovies; }

private:
    void addFirstGroup(QVBoxLayout *layout);
    void addSecondGroup(QVBoxLayout *layout);

    UserDefaults &m_defaults;
    Part m_part;
    SettingsSection *m_findMovies = nullptr;
};

} // namespace quil
