// The address dialog of normalized addresses and its city/street chooser over the demo
// database, with the session's address services: OK and Cancel, the free-text page, view mode,
// "Очистить", the short form, a house that cannot be split, the chosen city and street; and the
// client card's address edited, copied and pasted through them.
#include "addressdirs/fias_search_dialog.h"
#include "addressdirs/kladr_screens.h"
#include "clientcard/client_card.h"
#include "client_search_fixture.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/address_session.h"
#include "ui/normalized_address_dialog.h"
#include "ui/address_dialog.h"
#include "ui/cities_streets_select.h"
#include "ui/houses_frame.h"

#include "ui/message_dialog.h"
#include "qt_printers.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture of the dialog tests. The services object is declared before the scope that uses it, and
// each test makes its dialogs while the scope is alive. The demo ids overlap between tables, so
// read them by column: 4351 is an address, the street ул. Тверская and the city г. Зеленоград,
// while г. Москва is city 260.
class AddressDialog5 : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test changes the same demo addresses: it begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // looked for here before the rest of the setup runs.
        if (HasFatalFailure())
            return;
        // From here until the reset in TearDown the dialogs and the TbvxAddress calls work over
        // the session's services.
        scope = std::make_unique<TbvxAddressServicesScope>(services.Services());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the address services are withdrawn while the base
        // fixture's database objects still exist.
        scope.reset();
        DemoDatabaseTest::TearDown();
    }
    // Returns a single value as text, which is why the tests fold several columns into one with
    // concat_ws. It reads through the data module's own connection and so sees rows the dialog has
    // stored there without a commit.
    std::string Q(const std::string &sql)
    {
        return dm->DBConnection()->Select(QString::fromStdString(sql), QVariantList{}).toString().toStdString();
    }
    // The dialog is returned unshown on purpose: a test can still set _ReadOnly, _IsShort or
    // _Physical, and these have to be in place before show().
    std::unique_ptr<TfrmNormalizedAddress> Dialog(const QString &AddressStr)
    {
        auto dlg = std::make_unique<TfrmNormalizedAddress>();
        dlg->_AddressStr = AddressStr;
        dlg->_CanClear = true;
        dlg->_Physical = true;
        return dlg;
    }
    // The indentation and the bullets are part of the item texts, so a comparison checks the
    // nesting of city and street as well as their names.
    static QStringList Lines(QListWidget *l)
    {
        QStringList r;
        for (int i = 0; i < l->count(); ++i)
            r << l->item(i)->text();
        return r;
    }

    TbvxSessionAddressServices services;
    std::unique_ptr<TbvxAddressServicesScope> scope;
};

// Runs the dialog that EditAddress opens once it shows, then OK or Cancel.
void WhenShown(std::function<void(TfrmNormalizedAddress *)> Fill)
{
    // A zero timer fires when an event loop next runs, here the one inside the modal dialog.
    // WhenShown must therefore be called before the call that opens the dialog, and Fill has to
    // close it, or that call does not return.
    QTimer::singleShot(0, [Fill = std::move(Fill)] {
        // The visibility test passes over dialogs that exist but were not shown, such as one made
        // by Dialog() and still waiting for its flags.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<TfrmNormalizedAddress *>(w); dlg && dlg->isVisible()) {
                Fill(dlg);
                // Only one dialog is served. Fill has normally closed it by now, so going on
                // through a list of widgets taken earlier would serve no purpose.
                return;
            }
        ADD_FAILURE() << "no address dialog";
    });
}

} // namespace

