/*
 * Accepts a client on loopback, collects its input as lines and writes back raw bytes, single
 * lines or a pulled stream. The waits run the event loop through spinUntil(), and the socket slots
 * invoked there fill the line list and refill the output queue that the wait conditions look at. A
 * test calls listen(), connects its client to port(), and waits for it before sending, because
 * send() drops its bytes when there is no client.
 */
#include "HostileServer.h"

#include "FakeIrcServer.h"
#include "IRCConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Enough queued data to keep the client busy, little enough to keep the
// test's own memory out of the client's figures.
constexpr qint64 StreamQueueBytes = 512 * 1024;

// Runs the event loop until done() holds or the time is up. Unlike
// QTest::qWaitFor it never sleeps between turns, so a stream flows at the
// speed of the client rather than one queue-full per sleep.
template<typename Predicate>
bool spinUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wakeUp; // bounds each blocking turn
    // WaitForMoreEvents blocks until something happens; the 20 ms tick makes sure that the
    // condition and the deadline are looked at again on a silent connection.
    wakeUp.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents() leaves deferred deletions pending, so sockets given to deleteLater() are
        // freed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

HostileServer::HostileServer(QObject* parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &HostileServer::onNewConnection);
}

HostileServer::ChunkSource HostileServer::streamOf(const QList<QByteArray>& chunks)
{
    // Copies of the returned function share this counter, so a stream can be played only once.
    auto next = std::make_shared<qsizetype>(0);
    return [=]() { return *next < chunks.size() ? chunks.at((*next)++) : QByteArray(); };
}

bool HostileServer::listen()
{
    return server->listen(QHostAddress::LocalHost, 0);
}

quint16 HostileServer::port() const
{
    return server->serverPort();
}

bool HostileServer::waitForClient(int timeoutMs)
{
    return spinUntil([this] { return hasClient(); }, timeoutMs);
}

bool HostileServer::hasClient() const
{
    return client && client->state() == QAbstractSocket::ConnectedState;
}

bool HostileServer::registerClient(const QByteArray& nick, int timeoutMs)
{
    if (!waitForClient(timeoutMs))
        return false;
    // This wait gets the full timeout again, so the call can take up to twice timeoutMs.
    const bool greeted = spinUntil(
        [this] {
            bool nickSeen = false;
            bool userSeen = false;
            for (const QByteArray& line : std::as_const(lines)) {
                nickSeen = nickSeen || line.startsWith("NICK ");
                userSeen = userSeen || line.startsWith("USER ");
            }
            return nickSeen && userSeen;
        },
        timeoutMs);
    if (!greeted)
        return false;
    sendLine(":irc.hostile.test 001 " + nick + " :Welcome to the hostile network " + nick);
    return true;
}

void HostileServer::send(const QByteArray& bytes)
{
    if (client)
        client->write(bytes);
}

void HostileServer::sendLine(const QByteArray& line)
{
    send(line + "\r\n");
}

void HostileServer::stream(const ChunkSource& next)
{
    source = next;
    streaming = true;
    feedStream();
}

bool HostileServer::waitForStreamDone(int timeoutMs)
{
    // An ended source is not enough: its last chunks may still sit in the socket's queue.
    return spinUntil(
        [this] { return !streaming && (!client || client->bytesToWrite() == 0); }, timeoutMs);
}

bool HostileServer::pingAnswered(int timeoutMs)
{
    // The counter makes tokens alive-1, alive-2 and so on, so an earlier PONG still in the list
    // cannot match.
    const QByteArray token = "alive-" + QByteArray::number(++pingCounter);
    sendLine("PING :" + token);
    return waitForLine("PONG :" + token, timeoutMs);
}

bool HostileServer::waitForLine(const QByteArray& line, int timeoutMs)
{
    return spinUntil([this, &line] { return lines.contains(line); }, timeoutMs);
}

QList<QByteArray> HostileServer::receivedLines() const
{
    return lines;
}

void HostileServer::clearReceived()
{
    lines.clear();
}

void HostileServer::closeClient()
{
    // Cleared first, or feedStream() would keep adding data while the socket drains before
    // closing.
    streaming = false;
    if (client)
        client->disconnectFromHost();
}

bool HostileServer::waitForClientGone(int timeoutMs)
{
    return spinUntil([this] { return !hasClient(); }, timeoutMs);
}

bool HostileServer::hangUp(const IRCConnection& engine, int timeoutMs)
{
    const bool hadClient = hasClient();
    closeClient();
    return !hadClient || spinUntil([&] { return FakeIrcServer::linkClosed(engine); }, timeoutMs);
}

void HostileServer::onNewConnection()
{
    while (QTcpSocket* next = server->nextPendingConnection()) {
        if (client)
            client->deleteLater();
        client = next;
        pending.clear();
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client, &QTcpSocket::readyRead, this, &HostileServer::onReadyRead);
        connect(client, &QTcpSocket::bytesWritten, this, &HostileServer::feedStream);
    }
}

void HostileServer::onReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    // A replaced socket may still signal; its bytes must not mix into the current client's lines.
    if (socket != client)
        return;
    pending += client->readAll();
    qsizetype end;
    // For "NICK a\r\nUS" this stores "NICK a" and keeps "US" until the rest arrives.
    while ((end = pending.indexOf("\r\n")) >= 0) {
        lines.append(pending.left(end));
        pending.remove(0, end + 2);
    }
}

void HostileServer::feedStream()
{
    if (!streaming || !client)
        return;
    // Filling stops at the limit or past it by less than one chunk; bytesWritten calls back in for
    // more.
    while (client->bytesToWrite() < StreamQueueBytes) {
        const QByteArray chunk = source();
        if (chunk.isEmpty()) {
            streaming = false;
            source = nullptr;
            return;
        }
        client->write(chunk);
    }
}
