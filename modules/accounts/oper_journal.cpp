// The operation journal (see the header).
#include "accounts/oper_journal.h"

#include "accounts/client_accounts.h"
#include "accounts/data/account_ledger.h"

#include "base/global_config.h"
#include "base/in_words.h"
#include "shell/html_pages_viewer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QDialog>
#include <QPair>
#include <algorithm>
#include <QDialogButtonBox>
#include <QLabel>
#include <QHash>
#include <QMap>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shows the operations of accounts, services or bills as a list with exact totals under it, and
// lets permitted rows be viewed, deleted, moved to another account or recalculated. The mode and
// the id list given to PreInit decide which container is cloned, which condition DoRefresh puts on
// it and which actions appear. The mode, parent service, recalculation dialog and period flag have
// to be set before Init, because DoInit builds the actions and toolbars from them. Changes go
// through TAccountLedger and are followed by Refresh, which reloads the rows and marks the totals
// stale. Sums are added as whole ten-thousandths and become text again only for display.
bool Right(const char *Object, bool Default)
{
    return TbvxPermissions::Allow(QString::fromLatin1(Object), avNew, QString(), Default);
}

// Exact sums of decimal texts: whole ten-thousandths, as the cells keep money.
qint64 Raw(const QString &Text)
{
    // The text must come without thousand separators; the callers strip them. "-12.5" splits into
    // "-12" and "5" and ends as -125000.
    const int dot = Text.indexOf(u'.');
    QString whole = dot < 0 ? Text : Text.left(dot), frac = dot < 0 ? QString() : Text.mid(dot + 1);
    // Pads the fraction to four digits and cuts the rest without rounding: "5" becomes "5000",
    // "12345" becomes "1234".
    frac = (frac + u"0000"_qs).left(4);
    // The sign is read from the text, because the whole part of "-0.5" is zero as a number and
    // would lose it.
    const bool negative = whole.startsWith(u'-');
    const qint64 v = whole.remove(u'-').toLongLong() * 10000 + frac.toLongLong();
    return negative ? -v : v;
}

// Four decimals with thousand groups, from whole ten-thousandths.
QString Text(qint64 Raw)
{
    // The sign is set aside so that division and remainder work on a non-negative number: -12345
    // gives 1 and 2345, hence "-1.2345".
    const qint64 a = Raw < 0 ? -Raw : Raw;
    QString whole = QString::number(a / 10000);
    // Goes from the right, so an insertion does not shift the places still to come, and stops
    // before 0, so "123456" gets one separator and no leading one.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QChar(0x00A0));
    // The remainder is filled with zeros on the left: 50 ten-thousandths must read ".0050", not
    // ".50".
    return (Raw < 0 ? u"-"_qs : QString()) + whole + u'.' + QString::number(a % 10000).rightJustified(4, u'0');
}

} // namespace

TframeOperJournal::TframeOperJournal(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameOperJournal"));
    // The default way to pick the target of a move: a modal list of accounts, set up with the
    // client, currency and category of the current row. It returns the chosen account's id, or 0
    // when the list is empty or the dialog is cancelled. It reads the current row unchecked, so a
    // row must be current; acMoveExecute makes sure of that.
    ChooseTarget = [this](qint64 AccountId) -> qint64 {
        TbuDataContainer *c = Container();
        TbuRecord cur = CurrentRecord();
        auto chooser = std::make_unique<TframeClientAccounts>(nullptr);
        chooser->PreInit(amSelectToLink);
        chooser->SetParentAccount(c->FieldByName(u"client_id"_qs)->AsInt64(cur),
                                  c->FieldByName(u"currency"_qs)->AsString(cur),
                                  c->FieldByName(u"account_cat"_qs)->AsString(cur), AccountId);
        chooser->Init();
        chooser->Open();
        chooser->Refresh();
        // Checked before the dialog is built, so the user gets a message and not an empty list.
        if (chooser->Container()->Records()->Count() == 0) {
            InformationDlg(this, u"Нет подходящих балансовых счетов"_qs, {bvx_mbOK});
            return 0;
        }
        QDialog d(qobject_cast<QWidget *>(parent()));
        d.setWindowTitle(u"Выбор балансового счёта"_qs);
        auto *v = new QVBoxLayout(&d);
        auto *host = new QWidget(&d);
        v->addWidget(host, 1);
        chooser->setParent(host);
        TswDataFrame::PlaceOn(chooser.get(), host);
        auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        v->addWidget(b);
        d.resize(640, 320);
        return d.exec() == QDialog::Accepted ? chooser->AccountIdOf(chooser->CurrentRecord()) : 0;
    };
}

