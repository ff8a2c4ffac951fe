// The prepaid service type and bandwidth band dialogs and the quick charge plan (see charge_plans.h).
#include "packages/charge_plans.h"

#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "packages/data/discount_minpay_routines.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "clientcard/data/client_lookups.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/plan_links.h"

#include "clientcard/ref_editors_choosers.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/form_layout.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "packages/plan_screens_p.h"

using namespace PlanScreensUi;

// ---- TfrmPrepaidServTypes ------------------------------------------------------------------

TfrmPrepaidServTypes::TfrmPrepaidServTypes(QWidget *AParent, const TPrepaidRow &ARow) : QDialog(AParent)
{
    // The service type and unit lists both depend on the class letter, so the class has to be
    // settled before FillTypes() and FillValueTypes() run. ARow is only read here; the edited
    // values are collected later by Row().
    setObjectName(QStringLiteral("frmPrepaidServTypes"));
    setWindowTitle(QStringLiteral("Учет предоплаченного трафика"));
    auto *f = new QFormLayout(this);
    cbServiceClass = new QComboBox(this);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(QStringLiteral("cbServiceType"));
    cbValueType = new QComboBox(this);
    cbValueType->setObjectName(QStringLiteral("cbValueType"));
    edPrepaidValue = new QLineEdit(ARow.PrepaidValue, this);
    edPrepaidValue->setObjectName(QStringLiteral("edPrepaidValue"));
    cbUseTValue = new QCheckBox(QStringLiteral("Окр. трафик"), this);
    cbUseTValue->setChecked(ARow.UseTValue);
    if (TbuDBConnection *db = Db()) {
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceClasses(db))
            cbServiceClass->addItem(c.Name, c.Code);
        // A positive id means an existing row is being edited. Its class is looked up from the
        // service type, because the type list is filled by class and would not offer the row's own
        // type under another one.
        if (ARow.ServiceTypeId > 0) {
            SetCombo(cbServiceClass, TChargePlanRoutines::ServiceTypeClass(db, ARow.ServiceTypeId));
        } else if (TGlobalConfig *cfg = GlobalConfig()) {
            // A new row starts on the class chosen last.
            const int i = cfg->ReadInteger(QStringLiteral("frPrepaidServTypes"), QStringLiteral("cbServiceClass"), 0);
            // The remembered value is a position in the list, not a class code, so it is checked
            // against the current count. With 4 classes a stored 3 is used, while 4 or -1 falls
            // back to the first entry.
            cbServiceClass->setCurrentIndex(i >= 0 && i < cbServiceClass->count() ? i : 0);
        }
    }
    // These calls also run without a database connection and then leave both lists empty, in which
    // case accept() refuses to close the dialog with OK.
    FillTypes(ARow.ServiceTypeId);
    FillValueTypes(ARow.ValueType.isNull() ? QString() : QString(ARow.ValueType));
    // Connected after the first fill, so that setting the initial class does not run the queries
    // an extra time. A class change passes 0 because the old service type belongs to the old
    // class, while the current unit is offered for reselection.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        FillTypes(0);
        FillValueTypes(cbValueType->currentData().toString());
    });
    f->addRow(QStringLiteral("Класс услуги"), cbServiceClass);
    f->addRow(QStringLiteral("Тип услуги"), cbServiceType);
    f->addRow(QStringLiteral("Предоплаченный трафик"), edPrepaidValue);
    f->addRow(QStringLiteral("Ед. изм."), cbValueType);
    f->addRow(cbUseTValue);
    FError = MakeError(this);
    f->addRow(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPrepaidServTypes::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(buttons);
}

// Keep is the service type id to reselect; zero or less means none. The list then stands on its
// first entry, because an empty combo box selects the first item added to it. If the class has no
// types, the index stays at -1.
void TfrmPrepaidServTypes::FillTypes(qint64 Keep)
{
    cbServiceType->clear();
    // The code arrives as text and is stored as a number, the same kind of value as Keep and as
    // the id that Row() reads back.
    if (TbuDBConnection *db = Db())
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceTypesOf(db, ComboLetter(cbServiceClass), u'T'))
            cbServiceType->addItem(c.Name, c.Code.toLongLong());
    if (Keep > 0)
        SetCombo(cbServiceType, Keep);
}

