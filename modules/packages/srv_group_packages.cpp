// Tariff packages of a service group (see the header).
#include "packages/srv_group_packages.h"

#include "clientcard/contracts_list_routines.h"
#include "session/session_db_helpers.h"
#include "ui/nullable_date_edit.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"
#include "ui/field_conditions.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The server refuses crossing packages of a group when the card saves: the row is taken back at once.
const QString kCrossedWarning =
    QStringLiteral("Данный тарификационный пакет пересекается по диапазону с другими. Такой период не сохраняется.");
const QString kCrossedHint = QStringLiteral("диапазон действия данного пакета пересекается с другими пакетами");

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

TbuDatabase *Db()
{
    return CurrentDatabase();
}

// A stored begin_dt and the buffer's value meet at whole seconds.
qint64 Seconds(TbuField *F, TbuRecord R)
{
    // The date-time is counted in days, so the factor 86400 turns it into seconds and the rounding
    // drops the noise of the fraction: 45000.5 gives 3888043200. A null gives 0, so two null dates
    // compare as equal.
    return F->IsNull(R) ? 0 : qRound64(F->GetAsDateTime(R) * 86400.0);
}

// The default chooser: the packages that the mode allows, within the locked filters.
bool ShowTarPackChooser(QWidget *AOwner, TSelTarPackRec &ARec)
{
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmSelectTarPack"));
    dlg.setWindowTitle(QStringLiteral("Тарификационные пакеты"));
    auto *v = new QVBoxLayout(&dlg);
    auto *list = new QTreeWidget(&dlg);
    list->setObjectName(QStringLiteral("vstTarPacks"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Группа пакета"), QStringLiteral("Тарификационный пакет")});
    list->header()->setStretchLastSection(true);
    v->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    v->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // The double click makes its row the current one before the dialog accepts, so the reading
    // after exec() finds that row.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    for (const TTariffPackageRow &p : TSrvGroupPackageRoutines::ChooserPackages(ARec.AModeRec)) {
        auto *item = new QTreeWidgetItem(list, {p.GroupName, p.Name});
        // The id travels with the item in column 0 and is read back from there after OK; the texts
        // are for display.
        item->setData(0, Qt::UserRole, p.TariffPackageId);
        if (p.TariffPackageId == ARec.ATarPackId)
            list->setCurrentItem(item);
    }
    list->resizeColumnToContents(0);
    dlg.resize(520, 420);
    // OK without a current row counts as a cancel, and ARec keeps the package it came with.
    if (dlg.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    ARec.ATarPackId = list->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ARec.ATarPackId > 0;
}

} // namespace

std::function<bool(QWidget *, TSelTarPackRec &)> SelectTarPack = ShowTarPackChooser;
std::function<void(QWidget *, qint64, qint64)> GoToTarPack;

// ---------------------------------------------------------------- the package control

TSelectTarPackWrapper::TSelectTarPackWrapper(TWrapperList *AList, const QString &AIDField, const QString &ANameField,
                                             QWidget *ATextEdit, QLabel *AFieldCaptionLabel, QWidget *AButton)
    : TIdNameEditButtonWrapper(AList, AIDField, ANameField, ATextEdit, AFieldCaptionLabel, AButton, DefaultNullCaption)
{
}

// Runs the chooser on a local record and takes over the id only after a positive answer. A
// read-only control, an empty SelectTarPack, a cancel or an id of 0 returns false and leaves the
// id and the name as they were.
bool TSelectTarPackWrapper::SelectValue(QWidget *AOwner)
{
    if (IsReadOnly() || !SelectTarPack)
        return false;
    TSelTarPackRec rec;
    rec.ATarPackId = IntID();
    rec.AModeRec = ModeRec;
    if (!SelectTarPack(AOwner, rec) || rec.ATarPackId <= 0)
        return false;
    FIDValue = qint64(rec.ATarPackId);
    FNameValue.clear(); // read again for the new id
    return true;
}

// An id of 0 or below means no package and gives an empty name without asking PackageName.
// LookupName comes through here after SelectValue has cleared the name.
QString TSelectTarPackWrapper::QueryNameByTarPackId(qint64 ATarPackId)
{
    if (ATarPackId <= 0)
        return QString();
    return TSrvGroupPackageRoutines::PackageName(ATarPackId);
}

// ---------------------------------------------------------------- the frame

TframeServiceGroupPackages::TframeServiceGroupPackages(QObject *AOwner)
    : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameServiceGroupPackages"));
    // The default builds the dialog for one showing. Preload has to come before ShowModal, because
    // the dialog binds its editors to the buffer when it is first shown.
    ShowDialog = [](TframeServiceGroupPackages *Sender, qint64 AZoneGroupID) {
        TfrmTarPackInSrvGroup dlg(Sender);
        dlg.Preload(Sender->Buffer(), AZoneGroupID);
        return dlg.ShowModal();
    };
}

