// Plans of services (see the header).
#include "tariffs/data/plan_routines.h"

#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/session.h"

#include <QList>
#include <QPair>

#include <algorithm>

namespace {

// Answers questions about the plans of services from containers of the session's database, which
// are looked up afresh on each call. An accounting type leads to the table named in its row, that
// table to a plan type, and the plan type to the container and field names the lookups need.
// GetPlanInfo joins these steps into one description of a service's group and plan. The rest
// compares plan periods with a service's period, fills a clone of the plan categories and keeps
// the hook for re-billing. Lookups that find nothing mostly give ttNone or an empty string, so
// callers must test for these.
struct TKindNames
{
    const char *group, *groupId, *noPlanCont, *plan, *planId;
};

// The rows must stand in the order of TPlanType, because ttNone is 0 and takes no row:
// ttDiscountPlan is 3 and reads names[2]. noPlanCont is the container used when a service names a
// group but no plan. For tariffs that is the link table tariff_groups, for the other kinds the
// plan table itself. ttNone gives null, which callers have to check.
const TKindNames *KindNames(TPlanType T)
{
    static const TKindNames names[] = {
        {"tariff_plan_groups", "tariff_plan_group_id", "tariff_groups", "tariff_plans", "tariff_plan_id"},
        {"charge_plan_groups", "charge_plan_group_id", "charge_plans", "charge_plans", "charge_plan_id"},
        {"discount_plan_groups", "discount_plan_group_id", "discount_plans", "discount_plans", "discount_plan_id"},
        {"minpaymt_plan_groups", "minpaymt_plan_group_id", "minpaymt_plans", "minpaymt_plans", "minpaymt_plan_id"},
    };
    return T == ttNone ? nullptr : &names[T - 1];
}

QString L(const char *s) { return QString::fromLatin1(s); }

TbuDatabase *Database()
{
    return CurrentDatabase();
}

// Runs SQLCheckUp before handing the container out, so the lookups built on it never skip that
// step.
TbuDataContainer *Loaded(const QString &Name, bool CheckLookup = true)
{
    TbuDataContainer *c = Database()->GetContainer(Name);
    c->SQLCheckUp(CheckLookup, false);
    return c;
}

// Rec is cleared first, so a record left in the caller's variable cannot pass for a hit.
bool LocateIn(const QString &Container, const QString &Field, const QVariant &Value, TbuRecord &Rec)
{
    TbuDataContainer *c = Loaded(Container);
    Rec = nullptr;
    return c->Locate(Field, std::initializer_list<QVariant>{Value}, Rec);
}

TbuRecord Find(TbuDataContainer *C, const QString &Field, qint64 Value)
{
    TbuRecord r = nullptr;
    return C->Locate(Field, std::initializer_list<QVariant>{qlonglong(Value)}, r) ? r : nullptr;
}

} // namespace

// The table_name of the accounting type's row decides, in upper case, so "charge_plans" and
// "CHARGE_PLANS" both give ttChargePlan. An unknown accounting type and a table outside the four
// both end as ttNone.
TPlanType TPlanRoutines::GetPlanTypeForAccType(QChar AccountingType)
{
    TbuRecord r = nullptr;
    if (!LocateIn(QStringLiteral("accounting_types"), QStringLiteral("accounting_type"), QString(AccountingType), r))
        return ttNone;
    const QString table = Database()->GetContainer(QStringLiteral("accounting_types"))->FieldByName(u"table_name")->GetAsString(r).toUpper();
    if (table == QLatin1String("TARIFF_PLANS"))
        return ttTariffPlan;
    if (table == QLatin1String("CHARGE_PLANS"))
        return ttChargePlan;
    if (table == QLatin1String("DISCOUNT_PLANS"))
        return ttDiscountPlan;
    if (table == QLatin1String("MINPAYMT_PLANS"))
        return ttMinPayPlan;
    return ttNone;
}

// Goes by way of the service type's accounting_type. An id of zero or less returns before the
// container is touched.
TPlanType TPlanRoutines::GetPlanTypeForServiceType(qint64 ServiceTypeID)
{
    if (ServiceTypeID <= 0)
        return ttNone;
    TbuDataContainer *types = Database()->GetContainer(QStringLiteral("service_types"));
    types->SQLCheckUp(true, false);
    TbuRecord r = nullptr;
    if (!types->SQLFindRecord(QStringLiteral("service_type_id"), std::initializer_list<QVariant>{qlonglong(ServiceTypeID)}, r))
        return ttNone;
    return GetPlanTypeForAccType(types->FieldByName(u"accounting_type")->GetAsChar(r));
}

