#pragma once
// The address code's services over the session: the schema questions answered by the container
// database (an object missing in the connected schema is ignored), the directory containers
// and procedures of that database, the session's exception handler and the settings store.
// Every program installs them at start-up; they follow the current session, so one install
// serves every later connect.

#include "addresses/address_services.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class TbuDatabase;

class TbvxSessionAddressServices : public IAddressSchema, public IAddressData, public IAddressExchange
{
public:
    // The container database to work on; by default the current session's.
    explicit TbvxSessionAddressServices(std::function<TbuDatabase *()> ADatabase = {});

    bool IsProcedureExists(const QString &procedure) override;
    bool IsContainerExists(const QString &container) override;
    bool IsFieldExists(const QString &container, const QString &field) override;
    bool GlobalParamBoolean(const QString &code, bool defaultValue) override;

    std::optional<TAddressRow> FindRecord(const QString &container, const QString &keyField, qint64 key) override;
    void CheckUp(const QString &container) override;
    std::optional<TAddressRow> Locate(const QString &container, const QString &keyField, qint64 key) override;
    void AddRecord(const QString &container, const TAddressRow &row) override;
    qint64 ChangeMark(const QString &container) override;
    void FindRecords(const QString &container, const QString &keyField, const QList<qint64> &keys) override;
    void FindDisplayNames(const QList<qint64> &ids) override;
    TNameState CachedDisplayName(qint64 id, QString &Text) override;
    QVariant ExecuteProcedure(const QString &procedure, const QVariantMap &params, const QString &outParam) override;
    QVariant ExecuteBlock(const QString &block, const QVariantMap &inBinds, const QString &outBind) override;

    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) override;
    void WriteString(const QString &section, const QString &name, const QString &value) override;

    // The services of this object for TbvxAddress::SetServices; errors shown by the session.
    TbvxAddressServices Services();

private:
    TbuDatabase &Database() const;
    // The kept texts belong to one database and to the addresses container's state: a post or a
    // reload there forgets them.
    void CheckNames();
    std::function<TbuDatabase *()> FDatabase;
    QHash<qint64, QString> FNames;
    QSet<qint64> FMissingNames;
    const TbuDatabase *FNamesDatabase = nullptr;
    qint64 FNamesMark = 0;
};

// Installs the session's address services for the program's life (idempotent).
void InstallSessionAddressServices();
