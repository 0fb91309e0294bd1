/*
 * Turns events from the IRC engine into window state and chat rows: members, own channels, topics,
 * private chats and WHOIS replies. Handlers map a channel or nick to its tab key, drop late lines
 * of a channel being left, then update the stored model before the visible list, which shows the
 * current tab alone. The maps channelUsers, pendingNames and channelTopics use the tab key, while
 * ownChannels and watchedNicks use the folded name, so the two must not be mixed. onDisconnected
 * queues the open channels, and onRegistered joins them again after the autojoin list.
 */
#include "MainWindow.h"

#include "IRCConnection.h"
#include "IrcName.h"
#include "MemberEntry.h"
#include "MyTabWidget.h"
#include "UserListUpdater.h"

#include <QAction>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QSettings>

#include <algorithm>
#include <utility>
#include <vector>

// --- membership model -------------------------------------------------------

std::optional<QString> MainWindow::takeChannelMember(const QString& channel, const QString& nick)
{
    // Empty when the channel has no member list or the nick is not in it, so callers write no row
    // for someone who was not there. The entry returned is what afterMemberLeft needs to find the
    // row in the visible list.
    const auto members = channelUsers.find(channel);
    if (members == channelUsers.end())
        return std::nullopt;
    return members->take(nick);
}

void MainWindow::addJoinedMember(const QString& channel, const QString& nick)
{
    // operator[] creates the list when the channel has none yet. The end of a names reply later
    // replaces the whole list.
    channelUsers[channel].addJoined(nick);
}

// Call this after the entry has left channelUsers: the completion refresh reads the members from
// there. Channels in the background need nothing here, as the user list shows the current tab
// only.
void MainWindow::afterMemberLeft(const QString& channel, const QString& entry)
{
    if (channel != currentTabName)
        return;
    removeUserFromList(channel, entry);
    scheduleNickCompletionRefresh();
    updateTopicEditButton(channel);
}

// --- connection -------------------------------------------------------------

void MainWindow::onConnected()
{
    // The link is up but the nick is not accepted yet, so nothing is joined here; that waits for
    // onRegistered.
    appendMessageToTab(ServerTab, QStringLiteral("*** Connected to server."), QString(), false);
    updateStatusBar();
}

void MainWindow::onRegistered()
{
    // Set when the engine had to fall back to another nick: with "bob" refused and "bob_"
    // accepted, the row reads "bob is in use; you are bob_".
    const QString refused = connection->refusedNick();
    if (!refused.isEmpty()) {
        appendMessageToTab(ServerTab, QStringLiteral("*** %1 is in use; you are %2")
                                          .arg(refused, connection->currentNick()),
                           QString(), false);
    }

    if (!currentServerId.isEmpty()) {
        QSettings settings;
        const QStringList stored =
            settings.value(QStringLiteral("servers/%1/autojoin").arg(currentServerId)).toStringList();
        // An empty stored list does not wipe the one in memory. A list that is found also goes
        // into the engine's profile, because saveCurrentServerConfig writes that profile back to
        // the store.
        if (!stored.isEmpty()) {
            favoriteChannels = stored;
            storeAutojoinInEngineProfile();
        }
    }
    for (const QString& channel : std::as_const(favoriteChannels)) {
        if (!channel.startsWith(QLatin1Char('#')))
            continue;
        // joinOnRegistration enters the folded name, so a second spelling that folds alike is
        // found here and joined once.
        if (ownChannels.contains(IrcName::fold(channel)))
            continue; // listed twice
        joinOnRegistration(channel);
        appendMessageToTab(ServerTab, QStringLiteral("*** Autojoining %1").arg(channel), QString(),
                           false);
    }
    // Has to come after the autojoin loop: it skips the channels already entered in ownChannels.
    rejoinAfterReconnect();
}

