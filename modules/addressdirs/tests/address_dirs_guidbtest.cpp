// The classifier and the federal search on screen, as the demo operator in bxClients: the import
// dialog loads the demo region from the demo files and commits only on OK, the browser shows the
// region's objects and transfers them, and the federal search finds a street whose row the
// address takes. Shots of the search, the import dialog and the browser.
#include "addressdirs/fias_search_dialog.h"
#include "addressdirs/kladr_buffer_frames.h"
#include "addressdirs/kladr_screens.h"
#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "session/address_session.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/normalized_address_dialog.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QToolBar>
#include <QAction>

namespace {

// The build supplies the folder. It is read as UTF-8, so letters outside ASCII in the path
// survive.
const QString kDemoFiles = QString::fromUtf8(BROVIX_DEMO_KLADR_DIR);

// Opens a connection of its own for each query, so it sees only what the dialogs have committed.
// The checks before and after OK rest on this.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Gives each test a private home, empty classifier tables and a connected session, and collects
// message boxes instead of showing them.
class AddressDirsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Before InitConfig, so the options the dialogs save go to a temporary folder and neither
        // reach nor depend on the user's own.
        bvxtest::UsePrivateHome(home);
        auto su = bvxtest::connectTestDb();
        // From the bottom up: houses, streets, cities within another city, then the remaining
        // cities, so no row goes before those that may refer to it. Rows without a classifier code
        // stay, and a transfer can meet them as existing ones.
        bvxtest::exec(su.get(), "delete from kladr_objects; delete from kladr;"
                                " delete from houses where kladr_code is not null;"
                                " delete from streets where kladr_code is not null;"
                                " delete from cities where kladr_code is not null and parent_city_id is not null;"
                                " delete from cities where kladr_code is not null");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        // The global pointer must be set before the calls below, and TearDown clears it again.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Both hold state for the whole process, so what an earlier test left is dropped once the
        // new session is connected.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        InstallSessionAddressServices();
        RegisterAddressDirsForms();
        // A real message box would wait for a user and stop the run. The requests end up in
        // Boxes::seen, which Messages() reads.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // gtest calls TearDown even after a fatal failure in SetUp, when dm may not exist yet.
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        // The object is gone by now, so the global pointer must not keep its address.
        DM = nullptr;
        FreeGlobalConfig();
    }
    // The texts in the order shown. An empty list is how the tests check that no dialog reported a
    // failure.
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }
    // The dialog as the main window's menu makes it (by its registered name), over the demo files of Moscow.
    // Moscow and a few rows of the Moscow region loaded into the buffer and committed.
    void LoadDemoBuffer()
    {
        TKladrImportOptions o;
        o.Folder = kDemoFiles;
        // The demo files are in this code page; the tests that use the dialog choose the same one
        // with index 1 of cmbCharset.
        o.CodePage = TCodePage::Cp866;
        o.Regions = {QStringLiteral("77"), QStringLiteral("50")};
        TKladrImport::Run(CurrentDBConnection(), o);
        // Run leaves its transaction open, so without this commit Q() would not see the rows.
        CurrentDBConnection()->Commit();
    }
    std::unique_ptr<TfrmKLADRImport> ImportDialog()
    {
        std::unique_ptr<QObject> o = TbvxClassRegistry::Create(QStringLiteral("TfrmKLADRImport"));
        // The cast gives null for an object of another class, which the check below reports.
        std::unique_ptr<TfrmKLADRImport> d(qobject_cast<TfrmKLADRImport *>(o.release()));
        EXPECT_TRUE(d);
        d->show();
        QApplication::processEvents();
        // No file is opened here: the dialog takes only the folder of the returned path. The
        // replacement is static and stays in force after the test.
        TfrmKLADRImport::BrowseFile() = [](QWidget *, const QString &) { return kDemoFiles + "/KLADR.DBF"; };
        return d;
    }

    // Declared first and so destroyed last: the folder outlives the session object that may still
    // use it.
    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(AddressDirsUi, ImportRunsOnlyWithAFolderAndARegionAndCommitsOnlyOnOk)
{
    auto d = ImportDialog();
    // A new dialog has neither a folder nor a chosen region, and the button needs both.
    EXPECT_FALSE(d->btnImport->isEnabled());
    d->btnFindKLADRFilesPath->click();
    EXPECT_FALSE(d->btnImport->isEnabled()) << "no region yet";
    // Sets the state of every row, so exactly one region is selected whatever was selected before.
    for (int i = 0; i < d->lbAllRegions->count(); ++i)
        d->lbAllRegions->item(i)->setSelected(d->lbAllRegions->item(i)->text() == QStringLiteral("Москва"));
    d->sbToSelected->click();
    // The second click sends the same selection again, and ChooseRegions must drop it.
    d->sbToSelected->click();
    EXPECT_EQ(d->lbUsedRegions->count(), 1) << "a region is chosen once";
    ASSERT_TRUE(d->btnImport->isEnabled());
    // Index 1 is OEM, the encoding of the demo files.
    d->cmbCharset->setCurrentIndex(1);
    d->chbImportToBrovix->setChecked(true);
    d->btnImport->click();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(d->lblResult->text().contains(QStringLiteral("Прочитано строк: 12"))) << d->lblResult->text().toStdString();
    // Nothing is seen outside before OK; Cancel leaves the database as it was.
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
    // reject() ends in done(), which rolls back. The import into the directories was ticked as
    // well, so the streets are checked beside the buffer.
    d->reject();
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
    EXPECT_EQ(Q("select count(*) from streets where kladr_code is not null"), "0");

    // The first dialog was cancelled, yet its options were written; only the database changes were
    // undone.
    auto again = ImportDialog();
    EXPECT_EQ(again->cmbCharset->currentIndex(), 1) << "the options are kept";
    EXPECT_TRUE(again->chbImportToBrovix->isChecked());
    // The folder is not among the saved options and must be chosen again, or RunImport would
    // return false.
    again->btnFindKLADRFilesPath->click();
    again->ChooseRegions({"77"});
    ASSERT_TRUE(again->RunImport());
    again->accept();
    // The same 12 as in the result text of the first run, this time seen from another connection.
    EXPECT_EQ(Q("select count(*) from kladr where code like '77%'"), "12");
    EXPECT_EQ(Q("select count(*) from kladr where code like '50%'"), "0");
    // The transferred street arrives with the same commit as the buffer rows.
    EXPECT_EQ(Q("select name from streets where kladr_code = '77000000000136800'"), "Каретный Б.");
}

