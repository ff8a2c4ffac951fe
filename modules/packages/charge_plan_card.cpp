// The charge plan card with its prepaid traffic and bandwidth bands (see charge_plans.h).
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

// ---- TfrmChargePlan ------------------------------------------------------------------------

TfrmChargePlan::TfrmChargePlan(QWidget *AParent, const TChargePlan &APlan, bool AIsNew,
                               const QList<TChargeGroup> &AGroups, bool ACanChangeGroup)
    : QDialog(AParent), FPlan(APlan), FIsNew(AIsNew), FGroups(AGroups)
{
    // Signals are mostly connected after the widget concerned has got its first value, so filling
    // the form does not trigger the handlers. Where a handler has to run once at the start, it is
    // called by hand near the end of the constructor.
    setObjectName(QStringLiteral("frmChargePlan"));
    setWindowTitle(QStringLiteral("План платежей"));
    for (const TChargeGroup &g : FGroups)
        if (g.Id == FPlan.GroupId)
            FGroup = g;
    // Both flags are settled here from the plan's group. They decide which pages and panels are
    // shown, and accept() reads them again to choose which lists it hands to SavePlan.
    FIsAbon = !FGroup.StatType.isNull();
    FIsBandwidth = FGroup.AccountingType == u'S';
    // The id is taken now, so that the plan's rows can name it before the plan is written.
    if (FPlan.Id <= 0 && Db())
        FPlan.Id = TChargePlanRoutines::NewPlanId(Db());
    TbuDBConnection *db = Db();
    // A new plan has no stored rows to read. For an existing one these lists are working copies:
    // the dialogs change them in memory, and the database sees them when accept() calls SavePlan,
    // so Cancel drops the changes.
    if (!FIsNew && db) {
        FPrepaid = TChargePlanRoutines::Prepaid(db, FPlan.Id);
        FBands = TChargePlanRoutines::Bands(db, FPlan.Id);
    }

    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    v->addWidget(Pages);
    auto *main = new QWidget(Pages);
    auto *f = new QFormLayout(main);
    cbGroupName = new QComboBox(main);
    cbGroupName->setObjectName(QStringLiteral("cbGroupName"));
    for (const TChargeGroup &g : FGroups)
        cbGroupName->addItem(g.Name, g.Id);
    SetCombo(cbGroupName, FPlan.GroupId);
    // With a single group there is nothing to choose, so the box is locked even if the caller
    // permits a change.
    cbGroupName->setEnabled(ACanChangeGroup && FGroups.size() > 1);
    f->addRow(QStringLiteral("Группа планов:"), cbGroupName);
    edBegin = new QDateEdit(FPlan.Begin.isValid() ? FPlan.Begin : QDate::currentDate(), main);
    edBegin->setObjectName(QStringLiteral("edBegin"));
    edBegin->setCalendarPopup(true);
    edBegin->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Начало действия:"), edBegin);
    auto *endRow = new QHBoxLayout;
    cbHasEnd = new QCheckBox(main);
    cbHasEnd->setObjectName(QStringLiteral("cbHasEnd"));
    // A plan without end gets its start date here merely as a starting value for the editor. The
    // unchecked box is what marks the missing end, and accept() then writes a null QDate.
    edEnd = new QDateEdit(FPlan.End.isValid() ? FPlan.End : edBegin->date(), main);
    edEnd->setObjectName(QStringLiteral("edEnd"));
    edEnd->setCalendarPopup(true);
    edEnd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    cbHasEnd->setChecked(FPlan.End.isValid());
    // Set by hand because the box was checked before the connection below existed, so its toggled
    // signal reached nobody.
    edEnd->setEnabled(FPlan.End.isValid());
    connect(cbHasEnd, &QCheckBox::toggled, edEnd, &QWidget::setEnabled);
    endRow->addWidget(cbHasEnd);
    endRow->addWidget(edEnd, 1);
    f->addRow(QStringLiteral("Конец действия:"), endRow);
    // A type without default period has plans without end.
    bool noPeriod = false;
    if (db)
        for (const TChargeAccType &a : TChargePlanRoutines::AccountingTypes(db))
            if (a.Type == FGroup.AccountingType)
                noPeriod = a.DefPeriod.isEmpty();
    if (noPeriod) {
        // accept() also tests whether this box is enabled, so a disabled box saves the plan
        // without end even if it is ticked and edEnd shows a date.
        cbHasEnd->setEnabled(false);
        edEnd->setEnabled(false);
    }
    auto *sumRow = new QHBoxLayout;
    edQty = new QLineEdit(FPlan.QtySum, main);
    edQty->setObjectName(QStringLiteral("edQty"));
    lbCurrency = new QLabel(FGroup.Currency, main);
    QFont bold = lbCurrency->font();
    bold.setBold(true);
    lbCurrency->setFont(bold);
    sumRow->addWidget(edQty, 1);
    sumRow->addWidget(lbCurrency);
    lbQty = new QLabel(FIsAbon ? QStringLiteral("Тариф (справочно):") : QStringLiteral("Единиц:"), main);
    if (FIsAbon)
        edQty->setToolTip(QStringLiteral("Тариф (справочно для печатных форм)"));
    f->addRow(lbQty, sumRow);
    // Bandwidth plans are priced by their bands, so the quantity row is hidden, and accept()
    // writes an empty QtySum for them.
    if (FIsBandwidth) {
        lbQty->hide();
        edQty->hide();
        lbCurrency->hide();
    }
    auto *wiresRow = new QHBoxLayout;
    // A negative bound means no limit and is shown as an empty field; accept() turns the empty
    // field back into -1. Zero is a real bound and is shown as 0.
    edWiresFrom = new QLineEdit(FPlan.WiresFrom >= 0 ? QString::number(FPlan.WiresFrom) : QString(), main);
    edWiresFrom->setObjectName(QStringLiteral("edWiresFrom"));
    edWiresFrom->setToolTip(QStringLiteral("Число ресурсов в ГУ, начиная с которого действует данный план"));
    edWiresTill = new QLineEdit(FPlan.WiresTill >= 0 ? QString::number(FPlan.WiresTill) : QString(), main);
    edWiresTill->setObjectName(QStringLiteral("edWiresTill"));
    edWiresTill->setToolTip(QStringLiteral("Число ресурсов в ГУ, вплоть до которого действует данный план"));
    for (QLineEdit *e : {edWiresFrom, edWiresTill})
        e->setValidator(new QIntValidator(0, 9999, e));
    wiresRow->addWidget(new QLabel(QStringLiteral("от"), main));
    wiresRow->addWidget(edWiresFrom);
    wiresRow->addWidget(new QLabel(QStringLiteral("до"), main));
    wiresRow->addWidget(edWiresTill);
    f->addRow(QStringLiteral("Число ресурсов:"), wiresRow);
    if (!PlansHaveWires())
        f->setRowVisible(wiresRow, false);
    // The two handlers keep the bounds paired: an entry in one field fills the other when that is
    // empty, with 9999 as the upper or 0 as the lower bound.
    connect(edWiresFrom, &QLineEdit::editingFinished, this, [this] { ApplyWiresFrom(); });
    connect(edWiresTill, &QLineEdit::editingFinished, this, [this] {
        if (edWiresTill->text().isEmpty())
            edWiresFrom->clear();
        else if (edWiresFrom->text().isEmpty())
            edWiresFrom->setText(QStringLiteral("0"));
    });
    cbCanChargePartly = new QCheckBox(QStringLiteral("Возможно частичное начисление до даты платежа"), main);
    cbCanChargePartly->setChecked(FPlan.CanChargePartly);
    f->addRow(cbCanChargePartly);

    // Prepaid traffic.
    pnlPrepaid = new QGroupBox(QStringLiteral("Предоплаченный трафик"), main);
    pnlPrepaid->setObjectName(QStringLiteral("pnlPrepaid"));
    auto *pv = new QVBoxLayout(pnlPrepaid);
    cbViewTraffic = new QCheckBox(QStringLiteral("Указать трафик, включенный в абон. плату"), pnlPrepaid);
    cbViewTraffic->setObjectName(QStringLiteral("cbViewTraffic"));
    pv->addWidget(cbViewTraffic);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Способ учета трафика:"), pnlPrepaid));
    cbPrepaidMode = new QComboBox(pnlPrepaid);
    cbPrepaidMode->setObjectName(QStringLiteral("cbPrepaidMode"));
    // The blank entry stands for no mode chosen. accept() refuses it as soon as the plan has
    // prepaid rows.
    cbPrepaidMode->addItem(QString(), QString());
    for (const auto &p : PrepaidModes())
        cbPrepaidMode->addItem(p.second, p.first);
    // The null letter is mapped to an empty string first, since QString built from a null QChar
    // holds one NUL character and would not equal the blank entry's empty code.
    SetCombo(cbPrepaidMode, FPlan.PrepaidMode.isNull() ? QString() : QString(FPlan.PrepaidMode));
    modeRow->addWidget(cbPrepaidMode, 1);
    pv->addLayout(modeRow);
    auto *pbar = new QToolBar(pnlPrepaid);
    QAction *pNew = pbar->addAction(QStringLiteral("Создать"));
    QAction *pEdit = pbar->addAction(QStringLiteral("Редактировать "));
    pEdit->setToolTip(QStringLiteral("Изменить"));
    QAction *pDel = pbar->addAction(QStringLiteral("Удалить"));
    pv->addWidget(pbar);
    PrepaidList = new QTreeWidget(pnlPrepaid);
    PrepaidList->setObjectName(QStringLiteral("vstPrepaid"));
    PrepaidList->setRootIsDecorated(false);
    PrepaidList->setHeaderLabels({QStringLiteral("Тип услуги"), QStringLiteral("Предоплаченный трафик"),
                                  QStringLiteral("Тип трафика"), QStringLiteral("Окр. трафик")});
    PrepaidList->setColumnWidth(0, 200);
    PrepaidList->setColumnWidth(1, 150);
    PrepaidList->setMinimumHeight(90);
    pv->addWidget(PrepaidList);
    connect(pNew, &QAction::triggered, this, [this] { NewPrepaid(); });
    connect(pEdit, &QAction::triggered, this, [this] { EditPrepaid(); });
    connect(PrepaidList, &QTreeWidget::itemDoubleClicked, this, [this] { EditPrepaid(); });
    connect(pDel, &QAction::triggered, this, [this] { DeletePrepaid(); });
    // The check box governs display alone: it hides the list and its toolbar but leaves FPrepaid
    // as it is.
    connect(cbViewTraffic, &QCheckBox::toggled, this, [this, pbar] {
        PrepaidList->setVisible(cbViewTraffic->isChecked());
        pbar->setVisible(cbViewTraffic->isChecked());
    });
    connect(PrepaidList, &QTreeWidget::currentItemChanged, this, [pEdit, pDel](QTreeWidgetItem *I) {
        pEdit->setEnabled(I != nullptr);
        pDel->setEnabled(I != nullptr);
    });
    f->addRow(pnlPrepaid);
    cbViewTraffic->setChecked(!FPrepaid.isEmpty());
    // Repeated by hand because toggled is emitted on a change of state only. With no prepaid rows
    // the box stays unchecked, no signal comes, and the list and toolbar would remain visible.
    PrepaidList->setVisible(cbViewTraffic->isChecked());
    pbar->setVisible(cbViewTraffic->isChecked());
    // Nothing is selected yet. The currentItemChanged handler above turns both actions on once a
    // row becomes current.
    pEdit->setEnabled(false);
    pDel->setEnabled(false);

    // Bandwidth bands.
    pnlBandwidth = new QGroupBox(QStringLiteral("Полоса пропускания"), main);
    pnlBandwidth->setObjectName(QStringLiteral("pnlBandwidth"));
    auto *bf = new QFormLayout(pnlBandwidth);
    ed_bw_base = new QLineEdit(FPlan.BwBase, pnlBandwidth);
    ed_bw_base->setObjectName(QStringLiteral("ed_bw_base"));
    bf->addRow(QStringLiteral("Базовая полоса пропускания"), ed_bw_base);
    cmb_bw_value_type_name = new QComboBox(pnlBandwidth);
    cmb_bw_value_type_name->setObjectName(QStringLiteral("cmb_bw_value_type_name"));
    cmb_bw_value_type_name->addItem(QString(), QString());
    if (db)
        for (const TChargeChoice &c : TChargePlanRoutines::ValueTypes(db))
            if (c.Code == QStringLiteral("A") || c.Code == QStringLiteral("B"))
                cmb_bw_value_type_name->addItem(c.Name, c.Code);
    SetCombo(cmb_bw_value_type_name, FPlan.BwValueType.isNull() ? QString() : QString(FPlan.BwValueType));
    bf->addRow(QStringLiteral("Ед. изм."), cmb_bw_value_type_name);
    ed_bw_ignore_percent = new QLineEdit(FPlan.BwIgnorePercent, pnlBandwidth);
    ed_bw_ignore_percent->setObjectName(QStringLiteral("ed_bw_ignore_percent"));
    bf->addRow(QStringLiteral("Процент отбрасываемых значений сверху"), ed_bw_ignore_percent);
    auto *bbar = new QToolBar(pnlBandwidth);
    auto *bcap = new QLabel(QStringLiteral("Таблица тарификации превышения"), bbar);
    bcap->setFont(bold);
    bbar->addWidget(bcap);
    QAction *bNew = bbar->addAction(QStringLiteral("Создать"));
    bNew->setObjectName(QStringLiteral("acNewBand"));
    QAction *bEdit = bbar->addAction(QStringLiteral("Редактировать"));
    QAction *bDel = bbar->addAction(QStringLiteral("Удалить"));
    bf->addRow(bbar);
    BandList = new QTreeWidget(pnlBandwidth);
    BandList->setObjectName(QStringLiteral("frameBWTariffTables"));
    BandList->setRootIsDecorated(false);
    BandList->setHeaderLabels({QStringLiteral("от"), QStringLiteral("до"), QStringLiteral("Ед. изм."),
                               QStringLiteral("Тариф"), QStringLiteral("Валюта")});
    BandList->setMinimumHeight(100);
    bf->addRow(BandList);
    connect(bNew, &QAction::triggered, this, [this] { NewBand(); });
    connect(bEdit, &QAction::triggered, this, [this] { EditBand(); });
    connect(BandList, &QTreeWidget::itemDoubleClicked, this, [this] { EditBand(); });
    connect(bDel, &QAction::triggered, this, [this] { DeleteBand(); });
    // The base is the lower end of the first band, so a new base has to be carried into the table
    // and not just into the plan.
    connect(ed_bw_base, &QLineEdit::editingFinished, this, [this] { SetBase(ed_bw_base->text()); });
    // The unit is shown in each band's row but kept once for the whole plan, so choosing another
    // unit redraws the table without touching FBands.
    connect(cmb_bw_value_type_name, &QComboBox::currentIndexChanged, this, [this] { FillBands(); });
    f->addRow(pnlBandwidth);
    // The two panels exclude each other. accept() follows the same flag and passes an empty list
    // for the one that is hidden.
    pnlBandwidth->setVisible(FIsBandwidth);
    pnlPrepaid->setVisible(!FIsBandwidth);

    edNote = new QLineEdit(FPlan.Note, main);
    edNote->setObjectName(QStringLiteral("edNote"));
    f->addRow(QStringLiteral("Примечание:"), edNote);
    Pages->addTab(main, QStringLiteral("Основные"));

    // Conditional plans: the method and the service types.
    auto *methodPage = new QWidget(Pages);
    auto *mf = new QFormLayout(methodPage);
    cbDiscountMethod = new QComboBox(methodPage);
    cbDiscountMethod->setObjectName(QStringLiteral("cbDiscountMethod"));
    // The methods have to be in the box before the plan's own method can be selected on the next
    // line. Item data are ids written as strings, which is why the id is converted there too.
    FillMethods();
    SetCombo(cbDiscountMethod, FPlan.DiscountMethodId > 0 ? QString::number(FPlan.DiscountMethodId) : QString());
    mf->addRow(QStringLiteral("Метод округления:"), cbDiscountMethod);
    auto *methodButtons = new QHBoxLayout;
    btnNewMethod = new QPushButton(QStringLiteral("Создать новый метод"), methodPage);
    btnNewMethod->setObjectName(QStringLiteral("btnNewMethod"));
    btnSelectMethod = new QPushButton(QStringLiteral("Выбрать метод"), methodPage);
    btnSelectMethod->setObjectName(QStringLiteral("btnSelectMethod"));
    methodButtons->addWidget(btnNewMethod);
    methodButtons->addWidget(btnSelectMethod);
    methodButtons->addStretch(1);
    mf->addRow(methodButtons);
    connect(btnNewMethod, &QPushButton::clicked, this, [this] { NewMethod(); });
    connect(btnSelectMethod, &QPushButton::clicked, this, [this] { SelectMethod(); });
    frameChargeFuncParams1 = new TframeDiscountFuncParams(methodPage);
    mf->addRow(QStringLiteral("Параметры:"), frameChargeFuncParams1);
    Pages->addTab(methodPage, QStringLiteral("Метод расчета значений"));
    auto *typesPage = new QWidget(Pages);
    auto *tv = new QVBoxLayout(typesPage);
    tv->addWidget(new QLabel(QStringLiteral("Типы услуг, на которые распространяется план:"), typesPage));
    frameServiceTypes = new QListWidget(typesPage);
    frameServiceTypes->setObjectName(QStringLiteral("frameServiceTypesForPlans1"));
    tv->addWidget(frameServiceTypes);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка:"), typesPage));
    cbGroupFunc = new QComboBox(typesPage);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : {QPair<QString, QString>{QStringLiteral("S"), QStringLiteral("Сумма")},
                          {QStringLiteral("M"), QStringLiteral("Максимум")},
                          {QStringLiteral("N"), QStringLiteral("Минимум")}})
        cbGroupFunc->addItem(g.second, g.first);
    // A plan without a stored grouping function starts with the sum.
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    tv->addLayout(gf);
    Pages->addTab(typesPage, QStringLiteral("Типы услуг"));
    if (FIsAbon && db) {
        // Ticks of an existing plan come from its stored service types; a new plan starts with
        // none, and accept() insists on at least one.
        const QList<qint64> checked = FIsNew ? QList<qint64>{} : TChargePlanRoutines::ServiceTypes(db, FPlan.Id);
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceTypesOf(db, FGroup.ServiceClass, u'T')) {
            auto *i = new QListWidgetItem(c.Name, frameServiceTypes);
            i->setData(Qt::UserRole, c.Code.toLongLong());
            i->setCheckState(checked.contains(c.Code.toLongLong()) ? Qt::Checked : Qt::Unchecked);
        }
        // Connected after the list is filled, otherwise setting the check states above would run
        // the handler for row after row. UpdateGroupFunc() is called once further down instead.
        connect(frameServiceTypes, &QListWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
        cbViewTraffic->setEnabled(false);
    }
    // Page numbers follow the order of the addTab calls: 0 main, 1 method, 2 service types.
    // accept() uses the same numbers to show the page with a mistake, and the history page is
    // added after them, so a new page must not be put in between.
    Pages->setTabVisible(1, FIsAbon && !FIsBandwidth);
    // The order matters: ApplyMethod() first sets up the parameter frame for the chosen method,
    // and then the plan's stored values can be put into it. The combo is connected after that, so
    // the stored values are not replaced by a fresh setup.
    ApplyMethod();
    if (frameChargeFuncParams1->UsesParams())
        frameChargeFuncParams1->SetStringParams(FPlan.DiscountMethodParams);
    connect(cbDiscountMethod, &QComboBox::currentIndexChanged, this, [this] { ApplyMethod(); });
    connect(cbGroupName, &QComboBox::currentIndexChanged, this, [this] { ApplyGroup(); });
    Pages->setTabVisible(2, FIsAbon);
    UpdateGroupFunc();
    UpdatePrepaidControls();

    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Without the edit permission the card can still be opened and read, but OK stays disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(
        TbvxPermissions::Allow(QStringLiteral("charge_plans"), avEdit, QString(), true));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChargePlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // A new plan has not been written yet, so it has no history to show. done() closes what is
    // opened here.
    if (!FIsNew)
        FHistory = AddHistoryPage(this, Pages, QStringLiteral("charge_plans"), QStringLiteral("charge_plan_id"), FPlan.Id);
    FillPrepaid();
    FillBands();
    // The last page is restored for existing plans; a new one opens on the first page, where its
    // main data are entered.
    if (!FIsNew && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(objectName(), Pages, 0);
    edBegin->setFocus();
}

