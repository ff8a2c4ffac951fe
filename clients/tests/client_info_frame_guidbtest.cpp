// The HTML client card over the demo database: the page of a client with debts, notes and
// linked clients, every value escaped, the expansion links, the print version and the links
// followed.
#include "client_info_frame.h"

#include "client_search_fixture.h"

#include "base/db_connection.h"

#include "message_boxes.h"
#include "shots.h"

#include <QTest>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Each test gets its own card, built without a parent. The two callbacks only record what the card
// asks for, so a followed link leaves a trace in goneTo or opened instead of moving a program
// window or starting a browser.
class ClientCard : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the card would be built over a database that did not start. The card then stays null.
        if (HasFatalFailure())
            return;
        card = std::make_unique<TframeClientInfo>(nullptr);
        card->resize(800, 700);
        card->Init();
        card->AfterInit();
        card->OnGoToClient = [this](qint64 Id) { goneTo.append(Id); };
        card->OnOpenUrl = [this](const QUrl &Url) { opened.append(Url.toString()); };
    }
    void TearDown() override
    {
        // The card is null when SetUp stopped early. Done runs while the base fixture is still up,
        // because DemoDatabaseTest::TearDown comes last.
        if (card) {
            card->Done();
            card.reset();
        }
        DemoDatabaseTest::TearDown();
    }
    // Returns the page the card built last, by reference; it follows a rebuild, while a local copy
    // keeps the older page.
    const QString &Html() const { return card->SavedLastHTML(); }

    std::unique_ptr<TframeClientInfo> card;
    QList<qint64> goneTo;
    QStringList opened;
};

TEST_F(ClientCard, NotesOfTheClientItsPersonsAndContracts)
{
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
    const int at = html.indexOf(QStringLiteral("app:note_child_expand"));
    ASSERT_GE(at, 0);
    // Cuts the key out of the href: it skips the 4 characters of app: and stops before the closing
    // quote. With the link at 100 and the quote at 130 this takes 26 characters from position 104.
    // The ASSERT above matters here, as a missing link gives -1 and the cut would start at
    // position 3.
    const QString key = html.mid(at + 4, html.indexOf(u'"', at) - at - 4);
    card->HotSpotClick(QStringLiteral("app:") + key);
    EXPECT_TRUE(Html().contains(QStringLiteral("Платежи по 5 000 руб. до 15-го числа")));
    // Another client and back: the continuation is collapsed again.
    card->UpdateClient(DemoClient("EX-2002"));
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Платежи по 5 000 руб.")));

    card->HotSpotClick(QStringLiteral("app:notes_expand"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Согласована рассрочка долга")));
    EXPECT_TRUE(Html().contains(QStringLiteral("src=\"571\"")));
}

TEST_F(ClientCard, NoNotesAndNoPublishedNotes)
{
    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет заметок</b>")));
    card->UpdateClient(DemoClient("EX-2007"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет опубликованных заметок</b>")));
}

TEST_F(ClientCard, DebtNoticesOfTheContracts)
{
    card->UpdateClient(DemoClient("EX-2014"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("Дата отправки уведомления")));
    EXPECT_TRUE(html.contains(QStringLiteral("Передано взыскателю")));
    EXPECT_TRUE(html.contains(QStringLiteral("15.10.2026")));
    card->UpdateClient(DemoClient("EX-2027"));
    // The brackets pin the cell's whole text: an open period ends in a bare dash, with no end date
    // after it.
    EXPECT_TRUE(Html().contains(QStringLiteral(">01.06.2024-<"))) << "an open contract's period";
    card->UpdateClient(DemoClient("EX-2014"));
    EXPECT_TRUE(html.contains(QStringLiteral("Долг 4 312,50 руб. &amp; пени")));
    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Дата отправки уведомления"))) << "no debt values, no table";
    // Without the parameter type of the debt status there is no debt table at all.
    // (in the card's own session, rolled back afterwards)
    TbuDBConnection *conn = dm->DBConnection();
    // The deletes stay uncommitted, and only the session that made them sees them. Another
    // connection would have to commit to show the card the change, and would spoil the demo data
    // for other tests.
    conn->StartTransaction();
    conn->Execute(QStringLiteral("begin delete from contract_params where param_code = 'cc_debt_status'; "
                                 "delete from parameter_types where param_code = 'cc_debt_status'; end;"),
                  TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    // EX-2003 was shown last, so this counts as a change of client and the page is built anew;
    // asking for the client already shown would leave the old page standing.
    card->UpdateClient(DemoClient("EX-2014"));
    EXPECT_FALSE(Html().contains(QStringLiteral("Дата отправки уведомления")));
    // The check above is an EXPECT, so even a failure goes on to this rollback.
    conn->Rollback();
}

TEST_F(ClientCard, LinkedClientsAreLinksToTheOtherClients)
{
    const qint64 first = DemoClient("EX-2025"), second = DemoClient("EX-2026"), third = DemoClient("EX-2027");
    card->UpdateClient(second);
    EXPECT_FALSE(Html().contains(QStringLiteral("ООО «Уголёк»"))) << "the section starts collapsed";
    card->HotSpotClick(QStringLiteral("app:client_links_expand"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:clients.id=%1\">").arg(first)));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"app:clients.id=%1\">ООО «Уголёк»</a>").arg(third)));
    // The quote after the number ends the id, so a longer id with the same first digits cannot
    // match: a search for client 12 does not hit a link to client 120.
    EXPECT_FALSE(html.contains(QStringLiteral("app:clients.id=%1\"").arg(second))) << "the client shown is no link";
    EXPECT_LT(html.indexOf(QStringLiteral("Семёнов Олег")), html.indexOf(QStringLiteral("ООО «Уголёк»"))) << "in order of begin";
    EXPECT_TRUE(html.contains(QStringLiteral("с 01.03.2022 по 31.05.2024")));

    card->HotSpotClick(QStringLiteral("app:clients.id=%1").arg(third));
    ASSERT_EQ(goneTo.size(), 1);
    EXPECT_EQ(goneTo.first(), third);
    // The whole rest of the link has to be a number: 12 followed by other text does not become 12.
    // OnGoToClient is still called, so its receiver has to expect 0.
    card->HotSpotClick(QStringLiteral("app:clients.id=12; drop table clients"));
    EXPECT_EQ(goneTo.last(), 0) << "an id that is no number counts as 0";

    card->UpdateClient(DemoClient("EX-2003"));
    EXPECT_TRUE(Html().contains(QStringLiteral("<b>Нет связанных клиентов</b>")));
}

TEST_F(ClientCard, EveryValueIsEscaped)
{
    card->UpdateClient(DemoClient("EX-2005"));
    const QString html = Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>ООО «Смит &amp; Партнёры» &lt;юридические услуги&gt;</h3>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<font size=+2><b>Смит &amp; Партнёры</b></font>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Директор просит звонить после &lt;b&gt;14:00&lt;/b&gt; &amp; не раньше")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>14:00</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Подписать дополнительное соглашение &lt;срочно&gt; &amp; отправить")));
    EXPECT_TRUE(html.contains(QStringLiteral("Код экспорта: EX-2005")));
}

