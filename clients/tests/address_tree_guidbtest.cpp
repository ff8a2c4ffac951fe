// The address-object tree and the houses beside it over the demo directories: the search in the
// database (start of a name or a word, index, country, cities without streets, by id), the
// search among the loaded rows, the found rows in turn, the chooser's result with a house's
// index, and the houses of a street or city listed, created and deleted.
#include "client_search_fixture.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/address_session.h"
#include "session/permissions.h"
#include "ui/cities_streets_data.h"
#include "ui/cities_streets_select.h"
#include "ui/actions.h"
#include "ui/data_form.h"
#include "ui/houses_frame.h"
#include "ui/vst_wrapper.h"

#include "base/message_sink.h"
#include "ui/message_dialog.h"
#include "qt_printers.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>

namespace {

// Shared base of the tests below: it runs them over the demo database with the address services
// installed, and turns query rows and tree items into string lists, so that one comparison checks
// which rows came back and how they are labelled.
class AddressTree : public bvxtest::DemoDatabaseTest
{
protected:
    // A fatal assertion in the base SetUp leaves only that function, so the check for a failure is
    // what keeps the services from being installed over a half-made fixture.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        scope = std::make_unique<TbvxAddressServicesScope>(services.Services());
    }
    // Undone in the reverse order of SetUp: the scope goes while the database behind it is still
    // there.
    void TearDown() override
    {
        scope.reset();
        DemoDatabaseTest::TearDown();
    }
    TbuDBConnection *conn() { return dm->DBConnection(); }
    // Reads one value as text over the client's own connection, so it also sees changes that the
    // connection has made but not yet committed. The delete test at the frame relies on this.
    std::string Q(const std::string &sql)
    {
        return conn()->Select(QString::fromStdString(sql), QVariantList{}).toString().toStdString();
    }
    // The rows as "tree_id[*]" (a star for a found row), in the order returned.
    QStringList Rows(const TCitiesStreetsQuery &q)
    {
        QStringList out;
        for (const TCitiesStreetsRow &r : CitiesStreetsData::Select(conn(), q))
            out << r.TreeId + (r.Found ? u"*"_qs : QString());
        // Sorted so that the comparison does not depend on the order of the rows from the
        // database; the expected lists are sorted as well.
        out.sort();
        return out;
    }
    // The iterator walks depth first, a parent before its children, so comparing with this list
    // checks the order and nesting of the rows too. Collapsed rows are included.
    static QStringList Shown(QTreeWidget *t)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    // Matches the whole label with its type prefix ("г. Москва", not "Москва") and returns the
    // first hit in tree order, or null. Callers that need the row must check for null.
    static QTreeWidgetItem *Item(QTreeWidget *t, const QString &text)
    {
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }

    // Declared before the scope that is built from it, so it is also destroyed after it, even if
    // TearDown did not reset the scope.
    TbvxSessionAddressServices services;
    std::unique_ptr<TbvxAddressServicesScope> scope;
};