// Has to run before Init, since DoInit chooses the container and the visible actions by the mode.
// The ids are read again at each refresh.
void TframeOperJournal::PreInit(TJMode AMode, const QList<qint64> &AIds)
{
    FMode = AMode;
    FIdList = AIds;
}

QString TframeOperJournal::GetCaption()
{
    QString caption = FMode == jmAOper                        ? u"Журнал операций"_qs
                      : FMode == jmJoper                      ? u"Журнал операций балансового счёта"_qs
                                                              : u"Журнал операционного счета"_qs;
    QString detail;
    if (FMode == jmSoper) {
        // The type name belongs to the parent service, so it is shown only when the single listed
        // id is that very service.
        if (FIdList.size() == 1)
            detail = FParentService.ServiceId == FIdList.first() ? FParentService.TypeName : QString();
        else if (FIdList.size() > 1)
            detail = FormatPlural(u" %d услуг%s"_qs, FIdList.size(), {QString(), u"а"_qs, u"и"_qs});
    } else if (FMode == jmJoper || FMode == jmAcSoper || FMode == jmAOper) {
        // A single account adds nothing to the caption; from two on their number is shown.
        if (FIdList.size() > 1)
            detail = FormatPlural(u" %d счет%s"_qs, FIdList.size(), {u"ов"_qs, QString(), u"а"_qs});
    }
    return detail.isEmpty() ? caption : caption + u": "_qs + detail;
}

// Builds the key text that is passed to the read-only view of a balance journal row; other modes
// have none. Its six parts keep their places even when empty: account 12, type "O" and bill 77
// with nothing else give "12|O||||77".
QString TframeOperJournal::ViewKeyText(TbuRecord R) const
{
    if (FMode != jmJoper || !R)
        return {};
    TbuDataContainer *c = Container();
    const auto id = [c, R](const char16_t *Name) {
        // A zero id becomes an empty part, so a missing reference does not read as a record
        // numbered 0.
        const qint64 v = c->FieldByName(QString::fromUtf16(Name))->AsInt64(R);
        return v ? QString::number(v) : QString();
    };
    const QDateTime dt = c->FieldByName(u"oper_dt"_qs)->AsVariant(R).toDateTime();
    return QStringList{id(u"account_id"), c->FieldByName(u"oper_type"_qs)->AsString(R), id(u"ref_id"),
                       dt.isValid() ? dt.toString(u"yyyyMMddHHmmss"_qs) : QString(), id(u"payment_doc_id"), id(u"bill_id")}
        .join(u'|');
}

qint64 TframeOperJournal::JoperIdOf(TbuRecord R) const
{
    // The row's own key: an operation of the balance journal or of the service journal.
    return R ? Container()->FieldByName(FMode == jmSoper ? u"soper_id"_qs : u"joper_id"_qs)->AsInt64(R) : 0;
}