TEST_F(AddressDirsUi, ImportDialogShot)
{
    auto d = ImportDialog();
    d->btnFindKLADRFilesPath->click();
    d->ChooseRegions({"77", "50"});
    d->cmbCharset->setCurrentIndex(1);
    d->chbImportToBrovix->setChecked(true);
    ASSERT_TRUE(d->RunImport());
    // Lets the layout and painting finish, so the picture shows the result text.
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), QStringLiteral("kladr_import_dialog"));
    // Rolls the import back; the test needs only the picture.
    d->reject();
}

namespace {

// Keeps the order of the list, so a comparison with it also checks the sorting.
QStringList Names(const TframeKLADRObjects *F)
{
    QStringList out;
    for (const TKladrLevelRow &r : F->Rows())
        out << r.Name;
    return out;
}

// Gives the first row of that name, or -1 if there is none.
int RowOf(const TframeKLADRObjects *F, const QString &AName)
{
    for (int i = 0; i < F->Rows().size(); ++i)
        if (F->Rows().at(i).Name == AName)
            return i;
    return -1;
}

// Makes the row current as a click would, which lets the browser reload the lists below. A failed
// ASSERT here leaves only this helper; the test itself goes on.
void Choose(TframeKLADRObjects *F, const QString &AName)
{
    const int row = RowOf(F, AName);
    ASSERT_GE(row, 0) << AName.toStdString() << " not in " << Names(F).join(u',').toStdString();
    F->SetCurrentRow(row);
}

// Only Code is set, since the conditions under test take nothing else from the parent row.
TKladrLevelRow Parent(const QString &ACode)
{
    TKladrLevelRow r;
    r.Code = ACode;
    return r;
}

} // namespace

