/*
 * Leads the user step by step through creating a client, with one page of a tab control visible at
 * a time. GoTo switches the page and calls PageControlChange, which prepares the step entered and
 * lets UpdateStepLayout size it. Main data is a pending insert, FRecord, in a clone of the clients
 * container, bound to the controls by FWrappers; requisites and contacts wait in edits and local
 * grids. SaveNewClient writes these in one transaction, from the forward button of step 5 or from
 * DoClose after OK on an earlier step. FResult remembers what exists already, so a repeated press
 * does not create it twice.
 */
#include "wizard/client_wizard.h"
#include "wizard/wizard_parts.h"

#include "clientcard/contact_person.h"
#include "wizard/data/client_wizard_routines.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session_db_helpers.h"
#include "ui/address_dialog.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/input_checks.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/vst_wrapper.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kAddressKinds[] = {"LegalAddress", "PostalAddress", "DeliveryAddress"};
// Each verb is both the end of an action's name and its key in the table of captions inside
// addressRow, so a new verb needs an entry there or its button has no text. The order here is also
// the order of the buttons in the grid.
const char *const kAddressVerbs[] = {"Edit", "Delete", "Copy", "Paste"};

using wizardparts::FieldText;
using wizardparts::Make;

QLabel *Caption(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *l = Make<QLabel>(Parent, Name);
    l->setText(Text);
    return l;
}

// QWidget::font() gives a read-only reference, so a copy is changed and set back.
void Bold(QLabel *L)
{
    QFont f = L->font();
    f.setBold(true);
    L->setFont(f);
}

// Builds the grid's container by hand, as a local one with its own fields. The names are used
// again as plain strings in SetEditingFields and in SaveContacts, so renaming or adding a field
// means changing those places too. client_id and official are not visible in the grid.
std::unique_ptr<TbuDataContainer> MakeClientContacts()
{
    auto c = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("_client_contacts"));
    c->SetOptions(c->Options() | tfuLocal);
    c->CreateField(u"client_id"_qs, fkData, ftuInt64, ffuNotVisible);
    c->CreateField(u"official"_qs, fkData, ftuBoolean, ffuNotVisible);
    const std::pair<const char *, const char *> shown[] = {{"phone", "Телефон"},
                                                           {"mob_phone", "Мобильный"},
                                                           {"fax", "Факс"},
                                                           {"e_mail", "E-mail"},
                                                           {"bill_addr", "Адрес отправки счета"}};
    for (const auto &[name, caption] : shown)
        c->CreateField(QString::fromLatin1(name), fkData, ftuWideString)->SetCaption(QString::fromUtf8(caption));
    return c;
}

} // namespace

// Returns a reference to the stored function, so assigning to the result replaces the editor for
// later calls. By default it opens EditAddress, which gets the address by reference.
TWizardAddressEditor &WizardAddressEditor()
{
    static TWizardAddressEditor f = [](QWidget *AOwner, QString &AAddress, bool APhysical, const QString &ATarget) {
        return EditAddress(AOwner, AAddress, false, true, APhysical, false, ATarget);
    };
    return f;
}

// ---- the client contacts grid ----

TframeClientContactsTemp::TframeClientContactsTemp(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientContactsTemp"));
    SetUseTools(false);
    // The factory makes an editable wrapper instead of a plain one; DoInit later finds it by
    // dynamic_cast and names the fields that may be edited.
    WrapperClass = [](QWidget *AForm, TVirtualStringTree *ATree, const QString &Id) -> std::unique_ptr<TswVSTWrapper> {
        auto w = std::make_unique<TGridVSTEditWrapper>(AForm, ATree, Id);
        w->SetAutoEdit(true);
        return w;
    };
}

// The container is given before the base initialisation and the rest is set after it, when the
// wrapper can be asked for. A container that is already there is kept.
void TframeClientContactsTemp::DoInit()
{
    if (!Container())
        SetOwnContainer(MakeClientContacts());
    TswDataFrameWrapper::DoInit();
    tbData->setVisible(false);
    if (auto *w = dynamic_cast<TGridVSTEditWrapper *>(Wrapper()))
        w->SetEditingFields(u"phone;mob_phone;fax;e_mail;bill_addr"_qs);
    vstData->setContextMenuPolicy(Qt::NoContextMenu);
}

// The nodes are made after the base class has loaded, and skipped while there is no wrapper or it
// has no records.
void TframeClientContactsTemp::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

// ---- the wizard ----

