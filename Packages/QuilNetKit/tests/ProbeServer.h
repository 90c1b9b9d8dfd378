#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QuilNetKit/InternetProbe.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quil::test {

// PEM files of a test CA and of a server certificate it signed, made with
// OpenSSL in `folder`. The server certificate names `dnsNames` and `ipAddresses`.
struct TestCertificates {
    QString caFile;
    QString certFile;
    QString keyFile;

    static TestCertificates make(const QString &folder, const QString &label, const QStringList &dnsNames,
                                 const QStringList &ipAddresses);
};

// A raw TCP (or TLS) server on 127.0.0.1 and a free port that answers each
// request with the bytes a test scripts, byte for byte: a reply, nothing at
// all (the connection is held open), or a close without a byte. Serves each
// connection on its own thread; destruction stops and joins them all.
class ProbeServer {
public:
    struct Reply {
        QByteArray bytes;
        bool silent = false; // accept, read the request, never answer
    };
    using Handler = std::function<Reply(const QByteArray &request)>;

    explicit ProbeServer(Handler handler, const TestCertificates *tls = nullptr, const QString &address = QStringLiteral("127.0.0.1"));
    ~ProbeServer();
    ProbeServer(const ProbeServer &) = delete;
    ProbeServer &operator=(const ProbeServer &) = delete;

    quint16 port() const;
    QList<QByteArray> requests() const;
    int connectionCount() const;

    static Reply reply(const QByteArray &bytes) { return Reply{bytes, false}; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A plain HTTP server that holds its first request until release() and then
// answers it with `first`; every later request gets `later` at once. So a
// check started first ends after one started later. Destruction releases
// the held request before the server joins its threads.
class HeldFirstServer {
public:
    HeldFirstServer(QByteArray first, QByteArray later);
    ~HeldFirstServer();
    HeldFirstServer(const HeldFirstServer &) = delete;
    HeldFirstServer &operator=(const HeldFirstServer &) = delete;

    void release();
    int served() const { return m_served.load(); }
    quint16 port() const { return m_server->port(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::atomic<int> m_served{0};
    std::unique_ptr<ProbeServer> m_server;
};

// The default configuration with every probe switched off (each host empty).
InternetProbe::Configuration everyProbeOff();

} // namespace quil::test
