#pragma once

#include "Common/StandardDefaults.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quil {

class RecordingPipeline;
class UserDefaults;

// Which composing engine can work: the external script lumeWard.sh (which
// needs the ffmpeg program) or the built-in engine. Keeps no state: every
// call looks at the settings and the disk afresh. Main thread (it reads the
// standard defaults); the look-ups are a few stat calls.
class PipelineProvider {
public:
    // What keeps the script engine from working.
    struct ScriptProblem {
        bool ffmpegMissing = false;
        bool scriptMissing = false;
        QStringList ffmpegPathsChecked;

        // "ffmpeg and lumeWard.sh not found", "ffmpeg not found" or "lumeWard.sh not found".
        QString missingText() const;
        QString alertTitle() const;     // "WARNING! " + what is missing
        QString fallbackNotice() const; // what is missing + " — using the built-in encoder"
        QString message() const;        // the paragraphs of the warning

        friend bool operator==(const ScriptProblem &, const ScriptProblem &) = default;
    };

    // The engine chosen from "prefPipelineMode" and what is installed.
    struct Selection {
        std::shared_ptr<const RecordingPipeline> pipeline;
        // "AVFoundation (forced)", "AVFoundation (script requested but
        // unavailable)", "script: lumeWard.sh (<its folder>)" or "AVFoundation".
        QString descriptionText;
    };

    static Selection select(const UserDefaults &defaults = StandardDefaults::shared());

    // Where ffmpeg is looked for, in this order: the original's two places,
    // then Debian's.
    static QStringList ffmpegPaths();
    // The folders put before the script engine's search path: the original's
    // two, then Debian's.
    static QStringList extraSearchPath();

    // Nothing when "prefPipelineMode" is "avfoundation" or nothing is missing.
    static std::optional<ScriptProblem> scriptProblem(const UserDefaults &defaults = StandardDefaults::shared());
    // "QuilVideo/lumeWard.sh" in the application support folder when present
    // (executable or not) and owned by this user or root and writable by
    // nobody else, else the application's own Scripts/lumeWard.sh, else
    // lumeWard.sh at the top of its resources. A refused script is logged.
    static std::optional<QString> scriptURL();
    // False when "debugPretendFFmpegMissing" is on; else whether one of
    // ffmpegPaths() is an executable file.
    static bool ffmpegAvailable(const UserDefaults &defaults = StandardDefaults::shared());
    // The chapters' names in the master content folder, without extension.
    static constexpr auto kLeadInName = "Chapter1";
    static constexpr auto kLeadOutName = "Chapter3";
    // The chapter movie `name` in `folder`: ".mov" first, then ".mp4". A lead-in
    // or lead-out kept as "intro"/"outro" (.mov or .mp4) is never used, and is
    // logged once per file so that the operator hears why.
    static std::optional<QString> chapterURL(const QString &name, const QString &folder);
};

} // namespace quil
