// The HTML client card over the demo database: the page of a client with debts, notes and
// linked clients, every value escaped, the expansion links, the print version and the links
// followed.
#include "clientcard/client_info_frame.h"
#include "clientcard/client_contacts.h"

#include "client_search_fixture.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "parameters/entity_params.h"
#include "session/permissions.h"

#include "message_boxes.h"
#include "shots.h"
#include "ui/html_print_preview.h"

#include <QAction>
#include <QPushButton>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Fixture for the card tests: it owns one initialised card per test and turns the card's outward
// calls into lists a test can inspect. The card works on the demo database connection that tests
// reach through dm, so a change made in that session is visible to the card before any commit.
class ClientInfoCard : public bvxtest::DemoDatabaseTest
{
protected:
    // A fatal failure inside the base SetUp returns only from that function, so it is checked here
    // before a card is built on a database that may not be ready. Init runs before AfterInit, and
    // the hooks are set last.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        card = std::make_unique<TframeClientInfo>(nullptr);
        card->resize(800, 700);
        card->Init();
        card->AfterInit();
        // The two hooks record instead of acting: following a client link or a URL changes nothing
        // outside the test, and the order of the calls is kept.
        card->OnGoToClient = [this](qint64 Id) { goneTo.append(Id); };
        card->OnOpenUrl = [this](const QUrl &Url) { opened.append(Url.toString()); };
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the card may be null
        // here. Otherwise Done comes before the destruction, and both come before the base fixture
        // is taken down.
        if (card) {
            card->Done();
            card.reset();
        }
        DemoDatabaseTest::TearDown();
    }
    // Returns a reference to the card's own string, which changes when the page is rebuilt. Tests
    // that make several checks on one page copy it into a local html; after a click or a change of
    // client, Html() has to be called again to see the new page.
    const QString &Html() const { return card->SavedLastHTML(); }

    // Sole owner: the card is created without a parent widget, so Qt does not delete it.
    std::unique_ptr<TframeClientInfo> card;
    // Client ids passed to OnGoToClient, oldest first.
    QList<qint64> goneTo;
    QStringList opened;
};

