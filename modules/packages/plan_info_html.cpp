/*
 * Renders a plan group and its dated plans as HTML, reading names and rows from the data
 * containers. PlanInfoToHtml builds the surrounding page with the service class, the accounting
 * type and a link for choosing a plan, then appends what PlanGroupInfoToHtml returns. That
 * function picks its containers, key and columns from a table indexed by plan kind, finds the
 * group, collects its plans and writes one table row per plan. Without the whole-page flag both
 * give bare rows, which the caller has to put into a table of its own.
 */
#include "packages/plan_info_html.h"

#include "containers/container_database.h"
#include "session/session.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace {

struct TPlanKindTable
{
    // GroupKey is looked up in both containers: it finds the group in Groups and selects the
    // group's rows in Plans, so both need a field of that name. The column lists are split at ';'
    // by Columns.
    TPlanType Kind;
    const char *Groups, *GroupKey, *GroupColumns, *Plans, *PlanColumns;
};

// A kind without an entry here, such as ttNone, renders as an empty string. A new kind also needs
// its id field in the PlanID choice of PlanGroupInfoToHtml, or a chosen plan won't narrow the
// rows.
const TPlanKindTable kPlanKinds[] = {
    {ttTariffPlan, "tariff_plan_groups", "tariff_plan_group_id", "name", "tariff_groups",
     "$period;$tariff_plan_name;$tariff_plan_curr"},
    {ttChargePlan, "charge_plan_groups", "charge_plan_group_id", "name", "charge_plans",
     "$date_range;note;qty_sum;$currency;$period_name;wires_range"},
    {ttDiscountPlan, "discount_plan_groups", "discount_plan_group_id", "name", "discount_plans",
     "$date_range;$discount_method_name;$currency;$period_name"},
    {ttMinPayPlan, "minpaymt_plan_groups", "minpaymt_plan_group_id", "name", "minpaymt_plans",
     "$date_range;note;qty_sum;$currency;$period_name"},
};

const TPlanKindTable *KindTable(TPlanType K)
{
    for (const TPlanKindTable &t : kPlanKinds)
        if (t.Kind == K)
            return &t;
    return nullptr;
}

// Gives nullptr when there is no current database, so callers test the result before use.
TbuDataContainer *SessionContainer(const char *Name)
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(QString::fromLatin1(Name)) : nullptr;
}

QString Esc(const QString &S)
{
    return S.toHtmlEscaped();
}

// The fields of a ';'-list; an empty or absent name stays an empty column, ignored fields are left out.
QList<TbuField *> Columns(TbuDataContainer *C, const QString &List)
{
    QList<TbuField *> out;
    for (const QString &name : List.split(u';')) {
        if (name.isEmpty()) {
            // A null entry holds the position, so the later columns stay under their captions; an
            // ignored field takes no position and the later ones move left.
            out << nullptr;
            continue;
        }
        TbuField *f = C->FindField(name);
        if (!f)
            out << nullptr;
        else if (!f->IsIgnored())
            out << f;
    }
    // Empty columns at the end are dropped: "$period;name;currency;" splits into four names, the
    // last one empty, and leaves three columns if the fields exist and none is ignored.
    while (!out.isEmpty() && !out.last())
        out.removeLast();
    return out;
}

} // namespace

QString PlanColumnCaption(TbuField *F)
{
    if (!F)
        return QString();
    // A caption equal to the field name counts as no caption. Names missing from the fallback
    // table too are shown as they are.
    if (!F->Caption().isEmpty() && F->Caption() != F->Name())
        return F->Caption();
    // Plan columns the metadata gives no caption.
    static const QHash<QString, QString> fallback = {
        {QStringLiteral("$date_range"), QStringLiteral("Период действия")}, {QStringLiteral("$period"), QStringLiteral("Период действия")},
        {QStringLiteral("note"), QStringLiteral("Примечание")}, {QStringLiteral("qty_sum"), QStringLiteral("Сумма")},
        {QStringLiteral("$currency"), QStringLiteral("Валюта")}, {QStringLiteral("$tariff_plan_curr"), QStringLiteral("Валюта")},
        {QStringLiteral("currency"), QStringLiteral("Валюта")},
        {QStringLiteral("$tariff_plan_name"), QStringLiteral("Тарифный план")}, {QStringLiteral("$period_name"), QStringLiteral("Период")},
        {QStringLiteral("$discount_method_name"), QStringLiteral("Метод скидки")}, {QStringLiteral("wires_range"), QStringLiteral("Ресурсы")},
        {QStringLiteral("name"), QStringLiteral("Название")}};
    return fallback.value(F->Name(), F->Name());
}