TframeServiceGroupPackages::~TframeServiceGroupPackages()
{
    // The grid lets go of the buffer's rows before they go: a grid still listening would be
    // told of the buffer's own teardown.
    if (Wrapper())
        Wrapper()->SetRecords(nullptr);
    // FBuff is a member and is destroyed after this body but before the base class part. The base
    // therefore gives up its records and its container here, while the buffer still exists.
    SetRecords(nullptr);
    SetContainer(nullptr);
}

// Builds the edit buffer first, then lets the base class set itself up over it, then adds the
// actions, the link and the marking of crossed rows. The later steps use the buffer, the toolbar
// and the grid's Wrapper().
void TframeServiceGroupPackages::DoInit()
{
    TbuDataContainer *stored = Db()->GetContainer(QStringLiteral("service_group_packages"));
    // The buffer works on a clone of the stored container, so loading and editing one group's rows
    // here does not go through the shared container itself. FtbSrvGrPack is that clone and is used
    // for reading the stored rows.
    FBuff = TswContainerBuffer::CreateWithClone(stored, true);
    FtbSrvGrPack = FBuff->Source();
    // Set before the base DoInit, so that the base initialises with its container already in
    // place.
    SetContainer(FBuff.get());
    FZoneGroupsForPhons = TbvxGlobalParams::GetBoolean(QStringLiteral("use_zone_groups_for_ph_codes"), false);
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete}, true, false);
    // A refresh is not offered to the user: DoRefresh empties the buffer and reads the stored rows
    // again, which would drop changes that are still waiting for SaveToDB.
    AllowAction(acRefresh, false);
    SetCanRefresh(false);
    acNew->setText(QStringLiteral("Добавить"));
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    SetDefaultAction(acEdit);

    lblGoToTarPack = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">Перейти к тарификационному пакету</a>"),
                                tbData);
    lblGoToTarPack->setObjectName(QStringLiteral("lblGoToTarPack"));
    lblGoToTarPack->setTextFormat(Qt::RichText);
    lblGoToTarPack->setContentsMargins(8, 0, 4, 0);
    connect(lblGoToTarPack, &QLabel::linkActivated, this, [this] { GuardedCall([this] { GoToTarPackClick(); }); });
    // A widget placed in a toolbar is shown and hidden through the action that addWidget returns,
    // not through the widget itself, so the action is kept.
    FGoToAction = tbData->addWidget(lblGoToTarPack);
    // Where no package manager is there to go to, the link is not offered.
    FGoToAction->setVisible(bool(GoToTarPack));
    // The handler that was there before is captured and called first. Replacing it outright would
    // stop whatever the base class updates on idle.
    acIdleEventer->OnUpdate = [this, old = acIdleEventer->OnUpdate](TbvxAction *A) {
        if (old)
            old(A);
        UpdateGoTo();
    };

    // Rows that cross another row: the colour and the hint.
    TbuField *crossed = FBuff->FieldByName(QStringLiteral("crossed_diapason"));
    TFieldConditionalFormatting *f = Wrapper()->Formattings()->AddPrivate();
    f->SetFieldName(QStringLiteral("$tariff_package_name"));
    // Reads the mark that the last CheckTarPackDiapasons left in the row, so painting costs no
    // query. After a new check the grid has to be repainted for the colour to follow.
    f->OnCompare = [crossed](TFieldCondition *, TbuRecord R, bool &Result) { Result = crossed->AsBool(R); };
    f->SetBkColor(0x00D0C2EF); // red 239, green 194, blue 208
    // The hint is the cell's own text, with the reason added in brackets for a crossed row. A node
    // without a record gets the text alone.
    vstData->OnGetHint = [this](PVirtualNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle &, QString &HintText) {
        HintText = vstData->Text(Node, Column);
        TbuRecord r = Wrapper() ? Wrapper()->GetNodeRecord(Node) : nullptr;
        if (r && IsCrossed(r))
            HintText += QStringLiteral(" (") + kCrossedHint + QStringLiteral(")");
    };
}

