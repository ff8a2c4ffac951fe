#include "base/secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>

namespace {

struct JobState
{
    QSemaphore done;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Set once a job outlived its time limit: the thread may be stuck for good.
std::atomic<bool> g_hung{false};
QThread *g_thread = nullptr;

void stopKeychainThread()
{
    if (!g_thread)
        return;
    g_thread->quit();
    // A thread stuck in a bus call is left to the end of the process.
    g_thread->wait(1000);
}

QObject *keychainWorker()
{
    static QObject *worker = [] {
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("keychain"));
        auto *w = new QObject;
        w->moveToThread(g_thread);
        g_thread->start();
        qAddPostRoutine(stopKeychainThread);
        return w;
    }();
    return worker;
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

bool TKeychainSecretStore::run(Kind kind, const QString &key, const QString &secret, QString *text)
{
    if (g_hung) {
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

    auto state = std::make_shared<JobState>();
    const QString service = m_service;
    QMetaObject::invokeMethod(
        keychainWorker(),
        [state, kind, service, key, secret] {
            QKeychain::Job *job = nullptr;
            if (kind == Kind::Read) {
                job = new QKeychain::ReadPasswordJob(service);
            } else if (kind == Kind::Write) {
                auto *w = new QKeychain::WritePasswordJob(service);
                w->setTextData(secret);
                job = w;
            } else {
                job = new QKeychain::DeletePasswordJob(service);
            }
            job->setKey(key);
            job->setInsecureFallback(false); // never the plain-text fallback file
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, [state](QKeychain::Job *j) {
                state->error = j->error();
                state->errorText = j->errorString();
                if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                    state->text = r->textData();
                state->done.release();
            });
            job->start();
        },
        Qt::QueuedConnection);

    // Wait without freezing the window: the loop keeps painting while it looks for the answer.
    bool finished = state->done.tryAcquire(1, 0);
    if (!finished) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (state->done.tryAcquire()) {
                finished = true;
                loop.quit();
            } else if (clock.elapsed() >= m_timeoutMs) {
                loop.quit();
            }
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished) {
        g_hung = true;
        m_lastError = QStringLiteral("the secret service did not answer in %1 ms").arg(m_timeoutMs);
        return false;
    }
    if (text && state->error == QKeychain::NoError)
        *text = state->text;
    const bool ok = state->error == QKeychain::NoError
                    || (kind == Kind::Delete && state->error == QKeychain::EntryNotFound);
    m_lastError = ok || state->error == QKeychain::EntryNotFound ? QString() : state->errorText;
    return ok;
}

bool TKeychainSecretStore::WriteSecret(const QString &key, const QString &secret)
{
    return run(Kind::Write, key, secret, nullptr);
}

bool TKeychainSecretStore::ReadSecret(const QString &key, QString &secret)
{
    secret.clear();
    return run(Kind::Read, key, QString(), &secret);
}

bool TKeychainSecretStore::DeleteSecret(const QString &key)
{
    return run(Kind::Delete, key, QString(), nullptr);
}
