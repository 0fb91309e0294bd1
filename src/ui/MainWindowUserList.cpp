// The user list beside the chat, and the emoji button of the input row.

#include "MainWindow.h"

#include "EmojiPicker.h"
#include "IRCConnection.h"
#include "IrcName.h"
#include "MemberEntry.h"
#include "MyTabWidget.h"
#include "UserListUpdater.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>

void MainWindow::updateUserListVisibility(bool isChannel)
{
    // adjustSplitterToRatio reads this flag, not the widget's own visibility, so it has to be set
    // before that call.
    userListShouldBeVisible = isChannel;
    userList->setVisible(isChannel);
    adjustSplitterToRatio();
}

void MainWindow::updateMinimumSize()
{
    QWidget* central = centralWidget();
    if (!central)
        return;
    const QMargins margins = central->layout()->contentsMargins();
    const int width = tabWidget->minimumSizeHint().width() + splitter->handleWidth() + userList->minimumWidth()
        + margins.left() + margins.right();
    // The tab widget is as high as its highest page needs; until a channel
    // page is there, its topic bar's room is added: the edit button's 24 px
    // and the bar's margins of 2 px above and below.
    constexpr int TopicBarHeight = 24 + 2 + 2;
    const bool channelPage = std::any_of(tabs.cbegin(), tabs.cend(), [](const TabInfo& t) { return t.topicBar; });
    setMinimumSize(width, QMainWindow::minimumSizeHint().height() + (channelPage ? 0 : TopicBarHeight));
}

// The list always gets one fifth; a width dragged by hand lasts only until
// the next resize or tab change.
void MainWindow::adjustSplitterToRatio()
{
    if (!splitter)
        return;
    updateMinimumSize();
    const int total = splitter->width();
    if (total < 1)
        return;
    if (userListShouldBeVisible) {
        // The list gives way before the chat does: it keeps its fifth only
        // while the chat keeps its minimum.
        const int chatMinimum = tabWidget->minimumSizeHint().width();
        const int listWidth = qMax(userList->minimumWidth(), qMin(total / 5, total - splitter->handleWidth() - chatMinimum));
        splitter->setSizes({total - listWidth, listWidth});
    } else {
        splitter->setSizes({total, 0});
    }
}

void MainWindow::addUserToList(const QString& tabName, const QString& user)
{
    if (tabName == currentTabName)
        userListUpdater->append(user);
}

void MainWindow::removeUserFromList(const QString& tabName, const QString& user)
{
    if (tabName == currentTabName)
        userListUpdater->removeFirst(user);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    adjustSplitterToRatio();
}

QString MainWindow::stripModePrefix(const QString& nick) const
{
    // bareNick returns a view into the entry, and toString makes the copy that can outlive it.
    // Only one mode character goes: "@ann" gives "ann", but "@+ann" gives "+ann".
    return MemberEntry::bareNick(nick).toString();
}

bool MainWindow::isOwnEntry(const QString& nick) const
{
    return IrcName::equal(nick, connection->currentNick())
        || (!pendingNewNick.isEmpty() && IrcName::equal(nick, pendingNewNick));
}

void MainWindow::onUserDoubleClicked(QListWidgetItem* item)
{
    if (item)
        openPrivateChatWith(stripModePrefix(item->text()));
}

void MainWindow::openPrivateChatWith(const QString& nick)
{
    if (!connection || !connection->isConnected())
        return;
    if (nick.isEmpty() || isOwnEntry(nick))
        return;

    const QString key = tabKey(nick);
    if (!tabs.contains(key))
        openTab(key, false);
    tabWidget->setCurrentWidget(tabs.value(key).widget);
}

