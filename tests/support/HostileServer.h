#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class IRCConnection;
class QTcpServer;
class QTcpSocket;

// A loopback IRC "server" that says whatever a test tells it to, byte for
// byte, and records every line the client sends back. One client at a time.
// Large payloads are streamed chunk by chunk so that the test process never
// holds more than a little of them at once.
class HostileServer : public QObject
{
    Q_OBJECT

public:
    // Returns the next piece of a stream; an empty result ends it.
    using ChunkSource = std::function<QByteArray()>;

    explicit HostileServer(QObject* parent = nullptr);

    // A stream of these chunks, in their order.
    static ChunkSource streamOf(const QList<QByteArray>& chunks);

    bool listen();
    quint16 port() const;

    bool waitForClient(int timeoutMs = 5000);
    bool hasClient() const;
    // Waits for the client's NICK and USER, then welcomes it as nick.
    bool registerClient(const QByteArray& nick, int timeoutMs = 5000);

    void send(const QByteArray& bytes);
    void sendLine(const QByteArray& line);
    void stream(const ChunkSource& source);
    bool waitForStreamDone(int timeoutMs);

    // Sends a PING with a fresh token; true when its PONG came back in time.
    bool pingAnswered(int timeoutMs);
    bool waitForLine(const QByteArray& line, int timeoutMs);

    // Every line the client sent, without its CR LF, in order.
    QList<QByteArray> receivedLines() const;
    void clearReceived();

    void closeClient(); // after the bytes queued so far are written
    bool waitForClientGone(int timeoutMs);
    // Hangs up and waits until engine has seen it, so that it goes without
    // waiting for a server to answer its QUIT (see FakeIrcServer::hangUp).
    bool hangUp(const IRCConnection& engine, int timeoutMs = 5000);

private:
    void onNewConnection();
    void onReadyRead();
    void feedStream();

    QTcpServer* server;
    QTcpSocket* client = nullptr;
    QByteArray pending;   // received bytes that no CR LF has ended yet
    QList<QByteArray> lines;
    ChunkSource source;
    bool streaming = false;
    int pingCounter = 0;
};
