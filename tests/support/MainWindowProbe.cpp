/*
 * Reads and drives a MainWindow through its private members for tests. Most tab functions take a
 * title and turn it into the tab map's key with keyOf, while the member functions pass the name on
 * as it is. The user list and the completion list are refreshed late in the window, so whatever
 * reads them here flushes the pending update first. The connect dialogs are found among the
 * window's child objects and filled in through their own widgets.
 */
#include "MainWindowProbe.h"

#include "ConnectDialog.h"
#include "MyTabWidget.h"
#include "UserListUpdater.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QTest>

// The match is exact and case-sensitive; any other name, such as "#room", is its own key.
QString MainWindowProbe::keyOf(const QString& name)
{
    if (name == QLatin1String("Server"))
        return ServerTab;
    if (name == QLatin1String("List"))
        return ListTab;
    return name;
}

QStringList MainWindowProbe::tabNames() const
{
    QStringList out;
    for (const QString& key : w.tabs.keys())
        out << tabTitle(key);
    out.sort(); // in the order of the titles, whatever the keys
    return out;
}

int MainWindowProbe::tabIndex(const QString& name) const
{
    // Looked up by page and not by title, so the index is right after tabs have moved. It holds
    // only until the tabs change again.
    return w.tabWidget->indexOf(tab(name).widget);
}

// In the order of the tab bar, unlike tabNames, which sorts.
QStringList MainWindowProbe::tabTexts() const
{
    QStringList out;
    for (int i = 0; i < w.tabWidget->count(); ++i)
        out << w.tabWidget->tabText(i);
    return out;
}

QPushButton* MainWindowProbe::closeButton(const QString& name) const
{
    // Null when the tab has no close button or one of another class.
    return qobject_cast<QPushButton*>(w.tabBar->closeButton(tabIndex(name)));
}

void MainWindowProbe::makeCurrent(const QString& name)
{
    w.tabWidget->setCurrentWidget(tab(name).widget);
}

void MainWindowProbe::addListTab()
{
    // Only the kind and the page are filled in; the page is a bare widget.
    TabInfo record;
    record.kind = TabKind::List;
    record.widget = new QWidget(w.tabWidget);
    w.addTabPage(ListTab, record);
}

void MainWindowProbe::append(const QString& tab, const QString& message, const QString& sender,
                             bool isService)
{
    w.appendMessageToTab(keyOf(tab), message, sender, isService);
}

QListWidget* MainWindowProbe::userList() const
{
    w.userListUpdater->flush(); // the list follows the members once per loop turn
    return w.userList;
}

void MainWindowProbe::addUserToList(const QString& tab, const QString& user)
{
    // The name goes in as the key, without keyOf, so "Server" here does not mean the fixed tab.
    // The flush makes the change visible in the list before this returns.
    w.addUserToList(tab, user);
    w.userListUpdater->flush();
}

void MainWindowProbe::removeUserFromList(const QString& tab, const QString& user)
{
    w.removeUserFromList(tab, user);
    w.userListUpdater->flush();
}

QStringList MainWindowProbe::visibleUsers() const
{
    w.userListUpdater->flush(); // the list follows the members once per loop turn
    QStringList out;
    for (int i = 0; i < w.userList->count(); ++i)
        out << w.userList->item(i)->text();
    return out;
}

QStringList MainWindowProbe::completionList() const
{
    w.flushNickCompletionRefresh(); // as when the user types
    auto* model = qobject_cast<QStringListModel*>(w.nickCompleter->model());
    // An empty list can mean no nicks or a model of another class.
    return model ? model->stringList() : QStringList();
}

void MainWindowProbe::type(const QString& line)
{
    // Replaces what was in the line. setText does not emit textEdited, so code that listens for
    // typing through that signal is not run; the Return key is a real key event.
    w.inputLine->setText(line);
    QTest::keyClick(w.inputLine, Qt::Key_Return);
}

void MainWindowProbe::setAwayState(bool active, const QString& message)
{
    // Sets the two fields and nothing else: no command is sent and no widget is updated here.
    w.awayActive = active;
    w.awayMessage = message;
}

MainWindowProbe::Preferences MainWindowProbe::preferences() const
{
    // A copy taken now; call again after the window's settings have changed.
    Preferences p;
    p.timestampFormat = w.m_timestampFormat;
    p.chatFont = w.m_chatFont;
    p.emojiSize = w.m_emojiSize;
    p.logEnabled = w.m_logEnabled;
    p.logPath = w.m_logPath;
    p.chatBgImage = w.m_chatBgImage;
    p.chatBgColor = w.m_chatBgColor;
    p.autoReconnect = w.m_autoReconnect;
    p.reconnectDelay = w.m_reconnectDelay;
    p.reconnectAttempts = w.m_reconnectAttempts;
    p.pingInterval = w.m_pingInterval;
    p.pingTimeout = w.m_pingTimeout;
    p.acceptInvalidSsl = w.m_acceptInvalidSSl;
    return p;
}

ConnectDialog* MainWindowProbe::openConnectDialog(int timeoutMs) const
{
    ConnectDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        // Hidden dialogs can still be children of the window, so visibility is checked. With
        // several shown, the last one found wins.
        for (ConnectDialog* d : w.findChildren<ConnectDialog*>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    }, timeoutMs);
    return found;
}

int MainWindowProbe::visibleConnectDialogs() const
{
    int n = 0;
    for (const ConnectDialog* d : w.findChildren<ConnectDialog*>())
        n += d->isVisible() ? 1 : 0;
    return n;
}

int MainWindowProbe::closeConnectDialogs() const
{
    int n = 0;
    // The list is complete before the first close, so closing a dialog does not disturb the walk.
    for (ConnectDialog* d : w.findChildren<ConnectDialog*>()) {
        if (d->isVisible()) {
            d->close();
            ++n;
        }
    }
    return n;
}

// True means that Connect was pressed, not that a connection stands; false means that no dialog
// showed up within the default wait.
bool MainWindowProbe::connectVia(const QString& host, quint16 port, const QString& nick,
                                 const QString& channels, bool tls)
{
    ConnectDialog* dialog = openConnectDialog();
    if (!dialog)
        return false;
    // These are the object names of the dialog's fields, so a field renamed there has to be
    // renamed here too.
    auto field = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
    field("serverEdit")->setText(host);
    field("portEdit")->setText(QString::number(port));
    field("nickEdit")->setText(nick);
    field("realNameEdit")->setText(QStringLiteral("Test User"));
    field("channelsEdit")->setText(channels);
    dialog->findChild<QCheckBox*>(QStringLiteral("sslCheck"))->setChecked(tls);
    dialog->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    return true;
}

void MainWindowProbe::forgetStoredServers()
{
    QSettings settings;
    // Removing a group's name removes every key below it, so each stored profile goes with
    // "servers".
    settings.remove(QStringLiteral("servers"));
    settings.remove(QStringLiteral("connection"));
}
