// The financial reports over all clients (see the header).
#include "pos_report_frame.h"
#include "payments/data/debtors_notify.h"

#include "base/global_config.h"
#include "base/time_utils.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/extra_columns.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/read_route.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/colors.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The settings section that DoInit reads the balance and decimal places switches from.
const char *const SetupSection = "setup";

QString Setup()
{
    return QString::fromLatin1(SetupSection);
}

// Passes a missing container on as a missing field, so callers can chain lookups and test one
// pointer at the end.
TbuField *Field(TbuDataContainer *C, const char *AName)
{
    return C ? C->FindField(QString::fromLatin1(AName)) : nullptr;
}

// The ids of the checked records as text; empty when none or all are checked (no filter).
QStringList CheckedIds(TfrmMultiselectWrapper *AList)
{
    QStringList out;
    // With 3 of 3 records checked the result is empty, with 2 of 3 it holds two ids. A full
    // selection thus means no filter at all, also for records that join the list later. The null
    // tests must come first, because the size test already uses the list.
    if (!AList || !AList->IdField() || qsizetype(AList->CheckedList().size()) >= AList->Records()->Count())
        return out;
    for (TbuRecord r : AList->CheckedList())
        if (r)
            out << AList->IdField()->AsString(r);
    return out;
}

// Checks the records whose ids are listed, as far as they still exist.
void CheckIds(TfrmMultiselectWrapper *AList, const QStringList &AIds)
{
    if (!AList || !AList->IdField())
        return;
    // Walking the records rather than the ids drops ids whose record is gone and keeps the order
    // of the list. An empty AIds ends in an empty check list, which CheckedIds reads as no filter.
    std::vector<TbuRecord> checked;
    for (int i = 0; i < AList->Records()->Count(); ++i)
        if (AIds.contains(AList->IdField()->AsString(AList->Records()->At(i))))
            checked.push_back(AList->Records()->At(i));
    AList->SetCheckedList(checked);
    // Called by hand so that whatever shows the choice, such as the caption of the branch button,
    // agrees with the restored set.
    if (AList->CallBack)
        AList->CallBack(AList);
}

// A drop-down list of the container's records under the button, or none without the container.
std::unique_ptr<TfrmMultiselectWrapper> MakeList(QWidget *AOwner, const QString &AContainer, const char *AId,
                                                 const char *ADisplay, QAbstractButton *AButton)
{
    TbuDataContainer *c = CurrentDatabase()->FindContainer(AContainer);
    // Both fields are needed: one gives the id to filter by, the other the text to show. The null
    // result is a normal outcome that the callers keep: DoLoadData then hides the button, and
    // CheckedIds gives no filter.
    if (!c || !Field(c, AId) || !Field(c, ADisplay))
        return nullptr;
    // The records are brought up before the list is built over them.
    c->SQLCheckUp(true, false);
    auto list = std::make_unique<TfrmMultiselectWrapper>(AOwner, c->Records(), Field(c, ADisplay));
    list->setObjectName(u"wr"_qs + AContainer);
    list->resize(220, 260);
    list->SetIdField(Field(c, AId));
    list->SetButton(AButton);
    return list;
}

} // namespace

// Shows or hides the start of the period while the end stays. The widget's own visibility is left
// alone; only its toolbar action changes.
void TframePosReport::ShowFromDate(bool AVisible)
{
    // A widget on a toolbar shows through its action: the start's editor and its label before it.
    const QList<QAction *> items = tbPeriod->actions();
    for (int i = 0; i < items.size(); ++i)
        if (tbPeriod->widgetForAction(items[i]) == FPeriod->dtFrom()) {
            items[i]->setVisible(AVisible);
            // Only a label directly before the editor is taken along; any other neighbour keeps
            // its visibility. The index test covers an editor that is the first item.
            if (i > 0 && qobject_cast<QLabel *>(tbPeriod->widgetForAction(items[i - 1])))
                items[i - 1]->setVisible(AVisible);
        }
}

// Creates a toolbar and puts it at position FBarAt of the frame's layout, then moves the position
// on, so bars stand in the order of the calls and above whatever was in the layout before. DoInit
// has to set FBarAt to its start value before the first call.
QToolBar *TframePosReport::AddBar(const char *AName)
{
    auto *tb = new QToolBar(this);
    tb->setObjectName(QString::fromLatin1(AName));
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(FBarAt++, tb);
    return tb;
}

TframePosReport::TframePosReport(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(u"framePosReport"_qs);
    // The question and the beep are held as callables, so DoRefresh does not depend on a dialog
    // directly. DoRefresh calls Confirm without testing it, so it must stay set; Beep may be
    // empty.
    Confirm = [this](const QString &AText) {
        return ConfirmationDlg(this, AText, {bvx_mbOK, bvx_mbCancel}) == mrOk;
    };
    Beep = [] { QApplication::beep(); };
}

TframePosReport::~TframePosReport() = default;

// DoInit and DoLoadData both ask here, so the button is offered and its list is filled for the
// same reports.
bool TframePosReport::HasCompanyFilter() const
{
    return FMode == prAllPayments || FMode == prAllBalance || FMode == prAllAccountBalance || FMode == prAllPrepayments;
}

// Fixes the kind of report. It has to run before DoInit, which chooses the container, the actions
// and the visible bars by FMode.
void TframePosReport::PreInit(TPosReport AMode)
{
    FMode = AMode;
    // The number of the kind makes the name differ between reports: kind 3 gives framePosReport3.
    // Renumbering the enum would therefore change the names.
    SetRegName(objectName() + QString::number(int(AMode)));
}

// Takes the client for a report on one client. Before the data is loaded it only stores the values
// for the first refresh to use; afterwards a different id rereads the report. The same id with a
// new name is stored without a refresh, so repeated calls are cheap.
void TframePosReport::PreLoad(qint64 AClientID, const QString &AClientName)
{
    // Compared before FClientID is overwritten; after the assignment the two would always be
    // equal.
    const bool changed = AClientID != FClientID;
    FClientID = AClientID;
    FClientName = AClientName;
    if (TPosReports::IsClientReport(FMode) && DataLoaded() && changed) {
        RefreshFramerCaption();
        Refresh();
    }
}

QString TframePosReport::GetCaption()
{
    const QString caption = TPosReports::Caption(FMode);
    // The name and the caption are joined as they are, so any separator has to be part of the
    // caption.
    return TPosReports::IsClientReport(FMode) ? FClientName + caption : caption;
}

// Reads an id from the current row. Zero stands for no row, no such field or a null value alike,
// which is why the callers test for greater than zero.
qint64 TframePosReport::CurrentId(const char *AFieldName) const
{
    // The cast is there for the CurrentRecord call; nothing is changed through it.
    auto *self = const_cast<TframePosReport *>(this);
    TbuRecord r = self->CurrentRecord();
    TbuField *f = Field(Container(), AFieldName);
    return r && f && !f->IsNull(r) ? f->AsInt64(r) : 0;
}

