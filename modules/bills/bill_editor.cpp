#include "bills/bill_editor.h"

#include "bills/bill_dialogs.h"
#include "bills/data/bill_info.h"
#include "accounts/oper_journal.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "parameters/change_info.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/global_params.h"
#include "base/message_sink.h"
#include "ui/form_layout.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

// The standard buttons with the suite's captions.
static QDialogButtonBox *Captioned(QDialogButtonBox *ABox)
{
    if (QPushButton *b = ABox->button(QDialogButtonBox::Cancel))
        b->setText(QStringLiteral("Отмена"));
    if (QPushButton *b = ABox->button(QDialogButtonBox::Close))
        b->setText(QStringLiteral("Закрыть"));
    return ABox;
}

namespace {

qint64 U(const QString &ADecimal) { return TBillInfo::Units(ADecimal); }
QString Text(qint64 AUnits) { return TBillInfo::Plain(AUnits); }
QString Shown(const QString &ADecimal) { return TBillInfo::Money(U(ADecimal)); }

void Bold(QLabel *ALabel)
{
    QFont f = ALabel->font();
    f.setBold(true);
    ALabel->setFont(f);
}

void Fill(QComboBox *ACombo, const QList<TBillEdit::TChoice> &AItems, bool AByCode, bool AWithNone)
{
    ACombo->clear();
    if (AWithNone)
        ACombo->addItem(QString(), QVariant());
    for (const TBillEdit::TChoice &c : AItems)
        ACombo->addItem(c.Name, AByCode ? QVariant(c.Code) : QVariant(c.Id));
}

void Select(QComboBox *ACombo, const QVariant &AValue)
{
    const int i = ACombo->findData(AValue);
    ACombo->setCurrentIndex(i < 0 ? (ACombo->count() && !ACombo->itemData(0).isValid() ? 0 : -1) : i);
}

qint64 IdOf(const QComboBox *ACombo) { return ACombo->currentData().isValid() ? ACombo->currentData().toLongLong() : 0; }
QString CodeOf(const QComboBox *ACombo) { return ACombo->currentData().toString(); }

QDateEdit *DateEdit(QWidget *AParent, const char *AName)
{
    auto *d = new QDateEdit(AParent);
    d->setObjectName(QLatin1String(AName));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

QString Message(const std::exception &E) { return QString::fromUtf8(E.what()); }

// A date that may be empty: its lowest value shows as a blank.
const QDate kNoDate(1900, 1, 1);
QDateEdit *OptDateEdit(QWidget *AParent, const char *AName)
{
    QDateEdit *d = DateEdit(AParent, AName);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}
void SetOptDate(QDateEdit *AEdit, const QDate &ADate) { AEdit->setDate(ADate.isValid() ? ADate : kNoDate); }
QDate OptDate(const QDateEdit *AEdit) { return AEdit->date() == kNoDate ? QDate() : AEdit->date(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// TfrmBillEntry

TfrmBillEntry::TfrmBillEntry(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBillEntry"));
    setWindowTitle(QStringLiteral("Статья документа"));
    auto *grid = new QGridLayout(this);
    int row = 0;
    const auto caption = [&](const QString &AText, QWidget *AWidget, int ASpan = 3) {
        grid->addWidget(new QLabel(AText, this), row, 0);
        grid->addWidget(AWidget, row, 1, 1, ASpan);
        ++row;
    };
    cbEntryType = new QComboBox(this);
    cbEntryType->setObjectName(QStringLiteral("cbEntryType"));
    caption(QStringLiteral("Тип статьи:"), cbEntryType);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    caption(QStringLiteral("Наименование:"), edName);
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(QStringLiteral("cbServiceType"));
    caption(QStringLiteral("Тип услуги:"), cbServiceType);

    rbtWithoutNDS = new QRadioButton(QStringLiteral("Сумма без НДС:"), this);
    rbtWithoutNDS->setObjectName(QStringLiteral("rbtWithoutNDS"));
    rbtWithoutNDS->setToolTip(QStringLiteral("Добавленный НДС"));
    rbtWithoutNDS->setChecked(true);
    rbtWithNDS = new QRadioButton(QStringLiteral("Сумма с НДС:"), this);
    rbtWithNDS->setObjectName(QStringLiteral("rbtWithNDS"));
    rbtWithNDS->setToolTip(QStringLiteral("Включенный НДС"));
    auto *modes = new QButtonGroup(this);
    modes->addButton(rbtWithoutNDS);
    modes->addButton(rbtWithNDS);
    lbQtySum = new QLabel(this);
    lbNDSSum = new QLabel(this);
    lbTotalSum = new QLabel(this);
    lbCurr1 = new QLabel(this);
    lbCurr2 = new QLabel(this);
    lbCurr3 = new QLabel(this);
    for (QLabel *l : {lbQtySum, lbNDSSum, lbTotalSum, lbCurr1, lbCurr2, lbCurr3}) {
        Bold(l);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    edSum = new QLineEdit(this);
    edSum->setObjectName(QStringLiteral("edSum"));
    edSum->setAlignment(Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Сумма:"), this), row, 0);
    grid->addWidget(edSum, row, 1, 1, 3);
    ++row;
    grid->addWidget(rbtWithoutNDS, row, 0);
    grid->addWidget(lbQtySum, row, 1, 1, 2);
    grid->addWidget(lbCurr1, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Сумма НДС:"), this), row, 0);
    grid->addWidget(lbNDSSum, row, 1, 1, 2);
    grid->addWidget(lbCurr2, row++, 3);
    grid->addWidget(rbtWithNDS, row, 0);
    grid->addWidget(lbTotalSum, row, 1, 1, 2);
    grid->addWidget(lbCurr3, row++, 3);

    edRate = new QLineEdit(this);
    edRate->setObjectName(QStringLiteral("edRate"));
    edRateDt = DateEdit(this, "edRateDt");
    grid->addWidget(new QLabel(QStringLiteral("Курс:"), this), row, 0);
    grid->addWidget(edRate, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("на"), this), row, 2);
    grid->addWidget(edRateDt, row++, 3);
    edQty = new QLineEdit(this);
    edQty->setObjectName(QStringLiteral("edQty"));
    edQtyName = new QLineEdit(this);
    edQtyName->setObjectName(QStringLiteral("edQtyName"));
    grid->addWidget(new QLabel(QStringLiteral("Количество:"), this), row, 0);
    grid->addWidget(edQty, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ед. измерения:"), this), row, 2);
    grid->addWidget(edQtyName, row++, 3);
    chkPeriod = new QCheckBox(QStringLiteral("Дата"), this);
    chkPeriod->setObjectName(QStringLiteral("chkPeriod"));
    edBeginDt = DateEdit(this, "edBeginDt");
    edEndDt = DateEdit(this, "edEndDt");
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("c"), this));
    period->addWidget(edBeginDt);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(edEndDt);
    grid->addWidget(chkPeriod, row, 0);
    grid->addLayout(period, row++, 1, 1, 3);
    auto *buttons = Captioned(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this));
    grid->addWidget(buttons, row, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmBillEntry::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbEntryType, &QComboBox::currentIndexChanged, this, &TfrmBillEntry::EntryTypeChanged);
    connect(rbtWithoutNDS, &QRadioButton::toggled, this, &TfrmBillEntry::ModeChanged);
    connect(edSum, &QLineEdit::editingFinished, this, [this] { Recalc(); });
    connect(chkPeriod, &QCheckBox::toggled, edBeginDt, &QWidget::setEnabled);
    connect(chkPeriod, &QCheckBox::toggled, edEndDt, &QWidget::setEnabled);
    resize(460, 0);
}

void TfrmBillEntry::Preload(const TBillEdit::THeader &ABill, const TBillEdit::TEntry &AEntry,
                            const QList<TBillEdit::TChoice> &AEntryTypes, const QList<TBillEdit::TChoice> &AServiceTypes,
                            bool AWithoutNds, qint64 ANdsRate)
{
    FBill = ABill;
    FEntry = FOriginal = AEntry;
    FWithoutNds = AWithoutNds;
    FNds = ANdsRate;
    {
        const QSignalBlocker b(cbEntryType);
        Fill(cbEntryType, AEntryTypes, false, true);
        Select(cbEntryType, AEntry.EntryTypeId > 0 ? QVariant(AEntry.EntryTypeId) : QVariant());
    }
    Fill(cbServiceType, AServiceTypes, false, true);
    Select(cbServiceType, AEntry.ServiceTypeId > 0 ? QVariant(AEntry.ServiceTypeId) : QVariant());
    cbServiceType->setEnabled(AEntry.EntryTypeId > 0 || !AEntry.IsManual);
    edName->setText(AEntry.Name);
    edRate->setText(AEntry.Rate.isEmpty() ? QStringLiteral("1") : AEntry.Rate);
    edRateDt->setDate(AEntry.RateDt.isValid() ? AEntry.RateDt : QDate::currentDate());
    edQty->setText(AEntry.ValueSum);
    edQtyName->setText(AEntry.ValueName);
    chkPeriod->setChecked(AEntry.BeginDt.isValid());
    edBeginDt->setDate(AEntry.BeginDt.isValid() ? AEntry.BeginDt : ABill.BeginDate);
    edEndDt->setDate(AEntry.EndDt.isValid() ? AEntry.EndDt : ABill.EndDate);
    edBeginDt->setEnabled(chkPeriod->isChecked());
    edEndDt->setEnabled(chkPeriod->isChecked());
    const QString curr = AEntry.Currency.isEmpty() ? ABill.Currency : AEntry.Currency;
    for (QLabel *l : {lbCurr1, lbCurr2, lbCurr3})
        l->setText(curr);
    {
        const QSignalBlocker a(rbtWithoutNDS), b(rbtWithNDS);
        if (FWithoutNds) {
            rbtWithNDS->setEnabled(false);
            rbtWithoutNDS->setChecked(true);
        } else {
            rbtWithNDS->setChecked(ABill.NdsIncluded);
            rbtWithoutNDS->setChecked(!ABill.NdsIncluded);
        }
    }
    FMode = rbtWithNDS->isChecked() ? TBillVat::vmIncluded : TBillVat::vmAdded;
    // The base typed last: without VAT in the added mode, with it in the included one.
    FBase = FMode == TBillVat::vmAdded ? U(AEntry.Total) - U(AEntry.Nds) : U(AEntry.Total);
    edSum->setText(Text(FBase));
    if (!AEntry.IsManual) {
        // A billed entry keeps its sums: only its name, quantity, unit and service type change.
        for (QWidget *w : std::initializer_list<QWidget *>{cbEntryType, edRate, edRateDt, chkPeriod, edBeginDt, edEndDt,
                                                           rbtWithoutNDS, rbtWithNDS})
            w->setEnabled(false);
        edSum->hide();
    }
    if (cbEntryType->currentIndex() > 0)
        FPrevEntryTypeName = cbEntryType->currentText().trimmed();
    Recalc();
}

void TfrmBillEntry::EntryTypeChanged()
{
    const QString t = cbEntryType->currentText().trimmed();
    const QString name = edName->text().trimmed();
    if (cbEntryType->currentIndex() > 0 && (name.isEmpty() || name == FPrevEntryTypeName))
        edName->setText(t);
    FPrevEntryTypeName = cbEntryType->currentIndex() > 0 ? t : QString();
    cbServiceType->setEnabled(cbEntryType->currentIndex() > 0);
    if (cbEntryType->currentIndex() <= 0)
        cbServiceType->setCurrentIndex(0);
}

void TfrmBillEntry::ModeChanged()
{
    const int mode = rbtWithNDS->isChecked() ? TBillVat::vmIncluded : TBillVat::vmAdded;
    if (mode == FMode)
        return;
    // The sum of the other row goes into the editor.
    FMode = mode;
    FBase = mode == TBillVat::vmAdded ? FSums.Total - FSums.Nds : FSums.Total;
    edSum->setText(Text(FBase));
    Recalc();
}

bool TfrmBillEntry::Recalc()
{
    if (!FEntry.IsManual) {
        lbQtySum->setText(TBillInfo::Money(U(FEntry.Total) - U(FEntry.Nds)));
        lbNDSSum->setText(Shown(FEntry.Nds));
        lbTotalSum->setText(Shown(FEntry.Total));
        return true;
    }
    const std::optional<QString> typed = ExactDecimalText(edSum->text());
    if (!typed)
        return false;
    FBase = U(*typed);
    const std::optional<QString> rate = ExactDecimalText(edRate->text());
    const qint64 exchange = rate ? U(*rate) : 10000;
    FSums = TBillVat::Compute(FBase, FWithoutNds ? 0 : FNds, TBillVat::TMode(FMode), exchange);
    lbQtySum->setText(TBillInfo::Money(FSums.Total - FSums.Nds));
    lbNDSSum->setText(TBillInfo::Money(FSums.Nds));
    lbTotalSum->setText(TBillInfo::Money(FSums.Total));
    return true;
}

bool TfrmBillEntry::Apply(QString &AError)
{
    if (FEntry.IsManual) {
        if (!ExactDecimalText(edRate->text()) || U(*ExactDecimalText(edRate->text())) <= 0) {
            AError = QStringLiteral("Неверный курс!");
            edRate->setFocus();
            return false;
        }
        if (!Recalc()) {
            AError = QStringLiteral("Неверно введено значение");
            edSum->setFocus();
            return false;
        }
    }
    if (edName->text().trimmed().isEmpty()) {
        AError = QStringLiteral("Укажите наименование статьи");
        edName->setFocus();
        return false;
    }
    if (!edQty->text().trimmed().isEmpty() && !ExactDecimalText(edQty->text())) {
        AError = QStringLiteral("Неверно введено количество");
        edQty->setFocus();
        return false;
    }
    FEntry.Name = edName->text().trimmed();
    FEntry.ValueSum = edQty->text().trimmed().isEmpty() ? QString() : *ExactDecimalText(edQty->text());
    FEntry.ValueName = edQtyName->text().trimmed();
    FEntry.ServiceTypeId = IdOf(cbServiceType);
    if (FEntry.IsManual) {
        FEntry.EntryTypeId = IdOf(cbEntryType);
        FEntry.EntryType = cbEntryType->currentIndex() > 0 ? cbEntryType->currentText() : QString();
        FEntry.Rate = *ExactDecimalText(edRate->text());
        FEntry.RateDt = edRateDt->date();
        FEntry.Total = Text(FSums.Total);
        FEntry.Nds = Text(FSums.Nds);
        FEntry.TotalC = Text(FSums.TotalC);
        FEntry.NdsC = Text(FSums.NdsC);
        FEntry.Currency = FEntry.Currency.isEmpty() ? FBill.Currency : FEntry.Currency;
        FEntry.BeginDt = chkPeriod->isChecked() ? edBeginDt->date() : QDate();
        FEntry.EndDt = chkPeriod->isChecked() ? edEndDt->date() : QDate();
    }
    if (FOriginal.Id > 0 &&
        (FEntry.Name != FOriginal.Name || FEntry.ValueSum != FOriginal.ValueSum || FEntry.ValueName != FOriginal.ValueName ||
         FEntry.ServiceTypeId != FOriginal.ServiceTypeId || U(FEntry.Total) != U(FOriginal.Total) ||
         U(FEntry.Nds) != U(FOriginal.Nds) || FEntry.EntryTypeId != FOriginal.EntryTypeId))
        FEntry.IsModified = true;
    return true;
}

void TfrmBillEntry::accept()
{
    QString error;
    if (!Apply(error)) {
        ErrorDlg(this, error, {bvx_mbOK});
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// TframeBillEntries

namespace {
// Sums in the entry's own currency (that of the operating account), then in the document's.
enum TEntryColumn {
    ecName, ecSum, ecNds, ecTotal, ecCurrency, ecSumC, ecNdsC, ecTotalC, ecCurrencyC,
    ecQty, ecUnit, ecEntryType, ecRate, ecRateDt, ecPeriod, ecCount
};
}

TframeBillEntries::TframeBillEntries(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameBillEntries"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbEntries = new QToolBar(this);
    acNew = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("document-new")), QStringLiteral("Новая статья"));
    acNewAsCopy = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QStringLiteral("Копия статьи"));
    acEdit = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("Изменить статью"));
    acDelete = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("Удалить статью"));
    tbEntries->addSeparator();
    acSortOrder = tbEntries->addAction(QStringLiteral("Сортировка"));
    acSortOrder->setCheckable(true);
    acSortOrder->setChecked(true);
    acUp = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("go-up")), QStringLiteral("переместить вверх"));
    acDown = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("go-down")), QStringLiteral("переместить вниз"));
    tbEntries->addSeparator();
    acCalcMode = tbEntries->addAction(QStringLiteral("Показывать статьи в валюте документа/валюте услуг"));
    acCalcMode->setCheckable(true);
    acChangeValue = tbEntries->addAction(QStringLiteral("Изменить стоимость"));
    acChangeQty = tbEntries->addAction(QStringLiteral("Изменить количество"));
    tbEntries->addSeparator();
    acSOper = tbEntries->addAction(QStringLiteral("Операции в статье документа"));
    acSOper->setObjectName(QStringLiteral("acSOper"));
    acSOper->setIconText(QStringLiteral("Операции"));
    acSOper->setToolTip(acSOper->text());
    // The toolbar shows short texts; menus and hints keep the full captions.
    for (auto [a, t] : {std::pair{acNew, "Новая"}, {acNewAsCopy, "Копия"}, {acEdit, "Изменить"}, {acDelete, "Удалить"},
                        {acUp, "Вверх"}, {acDown, "Вниз"}, {acCalcMode, "В валюте услуг"}}) {
        a->setIconText(QString::fromUtf8(t));
        a->setToolTip(a->text());
    }
    v->addWidget(tbEntries);
    vstEntries = new QTableWidget(0, ecCount, this);
    vstEntries->setObjectName(QStringLiteral("vstEntries"));
    vstEntries->setHorizontalHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Сумма б/НДС"), QStringLiteral("НДС"), QStringLiteral("Сумма"),
         QStringLiteral("Валюта"), QStringLiteral("Сумма б/НДС (с)"), QStringLiteral("НДС (с)"), QStringLiteral("Сумма (с)"),
         QStringLiteral("Валюта"), QStringLiteral("Кол-во"), QStringLiteral("Ед.изм."), QStringLiteral("Тип статьи"),
         QStringLiteral("Курс"), QStringLiteral("Дата курса"), QStringLiteral("Период действия")});
    vstEntries->horizontalHeaderItem(ecSum)->setToolTip(QStringLiteral("в валюте операц. счета"));
    vstEntries->horizontalHeaderItem(ecSumC)->setToolTip(QStringLiteral("в валюте счета"));
    vstEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstEntries->setSelectionMode(QAbstractItemView::SingleSelection);
    vstEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstEntries->verticalHeader()->hide();
    vstEntries->horizontalHeader()->setSectionResizeMode(ecName, QHeaderView::Stretch);
    v->addWidget(vstEntries, 1);
    auto *totals = new QHBoxLayout;
    lbTotal = new QLabel(this);
    lbTotalNds = new QLabel(this);
    lbTotalSum = new QLabel(this);
    totals->addStretch(1);
    for (auto [caption, label] : {std::pair{"Сумма б/НДС:", lbTotal}, {"Сумма НДС:", lbTotalNds}, {"Итого:", lbTotalSum}}) {
        Bold(label);
        totals->addWidget(new QLabel(QString::fromUtf8(caption), this));
        totals->addWidget(label);
        totals->addSpacing(12);
    }
    v->addLayout(totals);

    connect(acNew, &QAction::triggered, this, [this] { NewEntry(false); });
    connect(acNewAsCopy, &QAction::triggered, this, [this] { NewEntry(true); });
    connect(acEdit, &QAction::triggered, this, [this] { EditEntry(); });
    connect(acDelete, &QAction::triggered, this, [this] { DeleteEntry(); });
    connect(acUp, &QAction::triggered, this, [this] { MoveEntry(-1); });
    connect(acDown, &QAction::triggered, this, [this] { MoveEntry(1); });
    connect(acSortOrder, &QAction::toggled, this, [this] {
        vstEntries->setSortingEnabled(!acSortOrder->isChecked());
        Rebuild(CurrentIndex());
    });
    connect(acCalcMode, &QAction::toggled, this, [this](bool AOn) { SetCalcMode(AOn ? smSrvCurr : smBillCurr); });
    connect(acChangeValue, &QAction::triggered, this, [this] { ChangeValue(); });
    connect(acChangeQty, &QAction::triggered, this, [this] { ChangeQty(); });
    connect(acSOper, &QAction::triggered, this, [this] {
        const QList<qint64> ids = SelectedChargedEntryIds();
        if (!ids.isEmpty() && ShowSOper)
            ShowSOper(ids);
    });
    ShowSOper = [this](const QList<qint64> &AIds) { ShowOperJournal(this, jmBeSoper, AIds); };
    connect(vstEntries, &QTableWidget::itemSelectionChanged, this, &TframeBillEntries::UpdateActions);
    connect(vstEntries, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditEntry();
    });
    Rebuild(-1);
}

