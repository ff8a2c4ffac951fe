/*
 * Lists payment plans in a frame, grouped by what they are linked to, and edits one plan with its
 * own currency rates. TframePaymentPlans loads the link groups, then the plans of the chosen
 * group, and opens TfrmPaymentPlan for a new, copied or existing plan. That dialog keeps the rates
 * in memory, changes them through TfrmPaymentCurrs and writes plan, rates and classifier links in
 * one Save call. After a change the frame loads everything again and focuses the plan by its id.
 * Dialogs and questions go through Hooks, which the frame passes on to the plan editor, and one
 * window is reused for repeated calls of ShowPaymentPlans.
 */
#include "bills/payment_plans_frame.h"

#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "base/global_config.h"

#include <QAction>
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
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The item data behind both trees, kept in column 0: a plan id in the frame's grid, an index into
// FRates in the rate grid. Band rows do not set it, so they read as 0.
constexpr int kIdRole = Qt::UserRole + 1;

TbuDBConnection *Db() { return CurrentDBConnection(); }

// Cuts a database error down to its message: the first line, without anything up to and including
// the severity prefix. "ERROR:  no such plan" followed by a context line becomes "no such plan".
// Text without a prefix keeps its whole first line.
QString ErrorText(const std::exception &E)
{
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

// A permission check that throws counts as a refusal, so a failed lookup disables an action and
// does not stop the window from opening.
bool Right(const char *AObject, TAllowVerb AVerb)
{
    try {
        return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
    } catch (const std::exception &) {
        return false;
    }
}

// Fills a box whose item data are text codes; numeric ids are stored as text too. A code that is
// not found selects row 0, which is the blank row, or the first real item when AEmpty is false.
QComboBox *Combo(QWidget *AParent, const QList<TPaymentPlans::TChoice> &AItems, const QString &ACurrent, bool AEmpty = true)
{
    auto *c = new QComboBox(AParent);
    if (AEmpty)
        c->addItem(QString(), QString());
    for (const TPaymentPlans::TChoice &i : AItems)
        c->addItem(i.Name, i.Code);
    c->setCurrentIndex(std::max(0, c->findData(ACurrent)));
    return c;
}

QString Code(const QComboBox *C) { return C->currentData().toString(); }
// The blank row gives 0, because an empty string does not convert to a number; "17" gives 17.
qint64 IdOf(const QComboBox *C) { return C->currentData().toString().toLongLong(); }
// Accepts a decimal comma as well as a point: " 1,5 " becomes "1.5". The value stays text, so no
// digits are lost to rounding.
QString Decimal(const QString &T) { return T.trimmed().replace(QLatin1Char(','), QLatin1Char('.')); }

// Holds the handler for "go to" until a frame is built. Each frame copies it in its constructor,
// so setting another handler later does not change frames that already exist.
std::function<void(int, const TPaymentPlans::TLink &)> &GoToHook()
{
    static std::function<void(int, const TPaymentPlans::TLink &)> hook;
    return hook;
}

// Remembers the one open window. The QPointer turns null when that window is destroyed, which
// tells ShowPaymentPlans to create another.
QPointer<TswDataForm> &OpenWindow()
{
    static QPointer<TswDataForm> window;
    return window;
}

} // namespace

// ---- TfrmPaymentCurrs ---------------------------------------------------------------------

TfrmPaymentCurrs::TfrmPaymentCurrs(const TPaymentPlans::TRate &ARate, const QString &ABillCurrencyName,
                                   const QList<TPaymentPlans::TChoice> &ACurrencies, QWidget *AParent)
    : QDialog(AParent), FRate(ARate)
{
    setWindowTitle(QStringLiteral("Пересчет валюты для условий оплаты"));
    auto *f = new QFormLayout(this);
    edBillCurr = new QLineEdit(ABillCurrencyName, this);
    edBillCurr->setReadOnly(true);
    f->addRow(QStringLiteral("Валюта счета:"), edBillCurr);
    // There is no blank row here: a rate belongs to a currency, and an unknown code falls to the
    // first one in the list.
    cbCurr = Combo(this, ACurrencies, ARate.Currency, false);
    f->addRow(QStringLiteral("Валюта услуги:"), cbCurr);
    edDate = new QDateEdit(ARate.BeginDate.isValid() ? ARate.BeginDate : QDate::currentDate(), this);
    edDate->setCalendarPopup(true);
    f->addRow(QStringLiteral("Начало периода:"), edDate);
    auto *box = new QGroupBox(QStringLiteral("Способ пересчета курса валюты:"), this);
    auto *bf = new QFormLayout(box);
    rbRate = new QRadioButton(QStringLiteral("Задать курс"), box);
    rbPercent = new QRadioButton(QStringLiteral("Задать процент"), box);
    edRate = new QLineEdit(box);
    edPercent = new QLineEdit(ARate.Percent, box);
    edPercent->setToolTip(QStringLiteral("Процентная доля курса, добавляемая к нему"));
    ed_rate_or_high = new QLineEdit(ARate.RateOrHigh, box);
    ed_rate_or_high->setToolTip(QStringLiteral("Использовать значение, если курс ЦБ * % ниже указанного"));
    bf->addRow(rbRate, edRate);
    bf->addRow(rbPercent, edPercent);
    bf->addRow(QStringLiteral("Курс не ниже:"), ed_rate_or_high);
    f->addRow(box);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(b);
    // The rate field is filled for a fixed rate only. A percentage rate stores "-1" as its rate
    // (see accept), and that mark should not appear as a number in the field.
    if (ARate.Fixed()) {
        rbRate->setChecked(true);
        edRate->setText(ARate.Rate);
    } else {
        rbPercent->setChecked(true);
    }
    // Both buttons share a parent and exclude each other, so this one signal reports a switch in
    // either direction. It is connected after the first choice, which is why ApplyMethod is also
    // called once by hand.
    connect(rbRate, &QRadioButton::toggled, this, [this] { ApplyMethod(); });
    ApplyMethod();
}