// Builds one jump action for the toolbar and the popup menu. AField names the id the jump needs;
// null means that a current row is enough. AGo gets the client's id and that id, or 0 without a
// field.
TbvxAction *TframePosReport::AddGoTo(const char *AName, const QString &ACaption, const char *AField,
                                     const std::function<void(qint64, qint64)> &AGo)
{
    auto *a = new TbvxAction(QString::fromLatin1(AName), ACaption, this);
    // The lambdas keep the AField pointer and not a copy of the text, so it must outlive the
    // action. The string literals passed by DoInit do.
    a->OnUpdate = [this, AField](TbvxAction *A) {
        A->setEnabled(DataLoaded() && CurrentRecord() && (!AField || CurrentId(AField) > 0));
    };
    a->OnExecute = [this, AField, AGo](TbvxAction *) {
        // The ids are read when the action runs, not when it is created, so the jump follows the
        // row that is current at that moment.
        GuardedCall([&] { AGo(CurrentId("client_id"), AField ? CurrentId(AField) : 0); });
    };
    tbData->addAction(a);
    if (pmData)
        pmData->addAction(a);
    return a;
}

void TframePosReport::DoInit()
{
    // A container that was set earlier is kept. Otherwise the kind of report names it, before the
    // base class initialises.
    if (!Container())
        SetContainer(CurrentDatabase()->FindContainer(TPosReports::ContainerName(FMode)));
    TswDataFrameWrapper::DoInit();
    AllowActions({acView, acRefresh}, true);

    FShowNullBalances = GlobalReadBoolean(Setup(), u"show_null_balances"_qs, false);
    FShowAccountsWithNullBalances = GlobalReadBoolean(Setup(), u"show_accounts_with_null_balances"_qs, true);
    // Two or four decimals; another stored value reads as two.
    FSumDecimalPlaces = GlobalReadInteger(Setup(), u"sum_decimal_places"_qs, 0) == 1 ? 1 : 0;

    // True for the reports over all clients; it decides on the client filter bar and on the jump
    // to a client.
    const bool all = !TPosReports::IsClientReport(FMode);
    // Needs no id field, so it is enabled on any current row. The test for C above zero then stops
    // a row without a client when the action runs.
    acGoToClient = AddGoTo("acGoToClient", u"Перейти к клиенту"_qs, nullptr,
                           [this](qint64 C, qint64) { if (OnGoToClient && C > 0) OnGoToClient(C); });
    acGoToClient->setVisible(all);
    // The account, payment and bill jumps pass the client's id on even when it is 0, so their
    // handlers have to accept that. The id of the target itself is above zero whenever OnUpdate
    // has enabled the action.
    acGoToAccount = AddGoTo("acGoToAccount", u"Перейти к балансовому счёту"_qs, "account_id",
                            [this](qint64 C, qint64 Id) { if (OnGoToAccount) OnGoToAccount(C, Id); });
    // Actions that do not suit the report are hidden rather than left out, so all the pointers are
    // set in every mode.
    acGoToAccount->setVisible(FMode == prAllPayments || FMode == prAllAccountBalance);
    acGoToPayment = AddGoTo("acGoToPayment", u"Перейти к платежу"_qs, "payment_doc_id",
                            [this](qint64 C, qint64 Id) { if (OnGoToPayment) OnGoToPayment(C, Id); });
    acGoToPayment->setVisible(FMode == prAllPayments);
    acGoToBill = AddGoTo("acGoToBill", u"Перейти к счету"_qs, "bill_id",
                         [this](qint64 C, qint64 Id) { if (OnGoToBill) OnGoToBill(C, Id); });
    acGoToBill->setVisible(FMode == prAllPaymentsByBills);
    acGoToClaim = AddGoTo("acGoToClaim", u"Перейти к обращению"_qs, "claim_id",
                          [this](qint64 C, qint64 Id) { if (OnGoToClaim && C > 0) OnGoToClaim(C, Id); });
    acGoToClaim->setVisible(FMode == prAllClaims);
    // The default action is the most specific jump of the report. The other reports over all
    // clients fall back to the client, and a report on one client gets no default here.
    switch (FMode) {
    case prAllPayments:
        SetDefaultAction(acGoToPayment);
        break;
    case prAllAccountBalance:
        SetDefaultAction(acGoToAccount);
        break;
    case prAllPaymentsByBills:
        SetDefaultAction(acGoToBill);
        break;
    case prAllClaims:
        SetDefaultAction(acGoToClaim);
        break;
    default:
        if (all)
            SetDefaultAction(acGoToClient);
    }

    auto *v = qobject_cast<QVBoxLayout *>(layout());
    // Bars are counted from the top of the layout, so the period bar created next comes first.
    FBarAt = 0;
    const auto bar = [this](const char *AName) { return AddBar(AName); };

    tbPeriod = bar("tbPeriod");
    lblPeriod = new QLabel(u"Период "_qs, tbPeriod);
    lblPeriod->setObjectName(u"lblPeriod"_qs);
    tbPeriod->addWidget(lblPeriod);
    cmbPeriod = new QComboBox(tbPeriod);
    cmbPeriod->setObjectName(u"cmbPeriod"_qs);
    // The action is kept because it, and not the combo box, controls the visibility on the
    // toolbar.
    QAction *cmbPeriodItem = tbPeriod->addWidget(cmbPeriod);
    FPeriod = new TswTBPeriod(tbPeriod);
    // The current setting until DoLoadState reads the saved period.
    FPeriod->SetPeriod(pdMonth);
    cmbPeriodItem->setVisible(false);
    // Fills the choice of date and brings it into view. The position of an item is what Params
    // passes on as DateKind, so the order of the words in the calls below is part of the query's
    // meaning: in the payments report, the second item gives 1.
    const auto items = [&](std::initializer_list<const char16_t *> AItems) {
        lblPeriod->setText(u"Период по дате "_qs);
        for (const char16_t *s : AItems)
            cmbPeriod->addItem(QString::fromUtf16(s));
        cmbPeriod->setCurrentIndex(0);
        cmbPeriodItem->setVisible(true);
    };
    if (FMode == prAllPayments || FMode == prAllPaySums)
        items({u"платежа", u"операции", u"поступления"});
    else if (FMode == prAllPaymentsByBills)
        items({u"платежа", u"выставления счета"});
    else if (FMode == prAllClaims)
        items({u"обращения", u"создания"});
    // The label's text ends in a space, so label and item join into one phrase. Both are read at
    // each call, so the hint follows the current item.
    const auto periodHint = [this] { cmbPeriod->setToolTip(lblPeriod->text() + cmbPeriod->currentText()); };
    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, periodHint);
    // The first item tells its date from the start, not only after a change.
    periodHint();
    if (FMode == prAllBalance || FMode == prAllAccountBalance)
        lblPeriod->setText(u"Период баланса"_qs);
    // Only the end date counts in this report; Params and UpdateTitle drop the start as well.
    if (FMode == prAllDebtsByPeriods)
        ShowFromDate(false);

    tbClientsFilter = bar("tbClientsFilter");
    tbClientsFilter->addWidget(new QLabel(u"Группа клиентов: "_qs, tbClientsFilter));
    cmbClientGroup = new QComboBox(tbClientsFilter);
    cmbClientGroup->setObjectName(u"cmbClientGroup"_qs);
    // The item's data is the group's id, and 0 stands for no restriction. DoLoadData appends the
    // real groups after this item.
    cmbClientGroup->addItem(u"( все группы )"_qs, qint64(0));
    tbClientsFilter->addWidget(cmbClientGroup);
    tbClientsFilter->addWidget(new QLabel(u" Тип: "_qs, tbClientsFilter));
    cmbClientType = new QComboBox(tbClientsFilter);
    cmbClientType->setObjectName(u"cmbClientType"_qs);
    // The data is the value of the query: -1 for everyone, 1 for natural persons, 0 for legal
    // entities. The settings store the position instead, so a change of order here would give
    // saved choices another meaning.
    cmbClientType->addItem(u"( все )"_qs, -1);
    cmbClientType->addItem(u"Физ. лица"_qs, 1);
    cmbClientType->addItem(u"Юр. лица"_qs, 0);
    tbClientsFilter->addWidget(cmbClientType);
    lblCompanyInfo = new QLabel(u" Филиал\\Реквизиты: "_qs, tbClientsFilter);
    lblCompanyInfo->setObjectName(u"lblCompanyInfo"_qs);
    btnCompanyInfoFilter = new QToolButton(tbClientsFilter);
    btnCompanyInfoFilter->setObjectName(u"btnCompanyInfoFilter"_qs);
    btnCompanyInfoFilter->setText(u"( все )"_qs);
    btnCompanyInfoFilter->setToolTip(u"Филиал\\Реквизиты компании"_qs);
    btnCompanyInfoFilter->setMinimumWidth(110);
    // addWidget returns the toolbar action, and the visibility is set on that. DoLoadData settles
    // it once it is known whether the list could be built.
    tbClientsFilter->addWidget(lblCompanyInfo)->setVisible(HasCompanyFilter());
    tbClientsFilter->addWidget(btnCompanyInfoFilter)->setVisible(HasCompanyFilter());
    lblAccountType = new QLabel(u" Тип бал. счета: "_qs, tbClientsFilter);
    lblAccountType->setObjectName(u"lblAccountType"_qs);
    btnAccountTypeFilter = new QToolButton(tbClientsFilter);
    btnAccountTypeFilter->setObjectName(u"btnAccountTypeFilter"_qs);
    btnAccountTypeFilter->setText(u"( все )"_qs);
    btnAccountTypeFilter->setMinimumWidth(110);
    // Hidden in every mode at first; DoLoadData shows the pair only after its list has been
    // created.
    tbClientsFilter->addWidget(lblAccountType)->setVisible(false);
    tbClientsFilter->addWidget(btnAccountTypeFilter)->setVisible(false);
    lblPersonalCommMan = new QLabel(u" Комм. менеджер объекта: "_qs, tbClientsFilter);
    lblPersonalCommMan->setObjectName(u"lblPersonalCommMan"_qs);
    btnPersonalCommManFilter = new QToolButton(tbClientsFilter);
    btnPersonalCommManFilter->setObjectName(u"btnPersonalCommManFilter"_qs);
    btnPersonalCommManFilter->setText(u"( все )"_qs);
    btnPersonalCommManFilter->setMinimumWidth(110);
    tbClientsFilter->addWidget(lblPersonalCommMan)->setVisible(false);
    tbClientsFilter->addWidget(btnPersonalCommManFilter)->setVisible(false);
    tbClientsFilter->setVisible(all);
    BuildKindBars();

    // This bar and the option bars below are built in every mode and merely hidden where they do
    // not apply. Params reads their boxes without testing for null, so none of them may be
    // skipped.
    tbBalanceOptions = bar("tbBalanceOptions");
    chbByContracts = new QCheckBox(u"В разрезе договоров"_qs, tbBalanceOptions);
    chbByContracts->setObjectName(u"chbByContracts"_qs);
    chbByContracts->setToolTip(u"Вывод баланса по договорам в отдельности"_qs);
    tbBalanceOptions->addWidget(chbByContracts);
    connect(chbByContracts, &QCheckBox::toggled, this, [this] { chbByContractsClick(); });
    tbBalanceOptions->setVisible(FMode == prAllBalance);

    tbPrepayments = bar("tbPrepayments");
    chbOnPeriod = new QCheckBox(u"За период"_qs, tbPrepayments);
    chbOnPeriod->setObjectName(u"chbOnPeriod"_qs);
    chbOnPeriod->setToolTip(u"Предоплаты за указанный период (не только на дату)"_qs);
    chbOnlyPaydSumNull = new QCheckBox(u"Без зачетов"_qs, tbPrepayments);
    chbOnlyPaydSumNull->setObjectName(u"chbOnlyPaydSumNull"_qs);
    chbOnlyPaydSumNull->setToolTip(u"Предоплаты без каких-либо зачетов"_qs);
    chbPrepaymentHistory = new QCheckBox(u"История оплат "_qs, tbPrepayments);
    chbPrepaymentHistory->setObjectName(u"chbPrepaymentHistory"_qs);
    chbPrepaymentHistory->setToolTip(u"история оплат авансовых платежей"_qs);
    chbOnlyPaid = new QCheckBox(u"Только зачтенные"_qs, tbPrepayments);
    chbOnlyPaid->setObjectName(u"chbOnlyPaid"_qs);
    chbOnlyPaid->setToolTip(u"только зачтенные (частично или полностью) за указанный период платежи"_qs);
    chbHavePaid = new QCheckBox(u"Также уже полностью зачтенные"_qs, tbPrepayments);
    chbHavePaid->setObjectName(u"chbHavePaid"_qs);
    chbHavePaid->setToolTip(u"выводить также уже полностью зачтенные до указанного периода платежи"_qs);
    for (QCheckBox *b : {chbOnPeriod, chbOnlyPaydSumNull, chbPrepaymentHistory, chbOnlyPaid, chbHavePaid})
        tbPrepayments->addWidget(b);
    // The start of the period matters only for a whole period; for prepayments as of a date, the
    // end alone is left on the bar.
    connect(chbOnPeriod, &QCheckBox::toggled, this, [this](bool On) {
        if (FMode == prAllPrepayments)
            ShowFromDate(On);
    });
    // These three boxes decide which of the others are enabled. chbHavePaid is left out because
    // nothing depends on it.
    for (QCheckBox *b : {chbOnlyPaydSumNull, chbPrepaymentHistory, chbOnlyPaid})
        connect(b, &QCheckBox::toggled, this, [this] { PrepaymentChecksChange(); });
    // No box has been toggled yet, so the enabled states are set once by hand.
    PrepaymentChecksChange();
    tbPrepayments->setVisible(FMode == prAllPrepayments);

    tbDebtsByPeriods = bar("tbDebtsByPeriods");
    tbDebtsByPeriods->addWidget(new QLabel(u"Режим: "_qs, tbDebtsByPeriods));
    cmbDebtsByPeriodsMode = new QComboBox(tbDebtsByPeriods);
    cmbDebtsByPeriodsMode->setObjectName(u"cmbDebtsByPeriodsMode"_qs);
    cmbDebtsByPeriodsMode->addItems({u"по договорам"_qs, u"по балансовым счетам"_qs});
    tbDebtsByPeriods->addWidget(cmbDebtsByPeriodsMode);
    connect(cmbDebtsByPeriodsMode, &QComboBox::currentIndexChanged, this, [this] { cmbDebtsByPeriodsModeChange(); });
    tbDebtsByPeriods->setVisible(FMode == prAllDebtsByPeriods);

    tbNotificationType = bar("tbNotificationType");
    tbNotificationType->addWidget(new QLabel(u"Тип уведомления: "_qs, tbNotificationType));
    cmbNotificationType = new QComboBox(tbNotificationType);
    cmbNotificationType->setObjectName(u"cmbNotificationType"_qs);
    // The data goes into the query as NotificationType, where -1 means both kinds.
    cmbNotificationType->addItem(u"( все )"_qs, -1);
    cmbNotificationType->addItem(u"Обзвон"_qs, 0);
    cmbNotificationType->addItem(u"Отсылка"_qs, 1);
    tbNotificationType->addWidget(cmbNotificationType);
    tbNotificationType->setVisible(FMode == prAllClientDebtsNotifications);
    // The results follow the notification jobs while they run.
    tbxRealTime = bar("tbxRealTime");
    chbRealTime = new QCheckBox(u"В реальном времени"_qs, tbxRealTime);
    chbRealTime->setObjectName(u"chbRealTime"_qs);
    chbRealTime->setToolTip(u"Отслеживать историю о ходе уведомления в реальном времени (по таймеру)"_qs);
    tbxRealTime->addWidget(chbRealTime);
    tbxRealTime->setVisible(FMode == prAllClientDebtsNotifications);
    tmRealTime = new QTimer(this);
    tmRealTime->setObjectName(u"tmRealTime"_qs);
    // Twenty seconds, the shortest interval used; the telephony option below can only lengthen it.
    tmRealTime->setInterval(20000);
    if (FMode == prAllClientDebtsNotifications) {
        // A call is not answered sooner than the telephony server waits for it.
        try {
            int wait = 0;
            TbuDBConnection *db = CurrentDBConnection();
            TPosReports::ReadInSavepoint(db, [&] { wait = TDebtorNotifyJob::CallOptions(db).value(u"waittime"_qs).toInt(); });
            // The option is in seconds and the timer in milliseconds: 45 gives 45000, while 10
            // gives 10000 and the 20000 stays. Zero, a negative number or text that is no number
            // leaves the interval alone.
            if (wait >= 1)
                tmRealTime->setInterval(std::max(tmRealTime->interval(), wait * 1000));
        } catch (const std::exception &) {
            // Options that do not fit their kinds leave the default interval.
        }
    }
    connect(chbRealTime, &QCheckBox::toggled, tmRealTime, [this](bool AOn) {
        if (AOn)
            tmRealTime->start();
        else
            tmRealTime->stop();
    });
    // A tick while a read is still on, or while a message or dialog is open over the window,
    // waits for the next one: the reads do not pile up, nor change the rows under the user.
    connect(tmRealTime, &QTimer::timeout, this, [this] {
        if (!FReading && !QApplication::activeModalWidget())
            Refresh();
    });

    pnlTotal = new QWidget(this);
    pnlTotal->setObjectName(u"pnlTotal"_qs);
    auto *h = new QHBoxLayout(pnlTotal);
    h->setContentsMargins(6, 2, 6, 2);
    h->addWidget(new QLabel(u"Итого:"_qs, pnlTotal));
    lblTotal = new QLabel(pnlTotal);
    lblTotal->setObjectName(u"lblTotal"_qs);
    QFont bold = lblTotal->font();
    bold.setBold(true);
    lblTotal->setFont(bold);
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(lblTotal, 1);
    // Appended at the end of the layout, whereas the bars are inserted from its top, so the totals
    // stay below the rows.
    if (v)
        v->addWidget(pnlTotal);
    pnlTotal->setVisible(FMode == prAllPayments || TPosReports::IsClientReport(FMode));

    // Read once for the life of the frame and passed on by Params with each read.
    if (FMode == prAllDebtsByPeriods)
        FCalcDebtMode = TPosReports::CalcDebtMode(CurrentDBConnection());
    if (TbuDataContainer *c = Container()) {
        // The container belongs to the database object and not to this frame, so rows from an
        // earlier use are dropped before anything is shown.
        c->Clear();
        if (FMode == prAllBalance) {
            const QString fmt = FSumDecimalPlaces == 1 ? u"###,###,##0.0000"_qs : u"###,###,##0.00"_qs;
            // The two balance columns follow the setting for decimal places that was read above,
            // so a changed setting takes effect when the report is next initialised.
            for (const char *name : {"balance_beg", "balance_end"})
                if (TbuField *f = Field(c, name))
                    f->SetFormat(fmt);
        }
    }
    // These come last because they use what was built above: the title reads the period controls,
    // and the totals write to lblTotal.
    HookStatePictures();
    UpdateTitle();
    UpdateTotals();
}

