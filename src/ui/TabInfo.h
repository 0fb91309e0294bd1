#pragma once

#include "ChatView.h"

#include <QString>

class QWidget;
class QLabel;
class QPushButton;
class ChatLog;

enum class TabKind { Server, Channel, Private, List };

// The keys of the two fixed tabs in the window's tab map. Every other tab is
// keyed and titled by its channel or its chat partner's nickname, and no IRC
// name holds a space, so a user called "Server" or "List" gets a chat of
// their own instead of a fixed tab.
inline const QString ServerTab = QStringLiteral(" Server");
inline const QString ListTab = QStringLiteral(" List");

// What a tab shows as its name, for a key of the tab map.
inline QString tabTitle(const QString& key)
{
    if (key == ServerTab)
        return QStringLiteral("Server");
    if (key == ListTab)
        return QStringLiteral("List");
    return key;
}

// A channel or nickname as a server line gives it. An empty name is none,
// and no IRC name holds a space: a line that names neither opens no tab,
// and no line reaches a fixed tab by name.
inline bool isChatName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char(' '));
}

// The tab bar's text for a title: a "&" in a channel name is no shortcut mark.
inline QString tabBarText(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The window's record of one tab. It points into the tab's page and owns
// nothing: the widgets belong to the page through the widget tree.
struct TabInfo
{
    TabKind kind = TabKind::Private;
    QWidget* widget = nullptr;        // the page, as added to the tab widget
    ChatView* chatView = nullptr;     // null for "List"
    ChatLog* table = nullptr;         // the rows written so far; null until the first row
    QString peerNick;                 // private tab: the partner's nickname
    QWidget* topicBar = nullptr;      // channel tabs only
    QLabel* topicLabel = nullptr;     // channel tabs only
    QPushButton* editTopicBtn = nullptr; // channel tabs only
    bool highlighted = false;         // a highlight the user has not seen yet
};