TfrmClientCreateWizard::TfrmClientCreateWizard(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmClientCreateWizard"));
    setWindowTitle(QStringLiteral("Мастер создания клиента"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    TbuDatabase *db = Db();
    // The steps work on clones of database containers, so without a database there is nothing to
    // build and the constructor stops before any clone or step is made.
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    // The wizard takes its own clones, marked with the suffix "_wzrd", so that the pending client
    // is inserted into a clone and not into the container the session holds under that name.
    auto clone = [db](const char *Name) {
        TbuDataContainer *source = db->GetContainer(QString::fromLatin1(Name));
        return source->CreateClone(QString(), QStringLiteral("_wzrd"), ccoIndexes, QString());
    };
    FtbClientFormGroups = clone("client_form_groups");
    FtbKnownBuildings = clone("known_buildings");
    FtbBanks = clone("banks");
    FContainer = clone("clients");
    // SetupUi hands the records of the cloned groups, buildings and banks to the combo proxies, so
    // the clones have to exist before it.
    SetupUi();
    SetupContractSteps();
    // Read after SetupUi has set the minimum size. It is the base height for steps without one of
    // their own, and the height DoClose returns to.
    FInitHeight = minimumHeight();
    FShowClientContacts = GlobalConfig()->ReadBoolean(u"setup"_qs, u"wizard_show_client_contacts"_qs, true);
}

// The order matters: the wrappers were built on a plain pointer to FContainer and go first, then
// an insert still pending is cancelled, for instance when the window is destroyed without DoClose.
// The proxies go before the clones whose records they were given. After a successful save the edit
// mode is uemNone and nothing is cancelled.
TfrmClientCreateWizard::~TfrmClientCreateWizard()
{
    CloseServicePages();
    RemoveRequiredMarks();
    FWrappers.reset();
    if (FContainer && FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    FprClientFormGroups.reset();
    FprKnownBuildings.reset();
    FprBanks.reset();
}

TbuDatabase *TfrmClientCreateWizard::Db() const
{
    return CurrentDatabase();
}

// Step() is the tab index plus one, so the order of the AddStep calls numbers the steps; a page
// added in between would shift the case labels of the switches below. The layout is a QVBoxLayout,
// which the static_casts in SetupUi rely on.
QWidget *TfrmClientCreateWizard::AddStep(const char *Name, const QString &Caption)
{
    auto *sheet = Make<QWidget>(PageControl, Name);
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(12, 8, 12, 8);
    PageControl->addTab(sheet, Caption);
    return sheet;
}

void TfrmClientCreateWizard::SetupUi()
{
    setMinimumSize(503, 372);
    PageControl->tabBar()->hide();
    PageControl->setTabText(0, QStringLiteral("Шаг 1. Орг. правовая группа"));

    // Step 1.
    auto *f = new QFormLayout;
    static_cast<QVBoxLayout *>(tsMain->layout())->setContentsMargins(12, 8, 12, 8);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(f);
    static_cast<QVBoxLayout *>(tsMain->layout())->addStretch(1);
    cbClientFormGroup = Make<QComboBox>(tsMain, "cbClientFormGroup");
    f->addRow(Caption(tsMain, "lblClientFormGroup", QStringLiteral("Выберите орг. правовую группу ->")), cbClientFormGroup);
    FprClientFormGroups = std::make_unique<TComboBoxProxy>(cbClientFormGroup, FtbClientFormGroups->Records(),
                                                           u"name"_qs, u"client_form_group_id"_qs, false);
    // currentIndexChanged is also emitted when code changes the index, so FClientFormGroupId and
    // the forward button follow a refill of the list as well as a choice by the user.
    connect(cbClientFormGroup, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbClientFormGroupChange(); }));

    // Step 2.
    tsMainData = AddStep("tsMainData", QStringLiteral("Шаг 2. Основные свойства"));
    f = new QFormLayout;
    static_cast<QVBoxLayout *>(tsMainData->layout())->addLayout(f);
    cbClientForm = Make<QComboBox>(tsMainData, "cbClientForm");
    f->addRow(Caption(tsMainData, "lblClientForm", QStringLiteral("Выберите орг.-правовую форму ->")), cbClientForm);
    auto *names = Make<QGroupBox>(tsMainData, "gbNames");
    names->setTitle(QStringLiteral("Введите имена ->"));
    auto *nf = new QFormLayout(names);
    edName = Make<QLineEdit>(names, "edName");
    edCode = Make<QLineEdit>(names, "edCode");
    lblName = Caption(names, "lblName", QStringLiteral("Полное :"));
    lblCode = Caption(names, "lblCode", QStringLiteral("Краткое:"));
    nf->addRow(lblName, edName);
    nf->addRow(lblCode, edCode);
    f->addRow(names);
    edBeginDt = Make<QDateEdit>(tsMainData, "edBeginDt");
    edBeginDt->setEnabled(false);
    lblBeginDt = Caption(tsMainData, "lblBeginDt", QStringLiteral("Введите дату ->"));
    lblBeginDt->setToolTip(QStringLiteral("Дата начала действия клиента, и соответствующего договора"));
    f->addRow(lblBeginDt, edBeginDt);
    cbCompany = Make<QComboBox>(tsMainData, "cbCompany");
    lblCompany = Caption(tsMainData, "lblCompany", QStringLiteral("Выберите компанию ->"));
    f->addRow(lblCompany, cbCompany);
    static_cast<QVBoxLayout *>(tsMainData->layout())->addStretch(1);
    connect(edName, &QLineEdit::editingFinished, this, Guarded([this] { edNameExit(); }));
    connect(edCode, &QLineEdit::editingFinished, this, Guarded([this] { edCodeExit(); }));
    // textEdited is emitted for typing but not for setText. The names filled in by edNameExit and
    // edCodeExit therefore do not pass through here, and those methods set the forward button
    // themselves.
    connect(edName, &QLineEdit::textEdited, this, [this] {
        btnForward->setEnabled(!edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty());
    });
    connect(edCode, &QLineEdit::textEdited, this, [this] {
        btnForward->setEnabled(!edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty());
    });

    // Step 3.
    tsAddresses = AddStep("tsAddresses", QStringLiteral("Шаг 3. Адреса"));
    auto *av = static_cast<QVBoxLayout *>(tsAddresses->layout());
    // Builds one address block, with caption, read-only memo and four buttons, and returns the
    // memo. Kind makes the object names: "LegalAddress" gives the label lblLegalAddress and
    // actions such as acLegalAddressEdit. The actions are collected in alAddress and share one
    // handler, which gets the action that was triggered.
    auto addressRow = [this](QWidget *Parent, QVBoxLayout *Into, const char *Kind, const char *MemoName,
                             const QString &Label) {
        Into->addWidget(Caption(Parent, (QByteArray("lbl") + Kind).constData(), Label));
        auto *row = new QHBoxLayout;
        auto *memo = Make<QPlainTextEdit>(Parent, MemoName);
        memo->setReadOnly(true);
        memo->setFixedHeight(52);
        row->addWidget(memo, 1);
        auto *buttons = new QVBoxLayout;
        auto *grid = new QGridLayout;
        grid->setSpacing(2);
        int at = 0;
        for (const char *verb : kAddressVerbs) {
            auto *a = new QAction(this);
            a->setObjectName(QStringLiteral("ac%1%2").arg(QString::fromLatin1(Kind), QString::fromLatin1(verb)));
            static const QHash<QString, QPair<QString, QString>> look = {
                {u"Edit"_qs, {u"Изменить"_qs, u"Редактировать адрес"_qs}},
                {u"Delete"_qs, {u"Удалить"_qs, u"Удалить адрес"_qs}},
                {u"Copy"_qs, {u"Копировать"_qs, u"Копировать адрес"_qs}},
                {u"Paste"_qs, {u"Вставить"_qs, u"Вставить адрес"_qs}}};
            const auto &[text, hint] = look.value(QString::fromLatin1(verb));
            a->setText(text);
            a->setToolTip(hint);
            connect(a, &QAction::triggered, this, Guarded([this, a](bool) { AddressActionExecute(a); }));
            alAddress << a;
            auto *b = new QToolButton(Parent);
            b->setDefaultAction(a);
            b->setAutoRaise(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Two buttons to a row: at 0 and 1 puts Edit and Delete on top, at 2 and 3 puts Copy
            // and Paste under them.
            grid->addWidget(b, at / 2, at % 2);
            ++at;
        }
        buttons->addLayout(grid);
        buttons->addStretch(1);
        row->addLayout(buttons);
        Into->addLayout(row);
        return memo;
    };
    mmLegalAddress = addressRow(tsAddresses, av, "LegalAddress", "mmLegalAddress",
                                QStringLiteral("Укажите Адрес регистрации (Юридический адрес) ->"));
    mmPostalAddress = addressRow(tsAddresses, av, "PostalAddress", "mmPostalAddress",
                                 QStringLiteral("Укажите Почтовый адрес (Фактический адрес) ->"));
    auto *building = new QHBoxLayout;
    lblOr = Caption(tsAddresses, "lblOr", QStringLiteral("или"));
    QPalette pal = lblOr->palette();
    pal.setColor(QPalette::WindowText, QColor(77, 138, 131));
    lblOr->setPalette(pal);
    building->addWidget(lblOr);
    building->addWidget(Caption(tsAddresses, "lblKnownBuilding", QStringLiteral("Выберите строение ->")));
    cbKnownBuilding = Make<QComboBox>(tsAddresses, "cbKnownBuilding");
    building->addWidget(cbKnownBuilding, 1);
    av->addLayout(building);
    pnlDeliveryAddress = Make<QWidget>(tsAddresses, "pnlDeliveryAddress");
    auto *dv = new QVBoxLayout(pnlDeliveryAddress);
    dv->setContentsMargins(0, 0, 0, 0);
    mmDeliveryAddress = addressRow(pnlDeliveryAddress, dv, "DeliveryAddress", "mmDeliveryAddress",
                                   QStringLiteral("Укажите Адрес доставки ->"));
    av->addWidget(pnlDeliveryAddress);
    av->addStretch(1);
    FprKnownBuildings = std::make_unique<TComboBoxProxy>(cbKnownBuilding, FtbKnownBuildings->Records(), u"name"_qs,
                                                         u"known_building_id"_qs, false);
    // activated is emitted when the user picks an entry, not when code changes the index, so
    // refreshing the list on entering step 3 does not count as choosing a building.
    connect(cbKnownBuilding, &QComboBox::activated, this, Guarded([this](int) { cbKnownBuildingChange(); }));
    // textChanged also fires when code sets the text, which matters here because the memos are
    // read-only and cannot be typed into. The memo is captured so that the shared handler knows
    // which one changed.
    for (QPlainTextEdit *m : {mmLegalAddress, mmPostalAddress})
        connect(m, &QPlainTextEdit::textChanged, this, Guarded([this, m] { mmPostalAddressChange(m); }));

    // Step 4.
    tsRequisites = AddStep("tsRequisites", QStringLiteral("Шаг 4. Реквизиты"));
    auto *rv = static_cast<QVBoxLayout *>(tsRequisites->layout());
    lblEnterRequisites = Caption(tsRequisites, "lblEnterRequisites",
                                 QStringLiteral("Заполните, пожалуйста, следующие реквизиты клиента:"));
    rv->addWidget(lblEnterRequisites);
    f = new QFormLayout;
    rv->addLayout(f);
    // Edit is the address of the member, because the widgets do not exist yet; the loop below
    // creates each one and stores it there. Length becomes the maximum length of the input, and
    // the order of the entries is the order of the rows in the form.
    const struct
    {
        QLineEdit **Edit;
        const char *Name, *Label;
        int Length;
    } edits[] = {{&edINN, "edINN", "ИНН ->", 10},          {&edKPP, "edKPP", "КПП ->", 9},
                 {&edOGRN, "edOGRN", "ОГРН ->", 13},       {&edAccount, "edAccount", "Р/Счет ->", 20},
                 {&edBIK, "edBIK", "БИК ->", 9},           {&edCorrAccount, "edCorrAccount", "Кор. счет ->", 20}};
    for (const auto &e : edits) {
        *e.Edit = Make<QLineEdit>(tsRequisites, e.Name);
        (*e.Edit)->setMaxLength(e.Length);
        (*e.Edit)->installEventFilter(this);
        // The bank row is added just before the BIK row, so the form reads account, bank, BIK,
        // correspondent account. The combo is created inside this loop, which is why its proxy can
        // be made only after it.
        if (*e.Edit == edBIK) {
            cbBank = Make<QComboBox>(tsRequisites, "cbBank");
            cbBank->setEnabled(false);
            f->addRow(Caption(tsRequisites, "lblBank", QStringLiteral("Банк ->")), cbBank);
        }
        // The first two characters, "ed", are skipped: "edINN" gives the label name "lblINN".
        f->addRow(Caption(tsRequisites, (QByteArray("lbl") + (e.Name + 2)).constData(), QString::fromUtf8(e.Label)),
                  *e.Edit);
    }
    edAccount->setToolTip(QStringLiteral("Введите расчетный счет пожалуйста"));
    rv->addStretch(1);
    FprBanks = std::make_unique<TComboBoxProxy>(cbBank, FtbBanks->Records(), u"name"_qs, u"bank_id"_qs, false);
    connect(edINN, &QLineEdit::textChanged, this, [this] { edINNChange(); });
    connect(edINN, &QLineEdit::editingFinished, this, Guarded([this] { edINNExit(); }));
    connect(edKPP, &QLineEdit::editingFinished, this, Guarded([this] { edKPPExit(); }));
    connect(edOGRN, &QLineEdit::editingFinished, this, Guarded([this] { edOGRNExit(); }));
    // BIK and correspondent account share one handler, which is told the edit that was left.
    connect(edBIK, &QLineEdit::editingFinished, this, Guarded([this] { edCorrAccountExit(edBIK); }));
    connect(edCorrAccount, &QLineEdit::editingFinished, this, Guarded([this] { edCorrAccountExit(edCorrAccount); }));
    connect(cbBank, &QComboBox::activated, this, Guarded([this](int) { cbBankChange(); }));

    // Step 5.
    tsContacts = AddStep("tsContacts", QStringLiteral("Шаг 5. Контакты"));
    auto *cv = static_cast<QVBoxLayout *>(tsContacts->layout());
    lblSetContactPersons =
        Caption(tsContacts, "lblSetContactPersons", QStringLiteral("Введите, пожалуйста, контактных лиц клиента:"));
    cv->addWidget(lblSetContactPersons);
    auto *persons = Make<QWidget>(tsContacts, "pnlContactPersons");
    pnlContactPersons = persons;
    cv->addWidget(persons, 2);
    // The frame is placed now but not initialised; PrepareContacts calls Init on the first visit
    // to step 5. Until then its Container() may be null, which SaveContacts and DoClose check for.
    frameContactPersonsTemp = new TframeContactPersonsTemp(this);
    TswDataFrame::PlaceOn(frameContactPersonsTemp, persons);
    pnlClientContactsLocation = Make<QWidget>(tsContacts, "pnlClientContactsLocation");
    auto *pv = new QVBoxLayout(pnlClientContactsLocation);
    pv->setContentsMargins(0, 0, 0, 0);
    lblSetContacts =
        Caption(pnlClientContactsLocation, "lblSetContacts", QStringLiteral("Введите, пожалуйста, контакты клиента:"));
    pv->addWidget(lblSetContacts);
    auto *contacts = Make<QWidget>(pnlClientContactsLocation, "pnlClientContacts");
    pv->addWidget(contacts, 1);
    frameClientContactsTemp = new TframeClientContactsTemp(this);
    TswDataFrame::PlaceOn(frameClientContactsTemp, contacts);
    cv->addWidget(pnlClientContactsLocation, 1);

    for (QLabel *l : {lblEnterRequisites, lblSetContactPersons, lblSetContacts})
        Bold(l);

    // The bottom strip: back and forward left of OK and Cancel.
    pnlBack = Make<QWidget>(pnlBottom, "pnlBack");
    auto *bh = new QHBoxLayout(pnlBack);
    bh->setContentsMargins(0, 0, 0, 0);
    btnBack = Make<QPushButton>(pnlBack, "btnBack");
    btnBack->setText(QStringLiteral("<<"));
    btnBack->setToolTip(QStringLiteral("Предыдущий шаг"));
    btnBack->setEnabled(false);
    bh->addWidget(btnBack);
    btnForward = Make<QPushButton>(pnlBottom, "btnForward");
    btnForward->setText(QStringLiteral(">>"));
    btnForward->setToolTip(QStringLiteral("Следующий шаг"));
    // The button row sits under the bevel of the bottom strip.
    if (auto *strip = qobject_cast<QVBoxLayout *>(pnlBottom->layout()))
        if (auto *row = qobject_cast<QHBoxLayout *>(strip->itemAt(1) ? strip->itemAt(1)->layout() : nullptr)) {
            btnBack->setFixedSize(75, 23);
            btnForward->setFixedSize(75, 23);
            // Back goes to the far left, then a gap of 6 pixels, then forward; what was in the row
            // before, OK and Cancel among it, moves to the right.
            row->insertWidget(0, pnlBack);
            row->insertSpacing(1, 6);
            row->insertWidget(2, btnForward);
        }
    btnOk->setToolTip(QStringLiteral("Подтвердить создание клиента на данном шаге"));
    btnCancel->setToolTip(QStringLiteral("Отменить создание на данном шаге"));
    connect(btnBack, &QPushButton::clicked, this, Guarded([this](bool) { btnBackClick(); }));
    connect(btnForward, &QPushButton::clicked, this, Guarded([this](bool) { btnForwardClick(); }));

    // One step at a time.
    for (int i = 1; i < PageControl->count(); ++i)
        PageControl->setTabVisible(i, false);
    PageControl->setCurrentIndex(0);
}

// Counts from one: tab index 0 is step 1. The first five pages are made in SetupUi; steps 6 and 7
// are the contract and the services.
int TfrmClientCreateWizard::Step() const
{
    return PageControl->currentIndex() + 1;
}

// False also when no group is selected. A group may have a code other than "phys" and "jur", so
// this is not the opposite of IsLegalEntity, and code for one kind should ask for that kind.
bool TfrmClientCreateWizard::IsPrivatePerson() const
{
    TbuRecord g = FprClientFormGroups->SelRecord();
    return g && FtbClientFormGroups->FieldByName(u"code"_qs)->AsString(g) == u"phys"_qs;
}

bool TfrmClientCreateWizard::IsLegalEntity() const
{
    TbuRecord g = FprClientFormGroups->SelRecord();
    return g && FtbClientFormGroups->FieldByName(u"code"_qs)->AsString(g) == u"jur"_qs;
}

bool TfrmClientCreateWizard::AllowEdit(const char *Object) const
{
    return TbvxPermissions::Allow(QString::fromLatin1(Object), avEdit, QString(), true);
}

void TfrmClientCreateWizard::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    // A window can be shown more than once, but the start page is chosen and the parent data
    // loaded on the first show.
    if (FShown)
        return;
    FShown = true;
    // With a parent given the client exists already. A parent client starts at the contract, step
    // 6; a parent contract or service group starts at the services, step 7.
    if (IsParentServiceGroup() || IsParentContract() || IsParentClient()) {
        // Only the last part runs: no way back, no OK, the earlier steps unreachable.
        FLock = true;
        QWidget *start = IsParentClient() ? tsContract : tsServices;
        PageControl->setTabVisible(PageControl->indexOf(start), true);
        PageControl->setCurrentWidget(start);
        PageControl->setTabVisible(0, false);
        btnForward->setEnabled(true);
        pnlBack->hide();
        pnlOk->hide();
        btnForward->setText(QStringLiteral("Создать"));
        FLock = false;
        LoadParentData();
    }
    PageControlChange();
    UpdateStepLayout(1);
}

// Sheet is made visible before the old page is hidden, so there is a page to move to. Hiding a
// current tab makes Qt choose another one itself, hence the second setCurrentIndex.
// PageControlChange runs last, so what a caller sets on the buttons after GoTo overrides what
// entering the step has set.
void TfrmClientCreateWizard::GoTo(QWidget *Sheet)
{
    const int from = PageControl->currentIndex();
    const int to = PageControl->indexOf(Sheet);
    PageControl->setTabVisible(to, true);
    PageControl->setCurrentIndex(to);
    PageControl->setTabVisible(from, false);
    PageControl->setCurrentIndex(to);
    PageControl->currentWidget()->setFocus();
    PageControlChange();
}

// Mode 1 is the setup on first show: it applies the settings, decides on the delivery address and
// returns. With another value the current step gets its minimum height and button texts. The
// window grows when it is too low but is not shrunk here: going from step 3, at least 563 high, to
// step 4 with 409 leaves it at its height.
void TfrmClientCreateWizard::UpdateStepLayout(int Mode)
{
    if (Mode == 1) {
        TbuField *delivery = FContainer->FindField(u"delivery_address_str"_qs);
        // The delivery address is offered when the clients container has the field and does not
        // ignore it.
        pnlDeliveryAddress->setVisible(delivery && !delivery->IsIgnored());
        resize(width(), FInitHeight);
        FCreateAccountsToContract =
            GlobalConfig()->ReadBoolean(u"setup"_qs, u"wizard_create_accounts_to_contract"_qs, true);
        FShowClientContacts = GlobalConfig()->ReadBoolean(u"setup"_qs, u"wizard_show_client_contacts"_qs, true);
        return;
    }
    int minHeight = FInitHeight;
    switch (Step()) {
    case 3:
        minHeight = 563;
        break;
    case 4:
        minHeight = 409;
        // Step 5 renames the button, so coming back from there has to restore the arrows.
        btnForward->setText(QStringLiteral(">>"));
        btnForward->setToolTip(QStringLiteral("Следующий шаг"));
        break;
    case 5:
        btnForward->setText(QStringLiteral("Создать"));
        btnForward->setToolTip(QStringLiteral("Создать клиента"));
        pnlClientContactsLocation->setVisible(IsPrivatePerson() && FShowClientContacts);
        break;
    case 6:
        minHeight = 462;
        btnForward->setText(QStringLiteral("Создать"));
        btnForward->setToolTip(QStringLiteral("Создать договора"));
        break;
    case 7:
        btnForward->setText(QStringLiteral("Создать"));
        btnForward->setToolTip(IsParentServiceGroup() ? QStringLiteral("Создать ресурсы")
                                                      : QStringLiteral("Создать группы услуг"));
        FitServicesPage();
        // FitServicesPage may have changed the minimum itself. The larger value is taken, or
        // setMinimumHeight below would undo it.
        minHeight = qMax(minHeight, minimumHeight());
        break;
    default:
        btnOk->setText(QStringLiteral("OK"));
    }
    setMinimumHeight(minHeight);
    if (height() < minHeight)
        resize(width(), minHeight);
}

// Prepares the step just entered; GoTo and the first show call it. The lists are refreshed at
// entry, so they are read again on each visit. The layout comes last because it depends on the
// prepared content.
void TfrmClientCreateWizard::PageControlChange()
{
    if (FLock)
        return;
    switch (Step()) {
    case 1:
        FprClientFormGroups->Refresh();
        // No insert is pending on a first visit to step 1, as EnterMainData starts it on step 2,
        // so OK is not offered yet.
        pnlOk->hide();
        pnlCancel->show();
        // Disabled first; cbClientFormGroupChange enables it again when a group is selected, as it
        // is after coming back from step 2.
        btnForward->setEnabled(false);
        cbClientFormGroupChange();
        break;
    case 2:
        // EnterMainData loads the record into the name edits, and edNameExit then sets the forward
        // button from what they hold.
        EnterMainData();
        pnlOk->show();
        pnlCancel->show();
        edNameExit();
        break;
    case 3:
        ShowAddresses();
        UpdateAddressPasteActions();
        FprKnownBuildings->Refresh();
        mmPostalAddressChange(mmPostalAddress);
        alAddressUpdate();
        break;
    case 4:
        FprBanks->Refresh();
        PrepareRequisites();
        edINNChange();
        break;
    case 5:
        PrepareContacts();
        break;
    case 6:
        BuildContractChoices();
        break;
    case 7:
        BuildServicePages();
        break;
    default:
        break;
    }
    UpdateStepLayout(3);
}

void TfrmClientCreateWizard::EnterMainData()
{
    // The insert, the wrappers and the default values are made on the first entry. Later entries
    // must not repeat that, or a second insert would start over the one pending; they just bring
    // the list of legal forms in line with the chosen group.
    if (FMainDataEntered) {
        // The legal forms follow a changed group.
        if (TbuDataContainer *forms = Db()->FindContainer(u"client_forms"_qs))
            forms->SQLCheckUp(true, false);
        if (auto *w = dynamic_cast<TComboBoxWrapper *>(FWrappers->FindWrapperByControl(cbClientForm))) {
            // The filter reads FClientFormGroupId when it runs, so a changed group shows after a
            // full reindex, and the combo takes over the filtered records after that.
            if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(w->Records()))
                f->FullReindex();
            w->UpdateLookupRecords();
        }
        return;
    }
    FMainDataEntered = true;
    FRecord = FContainer->UserInsert();
    FWrappers = std::make_unique<TWrapperList>(FContainer.get());
    TbuDataContainer *forms = Db()->GetContainer(u"client_forms"_qs);
    forms->SQLCheckUp(true, false);
    TbuField *formGroup = forms->FieldByName(u"client_form_group_id"_qs);
    FWrappers->CreateWrapperWithFilter(u"$client_form"_qs, cbClientForm, nullptr,
                                       [this, formGroup](TbuRecord R, bool &Accept) {
                                           // With group 2 chosen, only forms whose
                                           // client_form_group_id is 2 pass. The value 0 means no
                                           // group is selected and lets every form through.
                                           Accept = FClientFormGroupId == 0 || formGroup->AsInt64(R) == FClientFormGroupId;
                                       });
    FWrappers->CreateWrapper(u"name"_qs, edName, lblName);
    FWrappers->CreateWrapper(u"code"_qs, edCode, lblCode);
    FWrappers->CreateWrapper(u"begin_dt"_qs, edBeginDt, lblBeginDt);
    // The caption goes with its control: a company the user may not choose shows neither.
    FWrappers->CreateWrapper(u"$company"_qs, cbCompany, lblCompany);
    // The captions are the wizard's own, not the fields'.
    lblName->setText(QStringLiteral("Полное :"));
    lblCode->setText(QStringLiteral("Краткое:"));
    lblBeginDt->setText(QStringLiteral("Введите дату ->"));
    lblCompany->setText(QStringLiteral("Выберите компанию ->"));
    edBeginDt->setToolTip(lblBeginDt->toolTip());
    // Labels that already carry a mark are left alone. FRequiredLabels collects the marks made
    // here, so RemoveRequiredMarks takes away those and no others.
    for (QLabel *l : {lblName, lblCode, lblBeginDt})
        if (QLabel *mark = RequiredMarkOf(l); !mark)
            FRequiredLabels << AddRequiredMark(l);
    // A virtual operator's staff create clients of its company.
    const qint32 company = TbvxSecure::GetCompanyID();
    qint32 manager = 0;
    // The number comes from the database function get_personal_id(). If it leaves manager at 0,
    // the manager field is not touched; a company of 0 is treated the same way.
    SelectInteger(*Db()->DBConnection(), u"get_personal_id()"_qs, manager, true);
    if (company > 0)
        FContainer->FieldByName(u"company_id"_qs)->SetAsVariant(FRecord, company);
    if (manager > 0)
        if (TbuField *m = FContainer->FindField(u"manager_id"_qs))
            m->SetAsVariant(FRecord, manager);
    // The wizard asks no state; a client without one is neither shown as active nor served.
    if (TbuField *state = FContainer->FieldByName(u"state_id"_qs); state->IsNull(FRecord))
        if (const QVariant s = TClientWizardRoutines::NewClientState(Db()->DBConnection()); !s.isNull())
            state->SetAsVariant(FRecord, s);
    // A missing begin date becomes today at midnight. A date the insert has already set is kept.
    if (TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs); begin->IsNull(FRecord))
        begin->SetAsVariant(FRecord, QDateTime(QDate::currentDate(), QTime(0, 0)));
    // Comes after the defaults, so that the controls show them. Otherwise the next SaveValues
    // would write the controls' older content over them.
    FWrappers->LoadValues(FRecord);
}

