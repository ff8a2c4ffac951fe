// The zone and destination code cards over the demo scheme "Москва и область": what a child may
// not change, a save from the manager showing in its list, a duplicate answered "no" giving way
// to the duplicate codes, the duplicate questions, the code search's active date, the code card's
// change history, and shots of both cards.
#include "zones/zone_cards.h"
#include "zones/zpc_man.h"

#include "client_objects_dm.h"

#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "session/session.h"
#include "ui/period_selector.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QValidator>

namespace {

// Walks the tree from top to bottom, nested rows included, so a child's text follows its parent's
// in the result.
QStringList Column(QTreeWidget *T, int C)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        out << (*it)->text(C);
    return out;
}

// The fixture's own code undoes no database change, and the administrator row stays too. A test
// that alters demo rows which others read has to put them back itself.
class ZoneCardsGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The server checks the rights of the cards' login itself: that login is an administrator.
        bvxtest::exec(bvxtest::connectTestDb().get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // Started only after the insert above, so the session finds its login among the personnel.
        // The "not exists" there keeps later tests from adding a second row.
        objtest::StartDM();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its own close(), so manager windows may still be
        // open here. The list is a copy, and closing while looping over it does no harm.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmZPCMan *>(w))
                w->close();
        // WA_DeleteOnClose only posts a deferred delete, and no event loop runs here to handle it.
        // Sending it by hand destroys the windows before StopDM ends the session whose connection
        // they were given.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objtest::StopDM();
    }
    // Deleted with the fixture object, so the directory outlives TearDown and the session that
    // uses it.
    QTemporaryDir home;
};

// The history page's rows for all time: field caption = old value -> new value.
QStringList HistoryRows(TframeChangeInfo *Frame)
{
    Frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    Frame->Open();
    Frame->Refresh();
    TbuDataContainer *h = Frame->Container();
    QStringList out;
    // An empty old value leaves nothing between the equals sign and the arrow: a length set for
    // the first time reads "Макс. длина номера=->11".
    for (TbuRecord r : *h->Records())
        out << h->FieldByName(u"field_name_out")->AsString(r) + u'=' + h->FieldByName(u"pre_value_out")->AsString(r)
                + u"->"_qs + h->FieldByName(u"new_value_out")->AsString(r);
    return out;
}

} // namespace

TEST_F(ZoneCardsGui, AChildKeepsWhatItsParentFixes)
{
    TfrmZone child(CurrentDBConnection(), 4502, 0, 0);
    EXPECT_EQ(child.edName->text(), u"Москва"_qs);
    EXPECT_FALSE(child.cmbZoneGroup->isEnabled());
    EXPECT_FALSE(child.cmbCallType->isEnabled());
    EXPECT_FALSE(child.cmbSource->isEnabled()); // the parent has a source
    // Fatal, because item(0) on an empty list is null and the next line would dereference it.
    ASSERT_EQ(child.lbParents->count(), 1);
    EXPECT_EQ(child.lbParents->item(0)->text(), u"• Россия"_qs);
    EXPECT_EQ(child.lbChangeParent->text(), u"Изменить"_qs);
    // A new root zone: made root without a question, its scheme chosen here.
    TfrmZone fresh(CurrentDBConnection(), 0, 4201, 4501);
    // Id 0 opens the card for a new zone. The handler turns any question into a failure and
    // answers no.
    fresh.Hands.OnQuestion = [](const QString &) -> bool { ADD_FAILURE() << "asked"; return false; };
    // Dropping the parent also lifts what it fixed: scheme and call type can be chosen again, and
    // the link offers to choose a parent instead of changing one.
    fresh.MakeRoot();
    EXPECT_EQ(fresh.lbParents->count(), 0);
    EXPECT_TRUE(fresh.cmbZoneGroup->isEnabled());
    EXPECT_TRUE(fresh.cmbCallType->isEnabled());
    EXPECT_EQ(fresh.lbChangeParent->text(), u"Выбрать"_qs);

    // The field holds only the code's own part, 7. The label before it shows the parent's full
    // code, 7495, so the whole code is 74957.
    TfrmPhoneCode code(CurrentDBConnection(), 4503, 0);
    EXPECT_EQ(code.lblParentCode->text(), u"7495"_qs);
    EXPECT_EQ(code.edCode->text(), u"7"_qs);
    EXPECT_FALSE(code.cmbCallType->isEnabled());
    EXPECT_FALSE(code.cmbGrid->isEnabled());
    EXPECT_EQ(code.lbParents->count(), 2);
    // Each level down is indented further: the direct parent stands second, after three spaces.
    EXPECT_EQ(code.lbParents->item(1)->text(), u"   • Москва [495]"_qs);
    // Codes take printable Latin characters only.
    for (const auto &[text, ok] : {std::pair{u"7495#*"_qs, true}, std::pair{u"74я"_qs, false}, std::pair{u"7\t4"_qs, false}}) {
        // validate() takes both arguments by reference and may change them, hence the copy and the
        // position variable.
        QString t = text;
        int pos = 0;
        // Intermediate counts as accepted too; only Invalid stops the typing. The Cyrillic letter
        // and the tab are the two refused cases.
        EXPECT_EQ(code.edCode->validator()->validate(t, pos) != QValidator::Invalid, ok) << text.toStdString();
    }
}