void TframeServiceGroupPackages::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(true);
    DoRefresh();
}

// Replaces the buffer's content with the stored rows of the group, so pending changes are lost.
// Without a buffer, before DoInit, it does nothing.
void TframeServiceGroupPackages::DoRefresh()
{
    if (!FBuff)
        return;
    FBuff->Clear();
    // A group that is not saved yet has no id to search by; its source is emptied instead of
    // queried, and the page starts without rows.
    if (FServiceGroupID < 1)
        FtbSrvGrPack->Clear();
    else
        FtbSrvGrPack->SQLCheckUpByFK(FtbSrvGrPack->FieldByName(QStringLiteral("service_group_id")), FServiceGroupID);
    FBuff->AddAllRecordsFromSourceContainer();
    // The check comes before MakeNodes so that the nodes are built over rows that already carry
    // their marks.
    CheckTarPackDiapasons();
    if (Wrapper())
        Wrapper()->MakeNodes();
}

// Reports the mark of the last check and computes nothing. A null record is not crossed.
bool TframeServiceGroupPackages::IsCrossed(TbuRecord ARecord) const
{
    return ARecord && FBuff->FieldByName(QStringLiteral("crossed_diapason"))->AsBool(ARecord);
}

// Copies the buffer's rows to the check table, has the server compare them, reads the answer into
// a separate clone and carries the marks back to the buffer. It works on the unsaved state, so it
// has to run again after each insert, edit or delete. An error from the database passes to the
// caller.
bool TframeServiceGroupPackages::CheckTarPackDiapasons()
{
    TbuDBConnection *c = Conn();
    // Outside a transaction the check's rows go again with the answer: it leaves none open.
    const bool own = !c->InTransaction() && !c->InWriteTransaction();
    // Ends the check's own transaction on every way out, exceptions included. With a caller's
    // transaction already open Own is false and nothing is rolled back, since that would undo the
    // caller's work too. The catch is needed because an exception leaving a destructor would end
    // the program.
    struct TEnd
    {
        TbuDBConnection *C;
        bool Own;
        ~TEnd()
        {
            try {
                if (Own && (C->InTransaction() || C->InWriteTransaction()))
                    C->Rollback();
            } catch (const std::exception &) {
                // The check's own error is the one to see.
            }
        }
    } end{c, own};
    TbuDataContainer *temp = Db()->GetContainer(QStringLiteral("service_group_packages_temp"));
    {
        // The inner block ends this buffer's life once its rows are sent, before the check runs.
        std::unique_ptr<TswContainerBuffer> rows = TswContainerBuffer::CreateWithClone(temp, true);
        const char *copied[] = {"service_group_id", "tariff_package_id", "begin_dt", "end_dt"};
        for (TbuRecord r : *FBuff->Records()) {
            TbuRecord t = rows->UserInsert();
            for (const char *name : copied)
                rows->FieldByName(QString::fromLatin1(name))
                    ->SetAsVariant(t, FBuff->FieldByName(QString::fromLatin1(name))->GetAsVariant(r));
            // The same cause value is tested when the answer is read; changing it in one place
            // alone would make the check ignore its own rows.
            rows->FieldByName(QStringLiteral("cause"))->SetAsInt64(t, 1);
            rows->FieldByName(QStringLiteral("op_type"))->SetAsString(t, QStringLiteral("U"));
            rows->FieldByName(QStringLiteral("crossed"))->SetAsBool(t, false);
            rows->UserPost();
        }
        // Goes before the insert: inside a caller's transaction no rollback follows a check, so
        // rows of an earlier one may still be there and would be compared with the new ones.
        TSrvGroupPackageRoutines::ClearCheckRows(c);
        rows->ApplyBatchOnDBSide(bobInsert);
    }
    TSrvGroupPackageRoutines::CheckCrossed(c);

    std::unique_ptr<TbuDataContainer> answer = temp->CreateClone(QString(), QStringLiteral("_check"), {}, QString());
    answer->SQLCheckUp(false, true);
    TbuField *mark = FBuff->FieldByName(QStringLiteral("crossed_diapason"));
    TbuField *sg = FBuff->FieldByName(QStringLiteral("service_group_id"));
    TbuField *tp = FBuff->FieldByName(QStringLiteral("tariff_package_id"));
    TbuField *begin = FBuff->FieldByName(QStringLiteral("begin_dt"));
    TbuField *tSg = answer->FieldByName(QStringLiteral("service_group_id"));
    TbuField *tTp = answer->FieldByName(QStringLiteral("tariff_package_id"));
    TbuField *tBegin = answer->FieldByName(QStringLiteral("begin_dt"));
    TbuField *tCrossed = answer->FieldByName(QStringLiteral("crossed"));
    TbuField *tCause = answer->FieldByName(QStringLiteral("cause"));
    // The marks are reset first, because a row may have been crossed at the last check and have no
    // matching row in this answer.
    for (TbuRecord r : *FBuff->Records())
        mark->SetAsBool(r, false);
    bool none = true;
    for (TbuRecord t : *answer->Records()) {
        if (tCause->AsInt64(t) != 1)
            continue;
        const bool crossed = tCrossed->AsBool(t);
        // One crossed row is enough to turn the result false for good; an answer without rows
        // leaves it true.
        none = none && !crossed;
        // The answer has no link to the buffer's records, so a row is found again by group,
        // package and begin in whole seconds. An exact comparison of the begin values could miss a
        // row over a tiny difference in the fraction. Buffer rows equal in all three values
        // receive the same mark.
        for (TbuRecord r : *FBuff->Records())
            if (sg->AsInt64(r) == tSg->AsInt64(t) && tp->AsInt64(r) == tTp->AsInt64(t)
                && Seconds(begin, r) == Seconds(tBegin, t))
                mark->SetAsBool(r, crossed);
    }
    return none;
}

