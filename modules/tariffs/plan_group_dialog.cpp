/*
 * Lets the user pick a plan group, or a plan inside it, from a tree and hands the choice back as a
 * group id and a plan id. The base dialog owns the tree and, on its first show, has the derived
 * dialog fill it and then focus the earlier choice; the derived OK handler copies the focused row
 * into the dialog's fields. Callers therefore set the filter fields before ShowModal and read the
 * choice after mrOk. TPlanGroupChoice wraps that sequence, opens each dialog on the group last
 * chosen for that plan kind, and in one overload ends with a check of the service's dates against
 * the plan's.
 */
#include "tariffs/plan_group_dialog.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/application.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data roles kept in column 0 of each row: the group id, the plan id (0 on a group row) and
// whether the row is a plan. FocusedChoice and FocusChoice read the rows through these roles, so
// code that adds a row has to set them.
enum TRowRole { rrGroup = Qt::UserRole, rrPlan, rrIsPlan };

// A missing field and a null value both give an empty string, which the class and currency filters
// take as "no restriction".
QString Text(TbuDataContainer *C, TbuRecord R, const char16_t *F)
{
    TbuField *f = C->FindField(F);
    return f && f->IsNotNull(R) ? f->GetDisplayText(R, QString()) : QString();
}

// A missing field and a null value both give 0, the same number the dialogs use for "no group" and
// "no plan".
qint64 Int(TbuDataContainer *C, TbuRecord R, const char16_t *F)
{
    TbuField *f = C->FindField(F);
    return f && f->IsNotNull(R) ? f->GetAsInt64(R) : 0;
}

// "с 01.01.2026 по 31.03.2026", or "с 01.04.2026" for an open end.
QString Period(TbuDataContainer *C, TbuRecord R)
{
    TbuField *b = C->FindField(u"begin_dt");
    TbuField *e = C->FindField(u"end_dt");
    QString text;
    if (b && b->IsNotNull(R))
        text = QStringLiteral("с ") + DateTimeToQDateTime(b->GetAsDateTime(R)).date().toString(QStringLiteral("dd.MM.yyyy"));
    // The separating space is added only after a begin date, so a row with just an end gives "по
    // 31.03.2026" and a row with neither date gives an empty string.
    if (e && e->IsNotNull(R))
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("по ")
                + DateTimeToQDateTime(e->GetAsDateTime(R)).date().toString(QStringLiteral("dd.MM.yyyy"));
    return text;
}

// A filter of 0 or less accepts every row, and so does a container without the category field. A
// row whose category is null reads as 0 and fails a positive filter: with filter 7, a row of
// category 7 passes, while one of category 3 or null does not.
bool InCategory(qint64 AFilter, TbuDataContainer *C, TbuRecord R)
{
    return AFilter <= 0 || !C->FindField(u"plan_category_id") || Int(C, R, u"plan_category_id") == AFilter;
}

} // namespace

// ---- the common part ----

TfrmSelectPlanBase::TfrmSelectPlanBase(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    tvPlans = new QTreeWidget(ClientArea());
    tvPlans->setObjectName(QStringLiteral("tvPlans"));
    tvPlans->setColumnCount(2);
    tvPlans->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Валюта, период")});
    tvPlans->setRootIsDecorated(true);
    tvPlans->setUniformRowHeights(true);
    tvPlans->header()->setStretchLastSection(true);
    // The cast is unchecked, so the base dialog must have given its client area a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(ClientArea()->layout());
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(tvPlans);
    // A double click goes through the OK button, so it runs the same btOKClick checks as pressing
    // the button.
    connect(tvPlans, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) { btOK->click(); });
    SetSizeable(true);
    resize(460, 360);
}

