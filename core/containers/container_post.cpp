// User editing of a container and the writes that post it to the database: generated insert,
// update and delete, reselects, row locks, copies by foreign key and deletes by template. The
// container's members here are fronts over TbuContainerPoster (container_poster.h).

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/str_utils.h"
#include "base/xml_document.h"
#include "containers/container_actions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/container_poster.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"
#include "ground/db_error.h"

// ---------------------------------------------------------------- ERecordLocked

ERecordLocked::ERecordLocked()
    : Exception(QStringLiteral("Ошибка выполнения операции:\r\nЗапись заблокирована другим пользователем или приложением"))
{
}

bool ERecordLocked::IsRecordLockedException(const std::exception &E)
{
    if (dynamic_cast<const ERecordLocked *>(&E))
        return true;
    const auto *db = dynamic_cast<const EDBError *>(&E);
    return db && db->IsRecordLocked();
}

void ERecordLocked::RaiseError()
{
    throw ERecordLocked();
}

// ---------------------------------------------------------------- edit protocol

TbuRecord TbuDataContainer::UserInsert()
{
    return TbuContainerPoster::UserInsert(*this);
}

TbuRecord TbuDataContainer::UserEdit(TbuRecord ARecord)
{
    return TbuContainerPoster::UserEdit(*this, ARecord);
}

TbuRecord TbuDataContainer::UserPost(TSQLQueryOptions AOptions)
{
    return TbuContainerPoster::UserPost(*this, AOptions);
}

void TbuDataContainer::UserPostOnDBSide()
{
    TbuContainerPoster::UserPostOnDBSide(*this);
}

TbuRecord TbuDataContainer::UserPostOnAppSide()
{
    return TbuContainerPoster::UserPostOnAppSide(*this);
}

void TbuDataContainer::UserCancel()
{
    TbuContainerPoster::UserCancel(*this);
}

void TbuDataContainer::UserDelete(TbuRecord ARecord, TSQLQueryOptions AOptions)
{
    TbuContainerPoster::UserDelete(*this, ARecord, AOptions);
}

void TbuDataContainer::UserProcessPending(TSQLQueryOptions AOptions)
{
    TbuContainerPoster::UserProcessPending(*this, AOptions);
}

void TbuDataContainer::UserClearPending()
{
    TbuContainerPoster::UserClearPending(*this);
}

void TbuDataContainer::UserCommit()
{
    TbuContainerPoster::UserCommit(*this);
}

void TbuDataContainer::UserRollback()
{
    TbuContainerPoster::UserRollback(*this);
}

void TbuDataContainer::TransactionEnded(TTransactionEnd How)
{
    TbuContainerPoster::TransactionEnded(*this, How);
}

TUserEditModeEx TbuDataContainer::UserEditModeEx() const
{
    return TbuContainerPoster::UserEditModeEx(*this);
}

// ---------------------------------------------------------------- database writes

void TbuDataContainer::SQLInsertRecord(TbuRecord NewRec, TSQLQueryOptions Options)
{
    TbuContainerPoster::SQLInsertRecord(*this, NewRec, Options);
}

void TbuDataContainer::SQLUpdateRecord(TbuRecord OldRec, TbuRecord NewRec, TSQLQueryOptions Options)
{
    TbuContainerPoster::SQLUpdateRecord(*this, OldRec, NewRec, Options);
}

void TbuDataContainer::SQLDeleteRecord(TbuRecord OldRec, TSQLQueryOptions Options)
{
    TbuContainerPoster::SQLDeleteRecord(*this, OldRec, Options);
}

void TbuDataContainer::SQLReselectRecord(TbuRecord Rec, TSQLQueryOptions Options)
{
    TbuContainerPoster::SQLReselectRecord(*this, Rec, Options);
}

// ---------------------------------------------------------------- locks

void TbuDataContainer::SQLLockByWhere(const QString &Where)
{
    TbuContainerPoster::SQLLockByWhere(*this, Where);
}

void TbuDataContainer::SQLLockByRecord(TbuRecord ARecord)
{
    TbuContainerPoster::SQLLockByRecord(*this, ARecord);
}

void TbuDataContainer::SQLLockByPK(const QVariantList &PKValues)
{
    TbuContainerPoster::SQLLockByPK(*this, PKValues);
}

// ---------------------------------------------------------------- copies and templates

int TbuDataContainer::SQLCopyByFK(TbuField *AFKField, const QVariant &ADstValue, const QVariant &ASrcValue,
                                  bool AutoCommit)
{
    return TbuContainerPoster::SQLCopyByFK(*this, AFKField, ADstValue, ASrcValue, AutoCommit);
}

int TbuDataContainer::SQLCopyByFK(const QList<TbuField *> &AFKFields, const QVariantList &ADstValues,
                                  const QVariantList &ASrcValues, bool AutoCommit)
{
    return TbuContainerPoster::SQLCopyByFK(*this, AFKFields, ADstValues, ASrcValues, AutoCommit);
}

QString TbuDataContainer::SQLGetDeleteQuery(const QString &ID)
{
    return TbuContainerPoster::SQLGetDeleteQuery(*this, ID);
}

int TbuDataContainer::SQLDeleteRecordsA(const QString &QueryId, const QString &ParamList, const QString &ValueList,
                                        bool AutoCommit, QChar Delimiter)
{
    return TbuContainerPoster::SQLDeleteRecordsA(*this, QueryId, ParamList, ValueList, AutoCommit, Delimiter);
}

QString TbuDataContainer::FieldValueToSQLString(TbuField *AField, TbuRecord ARecord)
{
    return TbuContainerPoster::FieldValueToSQLString(*this, AField, ARecord);
}

QString TbuDataContainer::FieldValueToSQLCompString(TbuField *AField, TbuRecord ARecord)
{
    return TbuContainerPoster::FieldValueToSQLCompString(*this, AField, ARecord);
}
