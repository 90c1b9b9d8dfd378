#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace quil::test {

// A local HTTP server for tests, on 127.0.0.1 and a free port, serving from
// its own threads. It records every request as it arrives and answers as the
// test scripts it with respond(). Create and destroy it on the test's thread;
// respond(), requests() and requestCount() may be called from any thread.
// Handlers run on the server's threads. Every response closes its
// connection, so destruction never waits on an idle client.
class HttpServer {
public:
    struct Part {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray content;
    };
    struct Request {
        QString method;
        QString path; // without the query
        QMultiMap<QString, QString> headers; // names as the client sent them
        QMap<QString, QString> query;
        QByteArray body; // as sent; empty for multipart/form-data, read into parts
        QList<Part> parts; // a multipart/form-data body's parts, in order

        // The first header of that name, ignoring case; empty when absent.
        QString header(const QString &name) const;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Waited before answering; cut short when the server is destroyed.
        std::chrono::milliseconds delay{0};
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    HttpServer(); // starts listening; throws std::runtime_error when it cannot
    ~HttpServer(); // stops and joins, without waiting out handler delays
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/"

    // Answers `method` on exactly `path` (no query) with `handler`; a later
    // call for the same pair replaces it. Unmatched requests get 404, and a
    // handler that throws gives 500 with the exception's text.
    void respond(const QString &method, const QString &path, std::function<Response(const Request &)> handler);

    QList<Request> requests() const; // a snapshot, in arrival order
    int requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil::test
