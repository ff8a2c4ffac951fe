// bxContact's window over the demo data: the suite's client search finds the client and shows
// its page, under the stored search settings; only mail links are followed; the pages follow
// the client and the rights; the reports submenu follows the report links; and the shots.
#include <gtest/gtest.h>

#include "main_window.h"
#include "setup_dialog.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/notes_frame.h"
#include "requests/older_complaints_screens.h"
#include "reports/report_module.h"
#include "requests/requests_screens.h"

#include "message_boxes.h"
#include "modules_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/url_command.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "ui/image_list.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Gives each test a new window over the demo data. Tests often destroy and rebuild w, because
// registered frame classes, the stored page and the report list are looked at while a window is
// being built.
class ContactWindow : public bvxtest::ModulesDatabaseTest
{
protected:
    void SetUp() override
    {
        ModulesDatabaseTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up has to
        // be noticed here before its configuration is used.
        if (HasFatalFailure())
            return;
        // The client changes at once, not after the search's delay.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        opened.clear();
        // Links are recorded instead of reaching the desktop's mail program. The function is
        // static and captures this fixture, so TearDown() must clear it before the fixture is
        // gone.
        TfrmContactMain::OpenUrl() = [this](const QUrl &U) { opened << U.toString(); };
        w = std::make_unique<TfrmContactMain>();
        w->resize(1000, 620);
    }
    void TearDown() override
    {
        // The window goes first, while the opener and what the base fixture set up still exist.
        w.reset();
        TfrmContactMain::OpenUrl() = nullptr;
        ModulesDatabaseTest::TearDown();
    }
    std::unique_ptr<TfrmContactMain> w;
    QStringList opened;
};

// Follows one search through the status panel, the title and the page. The second search, which
// finds nobody, must undo it all: a page left from the former client would be read as the answer.
TEST_F(ContactWindow, FindsAClientAndShowsItsContactPage)
{
    w->Search(QStringLiteral("ромашка"));
    ASSERT_GE(w->frameClientList->FoundClientsCount(), 1);
    ASSERT_NE(w->ClientID(), 0);
    EXPECT_EQ(w->tbxStatusBar->Panel(0)->Caption().toStdString(),
              QStringLiteral("Найдено клиентов: %1").arg(w->frameClientList->FoundClientsCount()).toStdString());
    EXPECT_TRUE(w->windowTitle().contains(w->frameClientList->ClientName())) << w->windowTitle().toStdString();
    const QString html = w->PageHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Контакты организации")));
    // The leading ">" and the closing tag show that the address is the text of a link and not
    // plain text.
    EXPECT_TRUE(html.contains(QStringLiteral(">info@romashka.ru</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Сидорова Анна Викторовна")));
    EXPECT_TRUE(html.contains(QStringLiteral("Главный бухгалтер")));

    w->Search(QStringLiteral("нет такого клиента"));
    EXPECT_EQ(w->frameClientList->FoundClientsCount(), 0);
    EXPECT_EQ(w->ClientID(), 0);
    EXPECT_TRUE(w->PageHtml().isEmpty());
}

