// Tariff options of resources and service groups (see the header).
#include "packages/tariff_options.h"

#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "session/session.h"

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

const QString kDateFmt = QStringLiteral("dd.MM.yyyy");
const QDate kNoDate(1899, 12, 30);

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

QDate ReadDate(TbuDBRecords *R, int Col)
{
    return R->IsNull(Col) ? QDate() : DateTimeToQDateTime(R->GetAsDateTime(Col)).date();
}

QVariant DateBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

QString ErrorText(const std::exception &E)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromLocal8Bit(E.what());
}

void Finish(bool AutoCommit)
{
    if (AutoCommit)
        Conn()->Commit();
}

void Undo(bool AutoCommit)
{
    TbuDBConnection *c = Conn();
    if (AutoCommit && (c->InTransaction() || c->InWriteTransaction()))
        c->Rollback();
}

QDateEdit *NullableDate(QWidget *Parent, const char *Name)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFmt);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

QDate DateOf(const QDateEdit *E)
{
    return E->date() <= E->minimumDate() ? QDate() : E->date();
}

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

QAction *MakeAction(QWidget *Owner, const char *Name, const QString &Caption, std::function<void()> Run)
{
    auto *a = new QAction(Caption, Owner);
    a->setObjectName(QString::fromLatin1(Name));
    QObject::connect(a, &QAction::triggered, Owner, [Run] { GuardedCall([&] { Run(); }); });
    return a;
}

int RowOf(QTreeWidget *T)
{
    QTreeWidgetItem *i = T->currentItem();
    return i && i->isSelected() ? T->indexOfTopLevelItem(i) : -1;
}

} // namespace

QString TWireOption::Period() const
{
    return (BeginDt.isValid() ? BeginDt.toString(kDateFmt) : QString()) + QStringLiteral(" - ")
           + (EndDt.isValid() ? EndDt.toString(kDateFmt) : QString());
}

// ---------------------------------------------------------------- option dialog

TfrmClientWirePackOption::TfrmClientWirePackOption(QWidget *AOwner, const TWireOption &ARecord)
    : QDialog(AOwner), FOrig(ARecord), FRecord(ARecord)
{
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
    auto rows = Conn()->Select(QStringLiteral("select tariff_package_id, name from tariff_packages "
                                              "where end_dt is null or end_dt >= localtimestamp(0)::date "
                                              "or tariff_package_id = :1 order by name"), {}, QVariantList{FOrig.TariffPackageId});
    for (; !rows->Eof(); rows->Next())
        edOptionName->addItem(rows->GetAsString(1), rows->GetAsInteger(0));
    edOptionName->setCurrentIndex(edOptionName->findData(FOrig.TariffPackageId));
    SetDate(edBeginDt, FRecord.BeginDt);
    SetDate(edEndDt, FRecord.EndDt);
}

void TfrmClientWirePackOption::Save()
{
    if (edOptionName->currentIndex() < 0)
        throw Exception(QStringLiteral("Укажите тарифную опцию"));
    FRecord.TariffPackageId = edOptionName->currentData().toLongLong();
    FRecord.PackageName = edOptionName->currentText();
    FRecord.BeginDt = DateOf(edBeginDt);
    FRecord.EndDt = DateOf(edEndDt);
    if (IsNew()) {
        // An empty begin is the routine's to decide.
        Conn()->Execute(QStringLiteral("call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"),
                        QVariantList{FRecord.WireId, FRecord.TariffPackageId, DateBind(FRecord.BeginDt),
                                     DateBind(FRecord.EndDt)},
                        {});
        if (!FRecord.BeginDt.isValid())
            FRecord.BeginDt = QDate::currentDate();
    } else {
        if (!FRecord.BeginDt.isValid())
            throw Exception(QStringLiteral("Укажите дату начала опции"));
        Conn()->Execute(QStringLiteral("update client_wire_opt_packages set tariff_package_id = :1, begin_dt = cast(:2 as timestamp), "
                                       "end_dt = cast(:3 as timestamp), changed = localtimestamp(0) "
                                       "where wire_id = :4 and tariff_package_id = :5 and begin_dt = cast(:6 as timestamp)"),
                        QVariantList{FRecord.TariffPackageId, DateBind(FRecord.BeginDt), DateBind(FRecord.EndDt),
                                     FRecord.WireId, FOrig.TariffPackageId, QVariant(FOrig.BeginKey)}, {});
    }
}

