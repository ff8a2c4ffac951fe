// The service group card over the test database: a new group and an edit with their checks, the
// class rules, the parent choices, one transaction per OK (a failed save writes nothing and keeps
// the card open), the outer parent groups with their period rule, and the package propagation.
#include "srv_group_fixture.h"

#include "contracts/outer_srv_groups.h"
#include "contracts/service_groups_frame.h"
#include "contracts/srv_group_card.h"
#include "packages/srv_group_packages.h"
#include "packages/tariff_options.h"

#include "containers/container_buffer.h"

#include "ground/exceptions.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace sgtest;

namespace {

// The result is sorted, so a test can compare a whole list without depending on the order the card
// fills its combo box in. Entries that are blank after trimming are dropped, which keeps an empty
// "nothing chosen" row out of the comparison.
QStringList Items(QComboBox *C)
{
    QStringList out;
    for (int i = 0; i < C->count(); ++i)
        if (!C->itemText(i).trimmed().isEmpty())
            out << C->itemText(i);
    out.sort();
    return out;
}

// Unlike Items, this keeps the list's own order and the leading spaces, because the card shows the
// depth of the group tree through them.
QStringList Lines(QListWidget *L)
{
    QStringList out;
    for (int i = 0; i < L->count(); ++i)
        out << L->item(i)->text();
    return out;
}

// The pending insert or edit lives in the shared groups container and not in the card, so
// destroying a card does not end it. A test that opens a second card therefore calls
// groups->UserCancel() before the next UserInsert or UserEdit.
class SrvGroupCard : public SrvGroupsTest
{
protected:
    // A card over a pending insert of a group of the contract (a sub-group of Parent).
    std::unique_ptr<TfrmServiceGroup> NewCard(qint64 Contract, qint64 Parent = 0)
    {
        // The insert is started and its contract filled in before the card is built, because the
        // card is given just the container and has to find the contract in the pending record. A
        // Parent of 0 leaves the inner parent field untouched.
        TbuRecord r = groups->UserInsert();
        groups->FieldByName(u"contract_id"_qs)->SetAsInt64(r, Contract);
        if (Parent > 0)
            groups->FieldByName(u"inner_par_service_group_id"_qs)->SetAsInt64(r, Parent);
        auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
        card->show();
        // Runs the queued show and layout events, so that visibility, enabled states and filled
        // lists can be checked right after the helper returns.
        QApplication::processEvents();
        return card;
    }
    std::unique_ptr<TfrmServiceGroup> EditCard(qint64 Id)
    {
        // The edit has to be pending before the constructor runs: the card receives no id, it
        // works on whatever record the container is editing.
        groups->UserEdit(Group(Id));
        auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
        card->show();
        QApplication::processEvents();
        return card;
    }
    // Plays a user's choice in a combo box. Qt emits activated for user actions but not for
    // setCurrentIndex, so the signal is emitted by hand; without it the card's reaction to a
    // choice would not run. A failed ASSERT_GE leaves this helper and not the calling test, which
    // then goes on with the old choice.
    void Choose(QComboBox *C, const QString &Text)
    {
        const int i = C->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        C->setCurrentIndex(i);
        emit C->activated(i);
    }
};

TEST_F(SrvGroupCard, ANewGroupIsSavedWithItsSequenceIdInOneCommit)
{
    auto card = NewCard(9301);
    EXPECT_EQ(card->PageControl->currentWidget(), card->tsMain);
    EXPECT_FALSE(card->pnlDepSrvGroup->isVisible()) << "no agent parent on a new group";
    EXPECT_EQ(card->edBegin->date(), QDate::currentDate()) << "the work date";
    // SaveData is called directly instead of through the OK button, so the exception reaches the
    // test. The count after it is still the 2 groups that contract 9301 started with.
    EXPECT_THROW(card->SaveData(), EFieldRequired) << "no class, no name";
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9301"), "2");
    Choose(card->cbSrvClass, u"Телефония"_qs);
    EXPECT_EQ(card->edName->text(), u"Телефония"_qs) << "an empty name takes the class's name";
    card->SaveData();
    const qint64 id = card->ServiceGroupID();
    EXPECT_GT(id, 0);
    // No transaction may stay open after a successful save. The query that follows then finds the
    // row with the class stored as its code, T for Телефония.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select name || '/' || service_class || '/' || contract_id from service_groups where service_group_id = "
                + std::to_string(id)),
              "Телефония/T/9301");
    EXPECT_NE(card->ResultRecord(), nullptr);
}

