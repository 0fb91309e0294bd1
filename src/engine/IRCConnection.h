#pragma once

#include "ServerConfig.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;
class SleepInhibitor;

// The link to one IRC server at a time: plain TCP or TLS, registration with
// nickname fallback, keep-alive, framing of UTF-8 lines, and a typed
// signal for every server line the parser understands.
class IRCConnection : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; both keep-alive clocks read it.
    using Clock = std::function<qint64()>;

    explicit IRCConnection(QObject* parent = nullptr);
    ~IRCConnection() override;

    void connectToServer(const QString& host, quint16 port, const QString& nick,
                         const QString& realName, bool useSsl);
    void disconnectFromServer();
    void sendRaw(const QString& line);
    void joinChannel(const QString& channel);
    void partChannel(const QString& channel);
    void sendPrivmsg(const QString& target, const QString& message);
    void changeNick(const QString& nick);
    void sendWhois(const QString& nick);
    void sendWatch(const QString& nick, bool add);

    bool isConnected() const;
    // An attempt is under way and connected() is still to come: the host is
    // looked up, connected or shaken hands with, or the old link is still
    // taking its QUIT before the new one starts.
    bool isConnecting() const;
    bool isRegistered() const;
    void setRegistered(bool registered);
    QString currentNick() const;
    // The nick asked for at connect once the server refused it and a
    // fallback took its place; empty while it stands as asked.
    QString refusedNick() const;
    QString getHost() const;

    void resetListCounters();
    void addListChannel(int users);
    void setListServerName(const QString& name);
    int getTotalListChannels() const;
    int getTotalListUsers() const;
    QString getListServerName() const;

    void setServerConfig(const ServerConfig& config);
    ServerConfig serverConfig() const;

    void tryNextNick();

    // Test seam: replaces the keep-alive clock (an empty function restores
    // the monotonic clock), so idle, ping and connection stage timeouts need
    // no real minutes.
    void setClock(const Clock& clock);

    // A received line longer than this (its line end aside) is thrown away
    // whole, up to its LF.
    // IRC allows 512 bytes plus 8191 of message tags; every name and text
    // the window lays out stays this short, so no server can stall it.
    static constexpr qsizetype MaxLineBytes = 16 * 1024;

signals:
    // The link is up (over TLS: encrypted) and NICK and USER are sent.
    void connected();
    void registered();
    // Once for every connected(): the server closed, the link was dropped, or
    // another connectToServer replaced it. Also when disconnectFromServer
    // cancels an attempt still under way.
    void disconnected();
    void errorOccurred(const QString& error);
    // The attempt of the last connectToServer ended before the server
    // accepted the registration: refused, not found, a certificate refused,
    // a stage that timed out, or the server closing. Follows errorOccurred
    // (and disconnected(), when the link was up) with the same reason. Not
    // for an attempt the user cancelled or replaced.
    void connectionFailed(const QString& reason);
    void rawMessageReceived(const QString& message);
    void serverMessage(const QString& message);
    void privmsgReceived(const QString& from, const QString& target, const QString& text);
    void joinReceived(const QString& nick, const QString& channel);
    void partReceived(const QString& nick, const QString& channel, const QString& reason);
    void nickChanged(const QString& oldNick, const QString& newNick);
    void namesList(const QString& channel, const QStringList& names);
    void namesListFinished(const QString& channel);
    void topicReceived(const QString& channel, const QString& topic);
    // Someone (the user too) set the topic of a channel: TOPIC, not the 332
    // reply that tells the topic as it stands.
    void topicChanged(const QString& nick, const QString& channel, const QString& topic);
    void quitReceived(const QString& nick, const QString& reason);
    void kickReceived(const QString& channel, const QString& kickedNick,
                      const QString& kickerNick, const QString& reason);
    void listStartReceived();
    void listChannelReceived(const QString& channel, const QString& userCount,
                             const QString& topic);
    void listEndReceived();
    void listInfoReceived(const QString& serverName, int totalChannels, int totalUsers);
    void whoisUserReceived(const QString& nick, const QString& user, const QString& host,
                           const QString& real);
    void whoisServerReceived(const QString& nick, const QString& server,
                             const QString& serverInfo);
    void whoisOperatorReceived(const QString& nick);
    void whoisIdleReceived(const QString& nick, int idle, const QString& signon);
    void whoisChannelsReceived(const QString& nick, const QString& channels);
    void whoisEndReceived(const QString& targetTab, const QString& nick);
    void whoisAwayReceived(const QString& nick, const QString& msg);
    void watchStatus(const QString& nick, bool online);
    void ownNickChanged(const QString& newNick);
    // The server refused a nickname (432, 433, 436 or 437) and no fallback
    // follows: after registration, or a nick no candidate can mend. The nick
    // held stays as it is.
    void nickChangeRefused(const QString& nick, const QString& reason);

private slots:
    void onHostFound();
    void onConnected();
    void onEncrypted();
    void onDisconnected();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError code);
    void checkKeepAlive();

private:
    friend class IRCConnectionTestAccess; // benchmarks feed bytes without a socket

    // Where the next connection goes, held while the old link takes its QUIT.
    struct ConnectTarget
    {
        QString host;
        quint16 port = 0;
        bool useSsl = false;
    };

    void startPendingConnect();
    void quitReplacedLink();
    void endQuittingLink();
    void startSession();
    void restartStage();
    QString stageTimeoutText() const;
    void timeOutStage();
    void failAttempt(const QString& reason);
    void receiveBytes(QByteArray data);
    void onNickChangedTrackOwn(const QString& oldNick, const QString& newNick);
    void takeLinesFromBuffer(qsizetype searchFrom);
    bool socketInUse() const;
    // Looking the host up, connecting, or shaking hands: connected() is still to come.
    bool attemptPending() const;
    void discardSocket();
    void endReplacedConnection();
    void releaseConnectionResources();
    void configureSocketOptions();
    void disableSleep();
    void enableSleep();
    void generateNickAlternatives(const QString& primary, const QString& alt);
    qint64 now() const;

    QTcpSocket* socket = nullptr;
    QTimer* keepAliveTimer = nullptr;
    qint64 lastActivity = 0;     // clock reading of the last received data or write
    qint64 pingSentTimer = 0;    // clock reading when the keep-alive PING left
    QString host;
    QString nickName;
    QString realName;
    QByteArray buffer;           // received bytes that no line end has ended yet
    bool m_registered = false;
    bool pingPending = false;
    int totalListChannels = 0;
    int totalListUsers = 0;
    QString listServerName;
    QStringList pendingNicks;
    int nickAttemptIndex = 0;
    ServerConfig m_serverConfig;

    quint64 connectionGeneration = 0; // counts connectToServer calls
    bool linkUp = false;         // connected() was emitted for the socket, its end not yet
    bool quitSent = false;       // the QUIT went out; the server is to hang up
    std::optional<ConnectTarget> pendingTarget; // waits for the old link's end
    bool attempting = false;     // the last connectToServer has neither registered nor failed
    qint64 stageStarted = 0;     // clock reading when the attempt's current stage began
    QString lastSocketError;     // the socket's last error text in this attempt
    bool discardingLongLine = false; // skipping an over-long line up to its LF
    SleepInhibitor* sleepInhibitor = nullptr;
    Clock clock;
};
