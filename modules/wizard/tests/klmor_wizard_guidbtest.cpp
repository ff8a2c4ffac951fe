// The Kelmor wizards over the demo data: a private person and an organisation through all six
// pages to their services and start form; the formats of the name and the passport; the
// object's group and the flat in the actual address; the checks of the services page; the
// clients the wizards refuse; the client list's actions.
#include "client_objects_dm.h"
#include "card_address.h"
#include "wizard/klmor_wizard.h"
#include "clientcard/client_list_frame.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "reports/report_module.h"
#include "addresses/address.h"
#include "session/address_session.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/field_marks.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// Reads one value back as text over a connection obtained here, not through the wizard's own.
// Under ordinary transaction isolation a check therefore sees what has been committed, and work
// the wizard holds in an open transaction would not show.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Runs set-up statements, several at once where they are joined with semicolons. The wizard sees
// the change through the database alone, so values the program has already cached need a reset or
// a restart of the data modules afterwards.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

const QString kAddress = QStringLiteral("г. Москва, ул. Тверская, д. 7");

// What the pickers and the printer were asked.
struct TSeams
{
    // Consumed from the front, one per press of a picker button, so the order here must match the
    // order in which the test presses them. When the list is empty the picker returns false, as if
    // the user had cancelled.
    QList<qint64> Answers;                 // the wires the picker chooses, in turn
    // Every call is noted before the answer is looked up, so a cancelled choice is recorded too.
    QStringList Asked;                     // "class/type"
    QList<std::pair<qint64, bool>> Printed; // report, preview
    QList<qint64> Contracts;               // the contracts printed
    QList<qint64> WentTo;
};
// Global because the replacement functions capture nothing and are held in static hooks, not in
// the fixture. SetUp assigns a fresh value, so records and unused answers do not pass from one
// test to the next.
TSeams gSeams;