TEST_F(AddressTree, TheDatabaseSearchFindsNamesByTheirStartOrAWordAndWalksUpTheCities)
{
    struct Case
    {
        const char *name;
        TCitiesStreetsQuery query;
        QStringList rows;
    };
    // The defaults leave a criterion out: an empty text does not filter, and country 0 means any
    // country, as the cases without a country still find Moscow.
    auto byName = [](QString city, QString street, QString zip = {}, qint64 country = 0, bool empty = false) {
        TCitiesStreetsQuery q;
        q.City = city;
        q.Street = street;
        q.ZipCode = zip;
        q.CountryId = country;
        q.ShowEmptyCities = empty;
        return q;
    };
    // In this mode the two ids select the rows and the texts stay empty; both rows come back
    // marked as found.
    TCitiesStreetsQuery byId;
    byId.ById = true;
    byId.CityId = 260;
    byId.StreetId = 4351;
    // C or S with a number is a city or street id. Rows without a star come along as parents or
    // contents of a match, or were selected by the index alone. For example "12537" returns S4351
    // although that street's own index is 125009: its house "7 стр.1" has 125375. The row has no
    // star because no name was searched for.
    const Case cases[] = {
        {"a street by the start of its name, under its city", byName({}, u"тве"_qs), {u"C260"_qs, u"S4351*"_qs}},
        {"a street text inside a word finds nothing", byName({}, u"верск"_qs), {}},
        {"a nested city: its parents come along", byName({}, u"центр"_qs),
         {u"C260"_qs, u"C4351"_qs, u"S4354*"_qs}},
        {"a city and the streets of it and of the cities inside it", byName(u"москва"_qs, {}),
         {u"C260*"_qs, u"C4351"_qs, u"S4351"_qs, u"S4352"_qs, u"S4354"_qs}},
        {"a city without streets is left out", byName(u"лес"_qs, {}), {}},
        {"unless cities without streets are asked for", byName(u"лес"_qs, {}, {}, 0, true),
         {u"C4352"_qs, u"C5201*"_qs}},
        {"an index of the street or of one of its houses", byName({}, {}, u"12537"_qs), {u"C260"_qs, u"S4351"_qs}},
        {"an index with a quote selects normally", byName({}, {}, u"12'5"_qs), {}},
        {"the user's wildcards match themselves", byName(u"%"_qs, {}), {}},
        {"a country without these cities", byName(u"москва"_qs, {}, {}, 1), {}},
        {"by id: the city and street", byId, {u"C260*"_qs, u"S4351*"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so its list is copied before sorting.
        QStringList expected = c.rows;
        expected.sort();
        EXPECT_EQ(Rows(c.query), expected);
    }
    // City 5201 is the nested one from the table above, whose parent is 4352.
    EXPECT_EQ(CitiesStreetsData::CountryByCity(conn(), 5201), 643) << "through the parent city's region";
}

TEST_F(AddressTree, TheLoadedRowsAreSearchedInMemoryAndTheFoundOnesVisitedInTurn)
{
    // The in-memory match is looser than the database search: it accepts text in the middle of a
    // word, and takes * for a run of characters and ? for a single one. An empty text matches
    // nothing, so an empty search box marks no rows by itself.
    EXPECT_TRUE(TfrmCitiesStreetsSelect::MatchesSearchText(u"Зеленоград"_qs, u"град"_qs)) << "inside a word";
    EXPECT_TRUE(TfrmCitiesStreetsSelect::MatchesSearchText(u"Ленинский"_qs, u"л*ий"_qs));
    EXPECT_TRUE(TfrmCitiesStreetsSelect::MatchesSearchText(u"Тверская"_qs, u"т?ерская"_qs));
    EXPECT_FALSE(TfrmCitiesStreetsSelect::MatchesSearchText(u"Тверская"_qs, u"л*"_qs));
    EXPECT_FALSE(TfrmCitiesStreetsSelect::MatchesSearchText(u"Тверская"_qs, QString()));

    // The three check boxes decide whether a search queries, marks or appends, so they are set
    // explicitly and the test does not depend on the state the constructor leaves them in.
    TfrmCitiesStreetsSelect tree(nullptr, false);
    tree.chbShowEmptyCities->setChecked(false);
    tree.chbSearchInFounded->setChecked(false);
    tree.chbAppendResult->setChecked(false);
    tree.show();
    EXPECT_EQ(tree.vstData->topLevelItemCount(), 0) << "empty until the first search";
    tree.cbSearchCity->setEditText(u"москва"_qs);
    tree.acFindExecute();
    // The nested city comes before the streets of its parent, with its own street directly under
    // it: "пр-т Центральный" belongs to Зеленоград, the last two streets to Москва.
    EXPECT_EQ(Shown(tree.vstData), (QStringList{u"г. Москва"_qs, u"г. Зеленоград"_qs, u"пр-т Центральный"_qs,
                                                u"пр-т Ленинский"_qs, u"ул. Тверская"_qs}));
    EXPECT_EQ(tree.cbSearchCity->itemText(0), u"москва"_qs) << "the text went to the history";

    // Searching among the loaded rows: the city text inside a word marks Зеленоград too.
    tree.chbSearchInFounded->setChecked(true);
    tree.cbSearchCity->setEditText(u"град"_qs);
    tree.acFindExecute();
    // Still the single root Москва: this search only changes the marks on rows already in the
    // tree.
    EXPECT_EQ(tree.vstData->topLevelItemCount(), 1) << "no new query";
    // Москва stays marked from the query; F3 and F2 go round the marked rows only.
    QStringList visited;
    // With two marked rows, three readings give first, second, first again. The current row is
    // read before each step, so the row the search itself stopped on is counted.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(tree.vstData->currentItem(), nullptr);
        visited << tree.vstData->currentItem()->text(0);
        tree.acFindNextExecute(false);
    }
    EXPECT_EQ(visited[0], visited[2]) << "F3 wraps round";
    // Compared as a set, because either of the two marked rows may be the one the search makes
    // current.
    EXPECT_EQ(QSet<QString>(visited.begin(), visited.end()), (QSet<QString>{u"г. Москва"_qs, u"г. Зеленоград"_qs}));
    const QString now = tree.vstData->currentItem()->text(0);
    // With only two marked rows a step back from either one must land on the other, so it is
    // enough to check that the text changed.
    tree.acFindNextExecute(true);
    EXPECT_NE(tree.vstData->currentItem()->text(0), now) << "F2 goes back";

    // With "Не очищать результат" a new query adds its rows to the tree.
    tree.chbSearchInFounded->setChecked(false);
    // Appending matters only for a real query, which is why the search among the loaded rows was
    // switched off first. The new root Подольск then stands beside Москва, giving two top-level
    // rows.
    tree.chbAppendResult->setChecked(true);
    tree.cbSearchCity->setEditText(u"подольск"_qs);
    tree.acFindExecute();
    EXPECT_EQ(tree.vstData->topLevelItemCount(), 2);
    EXPECT_TRUE(Item(tree.vstData, u"г. Москва"_qs)) << "the earlier rows stay";
    // The label may carry the street type before or after the name, and either form is accepted.
    // The assertion that follows stops the test if no row became current.
    tree.vstData->setCurrentItem(Item(tree.vstData, u"пер. Садовый"_qs) ? Item(tree.vstData, u"пер. Садовый"_qs)
                                                                          : Item(tree.vstData, u"Садовый пер."_qs));
    ASSERT_NE(tree.vstData->currentItem(), nullptr);
    tree.acCopyPathExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), tree.AddressPath());
    // The path starts at the root city and separates the levels with a backslash.
    EXPECT_TRUE(tree.AddressPath().startsWith(u"г. Подольск\\"_qs));
}

