// Tariff options of resources and service groups (see the header).
#include "packages/tariff_options.h"

#include "packages/data/tariff_option_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lets a user attach tariff options to resources and service groups, through one dialog and three
// list frames. Each frame reads its rows from TTariffOptionRoutines into FRows and redraws its
// grid from that list, so grid row i stands for FRows[i], and the actions depend on that match.
// Changes go through the same routines with the frame's FAutoCommit, after which the list is read
// again or, for a service group's options, adjusted in place. The service group frame drives the
// resource frame nested below it: a change of its current row passes the group and option down and
// reloads the lower list.
const QString kDateFmt = QStringLiteral("dd.MM.yyyy");
// Stands for "no date" in the editors: it is their minimum, and DateOf and SetDate translate
// between it and a null QDate.
const QDate kNoDate(1899, 12, 30);

// The program's own Exception carries its text as a QString, so it is taken as it is; the what()
// of other exceptions is read as text in the local 8-bit encoding.
QString ErrorText(const std::exception &E)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromLocal8Bit(E.what());
}

// QDateEdit has no empty state of its own, so the minimum date plays that part. The field looks
// blank there because Qt shows the special value text in place of the minimum.
QDateEdit *NullableDate(QWidget *Parent, const char *Name)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFmt);
    d->setMinimumDate(kNoDate);
    // One space, not an empty string: Qt takes an empty special value text as none, and the field
    // would then show 30.12.1899.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

// Gives a null QDate for a blank editor. With the minimum at 30.12.1899, that date comes back as
// null, while 31.12.1899 comes back unchanged.
QDate DateOf(const QDateEdit *E)
{
    return E->date() <= E->minimumDate() ? QDate() : E->date();
}

// The reverse of DateOf: a null or invalid date moves the editor to its minimum, where it shows
// blank.
void SetDate(QDateEdit *E, const QDate &D)
{
    E->setDate(D.isValid() ? D : E->minimumDate());
}

QTreeWidget *MakeGrid(QWidget *Parent, const QStringList &Headers, bool Multi)
{
    auto *t = new QTreeWidget(Parent);
    t->setObjectName(QStringLiteral("vstData"));
    t->setRootIsDecorated(false);
    t->setHeaderLabels(Headers);
    t->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // The grid's context menu is built by Qt from the actions added to the widget, which is why
    // the frames add their actions to the grid as well as to the toolbar.
    t->setContextMenuPolicy(Qt::ActionsContextMenu);
    return t;
}

