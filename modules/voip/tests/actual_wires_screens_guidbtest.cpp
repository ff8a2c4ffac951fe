// Staff list the VoIP operator's resources by state, disable a number in use, delete free ones
// (never a used one), see the page of chosen subscribers, and move the caller-number
// confirmation to another SIP account among the service numbers; shots.
#include "client_objects_dm.h"

#include "voip/actual_wires_screens.h"

#include "parameters/extra_columns.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/data_form.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

// Takes a connection for this one query and lets it go on return, so a check reads what the
// database holds rather than what a frame shows. The result is text, which is why counts are
// compared with "1" or "0".
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Changes rows behind an open frame's back: a list already filled needs Reload or another view
// mode before the change can show.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// The column name the extra-column choices give a parameter code.
QString ParamChoice(TChildFieldsHelper *H, const QString &Code)
{
    // A missing helper and missing choices both end in an empty name, the same as an unknown code.
    TbuDataContainer *C = H ? H->CustomParamsChoices() : nullptr;
    if (!C)
        return QString();
    // The first record with this code wins. Callers must check for an empty result, because
    // ApplyChoices with an empty name takes the extra columns away.
    for (TbuRecord R : *C->Records())
        if (C->FieldByName(u"param_code"_qs)->AsString(R) == Code)
            return C->FieldByName(u"child_field_name"_qs)->AsString(R);
    return QString();
}

// The header texts from column From to the last one. When the tree has no column From the loop
// never runs and the list is empty, which is how the tests see that no extra column exists.
QStringList Headers(QTreeWidget *Tree, int From)
{
    QStringList l;
    for (int c = From; c < Tree->columnCount(); ++c)
        l << Tree->headerItem()->text(c);
    return l;
}

// Gives each test a renewed database, a home directory of its own and message boxes that answer
// themselves. The tests may therefore change data freely, but within one test the steps build on
// each other's changes.
class ActualWiresUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test changes the same demo numbers and their settings: it begins from the template.
        bvxtest::renewTestDatabase();
        // A fatal failure here leaves SetUp at once and the test body does not run, so no test
        // works without its private home.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Boxes are recorded and answered by the sink, so no test waits for a person. The record
        // and the answer are static and outlive a test, hence the reset to an empty list and IDOK
        // just below.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDOK;
        // Started last, when the database, the home and the box handler are in place. TearDown
        // goes the other way round.
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The session stops while the sink is still installed, so a box raised during the stop is
        // recorded instead of shown.
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Joins the texts of the boxes seen since the last clear, oldest first. A step that must be
    // judged by its own box clears the record before its trigger.
    QString Boxes() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }
    // The cells of one column over the top-level rows in display order; comparing the whole list
    // therefore also proves that no other row is present.
    static QStringList Names(QTreeWidget *Tree, int Column)
    {
        QStringList l;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            l << Tree->topLevelItem(i)->text(Column);
        return l;
    }
    // Replaces the selection by the rows whose whole cell text is among Names. A name that is not
    // listed is passed over silently, so a test that depends on a row checks for it separately.
    static void Select(QTreeWidget *Tree, int Column, const QStringList &Names)
    {
        Tree->clearSelection();
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            if (Names.contains(Tree->topLevelItem(i)->text(Column)))
                Tree->topLevelItem(i)->setSelected(true);
    }
    // The directory is removed with the fixture object, after TearDown. Forms opened one after
    // another in the same test share it.
    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
};

