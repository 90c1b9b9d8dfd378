/*
 * Gives tests a throwaway certificate chain and a small threaded TCP server, with or without TLS,
 * that answers through a handler supplied by the caller. One thread accepts connections and starts
 * another thread for each, which reads up to the blank line, records the request, asks the handler
 * for a reply, sends it and closes. Sockets are non-blocking, and their waits also watch a shared
 * stop descriptor, which the destructor signals before it joins the threads. HeldFirstServer
 * builds on this to hold back its first reply until it is released.
 */
#include "ProbeServer.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quil::test {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL: ") + what);
}

// The caller owns the key and has to free it with EVP_PKEY_free.
EVP_PKEY *makeKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

// Without an issuer the certificate names itself as issuer and is signed with its own key, which
// makes the root. The caller owns the returned certificate.
X509 *makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, bool isCA,
                      const QString &subjectAltNames, long serial)
{
    X509 *cert = X509_new();
    check(cert != nullptr, "X509_new");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity starts an hour in the past, so a slightly late clock still accepts it, and ends 24
    // hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const auto add = [&](int nid, const QByteArray &value) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
        check(extension != nullptr, "extension");
        // X509_add_ext stores a copy, so the extension is still ours and is freed on the next
        // line.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    };
    if (isCA) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "critical,CA:FALSE");
        add(NID_ext_key_usage, "serverAuth");
        if (!subjectAltNames.isEmpty())
            add(NID_subject_alt_name, subjectAltNames.toLatin1());
    }
    // Signing comes last because the signature covers the names, dates and extensions set above.
    // X509_sign returns the signature size, so anything above zero is success.
    check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void writePem(const QString &path, const std::function<int(FILE *)> &write)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "w");
    check(file != nullptr, "fopen");
    // The result is kept and checked only after fclose, so a failed write does not leave the file
    // open when check throws.
    const int ok = write(file);
    std::fclose(file);
    check(ok == 1, "PEM write");
}

} // namespace

