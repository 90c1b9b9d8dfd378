#pragma once

#include "QuilCore/DistributionChannel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quil {

struct Bundle;

// What the running build is: name, version, build number, commit, channel, system
// and toolchain, with the text forms the start-up banner, the About box, the
// menu-bar panel and the settings show. A plain value. `current()` is made once
// and may then be read from any thread.
//
// At start, before anything reads current():
//     AppVersionInfo::setCommitHashProvider(&BuildStamp::commitHash);
// The banner logs current().diagnosticLine(); an About box shows appName,
// versionAndBuild() and aboutPanelCredits() (or creditsText() as plain text).
struct AppVersionInfo {
    QString appName;
    QString version;
    QString build;
    // Seven lower-case hex digits, or empty when the build has no commit.
    QString commitHash;
    DistributionChannel channel = DistributionChannel::Unsigned;
    // Only for AdHoc builds that carry a provisioning profile.
    std::optional<int> adHocDeviceCount;
    std::optional<QDateTime> profileExpiry;
    QString osDescription;
    QString hardwareModel;
    // The compiler's "major.minor" ("12.2"), "?" when unknown.
    QString xcodeVersion;
    // What the binary was built against ("Qt 6.4.2"), "?" when unknown.
    QString sdkName;

    // The running build, made from Bundle::main() on first use; never remade.
    static const AppVersionInfo &current();
    static AppVersionInfo makeCurrent(const Bundle &bundle);

    // Gives the commit the binary was built from; set once at start, before
    // anything reads current(). A result of "unknown" counts as no commit.
    static void setCommitHashProvider(std::function<QString()> provider);

    // "3.0.0 (412)".
    QString versionAndBuild() const;
    // "QuilVideo v3.0.0 (412) Unsigned": the channel is left out for public releases.
    QString shortDescription() const;
    // "Ver 3.0.0 · Build 412", "Hash 1a2b3c4" (with a commit), the toolchain line,
    // the channel (not for public releases).
    QStringList detailLines() const;
    // "GCC 12.2 · SDK Qt 6.4.2".
    QString toolchainLine() const;
    // detailLines() without the first line, joined by line feeds.
    QString creditsText() const;
    // creditsText() as rich text for the About box: centred, small, in a
    // secondary grey.
    QString aboutPanelCredits() const;
    // One line for the start-up banner and diagnostics, for example
    // "QuilVideo v3.0.0 (412) [1a2b3c4] Unsigned · Debian GNU/Linux 12 (bookworm) · ThinkPad X1 · GCC 12.2 SDK Qt 6.4.2".
    QString diagnosticLine() const;

    static QString currentOSDescription();
    static QString currentHardwareModel();
    // "yyyy-MM-dd" in the system's time zone.
    static QString formatExpiryDate(const QDateTime &date);

    friend bool operator==(const AppVersionInfo &, const AppVersionInfo &) = default;
};

} // namespace quil