void MainWindow::showUserContextMenu(const QPoint& pos)
{
    QListWidgetItem* item = userList->itemAt(pos);
    if (!item)
        return;
    const QString nick = stripModePrefix(item->text());
    if (nick.isEmpty())
        return;

    QMenu menu;
    // itemAt takes viewport coordinates, so pos is mapped from the viewport as well; mapping from
    // the list itself would be off by its frame.
    const QPoint globalPos = userList->viewport()->mapToGlobal(pos);

    if (isOwnEntry(nick)) {
        menu.addAction(awayActive ? QStringLiteral("Unmark Away") : QStringLiteral("Marked Away..."),
                       this, &MainWindow::onSetAway);
        menu.addAction(QStringLiteral("Change Nick..."), this, &MainWindow::onChangeNick);
        menu.exec(globalPos);
        return;
    }

    // The item may go while the menu runs (a part or quit arrives), so the
    // actions work from the nickname taken now.
    const QString channel = currentTabName;
    menu.addAction(QStringLiteral("Open Private Chat"), this, [this, nick] { openPrivateChatWith(nick); });
    menu.addAction(QStringLiteral("Whois"), this, [this, channel, nick] {
        whoisTargetTab = channel;
        connection->sendWhois(nick);
    });
    menu.addSeparator();
    if (tabs.value(channel).kind == TabKind::Channel) {
        menu.addAction(QStringLiteral("Kick"), this, [this, channel, nick] {
            connection->sendRaw(QStringLiteral("KICK %1 %2 :Requested").arg(channel, nick));
        });
        menu.addAction(QStringLiteral("Ban"), this, [this, channel, nick] {
            connection->sendRaw(QStringLiteral("MODE %1 +b %2!*@*").arg(channel, nick));
        });
        menu.addAction(QStringLiteral("Kick/Ban"), this, [this, channel, nick] {
            // The ban goes out before the kick, so the user cannot rejoin between the two. The
            // mask covers the nickname with whatever user name and host.
            connection->sendRaw(QStringLiteral("MODE %1 +b %2!*@*").arg(channel, nick));
            connection->sendRaw(QStringLiteral("KICK %1 %2 :Banned").arg(channel, nick));
        });
        menu.addSeparator();
    } else {
        menu.addAction(QStringLiteral("Copy Nickname"), this,
                       [nick] { QGuiApplication::clipboard()->setText(nick); });
    }
    menu.exec(globalPos);
}

void MainWindow::toggleEmojiPicker()
{
    auto* picker = new EmojiPicker(this, currentTheme);

    const QPoint button = emojiButton->mapToGlobal(QPoint(0, 0));
    const int bw = emojiButton->width();
    const int bh = emojiButton->height();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    picker->adjustSize();
    const QSize hint = picker->sizeHint();
    const int pw = hint.width();
    const int ph = hint.height();

    int x = 0;
    int y = 0;
    if (button.x() + bw + pw + 9 < screen.right()) {
        x = button.x() + bw + 5;
        y = button.y() - ph / 2;
    } else if (button.x() - pw - 9 > screen.left()) {
        x = button.x() - pw - 5;
        y = button.y() - ph / 2;
    } else {
        x = button.x() - (pw - bw) / 2;
        y = button.y() - ph - 5;
        if (y < screen.top())
            y = button.y() + bh + 5;
    }

    if (x < screen.left())
        x = screen.left() + 5;
    if (x + pw > screen.right())
        x = screen.right() - pw - 5;
    if (y < screen.top())
        y = screen.top() + 5;
    if (y + ph > screen.bottom())
        y = screen.bottom() - ph - 5;

    picker->move(x, y);
    // A click on an emoji gives the picker's button the focus, and the line
    // drops its selection when it loses the focus: the pick replaces the
    // selection the line had when the picker opened.
    const QString text = inputLine->text();
    const int start = inputLine->selectionStart();
    const int length = inputLine->selectionLength();
    connect(picker, &EmojiPicker::emojiSelected, this, [this, text, start, length](const QString& emoji) {
        if (start >= 0 && inputLine->text() == text)
            inputLine->setSelection(start, length);
        inputLine->insert(emoji);
        inputLine->setFocus();
    });
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->show();
}
