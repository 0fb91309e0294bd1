#pragma once

#include "ChatView.h"

#include <QString>

class QWidget;
class QLabel;
class QPushButton;
class ChatLog;

// The two fixed tabs. Every other tab is named after its channel or its
// chat partner.
inline const QString ServerTab = QStringLiteral("Server");
inline const QString ListTab = QStringLiteral("List");

// The window's record of one tab. It points into the tab's page and owns
// nothing: the widgets belong to the page through the widget tree.
struct TabInfo
{
    QWidget* widget = nullptr;        // the page, as added to the tab widget
    ChatView* chatView = nullptr;     // null for "List"
    ChatLog* table = nullptr;         // the rows written so far; null until the first row
    QString peerNick;                 // private tab: the partner's nickname
    QWidget* topicBar = nullptr;      // channel tabs only
    QLabel* topicLabel = nullptr;     // channel tabs only
    QPushButton* editTopicBtn = nullptr; // channel tabs only
    bool highlighted = false;         // a highlight the user has not seen yet
};