// Keeps the upper bound in step with the lower one. With 10 as the lower bound, an empty upper
// field becomes 9999, an upper value of 5 is raised to 10, and 20 is left alone. An empty lower
// bound clears the upper one.
void TfrmChargePlan::ApplyWiresFrom()
{
    if (edWiresFrom->text().isEmpty()) {
        edWiresTill->clear();
        return;
    }
    const int from = edWiresFrom->text().toInt();
    if (edWiresTill->text().isEmpty())
        edWiresTill->setText(QStringLiteral("9999"));
    else if (edWiresTill->text().toInt() < from)
        edWiresTill->setText(QString::number(from));
    // validator() returns a const QValidator, hence the two casts. They rely on the constructor
    // having given this field a QIntValidator; with another validator class the static_cast would
    // be invalid.
    static_cast<QIntValidator *>(const_cast<QValidator *>(edWiresTill->validator()))->setBottom(from);
}

// Rebuilds the method list and tries to keep the current choice. Signals are blocked meanwhile, so
// ApplyMethod() does not run by itself; callers that may end up with another method have to call
// it. For a plan that is not conditional, just the blank entry remains.
void TfrmChargePlan::FillMethods()
{
    // Methods by statistics of the plan's class or of none; a user function's method in blue.
    const QString keep = cbDiscountMethod->currentData().toString();
    const QChar cls = MethodClass();
    const QSignalBlocker block(cbDiscountMethod);
    cbDiscountMethod->clear();
    cbDiscountMethod->addItem(QString(), QString());
    if (TbuDBConnection *db = Db(); db && FIsAbon)
        for (const TDiscMethod &m : TDiscountMethodRoutines::Methods(db)) {
            // The class test rejects a method only if both sides name a class and the two differ.
            // For a plan of class A, a method of class B is skipped while one without class is
            // offered; if the plan's class is unknown, methods of all classes are offered.
            if (m.Type != u'S' || (!cls.isNull() && !m.ServiceClass.isNull() && m.ServiceClass != cls))
                continue;
            cbDiscountMethod->addItem(m.UFuncName.isEmpty() ? m.Name : m.Name + QStringLiteral("(") + m.UFuncName + QStringLiteral(")"),
                                      QString::number(m.Id));
            if (!m.UFuncName.isEmpty())
                cbDiscountMethod->setItemData(cbDiscountMethod->count() - 1, QColor(Qt::blue), Qt::ForegroundRole);
        }
    SetCombo(cbDiscountMethod, keep);
}