// The stored house is shown in parts: "Дом 12, Корпус 2" fills the first two pairs of type and
// number, and the third number stays empty. OK then encodes the same values, which find the
// existing row, so the id does not change.
TEST_F(AddressDialog5, AStoredAddressShowsInItsControlsAndOkWithoutChangeKeepsItsRow)
{
    auto dlg = Dialog(u"4351"_qs);
    dlg->show();
    EXPECT_EQ(dlg->edIndex->text(), u"125009"_qs);
    EXPECT_EQ(Lines(dlg->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • ул. Тверская"_qs}));
    EXPECT_EQ(dlg->cbHouseType1->currentText(), u"Дом"_qs);
    EXPECT_EQ(dlg->edHouse->text(), u"12"_qs);
    EXPECT_EQ(dlg->cbHouseType2->currentText(), u"Корпус"_qs);
    EXPECT_EQ(dlg->edCorpus->text(), u"2"_qs);
    EXPECT_EQ(dlg->cbHouseType3->currentText(), u"Литер"_qs) << "an empty part offers its usual type";
    EXPECT_FALSE(dlg->pnlCustomHome->isVisible());
    EXPECT_EQ(dlg->cbPlace->currentText(), u"квартира"_qs);
    EXPECT_EQ(dlg->lblRoom->text(), u"Квартира:"_qs);
    EXPECT_EQ(dlg->edRoom->text(), u"5"_qs);
    EXPECT_FALSE(dlg->btSelectFromFias->isVisible()) << "the schema has no FIAS addresses";
    EXPECT_TRUE(dlg->btSelectCityStreet->isVisible());
    EXPECT_TRUE(dlg->btClear->isVisible());
    dlg->btOKClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->_AddressStr, u"4351"_qs);
}

// Any changed value means another row, since the stored one may be used elsewhere by its id; the
// test checks the new row's columns, its printed text and the remembered type.
TEST_F(AddressDialog5, ChangesMakeANewRowAndTheTypedHouseIsJoinedWithItsTypes)
{
    auto dlg = Dialog(u"4351"_qs);
    dlg->show();
    // The blanks are there to be trimmed: the row below holds the office as "6".
    dlg->edRoom->setText(u" 6 "_qs);
    dlg->edLitera->setText(u"А"_qs);
    // The place type drives the caption of the room field at once, before anything is saved.
    dlg->cbPlace->setCurrentIndex(dlg->cbPlace->findText(u"офис"_qs));
    EXPECT_EQ(dlg->lblRoom->text(), u"Офис:"_qs);
    dlg->mmRemark->setPlainText(u"звонить заранее"_qs);
    dlg->btOKClick();
    ASSERT_NE(dlg->_AddressStr, u"4351"_qs);
    // The three pairs become one house text, "Дом 12, Корпус 2, Литер А", and are also kept apart:
    // ht3 is 5, the type Литер, and hn3 is the typed letter. Place 2 is the office chosen above.
    EXPECT_EQ(Q("select concat_ws('|', zip_code, city_id, street_id, place_id, house, office, remark, ht3, hn3) "
                "from addresses where address_id = " + dlg->_AddressStr.toStdString()),
              "125009|260|4351|2|Дом 12, Корпус 2, Литер А|6|звонить заранее|5|А");
    EXPECT_EQ(TbvxAddress::FormatDB(dlg->_AddressStr),
              u"125009, г. Москва, ул. Тверская, Дом 12, Корпус 2, Литер А, офис 6 (звонить заранее)"_qs);
    EXPECT_EQ(services.ReadString(u"setup"_qs, u"addr_def_ht3"_qs, QString()), u"5"_qs) << "the types used are remembered";
}

// One string goes through three dialogs in turn: cancelled, replaced by free text, then emptied.
// Each step starts from the value the step before has left.
TEST_F(AddressDialog5, EditAddressReturnsTheNewStringOnOkAndNothingOnCancel)
{
    QString value = u"4351"_qs;
    // Queued before EditAddress, which blocks until the button is clicked.
    WhenShown([](TfrmNormalizedAddress *d) { d->btCancel->click(); });
    EXPECT_FALSE(EditAddress(nullptr, value, false, true));
    EXPECT_EQ(value, u"4351"_qs);

    WhenShown([](TfrmNormalizedAddress *d) {
        // OK stores what the current page holds, so the page has to be switched before the click
        // and not only filled.
        d->PageControl->setCurrentWidget(d->tsNonStandard);
        d->mmOffice->setPlainText(u"  Подольск, рынок, павильон 7 "_qs);
        d->btOK->click();
    });
    ASSERT_TRUE(EditAddress(nullptr, value, false, true));
    // concat_ws leaves out nulls together with their separators. A result without any "|"
    // therefore proves that city_id and house are null, and the text has also lost its outer
    // blanks.
    EXPECT_EQ(Q("select concat_ws('|', custom_address, city_id, house) from addresses where address_id = " + value.toStdString()),
              "Подольск, рынок, павильон 7") << "only the free text is stored";

    WhenShown([](TfrmNormalizedAddress *d) {
        EXPECT_EQ(d->PageControl->currentWidget(), d->tsNonStandard) << "a free-text address opens on its page";
        d->mmOffice->clear();
        d->btOK->click();
    });
    // The result is true although the value comes back empty: true means that the user confirmed,
    // and an empty string then means the address was removed. A caller must not take an empty
    // value for a cancel.
    ASSERT_TRUE(EditAddress(nullptr, value, false, true));
    EXPECT_EQ(value, QString()) << "an empty free-text page is no address";
}

// Two dialogs over the same address: a read-only one, whose OK closes without writing, and an
// editable one, whose address is cleared after a confirmation.
TEST_F(AddressDialog5, ViewModeAndClear)
{
    auto view = Dialog(u"4351"_qs);
    view->_ReadOnly = true;
    view->show();
    for (QWidget *w : std::initializer_list<QWidget *>{view->edIndex, view->edHouse, view->edCorpus, view->edLitera,
                                                        view->cbPlace, view->edRoom, view->btSelectCityStreet})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The remark is read-only and not disabled, unlike the controls in the loop, so its text can
    // still be scrolled and selected.
    EXPECT_TRUE(view->mmRemark->isReadOnly());
    // Dialog() has set _CanClear, so this shows that view mode overrides it.
    EXPECT_FALSE(view->btClear->isVisible());
    // The count is taken before OK to show that accepting in view mode adds no row; the unchanged
    // id alone would not prove that.
    const std::string before = Q("select count(*) from addresses");
    view->btOKClick();
    EXPECT_EQ(view->result(), QDialog::Accepted);
    EXPECT_EQ(view->_AddressStr, u"4351"_qs);
    EXPECT_EQ(Q("select count(*) from addresses"), before);

    auto dlg = Dialog(u"4351"_qs);
    dlg->show();
    QStringList asked;
    int reply = mrCancel;
    // The handler answers in place of the message box, which would otherwise wait for a user. It
    // captures the reply by reference, so changing the variable between two clicks changes the
    // answer from Cancel to OK.
    const TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &r) {
        asked << r.Text;
        return reply;
    });
    dlg->btClearClick();
    EXPECT_EQ(asked, QStringList{u"Очистить адрес?"_qs});
    EXPECT_NE(dlg->result(), QDialog::Accepted) << "not confirmed: nothing happens";
    reply = mrOk;
    dlg->btClearClick();
    // Put back before the locals that the handler refers to go out of scope; a later message box
    // would otherwise call into dead variables.
    SetMessageBoxHandler(old);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->_AddressStr, QString());
}

