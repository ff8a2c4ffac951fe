// The commands of the client list over the demo database: a client made through the card joins
// the result as the current row, an edit copies the card's values into the row, a delete takes
// every row of the client away, and the captions and enabled states follow the rights.
#include "clientcard/client_card.h"
#include "clientcard/data/client_card_statements.h"
#include "clientcard/client_groups_tree.h"
#include "clientcard/client_list_frame.h"
#include "clientcard/client_templates.h"
#include "clientcard/contact_person.h"
#include "clientcard/notes_frame.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/search_entity_editors.h"

#include "client_search_fixture.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/entity_search_frame.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/auto_edit.h"

#include "message_boxes.h"
#include "shots.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>

#include <memory>

namespace {

using bvxtest::connectTestDb;
using bvxtest::scalar;

// Each test drives the commands of a live TframeClientList and judges them twice: by the rows the
// list holds in dcSearch() and by what the database returns to Q(). The frame's published ids are
// collected too. Modal cards would block Execute(), so a timer that answers them has to be started
// first.
class ClientListCommands : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test adds, edits and deletes the same demo clients: it begins from the template.
        bvxtest::renewTestDatabase();
        // The base fixture comes after the database is renewed and before anything that uses it.
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the set-up here would carry on over a half-made fixture.
        if (HasFatalFailure())
            return;
        // Written before the frame is created and opened, so the value is in place for it. The
        // tests read the result straight after Search() returns.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        // The client card's own classes: the list, the card and what the card opens.
        RegisterClientSearchClasses();
        RegisterClientObjectsClasses();
        RegisterClientGroupClasses();
        RegisterNotesClasses();
        RegisterPeopleClasses();
        RegisterClientTemplatesClasses();
        InstallClientCardStatements();
        // A connection of the test's own, beside the one of the application. Under PostgreSQL it
        // sees only what the application has committed.
        db = connectTestDb();
        frame = std::make_unique<TframeClientList>(nullptr);
        frame->resize(360, 640);
        frame->Init();
        frame->Open();
        ASSERT_TRUE(frame->DataLoaded());
        frame->OnClickOrDblClick = [this](qint64 Id, bool) { published.append(Id); };
    }
    // Runs even when SetUp stopped early, hence the check of frame. The frame is closed, finished
    // and destroyed before the connection and the base fixture go.
    void TearDown() override
    {
        if (frame) {
            frame->Close();
            frame->Done();
            frame.reset();
        }
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Puts in the flags and the text first and then starts the search directly, with no key press
    // or button.
    void Search(const QString &Flags, const QString &Text)
    {
        frame->SetSearchFlags(Flags);
        frame->edSearch->setEditText(Text);
        frame->RunSearch({});
    }
    // Looks the field up by name on each call and holds no pointer between calls. The names must
    // be Latin-1.
    TbuField *F(const char *Name) { return frame->dcSearch()->FieldByName(QString::fromLatin1(Name)); }
    // Counts the client's own row and its object rows alike, since both carry client_id. It walks
    // the records of the container, not the nodes of the tree.
    int RowsOf(qint64 ClientID)
    {
        int n = 0;
        for (TbuRecord r : *frame->dcSearch()->Records())
            if (F("client_id")->AsInt64(r) == ClientID)
                ++n;
        return n;
    }
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    // Makes sure the object exists, then adds a row with permission 0 for the verb:
    // Deny("services", 'E') stores the id of services, 'E' and 0. The name is pasted into the SQL,
    // so it must hold no quote. The row names no user or group.
    void Deny(const char *Object, char Verb)
    {
        const std::string obj = Object;
        bvxtest::exec(db.get(), "insert into app_sec_objects (obj_code) values ('" + obj + "') on conflict do nothing");
        bvxtest::exec(db.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, '" + std::string(1, Verb)
                                    + "', 0 from app_sec_objects where obj_code = '" + obj + "'");
        // Has to follow the inserts, so that rights are worked out from the new rows at the next
        // check.
        TbvxPermissions::Reset();
    }
    // Answers the card that the command shows modally, once it shows: fills the code and
    // presses OK. Polls, since other local loops may run before the card's own.
    static void AnswerCard(const QString &Code)
    {
        auto *poll = new QTimer(qApp);
        // Shared by the copies of the lambda, so the count lasts from tick to tick. With a tick
        // every 20 ms, the 251st one without a card ends the polling after about five seconds.
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, Code] {
            TfrmClient *card = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<TfrmClient *>(w); c && c->isVisible() && c->IsModal())
                    card = c;
            if (!card) {
                if (++*tries > 250)
                    poll->deleteLater();
                return;
            }
            // Stopped before the click below, since saving may run an event loop in which another
            // tick would answer the card again. The timer is deleted later because this code is
            // running inside its own signal.
            poll->stop();
            poll->deleteLater();
            card->edCode->setText(Code);
            // setText() moves no focus, so the handler for leaving the field is called by hand.
            card->edCodeExit();
            // Any real state: the first item is the empty choice.
            card->cbState->setCurrentIndex(card->cbState->count() - 1);
            // Becomes null by itself if the card is destroyed, which lets the delayed check below
            // run after the card is gone.
            QPointer<TfrmClient> open(card);
            card->btnOk->click();
            // A card that refused to save would wait for ever: cancel it so the test fails.
            QTimer::singleShot(1000, qApp, [open] {
                if (open && open->isVisible())
                    open->btnCancel->click();
            });
        });
        poll->start(20);
    }
    bvxtest::PGconnPtr db;
    std::unique_ptr<TframeClientList> frame;
    // Filled by the callback set in SetUp, which holds a pointer to the fixture. Members are
    // destroyed in reverse order, so this list would go before the frame; TearDown avoids that by
    // resetting the frame first.
    QList<qint64> published;
};

