/*
 * Collects facts about the build, the settings and the machine into one value and turns them into
 * label and value rows or plain text. The work comes in two steps: read() leaves each folder's
 * existence and the host empty, and checkSlowFacts() fills them in. The row methods can be called
 * before, between or after these steps, because whatever is still empty shows as the pending mark.
 * text() is assembled from the same rows, so a copied report agrees with the tables.
 */
#include "Settings/SupportDiagnostics.h"

#include "Settings/SettingsImportStore.h"
#include "Settings/VersionFooterLink.h"
#include "Common/AppPrefs.h"

#include <QuilBuildInfoKit/BuildInfoRow.h>
#include <QuilPlatform/SystemInfo.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>

namespace quil {

namespace {

const QString kPending = QStringLiteral("…");

// Trims first, so blank text counts as missing: both "  " and " ? " give "unknown", while " abc "
// gives "abc".
QString orUnknown(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("?") ? QStringLiteral("unknown") : trimmed;
}

// A titled block starts with a line break; as the text before it already ends in one, this leaves
// a blank line above the title. An empty title adds neither, which suits the first block, since
// text() has already written the blank line.
void appendBlock(QString &text, const QString &title, const SupportDiagnostics::Rows &rows)
{
    if (!title.isEmpty())
        text += QLatin1Char('\n') + title + QLatin1Char('\n');
    for (const auto &[label, value] : rows)
        text += label + QStringLiteral(": ") + value + QLatin1Char('\n');
}

} // namespace

SupportDiagnostics SupportDiagnostics::read(const QString &modeName, const Rows &extraRows,
                                            const UserDefaults &defaults, const QDateTime &now)
{
    SupportDiagnostics facts;
    const AppVersionInfo &version = AppVersionInfo::current();
    facts.diagnosticLine = version.diagnosticLine();
    facts.runningOn = VersionFooterLink::processorFamily();
    facts.modeName = modeName;
    facts.busListening = AppPrefs::interfaceWithQuil(defaults);
    facts.displays = int(QGuiApplication::screens().size());
    facts.settingsLine = SettingsImportStore::lastImportLine(SettingsImportStore::lastImportRecord(defaults));
    facts.extraRows = extraRows;
    // The folders keep this order in the table. Each is added with an empty `exists`, so
    // folderValue() shows it as pending until checkSlowFacts() has run.
    const std::pair<const char *, const char *> folderKeys[] = {
        {"Main Images", AppPrefs::kOriginalVideosFolderKey},
        {"Web upload", AppPrefs::kForWebUploadFolderKey},
        {"Burn folder", AppPrefs::kToBeBurnedFolderKey},
    };
    for (const auto &[label, key] : folderKeys)
        facts.folders.append({QString::fromUtf8(label), AppPrefs::folderURL(QString::fromLatin1(key), defaults), {}});
    // The signing rows are worked out here for the given `now` and stored, so they do not change
    // however long the value is kept.
    facts.buildSigning = buildSigningRows(version, SigningInfo::current(), now);
    return facts;
}

void SupportDiagnostics::checkSlowFacts()
{
    // A folder on a network share that went away can hold a stat for long.
    for (Folder &folder : folders)
        folder.exists = QFileInfo::exists(folder.path);
    // Set last, because isComplete() looks only at the host: once it is there, the folders have
    // been checked too.
    host = readHost();
}

bool SupportDiagnostics::isComplete() const
{
    return host.has_value();
}

SupportDiagnostics::Rows SupportDiagnostics::rows() const
{
    Rows result{
        {QStringLiteral("Running on"), runningOn},
        {QStringLiteral("Mode"), modeName},
        {QStringLiteral("QUIL bus"), busText(busListening)},
        {QStringLiteral("Displays"), QString::number(displays)},
    };
    // Without a recorded import the row is left out rather than shown empty, so callers cannot
    // count on fixed row positions.
    if (settingsLine)
        result.append({QStringLiteral("Settings"), *settingsLine});
    result += extraRows;
    for (const Folder &folder : folders)
        result.append({folder.label, folderValue(folder)});
    return result;
}

SupportDiagnostics::Rows SupportDiagnostics::hostRows() const
{
    // Takes a pointer to a Host member, so the test for a host not read yet stands in one place
    // for all five rows.
    const auto value = [this](QString Host::*field) { return host ? (*host).*field : kPending; };
    return {
        {QStringLiteral("Host"), value(&Host::name)},
        {QStringLiteral("OS"), value(&Host::os)},
        {QStringLiteral("Kernel"), value(&Host::kernel)},
        {QStringLiteral("Architecture"), value(&Host::architecture)},
        {QStringLiteral("Model"), value(&Host::model)},
    };
}

QString SupportDiagnostics::text() const
{
    QString text = QStringLiteral("Support Diagnostics\n") + diagnosticLine + QStringLiteral("\n\n");
    appendBlock(text, {}, rows());
    appendBlock(text, QStringLiteral("Build & Signing"), buildSigning);
    appendBlock(text, QStringLiteral("System"), hostRows());
    return text;
}

QString SupportDiagnostics::busText(bool listening)
{
    return listening ? QStringLiteral("listening") : QStringLiteral("OFF — prefInterfaceWithQuil (Sales play/stop still on)");
}

QString SupportDiagnostics::folderValue(const Folder &folder)
{
    // Tests whether the optional holds an answer, not the answer itself; a folder known to be
    // missing holds false and goes on to the line below.
    if (!folder.exists)
        return kPending + QLatin1Char(' ') + folder.path;
    return (*folder.exists ? QStringLiteral("✓ ") : QStringLiteral("✗ MISSING ")) + folder.path;
}

SupportDiagnostics::Rows SupportDiagnostics::buildSigningRows(const AppVersionInfo &version,
                                                              const std::optional<SigningInfo> &signing,
                                                              const QDateTime &now)
{
    Rows rows{
        {QStringLiteral("Channel"), displayName(version.channel)},
        {QStringLiteral("Commit"), version.commitHash.isEmpty() ? QStringLiteral("none") : version.commitHash},
        {QStringLiteral("Toolchain"), version.toolchainLine()},
    };
    // Without signing details the table ends here with four rows; with them it has eight.
    if (!signing) {
        rows.append({QStringLiteral("Signing"), QStringLiteral("No provisioning profile is embedded in this build.")});
        return rows;
    }
    const ProvisioningProfile &profile = signing->profile;
    rows.append({QStringLiteral("Profile type"), displayName(profile.kind())});
    rows.append({BuildInfoRow::labelText(*signing), BuildInfoRow::summaryText(*signing, now)});
    rows.append({QStringLiteral("Profile name"), profile.name});
    // Either part may be absent: name "Studio" and ID "AB12" give "Studio (AB12)", the ID alone
    // gives "(AB12)", and neither gives "unknown".
    QStringList team;
    if (profile.teamName)
        team.append(*profile.teamName);
    if (signing->teamID)
        team.append(QLatin1Char('(') + *signing->teamID + QLatin1Char(')'));
    rows.append({QStringLiteral("Team"), team.isEmpty() ? QStringLiteral("unknown") : team.join(QLatin1Char(' '))});
    rows.append({QStringLiteral("App ID"), signing->effectiveApplicationIdentifier().value_or(QStringLiteral("unknown"))});
    return rows;
}

SupportDiagnostics::Host SupportDiagnostics::readHost()
{
    // QSysInfo reads /etc/os-release and uname; the model is the firmware's DMI name.
    return {
        orUnknown(QSysInfo::machineHostName()),
        orUnknown(SystemInfo::osDescription()),
        orUnknown(QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()),
        orUnknown(QSysInfo::currentCpuArchitecture()),
        orUnknown(SystemInfo::hardwareModel()),
    };
}

} // namespace quil