// The house text uses abbreviations and HouseRec stays clear, so the number fields have nothing to
// show. The whole text goes to the custom house field instead, and OK must not lose or rewrite it.
TEST_F(AddressDialog5, AHouseThatCannotBeSplitIsKeptAsTyped)
{
    TAddress a;
    a.CityID = 4352;
    a.StreetID = 4353;
    a.House = u"д.5 стр.2"_qs;
    // Encoding first gives the dialog a real row, and its id is what the unchanged OK has to
    // return.
    const QString stored = TbvxAddress::Encode(a);
    auto dlg = Dialog(stored);
    dlg->show();
    EXPECT_TRUE(dlg->pnlCustomHome->isVisible());
    EXPECT_EQ(dlg->edCustomHome->text(), u"д.5 стр.2"_qs);
    EXPECT_TRUE(dlg->edHouse->text().isEmpty());
    dlg->btOKClick();
    EXPECT_EQ(dlg->_AddressStr, stored) << "stored back unchanged: the same row";
}

// In the short form the user edits the place, the room and the remark, while the city, street and
// house of the loaded address are carried over unseen.
TEST_F(AddressDialog5, TheShortFormShowsOnlyPlaceRoomAndRemark)
{
    // The full dialog is shown only to compare heights: hiding the panels is expected to make the
    // short form lower and not to leave gaps.
    auto full = Dialog(u"4351"_qs);
    full->show();
    auto dlg = Dialog(u"4351"_qs);
    dlg->_IsShort = true;
    dlg->_Physical = false;
    dlg->show();
    for (QWidget *w : {dlg->pnlIndex, dlg->pnlCityStreet, dlg->pnlHouse, dlg->pnlCustomHome})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(dlg->PageControl->isTabVisible(dlg->PageControl->indexOf(dlg->tsNonStandard)));
    EXPECT_TRUE(dlg->cbPlace->isVisible());
    EXPECT_LT(dlg->height(), full->height());
    // A changed room forces a new row, so the query shows what was carried over and not just the
    // old row again.
    dlg->edRoom->setText(u"7"_qs);
    dlg->btOKClick();
    EXPECT_EQ(Q("select concat_ws('|', city_id, street_id, house, office) from addresses where address_id = "
                + dlg->_AddressStr.toStdString()),
              "260|4351|Дом 12, Корпус 2|7")
        << "what the short form hides stays as it was";
}

// The short form cannot show a house kept as free text, nor the free-text page: both stay.
TEST_F(AddressDialog5, TheShortFormKeepsAFreeFormHouseAndAFreeTextAddress)
{
    TAddress a;
    a.CityID = 4352;
    a.StreetID = 4353;
    a.House = u"д.5 стр.2"_qs;
    a.Room = u"3"_qs;
    const QString stored = TbvxAddress::Encode(a);
    auto dlg = Dialog(stored);
    dlg->_IsShort = true;
    dlg->show();
    // The room goes from 3 to 4 so that a new row is written; with no change the old row would be
    // found and would prove nothing about the hidden house text.
    dlg->edRoom->setText(u"4"_qs);
    dlg->btOKClick();
    EXPECT_EQ(Q("select concat_ws('|', city_id, street_id, house, office) from addresses where address_id = "
                + dlg->_AddressStr.toStdString()),
              "4352|4353|д.5 стр.2|4");

    // Address 4352 is a free-text row. The page that would show it is hidden here, so OK has to
    // keep the text on its own account, and the same text leads back to the same id.
    auto free = Dialog(u"4352"_qs);
    free->_IsShort = true;
    free->show();
    free->btOKClick();
    EXPECT_EQ(free->_AddressStr, u"4352"_qs) << "the free text is not dropped";
}

