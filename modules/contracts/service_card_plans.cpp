// The service card's type and its plans page: the packages and plan groups shown as a page, and
// the commands on its plans (see service_card.h).
#include "contracts/service_card.h"
#include "contracts/service_card_fields.h"
#include "packages/plan_pickers.h"
#include "packages/plan_info_html.h"
#include "tariffs/plan_group_dialog.h"
#include "contracts/address_card_fields.h"
#include "ui/data_module.h"
#include "ui/card_save.h"

#include "clientcard/contracts_list_routines.h"
#include "contracts/lock_history.h"
#include "clientcard/marked_contracts.h"
#include "contracts/serv_wire_links.h"
#include "contracts/data/service_checks.h"
#include "contracts/data/service_card_routines.h"
#include "clientcard/data/closed_resources.h"
#include "accounts/service_accounts.h"
#include "tariffs/tariff_methods.h"
#include "packages/tariff_options.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace service_card_fields;

namespace {

// Names, captions and currencies come from data; without escaping, a less-than sign in a plan name
// would start a tag in the page.
QString Esc(const QString &S)
{
    return S.toHtmlEscaped();
}

// Escapes the text itself, so callers pass it plain; text escaped beforehand would show its
// entities literally.
QString ErrorLine(const QString &Text)
{
    return QStringLiteral("<ul><li><font color=red><b>%1</b></font></ul>").arg(Esc(Text));
}

// Content goes in as it stands, so it must already be escaped HTML.
QString HtmlPage(const QString &Content)
{
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                          "<body>")
           + Content + QStringLiteral("</body></html>");
}

} // namespace

// Both views call this first, because it fills FServiceTypeInfo, whose accounting type selects the
// plans they show. Error means the view cannot be built. Table carries a milder remark that
// PackageView prints in italics and PlanGroupView replaces with its own check of FPlanType. With
// no type chosen (id 0 or below) neither text is set.
void TfrmService::ReadServiceType(QString &Error, QString &Table)
{
    // Cleared before the lookup, so a failed or skipped one leaves dashes and null codes, not the
    // values of the type shown before.
    FServiceTypeInfo = {};
    FServiceClassName = FAccountingTypeName = FCallTypeNames = QStringLiteral("-");
    const qint64 typeId = FieldId("service_type_id");
    TbuDataContainer *types = DMContainer("service_types");
    if (typeId > 0) {
        TbuRecord t = nullptr;
        if (!types->Locate(types->FieldByName(QStringLiteral("service_type_id")), QVariant(typeId), t)) {
            Error = QStringLiteral("Не найден тип услуги");
        } else {
            // A column that is absent or null gives a null QChar, so the codes below can be read
            // without further checks.
            auto ch = [&](const char *f) {
                TbuField *fl = types->FindField(QString::fromLatin1(f));
                return fl && !fl->IsNull(t) ? fl->AsChar(t) : QChar();
            };
            FServiceTypeInfo = {ch("service_class"), ch("accounting_type"), QChar(), ch("value_type")};
            // Assigned only once the type row is found; PlanGroupView therefore sets FPlanType to
            // ttNone before calling, so that a plan type from an earlier redraw does not linger.
            FPlanType = TPlanRoutines::GetPlanTypeForAccType(FServiceTypeInfo.AccountingType);
            if (FPlanType == ttNone)
                Table = QStringLiteral("Для типа расчета услуги не задана таблица планов");
            const QString group = FServiceGroupsContainer->FieldByName(QStringLiteral("name"))->AsString(FrServiceGroup);
            setWindowTitle(QStringLiteral("Услуга") + QStringLiteral(": ")
                           + types->FieldByName(QStringLiteral("name"))->AsString(t) + QStringLiteral(" (") + group
                           + QStringLiteral(")"));
            FServiceClassName = types->FieldByName(QStringLiteral("$service_class_name"))->GetDisplayText(t, QString());
            FAccountingTypeName = types->FieldByName(QStringLiteral("$accounting_type_name"))->GetDisplayText(t, QString());
            TbuField *calls = types->FindField(QStringLiteral("call_types"));
            FCallTypeNames = calls && !calls->IsNull(t) ? calls->AsString(t) : QString();
            // The classes are compared only when the group has one; a group with a null class
            // accepts a type of any class.
            if (!FGroupServiceClass.isNull() && FGroupServiceClass != FServiceTypeInfo.ServiceClass)
                Error = QStringLiteral("Класс услуги в группе услуг и типе услуги не совпадают.");
        }
    }
    // Evaluated on every path, also after a failed lookup, when it works on the cleared accounting
    // type. The additional quantity can be edited only where the type is charged by a tariff plan.
    const bool tariff = TPlanRoutines::GetPlanTypeForAccType(FServiceTypeInfo.AccountingType) == ttTariffPlan;
    edAddQty->setEnabled(tariff);
    lblAddQty->setEnabled(tariff);
}