// Runs the real wizards against the test database, with four static hooks replaced: the address
// dialog, the resource picker, the printer and the jump to the contract. The replacements give
// prepared answers and record the calls in gSeams, so a test can drive the pages by pressing
// buttons and then inspect both the database and the calls.
class KlmorWizardTest : public ::testing::Test
{
protected:
    // The order matters: the database is renewed first, the private home and the installation name
    // are in place before the data modules start, and the features are reset after the name was
    // changed so that it is read again. The address services are installed once the modules run.
    void SetUp() override
    {
        // Each test saves clients over the same demo contract and logins: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Sql("update client_side_features set value = 'KELMOR' where name = 'CLIENT_NAME'");
        objtest::StartDM();
        TbvxFeatures::Reset();
        addresses = std::make_unique<TbvxAddressServicesScope>(sessionAddresses.Services());
        gSeams = TSeams();
        // The hooks are static function objects reached by reference, so an assignment stays in
        // force for the whole process. The originals are copied before any is replaced, because
        // TearDown can only put back what was saved here.
        old.editor = TfrmClientWizardKlmorBase::AddressEditor();
        old.picker = TfrmClientWizardKlmorBase::FreeResourcePicker();
        old.printer = TfrmClientWizardKlmorBase::StartFormPrinter();
        old.goTo = TfrmClientWizardKlmorBase::GoTo();
        // Stands in for the address dialog: it fills in the text and returns true, as if the user
        // had confirmed it.
        TfrmClientWizardKlmorBase::AddressEditor() = [](QWidget *, QString &A) {
            A = kAddress;
            return true;
        };
        TfrmClientWizardKlmorBase::FreeResourcePicker() = [](QWidget *, const QString &AClass, const QString &AType,
                                                             qint64, qint64 &AWire, QString &AName) {
            gSeams.Asked << AClass + u'/' + AType;
            if (gSeams.Answers.isEmpty())
                return false;
            AWire = gSeams.Answers.takeFirst();
            // The name is looked up by the wire's id, so the edit on the page shows the real
            // resource. Wire 9201, for example, comes back as 4957009201.
            AName = QString::fromStdString(Q("select name from client_wires where wire_id = " + std::to_string(AWire)));
            return true;
        };
        TfrmClientWizardKlmorBase::StartFormPrinter() = [](QWidget *, qint64 AReport, qint64 AContract, const QString &,
                                                           bool APreview) {
            // The form reads the contract from the session's temporary table.
            gSeams.Printed << std::pair{AReport, APreview};
            gSeams.Contracts << AContract;
        };
        TfrmClientWizardKlmorBase::GoTo() = [](qint64 AContract) { gSeams.WentTo << AContract; };
    }
    // Undoes SetUp in reverse: the hooks get their originals back, the address services are
    // withdrawn, and only then do the data modules stop. A hook that a test replaced again in its
    // own body is restored here as well, since the saved original is used.
    void TearDown() override
    {
        TfrmClientWizardKlmorBase::AddressEditor() = old.editor;
        TfrmClientWizardKlmorBase::FreeResourcePicker() = old.picker;
        TfrmClientWizardKlmorBase::StartFormPrinter() = old.printer;
        TfrmClientWizardKlmorBase::GoTo() = old.goTo;
        addresses.reset();
        objtest::StopDM();
    }
    template <class W> void Show(W *w)
    {
        w->resize(680, 760);
        w->show();
        QApplication::processEvents();
    }
    // Presses the forward button and lets pending events run. A refused step raises nothing here:
    // the page simply stays, which is why callers compare Page() afterwards and print LastBox() to
    // show the reason.
    static void Next(TfrmClientWizardKlmorBase *w)
    {
        w->btnFrwrd->click();
        QApplication::processEvents();
    }
    // Gives the most recently recorded message, or an empty string when there is none. If the last
    // action opened no box, this is still the text of an earlier one, so it explains a failed
    // check but does not prove that a new message came.
    static QString LastBox() { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }
    // Chooses a building by its id and emits activated by hand, because QComboBox sends that
    // signal for a user's choice and not for setCurrentIndex. Without the emit, a handler on
    // activated, such as one that fills in the address, would not run.
    static void ChooseCre(TfrmClientWizardKlmorBase *w, qint64 Id)
    {
        const int i = w->cmbCre->findData(QVariant(Id));
        ASSERT_GE(i, 0);
        w->cmbCre->setCurrentIndex(i);
        emit w->cmbCre->activated(i);
        QApplication::processEvents();
    }
    // Selects by stored id and relies on currentIndexChanged alone. An ASSERT in a helper leaves
    // only the helper: the failure is recorded, but the calling test goes on.
    static void ChooseData(QComboBox *Combo, qint64 Id)
    {
        const int i = Combo->findData(QVariant(Id));
        ASSERT_GE(i, 0) << Combo->objectName().toStdString();
        Combo->setCurrentIndex(i);
    }
    // Selects by the visible text, for lists whose ids the test does not know. The text must match
    // an entry, otherwise the index is -1 and the message names what was looked for.
    static void ChooseText(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    // Fills page 1 of the private person's wizard so that it can be left. The building is chosen
    // before the flat on purpose: choosing one rewrites the actual address and the flat field, so
    // a flat typed earlier would be lost.
    static void FillPerson(TfrmClientWizardKlmor *w)
    {
        w->edLastName->setText(QStringLiteral("Смирнов"));
        w->edFirstName->setText(QStringLiteral("Андрей"));
        w->edSecondName->setText(QStringLiteral("Павлович"));
        w->ed_cp_inface->setText(QStringLiteral("Смирнова Андрея Павловича"));
        // Ten bare digits. The parameter saved from them is written as +7(916)123-45-67, which the
        // first test checks.
        w->ed_cp_phone->setText(u"9161234567"_qs);
        w->ed_cp_email->setText(u"smirnov@example.ru"_qs);
        w->ed_cp_born->setText(u"03.04.1979"_qs);
        w->ed_cp_ser->setText(u"4509"_qs);
        w->ed_cp_num->setText(u"765432"_qs);
        w->ed_cp_who->setText(QStringLiteral("ОВД Тверского района"));
        w->ed_cp_when->setText(u"15.05.2004"_qs);
        w->ed_cp_place->setText(QStringLiteral("г. Москва"));
        w->btnLegalAddress->click();
        ChooseCre(w, 201);
        w->edFlat->setText(u"12"_qs);
        // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by
        // hand. It is what carries the flat into the actual address.
        emit w->edFlat->textEdited(w->edFlat->text());
        // The list must hold more than its first entry, since the entry at index 1 is the one
        // taken next.
        ASSERT_GT(w->cmbEngeneer->count(), 1);
        w->cmbEngeneer->setCurrentIndex(1);
    }
    // Fills page 1 for an organisation and leaves the official name alone, because the wizard
    // composes it: form 21 with the short name Ромашка gives ООО "Ромашка". The flat is not set
    // here, so the actual address stays that of building 202.
    static void FillOrganisation(TfrmClientWizardKlmorCompany *w)
    {
        ChooseData(w->cmbForm, 21);
        w->edCode->setText(QStringLiteral("Ромашка"));
        w->edContactFIO->setText(QStringLiteral("Петров Иван Ильич"));
        w->edContactStuff->setText(QStringLiteral("Директор"));
        w->ed_cp_inface->setText(QStringLiteral("Петрова Ивана Ильича"));
        w->ed_cp_inn->setText(u"7707083893"_qs);
        // The first four digits, 7707, must equal those of the INN above, otherwise the page is
        // refused. The organisation's test shows this with a KPP that begins with 5001.
        w->ed_cp_kpp->setText(u"770701001"_qs);
        w->ed_cp_ogrn->setText(u"1027700132195"_qs);
        w->ed_cp_email->setText(u"office@romashka.ru"_qs);
        w->btnLegalAddress->click();
        ChooseCre(w, 202);
    }
    // Sends a key press straight to the widget, so neither focus nor a real keyboard is needed and
    // the effect is there on return. The filters go by Text: letters of both alphabets are sent
    // with the same default Key_A. Backspace needs its own code because the edit acts on it.
    static void Key(QWidget *W, const QString &Text, int KeyCode = 0)
    {
        QKeyEvent press(QEvent::KeyPress, KeyCode ? KeyCode : Qt::Key_A, Qt::NoModifier, Text);
        QApplication::sendEvent(W, &press);
    }
    static std::string Id(qint64 V) { return std::to_string(V); }

    // Lives as long as the fixture, so the directory is removed only after TearDown has stopped
    // the data modules. The address scope below is built from sessionAddresses and is therefore
    // declared after it and destroyed before it.
    QTemporaryDir home;
    TbvxSessionAddressServices sessionAddresses;
    std::unique_ptr<TbvxAddressServicesScope> addresses;
    // The hooks as the program had them. Besides being restored in TearDown, the saved printer is
    // called directly by the start form's test, which wants the real one.
    struct
    {
        std::function<bool(QWidget *, QString &)> editor;
        TfrmClientWizardKlmorBase::TFreeResourcePicker picker;
        TfrmClientWizardKlmorBase::TStartFormPrinter printer;
        std::function<void(qint64)> goTo;
    } old;
};

using KlmorWizard = KlmorWizardTest;

TEST_F(KlmorWizard, APrivatePersonThroughAllPagesGetsAContractTwoServicesAndHisStartForm)
{
    bvxtest::SinkGuard sink(IDOK);
    // The demo start form is linked to the wizard's object: the print panel offers it.
    const qint64 form = std::stoll(Q("select r.report_id from reports r join rep_app_sec l on l.report_id = r.report_id"
                                     " join app_sec_objects o on o.obj_id = l.obj_id where o.obj_code = 'klmor_wzrd'"));
    // The telephone button is pressed first and the Internet button second, so 9201 becomes the
    // number 4957009201 and 9203 the login klm_home_1.
    gSeams.Answers = {9201, 9203};
    // CreateClient runs the dialog modally and returns only when it closes, so the user's part is
    // queued beforehand. The zero timer fires inside the dialog's own event loop, where the wizard
    // is already the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmClientWizardKlmor *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->lblHello->text(), QStringLiteral("Основные реквизиты клиента"));
        // Kind 1 asks for the last, first and second name in three edits; kind 2 asks for the full
        // name and the short name. Only the edits of the current kind carry the required mark.
        EXPECT_EQ(w->FIOKind(), 1) << "a new client's name is asked in three parts";
        EXPECT_EQ(w->btnFIOKind->text(), QStringLiteral("По умолчанию"));
        // Each label is found through the name of its edit: "edLastName" loses its first two
        // letters and gets "lbl" in front, which gives "lblLastName". Renaming either widget in
        // the form breaks this lookup.
        for (QLineEdit *e : {w->edLastName, w->edFirstName, w->edSecondName})
            EXPECT_NE(RequiredMarkOf(w->findChild<QLabel *>(u"lbl"_qs + e->objectName().mid(2))), nullptr);
        EXPECT_FALSE(w->edFullName->isVisible());
        EXPECT_EQ(w->focusWidget(), w->edFirstName);
        EXPECT_FALSE(w->acFrwrd->isEnabled());
        EXPECT_FALSE(w->acOk->isEnabled()) << "nothing saved yet";

        FillPerson(w);
        EXPECT_TRUE(w->acFrwrd->isEnabled()) << "every required field of page 1 is given";
        Next(w);
        ASSERT_EQ(w->Page(), 2) << LastBox().toStdString();
        Next(w);
        ASSERT_EQ(w->Page(), 3);
        // The first three pages only collect data. The client's row is written on the step from
        // page 3 to page 4, so the count is still 0 here and ClientId() is of use only after the
        // next press.
        EXPECT_EQ(Q("select count(*) from clients where name = 'Смирнов Андрей Павлович'"), "0");
        Next(w);
        ASSERT_EQ(w->Page(), 4) << LastBox().toStdString();
        const std::string id = Id(w->ClientId());
        // The demo has no state "NEW" and no group "Физические лица": the client goes without them.
        EXPECT_EQ(Q("select c.name || '|' || c.code || '|' || c.physical || '|' || coalesce(c.state_id, 0) || '|'"
                    " || coalesce(c.client_group_id, 0) || '|' || c.known_building_id from clients c where c.client_id = " + id),
                  "Смирнов Андрей Павлович|Смирнов А. П.|1|0|0|201");
        EXPECT_EQ(Q("select string_agg(param_code || '=' || value, ',' order by param_code) from client_params"
                    " where client_id = " + id + " and param_code in ('C_PHONE', 'cl_passp_ser', 'cl_passp_born')"),
                  "C_PHONE=+7(916)123-45-67,cl_passp_born=03.04.1979,cl_passp_ser=4509");
        // The exact total catches a parameter that is written twice or not expected, which the
        // check of three codes above would not notice.
        EXPECT_EQ(Q("select count(*) from client_params where client_id = " + id), "10");
        EXPECT_EQ(Q("select last_name || ' ' || first_name || ' ' || sec_name from contact_persons where client_id = " + id),
                  "Смирнов Андрей Павлович") << "the client is his own contact person";

        Next(w);
        ASSERT_EQ(w->Page(), 5);
        EXPECT_TRUE(w->Label4->isVisible());
        EXPECT_FALSE(w->Label6->isVisible());
        Next(w);
        ASSERT_EQ(w->Page(), 6) << LastBox().toStdString();
        // The contract comes into being by the time page 6 opens, before the user finishes. The
        // services are different: they are made only by a finish that is accepted.
        EXPECT_GT(w->ContractId(), 0);
        EXPECT_TRUE(w->lblHello->text().startsWith(QStringLiteral("Договор: ")));
        EXPECT_NE(RequiredMarkOf(w->lblSrvBeginDt), nullptr);
        EXPECT_TRUE(w->pnlPrintDoc->isVisible());
        EXPECT_EQ(w->cmbReports->itemText(0), QStringLiteral("(не печатать)"));
        ChooseData(w->cmbReports, form);
        w->btnIsPreview->setChecked(true);

        // Page 6 refuses to finish with nothing chosen (the messages: the next test).
        w->btnOk->click();
        // A window still visible after OK means that the finish was refused.
        EXPECT_TRUE(w->isVisible());
        ChooseText(w->cmbTTP, QStringLiteral("Домашний телефон"));
        w->btnTWire->click();
        w->btnIWire->click();
        EXPECT_EQ(gSeams.Asked, (QStringList{u"T/H"_qs, u"I/B"_qs}));
        EXPECT_EQ(w->edTWire->text(), u"4957009201"_qs);
        w->btnOk->click();
        EXPECT_TRUE(w->isVisible()) << "a login without its package";
        EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + Id(w->ContractId())), "0")
            << "a refused finish makes no service";
        ChooseText(w->cmbITP, QStringLiteral("Домашний Интернет 100"));
        w->btnOk->click();
        EXPECT_EQ(w->ModalResult(), mrOk) << LastBox().toStdString();
    });
    const qint64 id = TfrmClientWizardKlmor::CreateClient(nullptr);
    ASSERT_GT(id, 0);
    // The highest contract id is the one the wizard has just made, because the client is new as
    // well.
    const std::string contract = Q("select max(contract_id) from client_contracts where client_id = " + Id(id));
    // Sorting by class in descending order puts T before I, which makes the joined string
    // predictable. The inner joins also drop a service that lacks its package or its wire, so both
    // must be present for the text to match.
    EXPECT_EQ(Q("select string_agg(g.service_class || ':' || p.name || ':' || w.name, ',' order by g.service_class desc)"
                " from service_groups g join service_group_packages sp on sp.service_group_id = g.service_group_id"
                " join tariff_packages p on p.tariff_package_id = sp.tariff_package_id"
                " join client_wires w on w.service_group_id = g.service_group_id where g.contract_id = " + contract),
              "T:Домашний телефон:4957009201,I:Домашний Интернет 100:klm_home_1");
    // Exactly one print, although OK was pressed three times: the two refused attempts must not
    // reach the printer.
    ASSERT_EQ(gSeams.Printed.size(), 1);
    EXPECT_EQ(gSeams.Printed[0], (std::pair<qint64, bool>{form, true}));
    EXPECT_EQ(gSeams.Contracts, QList<qint64>{std::stoll(contract)});
    EXPECT_EQ(gSeams.WentTo, QList<qint64>{std::stoll(contract)}) << "the main window goes to the contract";
    // Counts over all contracts of the client, so a service left on another contract by one of the
    // refused attempts would show up as a third.
    EXPECT_EQ(Q("select count(*) from service_groups g join client_contracts c on c.contract_id = g.contract_id"
                " where c.client_id = " + Id(id)), "2");

    // The next wizard starts with the form and the preview the user took last.
    TfrmClientWizardKlmor again;
    // Preload with an id opens a stored client for editing, while Preload(0) elsewhere begins a
    // new one.
    again.Preload(id);
    Show(&again);
    EXPECT_TRUE(again.acOk->isEnabled()) << "a saved client may be finished at once";
    EXPECT_EQ(again.FIOKind(), 1) << "three words whose initials make his code";
    EXPECT_EQ(again.edFlat->text(), u"12"_qs) << "the flat of the stored address";
    for (int i = 0; i < 5; ++i)
        Next(&again);
    ASSERT_EQ(again.Page(), 6) << LastBox().toStdString();
    // This is a new wizard object, so the form and the preview must come from a place that
    // outlives the dialog, not from its fields.
    EXPECT_EQ(again.cmbReports->currentData().toLongLong(), form);
    EXPECT_TRUE(again.btnIsPreview->isChecked());
}

