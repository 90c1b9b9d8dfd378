#include "../src/CurlTransfer.h"

#include "QuilRQ7Upload/RQ7UploadError.h"

#include <QuilPlatform/NetworkPolicy.h>
#include <QuilTestSupport/HttpServer.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// The text of the transport error a transfer throws; empty when it does not fail so.
template<typename Transfer>
QString transportError(Transfer &&transfer)
{
    try {
        transfer();
    } catch (const RQ7UploadError &error) {
        return error.kind() == RQ7UploadError::Kind::Transport ? error.text() : QStringLiteral("<other error>");
    }
    return {};
}

} // namespace

TEST(CurlTransfer, TestProcessesNeverLeaveThisMachine)
{
    ASSERT_TRUE(NetworkPolicy::isLocalOnly()) << "set by the test main";
    const CancelToken token;
    // A name is refused before libcurl looks it up; an address beyond this
    // machine gets no socket (the documentation ranges: nothing answers there).
    EXPECT_EQ(transportError([&] { getUrl(QStringLiteral("https://factory.quil-guard.invalid/account/authorize"), 5s, {}, token); }),
              QStringLiteral("name lookup of factory.quil-guard.invalid refused (local-only mode)"));
    EXPECT_EQ(transportError([&] { getUrl(QStringLiteral("https://192.0.2.1/account/authorize"), 5s, {}, token); }),
              QStringLiteral("address 192.0.2.1 is outside this machine (local-only mode)"));
    EXPECT_EQ(transportError([&] { getUrl(QStringLiteral("https://[2001:db8::1]:8443/"), 5s, {}, token); }),
              QStringLiteral("address 2001:db8::1 is outside this machine (local-only mode)"));
    CurlPost post;
    post.url = QStringLiteral("https://198.51.100.1/upload");
    post.bodySize = 4;
    post.readBody = [](char *buffer, qint64) -> qint64 {
        std::memcpy(buffer, "data", 4);
        return 4;
    };
    post.contentType = "application/octet-stream";
    EXPECT_EQ(transportError([&] { postFile(post, {}, token); }),
              QStringLiteral("address 198.51.100.1 is outside this machine (local-only mode)"));

    // This machine stays reachable.
    test::HttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/here"), [](const auto &) {
        return test::HttpServer::Response{200, "here", "text/plain", {}, {}};
    });
    const CurlAnswer answer = getUrl(server.baseUrl() + QStringLiteral("here"), 5s, {}, token);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, QByteArray("here"));
}
