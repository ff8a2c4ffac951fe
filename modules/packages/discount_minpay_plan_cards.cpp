// The discount and minimum-payment plan cards (see discount_minpay_plans.h).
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

// ---- the plan cards --------------------------------------------------------------------------

namespace {

// Two modal plan cards, for discount plans and for minimum-payment plans, plus the registration of
// the two list frames. Each constructor takes a plan record by value, overlays a source record
// when copying, builds its tab pages and ticks the service types read from the database. On OK,
// accept gathers the widgets into a fresh record, refuses bad input in the error label and saves;
// the card's own record is replaced only once the save has succeeded. Both cards share the main
// page built here, which hands its widgets back through reference parameters. Closing by either
// route passes through done, which stores the open tab and closes the history page.
void MainPlanPage(QWidget *Page, QFormLayout *F, QLabel *&Group, const QString &GroupName, QDateEdit *&Begin,
                  QDateEdit *&End, QCheckBox *&HasEnd, const QDate &B, const QDate &E)
{
    Group = BoldLabel(GroupName, Page);
    Group->setObjectName(QStringLiteral("lbGroup"));
    F->addRow(QStringLiteral("Группа планов:"), Group);
    Begin = DateEdit(B, Page);
    Begin->setObjectName(QStringLiteral("edBegin"));
    F->addRow(QStringLiteral("Начало действия:"), Begin);
    auto *end = new QHBoxLayout;
    // The check box alone decides whether the plan has an end date. A plan without one opens with
    // the end field greyed and prefilled from the start date, because a date editor cannot show an
    // empty date; accept turns an unticked box back into an invalid QDate.
    HasEnd = new QCheckBox(Page);
    HasEnd->setObjectName(QStringLiteral("cbHasEnd"));
    HasEnd->setChecked(E.isValid());
    End = DateEdit(E.isValid() ? E : B, Page);
    End->setObjectName(QStringLiteral("edEnd"));
    End->setEnabled(E.isValid());
    // The initial enabled state is set by hand just above, as this connection is made after
    // setChecked and so does not see that first change.
    QObject::connect(HasEnd, &QCheckBox::toggled, End, &QWidget::setEnabled);
    end->addWidget(HasEnd);
    end->addWidget(End, 1);
    F->addRow(QStringLiteral("Конец действия:"), end);
}

} // namespace

