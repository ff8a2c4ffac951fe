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

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The source, type and state of the last successful creation: the defaults of the next one.
qint64 LastSourceId = 0;
QString LastWireType, LastStateId;

QVariant IntOrNull(qint64 V) { return V > 0 ? QVariant(V) : QVariant(); }

void FillCombo(QComboBox *C, const QList<TWireChoice> &Items)
{
    for (const TWireChoice &i : Items)
        C->addItem(i.Name, i.Id);
}

QDateTime EditValue(const TswDateTimeEdit *E)
{
    const QVariant v = E->Value();
    if (v.isNull())
        return QDateTime();
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

void SetCombo(QComboBox *C, const QVariant &Value)
{
    const int i = Value.isNull() ? -1 : C->findData(Value);
    C->setCurrentIndex(i);
}

QLabel *Bold(const QString &Text)
{
    auto *l = new QLabel(Text);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

} // namespace

TfrmClientWire::TfrmClientWire(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmClientWire"));
    resize(640, 600);
    BuildMain();
}

TfrmClientWire::~TfrmClientWire() = default;

TClassifierLinksEditor *TfrmClientWire::Classifier() const
{
    return FClassifier.get();
}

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
    tmrDepsApplyFilter = new QTimer(this);
    tmrDepsApplyFilter->setSingleShot(true);
    tmrDepsApplyFilter->setInterval(500);
    connect(tmrDepsApplyFilter, &QTimer::timeout, this, [this] { ApplyDepsFilter(); });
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
        f->setRowVisible(pay, false);
        FPayments = new TfrmWirePayments(this);
        // The page's amount box and the window's are one amount.
        connect(edPayment, &QLineEdit::textChanged, FPayments, [this](const QString &T) {
            if (FPayments->Amount() != T)
                FPayments->SetAmount(T);
        });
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

    auto guarded = [this](const std::function<void()> &F) {
        return [this, F] {
            try {
                F();
            } catch (const std::exception &e) {
                MsgError(this, ErrorText(e));
            }
        };
    };
    connect(cbSource, &QComboBox::currentIndexChanged, this, guarded([this] { cbSourceChange(); }));
    connect(cbWireType, &QComboBox::currentIndexChanged, this, guarded([this] { cbWireTypeChange(); }));
    connect(cbState, &QComboBox::currentIndexChanged, this, guarded([this] {
                chbIsActive->setChecked(Db().StateIsActive(cbState->currentData()));
            }));
    connect(edEnd, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateHiddenUntil(); });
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
    connect(btnDelPrevWire, &QPushButton::clicked, this, [this] {
        FRecord.PrevWireId = 0;
        ShowPrevWire();
    });
    connect(btnClearParent, &QPushButton::clicked, this, guarded([this] { btnClearParentClick(); }));
    connect(btnSelectAccount, &QPushButton::clicked, this, guarded([this] { SelectAccount(0); }));
    connect(btnSelectAccountCur, &QPushButton::clicked, this, guarded([this] { SelectAccount(1); }));
    connect(btnClearAccount, &QPushButton::clicked, this, [this] {
        FRecord.AccountId = 0;
        ShowAccount();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, guarded([this] {
                PageControlChange();
                if (PageControl->currentWidget() == tsDependedWires && !FDepsBuilt)
                    BuildDependents();
            }));
    connect(memNames, &QPlainTextEdit::textChanged, this,
            [this] { btnClearNames->setEnabled(!memNames->toPlainText().isEmpty()); });
}

TWireCardRoutines TfrmClientWire::Db() const
{
    return TWireCardRoutines(FDB);
}

void TfrmClientWire::SetupInsert(TbuDBConnection *ADB, const TClientWireRow &Preset)
{
    FDB = ADB;
    FInserting = true;
    FRecord = TClientWireData();
    FRecord.ServiceGroupId = Preset.ServiceGroupId;
    FRecord.ClientId = Preset.ClientId > 0 ? Preset.ClientId : _ClientID;
    FRecord.SourceId = Preset.SourceId;
    FRecord.WireType = Preset.WireType;
    FRecord.StateId = Preset.StateId;
    FRecord.BeginDt = Preset.BeginDt.isValid() ? Preset.BeginDt : QDate::currentDate().startOfDay();
    FRecord.EndDt = Preset.EndDt;
    FRecord.ManagerId = WireSessionPersonalId(ADB);
    if (_ClientID <= 0)
        _ClientID = FRecord.ClientId;
    if (FRecord.ServiceGroupId > 0) {
        const QPair<qint64, QString> g = Db().ServiceGroupClient(FRecord.ServiceGroupId);
        if (_ClientID <= 0)
            _ClientID = g.first;
        FRecord.ClientId = _ClientID;
        if (_ServiceClass.isEmpty())
            _ServiceClass = g.second;
    }
    FOriginal = TClientWireData();
    Setup();
}

void TfrmClientWire::SetupEdit(TbuDBConnection *ADB, qint64 WireId)
{
    FDB = ADB;
    FInserting = false;
    const std::optional<TClientWireData> wire = Db().LoadWire(WireId);
    if (!wire)
        throw EbvxException(QStringLiteral("( Ресурс не найден )"));
    TClientWireData &d = FRecord;
    d = *wire;
    FOriginal = d;
    if (d.ServiceGroupId > 0)
        _ServiceClass = Db().ServiceGroupClass(d.ServiceGroupId);
    _ClientID = d.ClientId;
    Setup();
}