TEST_F(KlmorWizard, TheNameAndThePassportOpenInTheFormatTheStoredValuesFit)
{
    Sql("insert into clients (client_id, name, code, physical) values"
        " (932001, 'Иванова Мария', 'Иванова М.', 1),"
        " (932002, 'Орлов Пётр Ильич', 'Орлов П. И.', 1),"
        " (932003, 'Орлов Пётр Ильич', 'Орлов П.И.', 1)"
        " on conflict do nothing;"
        "insert into client_params (client_id, param_code, value) values (932002, 'cl_passp_ser', '45091'),"
        " (932002, 'cl_passp_num', '123456') on conflict do nothing");
    // The three parts are used only if the name has three words and the stored code equals the
    // short name built from them. "Иванова Мария" has two words, so kind 2. "Орлов Пётр Ильич"
    // with "Орлов П. И." gives kind 1, but "Орлов П.И." without the blank gives kind 2, so that a
    // code written differently is not lost. A series of five digits selects the free passport
    // format.
    const struct
    {
        qint64 Id;
        int FIOKind, PassportKind;
    } cases[] = {{932001, 2, 1}, {932002, 1, 2}, {932003, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        TfrmClientWizardKlmor w;
        w.Preload(c.Id);
        EXPECT_EQ(w.FIOKind(), c.FIOKind);
        EXPECT_EQ(w.PassportKind(), c.PassportKind);
        if (c.FIOKind == 2) {
            // In kind 2 the short name is the stored code, unchanged, and not one composed again
            // from the full name.
            EXPECT_EQ(w.edShortName->text().toStdString(), Q("select code from clients where client_id = " + Id(c.Id)));
            EXPECT_NE(RequiredMarkOf(w.findChild<QLabel *>(u"lblFullName"_qs)), nullptr);
            EXPECT_EQ(RequiredMarkOf(w.findChild<QLabel *>(u"lblLastName"_qs)), nullptr);
        }
        if (c.PassportKind == 2) {
            EXPECT_EQ(w.ed_cp_ser->text(), u"45091"_qs) << "five digits are kept whole";
            w.ed_cp_ser->setText(u"AB-123456"_qs);
            EXPECT_EQ(w.ed_cp_ser->text(), u"AB-123456"_qs) << "the free format has no limits";
        }
    }

    // The default passport: four and six digits.
    TfrmClientWizardKlmor w;
    w.Preload(0);
    Show(&w);
    EXPECT_EQ(w.PassportKind(), 1);
    // One digit too many. With a maximum length of 4 QLineEdit cuts a text that is set, so 45091
    // would become 4509; this is why client 932002 above had to open in the free format.
    w.ed_cp_ser->setText(u"45091"_qs);
    EXPECT_EQ(w.ed_cp_ser->maxLength(), 4);
    w.ed_cp_num->clear();
    Key(w.ed_cp_num, u"x"_qs, Qt::Key_X);
    EXPECT_TRUE(w.ed_cp_num->text().isEmpty());

    // The name moves between the formats.
    w.edLastName->setText(QStringLiteral("Орлов"));
    w.edFirstName->setText(QStringLiteral("Пётр"));
    w.edSecondName->setText(QStringLiteral("Ильич"));
    // The menu's action at index 1 switches to the full name and the one at index 0 back to three
    // parts. Going this way joins the parts with blanks and builds the short name from the last
    // name and two initials: "Орлов П. И.".
    w.pmFIOKind->actions().at(1)->trigger();
    EXPECT_EQ(w.FIOKind(), 2);
    EXPECT_EQ(w.edFullName->text(), QStringLiteral("Орлов Пётр Ильич"));
    EXPECT_EQ(w.edShortName->text(), QStringLiteral("Орлов П. И."));
    // Four words have to fit into three edits. The first becomes the last name, the second the
    // first name, and everything after that the second name, so "Ильич Младший" stays together and
    // no word is dropped. The hyphen does not split a word.
    w.edFullName->setText(QStringLiteral("Орлов-Задунайский Пётр Ильич Младший"));
    w.pmFIOKind->actions().at(0)->trigger();
    EXPECT_EQ(w.edLastName->text(), QStringLiteral("Орлов-Задунайский"));
    EXPECT_EQ(w.edSecondName->text(), QStringLiteral("Ильич Младший"));
}

TEST_F(KlmorWizard, TheKeyFiltersTakeRussianLettersAndTheCharactersOfAnAddress)
{
    TfrmClientWizardKlmor w;
    w.Preload(0);
    Show(&w);
    w.edLastName->clear();
    // Latin letters, digits and blanks are dropped; Cyrillic, a hyphen and Backspace pass.
    for (const QString &k : {u"a"_qs, u"Z"_qs, u"7"_qs, u" "_qs, QStringLiteral("о"), QStringLiteral("Ё"), u"-"_qs})
        Key(w.edLastName, k);
    // Seven keys were sent and three remain: the two Cyrillic letters and the hyphen, in the order
    // typed. Ё is tried separately because it lies outside the continuous А to я range of Unicode,
    // where a plain range check would miss it.
    EXPECT_EQ(w.edLastName->text(), QStringLiteral("оЁ-"));
    // Backspace arrives with the control character "\b" as its text. It is neither a letter nor a
    // hyphen, so the filter has to let it pass explicitly or typing could not be corrected.
    Key(w.edLastName, u"\b"_qs, Qt::Key_Backspace);
    EXPECT_EQ(w.edLastName->text(), QStringLiteral("оЁ"));
    // The e-mail takes Latin letters, digits, "._-@" and the "+" of sub-addresses, nothing else.
    for (const QString &k : {u"a"_qs, u"+"_qs, u"1"_qs, u"@"_qs, QStringLiteral("ж"), u" "_qs, u"b"_qs, u"."_qs, u"r"_qs})
        Key(w.ed_cp_email, k);
    EXPECT_EQ(w.ed_cp_email->text(), u"a+1@b.r"_qs);

    // Without the setting any letter goes into the name.
    Sql("delete from global_params where param_code = 'klmr_clnt_wzrd_fio_in_rus_only';"
        "insert into global_params (param_code, value) values ('klmr_clnt_wzrd_fio_in_rus_only', '0')");
    // The parameter was changed directly in the table, so the data modules are restarted to make
    // the program take up the new value.
    objtest::StopDM();
    objtest::StartDM();
    {
        TfrmClientWizardKlmor free;
        free.Preload(0);
        Key(free.edLastName, u"S"_qs);
        EXPECT_EQ(free.edLastName->text(), u"S"_qs);
    }
    Sql("delete from global_params where param_code = 'klmr_clnt_wzrd_fio_in_rus_only'");
}

TEST_F(KlmorWizard, TheObjectTicksItsGroupAndTheFlatIsTheRoomOfTheActualAddress)
{
    bvxtest::SinkGuard sink(IDOK);
    // The link between a building and a client group is the name alone: the building's short name
    // equals the group's name regardless of case, as СЕВЕР and север do. There is no id that joins
    // them, so renaming either one breaks the link.
    Sql("update known_buildings set short_name = 'СЕВЕР' where known_building_id = 201;"
        "update known_buildings set short_name = 'ЮГ' where known_building_id = 202;"
        "insert into client_groups (client_group_id, name) values (932101, 'север'), (932102, 'юг') on conflict do nothing");
    TfrmClientWizardKlmor w;
    w.Preload(0);
    Show(&w);
    // Looks the group up by the id kept in the item's user data. It returns false for an unticked
    // group and also for one that is not in the list, so a false result alone does not show that
    // the item exists.
    auto ticked = [&](qint64 G) {
        for (int i = 0; i < w.frameClientGroups2->count(); ++i)
            if (w.frameClientGroups2->item(i)->data(Qt::UserRole).toLongLong() == G)
                return w.frameClientGroups2->item(i)->checkState() == Qt::Checked;
        return false;
    };
    ChooseCre(&w, 201);
    EXPECT_EQ(w.AddClientGroupId(), 932101);
    EXPECT_TRUE(ticked(932101));
    const QString north = QString::fromStdString(Q("select address from known_buildings where known_building_id = 201"));
    EXPECT_EQ(w.edPostalAddress->text(), north) << "the object's address";
    // Typed twice: the flat replaces the one before, the object's address stays.
    for (const QString &flat : {u"4"_qs, u"45"_qs}) {
        w.edFlat->setText(flat);
        emit w.edFlat->textEdited(w.edFlat->text());
    }
    // If the flat were simply appended, the two rounds would leave ", кв. 4, кв. 45". The single
    // ", кв. 45" shows that each edit starts again from the object's address.
    EXPECT_EQ(w.edPostalAddress->text(), north + QStringLiteral(", кв. 45"));
    ChooseCre(&w, 202);
    EXPECT_FALSE(ticked(932101)) << "the group of the object left is unticked";
    EXPECT_TRUE(ticked(932102));
    EXPECT_EQ(w.edPostalAddress->text().toStdString(), Q("select address from known_buildings where known_building_id = 202"));
    EXPECT_TRUE(w.edFlat->text().isEmpty()) << "the flat comes from the object's address";
    // An emptied flat must take its whole part of the address with it, the ", кв." included, so
    // that the text is again exactly that of the building.
    w.edFlat->setText(u"7"_qs);
    emit w.edFlat->textEdited(w.edFlat->text());
    w.edFlat->clear();
    emit w.edFlat->textEdited(w.edFlat->text());
    EXPECT_EQ(w.edPostalAddress->text().toStdString(), Q("select address from known_buildings where known_building_id = 202"));
    Sql("update known_buildings set short_name = null where known_building_id in (201, 202);"
        "delete from client_groups where client_group_id in (932101, 932102)");
}

// An address of the street directory comes from the dialog as its row's id (the flat written into
// the actual one makes another row): the person and the organisation keep the rows as the card
// does, with the card's twins, and their bills print what the card's client's bill prints.
TEST_F(KlmorWizard, AnAddressOfTheDirectoryIsStoredAsTheCardStoresIt)
{
    bvxtest::SinkGuard sink(IDOK);
    // The procedure returns the id of an address row as a string. The dialog hands back this id in
    // place of readable text, and the wizard has to recognise it as such.
    const std::string id = Q("call bvx_city_address.get_address_id(null, '125009', 260, 4351, 1, '15', '7', null, null, null,"
                             " null, null, null, null, null)");
    const std::string text = Q("select bvx_fmt.address('" + id + "', null, 0, 1, 1)");
    ASSERT_FALSE(text.empty());
    // The id is captured by value because the function stays in the static hook until TearDown,
    // when the locals of this test are already gone.
    TfrmClientWizardKlmorBase::AddressEditor() = [id](QWidget *, QString &A) {
        A = QString::fromStdString(id);
        return true;
    };

    TfrmClientWizardKlmor person;
    person.Preload(0);
    Show(&person);
    FillPerson(&person);
    // FillPerson left the actual address as that of the building with its flat. The button
    // replaces it with the directory's row, and the flat has to be given once more so that it is
    // written into this new address.
    person.btnPostalAddress->click();
    person.edFlat->setText(u"12"_qs);
    emit person.edFlat->textEdited(person.edFlat->text());
    for (int i = 0; i < 3; ++i)
        Next(&person);
    ASSERT_EQ(person.Page(), 4) << LastBox().toStdString();
    const std::string flat = Q("select postal_address_str from clients where client_id = " + Id(person.ClientId()));
    // Digits only: the column holds the id of a row, not the text of an address. It differs from
    // the first id because the row with flat 12 is a separate one.
    ASSERT_TRUE(QString::fromStdString(flat).contains(QRegularExpression(u"^[0-9]+$"_qs))) << flat;
    EXPECT_NE(flat, id) << "the flat is part of the actual address";
    const std::string flatText = Q("select bvx_fmt.address('" + flat + "', null, 0, 1, 1)");
    EXPECT_NE(flatText.find("12"), std::string::npos) << flatText;
    // The four parts are the first address as id and text, then the actual one as id and text.
    // Only the second pair changes with the flat; the organisation below has no flat, so both of
    // its pairs are the same.
    EXPECT_EQ(cardaddress::Columns(Id(person.ClientId())), id + "|" + text + "|" + flat + "|" + flatText);

    TfrmClientWizardKlmorCompany company;
    company.Preload(0);
    Show(&company);
    FillOrganisation(&company);
    company.btnPostalAddress->click();
    for (int i = 0; i < 3; ++i)
        Next(&company);
    ASSERT_EQ(company.Page(), 4) << LastBox().toStdString();
    const std::string organisation = Id(company.ClientId());
    EXPECT_EQ(cardaddress::Columns(organisation), id + "|" + text + "|" + id + "|" + text);

    std::string byHand;
    // CardClient reports its failures with fatal assertions, which only return from the helper.
    // This wrapper stops the test too, so byHand is not used when it was never filled.
    ASSERT_NO_FATAL_FAILURE(cardaddress::CardClient(id, byHand));
    EXPECT_EQ(cardaddress::Columns(organisation), cardaddress::Columns(byHand));
    const std::string printed = cardaddress::PrintedAddress(byHand);
    // The bill uses other formatting arguments, 0, 0, 0 in place of 0, 1, 1, so the expected text
    // is asked for separately and not taken from the stored twin.
    EXPECT_EQ(printed, Q("select bvx_fmt.address('" + id + "', null, 0, 0, 0)"));
    EXPECT_EQ(cardaddress::PrintedAddress(organisation), printed);
    EXPECT_EQ(cardaddress::PrintedAddress(Id(person.ClientId())), Q("select bvx_fmt.address('" + flat + "', null, 0, 0, 0)"));
}

TEST_F(KlmorWizard, AnInternetServiceAloneAndAFailingSecondServiceThatTakesTheFirstBack)
{
    bvxtest::SinkGuard sink(IDOK);
    // Sets the links between forms and the wizard aside so that the print panel has nothing to
    // offer; the end of the test puts them back. It is an ordinary table, because a temporary one
    // belongs to a single session while each Sql call obtains its own connection.
    Sql("create table klmor_test_links as select * from rep_app_sec where obj_id in"
        " (select obj_id from app_sec_objects where obj_code = 'klmor_wzrd');"
        "delete from rep_app_sec where obj_id in (select obj_id from app_sec_objects where obj_code = 'klmor_wzrd')");
    auto w = std::make_unique<TfrmClientWizardKlmor>();
    w->Preload(0);
    Show(w.get());
    FillPerson(w.get());
    for (int i = 0; i < 5; ++i)
        Next(w.get());
    ASSERT_EQ(w->Page(), 6) << LastBox().toStdString();
    EXPECT_FALSE(w->pnlPrintDoc->isVisible()) << "no form is linked to the wizard";
    const std::string contract = Id(w->ContractId());

    // The second service fails (its resource was taken meanwhile): neither stays.
    const qint64 free = std::stoll(Q("select min(wire_id) from client_wires where wire_type = 'H' and service_group_id is null"
                                     " and reserved_client_id is null and end_dt is null"));
    // Free means in no service group, reserved for nobody and without an end date. The number and
    // the login are looked up, not fixed, because the test needs resources that really can be
    // taken.
    const qint64 login = std::stoll(Q("select min(wire_id) from client_wires where wire_type = 'B' and service_group_id is null"
                                      " and reserved_client_id is null and end_dt is null"));
    gSeams.Answers = {free, login};
    // What page 6 asks for before it finishes, one thing at a time.
    w->btnOk->click();
    // The checks run in a fixed order and stop at the first thing missing: nothing chosen at all,
    // then a package without its number, then a login without its package. Each step below
    // supplies one item and so exposes the next message.
    EXPECT_EQ(LastBox(), QStringLiteral("Укажите тарифный план и ресурс"));
    ChooseText(w->cmbTTP, QStringLiteral("Домашний телефон"));
    w->btnOk->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Укажите \"Выделенный телефонный номер\""));
    w->btnTWire->click();
    w->btnIWire->click();
    w->btnOk->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Укажите \"Тарифный план\"")) << "a login without its package";
    EXPECT_TRUE(w->isVisible());
    ChooseText(w->cmbITP, QStringLiteral("Домашний Интернет 50"));
    // The login is reserved for a client only after it was picked, so the page's own checks still
    // pass and the failure comes while the services are being made. The telephone service belongs
    // to the same finish, so it must be undone with it.
    Sql("update client_wires set reserved_client_id = (select min(client_id) from clients) where wire_id = " + Id(login));
    w->btnOk->click();
    EXPECT_TRUE(w->isVisible()) << LastBox().toStdString();
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + contract), "0")
        << "the telephone service went back with the refused login";
    // Frees the login again, since the second half of the test gives the same one to the Internet
    // service.
    Sql("update client_wires set reserved_client_id = null where wire_id = " + Id(login));

    // Only the Internet, in a wizard opened again on the client: one service of class "I".
    w.reset(new TfrmClientWizardKlmor);
    // The id is found through the contract because the wizard that knew the client has just been
    // replaced.
    const qint64 client = std::stoll(Q("select client_id from client_contracts where contract_id = " + contract));
    w->Preload(client);
    Show(w.get());
    for (int i = 0; i < 5; ++i)
        Next(w.get());
    ASSERT_EQ(w->Page(), 6) << LastBox().toStdString();
    EXPECT_EQ(Id(w->ContractId()), contract) << "the contract made before is chosen, none is added";
    gSeams.Answers = {login};
    w->btnIWire->click();
    ChooseText(w->cmbITP, QStringLiteral("Домашний Интернет 50"));
    w->btnOk->click();
    EXPECT_EQ(w->ModalResult(), mrOk) << LastBox().toStdString();
    EXPECT_EQ(Q("select string_agg(service_class, ',') from service_groups where contract_id = " + contract), "I");
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = " + Id(client)), "1");
    EXPECT_TRUE(gSeams.Printed.isEmpty());
    Sql("insert into rep_app_sec select * from klmor_test_links; drop table klmor_test_links");
}