// Returns the table without its closing tag: PlanGroupView still adds a row of links to it, and
// each caller closes it. Call ReadServiceType first, since the names shown are the ones it stored.
QString TfrmService::TypeTable() const
{
    TbuDataContainer *types = DMContainer("service_types");
    auto row = [](const QString &caption, const QString &value) {
        return QStringLiteral("<tr><td><li>") + Esc(caption) + QStringLiteral("</td><td><b>") + Esc(value)
               + QStringLiteral("</b></td></tr>");
    };
    QString s = QStringLiteral("<table width=100% border=0>");
    s += row(Caption(types->FieldByName(QStringLiteral("$service_class_name"))) + QStringLiteral(":"), FServiceClassName);
    s += row(Caption(types->FieldByName(QStringLiteral("$accounting_type_name"))) + QStringLiteral(":"), FAccountingTypeName);
    // Both an empty text (the type has no call types) and the dash (no type was read) leave this
    // row out.
    if (!FCallTypeNames.isEmpty() && FCallTypeNames != QLatin1String("-"))
        s += row(QStringLiteral("Доп. типы направлений:"), FCallTypeNames);
    return s;
}

// Builds the inner table of plans for one package. It relies on FServiceTypeInfo from
// ReadServiceType and may also select a currency in the combo, which RedrawPlans then copies to
// the record.
QString TfrmService::PackageDetails(const TSrvGrPackage &Package)
{
    struct TDetail
    {
        qint64 TypeId, Table, Sub;
        TDateTime Begin, End;
        QString Currency;
    };
    QList<TDetail> all;
    for (const TServiceCardRoutines::TPackageDetail &d :
         TServiceCardRoutines(Conn()).PackageDetails(Package.TariffPackageId, FServiceTypeInfo.AccountingType))
        all.append({d.TypeId, d.Table, d.Sub, d.Begin, d.End, d.Currency});
    const qint64 typeId = FieldId("service_type_id");
    QList<TDetail> shown;
    for (const TDetail &d : all)
        if (d.TypeId == typeId)
            shown << d;
    // Plans bound to this service type take precedence; those with type id 0 serve as the general
    // case and are used only when there are none. For type 7 and details with types 7, 0 and 9,
    // only the first is shown; with 0 and 9, only the one with 0.
    if (shown.isEmpty())
        for (const TDetail &d : all)
            if (d.TypeId == 0)
                shown << d;
    QString s = QStringLiteral("<table width=100% border=0 bgcolor=\"#FFFFF0\"><tr bgcolor=\"#E0E0C0\">"
                               "<td width=\"16em\">Период действия</td><td>Наименование плана</td><td>Валюта</td></tr>");
    for (const TDetail &d : shown) {
        const QString chosen = FwrCurrency ? FwrCurrency->CurrentValueStr() : QString();
        // A chosen currency hides plans in other currencies; with none chosen they are all listed.
        if (!chosen.isEmpty() && d.Currency != chosen)
            continue;
        // A single plan leaves no choice of currency, so it is preselected. With two or more plans
        // the user has to pick, and a read-only combo is left alone.
        if (chosen.isEmpty() && shown.size() == 1 && FwrCurrency && !FwrCurrency->IsReadOnly())
            FwrCurrency->Locate(d.Currency);
        const TPlanInfo info = TPlanRoutines::GetPlanInfo(FServiceTypeInfo.AccountingType, d.Table, d.Sub, false);
        s += QStringLiteral("<tr><td>") + Esc(Range(d.Begin, d.End)) + QStringLiteral("</td><td>") + Esc(info.Name)
             + QStringLiteral("</td><td>") + Esc(d.Currency) + QStringLiteral("</td></tr>");
    }
    return s + QStringLiteral("</table>");
}

