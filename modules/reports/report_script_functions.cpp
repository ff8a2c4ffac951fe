/*
 * Gives report scripts dialogs over data sets and clients, plus the TbvxDataSetView and
 * TbvxDataSetExport classes. A data-set call resolves the script's handle, copies the rows into a
 * record set and shows or writes that set; answers go back through the var arguments. Rows and
 * export dialogs run through two replaceable hooks, while the view opens its own modal window and
 * may call a script handler from inside it. The container's name is borrowed for the time of a
 * window and put back afterwards. RegisterScriptFunctions publishes all of this and must run
 * before a script uses it.
 */
#include "reports/report_script_functions.h"

#include "reports/data/report_components.h"
#include "reports/data/report_script_data.h"

#include "report/report_bindings.h"
#include "report/report_library.h"
#include "shell/client_choosers.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_export.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/data_form.h"
#include "ui/export_dialog.h"
#include "ui/grid_frames.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QJSValue>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kCategory = QStringLiteral("Brovix");

TbvxCustomContainer *DataSetArg(const TrCall &C, int I)
{
    if (!C.Has(I) || C.Arg(I).isNull())
        throw EbvxException(QStringLiteral("Набор данных не указан"));
    // Object hands back an untyped pointer, so the class name asked for and the type cast to must
    // stay the same.
    auto *d = static_cast<TbvxCustomContainer *>(C.Object(I, QStringLiteral("TbvxCustomContainer")));
    if (!d || !d->Container())
        throw EbvxException(QStringLiteral("Набор данных не указан"));
    return d;
}

// The rows of the data set in its own order and filter, over its container.
std::unique_ptr<TbuRecordSet> RecordsOfDataSet(TbvxCustomContainer *D)
{
    auto out = std::make_unique<TbuRecordSet>(D->Container(), false);
    // The walk uses the data set's own cursor and leaves it at the end. Code that needs a certain
    // row afterwards has to set it, as RowAction does.
    for (D->First(); !D->Eof(); D->Next())
        if (TbuRecord r = D->CurrentRecord())
            out->Add(r);
    return out;
}

// Finds a field by name or raises an error naming the container and the field; it does not return
// null. Some callers use it only for that check, before a window opens.
TbuField *FieldOf(TbuRecordSet &ARows, const QString &AName)
{
    TbuField *f = ARows.Container()->Fields()->FieldByName(AName);
    if (!f)
        throw EbvxException(QStringLiteral("%1: поле \"%2\" не найдено").arg(ARows.Container()->Name(), AName));
    return f;
}

// The text a var argument holds before the call; undefined and null both read as empty.
QString VarText(const TrCall &C, int I)
{
    const QJSValue v = C.Arg(I).property(QStringLiteral("value"));
    return v.isUndefined() || v.isNull() ? QString() : v.toString();
}

// "a, 'b', 'c''d'" as the values a, b, c'd: the answer of SelectObjects and SQL-literal lists alike.
QStringList SplitKeys(const QString &AText)
{
    QStringList out;
    for (QString piece : AText.split(u',')) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        // For 'c''d' the outer quotes are cut off, leaving c''d, and the doubled quote becomes
        // one: c'd. The length test keeps a lone quote from being taken for both ends of a quoted
        // value.
        if (piece.size() >= 2 && piece.startsWith(u'\'') && piece.endsWith(u'\''))
            piece = piece.mid(1, piece.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        out << piece;
    }
    return out;
}

// The settings section of the running report: id 42 gives ReportSupport\UserSettings\42. Without a
// report id, or with one not above zero, it is empty, and the view then sets no section on its
// window.
QString SectionOfReport(const TrCall &C)
{
    // The context entry is an untyped pointer; whoever stores "report-id" must store the address
    // of a qint64.
    const auto *id = static_cast<const qint64 *>(C.Bindings().Context(QStringLiteral("report-id")));
    return id && *id > 0 ? QStringLiteral("ReportSupport\\UserSettings\\%1").arg(*id) : QString();
}

QList<TbuField *> VisibleFields(TbuRecordSet &ARows, const QStringList &ANames)
{
    QList<TbuField *> out;
    // Named fields are shown in the order given, even hidden ones, and an unknown name raises.
    // With no names the visible fields are taken in the container's order.
    if (!ANames.isEmpty()) {
        for (const QString &n : ANames)
            out << FieldOf(ARows, n);
        return out;
    }
    TbuFieldList *all = ARows.Container()->Fields();
    for (int i = 0; i < all->Count(); ++i)
        if (all->At(i)->Visible())
            out << all->At(i);
    return out;
}