QToolBar *MakeToolbar(QWidget *Parent)
{
    auto *tb = new QToolBar(Parent);
    tb->setObjectName(QStringLiteral("tbData"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return tb;
}

// Makes an action whose handler runs inside GuardedCall, because the handlers can throw and Qt
// does not support exceptions leaving a slot. Run is copied into the connection, so the caller's
// function object may be a temporary.
QAction *MakeAction(QWidget *Owner, const char *Name, const QString &Caption, std::function<void()> Run)
{
    auto *a = new QAction(Caption, Owner);
    a->setObjectName(QString::fromLatin1(Name));
    QObject::connect(a, &QAction::triggered, Owner, [Run] { GuardedCall([&] { Run(); }); });
    return a;
}

// Gives the index of the current row, or -1. Qt keeps the current item apart from the selection,
// so after clearSelection() an item can still be current; the isSelected() test makes that count
// as no row.
int RowOf(QTreeWidget *T)
{
    QTreeWidgetItem *i = T->currentItem();
    return i && i->isSelected() ? T->indexOfTopLevelItem(i) : -1;
}

} // namespace

// ---------------------------------------------------------------- option dialog

TfrmClientWirePackOption::TfrmClientWirePackOption(QWidget *AOwner, const TWireOption &ARecord)
    : QDialog(AOwner), FOrig(ARecord), FRecord(ARecord)
{
    // Two copies of the record are held: FOrig stays as it was passed in, so that saving can tell
    // the routine which record is being changed, and FRecord takes the edited values.
    setObjectName(QStringLiteral("frmClientWirePackOption"));
    setWindowTitle(QStringLiteral("Тарифная опция для ресурса"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edOptionName = new QComboBox(this);
    edOptionName->setObjectName(QStringLiteral("edOptionName"));
    edOptionName->setMinimumWidth(280);
    lblOptionName = new QLabel(QStringLiteral("Опция:"), this);
    lblOptionName->setObjectName(QStringLiteral("lblOptionName"));
    form->addRow(lblOptionName, edOptionName);
    edBeginDt = NullableDate(this, "edBeginDt");
    edEndDt = NullableDate(this, "edEndDt");
    form->addRow(QStringLiteral("Дата с:"), edBeginDt);
    form->addRow(QStringLiteral("Дата по:"), edEndDt);
    v->addLayout(form);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red"));
    lblError->setWordWrap(true);
    lblError->hide();
    v->addWidget(lblError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // Options offered: the packages valid now or later.
    for (const TTariffOptionPackage &p : TTariffOptionRoutines::OfferedPackages(FOrig.TariffPackageId))
        edOptionName->addItem(p.Name, p.TariffPackageId);
    // Qt selects the first item added to an empty combo, so the index is set explicitly. When the
    // record's package is not among those offered, findData gives -1, the combo shows no choice,
    // and Save refuses until one is made.
    edOptionName->setCurrentIndex(edOptionName->findData(FOrig.TariffPackageId));
    SetDate(edBeginDt, FRecord.BeginDt);
    SetDate(edEndDt, FRecord.EndDt);
}

// Copies the controls into FRecord and hands the old and new records to SaveOption. It throws when
// no option is chosen or when the routine fails. FOrig is not touched, so a second try after a
// failure still starts from the stored record. The work is not finished here: the frame that
// opened the dialog calls Finish once it is accepted.
void TfrmClientWirePackOption::Save()
{
    if (edOptionName->currentIndex() < 0)
        throw Exception(QStringLiteral("Укажите тарифную опцию"));
    FRecord.TariffPackageId = edOptionName->currentData().toLongLong();
    FRecord.PackageName = edOptionName->currentText();
    FRecord.BeginDt = DateOf(edBeginDt);
    FRecord.EndDt = DateOf(edEndDt);
    TTariffOptionRoutines::SaveOption(FOrig, FRecord);
}

// Closes the dialog only after a successful save. On an exception the message appears in lblError
// and the dialog stays open with the input kept, so the user can correct it and press OK again.
void TfrmClientWirePackOption::accept()
{
    try {
        Save();
    } catch (const std::exception &e) {
        lblError->setText(ErrorText(e));
        lblError->show();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- options of one resource

TframeClientWirePackOptions::TframeClientWirePackOptions(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientWirePackOptions"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = MakeToolbar(this);
    v->addWidget(tbData);
    vstData = MakeGrid(this, {QStringLiteral("Опция"), QStringLiteral("Период")}, false);
    v->addWidget(vstData, 1);
    acNew = MakeAction(this, "acNew", QStringLiteral("Добавить..."), [this] { acNewExecute(); });
    acEdit = MakeAction(this, "acEdit", QStringLiteral("Изменить..."), [this] { acEditExecute(); });
    acDelete = MakeAction(this, "acDelete", QStringLiteral("Удалить"), [this] { acDeleteExecute(); });
    // The same action objects serve the toolbar and the grid's context menu, so enabling or
    // disabling one in UpdateActions changes both places.
    for (QAction *a : {acNew, acEdit, acDelete}) {
        tbData->addAction(a);
        vstData->addAction(a);
    }
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    // Sets the first state of the actions, since no selection signal has come yet.
    UpdateActions();
}

void TframeClientWirePackOptions::DoLoadData()
{
    TswDataFrame::DoLoadData();
    Reload();
}

// Replaces FRows with the resource's current options and redraws. The selection is lost with the
// old items, so callers that want a row selected set it afterwards.
void TframeClientWirePackOptions::Reload()
{
    FRows = TTariffOptionRoutines::OptionsOfWire(FWireID);
    Show();
}

// Adds the items in the order of FRows; sorting the grid on its own would break the use of a row
// number as an index into FRows.
void TframeClientWirePackOptions::Show()
{
    vstData->clear();
    for (const TWireOption &o : FRows)
        new QTreeWidgetItem(vstData, {o.PackageName, o.Period()});
    vstData->header()->resizeSections(QHeaderView::ResizeToContents);
    UpdateActions();
}

int TframeClientWirePackOptions::CurrentRow() const
{
    return RowOf(vstData);
}

// Accepts a row out of range, such as -1 for an empty list: topLevelItem then gives null and
// nothing is left selected. The actions are refreshed in either case.
void TframeClientWirePackOptions::SetCurrentRow(int Row)
{
    vstData->clearSelection();
    if (QTreeWidgetItem *i = vstData->topLevelItem(Row)) {
        vstData->setCurrentItem(i);
        i->setSelected(true);
    }
    UpdateActions();
}

// Adding needs a resource, changing and deleting need a selected row, and a read-only frame allows
// none of the three.
void TframeClientWirePackOptions::UpdateActions()
{
    acNew->setEnabled(FWireID > 0 && !ReadOnly());
    acEdit->setEnabled(CurrentRow() >= 0 && !ReadOnly());
    acDelete->setEnabled(CurrentRow() >= 0 && !ReadOnly());
}

void TframeClientWirePackOptions::acNewExecute()
{
    TWireOption o;
    o.WireId = FWireID;
    o.BeginDt = QDate::currentDate(); // the field's default: now
    TfrmClientWirePackOption dlg(this, o);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog has only saved the record; this call completes the work according to FAutoCommit.
    // It comes after the check for Accepted, so a cancelled dialog does not reach it.
    TTariffOptionRoutines::Finish(FAutoCommit);
    const TWireOption saved = dlg.Record();
    Reload();
    // The new record's place in the reloaded list is not known in advance, so it is looked up by
    // package and start date. The package alone would not do, as the same option can be listed for
    // several periods.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].TariffPackageId == saved.TariffPackageId && FRows[i].BeginDt == saved.BeginDt)
            SetCurrentRow(i);
}

void TframeClientWirePackOptions::acEditExecute()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    TfrmClientWirePackOption dlg(this, FRows[row]);
    if (dlg.exec() != QDialog::Accepted)
        return;
    TTariffOptionRoutines::Finish(FAutoCommit);
    Reload();
    // Selection returns by row number, not by looking the record up as acNewExecute does.
    SetCurrentRow(row);
}

void TframeClientWirePackOptions::acDeleteExecute()
{
    // The row is tested first, so the question is not asked when nothing is selected. The deletion
    // itself is in DeleteCurrent, which asks nothing and can be called on its own.
    if (CurrentRow() < 0
        || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    DeleteCurrent();
}

void TframeClientWirePackOptions::DeleteCurrent()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // Unlike the save in the dialog, this call takes FAutoCommit itself, so no separate Finish
    // follows. If it throws, the reload is skipped and the list stays as it was.
    TTariffOptionRoutines::DeleteOption(FRows[row], FAutoCommit);
    Reload();
    // Keeps the selection near the deleted row. Deleting row 2 of three leaves two rows, and
    // qMin(2, 1) selects row 1; deleting the only row gives qMin(0, -1), which is -1 and selects
    // nothing.
    SetCurrentRow(qMin(row, int(FRows.size()) - 1));
}

// ---------------------------------------------------------------- resources with one option

TframePackOptionClientWires::TframePackOptionClientWires(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("framePackOptionClientWires"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = MakeToolbar(this);
    v->addWidget(tbData);
    vstData = MakeGrid(this, {QStringLiteral("Ресурс"), QStringLiteral("Период действия ресурса"),
                              QStringLiteral("Период опции")},
                       true);
    v->addWidget(vstData, 1);
    acNew = MakeAction(this, "acNew", QStringLiteral("Добавить..."), [this] { acNewExecute(); });
    acDelete = MakeAction(this, "acDelete", QStringLiteral("Удалить"), [this] { acDeleteExecute(); });
    for (QAction *a : {acNew, acDelete}) {
        tbData->addAction(a);
        vstData->addAction(a);
    }
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Without both an option and a service group the answer is no, and the permissions are not even
// asked. Read-only state is not part of this test; UpdateActions adds it.
bool TframePackOptionClientWires::Allow(TAllowVerb Verb)
{
    return FTariffPackageID > 0 && FServiceGroupID > 0
           && TbvxPermissions::Allow(QStringLiteral("client_wire_opt_packages"), Verb, QString(), true);
}

// Loads the resources of the group that carry the option. If either id is not set, the list is
// emptied instead of keeping the rows of the previous option.
void TframePackOptionClientWires::Reload()
{
    FRows.clear();
    if (FServiceGroupID > 0 && FTariffPackageID > 0) {
        FRows = TTariffOptionRoutines::WiresOfOption(FServiceGroupID, FTariffPackageID);
    }
    vstData->clear();
    for (const TWireOption &o : FRows)
        new QTreeWidgetItem(vstData, {o.WireName, o.WirePeriod, o.Period()});
    vstData->header()->resizeSections(QHeaderView::ResizeToContents);
    UpdateActions();
}

QList<int> TframePackOptionClientWires::SelectedRows() const
{
    QList<int> out;
    for (QTreeWidgetItem *i : vstData->selectedItems())
        out << vstData->indexOfTopLevelItem(i);
    // Qt gives selected items in no promised order, so the indexes are sorted into grid order:
    // rows picked as 4 and then 1 come out as 1, 4.
    std::sort(out.begin(), out.end());
    return out;
}

// Selects exactly the given rows; numbers outside the grid are skipped.
void TframePackOptionClientWires::SelectRows(const QList<int> &Rows)
{
    vstData->clearSelection();
    for (int r : Rows)
        if (QTreeWidgetItem *i = vstData->topLevelItem(r))
            i->setSelected(true);
    UpdateActions();
}

void TframePackOptionClientWires::UpdateActions()
{
    acNew->setEnabled(Allow(avNew) && !ReadOnly());
    acDelete->setEnabled(Allow(avDelete) && !ReadOnly() && !SelectedRows().isEmpty());
}

void TframePackOptionClientWires::acNewExecute()
{
    // The group's resources to choose from, with the period of the option below.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmChooseWires"));
    dlg.setWindowTitle(QStringLiteral("Ресурсы группы услуг"));
    auto *v = new QVBoxLayout(&dlg);
    auto *list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("lstWires"));
    for (const TTariffOptionWire &w : TTariffOptionRoutines::WiresOfGroup(FServiceGroupID)) {
        auto *i = new QListWidgetItem(w.Name, list);
        // The id travels with the item, so the checked resources are found without relying on
        // their names.
        i->setData(Qt::UserRole, w.WireId);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        // Needed for the box to appear at all: Qt draws one only when the item has a check state,
        // the checkable flag alone not being enough.
        i->setCheckState(Qt::Unchecked);
    }
    v->addWidget(list, 1);
    auto *form = new QFormLayout;
    QDateEdit *b = NullableDate(&dlg, "edBeginDt"), *e = NullableDate(&dlg, "edEndDt");
    // The period starts today by default and its end is left blank; a blank end reaches AddToWires
    // as a null date.
    b->setDate(QDate::currentDate());
    SetDate(e, QDate());
    form->addRow(QStringLiteral("Дата с:"), b);
    form->addRow(QStringLiteral("Дата по:"), e);
    v->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QList<qint64> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ids << list->item(i)->data(Qt::UserRole).toLongLong();
    // OK with nothing checked ends like a cancel, without a call to the database routine.
    if (ids.isEmpty())
        return;
    AddToWires(ids, DateOf(b), DateOf(e));
}

// Adds the current option to all the given resources in one routine call with one common period,
// then reloads. It needs no dialog, so it can be called directly with known ids.
void TframePackOptionClientWires::AddToWires(const QList<qint64> &WireIds, const QDate &Begin, const QDate &End)
{
    TTariffOptionRoutines::AddToWires(WireIds, FTariffPackageID, Begin, End, FAutoCommit);
    Reload();
}

void TframePackOptionClientWires::acDeleteExecute()
{
    if (SelectedRows().isEmpty()
        || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    DeleteSelected();
}

void TframePackOptionClientWires::DeleteSelected()
{
    const QList<int> sel = SelectedRows();
    if (sel.isEmpty())
        return;
    // The records are copied out of FRows by index before anything changes, so the routine
    // receives whole records and the later reload may replace FRows freely.
    QList<TWireOption> rows;
    for (int r : sel)
        rows << FRows[r];
    TTariffOptionRoutines::DeleteFromWires(rows, FTariffPackageID, FAutoCommit);
    Reload();
}

// ---------------------------------------------------------------- options of a service group

TframeSGPackOptions::TframeSGPackOptions(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameSGPackOptions"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = MakeToolbar(this);
    v->addWidget(tbData);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("mdckBottom"));
    vstData = MakeGrid(split, {QStringLiteral("Группа пакетов"), QStringLiteral("Опция")}, false);
    split->addWidget(vstData);
    dckpnlWires = new QWidget(split);
    dckpnlWires->setObjectName(QStringLiteral("dckpnlWires"));
    {
        auto *d = new QVBoxLayout(dckpnlWires);
        d->setContentsMargins(0, 4, 0, 0);
        auto *caption = new QLabel(QStringLiteral("Ресурсы, связанные с опцией"), dckpnlWires);
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        d->addWidget(caption);
        // Created with this frame as owner; adding it to the panel's layout then moves it into
        // dckpnlWires. It must exist before the selection signal is connected, because RowChanged
        // uses it.
        framePackOptionClientWires = new TframePackOptionClientWires(this);
        d->addWidget(framePackOptionClientWires, 1);
    }
    split->addWidget(dckpnlWires);
    v->addWidget(split, 1);
    acNew = MakeAction(this, "acNew", QStringLiteral("Добавить"), [this] { acNewExecute(); });
    acDelete = MakeAction(this, "acDelete", QStringLiteral("Удалить"), [this] { acDeleteExecute(); });
    for (QAction *a : {acNew, acDelete}) {
        tbData->addAction(a);
        vstData->addAction(a);
    }
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { RowChanged(); }); });
}

// Passes the mode on to the nested frame, so that changes to the options and to their resources
// are completed under the same setting. Setting FAutoCommit alone would leave the two apart.
void TframeSGPackOptions::SetAutoCommit(bool V)
{
    FAutoCommit = V;
    framePackOptionClientWires->SetAutoCommit(V);
}

void TframeSGPackOptions::DoInit()
{
    TswDataFrame::DoInit();
    framePackOptionClientWires->Init();
}

void TframeSGPackOptions::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The nested frame is opened before Reload, because Reload ends in RowChanged, which gives
    // that frame its ids and makes it load.
    framePackOptionClientWires->Open();
    Reload();
}

// Remembers the selected option by package id, with 0 for none, since its row number may change.
// FRows is rebuilt from GroupOptions alone, so an option that AddOption listed locally stays only
// if the routine returns it.
void TframeSGPackOptions::Reload()
{
    const qint64 current = CurrentRow() >= 0 ? FRows[CurrentRow()].TariffPackageId : 0;
    FRows.clear();
    if (FServiceGroupID > 0) {
        FRows = TTariffOptionRoutines::GroupOptions(FServiceGroupID);
    }
    Show();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].TariffPackageId == current)
            SetCurrentRow(i);
    // Show draws with signals blocked, so this call is what updates the lower list and the actions
    // when the former option is gone or nothing was selected.
    RowChanged();
}

