// The database side of the marked contracts (see the header).
#include "clientcard/data/marked_contract_data.h"

#include "clientcard/data/client_object_hooks.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"

// Lists the contracts the server has marked and builds the queries that go with that list. The
// container over the session's table client_contracts_temp is created once per database object and
// found by name afterwards; the contract's details come from subqueries, so the table itself holds
// little more than ids, causes and errors. Counting and filtering go by cause code, and resolving
// a mark is handed to a hook. The table may lack its cause column, so HasCauses belongs before
// whatever filters on it.
TbuDataContainer *TMarkedContractData::Container(TbuDatabase *ADatabase)
{
    TbuDatabase *db = ADatabase;
    if (!db)
        return nullptr;
    const QString name = u"client_contracts_temp"_qs;
    if (TbuDataContainer *found = db->FindContainer(name))
        return found;
    TbuDataContainer *c = db->CreateContainer(name, name);
    c->SetAlias(u"cctmp"_qs);
    c->SetCaption(u"Измененные договора"_qs);
    // These fields are subqueries rather than columns of the table, so they have to stay out of
    // the insert and update statements.
    const TbuFieldOptions computed = TbuFieldOptions(ffuSQLSkipInsert) | ffuSQLSkipUpdate | ffuNoCheckIgnored;
    // %1 is the value to show and %2 an optional join: x.remark with an empty join reads remark
    // from the client_contracts row of the same contract_id. The text relies on the alias cctmp
    // set above, so the two must change together.
    const QString contract = u"(select %1 from client_contracts x %2 where x.contract_id = cctmp.contract_id)"_qs;
    auto add = [&](const char *Field, TbuDataType Type, const char *Caption, TbuFieldOptions Options, const QString &Ref) {
        TbuField *f = c->CreateField(QString::fromLatin1(Field), fkData, Type, Options, Ref);
        f->SetCaption(QString::fromUtf8(Caption));
        return f;
    };
    add("contract_id", ftuInt64, "", TbuFieldOptions(ffuPrimaryKey) | ffuNotVisible | ffuZeroAsNull, u"contract_id"_qs);
    add("client_name", ftuWideString, "Клиент", computed,
        contract.arg(u"c.code"_qs, u"join clients c on c.client_id = x.client_id"_qs));
    add("name", ftuWideString, "Договор", computed, contract.arg(u"x.ident"_qs, QString()));
    add("remark", ftuWideString, "Примечание", computed, contract.arg(u"x.remark"_qs, QString()));
    add("begin_dt", ftuDateTime, "Дата начала действия", computed, contract.arg(u"x.begin_dt"_qs, QString()));
    add("end_dt", ftuDateTime, "Дата окончания действия", computed, contract.arg(u"x.end_dt"_qs, QString()));
    add("state", ftuWideString, "Состояние", computed,
        contract.arg(u"s.name"_qs, u"join contract_state_types s on s.contract_state_id = x.contract_state_id"_qs));
    add("operator_name", ftuWideString, "Оператор", computed,
        contract.arg(u"o.name"_qs, u"join operators o on o.oper_code = x.oper_code"_qs));
    add("contract_type_name", ftuWideString, "Тип договора", computed,
        contract.arg(u"t.name"_qs, u"join contract_types t on t.contract_type_id = x.contract_type_id"_qs));
    // A contract has a row per cause it is marked for.
    add("cause", ftuInt64, "Причина", TbuFieldOptions(ffuPrimaryKey) | ffuNotVisible | ffuNoCheckIgnored, u"cause"_qs);
    add("error", ftuWideString, "Ошибка", TbuFieldOptions(ffuNoCheckIgnored), u"error"_qs);
    return c;
}

bool TMarkedContractData::HasCauses(TbuDBConnection *AConnection)
{
    // to_regclass gives null for a missing table, so the count is 0 and the answer false, where
    // naming the table directly would raise an error.
    return AConnection
               ->Select(u"select count(*) from pg_attribute where attrelid = to_regclass('client_contracts_temp') "
                        "and attname = 'cause' and not attisdropped"_qs,
                        QVariantList{})
               .toLongLong()
           > 0;
}

qint64 TMarkedContractData::CountByCause(TbuDBConnection *AConnection, int ACauseCode)
{
    return AConnection
        ->Select(QStringLiteral("select count(*) from client_contracts_temp cct where cause = %1").arg(ACauseCode),
                 QVariantList{})
        .toLongLong();
}

QString TMarkedContractData::CauseCondition(int ACauseCode)
{
    // The alias ties this text to the container's query; CountByCause calls the same table cct, so
    // the condition does not fit there.
    return QStringLiteral("cctmp.cause  = %1").arg(ACauseCode);
}

bool TMarkedContractData::Process(TbuDBConnection *AConnection, qint64 AContractId, qint64 ACauseCode)
{
    // The code is passed on unchanged, so the meaning of 0 is kept by the hook and not here.
    return ClientObjectHook(ClientObjectHooks().ProcessContractMark, "обработка отметок договора")(AConnection, AContractId,
                                                                                                  ACauseCode);
}