TEST_F(ZoneCardsGui, ACardSavedFromTheManagerShowsInItsList)
{
    // On the heap because closing the window deletes it; w must not be used after close().
    auto *w = new TfrmZPCMan(mmZones, CurrentDBConnection());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(u"Москва и область"_qs));
    ASSERT_TRUE(w->GoToId(4503));
    QString error;
    w->OnError = [&](const QString &M) { error = M; };
    const auto rename = [&](const QString &Name) {
        // The handler takes the place of the modal dialog: it gets the card the manager built, and
        // its result is the dialog's answer. Name is captured by value because the handler stays
        // in the window after rename has returned.
        w->OnDialog = [&, Name](QDialog *D) {
            auto *card = qobject_cast<TfrmZone *>(D);
            EXPECT_TRUE(card);
            card->edName->setText(Name);
            return card && card->Save();
        };
        w->EditCurrent();
    };
    rename(u"Петербург"_qs);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The test refreshes nothing itself: the manager has to reload its list after an accepted
    // card, and the current row has to stay on the same zone.
    EXPECT_TRUE(Column(w->tvMaster, 0).contains(u"Петербург"_qs));
    EXPECT_EQ(w->CurrentMasterId(), 4503);
    // A refused save keeps the card and says why.
    w->OnDialog = [&](QDialog *D) {
        auto *card = qobject_cast<TfrmZone *>(D);
        // A name of blanks only counts as no name.
        card->edName->setText(u"  "_qs);
        EXPECT_FALSE(card->Save());
        return false;
    };
    w->EditCurrent();
    // Save() itself only returns false; the reason is read from what reached the window's OnError.
    EXPECT_TRUE(error.contains(u"Не задано наименование зоны"_qs)) << error.toStdString();
    rename(u"Санкт-Петербург"_qs);
    w->close();
}

TEST_F(ZoneCardsGui, ANoToADuplicateShowsTheDuplicateCodes)
{
    auto *w = new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->edSearch->setText(u"7812\\"_qs);
    w->chkParents->setChecked(false);
    w->chkChildren->setChecked(false);
    w->RefreshMaster();
    ASSERT_TRUE(w->GoToId(4504));
    QString asked;
    w->OnDialog = [&](QDialog *D) {
        auto *card = qobject_cast<TfrmPhoneCode *>(D);
        EXPECT_TRUE(card);
        // Answers no and keeps the text, so that the wording can be checked after the card is
        // gone.
        card->Hands.OnQuestion = [&](const QString &Q) { asked = Q; return false; };
        // The code's full form is 7812. With 495 as its own part it would become 7495, which code
        // 4502 already has.
        card->edCode->setText(u"495"_qs);
        EXPECT_FALSE(card->Save());
        // Only the other code is listed, not the edited one.
        EXPECT_EQ(card->DupPhoneCodeIDs(), QList<qint64>{4502});
        return false;
    };
    w->EditCurrent();
    EXPECT_TRUE(asked.startsWith(u"Такой код направления уже существует, продолжить?"_qs)) << asked.toStdString();
    // The list now shows both sides of the clash. The edited code still reads 7812 because nothing
    // was saved.
    EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"7495"_qs, u"7812"_qs}));
    w->close();
}

// Needs no fixture: the question is built from plain values, without a session or database.
TEST(CodeDuplicateQuestion, OwnCodeFirstThenAtMostTenChangedChildren)
{
    TCodeCard c;
    c.Id = 1;
    c.FullCode = u"7495"_qs;
    bool own = false;
    // The first row carries the card's own id, which makes it the code's own duplicate; row 3 is a
    // changed child. With both present the question opens with the own code and sets the flag.
    EXPECT_TRUE(CodeDuplicateQuestion(c, {{1, u"7495"_qs, {1, 2}}, {3, u"74951"_qs, {3, 4}}}, own).startsWith(
        u"Такой код направления уже существует"_qs));
    EXPECT_TRUE(own);
    QList<TCodeDuplicate> kids;
    // Twelve children, two above the limit, with full codes 74950 to 749511.
    for (int i = 0; i < 12; ++i)
        kids.append({10 + i, u"7495"_qs + QString::number(i), {10 + i, 100 + i}});
    const QString q = CodeDuplicateQuestion(c, kids, own);
    // The flag was true after the call before, so the function has to write it in both cases, not
    // only set it.
    EXPECT_FALSE(own);
    // 74959 is the tenth and last one listed; 749510, the eleventh, gives way to the line of dots.
    EXPECT_TRUE(q.contains(u"\r\n74959"_qs));
    EXPECT_FALSE(q.contains(u"749510"_qs));
    EXPECT_TRUE(q.contains(u"\r\n...\r\n\r\nПродолжить?"_qs)) << q.toStdString();
    // A child row with the code's own full code in another case is no change of a child.
    EXPECT_TRUE(CodeDuplicateQuestion(c, {{5, u"7495"_qs, {5, 6}}}, own).isEmpty());
}

