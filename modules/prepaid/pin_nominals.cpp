// The nominals of PIN cards (see the header).
#include "prepaid/pin_nominals.h"

#include "prepaid/data/pin_gen_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An Exception of the program carries its own Unicode text, so it is taken as it stands. The
// what() of another std::exception is a byte string, read here in the local 8-bit encoding. The
// catch blocks below pass what they catch through here before showing it.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Builds a line edit owned by Parent, with AName as its object name so that it can be found by
// name. Without APattern no validator is set and free text is accepted. A pattern has to match the
// whole text, not a part of it, and the validator belongs to the edit and goes with it.
QLineEdit *Edit(QWidget *Parent, const char *AName, const QString &AText, const char *APattern = nullptr)
{
    auto *e = new QLineEdit(AText, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    if (APattern)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(APattern)), e));
    return e;
}

// Shows names and keeps codes as item data, so callers read the choice back with currentData().
// With AWithNone the first item carries an empty code, which is how "no restriction" gets stored.
QComboBox *Combo(QWidget *Parent, const char *AName, const QList<QPair<QString, QString>> &AItems, const QString &ACode,
                 bool AWithNone)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(AName));
    if (AWithNone)
        c->addItem(QStringLiteral("( любой )"), QString());
    for (const auto &[code, name] : AItems)
        c->addItem(name, code);
    // findData gives -1 for a code that is not in the list, and max turns that into 0, so the
    // first item is chosen: the "any" item where there is one, otherwise the first real entry.
    c->setCurrentIndex(std::max(0, c->findData(ACode)));
    return c;
}

// A code missing from the list is returned itself, so a grid cell shows the bare code instead of
// staying empty. Reload relies on this when the lists of names could not be read.
QString NameOf(const QList<QPair<QString, QString>> &AItems, const QString &ACode)
{
    for (const auto &[code, name] : AItems)
        if (code == ACode)
            return name;
    return ACode;
}

} // namespace

// Fills the form from ANominal and keeps a copy in FNominal. The lists of types, currencies and
// periods are read from ADB here, so the connection must be usable before the window opens.
TfrmPinNominal::TfrmPinNominal(QWidget *Parent, TbuDBConnection *ADB, const TPinNominal &ANominal)
    : QDialog(Parent), FDB(ADB), FNominal(ANominal)
{
    setObjectName(QStringLiteral("frmPinNominal"));
    setWindowTitle(QStringLiteral("Номинал карт"));
    auto *l = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    l->addLayout(f);
    edName = Edit(this, "edName", ANominal.Name);
    f->addRow(QStringLiteral("Название:"), edName);
    QList<QPair<QString, QString>> types;
    for (const TPinGenRoutines::TType &t : TPinGenRoutines::CardTypes(ADB))
        types << qMakePair(t.Code, t.Name);
    // The last argument adds the "any" item. Type and currency may be left open this way, while
    // the period below has no such item.
    cbWireType = Combo(this, "cbWireType", types, ANominal.WireType, true);
    f->addRow(QStringLiteral("Тип карт:"), cbWireType);
    // Digits with an optional point or comma and up to four decimals: "12,5" and "12.3456" can be
    // typed, a fifth decimal cannot. An empty field passes too, and accept() turns it into "0".
    edQtyUnits = Edit(this, "edQtyUnits", PinNominalSumText(ANominal.QtyUnits), "[0-9]*([.,][0-9]{0,4})?");
    cbCurrency = Combo(this, "cbCurrency", TPinGenRoutines::Currencies(ADB), ANominal.Currency, true);
    auto *sum = new QHBoxLayout;
    sum->addWidget(edQtyUnits, 1);
    sum->addWidget(cbCurrency);
    f->addRow(QStringLiteral("Первоначальное зачисление:"), sum);
    edExpiredQty = Edit(this, "edExpiredQty", QString::number(ANominal.ExpiredQty), "[0-9]*");
    cbExpiredPeriod = Combo(this, "cbExpiredPeriod", TPinGenRoutines::Periods(ADB), ANominal.ExpiredPeriod, false);
    auto *exp = new QHBoxLayout;
    exp->addWidget(edExpiredQty);
    exp->addWidget(cbExpiredPeriod, 1);
    f->addRow(QStringLiteral("Период действия карты:"), exp);
    // A length of 0 means none is set and is shown as an empty field. accept() reads an empty
    // field back as 0, so opening and saving the card leaves it unchanged.
    edPinLength = Edit(this, "edPinLength", ANominal.PinLength > 0 ? QString::number(ANominal.PinLength) : QString(), "[0-9]*");
    edPinLength->setToolTip(QStringLiteral("длина сгенерированного пароля пользователя для авторизации на Радиусе"));
    f->addRow(QStringLiteral("Длина пароля пользователя:"), edPinLength);
    edCardNumberFmt = Edit(this, "edCardNumberFmt", ANominal.CardNumberFmt);
    // The limit also applies to the text already in the field: setMaxLength cuts a longer one to
    // 32 characters.
    edCardNumberFmt->setMaxLength(32);
    edCardNumberFmt->setToolTip(QStringLiteral("# - один символ из префикса, суффикса или инкрементной части номера карты"));
    f->addRow(QStringLiteral("Формат отображения номера карты:"), edCardNumberFmt);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &TfrmPinNominal::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
}

