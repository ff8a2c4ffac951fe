// The cashier's accounts tab (see the header).
#include "accounts_tab.h"

#include "claim_commands.h"
#include "data/finance_queries.h"
#include "parameters/extra_columns.h"
#include "parameters/custom_params.h"
#include "ui/actions.h"
#include "payments/claim_editor.h"
#include "payments/data/claims.h"
#include "payments/data/payment_routines.h"
#include "payments/payment_dialogs.h"
#include "payments/reg_payment.h"
#include "accounts/client_accounts.h"
#include "clientcard/all_clients.h"
#include "accounts/data/account_ledger.h"
#include "list_helpers.h"
#include "ui/message_dialog.h"
#include "ui/auto_edit.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "accounts/account_links.h"
#include "containers/search_masks.h"
#include "ui/period_selector.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "data/finance_queries.h"
#include "base/global_config.h"
#include "session/session.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QFont>
#include <QTimer>

#include <climits>
#include <utility>
#include <QVBoxLayout>

#include "payments/data/payment_files.h"

// Lists a client's balance accounts with balance and period turnover, runs the money commands on
// the selected one, and in a second mode serves as an account chooser. Refresh is the hub: it
// reads the extra columns first, then the accounts, drops those outside FilteredIds, and lets
// FillRow write the rows. FillRow hides the account id and category in the name cell, which the
// selection, the command states and the join read back. In chooser mode Refresh hands over to
// ChooserRefresh, so PreInit must come before a SetParent call or SetPaymentDocRecord. The
// commands open dialogs through replaceable callbacks and report changes through OnPaid.
QString FinanceMoneyText(const QString &ADecimal)
{
    // Text that is not an exact decimal comes back unchanged, so a caller sees the original value
    // instead of an invented amount.
    const std::optional<QString> d = ExactDecimalText(ADecimal);
    if (!d)
        return ADecimal;
    QString t = *d;
    // The sign is taken off first and the digits are handled as text, so there is no floating
    // point error and rounding goes away from zero: "-1234.565" becomes "-1 234,57".
    const bool neg = t.startsWith(u'-');
    if (neg)
        t.remove(0, 1);
    QString whole = t.section(u'.', 0, 0), frac = t.section(u'.', 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Only the third decimal decides the rounding. The digits kept are the whole part plus exactly
    // two decimals, padded with zeros, so "7.5" gives "750" and the last two characters are always
    // the fraction.
    const bool up = frac.size() > 2 && frac[2] >= u'5';
    QString digits = whole + (frac + QStringLiteral("00")).left(2);
    if (up) {
        // The carry runs from the right over the nines. For "9.995" the digits "999" turn into
        // "000", the index falls below zero and a leading 1 makes "1000", which reads as "10,00".
        int i = int(digits.size()) - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    whole = digits.left(digits.size() - 2);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // A separator goes in wherever the number of digits still to come is a multiple of three:
        // in "1234567" before the digits at index 1 and index 4, giving "1 234 567". The test on i
        // keeps one from leading the text.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += whole[i];
    }
    // An amount that rounds to nothing loses its minus, so "-0.004" shows as "0,00". FillRow
    // relies on this, because it paints red whatever text starts with a minus.
    const bool zero = digits.count(u'0') == digits.size();
    return (neg && !zero ? QStringLiteral("-") : QString()) + grouped + u',' + digits.right(2);
}

// Builds both modes at once; PreInit later hides what a chooser does not need. A null connection
// falls back to the current one. The dialogs are kept in function members set here, so a command's
// logic can run with another function put in the dialog's place.
TframeFinanceAccounts::TframeFinanceAccounts(QWidget *Parent, TbuDBConnection *ADB)
    : QWidget(Parent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("frameClientAccounts2"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    tbActions = new QToolBar(this);
    tbActions->setObjectName(QStringLiteral("tbActions"));
    acRegPayment = tbActions->addAction(QStringLiteral("Оплатить..."));
    acRegPayment->setObjectName(QStringLiteral("acRegPayment"));
    acRegPayment->setToolTip(QStringLiteral("Ввод платежа по выбранному счёту"));
    acRegAccPayments = tbActions->addAction(QStringLiteral("Оплатить все..."));
    acRegAccPayments->setObjectName(QStringLiteral("acRegAccPayments"));
    acRegAccPayments->setToolTip(QStringLiteral("Ввод платежей по нескольким балансовым счетам клиента"));
    acRegDebit = tbActions->addAction(QStringLiteral("Возвратить..."));
    acRegDebit->setObjectName(QStringLiteral("acRegDebit"));
    acRegDebit->setToolTip(QStringLiteral("Зарегистрировать возврат средств"));
    acCreateClaim = tbActions->addAction(QStringLiteral("Создать претензию..."));
    acCreateClaim->setObjectName(QStringLiteral("acCreateClaim"));
    acCreateClaim->setToolTip(QStringLiteral("Создать претензию по долгу на бал. счете"));
    // Actions made here belong to the tab and to no toolbar yet. Several of them, such as acJoin
    // and acMoveAccount, are reached only through the grid's context menu.
    const auto make = [this](const char *AName, const QString &ACaption, const QString &AHint) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint.isEmpty() ? ACaption : AHint);
        return a;
    };
    acSetCharge = make("acSetCharge", QStringLiteral("Начислить"), QString());
    acSetBalance = make("acSetBalance", QStringLiteral("Установить баланс"), QStringLiteral("Установить начальный баланс"));
    acLink = make("acLink", QStringLiteral("Связать"), QStringLiteral("Связать счёт с услугами"));
    acJoin = make("acJoin", QStringLiteral("Объединить"),
                  QStringLiteral("Объединить счет с другим балансовым счетом (при этом сам счет удаляется и все его "
                                 "операции переносятся на выбранный счет)"));
    acMoveAccount = make("acMoveAccount", QStringLiteral("Перенести..."), QStringLiteral("Перенести бал. счет другому клиенту"));
    acOpers = make("acOpers", QStringLiteral("Журнал балансового счета..."),
                   QStringLiteral("Показать журнал операций по выбранному балансовому счёту (без операций по услугам)"));
    acOpersAccount = make("acOpersAccount", QStringLiteral("Журнал операционного счета..."),
                          QStringLiteral("Показать журнал операций по связанным услугам"));
    acAOpers = make("acAOpers", QStringLiteral("Журнал операций..."),
                    QStringLiteral("Показать сводный журнал операций (вместе с операциями по услугам) по выбранному "
                                   "балансовому счёту"));
    acSystemAlarms = make("acSystemAlarms", QStringLiteral("Cистемные события..."),
                          QStringLiteral("системные события по данному бал. счету"));
    tbActions->addAction(acAOpers);
    tbActions->addSeparator();
    // The account's data commands beside the period.
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->addAction(acSetCharge);
    tbData->addAction(acSetBalance);
    tbData->addAction(acLink);
    tbData->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    bar->addWidget(tbData);
    acView = make("acView", QStringLiteral("Просмотреть"), QStringLiteral("Просмотреть запись"));
    tbActions->addAction(acView);
    acRefresh = tbActions->addAction(QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh2"));
    // The commands on a row of their own, the period under them.
    v->addWidget(tbActions);
    tbBalancePeriod = new QToolBar(this);
    tbBalancePeriod->setObjectName(QStringLiteral("tbBalancePeriod"));
    tbBalancePeriod->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *lblBalancePeriod = new QLabel(QStringLiteral("Отчётный период"), tbBalancePeriod);
    lblBalancePeriod->setToolTip(QStringLiteral("Указанный период используется для подсчёта баланса"));
    tbBalancePeriod->addWidget(lblBalancePeriod);
    FBalancePeriod = new TswTBPeriod(tbBalancePeriod);
    FBalancePeriod->SetCanSelectAll(true);
    FBalancePeriod->SetPeriod(pdMonth);
    bar->addWidget(tbBalancePeriod);
    bar->addStretch(1);
    v->addLayout(bar);

    // "Вид счёта": a kind of account or all of them.
    smiAccTypes = new QMenu(FsAccType, this);
    smiAccTypes->setObjectName(QStringLiteral("smiAccTypes"));
    // The menu goes in before the first action of the toolbar, so the account kind stands to the
    // left of the data commands added above.
    tbData->insertAction(tbData->actions().isEmpty() ? nullptr : tbData->actions().constFirst(), smiAccTypes->menuAction());

    // The filter panel restricts the list only while it is shown.
    dckPnlFilter = new QGroupBox(QStringLiteral("Фильтр"), this);
    dckPnlFilter->setObjectName(QStringLiteral("dckPnlFilter"));
    // The dates on the first line, the values on the second.
    auto *fl = new QGridLayout(dckPnlFilter);
    fl->setContentsMargins(4, 2, 4, 2);
    auto *dates = new QHBoxLayout;
    cmbPeriodBy = new QComboBox(dckPnlFilter);
    cmbPeriodBy->setObjectName(QStringLiteral("cmbPeriodBy"));
    cmbPeriodBy->addItem(QStringLiteral("Период создания с"));
    cmbPeriodBy->addItem(QStringLiteral("Период изменения с"));
    dates->addWidget(cmbPeriodBy);
    auto *periodBar = new QToolBar(dckPnlFilter);
    periodBar->setObjectName(QStringLiteral("tbCreatePeriod"));
    periodBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    FCreatePeriod = new TswTBPeriod(periodBar);
    FCreatePeriod->SetCanSelectAll(true);
    FCreatePeriod->SetPeriod(pdAll);
    dates->addWidget(periodBar);
    dates->addStretch(1);
    fl->addLayout(dates, 0, 0);
    auto *values = new QHBoxLayout;
    values->addWidget(new QLabel(QStringLiteral("Название:"), dckPnlFilter));
    edName = new QLineEdit(dckPnlFilter);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(140);
    values->addWidget(edName, 1);
    values->addWidget(new QLabel(QStringLiteral("Валюта:"), dckPnlFilter));
    cmbCurrency = new QComboBox(dckPnlFilter);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    values->addWidget(cmbCurrency);
    values->addWidget(new QLabel(QStringLiteral("Баланс от"), dckPnlFilter));
    edQtyFrom = new QLineEdit(dckPnlFilter);
    edQtyFrom->setObjectName(QStringLiteral("edQtyFrom"));
    edQtyFrom->setMinimumWidth(70);
    edQtyFrom->setMaximumWidth(90);
    values->addWidget(edQtyFrom);
    values->addWidget(new QLabel(QStringLiteral("до"), dckPnlFilter));
    edQtyTo = new QLineEdit(dckPnlFilter);
    edQtyTo->setObjectName(QStringLiteral("edQtyTo"));
    edQtyTo->setMinimumWidth(70);
    edQtyTo->setMaximumWidth(90);
    values->addWidget(edQtyTo);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), dckPnlFilter);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setDefault(true);
    values->addWidget(btnRefresh);
    fl->addLayout(values, 1, 0);
    v->addWidget(dckPnlFilter);
    tbxFilter = tbActions->addAction(QStringLiteral("Фильтр"));
    tbxFilter->setObjectName(QStringLiteral("tbxFilter"));
    tbxFilter->setToolTip(QStringLiteral("Отобразить/скрыть фильтр"));
    tbxFilter->setCheckable(true);
    // Checked before the signal is connected, so setting the initial state does not call the slot;
    // the panel is visible by default and the two already agree.
    tbxFilter->setChecked(true);
    connect(tbxFilter, &QAction::toggled, dckPnlFilter, &QWidget::setVisible);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    for (QLineEdit *e : {edName, edQtyFrom, edQtyTo})
        connect(e, &QLineEdit::returnPressed, this, [this] { Refresh(); });

    // The chooser's search over every client's accounts (hidden in the client tab).
    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto *sl = new QHBoxLayout(pnlSearch);
    sl->setContentsMargins(4, 2, 4, 2);
    sl->addWidget(new QLabel(QStringLiteral("Поиск:"), pnlSearch));
    edSearch = new QLineEdit(pnlSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("номер или примечание счёта, клиент, договор (* и ? — шаблоны)"));
    edSearch->setClearButtonEnabled(true);
    sl->addWidget(edSearch, 1);
    lblLimit = new QLabel(pnlSearch);
    lblLimit->setObjectName(QStringLiteral("lblLimit"));
    sl->addWidget(lblLimit);
    pnlSearch->hide();
    v->addWidget(pnlSearch);
    // Each edit starts the single-shot timer anew, so a list is read only after 400 ms without
    // typing. Enter stops the timer first, otherwise the same search would run a second time when
    // it expired.
    auto *searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(400);
    // Typing searches after a pause; Enter at once.
    connect(searchTimer, &QTimer::timeout, this, [this] { poslists::Guarded(this, [this] { Refresh(); }); });
    connect(edSearch, &QLineEdit::textEdited, searchTimer, [searchTimer] { searchTimer->start(); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this, searchTimer] {
        searchTimer->stop();
        poslists::Guarded(this, [this] { Refresh(); });
    });

    grid = new QTableWidget(0, colCount, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Счёт"), QStringLiteral("Вид счёта"), QStringLiteral("Валюта"),
                                     QStringLiteral("Баланс"), QStringLiteral("На начало"), QStringLiteral("Платежи"),
                                     QStringLiteral("Начисления"), QStringLiteral("На конец")});
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grid, 1);

    // What the current account pays for.
    dckPnlLinks = new QGroupBox(QStringLiteral("Связи"), this);
    dckPnlLinks->setObjectName(QStringLiteral("dckPnlLinks"));
    auto *lv = new QVBoxLayout(dckPnlLinks);
    lv->setContentsMargins(2, 2, 2, 2);
    frameAccountLinks = new TframeAccountLinks(dckPnlLinks);
    lv->addWidget(frameAccountLinks);
    dckPnlLinks->setMinimumHeight(120);
    dckPnlLinks->setMaximumHeight(200);
    v->addWidget(dckPnlLinks);
    tbxLinks = tbActions->addAction(QStringLiteral("Связи"));
    tbxLinks->setObjectName(QStringLiteral("tbxLinks"));
    tbxLinks->setToolTip(QStringLiteral("Отобразить/скрыть связи"));
    tbxLinks->setCheckable(true);
    tbxLinks->setChecked(true);
    // Showing the panel also fills it for the current account, since the selection may have
    // changed while it was hidden.
    connect(tbxLinks, &QAction::toggled, this, [this](bool On) {
        dckPnlLinks->setVisible(On);
        UpdateLinks();
    });


    // The extra columns hang on a clone of the program's accounts container; the tab's own select
    // reads their values.
    acAddColumns = new TbvxAction(QStringLiteral("acAddColumns"), QStringLiteral("Дополнительные столбцы..."), this);
    // The command stays hidden and disabled unless something below turns it on. Without a
    // parameter database or an "accounts" container there is no FContainer and no FChildFields;
    // then the view command stays disabled and ReadExtraValues adds no columns.
    acAddColumns->setVisible(false);
    acAddColumns->setEnabled(false);
    tbData->addAction(acAddColumns);
    if (TbuDatabase *base = ParamsDatabase())
        if (TbuDataContainer *accounts = base->FindContainer(QStringLiteral("accounts"))) {
            FContainer = accounts->CreateClone(QString(), QStringLiteral("_pos"), {}, QString());
            FChildFields = std::make_unique<TChildFieldsHelper>(this, FContainer.get(), acAddColumns);
            // New columns need new values from the database, not just new headers, so a change in
            // their choice reads the whole list again.
            FChildFields->OnRefresh = [this](TChildFieldsHelper *) { Refresh(); };
            FChildFields->RowCount = [this] { return grid->rowCount(); };
            auto *a = static_cast<TbvxAction *>(acAddColumns);
            // The handler must be copied after the helper has been built with this action and
            // before it is replaced below. The wrapper calls the copy; calling OnExecute itself
            // would recurse.
            const TbvxAction::TActionEvent choose = a->OnExecute;
            // An empty list shows its new columns too.
            a->OnExecute = [this, choose](TbvxAction *Sender) {
                choose(Sender);
                if (grid->rowCount() == 0)
                    Refresh();
            };
        }

    ShowPayment = [this](qint64 Id) {
        // The account is read again by its id, so the payment form starts from stored figures and
        // not from the rounded, formatted text in the grid. An account that is no longer found
        // ends the command as if it had been cancelled.
        const auto rows = TPaymentRoutines::ClientAccounts(FDB, FClientId, true, PeriodFrom(), PeriodTo(), Id);
        if (rows.isEmpty())
            return false;
        const auto &r = rows.first();
        TfrmRegPayment::TAccount a;
        a.AccountId = r.AccountId;
        a.Category = r.Category;
        a.Name = r.Name;
        a.Currency = r.Currency;
        // Category S takes ItBalance when there is one and Balance otherwise. FillRow makes the
        // same choice, so the form and the grid show the same balance; change both together.
        a.Balance = r.Category == u"S" && !r.ItBalance.isEmpty() ? r.ItBalance : r.Balance;
        a.BalanceEnd = r.End;
        return ShowRegPayment(this, a, FDB);
    };
    ShowAccPayments = [this](qint64 ClientId) {
        TfrmRegAccPayments f(ClientId, this, FDB);
        return f.exec() == QDialog::Accepted;
    };
    ShowDebit = [this](qint64 Id) {
        // Only the name and currency are needed from this row, so no period is passed.
        const auto rows = TPaymentRoutines::ClientAccounts(FDB, FClientId, false, {}, {}, Id);
        if (rows.isEmpty())
            return false;
        TfrmRegDebit f(Id, rows.first().Name, rows.first().Currency, this, FDB);
        return f.exec() == QDialog::Accepted;
    };
    connect(acRegPayment, &QAction::triggered, this, [this] { acRegPaymentExecute(); });
    connect(acRegAccPayments, &QAction::triggered, this, [this] {
        if (FClientId > 0 && ShowAccPayments(FClientId))
            Paid();
    });
    // A refund touches one account, so only that row is read again, and OnPaid then tells the
    // owner. The id is taken before the dialog opens, so the reread concerns the account the
    // refund was made for.
    connect(acRegDebit, &QAction::triggered, this, [this] {
        const qint64 id = CurrentAccountId();
        if (id > 0 && ShowDebit(id)) {
            ReReadAccount(id);
            if (OnPaid)
                OnPaid();
        }
    });
    connect(acCreateClaim, &QAction::triggered, this, [this] { acCreateClaimExecute(); });

    ShowCharge = [this](qint64 Id, const QString &Currency) {
        TfrmSetCharge f(this);
        f.Preload(Id, Currency);
        return f.exec() == QDialog::Accepted;
    };
    ShowStartBalance = [this](qint64 Id) {
        TfrmSetStartAccountBalance f(this);
        f.Preload(Id);
        return f.exec() == QDialog::Accepted;
    };
    ShowLink = [this](qint64 Id) {
        TfrmLinkAccountServices f(this);
        f.Preload(Id);
        return f.exec() == QDialog::Accepted;
    };
    ShowJournal = [this](int Mode, const QList<qint64> &Ids) { return ShowOperJournal(this, TJMode(Mode), Ids); };
    ShowAlarms = [this](qint64 Id) { ShowSystemAlarms(this, QStringLiteral("A"), Id); };
    // The account is read again after its charge, start balance or links.
    const auto again = [this](const std::function<bool(qint64)> &AWork) {
        const qint64 id = CurrentAccountId();
        if (id > 0 && AWork(id)) {
            ReReadAccount(id);
            SelectAccount(id);
            if (OnPaid)
                OnPaid();
        }
    };
    connect(acSetCharge, &QAction::triggered, this, [this, again] {
        // The charge dialog gets the currency from the account's own row, so that row must still
        // be in the grid when the command starts.
        if (acSetCharge->isEnabled())
            again([this](qint64 Id) { return ShowCharge(Id, Cell(Id, colCurrency)); });
    });
    connect(acSetBalance, &QAction::triggered, this, [this, again] {
        if (acSetBalance->isEnabled())
            again([this](qint64 Id) { return ShowStartBalance(Id); });
    });
    connect(acLink, &QAction::triggered, this, [this, again] {
        if (acLink->isEnabled())
            again([this](qint64 Id) { return ShowLink(Id); });
        // This stands outside the helper call, so the links panel is read again even when the
        // dialog is cancelled.
        UpdateLinks();
    });
    // A journal that moved or deleted operations: the list is read again.
    const auto journal = [this](QAction *AAction, int AMode) {
        // The journal gets a list that holds just the current account. Its result means that
        // operations were changed, not merely that the window was closed.
        connect(AAction, &QAction::triggered, this, [this, AAction, AMode] {
            const qint64 id = CurrentAccountId();
            if (id > 0 && AAction->isEnabled() && ShowJournal(AMode, {id}))
                Paid();
        });
    };
    journal(acOpers, jmJoper);
    journal(acOpersAccount, jmAcSoper);
    journal(acAOpers, jmAOper);
    connect(acSystemAlarms, &QAction::triggered, this, [this] {
        if (CurrentAccountId() > 0 && acSystemAlarms->isEnabled())
            ShowAlarms(CurrentAccountId());
    });
    // With this policy the grid's own actions are its context menu, in the order they are added
    // below. The separators are therefore actions too.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    ChooseJoinTarget = [this](TframeFinanceAccounts *AChooser) { return ShowAccountChooser(this, AChooser); };
    connect(acJoin, &QAction::triggered, this, [this] {
        if (acJoin->isEnabled())
            acJoinExecute();
    });
    // Zero stands for no choice, and acMoveAccountExecute stops on it.
    ChooseMoveClient = [this](qint64) -> qint64 {
        qint64 id = 0;
        QString name;
        return ChooseClient(this, id, name, 0, false) ? id : 0;
    };
    connect(acMoveAccount, &QAction::triggered, this, [this] {
        if (acMoveAccount->isEnabled())
            acMoveAccountExecute();
    });
    ShowView = [this](TbuDataContainer *AContainer, TbuRecord ARecord) { ShowRecordReadOnly(this, AContainer, ARecord); };
    connect(acView, &QAction::triggered, this, [this] {
        if (acView->isEnabled())
            poslists::Guarded(this, [this] { acViewExecute(); });
    });
    // The order here is the order in the menu: commands that work on accounts first, then the
    // journals, then the extra columns.
    for (QAction *a : {acView, acRegPayment, acRegAccPayments, acSetCharge, acSetBalance, acLink, acJoin, acMoveAccount, acCreateClaim})
        grid->addAction(a);
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    grid->addAction(sep);
    for (QAction *a : {acOpers, acOpersAccount, acAOpers, acSystemAlarms})
        grid->addAction(a);
    auto *sep2 = new QAction(this);
    sep2->setSeparator(true);
    grid->addAction(sep2);
    grid->addAction(acAddColumns);
    // The modifiers are passed in as an argument, so DoubleClick itself does not depend on the
    // state of the keyboard.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { DoubleClick(QApplication::keyboardModifiers()); });
    AskClaimDate = [this](QDateTime &AOnDate) {
        TfrmClaimsParams p(this, false);
        if (p.exec() != QDialog::Accepted)
            return false;
        AOnDate = p.OnDate();
        return true;
    };
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    // SetPeriod takes this handler off for the length of its own change, so a period set from code
    // does not read the list twice.
    FBalancePeriod->OnChange = [this](TswTBPeriod *) { poslists::Guarded(this, [this] { Refresh(); }); };
    // The command states and the links follow the selected row, so both are worked out again on
    // each change of selection.
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        UpdateLinks();
    });
    // These calls come after the widgets and callbacks above have been made. UpdateActions then
    // disables the commands that need an account, as none is listed yet, and ConfigChanged hands
    // out the payment shortcuts.
    LoadState();
    UpdateActions();
    ConfigChanged();
}

