#pragma once

// Freezes the private session's keyring daemon (scripts/test-env) with
// SIGSTOP, as a keyring that hangs does, and lets it run again with SIGCONT
// when resumed or destroyed, also when the test fails in between.
//
//   StoppedKeyring stopped;
//   QVERIFY2(stopped.isStopped(), qPrintable(stopped.errorString()));
//   ...                              // every keyring call now times out
//   stopped.resume();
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

    // Waits (at most timeoutMs) until a keyring read gets an answer again,
    // past the pause the password store takes after a timeout.
    static bool waitUntilAnswering(int timeoutMs = 20000);

private:
    pid_t m_pid = 0;
    QString m_error;
};
