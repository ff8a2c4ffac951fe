// The balance accounts of a client (see the header).
#include "accounts/client_accounts.h"

#include "accounts/account_links.h"
#include "accounts/account_promises.h"

#include "accounts/data/account_ledger.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "accounts/contract_move.h"
#include "clientcard/data/client_lookups.h"
#include "shell/notification_panes.h"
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
#include "accounts/client_accounts_parts.h"

using namespace clientaccounts;

// ================================================================ the tab

TframeClientAccounts::TframeClientAccounts(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientAccounts2"));
    SetToolsVisibleOnCreate(true);
    // Each dialog sits behind a callable member that the action handlers invoke, so an opener can
    // be swapped without touching the handlers. The parent widget is looked up at call time. The
    // result is true only when the dialog was accepted, and the callers use that to decide whether
    // to reread.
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
    // Shows another instance of this frame inside a modal dialog and returns the id of its current
    // row. Cancelling gives 0, and so does accepting with no current row, because AccountIdOf
    // turns a null record into 0. acJoinExecute treats both as "nothing chosen".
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
    // The move dialog receives the container itself rather than an id, so the account to move has
    // to be put into edit mode in that container before this is called. acMoveAccountExecute does
    // that.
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
    // The mode travels as a plain int and is cast back to TJMode here. OpenJournal is the caller,
    // with jmAcSoper for the linked services and jmAOper for the combined journal.
    ShowModeJournal = [this](int Mode, const QList<qint64> &Ids) {
        return ShowOperJournal(qobject_cast<QWidget *>(parent()), TJMode(Mode), Ids);
    };
    ShowAlarms = [this](qint64 Id) { ShowSystemAlarms(qobject_cast<QWidget *>(parent()), u"A"_qs, Id); };
}

// Only stores the values; nothing is reread here. They take effect at the next refresh, and only
// in amSelectToLink mode with an account id above zero, so call this before Refresh.
void TframeClientAccounts::SetParentAccount(qint64 AClientId, const QString &ACurrency, const QString &ACategory,
                                             qint64 AAccountId)
{
    FParentClientId = AClientId;
    FParentCurrency = ACurrency;
    FParentCategory = ACategory;
    FParentAccountId = AAccountId;
}

// Asking again for the client already shown costs nothing once the data is loaded. The same client
// is still read when the data has not been loaded yet, and a new client is always read.
void TframeClientAccounts::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID && DataLoaded())
        return;
    FClientID = AClientID;
    Refresh();
}

// Without a client there is nothing to attach an account to, so every verb is refused before the
// inherited rights are asked.
bool TframeClientAccounts::Allow(TAllowVerb Verb)
{
    return FClientID > 0 && TswDataFrameWrapper::Allow(Verb);
}

// A null record gives 0, which the rest of the class reads as "no account". Callers may therefore
// pass CurrentRecord() without checking it first.
qint64 TframeClientAccounts::AccountIdOf(TbuRecord R) const
{
    return R ? Container()->FieldByName(u"account_id"_qs)->AsInt64(R) : 0;
}

// A null record gives an empty category, which equals none of the letters the actions compare
// with, so those comparisons fail quietly when there is no current row.
QString TframeClientAccounts::CategoryOf(TbuRecord R) const
{
    return R ? Container()->FieldByName(u"account_cat"_qs)->AsString(R) : QString();
}

bool TframeClientAccounts::OneRow() const
{
    // The const_cast is there because the record getters are not const. Zero selected rows also
    // passes as long as a row is current: a current row with 0 or 1 selected gives true, with 2
    // selected gives false.
    auto *self = const_cast<TframeClientAccounts *>(this);
    return self->CurrentRecord() && self->SelectedRecords().size() <= 1;
}

// The helper undoes its joins on the accounts' clone, which Done frees after this.
void TframeClientAccounts::DoDone()
{
    FChildFields.reset();
    TswDataFrameWrapper::DoDone();
}

