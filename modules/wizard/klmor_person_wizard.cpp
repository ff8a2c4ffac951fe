// The Kelmor wizard of a private person: his page 1 with the name and passport kinds, his record
// and his internet plans (see klmor_wizard.h).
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

// ---- the private person ----

namespace {
// Capitals are enough in both lists, because eventFilter turns the typed character into upper case
// before looking it up. Ё has to be listed by name, as it lies outside the А to Я range in
// Unicode.
const QString kRusLetters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
const QString kEmailChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890._-@+");
} // namespace

// The two settings are read before SetupUi, so they are in place for whatever runs once the page
// exists: eventFilter reads FRusOnly and ShowPage1 reads FEngeneerStuffId. The language rule is on
// unless the global parameter turns it off.
TfrmClientWizardKlmor::TfrmClientWizardKlmor(QWidget *AOwner) : TfrmClientWizardKlmorBase(TKlmorWizardKind::Private, AOwner)
{
    setObjectName(QStringLiteral("frmClientWizardKlmor"));
    setWindowTitle(QStringLiteral("Создание клиента (физическое лицо)"));
    FRusOnly = TbvxGlobalParams::GetBoolean(u"klmr_clnt_wzrd_fio_in_rus_only"_qs, true);
    FEngeneerStuffId = TKlmorWizardRoutines::EngineerStuffId(Conn());
    SetupUi();
}

bool TfrmClientWizardKlmor::IsEnabled()
{
    return IsEnabledFor(TKlmorWizardKind::Private);
}

