// The marked services list (see the header).
#include "contracts/marked_services.h"

#include "data_module.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lists the services marked in the services_temp table and, on confirmation, runs follow-up
// statements for the selected rows. The view mode and the tariffing mode together decide which
// rows ServicesTempCondition lets through, what ApplyView shows and what Save does.
// ShowServicesTemp first counts what a check would find and reports success without a window when
// there is nothing; otherwise it configures the frame, calls Refresh and runs Save on Ok. Setup
// must come before Refresh and Save, which use its connection. The code issues no commit or
// rollback of its own.
QString DtText(const QDateTime &D) { return D.isValid() ? D.toString(u"dd.MM.yyyy"_qs) : QString(); }

const char *const kEndDateMsg =
    "За пределами действия услуг существуют операции с услугами. Вы можете отказаться от изменений или подтвердить "
    "их и в этом случае, например, перетарифицировать трафик, который оказался за пределами действия услуги (позже в "
    "приложении bxBilling), либо при установке опции \"Проверить на перетарификацию\" добавить данные по выделенным "
    "услугам для автоматической перетарификации, исходные данные которой будут выведены после закрытия данного окна.";
const char *const kTariffingMsg = "Тарификационная информация, связанная с услугами";
const char *const kBillRefsMsg =
    "Тарификационная информация по услугам, имеющая ссылки на платежные документы. Вы можете отказаться от "
    "изменений, выбрав \"Отмена\".\r\nВы подтверждаете изменения, выбрав \"Ок\". При подтверждении Вы можете включить "
    "опцию \"Удалить из буфера операции со ссылками на статьи счета\".";
const char *const kRebillStartMsg = "За пределами действия услуг существует трафик. Вы можете его "
                                    "перетарифицировать или запустить задание перетарификации позже (в приложении "
                                    "bxBilling).";

// Column numbers of tvServices: the order must match the header labels in the constructor and the
// texts Refresh puts in an item.
enum { cService, cClient, cGroup, cCause, cBillEntry, cBillNames, cBegin, cEnd };

// AName is a schema and a routine joined by a dot, compared letter for letter with the catalogue,
// so it must be in the case stored there. Overloads can give a count above 1, hence the test for
// more than 0.
bool RoutineExists(TbuDBConnection *ADB, const QString &AName)
{
    return ADB->Select(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                      "where n.nspname || '.' || p.proname = :1"),
                       QVariantList{AName})
               .toLongLong()
           > 0;
}

// Save deletes rows by a literal cause = 3, so a change of the first value here must be made there
// too.
int CauseOf(TSTTariffingInfoMode M) { return M == sttimWithBillEntryRefs ? 3 : 4; }

} // namespace

// The result is a bare condition that names its table stmp, so a query using it must give
// services_temp that alias. A null cause counts as 0.
QString ServicesTempCondition(TSTViewMode AView, TSTTariffingInfoMode AMode)
{
    switch (AView) {
    case stvmCheckEndDate:
        // Whole days are compared: for a service ending on 10 March at 15:00 an operation on 10
        // March at 23:00 does not count, one on 11 March at 00:05 does. A null end_dt makes the
        // comparison null, so open services do not match.
        return QStringLiteral("stmp.service_id in (select so.service_id from soper so, services_temp st where "
                              "st.service_id = so.service_id and trunc(so.oper_dt) > trunc(st.end_dt))");
    case stvmCheckTariffingInfo:
        return QStringLiteral("nvl(stmp.cause,0)=%1").arg(CauseOf(AMode));
    default:
        return QStringLiteral("nvl(stmp.cause,0)=0");
    }
}