// Decode has reported the missing row; the id is no free text to be stored as an address.
TEST_F(AddressDialog5, AnIdWithoutARowOpensAsNoAddress)
{
    QStringList shown;
    // A copy of the fixture's services with one member replaced; the fixture's own set stays as it
    // was.
    TbvxAddressServices s = services.Services();
    s.ShowException = [&](const std::exception_ptr &e) {
        // The handler receives a stored exception, whose message can be read only by throwing it
        // again.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            shown << QString::fromUtf8(ex.what());
        }
    };
    // Lies over the fixture's scope for this test. Being a local, it ends before TearDown resets
    // the outer one.
    TbvxAddressServicesScope local(s);
    auto dlg = Dialog(u"999999"_qs);
    dlg->show();
    EXPECT_EQ(shown, QStringList{u"Несуществующий идентификатор адреса: 999999"_qs});
    EXPECT_EQ(dlg->mmOffice->toPlainText(), QString());
    EXPECT_EQ(dlg->PageControl->currentWidget(), dlg->tsAddress);
    // The danger is that the digits are taken for typed text, so the count looks for exactly that
    // text in custom_address and is compared after OK.
    const std::string before = Q("select count(*) from addresses where custom_address = '999999'");
    dlg->btOKClick();
    EXPECT_EQ(dlg->_AddressStr, QString());
    EXPECT_EQ(Q("select count(*) from addresses where custom_address = '999999'"), before);
}

// The first chooser is searched by a part of a name and gives the street's city, country and
// index; the second one is only given an address and has to find its street by itself.
TEST_F(AddressDialog5, TheChooserFindsStreetsAndGivesTheirCityAndIndex)
{
    TfrmCitiesStreetsSelect chooser;
    chooser.show();
    chooser.cbSearchStreet->setEditText(u"центр"_qs);
    chooser.acFindExecute();
    QTreeWidgetItem *street = nullptr;
    // Streets hang below their cities, nested cities included, so the whole tree is walked and not
    // just the top level.
    for (QTreeWidgetItemIterator it(chooser.vstData); *it; ++it)
        if ((*it)->text(0) == u"пр-т Центральный"_qs)
            street = *it;
    ASSERT_NE(street, nullptr);
    chooser.vstData->setCurrentItem(street);
    // The path names each level from the top. The city saved below is the innermost one, г.
    // Зеленоград with id 4351, and not г. Москва above it.
    EXPECT_EQ(chooser.AddressPath(), u"г. Москва\\г. Зеленоград\\пр-т Центральный"_qs);
    TAddress a;
    ASSERT_TRUE(chooser.SaveSelection(a));
    EXPECT_EQ(a.CityID, 4351);
    EXPECT_EQ(a.StreetID, 4354);
    EXPECT_EQ(a.CountryID, 643);
    EXPECT_EQ(a.ZipCode, u"124482"_qs);

    // The street text has to go first, or it would still narrow the second search and an empty
    // result would say nothing about the city name.
    chooser.cbSearchStreet->setEditText(QString());
    // "град" stands inside "Зеленоград" but neither starts it nor follows a blank, so that city
    // must not be found.
    chooser.cbSearchCity->setEditText(u"град"_qs);
    chooser.acFindExecute();
    EXPECT_EQ(chooser.vstData->topLevelItemCount(), 0) << "a name matches at its start or after a blank only";

    TfrmCitiesStreetsSelect opened;
    TAddress at;
    at.CityID = 260;
    at.StreetID = 4351;
    // The address is set without showing the window, so the selection must not depend on the show
    // event.
    opened.SetSelectedAddress(at);
    ASSERT_NE(opened.vstData->currentItem(), nullptr);
    EXPECT_EQ(opened.vstData->currentItem()->text(0), u"ул. Тверская"_qs) << "opens on the address's street";
}

TEST_F(AddressDialog5, AChosenCityAndStreetReplaceTheOldOnes)
{
    // The hook is global to the program: the old one is kept and put back right after the click,
    // so that other tests get the real chooser.
    const auto previous = SelectCityStreetHook;
    // Answers at once in place of the chooser window. Returning true stands for a confirmed
    // choice, whose city, street and index the dialog then takes over.
    SelectCityStreetHook = [](QWidget *, TAddress &a) {
        a.CityID = 4352;
        a.StreetID = 4353;
        a.ZipCode = u"142100"_qs;
        return true;
    };
    auto dlg = Dialog(u"4351"_qs);
    dlg->show();
    dlg->btSelectCityStreetClick();
    SelectCityStreetHook = previous;
    EXPECT_EQ(Lines(dlg->lbxAddressHierarhy), (QStringList{u"• г. Подольск"_qs, u" • Садовый пер."_qs}));
    EXPECT_EQ(dlg->edIndex->text(), u"142100"_qs);
    EXPECT_EQ(dlg->edHouse->text(), u"12"_qs) << "the typed house stays";
    dlg->btOKClick();
    // The new city, street and index are stored together with the old house, which the hook did
    // not touch.
    EXPECT_EQ(Q("select concat_ws('|', zip_code, city_id, street_id, house) from addresses where address_id = "
                + dlg->_AddressStr.toStdString()),
              "142100|4352|4353|Дом 12, Корпус 2");
}

