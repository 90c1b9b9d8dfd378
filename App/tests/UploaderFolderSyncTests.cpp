/*
 * Tests the exchange that asks the companion uploader for its folder over the session bus. The
 * first two tests give hand-built replies and paths to the functions that judge them. The fixture
 * tests run the whole request against two bus peers, only one of which owns the uploader's name. A
 * reply counts when sender, action, app and request ID all match; others are passed over while the
 * request keeps waiting, until an answer or the time limit ends it.
 */
#include "Uploads/UploaderFolderSync.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace quil;
using Outcome = UploaderFolderSync::Outcome;

namespace {

// Contains upper-case letters on purpose: the row that sends the ID in lower case tests nothing
// unless the two forms differ.
const QString kID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Builds a matching reply by default. An invalid value leaves out the "value" key, and nullopt for
// the ID leaves out the whole "context" map.
QVariantMap reply(const QVariant &value, std::optional<QString> requestID = kID)
{
    QVariantMap info{{QStringLiteral("replyToAction"), UploaderFolderSync::kAction},
                     {QStringLiteral("intendedApp"), UploaderFolderSync::kOurApp}};
    if (value.isValid())
        info.insert(QStringLiteral("value"), value);
    if (requestID)
        info.insert(QStringLiteral("context"), QVariantMap{{QStringLiteral("requestID"), *requestID}});
    return info;
}

// Works on its own copy of the map. An invalid value removes the key, which is how the "no
// intended app" row is made.
QVariantMap with(QVariantMap info, const QString &key, const QVariant &value)
{
    if (value.isValid())
        info.insert(key, value);
    else
        info.remove(key);
    return info;
}

TEST(UploaderFolderSync, RepliesAreJudgedByActionAppAndRequest)
{
    const auto folder = Outcome::folder(QStringLiteral("/srv/ToUpload"));
    const auto noFolder = [](const char *why) {
        return Outcome::failed(QStringLiteral("Quil-HttpUploader answered without a folder (%1)").arg(QLatin1String(why)));
    };
    // An empty answer means the reply belongs to someone else and is ignored, whereas a failed
    // outcome means the uploader did answer but gave no folder. Blanks alone trim to nothing and
    // count as no folder, as does the number 42. The uploader's own error text replaces "no folder
    // set" when it sends one.
    const struct {
        const char *name;
        QVariantMap info;
        std::optional<Outcome> answer;
    } cases[] = {
        {"blanks trimmed", reply(QStringLiteral("  /srv/ToUpload \n")), folder},
        {"other action", with(reply(QStringLiteral("/srv/ToUpload")), QStringLiteral("replyToAction"), QStringLiteral("x")), {}},
        {"no intended app", with(reply(QStringLiteral("/srv/ToUpload")), QStringLiteral("intendedApp"), {}), {}},
        {"other app", with(reply(QStringLiteral("/srv/ToUpload")), QStringLiteral("intendedApp"), QStringLiteral("Other.app")), {}},
        {"foreign request", reply(QStringLiteral("/srv/ToUpload"), QStringLiteral("0000")), {}},
        {"request in other case", reply(QStringLiteral("/srv/ToUpload"), kID.toLower()), {}},
        {"no request id", reply(QStringLiteral("/srv/ToUpload"), std::nullopt), {}},
        {"empty value", reply(QStringLiteral("  ")), noFolder("no folder set")},
        {"no value, error given", with(reply({}), QStringLiteral("error"), QStringLiteral("not configured")), noFolder("not configured")},
        {"value not text", reply(42), noFolder("no folder set")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UploaderFolderSync::answerOf(c.info, kID), c.answer);
    }
}

TEST(UploaderFolderSync, AnsweredFolderMustBeAnExistingDirectoryAsWritten)
{
    QTemporaryDir root;
    const auto file = root.filePath(QStringLiteral("file"));
    // Opening the temporary QFile creates an empty file, and its destructor closes it at the end
    // of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(UploaderFolderSync::checkedFolder(root.path()), Outcome::folder(root.path()));
    // An existing path that is a file fails just like a missing one. "~" is not expanded to the
    // home folder, so it fails too.
    for (const auto &path : {file, root.filePath(QStringLiteral("missing")), QStringLiteral("~")})
        EXPECT_EQ(UploaderFolderSync::checkedFolder(path),
                  Outcome::failed(QStringLiteral("Quil-HttpUploader's folder does not exist: ") + path));
    // Part seconds are cut off, not rounded: 2.9 reads as 2 s.
    EXPECT_EQ(UploaderFolderSync::timeoutText(2.9), QStringLiteral("Quil-HttpUploader didn't answer within 2 s"));
}

// Lets a test go on while a request runs. QCoro tasks start at once, so the request is under way
// when this returns, and its outcome lands in the caller's variable later. That variable is held
// by reference and has to outlive the task.
QCoro::Task<> settle(std::optional<Outcome> &into, QCoro::Task<Outcome> request)
{
    into = co_await std::move(request);
}

// The companion played on the test's session bus: one connection owns the
// uploader's name, another one does not.
class UploaderOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uploader.connection().registerService(busName));
        uploader.observe(UploaderFolderSync::kRequestName);
    }
    void TearDown() override { uploader.connection().unregisterService(busName); }

    // The request the uploader saw; waits for it.
    QString requestID()
    {
        // ASSERT needs a function returning void, so this uses EXPECT, and the empty list has to
        // be handled separately before constFirst().
        EXPECT_TRUE(test::waitFor([&] { return !uploader.received().isEmpty(); }));
        return uploader.received().isEmpty()
                   ? QString()
                   : uploader.received().constFirst().userInfo.value(QStringLiteral("requestID")).toString();
    }

    const QString busName = QStringLiteral("org.quil.test.HttpUploader%1").arg(QCoreApplication::applicationPid());
    DistributedNotificationCenter center{QDBusConnection::sessionBus()};
    test::BusPeer uploader;
    test::BusPeer impostor;
    test::LogCapture log;
    QTemporaryDir folders;
};