// Follows one client's notes through three states: a two-line note collapsed, the same note
// expanded, and the whole section collapsed. It also shows that an expanded note is forgotten when
// the card moves to another client.
TEST_F(ClientInfoCard, NotesOfTheClientItsPersonsAndContracts)
{
    // DemoClient turns the export code into the client id. The tests name clients by code, so they
    // do not depend on the ids the database handed out.
    card->UpdateClient(DemoClient("EX-2001"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<font size=+2><b>Ромашка</b></font>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Клиент просит присылать счета на e-mail бухгалтерии")));
    EXPECT_TRUE(html.contains(QStringLiteral("Предпочитает связь по e-mail")));
    EXPECT_TRUE(html.contains(QStringLiteral("Договор продлён на 2027 год")));
    EXPECT_FALSE(html.contains(QStringLiteral("не звонить до 10:00"))) << "an unpublished note";
    // A two-line note: its first line and a collapsed continuation.
    EXPECT_TRUE(html.contains(QStringLiteral("Согласована рассрочка долга")));
    EXPECT_FALSE(html.contains(QStringLiteral("Платежи по 5 000 руб.")));
    EXPECT_TRUE(html.contains(QStringLiteral("Больше...")));
    // The expansion link carries a key that depends on the note, so it is read from the page and
    // not written into the test.
    const int at = html.indexOf(QStringLiteral("app:note_child_expand"));
    ASSERT_GE(at, 0);
    // Skips the four characters of "app:" and stops before the quote closing the href. For
    // href="app:note_child_expand.7" the key would be note_child_expand.7, and the click below
    // puts the prefix back.
    const QString key = html.mid(at + 4, html.indexOf(u'"', at) - at - 4);
    card->HotSpotClick(QStringLiteral("app:") + key);
    EXPECT_TRUE(Html().contains(QStringLiteral("Платежи по 5 000 руб. до 15-го числа")));
    // Another client and back: the continuation is collapsed again.
    card->UpdateClient(DemoClient("EX-2002"));
    // Going back straight away would not be enough with the same id, since the card does not
    // rebuild for the client it already shows; the detour through another client forces a new
    // page.
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Платежи по 5 000 руб.")));

    // The notes section starts expanded, so this click collapses it and even the first line of the
    // note leaves the page.
    card->HotSpotClick(QStringLiteral("app:notes_expand"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Согласована рассрочка долга")));
    EXPECT_TRUE(Html().contains(QStringLiteral("src=\"571\"")));
}

// Two different empty states: a client with no notes at all, and a client whose notes exist but
// are all unpublished. The second message tells the user that something is there, so the two must
// not be merged.
TEST_F(ClientInfoCard, NoNotesAndNoPublishedNotes)
{
    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет заметок</b>")));
    card->UpdateClient(DemoClient("EX-2007"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет опубликованных заметок</b>")));
}

// The debt table depends on two things: the contract having debt values, and the debt status
// parameter type being defined. Either one missing must remove the whole table, not leave an empty
// one.
TEST_F(ClientInfoCard, DebtNoticesOfTheContracts)
{
    card->UpdateClient(DemoClient("EX-2014"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("Дата отправки уведомления")));
    EXPECT_TRUE(html.contains(QStringLiteral("Передано взыскателю")));
    EXPECT_TRUE(html.contains(QStringLiteral("15.10.2026")));
    card->UpdateClient(DemoClient("EX-2027"));
    // A period with no end prints its begin and a bare dash: the closing bracket before it and the
    // opening one after it prove that no date follows the dash.
    EXPECT_TRUE(Html().contains(QStringLiteral(">01.06.2024-<"))) << "an open contract's period";
    card->UpdateClient(DemoClient("EX-2014"));
    EXPECT_TRUE(html.contains(QStringLiteral("Долг 4 312,50 руб. &amp; пени")));
    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Дата отправки уведомления"))) << "no debt values, no table";
    // Without the parameter type of the debt status there is no debt table at all.
    // (in the card's own session, rolled back afterwards)
    TbuDBConnection *conn = dm->DBConnection();
    conn->StartTransaction();
    // The contract values go first and their parameter type after them, so no value is left
    // pointing at a type that is gone. Both deletes travel as one block in a single call.
    conn->Execute(QStringLiteral("begin delete from contract_params where param_code = 'cc_debt_status'; "
                                 "delete from parameter_types where param_code = 'cc_debt_status'; end;"),
                  TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    // The card was last on another client, so this call really builds the page again and reads the
    // tables as the open transaction left them.
    card->UpdateClient(DemoClient("EX-2014"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Дата отправки уведомления")));
    conn->Rollback();
}

// Uses the middle client of a chain of three, so the section has a neighbour on both sides and the
// client itself in between. That shows the order, the links to the others and the missing link to
// itself in one page.
TEST_F(ClientInfoCard, LinkedClientsAreLinksToTheOtherClients)
{
    const qint64 first = DemoClient("EX-2025"), second = DemoClient("EX-2026"), third = DemoClient("EX-2027");
    card->UpdateClient(second);
    EXPECT_FALSE(Html().contains(QStringLiteral("ООО «Уголёк»"))) << "the section starts collapsed";
    card->HotSpotClick(QStringLiteral("app:client_links_expand"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:clients.id=%1\">").arg(first)));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:clients.id=%1\">ООО «Уголёк»</a>").arg(third)));
    // The closing quote is part of the text searched for: without it, id 12 would also be found at
    // the start of a link to 123.
    EXPECT_FALSE(html.contains(QStringLiteral("app:clients.id=%1\"").arg(second))) << "the client shown is no link";
    EXPECT_LT(html.indexOf(QStringLiteral("Семёнов Олег")), html.indexOf(QStringLiteral("ООО «Уголёк»"))) << "in order of begin";
    EXPECT_TRUE(html.contains(QStringLiteral("с 01.03.2022 по 31.05.2024")));

    // The click does not move the card by itself; it hands the id to OnGoToClient, and the owner
    // of the card decides what to do with it.
    card->HotSpotClick(QStringLiteral("app:clients.id=%1").arg(third));
    // An assertion and not an expectation, because first() on an empty list is not allowed.
    ASSERT_EQ(goneTo.size(), 1);
    EXPECT_EQ(goneTo.first(), third);
    // The whole text after the equals sign must be a number. A leading "12" followed by other text
    // does not count as client 12 but gives 0, and the hook is still called.
    card->HotSpotClick(QStringLiteral("app:clients.id=12; drop table clients"));
    EXPECT_EQ(goneTo.last(), 0) << "an id that is no number counts as 0";

    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет связанных клиентов</b>")));
}

// The demo client holds ampersands, angle brackets and even a bold tag in its names and notes.
// Each value must show up as text: "&" becomes "&amp;", and "<b>" becomes "&lt;b&gt;".
TEST_F(ClientInfoCard, EveryValueIsEscaped)
{
    card->UpdateClient(DemoClient("EX-2005"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>ООО «Смит &amp; Партнёры» &lt;юридические услуги&gt;</h3>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<font size=+2><b>Смит &amp; Партнёры</b></font>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Директор просит звонить после &lt;b&gt;14:00&lt;/b&gt; &amp; не раньше")));
    // Checked separately from the escaped form above, since the page could hold both if the note
    // were printed in two places.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>14:00</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Подписать дополнительное соглашение &lt;срочно&gt; &amp; отправить")));
    EXPECT_TRUE(html.contains(QStringLiteral("Код экспорта: EX-2005")));
}

// Sorts links into three groups: commands the card knows, addresses passed to OnOpenUrl, and the
// rest, which end in a message box or do nothing. Here mailto and http are passed on, while https
// and file are not.
TEST_F(ClientInfoCard, LinksRunOnlyTheCardsOwnCommands)
{
    card->UpdateClient(DemoClient("EX-2001"));
    int editors = 0;
    // The comma expression counts the call and returns false, so the hook answers as a cancelled
    // editor would and causes no rebuild.
    card->ShowRequisitesEditor = [&](qint64, const QString &) { return ++editors, false; };
    // Message boxes are collected in Boxes::seen while the guard lives and are answered with OK,
    // so the test does not stop at a dialog.
    bvxtest::SinkGuard sink(IDOK);
    card->HotSpotClick(QStringLiteral("https://example.org/"));
    // Only the card's four categories have an editor: another code does nothing.
    card->HotSpotClick(QStringLiteral("app:requisite.PASSPORT"));
    card->HotSpotClick(QStringLiteral("app:unknown.PASSPORT"));
    card->HotSpotClick(QStringLiteral("file:///etc/passwd"));
    card->HotSpotClick(QStringLiteral("no colon"));
    // Five clicks leave three boxes. The count is asserted because the lines below index into the
    // list.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 3);
    EXPECT_EQ(bvxtest::Boxes::seen.at(0).Caption, QStringLiteral("Action"));
    EXPECT_EQ(bvxtest::Boxes::seen.at(0).Text, QStringLiteral("https://example.org/"));
    // For an unknown app command the box shows the part after the dot, here PASSPORT, and not the
    // whole link.
    EXPECT_EQ(bvxtest::Boxes::seen.at(1).Text, QStringLiteral("PASSPORT"));
    EXPECT_EQ(editors, 0);
    // Checked before the two clicks below, so it proves that none of the five links above reached
    // OnOpenUrl.
    EXPECT_TRUE(opened.isEmpty());
    card->HotSpotClick(QStringLiteral("mailto:info@romashka.ru"));
    card->HotSpotClick(QStringLiteral("http://romashka.ru"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("mailto:info@romashka.ru"), QStringLiteral("http://romashka.ru")}));
}

// Switching to print rebuilds the page of the current client without another UpdateClient. The
// print page drops links and the internal remark, and adds the contract appendix heading and the
// signature line.
TEST_F(ClientInfoCard, PrintVersionHasNoLinksAndSignsForTheCompany)
{
    card->UpdateClient(DemoClient("EX-2005"));
    card->SetPrintVersion(true);
    const QString html = Html();
    EXPECT_FALSE(html.contains(QStringLiteral("href=")));
    EXPECT_FALSE(html.contains(QStringLiteral("Директор просит звонить"))) << "no remark in print";
    EXPECT_TRUE(html.contains(QStringLiteral("Приложение&nbsp;№1&nbsp;к&nbsp;договору")));
    EXPECT_TRUE(html.contains(QStringLiteral("__________/Петров&nbsp;Пётр&nbsp;Петрович/")));
    EXPECT_TRUE(html.contains(QStringLiteral("#C0C0C0")));
}

// Covers the three special cases of UpdateClient: the id already shown is ignored, 0 clears the
// page, and an id that does not exist gives a message instead of an empty page.
TEST_F(ClientInfoCard, NoClientClearsTheSameClientDoesNotRebuild)
{
    card->UpdateClient(DemoClient("EX-2001"));
    ASSERT_FALSE(Html().isEmpty());
    // The marker is written straight into the browser, past the card. If UpdateClient set the page
    // again for the same client, the marker would be gone.
    card->htInfo->setHtml(QStringLiteral("marker"));
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_EQ(card->htInfo->toPlainText(), QStringLiteral("marker"));
    card->UpdateClient(0);
    EXPECT_TRUE(Html().isEmpty());
    EXPECT_TRUE(card->htInfo->toPlainText().isEmpty());
    // An id far above the demo data, so no row matches it.
    card->UpdateClient(999999999);
    EXPECT_TRUE(Html().contains(QStringLiteral("Клиент не найден в БД")));
}

// Produces pictures and asserts nothing itself. The waits run the event loop, so the widget is
// laid out and painted before it is grabbed.
TEST_F(ClientInfoCard, ClientCardShot)
{
    card->UpdateClient(DemoClient("EX-2001"));
    card->HotSpotClick(QStringLiteral("app:client_links_expand"));
    card->show();
    QTest::qWait(50);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCard"));
    // A client with debts, a note and the clients it replaced.
    card->UpdateClient(DemoClient("EX-2027"));
    QTest::qWait(20);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCardDebtsNotesLinks"));
}


// The card's session runs the changes below in a transaction rolled back afterwards.
class CardSession
{
public:
    explicit CardSession(TbuDBConnection *C) : conn(C) { conn->StartTransaction(); }
    ~CardSession() { conn->Rollback(); }
    // Wraps the text in an anonymous block, so several statements run as one call. Each statement
    // must bring its own semicolon: "delete from t;" is sent as "begin delete from t; end;".
    void Run(const QString &Sql)
    {
        conn->Execute(QStringLiteral("begin ") + Sql + QStringLiteral(" end;"), TbuDBQueryOptions(),
                      static_cast<TbuBindVariables *>(nullptr));
    }
    // Borrowed from the data module, not owned. It is public so that a test can roll back earlier
    // than the destructor does.
    TbuDBConnection *conn;
};

// Walks down the contracts section one level at a time: collapsed title, contracts with their
// groups, then services and resources. After that it switches the three view options one by one
// and checks what each removes or adds.
TEST_F(ClientInfoCard, ContractsWithTheirServiceGroupsServicesAndResources)
{
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_TRUE(Html().contains(QStringLiteral("app:contracts_expand\">Договоры</a>"))) << "collapsed at first";
    EXPECT_FALSE(Html().contains(QStringLiteral("Телефония Ромашка")));
    card->HotSpotClick(QStringLiteral("app:contracts_expand"));
    QString html = Html();
    // The search text stops after the prefix of the number. It cannot match the second contract by
    // mistake, because that number starts with different letters.
    const int main = html.indexOf(QStringLiteral("<p><b>Договор &quot;Д-"));
    const int second = html.indexOf(QStringLiteral("<p><b>Договор &quot;ДС-0001/И&quot;</b>"));
    ASSERT_GE(main, 0);
    // The order is asserted, not merely expected: the next check takes the text between the two
    // positions, and a negative length would make mid() return everything to the end of the page.
    ASSERT_GT(second, main) << "contracts in order of begin";
    EXPECT_TRUE(html.mid(main, second - main).contains(QStringLiteral("Телефония Ромашка")));
    EXPECT_TRUE(html.mid(second).contains(QStringLiteral("Интернет Ромашка [Распечатки по e-mail: Да; Скорость доступа: 500 Мбит/с]")));
    // Looks only at the first 200 characters from the heading, so that a period further down the
    // page cannot satisfy the check. On failure the same piece is printed.
    EXPECT_TRUE(html.mid(main, 200).contains(QStringLiteral(" ( с "))) << html.mid(main, 200).toStdString();
    // Services and resources collapsed: their counts; each group has two services (the internet
    // group's access and its traffic).
    EXPECT_EQ(html.count(QStringLiteral("app:services_expand\">Услуги (2)</a>")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("app:wires_expand\">Ресурсы (2)</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Абонентская плата за телефон")));

    // One click opens the services of both groups: the telephone and internet services checked
    // below belong to different contracts.
    card->HotSpotClick(QStringLiteral("app:services_expand"));
    card->HotSpotClick(QStringLiteral("app:wires_expand"));
    html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral(">Абонентская плата за телефон</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Местная связь</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Доступ в Интернет</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Интернет-трафик</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">4957003001</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">user_2101</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Логин PPPoE</td>")));
    // Grey marks closed services and resources, and this client has none before the data is
    // changed.
    EXPECT_FALSE(html.contains(QStringLiteral("<font color=gray>")));
    EXPECT_FALSE(html.contains(QStringLiteral(">План</td>"))) << "no header rows by default";

    // Headers on, periods off: the period column goes, the captions come.
    card->tbxShowHeader->trigger();
    EXPECT_TRUE(Html().contains(QStringLiteral(">План</td>")));
    EXPECT_TRUE(Html().contains(QStringLiteral(">Период действия</td>")));
    // The option governs two places at once: the period column of the tables and the period in the
    // contract headings.
    card->tbxShowPeriod->trigger();
    EXPECT_FALSE(Html().contains(QStringLiteral(">Период действия</td>")));
    EXPECT_FALSE(Html().contains(QStringLiteral(" ( с ")));

    // Not by contracts: no contracts title, the groups of both contracts follow each other.
    card->tbxByContracts->trigger();
    html = Html();
    EXPECT_FALSE(html.contains(QStringLiteral(">Договоры</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<p><b>Договор")));
    EXPECT_LT(html.indexOf(QStringLiteral("Телефония Ромашка")), html.indexOf(QStringLiteral("Интернет Ромашка")));
}

// Closes the services of one group and the resources of another. Each group then keeps one open
// part, which shows that the "nothing active" messages are decided per group and per kind.
TEST_F(ClientInfoCard, ClosedServicesOnlyWithAllShownInGrey)
{
    const qint64 client = DemoClient("EX-2001");
    CardSession s(dm->DBConnection());
    // The telephone groups lose their services through is_active. The resources in the group of
    // user_2101 are closed by dates: an end equal to the begin leaves a period of no length.
    s.Run(QStringLiteral("update services set is_active = 0 where service_group_id in (select sg.service_group_id "
                         "from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
                         "where cc.client_id = %1 and sg.service_class = 'T'); "
                         "update client_wires set end_dt = begin_dt where service_group_id = "
                         "(select service_group_id from client_wires where name = 'user_2101');")
              .arg(client));
    card->UpdateClient(client);
    card->HotSpotClick(QStringLiteral("app:contracts_expand"));
    card->HotSpotClick(QStringLiteral("app:services_expand"));
    card->HotSpotClick(QStringLiteral("app:wires_expand"));
    QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Нет активных услуг</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Нет активных ресурсов</b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Абонентская плата за телефон")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Доступ в Интернет</td>"))) << "the open group keeps its service";

    // The option starts on, so this trigger turns it off and closed items appear. The messages
    // about nothing active must go at the same time, as the tables are no longer empty.
    card->tbxActiveOnly->trigger();
    html = Html();
    EXPECT_FALSE(html.contains(QStringLiteral("Нет активных услуг")));
    const int grey = html.indexOf(QStringLiteral("<font color=gray>"));
    ASSERT_GE(grey, 0);
    // The search starts at the first grey tag, so the name must stand after it. A missing name
    // gives -1, which also fails the comparison.
    EXPECT_TRUE(html.indexOf(QStringLiteral("Абонентская плата за телефон"), grey) > grey);
    EXPECT_TRUE(html.contains(QStringLiteral(">user_2101</td>")));

    // Hiding empty parts off: a group with no resources says so under a title without a number.
    s.Run(QStringLiteral("delete from client_wires where name = '4957003001';"));
    // The card ignores an update to the client already shown, so it goes to another client and
    // back to pick up the deleted resource.
    card->UpdateClient(DemoClient("EX-2002"));
    card->UpdateClient(client);
    card->tbxHideEmpty->trigger();
    card->HotSpotClick(QStringLiteral("app:wires_expand"));
    EXPECT_TRUE(Html().contains(QStringLiteral("app:wires_expand\">Ресурсы</a>"))) << "the emptied group";
}

// Builds a tree of three levels: the client's telephone group, an office below it and a floor
// below the office. Indentation is six non-breaking spaces a level, so the office has 6 and the
// floor 12.
TEST_F(ClientInfoCard, NestedServiceGroupsAreIndentedAndValuesEscaped)
{
    const qint64 client = DemoClient("EX-2005");
    CardSession s(dm->DBConnection());
    // The second insert finds its parent by the name the first one has just stored, so the order
    // of the two matters. The angle brackets in that name also serve the escaping check.
    s.Run(QStringLiteral("insert into service_groups (contract_id, name, service_class, inner_par_service_group_id) "
                         "select sg.contract_id, 'Офис <2>', 'T', sg.service_group_id from service_groups sg "
                         "join client_contracts cc on cc.contract_id = sg.contract_id where cc.client_id = %1 "
                         "and sg.service_class = 'T'; "
                         "insert into service_groups (contract_id, name, service_class, inner_par_service_group_id) "
                         "select contract_id, 'Этаж 3', 'T', service_group_id from service_groups where name = 'Офис <2>';")
              .arg(client));
    card->UpdateClient(client);
    card->HotSpotClick(QStringLiteral("app:contracts_expand"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("Телефония Смит &amp; Партнёры")));
    const QString nbsp = QStringLiteral("&nbsp;");
    EXPECT_TRUE(html.contains(nbsp.repeated(6) + QStringLiteral("Офис &lt;2&gt;")));
    const int deep = html.indexOf(nbsp.repeated(12) + QStringLiteral("Этаж 3"));
    ASSERT_GE(deep, 0);
    // Pins down the markup right after the title: the contents of a group two levels down are
    // wrapped in two blockquotes, one for each level.
    EXPECT_TRUE(html.mid(deep).startsWith(nbsp.repeated(12) + QStringLiteral("Этаж 3</a></span></td></tr><tr><td>&nbsp;</td><td>\r\n<blockquote><blockquote>")));
    EXPECT_LT(html.indexOf(QStringLiteral("Офис &lt;2&gt;")), deep) << "a group after its parent";
}

// The demo data does not place these parameters in the card's categories, so the test builds the
// categories first. It then checks which blocks appear for a company and for a person, and how
// empty values are shown.
TEST_F(ClientInfoCard, RequisitesOfTheFixedCategories)
{
    CardSession s(dm->DBConnection());
    // One parameter goes to each of the three categories: OKPO, PASSPORT and a newly created BIK.
    // No client can have a stored BIK, so the value seen later can only come from the default of
    // its type.
    s.Run(QStringLiteral("insert into category_types (category_type, name) values ('Q', 'Реквизиты <клиента>'); "
                         "insert into parameter_categories (category_type, name, code) values ('Q', 'Параметры', 'CLIENT_PARAMS'), "
                         "('Q', 'Физ. лица', 'PHYSICAL'), ('Q', 'Банк', 'BANK_REQUISITE'); "
                         "update parameter_types set param_category_id = (select param_category_id from parameter_categories "
                         "where code = 'CLIENT_PARAMS') where param_code = 'OKPO'; "
                         "update parameter_types set param_category_id = (select param_category_id from parameter_categories "
                         "where code = 'PHYSICAL') where param_code = 'PASSPORT'; "
                         "insert into parameter_types (param_code, param_category_id, name, def_value) select 'BIK', "
                         "param_category_id, 'БИК', '044525000' from parameter_categories where code = 'BANK_REQUISITE';"));
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_TRUE(Html().contains(QStringLiteral("app:requisites_expand\">Реквизиты</a>"))) << "collapsed at first";
    card->HotSpotClick(QStringLiteral("app:requisites_expand"));
    QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"subheader\">Реквизиты &lt;клиента&gt;</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">ОКПО</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral(">Паспорт</td>"))) << "no physical block for a company";
    EXPECT_FALSE(html.contains(QStringLiteral("044525000"))) << "empty values hidden";
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:requisite.CLIENT_PARAMS\">Редактировать</a>")));
    // A block with no value shows its "( нет )" edit row.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:requisite.BANK_REQUISITE\">( нет )</a>")));
    card->tbxShowEmptyClientParams->trigger();
    html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral(">БИК</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">044525000</td>")));
    // The categories were inserted with the bank last, yet its block comes first: the order on the
    // page is the card's own and not that of the rows.
    EXPECT_LT(html.indexOf(QStringLiteral(">БИК</td>")), html.indexOf(QStringLiteral(">ОКПО</td>"))) << "bank block first";

    // A person has the physical block.
    std::unique_ptr<TbuDBRecords> rows = dm->DBConnection()->Select(
        QStringLiteral("select c.export_code from clients c join client_params p on p.client_id = c.client_id "
                       "where p.param_code = 'PASSPORT' order by c.export_code limit 1"),
        {}, static_cast<TbuBindVariables *>(nullptr));
    ASSERT_FALSE(rows->Eof());
    // No click is needed after the change of client: the requisites section stays expanded and the
    // option to show empty values stays on.
    card->UpdateClient(DemoClient(rows->GetAsWString(0).toUtf8().constData()));
    EXPECT_TRUE(Html().contains(QStringLiteral(">Паспорт</td>")));
}

