// The balance accounts of a client (see the header).
#include "accounts/client_accounts.h"

#include "accounts/account_links.h"
#include "accounts/account_promises.h"

#include "accounts/data/account_ledger.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "clientcard/contract_move.h"
#include "clientcard/data/client_lookups.h"
#include "notifications/notifications_frame.h"
#include "tariffs/data/units_updater.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "containers/search_masks.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "parameters/extra_columns.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/card_save.h"
#include "ui/company_info_wrappers.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kNoAppropriateAccount = QStringLiteral("Для выбранного счета нет подходящих балансовых счетов");
const QString kCurrsMustMatch = QStringLiteral("Валюты балансовых счетов должны совпадать");
const QString kAccHaveOpersContinue = QStringLiteral("Счет \"%1\" имеет операции. Продолжить удаление?");

bool Right(const char *Object, TAllowVerb Verb, bool Default)
{
    return TbvxPermissions::Allow(QString::fromLatin1(Object), Verb, QString(), Default);
}

QDate WorkDay()
{
    return DM ? DateTimeToQDateTime(DM->WorkDate()).date() : QDate::currentDate();
}

TbuDBConnection *DB()
{
    TbuDBConnection *c = CurrentDBConnection();
    if (!c)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return c;
}

// The exact amount typed, or the error text.
QString AmountOrThrow(const QString &Text, const QString &Error)
{
    const std::optional<QString> v = ExactDecimalText(Text.trimmed());
    if (!v)
        throw EbvxException(Error);
    return *v;
}

QDialogButtonBox *OkCancel(QDialog *D, QLayout *L)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    b->setObjectName(QStringLiteral("btnsDialog"));
    b->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    L->addWidget(b);
    return b;
}

// A modal close that keeps the dialog open when its save throws (the error is shown).
bool SaveGuarded(const std::function<void()> &Save)
{
    bool ok = false;
    GuardedCall([&] {
        Save();
        ok = true;
    });
    return ok;
}

} // namespace

// ================================================================ the tab

TframeClientAccounts::TframeClientAccounts(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientAccounts2"));
    SetToolsVisibleOnCreate(true);
    ShowCard = [this](TbuDataContainer *C, TbuRecord R) {
        TfrmClientAccount f(qobject_cast<QWidget *>(parent()));
        f.Preload(C, R);
        return f.exec() == QDialog::Accepted;
    };
    ShowStartBalance = [this](qint64 Id) {
        TfrmSetStartAccountBalance f(qobject_cast<QWidget *>(parent()));
        f.Preload(Id);
        return f.exec() == QDialog::Accepted;
    };
    ShowCharge = [this](qint64 Id, const QString &Currency) {
        TfrmSetCharge f(qobject_cast<QWidget *>(parent()));
        f.Preload(Id, Currency);
        return f.exec() == QDialog::Accepted;
    };
    ChooseJoinTarget = [this](TframeClientAccounts *Chooser) -> qint64 {
        QDialog d(qobject_cast<QWidget *>(parent()));
        d.setObjectName(QStringLiteral("frmSelectAccount"));
        d.setWindowTitle(QStringLiteral("Выбор балансового счёта"));
        auto *v = new QVBoxLayout(&d);
        auto *host = new QWidget(&d);
        v->addWidget(host, 1);
        Chooser->setParent(host);
        TswDataFrame::PlaceOn(Chooser, host);
        OkCancel(&d, v);
        d.resize(640, 320);
        if (d.exec() != QDialog::Accepted)
            return 0;
        return Chooser->AccountIdOf(Chooser->CurrentRecord());
    };
    ShowMove = [this](TbuDataContainer *C) {
        TfrmMoveObject f(qobject_cast<QWidget *>(parent()), C);
        f.SetObjectType(otAccount);
        return f.ShowModal() == mrOk;
    };
    ShowLink = [this](qint64 Id) {
        TfrmLinkAccountServices f(qobject_cast<QWidget *>(parent()));
        f.Preload(Id);
        return f.exec() == QDialog::Accepted;
    };
    ShowJournal = [this](const QList<qint64> &Ids) {
        return ShowOperJournal(qobject_cast<QWidget *>(parent()), jmJoper, Ids);
    };
    ShowModeJournal = [this](int Mode, const QList<qint64> &Ids) {
        return ShowOperJournal(qobject_cast<QWidget *>(parent()), TJMode(Mode), Ids);
    };
    ShowAlarms = [this](qint64 Id) { ShowSystemAlarms(qobject_cast<QWidget *>(parent()), u"A"_qs, Id); };
}

void TframeClientAccounts::SetParentAccount(qint64 AClientId, const QString &ACurrency, const QString &ACategory,
                                             qint64 AAccountId)
{
    FParentClientId = AClientId;
    FParentCurrency = ACurrency;
    FParentCategory = ACategory;
    FParentAccountId = AAccountId;
}

void TframeClientAccounts::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID && DataLoaded())
        return;
    FClientID = AClientID;
    Refresh();
}

bool TframeClientAccounts::Allow(TAllowVerb Verb)
{
    return FClientID > 0 && TswDataFrameWrapper::Allow(Verb);
}

qint64 TframeClientAccounts::AccountIdOf(TbuRecord R) const
{
    return R ? Container()->FieldByName(u"account_id"_qs)->AsInt64(R) : 0;
}

QString TframeClientAccounts::CategoryOf(TbuRecord R) const
{
    return R ? Container()->FieldByName(u"account_cat"_qs)->AsString(R) : QString();
}

bool TframeClientAccounts::OneRow() const
{
    auto *self = const_cast<TframeClientAccounts *>(this);
    return self->CurrentRecord() && self->SelectedRecords().size() <= 1;
}

