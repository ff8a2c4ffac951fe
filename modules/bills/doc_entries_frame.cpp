/*
 * Shows which billing entries a document type has at a chosen level (client group, client,
 * contract or service group) and lets the user edit them. Choosing a level or a document type
 * looks the entry group up in the cached FGroups, copies the ids into the lower pane and reloads
 * it. An edit there goes from a dialog through Guard to a TDocEntries call, then Refresh rebuilds
 * the tree and Focus restores the position. When a group comes into being or goes, OnSave makes
 * the upper part reread its groups. While entries are being ordered, both upper trees are locked
 * and the frame refuses its data check.
 */
#include "bills/doc_entries_frame.h"

#include "clientcard/select_services.h"
#include "parameters/change_info.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Item data is kept in column 0 under these roles. A level item holds a TLevel number as its kind
// and an entry item holds a value of the enum below, so the same number means different things in
// the two trees.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kIdsRole = Qt::UserRole + 3; // "cg,client,contract,sg,valid"
enum { tpEntryType = 1, tpDetails = 2 };

TbuDBConnection *Db() { return CurrentDBConnection(); }

// Cuts a database error down to what a user can read: the first line, without the severity word in
// English or Russian. "ERROR:  duplicate key" followed by a DETAIL line becomes "duplicate key".
// Text before the severity word is dropped too, since the cut is made where the word is found.
QString ErrorText(const std::exception &E)
{
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

// A permission check that throws counts as a refusal, so the caller merely disables its action and
// the error does not escape into UI code.
bool Right(const char *AObject, TAllowVerb AVerb)
{
    try {
        return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
    } catch (const std::exception &) {
        return false;
    }
}

QString YesNo(bool B) { return B ? QStringLiteral("Да") : QStringLiteral("Нет"); }

// Packs the level ids into one string that fits in an item's data. Client group 3, client 15,
// contract 40, no service group and a valid level give "3,15,40,0,1". IdsOf reads the fields by
// position, so both must change together.
QString IdsText(const TDocEntries::TLevelIds &I)
{
    return QStringLiteral("%1,%2,%3,%4,%5").arg(I.ClientGroupId).arg(I.ClientId).arg(I.ContractId).arg(I.ServiceGroupId).arg(I.Valid ? 1 : 0);
}

// The reverse of IdsText. Text that does not split into exactly five fields, such as the empty
// string of an item without ids, gives a default TLevelIds; a field that is not a number reads as
// 0.
TDocEntries::TLevelIds IdsOf(const QString &T)
{
    const QStringList p = T.split(QLatin1Char(','));
    TDocEntries::TLevelIds i;
    if (p.size() == 5) {
        i.ClientGroupId = p[0].toLongLong();
        i.ClientId = p[1].toLongLong();
        i.ContractId = p[2].toLongLong();
        i.ServiceGroupId = p[3].toLongLong();
        i.Valid = p[4] == QLatin1String("1");
    }
    return i;
}

// Adds a node and, by recursion, its whole subtree. A null parent makes a top-level item. AFocus
// is passed by reference through all the calls and ends as the last node flagged for focus in
// walking order, or stays as the caller set it when none is.
QTreeWidgetItem *AddLevel(QTreeWidgetItem *AParent, QTreeWidget *ATree, const TDocEntries::TLevelNode &N, QTreeWidgetItem *&AFocus)
{
    auto *it = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(ATree);
    it->setText(0, N.Caption);
    it->setData(0, kKindRole, int(N.Kind));
    it->setData(0, kIdsRole, IdsText(N.Ids));
    if (N.Focus)
        AFocus = it;
    for (const TDocEntries::TLevelNode &c : N.Children)
        AddLevel(it, ATree, c, AFocus);
    return it;
}

} // namespace

// ---- hooks --------------------------------------------------------------------------------

int TDocEntryHooks::Ask(QWidget *AParent, const QString &AText, const QString &ACaption) const
{
    // A Question hook replaces the message box and its return value is taken as the button
    // pressed, so it must return QMessageBox button codes. The caption is not passed to it.
    if (Question)
        return Question(AText);
    // No is the default button, so pressing Enter does not confirm a deletion.
    return QMessageBox::question(AParent, ACaption, AText, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::No);
}

void TDocEntryHooks::Tell(QWidget *AParent, const QString &AText) const
{
    if (Message)
        Message(AText);
    else
        QMessageBox::information(AParent, QStringLiteral("Статьи документов"), AText);
}

// With OnDialog set, the dialog is not run modally: the hook fills it in and accepts or rejects
// it, and the result is read afterwards. A hook that does neither leaves QDialog's initial result,
// which equals Rejected, so the callers treat it as a cancel.
int TDocEntryHooks::Exec(QDialog *ADialog) const
{
    if (OnDialog) {
        OnDialog(ADialog);
        return ADialog->result();
    }
    return ADialog->exec();
}

// ---- TframeDocEntryTypes ------------------------------------------------------------------