// Decides for one row whether it may be deleted, from its own fields first and the user's rights
// after. SelectedIds filters by it, so it governs both the enabled state of the delete action and
// the ids sent to the ledger.
bool TframeOperJournal::CanDelete(TbuRecord R) const
{
    if (!R)
        return false;
    TbuDataContainer *c = Container();
    if (FMode == jmSoper) {
        // A storno and the operation it reverses stay together in the journal.
        if (!c->FieldByName(u"storno_of"_qs)->IsNull(R) || !c->FieldByName(u"storned_by"_qs)->IsNull(R))
            return false;
        // A test operation always goes; one standing for registered calls goes only when
        // nothing was charged nor measured and no bill entry holds it (the server applies the
        // same rule).
        const QString kind = c->FieldByName(u"accounting_type"_qs)->AsString(R).trimmed();
        // An empty accounting type is treated like "T".
        const bool tariff = kind.isEmpty() || kind == u"T";
        const bool unbilled = c->FieldByName(u"bill_entry_id"_qs)->IsNull(R);
        const bool empty = c->FieldByName(u"qty_sum"_qs)->AsCurrency(R).Value == 0
                           && c->FieldByName(u"value_sum"_qs)->AsCurrency(R).Value == 0;
        // One of three grounds is enough. A billed "T" row with a volume stays if it has a
        // call_reg_period, but qualifies when that field is empty; an unbilled row of another type
        // qualifies whatever its sums.
        const bool qualifies = (unbilled && (!tariff || empty))
                               || c->FieldByName(u"oper_subtype"_qs)->AsString(R) == u"t"
                               || (tariff && c->FieldByName(u"call_reg_period"_qs)->AsString(R).isEmpty());
        return qualifies && TbvxPermissions::Allow(u"soper"_qs, avDelete, QString(), true);
    }
    if (FMode != jmJoper)
        return false;
    // Rows of subtype "r", and rows of type "O" on an account of category "S", count as entered by
    // hand. For them either right will do; other rows need joper_delete_rec, which is off by
    // default.
    const bool hand = c->FieldByName(u"oper_subtype"_qs)->AsString(R) == u"r"
                      || (c->FieldByName(u"oper_type"_qs)->AsString(R) == u"O"
                          && c->FieldByName(u"account_cat"_qs)->AsString(R) == u"S");
    return (hand && Right("joper_delete_hand_rec", true)) || Right("joper_delete_rec", false);
}

// Collects the ids that a delete or a move would work on. Rows that do not qualify are left out
// silently, so a mixed selection is handled in part. A move depends on the mode and one right
// only, while a delete is judged row by row.
QList<qint64> TframeOperJournal::SelectedIds(bool ForMove) const
{
    auto *self = const_cast<TframeOperJournal *>(this);
    std::vector<TbuRecord> list = self->SelectedRecords();
    // With nothing selected the current row stands in for the selection.
    if (list.empty() && self->CurrentRecord())
        list.push_back(self->CurrentRecord());
    QList<qint64> ids;
    for (TbuRecord r : list)
        if (ForMove ? FMode == jmJoper && Right("joper_move_rec", false) : CanDelete(r))
            ids << JoperIdOf(r);
    return ids;
}