// APlan is the record to edit, or a prepared blank for a new plan. ACopyFrom, when given, supplies
// the contents and must stay alive only while the constructor runs, since just its fields and its
// Id are read here.
TfrmDiscountPlan::TfrmDiscountPlan(QWidget *AParent, const TDiscountPlan &APlan, const QString &AGroupName,
                                   const TDiscountPlan *ACopyFrom)
    : QDialog(AParent), FPlan(APlan)
{
    setObjectName(QStringLiteral("frmDiscountPlan"));
    setWindowTitle(QStringLiteral("План скидки"));
    if (ACopyFrom) {
        // Copying replaces everything except identity: the Id and GroupId of the target survive
        // the overwrite. With target Id 0 in group 5 and source Id 12, the card holds plan 12's
        // dates, note and method but still saves as Id 0 in group 5.
        const qint64 id = FPlan.Id, group = FPlan.GroupId;
        FPlan = *ACopyFrom;
        FPlan.Id = id;
        FPlan.GroupId = group;
    }
    TbuDBConnection *db = Db();
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);

    auto *main = new QWidget(Pages);
    auto *mf = new QFormLayout(main);
    MainPlanPage(main, mf, lbGroup, AGroupName, edBegin, edEnd, cbHasEnd, FPlan.Begin, FPlan.End);
    memRemark = new QPlainTextEdit(FPlan.Note, main);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mf->addRow(QStringLiteral("Примечание"), memRemark);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *methodPage = new QWidget(Pages);
    auto *mp = new QFormLayout(methodPage);
    cbDiscountMethod = new QComboBox(methodPage);
    cbDiscountMethod->setObjectName(QStringLiteral("cbDiscountMethod"));
    // The blank entry stands for a plan without a method. Its empty code turns into 0 through
    // toLongLong, which is the MethodId that accept then stores.
    cbDiscountMethod->addItem(QString(), QString());
    mp->addRow(QStringLiteral("Метод округления:"), cbDiscountMethod);
    auto *methodButtons = new QHBoxLayout;
    sbNew = new QPushButton(QStringLiteral("Создать новый метод"), methodPage);
    sbNew->setObjectName(QStringLiteral("sbNew"));
    sbEdit = new QPushButton(QStringLiteral("Выбрать метод"), methodPage);
    sbEdit->setObjectName(QStringLiteral("sbEdit"));
    methodButtons->addWidget(sbNew);
    methodButtons->addWidget(sbEdit);
    methodButtons->addStretch(1);
    mp->addRow(methodButtons);
    connect(sbNew, &QPushButton::clicked, this, [this] { NewMethod(); });
    connect(sbEdit, &QPushButton::clicked, this, [this] { SelectMethod(); });
    lbParams = new QLabel(QStringLiteral("Параметры"), methodPage);
    frameDiscountFuncParams1 = new TframeDiscountFuncParams(methodPage);
    mp->addRow(lbParams, frameDiscountFuncParams1);
    Pages->addTab(methodPage, QStringLiteral("Метод расчета значений"));

    auto *discPage = new QWidget(Pages);
    auto *dv = new QVBoxLayout(discPage);
    dv->addWidget(BoldLabel(QStringLiteral("Типы услуг, по которым предоставляется скидка:"), discPage));
    // The two service type frames differ by this letter: '1' here for the discounted types, '0' on
    // the statistics page. The loading loop below reads it back through DiscountSrvType to fetch
    // the matching set for each.
    frameServiceTypesDiscPlans1 = new TframeServiceTypesDiscPlans(u'1', discPage);
    frameServiceTypesDiscPlans1->setObjectName(QStringLiteral("frameServiceTypesDiscPlans1"));
    dv->addWidget(frameServiceTypesDiscPlans1, 1);
    dv->addWidget(new QLabel(QStringLiteral("Способ зачета суммы скидки на услуги"), discPage));
    rbSort1 = new QRadioButton(QStringLiteral("Не имеет значения"), discPage);
    rbSort2 = new QRadioButton(QStringLiteral("По возрастанию сумм на оп. счетах"), discPage);
    rbSort3 = new QRadioButton(QStringLiteral("По убыванию сумм на оп.счетах"), discPage);
    rbSort4 = new QRadioButton(QStringLiteral("Равной суммой на все услуги"), discPage);
    // Object names come out as rbSort1 to rbSort4 in the order of the list. The buttons exclude
    // each other because they share one parent page, so no button group is needed.
    int n = 1;
    for (QRadioButton *r : {rbSort1, rbSort2, rbSort3, rbSort4}) {
        r->setObjectName(QStringLiteral("rbSort%1").arg(n++));
        dv->addWidget(r);
    }
    (FPlan.SortType == u'A' ? rbSort2 : FPlan.SortType == u'D' ? rbSort3 : FPlan.SortType == u'Y' ? rbSort4 : rbSort1)
        ->setChecked(true);
    // SortType maps to the buttons as A, D and Y for the second, third and fourth; a null or other
    // letter selects the first. The same mapping is reversed in accept, so a new letter has to be
    // added in both places.
    Pages->addTab(discPage, QStringLiteral("Типы услуг для скидки"));

    auto *statPage = new QWidget(Pages);
    auto *sv = new QVBoxLayout(statPage);
    sv->addWidget(BoldLabel(QStringLiteral("Типы услуг, по которым собирается статистика:"), statPage));
    frameServiceTypesDiscPlans2 = new TframeServiceTypesDiscPlans(u'0', statPage);
    frameServiceTypesDiscPlans2->setObjectName(QStringLiteral("frameServiceTypesDiscPlans2"));
    sv->addWidget(frameServiceTypesDiscPlans2, 1);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка"), statPage));
    cbGroupFunc = new QComboBox(statPage);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : GroupFuncs())
        cbGroupFunc->addItem(g.second, g.first);
    // A plan that has no grouping letter yet starts with S selected. The combo keeps the letter as
    // item data and shows the readable name.
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    sv->addLayout(gf);
    Pages->addTab(statPage, QStringLiteral("Типы услуг для сбора статистики"));

    // Without a connection the card still opens, with only the blank method and no service types
    // loaded.
    if (db) {
        try {
            FillMethods();
            // A copy is not in the database yet, so its ticked types must be read by the source's
            // Id. For a brand-new plan the result is 0, the query is skipped and every type starts
            // unticked.
            const qint64 from = ACopyFrom ? ACopyFrom->Id : FPlan.Id;
            const QList<TServiceTypeItem> types = TPlanGroupRoutines::ServiceTypes(db, QStringLiteral("TP"), QString());
            for (TframeServiceTypesDiscPlans *t : {frameServiceTypesDiscPlans1, frameServiceTypesDiscPlans2})
                t->Load(types, from > 0 ? TDiscountMinPayRoutines::DiscountServiceTypes(db, from, t->DiscountSrvType())
                                        : QList<qint64>{});
        } catch (const std::exception &E) {
            // The label is created early only on this path, to hold the load error; further down
            // it is created only if that has not happened.
            FError = MakeError(this);
            FError->setText(ErrorText(E));
        }
    }
    // The choice can be restored only now, after FillMethods has put the entries in. The change
    // signal is connected later, hence the direct MethodChanged call that brings the parameter
    // block in line with the first selection.
    SetCombo(cbDiscountMethod, FPlan.MethodId > 0 ? QString::number(FPlan.MethodId) : QString());
    MethodChanged();
    connect(cbDiscountMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    // Connected after the trees are loaded, so that ticking the stored types does not run the
    // handler once per item. The call that follows sets the state once for the whole tree.
    connect(frameServiceTypesDiscPlans2->Tree(), &QTreeWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
    UpdateGroupFunc();

    if (!FError)
        FError = MakeError(this);
    v->addWidget(FError);
    v->addWidget(Buttons(this));
    resize(560, 500);
    // The history page has to be added before RestoreCardPage, which works on the finished set of
    // tabs. FHistory is kept so that done can close it.
    FHistory = AddPlanHistoryPage(this, Pages, QStringLiteral("discount_plans"), QStringLiteral("discount_plan_id"),
                                  FPlan.Id);
    RestoreCardPage(Pages, objectName(), FPlan.Id > 0);
    edBegin->setFocus();
}

// QDialog sends both accept and reject through done, so this one override covers OK, Cancel and
// closing the window. The tab is stored and the history closed while the widgets still exist, and
// the pointer is cleared so that it cannot be used again.
void TfrmDiscountPlan::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

// The methods by statistics; the chosen one stays chosen.
void TfrmDiscountPlan::FillMethods()
{
    TbuDBConnection *db = Db();
    if (!db)
        return;
    // The chosen code is remembered before clear wipes it, then selected again by value, because
    // its position may shift when methods are added or renamed.
    const QString keep = cbDiscountMethod->currentData().toString();
    // Clearing and refilling would otherwise fire currentIndexChanged for passing states and make
    // MethodChanged query the database for each. The price is that callers must run MethodChanged
    // themselves when the selection may have changed.
    const QSignalBlocker block(cbDiscountMethod);
    cbDiscountMethod->clear();
    cbDiscountMethod->addItem(QString(), QString());
    for (const TChargeChoice &c : TChargePlanRoutines::StatMethods(db, QChar()))
        cbDiscountMethod->addItem(c.Name, c.Code);
    SetCombo(cbDiscountMethod, keep);
}

// ANew tells the creation of a method from the picking of an existing one. The methods' window
// gets FillMethods as its way to refresh the combo, and since that refill is silent, MethodChanged
// is called explicitly afterwards.
void TfrmDiscountPlan::RunMethodsWindow(bool ANew)
{
    PlanScreensUi::RunMethodsWindow(this, cbDiscountMethod, ANew, OnMethodsWindow, [this] { FillMethods(); });
    MethodChanged();
}

// Shows the parameters of the selected method in one of two forms: input fields when the method
// rests on a user function, or a list of details otherwise. With no method or no connection the
// block is emptied and hidden together with its label.
void TfrmDiscountPlan::MethodChanged()
{
    const qint64 m = cbDiscountMethod->currentData().toLongLong();
    TbuDBConnection *db = Db();
    const bool any = m > 0 && db;
    lbParams->setVisible(any);
    frameDiscountFuncParams1->setVisible(any);
    // Enabled for any chosen method at first; the user-function branch below takes it back.
    sbEdit->setEnabled(any);
    if (!any) {
        frameDiscountFuncParams1->InitParams({});
        return;
    }
    try {
        if (!TChargePlanRoutines::MethodFunction(db, m).isEmpty()) {
            // A user function's method is not one of the methods' window.
            sbEdit->setEnabled(false);
            QList<TFuncParam> params;
            // Each row must have at least two columns: a number and a text. The detail rows in the
            // other branch need at least seven, since they are read by position.
            for (const QStringList &r : TChargePlanRoutines::MethodParams(db, m))
                params.append({r.at(0).toInt(), r.at(1)});
            frameDiscountFuncParams1->InitParams(params);
            // Values are put in after InitParams has set up the parameters. They come from the
            // plan record, which stays as opened until a save succeeds.
            frameDiscountFuncParams1->SetStringParams(FPlan.MethodParams);
        } else {
            QList<TMethodDetail> details;
            for (const QStringList &r : TChargePlanRoutines::MethodDetails(db, m))
                details.append({r.at(0), r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6)});
            frameDiscountFuncParams1->InitDetails(details);
        }
    } catch (const std::exception &) {
        // A failed read leaves an empty parameter block rather than a half-filled one. No message
        // is shown, and the card stays usable.
        frameDiscountFuncParams1->InitParams({});
    }
}