TEST_F(ClientListCommands, ANewClientFromTheCardBecomesTheCurrentRow)
{
    // The new client's code does not contain this text, so the extra row counted below has to come
    // from the command and not from the search finding it.
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    const int before = frame->dcSearch()->Records()->RecordCount();
    // The tests call the update themselves before they read an enabled state, a visibility or a
    // caption.
    frame->EditActionsUpdate();
    ASSERT_TRUE(frame->acNewClient->isEnabled());
    {
        // Answers the message boxes for the length of this block, so Boxes::seen is read before
        // the block ends.
        bvxtest::SinkGuard ok(IDOK);
        AnswerCard(QStringLiteral("Новый-из-списка"));
        frame->acNewClient->Execute();
        for (const TMessageBoxRequest &box : bvxtest::Boxes::seen)
            ADD_FAILURE() << "message: " << box.Text.toStdString();
    }
    // A client that was not stored gives "0" here, which the next check stops before std::stoll
    // works on the id.
    const std::string id = Q("select coalesce(max(client_id), 0) from clients where code = 'Новый-из-списка'");
    ASSERT_NE(id, "0");
    EXPECT_EQ(frame->dcSearch()->Records()->RecordCount(), before + 1);
    TbuRecord row = frame->CurrentRow();
    ASSERT_NE(row, nullptr);
    // 'C' marks the row of the client itself; the delete test below uses 'N' for an object row.
    EXPECT_EQ(F("tbl")->AsChar(row), u'C');
    EXPECT_EQ(F("client_id")->AsInt64(row), std::stoll(id));
    EXPECT_EQ(F("client_code")->AsString(row), QStringLiteral("Новый-из-списка"));
    // Only the code was typed into the card, yet the name is expected to equal it.
    EXPECT_EQ(F("name")->AsString(row), QStringLiteral("Новый-из-списка"));
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last(), std::stoll(id)) << "the new client is published";
}

