#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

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

} // namespace quil::test
