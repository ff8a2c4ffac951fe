// The address dialog over the legacy address string: a round trip, free text, view mode, empty
// reference lists, the postcode filter and the input errors; and its picture for `make shots`.
#include <gtest/gtest.h>

#include "addresses/tests/address_fakes.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "shots.h"
#include "ui/address_dialog.h"
#include "ui/button_edit_wrappers.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Gives each test its own in-memory database with four small reference tables, handed to the
// dialog through the AddressDialogDatabase hook, and fake services for settings and schema. The
// dialog tests choose and type as a user would, press OK by calling btnOkClick, and judge the
// outcome by _AddressStr, the string the dialog takes in and gives back.
class AddressDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first field listed becomes the primary key; a field called exactly "name" is a
        // string and the others are integers. So {"city_id", "region_id", "name"} gives an integer
        // key, an integer and a string, and the records added below must list their values in that
        // order.
        auto make = [&](const char *name, std::initializer_list<const char *> fields) {
            TbuDataContainer *c = db.CreateContainer(QString::fromLatin1(name), QString());
            bool first = true;
            for (const char *f : fields) {
                const bool text = QByteArray(f) == "name";
                c->CreateField(QString::fromLatin1(f), fkData, text ? ftuString : ftuInteger,
                               first ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions());
                first = false;
            }
            // The flag is added to the present state bits, not put in their place. The rows come
            // from the AddRecord calls below.
            c->SetState(c->State() | csuExternalLoaded);
            return c;
        };
        regions = make("regions", {"region_id", "name"});
        cities = make("cities", {"city_id", "region_id", "name"});
        streets = make("streets", {"street_id", "city_id", "name"});
        places = make("place_types", {"place_id", "name"});
        regions->AddRecord({1, QStringLiteral("Московская область")});
        regions->AddRecord({2, QStringLiteral("Тверская область")});
        // Region 3 has no row in cities, and city 261 below has none in streets. The tests of
        // empty lists rest on these two gaps, so keep them when adding rows.
        regions->AddRecord({3, QStringLiteral("Пустая область")});
        cities->AddRecord({260, 1, QStringLiteral("Москва")});
        cities->AddRecord({261, 1, QStringLiteral("Химки")});
        cities->AddRecord({300, 2, QStringLiteral("Тверь")});
        streets->AddRecord({1, 260, QStringLiteral("Тверская ул.")});
        streets->AddRecord({2, 260, QStringLiteral("Арбат ул.")});
        streets->AddRecord({3, 300, QStringLiteral("Советская ул.")});
        places->AddRecord({1, QStringLiteral("квартира")});
        places->AddRecord({2, QStringLiteral("офис")});
        AddressDialogDatabase = [this] { return &db; };
    }
    // The hook lives outside the fixture and captured its address; left set, it would hand a later
    // caller a database that is already destroyed.
    void TearDown() override { AddressDialogDatabase = nullptr; }

    FakeServices services{FakeSchema::Old()};
    TbuDatabase db;
    TbuDataContainer *regions, *cities, *streets, *places;
};

// Picks an entry as a user does. The ASSERT leaves only this helper: with a missing text the
// failure is recorded, but the calling test runs on.
void Choose(QComboBox *C, const QString &Text)
{
    const int i = C->findText(Text);
    ASSERT_GE(i, 0) << Text.toStdString();
    C->setCurrentIndex(i);
    // Setting the index from code does not emit activated, which Qt keeps for the user's own
    // choice, so it is emitted by hand.
    emit C->activated(i);
}

} // namespace