// Rows as a flat list or, with both fields, as a tree of themselves; a row whose parent is not
// among them is a root.
void FillTree(QTreeWidget *ATree, TbuRecordSet &ARows, const QList<TbuField *> &AColumns, const QString &AID,
              const QString &AParent, QHash<QTreeWidgetItem *, TbuRecord> &ARecords)
{
    QStringList headers;
    for (TbuField *f : AColumns)
        headers << (f->Caption().isEmpty() ? f->Name() : f->Caption());
    ATree->setHeaderLabels(headers);
    // A tree needs both field names; with either one empty, id and parent stay null and every row
    // becomes a top-level item.
    TbuField *id = AID.isEmpty() || AParent.isEmpty() ? nullptr : FieldOf(ARows, AID);
    TbuField *parent = id ? FieldOf(ARows, AParent) : nullptr;
    QHash<QString, QTreeWidgetItem *> byId;
    // Parents are linked in a second pass, because a child's row may come before its parent's.
    QList<QPair<QTreeWidgetItem *, QString>> pending;
    for (TbuRecord r : ARows) {
        QStringList texts;
        for (TbuField *f : AColumns)
            texts << f->AsDisplay(r);
        auto *item = new QTreeWidgetItem(texts);
        // The map leads from the item the user picks back to its record, so the displayed texts
        // need not be unique.
        ARecords.insert(item, r);
        if (id) {
            // If two rows share an id, the later one replaces the earlier and receives the
            // children.
            byId.insert(id->AsString(r), item);
            pending.append({item, parent->AsString(r)});
        } else {
            ATree->addTopLevelItem(item);
        }
    }
    // For rows (id 2, parent 1), (id 1, no parent) and (id 3, parent 3), row 2 goes under row 1,
    // and rows 1 and 3 become roots. The items were made without an owner, so each has to be
    // attached here for the tree to own it.
    for (const auto &[item, parentId] : pending) {
        QTreeWidgetItem *p = parentId.isEmpty() ? nullptr : byId.value(parentId);
        if (p && p != item)
            p->addChild(item);
        else
            ATree->addTopLevelItem(item);
    }
    ATree->expandAll();
    ATree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// The default behind ScriptRowsDialogHook: a check list for rdCheck, otherwise a list or tree with
// one current row. D carries the starting choice in and the answer out. Cancel returns false and
// leaves Checked and Current as they were.
bool RunRowsDialog(TScriptRowsDialog &D)
{
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(D.Caption);
    auto *l = new QVBoxLayout(&d);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(640, 480);
    if (D.Kind == TScriptRowsDialog::rdCheck) {
        if (!D.Caption.isEmpty())
            l->addWidget(new QLabel(D.Caption, &d));
        auto *list = new QListWidget(&d);
        // Only the first display field is shown in the check list.
        TbuField *shown = FieldOf(*D.Rows, D.DisplayFields.value(0));
        QList<QPair<QString, TbuRecord>> rows;
        for (TbuRecord r : *D.Rows)
            rows.append({shown->AsDisplay(r), r});
        // Sorted by the user's locale; the stable sort keeps rows with equal texts in the data
        // set's order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &A, const auto &B) {
            return QString::localeAwareCompare(A.first, B.first) < 0;
        });
        for (const auto &[text, r] : rows) {
            auto *item = new QListWidgetItem(text, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(D.Checked.contains(r) ? Qt::Checked : Qt::Unchecked);
            // The record travels in the item as an integer, so reading the ticks back depends
            // neither on the text nor on the sorted position.
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
        }
        l->addWidget(list);
        l->addWidget(buttons);
        if (d.exec() != QDialog::Accepted)
            return false;
        // The starting ticks are dropped and the list is read anew, so Checked ends up in
        // displayed order, not in the data set's.
        D.Checked.clear();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                D.Checked << reinterpret_cast<TbuRecord>(list->item(i)->data(Qt::UserRole).value<quintptr>());
        return true;
    }
    auto *tree = new QTreeWidget(&d);
    QHash<QTreeWidgetItem *, TbuRecord> records;
    FillTree(tree, *D.Rows, VisibleFields(*D.Rows, D.DisplayFields), D.IDField, D.ParentIDField, records);
    // Selects the row that was current before; a null Current matches nothing, because
    // RecordsOfDataSet adds no null records.
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (it.value() == D.Current)
            tree->setCurrentItem(it.key());
    l->addWidget(tree);
    l->addWidget(buttons);
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &d, &QDialog::accept);
    if (d.exec() != QDialog::Accepted)
        return false;
    // With no current item the lookup gives a null record, so OK without a chosen row returns
    // false like Cancel, although Current is then null.
    D.Current = records.value(tree->currentItem());
    return D.Current != nullptr;
}