namespace {

QString Caption(TbuField *F)
{
    return PlanColumnCaption(F);
}

// The text starts with a space because it goes inside an opening td tag; a null field gets no
// attribute.
QString Align(TbuField *F)
{
    return F && F->Align() == taRightJustify ? QStringLiteral(" align=right") : QString();
}

QString Display(TbuField *F, TbuRecord R)
{
    return F && R ? Esc(F->GetDisplayText(R, QString())) : QString();
}

// Looks up the name for a one-character code. A null code, an absent container or field and an
// unknown code all give an empty string, on which PlanInfoToHtml leaves the row out.
QString NameOf(const char *Container, const char *Key, QChar Value)
{
    if (Value.isNull() || Value == QChar(0))
        return QString();
    TbuDataContainer *c = SessionContainer(Container);
    if (!c)
        return QString();
    c->SQLCheckUp(false, false);
    TbuField *key = c->FindField(QString::fromLatin1(Key)), *name = c->FindField(QStringLiteral("name"));
    TbuRecord r = nullptr;
    if (!key || !name || !c->Locate(key, QVariant(QString(Value)), r))
        return QString();
    return name->GetDisplayText(r, QString());
}

} // namespace

QString PlanGroupInfoToHtml(const TPlanInfo &PI, bool AWholePage, const QString &APlanColumns)
{
    const TPlanKindTable *k = KindTable(PI.PlanType);
    // No kind or no group chosen gives an empty string, while a group that can't be found gives
    // the message text, without table markup.
    if (!k || PI.PlanGroupID <= 0)
        return QString();
    TbuDataContainer *groups = PI.GroupCont ? PI.GroupCont : SessionContainer(k->Groups);
    TbuDataContainer *plans = PI.PlanCont ? PI.PlanCont : SessionContainer(k->Plans);
    const QString notFound = Esc(QStringLiteral("( Группа планов не найдена )"));
    if (!groups || !plans)
        return notFound;
    // Only containers taken from the session are checked up here; those handed over in PI are used
    // in the state the caller left them.
    if (!PI.GroupCont)
        groups->SQLCheckUp(true, false);
    if (!PI.PlanCont)
        plans->SQLCheckUp(true, false);
    TbuField *groupKey = groups->FindField(QString::fromLatin1(k->GroupKey));
    TbuRecord g = nullptr;
    if (!groupKey || !groups->Locate(groupKey, QVariant(PI.PlanGroupID), g))
        return notFound;

    // The caller's column list wins. Otherwise a tariff plan handed over as a record has its own
    // list, and the rest use the list of their kind.
    const QString planList = !APlanColumns.isEmpty()                  ? APlanColumns
                             : PI.PlanType == ttTariffPlan && PI.PlanR ? QStringLiteral("$period;name;currency;")
                                                                       : QString::fromLatin1(k->PlanColumns);
    const QList<TbuField *> gcols = Columns(groups, QString::fromLatin1(k->GroupColumns)), pcols = Columns(plans, planList);
    // The wider list sets the width. With one group column and three plan columns n is 3, and the
    // group row spans 4 cells, the extra one being the narrow indent cell before the plans.
    const int n = int(qMax(gcols.size(), pcols.size()));

    QString s;
    if (AWholePage) {
        s += QStringLiteral("<table width=100% border=0 cellspacing=0 cellpadding=3><tr bgcolor=\"#ffffe0\">");
        for (int i = 0; i < n; ++i) {
            if (i == 0) {
                s += QStringLiteral("<td colspan=2>Название</td>");
                continue;
            }
            TbuField *f = i < gcols.size() && gcols[i] ? gcols[i] : i < pcols.size() ? pcols[i] : nullptr;
            s += QStringLiteral("<td %1>%2</td>").arg(Align(f), Esc(Caption(f)));
        }
        s += QStringLiteral("</tr>");
        TbuField *first = gcols.isEmpty() ? nullptr : gcols[0];
        // The alignment and the name go into one arg call, so a "%3" inside a group name isn't
        // taken for a placeholder.
        s += QStringLiteral("<tr bgcolor=\"#f0fff0\"><td colspan=%1 %2><b>%3</b></td></tr>").arg(n + 1).arg(Align(first), Display(first, g));
    }

    QList<TbuRecord> rows;
    if (PI.PlanR) {
        // A record handed over is shown alone, without comparing its group or id. It is read
        // through the fields of plans, so it has to belong to that container.
        rows << PI.PlanR;
    } else if (TbuField *planKey = plans->FindField(QString::fromLatin1(k->GroupKey))) {
        // A chosen plan of the group narrows the rows to it.
        TbuField *one = nullptr;
        // Discount plans have no id field here, so PlanID doesn't narrow them and the whole group
        // is listed. The same happens when the id field isn't found.
        if (PI.PlanID > 0)
            one = PI.PlanType == ttTariffPlan   ? plans->FindField(QStringLiteral("tariff_plan_id"))
                  : PI.PlanType == ttChargePlan ? plans->FindField(QStringLiteral("charge_plan_id"))
                  : PI.PlanType == ttMinPayPlan ? plans->FindField(QStringLiteral("minpaymt_plan_id"))
                                                : nullptr;
        for (int i = 0; i < plans->Records()->RecordCount(); ++i) {
            TbuRecord r = plans->Records()->At(i);
            if (planKey->AsInt64(r) == PI.PlanGroupID && (!one || one->AsInt64(r) == PI.PlanID))
                rows << r;
        }
        // Newest plans come first; plans with equal begin dates keep the container's order.
        if (TbuField *begin = plans->FindField(QStringLiteral("begin_dt")))
            std::stable_sort(rows.begin(), rows.end(),
                             [begin](TbuRecord a, TbuRecord b) { return begin->AsDatetime(a) > begin->AsDatetime(b); });
    }
    for (int r = 0; r < rows.size(); ++r) {
        s += QStringLiteral("<tr>");
        // The indent cell is written once and spans all plan rows, so the later rows must not
        // repeat it. A group without plans shows only its header and name.
        if (r == 0 && AWholePage)
            s += QStringLiteral("<td rowspan=%1 width=16 bgcolor=\"#f0fff0\">&nbsp;</td>").arg(rows.size());
        for (int i = 0; i < n; ++i) {
            TbuField *f = i < pcols.size() ? pcols[i] : nullptr;
            if (!f)
                s += QStringLiteral("<td>&nbsp</td>");
            else if (i > 0 || AWholePage)
                s += QStringLiteral("<td %1>%2</td>").arg(Align(f), Display(f, rows[r]));
            else
                s += QStringLiteral("<td %1 style=\"width:15em\">%2</td>").arg(Align(f), Display(f, rows[r]));
        }
        s += QStringLiteral("</tr>");
    }
    if (AWholePage)
        s += QStringLiteral("</table>");
    return s;
}

