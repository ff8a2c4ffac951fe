// The client list over the demo database: every search kind finding its object and building
// the result tree, typed wildcards and special characters, the hierarchy of replaced clients,
// the search history, the published current client and the go-to by client id.
#include "clientcard/client_list_frame.h"

#include "client_search_fixture.h"
#include "message_boxes.h"
#include "clientcard/ext_search_dialog.h"
#include "clientcard/data/goto_object.h"

#include "base/phisical_fields.h"
#include "ui/period_selector.h"

#include "containers/fields.h"
#include "ui/class_registry.h"

#include "shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QApplication>
#include <QTest>

namespace {

using bvxtest::connectTestDb;
using bvxtest::scalar;

// The fixture runs a real frame on the demo database and uses two helpers to check it from two
// sides. F() reads the records in dcSearch, while TreeHas() and TopNodes() read the nodes built
// from them. A search that loads correct rows but builds a wrong tree therefore still fails.
class ClientList : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp() returns from that function only. The check
        // below stops this one from building a frame over a failed setup.
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Written before the frame is constructed and initialised, so that the frame starts with
        // this setting already in the configuration.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        frame = std::make_unique<TframeClientList>(nullptr);
        frame->resize(360, 640);
        frame->Init();
        frame->Open();
        // A failure here skips the test body, but GoogleTest still calls TearDown(), which closes
        // the frame because it already exists.
        ASSERT_TRUE(frame->DataLoaded());
        // Hooked up after Open(), so whatever the frame publishes while opening is not recorded.
        // The list starts empty and holds only what the test itself causes, as pairs of client id
        // and "opened" flag.
        frame->OnClickOrDblClick = [this](qint64 Id, bool Dbl) { published.append({Id, Dbl}); };
    }
    void TearDown() override
    {
        // The frame can be null in two cases: the base SetUp() failed, or the test closed and
        // released it itself, as the history test does. Otherwise the order is Close, Done,
        // destroy, and all of it comes before the base class tears down the database side.
        if (frame) {
            frame->Close();
            frame->Done();
            frame.reset();
        }
        DemoDatabaseTest::TearDown();
    }
    // Sets the kinds, then the text, then runs the search at once. Empty Flags leave the ticked
    // kinds as they were, so pass a code whenever the kind matters. Tests about the history or
    // about searching in the found rows call DoSearch() instead.
    void Search(const QString &Flags, const QString &Text)
    {
        frame->SetSearchFlags(Flags);
        frame->edSearch->setEditText(Text);
        frame->RunSearch({});
    }
    // The field is looked up anew on each call, so no test keeps a field pointer across a search
    // that reloads the records.
    TbuField *F(const char *Name) { return frame->dcSearch()->FieldByName(QString::fromLatin1(Name)); }
    // The rows of search_result as "tbl|client export code|name".
    QStringList Rows()
    {
        QStringList out;
        auto c = connectTestDb();
        for (TbuRecord r : *frame->dcSearch()->Records())
            out << QString(F("tbl")->AsChar(r)) + u'|' + F("client_id")->AsString(r) + u'|' + F("name")->AsString(r);
        return out;
    }
    // The client node of the client and the texts of the object nodes below it.
    bool TreeHas(qint64 ClientID, const QString &ObjectText)
    {
        // A client without a node gives false whatever ObjectText is. An empty ObjectText thus
        // asks only whether the client is in the tree, and EXPECT_FALSE with an empty text proves
        // that the client is absent altogether.
        PVirtualNode client = frame->prSearch()->FindClientNode(ClientID);
        if (!client)
            return false;
        if (ObjectText.isEmpty())
            return true;
        TVirtualStringTree *t = frame->vstSearch;
        // Only direct children are examined, by the text of column 0, and a partial match is
        // enough. "Д: " therefore matches a node of that address type whatever address follows it.
        for (PVirtualNode n = t->GetFirstChild(client); n; n = t->GetNextSibling(n))
            if (t->Text(n, 0).contains(ObjectText))
                return true;
        return false;
    }
    // Counts root nodes only. In hierarchy mode this is smaller than ClientsCount(): a chain of
    // three clients gives ClientsCount() 3 and TopNodes() 1.
    int TopNodes()
    {
        int n = 0;
        for (PVirtualNode c = frame->vstSearch->GetFirstChild(nullptr); c; c = frame->vstSearch->GetNextSibling(c))
            ++n;
        return n;
    }

    std::unique_ptr<TframeClientList> frame;
    QList<QPair<qint64, bool>> published;
};

// One search and the row it must produce. The flags and the table code are read as Latin-1, the
// text and the object as UTF-8, so Cyrillic may stand only in the latter two.
struct KindCase
{
    const char *name;
    const char *flags;
    const char *text;
    // Case matters in this code: 'S' marks a service group and 's' its parameter, 'W' a resource
    // and 'w' its parameter, 'T' a contract and 't' a complaint.
    char tbl;
    const char *client; // export code of the client found
    const char *object; // part of the object node's text; empty for a client row
};