TframeDocEntryTypes::TframeDocEntryTypes(QWidget *AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameDocEntryTypes1"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    // Creates an action, stores it in the member passed by reference, ties it to a method of this
    // frame and puts it on the toolbar. The lambda drops the checked flag that triggered carries,
    // as the methods take no arguments.
    auto make = [&](QAction *&A, const char *Name, const QString &Text, const QString &Hint, void (TframeDocEntryTypes::*Do)()) {
        A = new QAction(Text, this);
        A->setObjectName(QString::fromLatin1(Name));
        A->setToolTip(Hint);
        connect(A, &QAction::triggered, this, [this, Do] { (this->*Do)(); });
        bar->addAction(A);
    };
    make(acNew, "acNew", QStringLiteral("Добавить статью"), QStringLiteral("Добавить статью в документ"), &TframeDocEntryTypes::AddEntry);
    make(acEdit, "acEdit", QStringLiteral("Изменить"), QStringLiteral("Редактировать текущую запись"), &TframeDocEntryTypes::EditCurrent);
    make(acDelete, "acDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить из документа текущую запись"),
         &TframeDocEntryTypes::DeleteCurrent);
    make(ActSelectServ, "ActSelectServ", QStringLiteral("Услуги"),
         QStringLiteral("Добавить услугу к статье, убрать из статьи, перенести в другую статью"), &TframeDocEntryTypes::SelectServices);
    ActSelectServ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    bar->addSeparator();
    acUp = new QAction(QStringLiteral("Выше"), this);
    acUp->setToolTip(QStringLiteral("Переместить вверх"));
    acUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    connect(acUp, &QAction::triggered, this, [this] { Move(true); });
    acDown = new QAction(QStringLiteral("Ниже"), this);
    acDown->setToolTip(QStringLiteral("Переместить вниз"));
    acDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(acDown, &QAction::triggered, this, [this] { Move(false); });
    bar->addAction(acUp);
    bar->addAction(acDown);
    // The ordering state: up and down as often as needed, renumbered 1..n when switched off.
    acOrder = new QAction(QStringLiteral("Порядок"), this);
    acOrder->setObjectName(QStringLiteral("acOrder"));
    acOrder->setToolTip(QStringLiteral("Порядок статей в документе"));
    acOrder->setCheckable(true);
    acOrder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The action is not put on the toolbar, so it is added to the frame itself: a Qt shortcut
    // works only through a widget that holds its action. The context limits Ctrl+O to the time
    // when the frame or one of its children has the focus.
    acOrder->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acOrder);
    connect(acOrder, &QAction::triggered, this, [this](bool On) { SetOrdering(On); });
    acExpanded = new QAction(QStringLiteral("Развернуть"), this);
    acExpanded->setCheckable(true);
    // Checked before the handler is connected, because the handler uses FTree, which is created
    // further down.
    acExpanded->setChecked(true);
    acExpanded->setToolTip(QStringLiteral("Свернуть дерево"));
    connect(acExpanded, &QAction::toggled, this, [this](bool On) {
        On ? FTree->expandAll() : FTree->collapseAll();
        acExpanded->setToolTip(On ? QStringLiteral("Свернуть дерево") : QStringLiteral("Развернуть дерево"));
    });
    bar->addAction(acExpanded);
    bar->addSeparator();
    FindEdit = new QLineEdit(bar);
    FindEdit->setToolTip(QStringLiteral("Строка поиска"));
    FindEdit->setMaximumWidth(180);
    bar->addWidget(FindEdit);
    make(acFind, "acFind", QStringLiteral("Поиск"), QString(), &TframeDocEntryTypes::Find);
    bar->addSeparator();
    make(acChangeInfo, "acChangeInfo", QStringLiteral("История изменений"), QString(), &TframeDocEntryTypes::ShowChangeInfo);
    connect(FindEdit, &QLineEdit::returnPressed, this, &TframeDocEntryTypes::Find);
    v->addWidget(bar);

    FTree = new QTreeWidget(this);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setHeaderLabels({QStringLiteral("Статьи документа / Типы услуг"), QStringLiteral("Ед. изм."), QStringLiteral("Предоплата"),
                            QStringLiteral("Не объединять"), QStringLiteral("Отд. счетом"), QStringLiteral("Длит./объем"),
                            QStringLiteral("Назв. статьи"), QStringLiteral("Код экспорта"),
                            QStringLiteral("Название из справочника"), QStringLiteral("Группа счетов")});
    // One width for each of the ten header labels above; a new column needs a label, a width here
    // and a value in the item list that Refresh builds.
    const int widths[] = {260, 70, 95, 115, 100, 190, 100, 110, 200, 150};
    for (int i = 0; i < 10; ++i)
        FTree->setColumnWidth(i, widths[i]);
    FTree->headerItem()->setToolTip(1, QStringLiteral("Единица измерения для статьи счета"));
    FTree->headerItem()->setToolTip(4, QStringLiteral("Выставлять отдельным счетом "));
    v->addWidget(FTree);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    // Comes last, since it reads FTree and touches all the actions. With no current item yet, the
    // actions that need one start disabled.
    UpdateActions();
}

// Runs a piece of database work and turns an exception into a message. After a failure the tree is
// reloaded to show what the database really holds, which destroys the items: a caller must not use
// a QTreeWidgetItem pointer once this has returned false.
bool TframeDocEntryTypes::Guard(const std::function<void()> &AWork)
{
    try {
        AWork();
        return true;
    } catch (const std::exception &e) {
        Hooks.Tell(this, ErrorText(e));
        Refresh();
        return false;
    }
}

// Rereads entries and services for DOC_ENTRY_GROUP_ID and builds the tree anew. Old item pointers
// die here and the first entry becomes current, so callers save ids beforehand and call Focus
// afterwards. Top-level items stand in the same order as FEntries, and Move relies on that when it
// uses a tree index as a list index.
void TframeDocEntryTypes::Refresh()
{
    FEntries = TDocEntries::Entries(Db(), DOC_ENTRY_GROUP_ID);
    FDetails = TDocEntries::Details(Db(), DOC_ENTRY_GROUP_ID);
    // Holds the tree's signals back until the method ends, so clearing and refilling do not run
    // UpdateActions for each change of the current item. That is why it is called by hand at the
    // end.
    const QSignalBlocker b(FTree);
    FTree->clear();
    for (const TDocEntries::TEntry &e : FEntries) {
        // The values follow the header order. The reference name is filled in only for an entry
        // that has a name of its own, and column 5 stays empty here because it belongs to the
        // service rows.
        auto *it = new QTreeWidgetItem(FTree, {e.Name(), e.ValueName.isEmpty() ? QStringLiteral(" ") : e.ValueName,
                                               YesNo(e.PrepaidUsage), YesNo(e.UseSeparate),
                                               e.DocNo > 0 ? QString::number(e.DocNo) : QStringLiteral(" "), QString(),
                                               YesNo(e.UseBillEntryName), e.ExportCode,
                                               e.OwnName.isEmpty() ? QString() : e.RefName, e.BillGroupName});
        it->setData(0, kKindRole, tpEntryType);
        it->setData(0, kIdRole, e.EntryTypeId);
        QFont f = it->font(0);
        f.setBold(true);
        f.setItalic(e.UseBillEntryName);
        it->setFont(0, f);
        for (const TDocEntries::TDetail &d : FDetails) {
            if (d.EntryTypeId != e.EntryTypeId)
                continue;
            auto *c = new QTreeWidgetItem(it, {d.ServiceType});
            c->setText(5, TDocEntries::ValueSumNames().value(d.UseValueSum));
            c->setData(0, kKindRole, tpDetails);
            c->setData(0, kIdRole, d.ServiceTypeId);
        }
    }
    acExpanded->isChecked() ? FTree->expandAll() : FTree->collapseAll();
    if (FTree->topLevelItemCount())
        FTree->setCurrentItem(FTree->topLevelItem(0));
    UpdateActions();
}