void TfrmClientWirePackOption::accept()
{
    TbuDBConnection *c = Conn();
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    try {
        if (nested)
            c->Execute(QStringLiteral("savepoint bvx_wire_option"), QVariantList{}, {});
        Save();
        if (nested)
            c->Execute(QStringLiteral("release savepoint bvx_wire_option"), QVariantList{}, {});
    } catch (const std::exception &e) {
        try {
            if (nested)
                c->Execute(QStringLiteral("rollback to savepoint bvx_wire_option"), QVariantList{}, {});
            else if (c->InTransaction() || c->InWriteTransaction())
                c->Rollback();
        } catch (const std::exception &) {
        }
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
    for (QAction *a : {acNew, acEdit, acDelete}) {
        tbData->addAction(a);
        vstData->addAction(a);
    }
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    UpdateActions();
}

void TframeClientWirePackOptions::DoLoadData()
{
    TswDataFrame::DoLoadData();
    Reload();
}

void TframeClientWirePackOptions::Reload()
{
    FRows.clear();
    auto rows = Conn()->Select(QStringLiteral("select o.tariff_package_id, tp.name, "
                                              "bvx_fmt.tar_pack_gr_path(tp.tariff_package_group_id), o.begin_dt, o.end_dt "
                                              "from client_wire_opt_packages o "
                                              "join tariff_packages tp on tp.tariff_package_id = o.tariff_package_id "
                                              "where o.wire_id = :1 order by tp.name, o.begin_dt"), {}, QVariantList{FWireID});
    for (; !rows->Eof(); rows->Next()) {
        TWireOption o;
        o.WireId = FWireID;
        o.TariffPackageId = rows->GetAsInteger(0);
        o.PackageName = rows->GetAsString(1);
        o.GroupName = rows->GetAsString(2);
        o.BeginDt = ReadDate(rows.get(), 3);
        o.BeginKey = DateTimeToQDateTime(rows->GetAsDateTime(3));
        o.EndDt = ReadDate(rows.get(), 4);
        FRows << o;
    }
    Show();
}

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

void TframeClientWirePackOptions::SetCurrentRow(int Row)
{
    vstData->clearSelection();
    if (QTreeWidgetItem *i = vstData->topLevelItem(Row)) {
        vstData->setCurrentItem(i);
        i->setSelected(true);
    }
    UpdateActions();
}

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
    Finish(FAutoCommit);
    const TWireOption saved = dlg.Record();
    Reload();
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
    Finish(FAutoCommit);
    Reload();
    SetCurrentRow(row);
}

void TframeClientWirePackOptions::acDeleteExecute()
{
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
    const TWireOption &o = FRows[row];
    try {
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages "
                                       "where wire_id = :1 and tariff_package_id = :2 and begin_dt = cast(:3 as timestamp)"),
                        QVariantList{o.WireId, o.TariffPackageId, QVariant(o.BeginKey)}, {});
        Finish(FAutoCommit);
    } catch (...) {
        Undo(FAutoCommit);
        throw;
    }
    Reload();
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

bool TframePackOptionClientWires::Allow(TAllowVerb Verb)
{
    return FTariffPackageID > 0 && FServiceGroupID > 0
           && TbvxPermissions::Allow(QStringLiteral("client_wire_opt_packages"), Verb, QString(), true);
}

void TframePackOptionClientWires::Reload()
{
    FRows.clear();
    if (FServiceGroupID > 0 && FTariffPackageID > 0) {
        auto rows = Conn()->Select(QStringLiteral("select cwop.wire_id, cw.name, cw.begin_dt, cw.end_dt, cwop.begin_dt, "
                                                  "cwop.end_dt from client_wire_opt_packages cwop "
                                                  "join client_wires cw on cw.wire_id = cwop.wire_id "
                                                  "where cw.service_group_id = :1 and cwop.tariff_package_id = :2 "
                                                  "order by cw.name, cwop.begin_dt"), {}, QVariantList{FServiceGroupID, FTariffPackageID});
        for (; !rows->Eof(); rows->Next()) {
            TWireOption o;
            o.WireId = rows->GetAsInteger(0);
            o.WireName = rows->GetAsString(1);
            const QDate b = ReadDate(rows.get(), 2), e = ReadDate(rows.get(), 3);
            o.WirePeriod = b.toString(kDateFmt) + QStringLiteral(" - ") + (e.isValid() ? e.toString(kDateFmt) : QString());
            o.TariffPackageId = FTariffPackageID;
            o.BeginDt = ReadDate(rows.get(), 4);
            o.BeginKey = DateTimeToQDateTime(rows->GetAsDateTime(4));
            o.EndDt = ReadDate(rows.get(), 5);
            FRows << o;
        }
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
    std::sort(out.begin(), out.end());
    return out;
}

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
    auto rows = Conn()->Select(QStringLiteral("select wire_id, name from client_wires where service_group_id = :1 "
                                              "order by name"), {}, QVariantList{FServiceGroupID});
    for (; !rows->Eof(); rows->Next()) {
        auto *i = new QListWidgetItem(rows->GetAsString(1), list);
        i->setData(Qt::UserRole, rows->GetAsInteger(0));
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
    }
    v->addWidget(list, 1);
    auto *form = new QFormLayout;
    QDateEdit *b = NullableDate(&dlg, "edBeginDt"), *e = NullableDate(&dlg, "edEndDt");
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
    if (ids.isEmpty())
        return;
    AddToWires(ids, DateOf(b), DateOf(e));
}