TEST_F(ClientList, EveryKindFindsItsObjectUnderItsClient)
{
    auto c = connectTestDb();
    // The complaint is searched by its id, which is read from the database instead of being
    // written into the test. The string must outlive the table below, which keeps bare c_str()
    // pointers to it.
    const std::string complaint = scalar(c.get(), "select a.complaint_id from complaints a join clients c on c.client_id = "
                                                  "a.client_id where c.export_code = 'EX-2003'");
    const KindCase cases[] = {
        {"client", "c", "Ромашка", 'C', "EX-2001", ""},
        {"export code", "ec", "EX-2007", 'E', "EX-2007", "EX-2007"},
        {"legal address", "adr", "Пресненская", 'A', "EX-2005", "Р: г. Москва, Пресненская наб., д. 12"},
        {"postal address", "adr", "этаж 40", 'A', "EX-2005", "П: "},
        {"delivery address", "adr", "склад 2", 'A', "EX-2001", "Д: "},
        {"client manager", "cm", "Иванов Иван", 'M', "EX-2001", "Иванов Иван Иванович - менеджер"},
        {"contract", "cc", "/0013", 'T', "EX-2013", "/0013"},
        {"contract economist", "cc", "Петров Пётр", 'T', "EX-2001", "экономист"},
        {"service group", "sg", "Интернет Ромашка", 'S', "EX-2001", "Интернет Ромашка"},
        {"service group parameter", "sgp", "500 Мбит", 's', "EX-2001", "Скорость доступа: 500 Мбит/с"},
        {"contact person", "prs", "Сидорова", 'N', "EX-2001", "Сидорова Анна Викторовна"},
        {"client contact", "cnt", "info@romashka", 'F', "EX-2001", "E-mail: info@romashka.ru"},
        {"contact of a contact person", "cnt", "j.smith@", 'F', "EX-2005", "E-mail: j.smith@smith-partners.ru"},
        {"client parameter", "par", "40002474", 'R', "EX-2002", "ОКПО: 40002474"},
        {"balance account", "a", "ЛС-102011", 'a', "EX-2011", "ЛС-102011"},
        {"payment document", "b", "за ноябрь", 'B', "EX-2001", "Счёт: Услуги связи за ноябрь 2026 г."},
        {"resource", "w", "4957003001", 'W', "EX-2001", "4957003001"},
        {"number in a block", "w", "4957002050", 'W', "EX-2002", "4957002000-4957002099"},
        {"address in a subnet", "w", "192.168.50.77", 'W', "EX-2011", "192.168.50.0/24"},
        {"resource parameter", "wp", "00:1A:2B:3C", 'w', "EX-2001", "MAC-адрес: 00:1A:2B:3C"},
        {"complaint", "cmpl", complaint.c_str(), 't', "EX-2003", complaint.c_str()},
        {"web user of a contract", "wwwu", "romashka_lk", 'c', "EX-2001", "«Ромашка»"},
        {"web user of a service group", "wwwu", "sstal_noc", 'c', "EX-2002", "Дежурная смена"},
    };
    for (const KindCase &k : cases) {
        SCOPED_TRACE(k.name);
        Search(QString::fromLatin1(k.flags), QString::fromUtf8(k.text));
        const qint64 client = DemoClient(k.client);
        // Other rows may be found as well. The case needs just one record that has both the
        // expected code and the expected client, so new demo data with similar names does not
        // break it.
        bool row = false;
        for (TbuRecord r : *frame->dcSearch()->Records())
            if (F("tbl")->AsChar(r) == QChar::fromLatin1(k.tbl) && F("client_id")->AsInt64(r) == client)
                row = true;
        // The record and the node are checked separately: if the first check passes and the second
        // fails, the search worked and building the tree did not. Both print the loaded rows.
        EXPECT_TRUE(row) << Rows().join(u'\n').toStdString();
        EXPECT_TRUE(TreeHas(client, QString::fromUtf8(k.object))) << Rows().join(u'\n').toStdString();
    }
}

TEST_F(ClientList, WildcardsQuotesAndPercentSignsMeanWhatTheMaskSays)
{
    // The percent sign is part of the name sought. If it reached the database as a pattern
    // character, the text would mean "50 followed by anything" and the single match would not be
    // assured.
    Search(QStringLiteral("c"), QStringLiteral("50%"));
    EXPECT_EQ(frame->ClientsCount(), 1);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2008"), QString()));

    // The apostrophe has to get through to the query as data. Unescaped, it would end the SQL
    // string literal early.
    Search(QStringLiteral("c"), QStringLiteral("О'Брайен"));
    EXPECT_EQ(frame->ClientsCount(), 1);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2009"), QString()));

    // A backslash is typed twice to find one.
    Search(QStringLiteral("a"), QStringLiteral("15\\\\2026"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2030"), QStringLiteral("ЛС-102030")));
    // C++ halves the backslashes, so the previous search typed 15\\2026 and this one types
    // 15\2026. Here the backslash makes the following 2 a literal, the mask becomes 152026, and
    // nothing matches.
    Search(QStringLiteral("a"), QStringLiteral("15\\2026"));
    EXPECT_EQ(frame->ClientsCount(), 0) << "one backslash takes the next character literally";

    // "%" and "_" typed are the characters themselves, "*" and "?" the wildcards.
    Search(QStringLiteral("w"), QStringLiteral("user_2101"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QStringLiteral("user_2101")));
    // As an SQL pattern, user%2101 would match user_2101. Zero clients shows that the typed
    // percent sign was escaped, while "?" in the next search does stand for the underscore.
    Search(QStringLiteral("w"), QStringLiteral("user%2101"));
    EXPECT_EQ(frame->ClientsCount(), 0);
    Search(QStringLiteral("w"), QStringLiteral("user?2101"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QStringLiteral("user_2101")));
    // The lower-case text finds "Ромашка", so the comparison ignores case. With the star at the
    // end only, the match is anchored at the beginning.
    Search(QStringLiteral("c"), QStringLiteral("ромаш*"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString()));
    // Text without wildcards is matched anywhere in the name, but a mask is used as typed.
    // "*ромаш" would need a name that ends in "ромаш", and "*ромаш*" below restores the match in
    // the middle.
    Search(QStringLiteral("c"), QStringLiteral("*ромаш"));
    EXPECT_EQ(frame->ClientsCount(), 0) << "a mask with a wildcard is not wrapped";
    Search(QStringLiteral("c"), QStringLiteral("*ромаш*"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString()));
    Search(QStringLiteral("c"), QStringLiteral("Ромашка\\"));
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString())) << "exact by the short name";
    // A closing backslash asks for equality. "Ромаш" is only the beginning of the short name
    // "Ромашка", so it finds nothing, although the same text without the backslash would.
    Search(QStringLiteral("c"), QStringLiteral("Ромаш\\"));
    EXPECT_EQ(frame->ClientsCount(), 0);
}

TEST_F(ClientList, FlagsFromTheCommandLine)
{
    // Spaces around the codes and empty items between commas are ignored, so this reads as the two
    // codes c and cc. The loop goes over all kinds to prove that the flags replace the previous
    // ticks and do not add to them.
    frame->SetSearchFlags(QStringLiteral(" c , cc ,,"));
    for (const TSearchKindInfo &k : SearchKinds())
        EXPECT_EQ(frame->KindAction(k.Kind)->isChecked(), k.Kind == sfClient || k.Kind == sfContract) << k.ObjCode;
    frame->SetSearchFlags(QString());
    EXPECT_TRUE(frame->KindAction(sfContract)->isChecked()) << "an empty text changes nothing";
    // Unknown codes differ from an empty text: the flags are applied, none is recognised, and
    // every kind ends up unticked.
    frame->SetSearchFlags(QStringLiteral("zz,yy"));
    for (const TSearchKindInfo &k : SearchKinds())
        EXPECT_FALSE(frame->KindAction(k.Kind)->isChecked()) << k.ObjCode;
    // With nothing ticked the search goes by client name.
    frame->edSearch->setEditText(QStringLiteral("Ромашка"));
    // The fallback is visible to the user: the search ticks the client kind itself, and the tick
    // stays afterwards.
    frame->RunSearch({});
    EXPECT_TRUE(frame->KindAction(sfClient)->isChecked());
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString()));
    // Unlike SetSearchFlags(), this call adds a kind to those already ticked, so the client kind
    // from the fallback stays on.
    frame->SetGotoObjFlag(QStringLiteral("w"));
    EXPECT_TRUE(frame->KindAction(sfWire)->isChecked());
    EXPECT_TRUE(frame->KindAction(sfClient)->isChecked());
}