TEST_F(AddressDialog, RoundTrip)
{
    // Outlives the block below, where the first dialog is destroyed: the second dialog can learn
    // the address only from this string.
    QString stored;
    {
        TfrmAddress3bc dlg;
        dlg.Prepare();
        // A new address opens on city 260, its region and its streets.
        EXPECT_EQ(dlg.cbRegion->currentText(), QStringLiteral("Московская область"));
        EXPECT_EQ(dlg.cbCity->currentText(), QStringLiteral("Москва"));
        // Streets 1 and 2 belong to city 260, so a count of 2 also shows that no extra blank entry
        // is listed.
        EXPECT_EQ(dlg.cbStreet->count(), 2);
        // Region, city, street: the order matters, because each choice refills the list below it
        // and Choose finds only what is listed at that moment.
        Choose(dlg.cbRegion, QStringLiteral("Тверская область"));
        Choose(dlg.cbCity, QStringLiteral("Тверь"));
        Choose(dlg.cbStreet, QStringLiteral("Советская ул."));
        // The spaces are deliberate: the reopened dialog must show "170100" without them.
        dlg.edIndex->setText(QStringLiteral(" 170100 "));
        dlg.edHouse->setText(QStringLiteral("12"));
        dlg.edCorpus->setText(QStringLiteral("2"));
        dlg.edRoom->setText(QStringLiteral("5"));
        Choose(dlg.cbPlace, QStringLiteral("офис"));
        dlg.mmRemark->setPlainText(QStringLiteral("вход со двора"));
        dlg.btnOkClick();
        stored = dlg._AddressStr;
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    ASSERT_FALSE(stored.isEmpty());
    // The confirmed city is remembered for the next new address.
    EXPECT_EQ(services.Exchange.Values.value(QStringLiteral("setup\\city_id")), QStringLiteral("300"));

    TfrmAddress3bc again;
    again._AddressStr = stored;
    again.Prepare();
    EXPECT_EQ(again.cbRegion->currentText(), QStringLiteral("Тверская область"));
    EXPECT_EQ(again.cbCity->currentText(), QStringLiteral("Тверь"));
    EXPECT_EQ(again.cbStreet->currentText(), QStringLiteral("Советская ул."));
    EXPECT_EQ(again.edIndex->text(), QStringLiteral("170100"));
    EXPECT_EQ(again.edHouse->text(), QStringLiteral("12"));
    EXPECT_EQ(again.edCorpus->text(), QStringLiteral("2"));
    EXPECT_EQ(again.edRoom->text(), QStringLiteral("5"));
    EXPECT_EQ(again.cbPlace->currentText(), QStringLiteral("офис"));
    EXPECT_EQ(again.mmRemark->toPlainText(), QStringLiteral("вход со двора"));
    // Confirming without an edit must write back the identical string, so decoding and encoding
    // again may not change anything.
    again.btnOkClick();
    EXPECT_EQ(again._AddressStr, stored);
}

TEST_F(AddressDialog, FreeTextNeedsNoCity)
{
    TfrmAddress3bc dlg;
    // Two leading spaces and a trailing no-break space, all of which must be gone from the memo.
    dlg._AddressStr = QStringLiteral("  до востребования\u00A0");
    dlg.Prepare();
    EXPECT_EQ(dlg.Pages->currentIndex(), 1);
    EXPECT_EQ(dlg.mmOffice->toPlainText(), QStringLiteral("до востребования"));
    // In the next test OK refuses this same region for want of a city. Here the free text is the
    // address, so no exception may come.
    Choose(dlg.cbRegion, QStringLiteral("Пустая область"));
    dlg.btnOkClick();
    TAddress a;
    TbvxAddress::Decode(dlg._AddressStr, a);
    EXPECT_EQ(a.NonStdAddr, QStringLiteral("до востребования"));
}

// One dialog goes through all the steps, so each one starts from the choices the step before left.
TEST_F(AddressDialog, ARegionWithoutCitiesAndTheInputErrors)
{
    TfrmAddress3bc dlg;
    dlg.Prepare();
    Choose(dlg.cbRegion, QStringLiteral("Пустая область"));
    EXPECT_EQ(dlg.cbCity->currentText(), QStringLiteral("(нет городов)"));
    EXPECT_FALSE(dlg.cbCity->isEnabled());
    EXPECT_EQ(dlg.cbStreet->currentText(), QStringLiteral("(нет улиц)"));
    EXPECT_FALSE(dlg.cbStreet->isEnabled());
    // OK reports an input error by throwing. If it does not throw, FAIL ends the test at once.
    try {
        dlg.btnOkClick();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Укажите город"));
    }
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // Set after Prepare, so the dialog must not fix the requirement when it opens.
    services.Schema.GlobalParams.insert(QStringLiteral("req.address.house"), QStringLiteral("1"));
    Choose(dlg.cbRegion, QStringLiteral("Московская область"));
    Choose(dlg.cbCity, QStringLiteral("Химки"));
    // City 261 has no streets, yet the error expected below is about the house.
    EXPECT_EQ(dlg.cbStreet->currentText(), QStringLiteral("(нет улиц)"));
    try {
        dlg.btnOkClick();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Укажите дом"));
    }

    // The postcode takes digits only.
    for (const QString &t : {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("2")}) {
        // The key code is 0 and only the text is set, so the filter has to judge the text. Of "1",
        // "x" and "2" the field keeps "12".
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, t);
        QApplication::sendEvent(dlg.edIndex, &k);
    }
    EXPECT_EQ(dlg.edIndex->text(), QStringLiteral("12"));
}