// The tree is filled here and not in the constructor because the callers assign the filter fields
// after constructing the dialog. Spontaneous show events, which come from the window system, and
// repeated shows leave the tree and the user's focus alone.
void TfrmSelectPlanBase::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous() && !FFilled) {
        // Set before the fill, so a fill that breaks off is not started again by the next show.
        FFilled = true;
        GuardedCall([this] {
            tvPlans->clear();
            FillTree();
            tvPlans->expandAll();
            tvPlans->resizeColumnToContents(0);
            // Leaves 12 pixels of slack beside the longest name but keeps the column at 220 or
            // wider: contents of 150 give 220, contents of 300 give 312.
            tvPlans->setColumnWidth(0, std::max(tvPlans->columnWidth(0) + 12, 220));
            // Has to follow FillTree, since it searches the rows that are already in the tree.
            Preselect();
        });
        tvPlans->setFocus();
    }
    TfrmTNTDialog::showEvent(Event);
}

TbuDataContainer *TfrmSelectPlanBase::Container(const char *AName)
{
    TbuDataContainer *c = CurrentDatabase()->GetContainer(QString::fromLatin1(AName));
    c->SQLCheckUp(true, false);
    return c;
}

// An empty side matches anything, so a row without a currency passes every currency filter.
// Otherwise blanks at the ends and letter case are ignored: "usd " accepts "USD" but not "EUR".
bool TfrmSelectPlanBase::Accepts(const QString &AFilter, const QString &AValue)
{
    return AFilter.trimmed().isEmpty() || AValue.trimmed().isEmpty()
           || AFilter.trimmed().compare(AValue.trimmed(), Qt::CaseInsensitive) == 0;
}

QTreeWidgetItem *TfrmSelectPlanBase::AddGroup(qint64 AGroupID, const QString &AName, const QString &AInfo)
{
    auto *item = new QTreeWidgetItem(tvPlans, {AName, AInfo});
    item->setData(0, rrGroup, AGroupID);
    item->setData(0, rrPlan, qint64(0));
    item->setData(0, rrIsPlan, false);
    return item;
}

// With a null AGroup the plan becomes a top-level row with group id 0, which is how the plain plan
// list is built. Under a group the id is copied from the parent row, so a focused plan yields both
// ids without a look at its parent.
QTreeWidgetItem *TfrmSelectPlanBase::AddPlan(QTreeWidgetItem *AGroup, qint64 APlanID, const QString &AName,
                                             const QString &AInfo)
{
    auto *item = AGroup ? new QTreeWidgetItem(AGroup, {AName, AInfo}) : new QTreeWidgetItem(tvPlans, {AName, AInfo});
    item->setData(0, rrGroup, AGroup ? AGroup->data(0, rrGroup).toLongLong() : qint64(0));
    item->setData(0, rrPlan, APlanID);
    item->setData(0, rrIsPlan, true);
    return item;
}

// Both ids are zeroed first, so a caller that ignores the result, as both btOKClick handlers do,
// sees 0 and 0 when no row is focused.
bool TfrmSelectPlanBase::FocusedChoice(qint64 &AGroupID, qint64 &APlanID) const
{
    const QTreeWidgetItem *item = tvPlans->currentItem();
    AGroupID = 0;
    APlanID = 0;
    if (!item)
        return false;
    AGroupID = item->data(0, rrGroup).toLongLong();
    APlanID = item->data(0, rrPlan).toLongLong();
    return true;
}

// Looks for the plan first and falls back to its group. For group 5 and plan 9, the row of group 5
// is kept as a candidate until plan 9 is found under it; if the plan is not there, the group row
// is focused. An AGroupID of 0 or less accepts the plan in whichever group it comes first. When
// nothing matches, the current row is left as it is.
void TfrmSelectPlanBase::FocusChoice(qint64 AGroupID, qint64 APlanID)
{
    QTreeWidgetItem *best = nullptr;
    for (QTreeWidgetItemIterator it(tvPlans); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const qint64 g = item->data(0, rrGroup).toLongLong();
        const qint64 p = item->data(0, rrPlan).toLongLong();
        if (APlanID > 0 && p == APlanID && (g == AGroupID || AGroupID <= 0)) {
            best = item;
            break;
        }
        if (!best && AGroupID > 0 && g == AGroupID && !item->data(0, rrIsPlan).toBool())
            best = item;
    }
    if (best) {
        tvPlans->setCurrentItem(best);
        tvPlans->scrollToItem(best);
    }
}

// ---- tariff plans ----

