// The resource card (see the header).
#include "resources/wire_card.h"

#include "resources/hardware_scripts_form.h"
#include "contracts/lock_history.h"
#include "contracts/serv_wire_links.h"
#include "packages/tariff_options.h"
#include "clientcard/web_users.h"
#include "accounts/wire_payments.h"

#include "accounts/select_account.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/data_module.h"
#include "ui/field_editors.h"
#include "ui/input_checks.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>
#include "resources/wire_card_parts.h"

using namespace wirecard;

// Construction builds widgets and connections and touches no database. FDB is assigned later by
// SetupInsert or SetupEdit, so one of these has to run before the card is shown: most of the
// handlers wired in BuildMain go through Db(), which needs that connection.
TfrmClientWire::TfrmClientWire(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmClientWire"));
    resize(640, 600);
    BuildMain();
}

TfrmClientWire::~TfrmClientWire() = default;

// The pointer is borrowed: the card keeps ownership through its smart pointer, so the caller must
// not delete it or hold it longer than the card lives. It is null while FClassifier is empty.
TClassifierLinksEditor *TfrmClientWire::Classifier() const
{
    return FClassifier.get();
}

// Creates the widgets page by page and leaves them unfilled, because the lists come from the
// database and Setup loads them. Widgets are made without a parent and get one when their layout
// or tab is attached to the dialog, which then deletes them. The main handlers are connected at
// the very end, so adding tabs or setting first values here does not run them.
void TfrmClientWire::BuildMain()
{
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // Main page.
    tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *main = new QVBoxLayout(tsMain);
    auto *form = new QFormLayout;
    // Kept together with FParentRow, so that Setup can later hide the parent row in one call,
    // label included.
    FMainForm = form;
    cbSource = new QComboBox;
    cbSource->setObjectName(QStringLiteral("cbSource"));
    form->addRow(QStringLiteral("Источник:"), cbSource);
    cbWireType = new QComboBox;
    cbWireType->setObjectName(QStringLiteral("cbWireType"));
    form->addRow(QStringLiteral("Тип ресурса:"), cbWireType);
    pnlWireSubType = new QWidget;
    {
        auto *h = new QHBoxLayout(pnlWireSubType);
        h->setContentsMargins(0, 0, 0, 0);
        cbWireSubType = new QComboBox;
        cbWireSubType->setObjectName(QStringLiteral("cbWireSubType"));
        h->addWidget(cbWireSubType);
    }
    form->addRow(QStringLiteral("Подтип ресурса:"), pnlWireSubType);
    pnlACLTemplate = new QWidget;
    {
        auto *h = new QHBoxLayout(pnlACLTemplate);
        h->setContentsMargins(0, 0, 0, 0);
        cmbACLTemplate = new QComboBox;
        cmbACLTemplate->setObjectName(QStringLiteral("cmbACLTemplate"));
        h->addWidget(cmbACLTemplate);
    }
    form->addRow(QStringLiteral("Шаблон списка доступа:"), pnlACLTemplate);
    cbState = new QComboBox;
    cbState->setObjectName(QStringLiteral("cbState"));
    form->addRow(QStringLiteral("Состояние:"), cbState);
    auto *period = new QHBoxLayout;
    edBegin = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edBegin->setObjectName(QStringLiteral("edBegin"));
    edEnd = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edEnd->setObjectName(QStringLiteral("edEnd"));
    period->addWidget(edBegin);
    period->addWidget(new QLabel(QStringLiteral("по")));
    period->addWidget(edEnd);
    period->addStretch();
    form->addRow(QStringLiteral("Действует с:"), period);
    auto *hidden = new QHBoxLayout;
    cbxHiddenUntil = new QCheckBox(QStringLiteral("Скрыть из списка свободных до:"));
    cbxHiddenUntil->setObjectName(QStringLiteral("cbxHiddenUntil"));
    edHiddenUntil = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edHiddenUntil->setObjectName(QStringLiteral("edHiddenUntil"));
    // Empties the date and leaves the check box alone. A checked box with an empty date has its
    // own meaning, hidden for ever, so this button is also the way to reach that state.
    btnClearHiddenUntil = new QPushButton(QStringLiteral("X"));
    btnClearHiddenUntil->setObjectName(QStringLiteral("btnClearHiddenUntil"));
    btnClearHiddenUntil->setFixedWidth(28);
    hidden->addWidget(cbxHiddenUntil);
    hidden->addWidget(edHiddenUntil);
    hidden->addWidget(btnClearHiddenUntil);
    hidden->addStretch();
    form->addRow(QString(), hidden);
    edQty = new QLineEdit;
    edQty->setObjectName(QStringLiteral("edQty"));
    edQty->setMaximumWidth(80);
    form->addRow(QStringLiteral("Кол-во ресурсов для учета\nв планах платежей (0 - не учитывать):"), edQty);
    cbWireOperator = new QComboBox;
    cbWireOperator->setObjectName(QStringLiteral("cbWireOperator"));
    form->addRow(QStringLiteral("Оператор:"), cbWireOperator);
    cbManager = new QComboBox;
    cbManager->setObjectName(QStringLiteral("cbManager"));
    form->addRow(QStringLiteral("Менеджер:"), cbManager);
    auto *company = new QHBoxLayout;
    cbCompany = new QComboBox;
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompanyInfo = new QComboBox;
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    company->addWidget(cbCompany, 2);
    company->addWidget(new QLabel(QStringLiteral("Филиал:")));
    company->addWidget(cbCompanyInfo, 1);
    form->addRow(QStringLiteral("Компания:"), company);
    auto *flags = new QHBoxLayout;
    cbNoExt = new QCheckBox(QStringLiteral("Ресурс имеет расширение"));
    cbNoExt->setObjectName(QStringLiteral("cbNoExt"));
    cbIsTransit = new QCheckBox(QStringLiteral("Транзитный ресурс"));
    cbIsTransit->setObjectName(QStringLiteral("cbIsTransit"));
    chbIsActive = new QCheckBox(QStringLiteral("Ресурс активен"));
    chbIsActive->setObjectName(QStringLiteral("chbIsActive"));
    // Never editable: the value is derived from the chosen state by the cbState handler below, so
    // the user changes it by picking another state.
    chbIsActive->setEnabled(false);
    for (QCheckBox *c : {cbNoExt, cbIsTransit, chbIsActive})
        flags->addWidget(c);
    flags->addStretch();
    form->addRow(QString(), flags);
    auto *prev = new QHBoxLayout;
    lbPrevWire = new QLabel(QStringLiteral("-"));
    lbPrevWire->setObjectName(QStringLiteral("lbPrevWire"));
    btnSelPrevWire = new QPushButton(QStringLiteral("Выбрать ресурс"));
    btnSelPrevWire->setObjectName(QStringLiteral("acSelPrevWire"));
    btnDelPrevWire = new QPushButton(QStringLiteral("Удалить зависимость"));
    btnDelPrevWire->setObjectName(QStringLiteral("acDelPrevWire"));
    prev->addWidget(lbPrevWire, 1);
    prev->addWidget(btnSelPrevWire);
    prev->addWidget(btnDelPrevWire);
    form->addRow(QStringLiteral("Наследует ресурс:"), prev);
    auto *parent = new QHBoxLayout;
    FParentRow = parent;
    edWireParent = new QLineEdit;
    edWireParent->setObjectName(QStringLiteral("edWireParent"));
    edWireParent->setReadOnly(true);
    btnClearParent = new QPushButton(QStringLiteral("Очистить"));
    btnClearParent->setObjectName(QStringLiteral("btnClearParent"));
    parent->addWidget(edWireParent, 1);
    parent->addWidget(btnClearParent);
    form->addRow(QStringLiteral("Родительский ресурс:"), parent);
    memRemark = new QPlainTextEdit;
    memRemark->setObjectName(QStringLiteral("memRemark"));
    memRemark->setMaximumHeight(48);
    form->addRow(QStringLiteral("Примечание:"), memRemark);
    main->addLayout(form);

    // A stack of three pages of which one shows at a time. Setup picks it: the multi-line list for
    // creation, the free page for an existing resource without a service group, the single name
    // field for any other existing resource.
    nbNames = new QStackedWidget;
    nbNames->setObjectName(QStringLiteral("nbNames"));
    pgDefault = new QWidget;
    {
        auto *f = new QFormLayout(pgDefault);
        edName = new QLineEdit;
        edName->setObjectName(QStringLiteral("edName"));
        f->addRow(QStringLiteral("Название:"), edName);
    }
    pgQuery = new QWidget;
    {
        auto *v = new QVBoxLayout(pgQuery);
        v->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QHBoxLayout;
        bar->addWidget(Bold(QStringLiteral("Названия ресурсов")));
        bar->addStretch();
        btnByTemplate = new QPushButton(QStringLiteral("По шаблону"));
        btnByTemplate->setObjectName(QStringLiteral("acByTemplate"));
        btnHardw = new QPushButton(QStringLiteral("Оборудование"));
        btnHardw->setObjectName(QStringLiteral("acHardw"));
        btnHardw->setToolTip(QStringLiteral("Опросить оборудование"));
        btnClearNames = new QPushButton(QStringLiteral("Очистить"));
        btnClearNames->setObjectName(QStringLiteral("acClear"));
        bar->addWidget(btnByTemplate);
        bar->addWidget(btnHardw);
        bar->addWidget(btnClearNames);
        v->addLayout(bar);
        memNames = new QPlainTextEdit;
        memNames->setObjectName(QStringLiteral("memNames"));
        v->addWidget(memNames, 1);
    }
    pgFree = new QWidget;
    {
        auto *f = new QFormLayout(pgFree);
        lbFreeName = Bold(QString());
        lbFreeName->setObjectName(QStringLiteral("lbFreeName"));
        f->addRow(QStringLiteral("Название:"), lbFreeName);
        memFreeRemark = new QPlainTextEdit;
        memFreeRemark->setObjectName(QStringLiteral("memFreeRemark"));
        memFreeRemark->setMaximumHeight(60);
        f->addRow(QStringLiteral("Примечание свободного ресурса:"), memFreeRemark);
    }
    // Placed below the stack and not on one of its pages, so it stays visible whichever name page
    // Setup selects.
    cbWireIsBeautiful = new QCheckBox(QStringLiteral("\"Красивый\" номер"));
    cbWireIsBeautiful->setObjectName(QStringLiteral("cbWireIsBeautiful"));
    for (QWidget *p : {pgDefault, pgQuery, pgFree})
        nbNames->addWidget(p);
    main->addWidget(nbNames, 1);
    main->addWidget(cbWireIsBeautiful);
    PageControl->addTab(tsMain, QStringLiteral("Ресурс"));

    // Dependent resources.
    tsDependedWires = new QWidget;
    tsDependedWires->setObjectName(QStringLiteral("tsDependedWires"));
    {
        auto *v = new QVBoxLayout(tsDependedWires);
        lbDependentsMode = new QLabel(QStringLiteral("В данном режиме возможно только отвязать зависимые"));
        lbDependentsMode->setObjectName(QStringLiteral("lbDependentsMode"));
        // Starts hidden; Setup shows it when ShowMode is cwAllWires.
        lbDependentsMode->setVisible(false);
        v->addWidget(lbDependentsMode);
        auto *h = new QHBoxLayout;
        cbDepsMode = new QComboBox;
        cbDepsMode->setObjectName(QStringLiteral("tbiFilter"));
        cbDepsMode->addItems({QStringLiteral("Фильтровать"), QStringLiteral("Искать")});
        h->addWidget(cbDepsMode);
        edDepsFilter = new QLineEdit;
        edDepsFilter->setObjectName(QStringLiteral("edDepsFilter"));
        h->addWidget(edDepsFilter, 1);
        auto *next = new QPushButton(QStringLiteral("Следующий"));
        auto *prev = new QPushButton(QStringLiteral("Предыдущий"));
        h->addWidget(next);
        h->addWidget(prev);
        connect(next, &QPushButton::clicked, this, [this] { FindDependent(true); });
        connect(prev, &QPushButton::clicked, this, [this] { FindDependent(false); });
        // Switching between filtering and searching takes effect at once, while typed text goes
        // through the timer below.
        connect(cbDepsMode, &QComboBox::currentIndexChanged, this, [this] { ApplyDepsFilter(); });
        v->addLayout(h);
        vstDeps = new QTreeWidget;
        vstDeps->setObjectName(QStringLiteral("vstData"));
        vstDeps->setRootIsDecorated(false);
        vstDeps->setSortingEnabled(true);
        vstDeps->setHeaderLabels({QStringLiteral("Ресурс"), QStringLiteral("Тип ресурса")});
        v->addWidget(vstDeps, 1);
    }
    PageControl->addTab(tsDependedWires, QStringLiteral("Зависимые ресурсы"));
    // Delays filtering until typing pauses. Each change of the text restarts the single-shot
    // timer, so keystrokes at 0, 200 and 400 ms lead to one ApplyDepsFilter call at about 900 ms
    // instead of three.
    tmrDepsApplyFilter = new QTimer(this);
    tmrDepsApplyFilter->setSingleShot(true);
    tmrDepsApplyFilter->setInterval(500);
    connect(tmrDepsApplyFilter, &QTimer::timeout, this, [this] { ApplyDepsFilter(); });
    // QTimer::start is overloaded; the empty qOverload picks the form without arguments, which
    // reuses the 500 ms interval set above.
    connect(edDepsFilter, &QLineEdit::textChanged, tmrDepsApplyFilter, qOverload<>(&QTimer::start));

    // Account.
    tsAccount = new QWidget;
    tsAccount->setObjectName(QStringLiteral("tsAccount"));
    {
        auto *f = new QFormLayout(tsAccount);
        lbAccClient = Bold(QStringLiteral("-"));
        lbAccName = Bold(QStringLiteral("-"));
        lbAccBalance = Bold(QStringLiteral("-"));
        lbAccWires = Bold(QStringLiteral("-"));
        f->addRow(QStringLiteral("Клиент:"), lbAccClient);
        f->addRow(QStringLiteral("Счет:"), lbAccName);
        f->addRow(QStringLiteral("Баланс:"), lbAccBalance);
        f->addRow(QStringLiteral("Ресурсов на счете:"), lbAccWires);
        btnSelectAccount = new QPushButton(QStringLiteral("Выбрать..."));
        btnSelectAccount->setObjectName(QStringLiteral("btnSelectAccount"));
        btnSelectAccountCur = new QPushButton(QStringLiteral("Выбрать из текущего..."));
        btnSelectAccountCur->setObjectName(QStringLiteral("btnSelectAccountCur"));
        btnClearAccount = new QPushButton(QStringLiteral("Очистить"));
        btnClearAccount->setObjectName(QStringLiteral("btnClearAccount"));
        auto *buttons = new QHBoxLayout;
        for (QPushButton *b : {btnSelectAccount, btnSelectAccountCur, btnClearAccount})
            buttons->addWidget(b);
        buttons->addStretch();
        f->addRow(QString(), buttons);
        auto *pay = new QHBoxLayout;
        pay->setObjectName(QStringLiteral("layPayment"));
        edPayment = new QLineEdit;
        edPayment->setObjectName(QStringLiteral("edPayment"));
        edPayment->setMaximumWidth(160);
        btnAddPayment = new QPushButton(QStringLiteral("Внести"));
        btnAddPayment->setObjectName(QStringLiteral("btnAddPayment"));
        pay->addWidget(edPayment);
        pay->addWidget(btnAddPayment);
        pay->addStretch();
        f->addRow(QStringLiteral("Платеж:"), pay);
        // The row can be hidden only after it has been added, since the form finds it by its
        // layout.
        f->setRowVisible(pay, false);
        FPayments = new TfrmWirePayments(this);
        // The page's amount box and the window's are one amount.
        connect(edPayment, &QLineEdit::textChanged, FPayments, [this](const QString &T) {
            if (FPayments->Amount() != T)
                FPayments->SetAmount(T);
        });
        // The reverse direction. Without the comparison, setText would run on the box the user is
        // typing in and move the cursor to the end of the text.
        connect(FPayments, &TfrmWirePayments::AmountChanged, edPayment, [this](const QString &T) {
            if (edPayment->text() != T)
                edPayment->setText(T);
        });
        connect(btnAddPayment, &QPushButton::clicked, this, [this] { BAddPaymentClick(); });
        connect(FPayments, &TfrmWirePayments::MakePayment, this, [this] { acMakePaymentExecute(); });
    }
    PageControl->addTab(tsAccount, QStringLiteral("Балансовый счет"));

    // Creation parameters.
    tsParams = new QWidget;
    tsParams->setObjectName(QStringLiteral("tsParams"));
    {
        auto *f = new QFormLayout(tsParams);
        edJouRemark = new QLineEdit;
        edJouRemark->setObjectName(QStringLiteral("edJouRemark"));
        edJouRemark->setMaxLength(128);
        f->addRow(QStringLiteral("Примечание для журнала:"), edJouRemark);
        auto *modes = new QGroupBox(QStringLiteral("Балансовый счет"));
        auto *mv = new QVBoxLayout(modes);
        rbAccNone = new QRadioButton(QStringLiteral("Не связывать ресурс со счетом"));
        rbAccOne = new QRadioButton(QStringLiteral("Все ресурсы на одном счете"));
        rbAccEach = new QRadioButton(QStringLiteral("Создать счет для каждого ресурса"));
        // Checked before the toggled signals are connected, so the matching enabled states are not
        // set by this line; the direct modeChanged call below does that.
        rbAccNone->setChecked(true);
        for (QRadioButton *r : {rbAccNone, rbAccOne, rbAccEach})
            mv->addWidget(r);
        f->addRow(modes);
        cbCurrency = new QComboBox;
        cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
        f->addRow(QStringLiteral("Валюта счета:"), cbCurrency);
        edQtyUnits = new QLineEdit(QStringLiteral("0"));
        edQtyUnits->setObjectName(QStringLiteral("edQtyUnits"));
        f->addRow(QStringLiteral("Первоначальное зачисление:"), edQtyUnits);
        edMaxSessions = new QLineEdit(QStringLiteral("1"));
        edMaxSessions->setObjectName(QStringLiteral("edMaxSessions"));
        f->addRow(QStringLiteral("Макс. число одновременных сессий:"), edMaxSessions);
        // Currency and first credit make sense only when an account is involved, which is the case
        // in both modes other than rbAccNone. Picking another radio button toggles two of them, so
        // this runs twice per switch; that does no harm, as it recalculates from the state of
        // rbAccNone and keeps nothing between runs.
        auto modeChanged = [this] {
            const bool creates = !rbAccNone->isChecked();
            cbCurrency->setEnabled(creates);
            edQtyUnits->setEnabled(creates);
        };
        for (QRadioButton *r : {rbAccNone, rbAccOne, rbAccEach})
            connect(r, &QRadioButton::toggled, this, modeChanged);
        modeChanged();
    }
    PageControl->addTab(tsParams, QStringLiteral("Параметры создания"));
    BuildPages();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmClientWire::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmClientWire::reject);
    layout->addWidget(buttons);

    // Wraps a handler so that an exception ends in a message box instead of leaving the slot,
    // because Qt does not support exceptions passing through its event loop. F is captured by
    // copy: the argument is gone once this lambda returns, while the connection calls the wrapper
    // for as long as the card lives.
    auto guarded = [this](const std::function<void()> &F) {
        return [this, F] {
            try {
                F();
            } catch (const std::exception &e) {
                MsgError(this, ErrorText(e));
            }
        };
    };
    // currentIndexChanged also fires when code changes the index, not just the user. Setup
    // therefore blocks this signal and the one of cbWireType while it selects the stored values,
    // and then calls the two handlers itself.
    connect(cbSource, &QComboBox::currentIndexChanged, this, guarded([this] { cbSourceChange(); }));
    connect(cbWireType, &QComboBox::currentIndexChanged, this, guarded([this] { cbWireTypeChange(); }));
    // Keeps the read-only activity box in step with the state, including when Setup selects the
    // state.
    connect(cbState, &QComboBox::currentIndexChanged, this, guarded([this] {
                chbIsActive->setChecked(Db().StateIsActive(cbState->currentData()));
            }));
    // The hiding controls are refreshed on a new end date as well as when their own check box is
    // toggled.
    connect(edEnd, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateHiddenUntil(); });
    // Writes the choice straight into FRecord, before FillCompanyInfo reloads the branches for it.
    // The blank entry carries an invalid QVariant, which toLongLong turns into 0, the value for no
    // company. Since code can trigger this too, Setup has to protect the loaded ids when it fills
    // the list.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, guarded([this] {
                FRecord.CompanyId = cbCompany->currentData().toLongLong();
                FillCompanyInfo();
            }));
    connect(cbCompanyInfo, &QComboBox::currentIndexChanged, this,
            [this] { FRecord.CompanyInfoId = cbCompanyInfo->currentData().toLongLong(); });
    connect(cbxHiddenUntil, &QCheckBox::toggled, this, [this] { UpdateHiddenUntil(); });
    connect(btnClearHiddenUntil, &QPushButton::clicked, this, [this] { edHiddenUntil->SetValue(QVariant()); });
    connect(btnByTemplate, &QPushButton::clicked, this, guarded([this] { acByTemplateExecute(); }));
    connect(btnClearNames, &QPushButton::clicked, this, [this] { acClearExecute(); });
    connect(btnHardw, &QPushButton::clicked, this, guarded([this] { acHardwExecute(); }));
    connect(btnSelPrevWire, &QPushButton::clicked, this, guarded([this] { acSelPrevWireExecute(); }));
    // Changes the record in memory and the display; no database call is made in this handler. Zero
    // stands for no inherited resource.
    connect(btnDelPrevWire, &QPushButton::clicked, this, [this] {
        FRecord.PrevWireId = 0;
        ShowPrevWire();
    });
    connect(btnClearParent, &QPushButton::clicked, this, guarded([this] { btnClearParentClick(); }));
    connect(btnSelectAccount, &QPushButton::clicked, this, guarded([this] { SelectAccount(0); }));
    connect(btnSelectAccountCur, &QPushButton::clicked, this, guarded([this] { SelectAccount(1); }));
    // As with the inherited resource, the account link is cleared in FRecord and the page is then
    // redrawn from it.
    connect(btnClearAccount, &QPushButton::clicked, this, [this] {
        FRecord.AccountId = 0;
        ShowAccount();
    });
    // The dependents are loaded on the first visit to their page, so opening the card does not pay
    // for a list that may never be looked at. If PageControlChange throws, the load is skipped and
    // FDepsBuilt is left as it was, so the next visit can try again.
    connect(PageControl, &QTabWidget::currentChanged, this, guarded([this] {
                PageControlChange();
                if (PageControl->currentWidget() == tsDependedWires && !FDepsBuilt)
                    BuildDependents();
            }));
    // There is nothing to clear in an empty list. Setup sets the same state by hand once more,
    // since the signal does not fire when the text is left untouched.
    connect(memNames, &QPlainTextEdit::textChanged, this,
            [this] { btnClearNames->setEnabled(!memNames->toPlainText().isEmpty()); });
}