// 500 letters typed into the official name of a new client stop at the column's length: the
// client is stored and no box of the server's refusal opens (it would open behind the card).
TEST_F(ClientListCommands, ANewClientsLongNameStopsAtItsColumn)
{
    // Read from the schema, so the test follows a change of the column while its length stays
    // below 500. With a length of 200, for example, the last 300 keys would have to be dropped and
    // the stored name would be 200 letters long.
    const int limit = std::stoi(Q("select character_maximum_length from information_schema.columns "
                                  "where table_schema = 'brovix' and table_name = 'clients' and column_name = 'name'"));
    frame->EditActionsUpdate();
    ASSERT_TRUE(frame->acNewClient->isEnabled());
    {
        bvxtest::SinkGuard ok(IDOK);
        // A poll of its own instead of AnswerCard(), because the name has to be typed between
        // finding the card and pressing OK.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            TfrmClient *card = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<TfrmClient *>(w); c && c->isVisible() && c->IsModal())
                    card = c;
            if (!card)
                return;
            poll->stop();
            poll->deleteLater();
            card->edCode->setText(QStringLiteral("Длинное-имя"));
            card->edName->setFocus();
            for (int i = 0; i < 500; ++i) {
                // Sent as key presses so that the text passes through the editor's handling of
                // typing. The key code is 0 and the letter travels in the event's text.
                // sendEvent() returns after the event is handled, so it can live on the stack.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Я"));
                QApplication::sendEvent(card->edName, &press);
            }
            card->cbState->setCurrentIndex(card->cbState->count() - 1);
            QPointer<TfrmClient> open(card);
            card->btnOk->click();
            QTimer::singleShot(1000, qApp, [open] {
                if (open && open->isVisible())
                    open->btnCancel->click();
            });
        });
        poll->start(20);
        frame->acNewClient->Execute();
        for (const TMessageBoxRequest &box : bvxtest::Boxes::seen)
            ADD_FAILURE() << "message: " << box.Text.toStdString();
    }
    // length() counts characters, as character_maximum_length does, so the two agree although the
    // letter takes two bytes in UTF-8.
    EXPECT_EQ(Q("select length(name) from clients where code = 'Длинное-имя'"), std::to_string(limit));
}

// The installation's own wizard: offered only where it says so; the client it made is focused.
bool gOrvtlOffered = false;
// Both values are globals that the hooks read when called, so the test can change the answer after
// the hooks are installed.
qint64 gOrvtlMade = 0;
TEST_F(ClientListCommands, AnInstallationsWizardIsOfferedWhereItIsEnabledAndItsClientFocused)
{
    OrvtlWizardEnabled = [] { return gOrvtlOffered; };
    NewClientWizardOrvtl = [](QWidget *) { return gOrvtlMade; };
    // An existing client plays the part of the one the wizard made, so the hook creates nothing.
    gOrvtlMade = std::stoll(Q("select min(client_id) from clients"));
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    // The order matters: the last pass leaves the wizard offered, as Execute() below needs it.
    for (bool offered : {false, true}) {
        gOrvtlOffered = offered;
        frame->EditActionsUpdate();
        EXPECT_EQ(frame->acNewClientByWizardOrvtl->isVisible(), offered);
        EXPECT_EQ(frame->acEditClientByWizardOrvtl->isVisible(), offered);
    }
    // No hook is installed here for this wizard, so its command stays hidden whatever the other
    // one says.
    EXPECT_FALSE(frame->acNewClientByWizardKlmor->isVisible());
    frame->acNewClientByWizardOrvtl->Execute();
    TbuRecord row = frame->CurrentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(F("client_id")->AsInt64(row), gOrvtlMade);
    // The hooks are global and would otherwise stay installed for later tests in the same process.
    OrvtlWizardEnabled = nullptr;
    NewClientWizardOrvtl = nullptr;
}

