// Contact persons, web users, the staff lists and picker, and the client card's staff access,
// over the test database: what each editor writes (and when it commits), what a cancelled card
// leaves behind, and which staff the lists offer.
#include "clientcard/client_card.h"
#include "client_objects_dm.h"
#include "clientcard/contact_person.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/staff_access.h"
#include "clientcard/staff_picker.h"
#include "clientcard/web_users.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "shell/send_mail.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Opens a connection of its own for each call, separate from the one the application holds. Work
// still pending in the application's transaction is therefore invisible here, which is how the
// tests below tell "committed" from "written but waiting": a count of 0 from Q beside a row in the
// list means a pending row.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Also runs outside the application's connection, so Conn()->Rollback() does not undo what is done
// here. Use it for setup that must already be in place when the application reads, and Conn() for
// work that has to share the application's transaction.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Runs before every test and clears what the last one left, so a test may end without removing its
// own clients, persons or logins. Rows are recognised by ids 9301 to 9399, by logins starting with
// ppl and by client codes starting with ЛЮ-. The code test is needed for a client created through
// the card, whose id is not chosen here. Keep new test data within these marks, and delete
// dependent rows before the rows they refer to.
void Seed()
{
    // The expected lists below rest on a few asymmetries here. Staff 9303 is dismissed. 9302 has
    // no main group and belongs to group 9301 through personal_groups_belongs only, and group 9302
    // has no members at all. Client 9301 sits in an open client group and 9302 in a private one,
    // and both are owned by 9301. The three contact persons hang one level deeper each: client,
    // contract, service group.
    Sql(R"(
delete from www_remind_requests;
delete from www_users where login like 'ppl%';
delete from person_contacts where person_id in (select person_id from contact_persons where client_id between 9301 and 9399);
delete from contact_persons where client_id between 9301 and 9399;
delete from personal_clients where client_id between 9301 and 9399;
delete from personal_client_groups where client_group_id between 9301 and 9399;
delete from personal_groups_belongs where personal_id between 9301 and 9399;
delete from client_wires where wire_id between 9301 and 9399;
delete from service_groups where service_group_id between 9301 and 9399;
delete from client_contracts where client_id between 9301 and 9399;
delete from clients where client_id between 9301 and 9399 or code like 'ЛЮ-%';
delete from client_groups where client_group_id between 9301 and 9399;
delete from personal where personal_id between 9301 and 9399;
delete from personal_groups where personal_group_id between 9301 and 9399;
delete from contact_types where contact_type_id between 9301 and 9399;
delete from global_params where param_code = 'www_users_password_on_reset';
delete from client_side_features where name in ('CLIENT_WEB', 'CLIENTS_PERM');
insert into client_side_features (name, value) values ('CLIENT_WEB', '1'), ('CLIENTS_PERM', '1');
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;
insert into sources (source_id, name, service_class) values (9301, 'АТС людей', 'Q') on conflict do nothing;
insert into personal_groups (personal_group_id, name) values (9301, 'Продажи'), (9302, 'Пустая группа');
insert into personal (personal_id, last_name, first_name, sec_name, personal_group_id, fire_date) values
  (9301, 'Антонова', 'Анна', 'Петровна', 9301, null),
  (9302, 'Борисов', 'Борис', null, null, null),
  (9303, 'Ветров', 'Виктор', null, 9301, '2026-05-01'),
  (9304, 'Громова', 'Галина', null, null, null);
insert into personal_groups_belongs (personal_id, personal_group_id) values (9302, 9301);
insert into client_groups (client_group_id, name, personal_id, private) values
  (9301, 'Открытая', 9302, 0), (9302, 'Закрытая', 9302, 1);
insert into personal_client_groups (personal_id, client_group_id) values (9304, 9302);
insert into clients (client_id, code, name, begin_dt, state_id, owner, client_group_id) values
  (9301, 'ЛЮ-1', 'Люди-1', '2026-01-01', 1, 9301, 9301),
  (9302, 'ЛЮ-2', 'Люди-2', '2026-01-01', 1, 9301, 9302);
insert into personal_clients (personal_id, client_id) values (9302, 9301);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9301, 9301, 'Д-ЛЮ', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9301, 9301, 'Телефоны людей', '2026-01-01', 'Q');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9301, 9301, '5559301', 9301, '9', '9');
insert into contact_types (contact_type_id, name, position) values (9301, 'Бухгалтерия', 'Главный бухгалтер');
insert into contact_persons (person_id, client_id, contract_id, service_group_id, last_name, first_name, position) values
  (9301, 9301, null, null, 'Клиентов', 'Кирилл', 'Директор'),
  (9302, 9301, 9301, null, 'Договоров', 'Денис', null),
  (9303, 9301, 9301, 9301, 'Группов', 'Глеб', null);
insert into www_users (login, password, client_id, fio, mail) values
  ('ppl_client', md5('Secret-1'), 9301, 'Люди-1', 'a@ppl.ru');
insert into www_users (login, password, wire_id, fio, mail, cellphone) values
  ('ppl_wire', md5('Secret-2'), 9301, 'Линия', null, '+79990001122');
)");
}

// Every box of the test, message boxes and message dialogs alike, is recorded and answered.
struct AllBoxes
{
    // Declared before Old, so it is constructed first and destroyed last, after the destructor
    // body has put the former message box handler back.
    bvxtest::SinkGuard Sink;
    TMessageBoxHandler Old;
    explicit AllBoxes(int Answer) : Sink(Answer), Old(SetMessageBoxHandler(&bvxtest::Boxes::sink)) {}
    // Restoring the former handler lets guards nest: a test's local AllBoxes(IDOK) covers the
    // fixture's IDCANCEL one and gives way to it at the end of its scope. Nested guards must end
    // in reverse order of their creation.
    ~AllBoxes() { SetMessageBoxHandler(Old); }
};

TbuDatabase *DB() { return CurrentDatabase(); }
TbuDataContainer *C(const char *name) { return DB()->FindContainer(QString::fromLatin1(name)); }

// Shows a dialog modally: once it is up Fill runs and OK is clicked; a dialog that stays open
// (its save refused) is cancelled afterwards and Stayed tells so.
struct ModalRun
{
    // Set to true when OK left the form open and not reset by Run, so each run needs a fresh
    // ModalRun for its answer to mean anything.
    bool Stayed = false;
    // Returns what ShowModal returns. The queued steps capture this and a copy of Fill, so the
    // ModalRun and whatever Fill refers to must live until the modal loop ends; in the tests they
    // are locals that outlast the call.
    int Run(TBaseForm *F, QPushButton *Ok, QPushButton *Cancel, const std::function<void()> &Fill)
    {
        // Queued before ShowModal because that call blocks: a zero timer fires once the modal
        // event loop is running. With F as its context object, the step is dropped if the form is
        // destroyed first.
        QTimer::singleShot(0, F, [=, this] {
            Fill();
            Ok->click();
            // Looks one event loop pass later, when an accepted OK has had the chance to close the
            // form. Without the Cancel click a refused save would leave ShowModal waiting for good
            // and hang the test.
            QTimer::singleShot(0, F, [=, this] {
                if (F->isVisible()) {
                    Stayed = true;
                    Cancel->click();
                }
            });
        });
        return F->ShowModal();
    }
};