// Checks the whole buffer, not one row, since a change of one period can cross or free others. The
// result speaks for ARecord alone: it is true even when two other rows cross each other.
bool TframeServiceGroupPackages::CheckTarPackDiapason(TbuRecord ARecord)
{
    CheckTarPackDiapasons();
    return !IsCrossed(ARecord);
}

// The zone group counts only while the use_zone_groups_for_ph_codes parameter is on. With zone
// group 5 the dialog gets 5 when it is on and 0 when it is off, and 0 sets no limit there.
qint64 TframeServiceGroupPackages::EnforcedZoneGroup() const
{
    return FZoneGroupsForPhons ? FZoneGroupId : 0;
}

// Rebuilds the nodes before painting, because rows may have been added to or removed from the
// buffer since the last time.
void TframeServiceGroupPackages::Repaint()
{
    if (!Wrapper())
        return;
    Wrapper()->MakeNodes();
    Wrapper()->Repaint();
}

// Opens an insert in the buffer, lets the dialog post or cancel it, then checks the new row and
// deletes it again if it crosses another.
void TframeServiceGroupPackages::acNewExecute()
{
    const qint64 zone = EnforcedZoneGroup();
    // Taken before the insert: the posted row is recognised afterwards as the one missing from
    // this list.
    const QList<TbuRecord> before(FBuff->Records()->begin(), FBuff->Records()->end());
    TbuRecord r = FBuff->UserInsert();
    int result = mrCancel;
    try {
        // Set before the dialog opens, since the dialog reads the group from the record to fill
        // the chooser's mode. For an unsaved group this is 0 until SaveToDB writes the real id.
        FBuff->FieldByName(QStringLiteral("service_group_id"))->SetAsInt64(r, FServiceGroupID);
        result = ShowDialog(this, zone);
    } catch (...) {
        if (FBuff->UserEditMode() != uemNone)
            FBuff->UserCancel();
        throw;
    }
    // The dialog normally ends the edit itself when it closes. This covers a ShowDialog that
    // returned with the edit still pending, which would otherwise stay open in the buffer.
    if (FBuff->UserEditMode() != uemNone)
        FBuff->UserCancel();
    if (result == mrOk) {
        TbuRecord added = nullptr;
        for (TbuRecord x : *FBuff->Records())
            if (!before.contains(x))
                added = x;
        // The new row needs its node before it can become the current one.
        Repaint();
        if (added) {
            SetCurrentRecord(added);
            if (!CheckTarPackDiapason(added)) {
                ErrorDlg(this, kCrossedWarning, {bvx_mbOK});
                FBuff->UserDelete(added, {});
                Repaint();
                // The rows that the removed one had crossed still carry their marks; a second
                // check clears them, and the Repaint at the end shows it.
                CheckTarPackDiapasons();
            }
        }
    }
    Repaint();
}

