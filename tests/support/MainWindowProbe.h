#pragma once

// Reaches into a MainWindow for the tests and benchmarks, through the
// window's test friend: its engine, tabs, widgets and state, the private
// entry points no menu leads to, and the connect dialogs it opens.

#include "ChatRows.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "MainWindow.h"
#include "MyTabWidget.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTreeWidget>

class ConnectDialog;

class MainWindowProbe
{
public:
    // The window's preferences as it uses them.
    struct Preferences
    {
        QString timestampFormat;
        QFont chatFont;
        int emojiSize = 0;
        bool logEnabled = false;
        QString logPath;
        QString chatBgImage;
        QColor chatBgColor;
        bool autoReconnect = false;
        int reconnectDelay = 0;
        int reconnectAttempts = 0;
        int pingInterval = 0;
        int pingTimeout = 0;
        bool acceptInvalidSsl = false;
    };

    explicit MainWindowProbe(MainWindow& window) : w(window) {}

    MainWindow& window() const { return w; }
    IRCConnection* connection() const { return w.connection; }

    // Tabs, by their titles: "Server" and "List" are the fixed tabs here.
    // The tab map's key of a tab of that title.
    static QString keyOf(const QString& name);
    QString currentTab() const { return tabTitle(w.currentTabName); }
    // The titles of all tabs, sorted.
    QStringList tabNames() const;
    bool hasTab(const QString& name) const { return w.tabs.contains(keyOf(name)); }
    TabInfo tab(const QString& name) const { return w.tabs.value(keyOf(name)); }
    int tabIndex(const QString& name) const;
    QStringList tabTexts() const;
    void makeCurrent(const QString& name);
    // The "×" button of a tab.
    QPushButton* closeButton(const QString& name) const;
    void closeTab(int index) { w.closeTab(index); }
    void tabContextMenu(const QPoint& pos) { w.onTabContextMenu(pos); }
    // A page without chat view, as the channel list tab has.
    void addListTab();
    // The channel or private tab called name. Unlike tab(), a name such as
    // "Server" or "List" means a chat of that name here, never a fixed tab.
    TabInfo chatTab(const QString& name) const { return w.tabs.value(name); }
    ChatRows chatTabRows(const QString& name) const { return ChatRows(chatTab(name)); }

    // Chat rows
    ChatRows chat(const QString& name) const { return ChatRows(tab(name)); }
    QStringList rows(const QString& name) const { return chat(name).senderAndText(); }
    void append(const QString& tab, const QString& message, const QString& sender = QString(),
                bool isService = false);

    // Widgets
    MyTabWidget* tabWidget() const { return w.tabWidget; }
    HighlightTabBar* tabBar() const { return w.tabBar; }
    QLineEdit* inputLine() const { return w.inputLine; }
    // The user list as the next turn of the event loop shows it.
    QListWidget* userList() const;
    QPushButton* emojiButton() const { return w.emojiButton; }
    QSplitter* splitter() const { return w.splitter; }
    QStackedWidget* bottomStack() const { return w.bottomStack; }
    QTreeWidget* channelList() const { return w.channelListWidget; }
    QLineEdit* channelSearch() const { return w.channelSearchEdit; }
    QLabel* listInfo() const { return w.listInfoLabel; }
    QAction* awayAction() const { return w.awayAction; }
    // The status bar's connection state.
    QLabel* connectionState() const { return w.connectionStateLabel; }
    bool hasTray() const { return w.trayIcon != nullptr; }
    // The user list's entries, top to bottom.
    QStringList visibleUsers() const;
    QStringList completionList() const;
    // Types a line into the input line and presses Return.
    void type(const QString& line);

    // State
    QStringList members(const QString& channel) const
    {
        const auto found = w.channelUsers.constFind(channel);
        return found == w.channelUsers.cend() ? QStringList() : found->entries();
    }
    bool hasMembers(const QString& channel) const { return w.channelUsers.contains(channel); }
    bool isUserOperator(const QString& channel) const { return w.isUserOperator(channel); }
    QString channelTopic(const QString& channel) const { return w.channelTopics.value(channel); }
    QStringList& favoriteChannels() { return w.favoriteChannels; }
    QSet<QString> watchedNicks() const { return w.watchedNicks; }
    QString currentServerId() const { return w.currentServerId; }
    QString whoisTargetTab() const { return w.whoisTargetTab; }
    bool inList() const { return w.inList; }
    bool awayActive() const { return w.awayActive; }
    QString awayMessage() const { return w.awayMessage; }
    void setAwayState(bool active, const QString& message);
    QString pendingNewNick() const { return w.pendingNewNick; }
    void setPendingNewNick(const QString& nick) { w.pendingNewNick = nick; }
    QString currentTheme() const { return w.currentTheme; }
    Preferences preferences() const;
    void setTimestampFormat(const QString& format) { w.m_timestampFormat = format; }

    // Entry points no menu entry leads to
    void editTopic(const QString& channel) { w.editTopic(channel); }
    void updateTopicLabel(const QString& channel) { w.updateTopicLabel(channel); }
    void updateTopicEditButton(const QString& channel) { w.updateTopicEditButton(channel); }
    void applyTheme(const QString& theme) { w.applyTheme(theme); }
    void setChannelAutojoin(const QString& channel, bool on) { w.setChannelAutojoin(channel, on); }
    void addUserToList(const QString& tab, const QString& user);
    void removeUserFromList(const QString& tab, const QString& user);
    QString stripModePrefix(const QString& nick) const { return w.stripModePrefix(nick); }

    // Connect dialogs
    // The connect dialog shown, waited for up to timeoutMs; null when none shows.
    ConnectDialog* openConnectDialog(int timeoutMs = 5000) const;
    int visibleConnectDialogs() const;
    // Closes every connect dialog shown; returns how many.
    int closeConnectDialogs() const;
    // Fills the connect dialog shown and presses Connect.
    bool connectVia(const QString& host, quint16 port, const QString& nick,
                    const QString& channels = QString(), bool tls = false);
    // Forgets every stored server profile, so the connect form decides alone.
    static void forgetStoredServers();

private:
    MainWindow& w;
};