// Common ground of the tests over the user interface: fresh rows, a started data module, a known
// current user and one host widget for the frame under test. A test that expects a message box
// installs its own AllBoxes over the one kept here.
class PeopleUi : public ::testing::Test
{
protected:
    // The order matters. The private home and the box handler are in place before any application
    // code runs, and the rows are seeded before the data module starts, so that whatever it reads
    // at start is the new data.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        unexpected = std::make_unique<AllBoxes>(IDCANCEL);
        Seed();
        objtest::StartDM();
        // Makes staff member 9301 the current user, who is also the owner of both seeded clients.
        DM->Connection()->UserInfo()->ID = 9301;
    }
    // Takes things down in reverse: the frame goes with its host while the data module it works on
    // still exists, and the box handler goes last so that a box raised during the shutdown is
    // still answered. The picker hook is global and may refer to locals of the finished test, so
    // it is cleared first.
    void TearDown() override
    {
        PersonalPickerShow = nullptr;
        host.reset();
        objtest::StopDM();
        unexpected.reset();
    }
    TbuDBConnection *Conn() { return CurrentDBConnection(); }
    // The host becomes the parent of the frame and thus its owner. Placing a second frame replaces
    // the host and deletes the first frame with it, so pointers from an earlier call must not be
    // used afterwards.
    template <class F>
    F *Place(F *Frame)
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 360);
        Frame->setParent(host.get());
        TswDataFrame::PlaceOn(Frame, host.get());
        return Frame;
    }
    // Sorted, so a comparison says which rows are listed but nothing about their order; duplicates
    // are kept. Expected lists must be written in the same QString order, for example Группов,
    // Договоров, Клиентов.
    static QStringList Column(TbuDataContainer *C, const char *Field)
    {
        QStringList out;
        for (int i = 0; i < C->Records()->Count(); ++i)
            out << C->FieldByName(QString::fromLatin1(Field))->AsString(C->Records()->At(i));
        out.sort();
        return out;
    }
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    // A box nobody expected is answered Cancel rather than waiting for a user.
    std::unique_ptr<AllBoxes> unexpected;
};

// ---------------------------------------------------------------- contact persons

class ContactPersonsUi : public PeopleUi
{
protected:
    // The mode and the ids are set between Init and Open, so they are known before the first load.
    // An id left at 0 stands for "none", which is also how a client not yet saved is played. The
    // returned frame belongs to host.
    TframeClientPersons *Open(TContactPersonsMode Mode, qint64 Client, qint64 Contract = 0, qint64 Group = 0)
    {
        auto *f = Place(new TframeClientPersons(nullptr));
        f->Init();
        f->FMode = Mode;
        f->FClientID = Client;
        f->FContractId = Contract;
        f->FServiceGroupId = Group;
        f->Open();
        f->Refresh();
        host->show();
        QApplication::processEvents();
        return f;
    }
};

// The seeded persons nest: 9303 has a client, a contract and a service group, 9302 a client and a
// contract, 9301 a client alone. Listing by client therefore gives three, by contract two and by
// service group one.
TEST_F(ContactPersonsUi, EachModeListsThePersonsOfItsObject)
{
    struct Case
    {
        const char *name;
        TContactPersonsMode mode;
        qint64 client, contract, group;
        QStringList last;
    };
    const Case cases[] = {
        {"client", cpmByClient, 9301, 0, 0, {u"Группов"_qs, u"Договоров"_qs, u"Клиентов"_qs}},
        {"contract", cpmByContract, 9301, 9301, 0, {u"Группов"_qs, u"Договоров"_qs}},
        {"service group", cpmByServiceGroup, 9301, 9301, 9301, {u"Группов"_qs}},
        {"no client yet", cpmByClient, 0, 0, 0, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeClientPersons *f = Open(row.mode, row.client, row.contract, row.group);
        EXPECT_EQ(Column(f->Container(), "last"), row.last);
        TbuDataContainer *c = f->Container();
        TbuRecord r = nullptr;
        // Conditional because not every mode lists this person. The label names the deepest link:
        // 9302 has a contract and reads Договор, while 9303 has both a contract and a service
        // group and reads Группа услуг.
        if (c->Locate(c->FieldByName(u"person_id"_qs), QVariant(qint64(9302)), r)) {
            EXPECT_EQ(c->FieldByName(u"lnk_tp_name"_qs)->AsString(r), u"Договор"_qs);
        }
        if (c->Locate(c->FieldByName(u"person_id"_qs), QVariant(qint64(9303)), r)) {
            EXPECT_EQ(c->FieldByName(u"lnk_tp_name"_qs)->AsString(r), u"Группа услуг"_qs);
        }
    }
}

// The same insert is made twice, and only FInHostTransaction differs. Alone, the save ends in a
// commit; inside a card the row stays in the open transaction, for the card to commit or roll
// back.
TEST_F(ContactPersonsUi, ANewPersonCommitsAloneButStaysInTheCardsUnitOfWork)
{
    for (const bool inHost : {false, true}) {
        SCOPED_TRACE(inHost ? "inside a card" : "alone");
        // The first pass commits its row. Left in place, it would make the count of the second
        // pass 1 where 0 is expected.
        Sql("delete from contact_persons where last_name = 'Новикова'");
        TframeClientPersons *f = Open(cpmByClient, 9301);
        f->FInHostTransaction = inHost;
        ModalRun run;
        // This hook takes the place of opening the dialog: the frame hands over its container and
        // transaction flag and goes on with the returned modal result. The editor is still the
        // real one, but the test can fill it in.
        f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
            EXPECT_EQ(InHost, inHost);
            TfrmContactPerson e(nullptr, Cont, InHost);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                EXPECT_FALSE(e.btnDelete->isVisible()) << "no delete while inserting";
                e.edLast->setText(u"Новикова"_qs);
                e.edFirst->setText(u"Нина"_qs);
                e.cbContactType->setCurrentIndex(e.cbContactType->findText(u"Бухгалтерия"_qs));
                // Called directly, so that the job title proposal does not depend on a signal from
                // the index change made in code.
                e.cbContactTypeChange();
            });
        };
        f->acNewExecute();
        EXPECT_FALSE(run.Stayed);
        // The list shows the new person in both passes, committed or not, because the container
        // works on the application's own side of the transaction.
        EXPECT_TRUE(Column(f->Container(), "last").contains(u"Новикова"_qs));
        const std::string seen = Q("select count(*) from contact_persons where last_name = 'Новикова'");
        EXPECT_EQ(seen, inHost ? "0" : "1") << "another session sees it only after a commit";
        // Either kind of open transaction counts as one here. Alone none may be left behind;
        // inside a card one must still be open, or the card would have nothing to roll back.
        EXPECT_EQ(Conn()->InTransaction() || Conn()->InWriteTransaction(), inHost);
        if (inHost) {
            // Read through the application's connection, because the row is still pending and Q
            // would not find it. The title comes from contact type 9301, whose position is Главный
            // бухгалтер.
            EXPECT_EQ(Conn()->Select(u"select position from contact_persons where last_name = 'Новикова'"_qs,
                                     QVariantList{})
                          .toString(),
                      u"Главный бухгалтер"_qs)
                << "a chosen type proposes its job title";
            // Plays the part of a cancelled card.
            Conn()->Rollback();
            EXPECT_EQ(Q("select count(*) from contact_persons where last_name = 'Новикова'"), "0");
        }
    }
}

