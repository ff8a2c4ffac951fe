// The address dialog of legacy address strings over the demo directories: a schema whose
// addresses are not normalized but whose cities nest, so EditAddress opens TfrmLegacyAddress.
#include "client_search_fixture.h"

#include "clientcard/client_card.h"
#include "containers/data_container.h"
#include "containers/fields.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "session/address_session.h"
#include "ui/legacy_address_dialog.h"
#include "ui/normalized_address_dialog.h"
#include "ui/address_dialog.h"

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

namespace {

// The demo schema seen as one without normalized addresses.
class LegacySchema : public IAddressSchema
{
public:
    // Only a reference is kept, so the inner schema must outlive this object.
    explicit LegacySchema(IAddressSchema &Inner) : FInner(Inner) {}
    bool HouseRequired = false;
    // Cities that do not nest: the schema of the oldest dialog.
    bool FlatCities = false;
    bool IsProcedureExists(const QString &procedure) override
    {
        // Hiding the procedures whose names start with get_address_id makes the schema count as
        // not normalized, which SetUp asserts. Other names are passed on to the real schema.
        return !procedure.startsWith(u"get_address_id") && FInner.IsProcedureExists(procedure);
    }
    bool IsContainerExists(const QString &container) override { return FInner.IsContainerExists(container); }
    bool IsFieldExists(const QString &container, const QString &field) override
    {
        // Without parent_city_id the cities count as flat. NeedBackwardCompatibility then turns
        // true and editing opens TfrmAddress3bc in place of TfrmLegacyAddress.
        if (FlatCities && container == u"cities" && field == u"parent_city_id")
            return false;
        return FInner.IsFieldExists(container, field);
    }
    bool GlobalParamBoolean(const QString &code, bool defaultValue) override
    {
        // The flag replaces both the stored parameter and the caller's default, so a test's result
        // does not depend on the demo settings.
        if (code == u"req.address.house")
            return HouseRequired;
        return FInner.GlobalParamBoolean(code, defaultValue);
    }

private:
    IAddressSchema &FInner;
};

// Lets the tests write stored strings with a visible bar. The fields run: index, city id, street
// id, place, house, room, free text, remark. The position gives a number its meaning: 4351 is a
// street in the third field and a city in the second.
QString bel(QString s)
{
    return s.replace(u'|', TbvxAddress::LegacySeparator);
}

class AddressDialog3 : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before the services are used.
        if (HasFatalFailure())
            return;
        // Only the schema is exchanged; the other services remain those of the session. The scope
        // keeps this set in force until TearDown resets it.
        TbvxAddressServices s = services.Services();
        s.Schema = &schema;
        scope = std::make_unique<TbvxAddressServicesScope>(s);
        // These two conditions together select TfrmLegacyAddress. Asserting them here stops a test
        // early if the wrapped schema no longer leads to that dialog.
        ASSERT_FALSE(TbvxAddress::AddressesNormalized());
        ASSERT_FALSE(TbvxAddress::NeedBackwardCompatibility());
    }
    void TearDown() override
    {
        // The replaced services are withdrawn before the base class takes down what they work on.
        scope.reset();
        DemoDatabaseTest::TearDown();
    }
    // The dialog is returned not yet shown, so a test can still change its options. The edits are
    // read after show, when the stored string has been taken apart.
    std::unique_ptr<TfrmLegacyAddress> Dialog(const QString &AddressStr)
    {
        auto dlg = std::make_unique<TfrmLegacyAddress>();
        dlg->_AddressStr = AddressStr;
        dlg->_CanClear = true;
        dlg->_Physical = true;
        return dlg;
    }
    // Returns the rows with their leading spaces, which carry the nesting: a street or inner city
    // stands one space deeper than the city above it.
    static QStringList Lines(QListWidget *l)
    {
        QStringList r;
        for (int i = 0; i < l->count(); ++i)
            r << l->item(i)->text();
        return r;
    }

    // The order of these members matters. The schema refers to the services and the scope to the
    // schema, and members are destroyed in reverse order, so the scope goes first.
    TbvxSessionAddressServices services;
    LegacySchema schema{services};
    std::unique_ptr<TbvxAddressServicesScope> scope;
};