// Makes the client through the card, gives it a second row by hand, then refuses the deletion once
// and confirms it once.
TEST_F(ClientListCommands, DeletingAClientRemovesEveryRowOfIt)
{
    // A client with an object row: its contract, found by the contract search.
    {
        bvxtest::SinkGuard ok(IDOK);
        AnswerCard(QStringLiteral("Удаляемый"));
        frame->acNewClient->Execute();
        ASSERT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.front().Text.toStdString();
    }
    const qint64 id = std::stoll(Q("select client_id from clients where code = 'Удаляемый'"));
    TbuRecord clientRow = frame->CurrentRow();
    ASSERT_NE(clientRow, nullptr);
    // A second row of the same client, as an object row of the result would be.
    TbuRecord other = frame->dcSearch()->CreateRecord();
    F("tbl")->SetAsVariant(other, QStringLiteral("N"));
    F("id")->SetAsVariant(other, QStringLiteral("x-1"));
    F("client_id")->SetAsVariant(other, QVariant::fromValue<qlonglong>(id));
    F("name")->SetAsVariant(other, QStringLiteral("договор"));
    frame->dcSearch()->AddRecord(other);
    // The record was added straight to the container, so the tree is rebuilt to take it in, with
    // the client's row handed over.
    frame->RebuildTree(clientRow, false);
    ASSERT_EQ(RowsOf(id), 2);
    // The rows of other clients; the deletion has to leave exactly this many.
    const int others = frame->dcSearch()->Records()->RecordCount() - 2;

    {
        // "No" to the first question keeps the client.
        bvxtest::SinkGuard no(IDNO);
        frame->acDelClient->Execute();
        // A single box shows that the refusal ends the command before the second question is
        // asked.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.front().Text, QStringLiteral("Удалить клиента 'Удаляемый'?"));
        EXPECT_EQ(bvxtest::Boxes::seen.front().Caption, QStringLiteral("Удаление"));
        EXPECT_EQ(Q("select count(*) from clients where client_id = " + std::to_string(id)), "1");
    }
    {
        bvxtest::SinkGuard yes(IDYES);
        frame->acDelClient->Execute();
        // The guard gives the same answer to both questions. The count is 2 and not 3 because the
        // box seen under the previous guard is no longer in the list.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
        EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Вы АБСОЛЮТНО уверены?"));
    }
    EXPECT_EQ(Q("select count(*) from clients where client_id = " + std::to_string(id)), "0") << "deleted and committed";
    EXPECT_EQ(RowsOf(id), 0);
    EXPECT_EQ(frame->dcSearch()->Records()->RecordCount(), others);
    EXPECT_EQ(frame->CurrentRow(), nullptr);
}

TEST_F(ClientListCommands, TheEditCommandViewsForAUserWithoutTheEditRight)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    // The edit command works on the current row, so the client is made current before the actions
    // are updated.
    frame->GoToClient(DemoClient("EX-2001"), true);
    frame->EditActionsUpdate();
    EXPECT_EQ(frame->acEditClient->text(), QStringLiteral("Редактировать клиента"));
    EXPECT_TRUE(frame->acEditClient->isEnabled());
    TbuDataContainer *clients = dm->Database()->FindContainer(QStringLiteral("clients"));
    // The right is stored under the container's RefName, or under "clients" if that is empty. The
    // bytes behind constData() live until the end of this statement, so the pointer must not be
    // kept in a variable for a later call.
    Deny(clients->RefName().isEmpty() ? "clients" : clients->RefName().toUtf8().constData(), 'E');
    frame->EditActionsUpdate();
    EXPECT_EQ(frame->acEditClient->text(), QStringLiteral("Просмотреть клиента"));
    EXPECT_TRUE(frame->acEditClient->isEnabled()) << "viewing needs only the view right";
    // No archive hook is installed in this test, in contrast to the archive test at the end.
    EXPECT_FALSE(frame->acArcClient->isVisible());
    EXPECT_FALSE(frame->acRestoreClient->isVisible()) << "no archive restore here";
    // Groups: nothing to edit or delete without a selected group.
    frame->cbGroups->setCurrentIndex(0);
    frame->EditActionsUpdate();
    EXPECT_TRUE(frame->acNewGroup->isEnabled());
    EXPECT_FALSE(frame->acEditGroup->isEnabled());
    EXPECT_FALSE(frame->acDelGroup->isEnabled());
}

