/*
 * Turns the socket's byte stream into a list of text lines that a test can wait on. onReadyRead()
 * cuts whole lines out of pending and appends them to received, and waitFor() scans that list from
 * cursor onwards. The waits run the event loop through QTest::qWaitFor(), which lets new data
 * arrive while a test blocks. connectTo() has to come first, because send() does nothing without a
 * socket.
 */
#include "IrcTestClient.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

IrcTestClient::IrcTestClient(QObject* parent)
    : QObject(parent)
{
}

IrcTestClient::~IrcTestClient()
{
    if (socket)
        socket->abort();
}

bool IrcTestClient::connectTo(const QString& host, quint16 port, bool tls,
                              const QList<QSslCertificate>& caCertificates, int timeoutMs)
{
    // A reconnect drops the old link and its half-read line, but received and cursor stay, so
    // earlier lines remain visible until clearLines().
    delete socket;
    pending.clear();
    if (tls) {
        auto* ssl = new QSslSocket(this);
        QSslConfiguration config = ssl->sslConfiguration();
        config.addCaCertificates(caCertificates);
        ssl->setSslConfiguration(config);
        socket = ssl;
        connect(socket, &QTcpSocket::readyRead, this, &IrcTestClient::onReadyRead);
        ssl->connectToHostEncrypted(host, port);
        // True only once the TLS handshake is done, not merely when TCP connects.
        return QTest::qWaitFor([ssl] { return ssl->isEncrypted(); }, timeoutMs);
    }
    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::readyRead, this, &IrcTestClient::onReadyRead);
    socket->connectToHost(host, port);
    return QTest::qWaitFor([this] { return isConnected(); }, timeoutMs);
}

void IrcTestClient::beginRegistration(const QString& nick, const QString& realName)
{
    m_nick = nick;
    send(QStringLiteral("NICK ") + nick);
    // The nick doubles as user name, and as real name when that is empty: "USER alice 0 * :alice".
    send(QStringLiteral("USER %1 0 * :%2").arg(nick, realName.isEmpty() ? nick : realName));
}

bool IrcTestClient::waitForRegistered(int timeoutMs)
{
    return !waitFor(QRegularExpression(QStringLiteral("^:\\S+ 001 ")), timeoutMs).isNull();
}

bool IrcTestClient::registerNick(const QString& nick, const QString& realName, int timeoutMs)
{
    beginRegistration(nick, realName);
    return waitForRegistered(timeoutMs);
}

void IrcTestClient::send(const QString& line)
{
    if (!socket)
        return;
    socket->write(line.toUtf8() + "\r\n");
    socket->flush();
}

QString IrcTestClient::waitFor(const QRegularExpression& pattern, int timeoutMs)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (int i = cursor; i < received.size(); ++i) {
                if (pattern.match(received.at(i)).hasMatch()) {
                    found = received.at(i);
                    cursor = i + 1;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool IrcTestClient::hasLine(const QRegularExpression& pattern) const
{
    for (const QString& line : received) {
        if (pattern.match(line).hasMatch())
            return true;
    }
    return false;
}

QStringList IrcTestClient::lines() const
{
    return received;
}

void IrcTestClient::clearLines()
{
    received.clear();
    cursor = 0;
}

QString IrcTestClient::nick() const
{
    return m_nick;
}

bool IrcTestClient::isConnected() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void IrcTestClient::quit(const QString& reason)
{
    send(QStringLiteral("QUIT :") + reason);
    // Let the server close first: hanging up at once can cost the reason.
    if (socket && !QTest::qWaitFor([this] { return !isConnected(); }, 3000))
        socket->disconnectFromHost();
}

void IrcTestClient::disconnectNow()
{
    if (socket)
        socket->abort();
}

void IrcTestClient::onReadyRead()
{
    pending.append(socket->readAll());
    qsizetype start = 0;
    // A read may end in mid-line: "A\r\nB\r\nPI" yields A and B, start ends at 6, and "PI" waits
    // in pending for the next read.
    for (qsizetype end; (end = pending.indexOf("\r\n", start)) >= 0; start = end + 2) {
        const QString line = QString::fromUtf8(pending.mid(start, end - start));
        // Servers drop clients that do not answer their PING.
        if (line.startsWith(QLatin1String("PING ")))
            send(QStringLiteral("PONG ") + line.mid(5));
        received.append(line);
        emit lineReceived(line);
    }
    pending.remove(0, start);
}