// Builds the page for a service whose plans come from the group's packages. The checks run in the
// order the user fills the card: type, begin date, then consistency of type and group. The first
// one that fails is the whole page.
QString TfrmService::PackageView()
{
    if (FieldId("service_type_id") <= 0)
        return ErrorLine(QStringLiteral("Укажите тип услуги"));
    TbuField *begin = F("begin_dt");
    // A begin date can be missing in two ways, as null or as zero. RedrawPlans has already put the
    // edited date into the record, so the record is what gets tested.
    if (begin->IsNull(FRecord) || begin->AsDatetime(FRecord) == 0)
        return ErrorLine(QStringLiteral("Укажите дату начала действия услуги"));
    QString error, table;
    ReadServiceType(error, table);
    if (!error.isEmpty())
        return ErrorLine(error);
    QString s = TypeTable() + QStringLiteral("</table>");
    if (!table.isEmpty())
        s += QStringLiteral("<i>") + Esc(table) + QStringLiteral("</i>");
    s += QStringLiteral("<br>");
    if (FSrvGrPack.isEmpty())
        return s + ErrorLine(QStringLiteral("Группа услуг не содержит тарификационные пакеты"));
    const bool manager = IsClassAvailable("TfrmTarPackManager");
    s += QStringLiteral("<table width=100% border=0 bgcolor=\"#EFE\"><tr bgcolor=\"#AEA\"><td><b>Название пакета</b></td>"
                        "<td><b>Период действия</b></td></tr>");
    for (const TSrvGrPackage &p : FSrvGrPack) {
        const QString name = QStringLiteral("<b>") + Esc(p.Name) + QStringLiteral("</b>");
        // A link carries the package id plus 3, because the small numbers are commands in the same
        // page: 1 chooses a plan, 2 creates one. Package 40 becomes link 43, and
        // htPlansHotSpotClick subtracts 3 to get 40 back. Change both places together. Without the
        // manager class the name is plain text.
        s += QStringLiteral("<tr><td>")
             + (manager ? QStringLiteral("<a href=\"%1\">%2</a>").arg(p.TariffPackageId + 3).arg(name) : name)
             + QStringLiteral("</td><td>") + Esc(p.DateRange) + QStringLiteral("</td></tr>");
        s += QStringLiteral("<tr><td colspan=2 style=\"padding-left:16px\">") + PackageDetails(p)
             + QStringLiteral("</td></tr>");
    }
    return s + QStringLiteral("</table>");
}

// Builds the page for a service with a plan group of its own. Apart from the HTML it leaves
// FPlanType set, which RedrawPlans needs right afterwards to find the group's currency.
QString TfrmService::PlanGroupView()
{
    FPlanType = ttNone;
    QString error, table;
    ReadServiceType(error, table);
    if (error.isEmpty() && FPlanType == ttNone)
        error = QStringLiteral("Неизвестная таблица планов");
    QString s;
    if (!error.isEmpty()) {
        s = ErrorLine(error);
    } else {
        s = TypeTable();
        if (FPlanType != ttNone && !IsReadonly) {
            s += QStringLiteral("<tr><td colspan=2 align=right><a href=\"1\">Выбрать план</a>");
            // Creating a plan is offered only for charge plans and only while no group is chosen
            // (FPlanGroupID below 1); a chosen group can only be replaced through the first link.
            if (FPlanType == ttChargePlan && FPlanGroupID < 1 && IsClassAvailable("TfrmFastChargePlan"))
                s += QStringLiteral(" | <a href=\"2\">Создать план</a>");
            s += QStringLiteral("</td></tr>");
        }
        s += QStringLiteral("</table>");
    }
    // Added after an error too, so the plan group now set stays visible below the message.
    TPlanInfo info;
    info.PlanType = FPlanType;
    info.PlanGroupID = FPlanGroupID;
    info.PlanID = FSubTableID;
    return s + PlanGroupInfoToHtml(info, true);
}

