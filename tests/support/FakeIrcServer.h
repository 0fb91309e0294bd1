#pragma once

// An in-process IRC server stand-in on 127.0.0.1 for scripted tests: it
// records every line the client sends (split at CR LF, decoded as UTF-8) and
// sends whatever bytes the test gives it.
//
//   FakeIrcServer server;
//   QVERIFY(server.listen());
//   conn.connectToServer(server.host(), server.port(), "bob", "Bob", false);
//   QVERIFY(server.waitForClient());
//   QVERIFY(server.waitForLine(QRegularExpression("^USER bob ")));
//   server.sendLine(":fake.server 001 bob :Welcome");
//   server.sendRaw("PING :x\r\n");
//
// Every wait is bounded (timeoutMs). A new connection becomes the current
// client; lines of every client are recorded in arrival order.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <initializer_list>

class IRCConnection;
class QTcpServer;
class QTcpSocket;

class FakeIrcServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeIrcServer(QObject* parent = nullptr);
    ~FakeIrcServer() override;

    bool listen();                 // on 127.0.0.1, a free port
    QString host() const;          // "127.0.0.1"
    quint16 port() const;

    bool waitForClient(int timeoutMs = 5000);
    bool hasClient() const;        // the current client is connected
    int clientCount() const;       // connections accepted so far

    void sendRaw(const QByteArray& bytes);   // to the current client, as is
    void sendLine(const QString& line);      // UTF-8 + CR LF
    // Answers NICK/USER of the current client with 001 for that nick.
    bool acceptRegistration(const QString& nick, int timeoutMs = 5000);

    QStringList lines() const;               // every line received so far
    QList<QByteArray> rawLines() const;      // the same, undecoded
    void clearLines();
    // True when a line received so far, or arriving in time, matches.
    bool waitForLine(const QRegularExpression& pattern, int timeoutMs = 5000,
                     QString* matched = nullptr);
    bool waitForLineCount(int count, int timeoutMs = 5000);
    int indexOfLine(const QRegularExpression& pattern, int from = 0) const;
    QByteArray unterminated() const;         // bytes after the last CR LF

    void closeClient();                      // the server hangs up
    // Like a real server, it hangs up on a client that says QUIT; off, the
    // client has to close the link itself.
    void setHangUpOnQuit(bool on);
    bool waitForClientClosed(int timeoutMs = 5000);
    // Hangs up on every client and waits until engine has seen it. An engine
    // or window destroyed while connected says QUIT and then waits a moment
    // for the server to hang up, which this in-process server cannot do
    // while the destructor blocks: tests hang up first.
    bool hangUp(const IRCConnection& engine, int timeoutMs = 5000);
    // hangUp for each server there is, as a test's cleanup does.
    static void hangUpEach(std::initializer_list<FakeIrcServer*> servers, const IRCConnection& engine);
    // The engine holds no open link: not connected, and not waiting for the
    // server to take its QUIT either.
    static bool linkClosed(const IRCConnection& engine);

signals:
    void clientConnected();
    void lineReceived(const QString& line);
    void clientDisconnected();

private:
    void onNewConnection();
    void onClientReadyRead(QTcpSocket* client);

    QTcpServer* server = nullptr;
    QTcpSocket* current = nullptr;
    int accepted = 0;
    QList<QByteArray> received;
    QHash<QTcpSocket*, QByteArray> pending; // unterminated bytes per client
    bool hangUpOnQuit = true;
};