TframeFinanceAccounts::~TframeFinanceAccounts()
{
    // The chooser keeps nothing: its mode shows none of the tab's choices.
    if (FMode == amDefault)
        SaveState();
}

// An open start gives an invalid date-time, meaning no lower bound. Otherwise the time of day is
// dropped and the bound is the start of that day.
QDateTime TframeFinanceAccounts::PeriodFrom() const
{
    QVariant from, to;
    FBalancePeriod->GetPeriod(from, to);
    return from.isNull() ? QDateTime() : from.toDateTime().date().startOfDay();
}

QDateTime TframeFinanceAccounts::PeriodTo() const
{
    // The whole end day counts.
    QVariant from, to;
    FBalancePeriod->GetPeriod(from, to);
    // The bound is the start of the following day: for a period ending on 31 March it is 1 April
    // 00:00. It must be read as exclusive, or operations at that very midnight would fall into
    // both periods.
    return to.isNull() ? QDateTime() : to.toDateTime().date().addDays(1).startOfDay();
}

// Must run before the first list is read, because FMode decides which path Refresh takes and which
// columns exist. The default mode needs no call at all, as the constructor leaves the tab ready
// for it.
void TframeFinanceAccounts::PreInit(TAccountsMode AMode)
{
    FMode = AMode;
    if (FMode == amDefault)
        return;
    // The list alone: the tab's commands, period, filter and links belong to the client tab.
    for (QWidget *w : {static_cast<QWidget *>(tbActions), static_cast<QWidget *>(tbData), static_cast<QWidget *>(tbBalancePeriod),
                       static_cast<QWidget *>(dckPnlFilter), static_cast<QWidget *>(dckPnlLinks)})
        w->hide();
    // Hiding the toolbars is not enough: a disabled action cannot be triggered by its shortcut
    // either, so F4 does not open a payment inside the chooser. UpdateActions returns early in
    // this mode and so does not enable them again.
    for (QAction *a : findChildren<QAction *>())
        if (a != acRefresh)
            a->setEnabled(false);
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    grid->setColumnCount(colChooserCount);
    // The period columns are hidden and not removed, so the column numbers FillRow uses stay the
    // same in both modes.
    for (int c = colStart; c <= colEnd; ++c)
        grid->setColumnHidden(c, true);
    grid->setHorizontalHeaderItem(colClient, new QTableWidgetItem(QStringLiteral("Клиент")));
    grid->setHorizontalHeaderItem(colClientName, new QTableWidgetItem(QStringLiteral("Наименование клиента")));
    grid->setHorizontalHeaderItem(colContract, new QTableWidgetItem(QStringLiteral("Договор")));
    grid->setHorizontalHeaderItem(colRemark, new QTableWidgetItem(QStringLiteral("Примечание")));
    grid->horizontalHeader()->setStretchLastSection(true);
    pnlSearch->show();
}