void TframeBillEntries::Preinit(const TBillEdit::THeader &ABill, bool AIsCorr)
{
    FBill = ABill;
    FIsCorr = AIsCorr;
    acSortOrder->setVisible(!AIsCorr);
    acUp->setVisible(!AIsCorr);
    acDown->setVisible(!AIsCorr);
    acChangeValue->setVisible(AIsCorr);
    acChangeQty->setVisible(AIsCorr);
    if (AIsCorr)
        acSortOrder->setChecked(false);
    UpdateActions();
}

void TframeBillEntries::SetLookups(const QList<TBillEdit::TChoice> &AEntryTypes,
                                   const QList<TBillEdit::TChoice> &AServiceTypes)
{
    FEntryTypes = AEntryTypes;
    FServiceTypes = AServiceTypes;
}

void TframeBillEntries::SetEntries(const QList<TBillEdit::TEntry> &AEntries)
{
    FEntries = AEntries;
    Rebuild(FEntries.isEmpty() ? -1 : 0);
}

void TframeBillEntries::SetReadOnly(bool AValue)
{
    FReadOnly = AValue;
    UpdateActions();
}

void TframeBillEntries::SetShowEmpty(bool AValue)
{
    FShowEmpty = AValue;
    Rebuild(CurrentIndex());
}

