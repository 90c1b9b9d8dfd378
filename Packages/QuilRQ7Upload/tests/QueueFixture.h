/*
 * Gives upload queue tests real folders under a temporary root, a hand-driven clock and a list
 * that catches log lines. The constructor creates the folders, then a test calls make() with
 * config() to build the queue over them. listAndSettle() drives one listing pass to its end, after
 * which the test compares linesStartingWith(), rowSummary() or the files themselves. The queue
 * works on background threads and calls back into the fixture, so teardown ends the queue before
 * the clock, log and folders go.
 */
#pragma once

#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quil::test {

// Creates missing parent folders first, so a test can name a nested path at once. A failed ASSERT
// returns from this helper only, and the calling test runs on with a failure recorded.
inline void writeBytes(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// The marker text keeps a file that can't be opened apart from an empty one, which gives an empty
// array.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Real folders, a manual clock and a log that the test reads.
struct QueueFixture {
    // Must stay the first member: the folder paths below are initialised from it, and it is
    // destroyed after them.
    QTemporaryDir root;
    QString forUpload = root.filePath(QStringLiteral("forUpload"));
    QString done = root.filePath(QStringLiteral("doneUpload"));
    QString sources = root.filePath(QStringLiteral("sources"));
    QString bodies = root.filePath(QStringLiteral("bodies"));
    ManualClock clock;
    QStringList lines;
    std::unique_ptr<RQ7UploadQueue> queue;

    QueueFixture()
    {
        QDir().mkpath(forUpload);
        QDir().mkpath(done);
        QDir().mkpath(sources);
        QDir().mkpath(bodies);
    }

    RQ7UploadConfig config(const QString &baseUrl = QStringLiteral("http://127.0.0.1:9/")) const
    {
        // Values are matched to fields by position. Neighbouring strings share a type, so a
        // swapped pair would still compile.
        return RQ7UploadConfig{QUrl(baseUrl),
                               QStringLiteral("acct"),
                               QStringLiteral("loc"),
                               QStringLiteral("0a1b2c3d"),
                               QStringLiteral("upload"),
                               QStringLiteral("upload/video"),
                               QStringLiteral("imgfile"),
                               QStringLiteral("videofile"),
                               {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")},
                               4,
                               2,
                               QUrl::fromLocalFile(forUpload),
                               QUrl::fromLocalFile(done),
                               30.0,
                               0.0,
                               3.0,
                               0.0, // the delay between listings has its own test
                               RQ7ImportCollision::Duplicate,
                               RQ7DoneCollision::KeepBoth};
    }

    ~QueueFixture()
    {
        // Goes first because the queue's callbacks write to lines and it holds a pointer to clock.
        queue.reset();
        // Flows cancelled with the queue end once their background work has
        // ended and the loop has turned.
        QThreadPool::globalInstance()->waitForDone(30000);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // A second call builds the new queue before the old one is destroyed, and a reference from the
    // first call then dangles.
    RQ7UploadQueue &make(RQ7UploadConfig config, std::function<void()> listingRead = {})
    {
        RQ7UploadQueue::Options options;
        options.clock = &clock;
        options.listingRead = std::move(listingRead);
        options.transport.bodyFolder = bodies;
        queue = std::make_unique<RQ7UploadQueue>(
            std::move(config), [this](const QString &line) { lines << line; }, options);
        return *queue;
    }

    // Lists once (paused or not) and waits until the pass has ended.
    void listAndSettle()
    {
        // The request comes before the wait, since an idle queue would meet the condition at once.
        queue->requestRelist();
        ASSERT_TRUE(waitFor([&] { return !queue->isProcessing(); }));
    }

    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }

    // Gives one text per row in the queue's order, such as "a.jpg queued" or "a.jpg
    // failed(message)", so that a whole listing compares as one list.
    QStringList rowSummary() const
    {
        QStringList out;
        for (const auto &row : queue->rows()) {
            QString state;
            switch (row.state.kind) {
            case RQ7ItemState::Kind::Failed:
                state = QStringLiteral("failed(") + row.state.message + QLatin1Char(')');
                break;
            case RQ7ItemState::Kind::Queued:
                state = QStringLiteral("queued");
                break;
            case RQ7ItemState::Kind::WaitingForMovie:
                state = QStringLiteral("waitingForMovie");
                break;
            case RQ7ItemState::Kind::WaitingForThumbnail:
                state = QStringLiteral("waitingForThumbnail");
                break;
            case RQ7ItemState::Kind::Uploading:
                state = QStringLiteral("uploading");
                break;
            case RQ7ItemState::Kind::Done:
                state = QStringLiteral("done");
                break;
            }
            out << row.fileName + QLatin1Char(' ') + state;
        }
        return out;
    }
};

} // namespace quil::test
