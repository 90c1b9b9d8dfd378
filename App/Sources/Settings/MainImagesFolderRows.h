#pragma once

#include "Settings/FolderPathLabel.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QTimeEdit;

namespace quil {


class UserDefaults;

// The day-folder rows both stations show: the Main Images Folder, the daily
// folder date format with a preview of today's folder, and the time of day a
// working day starts, with a warning for an unusual start and a text on what
// the folder is for. Every edit is stored at once under its key; the preview
// and texts follow every change of the three settings, made anywhere. Main
// thread; `defaults` must outlive the rows.
class MainImagesFolderRows : public QWidget {
    Q_OBJECT
public:
    enum class Role { save, find };

    MainImagesFolderRows(UserDefaults &defaults, Role role, QWidget *parent = nullptr);

    // `subject` + " starts the working day at …" for a start of 361 minutes or later.
    static std::optional<QString> workingDayStartWarning(const QString &subject, int minutes);
    // The name of the day folder that `now` belongs to, the day starting `cutoffMinutes` after midnight.
    static QString dayFolderNameAt(const QDateTime &now, const QString &pattern, int cutoffMinutes);
    // "→ " + the full path of today's folder in `rootPath` ("~" expanded) + " (today)".
    static QString todayFolderPreview(const QString &rootPath, const QString &pattern, int cutoffMinutes,
                                      const QDateTime &now);
    static QString helpText(Role role, const QString &todayName, int storedCutoffMinutes);
    // The stored minutes of a picked time of day.
    static int minutesOf(const QTime &time) { return time.hour() * 60 + time.minute(); }

    QLabel *preview() const { return m_preview; }
    QLabel *warning() const { return m_warning; }
    QLabel *help() const { return m_help; }
    QTimeEdit *startPicker() const { return m_start; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showTexts();

    UserDefaults &m_defaults;
    Role m_role;
    FolderPathLabel *m_preview;
    QTimeEdit *m_start;
    QLabel *m_warning;
    QLabel *m_help;
};

} // namespace quil
