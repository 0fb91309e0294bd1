#pragma once

#include "HostileServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

class MainWindow;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QWidget;

// A main window for a benchmark and the loopback server it talks to,
// connected as a user connects it: through the connect dialog, registered,
// and in a channel whose tab is current.
//
// It reads the window only through the widgets a user sees, never through
// the window's members, so that a benchmark built on it builds and measures
// alike against older revisions of the program (scripts/bench-compare).
class BenchWindow
{
public:
    static constexpr int SetupTimeoutMs = 60000;
    // Who the benchmarks' windows are, and the channel they sit in.
    static inline const QByteArray Nick = "me";
    static inline const QByteArray Channel = "#bench";

    BenchWindow();
    // Hangs up first, so that the window need not wait on its QUIT.
    ~BenchWindow();

    // Connects as nick and joins channel (none when empty), its tab current
    // and the event loop idle; false when a step failed.
    bool start(const QByteArray& nick, const QByteArray& channel);

    MainWindow& window() const { return *m_window; }
    HostileServer& server() { return m_server; }

    QTabWidget* tabWidget() const;
    QString currentTab() const;
    int tabCount() const;
    QListWidget* userList() const;
    QTreeWidget* channelList() const;
    // The chat view on screen; null when the current tab has none.
    QTextBrowser* shownChatView() const;
    // The field that filters the channel list.
    QLineEdit* channelSearch() const;

    // Picks "Channel List" from the menu; true once the server has the LIST.
    bool requestChannelList();
    // Closes the tab at index as a user does, with the Close keys.
    bool closeTab(int index);

    // Seconds from sending the burst, followed by "PING :done", to the
    // window's "PONG :done"; nothing when it did not come in time. Only
    // this stretch counts under callgrind.
    std::optional<double> timeToPong(const QByteArray& burst, int timeoutMs);
    // The same for a burst streamed chunk by chunk.
    std::optional<double> timeToPong(const HostileServer::ChunkSource& burst, int timeoutMs);
    // Seconds since the last burst was sent.
    double secondsSinceBurst() const;

    // With BENCH_PICTURE naming a PNG file, saves the widget there, its
    // name with the suffix before ".png": two builds' pictures of the same
    // rows, for a pixel comparison. False when asked and not saved.
    static bool savePicture(QWidget& widget, const QString& suffix = QString());

    void hangUp();

private:
    HostileServer m_server;
    std::unique_ptr<MainWindow> m_window;
    QElapsedTimer m_burstClock;
};