// Grouping combines several service types, so the choice opens from two ticked types on: 1 ticked
// leaves it disabled, 2 enable it. Disabling does not change the selection, and accept reads the
// letter in either state.
void TfrmDiscountPlan::UpdateGroupFunc()
{
    cbGroupFunc->setEnabled(frameServiceTypesDiscPlans2->GetCheckedCount() >= 2);
}

// Checks come first and any refusal returns with the dialog still open and the user's input
// intact. Both service type lists must have at least one tick; the discounted types are checked
// before the statistics types, so only the first failure is shown.
void TfrmDiscountPlan::accept()
{
    const auto refuse = [this](const QString &Text) {
        FError->setText(Text);
        FError->setVisible(!Text.isEmpty());
    };
    const QList<qint64> disc = frameServiceTypesDiscPlans1->CheckedIds();
    const QList<qint64> stat = frameServiceTypesDiscPlans2->CheckedIds();
    if (disc.isEmpty())
        return refuse(QStringLiteral("Не выбраны типы услуг, по которым %1!").arg(QStringLiteral("предоставляется скидка")));
    if (stat.isEmpty())
        return refuse(QStringLiteral("Не выбраны типы услуг, по которым %1!").arg(QStringLiteral("собирается статистика")));
    // Work goes on in a copy, so a refusal or a failed save leaves FPlan as it was. Fields that
    // the card does not edit, such as GroupId, are carried over from it.
    TDiscountPlan p = FPlan;
    p.MethodParams.clear();
    if (frameDiscountFuncParams1->isVisible() && frameDiscountFuncParams1->UsesParams()) {
        if (const QString wrong = frameDiscountFuncParams1->CheckCorrectParameters(); !wrong.isEmpty())
            return refuse(wrong);
        p.MethodParams = frameDiscountFuncParams1->StringParams();
    }
    p.Begin = edBegin->date();
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.Note = memRemark->toPlainText();
    p.MethodId = cbDiscountMethod->currentData().toLongLong();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    p.SortType = rbSort2->isChecked() ? QChar(u'A') : rbSort3->isChecked() ? QChar(u'D') : rbSort4->isChecked() ? QChar(u'Y') : QChar();
    // The wait cursor is a stack in Qt: each override needs exactly one restore, which is why both
    // the failure path and the normal path undo it before going on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The routine returns the Id of the saved record. For a new plan this replaces the 0, and
        // the caller reads it from the card to find the new node.
        p.Id = TDiscountMinPayRoutines::SaveDiscountPlan(Db(), p, disc, stat);
    } catch (const std::exception &E) {
        QApplication::restoreOverrideCursor();
        return refuse(ErrorText(E));
    }
    QApplication::restoreOverrideCursor();
    FPlan = p;
    QDialog::accept();
}

