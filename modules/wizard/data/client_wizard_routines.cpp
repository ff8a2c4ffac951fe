// The statements of the client creation wizard (see the header).
#include "wizard/data/client_wizard_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <memory>

namespace {

// The rows of a select of (value, text[, active]).
QList<TWizardChoice> Choices(TbuDBConnection *C, const QString &ASql, const QVariantList &AParams)
{
    QList<TWizardChoice> out;
    std::unique_ptr<TbuDBRecords> r = C->Select(ASql, TbuDBQueryOptions(), AParams);
    // The third column is optional and is turned round: 0 in it sets the last member of the choice
    // to true. With 1, with null or without the column the member is false.
    for (; !r->Eof(); r->Next())
        out << TWizardChoice{r->GetAsVariant(0), r->GetAsString(1),
                             r->FieldCount() > 2 && !r->IsNull(2) && r->GetAsInteger(2) == 0};
    return out;
}

TWizardParentRow ParentRow(const QVariantList &ARow)
{
    // The columns are read by position, so each select that feeds this must give contract,
    // activity type, begin date, zone group and client in that order. An empty list yields zeros
    // and a null date, because value() past the end returns an invalid QVariant.
    TWizardParentRow p;
    p.ContractId = ARow.value(0).toLongLong();
    p.ActivityType = ARow.value(1).isNull() ? 0 : ARow.value(1).toLongLong();
    p.BeginDt = ARow.value(2);
    p.ZoneGroupId = ARow.value(3).isNull() ? 0 : ARow.value(3).toLongLong();
    p.ClientId = ARow.value(4).toLongLong();
    return p;
}

} // namespace

// ---------------------------------------------------------------- the parent object

TWizardParentRow TClientWizardRoutines::ParentOfServiceGroup(TbuDBConnection *C, qint64 AServiceGroupId)
{
    // The begin date is the group's own, while the activity type and the client come from its
    // contract through the join.
    return ParentRow(C->Select(u"select sg.contract_id, cc.contract_activity_type_id, sg.begin_dt, sg.zone_group_id, cc.client_id"
                               u" from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                               u" where sg.service_group_id = :1"_qs,
                               QVariantList{AServiceGroupId})
                         .toList());
}

TWizardParentRow TClientWizardRoutines::ParentOfContract(TbuDBConnection *C, qint64 AContractId)
{
    // A contract has no zone group, so a null holds that place and client_id stays in the fifth
    // column, where ParentRow looks for it.
    TWizardParentRow p = ParentRow(C->Select(u"select contract_id, contract_activity_type_id, begin_dt, null, client_id"
                                             u" from client_contracts where contract_id = :1"_qs,
                                             QVariantList{AContractId})
                                       .toList());
    p.ZoneGroupId = 0;
    return p;
}

QVariant TClientWizardRoutines::ClientBeginDt(TbuDBConnection *C, qint64 AClientId)
{
    // The value is returned as the database gives it, time of day included; CreateSubContract in
    // the wizard relies on that time.
    return C->Select(u"select begin_dt from clients where client_id = :1"_qs, QVariantList{AClientId});
}

// ---------------------------------------------------------------- the client step

void TClientWizardRoutines::AddClientParam(TbuDBConnection *C, qint64 AClientId, const QString &ACode,
                                           const QString &AValue)
{
    // A parameter that would break a unique key is silently passed over: the row already there
    // keeps its value, and the caller isn't told.
    C->Execute(u"insert into client_params (client_id, param_code, value) values (:1, :2, :3) "
               "on conflict do nothing"_qs,
               QVariantList{AClientId, ACode, AValue}, {});
}

void TClientWizardRoutines::AddContactPerson(TbuDBConnection *C, qint64 APersonId, qint64 AClientId,
                                             const QString &ALastName, const QVariant &AFirstName,
                                             const QVariant &ASecName, const QVariant &APosition,
                                             const QVariant &AContactType, const QVariant &ABeginDt)
{
    // The person's id is given by the caller and isn't drawn from a sequence here, so that
    // AddPersonContact can be called with the same id afterwards. A null begin date becomes today
    // by the database's clock.
    C->Execute(u"insert into contact_persons (person_id, client_id, last_name, first_name, sec_name, position, "
               "contact_type_id, begin_dt) values (:1, :2, :3, :4, :5, :6, :7, coalesce(:8, localtimestamp(0)::date))"_qs,
               QVariantList{APersonId, AClientId, ALastName, AFirstName, ASecName, APosition, AContactType, ABeginDt}, {});
}