// One frame is led through its modes in a fixed order, and later steps use rows left by earlier
// ones: 97591, inserted for the refused deletion, is afterwards the "new" resource and then one of
// the free ones.
TEST_F(ActualWiresUi, TheModesDisableAndDeleteFreeResourcesShot)
{
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsActualWires>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(900, 320);
    QApplication::processEvents();
    auto *f = shown.Form->findChild<TframeZntrsActualWires *>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ViewMode(), int(awmAll));
    // Picks a mode by its caption, as a user would, so the test does not depend on the order of
    // the entries. The captions are Cyrillic, hence fromUtf8.
    auto mode = [&](const char *Text) { f->cmbViewMode->setCurrentIndex(f->cmbViewMode->findText(QString::fromUtf8(Text))); };
    mode("Свободные ресурсы");
    EXPECT_TRUE(Names(f->tvList, 1).contains(QStringLiteral("74957000200")));
    EXPECT_TRUE(Names(f->tvList, 1).contains(QStringLiteral("88007000301")));
    // The number in quarantine must not count as free; the quarantine mode below lists it as its
    // only row.
    EXPECT_FALSE(Names(f->tvList, 1).contains(QStringLiteral("88007000300")));
    EXPECT_TRUE(f->acDelete->isVisible());
    mode("Ресурсы в карантине");
    EXPECT_EQ(Names(f->tvList, 1), QStringList{QStringLiteral("88007000300")});
    EXPECT_FALSE(f->acDelete->isVisible());
    mode("К отключению");
    // Fatal on a mismatch, because the disabling below selects exactly this row and would
    // otherwise act on nothing.
    ASSERT_EQ(Names(f->tvList, 1), QStringList{QStringLiteral("74957000100")});
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_actual_wires"));

    // A city number in use: asked absolutely, then ended and unmarked.
    Select(f->tvList, 1, {QStringLiteral("74957000100")});
    ASSERT_TRUE(f->acDisable->isEnabled());
    f->acDisable->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("АБСОЛЮТНО"))) << Boxes().toStdString();
    // The stored row is checked as well as the list: wire 97304 has got an end date, and the mode
    // that held only this number is now empty.
    EXPECT_EQ(Q("select count(*) from client_wires where end_dt is not null and wire_id = 97304"), "1");
    EXPECT_EQ(f->tvList->topLevelItemCount(), 0);

    // Free resources: disabling is not theirs; two go at once after "( 2 записи )".
    mode("Свободные ресурсы");
    Select(f->tvList, 1, {QStringLiteral("74957000200")});
    EXPECT_FALSE(f->acDisable->isEnabled());
    Select(f->tvList, 1, {QStringLiteral("74957000200"), QStringLiteral("88007000301")});
    EXPECT_FALSE(f->acDisable->isEnabled());
    bvxtest::Boxes::seen.clear();
    f->acDelete->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("( 2 записи )"))) << Boxes().toStdString();
    // Zero is reached only when both selected rows have left the table; one remaining row would
    // give "1".
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (97501, 97503)"), "0");
    // One that carried calls is refused, and nothing of the selection goes.
    Sql("insert into client_wires (wire_id, name, source_id, wire_type, state_id) values (97590, '74957000590', 201, 'P', 'A'),"
        " (97591, '74957000591', 201, 'P', 'A')");
    // Only 97590 gets a call; 97591 stays unused. The aggregate without grouping yields exactly
    // one row, and min() takes an existing service without naming its id.
    Sql("insert into billing_stat (service_id, call_dt, wire_id) select min(service_id), localtimestamp(0), 97590 from services");
    f->Reload();
    Select(f->tvList, 1, {QStringLiteral("74957000590"), QStringLiteral("74957000591")});
    bvxtest::Boxes::seen.clear();
    f->acDelete->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("используется"))) << Boxes().toStdString();
    // Both rows must remain. A deletion working row by row would remove the unused 97591 and leave
    // a count of 1.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (97590, 97591)"), "2");

    // Resources just made: in "all" only they show, selected.
    mode("Все ресурсы");
    // The ids serve a single refresh: the first Reload narrows the list to 97591, the second shows
    // the others again. The row exists only because the deletion above was refused.
    f->SetNewWireIds({97591});
    f->Reload();
    EXPECT_EQ(Names(f->tvList, 1), QStringList{QStringLiteral("74957000591")});
    EXPECT_TRUE(f->tvList->topLevelItem(0)->isSelected());
    f->Reload();
    EXPECT_GT(f->tvList->topLevelItemCount(), 1) << "the new ones are forgotten after one refresh";

    // "Создать" belongs to the free resources: the card's new resources show selected; Cancel changes nothing.
    EXPECT_FALSE(f->acNew->isVisible());
    mode("Свободные ресурсы");
    ASSERT_TRUE(f->acNew->isVisible());
    // The card is a static hook shared by all frames, so the old one is kept and put back. Only
    // non-fatal checks stand between the two assignments, so a failed check cannot skip the
    // restoring.
    const auto oldCard = TframeZntrsActualWires::NewWiresCard();
    bool made = false;
    // Stands in for the dialog. An empty list means Cancel; otherwise the row is inserted first
    // and its id returned, so the frame finds it when it refreshes. The flag is captured by
    // reference and is switched between the two triggers.
    TframeZntrsActualWires::NewWiresCard() = [&](QWidget *) {
        if (!made)
            return QList<qint64>();
        Sql("insert into client_wires (wire_id, name, source_id, wire_type, state_id) values (97592, '74957000592', 201, 'P', 'A')");
        return QList<qint64>{97592};
    };
    f->acNew->trigger();
    EXPECT_FALSE(Names(f->tvList, 1).contains(QStringLiteral("74957000592")));
    made = true;
    f->acNew->trigger();
    TframeZntrsActualWires::NewWiresCard() = oldCard;
    // Collected from the tree itself: equality with one name proves that the new row is selected
    // and that the other free rows are not.
    QStringList selected;
    for (int i = 0; i < f->tvList->topLevelItemCount(); ++i)
        if (f->tvList->topLevelItem(i)->isSelected())
            selected << f->tvList->topLevelItem(i)->text(1);
    EXPECT_EQ(selected, QStringList{QStringLiteral("74957000592")});
    EXPECT_TRUE(Names(f->tvList, 1).contains(QStringLiteral("74957000591"))) << "the free ones stay listed";
    // The form is deleted here, while the session still runs; TearDown stops the session only
    // afterwards.
    delete shown.Form.data();
}