// The condition of a linked list from its parent chain, and the codes a new record takes: the
// objects directly under the chosen one, "000" for the skipped levels, only the region in the
// plain mode. No database needed, but the frames are widgets.
TEST_F(AddressDirsUi, LinkedListsRestrictByTheirParentsCodes)
{
    using C = TKladrCondition;
    TframeKLADRRegions regions;
    TframeKLADRAreas areas;
    TframeKLADRCities cities;
    TframeKLADRTowns towns;
    TframeKLADRStreets streets;
    TframeKLADRHouses houses;
    // Sets by hand what the browser's DataChange sets. Each child keeps a pointer to its parent
    // list, so a chain such as houses, streets, cities, regions can be followed up to the region.
    const auto Link = [](TframeKLADRObjects &AChild, TframeKLADRObjects &AParent, const QString &ACode,
                         TKLADRHierMode AMode = hmTree) {
        AChild.ParentFrame = &AParent;
        AChild.ParentContainer = AParent.Level();
        AChild.ParentRecord = Parent(ACode);
        AChild.HierMode = AMode;
    };
    EXPECT_TRUE(regions.WhereText().isEmpty()) << "alone a list shows its whole table";

    Link(areas, regions, "50");
    Link(cities, regions, "77");
    EXPECT_EQ(cities.WhereText(), (QList<C>{{"rgn_code", "77"}, {"area_code", "000"}})) << "a city of the region, no area";
    // The areas already hang on region 50, so the towns take 50 from two steps up, 012 from the
    // area itself and "000" for the city that was skipped.
    Link(towns, areas, "012");
    EXPECT_EQ(towns.WhereText(), (QList<C>{{"rgn_code", "50"}, {"area_code", "012"}, {"city_code", "000"}}));
    Link(streets, cities, "002");
    EXPECT_EQ(streets.WhereText(),
              (QList<C>{{"rgn_code", "77"}, {"area_code", "000"}, {"city_code", "002"}, {"town_code", "000"}}));
    // Three steps up the chain: street 1288, city 002, region 77. Area and town were not chosen
    // and become "000".
    Link(houses, streets, "1288");
    EXPECT_EQ(houses.WhereText(), (QList<C>{{"rgn_code", "77"},
                                            {"area_code", "000"},
                                            {"city_code", "002"},
                                            {"town_code", "000"},
                                            {"street_code", "1288"}}));
    // The streets now hang directly on the region, so the same street code leads to another path,
    // without a city.
    Link(streets, regions, "77");
    Link(houses, streets, "1288");
    TKladrLevelRow house;
    houses.FillNewRecordCodes(house);
    EXPECT_EQ(house.RgnCode, "77");
    EXPECT_EQ(house.AreaCode, "000");
    EXPECT_EQ(house.CityCode, "000");
    EXPECT_EQ(house.TownCode, "000");
    EXPECT_EQ(house.StreetCode, "1288");
    // The parts in a row: 77, then 000 for area, city and town, then 1288. The house's own code is
    // not in it yet.
    EXPECT_EQ(house.FullCode, "770000000001288");
    EXPECT_EQ(house.Socr, QStringLiteral("ДОМ"));

    // The plain mode: the region alone, whatever the chain.
    Link(houses, cities, "002", hmPlain);
    cities.HierMode = hmPlain;
    EXPECT_EQ(houses.WhereText(), (QList<C>{}))
        << "linked to a city the plain list has no region of its own to restrict by";
    // Linked straight to the region the list has a region code to use, and it is the only
    // condition.
    Link(houses, regions, "77", hmPlain);
    EXPECT_EQ(houses.WhereText(), (QList<C>{{"rgn_code", "77"}}));

    // A condition on a field the level lacks is refused, not sent.
    EXPECT_THROW(TKladrLevels::Rows(CurrentDBConnection(), 1, {{"street_code", "1"}}), std::exception);
    EXPECT_THROW(TKladrLevels::Rows(CurrentDBConnection(), 2, {{"name; drop table kladr", "1"}}), std::exception);
}

