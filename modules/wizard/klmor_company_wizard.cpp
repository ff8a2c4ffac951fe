// The Kelmor wizard of a legal entity: its page 1 with the name, code and form, its record and its
// internet plans (see klmor_wizard.h).
#include "wizard/klmor_wizard.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/contact_person.h"
#include "reports/report_module.h"
#include "wizard/data/orvtl_wizard_routines.h"
#include "wizard/wizard_parts.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "base/global_config.h"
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

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "wizard/klmor_wizard_parts.h"

using namespace klmorwizard;
using namespace wizardparts;

// ---- the legal entity ----

TfrmClientWizardKlmorCompany::TfrmClientWizardKlmorCompany(QWidget *AOwner) : TfrmClientWizardKlmorBase(TKlmorWizardKind::Legal, AOwner)
{
    // SetupUi is called from this constructor and not from the base one, because a virtual call
    // made while the base constructor runs would not reach the overrides of this class.
    setObjectName(QStringLiteral("frmClientWizardKlmor2"));
    setWindowTitle(QStringLiteral("Создание клиента (юридическое лицо)"));
    SetupUi();
}

bool TfrmClientWizardKlmorCompany::IsEnabled()
{
    return IsEnabledFor(TKlmorWizardKind::Legal);
}

// Builds the groups from top to bottom: organization, main contact, requisites and, from
// AddBindingGroup, the binding group. The marks and connections come last, because they need the
// widgets and their captions to exist already.
void TfrmClientWizardKlmorCompany::SetupPage1(QVBoxLayout *Page)
{
    QWidget *sheet = Page->parentWidget();
    auto *gbOrg = Make<QGroupBox>(sheet, "gbOrganization");
    gbOrg->setTitle(QStringLiteral(" Организация: "));
    auto *fo = new QFormLayout(gbOrg);
    cmbForm = Make<QComboBox>(gbOrg, "cmbForm");
    cmbForm->setToolTip(QStringLiteral("Организационно-правовая форма"));
    edCode = Edit(gbOrg, "edCode", 100);
    edCode->setToolTip(QStringLiteral("Краткое наименование"));
    edName = Edit(gbOrg, "edName", 256);
    edName->setToolTip(QStringLiteral("Официальное наименование"));
    fo->addRow(Caption(gbOrg, cmbForm, QStringLiteral("Орг. правовая форма:")), cmbForm);
    fo->addRow(Caption(gbOrg, edCode, QStringLiteral("Краткое:")), edCode);
    fo->addRow(Caption(gbOrg, edName, QStringLiteral("Официальное:")), edName);
    Page->addWidget(gbOrg);

    auto *gbContact = Make<QGroupBox>(sheet, "gbContact");
    gbContact->setTitle(QStringLiteral(" Основной контакт: "));
    auto *fk = new QFormLayout(gbContact);
    edContactFIO = Edit(gbContact, "edContactFIO", 256);
    ed_cp_inface = Edit(gbContact, "ed_cp_inface", 256);
    ed_cp_inface->setToolTip(QStringLiteral("ФИО в родительном падеже"));
    edContactStuff = Edit(gbContact, "edContactStuff", 100);
    fk->addRow(Caption(gbContact, edContactFIO, QStringLiteral("ФИО:")), edContactFIO);
    fk->addRow(Caption(gbContact, ed_cp_inface, QStringLiteral("В лице:")), ed_cp_inface);
    fk->addRow(Caption(gbContact, edContactStuff, QStringLiteral("Должность:")), edContactStuff);
    Page->addWidget(gbContact);

    auto *gbReq = Make<QGroupBox>(sheet, "gbRequisites");
    gbReq->setTitle(QStringLiteral(" Реквизиты: "));
    auto *grid = new QGridLayout(gbReq);
    QHBoxLayout *legal = AddressRow(gbReq, edLegalAddress, btnLegalAddress, "edLegalAddress", "btnLegalAddress");
    grid->addWidget(Caption(gbReq, edLegalAddress, QStringLiteral("Адрес регистрации:")), 0, 0);
    grid->addLayout(legal, 0, 1, 1, 3);
    // Each cell holds the address of a member pointer, not the pointer itself, so the loop can
    // create the edit and store it in its member in one go. The order of the cells is the order on
    // the page, two to a row.
    const std::pair<QLineEdit **, std::pair<const char *, const char *>> cells[] = {
        {&ed_cp_phone, {"ed_cp_phone", "Телефон:"}},        {&ed_cp_fax, {"ed_cp_fax", "Факс:"}},
        {&ed_cp_email, {"ed_cp_email", "E-Mail:"}},         {&ed_cp_inn, {"ed_cp_inn", "ИНН:"}},
        {&ed_cp_kpp, {"ed_cp_kpp", "КПП:"}},                {&ed_cp_ogrn, {"ed_cp_ogrn", "ОГРН:"}},
        {&ed_cp_okpo, {"ed_cp_okpo", "ОКПО:"}},             {&ed_cp_okved, {"ed_cp_okved", "ОКВЭД:"}},
        {&ed_cp_r_account, {"ed_cp_r_account", "Расчетный счет:"}}, {&ed_cp_c_account, {"ed_cp_c_account", "Кор. счет:"}},
        {&ed_cp_bank_bik, {"ed_cp_bank_bik", "БИК:"}},
    };
    int i = 0;
    for (const auto &[edit, names] : cells) {
        *edit = Edit(gbReq, names.first, 256);
        // Row 0 belongs to the registration address, so the cells start at row 1, and each takes
        // two columns, caption then edit. For i = 3, the INN, row is 1 + 3 / 2 = 2 and col is 1 *
        // 2 = 2, which puts the caption in column 2 and the edit in column 3. The eleventh cell, i
        // = 10, stands alone in row 6.
        const int row = 1 + i / 2, col = (i % 2) * 2;
        grid->addWidget(Caption(gbReq, *edit, QString::fromUtf8(names.second)), row, col);
        grid->addWidget(*edit, row, col + 1);
        ++i;
    }
    Page->addWidget(gbReq);
    AddBindingGroup(Page, false);

    // The marked fields are the ones Page1Complete tests and StorePage1 demands when it validates.
    // A field that becomes required, or stops being so, has to change in those three places
    // together. The building combo and the postal address are not created in this method, so their
    // captions must be there by now.
    for (QWidget *w : {static_cast<QWidget *>(edCode), static_cast<QWidget *>(edName),
                       static_cast<QWidget *>(ed_cp_inface), static_cast<QWidget *>(ed_cp_inn),
                       static_cast<QWidget *>(ed_cp_ogrn), static_cast<QWidget *>(ed_cp_email),
                       static_cast<QWidget *>(edLegalAddress), static_cast<QWidget *>(cmbCre),
                       static_cast<QWidget *>(edPostalAddress)})
        FMarks << AddRequiredMark(FLabels.value(w));
    auto update = [this] { UpdateActions(); };
    for (QLineEdit *e : {edCode, edName, ed_cp_inface, ed_cp_inn, ed_cp_ogrn, ed_cp_email})
        connect(e, &QLineEdit::textChanged, this, update);
    // These handlers let the official name follow the form and the short name. CodeChanged writes
    // edName, which runs NameChanged in turn; NameChanged only recomputes a flag and writes no
    // field, so the chain ends there.
    connect(edName, &QLineEdit::textChanged, this, Guarded([this](const QString &) { NameChanged(); }));
    connect(edCode, &QLineEdit::textChanged, this, Guarded([this](const QString &) { CodeChanged(); }));
    connect(cmbForm, &QComboBox::currentIndexChanged, this, Guarded([this](int) { FormChanged(); }));
}

