#include "IRCConnection.h"

#include "IRCParser.h"
#include "SleepInhibitor.h"

#include <QDateTime>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// How long a closing window waits for the server to take its QUIT and hang up.
constexpr int QuitGraceMs = 500;
// How long a Disconnect leaves the close to the server before closing itself.
constexpr int QuitAnswerMs = 2000;

constexpr int KeepAliveTickMs = 10'000;
// Each stage of an attempt (host lookup, TCP connect, TLS handshake,
// registration) gets this long; the keep-alive tick checks it.
constexpr qint64 StageTimeoutMs = 30'000;
constexpr qint64 IdleBeforePingMs = 60'000;
constexpr qint64 PingAnswerMs = 45'000;
constexpr int NickLengthLimit = 30;
constexpr int GeneratedNickCount = 100;
constexpr int TcpKeepIdleSeconds = 60;
constexpr int TcpKeepIntervalSeconds = 10;
constexpr int TcpKeepCount = 5;

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QString QuitLine = QStringLiteral("QUIT :Velkoro leaving");

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A CR or LF inside one line would end it early and start a second IRC
// command, so text from anywhere (a nick, a channel name) could inject one;
// a NUL ends the line for many servers. The line is sent up to the first of
// them, which is where such a server would take it to end anyway.
QByteArray wireLine(const QString& line)
{
    QByteArray bytes = line.toUtf8();
    bytes.truncate(qsizetype(std::strcspn(bytes.constData(), "\r\n"))); // stops at NUL too
    bytes.append(CrLf);
    return bytes;
}

// A line ends at LF; a CR right before it belongs to the ending.
qsizetype lineLength(const char* start, const char* lf)
{
    return lf > start && lf[-1] == '\r' ? lf - start - 1 : lf - start;
}

// A NUL ends the text wherever it is read as a C string: a chat row with
// one would hide every later row from a screen reader. None is kept.
QString decodeLine(const char* start, qsizetype length)
{
    if (!std::memchr(start, '\0', size_t(length)))
        return QString::fromUtf8(start, length);
    QByteArray bytes(start, length);
    bytes.replace('\0', QByteArrayView());
    return QString::fromUtf8(bytes);
}

void warnLongLine()
{
    qWarning() << "IRCConnection: discarding a received line longer than"
               << IRCConnection::MaxLineBytes << "bytes";
}

} // namespace

IRCConnection::IRCConnection(QObject* parent)
    : QObject(parent)
    , keepAliveTimer(new QTimer(this))
    , sleepInhibitor(new SleepInhibitor(this))
{
    keepAliveTimer->setInterval(KeepAliveTickMs);
    connect(keepAliveTimer, &QTimer::timeout, this, &IRCConnection::checkKeepAlive);
    connect(this, &IRCConnection::nickChanged, this, &IRCConnection::onNickChangedTrackOwn);
}

IRCConnection::~IRCConnection()
{
    if (socket) {
        // The owner is being torn down; its slots must not run from our close.
        socket->disconnect(this);
        // Closing at once can cost the QUIT: over TLS the close overtakes it, and a
        // close with unread input resets the link, which drops what the server has
        // not read yet. So the server may hang up first, for a moment at most.
        if (linkUp && socket->state() == QAbstractSocket::ConnectedState) {
            if (!quitSent)
                socket->write(wireLine(QuitLine));
            if (!socket->waitForDisconnected(QuitGraceMs))
                socket->abort();
        } else {
            socket->abort();
        }
    }
    releaseConnectionResources();
}

void IRCConnection::connectToServer(const QString& host, quint16 port, const QString& nick,
                                    const QString& realName, bool useSsl)
{
    ++connectionGeneration;
    // An open link is left as Disconnect leaves it: the server gets our QUIT
    // and hangs up before the new connection starts.
    const bool oldLinkOpen = socket && linkUp;
    if (socket && !oldLinkOpen)
        endReplacedConnection();

    this->host = host;
    this->realName = realName;
    m_registered = false;
    // A half line left by the previous server would be glued to the first
    // line of this one, which is often the welcome that registers.
    buffer.clear();
    discardingLongLine = false;

    generateNickAlternatives(nick, m_serverConfig.altNickname);
    nickName = pendingNicks.value(0);
    nickAttemptIndex = 0;

    attempting = true;
    pendingTarget = ConnectTarget{host, port, useSsl};
    if (oldLinkOpen)
        quitReplacedLink();
    else
        startPendingConnect();
}