// Puts the state pictures, the cancellation text and the client colours into the tree. The
// existing text and paint handlers are wrapped and not replaced, so a second call would wrap them
// again; DoInit calls it once.
void TframePosReport::HookStatePictures()
{
    if (!vstData)
        return;
    // The state column draws the state as a picture (none for an untouched payment); its text
    // names a cancellation.
    TbuField *state = Field(Container(), "_state");
    if (state) {
        // The lists are static because the tree is given their address, which must stay valid as
        // long as any tree uses them. Position 0 is an empty icon, so the values 1 to 3 set by
        // MarkPaymentStates serve directly as positions.
        static const std::vector<QIcon> icons = {QIcon(), QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton),
                                                 QApplication::style()->standardIcon(QStyle::SP_MediaSeekForward),
                                                 QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton)};
        static const std::vector<QIcon> results = {QIcon(), QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                                   QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                                   QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton)};
        vstData->SetImages(FMode == prAllClientDebtsNotifications ? &results : &icons);
        vstData->OnGetImageIndex = [this, state](PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool &, int &Index) {
            if (Kind == ikState || !Wrapper() || Wrapper()->GetDataField(Column) != state)
                return;
            if (TbuRecord r = Wrapper()->GetNodeRecord(Node)) {
                const int v = state->AsInteger(r);
                // A value of 0, or one beyond the list, becomes -1, so no picture is chosen and
                // the list is never indexed out of range.
                Index = v > 0 && v < 4 ? v : -1;
            }
        };
    }
    // Rows of a client take the colour of the client's state.
    TbuField *clientState = Field(Container(), "client_state");
    // Copies of the handlers in place so far; the new ones call them first and then add their own
    // part.
    const auto text = vstData->OnGetText;
    const auto paint = vstData->OnPaintText;
    vstData->OnGetText = [this, state, text](PVirtualNode Node, TColumnIndex Column, TVSTTextType Type, QString &Text) {
        if (text)
            text(Node, Column, Type, Text);
        // Replaces the number of the state in the cell. StateText is empty for a row that is not
        // cancelled, so such a cell shows its picture alone, or nothing.
        if (state && Type == ttNormal && Wrapper() && Wrapper()->GetDataField(Column) == state)
            if (TbuRecord r = Wrapper()->GetNodeRecord(Node))
                Text = StateText(r);
    };
    vstData->OnPaintText = [this, clientState, paint](QPainter &P, PVirtualNode Node, TColumnIndex Column, TVSTTextType Type) {
        if (paint)
            paint(P, Node, Column, Type);
        // The focused row keeps the colour the earlier handler chose, so the client's colour does
        // not interfere with the highlight.
        if (!clientState || Type != ttNormal || Node == vstData->FocusedNode() || !Wrapper())
            return;
        TbuRecord r = Wrapper()->GetNodeRecord(Node);
        // An id without a colour yields an invalid QColor, and the pen then stays as it was. The
        // table is looked up at each painting, so colours loaded later by DoLoadData still apply.
        if (r && !clientState->IsNull(r))
            if (const QColor c = FStateColors.value(clientState->AsInt64(r)); c.isValid())
                P.setPen(c);
    };
}