// AddBindingGroup has to run first, since the engineer's row is added to FBindingForm. The
// subscriber and passport groups are then inserted at positions 0 and 1, so they stand above the
// binding group although they are created after it.
void TfrmClientWizardKlmor::SetupPage1(QVBoxLayout *Page)
{
    QWidget *sheet = Page->parentWidget();
    AddBindingGroup(Page, true);
    cmbEngeneer = Make<QComboBox>(sheet, "cmbEngeneer");
    FBindingForm->addRow(Caption(sheet, cmbEngeneer, QStringLiteral("Инженер:")), cmbEngeneer);

    // The subscriber.
    auto *gbClient = Make<QGroupBox>(sheet, "gbClient");
    gbClient->setTitle(QStringLiteral("Абонент:"));
    auto *fc = new QFormLayout(gbClient);
    btnFIOKind = Make<QToolButton>(gbClient, "btnFIOKind");
    btnFIOKind->setPopupMode(QToolButton::InstantPopup);
    btnFIOKind->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmFIOKind = new QMenu(btnFIOKind);
    pmFIOKind->setObjectName(u"pmFIOKind"_qs);
    pmiFIO = pmFIOKind->addAction(QStringLiteral("По умолчанию"));
    pmiFIO->setObjectName(u"pmiFIO"_qs);
    // The data of an item is the number of its format, 1 for the default and 2 for the custom one.
    // SetFIOKind copies it to the button's "tag" property, where FIOKind reads it. The passport
    // menu uses the same numbers.
    pmiFIO->setData(1);
    pmiCustom = pmFIOKind->addAction(QStringLiteral("Нестандартный формат"));
    pmiCustom->setObjectName(u"pmiCustom"_qs);
    pmiCustom->setData(2);
    btnFIOKind->setMenu(pmFIOKind);
    // 0 means that no format has been chosen yet. LoadFIO takes it as the sign to work out the
    // format from the stored name.
    btnFIOKind->setProperty("tag", 0);
    fc->addRow(new QLabel(QStringLiteral("Формат ФИО:"), gbClient), btnFIOKind);
    edLastName = Edit(gbClient, "edLastName", 100);
    edFirstName = Edit(gbClient, "edFirstName", 100);
    edSecondName = Edit(gbClient, "edSecondName", 100);
    edFullName = Edit(gbClient, "edFullName", 256);
    edShortName = Edit(gbClient, "edShortName", 100);
    fc->addRow(Caption(gbClient, edLastName, QStringLiteral("Фамилия:")), edLastName);
    fc->addRow(Caption(gbClient, edFirstName, QStringLiteral("Имя:")), edFirstName);
    fc->addRow(Caption(gbClient, edSecondName, QStringLiteral("Отчество:")), edSecondName);
    fc->addRow(Caption(gbClient, edFullName, QStringLiteral("ФИО (полностью):")), edFullName);
    fc->addRow(Caption(gbClient, edShortName, QStringLiteral("Краткое имя:")), edShortName);
    ed_cp_inface = Edit(gbClient, "ed_cp_inface", 256);
    ed_cp_inface->setToolTip(QStringLiteral("ФИО в родительном падеже"));
    fc->addRow(Caption(gbClient, ed_cp_inface, QStringLiteral("\"В лице\":")), ed_cp_inface);
    auto *contactRow = new QHBoxLayout;
    ed_cp_phone = Edit(gbClient, "ed_cp_phone");
    // Each 9 in the mask demands a digit, and the space after the semicolon is the sign for a
    // blank position. The text of a masked edit holds the fixed characters even when nothing is
    // typed, so an isEmpty test says nothing here; Page1Complete and StorePage1 ask
    // hasAcceptableInput instead.
    ed_cp_phone->setInputMask(u"+7(999)999-99-99; "_qs);
    ed_cp_email = Edit(gbClient, "ed_cp_email", 256);
    contactRow->addWidget(ed_cp_phone);
    contactRow->addSpacing(12);
    contactRow->addWidget(Caption(gbClient, ed_cp_email, QStringLiteral("E-Mail:")));
    contactRow->addWidget(ed_cp_email, 1);
    fc->addRow(Caption(gbClient, ed_cp_phone, QStringLiteral("Телефон:")), contactRow);
    Page->insertWidget(0, gbClient);

    // The passport.
    auto *gbPassport = Make<QGroupBox>(sheet, "gbPassport");
    gbPassport->setTitle(QStringLiteral(" Паспортные данные: "));
    auto *fp = new QFormLayout(gbPassport);
    btnPassportKind = Make<QToolButton>(gbPassport, "btnPassportKind");
    btnPassportKind->setPopupMode(QToolButton::InstantPopup);
    btnPassportKind->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmPassportKind = new QMenu(btnPassportKind);
    pmPassportKind->setObjectName(u"pmPassportKind"_qs);
    pmiPassDefault = pmPassportKind->addAction(QStringLiteral("По умолчанию"));
    pmiPassDefault->setObjectName(u"pmiPassDefault"_qs);
    pmiPassDefault->setData(1);
    pmiPassCustom = pmPassportKind->addAction(QStringLiteral("Нестандартный формат"));
    pmiPassCustom->setObjectName(u"pmiPassCustom"_qs);
    pmiPassCustom->setData(2);
    btnPassportKind->setMenu(pmPassportKind);
    btnPassportKind->setProperty("tag", 0);
    fp->addRow(new QLabel(QStringLiteral("Формат паспорта:"), gbPassport), btnPassportKind);
    ed_cp_born = Edit(gbPassport, "ed_cp_born", 10);
    ed_cp_ser = Edit(gbPassport, "ed_cp_ser");
    ed_cp_num = Edit(gbPassport, "ed_cp_num");
    ed_cp_who = Edit(gbPassport, "ed_cp_who", 1000);
    ed_cp_when = Edit(gbPassport, "ed_cp_when", 10);
    ed_cp_place = Edit(gbPassport, "ed_cp_place", 1000);
    for (QLineEdit *d : {ed_cp_born, ed_cp_when}) {
        d->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
        // The validator keeps out letters but does not know dates: 99.99.9999 can be typed.
        // Whether the day exists is decided in StorePage1. The edit is the validator's parent and
        // deletes it with itself.
        d->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_qs), d));
    }
    ed_cp_ser->setToolTip(QStringLiteral("Паспорт: серия"));
    ed_cp_num->setToolTip(QStringLiteral("Паспорт: номер"));
    ed_cp_who->setToolTip(QStringLiteral("Паспорт: кем выдан"));
    ed_cp_when->setToolTip(QStringLiteral("Паспорт: дата выдачи"));
    fp->addRow(Caption(gbPassport, ed_cp_born, QStringLiteral("Дата рождения:")), ed_cp_born);
    auto *passRow = new QHBoxLayout;
    passRow->addWidget(ed_cp_ser);
    passRow->addSpacing(12);
    passRow->addWidget(Caption(gbPassport, ed_cp_num, QStringLiteral("Номер:")));
    passRow->addWidget(ed_cp_num);
    passRow->addStretch(1);
    fp->addRow(Caption(gbPassport, ed_cp_ser, QStringLiteral("Серия:")), passRow);
    fp->addRow(Caption(gbPassport, ed_cp_who, QStringLiteral("Выдан:")), ed_cp_who);
    fp->addRow(Caption(gbPassport, ed_cp_when, QStringLiteral("Дата выдачи:")), ed_cp_when);
    QHBoxLayout *legal = AddressRow(gbPassport, edLegalAddress, btnLegalAddress, "edLegalAddress", "btnLegalAddress");
    fp->addRow(Caption(gbPassport, edLegalAddress, QStringLiteral("Адрес регистрации:")), legal);
    fp->addRow(Caption(gbPassport, ed_cp_place, QStringLiteral("Место рождения:")), ed_cp_place);
    Page->insertWidget(1, gbPassport);

    // Every field of the private person is required; the marks of the name follow its format.
    for (QWidget *w : {static_cast<QWidget *>(cmbCre), static_cast<QWidget *>(edPostalAddress),
                       static_cast<QWidget *>(edFlat), static_cast<QWidget *>(cmbEngeneer),
                       static_cast<QWidget *>(ed_cp_inface), static_cast<QWidget *>(ed_cp_phone),
                       static_cast<QWidget *>(ed_cp_email), static_cast<QWidget *>(ed_cp_born),
                       static_cast<QWidget *>(ed_cp_ser), static_cast<QWidget *>(ed_cp_num),
                       static_cast<QWidget *>(ed_cp_who), static_cast<QWidget *>(ed_cp_when),
                       static_cast<QWidget *>(edLegalAddress), static_cast<QWidget *>(ed_cp_place)})
        FMarks << AddRequiredMark(FLabels.value(w));

    // The key filter is set on the three parts of the name and on the E-Mail. The full and short
    // names of the custom format do not get it here, so a foreign name can be typed there even
    // while FRusOnly is on.
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, ed_cp_email})
        e->installEventFilter(this);
    auto update = [this] { UpdateActions(); };
    // A change in one of these fields can complete page 1 or make it incomplete. The name fields
    // of both formats are connected once, so switching the format needs no reconnecting.
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName, ed_cp_inface, ed_cp_phone,
                         ed_cp_email, ed_cp_born, ed_cp_ser, ed_cp_num, ed_cp_who, ed_cp_when, ed_cp_place, edFlat})
        connect(e, &QLineEdit::textChanged, this, update);
    connect(cmbEngeneer, &QComboBox::currentIndexChanged, this, update);
    // A new name format has to carry the text over to other fields, hence ChooseFIOKind. The
    // passport keeps its fields in both formats, so SetPassportKind is enough for it.
    connect(pmFIOKind, &QMenu::triggered, this, Guarded([this](QAction *A) { ChooseFIOKind(A); }));
    connect(pmPassportKind, &QMenu::triggered, this, Guarded([this](QAction *A) { SetPassportKind(A); }));
}