// The group's own service class wins. The class given to Preload() serves as a substitute for a
// group without one, and a null result switches off the class test in FillMethods().
QChar TfrmChargePlan::MethodClass() const
{
    return FGroup.ServiceClass.isNull() ? FCurrentSrvClass : FGroup.ServiceClass;
}

// The constructor has already filled the method list without these values, so they take effect
// through a second filtering here.
void TfrmChargePlan::Preload(QChar ASrvClass, QChar AAccType)
{
    FCurrentSrvClass = ASrvClass;
    FCurrentAccType = AAccType;
    RefilterMethods();
}

// FillMethods() changes the selection silently, so the id is compared before and after.
// ApplyMethod() runs on a real change alone, because it sets up the parameter frame anew and would
// discard what was typed there. Ids are compared because the same method may sit at another index
// after the refill.
void TfrmChargePlan::RefilterMethods()
{
    // A method the new choice still offers keeps its parameters.
    const QString before = cbDiscountMethod->currentData().toString();
    FillMethods();
    if (cbDiscountMethod->currentData().toString() != before)
        ApplyMethod();
}

// Takes over the chosen group's data. The currency label and the class used to filter the methods
// both depend on it, so FGroup must be replaced before the two calls below. If the id is not
// found, the former group stays.
void TfrmChargePlan::ApplyGroup()
{
    const qint64 id = cbGroupName->currentData().toLongLong();
    for (const TChargeGroup &g : FGroups)
        if (g.Id == id)
            FGroup = g;
    lbCurrency->setText(FGroup.Currency);
    RefilterMethods();
}

