// The financial reports' options of three kinds (see pos_report_frame.h): the service types of
// the payments, the claims with their mailing, and the charges with the payments' and the
// charged-for periods, the cashier and the distribution of the payments over the charges.
#include "pos_report_frame.h"

#include "payments/claim_send.h"
#include "payments/data/charges_report.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/extra_columns.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/period_selector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>

#include <algorithm>

namespace {

// Gives null both for a missing container and for a column the container does not have, so every
// caller tests the result before using it; a column can thus be treated as optional.
TbuField *KindField(TbuDataContainer *C, const char *AName)
{
    return C ? C->FindField(QString::fromLatin1(AName)) : nullptr;
}

QDate Day(const QVariant &AValue)
{
    // A null end of a period becomes an invalid QDate, not some default day.
    return AValue.isNull() ? QDate() : AValue.toDateTime().date();
}

// The toolbar is the parent and deletes the box. AName becomes the object name; the same strings
// serve as settings keys in LoadKindState and SaveKindState.
QCheckBox *NewCheck(QToolBar *ABar, const char *AName, const QString &ACaption, const QString &AHint)
{
    auto *b = new QCheckBox(ACaption, ABar);
    b->setObjectName(QString::fromLatin1(AName));
    b->setToolTip(AHint);
    ABar->addWidget(b);
    return b;
}

// Hundredths of a money cell, rounded half away from zero (the cells keep ten-thousandths).
qint64 Cents(TbuField *F, TbuRecord R)
{
    // A null cell counts as 0 here, so a caller that must tell null from zero asks IsNull itself,
    // as DistributeCharges does for HasPaid and HasRest.
    if (!F || F->IsNull(R))
        return 0;
    const qint64 v = F->AsCurrency(R).Value;
    // Integer division cuts toward zero, so a negative value is rounded through its positive
    // counterpart: 12350 (1.2350) gives 12400 / 100 = 124, and -12350 gives -124. Adding 50 to the
    // negative value directly would give -123.
    return v < 0 ? -((-v + 50) / 100) : (v + 50) / 100;
}

// The way back from Cents: 124 is stored as raw 12400, so a rewritten cell holds whole hundredths
// only. With AHas false the cell becomes null, which keeps "no sum" apart from a sum of zero.
void SetCents(TbuField *F, TbuRecord R, qint64 ACents, bool AHas)
{
    if (!F)
        return;
    if (AHas)
        F->SetAsCurrency(R, Currency::FromRaw(ACents * 100));
    else
        F->SetNull(R);
}

} // namespace