QString TframePosReport::StateText(TbuRecord R) const
{
    TbuDataContainer *c = Container();
    // A missing container gives a missing field here, so both cases, like a null date, end in an
    // empty text.
    TbuField *cancel = Field(c, "cancel_dt");
    if (!cancel || cancel->IsNull(R))
        return {};
    TbuField *user = Field(c, "$cancel_user_name"), *doc = Field(c, "cancel_doc");
    // All three texts go into a single arg call, so a percent sign with a digit inside a user name
    // or document is not taken for a placeholder.
    return u"Платёж отменён %1 [%2]: %3"_qs.arg(cancel->AsDisplay(R), user ? user->AsDisplay(R) : QString(),
                                                doc ? doc->AsDisplay(R) : QString());
}

// Loads what the filters offer: client colours, groups and the checkable lists. DoLoadState
// selects among these entries, so they have to be filled before it restores the saved choice.
void TframePosReport::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    // The client filter bar is hidden in a report on one client, so there is nothing to fill for
    // it.
    if (TPosReports::IsClientReport(FMode))
        return;
    FStateColors.clear();
    const QHash<qint64, qint32> colors = TPosReports::ClientStateColors(CurrentDBConnection());
    for (auto it = colors.cbegin(); it != colors.cend(); ++it)
        FStateColors.insert(it.key(), ColorToQColor(TColor(it.value())));
    {
        // Keeps the combo box from sending change signals while the groups are added.
        const QSignalBlocker block(cmbClientGroup);
        for (const auto &g : TPosReports::ClientGroups(CurrentDBConnection()))
            cmbClientGroup->addItem(g.second, g.first);
    }
    if (HasCompanyFilter() && !FwrCompanyInfo) {
        FwrCompanyInfo = MakeList(this, u"company_info"_qs, "company_info_id", "code", btnCompanyInfoFilter);
        // The branch button tells its choice; its hint stays the name of the filter.
        if (FwrCompanyInfo) {
            // CheckIds calls this as well after restoring the saved branches, so the button shows
            // the restored choice.
            FwrCompanyInfo->CallBack = [this](TfrmMultiselectWrapper *W) {
                QString caption, hint;
                W->GetCaption(caption, hint);
                btnCompanyInfoFilter->setText(caption);
                btnCompanyInfoFilter->setToolTip(u"Филиал\\Реквизиты компании"_qs);
            };
            // Run once at the start, so that the button shows the list's own caption before
            // anything is chosen.
            FwrCompanyInfo->CallBack(FwrCompanyInfo.get());
        }
    }
    // The balances by account types only where the installation switches it on.
    if (FMode == prAllBalance && !FwrAccountType && TbvxFeatures::IsFeatureEnabled(u"AC_TYPE_FLTR_ON_ALL_BALANCES"_qs))
        FwrAccountType = MakeList(this, u"account_types"_qs, "account_type", "name", btnAccountTypeFilter);
    if (FMode == prAllBillSums && !FwrPersonalCommMan && TbvxFeatures::IsFeatureEnabled(u"COMM_MAN_FLTR_ON_ALL_BILL_SUMS"_qs))
        FwrPersonalCommMan = MakeList(this, u"_pos_managers"_qs, "personal_id", "fullname", btnPersonalCommManFilter);
    LoadKindData();
    // Each filter is shown only when its list exists, which overrides the visibility set in
    // DoInit. The label and the button are separate toolbar items and must change together.
    for (QAction *a : tbClientsFilter->actions()) {
        QWidget *w = tbClientsFilter->widgetForAction(a);
        if (w == lblCompanyInfo || w == btnCompanyInfoFilter)
            a->setVisible(FwrCompanyInfo != nullptr);
        if (w == lblAccountType || w == btnAccountTypeFilter)
            a->setVisible(FwrAccountType != nullptr);
        if (w == lblPersonalCommMan || w == btnPersonalCommManFilter)
            a->setVisible(FwrPersonalCommMan != nullptr);
    }
}