void TfrmClientWire::Setup()
{
    FUseTime = WiresUseTime(FDB);
    if (FUseTime)
        for (TswDateTimeEdit *e : {edBegin, edEnd, edHiddenUntil}) {
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
            e->setMinimumWidth(e->sizeHint().width() * 3 / 2);
        }
    FHideUnactiveSource = WireGlobalParam(FDB, QStringLiteral("hide_unactive_source")).trimmed() == u"1"_qs;
    // The card's changes (an unlinked parent, the save) stay pending until OK or Cancel.
    FOuterTransaction = FDB->InTransaction() || FDB->InWriteTransaction();
    if (FOuterTransaction)
        Db().OpenSavepoint();

    QString caption = QStringLiteral("Ресурсы клиента")
                      + (FInserting ? QStringLiteral(" (создать)") : QStringLiteral(" (редактировать)"));
    FIsFreeWire = FRecord.ServiceGroupId <= 0;
    if (!FInserting) {
        FParWireId = Db().ParentOf(FRecord.WireId);
        // A dependent cannot have dependents.
        if (FParWireId > 0)
            _DisableDeps = true;
        edWireParent->setText(
            FParWireId > 0 ? Db().WireName(FParWireId) : QString());
    }
    if (!_ServiceClass.isEmpty()) {
        const QPair<QString, QString> c = Db().ServiceClassInfo(_ServiceClass);
        caption += u" ["_qs + c.first + u']';
        FServiceGroupWireTypes = c.second;
    }
    setWindowTitle(caption + CaptionSuffix);
    PageControl->setTabVisible(PageControl->indexOf(tsDependedWires), !_DisableDeps);
    PageControl->setTabVisible(PageControl->indexOf(tsAccount), !_DisableAccount);
    PageControl->setTabVisible(PageControl->indexOf(tsParams), FInserting);
    lbDependentsMode->setVisible(ShowMode == cwAllWires);
    btnClearParent->setVisible(!FInserting);
    // A new resource has no parent yet.
    FMainForm->setRowVisible(FParentRow, !FInserting);

    // Operators, managers and currencies.
    auto fill = [](QComboBox *C, const QList<TWireChoice> &Items, bool Empty) {
        const QSignalBlocker block(C);
        C->clear();
        if (Empty)
            C->addItem(QString(), QVariant());
        FillCombo(C, Items);
    };
    fill(cbWireOperator, Db().Operators(), true);
    fill(cbManager, Db().Managers(), true);
    fill(cbCurrency, Db().Currencies(), true);
    SetCombo(cbWireOperator, IntOrNull(FRecord.WireOperatorId));
    {
        const qint64 companyId = FRecord.CompanyId, infoId = FRecord.CompanyInfoId;
        fill(cbCompany, Db().Companies(), true);
        SetCombo(cbCompany, IntOrNull(companyId));
        FRecord.CompanyId = companyId;
        FRecord.CompanyInfoId = infoId;
        FillCompanyInfo();
        // A user bound to a branch keeps the resource's branch as it is.
        const qint64 own = Db().OwnCompanyInfo();
        cbCompanyInfo->setEnabled(own <= 0);
    }
    SetCombo(cbManager, IntOrNull(FRecord.ManagerId));

    // Sources, then types, states and the rest follow the chosen source.
    FillSources();
    {
        const qint64 source = FRecord.SourceId > 0 ? FRecord.SourceId : FInserting ? LastSourceId : 0;
        const QSignalBlocker block(cbSource);
        SetCombo(cbSource, source > 0 ? QVariant(source) : QVariant());
    }
    cbSourceChange();
    {
        const QString type = !FRecord.WireType.isEmpty() ? FRecord.WireType : FInserting ? LastWireType : QString();
        const QSignalBlocker block(cbWireType);
        SetCombo(cbWireType, type.isEmpty() ? QVariant() : QVariant(type));
    }
    cbWireTypeChange();
    {
        const QString state = !FRecord.StateId.isEmpty() ? FRecord.StateId : FInserting ? LastStateId : QString();
        SetCombo(cbState, state.isEmpty() ? QVariant() : QVariant(state));
        if (cbState->currentIndex() < 0 && cbState->count() > 0)
            cbState->setCurrentIndex(0);
    }
    SetCombo(cbWireSubType, FRecord.WireSubTypeId > 0 ? QVariant(FRecord.WireSubTypeId) : QVariant());
    SetCombo(cmbACLTemplate, FRecord.AclTemplateId > 0 ? QVariant(FRecord.AclTemplateId) : QVariant());

    edBegin->SetValue(FRecord.BeginDt.isValid() ? QVariant(FUseTime ? QVariant(FRecord.BeginDt)
                                                                    : QVariant(FRecord.BeginDt.date()))
                                                : QVariant());
    edEnd->SetValue(FRecord.EndDt.isValid() ? QVariant(FUseTime ? QVariant(FRecord.EndDt) : QVariant(FRecord.EndDt.date()))
                                            : QVariant());
    edQty->setText(FRecord.WireQty);
    cbNoExt->setChecked(FRecord.NoExt);
    cbIsTransit->setChecked(FRecord.IsTransit);
    cbWireIsBeautiful->setChecked(FRecord.IsBeautiful);
    bool beautifulRight = false;
    try {
        beautifulRight = TbvxPermissions::Allow(QStringLiteral("client_wires.is_beautiful"), avEdit, QString(), false);
    } catch (const EbvxException &) {
    }
    cbWireIsBeautiful->setEnabled(beautifulRight);
    memRemark->setPlainText(FRecord.Remark);

    // Names: a list when creating, the name when editing, the free page for a free resource.
    if (FInserting) {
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
    edName->setText(FRecord.Name);
    btnClearNames->setEnabled(!memNames->toPlainText().isEmpty());

    // Hidden from the free list: for ever is a checked box with an empty date.
    if (!FInserting && FRecord.HiddenUntil.isValid() && FRecord.HiddenUntil >= HiddenForeverDate().addSecs(-1)) {
        cbxHiddenUntil->setChecked(true);
        edHiddenUntil->SetValue(QVariant());
    } else if (!FInserting && FRecord.HiddenUntil.isValid() && FRecord.HiddenUntil.date() >= QDate::currentDate()) {
        cbxHiddenUntil->setChecked(true);
        edHiddenUntil->SetValue(FRecord.HiddenUntil.date());
    } else {
        cbxHiddenUntil->setChecked(false);
        edHiddenUntil->SetValue(QVariant());
    }
    UpdateHiddenUntil();
    ShowPrevWire();
    ShowAccount();
    SetupPages();
    PageControl->setCurrentIndex(0);
}

void TfrmClientWire::BuildPages()
{
    auto page = [this](QWidget *&P, const char *Name, const QString &Caption, QWidget *Before) {
        P = new QWidget;
        P->setObjectName(QString::fromLatin1(Name));
        auto *l = new QVBoxLayout(P);
        l->setContentsMargins(0, 0, 0, 0);
        const int i = Before ? PageControl->insertTab(PageControl->indexOf(Before), P, Caption)
                             : PageControl->addTab(P, Caption);
        PageControl->setTabVisible(i, false);
    };
    page(tsClassifiers, "tsClassifiers", QStringLiteral("Классификатор"), tsDependedWires);
    page(tsEntityParams, "tsEntityParams", QStringLiteral("Доп. параметры"), tsDependedWires);
    {
        // The editor fills the page; the option of a new batch sits below it.
        auto *host = new QWidget(tsEntityParams);
        host->setObjectName(QStringLiteral("pnlEntityParams"));
        tsEntityParams->layout()->addWidget(host);
        static_cast<QVBoxLayout *>(tsEntityParams->layout())->setStretchFactor(host, 1);
        chbParamsToAll = new QCheckBox(QStringLiteral("Применить ко всем создаваемым ресурсам"), tsEntityParams);
        chbParamsToAll->setObjectName(QStringLiteral("chbParamsToAll"));
        chbParamsToAll->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
        tsEntityParams->layout()->addWidget(chbParamsToAll);
    }
    page(tsPinCardInfo, "tsPinCardInfo", QStringLiteral("Параметры pin-карты"), tsDependedWires);
    {
        auto *f = new QFormLayout;
        lbExpiredPeriod = Bold(QStringLiteral("--"));
        lbExpiredPeriod->setObjectName(QStringLiteral("lbExpiredPeriod"));
        lbExpiredQty = Bold(QStringLiteral("--"));
        lbExpiredQty->setObjectName(QStringLiteral("lbExpiredQty"));
        f->addRow(QStringLiteral("Период действия:"), lbExpiredPeriod);
        f->addRow(QStringLiteral("Количество периодов:"), lbExpiredQty);
        f->setContentsMargins(8, 8, 8, 8);
        static_cast<QVBoxLayout *>(tsPinCardInfo->layout())->addLayout(f);
        static_cast<QVBoxLayout *>(tsPinCardInfo->layout())->addStretch(1);
    }
    page(tsLocks, "tsLocks", QStringLiteral("Блокировки"), tsDependedWires);
    frameSrvWireLockHistory1 = new TframeSrvWireLockHistory(tsLocks);
    tsLocks->layout()->addWidget(frameSrvWireLockHistory1);
    page(tsServiceClientWires, "tsServiceClientWires", QStringLiteral("Связь с услугами"), tsAccount);
    frameServiceClientWires1 = new TframeServiceClientWires(this);
    tsServiceClientWires->layout()->addWidget(frameServiceClientWires1);
    page(tsTarPackOptions, "tsTarPackOptions", QStringLiteral("Тарифные опции"), tsAccount);
    frameClientWirePackOptions1 = new TframeClientWirePackOptions(this);
    tsTarPackOptions->layout()->addWidget(frameClientWirePackOptions1);
    page(tsWwwUsers, "tsWwwUsers", QStringLiteral("Web-пользователи"), nullptr);
    {
        auto *host = new QWidget(tsWwwUsers);
        tsWwwUsers->layout()->addWidget(host);
        frameWWWUsers = new TframeWWWUsers(this);
        TswDataFrame::PlaceOn(frameWWWUsers, host);
        frameWWWUsers->SetAutoOptions({});
        frameWWWUsers->FInHostTransaction = true;
    }
    page(tsHistory, "tsHistory", QStringLiteral("Протокол"), nullptr);
    page(tsParamsHistory, "tsParamsHistory", QStringLiteral("Протокол доп. параметров"), nullptr);
}

void TfrmClientWire::SetupPages()
{
    auto show = [this](QWidget *P, bool V) { PageControl->setTabVisible(PageControl->indexOf(P), V); };
    // The pages write through the data module; in one unit of work with the card only on its connection.
    TbuDatabase *db = ParamsDatabase();
    FPagesHere = db && db->DBConnection() == FDB;
    const qint64 id = FInserting ? 0 : FRecord.WireId;
    // The PIN page reads the creation log of the resource.
    const bool pin = !FInserting && FCanGenPincode == 1;
    show(tsPinCardInfo, pin);
    if (pin && FRecord.GenLogId > 0) {
        if (const std::optional<TWireGenExpiry> e = Db().GenExpiry(FRecord.GenLogId)) {
            lbExpiredPeriod->setText(e->Period.value_or(QStringLiteral("--")));
            lbExpiredQty->setText(e->Qty.value_or(QStringLiteral("--")));
        }
    }
    show(tsLocks, !FInserting);
    if (!FPagesHere)
        return;
    TbuDataContainer *wires = db->FindContainer(_WireTableName);
    FClassifier = TClassifierLinksEditor::CreateFrameForClientWire(this, tsClassifiers, id);
    show(tsClassifiers, TClassifierLinksEditor::Init(FClassifier.get()));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams->findChild<QWidget *>(u"pnlEntityParams"_qs),
                                                          wires);
    show(tsEntityParams, FEntityParams != nullptr);
    if (!_ServiceClass.isEmpty())
        TEntityParamsEditor::FilterByServiceClass(FEntityParams, _ServiceClass.at(0));
    TEntityParamsEditor::Load(FEntityParams, id);
    chbParamsToAll->setVisible(FInserting);
    // In use: the program's container where it has one, else the table in the schema.
    auto inUse = [this, db](const QString &Name) {
        if (TbuDataContainer *c = db->FindContainer(Name))
            return !c->IsIgnored();
        return Db().TableExists(Name);
    };
    show(tsServiceClientWires, inUse(u"service_client_wires"_qs) && FRecord.ServiceGroupId > 0);
    show(tsTarPackOptions, !FInserting && inUse(u"client_wire_opt_packages"_qs));
    const bool web = !FInserting && TframeWWWUsers::Enabled();
    show(tsWwwUsers, web);
    if (web) {
        frameWWWUsers->Preload(wuByWire, FRecord.WireId);
        frameWWWUsers->Init();
        frameWWWUsers->Open();
    }
    if (!FInserting && wires) {
        FHistory = CreateChangeInfoFrame(this, tsHistory, wires, nullptr, {}, QString::number(FRecord.WireId), true);
        show(tsHistory, FHistory != nullptr);
        FParamsHistory = CreateParamsChangeInfoFrame(this, tsParamsHistory, db->FindContainer(u"client_wire_params"_qs),
                                                     QString::number(FRecord.WireId), true);
        show(tsParamsHistory, FParamsHistory != nullptr);
    }
}