// Builds the bars of all these kinds whatever FMode is and only shows or hides them by it.
// KindParams reads the widgets without null tests, so none may be skipped for a foreign kind.
// FMode must be set before this runs, since visibility, multiple selection and the extra columns
// are decided here once.
void TframePosReport::BuildKindBars()
{
    acAddColumns = new TbvxAction(u"acAddColumns"_qs, u"Дополнительные столбцы..."_qs, this);
    acAddColumns->setToolTip(u"Добавить столбцы параметров и классификаторов"_qs);
    tbData->addAction(acAddColumns);
    if (pmData)
        pmData->addAction(acAddColumns);
    // Hidden by default; only the documents kind, once its container exists, shows it again below.
    acAddColumns->setVisible(false);
    if (FMode == prAllBills && Container()) {
        // The columns hang on the documents' client, contract and service group, as the
        // documents list of the program offers them.
        Container()->SetRefName(u"bills"_qs);
        // For the other kinds the helper stays null, which is why loading and saving the state
        // test it first.
        FChildFields = std::make_unique<TChildFieldsHelper>(this, Container(), acAddColumns);
        FChildFields->OnRefresh = [this](TChildFieldsHelper *) { Refresh(); };
        acAddColumns->setVisible(true);
    }

    tbPaymentOptions = AddBar("tbPaymentOptions");
    tbPaymentOptions->addWidget(new QLabel(u"Типы услуг: "_qs, tbPaymentOptions));
    chbAcTypeOnPeriod = NewCheck(tbPaymentOptions, "chbAcTypeOnPeriod", u"За период"_qs,
                              u"Типы услуг, действующие только за указанный период (а не только на \"Дату по\")"_qs);
    chbAcTypeBePayed = NewCheck(tbPaymentOptions, "chbAcTypeBePayed", u"Нужна оплата"_qs,
                             u"Типы услуг, только по которым необходима оплата (с отриц. балансом или абон. платы)"_qs);
    tbPaymentOptions->setVisible(FMode == prAllPayments);

    tbClaims = AddBar("tbClaims");
    acSendClaims = new TbvxAction(u"acSendClaims"_qs, u"Отослать обращения"_qs, this);
    acSendClaims->setToolTip(u"отослать выбранные обращения"_qs);
    // The action is enabled by the current row alone, which needs both a client and a claim; the
    // rows actually sent are collected by SelectedClaimIds on execution.
    acSendClaims->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(DataLoaded() && CurrentRecord() && CurrentId("client_id") > 0 && CurrentId("claim_id") > 0);
    };
    acSendClaims->OnExecute = [this](TbvxAction *) {
        GuardedCall([&] {
            const QList<qint64> ids = SelectedClaimIds();
            // The hook, when set, takes the place of the real mailing. The leading :: is required,
            // because the member SendClaims hides the free function of the same name.
            const bool sent = SendClaims ? SendClaims(ids) : ::SendClaims(vstData, CurrentDBConnection(), ids);
            // The sent marks and the last sends as they stand now.
            if (sent)
                Refresh();
        });
    };
    tbClaims->addAction(acSendClaims);
    tbClaims->setVisible(FMode == prAllClaims);
    // Without multiple selection SelectedClaimIds could never yield more than one claim.
    if (FMode == prAllClaims)
        SetMultiSelect(true);

    tbPaymPeriod = AddBar("tbPaymPeriod");
    tbPaymPeriod->addWidget(new QLabel(u"Период оплаты "_qs, tbPaymPeriod));
    FPaymPeriod = new TswTBPeriod(tbPaymPeriod);
    // A starting value; for the charges kind LoadKindState then loads the stored period.
    FPaymPeriod->SetPeriod(pdMonth);
    tbPaymPeriod->addSeparator();
    chbPrepayment = NewCheck(tbPaymPeriod, "chbPrepayment", u"Учитывать предоплату"_qs,
                          u"Учитывать предоплату для дат платежей и начислений"_qs);
    tbPaymPeriod->addSeparator();
    lblSumFreePaymentsOnAccount = new QLabel(u"Платежи:  "_qs, tbPaymPeriod);
    lblSumFreePaymentsOnAccount->setObjectName(u"lblSumFreePaymentsOnAccount"_qs);
    lblSumFreePaymentsOnAccount->setToolTip(u"Учет платежей (свободных - не связ. с бил. счетами, любых)"_qs);
    tbPaymPeriod->addWidget(lblSumFreePaymentsOnAccount);
    cbSumPaymentsOnAccount = new QComboBox(tbPaymPeriod);
    cbSumPaymentsOnAccount->setObjectName(u"cbSumPaymentsOnAccount"_qs);
    cbSumPaymentsOnAccount->setToolTip(
        u"Учитывать\\Не учитывать как оплату на бал. счет, совпадающий с бал. счетом начисления"_qs);
    // The order of the items matters: the index is cast to TChargesReport::TMode in
    // DistributeCharges and is also what the settings store. Moving or inserting an item changes
    // the meaning of both.
    cbSumPaymentsOnAccount->addItems({u"Учитывать свободные платежи как оплату "_qs,
                                      u"Не учитывать свободные платежи как оплату "_qs,
                                      u"Не связывать платежи с начислениями (вывод платежей)"_qs});
    cbSumPaymentsOnAccount->setCurrentIndex(0);
    // The long items would push the box off the toolbar.
    cbSumPaymentsOnAccount->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbSumPaymentsOnAccount->setMinimumContentsLength(28);
    tbPaymPeriod->addWidget(cbSumPaymentsOnAccount);
    tbPaymPeriod->setVisible(FMode == prAllCharges);

    tbBillPeriod = AddBar("tbBillPeriod");
    tbBillPeriod->addWidget(new QLabel(u"Начислено за период "_qs, tbBillPeriod));
    FBillPeriod = new TswTBPeriod(tbBillPeriod);
    FBillPeriod->SetPeriod(pdMonth);
    tbBillPeriod->setVisible(FMode == prAllCharges);

    tbUsersFilter = AddBar("tbUsersFilter");
    lblChanger = new QLabel(u"Кто делал "_qs, tbUsersFilter);
    lblChanger->setObjectName(u"lblChanger"_qs);
    tbUsersFilter->addWidget(lblChanger);
    cmbChanger = new QComboBox(tbUsersFilter);
    cmbChanger->setObjectName(u"cmbChanger"_qs);
    // This item must stay first: KindParams takes index 0 as no filter, and LoadKindData counts it
    // when checking whether the staff is already listed.
    cmbChanger->addItem(u"( все )"_qs, qint64(0));
    tbUsersFilter->addWidget(cmbChanger);
    tbUsersFilter->setVisible(FMode == prAllCharges);
    if (FMode == prAllCharges)
        lblPeriod->setText(u"Дата начисления "_qs);
}