TframeServicesTemp::TframeServicesTemp(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameServicesTemp"));
    auto *layout = new QVBoxLayout(this);
    pnlConfirm = new QWidget;
    auto *confirm = new QVBoxLayout(pnlConfirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    auto *message = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    message->addWidget(icon);
    lbMsg = new QLabel;
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    lbMsg->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Room for the longest message: a wrapped label is not given its height otherwise.
    lbMsg->setMinimumHeight(5 * lbMsg->fontMetrics().lineSpacing());
    message->addWidget(lbMsg, 1);
    confirm->addLayout(message);
    pnlAutoTariffing = new QWidget;
    auto *auto_ = new QHBoxLayout(pnlAutoTariffing);
    auto_->setContentsMargins(0, 0, 0, 0);
    chbAutoRebillCheck = new QCheckBox(QStringLiteral("Проверить на перетарификацию"));
    // On from the start, so the check is requested unless the user clears the box.
    // chbDelRebillwithBillEntriesRef starts cleared, so the deletion has to be asked for.
    chbAutoRebillCheck->setChecked(true);
    chbWithBillEntry = new QCheckBox(QStringLiteral("Со ссылками на статьи счета"));
    chbWithBillEntry->setToolTip(QStringLiteral("Ставить на повторную тарификацию операции со ссылками на статьи счета"));
    auto_->addWidget(chbAutoRebillCheck);
    auto_->addWidget(chbWithBillEntry);
    auto_->addStretch();
    confirm->addWidget(pnlAutoTariffing);
    pnlTariffingInfo = new QWidget;
    auto *ti = new QHBoxLayout(pnlTariffingInfo);
    ti->setContentsMargins(0, 0, 0, 0);
    chbDelRebillwithBillEntriesRef = new QCheckBox(QStringLiteral("Удалить из буфера операции со ссылками на статьи счета"));
    chbDelRebillwithBillEntriesRef->setToolTip(
        QStringLiteral("Удалить из буфера выделенные на данной форме операции со ссылками на статьи счета"));
    ti->addWidget(chbDelRebillwithBillEntriesRef);
    ti->addStretch();
    confirm->addWidget(pnlTariffingInfo);
    layout->addWidget(pnlConfirm);
    tvServices = new QTreeWidget;
    tvServices->setObjectName(QStringLiteral("tvServices"));
    tvServices->setRootIsDecorated(false);
    tvServices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvServices->setHeaderLabels({QStringLiteral("Услуга"), QStringLiteral("Клиент"), QStringLiteral("Группа услуг"),
                                 QStringLiteral("Причина"), QStringLiteral("Статья счета"), QStringLiteral("Счета"),
                                 QStringLiteral("Дата начала"), QStringLiteral("Дата окончания")});
    layout->addWidget(tvServices, 1);
    ApplyView();
}

void TframeServicesTemp::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    ApplyView();
}

// Changes only what is shown around the list; the rows stay those of the last Refresh, so set the
// modes first and refresh after.
void TframeServicesTemp::SetViewMode(TSTViewMode V)
{
    FViewMode = V;
    ApplyView();
}

void TframeServicesTemp::SetTariffingInfoMode(TSTTariffingInfoMode V)
{
    FTIMode = V;
    ApplyView();
}

void TframeServicesTemp::SetTariffingInfoModule(TSTTariffingInfoModule V)
{
    FTIModule = V;
    ApplyView();
}

QString TframeServicesTemp::Caption() const
{
    switch (FViewMode) {
    case stvmCheckEndDate: return QStringLiteral("Подтвердите изменения");
    case stvmCheckTariffingInfo: return QStringLiteral("Тарификационная информация");
    default: return QStringLiteral("Измененные услуги");
    }
}

void TframeServicesTemp::ApplyView()
{
    pnlConfirm->setVisible(FViewMode != stvmDefault);
    // The re-rating check is offered only where the database has it.
    pnlAutoTariffing->setVisible(FViewMode == stvmCheckEndDate
                                 && (!FDB || RoutineExists(FDB, u"auto_rebill.check_service"_qs)));
    pnlTariffingInfo->setVisible(FViewMode == stvmCheckTariffingInfo);
    chbDelRebillwithBillEntriesRef->setVisible(FTIMode == sttimWithBillEntryRefs);
    if (FViewMode == stvmCheckEndDate)
        lbMsg->setText(QString::fromUtf8(kEndDateMsg));
    else if (FViewMode == stvmCheckTariffingInfo)
        lbMsg->setText(QString::fromUtf8(FTIMode == sttimWithBillEntryRefs ? kBillRefsMsg : kTariffingMsg)
                           .replace(u"\r\n"_qs, u"\n"_qs));
    const bool refs = FViewMode == stvmCheckTariffingInfo && FTIMode == sttimWithBillEntryRefs;
    for (int c : {cBillNames, cBegin, cEnd})
        tvServices->setColumnHidden(c, refs);
    setWindowTitle(Caption());
}