// Returns a new helper by value on each call, built on the current FDB. Nothing set on one
// returned helper carries over to the next call, and FDB must have been assigned first.
TWireCardRoutines TfrmClientWire::Db() const
{
    return TWireCardRoutines(FDB);
}

// Prepares a card for new resources from the fields copied below; the rest of the record keeps its
// defaults. _ClientID and _ServiceClass, if set before this call, are kept and not replaced by the
// service group's. With neither a preset client nor _ClientID, and a group belonging to client 12,
// both _ClientID and the record end up with 12.
void TfrmClientWire::SetupInsert(TbuDBConnection *ADB, const TClientWireRow &Preset)
{
    FDB = ADB;
    FInserting = true;
    FRecord = TClientWireData();
    FRecord.ServiceGroupId = Preset.ServiceGroupId;
    // A preset client goes first. With Preset.ClientId 9 and _ClientID 0 the record gets 9, and
    // the check further down copies 9 into _ClientID as well.
    FRecord.ClientId = Preset.ClientId > 0 ? Preset.ClientId : _ClientID;
    FRecord.SourceId = Preset.SourceId;
    FRecord.WireType = Preset.WireType;
    FRecord.StateId = Preset.StateId;
    // Without a preset start the resource begins today at the start of the day, so the time part
    // is defined even when the card works with times.
    FRecord.BeginDt = Preset.BeginDt.isValid() ? Preset.BeginDt : QDate::currentDate().startOfDay();
    FRecord.EndDt = Preset.EndDt;
    FRecord.ManagerId = WireSessionPersonalId(ADB);
    if (_ClientID <= 0)
        _ClientID = FRecord.ClientId;
    // The group is consulted last, so its client fills _ClientID only if the preset and the caller
    // left it unset.
    if (FRecord.ServiceGroupId > 0) {
        const QPair<qint64, QString> g = Db().ServiceGroupClient(FRecord.ServiceGroupId);
        if (_ClientID <= 0)
            _ClientID = g.first;
        FRecord.ClientId = _ClientID;
        if (_ServiceClass.isEmpty())
            _ServiceClass = g.second;
    }
    // Nothing is stored yet, so the baseline is a blank record and not a copy of the presets.
    FOriginal = TClientWireData();
    Setup();
}