// Lets the user tick rows and returns their keys joined by commas. The starting ticks come from
// the keys already in Values, so calling again with the same variable shows the earlier choice.
QJSValue SelectObjects(const TrCall &C)
{
    TbvxCustomContainer *ds = DataSetArg(C, 0);
    const std::unique_ptr<TbuRecordSet> rows = RecordsOfDataSet(ds);
    TbuField *key = FieldOf(*rows, C.Str(1));
    // Called only for its check: a wrong display field raises before the dialog is built.
    FieldOf(*rows, C.Str(2));
    TScriptRowsDialog d;
    d.Kind = TScriptRowsDialog::rdCheck;
    d.Caption = C.Str(5);
    // A borrowed pointer; rows owns the set and has to live until the answers have been read.
    d.Rows = rows.get();
    d.DisplayFields = {C.Str(2)};
    // Keys are compared as texts, so "1, '3'" ticks the rows whose key reads 1 or 3; keys with no
    // row are dropped.
    const QStringList wanted = SplitKeys(VarText(C, 3));
    for (TbuRecord r : *rows)
        if (wanted.contains(key->AsString(r)))
            d.Checked << r;
    // On Cancel both var arguments keep what the script had in them.
    if (!ScriptRowsDialogHook(d))
        return QJSValue(false);
    QStringList values;
    for (TbuRecord r : d.Checked)
        values << key->AsString(r);
    // Ticking keys 1 and 3 gives "1,3" and a Count of 2. OK with nothing ticked gives an empty
    // text and 0, yet still returns True.
    C.SetVar(3, QJSValue(values.join(u',')));
    C.SetVar(4, QJSValue(int(values.size())));
    return QJSValue(true);
}

// Lets the user pick one row of a data set whose rows refer to their parents. ID comes back as the
// key's text, Name as the displayed text of the first display field.
QJSValue SelectTreeItem(const TrCall &C)
{
    TbvxCustomContainer *ds = DataSetArg(C, 0);
    const std::unique_ptr<TbuRecordSet> rows = RecordsOfDataSet(ds);
    TScriptRowsDialog d;
    d.Kind = TScriptRowsDialog::rdTree;
    d.IDField = C.Str(1);
    d.ParentIDField = C.Str(2);
    // "Name; Code" gives the fields Name and Code; empty parts are dropped and blanks around a
    // name are trimmed.
    d.DisplayFields = C.Str(3).split(u';', Qt::SkipEmptyParts);
    for (QString &f : d.DisplayFields)
        f = f.trimmed();
    d.Caption = C.Str(6).isEmpty() ? QStringLiteral("Выберите объект") : C.Str(6);
    d.Rows = rows.get();
    // Both tree fields are checked before the dialog opens, so a misspelled name raises instead of
    // showing a flat list.
    TbuField *id = FieldOf(*rows, d.IDField);
    FieldOf(*rows, d.ParentIDField);
    const QString current = VarText(C, 4);
    if (!current.isEmpty())
        for (TbuRecord r : *rows)
            if (id->AsString(r) == current)
                d.Current = r;
    // Has to come before first(), which must not be called on an empty list.
    if (d.DisplayFields.isEmpty())
        throw EbvxException(QStringLiteral("Не указаны отображаемые поля"));
    TbuField *name = FieldOf(*rows, d.DisplayFields.first());
    // Current is tested too, so a hook that returns true without choosing a row also counts as a
    // cancel.
    if (!ScriptRowsDialogHook(d) || !d.Current)
        return QJSValue(false);
    C.SetVar(4, QJSValue(id->AsString(d.Current)));
    C.SetVar(5, QJSValue(name->AsDisplay(d.Current)));
    return QJSValue(true);
}

// A one-off view without a double-click handler. It lives on the stack, which is enough because
// Execute returns only after the window has closed.
QJSValue ViewDataSet(const TrCall &C)
{
    TbvxDataSetView view;
    view.DataSet = DataSetArg(C, 0);
    view.Header = C.Str(1);
    view.IDField = C.Str(2);
    view.ParentIDField = C.Str(3);
    return QJSValue(view.Execute(SectionOfReport(C)));
}

QJSValue ExportDataSet(const TrCall &C)
{
    TbvxCustomContainer *ds = DataSetArg(C, 0);
    const std::unique_ptr<TbuRecordSet> rows = RecordsOfDataSet(ds);
    // Nothing to export is no error: the user hears a beep and the script gets False.
    if (rows->RecordCount() == 0) {
        QApplication::beep();
        return QJSValue(false);
    }
    // The export templates and the file go by the data set's name while the dialog is open.
    TbuDataContainer *container = ds->Container();
    // The old name is read before SetName, and restore puts it back when the function ends, also
    // when the export throws.
    const QString name = container->Name();
    container->SetName(ds->Name());
    struct TRestore
    {
        TbuDataContainer *C;
        QString Name;
        ~TRestore() { C->SetName(Name); }
    } restore{container, name};
    ScriptExportHook(rows.get(), C.Str(1), SectionOfReport(C));
    // The hook returns nothing, so True tells only that there were rows and the dialog was run,
    // not that a file was written.
    return QJSValue(true);
}