TEST_F(ContactWindow, FindsAPhoneInEveryFormAnOperatorTypes)
{
    // The operator searches by the clients' contacts and by resource names.
    for (TbvxSearchFlags kind : {sfContact, sfWire}) {
        // Both kinds are ticked because the test looks for a phone among the contacts first and
        // among the resource names later. A hidden action could not be ticked by the user, so
        // visibility is required.
        ASSERT_TRUE(w->frameClientList->KindAction(kind)->isVisible());
        w->frameClientList->KindAction(kind)->setChecked(true);
    }
    // The demo stores this client's phone as "+7 (495) 1023757".
    w->Search(QStringLiteral("1023757"));
    // The plain local digits settle which client is expected; each typed form below is then
    // compared with this one.
    ASSERT_EQ(w->frameClientList->FoundClientsCount(), 1);
    const qint64 client = w->ClientID();
    ASSERT_NE(client, 0);
    // Without punctuation these are 74951023757, 84951023757, 4951023757 and 1023757: with the
    // prefix 7, with the prefix 8, with the city code alone and with the local digits alone.
    for (const char *typed : {"+7 495 102-37-57", "8 495 1023757", "4951023757", "74951023757", "+7 (495) 1023757",
                              "102-37-57"}) {
        SCOPED_TRACE(typed);
        w->Search(QString::fromUtf8(typed));
        EXPECT_EQ(w->frameClientList->FoundClientsCount(), 1);
        EXPECT_EQ(w->ClientID(), client);
    }
    // Another city's number with the same local digits is another phone.
    for (const char *typed : {"8 812 1023757", "+7 495 102-37-58"}) {
        SCOPED_TRACE(typed);
        w->Search(QString::fromUtf8(typed));
        // 812 1023757 shares the local digits but not the city code, and 102-37-58 differs in its
        // last digit. No hit for either shows that a typed city code counts and that a near match
        // is not enough.
        EXPECT_EQ(w->frameClientList->FoundClientsCount(), 0);
    }

    // A resource's number, stored as ten digits, likewise.
    auto admin = bvxtest::connectTestDb();
    // The number is picked from the data: a wire of type P named by exactly ten digits that no
    // other wire bears, so it has one owner. The ordering by id makes the choice repeatable.
    const QString number = QString::fromStdString(bvxtest::scalar(
        admin.get(), "select w.name from client_wires w where w.wire_type = 'P' and w.name ~ '^[0-9]{10}$' "
                     "and not exists (select 1 from client_wires o where o.name = w.name and o.wire_id <> w.wire_id) "
                     "order by w.wire_id limit 1"));
    // The slices below cut the number at positions 3, 6 and 8 and need all ten digits.
    ASSERT_EQ(number.size(), 10);
    // A wire does not name its client; the way leads over its service group and that group's
    // contract.
    const std::string owner = bvxtest::scalar(
        admin.get(), "select cc.client_id from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id "
                     "join client_contracts cc on cc.contract_id = sg.contract_id where w.name = '" + number.toStdString() + "'");
    // For example 4951234567 gives 123-45-67.
    const QString dashed = number.mid(3, 3) + u'-' + number.mid(6, 2) + u'-' + number.mid(8, 2);
    for (const QString &typed : {QStringLiteral("+7 (") + number.left(3) + QStringLiteral(") ") + dashed,
                                 QStringLiteral("8 ") + number.left(3) + u' ' + number.mid(3),
                                 QStringLiteral("7") + number}) {
        SCOPED_TRACE(typed.toStdString());
        w->Search(typed);
        // Contacts are searched too and may add further clients, so the count is only a lower
        // bound; the client selected, the first found, must be the owner.
        ASSERT_GE(w->frameClientList->FoundClientsCount(), 1);
        EXPECT_EQ(std::to_string(w->ClientID()), owner);
    }
}