// A fixed rate uses its own field; the percentage way uses the percentage and the lower limit.
// Text in the disabled fields stays, so switching back and forth loses nothing.
void TfrmPaymentCurrs::ApplyMethod()
{
    const bool fixed = rbRate->isChecked();
    edRate->setEnabled(fixed);
    edPercent->setEnabled(!fixed);
    ed_rate_or_high->setEnabled(!fixed);
}

// Checks the input, then writes FRate in the form that fits the method. FRate stays as it was when
// the input is refused or the dialog is cancelled.
void TfrmPaymentCurrs::accept()
{
    const bool fixed = rbRate->isChecked();
    FRefusal = TPaymentPlans::RateRefusal(fixed, edRate->text());
    if (!FRefusal.isEmpty()) {
        // The box is shown just for a visible dialog, so a call without a window does not wait for
        // an answer. The reason is kept in FRefusal either way.
        if (isVisible())
            QMessageBox::warning(this, windowTitle(), FRefusal);
        return;
    }
    FRate.Currency = Code(cbCurr);
    FRate.CurrencyName = cbCurr->currentText();
    FRate.BeginDate = edDate->date();
    // The fields of the method not chosen get fixed values. A fixed "41,5" gives rate "41.5",
    // percent "0" and no lower limit; the percentage way with "2" gives rate "-1" and percent "2",
    // and an empty percentage becomes "0".
    FRate.Rate = fixed ? Decimal(edRate->text()) : QStringLiteral("-1");
    FRate.Percent = fixed ? QStringLiteral("0") : (Decimal(edPercent->text()).isEmpty() ? QStringLiteral("0") : Decimal(edPercent->text()));
    FRate.RateOrHigh = fixed ? QString() : Decimal(ed_rate_or_high->text());
    QDialog::accept();
}

// ---- TfrmPaymentPlan ----------------------------------------------------------------------

