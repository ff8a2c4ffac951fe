// The address fields of the service group card over the demo database: the group's
// postal address in the short dialog, stored as an address id with the group, and the
// known-building picker that replaces the drop-down list where the operator has many buildings.
#include "contracts/address_card_fields.h"
#include "client_search_fixture.h"
#include "contracts/srv_group_card.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/data_container.h"
#include "session/address_session.h"
#include "session/global_params.h"
#include "ui/normalized_address_dialog.h"

#include "qt_printers.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Drives the address and building fields of the service group card and checks the result in the
// stored row. A test puts group 1 into edit and opens its card through GroupCard, answers the
// modal dialogs through WhenShown, and then saves or cancels the edit. ManyBuildings has to run
// before GroupCard, because the tests expect the card to have its building picker as soon as it is
// open. Q reads through a new connection, so it sees only what the card has committed.
class AddressCardFields : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before more is built on it.
        if (HasFatalFailure())
            return;
        scope = std::make_unique<TbvxAddressServicesScope>(services.Services());
    }
    void TearDown() override
    {
        // The parameter was written through a separate connection and would outlast the test, so
        // it is deleted by hand, and only if ManyBuildings added it.
        if (bigBuildings) {
            auto c = bvxtest::connectTestDb();
            bvxtest::exec(c.get(), "delete from global_params where param_code = 'known_buildings_is_big'");
        }
        // Undoes SetUp in reverse: the address services scope ends before the base fixture is
        // taken down.
        scope.reset();
        DemoDatabaseTest::TearDown();
    }
    // The operator has many known buildings from now on.
    void ManyBuildings()
    {
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(), "insert into global_params (param_code, value) values ('known_buildings_is_big', '1')");
        bigBuildings = true;
        // Comes after the insert, so that values read earlier are dropped and the next card reads
        // the new one.
        TbvxGlobalParams::Reset();
    }
    std::string Q(const std::string &sql)
    {
        auto c = bvxtest::connectTestDb();
        return bvxtest::scalar(c.get(), sql);
    }
    TbuDataContainer *C(const char *name) { return dm->Database()->GetContainer(QString::fromLatin1(name)); }
    // Gives null when the id is not found.
    TbuRecord Find(TbuDataContainer *c, qint64 id)
    {
        TbuRecord r = nullptr;
        c->SQLFindRecord(QVariant(id), r, true);
        return r;
    }
    // The record goes into edit before the card is built on it. The edit belongs to the container
    // and not to the returned card, so a test that does not save ends it with UserCancel.
    std::unique_ptr<TfrmServiceGroup> GroupCard(qint64 id)
    {
        C("service_groups")->UserEdit(Find(C("service_groups"), id));
        auto card = std::make_unique<TfrmServiceGroup>(nullptr, C("service_groups"), nullptr);
        card->show();
        QApplication::processEvents();
        return card;
    }

    // Declared before the scope that uses it, so it is destroyed after the scope.
    TbvxSessionAddressServices services;
    std::unique_ptr<TbvxAddressServicesScope> scope;
    bool bigBuildings = false;
};

// Answers the modal window of class T once it shows.
template <class T>
void WhenShown(std::function<void(T *)> Answer)
{
    // The timer fires on the next turn of an event loop, which is the loop of the modal dialog
    // opened afterwards. Call this after GroupCard, whose processEvents would otherwise fire it
    // too early, and before the action that opens the dialog. Hidden windows are also among the
    // top-level widgets, hence the visibility test.
    QTimer::singleShot(0, [Answer = std::move(Answer)] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
                Answer(d);
                return;
            }
        ADD_FAILURE() << "no window shown";
    });
}

} // namespace

