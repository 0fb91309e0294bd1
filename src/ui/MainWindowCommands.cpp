#include "MainWindow.h"

#include "ConnectDialog.h"
#include "IRCConnection.h"
#include "MyTabWidget.h"
#include "NicknameRule.h"

#include <QAction>
#include <QCompleter>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringListModel>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {

// Typed word (lower case) to command name. Built on the first slash command.
const QMap<QString, QString>& commandAliases()
{
    static const QMap<QString, QString> aliases{
        {QStringLiteral("j"), QStringLiteral("join")},
        {QStringLiteral("l"), QStringLiteral("list")},
        {QStringLiteral("w"), QStringLiteral("whois")},
        {QStringLiteral("n"), QStringLiteral("nick")},
        {QStringLiteral("p"), QStringLiteral("part")},
        {QStringLiteral("m"), QStringLiteral("msg")},
        {QStringLiteral("a"), QStringLiteral("away")},
        {QStringLiteral("b"), QStringLiteral("back")},
        {QStringLiteral("wc"), QStringLiteral("whois")},
        {QStringLiteral("raw"), QStringLiteral("raw")},
    };
    return aliases;
}

// IRC's longest line, CR LF included. A server cuts a longer line it relays,
// and some drop a client that sends one.
constexpr qsizetype IrcLineBytes = 512;
constexpr qsizetype LineEndBytes = 2;
// What a server puts in the relayed prefix is unknown here: the longest host
// servers keep, and the user name as sent with the "~" a server adds when no
// ident service answers, or the user name length most servers allow (for a
// name such a service gives instead), whichever is longer.
constexpr qsizetype HostReserveBytes = 63;
constexpr qsizetype IdentMarkBytes = 1;
constexpr qsizetype UserReserveMinBytes = 10;

// IRC limits count bytes, while QString::size() counts UTF-16 units: "é" has size 1 but takes 2
// bytes.
qsizetype utf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

// The engine ends a line at the first CR or LF: what followed would be
// lost, or be read by the server as a command of its own.
bool holdsLineBreak(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// The lines of a paste, each as a line typed alone is taken: trimmed, the
// empty ones left out.
QStringList typedLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n]"));
    QStringList lines;
    for (const QString& line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QString tooLongReason(qsizetype excess, qsizetype room)
{
    const QString unit = excess == 1 ? QStringLiteral("byte") : QStringLiteral("bytes");
    return QStringLiteral("it is %1 %2 too long for the server (at most %3 bytes).")
        .arg(QString::number(excess), unit, QString::number(room));
}

// Runs a pending completion refill before the input line handles typing, so
// the popup never works on a list that a deferred refill has yet to replace.
class CompletionFlushFilter : public QObject
{
    Q_OBJECT

public:
    CompletionFlushFilter(std::function<void()> flush, QObject* parent)
        : QObject(parent), m_flush(std::move(flush))
    {
    }

protected:
    // An event filter runs before the watched object sees the event, so the list is already fresh
    // when the line edit acts on the key. The base class result lets the event travel on;
    // returning true here would swallow typing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            m_flush();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_flush;
};

} // namespace

void MainWindow::onSendInput()
{
    const QString typed = inputLine->text();
    // A NUL ends the line for the engine and for many servers; one that
    // came with a paste is left out.
    const QString text = QString(typed).remove(QChar::Null).trimmed();
    inputLine->clear();
    tabInputHistory[currentTabName] = QString();

    if (text.isEmpty())
        return;

    bool taken = false;
    if (!connection->isConnected())
        noteInCurrentTab(QStringLiteral("*** Not sent: not connected."));
    else
        taken = text.startsWith(QLatin1Char('/')) ? runCommand(text) : sendPlainText(text);
    if (!taken) {
        inputLine->setText(typed);
        tabInputHistory[currentTabName] = typed;
    }
}