void TframeBillEntries::SetVat(bool AWithoutNds, qint64 ANdsRate)
{
    FWithoutNds = AWithoutNds;
    FNds = ANdsRate;
}

TframeBillEntries::TTotals TframeBillEntries::CalculateTotals(TCalcMode AMode) const
{
    TTotals t;
    if (FBill.DocTypeCode == QLatin1String("ADVANCE") && FEntries.isEmpty()) {
        t.TotalSum = U(FBill.Total);
        t.TotalNds = U(FBill.Nds);
        t.Total = t.TotalSum - t.TotalNds;
        return t;
    }
    // Hidden entries count too.
    for (const TBillEdit::TEntry &e : FEntries) {
        t.TotalNds += U(AMode == smBillCurr ? e.NdsC : e.Nds);
        t.TotalSum += U(AMode == smBillCurr ? e.TotalC : e.Total);
    }
    t.Total = t.TotalSum - t.TotalNds;
    return t;
}

int TframeBillEntries::CurrentIndex() const
{
    const int row = vstEntries->currentRow();
    return row >= 0 && row < FRows.size() && vstEntries->selectionModel()->hasSelection() ? FRows[row] : -1;
}

void TframeBillEntries::SetCurrentIndex(int AIndex)
{
    const int row = FRows.indexOf(AIndex);
    if (row >= 0)
        vstEntries->selectRow(row);
    else
        vstEntries->clearSelection();
    UpdateActions();
}

