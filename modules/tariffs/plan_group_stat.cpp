// Statistics of switchable tariff plan groups (see the header).
#include "tariffs/plan_group_stat.h"
#include "tariffs/data/tariff_routines.h"

#include "clientcard/contracts_list_routines.h"
#include "session/session_db_helpers.h"
#include "ui/nullable_date_edit.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/procedures.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/progress_form.h"
#include "session/session.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kOldContainer = QStringLiteral("tgroup_stats");
const QString kNewContainer = QStringLiteral("tcr_stats");
const QString kCalcStats = QStringLiteral("bvx_trf_calc_calc_stats");
const QString kCleanup = QStringLiteral("bvx_trf_calc_cleanup");

TbuDatabase *Db()
{
    return CurrentDatabase();
}

bool Missing(TbuDataContainer *C)
{
    return !C || C->IsIgnored();
}

bool Missing(TbuProcedure *P)
{
    return !P || P->IsIgnored();
}

// A failed row is shown by the program's own error handler (it runs inside the handler's catch).
void ShowFailure(QObject *, const std::exception &)
{
    const std::exception_ptr failure = std::current_exception();
    GuardedCall([failure] {
        if (failure)
            std::rethrow_exception(failure);
    });
}

} // namespace

TframeTariffPlanGroupStat::TframeTariffPlanGroupStat(QObject *AOwner)
    : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameTariffPlanGroupStat"));
}

TframeTariffPlanGroupStat::~TframeTariffPlanGroupStat()
{
    SetContainer(nullptr);
}

void TframeTariffPlanGroupStat::PreInit(qint64 AServiceGroupId, qint64 ATariffPlanGroupId)
{
    FServiceGroupId = AServiceGroupId;
    FTariffPlanGroupId = ATariffPlanGroupId;
}

bool TframeTariffPlanGroupStat::IsOldStat()
{
    TbuDatabase *db = Db();
    return !db || Missing(db->FindContainer(kNewContainer)) || Missing(db->FindProcedure(kCalcStats));
}

bool TframeTariffPlanGroupStat::IsUnavailable()
{
    TbuDatabase *db = Db();
    return IsOldStat() && (!db || Missing(db->FindContainer(kOldContainer)));
}

bool TframeTariffPlanGroupStat::CanWork(TAllowVerb Verb)
{
    return DataLoaded() && FOld && Container()
           && TbvxPermissions::Allow(Container(), Verb, QString(), true);
}