TEST_F(SrvGroupCard, TheContractsActivityTypeLimitsTheClassesAndARenameFollowsTheClass)
{
    {
        auto card = NewCard(9301);
        EXPECT_TRUE(Items(card->cbSrvClass).contains(u"Прочее"_qs)) << "no activity type: every class";
    }
    // The first card is gone by now, but its insert is still pending in the container and would
    // get in the way of the UserInsert in the next NewCard.
    groups->UserCancel();
    auto card = NewCard(9302);
    EXPECT_EQ(Items(card->cbSrvClass), (QStringList{u"Интернет"_qs, u"Телефония"_qs}));
    // Two choices in a row are needed. The first fills the empty name with Телефония; at the
    // second the name still equals the old class's name, so it is replaced by Интернет. Further
    // down the name is Мой порт, which equals no class name, and the same kind of choice leaves it
    // alone.
    Choose(card->cbSrvClass, u"Телефония"_qs);
    Choose(card->cbSrvClass, u"Интернет"_qs);
    EXPECT_EQ(card->edName->text(), u"Интернет"_qs) << "the old class's name follows the class";
    // The types are collected while Интернет is the chosen class, so the list must hold Сетевая
    // and must not hold Офисная.
    QStringList types;
    for (int i = 0; i < card->cbSrvGroupType->count(); ++i)
        types << card->cbSrvGroupType->itemText(i);
    EXPECT_TRUE(types.contains(u"Сетевая"_qs));
    EXPECT_FALSE(types.contains(u"Офисная"_qs)) << "group types of another class are not offered";
    card->edName->setText(u"Мой порт"_qs);
    Choose(card->cbSrvClass, u"Телефония"_qs);
    EXPECT_EQ(card->edName->text(), u"Мой порт"_qs) << "a typed name stays";
}

TEST_F(SrvGroupCard, AGroupWithServicesKeepsItsClass)
{
    auto withServices = EditCard(9301);
    EXPECT_FALSE(withServices->cbSrvClass->isEnabled());
    // The card goes first and the edit is cancelled after it, so no card is left working on a
    // record whose edit has ended.
    withServices.reset();
    groups->UserCancel();
    auto without = EditCard(9302);
    EXPECT_TRUE(without->cbSrvClass->isEnabled());
    // Each level of the tree adds two spaces before the bullet: the contract group СГ-1, then the
    // contract Г-1, then the parent group Офис. An edited group's own name is not part of the
    // path.
    EXPECT_EQ(Lines(without->lbxDepInnerSrvGroup), (QStringList{u"• СГ-1"_qs, u"  • Г-1"_qs, u"    • Офис"_qs}));
}