void TframeBillEntries::Rebuild(int ACurrent)
{
    const bool sorting = vstEntries->isSortingEnabled();
    vstEntries->setSortingEnabled(false);
    FRows.clear();
    QList<int> order;
    for (int i = 0; i < FEntries.size(); ++i)
        order << i;
    if (acSortOrder->isChecked())
        std::stable_sort(order.begin(), order.end(), [this](int A, int B) {
            const auto &a = FEntries[A], &b = FEntries[B];
            return a.SortOrder != b.SortOrder ? a.SortOrder < b.SortOrder : a.Name < b.Name;
        });
    for (int i : order) {
        const TBillEdit::TEntry &e = FEntries[i];
        // A zero entry is only hidden: the totals still count it.
        if (!FShowEmpty && !FIsCorr && U(e.TotalC) == 0)
            continue;
        FRows << i;
    }
    vstEntries->setRowCount(int(FRows.size()));
    const auto date = [](const QDate &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    for (int r = 0; r < FRows.size(); ++r) {
        const TBillEdit::TEntry &e = FEntries[FRows[r]];
        const qint64 total = U(e.Total), nds = U(e.Nds), totalC = U(e.TotalC), ndsC = U(e.NdsC);
        const QStringList cells{e.Name,
                                TBillInfo::Money(total - nds),
                                TBillInfo::Money(nds),
                                TBillInfo::Money(total),
                                e.Currency,
                                TBillInfo::Money(totalC - ndsC),
                                TBillInfo::Money(ndsC),
                                TBillInfo::Money(totalC),
                                FBill.Currency,
                                e.ValueSum,
                                e.ValueName,
                                e.EntryType,
                                e.Rate,
                                date(e.RateDt),
                                e.BeginDt.isValid() ? date(e.BeginDt) + QStringLiteral(" - ") + date(e.EndDt) : QString()};
        for (int c = 0; c < ecCount; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if ((c >= ecSum && c <= ecTotalC && c != ecCurrency) || c == ecQty || c == ecRate)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == ecName) {
                // The sign that matters is the one the client is billed in.
                if (e.IsIncorrect)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("dialog-warning")));
                else if (totalC < 0)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
                else if (e.IsManual)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
            }
            vstEntries->setItem(r, c, item);
        }
    }
    vstEntries->resizeColumnsToContents();
    vstEntries->horizontalHeader()->setSectionResizeMode(ecName, QHeaderView::Stretch);
    vstEntries->setSortingEnabled(sorting);
    const TTotals t = CalculateTotals(FCalcMode);
    // Sums of two currencies are not added: in the services' currencies the totals stand only
    // when every entry has one.
    QSet<QString> currencies;
    for (const TBillEdit::TEntry &e : FEntries)
        currencies.insert(e.Currency);
    const bool mixed = FCalcMode == smSrvCurr && currencies.size() > 1;
    const QString why = mixed ? QStringLiteral("Статьи в разных валютах: итог не складывается") : QString();
    for (auto [label, sum] : {std::pair{lbTotal, t.Total}, {lbTotalNds, t.TotalNds}, {lbTotalSum, t.TotalSum}}) {
        label->setText(mixed ? QStringLiteral("—") : TBillInfo::Money(sum));
        label->setToolTip(why);
    }
    SetCurrentIndex(ACurrent);
}

void TframeBillEntries::UpdateActions()
{
    const bool edit = !FReadOnly && !FIsCorr;
    const int cur = CurrentIndex();
    acNew->setEnabled(edit);
    acNewAsCopy->setEnabled(edit && cur >= 0);
    acEdit->setEnabled(!FReadOnly && !FIsCorr && cur >= 0);
    acDelete->setEnabled(edit && cur >= 0 && FEntries[cur].IsManual);
    const int row = vstEntries->currentRow();
    const bool ordered = acSortOrder->isChecked() && acSortOrder->isVisible() && edit && cur >= 0;
    acUp->setEnabled(ordered && row > 0);
    acDown->setEnabled(ordered && row >= 0 && row < FRows.size() - 1);
    acChangeValue->setEnabled(FIsCorr && !FReadOnly && cur >= 0);
    acChangeQty->setEnabled(FIsCorr && !FReadOnly && cur >= 0);
    // Only charged entries have service operations; manual ones were typed in here.
    acSOper->setEnabled(cur >= 0 && !FEntries[cur].IsManual && FEntries[cur].Id > 0
                        && TbvxPermissions::Allow(QStringLiteral("soper"), avView, QString(), true));
}

QList<qint64> TframeBillEntries::SelectedChargedEntryIds() const
{
    QList<qint64> ids;
    const QList<QTableWidgetItem *> items = vstEntries->selectedItems();
    QList<int> rows;
    for (QTableWidgetItem *it : items)
        if (!rows.contains(it->row()))
            rows << it->row();
    if (rows.isEmpty() && vstEntries->currentRow() >= 0)
        rows << vstEntries->currentRow();
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        if (r < 0 || r >= FRows.size())
            continue;
        const TBillEdit::TEntry &e = FEntries[FRows[r]];
        if (!e.IsManual && e.Id > 0 && !ids.contains(e.Id))
            ids << e.Id;
    }
    return ids;
}

bool TframeBillEntries::RunEntryDialog(TBillEdit::TEntry &AEntry)
{
    TfrmBillEntry d(this);
    d.Preload(FBill, AEntry, FEntryTypes, FServiceTypes, FWithoutNds, FNds);
    const bool ok = ShowEntryDialog ? ShowEntryDialog(d) : d.exec() == QDialog::Accepted;
    if (ok)
        AEntry = d.Entry();
    return ok;
}

bool TframeBillEntries::NewEntry(bool AAsCopy)
{
    if (FReadOnly || FIsCorr)
        return false;
    if (BeforeNewEntry)
        BeforeNewEntry();
    TBillEdit::TEntry e;
    const int cur = CurrentIndex();
    if (AAsCopy && cur >= 0) {
        e = FEntries[cur];
        e.Id = 0;
        e.IsModified = false;
    }
    e.Currency = FBill.Currency;
    e.IsManual = true;
    qint64 last = 0;
    for (const TBillEdit::TEntry &x : FEntries)
        last = std::max(last, x.SortOrder);
    e.SortOrder = last + 1;
    if (!RunEntryDialog(e))
        return false;
    FEntries << e;
    Rebuild(int(FEntries.size()) - 1);
    emit Changed();
    return true;
}

bool TframeBillEntries::EditEntry()
{
    const int cur = CurrentIndex();
    if (cur < 0 || FReadOnly || FIsCorr)
        return false;
    TBillEdit::TEntry e = FEntries[cur];
    if (!RunEntryDialog(e))
        return false;
    FEntries[cur] = e;
    Rebuild(cur);
    emit Changed();
    return true;
}

bool TframeBillEntries::DeleteEntry()
{
    const int cur = CurrentIndex();
    if (cur < 0 || FReadOnly || FIsCorr || !FEntries[cur].IsManual)
        return false;
    if (!ConfirmDeleteFmt(QStringLiteral("Вы действительно хотите удалить %1?"), {QStringLiteral("статью документа")}))
        return false;
    const int row = FRows.indexOf(cur);
    FEntries.removeAt(cur);
    Rebuild(-1);
    if (!FRows.isEmpty())
        SetCurrentIndex(FRows[std::min<int>(row, int(FRows.size()) - 1)]);
    emit Changed();
    return true;
}