TfrmSelectTariffPlan::TfrmSelectTariffPlan(QWidget *AOwner) : TfrmSelectPlanBase(AOwner)
{
    setObjectName(QStringLiteral("frmSelectTariffPlan"));
    setWindowTitle(QStringLiteral("Выбор тарифного плана"));
}

// In smPlan mode the plans form a flat list, each tested for class and currency. In the other mode
// these tests and the category are applied to the groups, and a group that passes is listed with
// its member plans, even when it has none.
void TfrmSelectTariffPlan::FillTree()
{
    TbuDataContainer *plans = Container("tariff_plans");
    auto planOk = [&](TbuRecord p) {
        const QString cls = Text(plans, p, u"service_class");
        // A null _ServiceClass means no restriction, and a plan without a class passes whatever
        // class is asked for.
        return (_ServiceClass.isNull() || cls.isEmpty() || cls == QString(_ServiceClass))
               && Accepts(_Currency, Text(plans, p, u"currency"));
    };
    if (_SelectMode == smPlan) {
        for (int i = 0; i < plans->Records()->Count(); ++i) {
            const TbuRecord p = (*plans->Records())[i];
            if (planOk(p))
                AddPlan(nullptr, Int(plans, p, u"tariff_plan_id"), Text(plans, p, u"name"), Text(plans, p, u"currency"));
        }
        return;
    }
    TbuDataContainer *groups = Container("tariff_plan_groups");
    TbuDataContainer *members = Container("tariff_groups");
    for (int i = 0; i < groups->Records()->Count(); ++i) {
        const TbuRecord g = (*groups->Records())[i];
        const QString cls = Text(groups, g, u"service_class");
        if (!(_ServiceClass.isNull() || cls.isEmpty() || cls == QString(_ServiceClass))
            || !Accepts(_Currency, Text(groups, g, u"currency")) || !InCategory(_PlanCategoryId, groups, g))
            continue;
        const qint64 id = Int(groups, g, u"tariff_plan_group_id");
        QTreeWidgetItem *item = AddGroup(id, Text(groups, g, u"name"), Text(groups, g, u"currency"));
        // The memberships link groups and plans, so the name comes from the plan and the period
        // from the membership. A plan that belongs to the group for two periods gets two rows with
        // the same ids.
        std::unique_ptr<TbuRecordSet> in =
            members->CreateFilteredSet(QStringLiteral("tariff_plan_group_id"), std::initializer_list<QVariant>{id});
        for (int m = 0; m < in->Count(); ++m) {
            const qint64 planId = Int(members, (*in)[m], u"tariff_plan_id");
            TbuRecord p = nullptr;
            // A membership whose plan is not found in the plans container gets no row.
            if (plans->Locate(QStringLiteral("tariff_plan_id"), std::initializer_list<QVariant>{planId}, p))
                AddPlan(item, planId, Text(plans, p, u"name"), Period(members, (*in)[m]));
        }
    }
}

void TfrmSelectTariffPlan::Preselect()
{
    // Rows of the flat list carry group id 0, so passing a stored positive group id would match
    // none of them; 0 makes the search go by the plan alone.
    FocusChoice(_SelectMode == smPlan ? 0 : _TariffGroupID, _TariffPlanID);
}

// Turns the focused row into the pair the caller reads. With plan 9 focused in group 5, a
// sub-table group gives 5 and 9, any other group gives 5 and 0. With the row of group 5 focused, a
// sub-table group gives 5 and its first member plan.
void TfrmSelectTariffPlan::btOKClick()
{
    // Clears the result first, so the exception below leaves the dialog without an accepted
    // result.
    SetModalResultRaw(mrNone);
    qint64 group = 0, plan = 0;
    FocusedChoice(group, plan);
    if (group > 0) {
        // A group that is not a sub-table stands for itself; one that is gives the plan chosen
        // in it, or its first plan.
        TbuDataContainer *groups = Container("tariff_plan_groups");
        TbuRecord g = nullptr;
        // A group that is not found, or whose is_subtable is null, counts as not being a
        // sub-table.
        const bool subtable = groups->Locate(QStringLiteral("tariff_plan_group_id"), std::initializer_list<QVariant>{group}, g)
                              && groups->FieldByName(u"is_subtable")->IsNotNull(g)
                              && groups->FieldByName(u"is_subtable")->GetAsBool(g);
        if (!subtable) {
            plan = 0;
        } else if (plan == 0) {
            TbuDataContainer *members = Container("tariff_groups");
            std::unique_ptr<TbuRecordSet> in =
                members->CreateFilteredSet(QStringLiteral("tariff_plan_group_id"), std::initializer_list<QVariant>{group});
            if (in->Count() > 0)
                plan = Int(members, (*in)[0], u"tariff_plan_id");
        }
    }
    if (group == 0 && plan == 0)
        throw EbvxException(QStringLiteral("Выберите группу тарифных планов, или план внутри группы"));
    // Written only once the choice has passed the check, so a refused click leaves the earlier ids
    // in place.
    _TariffGroupID = group;
    _TariffPlanID = plan;
    TfrmSelectPlanBase::btOKClick();
}