TEST_F(SrvGroupCard, AnInnerParentMayNotBeTheGroupItselfOrOneOfItsDescendants)
{
    // A null error means the choice is accepted. Group 9302 is a sub-group of 9301, so choosing
    // 9302 as the parent of 9301 would close a circle, while 9301 as the parent of 9302 just
    // repeats the present link. Id 9999 is not among the loaded groups and is accepted as it is.
    struct Case { const char *name; qint64 edited, chosen; const char *error; };
    const Case cases[] = {
        {"the group itself", 9301, 9301, "Родительская группа не может ссылаться сама на себя"},
        {"its sub-group", 9301, 9302, "Нельзя выбрать дочернюю ГУ в качестве родительской"},
        {"a group outside the loaded ones", 9302, 9999, nullptr},
        {"its own parent", 9302, 9301, nullptr},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto card = EditCard(row.edited);
        // Answers the selection the button asks for with row.chosen and records the request in
        // Seen. It has to exist before the click and lives for one row, so each row sees exactly
        // one request.
        Choice choice({row.chosen});
        if (row.error) {
            try {
                card->btSelectParentServiceGroupClick();
                ADD_FAILURE() << "accepted";
            } catch (const EbvxException &e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(row.error));
            }
        } else {
            card->btSelectParentServiceGroupClick();
            // An accepted parent goes into the new values of the pending record. Nothing is saved
            // here, and the UserCancel at the end of the row drops it again.
            EXPECT_EQ(groups->FieldByName(u"inner_par_service_group_id"_qs)->AsInt64(groups->UserNewRecord()), row.chosen);
        }
        ASSERT_EQ(choice.Seen.size(), 1);
        // The condition names the contract and nothing else, so it does not keep the edited group
        // or its sub-groups out of the choice. That is why the card has to check the chosen id
        // afterwards.
        EXPECT_EQ(choice.Seen[0].ExtraCondition, u"sg.contract_id = 9301"_qs) << "groups of the same contract";
        card.reset();
        groups->UserCancel();
    }
}

TEST_F(SrvGroupCard, ZoneSchemesForPhoneCodesMakeTheSchemeRequired)
{
    // The parameter is set before the card is built, since the list of schemes is expected to come
    // up already without its "any" entry. It is emptied again at the end of the test.
    Param("use_zone_groups_for_ph_codes", "1");
    auto card = NewCard(9301);
    Choose(card->cbSrvClass, u"Телефония"_qs);
    for (int i = 0; i < card->cbZoneGroup->count(); ++i)
        EXPECT_NE(card->cbZoneGroup->itemText(i), u"( любая )"_qs);
    // Index -1 means no scheme is chosen. Class and name were filled by Choose above, so of the
    // fields this test knows to be required just the scheme is left to raise EFieldRequired.
    card->cbZoneGroup->setCurrentIndex(-1);
    EXPECT_THROW(card->SaveData(), EFieldRequired);
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9301"), "2");
    Param("use_zone_groups_for_ph_codes", "");
}

TEST_F(SrvGroupCard, AFailingSaveWritesNothingAndKeepsTheCardOpenInItsMode)
{
    // The edit combines a harmless change, the name, with dates the database refuses. If the save
    // were not undone as a whole, the new name would be the trace it leaves.
    auto card = EditCard(9302);
    card->edName->setText(u"Склад-2"_qs);
    // The database refuses the group: it would end before it begins.
    card->edBegin->setDate(QDate(2026, 5, 1));
    card->edEnd->setDate(QDate(2026, 4, 1));
    {
        // Setting an end date makes the card ask about closing the child groups. The answer is OK,
        // so the save goes past the question and fails at the database, which is the path under
        // test.
        Answers a({mrOk});
        EXPECT_ANY_THROW(card->SaveData());
        ASSERT_FALSE(a.Texts.isEmpty());
        EXPECT_TRUE(a.Texts[0].startsWith(u"Будут закрыты все дочерние группы услуг"_qs)) << a.Texts[0].toStdString();
    }
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 9302"), "Склад");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // A failed save must leave the container in edit mode. Otherwise the card would still be open
    // with no pending record behind it, and a second OK would have nothing to save.
    EXPECT_EQ(groups->UserEditMode(), uemEdit) << "still editing";
    // Closed through OK, the failure keeps the card open; Cancel then closes it.
    Answers a({mrOk});
    // ShowModal blocks in its own event loop, so the clicks are queued before it is called. The
    // first timer fires inside that loop and clicks OK, whose save fails again. The second timer
    // is set after that click has returned, so Cancel reaches a card that has stayed open.
    QTimer::singleShot(0, card.get(), [&] {
        card->btnOk->click();
        QTimer::singleShot(0, card.get(), [&] { card->btnCancel->click(); });
    });
    // EditCard has already shown the card as an ordinary window. It is hidden first so that
    // ShowModal opens it anew as a modal one.
    card->hide();
    // The result tells which button ended the card: had OK closed it in spite of the failure, mrOk
    // would come back here.
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_EQ(groups->UserEditMode(), uemNone);
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 9302"), "Склад");
}

