/*
 * Handles the user's own away status and nickname, shows both in the user list and status bar, and
 * finds the tab of a private chat. Both dialog handlers need a live connection, trim the answer
 * and check it before acting. The shared awayActive flag decides whether the away command marks
 * the user away or back, whether a nickname change first ends the away state, and how the user's
 * own list row is drawn.
 */
#include "MainWindow.h"

#include "DialogButtons.h"
#include "IRCConnection.h"
#include "IrcName.h"
#include "MemberEntry.h"
#include "NicknameRule.h"
#include "OneLineDialog.h"
#include "UserListUpdater.h"

#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

namespace {

// An error text such as "Connection refused" continues a sentence in lower
// case; a leading abbreviation ("TLS ...") keeps its capitals.
QString inSentence(const QString& text)
{
    // The size test comes first because at(1) needs a second character. "I/O error" stays as it
    // is, since its second character is not a lower-case letter.
    if (text.size() < 2 || !text.at(0).isUpper() || !text.at(1).isLower())
        return text;
    return text.at(0).toLower() + text.mid(1);
}

} // namespace

void MainWindow::onSetAway()
{
    if (!connection->isConnected())
        return;
    // The same command works as a switch: while away it marks the user back and asks for no
    // reason.
    if (awayActive) {
        markBack(true);
        return;
    }
    OneLineDialog dialog(this, currentTheme,
                         {QStringLiteral("Set Away Status"), 460, QStringLiteral("Away message:"),
                          QStringLiteral("Away"), QStringLiteral("Reason for being away..."),
                          QStringLiteral("Set Away")});
    const auto answer = dialog.ask();
    if (!answer)
        return;
    const QString trimmed = answer->trimmed();
    // Dismissing the dialog changes nothing, but accepting a blank text such as "  " still marks
    // the user away, with the reason "Away".
    const QString reason = trimmed.isEmpty() ? QStringLiteral("Away") : trimmed;
    const QString problem = lineTextProblem(QStringLiteral("AWAY :"), reason);
    if (!problem.isEmpty()) {
        DialogButtons::warning(this, QStringLiteral("Set Away Status"), QStringLiteral("Not marked away: ") + problem,
                               currentTheme);
        return;
    }
    markAway(reason);
}

void MainWindow::onChangeNick()
{
    if (!connection->isConnected())
        return;
    OneLineDialog dialog(this, currentTheme,
                         {QStringLiteral("Change Nickname"), 400, QStringLiteral("New nickname:"),
                          connection->currentNick(), QStringLiteral("Enter new nickname"),
                          QStringLiteral("Change")});
    const auto answer = dialog.ask();
    if (!answer)
        return;
    const QString nick = answer->trimmed();
    // This comparison is exact, unlike IrcName::equal elsewhere, so a change from "bob" to "Bob"
    // still goes through.
    if (nick.isEmpty() || nick == connection->currentNick())
        return;
    const QString problem = NicknameRule::problem(nick);
    if (!problem.isEmpty()) {
        DialogButtons::warning(this, QStringLiteral("Change Nickname"), problem, currentTheme);
        return;
    }
    requestNickChange(nick);
}

void MainWindow::requestNickChange(const QString& nick)
{
    if (awayActive)
        markBack(false);
    // Stored before the request goes out: appendMessageToTab also counts lines from this nickname
    // as the user's own while currentNick() still gives the old one.
    pendingNewNick = nick;
    connection->changeNick(nick);
}

void MainWindow::updateOwnUserAppearance()
{
    if (!userListShouldBeVisible)
        return;
    // Flushed before the scan, so that the loop does not run ahead of updates the updater still
    // holds.
    userListUpdater->flush();
    const QString nick = connection->currentNick();
    for (int row = 0; row < userList->count(); ++row) {
        QListWidgetItem* item = userList->item(row);
        if (!IrcName::equal(MemberEntry::bareNick(item->text()), nick))
            continue;
        QFont font = item->font();
        font.setItalic(awayActive);
        item->setFont(font);
        item->setForeground(QBrush(awayActive ? QColor(QStringLiteral("#AAAAAA")) : QColor()));
        return;
    }
}

void MainWindow::updateStatusBar()
{
    QStatusBar* bar = statusBar();
    // Tested before isConnected(), so an attempt under way shows as connecting and not as a
    // failure left in connectionFailure.
    if (connection->isConnecting()) {
        bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #fff3cd; }"));
        connectionStateLabel->setText(QStringLiteral("Connecting to %1...").arg(connectionTarget));
        return;
    }
    if (!connection->isConnected()) {
        bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #f8d7da; }"));
        connectionStateLabel->setText(connectionFailure.isEmpty()
                                          ? QStringLiteral("Disconnected")
                                          : QStringLiteral("Connection failed: ")
                                              + inSentence(connectionFailure));
        return;
    }
    bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #d4edda; }"));
    // Both values go in through one arg() call, so a "%2" inside the host text would not be
    // replaced by the nickname.
    connectionStateLabel->setText(QStringLiteral("Connected to %1 as %2")
                                      .arg(connection->getHost(), connection->currentNick()));
}

// Looked up for every join and quit, so by name rather than tab by tab. A
// chat keeps its key but not its partner's nick only when a channel holds
// that nick's name; only then is every tab asked.
QString MainWindow::findPrivateChatTab(const QString& nick) const
{
    const auto byName = tabs.constFind(tabKey(nick));
    if (byName == tabs.cend())
        return QString();
    const auto partnerIs = [&nick](QMap<QString, TabInfo>::const_iterator tab) {
        // A tab without a stored peerNick is matched by its key instead.
        const QString& peer = tab->peerNick.isEmpty() ? tab.key() : tab->peerNick;
        return tab->kind == TabKind::Private && IrcName::equal(peer, nick);
    };
    if (partnerIs(byName))
        return byName.key();
    // Reached when the tab under this name is a channel or belongs to another partner. The result
    // is the tab's key, which may differ from the nickname; an empty string means no such chat.
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        if (partnerIs(it))
            return it.key();
    }
    return QString();
}