TEST_F(AddressDialog3, AStoredHouseIsSplitIntoItsEditsAndStoredBackUnchanged)
{
    struct Case
    {
        const char *name;
        // The first string is the house field as stored; the other three are the edits it should
        // be split into.
        QString house, home, corpus, litera;
    };
    // A space alone does not cause a split: "12 2 А" falls into three parts, while "д.5 стр.2"
    // also has a space and stays whole in the house edit.
    const Case cases[] = {
        {"house, building and letter", u"12 2 А"_qs, u"12"_qs, u"2"_qs, u"А"_qs},
        {"a house that cannot be split", u"д.5 стр.2"_qs, u"д.5 стр.2"_qs, {}, {}},
        {"a number alone", u"7"_qs, u"7"_qs, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = bel(u"125009|260|4351|1|"_qs + c.house + u"|5||r"_qs);
        auto dlg = Dialog(stored);
        dlg->show();
        EXPECT_EQ(dlg->edIndex->text(), u"125009"_qs);
        EXPECT_EQ(Lines(dlg->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • ул. Тверская"_qs}));
        EXPECT_EQ(dlg->edHouse->text(), c.home);
        EXPECT_EQ(dlg->edCorpus->text(), c.corpus);
        EXPECT_EQ(dlg->edLitera->text(), c.litera);
        // The 1 in the fourth field selects this place.
        EXPECT_EQ(dlg->cbPlace->currentText(), u"квартира"_qs);
        EXPECT_EQ(dlg->lblRoom->text(), u"Квартира:"_qs);
        EXPECT_EQ(dlg->edRoom->text(), u"5"_qs);
        EXPECT_EQ(dlg->mmRemark->toPlainText(), u"r"_qs);
        EXPECT_EQ(dlg->PageControl->currentWidget(), dlg->tsAddress);
        // The three edits are joined again with spaces, so 12, 2 and А give "12 2 А". The whole
        // string must come back equal, including the untouched remark and the empty free text.
        dlg->btOKClick();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->_AddressStr, stored);
    }
}

TEST_F(AddressDialog3, ANewAddressStartsInTheLastConfirmedCity)
{
    // Clears the remembered city first, as a value left in the settings would fill the first
    // dialog.
    services.WriteString(u"setup"_qs, u"city_id"_qs, QString());
    auto first = Dialog(QString());
    first->show();
    EXPECT_EQ(Lines(first->lbxAddressHierarhy), QStringList{u"( нет )"_qs}) << "no city before the first one";
    // The spaces around the 3 are trimmed, then the house and building are joined to "3 1". The
    // empty letter adds no trailing space.
    first->edHouse->setText(u" 3 "_qs);
    first->edCorpus->setText(u"1"_qs);
    first->btOKClick();
    EXPECT_EQ(first->_AddressStr, bel(u"||||3 1|||"_qs));

    // Here 4351 stands in the second field, so it is the inner city Зеленоград and not the street
    // with the same number.
    auto moscow = Dialog(bel(u"|4351||||||"_qs));
    moscow->show();
    EXPECT_EQ(Lines(moscow->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • г. Зеленоград"_qs}));
    moscow->edHouse->setText(u"8"_qs);
    // Confirming writes the city to the settings, where the next dialog with an empty address
    // finds it.
    moscow->btOKClick();
    EXPECT_EQ(services.ReadString(u"setup"_qs, u"city_id"_qs, QString()), u"4351"_qs);

    auto next = Dialog(QString());
    next->show();
    EXPECT_EQ(Lines(next->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • г. Зеленоград"_qs}));
    // The city was only proposed from the settings. Once it is removed, OK must store an empty
    // city field and not fall back on the remembered one.
    next->btDeleteCityStreetClick();
    EXPECT_EQ(Lines(next->lbxAddressHierarhy), QStringList{u"( нет )"_qs});
    next->edHouse->setText(u"1"_qs);
    next->btOKClick();
    EXPECT_EQ(next->_AddressStr, bel(u"||||1|||"_qs)) << "the cleared link is not stored";
}

TEST_F(AddressDialog3, TheActivePageDecidesBetweenAFreeTextAndAStandardAddress)
{
    // Nearly every field is filled, so anything carried over to the free-text form would show in
    // the result.
    const QString stored = bel(u"125009|260|4351|1|12|5||r"_qs);
    auto dlg = Dialog(stored);
    dlg->show();
    dlg->PageControl->setCurrentWidget(dlg->tsNonStandard);
    dlg->mmOffice->setPlainText(u"  Подольск, рынок, павильон 7 "_qs);
    dlg->btOKClick();
    EXPECT_EQ(dlg->_AddressStr, bel(u"||||||Подольск, рынок, павильон 7|"_qs))
        << "no city, street or house of the first page is kept beside the free text";

    auto back = Dialog(dlg->_AddressStr);
    back->show();
    EXPECT_EQ(back->PageControl->currentWidget(), back->tsNonStandard);
    // The free text is still in its edit when the page is changed. OK goes by the current page, so
    // that text is left out of the result.
    back->PageControl->setCurrentWidget(back->tsAddress);
    back->edHouse->setText(u"4"_qs);
    back->btOKClick();
    EXPECT_EQ(back->_AddressStr, bel(u"||||4|||"_qs)) << "the first page drops the free text";

    // A text that is no stored string is shown as a free-text address rather than lost.
    auto odd = Dialog(u"  просто текст "_qs);
    odd->show();
    EXPECT_EQ(odd->PageControl->currentWidget(), odd->tsNonStandard);
    EXPECT_EQ(odd->mmOffice->toPlainText(), u"просто текст"_qs);
}

TEST_F(AddressDialog3, ARequiredHouseViewModeClearAndEditAddress)
{
    schema.HouseRequired = true;
    auto dlg = Dialog(bel(u"|260|||||||"_qs));
    dlg->show();
    EXPECT_THROW(dlg->btOKClick(), Exception);
    EXPECT_NE(dlg->result(), QDialog::Accepted) << "the dialog stays open";
    try {
        // EXPECT_THROW has already used up the first exception, so OK is pressed once more to read
        // the message of the refusal.
        dlg->btOKClick();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Укажите дом"_qs);
    }
    dlg->PageControl->setCurrentWidget(dlg->tsNonStandard);
    dlg->mmOffice->setPlainText(u"у проходной"_qs);
    EXPECT_NO_THROW(dlg->btOKClick()) << "a free-text address needs no house";

    auto view = Dialog(bel(u"125009|260|4351||12|||"_qs));
    // Dialog has set _CanClear to true, so the hidden clear button checked below is the effect of
    // the read-only mode.
    view->_ReadOnly = true;
    view->show();
    EXPECT_FALSE(view->edHouse->isEnabled());
    EXPECT_FALSE(view->btSelectCityStreet->isEnabled());
    EXPECT_FALSE(view->btClear->isVisible());
    EXPECT_TRUE(view->mmRemark->isReadOnly());
    // setText works on a disabled edit too. The unchanged string after OK shows that a read-only
    // dialog does not collect its edits.
    view->edHouse->setText(u"99"_qs);
    view->btOKClick();
    EXPECT_EQ(view->_AddressStr, bel(u"125009|260|4351||12|||"_qs));

    QString value = bel(u"125009|260|4351||12|||"_qs);
    QStringList asked;
    // The handler notes the question and answers OK in the user's place. The previous handler is
    // put back once EditAddress has returned.
    const TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &r) {
        asked << r.Text;
        return mrOk;
    });
    // EditAddress does not return until its dialog closes, so the action is queued beforehand and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmLegacyAddress *>(w); d && d->isVisible()) {
                EXPECT_EQ(d->lblRoom->text(), u"Офис:"_qs) << "not a private person";
                d->btClear->click();
                return;
            }
        ADD_FAILURE() << "EditAddress opened no legacy dialog";
    });
    // A house is still required at this point, yet clearing goes through: the call returns true
    // and leaves an empty string.
    const bool ok = EditAddress(nullptr, value, false, true);
    SetMessageBoxHandler(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(asked, QStringList{u"Очистить адрес?"_qs});
    EXPECT_EQ(value, QString());
}

// Acts on the first visible dialog of that class once the event loop runs (the modal one that
// the card opens right after this call).
template <class T> void WhenVisible(std::function<void(T *)> Act)
{
    // The callback is moved into the lambda, because this function returns before the timer fires.
    QTimer::singleShot(0, [Act = std::move(Act)] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                Act(t);
                return;
            }
        ADD_FAILURE() << "no " << T::staticMetaObject.className();
        // Without the expected dialog some other modal one may be open. Rejecting the visible
        // dialogs ends its loop, so the test fails instead of hanging.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
    });
}

