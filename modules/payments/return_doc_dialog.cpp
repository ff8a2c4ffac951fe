/*
 * Finds one handed-back document by bar code or number and registers its return on a chosen date,
 * staying open for the next. Search loads the found document into FDoc and the labels and works
 * out FCanReturn; RegisterFound passes its BillId and the date to TBillRegistries, records the id
 * in FReturnedIds and goes back to the blank state through ClearInfo. FDoc and FCanReturn together
 * decide whether btnOk is enabled, so code that changes either must call UpdateOk afterwards.
 * Errors from the lookup and the registration leave both methods as exceptions.
 */
#include "payments/return_doc_dialog.h"

#include "bills/data/bill_registries.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmReturnDoc::TfrmReturnDoc(TbuDBConnection *ADB, const QDate &AWorkDate, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmReturnDoc"));
    setWindowTitle(QStringLiteral("Возврат документа"));
    auto *v = new QVBoxLayout(this);
    auto *sf = new QFormLayout;
    edBarcode = new QLineEdit(this);
    edBarcode->setObjectName(QStringLiteral("edBarcode"));
    edDocNumber = new QLineEdit(this);
    edDocNumber->setObjectName(QStringLiteral("edDocNumber"));
    btnSearch = new QPushButton(QStringLiteral("Найти"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    sf->addRow(QStringLiteral("Штрих-код:"), edBarcode);
    sf->addRow(QStringLiteral("Номер документа:"), edDocNumber);
    sf->addRow(QString(), btnSearch);
    v->addLayout(sf);
    // Creates a label, stores it in the member passed by reference and also returns it, so one
    // addRow call both builds the row and fills the member. The text can be selected with the
    // mouse for copying.
    const auto label = [this](QLabel *&ALabel, const char *AName) {
        ALabel = new QLabel(this);
        ALabel->setObjectName(QString::fromLatin1(AName));
        ALabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ALabel->setWordWrap(true);
        return ALabel;
    };
    auto *gc = new QGroupBox(QStringLiteral("Клиент"), this);
    auto *fc = new QFormLayout(gc);
    fc->addRow(QStringLiteral("Наименование:"), label(lblClientName, "lblClientName"));
    fc->addRow(QStringLiteral("Почтовый адрес:"), label(lblAddress, "lblAddress"));
    fc->addRow(QStringLiteral("Телефоны:"), label(lblPhones, "lblPhones"));
    v->addWidget(gc);
    auto *gd = new QGroupBox(QStringLiteral("Документ"), this);
    auto *fd = new QFormLayout(gd);
    fd->addRow(QStringLiteral("Договор:"), label(lblContract, "lblContract"));
    fd->addRow(QStringLiteral("Документ:"), label(lblDocName, "lblDocName"));
    fd->addRow(QStringLiteral("Период:"), label(lblDocPeriod, "lblDocPeriod"));
    fd->addRow(QStringLiteral("Возврат:"), label(lblReturned, "lblReturned"));
    fd->addRow(QStringLiteral("Начислено:"), label(lblChargeSum, "lblChargeSum"));
    v->addWidget(gd);
    auto *fr = new QFormLayout;
    // An invalid work date falls back to today, so the field starts with a usable date.
    edReturnDate = new QDateEdit(AWorkDate.isValid() ? AWorkDate : QDate::currentDate(), this);
    edReturnDate->setObjectName(QStringLiteral("edReturnDate"));
    edReturnDate->setCalendarPopup(true);
    edReturnDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    fr->addRow(QStringLiteral("Оформить возврат датой:"), edReturnDate);
    v->addLayout(fr);
    auto *bb = new QDialogButtonBox(this);
    btnOk = bb->addButton(QStringLiteral("Зарегистрировать"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    QPushButton *close = bb->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setAutoDefault(false);
    btnOk->setAutoDefault(false);
    btnSearch->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The click goes straight to RegisterFound and the box's accepted signal stays unconnected, so
    // registering does not close the dialog.
    connect(btnOk, &QPushButton::clicked, this, [this] { RegisterFound(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(edBarcode, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(edDocNumber, &QLineEdit::returnPressed, this, [this] { Search(); });
    // Typing into one search field empties the other.
    connect(edBarcode, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited is emitted for the user's typing but not for clear(), so these two handlers
        // cannot set each other off. Emptying a field leaves the other one alone.
        if (!t.isEmpty())
            edDocNumber->clear();
    });
    connect(edDocNumber, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!t.isEmpty())
            edBarcode->clear();
    });
    v->addWidget(bb);
    setMinimumWidth(420);
    // Must come after the widgets are built: it writes the labels and, through UpdateOk, uses
    // btnOk and edReturnDate.
    ClearInfo();
}

void TfrmReturnDoc::ClearInfo()
{
    lblClientName->setText(QStringLiteral("< клиент >"));
    lblAddress->setText(QStringLiteral("< почтовый адрес >"));
    lblPhones->setText(QStringLiteral("< номера телефонов >"));
    lblContract->setText(QStringLiteral("< договор >"));
    lblDocName->setText(QStringLiteral("< документ >"));
    lblDocPeriod->setText(QStringLiteral("< период >"));
    lblReturned->setText(QStringLiteral("< возвращен >"));
    lblChargeSum->setText(QStringLiteral("< начислено >"));
    lblClientName->setStyleSheet(QString());
    lblChargeSum->setStyleSheet(QString());
    FDoc = {};
    FCanReturn = false;
    UpdateOk();
}

void TfrmReturnDoc::UpdateOk() { btnOk->setEnabled(FDoc.BillId > 0 && edReturnDate->date().isValid() && FCanReturn); }

void TfrmReturnDoc::Search()
{
    try {
        // A bar code wins over a number: with "123" and "45" typed, Find gets "123" and an empty
        // number. A bar code of blanks alone lets the number through.
        FDoc = TReturnableDocuments::Find(FDB, edBarcode->text(),
                                          edBarcode->text().trimmed().isEmpty() ? edDocNumber->text() : QString());
    } catch (...) {
        // When Find throws, FDoc still holds the document found before; without this reset that
        // one could be registered by mistake.
        ClearInfo();
        throw;
    }
    lblClientName->setText(FDoc.Client);
    lblClientName->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lblAddress->setText(FDoc.Address);
    lblPhones->setText(FDoc.Phones);
    const QString begin = FDoc.ContractBegin.isValid() ? FDoc.ContractBegin.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    // Either part may be missing: number "15" with 01.02.2024 gives "15 от 01.02.2024", one part
    // alone is shown as it is, and neither gives an empty text.
    lblContract->setText(FDoc.Contract.isEmpty() ? begin
                         : begin.isEmpty()       ? FDoc.Contract
                                                 : FDoc.Contract + QStringLiteral(" от ") + begin);
    lblDocName->setText(FDoc.Bill);
    lblDocPeriod->setText(QStringLiteral("с %1 по %2")
                              .arg(FDoc.BeginDate.toString(QStringLiteral("dd.MM.yyyy")),
                                   FDoc.EndDate.toString(QStringLiteral("dd.MM.yyyy"))));
    // A valid return date means the document is already back: the date is shown and the button
    // stays disabled.
    FCanReturn = !FDoc.ReturnedDt.isValid();
    lblReturned->setText(FCanReturn ? QStringLiteral("не возвращен")
                                    : FDoc.ReturnedDt.toString(QStringLiteral("dd.MM.yyyy")));
    lblChargeSum->setText(FDoc.Total);
    lblChargeSum->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 125%;"));
    UpdateOk();
    edReturnDate->setFocus();
}

void TfrmReturnDoc::RegisterFound()
{
    // Repeats the button's conditions on the document, because this public method can also be
    // called without the button.
    if (FDoc.BillId <= 0 || !FCanReturn)
        return;
    TBillRegistries::RegisterReturn(FDB, FDoc.BillId, edReturnDate->date());
    // Reached only if RegisterReturn did not throw, and placed before ClearInfo, which resets the
    // BillId read here.
    FReturnedIds << FDoc.BillId;
    edBarcode->clear();
    edDocNumber->clear();
    ClearInfo();
    edBarcode->setFocus();
}