TEST_F(ClientList, OneClientFoundIsPublishedAtOnce)
{
    // A single match becomes the current client without a click. It is published with the flag
    // false, which means selected but not opened.
    Search(QStringLiteral("c"), QStringLiteral("Северсталь"));
    ASSERT_EQ(frame->ClientsCount(), 1);
    // An ASSERT, because last() on an empty list is not allowed and would bring down the whole run
    // instead of failing this test.
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().first, DemoClient("EX-2002"));
    EXPECT_FALSE(published.last().second);
    EXPECT_EQ(frame->CurrentClientID(), DemoClient("EX-2002"));
    EXPECT_EQ(frame->ClientName(), QStringLiteral("АО «Северсталь-Связь»"));
    // The action switches ClientName() from the full name to the short one for the client already
    // shown, with no new search.
    frame->acShortName->Execute();
    EXPECT_EQ(frame->ClientName(), QStringLiteral("Северсталь-Связь"));
    EXPECT_EQ(frame->WireName(), QStringLiteral("4957002000-4957002099, 4957003002"));

    // Several clients and no current row: nobody is published.
    published.clear();
    // Clear() drops the current client left by the first search. The search that follows then
    // starts with no current row, which is the state this part is about.
    frame->Clear();
    Search(QStringLiteral("c"), QStringLiteral("Уголёк"));
    EXPECT_EQ(frame->ClientsCount(), 3);
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().first, 0);
    QList<qint64> ids;
    // With no current client the call returns false but still fills the list with all the clients
    // found, so a caller must not take false to mean an empty list.
    EXPECT_FALSE(frame->GetClientList(&ids));
    EXPECT_EQ(ids.size(), 3);

    // The current row moves: the client of the new row is published.
    PVirtualNode first = frame->vstSearch->GetFirstChild(nullptr);
    frame->vstSearch->SetFocusedNode(first);
    // Moving the focus does not by itself guarantee that the host has been told. FlushChange()
    // delivers the pending change before the last published id is read.
    frame->FlushChange();
    // The expected id comes from the record of the focused node, so the test does not depend on
    // how the three clients are sorted.
    EXPECT_EQ(published.last().first, frame->dcSearch()->FieldByName(u"client_id")->AsInt64(frame->prSearch()->NodeRecord(first)));
}

TEST_F(ClientList, GoToClientAddsItsRowAndKeepsTheOthers)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    ASSERT_EQ(frame->ClientsCount(), 1);
    const qint64 other = DemoClient("EX-2016");
    // The go-to adds its client to the rows of the previous search, so the count grows from 1 to 2
    // and the first client keeps its node.
    frame->GoToClient(other, false);
    EXPECT_EQ(frame->ClientsCount(), 2);
    EXPECT_EQ(published.last().first, other);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString()));
    published.clear();
    // The client is current already. The forced call must still publish twice, first 0 and then
    // the id, so that a host which ignores a repeated id reloads its data.
    frame->GoToClient(other, true);
    ASSERT_GE(published.size(), 2);
    EXPECT_EQ(published.first().first, 0) << "forced: the host forgets the client first";
    EXPECT_EQ(published.last().first, other);
    try {
        // An unknown id is reported by an exception whose text the user sees. FAIL() returns from
        // the test when nothing is thrown.
        frame->GoToClient(999999999, false);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Клиент с кодом 999999999 не найден в БД!");
    }
}

TEST_F(ClientList, ClosedObjectsAndHiddenStates)
{
    // The closed client's contract ended long ago: shown with state 3 (dated, inactive).
    Search(QStringLiteral("cc"), QStringLiteral("/0014"));
    const qint64 closed = DemoClient("EX-2014");
    ASSERT_TRUE(TreeHas(closed, QStringLiteral("/0014")));
    // Each contract row of the result must have the state, not just the one of EX-2014, because
    // the option tested next hides rows by that state.
    for (TbuRecord r : *frame->dcSearch()->Records())
        if (F("tbl")->AsChar(r) == u'T') {
            EXPECT_EQ(F("_state_")->AsInteger(r), 3);
        }
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_show_inact"), false);
    // No new search is run here. ConfigChanged() alone has to apply the option to the rows already
    // found.
    frame->ConfigChanged();
    EXPECT_FALSE(TreeHas(closed, QStringLiteral("/0014")));
    // The option is put back without a ConfigChanged() of its own. The call below, made after the
    // hidden state is set, picks up both settings together.
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_show_inact"), true);

    // Clients in the hidden state are not shown unless a go-to asks for them.
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("inv_client_state_id"), 203);
    frame->ConfigChanged();
    Search(QStringLiteral("c"), QStringLiteral("Новиков"));
    EXPECT_EQ(frame->ClientsCount(), 0);
    // The same client that the name search has just left out is shown when asked for by id, and it
    // is then the only one in the list.
    frame->GoToClient(closed, false);
    EXPECT_EQ(frame->ClientsCount(), 1);
}

TEST_F(ClientList, HierarchyShowsTheWholeChainWithTheMatchMarked)
{
    // Ticked before the search, because the chain is wanted in the result this search loads: one
    // client matches the text and the two others come in as its predecessor and successor.
    frame->tbiHierarchy->setChecked(true);
    Search(QStringLiteral("c"), QStringLiteral("Семёнова"));
    ASSERT_EQ(frame->ClientsCount(), 3) << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(frame->NeedHighLight());
    EXPECT_EQ(TopNodes(), 1) << "the chain nests under its first client";
    TVirtualStringTree *t = frame->vstSearch;
    PVirtualNode top = t->GetFirstChild(nullptr);
    EXPECT_EQ(t->Text(top, 0), QStringLiteral("ИП Семёнов Олег Ильич (магазин «Уголёк»)"));
    PVirtualNode second = t->GetFirstChild(top);
    ASSERT_NE(second, nullptr);
    // Only the middle client matches. The top one is "Семёнов Олег", which does not contain
    // "Семёнова", so it is shown for context and must not be highlighted.
    EXPECT_TRUE(F("highlight")->AsBool(frame->prSearch()->NodeRecord(second)));
    EXPECT_FALSE(F("highlight")->AsBool(frame->prSearch()->NodeRecord(top)));
    // Guards the next line, which reads the text of this node. The three levels top, second and
    // this one account for the three clients counted above.
    ASSERT_NE(t->GetFirstChild(second), nullptr);
    EXPECT_EQ(t->Text(t->GetFirstChild(second), 0), QStringLiteral("ООО «Уголёк»"));
}

