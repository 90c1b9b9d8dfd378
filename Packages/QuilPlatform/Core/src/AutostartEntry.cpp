/*
 * Keeps a desktop file in an autostart folder that starts the application at login. Writing quotes
 * the command for Exec and then escapes it for the file; status reads the file back, undoes both
 * layers and compares the program with the configured command. The file on disk is the only record
 * of the registration, so a change made to it by someone else shows up at the next call.
 * Registering and unregistering first check the owner key and throw when it doesn't hold this
 * application's id.
 */
#include "QuilPlatform/AutostartEntry.h"

#include "QuilPlatform/FileSystem.h"
#include "QuilPlatform/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace quil {

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");
// Marks an entry as written by us: nothing without it is replaced or removed.
const QString kOwnerKey = QStringLiteral("X-Quil-Owner");
// Shared by both directions: quoteArgument puts quotes around an argument holding one of these,
// and parseExecValue refuses them outside quotes. The percent sign is missing because it is
// doubled instead of quoted.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Inside quotes a backslash may stand only before one of these, both when writing and when
// reading.
const QString kEscapedInQuotes = QStringLiteral("\"`$\\");

// The keys of the [Desktop Entry] group; nothing when the file has no such group.
std::optional<QHash<QString, QString>> readDesktopEntry(const QByteArray &data)
{
    QHash<QString, QString> keys;
    bool inGroup = false;
    bool sawGroup = false;
    for (const QByteArray &raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == kGroup;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        // Covers a line without an equals sign (-1) and one with an empty key (0), besides lines
        // of other groups.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of several equal keys wins.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!sawGroup)
        return std::nullopt;
    return keys;
}

// The outer layer of an Exec value and the only one of Name; unescapeString reverses it.
QString escapeString(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

std::optional<QString> unescapeString(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // A backslash at the very end escapes nothing, so the whole value is refused.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        // Left for the Exec rules, which give a backslash its own meanings inside quotes.
        default: out += QLatin1Char('\\'); out += text[i];
        }
    }
    return out;
}

// The inner layer of an Exec value, for one argument. The need for quotes is judged on the
// argument itself, and an empty one becomes a pair of quotes so that it isn't lost between spaces.
// For example, 50% off turns into "50%% off".
QString quoteArgument(const QString &argument)
{
    QString doubled = argument;
    doubled.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) { return kReserved.contains(c); });
    if (!needsQuotes)
        return doubled;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : doubled) {
        if (kEscapedInQuotes.contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

bool sameProgram(const QString &a, const QString &b)
{
    const QFileInfo left(a);
    const QFileInfo right(b);
    // Canonical paths see through symbolic links but are empty for missing files, so without this
    // check two missing programs would count as the same.
    if (!left.exists() || !right.exists())
        return false;
    return left.canonicalFilePath() == right.canonicalFilePath();
}

bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

} // namespace

AutostartEntry::AutostartEntry(QString appId, QString name, QStringList command, QString folder)
    : m_appId(std::move(appId))
    , m_name(std::move(name))
    , m_command(std::move(command))
    , m_folder(std::move(folder))
{
}

QString AutostartEntry::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartEntry::path() const
{
    return FileSystem::childPath(m_folder, m_appId + QStringLiteral(".desktop"));
}

AutostartEntry::Status AutostartEntry::status() const
{
    QFile file(path());
    if (!file.exists())
        return Status::NotRegistered;
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotFound;
    const auto keys = readDesktopEntry(file.readAll());
    if (!keys)
        return Status::NotFound;
    // Checked before Exec, so an entry that was switched off is reported as such even when it
    // names another program.
    if (isTrue(keys->value(QStringLiteral("Hidden"))) ||
        keys->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return Status::RequiresApproval;
    const auto arguments = parseExecValue(keys->value(QStringLiteral("Exec")));
    // Only the program is compared; other arguments may differ from the configured command.
    if (!arguments || arguments->isEmpty() || m_command.isEmpty() || !sameProgram(arguments->first(), m_command.first()))
        return Status::NotFound;
    return Status::Enabled;
}

void AutostartEntry::registerEntry() const
{
    const QString target = path();
    if (QFileInfo::exists(target)) {
        QFile file(target);
        const auto keys = file.open(QIODevice::ReadOnly) ? readDesktopEntry(file.readAll()) : std::nullopt;
        // A file that can't be opened or has no desktop group counts as foreign too, and is never
        // overwritten.
        if (!keys || keys->value(kOwnerKey) != m_appId)
            throw PlatformError(QStringLiteral("Autostart"), EEXIST,
                                QStringLiteral("%1 was not written by this application and is left unchanged; remove it "
                                               "to let the application start itself at login")
                                    .arg(target));
        // An entry that was switched off stays so: rewriting it would turn it on again.
        if (status() == Status::RequiresApproval)
            return;
    }
    QString text = kGroup + QLatin1Char('\n');
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + escapeString(m_name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execValue(m_command) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    text += kOwnerKey + QLatin1Char('=') + m_appId + QLatin1Char('\n');
    // The folder may not exist yet, and the file is written into it next.
    FileSystem::createFolder(m_folder);
    FileSystem::writeAtomically(target, text.toUtf8());
}

void AutostartEntry::unregisterEntry() const
{
    const QString target = path();
    QFile file(target);
    // Nothing to remove counts as success, so this can be called repeatedly.
    if (!file.exists())
        return;
    const auto keys = file.open(QIODevice::ReadOnly) ? readDesktopEntry(file.readAll()) : std::nullopt;
    file.close();
    if (!keys || keys->value(kOwnerKey) != m_appId)
        throw PlatformError(QStringLiteral("Autostart"), EEXIST,
                            QStringLiteral("%1 was not written by this application and is left in place").arg(target));
    if (!file.remove())
        throw PlatformError(QStringLiteral("File"), file.error(),
                            QStringLiteral("remove %1: %2").arg(target, file.errorString()));
}

// Quoting has to come before escaping, since the reader undoes them in the opposite order. The
// argument a$b is quoted as "a\$b" and then stored as "a\\$b".
QString AutostartEntry::execValue(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << quoteArgument(argument);
    return escapeString(quoted.join(QLatin1Char(' ')));
}

// Splits a stored Exec value into arguments, or returns nothing when it breaks the quoting rules.
// The string escapes are undone first, over the whole value, because the backslashes they leave
// behind belong to the quoting.
std::optional<QStringList> AutostartEntry::parseExecValue(const QString &fileValue)
{
    const auto unescaped = unescapeString(fileValue);
    if (!unescaped)
        return std::nullopt;
    const QString &value = *unescaped;
    QStringList arguments;
    QString current;
    // Tells an empty quoted argument, which is kept, from a run of blanks, which yields none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i == value.size() || !kEscapedInQuotes.contains(value[i]))
                    return std::nullopt;
                current += value[i];
            } else if (c == QLatin1Char('%')) {
                // Within quotes only a doubled percent sign is accepted; a field code there makes
                // the value invalid.
                if (++i == value.size() || value[i] != QLatin1Char('%'))
                    return std::nullopt;
                current += c;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c == QLatin1Char('%')) {
            if (++i == value.size())
                return std::nullopt;
            // A field code (%u, %f, ...) stands for nothing at login.
            if (value[i] == QLatin1Char('%')) {
                // Only a doubled percent sign starts an argument. A dropped field code doesn't, so
                // app %u gives the single argument app.
                current += c;
                inArgument = true;
            }
        } else if (kReserved.contains(c)) {
            // Reserved characters are only allowed inside quotes.
            return std::nullopt;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The value ended before its closing quote.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    return arguments;
}

} // namespace quil