// Picks the kind of choice from the container the record belongs to: an account leads to its
// possible partners, an unknown payment to accounts in its currency. For a null container or
// record, or another container, the kind stays ckNone and Refresh empties the list.
void TframeFinanceAccounts::SetParentRecord(TbuDataContainer *AParentContainer, quint8 *AParentRecord)
{
    FChoiceKind = ckNone;
    TbuDatabase *db = AParentContainer ? AParentContainer->Database() : nullptr;
    TbuDataContainer *accounts = db ? db->FindContainer(QStringLiteral("accounts")) : nullptr;
    TbuDataContainer *unknown = db ? db->FindContainer(QStringLiteral("unknown_payment_docs")) : nullptr;
    // A field the container lacks reads as empty text, and as zero where a number is wanted. The
    // lambda uses AParentContainer unchecked; it is called only in branches where an inner
    // container was found, which requires a non-null parent.
    const auto text = [&](const char *AName) {
        TbuField *f = AParentContainer->FindField(QString::fromLatin1(AName));
        return f ? f->AsString(AParentRecord).trimmed() : QString();
    };
    if (AParentRecord && accounts && AParentContainer->IsCompatibleWith(accounts, false))
        SetParentAccount(text("client_id").toLongLong(), text("currency"), text("account_cat"), text("account_id").toLongLong());
    else if (AParentRecord && unknown && AParentContainer->IsCompatibleWith(unknown, false))
        SetParentUnknownPayment(text("currency"));
    else
        Refresh();
}