// Edits the current row in place. Unlike a new row, one that crosses after the change is not
// removed but gets its former values back.
void TframeServiceGroupPackages::acEditExecute()
{
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    const qint64 zone = EnforcedZoneGroup();
    // The row's values before the dialog, to go back to.
    TbuRecord spare = FBuff->CreateRecord(rimNone);
    // Copied before UserEdit and the dialog can change anything. The guard below destroys the copy
    // on each way out, also when the dialog throws.
    FBuff->CopyRecordFrom(spare, cur, true);
    struct TFree
    {
        TswContainerBuffer *B;
        TbuRecord R;
        ~TFree() { B->DestroyRecord(R); }
    } freeSpare{FBuff.get(), spare};
    int result = mrCancel;
    TbuRecord r = FBuff->UserEdit(cur);
    try {
        FBuff->FieldByName(QStringLiteral("service_group_id"))->SetAsInt64(r, FServiceGroupID);
        result = ShowDialog(this, zone);
    } catch (...) {
        if (FBuff->UserEditMode() != uemNone)
            FBuff->UserCancel();
        throw;
    }
    if (FBuff->UserEditMode() != uemNone)
        FBuff->UserCancel();
    // A cancelled dialog skips the check, as nothing has changed and the marks still hold.
    if (result == mrOk && !CheckTarPackDiapason(cur)) {
        ErrorDlg(this, kCrossedWarning, {bvx_mbOK});
        // The name and group name go back together with the id; otherwise the grid would show the
        // refused package beside the old id. The crossed mark is not restored, as the check that
        // follows sets it anew.
        for (const char *name : {"tariff_package_id", "$tariff_package_name", "$tariff_package_group_name", "begin_dt",
                                 "end_dt"}) {
            TbuField *f = FBuff->FieldByName(QString::fromLatin1(name));
            f->SetAsVariant(cur, f->GetAsVariant(spare));
        }
        FBuff->UpdateRecord(cur);
        CheckTarPackDiapasons();
    }
    Repaint();
}

// Removes the row from the buffer after a confirmation; the stored row stays until SaveToDB.
void TframeServiceGroupPackages::acDeleteExecute()
{
    TbuRecord cur = CurrentRecord();
    if (cur
        && ConfirmationDlg(this,
                           QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral(
                               "тарификационный пакет из группы услуг")),
                           {bvx_mbOK, bvx_mbCancel})
               == mrOk) {
        const QList<TbuRecord> rows(FBuff->Records()->begin(), FBuff->Records()->end());
        // The position is taken before the delete, while the row can still be found.
        const int at = int(rows.indexOf(cur));
        FBuff->UserDelete(cur, {});
        Repaint();
        const int count = FBuff->Records()->Count();
        // The row that moved into the gap becomes current, or the new last one. Of three rows,
        // deleting index 1 selects index 1 again, and deleting index 2 leaves a count of 2 and
        // selects index 1. With no rows left nothing is selected.
        if (count > 0)
            SetCurrentRecord(FBuff->Records()->At(qBound(0, at, count - 1)));
        CheckTarPackDiapasons();
    }
    Repaint();
}