// Each step is left here. From step 2 to step 6 the right for the next step is asked for, and a
// refusal returns with the wizard still on its page. The button states are set after GoTo, because
// PageControlChange inside it sets some of them too.
void TfrmClientCreateWizard::btnForwardClick()
{
    switch (Step()) {
    case 1:
        GoTo(tsMainData);
        btnForward->setEnabled(false);
        btnBack->setEnabled(true);
        break;
    case 2:
        if (!AllowEdit("client_addresses"))
            return;
        // Puts what was typed into the pending record before the page with its controls is left.
        FWrappers->SaveValues(FRecord, true);
        GoTo(tsAddresses);
        btnBack->setEnabled(true);
        break;
    case 3:
        if (!AllowEdit("client_params"))
            return;
        GoTo(tsRequisites);
        btnBack->setEnabled(true);
        break;
    case 4:
        if (!AllowEdit("contact_persons"))
            return;
        GoTo(tsContacts);
        btnForward->setEnabled(true);
        // From step 5 on the client is saved by the forward button. DoClose saves on OK just for
        // steps below 5, so the button is taken away here.
        pnlOk->hide();
        btnBack->setEnabled(true);
        break;
    case 5:
        // Saved once: when the next step's right is refused, a second press only asks again.
        SaveNewClient();
        if (!AllowEdit("client_contracts"))
            return;
        GoTo(tsContract);
        btnForward->setEnabled(true);
        // The client is committed by now, and the steps that describe it are no longer to be
        // edited.
        pnlBack->hide();
        break;
    case 6:
        // When the right for service groups was refused on an earlier press, the contract exists
        // already; the check keeps a second press from creating another.
        if (!FResult.Contains(otContract))
            ApplyContractStep();
        if (!AllowEdit("service_groups"))
            return;
        GoTo(tsServices);
        btnForward->setEnabled(true);
        pnlBack->hide();
        break;
    case 7:
        // If this throws, the result is not set and the window stays open on step 7.
        CreateServiceGroupsAndResources();
        SetModalResult(mrOk);
        break;
    default:
        break;
    }
}