bool TframeBillEntries::MoveEntry(int ADelta)
{
    const int cur = CurrentIndex();
    const int row = FRows.indexOf(cur);
    const int to = row + ADelta;
    if (cur < 0 || !acSortOrder->isChecked() || FReadOnly || FIsCorr || to < 0 || to >= FRows.size())
        return false;
    QList<int> rows = FRows;
    rows.swapItemsAt(row, to);
    // Positions 1..n in the order shown; only the entries that moved change. Hidden entries keep
    // their places after the shown ones.
    qint64 n = 0;
    for (int i : rows)
        if (FEntries[i].SortOrder != ++n)
            FEntries[i].SortOrder = n;
    for (int i = 0; i < FEntries.size(); ++i)
        if (!rows.contains(i) && FEntries[i].SortOrder != ++n)
            FEntries[i].SortOrder = n;
    Rebuild(cur);
    emit Changed();
    return true;
}

void TframeBillEntries::SetCalcMode(TCalcMode AMode)
{
    FCalcMode = AMode;
    {
        const QSignalBlocker b(acCalcMode);
        acCalcMode->setChecked(AMode == smSrvCurr);
    }
    Rebuild(CurrentIndex());
}

bool TframeBillEntries::ChangeValue()
{
    const int cur = CurrentIndex();
    if (cur < 0 || !FIsCorr)
        return false;
    TBillEdit::TEntry &e = FEntries[cur];
    const bool included = FBill.NdsIncluded;
    const qint64 proposed = included ? U(e.TotalC) : U(e.TotalC) - U(e.NdsC);
    QString text = TBillInfo::Plain(proposed);
    if (!InputString(QStringLiteral("Запрос значения"),
                     included ? QStringLiteral("Укажите изменение стоимости (с ндс)")
                              : QStringLiteral("Укажите изменение стоимости (без ндс)"),
                     text))
        return false;
    const std::optional<QString> v = ExactDecimalText(text.trimmed());
    if (!v) {
        ErrorDlg(this, QStringLiteral("Неверно введено значение"), {bvx_mbOK});
        return false;
    }
    qint64 nds = 0, total = 0;
    TBillVat::ChangeValue(U(*v), FWithoutNds ? 0 : FNds, included, nds, total);
    e.NdsC = Text(nds);
    e.TotalC = Text(total);
    // The sums in the entry's own currency follow through its rate, so the two never disagree.
    const qint64 rate = U(e.Rate.isEmpty() ? QStringLiteral("1") : e.Rate);
    if (rate > 0) {
        e.Total = Text(TBillVat::R2(qint64(TBillVat::RoundHalfEven(__int128(total) * 10000, rate))));
        e.Nds = Text(TBillVat::R2(qint64(TBillVat::RoundHalfEven(__int128(nds) * 10000, rate))));
    }
    e.IsModified = true;
    Rebuild(cur);
    emit Changed();
    return true;
}