// The search among the loaded rows upper-cases as the tree's query does: a name the query would
// not find by a text is not marked by it either, and the other way round.
TEST_F(AddressTree, TheLoadedRowsAndTheQueryUpperCaseAlike)
{
    struct Case
    {
        QString name, text;
    };
    // Besides plain Cyrillic these are letters whose upper case is not a simple one-to-one change:
    // ß and the fi ligature may turn into two letters, the dž digraph has a separate title-case
    // form, the Turkish İ has a dot, and the final ς shares its capital with σ.
    const Case cases[] = {
        {u"Тверская"_qs, u"ТВЕР"_qs},     {u"Ёлкино"_qs, u"ёлк"_qs},          {u"Straße"_qs, u"STRASSE"_qs},
        {u"Straße"_qs, u"straße"_qs},     {u"\uFB01нансовая"_qs, u"FI"_qs}, {u"улица \u01C6emala"_qs, u"\u01C5em"_qs},
        {u"İstiklal"_qs, u"istiklal"_qs}, {u"Ιθάκη ς"_qs, u"Σ"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.text.toStdString());
        // No expected value is written down: the database's answer is the expectation, whichever
        // way it upper-cases these letters. The text is wrapped in % on both sides because the
        // in-memory match also accepts the middle of a word; only the letter case is compared
        // here, not the word-start rule of the tree's query.
        const bool server =
            conn()->Select(u"select case when upper(:name) like '%' || bvx_address.like_text(:text) || '%' then 1 else 0 end"_qs,
                           QVariantList{c.name, c.text})
                .toInt() == 1;
        EXPECT_EQ(TfrmCitiesStreetsSelect::MatchesSearchText(c.name, c.text), server);
    }
}