// Returning true swallows the key before the edit sees it. With FRusOnly on, ж becomes Ж, is found
// in the list and passes, while a Latin w is dropped. In the E-Mail field the same w passes and ж
// is dropped.
bool TfrmClientWizardKlmor::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent *>(AEvent)->text();
        // Arrows and function keys carry no text, and Backspace or Ctrl with a letter gives a
        // control character. They must get through, or the field could not be edited.
        const bool control = t.isEmpty() || t.at(0).category() == QChar::Other_Control;
        if (!control) {
            const QString up = t.toUpper();
            if (AObject == ed_cp_email) {
                if (!kEmailChars.contains(up))
                    return true;
            } else if (FRusOnly && !kRusLetters.contains(up) && t != u"-"_qs)
                // A hyphen stays: double surnames are written with it.
                return true;
        }
    }
    return TfrmClientWizardKlmorBase::eventFilter(AObject, AEvent);
}

int TfrmClientWizardKlmor::FIOKind() const
{
    return btnFIOKind->property("tag").toInt();
}

int TfrmClientWizardKlmor::PassportKind() const
{
    return btnPassportKind->property("tag").toInt();
}

// Shows the fields of the chosen format, hides the others and moves the required marks with them.
// It does not touch the text; ChooseFIOKind and LoadFIO do that. UpdateActions closes the method
// because another set of name fields now decides whether the page is complete.
void TfrmClientWizardKlmor::SetFIOKind(QAction *AItem)
{
    const int tag = AItem->data().toInt();
    btnFIOKind->setText(AItem->text());
    btnFIOKind->setProperty("tag", tag);
    const bool parts = tag == 1;
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName}) {
        // With tag 1 the three parts are visible and the full and short names are hidden; with tag
        // 2 it is the other way round.
        const bool visible = (e == edFullName || e == edShortName) ? !parts : parts;
        QLabel *label = FLabels.value(e);
        e->setVisible(visible);
        label->setVisible(visible);
        QLabel *mark = RequiredMarkOf(label);
        // A mark is added only where there is none, so choosing the same format twice does not
        // double it. On hiding, the mark leaves FMarks before it is removed, and the list keeps no
        // pointer to it.
        if (visible && !mark)
            FMarks << AddRequiredMark(label);
        else if (!visible && mark) {
            FMarks.removeAll(mark);
            RemoveRequiredMark(mark);
        }
    }
    (parts ? edLastName : edFullName)->setFocus();
    UpdateActions();
}

