// The services and resources panes' own actions over the test database: deletes of resources with
// their dependents, static IP of PIN cards, the PIN card info, the user's order of services and
// the equipment poll.
#include "client_objects_dm.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/control_lists.h"
#include "resources/group_wires_frame.h"
#include "prepaid/pin_card_info.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "resources/equipment_poll_progress.h"
#include "ui/period_selector.h"
#include "containers/lookup_fields.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "contracts_workspace_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Answers in order (the last repeats); a tick puts the mark in "repeat for all" of that box.
struct TickedReplies
{
    // Each box's text lands here in the order shown, so a test can check both how many questions
    // came and their wording.
    QStringList Texts;
    // Each pair holds the button code to return and the state wanted for the check box of that
    // box.
    QList<std::pair<int, bool>> Answers;
    TMessageBoxHandler Old;
    // At least one answer is needed, because the index below is taken from the list's size minus
    // one. The handler captures this object, so it must stay in scope for as long as boxes may
    // appear.
    explicit TickedReplies(QList<std::pair<int, bool>> A) : Answers(std::move(A))
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text is appended first, so the first box gives index 0. With two answers a third
            // box gives qMin(3, 2) - 1 = 1, which is the last answer again.
            const auto &a = Answers[qMin<int>(Texts.size(), Answers.size()) - 1];
            // A tick asked for on a box without a check box has no effect.
            if (r.CheckBoxVisible)
                r.CheckBoxChecked = a.second;
            return a.first;
        });
    }
    // Putting the previous handler back lets a test open several of these one after another in
    // inner scopes, each starting its count of texts from zero.
    ~TickedReplies() { SetMessageBoxHandler(Old); }
};