void TframeOperJournal::DoInit()
{
    // The modes other than jmJoper and jmAOper all read the service operations; they differ only
    // in the condition set by DoRefresh.
    const QString source = FMode == jmJoper ? u"joper"_qs : FMode == jmAOper ? u"aoper"_qs : u"soper"_qs;
    // A container that is already set is kept. If the source is not found the frame has none, and
    // DoRefresh returns at once.
    if (!Container())
        if (TbuDataContainer *j = CurrentDatabase()->FindContainer(source))
            SetContainerAsClone(j, QString(), u"_journal"_qs);
    TswDataFrameWrapper::DoInit();
    AllowActions({acView, acRefresh}, true, false);
    AllowActions({acView, acRefresh}, true, true);
    // Deleting belongs to the balance and service journals only.
    if (FMode == jmJoper || FMode == jmSoper) {
        AllowActions({acDelete}, true, false);
        AllowActions({acDelete}, true, true);
    }
    SetMultiSelect(true);
    acDelete->setText(u"Удалить"_qs);
    acDelete->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FMode == jmJoper || FMode == jmSoper);
        // Enabled as soon as one of the chosen rows may be deleted, not only when all of them may.
        A->setEnabled(DataLoaded() && !SelectedIds(false).isEmpty());
    };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acView->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (TbuRecord r = CurrentRecord())
                ShowRecordReadOnly(qobject_cast<QWidget *>(parent()), Container(), r, artDefault, ViewKeyText(r));
        });
    };
    acMoveOnOtherAccount = new TbvxAction(u"acMoveOnOtherAccount"_qs, u"Перенести"_qs, this);
    acMoveOnOtherAccount->setToolTip(u"Перенести на другой балансовый счёт"_qs);
    acMoveOnOtherAccount->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FMode == jmJoper);
        A->setEnabled(DataLoaded() && !SelectedIds(true).isEmpty());
    };
    acMoveOnOtherAccount->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acMoveExecute(); }); };
    // Shown from the start only where the mode has them, before any idle pass.
    acMoveOnOtherAccount->setVisible(FMode == jmJoper);
    acDelete->setVisible(FMode == jmJoper || FMode == jmSoper);
    tbData->addAction(acMoveOnOtherAccount);
    if (pmData)
        pmData->addAction(acMoveOnOtherAccount);
    tbiAllDocs = tbData->addAction(u"В том числе по родительским документам"_qs);
    tbiAllDocs->setObjectName(u"tbiAllDocs"_qs);
    tbiAllDocs->setCheckable(true);
    tbiAllDocs->setChecked(GlobalReadBoolean(RegName(), u"alldocs"_qs, true));
    tbiAllDocs->setVisible(FMode == jmBSoper);
    // Connected after setChecked, so restoring the saved state neither writes it back nor starts a
    // refresh.
    connect(tbiAllDocs, &QAction::toggled, this, [this](bool On) {
        GlobalConfig()->WriteBoolean(RegName(), u"alldocs"_qs, On);
        GuardedCall([this] { Refresh(); });
    });
    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u"За период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->SetCanSelectAll(true);
    FPeriod->SetPeriod(pdAll);
    // Assigned after SetPeriod, so setting the initial period does not call Refresh while the
    // frame is still being built.
    FPeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { Refresh(); }); };
    htInfo = new QLabel(this);
    htInfo->setObjectName(u"htInfo"_qs);
    htInfo->setTextFormat(Qt::RichText);
    htInfo->setAutoFillBackground(true);
    QPalette pal = htInfo->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    htInfo->setPalette(pal);
    htInfo->setContentsMargins(6, 4, 6, 4);
    tbPeriod->setVisible(FUsePeriod);
    // The period bar goes above everything else in the layout, the totals below it.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        v->insertWidget(0, tbPeriod);
        v->addWidget(htInfo);
    }
    acShowHideSplitter = new TbvxAction(u"acShowHideSplitter"_qs, u"Итоги"_qs, this);
    acShowHideSplitter->setToolTip(u"Итоги"_qs);
    acShowHideSplitter->SetAutoCheck(true);
    acShowHideSplitter->SetChecked(true);
    // Showing the panel again recounts only if a refresh came while it was hidden; otherwise
    // UpdateTotals finds the totals current and returns.
    acShowHideSplitter->OnExecute = [this](TbvxAction *A) {
        htInfo->setVisible(A->isChecked());
        if (A->isChecked())
            GuardedCall([this] { UpdateTotals(); });
    };
    tbData->addAction(acShowHideSplitter);

    // The recalculation of the service's periodic charges or discounts, in the journal of one
    // service of the services list whose accounting type is priced by one of the two plan tables.
    const auto recalc = [this](const char *Name, const QString &Caption, const QString &Table) {
        auto *a = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        a->setToolTip(Caption);
        // Worked out once, when the action is made, so setting the dialog or the parent service
        // after Init has no effect on it. The two tables differ, so at most one of the two actions
        // is visible.
        const bool on = FMode == jmSoper && ShowRecalcDialog && FParentService.ServiceId > 0
                        && FParentService.PlanTable.compare(Table, Qt::CaseInsensitive) == 0;
        a->setVisible(on);
        a->setEnabled(on);
        a->OnUpdate = [this, on](TbvxAction *A) {
            if (!on)
                return;
            // Having no current row does not disable the action; the request then concerns the
            // parent service and not one operation.
            TbuRecord r = CurrentRecord();
            // On an operation only a periodic charge is recalculated.
            A->setEnabled(DataLoaded() && (!r || Container()->FieldByName(u"oper_type"_qs)->AsString(r) == u"sP")
                          && TbvxPermissions::Allow(u"jt_codes"_qs, avNew, u"RPERIODIC_SERVICES"_qs, true));
        };
        a->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acRPeriodicExecute(); }); };
        tbData->addAction(a);
        if (pmData)
            pmData->addAction(a);
        return a;
    };
    acRPeriodicServices = recalc("acRPeriodicServices", u"Перерасчет абон. платы"_qs, u"CHARGE_PLANS"_qs);
    acRPeriodicDiscounts = recalc("acRPeriodicDiscounts", u"Перерасчет скидки"_qs, u"DISCOUNT_PLANS"_qs);
    acRPeriodicDiscounts->setData(1);
    // A viewer set before Init is kept; this one is only the default.
    if (!ShowProtocol)
        ShowProtocol = [this](const QString &Title, const QString &Html) {
            TfrmHTMLViewPaged f(qobject_cast<QWidget *>(parent()));
            f.CreatePage(Title, Html);
            f.ShowModal();
        };
}