// The default format is a series of up to 4 digits and a number of up to 6. The custom one lifts
// both limits: 32767 is the ordinary maximum of a QLineEdit, and a null validator accepts any
// text. Lowering the maximum cuts a longer text already in the field.
void TfrmClientWizardKlmor::SetPassportKind(QAction *AItem)
{
    const int tag = AItem->data().toInt();
    btnPassportKind->setText(AItem->text());
    btnPassportKind->setProperty("tag", tag);
    if (tag == 1) {
        ed_cp_ser->setMaxLength(4);
        ed_cp_num->setMaxLength(6);
        ed_cp_ser->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), ed_cp_ser));
        ed_cp_num->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), ed_cp_num));
    } else {
        ed_cp_ser->setMaxLength(32767);
        ed_cp_num->setMaxLength(32767);
        ed_cp_ser->setValidator(nullptr);
        ed_cp_num->setValidator(nullptr);
    }
}

// Judges by the stored series and number in FClient, not by the fields, so it can run before the
// fields are filled.
void TfrmClientWizardKlmor::DetectPassportKind()
{
    SetPassportKind(TKlmorNames::IsDefaultPassport(FClient.Ser, FClient.Num) ? pmiPassDefault : pmiPassCustom);
}

// Puts FClient.Name and FClient.Code into the fields of the current format. The five fields are
// cleared first, because a name with fewer parts would otherwise leave old text behind.
void TfrmClientWizardKlmor::LoadFIO()
{
    for (QLineEdit *e : {edLastName, edFirstName, edSecondName, edFullName, edShortName})
        e->clear();
    const int tag = FIOKind();
    if (tag == 0 || tag == 1) {
        const QStringList parts = TKlmorNames::Split(FClient.Name);
        if (parts.size() > 0)
            edLastName->setText(parts[0]);
        if (parts.size() > 1)
            edFirstName->setText(parts[1]);
        // Words beyond the second go together into the patronymic, so none is lost: a name of four
        // words, A B C D, gives A, B and "C D".
        if (parts.size() > 2)
            edSecondName->setText(QStringList(parts.mid(2)).join(u' '));
        if (tag == 0) {
            // The first load: three parts whose initials make the stored code are the default format.
            const bool three = parts.isEmpty()
                               || (parts.size() == 3
                                   && TKlmorNames::ComposeShortName(parts[0], parts[1], parts[2]) == FClient.Code);
            // An empty name, as a new client has, takes the default format. A stored name of two
            // or four words, or one whose code was written by hand, takes the custom format, where
            // it is shown unchanged.
            SetFIOKind(three ? pmiFIO : pmiCustom);
        }
    }
    // The format is asked for again instead of using tag, since SetFIOKind may just have changed
    // it from 0 to 2. With the old value, a custom name would stay blank on the first load.
    if (FIOKind() == 2) {
        edFullName->setText(FClient.Name);
        edShortName->setText(FClient.Code);
    }
}

