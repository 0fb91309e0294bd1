#include "PasswordStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// What a finished job left behind; shared with the job's finished handler,
// which may run after we gave up waiting.
struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

int answerTimeoutMs = 5000;

// After a job timed out the keyring is taken as hung for a while, so that a
// dialog reading many profiles waits once, not once per profile.
constexpr int HungPauseTimeouts = 6;
QDeadlineTimer hungUntil(0);

template <typename JobT>
JobT* prepareJob(const QString& id)
{
    // Parented to the application so that a job still running after a
    // timeout outlives this call and deletes itself when it finishes.
    auto* job = new JobT(PasswordStore::serviceName(), QCoreApplication::instance());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(id);
    return job;
}

template <typename JobT>
std::shared_ptr<JobOutcome> runJob(JobT* job)
{
    auto outcome = std::make_shared<JobOutcome>();
    if (!hungUntil.hasExpired()) {
        job->deleteLater();
        outcome->error = QKeychain::OtherError;
        outcome->errorText = QCoreApplication::translate(
            "PasswordStore", "The keyring did not answer a moment ago; it is not used for now.");
        return outcome;
    }
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop,
                     [outcome, &loop](QKeychain::Job* finishedJob) {
                         outcome->finished = true;
                         outcome->error = finishedJob->error();
                         outcome->errorText = finishedJob->errorString();
                         if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finishedJob))
                             outcome->text = reader->textData();
                         loop.quit();
                     });
    QTimer::singleShot(PasswordStore::timeoutMs(), &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome->finished) {
        hungUntil.setRemainingTime(HungPauseTimeouts * PasswordStore::timeoutMs());
        outcome->error = QKeychain::OtherError;
        outcome->errorText = QCoreApplication::translate(
            "PasswordStore", "The keyring did not answer within %1 seconds.")
                                 .arg(PasswordStore::timeoutMs() / 1000.0);
    }
    return outcome;
}

// Without a keyring every profile read and write fails the same way; the
// log hears of it once a run.
void logFailureOnce(const QString& error)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qWarning("Keyring unavailable: %s (further keyring failures in this run are not logged)",
             qUtf8Printable(error));
}

PasswordStore::Result toResult(const JobOutcome& outcome)
{
    PasswordStore::Result result;
    switch (outcome.error) {
    case QKeychain::NoError:
        result.status = PasswordStore::Status::Ok;
        result.password = outcome.text;
        break;
    case QKeychain::EntryNotFound:
        result.status = PasswordStore::Status::NotFound;
        break;
    default:
        result.status = PasswordStore::Status::Failed;
        result.error = outcome.errorText.isEmpty()
                           ? QCoreApplication::translate("PasswordStore", "Unknown keyring error.")
                           : outcome.errorText;
        logFailureOnce(result.error);
        break;
    }
    return result;
}

} // namespace

QString PasswordStore::serviceName()
{
    return QStringLiteral("Velkoro");
}

int PasswordStore::timeoutMs()
{
    return answerTimeoutMs;
}

void PasswordStore::setTimeoutMs(int ms)
{
    answerTimeoutMs = ms;
}

PasswordStore::Result PasswordStore::readPassword(const QString& id)
{
    return toResult(*runJob(prepareJob<QKeychain::ReadPasswordJob>(id)));
}

PasswordStore::Result PasswordStore::writePassword(const QString& id, const QString& password)
{
    auto* job = prepareJob<QKeychain::WritePasswordJob>(id);
    job->setTextData(password);
    return toResult(*runJob(job));
}

PasswordStore::Result PasswordStore::removePassword(const QString& id)
{
    Result result = toResult(*runJob(prepareJob<QKeychain::DeletePasswordJob>(id)));
    if (result.status == Status::NotFound)
        result.status = Status::Ok;
    return result;
}