// Goes back one page, for steps 2 to 5. Leaving step 5 also undoes what entering it did to the
// buttons: OK is shown and enabled again. The client is not written here.
void TfrmClientCreateWizard::btnBackClick()
{
    switch (Step()) {
    case 2:
        FWrappers->SaveValues(FRecord, true);
        GoTo(tsMain);
        btnBack->setEnabled(false);
        btnForward->setEnabled(true);
        break;
    case 3:
        GoTo(tsMainData);
        break;
    case 4:
        GoTo(tsAddresses);
        break;
    case 5:
        GoTo(tsRequisites);
        btnForward->setEnabled(true);
        pnlOk->show();
        btnOk->setEnabled(true);
        break;
    default:
        break;
    }
}

// Without a selected record the group id becomes 0, which the filter of legal forms reads as no
// restriction, and the forward button stays disabled so that the step cannot be left that way.
void TfrmClientCreateWizard::cbClientFormGroupChange()
{
    const QVariant v = FprClientFormGroups->Value();
    FClientFormGroupId = FprClientFormGroups->SelRecord() ? v.toLongLong() : 0;
    btnForward->setEnabled(FprClientFormGroups->SelRecord() != nullptr);
}

// Fills an empty short name from the full one: "Ромашка" with no short name gives "Ромашка" in
// both. A short name already typed is kept. editingFinished is also emitted when the edit loses
// focus, which can happen while the page is being changed, hence the check of the step.
// PageControlChange calls this on entering step 2 as well.
void TfrmClientCreateWizard::edNameExit()
{
    if (Step() != 2)
        return;
    if (edCode->text().trimmed().isEmpty() && !edName->text().trimmed().isEmpty())
        edCode->setText(edName->text());
    btnForward->setEnabled(!edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty());
}