// A contact and a request made on the selected client's pages are that client's, and the card
// says so; the phone picked from the offered ones is the one stored.
TEST_F(ContactWindow, NewContactAndRequestShowTheClientAndKeepThePickedPhone)
{
    // The classes are registered before the window is built anew, because the fixture's window was
    // made without them and has no complaints page.
    RegisterOlderComplaintsClasses();
    w = std::make_unique<TfrmContactMain>();
    w->Search(QStringLiteral("ромашка"));
    const qint64 client = w->ClientID();
    ASSERT_GT(client, 0);
    const QString name = w->frameClientList->ClientName();
    auto admin = bvxtest::connectTestDb();

    ASSERT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgComplaints));
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgComplaints);
    auto *complaints = qobject_cast<TframeClientComplaints *>(w->frameComplaints.data());
    ASSERT_NE(complaints, nullptr);
    QString shownClient;
    // ShowCard() is called in place of showing the card: it notes the client's name, fills the
    // fields and ends the card with done(), so no event loop has to run. The result must be
    // returned, since it stands for the user's OK.
    TframeClientComplaints::ShowCard() = [&](TfrmComplaint &Card) {
        shownClient = Card.lblClientName->text();
        Card.cmbMethod->setCurrentIndex(Card.cmbMethod->findData(QStringLiteral("phone")));
        Card.cmbValue->setCurrentText(QStringLiteral("+7 (495) 1000000"));
        Card.cmbSubject->setCurrentText(QStringLiteral("Звонок"));
        Card.done(QDialog::Accepted);
        return Card.result();
    };
    complaints->acNewExecute();
    // The hook is static and refers to locals of this test, so it is removed as soon as the card
    // has been used.
    TframeClientComplaints::ShowCard() = nullptr;
    EXPECT_EQ(shownClient.toStdString(), name.toStdString());
    // The highest id is the complaint just made. Client and phone are compared in one string, so a
    // right phone stored for another client fails too.
    EXPECT_EQ(bvxtest::scalar(admin.get(), "select client_id || '|' || value from complaints "
                                           "where complaint_id = (select max(complaint_id) from complaints)"),
              std::to_string(client) + "|+7 (495) 1000000");

    w->tcFrames->setCurrentIndex(TfrmContactMain::pgCmplnts);
    // Switching the tab is what loads the client into the requests page; the new request takes its
    // client from there.
    ASSERT_EQ(w->frameCmplnts->ClientID(), client);
    QString picked, shownName;
    // This card is modal, so trigger() below does not return until it closes. The timer is
    // therefore set beforehand and fires inside the card's own event loop. If no such card is
    // active, picked stays empty and the assertion after trigger() reports it.
    QTimer::singleShot(0, [&] {
        auto *card = qobject_cast<TfrmCmplnt *>(QApplication::activeModalWidget());
        if (!card)
            return;
        shownName = card->edClient->text();
        // Takes the first offered value that starts with "+7"; the loop stops once picked is
        // filled, so other kinds of contact in the list are passed over.
        for (int i = 0; i < card->cmbValue->count() && picked.isEmpty(); ++i)
            if (card->cmbValue->itemText(i).startsWith(QStringLiteral("+7")))
                picked = card->cmbValue->itemText(i);
        // As the list's popup picks a row.
        const int row = card->cmbValue->findText(picked);
        card->cmbValue->setCurrentIndex(row);
        // Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so it is
        // sent by hand to let the card react as it would to a click.
        emit card->cmbValue->activated(row);
        card->cmbSubject->setCurrentText(QStringLiteral("Проверка"));
        card->done(QDialog::Accepted);
    });
    w->frameCmplnts->acNew->trigger();
    ASSERT_FALSE(picked.isEmpty()) << "the client's phone is offered";
    EXPECT_EQ(shownName.toStdString(), name.toStdString());
    // coalesce() turns a missing phone into an empty string; without it the whole joined value
    // would be null.
    EXPECT_EQ(bvxtest::scalar(admin.get(), "select client_id || '|' || coalesce(method_value, '') from iz36_cmplnts "
                                           "where cmplnt_id = (select max(cmplnt_id) from iz36_cmplnts)"),
              std::to_string(client) + "|" + picked.toStdString());
}

TEST_F(ContactWindow, OnlyMailLinksAreFollowed)
{
    // The mail link comes first and four others follow, an empty one among them. The list must
    // still hold exactly one entry at the end.
    for (const char *url : {"mailto:a@example.net", "app:goto?client_id=1", "http://example.net/", "file:///etc/passwd", ""})
        w->LinkClicked(QUrl(QString::fromUtf8(url)));
    EXPECT_EQ(opened, QStringList{QStringLiteral("mailto:a@example.net")});
}

TEST_F(ContactWindow, SectionsTheUserMayNotBrowseAreLeftOut)
{
    struct Case {
        const char *object;
        const char *gone;
        const char *kept;
    };
    // Each case denies one object and names a section that must vanish and one that must stay, so
    // a page that lost everything would not pass.
    const Case cases[] = {{"contact_persons", "Контактные лица", "Контакты организации"},
                          {"client_addresses", "Юридический адрес", "Контактные лица"},
                          {"client_contacts", "Контакты организации", "Контактные лица"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        auto admin = bvxtest::connectTestDb();
        // The object is added only if no common one, without an application, exists yet. The rule
        // after it denies the verb B with permission 0 and names no personal group.
        bvxtest::exec(admin.get(), std::string("insert into app_sec_objects (obj_code) select '") + c.object
                                       + "' where not exists (select 1 from app_sec_objects where obj_code = '" + c.object
                                       + "' and application_id is null)");
        bvxtest::exec(admin.get(), std::string("insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 "
                                               "from app_sec_objects where obj_code = '") + c.object
                                       + "' and application_id is null");
        // The tables were changed over a connection of the test's own, past the program, so the
        // permissions are reset after each change.
        TbvxPermissions::Reset();
        // The same client again: F5 builds its page anew under the rights as they stand.
        w->Search(QStringLiteral("ромашка"));
        w->acRefresh->trigger();
        EXPECT_FALSE(w->PageHtml().contains(QString::fromUtf8(c.gone)));
        EXPECT_TRUE(w->PageHtml().contains(QString::fromUtf8(c.kept)));
        // The rule has to go before the next case: the first one denies "contact_persons", and the
        // second expects "Контактные лица" to be back.
        bvxtest::exec(admin.get(), std::string("delete from app_sec where personal_group_id is null and verb = 'B' and obj_id in "
                                               "(select obj_id from app_sec_objects where obj_code = '") + c.object + "')");
        TbvxPermissions::Reset();
    }
}

// The client's requests and notes are pages of their own; only the active page loads the
// client, and F5 makes every page forget it first.
TEST_F(ContactWindow, RequestsAndNotesPagesFollowTheClientWhenActive)
{
    ASSERT_TRUE(w->frameCmplnts);
    ASSERT_TRUE(w->frameNotes);
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgCmplnts));
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    // Pages 0 and 4 never have a frame; page 2 has none here because this test registers no
    // complaints class.
    for (int hidden : {0, 2, 4})
        EXPECT_FALSE(w->tcFrames->isTabVisible(hidden)) << hidden;
    // The client is taken from request 6051, so the page is known to contain that row when the
    // test goes to it.
    const qint64 client = std::stoll(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                                     "select client_id from iz36_cmplnts where cmplnt_id = 6051"));
    w->GoToClient(client);
    EXPECT_EQ(w->ClientID(), client);
    // Choosing a client changes the window's client at once, but the requests page learns of it
    // only when its tab is opened, as the next lines show.
    EXPECT_NE(w->frameCmplnts->ClientID(), client) << "not the active page";
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgCmplnts);
    EXPECT_EQ(w->frameCmplnts->ClientID(), client);
    EXPECT_TRUE(w->frameCmplnts->GoToID(6051));
    EXPECT_EQ(w->frameCmplnts->CurrentId(), 6051);
    w->acRefresh->trigger();
    EXPECT_EQ(w->frameCmplnts->ClientID(), client);
    EXPECT_EQ(w->frameNotes->FObjectPK, 0) << "the notes page forgot the client and is not active";
}

