// The links of services and resources (see the header).
#include "contracts/serv_wire_links.h"
#include "contracts/data/service_wire_link_routines.h"

#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/input_value.h"
#include "session/session.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// Shows services or resources in an editable tree with their links to one owner, and turns the
// ticked rows into link records on saving. Preload sets the mode and the ids, after which
// DoLoadData merges the objects with the owner's links into FRows, one row per link or one bare
// row per unlinked object. Show builds the tree, and each item carries its index in FRows. User
// edits arrive through ItemChanged or the bulk actions, go into FRows through the setters and are
// redrawn by ShowRow. While FShowing is set, the frame ignores the change signals its own drawing
// causes. SaveValues compares the ticked rows with the link ids read at load time to find what to
// delete.
enum { colName, colPeriod, colQty, colBegin, colEnd };

// Used both to print dates and to parse them back in ItemChanged, so an unedited cell reads back
// as the same date.
const QString kDateFmt = QStringLiteral("dd.MM.yyyy");

// An invalid date becomes an empty cell, and an empty cell parses back to an invalid date.
QString DateText(const QDate &D)
{
    return D.isValid() ? D.toString(kDateFmt) : QString();
}

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

} // namespace

TframeServiceClientWires::TframeServiceClientWires(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameServiceClientWires1"));
    BuildUi();
}

TframeServiceClientWires::~TframeServiceClientWires() = default;

void TframeServiceClientWires::BuildUi()
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(tbData);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstData->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    vstData->setRootIsDecorated(true);
    // With this policy the tree's own action list is its context menu, which is why the actions
    // are added to the tree as well as to the toolbar.
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    v->addWidget(vstData, 1);

    // The slot keeps its own copy of run, since the parameter is gone by the time the action is
    // triggered.
    auto make = [this](const char *name, const QString &caption, std::function<void()> run) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { GuardedCall([&] { run(); }); });
        return a;
    };
    acCheck = make("acCheck", QStringLiteral("Установить связь"), [this] { CheckSelected(true); });
    acUncheck = make("acUncheck", QStringLiteral("Разорвать связь"), [this] { CheckSelected(false); });
    acSetBeginDt = make("acSetBeginDt", QStringLiteral("Установить \"Дата с\""), [this] { AskDate(true); });
    acSetEndDt = make("acSetEndDt", QStringLiteral("Установить \"Дата по\""), [this] { AskDate(false); });
    acSetQty = make("acSetQty", QStringLiteral("Установить \"Кол-во\""), [this] { AskQty(); });
    acNewAsCopy = make("acNewAsCopy", QStringLiteral("Добавить"), [this] { NewAsCopy(); });
    acDelete = make("acDelete", QStringLiteral("Удалить"), [this] { DeleteCurrent(); });
    auto *sub = new QMenu(QStringLiteral("Действия с выделенными записями"), this);
    for (QAction *a : {acCheck, acUncheck, acSetBeginDt, acSetEndDt, acSetQty})
        sub->addAction(a);
    vstData->addAction(sub->menuAction());
    vstData->addAction(acNewAsCopy);
    vstData->addAction(acDelete);
    // The toolbar: the bulk actions under one button, then the periods of a link.
    tbData->addAction(sub->menuAction());
    // The menu's action has no handler of its own, so a click on the button has to open the menu
    // at once.
    if (auto *b = qobject_cast<QToolButton *>(tbData->widgetForAction(sub->menuAction())))
        b->setPopupMode(QToolButton::InstantPopup);
    tbData->addAction(acNewAsCopy);
    tbData->addAction(acDelete);
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { UpdateActions(); }); });
    connect(vstData, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *I, int C) { GuardedCall([&] { ItemChanged(I, C); }); });
    UpdateActions();
}

// Only stores the values. They take effect at the next load, so this has to be called before it.
// AID is the owner whose links are read and later written.
void TframeServiceClientWires::Preload(qint64 AServiceGroupId, TServiceClientWiresMode AMode, qint64 AID)
{
    FServiceGroupId = AServiceGroupId;
    FMode = AMode;
    FID = AID;
}

void TframeServiceClientWires::DoInit()
{
    TswDataFrame::DoInit();
}