// The demo schema seen with FIAS addresses, whose procedure it lacks.
class FiasSchema : public IAddressSchema
{
public:
    // Keeps only a reference, so the wrapped schema must outlive this object.
    explicit FiasSchema(IAddressSchema &Inner) : FInner(Inner) {}
    bool IsProcedureExists(const QString &p) override
    {
        // One procedure name is answered with yes whatever the inner schema says; all other
        // questions are passed on unchanged, so only the FIAS support differs.
        return p == u"get_address_id_fias" || FInner.IsProcedureExists(p);
    }
    bool IsContainerExists(const QString &c) override { return FInner.IsContainerExists(c); }
    bool IsFieldExists(const QString &c, const QString &f) override { return FInner.IsFieldExists(c, f); }
    bool GlobalParamBoolean(const QString &code, bool d) override { return FInner.GlobalParamBoolean(code, d); }

private:
    IAddressSchema &FInner;
};

TEST_F(AddressDialog5, FiasHintsFollowTheControlsAndWhatFiasSaysIsNotStoredAgain)
{
    // The session services object is itself the schema to wrap. The wrapper is declared before the
    // scope that points to it and so is destroyed after it.
    FiasSchema fias(services);
    TbvxAddressServices s = services.Services();
    s.Schema = &fias;
    TbvxAddressServicesScope fiasScope(s);
    const auto previous = SelectFiasAddressHook;
    // Fills what a search in the register would give: the object, its index and the house both as
    // text and in parts.
    SelectFiasAddressHook = [](QWidget *, TAddress &a) {
        a.FiasAOGuid = u"0c5b2444-70a0-4932-980c-b4dc0d3f02b5"_qs;
        a.FiasPostalCode = u"125009"_qs;
        a.FiasHouseGuid = u"5f4e1b2a-0000-4000-8000-000000000012"_qs;
        a.FiasHouse = u"12"_qs;
        a.FiasHouseRec.HT1 = 1;
        a.FiasHouseRec.HN1 = u"12"_qs;
        a.CityStreetDisplayName = u"г. Москва, ул. Тверская"_qs;
        // The register's object takes the place of the own directories' city and street, so their
        // ids are cleared and the display name alone supplies the lines of the hierarchy.
        a.CityID = a.StreetID = 0;
        return true;
    };
    auto dlg = Dialog(QString());
    dlg->show();
    EXPECT_TRUE(dlg->btSelectFromFias->isVisible());
    EXPECT_FALSE(dlg->lblCityStreetIsFias->isVisible());
    dlg->btSelectFromFiasClick();
    SelectFiasAddressHook = previous;
    // The display name is cut at its comma: "г. Москва, ул. Тверская" becomes two lines, the
    // second one level deeper.
    EXPECT_EQ(Lines(dlg->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • ул. Тверская"_qs}));
    EXPECT_EQ(dlg->edIndex->text(), u"125009"_qs) << "the FIAS index fills an empty one";
    EXPECT_EQ(dlg->lblPostalCodeIsFias->text(), u"Индекс по ФИАС"_qs);
    EXPECT_EQ(dlg->lblCityStreetIsFias->text(), u"Объект по ФИАС: 0c5b2444-70a0-4932-980c-b4dc0d3f02b5"_qs);
    EXPECT_EQ(dlg->edHouse->text(), u"12"_qs) << "the FIAS house prefills the parts";
    EXPECT_EQ(dlg->lblHouseIsFias->text(), u"Дом по ФИАС: 5f4e1b2a-0000-4000-8000-000000000012"_qs);

    // The hints compare the typed value with the register's. While both are 125009 the label only
    // names the source; with 125010 typed it also shows the register's index, so that the user
    // sees what was overridden.
    dlg->edIndex->setText(u"125010"_qs);
    EXPECT_EQ(dlg->lblPostalCodeIsFias->text(), u"Индекс по ФИАС: 125009"_qs) << "another index turns it red";
    dlg->edHouse->setText(u"14"_qs);
    EXPECT_EQ(dlg->lblHouseIsFias->text(), u"Дом по ФИАС: 12"_qs);

    // Back to what FIAS says: neither the index nor the house is kept as an override. The
    // hook's object (the city itself) is no street of the loaded register, so the database
    // refuses it: OK fails and the dialog stays open with the values.
    dlg->edIndex->setText(u"125009"_qs);
    dlg->edHouse->setText(u"12"_qs);
    EXPECT_ANY_THROW(dlg->btOKClick());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // The address was already collected from the controls when the database refused it. An index
    // equal to the register's is kept as empty, and the same goes for the house text and its
    // parts.
    EXPECT_EQ(dlg->Address().ZipCode, QString());
    EXPECT_EQ(dlg->Address().House, QString());
    EXPECT_TRUE(dlg->Address().HouseRec.IsClear());
    EXPECT_EQ(dlg->edHouse->text(), u"12"_qs);
}

// Takes pictures of the full and the short form; apart from the fixture's own checks nothing is
// compared here.
TEST_F(AddressDialog5, AddressDialogShot)
{
    auto dlg = Dialog(u"4351"_qs);
    dlg->show();
    dlg->mmRemark->setPlainText(u"домофон 5В"_qs);
    bvxtest::SaveShot(dlg.get(), u"address_dialog_normalized"_qs);
    dlg->_IsShort = true;
    // A second dialog is made for the short form, with its flag set before the first show.
    auto shortForm = Dialog(u"4351"_qs);
    shortForm->_IsShort = true;
    shortForm->show();
    bvxtest::SaveShot(shortForm.get(), u"address_dialog_short"_qs);
}

TEST_F(AddressDialog5, CitiesStreetsChooserShot)
{
    TfrmCitiesStreetsSelect chooser;
    chooser.show();
    chooser.cbSearchStreet->setEditText(u"центр"_qs);
    chooser.acFindExecute();
    // The street is made current so that the picture shows a search result with a selection.
    for (QTreeWidgetItemIterator it(chooser.vstData); *it; ++it)
        if ((*it)->text(0) == u"пр-т Центральный"_qs)
            chooser.vstData->setCurrentItem(*it);
    bvxtest::SaveShot(&chooser, u"cities_streets_select"_qs);
}

// Adds the clients container to the address fixture, so that the card's tests run with the same
// services and a renewed database.
class AddressClientCard : public AddressDialog5
{
protected:
    TbuDataContainer *clients() { return dm->Database()->GetContainer(u"clients"_qs); }
    // Looks the client up by its key. The record starts as null, so it stays null when the search
    // sets nothing.
    TbuRecord Client(qint64 id)
    {
        TbuRecord r = nullptr;
        clients()->SQLFindRecord(QVariant(id), r, true);
        return r;
    }
};

TEST_F(AddressClientCard, TheCardsAddressIsEditedCopiedAndPastedThroughTheDialog)
{
    const qint64 id = DemoClient("EX-2001");
    // The record is put into editing before the card is built over the container; the card's
    // changes are then read from ResultRecord until SaveData writes them.
    clients()->UserEdit(Client(id));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    // Finds the card's actions by object name, so renaming one in the form makes the lookup return
    // null.
    auto action = [&](const char *name) { return card.findChild<QAction *>(QString::fromLatin1(name)); };
    ASSERT_NE(action("acLegalAddressEdit"), nullptr);
    ASSERT_TRUE(action("acLegalAddressEdit")->isEnabled());

    WhenShown([](TfrmNormalizedAddress *d) {
        // The demo's old text decodes to nothing: it is offered as a free-text address.
        EXPECT_EQ(d->PageControl->currentWidget(), d->tsNonStandard);
        EXPECT_EQ(d->mmOffice->toPlainText(), u"г. Москва, ул. Тверская, д. 7, офис 12"_qs);
        // The old text has opened the free-text page. Without this switch OK would store that text
        // again and ignore the fields filled below.
        d->PageControl->setCurrentWidget(d->tsAddress);
        EXPECT_EQ(d->lblRoom->text(), d->_Physical ? u"Квартира:"_qs : u"Офис:"_qs);
        d->edIndex->setText(u"125009"_qs);
        d->edHouse->setText(u"3"_qs);
        d->edRoom->setText(u"14"_qs);
        // Set inside the callback, which runs only while AddressAction has the dialog open. The
        // old hook is saved just before that call, so it is still the original one.
        SelectCityStreetHook = [](QWidget *, TAddress &a) {
            a.CityID = 260;
            a.StreetID = 4352;
            return true;
        };
        d->btSelectCityStreetClick();
        d->btOK->click();
    });
    const auto previous = SelectCityStreetHook;
    card.AddressAction(u"LegalAddress"_qs, u"Edit"_qs);
    SelectCityStreetHook = previous;
    TbuField *str = clients()->FieldByName(u"legal_address_str"_qs);
    // Read from the card's record and not from the clients table, where nothing has been saved
    // yet; only the address row itself exists in the database.
    const QString stored = str->AsString(card.ResultRecord());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(Q("select concat_ws('|', city_id, street_id, house, office) from addresses where address_id = " + stored.toStdString()),
              "260|4352|Дом 3|14");
    EXPECT_TRUE(card.mmLegalAddress->toPlainText().contains(u"пр-т Ленинский, Дом 3"_qs))
        << card.mmLegalAddress->toPlainText().toStdString();

    ASSERT_TRUE(action("acLegalAddressCopy")->isEnabled()) << "the exchange is there";
    card.AddressAction(u"LegalAddress"_qs, u"Copy"_qs);
    EXPECT_TRUE(action("acDeliveryAddressPaste")->isEnabled());
    // The paste takes over the id itself, so both fields of the client point to one address row
    // and no copy of it is made.
    card.AddressAction(u"DeliveryAddress"_qs, u"Paste"_qs);
    EXPECT_EQ(clients()->FieldByName(u"delivery_address_str"_qs)->AsString(card.ResultRecord()), stored)
        << "the pasted address names the same row";
    EXPECT_EQ(card.mmDeliveryAddress->toPlainText(), card.mmLegalAddress->toPlainText());
    card.SaveData();
    // With || a null in either column would make the whole result null, so the comparison also
    // proves that both were written.
    EXPECT_EQ(Q("select legal_address_str || '|' || delivery_address_str from clients where client_id = " + std::to_string(id)),
              stored.toStdString() + "|" + stored.toStdString());
}

// Acts on the first visible top-level window of that class once the event loop runs (a modal
// window opened right after this call).
template <class T> void WhenVisible(std::function<void(T *)> Act)
{
    // The same waiting as in WhenShown for any widget class. It can be used inside another
    // callback: the timer then fires in the event loop of the window opened next.
    QTimer::singleShot(0, [Act = std::move(Act)] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                Act(t);
                return;
            }
        ADD_FAILURE() << "no " << T::staticMetaObject.className();
    });
}

