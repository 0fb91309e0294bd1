#include "MainWindow.h"

#include "ChatLog.h"
#include "ChatView.h"
#include "Emoji.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "IrcName.h"
#include "MyTabWidget.h"
#include "RichText.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QDebug>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

namespace {

QString displayedNick(const QString& sender)
{
    if (sender.size() <= 16)
        return sender;
    return sender.left(15) + QChar(0x2026);
}

// Formatting the local time costs more than writing the rest of a row, and a
// busy channel writes many rows within one second.
QString currentTimestamp(const QString& format)
{
    static QString cachedFormat;
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second == cachedSecond && format == cachedFormat)
        return cachedText;
    cachedText = QDateTime::currentDateTime().toString(format);
    const bool secondResolution = !format.contains(QLatin1Char('z'));
    cachedSecond = secondResolution ? second : -1;
    cachedFormat = format;
    return cachedText;
}

// Each row is one block laid out in tab-stop columns. A line break or tab in
// a nickname or message would start a row or column of the server's making,
// which can pass for a line from someone else; those become spaces.
bool breaksRow(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\t':
    case QChar::ParagraphSeparator:
    case 0xFDD0: // QTextBeginningOfFrame
    case 0xFDD1: // QTextEndOfFrame
        return true;
    default:
        return false;
    }
}

QString withinOneRow(const QString& text)
{
    // Most text holds none of these; it is not copied then.
    if (std::none_of(text.cbegin(), text.cend(), breaksRow))
        return text;
    QString out = text;
    for (QChar& c : out) {
        if (breaksRow(c))
            c = u' ';
    }
    return out;
}

// What a row shows of a text: plain text (formatting codes and CTCP
// delimiters would show as boxes) within one row. Most chat text holds no
// control character at all and passes with one look at each character.
QString shownInRow(const QString& text)
{
    const auto needsWork = [](QChar c) { return c.unicode() < 0x20 || breaksRow(c); };
    if (std::none_of(text.cbegin(), text.cend(), needsWork))
        return text;
    return withinOneRow(ircToPlainText(text));
}

// A column cut short keeps its whole text as the tool tip of its characters.
QTextCharFormat withToolTip(QTextCharFormat format, const QString& whole)
{
    format.setToolTip(whole);
    return format;
}

QString shortened(const QString& message)
{
    if (message.size() <= 255)
        return message;
    // A cut between the two halves of an emoji would leave half a character.
    const qsizetype cut = message.at(251).isHighSurrogate() ? 251 : 252;
    return message.left(cut) + QStringLiteral("...");
}

} // namespace