// Makes an entry current, or one of its services when AServiceTypeId is above 0. If the entry is
// there but the service is not, the entry itself gets the focus and the result is still true;
// false means that the entry was not found.
bool TframeDocEntryTypes::Focus(qint64 AEntryTypeId, qint64 AServiceTypeId)
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *e = FTree->topLevelItem(i);
        if (e->data(0, kIdRole).toLongLong() != AEntryTypeId)
            continue;
        QTreeWidgetItem *target = e;
        for (int j = 0; AServiceTypeId > 0 && j < e->childCount(); ++j)
            if (e->child(j)->data(0, kIdRole).toLongLong() == AServiceTypeId)
                target = e->child(j);
        FTree->setCurrentItem(target);
        FTree->scrollToItem(target);
        return true;
    }
    return false;
}

// Sets the state of the actions from the current item, the user's rights and the fields set by the
// owning frame. It has to run after any change to CanNew, DOC_TYPE_ID or FIsEdit, since none of
// them signals a change.
void TframeDocEntryTypes::UpdateActions()
{
    QTreeWidgetItem *it = FTree->currentItem();
    const bool entry = it && it->data(0, kKindRole).toInt() == tpEntryType;
    const int idx = entry ? FTree->indexOfTopLevelItem(it) : -1;
    const bool edit = Right("doc_entry_types", avEdit);
    acNew->setEnabled(CanNew && DOC_TYPE_ID > 0 && Right("doc_entry_types", avNew));
    acEdit->setEnabled(it && edit);
    acDelete->setEnabled(it && Right("doc_entry_types", avDelete));
    ActSelectServ->setEnabled(it && edit);
    // While ordering is on, the switch stays enabled whatever is current, otherwise the user could
    // not leave that state.
    acOrder->setEnabled(FIsEdit || (entry && edit));
    acChangeInfo->setEnabled(entry && edit && FTree->selectedItems().size() <= 1);
    // The first entry cannot go up and the last cannot go down. With three entries, index 0 allows
    // only down, index 1 both and index 2 only up; a service row has index -1 and allows neither.
    acUp->setEnabled(entry && idx > 0 && edit);
    acDown->setEnabled(entry && idx >= 0 && idx < FTree->topLevelItemCount() - 1 && edit);
}

// Builds the heading of the history window, one line each for the document and the group, and a
// third for the entry when an entry is current. A service row adds no third line.
QString TframeDocEntryTypes::ChangeInfoHeader() const
{
    QString h = QStringLiteral("Документ: ") + DOC_TYPE_NAME + QLatin1Char('\n') + QStringLiteral("Группа") + QStringLiteral(": ")
                + ENTRY_GROUP_NAME;
    QTreeWidgetItem *it = FTree->currentItem();
    if (it && !it->parent())
        h += QLatin1Char('\n') + QStringLiteral("Статья") + QStringLiteral(": ") + it->text(0);
    return h.trimmed();
}

void TframeDocEntryTypes::ShowChangeInfo()
{
    QTreeWidgetItem *it = FTree->currentItem();
    if (!it || it->parent() || DOC_ENTRY_GROUP_ID <= 0)
        return;
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("doc_entry_types")) : nullptr;
    if (!c)
        return;
    TbuRecord rec = nullptr;
    // Guard has already told the user about an error when it returns false. A null record means
    // that the entry was not located, and then the method ends silently.
    if (!Guard([&] {
            c->SQLCheckUp(true, true, QStringLiteral("doc_entry_group_id = %1").arg(DOC_ENTRY_GROUP_ID));
            c->Locate(c->FieldByName(u"entry_type_id"), QVariant(it->data(0, kIdRole).toLongLong()), rec);
        })
        || !rec)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmDocEntryChangeInfo"));
    dlg.setWindowTitle(QStringLiteral("История изменений"));
    auto *v = new QVBoxLayout(&dlg);
    auto *host = new QWidget(&dlg);
    v->addWidget(host, 1);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    QObject::connect(close, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(close);
    TframeChangeInfo *frame = CreateChangeInfoFrame(&dlg, host, c, rec, {}, QString(), true);
    if (!frame)
        return;
    frame->SetHeader(ChangeInfoHeader());
    dlg.resize(760, 460);
    Hooks.Exec(&dlg);
    // The dialog lives on the stack, so the frame is closed and finished here, while the dialog
    // and its host widget still exist.
    frame->Close();
    frame->Done();
}

// Switches the ordering state. Switching on just sets the flag and tells the owner; switching off
// first writes the renumbered orders and changes the flag only if that worked. OnIsEdit comes last
// because the owner asks IsEdit() in it.
void TframeDocEntryTypes::SetOrdering(bool AOn)
{
    if (AOn == FIsEdit)
        return;
    if (!AOn) {
        const qint64 focused = FTree->currentItem() ? FTree->currentItem()->data(0, kIdRole).toLongLong() : 0;
        const QList<QPair<qint64, qint64>> orders = TDocEntries::Renumbering(FEntries);
        // An empty list means there is nothing to write, so the database is left alone. If the
        // write fails, the button is pressed again and FIsEdit stays true, which keeps the two in
        // step and the upper trees locked.
        if (!orders.isEmpty() && !Guard([&] { TDocEntries::SetOrders(Db(), DOC_ENTRY_GROUP_ID, orders); })) {
            const QSignalBlocker b(acOrder);
            acOrder->setChecked(true);
            return;
        }
        Refresh();
        Focus(focused);
    }
    FIsEdit = AOn;
    {
        const QSignalBlocker b(acOrder);
        acOrder->setChecked(AOn);
    }
    UpdateActions();
    if (OnIsEdit)
        OnIsEdit();
}

