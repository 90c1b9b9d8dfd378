#include "QuilPlatform/UserDefaults.h"

#include "QuilPlatform/FileSystem.h"
#include "QuilPlatform/Async.h"
#include "QuilPlatform/PlatformError.h"
#include "QuilPlatform/PropertyList.h"
#include "QuilPlatform/SerialExecutor.h"
#include "QuilPlatform/StandardPaths.h"
#include "QuilPlatform/SystemJournal.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cerrno>
#include <cmath>
#include <future>
#include <optional>

namespace quil {

namespace {

// QVariant's operator== calls true equal to 1 and 1.0; a setting changes when its type does.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    switch (a.metaType().id()) {
    case QMetaType::QVariantList: {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        return left.size() == right.size() && std::equal(left.cbegin(), left.cend(), right.cbegin(), sameValue);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        if (left.size() != right.size())
            return false;
        for (auto l = left.cbegin(), r = right.cbegin(); l != left.cend(); ++l, ++r) {
            if (l.key() != r.key() || !sameValue(l.value(), r.value()))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

// Brings values to the form they have once written and read back, so that a read
// before a restart gives what a read after it gives; throws for what cannot be stored.
QVariantMap normalized(const QVariantMap &values)
{
    return PropertyList::fromData(PropertyList::toData(values, PropertyList::Format::Xml)).toMap();
}

// A key as a message can show it, control characters made visible.
QString visibleKey(const QString &key)
{
    QString shown;
    for (const QChar c : key) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The stored domain as set() would have kept it. A file may hold what the XML
// the domain is saved in cannot carry (a control character in a key or text of
// a binary list): kept, it would make every later save fail and so lose every
// later change. Such a setting was never written by set(), which refuses it,
// and no code of ours can ask for its key, so it is dropped, and said so in
// `dropped`, rather than rewritten into a value nobody stored.
QVariantMap saveable(const QVariantMap &stored, QStringList &dropped)
{
    try {
        return normalized(stored);
    } catch (const PlatformError &) {
    }
    QVariantMap kept;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        try {
            kept.insert(normalized({{it.key(), it.value()}}));
        } catch (const PlatformError &error) {
            dropped.append(visibleKey(it.key()) + QStringLiteral(": ") + error.description());
        }
    }
    return kept;
}

// "-key value" pairs; a value that reads as a property-list value keeps that type.
QVariantMap argumentDomain(const QStringList &arguments)
{
    QVariantMap domain;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue;
        const QString text = arguments[i + 1];
        QVariant value = text;
        if (text.trimmed().startsWith(QLatin1Char('<'))) {
            try {
                value = PropertyList::fromData("<plist version=\"1.0\">" + text.toUtf8() + "</plist>");
            } catch (const PlatformError &) {
                // Not a property-list value: it stays text.
            }
        }
        domain.insert(argument.mid(1), value);
        ++i;
    }
    return domain;
}

std::optional<double> numberFromText(const QString &text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qlonglong integer = trimmed.toLongLong(&ok);
    if (ok)
        return double(integer);
    const double real = trimmed.toDouble(&ok);
    if (ok)
        return real;
    return std::nullopt;
}

// Toward zero, as the original's integer reads of reals; nothing for a real beyond the integers.
std::optional<qlonglong> truncated(double number)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(number) || number >= limit || number < -limit)
        return std::nullopt;
    return qlonglong(number);
}

[[noreturn]] void refuse(const QString &description)
{
    throw PlatformError(QStringLiteral("UserDefaults"), 1, description);
}

// The writer thread's part of a save: the folder, then the file, atomically.
// `keepExisting`: a file that could be read neither at load nor kept aside is
// never replaced by a save (it may be all the settings there are).
void writeDomain(const QString &folder, const QString &path, const QVariantMap &values, bool keepExisting)
{
    if (keepExisting && QFileInfo::exists(path))
        throw PlatformError(QStringLiteral("UserDefaults"), 2,
                            QStringLiteral("%1 could not be read and is not replaced; move it away to save settings again")
                                .arg(path));
    FileSystem::createFolder(folder);
    PropertyList::writeFile(path, values, PropertyList::Format::Xml);
}

void warn(const QString &line)
{
    qWarning("%s", qUtf8Printable(line));
}

} // namespace