// Prepares the awkward cases in one go: two e-mails in one value, an address with angle brackets,
// and a contact person whose last name is a blank. Every %1 in the text is filled by the single
// arg call.
TEST_F(ClientInfoCard, ContactsPersonsAndAddresses)
{
    const qint64 client = DemoClient("EX-2001");
    CardSession s(dm->DBConnection());
    s.Run(QStringLiteral("update client_contacts set value = 'info@romashka.ru, buh@romashka.ru' where client_id = %1 "
                         "and param_code = 'EMAIL'; "
                         "update clients set legal_address_str = 'г. Москва, ул. Ленина, д. 1 <офис 5>' where client_id = %1; "
                         "insert into contact_persons (client_id, last_name) values (%1, ' ');")
              .arg(client));
    card->UpdateClient(client);
    // The demo defines no captions of the address columns: the card's own words.
    const QString legal = QStringLiteral("Юридический адрес"), postal = QStringLiteral("Почтовый адрес");
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"subheader\">Контакты организации</span>")));
    // The title cell spans as many rows as there are contacts, two here. The organisation's own
    // contacts use the key 0 where a person has an id.
    EXPECT_TRUE(html.contains(QStringLiteral("rowspan=2 width=40%><a href=\"app:client_contact.0\">Официальные</a></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:client_contact.new\">Редактировать</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:contact_person.new\">Создать</a>")));
    // The value is split at the comma and each address gets its own mailto link; one link around
    // the whole text would address neither.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"mailto:info@romashka.ru?subject=Добрый%20день\">info@romashka.ru</a>, "
                                             "<a href=\"mailto:buh@romashka.ru?subject=Добрый%20день\">buh@romashka.ru</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Сидорова Анна Викторовна</a><br>(Главный бухгалтер)</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("sidorova@romashka.ru</a>")));
    // A person with no contacts: one row with empty cells; a person with no name: "( нет )".
    EXPECT_TRUE(html.contains(QStringLiteral("rowspan=1 width=40%><a href=\"app:contact_person.")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Громов Виктор Павлович</a><br>(Директор)</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("\">( нет )</a></td>")));
    EXPECT_LT(html.indexOf(QStringLiteral("Официальные")), html.indexOf(QStringLiteral("Громов"))) << "own contacts first";
    EXPECT_TRUE(html.contains(QStringLiteral(">%1</span>").arg(legal)));
    EXPECT_TRUE(html.contains(
        QStringLiteral("class=\"tdb\"><a href=\"app:addr_legal.edit\">г. Москва, ул. Ленина, д. 1 &lt;офис 5&gt;</a></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:addr_deliv.edit\">г. Москва, ул. Тверская, д. 7, склад 2</a></td>")));

    // The print page widens both address captions, so that they fit a person as well as a company,
    // and has no links.
    card->SetPrintVersion(true);
    EXPECT_TRUE(Html().contains(QStringLiteral(">%1/Прописка</span>").arg(legal)));
    EXPECT_TRUE(Html().contains(QStringLiteral(">%1/Адрес установки</span>").arg(postal)));
    EXPECT_FALSE(Html().contains(QStringLiteral("href=")));
    // Back to the screen version, since the click below is checked on the normal page. Contacts
    // start expanded, so that click collapses them.
    card->SetPrintVersion(false);

    card->HotSpotClick(QStringLiteral("app:contacts_expand"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Официальные")));
}

// Pictures only: one from the middle of the page and one from its end. The window is shown and
// given time first, because the scroll bar's maximum is known only after layout.
TEST_F(ClientInfoCard, ClientCardBlocksShot)
{
    card->UpdateClient(DemoClient("EX-2001"));
    card->HotSpotClick(QStringLiteral("app:contracts_expand"));
    card->HotSpotClick(QStringLiteral("app:services_expand"));
    card->HotSpotClick(QStringLiteral("app:wires_expand"));
    card->HotSpotClick(QStringLiteral("app:notes_expand"));
    card->resize(900, 900);
    card->show();
    QTest::qWait(50);
    card->htInfo->scrollToAnchor(QString());
    card->htInfo->verticalScrollBar()->setValue(card->htInfo->verticalScrollBar()->maximum() / 2);
    QTest::qWait(20);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCardContacts"));
    card->htInfo->verticalScrollBar()->setValue(card->htInfo->verticalScrollBar()->maximum());
    QTest::qWait(20);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCardBlocks"));
}

// ---- the editors the card's links open

TEST_F(ClientInfoCard, EditorLinksRebuildTheCardOnlyWhenConfirmed)
{
    const qint64 client = DemoClient("EX-2001");
    CardSession s(dm->DBConnection());
    s.Run(QStringLiteral("insert into parameter_categories (category_type, name, code) values ('R', 'Параметры', 'CLIENT_PARAMS'); "
                         "update parameter_types set param_category_id = (select param_category_id from parameter_categories "
                         "where code = 'CLIENT_PARAMS') where param_code = 'OKPO';"));
    card->UpdateClient(client);
    card->HotSpotClick(QStringLiteral("app:requisites_expand"));
    // Each editor changes a value; the card shows it only when the editor says OK.
    QList<QPair<qint64, QString>> asked;
    bool confirm = false;
    // The hook captures confirm by reference, so flipping it later changes its answer. The value
    // is written in both cases: 33334444 is in the table after Cancel, and its absence from the
    // page proves that nothing was read again.
    card->ShowRequisitesEditor = [&](qint64 Id, const QString &Code) {
        asked.append({Id, Code});
        s.Run(QStringLiteral("update client_params set value = '%1' where client_id = %2 and param_code = 'OKPO';")
                  .arg(confirm ? QStringLiteral("11112222") : QStringLiteral("33334444"))
                  .arg(client));
        return confirm;
    };
    card->HotSpotClick(QStringLiteral("app:requisite.CLIENT_PARAMS"));
    EXPECT_FALSE(Html().contains(QStringLiteral("33334444"))) << "Cancel: the card is not rebuilt";
    confirm = true;
    card->HotSpotClick(QStringLiteral("app:requisite.CLIENT_PARAMS"));
    EXPECT_TRUE(Html().contains(QStringLiteral(">11112222</td>")));
    EXPECT_EQ(asked, (QList<QPair<qint64, QString>>{{client, QStringLiteral("CLIENT_PARAMS")}, {client, QStringLiteral("CLIENT_PARAMS")}}));

    int contacts = 0;
    // The first call answers Cancel and the second OK. Both links, with 0 and with new, open the
    // same editor for the client and not for a single contact.
    card->ShowContactsEditor = [&](qint64 Id) {
        EXPECT_EQ(Id, client);
        ++contacts;
        s.Run(QStringLiteral("update client_contacts set value = 'new@romashka.ru' where client_id = %1 and param_code = 'EMAIL';")
                  .arg(client));
        return contacts > 1;
    };
    card->HotSpotClick(QStringLiteral("app:client_contact.0"));
    EXPECT_FALSE(Html().contains(QStringLiteral("new@romashka.ru")));
    card->HotSpotClick(QStringLiteral("app:client_contact.new"));
    EXPECT_TRUE(Html().contains(QStringLiteral(">new@romashka.ru</a>")));
    EXPECT_EQ(contacts, 2);
}

// The person editor works on a shared container that is put into insert or edit mode before the
// editor opens. Whatever the editor does, be it Cancel, OK or an exception, the container must be
// back in no mode afterwards.
TEST_F(ClientInfoCard, ContactPersonLinksEditOnlyTheClientsOwnPersons)
{
    const qint64 client = DemoClient("EX-2001");
    // The lowest person id of a client, found by export code. One is taken from the client shown
    // and one from another client.
    const auto personOf = [this](const char *Code) {
        std::unique_ptr<TbuDBRecords> r = dm->DBConnection()->Select(
            QStringLiteral("select min(person_id) from contact_persons cp join clients c on c.client_id = cp.client_id "
                           "where c.export_code = '%1'").arg(QLatin1String(Code)),
            {}, static_cast<TbuBindVariables *>(nullptr));
        return r->GetAsInteger(0);
    };
    const qint64 own = personOf("EX-2001"), other = personOf("EX-2002");
    ASSERT_GT(own, 0);
    card->UpdateClient(client);
    TbuDataContainer *persons = dm->Database()->GetContainer(QStringLiteral("contact_persons"));
    // A snapshot taken while the editor is open: mode and record are gone once the card has
    // finished the operation, so they cannot be checked afterwards.
    struct TSeen
    {
        TUserEditMode Mode;
        qint64 Client, Person;
    };
    QList<TSeen> seen;
    int result = mrCancel;
    // Stands in for the editor: it notes the state of the container and returns result, which the
    // test sets before each click. A person id that is still null is recorded as 0.
    card->ShowPersonEditor = [&](TbuDataContainer *C) {
        EXPECT_EQ(C, persons);
        TbuRecord r = C->UserNewRecord();
        seen.append({C->UserEditMode(), C->FieldByName(QStringLiteral("client_id"))->AsInt64(r),
                     C->FieldByName(QStringLiteral("person_id"))->IsNull(r) ? 0 : C->FieldByName(QStringLiteral("person_id"))->AsInt64(r)});
        return result;
    };
    card->HotSpotClick(QStringLiteral("app:contact_person.new"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0).Mode, uemInsert);
    EXPECT_EQ(seen.at(0).Client, client) << "a new person belongs to the card's client";
    EXPECT_EQ(persons->UserEditMode(), uemNone) << "the pending insert is cancelled";
    result = mrOk;
    card->HotSpotClick(QStringLiteral("app:contact_person.%1").arg(own));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(1).Mode, uemEdit);
    EXPECT_EQ(seen.at(1).Person, own);
    EXPECT_EQ(persons->UserEditMode(), uemNone);
    // Another client's person, a text that is no id: no editor opens.
    for (const QString &key : QStringList{QString::number(other), QStringLiteral("1 or 1=1"), QStringLiteral("-1")})
        card->HotSpotClick(QStringLiteral("app:contact_person.") + key);
    EXPECT_EQ(seen.size(), 2);
    // An editor's error leaves no pending operation behind.
    card->ShowPersonEditor = [](TbuDataContainer *) -> int { throw EbvxException(QStringLiteral("отказ")); };
    EXPECT_THROW(card->HotSpotClick(QStringLiteral("app:contact_person.new")), EbvxException);
    EXPECT_EQ(persons->UserEditMode(), uemNone);
}

