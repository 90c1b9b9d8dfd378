// Here: the settings store, an XML property list under $XDG_CONFIG_HOME/Preferences.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

namespace quil {

class SerialExecutor;

// The settings of one application domain, kept as an XML property list at
// StandardPaths::preferences() + "/<domain>.plist". A lookup searches, in order:
//   1. the argument domain: "-key value" pairs of the command line, never saved
//      (a value that reads as a property-list value, such as "<true/>" or
//      "<integer>3</integer>", has that type; any other value is text);
//   2. the persistent domain: what set() stored, kept in the file;
//   3. the registered defaults: registerDefaults(), kept in memory only.
// Values are property-list values (see PropertyList); a stored value reads back
// with the type it will have after a restart (an int as qlonglong, a QStringList
// as QVariantList, a date in whole seconds).
//
// Saving: changes are written atomically once control returns to the event loop,
// so a burst of set() calls costs one write. That write and the disk sync run on
// the domain's own writer thread, in order, so the main thread never waits for
// the disk and a later save is never overtaken by an earlier one. sync(),
// aboutToQuit and the destructor write at once and wait for every write before
// them (the shutdown flush). A write that fails is reported by saveFailed() (and
// a warning) and tried again with the next change or sync().
//
// A settings file that cannot be read is not an empty domain to be saved over:
// it is renamed to "<domain>.plist.damaged-<yyyyMMdd-HHmmss>" and the domain
// starts empty (unreadableFileKeptAs() tells where, and a warning says so).
// Should that rename fail, saves fail rather than replace the file.
//
// One instance per domain and process, owned by whoever created it; it lives on
// the main thread and is called from there only.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // ReadOnly opens another application's domain (a companion's settings) from
    // the same folder: the file is read once, and set(), remove() and
    // setPersistentDomain() throw.
    enum class Access { ReadWrite, ReadOnly };

    // `arguments` as QCoreApplication::arguments() gives them, the program first.
    // Throws PlatformError ("UserDefaults") for a domain that is not a plain file name.
    explicit UserDefaults(const QString &domain, Access access = Access::ReadWrite,
                          const QStringList &arguments = QCoreApplication::arguments(), QObject *parent = nullptr);
    ~UserDefaults() override;

    QString domain() const { return m_domain; }
    QString filePath() const { return m_filePath; }
    bool isReadOnly() const { return m_access == Access::ReadOnly; }
    // The settings the file held but the saved form cannot carry (a control
    // character in a key or text of a binary list), dropped on load so that
    // the domain stays saveable: one "\"key\": reason" each, for the host's
    // log; each is also sent to the system journal.
    const QStringList &droppedOnLoad() const { return m_droppedOnLoad; }
    // Where an unreadable settings file found at load was kept; empty when none was.
    const QString &unreadableFileKeptAs() const { return m_unreadableFileKeptAs; }
    // The latest save failure (as saveFailed gave it); empty until one fails.
    const QString &lastSaveFailure() const { return m_lastSaveFailure; }

    // The value as stored, with its own type; an invalid QVariant when no domain has it.
    QVariant value(const QString &key) const;
    // Whether the argument or persistent domain has the key: a value someone
    // set, as against a registered default or none.
    bool hasStoredValue(const QString &key) const;

    // Reads that coerce as the original store did; `defaultValue` when no domain
    // has the key or its value cannot be read as the type asked for.
    //   boolValue:    numbers are true when not zero; text "YES"/"true" (any case)
    //                 is true, "NO"/"false" false, numeric text true when not zero.
    //   integerValue: reals are truncated, Booleans are 0 or 1, numeric text is read.
    //   doubleValue:  integers widen, Booleans are 0 or 1, numeric text is read.
    //   stringValue:  numbers as decimal text, Booleans as "1" or "0".
    //   the others:   only a value of exactly that type.
    bool boolValue(const QString &key, bool defaultValue = false) const;
    qlonglong integerValue(const QString &key, qlonglong defaultValue = 0) const;
    double doubleValue(const QString &key, double defaultValue = 0) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;
    QDateTime dateValue(const QString &key, const QDateTime &defaultValue = {}) const;
    QByteArray dataValue(const QString &key, const QByteArray &defaultValue = {}) const;
    QVariantList arrayValue(const QString &key, const QVariantList &defaultValue = {}) const;
    QVariantMap dictionaryValue(const QString &key, const QVariantMap &defaultValue = {}) const;

    // Stores in the persistent domain; an invalid QVariant removes the key. Throws
    // PlatformError ("PropertyList", UnsupportedValue) for a value or key with no
    // property-list form, and PlatformError ("UserDefaults") when read-only.
    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Adds to the registered defaults (replacing keys already registered); throws
    // as set() does for a value with no property-list form.
    void registerDefaults(const QVariantMap &defaults);

    // All three domains merged, as lookups see them.
    QVariantMap dictionaryRepresentation() const;
    // The persistent domain alone, and its wholesale replacement (export, import,
    // reset to factory values); a replacement with an unsupported value changes nothing.
    QVariantMap persistentDomain() const { return m_persistent; }
    void setPersistentDomain(const QVariantMap &domain);

    // Writes unsaved changes now and returns once they, and every save queued
    // before, are on disk; blocks the caller. Throws PlatformError when the file
    // cannot be written.
    void sync();

Q_SIGNALS:
    // value(key) now gives something else; emitted once per key and real change.
    void changed(const QString &key);
    void saveFailed(const QString &description);

private:
    void checkWritable() const;
    void apply(const QStringList &keys, const std::function<void()> &mutation);
    void scheduleSave();
    void saveQuietly();
    void saveInBackground();
    void reportSaveFailure(const QString &description);
    void keepUnreadableFileAside(const QString &problem);

    QString m_domain;
    Access m_access;
    QString m_filePath;
    QVariantMap m_arguments;
    QVariantMap m_persistent;
    QVariantMap m_registered;
    QStringList m_droppedOnLoad;
    QString m_unreadableFileKeptAs;
    QString m_lastSaveFailure;
    bool m_keepExistingFile = false;
    bool m_dirty = false;
    QTimer m_saveTimer;
    std::shared_ptr<SerialExecutor> m_writer; // this domain's file writes, one at a time, in order
};

} // namespace quil
