// Services of a service group made from the details of a tariff package.
#include "data_module.h"

#include "cont_def.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "session/work_date.h"

qint32 TDM::getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint32 AServiceTypeId)
{
    Ttbtariff_package_details *d = Bindings()->tariff_package_details();
    const qint32 own = d->service_type_id().GetAsInteger(ARecord);
    if (own != 0)
        return own;
    Ttbservice_types *st = Bindings()->service_types();
    TbuRecordSet *types = st->__Records();
    QList<qint32> candidates;
    for (int i = 0; i < types->Count(); ++i) {
        const TbuRecord t = (*types)[i];
        if (st->accounting_type().GetAsChar(t) == d->accounting_type().GetAsChar(ARecord)
            && st->service_class().GetAsChar(t) == d->_service_class().GetAsChar(ARecord))
            candidates << st->service_type_id().GetAsInteger(t);
    }
    std::sort(candidates.begin(), candidates.end());
    qint32 result = 0;
    for (qint32 c : candidates) {
        result = c;
        if (AServiceTypeId == 0 || c == AServiceTypeId)
            break;
    }
    return result;
}

bool TDM::GenerateSrvGroupServicesByTariffPackage(qint32 SrvGrId, qint32 TarPackId, TDateTime ADateFrom,
                                                  TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                  const QList<TbuRecord> *ASelectedTarPackDetsRecs)
{
    TDBDefinition *dd = Bindings();
    Ttbtariff_package_details *d = dd->tariff_package_details();
    Ttbservices *sv = dd->services();
    TbuDataContainer *services = sv->__Container();
    dd->service_types()->__Container()->SQLCheckUp(true, false);
    const bool selected = ASelectedTarPackDetsRecs && !ASelectedTarPackDetsRecs->isEmpty();
    if (!selected)
        d->__Container()->SQLCheckUpByFK(d->tariff_package_id().Field(), TarPackId);
    const bool fill = AServiceRec != nullptr;
    TbuDBConnection *db = DBConnection();
    // A failing run takes back what it inserted, in the database and in the container; the
    // caller's own transaction goes on.
    // Without a transaction of the caller the run is a transaction of its own. Inside the
    // caller's, a failed statement is undone by itself (the connection's statement savepoint), so
    // the rows the run inserted before it are deleted again and the caller's work stays.
    QList<TbuRecord> inserted;
    const bool own = !fill && !db->InTransaction();
    if (own)
        db->StartTransaction();
    try {
        TbuRecordSet *details = d->__Records();
        for (int i = 0; i < details->Count(); ++i) {
            const TbuRecord detail = (*details)[i];
            if (!selected && d->tariff_package_id().GetAsInteger(detail) != TarPackId)
                continue;
            if (selected && !ASelectedTarPackDetsRecs->contains(detail))
                continue;
            if (AOnlyActiveTarPlans && d->end_dt().IsNotNull(detail) && d->end_dt().GetAsDateTime(detail) < WorkDate())
                continue;
            TbuRecord target = fill ? AServiceRec : services->CreateRecord(rimUserDefault);
            try {
                sv->service_group_id().SetAsInteger(target, SrvGrId);
                const qint32 type = getTariffPackDetailServiceTypeId(
                    detail, fill ? sv->service_type_id().GetAsInteger(target) : 0);
                if (type == 0 || (fill && type != sv->service_type_id().GetAsInteger(target))) {
                    if (!fill)
                        services->DestroyRecord(target);
                    continue;
                }
                sv->service_type_id().SetAsInteger(target, type);
                if (d->use_sub_contract().GetAsBool(detail)) {
                    TbuRecord group = nullptr, st = nullptr, sub = nullptr;
                    if (dd->service_groups()->__Container()->SQLFindRecord(QStringLiteral("service_group_id"),
                                                                           std::initializer_list<QVariant>{SrvGrId}, group)
                        && dd->service_types()->__Container()->SQLFindRecord(
                            QStringLiteral("service_type_id"), std::initializer_list<QVariant>{type}, st)
                        && dd->client_contracts()->__Container()->SQLFindRecord(
                            QStringLiteral("par_contract_id;oper_code"),
                            std::initializer_list<QVariant>{
                                dd->service_groups()->contract_id().GetAsInteger(group),
                                dd->service_types()->oper_code().Field()->GetAsString(st)},
                            sub))
                        sv->aux_contract_id().SetAsInteger(target, dd->client_contracts()->contract_id().GetAsInteger(sub));
                }
                if (!fill) {
                    if (ADateFrom > 0)
                        sv->begin_dt().SetAsDateTime(target, ADateFrom);
                    if (ADateTo > 0)
                        sv->end_dt().SetAsDateTime(target, ADateTo);
                    sv->table_id().SetNull(target);
                    sv->subtable_id().SetNull(target);
                    sv->is_active().SetAsBool(target, true);
                }
                try {
                    if (d->_currency().IsNotNull(detail))
                        sv->currency().Field()->SetAsString(target, d->_currency().Field()->GetAsString(detail));
                    if (sv->currency().IsNull(target)) {
                        const qint32 ownType = d->service_type_id().GetAsInteger(detail);
                        const TPlanType kind = ownType != 0 ? GetPlanTypeForServiceType(ownType)
                                                            : GetPlanTypeForAccType(d->accounting_type().GetAsChar(detail));
                        const QString currency = GetPlanGroupCurr(kind, d->table_id().GetAsInteger(detail));
                        if (!currency.isEmpty())
                            sv->currency().Field()->SetAsString(target, currency);
                    }
                } catch (const std::exception &) {
                    // A currency that cannot be looked up leaves the detail to the check below.
                }
                if (sv->currency().IsNull(target)) {
                    if (!fill)
                        services->DestroyRecord(target);
                    continue;
                }
                if (fill)
                    return true;
                if (CheckDuplicateServices(target, services, nullptr)) {
                    services->SQLInsertRecord(target, {});
                    inserted << target;
                } else {
                    services->DestroyRecord(target);
                }
            } catch (...) {
                if (fill)
                    continue;
                if (!inserted.contains(target))
                    services->DestroyRecord(target);
                throw;
            }
        }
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