void IRCConnection::startPendingConnect()
{
    if (!pendingTarget)
        return;
    const ConnectTarget target = *std::exchange(pendingTarget, std::nullopt);
    lastSocketError.clear();
    restartStage();
    keepAliveTimer->start();

    // Connected before the start: a failure can be reported at once.
    QSslSocket* const ssl = target.useSsl ? new QSslSocket(this) : nullptr;
    socket = ssl ? ssl : new QTcpSocket(this);
    connect(socket, &QTcpSocket::hostFound, this, &IRCConnection::onHostFound);
    connect(socket, &QTcpSocket::connected, this, &IRCConnection::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &IRCConnection::onDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &IRCConnection::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &IRCConnection::onError);
    if (ssl) {
        connect(ssl, &QSslSocket::encrypted, this, &IRCConnection::onEncrypted);
        ssl->connectToHostEncrypted(target.host, target.port, QIODevice::ReadWrite,
                                    QAbstractSocket::AnyIPProtocol);
    } else {
        socket->connectToHost(target.host, target.port, QIODevice::ReadWrite,
                              QAbstractSocket::AnyIPProtocol);
    }
}

// What the old server still sends is dropped; its close, or our own after
// a moment, ends the old link and starts the new one.
void IRCConnection::quitReplacedLink()
{
    if (!quitSent) {
        socket->write(wireLine(QuitLine));
        socket->flush();
        quitSent = true;
    }
    restartStage();
    keepAliveTimer->start();
    QTimer::singleShot(QuitAnswerMs, socket, [this, old = socket] {
        if (socket == old && pendingTarget)
            endQuittingLink();
    });
}

void IRCConnection::endQuittingLink()
{
    linkUp = false;
    quitSent = false;
    discardSocket();
    emit disconnected();
    startPendingConnect();
}

// An attempt not yet up (or a socket already closed) goes silent before the
// new one starts: whatever it reported later would reach the window after
// the new connection's connected() and wipe that one's state. The sleep
// lock stays for the new attempt, which releases it if it fails.
void IRCConnection::endReplacedConnection()
{
    quitSent = false;
    discardSocket();
    keepAliveTimer->stop();
}

void IRCConnection::disconnectFromServer()
{
    // Whatever the user connected to last is no longer wanted.
    attempting = false;
    pendingTarget.reset();
    if (isConnected()) {
        // A server that sees the close before the QUIT quits the user with a
        // reason of its own (over TLS the close can overtake the line), so
        // the server hangs up; one that does not is closed on a moment later.
        socket->write(wireLine(QuitLine));
        socket->flush();
        quitSent = true;
        QTimer::singleShot(QuitAnswerMs, socket, [closing = socket] { closing->disconnectFromHost(); });
    } else if (quitSent && socket) {
        socket->disconnectFromHost(); // asked twice: no more waiting
    } else if (attemptPending()) {
        // The user gave up before the link was up. Left alone, the socket
        // would connect and register after all; aborted, it reports no close,
        // so the end of the attempt is reported here.
        discardSocket();
        releaseConnectionResources();
        emit disconnected();
        return;
    }
    releaseConnectionResources();
}

void IRCConnection::sendRaw(const QString& line)
{
    if (!isConnected()) {
        emit errorOccurred(QStringLiteral("Socket is not connected"));
        return;
    }
    if (socket->write(wireLine(line)) == -1) {
        emit errorOccurred(socket->errorString());
        return;
    }
    lastActivity = now();
}

void IRCConnection::joinChannel(const QString& channel)
{
    sendRaw(QStringLiteral("JOIN ") + channel);
}

void IRCConnection::partChannel(const QString& channel)
{
    sendRaw(QStringLiteral("PART ") + channel + QStringLiteral(" :Leaving"));
}

