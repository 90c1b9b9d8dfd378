#pragma once

#include <QuilBuildInfoKit/SigningInfo.h>
#include <QuilCore/AppVersionInfo.h>

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace quil {

class UserDefaults;

// What the support diagnostics sheet shows and copies: the build's one-line
// summary, the support table (processor, mode, station bus, displays, last
// settings import, the caller's rows, the three main folders), the build and
// signing details, and the host the station runs on. A plain value: read()
// takes what the settings and the screens give on the main thread, and
// checkSlowFacts() adds, on any other thread, what touches the disks.
struct SupportDiagnostics {
    using Rows = QList<QPair<QString, QString>>;

    struct Folder {
        QString label;
        QString path;
        // Unknown until checked.
        std::optional<bool> exists;
    };

    // The machine as Linux describes it; "unknown" where it says nothing.
    struct Host {
        QString name;
        QString os;
        QString kernel;
        QString architecture;
        QString model;
    };

    QString diagnosticLine;
    QString runningOn;
    QString modeName;
    bool busListening = true;
    int displays = 0;
    std::optional<QString> settingsLine;
    Rows extraRows;
    QList<Folder> folders;
    Rows buildSigning;
    std::optional<Host> host;

    // Main thread: everything but whether the folders exist and the host.
    static SupportDiagnostics read(const QString &modeName, const Rows &extraRows, const UserDefaults &defaults,
                                   const QDateTime &now);
    // Blocking (file system, /etc, /proc, /sys): fills what read() left open.
    void checkSlowFacts();
    bool isComplete() const;

    // The support table in display order.
    Rows rows() const;
    // Host, OS, Kernel, Architecture and Model; "…" while not read yet.
    Rows hostRows() const;
    // The whole sheet as plain text: title, summary line, then the support
    // table, "Build & Signing" and "System" blocks, one "label: value" a line.
    QString text() const;

    static QString busText(bool listening);
    // "✓ " or "✗ MISSING " before the path; "… " while not checked.
    static QString folderValue(const Folder &folder);
    // Channel, commit and toolchain, then the embedded profile's type, summary,
    // name, team and App ID, or that the build embeds none.
    static Rows buildSigningRows(const AppVersionInfo &version, const std::optional<SigningInfo> &signing,
                                 const QDateTime &now);
    static Host readHost();
};

} // namespace quil