// Rebuilds the page and brings the record's currency into line with it. The order matters: edited
// dates go to the record, the view is built from the record, and the currency is settled last
// because building the view sets FPlanType and may preselect a currency.
void TfrmService::RedrawPlans()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor in its destructor, so the wait cursor also goes away when a view throws.
    struct TCursor
    {
        ~TCursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    // The view reads the row: the dates edited so far go into it first.
    for (const char *f : {"begin_dt", "end_dt"})
        if (TDataWrapper *w = FWrappers->WrapperByField(QString::fromLatin1(f)); w && !w->IsReadOnly()) {
            if (w->IsNull())
                w->Field()->SetNull(FRecord); // the required check belongs to the save
            else
                w->SaveValue(FRecord);
        }
    const bool automatic = IsAutomatic();
    TbuField *qtySum = F("qty_sum");
    // An absent, null or zero qty_sum counts as no balance. Once a sum has accumulated, the
    // currency it is held in must not be switched.
    const bool noBalance = !qtySum || qtySum->IsNull(FRecord) || qtySum->AsFloat(FRecord) == 0;
    cmbCurrency->setEnabled(automatic && noBalance && !IsReadonly);
    lblCurrency->setEnabled(cmbCurrency->isEnabled());
    QString content;
    TbuField *currency = F("currency");
    if (automatic) {
        content = PackageView();
        // Filled only when the record has none. The earlier currency wins over the combo's choice,
        // and LoadValue then makes the combo show what the record holds. This has to follow
        // PackageView, which may have preselected the currency of a single plan.
        if (FieldText("currency").isEmpty()) {
            if (!FOldCurrency.isEmpty()) {
                currency->SetAsString(FRecord, FOldCurrency);
                FwrCurrency->LoadValue(FRecord);
            } else if (!FwrCurrency->CurrentValueStr().isEmpty()) {
                currency->SetAsString(FRecord, FwrCurrency->CurrentValueStr());
            }
        }
    } else {
        content = PlanGroupView();
        // Uses the FPlanType that PlanGroupView has just determined, so it cannot move above that
        // call.
        const QString groupCurrency = TPlanRoutines::GetPlanGroupCurr(FPlanType, qint32(FPlanGroupID));
        // A plan group without a currency of its own leaves the service's currency as it is.
        if (!groupCurrency.isEmpty()) {
            currency->SetAsString(FRecord, groupCurrency);
            FwrCurrency->LoadValue(FRecord);
        }
    }
    htPlans->setHtml(HtmlPage(content));
}

// Links are bare numbers: 1 and 2 are commands, and anything above 3 is a package id plus 3. Text
// that is not a number becomes -1 and matches no branch.
void TfrmService::htPlansHotSpotClick(const QUrl &Target)
{
    bool ok = false;
    const int n = Target.toString().toInt(&ok);
    const int target = ok ? n : -1;
    if (target == 1)
        ChoosePlanGroup();
    else if (target == 2 && IsClassAvailable("TfrmFastChargePlan"))
        CreateFastChargePlan();
    else if (target > 3 && IsClassAvailable("TfrmTarPackManager")) {
        // The class is created by name, so this file does not depend on its header. If the object
        // is not a widget, the unique_ptr deletes it here.
        std::unique_ptr<QObject> made = TbvxClassRegistry::Create(QStringLiteral("TfrmTarPackManager"), this);
        if (auto *w = qobject_cast<QWidget *>(made.get())) {
            w->setProperty("TariffPackageId", qint64(target - 3));
            w->show();
            // The window is not modal and must outlive this function, so ownership is given up
            // once it is shown.
            made.release();
        }
    }
}

