#pragma once

#include <QColor>
#include <QHash>
#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ChannelMembers.h"
#include "TabInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QResizeEvent;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class ChannelListFilter;
class ConnectDialog;
class HeapTrimmer;
class HighlightTabBar;
class IRCConnection;
class MyTabWidget;
class PreferencesDialog;
struct ServerConfig;
class UserListUpdater;

// The one chat window: a tab per server, channel, private chat and channel
// list, the user list, the input line, the menu bar and the tray icon. Its
// implementation is split by area into the MainWindow*.cpp files, and its
// members below are grouped by the file that implements them.
class MainWindow : public QMainWindow
{
    Q_OBJECT

    friend class PreferencesDialog;
    friend class MainWindowProbe; // tests reach the window's state through this

public:
    using TabInfo = ::TabInfo;

    // MainWindow.cpp: the frame, its widgets and the engine's wiring
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private:
    void setupUI();
    void connectEngine();

    IRCConnection* connection = nullptr;
    MyTabWidget* tabWidget = nullptr;
    HighlightTabBar* tabBar = nullptr;
    QSplitter* splitter = nullptr;
    QListWidget* userList = nullptr;
    QStackedWidget* bottomStack = nullptr;
    QLineEdit* inputLine = nullptr;
    QPushButton* emojiButton = nullptr;
    QLineEdit* channelSearchEdit = nullptr;
    QCompleter* nickCompleter = nullptr;
    // Gives freed memory back after a big release.
    HeapTrimmer* heapTrimmer = nullptr;

    // MainWindowMenus.cpp: the menu bar
private slots:
    void onChannelListTriggered();

private:
    void setupMenuBar();

    QAction* awayAction = nullptr;

    // MainWindowTabs.cpp: opening, switching and closing tabs
private slots:
    void onTabChanged(int index);
    void closeTab(int index);
    void onTabContextMenu(const QPoint& pos);

private:
    QWidget* createChannelTab(const QString& name, bool isChannel);
    void createServerTab();
    // Opens a tab that does not exist yet: builds the page and the record,
    // puts a private chat on the watch list, appends the tab and gives its
    // view the chat background. Whether it becomes current is the caller's.
    TabInfo& openTab(const QString& name, bool isChannel);
    // Stores record under key and adds its page as the last tab, titled
    // after the key.
    TabInfo& addTabPage(const QString& key, const TabInfo& record);
    // The key of the open chat tab for a channel or nick however its letters
    // are cased (a tab keeps the spelling it was opened with); name itself
    // when no tab is open for it.
    QString tabKey(const QString& name) const;
    // The tab map's key of the tab at index; a tab's text is only its title.
    QString tabKeyAt(int index) const;
    // Takes the tab at index out of the tab widget and forgets its state.
    void removeTabPage(int index);
    // A private chat's partner took another name: the chat moves to it.
    void rekeyPrivateChat(const QString& from, const QString& to);
    void mergePrivateChat(const QString& from, const QString& into);
    void forgetFoldedTabKey(const QString& key);
    void addCloseButtonToAllTabs();
    QPushButton* makeCloseButton();
    static void styleCloseButton(QPushButton* button, bool onCurrentTab);
    // The close buttons' rules, for the tab widget's sheet.
    static QString closeButtonSheet();
    void closeCurrentTabUnlessServer();

    // Keyed by channel or partner name; the fixed tabs by ServerTab and ListTab.
    QMap<QString, TabInfo> tabs;
    QHash<const QWidget*, QString> tabKeyByPage;
    QHash<QString, QString> tabKeyByFoldedName; // chat tabs only
    QPointer<QPushButton> whiteCloseButton; // the "×" of the current tab
    QIcon topicEditIcon; // drawn once, for every channel's topic bar
    QString currentTabName;
    QMap<QString, QString> tabInputHistory;
    QSet<QString> watchedNicks; // folded

    // MainWindowChatRows.cpp: chat rows and tab highlighting
    void appendMessageToTab(const QString& tabName, const QString& message,
                            const QString& sender, bool isService);
    void highlightTab(const QString& tabName);

    // MainWindowTray.cpp: the tray icon and notifications
    void initSystemTray();
    void showNotification(const QString& title, const QString& message);
    void restoreFromTray(bool onlyWhenMinimized);

    QSystemTrayIcon* trayIcon = nullptr;
    bool trayBodyIsMarkup = false; // the desktop reads a message's text as markup

    // MainWindowAbout.cpp: the About and Help dialogs
private slots:
    void showAboutDialog();
    void showHelpDialog();

