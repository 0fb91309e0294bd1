#pragma once

// A real IRC server from Debian (ngircd or inspircd) on 127.0.0.1, with a
// plain and a TLS port on free ports and a test CA made at run time.
//
//   IrcServerFixture server(IrcServerFixture::Inspircd);
//   if (!server.start())
//       QFAIL(qPrintable(server.errorString()));
//   conn.connectToServer(server.host(), server.plainPort(), "bob", "Bob", false);
//   // TLS: trust the test CA first (process-wide, for QSslSocket's default
//   // configuration), then connect to server.tlsPort() with useSsl = true.
//   IrcServerFixture::trustCaByDefault(server.caCertificates());
//   // Operator (for TOPIC/KICK/MODE tests): send server.operCommand().
//
// The server is stopped by its PID in stop() or the destructor.

#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class IrcServerFixture : public QObject
{
    Q_OBJECT

public:
    enum Kind { Ngircd, Inspircd };
    Q_ENUM(Kind)

    explicit IrcServerFixture(Kind kind, QObject* parent = nullptr);
    ~IrcServerFixture() override;

    // Seconds of client silence before the server sends PING (before start()).
    void setPingFrequency(int seconds);
    // Starts the server found on PATH and waits (bounded) until both ports
    // accept. A server that is not installed fails like any other.
    bool start(int timeoutMs = 20000);
    void stop();
    bool isRunning() const;

    Kind kind() const;
    QString name() const;          // "ngircd" or "inspircd"
    QString serverName() const;    // the server's own name in its prefixes
    QString host() const;          // "127.0.0.1"
    quint16 plainPort() const;
    quint16 tlsPort() const;

    QString caCertificatePath() const;
    QList<QSslCertificate> caCertificates() const;
    // Adds the certificates to the process-wide default TLS configuration.
    static void trustCaByDefault(const QList<QSslCertificate>& certificates);

    bool hasWatch() const;         // inspircd yes, ngircd no
    QString operName() const;
    QString operPassword() const;
    QString operCommand() const;   // "OPER <name> <password>"

    QString errorString() const;
    QString logText() const;       // what the server printed so far

private:
    QString program() const;       // the server's executable on PATH, or empty
    bool makeCertificates();
    bool writeConfig();
    bool launch();
    bool waitForPorts(int timeoutMs);

    Kind m_kind;
    std::unique_ptr<QTemporaryDir> dir;
    QProcess* process = nullptr;
    quint16 m_plainPort = 0;
    quint16 m_tlsPort = 0;
    QString configPath;
    QString error;
    int pingSeconds = 120;
};
