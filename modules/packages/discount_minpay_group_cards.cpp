// The discount and minimum-payment plan group cards (see discount_minpay_plans.h).
#include "packages/discount_minpay_plans.h"

#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "parameters/change_info.h"

#include "clientcard/ref_editors_choosers.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "session/session.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_links.h"
#include "ui/class_registry.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QAction>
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>


#include "packages/plan_screens_p.h"

using namespace PlanScreensUi;

// ---- the group cards -------------------------------------------------------------------------

TSimplePlanGroupCard::TSimplePlanGroupCard(QWidget *AParent, TDiscountMinPayRoutines::TKind AKind,
                                           const TSimplePlanGroup &AGroup, bool AIsNew)
    : QDialog(AParent), FCommon(AGroup), FIsNew(AIsNew), FKind(AKind)
{
    // This constructor builds the part both cards share. The derived constructor then adds its own
    // rows through Form() and MainPage() and must end with Finish(), which adds the error line,
    // the buttons and the history page. Without a connection the lists stay empty, but the widgets
    // still exist, so later code can use them unchecked.
    TbuDBConnection *db = Db();
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);
    FMain = new QWidget(Pages);
    FForm = new QFormLayout(FMain);
    edGroupName = new QLineEdit(FCommon.Name, FMain);
    edGroupName->setObjectName(QStringLiteral("edGroupName"));
    FForm->addRow(QStringLiteral("Название группы:"), edGroupName);
    cbCurrency = new QComboBox(FMain);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    cbStatType = new QComboBox(FMain);
    cbStatType->setObjectName(QStringLiteral("cbStatType"));
    cbPeriod = new QComboBox(FMain);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    cbPlanCategory = new QComboBox(FMain);
    cbPlanCategory->setObjectName(QStringLiteral("cbPlanCategory"));
    // One try block covers three lists read in order, so a failure leaves the lists already read
    // filled and the later ones empty. The card still opens in that case.
    if (db) {
        try {
            for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
                cbCurrency->addItem(c.Name, c.Code);
            for (const TPlanChoice &c :
                 TDiscountMinPayRoutines::StatTypes(db, AKind == TDiscountMinPayRoutines::kDiscount ? u'D' : u'A'))
                cbStatType->addItem(c.Name, c.Code);
            // A group created under a category offers only that category.
            for (const TPlanCategoryRow &c : TDiscountMinPayRoutines::Categories(db, AKind))
                if (!FIsNew || FCommon.PlanCategoryId == 0 || c.Id == FCommon.PlanCategoryId)
                    cbPlanCategory->addItem(c.Id == 0 ? QString() : c.Name, c.Id);
        } catch (const std::exception &) {
            // An empty list refuses the save with the server's message.
        }
    }
    // A currency that is not in the list leaves no current item, and Collect would then read an
    // empty code. The first item is taken instead; the statistics type below follows the same
    // rule.
    SetCombo(cbCurrency, FCommon.Currency);
    if (cbCurrency->currentIndex() < 0 && cbCurrency->count() > 0)
        cbCurrency->setCurrentIndex(0);
    // A null letter is passed as an empty string, because QString(QChar()) would be a
    // one-character string holding a null character.
    SetCombo(cbStatType, FCommon.StatType.isNull() ? QString() : QString(FCommon.StatType));
    if (cbStatType->currentIndex() < 0 && cbStatType->count() > 0)
        cbStatType->setCurrentIndex(0);
    SetCombo(cbPeriod, FCommon.Period);
    SetCombo(cbPlanCategory, FCommon.PlanCategoryId);
    FForm->addRow(QStringLiteral("Валюта планов:"), cbCurrency);
    FForm->addRow(QStringLiteral("Тип статистики:"), cbStatType);
    FForm->addRow(AKind == TDiscountMinPayRoutines::kDiscount ? QStringLiteral("Период:") : QStringLiteral("Период расчёта:"),
                  cbPeriod);

    auto *priv = new QHBoxLayout;
    lbxDepSrvGroup = new QLabel(FMain);
    lbxDepSrvGroup->setObjectName(QStringLiteral("lbxDepSrvGroup"));
    lbxDepSrvGroup->setFrameShape(QFrame::StyledPanel);
    lbxDepSrvGroup->setMinimumHeight(48);
    priv->addWidget(lbxDepSrvGroup, 1);
    auto *privButtons = new QVBoxLayout;
    btSelectDepSrvGroup = new QPushButton(QStringLiteral("..."), FMain);
    btSelectDepSrvGroup->setObjectName(QStringLiteral("btSelectDepSrvGroup"));
    btSelectDepSrvGroup->setToolTip(QStringLiteral("Выбрать индивидуальную группу услуг"));
    btDeleteDepSrvGroup = new QPushButton(QStringLiteral("×"), FMain);
    btDeleteDepSrvGroup->setObjectName(QStringLiteral("btDeleteDepSrvGroup"));
    btDeleteDepSrvGroup->setToolTip(QStringLiteral("Сделать план общим"));
    privButtons->addWidget(btSelectDepSrvGroup);
    privButtons->addWidget(btDeleteDepSrvGroup);
    priv->addLayout(privButtons);
    FForm->addRow(QStringLiteral("Индивидуальный план\nдля группы услуг:"), priv);
    // The chooser is held in a member and tested before each call, so it can be replaced. This
    // default preselects the current group and returns false when there is no connection.
    ChooseServiceGroup = [this](qint64 &Id) {
        TSrvGroupChoice choice;
        choice.SelectedId = FCommon.PrivateSgId;
        return Db() && SelectServiceGroup(this, Db(), choice, Id);
    };
    connect(btSelectDepSrvGroup, &QPushButton::clicked, this, [this] {
        qint64 id = 0;
        // The group changes only on a confirmed choice with a positive id; a cancelled choice
        // keeps the previous one. The new id stays in FCommon until Collect copies it into the
        // record to be saved.
        if (ChooseServiceGroup && ChooseServiceGroup(id) && id > 0) {
            FCommon.PrivateSgId = id;
            ShowPrivateServiceGroup();
        }
    });
    connect(btDeleteDepSrvGroup, &QPushButton::clicked, this, [this] {
        // Zero stands for no private group, which ShowPrivateServiceGroup shows as "(нет)".
        FCommon.PrivateSgId = 0;
        ShowPrivateServiceGroup();
    });
    ShowPrivateServiceGroup();
    cbCompany = new QComboBox(FMain);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    // The blank first entry carries id 0, meaning no company. It must stay at index 0, because the
    // fallback below selects that index.
    cbCompany->addItem(QString(), qint64(0));
    cbCompanyInfo = new QComboBox(FMain);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    cbCompanyInfo->setToolTip(QStringLiteral("Филиал/реквизиты компании"));
    if (db) {
        try {
            for (const TPlanChoice &c : TDiscountMinPayRoutines::Companies(db))
                cbCompany->addItem(c.Name, c.Code.toLongLong());
            // The branches of all companies are read once and kept, so FilterBranches can refill
            // its list on each change of company without another query.
            FBranches = TDiscountMinPayRoutines::CompanyBranches(db);
        } catch (const std::exception &) {
        }
    }
    SetCombo(cbCompany, FCommon.CompanyId);
    if (cbCompany->currentIndex() < 0)
        cbCompany->setCurrentIndex(0);
    FilterBranches();
    // A user bound to a branch keeps it.
    auto *conn = dynamic_cast<TBrovixConnection *>(db);
    // The cast gives null for a missing connection or one of another class, and the branch then
    // stays selectable. A disabled combo box still returns its current data, so Collect reads the
    // branch from it as usual.
    cbCompanyInfo->setEnabled(!(conn && conn->UserInfo() && conn->UserInfo()->CompanyInfoId > 0));
    // Connected after the initial selection, so filling the list does not trigger it. The company
    // must be stored before FilterBranches runs, since the filter reads FCommon.CompanyId and not
    // the combo box.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] {
        FCommon.CompanyId = cbCompany->currentData().toLongLong();
        FilterBranches();
    });
    connect(cbCompanyInfo, &QComboBox::currentIndexChanged, this,
            [this] { FCommon.CompanyInfoId = cbCompanyInfo->currentData().toLongLong(); });
    FForm->addRow(QStringLiteral("Компания:"), cbCompany);
    FForm->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    FForm->addRow(QStringLiteral("Категория планов:"), cbPlanCategory);
    Pages->addTab(FMain, QStringLiteral("Основные"));

    auto *wires = new QWidget(Pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    Pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    if (db) {
        try {
            for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(db, QString())) {
                auto *i = new QListWidgetItem(c.Name, vstTypes);
                i->setData(Qt::UserRole, c.Code);
                // A type is ticked only if the group uses resources and lists that type. With
                // UseWires off all boxes start clear, even if the record still holds a list.
                i->setCheckState(FCommon.UseWires && FCommon.WireTypeList.contains(c.Code) ? Qt::Checked : Qt::Unchecked);
            }
        } catch (const std::exception &) {
        }
    }
    // The check box is created here without a place in any layout, because each card puts it
    // elsewhere: the discount card as a form row, the minimum payment card inside its group box of
    // resource types.
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), FMain);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    cbUseWires->setChecked(FCommon.UseWires);
    vstTypes->setEnabled(FCommon.UseWires);
    // The initial setChecked comes before this connection, so the starting state never reaches
    // UseWiresChanged. The minimum payment card therefore calls it once from its own constructor.
    connect(cbUseWires, &QCheckBox::toggled, this, [this](bool On) {
        vstTypes->setEnabled(On);
        UseWiresChanged();
    });
    resize(560, 520);
}