// The reverse of edNameExit: the full name is taken from the short one when it is empty.
void TfrmClientCreateWizard::edCodeExit()
{
    if (Step() != 2)
        return;
    if (edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty())
        edName->setText(edCode->text());
    btnForward->setEnabled(!edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty());
}

// ---- contacts ----

void TfrmClientCreateWizard::PrepareContacts()
{
    // Init runs once, and the grids are filled only while they are empty, so rows typed earlier
    // survive going back and returning to this step.
    if (!frameContactPersonsTemp->Container())
        frameContactPersonsTemp->Init();
    TbuDataContainer *persons = frameContactPersonsTemp->Container();
    // A private person has no director, accountant or administrator: only his own contacts.
    const bool private_ = IsPrivatePerson();
    lblSetContactPersons->setVisible(!private_);
    pnlContactPersons->setVisible(!private_);
    // The user may have gone back and changed the group after rows were made. Clearing them leaves
    // SaveContacts no persons to write for a private person.
    if (private_)
        persons->Clear();
    else if (persons->Records()->RecordCount() == 0) {
        TbuDataContainer *types = Db()->GetContainer(u"contact_types"_qs);
        types->SQLCheckUp(true, false);
        TbuDBConnection *conn = Db()->DBConnection();
        // One row is prepared for each contact type, with the type and, where there is one, the
        // position filled in. With three types the user sees three rows; those left without a last
        // name are skipped by SaveContacts.
        for (TbuRecord t : *types->Records()) {
            TbuRecord r = persons->CreateRecord();
            persons->FieldByName(u"client_id"_qs)->SetAsVariant(r, FClientId);
            // The id is taken when the row is made, because SaveContacts needs it for the person
            // and for that person's phones and mail. An id belonging to a row that is never filled
            // in is not used.
            persons->FieldByName(u"person_id"_qs)->SetAsVariant(r, conn->GetNextSequence(u"contact_persons_seq"_qs));
            persons->FieldByName(u"contact_type_id"_qs)->SetAsVariant(r, types->FieldByName(u"contact_type_id"_qs)->GetAsVariant(t));
            if (TbuField *pos = types->FindField(u"position"_qs))
                persons->FieldByName(u"stuff"_qs)->SetAsVariant(r, pos->GetAsVariant(t));
            persons->AddRecord(r);
        }
    }
    frameContactPersonsTemp->Open();
    if (!frameClientContactsTemp->Container())
        frameClientContactsTemp->Init();
    TbuDataContainer *contacts = frameClientContactsTemp->Container();
    // A private person gets one empty row to type into, if the settings show this grid. An
    // existing row is kept.
    if (contacts->Records()->RecordCount() == 0 && IsPrivatePerson() && FShowClientContacts) {
        TbuRecord r = contacts->CreateRecord();
        contacts->FieldByName(u"client_id"_qs)->SetAsVariant(r, FClientId);
        contacts->AddRecord(r);
    }
    frameClientContactsTemp->Open();
}