// Keeps contradictory prepayment options apart by disabling them; the check marks stay. With the
// history on, checking chbOnlyPaid disables chbOnlyPaydSumNull, and the other way round. With the
// history off, chbOnlyPaid and chbHavePaid are disabled and chbOnlyPaydSumNull is free. Since a
// disabled box may still be checked, Params looks at more than the mark.
void TframePosReport::PrepaymentChecksChange()
{
    const bool history = chbPrepaymentHistory->isChecked();
    // DoInit calls this in every mode, so the label is touched only in the prepayments report.
    if (FMode == prAllPrepayments)
        lblPeriod->setText(history ? u"Период оплаты авансового платежа "_qs : u"Период создания авансового платежа "_qs);
    chbOnlyPaid->setEnabled(history && !chbOnlyPaydSumNull->isChecked());
    chbHavePaid->setEnabled(history);
    chbOnlyPaydSumNull->setEnabled(!(history && chbOnlyPaid->isChecked()));
}

void TframePosReport::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    const QString s = SectionName();
    FPeriod->LoadState(s, u"period"_qs);
    if (TGlobalConfig *g = GlobalConfig()) {
        if (!TPosReports::IsClientReport(FMode)) {
            // The group is stored by its id, so it is found again when the list's order changes.
            // An id that is no longer in the list gives -1 and falls back to the item for all
            // groups.
            const int group = cmbClientGroup->findData(qint64(g->ReadInteger(s, u"cmbClientGroup"_qs, 0)));
            cmbClientGroup->setCurrentIndex(group < 0 ? 0 : group);
            const int type = g->ReadInteger(s, u"cmbClientType"_qs, 0);
            // The type is stored as a position; one outside the current items falls back to the
            // first.
            cmbClientType->setCurrentIndex(type >= 0 && type < cmbClientType->count() ? type : 0);
        }
        if (FMode == prAllBalance)
            chbByContracts->setChecked(g->ReadBoolean(s, u"chbByContracts"_qs, false));
        if (FMode == prAllPrepayments) {
            chbOnPeriod->setChecked(g->ReadBoolean(s, u"chbOnPeriod"_qs, false));
            chbOnlyPaydSumNull->setChecked(g->ReadBoolean(s, u"chbOnlyPaydSumNull"_qs, false));
            chbPrepaymentHistory->setChecked(g->ReadBoolean(s, u"chbPrepaymentHistory"_qs, false));
            chbOnlyPaid->setChecked(g->ReadBoolean(s, u"chbOnlyPaid"_qs, false));
            chbHavePaid->setChecked(g->ReadBoolean(s, u"chbHavePaid"_qs, false));
            // A box that is already unchecked sends no signal when it is set to false, so its
            // handler would not run. Without these two calls the start date would stay visible
            // after a saved "off".
            ShowFromDate(chbOnPeriod->isChecked());
            PrepaymentChecksChange();
        }
        // The branches and account types checked last time.
        CheckIds(FwrCompanyInfo.get(), g->ReadString(s, u"SelCompanyInfos"_qs, QString()).split(u',', Qt::SkipEmptyParts));
        CheckIds(FwrAccountType.get(), g->ReadString(s, u"SelAccountTypes"_qs, QString()).split(u',', Qt::SkipEmptyParts));
        CheckIds(FwrPersonalCommMan.get(),
                 g->ReadString(s, u"SelPersonalCommMans"_qs, QString()).split(u',', Qt::SkipEmptyParts));
        if (FMode == prAllDebtsByPeriods) {
            const int mode = g->ReadInteger(s, u"cmbDebtsByPeriodsMode"_qs, 0);
            // The signal is held back because the handler is called explicitly below, once the
            // state counts as loaded.
            const QSignalBlocker block(cmbDebtsByPeriodsMode);
            cmbDebtsByPeriodsMode->setCurrentIndex(mode == 1 ? 1 : 0);
        }
    }
    LoadKindState(s);
    // Must be set before the next call: cmbDebtsByPeriodsModeChange returns at once while it is
    // false.
    FStateLoaded = true;
    cmbDebtsByPeriodsModeChange();
    // Called even if the box did not change, so that the hint of the contract column fits the
    // restored mark.
    chbByContractsClick();
    tbData->show();
}