// An option deleted on the card's options page is the card's work: another session does not see
// it before OK, Cancel takes it back, OK commits it with the group.
TEST_F(SrvGroupCard, AnOptionDeletedOnTheCardGoesWithTheCardsOkOrCancel)
{
    // The same delete runs before the inserts and at the end of the test, so a wire left behind by
    // an interrupted run does not collide with the fixed id 9391. The lookup rows are shared and
    // use "on conflict do nothing" instead.
    const std::string drop = "delete from client_wires where wire_id = 9391;";
    Sql(drop + "insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;"
               "insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;"
               "insert into sources (source_id, name, service_class) values (9391, 'АТС-опции', 'T') on conflict do nothing;"
               "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) "
               "values (9391, 9301, '4959391', 9391, '9', '9');"
               "insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) values (9391, 9303, '2026-01-01')");
    const std::string left = "select count(*) from client_wire_opt_packages where wire_id = 9391";
    // Cancel has to come first. It leaves the option in the database, so the OK pass finds it
    // again and can delete it; the other way round the second pass would start with an empty page.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        auto card = EditCard(9301);
        ASSERT_TRUE(card->IsPageShown(card->tsTarPackOptions));
        card->PageControl->setCurrentWidget(card->tsTarPackOptions);
        QApplication::processEvents();
        ASSERT_NE(card->frameSGPackOptions, nullptr);
        // Exactly one option is expected at the start of both passes. In the second pass this also
        // proves that the Cancel of the first one brought the row back.
        ASSERT_EQ(card->frameSGPackOptions->Options().size(), 1);
        EXPECT_EQ(card->frameSGPackOptions->Options()[0].Name, u"Опция"_qs);
        card->frameSGPackOptions->SetCurrentRow(0);
        card->frameSGPackOptions->DeleteCurrent();
        EXPECT_TRUE(card->frameSGPackOptions->Options().isEmpty());
        // The page already shows no options, yet the database still counts 1. A frame that
        // committed its own delete would give 0 here, and Cancel could not take it back.
        EXPECT_EQ(Q(left), "1") << "not committed on its own";
        Answers a({mrOk});
        // One click is enough in this test, because either button closes the card. It is queued
        // beforehand because ShowModal does not return until the card is closed.
        QTimer::singleShot(0, card.get(), [&] { (ok ? card->btnOk : card->btnCancel)->click(); });
        card->hide();
        EXPECT_EQ(card->ShowModal(), ok ? mrOk : mrCancel);
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        EXPECT_EQ(Q(left), ok ? "0" : "1");
        groups->UserCancel();
    }
    Sql(drop);
}

// A new group whose save is undone (here the re-billing check declines it) is not shown by the
// caller's list, neither while the card stays open nor after its Cancel.
TEST_F(SrvGroupCard, ARolledBackNewGroupIsNotShown)
{
    // Taken before NewCard starts its insert, so it counts the groups the caller's list showed
    // before there was any new one.
    const int before = groups->Records()->Count();
    auto card = NewCard(9301);
    Choose(card->cbSrvClass, u"Телефония"_qs);
    card->edName->setText(u"Временная"_qs);
    card->edEnd->setDate(QDate(2026, 12, 31));
    // Makes the re-billing check decline until it is switched back below. The answer is set
    // outside the card, so it has to be restored before the test goes on.
    objtest::SetRebillAnswer(false);
    {
        Answers a({mrOk});
        EXPECT_ANY_THROW(card->SaveData());
    }
    objtest::SetRebillAnswer(true);
    EXPECT_EQ(Q("select count(*) from service_groups where name = 'Временная'"), "0");
    // The insert is still pending at this point and yet the count equals the one taken before it.
    // A larger number would mean that the saved and then undone record had been left in the list.
    EXPECT_EQ(groups->Records()->Count(), before) << "no rolled-back group stays shown";
    EXPECT_EQ(groups->UserEditMode(), uemInsert) << "the card goes on with the new group";
    Answers a({mrOk});
    QTimer::singleShot(0, card.get(), [&] { card->btnCancel->click(); });
    card->hide();
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_EQ(groups->UserEditMode(), uemNone);
    EXPECT_EQ(groups->Records()->Count(), before);
    TbuRecord found = nullptr;
    // The count alone would miss a case where the new group took the place of another record, so
    // the name is searched for as well.
    EXPECT_FALSE(groups->Locate(groups->FieldByName(u"name"_qs), QVariant(u"Временная"_qs), found));
}

