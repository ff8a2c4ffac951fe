// The archive of records over the catalogue's foreign keys, the archive operations and the restore.
#include "groupops/group_operations.h"
#include "groupops/srv_group_operations.h"
#include "groupops/wire_group_operations.h"
#include "groupops/contract_group_operations.h"
#include "groupops/group_operations_p.h"

#include "clientcard/data/closed_resources.h"
#include "clientcard/select_services.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_dialog.h"
#include "packages/plan_info_html.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "base/phisical_fields.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"
#include "ui/class_registry.h"
#include "session/session.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/toolbar_state.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <tuple>

using namespace groupops;
using namespace groupops_p;

namespace {

// Archives rows together with the rows that depend on them, and restores earlier archive
// operations. ArchiveRecords opens TfrDeleteTreeDialog, whose Init loads the dependent rows and
// gives each row one state in FStates, shared by its places in the tree; accepting passes the
// states other than Archive to the archive call. For the way back, TfrmSelectArcOperation lists
// the operations and TfrRestoreDialog shows the result of a trial restore before it runs the real
// one. In both dialogs Init must come before exec, because Run works from what Init stored.
// RegisterArchiveHooks makes both paths available through TArchiveRoutines.
const QColor kArchiveColor(255, 176, 176);

// A table's caption: the metadata container named like it, else the first one reading it, else
// the table's comment in the schema (read once); empty when none has one.
QString TableCaption(const QString &ATable)
{
    // Lower case serves both the lookups and the cache key, so "BILLS" and "bills" share one
    // entry.
    const QString ref = ATable.toLower();
    if (TbuDatabase *db = CurrentDatabase()) {
        TbuDataContainer *c = db->FindContainer(ref);
        if (!c)
            c = db->FindContainerByRefName(ref);
        // A container whose caption is blank does not end the search; the schema comment is tried
        // next.
        if (c)
            if (const QString caption = c->Caption().section(u'|', 0, 0).trimmed(); !caption.isEmpty())
                return caption;
    }
    // The cache lives as long as the process. A table without a comment is stored as an empty
    // string, so it is not queried again each time a tree or message names it.
    static QHash<QString, QString> comments;
    if (!comments.contains(ref)) {
        QString comment;
        if (TbuDBConnection *conn = CurrentDBConnection(); conn && conn->Connected()) {
            // A caption is only an aid to reading: if the query fails, the comment stays empty and
            // the callers show the table name instead of an error.
            try {
                comment = groupops::TableComment(conn, ref);
            } catch (...) {
            }
        }
        comments.insert(ref, comment);
    }
    return comments.value(ref);
}

// A table as the screens call it: its caption, then its name in brackets; its name alone
// without a caption.
QString TableTitle(const QString &ATable)
{
    const QString caption = TableCaption(ATable);
    // With the caption "Счета" the table BILLS becomes "Счета (bills)"; without one it stays
    // "BILLS", in the case it was passed in.
    return caption.isEmpty() ? ATable : caption + QStringLiteral(" (") + ATable.toLower() + u')';
}

// The server's texts of the archive name tables by their codes ("BILLS"): the user reads the
// captions instead, where a table has one.
QString WithTableCaptions(const QString &AText)
{
    // A code has at least two characters, starts with a capital letter, continues with capitals,
    // digits or underscores and does not end in an underscore. "BILLS" matches; "Bills" and a
    // single "A" do not.
    static const QRegularExpression code(QStringLiteral(R"(\b[A-Z][A-Z0-9_]*[A-Z0-9]\b)"));
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = code.globalMatch(AText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString caption = TableCaption(m.captured(0));
        // Copies the text between the previous code and this one. In "Есть BILLS тут" the match
        // spans 5 to 10: "Есть " is copied, the caption follows, from becomes 10, and the return
        // adds " тут".
        out += AText.mid(from, m.capturedStart() - from);
        // An upper-case word that is no table with a caption goes through unchanged, so a false
        // match does no harm to the text.
        out += caption.isEmpty() ? m.captured(0) : u'"' + caption + u'"';
        from = m.capturedEnd();
    }
    return out + AText.mid(from);
}

// Reads under the progress window "Загрузка данных..." with the status given; an error of the
// read leaves once the window has closed.
template <class F>
void LoadWithProgress(QWidget *AOwner, const QString &AStatus, F &&ALoad)
{
    std::exception_ptr failed;
    ExecuteWithProgress(AOwner, QStringLiteral("Загрузка данных..."), [&](TfrmProgress *AForm, qint32 &) {
        AForm->SetStatus(AStatus);
        try {
            ALoad();
        } catch (...) {
            // The exception must not unwind through ExecuteWithProgress while its window is open.
            // The pointer keeps the original type, so a caller can still catch an EDBError as such
            // after the rethrow.
            failed = std::current_exception();
        }
    });
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

// ---- Archive ------------------------------------------------------------------------------------

TfrDeleteTreeDialog::TfrDeleteTreeDialog(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frDeleteTreeDialog"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderHidden(true);
    vstData->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
    ERemark = new QLineEdit(this);
    ERemark->setObjectName(QStringLiteral("ERemark"));
    bottom->addWidget(ERemark, 1);
    btOK = new QPushButton(QStringLiteral("Архивировать"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    v->addLayout(bottom);
    // accept() ends in the overridden done(), and that is where the archive runs; the button needs
    // no handler of its own.
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto act = [&](QAction *&A, const char *AName, const QString &ACaption) {
        A = new QAction(ACaption, this);
        A->setObjectName(QString::fromLatin1(AName));
    };
    act(NDelete, "NDelete", QStringLiteral("Архивировать"));
    act(NDeleteAll, "NDeleteAll", QStringLiteral("Архивировать всю ветку"));
    act(NNotDelete, "NNotDelete", QStringLiteral("Не архивировать"));
    act(NNotDeleteAll, "NNotDeleteAll", QStringLiteral("Не архивировать всю ветку"));
    act(NBreakLink, "NBreakLink", QStringLiteral("Разорвать связь с родителем"));
    act(NBreakLinkAll, "NBreakLinkAll", QStringLiteral("Разорвать связь с родителем и не архивировать всю ветку"));
    // After each change the rows that must stay keep what they refer to again.
    auto on = [this](QAction *A, std::function<void()> AChange) {
        // AChange is captured by value because it is called long after the constructor has
        // returned. The handlers read FSelected when the action is triggered, so they act on the
        // row PopupFor stored last.
        connect(A, &QAction::triggered, this, [this, AChange] {
            AChange();
            ApplyStays();
        });
    };
    on(NDelete, [this] { SetNodeState(FSelected, TArcState::Archive, true, true); });
    on(NDeleteAll, [this] { SetNodeState(FSelected, TArcState::Archive, true, true); });
    on(NNotDelete, [this] { SetNodeState(FSelected, TArcState::Keep, false, true); });
    on(NNotDeleteAll, [this] { SetNodeState(FSelected, TArcState::Keep, true, true); });
    on(NBreakLink, [this] { SetNodeState(FSelected, TArcState::Unlink, false, true); });
    // The order matters: Keep goes down the whole branch and marks the row itself as well, then
    // Unlink replaces the state of that row alone. Neither call walks upwards, so the parent can
    // still be archived.
    on(NBreakLinkAll, [this] {
        SetNodeState(FSelected, TArcState::Keep, true, false);
        SetNodeState(FSelected, TArcState::Unlink, false, false);
    });
    connect(vstData, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QTreeWidgetItem *it = vstData->itemAt(p);
        if (!it)
            return;
        // Has to run before the menu opens: it stores the row for the handlers and sets which
        // actions are enabled for it.
        PopupFor(it);
        QMenu m(this);
        m.addActions({NDelete, NDeleteAll, NNotDelete, NNotDeleteAll, NBreakLink, NBreakLinkAll});
        // For an item view the requested position is in viewport coordinates, so both itemAt and
        // the mapping to the screen start from the viewport.
        m.exec(vstData->viewport()->mapToGlobal(p));
    });
}

void TfrDeleteTreeDialog::Init(const QString &ATable, const QStringList &AKeys, const QString &ACaption,
                               const QString &ARemark)
{
    FTable = ATable;
    FKeys = AKeys;
    ERemark->setText(ARemark);
    setWindowTitle(QStringLiteral("Архивирование ") + ACaption);
    QList<TArcNode> nodes;
    LoadWithProgress(parentWidget(), TableTitle(ATable), [&] {
        try {
            nodes = DependencyTree(FDB, ATable, AKeys);
            FDB->Rollback();
        } catch (...) {
            // The tree is only read, so the transaction is rolled back after an error as it is
            // after success.
            FDB->Rollback();
            throw;
        }
    });
    QHash<qint64, QList<qint64>> children;
    QList<qint64> roots;
    for (const TArcNode &n : nodes) {
        // A row comes once for each parent it is reached from. Row 5 under rows 2 and 3 is stored
        // once in FNodes but entered in the children of both; parent id 0 marks a starting row.
        if (!FNodes.contains(n.NodeId))
            FNodes.insert(n.NodeId, n);
        if (n.ParentNodeId == 0)
            roots << n.NodeId;
        else
            children[n.ParentNodeId] << n.NodeId;
        // Rows start out as Archive; ApplyStays then turns those that cannot go, and the rows they
        // refer to, into Keep.
        FStates.insert(n.NodeId, TArcState::Archive);
    }
    // A row stands at every place it is reached from; the walk below the places of a row stops
    // at a row already on the path.
    std::function<void(QTreeWidgetItem *, qint64, QSet<qint64>)> add = [&](QTreeWidgetItem *AParent, qint64 AId,
                                                                          QSet<qint64> APath) {
        const TArcNode &n = FNodes[AId];
        QString text = TableTitle(n.TableName) + QStringLiteral("  ") + n.KeyText;
        if (!n.Name.isEmpty())
            text += QStringLiteral("  \"%1\"").arg(n.Name);
        if (!n.Stay.isEmpty())
            text += QStringLiteral("   — остаётся: ") + WithTableCaptions(n.Stay);
        auto *it = AParent ? new QTreeWidgetItem(AParent, {text}) : new QTreeWidgetItem(vstData, {text});
        it->setData(0, Qt::UserRole, AId);
        // Paint finds the state through the id in Qt::UserRole, so the id is set first. FItems
        // records each place, because a change of state has to recolour all of them.
        FItems[AId] << it;
        Paint(it);
        // APath is a copy for each call, so a row is barred only below itself and may still appear
        // in a neighbouring branch. If 1 leads to 2 and 2 back to 1, the tree shows 1 and 2 and
        // stops there.
        APath.insert(AId);
        for (qint64 c : children.value(AId))
            if (!APath.contains(c))
                add(it, c, APath);
    };
    for (qint64 r : roots)
        add(nullptr, r, {});
    // Only possible once the tree is complete, since keeping a row climbs through the parents of
    // all its places.
    ApplyStays();
    vstData->expandAll();
}

// Restores the rule that a row which must stay holds on to its parents. If C must stay and lies
// under B, which lies under A, archiving the branch of A sets A and B to Archive; this pass starts
// at C and turns B and then A back to Keep.
void TfrDeleteTreeDialog::ApplyStays()
{
    // SetNodeState looks up only ids that FNodes already contains, so the map does not grow during
    // the loop. A change there that inserted nodes would invalidate this iterator.
    for (auto it = FNodes.cbegin(); it != FNodes.cend(); ++it)
        if (!it.value().Stay.isEmpty())
            for (QTreeWidgetItem *place : FItems.value(it.key()))
                SetNodeState(place, TArcState::Keep, false, true);
}

bool TfrDeleteTreeDialog::MustStay() const
{
    for (const TArcNode &n : FNodes)
        if (!n.Stay.isEmpty())
            return true;
    return false;
}

TArcState TfrDeleteTreeDialog::State(QTreeWidgetItem *AItem) const
{
    // The state belongs to the row, not to the tree item, so two places of one row give the same
    // answer.
    return FStates.value(AItem->data(0, Qt::UserRole).toLongLong(), TArcState::Archive);
}

void TfrDeleteTreeDialog::Paint(QTreeWidgetItem *AItem)
{
    const TArcState s = State(AItem);
    // Rows to be archived are red and rows cut loose have the tooltip colour; the empty brush for
    // Keep removes an earlier colour.
    AItem->setBackground(0, s == TArcState::Archive ? QBrush(kArchiveColor)
                            : s == TArcState::Unlink ? palette().toolTipBase()
                                                     : QBrush());
}

// Sets the state of a row at all its places. ABranch carries it down to the rows below this item,
// AUpwards lets a kept row keep the rows it hangs from. The order of the two early returns and the
// assignment matters: a refused change must leave FStates as it was.
void TfrDeleteTreeDialog::SetNodeState(QTreeWidgetItem *AItem, TArcState AState, bool ABranch, bool AUpwards)
{
    if (!AItem)
        return;
    const qint64 id = AItem->data(0, Qt::UserRole).toLongLong();
    // Only a row below another can be cut loose; a row that must stay stays as it is.
    if (AState == TArcState::Unlink && (!AItem->parent() || !FNodes[id].CanUnlink))
        return;
    // This return also ends the walk downwards: when a branch above is archived, the rows below a
    // row that must stay keep the states they had.
    if (AState != TArcState::Keep && !FNodes[id].Stay.isEmpty())
        return;
    FStates[id] = AState;
    for (QTreeWidgetItem *place : FItems.value(id))
        Paint(place);
    if (ABranch && AState != TArcState::Unlink)
        for (int i = 0; i < AItem->childCount(); ++i) {
            QTreeWidgetItem *c = AItem->child(i);
            // Archiving a branch passes over children already cut loose, together with what lies
            // below them, so that earlier choice survives. Keep overrides it.
            if (State(c) != TArcState::Unlink || AState == TArcState::Keep)
                SetNodeState(c, AState, ABranch, false);
        }
    // A kept row keeps its parent, unless the parent is itself cut loose.
    if (AUpwards && AState == TArcState::Keep)
        for (QTreeWidgetItem *place : FItems.value(id)) {
            // The climb starts from each place of the row: one reached from two parents keeps both
            // of them. At a starting row the parent is null.
            QTreeWidgetItem *p = place->parent();
            // A parent that is already Keep or Unlink ends the climb. As the state is written
            // before the climb goes on, a row is turned from Archive to Keep only once, which ends
            // the recursion even where rows refer to each other in a circle.
            if (p && State(p) == TArcState::Archive)
                SetNodeState(p, TArcState::Keep, false, true);
        }
}

void TfrDeleteTreeDialog::PopupFor(QTreeWidgetItem *AItem)
{
    FSelected = AItem;
    const TArcState s = State(AItem);
    const bool top = AItem->parent() == nullptr;
    const TArcNode &n = FNodes[AItem->data(0, Qt::UserRole).toLongLong()];
    // A row that must stay offers only "Не архивировать всю ветку", which still makes sense for
    // the rows below it. For a free starting row in state Keep, the two archive actions and that
    // one are enabled, while cutting loose needs a parent.
    const bool free = n.Stay.isEmpty();
    NDelete->setEnabled(free && s != TArcState::Archive);
    NDeleteAll->setEnabled(free);
    NNotDelete->setEnabled(free && s != TArcState::Keep);
    NNotDeleteAll->setEnabled(true);
    NBreakLink->setEnabled(free && s != TArcState::Unlink && !top && n.CanUnlink);
    NBreakLinkAll->setEnabled(free && !top && n.CanUnlink);
}

void TfrDeleteTreeDialog::done(int r)
{
    // The work is done before the dialog closes. If Run returns false the dialog closes all the
    // same, but as Rejected, so ArchiveRecords reports that nothing was archived.
    if (r == QDialog::Accepted && !Run())
        r = QDialog::Rejected;
    QDialog::done(r);
}

bool TfrDeleteTreeDialog::Run()
{
    // Only the exceptions are passed on; a row without a choice is one to archive. Of four rows
    // with the states Archive, Archive, Keep and Unlink, two choices are sent, each naming its row
    // by table and key.
    QList<TArcChoice> choices;
    for (auto it = FStates.cbegin(); it != FStates.cend(); ++it)
        if (it.value() != TArcState::Archive)
            choices << TArcChoice{FNodes[it.key()].TableName, FNodes[it.key()].Key, it.value()};
    const bool ok = InOneTransactionWithProgress(this, FDB, QStringLiteral("Архивация..."),
                                                 QStringLiteral("Строится последовательность обработки..."), [&] {
                                                     try {
                                                         FOperationId = Archive(FDB, FTable, FKeys, choices, ERemark->text());
                                                     } catch (const EDBError &e) {
                                                         // Only the text changes, with table codes turned
                                                         // into captions. Kind and code are carried over, so
                                                         // handlers further up that tell errors apart by them
                                                         // still can.
                                                         throw EDBError(WithTableCaptions(e.Message()), e.DBKind(), e.OraCode());
                                                     }
                                                     return true;
                                                 });
    if (ok)
        InformationDlg(this, QStringLiteral("Архивация завершена"), {bvx_mbOK});
    return ok;
}

bool ArchiveRecords(QWidget *AOwner, const QString &ATable, const QStringList &AKeys, const QString &ACaption,
                    const QString &ARemark)
{
    TbuDBConnection *db = CurrentDBConnection();
    TfrDeleteTreeDialog d(AOwner, db);
    // Init reads the dependencies, so an error there leaves this function before the dialog is
    // shown.
    d.Init(ATable, AKeys, ACaption, ARemark);
    return d.exec() == QDialog::Accepted;
}

bool ArchiveRecords(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords, const QString &ARemark)
{
    if (!AContainer || ARecords.isEmpty())
        throw EbvxException(QStringLiteral("Не выбраны записи для архивации"));
    QList<TbuField *> keys;
    QStringList columns;
    for (int i = 0; i < AContainer->Fields()->Count(); ++i) {
        TbuField *f = AContainer->Fields()->At(i);
        // A key column must be a stored field, marked as primary key, and have a column name. keys
        // and columns grow together, so the same index means the same column in both.
        if (f->FieldKind() == fkData && f->HasOption(ffuPrimaryKey) && !f->RefName().isEmpty()) {
            keys << f;
            columns << f->RefName();
        }
    }
    if (keys.isEmpty())
        throw EbvxException(QStringLiteral("У таблицы %1 нет первичного ключа").arg(AContainer->RefName()));
    QStringList rowKeys;
    for (TbuRecord r : ARecords) {
        // The values follow the order of columns, which KeyOfValues gets alongside them. A null is
        // passed as an invalid QVariant and so stays distinct from 0 or an empty text.
        QVariantList values;
        for (TbuField *f : keys)
            values << (f->IsNull(r) ? QVariant() : f->GetAsVariant(r));
        rowKeys << groupops::KeyOfValues(columns, values);
    }
    // A caption names the rows and the row: "Клиенты|Клиент".
    return ArchiveRecords(AOwner, AContainer->RefName(), rowKeys, AContainer->Caption().section(u'|', 0, 0), ARemark);
}

bool ArchiveRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, const QString &ARemark)
{
    return ArchiveRecords(AOwner, AContainer, QList<TbuRecord>{ARecord}, ARemark);
}

void RegisterArchiveHooks()
{
    TArchiveRoutines::ArchiveHook = [](QWidget *Owner, const QString &Table, const QString &KeyField,
                                       const QList<qint64> &Ids, const QString &Caption, const QString &Remark) {
        QStringList keys;
        for (qint64 id : Ids)
            keys << KeyOf(KeyField, id);
        // With no ids the hook returns false at once and opens no dialog.
        return !keys.isEmpty() && ArchiveRecords(Owner, Table, keys, Caption, Remark);
    };
    TArchiveRoutines::RestoreHook = [](QWidget *Owner, const QString &Type) { return SelectArchiveOperation(Owner, Type); };
}

// ---- Archive operations and restore ------------------------------------------------------------

TfrmSelectArcOperation::TfrmSelectArcOperation(QWidget *AParent, TbuDBConnection *ADB, const QString &AType)
    : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmSelectArcOperation"));
    setWindowTitle(QStringLiteral("Выберите операцию для восстановления"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = MakeGrid(this, QStringLiteral("vstData"),
                       {QStringLiteral("Дата операции"), QStringLiteral("Имя пользователя"), QStringLiteral("Примечание"),
                        QStringLiteral("Записей")});
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btShow = new QPushButton(QStringLiteral("OK"), this);
    btShow->setObjectName(QStringLiteral("btShow"));
    btShow->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    bottom->addWidget(btShow);
    bottom->addWidget(btClose);
    v->addLayout(bottom);
    connect(btShow, &QPushButton::clicked, this, Guarded([this](auto &&...) { btShowClick(); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { btShowClick(); }));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

    // The operations are kept in FOps because a grid item holds only the id, while the restore
    // dialog needs the whole record.
    FOps = ArcOperations(ADB, AType);
    ADB->Rollback();
    for (const TArcOperation &o : FOps) {
        auto *it = new QTreeWidgetItem(vstData, {o.Dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), o.UserName, o.Remark,
                                                 QString::number(o.Actions)});
        it->setData(0, Qt::UserRole, o.Id);
    }
    for (int c = 0; c < vstData->columnCount(); ++c)
        vstData->resizeColumnToContents(c);
    // The first row gets the focus, so OK works right away. In an empty list there is no current
    // item and btShowClick returns without doing anything.
    if (vstData->topLevelItemCount())
        vstData->setCurrentItem(vstData->topLevelItem(0));
}

void TfrmSelectArcOperation::btShowClick()
{
    QTreeWidgetItem *it = vstData->currentItem();
    if (!it)
        return;
    const qint64 id = it->data(0, Qt::UserRole).toLongLong();
    for (const TArcOperation &o : FOps) {
        if (o.Id != id)
            continue;
        TfrRestoreDialog d(this, FDB);
        d.Init(o);
        if (d.exec() == QDialog::Accepted) {
            // Stays true until the window closes, even if a later restore is cancelled, so
            // SelectArchiveOperation reports whether at least one restore went through.
            Res = true;
            // Only a whole restore takes the operation off the list.
            const QList<TArcOperation> left = ArcOperations(FDB, o.Type);
            FDB->Rollback();
            bool still = false;
            for (const TArcOperation &l : left)
                still = still || l.Id == id;
            // An operation still listed was restored only in part, so its old record count no
            // longer holds and gives way to "…". Otherwise deleting the item takes the row out of
            // the grid.
            if (still)
                it->setText(3, QStringLiteral("…"));
            else
                delete it;
        }
        // The item may have been deleted above, so nothing after this point may use it.
        return;
    }
}

bool SelectArchiveOperation(QWidget *AOwner, const QString &AOperationType)
{
    TfrmSelectArcOperation w(AOwner, CurrentDBConnection(), AOperationType);
    // The window stays open after a restore and its exit code says nothing about one; the answer
    // is in Res.
    w.exec();
    return w.Res;
}

TfrRestoreDialog::TfrRestoreDialog(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frRestoreDialog"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderHidden(true);
    vstData->setRootIsDecorated(false);
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btOK = new QPushButton(QStringLiteral("Восстановить"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    v->addLayout(bottom);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrRestoreDialog::Init(const TArcOperation &AOperation)
{
    FOperationId = AOperation.Id;
    setWindowTitle(QStringLiteral("Восстановление операции \"%1\"   от \"%2\"")
                       .arg(AOperation.Remark, AOperation.Dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
    // The links are checked by restoring in a transaction that is rolled back.
    LoadWithProgress(parentWidget(), QStringLiteral("Проверка связей..."),
                     [&] { FPreview = RestorePreview(FDB, FOperationId); });
    // The mark tells what happens to the row: "I " if it had been deleted and is inserted again,
    // "U " for another action that can be undone by a change, "N " if it would not be restored.
    for (const TRestoreResult &r : FPreview) {
        const QString mark = r.State == u"restored" ? (r.ActionType == u"D" ? QStringLiteral("I ") : QStringLiteral("U "))
                                                    : QStringLiteral("N ");
        QString text = mark + TableTitle(r.TableName) + QStringLiteral("  ") + r.KeyText;
        if (!r.Message.isEmpty())
            text += QStringLiteral("   ") + WithTableCaptions(r.Message);
        auto *it = new QTreeWidgetItem(vstData, {text});
        if (r.State != u"restored") {
            // The colour that means "goes to the archive" in the other tree here marks the rows
            // that would stay there. The tooltip repeats the reason, as the end of a long line may
            // be cut off.
            it->setBackground(0, QBrush(kArchiveColor));
            it->setToolTip(0, WithTableCaptions(r.Message));
        }
    }
}

void TfrRestoreDialog::done(int r)
{
    // Unlike in the archive dialog, a run that returns false leaves this one open, so the user can
    // look at the marked rows again after answering No.
    if (r == QDialog::Accepted && !Run())
        return;
    QDialog::done(r);
}

bool TfrRestoreDialog::Run()
{
    // Counted from the preview, so the question names the problem before anything is written. With
    // no bad rows there is no question, and an answer other than Yes stops here.
    int bad = 0;
    for (const TRestoreResult &r : FPreview)
        bad += r.State != u"restored" ? 1 : 0;
    if (bad > 0
        && ConfirmationDlg(this,
                          QStringLiteral("Существует %1 запись(ей) с нарушенными связями. Проигнорировать (не создавать) "
                                         "нарушенные связи и продолжить восстановление тем не менее?")
                              .arg(bad),
                          {bvx_mbYes, bvx_mbNo})
               != mrYes)
        return false;
    // The final count comes from this result and not from FPreview, because the data may have
    // changed since the preview was made.
    QList<TRestoreResult> res;
    // The links are checked again as the rows go back.
    const bool ok = InOneTransactionWithProgress(this, FDB, QStringLiteral("Восстановление данных..."), QString(), [&] {
                                                     res = Restore(FDB, FOperationId, false);
                                                     return true;
                                                 });
    if (!ok)
        return false;
    // With 10 results, 3 of them not restored, the message says 7 restored and 3 left in the
    // archive.
    int left = 0;
    for (const TRestoreResult &r : res)
        left += r.State != u"restored" ? 1 : 0;
    InformationDlg(this,
                   left == 0 ? QStringLiteral("Восстановление прошло успешно")
                             : QStringLiteral("Восстановлено записей: %1. Не восстановлены и остались в архиве: %2.")
                                   .arg(res.size() - left)
                                   .arg(left),
                   {bvx_mbOK});
    // A partial restore counts as done as well; btShowClick finds out whether the operation is
    // finished by reading the list again.
    return true;
}
