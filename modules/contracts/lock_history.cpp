// The lock history frame (see the header).
#include "contracts/lock_history.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/in_words.h"
#include "base/message_sink.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/data_module.h"

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the lock rows of a set of services or resources and lets the user add, edit or delete
// them. PreInit only stores the connection, the object code and the objects; Refresh then reads
// the rows through TLockRoutines into FRows and gives each list item its FRows index. Selection,
// editing and deletion work through those indexes, so they hold just until the next Refresh.
// EditRow hands one row to TfrmLockService, while DeleteSelected settles the transaction itself
// according to FAutoCommit. Successful changes set FShowResult, which ShowLockHistory turns into
// its result.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QString DtText(const QDateTime &D) { return D.isValid() ? D.toString(u"dd.MM.yyyy HH:mm:ss"_qs) : QString(); }

// Stands for an empty period editor; Refresh compares with it to tell an open bound from a chosen
// one.
const QDate kNoDate(1900, 1, 1);

} // namespace

QString LockDeleteQuestion(int ACount)
{
    QString head;
    if (ACount == 1)
        head = QStringLiteral("Блокировка будет удалена");
    else
        switch (GetNumDeclination(ACount)) {
        case ndOne: head = QStringLiteral("%1 блокировка будет удалена.").arg(ACount); break;
        case ndTwo: head = QStringLiteral("%1 блокировки будет удалено.").arg(ACount); break;
        default: head = QStringLiteral("%1 блокировок будет удалено.").arg(ACount); break;
        }
    return head + QStringLiteral("\r\nПродолжить?");
}