void TframePosReport::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    const QString s = SectionName();
    // The period is saved through its own control, before the test for the configuration object.
    FPeriod->SaveState(s, u"period"_qs);
    TGlobalConfig *g = GlobalConfig();
    if (!g)
        return;
    if (!TPosReports::IsClientReport(FMode)) {
        // The id is narrowed to int, matching the integer that DoLoadState reads back.
        g->WriteInteger(s, u"cmbClientGroup"_qs, int(cmbClientGroup->currentData().toLongLong()));
        g->WriteInteger(s, u"cmbClientType"_qs, cmbClientType->currentIndex());
    }
    if (FMode == prAllBalance)
        g->WriteBoolean(s, u"chbByContracts"_qs, chbByContracts->isChecked());
    if (FMode == prAllPrepayments) {
        g->WriteBoolean(s, u"chbOnPeriod"_qs, chbOnPeriod->isChecked());
        g->WriteBoolean(s, u"chbOnlyPaydSumNull"_qs, chbOnlyPaydSumNull->isChecked());
        g->WriteBoolean(s, u"chbPrepaymentHistory"_qs, chbPrepaymentHistory->isChecked());
        g->WriteBoolean(s, u"chbOnlyPaid"_qs, chbOnlyPaid->isChecked());
        g->WriteBoolean(s, u"chbHavePaid"_qs, chbHavePaid->isChecked());
    }
    // The setting is written only if the list exists. Where it does not, for instance with the
    // feature switched off, the choice stored earlier is left alone. A full selection is stored as
    // empty and comes back with nothing checked, which filters the same way.
    if (FwrCompanyInfo)
        g->WriteString(s, u"SelCompanyInfos"_qs, CheckedIds(FwrCompanyInfo.get()).join(u','));
    if (FwrAccountType)
        g->WriteString(s, u"SelAccountTypes"_qs, CheckedIds(FwrAccountType.get()).join(u','));
    if (FwrPersonalCommMan)
        g->WriteString(s, u"SelPersonalCommMans"_qs, CheckedIds(FwrPersonalCommMan.get()).join(u','));
    if (FMode == prAllDebtsByPeriods)
        g->WriteInteger(s, u"cmbDebtsByPeriodsMode"_qs, cmbDebtsByPeriodsMode->currentIndex());
    SaveKindState(s);
}

// Collects the state of all controls into one value for the query. It reads controls of every bar
// whatever the mode, so DoInit must have run.
TPosReportParams TframePosReport::Params() const
{
    TPosReportParams p;
    QVariant from, to;
    FPeriod->GetPeriod(from, to);
    // Only the day is kept, and an open end of the period leaves the date in p at its default.
    if (!from.isNull())
        p.From = from.toDateTime().date();
    if (!to.isNull())
        p.To = to.toDateTime().date();
    // These reports work as of the end date. The start's editor is hidden but still holds a value,
    // so it has to be cleared here.
    if (FMode == prAllDebtsByPeriods || (FMode == prAllPrepayments && !chbOnPeriod->isChecked()))
        p.From = QDate();
    p.ClientGroupId = cmbClientGroup->currentData().toLongLong();
    p.Physical = cmbClientType->currentData().toInt();
    // In reports that offer no choice the combo box is empty and its index is -1, which becomes 0.
    p.DateKind = cmbPeriod->currentIndex() < 0 ? 0 : cmbPeriod->currentIndex();
    p.ByContracts = chbByContracts->isChecked();
    p.ShowNullBalances = FShowNullBalances;
    p.ShowAccountsWithNullBalances = FShowAccountsWithNullBalances;
    p.OnPeriod = chbOnPeriod->isChecked();
    // A disabled box can still carry its mark, so the mark counts only while the box is enabled.
    p.NoOffsets = chbOnlyPaydSumNull->isEnabled() && chbOnlyPaydSumNull->isChecked();
    p.PrepaymentHistory = chbPrepaymentHistory->isChecked();
    // With the history off this is false whatever is checked. With the history on and both
    // chbOnlyPaid and chbOnlyPaydSumNull marked, each disables the other, and neither is applied.
    p.OnlyPaid = p.PrepaymentHistory && chbOnlyPaid->isEnabled() && chbOnlyPaid->isChecked();
    p.HavePaid = p.PrepaymentHistory && chbHavePaid->isChecked();
    p.ClientId = FClientID;
    for (const QString &id : CheckedIds(FwrCompanyInfo.get()))
        p.CompanyInfos << id.toLongLong();
    p.AccountTypes = CheckedIds(FwrAccountType.get());
    for (const QString &id : CheckedIds(FwrPersonalCommMan.get()))
        p.Managers << id.toLongLong();
    p.DebtsMode = cmbDebtsByPeriodsMode->currentIndex() == 1 ? 1 : 0;
    p.CalcDebtMode = FCalcDebtMode;
    p.NotificationType = cmbNotificationType->currentData().toInt();
    // Called last, with all the common values already in p.
    KindParams(p);
    return p;
}

