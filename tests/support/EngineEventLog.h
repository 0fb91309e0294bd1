#pragma once

// Records every signal of an IRCConnection as one text, in emission order:
// the signal's name and its arguments joined by "|", lists as [a,b].
//
//   EngineEventLog log(&conn);
//   ... drive the engine ...
//   QCOMPARE(log.events(), QStringList{"joinReceived(alice|#room)"});
//   QVERIFY(log.waitFor("registered()"));
//   log.named("privmsgReceived");   // only those events
//
// Only receivers connected after the log's construction run after it.

#include <QObject>
#include <QStringList>

class IRCConnection;

class EngineEventLog : public QObject
{
    Q_OBJECT

public:
    explicit EngineEventLog(IRCConnection* conn, QObject* parent = nullptr);

    QStringList events() const;
    QStringList named(const QString& signalName) const;
    void clear();
    // True when an event equal to the text was or is recorded in time.
    bool waitFor(const QString& event, int timeoutMs = 5000) const;
    bool waitForName(const QString& signalName, int timeoutMs = 5000) const;

private:
    template <typename... Args>
    void record(IRCConnection* conn, const char* name, void (IRCConnection::*signal)(Args...));

    QStringList log;
};
