#include "zones/zone_schemes_dlg.h"

#include "zones/zpc_man_shared.h"

#include "base/db_connection.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void FillChoices(QComboBox *C, const QList<TZoneChoice> &Items, const QString &Chosen)
{
    C->addItem(u"( нет )"_qs, QString());
    for (const TZoneChoice &i : Items)
        C->addItem(i.Name, i.Value);
    C->setCurrentIndex(std::max(C->findData(Chosen), 0));
}

} // namespace

TfrmZoneScheme::TfrmZoneScheme(TbuDBConnection *ADB, const TZoneScheme &AScheme, QWidget *AParent)
    : QDialog(AParent), FId(AScheme.Id)
{
    setWindowTitle(u"Схема зон"_qs);
    auto *form = new QFormLayout(this);
    edName = new QLineEdit(AScheme.Name, this);
    edName->setMaxLength(256);
    form->addRow(u"Название схемы:"_qs, edName);
    cmbGrid = new QComboBox(this);
    cmbOperator = new QComboBox(this);
    cmbServiceClass = new QComboBox(this);
    FillChoices(cmbGrid, TZoneSchemes::Grids(ADB), AScheme.GridId > 0 ? QString::number(AScheme.GridId) : QString());
    FillChoices(cmbOperator, TZoneSchemes::Operators(ADB), AScheme.OperCode);
    FillChoices(cmbServiceClass, TZoneRoutines::ServiceClassChoices(ADB), AScheme.ServiceClass);
    form->addRow(u"Сетка кодов:"_qs, cmbGrid);
    form->addRow(u"Оператор:"_qs, cmbOperator);
    // Without a class of its own the scheme takes its code grid's.
    cmbServiceClass->setToolTip(u"Без класса услуг схема берёт класс своей сетки кодов"_qs);
    form->addRow(u"Класс услуг:"_qs, cmbServiceClass);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A scheme has a name.
    const auto check = [this] { btnOk->setEnabled(!edName->text().trimmed().isEmpty()); };
    connect(edName, &QLineEdit::textChanged, this, check);
    check();
    resize(420, sizeHint().height());
}

TZoneScheme TfrmZoneScheme::Scheme() const
{
    TZoneScheme s;
    s.Id = FId;
    s.Name = edName->text().trimmed();
    s.GridId = cmbGrid->currentData().toString().toLongLong();
    s.OperCode = cmbOperator->currentData().toString();
    s.ServiceClass = cmbServiceClass->currentData().toString();
    return s;
}

TfrmZoneSchemes::TfrmZoneSchemes(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setWindowTitle(u"Схемы тарифных зон"_qs);
    auto *l = new QVBoxLayout(this);
    tvSchemes = new QTreeWidget(this);
    tvSchemes->setObjectName(u"tvSchemes"_qs);
    tvSchemes->setRootIsDecorated(false);
    tvSchemes->setHeaderLabels({u"Название схемы"_qs, u"Сетка кодов"_qs, u"Оператор"_qs, u"Класс услуг"_qs, u"Зон"_qs});
    l->addWidget(tvSchemes, 1);
    auto *row = new QHBoxLayout;
    const auto button = [&](QPushButton *&B, const QString &Text, void (TfrmZoneSchemes::*Run)()) {
        B = new QPushButton(Text, this);
        row->addWidget(B);
        connect(B, &QPushButton::clicked, this, [this, Run] { (this->*Run)(); });
    };
    button(btnAdd, u"Добавить..."_qs, &TfrmZoneSchemes::AddScheme);
    button(btnEdit, u"Изменить..."_qs, &TfrmZoneSchemes::EditScheme);
    button(btnDelete, u"Удалить"_qs, &TfrmZoneSchemes::DeleteScheme);
    row->addStretch(1);
    auto *close = new QPushButton(u"Закрыть"_qs, this);
    row->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    l->addLayout(row);
    connect(tvSchemes, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(tvSchemes, &QTreeWidget::itemDoubleClicked, this, [this] { EditScheme(); });
    resize(640, 360);
    Refresh();
}

void TfrmZoneSchemes::Refresh()
{
    const qint64 keep = CurrentId();
    tvSchemes->clear();
    try {
        FRows = TZoneSchemes::List(FDB);
    } catch (const std::exception &e) {
        FRows.clear();
        Failed(e);
    }
    for (int i = 0; i < FRows.size(); ++i) {
        const TZoneSchemeRow &s = FRows.at(i);
        auto *item = new QTreeWidgetItem({s.Name, s.GridName, s.OperName, s.ServiceClassName, QString::number(s.Zones)});
        item->setData(0, Qt::UserRole, i);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        tvSchemes->addTopLevelItem(item);
    }
    for (int c = 0; c < tvSchemes->columnCount(); ++c)
        tvSchemes->resizeColumnToContents(c);
    if (!(keep && GoToId(keep)) && tvSchemes->topLevelItemCount() > 0)
        tvSchemes->setCurrentItem(tvSchemes->topLevelItem(0));
    UpdateActions();
}

qint64 TfrmZoneSchemes::CurrentId() const
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    return i ? FRows.value(i->data(0, Qt::UserRole).toInt()).Id : 0;
}

bool TfrmZoneSchemes::GoToId(qint64 AId)
{
    for (int r = 0; r < tvSchemes->topLevelItemCount(); ++r)
        if (FRows.value(tvSchemes->topLevelItem(r)->data(0, Qt::UserRole).toInt()).Id == AId) {
            tvSchemes->setCurrentItem(tvSchemes->topLevelItem(r));
            return true;
        }
    return false;
}

void TfrmZoneSchemes::UpdateActions()
{
    btnEdit->setEnabled(CurrentId() > 0);
    btnDelete->setEnabled(CurrentId() > 0);
}

void TfrmZoneSchemes::AddScheme()
{
    Edit(TZoneScheme{});
}

void TfrmZoneSchemes::EditScheme()
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    if (i)
        Edit(FRows.value(i->data(0, Qt::UserRole).toInt()));
}

void TfrmZoneSchemes::Edit(const TZoneScheme &S)
{
    try {
        TfrmZoneScheme editor(FDB, S, this);
        // Refused saves keep the editor open with what was typed.
        for (;;) {
            if (!(OnEditor ? OnEditor(&editor) : editor.exec() == QDialog::Accepted))
                return;
            try {
                const qint64 id = TZoneSchemes::Save(FDB, editor.Scheme());
                Refresh();
                GoToId(id);
                return;
            } catch (const std::exception &e) {
                Failed(e);
                if (OnEditor)
                    return;
            }
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZoneSchemes::DeleteScheme()
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    if (!i)
        return;
    const TZoneSchemeRow s = FRows.value(i->data(0, Qt::UserRole).toInt());
    const QString q = u"Удалить схему зон \"%1\"?"_qs.arg(s.Name);
    if (!(OnConfirm ? OnConfirm(q) : MsgConfirm(this, q, MB_OKCANCEL) == IDOK))
        return;
    try {
        TZoneSchemes::Delete(FDB, s.Id);
    } catch (const std::exception &e) {
        Failed(e);
    }
    Refresh();
}

void TfrmZoneSchemes::Failed(const std::exception &E)
{
    if (OnError)
        OnError(zpc_detail::ErrorText(E));
    else
        ErrorDlg(this, zpc_detail::ErrorText(E), {bvx_mbOK});
}
