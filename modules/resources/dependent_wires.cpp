// Dependent resources when taking free resources and before closing (see the header).
#include "resources/dependent_wires.h"

#include "resources/wire_card.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

bool FunctionExists(TbuDBConnection *DB, const QString &Name)
{
    return DB->Select(QStringLiteral("select count(*) from pg_proc where proname = lower(:1)"), QVariantList{Name})
               .toLongLong()
           > 0;
}

int Ask(TDepsRunState &S, const QString &Text, const TStringArray &Captions)
{
    if (S.Checked)
        return S.Answer;
    bool checked = false;
    const int answer = ConfirmationDlgCheck(S.Owner, Text, checked, {bvx_mbYes, bvx_mbNo, bvx_mbCancel}, Captions);
    S.Checked = checked;
    S.Answer = answer;
    return answer;
}

bool HasParentLink(const TDepsRunState &S, qint64 Parent)
{
    for (const auto &l : S.Links)
        if (l.second == Parent)
            return true;
    return false;
}

QList<qint64> DependentsOf(const TDepsRunState &S, qint64 Parent)
{
    QList<qint64> ids;
    for (const auto &l : S.Links)
        if (l.second == Parent)
            ids << l.first;
    return ids;
}

qint64 ParentOf(const TDepsRunState &S, qint64 Wire)
{
    for (const auto &l : S.Links)
        if (l.first == Wire)
            return l.second;
    return 0;
}

bool Listed(const QList<TClientWireRow> &List, qint64 Id)
{
    for (const TClientWireRow &r : List)
        if (r.WireId == Id)
            return true;
    return false;
}

// Each dependent of R: taken along (taking from free) or added to the operation's list.
void HandleDependentsOf(TDepsRunState &S, const TClientWireRow &R, TDepsCheckMode Mode, QList<TClientWireRow> *Extra)
{
    for (qint64 id : DependentsOf(S, R.WireId)) {
        const QList<TClientWireRow> rows = LoadClientWireRows(S.DB, QStringLiteral("cw.wire_id = :1"), QVariantList{id});
        if (rows.isEmpty())
            continue;
        if (Mode == dcmTakeFromFree)
            AddTakeFromFreeStatements(S, rows.first(), 0, false);
        else if (Extra && !Listed(*Extra, id))
            Extra->append(rows.first());
    }
}

} // namespace