// Tries the previous neighbour, then the next, then the entry that held the deleted service. A
// pair is entry id and service id: {0, 0} means no neighbour, and a second value of 0 means the
// entry itself.
void TframeDocEntryTypes::FocusAfterDelete(qint64 AEntryTypeId, qint64 AServiceTypeId, const QPair<qint64, qint64> &APrev,
                                           const QPair<qint64, qint64> &ANext)
{
    if ((APrev.first > 0 && Focus(APrev.first, APrev.second)) || (ANext.first > 0 && Focus(ANext.first, ANext.second)))
        return;
    if (AServiceTypeId > 0)
        Focus(AEntryTypeId);
}

// Adds an entry in two dialogs, first its properties and then its services. Nothing is written
// before both are accepted and at least one service is checked, so a cancel at either step leaves
// the database as it was.
void TframeDocEntryTypes::AddEntry()
{
    if (DOC_TYPE_ID <= 0) {
        Hooks.Tell(this, QStringLiteral("Нельзя добавить запись с пустым doc_entry_group_id !"));
        return;
    }
    TDocEntries::TEntry e;
    QList<qint64> used;
    for (const TDocEntries::TEntry &x : FEntries)
        used << x.EntryTypeId;
    const QList<TDocEntries::TEntryType> types = TDocEntries::EntryTypes(Db());
    TfrmDocEntry dlg(e, types, used, TDocEntries::BillGroups(Db()), TDocEntries::GlobalTemplate(Db()), true, this);
    dlg.setWindowTitle(QStringLiteral("Новая статья"));
    if (dlg.OfferedTypes().isEmpty())
        return;
    dlg.ChooseType(dlg.OfferedTypes().first().Id);
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    TDocEntries::TEntry entry = dlg.Entry();
    // Puts the new entry at the end by taking the order of the last one in the list plus one:
    // after orders 1, 2 and 5 it gets 6. The first entry gets 1.
    entry.SortOrder = FEntries.isEmpty() ? 1 : FEntries.last().SortOrder + 1;
    // The service types first: an entry is never written without them, nor its group.
    TfrmDocEntryDetails services(TDocEntries::ServiceTypes(Db(), DOC_ENTRY_GROUP_ID), entry.EntryTypeId, TfrmDocEntryDetails::fsNew,
                                 {}, this);
    services.setWindowTitle(QStringLiteral("Услуги по статье \"%1\"").arg(entry.Name()));
    services.Hooks = Hooks;
    if (Hooks.Exec(&services) != QDialog::Accepted)
        return;
    if (services.Checked().isEmpty()) {
        Hooks.Tell(this, QStringLiteral("В статье нет услуг: статья не добавлена"));
        return;
    }
    // A group id of 0 means the level has no group yet for this document type. SaveEntry returns
    // the id to use from now on, and the owner must hear of a new group through OnSave to refresh
    // its cache and its bold marks. If SaveEntry throws, the assignment does not happen and the id
    // stays as it was.
    const bool wasEmpty = DOC_ENTRY_GROUP_ID == 0;
    if (Guard([&] {
            DOC_ENTRY_GROUP_ID = TDocEntries::SaveEntry(Db(), DOC_ENTRY_GROUP_ID, DOC_TYPE_ID, LevelIds, entry, 0, services.Checked());
        })) {
        if (wasEmpty && OnSave)
            OnSave();
        Refresh();
        // The last service type of the new entry, its entry opened.
        Focus(entry.EntryTypeId);
        if (QTreeWidgetItem *e = FTree->currentItem(); e && e->childCount()) {
            e->setExpanded(true);
            FTree->setCurrentItem(e->child(e->childCount() - 1));
        }
    }
}

// Edits by the kind of the current item. On a service, one value is set for all the selected
// services; on an entry, the entry dialog opens and only the current entry is changed, even if
// several are selected.
void TframeDocEntryTypes::EditCurrent()
{
    const QList<QTreeWidgetItem *> sel = FTree->selectedItems();
    QTreeWidgetItem *it = FTree->currentItem();
    if (!it)
        return;
    if (it->data(0, kKindRole).toInt() == tpDetails) {
        // One value for every selected service type.
        QList<QPair<qint64, qint64>> pairs;
        int value = 0;
        // The selection may mix entries and services; the entries are skipped. With nothing
        // selected, the current service stands in for the selection.
        for (QTreeWidgetItem *s : sel.isEmpty() ? QList<QTreeWidgetItem *>{it} : sel)
            if (s->data(0, kKindRole).toInt() == tpDetails)
                pairs << qMakePair(s->parent()->data(0, kIdRole).toLongLong(), s->data(0, kIdRole).toLongLong());
        for (const TDocEntries::TDetail &d : FDetails)
            if (d.ServiceTypeId == it->data(0, kIdRole).toLongLong())
                value = d.UseValueSum;
        TfrmDocEntryDetail dlg(value, this);
        if (Hooks.Exec(&dlg) != QDialog::Accepted)
            return;
        // The ids are taken before the write because Refresh destroys the item they come from.
        const qint64 entry = it->parent()->data(0, kIdRole).toLongLong(), service = it->data(0, kIdRole).toLongLong();
        if (Guard([&] { TDocEntries::SetValueSum(Db(), DOC_ENTRY_GROUP_ID, pairs, dlg.Value()); })) {
            Refresh();
            Focus(entry, service);
        }
        return;
    }
    const qint64 id = it->data(0, kIdRole).toLongLong();
    TDocEntries::TEntry e;
    QList<qint64> used;
    for (const TDocEntries::TEntry &x : FEntries) {
        used << x.EntryTypeId;
        if (x.EntryTypeId == id)
            e = x;
    }
    TfrmDocEntry dlg(e, TDocEntries::EntryTypes(Db()), used, TDocEntries::BillGroups(Db()), TDocEntries::GlobalTemplate(Db()), false, this);
    dlg.setWindowTitle(QStringLiteral("Статья \"%1\"").arg(e.Name()));
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    const TDocEntries::TEntry edited = dlg.Entry();
    // The id from before the edit goes along with the edited entry, since the dialog may have
    // changed its type. The focus then has to follow the new type id, not the old one.
    if (Guard([&] { TDocEntries::SaveEntry(Db(), DOC_ENTRY_GROUP_ID, DOC_TYPE_ID, LevelIds, edited, id, {}); })) {
        Refresh();
        Focus(edited.EntryTypeId);
    }
}