void TfrmClientWire::PageControlChange()
{
    QWidget *p = PageControl->currentWidget();
    if (p == tsLocks && !FLocksOpened && !FInserting) {
        // Once; the lock rows it edits wait for the card's commit.
        FLocksOpened = true;
        frameSrvWireLockHistory1->PreInit(FDB, 'w', {TLockObject{FRecord.WireId, FRecord.Name}}, false);
        frameSrvWireLockHistory1->Refresh();
    } else if (p == tsServiceClientWires) {
        TframeServiceClientWires *f = frameServiceClientWires1;
        if (f->DataLoaded())
            f->Close();
        if (!f->Initialized())
            f->Init();
        f->Preload(FRecord.ServiceGroupId, scwmByWire, FInserting ? 0 : FRecord.WireId);
        f->Open();
    } else if (p == tsTarPackOptions && !FOptionsOpened) {
        FOptionsOpened = true;
        frameClientWirePackOptions1->SetAutoCommit(false);
        frameClientWirePackOptions1->Init();
        frameClientWirePackOptions1->SetWireID(FRecord.WireId);
        frameClientWirePackOptions1->Open();
    }
}

void TfrmClientWire::CheckPages()
{
    try {
        TClassifierLinksEditor::Check(FClassifier.get());
    } catch (...) {
        PageControl->setCurrentWidget(tsClassifiers);
        throw;
    }
    try {
        TEntityParamsEditor::Check(FEntityParams);
    } catch (...) {
        PageControl->setCurrentWidget(tsEntityParams);
        throw;
    }
}