TEST_F(SrvGroupCard, DecliningTheEndDateQuestionAbortsSilently)
{
    auto card = EditCard(9303);
    card->edEnd->setDate(QDate(2026, 12, 31));
    Answers a({mrCancel});
    // EAbort is the exception for a user's own "no", as opposed to an error to be reported. The
    // end date flag must stay unset, since callers would read it as a date that was really
    // changed.
    EXPECT_THROW(card->SaveData(), EAbort);
    EXPECT_FALSE(card->Results().testFlag(sgrEndDt));
    EXPECT_EQ(Q("select coalesce(end_dt::text, 'open') from service_groups where service_group_id = 9303"), "open");
    // The same card is saved again with OK as the answer. The end date typed earlier is still in
    // the field, so this also shows that declining the question loses no input.
    Answers yes({mrOk});
    card->SaveData();
    EXPECT_TRUE(card->Results().testFlag(sgrEndDt));
    EXPECT_EQ(Q("select end_dt::pg_catalog.date::text from service_groups where service_group_id = 9303"), "2026-12-31");
}

TEST_F(SrvGroupCard, WithoutThePeriodRightTheBeginDateIsOptionalOnlyWhileTheCardLives)
{
    // The period right is not granted here (its default is no).
    TbuField *begin = groups->FieldByName(u"begin_dt"_qs);
    // The required flag belongs to the container's field, which outlives the card and is shared by
    // whatever uses groups. The test first makes sure that the flag is set, or the check after the
    // card would prove nothing.
    ASSERT_TRUE(begin->Options().testFlag(ffuRequired));
    {
        auto card = EditCard(9303);
        EXPECT_FALSE(card->pnlPeriod->isVisibleTo(card.get()));
        EXPECT_FALSE(begin->Options().testFlag(ffuRequired));
        card->edName->setText(u"Филиал-2"_qs);
        // The save has to pass although the period panel is hidden. The flag is checked again
        // after the closing brace, because it is the end of the card that restores it.
        card->SaveData();
    }
    EXPECT_TRUE(begin->Options().testFlag(ffuRequired)) << "required again after the card";
}

TEST_F(SrvGroupCard, PackagesArePushedToChildServicesOnlyAfterTheirQuestion)
{
    // The package is linked before the card is opened, so that its package frame loads it as the
    // single record expected below.
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (9301, 9301, '2026-01-01')");
    auto card = EditCard(9301);
    EXPECT_TRUE(card->chbUpdateTarPackInChildGroups->isEnabled()) << "the group has a loaded sub-group";
    EXPECT_EQ(card->frameServiceGroupPackages->Buffer()->Records()->Count(), 1);
    card->chbUpdateTarPackInChildGroups->setChecked(true);
    card->chbUpdateTarPackInChildServices->setChecked(true);
    {
        // Cancelling this question does not throw: SaveData returns normally. Both boxes are
        // ticked, and the refusal holds back the copy to sub-group 9302 as well as the change of
        // the services.
        Answers a({mrCancel});
        card->SaveData();
        ASSERT_EQ(a.Texts.size(), 1);
        EXPECT_TRUE(a.Texts[0].startsWith(u"Все услуги данной группы услуг"_qs));
    }
    EXPECT_EQ(Q("select count(*) from service_group_packages where service_group_id = 9302"), "0") << "cancelled: nothing";
    EXPECT_EQ(Q("select table_id from services where service_id = 9301"), "77");
    card.reset();
    groups->UserCancel();
    // A fresh card is opened and this time just the services box is ticked. With OK as the answer,
    // sub-group 9302 receives package 9301 too, and the service's own table_id goes from 77 to
    // null.
    card = EditCard(9301);
    card->chbUpdateTarPackInChildServices->setChecked(true);
    Answers a({mrOk});
    card->SaveData();
    EXPECT_EQ(Q("select count(*) from service_group_packages where service_group_id = 9302 and tariff_package_id = 9301"), "1");
    EXPECT_EQ(Q("select coalesce(table_id::text, 'none') from services where service_id = 9301"), "none");
}