void TSimplePlanGroupCard::FilterBranches()
{
    // Without the blocker, clear() and the first addItem would fire currentIndexChanged, whose
    // handler would set FCommon.CompanyInfoId to 0 before SetCombo could look up the old branch.
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), qint64(0));
    // Id 0 on either side matches everything. With company 5 chosen, branches of company 5 and
    // those with no company are offered and one of company 7 is left out; with no company chosen
    // all are offered.
    for (const TCompanyBranch &b : FBranches)
        if (b.CompanyId == 0 || FCommon.CompanyId == 0 || b.CompanyId == FCommon.CompanyId)
            cbCompanyInfo->addItem(b.Code, b.Id);
    SetCombo(cbCompanyInfo, FCommon.CompanyInfoId);
    // The earlier branch does not belong to the newly chosen company. FCommon is cleared by hand
    // because the signals are blocked and the handler will not do it.
    if (cbCompanyInfo->currentIndex() < 0) {
        cbCompanyInfo->setCurrentIndex(0);
        FCommon.CompanyInfoId = 0;
    }
}

// Must be the last call of a derived constructor. It needs the object name set there as the key of
// the remembered page, and all tabs must exist before that page is restored.
void TSimplePlanGroupCard::Finish()
{
    FError = MakeError(this);
    layout()->addWidget(FError);
    layout()->addWidget(Buttons(this));
    // A new group has no id yet and so no history to show; FHistory is filled only for an existing
    // one. The table and its key column follow the kind of the card.
    if (!FIsNew)
        FHistory = FKind == TDiscountMinPayRoutines::kDiscount
            ? AddPlanHistoryPage(this, Pages, QStringLiteral("discount_plan_groups"),
                                 QStringLiteral("discount_plan_group_id"), FCommon.Id)
            : AddPlanHistoryPage(this, Pages, QStringLiteral("minpaymt_plan_groups"),
                                 QStringLiteral("minpaymt_plan_group_id"), FCommon.Id);
    RestoreCardPage(Pages, objectName(), !FIsNew);
    edGroupName->setFocus();
}