// The reverse of LoadFIO: it turns the visible name fields into Name and Code. In the custom
// format both are taken as typed, in the default one both are composed from the three parts. With
// AValidate false, empty fields are accepted, which ChooseFIOKind relies on.
void TfrmClientWizardKlmor::StoreFIO(bool AValidate)
{
    if (FIOKind() == 2) {
        const QString full = edFullName->text().trimmed(), brief = edShortName->text().trimmed();
        if (AValidate && full.isEmpty())
            Required(edFullName, FLabels.value(edFullName)->text());
        if (AValidate && brief.isEmpty())
            Required(edShortName, FLabels.value(edShortName)->text());
        FClient.Name = full;
        FClient.Code = brief;
        return;
    }
    if (AValidate) {
        RequireText(edLastName, QStringLiteral("Фамилия"));
        RequireText(edFirstName, QStringLiteral("Имя"));
        RequireText(edSecondName, QStringLiteral("Отчество"));
    }
    FClient.Name = TKlmorNames::ComposeFullName(edLastName->text(), edFirstName->text(), edSecondName->text());
    FClient.Code = TKlmorNames::ComposeShortName(edLastName->text(), edFirstName->text(), edSecondName->text());
}

void TfrmClientWizardKlmor::ChooseFIOKind(QAction *AItem)
{
    // The name passes from one format to the other.
    StoreFIO(false);
    // StoreFIO has to come before this line and LoadFIO after it, because both go by the current
    // format: the name is collected from the old fields and then spread over the new ones. The tag
    // is 1 or 2 by then, so LoadFIO does not detect the format again and the user's choice stands.
    SetFIOKind(AItem);
    LoadFIO();
}

// Returns false when the record cannot be loaded and throws for a legal entity before any member
// outside FClient is changed. From here on the building, addresses, groups and beginning date live
// in those members; WriteRecord puts them back into FClient.
bool TfrmClientWizardKlmor::LoadRecord(qint64 AClientId)
{
    if (!TKlmorWizardRoutines::LoadClient(Conn(), AClientId, FClient))
        return false;
    if (!FClient.Physical)
        throw EbvxException(QStringLiteral("Этот мастер предназначен для работы только с физ. лицами"));
    FCreId = FClient.KnownBuildingId;
    FLegalAddress = FClient.LegalAddress;
    FPostalAddress = FClient.PostalAddress;
    FClientGroupId = FClient.ClientGroupId;
    FExtGroups = FClient.ExtGroups;
    FRecordBeginDt = FClient.BeginDt;
    return true;
}

