// The chooser of a phone code (see the header).
#include "zones/phone_code_chooser.h"
#include "zones/data/phone_code_choices.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <map>
#include <vector>

namespace {

// The code's id sits in column 0 of its item; the lookups and accept() read it back from there.
constexpr int kIdRole = Qt::UserRole;

} // namespace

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
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept() is virtual, so OK runs this class's override, which fills FChosen before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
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
    // Items are made for all rows before any is attached, so a child may come ahead of its parent
    // in the list.
    std::map<qint64, QTreeWidgetItem *> items;
    for (const TRow &row : rows) {
        auto *i = new QTreeWidgetItem(row.Texts);
        i->setData(0, kIdRole, row.Id);
        items[row.Id] = i;
    }
    // A code whose parent is not there stands at the top.
    for (const TRow &row : rows) {
        // Parent 0 skips the lookup, an id that is not among the rows gives end() as well, and a
        // code named as its own parent is kept from becoming its own child.
        auto parent = row.Parent ? items.find(row.Parent) : items.end();
        if (parent != items.end() && parent->second != items[row.Id])
            parent->second->addChild(items[row.Id]);
        else
            tvCodes->addTopLevelItem(items[row.Id]);
    }
    // The digits are also tried when ASelected is 0, since SetCurrentId refuses ids below 1.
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

// Walks the tree from the top and stops at the first row that passes any of the three tests, so a
// name match higher up wins over an exact code further down, and the same text finds the same row
// again. With "495", a row of own code 495 and full code 8495 passes by its own code, though its
// full code does not start with the text.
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
    // With no row selected the current one is taken; when there is none either, the dialog still
    // closes with OK and Chosen() is empty.
    if (FChosen.isEmpty() && tvCodes->currentItem())
        FChosen << tvCodes->currentItem()->data(0, kIdRole).toLongLong();
    QDialog::accept();
}
