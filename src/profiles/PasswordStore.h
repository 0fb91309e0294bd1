#pragma once

#include <QString>

// Server passwords in the desktop's Secret Service (through QtKeychain), one
// entry per server id under the service "Velkoro". Every call waits for its
// job, but never longer than timeoutMs(), so a hung keyring cannot freeze the
// GUI. There is deliberately no fallback to a clear-text store.
class PasswordStore
{
public:
    enum class Status { Ok, NotFound, Failed };

    struct Result
    {
        Status status = Status::Failed;
        QString password;   // set when status is Ok (read)
        QString error;      // keychain's error text when status is Failed
    };

    static QString serviceName();
    static int timeoutMs();
    // Tests shorten the wait; the pause after a timeout follows it.
    static void setTimeoutMs(int ms);

    static Result readPassword(const QString& id);
    static Result writePassword(const QString& id, const QString& password);
    // Removing an absent entry counts as Ok.
    static Result removePassword(const QString& id);
};