void TClientWizardRoutines::AddPersonContact(TbuDBConnection *C, qint64 APersonId, const QString &ACode,
                                             const QString &AValue)
{
    // Unlike AddClientParam this insert has no conflict clause, so a duplicate that breaks a key
    // raises an error and stops the step.
    C->Execute(u"insert into person_contacts (person_id, param_code, value) values (:1, :2, :3)"_qs,
               QVariantList{APersonId, ACode, AValue}, {});
}

void TClientWizardRoutines::AddClientContact(TbuDBConnection *C, qint64 AClientId, const QString &ACode,
                                             const QString &AValue)
{
    C->Execute(u"insert into client_contacts (client_id, param_code, value) values (:1, :2, :3)"_qs,
               QVariantList{AClientId, ACode, AValue}, {});
}

void TClientWizardRoutines::SetAddressTwins(TbuDBConnection *C, qint64 AClientId)
{
    // The same call as TbvxAddress::FormatDB, which the card's twins come from.
    C->Execute(u"update clients set legal_address_fmt = bvx_fmt.address(legal_address_str, null, 0, 1, 1),"
               u" postal_address_fmt = bvx_fmt.address(postal_address_str, null, 0, 1, 1),"
               u" delivery_address_fmt = bvx_fmt.address(delivery_address_str, null, 0, 1, 1) where client_id = :1"_qs,
               QVariantList{AClientId}, {});
}

// ---------------------------------------------------------------- the contract step

QList<TWizardChoice> TClientWizardRoutines::ContractTypes(TbuDBConnection *C)
{
    // The rows have two columns, so Choices never marks a contract type as inactive.
    return Choices(C, u"select contract_type_id, name from contract_types order by name"_qs, {});
}

QList<TWizardChoice> TClientWizardRoutines::ContractActivityTypes(TbuDBConnection *C)
{
    // The key is read as an integer here and not as a plain variant, because the wizard turns it
    // into the check box tag with toLongLong.
    QList<TWizardChoice> out;
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select contract_activity_type_id, name from contract_activity_types order by contract_activity_type_id"_qs,
        TbuDBQueryOptions(), QVariantList());
    for (; !r->Eof(); r->Next())
        out << TWizardChoice{QVariant(r->GetAsInteger(0)), r->GetAsString(1)};
    return out;
}

QList<TWizardOperator> TClientWizardRoutines::Operators(TbuDBConnection *C)
{
    QList<TWizardOperator> out;
    // Operators without a priority aren't offered. The code is the second sort key, so operators
    // that share a priority still come in a fixed order.
    std::unique_ptr<TbuDBRecords> r = C->Select(u"select priority, name, oper_code from operators o where o.priority is not null"
                                                u" order by o.priority, o.oper_code"_qs,
                                                TbuDBQueryOptions(), QVariantList());
    for (; !r->Eof(); r->Next())
        out << TWizardOperator{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2)};
    return out;
}

// Both values must match. If two operators have priority 3, with the codes A and B, the priority
// alone would find either of them, while 3 with B finds just the second. When nothing matches,
// AOperator is left untouched.
bool TClientWizardRoutines::FindOperator(TbuDBConnection *C, qint64 APriority, const QString &AOperCode,
                                         TWizardOperator &AOperator)
{
    std::unique_ptr<TbuDBRecords> op =
        C->Select(u"select oper_code, name from operators where priority = :1 and oper_code = :2"_qs, TbuDBQueryOptions(),
                  QVariantList{APriority, AOperCode});
    if (op->Eof())
        return false;
    AOperator.Priority = APriority;
    AOperator.OperCode = op->GetAsString(0);
    AOperator.Name = op->GetAsString(1);
    return true;
}

