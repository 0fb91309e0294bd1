#pragma once

// Freezes the private session's keyring daemon (scripts/test-env) with
// SIGSTOP, as a keyring that hangs does, and lets it run again with SIGCONT
// when resumed or destroyed, also when the test fails in between. A call
// made while it is frozen is answered once it runs again (or fails when the
// bus gives up on it, after some 25 s).
//
//   StoppedKeyring stopped;
//   QVERIFY2(stopped.isStopped(), qPrintable(stopped.errorString()));
//   ...                              // keyring calls get no answer now
//   stopped.resume();                // ... and are answered now
//   QVERIFY(StoppedKeyring::waitUntilAnswering());

#include <QString>

#include <sys/types.h>

class StoppedKeyring
{
public:
    StoppedKeyring();
    ~StoppedKeyring();
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

    bool isStopped() const { return m_pid > 0; }
    QString errorString() const { return m_error; }
    void resume();

    // Waits (at most timeoutMs) until a keyring read gets an answer again.
    static bool waitUntilAnswering(int timeoutMs = 60000);

private:
    pid_t m_pid = 0;
    QString m_error;
};