TEST_F(AddressDialog, ViewOnly)
{
    TfrmAddress3bc first;
    first.Prepare();
    first.edHouse->setText(QStringLiteral("1"));
    first.btnOkClick();
    const QString stored = first._AddressStr;

    TfrmAddress3bc dlg;
    dlg._AddressStr = stored;
    dlg._ReadOnly = true;
    dlg._CanClear = true;
    dlg.Prepare();
    // The list type is spelled out because the widgets are of different classes and no common type
    // could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{dlg.edIndex, dlg.cbRegion, dlg.cbCity, dlg.cbStreet,
                                                       dlg.edHouse, dlg.edRoom, dlg.cbPlace})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(dlg.mmRemark->isReadOnly());
    // View mode wins over _CanClear. isHidden is asked because the dialog is never shown, and
    // isVisible would be false for any of its children.
    EXPECT_TRUE(dlg.btClear->isHidden());
    EXPECT_FALSE(dlg.btNewCity->isEnabled());
    dlg.btnOkClick();
    EXPECT_EQ(dlg._AddressStr, stored);
}

TEST_F(AddressDialog, AddressWrapperShowsTheNullCaptionOnALabel)
{
    TbuDataContainer *clients = db.CreateContainer(QStringLiteral("clients"), QString());
    TbuField *addr = clients->CreateField(QStringLiteral("address"), fkData, ftuString);
    addr->SetFormat(QStringLiteral("C, S"));
    TWrapperList list(clients);
    QWidget form;
    auto *lbl = new QLabel(&form);
    auto *ed = new QLineEdit(&form);
    auto *bt = new QPushButton(&form);
    list.CreateAddressWrapper(QStringLiteral("address"), lbl, nullptr, nullptr);
    auto *w = list.CreateAddressWrapper(QStringLiteral("address"), ed, nullptr, bt);
    TbuRecord r = clients->UserInsert();
    list.LoadValues(r);
    // For a null address the label shows the caption as its text, while the edit stays empty and
    // carries it in the tooltip.
    EXPECT_EQ(lbl->text(), QStringLiteral("( не указан )"));
    EXPECT_EQ(ed->text(), QString());
    EXPECT_EQ(ed->toolTip(), QStringLiteral("( не указан )"));
    EXPECT_EQ(bt->toolTip(), QStringLiteral("Редактировать адрес"));
    // The button's hint must follow the mode at once, without loading the values again.
    w->SetIsReadOnly(true);
    EXPECT_EQ(bt->toolTip(), QStringLiteral("Просмотреть адрес"));
    // Drops the record begun by UserInsert, so that no insert is pending when the database goes.
    clients->UserCancel();
}

TEST_F(AddressDialog, AddressDialogShot)
{
    TfrmAddress3bc dlg;
    dlg._AddressStr = QString();
    dlg._CanClear = true;
    // Prepare is not called here: the street chosen next must be in the list through show alone.
    dlg.show();
    Choose(dlg.cbStreet, QStringLiteral("Тверская ул."));
    dlg.edIndex->setText(QStringLiteral("125009"));
    dlg.edHouse->setText(QStringLiteral("7"));
    dlg.edCorpus->setText(QStringLiteral("1"));
    dlg.edRoom->setText(QStringLiteral("42"));
    Choose(dlg.cbPlace, QStringLiteral("квартира"));
    dlg.mmRemark->setPlainText(QStringLiteral("домофон 42"));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("address_dialog"));
    EXPECT_TRUE(dlg.isVisible());
}
