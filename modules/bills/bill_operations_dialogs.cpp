/*
 * Builds the dialogs with which document operations ask for their parameters or show documents,
 * and turns the controls back into plain values. Choices go into the controls in the constructors,
 * with their ids kept as item data or in a parallel list, and methods such as Params and
 * SaveCheckedRecords read them back once the dialog is accepted. What is done with the values is
 * left to the caller. The copy mode is kept in the global config between uses, and the information
 * page is loaded from the database while its dialog is constructed.
 */
#include "bills/bill_operations_dialogs.h"

#include "bills/data/bill_info.h"
#include "bills/data/bill_info_page.h"
#include "shell/html_pages_viewer.h"

#include "base/global_config.h"
#include "ground/exceptions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The button box belongs to ADialog, which deletes it. button() gives null for a button that was
// not asked for, hence the two checks. Close has the reject role in Qt, so it ends the dialog
// through the same connection as Cancel.
QDialogButtonBox *Buttons(QDialog *ADialog, QDialogButtonBox::StandardButtons AButtons)
{
    auto *b = new QDialogButtonBox(AButtons, ADialog);
    if (QPushButton *c = b->button(QDialogButtonBox::Cancel))
        c->setText(QStringLiteral("Отмена"));
    if (QPushButton *c = b->button(QDialogButtonBox::Close))
        c->setText(QStringLiteral("Закрыть"));
    QObject::connect(b, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    return b;
}

const QString kCopySection = QStringLiteral("frModeCopyBills");

} // namespace