void TfrmChargePlan::RunMethodsWindow(bool ANew)
{
    // The qualified name is needed: inside the class, the plain name finds this member and not the
    // function of the namespace. The callback lets that function refill the list through
    // FillMethods().
    PlanScreensUi::RunMethodsWindow(this, cbDiscountMethod, ANew, OnMethodsWindow, [this] { FillMethods(); });
    // Called explicitly because FillMethods() blocks the combo's signals, so a selection made
    // during the refill would not reach the parameter frame.
    ApplyMethod();
}

void TfrmChargePlan::NewMethod()
{
    RunMethodsWindow(true);
}

void TfrmChargePlan::SelectMethod()
{
    RunMethodsWindow(false);
}

// Sets up the parameter frame for the selected method. There are three cases: no method or no
// connection empties and hides the frame, a user function's method gets its function parameters,
// and another method gets its detail rows.
void TfrmChargePlan::ApplyMethod()
{
    // The blank entry holds an empty string, which converts to 0 and so counts as no method.
    const qint64 m = cbDiscountMethod->currentData().toLongLong();
    TbuDBConnection *db = Db();
    // Choosing among the methods starts from the chosen one, unless it is a user function's.
    if (btnSelectMethod)
        btnSelectMethod->setEnabled(m > 0 && db && TChargePlanRoutines::MethodFunction(db, m).isEmpty());
    if (m <= 0 || !db) {
        // The frame is emptied as well as hidden, so that parameters of the method chosen before
        // do not linger in it.
        frameChargeFuncParams1->InitParams({});
        frameChargeFuncParams1->hide();
        return;
    }
    frameChargeFuncParams1->show();
    if (!TChargePlanRoutines::MethodFunction(db, m).isEmpty()) {
        // A parameter is a number and a text, taken from the first two columns of the row. Text
        // that is not a number would give 0.
        QList<TFuncParam> params;
        for (const QStringList &r : TChargePlanRoutines::MethodParams(db, m))
            params.append({r.at(0).toInt(), r.at(1)});
        frameChargeFuncParams1->InitParams(params);
    } else {
        // Columns 0 to 6 are read by position, so a row from MethodDetails needs at least seven of
        // them in this order; at() does not tolerate an index past the end.
        QList<TMethodDetail> details;
        for (const QStringList &r : TChargePlanRoutines::MethodDetails(db, m))
            details.append({r.at(0), r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6)});
        frameChargeFuncParams1->InitDetails(details);
    }
}