TframeSrvWireLockHistory::TframeSrvWireLockHistory(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameSrvWireLockHistory"));
    auto *layout = new QVBoxLayout(this);
    auto *data = new QToolBar;
    acNew = data->addAction(QStringLiteral("Создать"));
    acEdit = data->addAction(QStringLiteral("Редактировать"));
    acDelete = data->addAction(QStringLiteral("Удалить"));
    acRefresh = data->addAction(QStringLiteral("Обновить"));
    layout->addWidget(data);
    tbFilter = new QToolBar;
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->addWidget(new QLabel(QStringLiteral(" Период ")));
    edFrom = new QDateEdit;
    edTo = new QDateEdit;
    // QDateEdit shows the special value text only while its date equals the minimum, so kNoDate
    // has to be both the minimum and the start date for the editor to look blank.
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setMinimumDate(kNoDate);
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDisplayFormat(u"dd.MM.yyyy"_qs);
        e->setDate(kNoDate);
    }
    tbFilter->addWidget(edFrom);
    tbFilter->addWidget(new QLabel(QStringLiteral(" - ")));
    tbFilter->addWidget(edTo);
    layout->addWidget(tbFilter);
    tvLocks = new QTreeWidget;
    tvLocks->setObjectName(QStringLiteral("tvLocks"));
    tvLocks->setRootIsDecorated(false);
    tvLocks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvLocks->setHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
                              QStringLiteral("Дней"), QStringLiteral("Тип блокировки"), QStringLiteral("Примечание")});
    layout->addWidget(tvLocks);
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acNew, &QAction::triggered, this, [this] { EditRow(false); });
    connect(acEdit, &QAction::triggered, this, [this] { EditRow(true); });
    connect(acDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(tvLocks, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Connected after the start dates are set, so building the frame does not reach Refresh. From
    // then on a change of either date reloads the list at once.
    connect(edFrom, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(edTo, &QDateEdit::dateChanged, this, [this] { Refresh(); });
}

// Loads nothing: the caller follows with Refresh. With AAutoCommit false the deletions are left
// uncommitted in the transaction on ADB, and its owner decides on them.
void TframeSrvWireLockHistory::PreInit(TbuDBConnection *ADB, char ACode, const QList<TLockObject> &AEntities,
                                       bool AAutoCommit)
{
    FDB = ADB;
    FCode = ACode;
    FEntities = AEntities;
    FAutoCommit = AAutoCommit;
    if (FCode == 'w')
        tvLocks->headerItem()->setText(0, QStringLiteral("Ресурс"));
    else if (FCode == 's')
        tvLocks->headerItem()->setText(0, QStringLiteral("Услуга"));
}

QString TframeSrvWireLockHistory::GetCaption() const
{
    if (FCode == 's')
        return QStringLiteral("История блокировки услуг");
    if (FCode == 'w')
        return QStringLiteral("История блокировки ресурсов");
    return QStringLiteral("История блокировки");
}

void TframeSrvWireLockHistory::Refresh()
{
    FRows.clear();
    tvLocks->clear();
    if (FEntities.isEmpty() || (FCode != 's' && FCode != 'w')) {
        UpdateActions();
        return;
    }
    QList<qint64> ids;
    for (const TLockObject &e : FEntities)
        ids << e.Id;
    // An empty start counts as 1900-01-01, an empty end as 3000-01-01, an end date as its whole day.
    const QDateTime from(edFrom->date() == kNoDate ? kNoDate : edFrom->date(), QTime(0, 0));
    const QDateTime to = edTo->date() == kNoDate ? QDateTime(QDate(3000, 1, 1), QTime(0, 0))
                                                 : QDateTime(edTo->date(), QTime(23, 59, 59));
    // For a lock without an end the days run up to the work date: begun on 1 March with the work
    // date 10 March it shows 10 days, both ends counted.
    const QDate today = LockWorkDay();
    for (const TLockHistoryRow &h : TLockRoutines(FDB).History(FCode, ids, from, to)) {
        Row row;
        row.EntityId = h.EntityId;
        row.BeginDt = h.BeginDt;
        row.EndDt = h.EndDt;
        row.Name = h.Name;
        row.LockType = h.LockType;
        row.Remark = h.Remark;
        FRows.append(row);
        auto *item = new QTreeWidgetItem(tvLocks, {row.Name, DtText(row.BeginDt), DtText(row.EndDt),
                                                   QString::number(LockDaysCount(row.BeginDt, row.EndDt, today)),
                                                   h.LockTypeName, row.Remark});
        item->setData(0, Qt::UserRole, FRows.size() - 1);
    }
    for (int c = 0; c < tvLocks->columnCount(); ++c)
        tvLocks->resizeColumnToContents(c);
    UpdateActions();
}

QList<int> TframeSrvWireLockHistory::SelectedRows() const
{
    QList<int> out;
    for (QTreeWidgetItem *i : tvLocks->selectedItems())
        out << i->data(0, Qt::UserRole).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// With one object the answer does not depend on the selection. With several, the selected rows
// must share one object: rows of objects 5 and 5 give 5, rows of 5 and 7 give 0, and so does an
// empty selection.
qint64 TframeSrvWireLockHistory::EntityForNew() const
{
    if (FEntities.size() < 2)
        return FEntities.isEmpty() ? 0 : FEntities.first().Id;
    qint64 one = 0;
    for (int i : SelectedRows()) {
        if (one != 0 && FRows[i].EntityId != one)
            return 0;
        one = FRows[i].EntityId;
    }
    return one;
}

bool TframeSrvWireLockHistory::AllowNew() const { return !ReadOnly && EntityForNew() != 0; }

// ReadOnly is a plain field, so a change of it reaches the buttons only when this runs next, from
// Refresh or a selection change.
void TframeSrvWireLockHistory::UpdateActions()
{
    acNew->setEnabled(AllowNew());
    acEdit->setEnabled(!ReadOnly && SelectedRows().size() == 1);
    acDelete->setEnabled(!ReadOnly && !SelectedRows().isEmpty());
}

bool TframeSrvWireLockHistory::EditRow(bool AEdit)
{
    TLockObject entity;
    QDateTime oldBegin;
    if (AEdit) {
        const QList<int> sel = SelectedRows();
        if (sel.size() != 1)
            return false;
        entity = {FRows[sel.first()].EntityId, FRows[sel.first()].Name};
        oldBegin = FRows[sel.first()].BeginDt;
    } else {
        // A new lock has no row to take the name from, so it is looked up in FEntities. oldBegin
        // stays invalid, which makes SetupEdit start a new row.
        entity.Id = EntityForNew();
        if (!entity.Id)
            return false;
        for (const TLockObject &e : FEntities)
            if (e.Id == entity.Id)
                entity.Name = e.Name;
    }
    TfrmLockService dlg(this);
    dlg.AutoCommit = FAutoCommit;
    dlg.SetupEdit(FDB, FCode == 's' ? ltServices : ltWires, entity, oldBegin);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Refresh();
    FShowResult = lhrEdit;
    return true;
}

bool TframeSrvWireLockHistory::DeleteSelected()
{
    const QList<int> sel = SelectedRows();
    if (sel.isEmpty())
        return false;
    if (MsgBox(this, LockDeleteQuestion(int(sel.size())), QStringLiteral("Подтверждение"), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return false;
    bool kept = true;
    try {
        // Without autocommit the transaction may hold other changes, so the savepoint marks the
        // point to go back to. It is not released; a later deletion sets one of the same name, and
        // PostgreSQL then goes back to the newest.
        if (!FAutoCommit)
            FDB->Execute(u"savepoint lock_history"_qs, QVariantList{}, TbuDBQueryOptions());
        for (int i : sel)
            TLockRoutines(FDB).DeleteLock(FCode, FRows[i].EntityId, FRows[i].BeginDt);
        // The check comes after the deletions and before the commit, so that declining it can
        // still take them back.
        kept = CheckLockRebill(this);
        if (FAutoCommit) {
            if (kept)
                FDB->Commit();
            else
                FDB->Rollback();
        } else if (!kept) {
            // Declined inside the card's transaction: only these deletes are taken back.
            FDB->Execute(u"rollback to savepoint lock_history"_qs, QVariantList{}, TbuDBQueryOptions());
        }
    } catch (const std::exception &e) {
        // The rollback must come before Refresh: after a failed statement PostgreSQL refuses
        // further queries until the transaction or savepoint is rolled back. An error of the
        // rollback itself is swallowed so that the user sees the first one.
        try {
            if (FAutoCommit)
                FDB->Rollback();
            else
                FDB->Execute(u"rollback to savepoint lock_history"_qs, QVariantList{}, TbuDBQueryOptions());
        } catch (const std::exception &) {
        }
        MsgError(this, ErrorText(e));
        Refresh();
        return false;
    }
    Refresh();
    // A declined check does not count as a change, but a result set by an earlier edit stays.
    if (kept)
        FShowResult = lhrEdit;
    return kept;
}

bool ShowLockHistory(QWidget *AOwner, TbuDBConnection *ADB, char ACode, const QList<TLockObject> &AEntities)
{
    QDialog host(AOwner);
    auto *layout = new QVBoxLayout(&host);
    auto *frame = new TframeSrvWireLockHistory;
    frame->PreInit(ADB, ACode, AEntities, true);
    layout->addWidget(frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &host, &QDialog::reject);
    layout->addWidget(buttons);
    host.setWindowTitle(frame->GetCaption());
    host.resize(760, 420);
    frame->Refresh();
    host.exec();
    // The Close button ends the dialog through reject, so the result of exec says nothing about
    // changes. The frame is read while host, which owns it, still lives.
    return frame->FShowResult == lhrEdit;
}

bool ShowLockHistory(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords)
{
    if (!AContainer || !DM || !DM->DBConnection())
        return false;
    char code = 0;
    TbuField *key = nullptr, *name = nullptr;
    // The key field decides the kind, wire_id first, so a container with both fields is taken as
    // resources. With neither, code stays 0 and the list empty, and the window opens without rows.
    if ((key = AContainer->FindField(u"wire_id"_qs))) {
        code = 'w';
        name = AContainer->FindField(u"name"_qs);
    } else if ((key = AContainer->FindField(u"service_id"_qs))) {
        code = 's';
        name = AContainer->FindField(u"$service_type_name"_qs);
    }
    QList<TLockObject> list;
    if (key)
        for (TbuRecord r : ARecords)
            list.append({key->AsInt64(r), name ? name->AsString(r) : QString()});
    return ShowLockHistory(AOwner, DM->DBConnection(), code, list);
}