void TClientWizardRoutines::SetNumerateContracts(TbuDBConnection *C, bool AOn)
{
    // The switch is a variable on the database side, so it has to be set on the same connection
    // that inserts the contracts. The cast null pointer picks the Execute overload with bind
    // variables and says that there are none.
    C->Execute(AOn ? u"BEGIN bvx_params.g_numerate_contracts := true; END;"_qs
                   : u"BEGIN bvx_params.g_numerate_contracts := false; END;"_qs,
               TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
}

qint64 TClientWizardRoutines::CreateMainContract(TbuDBConnection *C, qint64 AClientId, qint64 AContractType,
                                                 qint64 AActivityType)
{
    // The id is drawn before the insert, so it can be returned without reading the row back, and
    // the account and sub-agreements can refer to it at once.
    const qint64 id = C->GetNextSequence(u"client_contracts_seq"_qs);
    // The number comes from the database's numbering; the contract begins when it is made.
    C->Execute(u"insert into client_contracts (contract_id, client_id, contract_type_id, contract_activity_type_id, begin_dt)"
               u" values (:1, :2, :3, :4, localtimestamp(0))"_qs,
               QVariantList{id, AClientId, AContractType > 0 ? QVariant(AContractType) : QVariant(), AActivityType}, {});
    return id;
}

qint64 TClientWizardRoutines::CreateSubContract(TbuDBConnection *C, qint64 AClientId, qint64 AParent,
                                                const QString &AOperCode, const QVariant &ABeginDt, qint64 AActivityType)
{
    const qint64 id = C->GetNextSequence(u"client_contracts_seq"_qs);
    // A sub-agreement is told from a main contract by its parent and operator code. It gets no
    // contract type, and its begin date comes from the caller instead of the clock.
    C->Execute(u"insert into client_contracts (contract_id, client_id, par_contract_id, oper_code, begin_dt,"
               u" contract_activity_type_id) values (:1, :2, :3, :4, :5, :6)"_qs,
               QVariantList{id, AClientId, AParent, AOperCode, ABeginDt, AActivityType}, {});
    return id;
}

void TClientWizardRoutines::CreateContractAccount(TbuDBConnection *C, qint64 AContractId, qint64 AClientId,
                                                  const QString &ACurrency)
{
    // The category written here is the one LinkGroupToContractAccount searches for; change it in
    // one place only and new groups would no longer find their account.
    const qint64 id = C->GetNextSequence(u"accounts_seq"_qs);
    C->Execute(u"insert into accounts (account_id, contract_id, client_id, account_cat, currency)"
               u" values (:1, :2, :3, 'D', :4)"_qs,
               QVariantList{id, AContractId, AClientId, ACurrency.isEmpty() ? QVariant() : QVariant(ACurrency)}, {});
}

// ---------------------------------------------------------------- the service step

QVariant TClientWizardRoutines::ActivityTypeServiceClasses(TbuDBConnection *C, qint64 AActivityType)
{
    std::unique_ptr<TbuDBRecords> t =
        C->Select(u"select service_classes from contract_activity_types where contract_activity_type_id = :1"_qs,
                  TbuDBQueryOptions(), QVariantList{AActivityType});
    // An unknown activity type and one without service classes give the same null, which
    // BuildServicePages takes as no restriction.
    return !t->Eof() && !t->IsNull(0) ? QVariant(t->GetAsString(0)) : QVariant();
}

qint64 TClientWizardRoutines::CreateServiceGroup(TbuDBConnection *C, const QString &AName, QChar AServiceClass,
                                                 qint64 AContractId, qint64 AZoneGroupId, qint64 ATariffPackageId,
                                                 const QVariant &ABeginDt)
{
    const qint64 id = C->GetNextSequence(u"service_groups_seq"_qs);
    // The group goes in before its package row, which refers to it by id. A null class and a zone
    // group of 0 are stored as null, so that no row holds a made-up key.
    C->Execute(u"insert into service_groups (service_group_id, service_class, contract_id, zone_group_id, name)"
               u" values (:1, :2, :3, :4, :5)"_qs,
               QVariantList{id, AServiceClass.isNull() ? QVariant() : QVariant(QString(AServiceClass)), AContractId,
                            AZoneGroupId > 0 ? QVariant(AZoneGroupId) : QVariant(), AName},
               {});
    // The package period is left open at its end and starts on the date given by the caller. No
    // check is made here that the package exists or has plans.
    C->Execute(u"insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt)"
               u" values (:1, :2, :3, null)"_qs,
               QVariantList{id, ATariffPackageId, ABeginDt}, {});
    return id;
}

bool TClientWizardRoutines::PackageHasPlans(TbuDBConnection *C, qint64 ATariffPackageId, const QVariant &ADate)
{
    // Only the details in force on the date count, both ends included, and a null bound means open
    // on that side. count(table_id) skips nulls: with three details of which two have a table, 3
    // is not 2 and the answer is false. No detail at all gives false as well.
    return C->Select(u"with d as (select d.table_id from tariff_package_details d where d.tariff_package_id = :1"
                     u" and coalesce(d.begin_dt, '-infinity'::timestamp) <= cast(:2 as timestamp)"
                     u" and coalesce(d.end_dt, 'infinity'::timestamp) >= cast(:2 as timestamp))"
                     u" select count(*) > 0 and count(*) = count(table_id) from d"_qs,
                     QVariantList{ATariffPackageId, ADate})
        .toBool();
}

void TClientWizardRoutines::CheckGroupServices(TbuDBConnection *C, qint64 AServiceGroupId)
{
    // The service card's own check of a service without a plan of its own.
    const bool ok = C->Select(u"select count(*) > 0 and bool_and(s.table_id is not null or check_service_package("
                              u"s.begin_dt, s.end_dt, s.service_group_id, st.accounting_type, s.service_type_id) > 0)"
                              u" from services s join service_types st on st.service_type_id = s.service_type_id"
                              u" where s.service_group_id = :1"_qs,
                              QVariantList{AServiceGroupId})
                        .toBool();
    if (!ok)
        throw EbvxException(QStringLiteral("Для выбранного типа услуги не найден план."));
}

// Run it after the services of the group exist, since it reads them from the table. It returns the
// account's id, or 0 if the contract has no fitting account, and in that case nothing is changed.
qint64 TClientWizardRoutines::LinkGroupToContractAccount(TbuDBConnection *C, qint64 AServiceGroupId)
{
    // A contract may have several such accounts; the lowest id wins, so repeated calls choose the
    // same one. min over no rows gives null, which is tested below.
    const QVariant account = C->Select(u"select min(a.account_id) from accounts a join service_groups g"
                                       u" on g.contract_id = a.contract_id where g.service_group_id = :1"
                                       u" and a.account_cat = 'D'"_qs,
                                       QVariantList{AServiceGroupId});
    if (account.isNull())
        return 0;
    const qint64 id = account.toLongLong();
    C->Execute(u"update service_groups set account_id = :1 where service_group_id = :2"_qs, QVariantList{id, AServiceGroupId},
               {});
    // The account keeps the services it already pays for.
    const QVariant services = C->Select(u"select array(select l.service_id from accounts_services l where l.account_id = :1"
                                        u" union select s.service_id from services s where s.service_group_id = :2)::text"_qs,
                                        QVariantList{id, AServiceGroupId});
    C->Execute(u"call bvx_acc.link_account_services(cast(:1 as bigint), cast(:2 as bigint[]))"_qs,
               QVariantList{id, services.toString()}, {});
    return id;
}

QVariant TClientWizardRoutines::NewClientState(TbuDBConnection *C)
{
    // NEW is preferred whatever its id, and ACTIVE is the fallback. With ACTIVE under id 4 and NEW
    // under id 9 the result is 9; among rows with the same code the lowest id is taken.
    return C->Select(u"select client_state_id from client_state_types where code in ('NEW', 'ACTIVE')"
                     u" order by case code when 'NEW' then 0 else 1 end, client_state_id limit 1"_qs,
                     QVariantList());
}

QVariant TClientWizardRoutines::AvailableWireState(TbuDBConnection *C)
{
    // max always gives one row, so a missing AVAILABLE state shows up as null. CreateWire then
    // stores a null state, while AttachFreeWire keeps the one the resource has.
    return C->Select(u"select max(state_id) from wire_type_states where code = 'AVAILABLE'"_qs, QVariantList());
}

qint64 TClientWizardRoutines::CreateWire(TbuDBConnection *C, qint64 AServiceGroupId, const TWizardWire &AWire,
                                         const QVariant &AState)
{
    const qint64 wire = C->GetNextSequence(u"client_wires_seq"_qs);
    // The state is bound just as it comes. A source of 0 or below means that none was chosen and
    // is stored as null.
    C->Execute(u"insert into client_wires (wire_id, service_group_id, source_id, wire_type, name, wire_qty, begin_dt,"
               u" state_id) values (:1, :2, :3, :4, :5, :6, :7, :8)"_qs,
               QVariantList{wire, AServiceGroupId, AWire.SourceId > 0 ? QVariant(AWire.SourceId) : QVariant(), AWire.WireType, AWire.Name,
                            AWire.Qty, AWire.BeginDt, AState},
               {});
    return wire;
}

int TClientWizardRoutines::AttachFreeWire(TbuDBConnection *C, qint64 AServiceGroupId, qint64 AWireId, qint32 AQty,
                                          const QVariant &AState, const QDateTime &AWorkDate)
{
    // Named variables are used because the state could be null and the statement has its own order
    // of use; each name must match its placeholder in the text below.
    TbuBindVariables b;
    b.Add(ftuInt64, u"g"_qs, btIn)->SetAsVariant(AServiceGroupId);
    b.Add(ftuInteger, u"q"_qs, btIn)->SetAsVariant(AQty);
    b.Add(ftuString, u"s"_qs, btIn)->SetAsVariant(AState);
    b.Add(ftuInt64, u"w"_qs, btIn)->SetAsVariant(AWireId);
    b.Add(ftuDateTime, u"d"_qs, btIn)->SetAsVariant(AWorkDate);
    // The test for being free and the taking are one statement, so no other session can take the
    // resource between them. Clearing end_dt closes the door: afterwards the group is set and null
    // < :d isn't true, so a second attempt changes no rows. The caller reads 0 rows as already
    // taken.
    return C->Execute(u"update client_wires set service_group_id = :g, wire_qty = :q, end_dt = null,"
                      u" state_id = coalesce(:s, state_id) where wire_id = :w"
                      u" and (service_group_id is null or end_dt < :d)"_qs,
                      TbuDBQueryOptions(), &b);
}

void TClientWizardRoutines::AddTariffOption(TbuDBConnection *C, qint64 AWireId, qint64 ATariffOptionId,
                                            const QVariant &ABeginDt, const QVariant &AEndDt)
{
    // The option goes through the database procedure and not a plain insert. The casts give the
    // two dates a type even when they are null.
    C->Execute(u"call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"_qs,
               QVariantList{AWireId, ATariffOptionId, ABeginDt, AEndDt}, {});
}

// ---------------------------------------------------------------- the pages

QList<TWizardChoice> TClientWizardRoutines::TariffPackages(TbuDBConnection *C, bool AOptions, qint64 AZoneGroupId,
                                                           qint64 ATariffPackageGroupId)
{
    // A null in is_obsolete or is_option counts as 0, so such a package is current and is not an
    // option.
    QString sql = u"select tp.tariff_package_id, tp.name from tariff_packages tp where coalesce(tp.is_obsolete, 0) = 0"_qs;
    QVariantList params;
    sql += AOptions ? u" and coalesce(tp.is_option, 0) = 1"_qs : u" and coalesce(tp.is_option, 0) = 0"_qs;
    // Each value is appended first and the placeholder takes the new size as its number, so
    // numbers and values stay in step. With both filters they are :1 and :2; with only the package
    // group, that one is :1. Packages without a zone group fit every zone group.
    if (AZoneGroupId > 0) {
        params << AZoneGroupId;
        sql += u" and (tp.zone_group_id = :%1 or tp.zone_group_id is null)"_qs.arg(params.size());
    }
    if (ATariffPackageGroupId > 0) {
        params << ATariffPackageGroupId;
        sql += u" and tp.tariff_package_group_id = :%1"_qs.arg(params.size());
    }
    sql += u" order by tp.name"_qs;
    QList<TWizardChoice> out;
    std::unique_ptr<TbuDBRecords> r = C->Select(sql, TbuDBQueryOptions(), params);
    for (; !r->Eof(); r->Next())
        out << TWizardChoice{QVariant(r->GetAsInteger(0)), r->GetAsString(1)};
    return out;
}

QString TClientWizardRoutines::TariffPackageName(TbuDBConnection *C, qint64 ATariffPackageId)
{
    std::unique_ptr<TbuDBRecords> r = C->Select(u"select name from tariff_packages where tariff_package_id = :1"_qs,
                                                TbuDBQueryOptions(), QVariantList{ATariffPackageId});
    // An unknown package gives a null string and no error.
    return r->Eof() ? QString() : r->GetAsString(0);
}

QVariant TClientWizardRoutines::TariffPackageGroup(TbuDBConnection *C, qint64 ATariffPackageId)
{
    // The key finds at most one package, and max makes sure that a row comes back even when there
    // is none; the result is then null, as it is for a package without a group.
    return C->Select(u"select max(tariff_package_group_id) from tariff_packages where tariff_package_id = :1"_qs,
                     QVariantList{ATariffPackageId});
}

bool TClientWizardRoutines::ServiceGroupPackage(TbuDBConnection *C, qint64 AServiceGroupId, qint64 &APackageId,
                                                QString &AName)
{
    // A group may have had several packages over time; the one with the latest begin date is
    // taken, even if that date still lies ahead. On false the two output values are left
    // unchanged.
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select p.tariff_package_id, tp.name from service_group_packages p join tariff_packages tp"
        u" on tp.tariff_package_id = p.tariff_package_id where p.service_group_id = :1 order by p.begin_dt desc limit 1"_qs,
        TbuDBQueryOptions(), QVariantList{AServiceGroupId});
    if (r->Eof())
        return false;
    APackageId = r->GetAsInteger(0);
    AName = r->GetAsString(1);
    return true;
}