TEST_F(AddressCardFields, TheGroupsAddressIsEditedInTheShortFormAndSavedWithTheGroup)
{
    auto card = GroupCard(1);
    ASSERT_NE(card->edAddress, nullptr);
    EXPECT_EQ(card->edKnownBuilding, nullptr) << "few buildings: the drop-down list";
    EXPECT_TRUE(card->cmbKnownBuilding->isVisible());
    EXPECT_TRUE(card->edAddress->isReadOnly()) << "chosen, not typed";
    ASSERT_FALSE(card->edAddress->actions().isEmpty()) << "the selection button";

    WhenShown<TfrmNormalizedAddress>([](TfrmNormalizedAddress *d) {
        EXPECT_TRUE(d->_IsShort);
        EXPECT_FALSE(d->pnlCityStreet->isVisible());
        d->cbPlace->setCurrentIndex(d->cbPlace->findText(u"помещение"_qs));
        d->edRoom->setText(u"110"_qs);
        d->mmRemark->setPlainText(u"серверная"_qs);
        d->btOK->click();
    });
    card->edAddress->actions().first()->trigger();
    // The text is put together from the dialog's parts: the place, room 110 and the remark in
    // brackets.
    EXPECT_EQ(card->edAddress->text(), u"помещение 110 (серверная)"_qs);
    card->SaveData();
    const std::string id = Q("select address_id from service_groups where service_group_id = 1");
    ASSERT_FALSE(id.empty());
    // The same parts seen as columns: place 4, office 110 and the remark.
    EXPECT_EQ(Q("select concat_ws('|', place_id, office, remark) from addresses where address_id = " + id), "4|110|серверная");

    auto again = GroupCard(1);
    EXPECT_EQ(again->edAddress->text(), u"помещение 110 (серверная)"_qs) << "the stored id shows its text";
    QTest::keyClick(again->edAddress, Qt::Key_Delete);
    // Asks only that the old text is gone; the null column after the save proves that the address
    // itself was cleared.
    EXPECT_NE(again->edAddress->text(), u"помещение 110 (серверная)"_qs) << "Delete clears the address";
    again->SaveData();
    // The coalesce turns a missing address into the word null, which cannot be mistaken for an
    // empty answer.
    EXPECT_EQ(Q("select coalesce(address_id::text, 'null') from service_groups where service_group_id = 1"), "null");
}

TEST_F(AddressCardFields, ManyKnownBuildingsAreChosenInThePicker)
{
    ManyBuildings();
    auto card = GroupCard(1);
    ASSERT_NE(card->edKnownBuilding, nullptr);
    EXPECT_EQ(card->edKnownBuilding->objectName(), u"edKnownBuilding"_qs);
    EXPECT_FALSE(card->cmbKnownBuilding->isVisible());
    EXPECT_TRUE(card->edKnownBuilding->isVisible());
    EXPECT_EQ(card->edKnownBuilding->parentWidget(), card->cmbKnownBuilding->parentWidget());

    WhenShown<TfrmKnownBuildingSelect>([](TfrmKnownBuildingSelect *d) {
        // The search word is not part of the building's name, so finding the row shows that the
        // address is searched as well.
        d->edSearch->setText(u"химки"_qs);
        EXPECT_TRUE(d->vstData->currentItem() && d->vstData->currentItem()->text(0) == u"ЖК «Солнечный»"_qs)
            << "found by its address";
        d->accept();
    });
    ASSERT_FALSE(card->edKnownBuilding->actions().isEmpty());
    card->edKnownBuilding->actions().first()->trigger();
    EXPECT_EQ(card->edKnownBuilding->text(), u"ЖК «Солнечный»"_qs);
    card->SaveData();
    EXPECT_EQ(Q("select known_building_id from service_groups where service_group_id = 1"), "202");

    auto next = GroupCard(1);
    // The card opens with building 202 stored by the first part; rejecting the picker must leave
    // its text in the field.
    WhenShown<TfrmKnownBuildingSelect>([](TfrmKnownBuildingSelect *d) { d->reject(); });
    next->edKnownBuilding->actions().first()->trigger();
    EXPECT_EQ(next->edKnownBuilding->text(), u"ЖК «Солнечный»"_qs) << "cancelled: the building stays";
    // This card was never saved, so its edit is still open and has to be ended here.
    C("service_groups")->UserCancel();
}

TEST_F(AddressCardFields, SrvGroupCardAddressShot)
{
    auto c = bvxtest::connectTestDb();
    // Written before the card opens, so the card loads the full address with the record.
    bvxtest::exec(c.get(), "update service_groups set address_id = 4351 where service_group_id = 1");
    ManyBuildings();
    auto card = GroupCard(1);
    EXPECT_EQ(card->edAddress->text(), u"125009, г. Москва, ул. Тверская, Дом 12, Корпус 2, квартира 5"_qs);
    bvxtest::SaveShot(card.get(), u"srv_group_card_address"_qs);
    C("service_groups")->UserCancel();

    TbuDataContainer *buildings = C("known_buildings");
    buildings->SQLCheckUp(true, false);
    // The picker is built directly on the loaded records and shown without a modal loop, so no
    // WhenShown is needed.
    TfrmKnownBuildingSelect picker(nullptr, buildings->Records(), nullptr);
    picker.show();
    picker.edSearch->setText(u"ул."_qs);
    bvxtest::SaveShot(&picker, u"known_building_select"_qs);
}