TEST_F(ZoneCardsGui, TheCodesPlaceNarrowsRegionsAndCitiesAndIsSavedWithTheCode)
{
    const auto items = [](QComboBox *C) {
        QStringList l;
        for (int i = 0; i < C->count(); ++i)
            l << C->itemText(i);
        return l;
    };
    {
        TfrmPhoneCode card(CurrentDBConnection(), 4503, 0);
        EXPECT_EQ(card.cbCountry->currentText(), QString()) << "no place yet";
        EXPECT_EQ(card.cbRegion->count(), 1) << "no country: the empty choice only";
        // Choosing the country fills the regions and the cities at once, through the combo's
        // change signal.
        card.cbCountry->setCurrentIndex(card.cbCountry->findText(u"Россия"_qs));
        // The country's cities while no region is chosen; the region's once it is.
        EXPECT_TRUE(items(card.edCity).contains(u"г. Москва"_qs) || items(card.edCity).contains(u"Москва"_qs))
            << items(card.edCity).join(u'|').toStdString();
        card.cbRegion->setCurrentIndex(card.cbRegion->findText(u"Московская обл."_qs));
        // Read only now, because choosing the region has just replaced the list of cities.
        const QStringList regionCities = items(card.edCity);
        EXPECT_FALSE(regionCities.join(u'|').contains(u"Москва"_qs)) << regionCities.join(u'|').toStdString();
        // Matched by part of the text, since an entry may carry a prefix such as "г. ". Index 0 is
        // the empty choice, so a real hit is above 0.
        const int podolsk = card.edCity->findText(u"Подольск"_qs, Qt::MatchContains);
        ASSERT_GT(podolsk, 0) << regionCities.join(u'|').toStdString();
        card.edCity->setCurrentIndex(podolsk);
        ASSERT_TRUE(card.Save());
    }
    auto c = bvxtest::connectTestDb();
    // concat_ws leaves out nulls together with their slash, so three numbers appear only when
    // country, region and city are all stored.
    EXPECT_EQ(bvxtest::scalar(c.get(), "select concat_ws('/', country_id, region_id, city_id) from phone_codes where phone_code_id = 4503"),
              "643/50/4352");
    {
        // The card comes back with the place; another country's change clears region and city.
        TfrmPhoneCode card(CurrentDBConnection(), 4503, 0);
        EXPECT_EQ(card.cbRegion->currentText(), u"Московская обл."_qs);
        EXPECT_TRUE(card.edCity->currentText().contains(u"Подольск"_qs));
        // Index 0 is the empty choice. Region and city depend on the country, so both fall back to
        // their empty choice as well.
        card.cbCountry->setCurrentIndex(0);
        EXPECT_EQ(card.cbRegion->currentIndex(), 0);
        EXPECT_EQ(card.edCity->count(), 1);
        // Also puts the code back without a place, which the start of this test expects.
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(bvxtest::scalar(c.get(), "select concat_ws('/', country_id, region_id, city_id) from phone_codes where phone_code_id = 4503"),
              "");
}

TEST_F(ZoneCardsGui, ZoneCardShot)
{
    TfrmZone card(CurrentDBConnection(), 4502, 0, 0);
    card.show();
    // Lets the layout and painting finish before the shot is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&card, u"zone_card"_qs);
}

TEST_F(ZoneCardsGui, PhoneCodeCardShot)
{
    TfrmPhoneCode card(CurrentDBConnection(), 4503, 0);
    // Set in the fields only; the card is not saved, so the database keeps its values.
    card.edMaxLen->setValue(11);
    card.edMinLen->setValue(11);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, u"phone_code_card"_qs);
}