// Lets the dialog prepare the recalculation, runs it through the ledger, then shows the events it
// wrote and reloads the rows. Refusing the dialog ends it before anything is run.
void TframeOperJournal::acRPeriodicExecute()
{
    if (!ShowRecalcDialog)
        return;
    TRecalcRequest q;
    q.ServiceGroupId = FParentService.ServiceGroupId;
    q.ServiceId = FParentService.ServiceId;
    q.PlanTable = FParentService.PlanTable;
    // With a current row the request is narrowed to that operation: its own service replaces the
    // parent's, and its bill, bill period and date are added.
    if (TbuRecord r = CurrentRecord()) {
        TbuDataContainer *c = Container();
        q.OnOperation = true;
        q.ServiceId = c->FieldByName(u"service_id"_qs)->AsInt64(r);
        q.BillId = c->FieldByName(u"bill_id"_qs)->AsInt64(r);
        q.BillBegin = c->FieldByName(u"date_from"_qs)->AsVariant(r).toDate();
        q.BillEnd = c->FieldByName(u"date_to"_qs)->AsVariant(r).toDate();
        q.OperDt = c->FieldByName(u"oper_dt"_qs)->AsVariant(r).toDate();
    }
    if (!ShowRecalcDialog(qobject_cast<QWidget *>(parent()), q))
        return;
    TbuDBConnection *db = CurrentDBConnection();
    // The mark is the last event id before the run. If it is 500, the protocol shows this login's
    // events that come after 500 and leaves earlier runs out.
    const qint64 mark = TAccountLedger::RunPeriodicRecalc(db);
    ShowProtocol(u"Протокол задания Перерасчет абон. платы"_qs,
                 TAccountLedger::EventsPage(TAccountLedger::EventsAfter(db, mark)));
    Refresh();
}

// Builds the totals at most once per refresh: the flag set here is cleared by DoRefresh, so
// repeated calls cost nothing.
void TframeOperJournal::UpdateTotals()
{
    if (FTotalsUpdated)
        return;
    htInfo->setText(IsOperational() ? OperationalTotalsText() : TotalsText());
    FTotalsUpdated = true;
}

bool TframeOperJournal::IsOperational() const
{
    // These four modes read service operations, which have volumes as well as sums and therefore
    // get the wider totals table.
    return FMode == jmSoper || FMode == jmAcSoper || FMode == jmBeSoper || FMode == jmBSoper;
}

void TframeOperJournal::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    // Shown after the saved state is loaded, so the toolbar with the actions is visible whatever
    // that state says.
    tbData->show();
}

// Reloads the rows for the current ids and period. The old bind values are dropped first, because
// JournalCondition binds new ones in the same container.
void TframeOperJournal::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // Each refresh resets the result flags, which is why the delete and move actions set theirs
    // after calling Refresh.
    FJoperResults = 0;
    c->ClearBindVars();
    const bool known = FMode == jmJoper || FMode == jmAOper || IsOperational();
    // An empty id list must show an empty journal; it is not taken as "no restriction".
    if (!known || FIdList.isEmpty()) {
        c->Clear();
    } else {
        QVariant from, to;
        if (FUsePeriod)
            FPeriod->GetPeriod(from, to);
        // The period counts in whole days and its end is exclusive: 1 to 31 March becomes from 1
        // March 00:00 up to, but not including, 1 April 00:00. A null end stays open.
        const QDateTime dFrom = from.isNull() ? QDateTime() : QDateTime(from.toDateTime().date(), QTime(0, 0)),
                        dTo = to.isNull() ? QDateTime() : TAccountLedger::PeriodEnd(to.toDateTime().date());
        // The same id list means different things by mode, so the ledger is told what the ids are.
        // jmJoper and jmAOper fall to the last case, accounts.
        const TAccountLedger::TJournalIds ids =
            FMode == jmAcSoper   ? TAccountLedger::jiServicesOfAccounts
            : FMode == jmSoper   ? TAccountLedger::jiServices
            : FMode == jmBeSoper ? TAccountLedger::jiBillEntries
            : FMode == jmBSoper  ? (tbiAllDocs->isChecked() ? TAccountLedger::jiBillsWithParents : TAccountLedger::jiBills)
                                 : TAccountLedger::jiAccounts;
        c->SQLCheckUp(true, true, TAccountLedger::JournalCondition(c, FIdList, dFrom, dTo, ids));
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
    // Cleared even when the panel is hidden, so that showing it later counts the new rows.
    FTotalsUpdated = false;
    if (acShowHideSplitter->isChecked())
        UpdateTotals();
}

