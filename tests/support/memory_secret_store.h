#pragma once
// The secret store of a test: a map the test can look into after the store took ownership.
#include "base/secret_store.h"

#include <QHash>

namespace bvxtest {

class MemorySecretStore : public TSecretStore
{
public:
    explicit MemorySecretStore(QHash<QString, QString> &secrets) : m_secrets(secrets) {}
    bool WriteSecret(const QString &key, const QString &secret) override
    {
        m_secrets.insert(key, secret);
        return true;
    }
    bool ReadSecret(const QString &key, QString &secret) override
    {
        secret = m_secrets.value(key);
        return m_secrets.contains(key);
    }
    bool DeleteSecret(const QString &key) override
    {
        m_secrets.remove(key);
        return true;
    }
    QString LastError() const override { return QString(); }

private:
    QHash<QString, QString> &m_secrets;
};

} // namespace bvxtest