// Grouping combines the values of several service types, so it can be chosen from two ticked types
// on. With one or none the box is disabled but keeps its letter, which accept() still saves.
void TfrmChargePlan::UpdateGroupFunc()
{
    int n = 0;
    for (int i = 0; i < frameServiceTypes->count(); ++i)
        n += frameServiceTypes->item(i)->checkState() == Qt::Checked ? 1 : 0;
    cbGroupFunc->setEnabled(n >= 2);
}

// Runs after each refill of the prepaid list, so deleting the last row makes the check box
// available again for a plan that is not conditional. Ticking it here also reveals the list
// through the toggled handler.
void TfrmChargePlan::UpdatePrepaidControls()
{
    // Rows present: the traffic stays shown; none and not conditional: it may be switched.
    cbViewTraffic->setEnabled(FPrepaid.isEmpty() && !FIsAbon);
    if (!FPrepaid.isEmpty())
        cbViewTraffic->setChecked(true);
}

// Rebuilds the tree in the order of FPrepaid. Editing and deleting use the row number as index
// into FPrepaid, so the tree must not be sorted or filtered on its own. The current row is lost,
// and callers select one again if they want it.
void TfrmChargePlan::FillPrepaid()
{
    PrepaidList->clear();
    for (const TPrepaidRow &r : FPrepaid)
        new QTreeWidgetItem(PrepaidList, {r.ServiceTypeName, r.PrepaidValue, r.ValueTypeName,
                                          r.UseTValue ? QStringLiteral("Да") : QStringLiteral("Нет")});
    UpdatePrepaidControls();
}

