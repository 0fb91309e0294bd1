#include "MainWindow.h"

#include "DialogButtons.h"
#include "IRCConnection.h"
#include "NicknameRule.h"
#include "OneLineDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

void MainWindow::onSetAway()
{
    if (!connection->isConnected())
        return;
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
    pendingNewNick = nick;
    connection->changeNick(nick);
}

void MainWindow::updateOwnUserAppearance()
{
    if (!userListShouldBeVisible)
        return;
    const QString nick = connection->currentNick();
    for (int row = 0; row < userList->count(); ++row) {
        QListWidgetItem* item = userList->item(row);
        if (stripModePrefix(item->text()).compare(nick, Qt::CaseInsensitive) != 0)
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
    if (!connection->isConnected()) {
        bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #f8d7da; }"));
        connectionStateLabel->setText(QStringLiteral("Disconnected"));
        return;
    }
    bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #d4edda; }"));
    connectionStateLabel->setText(QStringLiteral("Connected to %1 as %2")
                                      .arg(connection->getHost(), connection->currentNick()));
}

QString MainWindow::findPrivateChatTab(const QString& nick) const
{
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        const QString& key = it.key();
        if (it->kind != TabKind::Private)
            continue;
        const QString& peer = it->peerNick.isEmpty() ? key : it->peerNick;
        if (peer.compare(nick, Qt::CaseInsensitive) == 0)
            return key;
    }
    return QString();
}
