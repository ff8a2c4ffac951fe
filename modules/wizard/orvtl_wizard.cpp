// The private-person wizard of the Orvantel installation (see the header).
#include "wizard/orvtl_wizard.h"
#include "wizard/wizard_parts.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/contact_person.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_marks.h"
#include "ui/input_checks.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace wizardparts;

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Makes a named line edit. A MaxLength of 0 leaves the widget's own limit, and a null Pattern
// means no validator. The pattern restricts characters rather than meaning: "[0-9.]*" lets
// "99.99.9999" through, which is why StoreFields parses the dates again. The validator is a child
// of the edit and goes with it.
QLineEdit *Edit(QWidget *Parent, const char *Name, int MaxLength = 0, const char *Pattern = nullptr)
{
    auto *e = Make<QLineEdit>(Parent, Name);
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    if (Pattern)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(Pattern)), e));
    return e;
}

} // namespace

// The hook called by Run after the dialog closes, with the contract id and the switch-on group id.
// It is empty until someone assigns to the returned reference, so Run tests it first. As a
// function-local static it is constructed on first use, whatever order the program's files are
// initialised in.
std::function<void(qint64, qint64)> &TfrmClientWizardOrvtl::GoTo()
{
    static std::function<void(qint64, qint64)> f;
    return f;
}

// The address dialog as a replaceable function. It starts out with the ordinary EditAddress
// dialog; an assignment to the returned reference affects every later wizard, and an empty
// function turns address editing off in EditAddressOf.
std::function<bool(QWidget *, QString &)> &TfrmClientWizardOrvtl::AddressEditor()
{
    static std::function<bool(QWidget *, QString &)> f = [](QWidget *AOwner, QString &AAddress) {
        return EditAddress(AOwner, AAddress, false, true, true, false, u"clients.legal_address_str"_qs);
    };
    return f;
}