TEST_F(ClientList, FiltersNarrowTheResult)
{
    Search(QStringLiteral("c"), QStringLiteral("ООО"));
    const int all = frame->ClientsCount();
    ASSERT_GT(all, 3);
    // Setting the index from code does not emit the combo box's activated signal, so the search
    // has to be started explicitly on the next line.
    frame->cbCustomFilter->setCurrentIndex(frame->cbCustomFilter->findText(QStringLiteral("С выделенным менеджером")));
    frame->RunSearch({});
    // Both bounds are needed: a filter that is ignored would leave the count at its old value, and
    // one that breaks the query's condition could leave it at 0.
    EXPECT_LT(frame->ClientsCount(), all);
    EXPECT_GT(frame->ClientsCount(), 0);
    frame->cbCustomFilter->setCurrentIndex(0);
    // Index 0, set above, switches the custom filter off, so that the group is the only
    // restriction. The activated signal is then emitted by hand, which runs the same path as a
    // user's choice from the list.
    frame->cbGroups->setCurrentIndex(frame->cbGroups->findText(QStringLiteral("Бюджетные организации")));
    frame->edSearch->setEditText(QString());
    // An empty text with a group lists the group: its main members and the additional ones.
    emit frame->cbGroups->activated(frame->cbGroups->currentIndex());
    EXPECT_EQ(frame->ClientsCount(), 5);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2002"), QString())) << "an additional member";
}

TEST_F(ClientList, ABrokenCustomFilterFailsTheSearchAndKeepsTheResult)
{
    auto c = connectTestDb();
    // The condition names a column that does not exist, so the query fails in the database only
    // when the filter is used. Adding the filter itself succeeds.
    bvxtest::exec(c.get(), "insert into bxclients_custom_filter (filter_id, name, where_condition) "
                           "values (299, 'Сломанный', 'c.no_such_column = 1')");
    // Reopening makes the frame read the list of filters again. Without it the new filter would
    // not be in the combo box.
    frame->Close();
    frame->Open();
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    ASSERT_EQ(frame->ClientsCount(), 1);
    frame->cbCustomFilter->setCurrentIndex(frame->cbCustomFilter->findText(QStringLiteral("Сломанный")));
    // The text differs from the first search, so a result that still shows "Ромашка" can only be
    // the old one.
    frame->edSearch->setEditText(QStringLiteral("Иванов"));
    EXPECT_THROW(frame->RunSearch({}), std::exception);
    EXPECT_EQ(frame->ClientsCount(), 1);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QString())) << "the previous result stays";
    // The failed query must not leave a write transaction open on the shared connection, where
    // later work would run into it.
    EXPECT_FALSE(dm->DBConnection()->InWriteTransaction());
}

TEST_F(ClientList, HistoryKeepsOneLinePerTextNewestFirst)
{
    // Three searches with two distinct texts. The repeated "Ромашка" moves to the top and is not
    // added again, which leaves two lines.
    for (const char *t : {"Ромашка", "Иванов", "Ромашка"}) {
        frame->edSearch->setEditText(QString::fromUtf8(t));
        frame->DoSearch();
    }
    ASSERT_EQ(frame->edSearch->count(), 2);
    EXPECT_EQ(frame->edSearch->itemText(0), QStringLiteral("Ромашка"));
    EXPECT_EQ(frame->edSearch->itemText(1), QStringLiteral("Иванов"));
    // zz0 to zz104 are 105 new texts, 107 distinct ones with the two above, which is more than the
    // history keeps. The oldest lines fall off and zz104 is on top.
    for (int i = 0; i < 105; ++i) {
        frame->edSearch->setEditText(QStringLiteral("zz%1").arg(i));
        frame->DoSearch();
    }
    EXPECT_EQ(frame->edSearch->count(), TframeClientList::MaxHistoryLines);
    EXPECT_EQ(frame->edSearch->itemText(0), QStringLiteral("zz104"));
    // The frame is shut down before the stored list is read, to check what survives it. The object
    // itself must live on until SectionName() has been called.
    frame->Close();
    frame->Done();
    QStringList stored;
    GlobalConfig()->ReadStrings(frame->SectionName(), QStringLiteral("search_items"), stored);
    EXPECT_EQ(stored.size(), TframeClientList::MaxHistoryLines);
    EXPECT_EQ(stored.first(), QStringLiteral("zz104"));
    // Leaves the pointer null, so that TearDown() does not close and finish the frame a second
    // time.
    frame.reset();
}

TEST_F(ClientList, SearchInTheFoundRowsMarksAndSteps)
{
    Search(QStringLiteral("c,w"), QStringLiteral("Уголёк"));
    // From here DoSearch() looks through the loaded rows instead of querying: rows containing
    // "ООО" are marked in is_fnd and the focus goes to a match.
    frame->cbSearchInFound->setChecked(true);
    frame->edSearch->setEditText(QStringLiteral("ООО"));
    frame->DoSearch();
    TbuRecord r = frame->prSearch()->NodeRecord(frame->vstSearch->FocusedNode());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(F("is_fnd")->AsBool(r));
    EXPECT_TRUE(frame->acFindNext->isEnabled());
    EXPECT_FALSE(frame->KindAction(sfClient)->isEnabled()) << "kinds are off while searching in the found rows";
}

TEST_F(ClientList, RequestAndWebUserKindsFollowTheirFeatures)
{
    EXPECT_TRUE(frame->KindAction(sfComplaint)->isVisible());
    EXPECT_TRUE(frame->KindAction(sfWWWUser)->isVisible());
    auto c = connectTestDb();
    // The features are changed in the database through a separate connection, and Reset() then
    // makes the program read them again. A second frame is built because the fixture's frame was
    // initialised while both features were on.
    bvxtest::exec(c.get(), "update client_side_features set value = '0' where name in ('COMPLAINTS', 'CLIENT_WEB')");
    TbvxFeatures::Reset();
    TframeClientList other(nullptr);
    other.Init();
    other.Open();
    EXPECT_FALSE(other.KindAction(sfComplaint)->isVisible());
    EXPECT_FALSE(other.KindAction(sfWWWUser)->isVisible());
    // A hidden kind takes no part even when ticked: the search falls back to client names.
    other.SetSearchFlags(QStringLiteral("cmpl"));
    other.edSearch->setEditText(QStringLiteral("Ромашка"));
    other.RunSearch({});
    // The text is no complaint, so the one client found shows that the search went by client name
    // although the only ticked kind was the hidden one.
    EXPECT_EQ(other.ClientsCount(), 1);
    other.Close();
    other.Done();
    // The features are held outside the fixture's frame, so they are switched back on and reset
    // again for whatever runs later. The checks above are EXPECTs and not ASSERTs, so a failed one
    // does not skip this restoring.
    bvxtest::exec(c.get(), "update client_side_features set value = '1' where name in ('COMPLAINTS', 'CLIENT_WEB')");
    TbvxFeatures::Reset();
}