TEST_F(AddressDirsUi, TheBrowsersListsFollowTheChoicesLevelByLevelShot)
{
    LoadDemoBuffer();
    TfrmKLADRHierarhy browser;
    browser.show();
    // The first show loads the regions, and only them.
    QApplication::processEvents();
    TframeKLADRObjects *regions = browser.Frame(0), *areas = browser.Frame(1), *cities = browser.Frame(2),
                       *towns = browser.Frame(3), *streets = browser.Frame(4), *houses = browser.Frame(5);
    EXPECT_EQ(Names(regions), (QStringList{QStringLiteral("Москва"), QStringLiteral("Московская")}));
    EXPECT_FALSE(areas->DataLoaded()) << "the lower lists open when first needed";
    EXPECT_FALSE(regions->toolBar->isVisible()) << "linked lists show no toolbar";

    // One choice must refresh each lower list exactly once, not once more for every list above it.
    Choose(regions, QStringLiteral("Москва"));
    for (int l = 1; l < 6; ++l)
        EXPECT_EQ(browser.Frame(l)->RefreshCount(), 1) << "level " << l;
    EXPECT_TRUE(Names(areas).isEmpty());
    EXPECT_EQ(Names(cities), QStringList{QStringLiteral("Зеленоград")});
    EXPECT_EQ(Names(streets), (QStringList{QStringLiteral("Арбат"), QStringLiteral("Каретный Б."),
                                           QStringLiteral("Ленинский"), QStringLiteral("Тверская")}))
        << "the streets directly under the region, not Zelenograd's";
    EXPECT_TRUE(Names(houses).isEmpty());
    // The same region again reloads nothing; a double click does.
    emit regions->DataChange();
    // The browser remembers the key of the region that last drove the lists, so the repeated
    // signal ends there.
    EXPECT_EQ(streets->RefreshCount(), 1);
    // A double click clears that key first, and the lower lists load a second time.
    emit regions->DataDblClick();
    EXPECT_EQ(streets->RefreshCount(), 2);
    EXPECT_EQ(cities->RefreshCount(), 2);

    Choose(cities, QStringLiteral("Зеленоград"));
    // Two loads so far: the choice of the region and the double click. The city reloads only what
    // lies below it, which is why the towns stand at three.
    EXPECT_EQ(areas->RefreshCount(), 2) << "a city does not reload the areas above it";
    EXPECT_EQ(towns->RefreshCount(), 3);
    EXPECT_EQ(Names(streets), QStringList{QStringLiteral("Центральный")});

    // After the city the streets list holds only Zelenograd's. Reloading from the region brings
    // back the streets directly under Moscow, among them the one chosen next.
    emit regions->DataDblClick();
    Choose(streets, QStringLiteral("Тверская"));
    EXPECT_EQ(Names(houses), (QStringList{QStringLiteral("1,3,5,7,9"), QStringLiteral("12")}));
    // The second row is house 12, with its building number in a field of its own.
    EXPECT_EQ(houses->Rows().at(1).Korp, "2");
    EXPECT_TRUE(houses->acNew->isVisible()) << "houses take new records inside the browser";
    EXPECT_FALSE(streets->acNew->isVisible());
    QApplication::processEvents();
    bvxtest::SaveShot(&browser, QStringLiteral("kladr_hierarchy_browser"));

    // The plain mode: every list shows all of the region; a city choice reloads nothing below.
    browser.cbHierMode->setCurrentIndex(1);
    // The change of the combo box has already run cbHierModeChange, which reloads the lists for
    // the same region.
    EXPECT_EQ(browser.HierMode(), hmPlain);
    // Five is the four streets directly under Moscow and the one of Zelenograd.
    EXPECT_EQ(Names(streets).size(), 5) << Names(streets).join(u',').toStdString();
    EXPECT_EQ(Names(houses).size(), 4);
    // The steps above have raised the counters, so the check compares with their present values.
    const int streetLoads = streets->RefreshCount(), houseLoads = houses->RefreshCount();
    Choose(cities, QStringLiteral("Зеленоград"));
    EXPECT_EQ(streets->RefreshCount(), streetLoads);
    EXPECT_EQ(houses->RefreshCount(), houseLoads);
    // With a house current the actions are still off, so it is the mode and not a missing row that
    // disables them.
    houses->SetCurrentRow(0);
    EXPECT_FALSE(houses->acNew->isEnabled());
    EXPECT_FALSE(houses->acEdit->isEnabled());
    EXPECT_FALSE(houses->acNewAsCopy->isEnabled());
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
}