TfrmPaymentPlan::TfrmPaymentPlan(const TPaymentPlans::TPlan &APlan, const QList<TPaymentPlans::TRate> &ARates, bool AIsNew,
                                 QWidget *AParent)
    : QDialog(AParent), FPlan(APlan), FRates(ARates), FIsNew(AIsNew)
{
    // The object name is also the key under which the last used page is stored and read.
    setObjectName(QStringLiteral("frmPaymentPlan"));
    setWindowTitle(QStringLiteral("Условия оплаты"));
    // Both lists are kept as members: DocTypeChanged needs the flag of each document type, and the
    // rate dialog gets the same currencies.
    FDocTypes = TPaymentPlans::Choices(Db(), TPaymentPlans::lDocTypes);
    FCurrencies = TPaymentPlans::Choices(Db(), TPaymentPlans::lCurrencies);
    const TPaymentPlans::TPlan &p = FPlan;
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages);

    auto *main = new QWidget(Pages);
    auto *mf = new QFormLayout(main);
    cbDocType = Combo(main, FDocTypes, p.DocTypeId > 0 ? QString::number(p.DocTypeId) : QString());
    mf->addRow(QStringLiteral("Тип документа:"), cbDocType);
    cbBillGroup = Combo(main, TPaymentPlans::Choices(Db(), TPaymentPlans::lBillGroups), p.BillGroupId > 0 ? QString::number(p.BillGroupId) : QString());
    mf->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
    cbServiceClass = Combo(main, TPaymentPlans::Choices(Db(), TPaymentPlans::lServiceClasses), p.ServiceClass);
    // The class can be chosen only when the plan is not linked to a service group. accept() leaves
    // the stored class alone while the box is disabled.
    cbServiceClass->setEnabled(p.Link.ServiceGroupId == 0);
    mf->addRow(QStringLiteral("Класс услуг:"), cbServiceClass);
    cbOperName = Combo(main, TPaymentPlans::Choices(Db(), TPaymentPlans::lOperators), p.OperCode, false);
    mf->addRow(QStringLiteral("Оператор:"), cbOperName);
    edSrvDocNo = new QSpinBox(main);
    edSrvDocNo->setRange(0, 999);
    // Qt shows the special text at the minimum of the range, so 0, meaning no index here, appears
    // as a blank.
    edSrvDocNo->setSpecialValueText(QStringLiteral(" "));
    edSrvDocNo->setValue(int(p.SrvDocNo));
    mf->addRow(QStringLiteral("Индекс группировки:"), edSrvDocNo);
    cmbAccountType = Combo(main, TPaymentPlans::Choices(Db(), TPaymentPlans::lAccountTypes), p.AccountType);
    mf->addRow(QStringLiteral("Тип балансового счёта:"), cmbAccountType);
    cbCurrency = Combo(main, FCurrencies, p.Currency);
    mf->addRow(QStringLiteral("Валюта счета:"), cbCurrency);
    cbPeriod = Combo(main, TPaymentPlans::Periods(), p.Period);
    mf->addRow(QStringLiteral("Период:"), cbPeriod);
    cbPaymentType = Combo(main, TPaymentPlans::Choices(Db(), TPaymentPlans::lPaymentTypes), p.PaymentType);
    mf->addRow(QStringLiteral("Тип платежа:"), cbPaymentType);
    const QList<TPaymentPlans::TChoice> dayGroups = TPaymentPlans::Choices(Db(), TPaymentPlans::lDayGroups);
    auto *pay = new QHBoxLayout;
    edPayDelay = new QSpinBox(main);
    // The minimum -1 stands for "no delay set" and shows as a blank, which keeps 0 usable as a
    // real delay of zero. The switch-off delay below works the same way.
    edPayDelay->setRange(-1, 9999);
    edPayDelay->setSpecialValueText(QStringLiteral(" "));
    edPayDelay->setValue(int(p.PayDelay));
    // The wording of the delay is free text with one suggestion. In an editable box setCurrentText
    // takes any text, so a stored wording outside the list is shown as it is.
    edDelayType = new QComboBox(main);
    edDelayType->setEditable(true);
    edDelayType->addItem(QStringLiteral("дней со дня получения счета"));
    edDelayType->setCurrentText(p.DelayType);
    cmbPayDelayPeriod = Combo(main, TPaymentPlans::DelayPeriods(), p.PayDelayPeriod);
    cmbPayDelayDayGroup = Combo(main, dayGroups, p.PayDelayDayGroupId > 0 ? QString::number(p.PayDelayDayGroupId) : QString());
    for (QWidget *w : std::initializer_list<QWidget *>{edPayDelay, cmbPayDelayPeriod, edDelayType, cmbPayDelayDayGroup})
        pay->addWidget(w);
    mf->addRow(QStringLiteral("Оплата должна производиться не позже "), pay);
    chbSkipGeneration = new QCheckBox(QStringLiteral("Не использовать для выставления документов"), main);
    chbSkipGeneration->setChecked(p.SkipGeneration);
    mf->addRow(chbSkipGeneration);
    auto *off = new QHBoxLayout;
    edOffDelay = new QSpinBox(main);
    edOffDelay->setRange(-1, 9999);
    edOffDelay->setSpecialValueText(QStringLiteral(" "));
    edOffDelay->setValue(int(p.OffDelay));
    cmbOffDealyPeriod = Combo(main, TPaymentPlans::DelayPeriods(), p.OffDelayPeriod);
    cmbOffDelayDayGroup = Combo(main, dayGroups, p.OffDelayDayGroupId > 0 ? QString::number(p.OffDelayDayGroupId) : QString());
    off->addWidget(edOffDelay);
    off->addWidget(cmbOffDealyPeriod);
    off->addWidget(cmbOffDelayDayGroup);
    mf->addRow(QStringLiteral("Срок отключения в случае неоплаты:"), off);
    pnlNds = new QGroupBox(QStringLiteral("Расчёт НДС:"), main);
    auto *nv = new QHBoxLayout(pnlNds);
    rbNdsUsage0 = new QRadioButton(QStringLiteral("НДС сверху"), pnlNds);
    rbNdsUsage1 = new QRadioButton(QStringLiteral("НДС в сумме"), pnlNds);
    rbNdsOnTotal0 = new QRadioButton(QStringLiteral("По статьям документа"), pnlNds);
    rbNdsOnTotal1 = new QRadioButton(QStringLiteral("От итоговой суммы документа"), pnlNds);
    // The four radio buttons share one parent, where Qt would let just one of them be on. Two
    // groups make them two independent pairs.
    auto *g1 = new QButtonGroup(pnlNds);
    g1->addButton(rbNdsUsage0);
    g1->addButton(rbNdsUsage1);
    auto *g2 = new QButtonGroup(pnlNds);
    g2->addButton(rbNdsOnTotal0);
    g2->addButton(rbNdsOnTotal1);
    for (QRadioButton *r : {rbNdsUsage0, rbNdsUsage1, rbNdsOnTotal0, rbNdsOnTotal1})
        nv->addWidget(r);
    (p.NdsUsage ? rbNdsUsage1 : rbNdsUsage0)->setChecked(true);
    (p.NdsOnTotal ? rbNdsOnTotal1 : rbNdsOnTotal0)->setChecked(true);
    mf->addRow(pnlNds);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *extra = new QWidget(Pages);
    auto *ef = new QFormLayout(extra);
    mmRemark = new QPlainTextEdit(p.Remark, extra);
    mmRemark->setMaximumHeight(60);
    ef->addRow(QStringLiteral("Примечание:"), mmRemark);
    cbAutoPay = Combo(extra, TPaymentPlans::ThreeState(), p.IsAutoPayment, false);
    ef->addRow(QStringLiteral("Автоматический учет оплаты:"), cbAutoPay);
    chkFixBegEndDt = new QCheckBox(QStringLiteral("Корректировать диапазон дат выставления счета по датам операций статей счета"), extra);
    chkFixBegEndDt->setChecked(p.FixBegEndDt);
    chkNeedBetGroup = new QCheckBox(QStringLiteral("Группировка статей счета с одинаковым типом"), extra);
    chkNeedBetGroup->setChecked(p.NeedBetGroup);
    ef->addRow(chkFixBegEndDt);
    ef->addRow(chkNeedBetGroup);
    cbCompanyInfo = Combo(extra, TPaymentPlans::Choices(Db(), TPaymentPlans::lCompanyInfo),
                          p.CompanyInfoId > 0 ? QString::number(p.CompanyInfoId) : QString());
    ef->addRow(QStringLiteral("Компания:"), cbCompanyInfo);
    cbNoRegAccount = new QCheckBox(QStringLiteral("Не учитывать сумму на бал. счете"), extra);
    cbNoRegAccount->setChecked(p.NoRegAccount);
    // Created without a caption, because DocTypeChanged sets it to suit the document type.
    chbSearchPrepaid = new QCheckBox(extra);
    chbSearchPrepaid->setChecked(p.SearchPrepaid);
    chk_check_srv_period = new QCheckBox(QStringLiteral("Проверять период действия услуги для статьи документа"), extra);
    chk_check_srv_period->setChecked(p.CheckSrvPeriod);
    chk_group_be_period = new QCheckBox(QStringLiteral("Объединять статьи счета с разным периодом действия"), extra);
    chk_group_be_period->setChecked(p.GroupBePeriod);
    chkGroupSG = new QCheckBox(QStringLiteral("Группировать счета с разными группами услуг"), extra);
    chkGroupSG->setChecked(p.GroupSg);
    for (QCheckBox *c : {cbNoRegAccount, chbSearchPrepaid, chk_check_srv_period, chk_group_be_period, chkGroupSG})
        ef->addRow(c);
    // 0 is a valid value here and -1 means none, hence the test for >= 0 where the ids above use >
    // 0.
    cbxBindToPayment = Combo(extra, TPaymentPlans::Choices(Db(), TPaymentPlans::lBindToPayments),
                             p.BindToPayment >= 0 ? QString::number(p.BindToPayment) : QString());
    ef->addRow(QStringLiteral("Связать выставленный документ с платежом:"), cbxBindToPayment);
    chkCheckContractClassifier = new QCheckBox(QStringLiteral("Разрешить привязку к классификатору договоров"), extra);
    chkCheckContractClassifier->setChecked(p.CheckContractClassifier);
    ef->addRow(chkCheckContractClassifier);
    Pages->addTab(extra, QStringLiteral("Дополнительные"));
    // The classifier page, when classifiers can be offered.
    FClassifierPage = new QWidget(Pages);
    // Classifiers are optional: if the editor cannot be created or initialised, the dialog opens
    // without them. A new plan passes 0, since a copy still carries the id of its source and would
    // otherwise open the links of that plan.
    try {
        FClassifiers = TClassifierLinksEditor::CreateFrameForPaymentPlan(this, FClassifierPage, FIsNew ? 0 : p.Id);
        if (!TClassifierLinksEditor::Init(FClassifiers.get()))
            FClassifiers.reset();
    } catch (const std::exception &) {
        FClassifiers.reset();
    }
    // Without an editor the box is hidden, and accept() then keeps the stored flag.
    chkCheckContractClassifier->setVisible(FClassifiers != nullptr);
    connect(chkCheckContractClassifier, &QCheckBox::toggled, this, [this] { ApplyClassifierPage(); });

    // Without the right to view the rates neither the page nor its controls are built. FillRates
    // and accept() test the pointers for that reason, and the rates already in FRates are passed
    // to Save as they came.
    if (Right("payment_plan_currs", avView)) {
        auto *rates = new QWidget(Pages);
        auto *rf = new QFormLayout(rates);
        cbRateDateType = Combo(rates, TPaymentPlans::Choices(Db(), TPaymentPlans::lRateDateTypes), p.RateDateType, false);
        rf->addRow(QStringLiteral("Способ расчета даты курса валюты:"), cbRateDateType);
        cbCurrNotFound = Combo(rates, TPaymentPlans::ThreeState(), p.StopOnCurrNotFound, false);
        rf->addRow(QStringLiteral("Не выставлять счета, если не найден курс:"), cbCurrNotFound);
        rf->addRow(new QLabel(QStringLiteral("Индивидуальные курсы валют для условий оплаты:"), rates));
        auto *bar = new QToolBar(rates);
        acNewRate = bar->addAction(QStringLiteral("Новый"), this, &TfrmPaymentPlan::NewRate);
        acNewRate->setToolTip(QStringLiteral("Новый курс"));
        acEditRate = bar->addAction(QStringLiteral("Изменить"), this, &TfrmPaymentPlan::EditRate);
        acEditRate->setToolTip(QStringLiteral("Изменить"));
        acDeleteRate = bar->addAction(QStringLiteral("Удалить"), this, &TfrmPaymentPlan::DeleteRate);
        acDeleteRate->setToolTip(QStringLiteral("Удалить"));
        acNewRate->setEnabled(Right("payment_plan_currs", avNew));
        acEditRate->setEnabled(Right("payment_plan_currs", avEdit));
        acDeleteRate->setEnabled(Right("payment_plan_currs", avDelete));
        rf->addRow(bar);
        RateGrid = new QTreeWidget(rates);
        RateGrid->setRootIsDecorated(false);
        RateGrid->setHeaderLabels({QStringLiteral("Валюта счета"), QStringLiteral("Валюта услуги"), QStringLiteral("Начало периода"),
                                   QStringLiteral("Курс"), QStringLiteral("Процент"), QStringLiteral("Курс не ниже")});
        // A double click does not go through the action, so the edit right is checked here by way
        // of the action's state.
        connect(RateGrid, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (acEditRate->isEnabled())
                EditRate();
        });
        rf->addRow(RateGrid);
        Pages->addTab(rates, QStringLiteral("Курс валют"));
        FillRates();
    }
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Without the right the dialog still opens, to read the plan, but it cannot be confirmed. This
    // is why the frame offers editing for any current plan.
    b->button(QDialogButtonBox::Ok)->setEnabled(Right("payment_plans", FIsNew ? avNew : avEdit));
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With the program's debug level above 0: the plans' container.
    if (TBrovixConnection *c = CurrentConnection(); c && c->DebugLevel() > 0) {
        auto *info = new QLineEdit(QStringLiteral("payment_plans"), this);
        info->setObjectName(QStringLiteral("edSimpleInfo"));
        info->setReadOnly(true);
        v->addWidget(info);
    }
    v->addWidget(b);
    connect(cbDocType, &QComboBox::currentIndexChanged, this, [this] { DocTypeChanged(); });
    // With the balance sum switched off, automatic payment cannot be chosen; accept() keeps its
    // stored value while the box is disabled.
    connect(cbNoRegAccount, &QCheckBox::toggled, this, [this](bool On) { cbAutoPay->setEnabled(!On); });
    // The bill currency is the first column of each rate row, so a change of currency has to
    // redraw the rates.
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] { FillRates(); });
    // The handlers above react to later changes only, so the starting state is applied here by
    // direct calls.
    cbAutoPay->setEnabled(!p.NoRegAccount);
    ApplyClassifierPage();
    DocTypeChanged();
    // The change history of a saved plan.
    if (!FIsNew && p.Id > 0)
        if (TbuDatabase *db = CurrentDatabase())
            if (TbuDataContainer *c = db->FindContainer(QStringLiteral("payment_plans"))) {
                TbuRecord rec = nullptr;
                // A record that cannot be found, or a lookup that throws, costs just the history
                // page; the plan itself stays editable.
                try {
                    c->SQLCheckUp(true, true, QStringLiteral("payment_plan_id = %1").arg(p.Id));
                    c->Locate(c->FieldByName(u"payment_plan_id"), QVariant(p.Id), rec);
                } catch (const std::exception &) {
                    rec = nullptr;
                }
                if (rec)
                    FHistory = CreateChangeInfoFrame(this, Pages, c, rec, {}, QString(), true);
            }
    // With "save_pages" on, an edited plan opens on the page last used.
    if (!FIsNew && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(objectName(), Pages, 0);
    cbBillGroup->setFocus();
    resize(720, 560);
}