TEST_F(KlmorWizard, AnOrganisationThroughAllPagesWithItsOfficialNameContactAndTelephony)
{
    bvxtest::SinkGuard sink(IDOK);
    gSeams.Answers = {std::stoll(Q("select min(wire_id) from client_wires where wire_type = 'H' and service_group_id is null"
                                   " and reserved_client_id is null and end_dt is null"))};
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmClientWizardKlmorCompany *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->focusWidget(), w->cmbForm);
        for (int i = 0; i < w->cmbForm->count(); ++i)
            EXPECT_NE(w->cmbForm->itemText(i), QStringLiteral("Физическое лицо")) << "the private person's form";
        // Form 11 is looked for by id as well, so the entry is found missing even if its caption
        // were different.
        EXPECT_EQ(w->cmbForm->findData(QVariant(qint64(11))), -1);
        FillOrganisation(w);
        EXPECT_EQ(w->edName->text(), QStringLiteral("ООО \"Ромашка\""));
        // A name typed by hand is kept; cleared, it follows the short name again.
        w->edName->setText(QStringLiteral("Общество \"Ромашка\""));
        w->edCode->setText(QStringLiteral("Ромашка+"));
        EXPECT_EQ(w->edName->text(), QStringLiteral("Общество \"Ромашка\""));
        w->edName->clear();
        w->edCode->setText(QStringLiteral("Ромашка"));
        EXPECT_EQ(w->edName->text(), QStringLiteral("ООО \"Ромашка\""));

        // The requisites are checked before the save.
        const struct
        {
            QLineEdit *Edit;
            const char *Bad, *Good, *Message;
        } checks[] = {{w->ed_cp_inn, "7707083894", "7707083893", "Неправильный формат ИНН"},
                      {w->ed_cp_ogrn, "1027700132196", "1027700132195", "Неправильный формат ОГРН"},
                      {w->ed_cp_kpp, "500101001", "770701001", "КПП не соответствует ИНН: код налогового органа другой"}};
        // One requisite is wrong at a time, and the good value is put back before the next round.
        // The INN 7707083893 has the weighted sum 267, and 267 mod 11 is 3, its last digit, so an
        // ending of 4 is refused. For the OGRN, 102770013219 mod 11 is 5, so an ending of 6 is
        // refused. The bad KPP begins with 5001 where the INN has 7707.
        for (const auto &c : checks) {
            c.Edit->setText(QString::fromLatin1(c.Bad));
            Next(w);
            EXPECT_EQ(w->Page(), 1);
            EXPECT_EQ(LastBox(), QString::fromUtf8(c.Message));
            c.Edit->setText(QString::fromLatin1(c.Good));
        }
        Next(w);
        ASSERT_EQ(w->Page(), 2) << LastBox().toStdString();
        Next(w);
        Next(w);
        ASSERT_EQ(w->Page(), 4) << LastBox().toStdString();
        const std::string id = Id(w->ClientId());
        EXPECT_EQ(Q("select c.name || '|' || c.physical || '|' || c.client_form_id from clients c where c.client_id = " + id),
                  "ООО \"Ромашка\"|0|21");
        // The contact's name is typed in one edit and stored in three columns, split at the
        // blanks; the position comes from its own edit.
        EXPECT_EQ(Q("select string_agg(last_name || ' ' || first_name || ' ' || sec_name || ' ' || position, ',')"
                    " from contact_persons where client_id = " + id),
                  "Петров Иван Ильич Директор");
        EXPECT_EQ(Q("select value from client_params where param_code = 'C_KPP' and client_id = " + id), "770701001");
        Next(w);
        Next(w);
        ASSERT_EQ(w->Page(), 6) << LastBox().toStdString();
        EXPECT_EQ(w->cmbITP->count(), 0) << "no Internet package before a group is chosen";
        ChooseText(w->cmbITPG, QStringLiteral("Юр.Интернет"));
        EXPECT_GE(w->cmbITP->findText(QStringLiteral("Офис 100")), 0);
        // Index -1 means no choice. The packages must go with their group, or one could be kept
        // that belongs to no chosen group.
        w->cmbITPG->setCurrentIndex(-1);
        EXPECT_EQ(w->cmbITP->count(), 0);
        ChooseText(w->cmbTTP, QStringLiteral("Офисный телефон"));
        w->btnTWire->click();
        // Only the telephone part is filled in. An Internet part left wholly empty is accepted; it
        // is the half-filled one that stops the finish.
        w->btnOk->click();
        EXPECT_EQ(w->ModalResult(), mrOk) << LastBox().toStdString();
    });
    const qint64 id = TfrmClientWizardKlmorCompany::CreateClient(nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Q("select string_agg(g.service_class, ',') from service_groups g join client_contracts c"
                " on c.contract_id = g.contract_id where c.client_id = " + Id(id)), "T");
    ASSERT_EQ(gSeams.WentTo.size(), 1);

    // Loaded again: the contact with the lowest id is the main one, rewritten, never added.
    Sql("insert into contact_persons (person_id, client_id, last_name) values (nextval('contact_persons_seq'), " + Id(id) +
        ", 'Второй')");
    TfrmClientWizardKlmorCompany again;
    again.Preload(id);
    Show(&again);
    EXPECT_EQ(again.edContactFIO->text(), QStringLiteral("Петров Иван Ильич"));
    // The loaded name is still the one composed from the form and the short name, so it goes on
    // following them. A name typed by hand would not.
    EXPECT_TRUE(again.NameAsFormCode());
    again.edContactFIO->setText(QStringLiteral("Петров Иван Ильич Старший"));
    // Two presses lead from page 1 to page 4 here, where the new organisation needed three, so a
    // loop that counts on one page for each press would not fit this case.
    Next(&again);
    Next(&again);
    ASSERT_EQ(again.Page(), 4) << LastBox().toStdString();
    // Four words again go into three columns, with "Старший" joined to the second name. The row is
    // looked up by ContactId(), which shows that the wizard kept hold of the first contact and did
    // not rewrite "Второй".
    EXPECT_EQ(Q("select last_name || '|' || first_name || '|' || sec_name from contact_persons where person_id = " +
                Id(again.ContactId())),
              "Петров|Иван|Ильич Старший");
    EXPECT_EQ(Q("select count(*) from contact_persons where client_id = " + Id(id)), "2");
}