TEST_F(AddressDirsUi, AFullCodeIsLocatedLevelByLevelAndTheHistoryIsKept)
{
    LoadDemoBuffer();
    {
        // The block ends this browser before a second one reads the settings.
        TfrmKLADRHierarhy browser;
        browser.show();
        QApplication::processEvents();
        browser.activateWindow();
        // A house: the region, its street and itself; Zelenograd's street through its city.
        browser.edSearch->setEditText(QStringLiteral("7700000000012880002"));
        // The code splits into 77, three times 000, street 1288 and house 0002, so the lists 1 to
        // 3 are skipped.
        ASSERT_TRUE(browser.acFindObjectExecute());
        ASSERT_TRUE(browser.Frame(0)->CurrentRecord());
        EXPECT_EQ(browser.Frame(0)->CurrentRecord()->Name, QStringLiteral("Москва"));
        ASSERT_TRUE(browser.Frame(4)->CurrentRecord());
        EXPECT_EQ(browser.Frame(4)->CurrentRecord()->Name, QStringLiteral("Тверская"));
        ASSERT_TRUE(browser.Frame(5)->CurrentRecord());
        EXPECT_EQ(browser.Frame(5)->CurrentRecord()->Name, QStringLiteral("12"));
        // Some platforms give a test window no focus at all; then there is no focus widget to
        // compare with.
        EXPECT_TRUE(browser.Frame(5)->vst->hasFocus() || QApplication::focusWidget() == nullptr);
        browser.edSearch->setEditText(QStringLiteral("770000020000034"));
        // 770000020000034 splits into 77, area 000, city 002, town 000 and street 0034.
        ASSERT_TRUE(browser.acFindObjectExecute()) << "without the actuality digits";
        EXPECT_EQ(browser.Frame(2)->CurrentRecord()->Name, QStringLiteral("Зеленоград"));
        EXPECT_EQ(browser.Frame(4)->CurrentRecord()->Name, QStringLiteral("Центральный"));
        // Another region's object after a deep choice: the region changes and the path follows.
        browser.edSearch->setEditText(QStringLiteral("50000023000011500"));
        // 50000023000011500 splits into 50, area 000, city 023, town 000, street 0115 and two
        // closing digits. The region list must move first, as the street is not among Moscow's
        // rows.
        ASSERT_TRUE(browser.acFindObjectExecute());
        EXPECT_EQ(browser.Frame(0)->CurrentRecord()->Name, QStringLiteral("Московская"));
        EXPECT_EQ(browser.Frame(4)->CurrentRecord()->Name, QStringLiteral("Садовая"));
        browser.edSearch->setEditText(QStringLiteral("99000000000"));
        EXPECT_FALSE(browser.acFindObjectExecute()) << "not in the buffer: a beep, no message";
        // A failed lookup returns before a list is touched.
        EXPECT_EQ(browser.Frame(4)->CurrentRecord()->Name, QStringLiteral("Садовая")) << "the lists stay";
        browser.cbHierMode->setCurrentIndex(1);
        // Closing writes the mode and the history to the config.
        browser.accept();
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    TfrmKLADRHierarhy again;
    // The settings are read on the first show, not in the constructor.
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.cbHierMode->currentIndex(), 1) << "the mode is kept";
    // Four searches were made. The one that found nothing counts too, because the text enters the
    // history before the lookup.
    ASSERT_EQ(again.edSearch->count(), 4);
    EXPECT_EQ(again.edSearch->itemText(0), QStringLiteral("99000000000")) << "the latest first";
    EXPECT_EQ(again.edSearch->itemText(3), QStringLiteral("7700000000012880002"));
}