void TfrmClientWire::SavePages()
{
    // Inside the card's unit of work: its one commit covers these rows.
    const bool links = PageControl->isTabVisible(PageControl->indexOf(tsServiceClientWires))
                       && frameServiceClientWires1->DataLoaded();
    if (FInserting) {
        if (links)
            frameServiceClientWires1->SaveForIdList(NewWireIds, false);
        TClassifierLinksEditor::SaveChecksForIdList(FClassifier.get(), NewWireIds, false);
        // Unique parameters would clash on every resource: only the first gets them unless asked.
        if (chbParamsToAll->isChecked())
            TEntityParamsEditor::SaveForIdList(FEntityParams, NewWireIds, false);
        else if (FirstRecord > 0)
            TEntityParamsEditor::Save(FEntityParams, FirstRecord, false);
        return;
    }
    TClassifierLinksEditor::Save(FClassifier.get(), FRecord.WireId, false);
    TEntityParamsEditor::Save(FEntityParams, FRecord.WireId, false);
    if (links)
        frameServiceClientWires1->SaveValues(false, FRecord.WireId);
}

void TfrmClientWire::FillCompanyInfo()
{
    const qint64 keep = FRecord.CompanyInfoId;
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), QVariant());
    FillCombo(cbCompanyInfo, Db().CompanyInfos(FRecord.CompanyId));
    SetCombo(cbCompanyInfo, IntOrNull(keep));
    FRecord.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
}

void TfrmClientWire::FillSources()
{
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    FillCombo(cbSource, Db().Sources(_ServiceClass, FHideUnactiveSource, FRecord.SourceId));
    cbSource->setEnabled(cbSource->count() > 0);
}

void TfrmClientWire::cbSourceChange()
{
    FValidWireTypes.clear();
    FProtocolWireTypes.clear();
    FProtocol.clear();
    const QVariant source = cbSource->currentData();
    if (!source.isNull()) {
        const TWireSourceTypes v = Db().SourceTypes(source);
        const QString classTypes = v.ClassTypes, protTypes = v.ProtocolTypes;
        FProtocol = v.Protocol;
        FProtocolWireTypes = protTypes;
        for (const QChar c : classTypes)
            if (protTypes.isEmpty() || protTypes.contains(c))
                FValidWireTypes += c;
    }
    FRecord.SourceId = source.isNull() ? 0 : source.toLongLong();
    // The accepted types.
    const QString current = cbWireType->currentData().toString();
    {
        const QSignalBlocker block(cbWireType);
        cbWireType->clear();
        for (const TWireTypeChoice &t : Db().WireTypes()) {
            const QString code = t.Code;
            const bool noSource = t.CanNoSource;
            bool ok;
            if (!FValidWireTypes.isEmpty())
                ok = FValidWireTypes.contains(code);
            else if (!_ServiceClass.isEmpty())
                ok = noSource && FServiceGroupWireTypes.contains(code);
            else
                ok = noSource;
            if (ok && !FProtocolWireTypes.isEmpty() && !FProtocolWireTypes.contains(code))
                ok = false;
            if (ok)
                cbWireType->addItem(t.Name, code);
        }
        SetCombo(cbWireType, current.isEmpty() ? QVariant() : QVariant(current));
        cbWireType->setEnabled(cbWireType->count() > 0);
    }
    FDepsBuilt = false;
    cbWireTypeChange();
}

void TfrmClientWire::cbWireTypeChange()
{
    FCurWireType = cbWireType->currentData().toString().left(1);
    FillStates();
    FillSubTypesAndTemplates();
    if (!FCurWireType.isEmpty()) {
        FCanGenPincode = Db().CanGenPincode(FCurWireType);
        FRecord.WireType = FCurWireType;
    }
    UpdateHardwAction();
}

void TfrmClientWire::FillStates()
{
    const QString current = cbState->currentData().toString();
    const QSignalBlocker block(cbState);
    cbState->clear();
    // A new resource starts only in an initial state.
    FillCombo(cbState, Db().States(FInserting, FCurWireType.isEmpty() ? u" "_qs : FCurWireType));
    SetCombo(cbState, current.isEmpty() ? QVariant() : QVariant(current));
    cbState->setEnabled(cbState->count() > 0);
    chbIsActive->setChecked(Db().StateIsActive(cbState->currentData()));
}

void TfrmClientWire::FillSubTypesAndTemplates()
{
    {
        const QVariant current = cbWireSubType->currentData();
        const QSignalBlocker block(cbWireSubType);
        cbWireSubType->clear();
        cbWireSubType->addItem(QString(), QVariant());
        FillCombo(cbWireSubType, Db().SubTypes(FCurWireType));
        SetCombo(cbWireSubType, current.isNull() && FRecord.WireSubTypeId > 0 ? QVariant(FRecord.WireSubTypeId) : current);
        pnlWireSubType->setVisible(cbWireSubType->count() > 1);
    }
    {
        const QVariant current = cmbACLTemplate->currentData();
        const QSignalBlocker block(cmbACLTemplate);
        cmbACLTemplate->clear();
        cmbACLTemplate->addItem(QString(), QVariant());
        if (Db().UsesAclTemplates(FCurWireType))
            FillCombo(cmbACLTemplate, Db().AclTemplates(FRecord.SourceId));
        SetCombo(cmbACLTemplate, current);
        pnlACLTemplate->setVisible(cmbACLTemplate->count() > 1);
        if (cmbACLTemplate->count() <= 1)
            FRecord.AclTemplateId = 0;
    }
    FMainForm->setRowVisible(pnlWireSubType, cbWireSubType->count() > 1);
    FMainForm->setRowVisible(pnlACLTemplate, cmbACLTemplate->count() > 1);
}