// Person 9301 already has the title Директор, so choosing a contact type must leave it alone,
// unlike the empty title of a new person in the test above. The same editor then deletes the
// person.
TEST_F(ContactPersonsUi, TheEditorKeepsATypedJobTitleAndDeletesWithAbort)
{
    TframeClientPersons *f = Open(cpmByClient, 9301);
    TbuDataContainer *c = f->Container();
    TbuRecord r = nullptr;
    ASSERT_TRUE(c->Locate(c->FieldByName(u"person_id"_qs), QVariant(qint64(9301)), r));
    f->SetCurrentRecord(r);
    // The IDOK answer confirms the deletion question; under the fixture's Cancel the person would
    // stay.
    AllBoxes boxes(IDOK);
    f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        TfrmContactPerson e(nullptr, Cont, InHost);
        // ModalRun is not used because it would click OK. Here the Delete button itself has to
        // close the form.
        QTimer::singleShot(0, &e, [&] {
            e.cbContactType->setCurrentIndex(e.cbContactType->findText(u"Бухгалтерия"_qs));
            e.cbContactTypeChange();
            EXPECT_EQ(e.edStuff->text(), u"Директор"_qs) << "an edited title is not replaced";
            EXPECT_EQ(e.windowTitle(), u"Контактное лицо"_qs);
            e.btnDelete->click();
        });
        const int result = e.ShowModal();
        // The editor reports a deletion by mrAbort, which differs from both a save and a cancel,
        // and the frame gets it as the result of the hook.
        EXPECT_EQ(result, mrAbort);
        return result;
    };
    f->acEditExecute();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Вы действительно хотите удалить контактное лицо?"_qs);
    EXPECT_EQ(Q("select count(*) from contact_persons where person_id = 9301"), "0");
    EXPECT_FALSE(Column(f->Container(), "last").contains(u"Клиентов"_qs));
    EXPECT_FALSE(Conn()->InTransaction() || Conn()->InWriteTransaction());
}

// Only the first name is filled in, so OK is refused with a message and ModalRun cancels the form
// afterwards.
TEST_F(ContactPersonsUi, AnEmptyLastNameKeepsTheEditorOpenWithNothingWritten)
{
    TframeClientPersons *f = Open(cpmByClient, 9301);
    AllBoxes boxes(IDOK);
    ModalRun run;
    f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        TfrmContactPerson e(nullptr, Cont, InHost);
        return run.Run(&e, e.btnOk, e.btnCancel, [&] { e.edFirst->setText(u"Без фамилии"_qs); });
    };
    f->acNewExecute();
    EXPECT_TRUE(run.Stayed);
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(u"Укажите"_qs)) << bvxtest::Boxes::seen[0].Text.toStdString();
    EXPECT_EQ(Q("select count(*) from contact_persons where first_name = 'Без фамилии'"), "0");
    // The frame began an insert in the container before it showed the editor. Cancelling must end
    // that too, or the list would be left with an unfinished new record.
    EXPECT_EQ(f->Container()->UserEditMode(), uemNone);
}

// Persons entered before their client exists live in a temporary container and reach the tables
// through SaveTempContactPersons, inside a transaction that the caller starts and ends. The first
// half commits such a save; the second makes it fail and rolls it back.
TEST_F(ContactPersonsUi, PersonsCollectedBeforeTheClientAreSavedWithIt)
{
    // Seed does not remove these rows, so the statements must bear repetition: the category is
    // inserted only when its code is absent, and existing parameter types are skipped by the
    // conflict clause.
    Sql("insert into parameter_categories (category_type, name, code) select 'G', 'Контакты лиц', 'PPL_CONTACTS' "
        "where not exists (select 1 from parameter_categories where code = 'PPL_CONTACTS');"
        "insert into parameter_types (param_code, param_category_id, name) select v.c, p.param_category_id, v.c "
        "from (values ('PHONE'), ('EMAIL'), ('MOB_PHONE')) v(c), parameter_categories p where p.code = 'PPL_CONTACTS' "
        "on conflict do nothing");
    auto *f = Place(new TframeContactPersonsTemp(nullptr));
    f->Init();
    f->Open();
    TbuDataContainer *t = f->Container();
    // Writes straight into the fields and goes round the editor with its check of the last name.
    // That is what makes the incomplete second row possible.
    auto set = [t](TbuRecord R, const char *Field, const char *V) {
        t->FieldByName(QString::fromLatin1(Field))->SetAsString(R, QString::fromUtf8(V));
    };
    TbuRecord a = f->AddPerson();
    set(a, "last", "Первова");
    set(a, "first", "Полина");
    set(a, "stuff", "Юрист");
    set(a, "phone", "+7 495 000-00-01");
    set(a, "e_mail", "pervova@ppl.ru");
    TbuRecord b = f->AddPerson();
    set(b, "phone", "+7 495 000-00-02"); // no last name: not a person yet
    TbuRecord d = f->AddPerson();
    set(d, "last", "Второв");
    set(d, "mob_phone", "+7 900 000-00-03");
    host->show();
    QApplication::processEvents();
    EXPECT_EQ(t->Records()->Count(), 3) << "kept in the temporary list only";
    EXPECT_EQ(Q("select count(*) from contact_persons where last_name in ('Первова', 'Второв')"), "0");

    // The client and its persons in one transaction.
    TbuDBConnection *db = Conn();
    // Client and persons share this transaction. The client is inserted first, so that 9305 exists
    // by the time the persons refer to it.
    db->StartTransaction();
    db->Execute(u"insert into clients (client_id, code, name, begin_dt, state_id) values (9305, 'ЛЮ-5', 'Новый', '2026-02-01', 1)"_qs,
                QVariantList{}, {});
    // Three rows go in and two persons come out: the row with a phone but no last name is passed
    // over without an error, and the return value counts those saved.
    EXPECT_EQ(SaveTempContactPersons(db, t, 9305), 2);
    db->Commit();
    // Второв was given no title, so coalesce turns his null position into a dash: "Второв/-", then
    // "Первова/Юрист".
    EXPECT_EQ(Q("select string_agg(last_name || '/' || coalesce(position, '-'), ',' order by last_name) "
                "from contact_persons where client_id = 9305"),
              "Второв/-,Первова/Юрист");
    // Each filled contact field becomes a row of its own under its parameter code. Первова gives
    // EMAIL and PHONE, Второв gives MOB_PHONE; sorting by code mixes the two persons. The number
    // of the skipped row must not appear.
    EXPECT_EQ(Q("select string_agg(pc.param_code || '=' || pc.value, ',' order by pc.param_code) from person_contacts pc "
                "join contact_persons p using (person_id) where p.client_id = 9305"),
              "EMAIL=pervova@ppl.ru,MOB_PHONE=+7 900 000-00-03,PHONE=+7 495 000-00-01");

    // A contact with nowhere to be kept stops the save, and the rollback leaves nothing: this
    // database keeps no fax of a person (the schema's contact kinds are taken away for it).
    Sql("delete from parameter_types where param_code = 'FAX' and param_category_id in "
        "(select param_category_id from parameter_categories where category_type = 'K')");
    set(a, "fax", "+7 495 000-00-09");
    // The temporary list still holds its rows after the first save, so the same container serves
    // for a second client, now with a fax added to the first person.
    db->StartTransaction();
    db->Execute(u"insert into clients (client_id, code, name, begin_dt, state_id) values (9306, 'ЛЮ-6', 'Ещё', '2026-02-01', 1)"_qs,
                QVariantList{}, {});
    // The exception passes out to the caller with the transaction still open. The rollback that
    // follows removes client 9306 together with any person written before the failure.
    EXPECT_THROW(SaveTempContactPersons(db, t, 9306), std::exception);
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from contact_persons where client_id = 9306"), "0");
}