bool MainWindow::runCommand(const QString& text)
{
    // Every command is one IRC line; the engine would send only its first.
    if (holdsLineBreak(text)) {
        noteInCurrentTab(QStringLiteral("*** Not sent: a command cannot span several lines."));
        return false;
    }

    const QStringList words = text.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString cmd = words.isEmpty() ? QString() : words.first().toLower();
    cmd = commandAliases().value(cmd, cmd);
    const qsizetype args = words.size() - 1;

    // Cut at single spaces as typed, so a double space shifts the rest.
    const QString restAfter1 = text.section(QLatin1Char(' '), 1);
    const QString restAfter2 = text.section(QLatin1Char(' '), 2);

    if (cmd == QLatin1String("join")) {
        if (args >= 1) {
            connection->joinChannel(ConnectDialog::withChannelHash(words.at(1)));
            return true;
        }
    } else if (cmd == QLatin1String("part")) {
        connection->partChannel(tabTitle(currentTabName));
        return true;
    } else if (cmd == QLatin1String("nick")) {
        if (args >= 1) {
            // All of the rest: a nick typed with a space in it was meant whole.
            const QString newNick = restAfter1.trimmed();
            const QString problem = NicknameRule::problem(newNick);
            if (!problem.isEmpty()) {
                noteNickRefused(newNick, problem);
                return false;
            }
            requestNickChange(newNick);
            return true;
        }
    } else if (cmd == QLatin1String("msg")) {
        if (args >= 2)
            return sendChatMessages(words.at(1), {restAfter2});
    } else if (cmd == QLatin1String("raw")) {
        if (args >= 1) {
            connection->sendRaw(restAfter1);
            return true;
        }
    } else if (cmd == QLatin1String("list")) {
        return requestChannelList();
    } else if (cmd == QLatin1String("away")) {
        const QString trimmed = restAfter1.trimmed();
        const QString reason = trimmed.isEmpty() ? QStringLiteral("Away") : trimmed;
        const QString problem = lineTextProblem(QStringLiteral("AWAY :"), reason);
        if (!problem.isEmpty()) {
            noteInCurrentTab(QStringLiteral("*** Not marked away: ") + problem);
            return false;
        }
        markAway(reason);
        return true;
    } else if (cmd == QLatin1String("back")) {
        markBack(true);
        return true;
    } else if (cmd == QLatin1String("whois")) {
        if (args >= 1) {
            whoisTargetTab = currentTabName;
            connection->sendWhois(words.at(1));
            return true;
        }
    } else if (cmd == QLatin1String("autojoin")) {
        if (args >= 1) {
            const QString channel = ConnectDialog::withChannelHash(words.at(1));
            setChannelAutojoin(channel, !favoriteChannels.contains(channel));
            return true;
        }
    }

    appendMessageToTab(currentTabName, QStringLiteral("Unknown command: ") + cmd, QString(), false);
    return false;
}

bool MainWindow::requestChannelList()
{
    if (!connection->isRegistered()) {
        appendMessageToTab(ServerTab,
                           QStringLiteral("*** Please wait for registration to complete before using /list."),
                           QString(), false);
        return false;
    }
    createListTab();
    if (channelListWidget)
        channelListWidget->clear();
    if (listInfoLabel)
        listInfoLabel->setText(QStringLiteral("Server: loading..."));
    const auto list = tabs.constFind(ListTab);
    if (list != tabs.cend())
        tabWidget->setCurrentWidget(list->widget);
    connection->sendRaw(QStringLiteral("LIST"));
    return true;
}

bool MainWindow::sendPlainText(const QString& text)
{
    if (currentTabName == ServerTab) {
        appendMessageToTab(ServerTab, QStringLiteral("Cannot send messages to Server tab."),
                           QString(), false);
        return false;
    }
    return sendChatMessages(currentTabName, typedLines(text));
}

bool MainWindow::sendChatMessages(const QString& target, const QStringList& texts)
{
    // All or nothing: a paste cut short would read as if it were whole.
    const qsizetype room = chatTextRoom(target);
    for (const QString& text : texts) {
        const qsizetype size = utf8Bytes(text);
        if (size > room) {
            noteInCurrentTab(QStringLiteral("*** Message not sent: ") + tooLongReason(size - room, room));
            return false;
        }
    }
    for (const QString& text : texts) {
        connection->sendPrivmsg(target, text);
        appendMessageToTab(target, text, connection->currentNick(), false);
    }
    return true;
}

// Bytes left for the message once the server has put our prefix in front. For nick and profile
// nick "alice" and target "#linux": the user part is max(1 + 5, 10) = 10, the prefix 1 + 5 + 1 +
// 10 + 1 + 63 = 81, the command 9 + 6 + 2 = 17, which leaves 512 - 2 - 81 - 17 = 412.
qsizetype MainWindow::chatTextRoom(const QString& target) const
{
    // A nick change asked for may be in force by the time the server relays.
    const qsizetype nick = std::max(utf8Bytes(connection->currentNick()), utf8Bytes(pendingNewNick));
    // The engine registers with the profile's nick as its user name.
    const qsizetype user = std::max(IdentMarkBytes + utf8Bytes(connection->serverConfig().nickname),
                                    UserReserveMinBytes);
    const qsizetype prefix = 1 + nick + 1 + user + 1 + HostReserveBytes; // ":nick!user@host"
    const qsizetype command = QLatin1String(" PRIVMSG ").size() + utf8Bytes(target)
        + QLatin1String(" :").size();
    return IrcLineBytes - LineEndBytes - prefix - command;
}

