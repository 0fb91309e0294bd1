#pragma once

#include <QString>

#include <functional>

class QObject;

// Server passwords in the desktop's Secret Service (through QtKeychain), one
// entry per server id under the service "Velkoro". Every call starts a
// keyring job and returns at once; the answer comes later, on the GUI
// thread, however long the keyring takes (an unlock prompt may be on screen
// meanwhile). Nothing ever waits for it. There is deliberately no fallback
// to a clear-text store.
class PasswordStore
{
public:
    enum class Status {
        Ok,
        NotFound,
        NoService,  // no keyring service at all: passwords cannot be kept
        Unanswered, // locked, or it did not answer: trying again may work
        Refused,    // the keyring said no
    };

    struct Result
    {
        Status status = Status::Unanswered;
        QString password;   // set when status is Ok (read)
        QString error;      // the keyring's own text when it failed
        bool failed() const { return status != Status::Ok && status != Status::NotFound; }
    };

    using Done = std::function<void(const Result&)>;

    static QString serviceName();

    // done runs when the keyring has answered, unless context is gone by then.
    static void read(const QString& id, const QObject* context, Done done);
    static void write(const QString& id, const QString& password, const QObject* context, Done done);
    // Removing an absent entry counts as Ok.
    static void remove(const QString& id, const QObject* context, Done done);
};