// Works like the discount card, with one service type list and an amount in place of the method
// pages. ACurrency is display text taken from the group; it is not part of the plan and is not
// saved.
TfrmMinPaymentPlan::TfrmMinPaymentPlan(QWidget *AParent, const TMinPayPlan &APlan, const QString &AGroupName,
                                       const QString &ACurrency, const TMinPayPlan *ACopyFrom)
    : QDialog(AParent), FPlan(APlan)
{
    setObjectName(QStringLiteral("frmMinPaymentPlan"));
    setWindowTitle(QStringLiteral("План минимальных платежей"));
    // The copy keeps the target's Id and GroupId and takes everything else, the amount and dates
    // included, from the source.
    if (ACopyFrom) {
        const qint64 id = FPlan.Id, group = FPlan.GroupId;
        FPlan = *ACopyFrom;
        FPlan.Id = id;
        FPlan.GroupId = group;
    }
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);
    auto *main = new QWidget(Pages);
    auto *mf = new QFormLayout(main);
    MainPlanPage(main, mf, lbGroup, AGroupName, edBegin, edEnd, cbHasEnd, FPlan.Begin, FPlan.End);
    auto *qty = new QHBoxLayout;
    // The amount stays text from the database to the editor and back, so no rounding through a
    // floating-point number can occur in this card.
    edQty = new QLineEdit(FPlan.QtySum, main);
    edQty->setObjectName(QStringLiteral("edQty"));
    edQty->setAlignment(Qt::AlignRight);
    qty->addWidget(edQty, 1);
    lbCurrency = BoldLabel(ACurrency, main);
    lbCurrency->setObjectName(QStringLiteral("lbCurrency"));
    qty->addWidget(lbCurrency);
    mf->addRow(QStringLiteral("Единиц:"), qty);
    memNote = new QPlainTextEdit(FPlan.Note, main);
    memNote->setObjectName(QStringLiteral("memNote"));
    memNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mf->addRow(QStringLiteral("Примечание:"), memNote);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *types = new QWidget(Pages);
    auto *tv = new QVBoxLayout(types);
    tv->addWidget(new QLabel(QStringLiteral("Типы услуг, на которые распространяется план:"), types));
    frameServiceTypes = new TframeServiceTypesForPlans(types);
    frameServiceTypes->setObjectName(QStringLiteral("frameServiceTypes"));
    tv->addWidget(frameServiceTypes, 1);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка:"), types));
    cbGroupFunc = new QComboBox(types);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : GroupFuncs())
        cbGroupFunc->addItem(g.second, g.first);
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    tv->addLayout(gf);
    Pages->addTab(types, QStringLiteral("Типы услуг"));
    // The label must exist before the load below, because the handler writes into it; it is placed
    // in the layout later, under the tabs.
    FError = MakeError(this);
    if (TbuDBConnection *db = Db()) {
        try {
            // For a copy the ticks are read from the source plan; for a new plan the Id is 0 and
            // nothing is ticked.
            const qint64 from = ACopyFrom ? ACopyFrom->Id : FPlan.Id;
            frameServiceTypes->Load(TPlanGroupRoutines::ServiceTypes(db, QStringLiteral("T"), QString()),
                                    from > 0 ? TDiscountMinPayRoutines::MinPayServiceTypes(db, from) : QList<qint64>{});
        } catch (const std::exception &E) {
            FError->setText(ErrorText(E));
            FError->show();
        }
    }
    connect(frameServiceTypes->Tree(), &QTreeWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
    // Loading ran before the signal was connected, so the first state is set here.
    UpdateGroupFunc();
    v->addWidget(FError);
    v->addWidget(Buttons(this));
    resize(520, 440);
    FHistory = AddPlanHistoryPage(this, Pages, QStringLiteral("minpaymt_plans"), QStringLiteral("minpaymt_plan_id"),
                                  FPlan.Id);
    RestoreCardPage(Pages, objectName(), FPlan.Id > 0);
    edBegin->setFocus();
}