QString MainWindow::lineTextProblem(const QString& head, const QString& text) const
{
    if (holdsLineBreak(text))
        return QStringLiteral("it holds a line break.");
    // Others read such a text only in replies the server builds and cuts
    // itself; our own line has to fit.
    const qsizetype room = IrcLineBytes - LineEndBytes - utf8Bytes(head);
    const qsizetype size = utf8Bytes(text);
    return size <= room ? QString() : tooLongReason(size - room, room);
}

void MainWindow::noteInCurrentTab(const QString& text)
{
    const auto current = tabs.constFind(currentTabName);
    // appendMessageToTab drops a row for a tab without a chat view, so the note goes to the server
    // tab instead.
    const bool hasView = current != tabs.cend() && current->chatView;
    appendMessageToTab(hasView ? currentTabName : ServerTab, text, QString(), true);
}

void MainWindow::noteNickRefused(const QString& nick, const QString& reason)
{
    noteInCurrentTab(QStringLiteral("*** Cannot change nickname to %1: %2").arg(nick, reason));
}

void MainWindow::markAway(const QString& message)
{
    awayActive = true;
    awayMessage = message;
    connection->sendRaw(QStringLiteral("AWAY :") + message);
    awayAction->setText(QStringLiteral("Unmark Away"));
    appendMessageToTab(ServerTab, QStringLiteral("*** You are marked as away (") + message + QLatin1Char(')'),
                       QString(), false);
    // The lines land after this handler returns; reason and nick are read then.
    scheduleChatTabLines([this](const QString& tab) {
        // Written as a service row: an ordinary row of ours would get the "[Away: ...]" lead while
        // awayActive is set and show the reason twice.
        appendMessageToTab(tab, QStringLiteral("is away (%1)").arg(awayMessage),
                           connection->currentNick(), true);
    });
    updateStatusBar();
    updateOwnUserAppearance();
}

void MainWindow::markBack(bool withTabLines)
{
    // AWAY without a text is how IRC ends the away state.
    connection->sendRaw(QStringLiteral("AWAY"));
    // Cleared before the "is back" rows are written, so that our nick no longer gets the grey
    // italics of an away row.
    awayActive = false;
    awayMessage.clear();
    awayAction->setText(QStringLiteral("Marked Away..."));
    appendMessageToTab(ServerTab, QStringLiteral("*** You are back"), QString(), false);

    if (!withTabLines) {
        updateOwnUserAppearance();
        updateStatusBar();
        return;
    }
    scheduleChatTabLines([this](const QString& tab) {
        appendMessageToTab(tab, QStringLiteral("is back"), connection->currentNick(), true);
    });
    updateStatusBar();
    updateOwnUserAppearance();
}

// Queues one call per chat tab instead of writing inside the loop, since appendMessageToTab can
// add to tabs while it is being iterated. The callback and the tab name are captured by value
// because both must outlive this function. With the window as context, no call runs after it is
// destroyed.
void MainWindow::scheduleChatTabLines(const std::function<void(const QString&)>& writeLine)
{
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        const QString tab = it.key();
        if (tab == ServerTab || tab == ListTab)
            continue;
        QTimer::singleShot(0, this, [writeLine, tab] { writeLine(tab); });
    }
}

void MainWindow::updateNickCompletionModel()
{
    nickCompletionRefreshPending = false;

    QStringList nicks;
    if (currentTabName.startsWith(QLatin1Char('#'))) {
        const auto members = channelUsers.constFind(currentTabName);
        if (members != channelUsers.cend()) {
            nicks.reserve(members->size() + 1);
            for (const QString& entry : members->entries())
                nicks.append(stripModePrefix(entry));
        }
    } else if (currentTabName != ServerTab) {
        nicks.append(currentTabName);
    }
    nicks.append(connection->currentNick());
    nicks.removeDuplicates();

    auto* model = qobject_cast<QStringListModel*>(nickCompleter->model());
    if (!model) {
        model = new QStringListModel(nickCompleter);
        nickCompleter->setModel(model);
    }
    model->setStringList(nicks);
}

void MainWindow::scheduleNickCompletionRefresh()
{
    if (nickCompletionRefreshPending)
        return;
    nickCompletionRefreshPending = true;

    if (!inputLine->findChild<CompletionFlushFilter*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* filter = new CompletionFlushFilter([this] { flushNickCompletionRefresh(); }, inputLine);
        inputLine->installEventFilter(filter);
    }
}

// Called by both the timer and the filter; whichever comes first does the refill, and the other
// sees the flag cleared.
void MainWindow::flushNickCompletionRefresh()
{
    if (nickCompletionRefreshPending)
        updateNickCompletionModel();
}

#include "MainWindowCommands.moc"
