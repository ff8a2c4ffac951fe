// Dependent resources when taking free resources and before closing (see the header).
#include "resources/dependent_wires.h"

#include "resources/wire_card.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"
#include "resources/data/wire_dependencies.h"
#include "resources/data/wire_pane_routines.h"

#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace {

// Runs the work under the progress window of its caption; an error of the work comes back to
// the caller instead of being shown by the window.
qint32 WithProgress(QWidget *Owner, const QString &Caption, const std::function<qint32(TfrmProgress *)> &Work)
{
    // The handler runs while the exception is being handled, so current_exception() keeps it with
    // its full type. It is thrown again only after the progress window has finished, and the
    // caller's own catch then sees it.
    std::exception_ptr failed;
    const qint32 result = ExecuteWithProgress(
        Owner, Caption, [&](TfrmProgress *P, qint32 &Result) { Result = Work(P); },
        [&](QObject *, const std::exception &) { failed = std::current_exception(); });
    if (failed)
        std::rethrow_exception(failed);
    return result;
}

// Advances the window and tells whether the user stopped the work.
bool Cancelled(TfrmProgress *P, int Pos)
{
    // The window reports a stop by throwing. Turning that into a result lets the callers roll back
    // and leave in the ordinary way, while other exceptions still pass through.
    try {
        P->CheckCanceled(Pos);
    } catch (const EProgressCancelled &) {
        return true;
    }
    return false;
}

QString ErrorText(const std::exception &e)
{
    // The program's own exceptions carry a Unicode message; for the others what() is read in the
    // local 8-bit encoding.
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Once the box is ticked, the answer holds for every later question of the run, whether it is
// about a parent or a dependent. After a ticked "No", each further resource with links is unlinked
// without a dialog. Captions name the Yes, No and Cancel buttons in that order.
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

// In each pair of S.Links the first id is the dependent and the second its parent; the lookups
// below rely on the same order.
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

// Returns 0 for a resource without a parent, and the first link found if there are several.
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
        // The link holds only ids, so the dependent's row is read from the database. An id without
        // a row is skipped.
        const QList<TClientWireRow> rows = LoadClientWireRows(S.DB, TWireDependencies::OneWireCondition(), QVariantList{id});
        if (rows.isEmpty())
            continue;
        // Taking goes one level down: the dependent's own dependents are not followed here. For
        // closing, the dependent joins the operation's list, where the caller's walk examines it
        // in turn, and Listed keeps it from being added twice.
        if (Mode == dcmTakeFromFree)
            AddTakeFromFreeStatements(S, rows.first(), 0, false);
        else if (Extra && !Listed(*Extra, id))
            Extra->append(rows.first());
    }
}

} // namespace

// Adds to the links already known, skipping pairs that are present, since a doubled pair would
// make DependentsOf return the same id twice.
void LoadWireDependencies(TDepsRunState &S, const QList<TClientWireRow> &Records)
{
    QList<qint64> ids;
    for (const TClientWireRow &r : Records)
        ids << r.WireId;
    for (const auto &link : TWireDependencies::Load(S.DB, ids))
        if (!S.Links.contains(link))
            S.Links << link;
}