// Deletes a service or a whole entry after a question. The return value of the TDocEntries call
// tells how far the deletion went: 2 means the group is gone, and 1 for a service means its entry
// went with it.
void TframeDocEntryTypes::DeleteCurrent()
{
    QTreeWidgetItem *it = FTree->currentItem();
    if (!it)
        return;
    // Where the focus goes afterwards: a sibling, else the entry of a service.
    auto key = [](QTreeWidgetItem *X) -> QPair<qint64, qint64> {
        if (!X)
            return {0, 0};
        if (X->parent())
            return {X->parent()->data(0, kIdRole).toLongLong(), X->data(0, kIdRole).toLongLong()};
        return {X->data(0, kIdRole).toLongLong(), 0};
    };
    QTreeWidgetItem *parent = it->parent();
    const int at = parent ? parent->indexOfChild(it) : FTree->indexOfTopLevelItem(it);
    auto sibling = [&](int I) { return parent ? parent->child(I) : FTree->topLevelItem(I); };
    // Neighbours are remembered as ids, as the items do not outlive Refresh. In entry 5 with
    // services 10, 11 and 12, deleting 11 gives {5, 10} and {5, 12}, and the focus goes to 10. An
    // index past the end yields a null item, which key turns into {0, 0}.
    const QPair<qint64, qint64> prev = key(at > 0 ? sibling(at - 1) : nullptr), next = key(sibling(at + 1));
    const QPair<qint64, qint64> self = key(it);
    QTreeWidgetItem *top = parent ? parent : it;
    const int topAt = FTree->indexOfTopLevelItem(top);
    // The neighbours of the whole entry are needed too: if a service takes its entry with it, the
    // service's own siblings are no use for the focus.
    const QPair<qint64, qint64> entryPrev = key(topAt > 0 ? FTree->topLevelItem(topAt - 1) : nullptr),
                                entryNext = key(FTree->topLevelItem(topAt + 1));
    int result = 0;
    if (it->data(0, kKindRole).toInt() == tpDetails) {
        if (Hooks.Ask(this, QStringLiteral("Удалить услугу \"%1\" из документа?").arg(it->text(0))) != QMessageBox::Yes)
            return;
        const qint64 entry = it->parent()->data(0, kIdRole).toLongLong();
        if (!Guard([&] { result = TDocEntries::DeleteDetail(Db(), DOC_ENTRY_GROUP_ID, entry, it->data(0, kIdRole).toLongLong()); }))
            return;
    } else {
        const QString name = it->text(0);
        if (it->childCount() == 0) {
            if (Hooks.Ask(this, QStringLiteral("Удалить статью \"%1\" из документа?").arg(name)) != QMessageBox::Yes)
                return;
        } else {
            const int a = Hooks.Ask(this, QStringLiteral("В статье есть услуги! Удалить статью \"%1\" вместе с содержащимися в ней "
                                                         "услугами?")
                                              .arg(name));
            // No brings a hint about moving the services first, while Cancel ends quietly. Neither
            // of them deletes anything.
            if (a == QMessageBox::No)
                Hooks.Tell(this, QStringLiteral("Услуги можно предварительно перенести в другую статью"));
            if (a != QMessageBox::Yes)
                return;
        }
        if (!Guard([&] { result = TDocEntries::DeleteEntry(Db(), DOC_ENTRY_GROUP_ID, it->data(0, kIdRole).toLongLong()); }))
            return;
    }
    // The group id must be cleared before OnSave, because the owner copies it from here, and
    // before Refresh, which loads by it.
    if (result == 2) {
        DOC_ENTRY_GROUP_ID = 0;
        if (OnSave)
            OnSave();
    }
    Refresh();
    if (result == 1 && self.second > 0)
        FocusAfterDelete(0, 0, entryPrev, entryNext); // the service's entry went with it
    else
        FocusAfterDelete(self.first, self.second, prev, next);
}

// Adds services to the current entry, takes them out or moves them to another one. On a service
// row it works on the parent entry. The dialog's final state decides which of the three is done.
void TframeDocEntryTypes::SelectServices()
{
    QTreeWidgetItem *it = FTree->currentItem();
    if (!it)
        return;
    if (it->parent())
        it = it->parent();
    const qint64 entry = it->data(0, kIdRole).toLongLong();
    QList<TDocEntries::TChoice> others;
    for (const TDocEntries::TEntry &e : FEntries)
        if (e.EntryTypeId != entry)
            others << TDocEntries::TChoice{e.EntryTypeId, e.Name()};
    TfrmDocEntryDetails dlg(TDocEntries::ServiceTypes(Db(), DOC_ENTRY_GROUP_ID), entry, TfrmDocEntryDetails::fsInclude, others, this);
    dlg.setWindowTitle(QStringLiteral("Услуги по статье \"%1\"").arg(it->text(0)));
    dlg.Hooks = Hooks;
    if (Hooks.Exec(&dlg) != QDialog::Accepted || dlg.Checked().isEmpty())
        return;
    const TfrmDocEntryDetails::TState st = dlg.State();
    // Taking out or moving everything the dialog shows would leave the entry empty: with 4 shown
    // and 4 checked the user is asked first, with 3 checked the work goes ahead at once.
    if ((st == TfrmDocEntryDetails::fsExclude || st == TfrmDocEntryDetails::fsMove) && dlg.Checked().size() == dlg.Shown().size()
        && Hooks.Ask(this, QStringLiteral("Пустая статья будет удалена! Удалить статью?"), QStringLiteral("В статье нет услуг"))
               != QMessageBox::Yes)
        return;
    const TDocEntries::TServicesMode mode = st == TfrmDocEntryDetails::fsExclude ? TDocEntries::smExclude
                                            : st == TfrmDocEntryDetails::fsMove  ? TDocEntries::smMove
                                                                                 : TDocEntries::smInclude;
    int result = 0;
    if (!Guard([&] { result = TDocEntries::SetServices(Db(), DOC_ENTRY_GROUP_ID, entry, mode, dlg.Checked(), dlg.MoveTo()); }))
        return;
    if (result == 2) {
        DOC_ENTRY_GROUP_ID = 0;
        if (OnSave)
            OnSave();
    }
    Refresh();
    // A result of 1 after a move means the source entry has gone, so the focus goes to the first
    // moved service in its new entry. Otherwise it returns to the entry the user started from.
    if (mode == TDocEntries::smMove && result == 1)
        Focus(dlg.MoveTo(), dlg.Checked().first());
    else
        Focus(entry);
}