// Opens the program's client chooser. The chooser is a function the program may leave unset, and
// the call then raises an error.
QJSValue SelectClient(const TrCall &C)
{
    if (!ClientChoosers().ChooseClient)
        throw EbvxException(QStringLiteral("Выбор клиента недоступен в этой программе"));
    qint64 id = 0;
    const QJSValue in = C.Arg(0).property(QStringLiteral("value"));
    // The script's own id, as a number or as text, is the starting choice. Anything else, an unset
    // variable included, starts from 0, and so does text that is no whole number.
    if (in.isNumber() || in.isString())
        id = in.toString().toLongLong();
    QString name = VarText(C, 1);
    if (!ClientChoosers().ChooseClient(QApplication::activeWindow(), id, name, C.Int(2)))
        return QJSValue(false);
    C.SetVar(0, ToScriptValue(C.Engine(), QVariant(id)));
    C.SetVar(1, QJSValue(name));
    return QJSValue(true);
}

// Works like SelectClient for several clients, but returns their number. Both texts go in as the
// starting choice and are written back only for a nonzero count, so after a 0 the script still has
// its old lists.
QJSValue SelectClients(const TrCall &C)
{
    if (!ClientChoosers().ChooseClients)
        throw EbvxException(QStringLiteral("Выбор клиентов недоступен в этой программе"));
    QString ids = VarText(C, 0), names = VarText(C, 1);
    const int count = ClientChoosers().ChooseClients(QApplication::activeWindow(), ids, names, C.Int(2));
    if (count != 0) {
        C.SetVar(0, QJSValue(ids));
        C.SetVar(1, QJSValue(names));
    }
    return QJSValue(count);
}

// Adds the client's service group ids to the list in S without opening a window: with S as "5" and
// groups 7 and 9 it becomes "5,7,9". Nothing is removed or compared, so ids already in S may
// repeat. A client without groups gives False and leaves S alone.
QJSValue SelectServiceGroupID(const TrCall &C)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    const QList<qint64> ids = ClientServiceGroupIds(db, C.Int(0));
    if (ids.isEmpty())
        return QJSValue(false);
    QStringList items;
    const QString before = VarText(C, 1);
    if (!before.isEmpty())
        items << before;
    for (qint64 id : ids)
        items << QString::number(id);
    C.SetVar(1, QJSValue(items.join(u',')));
    return QJSValue(true);
}

} // namespace

// ---- the data-set view

TbvxDataSetView::TbvxDataSetView() = default;
// Defined here, where TbuRecordSet is a complete type, as destroying the owned FRecords requires.
TbvxDataSetView::~TbvxDataSetView() = default;

// Null unless a window is open: set in fcboPreInit, cleared when the frame closes and again when
// Execute ends.
TswDataFrameWrapper *TbvxDataSetView::Frame() const { return FFrame.data(); }

// The field the user stands on in the open window, which a double-click handler can ask for; empty
// with no window or no current field.
QString TbvxDataSetView::FocusedFieldName() const
{
    if (!FFrame || !FFrame->Wrapper())
        return QString();
    TbuField *f = FFrame->Wrapper()->CurrentField();
    return f ? f->Name() : QString();
}

// Moves the data set to the row under the cursor before calling the handler, so the handler reads
// that row's values through the data set. Without a current row nothing is called.
void TbvxDataSetView::RowAction()
{
    if (!FFrame || !DataSet)
        return;
    const TbuRecord r = FFrame->CurrentRecord();
    if (!r)
        return;
    DataSet->SetCurrentRecord(r);
    if (OnDblClick)
        OnDblClick(this);
}