// FClient is replaced first, since the lines below fill in the new record. Without user
// information on the connection, the company and manager ids stay 0; a manager id that is not
// positive becomes 0 as well.
void TfrmClientWizardKlmor::SetNewClientDefaults()
{
    TbuDBConnection *c = Conn();
    FClient = TKlmorClient();
    FClient.StateId = TKlmorWizardRoutines::StateByCode(c, u"NEW"_qs);
    auto *brovix = dynamic_cast<TBrovixConnection *>(c);
    FClient.CompanyInfoId = brovix && brovix->UserInfo() ? brovix->UserInfo()->CompanyInfoId : 0;
    FClient.ManagerId = brovix && brovix->UserInfo() && brovix->UserInfo()->ID > 0 ? brovix->UserInfo()->ID : 0;
    FRecordBeginDt = DateTimeToQDateTime(WorkDate()).date();
    FClientGroupId = TKlmorWizardRoutines::ClientGroupByName(c, QStringLiteral("Физические лица"));
}

void TfrmClientWizardKlmor::ShowPage1()
{
    FillComboNoneChosen(cmbEngeneer, TKlmorWizardRoutines::Engineers(Conn(), FEngeneerStuffId), true);
    Select(cmbEngeneer, FClient.EngineerId);
    LoadFIO();
    // The passport format is set before the series and number are written below. A custom series
    // longer than 4 characters would be cut if the limits of the default format were still on the
    // field.
    DetectPassportKind();
    ed_cp_inface->setText(FClient.InFace);
    ed_cp_phone->setText(FClient.Phone);
    ed_cp_email->setText(FClient.Email);
    // A null date is shown as an empty field, and StorePage1 turns an empty field back into a null
    // value.
    ed_cp_born->setText(FClient.Born.isNull() ? QString() : FClient.Born.toDate().toString(kDateFormat));
    ed_cp_ser->setText(FClient.Ser);
    ed_cp_num->setText(FClient.Num);
    ed_cp_who->setText(FClient.Who);
    ed_cp_when->setText(FClient.When.isNull() ? QString() : FClient.When.toDate().toString(kDateFormat));
    ed_cp_place->setText(FClient.Place);
    if (FIOKind() == 1)
        edFirstName->setFocus();
}

// Tests the name fields of the current format only, as the hidden ones may be empty. Dates count
// as complete once something is typed; their validity is left to StorePage1. The engineer and the
// building need a positive id.
bool TfrmClientWizardKlmor::Page1Complete() const
{
    const bool parts = FIOKind() != 2;
    for (QLineEdit *e : parts ? QList<QLineEdit *>{edLastName, edFirstName, edSecondName}
                              : QList<QLineEdit *>{edFullName, edShortName})
        if (e->text().trimmed().isEmpty())
            return false;
    for (QLineEdit *e : {ed_cp_inface, ed_cp_email, ed_cp_born, ed_cp_ser, ed_cp_num, ed_cp_who, ed_cp_when,
                         ed_cp_place, edFlat})
        if (e->text().trimmed().isEmpty())
            return false;
    return ed_cp_phone->hasAcceptableInput() && !FLegalAddress.isEmpty() && !FPostalAddress.isEmpty() && FCreId > 0
           && Chosen(cmbEngeneer) > 0;
}

