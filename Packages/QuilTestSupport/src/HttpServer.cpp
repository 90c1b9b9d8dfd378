/*
 * Runs an httplib server on a loopback port in its own thread and answers requests from handlers
 * scripted by method and path. The callbacks given to httplib gather the body and pass it to
 * Impl::serve, which records the request, looks up its handler and runs it outside the lock.
 * Server threads and the test's thread share the routes, the recorded requests and the stop flag
 * under one mutex. Shutdown has a fixed order: raise the flag, wake delayed answers, stop the
 * server, join the thread.
 */
#include "QuilTestSupport/HttpServer.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quil::test {

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

QString HttpServer::Request::header(const QString &name) const
{
    // Header names are compared without regard to case, as HTTP demands. The first match in
    // iteration order wins, and no match gives a null string.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

struct HttpServer::Impl {
    using Handler = std::function<Response(const Request &)>;

    void serve(const httplib::Request &incoming, httplib::Response &outgoing, QByteArray body, QList<Part> parts);

    httplib::Server server;
    std::thread thread;
    quint16 port = 0;

    mutable std::mutex mutex; // guards what follows
    std::condition_variable wake;
    bool stopping = false;
    QMap<std::pair<QString, QString>, Handler> routes;
    QList<Request> requests;
};

void HttpServer::Impl::serve(const httplib::Request &incoming, httplib::Response &outgoing, QByteArray body,
                             QList<Part> parts)
{
    Request request;
    request.method = text(incoming.method);
    request.path = text(incoming.path);
    for (const auto &[name, value] : incoming.headers)
        request.headers.insert(text(name), text(value));
    for (const auto &[name, value] : incoming.params)
        request.query.insert(text(name), text(value));
    request.body = std::move(body);
    request.parts = std::move(parts);

    Handler handler;
    {
        // The lock covers only the recording and the lookup. The handler runs later on its own
        // copy, so it may call respond() or requests() on this server without a deadlock.
        std::lock_guard lock(mutex);
        // Recorded before answering, so a test sees a request its handler still delays.
        requests << request;
        // An unscripted pair yields an empty function, which is answered with 404 below. The path
        // must match exactly; the query is not part of it.
        handler = routes.value({request.method, request.path});
    }

    Response response;
    if (!handler) {
        response.status = 404;
        response.body = "no response scripted for " + request.method.toUtf8() + ' ' + request.path.toUtf8();
        response.contentType = "text/plain";
    } else {
        try {
            response = handler(request);
        } catch (const std::exception &error) {
            response = Response{500, QByteArray(error.what()), "text/plain", {}, {}};
        }
    }

    if (response.delay.count() > 0) {
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, so other requests go on meanwhile. Raising the stop flag
        // ends the delay early.
        wake.wait_for(lock, response.delay, [this] { return stopping; });
    }

    outgoing.status = response.status;
    for (const auto &[name, value] : response.headers)
        outgoing.set_header(name.toStdString(), value.toStdString());
    outgoing.set_content(response.body.toStdString(), response.contentType.toStdString());
}

HttpServer::HttpServer()
    : m_impl(std::make_unique<Impl>())
{
    Impl *impl = m_impl.get();
    httplib::Server &server = impl->server;
    // One request per connection: an idle keep-alive client would otherwise
    // hold a server thread, and so the destructor, for seconds.
    server.set_keep_alive_max_count(1);
    server.set_keep_alive_timeout(1);
    // Bounds how long a client that stops sending can hold a server thread.
    server.set_read_timeout(std::chrono::seconds(2));

    const auto plain = [impl](const httplib::Request &request, httplib::Response &response) {
        impl->serve(request, response, QByteArray::fromStdString(request.body), {});
    };
    const auto withBody = [impl](const httplib::Request &request, httplib::Response &response,
                                 const httplib::ContentReader &reader) {
        // Read as it streams in, in order (httplib's own multipart map sorts by name).
        QByteArray body;
        QList<Part> parts;
        if (request.is_multipart_form_data()) {
            reader(
                [&parts](const httplib::MultipartFormData &header) {
                    parts << Part{text(header.name), text(header.filename), text(header.content_type), {}};
                    return true;
                },
                [&parts](const char *data, size_t length) {
                    // Returning false makes httplib stop reading: content without a part header
                    // has nowhere to go.
                    if (parts.isEmpty())
                        return false;
                    // A part may arrive in several chunks, which belong to the part announced
                    // last.
                    parts.last().content.append(data, qsizetype(length));
                    return true;
                });
        } else {
            reader([&body](const char *data, size_t length) {
                body.append(data, qsizetype(length));
                return true;
            });
        }
        impl->serve(request, response, std::move(body), std::move(parts));
    };
    // One pattern takes every path, so unscripted requests also reach serve() and are recorded.
    const std::string any = ".*";
    server.Get(any, plain);
    server.Options(any, plain);
    server.Post(any, withBody);
    server.Put(any, withBody);
    server.Patch(any, withBody);
    server.Delete(any, withBody);

    // The system picks a free port, so test processes running side by side do not collide. Binding
    // before the thread starts makes the port known when the constructor returns.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the test HTTP server could not bind to 127.0.0.1");
    impl->port = quint16(port);
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // The socket already accepts connections; wait for the loop so that
    // stop() in the destructor reaches it.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer()
{
    {
        // Setting the flag under the mutex keeps a delayed answer from missing the wake-up between
        // its check and its sleep.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

quint16 HttpServer::port() const
{
    return m_impl->port;
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_impl->port);
}

void HttpServer::respond(const QString &method, const QString &path, std::function<Response(const Request &)> handler)
{
    std::lock_guard lock(m_impl->mutex);
    // The method is upper-cased to match what clients send. A second call for the same pair
    // replaces the earlier handler.
    m_impl->routes.insert({method.toUpper(), path}, std::move(handler));
}

QList<HttpServer::Request> HttpServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

int HttpServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->requests.size());
}

} // namespace quil::test