// The right is checked in two places: the list refuses to edit or delete a person flagged for the
// courier list, and the editor disables its own buttons if it is opened on one regardless.
TEST_F(ContactPersonsUi, ACourierListPersonNeedsTheCourierRight)
{
    // Flags person 9301 and registers the object with permission 0 for verb E. The old object is
    // deleted first so that the insert can be repeated, and the with clause carries the new obj_id
    // into app_sec.
    Sql("update contact_persons set courierlist = 1 where person_id = 9301;"
        "delete from app_sec_objects where obj_code = 'contact_persons:courierlist';"
        "with o as (insert into app_sec_objects (obj_code, verbs, area) values ('contact_persons:courierlist', 'E', 'ppl') "
        "returning obj_id) insert into app_sec (obj_id, verb, permission) select obj_id, 'E', 0 from o");
    // Must follow the insert, so that the rights are taken from the rows just written and not from
    // what was known before.
    TbvxPermissions::Reset();
    TframeClientPersons *f = Open(cpmByClient, 9301);
    TbuDataContainer *c = f->Container();
    // Gives nullptr when the person is not in the list, since r keeps its first value if Locate
    // finds nothing.
    auto person = [&](qint64 Id) {
        TbuRecord r = nullptr;
        c->Locate(c->FieldByName(u"person_id"_qs), QVariant(Id), r);
        return r;
    };
    EXPECT_FALSE(f->CanEdit(person(9301)));
    EXPECT_FALSE(f->CanDelete(person(9301)));
    EXPECT_TRUE(f->CanEdit(person(9302))) << "the others stay editable";
    // Opens the record for editing by hand, going past the CanEdit refusal just tested, to reach
    // the editor's own check.
    c->UserEdit(person(9301));
    {
        // The inner scope destroys the editor before UserCancel ends the edit of the record it
        // shows.
        TfrmContactPerson e(nullptr, c);
        e.show();
        QApplication::processEvents();
        EXPECT_FALSE(e.chkCourierList->isEnabled());
        EXPECT_FALSE(e.btnOk->isEnabled());
        EXPECT_FALSE(e.btnDelete->isEnabled());
        e.hide();
    }
    c->UserCancel();
    // Seed does not touch app_sec_objects, so the restriction has to be removed here and the
    // rights dropped again, or later tests would run with it.
    Sql("delete from app_sec_objects where obj_code = 'contact_persons:courierlist'");
    TbvxPermissions::Reset();
}

TEST_F(ContactPersonsUi, ContactPersonsShot)
{
    TframeClientPersons *f = Open(cpmByClient, 9301);
    bvxtest::SaveShot(host.get(), u"contact_persons_list"_qs);
    TbuDataContainer *c = f->Container();
    TbuRecord r = nullptr;
    ASSERT_TRUE(c->Locate(c->FieldByName(u"person_id"_qs), QVariant(qint64(9302)), r));
    c->UserEdit(r);
    TfrmContactPerson e(nullptr, c);
    e.show();
    QApplication::processEvents();
    // The title follows the person's link: 9302 hangs on a contract, whereas 9301, linked to the
    // client alone, is titled Контактное лицо.
    EXPECT_EQ(e.windowTitle(), u"Контактное лицо договора"_qs);
    EXPECT_EQ(e.edLast->text(), u"Договоров"_qs);
    bvxtest::SaveShot(&e, u"contact_person_editor"_qs);
    e.hide();
    c->UserCancel();
}

// ---------------------------------------------------------------- web users

TEST(WWWUserMessages, LengthMessagesTakeTheDeclensionOfTheMinimum)
{
    struct Case
    {
        const char *what;
        int min;
        const char *text;
    };
    // After "не менее" the noun is символа when the number ends in 1 and символов otherwise,
    // except that numbers ending in 11 take символов. So 1 and 21 give символа, and 5 and 11 give
    // символов. The case of 111 shows that the last two digits decide, not equality with 11.
    const Case cases[] = {
        {"пароля", 5, "Длина пароля должна быть не менее 5 символов!"},
        {"пароля", 21, "Длина пароля должна быть не менее 21 символа!"},
        {"логина", 1, "Длина логина должна быть не менее 1 символа!"},
        {"логина", 11, "Длина логина должна быть не менее 11 символов!"},
        {"логина", 111, "Длина логина должна быть не менее 111 символов!"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TfrmWWWUser::LengthMessage(QString::fromUtf8(row.what), row.min), QString::fromUtf8(row.text));
    }
}

class WWWUsersUi : public PeopleUi
{
protected:
    // Unlike the contact persons frame, this one takes its mode and id through Preload before
    // Init. The id is that of the object the mode names, or 0 for the list of all logins.
    TframeWWWUsers *Open(TWebUsersMode Mode, qint64 Id)
    {
        auto *f = Place(new TframeWWWUsers(nullptr));
        f->Preload(Mode, Id);
        f->Init();
        f->Open();
        host->show();
        QApplication::processEvents();
        return f;
    }
    // Returns nullptr when the login is not listed, because r is left as it was.
    TbuRecord Login(TframeWWWUsers *F, const char *Login)
    {
        TbuRecord r = nullptr;
        F->Container()->Locate(F->Container()->FieldByName(u"login"_qs), QVariant(QString::fromLatin1(Login)), r);
        return r;
    }
};