void TframeFinanceAccounts::SetParentAccount(qint64 AClientId, const QString &ACurrency, const QString &ACategory,
                                             qint64 AAccountId)
{
    FChoiceKind = ckParentAccount;
    FParentClientId = AClientId;
    FParentCurrency = ACurrency.trimmed();
    FParentCategory = ACategory.trimmed();
    FParentAccountId = AAccountId;
    // Partners of one client need no search.
    pnlSearch->hide();
    Refresh();
}

// Only the currency restricts this choice. An empty one lists nothing, since ChooserRefresh
// refuses to run without a currency.
void TframeFinanceAccounts::SetParentUnknownPayment(const QString &ACurrency)
{
    FChoiceKind = ckUnknownPayment;
    FParentCurrency = ACurrency.trimmed();
    Refresh();
}

// With AAnyClient the search panel appears and the rows are grouped under client headings; without
// it the list is limited to the payment's own client. ANotSameAccount leaves out the account the
// payment already has.
void TframeFinanceAccounts::SetPaymentDocRecord(const TframeClientAccounts::TPaymentDoc &APaymentRecord, bool ANotSameAccount,
                                                bool AAnyClient)
{
    FChoiceKind = ckPaymentDoc;
    FPaymentRecord = APaymentRecord;
    FNotSameAccount = ANotSameAccount;
    FAnyClient = AAnyClient;
    pnlSearch->setVisible(AAnyClient);
    Refresh();
}

