// The usage-record source dialog.
#include "source_card_form.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

TfrmSource::TfrmSource(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSource"));
    resize(700, 420);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *form = new QFormLayout(tsMain);
    lblServiceClass = new QLabel;
    QFont bold = lblServiceClass->font();
    bold.setBold(true);
    lblServiceClass->setFont(bold);
    form->addRow(QStringLiteral("Класс услуг:"), lblServiceClass);
    edName = new QLineEdit;
    edName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("Название:"), edName);
    edSource = new QLineEdit;
    edSource->setObjectName(QStringLiteral("edSource"));
    edSource->setToolTip(QStringLiteral("Код источника"));
    form->addRow(QStringLiteral("Код:"), edSource);
    cmbProtocol = new QComboBox;
    cmbProtocol->setObjectName(QStringLiteral("cmbProtocol"));
    form->addRow(QStringLiteral("Протокол:"), cmbProtocol);
    edBeginDate = new QDateTimeEdit;
    edBeginDate->setObjectName(QStringLiteral("edBeginDate"));
    edBeginDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edBeginDate->setCalendarPopup(true);
    form->addRow(QStringLiteral("Дата начала опроса:"), edBeginDate);
    chkIsActive = new QCheckBox(QStringLiteral("Активен"));
    chkIsActive->setObjectName(QStringLiteral("chkIsActive"));
    form->addRow(QString(), chkIsActive);
    chkIsVirtual = new QCheckBox(QStringLiteral("Виртуальный"));
    chkIsVirtual->setObjectName(QStringLiteral("chkIsVirtual"));
    form->addRow(QString(), chkIsVirtual);
    PageControl->addTab(tsMain, QStringLiteral("Основные"));

    tsAlarm = new QWidget;
    tsAlarm->setObjectName(QStringLiteral("tsAlarm"));
    auto *alarm = new QFormLayout(tsAlarm);
    edMinPeriodAlert = new QSpinBox;
    edMinPeriodAlert->setObjectName(QStringLiteral("edMinPeriodAlert"));
    edMinPeriodAlert->setRange(0, 1000000);
    edMinPeriodAlert->setToolTip(QStringLiteral("Алармировать, если задержка записи N минут; если 0, то не алармировать"));
    alarm->addRow(QStringLiteral("Задержка записей, мин:"), edMinPeriodAlert);
    PageControl->addTab(tsAlarm, QStringLiteral("Проверка/результаты тарификации"));

    tsIPPoolNames = new QWidget;
    tsIPPoolNames->setObjectName(QStringLiteral("tsIPPoolNames"));
    auto *pools = new QVBoxLayout(tsIPPoolNames);
    tvIPPools = new QTreeWidget;
    tvIPPools->setObjectName(QStringLiteral("tvIPPools"));
    tvIPPools->setHeaderLabels({QStringLiteral("Сеть"), QStringLiteral("Пул"), QStringLiteral("Маршрутизатор"),
                                QStringLiteral("Маска"), QStringLiteral("DNS")});
    pools->addWidget(tvIPPools);

    tsACLTemplates = new QWidget;
    tsACLTemplates->setObjectName(QStringLiteral("tsACLTemplates"));
    auto *acl = new QVBoxLayout(tsACLTemplates);
    lvACLTemplates = new QTreeWidget;
    lvACLTemplates->setObjectName(QStringLiteral("frameACLTemplates1"));
    lvACLTemplates->setHeaderLabels({QStringLiteral("Шаблон")});
    acl->addWidget(lvACLTemplates);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSource::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSource::reject);
    layout->addWidget(buttons);
    connect(cmbProtocol, &QComboBox::currentIndexChanged, this, [this] { ProtocolChanged(); });
}

void TfrmSource::Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AServiceClass)
{
    FDB = ADB;
    FCard = TSourceCard();
    FInserting = !(ASourceId > 0 && LoadSourceCard(ADB, ASourceId, FCard));
    if (FInserting)
        FCard.ServiceClass = AServiceClass;
    setWindowTitle(FInserting ? QStringLiteral("Источник: создание") : QStringLiteral("Источник: ") + FCard.Name);
    lblServiceClass->setText(
        ADB->Select(QStringLiteral("select coalesce(max(name), :1) from service_classes where service_class = :1"),
                    QVariantList{FCard.ServiceClass})
            .toString());
    edName->setText(FCard.Name);
    edSource->setText(FCard.Source);
    {
        const QSignalBlocker block(cmbProtocol);
        cmbProtocol->clear();
        // Only the protocols of the source's class are offered.
        std::unique_ptr<TbuDBRecords> r =
            ADB->Select(QStringLiteral("select protocol, name from protocols where service_class = :1 order by name"),
                        TbuDBQueryOptions(), QVariantList{FCard.ServiceClass});
        for (; !r->Eof(); r->Next())
            cmbProtocol->addItem(r->GetAsString(1), r->GetAsString(0).trimmed());
        cmbProtocol->setCurrentIndex(cmbProtocol->findData(FCard.Protocol));
    }
    edBeginDate->setDateTime(FCard.BeginDate.isValid() ? FCard.BeginDate : QDateTime(QDate::currentDate(), QTime()));
    chkIsActive->setChecked(FCard.IsActive);
    chkIsVirtual->setChecked(FCard.IsVirtual);
    edMinPeriodAlert->setValue(FCard.MinPeriodAlert.toInt());
    SetPageVisible(tsACLTemplates, QStringLiteral("Шаблоны ACL"),
                   SourceACLPageVisible(ADB, FInserting, FCard.ServiceClass, FCard.Protocol));
    ProtocolChanged();
    LoadTemplates();
    PageControl->setCurrentIndex(0);
    edName->setFocus();
}