TEST_F(AddressTree, TheChooserOpensOnTheAddressAndAChosenHouseGivesItsIndex)
{
    TAddress at;
    at.CityID = 260;
    at.StreetID = 4351;
    // This is the index of one house, not of the street (125009), so the checks below can tell
    // which of the two was used.
    at.ZipCode = u"125375"_qs;
    TfrmCitiesStreetsSelect chooser(nullptr, true);
    chooser.vtiHouses->setChecked(true);
    chooser.SetSelectedAddress(at);
    chooser.show();
    EXPECT_EQ(chooser.SelectedAddress().CountryID, 643) << "the country comes from the city";
    EXPECT_EQ(chooser.cbSearchCity->currentText(), u"Москва"_qs);
    EXPECT_EQ(chooser.cbSearchStreet->currentText(), u"Тверская"_qs);
    ASSERT_NE(chooser.vstData->currentItem(), nullptr);
    EXPECT_EQ(chooser.vstData->currentItem()->text(0), u"ул. Тверская"_qs);
    ASSERT_NE(chooser.frameHouses, nullptr);
    TbuDataContainer *houses = chooser.frameHouses->Container();
    // The street has three houses, "12", "14" and "7 стр.1"; the index 125375 leaves only the
    // last.
    EXPECT_EQ(houses->Records()->Count(), 1) << "the street's houses of the index in the search box";
    ASSERT_NE(chooser.frameHouses->CurrentRecord(), nullptr) << "the house of the address's index is current";
    EXPECT_EQ(houses->FieldByName(u"name")->AsString(chooser.frameHouses->CurrentRecord()), u"7 стр.1"_qs);

    TAddress out = at;
    // Cleared so that the index checked below can only have been written by SaveSelection.
    out.ZipCode.clear();
    ASSERT_TRUE(chooser.SaveSelection(out));
    EXPECT_EQ(out.CityID, 260);
    EXPECT_EQ(out.StreetID, 4351);
    EXPECT_EQ(out.ZipCode, u"125375"_qs) << "the house's index wins over the street's";

    chooser.vtiHouses->setChecked(false);
    ASSERT_TRUE(chooser.SaveSelection(out));
    // The variable still held 125375 from the previous call, so this also shows that SaveSelection
    // replaces an index that is already filled in.
    EXPECT_EQ(out.ZipCode, u"125009"_qs) << "without the houses the street's index";

    chooser.vstData->setCurrentItem(Item(chooser.vstData, u"г. Москва"_qs));
    ASSERT_TRUE(chooser.SaveSelection(out));
    EXPECT_EQ(out.CityID, 260);
    // Choosing a city row must reset the street left over from the earlier selection (4351),
    // otherwise the address would keep a street the user no longer has selected.
    EXPECT_EQ(out.StreetID, 0);
    EXPECT_EQ(out.ZipCode, u"101000"_qs);
}

// Puts the houses frame alone in a plain widget, without the tree beside it. Each test calls Open
// itself, because the SQL options must be chosen before the frame is initialised.
class HousesFrame : public AddressTree
{
protected:
    // By default the frame commits its own changes. Empty options leave the transaction to the
    // owner, who can then roll it back.
    void Open(TSQLQueryOptions options = sqoCommit)
    {
        host = std::make_unique<QWidget>();
        host->resize(600, 300);
        frame = new TframeHouses(host.get());
        TswDataFrame::PlaceOn(frame, host.get());
        frame->SetSQLOptions(options);
        frame->Init();
        frame->Open();
        host->show();
    }
    // The frame is closed and deleted before its host, since a parent widget deletes the children
    // it still has and the frame would otherwise be deleted twice. The database goes last. The
    // null check covers a test that ended before Open.
    void TearDown() override
    {
        if (frame)
            frame->Done();
        delete frame;
        frame = nullptr;
        host.reset();
        AddressTree::TearDown();
    }
    // Returns null when the record is not found. The check is a non-fatal one because a fatal
    // assertion cannot be used in a function that returns a value.
    TbuRecord Parent(const QString &container, const char *key, qint64 id)
    {
        TbuDataContainer *c = dm->Database()->GetContainer(container);
        TbuRecord r = nullptr;
        EXPECT_TRUE(c->SQLFindRecord(c->FieldByName(QString::fromLatin1(key)), QVariant(id), r));
        return r;
    }
    // Reads the records loaded in the frame, not the table, so a changed filter shows only after
    // Refresh. The sort is by text: "12", "14", "7 стр.1".
    QStringList Names()
    {
        QStringList out;
        TbuDataContainer *c = frame->Container();
        for (int i = 0; i < c->Records()->Count(); ++i)
            out << c->FieldByName(u"name"_qs)->AsString(c->Records()->At(i));
        out.sort();
        return out;
    }
    std::unique_ptr<QWidget> host;
    TframeHouses *frame = nullptr;
};