void TframeClientAccounts::DoInit()
{
    if (!Container())
        if (TbuDataContainer *a = CurrentDatabase()->FindContainer(u"accounts"_qs))
            SetContainerAsClone(a, QString(), u"_tab"_qs);
    TswDataFrameWrapper::DoInit();
    if (FMode != amDefault) {
        tbData->hide();
        return;
    }
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    AllowActions({acView}, true, false);
    SetMultiSelect(true);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };

    const auto make = [this](const char *Name, const QString &Caption, const QString &Hint) {
        auto *a = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        a->setToolTip(Hint);
        return a;
    };
    acSetCharge = make("acSetCharge", u"Начислить"_qs, u"Начислить или пополнить счёт вручную"_qs);
    acSetBalance = make("acSetBalance", u"Установить баланс"_qs, u"Установить начальный баланс"_qs);
    acJoin = make("acJoin", u"Объединить"_qs,
                  u"Объединить счет с другим балансовым счетом (при этом сам счет удаляется и все его операции "
                  "переносятся на выбранный счет)"_qs);
    acOpers = make("acOpers", u"Журнал балансового счета..."_qs,
                   u"Показать журнал операций по выбранному балансовому счёту (без операций по услугам)"_qs);
    acOpersAccount = make("acOpersAccount", u"Журнал операционного счета..."_qs,
                          u"Показать журнал операций по связанным услугам"_qs);
    acOpersAccount->OnUpdate = [this](TbvxAction *A) {
        bool all = DataLoaded() && CurrentRecord() && TbvxPermissions::Allow(u"soper"_qs, avView, QString(), true);
        std::vector<TbuRecord> rows = SelectedRecords();
        if (rows.empty() && CurrentRecord())
            rows.push_back(CurrentRecord());
        for (TbuRecord r : rows)
            all = all && CategoryOf(r) == u"S";
        A->setEnabled(A->isVisible() && all);
    };
    acOpersAccount->OnExecute = [this](TbvxAction *) { GuardedCall([this] { OpenJournal(jmAcSoper); }); };
    acAOpers = make("acAOpers", u"Журнал операций..."_qs,
                    u"Показать сводный журнал операций (вместе с операциями по услугам) по выбранному балансовому счёту"_qs);
    acAOpers->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(DataLoaded() && CurrentRecord() && TbvxPermissions::Allow(u"aoper"_qs, avView, QString(), true));
    };
    acAOpers->OnExecute = [this](TbvxAction *) { GuardedCall([this] { OpenJournal(jmAOper); }); };
    acRefresh2 = make("acRefresh2", u"Обновить"_qs, u"Обновить"_qs);
    acLink = make("acLink", u"Связать"_qs, u"Связать счёт с услугами"_qs);
    acLink->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(OneRow() && CategoryOf(CurrentRecord()) == u"S" && Right("link_account", avEdit, true));
    };
    acLink->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acLinkExecute(); }); };
    acMoveAccount = make("acMoveAccount", u"Перенести..."_qs, u"Перенести бал. счет другому клиенту"_qs);
    acMoveAccount->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(OneRow() && Right("move_account", avNew, true) && CanMoveAccount(CurrentRecord()));
    };
    acMoveAccount->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acMoveAccountExecute(); }); };
    acSystemAlarms = make("acSystemAlarms", u"Cистемные события..."_qs, u"системные события по данному бал. счету"_qs);
    acSystemAlarms->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(DataLoaded() && CurrentRecord() && TbvxPermissions::Allow(u"system_alarms"_qs, avView, QString(), true));
    };
    acSystemAlarms->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (TbuRecord r = CurrentRecord())
                ShowAlarms(AccountIdOf(r));
        });
    };

    acSetCharge->OnUpdate = [this](TbvxAction *A) { A->setEnabled(OneRow() && Right("set_charge", avNew, true)); };
    acSetBalance->OnUpdate = [this](TbvxAction *A) {
        const QString cat = CategoryOf(CurrentRecord());
        A->setEnabled(OneRow() && (cat == u"S" || cat == u"D") && Right("account_balance", avNew, true));
    };
    acJoin->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(OneRow() && CategoryOf(CurrentRecord()) == u"D" && Right("join_account", avNew, true));
    };
    acOpers->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(DataLoaded() && CurrentRecord() && TbvxPermissions::Allow(u"joper"_qs, avView, QString(), true));
    };
    acRefresh2->OnUpdate = [this](TbvxAction *A) { A->setEnabled(DataLoaded() && FClientID > 0); };
    acSetCharge->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acSetChargeExecute(); }); };
    acSetBalance->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acSetBalanceExecute(); }); };
    acJoin->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acJoinExecute(); }); };
    acOpers->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acOpersExecute(); }); };
    acRefresh2->OnExecute = [this](TbvxAction *) { GuardedCall([this] { Refresh(); }); };

    // Extra columns of the accounts' custom parameters and classifiers; the helper shows the
    // action only when there is something to choose.
    acAddColumns = make("acAddColumns", u"Дополнительные столбцы..."_qs, u"Добавить столбцы параметров и классификаторов"_qs);
    FChildFields = std::make_shared<TChildFieldsHelper>(this, Container(), acAddColumns);
    FChildFields->OnRefresh = [this](TChildFieldsHelper *) { Refresh(); };

    tbData->addAction(acSetCharge);
    tbData->addAction(acSetBalance);
    tbData->addAction(acLink);
    tbData->addAction(acAddColumns);
    tbActions = new QToolBar(this);
    tbActions->setObjectName(u"tbActions"_qs);
    tbActions->addAction(acAOpers);
    tbActions->addAction(acOpers);
    tbActions->addAction(acJoin);
    tbActions->addAction(acRefresh2);
    tbBalancePeriod = new QToolBar(this);
    tbBalancePeriod->setObjectName(u"tbBalancePeriod"_qs);
    auto *lbl = new QLabel(u"Отчётный период "_qs, tbBalancePeriod);
    lbl->setToolTip(u"Указанный период используется для подсчёта баланса"_qs);
    tbBalancePeriod->addWidget(lbl);
    FBalancePeriod = new TswTBPeriod(tbBalancePeriod);
    FBalancePeriod->SetCanSelectAll(true);
    FBalancePeriod->SetPeriod(pdMonth);
    FBalancePeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { Refresh(); }); };
    auto *bars = new QWidget(this);
    bars->setObjectName(u"pnlBars"_qs);
    auto *h = new QHBoxLayout(bars);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(tbActions);
    h->addWidget(tbBalancePeriod);
    h->addStretch(1);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(0, bars);

    // The category menu.
    FsAccType = u"Вид счёта"_qs;
    smiAccTypes = new QMenu(FsAccType, this);
    smiAccTypes->setObjectName(u"smiAccTypes"_qs);
    tbData->insertAction(tbData->actions().isEmpty() ? nullptr : tbData->actions().constFirst(), smiAccTypes->menuAction());

    // The filter panel: read at a refresh, and only while it is shown.
    dckPnlFilter = new QGroupBox(u"Фильтр"_qs, this);
    dckPnlFilter->setObjectName(u"dckPnlFilter"_qs);
    auto *fl = new QHBoxLayout(dckPnlFilter);
    fl->setContentsMargins(4, 2, 4, 2);
    cmbPeriodBy = new QComboBox(dckPnlFilter);
    cmbPeriodBy->setObjectName(u"cmbPeriodBy"_qs);
    cmbPeriodBy->addItem(u"Период создания с"_qs, 1);
    cmbPeriodBy->addItem(u"Период изменения с"_qs, 2);
    fl->addWidget(cmbPeriodBy);
    auto *periodBar = new QToolBar(dckPnlFilter);
    periodBar->setObjectName(u"tbCreatePeriod"_qs);
    FCreatePeriod = new TswTBPeriod(periodBar);
    FCreatePeriod->SetCanSelectAll(true);
    FCreatePeriod->SetPeriod(pdAll);
    fl->addWidget(periodBar);
    fl->addWidget(new QLabel(u"Название:"_qs, dckPnlFilter));
    edName = new QLineEdit(dckPnlFilter);
    edName->setObjectName(u"edName"_qs);
    fl->addWidget(edName, 1);
    fl->addWidget(new QLabel(u"Валюта:"_qs, dckPnlFilter));
    cmbCurrency = new QComboBox(dckPnlFilter);
    cmbCurrency->setObjectName(u"cmbCurrency"_qs);
    fl->addWidget(cmbCurrency);
    fl->addWidget(new QLabel(u"Баланс от"_qs, dckPnlFilter));
    edQtyFrom = new QLineEdit(dckPnlFilter);
    edQtyFrom->setObjectName(u"edQtyFrom"_qs);
    edQtyFrom->setMaximumWidth(90);
    fl->addWidget(edQtyFrom);
    fl->addWidget(new QLabel(u"до"_qs, dckPnlFilter));
    edQtyTo = new QLineEdit(dckPnlFilter);
    edQtyTo->setObjectName(u"edQtyTo"_qs);
    edQtyTo->setMaximumWidth(90);
    fl->addWidget(edQtyTo);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(1, dckPnlFilter);
    tbxFilter = tbActions->addAction(u"Фильтр"_qs);
    tbxFilter->setObjectName(u"tbxFilter"_qs);
    tbxFilter->setCheckable(true);
    tbxFilter->setChecked(true);
    connect(tbxFilter, &QAction::toggled, dckPnlFilter, &QWidget::setVisible);

    // The links panel follows the current row while it is shown.
    dckPnlLinks = new QGroupBox(u"Связи"_qs, this);
    dckPnlLinks->setObjectName(u"dckPnlLinks"_qs);
    auto *lv = new QVBoxLayout(dckPnlLinks);
    lv->setContentsMargins(2, 2, 2, 2);
    frameAccountLinks = new TframeAccountLinks(dckPnlLinks);
    lv->addWidget(frameAccountLinks);
    dckPnlLinks->setMinimumHeight(120);
    dckPnlLinks->setMaximumHeight(200);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->addWidget(dckPnlLinks);
    tbxLinks = tbActions->addAction(u"Связи"_qs);
    tbxLinks->setObjectName(u"tbxLinks"_qs);
    tbxLinks->setCheckable(true);
    tbxLinks->setChecked(true);
    connect(tbxLinks, &QAction::toggled, this, [this](bool On) {
        dckPnlLinks->setVisible(On);
        GuardedCall([this] { UpdateLinks(); });
    });
    auto previous = vstData->OnChange;
    vstData->OnChange = [this, previous](PVirtualNode N) {
        if (previous)
            previous(N);
        GuardedCall([this] { UpdateLinks(); });
    };
    if (pmData) {
        pmData->addSeparator();
        for (TbvxAction *a : {acAOpers, acOpers, acOpersAccount, acSetCharge, acSetBalance, acLink, acJoin, acMoveAccount})
            pmData->addAction(a);
        pmData->addSeparator();
        pmData->addAction(acSystemAlarms);
        pmData->addSeparator();
        pmData->addAction(acAddColumns);
    }

    // The payment actions do nothing here: off the allowed list and hidden, but they keep their
    // keys so that a stored set of shortcuts stays the same in every program.
    acRegPayment = make("acRegPayment", u"Оплатить..."_qs, u"Оплатить..."_qs);
    acRegPayments = make("acRegPayments", u"Оплатить все..."_qs, u"Оплатить все..."_qs);
    acCreateClaim = make("acCreateClaim", u"Создать претензию..."_qs, u"Создать претензию..."_qs);
    acRegDebit = make("acRegDebit", u"Возвратить..."_qs, u"Возвратить..."_qs);
    acCreateClaim->OnUpdate = [](TbvxAction *A) { A->setEnabled(false); };
    acRegDebit->OnUpdate = [](TbvxAction *A) {
        A->setVisible(false);
        A->setEnabled(false);
    };
    smiRegPayments = new QMenu(u"Оплатить"_qs, this);
    smiRegPayments->setObjectName(u"smiRegPayments"_qs);
    smiRegPayments->addAction(acRegPayment);
    smiRegPayments->addAction(acRegPayments);
    smiRegPayments->menuAction()->setVisible(false);
    tbActions->insertAction(acAOpers, smiRegPayments->menuAction());
    tbActions->insertAction(acAOpers, acRegDebit);
    for (TbvxAction *a : {acRegPayment, acRegPayments, acCreateClaim, acRegDebit}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        vstData->addAction(a);
        FActions.push_back(a);
    }
    AllowActions({acRegPayment, acRegPayments, acCreateClaim}, false);
    for (TbvxAction *a : {acRegPayment, acRegPayments, acCreateClaim})
        a->setVisible(IsActionAllowed(a, false));
    acRegDebit->setVisible(false);
    if (pmData) {
        pmData->insertAction(pmData->actions().value(0), smiRegPayments->menuAction());
        pmData->addSeparator();
        pmData->addAction(acCreateClaim);
    }
    ApplyPaymentShortcuts();

    const auto defaultDblClick = vstData->OnDblClick;
    vstData->OnDblClick = [this, defaultDblClick] {
        if (QApplication::keyboardModifiers() & Qt::ControlModifier)
            DoubleClick(Qt::ControlModifier);
        else if (defaultDblClick)
            defaultDblClick();
    };
}