void TframeServicesTemp::Refresh()
{
    FRows.clear();
    tvServices->clear();
    try {
        // The inner joins leave out a marked service without a type, group, contract or client,
        // while the left join keeps rows without a bill entry. The subquery lists the group's
        // bills that end after the service: for one ended on 10 March, a bill up to 29 February is
        // left out and one up to 31 March is listed. A service without an end date gets no bill
        // numbers.
        const QString sql =
            QStringLiteral("select stmp.service_id, coalesce(stmp.cause, 0), coalesce(stmp.bill_entry_id, 0), st.name, "
                           "c.name, sg.name, s.begin_dt, s.end_dt, de.name, "
                           "(select string_agg(b.bill_num, ', ' order by b.begin_dt) from bills b "
                           "  where b.service_group_id = s.service_group_id and s.end_dt is not null "
                           "    and b.end_dt > s.end_dt) "
                           "from services_temp stmp join services s on s.service_id = stmp.service_id "
                           "join service_types st on st.service_type_id = s.service_type_id "
                           "join service_groups sg on sg.service_group_id = s.service_group_id "
                           "join client_contracts cc on cc.contract_id = sg.contract_id "
                           "join clients c on c.client_id = cc.client_id "
                           "left join doc_entries de on de.doc_entry_id = stmp.bill_entry_id where ")
            + ServicesTempCondition(FViewMode, FTIMode) + QStringLiteral(" order by c.name, stmp.service_id");
        std::unique_ptr<TbuDBRecords> r = FDB->Select(sql, TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next()) {
            // Row is filled by position, so the first three selected columns must stay in the
            // order of its fields.
            Row row{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2)};
            FRows.append(row);
            auto *item = new QTreeWidgetItem(
                tvServices,
                {r->GetAsWString(3), r->GetAsWString(4), r->GetAsWString(5), QString::number(row.Cause),
                 r->IsNull(8) ? (row.BillEntryId ? QString::number(row.BillEntryId) : QString()) : r->GetAsWString(8),
                 r->GetAsWString(9), DtText(r->GetAsVariant(6).toDateTime()),
                 r->IsNull(7) ? QString() : DtText(r->GetAsVariant(7).toDateTime())});
            item->setData(0, Qt::UserRole, FRows.size() - 1);
        }
    } catch (...) {
        // An error halfway through the result would leave part of the rows, so the list is emptied
        // before the exception goes on.
        FRows.clear();
        tvServices->clear();
        throw;
    }
    // The whole list starts selected, so Save covers all of it unless the user takes rows out of
    // the selection. A repeated Refresh selects everything again.
    tvServices->selectAll();
    for (int c = 0; c < tvServices->columnCount(); ++c)
        tvServices->resizeColumnToContents(c);
}

QList<TframeServicesTemp::Row> TframeServicesTemp::SelectedRows() const
{
    QList<Row> out;
    for (int i = 0; i < tvServices->topLevelItemCount(); ++i)
        if (tvServices->topLevelItem(i)->isSelected())
            out << FRows[tvServices->topLevelItem(i)->data(0, Qt::UserRole).toInt()];
    return out;
}

