/*
 * Drives a real MainWindow against a server in the same process and times how long it takes to
 * work through a burst of lines. start must succeed first: it listens, fills in the connect
 * dialog, registers the client and, if asked, joins a channel. timeToPong then sends the burst
 * with a PING behind it and stops the clock at the matching PONG. The lookups find widgets by
 * type, name or text and give null or an empty value when there is no window or no match.
 */
#include "BenchWindow.h"

#include "BenchChild.h"
#include "Gestures.h"
#include "IRCConnection.h"
#include "MainWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeySequence>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

const QByteArray ServerName = "irc.bench.test";
// The text after the colon comes back in the client's PONG, which timeToPong waits for.
const QByteArray DoneProbe = "PING :done\r\n";

// The connect dialog the window opens at start, found by its fields.
QDialog* connectDialog(MainWindow& window)
{
    QDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QDialog* dialog : window.findChildren<QDialog*>()) {
            if (dialog->isVisible() && dialog->findChild<QLineEdit*>(QStringLiteral("serverEdit")))
                found = dialog;
        }
        return found != nullptr;
    }, BenchWindow::SetupTimeoutMs);
    return found;
}

// Returns false for a missing field, so start gives up before it presses connect.
bool fill(QDialog* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
    if (!edit)
        return false;
    edit->setText(text);
    return true;
}

// The burst, then the probe, then nothing.
HostileServer::ChunkSource endedByProbe(const HostileServer::ChunkSource& burst)
{
    // Held by pointer so that copies of the returned function share one flag; the probe goes out
    // once whichever copy is called.
    auto probed = std::make_shared<bool>(false);
    return [burst, probed]() {
        // A burst of chunks a and b gives a, b, the PING and then empty chunks. Once the probe is
        // out, burst isn't called again.
        QByteArray chunk = *probed ? QByteArray() : burst();
        if (chunk.isEmpty() && !*probed) {
            *probed = true;
            chunk = DoneProbe;
        }
        return chunk;
    };
}

} // namespace

BenchWindow::BenchWindow() = default;

BenchWindow::~BenchWindow()
{
    // Runs while the window and the server both still exist, as members are destroyed after this
    // body.
    hangUp();
}

bool BenchWindow::start(const QByteArray& nick, const QByteArray& channel)
{
    if (!m_server.listen())
        return false;
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QDialog* dialog = connectDialog(*m_window);
    if (!dialog || !fill(dialog, "serverEdit", QStringLiteral("127.0.0.1"))
        || !fill(dialog, "portEdit", QString::number(m_server.port()))
        || !fill(dialog, "nickEdit", QString::fromLatin1(nick))
        || !fill(dialog, "realNameEdit", QStringLiteral("Bench"))
        || !fill(dialog, "channelsEdit", QString::fromLatin1(channel)))
        return false;
    auto* connectButton = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
    if (!connectButton)
        return false;
    connectButton->click();
    if (!m_server.registerClient(nick, SetupTimeoutMs))
        return false;
    if (channel.isEmpty())
        return m_server.pingAnswered(SetupTimeoutMs);
    // The join is confirmed only after the client has asked for it; the reply then names the nick
    // as the channel's one member, an operator.
    if (!m_server.waitForLine("JOIN " + channel, SetupTimeoutMs))
        return false;
    m_server.send(":" + nick + "!~" + nick + "@client.example.net JOIN " + channel + "\r\n:" + ServerName
                  + " 353 " + nick + " = " + channel + " :@" + nick + "\r\n:" + ServerName + " 366 " + nick
                  + " " + channel + " :End of /NAMES list.\r\n");
    // The answered ping comes first because it follows the join lines; the tab is looked at after
    // that.
    return m_server.pingAnswered(SetupTimeoutMs) && currentTab() == QString::fromLatin1(channel);
}

QTabWidget* BenchWindow::tabWidget() const
{
    return m_window ? m_window->findChild<QTabWidget*>() : nullptr;
}

QString BenchWindow::currentTab() const
{
    const QTabWidget* tabs = tabWidget();
    return tabs ? tabs->tabText(tabs->currentIndex()) : QString();
}