TEST_F(HousesFrame, TheHousesOfAStreetOrCityNarrowedByAnIndex)
{
    Open();
    frame->Refresh();
    // Three houses on street 4351, one on street 4352 and one directly in city 5201.
    EXPECT_EQ(Names().size(), 5) << "no parent: the whole table";
    TbuDataContainer *streets = dm->Database()->GetContainer(u"streets"_qs);
    frame->SetParentObject(streets, Parent(u"streets"_qs, "street_id", 4351));
    frame->Refresh();
    EXPECT_EQ(Names(), (QStringList{u"12"_qs, u"14"_qs, u"7 стр.1"_qs}));
    // The index is matched by its start: "12500" keeps the two houses that begin with it and drops
    // the one with 125375.
    frame->SetZipCode(u"12500"_qs);
    frame->Refresh();
    EXPECT_EQ(Names(), (QStringList{u"12"_qs, u"14"_qs}));
    EXPECT_FALSE(frame->WhereText().contains(u"12500"_qs)) << "the index travels as a bind value";
    // If % were taken as a wildcard, "1%" would find all houses here whose index starts with 1.
    // The empty list shows that these characters are compared literally and that the quote does
    // not break the statement.
    for (const QString &odd : {u"12'5"_qs, u"1%"_qs, u"_"_qs}) {
        frame->SetZipCode(odd);
        EXPECT_NO_THROW(frame->Refresh());
        EXPECT_EQ(Names(), QStringList()) << odd.toStdString();
    }
    // The filter is removed before the parent changes, so the next list is narrowed by the city
    // alone.
    frame->SetZipCode(QString());
    frame->SetParentObject(dm->Database()->GetContainer(u"cities"_qs), Parent(u"cities"_qs, "city_id", 5201));
    frame->Refresh();
    EXPECT_EQ(Names(), QStringList{u"1"_qs}) << "a house linked to its city directly";
    frame->SetZipCode(u"142"_qs);
    frame->SetParentObject(nullptr, nullptr);
    // Emptying the container leaves no house to take an index from, so ZipCode falls back to the
    // filter.
    frame->Container()->Clear();
    EXPECT_EQ(frame->ZipCode(), u"142"_qs) << "no current house: the filter index";
    frame->SetParentObject(dm->Database()->GetContainer(u"cities"_qs), Parent(u"cities"_qs, "city_id", 5201));
    frame->Refresh();
    frame->SetCurrentRecord(frame->Container()->Records()->At(0));
    EXPECT_EQ(frame->ZipCode(), u"142151"_qs) << "the current house's index";
}

TEST_F(HousesFrame, ANewHouseTakesItsParentAndNeedsOne)
{
    Open();
    frame->UpdateActions();
    for (TbvxAction *a : {frame->acNew, frame->acNewAsCopy, frame->acView, frame->acEdit, frame->acDelete})
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    EXPECT_FALSE(frame->acNew->isEnabled()) << "no parent row";
    TbuDataContainer *streets = dm->Database()->GetContainer(u"streets"_qs);
    frame->SetParentObject(streets, Parent(u"streets"_qs, "street_id", 4352));
    frame->Refresh();
    frame->UpdateActions();
    EXPECT_TRUE(frame->acNew->isEnabled());
    // Replaces the editor window: the frame has already begun a new record and filled in its
    // defaults, and the function changes and posts it as the user would. The returned value tells
    // the frame whether the editing was accepted.
    frame->ShowEditor = [](TbuDataContainer *C, TSQLQueryOptions O) {
        TbuRecord r = C->UserNewRecord();
        EXPECT_EQ(C->FieldByName(u"street_id"_qs)->AsInt64(r), 4352);
        EXPECT_EQ(C->FieldByName(u"zip_code"_qs)->AsString(r), u"119071"_qs) << "the street's index";
        EXPECT_TRUE(O.testFlag(sqoCommit));
        C->FieldByName(u"name"_qs)->SetAsVariant(r, u"32"_qs);
        C->UserPost(O);
        return true;
    };
    frame->acNewExecute();
    // There is no Refresh in between: the new house must reach the list through acNewExecute
    // itself.
    EXPECT_EQ(Names(), (QStringList{u"30"_qs, u"32"_qs}));
    EXPECT_EQ(Q("select count(*) from houses where street_id = 4352"), "2");
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);

    // Returns without posting, so the frame itself has to discard the record it began; the edit
    // mode back at uemNone shows that it did.
    frame->ShowEditor = [](TbuDataContainer *, TSQLQueryOptions) { return false; };
    frame->acNewExecute();
    EXPECT_EQ(Names(), (QStringList{u"30"_qs, u"32"_qs})) << "a cancelled editor leaves no record";
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);

    // A parent row is not enough: the user needs the create right on the houses.
    auto su = bvxtest::connectTestDb();
    TbuDataContainer *houses = frame->Container();
    // Rights are stored under the container's reference name, or under its own name if it has
    // none; the rows inserted below must use the same code.
    const std::string obj = (houses->RefName().isEmpty() ? houses->Name() : houses->RefName()).toStdString();
    // Inserts the object only if it is not there yet, so an existing entry is not duplicated.
    bvxtest::exec(su.get(), "insert into app_sec_objects (obj_code) select '" + obj
                                + "' where not exists (select 1 from app_sec_objects where application_id is null"
                                  " and obj_code = '" + obj + "')");
    // A row with permission 0 for verb C denies creating.
    bvxtest::exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'C', 0 from app_sec_objects"
                            " where obj_code = '" + obj + "' and application_id is null");
    // The rights are reset before the actions are updated, here and after the delete below, so
    // that the buttons are worked out from the changed tables.
    TbvxPermissions::Reset();
    frame->UpdateActions();
    EXPECT_FALSE(frame->acNew->isEnabled()) << "no create right";
    EXPECT_TRUE(frame->acView->isEnabled()) << "viewing needs no create right";
    // Takes the denial away again, so that the button can be seen to follow the rights in both
    // directions.
    bvxtest::exec(su.get(), "delete from app_sec where permission = 0 and verb = 'C' and obj_id in (select obj_id"
                            " from app_sec_objects where obj_code = '" + obj + "')");
    TbvxPermissions::Reset();
    frame->UpdateActions();
    EXPECT_TRUE(frame->acNew->isEnabled());
}