// ---- saving ----

void TfrmClientCreateWizard::SaveNewClient()
{
    // Writes the client with requisites and contacts as one unit, or nothing. The check makes a
    // second call harmless, for example when step 5 is confirmed again after the right for
    // contracts was refused.
    if (FResult.Contains(otClient))
        return;
    TbuDBConnection *conn = Db()->DBConnection();
    // Holds a copy of what was typed, outside the container's list, for restoring the insert after
    // a failure.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord R;
        // Frees the copy on each way out, including the exception for an empty name and the
        // rethrow after a rollback.
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer.get(), typed};
    FWrappers->SaveValues(FRecord, true);
    // OK on steps 2 to 4 may come with a name left empty: asked for before anything is written.
    for (const auto &[edit, field] : {std::pair<QLineEdit *, const char *>{edName, "name"}, {edCode, "code"}})
        if (edit->text().trimmed().isEmpty()) {
            GoTo(tsMainData);
            edit->setFocus();
            throw EbvxException(QStringLiteral("Укажите \"%1\"")
                                    .arg(FContainer->FieldByName(QString::fromLatin1(field))->Caption()));
        }
    // Copied before the new id is set, so the restored insert does not carry the id of the failed
    // attempt; the next attempt takes a new one.
    FContainer->CopyRecordFrom(typed, FRecord, true);
    TbuRecord posted = nullptr;
    conn->StartTransaction();
    try {
        // The id is needed before the post, and SaveRequisites and SaveContacts use FClientId for
        // their rows too.
        FClientId = conn->GetNextSequence(u"clients_seq"_qs);
        FContainer->FieldByName(u"client_id"_qs)->SetAsVariant(FRecord, FClientId);
        if (TbuField *physical = FContainer->FindField(u"physical"_qs))
            physical->SetAsVariant(FRecord, IsPrivatePerson() ? 1 : 0);
        posted = FContainer->UserPost();
        // Read from the posted record; SaveContacts passes this date on for each contact person.
        FBeginDt = FContainer->FieldByName(u"begin_dt"_qs)->GetAsVariant(posted);
        // Both run before Commit, so an error in a requisite or a contact takes the client back as
        // well.
        SaveRequisites(conn);
        SaveContacts(conn);
        conn->Commit();
    } catch (...) {
        conn->Rollback();
        // Nothing of the client is kept: the rolled-back row leaves the clone and the insert is
        // pending again with what was typed.
        if (posted && FContainer->UserEditMode() == uemNone)
            FContainer->DeleteRecord(posted);
        // If the post itself failed and the insert is still pending, FRecord is kept as it is. If
        // it had gone through, the edit mode is uemNone and a new insert is started and filled
        // from the copy.
        if (FContainer->UserEditMode() == uemNone) {
            FRecord = FContainer->UserInsert();
            FContainer->CopyRecordFrom(FRecord, typed, false);
        }
        FClientId = 0;
        // Passed on so that btnForwardClick does not reach the next page and DoClose learns that
        // the save failed.
        throw;
    }
    FRecord = posted;
    // Set after the commit, so a failed attempt can be repeated. The marks and wrappers go with
    // it, as the record is no longer being edited.
    FResult.Include(otClient);
    RemoveRequiredMarks();
    FWrappers.reset();
    // The grids are emptied only when everything is committed.
    frameContactPersonsTemp->Container() ? frameContactPersonsTemp->Container()->Clear() : void();
    frameClientContactsTemp->Container() ? frameClientContactsTemp->Container()->Clear() : void();
}