// Collects the fields into a copy and stores that. QDialog::accept() is reached only after a
// successful save, so an Accepted result tells the caller that the nominal is in the database.
void TfrmPinNominal::accept()
{
    // Starting from FNominal keeps the Id, and anything else the form does not show, as it was
    // loaded.
    TPinNominal n = FNominal;
    n.Name = edName->text().trimmed();
    n.WireType = cbWireType->currentData().toString();
    n.QtyUnits = edQtyUnits->text().trimmed().isEmpty() ? QStringLiteral("0") : edQtyUnits->text().trimmed();
    n.Currency = cbCurrency->currentData().toString();
    // The period is at least 1. An empty field, or a number too large for int, makes toInt()
    // return 0, and that becomes 1 as well.
    n.ExpiredQty = std::max(1, edExpiredQty->text().toInt());
    n.ExpiredPeriod = cbExpiredPeriod->currentData().toString();
    n.PinLength = edPinLength->text().toInt();
    n.CardNumberFmt = edCardNumberFmt->text().trimmed();
    try {
        // The returned id goes into the copy, so a nominal just created comes back from Nominal()
        // with its id and the list can put the cursor on it.
        n.Id = SavePinNominal(FDB, n);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    // FNominal changes only once the save has gone through. After a refusal it still holds the
    // previous values while the user's input stays in the fields.
    FNominal = n;
    QDialog::accept();
}

// Builds the list window, installs the default EditNominal and loads the rows at once. The signals
// are connected before Reload, so the buttons already follow the current row during the first
// fill.
TfrmPinNominals::TfrmPinNominals(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmPinNominals"));
    setWindowTitle(QStringLiteral("Номиналы карт"));
    resize(720, 360);
    auto *l = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnCreate = new QPushButton(QStringLiteral("Создать..."), this);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnEdit = new QPushButton(QStringLiteral("Изменить..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton *b : {btnCreate, btnEdit, btnDelete})
        bar->addWidget(b);
    bar->addStretch(1);
    l->addLayout(bar);
    // The seven columns are matched by position with the cells that Reload builds; a change to one
    // needs the same change to the other, and to column 3, which is aligned by its number.
    grdNominals = new QTableWidget(0, 7, this);
    grdNominals->setObjectName(QStringLiteral("grdNominals"));
    grdNominals->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Тип карт"),
                                            QStringLiteral("Период действия карты"), QStringLiteral("Первоначальное зачисление"),
                                            QStringLiteral("Валюта"), QStringLiteral("Длина пароля"),
                                            QStringLiteral("Формат отображения номера карты")});
    grdNominals->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdNominals->setSelectionMode(QAbstractItemView::SingleSelection);
    grdNominals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdNominals->verticalHeader()->hide();
    l->addWidget(grdNominals, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    box->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so it is the rejected signal that arrives here, and it
    // ends the dialog as accepted.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::accept);
    l->addWidget(box);

    // N is written only after OK. On a cancel it keeps the caller's values and false tells Edit
    // that there is nothing to reload. Edit looks the function up at each call, so it may be
    // replaced after construction.
    EditNominal = [this](QWidget *Owner, TPinNominal &N) {
        TfrmPinNominal d(Owner, FDB, N);
        if (d.exec() != QDialog::Accepted)
            return false;
        N = d.Nominal();
        return true;
    };
    connect(btnCreate, &QPushButton::clicked, this, [this] { Edit(true); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { Edit(false); });
    // The clicked cell is ignored: a double click makes its row current first, and Edit works on
    // the current row.
    connect(grdNominals, &QTableWidget::cellDoubleClicked, this, [this] { Edit(false); });
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPinNominals::Delete);
    connect(grdNominals, &QTableWidget::currentCellChanged, this, &TfrmPinNominals::UpdateButtons);
    Reload();
}

// Reads the nominals again and rebuilds the grid, then puts the cursor on ACurrentId, or on the
// first row when that id is not in the list. Row i of the grid is Nominals[i]; Edit and Delete
// depend on this.
void TfrmPinNominals::Reload(qint64 ACurrentId)
{
    QList<QPair<QString, QString>> types, periods;
    try {
        // Nominals is replaced only if the load returns. When it throws, the previous rows are
        // drawn again after the message; when only a later read fails, the new rows appear with
        // codes in place of the missing names.
        Nominals = LoadPinNominals(FDB);
        for (const TPinGenRoutines::TType &t : TPinGenRoutines::CardTypes(FDB))
            types << qMakePair(t.Code, t.Name);
        periods = TPinGenRoutines::Periods(FDB);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Shrinking the grid can move the current cell and so call UpdateButtons at once; it compares
    // with Nominals, which by now has its new size.
    grdNominals->setRowCount(int(Nominals.size()));
    // With ids 5, 8 and 9 loaded, Reload(8) ends with current = 1 and Reload() stays at 0. An
    // empty list gives -1 and no cell is made current.
    int current = Nominals.isEmpty() ? -1 : 0;
    for (int i = 0; i < Nominals.size(); ++i) {
        const TPinNominal &n = Nominals.at(i);
        const QStringList cells{n.Name,
                                n.WireType.isEmpty() ? QStringLiteral("( любой )") : NameOf(types, n.WireType),
                                PinNominalPeriodText(n.ExpiredQty, n.ExpiredPeriod, NameOf(periods, n.ExpiredPeriod)),
                                PinNominalSumText(n.QtyUnits),
                                n.Currency,
                                n.PinLength > 0 ? QString::number(n.PinLength) : QString(),
                                n.CardNumberFmt};
        for (int c = 0; c < cells.size(); ++c)
            grdNominals->setItem(i, c, new QTableWidgetItem(cells.at(c)));
        // The sums line up by their decimals.
        grdNominals->item(i, 3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (n.Id == ACurrentId)
            current = i;
    }
    grdNominals->resizeColumnsToContents();
    if (current >= 0)
        grdNominals->setCurrentCell(current, 0);
    // Called directly because currentCellChanged is not sent when the current cell stays the same,
    // for example when an empty list is loaded into an empty grid.
    UpdateButtons();
}

void TfrmPinNominals::UpdateButtons()
{
    const bool has = grdNominals->currentRow() >= 0 && grdNominals->currentRow() < Nominals.size();
    btnEdit->setEnabled(has);
    btnDelete->setEnabled(has);
}

// Works on a copy of the nominal, so a cancelled edit leaves the list alone. A new one starts from
// a default TPinNominal and needs no current row, while a change without a valid row does nothing.
void TfrmPinNominals::Edit(bool ANew)
{
    const int row = grdNominals->currentRow();
    if (!ANew && (row < 0 || row >= Nominals.size()))
        return;
    TPinNominal n = ANew ? TPinNominal() : Nominals.at(row);
    // After a successful save n holds the stored id, which keeps the cursor on the created or
    // changed nominal wherever the reload places it.
    if (EditNominal && EditNominal(this, n))
        Reload(n.Id);
}

void TfrmPinNominals::Delete()
{
    const int row = grdNominals->currentRow();
    if (row < 0 || row >= Nominals.size())
        return;
    // A copy, since Reload replaces the list this row comes from.
    const TPinNominal n = Nominals.at(row);
    if (MsgConfirm(this, QStringLiteral("Удалить номинал '%1'?").arg(n.Name), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    try {
        DeletePinNominal(FDB, n.Id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Runs after a failure as well, so the grid again shows what the database holds. No id is
    // passed, so the cursor goes to the first row.
    Reload();
}