// All four cases run on one frame, so a refused and cancelled insert must also leave the list fit
// for the next one. The first three are refused; the last is saved and examined after the loop.
TEST_F(WWWUsersUi, ANewLoginNeedsAPasswordLongEnoughAndKeepsOnlyItsDigest)
{
    TframeWWWUsers *f = Open(wuByClient, 9301);
    AllBoxes boxes(IDOK);
    struct Case
    {
        const char *name, *login, *password;
        const char *refusal; // start of the message, empty when saved
    };
    // The lengths sit just under the minimum of 5: "abcd" has 4 characters and "ppl" has 3. The
    // short login comes with a password that is long enough, so its refusal can only be about the
    // login.
    const Case cases[] = {
        {"no password", "ppl_new", nullptr, "Укажите \"Пароль\""},
        {"short password", "ppl_new", "abcd", "Длина пароля должна быть не менее 5 символов!"},
        {"short login", "ppl", "abcdef", "Длина логина должна быть не менее 5 символов!"},
        {"saved, blanks of the password kept", "  ppl_new  ", " pass word ", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The checks read the first box seen, so those of the previous case must go first.
        bvxtest::Boxes::seen.clear();
        ModalRun run;
        f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
            TfrmWWWUser e(nullptr, Cont, InHost);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                EXPECT_TRUE(e.edPass->text().isEmpty());
                EXPECT_EQ(e.edPass->echoMode(), QLineEdit::Password);
                // Typed key by key into the focused field and not set by setText, so that the
                // editor reacts as it does to a user: the name is left untouched here, yet is
                // expected to end up equal to the login.
                e.edLogin->setFocus();
                QTest::keyClicks(e.edLogin, QString::fromLatin1(row.login));
                e.edMail->setText(u"new@ppl.ru"_qs);
                // A null password leaves the field untouched, which is the case of a user who
                // typed none.
                if (row.password)
                    e.edPass->setText(QString::fromLatin1(row.password));
            });
        };
        f->acNewExecute();
        EXPECT_EQ(run.Stayed, *row.refusal != 0)
            << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen[0].Text.toStdString());
        if (*row.refusal) {
            ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
            EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QString::fromUtf8(row.refusal)))
                << bvxtest::Boxes::seen[0].Text.toStdString();
            EXPECT_EQ(Q("select count(*) from www_users where login like 'ppl_new%'"), "0");
        }
    }
    // One boolean covers four conditions, so "t" means that all of them hold. Blanks are treated
    // in two ways: those around the login are trimmed, while those in the password are part of
    // what is hashed. The plain_password column stays null.
    EXPECT_EQ(Q("select password = md5(' pass word ') and plain_password is null and client_id = 9301 and fio = 'ppl_new' "
                "from www_users where login = 'ppl_new'"),
              "t")
        << "login trimmed, the name follows the login, the password hashed as typed";
    EXPECT_FALSE(Conn()->InTransaction() || Conn()->InWriteTransaction());
}

TEST_F(WWWUsersUi, InsideACardALoginWaitsForTheCardsSave)
{
    TframeWWWUsers *f = Open(wuByClient, 9301);
    f->FInHostTransaction = true;
    ModalRun run;
    f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        TfrmWWWUser e(nullptr, Cont, InHost);
        return run.Run(&e, e.btnOk, e.btnCancel, [&] {
            e.edLogin->setText(u"ppl_card"_qs);
            e.edFIO->setText(u"Из карточки"_qs);
            e.edMail->setText(u"card@ppl.ru"_qs);
            e.edPass->setText(u"Card-pass1"_qs);
        });
    };
    f->acNewExecute();
    EXPECT_FALSE(run.Stayed);
    EXPECT_TRUE(Column(f->Container(), "login").contains(u"ppl_card"_qs));
    EXPECT_EQ(Q("select count(*) from www_users where login = 'ppl_card'"), "0") << "not committed by the editor";
    // Makes sure there is an open transaction before the rollback, which stands for the card's
    // Cancel.
    ASSERT_TRUE(Conn()->InTransaction() || Conn()->InWriteTransaction());
    Conn()->Rollback();
    EXPECT_EQ(Q("select count(*) from www_users where login = 'ppl_card'"), "0") << "a cancelled card leaves none";
}

// Two edits of one row: first the name alone, then the login alone. Neither touches the password
// field.
TEST_F(WWWUsersUi, EditingWithoutTouchingThePasswordKeepsItsDigest)
{
    TframeWWWUsers *f = Open(wuByClient, 9301);
    f->SetCurrentRecord(Login(f, "ppl_client"));
    ModalRun run;
    f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        TfrmWWWUser e(nullptr, Cont, InHost);
        return run.Run(&e, e.btnOk, e.btnCancel, [&] {
            // Only a digest is stored, so the field shows a fixed mask in place of the password.
            // FPasswordChanged staying false is what tells this mask from typed text; if the mask
            // were saved as a password, the digest check below would fail.
            EXPECT_EQ(e.edPass->text(), u"*****"_qs);
            EXPECT_FALSE(e.FPasswordChanged);
            e.edFIO->setText(u"Люди-1, бухгалтерия"_qs);
        });
    };
    f->acEditExecute();
    EXPECT_FALSE(run.Stayed);
    // The cast to text spells the boolean as true; without it the same comparison would read t, as
    // in the test of a new login.
    EXPECT_EQ(Q("select fio || ':' || (password = md5('Secret-1'))::text from www_users where login = 'ppl_client'"),
              "Люди-1, бухгалтерия:true");

    // A renamed login is the same row under its new name.
    f->SetCurrentRecord(Login(f, "ppl_client"));
    ModalRun rename;
    f->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        TfrmWWWUser e(nullptr, Cont, InHost);
        return rename.Run(&e, e.btnOk, e.btnCancel, [&] { e.edLogin->setText(u"ppl_client_new"_qs); });
    };
    f->acEditExecute();
    EXPECT_FALSE(rename.Stayed);
    // The aggregate joins every matching login, so a single name shows that the old row is gone
    // and no copy was added beside it.
    EXPECT_EQ(Q("select string_agg(login, ',') from www_users where login like 'ppl_client%'"), "ppl_client_new");
    EXPECT_EQ(Column(f->Container(), "login"), QStringList{u"ppl_client_new"_qs});
}

TEST_F(WWWUsersUi, AResetStoresTheDigestOfTheResetValueAndAnEmptyOneIsRefused)
{
    TframeWWWUsers *f = Open(wuByClient, 9301);
    f->SetCurrentRecord(Login(f, "ppl_client"));
    AllBoxes boxes(IDOK);
    // Seed has removed the parameter from the table; this drops a value still held from before, so
    // that the reset really finds none.
    TbvxGlobalParams::Reset();
    // Without a reset value the command throws and the old digest stays. Otherwise users could be
    // left with a password nobody set.
    EXPECT_THROW(f->acResetPasswordExecute(), std::exception);
    EXPECT_EQ(Q("select (password = md5('Secret-1'))::text from www_users where login = 'ppl_client'"), "true");
    Sql("insert into global_params (param_code, value) values ('www_users_password_on_reset', 'Reset-1')");
    // Needed again after the insert, since the lookup just made found no value.
    TbvxGlobalParams::Reset();
    f->SetCurrentRecord(Login(f, "ppl_client"));
    f->acResetPasswordExecute();
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Сбросить пароль?"_qs);
    EXPECT_EQ(Q("select (password = md5('Reset-1'))::text from www_users where login = 'ppl_client'"), "true");
    EXPECT_FALSE(Conn()->InTransaction() || Conn()->InWriteTransaction());
}