TEST_F(ClientList, ClientListWithSearchResultShot)
{
    // Found by its contacts, its contact person's e-mail and its web user.
    frame->SetSearchFlags(QStringLiteral("c,w,cc,sg,prs,cnt,wwwu"));
    frame->edSearch->setEditText(QStringLiteral("romashka"));
    frame->DoSearch();
    frame->show();
    // Runs the event loop for a moment, so that the layout and painting are done before the
    // picture is taken.
    QTest::qWait(50);
    bvxtest::SaveShot(frame.get(), QStringLiteral("ClientListWithSearchResult"));
}

// At the width the main window gives the list, each option shows its whole text.
TEST_F(ClientList, EveryOptionShowsItsWholeTextAtTheListsWidth)
{
    // The width is fixed, not just resized, so that the layout cannot widen the frame to make room
    // for a long option.
    frame->setFixedWidth(277);
    frame->resize(277, 600);
    frame->show();
    // The check boxes get their real sizes, and isVisible() becomes meaningful, only after the
    // frame is shown and the layout events are processed.
    QApplication::processEvents();
    const QList<QCheckBox *> options = frame->findChildren<QCheckBox *>();
    // Without this check an empty list would pass the loop below without testing anything.
    ASSERT_FALSE(options.isEmpty());
    for (QCheckBox *o : options) {
        if (!o->isVisible())
            continue;
        SCOPED_TRACE(o->text().toStdString());
        // A check box narrower than its size hint cuts its text. The next check covers the other
        // case, a box that is wide enough but runs past the edge of the frame.
        EXPECT_GE(o->width(), o->sizeHint().width());
        EXPECT_TRUE(frame->rect().contains(QRect(o->mapTo(frame.get(), QPoint()), o->size())));
    }
}

// Enter and the keypad's Enter in the search box search, and go no further; the keys reach the
// combo box, as the keyboard sends them.
TEST_F(ClientList, EnterAndKeypadEnterInTheSearchBoxSearch)
{
    frame->show();
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, "EX-2001"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "EX-2007"},
    };
    // With the export code kind, one string serves in each case as the typed text, the client
    // expected and the text of the object node.
    frame->SetSearchFlags(QStringLiteral("ec"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Removes the result of the previous case, so that a key which does nothing cannot pass on
        // old rows.
        frame->Clear();
        frame->edSearch->setFocus();
        frame->edSearch->setEditText(QString());
        QTest::keyClicks(frame->edSearch, QString::fromUtf8(k.text));
        QTest::keyClick(frame->edSearch, k.key, k.modifiers);
        EXPECT_TRUE(TreeHas(DemoClient(k.text), QString::fromUtf8(k.text))) << Rows().join(u'\n').toStdString();
        EXPECT_EQ(frame->edSearch->itemText(0), QString::fromUtf8(k.text)) << "the search puts the text into the history";
        EXPECT_EQ(frame->edSearch->currentText(), QString::fromUtf8(k.text));
    }
}