TfrmDuplicateBillParams::TfrmDuplicateBillParams(const QList<TBillEdit::TChoice> &ATypes, qint64 ABillId,
                                                 const QList<TBillEdit::TChoice> &AGroups,
                                                 const QList<TBillOperations::TEntryChoice> &AEntries,
                                                 QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmDuplicateBillParams"));
    setWindowTitle(QStringLiteral("Параметры создания"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    cbDocType = new QComboBox(this);
    cbDocType->setObjectName(QStringLiteral("cbDocType"));
    for (const TBillEdit::TChoice &t : ATypes)
        cbDocType->addItem(t.Name, t.Id);
    f->addRow(QStringLiteral("Тип документа, в который будет скопирован текущий:"), cbDocType);
    edCreateDt = new QDateEdit(QDate::currentDate(), this);
    edCreateDt->setObjectName(QStringLiteral("edCreateDt"));
    edCreateDt->setCalendarPopup(true);
    edCreateDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Дата выставления:"), edCreateDt);
    v->addLayout(f);

    pnlSrvGroups = new QWidget(this);
    auto *gv = new QVBoxLayout(pnlSrvGroups);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->addWidget(new QLabel(QStringLiteral("Группа услуг, по которой формируется вторичный документ"), pnlSrvGroups));
    cbServiceGroup = new QComboBox(pnlSrvGroups);
    cbServiceGroup->setObjectName(QStringLiteral("cbServiceGroup"));
    // Id 0 in the first row stands for no restriction; Params recognises the row by its index and
    // then leaves ServiceGroupId untouched.
    cbServiceGroup->addItem(QStringLiteral("( все группы услуг )"), qint64(0));
    for (const TBillEdit::TChoice &g : AGroups)
        cbServiceGroup->addItem(g.Name, g.Id);
    gv->addWidget(cbServiceGroup);
    // Hiding the panel also takes its choice out of Params, which skips a panel that is not
    // visible.
    pnlSrvGroups->setVisible(!AGroups.isEmpty());
    v->addWidget(pnlSrvGroups);

    pnlBillEntries = new QWidget(this);
    auto *ev = new QVBoxLayout(pnlBillEntries);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->addWidget(new QLabel(QStringLiteral("Статьи родительского документа, которые попадут во вторичный"), pnlBillEntries));
    lstBillEntries = new QListWidget(pnlBillEntries);
    lstBillEntries->setObjectName(QStringLiteral("lstBillEntries"));
    for (const TBillOperations::TEntryChoice &e : AEntries) {
        auto *it = new QListWidgetItem(e.Name, lstBillEntries);
        it->setData(Qt::UserRole, e.Id);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // Entries start checked, so an untouched list excludes nothing.
        it->setCheckState(Qt::Checked);
    }
    lstBillEntries->setMaximumHeight(120);
    ev->addWidget(lstBillEntries);
    pnlBillEntries->setVisible(ABillId != 0 && !AEntries.isEmpty());
    v->addWidget(pnlBillEntries);
    v->addStretch();
    v->addWidget(Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    setMinimumWidth(460);
    adjustSize();
}

// Reads the controls after the dialog has closed, when isVisible would be false for them.
// isVisibleTo(this) tells instead whether a panel was hidden explicitly, so the choices survive
// the closing.
TBillOperations::TRefParams TfrmDuplicateBillParams::Params() const
{
    TBillOperations::TRefParams p;
    p.DocTypeId = cbDocType->currentData().toLongLong();
    const QDate d = edCreateDt->date().isValid() ? edCreateDt->date() : QDate::currentDate();
    p.CreateDt = d == QDate::currentDate() ? QDateTime::currentDateTime() : QDateTime(d, QTime(0, 0));
    if (pnlSrvGroups->isVisibleTo(this) && cbServiceGroup->currentIndex() > 0)
        p.ServiceGroupId = cbServiceGroup->currentData().toLongLong();
    // The unchecked entries are collected, not the checked ones: with entries 11, 12 and 13 and
    // only 12 unchecked, ExcludedEntries is {12}.
    if (pnlBillEntries->isVisibleTo(this))
        for (int i = 0; i < lstBillEntries->count(); ++i)
            if (lstBillEntries->item(i)->checkState() != Qt::Checked)
                p.ExcludedEntries << lstBillEntries->item(i)->data(Qt::UserRole).toLongLong();
    return p;
}

// Ok arrives here through accept. Raising before QDialog::done keeps the dialog open with its
// input. An empty type list gives invalid data, which converts to 0 and is refused as well.
void TfrmDuplicateBillParams::done(int r)
{
    if (r == QDialog::Accepted && cbDocType->currentData().toLongLong() <= 0)
        throw EbvxException(QStringLiteral("Поле \"Тип документа, в который будет скопирован текущий\" должно быть заполнено"));
    QDialog::done(r);
}

TfrmAddRegistry::TfrmAddRegistry(const QString &AProposedName, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAddRegistry"));
    setWindowTitle(QStringLiteral("Новый реестр счетов"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edName = new QLineEdit(AProposedName, this);
    edName->setObjectName(QStringLiteral("edName"));
    // The number is only shown: the user cannot change it, and Remark is the one value read back
    // through a method.
    edName->setEnabled(false);
    edName->setToolTip(QStringLiteral("Номер, который получит реестр при регистрации"));
    f->addRow(QStringLiteral("Номер реестра"), edName);
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMaxLength(256);
    f->addRow(QStringLiteral("Примечание:"), edRemark);
    v->addLayout(f);
    v->addWidget(Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    setMinimumWidth(420);
}

QString TfrmAddRegistry::Remark() const { return edRemark->text().trimmed(); }

TfrmModeCopyBills::TfrmModeCopyBills(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmModeCopyBills"));
    setWindowTitle(QStringLiteral("Режим копирования счетов"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGroupBox(QStringLiteral("Режим копирования счетов"), this);
    auto *gv = new QVBoxLayout(g);
    cbChoice1 = new QRadioButton(QStringLiteral("Копии с сохранением исходного типа"), g);
    cbChoice1->setObjectName(QStringLiteral("cbChoice1"));
    cbChoice2 = new QRadioButton(QStringLiteral("Копии без сохранения исходного типа (на основе счета)"), g);
    cbChoice2->setObjectName(QStringLiteral("cbChoice2"));
    gv->addWidget(cbChoice1);
    gv->addWidget(cbChoice2);
    v->addWidget(g);
    v->addWidget(Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    // The config holds the index of the choice from 0 while TypeCopyNum counts from 1, so 1 is
    // added here and taken off in the destructor. A stored 1 becomes 2 and checks cbChoice2; a
    // missing value becomes 1 and checks cbChoice1.
    SetTypeCopyNum(GlobalReadInteger(kCopySection, QStringLiteral("cbModeCopyBills"), 0) + 1);
}

// Saving here covers each way of closing the dialog. The radio buttons still exist at this point,
// because Qt deletes child widgets later, in the base class destructor. Without a global config
// the choice is simply not kept.
TfrmModeCopyBills::~TfrmModeCopyBills()
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteInteger(kCopySection, QStringLiteral("cbModeCopyBills"), TypeCopyNum() - 1);
}

int TfrmModeCopyBills::TypeCopyNum() const { return cbChoice2->isChecked() ? 2 : 1; }

// A value other than 2 selects the first choice. The two buttons share a parent, so Qt unchecks
// the other one by itself.
void TfrmModeCopyBills::SetTypeCopyNum(int AValue)
{
    (AValue == 2 ? cbChoice2 : cbChoice1)->setChecked(true);
}

TfrmBillInfo::TfrmBillInfo(TbuDBConnection *ADB, qint64 ABillId, std::function<void(bool)> APrint, QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBillInfo"));
    setWindowTitle(QStringLiteral("Просмотр"));
    TBillInfoPage::TDoc doc;
    QList<TBillSearch::TEntry> entries;
    std::optional<TCurrencyWords> words;
    // Raised from the constructor, so the caller never gets a dialog without a document.
    if (!TBillInfoPage::Load(ADB, ABillId, doc, entries, words))
        throw EbvxException(QStringLiteral("Документ не найден"));
    auto *v = new QVBoxLayout(this);
    Viewer = new THTMLPageViewer(this);
    Viewer->setObjectName(QStringLiteral("htBillInfo"));
    Viewer->setHtml(TBillInfoPage::Html(doc, entries, words));
    v->addWidget(Viewer, 1);
    QDialogButtonBox *bb = Buttons(this, QDialogButtonBox::Close);
    // Buttons with the action role neither accept nor reject, so the page stays open after a
    // preview or a print. Each lambda holds its own copy of APrint, which therefore outlives the
    // constructor's argument.
    if (APrint) {
        tbxPreview = bb->addButton(QStringLiteral("Предварительный просмотр"), QDialogButtonBox::ActionRole);
        tbxPreview->setObjectName(QStringLiteral("tbxPreview"));
        tbxPrint = bb->addButton(QStringLiteral("Печать"), QDialogButtonBox::ActionRole);
        tbxPrint->setObjectName(QStringLiteral("tbxPrint"));
        connect(tbxPreview, &QPushButton::clicked, this, [APrint] { APrint(true); });
        connect(tbxPrint, &QPushButton::clicked, this, [APrint] { APrint(false); });
    }
    v->addWidget(bb);
    resize(720, 520);
}

TfrmPrintDocList::TfrmPrintDocList(const QList<TBillSearch::TBill> &ARecords, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmPrintDocList"));
    setWindowTitle(QStringLiteral("Печать списка документов"));
    setSizeGripEnabled(true);
    auto *v = new QVBoxLayout(this);
    vstBills = new QTableWidget(int(ARecords.size()), 6, this);
    vstBills->setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Тип документа"),
                                         QStringLiteral("Период"), QStringLiteral("Сумма"), QStringLiteral("Договор")});
    vstBills->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstBills->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstBills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstBills->verticalHeader()->hide();
    const QString day = QStringLiteral("dd.MM.yyyy");
    for (int r = 0; r < ARecords.size(); ++r) {
        const TBillSearch::TBill &b = ARecords[r];
        // FIds runs parallel to the table rows, which SaveCheckedRecords relies on: the table must
        // not be sorted or lose rows on its own.
        FIds << b.Id;
        const QStringList cells{b.Number, b.BillDate.toString(day), b.DocType,
                                b.BeginDate.toString(day) + QStringLiteral(" - ") + b.EndDate.toString(day),
                                TBillInfo::Money(TBillInfo::Units(b.Total)),
                                b.Contract};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            vstBills->setItem(r, c, item);
        }
    }
    vstBills->resizeColumnsToContents();
    // NoUpdate moves the focus to the first row without selecting it. Pressing OK at once
    // therefore prints the first document through the fallback in SaveCheckedRecords, while a
    // click elsewhere does not carry the first row along.
    if (!ARecords.isEmpty())
        vstBills->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    v->addWidget(vstBills);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(box);
    resize(640, 360);
}

// With ids 11, 12 and 13, selecting the first and last rows gives {11, 13}. With no row selected
// and the focus on the second row the result is {12}. An empty table has current row -1 and gives
// an empty list.
QList<qint64> TfrmPrintDocList::SaveCheckedRecords() const
{
    QList<qint64> out;
    for (int r = 0; r < FIds.size(); ++r)
        if (vstBills->selectionModel()->isRowSelected(r, QModelIndex()))
            out << FIds[r];
    if (out.isEmpty() && vstBills->currentRow() >= 0 && vstBills->currentRow() < FIds.size())
        out << FIds[vstBills->currentRow()];
    return out;
}