// A saved code's card shows who changed it and what changed, with the card's captions and the
// names of looked-up values; a parent's new code shows in its sub-code's history as the new full
// code the database built. A new code has no such page.
TEST_F(ZoneCardsGui, ACodesCardShowsItsChangeHistoryShot)
{
    auto su = bvxtest::connectTestDb();
    const std::string parent = bvxtest::scalar(su.get(), "select par_phone_code_id from phone_codes where phone_code_id = 4503");
    // The test writes 495 back at the end, so it must not go on if the parent has another code.
    ASSERT_EQ(bvxtest::scalar(su.get(), "select phone_code from phone_codes where phone_code_id = " + parent), "495");
    const std::string source = bvxtest::scalar(su.get(), "select source_id from phone_codes where phone_code_id = " + parent);
    const std::string other = bvxtest::scalar(su.get(), "select min(source_id) from sources where source_id <> " + source);
    {
        TfrmPhoneCode card(CurrentDBConnection(), 4503, 0);
        card.edName->setText(u"Москва (центр)"_qs);
        card.edMaxLen->setValue(11);
        ASSERT_TRUE(card.Save());
    }
    // The parent's new code and source reach the sub-code in the database, and its history.
    bvxtest::exec(su.get(), "update phone_codes set phone_code = '499', source_id = " + other + " where phone_code_id = " + parent);
    // The history shows names, not ids, so the expected row is built from the names of both
    // sources.
    const QString sourceChange = QString::fromStdString(bvxtest::scalar(
        su.get(), "select concat('Источник=', o.name, '->', n.name) from sources o, sources n where o.source_id = " + source
                      + " and n.source_id = " + other));
    {
        TfrmPhoneCode card(CurrentDBConnection(), 4503, 0);
        TframeChangeInfo *h = card.History();
        ASSERT_TRUE(h);
        EXPECT_EQ(card.Pages->tabText(card.Pages->count() - 1), u"Протокол"_qs);
        const QStringList rows = HistoryRows(h);
        const std::string all = rows.join(u" | "_qs).toStdString();
        EXPECT_TRUE(rows.contains(u"Направление=Москва, центр->Москва (центр)"_qs)) << all;
        EXPECT_TRUE(rows.contains(u"Макс. длина номера=->11"_qs)) << all;
        // Only the middle part changed, in the parent: 7+495+7 becomes 7+499+7.
        EXPECT_TRUE(rows.contains(u"Код направления=74957->74997"_qs)) << all;
        EXPECT_TRUE(rows.contains(sourceChange)) << all << " / " << sourceChange.toStdString();
        // The surname comes from the personnel row that SetUp adds for the session's login.
        EXPECT_TRUE(h->edChanger->text().contains(u"Тестов"_qs)) << h->edChanger->text().toStdString();
        card.Pages->setCurrentIndex(card.Pages->count() - 1);
        card.resize(760, 520);
        card.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&card, u"phone_code_card_history"_qs);
        card.reject();
    }
    bvxtest::exec(su.get(), "update phone_codes set phone_code = '495', source_id = " + source + " where phone_code_id = " + parent);
    // Id 0 with a parent's id: a new sub-code, not yet stored.
    TfrmPhoneCode fresh(CurrentDBConnection(), 0, std::stoll(parent));
    EXPECT_FALSE(fresh.History()) << "a new code has no history yet";
    EXPECT_EQ(fresh.Pages->count(), 2);
}

TEST_F(ZoneCardsGui, TheCodeSearchTakesTheActiveDateAsItsOwnArgument)
{
    auto su = bvxtest::connectTestDb();
    // The end date is the code's last valid day: it is found on 30 June and no longer on 1 July.
    bvxtest::exec(su.get(), "update phone_codes set end_dt = '2026-06-30' where phone_code_id = 4505");
    auto *w = new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->chkParents->setChecked(false);
    w->chkChildren->setChecked(false);
    w->edSearch->setText(u"7916\\"_qs);
    w->RefreshMaster();
    EXPECT_TRUE(w->GoToId(4505));
    EXPECT_FALSE(w->edActiveDate->isEnabled());
    // Set while the filter is still off, so ticking the box already searches with 1 July.
    w->edActiveDate->setDate(QDate(2026, 7, 1));
    w->chkActiveOnly->setChecked(true);
    EXPECT_TRUE(w->edActiveDate->isEnabled());
    EXPECT_FALSE(w->GoToId(4505));
    w->edActiveDate->setDate(QDate(2026, 6, 30));
    // Found again without a call of RefreshMaster: a change of the date alone repeats the search.
    EXPECT_TRUE(w->GoToId(4505));
    // Another window of the same session searches without the date.
    auto *other = new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection());
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->edSearch->setText(u"7916\\"_qs);
    // Moved to 1 July just before the other window searches. A date shared through the session
    // would hide the code there too.
    w->edActiveDate->setDate(QDate(2026, 7, 1));
    other->RefreshMaster();
    EXPECT_FALSE(w->GoToId(4505));
    EXPECT_TRUE(other->GoToId(4505));
    other->close();
    w->close();
    // Other tests use the same demo rows, so the code gets its open end back.
    bvxtest::exec(su.get(), "update phone_codes set end_dt = null where phone_code_id = 4505");
}