// The address link commits by itself, so a rolled back transaction would not do here. The test
// watches the row through a second connection and puts the legal address back at the end.
TEST_F(ClientInfoCard, AddressLinkStoresAChangedAddressCommitted)
{
    const qint64 client = DemoClient("EX-2011");
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    const std::string id = std::to_string(client);
    // A missing address is read as an empty string, and nullif turns it back into null when it is
    // restored.
    const std::string kept = bvxtest::scalar(pg.get(), "select coalesce(legal_address_str, '') from clients where client_id = " + id);
    bvxtest::exec(pg.get(), "update clients set legal_address_str = 'г. Тула, ул. Мира, д. 3' where client_id = " + id);
    // In PostgreSQL xmin is the transaction that wrote the current version of the row. It changes
    // even when an update stores the same value, so an equal xmin proves that no update took
    // place.
    const auto xmin = [&] { return bvxtest::scalar(pg.get(), "select xmin::text from clients where client_id = " + id); };
    card->UpdateClient(client);
    int edited = 0;
    card->OnEditClient = [&](QObject *) { ++edited; };
    QString answer;
    bool ok = false;
    QStringList targets;
    // Value goes in with the stored address and comes out with the new one if confirmed. The
    // target names table and column, and the list keeps both together for the check.
    card->ShowAddressEditor = [&](QString &Value, bool, const QString &Target) {
        targets << Target + u'=' + Value;
        if (ok)
            Value = answer;
        return ok;
    };
    const std::string before = xmin();
    card->HotSpotClick(QStringLiteral("app:addr_legal.edit"));
    EXPECT_EQ(targets, QStringList{QStringLiteral("clients.legal_address_str=г. Тула, ул. Мира, д. 3")});
    EXPECT_EQ(edited, 0) << "not confirmed: nothing happens";
    ok = true;
    answer = QStringLiteral("г. Тула, ул. Мира, д. 3");
    card->HotSpotClick(QStringLiteral("app:addr_legal.edit"));
    EXPECT_EQ(xmin(), before) << "the same value is not written";
    // Confirming an unchanged address skips the write but still reports the edit through
    // OnEditClient. Only Cancel leaves the counter alone.
    EXPECT_EQ(edited, 1);
    answer = QStringLiteral("г. Тула, ул. Мира, д. 5");
    // The command is recognised by the part before the dot; for an address the rest of the link
    // plays no role.
    card->HotSpotClick(QStringLiteral("app:addr_legal.anything"));
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select legal_address_str from clients where client_id = " + id), "г. Тула, ул. Мира, д. 5")
        << "committed, seen from another session";
    EXPECT_EQ(edited, 2);
    EXPECT_TRUE(Html().contains(QStringLiteral("г. Тула, ул. Мира, д. 5</a>")));
    answer.clear();
    card->HotSpotClick(QStringLiteral("app:addr_post.edit"));
    // The placeholder appears only for null. An empty string stored by mistake would come back as
    // an empty string and fail the check.
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select coalesce(postal_address_str, '<none>') from clients where client_id = " + id), "<none>")
        << "a cleared address is stored as none";
    bvxtest::exec(pg.get(), "update clients set legal_address_str = nullif('" + kept + "', '') where client_id = " + id);
}