void ChooseContaining(QComboBox *C, const QString &Text)
{
    for (int i = 0; i < C->count(); ++i)
        if (C->itemText(i).contains(Text)) {
            C->setCurrentIndex(i);
            // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
            // user, so it is emitted by hand for the code that listens to it.
            emit C->activated(i);
            return;
        }
    ADD_FAILURE() << "no item with " << Text.toStdString();
}

// As a user edits a client's address in bxClients on a schema without normalized addresses: the
// card's action opens the legacy dialog that the schema calls for, and the card keeps the stored
// string it gives back with the server's text of it.
TEST_F(AddressDialog3, TheClientCardOpensTheLegacyDialogOfItsSchema)
{
    TbuDataContainer *clients = dm->Database()->GetContainer(u"clients"_qs);
    TbuRecord rec = nullptr;
    ASSERT_TRUE(clients->SQLFindRecord(QVariant(DemoClient("EX-2001")), rec, true));
    clients->UserEdit(rec);
    TfrmClient card(nullptr, clients);
    card.show();
    QApplication::processEvents();
    ASSERT_TRUE(card.findChild<QAction *>(u"acLegalAddressEdit"_qs)->isEnabled());
    TbuField *str = clients->FieldByName(u"legal_address_str"_qs);

    // Nested cities: TfrmLegacyAddress, the city and street from the chooser.
    const auto previous = SelectCityStreetHook;
    // Takes the place of the chooser window: it sets the ids and returns true as a confirmed
    // choice would. The street is 4352, so the later change to 4351 can be told apart.
    SelectCityStreetHook = [](QWidget *, TAddress &a) {
        a.CityID = 260;
        a.StreetID = 4352;
        return true;
    };
    WhenVisible<TfrmLegacyAddress>([](TfrmLegacyAddress *d) {
        d->PageControl->setCurrentWidget(d->tsAddress);
        d->btSelectCityStreetClick();
        EXPECT_EQ(Lines(d->lbxAddressHierarhy), (QStringList{u"• г. Москва"_qs, u" • пр-т Ленинский"_qs}));
        d->edIndex->setText(u"101000"_qs);
        d->edHouse->setText(u"3"_qs);
        d->edRoom->setText(u"14"_qs);
        d->btOK->click();
    });
    // Returns after the dialog has closed, so restoring the chooser right below is not too early.
    card.AddressAction(u"LegalAddress"_qs, u"Edit"_qs);
    SelectCityStreetHook = previous;
    const QString nested = str->AsString(card.ResultRecord());
    // The place was not chosen and stays empty between the street and the house. The index, house
    // 3 and room 14 are those typed in the dialog.
    EXPECT_EQ(nested, bel(u"101000|260|4352||3|14||"_qs));
    EXPECT_TRUE(card.mmLegalAddress->toPlainText().startsWith(u"101000, г. Москва, пр-т Ленинский, 3"_qs))
        << card.mmLegalAddress->toPlainText().toStdString();

    // Flat cities: TfrmAddress3bc opens on the stored address, and its combos pick another street.
    schema.FlatCities = true;
    ASSERT_TRUE(TbvxAddress::NeedBackwardCompatibility());
    WhenVisible<TfrmAddress3bc>([](TfrmAddress3bc *d) {
        EXPECT_TRUE(d->cbCity->currentText().contains(u"Москва"_qs)) << d->cbCity->currentText().toStdString();
        EXPECT_EQ(d->edHouse->text(), u"3"_qs) << "it opens on the card's address";
        ChooseContaining(d->cbStreet, u"Тверская"_qs);
        d->edHouse->setText(u"7"_qs);
        d->btnOk->click();
    });
    card.AddressAction(u"LegalAddress"_qs, u"Edit"_qs);
    const QString flat = str->AsString(card.ResultRecord());
    // The street goes from 4352 to 4351 and the house from 3 to 7, while index 101000 and room 14
    // pass through the second dialog unchanged.
    EXPECT_EQ(flat, bel(u"101000|260|4351||7|14||"_qs)) << "the city kept, the street and house changed";
    // Drops the edit begun with UserEdit, so the new address is not posted to the demo client.
    clients->UserCancel();
}

TEST_F(AddressDialog3, AddressDialogLegacyShot)
{
    auto dlg = Dialog(bel(u"125009|260|4351|1|12 2 А|5||домофон 5В"_qs));
    dlg->show();
    bvxtest::SaveShot(dlg.get(), u"address_dialog_legacy"_qs);
}

} // namespace