void TframeClientAccounts::DoInit()
{
    // A container set beforehand is kept. Otherwise the frame works on its own clone of the
    // accounts container, to which the refresh later adds this frame's conditions and bind
    // variables.
    if (!Container())
        if (TbuDataContainer *a = CurrentDatabase()->FindContainer(u"accounts"_qs))
            SetContainerAsClone(a, QString(), u"_tab"_qs);
    TswDataFrameWrapper::DoInit();
    // The choosers stop here, so the actions, the period selectors, the filter and the links panel
    // are created for the tab only. That is why DoLoadState, DoSaveState, ApplyPeriod, UpdateLinks
    // and DoRefresh test those members before using them.
    if (FMode != amDefault) {
        tbData->hide();
        return;
    }
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    AllowActions({acView}, true, false);
    // Several rows may be selected for the journals, which take a list of ids. Actions that work
    // on one account test OneRow in their OnUpdate instead.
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
        // Starts from the general conditions and is then narrowed by every affected row: two S
        // accounts leave the action enabled, while one S and one D disable it. With no selection
        // the current row stands in for it.
        bool all = DataLoaded() && CurrentRecord() && TbvxPermissions::Allow(u"soper"_qs, avView, QString(), true);
        std::vector<TbuRecord> rows = SelectedRecords();
        if (rows.empty() && CurrentRecord())
            rows.push_back(CurrentRecord());
        for (TbuRecord r : rows)
            all = all && CategoryOf(r) == u"S";
        // Visibility takes part because DoRefresh hides this action when the loaded list holds no
        // S account, and a hidden action must not stay enabled.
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
        // CanMoveAccount stands last on purpose. It may query the database, and the short-circuit
        // keeps that query from running when the row count or the right already rules the move
        // out.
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
        // Read before OneRow is tested, which works because CategoryOf accepts a null record. A
        // starting balance is offered for categories S and D only.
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
    // The helper works on this frame's container, so it is created after the container has been
    // set, and DoDone releases it before the inherited clean-up.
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
    // "All" is a permitted choice here, and ApplyPeriod turns the open ends it gives into null
    // dates. The month is only the initial value; DoLoadState may replace it with the stored one.
    FBalancePeriod->SetCanSelectAll(true);
    FBalancePeriod->SetPeriod(pdMonth);
    // Assigned after SetPeriod, so setting the initial month does not start a refresh while the
    // frame is still being built.
    FBalancePeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { Refresh(); }); };
    auto *bars = new QWidget(this);
    bars->setObjectName(u"pnlBars"_qs);
    auto *h = new QHBoxLayout(bars);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(tbActions);
    h->addWidget(tbBalancePeriod);
    h->addStretch(1);
    // Position 0 puts the bars on top. The filter panel is inserted at position 1 below and the
    // links panel is appended at the end, so these insertions depend on their order.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(0, bars);

    // The category menu.
    FsAccType = u"Вид счёта"_qs;
    smiAccTypes = new QMenu(FsAccType, this);
    smiAccTypes->setObjectName(u"smiAccTypes"_qs);
    // constFirst must not be called on an empty list, hence the test. A null "before" makes
    // insertAction append, so the menu lands in the toolbar either way.
    tbData->insertAction(tbData->actions().isEmpty() ? nullptr : tbData->actions().constFirst(), smiAccTypes->menuAction());

    // The filter panel: read at a refresh, and only while it is shown.
    dckPnlFilter = new QGroupBox(u"Фильтр"_qs, this);
    dckPnlFilter->setObjectName(u"dckPnlFilter"_qs);
    auto *fl = new QHBoxLayout(dckPnlFilter);
    fl->setContentsMargins(4, 2, 4, 2);
    cmbPeriodBy = new QComboBox(dckPnlFilter);
    cmbPeriodBy->setObjectName(u"cmbPeriodBy"_qs);
    // The item data, not the index, tells FilterConditions which date to use: 1 stands for the
    // creation date and 2 for the change date. The stored state, however, keeps the index, so
    // reordering the items would change the meaning of saved settings.
    cmbPeriodBy->addItem(u"Период создания с"_qs, 1);
    cmbPeriodBy->addItem(u"Период изменения с"_qs, 2);
    fl->addWidget(cmbPeriodBy);
    auto *periodBar = new QToolBar(dckPnlFilter);
    periodBar->setObjectName(u"tbCreatePeriod"_qs);
    // Unlike the balance period, this selector has no OnChange handler. A new creation period is
    // applied at the next refresh, together with the other filter fields.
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
    // Showing the panel has to fill it at once, because UpdateLinks skips its work while the
    // button is off and the current row may have changed in the meantime.
    connect(tbxLinks, &QAction::toggled, this, [this](bool On) {
        dckPnlLinks->setVisible(On);
        GuardedCall([this] { UpdateLinks(); });
    });
    // The handler already installed on the grid is kept and called first; replacing it outright
    // would drop whatever the grid already does on a row change.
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
    // Qt::WidgetShortcut limits a key to the widget that owns the action, so the actions are added
    // to the grid itself and their keys work only while the grid has the focus.
    for (TbvxAction *a : {acRegPayment, acRegPayments, acCreateClaim, acRegDebit}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        vstData->addAction(a);
        FActions.push_back(a);
    }
    AllowActions({acRegPayment, acRegPayments, acCreateClaim}, false);
    // Visibility follows the allowed list set just above, so an action that the list excludes also
    // disappears from the menus it was added to.
    for (TbvxAction *a : {acRegPayment, acRegPayments, acCreateClaim})
        a->setVisible(IsActionAllowed(a, false));
    acRegDebit->setVisible(false);
    if (pmData) {
        // value(0) returns null for an empty menu, and insertAction with null appends, so this
        // puts the payment submenu first without a separate case for an empty menu.
        pmData->insertAction(pmData->actions().value(0), smiRegPayments->menuAction());
        pmData->addSeparator();
        pmData->addAction(acCreateClaim);
    }
    ApplyPaymentShortcuts();

    // The default handler is copied before it is replaced, so a plain double click still reaches
    // it. Only a click with Ctrl held goes to DoubleClick.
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
        // The enabled state is only as fresh as the last OnUpdate, so it is recomputed before
        // being trusted. If the journal is not available for the current row, the click falls
        // through to the ordinary double-click action.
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
    // A missing configuration counts as "not swapped". Unswapped, F4 belongs to acRegPayment and
    // Shift+F4 to acRegPayments; with use_reg_acc_payments on, the two keys change places.
    const bool swap = GlobalConfig() && GlobalConfig()->ReadBoolean(u"setup"_qs, u"use_reg_acc_payments"_qs, false);
    // Keys put away while the grid has no focus are put back for the change, so that the saved
    // set holds the new keys.
    const bool wasOff = ShortCutsDisabled();
    if (wasOff)
        EnableShortCuts(true);
    acRegPayment->setShortcut(swap ? QKeySequence(Qt::SHIFT | Qt::Key_F4) : QKeySequence(Qt::Key_F4));
    acRegPayments->setShortcut(swap ? QKeySequence(Qt::Key_F4) : QKeySequence(Qt::SHIFT | Qt::Key_F4));
    // Restores the state found on entry. Without it the keys would stay active although the grid
    // has no focus.
    if (wasOff)
        EnableShortCuts(false);
}

