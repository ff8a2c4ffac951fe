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

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QVariant TextOrNull(const QString &AText)
{
    const QString t = AText.trimmed();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

enum { colNet, colName, colRouter, colMask, colDns, colSubnet };

} // namespace

QList<TIPPool> LoadIPPools(TbuDBConnection *ADB)
{
    QList<TIPPool> pools;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select ip_pool_name_id, ip_pool_name, router_ip, mask, dns_ip, subnet_ip, wire_type,"
                       " quarantine_period, is_active from ip_pool_names order by ip_pool_name_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TIPPool p;
        p.Id = r->GetAsInteger(0);
        p.Name = r->GetAsString(1);
        p.RouterIp = r->GetAsString(2);
        p.Mask = r->GetAsString(3);
        p.DnsIp = r->GetAsString(4);
        p.SubnetIp = r->GetAsString(5);
        p.WireType = r->GetAsString(6).trimmed();
        p.QuarantinePeriod = r->GetAsInteger(7);
        p.IsActive = r->GetAsInteger(8) != 0;
        pools << p;
    }
    return pools;
}

qint64 SaveIPPool(TbuDBConnection *ADB, const TIPPool &APool)
{
    if (APool.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите \"Название\""));
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    qint64 id = APool.Id;
    try {
        const QVariantList values{APool.Name.trimmed(), TextOrNull(APool.RouterIp), TextOrNull(APool.Mask),
                                  TextOrNull(APool.DnsIp), TextOrNull(APool.SubnetIp), TextOrNull(APool.WireType),
                                  APool.QuarantinePeriod > 0 ? QVariant(APool.QuarantinePeriod)
                                                             : QVariant(QMetaType(QMetaType::LongLong)),
                                  qint64(APool.IsActive)};
        if (id <= 0) {
            id = ADB->GetNextSequence(QStringLiteral("ip_pool_names_seq"));
            ADB->Execute(QStringLiteral("insert into ip_pool_names (ip_pool_name, router_ip, mask, dns_ip, subnet_ip,"
                                        " wire_type, quarantine_period, is_active, ip_pool_name_id, owner)"
                                        " values (:1, :2, :3, :4, :5, :6, :7, :8, :9, bvx_current_personal_id())"),
                         QVariantList(values) << id, {});
        } else {
            ADB->Execute(QStringLiteral("update ip_pool_names set ip_pool_name = :1, router_ip = :2, mask = :3,"
                                        " dns_ip = :4, subnet_ip = :5, wire_type = :6, quarantine_period = :7,"
                                        " is_active = :8, changed = localtimestamp(0),"
                                        " changer = bvx_current_personal_id() where ip_pool_name_id = :9"),
                         QVariantList(values) << id, {});
        }
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return id;
}

void DeleteIPPool(TbuDBConnection *ADB, qint64 AId)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        ADB->Execute(QStringLiteral("delete from ip_pool_names where ip_pool_name_id = :1"), QVariantList{AId}, {});
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// ---- the editor ----

TfrmIPPoolName::TfrmIPPoolName(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmIPPoolName"));
    resize(420, 300);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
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
    FPool = APool;
    setWindowTitle(APool.Id > 0 ? QStringLiteral("Пул IP-адресов: ") + APool.Name
                                : QStringLiteral("Пул IP-адресов: создание"));
    edName->setText(APool.Name);
    edSubnetIp->setText(APool.SubnetIp);
    edMask->setText(APool.Mask);
    edRouterIp->setText(APool.RouterIp);
    edDnsIp->setText(APool.DnsIp);
    cmbWireType->clear();
    cmbWireType->addItem(QString(), QString());
    std::unique_ptr<TbuDBRecords> r = ADB->Select(QStringLiteral("select wire_type, name from wire_types order by name"),
                                                  TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        cmbWireType->addItem(r->GetAsString(1), r->GetAsString(0).trimmed());
    cmbWireType->setCurrentIndex(std::max(0, cmbWireType->findData(APool.WireType)));
    edQuarantine->setValue(int(APool.QuarantinePeriod));
    chkIsActive->setChecked(APool.IsActive);
    edName->setFocus();
}

bool TfrmIPPoolName::Save()
{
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
    const qint64 current = CurrentId();
    FPools = LoadIPPools(FDB);
    if (FAccept) {
        QList<TIPPool> shown;
        for (const TIPPool &p : FPools)
            if (FAccept(p.Id))
                shown << p;
        FPools = shown;
    }
    std::vector<TIPPoolNode> nodes;
    for (const TIPPool &p : FPools) {
        TIPPoolNode n;
        n.Id = p.Id;
        n.RouterIp = p.RouterIp;
        n.SubnetIp = p.SubnetIp;
        n.Mask = p.Mask;
        nodes.push_back(n);
    }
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
    SetCurrentId(current);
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
        p.Id = 0;
    }
    TfrmIPPoolName f(this);
    f.Setup(FDB, p);
    if (f.exec() != QDialog::Accepted)
        return;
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
    Refresh();
}

TframeIPPoolNames *ShowIPPoolNames(QWidget *AMainWindow, TbuDBConnection *ADB)
{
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
    Frame->Refresh();
}

void TfrmChooseIPPool::accept()
{
    FChosen = Frame->CurrentId();
    if (FChosen > 0)
        QDialog::accept();
}