// Adds up the loaded rows of a balance journal and returns one HTML table per currency, with a
// line for each kind of operation and a total line. Amounts in different currencies are never
// added together.
QString TframeOperJournal::TotalsText() const
{
    TbuDataContainer *c = Container();
    if (!c)
        return {};
    struct TCell
    {
        QString Name;
        qint64 Sum = 0;
        int Count = 0;
    };
    // Currencies in the order they first appear; in each, the kinds by their code, whatever it is,
    // and under one code each name apart (a storno is no charge, a bonus of minutes no money).
    using TKind = QPair<QString, QString>; // code, name
    // A list and not a map for the currencies, since a map would sort them and lose the order of
    // appearance.
    QList<QPair<QString, QMap<TKind, TCell>>> groups;
    // Where the container has no "$oper_type" field, the kind's name comes from oper_name.
    TbuField *kind = c->FindField(u"$oper_type");
    if (!kind)
        kind = c->FieldByName(u"oper_name"_qs);
    TbuField *sum = c->FieldByName(u"qty_sum"_qs),
             *code = c->FieldByName(u"oper_type"_qs), *currency = c->FieldByName(u"currency"_qs);
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        const QString cur = currency->AsString(r), type = code->AsString(r).trimmed();
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto &G) { return G.first == cur; });
        // The group is made before the check for an empty type, so a currency whose rows have no
        // type still gets a table, with a zero total.
        if (g == groups.end()) {
            groups.append({cur, {}});
            g = groups.end() - 1;
        }
        if (type.isEmpty())
            continue;
        const QString name = kind->AsString(r);
        TCell &cell = g->second[{type, name}];
        // The first row of a kind names its line; the code stands in for an empty name.
        if (cell.Count == 0)
            cell.Name = name.isEmpty() ? type : name;
        // Raw cannot read separators, so commas and both kinds of space are removed first:
        // "1,234.50" becomes "1234.50" and then 12345000.
        cell.Sum += Raw(sum->AsString(r).remove(u',').remove(u' ').remove(QChar(0x00A0)));
        ++cell.Count;
    }
    QString html = u"<html><body>"_qs;
    for (const auto &g : groups) {
        const QString cur = g.first.toHtmlEscaped();
        html += u"<table>"_qs;
        qint64 total = 0;
        int count = 0;
        for (auto it = g.second.cbegin(); it != g.second.cend(); ++it) {
            html += u"<tr><td>%1</td><td>[%2]</td><td align=right width=150><font color=navy><b>%3</b></font> %4</td></tr>"_qs
                        .arg(it->Name.toHtmlEscaped())
                        .arg(it->Count)
                        .arg(Text(it->Sum), cur);
            total += it->Sum;
            count += it->Count;
        }
        html += u"<tr bgcolor=lightblue><td><b>Итого</b></td><td>[%1]</td><td align=right width=150><font color=blue><b>%2</b></font> %3</td></tr></table>"_qs
                    .arg(count)
                    .arg(Text(total), cur);
    }
    return html + u"</body></html>"_qs;
}