// The document and both flags are stored before the mode changes and the list is read, because
// DoRefresh builds its conditions from them. They matter only when no parent account is set, since
// that branch is tested first.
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
    // setChecked emits toggled only when the value changes, and the connected handler then shows
    // or hides the panel, so the panel needs no separate call here.
    if (tbxLinks)
        tbxLinks->setChecked(GlobalReadBoolean(SectionName(), u"dckPnlLinks"_qs, true));
    if (FMode == amDefault && tbxFilter) {
        const QString section = SectionName();
        FCreatePeriod->LoadState(section, u"create_period"_qs);
        FBalancePeriod->LoadState(section, u"balance_period"_qs);
        tbxFilter->setChecked(GlobalReadBoolean(section, u"dckPnlFilter"_qs, true));
        const int by = GlobalReadInteger(section, u"cmbPeriodBy"_qs, cmbPeriodBy->currentIndex());
        // The stored index is taken only if the box still has such an item. With two items 0 and 1
        // are accepted, while -1 or 2 leaves the current choice.
        if (by >= 0 && by < cmbPeriodBy->count())
            cmbPeriodBy->setCurrentIndex(by);
        // A category code is one character, here as in SetCurrentAccCat, so a longer stored string
        // is cut to its first. It is read before BuildCategoryMenu, which needs it to put the
        // chosen category into the menu title.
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
    // Only the tab has these controls. The name, the currency and the balance limits of the filter
    // are not stored, so they start empty in a new tab.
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

// Fills the category menu and, further down, the currency box of the filter. It starts by clearing
// both, so it can be run again without doubling the entries, but a rerun puts the currency back to
// "all".
void TframeClientAccounts::BuildCategoryMenu()
{
    smiAccTypes->clear();
    smiAccTypes->setTitle(FsAccType);
    const auto add = [this](const QString &Caption, const QString &Code) {
        QAction *a = smiAccTypes->addAction(Caption);
        // The code is kept as the action's data because the caption is only for display.
        // SetCurrentAccCat finds the entry again by this data.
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
        // Pairs compare by their first member and then by the second, so the entries are ordered
        // by name, and equal names by code.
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
        // The code is both caption and data. The first entry has no data, and FilterConditions
        // tests for an index above 0 to leave the currency out.
        for (const QString &c : codes)
            cmbCurrency->addItem(c, c);
    }
    cmbCurrency->setCurrentIndex(0);
}

void TframeClientAccounts::SetCurrentAccCat(const QString &ACode)
{
    FCurrentAccCat = ACode.left(1);
    // The title goes back to the general caption first, so an empty code or one without a menu
    // entry ends with that caption and not with the previous category's name.
    smiAccTypes->setTitle(FsAccType);
    for (QAction *a : smiAccTypes->actions())
        if (!FCurrentAccCat.isEmpty() && a->data().toString() == FCurrentAccCat)
            smiAccTypes->setTitle(a->text());
    Refresh();
}

void TframeClientAccounts::FilterConditions(QStringList &AWhere)
{
    TbuDataContainer *c = Container();
    // Applied ahead of the panel test because the category is chosen in the menu: it keeps
    // filtering when the filter panel is hidden, while all conditions below it do not.
    if (!FCurrentAccCat.isEmpty())
        AWhere << c->BindEqual(c->FieldByName(u"account_cat"_qs), FCurrentAccCat);
    if (!tbxFilter || !tbxFilter->isChecked())
        return;
    const bool changed = cmbPeriodBy->currentData().toInt() == 2;
    const TDateTime from = FCreatePeriod->DateFrom(), to = FCreatePeriod->DateTo();
    // Zero marks an open end. Two open ends mean "all" and add no condition; one given date is
    // enough to filter.
    if (from != 0 || to != 0)
        AWhere << c->BindBetween(c->FieldByName(changed ? u"update_dt"_qs : u"create_dt"_qs), from, to);
    // Amounts bind as exact text; one the program cannot read leaves its bound out.
    TbuField *balance = c->FieldByName(u"balance"_qs);
    // The number is bound as text and cast to numeric by the server, so it never passes through a
    // floating-point value. An empty or unreadable field adds neither the variable nor the
    // condition, and the two bounds work independently.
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
        // The typed text goes in as a bound mask and not as part of the SQL. One variable serves
        // both comparisons, the remark and, where the container has that field, the name.
        c->BindVariables()->Add(u"search"_qs, QVariant(PrepareLikeMask(name, true, false, u'\\', QChar(1))));
        QString cond = MakeLikeChr1Condition(u"upper("_qs + c->FieldByName(u"remark"_qs)->SQLName() + u')', u":search"_qs);
        if (TbuField *n = c->FindField(u"name"))
            cond += u" or "_qs + MakeLikeChr1Condition(u"upper("_qs + n->SQLName() + u')', u":search"_qs);
        // The parentheses are essential: DoRefresh joins the conditions with "and", which binds
        // tighter than "or". Without them, "client and remark or name" would bring in accounts of
        // other clients whose name matches.
        AWhere << u'(' + cond + u')';
    }
}