TEST_F(KlmorWizard, ClientsTheWizardsDoNotTakeAndTheListsActions)
{
    Sql("insert into clients (client_id, name, code, physical) values (932201, 'ООО Лютик', 'Лютик', 0),"
        " (932202, 'Сергеев Олег', 'Сергеев О.', 1) on conflict do nothing");
    // Legal chooses the wizard, not the kind of client. Id 932999 is not inserted, so both wizards
    // must report a missing record; the other two rows give each wizard a client of the opposite
    // kind.
    const struct
    {
        bool Legal;
        qint64 Id;
        const char *Text;
    } cases[] = {{false, 932999, "Запись не найдена в БД"},
                 {false, 932201, "Этот мастер предназначен для работы только с физ. лицами"},
                 {true, 932999, "Запись не найдена в БД"},
                 {true, 932202, "Этот мастер предназначен для работы только с юр. лицами"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        std::unique_ptr<TfrmClientWizardKlmorBase> w;
        if (c.Legal)
            w = std::make_unique<TfrmClientWizardKlmorCompany>();
        else
            w = std::make_unique<TfrmClientWizardKlmor>();
        try {
            // The refusal is an exception from Preload, raised before anything is shown, so
            // reaching the next statement is itself the failure.
            w->Preload(c.Id);
            ADD_FAILURE() << "loaded";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.Text));
        }
    }

    // Offered on the Kelmor and Korvald installations only; the edit names what may not be edited.
    RegisterKlmorWizardClasses();
    EXPECT_TRUE(TfrmClientWizardKlmor::IsEnabled());
    EXPECT_TRUE(TfrmClientWizardKlmorCompany::IsEnabled());
    // Both are function pointers that the rest of the program calls through. They are checked
    // after the registration and before the first call, since calling a null one would end the
    // whole run.
    ASSERT_NE(KlmorWizardEnabled, nullptr);
    ASSERT_NE(EditClientWizardKlmor, nullptr);
    Sql("update client_side_features set value = 'OTHER' where name = 'CLIENT_NAME'");
    // The features are reset after the change in the table so that the new name is read; otherwise
    // the earlier answer could remain in force.
    TbvxFeatures::Reset();
    EXPECT_FALSE(KlmorWizardEnabled());
    EXPECT_FALSE(Klmor2WizardEnabled());
    // The wording follows the client's own kind: 932202 is stored as physical 1 and 932201 as
    // physical 0.
    const std::pair<qint64, const char *> refused[] = {
        {932202, "Недостаточно прав для редактирования физического лица"},
        {932201, "Недостаточно прав для редактирования юридического лица"}};
    for (const auto &[id, text] : refused) {
        try {
            EditClientWizardKlmor(nullptr, id);
            ADD_FAILURE() << "opened";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(text));
        }
    }
}