// The channels and chats open when the link went stay what they were on the
// same server: the channels are joined again (those the autojoin list has
// not joined already) and the partners watched again.
void MainWindow::rejoinAfterReconnect()
{
    // Compared before the next line overwrites the remembered id; swapped, the two would always
    // match.
    const bool sameServer = currentServerId == registeredServerId;
    registeredServerId = currentServerId;
    // The queue is emptied even when the server differs, so channels of the old server cannot be
    // joined on a later connection.
    const QStringList channels = std::exchange(channelsToRejoin, QStringList());
    if (!sameServer)
        return;
    for (const QString& channel : channels) {
        // A channel whose tab was closed while the link was down is not joined again.
        if (!tabs.contains(channel) || ownChannels.contains(IrcName::fold(channel)))
            continue;
        joinOnRegistration(channel);
    }
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        if (it->kind != TabKind::Private)
            continue;
        const QString folded = IrcName::fold(it->peerNick);
        // watchedNicks was cleared with the old link, so a nick found here has been watched since
        // and needs no second request.
        if (watchedNicks.contains(folded))
            continue;
        connection->sendWatch(it->peerNick, true);
        watchedNicks.insert(folded);
    }
}

void MainWindow::joinOnRegistration(const QString& channel)
{
    // Entered before the request goes out, so that a repeated name is skipped and onPart can tell
    // a new join from the part before it.
    ownChannels.insert(IrcName::fold(channel), Membership::Joining);
    connection->joinChannel(channel);
}

// True for lines still arriving between the user's leaving a channel and the server's
// confirmation. Callers drop them, so they do not bring the closed tab back. Pass a tab key: tabs
// is searched with the name as it stands, ownChannels with its folded form.
bool MainWindow::isLineOfLeftChannel(const QString& channel) const
{
    // An open tab wins over the Leaving state: its lines are still shown.
    if (tabs.contains(channel))
        return false;
    const auto state = ownChannels.constFind(IrcName::fold(channel));
    return state != ownChannels.cend() && *state == Membership::Leaving;
}

void MainWindow::onDisconnected()
{
    appendMessageToTab(ServerTab, QStringLiteral("*** Disconnected."), QString(), false);
    updateStatusBar();

    // Every channel is left with the link: its tab says so and lists no one.
    for (int i = 0; i < tabWidget->count(); ++i) {
        const QString channel = tabKeyAt(i);
        if (tabs.value(channel).kind != TabKind::Channel)
            continue;
        // Reads ownChannels, so the loop must run before the clear below. Channels in state
        // Joining or Joined are queued; one the user was leaving is not. The contains check keeps
        // a channel still queued from an earlier loss from being entered twice.
        const auto state = ownChannels.constFind(IrcName::fold(channel));
        if (state != ownChannels.cend() && *state != Membership::Leaving
            && !channelsToRejoin.contains(channel))
            channelsToRejoin.append(channel);
        appendMessageToTab(channel, QStringLiteral("*** Disconnected"), QString(), false);
    }
    ownChannels.clear();
    channelUsers.clear();
    // A names reply cut off by the loss would otherwise be mixed into the first reply after
    // reconnecting.
    pendingNames.clear();
    updateTopicEditButton(currentTabName);
    scheduleNickCompletionRefresh();
    userListUpdater->show({});
    // The away mark belongs to the lost session, so the flag, the reason and the menu text go back
    // together.
    awayActive = false;
    awayMessage.clear();
    awayAction->setText(QStringLiteral("Marked Away..."));
    // No answer to the nick change can come any more; left set, it would still count in
    // chatTextRoom.
    pendingNewNick.clear();
    // Makes rejoinAfterReconnect ask again for each open private chat, as the new session knows of
    // no watches.
    watchedNicks.clear();
    resetChannelListState();
}

void MainWindow::onError(const QString& error)
{
    appendMessageToTab(ServerTab, QStringLiteral("*** Error: ") + error, QString(), false);
}

// The row in "Server" may go unseen; the status bar keeps the reason.
void MainWindow::onConnectionFailed(const QString& reason)
{
    // connectEngineTo and onDisconnectTriggered clear it again, so a new attempt does not start
    // with the old reason.
    connectionFailure = reason;
    updateStatusBar();
}

