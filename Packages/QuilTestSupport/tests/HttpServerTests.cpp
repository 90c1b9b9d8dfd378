/*
 * Drives the scripted HTTP server over real loopback connections with the httplib client. A test
 * registers answers by method and path, sends requests, then compares both what the client
 * received and what the server recorded. The last two tests cover delayed answers, where recording
 * has to happen before the delay and destroying the server has to end it.
 */
#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/WaitFor.h>

#include <QElapsedTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using quil::test::HttpServer;
using namespace std::chrono_literals;

namespace {

httplib::Client clientFor(const HttpServer &server)
{
    httplib::Client client("127.0.0.1", server.port());
    // Turns a server that never answers into a failed request instead of a hung test.
    client.set_read_timeout(10s);
    return client;
}

} // namespace

TEST(HttpServer, ListensOnLoopbackWithItsOwnPort)
{
    HttpServer first;
    // Both servers are alive at once, so they cannot share a port.
    HttpServer second;
    EXPECT_GT(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.baseUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(first.port()));
    EXPECT_EQ(first.requestCount(), 0);
}

TEST(HttpServer, AnswersAsScriptedAndRecordsTheRequest)
{
    HttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/account/check"), [](const HttpServer::Request &request) {
        HttpServer::Response response;
        response.status = 201;
        // Echoes a query value, so user=anna comes back as {"user":"anna"} only if the handler was
        // given the parsed query.
        response.body = R"({"user":")" + request.query.value(QStringLiteral("user")).toUtf8() + R"("})";
        response.headers << std::pair{QByteArray("X-Trace"), QByteArray("abc")};
        return response;
    });

    auto client = clientFor(server);
    const auto result = client.Get("/account/check?user=anna&lang=en", {{"X-Api-Key", "k1"}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, R"({"user":"anna"})");
    // The handler set no content type, so this pins the default.
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(result->get_header_value("X-Trace"), "abc");

    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpServer::Request &request = requests.first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    // The path is recorded without its query string.
    EXPECT_EQ(request.path, QStringLiteral("/account/check"));
    EXPECT_EQ(request.query.value(QStringLiteral("lang")), QStringLiteral("en"));
    // Sent as X-Api-Key and looked up in lower case: header names ignore case.
    EXPECT_EQ(request.header(QStringLiteral("x-api-key")), QStringLiteral("k1"));
    EXPECT_EQ(request.headers.value(QStringLiteral("X-Api-Key")), QStringLiteral("k1"));
    EXPECT_TRUE(request.header(QStringLiteral("X-Missing")).isEmpty());
}

TEST(HttpServer, UnscriptedRequestsGet404AndAreStillRecorded)
{
    HttpServer server;
    server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), [](const HttpServer::Request &) {
        return HttpServer::Response{};
    });
    auto client = clientFor(server);
    // One request has the right path but the wrong method, the other a path that merely begins
    // with the scripted one, so a prefix match would show up here.
    const auto wrongMethod = client.Get("/upload");
    const auto wrongPath = client.Post("/uploads", "x", "text/plain");
    // An httplib result is false only when no response arrived; a 404 still counts as a result.
    ASSERT_TRUE(wrongMethod && wrongPath);
    EXPECT_EQ(wrongMethod->status, 404);
    EXPECT_EQ(wrongPath->status, 404);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(HttpServer, KeepsBodiesExactlyAndRequestsInOrder)
{
    HttpServer server;
    int calls = 0;
    const auto answer = [&calls](const HttpServer::Request &) {
        HttpServer::Response response;
        // Both routes share the counter: the PUT comes first and gets 503, the DELETE second and
        // gets 200.
        response.status = ++calls == 1 ? 503 : 200;
        response.body = "done";
        response.contentType = "text/plain";
        return response;
    };
    // Registered in lower case on purpose; it must still match the client's PUT.
    server.respond(QStringLiteral("put"), QStringLiteral("/item"), answer);
    server.respond(QStringLiteral("DELETE"), QStringLiteral("/item"), answer);

    // The explicit length keeps the NUL bytes; without it the string would end at its first byte
    // and be empty.
    const std::string binary("\0\x01\xff\r\n--x\0end", 12);
    auto client = clientFor(server);
    const auto first = client.Put("/item", binary, "application/octet-stream");
    const auto second = client.Delete("/item");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 503);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, "done");

    // A later script for the same route replaces the first.
    server.respond(QStringLiteral("PUT"), QStringLiteral("/item"), [](const HttpServer::Request &) {
        // Fields are filled by position: status 204, the rest emptied.
        return HttpServer::Response{204, {}, {}, {}, {}};
    });
    const auto third = client.Put("/item", "", "text/plain");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 204);

    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, QStringLiteral("PUT"));
    EXPECT_EQ(requests[0].body, QByteArray::fromStdString(binary));
    EXPECT_EQ(requests[1].method, QStringLiteral("DELETE"));
    EXPECT_TRUE(requests[2].body.isEmpty());
}

