#include "PasswordStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <initializer_list>

namespace {

// How a failed job reads to a user. QtKeychain folds most Secret Service
// trouble into OtherError or AccessDenied; the text tells them apart.
PasswordStore::Status failureStatus(QKeychain::Error error, const QString& text)
{
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
        return PasswordStore::Status::NoService;
    auto says = [&text](std::initializer_list<const char*> signs) {
        return std::any_of(signs.begin(), signs.end(), [&text](const char* sign) {
            return text.contains(QLatin1String(sign), Qt::CaseInsensitive);
        });
    };
    // Nobody owns the Secret Service's name, and no bus starts one.
    if (says({"was not provided by any", "ServiceUnknown", "Cannot autolaunch"}))
        return PasswordStore::Status::NoService;
    if (error == QKeychain::AccessDeniedByUser
        || says({"locked", "Timeout", "timed out", "NoReply", "did not receive a reply", "dismissed"}))
        return PasswordStore::Status::Unanswered;
    return PasswordStore::Status::Refused;
}

const QString SecretService = QStringLiteral("org.freedesktop.secrets");

// An unlock prompt that was dismissed, or could not be shown, leaves the
// keyring locked, and the read then says "no entry" although one may be
// there. Asks, without waiting, whether the default collection is locked.
void askWhetherLocked(std::function<void(bool locked)> then)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        SecretService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QDBusVariant> reply = *call;
                         then(reply.isValid() && reply.value().variant().toBool());
                         call->deleteLater();
                     });
}

// Without a keyring every profile read and write fails the same way; the
// log hears of it once a run. The keyring's text never holds the password.
void logFailureOnce(const QString& error)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qWarning("Keyring unavailable: %s (further keyring failures in this run are not logged)",
             qUtf8Printable(error));
}

PasswordStore::Result resultOf(const QKeychain::Job& job)
{
    PasswordStore::Result result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = PasswordStore::Status::Ok;
        if (auto* reader = qobject_cast<const QKeychain::ReadPasswordJob*>(&job))
            result.password = reader->textData();
        break;
    case QKeychain::EntryNotFound:
        result.status = PasswordStore::Status::NotFound;
        break;
    default:
        result.error = job.errorString().isEmpty()
                           ? QCoreApplication::translate("PasswordStore", "Unknown keyring error.")
                           : job.errorString();
        result.status = failureStatus(job.error(), result.error);
        logFailureOnce(result.error);
        break;
    }
    return result;
}

template <typename JobT>
JobT* prepareJob(const QString& id)
{
    // Owned by the application: a job outlives whoever asked, and deletes
    // itself once it has finished.
    auto* job = new JobT(PasswordStore::serviceName(), QCoreApplication::instance());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(id);
    return job;
}

// A removal counts an absent entry as done: there is nothing left that
// could come back. Not while the keyring is locked: then a read finds no
// entry and a removal "succeeds" without removing anything.
void start(QKeychain::Job* job, const QObject* context, PasswordStore::Done done,
           bool isRemoval = false)
{
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [guard = QPointer<const QObject>(context), done = std::move(done),
                      isRemoval](QKeychain::Job* finished) {
                         auto answer = [guard, done](const PasswordStore::Result& result) {
                             if (guard && done)
                                 done(result);
                         };
                         PasswordStore::Result result = resultOf(*finished);
                         const bool mayBeLocked = result.status == PasswordStore::Status::NotFound
                             || (isRemoval && result.status == PasswordStore::Status::Ok);
                         if (!mayBeLocked) {
                             answer(result);
                             return;
                         }
                         askWhetherLocked([answer, result, isRemoval](bool locked) mutable {
                             if (locked) {
                                 result.status = PasswordStore::Status::Unanswered;
                                 result.error = QCoreApplication::translate("PasswordStore",
                                                                            "The keyring is locked.");
                             } else if (isRemoval) {
                                 result.status = PasswordStore::Status::Ok;
                             }
                             answer(result);
                         });
                     });
    job->start();
}

} // namespace

QString PasswordStore::serviceName()
{
    return QStringLiteral("Velkoro");
}

void PasswordStore::read(const QString& id, const QObject* context, Done done)
{
    start(prepareJob<QKeychain::ReadPasswordJob>(id), context, std::move(done));
}

void PasswordStore::write(const QString& id, const QString& password, const QObject* context,
                          Done done)
{
    auto* job = prepareJob<QKeychain::WritePasswordJob>(id);
    job->setTextData(password);
    start(job, context, std::move(done));
}

void PasswordStore::remove(const QString& id, const QObject* context, Done done)
{
    start(prepareJob<QKeychain::DeletePasswordJob>(id), context, std::move(done), true);
}