// Unlike a legal entity, a private person has no optional text here, so the text helper takes no
// such flag. With AValidate false nothing is demanded and a wrong date does not stop the copying.
void TfrmClientWizardKlmor::StorePage1(bool AValidate)
{
    StoreFIO(AValidate);
    auto text = [&](QLineEdit *E, const char *Caption) {
        if (AValidate)
            RequireText(E, QString::fromUtf8(Caption));
        return E->text().trimmed();
    };
    // An empty field gives a null value. A date that does not exist, such as the thirty-first of
    // February, gives null when not validating; otherwise the field gets the focus and the
    // exception names it with the text typed. Each return is a QVariant because the lambda's
    // return type is deduced and must be the same throughout.
    auto date = [&](QLineEdit *E, const char *Caption) {
        const QString v = text(E, Caption);
        if (v.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(v, kDateFormat);
        if (!d.isValid()) {
            if (!AValidate)
                return QVariant();
            E->setFocus();
            throw EbvxException(QStringLiteral("Неправильная дата в поле \"%1\": %2").arg(QString::fromUtf8(Caption), v));
        }
        return QVariant(d);
    };
    FClient.Born = date(ed_cp_born, "Дата рождения");
    FClient.Ser = text(ed_cp_ser, "Серия");
    FClient.Num = text(ed_cp_num, "Номер");
    FClient.Who = text(ed_cp_who, "Выдан");
    FClient.When = date(ed_cp_when, "Дата выдачи");
    if (AValidate && FLegalAddress.isEmpty())
        Required(btnLegalAddress, QStringLiteral("Адрес регистрации"));
    if (AValidate && FPostalAddress.isEmpty())
        Required(btnPostalAddress, QStringLiteral("Фактический адрес"));
    if (AValidate && FCreId <= 0)
        Required(cmbCre, QStringLiteral("Объект"));
    FClient.InFace = text(ed_cp_inface, "В лице");
    if (AValidate && !ed_cp_phone->hasAcceptableInput())
        Required(ed_cp_phone, QStringLiteral("Телефон"));
    // A number is kept whole or not at all: with three digits typed, an empty string is stored. A
    // complete one is stored with the +7, brackets and hyphens of the mask.
    FClient.Phone = ed_cp_phone->hasAcceptableInput() ? ed_cp_phone->text() : QString();
    FClient.Email = text(ed_cp_email, "E-Mail");
    // The key filter lets through what a valid address may hold; the whole is checked here.
    if (AValidate && !IsValidEmail(FClient.Email)) {
        ed_cp_email->setFocus();
        throw EbvxException(QStringLiteral("Неправильный адрес E-Mail: %1").arg(FClient.Email));
    }
    FClient.Place = text(ed_cp_place, "Место рождения");
    // Called for its check alone: the flat is required on this page, but its text is not put into
    // FClient here.
    text(edFlat, "Квартира");
    FClient.EngineerId = Chosen(cmbEngeneer);
    if (AValidate && FClient.EngineerId <= 0)
        Required(cmbEngeneer, QStringLiteral("Инженер"));
}

void TfrmClientWizardKlmor::WriteRecord(TbuDBConnection *C)
{
    // 0 asks for a new client, and the saved id is used once FClientSaved is set. After the save
    // the record's id is taken into FClientId, which a throwing save leaves unchanged.
    FClient.ClientId = FClientSaved ? FClientId : 0;
    FClient.KnownBuildingId = FCreId;
    FClient.LegalAddress = FLegalAddress;
    FClient.PostalAddress = FPostalAddress;
    FClient.ClientGroupId = FClientGroupId;
    FClient.ExtGroups = FExtGroups;
    FClient.BeginDt = FRecordBeginDt;
    TKlmorWizardRoutines::SaveClient(C, FClient);
    FClientId = FClient.ClientId;
}

QString TfrmClientWizardKlmor::PhoneGroupName() const
{
    return QStringLiteral("Физ.Телефония(ТФОП)");
}

void TfrmClientWizardKlmor::FillInternetPackages()
{
    // The plans come from one group fixed by its name, so the choice in cmbITPG plays no part,
    // unlike in the wizard of a legal entity.
    FillComboNoneChosen(cmbITP, TKlmorWizardRoutines::TariffPackages(Conn(), QStringLiteral("Физики Интернет")), true);
}

qint64 TfrmClientWizardKlmor::CreateClient(QWidget *AOwner)
{
    const qint64 id = Run<TfrmClientWizardKlmor>(AOwner, 0)->ClientId();
    // The caller gets a positive id or 0, the latter when the wizard ended without a client.
    return id > 0 ? id : 0;
}

void TfrmClientWizardKlmor::EditClient(QWidget *AOwner, qint64 AClientId)
{
    Run<TfrmClientWizardKlmor>(AOwner, AClientId);
}