TEST_F(HousesFrame, SelectedHousesAreDeletedTogetherAndOnlyTheOwnersOptionsCommit)
{
    QStringList said;
    // Answers OK to each message and records its text. The handler refers to a local list, so the
    // previous one has to be put back before the test ends.
    const TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &r) {
        said << r.Text;
        return mrOk;
    });
    Open(TSQLQueryOptions{});
    frame->SetParentObject(dm->Database()->GetContainer(u"streets"_qs), Parent(u"streets"_qs, "street_id", 4351));
    frame->Refresh();
    TbuDataContainer *c = frame->Container();
    // Selects all three houses of the street, so a single confirmation covers them and the closing
    // message counts three rows.
    frame->Wrapper()->SelectRecords({c->Records()->At(0), c->Records()->At(1), c->Records()->At(2)});
    frame->acDeleteExecute();
    SetMessageBoxHandler(old);
    EXPECT_EQ(said, (QStringList{u"Вы действительно хотите удалить выделенные записи?"_qs, u"Удалено 3 строк."_qs}));
    EXPECT_EQ(Names(), QStringList());
    // Counted on the connection that made the delete, so the rows are already gone here although
    // nothing is committed.
    EXPECT_EQ(Q("select count(*) from houses where street_id = 4351"), "0");
    // Without sqoCommit the owner's transaction holds the delete: its rollback brings them back.
    conn()->Rollback();
    EXPECT_EQ(Q("select count(*) from houses where street_id = 4351"), "3");
}

TEST_F(AddressTree, TheWindowOfTheDirectoriesIsEmptyUntilTheFirstSearch)
{
    TShowFramerResult r =
        ShowFramer(nullptr, TswDataFrameClass::Of<TframeCitiesStreets>(), dtStatus, doAppWindow, {}, {}, nullptr);
    ASSERT_TRUE(r.Form);
    // The guarded pointer becomes null if the form is destroyed earlier, and the delete at the end
    // then does nothing.
    QPointer<TswDataForm> form = r.Form;
    auto *frame = r.Form->findChild<TframeCitiesStreets *>();
    ASSERT_NE(frame, nullptr);
    TfrmCitiesStreetsSelect *tree = frame->Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->vstData->topLevelItemCount(), 0);
    // Asks whether the button would show inside the tree, whatever the state of the window around
    // it, so a window not yet on screen cannot make the check pass by accident.
    EXPECT_FALSE(tree->btOK->isVisibleTo(tree)) << "nothing to choose for";
    tree->cbSearchStreet->setEditText(u"лен"_qs);
    tree->chbSearchInFounded->setChecked(false);
    tree->acFindExecute();
    EXPECT_EQ(Shown(tree->vstData), (QStringList{u"г. Москва"_qs, u"пр-т Ленинский"_qs}));
    delete form.data();
}