// QDialog sends both accept and reject through done(), so the page is remembered and the history
// closed on OK and on cancel alike. A refused save returns before QDialog::accept() and does not
// get here.
void TSimplePlanGroupCard::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

// An empty text hides the line. The label is created in Finish(), so this must not be called
// earlier in construction.
void TSimplePlanGroupCard::ShowError(const QString &Text)
{
    FError->setText(Text);
    FError->setVisible(!Text.isEmpty());
}

void TSimplePlanGroupCard::ShowPrivateServiceGroup()
{
    QString text = QStringLiteral("(нет)");
    if (FCommon.PrivateSgId > 0 && Db()) {
        try {
            text = TChargePlanRoutines::PrivateGroupText(Db(), FCommon.PrivateSgId);
        } catch (const std::exception &E) {
            // The failure is shown in the label itself, because the first call comes from the base
            // constructor, when the error line does not exist yet.
            text = ErrorText(E);
        }
    }
    lbxDepSrvGroup->setText(text);
    btDeleteDepSrvGroup->setEnabled(FCommon.PrivateSgId > 0);
}

// Fills only the shared fields of G and leaves the rest as the caller set them. On false G may
// already be partly changed, so both accept() methods pass a copy and drop it.
bool TSimplePlanGroupCard::Collect(TSimplePlanGroup &G)
{
    G.Name = edGroupName->text();
    G.Currency = cbCurrency->currentData().toString();
    G.StatType = ComboLetter(cbStatType);
    G.Period = cbPeriod->currentData().toString();
    G.PlanCategoryId = cbPlanCategory->currentData().toLongLong();
    // The private group has only a label on the card, so its id comes from FCommon, where the two
    // buttons keep it.
    G.PrivateSgId = FCommon.PrivateSgId;
    G.CompanyId = cbCompany->currentData().toLongLong();
    G.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    G.UseWires = cbUseWires->isChecked();
    // The list is rebuilt from the ticks. With the check box off it is saved empty whatever is
    // ticked; with it on, at least one type is required, otherwise the save stops with a message.
    G.WireTypeList.clear();
    if (G.UseWires) {
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                G.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
        if (G.WireTypeList.isEmpty()) {
            ShowError(QStringLiteral("Выберите типы ресурсов для учета"));
            return false;
        }
    }
    return true;
}

