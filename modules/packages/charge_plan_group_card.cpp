// The charge plan group card (see charge_plans.h).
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

// ---- TfrmChargePlanGroup -------------------------------------------------------------------

TfrmChargePlanGroup::TfrmChargePlanGroup(QWidget *AParent, const TChargeGroup &AGroup, bool AHasPlans)
    : QDialog(AParent), FGroup(AGroup)
{
    // FGroup is the working copy. Some handlers change it directly while the rest stays in the
    // widgets until accept() merges the two, so nothing is stored before OK. The object name is
    // also handed to the page index helpers in the constructor and in done(); renaming the dialog
    // changes what they receive.
    setObjectName(QStringLiteral("frmChargePlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов платежей"));
    const QChar t = FGroup.AccountingType;
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    v->addWidget(Pages);
    auto *main = new QWidget(Pages);
    auto *f = new QFormLayout(main);
    auto *lbAccType = new QLabel(FGroup.AccTypeName.isEmpty() ? QString(t) : FGroup.AccTypeName, main);
    lbAccType->setObjectName(QStringLiteral("lbAccType"));
    QFont bold = lbAccType->font();
    bold.setBold(true);
    lbAccType->setFont(bold);
    f->addRow(QStringLiteral("Тип расчета:"), lbAccType);
    // The categories of the group's accounting type and the common ones.
    cbPlanCategory = new QComboBox(main);
    cbPlanCategory->setObjectName(QStringLiteral("cbPlanCategory"));
    // The blank first row carries the id 0, meaning no category. A stored category that is not
    // offered gives -1 from findData, and the max below turns that into this row.
    cbPlanCategory->addItem(QString(), qint64(0));
    if (TbuDBConnection *db = Db())
        for (const TChargeCategory &c : TChargePlanRoutines::Categories(db))
            if (c.AccountingType.isNull() || c.AccountingType == t)
                cbPlanCategory->addItem(c.Name, c.Id);
    cbPlanCategory->setCurrentIndex(std::max(0, cbPlanCategory->findData(FGroup.PlanCategoryId)));
    f->addRow(QStringLiteral("Категория планов:"), cbPlanCategory);
    // The company and, among its branches (or those of no company), the branch or requisites.
    cbCompany = new QComboBox(main);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompany->addItem(QString(), qint64(0));
    cbCompanyInfo = new QComboBox(main);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    QList<TCompanyBranch> branches;
    if (TbuDBConnection *db = Db()) {
        for (const TPlanChoice &c : TDiscountMinPayRoutines::Companies(db))
            cbCompany->addItem(c.Name, c.Code.toLongLong());
        branches = TDiscountMinPayRoutines::CompanyBranches(db);
    }
    cbCompany->setCurrentIndex(std::max(0, cbCompany->findData(FGroup.CompanyId)));
    // The branches are captured by value, because the lambda stays connected after the constructor
    // has returned. It serves both for the first fill and for each later change of company.
    const auto fillBranches = [this, branches] {
        const qint64 company = cbCompany->currentData().toLongLong();
        // On the first call the combo is still empty and the stored branch is used; later the
        // user's current choice is kept. The value must be read before the clear below.
        const qint64 keep = cbCompanyInfo->count() > 0 ? cbCompanyInfo->currentData().toLongLong() : FGroup.CompanyInfoId;
        const QSignalBlocker block(cbCompanyInfo);
        cbCompanyInfo->clear();
        cbCompanyInfo->addItem(QString(), qint64(0));
        // A branch without a company is offered under any company, and with no company chosen all
        // branches are offered. If company 5 is chosen, those of 5 and those with 0 remain. A kept
        // branch that drops out leaves the blank row selected.
        for (const TCompanyBranch &b : branches)
            if (b.CompanyId == 0 || company == 0 || b.CompanyId == company)
                cbCompanyInfo->addItem(b.Code, b.Id);
        cbCompanyInfo->setCurrentIndex(std::max(0, cbCompanyInfo->findData(keep)));
    };
    fillBranches();
    connect(cbCompany, &QComboBox::currentIndexChanged, this, fillBranches);
    f->addRow(QStringLiteral("Компания:"), cbCompany);
    f->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    edName = new QLineEdit(FGroup.Name, main);
    edName->setObjectName(QStringLiteral("edName"));
    f->addRow(QStringLiteral("Название"), edName);
    cbCurr = new QComboBox(main);
    cbCurr->setObjectName(QStringLiteral("cbCurr"));
    cbPeriod = new QComboBox(main);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbServiceClass = new QComboBox(main);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbStatType = new QComboBox(main);
    cbStatType->setObjectName(QStringLiteral("cbStatType"));
    cbServiceClass->addItem(QString(), QString());
    cbStatType->addItem(QString(), QString());
    if (TbuDBConnection *db = Db()) {
        for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
            cbCurr->addItem(c.Code, c.Code);
        // The classes that use charge plans, and the group's own one whatever it is.
        for (const TDiscChoice &c : TDiscountMethodRoutines::ServiceClassesUsing(db, QStringLiteral("CHARGE_PLANS")))
            cbServiceClass->addItem(c.Name, c.Code);
        // Without this entry a group whose class is no longer among those using charge plans could
        // not show its own class, and accept() reads the class back from this combo.
        if (!FGroup.ServiceClass.isNull() && cbServiceClass->findData(QString(FGroup.ServiceClass)) < 0)
            for (const TChargeChoice &c : TChargePlanRoutines::ServiceClasses(db))
                if (c.Code == QString(FGroup.ServiceClass))
                    cbServiceClass->addItem(c.Name, c.Code);
        for (const TChargeChoice &c : TChargePlanRoutines::StatTypes(db))
            cbStatType->addItem(c.Name, c.Code);
    }
    SetCombo(cbCurr, FGroup.Currency);
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    SetCombo(cbPeriod, FGroup.Period);
    f->addRow(QStringLiteral("Валюта:"), cbCurr);
    f->addRow(QStringLiteral("Период:"), cbPeriod);

    auto *choose = new QGroupBox(QStringLiteral("Выбор услуги из:"), main);
    auto *ch = new QHBoxLayout(choose);
    rbWholeGroup = new QRadioButton(QStringLiteral("всей группы с планами"), choose);
    rbOnePlan = new QRadioButton(QStringLiteral("только плана платежа"), choose);
    ch->addWidget(rbWholeGroup);
    ch->addWidget(rbOnePlan);
    (FGroup.IsSubtable ? rbOnePlan : rbWholeGroup)->setChecked(true);
    choose->setObjectName(QStringLiteral("rgServiceChoose"));
    f->addRow(choose);
    // Hiding the box does not touch the radio buttons, so accept() still reads the stored choice
    // from them and saves it unchanged.
    choose->setVisible(!TbvxGlobalParams::GetBoolean(QStringLiteral("hid.charge_plan_groups.is_subtable"), false));

    auto *method = new QGroupBox(QStringLiteral("Способ начисления:"), main);
    auto *mf = new QFormLayout(method);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов, в указанный день расчёта"), method);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию:"), method);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    auto *methods = new QButtonGroup(method);
    methods->addButton(rbIsNotAuto);
    methods->addButton(rbIsAuto);
    mf->addRow(rbIsNotAuto);
    cmbChargeType = new QComboBox(method);
    cmbChargeType->setObjectName(QStringLiteral("cmbChargeType"));
    cmbAutoDateCalcType = new QComboBox(method);
    cmbAutoDateCalcType->setObjectName(QStringLiteral("cmbAutoDateCalcType"));
    for (const auto &a : AutoDateCalcTypes())
        cmbAutoDateCalcType->addItem(a.second, a.first);
    auto *autoRow = new QHBoxLayout;
    autoRow->addWidget(rbIsAuto);
    autoRow->addWidget(cmbChargeType, 1);
    mf->addRow(autoRow);
    mf->addRow(QStringLiteral("Способ расчёта периода"), cmbAutoDateCalcType);
    edCalcDay = new QSpinBox(method);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    mf->addRow(QStringLiteral("День расчета:"), edCalcDay);
    f->addRow(method);

    chbLockSrvWireForPrev = new QCheckBox(
        QStringLiteral("При отрицательном балансе за предыдущий период - блокировка абон. платы и ресурса"), main);
    chbLockSrvWireForPrev->setChecked(FGroup.LockSrvWireForPrev);
    f->addRow(chbLockSrvWireForPrev);
    auto *stat = new QHBoxLayout;
    cbUslAbon = new QCheckBox(QStringLiteral("Условная абонплата"), main);
    cbUslAbon->setObjectName(QStringLiteral("cbUslAbon"));
    stat->addWidget(cbUslAbon);
    stat->addWidget(new QLabel(QStringLiteral("Тип статистики:"), main));
    stat->addWidget(cbStatType, 1);
    f->addRow(stat);
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), main);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    cbUseWires->setChecked(FGroup.UseWires);
    f->addRow(cbUseWires);
    f->addRow(QStringLiteral("Класс услуг:"), cbServiceClass);
    SetCombo(cbServiceClass, FGroup.ServiceClass.isNull() ? QString() : QString(FGroup.ServiceClass));
    auto *privRow = new QHBoxLayout;
    lbPrivateGroup = new QLabel(main);
    lbPrivateGroup->setObjectName(QStringLiteral("lbxDepSrvGroup"));
    lbPrivateGroup->setFrameShape(QFrame::StyledPanel);
    privRow->addWidget(lbPrivateGroup, 1);
    auto *privButtons = new QVBoxLayout;
    btSelectDepSrvGroup = new QPushButton(QStringLiteral("..."), main);
    btSelectDepSrvGroup->setObjectName(QStringLiteral("btSelectDepSrvGroup"));
    btSelectDepSrvGroup->setToolTip(QStringLiteral("Выбрать индивидуальную группу услуг"));
    btDeleteDepSrvGroup = new QPushButton(QStringLiteral("×"), main);
    btDeleteDepSrvGroup->setObjectName(QStringLiteral("btDeleteDepSrvGroup"));
    btDeleteDepSrvGroup->setToolTip(QStringLiteral("Сделать план общим"));
    privButtons->addWidget(btSelectDepSrvGroup);
    privButtons->addWidget(btDeleteDepSrvGroup);
    privRow->addLayout(privButtons);
    // SelectServiceGroup() is given the current private group as the selected one and puts the
    // choice into Id. Without a connection the result is false and the group stays as it is.
    ChooseServiceGroup = [this](qint64 &Id) {
        TSrvGroupChoice choice;
        choice.SelectedId = FGroup.PrivateSgId;
        return Db() && SelectServiceGroup(this, Db(), choice, Id);
    };
    // The new id goes straight into FGroup, which accept() copies, so it reaches the database only
    // with OK. A cancelled choice or an id of zero changes nothing.
    connect(btSelectDepSrvGroup, &QPushButton::clicked, this, [this] {
        qint64 id = 0;
        if (ChooseServiceGroup && ChooseServiceGroup(id) && id > 0) {
            FGroup.PrivateSgId = id;
            ShowPrivateServiceGroup();
        }
    });
    connect(btDeleteDepSrvGroup, &QPushButton::clicked, this, [this] {
        FGroup.PrivateSgId = 0;
        ShowPrivateServiceGroup();
    });
    ShowPrivateServiceGroup();
    f->addRow(QStringLiteral("Индивидуальный план\nдля группы услуг:"), privRow);
    // Sites that keep no individual plans see the panel only on a group that has one.
    f->setRowVisible(privRow, FGroup.PrivateSgId > 0
                                  || !TbvxGlobalParams::GetBoolean(QStringLiteral("hid.charge_plan_groups.private_sg_id"), false));
    cbObsolete = new QCheckBox(QStringLiteral("Устаревшая"), main);
    cbObsolete->setChecked(FGroup.IsObsolete);
    f->addRow(cbObsolete);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *wires = new QWidget(Pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Способ учёта:"), wires));
    cbxWireSubTypeList = new QComboBox(wires);
    cbxWireSubTypeList->setObjectName(QStringLiteral("cbxWireSubTypeList"));
    cbxWireSubTypeList->addItems({QStringLiteral("Без учета подтипов"), QStringLiteral("Не имеющие подтипов"),
                                  QStringLiteral("По подтипам")});
    modeRow->addWidget(cbxWireSubTypeList, 1);
    wv->addLayout(modeRow);
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    vstSubTypes = new QTreeWidget(wires);
    vstSubTypes->setObjectName(QStringLiteral("vstSubTypes"));
    vstSubTypes->setHeaderLabels({QStringLiteral("Подтип"), QStringLiteral("Тип")});
    vstSubTypes->setRootIsDecorated(false);
    vstSubTypes->setColumnWidth(0, 240);
    wv->addWidget(vstSubTypes);
    // Only accounting types O and P count resources; for the others the lists stay empty and the
    // page is hidden further down.
    const bool canWires = t == u'O' || t == u'P';
    const QStringList chosenSubtypes = FGroup.WireSubtypeList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (canWires && Db()) {
        const QString allowed = TChargePlanRoutines::ClassWireTypes(Db(), FGroup.ServiceClass);
        for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(Db(), allowed)) {
            auto *i = new QListWidgetItem(c.Name, vstTypes);
            i->setData(Qt::UserRole, c.Code);
            // This is a substring search in the joined codes, so it relies on no code being
            // contained in another or formed across two neighbours.
            i->setCheckState(FGroup.UseWires && FGroup.WireTypeList.contains(c.Code) ? Qt::Checked : Qt::Unchecked);
        }
        // Each entry needs at least four strings: the subtype id, the two texts shown, and the
        // resource type code that accept() uses to derive the type list.
        for (const QStringList &st : TChargePlanRoutines::WireSubtypes(Db(), allowed)) {
            auto *i = new QTreeWidgetItem(vstSubTypes, {st.at(1), st.at(2)});
            i->setData(0, Qt::UserRole, st.at(0));
            i->setData(1, Qt::UserRole, st.at(3));
            i->setCheckState(0, chosenSubtypes.contains(st.at(0)) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // null: subtypes ignored; "-1": only resources without one; else the ids of the chosen ones.
    cbxWireSubTypeList->setCurrentIndex(FGroup.WireSubtypeList.isEmpty() ? 0
                                        : FGroup.WireSubtypeList == QLatin1String("-1") ? 1 : 2);
    // Modes 0 and 1 choose by type and mode 2 by subtype, so just one list is visible at a time.
    // The hidden one keeps its check marks, and switching back and forth loses nothing.
    const auto showMode = [this] {
        vstTypes->setVisible(cbxWireSubTypeList->currentIndex() < 2);
        vstSubTypes->setVisible(cbxWireSubTypeList->currentIndex() == 2);
    };
    showMode();
    connect(cbxWireSubTypeList, &QComboBox::currentIndexChanged, this, showMode);
    Pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    // The index is fixed: this page must remain the second one added to the tab widget.
    Pages->setTabVisible(1, canWires);
    if (!canWires) {
        cbUseWires->setChecked(false);
        cbUseWires->setEnabled(false);
    }
    // The start state is set by hand, since the connections below react only to later changes.
    vstTypes->setEnabled(cbUseWires->isChecked());
    vstSubTypes->setEnabled(cbUseWires->isChecked());
    connect(cbUseWires, &QCheckBox::toggled, vstTypes, &QWidget::setEnabled);
    connect(cbUseWires, &QCheckBox::toggled, vstSubTypes, &QWidget::setEnabled);

    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChargePlanGroup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // Added after the two other pages, so their positions do not depend on it. done() closes the
    // history through the kept pointer.
    FHistory = AddHistoryPage(this, Pages, QStringLiteral("charge_plan_groups"), QStringLiteral("charge_plan_group_id"),
                              FGroup.Id);

    // Period: a type without default period has none; bandwidth is monthly.
    if (t == u'S' || FGroup.Period == QStringLiteral("ANY")) {
        // Disabling the combo does not remove its value: accept() still reads the period from it,
        // so the forced choice is what gets saved.
        SetCombo(cbPeriod, t == u'S' ? QStringLiteral("MM") : QStringLiteral("ANY"));
        cbPeriod->setEnabled(false);
    }
    // Statistics: whether the plans are conditional cannot change once the group has plans.
    if (FGroup.Id == 0 && t == u'S' && FGroup.StatType.isNull())
        FGroup.StatType = u't';
    SetCombo(cbStatType, FGroup.StatType.isNull() ? QString() : QString(FGroup.StatType));
    // The check box has no stored field of its own: it is on exactly when the group has a
    // statistics type, and accept() clears the type when it is off.
    cbUslAbon->setChecked(!FGroup.StatType.isNull());
    cbStatType->setEnabled(cbUslAbon->isChecked());
    // accept() looks at the check mark and not at the enabled state, so locking these controls
    // preserves the values they show.
    if (AHasPlans || t == u'u' || t == u'S') {
        cbUslAbon->setEnabled(false);
        cbStatType->setEnabled(false);
    }
    if (t == u'S')
        cbUseWires->hide();
    // Row 0 is the blank type. Switching on moves from it to the first real type if there is one,
    // and switching off returns to it, so the combo does not contradict the check box.
    connect(cbUslAbon, &QCheckBox::toggled, this, [this](bool On) {
        cbStatType->setEnabled(On);
        if (On && cbStatType->currentIndex() <= 0 && cbStatType->count() > 1)
            cbStatType->setCurrentIndex(1);
        if (!On)
            cbStatType->setCurrentIndex(0);
    });

    // Slot 0 of the two saved arrays belongs to charging at billing, slot 1 to charging by a job.
    // Each method thus keeps its own day and charge type while the user switches between them.
    const int m = FGroup.IsAuto ? 1 : 0;
    // CalcDay carries two meanings: from 1 up it is a day of the month, below that a charge type
    // code. A stored 15 gives day 15 and type 1; a stored -3 gives day 1 and type -3. accept()
    // does the reverse.
    FSavedDay[m] = FGroup.CalcDay >= 1 ? FGroup.CalcDay : 1;
    FSavedChargeType[m] = FGroup.CalcDay >= 1 ? 1 : FGroup.CalcDay;
    (FGroup.IsAuto ? rbIsAuto : rbIsNotAuto)->setChecked(true);
    // Must come before the update call, which for job-only types selects the first entry when
    // nothing is selected yet.
    SetCombo(cmbAutoDateCalcType, FGroup.AutoDateCalcType);
    UpdateChargeMethodControls();
    // The two buttons exclude each other, so the signal of one reports both directions. FUpdating
    // filters out the changes made by UpdateChargeMethodControls() itself.
    connect(rbIsAuto, &QRadioButton::toggled, this, [this](bool On) {
        if (!FUpdating)
            SwitchMethod(On);
    });
    // The saved type is updated first, because the refresh rebuilds this combo from it and decides
    // from it whether the day can be edited.
    connect(cmbChargeType, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        FSavedChargeType[FGroup.IsAuto ? 1 : 0] = cmbChargeType->currentData().toLongLong();
        UpdateChargeMethodControls();
    });
    connect(edCalcDay, &QSpinBox::valueChanged, this, [this](int D) {
        if (!FUpdating)
            FSavedDay[FGroup.IsAuto ? 1 : 0] = D;
    });
    // With "save_pages" on, a stored group opens on the page it was left on.
    if (FGroup.Id > 0 && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(objectName(), Pages, 0);
    edName->setFocus();
}

// Has to be called after each change of FGroup.PrivateSgId, as the label and the delete button do
// not follow the field by themselves.
void TfrmChargePlanGroup::ShowPrivateServiceGroup()
{
    lbPrivateGroup->setText(Db() ? TChargePlanRoutines::PrivateGroupText(Db(), FGroup.PrivateSgId) : QStringLiteral("(нет)"));
    btDeleteDepSrvGroup->setEnabled(FGroup.PrivateSgId > 0);
}

// The method is changed before the refresh, which then shows the other slot. With day 10 at
// billing and day 20 by job, switching to the job and back shows 10 again.
void TfrmChargePlanGroup::SwitchMethod(bool ByJob)
{
    FGroup.IsAuto = ByJob;
    UpdateChargeMethodControls();
}

// Brings all charging controls in line with FGroup and the saved slots. Nearly every call here
// emits signals, and FUpdating keeps the handlers out meanwhile. Without it, clearing the combo
// would write 0 over the saved charge type. The flag must be reset on every way out.
void TfrmChargePlanGroup::UpdateChargeMethodControls()
{
    FUpdating = true;
    const QChar t = FGroup.AccountingType;
    // These types can be charged only by a job, while type S can never be. The forced method is
    // written into FGroup, so it is also what accept() saves.
    const bool jobOnly = t == u'o' || t == u'p' || t == u'u';
    if (jobOnly)
        FGroup.IsAuto = true;
    if (t == u'S')
        FGroup.IsAuto = false;
    rbIsAuto->setChecked(FGroup.IsAuto);
    rbIsNotAuto->setChecked(!FGroup.IsAuto);
    rbIsNotAuto->setEnabled(!jobOnly);
    rbIsAuto->setEnabled(t != u'S');
    const int m = FGroup.IsAuto ? 1 : 0;
    // Charge types offered: 'o' and 'u' the resource's day only; 'p' that or a day; others any but it.
    cmbChargeType->clear();
    for (const auto &c : ChargeTypes())
        if ((t == u'o' || t == u'u') ? c.first == -3 : (t == u'p' ? (c.first == -3 || c.first == 1) : c.first > -3))
            cmbChargeType->addItem(c.second, c.first);
    // Charging at billing always goes by a day of the month, which is charge type 1.
    if (!FGroup.IsAuto)
        FSavedChargeType[m] = 1;
    // A saved type that is not offered for this accounting type is replaced by the first one that
    // is. For type o a saved 1 becomes -3, the only one let through above.
    if (cmbChargeType->findData(FSavedChargeType[m]) < 0)
        FSavedChargeType[m] = cmbChargeType->itemData(0).toLongLong();
    SetCombo(cmbChargeType, FSavedChargeType[m]);
    cmbChargeType->setVisible(FGroup.IsAuto);
    cmbChargeType->setEnabled(t != u'o' && t != u'u' && t != u'S');
    // The day matters at billing and for a job of charge type 1. For the other types the spin box
    // is greyed out but still shows the saved day.
    const bool needDay = !FGroup.IsAuto || FSavedChargeType[m] == 1;
    edCalcDay->setEnabled(needDay && t != u'S');
    // For type S the 31 is only displayed. As FUpdating is set, the spin box handler does not copy
    // it over the saved day.
    edCalcDay->setValue(t == u'S' ? 31 : int(FSavedDay[m]));
    cmbAutoDateCalcType->setEnabled(FGroup.IsAuto || t == u'O' || t == u'P');
    if (jobOnly && cmbAutoDateCalcType->currentIndex() < 0)
        cmbAutoDateCalcType->setCurrentIndex(0);
    FUpdating = false;
}

// Reached through both OK and Cancel, so the page is remembered either way. The history pointer is
// cleared so that it cannot be used after closing.
void TfrmChargePlanGroup::done(int R)
{
    CloseHistory(FHistory);
    FHistory = nullptr;
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(objectName(), Pages, 0);
    QDialog::done(R);
}

// Works on a copy that starts from FGroup, so fields without a widget here keep their values.
// FGroup is replaced only once the save has succeeded; after an error the dialog stays open and
// another try starts from the same state.
void TfrmChargePlanGroup::accept()
{
    TChargeGroup g = FGroup;
    g.Name = edName->text().trimmed();
    g.Currency = cbCurr->currentData().toString();
    g.Period = cbPeriod->currentData().toString();
    g.IsSubtable = rbOnePlan->isChecked();
    g.ServiceClass = ComboLetter(cbServiceClass);
    g.StatType = cbUslAbon->isChecked() ? ComboLetter(cbStatType) : QChar();
    const int m = g.IsAuto ? 1 : 0;
    // The reverse of the split in the constructor. By job with type -3 the result is -3; by job
    // with type 1 and day 10 it is 10; at billing it is the day shown. Type S always gives 31.
    g.CalcDay = g.AccountingType == u'S' ? 31 : (g.IsAuto && FSavedChargeType[m] != 1 ? FSavedChargeType[m] : edCalcDay->value());
    // A disabled or empty combo is saved as the explicit no-value mark, so a choice left over from
    // the other method is not stored.
    g.AutoDateCalcType = cmbAutoDateCalcType->isEnabled() && cmbAutoDateCalcType->currentIndex() >= 0
                             ? cmbAutoDateCalcType->currentData().toLongLong()
                             : TChargeGroup::kNoValue;
    g.UseWires = cbUseWires->isEnabled() && cbUseWires->isChecked();
    // Both lists are emptied first and rebuilt from the check marks, so types unchecked by the
    // user do not survive from the copied group.
    g.WireTypeList.clear();
    g.WireSubtypeList.clear();
    const int subMode = cbxWireSubTypeList->currentIndex();
    if (g.UseWires && subMode < 2)
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                g.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
    if (subMode == 1)
        g.WireSubtypeList = QStringLiteral("-1");
    if (g.UseWires && subMode == 2) {
        // The types counted are those of the chosen subtypes.
        QStringList ids;
        for (int i = 0; i < vstSubTypes->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *it = vstSubTypes->topLevelItem(i); it->checkState(0) == Qt::Checked) {
                ids << it->data(0, Qt::UserRole).toString();
                const QString code = it->data(1, Qt::UserRole).toString();
                // Several subtypes can share one type, whose code must enter the list once. Chosen
                // subtypes 12 and 15, both of type A, give the type list A and the subtype list
                // 12,15.
                if (!code.isEmpty() && !g.WireTypeList.contains(code))
                    g.WireTypeList += code;
            }
        g.WireSubtypeList = ids.join(QLatin1Char(','));
    }
    g.LockSrvWireForPrev = chbLockSrvWireForPrev->isChecked();
    g.IsObsolete = cbObsolete->isChecked();
    g.PlanCategoryId = cbPlanCategory->currentData().toLongLong();
    g.CompanyId = cbCompany->currentData().toLongLong();
    g.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The returned id goes into the copy, so that after a successful save FGroup also holds
        // the id of a newly created group.
        g.Id = TChargePlanRoutines::SaveGroup(Db(), g);
    } catch (const std::exception &e) {
        // The wait cursor is taken off before the error is shown, and the success path below has
        // its own restore.
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    FGroup = g;
    QDialog::accept();
}