bool TframeBillEntries::ChangeQty()
{
    const int cur = CurrentIndex();
    if (cur < 0 || !FIsCorr)
        return false;
    QString text = FEntries[cur].ValueSum;
    if (!InputString(QStringLiteral("Запрос значения"), QStringLiteral("Укажите изменение количества"), text))
        return false;
    const std::optional<QString> v = ExactDecimalText(text.trimmed());
    if (!v) {
        ErrorDlg(this, QStringLiteral("Неверно введено значение"), {bvx_mbOK});
        return false;
    }
    if (U(*v) == U(FEntries[cur].ValueSum) && !FEntries[cur].ValueSum.isEmpty())
        return false;
    FEntries[cur].ValueSum = *v;
    FEntries[cur].IsModified = true;
    Rebuild(cur);
    emit Changed();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TfrmBill

TfrmBill::TfrmBill(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBill"));
    setWindowTitle(QStringLiteral("Счет"));
    auto *v = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    v->addLayout(head);
    int row = 0;
    const auto valueRow = [&](const QString &ACaption, QLabel *&ALabel, QToolButton *&AButton, const char *AName) {
        head->addWidget(new QLabel(ACaption, this), row, 0);
        ALabel = new QLabel(this);
        ALabel->setObjectName(QLatin1String(AName));
        Bold(ALabel);
        head->addWidget(ALabel, row, 1, 1, 2);
        AButton = new QToolButton(this);
        AButton->setText(QStringLiteral("..."));
        head->addWidget(AButton, row, 3);
        ++row;
    };
    valueRow(QStringLiteral("Клиент:"), lbClient, btnSelectClient, "lbClient");
    btnSelectClient->setToolTip(QStringLiteral("Выбрать клиента и договор"));
    QToolButton *none = nullptr;
    valueRow(QStringLiteral("Договор:"), lbContract, none, "lbContract");
    none->hide();
    valueRow(QStringLiteral("Группы услуг: *"), lbSrvGroup, btnSelectServiceGroups, "lbSrvGroup");
    btnSelectServiceGroups->setToolTip(QStringLiteral("Выбрать группы услуг"));
    lbSrvGroup->setWordWrap(true);

    const auto pair = [&](const QString &ACaption, QWidget *AWidget, int AColumn) {
        head->addWidget(new QLabel(ACaption, this), row, AColumn);
        head->addWidget(AWidget, row, AColumn + 1);
    };
    cbOperCode = new QComboBox(this);
    cbOperCode->setObjectName(QStringLiteral("cbOperCode"));
    cbOperCode->setMaxVisibleItems(20);
    cbCurrency = new QComboBox(this);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    pair(QStringLiteral("Оператор:"), cbOperCode, 0);
    pair(QStringLiteral("Валюта документа:"), cbCurrency, 2);
    ++row;
    cbAccountName = new QComboBox(this);
    cbAccountName->setObjectName(QStringLiteral("cbAccountName"));
    cbAccountName->setToolTip(QStringLiteral("Балансовый счет"));
    cbBillGroup = new QComboBox(this);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    pair(QStringLiteral("Бал. счет:"), cbAccountName, 0);
    pair(QStringLiteral("Группа счетов:"), cbBillGroup, 2);
    ++row;
    edBase = new QLineEdit(this);
    edBase->setObjectName(QStringLiteral("edBase"));
    head->addWidget(new QLabel(QStringLiteral("Основание:"), this), row, 0);
    head->addWidget(edBase, row++, 1, 1, 3);
    cbDocType = new QComboBox(this);
    cbDocType->setObjectName(QStringLiteral("cbDocType"));
    edNumber = new QLineEdit(this);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    pair(QStringLiteral("Документ:"), cbDocType, 0);
    pair(QStringLiteral("Номер:"), edNumber, 2);
    ++row;
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    head->addWidget(new QLabel(QStringLiteral("Примечание:"), this), row, 0);
    head->addWidget(edRemark, row++, 1, 1, 3);
    edBillDate = DateEdit(this, "edBillDate");
    pair(QStringLiteral("Дата:"), edBillDate, 0);
    edDocNo = new QLineEdit(this);
    edDocNo->setObjectName(QStringLiteral("edDocNo"));
    edDocNo->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edDocNo));
    pair(QStringLiteral("Индекс группировки:"), edDocNo, 2);
    ++row;
    edBeginDate = DateEdit(this, "edBeginDate");
    edEndDate = DateEdit(this, "edEndDate");
    pair(QStringLiteral("Начало периода:"), edBeginDate, 0);
    pair(QStringLiteral("Конец периода:"), edEndDate, 2);
    ++row;
    pnlChangeDateManual = new QWidget(this);
    pnlChangeDateManual->setObjectName(QStringLiteral("pnlChangeDateManual"));
    auto *cd = new QHBoxLayout(pnlChangeDateManual);
    cd->setContentsMargins(0, 0, 0, 0);
    auto *cdLabel = new QLabel(QStringLiteral("Дата изменения:"), pnlChangeDateManual);
    cdLabel->setToolTip(QStringLiteral("Дата изменения для ручной правки"));
    cd->addWidget(cdLabel);
    edChangeDateManual = OptDateEdit(pnlChangeDateManual, "edChangeDateManual");
    cd->addWidget(edChangeDateManual);
    cd->addStretch(1);
    head->addWidget(pnlChangeDateManual, row++, 0, 1, 4);
    // Number and date groups side by side.
    const auto group = [this](QGroupBox *&ABox, const char *AName, const QString &ACaption, QLineEdit *&AEdit,
                              const char *AEditName, QDateEdit *&ADate, const char *ADateName, const QString &AEditLabel) {
        ABox = new QGroupBox(ACaption, this);
        ABox->setObjectName(QLatin1String(AName));
        auto *g = new QHBoxLayout(ABox);
        g->addWidget(new QLabel(AEditLabel, ABox));
        AEdit = new QLineEdit(ABox);
        AEdit->setObjectName(QLatin1String(AEditName));
        g->addWidget(AEdit, 1);
        g->addWidget(new QLabel(QStringLiteral("Дата:"), ABox));
        ADate = OptDateEdit(ABox, ADateName);
        g->addWidget(ADate);
    };
    group(gbPaymAccDocParams, "gbPaymAccDocParams", QStringLiteral("Параметры платежно-расчетного документа:"),
          edPaymAccDocNum, "edPaymAccDocNum", edPaymAccDocDate, "edPaymAccDocDate", QStringLiteral("Номер:"));
    group(gbCorrDocParams, "gbCorrDocParams", QStringLiteral("Параметры исправления документа:"), edCorrDocNum,
          "edCorrDocNum", edCorrDocDate, "edCorrDocDate", QStringLiteral("Номер:"));
    group(gbReceiver, "gbReceiver", QStringLiteral("Отметка о получении:"), edReceiverName, "edReceiverName",
          edReceiverDt, "edReceiverDt", QStringLiteral("Кто:"));
    head->addWidget(gbPaymAccDocParams, row, 0, 1, 2);
    head->addWidget(gbCorrDocParams, row++, 2, 1, 2);
    head->addWidget(gbReceiver, row++, 0, 1, 4);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);

    frameEntries = new TframeBillEntries(this);
    v->addWidget(frameEntries, 1);

    auto *bottom = new QHBoxLayout;
    btnNds = new QToolButton(this);
    btnNds->setObjectName(QStringLiteral("btnNds"));
    btnNds->setPopupMode(QToolButton::InstantPopup);
    auto *ndsMenu = new QMenu(btnNds);
    tbiNdsType1 = ndsMenu->addAction(QStringLiteral("НДС: Включенный"));
    tbiNdsType2 = ndsMenu->addAction(QStringLiteral("НДС: Добавленный"));
    btnNds->setMenu(ndsMenu);
    bottom->addWidget(btnNds);
    auto *history = new QPushButton(QStringLiteral("История"), this);
    history->setObjectName(QStringLiteral("btnHistory"));
    history->setToolTip(QStringLiteral("История состояний документа"));
    bottom->addWidget(history);
    auto *protocol = new QPushButton(QStringLiteral("Протокол изменений"), this);
    protocol->setObjectName(QStringLiteral("btnProtocol"));
    bottom->addWidget(protocol);
    auto *preview = new QToolButton(this);
    preview->setObjectName(QStringLiteral("btnPrintPreview"));
    auto *print = new QToolButton(this);
    print->setObjectName(QStringLiteral("btnPrint"));
    bottom->addWidget(preview);
    bottom->addWidget(print);
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Сохранить и закрыть"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setToolTip(QStringLiteral("Сохранить документ и закрыть"));
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    v->addLayout(bottom);
    acSave = new QAction(QStringLiteral("Сохранить и закрыть"), this);
    acSelectClient = new QAction(QStringLiteral("..."), this);
    acHistory = new QAction(QStringLiteral("История"), this);
    connect(history, &QPushButton::clicked, acHistory, &QAction::trigger);
    connect(acHistory, &QAction::triggered, this, [this] {
        if (FHeader.Id > 0)
            HistoryDialog()->exec();
    });
    acSelectServiceGroups = new QAction(QStringLiteral("..."), this);
    acProtocol = new QAction(QStringLiteral("Протокол изменений"), this);
    connect(protocol, &QPushButton::clicked, acProtocol, &QAction::trigger);
    connect(acProtocol, &QAction::triggered, this, [this] {
        if (FHeader.Id <= 0)
            return;
        if (std::unique_ptr<QDialog> d = ProtocolDialog())
            d->exec();
        else
            MsgInfo(this, QStringLiteral("Изменения документов не протоколируются"));
    });
    acPrintPreview = new QAction(QIcon::fromTheme(QStringLiteral("document-print-preview")),
                                 QStringLiteral("Предварительный просмотр"), this);
    acPrint = new QAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать документа"), this);
    for (auto [a, b, t] : {std::tuple{acPrintPreview, preview, "Просмотр"}, {acPrint, print, "Печать"}}) {
        a->setToolTip(a->text());
        a->setIconText(QString::fromUtf8(t));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The forms print what is stored: a document being made has nothing to print yet.
    const auto printDoc = [this](bool APreview) {
        if (FHeader.Id <= 0 || !PrintDocument)
            return;
        FHeader = Header();
        PrintDocument(FHeader.Id, APreview);
    };
    connect(acPrintPreview, &QAction::triggered, this, [printDoc] { printDoc(true); });
    connect(acPrint, &QAction::triggered, this, [printDoc] { printDoc(false); });

    connect(save, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(acSave, &QAction::triggered, this, [this] {
        if (Save())
            QDialog::done(QDialog::Accepted);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSelectClient, &QToolButton::clicked, acSelectClient, &QAction::trigger);
    connect(btnSelectServiceGroups, &QToolButton::clicked, acSelectServiceGroups, &QAction::trigger);
    connect(acSelectClient, &QAction::triggered, this, [this] {
        qint64 contract = FHeader.ContractId, client = 0;
        QString contractName, clientName;
        if (SelectContract(this, contract, client, contractName, clientName))
            SetContract(contract, client, contractName, clientName);
    });
    connect(acSelectServiceGroups, &QAction::triggered, this, [this] {
        QList<qint64> chosen;
        for (const QString &s : FHeader.ServiceGroupIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            chosen << s.toLongLong();
        if (FHeader.ServiceGroupId > 0 && !chosen.contains(FHeader.ServiceGroupId))
            chosen << FHeader.ServiceGroupId;
        if (SelectServiceGroups(this, FHeader.ContractId, chosen))
            SetServiceGroups(chosen);
    });
    connect(tbiNdsType1, &QAction::triggered, this, [this] { SetNdsUsage(true); });
    connect(tbiNdsType2, &QAction::triggered, this, [this] { SetNdsUsage(false); });
    connect(ndsMenu, &QMenu::aboutToShow, this, [this, ndsMenu] {
        // The VAT mode changes only while a manual document has no entries.
        if (!FHeader.IsManual || !frameEntries->Entries().isEmpty())
            QMetaObject::invokeMethod(ndsMenu, &QMenu::close, Qt::QueuedConnection);
    });
    connect(cbOperCode, &QComboBox::currentIndexChanged, this, [this] {
        if (FDataLoaded)
            RefillAccounts();
    });
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] {
        if (!FDataLoaded)
            return;
        FHeader.Currency = CodeOf(cbCurrency);
        frameEntries->SetBill(Header());
        RefillAccounts();
        UpdateVatState();
    });
    connect(edBillDate, &QDateEdit::dateChanged, this, [this] {
        if (!FDataLoaded)
            return;
        FHeader.BillDate = edBillDate->date();
        UpdateVatState();
    });
    connect(frameEntries, &TframeBillEntries::Changed, this, &TfrmBill::ApplyCurrencyLock);
    frameEntries->BeforeNewEntry = [this] {
        FHeader = Header();
        frameEntries->SetBill(FHeader);
        if (FHeader.Currency.isEmpty())
            throw std::runtime_error("Выберите валюту");
    };
    Question = [this](const QString &AText) { return QuestionYesNoCancel(AText); };
    resize(820, 640);
}

void TfrmBill::Preload(const TBillEdit::THeader &AHeader, const QList<TBillEdit::TEntry> &AEntries)
{
    FDataLoaded = false;
    FHeader = AHeader;
    FStoredTotal = U(AHeader.Total);
    TbuDBConnection *db = CurrentDBConnection();
    Fill(cbOperCode, TBillEdit::Operators(db), true, true);
    Fill(cbCurrency, TBillEdit::Currencies(db), true, true);
    Fill(cbBillGroup, TBillEdit::BillGroups(db), false, true);
    Fill(cbDocType, TBillEdit::DocTypes(db), false, false);
    Select(cbOperCode, AHeader.OperCode);
    Select(cbCurrency, AHeader.Currency);
    Select(cbBillGroup, AHeader.BillGroupId > 0 ? QVariant(AHeader.BillGroupId) : QVariant());
    Select(cbDocType, AHeader.DocTypeId);
    if (AHeader.DocTypeId <= 0 && cbDocType->count())
        cbDocType->setCurrentIndex(0);
    lbClient->setText(AHeader.Client);
    lbClient->setToolTip(AHeader.Client);
    lbContract->setText(AHeader.Contract);
    lbSrvGroup->setText(AHeader.ServiceGroupNames);
    edBase->setText(AHeader.Base);
    edNumber->setText(AHeader.Number);
    edRemark->setText(AHeader.Remark);
    edDocNo->setText(AHeader.DocNo > 0 ? QString::number(AHeader.DocNo) : QString());
    edBillDate->setDate(AHeader.BillDate.isValid() ? AHeader.BillDate : QDate::currentDate());
    edBeginDate->setDate(AHeader.BeginDate.isValid() ? AHeader.BeginDate : edBillDate->date());
    edEndDate->setDate(AHeader.EndDate.isValid() ? AHeader.EndDate : edBillDate->date());
    FIsCorr = AHeader.DocTypeCode == QLatin1String("BILL_CORR");
    // The optional groups: the settlement and correction of an invoice where the installation
    // shows them, the receipt mark always, the date by hand for a replacement of a storned document.
    const bool invoice = AHeader.DocTypeCode == QLatin1String("INVOICE");
    gbPaymAccDocParams->setVisible(invoice && TbvxGlobalParams::GetBoolean(QStringLiteral("paym_acc_doc_params_show"), false));
    gbCorrDocParams->setVisible(invoice && TbvxGlobalParams::GetBoolean(QStringLiteral("corr_doc_params_show"), false));
    pnlChangeDateManual->setVisible(AHeader.ReplaceStornoBillId != 0);
    edPaymAccDocNum->setText(AHeader.PaymAccDocNum);
    SetOptDate(edPaymAccDocDate, AHeader.PaymAccDocDate);
    edCorrDocNum->setText(AHeader.CorrDocNum);
    SetOptDate(edCorrDocDate, AHeader.CorrDocDate);
    edReceiverName->setText(AHeader.ReceivedName);
    SetOptDate(edReceiverDt, AHeader.ReceivedDate);
    SetOptDate(edChangeDateManual, AHeader.ChangeDateManual);
    if (AHeader.Id > 0 && !AHeader.DocType.isEmpty())
        setWindowTitle(AHeader.DocType);
    frameEntries->SetLookups(TBillEdit::EntryTypes(db), TBillEdit::ServiceTypes(db));
    frameEntries->Preinit(AHeader, FIsCorr);
    frameEntries->SetShowEmpty(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_entries"), 0) != 0);
    // A paid primary document keeps its entries as they are.
    frameEntries->SetReadOnly(AHeader.IsPaid() && AHeader.BaseDocType);
    frameEntries->SetEntries(AEntries);
    ApplyReadOnly();
    RefillAccounts();
    Select(cbAccountName, AHeader.AccountId > 0 ? QVariant(AHeader.AccountId) : QVariant());
    ApplyCurrencyLock();
    UpdateVatState();
    // History, protocol and the printed forms belong to a stored document.
    const bool stored = AHeader.Id > 0;
    for (QAction *a : {acHistory, acProtocol, acPrintPreview, acPrint})
        a->setEnabled(stored);
    for (const char *n : {"btnHistory", "btnProtocol"})
        if (auto *b = findChild<QPushButton *>(QLatin1String(n)))
            b->setEnabled(stored);
    for (const char *n : {"btnPrintPreview", "btnPrint"})
        if (auto *b = findChild<QToolButton *>(QLatin1String(n)))
            b->setVisible(bool(PrintDocument));
    FDataLoaded = true;
    edBase->setFocus();
}

std::unique_ptr<QDialog> TfrmBill::ProtocolDialog()
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("bills")) : nullptr;
    if (!c || FHeader.Id <= 0)
        return nullptr;
    auto d = std::make_unique<QDialog>(this);
    d->setObjectName(QStringLiteral("frmBillChangeInfo"));
    d->setWindowTitle(QStringLiteral("Протокол изменений"));
    auto *v = new QVBoxLayout(d.get());
    auto *host = new QWidget(d.get());
    v->addWidget(host, 1);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Close, d.get()));
    connect(b, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
    v->addWidget(b);
    // The history key of a document is its id alone.
    TframeChangeInfo *frame = CreateChangeInfoFrame(d.get(), host, c, nullptr, {}, QString::number(FHeader.Id), true);
    if (!frame)
        return nullptr;
    QString head = (FHeader.DocType.isEmpty() ? QStringLiteral("Документ") : FHeader.DocType) + QStringLiteral(" № ")
                   + FHeader.Number;
    if (FHeader.BillDate.isValid())
        head += QStringLiteral(" от ") + FHeader.BillDate.toString(QStringLiteral("dd.MM.yyyy"));
    if (!FHeader.Client.isEmpty())
        head += QLatin1Char('\n') + QStringLiteral("Клиент: ") + FHeader.Client;
    frame->SetHeader(head);
    connect(d.get(), &QDialog::finished, frame, [frame] {
        frame->Close();
        frame->Done();
    });
    d->resize(760, 460);
    return d;
}