// A house added in the browser: its codes from the chosen street, committed when the browser is
// on its own, left in the import's transaction under the import dialog.
TEST_F(AddressDirsUi, ANewHouseTakesItsStreetsCodesAndCommitsOnlyWhereItMay)
{
    LoadDemoBuffer();
    // The editor is a static function object, so the test puts the original back at the end.
    const auto savedEditor = TframeKLADRObjects::RecordEditor();
    TKladrLevelRow seen;
    // Stands in for the editor dialog: R comes with the codes of the chosen street, is changed in
    // place, and true means the user pressed OK.
    TframeKLADRObjects::RecordEditor() = [&](QWidget *, TKladrLevelRow &R, bool ANew, int ALevel) {
        EXPECT_TRUE(ANew);
        EXPECT_EQ(ALevel, 5);
        // Copied before the changes, so the codes given by the list can be checked apart from the
        // typed ones.
        seen = R;
        R.Code = QStringLiteral("7");
        R.Name = QStringLiteral("14");
        return true;
    };
    {
        TfrmKLADRHierarhy browser;
        browser.show();
        QApplication::processEvents();
        Choose(browser.Frame(0), QStringLiteral("Москва"));
        // The house list must have a street as its parent before a new record can take its codes.
        Choose(browser.Frame(4), QStringLiteral("Тверская"));
        ASSERT_TRUE(browser.Frame(5)->acNew->isEnabled());
        browser.Frame(5)->acNew->trigger();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
        EXPECT_EQ(seen.FullCode, "770000000001288");
        EXPECT_EQ(seen.Socr, QStringLiteral("ДОМ"));
        ASSERT_TRUE(browser.Frame(5)->CurrentRecord());
        // The street's 770000000001288 followed by the typed "7", filled up to four digits as
        // 0007.
        EXPECT_EQ(browser.Frame(5)->CurrentRecord()->RowId, "7700000000012880007") << "the new row is current";
        EXPECT_EQ(Q("select name || ' ' || socr from kladr where code = '7700000000012880007'"), "14 ДОМ")
            << "committed";
        // The same code again is refused by the database and the list stays usable.
        browser.Frame(5)->acNew->trigger();
        EXPECT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages().value(0).contains(QStringLiteral("уже есть"))) << Messages().join(u'\n').toStdString();
        // Emptied, so the later checks for no messages do not count the expected one.
        bvxtest::Boxes::seen.clear();
    }
    // Another code, since 0007 is taken by now.
    TframeKLADRObjects::RecordEditor() = [](QWidget *, TKladrLevelRow &R, bool, int) {
        R.Code = QStringLiteral("8");
        R.Name = QStringLiteral("16");
        return true;
    };
    auto d = ImportDialog();
    d->btnFindKLADRFilesPath->click();
    d->ChooseRegions({"78"});
    // Another region, so Moscow's rows are not imported again. What matters is that the run leaves
    // a transaction open on the shared connection.
    ASSERT_TRUE(d->RunImport()) << "an import whose transaction the house joins";
    {
        TfrmKLADRHierarhy browser(d.get());
        // Before show(), which copies the flag to the lists. From then on a new house is written
        // but not committed.
        browser.OwnTransaction = false;
        browser.show();
        QApplication::processEvents();
        Choose(browser.Frame(0), QStringLiteral("Москва"));
        Choose(browser.Frame(4), QStringLiteral("Тверская"));
        browser.Frame(5)->acNew->trigger();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    }
    EXPECT_EQ(Q("select count(*) from kladr where code = '7700000000012880008'"), "0") << "not before the import's OK";
    // The dialog's commit ends the shared transaction, and the browser's house goes with it.
    d->accept();
    EXPECT_EQ(Q("select count(*) from kladr where code = '7700000000012880008'"), "1");
    TframeKLADRObjects::RecordEditor() = savedEditor;

    // The editor as the user sees a new house: the street's codes given, the own code typed.
    TfrmKLADRRecord editor(nullptr, seen, true, 5);
    editor.edCode->setText(QStringLiteral("0007"));
    editor.edName->setText(QStringLiteral("14"));
    editor.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&editor, QStringLiteral("kladr_record_editor"));
    // The street code came with the record, not from the typed fields, and must survive the
    // editing.
    EXPECT_EQ(editor.Record().StreetCode, "1288");
    EXPECT_EQ(editor.Record().Code, "0007");
}