// Link commands: names and the command word in any case, a later value of a name wins; no
// request id or one that is not a number moves nothing.
TEST_F(ContactWindow, GotoLinkCommandOpensTheRequestsWindowOnTheRequest)
{
    // Set for the whole test: the message about the bad id is answered with IDOK and counted in
    // Boxes::seen, so no box waits for a user.
    bvxtest::SinkGuard boxes(IDOK);
    auto run = [this](const QString &Text) {
        TURLCommand c;
        ParseURLCommand(Text, c);
        w->ProcessURLCommand(c);
    };
    // Looks for a visible top-level window holding a requests frame in the mode cmDefault. The
    // fixture does not show the main window, so the requests page inside it is not mistaken for
    // the separate window.
    auto requestsWindow = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = top->findChild<TframeCmplnts *>(); f && top->isVisible() && f->Mode() == cmDefault)
                return f;
        // The lambda declares no return type, so both returns must agree; a bare nullptr would
        // have a type of its own and not compile.
        return static_cast<TframeCmplnts *>(nullptr);
    };
    run(QStringLiteral("bxContact?cmd=goto"));
    run(QStringLiteral("bxContact?cmd=show&cmplnt_id=6051"));
    EXPECT_EQ(requestsWindow(), nullptr);
    run(QStringLiteral("bxContact?cmd=goto&cmplnt_id=6051;drop"));
    EXPECT_EQ(requestsWindow(), nullptr);
    // "6051;drop" must be refused as a whole, not cut down to 6051. The count of exactly one also
    // shows that the two commands before it passed in silence.
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "a bad id is said, not raised";
    // CMPLNT_ID and cmplnt_id are the same parameter, so of 6051 and 6052 the later one is used.
    run(QStringLiteral("bxContact?CMD=GOTO&CMPLNT_ID=6051&cmplnt_id=6052"));
    TframeCmplnts *f = requestsWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CurrentId(), 6052);
    run(QStringLiteral("bxContact?cmd=goto&cmplnt_id=6051"));
    EXPECT_EQ(requestsWindow(), f) << "the open window is reused";
    EXPECT_EQ(f->CurrentId(), 6051);
    // This is a window of its own and does not depend on w, so it is closed here.
    f->window()->close();
}

