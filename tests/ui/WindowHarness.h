/*
 * Lets a test operate one main window and read back its state. Actions go in through the window's
 * own slots and widgets, while results come from its tab map, user list and text documents as they
 * stand at the moment of the call. connectVia() waits for the connect dialog and submits it;
 * type() and rows() then cover input and output. answerNextModal() must be called before the
 * action that opens a modal window, because that action may not return until the window closes.
 * Its timer fires inside the nested event loop and passes the window to a handler, such as one
 * built by fillAndClose().
 */
#pragma once

// Drives a real MainWindow the way a person would (connect dialog, input
// line, dialogs) and reads what it shows: the rows of each tab, the user
// list, the completion list. Private state is read through the window's
// test friend.

#include "ChatLog.h"
#include "ConnectDialog.h"
#include "IRCConnection.h"
#include "MainWindow.h"
#include "MyTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <functional>

// Keeps only a reference, so the window must outlive the probe. The state getters return copies: a
// list fetched before an action does not change with it and has to be fetched again.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& window) : w(window) {}

    IRCConnection* connection() const { return w.connection; }
    QString currentTab() const { return w.currentTabName; }
    QStringList tabNames() const { return w.tabs.keys(); }
    bool hasTab(const QString& name) const { return w.tabs.contains(name); }
    // An unknown name reads a default tab entry here instead of failing; hasTab() tells a missing
    // tab from a plain one.
    bool highlighted(const QString& name) const { return w.tabs.value(name).highlighted; }
    // Yields an empty list both for an unknown channel and for one without users; hasMembers()
    // separates the two.
    QStringList members(const QString& channel) const { return w.channelUsers.value(channel); }
    bool hasMembers(const QString& channel) const { return w.channelUsers.contains(channel); }
    QStringList favoriteChannels() const { return w.favoriteChannels; }
    QString currentServerId() const { return w.currentServerId; }
    bool awayActive() const { return w.awayActive; }
    QString awayMessage() const { return w.awayMessage; }
    QString awayActionText() const { return w.awayAction->text(); }
    QString pendingNewNick() const { return w.pendingNewNick; }
    QSet<QString> watchedNicks() const { return w.watchedNicks; }
    bool isUserOperator(const QString& channel) const { return w.isUserOperator(channel); }
    QString tabText(const QString& name) const
    {
        // indexOf() gives -1 for a widget that is no page of the tab widget, which becomes an
        // empty string.
        const int index = w.tabWidget->indexOf(w.tabs.value(name).widget);
        return index < 0 ? QString() : w.tabWidget->tabText(index);
    }

    void setServerConfig(const ServerConfig& cfg) { w.connection->setServerConfig(cfg); }

    // Menu and dialog entry points.
    void setAway() { w.onSetAway(); }
    void changeNick() { w.onChangeNick(); }
    void disconnect() { w.onDisconnectTriggered(); }
    void reconnect() { w.onReconnectTriggered(); }
    void joinChannelDialog() { w.onJoinChannel(); }
    void showConnectDialog() { w.showConnectDialog(); }
    void setChannelAutojoin(const QString& channel, bool on) { w.setChannelAutojoin(channel, on); }

    void makeCurrent(const QString& name)
    {
        w.tabWidget->setCurrentWidget(w.tabs.value(name).widget);
    }

    // Types a line into the input line and presses Return.
    void type(const QString& line)
    {
        // Replaces whatever the input line held, so a half-typed text does not mix with the new
        // one.
        w.inputLine->setText(line);
        QTest::keyClick(w.inputLine, Qt::Key_Return);
    }
    QString inputText() const { return w.inputLine->text(); }

    // Rows of a tab as "nick|message" (nick empty for rows without sender).
    QStringList rows(const QString& name) const
    {
        const auto info = w.tabs.constFind(name);
        if (info == w.tabs.cend() || !info->chatView)
            return {};
        // Flushing has to come before the document is read, or rows the table still holds back
        // would be absent from the result.
        if (info->table)
            info->table->flush();
        QStringList out;
        const QTextDocument* doc = info->chatView->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            // Each text block is one row. With three cells, the second is the nick and the last
            // the message, so time, " bob " and "hi" give "bob|hi". With two cells the nick stays
            // empty, giving "|hi".
            const QStringList cells = block.text().split(ChatLog::ColumnSeparator);
            if (cells.size() < 2)
                continue; // the empty first row
            QString nick;
            QString message = cells.last();
            if (cells.size() >= 3)
                nick = cells.at(1).trimmed();
            // Outside "Server", one leading space is dropped from the message; further spaces
            // belong to the text and stay.
            if (name != QLatin1String("Server") && message.startsWith(QLatin1Char(' ')))
                message.remove(0, 1);
            out << nick + QLatin1Char('|') + message;
        }
        return out;
    }

    QTextDocument* document(const QString& name) const
    {
        // Hands out the live document without the flush that rows() does. The result is null when
        // the tab is missing or has no chat view.
        const auto info = w.tabs.constFind(name);
        return (info == w.tabs.cend() || !info->chatView) ? nullptr : info->chatView->document();
    }

    QStringList visibleUsers() const
    {
        QStringList out;
        for (int i = 0; i < w.userList->count(); ++i)
            out << w.userList->item(i)->text();
        return out;
    }
    QListWidgetItem* visibleUser(const QString& text) const
    {
        // The whole item text must match, case included. The item still belongs to the list, so
        // the pointer is good only while that row exists.
        const auto found = w.userList->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        return found.isEmpty() ? nullptr : found.first();
    }

    QStringList completionList() const
    {
        // Lets events already queued run first, so an update of the list that is still pending can
        // reach the model.
        QCoreApplication::processEvents();
        auto* model = qobject_cast<QStringListModel*>(w.nickCompleter->model());
        return model ? model->stringList() : QStringList();
    }

    ConnectDialog* openConnectDialog(int timeoutMs = 5000) const
    {
        ConnectDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            // The search repeats while qWaitFor() runs the event loop, so a dialog opened later is
            // found too. Hidden dialogs do not count, and a timeout returns null.
            for (ConnectDialog* d : w.findChildren<ConnectDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }

    // Forgets every stored server profile, so the connect form decides alone.
    static void forgetStoredServers()
    {
        // A default QSettings picks its store by the application's organization and application
        // names, so those decide which profiles are removed. Removing a key also removes
        // everything below it.
        QSettings settings;
        settings.remove(QStringLiteral("servers"));
        settings.remove(QStringLiteral("connection"));
    }

    // Fills the connect dialog that is open and presses Connect.
    bool connectVia(const QString& host, quint16 port, const QString& nick,
                    const QString& channels = QString(), bool tls = false)
    {
        ConnectDialog* dialog = openConnectDialog();
        if (!dialog)
            return false;
        auto field = [dialog](const char* name) {
            return dialog->findChild<QLineEdit*>(QLatin1String(name));
        };
        // Every field used here is overwritten, including empty channels, so nothing the dialog
        // filled in beforehand leaks into the connection.
        field("serverEdit")->setText(host);
        field("portEdit")->setText(QString::number(port));
        field("nickEdit")->setText(nick);
        field("realNameEdit")->setText(QStringLiteral("Test User"));
        field("channelsEdit")->setText(channels);
        dialog->findChild<QCheckBox*>(QStringLiteral("sslCheck"))->setChecked(tls);
        // click() runs the connected slots before it returns. A true result therefore means the
        // form was submitted, not that the server has accepted the connection.
        dialog->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        return true;
    }

private:
    MainWindow& w;
};

// Answers the next modal window with handler, so no test waits on a person.
// A window the handler leaves open is rejected after the deadline.
inline void answerNextModal(std::function<void(QWidget*)> handler, int timeoutMs = 5000)
{
    auto* timer = new QTimer(qApp);
    // The time starts running at this call, not when the window opens.
    auto deadline = QDeadlineTimer(timeoutMs);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            timer->deleteLater();
            // The timer is stopped before the handler runs, because a handler that spins the event
            // loop would otherwise be called again for the same window.
            timer->stop();
            handler(modal);
            return;
        }
        if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Sets the first line edit of the modal dialog, then accepts or rejects it.
inline std::function<void(QWidget*)> fillAndClose(const QString& text, bool accept)
{
    // Text and choice are captured by value, since the handler runs after fillAndClose() has
    // returned.
    return [text, accept](QWidget* modal) {
        if (auto* edit = modal->findChild<QLineEdit*>())
            edit->setText(text);
        // Only a QDialog has a result to set; other modal widgets are just closed, and accept has
        // no effect on them.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            accept ? dialog->accept() : dialog->reject();
        else
            modal->close();
    };
}