// Moves the current entry one place by exchanging its order with its neighbour's. Service rows and
// moves past either end are ignored.
void TframeDocEntryTypes::Move(bool AUp)
{
    QTreeWidgetItem *it = FTree->currentItem();
    if (!it || it->parent())
        return;
    const int i = FTree->indexOfTopLevelItem(it), j = AUp ? i - 1 : i + 1;
    if (j < 0 || j >= FEntries.size())
        return;
    // The pair is put in list order, so SwapAllowed gets the upper entry's order first whichever
    // way the move goes. If a has order 2 and b has 3, a is written with 3 and b with 2.
    const TDocEntries::TEntry &a = FEntries[std::min(i, j)], &b = FEntries[std::max(i, j)];
    const qint64 moved = it->data(0, kIdRole).toLongLong();
    if (TDocEntries::SwapAllowed(a.SortOrder, b.SortOrder))
        Guard([&] { TDocEntries::SetOrders(Db(), DOC_ENTRY_GROUP_ID, {{a.EntryTypeId, b.SortOrder}, {b.EntryTypeId, a.SortOrder}}); });
    else
        Guard([&] { TDocEntries::SetOrders(Db(), DOC_ENTRY_GROUP_ID, TDocEntries::Renumbering(FEntries)); });
    Refresh();
    Focus(moved);
}

// Looks for the text, ignoring case, in the first column of entries and services alike, starting
// after the current item. Reaching the end, it asks once whether to go on from the top.
void TframeDocEntryTypes::Find()
{
    const QString text = FindEdit->text().trimmed().toLower();
    if (text.isEmpty())
        return;
    QList<QTreeWidgetItem *> order;
    for (QTreeWidgetItemIterator i(FTree); *i; ++i)
        order << *i;
    // With six items and index 3 current, the search covers 4 and 5, and after the question 0 to
    // 5. With no current item, indexOf gives -1 and the start is 0; with the last one current
    // there is nothing left below. In both cases the one pass from the top is already the full
    // search, so no question is asked.
    int start = order.indexOf(FTree->currentItem()) + 1;
    bool wrapped = start <= 0 || start >= order.size();
    if (wrapped)
        start = 0;
    for (;;) {
        for (int k = start; k < order.size(); ++k)
            if (order[k]->text(0).toLower().contains(text)) {
                FTree->clearSelection();
                FTree->setCurrentItem(order[k]);
                FTree->scrollToItem(order[k], QAbstractItemView::PositionAtCenter);
                return;
            }
        if (wrapped) {
            Hooks.Tell(this, QStringLiteral("Ничего не найдено!"));
            return;
        }
        // One question only: a warning with OK and Cancel (a test answers it through its hook).
        const QString again = QStringLiteral("Ничего не найдено! Повторить с начала?");
        const int a = Hooks.Question ? Hooks.Question(again)
                                     : QMessageBox::warning(this, QStringLiteral("Поиск"), again, QMessageBox::Ok | QMessageBox::Cancel);
        if (a != QMessageBox::Ok && a != QMessageBox::Yes)
            return;
        start = 0;
        // The second pass always ends the loop: it either finds an item or reports that there is
        // none.
        wrapped = true;
    }
}

// ---- TframeDocEntries ---------------------------------------------------------------------

TframeDocEntries::TframeDocEntries(QObject *AOwner)
    : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameDocEntries"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *split = SplitterTopBottom = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("SplitterTopBottom"));
    auto *top = new QSplitter(Qt::Horizontal, split);
    auto *left = new QWidget(top);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(left);
    edFilter = new QLineEdit(bar);
    edFilter->setPlaceholderText(QStringLiteral("Клиент, договор..."));
    bar->addWidget(edFilter);
    acFilter = bar->addAction(QStringLiteral("Фильтровать"));
    acFilter->setToolTip(QStringLiteral("Фильтровать по клиентам"));
    connect(acFilter, &QAction::triggered, this, &TframeDocEntries::ApplyFilter);
    connect(edFilter, &QLineEdit::returnPressed, this, &TframeDocEntries::ApplyFilter);
    bar->addSeparator();
    acTransferFrom = bar->addAction(QStringLiteral("Перенести статьи"));
    acTransferFrom->setToolTip(QStringLiteral("Перенести статьи от другого договора"));
    connect(acTransferFrom, &QAction::triggered, this, &TframeDocEntries::TransferFrom);
    lv->addWidget(bar);
    vstTree = new QTreeWidget(left);
    vstTree->setHeaderHidden(true);
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addAction(acTransferFrom);
    lv->addWidget(vstTree);
    vstDocs = new QTreeWidget(top);
    vstDocs->setRootIsDecorated(false);
    vstDocs->setHeaderLabels({QStringLiteral("Документы")});
    vstDocs->setMinimumWidth(200);
    top->addWidget(left);
    top->addWidget(vstDocs);
    top->setSizes({520, 240});
    frameDocEntryTypes1 = new TframeDocEntryTypes(split);
    split->addWidget(top);
    split->addWidget(frameDocEntryTypes1);
    split->setSizes({230, 300});
    v->addWidget(split);
    // The lower pane does not know its owner and reports through these two callbacks, one for a
    // group made or gone, the other for ordering switched on or off.
    frameDocEntryTypes1->OnSave = [this] { Saved(); };
    // While the entries are being ordered, the level and the document stay as they are.
    frameDocEntryTypes1->OnIsEdit = [this] {
        const bool edit = frameDocEntryTypes1->IsEdit();
        vstTree->setEnabled(!edit);
        vstDocs->setEnabled(!edit);
    };
    // The source of a transfer: a contract that has entry groups.
    ChooseSourceContract = [this](qint64) -> qint64 {
        TfrmSelectSrvGroupSP dlg(this);
        dlg.Mode = smContract;
        dlg.setWindowTitle(QStringLiteral("Выбор договора"));
        dlg.SetClientSelectMode(csmDocEntryGroups);
        dlg.Selector()->ContractCondition = u"exists (select 1 from doc_entry_groups where contract_id = t.id)"_qs;
        return dlg.ShowModal() == mrOk ? dlg.ContractID : 0;
    };
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] {
        // While ReloadLevels refills the trees, changes of the current item are ignored: the marks
        // and the group would be worked out from half-built trees. The level handler also redoes
        // the document marks, since they depend on the level; the document handler has no need to.
        if (FInRefresh)
            return;
        MarkDocTypes();
        UpdateCurrentGroup();
    });
    connect(vstDocs, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FInRefresh)
            UpdateCurrentGroup();
    });
}