void MainWindow::appendMessageToTab(const QString& tabName, const QString& message,
                                    const QString& sender, bool isService)
{
    const QString timestamp = currentTimestamp(m_timestampFormat);
    // Mentions and notifications read the text as the row shows it.
    const QString plain = shownInRow(message);

    const QString ownNick = connection->currentNick();
    const bool isSelf = IrcName::equal(sender, ownNick)
        || (!pendingNewNick.isEmpty() && IrcName::equal(sender, pendingNewNick));

    QString key = tabName;
    if (!tabs.contains(key)) {
        key = tabKey(tabName);
        if (!tabs.contains(key)) {
            TabInfo& opened = openTab(key, key.startsWith(QLatin1Char('#')));
            // Only what the user did may take the screen; a tab that someone
            // else's line opens waits in the background, and what the user
            // is typing stays where it is.
            if (currentTabName == ServerTab && isSelf)
                tabWidget->setCurrentWidget(opened.widget);
            addCloseButtonToAllTabs();
        }
    }

    TabInfo& record = tabs[key];
    if (!record.chatView) {
        qWarning() << "appendMessageToTab: chatView is null for tab" << tabTitle(key);
        return;
    }

    const bool isServerTab = record.kind == TabKind::Server;
    if (!record.table)
        record.table = new ChatLog(record.chatView, isServerTab ? 2 : 3);

    // A row's time, nickname and message share one format run; the columns
    // take their look from the row's layout. A column's tab goes in with
    // the column's own text, and draws nothing.
    static const QTextCharFormat plainFormat;
    const bool awaySelf = isSelf && awayActive;
    // The away prefix goes in without the leading space of the other rows,
    // and its message column starts that space further right instead.
    const bool awayPrefix = awaySelf && !isService;
    const qreal messageIndent = awayPrefix && !isServerTab
        ? QFontMetricsF(record.chatView->font()).horizontalAdvance(QLatin1Char(' '))
        : 0;

    ChatLog* log = record.table;
    const QString separator(ChatLog::ColumnSeparator);
    const QString shownTime = log->fitted(ChatLog::TimeColumn, timestamp, plainFormat);
    const QTextCharFormat timeFormat = shownTime == timestamp ? plainFormat : withToolTip(plainFormat, timestamp);

    ChatLog::Look look;
    look.greyMessage = isService || awaySelf;
    QString nickColumn;
    QTextCharFormat nickFormat;
    if (!isServerTab) {
        const QString padding = QStringLiteral("  ");
        look.nickColumn = true;
        look.away = awaySelf && !sender.isEmpty();
        QString shown;
        if (!sender.isEmpty()) {
            const QString whole = withinOneRow(sender);
            shown = displayedNick(whole);
            look.coloured = !look.away;
            look.colour = nickColor(shown).rgb();
            shown = log->fitted(ChatLog::NickColumn, shown, ChatLog::nickMeasure(look), padding);
            if (shown != whole)
                nickFormat.setToolTip(whole);
        }
        if (ChatLog::needsIsolating(shown))
            shown = ChatLog::IsolateStart + shown + ChatLog::IsolateEnd;
        nickColumn = shown + padding + separator;
    }
    QString lead; // before the message, outside its direction run
    QString text;
    if (awayPrefix) {
        text = QStringLiteral("[Away: %1] %2").arg(shownInRow(awayMessage), plain);
    } else {
        text = plain;
        if (!isServerTab)
            lead = QStringLiteral(" ");
    }
    const bool isolated = ChatLog::needsIsolating(text);
    // Direction marks go in on their own, outside the text's links.
    const QString shown = isolated ? text : lead + text;
    const QList<LinkSegment> links = findLinkSegments(shown);

    // Each insertion costs a search of the document's fragments: a row
    // whose columns carry no tool tip and whose message no link or
    // direction marks goes in as one.
    const QString columns = shownTime + separator + nickColumn;
    const bool columnsPlain = timeFormat == plainFormat && (nickColumn.isEmpty() || nickFormat == plainFormat);
    if (columnsPlain && !isolated && links.isEmpty()) {
        QTextCursor& cursor = log->appendRow(columns + shown, plainFormat, messageIndent);
        log->setLook(look);
        Emoji::fontInDocument(cursor, cursor.position() - int(shown.size()), shown);
    } else {
        QTextCursor* cursor = nullptr;
        if (nickColumn.isEmpty() || timeFormat == nickFormat) {
            cursor = &log->appendRow(columns, timeFormat, messageIndent);
        } else {
            cursor = &log->appendRow(shownTime + separator, timeFormat, messageIndent);
            cursor->insertText(nickColumn, nickFormat);
        }
        log->setLook(look);
        if (!isolated) {
            const int messageStart = cursor->position();
            insertMessageWithLinks(*cursor, shown, links, plainFormat);
            Emoji::fontInDocument(*cursor, messageStart, shown);
        } else {
            cursor->insertText(lead + ChatLog::IsolateStart, plainFormat);
            const int textStart = cursor->position();
            insertMessageWithLinks(*cursor, text, links, plainFormat);
            cursor->insertText(QString(ChatLog::IsolateEnd), plainFormat);
            Emoji::fontInDocument(*cursor, textStart, text);
        }
    }

    if (isSelf || writingOwnNickChange || isServerTab)
        return;

    if (record.kind == TabKind::Channel) {
        if (!IrcName::mentions(plain, ownNick))
            return;
        highlightTab(key);
        if (currentTabName != key)
            showNotification(key, QStringLiteral("%1: %2").arg(sender, shortened(plain)));
    } else {
        highlightTab(key);
        if (currentTabName != key)
            showNotification(sender, shortened(plain));
    }
}

void MainWindow::highlightTab(const QString& tabName)
{
    auto record = tabs.find(tabName);
    if (record == tabs.end() || tabName == currentTabName)
        return;
    if (record->highlighted)
        return;
    record->highlighted = true;
    const int index = tabWidget->indexOf(record->widget);
    if (index >= 0)
        tabBar->highlightTab(index);
}