QString TPlanRoutines::GetPlanGroupName(TPlanType PlanType, qint64 PlanGroupID)
{
    const TKindNames *k = KindNames(PlanType);
    // FindContainer's result is tested, so a kind without names and a container that is not found
    // both end in an empty name.
    TbuDataContainer *groups = k ? Database()->FindContainer(L(k->group)) : nullptr;
    if (!groups)
        return {};
    groups->SQLCheckUp(true, false);
    TbuRecord g = Find(groups, L(k->groupId), PlanGroupID);
    return g ? groups->FieldByName(u"name")->GetAsString(g) : QString();
}

QString TPlanRoutines::GetPlanGroupCurr(TPlanType PlanType, qint64 PlanGroupID)
{
    const TKindNames *k = KindNames(PlanType);
    TbuDataContainer *groups = k ? Database()->FindContainer(L(k->group)) : nullptr;
    if (!groups)
        return {};
    groups->SQLCheckUp(true, false);
    TbuRecord g = Find(groups, L(k->groupId), PlanGroupID);
    if (!g)
        return {};
    // A tariff group's currency is read through its link rows: the row that Locate finds for the
    // group supplies $tariff_plan_curr. A group that has no plans therefore gives an empty string,
    // even though the group itself exists.
    if (PlanType == ttTariffPlan) {
        TbuDataContainer *tg = Loaded(QStringLiteral("tariff_groups"));
        TbuRecord r = Find(tg, QStringLiteral("tariff_plan_group_id"), PlanGroupID);
        return r ? tg->FieldByName(u"$tariff_plan_curr")->GetAsString(r) : QString();
    }
    return groups->FieldByName(u"currency")->GetAsString(g);
}

// Fills the result step by step: kind, group, plan, then name, currency and service class. When a
// check fails, PlanType goes back to ttNone and Name carries the message, but the ids and
// containers set before stay filled. Callers must therefore judge by PlanType and not by the
// pointers. AForce skips these checks and describes whatever records were found.
TPlanInfo TPlanRoutines::GetPlanInfo(QChar AccType, qint64 APlanGroupID, qint64 APlanID, bool AForce)
{
    TPlanInfo info;
    // A service without a group is no error: the result is ttNone with an empty name, not a
    // message.
    if (APlanGroupID == 0 && !AForce)
        return info;
    info.PlanType = GetPlanTypeForAccType(AccType);
    const TKindNames *k = KindNames(info.PlanType);
    if (!k)
        return info;
    info.AccountingType = AccType;
    info.PlanGroupID = APlanGroupID;
    info.GroupCont = Loaded(L(k->group));
    info.GroupR = Find(info.GroupCont, L(k->groupId), APlanGroupID);
    if (!info.GroupR && !AForce) {
        info.PlanType = ttNone;
        info.Name = QStringLiteral("План был удалён!");
        return info;
    }
    info.PlanID = APlanID;
    // Without a plan the service stands for the whole group, and PlanR stays null. For tariffs
    // PlanCont is then the link table, so its fields are not those of tariff_plans.
    if (info.PlanID <= 0) {
        info.PlanCont = Loaded(L(k->noPlanCont));
        if (info.PlanType == ttTariffPlan && !Find(info.PlanCont, L(k->groupId), APlanGroupID) && !AForce) {
            info.PlanType = ttNone;
            info.Name = QStringLiteral("Группа не имеет планов!");
            return info;
        }
    } else {
        info.PlanCont = Loaded(L(k->plan));
        info.PlanR = Find(info.PlanCont, L(k->planId), APlanID);
        if (info.PlanType == ttTariffPlan) {
            // A tariff plan can still exist after it left the group, so the pair is looked up and
            // not just the plan. The other kinds have no such check: a missing plan leaves PlanR
            // null and the name shows the group alone.
            TbuRecord pair = nullptr;
            const bool found = Loaded(QStringLiteral("tariff_groups"))
                                   ->Locate(QStringLiteral("tariff_plan_group_id;tariff_plan_id"),
                                            std::initializer_list<QVariant>{APlanGroupID, APlanID}, pair);
            if (!found && !AForce) {
                info.PlanType = ttNone;
                info.Name = QStringLiteral("План был удален из группы!");
                return info;
            }
        }
    }
    auto text = [](TbuDataContainer *C, TbuRecord R, const char16_t *F) {
        return C->FieldByName(F)->GetDisplayText(R, QString());
    };
    if (info.GroupR)
        info.Name = text(info.GroupCont, info.GroupR, u"name");
    if (info.PlanR) {
        // Under AForce the group record may be missing. The separator is then left out, so the
        // name does not begin with a backslash.
        if (!AForce || info.GroupR)
            info.Name += QStringLiteral(" \\ ");
        if (info.PlanType == ttTariffPlan) {
            info.Name += text(info.PlanCont, info.PlanR, u"name");
        } else if (info.PlanType == ttChargePlan) {
            info.Name += text(info.PlanCont, info.PlanR, u"$date_range");
            // Null and empty parts add nothing, not even their semicolon. With a qty_sum shown as
            // 100, no currency and the note "x", the name ends in ";100;x".
            for (const char16_t *f : {u"qty_sum", u"$currency", u"note"}) {
                const QString part = info.PlanCont->FieldByName(f)->IsNull(info.PlanR) ? QString()
                                                                                       : text(info.PlanCont, info.PlanR, f);
                if (!part.isEmpty())
                    info.Name += u';' + part;
            }
        } else {
            info.Name += QStringLiteral("<план из группы>");
        }
    }
    // A tariff plan found brings its own currency; in the other cases the group's is taken, if
    // there is a group record.
    if (info.PlanType == ttTariffPlan && info.PlanR)
        info.Currency = info.PlanCont->FieldByName(u"currency")->GetAsString(info.PlanR);
    else if (info.GroupR)
        info.Currency = info.GroupCont->FieldByName(u"currency")->GetAsString(info.GroupR);
    // For discount and minimum payment plans ServiceClass stays a null character.
    if (info.PlanType == ttTariffPlan) {
        if (info.PlanR)
            info.ServiceClass = info.PlanCont->FieldByName(u"service_class")->GetAsChar(info.PlanR);
        else if (info.GroupR)
            info.ServiceClass = info.GroupCont->FieldByName(u"service_class")->GetAsChar(info.GroupR);
    } else if (info.PlanType == ttChargePlan && info.GroupR) {
        info.ServiceClass = info.GroupCont->FieldByName(u"service_class")->GetAsChar(info.GroupR);
    }
    return info;
}

