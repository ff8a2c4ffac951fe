// Services of a service group made from the details of a tariff package (see the header).
#include "packages/data/package_services.h"

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_actions.h"
#include "containers/container_database.h"
#include "containers/container_poster.h"
#include "containers/data_dictionary.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"
#include "session/session.h"
#include "session/work_date.h"

#include <algorithm>

namespace {

TbuDatabase *Db()
{
    return CurrentDatabase();
}

// A new service goes in unless the program's check finds it a duplicate.
bool DuplicateCheck(TbuRecord AService, TbuDataContainer *AServices)
{
    const auto &check = TPackageServices::CheckDuplicateServices();
    return !check || check(AService, AServices, nullptr);
}

// Whether the container's inserts are its own generated statements, which InsertAtOnce may put
// together; a view's apply routine or an insert action keeps the one-by-one way.
bool PlainInserts(TbuDataContainer *AServices)
{
    if (AServices->RefName().isEmpty() || AServices->Actions()->FindByName(QStringLiteral("sql:insert")))
        return false;
    TbuRecord view = nullptr;
    return !TbvxDataDictionary::FindView(AServices, view) && !TbvxDataDictionary::FindViewWithSeq(AServices, view);
}

// The new services of a run in one statement: the services' statement triggers (the re-rating
// marks) run once for all of them, not once a service, and their keys come in one query. Either
// all go in and into the container, or none.
void InsertAtOnce(TbuDataContainer *AServices, const QList<TbuRecord> &ARecords)
{
    if (ARecords.size() == 1 || !PlainInserts(AServices)) {
        for (TbuRecord r : ARecords)
            AServices->SQLInsertRecord(r, {});
        return;
    }
    TbuDBConnection *db = CurrentDBConnection();
    const TbuFieldPtrList insertable = TbvxSQLHelper::SQLInsertableFields(AServices);
    for (TbuField *f : TbvxSQLHelper::SequencedFields(AServices, insertable)) {
        QList<TbuRecord> unnumbered;
        for (TbuRecord r : ARecords)
            if (f->IsNull(r))
                unnumbered << r;
        QList<qint64> keys(unnumbered.size(), 0);
        TbvxSQLHelper::GetNextSequenceValues(f, keys);
        for (qsizetype i = 0; i < unnumbered.size(); ++i)
            f->SetAsInt64(unnumbered[i], keys[i]);
    }
    // Rows of the same columns go together, at most 500 a statement.
    const TbuFieldPtrList numbered;
    qsizetype at = 0;
    while (at < ARecords.size()) {
        TbuBindVariables vars;
        TbuFieldPtrList fields, first;
        QString values;
        int pos = 1;
        const qsizetype from = at;
        for (; at < ARecords.size() && at - from < 500; ++at) {
            const int mark = pos;
            int probe = pos;
            TbvxSQLHelper::PrepareInsertValues(insertable, numbered, ARecords[at], nullptr, fields, probe);
            if (at > from && fields != first)
                break;
            first = fields;
            TbvxSQLHelper::PrepareInsertValues(insertable, numbered, ARecords[at], &vars, fields, pos);
            values += at > from ? QStringLiteral(", (") : QStringLiteral("(");
            for (int i = mark; i < pos; ++i)
                values += (i > mark ? QStringLiteral(", :") : QStringLiteral(":")) + QString::number(i);
            values += u')';
        }
        QStringList columns;
        for (TbuField *f : first)
            columns << f->RefName();
        db->Execute(QStringLiteral("insert into %1 (%2) values %3").arg(AServices->RefName(), columns.join(u", "), values),
                    TbuDBQueryOptions(), &vars);
        const bool inTransaction = db->InTransaction();
        if (inTransaction)
            TbuContainerPoster::FollowInserts(*AServices);
        for (qsizetype i = from; i < at; ++i)
            TbuContainerPoster::InsertDone(*AServices, ARecords[i], {}, inTransaction);
    }
}

} // namespace

TPackageServices::TDuplicateCheck &TPackageServices::CheckDuplicateServices()
{
    static TDuplicateCheck hook;
    return hook;
}