// As with the prepaid list, row number and index in FBands must agree. Unit and currency are not
// part of a band; they come from the combo box and the group, which is why a change of unit calls
// this too.
void TfrmChargePlan::FillBands()
{
    BandList->clear();
    const QString unit = cmb_bw_value_type_name->currentText();
    for (const TBwBand &b : FBands)
        new QTreeWidgetItem(BandList, {b.From, b.To, unit, b.Tariff, FGroup.Currency});
}

// The hook, if given, gets the dialog before exec(), as exec() does not return until the dialog is
// closed.
void TfrmChargePlan::NewPrepaid(const TChargeDialogHook &AOnDialog)
{
    TfrmPrepaidServTypes d(this, TPrepaidRow{});
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FPrepaid << d.Row();
    FillPrepaid();
    // The new row was appended, so it is the last one in the tree.
    PrepaidList->setCurrentItem(PrepaidList->topLevelItem(PrepaidList->topLevelItemCount() - 1));
}

void TfrmChargePlan::EditPrepaid(const TChargeDialogHook &AOnDialog)
{
    // No current row gives -1, and the method then does nothing.
    const int i = PrepaidList->currentItem() ? PrepaidList->indexOfTopLevelItem(PrepaidList->currentItem()) : -1;
    if (i < 0)
        return;
    TfrmPrepaidServTypes d(this, FPrepaid.at(i));
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FPrepaid[i] = d.Row();
    FillPrepaid();
}