// Reads the report anew: it takes the parameters, asks where needed, runs a site's view or the
// built-in select, marks the states and then updates tree, title and totals. A report that cannot
// run ends up empty.
void TframePosReport::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c) {
        TswDataFrameWrapper::DoRefresh();
        return;
    }
    // Taken once, so the checks, the binding and the choice of select all work with the same
    // values.
    const TPosReportParams p = Params();
    FReading = true;
    // Resets the flag on each way out, including the early return and an exception. If it stayed
    // set, the real-time timer would never refresh again.
    const auto done = qScopeGuard([this] { FReading = false; });
    // Asked before anything is touched, so a refusal can leave the screen alone.
    if (FMode == prAllPaymentsByPeriods && TPosReports::SpansMonths(p.From, p.To)
        && !Confirm(u"Дата начала и конца периода находятся в разных месяцах. Продолжить?"_qs)) {
        // The rows, the title and the totals stay as they were.
        FPeriod->dtFrom()->setFocus();
        return;
    }
    const bool client = TPosReports::IsClientReport(FMode);
    // Three conditions: the kind is supported, no required date is missing, and a report on one
    // client has a client.
    const bool runs = TPosReports::IsSupported(FMode) && TPosReports::MissingDates(FMode, p).isEmpty()
                      && (!client || FClientID > 0);
    if (runs) {
        c->ClearBindVars();
        const QString viewParam = TPosReports::ViewParam(FMode);
        // An empty or blank parameter means that the site has no view of its own, and the built-in
        // select is used.
        const QString view = viewParam.isEmpty() ? QString() : TbvxGlobalParams::GetValue(viewParam).trimmed();
        TbuDBConnection *db = CurrentDBConnection();
        if (!view.isEmpty()) {
            // A site's own view reads the options from the parameter rows of this read.
            TPosReports::ReadInSavepoint(db, [c, db, &p, &view, this] {
                c->SQLSelectRecords(TPosReports::PrepareView(db, FMode, p, view));
                c->SQLCheckUpLookup();
            });
        } else {
            // The container's variables were cleared above, so no value from an earlier read is
            // left over when these are bound.
            TPosReports::Bind(FMode, p, c->BindVariables());
            const QString select = TPosReports::SelectId(FMode, p);
            // The report only reads: through the read-only route, the container's own connection
            // back afterwards (a site's view above fills parameter rows, so it stays here).
            const auto read = [c, &select](TbuDBConnection *R) {
                // The container is lent to the other connection for this one read. Its own
                // connection must come back both after success and after an error, or later use of
                // the container would go through the read-only route.
                TbuDBConnection *own = c->DBConnection();
                c->SetDBConnection(R);
                try {
                    TPosReports::ReadInSavepoint(R, [c, &select] { c->SQLCheckUp(true, true, QString(), {}, QString(), select); });
                } catch (...) {
                    c->SetDBConnection(own);
                    throw;
                }
                c->SetDBConnection(own);
            };
            // When the read-only route does not take the read, it is done on the ordinary
            // connection instead.
            if (!RunReadOnly(read))
                read(db);
        }
        // Done after either kind of read and before the nodes are made, so the tree already finds
        // the states in the rows.
        MarkPaymentStates();
        if (FMode == prAllCharges)
            DistributeCharges();
    } else {
        // Old rows are removed, so they cannot be mistaken for the result of the new settings. The
        // beep is for a missing date in a report over all clients; a report on one client that has
        // no client yet stays silent.
        c->Clear();
        if (TPosReports::IsSupported(FMode) && !client && Beep)
            Beep();
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
    // Followed in real time, the newest result is the current row.
    if (FMode == prAllClientDebtsNotifications && chbRealTime->isChecked() && c->Records()->Count() > 0)
        SetCurrentRecord(c->Records()->At(c->Records()->Count() - 1));
    // Both come after the read, since the totals are summed over the new rows.
    UpdateTitle();
    UpdateTotals();
}

void TframePosReport::MarkPaymentStates()
{
    // The state picture of a payment or an offset document: 3 cancelled, 1 fully offset, 2 partly
    // offset, 0 untouched.
    TbuDataContainer *c = Container();
    // A container without this field has no state column, and nothing is marked.
    TbuField *state = Field(c, "_state");
    if (!state)
        return;
    if (FMode == prAllClientDebtsNotifications) {
        // The result's picture: 1 not reached, 2 failed, 3 notified.
        if (TbuField *result = Field(c, "notify_result"))
            for (int i = 0; i < c->Records()->Count(); ++i) {
                TbuRecord r = c->Records()->At(i);
                // Shifted by one because 0 means no picture: null gives 0, result 0 gives 1, 1
                // gives 2 and 2 gives 3. Values outside 0 to 2 are clamped first, so 5 also gives
                // 3.
                state->SetAsInteger(r, result->IsNull(r) ? 0 : std::clamp(result->AsInteger(r), 0, 2) + 1);
            }
        return;
    }
    TbuField *cancel = Field(c, "cancel_dt");
    TbuField *total = Field(c, "total_sum");
    TbuField *rest = Field(c, FMode == prAllPayments ? "rest_payment_sum" : "rest_sum");
    if (!total || !rest)
        return;
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        // The amounts are compared as the integers inside the currency values, so no rounding can
        // blur the test for equality.
        const qint64 t = total->AsCurrency(r).Value, left = rest->AsCurrency(r).Value;
        int v = 0;
        // Cancellation is tested first, so a cancelled document shows 3 whatever is left on it.
        // Otherwise, for a total of 100, a rest of 0 gives 1, 40 gives 2 and 100 gives 0. The
        // cancel field may be absent.
        if (cancel && !cancel->IsNull(r))
            v = 3;
        else if (left == 0)
            v = 1;
        else if (t != left)
            v = 2;
        state->SetAsInteger(r, v);
    }
}