void TframeClientAccounts::UpdateLinks()
{
    if (!frameAccountLinks || !tbxLinks->isChecked())
        return;
    // There may be no current row. The panel then gets id 0 and an empty category instead of
    // keeping the links of the previous account. The caption is read after the refresh because it
    // is taken from the refreshed frame.
    TbuRecord r = CurrentRecord();
    frameAccountLinks->SetAccount(AccountIdOf(r), CategoryOf(r));
    frameAccountLinks->Refresh();
    dckPnlLinks->setTitle(frameAccountLinks->GetCaption());
}

void TframeClientAccounts::ApplyPeriod()
{
    TbuDataContainer *c = Container();
    // Clears the variables of the previous query, so this method has to run before any condition
    // is bound. Called later, it would remove values that the new conditions refer to.
    c->ClearBindVars();
    // A chooser has no period selector, so its query is prepared with the period switched off.
    if (FMode != amDefault || !FBalancePeriod) {
        TAccountLedger::ApplyBalancePeriod(c, false, {}, {});
        return;
    }
    QVariant from, to;
    FBalancePeriod->GetPeriod(from, to);
    // An open end is passed on as an invalid QDateTime. A given start is cut to midnight of its
    // day, and a given end goes through PeriodEnd, so the times stored in the selector do not
    // matter.
    TAccountLedger::ApplyBalancePeriod(c, true, from.isNull() ? QDateTime() : QDateTime(from.toDateTime().date(), QTime(0, 0)),
                                       to.isNull() ? QDateTime() : TAccountLedger::PeriodEnd(to.toDateTime().date()));
}

