// The service group chooser of the reference editors.
#include "clientcard/ref_editors_choosers.h"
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

// The box's accepted signal is tied to the virtual QDialog::accept, so in a dialog that overrides
// accept, as TfrmSelectSrvGroup does, OK runs the override and the dialog may refuse to close.
QDialogButtonBox *OkCancel(QDialog *ADialog, QVBoxLayout *ALayout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    ALayout->addWidget(buttons);
    return buttons;
}

// Column 0 of a group line holds the group's id under this role. Client and contract lines are
// given none, so reading the role there yields 0, which is how the code tells them from groups.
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
    // The first Refresh finds no current line to put back, so the preselected group has to be set
    // after the tree is filled.
    SetCurrentId(AChoice.SelectedId);
}

void TfrmSelectSrvGroup::Refresh(const QString &AFind)
{
    // Taken before clear destroys the items; the same group is made current again below if the new
    // search still holds it.
    const qint64 current = CurrentId();
    tvGroups->clear();
    const QList<TServiceGroupChoiceRow> rows = TServiceGroupData::Choices(
        FDB, {FChoice.ServiceClasses, FChoice.ClientId, true, AFind.trimmed()});
    // Rows are hung under shared nodes by id, so they need not arrive sorted. Two groups of
    // contract 7 make one client line, one contract line and two group lines: the reference into
    // the map is null for the first row and already filled for the second.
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

// An id of 0 or less matches nothing, otherwise it would land on the first client line, which also
// reads as 0. On false the current line stays as it was.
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
    // Set after the checks above have passed; a refused OK leaves the 0 from the start of the
    // method, so ChosenId gives no group that failed them.
    FChosen = id;
    QDialog::accept();
}

// On cancel AServiceGroupId keeps the caller's value.
bool SelectServiceGroup(QWidget *AOwner, TbuDBConnection *ADB, const TSrvGroupChoice &AChoice, qint64 &AServiceGroupId)
{
    TfrmSelectSrvGroup f(AOwner, ADB, AChoice);
    if (f.exec() != QDialog::Accepted)
        return false;
    AServiceGroupId = f.ChosenId();
    return true;
}
