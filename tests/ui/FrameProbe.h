/*
 * Passes a test straight through to the members of a live window, holding nothing but a reference
 * to it, so the window must outlive the probe. The chat readers build on each other: document()
 * finds a tab's text, blocks() lists its rows, and cells(), rowCount() and formatAt() work from
 * that list, which is built anew on each call. Rows are block numbers, starting at 0.
 */
#pragma once

// Reaches into a MainWindow for the frame, tab and chat-row tests, and reads
// a chat view back row by row and column by column.

#include "ChatLog.h"
#include "ConnectDialog.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "MainWindow.h"
#include "MyTabWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& window) : w(window) {}

    MainWindow& window() { return w; }
    IRCConnection* connection() const { return w.connection; }
    MyTabWidget* tabWidget() const { return w.tabWidget; }
    HighlightTabBar* tabBar() const { return w.tabBar; }
    QLineEdit* inputLine() const { return w.inputLine; }
    QListWidget* userList() const { return w.userList; }
    QPushButton* emojiButton() const { return w.emojiButton; }
    QStackedWidget* bottomStack() const { return w.bottomStack; }
    QLineEdit* channelSearchEdit() const { return w.channelSearchEdit; }
    bool hasTray() const { return w.trayIcon != nullptr; }

    QString currentTab() const { return w.currentTabName; }
    QStringList tabNames() const { return w.tabs.keys(); }
    bool hasTab(const QString& name) const { return w.tabs.contains(name); }
    // A copy of the record: changing it leaves the window's own as it was, though its pointers
    // lead to the live widgets.
    MainWindow::TabInfo tab(const QString& name) const { return w.tabs.value(name); }
    QSet<QString> watchedNicks() const { return w.watchedNicks; }
    QStringList favoriteChannels() const { return w.favoriteChannels; }

    void setAway(bool active, const QString& message)
    {
        w.awayActive = active;
        w.awayMessage = message;
    }
    void setPendingNick(const QString& nick) { w.pendingNewNick = nick; }
    void setTimestampFormat(const QString& format) { w.m_timestampFormat = format; }

    void append(const QString& tab, const QString& message, const QString& sender = QString(),
                bool isService = false)
    {
        w.appendMessageToTab(tab, message, sender, isService);
    }
    void closeTab(int index) { w.closeTab(index); }
    void tabContextMenu(const QPoint& pos) { w.onTabContextMenu(pos); }
    void about() { w.showAboutDialog(); }
    void help() { w.showHelpDialog(); }
    void addListTab()
    {
        // A page without chat view, as the channel list tab has.
        auto* page = new QWidget;
        MainWindow::TabInfo record;
        record.widget = page;
        // Recorded before addTab(), which makes the page current when the bar was empty; a slot
        // that looks the name up then finds it.
        w.tabs.insert(QStringLiteral("List"), record);
        const int index = w.tabWidget->addTab(page, QStringLiteral("List"));
        w.tabWidget->setTabToolTip(index, QStringLiteral("List"));
    }

    // Goes by the page widget, so the index holds after tabs have been moved.
    int indexOf(const QString& name) const { return w.tabWidget->indexOf(w.tabs.value(name).widget); }
    void makeCurrent(const QString& name) { w.tabWidget->setCurrentWidget(w.tabs.value(name).widget); }
    QStringList tabTexts() const
    {
        QStringList out;
        for (int i = 0; i < w.tabWidget->count(); ++i)
            out << w.tabWidget->tabText(i);
        return out;
    }
    QPushButton* closeButton(const QString& name) const
    {
        return qobject_cast<QPushButton*>(w.tabBar->tabButton(indexOf(name), QTabBar::LeftSide));
    }

    QTextDocument* document(const QString& name) const
    {
        const auto info = w.tabs.constFind(name);
        // Null for an unknown name as well as for a tab without chat view; blocks() turns either
        // into an empty list.
        return (info == w.tabs.cend() || !info->chatView) ? nullptr : info->chatView->document();
    }

    // Every block of the chat view, the empty first row included.
    QList<QTextBlock> blocks(const QString& name) const
    {
        QList<QTextBlock> out;
        if (QTextDocument* doc = document(name))
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                out << b;
        return out;
    }
    // The columns of row n (1 = first message; row 0 is the empty first row).
    QStringList cells(const QString& name, int row) const
    {
        const auto all = blocks(name);
        // A row past the end gives no cells; row 0 gives one empty cell, since splitting an empty
        // text yields one part.
        if (row >= all.size())
            return {};
        return all.at(row).text().split(ChatLog::ColumnSeparator);
    }
    // 0 for a view with only the empty first row, but -1 for a tab without chat view, whose list
    // is empty.
    int rowCount(const QString& name) const { return blocks(name).size() - 1; }

    // The character format at the first character of column col in row n.
    QTextCharFormat formatAt(const QString& name, int row, int col) const
    {
        const QTextBlock block = blocks(name).value(row);
        const QStringList columns = block.text().split(ChatLog::ColumnSeparator);
        int offset = 0;
        // The + 1 is the separator after a column: for "12:00", "bob" and "hi", column 2 starts at
        // 5 + 1 + 3 + 1 = 10. The row must have column col, as at() takes no index past the end.
        for (int c = 0; c < col; ++c)
            offset += columns.at(c).size() + 1;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragment positions count from the start of the document, offset from the start of
            // the row.
            const int start = f.position() - block.position();
            // The end is exclusive: a fragment at 6 of length 4 covers 6 to 9, and offset 10 falls
            // to the next. An empty last column lies in no fragment and gets the default format.
            if (offset >= start && offset < start + f.length())
                return f.charFormat();
        }
        return {};
    }

    int visibleConnectDialogs() const
    {
        int n = 0;
        // Closed dialogs can remain children of the window, so being found is not enough.
        for (ConnectDialog* d : w.findChildren<ConnectDialog*>())
            n += d->isVisible() ? 1 : 0;
        return n;
    }

    // Closes every connect dialog the window has opened; returns how many.
    int closeConnectDialogs() const
    {
        int n = 0;
        for (ConnectDialog* d : w.findChildren<ConnectDialog*>()) {
            if (d->isVisible()) {
                d->close();
                ++n;
            }
        }
        return n;
    }

private:
    MainWindow& w;
};