TEST_F(WWWUsersUi, TheReminderOffersTheAddressesOnFileAndRecordsTheRequest)
{
    TbuDataContainer *remind = C("www_users_remind");
    // Loads just the reminder row of the wire login, which was seeded with a mobile number and no
    // e-mail.
    remind->SQLCheckUp(true, true, u"login = 'ppl_wire'"_qs);
    ASSERT_EQ(remind->Records()->Count(), 1);
    TbuRecord r = remind->Records()->At(0);
    AllBoxes boxes(IDOK);
    {
        TfrmWwwRemindPwd d(nullptr, remind, r);
        EXPECT_FALSE(d.chkEMail->isChecked()) << "no e-mail on file";
        EXPECT_TRUE(d.chkPhone->isChecked());
        EXPECT_TRUE(d.edLogin->isReadOnly());
        ModalRun run;
        // The phone was the one way on file, so clearing it leaves neither way to send, and OK is
        // refused with a single message.
        run.Run(&d, d.btOK, d.btCancel, [&] { d.edPhone->clear(); });
        EXPECT_TRUE(run.Stayed);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Выберите способ: E-mail или SMS"_qs);
    }
    bvxtest::Boxes::seen.clear();
    // A new dialog on the same record offers the phone again: what was cleared in the first one
    // was not kept. Accepted unchanged, it must succeed.
    TfrmWwwRemindPwd d(nullptr, remind, r);
    ModalRun run;
    EXPECT_EQ(run.Run(&d, d.btOK, d.btCancel, [] {}), mrOk)
        << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen[0].Text.toStdString());
    // The e-mail of the request stays null and shows as a dash before the phone. Seed empties the
    // request table, so this row comes from the second dialog; the refused first one would have
    // added another.
    EXPECT_EQ(Q("select coalesce(r.email, '-') || ' ' || r.phone from www_remind_requests r "
                "join www_users w using (www_user_id) where w.login = 'ppl_wire'"),
              "- +79990001122");
}

// A list across all owners has no object to give a new login to, so New is hidden, and the column
// naming the kind of owner is shown instead. In the list of one client it is the other way round
// for that column.
TEST_F(WWWUsersUi, TheListOfEveryLoginGoesToTheOwnersButCreatesNone)
{
    TframeWWWUsers *f = Open(wuAll, 0);
    EXPECT_FALSE(f->CanNew());
    EXPECT_FALSE(f->acNew->isVisible());
    EXPECT_TRUE(f->Container()->FieldByName(u"lnk_tp_name"_qs)->Visible());
    QList<TGoToRec> went;
    f->OnGoTo = [&](const TGoToRec &R) { went << R; };
    f->SetCurrentRecord(Login(f, "ppl_wire"));
    EXPECT_EQ(f->FirstGoTo(), f->acGoToWire);
    // Update runs before execute because it fits the command to the focused login, as its changed
    // text shows.
    f->acGoTo->OnUpdate(f->acGoTo);
    EXPECT_EQ(f->acGoTo->text(), u"Перейти к ресурсу"_qs);
    f->acGoTo->OnExecute(f->acGoTo);
    // One command makes two jumps, first to the client and then to the resource within it. The
    // login row holds a wire id but no client id, so the client is reached through wire, service
    // group and contract.
    ASSERT_EQ(went.size(), 2);
    EXPECT_EQ(went[0].Obj + u':' + went[0].Id, u"c:9301"_qs) << "the client first";
    EXPECT_EQ(went[1].Obj + u':' + went[1].Id, u"w:9301"_qs);
    TbuRecord wire = Login(f, "ppl_wire");
    ASSERT_TRUE(wire);
    EXPECT_EQ(f->Container()->FieldByName(u"lnk_tp"_qs)->AsInt64(wire), 4);
    EXPECT_EQ(f->Container()->FieldByName(u"lnk_tp_name"_qs)->AsString(wire), u"Ресурс"_qs);

    // Replaces the host and deletes the first frame, so neither f nor its records may be used
    // below this point.
    TframeWWWUsers *own = Open(wuByClient, 9301);
    EXPECT_FALSE(own->Container()->FieldByName(u"lnk_tp_name"_qs)->Visible());
    // The login of wire 9301 is not listed, although the wire belongs to this client: the mode
    // takes logins given to the client itself.
    EXPECT_EQ(Column(own->Container(), "login"), QStringList{u"ppl_client"_qs});
}

TEST_F(WWWUsersUi, WebUsersShot)
{
    TframeWWWUsers *f = Open(wuAll, 0);
    host->resize(1500, 320);
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"web_users_list"_qs);
    // From here on f is a dangling pointer, since placing the second frame deleted the first.
    TframeWWWUsers *own = Open(wuByClient, 9301);
    own->SetCurrentRecord(Login(own, "ppl_client"));
    TbuDataContainer *c = own->Container();
    c->UserEdit(own->CurrentRecord());
    TfrmWWWUser e(nullptr, c);
    e.show();
    QApplication::processEvents();
    EXPECT_EQ(e.edLogin->text(), u"ppl_client"_qs);
    bvxtest::SaveShot(&e, u"web_user_editor"_qs);
    e.hide();
    c->UserCancel();
    Q_UNUSED(f);
}

// ---------------------------------------------------------------- staff lists and the picker