void TframeClientAccounts::DoubleClick(Qt::KeyboardModifiers AModifiers)
{
    if (AModifiers & Qt::ControlModifier && acOpers) {
        acOpers->Update();
        if (acOpers->isEnabled()) {
            acOpers->Execute();
            return;
        }
    }
    vstDataDblClick();
}

void TframeClientAccounts::ApplyPaymentShortcuts()
{
    if (!acRegPayment)
        return;
    const bool swap = GlobalConfig() && GlobalConfig()->ReadBoolean(u"setup"_qs, u"use_reg_acc_payments"_qs, false);
    // Keys put away while the grid has no focus are put back for the change, so that the saved
    // set holds the new keys.
    const bool wasOff = ShortCutsDisabled();
    if (wasOff)
        EnableShortCuts(true);
    acRegPayment->setShortcut(swap ? QKeySequence(Qt::SHIFT | Qt::Key_F4) : QKeySequence(Qt::Key_F4));
    acRegPayments->setShortcut(swap ? QKeySequence(Qt::Key_F4) : QKeySequence(Qt::SHIFT | Qt::Key_F4));
    if (wasOff)
        EnableShortCuts(false);
}

void TframeClientAccounts::SetPaymentDocRecord(const TPaymentDoc &APaymentRecord, bool ANotSameAccount, bool AAnyClient)
{
    FPaymentRecord = APaymentRecord;
    FNotSameAccount = ANotSameAccount;
    FAnyClient = AAnyClient;
    FHasPaymentDoc = true;
    SetSelectMode(true);
    Refresh();
}

void TframeClientAccounts::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    if (tbxLinks)
        tbxLinks->setChecked(GlobalReadBoolean(SectionName(), u"dckPnlLinks"_qs, true));
    if (FMode == amDefault && tbxFilter) {
        const QString section = SectionName();
        FCreatePeriod->LoadState(section, u"create_period"_qs);
        FBalancePeriod->LoadState(section, u"balance_period"_qs);
        tbxFilter->setChecked(GlobalReadBoolean(section, u"dckPnlFilter"_qs, true));
        const int by = GlobalReadInteger(section, u"cmbPeriodBy"_qs, cmbPeriodBy->currentIndex());
        if (by >= 0 && by < cmbPeriodBy->count())
            cmbPeriodBy->setCurrentIndex(by);
        FCurrentAccCat = GlobalReadString(section, u"acc_cat"_qs, QString()).left(1);
        if (FChildFields)
            FChildFields->LoadState(section);
        GuardedCall([this] { BuildCategoryMenu(); });
    }
    // The data toolbar belongs to the tab; the chooser only lists.
    tbData->setVisible(FMode == amDefault);
}

void TframeClientAccounts::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    if (tbxLinks)
        GlobalConfig()->WriteBoolean(SectionName(), u"dckPnlLinks"_qs, tbxLinks->isChecked());
    if (FMode == amDefault && tbxFilter) {
        const QString section = SectionName();
        FCreatePeriod->SaveState(section, u"create_period"_qs);
        FBalancePeriod->SaveState(section, u"balance_period"_qs);
        GlobalConfig()->WriteBoolean(section, u"dckPnlFilter"_qs, tbxFilter->isChecked());
        GlobalConfig()->WriteInteger(section, u"cmbPeriodBy"_qs, cmbPeriodBy->currentIndex());
        GlobalConfig()->WriteString(section, u"acc_cat"_qs, FCurrentAccCat);
        if (FChildFields)
            FChildFields->SaveState(section);
    }
}

void TframeClientAccounts::BuildCategoryMenu()
{
    smiAccTypes->clear();
    smiAccTypes->setTitle(FsAccType);
    const auto add = [this](const QString &Caption, const QString &Code) {
        QAction *a = smiAccTypes->addAction(Caption);
        a->setData(Code);
        connect(a, &QAction::triggered, this, [this, Code] { GuardedCall([this, Code] { SetCurrentAccCat(Code); }); });
        // A stored code that is no longer offered keeps filtering under the designed caption.
        if (!Code.isEmpty() && Code == FCurrentAccCat)
            smiAccTypes->setTitle(Caption);
    };
    add(u"( все )"_qs, QString());
    if (TbuDataContainer *cats = CurrentDatabase()->FindContainer(u"account_cats"_qs)) {
        cats->SQLCheckUp(true, false);
        QList<QPair<QString, QString>> items;
        for (int i = 0; i < cats->Records()->Count(); ++i) {
            TbuRecord r = cats->Records()->At(i);
            items.append({cats->FieldByName(u"name"_qs)->AsString(r), cats->FieldByName(u"account_cat"_qs)->AsString(r)});
        }
        std::sort(items.begin(), items.end());
        for (const auto &it : items)
            add(it.first, it.second);
    }
    cmbCurrency->clear();
    cmbCurrency->addItem(u"( все )"_qs);
    if (TbuDataContainer *cur = CurrentDatabase()->FindContainer(u"currencies"_qs)) {
        cur->SQLCheckUp(true, false);
        QStringList codes;
        for (int i = 0; i < cur->Records()->Count(); ++i)
            codes << cur->FieldByName(u"currency"_qs)->AsString(cur->Records()->At(i));
        codes.sort();
        for (const QString &c : codes)
            cmbCurrency->addItem(c, c);
    }
    cmbCurrency->setCurrentIndex(0);
}

void TframeClientAccounts::SetCurrentAccCat(const QString &ACode)
{
    FCurrentAccCat = ACode.left(1);
    smiAccTypes->setTitle(FsAccType);
    for (QAction *a : smiAccTypes->actions())
        if (!FCurrentAccCat.isEmpty() && a->data().toString() == FCurrentAccCat)
            smiAccTypes->setTitle(a->text());
    Refresh();
}