// Shows the data set in a modal window and returns true when it was closed with OK. The rows are
// copied once at the start, so rows added to the data set while the window is open do not appear
// in it.
bool TbvxDataSetView::Execute(const QString &ASection)
{
    // FRecords doubles as the busy mark. A double-click handler runs while the window is open and
    // could otherwise start the same view again and replace the rows on screen.
    if (FRecords)
        throw EbvxException(QStringLiteral("Этот объект уже используется"));
    if (!DataSet || !DataSet->Container())
        throw EbvxException(QStringLiteral("Набор данных не указан"));
    FRecords = RecordsOfDataSet(DataSet);
    // Whatever happens below, the view is idle again afterwards.
    struct TIdle
    {
        TbvxDataSetView *V;
        ~TIdle()
        {
            V->FFrame = nullptr;
            V->FRecords.reset();
        }
    } idle{this};
    // Thrown after idle exists, so the empty set is released and the view can be used again.
    if (FRecords->RecordCount() == 0)
        throw EbvxException(Header + QStringLiteral("\r\n\r\nНет данных"));

    TbuDataContainer *container = DataSet->Container();
    // Takes the old name and caption before they are replaced below and puts them back on each way
    // out, a throwing window included.
    struct TRestore
    {
        TbuDataContainer *C;
        QString Name, Caption;
        ~TRestore()
        {
            C->SetName(Name);
            C->SetCaption(Caption);
        }
    } restore{container, container->Name(), container->Caption()};
    container->SetName(DataSet->Name());
    container->SetCaption(Header);
    FSectionName = ASection;

    // Read after SetName, so this is the data set's name, not the container's old one. The
    // callback keeps its own copy.
    const QString frameName = container->Name();
    auto callback = [this, frameName](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
        // The cast holds because CreateFramer below is asked for frames of TswDataFrameWrapper.
        auto *frame = static_cast<TswDataFrameWrapper *>(Sender);
        switch (Op) {
        case fcboPreInit: {
            TswDataForm *form = frame->Framer();
            form->SetLoadSaveOptions(lsoLayout);
            // The script learns whether the user confirmed: OK and Cancel rather than a lone Close.
            form->SetDialogButtonsProperty(TswDlgButtons(dbOk) | dbCancel);
            frame->SetRegName(frameName);
            // Set after the frame's name: the window's section is "<report's section>\<data set>".
            if (!FSectionName.isEmpty())
                form->SetRegName(FSectionName);
            frame->SetToolsVisibleOnCreate(true);
            FFrame = frame;
            // Only a view with a handler gets the row action as its default action; without one
            // the frame keeps its own behaviour.
            if (OnDblClick) {
                frame->AllowAction(frame->acView, true);
                frame->SetDefaultAction(frame->acView);
                // The action is greyed out while there is no current row, the same condition under
                // which RowAction does nothing.
                frame->acView->OnUpdate = [frame](TbvxAction *A) { A->setEnabled(frame->CurrentRecord() != nullptr); };
                frame->acView->OnExecute = [this](TbvxAction *) { RowAction(); };
            }
            break;
        }
        case fcboPreLoad:
            frame->SetRecords(FRecords.get());
            // The rows form a tree only when both field names are given; otherwise they stay a
            // flat list.
            if (!IDField.isEmpty() && !ParentIDField.isEmpty() && frame->Wrapper()) {
                frame->Wrapper()->SetRecords(FRecords.get());
                frame->Wrapper()->SetSelfTreeFields(IDField, ParentIDField, false);
            }
            break;
        case fcboAfterClose:
            FFrame = nullptr;
            break;
        default:
            break;
        }
    };
    // The form is owned here and destroyed on return, before the guards above run. The callback
    // refers to this view, so the view must stay alive until then.
    std::unique_ptr<TswDataForm> form(CreateFramer(QApplication::activeWindow(), TswDataFrameClass::Of<TswDataFrameWrapper>(),
                                                   dtDialog, {}, {}, callback));
    return form->ShowModal() == mrOk;
}