// The stored page comes back; a page the user may not view loses its tab and its neighbour
// becomes active.
TEST_F(ContactWindow, StoredPageComesBackUnlessItsRightIsGone)
{
    // The test stores a page and reads it back, so it works on a new configuration in a temporary
    // home. The old configuration is freed before the new one is created.
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    FreeGlobalConfig();
    RegisterStandardSections(CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\ContactTest")), QString());
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgNotes);
    // The page is stored when the window goes. Assigning a new window directly would build it
    // before the old one is destroyed, and it would read the page too early.
    w.reset();
    w = std::make_unique<TfrmContactMain>();
    EXPECT_EQ(w->tcFrames->currentIndex(), TfrmContactMain::pgNotes);
    // Stores the notes page once more as the last one; the right is then taken away while no
    // window is open.
    w.reset();
    auto admin = bvxtest::connectTestDb();
    bvxtest::exec(admin.get(), "insert into app_sec_objects (obj_code) select 'notes' where not exists "
                               "(select 1 from app_sec_objects where obj_code = 'notes' and application_id is null)");
    bvxtest::exec(admin.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 "
                               "from app_sec_objects where obj_code = 'notes' and application_id is null");
    TbvxPermissions::Reset();
    w = std::make_unique<TfrmContactMain>();
    EXPECT_FALSE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    // Notes is page 5 and page 4 has a hidden tab, so the nearest page that can be shown is 3.
    EXPECT_EQ(w->tcFrames->currentIndex(), TfrmContactMain::pgCmplnts);
    bvxtest::exec(admin.get(), "delete from app_sec where personal_group_id is null and verb = 'B' and obj_id in "
                               "(select obj_id from app_sec_objects where obj_code = 'notes')");
    TbvxPermissions::Reset();
    // The window still writes its page on the way out, so it goes before the configuration is
    // freed.
    w.reset();
    FreeGlobalConfig();
}

// The settings: defaults are removed rather than written, the hidden state is always written,
// Cancel writes nothing but the page (kept only with "save_pages").
TEST_F(ContactWindow, SettingsAtTheirDefaultsLeaveNoKeysAndCancelWritesNothing)
{
    // The fixture's own private settings, without the search delay it switched off.
    TGlobalConfig *g = GlobalConfig();
    const QString setup = QStringLiteral("setup");
    g->DeleteKey(setup, QStringLiteral("srch_use_delay"));
    // The seven check boxes and the radio pair's key. The hidden state is missing from the list
    // because it is checked separately below.
    const QStringList switches{"srch_show_act_dt", "srch_show_inact_dt", "srch_show_inact", "srch_use_delay",
                               "save_pages", "main_show_icons", "floating_reg_bill_payment", "zqv_clients_only"};
    {
        // Each dialog lives in a block of its own, so the next one reads the configuration anew.
        // This one is accepted untouched.
        TfrmSetup d;
        EXPECT_GT(d.cbState->count(), 1) << "the states are offered";
        EXPECT_EQ(d.cbState->currentIndex(), 0);
        d.done(QDialog::Accepted);
    }
    for (const QString &key : switches)
        EXPECT_FALSE(g->ValueExists(setup, key)) << key.toStdString();
    ASSERT_TRUE(g->ValueExists(setup, QStringLiteral("inv_client_state_id")));
    // The default passed here is -1, so the 0 can only be a value that was really stored.
    EXPECT_EQ(GlobalReadInteger(setup, QStringLiteral("inv_client_state_id"), -1), 0);
    {
        TfrmSetup d;
        d.TntCheckBox1->setChecked(false);
        d.TntCheckBox4->setChecked(true);
        d.rbZqv->setChecked(true);
        // Row 0 shows every client; row 1 is the first real state, which is why an id above 0 is
        // expected below.
        d.cbState->setCurrentIndex(1);
        d.done(QDialog::Accepted);
    }
    EXPECT_FALSE(GlobalReadBoolean(setup, QStringLiteral("srch_show_act_dt"), true));
    EXPECT_TRUE(GlobalReadBoolean(setup, QStringLiteral("zqv_clients_only"), false));
    EXPECT_GT(GlobalReadInteger(setup, QStringLiteral("inv_client_state_id"), 0), 0);
    {
        TfrmSetup d;
        EXPECT_TRUE(d.rbZqv->isChecked());
        EXPECT_GT(d.cbState->currentIndex(), 0) << "the stored state comes back";
        d.TntCheckBox3->setChecked(false);
        // The former dialog stored "save_pages" as on, so this cancelled one still keeps page 1,
        // while the unticked box is forgotten.
        d.PageControl->setCurrentIndex(1);
        d.done(QDialog::Rejected);
    }
    EXPECT_FALSE(g->ValueExists(setup, QStringLiteral("srch_show_inact")));
    TfrmSetup again;
    EXPECT_EQ(again.PageControl->currentIndex(), 1) << "the page is kept with save_pages";
}