void TframeClientAccounts::FilterConditions(QStringList &AWhere)
{
    TbuDataContainer *c = Container();
    if (!FCurrentAccCat.isEmpty())
        AWhere << c->BindEqual(c->FieldByName(u"account_cat"_qs), FCurrentAccCat);
    if (!tbxFilter || !tbxFilter->isChecked())
        return;
    const bool changed = cmbPeriodBy->currentData().toInt() == 2;
    const TDateTime from = FCreatePeriod->DateFrom(), to = FCreatePeriod->DateTo();
    if (from != 0 || to != 0)
        AWhere << c->BindBetween(c->FieldByName(changed ? u"update_dt"_qs : u"create_dt"_qs), from, to);
    // Amounts bind as exact text; one the program cannot read leaves its bound out.
    TbuField *balance = c->FieldByName(u"balance"_qs);
    if (const auto v = ExactDecimalText(edQtyFrom->text().trimmed())) {
        c->BindVariables()->Add(u"qty_from"_qs, QVariant(*v));
        AWhere << balance->SQLName() + u" >= cast(:qty_from as numeric)"_qs;
    }
    if (const auto v = ExactDecimalText(edQtyTo->text().trimmed())) {
        c->BindVariables()->Add(u"qty_to"_qs, QVariant(*v));
        AWhere << balance->SQLName() + u" <= cast(:qty_to as numeric)"_qs;
    }
    if (cmbCurrency->currentIndex() > 0)
        AWhere << c->BindEqual(c->FieldByName(u"currency"_qs), cmbCurrency->currentData().toString());
    const QString name = edName->text().trimmed();
    if (!name.isEmpty()) {
        c->BindVariables()->Add(u"search"_qs, QVariant(PrepareLikeMask(name, true, false, u'\\', QChar(1))));
        QString cond = MakeLikeChr1Condition(u"upper("_qs + c->FieldByName(u"remark"_qs)->SQLName() + u')', u":search"_qs);
        if (TbuField *n = c->FindField(u"name"))
            cond += u" or "_qs + MakeLikeChr1Condition(u"upper("_qs + n->SQLName() + u')', u":search"_qs);
        AWhere << u'(' + cond + u')';
    }
}

void TframeClientAccounts::UpdateLinks()
{
    if (!frameAccountLinks || !tbxLinks->isChecked())
        return;
    TbuRecord r = CurrentRecord();
    frameAccountLinks->SetAccount(AccountIdOf(r), CategoryOf(r));
    frameAccountLinks->Refresh();
    dckPnlLinks->setTitle(frameAccountLinks->GetCaption());
}

void TframeClientAccounts::ApplyPeriod()
{
    TbuDataContainer *c = Container();
    c->ClearBindVars();
    if (FMode != amDefault || !FBalancePeriod) {
        TAccountLedger::ApplyBalancePeriod(c, false, {}, {});
        return;
    }
    QVariant from, to;
    FBalancePeriod->GetPeriod(from, to);
    TAccountLedger::ApplyBalancePeriod(c, true, from.isNull() ? QDateTime() : QDateTime(from.toDateTime().date(), QTime(0, 0)),
                                       to.isNull() ? QDateTime() : TAccountLedger::PeriodEnd(to.toDateTime().date()));
}

void TframeClientAccounts::Normalize(TbuRecord R)
{
    TbuDataContainer *c = Container();
    if (c->FieldByName(u"val_is_null"_qs)->AsInt64(R) == 1)
        c->FieldByName(u"val_limit"_qs)->SetAsVariant(R, QVariant());
    if (c->FieldByName(u"dur_is_null"_qs)->AsInt64(R) == 1)
        c->FieldByName(u"dur_limit"_qs)->SetAsVariant(R, QVariant());
    if (CategoryOf(R) != u"S") {
        c->FieldByName(u"srv_balance"_qs)->SetAsVariant(R, QVariant());
        c->FieldByName(u"it_balance"_qs)->SetAsVariant(R, QVariant());
    }
}

QList<qint64> TframeClientAccounts::SelectedAccountIds()
{
    QList<qint64> ids;
    for (TbuRecord r : SelectedRecords())
        ids << AccountIdOf(r);
    if (ids.isEmpty() && CurrentRecord())
        ids << AccountIdOf(CurrentRecord());
    return ids;
}

void TframeClientAccounts::OpenJournal(int AMode)
{
    const QList<qint64> ids = SelectedAccountIds();
    if (!ids.isEmpty() && ShowModeJournal(AMode, ids))
        Refresh();
}

void TframeClientAccounts::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    ApplyPeriod();
    FMoveCheckedId = 0;
    QStringList where;
    if (FMode == amDefault && FClientID > 0) {
        where << c->BindEqual(c->FieldByName(u"client_id"_qs), FClientID);
        FilterConditions(where);
    } else if (FMode == amSelectToLink && FParentAccountId > 0) {
        // The same client, currency and category, never the account itself.
        where << c->BindEqual(c->FieldByName(u"client_id"_qs), FParentClientId)
              << c->BindEqual(c->FieldByName(u"currency"_qs), FParentCurrency)
              << c->BindEqual(c->FieldByName(u"account_cat"_qs), FParentCategory)
              << c->BindValue(c->FieldByName(u"account_id"_qs), bcoNotEq, u"not_account_id"_qs, FParentAccountId);
    } else if (FMode == amSelectToLink && FHasPaymentDoc) {
        // The accounts that may take the payment document.
        where << c->FieldByName(u"account_cat"_qs)->SQLName() + u" in ('S','W','D')"_qs;
        if (!FAnyClient)
            where << c->BindEqual(c->FieldByName(u"client_id"_qs), FPaymentRecord.ClientId);
        where << c->BindEqual(c->FieldByName(u"currency"_qs), FPaymentRecord.Currency);
        if (FNotSameAccount && FPaymentRecord.AccountId > 0)
            where << c->BindValue(c->FieldByName(u"account_id"_qs), bcoNotEq, u"not_account_id"_qs,
                                  FPaymentRecord.AccountId);
    }
    if (where.isEmpty()) {
        c->Clear();
    } else {
        c->SQLCheckUp(true, true, where.join(u" and "_qs));
        bool service = false;
        for (int i = 0; i < c->Records()->Count(); ++i) {
            Normalize(c->Records()->At(i));
            service = service || CategoryOf(c->Records()->At(i)) == u"S";
        }
        // The service journal is offered while the list holds a service account; an empty list
        // leaves it as it was.
        if (acOpersAccount && c->Records()->Count() > 0)
            acOpersAccount->setVisible(service);
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    // Accounts of every client are told apart by their client.
    if (FHasPaymentDoc && FAnyClient && Wrapper() && !where.isEmpty())
        Wrapper()->GroupByField(u"client_id"_qs, false);
    TswDataFrameWrapper::DoRefresh();
    UpdateLinks();
}

void TframeClientAccounts::ReReadCurrent()
{
    TbuDataContainer *c = Container();
    const qint64 id = AccountIdOf(CurrentRecord());
    if (id <= 0)
        return;
    ApplyPeriod();
    // The row is replaced in place by its key, with the period's columns.
    c->SQLCheckUp(true, true, c->BindEqual(c->FieldByName(u"account_id"_qs), id), TSQLQueryOptions(sqoAppend) | sqoCheckPrimary);
    TbuRecord r = nullptr;
    if (c->Locate(c->FieldByName(u"account_id"_qs), id, r)) {
        Normalize(r);
        if (Wrapper())
            Wrapper()->MakeNodes();
        SetCurrentRecord(r);
    }
}

bool TframeClientAccounts::GoToAccount(qint64 AAccountId)
{
    TbuDataContainer *c = Container();
    TbuRecord r = nullptr;
    if (c && !c->Locate(c->FieldByName(u"account_id"_qs), AAccountId, r))
        c->SQLFindRecord(c->FieldByName(u"account_id"_qs), AAccountId, r);
    if (!r) {
        QApplication::beep();
        return false;
    }
    if (Wrapper())
        Wrapper()->MakeNodes();
    SetCurrentRecord(r);
    return true;
}

