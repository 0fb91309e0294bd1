/*
 * Makes calls that answer through a callback return their answer, by running the event loop until
 * the callback has run or timeoutMs is over. The three PasswordStore calls share awaitResult,
 * which builds a Result of its own on a timeout; save and storedPassword go through ConnectDialog
 * and give false and an empty text instead.
 */
#include "KeyringAnswer.h"

#include <QCoreApplication>
#include <QTest>

#include <optional>

namespace {

template <typename Start>
PasswordStore::Result awaitResult(Start start, int timeoutMs)
{
    // Empty until the callback runs, so a failed answer ends the wait at once and only a missing
    // one runs into the timeout.
    std::optional<PasswordStore::Result> answer;
    QObject context;
    start(&context, [&answer](const PasswordStore::Result& result) { answer = result; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, timeoutMs)) {
        PasswordStore::Result late;
        late.status = PasswordStore::Status::Unanswered;
        late.error = QStringLiteral("no answer in time");
        return late;
    }
    return *answer;
}

} // namespace

namespace KeyringAnswer {

PasswordStore::Result read(const QString& id, int timeoutMs)
{
    return awaitResult([&id](QObject* context, PasswordStore::Done done) {
        PasswordStore::read(id, context, std::move(done));
    }, timeoutMs);
}

PasswordStore::Result write(const QString& id, const QString& password, int timeoutMs)
{
    return awaitResult([&](QObject* context, PasswordStore::Done done) {
        PasswordStore::write(id, password, context, std::move(done));
    }, timeoutMs);
}

PasswordStore::Result remove(const QString& id, int timeoutMs)
{
    return awaitResult([&id](QObject* context, PasswordStore::Done done) {
        PasswordStore::remove(id, context, std::move(done));
    }, timeoutMs);
}

bool save(const QString& id, const ServerConfig& cfg, QWidget* warnParent,
          ConnectDialog::PasswordWrite password, int timeoutMs)
{
    // Three states: no answer yet, stored, not stored. With a plain bool a refusal would wait out
    // the whole timeout.
    std::optional<bool> stored;
    ConnectDialog::saveServerConfig(id, cfg, warnParent, password, [&stored](bool ok) { stored = ok; });
    return QTest::qWaitFor([&stored] { return stored.has_value(); }, timeoutMs) && *stored;
}

QString storedPassword(const QString& id, ConnectDialog::PasswordOrigin* origin, int timeoutMs)
{
    std::optional<QString> password;
    QObject context;
    ConnectDialog::loadPassword(id, &context,
                                [&](const QString& text, ConnectDialog::PasswordOrigin from,
                                    PasswordStore::Status) {
                                    password = text;
                                    if (origin)
                                        *origin = from;
                                });
    if (!QTest::qWaitFor([&password] { return password.has_value(); }, timeoutMs)) {
        // An empty text can also be a real answer, so a caller that has to tell the two apart
        // passes origin.
        if (origin)
            *origin = ConnectDialog::PasswordOrigin::Unread;
        return QString();
    }
    return *password;
}

} // namespace KeyringAnswer
