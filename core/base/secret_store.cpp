#include "base/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

enum class JobResult { Done, Failed, TimedOut };

// Runs the job to its end or the time limit. A job that is still running is left to delete
// itself when it ends, since a running job must not be destroyed.
JobResult runJob(QKeychain::Job *job, int timeoutMs, QKeychain::Error &error, QString &errorText)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never the plain-text fallback file
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return JobResult::TimedOut;
    }
    error = job->error();
    errorText = job->errorString();
    return error == QKeychain::NoError ? JobResult::Done : JobResult::Failed;
}

} // namespace

TKeychainSecretStore::TKeychainSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

bool TKeychainSecretStore::SessionBusPresent()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool TKeychainSecretStore::usable()
{
    if (m_hung) {
        m_lastError = QStringLiteral("the secret service did not answer earlier");
        return false;
    }
    if (!QCoreApplication::instance()) {
        m_lastError = QStringLiteral("no application object to run the secret service jobs");
        return false;
    }
    if (!SessionBusPresent()) {
        m_lastError = QStringLiteral("no desktop session bus, so no secret service");
        return false;
    }
    return true;
}

bool TKeychainSecretStore::WriteSecret(const QString &key, const QString &secret)
{
    if (!usable())
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    const JobResult r = runJob(job, m_timeoutMs, error, text);
    if (r != JobResult::TimedOut)
        delete job;
    if (r == JobResult::TimedOut) {
        m_hung = true;
        m_lastError = QStringLiteral("the secret service did not answer in %1 ms").arg(m_timeoutMs);
        return false;
    }
    m_lastError = r == JobResult::Done ? QString() : text;
    return r == JobResult::Done;
}

bool TKeychainSecretStore::ReadSecret(const QString &key, QString &secret)
{
    secret.clear();
    if (!usable())
        return false;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    const JobResult r = runJob(job, m_timeoutMs, error, text);
    if (r == JobResult::TimedOut) {
        m_hung = true;
        m_lastError = QStringLiteral("the secret service did not answer in %1 ms").arg(m_timeoutMs);
        return false;
    }
    if (r == JobResult::Done)
        secret = job->textData();
    m_lastError = r == JobResult::Done || error == QKeychain::EntryNotFound ? QString() : text;
    delete job;
    return r == JobResult::Done;
}

bool TKeychainSecretStore::DeleteSecret(const QString &key)
{
    if (!usable())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    const JobResult r = runJob(job, m_timeoutMs, error, text);
    if (r == JobResult::TimedOut) {
        m_hung = true;
        m_lastError = QStringLiteral("the secret service did not answer in %1 ms").arg(m_timeoutMs);
        return false;
    }
    delete job;
    const bool gone = r == JobResult::Done || error == QKeychain::EntryNotFound;
    m_lastError = gone ? QString() : text;
    return gone;
}