void TframeClientAccounts::acNewExecute()
{
    TbuDataContainer *c = Container();
    const QString cat = CategoryOf(CurrentRecord());
    TbuRecord r = c->UserInsert();
    qint64 id = 0;
    try {
        c->FieldByName(u"client_id"_qs)->SetAsVariant(r, FClientID);
        c->FieldByName(u"account_cat"_qs)->SetAsVariant(r, cat.isEmpty() ? u"S"_qs : cat);
        if (!ShowCard(c, r)) {
            if (c->UserEditMode() != uemNone)
                c->UserCancel();
            return;
        }
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    // The card posted the row: find it by the id the server gave it.
    for (int i = c->Records()->Count() - 1; i >= 0 && id == 0; --i)
        id = AccountIdOf(c->Records()->At(i));
    Refresh();
    if (id > 0)
        GoToAccount(id);
}

void TframeClientAccounts::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    TbuRecord r = c->UserEdit(cur);
    try {
        if (!ShowCard(c, r)) {
            if (c->UserEditMode() != uemNone)
                c->UserCancel();
            return;
        }
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    ReReadCurrent();
}

void TframeClientAccounts::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    const QString name = c->FieldByName(u"name"_qs)->AsString(cur);
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить счет \"%1\"?"_qs.arg(name), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // An account with operations is kept by the server; the question tells it before it refuses.
    if (TAccountLedger::HasOperations(DB(), AccountIdOf(cur), false)
        && ConfirmationDlg(this, kAccHaveOpersContinue.arg(c->FieldByName(u"remark"_qs)->AsString(cur)),
                           {bvx_mbOK, bvx_mbCancel})
               != mrOk)
        return;
    c->UserDelete(cur, sqoCommit);
    Refresh();
}

void TframeClientAccounts::acSetBalanceExecute()
{
    if (ShowStartBalance(AccountIdOf(CurrentRecord())))
        ReReadCurrent();
}

void TframeClientAccounts::acSetChargeExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    if (ShowCharge(AccountIdOf(r), Container()->FieldByName(u"currency"_qs)->AsString(r)))
        ReReadCurrent();
}

void TframeClientAccounts::acJoinExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    const qint64 from = AccountIdOf(r);
    const QString currency = c->FieldByName(u"currency"_qs)->AsString(r);
    auto chooser = std::make_unique<TframeClientAccounts>(nullptr);
    chooser->PreInit(amSelectToLink);
    chooser->SetParentAccount(FClientID, currency, CategoryOf(r), from);
    chooser->Init();
    chooser->Open();
    chooser->Refresh();
    if (chooser->Container()->Records()->Count() == 0) {
        InformationDlg(this, kNoAppropriateAccount, {bvx_mbOK});
        return;
    }
    const qint64 to = ChooseJoinTarget(chooser.get());
    if (to <= 0)
        return;
    TbuRecord target = nullptr;
    chooser->Container()->Locate(chooser->Container()->FieldByName(u"account_id"_qs), to, target);
    if (target && chooser->Container()->FieldByName(u"currency"_qs)->AsString(target) != currency) {
        ErrorDlg(this, kCurrsMustMatch, {bvx_mbOK});
        return;
    }
    // The source goes for good: the question names both accounts.
    const QString fromName = c->FieldByName(u"name"_qs)->AsString(r);
    const QString toName = target ? chooser->Container()->FieldByName(u"name"_qs)->AsString(target) : QString::number(to);
    if (ConfirmationDlg(this,
                        u"Объединить счет \"%1\" со счетом \"%2\"?\r\nВсе операции счета \"%1\" будут перенесены на "
                        u"счет \"%2\", а сам счет \"%1\" удален."_qs.arg(fromName, toName),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TAccountLedger::Join(DB(), from, to);
    Refresh();
    GoToAccount(to);
}

bool TframeClientAccounts::CanMoveAccount(TbuRecord R)
{
    const qint64 id = AccountIdOf(R);
    if (id <= 0)
        return false;
    if (id != FMoveCheckedId) {
        FMoveCheckedId = id;
        FMoveAllowed = !TAccountLedger::HasOperations(DB(), id, true);
    }
    return FMoveAllowed;
}

void TframeClientAccounts::acMoveAccountExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur || !CanMoveAccount(cur))
        return;
    c->UserEdit(cur);
    bool moved = false;
    try {
        moved = ShowMove(c);
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (c->UserEditMode() != uemNone)
        c->UserCancel();
    if (moved)
        Refresh();
}

void TframeClientAccounts::acLinkExecute()
{
    if (TbuRecord r = CurrentRecord())
        if (ShowLink(AccountIdOf(r)))
            UpdateLinks();
}

void TframeClientAccounts::acOpersExecute()
{
    QList<qint64> ids;
    for (TbuRecord r : SelectedRecords())
        ids << AccountIdOf(r);
    if (ids.isEmpty() && CurrentRecord())
        ids << AccountIdOf(CurrentRecord());
    if (ids.isEmpty())
        return;
    if (ShowJournal(ids))
        Refresh();
}

// ================================================================ the card

namespace {

const QString kCardSection = QStringLiteral("frmClientAccount");

// The rows of a reference container as (key, text) items of a combo, an empty item first when asked.
void FillFrom(QComboBox *Box, const char *Container, const char *Key, const char *Name, bool AEmpty)
{
    Box->clear();
    if (AEmpty)
        Box->addItem(QString(), QVariant());
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QString::fromLatin1(Container)) : nullptr;
    if (!c)
        return;
    c->SQLCheckUp(false, false);
    TbuField *key = c->FindField(QString::fromLatin1(Key)), *name = c->FindField(QString::fromLatin1(Name));
    if (!key || !name)
        return;
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        Box->addItem(name->AsString(r), key->AsVariant(r));
    }
}

void SelectData(QComboBox *Box, const QVariant &V)
{
    if (V.isNull() || !V.isValid()) {
        Box->setCurrentIndex(Box->findData(QVariant()) >= 0 ? Box->findData(QVariant()) : -1);
        return;
    }
    for (int i = 0; i < Box->count(); ++i)
        if (!Box->itemData(i).isNull() && Box->itemData(i).toString() == V.toString()) {
            Box->setCurrentIndex(i);
            return;
        }
    Box->setCurrentIndex(-1);
}

QVariant NullIfEmpty(const QString &Text)
{
    const QString t = Text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

QString NumberText(const QVariant &V)
{
    if (V.isNull() || !V.isValid())
        return QString();
    return QString::number(V.toDouble(), 'g', 15);
}

} // namespace