// Only builds an empty wizard: Preload has to follow before the dialog is shown, since it fills
// the lists and fields. Throwing here when there is no connection means the destructor below does
// not run, so nothing that it releases may be set up before this check.
TfrmClientWizardOrvtl::TfrmClientWizardOrvtl(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmClientWizardOrvtl"));
    setWindowTitle(QStringLiteral("Создание клиента (физическое лицо)"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("OK"), QStringLiteral("Отмена"), QString());
    if (!Conn())
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    FBankParam = TOrvtlWizardRoutines::BankParamCode(TbvxFeatures::GetClientName());
    SetupUi();
}

// The body runs before the base class deletes the child widgets, which is the time to let go of
// the marks and the persons frame.
TfrmClientWizardOrvtl::~TfrmClientWizardOrvtl()
{
    ReleaseWizard(FMarks, frameClientPersons);
}

TbuDBConnection *TfrmClientWizardOrvtl::Conn() const
{
    return Connection();
}

// The wizard is offered only in two installations, and only to a user who may create clients. The
// name is compared exactly, so case matters.
bool TfrmClientWizardOrvtl::IsEnabled()
{
    const QString name = TbvxFeatures::GetClientName();
    return (name == QLatin1String("ORVANTEL") || name == QLatin1String("KORVALD"))
           && TbvxPermissions::Allow(u"clients"_qs, avNew, QString(), true);
}

QWidget *TfrmClientWizardOrvtl::AddPage(QWidget *Sheet, const char *Name)
{
    return wizardparts::AddPage(PageControl, Sheet, Name);
}

// Creates all six pages at once; later steps only switch between them and refill them. Fields are
// made before the signals are connected, and the first page is entered last.
void TfrmClientWizardOrvtl::SetupUi()
{
    setMinimumSize(560, 520);
    // With the tabs hidden the user moves by the Back and Next actions, whose handlers check and
    // save on the way.
    PageControl->tabBar()->hide();
    // The heading above the pages.
    lblHello = AddHeading(PageControl);

    // Page 1.
    tsStep1 = AddPage(tsMain, "tsStep1");
    auto *v1 = static_cast<QVBoxLayout *>(tsStep1->layout());
    auto *gbState = Make<QGroupBox>(tsStep1, "gbClientState");
    gbState->setTitle(QStringLiteral(" Состояние клиента: "));
    auto *hs = new QHBoxLayout(gbState);
    rbClientStateC = Make<QRadioButton>(gbState, "rbClientStateC");
    rbClientStateC->setText(QStringLiteral("Текущий"));
    rbClientStateP = Make<QRadioButton>(gbState, "rbClientStateP");
    rbClientStateP->setText(QStringLiteral("Потенциальный"));
    hs->addWidget(rbClientStateC);
    hs->addWidget(rbClientStateP);
    hs->addStretch(1);
    v1->addWidget(gbState);

    auto *gbPassport = Make<QGroupBox>(tsStep1, "gbPassport");
    gbPassport->setTitle(QStringLiteral(" Паспортные данные: "));
    auto *fp = new QFormLayout(gbPassport);
    edName = Edit(gbPassport, "edName", 256);
    ed_cp_born = Edit(gbPassport, "ed_cp_born", 10, "[0-9.]*");
    ed_cp_ser = Edit(gbPassport, "ed_cp_ser", 4, "[0-9]*");
    ed_cp_num = Edit(gbPassport, "ed_cp_num", 6, "[0-9]*");
    ed_cp_who = Edit(gbPassport, "ed_cp_who", 1000);
    ed_cp_when = Edit(gbPassport, "ed_cp_when", 10, "[0-9.]*");
    for (QLineEdit *d : {ed_cp_born, ed_cp_when})
        d->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    ed_cp_ser->setToolTip(QStringLiteral("Паспорт: серия"));
    ed_cp_num->setToolTip(QStringLiteral("Паспорт: номер"));
    ed_cp_who->setToolTip(QStringLiteral("Паспорт: кем выдан"));
    ed_cp_when->setToolTip(QStringLiteral("Паспорт: дата выдачи"));
    const auto addressRow = [](QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName, const char *BName) {
        return PickerRow(Parent, E, B, EName, BName, QStringLiteral("Редактировать адрес"));
    };
    auto *passRow = new QHBoxLayout;
    passRow->addWidget(new QLabel(QStringLiteral("Серия:"), gbPassport));
    passRow->addWidget(ed_cp_ser);
    // The passport number shares a row with the series, so its label is built by hand. It still
    // goes into FLabels, because StateClicked finds the label to mark through that map.
    auto *numLabel = new QLabel(QStringLiteral("Номер:"), gbPassport);
    numLabel->setObjectName(u"lblcp_num"_qs);
    FLabels.insert(ed_cp_num, numLabel);
    passRow->addSpacing(12);
    passRow->addWidget(numLabel);
    passRow->addWidget(ed_cp_num);
    passRow->addStretch(1);
    auto caption = [this](QWidget *Parent, QWidget *Control, const QString &Text) {
        auto *l = new QLabel(Text, Parent);
        // The label name comes from the control's name without its prefix: "ed_cp_born" loses
        // three characters and gives "lblcp_born", while "edName" loses two and gives "lblName".
        const QString n = Control->objectName();
        l->setObjectName(u"lbl"_qs + n.mid(n.startsWith(u"ed_"_qs) ? 3 : 2));
        FLabels.insert(Control, l);
        return l;
    };
    fp->addRow(caption(gbPassport, edName, QStringLiteral("ФИО:")), edName);
    fp->addRow(caption(gbPassport, ed_cp_born, QStringLiteral("Дата рождения:")), ed_cp_born);
    fp->addRow(caption(gbPassport, ed_cp_ser, QStringLiteral("Паспорт:")), passRow);
    fp->addRow(caption(gbPassport, ed_cp_who, QStringLiteral("Выдан:")), ed_cp_who);
    fp->addRow(caption(gbPassport, ed_cp_when, QStringLiteral("Дата выдачи:")), ed_cp_when);
    fp->addRow(caption(gbPassport, edLegalAddress, QStringLiteral("Адрес регистрации:")),
               addressRow(gbPassport, edLegalAddress, btnLegalAddress, "edLegalAddress", "btnLegalAddress"));
    v1->addWidget(gbPassport);

    auto *gbBinding = Make<QGroupBox>(tsStep1, "gbBinding");
    gbBinding->setTitle(QStringLiteral(" Привязка: "));
    auto *fb = new QFormLayout(gbBinding);
    cmbKnownBuiding = Make<QComboBox>(gbBinding, "cmbKnownBuiding");
    fb->addRow(new QLabel(QStringLiteral("Объект:"), gbBinding), cmbKnownBuiding);
    fb->addRow(new QLabel(QStringLiteral("Фактический адрес:"), gbBinding),
               addressRow(gbBinding, edPostalAddress, btnPostalAddress, "edPostalAddress", "btnPostalAddress"));
    v1->addWidget(gbBinding);

    auto *gbReq = Make<QGroupBox>(tsStep1, "gbRequisites");
    gbReq->setTitle(QStringLiteral(" Реквизиты: "));
    auto *fr = new QFormLayout(gbReq);
    ed_cp_inn = Edit(gbReq, "ed_cp_inn", 12, "[0-9]*");
    cmb_cp_bank = Make<QComboBox>(gbReq, "cmb_cp_bank");
    cmbCompany = Make<QComboBox>(gbReq, "cmbCompany");
    edBeginDt = Make<QDateEdit>(gbReq, "edBeginDt");
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(kDateFormat);
    fr->addRow(new QLabel(QStringLiteral("ИНН:"), gbReq), ed_cp_inn);
    fr->addRow(new QLabel(QStringLiteral("Банк:"), gbReq), cmb_cp_bank);
    fr->addRow(new QLabel(QStringLiteral("Реквизиты компании:"), gbReq), cmbCompany);
    fr->addRow(new QLabel(QStringLiteral("Дата начала:"), gbReq), edBeginDt);
    v1->addWidget(gbReq);
    v1->addStretch(1);
    // The name is required in either state, so its mark is permanent. The marks that depend on the
    // state are added and removed in StateClicked.
    FMarks << AddRequiredMark(FLabels.value(edName));

    // Page 2.
    tsStep2 = AddPage(nullptr, "tsStep2");
    auto *v2 = static_cast<QVBoxLayout *>(tsStep2->layout());
    auto *f2 = new QFormLayout;
    cbDefGroup = Make<QComboBox>(tsStep2, "cbDefGroup");
    lblDefGroup = new QLabel(QStringLiteral("Основная группа:"), tsStep2);
    f2->addRow(lblDefGroup, cbDefGroup);
    v2->addLayout(f2);
    v2->addWidget(new QLabel(QStringLiteral("Дополнительные группы, в которые входит клиент:"), tsStep2));
    lstClientGroups = Make<QListWidget>(tsStep2, "lstClientGroups");
    v2->addWidget(lstClientGroups, 1);

    // Page 3.
    tsStep3 = AddPage(nullptr, "tsStep3");
    BuildConfirmationPage(tsStep3);

    // Page 4.
    tsStep4 = AddPage(nullptr, "tsStep4");
    frameClientPersons = BuildPersonsPage(this, tsStep4);

    // Page 5.
    tsStep5 = AddPage(nullptr, "tsStep5");
    BuildContractPage(tsStep5, cmbContracts, Label4, Label6);

    // Page 6.
    tsStep6 = AddPage(nullptr, "tsStep6");
    auto *v6 = static_cast<QVBoxLayout *>(tsStep6->layout());
    v6->addWidget(new QLabel(QStringLiteral("Выберите действие:"), tsStep6));
    rbNewSGOn = Make<QRadioButton>(tsStep6, "rbNewSGOn");
    rbNewSGOn->setText(QStringLiteral("Включение"));
    v6->addWidget(rbNewSGOn);
    auto *f6 = new QFormLayout;
    cmbNewSGOn = Make<QComboBox>(tsStep6, "cmbNewSGOn");
    // Up to twelve digits, then optionally a point or a comma with at most two more digits. Both
    // separators are accepted here and CreateSwitchOnGroup turns the comma into a point.
    edNewSGOnSumm = Edit(tsStep6, "edNewSGOnSumm", 16, "[0-9]{0,12}([.,][0-9]{0,2})?");
    lblSumm = new QLabel(QStringLiteral("Сумма:"), tsStep6);
    f6->addRow(new QLabel(QStringLiteral("Услуга:"), tsStep6), cmbNewSGOn);
    f6->addRow(lblSumm, edNewSGOnSumm);
    v6->addLayout(f6);
    rbNewSGSrv = Make<QRadioButton>(tsStep6, "rbNewSGSrv");
    rbNewSGSrv->setText(QStringLiteral("Услуги"));
    rbNewSGSrv->setVisible(false);
    v6->addWidget(rbNewSGSrv);
    v6->addStretch(1);
    FMarks << AddRequiredMark(lblSumm);

    // The actions and the bottom bar.
    BuildNavigation(this, pnlBottom, btnOk, btnCancel, {acBack, acFrwrd, acOk, acCancel, btnBack, btnFrwrd});
    // The handlers report bad input and database failures by throwing, and an exception must not
    // leave a Qt slot, so they are connected through Guarded.
    connect(acBack, &QAction::triggered, this, Guarded([this](bool) { acBackExecute(); }));
    connect(acFrwrd, &QAction::triggered, this, Guarded([this](bool) { acFrwrdExecute(); }));

    // The reactions of the fields.
    auto update = [this] { UpdateActions(); };
    // Changing from one state to the other toggles both buttons, so StateClicked runs twice. It
    // works from the current state of the buttons and can be repeated without adding a second
    // mark.
    for (QRadioButton *r : {rbClientStateC, rbClientStateP})
        connect(r, &QRadioButton::toggled, this, Guarded([this](bool) { StateClicked(); }));
    connect(edName, &QLineEdit::textChanged, this, update);
    connect(cbDefGroup, &QComboBox::currentIndexChanged, this, update);
    // The activated signal comes only from a choice by the user. With currentIndexChanged, the
    // selection made in Preload would replace the client's stored postal address with that of the
    // building.
    connect(cmbKnownBuiding, &QComboBox::activated, this, Guarded([this](int) { KnownBuildingChanged(); }));
    connect(btnLegalAddress, &QToolButton::clicked, this,
            Guarded([this](bool) { EditAddressOf(edLegalAddress, FClient.LegalAddress); }));
    connect(btnPostalAddress, &QToolButton::clicked, this,
            Guarded([this](bool) { EditAddressOf(edPostalAddress, FClient.PostalAddress); }));
    connect(cmbContracts, &QComboBox::currentIndexChanged, this, Guarded([this](int) { ContractChanged(); }));
    // The service and the sum can be edited only while switching on is chosen.
    connect(rbNewSGOn, &QRadioButton::toggled, this, Guarded([this](bool On) {
                cmbNewSGOn->setEnabled(On);
                lblSumm->setEnabled(On);
                edNewSGOnSumm->setEnabled(On);
                UpdateActions();
            }));
    connect(rbNewSGSrv, &QRadioButton::toggled, this, update);
    // This has to stay last: entering the page calls UpdateActions, which reads the fields and the
    // actions created above.
    SetPage(tsStep1);
}

// Gives the page number counted from 1. The order of this array defines the numbers, and the
// arrays in acBackExecute and acFrwrdExecute, the titles in PageEntered and the cases in
// UpdateActions all depend on it.
int TfrmClientWizardOrvtl::Page() const
{
    const QWidget *const pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    return PageNumber(PageControl, pages);
}

void TfrmClientWizardOrvtl::SetPage(QWidget *Sheet)
{
    PageControl->setCurrentWidget(Sheet);
    PageEntered();
}

// Refreshes whatever depends on the page just shown. Contracts and services are read on every
// entry, so going back and forth shows the current data.
void TfrmClientWizardOrvtl::PageEntered()
{
    static const char *titles[] = {"Основные реквизиты клиента", "Группы клиента", "Подтверждение сохранения",
                                   "Контактные лица клиента", "Договор", "Договор: "};
    const int p = Page();
    if (p == 5)
        FillContracts();
    if (p == 6)
        PrepareServicesPage();
    // Page numbers start at 1 and the array at 0. On page 6 the contract name is appended;
    // EnsureContract has set it when page 5 was left.
    lblHello->setText(QString::fromUtf8(titles[p - 1]) + (p == 6 ? FContractName : QString()));
    UpdateActions();
}

// Decides which buttons work from the page and the fields alone, so it can be called after any
// change. Each handler that alters one of these inputs ends here.
void TfrmClientWizardOrvtl::UpdateActions()
{
    const int p = Page();
    const bool stateChosen = rbClientStateC->isChecked() || rbClientStateP->isChecked();
    acBack->setEnabled(p > 1);
    switch (p) {
    // OK on the first two pages is only for a client already in the database; a new one has to go
    // on at least to the confirmation page.
    case 1:
        acFrwrd->setEnabled(stateChosen && !edName->text().trimmed().isEmpty());
        acOk->setEnabled(FClientSaved);
        break;
    case 2:
        acFrwrd->setEnabled(!GroupRequired() || Chosen(cbDefGroup) > 0);
        acOk->setEnabled(FClientSaved);
        break;
    // Next needs a contract to go on with: either one is chosen, or the client is current and
    // EnsureContract will create it. A potential client without a contract can only finish here
    // with OK.
    case 5:
        acFrwrd->setEnabled(FContractId > 0 || rbClientStateC->isChecked());
        acOk->setEnabled(true);
        break;
    case 6:
        acFrwrd->setEnabled(false);
        acOk->setEnabled(rbNewSGOn->isChecked() || rbNewSGSrv->isChecked());
        break;
    default:
        acFrwrd->setEnabled(true);
        acOk->setEnabled(true);
        break;
    }
    acCancel->setEnabled(true);
}

// The group is demanded only from a user who may change it. Preload disables the group list under
// the same permission, so without this condition such a user could be stuck on page 2.
bool TfrmClientWizardOrvtl::GroupRequired() const
{
    return TbvxPermissions::Allow(u"clients"_qs, avEdit, u"$client_group"_qs, true)
           && TbvxGlobalParams::GetBoolean(u"G_CLIENT_GROUP_REQUIRED"_qs, false);
}

// ---- loading ----

void TfrmClientWizardOrvtl::FillChoices()
{
    // The groups are read once and serve both the main group list and the list of additional
    // groups.
    TbuDBConnection *c = Conn();
    FillCombo(cmbKnownBuiding, TOrvtlWizardRoutines::KnownBuildings(c), true);
    FillCombo(cmb_cp_bank, TOrvtlWizardRoutines::Banks(c), true);
    FillCombo(cmbCompany, TOrvtlWizardRoutines::CompanyInfos(c), false);
    const QList<TWizardChoice> groups = TOrvtlWizardRoutines::ClientGroups(c);
    FillGroups(cbDefGroup, lstClientGroups, groups);
}

// Loads the client, or sets the defaults of a new one when AClientId is not positive, and then
// shows it in the fields. It runs once, between construction and ShowModal. It throws for an
// unknown client, for one who is not a private person and for a state the wizard does not handle.
void TfrmClientWizardOrvtl::Preload(qint64 AClientId)
{
    TbuDBConnection *c = Conn();
    FClientId = AClientId;
    FClient = TOrvtlClient();
    if (AClientId > 0) {
        if (!TOrvtlWizardRoutines::LoadClient(c, AClientId, FBankParam, FClient))
            throw EbvxException(QStringLiteral("Запись не найдена в БД"));
        if (!FClient.Physical)
            throw EbvxException(QStringLiteral("Этот мастер предназначен для работы только с физ. лицами"));
        // Allows OK from page 1 and makes Next on page 2 skip the confirmation page.
        FClientSaved = true;
    } else {
        FClient.BankId = TbvxGlobalParams::GetInteger(u"orvtl_wzrd_def_bank_id"_qs, 0);
        FClient.StateId = ResolveClientState(0);
        // The user's own company is the default. Another kind of connection, or one without user
        // data, gives 0, meaning none.
        auto *brovix = dynamic_cast<TBrovixConnection *>(c);
        FClient.CompanyInfoId = brovix && brovix->UserInfo() ? brovix->UserInfo()->CompanyInfoId : 0;
        FClient.BeginDt = DateTimeToQDateTime(WorkDate()).date();
        FClient.ClientTypeId = TOrvtlWizardRoutines::PrivateClientType(c);
    }
    FLoading = true;
    FillChoices();
    edName->setText(FClient.Name);
    ed_cp_born->setText(FClient.Born.isNull() ? QString() : FClient.Born.toDate().toString(kDateFormat));
    ed_cp_ser->setText(FClient.Ser);
    ed_cp_num->setText(FClient.Num);
    ed_cp_who->setText(FClient.Who);
    ed_cp_when->setText(FClient.When.isNull() ? QString() : FClient.When.toDate().toString(kDateFormat));
    ed_cp_inn->setText(FClient.Inn);
    Select(cmbKnownBuiding, FClient.KnownBuildingId);
    Select(cmb_cp_bank, FClient.BankId);
    Select(cmbCompany, FClient.CompanyInfoId);
    // If nothing was selected for a new client and there is exactly one company, it is taken. An
    // existing client is left without one, so that opening the wizard does not change the record.
    if (AClientId <= 0 && cmbCompany->currentIndex() < 0 && cmbCompany->count() == 1)
        cmbCompany->setCurrentIndex(0);
    // The start date may arrive as a date with time or as a plain date, so the variant's type
    // decides how it is read. A new client's work date takes the second branch; an empty value
    // shows today's date.
    const QVariant begin = FClient.BeginDt;
    edBeginDt->setDate(begin.typeId() == QMetaType::QDateTime ? begin.toDateTime().date()
                       : begin.toDate().isValid()               ? begin.toDate()
                                                                : QDate::currentDate());
    Select(cbDefGroup, FClient.ClientGroupId);
    cbDefGroup->setEnabled(TbvxPermissions::Allow(u"clients"_qs, avEdit, u"$client_group"_qs, true));
    const bool canTick = TbvxPermissions::Allow(u"clients"_qs, avEdit, u"ext_client_group"_qs, true);
    for (int i = 0; i < lstClientGroups->count(); ++i) {
        QListWidgetItem *item = lstClientGroups->item(i);
        item->setCheckState(FClient.ExtGroups.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked
                                                                                               : Qt::Unchecked);
        // Only the ability to tick is taken away, not the tick itself. StoreFields therefore still
        // collects the loaded groups, and saving does not drop them.
        if (!canTick)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    ShowAddresses();
    FLoading = false;
    // Checking the button fires StateClicked, which sets the required marks for the loaded state.
    ShowClientState(FClient.StateId);
    if (GroupRequired())
        FMarks << AddRequiredMark(lblDefGroup);
    UpdateActions();
}

// The fields show a readable form of the addresses. The values that count are the strings in
// FClient, which StoreFields checks and which are saved.
void TfrmClientWizardOrvtl::ShowAddresses()
{
    edLegalAddress->setText(Shown(FClient.LegalAddress));
    edPostalAddress->setText(Shown(FClient.PostalAddress));
}

// Kind 0 is the current state and any other value the potential one. A code that is not in the
// database stops the operation, so no client is stored without a state.
qint64 TfrmClientWizardOrvtl::ResolveClientState(int AKind)
{
    // The two states are found by their codes: a renamed state keeps working.
    const qint64 id = TOrvtlWizardRoutines::StateByCode(Conn(), AKind == 0 ? u"ACTIVE"_qs : u"POTENTIAL"_qs);
    if (id <= 0)
        throw EbvxException(QStringLiteral("Выбранное состояние не зарегистрировано в БД"));
    return id;
}

void TfrmClientWizardOrvtl::ShowClientState(qint64 AStateId)
{
    const QString code = AStateId > 0 ? TOrvtlWizardRoutines::StateCode(Conn(), AStateId) : QString();
    if (code == QLatin1String("ACTIVE"))
        rbClientStateC->setChecked(true);
    else if (code == QLatin1String("POTENTIAL"))
        rbClientStateP->setChecked(true);
    else
        throw EbvxException(QStringLiteral(
            "Этот мастер предназанчен для редактирования клиентов в состоянии \"Потенциальный\" или \"Текущий\""));
}

// Brings the required marks in line with the chosen state. A mark is added only where there is
// none, and it leaves FMarks before it is removed, so the list keeps no pointer to it.
void TfrmClientWizardOrvtl::StateClicked()
{
    // A current client's passport data and registration are required, a potential one's not.
    const bool current = rbClientStateC->isChecked();
    for (QLineEdit *e : {ed_cp_born, ed_cp_ser, ed_cp_num, ed_cp_who, ed_cp_when, edLegalAddress}) {
        QLabel *label = FLabels.value(e);
        QLabel *mark = RequiredMarkOf(label);
        if (current && !mark)
            FMarks << AddRequiredMark(label);
        else if (!current && mark) {
            FMarks.removeAll(mark);
            RemoveRequiredMark(mark);
        }
    }
    // The two hints on the contract page depend on the state as well.
    if (Page() == 5)
        ContractChanged();
    UpdateActions();
}

// Choosing a building replaces the postal address with the building's own. Choosing no building
// keeps the address as it is.
void TfrmClientWizardOrvtl::KnownBuildingChanged()
{
    FClient.KnownBuildingId = Chosen(cmbKnownBuiding);
    if (FClient.KnownBuildingId > 0) {
        FClient.PostalAddress = TOrvtlWizardRoutines::KnownBuildingAddress(Conn(), FClient.KnownBuildingId);
        ShowAddresses();
    }
}

// The editor works on a copy, so a cancelled dialog leaves the stored address untouched. Stored
// refers to a member of FClient, and both address fields are refreshed from there.
void TfrmClientWizardOrvtl::EditAddressOf(QLineEdit *, QString &Stored)
{
    QString value = Stored;
    if (!AddressEditor() || !AddressEditor()(this, value))
        return;
    Stored = value;
    ShowAddresses();
}

// ---- navigation ----

void TfrmClientWizardOrvtl::acBackExecute()
{
    // Going back saves nothing and undoes nothing: a client or contract already committed stays. A
    // result below 1 means there is no page to return to.
    const int p = BackPage(Page());
    if (p < 1)
        return;
    const QWidget *pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    SetPage(const_cast<QWidget *>(pages[p - 1]));
}

// Does the work of the current page and then shows the next one. Any check or save that fails
// throws before SetPage, so the user stays where the problem is.
void TfrmClientWizardOrvtl::acFrwrdExecute()
{
    if (!acFrwrd->isEnabled())
        return;
    int p = Page();
    if (p == 1)
        Page1Next();
    // For a saved client there is nothing to confirm. Setting p to 3 saves the changes at once and
    // the page shown next is the fourth.
    if (p == 2 && FClientSaved)
        p = 3;
    if (p == 3) {
        // The contact persons are opened after the save because they need the client's id, which a
        // new client gets only there.
        SaveClient();
        OpenPersons(frameClientPersons, FClientId, FPersonsLoaded);
    }
    if (p == 5)
        Unit([this](TbuDBConnection *C) { EnsureContract(C); });
    const QWidget *pages[] = {tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6};
    // The array counts from 0 and p from 1, so pages[p] is already the following page: p = 1 gives
    // tsStep2.
    if (p < 6)
        SetPage(const_cast<QWidget *>(pages[p]));
}

// Never returns: it ends with an exception, so callers may rely on the value being present
// afterwards. PageEntered is passed along because the helper works on PageControl directly and not
// through SetPage.
[[noreturn]] void TfrmClientWizardOrvtl::Required(QWidget *AControl, const QString &ACaption)
{
    RequireOnPage(PageControl, AControl, ACaption, [this] { PageEntered(); });
}

// Checks the input while its fields are still in view. The same values are collected again in
// WriteClient, since the groups of page 2 are chosen later and the user may come back to this
// page.
void TfrmClientWizardOrvtl::Page1Next()
{
    if (!rbClientStateC->isChecked() && !rbClientStateP->isChecked())
        Required(rbClientStateC, QStringLiteral("Состояние"));
    FClient.StateId = ResolveClientState(rbClientStateC->isChecked() ? 0 : 1);
    StoreFields();
}

// Copies the fields into FClient and throws at the first bad one. Fields before it are then
// already copied, which does no harm because every save starts by running this again.
void TfrmClientWizardOrvtl::StoreFields()
{
    const bool current = rbClientStateC->isChecked();
    auto text = [&](QLineEdit *E, const char *Caption, bool IsRequired) {
        const QString v = E->text().trimmed();
        if (IsRequired && v.isEmpty())
            Required(E, QString::fromUtf8(Caption));
        return v;
    };
    // An empty date is an error for a current client and a null value for a potential one. Text
    // such as "31.02.2020" satisfies the field's pattern but is no date, so it is refused here.
    auto date = [&](QLineEdit *E, const char *Caption) {
        const QString v = text(E, Caption, current);
        if (v.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(v, kDateFormat);
        if (!d.isValid()) {
            E->setFocus();
            throw EbvxException(QStringLiteral("Неправильная дата в поле \"%1\": %2").arg(QString::fromUtf8(Caption), v));
        }
        return QVariant(d);
    };
    FClient.Name = text(edName, "ФИО", true);
    FClient.Born = date(ed_cp_born, "Дата рождения");
    FClient.Ser = text(ed_cp_ser, "Серия", current);
    FClient.Num = text(ed_cp_num, "Номер", current);
    FClient.Who = text(ed_cp_who, "Выдан", current);
    FClient.When = date(ed_cp_when, "Дата выдачи");
    // The address is checked in FClient, since that string is what gets saved.
    if (current && FClient.LegalAddress.isEmpty())
        Required(edLegalAddress, QStringLiteral("Адрес регистрации"));
    FClient.KnownBuildingId = Chosen(cmbKnownBuiding);
    // The taxpayer number is asked, never made up: one its check digits refuse is not stored.
    FClient.Inn = ed_cp_inn->text().trimmed();
    // An empty number is allowed. Otherwise it must have 12 digits, as a person's number does; a
    // ten-digit company number is refused by its length before CheckINN is called.
    if (!FClient.Inn.isEmpty() && (FClient.Inn.size() != 12 || !CheckINN(FClient.Inn))) {
        ed_cp_inn->setFocus();
        throw EbvxException(QStringLiteral("Неправильный формат ИНН"));
    }
    FClient.BankId = Chosen(cmb_cp_bank);
    FClient.CompanyInfoId = Chosen(cmbCompany);
    FClient.BeginDt = edBeginDt->date();
    // The combo box is read even when it is disabled, which writes the loaded group back
    // unchanged.
    FClient.ClientGroupId = Chosen(cbDefGroup);
    // This method runs several times in one session, so the list is emptied first; otherwise each
    // group would be added again.
    FClient.ExtGroups.clear();
    for (int i = 0; i < lstClientGroups->count(); ++i)
        if (lstClientGroups->item(i)->checkState() == Qt::Checked)
            FClient.ExtGroups << lstClientGroups->item(i)->data(Qt::UserRole).toLongLong();
}

// ---- saving ----

void TfrmClientWizardOrvtl::Unit(const std::function<void(TbuDBConnection *)> &AWork)
{
    // Runs AWork in one transaction. The ids and the contract name are remembered first, because
    // the work changes them before the commit. After a failure the members go back to what the
    // database holds and the exception goes on to the caller. Units must not be nested, as each
    // one starts and commits its own transaction.
    TbuDBConnection *c = Conn();
    const qint64 client = FClient.ClientId, contract = FContractId, sg = FSGId;
    const QString contractName = FContractName;
    c->StartTransaction();
    try {
        AWork(c);
        c->Commit();
    } catch (...) {
        c->Rollback();
        // Nothing of the unit stays: a new client is inserted again on the next try.
        FClient.ClientId = client;
        FClientId = client > 0 ? client : 0;
        FContractId = contract;
        FContractName = contractName;
        FSGId = sg;
        throw;
    }
    // Set only after the commit, so a failed first save still counts as not saved.
    FClientSaved = FClient.ClientId > 0;
}

// Has to run inside Unit. It collects the fields afresh, so a bad value found here rolls back the
// whole unit.
void TfrmClientWizardOrvtl::WriteClient(TbuDBConnection *C)
{
    StoreFields();
    // The state is resolved again because OK on page 1 saves without passing through Page1Next.
    FClient.StateId = ResolveClientState(rbClientStateC->isChecked() ? 0 : 1);
    // Taken before the save, which gives a new client its id. Afterwards the test would be false
    // and the common contact person would not be created.
    const bool isNew = FClient.ClientId <= 0;
    TOrvtlWizardRoutines::SaveClient(C, FClient, FBankParam);
    FClientId = FClient.ClientId;
    if (isNew)
        TOrvtlWizardRoutines::CreateCommonContactPerson(C, FClientId);
}

void TfrmClientWizardOrvtl::SaveClient()
{
    Unit([this](TbuDBConnection *C) { WriteClient(C); });
}

// Needs a saved client. The contract known so far is passed as the one to select, so returning to
// page 5 keeps it.
void TfrmClientWizardOrvtl::FillContracts()
{
    const QList<TWizardChoice> contracts = TOrvtlWizardRoutines::Contracts(Conn(), FClientId);
    FillContractChoices(cmbContracts, contracts, FContractId);
    // Called directly because refilling the list need not change the index, and then no signal
    // comes.
    ContractChanged();
}

// The value 0 stands for no existing contract. Which of the two labels appears then depends on the
// state: Label4 for a current client, Label6 for a potential one; with a contract chosen both are
// hidden.
void TfrmClientWizardOrvtl::ContractChanged()
{
    FContractId = Chosen(cmbContracts);
    Label4->setVisible(FContractId == 0 && rbClientStateC->isChecked());
    Label6->setVisible(FContractId == 0 && rbClientStateP->isChecked());
    UpdateActions();
}

// Creates a contract only when none is chosen and the client is current. The new id is kept in
// FContractId, so a second call creates no other. The name is looked up after that, on the same
// connection, so that a contract just created is found inside the open transaction.
void TfrmClientWizardOrvtl::EnsureContract(TbuDBConnection *C)
{
    if (FContractId == 0 && rbClientStateC->isChecked())
        FContractId = TOrvtlWizardRoutines::CreateNewContract(C, FClientId);
    FContractName = ContractName(TOrvtlWizardRoutines::Contracts(C, FClientId), FContractId);
}

void TfrmClientWizardOrvtl::PrepareServicesPage()
{
    // If the button is already checked, no toggled signal follows. The controls it governs are
    // therefore enabled explicitly below.
    rbNewSGOn->setChecked(true);
    FillCombo(cmbNewSGOn, TOrvtlWizardRoutines::SwitchOnServiceTypes(Conn()), false);
    cmbNewSGOn->setCurrentIndex(cmbNewSGOn->count() > 0 ? 0 : -1);
    cmbNewSGOn->setEnabled(true);
    lblSumm->setEnabled(true);
    edNewSGOnSumm->setEnabled(true);
}

// Relies on FContractId, which was settled when page 5 was left. A missing service or sum throws,
// and the surrounding unit is rolled back, including the client written just before.
void TfrmClientWizardOrvtl::CreateSwitchOnGroup(TbuDBConnection *C)
{
    if (!rbNewSGOn->isChecked())
        return;
    if (Chosen(cmbNewSGOn) <= 0) {
        cmbNewSGOn->setFocus();
        throw EbvxException(QStringLiteral("Укажите услугу включения"));
    }
    // The sum goes to the database as the decimal text typed: money is never a float.
    const QString sum = edNewSGOnSumm->text().trimmed().replace(u',', u'.');
    if (sum.isEmpty()) {
        edNewSGOnSumm->setFocus();
        throw EbvxException(QStringLiteral("Укажите сумму включения"));
    }
    FSGId = TOrvtlWizardRoutines::CreateSwitchOnGroup(C, FContractId, Chosen(cmbNewSGOn), sum);
}

// Runs when the dialog closes with OK. Up to page 4 it writes only the client, on page 5 the
// contract is added if needed, and on page 6 the switch-on group.
void TfrmClientWizardOrvtl::FinishWizard()
{
    // What OK finishes is one unit: the client, the contract and the switch-on group together.
    const int p = Page();
    Unit([&](TbuDBConnection *C) {
        WriteClient(C);
        if (p == 5)
            EnsureContract(C);
        if (p == 6)
            CreateSwitchOnGroup(C);
    });
}

// The base class decides first and may keep the dialog open. The work is done only for OK; Cancel
// does not undo what Next has already committed.
void TfrmClientWizardOrvtl::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk && !FinishedGuarded([this] { FinishWizard(); })) {
        // The message was shown; the dialog stays on its page.
        SetModalResultRaw(mrNone);
        Action = caNone;
        return;
    }
    // Reached only when the dialog really closes, so after a failed OK the persons frame remains
    // usable.
    ClosePersons(frameClientPersons, FPersonsLoaded);
}

// ---- the class functions ----

namespace {

// Shows the wizard and then tells the main window where to go. The ids decide this, not the button
// pressed: a contract committed before Cancel is opened too. Without a switch-on group the second
// argument is 0.
std::unique_ptr<TfrmClientWizardOrvtl> Run(QWidget *AOwner, qint64 AClientId)
{
    auto w = std::make_unique<TfrmClientWizardOrvtl>(AOwner);
    w->Preload(AClientId);
    w->ShowModal();
    if (const auto &go = TfrmClientWizardOrvtl::GoTo()) {
        if (w->SGId() > 0)
            go(w->ContractId(), w->SGId());
        else if (w->ContractId() > 0)
            go(w->ContractId(), 0);
    }
    return w;
}

} // namespace

// Returns the new client's id, or 0 if none was saved. A client saved on the way is returned even
// after Cancel. The wizard lives until the end of the statement that reads its id.
qint64 TfrmClientWizardOrvtl::CreateClient(QWidget *AOwner)
{
    const qint64 id = Run(AOwner, 0)->ClientId();
    return id > 0 ? id : 0;
}

void TfrmClientWizardOrvtl::EditClient(QWidget *AOwner, qint64 AClientId)
{
    Run(AOwner, AClientId);
}

// Connects the wizard to the hooks through which it is tested for availability and opened. It has
// to run before those hooks are used, and it needs no wizard object, as the three functions are
// static.
void RegisterOrvtlWizardClasses()
{
    TbvxClassRegistry::Register<TfrmClientWizardOrvtl>();
    OrvtlWizardEnabled = &TfrmClientWizardOrvtl::IsEnabled;
    NewClientWizardOrvtl = &TfrmClientWizardOrvtl::CreateClient;
    EditClientWizardOrvtl = &TfrmClientWizardOrvtl::EditClient;
}
