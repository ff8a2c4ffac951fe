// The service group and phone code choosers of the reference editors.
#include "clientcard/ref_editors_choosers.h"
#include "clientcard/data/phone_code_choices.h"
#include "clientcard/data/service_group_data.h"

#include "base/db_connection.h"
#include "ui/message_dialog.h"

#include <QApplication>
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
    const QList<TServiceGroupChoiceRow> rows = TServiceGroupData::Choices(
        FDB, {FChoice.ServiceClasses, FChoice.ClientId, true, AFind.trimmed()});
    std::map<qint64, QTreeWidgetItem *> clients, contracts;
    for (const TServiceGroupChoiceRow &r : rows) {
        QTreeWidgetItem *&client = clients[r.ClientId];
        if (!client)
            client = new QTreeWidgetItem(tvGroups, QStringList{r.ClientText.trimmed()});
        QTreeWidgetItem *&contract = contracts[r.ContractId];
        if (!contract)
            contract = new QTreeWidgetItem(client, QStringList{r.ContractIdent});
        auto *group = new QTreeWidgetItem(contract, QStringList{r.Name, r.ServiceClassName});
        group->setData(0, kIdRole, r.Id);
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
    // Only a service group is an answer; a client or contract line is not. The group is read
    // again: it may have gone or moved under another group since the tree was read.
    FChosen = 0;
    const qint64 id = CurrentId();
    if (id <= 0) {
        ErrorDlg(this, QStringLiteral("Выберите группу услуг"), {bvx_mbOK});
        return;
    }
    bool found = false;
    const bool hasParent = TServiceGroupData::HasParent(FDB, id, found);
    if (!found) {
        ErrorDlg(this, QStringLiteral("Группа #%1 не найдена").arg(id), {bvx_mbOK});
        return;
    }
    if (!FChoice.AllowWithParent && hasParent) {
        ErrorDlg(this, QStringLiteral("Выбранная группа имеет родительскую группу"), {bvx_mbOK});
        return;
    }
    FChosen = id;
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

    struct TRow
    {
        qint64 Id, Parent;
        QStringList Texts;
    };
    std::vector<TRow> rows;
    for (const TPhoneCodeChoiceRow &r : PhoneCodeChoices(ADB))
        rows.push_back({r.Id, r.ParentId, {r.Name, r.Code, r.FullCode}});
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