// --- server lines -----------------------------------------------------------

void MainWindow::onRawMessage(const QString& message)
{
    // Lines from users and numeric replies are shown by their own handlers.
    if (message.startsWith(QLatin1Char(':')) && message.contains(QLatin1Char('!')))
        return;
    // Looks for a three-digit code after the sender: in ":srv 001 bob :Hi" the first space is at
    // 4, and the three characters from 5 are "001", so the line is skipped. In ":srv NOTICE bob
    // :Hi" they are "NOT", which is no number, and the line is shown.
    if (message.size() > 4 && message.startsWith(QLatin1Char(':')) && message.at(1) != QLatin1Char(' ')) {
        const qsizetype space = message.indexOf(QLatin1Char(' '));
        // Makes sure at least one character follows the three that are read as the code.
        if (space >= 0 && space + 4 < message.size()) {
            bool numeric = false;
            message.mid(space + 1, 3).toInt(&numeric, 10);
            if (numeric)
                return;
        }
    }
    if (!inList)
        appendMessageToTab(ServerTab, QStringLiteral("<< ") + message, QString(), false);
}

void MainWindow::onServerMessage(const QString& message)
{
    if (!inList)
        appendMessageToTab(ServerTab, message, QString(), false);
}

void MainWindow::onPrivmsg(const QString& from, const QString& target, const QString& text)
{
    // A message to the own nick belongs in the sender's tab, any other in the target's: "bob"
    // writing to us lands in "bob", "bob" writing to "#linux" lands in "#linux".
    const QString name = IrcName::equal(target, connection->currentNick()) ? from : target;
    if (!isChatName(name))
        return;
    const QString tab = tabKey(name);
    if (isLineOfLeftChannel(tab))
        return;
    appendMessageToTab(tab, text, from, false);
}

// --- membership events ------------------------------------------------------

void MainWindow::onJoin(const QString& nick, const QString& joined)
{
    if (!isChatName(joined))
        return;
    const QString channel = tabKey(joined);

    if (IrcName::equal(nick, connection->currentNick())) {
        // Replaces whatever state was there, so a channel in state Leaving that is joined again
        // counts as joined and its lines are no longer dropped.
        ownChannels.insert(IrcName::fold(channel), Membership::Joined);
        appendMessageToTab(channel, QStringLiteral("joined %1").arg(joined), nick, true);
        // The own entry comes with the names reply that follows.
        updateTopicEditButton(channel);
        return;
    }

    if (isLineOfLeftChannel(channel))
        return;
    appendMessageToTab(channel, QStringLiteral("joined %1").arg(joined), nick, true);

    // The model is filled for background channels too; the list widget and the completion follow
    // only for the tab in view.
    addJoinedMember(channel, nick);
    if (channel == currentTabName) {
        addUserToList(channel, nick);
        scheduleNickCompletionRefresh();
    }

    // Someone joining a shared channel is evidently online, so an open private chat with them is
    // told as well.
    const QString privateTab = findPrivateChatTab(nick);
    if (!privateTab.isEmpty())
        appendMessageToTab(privateTab, QStringLiteral("is back online"), privateTab, true);
}

void MainWindow::onPart(const QString& nick, const QString& parted, const QString& reason)
{
    if (!isChatName(parted))
        return;
    const QString channel = tabKey(parted);
    // The own part bypasses the left-channel check, since it is the very line that ends the
    // Leaving state. If part and join were sent in quick succession, the state is already Joining
    // when the part is confirmed, and it must survive.
    if (IrcName::equal(nick, connection->currentNick())) {
        const QString folded = IrcName::fold(channel);
        // Unless the user asked to join it again meanwhile.
        if (ownChannels.value(folded, Membership::Joined) != Membership::Joining)
            ownChannels.remove(folded);
        // With the tab closed there is nowhere to write the row, and writing one could open the
        // tab again.
        if (!tabs.contains(channel))
            return;
    } else if (isLineOfLeftChannel(channel)) {
        return;
    }

    appendMessageToTab(channel, QStringLiteral("left %1 (%2)").arg(parted, reason), nick, true);

    if (const auto entry = takeChannelMember(channel, nick))
        afterMemberLeft(channel, *entry);
}