// Keep must not refer to data owned by the combo, since the list is cleared before Keep is looked
// up. The class handler passes a string taken out of the combo before the call.
void TfrmPrepaidServTypes::FillValueTypes(const QString &Keep)
{
    const QSignalBlocker block(cbValueType);
    cbValueType->clear();
    if (TbuDBConnection *db = Db())
        for (const TChargeChoice &c : TChargePlanRoutines::ValueTypesOf(db, ComboLetter(cbServiceClass)))
            cbValueType->addItem(c.Name, c.Code);
    SetCombo(cbValueType, Keep);
}

// Runs after OK and Cancel alike, so the class position is remembered even when the row was
// dropped. The combo is still alive here, because Qt deletes child widgets in the base destructor,
// after this body. An empty list gives -1, which is stored as 0.
TfrmPrepaidServTypes::~TfrmPrepaidServTypes()
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(QStringLiteral("frPrepaidServTypes"), QStringLiteral("cbServiceClass"),
                          std::max(0, cbServiceClass->currentIndex()));
}

// Builds a new row from the widgets at the moment of the call and checks nothing itself, so the
// values have passed the checks only after an accepted dialog. With no service type selected the
// id comes out as 0.
TPrepaidRow TfrmPrepaidServTypes::Row() const
{
    TPrepaidRow r;
    r.ServiceTypeId = cbServiceType->currentData().toLongLong();
    r.ServiceTypeName = cbServiceType->currentText();
    r.PrepaidValue = edPrepaidValue->text().trimmed();
    r.ValueType = ComboLetter(cbValueType);
    r.ValueTypeName = cbValueType->currentText();
    r.UseTValue = cbUseTValue->isChecked();
    return r;
}

void TfrmPrepaidServTypes::accept()
{
    if (cbServiceType->currentIndex() < 0) {
        ShowError(FError, QStringLiteral("Укажите \"Тип услуги\""));
        return;
    }
    // Only a value that compares below zero is refused: -1 stops here, a plain 0 goes through.
    if (TChargePlanRoutines::CompareDecimal(edPrepaidValue->text(), QStringLiteral("0")) < 0) {
        ShowError(FError, QStringLiteral("Укажите \"Предоплаченный трафик\""));
        return;
    }
    QDialog::accept();
}

// ---- TfrBWTariffTable ----------------------------------------------------------------------

TfrBWTariffTable::TfrBWTariffTable(QWidget *AParent, const TBwBand &ABand, const QString &AUnit,
                                   const QString &ACurrency)
    : QDialog(AParent), FBand(ABand)
{
    setObjectName(QStringLiteral("frBWTariffTable"));
    setWindowTitle(QStringLiteral("Таблица тарификации превышения"));
    auto *f = new QFormLayout(this);
    ed_value_from = new QLineEdit(FBand.From, this);
    ed_value_from->setObjectName(QStringLiteral("ed_value_from"));
    // The lower bound is for display only. accept() takes it from FBand and not from this field,
    // so the dialog can change just the upper bound and the tariff.
    ed_value_from->setReadOnly(true);
    ed_value_from->setToolTip(QStringLiteral("Значение 'от', в единицах измерения"));
    ed_value_to = new QLineEdit(FBand.To, this);
    ed_value_to->setObjectName(QStringLiteral("ed_value_to"));
    ed_value_to->setToolTip(QStringLiteral("Значение 'до', в единицах измерения (-1 = бесконечность)"));
    ed_tariff = new QLineEdit(FBand.Tariff, this);
    ed_tariff->setObjectName(QStringLiteral("ed_tariff"));
    ed_tariff->setToolTip(QStringLiteral("Тариф, в единицах валюты за единицу измерения"));
    auto *unit = new QLineEdit(AUnit, this);
    unit->setReadOnly(true);
    auto *curr = new QLineEdit(ACurrency, this);
    curr->setReadOnly(true);
    f->addRow(QStringLiteral("от"), ed_value_from);
    f->addRow(QStringLiteral("до"), ed_value_to);
    f->addRow(QStringLiteral("Ед. изм."), unit);
    f->addRow(QStringLiteral("Тариф"), ed_tariff);
    f->addRow(QStringLiteral("Валюта"), curr);
    FError = MakeError(this);
    f->addRow(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrBWTariffTable::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(buttons);
    ed_value_to->setFocus();
}

// Until accept() has passed its checks this is still the band given to the constructor, so after
// Cancel the caller gets back what it put in.
TBwBand TfrBWTariffTable::Band() const
{
    return FBand;
}

// The edits go into a local copy that replaces FBand only after both checks. A refused OK
// therefore leaves FBand as it was, with the dialog open and the message shown.
void TfrBWTariffTable::accept()
{
    TBwBand b = FBand;
    b.To = ed_value_to->text().trimmed();
    // A decimal comma is turned into a point before the value is compared or stored, so 10,5
    // becomes 10.5.
    b.To.replace(QLatin1Char(','), QLatin1Char('.'));
    // An empty upper bound means no limit and is stored as -1, the value the field's tooltip gives
    // for infinity.
    if (b.To.isEmpty())
        b.To = QStringLiteral("-1");
    b.Tariff = ed_tariff->text().trimmed();
    b.Tariff.replace(QLatin1Char(','), QLatin1Char('.'));
    // An open band skips the comparison, as -1 would lose against a lower bound of zero or more.
    // For a closed band the bound must be strictly greater: from 10 to 10 is refused, from 10 to
    // 10.5 passes.
    if (!b.Open() && TChargePlanRoutines::CompareDecimal(b.To, b.From) <= 0) {
        ShowError(FError, QStringLiteral("Значение \"до\" должно быть больше значения \"от\""));
        return;
    }
    if (b.Tariff.isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Тариф\""));
        return;
    }
    FBand = b;
    QDialog::accept();
}