// Collects code and value pairs first and then writes them under FClientId, in the caller's
// transaction. Empty edits give no row: with just the INN filled in, one parameter C_INN is
// written.
void TfrmClientCreateWizard::SaveRequisites(TbuDBConnection *Conn)
{
    const std::pair<QLineEdit *, const char *> requisites[] = {
        {edINN, "C_INN"}, {edKPP, "C_KPP"}, {edOGRN, "C_OGRN"}, {edAccount, "C_ACCOUNT"},
        {edBIK, "BANK_BIK"}, {edCorrAccount, "BANK_C_ACCOUNT"}};
    QList<QPair<QString, QString>> rows;
    for (const auto &[edit, code] : requisites)
        if (!edit->text().trimmed().isEmpty())
            rows << qMakePair(QString::fromLatin1(code), edit->text().trimmed());
    // The name is stored as text, and the id in addition when the combo has a selected record. A
    // bank chosen from the list gives two rows, BANK_NAME and BANK.
    if (!cbBank->currentText().isEmpty()) {
        rows << qMakePair(u"BANK_NAME"_qs, cbBank->currentText());
        if (TbuRecord b = FprBanks->SelRecord())
            rows << qMakePair(u"BANK"_qs, FtbBanks->FieldByName(u"bank_id"_qs)->AsString(b));
    }
    for (const auto &[code, value] : rows)
        TClientWizardRoutines::AddClientParam(Conn, FClientId, code, value);
}