TfrmPaymentPlan::~TfrmPaymentPlan() = default;

// OK and Cancel both pass here. The history frame is closed first, while the dialog and its pages
// still exist. The page is stored after a cancel and for new plans too, though it is restored only
// for existing ones.
void TfrmPaymentPlan::done(int AResult)
{
    if (FHistory) {
        FHistory->Close();
        FHistory->Done();
    }
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(objectName(), Pages, 0);
    QDialog::done(AResult);
}

// Adds or removes the classifier page to match the check box. removeTab does not delete the
// widget, so choices made there survive switching it off and on. The position is tested first, so
// a repeated call does nothing.
void TfrmPaymentPlan::ApplyClassifierPage()
{
    const bool shown = FClassifiers && chkCheckContractClassifier->isChecked();
    const int at = Pages->indexOf(FClassifierPage);
    if (shown && at < 0)
        Pages->addTab(FClassifierPage, QStringLiteral("Классификатор"));
    else if (!shown && at >= 0)
        Pages->removeTab(at);
}

// Adapts the dialog to a base or a secondary document type, as the Flag of the type says. A code
// without a match, such as that of the blank row, counts as base.
void TfrmPaymentPlan::DocTypeChanged()
{
    bool base = true;
    const QString code = Code(cbDocType);
    for (const TPaymentPlans::TChoice &c : FDocTypes)
        if (c.Code == code)
            base = c.Flag;
    // One check box serves both cases and changes its caption with the type, while its stored
    // value stays the same field.
    chbSearchPrepaid->setText(base ? QStringLiteral("Размещать статьи предоплат за следующий месяц в текущем базовом документе")
                                   : QStringLiteral("Искать статьи предоплат за пред. месяц для вторичных документов"));
    pnlNds->setEnabled(base);
    // These boxes are just hidden for base types: their state stays, and accept() saves it as
    // well.
    chk_check_srv_period->setVisible(!base);
    chk_group_be_period->setVisible(!base);
}