TEST_F(ActualWiresUi, AsThePageOfSubscribersItListsTheirGroupsOnly)
{
    TframeZntrsActualWires page(nullptr);
    // An empty list of groups means no rows at all, unlike a frame whose groups were never set,
    // which lists every group's resources.
    page.SetServiceGroupIds({});
    EXPECT_EQ(page.tvList->topLevelItemCount(), 0);
    page.SetServiceGroupIds({97301});
    const QStringList names = Names(page.tvList, 1);
    EXPECT_TRUE(names.contains(QStringLiteral("74957000001")));
    EXPECT_FALSE(names.contains(QStringLiteral("74957000200")));
    // In the same mode the stand-alone frame shows both actions, so it is the limit to groups that
    // hides them here.
    page.cmbViewMode->setCurrentIndex(page.cmbViewMode->findText(QStringLiteral("Свободные ресурсы")));
    EXPECT_FALSE(page.acDelete->isVisible());
    EXPECT_FALSE(page.acNew->isVisible()) << "no new resources on the page";
    // The second group brings in its own number. The groups change while the free mode is still
    // on, so the first mode is chosen again before the names are judged.
    page.SetServiceGroupIds({97301, 97201});
    page.cmbViewMode->setCurrentIndex(0);
    EXPECT_TRUE(Names(page.tvList, 1).contains(QStringLiteral("74957009999")));
}

TEST_F(ActualWiresUi, TheConfirmationAccountMovesToAnotherSipIdShot)
{
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsServiceWires>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(700, 240);
    QApplication::processEvents();
    auto *f = shown.Form->findChild<TframeZntrsServiceWires *>();
    ASSERT_TRUE(f);
    // The service client's numbers and the current account, wherever it belongs; ended ones hidden.
    QStringList names = Names(f->tvList, 1);
    EXPECT_TRUE(names.contains(QStringLiteral("74957009999")));
    EXPECT_TRUE(names.contains(QStringLiteral("74957000001")));
    EXPECT_FALSE(names.contains(QStringLiteral("74957009998")));
    // setChecked announces a change of state but no click, so the list has to follow the state of
    // the action.
    f->acOnlyActive->setChecked(false);
    EXPECT_TRUE(Names(f->tvList, 1).contains(QStringLiteral("74957009998")));
    // Looks the row up anew at each use, since a refilled list may order its rows differently. It
    // gives -1 for an unlisted name, and topLevelItem(-1) is null, so ask only for names already
    // checked to be present.
    auto row = [&](const char *Name) {
        for (int i = 0; i < f->tvList->topLevelItemCount(); ++i)
            if (f->tvList->topLevelItem(i)->text(1) == QLatin1String(Name))
                return i;
        return -1;
    };
    // The background that marks the current account: first on 74957000001, and after the confirmed
    // move on 74957009999.
    const QColor orange(255, 127, 0);
    EXPECT_EQ(f->tvList->topLevelItem(row("74957000001"))->background(1).color(), orange);
    f->tvList->setCurrentItem(f->tvList->topLevelItem(row("74957009999")));
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_service_wires"));
    // Not for a phone number; ticked on the current account.
    f->tvList->setCurrentItem(f->tvList->topLevelItem(row("74957009998")));
    EXPECT_FALSE(f->acIsDefForAni->isEnabled());
    f->tvList->setCurrentItem(f->tvList->topLevelItem(row("74957000001")));
    EXPECT_TRUE(f->acIsDefForAni->isChecked());
    f->tvList->setCurrentItem(f->tvList->topLevelItem(row("74957009999")));
    ASSERT_TRUE(f->acIsDefForAni->isEnabled());
    EXPECT_FALSE(f->acIsDefForAni->isChecked());
    // Cancel writes nothing; OK moves the account.
    bvxtest::Boxes::answer = IDCANCEL;
    f->acIsDefForAni->trigger();
    // Read from the stored parameter: the old account is still there after Cancel. The next
    // trigger relies on the current row having stayed where it was.
    EXPECT_EQ(Q("select get_global_param('49.SIP_FOR_ANI')"), "74957000001");
    bvxtest::Boxes::answer = IDOK;
    f->acIsDefForAni->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("SIP ID 74957009999 будет использоваться"))) << Boxes().toStdString();
    EXPECT_EQ(Q("select get_global_param('49.SIP_FOR_ANI')"), "74957009999");
    EXPECT_EQ(f->tvList->topLevelItem(row("74957009999"))->background(1).color(), orange);
    delete shown.Form.data();
}