// Called on idle. The link is visible while GoToTarPack is set, which may also happen after
// DoInit, and enabled while there is a current row and the user may view tariff packages.
void TframeServiceGroupPackages::UpdateGoTo()
{
    if (!lblGoToTarPack)
        return;
    FGoToAction->setVisible(bool(GoToTarPack));
    lblGoToTarPack->setEnabled(DataLoaded() && CurrentRecord()
                               && TbvxPermissions::Allow(QStringLiteral("tariff_packages"), avView, QString(), true));
}

// Opens the package of the current row as the buffer holds it, so an unsaved choice is followed
// too. A parent that is not a widget gives a null owner.
void TframeServiceGroupPackages::GoToTarPackClick()
{
    TbuRecord cur = CurrentRecord();
    if (!cur || !GoToTarPack)
        return;
    GoToTarPack(qobject_cast<QWidget *>(parent()), FBuff->FieldByName(QStringLiteral("tariff_package_id"))->AsInt64(cur), 0);
}

// Puts the final group id into the rows before sending them, because rows added to an unsaved
// group carry 0. The caller must therefore have set the service group id first. An error goes up
// to the caller.
void TframeServiceGroupPackages::SaveToDB()
{
    if (!FBuff)
        return;
    // A new group has its id only now.
    FBuff->SetFieldValueForAllRecs(QStringLiteral("service_group_id"), FServiceGroupID);
    DataModified(FBuff->IsModified());
    FBuff->ApplyBatchOnDBSide(false, rmNone, false, AllBatchOperations);
}

// ---------------------------------------------------------------- the row dialog

TfrmTarPackInSrvGroup::TfrmTarPackInSrvGroup(QWidget *AOwner)
    : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmTarPackInSrvGroup"));
    setWindowTitle(QStringLiteral("Тарификационный пакет в ГУ"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    PageControl->setTabText(PageControl->indexOf(tsMain), QStringLiteral("Основные"));
    // The cast is unchecked: tsMain must have a QVBoxLayout.
    auto *v = static_cast<QVBoxLayout *>(tsMain->layout());
    auto *body = new QWidget(tsMain);
    auto *g = new QGridLayout(body);
    g->setColumnStretch(1, 1);
    // The object names matter: showEvent finds these labels by name to tie them to their editors,
    // so a name changed here has to change there as well.
    auto label = [body](const char *name) {
        auto *l = new QLabel(body);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    edTarPack = new QLineEdit(body);
    edTarPack->setObjectName(QStringLiteral("edTarPack"));
    btTarPack = new QToolButton(body);
    btTarPack->setObjectName(QStringLiteral("btTarPack"));
    btTarPack->setText(QStringLiteral("..."));
    auto *pack = new QHBoxLayout;
    pack->addWidget(edTarPack, 1);
    pack->addWidget(btTarPack);
    g->addWidget(label("lblTarPack"), 0, 0);
    g->addLayout(pack, 0, 1);
    edBeginDt = new QDateTimeEdit(body);
    edBeginDt->setObjectName(QStringLiteral("edBeginDt"));
    edEndDt = new QDateTimeEdit(body);
    edEndDt->setObjectName(QStringLiteral("edEndDt"));
    g->addWidget(label("lblBeginDt"), 1, 0);
    g->addWidget(edBeginDt, 1, 1, Qt::AlignLeft);
    g->addWidget(label("lblEndDt"), 2, 0);
    g->addWidget(edEndDt, 2, 1, Qt::AlignLeft);
    chbFilter = new QCheckBox(QStringLiteral("Только тек. группа тар. пакетов"), body);
    chbFilter->setObjectName(QStringLiteral("chbFilter"));
    chbFilter->setToolTip(QStringLiteral("Выбор тар. пакетов только из текущей группы тар. пакетов "));
    g->addWidget(chbFilter, 3, 1);
    v->addWidget(body);
    v->addStretch(1);
    tsHistory = new QWidget(PageControl);
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    new QVBoxLayout(tsHistory);
    PageControl->addTab(tsHistory, QStringLiteral("Протокол"));
    PageControl->setTabVisible(PageControl->indexOf(tsHistory), false);
    // The clicked signal comes from the user's click and not from setChecked, which is why
    // showEvent calls chbFilterClick itself after setting the box.
    connect(chbFilter, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbFilterClick(); }); });
    resize(480, 220);
}

