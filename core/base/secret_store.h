#pragma once
// Where the settings store keeps passwords: the desktop's secret store, never a settings file.
//
// TSecretStore is the seam; TKeychainSecretStore talks to the secret service of the desktop
// session through QtKeychain. Connecting to the session bus can block without limit inside the
// job (a bus that accepts and never answers), so the jobs run on a thread of their own while the
// caller waits in a local event loop up to the time limit. A service that once failed to answer
// in time is not asked again by this process, so a hung service costs one wait at most.

#include <QString>

class TSecretStore
{
public:
    virtual ~TSecretStore() = default;
    // False when nothing was kept; LastError() says why.
    virtual bool WriteSecret(const QString &key, const QString &secret) = 0;
    // False when there is no secret under the key or the store cannot be asked.
    virtual bool ReadSecret(const QString &key, QString &secret) = 0;
    // True when the key holds nothing afterwards.
    virtual bool DeleteSecret(const QString &key) = 0;
    virtual QString LastError() const = 0;
};

class TKeychainSecretStore : public TSecretStore
{
public:
    explicit TKeychainSecretStore(QString service = QStringLiteral("Korvald Brovix3"), int timeoutMs = 3000);

    bool WriteSecret(const QString &key, const QString &secret) override;
    bool ReadSecret(const QString &key, QString &secret) override;
    bool DeleteSecret(const QString &key) override;
    QString LastError() const override { return m_lastError; }

    // A desktop session bus is there to reach a secret service through (the service itself may
    // still be missing). Without one nothing is asked, so no bus is started on the program's behalf.
    static bool SessionBusPresent();

private:
    enum class Kind { Read, Write, Delete };
    bool run(Kind kind, const QString &key, const QString &secret, QString *text);

    QString m_service;
    int m_timeoutMs;
    QString m_lastError;
};