// A resource locked now shows since when and for how many whole days; an ended lock or a lock
// yet to come shows nothing; of two locks in force the earlier start counts.
TEST_F(ActualWiresUi, ALockedResourceShowsSinceWhenAndHowManyDays)
{
    // The expected lock: begun 12 days ago and open-ended. The next insert gives the same number a
    // lock begun 3 days ago that ends tomorrow, so both are in force and 12 must win over 3.
    Sql("insert into locked_client_wires (wire_id, begin_dt, end_dt) select wire_id, localtimestamp(0) - interval '12 days',"
        " null from client_wires where name = '74957000100'");
    Sql("insert into locked_client_wires (wire_id, begin_dt, end_dt) select wire_id, localtimestamp(0) - interval '3 days',"
        " localtimestamp(0) + interval '1 day' from client_wires where name = '74957000100'");
    // Began 30 days ago and ended 20 days ago, so both cells must stay empty rather than show 30
    // or 10.
    Sql("insert into locked_client_wires (wire_id, begin_dt, end_dt) select wire_id, localtimestamp(0) - interval '30 days',"
        " localtimestamp(0) - interval '20 days' from client_wires where name = '74957000200'");
    Sql("insert into locked_client_wires (wire_id, begin_dt) select wire_id, localtimestamp(0) + interval '5 days'"
        " from client_wires where name = '88007000301'");
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsActualWires>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    auto *f = shown.Form->findChild<TframeZntrsActualWires *>();
    ASSERT_TRUE(f);
    // The cells below are read by number, so the headings first prove that 7 and 8 are the lock
    // columns.
    ASSERT_EQ(f->tvList->headerItem()->text(7), QStringLiteral("Заблокирован с"));
    ASSERT_EQ(f->tvList->headerItem()->text(8), QStringLiteral("Дней в блокировке"));
    // Joins the two lock cells with a bar: a listed row without a lock gives "|", which cannot be
    // mistaken for a row that is missing.
    auto cells = [&](const char *Wire) {
        for (int i = 0; i < f->tvList->topLevelItemCount(); ++i)
            if (f->tvList->topLevelItem(i)->text(1) == QString::fromUtf8(Wire))
                return f->tvList->topLevelItem(i)->text(7) + u'|' + f->tvList->topLevelItem(i)->text(8);
        return QStringLiteral("<no row>");
    };
    // The start is read back from the table instead of worked out from the clock, so the seconds
    // agree with the cell. The minimum over all locks is right here because both locks of this
    // number are in force.
    const QString since = QString::fromStdString(
        Q("select to_char(min(l.begin_dt), 'DD.MM.YYYY HH24:MI:SS') from locked_client_wires l join client_wires w on "
          "w.wire_id = l.wire_id where w.name = '74957000100'"));
    EXPECT_EQ(cells("74957000100"), since + QStringLiteral("|12"));
    EXPECT_EQ(cells("74957000200"), QStringLiteral("|"));
    EXPECT_EQ(cells("88007000301"), QStringLiteral("|"));
    shown.Form->resize(1200, 320);
    QApplication::processEvents();
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_actual_wires_locked"));
    delete shown.Form.data();
}

