#pragma once

#include <QuilVideoCore/RecordingJob.h>

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quil {

class UserDefaults;

// The upload copy of a saved master: the master and its thumbnail copied as
// one pair (with the upload station's info) into the destination the job fixed
// at record start, or, when none could be fixed then, the one the settings name
// now. Owned by the job manager; main thread only, the copy itself runs off it.
class JobUploads {
public:
    struct Setup {
        std::function<UserDefaults &()> defaults;
        // The job manager's named steps ("uploadCopied").
        std::function<void(const char *step)> checkpoint;
    };

    struct UploadCopyAnswer {
        // Nothing when no copy was wanted or it succeeded; else the problem in one sentence.
        std::optional<QString> problem;
        // The copy itself failed (not skipped for want of a thumbnail or a
        // destination): the job is kept and tried again.
        bool failed = false;
    };

    explicit JobUploads(Setup setup);

    QCoro::Task<UploadCopyAnswer> uploadCopy(QUrl master, RecordingJob job);

private:
    Setup m_setup;
};

} // namespace quil
