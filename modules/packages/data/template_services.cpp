// Service groups and services made from a service-group template (see the header).
#include "packages/data/template_services.h"

#include "packages/data/package_services.h"
#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"

#include <QList>
#include <QPair>

namespace {

// Turns a template's tree of groups into service groups, package subscriptions and services for
// one contract, inside one database transaction. The walk in Run makes a group before its nested
// ones, because the new service_group_id is what the services and the nested groups are attached
// to. For each group fillGroup then adds the subscription and the lines, and AddTariffMethod may
// add a tariffing condition to a service. Rows posted through the post lambda are noted in Posted,
// so that a failure can take them out in reverse order, dependent rows before the ones they refer
// to.
struct TTemplateRun
{
    qint64 Template = 0;
    qint64 Contract = 0;
    bool IntoExistingGroup = false;
    qint64 Group = 0;
    TbuDataContainer *Container = nullptr;
    TbuRecord ResultGroup = nullptr;
    // What the run posted, to take out of the containers again when it rolls back.
    QList<QPair<TbuDataContainer *, TbuRecord>> Posted;
};

TbuDatabase *Db()
{
    return CurrentDatabase();
}

// A zero date leaves the new record's field untouched instead of overwriting what it already
// holds.
void SetIf(TbuDataContainer *C, TbuRecord R, const char16_t *Field, TDateTime V)
{
    if (V > 0)
        C->FieldByName(Field)->SetAsDateTime(R, V);
}

// The line's value-rounding method becomes the made service's own tariffing condition from the
// service's start, with the line's precision (the condition's default when the line has none); a
// method of another kind (a discount's) stays with the line, as no field of a service takes it.
template <typename TPost>
void AddTariffMethod(TbuDataContainer *Lines, TbuRecord Line, TbuDataContainer *Services, TbuRecord Service,
                     TDateTime ADate1, TPost &Post)
{
    const qint64 method = Lines->FieldByName(u"discount_method_id")->GetAsInt64(Line);
    if (method <= 0)
        return;
    if (CurrentDBConnection()
            ->Select(QStringLiteral("select discount_type from discount_methods where discount_method_id = :1"),
                     QVariantList{method})
            .toString()
        != u"V")
        return;
    TbuDataContainer *methods = Db()->GetContainer(QStringLiteral("service_tariff_methods"));
    TbuRecord m = methods->UserInsert();
    try {
        // The service is already posted here: the caller passes post(services) as an argument,
        // which is evaluated before this body runs, so its service_id and class can be copied.
        methods->FieldByName(u"service_class")
            ->SetAsString(m, Services->FieldByName(u"$service_class")->GetAsString(Service));
        methods->FieldByName(u"service_id")->SetAsInt64(m, Services->FieldByName(u"service_id")->GetAsInt64(Service));
        // The begin is looked for in three places: the service's own begin_dt, then the date of
        // the run, then midnight today. With ADate1 = 0 and no begin on the service the condition
        // starts today at 00:00.
        TDateTime begin = Services->FieldByName(u"begin_dt")->GetAsDateTime(Service);
        if (begin <= 0)
            begin = ADate1 > 0 ? ADate1 : QDateTimeToDateTime(QDate::currentDate().startOfDay());
        methods->FieldByName(u"begin_dt")->SetAsDateTime(m, begin);
        methods->FieldByName(u"discount_method_id")->SetAsInt64(m, method);
        if (!Lines->FieldByName(u"round_len")->IsNull(Line))
            methods->FieldByName(u"round_len")->SetAsInt64(m, Lines->FieldByName(u"round_len")->GetAsInt64(Line));
        // Goes through the run's post, so the condition stands after its service in Posted and is
        // removed before it on a rollback.
        Post(methods);
    } catch (...) {
        methods->UserCancel();
        throw;
    }
}

} // namespace

// One hook for the whole program, returned by reference so that it can be assigned; it is empty
// until then.
TTemplateServices::TClosedResourcesCheck &TTemplateServices::CheckClosedResources()
{
    static TClosedResourcesCheck hook;
    return hook;
}