QString TfrmPaymentPlan::BillCurrencyName() const { return Code(cbCurrency).isEmpty() ? QString() : cbCurrency->currentText(); }

// Redraws the grid from FRates; it does nothing when the page was not built. Each row stores its
// index, so any insertion or removal in FRates must be followed by this call before a row is used
// again.
void TfrmPaymentPlan::FillRates()
{
    if (!RateGrid)
        return;
    RateGrid->clear();
    for (int i = 0; i < FRates.size(); ++i) {
        const TPaymentPlans::TRate &r = FRates[i];
        // A fixed rate fills the rate column and another one the percentage column, so the "-1" of
        // a percentage rate is not shown. A currency without a name shows its code.
        auto *it = new QTreeWidgetItem(RateGrid, {BillCurrencyName(), r.CurrencyName.isEmpty() ? r.Currency : r.CurrencyName,
                                                  r.BeginDate.toString(QStringLiteral("dd.MM.yyyy")), r.Fixed() ? r.Rate : QString(),
                                                  r.Fixed() ? QString() : r.Percent, r.RateOrHigh});
        it->setData(0, kIdRole, i);
    }
}

// The new rate exists in memory until the plan is saved. It is added at the end of FRates, so
// after the redraw it is the last row, which gets selected.
void TfrmPaymentPlan::NewRate()
{
    TPaymentPlans::TRate r;
    r.BeginDate = QDate::currentDate();
    TfrmPaymentCurrs dlg(r, BillCurrencyName(), FCurrencies, this);
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    FRates << dlg.Rate();
    FillRates();
    RateGrid->setCurrentItem(RateGrid->topLevelItem(RateGrid->topLevelItemCount() - 1));
}

void TfrmPaymentPlan::EditRate()
{
    QTreeWidgetItem *it = RateGrid ? RateGrid->currentItem() : nullptr;
    if (!it)
        return;
    const int i = it->data(0, kIdRole).toInt();
    TfrmPaymentCurrs dlg(FRates[i], BillCurrencyName(), FCurrencies, this);
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    FRates[i] = dlg.Rate();
    FillRates();
    // The redraw created new items, so the row is found again by its index, which the edit did not
    // change.
    RateGrid->setCurrentItem(RateGrid->topLevelItem(i));
}