TEST(HttpServer, ParsesMultipartParts)
{
    HttpServer server;
    server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), [](const HttpServer::Request &) {
        return HttpServer::Response{};
    });
    // The literal is split so that \x18 does not take the following f as another hex digit. The
    // length 33 is the 32 written bytes plus the closing NUL. The line starting with two dashes
    // looks like a multipart boundary and must stay part of the content.
    const std::string movie("\x00\x00\x00\x18" "ftypmp42\r\n--not-a-boundary\r\n", 33);
    // Each item is name, content, file name and content type.
    const httplib::MultipartFormDataItems items = {
        {"customer", "C1234", "", ""},
        {"file", movie, "take 1.mp4", "video/mp4"},
        {"note", "", "", "text/plain"},
    };
    auto client = clientFor(server);
    const auto result = client.Post("/upload", items);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    const HttpServer::Request request = server.requests().at(0);
    EXPECT_TRUE(request.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("multipart/form-data")));
    ASSERT_EQ(request.parts.size(), 3);
    EXPECT_EQ(request.parts[0].name, QStringLiteral("customer"));
    EXPECT_EQ(request.parts[0].content, QByteArray("C1234"));
    EXPECT_TRUE(request.parts[0].fileName.isEmpty());
    EXPECT_EQ(request.parts[1].name, QStringLiteral("file"));
    EXPECT_EQ(request.parts[1].fileName, QStringLiteral("take 1.mp4"));
    EXPECT_EQ(request.parts[1].contentType, QStringLiteral("video/mp4"));
    EXPECT_EQ(request.parts[1].content, QByteArray::fromStdString(movie));
    // A part with no content is still listed.
    EXPECT_EQ(request.parts[2].name, QStringLiteral("note"));
    EXPECT_TRUE(request.parts[2].content.isEmpty());
}

TEST(HttpServer, HandlerFailureGives500)
{
    HttpServer server;
    // The return type is spelled out because a lambda that only throws would deduce void.
    server.respond(QStringLiteral("GET"), QStringLiteral("/boom"), [](const HttpServer::Request &) -> HttpServer::Response {
        throw std::runtime_error("scripted failure");
    });
    auto client = clientFor(server);
    const auto result = client.Get("/boom");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    // The exception's text becomes the response body.
    EXPECT_EQ(result->body, "scripted failure");
}

TEST(HttpServer, DelayedAnswerLetsClientsTimeOut)
{
    HttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/slow"), [](const HttpServer::Request &) {
        HttpServer::Response response;
        response.delay = 30s;
        return response;
    });
    auto client = clientFor(server);
    // Far below the 30 s delay, so the client gives up first.
    client.set_read_timeout(200ms);
    const auto result = client.Get("/slow");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error(), httplib::Error::Read);
    // Already recorded although no answer was sent, so a request is counted before its delay.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(HttpServer, DestructionCutsDelaysShort)
{
    // Held by pointer so that the test chooses the moment of destruction.
    auto server = std::make_unique<HttpServer>();
    server->respond(QStringLiteral("GET"), QStringLiteral("/slow"), [](const HttpServer::Request &) {
        HttpServer::Response response;
        response.delay = 60s;
        return response;
    });
    const quint16 port = server->port();
    // The request waits on its own thread while this one destroys the server. Its 60 s read
    // timeout cannot be what ends the wait early.
    auto pending = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60s);
        return bool(client.Get("/slow"));
    });
    // Without this wait the server could be gone before the request arrived, and no delay would be
    // cut short.
    ASSERT_TRUE(quil::test::waitFor([&] { return server->requestCount() == 1; }, 10s));

    QElapsedTimer timer;
    timer.start();
    server.reset();
    EXPECT_LT(timer.elapsed(), 5000);
    // The client must be released as well; whether it got an answer is left open.
    EXPECT_EQ(pending.wait_for(10s), std::future_status::ready);
}
