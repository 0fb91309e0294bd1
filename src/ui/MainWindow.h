#pragma once

#include <QColor>
#include <QHash>
#include <QFont>
#include <QMainWindow>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include "TabInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class ConnectDialog;
class UserListIndex;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QResizeEvent;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class HighlightTabBar;
class IRCConnection;
class MyTabWidget;
class PreferencesDialog;

// The one chat window: a tab per server, channel, private chat and channel
// list, the user list, the input line, the menu bar and the tray icon. Its
// implementation is split by area into the MainWindow*.cpp files.
class MainWindow : public QMainWindow
{
    Q_OBJECT

    friend class PreferencesDialog;
    friend class MainWindowProbe; // tests reach the window's state through this

public:
    using TabInfo = ::TabInfo;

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

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // Tabs (MainWindowTabs.cpp)
    void onTabChanged(int index);
    void closeTab(int index);
    void onTabContextMenu(const QPoint& pos);

    // Menu bar (MainWindowMenus.cpp)
    void onChannelListTriggered();

    // About and Help (MainWindowAbout.cpp)
    void showAboutDialog();
    void showHelpDialog();

    // Input line (MainWindowCommands.cpp)
    void onSendInput();

    // Away and nickname (MainWindowAway.cpp)
    void onSetAway();
    void onChangeNick();

    // Connection control (MainWindowConnection.cpp)
    void onConnectTriggered();
    void onDisconnectTriggered();
    void onReconnectTriggered();
    void onJoinChannel();

    // IRC events (MainWindowEvents.cpp)
    void onConnected();
    void onRegistered();
    void onDisconnected();
    void onError(const QString& error);
    void onRawMessage(const QString& message);
    void onServerMessage(const QString& message);
    void onPrivmsg(const QString& from, const QString& target, const QString& text);
    void onJoin(const QString& nick, const QString& channel);
    void onPart(const QString& nick, const QString& channel, const QString& reason);
    void onNick(const QString& oldNick, const QString& newNick);
    void onNames(const QString& channel, const QStringList& names);
    void onNamesFinished(const QString& channel);
    void onTopic(const QString& channel, const QString& topic);
    void onQuit(const QString& nick, const QString& reason);
    void onKick(const QString& channel, const QString& kickedNick, const QString& kickerNick,
                const QString& reason);

    // WHOIS and WATCH (MainWindowEvents.cpp)
    void onWhoisUser(const QString& nick, const QString& user, const QString& host,
                     const QString& real);
    void onWhoisServer(const QString& nick, const QString& server, const QString& serverInfo);
    void onWhoisOperator(const QString& nick);
    void onWhoisIdle(const QString& nick, int idle, const QString& signon);
    void onWhoisChannels(const QString& nick, const QString& channels);
    void onWhoisEnd(const QString& targetTab, const QString& nick);
    void onWhoisAway(const QString& nick, const QString& msg);
    void onWatchStatus(const QString& nick, bool online);

    // Channel list (MainWindowChannelList.cpp)
    void onListStart();
    void onListChannel(const QString& channel, const QString& userCount, const QString& topic);
    void onListEnd();
    void onListInfo(const QString& serverName, int totalChannels, int totalUsers);
    void onChannelListDoubleClicked(QTreeWidgetItem* item, int column);
    void showChannelListContextMenu(const QPoint& pos);
    void filterChannelList(const QString& text);

    // Topic bar (MainWindowTopic.cpp)
    void editTopic(const QString& channel);

    // Preferences (MainWindowPreferences.cpp)
    void openPreferencesWindow();

    // User list and emoji button (MainWindowUserList.cpp)
    void showUserContextMenu(const QPoint& pos);
    void onUserDoubleClicked(QListWidgetItem* item);
    void toggleEmojiPicker();

private:
    // Frame (MainWindow.cpp)
    void setupUI();
    void connectEngine();

    // Menu bar (MainWindowMenus.cpp)
    void setupMenuBar();

    // Tabs (MainWindowTabs.cpp)
    QWidget* createChannelTab(const QString& name, bool isChannel);
    void createServerTab();
    // Opens a tab that does not exist yet: builds the page and the record,
    // puts a private chat on the watch list, appends the tab and gives its
    // view the chat background. Whether it becomes current is the caller's.
    TabInfo& openTab(const QString& name, bool isChannel);
    void addCloseButtonToAllTabs();
    void closeCurrentTabUnlessServer();

    // Chat rows (MainWindowChatRows.cpp)
    void appendMessageToTab(const QString& tabName, const QString& message,
                            const QString& sender, bool isService);
    void highlightTab(const QString& tabName);

    // Tray (MainWindowTray.cpp)
    void initSystemTray();
    void showNotification(const QString& title, const QString& message);
    void restoreFromTray(bool onlyWhenMinimized);

