#pragma once

// A scripted raw-line IRC client for tests, the "other user" beside the
// program: it registers, sends lines, answers the server's PING, records
// every received line, and waits (bounded) for a line matching a pattern.
//
//   IrcTestClient alice;
//   QVERIFY(alice.connectTo(server.host(), server.plainPort()));
//   QVERIFY(alice.registerNick("alice"));          // waits for 001
//   alice.send("JOIN #room");
//   QVERIFY(alice.waitFor(QRegularExpression(" 366 alice #room ")));
//   // TLS: alice.connectTo(host, server.tlsPort(), true, server.caCertificates());
//
// waitFor() looks at lines after the previous match (it consumes), so a
// script reads like the conversation; lines() keeps everything.

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

class QTcpSocket;

class IrcTestClient : public QObject
{
    Q_OBJECT

public:
    explicit IrcTestClient(QObject* parent = nullptr);
    ~IrcTestClient() override;

    bool connectTo(const QString& host, quint16 port, bool tls = false,
                   const QList<QSslCertificate>& caCertificates = {}, int timeoutMs = 5000);
    // Starts NICK/USER without waiting; finish with waitForRegistered().
    void beginRegistration(const QString& nick, const QString& realName = QString());
    bool waitForRegistered(int timeoutMs = 10000);
    bool registerNick(const QString& nick, const QString& realName = QString(),
                      int timeoutMs = 10000);

    void send(const QString& line);            // UTF-8 + CR LF
    // The next line (after the previous match) that matches; null when none in time.
    QString waitFor(const QRegularExpression& pattern, int timeoutMs = 5000);
    bool hasLine(const QRegularExpression& pattern) const; // anywhere in lines()

    QStringList lines() const;
    void clearLines();
    QString nick() const;

    bool isConnected() const;
    // Sends QUIT and waits (up to 3 s) for the server to close the link.
    void quit(const QString& reason = QStringLiteral("bye"));
    void disconnectNow();                      // abort the socket

signals:
    void lineReceived(const QString& line);

private:
    void onReadyRead();

    QTcpSocket* socket = nullptr;
    QByteArray pending;
    QStringList received;
    int cursor = 0;
    QString m_nick;
};