// Fills the tree for plan kinds whose plan rows hold their group's key themselves, so no
// membership container is needed. AGroupKey must therefore name the column in both containers.
// AAccept may be empty, which accepts each group, but APlanText is called for every plan and must
// be set.
void TfrmSelectPlanBase::FillGroupsWithPlans(const char *AGroups, const char *APlans, const QString &AGroupKey,
                                             const QString &APlanKey, const QString &ACurrency, qint64 APlanCategoryId,
                                             const std::function<bool(TbuDataContainer *, TbuRecord)> &AAccept,
                                             const std::function<QString(TbuDataContainer *, TbuRecord)> &APlanText)
{
    TbuDataContainer *groups = Container(AGroups);
    TbuDataContainer *plans = Container(APlans);
    // These pointers refer to the text inside the two key strings and stay valid because the
    // referenced strings outlive the loop.
    const auto *groupKey = reinterpret_cast<const char16_t *>(AGroupKey.utf16());
    const auto *planKey = reinterpret_cast<const char16_t *>(APlanKey.utf16());
    for (int i = 0; i < groups->Records()->Count(); ++i) {
        const TbuRecord g = (*groups->Records())[i];
        if ((AAccept && !AAccept(groups, g)) || !Accepts(ACurrency, Text(groups, g, u"currency"))
            || !InCategory(APlanCategoryId, groups, g))
            continue;
        const qint64 id = Int(groups, g, groupKey);
        QTreeWidgetItem *item = AddGroup(id, Text(groups, g, u"name"), Text(groups, g, u"currency"));
        std::unique_ptr<TbuRecordSet> in = plans->CreateFilteredSet(AGroupKey, std::initializer_list<QVariant>{id});
        for (int m = 0; m < in->Count(); ++m) {
            const TbuRecord p = (*in)[m];
            AddPlan(item, Int(plans, p, planKey), APlanText(plans, p), Period(plans, p));
        }
    }
}

// ---- charge plans ----

TfrmSelectChargePlan::TfrmSelectChargePlan(QWidget *AOwner) : TfrmSelectPlanBase(AOwner)
{
    setObjectName(QStringLiteral("frmSelectChargePlan"));
    setWindowTitle(QStringLiteral("Выбор плана платежей"));
}

// The class test is passed in as AAccept, while currency and category are handled by the shared
// fill. A plan has no name column here: its caption joins the filled ones of sum, currency and
// note with "; " and skips the empty ones, so no stray separators appear.
void TfrmSelectChargePlan::FillTree()
{
    FillGroupsWithPlans(
        "charge_plan_groups", "charge_plans", QStringLiteral("charge_plan_group_id"), QStringLiteral("charge_plan_id"),
        _Currency, _PlanCategoryId,
        [this](TbuDataContainer *C, TbuRecord G) {
            const QString cls = Text(C, G, u"service_class");
            return _ServiceClass.isNull() || cls.isEmpty() || cls == QString(_ServiceClass);
        },
        [](TbuDataContainer *C, TbuRecord P) {
            QStringList parts;
            for (const char16_t *f : {u"qty_sum", u"$currency", u"note"})
                if (const QString t = Text(C, P, f); !t.isEmpty())
                    parts << t;
            return parts.join(QStringLiteral("; "));
        });
}

