/*
 * Accepts loopback connections, records the lines clients send and sends them what the test
 * supplies; all it does unasked is hang up on QUIT. onNewConnection makes the newest socket
 * current and routes its data to onClientReadyRead, which keeps unfinished bytes per socket in
 * pending and moves complete lines to received. Sending goes to current alone, while received
 * mixes the lines of all clients. The server lives on its thread's event loop, which the waits
 * keep running; code that blocks that thread stops the server too.
 */
#include "FakeIrcServer.h"

#include "IRCConnection.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

FakeIrcServer::FakeIrcServer(QObject* parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &FakeIrcServer::onNewConnection);
}

FakeIrcServer::~FakeIrcServer() = default;

bool FakeIrcServer::listen()
{
    return server->listen(QHostAddress::LocalHost, 0);
}

QString FakeIrcServer::host() const
{
    return QStringLiteral("127.0.0.1");
}

quint16 FakeIrcServer::port() const
{
    // 0 until listen() has succeeded.
    return server->serverPort();
}

bool FakeIrcServer::waitForClient(int timeoutMs)
{
    return QTest::qWaitFor([&] { return hasClient(); }, timeoutMs);
}

bool FakeIrcServer::hasClient() const
{
    // current still points to the last client after it has disconnected, so the pointer alone does
    // not tell.
    return current && current->state() == QAbstractSocket::ConnectedState;
}

int FakeIrcServer::clientCount() const
{
    return accepted;
}

void FakeIrcServer::sendRaw(const QByteArray& bytes)
{
    // Bytes sent before the first client has connected are dropped.
    if (!current)
        return;
    current->write(bytes);
    current->flush();
}

void FakeIrcServer::sendLine(const QString& line)
{
    sendRaw(line.toUtf8() + "\r\n");
}

bool FakeIrcServer::acceptRegistration(const QString& nick, int timeoutMs)
{
    // A USER line recorded earlier, even from a previous client, satisfies this at once; call
    // clearLines() before a reconnect.
    if (!waitForLine(QRegularExpression(QStringLiteral("^USER ")), timeoutMs))
        return false;
    sendLine(QStringLiteral(":fake.server 001 %1 :Welcome to the fake server").arg(nick));
    return true;
}

QStringList FakeIrcServer::lines() const
{
    QStringList out;
    out.reserve(received.size());
    for (const QByteArray& line : received)
        out.append(QString::fromUtf8(line));
    return out;
}

QList<QByteArray> FakeIrcServer::rawLines() const
{
    return received;
}

void FakeIrcServer::clearLines()
{
    received.clear();
}

int FakeIrcServer::indexOfLine(const QRegularExpression& pattern, int from) const
{
    // A search can go on after a hit: with a match at 3, pass 4 as from. Negative values start at
    // 0.
    for (int i = qMax(from, 0); i < received.size(); ++i) {
        if (pattern.match(QString::fromUtf8(received.at(i))).hasMatch())
            return i;
    }
    return -1;
}

bool FakeIrcServer::waitForLine(const QRegularExpression& pattern, int timeoutMs, QString* matched)
{
    (void)QTest::qWaitFor([&] { return indexOfLine(pattern) >= 0; }, timeoutMs);
    // The wait tells only whether a line matched, so its index is looked up again; on failure
    // *matched stays as it was.
    const int index = indexOfLine(pattern);
    if (index >= 0 && matched)
        *matched = QString::fromUtf8(received.at(index));
    return index >= 0;
}

bool FakeIrcServer::waitForLineCount(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
}

QByteArray FakeIrcServer::unterminated() const
{
    return pending.value(current);
}

void FakeIrcServer::closeClient()
{
    if (current)
        current->disconnectFromHost();
}

bool FakeIrcServer::waitForClientClosed(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !hasClient(); }, timeoutMs);
}

bool FakeIrcServer::hangUp(const IRCConnection& engine, int timeoutMs)
{
    bool hadClient = false;
    // Finds older clients besides current, since onNewConnection makes each socket a child of this
    // object.
    for (QTcpSocket* client : findChildren<QTcpSocket*>()) {
        // Read before disconnectFromHost, which changes the state.
        hadClient = hadClient || client->state() == QAbstractSocket::ConnectedState;
        client->disconnectFromHost();
    }
    // With no client here the engine is connected elsewhere, if at all.
    return !hadClient || QTest::qWaitFor([&] { return linkClosed(engine); }, timeoutMs);
}

void FakeIrcServer::hangUpEach(std::initializer_list<FakeIrcServer*> servers, const IRCConnection& engine)
{
    for (FakeIrcServer* server : servers)
        if (server)
            server->hangUp(engine);
}

void FakeIrcServer::setHangUpOnQuit(bool on)
{
    hangUpOnQuit = on;
}

bool FakeIrcServer::linkClosed(const IRCConnection& engine)
{
    if (engine.isConnected())
        return false;
    const auto sockets = engine.findChildren<QAbstractSocket*>();
    // Only ConnectedState counts as open; a socket already closing does not.
    return std::none_of(sockets.cbegin(), sockets.cend(), [](const QAbstractSocket* socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
}

void FakeIrcServer::onNewConnection()
{
    while (QTcpSocket* client = server->nextPendingConnection()) {
        ++accepted;
        client->setParent(this);
        current = client;
        // The captured client keeps bytes with their own socket even when a newer one has become
        // current.
        connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientReadyRead(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            // Takes in what arrived along with the close, so that its lines are recorded before
            // clientDisconnected is emitted.
            onClientReadyRead(client);
            emit clientDisconnected();
        });
        emit clientConnected();
    }
}

void FakeIrcServer::onClientReadyRead(QTcpSocket* client)
{
    QByteArray& bytes = pending[client];
    bytes.append(client->readAll());
    qsizetype start = 0;
    // "NICK a\r\nUSER" gives the line "NICK a" with end 6 and start 8; the search then fails, and
    // "USER" is left in pending for the next read. A CR whose LF has not arrived waits there as
    // well.
    for (qsizetype end; (end = bytes.indexOf("\r\n", start)) >= 0; start = end + 2) {
        const QByteArray line = bytes.mid(start, end - start);
        received.append(line);
        emit lineReceived(QString::fromUtf8(line));
        // Queued: the close reports what is still unread, which is this loop's.
        if (hangUpOnQuit && (line == "QUIT" || line.startsWith("QUIT ")))
            QMetaObject::invokeMethod(client, &QTcpSocket::disconnectFromHost, Qt::QueuedConnection);
    }
    bytes.remove(0, start);
}
