#pragma once

// A real MainWindow connected to an in-process FakeIrcServer, for the tests
// of the channel list, the topic bar, the preferences and the user list.
// Private state is reached through the window's test friend.
//
//   PanelHarness h;
//   QVERIFY(h.start("bob"));            // window shown, registered as bob
//   h.joinWithNames("#room", "@bob alice");
//   h.server.sendLine(":srv 332 bob #room :topic");
//   QTRY_COMPARE(h.probe.channelTopic("#room"), QString("topic"));

#include "ChatLog.h"
#include "ConnectDialog.h"
#include "FakeIrcServer.h"
#include "IRCConnection.h"
#include "MainWindow.h"
#include "MyTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow* window = nullptr) : w(window) {}
    void attach(MainWindow* window) { w = window; }

    IRCConnection* connection() const { return w->connection; }
    QString currentTab() const { return w->currentTabName; }
    bool hasTab(const QString& name) const { return w->tabs.contains(name); }
    MainWindow::TabInfo tab(const QString& name) const { return w->tabs.value(name); }
    QStringList tabNames() const { return w->tabs.keys(); }
    int tabIndex(const QString& name) const { return w->tabWidget->indexOf(w->tabs.value(name).widget); }
    MyTabWidget* tabWidget() const { return w->tabWidget; }
    void makeCurrent(const QString& name) { w->tabWidget->setCurrentWidget(w->tabs.value(name).widget); }
    void closeTab(const QString& name) { w->closeTab(tabIndex(name)); }

    // Text of a chat tab, rows flushed.
    QString chatText(const QString& name) const
    {
        const MainWindow::TabInfo info = w->tabs.value(name);
        if (!info.chatView)
            return QString();
        if (info.table)
            info.table->flush();
        return info.chatView->toPlainText();
    }

    // Channel list
    QTreeWidget* channelList() const { return w->channelListWidget; }
    QLabel* listInfo() const { return w->listInfoLabel; }
    QLineEdit* channelSearch() const { return w->channelSearchEdit; }
    bool inList() const { return w->inList; }
    QStringList& favoriteChannels() { return w->favoriteChannels; }

    // Topic bar
    QString channelTopic(const QString& channel) const { return w->channelTopics.value(channel); }
    void updateTopicLabel(const QString& channel) { w->updateTopicLabel(channel); }
    void updateTopicEditButton(const QString& channel) { w->updateTopicEditButton(channel); }
    void editTopic(const QString& channel) { w->editTopic(channel); }

    // User list and emoji button
    QListWidget* userList() const { return w->userList; }
    QSplitter* splitter() const { return w->splitter; }
    QLineEdit* inputLine() const { return w->inputLine; }
    QPushButton* emojiButton() const { return w->emojiButton; }
    QString stripModePrefix(const QString& nick) const { return w->stripModePrefix(nick); }
    void addUserToList(const QString& tab, const QString& user) { w->addUserToList(tab, user); }
    void removeUserFromList(const QString& tab, const QString& user) { w->removeUserFromList(tab, user); }
    QSet<QString> watchedNicks() const { return w->watchedNicks; }
    QString whoisTargetTab() const { return w->whoisTargetTab; }
    void setPendingNewNick(const QString& nick) { w->pendingNewNick = nick; }

    // Preferences
    QString timestampFormat() const { return w->m_timestampFormat; }
    QFont chatFont() const { return w->m_chatFont; }
    int emojiSize() const { return w->m_emojiSize; }
    bool logEnabled() const { return w->m_logEnabled; }
    QString logPath() const { return w->m_logPath; }
    QString chatBgImage() const { return w->m_chatBgImage; }
    QColor chatBgColor() const { return w->m_chatBgColor; }
    bool autoReconnect() const { return w->m_autoReconnect; }
    int reconnectDelay() const { return w->m_reconnectDelay; }
    int reconnectAttempts() const { return w->m_reconnectAttempts; }
    int pingInterval() const { return w->m_pingInterval; }
    int pingTimeout() const { return w->m_pingTimeout; }
    bool acceptInvalidSsl() const { return w->m_acceptInvalidSSl; }
    QString currentTheme() const { return w->currentTheme; }
    void applyTheme(const QString& theme) { w->applyTheme(theme); }
    void appendRow(const QString& tab, const QString& text, const QString& sender = QString())
    {
        w->appendMessageToTab(tab, text, sender, false);
    }

    QList<QTextBrowser*> chatViews() const
    {
        QList<QTextBrowser*> views;
        for (const MainWindow::TabInfo& info : std::as_const(w->tabs))
            if (info.chatView)
                views << info.chatView;
        return views;
    }