QVariantList TClientWizardRoutines::ServiceGroupClassAndName(TbuDBConnection *C, qint64 AServiceGroupId)
{
    // The result is a list read by position: the class first, then the name.
    return C->Select(u"select coalesce(service_class, ''), name from service_groups where service_group_id = :1"_qs,
                     QVariantList{AServiceGroupId})
        .toList();
}

QVariant TClientWizardRoutines::WireQty(TbuDBConnection *C, qint64 AWireId)
{
    // A resource stored without a quantity counts as one piece.
    return C->Select(u"select coalesce(wire_qty, 1) from client_wires where wire_id = :1"_qs, QVariantList{AWireId});
}

QVariant TClientWizardRoutines::WireSearchType(TbuDBConnection *C, const QString &AWireType)
{
    // Because of max the select yields one row even for an unknown type, so the coalesce covers
    // that case as well as a type without a search type.
    return C->Select(u"select coalesce(max(search_type), '') from wire_types where wire_type = :1"_qs,
                     QVariantList{AWireType});
}

QList<TWizardChoice> TClientWizardRoutines::Sources(TbuDBConnection *C, QChar AServiceClass)
{
    QString sql = u"select s.source_id, s.name, s.is_active from sources s"_qs;
    QVariantList params;
    // A null class means no filter, so all sources are listed. Inactive ones are listed too: the
    // third column lets Choices mark them, and the sort puts them after the active ones.
    if (!AServiceClass.isNull()) {
        sql += u" where s.service_class = :1"_qs;
        params << QString(AServiceClass);
    }
    sql += u" order by s.is_active desc, s.name"_qs;
    return Choices(C, sql, params);
}