qint64 TPackageServices::getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint64 AServiceTypeId)
{
    TbuDataContainer *d = Db()->GetContainer(QStringLiteral("tariff_package_details"));
    const qint64 own = d->FieldByName(u"service_type_id")->GetAsInt64(ARecord);
    if (own != 0)
        return own;
    TbuDataContainer *st = Db()->GetContainer(QStringLiteral("service_types"));
    TbuRecordSet *types = st->Records();
    QList<qint64> candidates;
    for (int i = 0; i < types->Count(); ++i) {
        const TbuRecord t = (*types)[i];
        if (st->FieldByName(u"accounting_type")->GetAsChar(t) == d->FieldByName(u"accounting_type")->GetAsChar(ARecord)
            && st->FieldByName(u"service_class")->GetAsChar(t) == d->FieldByName(u"_service_class")->GetAsChar(ARecord))
            candidates << st->FieldByName(u"service_type_id")->GetAsInt64(t);
    }
    std::sort(candidates.begin(), candidates.end());
    qint64 result = 0;
    for (qint64 c : candidates) {
        result = c;
        if (AServiceTypeId == 0 || c == AServiceTypeId)
            break;
    }
    return result;
}

bool TPackageServices::GenerateSrvGroupServicesByTariffPackage(qint64 SrvGrId, qint64 TarPackId, TDateTime ADateFrom,
                                                               TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                  const QList<TbuRecord> *ASelectedTarPackDetsRecs)
{
    TbuDataContainer *d = Db()->GetContainer(QStringLiteral("tariff_package_details"));
    TbuDataContainer *services = Db()->GetContainer(QStringLiteral("services"));
    TbuDataContainer *types = Db()->GetContainer(QStringLiteral("service_types"));
    types->SQLCheckUp(true, false);
    TbuField *dPackage = d->FieldByName(u"tariff_package_id");
    TbuField *dType = d->FieldByName(u"service_type_id");
    TbuField *dAccounting = d->FieldByName(u"accounting_type");
    TbuField *dEnd = d->FieldByName(u"end_dt");
    TbuField *dSubContract = d->FieldByName(u"use_sub_contract");
    TbuField *dCurrency = d->FieldByName(u"_currency");
    TbuField *dTable = d->FieldByName(u"table_id");
    TbuField *sGroup = services->FieldByName(u"service_group_id");
    TbuField *sType = services->FieldByName(u"service_type_id");
    TbuField *sAux = services->FieldByName(u"aux_contract_id");
    TbuField *sBegin = services->FieldByName(u"begin_dt");
    TbuField *sEnd = services->FieldByName(u"end_dt");
    TbuField *sTable = services->FieldByName(u"table_id");
    TbuField *sSubTable = services->FieldByName(u"subtable_id");
    TbuField *sActive = services->FieldByName(u"is_active");
    TbuField *sCurrency = services->FieldByName(u"currency");
    const bool selected = ASelectedTarPackDetsRecs && !ASelectedTarPackDetsRecs->isEmpty();
    if (!selected)
        d->SQLCheckUpByFK(dPackage, TarPackId);
    const bool fill = AServiceRec != nullptr;
    TbuDBConnection *db = CurrentDBConnection();
    // A failing run takes back what it inserted, in the database and in the container; the
    // caller's own transaction goes on.
    // Without a transaction of the caller the run is a transaction of its own. Inside the
    // caller's, a failed statement is undone by itself (the connection's statement savepoint), so
    // the rows the run inserted before it are deleted again and the caller's work stays.
    QList<TbuRecord> inserted, pending;
    // The checked services go in together; a failed statement leaves none of them.
    auto flush = [&] {
        try {
            InsertAtOnce(services, pending);
        } catch (...) {
            for (TbuRecord r : pending)
                if (!RecordOwner(r))
                    services->DestroyRecord(r);
                else
                    inserted << r;
            pending.clear();
            throw;
        }
        inserted << pending;
        pending.clear();
    };
    const bool own = !fill && !db->InTransaction();
    if (own)
        db->StartTransaction();
    try {
        TbuRecordSet *details = d->Records();
        for (int i = 0; i < details->Count(); ++i) {
            const TbuRecord detail = (*details)[i];
            if (!selected && dPackage->GetAsInt64(detail) != TarPackId)
                continue;
            if (selected && !ASelectedTarPackDetsRecs->contains(detail))
                continue;
            if (AOnlyActiveTarPlans && !dEnd->IsNull(detail) && dEnd->GetAsDateTime(detail) < WorkDate())
                continue;
            TbuRecord target = fill ? AServiceRec : services->CreateRecord(rimUserDefault);
            try {
                sGroup->SetAsInt64(target, SrvGrId);
                const qint64 type = getTariffPackDetailServiceTypeId(
                    detail, fill ? sType->GetAsInt64(target) : 0);
                if (type == 0 || (fill && type != sType->GetAsInt64(target))) {
                    if (!fill)
                        services->DestroyRecord(target);
                    continue;
                }
                sType->SetAsInt64(target, type);
                if (dSubContract->GetAsBool(detail)) {
                    TbuRecord group = nullptr, st = nullptr, sub = nullptr;
                    TbuDataContainer *groups = Db()->GetContainer(QStringLiteral("service_groups"));
                    TbuDataContainer *contracts = Db()->GetContainer(QStringLiteral("client_contracts"));
                    if (groups->SQLFindRecord(QStringLiteral("service_group_id"), std::initializer_list<QVariant>{SrvGrId},
                                              group)
                        && types->SQLFindRecord(QStringLiteral("service_type_id"), std::initializer_list<QVariant>{type}, st)
                        && contracts->SQLFindRecord(
                            QStringLiteral("par_contract_id;oper_code"),
                            std::initializer_list<QVariant>{groups->FieldByName(u"contract_id")->GetAsInt64(group),
                                                            types->FieldByName(u"oper_code")->GetAsString(st)},
                            sub))
                        sAux->SetAsInt64(target, contracts->FieldByName(u"contract_id")->GetAsInt64(sub));
                }
                if (!fill) {
                    if (ADateFrom > 0)
                        sBegin->SetAsDateTime(target, ADateFrom);
                    if (ADateTo > 0)
                        sEnd->SetAsDateTime(target, ADateTo);
                    sTable->SetNull(target);
                    sSubTable->SetNull(target);
                    sActive->SetAsBool(target, true);
                }
                try {
                    if (!dCurrency->IsNull(detail))
                        sCurrency->SetAsString(target, dCurrency->GetAsString(detail));
                    if (sCurrency->IsNull(target)) {
                        const qint64 ownType = dType->GetAsInt64(detail);
                        const TPlanType kind = ownType != 0 ? TPlanRoutines::GetPlanTypeForServiceType(ownType)
                                                            : TPlanRoutines::GetPlanTypeForAccType(dAccounting->GetAsChar(detail));
                        const QString currency = TPlanRoutines::GetPlanGroupCurr(kind, dTable->GetAsInt64(detail));
                        if (!currency.isEmpty())
                            sCurrency->SetAsString(target, currency);
                    }
                } catch (const std::exception &) {
                    // A currency that cannot be looked up leaves the detail to the check below.
                }
                if (sCurrency->IsNull(target)) {
                    if (!fill)
                        services->DestroyRecord(target);
                    continue;
                }
                if (fill)
                    return true;
                // The check reads the group's services in the database: the waiting ones of the
                // same type go in before it.
                if (std::any_of(pending.cbegin(), pending.cend(),
                                [&](TbuRecord p) { return sType->GetAsInt64(p) == sType->GetAsInt64(target); }))
                    flush();
                if (DuplicateCheck(target, services))
                    pending << target;
                else
                    services->DestroyRecord(target);
            } catch (...) {
                if (fill)
                    continue;
                if (!inserted.contains(target))
                    services->DestroyRecord(target);
                throw;
            }
        }
        flush();
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        if (own && db->InTransaction())
            db->Rollback();
        for (TbuRecord r : inserted) {
            if (!own) {
                try {
                    services->SQLDeleteRecord(r, {}); // the container's row goes with it
                    continue;
                } catch (const std::exception &) {
                    // The first error is the one the caller sees.
                }
            }
            services->DeleteRecord(r);
        }
        std::rethrow_exception(first);
    }
    if (own)
        db->Commit();
    return !fill;
}