// Adds up the loaded service operations by service class and currency and returns them as a single
// HTML table, with a total line for each class and currency.
QString TframeOperJournal::OperationalTotalsText() const
{
    TbuDataContainer *c = Container();
    if (!c || c->Records()->Count() == 0)
        return htInfo ? htInfo->text() : QString();
    // Per service class and currency, each kind of operation in code order: the count, the four
    // volumes, the number of usage records and the sum, all exact.
    struct TCell
    {
        QString Name;
        qint64 Count = 0;
        qint64 Sums[6] = {0, 0, 0, 0, 0, 0}; // value, rounded, payable, limit, records, amount
        void Add(const TCell &O)
        {
            Count += O.Count;
            for (int i = 0; i < 6; ++i)
                Sums[i] += O.Sums[i];
        }
    };
    using TKey = QPair<QString, QString>; // class code, currency
    // The map sorts by class code and then by currency, so the currencies of one class stand next
    // to each other and can share a heading.
    QMap<TKey, QMap<TKey, TCell>> groups; // kinds by code, then by name
    QHash<QString, QString> classNames, units;
    const auto field = [c](const char *AName) { return c->FieldByName(QString::fromLatin1(AName)); };
    TbuField *cls = field("$service_class"), *clsCode = field("service_class"), *cur = field("currency"),
             *code = field("oper_type"), *name = field("$oper_type"), *unit = field("value_type_name");
    // The order must match the comment at Sums and the captions below, since cells are filled and
    // printed by index alone.
    TbuField *sums[6] = {field("value_sum"), field("tvalue_sum"), field("p_tvalue_sum"), field("vtv_sum"), field("cnt_sum"), field("qty_sum")};
    // A null cell counts as zero and does not stop the sum.
    const auto exact = [](TbuField *F, const TbuRecord &R) {
        return F && !F->IsNull(R) ? Raw(F->AsString(R).remove(u',').remove(u' ').remove(QChar(0x00A0))) : 0;
    };
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        const QString classCode = clsCode->AsString(r);
        // The first row of a class supplies its name and unit for the whole table. A class without
        // a name is shown by its code and without a unit.
        if (!classNames.contains(classCode)) {
            const QString n = cls->AsString(r);
            classNames.insert(classCode, n.isEmpty() ? classCode : n);
            units.insert(classCode, n.isEmpty() || !unit ? QString() : unit->AsString(r));
        }
        const QString kindName = name->AsString(r);
        // Indexing creates a zeroed cell for a new kind, so a count of 0 below means that this is
        // its first row.
        TCell &cell = groups[{classCode, cur->AsString(r)}][{code->AsString(r), kindName}];
        if (cell.Count == 0)
            cell.Name = kindName.isEmpty() ? code->AsString(r) : kindName;
        ++cell.Count;
        for (int k = 0; k < 6; ++k)
            cell.Sums[k] += exact(sums[k], r);
    }
    // Thousand groups; whole numbers, or two decimals rounded half away from zero.
    const auto grouped = [](qint64 AWhole) {
        QString w = QString::number(AWhole < 0 ? -AWhole : AWhole);
        for (int i = w.size() - 3; i > 0; i -= 3)
            w.insert(i, QChar(0x00A0));
        return AWhole < 0 ? u'-' + w : w;
    };
    const auto two = [&grouped](qint64 ARaw) {
        // Ten-thousandths are rounded to hundredths on the absolute value: 12349 gives 123, shown
        // as "1.23", and 12350 gives 124, shown as "1.24".
        const qint64 a = ARaw < 0 ? -ARaw : ARaw, cents = (a + 50) / 100;
        const QString t = grouped(cents / 100) + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
        // The minus is dropped when the amount rounds to nothing: -49 gives "0.00" and not
        // "-0.00".
        return ARaw < 0 && cents != 0 ? u'-' + t : t;
    };
    // The number of records is also held in ten-thousandths, so 3 records are 30000 here. Half a
    // unit is added away from zero because integer division cuts towards zero.
    const auto whole = [&grouped](qint64 ARaw) { return grouped((ARaw < 0 ? ARaw - 5000 : ARaw + 5000) / 10000); };
    const auto row = [&](const QString &ALabel, const TCell &ACell, const QString &ACurrency, const QString &AColor, const QString &AWidth) {
        // Given several strings at once, arg fills them in one pass, so a "%2" inside an
        // operation's name stays plain text.
        QString h = u"<tr><td>%1</td><td>[%2]</td>"_qs.arg(ALabel, grouped(ACell.Count));
        for (int k = 0; k < 4; ++k)
            h += u"<td align=right%1><font color=%2><b>%3</b></font></td>"_qs.arg(AWidth, AColor, two(ACell.Sums[k]));
        // The last two columns differ from the four volumes: the records are printed as a whole
        // number, and the amount is followed by its currency.
        return h + u"<td align=right%1><font color=%2><b>%3</b></font></td><td align=right%1><font color=%2><b>%4</b></font> %5</td></tr>"_qs
                       .arg(AWidth, AColor, whole(ACell.Sums[4]), two(ACell.Sums[5]), ACurrency);
    };
    const QStringList captions{u"Объём"_qs, u"Округл. объём"_qs, u"Оплачиваемый объём"_qs, u"Лимит"_qs, u"Кол-во операций"_qs, u"Сумма"_qs};
    QString html = u"<html><body><table border=0 cellpadding=1>"_qs;
    QString lastClass;
    bool first = true;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        const QString currency = g.key().second.toHtmlEscaped();
        // The heading is printed only when the class changes. The separate flag is needed for the
        // first group, whose class code may be empty and so equal to the initial lastClass.
        if (first || g.key().first != lastClass) {
            const QString u = units.value(g.key().first);
            html += u"<tr><td bgcolor=#dddddd colspan=2><b>%1</b>%2</td>"_qs.arg(classNames.value(g.key().first).toHtmlEscaped(),
                                                                               u.isEmpty() ? QString() : u", "_qs + u.toHtmlEscaped());
            for (const QString &cap : captions)
                html += u"<td bgcolor=gray><font color=white>%1</font></td>"_qs.arg(cap);
            html += u"</tr>"_qs;
        }
        first = false;
        lastClass = g.key().first;
        // Started anew for each class and currency, so the total line never mixes currencies.
        TCell total;
        for (auto t = g.value().cbegin(); t != g.value().cend(); ++t) {
            html += row(u"<b>%1</b>"_qs.arg(t->Name.toHtmlEscaped()), *t, currency, u"navy"_qs, QString());
            total.Add(*t);
        }
        html += row(u"<font color=blue><b>Итого</b></font>"_qs, total, currency, u"blue"_qs, u" width=100"_qs);
    }
    return html + u"</table></body></html>"_qs;
}