TEST_F(AddressTree, ObjectsAreCreatedEditedAndDeletedFromTheTreeWithoutANewQuery)
{
    // Gives the city known codes, so that the street created below can be checked for having
    // inherited them.
    conn()->Execute(u"update cities set kladr_code = '7700000000000', okato_code = '45000000' where city_id = 260"_qs,
                    QVariantList{}, {});
    TAddress at;
    at.CityID = 260;
    at.StreetID = 4351;
    TfrmCitiesStreetsSelect t(nullptr, true);
    t.SetSelectedAddress(at);
    QTreeWidgetItem *moscow = Item(t.vstData, u"г. Москва"_qs);
    ASSERT_NE(moscow, nullptr);

    t.vstData->setCurrentItem(Item(t.vstData, u"ул. Тверская"_qs));
    EXPECT_TRUE(t.acNewSameLevel->isEnabled());
    EXPECT_FALSE(t.acNewLowerLevel->isEnabled()) << "nothing lies under a street";
    EXPECT_FALSE(t.acNewStreet->isEnabled());

    // A street of a city starts with the city's codes and index.
    t.vstData->setCurrentItem(moscow);
    ASSERT_TRUE(t.acNewStreet->isEnabled());
    TSQLQueryOptions used{};
    // The third argument is the filter for the list of types, used further down. The options are
    // copied out so they can be checked after the editor returns.
    t.ShowEditor = [&](TbuDataContainer *C, TSQLQueryOptions O, const TOnRecordAccept &) {
        TbuRecord r = C->UserNewRecord();
        EXPECT_EQ(C->Name(), u"streets"_qs);
        // While the editor is open this is the level of the object being created: 5 for a street,
        // 2 for a city inside a top city, 1 for a top city.
        EXPECT_EQ(t.TreeLevel(), 5);
        EXPECT_EQ(C->FieldByName(u"city_id"_qs)->AsInt64(r), 260);
        EXPECT_EQ(C->FieldByName(u"kladr_code"_qs)->AsString(r), u"7700000000000"_qs);
        EXPECT_EQ(C->FieldByName(u"okato_code"_qs)->AsString(r), u"45000000"_qs);
        EXPECT_EQ(C->FieldByName(u"zip_code"_qs)->AsString(r), u"101000"_qs);
        used = O;
        C->FieldByName(u"name"_qs)->SetAsVariant(r, u"Новая"_qs);
        C->FieldByName(u"street_type_id"_qs)->SetAsVariant(r, 1);
        C->UserPost(O);
        return true;
    };
    // The argument picks the kind of new object: 0 on the same level, 1 a city one level below, 2
    // a street.
    t.acNewExecute(2);
    EXPECT_TRUE(used.testFlag(sqoCommit));
    ASSERT_NE(t.vstData->currentItem(), nullptr);
    // The new street becomes the current row under its city without a search, and its label is
    // built from the chosen type and the name.
    EXPECT_EQ(t.vstData->currentItem()->text(0), u"ул. Новая"_qs);
    EXPECT_EQ(t.vstData->currentItem()->parent(), moscow);
    EXPECT_EQ(Q("select count(*) from streets where city_id = 260 and name = 'Новая'"), "1");

    // A child of a top city is at level 2: a type listing 2 is offered, one listing 3 and 4 is not.
    t.vstData->setCurrentItem(moscow);
    QStringList offered;
    t.ShowEditor = [&](TbuDataContainer *C, TSQLQueryOptions O, const TOnRecordAccept &Accept) {
        TbuRecord r = C->UserNewRecord();
        EXPECT_EQ(C->Name(), u"cities"_qs);
        EXPECT_EQ(t.TreeLevel(), 2);
        EXPECT_EQ(C->FieldByName(u"parent_city_id"_qs)->AsInt64(r), 260);
        EXPECT_EQ(C->FieldByName(u"country_id"_qs)->AsInt64(r), 643);
        TbuDataContainer *types = dm->Database()->GetContainer(u"city_types"_qs);
        for (int id : {1, 2, 3}) {
            TbuRecord tr = nullptr;
            EXPECT_TRUE(types->SQLFindRecord(types->FieldByName(u"city_type_id"_qs), QVariant(id), tr) && tr);
            // The filter receives true and clears it for a type that does not fit the level, so
            // the flag is set anew for each type.
            bool ok = true;
            Accept(tr, ok);
            if (ok)
                offered << QString::number(id);
        }
        C->FieldByName(u"name"_qs)->SetAsVariant(r, u"Внуково"_qs);
        // Type 3 is the one the filter refused, yet posting it succeeds: the filter narrows what
        // is offered for choosing and does not check the record being saved.
        C->FieldByName(u"city_type_id"_qs)->SetAsVariant(r, 3);
        C->UserPost(O);
        return true;
    };
    t.acNewExecute(1);
    EXPECT_EQ(offered, (QStringList{u"1"_qs, u"2"_qs}));
    QTreeWidgetItem *child = t.vstData->currentItem();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent(), moscow);
    EXPECT_EQ(child->text(0), u"пос. Внуково"_qs);

    // An edit renames the row in place.
    t.ShowEditor = [](TbuDataContainer *C, TSQLQueryOptions O, const TOnRecordAccept &) {
        // During an edit the same call gives the pending version of the existing record.
        C->FieldByName(u"name"_qs)->SetAsVariant(C->UserNewRecord(), u"Внуково-2"_qs);
        C->UserPost(O);
        return true;
    };
    t.acEditExecute();
    // Read through the pointer taken before the edit, so the tree must have kept the item instead
    // of building a new one.
    EXPECT_EQ(child->text(0), u"пос. Внуково-2"_qs);
    EXPECT_EQ(child->parent(), moscow);

    // A cancelled editor leaves nothing pending.
    t.ShowEditor = [](TbuDataContainer *, TSQLQueryOptions, const TOnRecordAccept &) { return false; };
    t.acNewExecute(0);
    EXPECT_EQ(dm->Database()->GetContainer(u"cities"_qs)->UserEditMode(), uemNone);
    // The two are Зеленоград and the city added above; the cancelled one is not among them.
    EXPECT_EQ(Q("select count(*) from cities where parent_city_id = 260"), "2");

    QStringList said;
    const TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &r) {
        said << r.Text;
        return mrOk;
    });
    t.vstData->setCurrentItem(child);
    t.acDeleteExecute();
    EXPECT_EQ(said, QStringList{u"Вы действительно хотите удалить пос. Внуково-2?"_qs});
    // The row has left the tree, so it is looked up by its text and the old pointer is not used
    // again.
    EXPECT_EQ(Item(t.vstData, u"пос. Внуково-2"_qs), nullptr);
    EXPECT_EQ(Q("select count(*) from cities where name like 'Внуково%'"), "0");

    // A used city is refused by the database and keeps its row.
    t.vstData->setCurrentItem(moscow);
    // The macro catches the exception, so the message handler is still restored on the next line.
    EXPECT_ANY_THROW(t.acDeleteExecute());
    SetMessageBoxHandler(old);
    EXPECT_NE(Item(t.vstData, u"г. Москва"_qs), nullptr);
    EXPECT_EQ(Q("select count(*) from cities where city_id = 260"), "1");
}