TEST_F(PeopleUi, StaffListsHideDismissedStaffButTheChosenOne)
{
    // Brings the staff container up to date first, because the fill routines below are handed no
    // connection or container.
    C("personal")->SQLCheckUp(false, true);
    struct Case
    {
        const char *name;
        qint64 staff, group;
        bool withFired;
        QStringList names;
        // Either -1, when nothing is chosen, or -2 for "wherever the chosen member stands". The
        // exact position cannot be fixed, as the database may hold other staff besides the seeded
        // ones.
        int index;
    };
    // Leaves out staff from outside the seeded range but keeps the order, which is part of what is
    // tested here; Column would sort it away.
    auto ours = [](const QList<TPersonalItem> &Items) {
        QStringList out;
        for (const TPersonalItem &i : Items)
            if (i.Id >= 9301 && i.Id <= 9399)
                out << i.Name;
        return out;
    };
    // Dismissed staff follow the active ones: Ветров stands after Громова although his name sorts
    // before hers. Without withFired he appears when he is the chosen one. Group 9301 takes
    // Антонова and Ветров by their main group and Борисов by his additional one, and leaves out
    // Громова, who is in none.
    const Case cases[] = {
        {"active only", 0, 0, false, {u"Антонова А.П."_qs, u"Борисов Б."_qs, u"Громова Г."_qs}, -1},
        {"a chosen dismissed member is listed", 9303, 0, false,
         {u"Антонова А.П."_qs, u"Борисов Б."_qs, u"Громова Г."_qs, u"Ветров В."_qs}, -2},
        {"dismissed last, the chosen one once", 9302, 0, true,
         {u"Антонова А.П."_qs, u"Борисов Б."_qs, u"Громова Г."_qs, u"Ветров В."_qs}, -2},
        {"a group: main or additional members", 0, 9301, true, {u"Антонова А.П."_qs, u"Борисов Б."_qs, u"Ветров В."_qs}, -1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QList<TPersonalItem> items;
        const int at = FillPersonalStrings(items, row.staff, row.group, 0, row.withFired);
        EXPECT_EQ(ours(items), row.names);
        if (row.index == -1)
            EXPECT_EQ(at, -1);
        else
            ASSERT_TRUE(at >= 0 && items[at].Id == row.staff);
    }
    QList<TPersonalItem> groups;
    // Reads groups by reference, so each call reflects the latest fill.
    auto groupNames = [&] {
        QStringList out;
        for (const TPersonalItem &i : groups)
            if (i.Id >= 9301 && i.Id <= 9399)
                out << i.Name;
        return out;
    };
    EXPECT_EQ(FillPersonalGroupStrings(groups, 0), -1);
    EXPECT_EQ(groupNames(), QStringList{u"Продажи"_qs}) << "a group without members is left out";
    // The empty group appears once it is the chosen one. Продажи is still listed a single time, so
    // a fill replaces the list and does not append to it.
    EXPECT_GE(FillPersonalGroupStrings(groups, 9302), 0);
    EXPECT_EQ(groupNames(), (QStringList{u"Продажи"_qs, u"Пустая группа"_qs}));

    QComboBox combo;
    InitPersonalComboDraw(&combo);
    const int sel = FillPersonalCombo(&combo, 9303, 0, 0, false);
    EXPECT_EQ(combo.currentIndex(), sel);
    // Being dismissed does not unselect the member: the combo must go on showing who was chosen
    // earlier. An active member and the id 0, standing for nobody, are not marked.
    EXPECT_TRUE(PersonalItemDisabled(combo.itemData(sel))) << "drawn greyed, still selected";
    EXPECT_FALSE(PersonalItemDisabled(QVariant::fromValue<qlonglong>(9301)));
    EXPECT_FALSE(PersonalItemDisabled(QVariant::fromValue<qlonglong>(0)));
}

TEST_F(PeopleUi, ThePickerOffersEverybodyButTheChosenAndEmptiesItsListOnLoad)
{
    Sql("select 1");
    // Plants a committed row through the application's own connection, as an earlier use of the
    // picker might have left.
    Conn()->Execute(u"insert into personal_tmp (personal_id) values (9304)"_qs, QVariantList{}, {});
    Conn()->Commit();
    auto *f = Place(new TframeSelectPersonal(nullptr));
    // Dismissed staff are switched on below, so 9303 is kept out by this list and not by his
    // dismissal. That leaves 9304 as the one seeded member on offer.
    f->FIgnoredIDs = {9301, 9302, 9303};
    f->FShowFired = true;
    f->Init();
    f->Open();
    host->show();
    QApplication::processEvents();
    QStringList ours;
    for (qint64 id : f->ListedIDs())
        if (id >= 9301 && id <= 9399)
            ours << QString::number(id);
    EXPECT_EQ(ours, QStringList{u"9304"_qs}) << "the earlier rows of personal_tmp are gone";
    EXPECT_FALSE(f->acNew->isVisible());
    EXPECT_FALSE(Conn()->InTransaction() || Conn()->InWriteTransaction()) << "alone, the list is committed";
    bvxtest::SaveShot(host.get(), u"staff_picker"_qs);
}

// "Отправить E-mail..." writes to the focused staff member's address; without one it is off.
TEST_F(PeopleUi, TheStaffListSendsMailToTheFocusedMembersAddress)
{
    // The blanks around the address are there on purpose: the command is expected to pass it on
    // trimmed.
    Sql("update personal set email = ' anna@ppl.ru ' where personal_id = 9301");
    auto *f = Place(new TframePersonal(nullptr));
    f->Init();
    f->Open();
    f->Refresh();
    host->show();
    QApplication::processEvents();
    ASSERT_TRUE(f->acSendEmail->isVisible());
    // Focuses the row with this id and then has the action work out its state anew, so that
    // isEnabled speaks of the newly focused member.
    auto focus = [&](qint64 AId) {
        TbuDataContainer *c = f->Container();
        for (int i = 0; i < c->Records()->Count(); ++i)
            if (c->FieldByName(u"personal_id"_qs)->AsInt64(c->Records()->At(i)) == AId)
                f->SetCurrentRecord(c->Records()->At(i));
        f->acSendEmail->Update();
    };
    QStringList sent;
    // SendEmailShow gives access to a shared hook that can be assigned. This is a copy of the real
    // one, put back later, since the recorder set next refers to a local list.
    const auto keep = TframePersonal::SendEmailShow();
    TframePersonal::SendEmailShow() = [&](QWidget *, const QString &AAddress) { sent << AAddress; };
    focus(9302);
    EXPECT_FALSE(f->acSendEmail->isEnabled()) << "no address on file";
    // Executing the disabled action must do nothing; the single address expected in sent below
    // proves it.
    f->acSendEmail->Execute();
    focus(9301);
    ASSERT_TRUE(f->acSendEmail->isEnabled());
    f->acSendEmail->Execute();
    EXPECT_EQ(sent, QStringList{u"anna@ppl.ru"_qs});

    // The real command opens the mail dialog addressed to her.
    TframePersonal::SendEmailShow() = keep;
    QString shownTo;
    // Queued first because the command blocks while the mail dialog is up. The step finds the
    // dialog among the top level windows, reads the address and closes it, which lets Execute
    // return.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *mail = qobject_cast<TfrmMail *>(w); mail && w->isVisible()) {
                shownTo = mail->Address();
                mail->SetModalResult(mrCancel);
            }
    });
    f->acSendEmail->Execute();
    EXPECT_EQ(shownTo, u"anna@ppl.ru"_qs);
}

TEST_F(PeopleUi, StaffPickerShot)
{
    // Starts with one id, so that the empty list at the end shows the call cleared it and did not
    // merely leave it alone.
    QList<qint64> ids{9301};
    // Runs inside the picker's modal loop, as the caller has no pointer to the dialog; it takes
    // the shot and then closes the form with a cancel.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TswDataForm *>(w); form && w->isVisible()) {
                bvxtest::SaveShot(form, u"staff_picker_dialog"_qs);
                form->SetModalResult(mrCancel);
            }
    });
    EXPECT_EQ(SelectPersonal(nullptr, ids), mrCancel);
    EXPECT_TRUE(ids.isEmpty()) << "a cancelled picker chooses nobody";
}

// ---------------------------------------------------------------- the card's staff access

class StaffAccessUi : public PeopleUi
{
protected:
    // Puts the client's record into edit mode before the card is built on it, and shows the card
    // without a modal loop so that the test can work with it step by step. End it through Cancel,
    // so that its open edit is closed. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    std::unique_ptr<TfrmClient> Card(qint64 Client)
    {
        TbuDataContainer *cl = C("clients");
        TbuRecord r = nullptr;
        EXPECT_TRUE(cl->SQLFindRecord(QVariant(Client), r, true));
        cl->UserEdit(r);
        auto card = std::make_unique<TfrmClient>(nullptr, cl);
        card->show();
        QApplication::processEvents();
        return card;
    }
    // The card was shown without a modal loop, so it is hidden and shown again modally, with the
    // click on Cancel queued beforehand. It then closes the way it does for a user, and whatever
    // is pending is rolled back.
    void Cancel(TfrmClient *Card)
    {
        QTimer::singleShot(0, Card, [Card] { Card->btnCancel->click(); });
        Card->hide();
        Card->ShowModal();
    }
    // Sorts a copy, so that lists compare without regard to order. It filters nothing, unlike the
    // lambda of the same name in the staff list test.
    static QList<qint64> Ours(QList<qint64> Ids)
    {
        std::sort(Ids.begin(), Ids.end());
        return Ids;
    }
};