TEST_F(ContactWindow, ContactWindowShot)
{
    w->show();
    w->Search(QStringLiteral("Ромашка"));
    // Pending events are handled before each picture, so the layout and the painting are done when
    // it is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contact_main_window"));
    EXPECT_NE(w->ClientID(), 0);
    // the client's requests, and the settings
    w->GoToClient(std::stoll(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                             "select client_id from iz36_cmplnts where cmplnt_id = 6051")));
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgCmplnts);
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contact_requests_page"));
    // The dialog is a local whose parent is the window. It is destroyed at the end of the test,
    // before TearDown() destroys the parent.
    TfrmSetup setup(w.get());
    setup.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&setup, QStringLiteral("contact_settings"));
}

// The search is the suite's: what the settings say to hide stays hidden here too.
TEST_F(ContactWindow, StoredSearchSettingsApplyToTheSearch)
{
    auto c = bvxtest::connectTestDb();
    const std::string romashka = bvxtest::scalar(c.get(), "select client_id from clients where export_code = 'EX-2001'");
    const std::string state = bvxtest::scalar(c.get(), "select min(client_state_id) from client_state_types");
    // A missing state is read as the word null, so the text can be put back unquoted into the
    // update that restores the client.
    const std::string before = bvxtest::scalar(c.get(), "select coalesce(state_id::text, 'null') from clients where client_id = " + romashka);
    bvxtest::exec(c.get(), "update clients set state_id = " + state + " where client_id = " + romashka);
    w->Search(QStringLiteral("ромашка"));
    EXPECT_EQ(w->ClientID(), std::stoll(romashka)) << "found while no state is hidden";

    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("inv_client_state_id"), std::stoi(state));
    // The setting was written straight into the configuration, not through the dialog, so the
    // search has to be told to read it again.
    w->frameClientList->ConfigChanged();
    w->Search(QStringLiteral("ромашка"));
    EXPECT_NE(w->ClientID(), std::stoll(romashka)) << "a client of the hidden state is not shown";
    // The checks above are EXPECT and not ASSERT, so a failed comparison still reaches this line
    // and the client gets its former state back.
    bvxtest::exec(c.get(), "update clients set state_id = " + before + " where client_id = " + romashka);
}

// The same client again loads nothing; F5 loads the page again.
TEST_F(ContactWindow, TheSameClientTwiceLoadsNothingRefreshLoadsAgain)
{
    w->Search(QStringLiteral("ромашка"));
    const qint64 client = w->ClientID();
    ASSERT_GT(client, 0);
    // Only the browser's text is wiped; the window still holds the client. Text appearing after
    // UpdateClient() would therefore prove a second load.
    w->htInfo->clear();
    w->UpdateClient(client);
    EXPECT_TRUE(w->htInfo->toPlainText().isEmpty()) << "not built again for the same client";
    w->acRefresh->trigger();
    EXPECT_FALSE(w->htInfo->toPlainText().isEmpty());
}

// The reports submenu leaves out the reports linked to a code the user may not view; an
// unlinked report is there for everyone.
TEST_F(ContactWindow, ReportsSubmenuFollowsTheLinksOfItsReports)
{
    auto c = bvxtest::connectTestDb();
    // Three reports cover the cases: one without a link, one linked to a code with permission 0
    // and one linked to a code with permission 1.
    const std::string open = bvxtest::scalar(c.get(), "insert into reports (name) values ('Открытый отчёт') returning report_id");
    const std::string denied = bvxtest::scalar(c.get(), "insert into reports (name) values ('Закрытый отчёт') returning report_id");
    const std::string viewable = bvxtest::scalar(c.get(), "insert into reports (name) values ('Отчёт по клиентам') returning report_id");
    const std::string deniedObj = bvxtest::scalar(c.get(), "insert into app_sec_objects (obj_code) values ('contact_test_denied') returning obj_id");
    const std::string viewObj = bvxtest::scalar(c.get(), "insert into app_sec_objects (obj_code) values ('contact_test_view') returning obj_id");
    bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) values (" + denied + ", " + deniedObj + "), (" + viewable + ", " + viewObj + ")");
    bvxtest::exec(c.get(), "insert into app_sec (obj_id, verb, permission) values (" + deniedObj + ", 'B', 0), (" + viewObj + ", 'B', 1)");
    TbvxPermissions::Reset();
    w.reset();
    // The old window goes before dr is made, and the new one is reset before dr is destroyed at
    // the end, so the window listing the reports lives entirely within it.
    TDR dr;
    w = std::make_unique<TfrmContactMain>();
    auto item = [this](const std::string &Id) {
        // The submenu's actions are found by their object names, "acReport" followed by the
        // report's id.
        return w->smiReports->findChild<QAction *>(QStringLiteral("acReport") + QString::fromStdString(Id)) != nullptr;
    };
    EXPECT_TRUE(item(open));
    EXPECT_TRUE(item(viewable));
    EXPECT_FALSE(item(denied));
    EXPECT_TRUE(TfrmContactMain::ReportAllowed(std::stoll(open)));
    // The filter is also asked directly, so a denied report cannot pass merely because the submenu
    // was built without it.
    EXPECT_FALSE(TfrmContactMain::ReportAllowed(std::stoll(denied)));
    w.reset();
    bvxtest::exec(c.get(), "delete from reports where report_id in (" + open + ", " + denied + ", " + viewable + ")");
    bvxtest::exec(c.get(), "delete from app_sec_objects where obj_id in (" + deniedObj + ", " + viewObj + ")");
    TbvxPermissions::Reset();
}