void TfrmSelectChargePlan::Preselect()
{
    FocusChoice(_ChargeGroupID, _SubTableID);
}

// Each row of this tree belongs to a group, so a group of 0 means that no row is focused; the
// stored ids then stay unchanged and the base handler is not called. A focused group row gives a
// plan id of 0, which stands for the whole group.
void TfrmSelectChargePlan::btOKClick()
{
    qint64 group = 0, plan = 0;
    FocusedChoice(group, plan);
    if (group == 0)
        return;
    _ChargeGroupID = group;
    _SubTableID = plan;
    TfrmSelectPlanBase::btOKClick();
}

// ---------------------------------------------------------------- the choice of a service's plan group

namespace {

// The remembered choices of the dialogs, by plan kind.
qint64 (&LastPlanGroups())[5]
{
    // Zeroed at start and kept until the program ends. The function returns the array by reference
    // so that callers can write into it; a TPlanType value used as an index must stay below 5.
    static qint64 groups[5] = {};
    return groups;
}

// Does what the dialogs' Container does, for code that runs outside a dialog.
TbuDataContainer *LoadedContainer(const QString &Name)
{
    TbuDataContainer *c = CurrentDatabase()->GetContainer(Name);
    c->SQLCheckUp(true, false);
    return c;
}

// The payment-scheme switch of the global parameters.
bool UsingPaymentScheme()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("g_use_payment_scheme"), false);
}

} // namespace

// Gives 0 when no group of this kind has been chosen or remembered yet.
qint64 TPlanGroupChoice::RememberedPlanGroup(TPlanType PlanType)
{
    return LastPlanGroups()[PlanType];
}

void TPlanGroupChoice::Remember(TPlanType PlanType, qint64 PlanGroupID)
{
    if (PlanType != ttNone)
        LastPlanGroups()[PlanType] = PlanGroupID;
}

void TPlanGroupChoice::Forget()
{
    // The loop variable must be a reference; a copy would leave the stored ids untouched.
    for (qint64 &g : LastPlanGroups())
        g = 0;
}

bool TPlanGroupChoice::CheckCorrectDateRange(QObject *Owner, TbuDataContainer *AContainer, const QString &AFieldName,
                                             qint64 AFieldValue, TDateTime &BeginDt, TDateTime &EndDt,
                                             const QString &StrPlan)
{
    // The range check itself is in TPlanRoutines; this adds the way to ask the user. OK in the
    // message box answers true, while Cancel or closing the box answers false. BeginDt and EndDt
    // are passed on by reference.
    return TPlanRoutines::CheckCorrectDateRange(AContainer, AFieldName, AFieldValue, BeginDt, EndDt, StrPlan,
                                               [Owner](const QString &Question) {
                                                   return MsgBox(Owner, Question, QString(), MB_OKCANCEL | MB_ICONQUESTION)
                                                          == IDOK;
                                               });
}