void TfrmChargePlan::DeletePrepaid()
{
    const int i = PrepaidList->currentItem() ? PrepaidList->indexOfTopLevelItem(PrepaidList->currentItem()) : -1;
    if (i < 0)
        return;
    const QString q = QStringLiteral("Вы уверены, что хотите удалить запись?");
    // Question, when set, answers in place of the message box. Just Yes deletes; No, Cancel or
    // closing the box keeps the row.
    const int a = Question ? Question(q)
                           : QMessageBox::question(this, QStringLiteral("Удаление"), q,
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (a != QMessageBox::Yes)
        return;
    FPrepaid.removeAt(i);
    FillPrepaid();
}

// Stores the new base and passes it on to the bands. The index -1 means the position before the
// first band, so the chain is renewed from the base itself.
void TfrmChargePlan::SetBase(const QString &Base)
{
    FPlan.BwBase = Base.trimmed();
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, -1);
    FillBands();
}

// Adds bands one after another until one is left without upper end or the user cancels. Base and
// unit are required first: the base is where the first band starts, and the unit is shown in the
// band dialog.
void TfrmChargePlan::NewBand(const TChargeDialogHook &AOnDialog)
{
    if (ed_bw_base->text().trimmed().isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Базовая полоса пропускания\""));
        ed_bw_base->setFocus();
        return;
    }
    if (cmb_bw_value_type_name->currentData().toString().isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Ед. изм.\""));
        return;
    }
    // Only after a band with an upper end.
    if (!FBands.isEmpty() && FBands.last().Open())
        return;
    // Read from the field again because clicking a toolbar button need not take the focus from it,
    // in which case editingFinished has not yet called SetBase().
    FPlan.BwBase = ed_bw_base->text().trimmed();
    for (;;) {
        TBwBand b;
        // A band starts where the one before it ends. With base 10 the first runs from 10; if it
        // is given the end 20, the loop comes round and offers the next from 20. Leaving that one
        // open ends the loop.
        b.From = FBands.isEmpty() ? FPlan.BwBase : FBands.last().To;
        TfrBWTariffTable d(this, b, cmb_bw_value_type_name->currentText(), FGroup.Currency);
        if (AOnDialog)
            AOnDialog(&d);
        // Cancel stops the series but keeps the bands accepted so far.
        if (d.exec() != QDialog::Accepted)
            break;
        FBands << d.Band();
        FillBands();
        BandList->setCurrentItem(BandList->topLevelItem(BandList->topLevelItemCount() - 1));
        // The user goes on until one band is left open.
        if (FBands.last().Open())
            break;
    }
}

void TfrmChargePlan::EditBand(const TChargeDialogHook &AOnDialog)
{
    const int i = BandList->currentItem() ? BandList->indexOfTopLevelItem(BandList->currentItem()) : -1;
    if (i < 0)
        return;
    TfrBWTariffTable d(this, FBands.at(i), cmb_bw_value_type_name->currentText(), FGroup.Currency);
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FBands[i] = d.Band();
    // The band was changed in place, so the one following it has to take over its new upper end as
    // its start.
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, i);
    FillBands();
    // Giving the last band an upper end leaves the bandwidth above it without a price, so the user
    // is led on to add the next band, with the same hook.
    if (i == FBands.size() - 1 && !FBands.last().Open())
        NewBand(AOnDialog);
}