// The "Поиск" menu with the resource kind ticked by a click, and the number it found by Enter.
TEST_F(ClientList, SearchByAResourceTickedInTheMenuShot)
{
    auto *switchButton = frame->findChild<QToolButton *>(QStringLiteral("tbxSearch"));
    ASSERT_NE(switchButton, nullptr);
    QMenu *kinds = switchButton->menu();
    ASSERT_NE(kinds, nullptr);
    // trigger() toggles like a click: the client kind is ticked at the start and goes off, the
    // resource kind comes on. The two asserts below confirm this before the search relies on it.
    frame->KindAction(sfClient)->trigger();
    frame->KindAction(sfWire)->trigger();
    ASSERT_TRUE(frame->KindAction(sfWire)->isChecked());
    ASSERT_FALSE(frame->KindAction(sfClient)->isChecked());
    frame->show();
    frame->edSearch->setFocus();
    QTest::keyClicks(frame->edSearch, QStringLiteral("4957003001"));
    QTest::keyClick(frame->edSearch, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(TreeHas(DemoClient("EX-2001"), QStringLiteral("4957003001"))) << Rows().join(u'\n').toStdString();
    QTest::qWait(50);
    bvxtest::SaveShot(frame.get(), QStringLiteral("ClientListFoundByAResource"));
    // popup() returns at once, so the test can take its picture and hide the menu. exec() would
    // wait for the user.
    kinds->popup(frame->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(50);
    bvxtest::SaveShot(kinds, QStringLiteral("ClientListSearchKindTicked"));
    kinds->hide();
}

// ---- the extended search by dates ----

// The rows of search_result as "tbl|client export code".
QStringList RowKinds(TframeClientList *Frame)
{
    QStringList out;
    auto c = connectTestDb();
    for (TbuRecord r : *Frame->dcSearch()->Records()) {
        const QString client = Frame->dcSearch()->FieldByName(u"client_id")->AsString(r);
        // The record holds only the client id, so the export code is fetched from the database for
        // each row. Sorting and removing duplicates reduces the result to which kinds were found
        // for which client.
        out << QString(Frame->dcSearch()->FieldByName(u"tbl")->AsChar(r)) + u'|'
                   + QString::fromStdString(scalar(c.get(), "select export_code from clients where client_id = " + client.toStdString()));
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

TEST_F(ClientList, ExtendedSearchFindsEachKindByItsDate)
{
    auto c = connectTestDb();
    // The closed client's contract, its telephony group's services and its number all end on one day.
    const QDate end = QDate::fromString(QString::fromStdString(scalar(
        c.get(), "select to_char(cc.end_dt, 'YYYY-MM-DD') from client_contracts cc join clients c on c.client_id = cc.client_id "
                 "where c.export_code = 'EX-2014' and cc.end_dt is not null")), Qt::ISODate);
    // If the demo contract is missing or has no end date, the query gives no date and the
    // conversion an invalid one. The test then stops here and does not compare against nonsense
    // periods.
    ASSERT_TRUE(end.isValid());
    const QDate begin = QDate::fromString(QString::fromStdString(scalar(
        c.get(), "select to_char(cc.begin_dt, 'YYYY-MM-DD') from client_contracts cc join clients c on c.client_id = cc.client_id "
                 "where c.export_code = 'EX-2014' order by cc.begin_dt limit 1")), Qt::ISODate);
    ASSERT_TRUE(begin.isValid());
    // The expected and absent lists concern EX-2014 only. Other clients may have rows in the same
    // period without affecting a case.
    struct Case
    {
        const char *name;
        bool contracts, services, wires;
        TResourceCloseAction action;
        QDate from, to;
        QStringList expected; // rows of EX-2014 that must be there
        QStringList absent;
    };
    // Rows found by services carry the code R. The single-day cases run from end to end, so they
    // pass only if the last day belongs to the period, and the shifted ones, end + 1 to end + 5
    // and begin - 1, check that the limits are not too wide.
    const Case cases[] = {
        {"end date, all kinds, the last day whole", true, true, true, rcaClose, end.addDays(-3), end,
         {"T|EX-2014", "R|EX-2014", "W|EX-2014"}, {}},
        {"end date, only contracts", true, false, false, rcaClose, end, end, {"T|EX-2014"}, {"R|EX-2014", "W|EX-2014"}},
        {"end date, only services", false, true, false, rcaClose, end, end, {"R|EX-2014"}, {"T|EX-2014", "W|EX-2014"}},
        {"end date, only resources", false, false, true, rcaClose, end, end, {"W|EX-2014"}, {"T|EX-2014", "R|EX-2014"}},
        {"the day after the end", true, true, true, rcaClose, end.addDays(1), end.addDays(5), {},
         {"T|EX-2014", "R|EX-2014", "W|EX-2014"}},
        {"begin date", true, true, true, rcaOpen, begin, begin, {"T|EX-2014", "R|EX-2014", "W|EX-2014"}, {}},
        {"begin date, the day before", true, true, true, rcaOpen, begin.addDays(-1), begin.addDays(-1), {},
         {"T|EX-2014", "R|EX-2014", "W|EX-2014"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The choices go into the configuration first, because the dialog reads its last state
        // when it is constructed. Writing them after that would have no effect on dlg.
        GlobalConfig()->WriteBoolean(QStringLiteral("frmExtSearch"), QStringLiteral("contracts"), k.contracts);
        GlobalConfig()->WriteBoolean(QStringLiteral("frmExtSearch"), QStringLiteral("services"), k.services);
        GlobalConfig()->WriteBoolean(QStringLiteral("frmExtSearch"), QStringLiteral("wires"), k.wires);
        GlobalConfig()->WriteInteger(QStringLiteral("frmExtSearch"), QStringLiteral("action"), int(k.action));
        GlobalConfig()->WriteInteger(QStringLiteral("frmExtSearch"), QStringLiteral("period_search_mode"), int(psmPeriod));
        TfrmExtSearch dlg;
        dlg.Period()->SetPeriod(QDateTimeToDateTime(k.from.startOfDay()), QDateTimeToDateTime(k.to.startOfDay()));
        // Accept() fixes the dates that RunExtSearch() uses, without showing the dialog. In period
        // mode they come from the period set above, not from the date passed in.
        dlg.Accept(QDate::currentDate());
        frame->RunExtSearch(dlg);
        const QStringList rows = RowKinds(frame.get());
        for (const QString &e : k.expected)
            EXPECT_TRUE(rows.contains(e)) << e.toStdString() << "\n" << rows.join(u'\n').toStdString();
        for (const QString &e : k.absent)
            EXPECT_FALSE(rows.contains(e)) << e.toStdString() << "\n" << rows.join(u'\n').toStdString();
        if (!k.expected.isEmpty()) {
            EXPECT_TRUE(TreeHas(DemoClient("EX-2014"), QString()));
        }
    }
    // The search box plays no part: a text that matches nothing changes nothing.
    frame->edSearch->setEditText(QStringLiteral("нет такого"));
    TfrmExtSearch dlg;
    // The last case left "begin date" in the configuration, so the new dialog opens with it. The
    // click turns the search back to end dates.
    dlg.rdDateKindTo->click();
    dlg.chkWires->setChecked(true);
    dlg.Period()->SetPeriod(QDateTimeToDateTime(end.startOfDay()), QDateTimeToDateTime(end.startOfDay()));
    dlg.Accept(QDate::currentDate());
    frame->RunExtSearch(dlg);
    EXPECT_TRUE(RowKinds(frame.get()).contains(QStringLiteral("W|EX-2014")));
}

// A long period loads no whole table: the rows stop at the limit and the user is told so.
TEST_F(ClientList, ExtendedSearchOfALongPeriodIsBoundedAndSaysSo)
{
    for (const char *kind : {"contracts", "services", "wires"})
        GlobalConfig()->WriteBoolean(QStringLiteral("frmExtSearch"), QString::fromLatin1(kind), true);
    GlobalConfig()->WriteInteger(QStringLiteral("frmExtSearch"), QStringLiteral("period_search_mode"), int(psmPeriod));
    TfrmExtSearch dlg;
    dlg.rbDateKindFrom->click();
    // The period is wide enough to take in all the dated demo rows, so without the limit
    // everything is found and the total can be counted.
    dlg.Period()->SetPeriod(QDateTimeToDateTime(QDate(1990, 1, 1).startOfDay()),
                            QDateTimeToDateTime(QDate(2100, 12, 31).startOfDay()));
    dlg.Accept(QDate::currentDate());
    {
        // The guard catches message boxes and answers them with OK, so the test neither blocks nor
        // misses one. It is limited to this block, and a new one is set for the second run.
        bvxtest::SinkGuard boxes(IDOK);
        frame->RunExtSearch(dlg);
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "the demo holds fewer rows than the limit";
    }
    const int all = frame->dcSearch()->Records()->Count();
    // The limit set below must really cut something off: with three rows or fewer no message would
    // be due.
    ASSERT_GT(all, 3);
    frame->ExtSearchRowLimit = 3;
    bvxtest::SinkGuard boxes(IDOK);
    frame->RunExtSearch(dlg);
    EXPECT_EQ(frame->dcSearch()->Records()->Count(), 3);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("Показаны первые 3"))) << bvxtest::Boxes::seen[0].Text.toStdString();
}

TEST_F(ClientList, ExtendedSearchWithNothingTickedSearchesNothing)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    ASSERT_EQ(frame->ClientsCount(), 1);
    TfrmExtSearch dlg;
    dlg.chkContracts->setChecked(false);
    dlg.chkServices->setChecked(false);
    dlg.chkWires->setChecked(false);
    dlg.Accept(QDate::currentDate());
    // With no kind ticked the search returns without loading, and the earlier result is neither
    // cleared nor replaced.
    frame->RunExtSearch(dlg);
    EXPECT_EQ(frame->ClientsCount(), 1) << "the previous result stays";
}

TEST_F(ClientList, ExtendedSearchDialogDatesAndMemory)
{
    // A fixed date makes the sums exact: the default of 7 days ahead gives 26 December, and 30
    // days back from 19 December gives 19 November.
    const QDate today(2026, 12, 19);
    {
        // Each block builds and destroys its own dialog, so a choice can reach the next one only
        // through the configuration. The defaults checked here hold only while nothing is stored
        // there yet.
        TfrmExtSearch dlg;
        EXPECT_TRUE(dlg.ByContracts() && dlg.ByServices() && dlg.ByWires());
        EXPECT_EQ(dlg.ResourceCloseAction(), rcaClose);
        EXPECT_EQ(dlg.PeriodSearchMode(), psmNextDays);
        EXPECT_EQ(dlg.gbParams->title(), QStringLiteral("Окончание периода действия:"));
        dlg.Accept(today);
        EXPECT_EQ(dlg.DateFr(), today);
        EXPECT_EQ(dlg.DateTo(), QDate(2026, 12, 26));
        // The two day counts are separate controls: edDays2 belongs to the previous days, edDays1
        // to the next days. The mode chosen decides which of them counts.
        dlg.rbPrevDays->click();
        dlg.edDays2->setValue(30);
        dlg.rbDateKindFrom->click();
        EXPECT_EQ(dlg.gbParams->title(), QStringLiteral("Начало периода действия:"));
        dlg.chkServices->setChecked(false);
        dlg.Accept(today);
        EXPECT_EQ(dlg.DateFr(), QDate(2026, 11, 19));
        EXPECT_EQ(dlg.DateTo(), today);
    }
    {
        // Reopened with the last choices.
        TfrmExtSearch dlg;
        EXPECT_EQ(dlg.PeriodSearchMode(), psmPrevDays);
        EXPECT_EQ(dlg.ResourceCloseAction(), rcaOpen);
        EXPECT_EQ(dlg.edDays2->value(), 30);
        EXPECT_FALSE(dlg.ByServices());
        dlg.rbPeriod->click();
        dlg.Period()->SetPeriod(QDateTimeToDateTime(QDate(2026, 3, 1).startOfDay()),
                                QDateTimeToDateTime(QDate(2026, 3, 10).startOfDay()));
        // In period mode the dates are taken as entered, and the date passed in has no influence
        // on them.
        dlg.Accept(today);
        EXPECT_EQ(dlg.DateFr(), QDate(2026, 3, 1));
        EXPECT_EQ(dlg.DateTo(), QDate(2026, 3, 10));
    }
    {
        TfrmExtSearch dlg;
        EXPECT_EQ(dlg.PeriodSearchMode(), psmPeriod);
        EXPECT_EQ(dlg.Period()->DateFrom(), QDateTimeToDateTime(QDate(2026, 3, 1).startOfDay())) << "the period too";
        // An empty day count of the chosen mode refuses the close.
        dlg.rbNextDays->click();
        // setValue() cannot make a spin box empty, so its inner line edit is cleared, as a user
        // would do by deleting the number.
        dlg.edDays1->findChild<QLineEdit *>()->clear();
        try {
            dlg.Accept(today);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "Укажите кол-во дней");
        }
    }
}

TEST_F(ClientList, ExtendedSearchDialogShot)
{
    TfrmExtSearch dlg;
    dlg.show();
    QTest::qWait(50);
    bvxtest::SaveShot(&dlg, QStringLiteral("ExtendedSearchDialog"));
}

// ---- the go-to by object code ----

struct GoToCase
{
    const char *obj, *keyKind, *flags;
    std::string id;
    char tbl;
    const char *client; // export code; null when several clients hold such an object
};

TEST_F(ClientList, GoToLandsOnTheObjectOfEveryKind)
{
    auto c = connectTestDb();
    const std::string complaint = scalar(c.get(), "select a.complaint_id from complaints a join clients c on c.client_id = "
                                                  "a.client_id where c.export_code = 'EX-2003'");
    // A client may have several contracts; the smallest id is taken so that the case is the same
    // on each run.
    const std::string contract = scalar(c.get(), "select cc.contract_id from client_contracts cc join clients c on "
                                                 "c.client_id = cc.client_id where c.export_code = 'EX-2013' order by 1 limit 1");
    const std::string client = std::to_string(DemoClient("EX-2016"));
    // Key kind i takes an identifier, n a text and c a mask with its own wildcards. An identifier
    // need not be a number: for wwwu it is the login. An empty kind, as for adr, still searches by
    // text.
    const GoToCase cases[] = {
        {"c", "i", "", client, 'C', "EX-2016"},
        {"c", "n", "", "Ромашка", 'C', "EX-2001"},
        {"ec", "n", "s", "EX-2007", 'E', "EX-2007"},
        {"adr", "", "", "Пресненская", 'A', "EX-2005"},
        {"cm", "n", "", "Иванов Иван", 'M', nullptr},
        {"cc", "n", "d", "/0013", 'T', "EX-2013"},
        {"cc", "i", "d", contract, 'T', "EX-2013"},
        {"sg", "n", "d", "Интернет Ромашка", 'S', "EX-2001"},
        {"sgp", "n", "d", "500 Мбит", 's', "EX-2001"},
        {"prs", "n", "d", "Сидорова", 'N', "EX-2001"},
        {"cnt", "n", "d", "info@romashka", 'F', "EX-2001"},
        {"cnt", "n", "d", "j.smith@", 'F', "EX-2005"},
        {"par", "n", "d", "40002474", 'R', "EX-2002"},
        {"a", "n", "d", "ЛС-102011", 'a', "EX-2011"},
        {"b", "c", "d", "*за ноябрь*", 'B', nullptr},
        {"w", "n", "d", "4957003001", 'W', "EX-2001"},
        {"wp", "n", "d", "00:1A:2B:3C", 'w', nullptr},
        {"cmpl", "i", "d", complaint, 't', "EX-2003"},
        {"wwwu", "i", "d", "romashka_lk", 'c', "EX-2001"},
    };
    for (const GoToCase &k : cases) {
        SCOPED_TRACE(std::string(k.obj) + " " + k.keyKind + " " + k.id);
        // The go-to may select a row that is already shown, so the list is emptied to make each
        // case load its own.
        frame->Clear();
        published.clear();
        frame->GoToObj({QString::fromLatin1(k.obj), QString::fromLatin1(k.keyKind), QString::fromLatin1(k.flags),
                        QString::fromStdString(k.id)});
        // The focused row is checked, not merely its presence: the go-to has to land on the object
        // itself, not on the client node above it.
        TbuRecord r = frame->prSearch()->NodeRecord(frame->vstSearch->FocusedNode());
        ASSERT_TRUE(r) << Rows().join(u'\n').toStdString();
        EXPECT_EQ(F("tbl")->AsChar(r), QChar::fromLatin1(k.tbl)) << Rows().join(u'\n').toStdString();
        ASSERT_FALSE(published.isEmpty());
        EXPECT_EQ(published.last().first, F("client_id")->AsInt64(r));
        EXPECT_EQ(published.last().second, std::string(k.flags) == "d") << "the flag d opens the object";
        // Where several clients hold such an object, which of them comes first is not fixed, and
        // only the kind of the row and the published client are checked.
        if (k.client) {
            EXPECT_EQ(F("client_id")->AsInt64(r), DemoClient(k.client));
        }
    }
}

// A client whose legal address is a row of the street directory (kept by the row's id, as the card
// and the wizards keep it): the search and the go-to find it by the address's text and show that
// text, not the id.
TEST_F(ClientList, ADirectoryAddressIsFoundAndShownByItsText)
{
    auto c = connectTestDb();
    const std::string row = scalar(c.get(), "select min(address_id)::text from addresses where city_id is not null");
    ASSERT_NE(row, "");
    const qint64 client = DemoClient("EX-2016");
    // The address field now holds the id of the directory row as text, so a search that compares
    // the stored value alone could not match the address.
    bvxtest::exec(c.get(), "update clients set legal_address_str = '" + row + "' where client_id = " + std::to_string(client));
    // The expected text comes from the database's own formatting function, so the test follows the
    // demo address whatever it is.
    const QString text = QString::fromStdString(scalar(c.get(), "select bvx_fmt.address('" + row + "', null, 0, 1, 1)"));
    ASSERT_FALSE(text.isEmpty());

    Search(QStringLiteral("adr"), text);
    EXPECT_TRUE(TreeHas(client, u"Р: "_qs)) << Rows().join(u'\n').toStdString();
    // The reverse check: the id is what the column literally contains, yet typing it must not find
    // the client.
    Search(QStringLiteral("adr"), QString::fromStdString(row));
    EXPECT_FALSE(TreeHas(client, QString())) << "not by the row's id: " << Rows().join(u'\n').toStdString();

    frame->Clear();
    published.clear();
    frame->GoToObj({QStringLiteral("adr"), QString(), QStringLiteral("s"), text});
    TbuRecord r = frame->prSearch()->NodeRecord(frame->vstSearch->FocusedNode());
    ASSERT_TRUE(r) << Rows().join(u'\n').toStdString();
    EXPECT_EQ(F("tbl")->AsChar(r), u'A');
    EXPECT_EQ(F("client_id")->AsInt64(r), client);
    EXPECT_EQ(F("name")->AsString(r), u"Р: "_qs + text);
}

TEST_F(ClientList, GoToRefusesWhatItCannotName)
{
    Search(QStringLiteral("c"), QStringLiteral("Ромашка"));
    ASSERT_EQ(frame->ClientsCount(), 1);
    // The snapshot holds the code, the client id and the name of each row. Comparing it after each
    // refusal shows that nothing was added, removed or reordered.
    const QStringList before = Rows();
    published.clear();
    ASSERT_GT(frame->cbGroups->count(), 1);
    // Moves the group filter off its first entry, so that the reset checked at the end can be
    // seen.
    frame->cbGroups->setCurrentIndex(1);
    // The cases are an unknown object code, a code in the wrong case, an unknown key kind, an
    // identifier that is not a number, a text that matches nothing and a blank text. The quotes in
    // the fifth are searched as plain characters, so its "or" does not widen the result.
    const TGoToRec refused[] = {
        {QStringLiteral("zz"), QStringLiteral("n"), QString(), QStringLiteral("Ромашка")},
        {QStringLiteral("C"), QStringLiteral("i"), QString(), QString::number(DemoClient("EX-2016"))},
        {QStringLiteral("cc"), QStringLiteral("x"), QString(), QStringLiteral("/0013")},
        {QStringLiteral("cc"), QStringLiteral("i"), QString(), QStringLiteral("13 or 1=1")},
        {QStringLiteral("cc"), QStringLiteral("n"), QString(), QStringLiteral("нет такого' or '1'='1")},
        {QStringLiteral("w"), QStringLiteral("n"), QString(), QStringLiteral("   ")},
    };
    for (const TGoToRec &g : refused) {
        SCOPED_TRACE(g.Obj.toStdString() + " " + g.Spec.toStdString() + " " + g.Id.toStdString());
        frame->GoToObj(g);
        EXPECT_EQ(Rows(), before);
    }
    EXPECT_EQ(frame->cbGroups->currentIndex(), 0) << "a go-to that queried resets the filters to all";
    // At most the current client is published again by the reload.
    for (const auto &p : published)
        EXPECT_EQ(p.first, DemoClient("EX-2001"));
}

TEST_F(ClientList, GoToFindsShownRowsAndShowsHiddenClients)
{
    // A contract already shown is selected among the shown rows.
    Search(QStringLiteral("cc"), QStringLiteral("/0013"));
    frame->GoToObj({QStringLiteral("cc"), QStringLiteral("n"), QString(), QStringLiteral("/0013")});
    TbuRecord r = frame->prSearch()->NodeRecord(frame->vstSearch->FocusedNode());
    ASSERT_TRUE(r);
    EXPECT_EQ(F("tbl")->AsChar(r), u'T');
    // A client in the invisible state is still shown as the target of a go-to by id.
    const qint64 client = DemoClient("EX-2016");
    auto c = connectTestDb();
    // The client's own state is read from the database and declared the hidden one, so an ordinary
    // search would leave this client out.
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("inv_client_state_id"),
                                 std::stoi(scalar(c.get(), "select state_id from clients where client_id = " + std::to_string(client))));
    frame->ConfigChanged();
    frame->GoToObj({QStringLiteral("c"), QStringLiteral("i"), QString(), QString::number(client)});
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().first, client);
    EXPECT_TRUE(TreeHas(client, QString()));
    // The filters are reset to all by a go-to that loads.
    EXPECT_EQ(frame->cbGroups->currentIndex(), 0);
    // The box still held "/0013" from the search above. That text has nothing to do with a go-to
    // by id, so it must not remain there.
    EXPECT_TRUE(frame->edSearch->currentText().isEmpty()) << "the search box is emptied for an identifier";
}

// A plain TEST, since the registry needs neither the database nor a frame. The registering
// function is called first so that the result does not depend on other tests having run.
TEST(ClientSearchRegistry, BothFramesAreRegisteredByName)
{
    RegisterClientSearchClasses();
    EXPECT_TRUE(TbvxClassRegistry::IsRegistered(QStringLiteral("TframeClientList")));
    EXPECT_TRUE(TbvxClassRegistry::IsRegistered(QStringLiteral("TframeClientInfo")));
}

} // namespace