TfrmTarPackInSrvGroup::~TfrmTarPackInSrvGroup() = default;

// Only remembers the buffer, which stays with the caller and must outlive the dialog. Without a
// container the dialog shows unbound and DoClose saves nothing.
void TfrmTarPackInSrvGroup::Preload(TbuDataContainer *AContainer, qint64 AZoneGroupID)
{
    FContainer = AContainer;
    FZoneGroupID = AZoneGroupID;
}

// Binds the editors to the pending record on the first showing. The order inside matters:
// wrappers, the chooser's mode, the loaded values, and then the filter, which reads both the mode
// and the loaded package id.
void TfrmTarPackInSrvGroup::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShown || !FContainer)
        return;
    // Set once, so that hiding and showing the dialog again does not load the record over what the
    // user has typed.
    FShown = true;
    GuardedCall([this] {
        FRecord = FContainer->UserNewRecord();
        FWrappers = std::make_unique<TWrapperList>(FContainer);
        FSelectTariffPackage = new TSelectTarPackWrapper(FWrappers.get(), QStringLiteral("tariff_package_id"),
                                                         QStringLiteral("$tariff_package_name"), edTarPack,
                                                         findChild<QLabel *>(QStringLiteral("lblTarPack")), btTarPack);
        FSelectTariffPackage->SetIsRequired(true);
        TSelectTarPackModeRec mode;
        mode.Init();
        mode.AMode = stpmTarPack;
        if (FZoneGroupID > 0)
            mode.StrictZoneGroupId = FZoneGroupID;
        TbuField *sg = FContainer->FieldByName(QStringLiteral("service_group_id"));
        mode.ServiceGroupId = sg->IsNull(FRecord) ? 0 : sg->AsInt64(FRecord);
        FSelectTariffPackage->ModeRec = mode;
        FWrappers->CreateWrapper(QStringLiteral("begin_dt"), edBeginDt, findChild<QLabel *>(QStringLiteral("lblBeginDt")));
        FWrappers->CreateWrapper(QStringLiteral("end_dt"), edEndDt, findChild<QLabel *>(QStringLiteral("lblEndDt")));
        FWrappers->LoadValues(FRecord);
        // The editor has a calendar only when its popup is switched on, so this may be null.
        if (QCalendarWidget *cal = edEndDt->calendarWidget())
            connect(cal, &QCalendarWidget::clicked, this, [this] {
                // After the editor took the picked day.
                QTimer::singleShot(0, this, [this] { GuardedCall([this] { EndDateCalendarClosed(); }); });
            });
        const bool editing = FContainer->UserEditMode() == uemEdit;
        // The filter needs a package to take the group from: the one being edited or one already
        // in the buffer.
        const bool enabled = editing || FContainer->Records()->Count() > 0;
        chbFilter->setEnabled(enabled);
        if (enabled) {
            bool checked = true;
            if (TGlobalConfig *c = GlobalConfig())
                checked = c->ReadBoolean(SectionName(), QStringLiteral("chbFilter"), true);
            chbFilter->setChecked(checked);
            chbFilterClick();
        } else {
            // Without such a package the box is off and disabled, and the mode stays without a
            // package group limit.
            chbFilter->setChecked(false);
        }
        if (editing) {
            // Only an existing row has a history. The tab stays hidden when no frame comes back.
            FChangeInfo = CreateChangeInfoFrame(this, tsHistory, FContainer, FRecord, {}, QString(), true);
            PageControl->setTabVisible(PageControl->indexOf(tsHistory), FChangeInfo != nullptr);
        }
        edTarPack->setFocus();
    });
}