void TframePackOptionClientWires::AddToWires(const QList<qint64> &WireIds, const QDate &Begin, const QDate &End)
{
    TbuDBConnection *c = Conn();
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    if (nested)
        c->Execute(QStringLiteral("savepoint bvx_add_options"), QVariantList{}, {});
    try {
        for (qint64 id : WireIds)
            c->Execute(QStringLiteral("call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"),
                       QVariantList{id, FTariffPackageID, DateBind(Begin), DateBind(End)}, {});
        if (nested)
            c->Execute(QStringLiteral("release savepoint bvx_add_options"), QVariantList{}, {});
        Finish(FAutoCommit);
    } catch (...) {
        try {
            if (nested)
                c->Execute(QStringLiteral("rollback to savepoint bvx_add_options"), QVariantList{}, {});
            else
                Undo(true);
        } catch (const std::exception &) {
        }
        throw;
    }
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
    QList<qint64> wires;
    QStringList begins;
    for (int r : sel) {
        wires << FRows[r].WireId;
        begins << FRows[r].BeginKey.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    QStringList wireText;
    for (qint64 w : wires)
        wireText << QString::number(w);
    try {
        // One statement for the whole selection: pairs of resource and begin.
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages o using "
                                       "(select unnest(string_to_array(:1, ','))::bigint w, "
                                       "unnest(string_to_array(:2, ','))::timestamp b) s "
                                       "where o.wire_id = s.w and o.begin_dt = s.b and o.tariff_package_id = :3"),
                        QVariantList{wireText.join(u','), begins.join(u','), FTariffPackageID}, {});
        Finish(FAutoCommit);
    } catch (...) {
        Undo(FAutoCommit);
        throw;
    }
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
    framePackOptionClientWires->Open();
    Reload();
}

void TframeSGPackOptions::Reload()
{
    const qint64 current = CurrentRow() >= 0 ? FRows[CurrentRow()].TariffPackageId : 0;
    FRows.clear();
    if (FServiceGroupID > 0) {
        auto rows = Conn()->Select(QStringLiteral("select tp.tariff_package_id, "
                                                  "bvx_fmt.tar_pack_gr_path(tp.tariff_package_group_id), tp.name "
                                                  "from tariff_packages tp where tp.tariff_package_id in ("
                                                  "select o.tariff_package_id from client_wire_opt_packages o "
                                                  "join client_wires cw on cw.wire_id = o.wire_id "
                                                  "where cw.service_group_id = :1) order by 2, 3"), {}, QVariantList{FServiceGroupID});
        for (; !rows->Eof(); rows->Next())
            FRows.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    }
    Show();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].TariffPackageId == current)
            SetCurrentRow(i);
    RowChanged();
}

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
    RowChanged();
}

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
    auto rows = Conn()->Select(QStringLiteral("select tariff_package_id, name from tariff_packages "
                                              "where end_dt is null or end_dt >= localtimestamp(0)::date order by name"), {}, QVariantList{});
    for (; !rows->Eof(); rows->Next()) {
        ids << rows->GetAsInteger(0);
        names << rows->GetAsString(1);
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Тарифная опция"), QStringLiteral("Опция:"), names, 0,
                                                 false, &ok);
    if (!ok || names.indexOf(chosen) < 0)
        return;
    AddOption(ids[names.indexOf(chosen)]);
}

void TframeSGPackOptions::AddOption(qint64 TariffPackageId)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].TariffPackageId == TariffPackageId) {
            SetCurrentRow(i);
            return;
        }
    auto rows = Conn()->Select(QStringLiteral("select bvx_fmt.tar_pack_gr_path(tariff_package_group_id) gr_name, name tp_name "
                                              "from tariff_packages where tariff_package_id = :1"), {}, QVariantList{TariffPackageId});
    if (rows->Eof())
        throw Exception(QStringLiteral("Тарифная опция не найдена"));
    // Listed locally only: it reaches the database with its first resource.
    FRows.append({TariffPackageId, rows->GetAsString(0), rows->GetAsString(1)});
    Show();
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
    try {
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages o using client_wires cw "
                                       "where cw.wire_id = o.wire_id and cw.service_group_id = :1 "
                                       "and o.tariff_package_id = :2"),
                        QVariantList{FServiceGroupID, FRows[row].TariffPackageId}, {});
        Finish(FAutoCommit);
    } catch (...) {
        Undo(FAutoCommit);
        throw;
    }
    FRows.removeAt(row);
    Show();
    SetCurrentRow(qMin(row, int(FRows.size()) - 1));
}

void RegisterTariffOptionsClasses()
{
    TbvxClassRegistry::Register<TframeClientWirePackOptions>(QStringLiteral("TframeClientWirePackOptions"));
    TbvxClassRegistry::Register<TframePackOptionClientWires>(QStringLiteral("TframePackOptionClientWires"));
    TbvxClassRegistry::Register<TframeSGPackOptions>(QStringLiteral("TframeSGPackOptions"));
}

#include "moc_tariff_options.cpp"