// Tab pictures follow "main_show_icons"; the theme chooser lists the styles with the current one
// ticked.
TEST_F(ContactWindow, TabIconsFollowTheSettingAndTheThemeChooserListsTheStyles)
{
    InitIconTheme();
    // The window was built before the icon theme was set up, so the settings are applied again to
    // give the tabs their images.
    w->ApplyInterfaceSettings();
    EXPECT_FALSE(w->tcFrames->tabIcon(TfrmContactMain::pgInfo).isNull());
    EXPECT_FALSE(w->tcFrames->tabIcon(TfrmContactMain::pgNotes).isNull());
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("main_show_icons"), false);
    w->ApplyInterfaceSettings();
    for (int i = 0; i < w->tcFrames->count(); ++i)
        EXPECT_TRUE(w->tcFrames->tabIcon(i).isNull()) << i;

    ASSERT_TRUE(w->smiThemes);
    // The menu is never opened here, so the signal that opening would send is emitted by hand
    // before the list is read.
    emit w->smiThemes->aboutToShow();
    const QList<QAction *> styles = w->smiThemes->actions();
    ASSERT_FALSE(styles.isEmpty());
    int ticked = 0;
    for (QAction *a : styles)
        ticked += a->isChecked() ? 1 : 0;
    // Exactly one tick: none would hide the current style, and two would show that the entries do
    // not exclude each other.
    EXPECT_EQ(ticked, 1);
}

// Reconnecting: another database drops and re-creates the pages and clears the client; another
// user keeps the pages and re-checks the tabs; the same database and user change nothing.
TEST_F(ContactWindow, ReconnectFollowsTheConnectResult)
{
    w->Search(QStringLiteral("ромашка"));
    ASSERT_GT(w->ClientID(), 0);
    const qint64 client = w->ClientID();
    // A QPointer turns null when its frame is destroyed. A plain pointer could not tell a kept
    // frame from a new one made at the same address.
    QPointer<TframeNotes> notes = w->frameNotes.data();
    ASSERT_TRUE(notes);

    // Each round plays a reconnect in the same order: the result is set, OnReconnect is called,
    // and AfterReconnect() then acts on the result. This first round has neither a new user nor a
    // new database, so client and frame must stay.
    dm->SetConnectResult(crReconnected);
    DM->OnReconnect(DM);
    w->AfterReconnect();
    EXPECT_EQ(w->ClientID(), client);
    EXPECT_EQ(w->frameNotes.data(), notes.data());

    // Another user who may not view notes: the pages stay, the notes tab goes.
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into app_sec_objects (obj_code) select 'notes' where not exists "
                           "(select 1 from app_sec_objects where obj_code = 'notes' and application_id is null)");
    bvxtest::exec(c.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 "
                           "from app_sec_objects where obj_code = 'notes' and application_id is null");
    // Unlike the other tests, this one does not reset the permissions after changing them: the
    // reconnect itself has to make the new rights count.
    dm->SetConnectResult(crUserChanged);
    DM->OnReconnect(DM);
    w->AfterReconnect();
    EXPECT_EQ(w->frameNotes.data(), notes.data()) << "a frame made stays";
    EXPECT_FALSE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    EXPECT_EQ(w->ClientID(), client);
    // Removed before the next round, which expects the notes tab to be visible again.
    bvxtest::exec(c.get(), "delete from app_sec where personal_group_id is null and verb = 'B' and obj_id in "
                           "(select obj_id from app_sec_objects where obj_code = 'notes')");

    dm->SetConnectResult(crDataBaseChanged);
    DM->OnReconnect(DM);
    // Checked between the two calls, because the old frames must be gone before AfterReconnect()
    // makes new ones.
    EXPECT_FALSE(notes) << "the pages go while the data module reconnects";
    w->AfterReconnect();
    EXPECT_TRUE(w->frameNotes);
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    // An id from the former database need not mean the same client in another one, so neither
    // client nor page is carried over.
    EXPECT_EQ(w->ClientID(), 0);
    EXPECT_TRUE(w->PageHtml().isEmpty());
    w->Search(QStringLiteral("ромашка"));
    // The change of database is only played; the connection still leads to the same demo data, so
    // the same client is found.
    EXPECT_EQ(w->ClientID(), client) << "the search works on the new connection";
}