void TframeTariffPlanGroupStat::DoInit()
{
    FOld = IsOldStat();
    const bool unavailable = IsUnavailable();
    if (!unavailable) {
        if (FOld) {
            SetContainer(Db()->GetContainer(kOldContainer));
        } else {
            FNewStats = Db()->GetContainer(kNewContainer)->CreateClone(QString(), QStringLiteral("_frame"), {}, QString());
            for (int i = 0; i < FNewStats->Fields()->Count(); ++i)
                if (TbuField *f = FNewStats->Fields()->Items(i))
                    f->SetOptions(f->Options() & ~TbuFieldOptions(ffuUserNotVisible));
            QString repeated;
            if (FServiceGroupId > 0 && FTariffPlanGroupId <= 0)
                repeated = QStringLiteral("client_name;contract_name;contract_dt;sg_name");
            else if (FTariffPlanGroupId > 0 && FServiceGroupId <= 0)
                repeated = QStringLiteral("tpg_name;gf_name;stat_type_name;service_type_names;period_name;limits");
            for (const QString &name : repeated.split(u';', Qt::SkipEmptyParts))
                if (TbuField *f = FNewStats->FindField(name))
                    f->SetOptions(f->Options() | ffuUserNotVisible);
            SetContainer(FNewStats.get());
        }
    }
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete}, false, false);
    AllowAction(acView, FOld && !unavailable);
    AllowAction(acRefresh, !unavailable);
    acView->setVisible(FOld && !unavailable);
    acView->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acViewExecute(); }); };
    if (FOld)
        SetDefaultAction(acView);

    auto action = [this](const char *Name, const QString &Caption) {
        auto *a = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        a->setToolTip(Caption);
        a->setVisible(FOld && !IsUnavailable());
        return a;
    };
    acCheckAll = action("acCheckAll", QStringLiteral("Отметить все"));
    acUncheckAll = action("acUncheckAll", QStringLiteral("Снять отметку со всех"));
    acRecount = action("acRecount", QStringLiteral("Пересчёт статистики"));
    acDeleteStat = action("acDeleteStat", QStringLiteral("Удалить статистику"));
    auto hasRows = [this](TbvxAction *A) {
        A->setVisible(FOld && Container());
        A->setEnabled(A->isVisible() && DataLoaded() && Records() && Records()->Count() > 0);
    };
    acCheckAll->OnUpdate = hasRows;
    acUncheckAll->OnUpdate = hasRows;
    acCheckAll->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] { SetRowsChecked(TbuRecordArray(Records()->begin(), Records()->end())); });
    };
    acUncheckAll->OnExecute = [this](TbvxAction *) { GuardedCall([this] { SetRowsChecked({}); }); };
    acRecount->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FOld && Container());
        A->setEnabled(CanWork(avEdit) && !CheckedRows().empty());
    };
    acDeleteStat->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FOld && Container());
        A->setEnabled(CanWork(avDelete) && !CheckedRows().empty());
    };
    acRecount->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acRecountExecute(); }); };
    acDeleteStat->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteStatExecute(); }); };

    tbData->addSeparator();
    tbData->addAction(acRecount);
    tbData->addAction(acDeleteStat);
    // The checks and the period have a toolbar line of their own under the actions, so that a
    // narrow page (the group card) shows them all without an overflow menu.
    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    if (auto *l = qobject_cast<QVBoxLayout *>(layout()))
        l->insertWidget(l->indexOf(tbData) + 1, tbPeriod);
    tbPeriod->addAction(acCheckAll);
    tbPeriod->addAction(acUncheckAll);
    tbPeriod->addSeparator();
    auto *lblPeriod = new QLabel(QStringLiteral(" Период "), tbPeriod);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    tbPeriod->addWidget(lblPeriod);
    QAction *last = tbPeriod->addSeparator();
    FPeriod = std::make_unique<TswTBPeriod>(tbPeriod, last);
    FPeriod->SetPeriod(pdMonth);
    pmData->addSeparator();
    pmData->addAction(acRecount);
    pmData->addAction(acDeleteStat);
    if (Container())
        Container()->Clear();

    if (unavailable) {
        // Neither the statistics table nor the newer routine is in this database.
        lblUnavailable = new QLabel(QStringLiteral("Статистика по переключаемым тарифным планам недоступна: "
                                                   "в базе данных нет таблиц статистики."),
                                    this);
        lblUnavailable->setObjectName(QStringLiteral("lblUnavailable"));
        lblUnavailable->setWordWrap(true);
        lblUnavailable->setAlignment(Qt::AlignCenter);
        if (layout())
            layout()->addWidget(lblUnavailable);
        vstData->hide();
        tbData->hide();
        tbPeriod->hide();
    }
}

void TframeTariffPlanGroupStat::ApplyGrouping()
{
    if (!Wrapper() || !Container())
        return;
    QString fields;
    if (FOld)
        fields = QStringLiteral("client_name;service_group_name");
    else if (FServiceGroupId > 0 && FTariffPlanGroupId <= 0)
        fields = QStringLiteral("tpg_name");
    else if (FTariffPlanGroupId > 0 && FServiceGroupId <= 0)
        fields = QStringLiteral("client_name;sg_name");
    else
        fields = QStringLiteral("client_name;sg_name;tpg_name");
    Wrapper()->GroupByFields(fields, false);
}

void TframeTariffPlanGroupStat::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (!Container())
        return;
    if (FOld)
        SetCheckSupport(true);
    tbData->setVisible(true);
    tbPeriod->setVisible(true);
    ApplyGrouping();
}

void TframeTariffPlanGroupStat::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    if (FPeriod)
        FPeriod->LoadState(SectionName(), QStringLiteral("period"));
}

void TframeTariffPlanGroupStat::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    if (FPeriod)
        FPeriod->SaveState(SectionName(), QStringLiteral("period"));
}