TfrmDiscountPlanGroup::TfrmDiscountPlanGroup(QWidget *AParent, const TDiscountGroup &AGroup, bool AIsNew)
    : TSimplePlanGroupCard(AParent, TDiscountMinPayRoutines::kDiscount, AGroup, AIsNew), FGroup(AGroup)
{
    // FGroup and the base's FCommon are separate copies of the same record. The handlers below
    // edit the calculation fields in FGroup, the base edits the shared ones, and accept() joins
    // them through Collect.
    setObjectName(QStringLiteral("frmDiscountPlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов скидок"));
    auto *box = new QGroupBox(QStringLiteral("Способ начисления:"), MainPage());
    auto *g = new QGridLayout(box);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов, в указанный день расчёта"), box);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию:"), box);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    cmbChargeType = new QComboBox(box);
    cmbChargeType->setObjectName(QStringLiteral("cmbChargeType"));
    for (const auto &c : DiscountChargeTypes())
        cmbChargeType->addItem(c.second, c.first);
    cmbAutoDateCalcType = new QComboBox(box);
    cmbAutoDateCalcType->setObjectName(QStringLiteral("cmbAutoDateCalcType"));
    for (const auto &c : AutoDateCalcTypes())
        cmbAutoDateCalcType->addItem(c.second, c.first);
    lbCalcDay = new QLabel(QStringLiteral("День расчета:"), box);
    edCalcDay = new QSpinBox(box);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(0, 31);
    edCalcDay->setSpecialValueText(QStringLiteral(" ")); // 0: no day
    g->addWidget(rbIsNotAuto, 0, 0, 1, 3);
    g->addWidget(rbIsAuto, 1, 0);
    g->addWidget(cmbChargeType, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Способ расчёта периода:"), box), 2, 0);
    g->addWidget(cmbAutoDateCalcType, 2, 1, 1, 2);
    g->addWidget(lbCalcDay, 3, 0);
    g->addWidget(edCalcDay, 3, 1);
    Form()->addRow(box);
    cbUseWires->setText(QStringLiteral("Использовать ресурсы"));
    Form()->addRow(cbUseWires);
    // What the group holds is remembered for its method; the other starts from nothing.
    const int m = FGroup.IsAuto ? 1 : 0;
    // CalcDay holds two things: 1 or more is a day of the month, and below 1 it is the code of a
    // charge type without a day. So 15 is remembered as charge type 1 with day 15, and 0 as charge
    // type 0 with no day. Index 0 of the saved arrays is charging with invoices, index 1 charging
    // by job.
    FSavedChargeTypes[m] = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    FSavedAutoDateCalcTypes[m] = FGroup.AutoDateCalcType;
    FSavedCalcDays[m] = FGroup.CalcDay >= 1 ? FGroup.CalcDay : 0;
    if (m == 1)
        FSavedChargeTypes[0] = 1;
    UpdateChargeMethodControls();
    // The two radio buttons share a parent and exclude each other, so one toggled signal covers
    // both directions. Connecting rbIsNotAuto too would run the switch twice.
    connect(rbIsAuto, &QRadioButton::toggled, this, [this](bool On) {
        if (!FUpdating)
            SwitchMethod(On);
    });
    connect(cmbChargeType, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        // The new charge type must be turned into CalcDay first, because
        // UpdateChargeMethodControls sets the combo box back from CalcDay and would otherwise undo
        // the choice.
        StoreCalcDay();
        UpdateChargeMethodControls();
    });
    connect(cmbAutoDateCalcType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            FGroup.AutoDateCalcType = cmbAutoDateCalcType->currentData().toLongLong();
    });
    connect(edCalcDay, &QSpinBox::valueChanged, this, [this](int Day) {
        // A day counts only when one is in use: with invoices, or by job with charge type 1. In
        // other cases CalcDay holds a charge type code that a day would overwrite.
        if (FUpdating || Day < 1 || (FGroup.IsAuto && cmbChargeType->currentData().toLongLong() != 1))
            return;
        FGroup.CalcDay = Day;
        FSavedCalcDays[FGroup.IsAuto ? 1 : 0] = Day;
    });
    Finish();
}

