#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quil {

// One instance per user session. The first instance owns the well-known name
// org.quil.QuilVideo on the session bus (the bus decides who is first, so two
// launches at once cannot both win, and no lock file is needed); a later
// launch finds the owner's pid through the bus and its start time and
// executable through procfs, reports them through a log callback, asks the
// owner to show its station window, tells the operator and quits through the
// callback its host gives. Knows nothing of the stations.
//
// Without a session bus the name cannot decide, so the first instance also
// holds a lock on "org.quil.QuilVideo.lock" in the runtime folder
// ($XDG_RUNTIME_DIR) for as long as the guard lives: a later launch that finds
// it held is turned away whether or not it has a bus (the lock file names the
// owner's pid). The kernel drops the lock when its holder dies, however it dies.
//
// Owned by the application for its whole run (the name and the lock are
// released when it is destroyed); lives on the main thread.
class SingleInstanceGuard : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quil.QuilVideo.Instance")
public:
    static constexpr auto kServiceName = "org.quil.QuilVideo";
    static constexpr auto kObjectPath = "/org/quil/QuilVideo";
    static constexpr auto kInterface = "org.quil.QuilVideo.Instance";

    enum class Alert { Show, Silent };
    enum class Outcome {
        FirstInstance, // this process owns the name now
        Bypassed,      // the bypass argument was given; nothing was checked
        NoBus,         // no session bus: only the lock file keeps others out
        Duplicate,     // another instance runs; quit was requested
    };

    struct Options {
        std::optional<QString> title; // none: the application name + " is already running"
        QString message;              // the alert's informative text
        Alert alert = Alert::Show;
        std::optional<QString> bypassArgument;
        std::function<void(const QString &)> log; // each report line, in order
        std::function<void()> quit;               // the host's one quit path
    };

    // What this system tells about another instance; what it cannot tell is
    // missing and printed in its unknown form.
    struct Instance {
        qint64 pid = 0;
        std::optional<QDateTime> launchDate;
        std::optional<QString> executable;
    };

    // `lockFolder`: where the lock file lies; the runtime folder when empty.
    explicit SingleInstanceGuard(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr, const QString &lockFolder = QString());
    ~SingleInstanceGuard() override;

    // Runs the check once, at launch. For Duplicate the quit callback has been
    // called (after the alert unless silent); before the event loop runs the
    // host should also return from main.
    Outcome enforce(const Options &options, const QStringList &arguments = QCoreApplication::arguments());

    // The report for a duplicate launch: header, one line per other instance, last line.
    static QStringList reportLines(qint64 ownPid, const QList<Instance> &others);
    // The start time and executable of a process, from procfs.
    static Instance describeProcess(qint64 pid);
    // The lock file's full path.
    QString lockFilePath() const;

public Q_SLOTS:
    // Called over the bus by a later launch.
    Q_SCRIPTABLE void ShowStationWindow();

Q_SIGNALS:
    // A later launch asked this instance to show its station window.
    void showStationWindowRequested();

private:
    enum class Lock { Taken, HeldElsewhere, Unavailable };
    Lock takeLock();
    std::optional<qint64> lockHolderPid() const;
    Outcome turnAway(const Options &options, std::optional<qint64> owner);
    std::optional<qint64> ownerPid() const;
    void askOwnerToShowItsWindow() const;

    QDBusConnection m_connection;
    QString m_lockFolder;
    int m_lockFd = -1;
    bool m_ownsName = false;
};

} // namespace quil