// Decides whether the official name is still the automatic one: it is empty, or equal to what the
// form's remark and the code give together. Once the user types a name of his own the flag falls,
// and later edits of the code leave that name alone. Clearing the name raises the flag again, so
// the next change of the code fills it.
void TfrmClientWizardKlmorCompany::NameChanged()
{
    const QString name = edName->text();
    FNameAsFormCode = name.isEmpty()
                      || name == TKlmorNames::OfficialName(TKlmorWizardRoutines::LegalFormRemark(Conn(), Chosen(cmbForm)),
                                                           edCode->text())
                                     .trimmed();
}

// Composes the name in the same way as NameChanged, trimmed too. The two expressions must stay
// alike: if they differed, the name written here would not be recognized as automatic, and the
// following would stop after the first keystroke.
void TfrmClientWizardKlmorCompany::CodeChanged()
{
    if (!FNameAsFormCode)
        return;
    edName->setText(
        TKlmorNames::OfficialName(TKlmorWizardRoutines::LegalFormRemark(Conn(), Chosen(cmbForm)), edCode->text())
            .trimmed());
}

// The flag is deliberately not recomputed before CodeChanged. It still tells whether the name
// matched the previous form, and that is the question here: a name made from the old form is
// rewritten for the new one, while a name typed by hand stays.
void TfrmClientWizardKlmorCompany::FormChanged()
{
    FClient.ClientFormId = Chosen(cmbForm);
    CodeChanged();
}