// Decides how one resource goes and queues the statements for it in S.Script without running them.
// When taking, dcrWithDependents means the resource is already provided for, while dcrNone and
// dcrUnlinked leave it to the caller. dcrCancel ends the whole run.
TDepsCheckResult CheckWireDependencies(TDepsRunState &S, const TClientWireRow &R, TDepsCheckMode Mode,
                                       QList<TClientWireRow> *Extra)
{
    const bool take = Mode == dcmTakeFromFree;
    const TStringArray captions = take ? TStringArray{QStringLiteral("Перенести"), QStringLiteral("Отвязать"),
                                                      QStringLiteral("Отмена")}
                                       : TStringArray{QStringLiteral("Закрыть\\откр."), QStringLiteral("Отвязать"),
                                                      QStringLiteral("Отмена")};
    // This test comes first, so a resource that has both dependents and a parent is treated as a
    // parent and is not asked about its own parent.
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
            S.Script << TWireDependencies::UnlinkDependents(R.WireId);
            // The statement above already cuts all the links to this parent. Recording the outcome
            // lets its dependents, when they come up later in the list, go on as unlinked without
            // a question or a second unlink.
            S.Processed.insert(R.WireId, dcrUnlinked);
            return dcrUnlinked;
        }
        if (answer == mrYes) {
            S.Processed.insert(R.WireId, dcrWithDependents);
            if (take) {
                bool dependentTaken = false;
                for (qint64 id : DependentsOf(S, R.WireId))
                    dependentTaken = dependentTaken || S.Taken.contains(id);
                // The database's routine takes every dependent along; one taken alone before
                // would be taken twice, so then each goes on its own.
                if (S.HasTransFromFree && !dependentTaken)
                    AddTakeFromFreeStatements(S, R, 0, true);
                else {
                    // The parent's statements are queued before those of its dependents.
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
    // Zero means no link in either direction, so there is nothing to ask.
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
    // Only this resource's own link is cut; the parent and its other dependents stay as they are.
    if (answer == mrNo) {
        S.Script << TWireDependencies::UnlinkFromParent(R.WireId);
        return dcrUnlinked;
    }
    // When taking, dcrNone makes the caller queue this resource by itself. When closing, it is in
    // the list already and needs nothing more.
    if (answer == mrYes)
        return take ? dcrNone : dcrWithDependents;
    return dcrCancel;
}

void AddTakeFromFreeStatements(TDepsRunState &S, const TClientWireRow &R, int Flag, bool WithDependents)
{
    // A resource is queued once per run. Say dependent 12 stands before its parent 10 and is taken
    // alone: when 10 is then taken with its dependents, 12 is already in Taken, so 10 is queued
    // separately and 12 is skipped here.
    if (S.Taken.contains(R.WireId))
        return;
    S.Taken.insert(R.WireId);
    // The database routine brings the dependents itself, so they are marked as taken to keep later
    // rows of the list from queuing them again.
    if (WithDependents)
        for (qint64 id : DependentsOf(S, R.WireId))
            S.Taken.insert(id);
    TWireDependencies::TTake take;
    take.ServiceGroupId = S.ServiceGroupId;
    take.GroupClientId = S.GroupClientId;
    take.TakeDate = S.TakeDate;
    take.HasTransFromFree = S.HasTransFromFree;
    take.HasCopyWire = S.HasCopyWire;
    S.Script << TWireDependencies::TakeFromFreeStatements(S.DB, take, R.WireId, R.ServiceGroupId, R.AccountId, Flag,
                                                          WithDependents);
}

// Returns true only after the commit. An empty list, a stop by the user and a failure all give
// false, and a failure has then already been shown here.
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
    S.GroupClientId = TWireDependencies::GroupClientId(ADB, ServiceGroupId);
    // Which database functions exist is looked up once, so every resource of the run is taken by
    // the same route.
    S.HasTransFromFree = TWireDependencies::FunctionExists(ADB, QStringLiteral("trans_client_wire_from_free"));
    S.HasCopyWire = TWireDependencies::FunctionExists(ADB, QStringLiteral("l_cpy_client_wire"));
    // Lives outside the work so that the error message can name the resource last examined.
    QString current;
    try {
        const qint32 result = WithProgress(Owner, QStringLiteral("Создание ресурсов из списка свободных"), [&](TfrmProgress *P) {
            P->SetMaxPos(int(Records.size()));
            LoadWireDependencies(S, Records);
            // An open transaction is joined rather than nested, so the commit or rollback below
            // ends it for the caller too.
            if (!ADB->InTransaction())
                ADB->StartTransaction();
            for (int i = 0; i < Records.size(); ++i) {
                const TClientWireRow &r = Records.at(i);
                if (Cancelled(P, i)) {
                    ADB->Rollback();
                    return -1;
                }
                current = r.Name;
                const TDepsCheckResult res = CheckWireDependencies(S, r, dcmTakeFromFree, nullptr);
                // One cancelled question gives up the whole run, including the resources already
                // answered for.
                if (res == dcrCancel) {
                    ADB->Rollback();
                    return -1;
                }
                // dcrWithDependents means the statements are queued already: by the check itself
                // for a parent, or along with the parent for a dependent.
                if (res != dcrWithDependents)
                    AddTakeFromFreeStatements(S, r, 0, false);
            }
            // The queued statements run only after every question has been answered, so a cancel
            // during the walk leaves none of them executed.
            TWireDependencies::RunScript(ADB, S.Script);
            ADB->Commit();
            return 1;
        });
        return result == 1;
    } catch (const std::exception &e) {
        // A failing rollback must not replace the error that led here, which is the one shown
        // below.
        try {
            ADB->Rollback();
        } catch (const std::exception &) {
        }
        MsgError(Owner, ErrorText(e) + QStringLiteral("\r\nпри создании ресурса из списка новых ") + current);
        return false;
    }
}

// Asks about the links of the resources to be closed, runs the chosen unlinking and widens Records
// by the dependents that are to go along. The closing itself is left to the caller.
bool CheckBeforeClose(TbuDBConnection *ADB, QWidget *Owner, QList<TClientWireRow> &Records)
{
    // The walk grows a copy, so Records stays as it was when the user cancels or an error is
    // raised.
    QList<TClientWireRow> work = Records;
    if (work.isEmpty())
        return false;
    TDepsRunState S;
    S.DB = ADB;
    S.Owner = Owner;
    QString current;
    qint32 result = 0;
    try {
        result = WithProgress(Owner, QStringLiteral("Проверка (поиск зависимых ресурсов) перед закрытием"), [&](TfrmProgress *P) {
            P->SetMaxPos(int(work.size()));
            LoadWireDependencies(S, work);
            // Dependents added during the walk are examined in turn.
            for (int i = 0; i < work.size(); ++i) {
                // The list may have grown since the last step, so the window's maximum follows it.
                if (P->Max() < work.size())
                    P->SetMaxPos(int(work.size()));
                if (Cancelled(P, i)) {
                    ADB->Rollback();
                    return 0;
                }
                // A copy, not a reference: the check may append to work, and the list may then
                // move its rows in memory.
                const TClientWireRow r = work.at(i);
                current = r.Name;
                // Passing work as the extra list is what makes the loop reach added dependents.
                // From [10], answering "Yes" for its dependent 12 gives [10, 12]; 12 then finds
                // its parent among the processed ones and raises no question.
                if (CheckWireDependencies(S, r, dcmCloseOpen, &work) == dcrCancel) {
                    ADB->Rollback();
                    return 0;
                }
            }
            // No commit is made here: ending the transaction is up to the caller.
            TWireDependencies::RunScript(ADB, S.Script);
            return 1;
        });
    } catch (const std::exception &e) {
        try {
            ADB->Rollback();
        } catch (const std::exception &) {
        }
        // Unlike TakeFreeWires, the error is raised with the resource's name instead of being
        // shown, so the caller must handle it as well as a false result.
        throw EbvxException(ErrorText(e) + QStringLiteral("\r\nпри проверке (поиск зависимых ресурсов) перед закрытием ")
                            + current);
    }
    if (result != 1)
        return false;
    Records = work;
    return true;
}

// Works through the rows one by one, writing as it goes, and itself neither commits nor rolls
// back. On false or an exception the rows before the current one have already been handled, so the
// caller must settle the transaction.
bool DeleteWiresChecked(TbuDBConnection *ADB, QWidget *Owner, const QList<TWireToDelete> &Rows,
                        const std::function<void(int)> &Step)
{
    const QDate today = QDate::currentDate();
    // Traffic counts as recent from the first day of the month two months back: on 15 March that
    // is 1 January, 00:00. Going to day 1 first keeps addMonths from having to shorten the date.
    const QDateTime since(QDate(today.year(), today.month(), 1).addMonths(-2), QTime(0, 0));
    // One answer memory for every question of the run.
    bool repeat = false;
    int remembered = mrNone;
    auto ask = [&](const QString &Text, const TbvxMsgButtons &Buttons) {
        // The remembered answer serves all three questions, though they read it differently: "No"
        // unlinks the dependents of a parent, stops the run at a dependent resource, and leaves
        // the locks in place at a locked one.
        if (repeat)
            return remembered;
        bool all = false;
        const int answer = ConfirmationDlgCheck(Owner, Text, all, Buttons);
        if (all) {
            repeat = true;
            remembered = answer;
        }
        return answer;
    };
    QList<qint64> locksGo, written;
    for (int i = 0; i < Rows.size(); ++i) {
        const TWireToDelete &w = Rows[i];
        // Step is optional and gets the row's index before any work on it.
        if (Step)
            Step(i);
        try {
            // Recent traffic stops the whole run, not just this resource.
            if (TWirePaneRoutines::HasRecentTraffic(ADB, w.Id, w.GroupId, since)) {
                WarningDlg(Owner,
                           QStringLiteral("По ресурсу %1 есть трафик.").arg(w.Name) + u'\r'
                               + QStringLiteral("Удаление трафика осуществляется соответствующим заданием в приложении "
                                                "bxBilling.\rОперация отменяется."),
                           {bvx_mbOK});
                return false;
            }
            if (TWirePaneRoutines::HasDependents(ADB, w.Id)) {
                const int a = ask(QStringLiteral("Ресурс %1 имеет зависимые. ").arg(w.Name) + QStringLiteral("\r\n")
                                      + QStringLiteral("Освободить зависимые, отвязать зависимые, или отменить %1?")
                                            .arg(QStringLiteral("удаление")),
                                  {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
                if (a == mrYes) {
                    // Freed: out of the group, and no link left to the resource that goes.
                    TWirePaneRoutines::FreeDependents(ADB, w.Id);
                    // The dependents are freed before the links are cut, because only the parent's
                    // id is passed and the links are what ties them to it.
                    TWirePaneRoutines::UnlinkDependents(ADB, w.Id);
                } else if (a == mrNo) {
                    TWirePaneRoutines::UnlinkDependents(ADB, w.Id);
                } else {
                    return false;
                }
            } else if (TWirePaneRoutines::IsDependent(ADB, w.Id)) {
                const int a = ask(QStringLiteral("Ресурс %1 зависимый. ").arg(w.Name) + QStringLiteral("\r\n")
                                      + QStringLiteral("Продолжить освобождение или отменить освобождение?"),
                                  {bvx_mbYes, bvx_mbNo});
                // There is no third choice here, so anything but "Yes" ends the run.
                if (a != mrYes)
                    return false;
                TWirePaneRoutines::UnlinkFromParent(ADB, w.Id);
            }
            if (TWirePaneRoutines::IsLocked(ADB, w.Id)) {
                const int a = ask(QStringLiteral("Ресурс %1 имеет блокировки. ").arg(w.Name)
                                      + QStringLiteral("Удалить блокировки, не удалять, или отменить %1")
                                            .arg(QStringLiteral("удаление")),
                                  {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
                // "No" only leaves the locks alone; the resource still goes on to its deletion
                // below.
                if (a == mrYes)
                    locksGo << w.Id;
                else if (a != mrNo)
                    return false;
            }
            // Each resource whose locks go is written once.
            for (const TWireToDelete &g : Rows)
                if (locksGo.contains(g.Id) && !written.contains(g.Id)) {
                    TWirePaneRoutines::DropLocksWith(ADB, g.Id, g.IsActive, g.NoExt, g.BeginDt, g.GroupId);
                    written << g.Id;
                }
            // The deletion comes last, after links and locks have been dealt with.
            TWirePaneRoutines::DeleteWire(ADB, w.Id);
        } catch (const EAbort &) {
            // An abort passes on unchanged, so the handler below does not turn it into an error
            // message with a resource name.
            throw;
        } catch (const std::exception &e) {
            throw EbvxException(ErrorText(e) + QStringLiteral("\r\nпри удалении ") + w.Name);
        }
    }
    return true;
}

TfrmSelectFreeWires::TfrmSelectFreeWires(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectFreeWires"));
    setWindowTitle(QStringLiteral("Выберите свободный ресурс"));
    resize(900, 500);
    auto *layout = new QVBoxLayout(this);
    // Created without a parent; adding it to the layout gives it to the dialog, which then deletes
    // it.
    frameClientWires = new TframeClientWires;
    layout->addWidget(frameClientWires, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row accepts the dialog just as the OK button does.
    connect(frameClientWires, &TframeClientWires::RowActivated, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Sets the list up for the free resources of the group's service class as of the start of today,
// with the reservations of the group's client taken into account. The filters are set before
// LoadData so that the first load already uses them.
void TfrmSelectFreeWires::Setup(TbuDBConnection *ADB, qint64 ServiceGroupId)
{
    FServiceGroupId = ServiceGroupId;
    const TWireDependencies::TGroupOwner g = TWireDependencies::GroupOwner(ADB, ServiceGroupId);
    TframeClientWires *f = frameClientWires;
    f->SetCustomCaption(QStringLiteral("Выберите свободный ресурс"));
    f->Init(ADB);
    f->SetServiceClass(g.ServiceClass);
    f->SetBeginDt(QDate::currentDate().startOfDay());
    f->SetReadOnly(true);
    f->SetCWOptions(cwoCanChangeFilter);
    f->SetCWDisplayMode(cwdFree);
    f->SetReservedClientId(g.ClientId);
    f->LoadData();
}

// Returns true only if resources were really taken: a closed dialog, an empty selection and a
// failed or cancelled take all give false.
bool NewFromList(TbuDBConnection *ADB, QWidget *Owner, qint64 ServiceGroupId)
{
    TfrmSelectFreeWires dlg(Owner);
    dlg.Setup(ADB, ServiceGroupId);
    dlg.Wires()->Refresh();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QList<TClientWireRow> rows = dlg.Wires()->SelectedRows();
    if (rows.isEmpty())
        return false;
    // The take date is read back from the list rather than assumed to be today, because the filter
    // can be changed in the dialog.
    return TakeFreeWires(ADB, Owner, rows, ServiceGroupId, dlg.Wires()->BeginDt());
}

// Must run before these forms are looked up in the registry or a card is opened through
// CardEditor.
void RegisterWireClasses()
{
    TbvxClassRegistry::Register<TfrmClientWire>();
    TbvxClassRegistry::Register<TfrmViewClientWires>();
    TbvxClassRegistry::Register<TfrmSelectWire>();
    TbvxClassRegistry::Register<TfrmTemplateInput>();
    TbvxClassRegistry::Register<TfrmSelectFreeWires>();
    // The hook lets code that knows only TClientWireRoutines open the resource card. It takes
    // wire_id from the current record, works on the current connection and returns true only when
    // the card was accepted.
    TClientWireRoutines::CardEditor = [](QWidget *Owner, TbuDataContainer *Container, TbuRecord Current) {
        TfrmClientWire card(Owner);
        card.SetupEdit(CurrentDBConnection(), Container->FieldByName(QStringLiteral("wire_id"))->AsInt64(Current));
        return card.exec() == QDialog::Accepted;
    };
}

#include "moc_dependent_wires.cpp"