// Picks a group and possibly a plan in it, then checks the dates. Cancelling the dialog leaves the
// group and plan ids as they were. After OK they are written and the group is remembered before
// the dates are checked, so a false result can come with the new ids already in place.
bool TPlanGroupChoice::SelectPlanGroup(QObject *Owner, TPlanType PlanType, QChar ServiceClass, QChar AccountingType,
                                       qint64 ZoneGroupID, qint64 PlanCategoryId, const QString &Currency,
                                       qint64 ServiceGroupID, qint64 &PlanGroupID, TDateTime &BeginDt, TDateTime &EndDt,
                                       qint64 &SubTableID, qint32 Is_Auto_Charge_Plan)
{
    if (PlanType == ttNone)
        return false;
    // A zero begin means today at midnight, as an invalid QTime next to a valid date gives 00:00.
    // The value goes into the caller's variable, also when the dialog is then cancelled.
    if (BeginDt == 0)
        BeginDt = QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime()));
    // The caller's own group wins over the remembered one: with PlanGroupID 0 and 12 remembered,
    // the dialog opens on group 12.
    const qint64 group = PlanGroupID > 0 ? PlanGroupID : LastPlanGroups()[PlanType];
    switch (PlanType) {
    case ttTariffPlan: {
        TfrmSelectTariffPlan f;
        f._ServiceClass = ServiceClass;
        f._TariffGroupID = group;
        f._ZoneGroupID = ZoneGroupID;
        f._PlanCategoryId = PlanCategoryId;
        f._Currency = Currency;
        f._SelectMode = smGroup;
        f._ServiceGroupID = ServiceGroupID;
        f._TariffPlanID = SubTableID;
        if (f.ShowModal() != mrOk)
            return false;
        PlanGroupID = LastPlanGroups()[PlanType] = f._TariffGroupID;
        SubTableID = f._TariffPlanID;
        // The dates are compared with the group's memberships as a whole, also when a single plan
        // in it was chosen.
        return CheckCorrectDateRange(Owner, LoadedContainer(QStringLiteral("tariff_groups")), QStringLiteral("tariff_plan_group_id"),
                                     PlanGroupID, BeginDt, EndDt, QStringLiteral("группы тарифных планов"));
    }
    case ttChargePlan: {
        TfrmSelectChargePlan f;
        f._AccountingType = AccountingType;
        f._ChargeGroupID = group;
        f._Currency = Currency;
        f._PlanCategoryId = PlanCategoryId;
        f._SubTableID = SubTableID;
        f._ServiceClass = ServiceClass;
        // Outside the payment scheme the argument is ignored and the dialog keeps its own default.
        if (UsingPaymentScheme())
            f._Is_Auto = Is_Auto_Charge_Plan != 0;
        if (f.ShowModal() != mrOk)
            return false;
        PlanGroupID = LastPlanGroups()[PlanType] = f._ChargeGroupID;
        SubTableID = f._SubTableID;
        TbuDataContainer *plans = LoadedContainer(QStringLiteral("charge_plans"));
        // A chosen plan is checked by its own id; with SubTableID 0 the check covers the plans of
        // the whole group.
        if (SubTableID != 0)
            return CheckCorrectDateRange(Owner, plans, QStringLiteral("charge_plan_id"), SubTableID, BeginDt, EndDt,
                                         QStringLiteral("плана периодического платежа"));
        return CheckCorrectDateRange(Owner, plans, QStringLiteral("charge_plan_group_id"), PlanGroupID, BeginDt, EndDt,
                                     QStringLiteral("группы планов периодических платежей"));
    }
    case ttDiscountPlan:
    case ttMinPayPlan:
        // Their pickers are above this module (TPlanKindChoice).
        return false;
    case ttNone:
        break;
    }
    return false;
}

// The variant without dates: it returns just the group, drops the plan chosen inside it and makes
// no range check.
bool TPlanGroupChoice::SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                                       qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID,
                                       qint64 &PlanGroupID)
{
    const qint64 group = PlanGroupID > 0 ? PlanGroupID : LastPlanGroups()[PlanType];
    qint64 chosen = 0;
    switch (PlanType) {
    case ttTariffPlan: {
        TfrmSelectTariffPlan f;
        f._ServiceClass = ServiceClass;
        f._TariffGroupID = group;
        f._ZoneGroupID = ZoneGroupID;
        f._PlanCategoryId = PlanCategoryId;
        f._Currency = Currency;
        f._SelectMode = smGroup;
        f._ServiceGroupID = ServiceGroupID;
        if (f.ShowModal() != mrOk)
            return false;
        chosen = f._TariffGroupID;
        break;
    }
    case ttChargePlan: {
        TfrmSelectChargePlan f;
        f._AccountingType = AccountingType;
        f._ChargeGroupID = group;
        f._Currency = Currency;
        f._PlanCategoryId = PlanCategoryId;
        if (f.ShowModal() != mrOk)
            return false;
        chosen = f._ChargeGroupID;
        break;
    }
    case ttDiscountPlan:
    case ttMinPayPlan:
        // Their pickers are above this module (TPlanKindChoice).
        return false;
    case ttNone:
        return false;
    }
    // Reached only after a confirmed dialog, since the other branches have returned false;
    // PlanGroupID and the remembered group change together here.
    PlanGroupID = LastPlanGroups()[PlanType] = chosen;
    return true;
}