TEST_F(StaffAccessUi, TheTwoModesListWhoMaySeeTheClient)
{
    struct Case
    {
        const char *name;
        qint64 client;
        bool custom;
        QList<qint64> listed;
        bool openForAll;
    };
    // Client 9301 is in an open group, so group mode lists nobody and shows the note instead. Its
    // individual list is the owner 9301 plus 9302 from personal_clients. Client 9302 is in a
    // private group: 9302 is responsible for it and 9304 is attached to it, while the owner 9301
    // is not listed in this mode.
    const Case cases[] = {
        {"group mode, the group open to all", 9301, false, {}, true},
        {"individual list: the owner and the listed", 9301, true, {9301, 9302}, false},
        {"group mode, a closed group: its responsible and its staff", 9302, false, {9302, 9304}, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto card = Card(row.client);
        ASSERT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsPrivacy)))
            << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString());
        // The page must be the current one, as isVisible is false for a label on a hidden tab
        // whatever its own state.
        card->PageControl->setCurrentWidget(card->tsPrivacy);
        (row.custom ? card->rbPrivacyCustom : card->rbPrivacyClientGroup)->setChecked(true);
        QApplication::processEvents();
        EXPECT_EQ(Ours(card->AccessList()), row.listed);
        EXPECT_EQ(card->StaffAccess()->lblClientGroupPrivacyForAll->isVisible(), row.openForAll);
        // Runs the update handler directly, so that the state of the button reflects the mode just
        // chosen.
        card->framePersonal1->acNew->OnUpdate(card->framePersonal1->acNew);
        EXPECT_EQ(card->framePersonal1->acNew->isEnabled(), row.custom) << "adding only to an individual list";
        Cancel(card.get());
    }
}

TEST_F(StaffAccessUi, RemovingTheOwnerIsRefusedWhileTheOthersGo)
{
    auto card = Card(9301);
    card->rbPrivacyCustom->setChecked(true);
    QApplication::processEvents();
    AllBoxes boxes(IDOK);
    // Both are removed in one call: 9302 goes, while the owner is refused with a single message
    // and does not stop the rest.
    card->StaffAccess()->RemovePersonal({9301, 9302});
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Владелец клиента всегда имеет к нему доступ."_qs);
    EXPECT_EQ(card->AccessList(), QList<qint64>{9301}) << "the owner is always listed";
    // The one row is that of 9302. The owner has none in personal_clients and gets into the list
    // through the client itself.
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9301"), "1") << "nothing committed yet";
    Cancel(card.get());
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9301"), "1") << "Cancel keeps the old list";
}

TEST_F(StaffAccessUi, StaffAddedThroughThePickerGoWithTheCardsSaveOrCancel)
{
    QList<qint64> offeredWithout;
    // Replaces the picker dialog. Ids works both ways: it comes in with the staff to leave out and
    // goes back with those chosen. The hook is global and refers to a local list, so TearDown
    // clears it.
    PersonalPickerShow = [&](QWidget *, QList<qint64> &Ids, bool InHost) {
        EXPECT_TRUE(InHost);
        offeredWithout = Ids;
        Ids = {9304};
        return mrOk;
    };
    // The cancelled pass comes first and must leave the rows as seeded; the saved pass then starts
    // from the same state.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        auto card = Card(9301);
        card->rbPrivacyCustom->setChecked(true);
        QApplication::processEvents();
        card->StaffAccess()->framePersonal1acNewExecute();
        EXPECT_EQ(Ours(offeredWithout), (QList<qint64>{9301, 9302})) << "the listed staff are left out";
        EXPECT_EQ(Ours(card->AccessList()), (QList<qint64>{9301, 9302, 9304}));
        if (save) {
            card->PageControl->setCurrentWidget(card->tsPrivacy);
            QApplication::processEvents();
            bvxtest::SaveShot(card.get(), u"client_card_staff_access"_qs);
            card->SaveData();
            // The data is already saved, so this just closes the card; the checks below show that
            // the saved rows survive it.
            Cancel(card.get());
        } else {
            Cancel(card.get());
        }
        EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9301 and personal_id = 9304"), save ? "1" : "0");
        // Choosing the individual list is itself part of the save: it sets the client's private
        // flag to 1, and a cancelled card leaves it at 0.
        EXPECT_EQ(Q("select private from clients where client_id = 9301"), save ? "1" : "0");
    }
}

// A person needs a client to belong to, so adding one on an unsaved card asks to create the client
// first. That client is committed on its own, while the person waits for the card.
TEST_F(StaffAccessUi, APersonOfANewClientFirstCreatesItAndACancelledCardLeavesNoPerson)
{
    TbuDataContainer *cl = C("clients");
    AllBoxes boxes(IDCANCEL);
    cl->UserInsert();
    auto card = std::make_unique<TfrmClient>(nullptr, cl);
    card->show();
    QApplication::processEvents();
    ASSERT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsPersons)));
    EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsPrivacy)));
    int shown = 0;
    card->frameClientPersons->ShowEditor = [&](TbuDataContainer *Cont, bool InHost) {
        ++shown;
        EXPECT_TRUE(InHost);
        // The new record already carries the id of the client saved a moment before, so the editor
        // opens on a valid link.
        EXPECT_EQ(Cont->FieldByName(u"client_id"_qs)->AsInt64(Cont->UserNewRecord()), card->ClientID());
        TfrmContactPerson e(nullptr, Cont, InHost);
        ModalRun run;
        return run.Run(&e, e.btnOk, e.btnCancel, [&] { e.edLast->setText(u"Новенький"_qs); });
    };
    card->frameClientPersons->acNewExecute();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Эта операция создаст клиента в БД.\r\nПродолжить?"_qs);
    EXPECT_EQ(shown, 0) << "declined: nothing created, no editor";

    // The same guard stays installed and just changes its answer, so the question is now accepted.
    bvxtest::Boxes::answer = IDOK;
    // Filled in only now, because this second attempt really saves the client.
    card->edCode->setText(u"ЛЮ-Новый"_qs);
    card->cbState->setCurrentIndex(card->cbState->findText(u"Активен"_qs));
    card->frameClientPersons->acNewExecute();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(card->IsNew()) << "the client was saved first";
    // Visible to another session, so the client is committed, while the next check finds the
    // person still pending.
    EXPECT_EQ(Q("select count(*) from clients where code = 'ЛЮ-Новый'"), "1");
    EXPECT_EQ(Q("select count(*) from contact_persons where last_name = 'Новенький'"), "0") << "not committed";
    card->PageControl->setCurrentWidget(card->tsPersons);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"client_card_persons"_qs);
    // Rolls back the card's pending work, and the person goes with it.
    Cancel(card.get());
    EXPECT_EQ(Q("select count(*) from contact_persons where last_name = 'Новенький'"), "0");
}

} // namespace