void TfrmClientWire::UpdateHiddenUntil()
{
    const QDateTime end = EditValue(edEnd);
    const bool enabled = !FInserting && end.isValid();
    cbxHiddenUntil->setEnabled(enabled);
    if (!enabled) {
        const QSignalBlocker block(cbxHiddenUntil);
        cbxHiddenUntil->setChecked(false);
    }
    if (!end.isValid())
        edHiddenUntil->SetValue(QVariant());
    edHiddenUntil->setEnabled(enabled && cbxHiddenUntil->isChecked());
    btnClearHiddenUntil->setEnabled(enabled && cbxHiddenUntil->isChecked());
}

void TfrmClientWire::ShowPrevWire()
{
    btnSelPrevWire->setEnabled(!FValidWireTypes.isEmpty());
    btnDelPrevWire->setEnabled(FRecord.PrevWireId > 0);
    if (FRecord.PrevWireId <= 0) {
        lbPrevWire->setText(QStringLiteral("-"));
        lbPrevWire->setToolTip(QString());
        return;
    }
    const QList<TClientWireRow> rows =
        LoadClientWireRows(FDB, QStringLiteral("cw.wire_id = :1"), QVariantList{FRecord.PrevWireId});
    if (rows.isEmpty()) {
        lbPrevWire->setText(QStringLiteral("( Ресурс не найден )"));
        return;
    }
    const TClientWireRow &w = rows.first();
    lbPrevWire->setText(w.Name + (w.SourceName.isEmpty() ? QString() : u" ["_qs + w.SourceName + u']'));
    QString hint = QStringLiteral("Ресурс: ") + w.Name;
    if (!w.SourceName.isEmpty())
        hint += QStringLiteral("\nИсточник: ") + w.SourceName;
    hint += QStringLiteral("\nПериод: ") + w.BeginDt.toString(u"dd.MM.yyyy"_qs);
    if (w.EndDt.isValid())
        hint += u" - "_qs + w.EndDt.toString(u"dd.MM.yyyy"_qs);
    lbPrevWire->setToolTip(hint);
}

void TfrmClientWire::SelectAccount(int Tag)
{
    const qint64 client = FRecord.ClientId > 0 ? FRecord.ClientId : _ClientID;
    qint64 account = FRecord.AccountId;
    const bool chosen = OnSelectAccount ? OnSelectAccount(this, client, account, Tag)
                                        : SelectWireAccount(this, client, account,
                                                            Tag == 1 ? samFilterByClient : samSelectClient);
    if (chosen && account != FRecord.AccountId) {
        FRecord.AccountId = account;
        ShowAccount();
    }
}

void TfrmClientWire::ShowAccount()
{
    btnClearAccount->setEnabled(FRecord.AccountId > 0);
    // The current client's accounts need a client.
    btnSelectAccountCur->setEnabled((FRecord.ClientId > 0 ? FRecord.ClientId : _ClientID) > 0);
    for (QLabel *l : {lbAccClient, lbAccName, lbAccBalance, lbAccWires}) {
        l->setText(QStringLiteral("-"));
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    const bool canPay = FRecord.AccountId > 0 && CanAddWirePayment();
    if (auto *f = qobject_cast<QFormLayout *>(tsAccount->layout()))
        f->setRowVisible(tsAccount->findChild<QHBoxLayout *>(QStringLiteral("layPayment")), canPay);
    edPayment->setVisible(canPay);
    btnAddPayment->setVisible(canPay);
    edPayment->setProperty("account_id", canPay ? QVariant(FRecord.AccountId) : QVariant());
    if (!canPay)
        FPayments->hide();
    if (FRecord.AccountId <= 0)
        return;
    const std::optional<TWireAccountInfo> a = Db().AccountInfo(FRecord.AccountId);
    if (!a) {
        lbAccClient->setText(QStringLiteral("(счет %1 не найден)").arg(FRecord.AccountId));
        return;
    }
    lbAccClient->setText(a->Client);
    lbAccName->setText(a->Name);
    const QString balance = a->Balance;
    lbAccBalance->setText(balance + u' ' + a->Currency);
    if (balance.startsWith(u'-'))
        lbAccBalance->setStyleSheet(QStringLiteral("font-weight: bold; color: red;"));
    lbAccWires->setText(a->Wires);
}

void TfrmClientWire::BAddPaymentClick()
{
    FPayments->show();
    FPayments->raise();
    FPayments->FocusAmount();
}

bool TfrmClientWire::acMakePaymentExecute()
{
    const qint64 account = edPayment->property("account_id").toLongLong();
    const QString amount = ReadPaymentAmount(edPayment->text());
    if (account <= 0 || amount.isEmpty())
        return false;
    if (ConfirmationDlg(this, QStringLiteral("Внести платеж на счет?"), {bvx_mbYes, bvx_mbNo}) != mrYes)
        return false;
    try {
        PostWirePayment(FDB, account, amount, FPayments->PayDate(), FPayments->Basis());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    edPayment->clear();
    FPayments->SetBasis(QString());
    try {
        ShowAccount();
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    return true;
}

void TfrmClientWire::acByTemplateExecute()
{
    TfrmTemplateInput dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString text = memNames->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    memNames->setPlainText(text + dlg.Strings.join(u'\n'));
}

void TfrmClientWire::acClearExecute() { memNames->clear(); }

void TfrmClientWire::UpdateHardwAction()
{
    btnHardw->setEnabled(!cbSource->currentData().isNull() && !cbWireType->currentData().toString().isEmpty());
}

void TfrmClientWire::acHardwExecute()
{
    UpdateHardwAction();
    if (!btnHardw->isEnabled())
        return;
    const QStringList names = PickPolledPorts(this, FDB, cbSource->currentData().toLongLong(),
                                              cbWireType->currentData().toString());
    if (names.isEmpty())
        return;
    QString text = memNames->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    memNames->setPlainText(text + names.join(u'\n'));
}

void TfrmClientWire::acSelPrevWireExecute()
{
    TfrmSelectWire dlg(this);
    dlg._WireTypes = FValidWireTypes;
    dlg._WireID = FRecord.PrevWireId;
    dlg._ServiceGroupID = FRecord.ServiceGroupId;
    dlg._Container = FRecord.ServiceGroupId > 0
                         ? LoadClientWireRows(FDB, QStringLiteral("cw.service_group_id = :1"),
                                              QVariantList{FRecord.ServiceGroupId})
                         : QList<TClientWireRow>();
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!FInserting && dlg._WireID == FRecord.WireId)
        throw EbvxException(QStringLiteral("Нельзя наследовать этот же ресурс"));
    FRecord.PrevWireId = dlg._WireID;
    ShowPrevWire();
}

void TfrmClientWire::btnClearParentClick()
{
    if (FInserting || FParWireId <= 0)
        return;
    Db().UnlinkFromParent(FRecord.WireId);
    FParWireId = 0;
    edWireParent->clear();
    DepsModified = true;
}

QList<qint64> TfrmClientWire::DependentCandidates() const
{
    QList<qint64> ids;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i)
        ids << vstDeps->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TfrmClientWire::BuildDependents()
{
    FDepsBuilt = true;
    vstDeps->clear();
    FDepsRows.clear();
    if (_DisableDeps)
        return;
    if (!FInserting) {
        FDepsRows = Db().DependentsOf(FRecord.WireId);
    }
    QList<TClientWireRow> candidates;
    if (FIsFreeWire || ShowMode == cwAllWires) {
        if (!FDepsRows.isEmpty())
            candidates = LoadClientWireRows(FDB, u"cw.wire_id in ("_qs + WireIdListText(FDepsRows.values()) + u')');
    } else {
        candidates = LoadClientWireRows(FDB, QStringLiteral("cw.service_group_id = :1"),
                                        QVariantList{FRecord.ServiceGroupId});
    }
    // Links of the candidates: their parents, and whether they are parents themselves.
    QHash<qint64, QList<qint64>> parentsOf;
    QSet<qint64> parents;
    if (!candidates.isEmpty()) {
        QList<qint64> ids;
        for (const TClientWireRow &c : candidates)
            ids << c.WireId;
        for (const QPair<qint64, qint64> &l : Db().LinksOf(ids)) {
            parentsOf[l.first] << l.second;
            parents.insert(l.second);
        }
    }
    const bool bySource = WireGlobalParam(FDB, QStringLiteral("filter_dep_wires_by_src_par_wire")).trimmed() == u"1"_qs;
    QSet<qint64> seen;
    const QSignalBlocker block(vstDeps);
    vstDeps->setSortingEnabled(false);
    for (const TClientWireRow &c : candidates) {
        if ((!FInserting && c.WireId == FRecord.WireId) || seen.contains(c.WireId) || c.WireType == FCurWireType)
            continue;
        seen.insert(c.WireId);
        if (FIsFreeWire) {
            if (!FValidWireTypes.isEmpty() ? !FValidWireTypes.contains(c.WireType)
                                           : (!_ServiceClass.isEmpty() && !FServiceGroupWireTypes.contains(c.WireType)))
                continue;
        }
        if (parentsOf.contains(c.WireId) && (FInserting || !parentsOf.value(c.WireId).contains(FRecord.WireId)))
            continue;
        if (parents.contains(c.WireId))
            continue;
        if (bySource && FRecord.SourceId > 0 && c.SourceId != FRecord.SourceId)
            continue;
        auto *item = new QTreeWidgetItem(vstDeps, {c.Name, c.WireTypeName});
        item->setData(0, Qt::UserRole, c.WireId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, FDepsRows.contains(c.WireId) ? Qt::Checked : Qt::Unchecked);
    }
    vstDeps->setSortingEnabled(true);
    vstDeps->resizeColumnToContents(0);
    ApplyDepsFilter();
}

void TfrmClientWire::ApplyDepsFilter()
{
    const QString text = edDepsFilter->text().trimmed();
    const bool filter = cbDepsMode->currentIndex() == 0;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        item->setHidden(filter && !text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive));
    }
    if (!filter && !text.isEmpty()) {
        vstDeps->setCurrentItem(nullptr);
        FindDependent(true);
    }
}