private:
    MainWindow* w;
};

// Finds a menu-bar action by its text, e.g. "Channel &List".
inline QAction* menuAction(QMainWindow* window, const QString& text)
{
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Runs handler once on the next popup menu or modal window (whichever shows
// first) from the event loop, so no test waits on a person. Keep the result
// for as long as the window may show: it stops looking when it goes, or
// after the deadline.
[[nodiscard]] inline std::unique_ptr<QTimer> answerNextPopup(std::function<void(QWidget*)> handler,
                                                             int timeoutMs = 5000)
{
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    const QDeadlineTimer deadline(timeoutMs);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, t, [t, handler, deadline] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown)
            shown = QApplication::activeModalWidget();
        if (shown || deadline.hasExpired())
            t->stop();
        if (shown)
            handler(shown);
    });
    t->start();
    return timer;
}

// Texts of a menu's entries, separators as "-".
inline QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

inline QAction* menuEntry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Picks the entry as a person does (highlight, Return), or dismisses the
// menu with Escape when text is empty or names no entry.
inline void chooseFromMenu(QMenu* menu, const QString& text)
{
    QAction* entry = text.isEmpty() ? nullptr : menuEntry(menu, text);
    if (!entry) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
}

struct PanelHarness
{
    FakeIrcServer server;
    std::unique_ptr<MainWindow> window;
    MainWindowProbe probe;

    // A shown window whose start-up connect dialog is closed again.
    bool open()
    {
        window = std::make_unique<MainWindow>();
        probe.attach(window.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        // The connect dialog opens on the first loop turn; close it.
        const bool dialogShown = QTest::qWaitFor(
            [this] { return !window->findChildren<ConnectDialog*>().isEmpty(); }, 2000);
        for (ConnectDialog* dialog : window->findChildren<ConnectDialog*>())
            dialog->close();
        return dialogShown;
    }

    // open(), then connect straight to the fake server and register as nick.
    bool start(const QString& nick = QStringLiteral("bob"))
    {
        if (!open() || !server.listen())
            return false;
        probe.connection()->connectToServer(server.host(), server.port(), nick,
                                            QStringLiteral("Real Name"), false);
        if (!server.waitForClient() || !server.acceptRegistration(nick))
            return false;
        const bool registered = QTest::qWaitFor([this] { return probe.connection()->isRegistered(); }, 5000);
        server.clearLines();
        return registered;
    }

    // open(), then connect to a real server on loopback and register as nick.
    bool startAt(const QString& host, quint16 port, const QString& nick)
    {
        if (!open())
            return false;
        probe.connection()->connectToServer(host, port, nick, QStringLiteral("Real Name"), false);
        return QTest::qWaitFor([this] { return probe.connection()->isRegistered(); }, 15000);
    }

    // The server confirms our join of channel and lists its members.
    bool joinWithNames(const QString& channel, const QString& names)
    {
        const QString nick = probe.connection()->currentNick();
        server.sendLine(QStringLiteral(":%1!u@h JOIN %2").arg(nick, channel));
        sendNames(channel, names);
        return QTest::qWaitFor([&] { return probe.hasTab(channel); }, 5000);
    }

    void sendNames(const QString& channel, const QString& names)
    {
        const QString nick = probe.connection()->currentNick();
        server.sendLine(QStringLiteral(":srv 353 %1 = %2 :%3").arg(nick, channel, names));
        server.sendLine(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(nick, channel));
    }

    // Every line the window sent since the last clearLines() whose command
    // matches (all when empty): a marker line sent now comes after all of them.
    QStringList linesSentUntilNow(const QStringList& commands = {})
    {
        probe.connection()->sendRaw(QStringLiteral("PING :marker"));
        if (!server.waitForLine(QRegularExpression(QStringLiteral("^PING :marker$"))))
            return {QStringLiteral("<marker not received>")};
        QStringList lines = server.lines();
        lines.removeAll(QStringLiteral("PING :marker"));
        server.clearLines();
        if (!commands.isEmpty())
            lines.removeIf([&](const QString& line) { return !commands.contains(line.section(u' ', 0, 0)); });
        return lines;
    }

    // A line the window sent, as received by the server.
    bool sent(const QString& line, int timeoutMs = 3000)
    {
        return server.waitForLine(QRegularExpression(
                                      QStringLiteral("^%1$").arg(QRegularExpression::escape(line))),
                                  timeoutMs);
    }
};