    // Input line and completion (MainWindowCommands.cpp)
    void markAway(const QString& message);
    void markBack(bool withTabLines);
    void updateNickCompletionModel();

    // Away, nickname and own appearance (MainWindowAway.cpp)
    void updateOwnUserAppearance();
    void updateStatusBar();
    QString findPrivateChatTab(const QString& nick) const;

    // Connection control (MainWindowConnection.cpp)
    void showConnectDialog();
    void setChannelAutojoin(const QString& channel, bool enabled);
    void saveCurrentServerConfig();

    // IRC events (MainWindowEvents.cpp)
    bool isUserOperator(const QString& channel) const;

    // Channel list (MainWindowChannelList.cpp)
    void createListTab();

    // Topic bar (MainWindowTopic.cpp)
    void updateTopicLabel(const QString& channel);
    void updateTopicEditButton(const QString& channel);

    // Preferences (MainWindowPreferences.cpp)
    void loadPreferences();
    void applyTheme(const QString& theme);
    void applyChatFont();
    void applyChatBackground();

    // User list (MainWindowUserList.cpp)
    void updateUserListVisibility(bool isChannel);
    void adjustSplitterToRatio();
    void addUserToList(const QString& tabName, const QString& user);
    void removeUserFromList(const QString& tabName, const QString& user);
    QString stripModePrefix(const QString& nick) const;

    // Preferences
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

    // Widgets and state
    QMap<QString, QStringList> channelUsers;
    QStringList favoriteChannels;
    MyTabWidget* tabWidget = nullptr;
    QLineEdit* inputLine = nullptr;
    QLineEdit* channelSearchEdit = nullptr;
    QStackedWidget* bottomStack = nullptr;
    QListWidget* userList = nullptr;
    IRCConnection* connection = nullptr;
    QTreeWidget* channelListWidget = nullptr;
    QLabel* listInfoLabel = nullptr;
    QSplitter* splitter = nullptr;
    HighlightTabBar* tabBar = nullptr;
    QCompleter* nickCompleter = nullptr;
    QPushButton* emojiButton = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMap<QString, WhoInfo> whoisCache;
    QString whoisTargetTab;
    QAction* awayAction = nullptr;
    bool awayActive = false;
    QString awayMessage;
    QString pendingNewNick;
    QMap<QString, TabInfo> tabs;
    QMap<QString, QStringList> pendingNames;
    QString currentTabName;
    QString currentTheme;
    QMap<QString, QString> channelTopics;
    bool inList = false;
    QSet<QString> watchedNicks;
    QString currentServerId;
    bool userListShouldBeVisible = false;
    QMap<QString, QString> tabInputHistory;

    // Chat rows: the mention expression, rebuilt only when the own nick changes
    QString mentionNick;
    QRegularExpression mentionPattern;

    // Input, commands, connection and events: helpers
    void runCommand(const QString& text);
    void requestChannelList();
    void sendPlainText(const QString& text);
    // Calls writeLine(tab) for every chat tab on the next event-loop turn.
    void scheduleChatTabLines(const std::function<void(const QString&)>& writeLine);
    // Event handlers refill the completion list once per event-loop turn.
    void scheduleNickCompletionRefresh();
    void flushNickCompletionRefresh();
    void takeOverConnectDialog(ConnectDialog* dialog);
    void storeAutojoinInEngineProfile();
    bool channelUsersSorted(const QString& channel) const;
    void noteChannelUsersSorted(const QString& channel, bool sorted);
    std::optional<QString> takeChannelMember(const QString& channel, const QString& nick);
    void addJoinedMember(const QString& channel, const QString& nick);
    void afterMemberLeft(const QString& channel, const QString& entry);
    void renameChannelMember(const QString& channel, const QString& oldNick, const QString& newNick);
    void renamePrivateChat(const QString& oldNick, const QString& newNick);

    bool nickCompletionRefreshPending = false;
    // Set while the rows of the user's own nick change are written: they
    // name the new own nick but call for no attention.
    bool writingOwnNickChange = false;
    // Channels whose member list is in plain case-insensitive order (as after
    // a join), with the member count at that time.
    QHash<QString, qsizetype> sortedChannelUserCounts;
    UserListIndex* userListIndex = nullptr; // made on first use

    // Channel list, topic, preferences, user list: helpers
    // The own nick, or the nick requested and not yet confirmed, in any case.
    bool isOwnEntry(const QString& nick) const;
    // Opens or shows the private chat with nick, as a double click on its entry.
    void openPrivateChatWith(const QString& nick);
    // Rows of a running channel list go into the table in batches: the table
    // lays out all its rows after every insertion, so row by row the cost of
    // a long list grows with its square.
    void flushPendingListRows();
    std::vector<std::unique_ptr<QTreeWidgetItem>> pendingListRows;
    bool listRowsFlushScheduled = false;
};