// Holds the accounts of the last chooser reading, in grid order and without the heading rows.
// ChooserRefresh alone fills it in the code here, so in the tab's default mode it is no substitute
// for the grid.
QList<qint64> TframeFinanceAccounts::ListedAccounts() const
{
    return FListed;
}

void TframeFinanceAccounts::Search(const QString &AText)
{
    if (edSearch->text() != AText) {
        // Signals are blocked while the text is set, so the list is read once, by the call below,
        // and not also by someone listening to the edit.
        const QSignalBlocker b(edSearch);
        edSearch->setText(AText);
    }
    Refresh();
}

// Translates the kind of choice into query conditions, then rebuilds the grid and FListed
// together. Conditions that a case leaves alone keep the defaults of TAccountChoice and do not
// restrict the list.
void TframeFinanceAccounts::ChooserRefresh()
{
    using R = TPaymentFileRoutines;
    R::TAccountChoice choice;
    bool grouped = false;
    switch (FChoiceKind) {
    case ckParentAccount:
        // Another account of the same client, currency and kind.
        choice.ClientId = FParentClientId;
        choice.Currency = FParentCurrency;
        choice.Category = FParentCategory;
        choice.NotAccountId = FParentAccountId;
        break;
    case ckUnknownPayment:
        // Every client's accounts in the payment's currency, of every kind.
        choice.Currency = FParentCurrency;
        break;
    case ckPaymentDoc:
        choice.ClientId = FAnyClient ? 0 : FPaymentRecord.ClientId;
        choice.Currency = FPaymentRecord.Currency.trimmed();
        choice.PaymentKinds = true;
        // A payment without an account leaves none out.
        choice.NotAccountId = FNotSameAccount ? FPaymentRecord.AccountId : 0;
        grouped = FAnyClient;
        break;
    case ckNone:
        break;
    }
    // A payment of no client lists nothing (never the accounts of every client).
    const bool empty = FChoiceKind == ckNone || choice.Currency.isEmpty()
                       || (FChoiceKind == ckPaymentDoc && !FAnyClient && choice.ClientId <= 0);
    QList<R::TChooserAccount> rows;
    FMore = false;
    if (!empty)
        rows = R::ChooserAccounts(FDB, choice, pnlSearch->isVisibleTo(this) ? edSearch->text() : QString(), RowLimit, &FMore);
    // Spans are kept by the view apart from the items, so the old heading spans are dropped before
    // ordinary rows take their places.
    grid->clearSpans();
    grid->setRowCount(0);
    FListed.clear();
    // Starts at -1, which is no client's id, so the first row opens a heading. Grouping compares
    // neighbouring rows only and needs the query to return a client's accounts together; otherwise
    // a client would get several headings.
    qint64 client = -1;
    for (const R::TChooserAccount &a : rows) {
        if (grouped && a.ClientId != client) {
            // A heading row per client: it names the client and chooses nothing.
            client = a.ClientId;
            const int h = grid->rowCount();
            grid->setRowCount(h + 1);
            auto *it = new QTableWidgetItem(QStringLiteral("Клиент: %1%2").arg(a.ClientCode, a.ClientName.isEmpty() ? QString()
                                                                                   : QStringLiteral(" — ") + a.ClientName));
            // Enabled but not selectable. The item also carries no account id, unlike the name
            // cell FillRow makes, so a heading cannot stand for an account.
            it->setFlags(Qt::ItemIsEnabled);
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
            grid->setItem(h, colName, it);
            grid->setSpan(h, colName, 1, colChooserCount);
        }
        const int r = grid->rowCount();
        grid->setRowCount(r + 1);
        // The chooser's row is copied into the type FillRow expects. The period sums stay empty,
        // and FillRow leaves their hidden cells blank.
        TPaymentRoutines::TAccountRow row;
        row.AccountId = a.AccountId;
        row.Name = a.Name;
        row.Category = a.Category;
        row.CategoryName = a.CategoryName;
        row.Currency = a.Currency;
        row.Balance = a.Balance;
        FillRow(r, &row);
        // The order must match the columns that follow colClient: code, name, contract, remark.
        // The loop places them by offset alone.
        const QStringList more{a.ClientCode, a.ClientName, a.ContractName, a.Remark};
        for (int c = 0; c < more.size(); ++c)
            grid->setItem(r, colClient + c, new QTableWidgetItem(more[c]));
        FListed << a.AccountId;
    }
    // A cut list is reported first, because its row count would pass for the full total. "Not
    // found" appears only when something was typed; an empty list without a search shows a count
    // of 0.
    if (FMore)
        lblLimit->setText(QStringLiteral("Показаны первые %1 счетов: уточните поиск").arg(RowLimit));
    else if (rows.isEmpty() && !edSearch->text().trimmed().isEmpty())
        lblLimit->setText(QStringLiteral("Счета не найдены"));
    else
        lblLimit->setText(QStringLiteral("Найдено счетов: %1").arg(rows.size()));
    if (!FListed.isEmpty())
        SelectAccount(FListed.first());
}