UserDefaults::UserDefaults(const QString &domain, Access access, const QStringList &arguments, QObject *parent)
    : QObject(parent), m_domain(domain), m_access(access), m_arguments(argumentDomain(arguments))
{
    if (domain.isEmpty() || domain.startsWith(QLatin1Char('.')) || domain.contains(QLatin1Char('/'))
        || domain.contains(QChar(0)))
        refuse(QStringLiteral("\"%1\" is not a settings domain name").arg(domain));
    m_filePath = StandardPaths::preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist");

    // A missing file is an empty domain. So is an unreadable one, but it is
    // first kept aside under a dated name, so that no save overwrites what it held.
    if (QFileInfo::exists(m_filePath)) {
        QString problem;
        try {
            const QVariant stored = PropertyList::readFile(m_filePath);
            if (stored.metaType().id() == QMetaType::QVariantMap)
                m_persistent = saveable(stored.toMap(), m_droppedOnLoad);
            else
                problem = QStringLiteral("it holds no dictionary");
        } catch (const PlatformError &error) {
            problem = error.description();
        }
        // Only a file is kept aside; anything else in its place makes saves fail, as they say.
        if (!problem.isEmpty() && access == Access::ReadWrite && QFileInfo(m_filePath).isFile())
            keepUnreadableFileAside(problem);
    }
    if (!m_droppedOnLoad.isEmpty()) {
        const SystemJournal journal(QStringLiteral("QuilPlatform"), QStringLiteral("UserDefaults"));
        for (const QString &what : std::as_const(m_droppedOnLoad))
            journal.send(SystemJournal::Priority::Error,
                         QStringLiteral("setting dropped on load from %1: %2").arg(m_filePath, what));
    }

    if (access == Access::ReadWrite)
        m_writer = std::make_shared<SerialExecutor>(QStringLiteral("quil.defaults"));
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, &UserDefaults::saveInBackground);
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &UserDefaults::saveQuietly);
}

UserDefaults::~UserDefaults()
{
    saveQuietly();
}

QVariant UserDefaults::value(const QString &key) const
{
    if (auto it = m_arguments.constFind(key); it != m_arguments.cend())
        return *it;
    if (auto it = m_persistent.constFind(key); it != m_persistent.cend())
        return *it;
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    return m_arguments.contains(key) || m_persistent.contains(key);
}

bool UserDefaults::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant stored = value(key);
    switch (stored.metaType().id()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::LongLong:
        return stored.toLongLong() != 0;
    case QMetaType::Double:
        return stored.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = stored.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        if (const auto number = numberFromText(text))
            return *number != 0;
        return defaultValue;
    }
    default:
        return defaultValue;
    }
}

qlonglong UserDefaults::integerValue(const QString &key, qlonglong defaultValue) const
{
    const QVariant stored = value(key);
    switch (stored.metaType().id()) {
    case QMetaType::Bool:
        return stored.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return stored.toLongLong();
    case QMetaType::Double:
        return truncated(stored.toDouble()).value_or(defaultValue);
    case QMetaType::QString: {
        bool ok = false;
        const qlonglong integer = stored.toString().trimmed().toLongLong(&ok);
        if (ok)
            return integer;
        const auto number = numberFromText(stored.toString());
        return number ? truncated(*number).value_or(defaultValue) : defaultValue;
    }
    default:
        return defaultValue;
    }
}

double UserDefaults::doubleValue(const QString &key, double defaultValue) const
{
    const QVariant stored = value(key);
    switch (stored.metaType().id()) {
    case QMetaType::Bool:
        return stored.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return double(stored.toLongLong());
    case QMetaType::Double:
        return stored.toDouble();
    case QMetaType::QString:
        return numberFromText(stored.toString()).value_or(defaultValue);
    default:
        return defaultValue;
    }
}

QString UserDefaults::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant stored = value(key);
    switch (stored.metaType().id()) {
    case QMetaType::QString:
        return stored.toString();
    case QMetaType::Bool:
        return stored.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(stored.toLongLong());
    case QMetaType::Double:
        return QString::number(stored.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return defaultValue;
    }
}

QDateTime UserDefaults::dateValue(const QString &key, const QDateTime &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.metaType().id() == QMetaType::QDateTime ? stored.toDateTime() : defaultValue;
}

QByteArray UserDefaults::dataValue(const QString &key, const QByteArray &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.metaType().id() == QMetaType::QByteArray ? stored.toByteArray() : defaultValue;
}

QVariantList UserDefaults::arrayValue(const QString &key, const QVariantList &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.metaType().id() == QMetaType::QVariantList ? stored.toList() : defaultValue;
}