// Follows one delete down to its side effects in the tables, then tries the No answer from both
// ends of a dependency: first on a resource that has a dependent, then on one that is a dependent.
TEST_F(ContractsWorkspace, DeletingAResourceWithDependentsFreesThemAndRepeatsTheAnswer)
{
    // 4950202 depends on 4950201, which is locked; the deleted resource's locks go with it.
    Sql("insert into client_wires_deps (wire_id, par_wire_id) values (9202, 9201);"
        "insert into lock_types (code, name) values ('default', 'Обычная') on conflict do nothing;"
        "insert into locked_client_wires (wire_id, begin_dt) values (9201, '2026-02-01');");
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {9201});
    wires->UpdateActions();
    ASSERT_TRUE(wires->acDelete->isEnabled());
    // This answers the re-rating check that follows a delete. With true the delete goes through;
    // the next test sets false and gets its resource back.
    objtest::SetRebillAnswer(true);
    {
        // Yes to the delete, Yes with "repeat for all" to the dependents: the lock question is
        // answered Yes without being shown.
        TickedReplies r({{mrYes, false}, {mrYes, true}});
        wires->acDelete->trigger();
        // An ASSERT, because the texts are indexed right below and a missing second box would put
        // the index out of range.
        ASSERT_EQ(r.Texts.size(), 2) << r.Texts.join(u" | "_qs).toStdString();
        EXPECT_EQ(r.Texts[0], u"Удалить ресурс \"4950201\"?"_qs);
        EXPECT_EQ(r.Texts[1], u"Ресурс 4950201 имеет зависимые. \r\nОсвободить зависимые, отвязать зависимые, или "
                              "отменить удаление?"_qs);
    }
    // Committed: seen from another connection.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "0");
    // A null group is turned into the word 'free', so a dependent that was released can be told
    // from one still in its group.
    EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 9202"), "free");
    // Looks at the link from both ends: the deleted resource as parent and the freed one as
    // dependent.
    EXPECT_EQ(Q("select count(*) from client_wires_deps where par_wire_id = 9201 or wire_id = 9202"), "0");
    EXPECT_EQ(Q("select count(*) from locked_client_wires where wire_id = 9201"), "0");
    // This one is asked on CurrentDBConnection() itself, not through Q like the checks around it.
    // The delete must have left one row for 9201 with cause 7.
    EXPECT_EQ(CurrentDBConnection()
                  ->Select(u"select count(*) from client_wires_temp where wire_id = 9201 and cause = 7"_qs,
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    EXPECT_FALSE(Shown(wires, "wire_id").contains(9201));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // The other answers: No unlinks the dependent, which stays in its group; a dependent itself
    // asks whether to go on.
    Sql("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9204, 9201, '4950204', 9201, '9', '9', '2026-01-01'), (9205, 9201, '4950205', 9201, '9', '9', '2026-01-01');"
        "update client_wires set service_group_id = 9201 where wire_id = 9202;"
        "insert into client_wires_deps (wire_id, par_wire_id) values (9205, 9204);");
    // The rows above were written behind the pane's back, so it has to reload before 9204 can be
    // selected.
    wires->Refresh();
    Select(wires, {9204});
    {
        // The No is given without a tick. 9204 has a single dependent, 9205, so two answers are
        // enough.
        TickedReplies r({{mrYes, false}, {mrNo, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9204"), "0");
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = 9205"), "9201");
    // The delete of 9204 left 9205 in its group, so it is now hung on 9202 to stand on the
    // dependent side of a link.
    Sql("insert into client_wires_deps (wire_id, par_wire_id) values (9205, 9202)");
    wires->Refresh();
    Select(wires, {9205});
    {
        // The same No means something else here: to the owner of dependents it unlinks them and
        // the delete goes on, to a dependent it ends the run.
        TickedReplies r({{mrYes, false}, {mrNo, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[1], u"Ресурс 4950205 зависимый. \r\nПродолжить освобождение или отменить освобождение?"_qs);
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9205"), "1") << "No stops the run";
    // The link is still there too, so stopping undid nothing halfway.
    EXPECT_EQ(Q("select count(*) from client_wires_deps where wire_id = 9205"), "1");
}

// Goes through the ways a delete can end without deleting: refused because of traffic, declined by
// the user, failed in the database, and cancelled at the re-rating check. In each case the rows
// are counted again in the database, and for several resources the run must be all or nothing.
TEST_F(ContractsWorkspace, ARefusalOrAFailureInTheDeleteRunLeavesEveryResource)
{
    // The table may be left from an earlier run, hence the "if not exists" and the clearing of
    // this test's id range before any traffic is added.
    Sql("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9204, 9201, '4950204', 9201, '9', '9', '2026-01-01');"
        "create table if not exists billing_stat (call_dt timestamp(0), service_id bigint, wire_id bigint);"
        "delete from billing_stat where wire_id between 9200 and 9299;");
    // Traffic of the second resource this month, and of the third only long ago.
    Sql("insert into billing_stat values (date_trunc('month', localtimestamp(0)), 9201, 9202),"
        " (date_trunc('month', localtimestamp(0)) - interval '3 months', 9201, 9204)");
    ShowContracts({9201});
    Select(groups, {9201});
    objtest::SetRebillAnswer(true);
    Select(wires, {9201, 9202});
    {
        // The second answer only closes the refusal message. The resource with traffic is the
        // second of the two selected, so the refusal has to protect 9201 as well.
        TickedReplies r({{mrYes, false}, {mrOk, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[0], u"Удалить выделенные ресурсы (2 шт.)?"_qs);
        EXPECT_EQ(r.Texts[1], u"По ресурсу 4950202 есть трафик.\rУдаление трафика осуществляется соответствующим "
                              "заданием в приложении bxBilling.\rОперация отменяется."_qs);
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9201, 9202)"), "2") << "the first one stays too";
    // The pane keeps its rows as well as the database: the two that were refused and 9204, which
    // was not selected.
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9201, 9202, 9204}));
    // Old traffic does not hold a resource back; No to the delete question does nothing.
    Select(wires, {9204});
    {
        // A single answer, because No to the first question ends the command.
        TickedReplies r({{mrNo, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9204"), "1");
    // A database error on the second resource: the message names it and the first stays.
    Sql("update client_wires set prev_wire_id = 9202 where wire_id = 9204");
    // With the traffic gone the run gets past that check and reaches the database error, which
    // comes from the reference 9204 now holds to 9202.
    Sql("delete from billing_stat where wire_id between 9200 and 9299");
    Select(wires, {9201, 9202});
    {
        TickedReplies r({{mrYes, false}, {mrOk, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        // Only the tail of the message is compared, since what comes before it is the text of the
        // database error.
        EXPECT_TRUE(r.Texts[1].endsWith(u"\r\nпри удалении 4950202"_qs)) << r.Texts[1].toStdString();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9201, 9202)"), "2");
    // Cancelling the re-rating check takes the delete back.
    Select(wires, {9201});
    // The re-rating answer is set here and not in the list of replies, which covers just the
    // delete question.
    objtest::SetRebillAnswer(false);
    {
        TickedReplies r({{mrYes, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "1");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // A failed ASSERT above returns before this line. The setup at the start of the test copes
    // with a table left that way.
    Sql("drop table billing_stat");
}

// Five PIN cards in the first group; the first two have their static IP already.
void SeedPinCards()
{
    // Needs the fixture's group and source 9201. 9211 and 9212 hold the '$WIRE_IP' value that
    // counts as static, 9213 holds a plain address, and 9214 and 9215 have no address parameter.
    // If type 'P' exists already, only its flag is set and its name stays.
    Sql("insert into wire_types (wire_type, name, can_gen_pincode) values ('P', 'PIN-карта', 1)"
        " on conflict (wire_type) do update set can_gen_pincode = 1;"
        "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9211, 9201, '7000001', 9201, 'P', '9', '2026-01-01'), (9212, 9201, '7000002', 9201, 'P', '9', '2026-01-01'),"
        " (9213, 9201, '7000003', 9201, 'P', '9', '2026-01-01'), (9214, 9201, '7000004', 9201, 'P', '9', '2026-01-01'),"
        " (9215, 9201, '7000005', 9201, 'P', '9', '2026-01-01');"
        "insert into client_wire_params (wire_id, param_code, begin_date, value) values"
        " (9211, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '$WIRE_IP'),"
        " (9212, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '$WIRE_IP'),"
        " (9213, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '10.0.0.7');");
}

std::string StaticIps()
{
    // Asks the database's own function about all five cards, not just the selected ones, so a card
    // changed by mistake shows in the list. After seeding the answer is "9211,9212".
    return Q("select string_agg(wire_id::text, ',' order by wire_id) from client_wires"
             " where wire_id between 9211 and 9215 and bvx_wire_is_static_ip(wire_id) = 1");
}

// Checks first when the two commands are offered, then what they do to the cards: a mixed
// selection, a single card, a cancelled question and a run that the database refuses.
TEST_F(ContractsWorkspace, StaticIpIsTurnedOnAndOffForThePinCardsSelected)
{
    SeedPinCards();
    ShowContracts({9201});
    Select(groups, {9201});
    // The second form is not this installation's, nor is the number command.
    EXPECT_FALSE(wires->acStaticIpOn_v2->isVisible());
    EXPECT_FALSE(wires->acZntrsDeleteWire->isVisible());
    // A resource that is no PIN card offers neither.
    Select(wires, {9201});
    EXPECT_FALSE(wires->acStaticIpOn->isEnabled());
    EXPECT_FALSE(wires->acStaticIPOff->isEnabled());
    EXPECT_FALSE(wires->acPINCardInfo->isEnabled());
    // One card that has it already: only off.
    Select(wires, {9211});
    EXPECT_FALSE(wires->acStaticIpOn->isEnabled());
    EXPECT_TRUE(wires->acStaticIPOff->isEnabled());
    EXPECT_TRUE(wires->acPINCardInfo->isEnabled());
    // Five cards, two with it: three are turned on, the message counts them out of five.
    Select(wires, {9211, 9212, 9213, 9214, 9215});
    // 9211 alone disabled this command. Here it is selected together with 9215, which has no
    // static IP and comes last, and the command is offered.
    ASSERT_TRUE(wires->acStaticIpOn->isEnabled()) << "the last selected one has none";
    {
        // One answer serves both boxes, the question and the message with the result.
        Replies r({mrOk});
        wires->acStaticIpOn->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[0], u"Включить статический IP для выбранных ресурсов"_qs);
        // Five selected less the two that had it already, 9211 and 9212, gives three.
        EXPECT_EQ(r.Texts[1], u"Статический IP включен для ( 3 ресурсов ) из 5."_qs);
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9214,9215");
    // The other address of the first card ended where the static one began.
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id = 9213 and value = '10.0.0.7'"
                " and end_date is not null"), "1");
    Select(wires, {9214});
    {
        Replies r({mrOk});
        wires->acStaticIPOff->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        // One card selected and one changed: the noun is in the singular and the "из" part of the
        // text is absent.
        EXPECT_EQ(r.Texts[1], u"Статический IP отключен для ( 1 ресурса )."_qs);
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    // Cancelled: nothing runs.
    Select(wires, {9213});
    {
        Replies r({mrCancel});
        wires->acStaticIPOff->trigger();
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    // A card moved to another group meanwhile: the database refuses, nothing of the run stays.
    Select(wires, {9211, 9212});
    // The pane is not refreshed after this, so it still shows 9212 under group 9201 when the
    // command runs.
    Sql("update client_wires set service_group_id = 9202 where wire_id = 9212");
    {
        Replies r({mrOk});
        wires->acStaticIPOff->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        // Only the opening words are fixed; the rest of the text varies with the error.
        EXPECT_TRUE(r.Texts[1].startsWith(u"Ошибка при отключения статического IP ресурсов: "_qs))
            << r.Texts[1].toStdString();
    }
    // 9211 had not been moved, yet it keeps its static IP too, so the run is rolled back as a
    // whole and not card by card.
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ContractsWorkspace, ThePinCardInfoFindsTheCardOfTheResource)
{
    SeedPinCards();
    TframePINCardInfo info(CurrentDBConnection());
    // The number has to be set before the mode, because switching to the context mode starts the
    // search at once.
    info.edCardKey->setText(u"7000002"_qs);
    {
        // No box is expected. The answer is there so that an unexpected one is closed and reported
        // by the check below.
        TickedReplies none({{mrOk, false}});
        info.SetViewMode(pcvmContext);
        EXPECT_EQ(none.Texts, QStringList()) << none.Texts.join(u"; "_qs).toStdString();
    }
    // The frame is never shown, so isVisible() would be false whatever the mode. isVisibleTo()
    // asks whether the button would show along with the frame.
    EXPECT_FALSE(info.btnEdit->isVisibleTo(&info)) << "the context mode edits nothing";
    // The card's type is its resource type, whatever the demo calls it.
    EXPECT_EQ(info.Value(u"Тип карты"_qs)->text().toStdString(), Q("select name from wire_types where wire_type = 'P'"))
        << "the context mode searches by itself";
    EXPECT_EQ(info.Value(u"Владелец карты"_qs)->text(), u"Рабочий"_qs);
    EXPECT_EQ(info.Value(u"Группа услуг"_qs)->text(), u"Офис"_qs);
    // A resource that is no PIN card is not one.
    info.SetViewMode(pcvmDefault);
    EXPECT_TRUE(info.btnEdit->isVisibleTo(&info));
    info.edCardKey->setText(u"4950201"_qs);
    {
        TickedReplies replies({{mrOk, false}});
        EXPECT_FALSE(info.Find());
        EXPECT_EQ(replies.Texts, QStringList{u"Карта не найдена"_qs});
    }
    // A failed search also clears the values of the card found before, so the old owner is not
    // left beside a new number.
    EXPECT_EQ(info.Value(u"Тип карты"_qs)->text(), u"--"_qs);
    // Searched again so that the picture shows a filled card.
    info.edCardKey->setText(u"7000002"_qs);
    EXPECT_TRUE(info.Find());
    info.resize(420, 300);
    bvxtest::SaveShot(&info, QStringLiteral("pin_card_info"));
}

TEST_F(ContractsWorkspace, ResourcesPaneMenuShot)
{
    SeedPinCards();
    ShowContracts({9201});
    Select(groups, {9201});
    // A PIN card is selected so that the commands meant for such cards are available in the
    // picture.
    Select(wires, {9212});
    wires->UpdateActions();
    QMenu *more = wires->findChild<QMenu *>(u"tbiAdditional"_qs);
    ASSERT_NE(more, nullptr);
    // popup() returns at once, while exec() would hold the test until the menu was closed.
    more->popup(QPoint(0, 0));
    // Lets the menu be laid out and painted before its picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(more, QStringLiteral("group_wires_pane_more"));
    more->hide();
}

TEST_F(ContractsWorkspace, TheControlListHistoryOpensForTheCurrentResourceOnly)
{
    SeedPinCards();
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {});
    wires->UpdateActions();
    EXPECT_FALSE(wires->acClientWiresControlListLog->isEnabled()) << "no current resource";
    Select(wires, {9212});
    wires->UpdateActions();
    ASSERT_TRUE(wires->acClientWiresControlListLog->isEnabled());
    EXPECT_EQ(wires->acClientWiresControlListLog->text(), u"История изменения в списке \"Управление ресурсами\"..."_qs);
    // Stays -1 if no history window turns up, so the comparison at the end fails instead of
    // passing by chance.
    qint64 shown = -1;
    // Set before the command is triggered: it fires once an event loop runs, which has to happen
    // while trigger() is still busy with the open window. It captures by reference and its result
    // is read right after trigger().
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *log = w->findChild<TframeClientWiresControlListLog *>(); log && w->isVisible()) {
                shown = log->WireID;
                // Closing the window lets trigger() return.
                w->close();
            }
    });
    wires->acClientWiresControlListLog->trigger();
    EXPECT_EQ(shown, 9212) << "the history of the current resource, not of the whole list";
}

// The customer's number command: only in its installation with its procedure, only for a city or
// 8800 number still open, and only after its question.
class ZentarisWorkspace : public ContractsWorkspace
{
protected:
    void SetUp() override
    {
        Sql(R"(
insert into client_side_features (name, value) values ('CLIENT_NAME', 'ZENTARIS')
  on conflict (name) do update set value = excluded.value;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
-- The codes are unique: the demo's own subtypes of them give them up to these.
update wire_subtypes set code = null where code in ('CITYPHONE', 'INNER') and wire_subtype_id not in (9291, 9292);
insert into wire_subtypes (wire_subtype_id, wire_type, name, code) values (9291, '9', 'Городской', 'CITYPHONE'),
  (9292, '9', 'Внутренний', 'INNER') on conflict (wire_subtype_id) do update set code = excluded.code;
create or replace procedure zntrs_delete_cgp_wire(a_wire_id bigint) language sql
  as $$ update client_wires set remark = 'CGP снят' where wire_id = a_wire_id $$;
)");
        // Comes last, so that whatever the base sets up already finds the client name, the
        // subtypes and the procedure in the database.
        ContractsWorkspace::SetUp();
    }
    void TearDown() override
    {
        Sql("update client_side_features set value = '' where name = 'CLIENT_NAME';"
            "drop procedure if exists zntrs_delete_cgp_wire(bigint);");
        // Follows the SQL that takes the client name away; in the other order, a read between the
        // two could bring it back.
        TbvxFeatures::Reset();
        ContractsWorkspace::TearDown();
    }
};

TEST_F(ZentarisWorkspace, TheCgpNumberCommandTakesOnlyOpenCityNumbersAfterItsQuestion)
{
    // Each resource that must be refused misses just one condition: 9202 is a city number but has
    // an end date, 9204 is open but of the inner subtype. 9201 meets both.
    Sql(R"(
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt, wire_subtype_id)
  values (9204, 9201, '4950204', 9201, '9', '9', '2026-01-01', 9292);
update client_wires set wire_subtype_id = 9291 where wire_id in (9201, 9202);
update client_wires set end_dt = '2026-06-30' where wire_id = 9202;
)");
    ShowContracts({9201});
    Select(groups, {9201});
    // In the plain fixture the same command is hidden.
    ASSERT_TRUE(wires->acZntrsDeleteWire->isVisible());
    const struct
    {
        qint64 wire;
        bool enabled;
    } table[] = {{9201, true}, {9202, false}, {9204, false}}; // open city number; ended; other subtype
    for (const auto &row : table) {
        Select(wires, {row.wire});
        EXPECT_EQ(wires->acZntrsDeleteWire->isEnabled(), row.enabled) << row.wire;
    }
    Select(wires, {9201});
    {
        Replies a({mrCancel});
        wires->acZntrsDeleteWire->trigger();
        EXPECT_EQ(a.Texts, QStringList{u"Окрепить номер?"_qs});
    }
    EXPECT_EQ(Q("select coalesce(remark, '-') from client_wires where wire_id = 9201"), "-") << "Cancel calls nothing";
    {
        Replies a({mrOk});
        wires->acZntrsDeleteWire->trigger();
        EXPECT_EQ(a.Texts, QStringList{u"Окрепить номер?"_qs}) << "no error after the question";
    }
    // The query is not limited to 9201, so a remark on any other resource would show up here as
    // well.
    EXPECT_EQ(Q("select string_agg(wire_id::text, ',') from client_wires where remark = 'CGP снят'"), "9201");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed";
}

// The pane's own rows in tree order, by id.
QList<qint64> TreeIds(TframeContractsChild *F)
{
    QList<qint64> out;
    // Relies on the container's first field being the id of the row.
    TbuField *id = F->Container()->Fields()->At(0);
    // Walks the tree and not the container's records, so the result shows the order the user sees
    // after sorting.
    for (PVirtualNode n = F->vstTree->GetFirstNoInit(); n; n = F->vstTree->GetNextNoInit(n))
        if (TbuNodeManager *m = F->Proxy()->GetNodeManager(n); m && m->Tag() == 1)
            out << id->AsInt64(F->Proxy()->GetNodeRecord(n));
    return out;
}

TEST_F(ContractsWorkspace, TheUsersOrderOfServicesSwapsNeighboursEvenWithoutAnOrder)
{
    // Gives the two services a known order to start from, before any order of the user's exists.
    Sql("update services set service_no = 1 where service_id = 9201;"
        "update services set service_no = 2 where service_id = 9202;");
    ShowContracts({9201});
    Select(groups, {9201});
    services->SetViewStyle(ccvsTable);
    services->UpdateActions();
    EXPECT_FALSE(services->acShowSortOrder->isEnabled()) << "the tree view only";
    services->SetViewStyle(ccvsTree);
    services->UpdateActions();
    ASSERT_TRUE(services->acShowSortOrder->isEnabled());
    EXPECT_FALSE(services->acMoveUp->isEnabled()) << "not before the user's order is on";
    services->acShowSortOrder->trigger();
    EXPECT_TRUE(services->UserSorted());
    // Rows without an order took their places.
    EXPECT_EQ(Q("select string_agg(service_id || ':' || sort_order, ',' order by service_id) from services"
                " where service_id in (9201, 9202)"), "9201:1,9202:2");
    // Both without an order again: the move gives each the other's place + 1.
    Sql("update services set sort_order = 0 where service_id in (9201, 9202)");
    services->Refresh();
    EXPECT_EQ(TreeIds(services), (QList<qint64>{9201, 9202}));
    Select(services, {9202});
    EXPECT_TRUE(services->acMoveUp->isEnabled());
    EXPECT_FALSE(services->acMoveDown->isEnabled()) << "the last one";
    // 9201 stands at place 0 and 9202 at place 1. The moved row takes 0 + 1 = 1 and its neighbour
    // takes 1 + 1 = 2. Swapping the stored values would change nothing, as both are 0.
    services->acMoveUp->trigger();
    EXPECT_EQ(Q("select string_agg(service_id || ':' || sort_order, ',' order by service_id) from services"
                " where service_id in (9201, 9202)"), "9201:2,9202:1");
    EXPECT_EQ(TreeIds(services), (QList<qint64>{9202, 9201}));
    // The selection follows the moved service and does not stay on its old place, so the user can
    // press the command again.
    EXPECT_EQ(services->SelectedIds(), (QList<qint64>{9202}));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Kept per user.
    services->Close();
    // The default passed is false, so true can only come from a stored value.
    EXPECT_TRUE(GlobalConfig()->ReadBoolean(services->SectionName(), u"UseSortOrder"_qs, false));
    // Switched off in memory first, so that the true seen after Open() must have been read from
    // the settings.
    services->SetUserSorted(false);
    services->Open();
    EXPECT_TRUE(services->UserSorted());
}

} // namespace

TEST_F(ContractsWorkspace, TheEquipmentPollShowsItsAnswersWithoutAReload)
{
    // The demo source answers nothing (no script, no SNMP reader): its resources end "ошибка" or
    // "не известно", and the rows the pane shows are the ones that got the answer.
    ShowContracts({9201});
    wires->UpdateActions();
    EXPECT_FALSE(wires->acWiresStates->isEnabled()) << "no resource chosen yet";
    Select(groups, {9201});
    Select(wires, {9201});
    ASSERT_TRUE(wires->acWiresStates->isEnabled());
    ASSERT_GT(wires->Records()->RecordCount(), 0);
    // Kept to compare later: the poll has to write its answers into these same records, and a
    // reload would replace them.
    TbuRecord first = wires->Records()->At(0);
    Replies r({mrOk});
    wires->acWiresStates->trigger();
    // Gives events queued by the poll a chance to run, so a delayed reload would be noticed too.
    QApplication::processEvents();
    ASSERT_GT(wires->Records()->RecordCount(), 0);
    EXPECT_EQ(wires->Records()->At(0), first) << "the pane was reloaded and lost the answers";
    TbuField *state = wires->Container()->FieldByName(u"$hardw_state"_qs);
    // One resource was selected, but each row the pane shows must have received a state.
    for (int i = 0; i < wires->Records()->RecordCount(); ++i)
        EXPECT_FALSE(state->AsString(wires->Records()->At(i)).isEmpty());
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// A resource type's script of the catalogue answers the poll; the values of its placeholders go
// to the script as arguments of their own, never through a shell line.
TEST_F(ContractsWorkspace, TheEquipmentPollRunsTheCataloguesScriptWithItsValuesAsArguments)
{
    // The process id keeps test runs going on at the same time from sharing one marker file.
    const std::string marker = "/tmp/bvx_poll_marker_" + std::to_string(QCoreApplication::applicationPid());
    // A file left by an earlier process with the same id would spoil the check at the end.
    QFile::remove(QString::fromStdString(marker));
    // Builds the path the poll follows: source 9201 gets protocol 'Y', the script is found by that
    // protocol and resource type '9', and {T_POLL_PORT} in its run string is filled from the
    // source's parameter, here 4950201.
    Sql("insert into protocols (protocol, name, service_class, wire_types) values ('Y', 'АТС, опрос', 'Q', '9') "
        "on conflict do nothing; update sources set protocol = 'Y' where source_id = 9201; "
        "insert into parameter_types (param_code, param_category_id, name, value_type) "
        "select 'T_POLL_PORT', param_category_id, 'Порт опроса', 'C' from parameter_categories where code = 'SYSTEM' "
        "on conflict do nothing; "
        "insert into source_params (source_id, param_code, value) values (9201, 'T_POLL_PORT', '4950201'); "
        "insert into protocol_scripts (protocol, wire_type, name, run_string) values ('Y', '9', 'Состояние', '"
        + bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh state {T_POLL_PORT}')");
    // A destructor does the cleaning, so it also happens when an ASSERT leaves the test early. The
    // scripts go and the source is detached before the protocol they refer to is deleted.
    struct Cleanup
    {
        ~Cleanup()
        {
            Sql("delete from protocol_scripts where protocol = 'Y'; delete from source_params where source_id = 9201; "
                "update sources set protocol = null where source_id = 9201; delete from protocols where protocol = 'Y'");
        }
    } cleanup;
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {9201});
    TbuField *state = wires->Container()->FieldByName(u"$hardw_state"_qs);
    TbuField *name = wires->Container()->FieldByName(u"name"_qs);
    // Reads the records afresh on each call, so the same lambda serves both polls.
    auto States = [&] {
        QStringList out;
        for (int i = 0; i < wires->Records()->RecordCount(); ++i)
            out << name->AsString(wires->Records()->At(i)) + u'=' + state->AsString(wires->Records()->At(i));
        // Sorted so that the comparison does not depend on the order of rows in the pane.
        out.sort();
        return out.join(u',');
    };
    Replies r({mrOk});
    // Calls the poll directly, without the pane's action, and hands it the pane's own records to
    // fill.
    ScanWiresStatus(wires, 1, 9201, wires->Records());
    // The script is given 4950201 and reports a state for that number alone; the other row still
    // gets an answer, the "не известно" one.
    EXPECT_EQ(States(), QStringLiteral("4950201=Включено,4950202=не известно"));
    // Each run is the catalogue runner's, with its line in the event log.
    EXPECT_EQ(Q("select count(*) from event_log where event_code = 'HARDWARE_SCRIPT' and description like "
                "'%Состояние%4950201'"), "1");

    // A value that would be a second command in a shell line stays one argument.
    Sql("update source_params set value = '4950202; touch " + marker + "' where source_id = 9201");
    ScanWiresStatus(wires, 1, 9201, wires->Records());
    // The second poll overwrites the first: 4950201 no longer has the state it was given before.
    EXPECT_EQ(States(), QStringLiteral("4950201=не известно,4950202=не известно"));
    // The file would exist if the part of the value after the semicolon had been run as a command.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}