// Builds FRows from two queries: the objects available to the service group and the owner's links.
// The order of the objects is kept, and the rows of one object stand next to each other, which
// NewAsCopy relies on.
void TframeServiceClientWires::DoLoadData()
{
    TswDataFrame::DoLoadData();
    const bool byService = FMode == scwmByService;
    acSetQty->setVisible(FHasQty);
    for (QAction *a : {acSetBeginDt, acSetEndDt, acNewAsCopy, acDelete})
        a->setVisible(FHasBeginDt);

    struct TObj
    {
        qint64 Id, Par;
        QString Name, Period;
        QDate Begin;
    };
    QList<TObj> objects;
    for (const TServiceWireLinkRoutines::TObject &o : TServiceWireLinkRoutines(Conn()).Objects(byService, FServiceGroupId)) {
        const QDate bd = o.BeginDt, ed = o.EndDt;
        const QString period = byService ? QStringLiteral("с ") + DateText(bd) + (ed.isValid() ? QStringLiteral(" по ") + DateText(ed) : QString())
                                         : DateText(bd) + QStringLiteral(" - ") + DateText(ed);
        objects.append({o.Id, o.ParId, o.Name, period, bd});
    }

    // The owner's links; links to objects the list does not hold stay untouched.
    QMultiHash<qint64, TRow> links;
    // A multi-hash is needed because one object may have several links, one for each period.
    for (const TServiceWireLinkRoutines::TLink &l : TServiceWireLinkRoutines(Conn()).Links(byService, FID)) {
        TRow r;
        r.LinkId = l.LinkId;
        r.ObjId = l.ObjId;
        r.Checked = true;
        r.Qty = l.Qty;
        r.BeginDt = l.BeginDt;
        r.EndDt = l.EndDt;
        links.insert(r.ObjId, r);
    }
    FRows.clear();
    FLoadedLinkIds.clear();
    for (const TObj &o : objects) {
        // Restores the order in which the links were read: links 11 and 12 come back from values()
        // as 12, 11 and are reversed to 11, 12.
        QList<TRow> own = links.values(o.Id);
        std::reverse(own.begin(), own.end()); // QMultiHash hands the latest insert first
        // An object without links still gets one row, so that there is something to tick.
        if (own.isEmpty()) {
            TRow r;
            r.ObjId = o.Id;
            own << r;
        }
        for (TRow &r : own) {
            r.ParObjId = o.Par;
            r.Name = o.Name;
            r.Period = o.Period;
            // The object's own start date serves as the default start of a link in SetChecked,
            // SetQty and Write.
            r.SourceDt = o.Begin;
            // Remembers which stored links are on display. SaveValues deletes from this list
            // alone, so a link whose object is not listed is never removed.
            if (r.LinkId > 0)
                FLoadedLinkIds << r.LinkId;
            FRows << r;
        }
    }
    Show();
}

void TframeServiceClientWires::DoDone()
{
    FRows.clear();
    FLoadedLinkIds.clear();
    FItems.clear();
    vstData->clear();
    TswDataFrame::DoDone();
}

// Rebuilds the whole tree. It must run after each insertion into or removal from FRows, because
// the items hold row indices and FItems runs parallel to FRows.
void TframeServiceClientWires::Show()
{
    const QList<int> selected = SelectedRows();
    FShowing = true;
    vstData->clear();
    FItems.clear();
    const bool byService = FMode == scwmByService;
    vstData->setHeaderLabels({byService ? QStringLiteral("Ресурс") : QStringLiteral("Услуга"),
                              byService ? QStringLiteral("Период действия ресурса") : QStringLiteral("Период действия услуги"),
                              QStringLiteral("Кол-во"), QStringLiteral("Дата с"), QStringLiteral("Дата по")});
    QHash<qint64, QTreeWidgetItem *> firstOf;
    for (int i = 0; i < FRows.size(); ++i) {
        const TRow &r = FRows[i];
        // Only resources are nested. Children hang under the first row of their parent: if object
        // 5 has rows 3 and 4, its dependents go under row 3. The lookup finds only parents that
        // were already placed.
        QTreeWidgetItem *parent = byService && r.ParObjId ? firstOf.value(r.ParObjId) : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(vstData);
        item->setData(0, Qt::UserRole, i);
        FItems << item;
        if (!firstOf.contains(r.ObjId))
            firstOf.insert(r.ObjId, item);
    }
    // A dependent listed before its parent hangs at the top.
    for (int i = 0; i < FRows.size(); ++i)
        ShowRow(i);
    vstData->expandAll();
    FShowing = false;
    // The selection is restored by index, not by object, so callers that shift rows select again
    // afterwards. Indices past the end are skipped.
    SelectRows(selected);
    vstData->header()->resizeSections(QHeaderView::ResizeToContents);
    UpdateActions();
}