TEST_F(AddressTree, TheFirstCityOfAnEmptyTreeNeedsACountry)
{
    TfrmCitiesStreetsSelect t(nullptr, false);
    EXPECT_FALSE(t.acNewSameLevel->isEnabled());
    // The entry is found by the country id stored as its data, not by its position in the list.
    t.cbCountry->setCurrentIndex(t.cbCountry->findData(QVariant(qint64(643))));
    ASSERT_TRUE(t.acNewSameLevel->isEnabled());
    // A lower level and an edit need a current row, which an empty tree does not have; a top city
    // needs only the country.
    EXPECT_FALSE(t.acNewLowerLevel->isEnabled());
    EXPECT_FALSE(t.acEdit->isEnabled());
    t.ShowEditor = [&](TbuDataContainer *C, TSQLQueryOptions O, const TOnRecordAccept &) {
        TbuRecord r = C->UserNewRecord();
        EXPECT_EQ(t.TreeLevel(), 1);
        EXPECT_EQ(C->FieldByName(u"country_id"_qs)->AsInt64(r), 643);
        EXPECT_TRUE(C->FieldByName(u"parent_city_id"_qs)->IsNull(r));
        C->FieldByName(u"name"_qs)->SetAsVariant(r, u"Тула"_qs);
        C->FieldByName(u"city_type_id"_qs)->SetAsVariant(r, 1);
        C->UserPost(O);
        return true;
    };
    t.acNewExecute(0);
    ASSERT_EQ(t.vstData->topLevelItemCount(), 1);
    EXPECT_EQ(t.vstData->topLevelItem(0)->text(0), u"г. Тула"_qs);
    // The new city is now the current row, which is what makes these actions available.
    EXPECT_TRUE(t.acEdit->isEnabled());
    EXPECT_TRUE(t.acNewStreet->isEnabled());
}

// Checks nothing itself: it brings the chooser with its houses to a fixed address and saves a
// picture of it.
TEST_F(AddressTree, AddressTreeShot)
{
    TAddress at;
    at.CityID = 260;
    at.StreetID = 4351;
    TfrmCitiesStreetsSelect chooser(nullptr, true);
    chooser.vtiHouses->setChecked(true);
    chooser.SetSelectedAddress(at);
    chooser.show();
    bvxtest::SaveShot(&chooser, u"address_tree"_qs);
}

} // namespace