// Signals are blocked so that RowChanged does not run while the grid is being refilled and does
// not yet match FRows. The caller must therefore follow with SetCurrentRow or RowChanged.
void TframeSGPackOptions::Show()
{
    vstData->blockSignals(true);
    vstData->clear();
    for (const TOption &o : FRows)
        new QTreeWidgetItem(vstData, {o.GroupName, o.Name});
    vstData->header()->resizeSections(QHeaderView::ResizeToContents);
    vstData->blockSignals(false);
}

int TframeSGPackOptions::CurrentRow() const
{
    return RowOf(vstData);
}

void TframeSGPackOptions::SetCurrentRow(int Row)
{
    vstData->clearSelection();
    if (QTreeWidgetItem *i = vstData->topLevelItem(Row)) {
        vstData->setCurrentItem(i);
        i->setSelected(true);
    }
    // Called directly as well, so that a row out of range also empties the lower list and updates
    // the actions.
    RowChanged();
}

// Brings the lower frame and this frame's actions in line with the current row. Both ids are set
// before the lower Reload, which reads them; with no row the option id is 0, and the lower list
// comes out empty.
void TframeSGPackOptions::RowChanged()
{
    const int row = CurrentRow();
    framePackOptionClientWires->SetServiceGroup(FServiceGroupID);
    framePackOptionClientWires->SetPackOption(row >= 0 ? FRows[row].TariffPackageId : 0);
    framePackOptionClientWires->Reload();
    acNew->setEnabled(FServiceGroupID > 0 && !ReadOnly());
    acDelete->setEnabled(row >= 0 && !ReadOnly());
}

