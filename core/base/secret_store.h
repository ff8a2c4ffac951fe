#pragma once
// Where the settings store keeps passwords: the desktop's secret store, never a settings file.
//
// TSecretStore is the seam; TKeychainSecretStore talks to the secret service of the desktop
// session through QtKeychain. Its jobs are asynchronous: each runs in a local event loop with a
// time limit, and a service that once failed to answer in time is not asked again, so a hung
// service costs the program one wait at most.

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
    bool usable();

    QString m_service;
    int m_timeoutMs;
    bool m_hung = false;
    QString m_lastError;
};