// Returns false when the record cannot be loaded and throws when it belongs to a private person.
// The type is checked before the members kept outside FClient are set, so a refused record does
// not change them. WriteRecord copies the same seven values back, and a value added to one list
// belongs in the other.
bool TfrmClientWizardKlmorCompany::LoadRecord(qint64 AClientId)
{
    if (!TKlmorWizardRoutines::LoadLegalClient(Conn(), AClientId, FClient))
        return false;
    if (FClient.Physical)
        throw EbvxException(QStringLiteral("Этот мастер предназначен для работы только с юр. лицами"));
    FCreId = FClient.KnownBuildingId;
    FLegalAddress = FClient.LegalAddress;
    FPostalAddress = FClient.PostalAddress;
    FClientGroupId = FClient.ClientGroupId;
    FExtGroups = FClient.ExtGroups;
    FRecordBeginDt = FClient.BeginDt;
    return true;
}

// Starts from an empty record, so nothing of an earlier client remains in FClient. The company and
// the manager come from the user of the connection; when the connection is of another type or has
// no user information, the cast or the test fails and both ids become 0.
void TfrmClientWizardKlmorCompany::SetNewClientDefaults()
{
    TbuDBConnection *c = Conn();
    FClient = TKlmorLegalClient();
    FClient.StateId = TKlmorWizardRoutines::StateByCode(c, u"NEW"_qs);
    auto *brovix = dynamic_cast<TBrovixConnection *>(c);
    FClient.CompanyInfoId = brovix && brovix->UserInfo() ? brovix->UserInfo()->CompanyInfoId : 0;
    FClient.ManagerId = brovix && brovix->UserInfo() && brovix->UserInfo()->ID > 0 ? brovix->UserInfo()->ID : 0;
    FRecordBeginDt = DateTimeToQDateTime(WorkDate()).date();
    FClientGroupId = TKlmorWizardRoutines::ClientGroupByName(c, QStringLiteral("Юридические лица"));
}

// Fills the page from FClient. The list of forms is loaded before Select, which needs the item to
// be there. An empty record goes through the same path as a loaded one.
void TfrmClientWizardKlmorCompany::ShowPage1()
{
    FillComboNoneChosen(cmbForm, TKlmorWizardRoutines::LegalForms(Conn()), true);
    Select(cmbForm, FClient.ClientFormId);
    {
        // The stored code and name go in as a pair. With the signals on, setting the code could
        // run CodeChanged, which would compose a name from a flag that does not describe this
        // record yet.
        const QSignalBlocker b1(edCode), b2(edName);
        edCode->setText(FClient.Code);
        edName->setText(FClient.Name);
    }
    // The blocked signals have not updated the flag, so it is computed by hand now that the form,
    // code and name are all in place.
    NameChanged();
    edContactFIO->setText(FClient.PersonFio);
    edContactStuff->setText(FClient.PersonStuff);
    const std::pair<QLineEdit *, QString *> values[] = {
        {ed_cp_inface, &FClient.InFace}, {ed_cp_inn, &FClient.Inn},       {ed_cp_kpp, &FClient.Kpp},
        {ed_cp_r_account, &FClient.RAccount}, {ed_cp_c_account, &FClient.CAccount}, {ed_cp_bank_bik, &FClient.BankBik},
        {ed_cp_okpo, &FClient.Okpo},     {ed_cp_ogrn, &FClient.Ogrn},     {ed_cp_okved, &FClient.Okved},
        {ed_cp_phone, &FClient.Phone},   {ed_cp_fax, &FClient.Fax},       {ed_cp_email, &FClient.Email}};
    for (const auto &[e, v] : values)
        e->setText(*v);
    cmbForm->setFocus();
}

// Tests presence only: a field of spaces counts as empty, but a wrong INN or E-Mail passes here
// and is refused later by StorePage1.
bool TfrmClientWizardKlmorCompany::Page1Complete() const
{
    for (QLineEdit *e : {edCode, edName, ed_cp_inface, ed_cp_inn, ed_cp_ogrn, ed_cp_email})
        if (e->text().trimmed().isEmpty())
            return false;
    return !FLegalAddress.isEmpty() && !FPostalAddress.isEmpty() && FCreId > 0;
}