TestCertificates TestCertificates::make(const QString &folder, const QString &label, const QStringList &dnsNames,
                                        const QStringList &ipAddresses)
{
    QDir().mkpath(folder);
    EVP_PKEY *caKey = makeKey();
    X509 *ca = makeCertificate(caKey, "Quil Test CA", nullptr, nullptr, true, {}, 1);
    EVP_PKEY *serverKey = makeKey();
    QStringList names;
    for (const QString &dns : dnsNames)
        names.append(QStringLiteral("DNS:") + dns);
    for (const QString &ip : ipAddresses)
        names.append(QStringLiteral("IP:") + ip);
    X509 *server = makeCertificate(serverKey, "Quil Test Server", ca, caKey, false, names.join(QLatin1Char(',')), 2);
    TestCertificates files{folder + QLatin1Char('/') + label + QStringLiteral("-ca.pem"),
                           folder + QLatin1Char('/') + label + QStringLiteral("-cert.pem"),
                           folder + QLatin1Char('/') + label + QStringLiteral("-key.pem")};
    // The CA certificate is written for clients to trust; its private key is not written and is
    // gone once this function returns.
    writePem(files.caFile, [&](FILE *f) { return PEM_write_X509(f, ca); });
    writePem(files.certFile, [&](FILE *f) { return PEM_write_X509(f, server); });
    writePem(files.keyFile, [&](FILE *f) { return PEM_write_PrivateKey(f, serverKey, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(server);
    EVP_PKEY_free(serverKey);
    X509_free(ca);
    EVP_PKEY_free(caKey);
    return files;
}

struct ProbeServer::Impl {
    // Runs on the connection threads without the mutex held, so two requests can be inside it at
    // once.
    Handler handler;
    SSL_CTX *tls = nullptr;
    int listener = -1;
    // An eventfd that is written once and never read, so it stays readable and wakes every thread
    // that polls it, now or later.
    int stop = -1;
    quint16 port = 0;
    std::thread acceptor;
    // Guards connections and requests; connectionCount is atomic and needs no lock.
    std::mutex mutex;
    std::vector<std::thread> connections;
    QList<QByteArray> requests;
    std::atomic<int> connectionCount{0};

    bool stopped() const
    {
        pollfd entry{stop, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    // Waits for `fd` or the stop signal; false when stopping.
    bool wait(int fd, short events) const
    {
        pollfd entries[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        // A signal can interrupt poll and make it return -1, in which case the wait starts again.
        while (::poll(entries, 2, -1) < 0) {
        }
        // Stopping wins: if the socket and the stop signal are ready together, the answer is still
        // false.
        return entries[1].revents == 0;
    }

    // Owns fd and closes it on every way out. ssl stays null for a plain connection, and the later
    // branches choose between TLS and plain calls by it.
    void serve(int fd)
    {
        SSL *ssl = nullptr;
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
            for (;;) {
                // On a non-blocking socket the handshake takes several rounds, each waiting for
                // the direction OpenSSL asks for. A client that rejects the certificate ends here,
                // so its connection is counted but no request is recorded.
                const int done = SSL_accept(ssl);
                if (done == 1)
                    break;
                const int why = SSL_get_error(ssl, done);
                if ((why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE)
                    && wait(fd, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
                    continue;
                SSL_free(ssl);
                ::close(fd);
                return;
            }
        }
        QByteArray request;
        char buffer[4096];
        // Only the headers are waited for, and they may arrive in pieces.
        while (!request.contains("\r\n\r\n")) {
            if (!wait(fd, POLLIN))
                break;
            const int got = ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
            if (got <= 0) {
                // The socket can be readable before a whole TLS record has arrived, so this means
                // wait again, not end of input.
                if (ssl && SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ)
                    continue;
                if (!ssl && got < 0 && errno == EAGAIN)
                    continue;
                break;
            }
            request.append(buffer, got);
        }
        {
            // Recorded before the handler runs, so a test can see the request while its reply is
            // still held back. A request cut short by the peer or by stopping is recorded as far
            // as it came.
            std::lock_guard lock(mutex);
            requests.append(request);
        }
        const Reply reply = handler(request);
        if (reply.silent) {
            wait(stop, POLLIN); // held until the server stops
        } else {
            qsizetype sent = 0;
            while (sent < reply.bytes.size()) {
                // A write may take only part of the reply: if 4 of 10 bytes go out, the next round
                // starts at offset 4. MSG_NOSIGNAL turns a vanished peer into an error instead of
                // a SIGPIPE that would end the test process.
                const int put = ssl ? SSL_write(ssl, reply.bytes.constData() + sent, static_cast<int>(reply.bytes.size() - sent))
                                    : static_cast<int>(::send(fd, reply.bytes.constData() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL));
                if (put > 0) {
                    sent += put;
                    continue;
                }
                if (ssl && (SSL_get_error(ssl, put) == SSL_ERROR_WANT_WRITE) && wait(fd, POLLOUT))
                    continue;
                if (!ssl && put < 0 && errno == EAGAIN && wait(fd, POLLOUT))
                    continue;
                break;
            }
            if (ssl)
                SSL_shutdown(ssl);
        }
        // SSL_free does not close a descriptor given through SSL_set_fd, so the socket is closed
        // separately below.
        if (ssl)
            SSL_free(ssl);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    void acceptLoop()
    {
        for (;;) {
            if (!wait(listener, POLLIN))
                return;
            // Accepted sockets do not inherit non-blocking mode on Linux, and serve relies on it
            // to be able to stop.
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            ++connectionCount;
            std::lock_guard lock(mutex);
            // Finished threads stay in the list too, until the destructor joins them.
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

ProbeServer::ProbeServer(Handler handler, const TestCertificates *tls, const QString &address)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    if (tls) {
        m_impl->tls = SSL_CTX_new(TLS_server_method());
        check(SSL_CTX_use_certificate_file(m_impl->tls, tls->certFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) == 1,
              "certificate");
        check(SSL_CTX_use_PrivateKey_file(m_impl->tls, tls->keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) == 1,
              "key");
    }
    const bool v6 = address.contains(QLatin1Char(':'));
    m_impl->listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    ::setsockopt(m_impl->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back after
    // the bind.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.toLatin1().constData(), &a->sin6_addr);
        length = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a->sin_addr);
        length = sizeof *a;
    }
    if (::bind(m_impl->listener, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(m_impl->listener, 16) != 0)
        throw std::runtime_error("ProbeServer: cannot listen");
    ::getsockname(m_impl->listener, reinterpret_cast<sockaddr *>(&storage), &length);
    m_impl->port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                            : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    m_impl->stop = ::eventfd(0, EFD_CLOEXEC);
    // Started last because the loop uses the listener and the stop descriptor at once.
    m_impl->acceptor = std::thread([impl = m_impl.get()] { impl->acceptLoop(); });
}

ProbeServer::~ProbeServer()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_impl->stop, &one, sizeof one);
    // The acceptor is joined first, so no connection can be added after the list is taken below.
    m_impl->acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_impl->mutex);
        // The threads are moved out and joined without the lock, since serve takes the same mutex
        // to record its request and would otherwise deadlock with the join.
        connections.swap(m_impl->connections);
    }
    for (std::thread &connection : connections)
        connection.join();
    ::close(m_impl->listener);
    ::close(m_impl->stop);
    if (m_impl->tls)
        SSL_CTX_free(m_impl->tls);
}

quint16 ProbeServer::port() const
{
    return m_impl->port;
}

QList<QByteArray> ProbeServer::requests() const
{
    // Returns a copy made under the lock, so callers can read it while connections still add
    // requests.
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

int ProbeServer::connectionCount() const
{
    return m_impl->connectionCount;
}

HeldFirstServer::HeldFirstServer(QByteArray first, QByteArray later)
{
    m_server = std::make_unique<ProbeServer>([this, first, later](const QByteArray &) {
        // The first request to reach the handler is the one held; those after it get the later
        // reply at once, even while the first still waits.
        if (m_served++ > 0)
            return ProbeServer::reply(later);
        std::unique_lock lock(m_mutex);
        // Checking the flag covers a release that came before the first request, as well as
        // spurious wakeups.
        m_released.wait(lock, [this] { return m_isReleased; });
        return ProbeServer::reply(first);
    });
}

HeldFirstServer::~HeldFirstServer()
{
    // Must come before the reset: the server's destructor joins its connection threads, and its
    // stop signal does not wake one waiting on this condition variable.
    release();
    m_server.reset();
}

void HeldFirstServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a waiter cannot miss the notification between its check and its
        // sleep. The flag stays set, so releasing again changes nothing.
        m_isReleased = true;
    }
    m_released.notify_all();
}

InternetProbe::Configuration everyProbeOff()
{
    // Starts from the default configuration and empties the four targets, leaving its other
    // settings as they are.
    InternetProbe::Configuration c;
    c.captiveHost.clear();
    c.httpsHost.clear();
    c.directIP.clear();
    c.dnsHost.clear();
    return c;
}

} // namespace quil::test