void MainWindow::onNick(const QString& oldNick, const QString& newNick)
{
    if (!isChatName(newNick))
        return;
    // Before registration the engine is trying the next nick of its own: the
    // nick refused is someone else's, who did not change it.
    if (!connection->isRegistered()) {
        // The status bar is still refreshed, but no member or chat is renamed.
        updateStatusBar();
        return;
    }
    // The own-nick tracking has run already, so an own change ends at currentNick().
    const QScopedValueRollback ownChange(writingOwnNickChange,
                                         IrcName::equal(newNick, connection->currentNick()));
    // keys() returns a copy, so the loop holds no iterator into channelUsers while the helpers
    // write rows and change members.
    const QStringList channels = channelUsers.keys();
    for (const QString& channel : channels) {
        renameChannelMember(channel, oldNick, newNick);
    }
    renamePrivateChat(oldNick, newNick);
}

// A newer request may be pending when a refusal arrives, so pendingNewNick is cleared only if it
// names the refused nick. The refusal itself is reported either way.
void MainWindow::onNickChangeRefused(const QString& nick, const QString& reason)
{
    // Whoever holds the nick is someone else: left pending, their lines
    // would be taken for the user's own.
    if (!pendingNewNick.isEmpty() && pendingNewNick.compare(nick, Qt::CaseInsensitive) == 0)
        pendingNewNick.clear();
    noteNickRefused(nick, reason);
}

void MainWindow::renameChannelMember(const QString& channel, const QString& oldNick,
                                     const QString& newNick)
{
    const auto members = channelUsers.find(channel);
    if (members == channelUsers.end())
        return;
    const auto renamed = members->rename(oldNick, newNick);
    // The nick is not in this channel, so it gets no row.
    if (!renamed)
        return;
    const auto& [oldEntry, newEntry] = *renamed;

    appendMessageToTab(channel, QStringLiteral("is now known as %1").arg(newNick), oldNick, true);

    if (channel != currentTabName)
        return;
    // The list is searched by entry, not by nick, so the old entry goes out and the new one in.
    removeUserFromList(channel, oldEntry);
    addUserToList(channel, newEntry);
    scheduleNickCompletionRefresh();
    // currentNick() may match either side of the change, so both are compared.
    const QString ownNick = connection->currentNick();
    if (IrcName::equal(oldNick, ownNick) || IrcName::equal(newNick, ownNick))
        updateTopicEditButton(channel);
}

// Moves an open private chat to the partner's new nick. If nothing holds that name, the tab is
// rekeyed; if another private chat does, the two are merged and the row goes to the survivor. With
// chats "bob" and "rob" open, bob becoming rob folds "bob" into "rob".
void MainWindow::renamePrivateChat(const QString& oldNick, const QString& newNick)
{
    const QString key = findPrivateChatTab(oldNick);
    if (key.isEmpty())
        return;

    // Holds for the first two branches, where the chat ends up under the new nick; the other two
    // set the key the row must go to.
    QString tab = newNick;
    const QString takenKey = tabKey(newNick);
    const auto taken = tabs.constFind(takenKey);
    // The tab can already bear this key while its partner had another nick, as the last branch
    // below leaves key and peerNick different. Only peerNick has to follow then.
    if (key == newNick) {
        tabs[key].peerNick = newNick;
    } else if (taken == tabs.cend() || takenKey == key) {
        rekeyPrivateChat(key, newNick); // also a nick that only changes case
    } else if (taken->kind == TabKind::Private) {
        mergePrivateChat(key, takenKey);
        tab = takenKey;
    } else {
        // A channel opened from the list holds the name; the chat keeps its own.
        tabs[key].peerNick = newNick;
        tab = key;
    }
    appendMessageToTab(tab, QStringLiteral("is now known as %1").arg(newNick), oldNick, true);
}