void TfrmPaymentPlan::DeleteRate()
{
    QTreeWidgetItem *it = RateGrid ? RateGrid->currentItem() : nullptr;
    if (!it || Hooks.Ask(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("курс валюты"))) != QMessageBox::Yes)
        return;
    const int i = it->data(0, kIdRole).toInt();
    FRates.removeAt(i);
    FillRates();
    // Selects the rate that moved into the freed place, or the new last one: deleting index 2 of
    // three leaves two rows, and min(2, 1) selects row 1. An empty grid has nothing to select.
    if (RateGrid->topLevelItemCount())
        RateGrid->setCurrentItem(RateGrid->topLevelItem(std::min(i, RateGrid->topLevelItemCount() - 1)));
}

// Builds the plan in a local copy, saves it with its rates and links, and closes the dialog only
// if that worked. The copy starts from FPlan, so values without a control, such as the link, are
// carried over.
void TfrmPaymentPlan::accept()
{
    TPaymentPlans::TPlan p = FPlan;
    p.DocTypeId = IdOf(cbDocType);
    p.BillGroupId = IdOf(cbBillGroup);
    // A disabled box may show a fallback row and not the stored code, so it is not read. The same
    // holds for automatic payment below.
    if (cbServiceClass->isEnabled())
        p.ServiceClass = Code(cbServiceClass);
    p.OperCode = Code(cbOperName);
    p.SrvDocNo = edSrvDocNo->value();
    p.AccountType = Code(cmbAccountType);
    p.Currency = Code(cbCurrency);
    p.Period = Code(cbPeriod);
    p.PaymentType = Code(cbPaymentType);
    p.PayDelay = edPayDelay->value();
    p.DelayType = edDelayType->currentText().trimmed();
    p.PayDelayPeriod = Code(cmbPayDelayPeriod);
    p.PayDelayDayGroupId = IdOf(cmbPayDelayDayGroup);
    p.SkipGeneration = chbSkipGeneration->isChecked();
    p.OffDelay = edOffDelay->value();
    p.OffDelayPeriod = Code(cmbOffDealyPeriod);
    p.OffDelayDayGroupId = IdOf(cmbOffDelayDayGroup);
    p.NdsUsage = rbNdsUsage1->isChecked();
    p.NdsOnTotal = rbNdsOnTotal1->isChecked();
    // The remark is cut to its first 128 characters; longer input is shortened without a message.
    p.Remark = mmRemark->toPlainText().left(128);
    if (cbAutoPay->isEnabled())
        p.IsAutoPayment = Code(cbAutoPay);
    p.FixBegEndDt = chkFixBegEndDt->isChecked();
    p.NeedBetGroup = chkNeedBetGroup->isChecked();
    p.CompanyInfoId = IdOf(cbCompanyInfo);
    p.NoRegAccount = cbNoRegAccount->isChecked();
    p.SearchPrepaid = chbSearchPrepaid->isChecked();
    p.CheckSrvPeriod = chk_check_srv_period->isChecked();
    p.GroupBePeriod = chk_group_be_period->isChecked();
    p.GroupSg = chkGroupSG->isChecked();
    // The blank row must become -1; IdOf alone would turn it into 0, which is a value of its own.
    p.BindToPayment = Code(cbxBindToPayment).isEmpty() ? -1 : IdOf(cbxBindToPayment);
    // isHidden() tells whether the box was hidden on purpose. isVisible() would not do, because it
    // is also false while another page is in front.
    p.CheckContractClassifier = !chkCheckContractClassifier->isHidden() ? chkCheckContractClassifier->isChecked()
                                                                        : p.CheckContractClassifier;
    // These boxes are missing when the user may not view rates; the plan then keeps both stored
    // settings.
    if (cbRateDateType) {
        p.RateDateType = Code(cbRateDateType);
        p.StopOnCurrNotFound = Code(cbCurrNotFound);
    }
    if (FIsNew)
        p.Id = 0; // a copy is a new plan
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The classifier links go with the plan in its one unit, not committed on their own.
        const bool links = FClassifiers && chkCheckContractClassifier->isChecked();
        // The links need the plan's id, and a new plan gets one only while it is being saved. Save
        // therefore calls back with the id, and the links are written from there.
        FSavedId = TPaymentPlans::Save(Db(), p, FRates, nullptr, [&](qint64 Id) {
            if (links)
                FClassifiers->Save(Id, false);
        });
    } catch (const std::exception &e) {
        // The wait cursor is taken off before the message, or the user would meet the message with
        // a busy cursor. The dialog stays open and FPlan is unchanged, so OK can be tried again.
        QApplication::restoreOverrideCursor();
        FRefusal = ErrorText(e);
        Hooks.Tell(this, FRefusal);
        return;
    }
    QApplication::restoreOverrideCursor();
    FRefusal.clear();
    // FPlan takes the saved values and id only now, after success.
    p.Id = FSavedId;
    FPlan = p;
    QDialog::accept();
}

// ---- TframePaymentPlans ------------------------------------------------------------------