QString PlanInfoToHtml(const TPlanInfo &PI, bool AReadOnly, bool AWholePage)
{
    QString s;
    if (AWholePage) {
        s += QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>");
        const QString className = NameOf("service_classes", "service_class", PI.ServiceClass);
        const QString accName = NameOf("accounting_types", "accounting_type", PI.AccountingType);
        // With no plan kind and editing allowed, only the link is written. In read-only mode the
        // table appears even without a kind, but the link is left out.
        if (PI.PlanType != ttNone || AReadOnly) {
            s += QStringLiteral("<table width=100% border=0>");
            if (!className.isEmpty())
                s += QStringLiteral("<tr><td width=20%><li>Класс услуги</td><td><b>") + Esc(className) + QStringLiteral("</b></td></tr>");
            if (!accName.isEmpty())
                s += QStringLiteral("<tr><td><li>Тип расчета</td><td><b>") + Esc(accName) + QStringLiteral("</b></td></tr>");
            if (!AReadOnly)
                s += QStringLiteral("<tr><td colspan=2 align=right><a href=\"1\">Выбрать план</a>");
            s += QStringLiteral("</table>");
        } else {
            s += QStringLiteral("<a href=\"1\">Выбрать план</a>");
        }
    }
    // For PlanType ttNone this adds nothing, so the page ends after the link or the names.
    s += PlanGroupInfoToHtml(PI, AWholePage);
    if (AWholePage)
        s += QStringLiteral("</body></html>");
    return s;
}