namespace {

// What a script holds of a view or an export: the object, the handle of its data set (read back
// as given) and the script's handler.
struct ScriptDataSetView
{
    // Weak, so the object does not keep itself alive; ViewExecute uses it to find out whether the
    // view still exists when the handler is called.
    std::weak_ptr<ScriptDataSetView> Self;
    TbvxDataSetView View;
    // Kept as script values: DataSet is resolved anew at each Execute, and OnDblClick is turned
    // into a C++ callback only for the run.
    QJSValue DataSet, OnDblClick;
};

struct ScriptDataSetExport
{
    // The handle as assigned, resolved only when an export starts, so the script may set the
    // properties in any order.
    QJSValue DataSet;
    bool OEM = false;
    QString FieldNames, FileName;
};

// The data set behind a handle the script assigned; null when none was.
TbvxCustomContainer *AssignedDataSet(TrScriptBindings &B, const QJSValue &Handle)
{
    if (Handle.isUndefined() || Handle.isNull())
        return nullptr;
    return static_cast<TbvxCustomContainer *>(B.Resolve(Handle, QStringLiteral("TbvxCustomContainer")));
}

// Checks a value assigned to a DataSet property. Undefined, null and the number 0 all clear the
// property.
QJSValue DataSetHandle(const TrCall &C)
{
    const QJSValue v = C.Arg(0);
    if (v.isUndefined() || v.isNull() || (v.isNumber() && v.toNumber() == 0))
        return QJSValue(QJSValue::NullValue);
    // The result is dropped: the call only has the bindings resolve the handle as a data set
    // before it is stored.
    C.Object(0, QStringLiteral("TbvxCustomContainer"));
    return v;
}

// Runs the view for a script. If a handler is set, it is wrapped in a C++ callback that lasts for
// this call, and an error in it comes out of Execute once the window has closed.
QJSValue ViewExecute(const TrCall &C)
{
    ScriptDataSetView *v = C.Self<ScriptDataSetView>();
    // Refused before anything of the open view changes (its handler may be running).
    if (v->View.InUse())
        throw EbvxException(QStringLiteral("Этот объект уже используется"));
    v->View.DataSet = AssignedDataSet(C.Bindings(), v->DataSet);
    TrScriptBindings &bindings = C.Bindings();
    // Taken by reference into the callback below, which is sound while Execute blocks; the
    // callback is cleared once it returns.
    QString failure;
    if (v->OnDblClick.isCallable()) {
        // A shared pointer in the callback would form a cycle, since the callback is stored inside
        // the very object it would hold.
        std::weak_ptr<ScriptDataSetView> self = v->Self;
        v->View.OnDblClick = [&bindings, self, &failure](TbvxDataSetView *) {
            const std::shared_ptr<ScriptDataSetView> s = self.lock();
            if (!s)
                return;
            // The script's Sender is looked up on each use, so a Sender kept after the view is
            // gone resolves to null instead of a dangling pointer.
            const QJSValue sender = bindings.Wrap(QStringLiteral("TbvxDataSetView"), [self]() -> void * {
                const std::shared_ptr<ScriptDataSetView> p = self.lock();
                return p.get();
            });
            // Held by copy, so the handler may assign a new OnDblClick while it is running.
            const QJSValue handler = s->OnDblClick;
            const QJSValue r = QJSValue(handler).call({sender});
            // Only the first error is kept. A script error comes back as a value and does not
            // cross the window's event loop as an exception.
            if (r.isError() && failure.isEmpty()) {
                // The handler's error ends the view and reaches the script as the error of Execute.
                failure = r.property(QStringLiteral("message")).toString();
                if (TswDataFrameWrapper *f = s->View.Frame())
                    if (TswDataForm *form = f->Framer())
                        form->SetModalResult(mrCancel);
            }
        };
    } else {
        v->View.OnDblClick = nullptr;
    }
    const bool ok = v->View.Execute(SectionOfReport(C));
    v->View.OnDblClick = nullptr;
    // The window was closed as cancelled because of the error, so ok alone would look like the
    // user's Cancel.
    if (!failure.isEmpty())
        throw EbvxException(QStringLiteral("OnDblClick: %1").arg(failure));
    return QJSValue(ok);
}

// The export writes only into the run's own folder; FileName then holds the full name used.
QJSValue ExportTo(const TrCall &C, bool ACsv)
{
    // Both exports share these steps and differ only in the writer called and the name used in
    // errors.
    ScriptDataSetExport *e = C.Self<ScriptDataSetExport>();
    const QString what = ACsv ? QStringLiteral("ExportToCSV") : QStringLiteral("ExportToDBF");
    TbvxCustomContainer *ds = AssignedDataSet(C.Bindings(), e->DataSet);
    if (!ds || !ds->Container())
        throw EbvxException(QStringLiteral("%1: набор данных не определён").arg(what));
    const auto *folder = static_cast<const QString *>(C.Bindings().Context(QStringLiteral("script-folder")));
    // With no "script-folder" in the context the folder is empty. An empty result means the name
    // was not accepted, and it is refused before any row is read.
    const QString path = ConfinedPath(folder ? *folder : QString(), e->FileName);
    if (path.isEmpty())
        throw EbvxException(QStringLiteral("%1: файл \"%2\" вне папки отчёта").arg(what, e->FileName));
    const std::unique_ptr<TbuRecordSet> rows = RecordsOfDataSet(ds);
    TExportRecords x;
    x.Recordset = rows.get();
    x.OEM = e->OEM;
    x.SetFieldNames(e->FieldNames);
    x.FileName = path;
    // Only CSV takes arguments: field names are written unless the script passes False, and the
    // caption is optional.
    const bool ok = ACsv ? x.ExportToCSV(C.Bool(0, true), C.Str(1)) : x.ExportToDBF();
    e->FileName = x.FileName;
    return QJSValue(ok);
}

// Describes both classes to the registry: constructor, methods and properties with their getters
// and setters. Each callback gets its object through Self, whose type must match what the class's
// constructor made.
void RegisterDataSetClasses(TrBindingRegistry &R)
{
    const QString view = QStringLiteral("TbvxDataSetView");
    R.AddClass(view, QStringLiteral("TComponent"));
    R.AddConstructor(view, QStringLiteral("constructor Create(AOwner: TComponent = nil)"), [](const TrCall &) {
        auto v = std::make_shared<ScriptDataSetView>();
        // Can be set only after make_shared, once there is a shared owner to refer to.
        v->Self = v;
        // The cast to void keeps the original deleter, so the object is still destroyed as a
        // ScriptDataSetView.
        return std::static_pointer_cast<void>(v);
    });
    R.AddMethod(view, QStringLiteral("Execute"), QStringLiteral("function Execute: Boolean"), ViewExecute);
    R.AddProperty(view, QStringLiteral("DataSet"), QStringLiteral("TbvxCustomContainer"),
                  [](const TrCall &C) { return C.Self<ScriptDataSetView>()->DataSet; },
                  [](const TrCall &C, const QJSValue &) { C.Self<ScriptDataSetView>()->DataSet = DataSetHandle(C); });
    // Registers one text property of the view by its member pointer. The stored getter and setter
    // capture only Member, by value, because R and view are references to things that end with
    // this function. Null and undefined are stored as an empty text.
    auto text = [&R, &view](const char *Name, QString TbvxDataSetView::*Member) {
        R.AddProperty(view, QLatin1String(Name), QStringLiteral("String"),
                      [Member](const TrCall &C) { return QJSValue(C.Self<ScriptDataSetView>()->View.*Member); },
                      [Member](const TrCall &C, const QJSValue &V) {
                          C.Self<ScriptDataSetView>()->View.*Member = V.isNull() || V.isUndefined() ? QString() : V.toString();
                      });
    };
    text("Header", &TbvxDataSetView::Header);
    text("IDField", &TbvxDataSetView::IDField);
    text("ParentIDField", &TbvxDataSetView::ParentIDField);
    R.AddProperty(view, QStringLiteral("FocusedFieldName"), QStringLiteral("String"),
                  [](const TrCall &C) { return QJSValue(C.Self<ScriptDataSetView>()->View.FocusedFieldName()); });
    R.AddProperty(view, QStringLiteral("OnDblClick"), QStringLiteral("TOnDblClick"),
                  [](const TrCall &C) { return C.Self<ScriptDataSetView>()->OnDblClick; },
                  [](const TrCall &C, const QJSValue &V) {
                      // A procedure or nil is accepted; anything else is refused at the assignment
                      // rather than at the first double click.
                      if (!V.isCallable() && !V.isNull() && !V.isUndefined())
                          throw EbvxException(QStringLiteral("OnDblClick: ожидалась процедура (Sender: TbvxDataSetView)"));
                      C.Self<ScriptDataSetView>()->OnDblClick = V.isCallable() ? V : QJSValue();
                  });

    const QString exp = QStringLiteral("TbvxDataSetExport");
    R.AddClass(exp, QStringLiteral("TComponent"));
    // Needs no weak pointer to itself as the view does, since an export has no handler to call
    // back.
    R.AddConstructor(exp, QStringLiteral("constructor Create(AOwner: TComponent = nil)"),
                     [](const TrCall &) { return std::static_pointer_cast<void>(std::make_shared<ScriptDataSetExport>()); });
    R.AddMethod(exp, QStringLiteral("ExportToCSV"),
                QStringLiteral("function ExportToCSV(AExportFieldNames: Boolean = True; const ACaption: string = ''): Boolean"),
                [](const TrCall &C) { return ExportTo(C, true); });
    R.AddMethod(exp, QStringLiteral("ExportToDBF"), QStringLiteral("function ExportToDBF: Boolean"),
                [](const TrCall &C) { return ExportTo(C, false); });
    R.AddProperty(exp, QStringLiteral("DataSet"), QStringLiteral("TbvxCustomContainer"),
                  [](const TrCall &C) { return C.Self<ScriptDataSetExport>()->DataSet; },
                  [](const TrCall &C, const QJSValue &) { C.Self<ScriptDataSetExport>()->DataSet = DataSetHandle(C); });
    R.AddProperty(exp, QStringLiteral("OEM"), QStringLiteral("Boolean"),
                  [](const TrCall &C) { return QJSValue(C.Self<ScriptDataSetExport>()->OEM); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<ScriptDataSetExport>()->OEM = V.toBool(); });
    R.AddProperty(exp, QStringLiteral("FieldNames"), QStringLiteral("String"),
                  [](const TrCall &C) { return QJSValue(C.Self<ScriptDataSetExport>()->FieldNames); },
                  [](const TrCall &C, const QJSValue &) { C.Self<ScriptDataSetExport>()->FieldNames = C.Str(0); });
    // After an export this reads back the full path used, not the name the script had assigned.
    R.AddProperty(exp, QStringLiteral("FileName"), QStringLiteral("String"),
                  [](const TrCall &C) { return QJSValue(C.Self<ScriptDataSetExport>()->FileName); },
                  [](const TrCall &C, const QJSValue &) { C.Self<ScriptDataSetExport>()->FileName = C.Str(0); });
}

} // namespace

