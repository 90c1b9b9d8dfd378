#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// The application's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart/<app id>.desktop): the session starts the
// command it names when the user logs in. Only an entry this class wrote (it
// carries the owner key) is ever replaced or removed; anything else found
// under that name is left alone. A plain value; blocking file work, any thread.
class AutostartEntry {
public:
    // As the login item service reports it; a number outside these is shown
    // by its number.
    enum class Status : int { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

    // `command` is the program followed by its arguments; `folder` defaults to
    // the user's autostart folder.
    AutostartEntry(QString appId, QString name, QStringList command, QString folder = defaultFolder());

    static QString defaultFolder();

    QString path() const;
    const QString &folder() const { return m_folder; }

    // NotRegistered: no entry. RequiresApproval: the user switched it off in
    // the desktop's start-up settings (Hidden, or the GNOME enabled key false).
    // NotFound: the entry is unreadable, or names a program that is missing or
    // is not this one (a build that moved). Enabled otherwise.
    Status status() const;

    // Writes the entry atomically. An entry the user switched off stays off:
    // only the user can turn it back on. Throws PlatformError when the file
    // there is not ours or cannot be written.
    void registerEntry() const;
    // Removes our entry; no entry is fine. Throws PlatformError when the file
    // there is not ours or cannot be removed.
    void unregisterEntry() const;

    // The Exec value as written in the file: each argument quoted where the
    // desktop entry rules require it, '%' doubled, then escaped as a string.
    static QString execValue(const QStringList &arguments);
    // The arguments of an Exec value read from a file; nothing when it is
    // malformed (an unterminated quote, a bad escape).
    static std::optional<QStringList> parseExecValue(const QString &fileValue);

private:
    QString m_appId;
    QString m_name;
    QStringList m_command;
    QString m_folder;
};

} // namespace quil