void MainWindow::onNames(const QString& named, const QStringList& names)
{
    if (!isChatName(named))
        return;
    const QString channel = tabKey(named);
    if (isLineOfLeftChannel(channel))
        return;
    // A long member list comes in several replies; they are gathered here and used only once
    // onNamesFinished runs.
    pendingNames[channel].append(names);
}

void MainWindow::onNamesFinished(const QString& named)
{
    if (!isChatName(named))
        return;
    const QString channel = tabKey(named);
    if (isLineOfLeftChannel(channel))
        return;
    // take() empties the buffer, so the next names reply starts afresh. The same ordered list
    // feeds both the model and the widget.
    const QStringList members = ChannelMembers::inNamesOrder(pendingNames.take(channel));
    // Replaces the list as a whole, which also removes members whose leaving was missed.
    channelUsers.insert(channel, ChannelMembers::fromNamesReply(members));

    if (channel == currentTabName) {
        userListUpdater->show(members);
        scheduleNickCompletionRefresh();
        updateOwnUserAppearance();
    }
    updateTopicEditButton(channel);
}

// Stores the topic and refreshes the label without writing a row; a change made by someone is
// reported by onTopicChanged.
void MainWindow::onTopic(const QString& named, const QString& topic)
{
    if (!isChatName(named))
        return;
    const QString channel = tabKey(named);
    if (isLineOfLeftChannel(channel))
        return;
    channelTopics.insert(channel, topic);
    updateTopicLabel(channel);
}

void MainWindow::onTopicChanged(const QString& nick, const QString& named, const QString& topic)
{
    const QString channel = tabKey(named);
    // Only for a channel the user has open; such a line opens no tab.
    const auto tab = tabs.constFind(channel);
    if (tab == tabs.cend() || tab->kind != TabKind::Channel)
        return;
    channelTopics.insert(channel, topic);
    updateTopicLabel(channel);
    // The flag is set only while the row below is written; the rollback restores the earlier value
    // when the method returns.
    const QScopedValueRollback ownChange(writingOwnNickChange, isOwnEntry(nick));
    // Passing both values to one arg() call fills them in a single pass, so a topic that itself
    // contains "%1" stays as written.
    appendMessageToTab(channel, QStringLiteral("*** %1 changed the topic to: %2").arg(nick, topic),
                       QString(), true);
}

void MainWindow::onQuit(const QString& nick, const QString& reason)
{
    // A quit names no channel, so every stored member list is searched, over a copy of the keys
    // because the members change on the way.
    const QStringList channels = channelUsers.keys();
    for (const QString& channel : channels) {
        const auto entry = takeChannelMember(channel, nick);
        if (!entry)
            continue;
        appendMessageToTab(channel, QStringLiteral("quit (%1)").arg(reason), nick, true);
        afterMemberLeft(channel, *entry);
    }

    const QString privateTab = findPrivateChatTab(nick);
    if (!privateTab.isEmpty())
        appendMessageToTab(privateTab, QStringLiteral("quit (%1)").arg(reason), privateTab, true);
}

void MainWindow::onKick(const QString& kickedFrom, const QString& kickedNick,
                        const QString& kickerNick, const QString& reason)
{
    if (!isChatName(kickedFrom))
        return;
    const QString channel = tabKey(kickedFrom);
    const bool own = IrcName::equal(kickedNick, connection->currentNick());
    // Must be read before the removal below: isLineOfLeftChannel looks at the state in
    // ownChannels, and with it gone a late kick would pass as a normal line.
    const bool dropped = isLineOfLeftChannel(channel);
    if (own)
        ownChannels.remove(IrcName::fold(channel));
    if (dropped)
        return;
    appendMessageToTab(channel, QStringLiteral("was kicked by %1 (%2)").arg(kickerNick, reason),
                       kickedNick, true);

    if (const auto entry = takeChannelMember(channel, kickedNick))
        afterMemberLeft(channel, *entry);

    // After an own kick the member list is no longer kept up to date, so it is dropped whole. This
    // follows the removal of the own entry, which needs the list still there.
    if (own) {
        if (channel == currentTabName)
            userListUpdater->show({});
        channelUsers.remove(channel);
    }
}