// Copies the page into FClient. Without AValidate it takes the fields as they are, empty or half
// typed, and leaves before the format checks. With it, the required fields are demanded first and
// the formats are checked afterwards, so those checks work on the trimmed values in FClient.
void TfrmClientWizardKlmorCompany::StorePage1(bool AValidate)
{
    auto text = [&](QLineEdit *E, const char *Caption, bool IsRequired) {
        if (AValidate && IsRequired)
            RequireText(E, QString::fromUtf8(Caption));
        return E->text().trimmed();
    };
    FClient.ClientFormId = Chosen(cmbForm);
    FClient.Code = text(edCode, "Краткое", true);
    FClient.Name = text(edName, "Официальное", true);
    FClient.PersonFio = text(edContactFIO, "ФИО", false);
    FClient.PersonStuff = text(edContactStuff, "Должность", false);
    FClient.InFace = text(ed_cp_inface, "В лице", true);
    FClient.Inn = text(ed_cp_inn, "ИНН", true);
    FClient.Kpp = text(ed_cp_kpp, "КПП", false);
    FClient.RAccount = text(ed_cp_r_account, "Расчетный счет", false);
    FClient.CAccount = text(ed_cp_c_account, "Кор. счет", false);
    FClient.BankBik = text(ed_cp_bank_bik, "БИК", false);
    FClient.Okpo = text(ed_cp_okpo, "ОКПО", false);
    FClient.Ogrn = text(ed_cp_ogrn, "ОГРН", true);
    FClient.Okved = text(ed_cp_okved, "ОКВЭД", false);
    FClient.Phone = text(ed_cp_phone, "Телефон", false);
    FClient.Fax = text(ed_cp_fax, "Факс", false);
    FClient.Email = text(ed_cp_email, "E-Mail", true);
    if (AValidate && FLegalAddress.isEmpty())
        Required(btnLegalAddress, QStringLiteral("Адрес регистрации"));
    if (AValidate && FCreId <= 0)
        Required(cmbCre, QStringLiteral("Объект"));
    if (AValidate && FPostalAddress.isEmpty())
        Required(btnPostalAddress, QStringLiteral("Фактический адрес"));
    if (!AValidate)
        return;
    // The requisites are checked, never stored as typed when they cannot be right.
    auto refuse = [](QLineEdit *E, const QString &AText) {
        E->setFocus();
        throw EbvxException(AText);
    };
    // The length is tested apart from CheckINN because a legal entity has an INN of 10 digits and
    // a person one of 12. A 12-digit number is refused here whatever CheckINN says of it.
    if (FClient.Inn.size() != 10 || !CheckINN(FClient.Inn))
        refuse(ed_cp_inn, QStringLiteral("Неправильный формат ИНН"));
    if (!CheckOGRN(FClient.Ogrn))
        refuse(ed_cp_ogrn, QStringLiteral("Неправильный формат ОГРН"));
    // The KPP is optional, so an empty one skips the comparison. By this point the INN has passed
    // its own check, and a mismatch is therefore reported on the KPP field.
    if (!FClient.Kpp.isEmpty() && !SameTaxOfficeCode(FClient.Inn, FClient.Kpp))
        refuse(ed_cp_kpp, QStringLiteral("КПП не соответствует ИНН: код налогового органа другой"));
    if (!IsValidEmail(FClient.Email))
        refuse(ed_cp_email, QStringLiteral("Неправильный адрес E-Mail: %1").arg(FClient.Email));
}

// Brings the values kept outside FClient into the record, saves it and takes over its id.
// FClientId is set after the save has returned, so a save that throws leaves it as it was.
void TfrmClientWizardKlmorCompany::WriteRecord(TbuDBConnection *C)
{
    // The id is worked out anew on each call: 0 stands for a client not saved yet. An id that a
    // failed save may have left in FClient is thus not used by the next attempt.
    FClient.ClientId = FClientSaved ? FClientId : 0;
    FClient.KnownBuildingId = FCreId;
    FClient.LegalAddress = FLegalAddress;
    FClient.PostalAddress = FPostalAddress;
    FClient.ClientGroupId = FClientGroupId;
    FClient.ExtGroups = FExtGroups;
    FClient.BeginDt = FRecordBeginDt;
    const qint64 contact = FClient.ContactId;
    try {
        TKlmorWizardRoutines::SaveLegalClient(C, FClient);
    } catch (...) {
        FClient.ContactId = contact; // the contact inserted went back with the client
        throw;
    }
    FClientId = FClient.ClientId;
}

QString TfrmClientWizardKlmorCompany::PhoneGroupName() const
{
    return QStringLiteral("Юр.Телефония(ТФОП)");
}

void TfrmClientWizardKlmorCompany::FillInternetPackages()
{
    // The packages of the group chosen, by its id: none until a group is chosen.
    if (cmbITPG->currentIndex() < 0) {
        // Clearing a combo that has a current item emits currentIndexChanged; the blocker keeps
        // that from its listeners while the list is emptied.
        const QSignalBlocker block(cmbITP);
        cmbITP->clear();
        return;
    }
    FillComboNoneChosen(cmbITP, TKlmorWizardRoutines::TariffPackagesOfGroup(Conn(), Chosen(cmbITPG)), true);
}

// The id 0 given to Run stands for a new client. A result that is not positive is turned into 0,
// so the caller has a single value to test for no client created.
qint64 TfrmClientWizardKlmorCompany::CreateClient(QWidget *AOwner)
{
    const qint64 id = Run<TfrmClientWizardKlmorCompany>(AOwner, 0)->ClientId();
    return id > 0 ? id : 0;
}

void TfrmClientWizardKlmorCompany::EditClient(QWidget *AOwner, qint64 AClientId)
{
    Run<TfrmClientWizardKlmorCompany>(AOwner, AClientId);
}