// Runs for OK and Cancel alike, and leaves the history page closed before the dialog finishes.
void TfrmMinPaymentPlan::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

void TfrmMinPaymentPlan::UpdateGroupFunc()
{
    cbGroupFunc->setEnabled(frameServiceTypes->GetCheckedCount() >= 2);
}

// Checks the service types, then the amount, and saves only when both pass. A refusal or database
// error lands in FError and keeps the card open.
void TfrmMinPaymentPlan::accept()
{
    const auto refuse = [this](const QString &Text) {
        FError->setText(Text);
        FError->setVisible(!Text.isEmpty());
    };
    const QList<qint64> types = frameServiceTypes->CheckedIds();
    if (types.isEmpty())
        return refuse(QStringLiteral("Укажите типы услуг, на которые распространяется план"));
    TMinPayPlan p = FPlan;
    // Either decimal sign may be typed. \"12,5\" becomes \"12.5\" and passes the pattern; an empty
    // field, \"-3\", \".5\" and \"1 000\" are refused, as digits are required at the start and
    // after the point.
    p.QtySum = edQty->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
    if (!number.match(p.QtySum).hasMatch())
        return refuse(QStringLiteral("Укажите \"Сумма\" числом"));
    p.Begin = edBegin->date();
    // An invalid date means that the plan is open-ended; the disabled editor's date is ignored.
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.Note = memNote->toPlainText();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        p.Id = TDiscountMinPayRoutines::SaveMinPayPlan(Db(), p, types);
    } catch (const std::exception &E) {
        QApplication::restoreOverrideCursor();
        return refuse(ErrorText(E));
    }
    QApplication::restoreOverrideCursor();
    // Only now does the card's record change, so Plan() gives the caller the saved Id and values.
    FPlan = p;
    QDialog::accept();
}

// Once this has run, the class registry knows both list frames by these names. Their common base
// is left out, as it relies on the two kinds for its rows and cards.
void RegisterDiscountMinPayClasses()
{
    TbvxClassRegistry::Register<TframeDiscountPlans>(QStringLiteral("TframeDiscountPlans"));
    TbvxClassRegistry::Register<TframeMinPaymentPlans>(QStringLiteral("TframeMinPaymentPlans"));
}

#include "moc_discount_minpay_plans.cpp"

