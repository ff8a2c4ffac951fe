// The bill editor's entries: the entry dialog and the entries' table with its commands (see bill_editor.h).
#include "bills/bill_editor.h"
#include "bills/bill_editor_widgets.h"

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

using namespace bill_editor_widgets;

namespace {

// Goes through the integer form, so stored decimal text is shown in the same money format as the
// sums computed here.
QString Shown(const QString &ADecimal) { return TBillInfo::Money(U(ADecimal)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// TfrmBillEntry

TfrmBillEntry::TfrmBillEntry(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBillEntry"));
    setWindowTitle(QStringLiteral("Статья документа"));
    auto *grid = new QGridLayout(this);
    int row = 0;
    // Captures the running row by reference, so each call fills one line and moves on. The grid
    // has four columns: the caption takes the first and the widget by default spans the other
    // three.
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
    // Checked before the signals are connected, so ModeChanged does not run; the state agrees with
    // the initial vmAdded of FMode.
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
    // This signal also comes from changes made in code, which is why Preload blocks it while it
    // fills the list.
    connect(cbEntryType, &QComboBox::currentIndexChanged, this, &TfrmBillEntry::EntryTypeChanged);
    // One button is enough to watch: the two exclude each other, so choosing either one toggles
    // rbtWithoutNDS.
    connect(rbtWithoutNDS, &QRadioButton::toggled, this, &TfrmBillEntry::ModeChanged);
    // The result is dropped on purpose of flow: bad text leaves the labels and FSums at their last
    // good values, and the user hears of it when Apply refuses the entry. setText does not emit
    // editingFinished, so code that fills edSum has to call Recalc itself.
    connect(edSum, &QLineEdit::editingFinished, this, [this] { Recalc(); });
    connect(chkPeriod, &QCheckBox::toggled, edBeginDt, &QWidget::setEnabled);
    connect(chkPeriod, &QCheckBox::toggled, edEndDt, &QWidget::setEnabled);
    resize(460, 0);
}

// Fills the controls with the signals that would react to them blocked, then sets FMode and FBase
// by hand and ends with Recalc. The locks it puts on (controls disabled, edSum hidden) are not
// lifted by a second call, so each entry needs a fresh dialog, as RunEntryDialog creates.
void TfrmBillEntry::Preload(const TBillEdit::THeader &ABill, const TBillEdit::TEntry &AEntry,
                            const QList<TBillEdit::TChoice> &AEntryTypes, const QList<TBillEdit::TChoice> &AServiceTypes,
                            bool AWithoutNds, qint64 ANdsRate)
{
    FBill = ABill;
    // FOriginal stays as it was at opening; Apply compares against it to decide whether the entry
    // was modified.
    FEntry = FOriginal = AEntry;
    FWithoutNds = AWithoutNds;
    FNds = ANdsRate;
    {
        // Without the blocker EntryTypeChanged would run on passing selections and rewrite the
        // name and the service type.
        const QSignalBlocker b(cbEntryType);
        Fill(cbEntryType, AEntryTypes, false, true);
        Select(cbEntryType, AEntry.EntryTypeId > 0 ? QVariant(AEntry.EntryTypeId) : QVariant());
    }
    Fill(cbServiceType, AServiceTypes, false, true);
    Select(cbServiceType, AEntry.ServiceTypeId > 0 ? QVariant(AEntry.ServiceTypeId) : QVariant());
    // A manual entry needs an entry type before a service type can be chosen; a billed one may
    // change its service type even without an entry type.
    cbServiceType->setEnabled(AEntry.EntryTypeId > 0 || !AEntry.IsManual);
    edName->setText(AEntry.Name);
    edRate->setText(AEntry.Rate.isEmpty() ? QStringLiteral("1") : AEntry.Rate);
    edRateDt->setDate(AEntry.RateDt.isValid() ? AEntry.RateDt : QDate::currentDate());
    edQty->setText(AEntry.ValueSum);
    edQtyName->setText(AEntry.ValueName);
    chkPeriod->setChecked(AEntry.BeginDt.isValid());
    // With no period stored, the fields offer the document's own period, but Apply writes these
    // dates only if the box is checked.
    edBeginDt->setDate(AEntry.BeginDt.isValid() ? AEntry.BeginDt : ABill.BeginDate);
    edEndDt->setDate(AEntry.EndDt.isValid() ? AEntry.EndDt : ABill.EndDate);
    edBeginDt->setEnabled(chkPeriod->isChecked());
    edEndDt->setEnabled(chkPeriod->isChecked());
    // An entry without a currency shows the document's; Apply stores the same fallback.
    const QString curr = AEntry.Currency.isEmpty() ? ABill.Currency : AEntry.Currency;
    for (QLabel *l : {lbCurr1, lbCurr2, lbCurr3})
        l->setText(curr);
    {
        // Both buttons are blocked because ModeChanged would take the sum from FSums, which is
        // still zero until Recalc runs below.
        const QSignalBlocker a(rbtWithoutNDS), b(rbtWithNDS);
        if (FWithoutNds) {
            rbtWithNDS->setEnabled(false);
            rbtWithoutNDS->setChecked(true);
        } else {
            // The order works for both cases: an exclusive button cannot simply be unchecked, so
            // it loses its mark when the other one is checked.
            rbtWithNDS->setChecked(ABill.NdsIncluded);
            rbtWithoutNDS->setChecked(!ABill.NdsIncluded);
        }
    }
    FMode = rbtWithNDS->isChecked() ? TBillVat::vmIncluded : TBillVat::vmAdded;
    // The base typed last: without VAT in the added mode, with it in the included one.
    FBase = FMode == TBillVat::vmAdded ? U(AEntry.Total) - U(AEntry.Nds) : U(AEntry.Total);
    // For an entry with a total of 120.00 and VAT of 20.00 the field opens with 100.00 in the
    // added mode and with 120.00 in the included mode.
    edSum->setText(Text(FBase));
    if (!AEntry.IsManual) {
        // A billed entry keeps its sums: only its name, quantity, unit and service type change.
        for (QWidget *w : std::initializer_list<QWidget *>{cbEntryType, edRate, edRateDt, chkPeriod, edBeginDt, edEndDt,
                                                           rbtWithoutNDS, rbtWithNDS})
            w->setEnabled(false);
        edSum->hide();
    }
    // Remembers the type's caption, so EntryTypeChanged can tell a name taken from the type from
    // one typed by hand.
    if (cbEntryType->currentIndex() > 0)
        FPrevEntryTypeName = cbEntryType->currentText().trimmed();
    // Fills FSums as well as the labels for a manual entry; a later change of mode starts from
    // those sums.
    Recalc();
}

// The name follows the type only while it is empty or still equals the caption of the previous
// type. Going from type "A" to "B" turns the name "A" into "B", but a name such as "A for May"
// stays.
void TfrmBillEntry::EntryTypeChanged()
{
    const QString t = cbEntryType->currentText().trimmed();
    const QString name = edName->text().trimmed();
    if (cbEntryType->currentIndex() > 0 && (name.isEmpty() || name == FPrevEntryTypeName))
        edName->setText(t);
    // Updated after the comparison above, which needs the old caption. Clearing the type empties
    // it, so the name left behind then counts as typed and the next type does not replace it.
    FPrevEntryTypeName = cbEntryType->currentIndex() > 0 ? t : QString();
    cbServiceType->setEnabled(cbEntryType->currentIndex() > 0);
    // Index 0 stands for no choice in both lists; without an entry type the service type is
    // dropped too.
    if (cbEntryType->currentIndex() <= 0)
        cbServiceType->setCurrentIndex(0);
}

void TfrmBillEntry::ModeChanged()
{
    const int mode = rbtWithNDS->isChecked() ? TBillVat::vmIncluded : TBillVat::vmAdded;
    // Keeps the typed text as it is when the toggle brought no real change of mode.
    if (mode == FMode)
        return;
    // The sum of the other row goes into the editor.
    FMode = mode;
    FBase = mode == TBillVat::vmAdded ? FSums.Total - FSums.Nds : FSums.Total;
    edSum->setText(Text(FBase));
    Recalc();
}

// Shows no message itself: false is the whole report, and Apply supplies the text. On false,
// FBase, FSums and the labels keep their previous values.
bool TfrmBillEntry::Recalc()
{
    // A billed entry shows its stored sums and cannot fail. FSums is not filled for it, which is
    // harmless because its mode buttons are disabled and Apply writes sums for manual entries
    // only.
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
    // 10000 is the neutral rate, 1 in this scale. Falling back to it lets the labels follow the
    // sum while the rate is unreadable; Apply checks the rate before it relies on these sums.
    const qint64 exchange = rate ? U(*rate) : 10000;
    // A document without VAT is computed with a zero rate, whatever FNds holds.
    FSums = TBillVat::Compute(FBase, FWithoutNds ? 0 : FNds, TBillVat::TMode(FMode), exchange);
    lbQtySum->setText(TBillInfo::Money(FSums.Total - FSums.Nds));
    lbNDSSum->setText(TBillInfo::Money(FSums.Nds));
    lbTotalSum->setText(TBillInfo::Money(FSums.Total));
    return true;
}

// All checks come before the first write to FEntry, so a refusal leaves the entry untouched and
// puts the focus on the field at fault. A billed entry skips the checks of rate and sum, since
// those controls are locked.
bool TfrmBillEntry::Apply(QString &AError)
{
    if (FEntry.IsManual) {
        // Must come before Recalc, which would quietly take 1 for an unreadable rate. Zero and
        // negative rates are refused as well.
        if (!ExactDecimalText(edRate->text()) || U(*ExactDecimalText(edRate->text())) <= 0) {
            AError = QStringLiteral("Неверный курс!");
            edRate->setFocus();
            return false;
        }
        // Computes once more even if the labels look current: a changed rate does not trigger
        // Recalc by itself, and the sums written below are read from FSums.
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
    // The quantity is optional: an empty field passes and is stored as empty text, not as zero.
    if (!edQty->text().trimmed().isEmpty() && !ExactDecimalText(edQty->text())) {
        AError = QStringLiteral("Неверно введено количество");
        edQty->setFocus();
        return false;
    }
    // These four fields may change on a billed entry too; everything that carries money, rate or
    // period is written only in the manual branch below.
    FEntry.Name = edName->text().trimmed();
    FEntry.ValueSum = edQty->text().trimmed().isEmpty() ? QString() : *ExactDecimalText(edQty->text());
    FEntry.ValueName = edQtyName->text().trimmed();
    FEntry.ServiceTypeId = IdOf(cbServiceType);
    if (FEntry.IsManual) {
        FEntry.EntryTypeId = IdOf(cbEntryType);
        // The caption is kept beside the id because the table shows EntryType directly, without
        // looking it up.
        FEntry.EntryType = cbEntryType->currentIndex() > 0 ? cbEntryType->currentText() : QString();
        FEntry.Rate = *ExactDecimalText(edRate->text());
        FEntry.RateDt = edRateDt->date();
        // Total and Nds are in the entry's currency, TotalC and NdsC in the document's; all four
        // come from one computation and must be stored together.
        FEntry.Total = Text(FSums.Total);
        FEntry.Nds = Text(FSums.Nds);
        FEntry.TotalC = Text(FSums.TotalC);
        FEntry.NdsC = Text(FSums.NdsC);
        FEntry.Currency = FEntry.Currency.isEmpty() ? FBill.Currency : FEntry.Currency;
        // Invalid dates mean "no period": Preload then leaves the box unchecked and the table
        // shows an empty cell.
        FEntry.BeginDt = chkPeriod->isChecked() ? edBeginDt->date() : QDate();
        FEntry.EndDt = chkPeriod->isChecked() ? edEndDt->date() : QDate();
    }
    // Only an entry already stored (Id above 0) is marked; a new one keeps its flag. Sums are
    // compared as integers, the name, quantity and unit as text. The flag is only ever set here,
    // so a mark from an earlier edit survives an edit that changes nothing.
    if (FOriginal.Id > 0 &&
        (FEntry.Name != FOriginal.Name || FEntry.ValueSum != FOriginal.ValueSum || FEntry.ValueName != FOriginal.ValueName ||
         FEntry.ServiceTypeId != FOriginal.ServiceTypeId || U(FEntry.Total) != U(FOriginal.Total) ||
         U(FEntry.Nds) != U(FOriginal.Nds) || FEntry.EntryTypeId != FOriginal.EntryTypeId))
        FEntry.IsModified = true;
    return true;
}

// Apply has to succeed before the base accept closes the dialog, because RunEntryDialog takes
// Entry() as soon as the dialog reports Accepted. On a refusal the dialog stays open with what was
// typed.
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
    // The header labels and the cells built in Rebuild are listed in this same order, so a new
    // column has to be added in all three places. The money columns from ecSum to ecTotalC must
    // stay adjacent: Rebuild aligns them as a range.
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
    // Has to precede the connection of toggled: its handler uses vstEntries, which does not exist
    // yet at this point.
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
    // The stored order and sorting by a click on the header exclude each other, so one is switched
    // on as the other goes off. The selected entry is handed to Rebuild to be selected again.
    connect(acSortOrder, &QAction::toggled, this, [this] {
        vstEntries->setSortingEnabled(!acSortOrder->isChecked());
        Rebuild(CurrentIndex());
    });
    connect(acCalcMode, &QAction::toggled, this, [this](bool AOn) { SetCalcMode(AOn ? smSrvCurr : smBillCurr); });
    connect(acChangeValue, &QAction::triggered, this, [this] { ChangeValue(); });
    connect(acChangeQty, &QAction::triggered, this, [this] { ChangeQty(); });
    // ShowSOper is looked up at the moment of the click, so a function assigned after construction
    // replaces the default journal below.
    connect(acSOper, &QAction::triggered, this, [this] {
        const QList<qint64> ids = SelectedChargedEntryIds();
        if (!ids.isEmpty() && ShowSOper)
            ShowSOper(ids);
    });
    ShowSOper = [this](const QList<qint64> &AIds) { ShowOperJournal(this, jmBeSoper, AIds); };
    connect(vstEntries, &QTableWidget::itemSelectionChanged, this, &TframeBillEntries::UpdateActions);
    // Goes by the state of the action, so a double click does nothing where the toolbar command is
    // disabled.
    connect(vstEntries, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditEntry();
    });
    // Gives the empty table its zero totals and disables the commands that need an entry before
    // any data arrives.
    Rebuild(-1);
}

// Switches between the two sets of commands: an ordinary document can reorder its entries, a
// correction can change their value and quantity instead.
void TframeBillEntries::Preinit(const TBillEdit::THeader &ABill, bool AIsCorr)
{
    FBill = ABill;
    // Must be set before acSortOrder is unchecked below: that toggle rebuilds the table at once,
    // and Rebuild reads this flag to decide which entries to show.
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

// Used when the next entry dialog opens; the table needs no rebuild because each entry carries its
// own type caption.
void TframeBillEntries::SetLookups(const QList<TBillEdit::TChoice> &AEntryTypes,
                                   const QList<TBillEdit::TChoice> &AServiceTypes)
{
    FEntryTypes = AEntryTypes;
    FServiceTypes = AServiceTypes;
}

// Selects entry 0 of the list, which need not be the top row; if it is hidden, nothing is
// selected. Changed is not emitted, so loading does not count as an edit.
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

// Affects later entry dialogs and ChangeValue; entries already in the list keep the VAT they were
// computed with.
void TframeBillEntries::SetVat(bool AWithoutNds, qint64 ANdsRate)
{
    FWithoutNds = AWithoutNds;
    FNds = ANdsRate;
}

TframeBillEntries::TTotals TframeBillEntries::CalculateTotals(TCalcMode AMode) const
{
    TTotals t;
    // An advance without entries has nothing to add up, so the header's own sums stand, in either
    // mode.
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

// The selection is checked besides the current row because clearSelection leaves the current cell
// where it was. The upper bound covers the moment in Rebuild when FRows is already new but the
// table still has its old rows and may signal a changed selection.
int TframeBillEntries::CurrentIndex() const
{
    const int row = vstEntries->currentRow();
    return row >= 0 && row < FRows.size() && vstEntries->selectionModel()->hasSelection() ? FRows[row] : -1;
}

// Takes an index in the entry list, not a row. An index that is not shown, or -1, clears the
// selection.
void TframeBillEntries::SetCurrentIndex(int AIndex)
{
    const int row = FRows.indexOf(AIndex);
    if (row >= 0)
        vstEntries->selectRow(row);
    else
        vstEntries->clearSelection();
    // Called explicitly because selecting a row that is already selected sends no signal, while
    // the entry behind it may have changed.
    UpdateActions();
}

// Redraws everything from FEntries: chooses and orders the rows, fills the cells, shows the totals
// and restores the selection. Each method that edits the list ends here. ACurrent is an index in
// FEntries after the edit.
void TframeBillEntries::Rebuild(int ACurrent)
{
    const bool sorting = vstEntries->isSortingEnabled();
    // With sorting on, the table could move a row as soon as its sort cell is set, and the
    // remaining cells would land in other rows.
    vstEntries->setSortingEnabled(false);
    FRows.clear();
    QList<int> order;
    for (int i = 0; i < FEntries.size(); ++i)
        order << i;
    // Equal positions are ordered by name, and entries equal in both keep their place in the list.
    // For A at position 3, B at 1 with a zero sum and C at 2, the order is B, C, A, and FRows
    // becomes {2, 0} because B is hidden.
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
        // A correction shows zero entries regardless of FShowEmpty, so they can still be selected
        // for a change of value or quantity.
        FRows << i;
    }
    vstEntries->setRowCount(int(FRows.size()));
    const auto date = [](const QDate &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    for (int r = 0; r < FRows.size(); ++r) {
        const TBillEdit::TEntry &e = FEntries[FRows[r]];
        const qint64 total = U(e.Total), nds = U(e.Nds), totalC = U(e.TotalC), ndsC = U(e.NdsC);
        // Indexed below by TEntryColumn, so the order of these values has to match it exactly.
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
            // One icon per row, the first match wins: a warning takes precedence over the minus of
            // a negative sum, and the minus over the mark of a manual entry.
            if (c == ecName) {
                // The sign that matters is the one the client is billed in.
                if (e.IsIncorrect)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("dialog-warning")));
                else if (totalC < 0)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
                else if (e.IsManual)
                    item->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
            }
            // The table takes ownership of the item and deletes the one it replaces.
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
    // All entries are looked at, hidden ones included, because the totals count them. RUB, RUB and
    // USD make two currencies and put a dash in all three totals; an empty currency counts as one
    // of its own.
    for (const TBillEdit::TEntry &e : FEntries)
        currencies.insert(e.Currency);
    const bool mixed = FCalcMode == smSrvCurr && currencies.size() > 1;
    const QString why = mixed ? QStringLiteral("Статьи в разных валютах: итог не складывается") : QString();
    for (auto [label, sum] : {std::pair{lbTotal, t.Total}, {lbTotalNds, t.TotalNds}, {lbTotalSum, t.TotalSum}}) {
        label->setText(mixed ? QStringLiteral("—") : TBillInfo::Money(sum));
        label->setToolTip(why);
    }
    // Comes last because it needs the new FRows and the filled rows; it also refreshes the
    // actions.
    SetCurrentIndex(ACurrent);
}

// Derives the state of each command from the mode, the read-only flag and the selection. It has to
// run after a change of any of them, and it tests cur before using it as an index.
void TframeBillEntries::UpdateActions()
{
    const bool edit = !FReadOnly && !FIsCorr;
    const int cur = CurrentIndex();
    acNew->setEnabled(edit);
    acNewAsCopy->setEnabled(edit && cur >= 0);
    acEdit->setEnabled(!FReadOnly && !FIsCorr && cur >= 0);
    // Billed entries can be opened for a limited edit but not deleted.
    acDelete->setEnabled(edit && cur >= 0 && FEntries[cur].IsManual);
    const int row = vstEntries->currentRow();
    // Moving makes sense only while the rows stand in their stored order.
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
    // A selected row yields an item for each of its cells, so the rows are collected without
    // repeats and then sorted, giving the ids from top to bottom.
    const QList<QTableWidgetItem *> items = vstEntries->selectedItems();
    QList<int> rows;
    for (QTableWidgetItem *it : items)
        if (!rows.contains(it->row()))
            rows << it->row();
    // Without a selection the current row stands in, if there is one.
    if (rows.isEmpty() && vstEntries->currentRow() >= 0)
        rows << vstEntries->currentRow();
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        if (r < 0 || r >= FRows.size())
            continue;
        const TBillEdit::TEntry &e = FEntries[FRows[r]];
        // Entries not stored yet have no id to look up and are left out along with the manual
        // ones.
        if (!e.IsManual && e.Id > 0 && !ids.contains(e.Id))
            ids << e.Id;
    }
    return ids;
}

// AEntry changes only if the dialog was accepted, so callers can pass a working copy and drop it
// on false.
bool TframeBillEntries::RunEntryDialog(TBillEdit::TEntry &AEntry)
{
    TfrmBillEntry d(this);
    d.Preload(FBill, AEntry, FEntryTypes, FServiceTypes, FWithoutNds, FNds);
    // A substitute for the modal dialog has to call Apply itself before it returns true, since
    // Entry() gives back only what Apply has written.
    const bool ok = ShowEntryDialog ? ShowEntryDialog(d) : d.exec() == QDialog::Accepted;
    if (ok)
        AEntry = d.Entry();
    return ok;
}

bool TframeBillEntries::NewEntry(bool AAsCopy)
{
    if (FReadOnly || FIsCorr)
        return false;
    // Runs before anything is prepared, so an exception thrown here leaves the list as it was.
    if (BeforeNewEntry)
        BeforeNewEntry();
    TBillEdit::TEntry e;
    const int cur = CurrentIndex();
    // A copy starts as a new entry without id or modification mark. With nothing selected the
    // command works like a plain new entry.
    if (AAsCopy && cur >= 0) {
        e = FEntries[cur];
        e.Id = 0;
        e.IsModified = false;
    }
    e.Currency = FBill.Currency;
    // Holds for the copy of a billed entry too: its sums become editable and it can be deleted.
    e.IsManual = true;
    qint64 last = 0;
    // Looks at hidden entries as well, so the new one goes after all of them: positions 1, 2 and 5
    // give 6, an empty list gives 1.
    for (const TBillEdit::TEntry &x : FEntries)
        last = std::max(last, x.SortOrder);
    e.SortOrder = last + 1;
    if (!RunEntryDialog(e))
        return false;
    FEntries << e;
    // The new entry is last in the list, whatever row it lands in. If its sum in the document's
    // currency is zero and empty entries are hidden, nothing is selected.
    Rebuild(int(FEntries.size()) - 1);
    emit Changed();
    return true;
}

bool TframeBillEntries::EditEntry()
{
    const int cur = CurrentIndex();
    if (cur < 0 || FReadOnly || FIsCorr)
        return false;
    // Works on a copy, so cancelling the dialog leaves the list untouched. After OK the entry is
    // written back and Changed is emitted even if nothing differs.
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
    // The row is noted before the removal, which shifts the later indexes and makes FRows stale
    // until Rebuild.
    const int row = FRows.indexOf(cur);
    FEntries.removeAt(cur);
    Rebuild(-1);
    // Selects the entry that moved up into the freed row, or the new last one: after deleting row
    // 2 of rows 0 to 2, min(2, 1) selects row 1.
    if (!FRows.isEmpty())
        SetCurrentIndex(FRows[std::min<int>(row, int(FRows.size()) - 1)]);
    emit Changed();
    return true;
}

// Swaps two neighbours in a copy of the shown order and then renumbers all entries. For A, B, C at
// positions 1, 2, 5, moving C up gives A 1, C 2, B 3, which closes the gap as well. Moves past
// either end are refused.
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
    // The counter advances inside the comparison, so it counts each shown entry whether or not its
    // position is rewritten.
    for (int i : rows)
        if (FEntries[i].SortOrder != ++n)
            FEntries[i].SortOrder = n;
    // The test for hidden entries must come first: the counter may advance only for entries that
    // were not numbered in the loop above.
    for (int i = 0; i < FEntries.size(); ++i)
        if (!rows.contains(i) && FEntries[i].SortOrder != ++n)
            FEntries[i].SortOrder = n;
    Rebuild(cur);
    emit Changed();
    return true;
}

// The table shows the columns of both currencies in either mode; the mode decides which of them
// the totals are taken from.
void TframeBillEntries::SetCalcMode(TCalcMode AMode)
{
    FCalcMode = AMode;
    {
        // Keeps the button in step when the mode is set from code, without its toggled signal
        // calling this method again.
        const QSignalBlocker b(acCalcMode);
        acCalcMode->setChecked(AMode == smSrvCurr);
    }
    Rebuild(CurrentIndex());
}

// Takes the new value of an entry in a correction, with or without VAT as the document is kept,
// and recomputes both currencies from it. Cancelled or unreadable input changes nothing.
bool TframeBillEntries::ChangeValue()
{
    const int cur = CurrentIndex();
    if (cur < 0 || !FIsCorr)
        return false;
    TBillEdit::TEntry &e = FEntries[cur];
    const bool included = FBill.NdsIncluded;
    // Offers the present value in the same terms the answer is read in: for 120.00 with 20.00 VAT,
    // 120.00 if VAT is included and 100.00 if not.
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
    // Guards the division; with a rate that is not positive the sums in the entry's own currency
    // stay as they were.
    if (rate > 0) {
        // Divides the document's sum by the rate in the scale where 10000 is 1: a total of 1200000
        // at rate 20000 gives 600000. The product is widened to 128 bits first, as it could
        // overflow 64.
        e.Total = Text(TBillVat::R2(qint64(TBillVat::RoundHalfEven(__int128(total) * 10000, rate))));
        e.Nds = Text(TBillVat::R2(qint64(TBillVat::RoundHalfEven(__int128(nds) * 10000, rate))));
    }
    e.IsModified = true;
    Rebuild(cur);
    emit Changed();
    return true;
}

// Changes the quantity alone; the sums of the entry do not follow it.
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
    // The same number is no change, so nothing is marked or signalled. An empty quantity is not
    // treated as equal to a typed zero, so the zero gets stored.
    if (U(*v) == U(FEntries[cur].ValueSum) && !FEntries[cur].ValueSum.isEmpty())
        return false;
    FEntries[cur].ValueSum = *v;
    FEntries[cur].IsModified = true;
    Rebuild(cur);
    emit Changed();
    return true;
}