TEST_F(KlmorWizard, TheDemoStartFormShowsTheContractAndItsServices)
{
    // The routines are called without a wizard, on the program's own connection. Saving, contract
    // and service go into one transaction, which is committed before the form is printed.
    TbuDBConnection *c = CurrentDatabase()->DBConnection();
    c->StartTransaction();
    TKlmorClient person;
    person.Name = QStringLiteral("Бланков Борис Борисович");
    person.Code = QStringLiteral("Бланков Б. Б.");
    person.BeginDt = QDate(2026, 12, 1);
    TKlmorWizardRoutines::SaveClient(c, person);
    // SaveClient writes the new id back into person, so the contract can only be made after it.
    const qint64 contract = TKlmorWizardRoutines::CreateNewContract(c, TKlmorWizardKind::Private, person.ClientId);
    const QList<TWizardChoice> logins = TKlmorWizardRoutines::FreeWires(c, u"B"_qs, 0);
    const QList<TWizardChoice> packages = TKlmorWizardRoutines::TariffPackages(c, QStringLiteral("Физики Интернет"));
    ASSERT_FALSE(logins.isEmpty());
    ASSERT_FALSE(packages.isEmpty());
    TKlmorWizardRoutines::CreateServices(c, TKlmorWizardKind::Private, contract, QDate(2026, 12, 2), u"I"_qs,
                                         packages[0].Key.toLongLong(), logins[0].Key.toLongLong());
    c->Commit();

    // The report module's own printer, as the program has it.
    TDR dr;
    // Both lists are filled by callbacks during the print and examined when it is over.
    QStringList errors, texts;
    dr.ShowError = [&](const QString &m) { errors << m; };
    // Replaces the user at the preview: it takes the texts of the first page and closes the window
    // at once.
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        texts = w->Preview()->Pages().Page(0).Texts();
        w->close();
    };
    // The form takes its contract from a temporary table that belongs to the session, so this must
    // be done on the connection the report reads from, and before the printer is called.
    TKlmorWizardRoutines::SetContractsTemp(c, contract);
    // The printer saved in SetUp is the real one; the hook itself holds the recording replacement
    // at this point, which prints nothing.
    old.printer(nullptr, 9932, contract, u"klmor_wzrd"_qs, true);
    // The callback refers to the local list of texts and is held in a static place, so it is
    // removed before the list goes out of scope.
    TDR::OnShowPreview() = nullptr;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QString all = texts.join(u'|');
    EXPECT_TRUE(all.contains(person.Name)) << all.toStdString();
    EXPECT_TRUE(all.contains(packages[0].Name)) << all.toStdString();
    EXPECT_TRUE(all.contains(logins[0].Name)) << all.toStdString();
}