// Writes FGroup into the controls. FUpdating makes the handlers ignore the signals this causes;
// without it they would write half-updated values back into FGroup.
void TfrmDiscountPlanGroup::UpdateChargeMethodControls()
{
    FUpdating = true;
    const int m = FGroup.IsAuto ? 1 : 0;
    rbIsAuto->setChecked(FGroup.IsAuto);
    rbIsNotAuto->setChecked(!FGroup.IsAuto);
    // Charging with invoices needs a day, so a charge type code or a missing day becomes 1.
    if (!FGroup.IsAuto && FGroup.CalcDay < 1)
        FGroup.CalcDay = 1;
    const qint64 chargeType = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    SetCombo(cmbChargeType, chargeType);
    cmbChargeType->setVisible(FGroup.IsAuto);
    const bool dayNeeded = !FGroup.IsAuto || chargeType == 1;
    edCalcDay->setEnabled(dayNeeded);
    lbCalcDay->setEnabled(dayNeeded);
    if (dayNeeded) {
        // Raising the minimum moves a box standing at 0 to 1 and emits valueChanged. With CalcDay
        // 15 an unguarded handler would store 1 just before the next line reads it, which is why
        // FUpdating has to be set here.
        edCalcDay->setMinimum(1);
        edCalcDay->setValue(int(FGroup.CalcDay));
        FSavedCalcDays[m] = FGroup.CalcDay;
    } else {
        // The minimum goes back to 0 so that the box can show its blank special text. The saved
        // day is left alone and returns when a charge type with a day is chosen again.
        edCalcDay->setMinimum(0);
        edCalcDay->setValue(0);
    }
    SetCombo(cmbAutoDateCalcType, FGroup.AutoDateCalcType);
    cmbAutoDateCalcType->setEnabled(FGroup.IsAuto);
    FSavedChargeTypes[m] = chargeType;
    FSavedAutoDateCalcTypes[m] = FGroup.AutoDateCalcType;
    FUpdating = false;
}