TframePaymentPlans::TframePaymentPlans(QObject *AOwner)
    : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("framePaymentPlans2"));
    OnGoTo = GoToHook();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    acNew = bar->addAction(QStringLiteral("Создать"), this, [this] { NewPlan(false); });
    acCopy = bar->addAction(QStringLiteral("Копировать"), this, [this] { NewPlan(true); });
    acEdit = bar->addAction(QStringLiteral("Изменить"), this, &TframePaymentPlans::EditPlan);
    acDelete = bar->addAction(QStringLiteral("Удалить"), this, &TframePaymentPlans::DeletePlan);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Привязка: "), bar));
    cmbPPG = new QComboBox(bar);
    cmbPPG->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbPPG);
    acGoTo = bar->addAction(QStringLiteral("Перейти к"));
    connect(acGoTo, &QAction::triggered, this, [this] {
        // Needs both a current plan and a handler; with no handler set, the action does nothing.
        if (const TPaymentPlans::TPlan *p = Current(); p && OnGoTo)
            OnGoTo(p->LinkLevel, p->Link);
    });
    v->addWidget(bar);
    Grid = new QTreeWidget(this);
    Grid->setHeaderLabels({QStringLiteral("Привязка"), QStringLiteral("Группа счетов"), QStringLiteral("Тип документа"),
                           QStringLiteral("Валюта"), QStringLiteral("Период"), QStringLiteral("Отсрочка оплаты"),
                           QStringLiteral("Оператор"), QStringLiteral("Расчёт НДС"), QStringLiteral("Примечание")});
    // One width for each of the nine header columns; the loop bound must follow when a column is
    // added or removed.
    const int widths[] = {240, 150, 110, 65, 75, 240, 80, 95, 220};
    for (int i = 0; i < 9; ++i)
        Grid->setColumnWidth(i, widths[i]);
    v->addWidget(Grid);
    // Each change of this box reloads the plans, so code that refills it has to block its signals,
    // as LoadLinks does.
    connect(cmbPPG, &QComboBox::currentIndexChanged, this, [this] { RefreshPlans(); });
    connect(Grid, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(Grid, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *It) {
        // Band rows have id 0, so a double click on one does not open the editor.
        if (It->data(0, kIdRole).toLongLong() > 0)
            EditPlan();
    });
}

void TframePaymentPlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    LoadLinks();
}

// Reloads the link groups and then the plans. The three ids and _SwitchToAll must be set before
// this call, because they decide which group is selected.
void TframePaymentPlans::LoadLinks()
{
    const TPaymentPlans::TLink link{_ClientGroupID, _ContractID, _ServiceGroupID};
    FLinks = TPaymentPlans::LinkGroups(Db(), link);
    // Clearing and filling the box would otherwise call RefreshPlans while the list is half built.
    // With the signals blocked it runs once, at the end.
    const QSignalBlocker b(cmbPPG);
    cmbPPG->clear();
    cmbPPG->addItem(QStringLiteral("( все )"), -1);
    int found = 0;
    for (int i = 0; i < FLinks.size(); ++i) {
        cmbPPG->addItem(FLinks[i].DisplayName(), i);
        // Row 0 is "all", so group i sits in row i + 1: a match at FLinks[2] selects row 3.
        // Without a match found stays 0 and all plans are shown.
        if (FLinks[i].Link == link)
            found = i + 1;
    }
    cmbPPG->setCurrentIndex(_SwitchToAll ? 0 : found);
    RefreshPlans();
}

// Reads the plans of the chosen group, or of all groups, and rebuilds the grid. "All" shows a band
// for each link type above its plans; a single group gives a flat list.
void TframePaymentPlans::RefreshPlans()
{
    const int i = cmbPPG->currentData().toInt();
    const bool all = i < 0 || i >= FLinks.size();
    try {
        FPlans = TPaymentPlans::Plans(Db(), all ? nullptr : &FLinks[i].Link);
    } catch (const std::exception &e) {
        // After a failure the list is emptied, so the grid does not go on showing plans that
        // belong to another choice.
        Hooks.Tell(this, ErrorText(e));
        FPlans.clear();
    }
    // Must be read before the grid is cleared, since the id comes from the current item.
    const qint64 current = CurrentId();
    Grid->clear();
    // The link column says nothing new within one group, so it is hidden. The plan id is stored in
    // that column and can still be read.
    Grid->setColumnHidden(0, !all);
    Grid->setRootIsDecorated(all);
    QTreeWidgetItem *band = nullptr;
    for (const TPaymentPlans::TPlan &p : FPlans) {
        QTreeWidgetItem *parent = nullptr;
        if (all) {
            // A band starts wherever the link type differs from that of the row before. Plans of
            // one type have to arrive next to each other: A, A, B gives two bands, while A, B, A
            // would give three.
            if (!band || band->text(0) != p.LinkType) {
                band = new QTreeWidgetItem(Grid, {p.LinkType});
                band->setBackground(0, QColor(0xEF, 0xFF, 0xEF));
                band->setFirstColumnSpanned(true);
                band->setExpanded(true);
            }
            parent = band;
        }
        // A delay of 5 with its own wording reads as 5 and that wording; without one the period
        // code follows the number. A negative delay means not set and leaves the cell empty.
        const QString delay = p.PayDelay >= 0 ? QStringLiteral("%1 %2").arg(p.PayDelay).arg(p.DelayType.isEmpty() ? p.PayDelayPeriod : p.DelayType)
                                              : QString();
        const QStringList cols{p.LinkName, p.BillGroupName, p.DocTypeName, p.Currency, p.PeriodName, delay,
                               p.OperName, p.NdsUsage ? QStringLiteral("в сумме") : QStringLiteral("сверху"), p.Remark};
        auto *it = parent ? new QTreeWidgetItem(parent, cols) : new QTreeWidgetItem(Grid, cols);
        it->setData(0, kIdRole, p.Id);
    }
    Grid->expandAll();
    // The earlier plan may be gone or lie outside the chosen group; the first plan is selected
    // then.
    if (!Focus(current) && !FPlans.isEmpty())
        Focus(FPlans.first().Id);
    // Called directly as well, because an empty grid need not report a change of the current item.
    UpdateActions();
}

// Gives 0 both for no current row and for a band, so callers need not tell the two apart.
qint64 TframePaymentPlans::CurrentId() const
{
    QTreeWidgetItem *it = Grid->currentItem();
    return it ? it->data(0, kIdRole).toLongLong() : 0;
}