QList<TWizardChoice> TClientWizardRoutines::WireTypes(TbuDBConnection *C, QChar AServiceClass, qint64 ASourceId)
{
    // The condition that is always true lets each filter below be added with "and", whether or not
    // the other is present.
    QString sql = u"select wt.wire_type, wt.name from wire_types wt where true"_qs;
    QVariantList params;
    if (!AServiceClass.isNull()) {
        // A service class with no list of types allows every type; a class that isn't in the table
        // allows none, because the exists finds no row.
        params << QString(AServiceClass);
        sql += u" and exists (select 1 from service_classes sc where sc.service_class = :%1"
               u" and (is_in_set(wt.wire_type, sc.wire_types) > 0 or sc.wire_types is null))"_qs.arg(params.size());
    }
    // The left join keeps a source whose protocol is missing; its wire_types is then null and
    // every type is allowed. An unknown source allows none. The placeholder is :2 after a class
    // filter and :1 without one.
    if (ASourceId != 0) {
        params << ASourceId;
        sql += u" and exists (select 1 from sources s left join protocols p on p.protocol = s.protocol"
               u" where s.source_id = :%1 and (is_in_set(wt.wire_type, p.wire_types) > 0 or p.wire_types is null))"_qs
                   .arg(params.size());
    }
    sql += u" order by wt.name"_qs;
    return Choices(C, sql, params);
}

QList<TWizardChoice> TClientWizardRoutines::ServiceClasses(TbuDBConnection *C, const QString &AClasses)
{
    QString sql = u"select sc.service_class, sc.name from service_classes sc"_qs;
    QVariantList params;
    // An empty list of classes means no restriction, so every class is offered.
    if (!AClasses.isEmpty()) {
        sql += u" where is_in_set(sc.service_class, :1) > 0"_qs;
        params << AClasses;
    }
    sql += u" order by sc.name"_qs;
    return Choices(C, sql, params);
}

QList<TWizardChoice> TClientWizardRoutines::ZoneGroups(TbuDBConnection *C)
{
    return Choices(C, u"select zone_group_id, name from zone_groups order by name"_qs, {});
}

TClientWizardProgram &ClientWizardProgram()
{
    // There is one instance for the whole program, returned by reference so that a program can
    // fill in its hooks. The wizard tests each hook before it calls it, since one may be unset.
    static TClientWizardProgram p;
    return p;
}