void TframePosReport::UpdateTitle()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    QVariant from, to;
    FPeriod->GetPeriod(from, to);
    // The hidden start still holds a date, which must not appear in the title.
    if (FMode == prAllDebtsByPeriods)
        from = QVariant();
    QString text;
    if (!from.isNull() || !to.isNull()) {
        text = u"за период"_qs;
        if (!from.isNull())
            text += u" c "_qs + from.toDateTime().date().toString(u"dd.MM.yyyy"_qs);
        if (!to.isNull())
            text += u" по "_qs + to.toDateTime().date().toString(u"dd.MM.yyyy"_qs);
        // Asks whether the box would be visible if the frame were, so the title is also right
        // before the window is shown.
        if (cmbPeriod->isVisibleTo(this) && !cmbPeriod->currentText().isEmpty())
            text += u" по дате "_qs + cmbPeriod->currentText();
    }
    c->SetCaption(text.isEmpty() ? GetCaption() : GetCaption() + u' ' + text);
}

// Sums the payments and their nds_sum by currency. The text is empty if the sum, the nds_sum or
// the currency field is missing; the cancellation field is optional.
QString TframePosReport::TotalText() const
{
    TbuDataContainer *c = Container();
    TCurrencyTotals totals;
    TbuField *cancel = Field(c, "cancel_dt"), *sum = Field(c, "payment_sum"), *nds = Field(c, "nds_sum"),
             *cur = Field(c, "currency");
    if (!c || !sum || !nds || !cur)
        return {};
    // Cancelled payments are listed but bring no money.
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        if (cancel && !cancel->IsNull(r))
            continue;
        totals.Add(cur->AsString(r), sum->AsCurrency(r).Value, nds->AsCurrency(r).Value);
    }
    return totals.Text();
}

void TframePosReport::UpdateTotals()
{
    if (FMode == prAllPayments)
        lblTotal->setText(TotalText());
    // Beyond this point only the reports on one client are left; the others have no totals of
    // cost.
    if (!TPosReports::IsClientReport(FMode))
        return;
    // The cost per currency, and on the status line the calls and their rounded duration, or
    // the traffic's volume.
    TbuDataContainer *c = Container();
    // Calls are measured by rated_value and the other client reports by round_value. The field
    // all_count is optional and is not part of the test below.
    TbuField *cost = Field(c, "cost"), *cur = Field(c, "currency"),
             *value = Field(c, FMode == prCalls ? "rated_value" : "round_value"), *count = Field(c, "all_count");
    if (!c || !cost || !cur || !value)
        return;
    TCurrencyTotals totals;
    qint64 calls = 0;
    double amount = 0;
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        totals.Add(cur->AsString(r), cost->AsCurrency(r).Value);
        amount += value->AsFloat(r);
        // A grouped row brings its own number of calls, a row without the field counts as one:
        // all_count of 3 and 2 give 5, two plain rows give 2.
        calls += count ? count->AsInt64(r) : 1;
    }
    lblTotal->setText(totals.Text());
    if (FMode == prZonedInet) {
        // Rounded once after summing, so the rounding of single rows does not add up. The larger
        // units are derived from this figure: 1572864 Кб shows as 1536.00 Мб and 1.50 Гб.
        const qint64 kb = qRound64(amount);
        FStatusText = u"Всего объем: %1 Кб (%2 Мб, %3 Гб)"_qs.arg(kb).arg(kb / 1024.0, 0, 'f', 2).arg(kb / 1048576.0, 0, 'f', 2);
    } else {
        FStatusText = u"Всего звонков %1 длительностью %2"_qs.arg(calls).arg(FormatDuration(qRound64(amount)));
    }
    // The frame may have no form around it; the text is then only kept in FStatusText.
    if (TswDataForm *f = Framer())
        f->SetSimpleInfo(FStatusText, FStatusText);
}

// Adapts the columns to the chosen breakdown: the account column is shown only by accounts, and
// the hint of the balance names what it refers to. The rows are not reread here.
void TframePosReport::cmbDebtsByPeriodsModeChange()
{
    if (!FStateLoaded || FMode != prAllDebtsByPeriods)
        return;
    const bool accounts = cmbDebtsByPeriodsMode->currentIndex() == 1;
    if (TbuField *f = Field(Container(), "account_name")) {
        // The options are copied, changed and set again, so the field's other flags are kept.
        TbuFieldOptions o = f->Options();
        o.setFlag(ffuNotVisible, !accounts);
        f->SetOptions(o);
    }
    if (TbuField *f = Field(Container(), "balance_sum"))
        f->SetHint(accounts ? u"Текущий баланс по балансовому счету"_qs : u"Текущий баланс по договору"_qs);
    if (Wrapper())
        Wrapper()->UpdateHeader();
}

void TframePosReport::chbByContractsClick()
{
    if (FMode != prAllBalance)
        return;
    if (TbuField *f = Field(Container(), "contract_name"))
        f->SetHint(chbByContracts->isChecked() ? u"Номер договора клиента"_qs : u"Номер договора клиента, если он один"_qs);
    if (Wrapper())
        Wrapper()->UpdateHeader();
}

// Opens the report of the given kind, or brings up a frame of that kind that the callback accepts.
// AHook is run both before a new frame initialises and after the form is there, so it has to bear
// being called twice on the same frame.
QPointer<TswDataForm> ShowPosReport(QWidget *AOwner, TPosReport AKind, qint64 AClientID, const QString &AClientName,
                                    const std::function<void(TframePosReport *)> &AHook)
{
    const auto callback = [AKind, AClientID, AClientName, AHook](TswDataFrame *Sender, void *,
                                                                 TswFrameCallBackOperation Op, bool &Accept) {
        auto *f = qobject_cast<TframePosReport *>(Sender);
        if (!f)
            return;
        // Frames of all kinds share one class, so the class alone does not identify a report; the
        // mode has to match too.
        if (Op == fcboCompare)
            Accept = f->Mode() == AKind;
        else if (Op == fcboPreInit) {
            // The kind must be set before PreLoad, which tests it, and before the frame's
            // initialisation, which builds the controls by it.
            f->PreInit(AKind);
            f->PreLoad(AClientID, AClientName);
            if (AHook)
                AHook(f);
        }
    };
    TShowFramerResult r =
        ShowFramer(AOwner, TswDataFrameClass::Of<TframePosReport>(), dtStatus, doAppWindow, {}, callback);
    if (r.Form)
        if (auto *f = qobject_cast<TframePosReport *>(r.Form->Frame())) {
            // Run before PreLoad, so the handlers are attached by the time a changed client
            // triggers a refresh. For a frame just created the id is the same as before, and
            // PreLoad does not read again.
            if (AHook)
                AHook(f);
            f->PreLoad(AClientID, AClientName);
        }
    return r.Form;
}

// Passes the client on to every open report about one client. Frames that have not loaded yet only
// remember it.
void PosReportsFollowClient(qint64 AClientID, const QString &AClientName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        for (TframePosReport *f : w->findChildren<TframePosReport *>())
            if (TPosReports::IsClientReport(f->Mode()))
                f->PreLoad(AClientID, AClientName);
}

void RegisterPosReportClasses()
{
    TbvxClassRegistry::Register<TframePosReport>(u"TframePosReport"_qs);
}