TfrmClientAccount::TfrmClientAccount(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmClientAccount"_qs);
    setWindowTitle(u"Балансовый счёт"_qs);
    auto *v = new QVBoxLayout(this);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(u"pcPages"_qs);
    auto *main = new QWidget(pcPages);
    main->setObjectName(u"tsMain"_qs);
    auto *mv = new QVBoxLayout(main);
    const auto combo = [main](QComboBox *&Box, const char *Name) {
        Box = new QComboBox(main);
        Box->setObjectName(QString::fromLatin1(Name));
    };
    const auto edit = [main](QLineEdit *&Edit, const char *Name) {
        Edit = new QLineEdit(main);
        Edit->setObjectName(QString::fromLatin1(Name));
    };
    edit(edName, "edName");
    edName->setToolTip(u"Оставьте пустым, чтобы сгенерировать номер автоматически"_qs);
    edit(edRemark, "edRemark");
    combo(cmbCategory, "cmbType");
    combo(cmbCurrency, "cmbCurrency");
    combo(cmbContract, "cmbContract");
    combo(cmbOperator, "cmbOperator");
    combo(cbAccountBalanceType, "cbAccountBalanceType");
    combo(cbAccountType, "cbAccountType");
    combo(cbCompany, "cbCompany");
    cbCompany->setMaxVisibleItems(20);
    combo(cbCompanyInfo, "cbCompanyInfo");
    lblBalance = new QLabel(main);
    lblBalance->setObjectName(u"edCurBalance"_qs);
    sbDefault = new QToolButton(main);
    sbDefault->setObjectName(u"sbDefault"_qs);
    sbDefault->setText(u"…"_qs);
    sbDefault->setCheckable(true);
    sbDefault->setToolTip(u"По умолчанию (первый не привязанный к счетам договор)"_qs);
    auto *contractRow = new QWidget(main);
    auto *ch = new QHBoxLayout(contractRow);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(cmbContract, 1);
    ch->addWidget(sbDefault);
    chkChkBalance = new QCheckBox(u"Отслеживать изменения баланса"_qs, main);
    chkChkBalance->setObjectName(u"chkChkBalance"_qs);
    chbLockAllAccounts = new QCheckBox(u"Блокировка всех бал. счетов клиента при блокировке одного"_qs, main);
    chbLockAllAccounts->setObjectName(u"chbLockAllAccounts"_qs);

    auto *pnlMain = new QWidget(main);
    auto *f = new QFormLayout(pnlMain);
    f->setContentsMargins(0, 0, 0, 0);
    f->addRow(u"Вид счёта:"_qs, cmbCategory);
    f->addRow(u"Номер счёта:"_qs, edName);
    f->addRow(u"Сумма на счету:"_qs, lblBalance);
    f->addRow(u"Валюта:"_qs, cmbCurrency);
    f->addRow(u"Договор:"_qs, contractRow);
    f->addRow(u"Оператор:"_qs, cmbOperator);
    f->addRow(u"Тип учёта:"_qs, cbAccountBalanceType);
    f->addRow(u"Тип счёта:"_qs, cbAccountType);
    auto *pnlCompany = new QWidget(main);
    auto *fc = new QFormLayout(pnlCompany);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->addRow(u"Компания:"_qs, cbCompany);
    fc->addRow(u"Филиал/реквизиты:"_qs, cbCompanyInfo);
    fc->addRow(chkChkBalance);
    fc->addRow(chbLockAllAccounts);
    pnlWireQty = new QWidget(main);
    pnlWireQty->setObjectName(u"pnlWireQty"_qs);
    auto *fq = new QFormLayout(pnlWireQty);
    fq->setContentsMargins(0, 0, 0, 0);
    edit(edQtyLimit, "edLimQty");
    fq->addRow(u"Огр. по стоим. (кредит):"_qs, edQtyLimit);
    pnlWireValDur = new QWidget(main);
    pnlWireValDur->setObjectName(u"pnlWireValDur"_qs);
    auto *fv = new QFormLayout(pnlWireValDur);
    fv->setContentsMargins(0, 0, 0, 0);
    edit(edLimVal, "edLimVal");
    edit(edLimDur, "edLimDur");
    combo(cbValUnits, "cbValUnits");
    cbValUnits->addItems({u"байт"_qs, u"кбайт"_qs, u"мбайт"_qs, u"гбайт"_qs});
    combo(cbDurUnits, "cbDurUnits");
    cbDurUnits->addItems({u"сек"_qs, u"мин"_qs, u"час"_qs});
    const auto pair = [pnl = pnlWireValDur](QLineEdit *E, QComboBox *U) {
        auto *w = new QWidget(pnl);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(E, 1);
        h->addWidget(U);
        return w;
    };
    fv->addRow(u"Огр. по трафику:"_qs, pair(edLimVal, cbValUnits));
    fv->addRow(u"Огр. по длительности:"_qs, pair(edLimDur, cbDurUnits));
    auto *pnlRemark = new QWidget(main);
    auto *fr = new QFormLayout(pnlRemark);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->addRow(u"Примечание:"_qs, edRemark);
    mv->addWidget(pnlMain);
    mv->addWidget(pnlCompany);
    mv->addWidget(pnlWireQty);
    mv->addWidget(pnlWireValDur);
    mv->addWidget(pnlRemark);
    mv->addStretch(1);
    pcPages->addTab(main, u"Счёт"_qs);
    v->addWidget(pcPages);
    OkCancel(this, v);

    connect(cmbCategory, &QComboBox::activated, this, [this] { GuardedCall([this] { UpdateCategoryControls(); }); });
    connect(sbDefault, &QToolButton::clicked, this, [this](bool Down) { GuardedCall([this, Down] { sbDefaultClick(Down); }); });
    connect(cbCompany, &QComboBox::activated, this, [this] { GuardedCall([this] { cbCompanyChange(); }); });
    // A unit change shows the record's limit again in the new unit; leaving an edit takes its value in.
    connect(cbValUnits, &QComboBox::activated, this, [this] { ShowLimit(false); });
    connect(cbDurUnits, &QComboBox::activated, this, [this] { ShowLimit(true); });
    const auto take = [this](bool ADuration) {
        QLineEdit *e = ADuration ? edLimDur : edLimVal;
        const TUpdUnitsType t = ADuration ? uutDuration : uutValue;
        const QVariant shown = e->text().trimmed().isEmpty() ? QVariant() : QVariant(e->text().trimmed().replace(u',', u'.'));
        const QVariant v = TBvxUnitsUpdater::Stored(shown, (ADuration ? cbDurUnits : cbValUnits)->currentIndex(), t);
        if (TbuField *f = FContainer ? FContainer->FindField(ADuration ? u"dur_limit" : u"val_limit") : nullptr) {
            if (v.isNull())
                f->SetAsVariant(FRecord, QVariant());
            else
                f->SetAsFloat(FRecord, v.toDouble());
        }
    };
    connect(edLimVal, &QLineEdit::editingFinished, this, [take] { take(false); });
    connect(edLimDur, &QLineEdit::editingFinished, this, [take] { take(true); });
    resize(460, 420);
}

QVariant TfrmClientAccount::Value(const char *Field) const
{
    TbuField *f = FContainer->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull(FRecord) ? f->AsVariant(FRecord) : QVariant();
}

void TfrmClientAccount::SetValue(const char *Field, const QVariant &V)
{
    if (TbuField *f = FContainer->FindField(QString::fromLatin1(Field)))
        f->SetAsVariant(FRecord, V);
}

void TfrmClientAccount::ShowLimit(bool ADuration)
{
    TbuField *f = FContainer->FindField(ADuration ? u"dur_limit" : u"val_limit");
    const QVariant stored = f && !f->IsNull(FRecord) ? QVariant(f->AsFloat(FRecord)) : QVariant();
    const QVariant shown = TBvxUnitsUpdater::Shown(stored, QVariant(),
                                                   (ADuration ? cbDurUnits : cbValUnits)->currentIndex(),
                                                   ADuration ? uutDuration : uutValue);
    (ADuration ? edLimDur : edLimVal)->setText(NumberText(shown));
}

void TfrmClientAccount::FillBranches()
{
    const QVariant keep = cbCompanyInfo->currentData();
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), QVariant());
    for (const TBranch &b : FBranches)
        if (b.CompanyId == 0 || FCompanyId == 0 || b.CompanyId == FCompanyId)
            cbCompanyInfo->addItem(b.Code, b.Id);
    SelectData(cbCompanyInfo, keep);
}

void TfrmClientAccount::cbCompanyChange()
{
    FCompanyId = cbCompany->currentData().toLongLong();
    FillBranches();
}