void TframeDocEntries::DoLoadData()
{
    TswDataFrame::DoLoadData();
    if (!FInitialized) {
        // The upper panel keeps the height the user gave it.
        const QList<int> sizes = SplitterTopBottom->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        int h = GlobalReadInteger(SectionName(), QStringLiteral("pnlTop.height"), sizes.value(0));
        // The stored height is kept at 200 or more and must leave the lower pane over 20 pixels,
        // else the space is halved. With a total of 530, a stored 600 becomes 265, and a stored
        // 120 becomes 200.
        h = std::max(h, 200);
        if (total > 0 && h >= total - 20)
            h = total / 2;
        SplitterTopBottom->setSizes({h, std::max(total - h, 200)});
        FInitialized = true;
    }
    ReloadLevels();
}

// Throwing EAbort stops the caller while ordering is still on, as the final renumbering is written
// only when that state is switched off. The user has been told why just before.
void TframeDocEntries::DoCheckData()
{
    if (frameDocEntryTypes1->IsEdit()) {
        frameDocEntryTypes1->Hooks.Tell(this, QStringLiteral("Сохраните изменения!"));
        throw EAbort(QStringLiteral("Сохраните изменения!"));
    }
    TswDataFrame::DoCheckData();
}

void TframeDocEntries::DoDone()
{
    if (FInitialized)
        if (TGlobalConfig *config = GlobalConfig())
            config->WriteInteger(SectionName(), QStringLiteral("pnlTop.height"), SplitterTopBottom->sizes().value(0));
    TswDataFrame::DoDone();
}

// Reloads groups, document types and the level tree, then picks a level and a document. The
// database is read before the tree is cleared, so a failed query leaves the old levels on screen.
void TframeDocEntries::ReloadLevels()
{
    FInRefresh = true;
    TDocEntries::TLevelIds ids{_ClientGroupID, _ClientID, _ContractID, _ServiceGroupID, true};
    try {
        FGroups = TDocEntries::Groups(Db());
        FDocTypes = TDocEntries::DocTypes(Db());
        FCanTransfer = TDocEntries::CanTransfer(Db());
        const TDocEntries::TLevelNode root = TDocEntries::LevelTree(Db(), ids, _ShowAll);
        vstTree->clear();
        QTreeWidgetItem *focus = nullptr;
        AddLevel(nullptr, vstTree, root, focus);
        vstTree->expandAll();
        MarkLevels(vstTree->invisibleRootItem());
        vstTree->setCurrentItem(focus ? focus : vstTree->topLevelItem(0));
        vstDocs->clear();
        for (const TDocEntries::TDocType &d : FDocTypes) {
            auto *it = new QTreeWidgetItem(vstDocs, {d.Name});
            it->setData(0, kIdRole, d.Id);
        }
    } catch (const std::exception &e) {
        // The flag must be lowered on this path too, or the trees would stop reacting to the user
        // for good.
        FInRefresh = false;
        frameDocEntryTypes1->Hooks.Tell(this, ErrorText(e));
        return;
    }
    FInRefresh = false;
    MarkDocTypes();
    // The first document type that has entries at the level, else the first.
    QTreeWidgetItem *doc = nullptr;
    // Bold type doubles as the sign that a document has entries at this level, so MarkDocTypes
    // must have run before this search.
    for (int i = 0; i < vstDocs->topLevelItemCount() && !doc; ++i)
        if (vstDocs->topLevelItem(i)->font(0).bold())
            doc = vstDocs->topLevelItem(i);
    if (!doc && vstDocs->topLevelItemCount())
        doc = vstDocs->topLevelItem(0);
    {
        // The signal is held back so that the lower pane is loaded once, by the call below, and
        // not a second time by the handler. With no document types the current item is set to
        // null.
        const QSignalBlocker b(vstDocs);
        vstDocs->setCurrentItem(doc);
    }
    UpdateCurrentGroup();
}

// Sets the bold mark below AItem by recursion. AItem itself is not marked, which is why callers
// pass the invisible root to cover the whole tree.
void TframeDocEntries::MarkLevels(QTreeWidgetItem *AItem)
{
    for (int i = 0; i < AItem->childCount(); ++i) {
        QTreeWidgetItem *c = AItem->child(i);
        QFont f = c->font(0);
        f.setBold(TDocEntries::LevelHasEntries(FGroups, IdsOf(c->data(0, kIdsRole).toString())));
        c->setFont(0, f);
        MarkLevels(c);
    }
}

void TframeDocEntries::MarkDocTypes()
{
    const TDocEntries::TLevelIds ids = FocusedIds();
    for (int i = 0; i < vstDocs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = vstDocs->topLevelItem(i);
        QFont f = it->font(0);
        f.setBold(TDocEntries::FindGroup(FGroups, it->data(0, kIdRole).toLongLong(), ids) > 0);
        it->setFont(0, f);
    }
}

TDocEntries::TLevelIds TframeDocEntries::FocusedIds() const
{
    QTreeWidgetItem *it = vstTree->currentItem();
    return it ? IdsOf(it->data(0, kIdsRole).toString()) : TDocEntries::TLevelIds{};
}

