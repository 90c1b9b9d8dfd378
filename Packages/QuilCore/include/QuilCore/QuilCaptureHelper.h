#pragma once

#include <QuilPlatform/ApplicationLauncher.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// The photo system's camera helper applications, one per camera make; each
// exchanges files with the photo system through its own shared folder. A
// plain value; any thread.
class QuilCaptureHelper {
public:
    enum class Kind { Canon, Nikon };

    // Whether the helper was already running (then nothing was started).
    struct LaunchResult {
        ApplicationLauncher::RunningApplication application;
        bool wasRunning = false;
        friend bool operator==(const LaunchResult &, const LaunchResult &) = default;
    };

    explicit QuilCaptureHelper(Kind kind) : m_kind(kind) {}

    // "canon" and "nikon", exactly; any other text is no helper.
    static std::optional<QuilCaptureHelper> fromText(const QString &text);
    static QList<QuilCaptureHelper> allCases(); // canon, then nikon

    Kind kind() const { return m_kind; }
    QString text() const;
    QString bundleIdentifier() const;
    // The installed program, a fixed path.
    QString programPath() const;
    // "QuilCanon" or "QuilNikon" in the shared folder.
    QString sharedFolder() const;

    // Finds the helper running, else starts it with no arguments. Throws
    // AppLaunchError when it is not installed, PlatformError when it cannot start.
    LaunchResult launch(bool activates) const;

    // A running instance is returned as it is (neither activated nor given the
    // arguments); else the program is started with `arguments`, never through
    // a shell. The desktop brings a newly started program forward itself, so
    // `activates` changes nothing here.
    static LaunchResult launchApplication(const QString &bundleIdentifier, const QString &programPath,
                                          const QStringList &arguments, bool activates);

    friend bool operator==(const QuilCaptureHelper &, const QuilCaptureHelper &) = default;

private:
    Kind m_kind;
};

} // namespace quil