// Redraws one row from FRows. This also undoes any text typed into a cell that was not accepted or
// is not editable in meaning, such as the name.
void TframeServiceClientWires::ShowRow(int Row)
{
    const TRow &r = FRows[Row];
    QTreeWidgetItem *item = FItems[Row];
    // Saves the old flag instead of clearing it at the end, so a call from within Show does not
    // switch the signals back on too early.
    const bool was = FShowing;
    FShowing = true;
    // Flags apply to the whole item, not to a column, so the period column can be edited too;
    // ItemChanged redraws it from FRows.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(colName, r.Checked ? Qt::Checked : Qt::Unchecked);
    item->setText(colName, r.Name);
    item->setText(colPeriod, r.Period);
    item->setText(colQty, r.Qty.isNull() ? QString() : QString::number(r.Qty.toDouble(), 'f', 4));
    item->setTextAlignment(colQty, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(colBegin, DateText(r.BeginDt));
    item->setText(colEnd, DateText(r.EndDt));
    QFont bold = vstData->font();
    bold.setBold(r.Checked);
    item->setFont(colName, bold);
    const QBrush fg = r.Checked ? vstData->palette().text() : QBrush(Qt::gray);
    for (int c = colName; c <= colEnd; ++c)
        item->setForeground(c, fg);
    FShowing = was;
}

QList<int> TframeServiceClientWires::SelectedRows() const
{
    QList<int> out;
    for (QTreeWidgetItem *i : vstData->selectedItems())
        out << i->data(0, Qt::UserRole).toInt();
    // selectedItems() promises no order, so the indices are sorted into row order.
    std::sort(out.begin(), out.end());
    return out;
}

void TframeServiceClientWires::SelectRows(const QList<int> &Rows)
{
    vstData->clearSelection();
    for (int r : Rows)
        if (r >= 0 && r < FItems.size()) {
            FItems[r]->setSelected(true);
            // NoUpdate moves the current item without touching the selection. A plain
            // setCurrentItem would leave just the last row selected.
            vstData->setCurrentItem(FItems[r], 0, QItemSelectionModel::NoUpdate);
        }
    UpdateActions();
}

// Returns -1 when nothing or more than one row is selected, so actions on a single row do nothing
// then.
int TframeServiceClientWires::CurrentRow() const
{
    const QList<int> s = SelectedRows();
    return s.size() == 1 ? s.first() : -1;
}

int TframeServiceClientWires::RowsOfObject(qint64 ObjId) const
{
    return int(std::count_if(FRows.begin(), FRows.end(), [ObjId](const TRow &r) { return r.ObjId == ObjId; }));
}

// Ticking sets the quantity to 1, whatever it was, and fills in a missing start date from the
// object. Unticking clears the quantity but keeps the dates, so they are still there if the row is
// ticked again.
void TframeServiceClientWires::SetChecked(int Row, bool Checked)
{
    TRow &r = FRows[Row];
    r.Checked = Checked;
    if (Checked) {
        r.Qty = 1.0;
        if (!r.BeginDt.isValid())
            r.BeginDt = r.SourceDt;
    } else {
        r.Qty = QVariant();
    }
    ShowRow(Row);
}

// Keeps the quantity and the tick in step: a positive value ticks the row, while null, zero or a
// negative value clears the quantity and unticks it.
void TframeServiceClientWires::SetQty(int Row, const QVariant &Qty)
{
    TRow &r = FRows[Row];
    const double q = Qty.isNull() ? 0 : Qty.toDouble();
    if (q <= 0) {
        r.Qty = QVariant();
        r.Checked = false;
    } else {
        r.Qty = q;
        r.Checked = true;
        if (!r.BeginDt.isValid())
            r.BeginDt = r.SourceDt;
    }
    ShowRow(Row);
}

// An invalid date clears the cell. For a ticked row Write then uses the object's start date.
void TframeServiceClientWires::SetBeginDt(int Row, const QDate &D)
{
    FRows[Row].BeginDt = D;
    ShowRow(Row);
}

void TframeServiceClientWires::SetEndDt(int Row, const QDate &D)
{
    FRows[Row].EndDt = D;
    ShowRow(Row);
}

// Takes a user's edit from the tree into FRows. The setters redraw the row, so the cell ends up
// showing the stored value in its normal form.
void TframeServiceClientWires::ItemChanged(QTreeWidgetItem *Item, int Column)
{
    // Drawing a row raises itemChanged as well; without this test each redraw would be taken for
    // an edit and call the setters again.
    if (FShowing)
        return;
    const int row = Item->data(0, Qt::UserRole).toInt();
    const QString text = Item->text(Column).trimmed();
    switch (Column) {
    case colName:
        SetChecked(row, Item->checkState(colName) == Qt::Checked);
        break;
    case colQty: {
        bool ok = false;
        const double q = QString(text).replace(u',', u'.').toDouble(&ok);
        SetQty(row, ok ? QVariant(q) : QVariant());
        break;
    }
    case colBegin:
    case colEnd: {
        // Text that does not match the format gives an invalid date, so it clears the date just as
        // an empty cell does.
        const QDate d = QDate::fromString(text, kDateFmt);
        if (Column == colBegin)
            SetBeginDt(row, d);
        else
            SetEndDt(row, d);
        break;
    }
    default:
        ShowRow(row);
    }
    UpdateActions();
}

// Applies the tick to each selected row. The closing SelectRows also refreshes the actions, whose
// state depends on the tick.
void TframeServiceClientWires::CheckSelected(bool Checked)
{
    const QList<int> sel = SelectedRows();
    for (int r : sel)
        SetChecked(r, Checked);
    SelectRows(sel);
}

void TframeServiceClientWires::SetBeginDtSelected(const QDate &D)
{
    const QList<int> sel = SelectedRows();
    for (int r : sel)
        SetBeginDt(r, D);
    SelectRows(sel);
}

// Giving a single selected row an end date can enable the action that adds a following period, so
// the actions are refreshed through SelectRows here too.
void TframeServiceClientWires::SetEndDtSelected(const QDate &D)
{
    const QList<int> sel = SelectedRows();
    for (int r : sel)
        SetEndDt(r, D);
    SelectRows(sel);
}

void TframeServiceClientWires::SetQtySelected(const QVariant &Qty)
{
    const QList<int> sel = SelectedRows();
    for (int r : sel)
        SetQty(r, Qty);
    SelectRows(sel);
}

void TframeServiceClientWires::AskDate(bool Begin)
{
    TfrmInputValue dlg(this);
    dlg.SetInputType(itDate);
    dlg.SetCanEmpty(true);
    TDateTime d = 0;
    if (!dlg.ExecuteDate(d, QStringLiteral("Укажите дату")))
        return;
    // Confirming an empty input leaves 0, which is passed on as an invalid date and clears the
    // column. Cancelling has already returned above.
    const QDate date = d == 0 ? QDate() : DateTimeToQDateTime(d).date();
    if (Begin)
        SetBeginDtSelected(date);
    else
        SetEndDtSelected(date);
}

void TframeServiceClientWires::AskQty()
{
    TfrmInputValue dlg(this);
    dlg.SetInputType(itFloat);
    dlg.SetCanEmpty(true);
    dlg.PrepareControls(QStringLiteral("Укажите кол-во"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The value goes through SetQty, so a quantity of zero or less unticks all the selected rows.
    SetQtySelected(dlg.NumberValue());
}

// Adds a following period for the selected link, with the same object, quantity and tick. It needs
// an end date to continue from, which UpdateActions requires before enabling the action.
void TframeServiceClientWires::NewAsCopy()
{
    const int cur = CurrentRow();
    if (cur < 0)
        return;
    TRow &old = FRows[cur];
    if (!old.BeginDt.isValid())
        old.BeginDt = QDate::currentDate().addDays(-1);
    // The copy is made before the insertion below, which may move the list's storage and leave the
    // reference old dangling.
    TRow copy = old;
    // A link id of 0 marks the row as new. The period starts the day after the old one ends and
    // stays open: after 01.01.2024 - 31.01.2024 comes 01.02.2024 with no end.
    copy.LinkId = 0;
    copy.BeginDt = old.EndDt.addDays(1);
    copy.EndDt = QDate();
    // The new period right after the rows of its object, so that the periods read in order.
    int at = cur + 1;
    // If the object occupies rows 4 and 5 and row 4 is selected, the new row goes in at 6.
    while (at < FRows.size() && FRows[at].ObjId == copy.ObjId)
        ++at;
    FRows.insert(at, copy);
    Show();
    SelectRows({at});
}

// Refuses to remove the last row of an object, since the object would then vanish from the list;
// such a link is broken by unticking it. The stored link is deleted later by SaveValues, which no
// longer finds its id among the rows.
void TframeServiceClientWires::DeleteCurrent()
{
    const int cur = CurrentRow();
    if (cur < 0 || RowsOfObject(FRows[cur].ObjId) < 2)
        return;
    FRows.removeAt(cur);
    Show();
    // When the last row of the list was removed, the selection moves to the one before it.
    SelectRows({qMin(cur, int(FRows.size()) - 1)});
}

// The bulk actions need any selection, the other two exactly one row. The test cur >= 0 stands
// first so that FRows is not indexed with -1.
void TframeServiceClientWires::UpdateActions()
{
    const QList<int> sel = SelectedRows();
    const bool any = !sel.isEmpty();
    for (QAction *a : {acCheck, acUncheck, acSetBeginDt, acSetEndDt, acSetQty})
        a->setEnabled(any);
    const int cur = sel.size() == 1 ? sel.first() : -1;
    // A following period makes sense only after a ticked link with an end date, because NewAsCopy
    // counts on from that date.
    acNewAsCopy->setEnabled(cur >= 0 && FRows[cur].Checked && FRows[cur].EndDt.isValid()
                            && TbvxPermissions::Allow(QStringLiteral("service_client_wires"), avNew, QString(), true));
    acDelete->setEnabled(cur >= 0 && RowsOfObject(FRows[cur].ObjId) > 1
                         && TbvxPermissions::Allow(QStringLiteral("service_client_wires"), avDelete, QString(), true));
}

// Converts rows into link records for one owner. A row without a start date is written with the
// start date of its object.
void TframeServiceClientWires::Write(const QList<TRow> &Rows, qint64 Owner, const QList<qint64> &Deleted, bool AutoCommit)
{
    QList<TServiceWireLinkRoutines::TLink> links;
    for (const TRow &r : Rows)
        links.append({r.LinkId, r.ObjId, r.Qty, r.BeginDt.isValid() ? r.BeginDt : r.SourceDt, r.EndDt});
    TServiceWireLinkRoutines(Conn()).Write(FMode == scwmByService, Owner, links, Deleted, AutoCommit);
}

// Writes the ticked rows and deletes the loaded links that are no longer ticked or present. A
// positive ToID becomes the owner from now on, for an owner that received its id only on saving.
// Without loaded data nothing is written.
void TframeServiceClientWires::SaveValues(bool AutoCommit, qint64 ToID)
{
    if (!DataLoaded())
        return;
    if (ToID > 0)
        FID = ToID;
    QList<TRow> checked;
    QSet<qint64> kept;
    for (const TRow &r : FRows)
        if (r.Checked) {
            checked << r;
            if (r.LinkId > 0)
                kept.insert(r.LinkId);
        }
    // If links 11, 12 and 13 were loaded, 12 was unticked and the row of 13 removed, then 12 and
    // 13 are deleted while 11 is written again along with any new rows.
    QList<qint64> deleted;
    for (qint64 id : FLoadedLinkIds)
        if (!kept.contains(id))
            deleted << id;
    Write(checked, FID, deleted, AutoCommit);
}

// Writes the ticked rows as new links for each owner in the list. No deletions are passed, and FID
// and FRows stay unchanged.
void TframeServiceClientWires::SaveForIdList(const QList<qint64> &AIdList, bool AutoCommit)
{
    if (!DataLoaded())
        return;
    QList<TRow> checked;
    // The loop variable is a copy on purpose: clearing the link id in FRows itself would make a
    // later SaveValues treat stored links as new.
    for (TRow r : FRows)
        if (r.Checked) {
            r.LinkId = 0;
            checked << r;
        }
    // With no owners there is nothing to write, but a requested commit is still carried out, so
    // work pending on the connection does not stay open.
    if (AIdList.isEmpty()) {
        if (AutoCommit)
            Conn()->Commit();
        return;
    }
    // Only the last write may commit, so the links of all owners go in together: for three owners
    // the flag is false, false, then AutoCommit.
    for (int i = 0; i < AIdList.size(); ++i)
        Write(checked, AIdList[i], {}, AutoCommit && i == AIdList.size() - 1);
}

#include "moc_serv_wire_links.cpp"