TEST_F(UploaderOnBus, OnlyTheUploadersReplyToThisRequestCounts)
{
    const QString right = folders.filePath(QStringLiteral("ToUpload"));
    const QString wrong = folders.filePath(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(right) && QDir().mkpath(wrong));

    std::optional<Outcome> outcome;
    auto request = settle(outcome, UploaderFolderSync::requestFolder(center, 3, busName));
    const QString id = requestID();
    EXPECT_EQ(uploader.received().constFirst().userInfo, UploaderFolderSync::requestUserInfo(id));
    EXPECT_FALSE(QUuid::fromString(id).isNull()) << id.toStdString();
    EXPECT_EQ(id, id.toUpper());

    // Each of these replies is wrong in one respect only: the first has the right ID but the wrong
    // sender, the second the right sender but another ID. Both name the wrong folder, so accepting
    // either would show in the outcome.
    impostor.post(UploaderFolderSync::kReplyName, QString(), reply(wrong, id));
    uploader.post(UploaderFolderSync::kReplyName, QString(), reply(wrong, QStringLiteral("another-request")));
    // Ignored replies leave no trace but a log line, so counting those lines shows that both have
    // arrived and been judged before the outcome is checked.
    const auto ignored = [&] { return log.messages(QStringLiteral("upload")).filter(QStringLiteral("ignored")).size(); };
    ASSERT_TRUE(test::waitFor([&] { return ignored() == 2; }));
    EXPECT_FALSE(outcome);

    uploader.post(UploaderFolderSync::kReplyName, QString(), reply(QStringLiteral(" ") + right + QStringLiteral("\n"), id));
    ASSERT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, Outcome::folder(right));
    const auto lines = log.messages(QStringLiteral("upload"));
    EXPECT_TRUE(lines.contains(QStringLiteral("asked Quil-HttpUploader for its upload folder")));
    EXPECT_TRUE(lines.contains(QStringLiteral("uploader sync: ") + right));
    // baseService() is the connection's unique bus name. It appears once, in the line about the
    // impostor's reply, so the log tells who sent it.
    EXPECT_EQ(lines.filter(impostor.connection().baseService()).size(), 1);
}

TEST_F(UploaderOnBus, NoAnswerTimesOutAndNoUploaderFailsAtOnce)
{
    // The peer owns the name and receives the request but stays silent, so the full 1 s passes
    // before the failure.
    EXPECT_EQ(test::await(UploaderFolderSync::requestFolder(center, 1, busName)),
              Outcome::failed(QStringLiteral("Quil-HttpUploader didn't answer within 1 s")));
    EXPECT_EQ(uploader.received().size(), 1);

    EXPECT_EQ(test::await(UploaderFolderSync::requestFolder(center, 1, busName + QStringLiteral("Gone"))),
              Outcome::failed(QStringLiteral("Quil-HttpUploader is not running")));
    EXPECT_EQ(uploader.received().size(), 1); // nothing more was posted
}

} // namespace