TEST_F(ActualWiresUi, AChosenExtraColumnShowsItsValuesAndTheChoiceSurvivesReopeningShot)
{
    // Inserts the parameter only when the number has none with this code, so a value already there
    // is not doubled.
    Sql("insert into client_wire_params (wire_id, param_code, begin_date, value) "
        "select wire_id, 'TR_HOST', date'2026-01-01', 'pbx.petrov.example' from client_wires where name = '74957000100' "
        "and not exists (select 1 from client_wire_params p where p.wire_id = client_wires.wire_id "
        "and p.param_code = 'TR_HOST')");
    // Opens the frame the same way each time, so what differs between the three openings comes
    // from the stored choice.
    auto open = [] {
        const TShowFramerResult shown =
            ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsActualWires>(), dtStatus, doAppWindow);
        if (shown.Form)
            shown.Form->resize(1100, 320);
        QApplication::processEvents();
        return shown;
    };
    TShowFramerResult shown = open();
    ASSERT_TRUE(shown.Form);
    auto *f = shown.Form->findChild<TframeZntrsActualWires *>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->ChildFields());
    EXPECT_TRUE(f->acAddColumns->isVisible());
    EXPECT_EQ(f->acAddColumns->text(), QStringLiteral("Дополнительные столбцы..."));
    // The fixed columns are 0 to 14, so the first extra one is 15; adding a fixed column shifts
    // this number throughout the test.
    EXPECT_TRUE(Headers(f->tvList, 15).isEmpty()) << "no extra column before a choice";
    const QString host = ParamChoice(f->ChildFields(), QStringLiteral("TR_HOST"));
    ASSERT_FALSE(host.isEmpty());
    // Takes the column's name from the choices, not the parameter code, which is why ParamChoice
    // translates TR_HOST first.
    f->ChildFields()->ApplyChoices(host, QString(), true, false);
    // Tells a listed resource without the parameter, an empty string, from one that is not listed.
    // The frame is passed in because each opening creates another.
    auto value = [&](TframeZntrsActualWires *F, const char *Wire) {
        for (int i = 0; i < F->tvList->topLevelItemCount(); ++i)
            if (F->tvList->topLevelItem(i)->text(1) == QString::fromUtf8(Wire))
                return F->tvList->topLevelItem(i)->text(15);
        return QStringLiteral("<no row>");
    };
    EXPECT_EQ(Headers(f->tvList, 15), QStringList{QStringLiteral("Host")});
    EXPECT_EQ(value(f, "74957000100"), QStringLiteral("pbx.petrov.example"));
    EXPECT_EQ(value(f, "74957000200"), QString());
    // The columns stay with another view mode.
    f->cmbViewMode->setCurrentIndex(f->cmbViewMode->findText(QStringLiteral("К отключению")));
    EXPECT_EQ(value(f, "74957000100"), QStringLiteral("pbx.petrov.example"));
    // Scrolled to the right end so that the extra column, the last one, is in the shot.
    f->tvList->horizontalScrollBar()->setValue(f->tvList->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_actual_wires_extra_columns"));
    // The first frame has to be gone before the next opening, so that the column can come only
    // from what was saved. From here f is invalid until it is looked up again.
    delete shown.Form.data();

    // Opened again: the same column with its values.
    shown = open();
    ASSERT_TRUE(shown.Form);
    f = shown.Form->findChild<TframeZntrsActualWires *>();
    ASSERT_TRUE(f);
    EXPECT_EQ(Headers(f->tvList, 15), QStringList{QStringLiteral("Host")});
    EXPECT_EQ(value(f, "74957000100"), QStringLiteral("pbx.petrov.example"));
    // Taken away, it is gone after the next opening too.
    f->ChildFields()->ApplyChoices(QString(), QString(), true, false);
    // Checked at once and again after reopening: an empty choice must be saved too, or the former
    // column would come back.
    EXPECT_TRUE(Headers(f->tvList, 15).isEmpty());
    delete shown.Form.data();
    shown = open();
    ASSERT_TRUE(shown.Form);
    f = shown.Form->findChild<TframeZntrsActualWires *>();
    EXPECT_TRUE(Headers(f->tvList, 15).isEmpty());
    delete shown.Form.data();
}

} // namespace