void TframeTariffPlanGroupStat::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    c->ClearBindVars();
    const TDateTime from = FPeriod ? FPeriod->DateFrom() : 0;
    const TDateTime to = FPeriod ? FPeriod->DateTo() : 0;
    if (FOld) {
        QStringList where;
        const QString period = c->BindIntersection(c->FieldByName(QStringLiteral("from_dt")),
                                                   c->FieldByName(QStringLiteral("to_dt")), from, to);
        if (!period.trimmed().isEmpty())
            where << period;
        if (FServiceGroupId > 0)
            where << c->BindEqual(c->FieldByName(QStringLiteral("service_group_id")), FServiceGroupId);
        if (FTariffPlanGroupId > 0)
            where << c->BindEqual(c->FieldByName(QStringLiteral("tariff_plan_group_id")), FTariffPlanGroupId);
        c->SQLCheckUp(false, true, where.join(QStringLiteral(" and ")));
    } else {
        TbuProcedure *calc = Db()->GetProcedure(kCalcStats);
        calc->Reset();
        if (from != 0)
            calc->ParamByName(QStringLiteral("a_date_from"))->SetAsVariant(from);
        if (to != 0)
            calc->ParamByName(QStringLiteral("a_date_to"))->SetAsVariant(to);
        if (FServiceGroupId > 0)
            calc->ParamByName(QStringLiteral("a_services_sg_id"))->SetAsVariant(FServiceGroupId);
        if (FTariffPlanGroupId > 0)
            calc->ParamByName(QStringLiteral("a_tariff_plan_group_id"))->SetAsVariant(FTariffPlanGroupId);
        // The rows live only between the calculation and the cleanup.
        struct TCleanup
        {
            ~TCleanup()
            {
                try {
                    if (TbuProcedure *p = Db()->FindProcedure(kCleanup); p && !p->IsIgnored())
                        p->Execute();
                } catch (const std::exception &) {
                    // The calculation's error is the one to see.
                }
            }
        } cleanup;
        calc->Execute();
        c->SQLCheckUp(false, true);
    }
    if (Wrapper())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

TbuRecordArray TframeTariffPlanGroupStat::CheckedRows()
{
    TbuRecordArray out;
    if (!Wrapper() || !Records())
        return out;
    Wrapper()->RefreshCheckedList();
    for (TbuRecord r : *Records())
        if (Wrapper()->IsRecordChecked(r))
            out.push_back(r);
    return out;
}

void TframeTariffPlanGroupStat::SetRowsChecked(const TbuRecordArray &Rows)
{
    if (Wrapper())
        Wrapper()->CheckRecords(Rows);
}

void TframeTariffPlanGroupStat::acRecountExecute()
{
    if (FOnRecountClick && !FOnRecountClick())
        return;
    const TbuRecordArray rows = CheckedRows();
    if (rows.empty())
        return;
    TbuDataContainer *c = Container();
    TbuField *from = c->FieldByName(QStringLiteral("from_dt"));
    TbuField *sg = c->FieldByName(QStringLiteral("service_group_id"));
    TbuField *wire = c->FieldByName(QStringLiteral("wire_id"));
    struct TRow
    {
        QVariant From;
        qint64 Group, Wire;
    };
    std::vector<TRow> work;
    for (TbuRecord r : rows)
        work.push_back({from->GetAsVariant(r), sg->AsInt64(r), wire->IsNull(r) ? 0 : wire->AsInt64(r)});
    RunOverRows(QStringLiteral("Перерасчёт статистики"), QStringLiteral("Подготовка к пересчёту статистики"),
                QStringLiteral("Выполняется пересчёт статистики, ждите"), int(work.size()), [&](int i) {
                    TPlanGroupStatRoutines::Recount(c->Database()->DBConnection(), work[i].From, work[i].Group,
                                                    work[i].Wire);
                });
}