// ResultGroup is overwritten by each group posted, so with nested groups the result is not the top
// one: for a template with A on top and B inside it, A is posted first, then B, and B is returned.
TbuRecord TTemplateServices::Run(qint64 ContractId, qint64 TemplateId, bool IntoExistingGroup, qint64 Group,
                                 TDateTime ADate1, TDateTime ADate2, TbuDataContainer *AContainer,
                                 const TTemplateProgress &Progress)
{
    TTemplateRun run;
    run.Template = TemplateId;
    run.Contract = ContractId;
    run.IntoExistingGroup = IntoExistingGroup;
    run.Group = Group;
    run.Container = AContainer;
    Progress.SetStatus(QStringLiteral("Подготовка..."));
    Db()->GetContainer(QStringLiteral("service_types"))->SQLCheckUp(true, true);
    TbuDataContainer *nodes = Db()->GetContainer(QStringLiteral("tmpl_sg_names"));
    TbuDataContainer *lines = Db()->GetContainer(QStringLiteral("tmpl_details"));
    nodes->SQLCheckUp(true, false);
    lines->SQLCheckUp(true, false);
    // The template groups are read into one set here; the walk finds the children of a group by
    // scanning this set again.
    std::unique_ptr<TbuRecordSet> own =
        nodes->CreateFilteredSet(QStringLiteral("tmpl_header_id"), std::initializer_list<QVariant>{run.Template});
    Progress.SetMaxPos(own->Count());
    TbuDBConnection *db = CurrentDBConnection();
    db->StartTransaction();
    Progress.SetStatus(QStringLiteral("Создание услуг..."));
    // AContainer replaces the container of the groups only; subscriptions and services still go to
    // the shared containers.
    TbuDataContainer *groups = run.Container ? run.Container : Db()->GetContainer(QStringLiteral("service_groups"));
    TbuDataContainer *packages = Db()->GetContainer(QStringLiteral("service_group_packages"));
    TbuDataContainer *services = Db()->GetContainer(QStringLiteral("services"));
    const auto &duplicates = TPackageServices::CheckDuplicateServices();
    // A record is noted only after UserPost has returned, so a post that raises leaves nothing in
    // Posted and its pending insert is cancelled by the catch around it.
    auto post = [&](TbuDataContainer *C) {
        TbuRecord r = C->UserPost();
        run.Posted.append({C, r});
        return r;
    };
    auto fillGroup = [&](TbuRecord Node, qint64 S) {
        const qint64 package = nodes->FieldByName(u"tariff_package_id")->GetAsInt64(Node);
        if (package > 0) {
            TbuRecord p = packages->UserInsert();
            try {
                packages->FieldByName(u"service_group_id")->SetAsInt64(p, S);
                packages->FieldByName(u"tariff_package_id")->SetAsInt64(p, package);
                // Dates given to the run win over the template's: with ADate1 = 0 the subscription
                // begins at tp_begin_dt. The end follows the same order, and stays unset when
                // neither ADate2 nor tp_end_dt is there.
                packages->FieldByName(u"begin_dt")->SetAsDateTime(
                    p, ADate1 > 0 ? ADate1 : nodes->FieldByName(u"tp_begin_dt")->GetAsDateTime(Node));
                if (ADate2 > 0)
                    packages->FieldByName(u"end_dt")->SetAsDateTime(p, ADate2);
                else if (!nodes->FieldByName(u"tp_end_dt")->IsNull(Node))
                    packages->FieldByName(u"end_dt")->SetAsDateTime(p, nodes->FieldByName(u"tp_end_dt")->GetAsDateTime(Node));
                post(packages);
            } catch (...) {
                packages->UserCancel();
                throw;
            }
        }
        // The package subscription needs no compensating delete: a failure rolls the
        // whole run back.
        const qint64 nodeId = nodes->FieldByName(u"tmpl_sg_name_id")->GetAsInt64(Node);
        // This set hides the outer one of the same name: inside fillGroup it holds the lines of
        // one template group, not the groups.
        std::unique_ptr<TbuRecordSet> own =
            lines->CreateFilteredSet(QStringLiteral("tmpl_sg_name_id"), std::initializer_list<QVariant>{nodeId});
        for (int i = 0; i < own->Count(); ++i) {
            // A null do_copy counts as yes; only an explicit false skips the line.
            const TbuRecord line = (*own)[i];
            // A line kept out of copying stays in the template only.
            if (!lines->FieldByName(u"do_copy")->IsNull(line) && !lines->FieldByName(u"do_copy")->GetAsBool(line))
                continue;
            TbuRecord s = services->UserInsert();
            try {
                const qint64 type = lines->FieldByName(u"service_type_id")->GetAsInt64(line);
                services->FieldByName(u"service_group_id")->SetAsInt64(s, S);
                services->FieldByName(u"service_type_id")->SetAsInt64(s, type);
                // The line's plan group is stored in table_id; the same id is used below to find
                // the currency.
                services->FieldByName(u"table_id")->SetAsInt64(s, lines->FieldByName(u"plan_group_id")->GetAsInt64(line));
                services->FieldByName(u"subtable_id")->SetAsInt64(s, lines->FieldByName(u"subtable_id")->GetAsInt64(line));
                services->FieldByName(u"is_active")->SetAsBool(s, lines->FieldByName(u"is_active")->GetAsBool(line));
                SetIf(services, s, u"begin_dt", ADate1);
                SetIf(services, s, u"end_dt", ADate2);
                // The currency comes from the line's plan group, else from the global parameter.
                // When both are empty the still unposted service is handed to the package routine,
                // and the run fails only if that returns false.
                QString currency = TPlanRoutines::GetPlanGroupCurr(TPlanRoutines::GetPlanTypeForServiceType(type),
                                                    lines->FieldByName(u"plan_group_id")->GetAsInt64(line));
                if (currency.isEmpty())
                    currency = TbvxGlobalParams::GetString(QStringLiteral("currency_def_for_srv"), QString());
                if (!currency.isEmpty())
                    services->FieldByName(u"currency")->SetAsString(s, currency);
                else if (!TPackageServices::GenerateSrvGroupServicesByTariffPackage(S, package, 0, 0, s, false, nullptr))
                    throw EbvxException(QStringLiteral("Не могу определить валюту для услуги. Возможно удалена "
                                                       "группа планов. Проверьте шаблон"));
                // The duplicate check sees the service with its fields filled but not yet posted.
                // A refusal drops this one service without an error and the run goes on; with no
                // check set every service is posted.
                if (!duplicates || duplicates(s, services, nullptr))
                    AddTariffMethod(lines, line, services, post(services), ADate1, post);
                else
                    services->UserCancel();
            } catch (...) {
                services->UserCancel();
                throw;
            }
        }
        // Counts the lines found, not the services made. A group with three lines that are all
        // kept out of copying returns 3, so the walk does not fall back to the package's services
        // for it.
        return own->Count();
    };
    // P is a template group id and G the id of the real group standing for it. walk(0, Group)
    // handles the top; a template group 10 that became group 500 continues as walk(10, 500). It is
    // a std::function because it has to call itself.
    std::function<void(qint64, qint64)> walk = [&](qint64 P, qint64 G) {
        for (int i = 0; i < own->Count(); ++i) {
            const TbuRecord node = (*own)[i];
            if (nodes->FieldByName(u"par_tmpl_sg_name_id")->GetAsInt64(node) != P)
                continue;
            Progress.NextPosition();
            // For a top template group going into an existing group no record is made and S stays
            // the id of that group; nested template groups still get groups of their own under it.
            qint64 S = G;
            if (!(P == 0 && run.IntoExistingGroup)) {
                TbuRecord g = groups->UserInsert();
                try {
                    groups->FieldByName(u"contract_id")->SetAsInt64(g, run.Contract);
                    for (const char16_t *f : {u"service_class", u"name", u"service_group_type_id", u"zone_group_id"})
                        groups->FieldByName(f)->SetAsVariant(g, nodes->FieldByName(f)->GetAsVariant(node));
                    // With G = 0 the parent is left unset and the group stands at the top.
                    if (G > 0)
                        groups->FieldByName(u"inner_par_service_group_id")->SetAsInt64(g, G);
                    SetIf(groups, g, u"begin_dt", ADate1);
                    SetIf(groups, g, u"end_dt", ADate2);
                    // The zone group copied from the template wins; the global default fills in
                    // only when that is null, and a parameter of 0 means there is no default.
                    if (groups->FieldByName(u"zone_group_id")->IsNull(g)) {
                        const int zone = TbvxGlobalParams::GetInteger(QStringLiteral("zone_gr_id_def_for_srv_gr"), 0);
                        if (zone != 0)
                            groups->FieldByName(u"zone_group_id")->SetAsInt64(g, zone);
                    }
                    run.ResultGroup = post(groups);
                } catch (...) {
                    groups->UserCancel();
                    throw;
                }
                // The id of the group just posted becomes the parent for its lines, its
                // subscription and the nested call below.
                S = groups->FieldByName(u"service_group_id")->GetAsInt64(run.ResultGroup);
            }
            const int lineCount = fillGroup(node, S);
            const qint64 nodeId = nodes->FieldByName(u"tmpl_sg_name_id")->GetAsInt64(node);
            bool children = false;
            for (int j = 0; j < own->Count() && !children; ++j)
                children = nodes->FieldByName(u"par_tmpl_sg_name_id")->GetAsInt64((*own)[j]) == nodeId;
            const qint64 package = nodes->FieldByName(u"tariff_package_id")->GetAsInt64(node);
            if (lineCount == 0 && !children && package > 0)
                TPackageServices::GenerateSrvGroupServicesByTariffPackage(S, package, ADate1, ADate2, nullptr, false, nullptr);
            walk(nodeId, S);
        }
    };
    try {
        walk(0, run.Group);
        // Asked when everything is posted but not committed. A refusal is raised as EAbort so that
        // it takes the same path of rollback and cleanup as a failure.
        const auto &closed = TTemplateServices::CheckClosedResources();
        if (!closed || closed())
            db->Commit();
        else
            throw EAbort(QString());
    } catch (...) {
        // Rolls back only when the transaction is still open at this point; the containers are
        // cleaned in either case.
        if (db->InTransaction())
            db->Rollback();
        // Nothing of a rolled-back run stays in the containers, and it made no group.
        for (int i = int(run.Posted.size()) - 1; i >= 0; --i)
            run.Posted[i].first->DeleteRecord(run.Posted[i].second);
        run.Posted.clear();
        run.ResultGroup = nullptr;
        // Rethrows the same exception, so a caller can still tell the EAbort of a declined check
        // from a real error.
        throw;
    }
    return run.ResultGroup;
}