void TframeOperJournal::acDeleteExecute()
{
    const QList<qint64> ids = SelectedIds(false);
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить выделенные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The ids come from a different key field in each mode (see JoperIdOf), so they must go to the
    // routine of the same journal.
    if (FMode == jmSoper)
        TAccountLedger::DeleteServiceOperations(CurrentDBConnection(), ids);
    else
        TAccountLedger::DeleteOperations(CurrentDBConnection(), ids);
    Refresh();
    // Set after Refresh, because DoRefresh sets FJoperResults to zero.
    FJoperResults |= jrDeleted;
}

// Moves the permitted rows of the selection to one account. The current row alone supplies the
// data for choosing the target, even when several rows are selected.
void TframeOperJournal::acMoveExecute()
{
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    const QList<qint64> ids = SelectedIds(true);
    if (ids.isEmpty())
        return;
    const qint64 target = ChooseTarget(Container()->FieldByName(u"account_id"_qs)->AsInt64(cur));
    // 0 means that no account was chosen, and nothing is changed.
    if (target <= 0)
        return;
    TAccountLedger::MoveOperations(CurrentDBConnection(), ids, target);
    Refresh();
    FJoperResults |= jrMoved;
}

// The short form passes no parent service and no recalculation dialog, so the two recalculation
// actions stay hidden.
bool ShowOperJournal(QWidget *AOwner, TJMode AMode, const QList<qint64> &AIds)
{
    return ShowOperJournal(AOwner, AMode, AIds, {}, {});
}

// Shows the journal in a modal dialog and tells whether the frame's result flags are set when it
// closes. An empty recalculation dialog hides the recalculation actions.
bool ShowOperJournal(QWidget *AOwner, TJMode AMode, const QList<qint64> &AIds,
                     const TframeOperJournal::TParentService &AService,
                     const std::function<bool(QWidget *, const TframeOperJournal::TRecalcRequest &)> &ARecalcDialog,
                     bool AUsePeriod)
{
    QDialog d(AOwner);
    d.setObjectName(u"frmOperJournal"_qs);
    auto *v = new QVBoxLayout(&d);
    v->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget(&d);
    v->addWidget(host, 1);
    auto *frame = new TframeOperJournal(host);
    TswDataFrame::PlaceOn(frame, host);
    // The settings come before Init, which reads them to build the frame; Refresh comes last, when
    // the container and the period bar exist.
    frame->PreInit(AMode, AIds);
    frame->SetParentService(AService);
    frame->ShowRecalcDialog = ARecalcDialog;
    frame->SetUsePeriod(AUsePeriod);
    frame->Init();
    frame->Open();
    frame->Refresh();
    d.setWindowTitle(frame->GetCaption());
    d.resize(900, 480);
    d.exec();
    // The frame belongs to the dialog's host widget and the dialog lives until this function
    // returns, so the flags can still be read after exec.
    return frame->JoperResults() != 0;
}