// A stand-in for the older complaints' frame, registered as the program would register it.
class TframeTestComplaints : public TswDataFrame, public IClientFrame
{
public:
    explicit TframeTestComplaints(QObject *Owner) : TswDataFrame(Owner) {}
    void AfterInit() override { ++afterInit; }
    void UpdateClient(qint64 ClientID) override { shown = ClientID; }
    void ConfigChanged() override {}
    // Starts at -1, so that a call with client 0 can be told from no call at all.
    qint64 shown = -1;
    int afterInit = 0;
};

// The complaints page: no tab while the program has no frame for it (the go-to moves only the
// client); with one, the tab shows under the right and the go-to reaches the complaint.
TEST_F(ContactWindow, ComplaintsPageAndGoToClientComplaint)
{
    const qint64 client = std::stoll(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                                     "select client_id from clients where export_code = 'EX-2001'"));
    EXPECT_FALSE(w->tcFrames->isTabVisible(TfrmContactMain::pgComplaints));
    EXPECT_FALSE(w->acAllComplaints->isVisible());
    const int page = w->tcFrames->currentIndex();
    // No class is registered for this page yet, so the complaint 77 has nowhere to go: the client
    // changes and the active tab stays.
    w->GoToClientComplaint(client, 77);
    EXPECT_EQ(w->ClientID(), client);
    EXPECT_EQ(w->tcFrames->currentIndex(), page);

    // The window looks the class up by name while it is being built, so it has to be rebuilt after
    // this. The test frame has no Q_OBJECT and is therefore registered with the meta-object of its
    // base.
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeClientComplaints"), &TswDataFrame::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeTestComplaints>(Parent);
                                     });
    w.reset();
    w = std::make_unique<TfrmContactMain>();
    // dynamic_cast for the same reason: qobject_cast needs a class with a meta-object of its own.
    auto *frame = dynamic_cast<TframeTestComplaints *>(w->frameComplaints.data());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->afterInit, 1);
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgComplaints));
    w->GoToClientComplaint(client, 77);
    EXPECT_EQ(w->tcFrames->currentIndex(), TfrmContactMain::pgComplaints);
    EXPECT_EQ(w->ClientID(), client);
    EXPECT_EQ(frame->shown, client);
    // The go-to switches the page, which hands the client to the frame, and leaves 77 in the frame
    // as the record to find.
    EXPECT_EQ(frame->LocateData().ID, 77);

    // All complaints: a window of its own, brought back when chosen again.
    EXPECT_FALSE(w->acAllComplaints->isVisible()) << "no frame of all complaints yet";
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeComplaints"), &TswDataFrame::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeTestComplaints>(Parent);
                                     });
    w.reset();
    w = std::make_unique<TfrmContactMain>();
    ASSERT_TRUE(w->acAllComplaints->isVisible());
    // Counts the visible windows by their title, so a second window opened by the second trigger
    // would show up.
    auto allWindows = [] {
        QList<QWidget *> found;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Все контакты с клиентами"))
                found << top;
        return found;
    };
    w->acAllComplaints->trigger();
    w->acAllComplaints->trigger();
    const QList<QWidget *> windows = allWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_NE(windows.first()->findChild<TframeTestComplaints *>(), nullptr);
    windows.first()->close();
    w.reset();
    // The registry outlives the windows, so both names are taken out again, after the last window
    // made from them is gone.
    TbvxClassRegistry::UnregisterClass(QStringLiteral("TframeComplaints"));
    TbvxClassRegistry::UnregisterClass(QStringLiteral("TframeClientComplaints"));
}

} // namespace