int BenchWindow::tabCount() const
{
    const QTabWidget* tabs = tabWidget();
    return tabs ? tabs->count() : 0;
}

// The one list of the window outside its dialogs.
QListWidget* BenchWindow::userList() const
{
    if (!m_window)
        return nullptr;
    for (QListWidget* list : m_window->findChildren<QListWidget*>()) {
        bool inDialog = false;
        // Climbs the parents to the top, since a list may sit several layers deep in a dialog.
        for (QObject* up = list->parent(); up && !inDialog; up = up->parent())
            inDialog = qobject_cast<QDialog*>(up) != nullptr;
        if (!inDialog)
            return list;
    }
    return nullptr;
}

QTreeWidget* BenchWindow::channelList() const
{
    return m_window ? m_window->findChild<QTreeWidget*>() : nullptr;
}

QTextBrowser* BenchWindow::shownChatView() const
{
    if (!m_window)
        return nullptr;
    for (QTextBrowser* view : m_window->findChildren<QTextBrowser*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

QLineEdit* BenchWindow::channelSearch() const
{
    if (!m_window)
        return nullptr;
    for (QLineEdit* edit : m_window->findChildren<QLineEdit*>()) {
        // Found by its placeholder, so a change to that text in the window must be made here too.
        if (edit->placeholderText() == QLatin1String("Search channels..."))
            return edit;
    }
    return nullptr;
}

bool BenchWindow::requestChannelList()
{
    return triggerMenuAction(m_window.get(), QStringLiteral("Channel &List"))
        && m_server.waitForLine("LIST", SetupTimeoutMs);
}

// As a user closes a tab: picks it, then presses the Close keys.
bool BenchWindow::closeTab(int index)
{
    QTabWidget* tabs = tabWidget();
    if (!tabs || index < 0 || index >= tabs->count())
        return false;
    const int before = tabs->count();
    tabs->tabBar()->setCurrentIndex(index);
    m_window->activateWindow();
    // The Close keys are a shortcut, which needs the window to be active.
    if (!QTest::qWaitForWindowActive(m_window.get(), SetupTimeoutMs))
        return false;
    QTest::keySequence(m_window.get(), QKeySequence::Close);
    return tabs->count() == before - 1;
}

std::optional<double> BenchWindow::timeToPong(const QByteArray& burst, int timeoutMs)
{
    auto sent = std::make_shared<bool>(false);
    return timeToPong([burst, sent]() {
        if (*sent)
            return QByteArray();
        *sent = true;
        return burst;
    }, timeoutMs);
}

std::optional<double> BenchWindow::timeToPong(const HostileServer::ChunkSource& burst, int timeoutMs)
{
    // Drops earlier lines, since a "PONG :done" left from a previous burst would end the wait at
    // once.
    m_server.clearReceived();
    // Work already queued is done before the clock starts and so isn't charged to the burst.
    QCoreApplication::processEvents();
    BenchChild::startCounting();
    m_burstClock.start();
    m_server.stream(endedByProbe(burst));
    const bool answered = m_server.waitForLine("PONG :done", timeoutMs);
    // Read before counting stops and the result is checked, so neither adds to the time.
    const double seconds = secondsSinceBurst();
    BenchChild::stopCounting();
    if (!answered)
        return std::nullopt;
    return seconds;
}

double BenchWindow::secondsSinceBurst() const
{
    return double(m_burstClock.nsecsElapsed()) / 1e9;
}

bool BenchWindow::savePicture(QWidget& widget, const QString& suffix)
{
    QString picture = QString::fromLocal8Bit(qgetenv("BENCH_PICTURE"));
    if (picture.isEmpty())
        return true;
    // The suffix goes before the extension: "a.png" with "-x" becomes "a-x.png". Without .png it
    // goes at the end.
    picture.insert(picture.endsWith(QLatin1String(".png")) ? picture.size() - 4 : picture.size(), suffix);
    return widget.grab().save(picture);
}

void BenchWindow::hangUp()
{
    if (!m_window)
        return;
    if (const auto* engine = m_window->findChild<IRCConnection*>())
        m_server.hangUp(*engine);
}
