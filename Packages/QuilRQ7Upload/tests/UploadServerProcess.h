/*
 * Gives upload tests a real server in a child process and, for TLS, freshly made certificates. The
 * server reports its port through a file in a temporary folder, and the constructor returns only
 * once that file has been read, so the base URL is usable from then on. The certificates are built
 * by successive openssl runs that pass files to each other in another temporary folder. Both
 * constructors throw when their child process fails, and both folders go with their objects.
 */
#pragma once

#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace quil::test {

// RQ7TestServer run as a child process on 127.0.0.1 (see RQ7TestServer.cpp).
// Killed when the object goes.
class UploadServerProcess {
public:
    explicit UploadServerProcess(QStringList arguments)
    {
        const QString portFile = m_folder.filePath(QStringLiteral("port"));
        // The macro must expand to a string literal, because QStringLiteral works on literals
        // only.
        m_process.setProgram(QStringLiteral(RQ7_TEST_SERVER));
        m_process.setArguments(QStringList{QStringLiteral("--port-file"), portFile} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        // Watching for exit as well ends the wait early when the server dies at once; the missing
        // file then fails the open below.
        if (!waitFor([&] { return QFile::exists(portFile) || m_process.state() == QProcess::NotRunning; }))
            throw std::runtime_error("the upload test server did not start");
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the upload test server did not start");
        // Trimming drops a line end, so "49152\n" gives 49152; text that is no number gives 0.
        m_port = file.readAll().trimmed().toInt();
    }
    ~UploadServerProcess()
    {
        m_process.kill();
        // Waits up to ten seconds for the killed process to end before the members are destroyed.
        m_process.waitForFinished(10000);
    }

    int port() const { return m_port; }
    QString baseUrl(const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(m_port);
    }

private:
    // Declared before the process, so it is destroyed after it and the folder outlives the child.
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

// A CA and a server certificate for 127.0.0.1 made with the openssl program;
// the test trusts the CA explicitly.
struct TestCertificates {
    QTemporaryDir folder;
    QString caPath() const { return folder.filePath(QStringLiteral("ca.pem")); }
    QString certPath() const { return folder.filePath(QStringLiteral("server.pem")); }
    QString keyPath() const { return folder.filePath(QStringLiteral("server.key")); }

    TestCertificates()
    {
        QFile ext(folder.filePath(QStringLiteral("ext.cnf")));
        ext.open(QIODevice::WriteOnly);
        // Clients match an IP address against subjectAltName, so the common name alone would not
        // do.
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
        // Closing flushes the text to disk before openssl reads it.
        ext.close();
        const QString ec = QStringLiteral("ec");
        run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             folder.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"), caPath(), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Quil Upload Test CA")});
        run({QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             keyPath(), QStringLiteral("-out"), folder.filePath(QStringLiteral("server.csr")), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1")});
        // Needs the CA pair and the request from the two runs above, so it comes last.
        run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             folder.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), caPath(), QStringLiteral("-CAkey"),
             folder.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             certPath(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             folder.filePath(QStringLiteral("ext.cnf"))});
    }

private:
    void run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        // A failed start also makes the wait return false.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
    }
};

} // namespace quil::test