// ---- TfrmFastChargePlan --------------------------------------------------------------------

namespace {
// Shared by all instances of the dialog: done() writes it and Prepare() reads it. It is empty
// until the first dialog has closed.
QString LastFastCurrency; // the currency chosen last in the dialog, while the program runs
}

// Builds the widgets only. Whatever depends on the accounting type, service class and dates is
// filled by Prepare(), so those fields have to be set between construction and that call.
TfrmFastChargePlan::TfrmFastChargePlan(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmFastChargePlan"));
    setWindowTitle(QStringLiteral("Группа планов платежей (создание)"));
    auto *v = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    v->addWidget(pages);
    auto *main = new QWidget(pages);
    auto *f = new QFormLayout(main);
    lbAccType = new QLabel(main);
    lbAccType->setObjectName(QStringLiteral("lbAccType"));
    QFont bold = lbAccType->font();
    bold.setBold(true);
    lbAccType->setFont(bold);
    f->addRow(QStringLiteral("Тип расчета:"), lbAccType);
    cbPeriod = new QComboBox(main);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    f->addRow(QStringLiteral("Период"), cbPeriod);
    edCalcDay = new QSpinBox(main);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    f->addRow(QStringLiteral("День расчета"), edCalcDay);
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), main);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    f->addRow(cbUseWires);
    cbCurrency = new QComboBox(main);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    f->addRow(QStringLiteral("Валюта"), cbCurrency);
    // Has and Edit are references to the member pointers, so each call fills two members. A date
    // edit cannot be empty, hence the check box alone tells whether the date counts. The edit is
    // disabled by hand because toggled fires only on a change.
    const auto dateRow = [&](QCheckBox *&Has, QDateEdit *&Edit, const char *Name) {
        auto *row = new QHBoxLayout;
        Has = new QCheckBox(main);
        Edit = new QDateEdit(QDate::currentDate(), main);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        Edit->setEnabled(false);
        connect(Has, &QCheckBox::toggled, Edit, &QWidget::setEnabled);
        row->addWidget(Has);
        row->addWidget(Edit, 1);
        return row;
    };
    f->addRow(QStringLiteral("Начало действия:"), dateRow(cbHasBegin, edBegin, "edBegin"));
    f->addRow(QStringLiteral("Конец действия:"), dateRow(cbHasEnd, edEnd, "edEnd"));
    edQty = new QLineEdit(main);
    edQty->setObjectName(QStringLiteral("edQty"));
    f->addRow(QStringLiteral("Единиц:"), edQty);
    edNote = new QLineEdit(main);
    edNote->setObjectName(QStringLiteral("edNote"));
    f->addRow(QStringLiteral("Примечание:"), edNote);
    pages->addTab(main, QStringLiteral("Основные"));
    auto *wires = new QWidget(pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    connect(cbUseWires, &QCheckBox::toggled, vstTypes, &QWidget::setEnabled);
    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFastChargePlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

// Reads _AccountingType, _ServiceClass, _Date1 and _Date2, so they must be set first. Without a
// connection it returns at once and leaves the widgets as the constructor made them.
void TfrmFastChargePlan::Prepare()
{
    TbuDBConnection *db = Db();
    if (!db)
        return;
    QString defPeriod;
    for (const TChargeAccType &a : TChargePlanRoutines::AccountingTypes(db))
        if (a.Type == _AccountingType) {
            lbAccType->setText(a.Name);
            defPeriod = a.DefPeriod;
        }
    // ANY is used both when the accounting type is not found and when it has no default period.
    SetCombo(cbPeriod, defPeriod.isEmpty() ? QStringLiteral("ANY") : defPeriod);
    cbCurrency->clear();
    for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
        cbCurrency->addItem(c.Code, c.Code);
    if (!LastFastCurrency.isEmpty())
        SetCombo(cbCurrency, LastFastCurrency);
    // An invalid date means no limit on that side. Checking the box also enables the date edit,
    // through the toggled connection made in the constructor.
    cbHasBegin->setChecked(_Date1.isValid());
    if (_Date1.isValid())
        edBegin->setDate(_Date1);
    cbHasEnd->setChecked(_Date2.isValid());
    if (_Date2.isValid())
        edEnd->setDate(_Date2);
    vstTypes->clear();
    // A null class puts no class limit on the types. A class that is set but allows none must
    // leave the list empty, so that the count below is 0 and counting by resources stays
    // unavailable.
    const QString allowed = TChargePlanRoutines::ClassWireTypes(db, _ServiceClass);
    if (_ServiceClass.isNull() || !allowed.isEmpty())
        for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(db, allowed)) {
            auto *i = new QListWidgetItem(c.Name, vstTypes);
            // accept() collects the code kept here. Each type starts checked, so ticking
            // cbUseWires alone counts them all.
            i->setData(Qt::UserRole, c.Code);
            i->setCheckState(Qt::Checked);
        }
    // Resources are counted only by the types that charge by them, and only when some are allowed.
    const bool canWires = vstTypes->count() > 0 && (_AccountingType == u'O' || _AccountingType == u'P');
    cbUseWires->setChecked(false);
    cbUseWires->setEnabled(canWires);
    // Disabled explicitly, because unchecking a box that is already unchecked emits no signal.
    vstTypes->setEnabled(false);
    // The calculation day follows the type as in the group card.
    if (_AccountingType == u'S') {
        // The day is fixed at 31 for this type. The disabled spin box keeps its value, and
        // accept() reads it like any other day.
        edCalcDay->setValue(31);
        edCalcDay->setEnabled(false);
    }
    edQty->setFocus();
}