void TframeSGPackOptions::acNewExecute()
{
    // The packages to choose an option from.
    QStringList names;
    QList<qint64> ids;
    // The two lists are filled in step, so the position of the chosen name is also the position of
    // its id.
    for (const TTariffOptionPackage &p : TTariffOptionRoutines::OfferedPackages()) {
        ids << p.TariffPackageId;
        names << p.Name;
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Тарифная опция"), QStringLiteral("Опция:"), names, 0,
                                                 false, &ok);
    // The second test covers a text that matches no entry, as when no packages are offered and the
    // result is empty; without it, ids would be indexed with -1.
    if (!ok || names.indexOf(chosen) < 0)
        return;
    AddOption(ids[names.indexOf(chosen)]);
}

// Keeps an option listed once: if it is already there, its row is selected and nothing is added.
// Otherwise the package is looked up before FRows changes, so an unknown id throws and leaves the
// list as it was.
void TframeSGPackOptions::AddOption(qint64 TariffPackageId)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].TariffPackageId == TariffPackageId) {
            SetCurrentRow(i);
            return;
        }
    TOption found;
    if (!TTariffOptionRoutines::FindPackage(TariffPackageId, found))
        throw Exception(QStringLiteral("Тарифная опция не найдена"));
    // Listed locally only: it reaches the database with its first resource.
    FRows.append(found);
    Show();
    // The appended option is the last row: with three options before, it is row 3. Selecting it
    // points the lower frame at the option, where resources can then be added to it.
    SetCurrentRow(int(FRows.size()) - 1);
}