bool TframePaymentPlans::Focus(qint64 AId)
{
    // Band rows read as id 0, so a search for 0 would stop at a band; such ids are refused.
    if (AId <= 0)
        return false;
    for (QTreeWidgetItemIterator i(Grid); *i; ++i)
        if ((*i)->data(0, kIdRole).toLongLong() == AId) {
            Grid->setCurrentItem(*i);
            return true;
        }
    return false;
}

// The pointer leads into FPlans and holds only until RefreshPlans replaces the list. The callers
// below use it before they call LoadLinks.
const TPaymentPlans::TPlan *TframePaymentPlans::Current() const
{
    const qint64 id = CurrentId();
    for (const TPaymentPlans::TPlan &p : FPlans)
        if (p.Id == id)
            return &p;
    return nullptr;
}

// Sets the actions for the current plan and the user's rights. It runs on each change of the
// current item and after each refresh.
void TframePaymentPlans::UpdateActions()
{
    const TPaymentPlans::TPlan *p = Current();
    acNew->setEnabled(Right("payment_plans", avNew));
    acCopy->setEnabled(p && Right("payment_plans", avNew));
    acEdit->setEnabled(p != nullptr);
    acDelete->setEnabled(p && Right("payment_plans", avDelete));
    // Link level 0 has no place to go to; above that the caption names the target for the level.
    acGoTo->setEnabled(p && p->LinkLevel > 0);
    acGoTo->setText(p && p->LinkLevel > 0 ? TPaymentPlans::GoToCaption(p->LinkLevel) : QStringLiteral("Перейти к"));
}

// Opens the editor on a new plan. A copy takes the current plan with its rates. Otherwise only the
// link is preset: from the current plan, else from the group chosen in the box, else from the ids
// the frame was opened with.
void TframePaymentPlans::NewPlan(bool ACopy)
{
    TPaymentPlans::TPlan p;
    QList<TPaymentPlans::TRate> rates;
    const TPaymentPlans::TPlan *cur = Current();
    if (ACopy && cur) {
        // The source's id comes along with the copy; since the dialog is told that the plan is
        // new, accept() sets the id to 0 before saving.
        p = *cur;
        rates = TPaymentPlans::Rates(Db(), cur->Id);
    } else if (cur) {
        p.Link = cur->Link;
    } else if (const int i = cmbPPG->currentData().toInt(); i >= 0 && i < FLinks.size()) {
        p.Link = FLinks[i].Link;
    } else {
        p.Link = {_ClientGroupID, _ContractID, _ServiceGroupID};
    }
    TfrmPaymentPlan dlg(p, rates, true, this);
    // The editor shows its own dialogs and messages through the same hooks as the frame. They have
    // to be passed before it is run.
    dlg.Hooks = Hooks;
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    LoadLinks();
    // Focus comes after the reload, which built new items. If the selected group does not contain
    // the plan, Focus finds nothing and the selection stays as it is.
    Focus(dlg.SavedId());
}

void TframePaymentPlans::EditPlan()
{
    const TPaymentPlans::TPlan *cur = Current();
    if (!cur)
        return;
    // Plan and rates are read afresh, as the list may be older than the database and does not hold
    // the rates.
    TfrmPaymentPlan dlg(TPaymentPlans::Load(Db(), cur->Id), TPaymentPlans::Rates(Db(), cur->Id), false, this);
    dlg.Hooks = Hooks;
    if (Hooks.Exec(&dlg) != QDialog::Accepted)
        return;
    LoadLinks();
    Focus(dlg.SavedId());
}

void TframePaymentPlans::DeletePlan()
{
    const TPaymentPlans::TPlan *cur = Current();
    if (!cur || Hooks.Ask(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("условие оплаты"))) != QMessageBox::Yes)
        return;
    try {
        TPaymentPlans::Delete(Db(), cur->Id);
    } catch (const std::exception &e) {
        Hooks.Tell(this, ErrorText(e));
        // A refused deletion leaves list and selection untouched; the reload runs only after
        // success.
        return;
    }
    LoadLinks();
}

// Shows the plans for the given link. An open window is pointed at the new link and brought to the
// front, so AOwner matters only for the first call.
void ShowPaymentPlans(QWidget *AOwner, qint64 AClientGroupId, qint64 AContractId, qint64 AServiceGroupId, bool ASwitchToAll)
{
    QPointer<TswDataForm> &window = OpenWindow();
    if (window) {
        if (auto *f = window->findChild<TframePaymentPlans *>()) {
            // The ids are set before LoadLinks, which reads all of them to choose the group.
            f->_ClientGroupID = AClientGroupId;
            f->_ContractID = AContractId;
            f->_ServiceGroupID = AServiceGroupId;
            f->_SwitchToAll = ASwitchToAll;
            f->LoadLinks();
        }
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // The frame is created later by the window, so the factory keeps copies of the ids and sets
    // them before handing the frame over. The constructor loads nothing; the data come with
    // DoLoadData.
    const TswDataFrameClass cls{&TframePaymentPlans::staticMetaObject, [=](QObject *AOwnerObj) -> TswDataFrame * {
                                    auto *f = new TframePaymentPlans(AOwnerObj);
                                    f->_ClientGroupID = AClientGroupId;
                                    f->_ContractID = AContractId;
                                    f->_ServiceGroupID = AServiceGroupId;
                                    f->_SwitchToAll = ASwitchToAll;
                                    return f;
                                }};
    window = ShowFramerAppWindow(AOwner, cls);
}

// Has to be called before a frame is created, since the frame takes its copy in the constructor.
void SetPaymentPlansGoTo(std::function<void(int, const TPaymentPlans::TLink &)> AGoTo) { GoToHook() = std::move(AGoTo); }

void RegisterPaymentPlansClasses()
{
    TbvxClassRegistry::Register<TframePaymentPlans>(QStringLiteral("TframePaymentPlans"));
}