TEST_F(ClientListCommands, AnEditCopiesTheCardIntoTheRow)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    const qint64 romashka = DemoClient("EX-2001");
    frame->GoToClient(romashka, true);
    TbuRecord row = frame->CurrentRow();
    ASSERT_NE(row, nullptr);
    // Kept to show that a column the card left alone is still the same after the copy.
    const QString code = F("client_code")->AsString(row);
    // Going to the client may have published ids already; from here the list holds only what the
    // edit publishes.
    published.clear();
    // Takes the place of the card: changes the name in the record it is given and returns true, as
    // after OK. The card's field "name" arrives in the list's row as "client_name".
    frame->EditClientCardShow = [](QWidget *, TbuDataContainer *Clients, TbuRecord Rec) {
        Clients->FieldByName(u"name")->SetAsVariant(Rec, QStringLiteral("Ромашка переименованная"));
        return true;
    };
    frame->acEditClient->Execute();
    // Fetched again, since the old record need not be the current one after the command.
    row = frame->CurrentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(F("client_name")->AsString(row), QStringLiteral("Ромашка переименованная"));
    EXPECT_EQ(F("client_code")->AsString(row), code);
    ASSERT_GE(published.size(), 2);
    EXPECT_EQ(published.front(), 0) << "the main window forgets the client first";
    EXPECT_EQ(published.last(), romashka);
}

TEST_F(ClientListCommands, TheEntitySearchEditsAClientThroughItsCardAsTheDatabaseHoldsIt)
{
    RegisterSearchEntityEditors();
    // A reference to the registered entry, not a copy, so the entry can be emptied through the
    // same accessor at the end.
    TframeSearchClientEntity::TEntityEditor &Card = TframeSearchClientEntity::EntityEditor(TSelectClientEntity::sceClients);
    ASSERT_TRUE(Card.Edit && Card.AllowEdit);
    const qint64 romashka = DemoClient("EX-2001");
    EXPECT_TRUE(Card.AllowEdit(romashka));
    {
        bvxtest::SinkGuard ok(IDOK);
        // Edit() shows the real card, so the answer has to be waiting before the call.
        AnswerCard(QStringLiteral("Из-поиска"));
        EXPECT_TRUE(Card.Edit(nullptr, romashka));
    }
    EXPECT_EQ(Q("select code from clients where client_id = " + std::to_string(romashka)), "Из-поиска");
    EXPECT_FALSE(Card.Edit(nullptr, -424242)) << "a client that is gone opens no card";
    TbuDataContainer *clients = dm->Database()->FindContainer(QStringLiteral("clients"));
    Deny(clients->RefName().isEmpty() ? "clients" : clients->RefName().toUtf8().constData(), 'E');
    EXPECT_FALSE(Card.AllowEdit(romashka));
    // The registered editors outlast the test, so these entries are emptied for the tests that
    // follow.
    for (TSelectClientEntity K : {TSelectClientEntity::sceClients, TSelectClientEntity::sceClientContracts})
        TframeSearchClientEntity::EntityEditor(K) = {};
}