// Used by SelectObjects and SelectTreeItem. A replacement must return false for a cancel and
// otherwise fill Checked or Current with records from D.Rows, which is valid only during the call.
std::function<bool(TScriptRowsDialog &)> ScriptRowsDialogHook = RunRowsDialog;
// Used by ExportDataSet. The record set is the caller's and is freed soon after the hook returns,
// so a replacement must finish with it before returning.
std::function<void(TbuRecordSet *, const QString &, const QString &)> ScriptExportHook =
    [](TbuRecordSet *ARows, const QString &ATitle, const QString &ASection) {
        ShowExportContainer(QApplication::activeWindow(), ARows, ATitle, ASection, nullptr);
    };

void RegisterScriptFunctions()
{
    // The static makes the lambda run on the first call only; later calls register nothing twice.
    static const bool done = [] {
        TrBindingRegistry &R = TrBindingRegistry::Global();
        RegisterDataSetClasses(R);
        R.AddGlobal(QStringLiteral("SelectClient"),
                    QStringLiteral("function SelectClient(var ClientID: Integer; var ClientName: string; ClientGroupID: Integer = 0): Boolean"),
                    kCategory,
                    QStringLiteral("Функция показывает диалог выбора клиента. Необязательный параметр ClientGroupID включает "
                                   "фильтр по группе клиентов."),
                    SelectClient);
        R.AddGlobal(QStringLiteral("SelectClients"),
                    QStringLiteral("function SelectClients(var ClientsIDs, ClientsNames: string; ClientGroupID: Integer = 0): Integer"),
                    kCategory,
                    QStringLiteral("Функция показывает диалог выбора нескольких клиентов. Необязательный параметр ClientGroupID "
                                   "включает фильтр по группе клиентов. Результат выполнения функции содержит кол-во выбранных "
                                   "клиентов. В ClientsIDs возвращается список ID, разделённых запятой (для подстановки в "
                                   "SLQ-запросы как IN параметр)"),
                    SelectClients);
        // The order of parameters in a declaration has to match the indexes its function reads:
        // here Values is argument 3 and Count argument 4, just as SelectObjects writes them.
        R.AddGlobal(QStringLiteral("SelectObjects"),
                    QStringLiteral("function SelectObjects(DataSet: TbvxCustomContainer; const KeyField, DisplayField: string; "
                                   "var Values: string; var Count: Integer; const Caption: string = ''): Boolean"),
                    kCategory,
                    QStringLiteral("Функция показывает диалог выбора нескольких объектов. DataSet - набор данных, KeyField - имя "
                                   "поля первичного ключа, DisplayField - имя поля, отображаемого на экране. Values - строка "
                                   "значений, разделённых запятой (для передачи в запрос как список-параметр), Count - кол-во "
                                   "выбранных объектов. Caption - необязательный заголовок"),
                    SelectObjects);
        R.AddGlobal(QStringLiteral("SelectTreeItem"),
                    QStringLiteral("function SelectTreeItem(DataSet: TbvxCustomContainer; const IDField, ParentIDField, "
                                   "DisplayFields: string; var ID, Name: string; const Caption: string = ''): Boolean"),
                    kCategory, QStringLiteral("Функция показывает диалог выбора записи таблицы с внутренней иерархией"),
                    SelectTreeItem);
        R.AddGlobal(QStringLiteral("ViewDataSet"),
                    QStringLiteral("function ViewDataSet(DataSet: TbvxCustomContainer; const Header: string = ''; "
                                   "const IDField: string = ''; const ParentIDField: string = ''): Boolean"),
                    kCategory,
                    QStringLiteral("Функция отображает набор данных DataSet в отдельном окне. IDField и ParentIDField "
                                   "указываются, ели необходимо построить дерево (внутренняя иерархия по НД). Результат True - "
                                   "если окно просмотра закрыто по кнопке OK"),
                    ViewDataSet);
        R.AddGlobal(QStringLiteral("ExportDataSet"),
                    QStringLiteral("function ExportDataSet(DataSet: TbvxCustomContainer; const Header: string = ''): Boolean"),
                    kCategory, QStringLiteral("Функция показывает диалог для экспорта набора данных DataSet в файл."),
                    ExportDataSet);
        R.AddGlobal(QStringLiteral("SelectServiceGroupID"),
                    QStringLiteral("function SelectServiceGroupID(const ClientID: Integer; var S: string): Boolean"), kCategory,
                    QStringLiteral("Позволяет выбрать группы услуг конкретного клиента"), SelectServiceGroupID);
        return true;
    }();
    Q_UNUSED(done);
}