QVariantMap UserDefaults::dictionaryValue(const QString &key, const QVariantMap &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.metaType().id() == QMetaType::QVariantMap ? stored.toMap() : defaultValue;
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    checkWritable();
    const QVariant stored = normalized({{key, value}}).value(key);
    if (auto it = m_persistent.constFind(key); it != m_persistent.cend() && sameValue(*it, stored))
        return;
    apply({key}, [&] { m_persistent.insert(key, stored); });
    scheduleSave();
}

void UserDefaults::remove(const QString &key)
{
    checkWritable();
    if (!m_persistent.contains(key))
        return;
    apply({key}, [&] { m_persistent.remove(key); });
    scheduleSave();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    const QVariantMap values = normalized(defaults);
    apply(values.keys(), [&] { m_registered.insert(values); });
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QVariantMap merged = m_registered;
    merged.insert(m_persistent);
    merged.insert(m_arguments);
    return merged;
}

void UserDefaults::setPersistentDomain(const QVariantMap &domain)
{
    checkWritable();
    const QVariantMap values = normalized(domain);
    if (sameValue(values, m_persistent))
        return;
    QStringList keys = m_persistent.keys() + values.keys();
    keys.removeDuplicates();
    apply(keys, [&] { m_persistent = values; });
    scheduleSave();
}

void UserDefaults::sync()
{
    if (isReadOnly())
        return;
    m_saveTimer.stop();
    std::function<void()> write = [] {}; // nothing unsaved: only wait for the writes queued before
    if (m_dirty) {
        m_dirty = false;
        write = [folder = StandardPaths::preferences(), path = m_filePath, values = m_persistent,
                 keep = m_keepExistingFile] { writeDomain(folder, path, values, keep); };
    }
    // Queued behind the background saves, so it is never overtaken by one of them.
    std::promise<void> written;
    m_writer->post([&written, &write] {
        try {
            write();
            written.set_value();
        } catch (...) {
            written.set_exception(std::current_exception());
        }
    });
    try {
        written.get_future().get();
    } catch (...) {
        m_dirty = true; // tried again with the next change or sync()
        throw;
    }
}

void UserDefaults::saveInBackground()
{
    if (!m_dirty || isReadOnly())
        return;
    m_dirty = false;
    m_writer->post([self = QPointer<UserDefaults>(this), folder = StandardPaths::preferences(), path = m_filePath,
                    values = m_persistent, keep = m_keepExistingFile] {
        QString failure;
        try {
            writeDomain(folder, path, values, keep);
            return;
        } catch (const PlatformError &error) {
            failure = error.description();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        runOnMain([self, failure] {
            if (!self)
                return;
            self->m_dirty = true;
            self->reportSaveFailure(failure);
        });
    });
}

void UserDefaults::checkWritable() const
{
    if (isReadOnly())
        refuse(QStringLiteral("the settings of \"%1\" are read-only here").arg(m_domain));
}

// Runs `mutation` and announces each of `keys` whose looked-up value it changed.
void UserDefaults::apply(const QStringList &keys, const std::function<void()> &mutation)
{
    QVariantList before;
    before.reserve(keys.size());
    for (const QString &key : keys)
        before.append(value(key));
    mutation();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!sameValue(before[i], value(keys[i])))
            Q_EMIT changed(keys[i]);
    }
}

void UserDefaults::scheduleSave()
{
    m_dirty = true;
    m_saveTimer.start();
}

void UserDefaults::saveQuietly()
{
    try {
        sync();
    } catch (const PlatformError &error) {
        reportSaveFailure(error.description());
    }
}

void UserDefaults::reportSaveFailure(const QString &description)
{
    m_lastSaveFailure = description;
    warn(QStringLiteral("settings of %1 not saved: %2").arg(m_domain, description));
    Q_EMIT saveFailed(description);
}

void UserDefaults::keepUnreadableFileAside(const QString &problem)
{
    const QString base =
        m_filePath + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        try {
            FileSystem::rename(m_filePath, target, FileSystem::Overwrite::Refuse);
            m_unreadableFileKeptAs = target;
            warn(QStringLiteral("settings file %1 could not be read (%2); kept aside as %3, starting from the defaults")
                     .arg(m_filePath, problem, target));
            return;
        } catch (const PlatformError &error) {
            if (error.code() == EEXIST && n < 1000)
                continue;
            m_keepExistingFile = true;
            warn(QStringLiteral("settings file %1 could not be read (%2) nor kept aside (%3); it is not replaced")
                     .arg(m_filePath, problem, error.description()));
            return;
        }
    }
}

} // namespace quil
