#pragma once

#include "Common/StandardDefaults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quil {

class UserDefaults;

// Read-only access to the companion photo system's settings: its Main Images
// Folder roots, the folders of its photo station's folder keys and its
// processor's print-to-file sets, with the path normalisation and overlap
// tests that keep our clean-up off its folders. No state: every call reads the
// companion's preference files afresh and never writes them; nothing throws or
// logs, every problem ends in nothing or an empty list. Any thread may call
// the functions that take a CompanionDomains; the defaulted argument reads our
// own settings, so a caller off the main thread takes CompanionDomains there first.
namespace QuilPrintToFileSets {

// Where the companion applications keep their settings: their preference
// domains, read as XML or binary property lists at
// StandardPaths::preferences() + "/<domain>.plist".
struct CompanionDomains {
    static constexpr auto kPhotoStationDomainKey = "prefQuilMorvanexPreferencesDomain";
    static constexpr auto kProcessorDomainKey = "prefQuilProcessorPreferencesDomain";
    static constexpr auto kDefaultPhotoStationDomain = "org.quil.QUIL-Morvanex";
    static constexpr auto kDefaultProcessorDomain = "org.quil.QUIL-Processor";

    QString photoStation;
    QString processor;

    // The two settings as texts, else their defaults.
    static CompanionDomains fromSettings(const UserDefaults &defaults = StandardDefaults::shared());
    friend bool operator==(const CompanionDomains &, const CompanionDomains &) = default;
};

// One enabled print-to-file set of the companion processor.
struct PrintToFileSet {
    QString name; // also its identity
    QString path; // the set's output folder
    QVariantMap properties;

    // The "uploadFolder" property when it is a non-empty text other than the
    // companion's "Do NOT upload to Web" marker.
    std::optional<QString> uploadSite() const;
    friend bool operator==(const PrintToFileSet &, const PrintToFileSet &) = default;
};

// A folder that the companion photo station keeps under a folder key.
struct CompanionFolder {
    QString path;
    bool enabled = false; // as the companion archived it
    friend bool operator==(const CompanionFolder &, const CompanionFolder &) = default;
};

// The companion's own fixed Main Images Folder, under the shared folder.
QString fixedMainImagesFolderRoot();

// A leading "~" expanded, made absolute, "." and ".." removed, symbolic links
// resolved (as far as the path exists) and a final "/" dropped; "/" stays.
QString normalizedPath(const QString &path);

// The fixed root and the folder of "prefSavedFolderMainImages", normalised and
// distinct (order not defined).
QStringList mainImagesFolderRoots(const CompanionDomains &domains = CompanionDomains::fromSettings());

// `path` (normalised here) equals, lies inside or contains one of `roots`
// (compared as given: pass normalised roots). Letter case counts.
bool overlapsAnyRoot(const QString &path, const QStringList &roots);
// The same without "contains": a folder that holds a root is not inside it.
bool isInsideAnyRoot(const QString &path, const QStringList &roots);

// The folder archived under `key` in the photo station's settings; nothing
// when the key is missing, holds no archive of a saved folder, or names no
// local folder. Folder bookmarks do not resolve here: a folder saved only as
// a bookmark gives nothing.
std::optional<CompanionFolder> companionFolderPath(const QString &key,
                                                   const CompanionDomains &domains = CompanionDomains::fromSettings());

// The processor's enabled sets that have a name and a folder, in stored order.
QList<PrintToFileSet> load(const CompanionDomains &domains = CompanionDomains::fromSettings());
// The first loaded set named exactly `name`.
std::optional<PrintToFileSet> setNamed(const QString &name,
                                       const CompanionDomains &domains = CompanionDomains::fromSettings());

// Whether a decoded archived value holds only dictionaries, texts and numbers
// (Booleans included), the kinds the companion keeps in its property lists.
bool holdsOnlyPropertyValues(const QVariant &value);

// All settings of a companion domain as its file holds them now; nothing when
// the domain is not a plain name or its file is missing or unreadable.
std::optional<QVariantMap> companionPreferences(const QString &domain);

} // namespace QuilPrintToFileSets

} // namespace quil