void TfrmClientCreateWizard::SaveContacts(TbuDBConnection *Conn)
{
    // The contact types the card offers for persons and clients alike.
    const std::pair<const char *, const char *> codes[] = {
        {"phone", "PHONE"}, {"mob_phone", "MOBILE"}, {"fax", "FAX"}, {"e_mail", "EMAIL"}};
    // With OK on steps 2 to 4 the contacts step may not have been opened. The container can then
    // be null, and no persons are written.
    if (TbuDataContainer *persons = frameContactPersonsTemp->Container())
        for (TbuRecord r : *persons->Records()) {
            // The last name decides whether a row counts: a row with a phone but no last name is
            // skipped as a whole.
            const QString last = FieldText(persons, r, "last");
            if (last.isEmpty())
                continue;
            // An empty text is passed as an invalid QVariant and not as an empty string.
            auto nullable = [&](const char *F) {
                const QString s = FieldText(persons, r, F);
                return s.isEmpty() ? QVariant() : QVariant(s);
            };
            const qint64 id = persons->FieldByName(u"person_id"_qs)->AsInt64(r);
            TbuField *type = persons->FindField(u"contact_type_id"_qs);
            TClientWizardRoutines::AddContactPerson(Conn, id, FClientId, last, nullable("first"), nullable("second"),
                                                    nullable("stuff"),
                                                    type && !type->IsNull(r) ? QVariant(type->AsInt64(r)) : QVariant(),
                                                    FBeginDt);
            // One contact for each field that is filled in: a phone and a mail address give two
            // calls, with PHONE and EMAIL.
            for (const auto &[field, code] : codes)
                if (const QString value = FieldText(persons, r, field); !value.isEmpty())
                    TClientWizardRoutines::AddPersonContact(Conn, id, QString::fromLatin1(code), value);
        }
    // Returns when the panel is hidden and, in addition, the client is not a private person or the
    // setting is off. Rows left from an earlier choice of group are then not written.
    if (!pnlClientContactsLocation->isVisibleTo(this) && !(IsPrivatePerson() && FShowClientContacts))
        return;
    // The client's own contacts go where the card's "Контакты" reads them; the address for bills
    // stays a parameter of the client.
    if (TbuDataContainer *contacts = frameClientContactsTemp->Container())
        for (TbuRecord r : *contacts->Records()) {
            for (const auto &[field, code] : codes)
                if (const QString value = FieldText(contacts, r, field); !value.isEmpty())
                    TClientWizardRoutines::AddClientContact(Conn, FClientId, QString::fromLatin1(code), value);
            if (const QString value = FieldText(contacts, r, "bill_addr"); !value.isEmpty())
                TClientWizardRoutines::AddClientParam(Conn, FClientId, u"BILL.ADDR"_qs, value);
        }
}

// Called after a successful save and from the destructor. The list is emptied, so the second call
// finds nothing to remove.
void TfrmClientCreateWizard::RemoveRequiredMarks()
{
    for (QLabel *&mark : FRequiredLabels)
        RemoveRequiredMark(mark);
    FRequiredLabels.clear();
}

void TfrmClientCreateWizard::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // The base class may have refused to close; then nothing is saved or cancelled.
    if (Action == caNone)
        return;
    // OK on an early step creates the client with what has been entered so far. On step 7 the
    // result is mrOk as well, but the step number keeps the client from being saved again.
    if (ModalResult() == mrOk && Step() < 5 && !FResult.Contains(otClient)) {
        if (!wizardparts::FinishedGuarded([this] { SaveNewClient(); })) {
            // The message was shown; the wizard stays on its step with what was typed.
            SetModalResultRaw(mrNone);
            Action = caNone;
            return;
        }
    } else if (ModalResult() != mrOk && FContainer->UserEditMode() != uemNone) {
        // Drops an insert that is still pending when the wizard is left without OK. A client
        // already committed on step 5 is not undone by this, since the edit mode is uemNone after
        // the post.
        FContainer->UserCancel();
        FRecord = nullptr;
    }
    // Qt does not resize a window below its minimum. Step 3 may have left 563, so the minimum is
    // lifted before the base height is set.
    setMinimumHeight(0);
    resize(width(), FInitHeight);
    // The casts give the two frames a common type for the list. A frame that was never initialised
    // has no container and is passed over.
    for (TswDataFrame *f : {static_cast<TswDataFrame *>(frameContactPersonsTemp),
                            static_cast<TswDataFrame *>(frameClientContactsTemp)})
        if (f->Container())
            f->Container()->Clear();
}