// Reads the category code FillRow stored in the name cell, not the caption the user sees. Without
// a current row, or on a row without that cell, the result is empty and matches no category.
QString TframeFinanceAccounts::CurrentCategory() const
{
    const int r = grid->currentRow();
    return r >= 0 && grid->item(r, colName) ? grid->item(r, colName)->data(Qt::UserRole + 1).toString() : QString();
}

// Works out the command states from three things: whether there is a current account, its
// category, and the user's permissions. Run it after any change of row or list, since the handlers
// mostly test isEnabled instead of checking the rights again.
void TframeFinanceAccounts::UpdateActions()
{
    if (FMode != amDefault)
        return;
    const bool current = CurrentAccountId() > 0;
    const QString cat = CurrentCategory();
    const auto allow = [](const char *AObject, TAllowVerb AVerb) {
        return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
    };
    acView->setEnabled(current && FContainer);
    acRegPayment->setEnabled(current);
    acRegDebit->setEnabled(current);
    acCreateClaim->setEnabled(current && allow("client_claims", avNew));
    acSetCharge->setEnabled(current && allow("set_charge", avNew));
    acSetBalance->setEnabled(current && (cat == u"D" || cat == u"S") && allow("account_balance", avNew));
    acLink->setEnabled(current && cat == u"S" && allow("link_account", avEdit));
    acJoin->setEnabled(current && cat == u"D" && allow("join_account", avNew));
    // CanMoveAccount may query the database, so it stands last: without a current account or the
    // permission it is not called.
    acMoveAccount->setEnabled(current && allow("move_account", avNew) && CanMoveAccount(CurrentAccountId()));
    acOpers->setEnabled(current && allow("joper", avView));
    acAOpers->setEnabled(current && allow("aoper", avView));
    acSystemAlarms->setEnabled(current && allow("system_alarms", avView));
    // The service journal is offered while the list holds a service account.
    bool service = false;
    // The loop stops at the first service account, as one is enough to offer the journal.
    for (int r = 0; r < grid->rowCount() && !service; ++r)
        service = grid->item(r, colName) && grid->item(r, colName)->data(Qt::UserRole + 1).toString() == u"S";
    // An empty list leaves the visibility as it was, so the button does not come and go while a
    // list is being reloaded.
    if (grid->rowCount() > 0)
        acOpersAccount->setVisible(service);
    // Visibility has to be settled first, because the enabled state depends on it. The command
    // also needs the current row itself to be of category S, not just some row in the list.
    acOpersAccount->setEnabled(acOpersAccount->isVisible() && current && cat == u"S" && allow("soper", avView));
}

