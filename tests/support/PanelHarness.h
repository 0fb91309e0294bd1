#pragma once

// A real MainWindow connected to an in-process FakeIrcServer, for the tests
// of the window's panels (channel list, topic bar, preferences, user list)
// and the benchmarks of them.
//
//   PanelHarness h;
//   QVERIFY(h.start("bob"));            // window shown, registered as bob
//   h.joinWithNames("#room", "@bob alice");
//   h.server.sendLine(":srv 332 bob #room :topic");
//   QTRY_COMPARE(h.probe().channelTopic("#room"), QString("topic"));

#include "FakeIrcServer.h"
#include "MainWindowProbe.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

class PanelHarness
{
public:
    PanelHarness();
    // Hangs up on the window first, so it goes without waiting for an
    // answer to its QUIT.
    ~PanelHarness();

    // A shown window whose start-up connect dialog is closed again.
    bool open();
    // open(), then connect straight to the fake server and register as nick.
    bool start(const QString& nick = QStringLiteral("bob"));
    // open(), then connect to a real server on loopback and register as nick.
    bool startAt(const QString& host, quint16 port, const QString& nick);
    // The server confirms our join of channel and lists its members.
    bool joinWithNames(const QString& channel, const QString& names);
    void sendNames(const QString& channel, const QString& names);
    // Every line the window sent since the last clearLines() whose command
    // matches (all when empty): a marker line sent now comes after all of them.
    QStringList linesSentUntilNow(const QStringList& commands = {});
    // A line the window sent, as received by the server.
    bool sent(const QString& line, int timeoutMs = 3000);

    MainWindow* window() const { return m_window.get(); }
    MainWindowProbe& probe() { return *m_probe; }

    FakeIrcServer server;

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MainWindowProbe> m_probe;
};
