// The IP pools window, its editor and picker.
#include "resources/ip_pool_names.h"

#include "resources/source_card.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QColor>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <map>

namespace {

// Shows the address pools as a tree, edits one pool in a modal dialog and offers the same tree as
// a picker. Refresh reads the pools into FPools, has ComputeIPPoolTree arrange them and builds the
// rows; each row carries only its pool's id, through which the actions find the record again in
// FPools. An action that changes a pool goes to the database first and then calls Refresh, so the
// tree is never patched by hand. Setup has to hand over the connection before Refresh or any
// action runs.
QString ErrorText(const std::exception &e)
{
    // The program's own exceptions carry their text as a QString and are taken as they are; the
    // rest only offer the bytes of what(), which are decoded with the system's 8-bit encoding.
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Column numbers of tvPools, in the order of the header labels set in the constructor; a column
// inserted in one place must be inserted in the other.
enum { colNet, colName, colRouter, colMask, colDns, colSubnet };

} // namespace

// ---- the editor ----

TfrmIPPoolName::TfrmIPPoolName(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmIPPoolName"));
    resize(420, 300);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Creates an edit and its row together. The edits have no parent yet; they get the dialog as
    // parent when the form is added to its layout below.
    auto line = [&](const char *AName, const QString &ACaption) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(AName));
        form->addRow(ACaption, e);
        return e;
    };
    edName = line("edName", QStringLiteral("Название:"));
    edSubnetIp = line("edSubnetIp", QStringLiteral("Подсеть:"));
    edMask = line("edMask", QStringLiteral("Маска:"));
    edRouterIp = line("edRouterIp", QStringLiteral("Маршрутизатор:"));
    edDnsIp = line("edDnsIp", QStringLiteral("DNS:"));
    cmbWireType = new QComboBox;
    cmbWireType->setObjectName(QStringLiteral("cmbWireType"));
    form->addRow(QStringLiteral("Тип ресурса:"), cmbWireType);
    edQuarantine = new QSpinBox;
    edQuarantine->setObjectName(QStringLiteral("edQuarantine"));
    // The spin box clamps what Setup puts in: the value shown, and so the value saved, is between
    // 0 and 3650.
    edQuarantine->setRange(0, 3650);
    edQuarantine->setSuffix(QStringLiteral(" дн."));
    form->addRow(QStringLiteral("Карантин:"), edQuarantine);
    chkIsActive = new QCheckBox(QStringLiteral("Активен"));
    chkIsActive->setObjectName(QStringLiteral("chkIsActive"));
    form->addRow(QString(), chkIsActive);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmIPPoolName::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmIPPoolName::reject);
    layout->addWidget(buttons);
}

void TfrmIPPoolName::Setup(TbuDBConnection *ADB, const TIPPool &APool)
{
    FDB = ADB;
    // The whole record is kept, not just the shown fields: Save starts from this copy, so the Id
    // and whatever else has no widget here goes back unchanged.
    FPool = APool;
    setWindowTitle(APool.Id > 0 ? QStringLiteral("Пул IP-адресов: ") + APool.Name
                                : QStringLiteral("Пул IP-адресов: создание"));
    edName->setText(APool.Name);
    edSubnetIp->setText(APool.SubnetIp);
    edMask->setText(APool.Mask);
    edRouterIp->setText(APool.RouterIp);
    edDnsIp->setText(APool.DnsIp);
    cmbWireType->clear();
    // The blank first entry stands for a pool without a resource type and must stay at index 0,
    // where the selection below falls back to.
    cmbWireType->addItem(QString(), QString());
    for (const auto &[type, name] : IPPoolWireTypes(ADB))
        cmbWireType->addItem(name, type);
    // findData gives -1 for a type that is not in the list, and max turns that into 0, the blank
    // entry.
    cmbWireType->setCurrentIndex(std::max(0, cmbWireType->findData(APool.WireType)));
    edQuarantine->setValue(int(APool.QuarantinePeriod));
    chkIsActive->setChecked(APool.IsActive);
    edName->setFocus();
}