void IRCConnection::sendPrivmsg(const QString& target, const QString& message)
{
    sendRaw(QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :") + message);
}

void IRCConnection::changeNick(const QString& nick)
{
    sendRaw(QStringLiteral("NICK ") + nick);
}

void IRCConnection::sendWhois(const QString& nick)
{
    sendRaw(QStringLiteral("WHOIS ") + nick);
}

void IRCConnection::sendWatch(const QString& nick, bool add)
{
    if (!isConnected())
        return;
    sendRaw(QStringLiteral("WATCH %1%2").arg(add ? QStringLiteral("+") : QStringLiteral("-"), nick));
}

bool IRCConnection::isConnected() const
{
    return linkUp && !quitSent && socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool IRCConnection::isConnecting() const
{
    return pendingTarget.has_value() || attemptPending();
}

bool IRCConnection::isRegistered() const
{
    return m_registered;
}

void IRCConnection::setRegistered(bool registered)
{
    m_registered = registered;
    if (registered)
        attempting = false;
}

QString IRCConnection::currentNick() const
{
    return nickName;
}

QString IRCConnection::refusedNick() const
{
    return nickAttemptIndex > 0 ? pendingNicks.value(0) : QString();
}

QString IRCConnection::getHost() const
{
    return host;
}

void IRCConnection::resetListCounters()
{
    totalListChannels = 0;
    totalListUsers = 0;
    listServerName.clear();
}

void IRCConnection::addListChannel(int users)
{
    // Saturate: a server can send any count, and an overflowing int is undefined.
    constexpr qint64 Max = std::numeric_limits<int>::max();
    constexpr qint64 Min = std::numeric_limits<int>::min();
    totalListChannels = int(qMin<qint64>(qint64(totalListChannels) + 1, Max));
    totalListUsers = int(qBound<qint64>(Min, qint64(totalListUsers) + users, Max));
}

void IRCConnection::setListServerName(const QString& name)
{
    listServerName = name;
}

int IRCConnection::getTotalListChannels() const
{
    return totalListChannels;
}

int IRCConnection::getTotalListUsers() const
{
    return totalListUsers;
}

QString IRCConnection::getListServerName() const
{
    return listServerName;
}

void IRCConnection::setServerConfig(const ServerConfig& config)
{
    m_serverConfig = config;
}

ServerConfig IRCConnection::serverConfig() const
{
    return m_serverConfig;
}

void IRCConnection::setClock(const Clock& clock)
{
    this->clock = clock;
}

qint64 IRCConnection::now() const
{
    return clock ? clock() : monotonicMs();
}

void IRCConnection::onNickChangedTrackOwn(const QString& oldNick, const QString& newNick)
{
    if (oldNick != nickName)
        return;
    nickName = newNick;
    emit ownNickChanged(newNick);
}

void IRCConnection::onHostFound()
{
    restartStage();
}

void IRCConnection::onConnected()
{
    configureSocketOptions();
    restartStage();
    // Over TLS the link is up once it is encrypted: a certificate the system
    // refuses ends the handshake, and such a server must never look connected
    // nor be sent the registration.
    if (!qobject_cast<QSslSocket*>(socket))
        startSession();
}

void IRCConnection::onEncrypted()
{
    startSession();
}

void IRCConnection::startSession()
{
    linkUp = true;
    lastActivity = now();
    pingPending = false;
    restartStage();
    keepAliveTimer->start();
    disableSleep();
    sendRaw(QStringLiteral("NICK ") + nickName);
    sendRaw(QStringLiteral("USER ") + nickName + QStringLiteral(" 0 * :") + realName);
    emit connected();
}

// A TLS link that failed its handshake closes too; it was never announced,
// so its end is not either.
void IRCConnection::onDisconnected()
{
    const bool wasUp = std::exchange(linkUp, false);
    const bool quitting = std::exchange(quitSent, false);
    if (pendingTarget) {
        // The old server took our QUIT; the new connection waited for this.
        discardSocket();
        if (wasUp)
            emit disconnected();
        startPendingConnect();
        return;
    }
    releaseConnectionResources();
    const quint64 generation = connectionGeneration;
    if (wasUp)
        emit disconnected();
    if (attempting && !quitting && generation == connectionGeneration)
        failAttempt(lastSocketError.isEmpty() ? QStringLiteral("The server closed the connection")
                                              : lastSocketError);
}

void IRCConnection::onError(QAbstractSocket::SocketError)
{
    // After our QUIT the server's close is the end we asked for.
    if (quitSent) {
        if (!socketInUse())
            releaseConnectionResources();
        return;
    }
    lastSocketError = socket->errorString();
    // A connection that fails never reports disconnected: drop what an
    // earlier connection left held.
    const bool ended = !socketInUse();
    if (ended)
        releaseConnectionResources();
    const quint64 generation = connectionGeneration;
    emit errorOccurred(lastSocketError);
    if (ended && attempting && !linkUp && generation == connectionGeneration)
        failAttempt(lastSocketError);
}

void IRCConnection::restartStage()
{
    stageStarted = now();
}

QString IRCConnection::stageTimeoutText() const
{
    QString stage = QStringLiteral("the registration");
    if (!linkUp) {
        switch (socket->state()) {
        case QAbstractSocket::HostLookupState:
            stage = QStringLiteral("the host name lookup");
            break;
        case QAbstractSocket::ConnectedState:
            stage = QStringLiteral("the TLS handshake");
            break;
        default:
            stage = QStringLiteral("the TCP connection request");
            break;
        }
    }
    return QStringLiteral("No answer to %1 within %2s").arg(stage).arg(StageTimeoutMs / 1000);
}

// The attempt ends here; a link already up is dropped as any close drops it.
void IRCConnection::timeOutStage()
{
    const QString reason = stageTimeoutText();
    const quint64 generation = connectionGeneration;
    emit errorOccurred(reason);
    if (generation != connectionGeneration || !socket)
        return;
    const bool wasUp = std::exchange(linkUp, false);
    discardSocket();
    releaseConnectionResources();
    if (wasUp)
        emit disconnected();
    if (generation == connectionGeneration)
        failAttempt(reason);
}

void IRCConnection::failAttempt(const QString& reason)
{
    attempting = false;
    emit connectionFailed(reason);
}

bool IRCConnection::socketInUse() const
{
    return socket && socket->state() != QAbstractSocket::UnconnectedState;
}

bool IRCConnection::attemptPending() const
{
    return socketInUse() && !linkUp;
}

// Its later signals reach nobody: whatever the socket still does belongs to
// a connection that has ended.
void IRCConnection::discardSocket()
{
    QTcpSocket* const old = std::exchange(socket, nullptr);
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void IRCConnection::releaseConnectionResources()
{
    keepAliveTimer->stop();
    enableSleep();
}

void IRCConnection::onReadyRead()
{
    if (!socket)
        return;
    if (quitSent) {
        // The session is over for us: a PING is not answered, a JOIN shown.
        socket->readAll();
        return;
    }
    lastActivity = now();
    pingPending = false;

    // readyRead is not raised again for data that arrived while a receiver
    // ran a nested event loop, so take that too before returning.
    QTcpSocket* const source = socket;
    do {
        receiveBytes(source->readAll());
    } while (socket == source && source->bytesAvailable() > 0);
}

void IRCConnection::receiveBytes(QByteArray data)
{
    if (discardingLongLine) {
        const qsizetype end = data.indexOf('\n');
        if (end < 0)
            return;
        data.remove(0, end + 1);
        discardingLongLine = false;
    }
    // Only the new bytes can hold a new line end.
    const qsizetype searchFrom = buffer.size();
    buffer.append(data);
    takeLinesFromBuffer(searchFrom);
}

// Whole lines are taken out of the buffer before any is handed on, so a
// receiver that spins the event loop cannot see the same line twice, and the
// work per read stays proportional to the read, not to the buffer.
//
// Lines end at CR LF or at a lone LF, which many servers also take as a line
// end: a line that a server split there must not reach us glued to the next.
// A lone CR stays in the line.
void IRCConnection::takeLinesFromBuffer(qsizetype searchFrom)
{
    const auto* lastLf = static_cast<const char*>(
        ::memrchr(buffer.constData() + searchFrom, '\n', size_t(buffer.size() - searchFrom)));
    QByteArray complete;
    if (lastLf) {
        const qsizetype completeSize = lastLf - buffer.constData() + 1;
        complete = std::move(buffer);
        buffer = complete.mid(completeSize);
        complete.truncate(completeSize);
    }

    // A CR at the end may be the start of the line end still to come.
    if (buffer.size() - (buffer.endsWith('\r') ? 1 : 0) > MaxLineBytes) {
        warnLongLine();
        discardingLongLine = true;
        buffer.clear();
    }

    // A receiver may move to another server; the rest came from the old one.
    const quint64 generation = connectionGeneration;
    const char* start = complete.constData();
    const char* const end = start + complete.size();
    while (start < end) {
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        const qsizetype length = lineLength(start, lf);
        if (length > MaxLineBytes) {
            warnLongLine();
        } else if (length > 0) {
            const QString line = decodeLine(start, length);
            if (!line.isEmpty()) {
                emit rawMessageReceived(line);
                if (generation != connectionGeneration || quitSent)
                    return;
                IRCParser::parseLine(line, this);
                if (generation != connectionGeneration || quitSent)
                    return;
            }
        }
        start = lf + 1;
    }
}

void IRCConnection::checkKeepAlive()
{
    if (attempting && !pendingTarget && socket && now() - stageStarted > StageTimeoutMs) {
        timeOutStage();
        return;
    }
    if (!isConnected())
        return;
    if (pingPending && now() - pingSentTimer > PingAnswerMs) {
        emit errorOccurred(QStringLiteral("Ping timeout: no response to PING for %1s")
                               .arg(PingAnswerMs / 1000));
        socket->disconnectFromHost();
        return;
    }
    if (!pingPending && now() - lastActivity > IdleBeforePingMs) {
        sendRaw(QStringLiteral("PING :") + QDateTime::currentDateTime().toString(Qt::ISODate));
        pingSentTimer = now();
        pingPending = true;
    }
}

void IRCConnection::generateNickAlternatives(const QString& primary, const QString& alt)
{
    pendingNicks.clear();
    nickAttemptIndex = 0;
    pendingNicks.append(primary);
    if (!alt.isEmpty() && alt != primary)
        pendingNicks.append(alt);

    for (int i = 0; i < GeneratedNickCount; ++i) {
        const QString suffix = i == 0 ? QStringLiteral("_")
                             : i < 10 ? QStringLiteral("_%1").arg(i)
                                      : QStringLiteral("__%1").arg(i);
        const QString candidate = primary.left(NickLengthLimit - suffix.size()) + suffix;
        if (!pendingNicks.contains(candidate))
            pendingNicks.append(candidate);
    }
}

void IRCConnection::tryNextNick()
{
    ++nickAttemptIndex;
    if (nickAttemptIndex >= pendingNicks.size()) {
        // Stay past the end so that every further refusal reports again.
        nickAttemptIndex = int(pendingNicks.size());
        emit errorOccurred(
            QStringLiteral("All nicknames are in use. Please choose a different nick."));
        return;
    }
    const QString candidate = pendingNicks.at(nickAttemptIndex);
    const QString old = nickName;
    nickName = candidate;
    sendRaw(QStringLiteral("NICK ") + candidate);
    emit nickChanged(old, candidate);
}

// Only once connected: options set while a host name is still being looked
// up have no socket to go to and are lost.
void IRCConnection::configureSocketOptions()
{
    if (!socket)
        return;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return;
    const int on = 1;
    const int idle = TcpKeepIdleSeconds;
    const int interval = TcpKeepIntervalSeconds;
    const int count = TcpKeepCount;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    // Chat lines are small and wanted at once.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The inhibitor keeps its own state: taking or releasing twice does nothing more.
void IRCConnection::disableSleep()
{
    sleepInhibitor->inhibit();
}

void IRCConnection::enableSleep()
{
    sleepInhibitor->release();
}