// Gathers one group and one plan and hands both to QuickPlan(), whose result becomes _GroupID. If
// the call throws, _GroupID is not assigned and the dialog stays open with the error text.
void TfrmFastChargePlan::accept()
{
    TChargeGroup g;
    g.Name = _GroupName;
    g.PrivateSgId = _ServiceGroupID;
    g.AccountingType = _AccountingType;
    g.Currency = cbCurrency->currentData().toString();
    g.Period = cbPeriod->currentData().toString();
    g.CalcDay = edCalcDay->value();
    g.IsAuto = _Is_Auto;
    g.UseWires = cbUseWires->isEnabled() && cbUseWires->isChecked();
    // The codes are joined without a separator: checked types with codes A and B give AB. With
    // counting off the list stays as the new group had it.
    if (g.UseWires)
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                g.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
    TChargePlan p;
    // A null date stands for an open start or end, whatever the disabled edit still shows.
    p.Begin = cbHasBegin->isChecked() ? edBegin->date() : QDate();
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.QtySum = edQty->text();
    p.Note = edNote->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        _GroupID = TChargePlanRoutines::QuickPlan(Db(), g, p);
    } catch (const std::exception &e) {
        // Override cursors are stacked, so the one set above needs exactly one restore on this
        // path and one on the success path.
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    QDialog::accept();
}

// QDialog passes both accept and reject through done(), so the currency is remembered after Cancel
// too.
void TfrmFastChargePlan::done(int R)
{
    LastFastCurrency = cbCurrency->currentData().toString();
    QDialog::done(R);
}

void RegisterChargePlanClasses()
{
    // The string is the key under which the class is registered, so it has to agree with the name
    // used to open the screen.
    TbvxClassRegistry::Register<TframeChargePlans>(QStringLiteral("TframeChargePlans"));
    TbvxClassRegistry::Register<TfrmFastChargePlan>(QStringLiteral("TfrmFastChargePlan"));
    // The menu's "Методы расчета значений..." opens it modally.
    TbvxClassRegistry::Register<TfrmDiscountMethods>(QStringLiteral("TfrmDiscountMethods"));
}

#include "moc_charge_plans.cpp"