TEST_F(AddressDirsUi, TheTransferDialogSendsTheChosenRegionsOnceAndTheListsShowTheResultsShot)
{
    LoadDemoBuffer();
    // Counts only Moscow's streets that carry a classifier code; SetUp removed those of earlier
    // tests.
    const std::string streets = "select count(*) from streets where kladr_code like '77%'";
    const auto saved = BufferTransferDialogExec();
    // Cancel transfers nothing.
    BufferTransferDialogExec() = [](TfrmImportKLADRBufToBrovix &D) {
        D.ChooseRegions({"77"});
        // The replaced function plays the dialog's exec(), so its return value is the user's
        // button.
        return int(QDialog::Rejected);
    };
    TfrmKLADRHierarhy browser;
    browser.show();
    QApplication::processEvents();
    browser.btnTransfer->click();
    EXPECT_EQ(Q(streets), "0");
    // Nothing chosen: OK is off.
    BufferTransferDialogExec() = [](TfrmImportKLADRBufToBrovix &D) {
        // The two regions of the loaded buffer, 77 and 50.
        EXPECT_EQ(D.lbAllRegions->count(), 2);
        EXPECT_FALSE(D.btnOk->isEnabled());
        for (int i = 0; i < D.lbAllRegions->count(); ++i)
            D.lbAllRegions->item(i)->setSelected(D.lbAllRegions->item(i)->text() == QStringLiteral("Москва"));
        D.sbToSelected->click();
        D.sbToSelected->click();
        EXPECT_EQ(D.ChosenRegions(), QStringList{"77"}) << "a region is sent once";
        EXPECT_TRUE(D.btnOk->isEnabled());
        D.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&D, QStringLiteral("kladr_buffer_transfer"));
        // The choice was made in D itself before this return, and the transfer reads the regions
        // from there.
        return int(QDialog::Accepted);
    };
    browser.btnTransfer->click();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    // Of the three streets found two are added, and the query below counts the same two from
    // outside.
    EXPECT_TRUE(browser.lblTransfer->text().contains(QStringLiteral("Улицы: найдено 3, добавлено 2")))
        << browser.lblTransfer->text().toStdString();
    EXPECT_EQ(Q(streets), "2") << "committed";
    EXPECT_EQ(Q("select count(*) from kladr where code like '50%' and res is not null"), "0") << "only the chosen";
    // After a refresh the lists show the results and the region its counters.
    browser.Frame(0)->Refresh();
    // The rows were loaded before the transfer; the region list had to be refreshed first, and
    // choosing the region loads the streets with their results.
    Choose(browser.Frame(0), QStringLiteral("Москва"));
    const TKladrLevelRow *moscow = browser.Frame(0)->CurrentRecord();
    ASSERT_TRUE(moscow);
    EXPECT_EQ(TKladrLevels::ResultText(moscow->Res), QStringLiteral("Уже существует в системе"));
    // The expected counters come from the database itself, so the check does not depend on the
    // size of the demo data.
    EXPECT_EQ(moscow->AllRecs, Q("select count(*) from kladr_objects where rgn = '77'").c_str());
    EXPECT_EQ(moscow->ErrorRecs, Q("select count(*) from kladr_objects where rgn = '77' and res = '0'").c_str());
    QStringList results;
    for (const TKladrLevelRow &r : browser.Frame(4)->Rows())
        results << TKladrLevels::ResultText(r.Res);
    EXPECT_TRUE(results.contains(QStringLiteral("Успешно добавлен"))) << results.join(u',').toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("Уже существует в системе")));
    EXPECT_EQ(browser.Frame(4)->vst->item(0, 8)->text().isEmpty(), false) << "the result column is filled";
    // The replacement is static and would otherwise stay for the tests that follow.
    BufferTransferDialogExec() = saved;
}

TEST_F(AddressDirsUi, TheWholeClassifierWindowOpensEachLevelOnceShot)
{
    LoadDemoBuffer();
    TframeKLADR w;
    w.show();
    QApplication::processEvents();
    // Compared with the whole table, not with one region: this window sets no condition.
    EXPECT_EQ(w.vst->rowCount(), std::stoi(Q("select count(*) from kladr")));
    w.acImportAllObjects->trigger();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(w.lblResult->text().contains(Q("select count(*) from kladr_objects").c_str()))
        << w.lblResult->text().toStdString();
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("kladr_whole_classifier"));

    // The actions are indexed by level, and 5 stands for houses.
    w.LevelActions.at(5)->trigger();
    QWidget *first = nullptr;
    // The action does not hand over the window it opens, so it is looked up by its object name.
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t->objectName() == QStringLiteral("frmKLADRLevel5"))
            first = t;
    ASSERT_TRUE(first);
    auto *houses = first->findChild<TframeKLADRObjects *>();
    ASSERT_TRUE(houses);
    // Five houses over both regions, where the browser's plain mode showed Moscow's four.
    EXPECT_EQ(houses->Rows().size(), 5) << "alone the list shows its whole table";
    EXPECT_FALSE(houses->acNew->isVisible()) << "and offers no new record";
    EXPECT_FALSE(houses->acEdit->isVisible());
    EXPECT_TRUE(houses->acRefresh->isVisible());
    QApplication::processEvents();
    bvxtest::SaveShot(first, QStringLiteral("kladr_houses_list"));
    // The same pointer proves that the open window was reused and no second one made.
    EXPECT_EQ(ShowKLADRLevelWindow(5, &w), first) << "a second opening brings the first window forward";
    first->close();
}