// As a user does it in bxClients: the card's address opens the dialog, the tree gives a street
// and a house of it; then the federal search gives a street and house of the register.
TEST_F(AddressClientCard, TheUserPicksAHouseInTheTreeAndThenAStreetAndHouseOfTheRegister)
{
    RegisterAddressDirsForms(); // as bxClients does at start: the register's search in the dialog
    const qint64 id = DemoClient("EX-2001");
    clients()->UserEdit(Client(id));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();

    // This callback runs while the card waits for the dialog, and the one inside it while the
    // dialog waits for its chooser; each has to close its own window for the outer one to go on.
    WhenShown([](TfrmNormalizedAddress *d) {
        d->PageControl->setCurrentWidget(d->tsAddress);
        // Queued before the click on btSelectCityStreet, because that click does not return until
        // the chooser is closed.
        WhenVisible<TfrmCitiesStreetsSelect>([](TfrmCitiesStreetsSelect *tree) {
            tree->vtiHouses->setChecked(true);
            // Both fields are typed in small letters and still have to find "г. Москва" and "ул.
            // Тверская", so the search may not depend on case.
            tree->cbSearchCity->setEditText(u"москва"_qs);
            tree->cbSearchStreet->setEditText(u"тверская"_qs);
            tree->acFindExecute();
            QTreeWidgetItem *street = nullptr;
            for (QTreeWidgetItemIterator it(tree->vstData); *it; ++it)
                if ((*it)->text(0) == u"ул. Тверская"_qs)
                    street = *it;
            // A failure here is recorded without ASSERT, whose return would leave the modal
            // chooser open and the test hanging; reject() closes it so that the test can end.
            if (!street) {
                ADD_FAILURE() << "no street found";
                tree->reject();
                return;
            }
            tree->vstData->setCurrentItem(street);
            // The houses belong to the current street, so the container is read only after the
            // street was selected.
            TbuDataContainer *houses = tree->frameHouses->Container();
            for (int i = 0; i < houses->Records()->Count(); ++i)
                if (houses->FieldByName(u"name"_qs)->AsString(houses->Records()->At(i)) == u"7 стр.1"_qs)
                    tree->frameHouses->SetCurrentRecord(houses->Records()->At(i));
            tree->btOK->click();
        });
        d->btSelectCityStreet->click();
        EXPECT_EQ(Lines(d->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • ул. Тверская"_qs}));
        EXPECT_EQ(d->edIndex->text(), u"125375"_qs) << "the chosen house's index";
        d->edHouse->setText(u"7"_qs);
        d->edCorpus->setText(u"1"_qs);
        d->edRoom->setText(u"3"_qs);
        d->btOK->click();
    });
    card.AddressAction(u"LegalAddress"_qs, u"Edit"_qs);
    TbuField *str = clients()->FieldByName(u"legal_address_str"_qs);
    const QString own = str->AsString(card.ResultRecord());
    ASSERT_FALSE(own.isEmpty());
    // The picked house supplied the index; the number 7 and the part 1 typed in the dialog arrive
    // as hn1 and hn2.
    EXPECT_EQ(Q("select concat_ws('|', zip_code, city_id, street_id, hn1, hn2, office) from addresses where address_id = "
                + own.toStdString()),
              "125375|260|4351|7|1|3");

    // The register: its street and house replace the own directories' ones.
    WhenShown([](TfrmNormalizedAddress *d) {
        ASSERT_TRUE(d->btSelectFromFias->isVisible()) << "the schema keeps addresses on the register";
        EXPECT_TRUE(d->btSelectCityStreet->isVisible()) << "beside the own directories";
        WhenVisible<TfrmFiasSearch>([](TfrmFiasSearch *search) {
            // The plain mode takes street and house as one line of text, here "тверская 12".
            search->SetExtended(false);
            search->cmbSearchStr->setEditText(u"тверская 12"_qs);
            search->btnFind->click();
            // Column 4 holds the street and column 5 the house; both are compared because the
            // search may return other streets or houses too.
            for (int i = 0; i < search->grid->topLevelItemCount(); ++i)
                if (search->grid->topLevelItem(i)->text(4) == u"ул Тверская"_qs
                    && search->grid->topLevelItem(i)->text(5) == u"д. 12"_qs)
                    search->grid->setCurrentItem(search->grid->topLevelItem(i));
            // Only an expectation, so that btnOk is still clicked and the modal search does not
            // stay open.
            EXPECT_NE(search->grid->currentItem(), nullptr);
            search->btnOk->click();
        });
        d->btSelectFromFias->click();
        // The register writes its types without a dot, "г Москва" against "г. Москва" in the own
        // directories, so these lines also prove where the names came from.
        EXPECT_EQ(Lines(d->lbxAddressHierarhy), (QStringList{u"• г Москва"_qs, u" • ул Тверская"_qs}));
        EXPECT_EQ(d->edIndex->text(), u"125009"_qs) << "the register's index";
        EXPECT_EQ(d->edHouse->text(), u"12"_qs) << "the register's house";
        EXPECT_TRUE(d->lblCityStreetIsFias->isVisible());
        EXPECT_TRUE(d->lblHouseIsFias->text().startsWith(u"Дом по ФИАС: "_qs));
        bvxtest::SaveShot(d, u"address_dialog_fias"_qs);
        d->btOK->click();
    });
    card.AddressAction(u"LegalAddress"_qs, u"Edit"_qs);
    const QString fias = str->AsString(card.ResultRecord());
    ASSERT_FALSE(fias.isEmpty());
    EXPECT_NE(fias, own);
    // concat_ws would silently drop nulls, so coalesce turns them into "-". The three dashes show
    // that the own city, index and house are empty, and the room 3 comes from the address stored
    // in the first round.
    EXPECT_EQ(Q("select concat_ws('|', coalesce(city_id::text, '-'), coalesce(zip_code, '-'), coalesce(house, '-'),"
                " fias_aoguid, fias_postalcode, fias_house, office) from addresses where address_id = "
                + fias.toStdString()),
              "-|-|-|f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0001|125009|д. 12|3")
        << "the room stays; index and house are the register's";
    EXPECT_TRUE(card.mmLegalAddress->toPlainText().contains(u"г Москва, ул Тверская, д. 12"_qs))
        << card.mmLegalAddress->toPlainText().toStdString();
    // Drops the edit of the client, which this test does not save.
    clients()->UserCancel();
}

TEST_F(AddressClientCard, ClientCardAddressShot)
{
    TbuRecord r = clients()->UserEdit(Client(DemoClient("EX-2001")));
    // The id and its printed text are separate fields of the client, so both are set by hand here,
    // as no dialog runs to fill them.
    clients()->FieldByName(u"legal_address_str"_qs)->SetAsString(r, u"4351"_qs);
    clients()->FieldByName(u"legal_address_fmt"_qs)->SetAsString(r, TbvxAddress::FormatDB(u"4351"_qs));
    clients()->FieldByName(u"postal_address_str"_qs)->SetAsString(r, u"4352"_qs);
    clients()->FieldByName(u"postal_address_fmt"_qs)->SetAsString(r, TbvxAddress::FormatDB(u"4352"_qs));
    TfrmClient card(nullptr, clients());
    card.show();
    // The address page is brought to the front only for the picture.
    card.PageControl->setCurrentWidget(card.tsAddresses);
    QApplication::processEvents();
    EXPECT_EQ(card.mmLegalAddress->toPlainText(), u"125009, г. Москва, ул. Тверская, Дом 12, Корпус 2, квартира 5"_qs);
    bvxtest::SaveShot(&card, u"client_card_address"_qs);
    clients()->UserCancel();
}