TEST_F(ClientCard, LinksRunOnlyTheCardsOwnCommands)
{
    card->UpdateClient(DemoClient("EX-2001"));
    // Boxes the card opens are collected in Boxes::seen, where the checks below read their
    // captions and texts.
    bvxtest::SinkGuard sink(IDOK);
    card->HotSpotClick(QStringLiteral("https://example.org/"));
    card->HotSpotClick(QStringLiteral("app:requisite.PASSPORT"));
    card->HotSpotClick(QStringLiteral("file:///etc/passwd"));
    card->HotSpotClick(QStringLiteral("no colon"));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 3);
    EXPECT_EQ(bvxtest::Boxes::seen.at(0).Caption, QStringLiteral("Action"));
    EXPECT_EQ(bvxtest::Boxes::seen.at(0).Text, QStringLiteral("https://example.org/"));
    EXPECT_EQ(bvxtest::Boxes::seen.at(1).Text, QStringLiteral("PASSPORT"));
    EXPECT_TRUE(opened.isEmpty());
    card->HotSpotClick(QStringLiteral("mailto:info@romashka.ru"));
    card->HotSpotClick(QStringLiteral("http://romashka.ru"));
    // These two links go to OnOpenUrl; the https and file links before them did not, as opened was
    // still empty then.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("mailto:info@romashka.ru"), QStringLiteral("http://romashka.ru")}));
    // No editor of the card is built yet: the page offers none of their links.
    EXPECT_FALSE(Html().contains(QStringLiteral("app:requisite")));
    EXPECT_FALSE(Html().contains(QStringLiteral("app:addr_")));
}

TEST_F(ClientCard, PrintVersionHasNoLinksAndSignsForTheCompany)
{
    card->UpdateClient(DemoClient("EX-2005"));
    // Switching the mode rebuilds the page by itself; a second UpdateClient for the same client
    // would not do it.
    card->SetPrintVersion(true);
    const QString html = Html();
    EXPECT_FALSE(html.contains(QStringLiteral("href=")));
    EXPECT_FALSE(html.contains(QStringLiteral("Директор просит звонить"))) << "no remark in print";
    EXPECT_TRUE(html.contains(QStringLiteral("Приложение&nbsp;№1&nbsp;к&nbsp;договору")));
    EXPECT_TRUE(html.contains(QStringLiteral("__________/Петров&nbsp;Пётр&nbsp;Петрович/")));
    EXPECT_TRUE(html.contains(QStringLiteral("#C0C0C0")));
}

TEST_F(ClientCard, NoClientClearsTheSameClientDoesNotRebuild)
{
    card->UpdateClient(DemoClient("EX-2001"));
    ASSERT_FALSE(Html().isEmpty());
    // The marker goes straight into the browser and past the card, so a rebuild would overwrite
    // it. If it is still there after the second call, the card did nothing for the same client.
    card->htInfo->setHtml(QStringLiteral("marker"));
    card->UpdateClient(DemoClient("EX-2001"));
    EXPECT_EQ(card->htInfo->toPlainText(), QStringLiteral("marker"));
    // Id 0 stands for no client and empties both the saved page and the browser; an id without a
    // row gives a page with a message instead.
    card->UpdateClient(0);
    EXPECT_TRUE(Html().isEmpty());
    EXPECT_TRUE(card->htInfo->toPlainText().isEmpty());
    card->UpdateClient(999999999);
    EXPECT_TRUE(Html().contains(QStringLiteral("Клиент не найден в БД")));
}

TEST_F(ClientCard, HtmlClientCardShot)
{
    card->UpdateClient(DemoClient("EX-2001"));
    card->HotSpotClick(QStringLiteral("app:client_links_expand"));
    card->show();
    // Lets the event loop show and lay out the window before the picture is taken.
    QTest::qWait(50);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCard"));
    // A client with debts, a note and the clients it replaced.
    card->UpdateClient(DemoClient("EX-2027"));
    QTest::qWait(20);
    bvxtest::SaveShot(card.get(), QStringLiteral("ClientCardDebtsNotesLinks"));
}

} // namespace