// Loads an existing resource. If it is not found, this throws before FRecord, FOriginal or a
// widget is changed, so the caller has to catch the exception and not show the card. Unlike
// SetupInsert, it replaces _ClientID with the stored client in any case.
void TfrmClientWire::SetupEdit(TbuDBConnection *ADB, qint64 WireId)
{
    FDB = ADB;
    FInserting = false;
    const std::optional<TClientWireData> wire = Db().LoadWire(WireId);
    if (!wire)
        throw EbvxException(QStringLiteral("( Ресурс не найден )"));
    TClientWireData &d = FRecord;
    d = *wire;
    // A snapshot taken before the widgets are filled, because some handlers write into FRecord
    // during Setup; FOriginal stays as loaded.
    FOriginal = d;
    if (d.ServiceGroupId > 0)
        _ServiceClass = Db().ServiceGroupClass(d.ServiceGroupId);
    _ClientID = d.ClientId;
    Setup();
}

// Moves FRecord into the widgets, for both creating and editing. The order matters: settings come
// first, then the independent lists, then source, type and state in turn, because a later choice
// depends on what the earlier handlers did.
void TfrmClientWire::Setup()
{
    FUseTime = WiresUseTime(FDB);
    // The editors are built for dates alone; with times in use they get a longer format and need
    // more room.
    if (FUseTime)
        for (TswDateTimeEdit *e : {edBegin, edEnd, edHiddenUntil}) {
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
            // Multiplying before dividing keeps the integer arithmetic right: a hint of 120 pixels
            // gives 360 / 2 = 180, whereas 3 / 2 on its own would be 1.
            e->setMinimumWidth(e->sizeHint().width() * 3 / 2);
        }
    // Read before FillSources runs. Just the text 1, with surrounding blanks ignored, switches it
    // on; an empty value or 0 leaves it off.
    FHideUnactiveSource = WireGlobalParam(FDB, QStringLiteral("hide_unactive_source")).trimmed() == u"1"_qs;
    // The card's changes (an unlinked parent, the save) stay pending until OK or Cancel.
    FOuterTransaction = FDB->InTransaction() || FDB->InWriteTransaction();
    // When the caller already has a transaction open, a savepoint marks where the card's work
    // starts, so this work can be undone without losing what the caller did before.
    // FOuterTransaction remembers which case applies.
    if (FOuterTransaction)
        Db().OpenSavepoint();

    QString caption = QStringLiteral("Ресурсы клиента")
                      + (FInserting ? QStringLiteral(" (создать)") : QStringLiteral(" (редактировать)"));
    // A resource without a service group counts as free. This also holds for a new one without a
    // group, which is why the choice of the name page below tests FInserting first.
    FIsFreeWire = FRecord.ServiceGroupId <= 0;
    if (!FInserting) {
        // Asked only when editing, as a new resource has no stored id to look up. A parent can
        // switch _DisableDeps on but never off, so a caller that already disabled the page keeps
        // it disabled.
        FParWireId = Db().ParentOf(FRecord.WireId);
        // A dependent cannot have dependents.
        if (FParWireId > 0)
            _DisableDeps = true;
        edWireParent->setText(
            FParWireId > 0 ? Db().WireName(FParWireId) : QString());
    }
    // The class name goes into brackets after the mode, and CaptionSuffix follows it: a class
    // named X gives a title ending in "[X]" plus the suffix. The second value, the wire types of
    // the class, is stored for later use and has to be in place before the type list is handled.
    if (!_ServiceClass.isEmpty()) {
        const QPair<QString, QString> c = Db().ServiceClassInfo(_ServiceClass);
        caption += u" ["_qs + c.first + u']';
        FServiceGroupWireTypes = c.second;
    }
    setWindowTitle(caption + CaptionSuffix);
    // Pages are hidden and not removed, so their widgets stay valid and the rest of Setup can fill
    // them without checking which ones are shown.
    PageControl->setTabVisible(PageControl->indexOf(tsDependedWires), !_DisableDeps);
    PageControl->setTabVisible(PageControl->indexOf(tsAccount), !_DisableAccount);
    PageControl->setTabVisible(PageControl->indexOf(tsParams), FInserting);
    lbDependentsMode->setVisible(ShowMode == cwAllWires);
    btnClearParent->setVisible(!FInserting);
    // A new resource has no parent yet.
    FMainForm->setRowVisible(FParentRow, !FInserting);

    // Operators, managers and currencies.
    auto fill = [](QComboBox *C, const QList<TWireChoice> &Items, bool Empty) {
        // Refilling a combo changes its index several times; blocking the signals keeps the
        // connected handlers from running on a half-filled list and overwriting FRecord.
        const QSignalBlocker block(C);
        C->clear();
        // The blank entry lets an unset value be shown and chosen. Its data is an invalid
        // QVariant, which reads back as 0.
        if (Empty)
            C->addItem(QString(), QVariant());
        FillCombo(C, Items);
    };
    fill(cbWireOperator, Db().Operators(), true);
    fill(cbManager, Db().Managers(), true);
    fill(cbCurrency, Db().Currencies(), true);
    SetCombo(cbWireOperator, IntOrNull(FRecord.WireOperatorId));
    {
        // SetCombo below is not blocked, so the cbCompany handler may write the combo's value into
        // CompanyId and reload the branches, which can change CompanyInfoId too. With company 5 no
        // longer in the list, for example, the handler could leave 0 there. Both ids are therefore
        // saved here and put back afterwards.
        const qint64 companyId = FRecord.CompanyId, infoId = FRecord.CompanyInfoId;
        fill(cbCompany, Db().Companies(), true);
        SetCombo(cbCompany, IntOrNull(companyId));
        FRecord.CompanyId = companyId;
        FRecord.CompanyInfoId = infoId;
        // Runs again after the ids are restored, so that the branch list is built from the loaded
        // values and not from what the handler left behind.
        FillCompanyInfo();
        // A user bound to a branch keeps the resource's branch as it is.
        const qint64 own = Db().OwnCompanyInfo();
        cbCompanyInfo->setEnabled(own <= 0);
    }
    SetCombo(cbManager, IntOrNull(FRecord.ManagerId));

    // Sources, then types, states and the rest follow the chosen source.
    FillSources();
    {
        // The record's own source wins. A new resource without one takes LastSourceId, while an
        // existing resource without one stays blank, so editing does not slip in a source left
        // from earlier work.
        const qint64 source = FRecord.SourceId > 0 ? FRecord.SourceId : FInserting ? LastSourceId : 0;
        const QSignalBlocker block(cbSource);
        SetCombo(cbSource, source > 0 ? QVariant(source) : QVariant());
    }
    // Called directly because the signal was blocked, and because no signal would come if the
    // index did not change. The type is selected after this, once the lists for the source are
    // ready.
    cbSourceChange();
    {
        // Same precedence as for the source: the record, then the last used type for a new
        // resource, then blank.
        const QString type = !FRecord.WireType.isEmpty() ? FRecord.WireType : FInserting ? LastWireType : QString();
        const QSignalBlocker block(cbWireType);
        SetCombo(cbWireType, type.isEmpty() ? QVariant() : QVariant(type));
    }
    cbWireTypeChange();
    {
        // Left unblocked on purpose of the cbState handler, which sets the activity box from the
        // selected state. If the wanted state is not in the list, the first one is taken; an empty
        // list leaves nothing selected.
        const QString state = !FRecord.StateId.isEmpty() ? FRecord.StateId : FInserting ? LastStateId : QString();
        SetCombo(cbState, state.isEmpty() ? QVariant() : QVariant(state));
        if (cbState->currentIndex() < 0 && cbState->count() > 0)
            cbState->setCurrentIndex(0);
    }
    // The subtype and the access list template are selected after the source and type handlers, so
    // a reload of the lists by these cannot undo the choice.
    SetCombo(cbWireSubType, FRecord.WireSubTypeId > 0 ? QVariant(FRecord.WireSubTypeId) : QVariant());
    SetCombo(cmbACLTemplate, FRecord.AclTemplateId > 0 ? QVariant(FRecord.AclTemplateId) : QVariant());

    // Without FUseTime just the date is passed on, so a stored time such as 09:30 does not reach
    // the editor. An invalid start gives an empty QVariant, which leaves the field empty instead
    // of showing a made-up date. The end date below works the same way.
    edBegin->SetValue(FRecord.BeginDt.isValid() ? QVariant(FUseTime ? QVariant(FRecord.BeginDt)
                                                                    : QVariant(FRecord.BeginDt.date()))
                                                : QVariant());
    edEnd->SetValue(FRecord.EndDt.isValid() ? QVariant(FUseTime ? QVariant(FRecord.EndDt) : QVariant(FRecord.EndDt.date()))
                                            : QVariant());
    edQty->setText(FRecord.WireQty);
    cbNoExt->setChecked(FRecord.NoExt);
    cbIsTransit->setChecked(FRecord.IsTransit);
    cbWireIsBeautiful->setChecked(FRecord.IsBeautiful);
    // Starts as denied, and a permission check that fails with EbvxException leaves it so: the
    // card still opens, with the mark visible but locked. Exceptions of other types are passed on.
    bool beautifulRight = false;
    try {
        beautifulRight = TbvxPermissions::Allow(QStringLiteral("client_wires.is_beautiful"), avEdit, QString(), false);
    } catch (const EbvxException &) {
    }
    cbWireIsBeautiful->setEnabled(beautifulRight);
    memRemark->setPlainText(FRecord.Remark);

    // Names: a list when creating, the name when editing, the free page for a free resource.
    if (FInserting) {
        // Names are joined one per line, the form in which the list is edited: 101 and 102 become
        // two lines.
        nbNames->setCurrentWidget(pgQuery);
        if (!_WireNames.isEmpty())
            memNames->setPlainText(_WireNames.join(u'\n'));
    } else if (FIsFreeWire) {
        nbNames->setCurrentWidget(pgFree);
        lbFreeName->setText(FRecord.Name);
        memFreeRemark->setPlainText(Db().FreeWireRemark(FRecord.WireId));
    } else {
        nbNames->setCurrentWidget(pgDefault);
    }
    // Filled in all modes, even when the page with this field is not the one on show.
    edName->setText(FRecord.Name);
    btnClearNames->setEnabled(!memNames->toPlainText().isEmpty());

    // Hidden from the free list: for ever is a checked box with an empty date.
    if (!FInserting && FRecord.HiddenUntil.isValid() && FRecord.HiddenUntil >= HiddenForeverDate().addSecs(-1)) {
        // The one-second margin lets a stored value just below HiddenForeverDate() still count as
        // for ever: one second short lands here, two seconds short is treated as an ordinary date.
        cbxHiddenUntil->setChecked(true);
        edHiddenUntil->SetValue(QVariant());
    } else if (!FInserting && FRecord.HiddenUntil.isValid() && FRecord.HiddenUntil.date() >= QDate::currentDate()) {
        // Compared by date without the time, so a resource hidden until today still counts as
        // hidden for the whole day.
        cbxHiddenUntil->setChecked(true);
        edHiddenUntil->SetValue(FRecord.HiddenUntil.date());
    } else {
        // Taken for new resources, for those never hidden and for those whose date has passed:
        // hidden until yesterday shows as an unchecked box.
        cbxHiddenUntil->setChecked(false);
        edHiddenUntil->SetValue(QVariant());
    }
    // Called directly, since setChecked sends no signal when the box already has that value, and
    // the dependent controls would then keep their old state.
    UpdateHiddenUntil();
    ShowPrevWire();
    ShowAccount();
    SetupPages();
    // The main page is the one to open on, as Setup never hides it, unlike the dependents, account
    // and creation pages.
    PageControl->setCurrentIndex(0);
}

#include "moc_wire_card.cpp"