void TframeClientAccounts::Normalize(TbuRecord R)
{
    TbuDataContainer *c = Container();
    // The query reports a missing limit through a separate flag. When the flag is 1, whatever
    // stands in the value column is replaced with null, so that no limit is not shown as a number;
    // the duration limit below is treated alike.
    if (c->FieldByName(u"val_is_null"_qs)->AsInt64(R) == 1)
        c->FieldByName(u"val_limit"_qs)->SetAsVariant(R, QVariant());
    if (c->FieldByName(u"dur_is_null"_qs)->AsInt64(R) == 1)
        c->FieldByName(u"dur_limit"_qs)->SetAsVariant(R, QVariant());
    // These two balances are kept for category S only. For the others the columns are blanked
    // rather than showing the value that the query returned.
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

// The list is reread only when the journal dialog reports true, and with no selected or current
// account the journal is not opened at all.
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
    // Forgets the cached answer of CanMoveAccount, since operations may have been added or removed
    // since it was asked. The next check queries the database again.
    FMoveCheckedId = 0;
    // Each mode adds its own conditions to this list. A mode whose input is still missing, such as
    // a tab without a client, adds none, and that is recognised below.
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
        // Without this condition the accounts of every client are offered; the list is then
        // grouped by client further down to keep them apart.
        if (!FAnyClient)
            where << c->BindEqual(c->FieldByName(u"client_id"_qs), FPaymentRecord.ClientId);
        where << c->BindEqual(c->FieldByName(u"currency"_qs), FPaymentRecord.Currency);
        // Leaves out the account the document already belongs to. A document without an account
        // has nothing to exclude, hence the test for an id above zero.
        if (FNotSameAccount && FPaymentRecord.AccountId > 0)
            where << c->BindValue(c->FieldByName(u"account_id"_qs), bcoNotEq, u"not_account_id"_qs,
                                  FPaymentRecord.AccountId);
    }
    // An empty list must not reach the query, because no condition would mean every account in the
    // database. The rows are dropped instead.
    if (where.isEmpty()) {
        c->Clear();
    } else {
        c->SQLCheckUp(true, true, where.join(u" and "_qs));
        bool service = false;
        for (int i = 0; i < c->Records()->Count(); ++i) {
            // Done right after the read and before the nodes are built, so the grid never shows
            // the raw flag-driven values.
            Normalize(c->Records()->At(i));
            service = service || CategoryOf(c->Records()->At(i)) == u"S";
        }
        // The service journal is offered while the list holds a service account; an empty list
        // leaves it as it was.
        if (acOpersAccount && c->Records()->Count() > 0)
            acOpersAccount->setVisible(service);
    }
    // The records were replaced, so the grid's nodes are rebuilt before grouping and before the
    // inherited refresh.
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    // Accounts of every client are told apart by their client.
    if (FHasPaymentDoc && FAnyClient && Wrapper() && !where.isEmpty())
        Wrapper()->GroupByField(u"client_id"_qs, false);
    TswDataFrameWrapper::DoRefresh();
    // Runs last because the current row may differ after the refresh, and the links must match the
    // row now shown.
    UpdateLinks();
}