// A zero date means "none" throughout. If no plan matches, all three collected dates stay 0, so
// for ordinary service dates nothing is asked, EndDt is kept and the result is true. EndDt changes
// only after every question was accepted.
bool TPlanRoutines::CheckCorrectDateRange(TbuDataContainer *AContainer, const QString &AFieldName, qint64 AFieldValue,
                                          TDateTime &BeginDt, TDateTime &EndDt, const QString &StrPlan,
                                          const std::function<bool(const QString &Question)> &Ask)
{
    const QString plan = StrPlan.isEmpty() ? QStringLiteral("группы планов") : StrPlan;
    AContainer->SQLCheckUp(true, false);
    std::unique_ptr<TbuRecordSet> rows =
        AContainer->CreateFilteredSet(AFieldName, std::initializer_list<QVariant>{AFieldValue});
    TbuField *begin = AContainer->FieldByName(u"begin_dt");
    TbuField *end = AContainer->FieldByName(u"end_dt");
    TDateTime firstBegin = 0, lastBegin = 0, lastEnd = 0;
    for (int i = 0; i < rows->Count(); ++i) {
        const TbuRecord r = (*rows)[i];
        const TDateTime b = begin->GetAsDateTime(r);
        // The first row has to seed the minimum, since the initial 0 is below any usual date.
        if (i == 0 || b < firstBegin)
            firstBegin = b;
        lastBegin = std::max(lastBegin, b);
        if (!end->IsNull(r))
            lastEnd = std::max(lastEnd, end->GetAsDateTime(r));
    }
    // For example, plans for 1 January to 31 March and from 1 April without end give a lastBegin
    // of 1 April, after the lastEnd of 31 March, so the end is dropped.
    if (lastBegin > lastEnd)
        lastEnd = 0; // the latest plan is open-ended
    auto ask = [&](const QString &Head) {
        return Ask(Head + plan + QStringLiteral("\r\n") + QStringLiteral("не совпадает с периодом действия услуги! Продолжить?"));
    };
    if (lastEnd != 0 && lastEnd < BeginDt && !ask(QStringLiteral("Период действия ")))
        return false;
    // A closed service is questioned when it ends before the first plan begins. An open one is
    // questioned when it starts earlier than the first plan, such as 1 March against 1 April.
    if (EndDt != 0) {
        if (EndDt < firstBegin && !ask(QStringLiteral("Период действия ")))
            return false;
    } else if (firstBegin > BeginDt) {
        if (!Ask(QStringLiteral("Начало действия ") + plan + QStringLiteral("\r\n")
                 + QStringLiteral("больше начала действия услуги! Продолжить?")))
            return false;
    }
    if (lastEnd != 0)
        EndDt = lastEnd;
    return true;
}