void TframePosReport::LoadKindData()
{
    // One item is the "all" entry, so more than one means the staff was added earlier and must not
    // be added twice. If no staff was found, the next call tries again.
    if (FMode != prAllCharges || cmbChanger->count() > 1)
        return;
    // The staff by name; the item keeps the staff member's id.
    TbuDataContainer *staff = CurrentDatabase()->FindContainer(u"personal"_qs);
    TbuField *id = KindField(staff, "personal_id"), *name = KindField(staff, "fullname");
    if (!id || !name)
        return;
    staff->SQLCheckUp(true, false);
    QList<QPair<QString, qint64>> people;
    for (int i = 0; i < staff->Records()->Count(); ++i)
        people << qMakePair(name->AsString(staff->Records()->At(i)), id->AsInt64(staff->Records()->At(i)));
    // Pairs compare by name and then by id, so namesakes keep a fixed order. The names compare by
    // character code, not by the rules of the locale.
    std::sort(people.begin(), people.end());
    // Keeps the box from reporting index changes while it is being filled.
    const QSignalBlocker block(cmbChanger);
    for (const auto &p : people)
        cmbChanger->addItem(p.first, p.second);
    // The choice starts at "all"; it is not among the values SaveKindState writes.
    cmbChanger->setCurrentIndex(0);
}

void TframePosReport::LoadKindState(const QString &ASection)
{
    if (FChildFields)
        FChildFields->LoadState(ASection);
    TGlobalConfig *g = GlobalConfig();
    // Without a configuration the widgets keep the values they were built with.
    if (!g)
        return;
    if (FMode == prAllPayments) {
        chbAcTypeOnPeriod->setChecked(g->ReadBoolean(ASection, u"chbAcTypeOnPeriod"_qs, false));
        chbAcTypeBePayed->setChecked(g->ReadBoolean(ASection, u"chbAcTypeBePayed"_qs, false));
    }
    if (FMode == prAllCharges) {
        // The prefixes keep the two periods apart within one section; SaveKindState must use the
        // same ones.
        FPaymPeriod->LoadState(ASection, u"paym"_qs);
        FBillPeriod->LoadState(ASection, u"bill"_qs);
        chbPrepayment->setChecked(g->ReadBoolean(ASection, u"chbPrepayment"_qs, false));
        const int mode = g->ReadInteger(ASection, u"cbSumPaymentsOnAccount"_qs, cbSumPaymentsOnAccount->currentIndex());
        // A stored index outside the list, such as -1 or 3 with the present three items, falls
        // back to the first item.
        cbSumPaymentsOnAccount->setCurrentIndex(mode >= 0 && mode < cbSumPaymentsOnAccount->count() ? mode : 0);
    }
}

// The counterpart of LoadKindState: keys, prefixes and kind conditions must match there, or a
// setting is written and never read back.
void TframePosReport::SaveKindState(const QString &ASection)
{
    if (FChildFields)
        FChildFields->SaveState(ASection);
    TGlobalConfig *g = GlobalConfig();
    if (!g)
        return;
    if (FMode == prAllPayments) {
        g->WriteBoolean(ASection, u"chbAcTypeOnPeriod"_qs, chbAcTypeOnPeriod->isChecked());
        g->WriteBoolean(ASection, u"chbAcTypeBePayed"_qs, chbAcTypeBePayed->isChecked());
    }
    if (FMode == prAllCharges) {
        FPaymPeriod->SaveState(ASection, u"paym"_qs);
        FBillPeriod->SaveState(ASection, u"bill"_qs);
        g->WriteBoolean(ASection, u"chbPrepayment"_qs, chbPrepayment->isChecked());
        g->WriteInteger(ASection, u"cbSumPaymentsOnAccount"_qs, cbSumPaymentsOnAccount->currentIndex());
    }
}

// Fills its fields for every kind, also from hidden widgets, so the values of a foreign kind are
// simply those its widgets were built with.
void TframePosReport::KindParams(TPosReportParams &AParams) const
{
    AParams.AcTypeOnPeriod = chbAcTypeOnPeriod->isChecked();
    AParams.AcTypeBePayed = chbAcTypeBePayed->isChecked();
    QVariant from, to;
    FPaymPeriod->GetPeriod(from, to);
    AParams.PayFrom = Day(from);
    AParams.PayTo = Day(to);
    FBillPeriod->GetPeriod(from, to);
    AParams.BillFrom = Day(from);
    AParams.BillTo = Day(to);
    AParams.Prepayment = chbPrepayment->isChecked();
    // Both the "all" item and an empty selection (index -1) give 0.
    AParams.ChangerId = cmbChanger->currentIndex() >= 1 ? cmbChanger->currentData().toLongLong() : 0;
}