void TframeTariffPlanGroupStat::acDeleteStatExecute()
{
    const TbuRecordArray rows = CheckedRows();
    if (rows.empty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы уверены, что хотите удалить статистику?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TbuDataContainer *c = Container();
    TbuField *created = c->FieldByName(QStringLiteral("create_dt"));
    TbuField *tpg = c->FieldByName(QStringLiteral("tariff_plan_group_id"));
    TbuField *sg = c->FieldByName(QStringLiteral("service_group_id"));
    TbuField *from = c->FieldByName(QStringLiteral("from_dt"));
    TbuField *wire = c->FieldByName(QStringLiteral("wire_id"));
    struct TRow
    {
        QVariant Created, From;
        qint64 PlanGroup, Group, Wire;
    };
    std::vector<TRow> work;
    for (TbuRecord r : rows)
        work.push_back({created->GetAsVariant(r), from->GetAsVariant(r), tpg->IsNull(r) ? 0 : tpg->AsInt64(r),
                        sg->AsInt64(r), wire->IsNull(r) ? 0 : wire->AsInt64(r)});
    RunOverRows(QStringLiteral("Удаление статистики"), QStringLiteral("Подготовка к удалению статистики"),
                QStringLiteral("Выполняется удаление статистики, ждите"), int(work.size()), [&](int i) {
                    TPlanGroupStatRoutines::Delete(c->Database()->DBConnection(), work[i].Created, work[i].From,
                                                   work[i].PlanGroup, work[i].Group, work[i].Wire);
                });
}

// Runs one statement per checked row under the progress window, all the rows or none; the
// checks go when every row is done.
void TframeTariffPlanGroupStat::RunOverRows(const QString &Title, const QString &Preparing, const QString &Running,
                                            int Count, const std::function<void(int)> &Step)
{
    bool done = false;
    TbuDataContainer *c = Container();
    ExecuteWithProgress(qobject_cast<QWidget *>(parent()), Title,
                        [&](TfrmProgress *Form, qint32 &Result) {
                            Form->SetStatus(Preparing);
                            Form->SetMaxPos(Count);
                            Form->SetStatus(Running);
                            InOwnUnitOfWork(c->Database()->DBConnection(), [&] {
                                for (int i = 0; i < Count; ++i) {
                                    Step(i);
                                    Form->NextPosition();
                                    Form->ProcessMessages();
                                }
                            });
                            done = true;
                            Result = 1;
                        },
                        ShowFailure);
    if (done)
        SetRowsChecked({});
    Refresh();
}

void TframeTariffPlanGroupStat::acViewExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r || !FOld)
        return;
    TfrmStatDetails dlg(qobject_cast<QWidget *>(parent()), Container(), r);
    dlg.exec();
}

// ---------------------------------------------------------------- the details dialog

TfrmStatDetails::TfrmStatDetails(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmStatDetails"));
    setWindowTitle(QStringLiteral("Параметры статистики"));
    TbuDataContainer *c = AContainer ? AContainer : Db()->GetContainer(kOldContainer);
    auto *v = new QVBoxLayout(this);
    auto *rows = new QFormLayout;
    v->addLayout(rows);
    for (const char *name : {"srv_coeff_usage", "$preval_type_name", "$service_type_name", "min_stat_sum", "sum_free",
                             "value_to", "$tariff_plan_name", "tariff_info", "need_rebill"}) {
        TbuField *f = c->FindField(QString::fromLatin1(name));
        if (!f)
            continue;
        QString text;
        if (ARecord && !f->IsNull(ARecord)) {
            if (f->DataType() == ftuBoolean)
                text = f->AsBool(ARecord) ? QStringLiteral("Да") : QStringLiteral("Нет");
            else
                text = f->GetAsWString(ARecord);
        }
        // A row without a tariff shows the bare " / ".
        if (f->Name() == u"tariff_info" && text.size() < 4)
            text.clear();
        auto *value = new QLabel(text, this);
        value->setObjectName(QStringLiteral("lbl") + f->Name());
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        rows->addRow(f->Caption() + QLatin1Char(':'), value);
        FValues.insert(f->Name(), value);
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

QString TfrmStatDetails::Value(const QString &AField) const
{
    QLabel *l = FValues.value(AField);
    return l ? l->text() : QString();
}

void ShowTariffPlanGroupStat(QWidget *AOwner)
{
    ShowFramer(AOwner, TswDataFrameClass::Of<TframeTariffPlanGroupStat>(), dtStatus, doAppWindow);
}

void RegisterPlanGroupStatClasses()
{
    TbvxClassRegistry::Register<TframeTariffPlanGroupStat>(QStringLiteral("TframeTariffPlanGroupStat"));
}

#include "moc_plan_group_stat.cpp"