void TfrmBill::ApplyReadOnly()
{
    const bool fixed = !FHeader.IsManual || FIsCorr;
    for (QWidget *w : std::initializer_list<QWidget *>{cbOperCode, cbCurrency, cbBillGroup, cbDocType, edBeginDate,
                                                       edEndDate, cbAccountName, edChangeDateManual})
        w->setEnabled(!fixed);
    btnSelectClient->setVisible(FHeader.IsManual);
    btnSelectServiceGroups->setVisible(FHeader.IsManual);
    btnSelectClient->setEnabled(FHeader.IsManual && !FIsCorr);
    btnSelectServiceGroups->setEnabled(FHeader.IsManual && !FIsCorr && FHeader.ContractId > 0);
}

void TfrmBill::ApplyCurrencyLock()
{
    cbCurrency->setEnabled(FHeader.IsManual && !FIsCorr && frameEntries->Entries().isEmpty());
}

void TfrmBill::RefillAccounts()
{
    const QVariant keep = cbAccountName->currentData().isValid() ? cbAccountName->currentData()
                                                                : (FHeader.AccountId > 0 ? QVariant(FHeader.AccountId) : QVariant());
    QList<TBillEdit::TChoice> accounts;
    TbuDBConnection *db = CurrentDBConnection();
    if (cbAccountName->isEnabled())
        accounts = TBillEdit::Accounts(db, FHeader.ClientId, FHeader.ContractId, CodeOf(cbCurrency), CodeOf(cbOperCode));
    else if (FHeader.AccountId > 0)
        for (const TBillEdit::TChoice &a : TBillEdit::Accounts(db, FHeader.ClientId, 0, QString(), QString()))
            if (a.Id == FHeader.AccountId)
                accounts << a;
    const QSignalBlocker b(cbAccountName);
    Fill(cbAccountName, accounts, false, true);
    Select(cbAccountName, keep);
}