    // MainWindowCommands.cpp: the input line, slash commands and completion
private slots:
    void onSendInput();

private:
    // These return false when the line was refused and stays to be mended.
    bool runCommand(const QString& text);
    bool requestChannelList();
    bool sendPlainText(const QString& text);
    // Sends each text to target as a message of its own and shows it there;
    // false, with the reason shown and nothing sent, when the server would
    // not take one of them whole.
    bool sendChatMessages(const QString& target, const QStringList& texts);
    // Bytes of text a PRIVMSG to target may carry and still fit in one line
    // as the server relays it, under the user's prefix, to the others.
    qsizetype chatTextRoom(const QString& target) const;
    // Why text cannot end a line of ours that starts with head (such as
    // "AWAY :"), as the end of a sentence; empty when the line fits and
    // goes out whole.
    QString lineTextProblem(const QString& head, const QString& text) const;
    // A note of the window's own in the tab the user looks at ("Server"
    // while that is the channel list).
    void noteInCurrentTab(const QString& text);
    void noteNickRefused(const QString& nick, const QString& reason);
    void markAway(const QString& message);
    void markBack(bool withTabLines);
    // Calls writeLine(tab) for every chat tab on the next event-loop turn.
    void scheduleChatTabLines(const std::function<void(const QString&)>& writeLine);
    void updateNickCompletionModel();
    // The completion list is refilled when the user next types or focuses
    // the input line, not by every event that changes the members: a burst
    // in a big channel would refill it after every read from the server.
    void scheduleNickCompletionRefresh();
    void flushNickCompletionRefresh();

    bool nickCompletionRefreshPending = false;

    // MainWindowAway.cpp: away, nickname change and own appearance
private slots:
    void onSetAway();
    void onChangeNick();

private:
    // Ends the away state first, as a new nick is a return.
    void requestNickChange(const QString& nick);
    void updateOwnUserAppearance();
    void updateStatusBar();
    QString findPrivateChatTab(const QString& nick) const;

    bool awayActive = false;
    QString awayMessage;
    QString pendingNewNick;
    // The connection state, a permanent widget of the status bar: a timed
    // message or a menu entry's status tip shows beside it, not over it.
    QLabel* connectionStateLabel = nullptr;
    // "host:port" of the last connection started, for "Connecting to ...".
    QString connectionTarget;
    // Why the last attempt failed; shown until the next connect or Disconnect.
    QString connectionFailure;

    // MainWindowConnection.cpp: connecting, disconnecting and the profile
private slots:
    void onConnectTriggered();
    void onDisconnectTriggered();
    void onReconnectTriggered();
    void onJoinChannel();

private:
    void showConnectDialog();
    void takeOverConnectDialog(ConnectDialog* dialog);
    void connectEngineTo(const QString& host, quint16 port, const ServerConfig& cfg);
    void setChannelAutojoin(const QString& channel, bool enabled);
    void storeAutojoinInEngineProfile();
    void saveCurrentServerConfig();
    void reconnectNow();

    QStringList favoriteChannels;
    QString currentServerId;
    QPointer<ConnectDialog> connectDialog; // the one open, raised rather than opened twice
    // Reconnect gives the old link a moment to close; the server to connect
    // to again is taken when Reconnect is pressed.
    QTimer* reconnectTimer = nullptr;
    QString reconnectHost;
    quint16 reconnectPort = 0;

    // MainWindowEvents.cpp: IRC events, the membership model, WHOIS and WATCH
    // One WHOIS reply being collected.
    struct WhoInfo
    {
        QString user;
        QString host;
        QString realname;
        QString server;
        QString serverInfo;
        QString channels;
        QString awayMsg;
        bool isOperator = false;
        int idle = -1;
        QString signon;
    };

private slots:
    void onConnected();
    void onRegistered();
    void onDisconnected();
    void onError(const QString& error);
    void onConnectionFailed(const QString& reason);
    void onRawMessage(const QString& message);
    void onServerMessage(const QString& message);
    void onPrivmsg(const QString& from, const QString& target, const QString& text);
    void onJoin(const QString& nick, const QString& channel);
    void onPart(const QString& nick, const QString& channel, const QString& reason);
    void onNick(const QString& oldNick, const QString& newNick);
    void onNickChangeRefused(const QString& nick, const QString& reason);
    void onNames(const QString& channel, const QStringList& names);
    void onNamesFinished(const QString& channel);
    void onTopic(const QString& channel, const QString& topic);
    void onTopicChanged(const QString& nick, const QString& channel, const QString& topic);
    void onQuit(const QString& nick, const QString& reason);
    void onKick(const QString& channel, const QString& kickedNick, const QString& kickerNick,
                const QString& reason);
    void onWhoisUser(const QString& nick, const QString& user, const QString& host,
                     const QString& real);
    void onWhoisServer(const QString& nick, const QString& server, const QString& serverInfo);
    void onWhoisOperator(const QString& nick);
    void onWhoisIdle(const QString& nick, int idle, const QString& signon);
    void onWhoisChannels(const QString& nick, const QString& channels);
    void onWhoisEnd(const QString& targetTab, const QString& nick);
    void onWhoisAway(const QString& nick, const QString& msg);
    void onWatchStatus(const QString& nick, bool online);

private:
    std::optional<QString> takeChannelMember(const QString& channel, const QString& nick);
    void addJoinedMember(const QString& channel, const QString& nick);
    void afterMemberLeft(const QString& channel, const QString& entry);
    void renameChannelMember(const QString& channel, const QString& oldNick, const QString& newNick);
    void renamePrivateChat(const QString& oldNick, const QString& newNick);
    bool isUserOperator(const QString& channel) const;
    // Joins at registration: each channel once.
    void joinOnRegistration(const QString& channel);
    // A line about a channel whose tab the user closed, sent before the
    // server took the PART: it neither reopens the tab nor changes state.
    bool isLineOfLeftChannel(const QString& channel) const;
    void rejoinAfterReconnect();