// Works out the package group the chooser is held to: that of the package in the control, or else
// that of the latest period in the buffer. If neither leads to a group, the choice stays unlimited
// even with the box checked.
void TfrmTarPackInSrvGroup::chbFilterClick()
{
    if (!FSelectTariffPackage)
        return;
    // Starts from the present mode, so the service group and zone limits set in showEvent survive;
    // only the package group is replaced.
    TSelectTarPackModeRec mode = FSelectTariffPackage->ModeRec;
    mode.StrictTarPackGroupId = QVariant();
    if (chbFilter->isChecked()) {
        qint64 id = FSelectTariffPackage->IntID();
        if (id <= 0) {
            // The package of the latest period in the buffer.
            TbuField *tp = FContainer->FieldByName(QStringLiteral("tariff_package_id"));
            TbuField *begin = FContainer->FieldByName(QStringLiteral("begin_dt"));
            TbuField *end = FContainer->FieldByName(QStringLiteral("end_dt"));
            QList<TbuRecord> rows;
            for (TbuRecord r : *FContainer->Records())
                if (r != FRecord)
                    rows << r;
            // Sorts by begin, then by end, so the latest period comes last. A null begin counts as
            // the earliest and a null end as 1e9, an open end: of two rows beginning on day 45000,
            // one ending on 45100 and one without an end, the open one is last and gives the
            // package. Equal periods keep their order in the buffer.
            std::stable_sort(rows.begin(), rows.end(), [&](TbuRecord a, TbuRecord b) {
                const double ba = begin->IsNull(a) ? 0 : begin->GetAsDateTime(a);
                const double bb = begin->IsNull(b) ? 0 : begin->GetAsDateTime(b);
                if (ba != bb)
                    return ba < bb;
                const double ea = end->IsNull(a) ? 1e9 : end->GetAsDateTime(a);
                const double eb = end->IsNull(b) ? 1e9 : end->GetAsDateTime(b);
                return ea < eb;
            });
            if (!rows.isEmpty() && !tp->IsNull(rows.last()))
                id = tp->AsInt64(rows.last());
        }
        if (id > 0) {
            QVariant group;
            if (TSrvGroupPackageRoutines::PackageGroup(id, group))
                mode.StrictTarPackGroupId = group;
        }
    }
    FSelectTariffPackage->ModeRec = mode;
}

// A day picked in the calendar at 00:00:00 becomes 23:59:59 of that day, so the period includes
// it; a time such as 12:30 stays. A value at the editor's minimum is left alone.
void TfrmTarPackInSrvGroup::EndDateCalendarClosed()
{
    if (!edEndDt || edEndDt->dateTime() <= edEndDt->minimumDateTime())
        return;
    if (edEndDt->time() == QTime(0, 0))
        edEndDt->setDateTime(QDateTime(edEndDt->date(), QTime(23, 59, 59)));
}

// The base class decides first whether the dialog closes at all; on caNone the edit stays pending
// and the dialog goes on. After that the pending insert or edit is either posted or cancelled.
void TfrmTarPackInSrvGroup::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone || !FContainer)
        return;
    if (ModalResult() == mrOk && FWrappers) {
        // The editors' values go into the record before it is posted. If SaveOnClose reports
        // failure, the rest is skipped and the filter setting is not written.
        if (!SaveOnClose([this] {
                FWrappers->SaveValues(FRecord, true);
                FContainer->UserPost();
            }, Action))
            return;
    } else if (FContainer->UserEditMode() != uemNone) {
        FContainer->UserCancel();
    }
    // The choice is kept after OK and Cancel alike, but not from a disabled box: its forced
    // unchecked state would overwrite what the user had chosen.
    if (chbFilter->isEnabled())
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(SectionName(), QStringLiteral("chbFilter"), chbFilter->isChecked());
}

void RegisterSrvGroupPackagesClasses()
{
    TbvxClassRegistry::Register<TframeServiceGroupPackages>(QStringLiteral("TframeServiceGroupPackages"));
    TbvxClassRegistry::Register<TfrmTarPackInSrvGroup>(QStringLiteral("TfrmTarPackInSrvGroup"));
}

#include "moc_srv_group_packages.cpp"
