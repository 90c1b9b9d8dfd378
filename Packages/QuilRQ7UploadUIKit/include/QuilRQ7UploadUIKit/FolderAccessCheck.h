#pragma once

#include "QuilRQ7UploadUIKit/FolderAccessProblem.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quil {

// Reads whether an upload folder can be listed without ever blocking the main
// thread: the listing runs on the thread pool, its answer is kept per folder,
// and a listing that hangs (a stalled network share) is given up after a
// time-out; no second listing of that folder starts while one still hangs.
// Main thread.
class FolderAccessCheck : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTimeout{3};
    // Lists a folder; blocking. FolderAccessProblem::check unless a test sets another.
    using Lister = std::function<std::optional<FolderAccessProblem>(const QString &folder)>;

    struct Options {
        Clock *clock = nullptr; // the system clock when unset
        std::chrono::nanoseconds timeout = kTimeout;
        Lister lister;
    };

    explicit FolderAccessCheck(QObject *parent = nullptr);
    FolderAccessCheck(Options options, QObject *parent = nullptr);
    ~FolderAccessCheck() override;

    // The last answer for `folder`: none when it never answered; inside it,
    // the problem, or none when the folder reads fine.
    std::optional<std::optional<FolderAccessProblem>> answer(const QString &folder) const;
    // Starts a listing of `folder` unless one is still running for it.
    void request(const QString &folder);
    bool isListing(const QString &folder) const { return m_listing.contains(folder); }

Q_SIGNALS:
    // A listing answered; the answer is kept.
    void answered(const QString &folder);
    // A listing took longer than the time-out; it may still answer later.
    void timedOut(const QString &folder);

private:
    void finish(const QString &folder, const std::optional<FolderAccessProblem> &problem);
    QCoro::Task<> giveUpLater(QString folder, CancelToken token);

    Clock &m_clock;
    std::chrono::nanoseconds m_timeout;
    Lister m_lister;
    QHash<QString, std::optional<FolderAccessProblem>> m_answers;
    QSet<QString> m_listing;
    QHash<QString, AsyncTask *> m_deadlines; // owned; one per folder being listed
};

} // namespace quil