void TfrmClientAccount::Preload(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    FContainer = AContainer;
    FRecord = ARecord;
    FInserting = AContainer->UserEditMode() == uemInsert;
    FillFrom(cmbCategory, "account_cats", "account_cat", "name", false);
    FillFrom(cmbCurrency, "currencies", "currency", "currency", false);
    FillFrom(cmbOperator, "operators", "oper_code", "name", true);
    FillFrom(cbAccountType, "account_types", "account_type", "name", true);
    FillFrom(cbCompany, "companies", "company_id", "name", true);
    cbAccountBalanceType->clear();
    cbAccountBalanceType->addItem(QString(), QVariant());
    cbAccountBalanceType->addItem(u"текущий месяц"_qs, u"0"_qs);
    cbAccountBalanceType->addItem(u"предыдущий месяц"_qs, u"1"_qs);
    FBranches.clear();
    if (TbuDataContainer *c = CurrentDatabase() ? CurrentDatabase()->FindContainer(u"company_info"_qs) : nullptr) {
        c->SQLCheckUp(false, false);
        for (int i = 0; i < c->Records()->Count(); ++i) {
            TbuRecord r = c->Records()->At(i);
            FBranches << TBranch{c->FieldByName(u"company_info_id"_qs)->AsInt64(r), c->FieldByName(u"company_id"_qs)->AsInt64(r),
                                 c->FieldByName(u"code"_qs)->AsString(r)};
        }
    }
    cmbContract->clear();
    cmbContract->addItem(QString(), QVariant());
    for (const auto &k : TAccountLedger::ClientContracts(DB(), Value("client_id").toLongLong()))
        cmbContract->addItem(k.second, k.first);

    const auto text = [this](const char *Field) {
        TbuField *f = FContainer->FindField(QString::fromLatin1(Field));
        return f ? f->AsString(FRecord) : QString();
    };
    edName->setText(text("name"));
    edRemark->setText(text("remark"));
    edQtyLimit->setText(text("qty_limit"));
    cmbCategory->setCurrentIndex(qMax(0, cmbCategory->findData(text("account_cat"))));
    const int cur = cmbCurrency->findData(text("currency"));
    cmbCurrency->setCurrentIndex(cur >= 0 ? cur : qMax(0, cmbCurrency->findData(u"RUB"_qs)));
    lblBalance->setText(text("balance"));
    FOrigContractId = Value("contract_id").toLongLong();
    SelectData(cmbContract, Value("contract_id"));
    SelectData(cmbOperator, Value("oper_code"));
    SelectData(cbAccountBalanceType, Value("skip_ra_this_month"));
    SelectData(cbAccountType, Value("account_type"));
    FCompanyId = Value("company_id").toLongLong();
    SelectData(cbCompany, Value("company_id"));
    FillBranches();
    SelectData(cbCompanyInfo, Value("company_info_id"));
    // A user bound to a branch keeps it (and so its company).
    const bool boundToBranch = CurrentUserCompanyInfoId && CurrentUserCompanyInfoId() >= 1;
    cbCompanyInfo->setEnabled(!boundToBranch);
    chkChkBalance->setChecked(Value("chk_balance").toBool());
    chbLockAllAccounts->setChecked(Value("lock_all_accounts").toBool());
    chbLockAllAccounts->setEnabled(TbvxFeatures::IsFeatureEnabled(u"LOCK_ALL_ACCOUNTS"_qs));
    // The category and currency of an existing account cannot change.
    cmbCategory->setEnabled(FInserting);
    cmbCurrency->setEnabled(FInserting);

    // The limits in the units kept from the last time.
    TGlobalConfig *cfg = GlobalConfig();
    cbValUnits->setCurrentIndex(qBound(0, cfg ? cfg->ReadInteger(kCardSection, u"val_units"_qs, 0) : 0, 3));
    cbDurUnits->setCurrentIndex(qBound(0, cfg ? cfg->ReadInteger(kCardSection, u"dur_units"_qs, 0) : 0, 2));
    ShowLimit(false);
    ShowLimit(true);
    UpdateCategoryControls();

    // The account's custom parameters, when any are defined for accounts.
    const qint64 id = Value("account_id").toLongLong();
    if (!tsEntityParams) {
        tsEntityParams = new QWidget(pcPages);
        tsEntityParams->setObjectName(u"tsEntityParams"_qs);
        pcPages->addTab(tsEntityParams, u"Доп. параметры"_qs);
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
        if (FEntityParams) {
            if (id > 0)
                TEntityParamsEditor::Load(FEntityParams, id);
            else
                TEntityParamsEditor::Load(FEntityParams);
        }
        pcPages->setTabVisible(pcPages->indexOf(tsEntityParams), FEntityParams != nullptr);
    }
    // The pages of an account that exists already.
    if (id > 0 && !FInserting && !framePromises) {
        if (CurrentDatabase()->FindContainer(u"zntrs_acc_qty_lmt"_qs)) {
            frameCreditLimits = new TframeZntrsAccQtyLmt(pcPages);
            pcPages->addTab(frameCreditLimits, u"Кредитный лимит"_qs);
        }
        framePromises = new TframeAccountPromises(pcPages);
        pcPages->addTab(framePromises, u"Обещанные платежи"_qs);
        if (TframeNotifications::IsEnabled(noAccount)) {
            tsNotifications = new QWidget(pcPages);
            tsNotifications->setObjectName(u"tsNotifications"_qs);
            pcPages->addTab(tsNotifications, u"Оповещения"_qs);
            // Made on the first visit; its writes wait for the card's commit.
            OnFirstVisit(pcPages, tsNotifications, [this, id] {
                frameNotifications = TframeNotifications::CreateParented(this, tsNotifications, FContainer, FRecord, id,
                                                                         noAccount, QString(), true);
            });
        }
        if (CurrentDatabase()->FindContainer(u"accounts_services_log"_qs)
            && TbvxPermissions::Allow(u"accounts_services_log"_qs, avView, QString(), true)) {
            auto *page = new QWidget(pcPages);
            page->setObjectName(u"tsAccountsServicesLog"_qs);
            frameAccountsServicesLog = new TframeAccountsServicesLog(page);
            TswDataFrame::PlaceOn(frameAccountsServicesLog, page);
            frameAccountsServicesLog->SetParentId(id);
            pcPages->addTab(page, u"Лог удаления привязок услуг к счету"_qs);
            GuardedCall([this] {
                frameAccountsServicesLog->Init();
                frameAccountsServicesLog->Open();
                frameAccountsServicesLog->Refresh();
            });
        }
        tsHistory = new QWidget(pcPages);
        tsHistory->setObjectName(u"tsHistory"_qs);
        auto *hv = new QVBoxLayout(tsHistory);
        hv->setContentsMargins(0, 0, 0, 0);
        if (CreateChangeInfoFrame(this, tsHistory, FContainer, FRecord, {}, QString(), true))
            pcPages->addTab(tsHistory, u"Протокол"_qs);
        else {
            delete tsHistory;
            tsHistory = nullptr;
        }
        GuardedCall([this, id] {
            framePromises->SetParentId(id);
            if (frameCreditLimits)
                frameCreditLimits->SetAccountId(id);
        });
        resize(760, 460);
    }
    pcPages->setCurrentIndex(0);
}

void TfrmClientAccount::UpdateCategoryControls()
{
    const QString cat = cmbCategory->currentData().toString();
    if (!cat.isEmpty())
        SetValue("account_cat", cat);
    sbDefault->setVisible(cat == u"D");
    sbDefault->setEnabled(cat == u"D");
    SuggestFreeContract(cat, false);
    // Limits belong to the accounts that pay for services.
    const bool limits = cat == u"D" || cat == u"S" || cat == u"W";
    pnlWireQty->setVisible(limits);
    pnlWireValDur->setVisible(limits && (FContainer->FindField(u"val_limit"_qs) || FContainer->FindField(u"dur_limit"_qs)));
}

bool TfrmClientAccount::SuggestFreeContract(const QString &ACategory, bool AByButton)
{
    const bool required = TClientLookups::UsingBalAccountNeedsContract() && ACategory == u"D";
    if (!((required && FInserting && cmbContract->currentData().isNull()) || AByButton))
        return false;
    const qint64 free = TAccountLedger::FreeContract(DB(), Value("client_id").toLongLong());
    if (!AByButton) {
        SetValue("contract_id", free > 0 ? QVariant(free) : QVariant());
        SelectData(cmbContract, free > 0 ? QVariant(free) : QVariant());
        return true;
    }
    if (free > 0) {
        SelectData(cmbContract, free);
        return true;
    }
    InformationDlg(this, u"Не найдено свободных договоров"_qs, {bvx_mbOK});
    return false;
}

void TfrmClientAccount::sbDefaultClick(bool ADown)
{
    if (ADown) {
        FContractBeforeDefault = cmbContract->currentData().isNull() ? -1 : cmbContract->currentData().toLongLong();
        if (!SuggestFreeContract(cmbCategory->currentData().toString(), true))
            sbDefault->setChecked(false);
        return;
    }
    SelectData(cmbContract, FContractBeforeDefault < 0 ? QVariant() : QVariant(FContractBeforeDefault));
}