void TfrmChargePlan::DeleteBand()
{
    const int i = BandList->currentItem() ? BandList->indexOfTopLevelItem(BandList->currentItem()) : -1;
    if (i < 0)
        return;
    const QString q = QStringLiteral("Вы действительно хотите удалить запись?");
    const int a = Question ? Question(q)
                           : QMessageBox::question(this, QStringLiteral("Удаление"), q, QMessageBox::Ok | QMessageBox::Cancel);
    // The message box offers Ok and Cancel, while Question may answer with Yes; both count as
    // consent.
    if (a != QMessageBox::Yes && a != QMessageBox::Ok)
        return;
    // Of the bands 0 to 10, 10 to 20 and 20 upwards, deleting the middle one (i = 1) renews the
    // chain from index 0, and the last band then starts at 10. Deleting the first passes -1, which
    // is the base.
    FBands.removeAt(i);
    // The band after the deleted one starts where the one before ends: no bandwidth unpriced.
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, i - 1);
    FillBands();
    // Selects the band that moved into the freed place, or the new last one: with three bands,
    // deleting index 2 selects min(2, 1) = 1. The cast is there because std::min needs two
    // arguments of one type.
    if (!FBands.isEmpty())
        BandList->setCurrentItem(BandList->topLevelItem(std::min(i, int(FBands.size()) - 1)));
}

// QDialog sends both accept and reject through done(), so the history is closed and the page
// remembered whether or not the plan was saved.
void TfrmChargePlan::done(int R)
{
    CloseHistory(FHistory);
    FHistory = nullptr;
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(objectName(), Pages, 0);
    QDialog::done(R);
}

// Checks the input, builds the plan from the fields and writes it. A failed check or a failed
// write shows its message and returns before QDialog::accept(), so the card stays open with the
// entries intact.
void TfrmChargePlan::accept()
{
    QList<qint64> types;
    for (int i = 0; i < frameServiceTypes->count(); ++i)
        if (frameServiceTypes->item(i)->checkState() == Qt::Checked)
            types << frameServiceTypes->item(i)->data(Qt::UserRole).toLongLong();
    if (FIsAbon && types.isEmpty()) {
        // Brings the page with the missing ticks to the front before the message is shown.
        Pages->setCurrentIndex(2);
        ShowError(FError, QStringLiteral("Не выбраны типы услуг, на которые распространяется план!"));
        return;
    }
    if (!FPrepaid.isEmpty() && cbPrepaidMode->currentData().toString().isEmpty()) {
        ShowError(FError, QStringLiteral("Необходимо указать способ учета трафика"));
        return;
    }
    QString params;
    // The same condition that makes the method page visible, plus a method that has parameters. In
    // the other cases the parameters are saved as an empty string.
    if (FIsAbon && !FIsBandwidth && frameChargeFuncParams1->UsesParams()) {
        const QString wrong = frameChargeFuncParams1->CheckCorrectParameters();
        if (!wrong.isEmpty()) {
            Pages->setCurrentIndex(1);
            ShowError(FError, wrong);
            return;
        }
        params = frameChargeFuncParams1->StringParams();
    }
    // The fields go into a copy, so a failed write leaves FPlan as it was. What the form does not
    // set below is carried over from the loaded plan.
    TChargePlan p = FPlan;
    p.DiscountMethodParams = params;
    p.GroupId = cbGroupName->currentData().toLongLong();
    p.Begin = edBegin->date();
    p.End = cbHasEnd->isChecked() && cbHasEnd->isEnabled() ? edEnd->date() : QDate();
    p.QtySum = FIsBandwidth ? QString() : edQty->text();
    p.Note = edNote->text();
    p.CanChargePartly = cbCanChargePartly->isChecked();
    p.WiresFrom = edWiresFrom->text().isEmpty() ? -1 : edWiresFrom->text().toLongLong();
    p.WiresTill = edWiresTill->text().isEmpty() ? -1 : edWiresTill->text().toLongLong();
    p.PrepaidMode = ComboLetter(cbPrepaidMode);
    // The blank entry gives 0, meaning no method.
    p.DiscountMethodId = cbDiscountMethod->currentData().toLongLong();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    // For other plans the panel is hidden and the three bandwidth values stay as they were loaded.
    if (FIsBandwidth) {
        p.BwBase = ed_bw_base->text();
        p.BwValueType = ComboLetter(cmb_bw_value_type_name);
        p.BwIgnorePercent = ed_bw_ignore_percent->text();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // FIsNew is passed along because the id cannot tell a new plan from an existing one: the
        // constructor may already have reserved one. Lists that do not fit the kind of plan go in
        // empty.
        p.Id = TChargePlanRoutines::SavePlan(Db(), p, FIsNew, FIsBandwidth ? QList<TPrepaidRow>{} : FPrepaid,
                                             FIsBandwidth ? FBands : QList<TBwBand>{}, FIsAbon ? types : QList<qint64>{});
    } catch (const std::exception &e) {
        // Override cursors are stacked, so the one set before the write must be taken off on the
        // failure path as well as on success.
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    // Taken over after the write has succeeded, so FPlan now holds the saved values along with the
    // id returned by SavePlan.
    FPlan = p;
    QDialog::accept();
}

