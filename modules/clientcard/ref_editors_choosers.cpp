// The service group and phone code choosers of the reference editors.
#include "clientcard/ref_editors_choosers.h"

#include "base/db_connection.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <map>

namespace {

QDialogButtonBox *OkCancel(QDialog *ADialog, QVBoxLayout *ALayout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    ALayout->addWidget(buttons);
    return buttons;
}

constexpr int kIdRole = Qt::UserRole;

} // namespace

// ---- service groups ----

TfrmSelectSrvGroup::TfrmSelectSrvGroup(QWidget *Parent, TbuDBConnection *ADB, const TSrvGroupChoice &AChoice)
    : QDialog(Parent), FDB(ADB), FChoice(AChoice)
{
    setObjectName(QStringLiteral("frmSelectSrvGroup"));
    setWindowTitle(QStringLiteral("Выбор клиента"));
    resize(560, 440);
    auto *layout = new QVBoxLayout(this);
    edFind = new QLineEdit;
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Поиск по клиенту, договору или группе"));
    edFind->setClearButtonEnabled(true);
    layout->addWidget(edFind);
    tvGroups = new QTreeWidget;
    tvGroups->setObjectName(QStringLiteral("tvGroups"));
    tvGroups->setHeaderLabels({QStringLiteral("Клиент / договор / группа услуг"), QStringLiteral("Класс услуг")});
    tvGroups->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(tvGroups);
    OkCancel(this, layout);
    connect(edFind, &QLineEdit::returnPressed, this, [this] { Refresh(edFind->text()); });
    connect(tvGroups, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *I) {
        if (I->data(0, kIdRole).toLongLong() > 0)
            accept();
    });
    Refresh();
    SetCurrentId(AChoice.SelectedId);
}

void TfrmSelectSrvGroup::Refresh(const QString &AFind)
{
    const qint64 current = CurrentId();
    tvGroups->clear();
    // Each bind name is one value, however often the text uses it.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select sg.service_group_id, coalesce(sg.name, '#' || sg.service_group_id), sg.service_class,"
                       " cc.contract_id, coalesce(cc.ident, '#' || cc.contract_id), c.client_id,"
                       " coalesce(c.code || ' ', '') || coalesce(c.name, ''), coalesce(sc.name, sg.service_class)"
                       " from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                       " join clients c on c.client_id = cc.client_id"
                       " left join service_classes sc on sc.service_class = sg.service_class"
                       " where (coalesce(:classes, '') = '' or strpos(:classes, sg.service_class) > 0)"
                       " and (:client <= 0 or c.client_id = :client)"
                       " and (:with_parent = 1 or sg.inner_par_service_group_id is null)"
                       " and (coalesce(:find, '') = '' or strpos(lower(coalesce(c.name, '') || ' ' || coalesce(c.code, '') || ' '"
                       " || coalesce(cc.ident, '') || ' ' || coalesce(sg.name, '')), lower(:find)) > 0)"
                       " order by 7, c.client_id, 5, cc.contract_id, 2, sg.service_group_id"),
        TbuDBQueryOptions(),
        QVariantList{FChoice.ServiceClasses, FChoice.ClientId, qint64(FChoice.AllowWithParent), AFind.trimmed()});
    std::map<qint64, QTreeWidgetItem *> clients, contracts;
    for (; !r->Eof(); r->Next()) {
        const qint64 clientId = r->GetAsInteger(5), contractId = r->GetAsInteger(3);
        QTreeWidgetItem *&client = clients[clientId];
        if (!client)
            client = new QTreeWidgetItem(tvGroups, QStringList{r->GetAsString(6).trimmed()});
        QTreeWidgetItem *&contract = contracts[contractId];
        if (!contract)
            contract = new QTreeWidgetItem(client, QStringList{r->GetAsString(4)});
        auto *group = new QTreeWidgetItem(contract, QStringList{r->GetAsString(1), r->GetAsString(7)});
        group->setData(0, kIdRole, r->GetAsInteger(0));
    }
    tvGroups->expandAll();
    SetCurrentId(current);
}