void TfrmClientAccount::Save()
{
    const QString limit = edQtyLimit->text().trimmed();
    QVariant limitValue;
    if (!limit.isEmpty())
        limitValue = AmountOrThrow(limit, u"Ограничение по стоимости должно быть числом"_qs);
    const QString cat = cmbCategory->currentData().toString();
    if (TClientLookups::UsingBalAccountNeedsContract() && cat == u"D" && cmbContract->currentData().isNull()) {
        cmbContract->setFocus();
        throw EbvxException(u"Поле \"Договор\" должно быть заполнено"_qs);
    }
    // The traffic and duration limits in their units; an empty edit is no limit, not 0.
    const auto limitOf = [](QLineEdit *E, QComboBox *U, TUpdUnitsType T, const QString &Error) {
        const QString t = E->text().trimmed().replace(u',', u'.');
        if (t.isEmpty())
            return QVariant();
        bool ok = false;
        const double x = t.toDouble(&ok);
        if (!ok || x < 0)
            throw EbvxException(Error);
        return TBvxUnitsUpdater::Stored(x, U->currentIndex(), T);
    };
    const QVariant valLimit = limitOf(edLimVal, cbValUnits, uutValue, u"Ограничение по трафику должно быть числом"_qs);
    const QVariant durLimit = limitOf(edLimDur, cbDurUnits, uutDuration, u"Ограничение по длительности должно быть числом"_qs);
    SetValue("name", NullIfEmpty(edName->text()));
    SetValue("remark", NullIfEmpty(edRemark->text()));
    SetValue("account_cat", cmbCategory->currentData());
    SetValue("currency", cmbCurrency->currentData());
    SetValue("qty_limit", limitValue);
    for (const auto &[field, v] : {std::pair{u"val_limit", valLimit}, std::pair{u"dur_limit", durLimit}})
        if (TbuField *f = FContainer->FindField(field)) {
            if (v.isNull())
                f->SetAsVariant(FRecord, QVariant());
            else
                f->SetAsFloat(FRecord, v.toDouble());
        }
    SetValue("contract_id", cmbContract->currentData());
    SetValue("oper_code", cmbOperator->currentData());
    SetValue("skip_ra_this_month", cbAccountBalanceType->currentData());
    SetValue("account_type", cbAccountType->currentData());
    SetValue("company_id", cbCompany->currentData());
    SetValue("company_info_id", cbCompanyInfo->currentData());
    SetValue("chk_balance", chkChkBalance->isChecked() ? 1 : 0);
    SetValue("lock_all_accounts", chbLockAllAccounts->isChecked() ? 1 : 0);
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteInteger(kCardSection, u"val_units"_qs, cbValUnits->currentIndex());
        cfg->WriteInteger(kCardSection, u"dur_units"_qs, cbDurUnits->currentIndex());
    }
    TEntityParamsEditor::Check(FEntityParams);
    const qint64 id = Value("account_id").toLongLong();
    bool dropLinks = false;
    if (!FInserting && id > 0 && TbvxGlobalParams::GetInteger(u"ask_dlt_srv_lnk_aft_chg_ac_cntr"_qs, 0) == 1
        && FOrigContractId != cmbContract->currentData().toLongLong())
        dropLinks = ConfirmationDlg(this, u"Удалить старые привязки услуг к балансовому счету (при смене договора)?"_qs,
                                    {bvx_mbOK, bvx_mbCancel})
                    == mrOk;
    // The links and the account in one transaction, or neither.
    TbuDBConnection *db = DB();
    try {
        if (dropLinks)
            TAccountLedger::DropServiceLinks(db, id);
        FRecord = FContainer->UserPost();
        // The parameters of the posted row, under the same commit.
        if (FEntityParams)
            TEntityParamsEditor::Save(FEntityParams, Value("account_id").toLongLong(), false);
        db->Commit();
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
}

void TfrmClientAccount::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ start balance

TfrmSetStartAccountBalance::TfrmSetStartAccountBalance(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmSetStartAccountBalance"_qs);
    setWindowTitle(u"Установка начального баланса"_qs);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edQty = new QLineEdit(this);
    edQty->setObjectName(u"edQty"_qs);
    edDate = new QDateEdit(this);
    edDate->setObjectName(u"edDate"_qs);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy"_qs);
    edDate->setDate(WorkDay());
    f->addRow(u"Начальная сумма:"_qs, edQty);
    f->addRow(u"Дата:"_qs, edDate);
    v->addLayout(f);
    OkCancel(this, v);
}

void TfrmSetStartAccountBalance::Preload(qint64 AAccountId)
{
    FAccountID = AAccountId;
    const TAccountLedger::TStartBalance b = TAccountLedger::StartBalance(DB(), AAccountId);
    edQty->setText(b.Amount);
    if (b.Date.isValid())
        edDate->setDate(b.Date);
}

void TfrmSetStartAccountBalance::Save()
{
    const QString amount = AmountOrThrow(edQty->text(), u"Укажите начальную сумму"_qs);
    TAccountLedger::SetStartBalance(DB(), FAccountID, amount, edDate->date());
}

void TfrmSetStartAccountBalance::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ manual charge

TfrmSetCharge::TfrmSetCharge(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmSetCharge"_qs);
    setWindowTitle(u"Начисление"_qs);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edSumm = new QLineEdit(this);
    edSumm->setObjectName(u"edSumm"_qs);
    lblCurrV = new QLabel(u"<>"_qs, this);
    lblCurrV->setObjectName(u"lblCurrV"_qs);
    auto *sum = new QHBoxLayout;
    sum->addWidget(edSumm, 1);
    sum->addWidget(lblCurrV);
    lblPrompt = new QLabel(u"(С плюсом - пополнение, с минусом - снятие)"_qs, this);
    lblPrompt->setObjectName(u"lblPrompt"_qs);
    QPalette pal = lblPrompt->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    lblPrompt->setPalette(pal);
    edDate = new QDateTimeEdit(this);
    edDate->setObjectName(u"edDate"_qs);
    edDate->setDisplayFormat(u"dd/MM/yyyy hh:mm:ss"_qs);
    edDate->setDateTime(QDateTime(WorkDay(), QTime::currentTime()));
    edRemark = new QPlainTextEdit(this);
    edRemark->setObjectName(u"edRemark"_qs);
    edRemark->setFixedHeight(60);
    f->addRow(u"Сумма:"_qs, sum);
    f->addRow(QString(), lblPrompt);
    f->addRow(u"Дата:"_qs, edDate);
    f->addRow(u"Примечание:"_qs, edRemark);
    v->addLayout(f);
    OkCancel(this, v);
}

void TfrmSetCharge::Preload(qint64 AAccountId, const QString &ACurrency)
{
    FAccountID = AAccountId;
    FCurrency = ACurrency;
    lblCurrV->setText(ACurrency);
}

void TfrmSetCharge::Save()
{
    const QString amount = AmountOrThrow(edSumm->text(), u"Укажите сумму начисления"_qs);
    if (edRemark->toPlainText().trimmed().isEmpty())
        throw EbvxException(u"Укажите примечание к начислению"_qs);
    TAccountLedger::SetCharge(DB(), FAccountID, amount, edDate->dateTime(), edRemark->toPlainText().trimmed());
}

void TfrmSetCharge::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ links with services

TfrmLinkAccountServices::TfrmLinkAccountServices(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmLinkAccountServices"_qs);
    setWindowTitle(u"Связать счёт с услугами"_qs);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(u"Услуги клиента, оплачиваемые со счёта:"_qs, this));
    lstServices = new QListWidget(this);
    lstServices->setObjectName(u"lstServices"_qs);
    v->addWidget(lstServices, 1);
    OkCancel(this, v);
    resize(480, 320);
}

void TfrmLinkAccountServices::Preload(qint64 AAccountId)
{
    FAccountID = AAccountId;
    lstServices->clear();
    for (const TAccountLedger::TServiceLink &l : TAccountLedger::ClientServices(DB(), AAccountId)) {
        auto *item = new QListWidgetItem(l.Linked ? u"%1   (приоритет %2)"_qs.arg(l.Name).arg(l.Priority) : l.Name, lstServices);
        item->setData(Qt::UserRole, l.ServiceId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(l.Linked ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmLinkAccountServices::Save()
{
    QList<qint64> ids;
    for (int i = 0; i < lstServices->count(); ++i)
        if (lstServices->item(i)->checkState() == Qt::Checked)
            ids << lstServices->item(i)->data(Qt::UserRole).toLongLong();
    TAccountLedger::LinkServices(DB(), FAccountID, ids);
}

void TfrmLinkAccountServices::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

void RegisterClientAccountsClasses()
{
    TbvxClassRegistry::Register<TframeClientAccounts>(QStringLiteral("TframeClientAccounts"));
}
