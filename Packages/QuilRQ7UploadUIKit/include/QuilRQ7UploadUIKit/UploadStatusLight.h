#pragma once

#include "QuilRQ7UploadUIKit/FolderAccessProblem.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>
#include <QuilUIKit/StatusLight.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QFrame;

namespace quil {

class FolderAccessCheck;

// The generic upload indicator: a host hands it a snapshot of an upload queue,
// a short destination name ("Cloud") and a few callbacks; it shows one of the
// status light's four states with the counts as bubbles, explains itself in
// its tooltip, and opens a popover with the counts, the reason for any trouble
// and the buttons that fix it. It writes a log line under the host's category
// for every state change and every press. It knows no particular upload engine.
// The rules are pure functions, so hosts and tests read them without a widget.
// Main thread.
class UploadStatusLight : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRefreshPeriod{5};
    static constexpr int kPopoverWidth = 320;

    enum class QueueState { Idle, Uploading, Paused };

    // A file the queue did not take, and why.
    struct Skipped {
        QString path;
        QString reason;
        friend bool operator==(const Skipped &, const Skipped &) = default;
    };

    // What the host knows of its queue.
    struct Status {
        int pendingCount = 0;
        int uploadingCount = 0;
        int failedCount = 0;
        QueueState queueState = QueueState::Idle;
        bool isScanning = false; // the queue is started; false: stopped
        bool isEnabled = true;   // the destination is switched on
        std::optional<QString> sourceFolderProblem;
        QList<Skipped> skipped;
        std::optional<QString> accountProblem;
        std::optional<QString> eventName;
        friend bool operator==(const Status &, const Status &) = default;
    };

    // One more popover button of the host's own.
    struct Action {
        QString title;
        QString systemImage;
        std::function<void()> perform;
    };

    struct Rules {
        bool calmWhenPaused = false; // stopped or paused shows attention, not problem
        bool failuresApart = false;  // failures are counted apart from the work in progress
    };

    struct Bubbles {
        std::optional<qint64> badge;
        std::optional<qint64> alert;
        friend bool operator==(const Bubbles &, const Bubbles &) = default;
    };

    struct Buttons {
        bool start = false;
        bool checkAgain = false;
        bool retryFailed = false;
        friend bool operator==(const Buttons &, const Buttons &) = default;
    };

    struct Options {
        QString systemImage;
        QString name;
        double diameter = 22;
        std::optional<QColor> fill;
        std::optional<QColor> readyTint;
        QString logCategory;
        std::function<void()> refresh; // absent: no refresh at all
        std::function<void()> start;
        std::function<void()> retryFailed;
        std::function<void()> retryAccount;
        std::optional<QString> queueFolder;
        std::optional<Action> extraAction;
        Rules rules;
        Clock *clock = nullptr;          // the system clock when unset
        FolderAccessCheck *folderCheck = nullptr; // a private one when unset
    };

    UploadStatusLight(Options options, Status status, QWidget *parent = nullptr);
    ~UploadStatusLight() override;

    const Status &status() const { return m_status; }
    void setStatus(const Status &status);
    // A number the host changes to ask for a fresh snapshot.
    void setSessionCount(qint64 count);
    void setQueueFolder(const std::optional<QString> &folder);

    bool isDrawn() const { return isDrawn(m_status); }
    StatusLight *light() const { return m_light; }
    // The popover while it is open.
    QFrame *popover() const { return m_popover; }
    void openDetail();
    void closeDetail();
    bool showsDetail() const { return m_popover != nullptr; }
    // The folder problem the popover shows now.
    std::optional<FolderAccessProblem> currentFolderProblem() const;

    // The rules.
    static QList<Skipped> stuckPhotos(const Status &status);
    static StatusLight::State lightState(const Status &status, Rules rules);
    static bool isDrawn(const Status &status);
    static Bubbles bubbles(const Status &status, Rules rules);
    static QString helpText(const Status &status, Rules rules, const QString &name);
    static QString headline(const Status &status, Rules rules, const QString &name);
    static QString countsLine(const Status &status);
    static std::optional<QString> explanation(const Status &status, const std::optional<FolderAccessProblem> &problem);
    // `checked` is the folder check's answer for `queueFolder`, when it gave one.
    static std::optional<FolderAccessProblem> folderAccessProblem(
        const Status &status, const std::optional<QString> &queueFolder,
        const std::optional<std::optional<FolderAccessProblem>> &checked);
    static std::optional<QString> folderInstruction(const FolderAccessProblem &problem, const Status &status);
    static QString summary(const Status &status);
    static Buttons buttons(const Status &status, bool canRetryAccount, bool canRetryFailed);
    // The skipped section's file lines, with "and n more…" past the first three.
    static QStringList skippedLines(const Status &status);
    static QString stateName(StatusLight::State state);

Q_SIGNALS:
    void drawnChanged(bool drawn);
    void showsDetailChanged(bool shows);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStatus();
    void updatePresence();
    void appear();
    void logChanges(const Status &before);
    void logStuckPhotos();
    void buildPopover();
    void placePopover();
    void press(const QString &what, const std::function<void()> &call);
    QCoro::Task<> refreshEvery(CancelToken token);
    void info(const QString &message) const;
    void error(const QString &message) const;

    Options m_options;
    Status m_status;
    qint64 m_sessionCount = 0;
    bool m_onScreen = false;
    int m_loggedStuckPhotos = 0;
    StatusLight *m_light = nullptr;
    QFrame *m_popover = nullptr;
    FolderAccessCheck *m_check = nullptr;
    AsyncTask m_refreshing;
};

} // namespace quil