// Answers from the own entry's first character, where a mode prefix stands, as in "@bob". Without
// a link, a member list or an own entry the answer is no, so before the names reply has come the
// user does not count as operator.
bool MainWindow::isUserOperator(const QString& channel) const
{
    if (!connection || !connection->isConnected())
        return false;
    const auto members = channelUsers.constFind(channel);
    if (members == channelUsers.cend())
        return false;
    const std::optional<QString> entry = members->entryOf(connection->currentNick());
    // front() on an empty string is not allowed, hence the check before it.
    return entry && !entry->isEmpty() && MemberEntry::isOperatorMode(entry->front());
}

// --- WHOIS and WATCH --------------------------------------------------------

void MainWindow::onWhoisUser(const QString& nick, const QString& user, const QString& host,
                             const QString& real)
{
    // Starts a new record and replaces any earlier one for the nick, so details gathered before
    // this reply are lost. The other WHOIS handlers add to the record and create it if it is not
    // there.
    WhoInfo info;
    info.user = user;
    info.host = host;
    info.realname = real;
    whoisCache.insert(nick, info);
}

void MainWindow::onWhoisServer(const QString& nick, const QString& server, const QString& serverInfo)
{
    WhoInfo& info = whoisCache[nick];
    info.server = server;
    info.serverInfo = serverInfo;
}

void MainWindow::onWhoisOperator(const QString& nick)
{
    whoisCache[nick].isOperator = true;
}

void MainWindow::onWhoisIdle(const QString& nick, int idle, const QString& signon)
{
    WhoInfo& info = whoisCache[nick];
    info.idle = idle;
    info.signon = signon;
}

void MainWindow::onWhoisChannels(const QString& nick, const QString& channels)
{
    whoisCache[nick].channels = channels;
}

void MainWindow::onWhoisAway(const QString& nick, const QString& msg)
{
    whoisCache[nick].awayMsg = msg;
}

void MainWindow::onWhoisEnd(const QString&, const QString& nick)
{
    // The block goes where the query was made, whatever tab the reply names.
    const QString tab = whoisTargetTab;
    // Takes the record out of the cache, so a later query for the same nick does not show old
    // details.
    const WhoInfo info = whoisCache.take(nick);

    auto row = [this, &tab](const QString& text) { appendMessageToTab(tab, text, QString(), false); };
    row(QStringLiteral("*** WHOIS %1: %2@%3 (%4)").arg(nick, info.user, info.host, info.realname));
    if (info.isOperator)
        row(QStringLiteral("*** %1 is an IRC operator").arg(nick));
    row(QStringLiteral("*** %1 is using %2 (%3)").arg(nick, info.server, info.serverInfo));
    // Idle time, channels and away text are optional in a reply, and their rows are left out when
    // nothing came.
    if (info.idle >= 0)
        row(QStringLiteral("*** %1 idle %2s, signed on %3").arg(nick).arg(info.idle).arg(info.signon));
    if (!info.channels.isEmpty())
        row(QStringLiteral("*** %1 on channels: %2").arg(nick, info.channels));
    if (!info.awayMsg.isEmpty())
        row(QStringLiteral("*** %1 is away: %2").arg(nick, info.awayMsg));
}

void MainWindow::onWatchStatus(const QString& nick, bool online)
{
    // Reports on nicks without an open private chat are ignored; a status change opens no tab.
    const QString tab = findPrivateChatTab(nick);
    if (tab.isEmpty())
        return;
    appendMessageToTab(tab, online ? QStringLiteral("is back online") : QStringLiteral("quit (WATCH)"),
                       tab, true);
}