// Exceptions go to the caller with the earlier statements already executed; Sent holds just those
// whose Execute returned. An empty selection runs nothing, not even the deletion below.
void TframeServicesTemp::Save()
{
    Sent.clear();
    const QList<Row> sel = SelectedRows();
    if (sel.isEmpty())
        return;
    auto run = [this](const QString &Sql, const QVariantList &P = {}) {
        FDB->Execute(Sql, P, TbuDBQueryOptions());
        Sent << Sql;
    };
    // isVisibleTo asks whether the panel is hidden within the frame, so the answer does not depend
    // on the window being on screen. A panel hidden by ApplyView stops the check even though its
    // box is still checked.
    if (FViewMode == stvmCheckEndDate && pnlAutoTariffing->isVisibleTo(this) && chbAutoRebillCheck->isChecked()) {
        for (const Row &r : sel)
            run(QStringLiteral("call auto_rebill.check_service(:1, (select end_dt + interval '1 day' from services "
                               "where service_id = :2), localtimestamp(0), :3)"),
                {r.ServiceId, r.ServiceId, qint64(chbWithBillEntry->isChecked() ? 0 : 1)});
        // Rebilling is started once, after the loop, and not per service. It is skipped quietly
        // when Suspended is set, DM is not a TDM or StartAutoRebill is not set.
        auto *dm = dynamic_cast<TDM *>(DM.data());
        if (!Suspended && dm && dm->StartAutoRebill)
            dm->StartAutoRebill(this, arAny, 0, aroAny, true, 0, QString::fromUtf8(kRebillStartMsg));
    } else if (FViewMode == stvmCheckTariffingInfo && FTIMode == sttimWithBillEntryRefs
               && chbDelRebillwithBillEntriesRef->isChecked()) {
        // The selection was copied before this delete, so it can be written back: of rows A, B and
        // C with B unselected, A and C return and B is gone.
        run(QStringLiteral("delete from services_temp where cause = 3"));
        for (const Row &r : sel)
            run(QStringLiteral("insert into services_temp (service_id, cause, bill_entry_id) values (:1, :2, :3)"),
                {r.ServiceId, r.Cause, r.BillEntryId});
        if (TrafficSource == gtsTelephony) {
            // A procedure name cannot be a bound parameter, so it goes into the text; both choices
            // are fixed strings. For sttimodPeriodic the call is made without asking
            // RoutineExists, so an absent routine raises an error there, while for sttimodRebill
            // the call is skipped.
            const QString proc =
                FTIModule == sttimodRebill ? u"j_process_tel.delete_from_buffer"_qs : u"bvx_periodic.delete_from_buffer"_qs;
            // The re-rating buffer of calls lives in the billing database's own package.
            if (FTIModule == sttimodPeriodic || RoutineExists(FDB, proc))
                run(QStringLiteral("call %1(3)").arg(proc));
        }
    }
}

// True means the caller may go on: there was nothing to confirm or the user pressed Ok. Cancel,
// like closing the window, gives false.
bool ShowServicesTemp(QWidget *AOwner, TbuDBConnection *ADB, TSTViewMode AViewMode, bool ASuspended,
                      TSTTariffingInfoMode ATIMode, TSTTariffingInfoModule ATIModule, TbvxGenericTrafficSources ASource)
{
    // The start value of 1 lets the default view open without a count, even for an empty list.
    qint64 count = 1;
    // The join yields a row per late operation, so three of them on one service count as 3; only
    // zero or more matters below.
    if (AViewMode == stvmCheckEndDate)
        count = ADB->Select(QStringLiteral("select count(*) from services_temp st, soper so where st.service_id = "
                                           "so.service_id and trunc(so.oper_dt) > trunc(st.end_dt)"),
                            QVariantList{})
                    .toLongLong();
    else if (AViewMode == stvmCheckTariffingInfo)
        count = ADB->Select(QStringLiteral("select count(*) from services_temp stmp where ")
                                + ServicesTempCondition(AViewMode, ATIMode),
                            QVariantList{})
                    .toLongLong();
    if (count <= 0 && AViewMode != stvmDefault)
        return true;
    QDialog host(AOwner);
    host.setObjectName(QStringLiteral("dlgServicesTemp"));
    auto *layout = new QVBoxLayout(&host);
    auto *frame = new TframeServicesTemp;
    frame->Setup(ADB);
    // The modes must be in place before Refresh, which builds its filter from them, and before
    // Caption is read for the window title.
    frame->SetViewMode(AViewMode);
    frame->Suspended = ASuspended;
    frame->SetTariffingInfoMode(ATIMode);
    frame->SetTariffingInfoModule(ATIModule);
    frame->TrafficSource = ASource;
    layout->addWidget(frame);
    auto *buttons = new QDialogButtonBox(AViewMode == stvmDefault ? QDialogButtonBox::Ok
                                                                  : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel))
        cancel->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &host, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &host, [&host, frame] {
        // A failing follow-up keeps the dialog open; the caller's transaction stays for its rollback.
        try {
            frame->Save();
            host.accept();
        } catch (const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            MsgError(&host, own ? own->Message() : QString::fromLocal8Bit(e.what()));
        }
    });
    host.setWindowTitle(frame->Caption());
    host.resize(820, 440);
    // Runs outside the handler above, so a failing query leaves the function as an exception
    // before the window is shown.
    frame->Refresh();
    return host.exec() == QDialog::Accepted;
}