TEST_F(AddressDirsUi, TheFederalSearchFindsAStreetAndTheAddressTakesItShot)
{
    // Set by RegisterAddressDirsForms in SetUp.
    ASSERT_TRUE(SelectFiasAddressHook) << "the screens set the search into the address dialog";
    TAddress typed;
    typed.CityStreetDisplayName = QStringLiteral("Москва, Тверская");
    typed.House = QStringLiteral("12");
    // The room takes no part in the search, but must still be in the address at the end.
    typed.Room = QStringLiteral("5");

    TfrmFiasSearch d;
    d.SetAddress(typed);
    d.show();
    QApplication::processEvents();
    // The search line is joined from city, street and house; the room is left out.
    EXPECT_EQ(d.cmbSearchStr->currentText(), QStringLiteral("Москва, Тверская, 12"));
    EXPECT_EQ(d.cbSearchCity->currentText(), QStringLiteral("Москва"));
    EXPECT_EQ(d.cbSearchStreet->currentText(), QStringLiteral("Тверская"));
    // An empty search is refused and keeps the rows.
    d.cmbSearchStr->setEditText(QStringLiteral("  "));
    d.btnFind->click();
    // Blanks alone count as empty. With no rows to take, OK stays off.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Укажите параметры поиска")});
    EXPECT_FALSE(d.btnOk->isEnabled());
    bvxtest::Boxes::seen.clear();

    // Written in lower case on purpose: the search must find "ул Тверская" all the same.
    d.cmbSearchStr->setEditText(QStringLiteral("тверская"));
    d.btnFind->click();
    // More than one row is needed for the order checked next to mean something.
    ASSERT_GT(d.grid->topLevelItemCount(), 1);
    EXPECT_EQ(d.grid->topLevelItem(0)->text(4), QStringLiteral("ул Тверская"));
    EXPECT_TRUE(d.grid->topLevelItem(0)->text(5).isEmpty()) << "the street itself comes first";
    EXPECT_EQ(d.grid->topLevelItem(0)->text(1), QStringLiteral("Тверской район"));
    QApplication::processEvents();
    bvxtest::SaveShot(&d, QStringLiteral("fias_search"));

    // The extended kind, kept for the next search.
    d.btnSearchKind->click();
    EXPECT_TRUE(d.Extended());
    EXPECT_EQ(d.btnSearchKind->text(), QStringLiteral("<< Простой поиск"));
    EXPECT_EQ(d.cbHouse->currentText(), QStringLiteral("12"));
    // Without a house the search returns the street as a row of its own, which the check on the
    // kept house number needs.
    d.cbHouse->setEditText(QString());
    d.cbSearchStreet->setEditText(QStringLiteral("тверская"));
    d.btnFind->click();
    // OK takes the current row, so one must be chosen before accept().
    d.grid->setCurrentItem(d.grid->topLevelItem(0));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Address().CityStreetDisplayName, QStringLiteral("г Москва, ул Тверская"));
    EXPECT_EQ(d.Address().House, QStringLiteral("12")) << "a street without house keeps the typed house";
    EXPECT_EQ(d.Address().FiasPostalCode, QStringLiteral("125009"));
    EXPECT_FALSE(d.Address().FiasAOGuid.isEmpty());
    // The found row replaces the street part only; the typed room is carried over.
    EXPECT_EQ(d.Address().Room, QStringLiteral("5"));

    // Never shown: the kind of search and the history must be there as soon as the dialog is
    // constructed.
    TfrmFiasSearch reopened;
    EXPECT_TRUE(reopened.Extended());
    EXPECT_GE(reopened.cbSearchStreet->count(), 1);
    EXPECT_EQ(reopened.cbSearchStreet->itemText(0), QStringLiteral("тверская"));
}