TEST_F(SrvGroupCard, TheGroupsPaneOpensTheCardForNewAndEdit)
{
    RegisterSrvGroupClasses();
    TbuDataContainer *contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
    // Loads the contracts of client 9301, because the pane is not given an id but the container
    // together with the contract's record from it.
    contracts->SQLCheckUp(true, true, u"cc.client_id = 9301"_qs);
    TbuRecord contract = nullptr;
    contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(9301), contract);
    QWidget host;
    host.resize(800, 400);
    auto *pane = new TframeSrvGroups(&host);
    TswDataFrame::PlaceOn(pane, &host);
    // The client is set before Init and Open, and the contract records are handed over before
    // Refresh, so the refresh already has the contract whose groups it should show.
    pane->SetClientId(9301);
    pane->Init();
    pane->Open();
    pane->SetContractsRecords(contracts, {contract});
    pane->Refresh();
    host.show();
    QApplication::processEvents();
    // Queues the work on a card before the action that opens it, since the action does not return
    // while the card is modal. The pane creates the card itself, so the timer looks for it among
    // the visible top-level windows. Fill is captured by value because the lambda runs after
    // cardDo has returned.
    auto cardDo = [](std::function<void(TfrmServiceGroup *)> Fill) {
        QTimer::singleShot(0, [Fill] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<TfrmServiceGroup *>(w); c && c->isVisible()) {
                    Fill(c);
                    c->btnOk->click();
                }
        });
    };
    // Makes a group current the way the pane sees it and then refreshes the actions by hand, so
    // that their enabled state can be checked at once. A failed ASSERT_NE leaves this lambda and
    // not the test.
    auto select = [&](qint64 Id) {
        TbuRecord r = nullptr;
        pane->Container()->Locate(pane->Container()->FieldByName(u"service_group_id"_qs), QVariant(Id), r);
        ASSERT_NE(r, nullptr);
        pane->SetSelectedRecordList({r});
        QApplication::processEvents();
        pane->UpdateActions();
    };
    // New: a group of the contract of the current group.
    select(9302);
    ASSERT_TRUE(pane->acNew->isEnabled());
    cardDo([this](TfrmServiceGroup *c) {
        Choose(c->cbSrvClass, u"Интернет"_qs);
        c->edName->setText(u"Из панели"_qs);
    });
    pane->acNew->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9301 and name = 'Из панели'"), "1");
    // The container must be out of insert mode before the second half of the test starts an edit
    // on it.
    EXPECT_EQ(pane->Container()->UserEditMode(), uemNone);
    // Edit: the current group.
    select(9302);
    ASSERT_TRUE(pane->acEdit->isEnabled());
    cardDo([](TfrmServiceGroup *c) { c->edName->setText(u"Склад (изм.)"_qs); });
    pane->acEdit->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 9302"), "Склад (изм.)");
    pane->Done();
}

// ---------------------------------------------------------------- outer parent groups

class OuterSrvGroups : public SrvGroupCard
{
};