QList<qint64> TframePosReport::SelectedClaimIds()
{
    QList<qint64> ids;
    TbuField *claim = KindField(Container(), "claim_id");
    if (!claim)
        return ids;
    std::vector<TbuRecord> records = SelectedRecords();
    // With nothing selected the current row stands in, so the action also works on a single
    // focused row.
    if (records.empty() && CurrentRecord())
        records.push_back(CurrentRecord());
    // Null and non-positive ids are dropped and repeats collapse, with the order of the rows kept:
    // 15, 15, 0, 22 gives 15, 22.
    for (TbuRecord r : records)
        if (r && !claim->IsNull(r) && claim->AsInt64(r) > 0 && !ids.contains(claim->AsInt64(r)))
            ids << claim->AsInt64(r);
    return ids;
}

// Copies the rows into TChargeRow in hundredths, lets TChargesReport::Distribute work on them and
// writes the result into the same cells. It therefore needs freshly loaded rows: a second pass
// would take the first one's results as input. Rows are deleted only after all the writing,
// through the kept record handles.
void TframePosReport::DistributeCharges()
{
    TbuDataContainer *c = Container();
    TbuField *account = KindField(c, "charge_count_id"), *currency = KindField(c, "charge_currency"),
             *bill = KindField(c, "bill_id"), *bills = KindField(c, "bill_ids"), *name = KindField(c, "charge_count_name"),
             *total = KindField(c, "total_charge_sum"), *paid = KindField(c, "paid_sum"),
             *totalPaid = KindField(c, "total_paid_sum"), *rest = KindField(c, "rest_sum"),
             *payDate = KindField(c, "payment_date");
    // Without any of these columns the rows stay as loaded; bill_id, bill_ids and
    // charge_count_name may be absent.
    if (!account || !currency || !total || !paid || !totalPaid || !rest || !payDate)
        return;
    // The rows as the database gave them; the distribution works on copies, so that sorting the
    // grid afterwards changes no sum.
    std::vector<TbuRecord> records;
    QList<TChargeRow> raw;
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        TChargeRow w;
        // A row without a charged sum is a payment; a charged sum of zero still makes it a charge.
        w.IsPayment = total->IsNull(r);
        w.AccountId = account->IsNull(r) ? 0 : account->AsInt64(r);
        w.Currency = currency->AsString(r);
        w.BillId = bill && !bill->IsNull(r) ? bill->AsInt64(r) : 0;
        w.ChargeCountName = name ? name->AsString(r) : QString();
        // Empty parts are skipped and blanks trimmed, so "12, 15," gives 12 and 15; a part that is
        // no number becomes 0.
        if (bills)
            for (const QString &b : bills->AsString(r).split(u',', Qt::SkipEmptyParts))
                w.BillIds << b.trimmed().toLongLong();
        // A payment listing exactly one bill is tied to it, replacing the value from bill_id. With
        // several, as in "12,15", BillId keeps what bill_id gave.
        if (w.IsPayment && w.BillIds.size() == 1)
            w.BillId = w.BillIds.first();
        w.TotalChargeSum = Cents(total, r);
        w.TotalPaidSum = Cents(totalPaid, r);
        w.PaidSum = Cents(paid, r);
        w.HasPaid = !paid->IsNull(r);
        w.RestSum = Cents(rest, r);
        w.HasRest = !rest->IsNull(r);
        w.PaymentDate = payDate->IsNull(r) ? QDate() : payDate->AsVariant(r).toDate();
        // Both lists grow together, so index i names the same row in each; skipping a row in only
        // one of them would send sums to the wrong records.
        records.push_back(r);
        raw << w;
    }
    // The clamp turns an empty selection (-1) into mode 0, so the cast receives 0 to 2 only.
    const QList<TChargeRow> shown = TChargesReport::Distribute(
        raw, TChargesReport::TMode(std::clamp(cbSumPaymentsOnAccount->currentIndex(), 0, 2)));
    // Results are matched to records by index alone, which relies on Distribute returning the rows
    // in the order given and no more than it received; hidden rows are marked by Visible.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const TChargeRow &w = shown[i];
        TbuRecord r = records[size_t(i)];
        // A negative paid sum is shown as an empty cell, while zero is written as zero.
        SetCents(paid, r, w.PaidSum, w.HasPaid && w.PaidSum >= 0);
        // A payment's rest cell keeps its loaded value.
        if (!w.IsPayment)
            SetCents(rest, r, w.RestSum, w.HasRest);
        // The invalid QTime makes Qt use midnight, so a written date loses any time of day it had.
        if (w.PaymentDate.isValid())
            payDate->SetAsVariant(r, QDateTime(w.PaymentDate, QTime()));
        else
            payDate->SetNull(r);
    }
    // The payments given over to the charges leave the report; the rows stay in memory only.
    for (qsizetype i = shown.size() - 1; i >= 0; --i)
        if (!shown[i].Visible)
            c->DeleteRecord(records[size_t(i)]);
}