// Rights are checked twice: the page leaves out the editor links, and a click on such a link, sent
// anyway, opens no editor. Contacts themselves remain visible as plain text.
TEST_F(ClientInfoCard, WithoutTheRightsNoEditorLinkAndNoEditor)
{
    const qint64 client = DemoClient("EX-2001");
    CardSession s(dm->DBConnection());
    // Denies both verbs, E and C, on each of the four objects. Objects that already exist are kept
    // by the conflict clause.
    s.Run(QStringLiteral("insert into parameter_categories (category_type, name, code) values ('R', 'Параметры', 'CLIENT_PARAMS'); "
                         "insert into app_sec_objects (obj_code) values ('client_params'), ('client_contacts'), ('contact_persons'), "
                         "('client_addresses') on conflict do nothing; "
                         "insert into app_sec (obj_id, verb, permission) select obj_id, v.verb, 0 from app_sec_objects, "
                         "(values ('E'), ('C')) v(verb) where obj_code in ('client_params', 'client_contacts', 'contact_persons', "
                         "'client_addresses');"));
    // Comes after the rows are written, so the rights are taken from the changed tables before the
    // page is built.
    TbvxPermissions::Reset();
    card->UpdateClient(client);
    card->HotSpotClick(QStringLiteral("app:requisites_expand"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("Официальные"))) << html.toStdString();
    for (const char *link : {"app:requisite.", "app:client_contact.", "app:contact_person.", "app:addr_"})
        EXPECT_FALSE(html.contains(QLatin1String(link))) << link;
    // A local counter that hides the fixture's list of the same name. The hooks below all answer
    // OK, so an editor that did open would be counted and not look like a cancelled one.
    int opened = 0;
    card->ShowRequisitesEditor = [&](qint64, const QString &) { return ++opened, true; };
    card->ShowContactsEditor = [&](qint64) { return ++opened, true; };
    card->ShowPersonEditor = [&](TbuDataContainer *) { return ++opened, int(mrOk); };
    card->ShowAddressEditor = [&](QString &, bool, const QString &) { return ++opened, true; };
    for (const char *link : {"app:requisite.CLIENT_PARAMS", "app:client_contact.new", "app:contact_person.new", "app:addr_legal.edit"})
        card->HotSpotClick(QLatin1String(link));
    EXPECT_EQ(opened, 0);
    // Rolled back by hand and not left to the destructor, which runs only after the last line: the
    // second Reset must come when the denials are already gone, or they could reach later tests.
    s.conn->Rollback();
    TbvxPermissions::Reset();
}