TEST_F(OuterSrvGroups, ThePeriodRuleRefusesWrongAndOverlappingLinks)
{
    // Gives midnight of a day as a TDateTime. In the rows below an end of 0 stands for a link
    // without an end.
    auto d = [](int y, int m, int dd) { return QDateTimeToDateTime(QDateTime(QDate(y, m, dd), QTime(0, 0))); };
    struct Link { TDateTime b, e; };
    struct Case { const char *name; QList<Link> links; const char *error; int selected; };
    // Both ends of a period belong to it: a link ending on 1 March overlaps one starting on 1
    // March, while an end on 28 February leaves them apart. The value of selected is not looked at
    // in the accepted rows, hence the -1.
    const Case cases[] = {
        {"end before start", {{d(2026, 5, 1), d(2026, 4, 1)}}, "Диапазон дат выделенной записи указан неверно", 0},
        {"an end on the other's start overlaps", {{d(2026, 1, 1), d(2026, 3, 1)}, {d(2026, 3, 1), 0}},
         "Период действия выделенной записи пересекается с периодом [01.03.2026-]", 0},
        {"two open ends overlap", {{d(2026, 1, 1), 0}, {d(2027, 1, 1), 0}},
         "Период действия выделенной записи пересекается с периодом [01.01.2027-]", 0},
        {"an open end after the other's end", {{d(2026, 1, 1), d(2026, 2, 28)}, {d(2026, 3, 1), 0}}, nullptr, -1},
        {"apart the other way round", {{d(2026, 3, 1), 0}, {d(2026, 1, 1), d(2026, 2, 28)}}, nullptr, -1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The frame is used without a card, so the rule is tested on links that exist in memory. A
        // new frame per row keeps the links of one row out of the next.
        TframeOuterSGroups frame;
        frame.SetServiceGroupId(9301);
        frame.Init();
        bool pageShown = false;
        frame.OnShowPage = [&] { pageShown = true; };
        for (const Link &l : row.links) {
            TOuterSGLink link;
            link.ParServiceGroupId = 9304;
            link.BeginDt = l.b;
            link.EndDt = l.e;
            frame.PutLink(-1, link);
        }
        // The last link is made current on purpose. In the overlap rows that is index 1, while the
        // expected index after Check is 0: Check has to move the selection to the link it
        // complains about, and its message gives the period of the other one.
        frame.SetCurrentIndex(int(row.links.size()) - 1);
        if (!row.error) {
            EXPECT_NO_THROW(frame.Check());
            continue;
        }
        try {
            frame.Check();
            ADD_FAILURE() << "accepted";
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(row.error));
        }
        // The callback lets the owner bring the page forward before the message appears; without
        // it a refusal could speak of a selected record on a hidden page.
        EXPECT_TRUE(pageShown);
        EXPECT_EQ(frame.CurrentIndex(), row.selected);
    }
}

// A new group has no id while its links are being entered. The frame holds them until the save,
// which has to write the group first and then the links under the id it received.
TEST_F(OuterSrvGroups, ANewGroupsLinksGetItsIdWhenTheCardSavesIt)
{
    auto card = NewCard(9301);
    ASSERT_NE(card->OuterSGroups(), nullptr);
    EXPECT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsOuterSGroups)));
    EXPECT_FALSE(card->pnlDepSrvGroup->isVisibleTo(card.get())) << "outer groups replace the agent parent";
    Choose(card->cbSrvClass, u"Телефония"_qs);
    card->PageControl->setCurrentWidget(card->tsOuterSGroups);
    TframeOuterSGroups *frame = card->OuterSGroups()->Frame();
    ASSERT_TRUE(frame->Loaded());
    // The dialog takes its parent from the choice, named as client, contract and group.
    {
        TOuterSGLink l;
        l.BeginDt = QDateTimeToDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        // The dialog is not run here. Its choice button is called directly and the finished link
        // is read from it, then PutLink with index -1 adds that link to the frame as a new one.
        TfrmOuterSGroup dlg(frame, l, 0);
        Choice choice({9304});
        dlg.edSGGroupButtonClick();
        ASSERT_EQ(choice.Seen.size(), 1);
        EXPECT_EQ(choice.Seen[0].ServiceClass, QChar(u'T')) << "groups of the link's class";
        EXPECT_EQ(dlg.edSGGroup->text(), u"СГ-АГ / А-1 / Агентская"_qs);
        frame->PutLink(-1, dlg.Link());
    }
    card->SaveData();
    const std::string id = std::to_string(card->ServiceGroupID());
    EXPECT_EQ(Q("select par_service_group_id || ' ' || begin_dt::pg_catalog.date || ' ' || coalesce(end_dt::text, 'open') "
                "from outer_sgroups where service_group_id = " + id),
              "9304 2026-01-01 open");
}

