#pragma once

// Freezes the private session's keyring daemon (scripts/test-env) with
// SIGSTOP, as a keyring that hangs does, and lets it run again with SIGCONT
// when resumed or destroyed, also when the test fails in between. While it
// is frozen the password store waits only timeoutMs for an answer.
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
    static constexpr int DefaultTimeoutMs = 700;

    explicit StoppedKeyring(int timeoutMs = DefaultTimeoutMs);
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
    int m_storeTimeoutMs = 0; // the store's own, given back on resume
    QString m_error;
};