TEST_F(KlmorWizard, KlmorWizardShot)
{
    bvxtest::SinkGuard sink(IDOK);
    {
        TfrmClientWizardKlmor w;
        w.Preload(0);
        Show(&w);
        FillPerson(&w);
        QApplication::processEvents();
        bvxtest::SaveShot(&w, QStringLiteral("klmor_wizard_1_client"));
        // One name for each press: the first press leads to page 2 and the fifth to page 6, so the
        // order of the names must follow the pages.
        const char *names[] = {"klmor_wizard_2_groups", "klmor_wizard_3_confirm", "klmor_wizard_4_persons",
                               "klmor_wizard_5_contract", "klmor_wizard_6_services"};
        for (const char *n : names) {
            Next(&w);
            // Page 6 is filled in before its picture is taken, so the shot shows a chosen login
            // and package and not empty fields. Nothing is finished, so no service is made.
            if (w.Page() == 6) {
                gSeams.Answers = {std::stoll(Q("select min(wire_id) from client_wires where wire_type = 'B' and"
                                               " service_group_id is null and reserved_client_id is null"))};
                w.btnIWire->click();
                ChooseText(w.cmbITP, QStringLiteral("Домашний Интернет 100"));
            }
            QApplication::processEvents();
            bvxtest::SaveShot(&w, QString::fromLatin1(n));
        }
        EXPECT_EQ(w.Page(), 6) << LastBox().toStdString();
    }
    TfrmClientWizardKlmorCompany w;
    w.Preload(0);
    Show(&w);
    FillOrganisation(&w);
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("klmor2_wizard_1_organization"));
    // Only the first and the last page of the organisation's wizard are pictured; the pages
    // between are merely passed.
    for (int i = 0; i < 5; ++i)
        Next(&w);
    ASSERT_EQ(w.Page(), 6) << LastBox().toStdString();
    // Choosing the group fills the list of Internet packages, which would otherwise be empty in
    // the picture.
    ChooseText(w.cmbITPG, QStringLiteral("Юр.Интернет"));
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("klmor2_wizard_6_services"));
}

} // namespace