// Turns the chosen charge type into CalcDay. With a saved day of 15, choosing code 0 gives CalcDay
// 0, and going back to type 1 gives 15 again. A method that has no saved day yet starts from 1.
void TfrmDiscountPlanGroup::StoreCalcDay()
{
    const int m = FGroup.IsAuto ? 1 : 0;
    if (FSavedCalcDays[m] < 1)
        FSavedCalcDays[m] = 1;
    const qint64 chargeType = FGroup.IsAuto ? cmbChargeType->currentData().toLongLong() : 1;
    FGroup.CalcDay = chargeType == 1 ? FSavedCalcDays[m] : chargeType;
}

// Each method keeps its own day, charge type and period calculation. A group loaded by job with
// day 20, switched to invoices, set to 5 and switched back shows 20 again, and 5 after the next
// switch.
void TfrmDiscountPlanGroup::SwitchMethod(bool ByJob)
{
    const int old = FGroup.IsAuto ? 1 : 0;
    // The old method's values must be saved before IsAuto changes, since CalcDay and
    // AutoDateCalcType are about to be replaced by those of the new one.
    FSavedChargeTypes[old] = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    FSavedAutoDateCalcTypes[old] = FGroup.AutoDateCalcType;
    if (FGroup.CalcDay >= 1)
        FSavedCalcDays[old] = FGroup.CalcDay;
    FGroup.IsAuto = ByJob;
    const int m = ByJob ? 1 : 0;
    FUpdating = true;
    // StoreCalcDay reads the charge type from this combo box, so it has to be set first. The guard
    // keeps its handler from running while FGroup still holds the old method's day.
    SetCombo(cmbChargeType, ByJob ? FSavedChargeTypes[m] : qint64(1));
    FUpdating = false;
    FGroup.AutoDateCalcType = FSavedAutoDateCalcTypes[m];
    StoreCalcDay();
    UpdateChargeMethodControls();
}

void TfrmDiscountPlanGroup::accept()
{
    // Works on a copy, so FGroup stays as it was if a check or the save fails and the card remains
    // open. AutoDateCalcType is already in FGroup, put there by its handler.
    TDiscountGroup g = FGroup;
    if (!Collect(g))
        return;
    g.IsAuto = rbIsAuto->isChecked();
    // By job, a code of 0 or less goes into CalcDay itself. Otherwise the day from the box is
    // stored, which is at least 1 because the minimum was raised when a day became necessary.
    if (g.IsAuto && cmbChargeType->currentData().toLongLong() <= 0)
        g.CalcDay = cmbChargeType->currentData().toLongLong();
    else if (edCalcDay->value() >= 1)
        g.CalcDay = edCalcDay->value();
    try {
        g.Id = TDiscountMinPayRoutines::SaveDiscountGroup(Db(), g);
    } catch (const std::exception &E) {
        ShowError(ErrorText(E));
        return;
    }
    // FGroup takes the new values only after the database accepted them, together with the id the
    // save returned.
    FGroup = g;
    QDialog::accept();
}