void TfrmBill::UpdateVatState()
{
    TbuDBConnection *db = CurrentDBConnection();
    FNds = TBillEdit::NdsRate(db, edBillDate->date(), CodeOf(cbCurrency));
    const bool applies = FNds > 0 && FHeader.ClientId != 0 && !TBillEdit::IsDiplomat(db, FHeader.ClientId);
    FWithoutNds = !applies;
    btnNds->setEnabled(applies);
    tbiNdsType1->setVisible(applies);
    tbiNdsType2->setVisible(applies);
    btnNds->setText(TBillVat::Caption(applies ? FNds : 0, FHeader.NdsIncluded));
    frameEntries->SetVat(FWithoutNds, FNds);
    frameEntries->SetBill(Header());
}

void TfrmBill::SetNdsUsage(bool AIncluded)
{
    if (!FHeader.IsManual || !frameEntries->Entries().isEmpty())
        return;
    FHeader.NdsIncluded = AIncluded;
    UpdateVatState();
}

void TfrmBill::SetContract(qint64 AContractId, qint64 AClientId, const QString &AContract, const QString &AClient)
{
    if (AContractId == FHeader.ContractId)
        return;
    FHeader.ContractId = AContractId;
    FHeader.ClientId = AClientId;
    FHeader.Contract = AContract;
    FHeader.Client = AClient;
    lbContract->setText(AContract);
    lbClient->setText(AClient);
    lbClient->setToolTip(AClient);
    SetServiceGroups({});
    edBase->setText(AContract);
    btnSelectServiceGroups->setEnabled(FHeader.IsManual && !FIsCorr && AContractId > 0);
    UpdateVatState();
    RefillAccounts();
}

void TfrmBill::SetServiceGroups(const QList<qint64> &AAllowed)
{
    const TBillEdit::TGroups g =
        TBillEdit::ContractGroups(CurrentDBConnection(), FHeader.ContractId, AAllowed.isEmpty() ? nullptr : &AAllowed);
    FHeader.ServiceGroupId = g.Single;
    FHeader.ServiceGroupIds = g.Ids;
    FHeader.ServiceGroupNames = g.Names;
    lbSrvGroup->setText(g.Names);
}

TBillEdit::THeader TfrmBill::Header()
{
    TBillEdit::THeader h = FHeader;
    h.OperCode = CodeOf(cbOperCode);
    h.Currency = CodeOf(cbCurrency);
    h.AccountId = IdOf(cbAccountName);
    h.BillGroupId = IdOf(cbBillGroup);
    h.DocTypeId = IdOf(cbDocType);
    h.Base = edBase->text().trimmed();
    h.Number = edNumber->text().trimmed();
    h.Remark = edRemark->text().trimmed();
    h.DocNo = edDocNo->text().trimmed().toLongLong();
    h.BillDate = edBillDate->date();
    h.BeginDate = edBeginDate->date();
    h.EndDate = edEndDate->date();
    // A hidden group keeps what the document holds.
    if (!gbPaymAccDocParams->isHidden()) {
        h.PaymAccDocNum = edPaymAccDocNum->text().trimmed();
        h.PaymAccDocDate = OptDate(edPaymAccDocDate);
    }
    if (!gbCorrDocParams->isHidden()) {
        h.CorrDocNum = edCorrDocNum->text().trimmed();
        h.CorrDocDate = OptDate(edCorrDocDate);
    }
    h.ReceivedName = edReceiverName->text().trimmed();
    h.ReceivedDate = OptDate(edReceiverDt);
    if (!pnlChangeDateManual->isHidden() && FHeader.IsManual)
        h.ChangeDateManual = OptDate(edChangeDateManual);
    return h;
}

bool TfrmBill::Save()
{
    try {
        TBillEdit::THeader h = Header();
        if (h.Id == 0) {
            if (h.ClientId == 0)
                throw std::runtime_error("Укажите Клиента");
            if (h.ContractId == 0)
                throw std::runtime_error("Укажите Договор");
            if (h.ServiceGroupId == 0 && h.ServiceGroupIds.isEmpty())
                throw std::runtime_error("Укажите Группу услуг");
        }
        // A VAT-free document carries no VAT in its mode either.
        if (FWithoutNds && h.Id == 0)
            h.NdsIncluded = true;
        FHeader.Id = TBillEdit::Save(CurrentDBConnection(), h, frameEntries->Entries());
        FSaved = true;
        // A new document left without a number takes the next one of its type's numerator; the
        // document is saved either way, and a refused number is said.
        if (h.Id == 0 && h.Number.isEmpty()) {
            try {
                TBillEdit::NumberIfNumerated(CurrentDBConnection(), FHeader.Id, h.DocTypeId);
            } catch (const std::exception &e) {
                ErrorDlg(this, QStringLiteral("Документ сохранён без номера: ") + Message(e), {bvx_mbOK});
            }
        }
        return true;
    } catch (const std::exception &e) {
        ErrorDlg(this, Message(e), {bvx_mbOK});
        return false;
    }
}

void TfrmBill::done(int Result)
{
    if (Result != QDialog::Accepted && !FSaved && FHeader.Id > 0) {
        // An existing document whose totals the entries changed: ask before dropping the change.
        const TframeBillEntries::TTotals t = frameEntries->CalculateTotals(TframeBillEntries::smBillCurr);
        if (t.TotalSum != FStoredTotal) {
            const int answer = Question(QStringLiteral("Изменились итоговые суммы. Сохранить изменения?"));
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES) {
                if (Save())
                    QDialog::done(QDialog::Accepted);
                return;
            }
        }
        // The settlement and correction parameters changed: ask before dropping them.
        const TBillEdit::THeader h = Header();
        const bool changed = (!gbCorrDocParams->isHidden() &&
                              (h.CorrDocNum != FHeader.CorrDocNum || h.CorrDocDate != FHeader.CorrDocDate)) ||
                             (!gbPaymAccDocParams->isHidden() &&
                              (h.PaymAccDocNum != FHeader.PaymAccDocNum || h.PaymAccDocDate != FHeader.PaymAccDocDate));
        if (changed) {
            const int answer = Question(QStringLiteral("Изменились параметры (платежно-расчетного документа, исправления "
                                                       "документа). Сохранить изменения данных параметров?"));
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES) {
                if (Save())
                    QDialog::done(QDialog::Accepted);
                return;
            }
        }
    }
    QDialog::done(Result);
}

std::unique_ptr<QDialog> TfrmBill::HistoryDialog()
{
    auto d = std::make_unique<QDialog>(this);
    d->setObjectName(QStringLiteral("frmBillStates"));
    d->setWindowTitle(QStringLiteral("История состояний документа"));
    auto *v = new QVBoxLayout(d.get());
    const QList<TBillEdit::TStateRow> rows = TBillEdit::StateHistory(CurrentDBConnection(), FHeader.Id);
    auto *t = new QTableWidget(int(rows.size()), 3, d.get());
    t->setObjectName(QStringLiteral("vstStates"));
    t->setHorizontalHeaderLabels({QStringLiteral("Состояние"), QStringLiteral("Дата"), QStringLiteral("Кто")});
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, 0, new QTableWidgetItem(rows[r].State));
        t->setItem(r, 1, new QTableWidgetItem(rows[r].Dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        t->setItem(r, 2, new QTableWidgetItem(rows[r].Staff));
    }
    t->horizontalHeader()->setStretchLastSection(true);
    t->resizeColumnsToContents();
    v->addWidget(t);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Close, d.get()));
    connect(b, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
    v->addWidget(b);
    d->resize(480, 300);
    return d;
}