TEST_F(OuterSrvGroups, AnUntouchedPageWritesNothingAndNoViewRightHidesIt)
{
    Sql("insert into outer_sgroups (service_group_id, par_service_group_id, begin_dt) values (9302, 9304, '2026-01-01')");
    {
        auto card = EditCard(9302);
        card->edName->setText(u"Склад-2"_qs);
        // The page was not opened, so its links were not loaded. The save must treat that as
        // "unchanged"; writing the empty list instead would delete the link inserted above.
        EXPECT_FALSE(TOuterSGGroupsEditor::Loaded(card->OuterSGroups()));
        card->SaveData();
        EXPECT_EQ(Q("select count(*) from outer_sgroups where service_group_id = 9302"), "1");
    }
    groups->UserCancel();
    {
        // A link dropped on the page goes when the card saves, not before.
        auto card = EditCard(9302);
        card->PageControl->setCurrentWidget(card->tsOuterSGroups);
        TframeOuterSGroups *frame = card->OuterSGroups()->Frame();
        // Opening the page is what loads the links, so the one from the database has to be there
        // before it can be deleted.
        ASSERT_EQ(frame->Links().size(), 1);
        EXPECT_EQ(frame->Links()[0].ParName, u"СГ-АГ / А-1 / Агентская"_qs);
        frame->SetCurrentIndex(0);
        frame->DeleteLink();
        EXPECT_EQ(Q("select count(*) from outer_sgroups where service_group_id = 9302"), "1");
        card->SaveData();
        EXPECT_EQ(Q("select count(*) from outer_sgroups where service_group_id = 9302"), "0");
    }
    groups->UserCancel();
    // The hook is replaced before the card is built, because the card decides then whether to have
    // the page at all: OuterSGroups() is null and the tab is hidden. The hook is global to the
    // program, so it is emptied again at the end.
    TbvxPermissions::ObjectFeatureCheck() = [](const QString &Object) { return Object != u"outer_sgroups"_qs; };
    auto card = EditCard(9302);
    EXPECT_EQ(card->OuterSGroups(), nullptr);
    EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsOuterSGroups)));
    TbvxPermissions::ObjectFeatureCheck() = {};
}

TEST_F(OuterSrvGroups, ALinkToItselfIsRefusedInTheDialog)
{
    TframeOuterSGroups frame;
    frame.SetServiceGroupId(9301);
    // The dialog learns the group's own id through the frame. The refusal comes from the choice
    // button itself, before any link has been put into the frame.
    TfrmOuterSGroup dlg(&frame, TOuterSGLink{}, 0);
    Choice choice({9301});
    try {
        dlg.edSGGroupButtonClick();
        ADD_FAILURE() << "accepted";
    } catch (const EbvxException &e) {
        EXPECT_EQ(e.Message(), u"Родительская группа не может ссылаться сама на себя"_qs);
    }
}

// Saves pictures of the card's pages and of the link dialog for viewing and checks nothing about
// them. The two links show both forms of a period, one ended in 2025 and one open since 2026.
TEST_F(SrvGroupCard, CardPagesShot)
{
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (9301, 9301, '2026-01-01');"
        "insert into outer_sgroups (service_group_id, par_service_group_id, begin_dt, end_dt) values "
        "(9301, 9304, '2025-01-01', '2025-12-31'), (9301, 9304, '2026-01-01', null)");
    auto card = EditCard(9301);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"srv_group_card_main"_qs);
    card->PageControl->setCurrentWidget(card->tsOuterSGroups);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"srv_group_card_outer_groups"_qs);
    card->PageControl->setCurrentWidget(card->tsTariffPackages);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"srv_group_card_packages"_qs);
    // value(1) takes the second link and would give an empty one, not an out-of-range access, if
    // fewer had been loaded.
    TfrmOuterSGroup dlg(card->OuterSGroups()->Frame(), card->OuterSGroups()->Frame()->Links().value(1), 2);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"srv_group_outer_group_dialog"_qs);
}

} // namespace
