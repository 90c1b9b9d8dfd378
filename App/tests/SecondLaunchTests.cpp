// A second launch of the real application while one runs (one home, one
// session bus, one runtime folder): it is turned away before it starts any
// work of its own.

#include "LocalOnlyAppArguments.h"

#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A launched application that goes when the test ends, however it ends.
struct Launched {
    QProcess process;
    QByteArray output;
    explicit Launched(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Killed at the end: what a kill leaves unfreed is not this test's business.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUIL_VIDEO_EXECUTABLE), arguments + localOnlyAppArguments());
    }
    ~Launched()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    // Everything the process printed so far (its log lines and the guard's report).
    const QByteArray &read()
    {
        output += process.readAll();
        return output;
    }
};

TEST(SecondLaunch, IsTurnedAwayBeforeItStartsTheUploads)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QStringList uploads{QStringLiteral("-prefRQ7UploadForUploadFolder"), folders.filePath(QStringLiteral("forUpload")),
                              QStringLiteral("-prefRQ7UploadDoneFolder"), folders.filePath(QStringLiteral("doneUpload"))};

    Launched first(uploads);
    ASSERT_TRUE(first.process.waitForStarted());
    // Running once it holds the instance lock, its pid written in it.
    const QString lock = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/org.quil.QuilVideo.lock");
    ASSERT_TRUE(waitFor([&] {
        QFile file(lock);
        return (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toLongLong() == first.process.processId())
            || first.process.state() != QProcess::Running;
    }, 150s));
    ASSERT_EQ(first.process.state(), QProcess::Running) << first.read().toStdString();
    ASSERT_TRUE(waitFor([&] { return first.read().contains("[upload] Uploads: "); }, 60s)) << first.read().toStdString();

    Launched second(uploads);
    ASSERT_TRUE(second.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return second.read().contains("duplicate launch detected"); }, 150s))
        << second.read().toStdString();
    // The log goes to its output as it is written: whatever the launch did
    // before the guard turned it away is there already.
    EXPECT_FALSE(second.read().contains("[upload]")) << second.read().toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

} // namespace