void TfrmSource::SetPageVisible(QWidget *APage, const QString &ACaption, bool AVisible)
{
    const int index = PageControl->indexOf(APage);
    if (AVisible && index < 0)
        PageControl->addTab(APage, ACaption);
    else if (!AVisible && index >= 0)
        PageControl->removeTab(index);
}

void TfrmSource::ProtocolChanged()
{
    if (!FDB)
        return;
    const QString protocol = cmbProtocol->currentData().toString();
    const bool visible = SourceIPPoolsPageVisible(FInserting, true, FCard.ServiceClass, protocol);
    SetPageVisible(tsIPPoolNames, QStringLiteral("Пулы IP-адресов"), visible);
    if (visible && tvIPPools->topLevelItemCount() == 0)
        LoadPools();
}

void TfrmSource::LoadPools()
{
    tvIPPools->clear();
    std::vector<TIPPoolNode> pools;
    std::vector<QStringList> texts;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select p.ip_pool_name_id, p.ip_pool_name, p.router_ip, p.mask, p.dns_ip, p.subnet_ip"
                       " from sources_ip_pool_names sip join ip_pool_names p on p.ip_pool_name_id = sip.ip_pool_name_id"
                       " where sip.source_id = :1"),
        TbuDBQueryOptions(), QVariantList{FCard.SourceId});
    for (; !r->Eof(); r->Next()) {
        TIPPoolNode p;
        p.Id = r->GetAsInteger(0);
        p.RouterIp = r->GetAsString(2);
        p.Mask = r->GetAsString(3);
        p.SubnetIp = r->GetAsString(5);
        pools.push_back(p);
        texts.push_back({r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4)});
    }
    const std::vector<int> order = ComputeIPPoolTree(pools, true);
    std::map<qint64, QTreeWidgetItem *> items;
    std::vector<bool> placed(pools.size(), false);
    for (int i : order) {
        QTreeWidgetItem *parent = pools[i].Pid ? items[pools[i].Pid] : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvIPPools);
        item->setText(0, pools[i].Net);
        for (int c = 0; c < 4; ++c)
            item->setText(c + 1, texts[i][c]);
        items[pools[i].Id] = item;
        placed[i] = true;
    }
    // Pools without a network stay outside the tree, at its end.
    for (size_t i = 0; i < pools.size(); ++i)
        if (!placed[i]) {
            auto *item = new QTreeWidgetItem(tvIPPools);
            for (int c = 0; c < 4; ++c)
                item->setText(c + 1, texts[i][c]);
        }
    tvIPPools->expandAll();
    for (int c = 0; c < tvIPPools->columnCount(); ++c)
        tvIPPools->resizeColumnToContents(c);
}

void TfrmSource::LoadTemplates()
{
    lvACLTemplates->clear();
    if (FCard.SourceId <= 0)
        return;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select name from acl_templates where source_id = :1 order by name"), TbuDBQueryOptions(),
        QVariantList{FCard.SourceId});
    for (; !r->Eof(); r->Next())
        new QTreeWidgetItem(lvACLTemplates, QStringList{r->GetAsString(0)});
}

bool TfrmSource::Save()
{
    TSourceCard card = FCard;
    card.Name = edName->text().trimmed();
    card.Source = edSource->text().trimmed();
    card.Protocol = cmbProtocol->currentData().toString();
    card.BeginDate = edBeginDate->dateTime();
    card.IsActive = chkIsActive->isChecked();
    card.IsVirtual = chkIsVirtual->isChecked();
    card.MinPeriodAlert = edMinPeriodAlert->value() > 0 ? QVariant(qint64(edMinPeriodAlert->value())) : QVariant();
    QString missing;
    QWidget *focus = nullptr;
    if (card.Name.isEmpty())
        missing = QStringLiteral("Название"), focus = edName;
    else if (card.Source.isEmpty())
        missing = QStringLiteral("Код"), focus = edSource;
    else if (card.Protocol.isEmpty())
        missing = QStringLiteral("Протокол"), focus = cmbProtocol;
    if (focus) {
        MsgError(this, QStringLiteral("Укажите \"%1\"").arg(missing));
        focus->setFocus();
        return false;
    }
    try {
        SaveSourceCard(FDB, card);
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        MsgError(this, own ? own->Message() : QString::fromLocal8Bit(e.what()));
        return false;
    }
    FCard = card;
    return true;
}

void TfrmSource::accept()
{
    if (Save())
        QDialog::accept();
}

void RegisterSourceClasses()
{
    TbvxClassRegistry::Register<TfrmSource>(QStringLiteral("TfrmSource"));
}