    // Where the user stands in a channel, by its folded name: a JOIN asked
    // for, in it, or its tab closed and the PART not yet confirmed.
    enum class Membership { Joining, Joined, Leaving };
    QHash<QString, Membership> ownChannels;
    // Channel tabs to join again at the next registration with the server
    // they were joined on.
    QStringList channelsToRejoin;
    QString registeredServerId;
    QMap<QString, ChannelMembers> channelUsers;
    QMap<QString, QStringList> pendingNames;
    // Set while the rows of the user's own nick change (or topic change) are
    // written: they name the own nick but call for no attention.
    bool writingOwnNickChange = false;
    QMap<QString, WhoInfo> whoisCache;
    QString whoisTargetTab;

    // MainWindowChannelList.cpp: the "List" tab
private slots:
    void onListStart();
    void onListChannel(const QString& channel, const QString& userCount, const QString& topic);
    void onListEnd();
    void onListInfo(const QString& serverName, int totalChannels, int totalUsers);
    void onChannelListDoubleClicked(QTreeWidgetItem* item, int column);
    void showChannelListContextMenu(const QPoint& pos);
    void filterChannelList(const QString& text);

private:
    void createListTab();
    // Rows of a running channel list go into the table in batches: the table
    // lays out all its rows after every insertion, so row by row the cost of
    // a long list grows with its square.
    void flushPendingListRows();
    void showListSortedByUsers();
    // Rows waiting for their batch belong to the table they were meant for:
    // dropped when that table goes.
    void dropPendingListRows();
    // No list arrives any more (the connection is lost): rows still waiting
    // are dropped, and server lines and repaints come back.
    void resetChannelListState();

    QTreeWidget* channelListWidget = nullptr;
    QLabel* listInfoLabel = nullptr;
    ChannelListFilter* channelListFilter = nullptr; // the table's; used only while the table is there
    bool inList = false;
    std::vector<std::unique_ptr<QTreeWidgetItem>> pendingListRows;
    bool listRowsFlushScheduled = false;

    // MainWindowTopic.cpp: the topic bar
private slots:
    void editTopic(const QString& channel);

private:
    void updateTopicLabel(const QString& channel);
    void updateTopicEditButton(const QString& channel);

    QMap<QString, QString> channelTopics;

    // MainWindowPreferences.cpp: preferences, theme, chat font and background
private slots:
    void openPreferencesWindow();

private:
    void loadPreferences();
    void applyTheme(const QString& theme);
    void applyChatFont();
    void applyChatBackground();
    // One view only, as a new tab's: the others have theirs already.
    void applyChatBackground(QTextBrowser* view);

    QString m_chatBgImage;
    QColor m_chatBgColor;
    QString m_timestampFormat = QStringLiteral("[HH:mm:ss]");
    QFont m_chatFont = QFont(QStringLiteral("Monaco"), 12);
    int m_emojiSize = 20;
    bool m_autoReconnect = true;
    int m_reconnectDelay = 10;
    int m_reconnectAttempts = 0;
    int m_pingInterval = 60;
    int m_pingTimeout = 45;
    bool m_acceptInvalidSSl = false;
    QString m_logPath;
    bool m_logEnabled = false;
    QString currentTheme;

    // MainWindowUserList.cpp: the user list and the emoji button
protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void showUserContextMenu(const QPoint& pos);
    void onUserDoubleClicked(QListWidgetItem* item);
    void toggleEmojiPicker();

private:
    void updateUserListVisibility(bool isChannel);
    void focusBottomRow();
    void adjustSplitterToRatio();
    // The window's minimum: a channel's chat with its user list beside it,
    // whichever tab is current, so the window keeps its size across tabs.
    void updateMinimumSize();
    void addUserToList(const QString& tabName, const QString& user);
    void removeUserFromList(const QString& tabName, const QString& user);
    QString stripModePrefix(const QString& nick) const;
    // The own nick, or the nick requested and not yet confirmed, in any case.
    bool isOwnEntry(const QString& nick) const;
    // Opens or shows the private chat with nick, as a double click on its entry.
    void openPrivateChatWith(const QString& nick);

    bool userListShouldBeVisible = false;
    UserListUpdater* userListUpdater = nullptr; // the user list follows the members through it
};