qint64 TfrmSelectSrvGroup::CurrentId() const
{
    const QTreeWidgetItem *i = tvGroups->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

bool TfrmSelectSrvGroup::SetCurrentId(qint64 AId)
{
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if (AId > 0 && (*it)->data(0, kIdRole).toLongLong() == AId) {
            tvGroups->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TfrmSelectSrvGroup::accept()
{
    // Only a service group is an answer; a client or contract line is not.
    FChosen = CurrentId();
    if (FChosen > 0)
        QDialog::accept();
}

bool SelectServiceGroup(QWidget *AOwner, TbuDBConnection *ADB, const TSrvGroupChoice &AChoice, qint64 &AServiceGroupId)
{
    TfrmSelectSrvGroup f(AOwner, ADB, AChoice);
    if (f.exec() != QDialog::Accepted)
        return false;
    AServiceGroupId = f.ChosenId();
    return true;
}

// ---- phone codes ----

TfrmSelectPhoneCodes::TfrmSelectPhoneCodes(QWidget *Parent, TbuDBConnection *ADB, qint64 ASelected,
                                           const QString &AFindCode)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectPhoneCodes"));
    setWindowTitle(QStringLiteral("Выбор кода"));
    resize(520, 480);
    auto *layout = new QVBoxLayout(this);
    edFind = new QLineEdit;
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Код или название"));
    edFind->setClearButtonEnabled(true);
    layout->addWidget(edFind);
    tvCodes = new QTreeWidget;
    tvCodes->setObjectName(QStringLiteral("tvCodes"));
    tvCodes->setHeaderLabels({QStringLiteral("Направление"), QStringLiteral("Код"), QStringLiteral("Полный код")});
    tvCodes->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(tvCodes);
    OkCancel(this, layout);
    connect(edFind, &QLineEdit::returnPressed, this, [this] { Find(edFind->text()); });
    connect(tvCodes, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select phone_code_id, par_phone_code_id, coalesce(phone_code_name, full_phone_code),"
                       " phone_code, full_phone_code from phone_codes order by full_phone_code, phone_code_id"),
        TbuDBQueryOptions(), QVariantList{});
    struct TRow
    {
        qint64 Id, Parent;
        QStringList Texts;
    };
    std::vector<TRow> rows;
    for (; !r->Eof(); r->Next())
        rows.push_back({r->GetAsInteger(0), r->IsNull(1) ? 0 : r->GetAsInteger(1),
                        {r->GetAsString(2), r->GetAsString(3), r->GetAsString(4)}});
    std::map<qint64, QTreeWidgetItem *> items;
    for (const TRow &row : rows) {
        auto *i = new QTreeWidgetItem(row.Texts);
        i->setData(0, kIdRole, row.Id);
        items[row.Id] = i;
    }
    // A code whose parent is not there stands at the top.
    for (const TRow &row : rows) {
        auto parent = row.Parent ? items.find(row.Parent) : items.end();
        if (parent != items.end() && parent->second != items[row.Id])
            parent->second->addChild(items[row.Id]);
        else
            tvCodes->addTopLevelItem(items[row.Id]);
    }
    if (!SetCurrentId(ASelected) && !AFindCode.isEmpty())
        Find(AFindCode);
}

QTreeWidgetItem *TfrmSelectPhoneCodes::ItemOf(qint64 AId) const
{
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId)
            return *it;
    return nullptr;
}

bool TfrmSelectPhoneCodes::SetCurrentId(qint64 AId)
{
    QTreeWidgetItem *i = AId > 0 ? ItemOf(AId) : nullptr;
    if (!i)
        return false;
    for (QTreeWidgetItem *p = i->parent(); p; p = p->parent())
        p->setExpanded(true);
    tvCodes->setCurrentItem(i);
    tvCodes->scrollToItem(i);
    return true;
}

bool TfrmSelectPhoneCodes::Find(const QString &AText)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return false;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->text(2).startsWith(text) || (*it)->text(1) == text
            || (*it)->text(0).contains(text, Qt::CaseInsensitive))
            return SetCurrentId((*it)->data(0, kIdRole).toLongLong());
    return false;
}

void TfrmSelectPhoneCodes::accept()
{
    FChosen.clear();
    for (QTreeWidgetItem *i : tvCodes->selectedItems())
        FChosen << i->data(0, kIdRole).toLongLong();
    if (FChosen.isEmpty() && tvCodes->currentItem())
        FChosen << tvCodes->currentItem()->data(0, kIdRole).toLongLong();
    QDialog::accept();
}