// Runs the real dialog against the database: Cancel writes nothing, OK commits, and a missing
// required value stops OK. Results are read through a second connection, which sees committed data
// only.
TEST_F(ClientInfoCard, RequisitesAndContactsDialogSavesOnOkOnly)
{
    const qint64 client = DemoClient("EX-2011");
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    const std::string id = std::to_string(client);
    // Joins the values with commas, so an accidental second row would show up as "a,b". With no
    // row the aggregate is null and gives the placeholder.
    const auto stored = [&](const char *Table, const char *Code) {
        return bvxtest::scalar(pg.get(), std::string("select coalesce(string_agg(value, ','), '<none>') from ") + Table
                                             + " where param_code = '" + Code + "' and client_id = " + id);
    };
    // Starts from no stored e-mail, so the placeholder after Cancel has a definite meaning.
    bvxtest::exec(pg.get(), "delete from client_params where param_code = 'EMAIL' and client_id = " + id);
    // False means that either the preparation or the setting of the value failed, so the
    // ASSERT_TRUE around each call covers both. The form is shown before the value is set.
    const auto open = [&](TfrmClientContacts &F, const QString &Table, const QString &Code, const QString &Param, const QString &Value) {
        if (!F.Preinit(client, Table, Code))
            return false;
        F.show();
        return F.EntityParams()->SetParamValue(Param, Value);
    };
    {
        TfrmClientContacts form;
        ASSERT_TRUE(open(form, QStringLiteral("client_params"), QStringLiteral("CLIENT_REQUISITES"), QStringLiteral("EMAIL"),
                         QStringLiteral("cancel@x.ru")));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Реквизиты клиента")) << "the category's name";
        form.btnCancel->click();
    }
    EXPECT_EQ(stored("client_params", "EMAIL"), "<none>");
    {
        TfrmClientContacts form;
        ASSERT_TRUE(open(form, QStringLiteral("client_params"), QStringLiteral("CLIENT_REQUISITES"), QStringLiteral("EMAIL"),
                         QStringLiteral("ok@x.ru")));
        // Another category's parameter is not offered.
        EXPECT_FALSE(form.EntityParams()->SetParamValue(QStringLiteral("OKPO"), QStringLiteral("1")));
        form.btnOk->click();
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(stored("client_params", "EMAIL"), "ok@x.ru") << "committed";
    {
        TfrmClientContacts form;
        // Contacts are opened with an empty category code, whereas the requisites above name a
        // category.
        ASSERT_TRUE(open(form, QStringLiteral("client_contacts"), QString(), QStringLiteral("PHONE"), QStringLiteral("+7 495 000-11-22")));
        EXPECT_FALSE(form.windowTitle().isEmpty());
        form.btnOk->click();
    }
    EXPECT_EQ(stored("client_contacts", "PHONE"), "+7 495 000-11-22");

    // A required value missing keeps the dialog open and writes nothing.
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type, required, position) "
                            "select 'T_REQ_CARD', param_category_id, 'Обязательный', 'C', 1, 99 from parameter_categories "
                            "where code = 'CLIENT_REQUISITES'");
    // The parameter type was added behind the application's back, so its container is asked to
    // check the table before the next dialog is prepared.
    dm->Database()->GetContainer(QStringLiteral("parameter_types"))->SQLCheckUp(true, true);
    {
        bvxtest::SinkGuard sink(IDOK);
        TfrmClientContacts form;
        ASSERT_TRUE(open(form, QStringLiteral("client_params"), QStringLiteral("CLIENT_REQUISITES"), QStringLiteral("EMAIL"),
                         QStringLiteral("req@x.ru")));
        form.btnOk->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(bvxtest::Boxes::seen.isEmpty());
        form.btnCancel->click();
    }
    // The value is still the one saved by the earlier dialog: the valid e-mail was not stored on
    // its own when the required value was missing.
    EXPECT_EQ(stored("client_params", "EMAIL"), "ok@x.ru");
    bvxtest::exec(pg.get(), "delete from parameter_types where param_code = 'T_REQ_CARD'");
    bvxtest::exec(pg.get(), "delete from client_params where param_code = 'EMAIL' and client_id = " + id);
}

} // namespace

// The printer object is shared by all HTML printing, so its orientation must survive a print from
// the card. Landscape is set beforehand because it differs from the portrait the card would be
// suspected of forcing.
TEST_F(ClientInfoCard, PrintAndPreviewKeepThePrintersOrientation)
{
    card->UpdateClient(DemoClient("EX-2001"));
    HtmlPrinter().setPageOrientation(QPageLayout::Landscape);
    int asked = 0;
    // The hook is global and the replacement refers to a local counter, so the old one is put back
    // right after the trigger, before any check.
    const auto kept = HtmlPrintDialogHook;
    // Returning false answers the print dialog as cancelled, so no page goes to a printer.
    HtmlPrintDialogHook = [&](QWidget *, QPrinter &, int, int) {
        ++asked;
        return false;
    };
    card->TBXItem2->trigger();
    HtmlPrintDialogHook = kept;
    EXPECT_EQ(asked, 1) << "the card prints through the shared HTML printing";
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Landscape) << "not forced back to portrait";
    // Leaves the shared printer in portrait for the tests that follow. The checks above are
    // expectations, so this line is reached even when they fail.
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
}