void TframeClientAccounts::ReReadCurrent()
{
    TbuDataContainer *c = Container();
    // The id is taken before the query because the record itself may be replaced by it. The
    // condition names only the account, without the filter, so an account that no longer matches
    // the filter after an edit stays visible until the next full refresh.
    const qint64 id = AccountIdOf(CurrentRecord());
    if (id <= 0)
        return;
    ApplyPeriod();
    // The row is replaced in place by its key, with the period's columns.
    c->SQLCheckUp(true, true, c->BindEqual(c->FieldByName(u"account_id"_qs), id), TSQLQueryOptions(sqoAppend) | sqoCheckPrimary);
    TbuRecord r = nullptr;
    // The row is looked up again by id instead of reusing the old record. It arrives as the query
    // returned it, so it has to be normalized like the rows of a full refresh.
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
    // Loaded rows are searched first and the database only when the account is not among them, for
    // instance when the current filter leaves out an account that was just created. If neither
    // finds it, the user hears a beep and the selection stays.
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
    // Read before UserInsert, while the current row is still the one the user stood on. A new
    // account starts with that row's category: on a D row it begins as D, on an empty list as S.
    const QString cat = CategoryOf(CurrentRecord());
    TbuRecord r = c->UserInsert();
    qint64 id = 0;
    try {
        c->FieldByName(u"client_id"_qs)->SetAsVariant(r, FClientID);
        c->FieldByName(u"account_cat"_qs)->SetAsVariant(r, cat.isEmpty() ? u"S"_qs : cat);
        if (!ShowCard(c, r)) {
            // The card may already have ended the edit itself, so cancelling is done only if the
            // container is still in an edit mode. The same test is repeated for exceptions, so a
            // failing card does not leave a half-made row behind.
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
    // The refresh rebuilds the records, so the new row is carried over by its id and selected
    // again afterwards.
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
    // One row is enough after an edit: rereading it keeps the rest of the list and the user's
    // position, which a full refresh might change.
    ReReadCurrent();
}

void TframeClientAccounts::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    const QString name = c->FieldByName(u"name"_qs)->AsString(cur);
    // Two questions may follow one another: this one for every account, and a second one only if
    // the account has operations. Refusing either leaves the account untouched.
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
    // The source's id and currency are copied at the start, since they are needed for the
    // chooser's conditions and again for the join itself.
    const qint64 from = AccountIdOf(r);
    const QString currency = c->FieldByName(u"currency"_qs)->AsString(r);
    auto chooser = std::make_unique<TframeClientAccounts>(nullptr);
    // The mode is set before Init because DoInit branches on it, and the parent account before
    // Refresh because DoRefresh filters by it. In another order the chooser would come up as a
    // full tab or with an empty list.
    chooser->PreInit(amSelectToLink);
    chooser->SetParentAccount(FClientID, currency, CategoryOf(r), from);
    chooser->Init();
    chooser->Open();
    chooser->Refresh();
    // Checked before the dialog opens, so a client with no other account of the same currency and
    // category gets a message instead of an empty list.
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
    // The order of the arguments sets the direction: the operations of the first account move to
    // the second, and the first one is deleted.
    TAccountLedger::Join(DB(), from, to);
    Refresh();
    GoToAccount(to);
}

bool TframeClientAccounts::CanMoveAccount(TbuRecord R)
{
    const qint64 id = AccountIdOf(R);
    if (id <= 0)
        return false;
    // One answer is remembered for the last account asked about. OnUpdate of the move action calls
    // this repeatedly, and without the cache each call would run a query for the same row.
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
    // The condition is tested again here and not only in OnUpdate, so an account that fails the
    // check never enters edit mode.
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
    // The edit served only to hand the row to the dialog, so it is ended whatever the outcome.
    // After a successful move the refresh brings the new state from the database, where the
    // account may no longer belong to this client.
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
    // Collects the selected accounts, or the current one if none is selected, just as
    // SelectedAccountIds does. This journal goes through ShowJournal, whose mode is fixed, and not
    // through OpenJournal.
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

void RegisterClientAccountsClasses()
{
    // The frame is registered under its class name as text, so that string has to stay the same
    // for lookups by name. Call this function before the class is needed from the registry.
    TbvxClassRegistry::Register<TframeClientAccounts>(QStringLiteral("TframeClientAccounts"));
    // The move of a contract or an account to another client, which the contracts list offers too.
    RegisterContractMoveClasses();
}