void TframeSGPackOptions::acDeleteExecute()
{
    if (CurrentRow() < 0
        || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("тарифную опцию из всех ресурсов")),
                           {bvx_mbOK, bvx_mbCancel})
               != mrOk)
        return;
    DeleteCurrent();
}

void TframeSGPackOptions::DeleteCurrent()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    TTariffOptionRoutines::DeleteFromGroup(FServiceGroupID, FRows[row].TariffPackageId, FAutoCommit);
    // Removes the row in place instead of reloading, because a reload would also drop other
    // options that are listed locally and have no resource yet. It follows the routine call, so if
    // that throws the row remains.
    FRows.removeAt(row);
    Show();
    SetCurrentRow(qMin(row, int(FRows.size()) - 1));
}

// Registers the three frames under their class names as strings; code that creates them by name
// through the registry depends on this having run first.
void RegisterTariffOptionsClasses()
{
    TbvxClassRegistry::Register<TframeClientWirePackOptions>(QStringLiteral("TframeClientWirePackOptions"));
    TbvxClassRegistry::Register<TframePackOptionClientWires>(QStringLiteral("TframePackOptionClientWires"));
    TbvxClassRegistry::Register<TframeSGPackOptions>(QStringLiteral("TframeSGPackOptions"));
}

#include "moc_tariff_options.cpp"