// Drives the dialog purely through property names and an invokable Prepare, since only its
// registered name is known here. A misspelt property would not fail to compile; the dialog would
// just not receive the value.
void TfrmService::CreateFastChargePlan()
{
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create(QStringLiteral("TfrmFastChargePlan"), this);
    auto *dialog = qobject_cast<QDialog *>(made.get());
    if (!dialog)
        return;
    TbuField *scheme = FServiceGroupsContainer->FindField(QStringLiteral("payment_scheme"));
    dialog->setProperty("GroupName", FieldText("$service_type_name"));
    dialog->setProperty("ServiceGroupID", FGroupID);
    dialog->setProperty("AccountingType", QVariant::fromValue(FServiceTypeInfo.AccountingType));
    dialog->setProperty("ServiceClass", QVariant::fromValue(FGroupServiceClass));
    // The editor's minimum date stands for no date, and is passed on as an invalid QDate.
    dialog->setProperty("Date1", edBegin->date() > edBegin->minimumDate() ? edBegin->date() : QDate());
    dialog->setProperty("Date2", edEnd->date() > edEnd->minimumDate() ? edEnd->date() : QDate());
    dialog->setProperty("IsAuto", ClientObjectsUsingPaymentScheme() && scheme && scheme->AsInteger(FrServiceGroup) == 2);
    // Prepare runs after the properties are set, and the hook after Prepare, so the hook can still
    // adjust the prepared dialog before it is shown.
    QMetaObject::invokeMethod(dialog, "Prepare");
    if (OnFastChargePlan)
        OnFastChargePlan(dialog);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Read while the dialog still exists; it is destroyed on return. The new group is set without
    // a sub-plan.
    const qint64 group = dialog->property("GroupID").toLongLong();
    if (group > 0)
        SetPlan(group, 0);
}

// Collects what narrows the choice, lets the user pick, and writes to the card only if the choice
// was confirmed.
void TfrmService::ChoosePlanGroup()
{
    // With no begin date the search starts from the current moment; a missing end date is passed
    // as 0, meaning open.
    TDateTime begin = edBegin->date() > edBegin->minimumDate() ? QDateTimeToDateTime(QDateTime(edBegin->date(), QTime(0, 0)))
                                                               : QDateTimeToDateTime(QDateTime::currentDateTime());
    TDateTime end = edEnd->date() > edEnd->minimumDate() ? QDateTimeToDateTime(QDateTime(edEnd->date(), QTime(0, 0))) : 0;
    TbuField *qtySum = F("qty_sum");
    // With a non-zero balance only the service's currency is acceptable; otherwise the empty text
    // puts no limit on it.
    const QString currency = qtySum && !qtySum->IsNull(FRecord) && qtySum->AsFloat(FRecord) != 0 ? FieldText("currency") : QString();
    TbuField *scheme = FServiceGroupsContainer->FindField(QStringLiteral("payment_scheme"));
    // The stored scheme counts from 1 and the index from 0: scheme 2 gives index 1. Where schemes
    // are not in use, or the field is absent, the index is 0.
    const qint32 schemeIndex = ClientObjectsUsingPaymentScheme() && scheme ? scheme->AsInteger(FrServiceGroup) - 1 : 0;
    TbuField *zone = FServiceGroupsContainer->FindField(QStringLiteral("zone_group_id"));
    const QVariant category = FprPlanCategory ? FprPlanCategory->AsVariant() : QVariant();
    qint64 group = FPlanGroupID, sub = FSubTableID;
    if (!TPlanKindChoice::SelectPlanGroup(DM.data(), FPlanType, FGroupServiceClass, FServiceTypeInfo.AccountingType,
                                          zone ? zone->AsInteger(FrServiceGroup) : 0,
                                          category.isValid() && !category.isNull() ? category.toLongLong() : 0,
                                          currency, FGroupID, group, begin, end, sub, schemeIndex))
        return;
    // Works with the end as it stands after the choice. An end on or after the begin goes into the
    // editor; an end of 0 changes nothing. With begin on day 10, end on day 5 and the editor on
    // day 20, the editor goes back to its minimum, that is, no end date.
    if (end != 0 && end >= begin)
        edEnd->setDate(DateTimeToQDateTime(end).date());
    else if (end != 0 && end < begin && edEnd->date() > DateTimeToQDateTime(end).date())
        edEnd->setDate(edEnd->minimumDate());
    SetPlan(group, sub);
}

// Copies the selection, or the whole page when nothing is selected, and then drops the selection
// so that the page does not stay highlighted.
void TfrmService::pmiCopyClick()
{
    if (!htPlans->textCursor().hasSelection())
        htPlans->selectAll();
    // QTextCursor separates paragraphs with U+2029, which other programs may not show as a line
    // break.
    QApplication::clipboard()->setText(htPlans->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    QTextCursor c = htPlans->textCursor();
    c.clearSelection();
    htPlans->setTextCursor(c);
}