// Groups, services and resources are edited in cards of other modules: the search offers them once
// the card is plugged in and hands it the entity's row as the database holds it.
TEST_F(ClientListCommands, TheEntitySearchEditsGroupsServicesAndResourcesThroughThePluggedInCards)
{
    using E = TSelectClientEntity;
    // Card is a reference to the static hook itself: assigning to it plugs a card in or out for
    // the whole program. That is why each pass saves the old value and puts it back.
    struct Kind
    {
        E Entity;
        std::function<bool(QWidget *, TbuDataContainer *, TbuRecord)> &Card;
        const char *Table, *Key;
    } kinds[] = {
        {E::sceServiceGroups, TServiceGroupRoutines::CardEditor, "service_groups", "service_group_id"},
        {E::sceServices, TServiceRoutines::CardEditor, "services", "service_id"},
        {E::sceClientWires, TClientWireRoutines::CardEditor, "client_wires", "wire_id"},
    };
    for (Kind &k : kinds) {
        SCOPED_TRACE(k.Table);
        const auto saved = k.Card;
        // Registration happens with no card plugged in. The same editor allows the edit once a
        // card is set below, so it looks at the hook when called and not when registered.
        k.Card = nullptr;
        RegisterSearchEntityEditors();
        TframeSearchClientEntity::TEntityEditor &ed = TframeSearchClientEntity::EntityEditor(k.Entity);
        // Takes the id of a row that exists, so each of the three tables needs at least one row in
        // the demo data.
        const qint64 id = std::stoll(Q(std::string("select max(") + k.Key + ") from " + k.Table));
        ASSERT_TRUE(ed.AllowEdit && ed.Edit);
        EXPECT_FALSE(ed.AllowEdit(id)) << "no card, no edit";
        qint64 shown = 0;
        // Holds references to locals of this pass, so it must be replaced by the saved card before
        // the pass ends. The id it notes proves which row it was given; 0 means it was not called.
        k.Card = [&](QWidget *, TbuDataContainer *C, TbuRecord R) {
            shown = C->FieldByName(QString::fromLatin1(k.Key))->AsInt64(R);
            return true;
        };
        EXPECT_TRUE(ed.AllowEdit(id));
        EXPECT_TRUE(ed.Edit(nullptr, id));
        EXPECT_EQ(shown, id) << "the card gets the found entity's row";
        shown = 0;
        EXPECT_FALSE(ed.Edit(nullptr, -424242));
        EXPECT_EQ(shown, 0) << "an entity that is gone opens no card";
        // For these three kinds the table's name serves as the object's code as well.
        Deny(k.Table, 'E');
        EXPECT_FALSE(ed.AllowEdit(id)) << "without the right to edit";
        k.Card = saved;
        ed = {};
    }
}