// Merges the current account into another one chosen from a temporary chooser. Every exit before
// Join leaves the data untouched: no partner, no choice, different currencies, or a declined
// question.
void TframeFinanceAccounts::acJoinExecute()
{
    const qint64 from = CurrentAccountId();
    if (from <= 0)
        return;
    const QString currency = Cell(from, colCurrency);
    // The chooser lists the other accounts of the same client, currency and kind.
    TframeFinanceAccounts chooser(nullptr, FDB);
    chooser.PreInit(amSelectToLink);
    TbuRecord parent = nullptr;
    // The container's record is preferred, as it carries the client, currency and category itself.
    // If there is no container or the account is not found in it, the same four values are taken
    // from the tab and its grid.
    if (FContainer && FContainer->SQLFindRecord(QVariant(from), parent, true) && parent)
        chooser.SetParentRecord(FContainer.get(), parent);
    else
        chooser.SetParentAccount(FClientId, currency, CurrentCategory(), from);
    if (chooser.ListedAccounts().isEmpty()) {
        InformationDlg(this, QStringLiteral("Для выбранного счета нет подходящих балансовых счетов"), {bvx_mbOK});
        return;
    }
    const qint64 to = ChooseJoinTarget(&chooser);
    if (to <= 0)
        return;
    // Compared once more even though the list is already limited by currency, because
    // ChooseJoinTarget is replaceable and money must not be mixed across currencies.
    if (chooser.Cell(to, colCurrency) != currency) {
        ErrorDlg(this, QStringLiteral("Валюты балансовых счетов должны совпадать"), {bvx_mbOK});
        return;
    }
    // The source goes for good: the question names both accounts.
    const QString fromName = Cell(from, colName), toName = chooser.Cell(to, colName);
    if (ConfirmationDlg(this,
                        QStringLiteral("Объединить счет \"%1\" со счетом \"%2\"?\r\nВсе операции счета \"%1\" будут "
                                       "перенесены на счет \"%2\", а сам счет \"%1\" удален.")
                            .arg(fromName, toName),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    try {
        TAccountLedger::Join(FDB, from, to);
    } catch (const std::exception &E) {
        ErrorDlg(this, poslists::ErrorText(E), {bvx_mbOK});
        return;
    }
    // Refresh tries to keep the current account, but that one has just been merged away, so the
    // target is selected explicitly once the new list stands.
    Refresh();
    SelectAccount(to);
    if (OnPaid)
        OnPaid();
}

// Remembers the answer for one account, because UpdateActions asks on each change of selection.
// The answer is asked for anew for another id, or after Refresh has set FMoveCheckedId to zero.
bool TframeFinanceAccounts::CanMoveAccount(qint64 AAccountId)
{
    if (AAccountId <= 0)
        return false;
    if (AAccountId != FMoveCheckedId) {
        FMoveCheckedId = AAccountId;
        try {
            FMoveAllowed = !TAccountLedger::HasOperations(FDB, AAccountId, true);
        } catch (const std::exception &) {
            // A failed check counts as "may not be moved" and is remembered as well, so the error
            // neither reaches the user nor repeats until the account changes or the list is
            // refreshed.
            FMoveAllowed = false;
        }
    }
    return FMoveAllowed;
}

// Gives the account to another client. The condition is checked here again, since the method can
// be reached without the button's state having been looked at.
void TframeFinanceAccounts::acMoveAccountExecute()
{
    const qint64 id = CurrentAccountId();
    if (id <= 0 || !CanMoveAccount(id))
        return;
    const qint64 client = ChooseMoveClient(id);
    if (client <= 0)
        return;
    if (client == FClientId) {
        ErrorDlg(this, QStringLiteral("Выберите другого клиента"), {bvx_mbOK});
        return;
    }
    try {
        TPaymentRoutines::MoveAccount(FDB, id, client);
    } catch (const std::exception &E) {
        ErrorDlg(this, poslists::ErrorText(E), {bvx_mbOK});
        return;
    }
    // The moved account is no longer this client's, so Refresh cannot find it again and falls back
    // to the first row.
    Refresh();
    if (OnPaid)
        OnPaid();
}

void TframeFinanceAccounts::DoubleClick(Qt::KeyboardModifiers AModifiers)
{
    if (FMode != amDefault)
        return;
    // trigger() goes through the action, so a journal opened with Ctrl and a double click follows
    // the same steps as the menu command. A plain double click does nothing here.
    if (AModifiers.testFlag(Qt::ControlModifier) && acOpers->isEnabled())
        acOpers->trigger();
}

// By default F4 pays the selected account and Shift+F4 pays several; the setting swaps the two.
// Call it again when the configuration changes, as the keys are not read at the moment they are
// pressed.
void TframeFinanceAccounts::ConfigChanged()
{
    const bool swap = GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("use_reg_acc_payments"), false);
    const QKeySequence one(Qt::Key_F4), all(Qt::SHIFT | Qt::Key_F4);
    acRegPayment->setShortcut(swap ? all : one);
    acRegAccPayments->setShortcut(swap ? one : all);
}

void TframeFinanceAccounts::acCreateClaimExecute()
{
    const qint64 account = CurrentAccountId();
    // Unlike most handlers this one is connected directly, so it checks the enabled state itself;
    // the permission for new claims is part of that state.
    if (account <= 0 || FClientId <= 0 || !acCreateClaim->isEnabled())
        return;
    QDateTime onDate;
    if (!AskClaimDate(onDate))
        return;
    CreateClientClaimsInteractive(this, FDB, FClientId, onDate, account, cmAccount);
    if (OnClaimsMade)
        OnClaimsMade();
}

// The same client again is ignored and costs no query. To reread an unchanged client, call
// Refresh.
void TframeFinanceAccounts::UpdateClient(qint64 AClientId)
{
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    Refresh();
}

void TframeFinanceAccounts::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    {
        // Setting the period would fire OnChange and read the list, and the call below would read
        // it again. The handler is set aside meanwhile and put back before that call. An invalid
        // date leaves its side of the period open.
        const auto change = std::exchange(FBalancePeriod->OnChange, nullptr);
        FBalancePeriod->SetPeriod(AFrom.isValid() ? QVariant(AFrom.startOfDay()) : QVariant(),
                                  ATo.isValid() ? QVariant(ATo.startOfDay()) : QVariant());
        FBalancePeriod->OnChange = change;
    }
    Refresh();
}

// ARow_ must point to a TPaymentRoutines::TAccountRow, since the cast cannot check it. The row
// must already exist in the grid, and the cells are listed in column order, one for each of the
// colCount columns.
void TframeFinanceAccounts::FillRow(int ARow, const void *ARow_)
{
    const auto &a = *static_cast<const TPaymentRoutines::TAccountRow *>(ARow_);
    const QString balance = a.Category == u"S" && !a.ItBalance.isEmpty() ? a.ItBalance : a.Balance;
    // Start, payments, charges and end stay blank when there is no value, so a missing figure is
    // not mistaken for a zero. The balance is always formatted.
    const QStringList cells{a.Name, a.CategoryName, a.Currency, FinanceMoneyText(balance),
                            a.Start.isEmpty() ? QString() : FinanceMoneyText(a.Start),
                            a.Payments.isEmpty() ? QString() : FinanceMoneyText(a.Payments),
                            a.Charges.isEmpty() ? QString() : FinanceMoneyText(a.Charges),
                            a.End.isEmpty() ? QString() : FinanceMoneyText(a.End)};
    for (int c = 0; c < colCount; ++c) {
        auto *it = new QTableWidgetItem(cells[c]);
        if (c >= colBalance) {
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (cells[c].startsWith(u'-'))
                it->setForeground(QColor(0xc0, 0, 0));
        }
        if (c == colName) {
            // The id and the category code travel with the name cell. Code that looks for an
            // account reads them from there, so these roles must stay in step with CurrentCategory
            // and UpdateActions.
            it->setData(Qt::UserRole, a.AccountId);
            it->setData(Qt::UserRole + 1, a.Category.trimmed());
        }
        grid->setItem(ARow, c, it);
    }
    // The chooser has its own columns for client, contract and remark, so the extra values must
    // not be written in that mode.
    if (FMode != amDefault)
        return;
    // An account without values yields an empty list, and value(i) past its end gives an empty
    // string, so such a row gets blank cells.
    const QStringList extra = FExtraValues.value(a.AccountId);
    for (int i = 0; i < FExtraCaptions.size(); ++i)
        grid->setItem(ARow, colCount + i, new QTableWidgetItem(extra.value(i)));
}

// Prepares the extra columns for FillRow: their values by account id, their captions and the
// grid's width. It must run before rows are filled. The three lists run in parallel, so an entry
// added to one needs its counterpart in the others.
void TframeFinanceAccounts::ReadExtraValues()
{
    QList<TFinanceQueries::TExtraColumn> columns;
    QStringList captions, hints;
    if (FChildFields)
        for (const TChildFieldSelectItem &i : FChildFields->SelectItems(QStringLiteral("a.account_id"))) {
            columns << TFinanceQueries::TExtraColumn{i.Expression, i.Binds};
            captions << i.Field->Caption();
            hints << i.Field->Hint();
        }
    FExtraValues = TFinanceQueries::AccountExtraValues(FDB, FClientId, columns);
    FExtraCaptions = captions;
    // Set on each reading, so columns no longer chosen disappear. With no choices the grid goes
    // back to the plain colCount columns.
    grid->setColumnCount(colCount + int(captions.size()));
    for (int i = 0; i < captions.size(); ++i) {
        auto *h = new QTableWidgetItem(captions[i]);
        h->setToolTip(hints[i]);
        grid->setHorizontalHeaderItem(colCount + i, h);
    }
}