bool TfrmIPPoolName::Save()
{
    // Works on a copy, so a refused save leaves FPool as it was and the user can correct the
    // fields and try again.
    TIPPool p = FPool;
    p.Name = edName->text().trimmed();
    p.SubnetIp = edSubnetIp->text().trimmed();
    p.Mask = edMask->text().trimmed();
    p.RouterIp = edRouterIp->text().trimmed();
    p.DnsIp = edDnsIp->text().trimmed();
    p.WireType = cmbWireType->currentData().toString();
    p.QuarantinePeriod = edQuarantine->value();
    p.IsActive = chkIsActive->isChecked();
    try {
        // The returned id is stored because a new pool has Id 0 until now; NewPool reads it
        // through Pool() to select the new row.
        p.Id = SaveIPPool(FDB, p);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        if (p.Name.isEmpty())
            edName->setFocus();
        return false;
    }
    FPool = p;
    return true;
}

void TfrmIPPoolName::accept()
{
    // The dialog closes only after a successful save, so callers can take QDialog::Accepted to
    // mean that the pool is stored.
    if (Save())
        QDialog::accept();
}

// ---- the tree ----

TframeIPPoolNames::TframeIPPoolNames(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameIPPoolNames"));
    setWindowTitle(QStringLiteral("Пулы IP-адресов"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *AName, const QString &ACaption) {
        auto *b = new QPushButton(ACaption);
        b->setObjectName(QString::fromLatin1(AName));
        bar->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", QStringLiteral("Добавить"));
    btnCopy = button("btnCopy", QStringLiteral("Копировать"));
    btnEdit = button("btnEdit", QStringLiteral("Изменить"));
    btnDelete = button("btnDelete", QStringLiteral("Удалить"));
    bar->addStretch();
    layout->addLayout(bar);
    tvPools = new QTreeWidget;
    tvPools->setObjectName(QStringLiteral("tvPools"));
    tvPools->setHeaderLabels({QStringLiteral("Сеть"), QStringLiteral("Пул"), QStringLiteral("Маршрутизатор"),
                              QStringLiteral("Маска"), QStringLiteral("DNS"), QStringLiteral("Подсеть")});
    layout->addWidget(tvPools);
    connect(btnNew, &QPushButton::clicked, this, [this] { NewPool(false); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { NewPool(true); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditPool(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeletePool(); });
    connect(tvPools, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Nothing is current in the new tree, so this first call disables copy, edit and delete. It
    // reads tvPools and the buttons, which therefore have to exist by now.
    UpdateActions();
}

void TframeIPPoolNames::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
}

void TframeIPPoolNames::UpdateActions()
{
    const bool current = CurrentId() > 0;
    btnCopy->setEnabled(current);
    btnEdit->setEnabled(current);
    btnDelete->setEnabled(current);
}

void TframeIPPoolNames::Refresh()
{
    // Taken before the tree is cleared, since the id is read from the current row.
    const qint64 current = CurrentId();
    FPools = LoadIPPools(FDB);
    // Filtering comes before the tree is computed, so the nesting is worked out among the shown
    // pools alone.
    if (FAccept) {
        QList<TIPPool> shown;
        for (const TIPPool &p : FPools)
            if (FAccept(p.Id))
                shown << p;
        FPools = shown;
    }
    // nodes[i] describes FPools[i]; fill relies on the two lists keeping the same indexes.
    std::vector<TIPPoolNode> nodes;
    for (const TIPPool &p : FPools) {
        TIPPoolNode n;
        n.Id = p.Id;
        n.RouterIp = p.RouterIp;
        n.SubnetIp = p.SubnetIp;
        n.Mask = p.Mask;
        nodes.push_back(n);
    }
    // Sets Net and Pid in the nodes and returns indexes in display order. Pools it leaves out of
    // the order are picked up by the last loop through the placed flags.
    const std::vector<int> order = ComputeIPPoolTree(nodes, true);
    tvPools->clear();
    std::map<qint64, QTreeWidgetItem *> items;
    std::vector<bool> placed(nodes.size(), false);
    auto fill = [&](int i, QTreeWidgetItem *AItem) {
        const TIPPool &p = FPools[i];
        AItem->setText(colNet, nodes[i].Net);
        AItem->setText(colName, p.Name);
        AItem->setText(colRouter, p.RouterIp);
        AItem->setText(colMask, p.Mask);
        AItem->setText(colDns, p.DnsIp);
        AItem->setText(colSubnet, p.SubnetIp);
        AItem->setData(0, Qt::UserRole, p.Id);
        if (!p.IsActive)
            for (int c = 0; c < tvPools->columnCount(); ++c)
                AItem->setForeground(c, QColor(Qt::gray));
        items[p.Id] = AItem;
        placed[i] = true;
    };
    for (int i : order) {
        // A parent is found only if its row was made earlier in the order. With order {2, 0} and
        // nodes[0].Pid equal to the id of FPools[2], row 2 is made at the top level and row 0
        // beneath it. With no Pid, or an unknown one, the row goes to the top level.
        auto it = nodes[i].Pid ? items.find(nodes[i].Pid) : items.end();
        fill(i, it != items.end() ? new QTreeWidgetItem(it->second) : new QTreeWidgetItem(tvPools));
    }
    // Pools without a network stay outside the tree, at its end.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!placed[i])
            fill(int(i), new QTreeWidgetItem(tvPools));
    tvPools->expandAll();
    for (int c = 0; c < tvPools->columnCount(); ++c)
        tvPools->resizeColumnToContents(c);
    // Puts the selection back by id, as the old items are gone; if that pool has vanished, the
    // first row becomes current.
    SetCurrentId(current);
    // Called directly because an empty tree has no row to make current, and the buttons must still
    // be switched off.
    UpdateActions();
}

qint64 TframeIPPoolNames::CurrentId() const
{
    const QTreeWidgetItem *i = tvPools->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

QTreeWidgetItem *TframeIPPoolNames::ItemOf(qint64 AId) const
{
    for (QTreeWidgetItemIterator it(tvPools); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == AId)
            return *it;
    return nullptr;
}

void TframeIPPoolNames::SetCurrentId(qint64 AId)
{
    if (QTreeWidgetItem *i = ItemOf(AId))
        tvPools->setCurrentItem(i);
    else if (tvPools->topLevelItemCount() > 0)
        tvPools->setCurrentItem(tvPools->topLevelItem(0));
}

void TframeIPPoolNames::NewPool(bool AsCopy)
{
    TIPPool p;
    if (AsCopy) {
        for (const TIPPool &q : FPools)
            if (q.Id == CurrentId())
                p = q;
        // Id 0 makes the editor treat the copied values as a new pool instead of overwriting the
        // original.
        p.Id = 0;
    }
    TfrmIPPoolName f(this);
    f.Setup(FDB, p);
    if (f.exec() != QDialog::Accepted)
        return;
    // The new pool has a row only after the re-read, so the selection has to follow it.
    Refresh();
    SetCurrentId(f.Pool().Id);
}

void TframeIPPoolNames::EditPool()
{
    const qint64 id = CurrentId();
    for (const TIPPool &p : FPools)
        if (p.Id == id) {
            TfrmIPPoolName f(this);
            f.Setup(FDB, p);
            if (f.exec() == QDialog::Accepted)
                Refresh();
            // The loop must end here: Refresh has replaced FPools, which both the loop and p refer
            // to.
            return;
        }
}

void TframeIPPoolNames::DeletePool()
{
    const qint64 id = CurrentId();
    if (id <= 0 || MsgConfirm(this, QStringLiteral("Вы действительно хотите удалить запись?"), MB_YESNO) != IDYES)
        return;
    try {
        DeleteIPPool(FDB, id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Runs after a failed deletion too, so the tree shows what the database really holds.
    Refresh();
}

TframeIPPoolNames *ShowIPPoolNames(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // The window deletes itself on closing, which resets the QPointer, and the next call builds a
    // new one. While it is open, a call only brings it to the front, without a re-read.
    static QPointer<TframeIPPoolNames> window;
    if (!window) {
        window = new TframeIPPoolNames(AMainWindow);
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Setup(ADB);
        window->Refresh();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// ---- the picker ----

TfrmChooseIPPool::TfrmChooseIPPool(QWidget *Parent, TbuDBConnection *ADB, std::function<bool(qint64)> AAccept)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmChooseIPPool"));
    setWindowTitle(QStringLiteral("Выбор пула IP-адресов"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    Frame = new TframeIPPoolNames(this);
    Frame->Setup(ADB);
    Frame->SetFilter(std::move(AAccept));
    layout->addWidget(Frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChooseIPPool::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmChooseIPPool::reject);
    connect(Frame->tvPools, &QTreeWidget::itemDoubleClicked, this, &TfrmChooseIPPool::accept);
    layout->addWidget(buttons);
    // Comes after Setup and SetFilter, as it needs the connection and must already apply the
    // filter.
    Frame->Refresh();
}

void TfrmChooseIPPool::accept()
{
    // OK and a double click both end here. Without a current pool the dialog stays open; an id
    // above 0 always closes it, so cancelling leaves FChosen at 0.
    FChosen = Frame->CurrentId();
    if (FChosen > 0)
        QDialog::accept();
}