// The one place where the chosen level and document turn into a group id and reach the lower pane.
// FindGroup searches the cached FGroups, so the cache must be fresh when this runs.
void TframeDocEntries::UpdateCurrentGroup()
{
    QTreeWidgetItem *level = vstTree->currentItem(), *doc = vstDocs->currentItem();
    const TDocEntries::TLevelIds ids = FocusedIds();
    FDocTypeID = doc ? doc->data(0, kIdRole).toLongLong() : 0;
    FDocEntryGroupID = FDocTypeID > 0 ? TDocEntries::FindGroup(FGroups, FDocTypeID, ids) : 0;
    // The frame's own ids change only on a valid level. After a click on another kind of row, a
    // later ReloadLevels therefore still starts from the last valid level.
    if (ids.Valid && level) {
        _ClientGroupID = ids.ClientGroupId;
        _ClientID = ids.ClientId;
        _ContractID = ids.ContractId;
        _ServiceGroupID = ids.ServiceGroupId;
    }
    TframeDocEntryTypes *f = frameDocEntryTypes1;
    f->DOC_ENTRY_GROUP_ID = FDocEntryGroupID;
    // On a level that is not valid the document type is passed as 0, which makes the lower pane
    // refuse new entries. All these fields are set before Refresh, because it loads by the group
    // id and then sets the actions from the rest.
    f->DOC_TYPE_ID = ids.Valid && level ? FDocTypeID : 0;
    f->LevelIds = ids;
    f->DOC_TYPE_NAME = doc ? doc->text(0) : QString();
    f->ENTRY_GROUP_NAME = FDocEntryGroupID > 0 && level ? level->text(0) : QString();
    f->CanNew = FDocTypeID > 0 && ids.Valid;
    f->Refresh();
    // A transfer needs a valid contract row without entries of its own, so existing entries are
    // not mixed with the ones brought over, as well as the right to create groups.
    acTransferFrom->setEnabled(FCanTransfer && level && level->data(0, kKindRole).toInt() == TDocEntries::lvContract
                               && ids.Valid && !TDocEntries::LevelHasEntries(FGroups, ids)
                               && Right("doc_entry_groups", avNew));
}

void TframeDocEntries::Saved()
{
    // The group was made or went: the marks follow the database.
    FGroups = TDocEntries::Groups(Db());
    FDocEntryGroupID = frameDocEntryTypes1->DOC_ENTRY_GROUP_ID;
    MarkLevels(vstTree->invisibleRootItem());
    MarkDocTypes();
}

// Makes the first level of the given kind and id current. The default level has no id to compare,
// so AId is ignored for it. Moving the current item reloads the lower pane through the tree's
// handler.
bool TframeDocEntries::FocusLevel(TDocEntries::TLevel AKind, qint64 AId)
{
    for (QTreeWidgetItemIterator i(vstTree); *i; ++i) {
        const TDocEntries::TLevelIds ids = IdsOf((*i)->data(0, kIdsRole).toString());
        const qint64 id = AKind == TDocEntries::lvClientGroup ? ids.ClientGroupId
                          : AKind == TDocEntries::lvClient    ? ids.ClientId
                          : AKind == TDocEntries::lvContract  ? ids.ContractId
                                                              : ids.ServiceGroupId;
        if ((*i)->data(0, kKindRole).toInt() == int(AKind) && (AKind == TDocEntries::lvDefault || id == AId)) {
            vstTree->setCurrentItem(*i);
            return true;
        }
    }
    return false;
}

bool TframeDocEntries::FocusDocType(qint64 AId)
{
    for (int i = 0; i < vstDocs->topLevelItemCount(); ++i)
        if (vstDocs->topLevelItem(i)->data(0, kIdRole).toLongLong() == AId) {
            vstDocs->setCurrentItem(vstDocs->topLevelItem(i));
            return true;
        }
    return false;
}

// Hides the default, client group and client rows that do not match the text. Other rows are not
// hidden themselves but vanish with a hidden parent. An empty text matches everything and so
// brings all rows back.
void TframeDocEntries::ApplyFilter()
{
    const QString text = edFilter->text().trimmed().toUpper();
    // A match is passed down through Keep and up through the result. If a contract matches, its
    // client and group stay visible; if a client matches, everything under it does too, while a
    // sibling client without a match is hidden.
    std::function<bool(QTreeWidgetItem *, bool)> walk = [&](QTreeWidgetItem *It, bool Keep) -> bool {
        const int kind = It->data(0, kKindRole).toInt();
        const bool hides = kind == TDocEntries::lvDefault || kind == TDocEntries::lvClientGroup || kind == TDocEntries::lvClient;
        const bool hit = Keep || text.isEmpty() || It->text(0).toUpper().contains(text);
        bool below = false;
        for (int i = 0; i < It->childCount(); ++i)
            below = walk(It->child(i), hit) || below;
        It->setHidden(hides && !hit && !below);
        return hit || below;
    };
    for (int i = 0; i < vstTree->topLevelItemCount(); ++i)
        walk(vstTree->topLevelItem(i), false);
}

// Copies the entry setup of another contract to the current one. The conditions are checked again
// here, so the method does not depend on the action having been disabled in time.
void TframeDocEntries::TransferFrom()
{
    QTreeWidgetItem *it = vstTree->currentItem();
    const TDocEntries::TLevelIds ids = FocusedIds();
    if (!it || it->data(0, kKindRole).toInt() != TDocEntries::lvContract || TDocEntries::LevelHasEntries(FGroups, ids)
        || !FCanTransfer || !ChooseSourceContract)
        return;
    const qint64 source = ChooseSourceContract(ids.ClientId);
    if (source <= 0)
        return;
    try {
        TDocEntries::Transfer(Db(), source, ids.ClientId, ids.ContractId);
    } catch (const std::exception &e) {
        frameDocEntryTypes1->Hooks.Tell(this, ErrorText(e));
        return;
    }
    // A full reload is needed, because the contract now has groups that the cached FGroups does
    // not hold.
    ReloadLevels();
}

void ShowDocEntries(QWidget *AOwner, qint64 AClientGroupId, qint64 AClientId, qint64 AContractId, qint64 AServiceGroupId,
                    bool AShowAll)
{
    // The factory captures the ids by value, so it does not depend on this function's arguments
    // staying alive. It fills them in before handing the frame over, since ReloadLevels builds the
    // tree from them.
    const TswDataFrameClass cls{&TframeDocEntries::staticMetaObject, [=](QObject *AOwnerObj) -> TswDataFrame * {
                                    auto *f = new TframeDocEntries(AOwnerObj);
                                    f->_ClientGroupID = AClientGroupId;
                                    f->_ClientID = AClientId;
                                    f->_ContractID = AContractId;
                                    f->_ServiceGroupID = AServiceGroupId;
                                    f->_ShowAll = AShowAll;
                                    return f;
                                }};
    ShowFramerModal(AOwner, cls, dtDefault);
}

// Makes the frame available by its class name through the registry, so it has to run before anyone
// asks for the frame by that name.
void RegisterDocEntriesClasses()
{
    TbvxClassRegistry::Register<TframeDocEntries>(QStringLiteral("TframeDocEntries"));
}