bool TfrmClientWire::FindDependent(bool Forward)
{
    const QString text = edDepsFilter->text().trimmed();
    const int n = vstDeps->topLevelItemCount();
    QTreeWidgetItem *current = vstDeps->currentItem();
    int at = current ? vstDeps->indexOfTopLevelItem(current) : (Forward ? -1 : n);
    for (at += Forward ? 1 : -1; at >= 0 && at < n; at += Forward ? 1 : -1) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(at);
        if (!item->isHidden() && (text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive))) {
            vstDeps->setCurrentItem(item);
            vstDeps->scrollToItem(item);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool TfrmClientWire::CheckDependent(qint64 WireId, bool Checked)
{
    if (!FDepsBuilt)
        BuildDependents();
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == WireId) {
            item->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

void TfrmClientWire::CheckWireName(const QString &Name) const
{
    QString mask;
    if (FRecord.WireSubTypeId > 0)
        mask = Db().SubTypeNameMask(FRecord.WireSubTypeId);
    if (mask.isEmpty())
        mask = Db().TypeNameMask(FRecord.WireType);
    // The checks see the name as the ANSI code page has it.
    const QString ansi = FromAnsi(ToAnsi(Name));
    if (!mask.isEmpty()) {
        const QRegularExpression re(mask);
        if (!re.isValid() || !re.match(ansi).hasMatch())
            throw EbvxException(QStringLiteral("Имя ресурса %1 не удовлетворяет маске названия %2").arg(Name, mask));
        return;
    }
    const QString searchType = Db().SearchType(FRecord.WireType);
    if (searchType == u"I"_qs) {
        if (!CheckIPAddressSpec(ansi))
            throw EbvxException(QStringLiteral("Неправильный ввод IP"));
    } else if (searchType == u"R"_qs || searchType == u"D"_qs) {
        if (!CheckNumberRange(ansi))
            throw EbvxException(QStringLiteral("Имя ресурса может состоять только из цифр"));
    }
}

int TfrmClientWire::CheckUniqueness(const QStringList &Names, bool Strict)
{
    FDupWiresID.clear();
    const QString prefix = Db().RouteNamePrefix(FRecord.ServiceGroupId);
    const bool active = Strict || Db().StateIsActive(FRecord.StateId);
    TClientWireData tested = FRecord;
    if (Strict)
        tested.NoExt = false;
    int result = -1;
    auto run = [&](TfrmProgress *Form) {
        if (Form)
            Form->SetMaxPos(int(Names.size()));
        for (qsizetype at = 0; at < Names.size(); at += 100) {
            QStringList chunk;
            for (const QString &n : Names.mid(at, 100))
                chunk << prefix + n;
            for (const QString &part : Db().WiresInUse(chunk, active, tested)) {
                const qint64 id = part.trimmed().toLongLong();
                if (id > 0 && !FDupWiresID.contains(id))
                    FDupWiresID << id;
                result = -2;
            }
            if (Form)
                Form->SetPosition(int(qMin(at + 100, Names.size())));
        }
        if (result == -1)
            result = 0;
    };
    if (isVisible()) {
        ExecuteWithProgress(this, QStringLiteral("Проверка уникальности..."), [&](TfrmProgress *Form, qint32 &) {
            run(Form);
        }, [this](QObject *, const std::exception &e) { MsgError(this, ErrorText(e)); });
    } else {
        try {
            run(nullptr);
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
            return -1;
        }
    }
    return result;
}

void TfrmClientWire::StoreControls()
{
    FRecord.BeginDt = EditValue(edBegin);
    FRecord.EndDt = EditValue(edEnd);
    FRecord.WireQty = edQty->text().trimmed();
    FRecord.NoExt = cbNoExt->isChecked();
    FRecord.IsTransit = cbIsTransit->isChecked();
    FRecord.IsBeautiful = cbWireIsBeautiful->isChecked();
    FRecord.Remark = memRemark->toPlainText();
    FRecord.WireOperatorId = cbWireOperator->currentData().toLongLong();
    FRecord.ManagerId = cbManager->currentData().toLongLong();
    FRecord.WireSubTypeId = cbWireSubType->currentData().toLongLong();
    FRecord.AclTemplateId = cmbACLTemplate->currentData().toLongLong();
    if (!FInserting)
        FRecord.Name = edName->text().trimmed();
    if (!cbxHiddenUntil->isChecked())
        FRecord.HiddenUntil = QDateTime();
    else {
        const QDateTime d = EditValue(edHiddenUntil);
        FRecord.HiddenUntil = d.isValid() ? d : HiddenForeverDate();
    }
}

bool TfrmClientWire::RebillConfirmed()
{
    if (OnCheckClosedResources)
        return OnCheckClosedResources(this);
    if (DefaultCheckClosedResources)
        return DefaultCheckClosedResources(this);
    return true;
}

bool TfrmClientWire::Save()
{
    NotUniqFound = false;
    FDupWiresID.clear();
    try {
        // Source, type and state first.
        FRecord.SourceId = cbSource->currentData().toLongLong();
        FRecord.WireType = cbWireType->currentData().toString();
        if (FRecord.WireType.isEmpty())
            throw EbvxException(QStringLiteral("Укажите тип ресурса"));
        if (FRecord.SourceId <= 0)
            throw EbvxException(QStringLiteral("Укажите \"Источник\""));
        StoreControls();
        // The quantity is a number column: checked here, not left to the database's conversion.
        if (!FRecord.WireQty.isEmpty()) {
            const std::optional<QString> qty = ExactDecimalText(FRecord.WireQty);
            if (!qty) {
                edQty->setFocus();
                edQty->selectAll();
                throw EbvxException(
                    QStringLiteral("Поле \"Кол-во ресурсов для учета в планах платежей\": \"%1\" не является числом")
                        .arg(FRecord.WireQty));
            }
            FRecord.WireQty = *qty;
        }
        if (!FRecord.BeginDt.isValid())
            throw EbvxException(QStringLiteral("Укажите \"Дата начала действия\""));
        if (FRecord.EndDt.isValid() && FRecord.BeginDt > FRecord.EndDt
            && ConfirmationDlg(this, QStringLiteral("Дата начала действия больше даты конца действия. Продолжить?"),
                               {bvx_mbYes, bvx_mbNo})
                   != mrYes)
            return false; // back to the card, nothing saved
        FRecord.StateId = cbState->currentData().toString();
        if (FRecord.StateId.isEmpty())
            throw EbvxException(QStringLiteral("Укажите состояние ресурса"));
        CheckPages();

        std::set<QString> names; // sorted, each once
        if (FInserting) {
            for (const QString &line : memNames->toPlainText().split(u'\n')) {
                const QString n = line.trimmed();
                if (n.isEmpty())
                    continue;
                CheckWireName(n);
                names.insert(n);
            }
            if (names.empty())
                throw EbvxException(QStringLiteral("Укажите названия ресурсов"));
            F_New_JouRemark = edJouRemark->text().trimmed();
            F_New_AccMode = rbAccOne->isChecked() ? u"1"_qs : rbAccEach->isChecked() ? u"C"_qs : QString();
            if (!F_New_AccMode.isEmpty()) {
                F_New_Currency = cbCurrency->currentData().toString();
                if (F_New_Currency.isEmpty())
                    throw EbvxException(QStringLiteral("Укажите валюту счета"));
                // The amount stays an exact decimal all the way to the database.
                const std::optional<QString> units = ExactDecimalText(edQtyUnits->text());
                if (!units)
                    throw EbvxException(QStringLiteral("'%1' is not a valid floating point value").arg(edQtyUnits->text()));
                if (units->startsWith(u'-') && units->contains(QRegularExpression(QStringLiteral("[1-9]"))))
                    throw EbvxException(QStringLiteral("Укажите первоначальное зачисление"));
                F_New_QtyUnits = units->startsWith(u'-') ? units->mid(1) : *units;
            }
            bool okSessions = false;
            F_New_MaxSessions = edMaxSessions->text().trimmed().toLongLong(&okSessions);
            if (!okSessions)
                F_New_MaxSessions = -1;
            if (F_New_MaxSessions < 0)
                throw EbvxException(QStringLiteral("Укажите максимальное число одн. сессий"));
            LastSourceId = FRecord.SourceId;
            LastWireType = FRecord.WireType;
            LastStateId = FRecord.StateId;
        } else {
            if (FRecord.Name.isEmpty())
                throw EbvxException(QStringLiteral("Укажите \"Название\""));
            CheckWireName(FRecord.Name);
            names.insert(FRecord.Name);
        }
        const QStringList list(names.begin(), names.end());

        int unique = CheckUniqueness(list);
        if (unique == -2 && !FInserting && FDupWiresID == QList<qint64>{FRecord.WireId})
            unique = 0;
        if (unique == -2) {
            ShowClashes();
            return false; // the names stay in the card to be corrected
        }
        if (unique != 0)
            return false;

        // One unit of work from here on.
        if (!FDB->InTransaction())
            FDB->StartTransaction();
        Db().OkSavepoint();
        FSaving = true;
        try {
            if (FInserting)
                SaveNew(list);
            else
                SaveEdited();
            // Another session may have taken a name since the test: the database decides.
            Db().CheckNames();
            SavePages();
            if (!RebillConfirmed()) {
                Db().RollbackToOk();
                FSaving = false;
                NewWireIds.clear();
                FirstRecord = 0;
                Results = {};
                reject();
                return false;
            }
            if (!FOuterTransaction)
                FDB->Commit();
        } catch (const EWireNameInUse &e) {
            FSaving = false;
            NewWireIds.clear();
            FirstRecord = 0;
            Db().RollbackToOk();
            // What holds the name now, as the database tests it.
            if (CheckUniqueness(list, true) == -2 && !FInserting)
                FDupWiresID.removeAll(FRecord.WireId);
            if (FDupWiresID.isEmpty())
                MsgWarning(this, e.Message());
            else
                ShowClashes();
            return false;
        } catch (...) {
            FSaving = false;
            NewWireIds.clear();
            FirstRecord = 0;
            try {
                Db().RollbackToOk();
            } catch (const std::exception &) {
                // The first error is the one to show.
            }
            throw;
        }
        FSaving = false;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    return true;
}

void TfrmClientWire::ShowClashes()
{
    const QString text =
        QStringLiteral("Найдены неуникальные ресурсы, пересекающиеся по периоду действия с ресурсами других клиентов.");
    if (_DisableAllWires) {
        MsgWarning(this, text);
        return;
    }
    if (MsgWarning(this, text + QStringLiteral("\r\n\r\nПоказать список ресурсов?"), MB_YESNO) != IDYES)
        return;
    if (OnShowClashes)
        OnShowClashes(this, FDupWiresID);
    else {
        TfrmViewClientWires view(this);
        view.Setup(FDB);
        view.SetBeginDt(FRecord.BeginDt);
        view.SetEndDt(FRecord.EndDt);
        view.SetSourceID(FRecord.SourceId);
        view.SetWireType(FRecord.WireType);
        view.SetWireIDList(FDupWiresID);
        view.Wires()->SetCWOptions(cwoCanEdit);
        view.exec();
    }
    NotUniqFound = true;
}

void TfrmClientWire::SaveNew(const QStringList &Names)
{
    Results = cwrEndDt | cwrBeginDt | cwrName | cwrSource;
    NewWireIds.clear();
    TWireGenLog log;
    log.WireType = FRecord.WireType;
    log.StateId = FRecord.StateId;
    log.StartName = Names.first();
    log.WireQty = Names.size();
    log.AccountMode = F_New_AccMode;
    log.Currency = F_New_Currency;
    log.QtyUnits = F_New_QtyUnits;
    log.MaxSessions = F_New_MaxSessions;
    log.Remark = F_New_JouRemark;
    log.ServiceGroupId = FRecord.ServiceGroupId;
    const qint64 genId = Db().InsertGenLog(log);
    // Accounts: one for all, or one per name.
    QHash<QString, qint64> accountOf;
    qint64 common = 0;
    if (!F_New_AccMode.isEmpty()) {
        if (_ClientID <= 0)
            throw EbvxException(QStringLiteral("Не указан клиент для балансовых счетов"));
        const QStringList owners = F_New_AccMode == u"1"_qs ? QStringList{QString()} : Names;
        for (const QString &n : owners) {
            const qint64 id = Db().InsertAccount(_ClientID, F_New_Currency, F_New_QtyUnits, n, F_New_JouRemark);
            if (n.isEmpty())
                common = id;
            else
                accountOf.insert(n, id);
        }
    }
    // The resources, each row under its own savepoint so that every failing row is reported.
    QStringList failed;
    for (const QString &n : Names) {
        // Without an account mode the account chosen on the account page, if any.
        qint64 account = F_New_AccMode.isEmpty() ? FRecord.AccountId : 0;
        if (F_New_AccMode == u"1"_qs)
            account = common;
        else if (F_New_AccMode == u"C"_qs) {
            if (!accountOf.contains(n))
                throw EbvxException(QStringLiteral("Не найден БСР для ресурса: ") + n);
            account = accountOf.value(n);
            if (account <= 0)
                throw EbvxException(QStringLiteral("AccountID не определён для ресурса: ") + n);
        }
        Db().RowSavepoint();
        try {
            NewWireIds << Db().InsertWire(FRecord, n, account, genId);
        } catch (const std::exception &e) {
            Db().RollbackRow();
            failed << n + QStringLiteral(": ") + ErrorText(e);
        }
    }
    if (!failed.isEmpty())
        throw EbvxException(QStringLiteral("Ресурсы не созданы:\r\n") + failed.join(u"\r\n"_qs));
    FirstRecord = NewWireIds.value(0);
    for (qint64 id : NewWireIds)
        SaveDependents(id, true);
}

void TfrmClientWire::SaveEdited()
{
    if (FIsFreeWire && nbNames->currentWidget() == pgFree)
        Db().SaveFreeWireRemark(FRecord.WireId, memFreeRemark->toPlainText().trimmed());
    Results = {};
    if (FRecord.EndDt != FOriginal.EndDt)
        Results |= cwrEndDt;
    if (FRecord.BeginDt != FOriginal.BeginDt)
        Results |= cwrBeginDt;
    if (FRecord.Name != FOriginal.Name)
        Results |= cwrName;
    if (FRecord.SourceId != FOriginal.SourceId)
        Results |= cwrSource;
    Db().UpdateWire(FRecord, FOriginal);
    FirstRecord = FRecord.WireId;
    if (!_DisableDeps)
        SaveDependents(FRecord.WireId, false);
}

void TfrmClientWire::SaveDependents(qint64 ParentId, bool New)
{
    if (_DisableDeps || !FDepsBuilt)
        return;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        const qint64 id = item->data(0, Qt::UserRole).toLongLong();
        const bool checked = item->checkState(0) == Qt::Checked;
        const bool linked = !New && FDepsRows.contains(id);
        if (checked && !linked) {
            Db().LinkDependent(id, ParentId);
            DepsModified = true;
        } else if (!checked && linked) {
            Db().UnlinkDependent(id, ParentId);
            DepsModified = true;
        }
    }
}

void TfrmClientWire::accept()
{
    if (Save())
        QDialog::accept();
}

void TfrmClientWire::reject()
{
    // Whatever the card wrote (an unlinked parent) goes back.
    try {
        if (FDB) {
            if (FOuterTransaction)
                Db().RollbackToOpen();
            else if (FDB->InTransaction() || FDB->InWriteTransaction())
                FDB->Rollback();
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    QDialog::reject();
}

#include "moc_wire_card.cpp"