void TframeFinanceAccounts::Refresh()
{
    if (FMode != amDefault) {
        ChooserRefresh();
        return;
    }
    // Remembered before the rows are cleared, because afterwards there is no current row to read
    // it from.
    const qint64 keep = CurrentAccountId();
    // Operations may have been added or removed since the last check, so the remembered answer of
    // CanMoveAccount is dropped.
    FMoveCheckedId = 0;
    grid->setRowCount(0);
    ReadExtraValues();
    // Without a client the list stays empty, and the commands are brought into line with that.
    if (FClientId <= 0) {
        UpdateActions();
        return;
    }
    const auto rows = TPaymentRoutines::ClientAccounts(FDB, FClientId, true, PeriodFrom(), PeriodTo());
    // No value means that nothing is filtered; an empty set means that a filter is on and matched
    // nothing, so no row is shown. The two must not be merged.
    const std::optional<QSet<qint64>> keepIds = FilteredIds();
    int n = 0;
    for (const auto &r : rows)
        if (!keepIds || keepIds->contains(r.AccountId)) {
            grid->setRowCount(n + 1);
            FillRow(n++, &r);
        }
    // If the filter or a move has taken the previous account away, the first row becomes current,
    // so the commands and links have something to work on.
    if (!SelectAccount(keep) && grid->rowCount() > 0)
        grid->selectRow(0);
    UpdateActions();
    UpdateLinks();
}

// Collects the conditions and asks the database for the matching ids. The category comes from the
// toolbar menu and counts even with the panel hidden; the other conditions count only while the
// panel is shown.
std::optional<QSet<qint64>> TframeFinanceAccounts::FilteredIds()
{
    TFinanceQueries::TAccountFilter f;
    f.Category = FCurrentAccCat;
    // Asked relative to the tab, so the filter still applies when the tab itself is not on screen,
    // for instance during a refresh from outside.
    if (dckPnlFilter->isVisibleTo(this)) {
        f.ByUpdate = cmbPeriodBy->currentIndex() == 1;
        const TDateTime from = FCreatePeriod->DateFrom(), to = FCreatePeriod->DateTo();
        // Zero means an open side of the period and leaves the matching bound invalid.
        if (from != 0)
            f.From = DateTimeToQDateTime(from).date().startOfDay();
        // The whole end day counts.
        if (to != 0)
            f.To = DateTimeToQDateTime(to).date().addDays(1).startOfDay();
        // A bound the program cannot read as a number restricts nothing.
        const auto amount = [](const QString &AText) {
            QString t = AText.trimmed();
            // Accepts amounts the way the grid writes them: "1 500,50" becomes "1500.50" before it
            // is read as a decimal.
            t.remove(u' ').replace(u',', u'.');
            return ExactDecimalText(t).value_or(QString());
        };
        f.QtyFrom = amount(edQtyFrom->text());
        f.QtyTo = amount(edQtyTo->text());
        // Index 0 is the "( все )" entry, so only later entries name a currency.
        if (cmbCurrency->currentIndex() > 0)
            f.Currency = cmbCurrency->currentText();
        const QString name = edName->text().trimmed();
        if (!name.isEmpty())
            f.Search = PrepareLikeMask(name, true, false, u'\\', QChar(1));
    }
    // With no condition set the query is skipped altogether. A new field in the filter has to be
    // added to this test, or it would be ignored when used alone.
    if (f.Category.isEmpty() && !f.From.isValid() && !f.To.isValid() && f.QtyFrom.isEmpty() && f.QtyTo.isEmpty()
        && f.Currency.isEmpty() && f.Search.isEmpty())
        return std::nullopt;
    return TFinanceQueries::FilterAccounts(FDB, FClientId, f);
}

// An empty code means all kinds. The title goes back to the general caption first, so a code
// missing from the menu does not leave the previous kind's name on the button.
void TframeFinanceAccounts::SetCurrentAccCat(const QString &ACat)
{
    FCurrentAccCat = ACat.left(1);
    smiAccTypes->setTitle(FsAccType);
    for (QAction *a : smiAccTypes->actions())
        if (!FCurrentAccCat.isEmpty() && a->data().toString() == FCurrentAccCat)
            smiAccTypes->setTitle(a->text());
    Refresh();
}

// Fills the kind menu and also the currency list of the filter from the program's dictionaries.
// Without a database or a dictionary, just the "( все )" entry remains in the list concerned.
void TframeFinanceAccounts::BuildCategoryMenu()
{
    smiAccTypes->clear();
    smiAccTypes->setTitle(FsAccType);
    const auto add = [this](const QString &Caption, const QString &Code) {
        QAction *a = smiAccTypes->addAction(Caption);
        a->setData(Code);
        connect(a, &QAction::triggered, this, [this, Code] { SetCurrentAccCat(Code); });
        // The menu is built anew, so the chosen kind has to put its caption back on the title; the
        // choice itself lives in FCurrentAccCat and survives the rebuild.
        if (!Code.isEmpty() && Code == FCurrentAccCat)
            smiAccTypes->setTitle(Caption);
    };
    add(QStringLiteral("( все )"), QString());
    TbuDatabase *db = CurrentDatabase();
    if (TbuDataContainer *cats = db ? db->FindContainer(QStringLiteral("account_cats")) : nullptr) {
        cats->SQLCheckUp(true, false);
        QList<QPair<QString, QString>> items;
        for (int i = 0; i < cats->Records()->Count(); ++i) {
            TbuRecord r = cats->Records()->At(i);
            items.append({cats->FieldByName(QStringLiteral("name"))->AsString(r),
                          cats->FieldByName(QStringLiteral("account_cat"))->AsString(r).trimmed()});
        }
        // The pairs sort by name and, for equal names, by code, so the menu order does not depend
        // on the order of the records.
        std::sort(items.begin(), items.end());
        for (const auto &it : items)
            add(it.first, it.second);
    }
    const QString currency = cmbCurrency->currentText();
    cmbCurrency->clear();
    // This entry must stay first, because FilteredIds takes index 0 as no restriction by currency.
    cmbCurrency->addItem(QStringLiteral("( все )"));
    if (TbuDataContainer *cur = db ? db->FindContainer(QStringLiteral("currencies")) : nullptr) {
        cur->SQLCheckUp(true, false);
        QStringList codes;
        for (int i = 0; i < cur->Records()->Count(); ++i)
            codes << cur->FieldByName(QStringLiteral("currency"))->AsString(cur->Records()->At(i)).trimmed();
        codes.sort();
        cmbCurrency->addItems(codes);
    }
    cmbCurrency->setCurrentIndex(0);
    Q_UNUSED(currency);
}