TfrmMinPaymentPlanGroup::TfrmMinPaymentPlanGroup(QWidget *AParent, const TMinPayGroup &AGroup, bool AIsNew)
    : TSimplePlanGroupCard(AParent, TDiscountMinPayRoutines::kMinPay, AGroup, AIsNew), FGroup(AGroup)
{
    setObjectName(QStringLiteral("frmMinPaymentPlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов минимальных платежей"));
    // Radio buttons exclude each other within one parent. The separate group boxes keep the three
    // pairs on this card independent.
    auto *choice = new QGroupBox(QStringLiteral("Выбор услуги из:"), MainPage());
    auto *ch = new QHBoxLayout(choice);
    rbWholeGroup = new QRadioButton(QStringLiteral("всей группы с планами"), choice);
    rbWholeGroup->setObjectName(QStringLiteral("rbWholeGroup"));
    rbOnePlan = new QRadioButton(QStringLiteral("только плана платежа"), choice);
    rbOnePlan->setObjectName(QStringLiteral("rbOnePlan"));
    ch->addWidget(rbWholeGroup);
    ch->addWidget(rbOnePlan);
    (FGroup.IsSubtable ? rbOnePlan : rbWholeGroup)->setChecked(true);
    Form()->addRow(choice);
    auto *method = new QGroupBox(QStringLiteral("Способ начисления:"), MainPage());
    auto *mg = new QGridLayout(method);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов"), method);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию"), method);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    (FGroup.IsAuto ? rbIsAuto : rbIsNotAuto)->setChecked(true);
    edCalcDay = new QSpinBox(method);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    // A stored day outside the month is brought into range for display: 0 shows as 1 and 40 as 31.
    // OK then saves the day shown.
    edCalcDay->setValue(int(std::clamp<qint64>(FGroup.CalcDay, 1, 31)));
    cbChargeType = new QComboBox(method);
    cbChargeType->setObjectName(QStringLiteral("cbChargeType"));
    for (QChar c : {QChar(u'M'), QChar(u'F')})
        cbChargeType->addItem(ChargeTypeName(c), QString(c));
    // A group without a charge type starts with 'M', so the combo box has a choice to save.
    SetCombo(cbChargeType, QString(FGroup.ChargeType.isNull() ? QChar(u'M') : FGroup.ChargeType));
    mg->addWidget(rbIsNotAuto, 0, 0);
    mg->addWidget(rbIsAuto, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("День расчета:"), method), 1, 0);
    mg->addWidget(edCalcDay, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("Начисление...:"), method), 2, 0);
    mg->addWidget(cbChargeType, 2, 1);
    Form()->addRow(method);
    auto *wires = new QGroupBox(QStringLiteral("Количество используемых ресурсов по типам:"), MainPage());
    auto *wl = new QVBoxLayout(wires);
    // Moves the base's check box into this group box. Its connection to the list of types stays in
    // force.
    cbUseWires->setParent(wires);
    wl->addWidget(cbUseWires);
    rbGrouped = new QRadioButton(QStringLiteral("Указанные типы группируются"), wires);
    rbGrouped->setObjectName(QStringLiteral("rbGrouped"));
    rbSeparate = new QRadioButton(QStringLiteral("Указанные типы используются раздельно"), wires);
    rbSeparate->setObjectName(QStringLiteral("rbSeparate"));
    (FGroup.UseWiresSeparate ? rbSeparate : rbGrouped)->setChecked(true);
    wl->addWidget(rbGrouped);
    wl->addWidget(rbSeparate);
    Form()->addRow(wires);
    // Sets the starting state of the two radio buttons, which must exist by now.
    UseWiresChanged();
    Finish();
}

// Grouping or separating types has meaning only while resources are counted. The buttons are just
// disabled and keep their choice, so it returns when the box is ticked again.
void TfrmMinPaymentPlanGroup::UseWiresChanged()
{
    rbGrouped->setEnabled(cbUseWires->isChecked());
    rbSeparate->setEnabled(cbUseWires->isChecked());
}

void TfrmMinPaymentPlanGroup::accept()
{
    TMinPayGroup g = FGroup;
    if (!Collect(g))
        return;
    g.IsSubtable = rbOnePlan->isChecked();
    g.IsAuto = rbIsAuto->isChecked();
    // Unlike on the discount card, the day is a plain value here, saved for both ways of charging.
    g.CalcDay = edCalcDay->value();
    g.ChargeType = ComboLetter(cbChargeType);
    // A disabled rbSeparate can still be checked, so the flag also requires UseWires; with
    // resources off it is saved as false.
    g.UseWiresSeparate = g.UseWires && rbSeparate->isChecked();
    try {
        g.Id = TDiscountMinPayRoutines::SaveMinPayGroup(Db(), g);
    } catch (const std::exception &E) {
        // The card stays open with the message and everything entered, so the user can correct it
        // and press OK again.
        ShowError(ErrorText(E));
        return;
    }
    FGroup = g;
    QDialog::accept();
}