// The quick view shows a client the way a user reads it: every row under a caption, not a
// column name, in a window that stays inside the screen.
TEST_F(ClientListCommands, TheQuickViewFitsTheScreenAndCaptionsItsFields)
{
    // As one of the demo's administrators, granted the view of clients whatever the default
    // rows of the other tests say.
    bvxtest::ActAsAdministrator(db.get());
    // The object has to exist first, as the next two statements find its id by code. Old 'B' rows
    // are then deleted, so the single grant to the administrators' group decides.
    bvxtest::exec(db.get(), "insert into app_sec_objects (obj_code) values ('clients') on conflict do nothing");
    bvxtest::exec(db.get(), "delete from app_sec where verb = 'B' and obj_id in "
                            "(select obj_id from app_sec_objects where obj_code = 'clients')");
    bvxtest::exec(db.get(), "insert into app_sec (obj_id, verb, permission, personal_group_id) select o.obj_id, 'B', 1, "
                            "g.personal_group_id from app_sec_objects o, personal_groups g "
                            "where o.obj_code = 'clients' and g.name = 'Администраторы'");
    // The application's user becomes the person whose login is the upper-cased name of the
    // database session. The permissions are reset only after both the rows and the user are set.
    dm->Connection()->UserInfo()->ID =
        std::stoi(Q("select personal_id from personal where user_login = upper(session_user::text)"));
    TbvxPermissions::Reset();
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    frame->GoToClient(DemoClient("EX-2001"), true);
    frame->EditActionsUpdate();
    ASSERT_TRUE(frame->acViewClient->isEnabled());
    TbuDataContainer *clients = dm->Database()->FindContainer(QStringLiteral("clients"));
    ASSERT_NE(clients, nullptr);
    QStringList captions, raw;
    QRect shown, screen;
    bool seen = false;
    auto *poll = new QTimer(qApp);
    // The locals are captured by reference, which holds because Execute() below does not return
    // before the form is closed. The timer's pointer is copied.
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmAutoEdit *>(w); form && form->isVisible()) {
                poll->stop();
                poll->deleteLater();
                seen = true;
                // Measured while the form is open. The frame's geometry includes the title bar and
                // borders, and the available geometry leaves out the space taken by system panels.
                shown = form->frameGeometry();
                screen = form->screen()->availableGeometry();
                for (QLabel *l : form->ScrollBox->findChildren<QLabel *>()) {
                    // isVisibleTo() also accepts labels scrolled out of view, so the whole form is
                    // checked and only hidden labels are left out. A lone "*" is no caption.
                    if (!l->isVisibleTo(form) || l->text() == u"*")
                        continue;
                    QString text = l->text();
                    // "Состояние:" becomes "Состояние", which lets it match the field names and
                    // the expected captions.
                    if (text.endsWith(u':'))
                        text.chop(1);
                    captions << text;
                    // A text counts as raw if it is the name of a field of clients, starts with
                    // '$' or holds an underscore; "client_id" would be caught by the underscore
                    // alone.
                    if (clients->FindField(text) || text.startsWith(u'$') || text.contains(u'_'))
                        raw << text;
                }
                // Ends the modal form without saving and lets Execute() return.
                form->SetModalResult(mrCancel);
                return;
            }
    });
    poll->start(20);
    frame->acViewClient->Execute();
    ASSERT_TRUE(seen) << "the quick view did not open";
    // Without this, a form with no labels would pass the check for raw names.
    EXPECT_GT(captions.size(), 5) << captions.join(u", ").toStdString();
    EXPECT_TRUE(raw.isEmpty()) << "raw field names: " << raw.join(u", ").toStdString();
    for (const char *caption : {"Кр. наименование", "Оф. наименование", "Состояние"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
    // Checked apart from the position, so a window that is too tall is told from one that is
    // merely misplaced.
    EXPECT_LE(shown.height(), screen.height());
    EXPECT_TRUE(screen.contains(shown)) << "window " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                        << shown.height() << " screen " << screen.width() << "x" << screen.height();
}

TEST_F(ClientListCommands, ClientListCommandsShot)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    frame->show();
    // Lets the shown frame be laid out and painted before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(frame.get(), QStringLiteral("clients_client_list_commands"));
}

// With the archive plugged in, archiving a client and the restore need the right to archive.
TEST_F(ClientListCommands, TheArchiveCommandsFollowTheArchiveRight)
{
    // The hooks do nothing and return false; what counts here is that they are installed.
    TArchiveRoutines::ArchiveHook = [](QWidget *, const QString &, const QString &, const QList<qint64> &,
                                       const QString &, const QString &) { return false; };
    TArchiveRoutines::RestoreHook = [](QWidget *, const QString &) { return false; };
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    frame->GoToClient(DemoClient("EX-2001"), true);
    struct Case
    {
        const char *denied;
        bool archive, restore;
    };
    for (const Case &c : {Case{"", true, true}, Case{"archive", false, false}}) {
        SCOPED_TRACE(c.denied);
        const QString denied = QString::fromLatin1(c.denied);
        // An empty name clears the check, so nothing is denied by it; otherwise the check refuses
        // that one name and allows the others. With "archive", n != denied is false for "archive"
        // only.
        TbvxPermissions::ObjectFeatureCheck() = denied.isEmpty() ? std::function<bool(const QString &)>()
                                                                 : [denied](const QString &n) { return n != denied; };
        frame->EditActionsUpdate();
        // Visible in both passes: the hook makes the command appear, while the right only enables
        // or disables it.
        EXPECT_TRUE(frame->acArcClient->isVisible());
        EXPECT_EQ(frame->acArcClient->isEnabled(), c.archive);
        EXPECT_EQ(frame->acRestoreClient->isEnabled(), c.restore);
    }
    // The check and both hooks are shared by the whole program, so they are emptied again.
    TbvxPermissions::ObjectFeatureCheck() = {};
    TArchiveRoutines::ArchiveHook = {};
    TArchiveRoutines::RestoreHook = {};
}

} // namespace