void LoadWireDependencies(TDepsRunState &S, const QList<TClientWireRow> &Records)
{
    QList<qint64> ids;
    for (const TClientWireRow &r : Records)
        ids << r.WireId;
    if (ids.isEmpty())
        return;
    S.DB->Execute(QStringLiteral("insert into client_wires_temp (wire_id, is_active, no_ext, begin_dt, cause)"
                                 " select wire_id, 1, no_ext, date_trunc('day', begin_dt), 4 from client_wires"
                                 " where wire_id in (%1)")
                      .arg(WireIdListText(ids)),
                  QVariantList{}, {});
    std::unique_ptr<TbuDBRecords> r = S.DB->Select(
        QStringLiteral("select distinct cwd.wire_id, cwd.par_wire_id from client_wires_deps cwd, client_wires_temp cwt"
                       " where cwt.cause = 4 and (cwd.wire_id = cwt.wire_id or cwd.par_wire_id = cwt.wire_id)"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        const QPair<qint64, qint64> link{r->GetAsInteger(0), r->GetAsInteger(1)};
        if (!S.Links.contains(link))
            S.Links << link;
    }
    S.DB->Execute(QStringLiteral("delete from client_wires_temp where cause = 4"), QVariantList{}, {});
}

TDepsCheckResult CheckWireDependencies(TDepsRunState &S, const TClientWireRow &R, TDepsCheckMode Mode,
                                       QList<TClientWireRow> *Extra)
{
    const bool take = Mode == dcmTakeFromFree;
    const TStringArray captions = take ? TStringArray{QStringLiteral("Перенести"), QStringLiteral("Отвязать"),
                                                      QStringLiteral("Отмена")}
                                       : TStringArray{QStringLiteral("Закрыть\\откр."), QStringLiteral("Отвязать"),
                                                      QStringLiteral("Отмена")};
    if (HasParentLink(S, R.WireId)) {
        const int answer = Ask(
            S,
            QStringLiteral("Ресурс %1 имеет зависимые. \r\n").arg(R.Name)
                + (take ? QStringLiteral("Перенести в действующие ресурсы зависимые, отвязать зависимые, или отменить "
                                         "перенос в действующие?")
                        : QStringLiteral("Закрыть\\открыть зависимые, отвязать зависимые, или отменить "
                                         "закрытие\\открытие?")),
            captions);
        if (answer == mrNo) {
            S.Script << QStringLiteral("delete from client_wires_deps where par_wire_id = %1").arg(R.WireId);
            S.Processed.insert(R.WireId, dcrUnlinked);
            return dcrUnlinked;
        }
        if (answer == mrYes) {
            S.Processed.insert(R.WireId, dcrWithDependents);
            if (take) {
                if (S.HasTransFromFree)
                    AddTakeFromFreeStatements(S, R, 0, true);
                else {
                    AddTakeFromFreeStatements(S, R, 0, false);
                    HandleDependentsOf(S, R, Mode, Extra);
                }
            } else {
                HandleDependentsOf(S, R, Mode, Extra);
            }
            return dcrWithDependents;
        }
        return dcrCancel;
    }
    const qint64 parent = ParentOf(S, R.WireId);
    if (parent == 0)
        return dcrNone;
    // A dependent of a parent handled in this run goes as its parent went.
    if (S.Processed.contains(parent))
        return S.Processed.value(parent);
    const int answer = Ask(
        S,
        QStringLiteral("Ресурс %1 зависимый. \r\n").arg(R.Name)
            + (take ? QStringLiteral("Продолжить перенос в действующие, отвязать или отменить перенос в действующие?")
                    : QStringLiteral("Продолжить закрытие\\открытие, отвязать или отменить закрытие\\открытие?")),
        captions);
    if (answer == mrNo) {
        S.Script << QStringLiteral("delete from client_wires_deps where wire_id = %1").arg(R.WireId);
        return dcrUnlinked;
    }
    if (answer == mrYes)
        return take ? dcrNone : dcrWithDependents;
    return dcrCancel;
}

void AddTakeFromFreeStatements(TDepsRunState &S, const TClientWireRow &R, int Flag, bool WithDependents)
{
    const QString date = S.TakeDate.isValid()
                             ? S.DB->FormatDateTime(QDateTimeToDateTime(S.TakeDate.date().startOfDay()), false, false)
                             : QStringLiteral("null");
    if (S.HasTransFromFree) {
        S.Script << QStringLiteral("select trans_client_wire_from_free(%1, %2, %3, null, %4, %5)")
                        .arg(R.WireId)
                        .arg(S.ServiceGroupId)
                        .arg(date)
                        .arg(Flag)
                        .arg(WithDependents ? u"true"_qs : u"false"_qs);
        return;
    }
    if (R.ServiceGroupId == 0) {
        S.Script << QStringLiteral("update client_wires set service_group_id = %1, begin_dt = %2, end_dt = null"
                                   " where wire_id = %3")
                        .arg(S.ServiceGroupId)
                        .arg(date)
                        .arg(R.WireId);
        S.Script << QStringLiteral("delete from client_wire_params where wire_id = %1 and param_code = %2")
                        .arg(R.WireId)
                        .arg(S.DB->FormatString(QStringLiteral("FREE_WIRE_REMARK")));
    } else if (S.HasCopyWire) {
        S.Script << QStringLiteral("select l_cpy_client_wire(%1, %2, %3, null, %4)")
                        .arg(R.WireId)
                        .arg(S.ServiceGroupId)
                        .arg(date)
                        .arg(Flag);
    } else {
        S.Script << QStringLiteral("insert into client_wires (service_group_id, begin_dt, remark, hrdw_link, name,"
                                   " wire_type, no_ext, source_id, state_id, wire_operator_id, wire_qty)"
                                   " select %1, %2, remark, hrdw_link, name, wire_type, no_ext, source_id, state_id,"
                                   " wire_operator_id, wire_qty from client_wires where wire_id = %3")
                        .arg(S.ServiceGroupId)
                        .arg(date)
                        .arg(R.WireId);
    }
    if (R.AccountId > 0)
        S.Script << QStringLiteral("update accounts set client_id = %1 where account_id = %2 and client_id is null")
                        .arg(S.GroupClientId)
                        .arg(R.AccountId);
}

bool TakeFreeWires(TbuDBConnection *ADB, QWidget *Owner, const QList<TClientWireRow> &Records, qint64 ServiceGroupId,
                   const QDateTime &TakeDate)
{
    if (Records.isEmpty())
        return false;
    TDepsRunState S;
    S.DB = ADB;
    S.Owner = Owner;
    S.ServiceGroupId = ServiceGroupId;
    S.TakeDate = TakeDate;
    S.GroupClientId = ADB->Select(QStringLiteral("select max(cc.client_id) from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                                                 " where sg.service_group_id = :1"),
                                  QVariantList{ServiceGroupId})
                          .toLongLong();
    S.HasTransFromFree = FunctionExists(ADB, QStringLiteral("trans_client_wire_from_free"));
    S.HasCopyWire = FunctionExists(ADB, QStringLiteral("l_cpy_client_wire"));
    QString current;
    try {
        if (!ADB->InTransaction())
            ADB->StartTransaction();
        LoadWireDependencies(S, Records);
        for (const TClientWireRow &r : Records) {
            current = r.Name;
            const TDepsCheckResult res = CheckWireDependencies(S, r, dcmTakeFromFree, nullptr);
            if (res == dcrCancel) {
                ADB->Rollback();
                return false;
            }
            if (res != dcrWithDependents)
                AddTakeFromFreeStatements(S, r, 0, false);
        }
        for (const QString &sql : S.Script)
            ADB->Execute(sql, QVariantList{}, {});
        ADB->Commit();
    } catch (const std::exception &e) {
        try {
            ADB->Rollback();
        } catch (const std::exception &) {
        }
        MsgError(Owner, ErrorText(e) + QStringLiteral("\r\nпри создании ресурса из списка новых ") + current);
        return false;
    }
    return true;
}

bool CheckBeforeClose(TbuDBConnection *ADB, QWidget *Owner, QList<TClientWireRow> &Records)
{
    QList<TClientWireRow> work = Records;
    if (work.isEmpty())
        return false;
    TDepsRunState S;
    S.DB = ADB;
    S.Owner = Owner;
    QString current;
    try {
        LoadWireDependencies(S, work);
        // Dependents added during the walk are examined in turn.
        for (int i = 0; i < work.size(); ++i) {
            const TClientWireRow r = work.at(i);
            current = r.Name;
            if (CheckWireDependencies(S, r, dcmCloseOpen, &work) == dcrCancel) {
                ADB->Rollback();
                return false;
            }
        }
        for (const QString &sql : S.Script)
            ADB->Execute(sql, QVariantList{}, {});
    } catch (const std::exception &e) {
        try {
            ADB->Rollback();
        } catch (const std::exception &) {
        }
        throw EbvxException(ErrorText(e) + QStringLiteral("\r\nпри проверке (поиск зависимых ресурсов) перед закрытием ")
                            + current);
    }
    Records = work;
    return true;
}

TfrmSelectFreeWires::TfrmSelectFreeWires(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectFreeWires"));
    setWindowTitle(QStringLiteral("Выберите свободный ресурс"));
    resize(900, 500);
    auto *layout = new QVBoxLayout(this);
    frameClientWires = new TframeClientWires;
    layout->addWidget(frameClientWires, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(frameClientWires, &TframeClientWires::RowActivated, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TfrmSelectFreeWires::Setup(TbuDBConnection *ADB, qint64 ServiceGroupId)
{
    FServiceGroupId = ServiceGroupId;
    const QVariantList g = ADB->Select(QStringLiteral("select max(sg.service_class), max(cc.client_id) from service_groups sg"
                                                      " join client_contracts cc on cc.contract_id = sg.contract_id"
                                                      " where sg.service_group_id = :1"),
                                       QVariantList{ServiceGroupId})
                               .toList();
    TframeClientWires *f = frameClientWires;
    f->SetCustomCaption(QStringLiteral("Выберите свободный ресурс"));
    f->Init(ADB);
    f->SetServiceClass(g.value(0).toString());
    f->SetBeginDt(QDate::currentDate().startOfDay());
    f->SetReadOnly(true);
    f->SetCWOptions(cwoCanChangeFilter);
    f->SetCWDisplayMode(cwdFree);
    f->SetReservedClientId(g.value(1).toLongLong());
    f->LoadData();
}

bool NewFromList(TbuDBConnection *ADB, QWidget *Owner, qint64 ServiceGroupId)
{
    TfrmSelectFreeWires dlg(Owner);
    dlg.Setup(ADB, ServiceGroupId);
    dlg.frameClientWires->Refresh();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QList<TClientWireRow> rows = dlg.frameClientWires->SelectedRows();
    if (rows.isEmpty())
        return false;
    return TakeFreeWires(ADB, Owner, rows, ServiceGroupId, dlg.frameClientWires->BeginDt());
}

void RegisterWireClasses()
{
    TbvxClassRegistry::Register<TfrmClientWire>();
    TbvxClassRegistry::Register<TfrmViewClientWires>();
    TbvxClassRegistry::Register<TfrmSelectWire>();
    TbvxClassRegistry::Register<TfrmTemplateInput>();
    TbvxClassRegistry::Register<TfrmSelectFreeWires>();
}

#include "moc_dependent_wires.cpp"