// Creates the clone on the first call and adds to it on later ones; the caller owns it through the
// pointer. Pairs of category and accounting type already present are skipped, so a repeated call
// makes no duplicates.
void TPlanRoutines::AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, qint32 PlanCategoryId, const QString &AName)
{
    if (!APlanCat) {
        APlanCat = Database()->GetContainer(QStringLiteral("plan_categories"))->CreateClone(QString(), QString(), ccoIndexes, QString());
        TbuField *id = APlanCat->FieldByName(u"plan_category_id");
        // The "no category" rows use the id 0, which has to be kept as a value and not turned into
        // null.
        id->SetOptions(id->Options() & ~TbuFieldOptions(ffuZeroAsNull));
    }
    TbuDataContainer *acc = Loaded(QStringLiteral("accounting_types"));
    TbuField *accType = acc->FieldByName(u"accounting_type");
    TbuField *id = APlanCat->FieldByName(u"plan_category_id");
    TbuField *type = APlanCat->FieldByName(u"accounting_type");
    for (int i = 0; i < acc->Records()->Count(); ++i) {
        const QChar t = accType->GetAsChar((*acc->Records())[i]);
        TbuRecord found = nullptr;
        if (APlanCat->Locate(QStringLiteral("plan_category_id;accounting_type"),
                             std::initializer_list<QVariant>{PlanCategoryId, QString(t)}, found))
            continue;
        TbuRecord r = APlanCat->CreateRecord(rimDefault);
        try {
            id->SetAsInteger(r, PlanCategoryId);
            type->SetAsChar(r, t);
            // The id and the accounting type together form one key: category 5 with type T gives
            // "5T", and no category gives "0T".
            APlanCat->FieldByName(u"plan_category_accounting_type")->SetAsString(r, QString::number(PlanCategoryId) + t);
            APlanCat->FieldByName(u"name")->SetAsString(r, PlanCategoryId == 0 ? QStringLiteral("(Без категории)") : AName);
            APlanCat->AddRecord(r);
        } catch (const std::exception &) {
            // A row that could not be filled or added is destroyed, and the loop goes on with the
            // next accounting type.
            APlanCat->DestroyRecord(r);
        }
    }
}

// The call with id 0 must come first, because it also creates the clone that the code below reads.
void TPlanRoutines::AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, bool addCommon)
{
    AddNoCategory(APlanCat, 0, QString());
    if (!addCommon)
        return;
    TbuField *id = APlanCat->FieldByName(u"plan_category_id");
    TbuField *type = APlanCat->FieldByName(u"accounting_type");
    TbuField *name = APlanCat->FieldByName(u"name");
    // The common categories, those with a positive id and no accounting type, are collected before
    // any is spread. Spreading adds rows to the same record list, which must not grow while it is
    // being walked.
    QList<QPair<qint32, QString>> common;
    for (int i = 0; i < APlanCat->Records()->Count(); ++i) {
        const TbuRecord r = (*APlanCat->Records())[i];
        if (type->IsNull(r) && id->GetAsInteger(r) > 0)
            common.append({id->GetAsInteger(r), name->GetAsString(r)});
    }
    for (const auto &c : common)
        AddNoCategory(APlanCat, c.first, c.second);
}


// The sub-table counts unless the field carries both options; one of them alone does not switch it
// off.
bool TPlanRoutines::TPGIsSubtableConsider()
{
    TbuField *f = Database()->GetContainer(QStringLiteral("tariff_plan_groups"))->FieldByName(u"is_subtable");
    return !(f->HasOption(ffuNotVisible) && f->HasOption(ffuSQLSkipSelect));
}

bool TPlanRoutines::MPPGIsSubtableConsider()
{
    return !Database()->GetContainer(QStringLiteral("minpaymt_plan_groups"))->FieldByName(u"is_subtable")->IsIgnored();
}

// One hook serves the whole process and is returned by reference, so the program plugs its
// function in by assignment. Calling it while empty throws std::bad_function_call, so test it
// first.
TStartAutoRebill &TPlanRoutines::StartAutoRebill()
{
    static TStartAutoRebill hook;
    return hook;
}
