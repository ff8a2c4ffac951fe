// A user of the VoIP operator makes a partner trunk with the wizard, edits it in the trunk card
// with its settings and codec order, and deletes or closes trunks from the list; shots of the
// list, the card's pages and the wizard's last step.
#include "client_objects_dm.h"

#include "voip/trunk_screens.h"

#include "parameters/extra_columns.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

// Asks connectTestDb for a connection instead of using CurrentDBConnection(), which the screens
// use, so a check reads what is stored in the database and not what a dialog still holds. The
// value comes back as text, so counts are compared with strings such as "0" or turned into numbers
// with std::stoi.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Takes the same route as Q, for statements that set up or undo a condition in the middle of a
// test. It returns nothing, so its effect shows through Q or through the screen after a reload.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// The column name the extra-column choices give a parameter code.
QString ParamChoice(TChildFieldsHelper *H, const QString &Code)
{
    // A null helper and a helper without choices both end here as a null container. The caller
    // then gets an empty string, the same answer as for an unknown code, and has to test for it
    // before using the name.
    TbuDataContainer *C = H ? H->CustomParamsChoices() : nullptr;
    if (!C)
        return QString();
    // The first record whose param_code equals Code gives the column name; the record is a cursor
    // into the container, so both fields are read through the same R.
    for (TbuRecord R : *C->Records())
        if (C->FieldByName(u"param_code"_qs)->AsString(R) == Code)
            return C->FieldByName(u"child_field_name"_qs)->AsString(R);
    return QString();
}

// Captions from column From to the last. The trunk list has five fixed columns, 0 to 4, so From =
// 5 gives just the extra columns, while From = 0 gives a list whose positions equal the column
// numbers. A From past the last column gives an empty list.
QStringList Headers(QTreeWidget *Tree, int From)
{
    QStringList l;
    for (int c = From; c < Tree->columnCount(); ++c)
        l << Tree->headerItem()->text(c);
    return l;
}

// Fixture that takes over the hooks through which the screens ask the user: the message boxes and
// the client chooser, and in some tests the codec and service group choosers. Each chooser is
// reached by a function that returns a reference, so an assignment changes what the screens call.
// The former functions are kept in members and put back by TearDown.
class TrunksUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test edits the same demo trunks: it begins from the template.
        bvxtest::renewTestDatabase();
        // A failed ASSERT ends SetUp, and gtest then skips the test body, so no test runs without
        // its own directory.
        ASSERT_TRUE(home.isValid());
        // Comes before any screen exists, because the list keeps its "only active" flag in
        // QSettings and one test checks that this flag comes back.
        bvxtest::UsePrivateHome(home);
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        // Cancel is the starting answer, so a question for which a test made no preparation is
        // declined. A test that wants a deletion to go through sets IDOK first.
        bvxtest::Boxes::answer = IDCANCEL;
        objtest::StartDM();
        // Codec and service group choosers are saved here although SetUp leaves them as they are:
        // single tests assign their own, and TearDown puts the saved ones back without having to
        // know which test did so.
        oldChoose = ZntrsChooseClient();
        oldCodec = TframeZntrsWireCodecs::ChooseCodec();
        oldGroup = TfrmZntrsTrunk::ChooseServiceGroup();
        // Answers in place of the chooser dialog, driven by chosen and chosenName. With chosen at
        // 0 it acts like a cancelled dialog: it returns false and leaves Id and Name as they came
        // in. The group is noted before that check, so a cancelled call also shows which client
        // group the screen asked for.
        ZntrsChooseClient() = [this](QWidget *, qint64 &Id, QString &Name, qint64 Group) {
            chooserGroup = Group;
            if (chosen <= 0)
                return false;
            Id = chosen;
            Name = chosenName;
            return true;
        };
    }
    // The choosers are put back because the one from SetUp captures this and the ones from the
    // tests capture locals by reference; left in place, they would point at objects that are gone.
    // The message box handler goes back last, so a message raised during StopDM still meets the
    // test's handler.
    void TearDown() override
    {
        ZntrsChooseClient() = oldChoose;
        TframeZntrsWireCodecs::ChooseCodec() = oldCodec;
        TfrmZntrsTrunk::ChooseServiceGroup() = oldGroup;
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Joins the texts of the messages seen so far, for substring checks and as failure output. The
    // list grows until a test clears it, so a check aimed at one particular message should clear
    // seen just before the step that raises it.
    QString Boxes() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }
    // Exact match on the text of one column. An absent text gives -1, which is why the tests read
    // "< 0" as not listed and ">= 0" as listed; among equal texts the first row wins. The number
    // holds until the next reload.
    static int RowOf(QTreeWidget *Tree, int Column, const QString &Text)
    {
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            if (Tree->topLevelItem(i)->text(Column) == Text)
                return i;
        return -1;
    }

    // A member and not a local of SetUp, since QTemporaryDir removes its directory when it is
    // destroyed and the screens need it for the whole test.
    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
    std::function<bool(QWidget *, qint64 &, QString &, qint64)> oldChoose;
    std::function<bool(QWidget *, const QList<TCodec> &, qint64 &)> oldCodec;
    std::function<bool(QWidget *, const QList<QPair<qint64, QString>> &, qint64 &)> oldGroup;
    // chosen is the client id the chooser hands out, with 0 or less meaning cancel; chooserGroup
    // is the group the chooser was last called with.
    qint64 chosen = 0, chooserGroup = 0;
    QString chosenName;
};

// Drives the wizard through its execute methods without exec(), so the buttons can be checked
// between two steps. The operator count is taken before the wizard exists and serves as the base
// for the check that a refused OK adds no operator.
TEST_F(TrunksUi, TheWizardStepsAndMakesANewOperatorWithItsTrunkOnlyWhole)
{
    const std::string operators = Q("select count(*) from operators");
    TfrmZntrsTrunkWzrd w;
    // Step 1: forward only with a choice, never back.
    EXPECT_EQ(w.Step(), 1);
    EXPECT_FALSE(w.btnFrwrd->isEnabled());
    EXPECT_FALSE(w.btnBack->isEnabled());
    EXPECT_FALSE(w.btnOk->isEnabled());
    // Checking the radio button fires toggled, which the wizard connects to UpdateActions. This is
    // what turns the forward button on; no click is involved.
    w.rbNew->setChecked(true);
    EXPECT_TRUE(w.btnFrwrd->isEnabled());
    w.acFrwrdExecute();
    // Step 2: the name is needed, code and date are not; back and forth keeps the input.
    ASSERT_EQ(w.Step(), 2);
    EXPECT_FALSE(w.btnFrwrd->isEnabled());
    w.edCode->setText(QStringLiteral("NEWTEL"));
    w.edName->setText(QStringLiteral("АО \"НьюТел\""));
    w.edBeginDt->setDate(QDate(2026, 12, 1));
    EXPECT_TRUE(w.btnFrwrd->isEnabled());
    w.acBackExecute();
    EXPECT_EQ(w.Step(), 1);
    // Going forward a second time just changes the page. The fields of step 2 get their starting
    // values in the constructor and nowhere else, so the typed text is still there.
    w.acFrwrdExecute();
    EXPECT_EQ(w.edCode->text(), QStringLiteral("NEWTEL"));
    EXPECT_EQ(w.edBeginDt->date(), QDate(2026, 12, 1));
    w.acFrwrdExecute();
    // Step 3: the operator is the typed one; the name offered is the prefix, which is no name.
    ASSERT_EQ(w.Step(), 3);
    EXPECT_EQ(w.OperatorState(), TfrmZntrsTrunkWzrd::osNew);
    EXPECT_EQ(w.edClientName->text(), QStringLiteral("АО \"НьюТел\""));
    // EnterStep3 writes the prefix into the name field, here "TR_". OK stays off while the text
    // equals the prefix and comes on with "TR_NEWTEL".
    EXPECT_EQ(w.edWireName->text(), QStringLiteral("TR_"));
    EXPECT_FALSE(w.btnOk->isEnabled());
    EXPECT_FALSE(w.btnBack->isEnabled());
    EXPECT_FALSE(w.btnFrwrd->isEnabled());
    w.edWireName->setText(QStringLiteral("TR_NEWTEL"));
    EXPECT_TRUE(w.btnOk->isEnabled());
    EXPECT_TRUE(w.btnOk->isDefault());
    // Editor() gives null for a code that is not among the settings; the assertion stops the test
    // before the pointer is used.
    ASSERT_TRUE(w.Params->Editor(QStringLiteral("TR_HOST")));
    w.Params->Editor(QStringLiteral("TR_HOST"))->setText(QStringLiteral("sip.newtel.example"));
    w.Params->Editor(QStringLiteral("TR_PASSWORD"))->setText(QStringLiteral("n3wtel"));
    w.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("zntrs_trunk_wizard"));

    // A trunk the database refuses (no such source) leaves no operator either; OK again makes both.
    Sql("insert into global_params (param_code, value) values ('49.BVX_TR_SOURCE', '99999999')");
    // The button is clicked instead of calling acOkExecute directly, because the click runs under
    // GuardedCall and the refusal arrives as a message. A direct call would let the exception out
    // into the test.
    w.btnOk->click();
    EXPECT_FALSE(Boxes().isEmpty());
    EXPECT_EQ(w.WireId(), 0);
    EXPECT_EQ(w.Step(), 3);
    // The state is still osNew because acOkExecute changes it after CreateTrunk has returned. The
    // second click therefore sends the operator together with the trunk once more.
    EXPECT_EQ(w.OperatorState(), TfrmZntrsTrunkWzrd::osNew);
    EXPECT_EQ(Q("select count(*) from operators"), operators);
    EXPECT_EQ(Q("select count(*) from clients where code = 'NEWTEL'"), "0");
    Sql("delete from global_params where param_code = '49.BVX_TR_SOURCE'");
    w.btnOk->click();
    ASSERT_GT(w.WireId(), 0) << Boxes().toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const std::string id = std::to_string(w.WireId());
    // The expected start date is today's: the wizard has two dates, and this is the trunk's, which
    // the test leaves at its default. The date typed in step 2 belongs to the operator.
    EXPECT_EQ(Q("select o.oper_code || '|' || cw.name || '|' || to_char(cw.begin_dt, 'YYYY-MM-DD') from client_wires cw "
                "join operators o on o.service_group_id = cw.service_group_id where cw.wire_id = " + id),
              "NEWTEL|TR_NEWTEL|" + QDate::currentDate().toString(Qt::ISODate).toStdString());
    EXPECT_EQ(Q("select value from client_wire_params where param_code = 'TR_HOST' and wire_id = " + id), "sip.newtel.example");
}

TEST_F(TrunksUi, TheWizardTakesAnExistingOperatorOnlyWhenOneIsChosen)
{
    TfrmZntrsTrunkWzrd w;
    w.rbExisting->setChecked(true);
    // A cancelled chooser leaves the wizard on its page without a word.
    w.acFrwrdExecute();
    // EnterStep3 sets the client to 0 before it asks. With chosen at 0 the client is still 0
    // afterwards, so the method returns before the page changes, yet the group of the call has
    // been recorded.
    EXPECT_EQ(w.Step(), 1);
    EXPECT_EQ(chooserGroup, 97201);
    EXPECT_TRUE(Boxes().isEmpty());
    chosen = 97201;
    chosenName = QStringLiteral("ООО \"СипНет\"");
    w.acFrwrdExecute();
    ASSERT_EQ(w.Step(), 3);
    EXPECT_EQ(w.ClientId(), 97201);
    EXPECT_EQ(w.edClientName->text(), chosenName);
    // Without this line the field would hold the bare prefix, OK would be off, and acOkExecute
    // would return without doing anything.
    w.edWireName->setText(QStringLiteral("TR_SIPNET_RESERVE"));
    w.acOkExecute();
    ASSERT_GT(w.WireId(), 0);
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = " + std::to_string(w.WireId())), "97201");
}

TEST_F(TrunksUi, TheCodecListKeepsItsOrderInMemoryUntilTheCardSaves)
{
    TframeZntrsWireCodecs codecs;
    codecs.Load(97201); // G.711 A-law, G.729
    qint64 next = 0;
    // There is one chooser for all codec frames. This pointer says against which frame the offered
    // codecs are checked; it is moved to the second frame further down.
    TframeZntrsWireCodecs *editing = &codecs;
    // next is captured by reference, so the test sets the codec for the coming call without
    // installing a new function. A next of 0 returns false, as a cancelled dialog would.
    TframeZntrsWireCodecs::ChooseCodec() = [&next, &editing](QWidget *, const QList<TCodec> &Offered, qint64 &Chosen) {
        for (const TCodec &c : Offered)
            EXPECT_FALSE(editing->CodecIds().contains(c.CodecId)) << "a codec in the list is offered again";
        Chosen = next;
        return next > 0;
    };
    // No current row: the new codec goes last.
    codecs.SetCurrentIndex(-1);
    next = 97202;
    codecs.acAddExecute();
    EXPECT_EQ(codecs.CodecIds(), (QList<qint64>{97201, 97203, 97202}));
    next = 97204;
    codecs.acAddExecute();
    ASSERT_EQ(codecs.CodecIds().size(), 4);
    // On the second of four: priority 3, the former third and fourth move to 4 and 5.
    codecs.SetCurrentIndex(1);
    next = 97205;
    codecs.acAddExecute();
    // The current row is 1, so the insertion index is 2 and 97205 lands between 97203 and 97202.
    // Fill(2) then makes the new codec the current one.
    EXPECT_EQ(codecs.CodecIds(), (QList<qint64>{97201, 97203, 97205, 97202, 97204}));
    EXPECT_EQ(codecs.CurrentIndex(), 2);
    // Every codec listed: nothing more to offer.
    next = 0;
    bvxtest::Boxes::seen.clear();
    // acAddExecute throws before it gets to the chooser, and GuardedCall makes a message of the
    // exception. Called bare, it would end the test.
    GuardedCall([&] { codecs.acAddExecute(); });
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Все доступные кодеки уже добавлены"))) << Boxes().toStdString();
    // Up is off on the first row, down on the last.
    codecs.SetCurrentIndex(0);
    EXPECT_FALSE(codecs.acMoveUp->isEnabled());
    EXPECT_TRUE(codecs.acMoveDown->isEnabled());
    codecs.SetCurrentIndex(4);
    EXPECT_TRUE(codecs.acMoveUp->isEnabled());
    EXPECT_FALSE(codecs.acMoveDown->isEnabled());
    // Row 4 changes places with row 3: 97202, 97204 become 97204, 97202, and the rows above keep
    // their places.
    codecs.acMoveUpExecute();
    EXPECT_EQ(codecs.CodecIds(), (QList<qint64>{97201, 97203, 97205, 97204, 97202}));
    // Deleting the first of three leaves two, in order.
    TframeZntrsWireCodecs three;
    editing = &three;
    // Id 0 stands for a trunk that does not exist yet: the list starts empty, but the codecs to
    // choose from are loaded, so adding works.
    three.Load(0);
    three.SetCurrentIndex(-1);
    for (qint64 c : {97201, 97202, 97203}) {
        next = c;
        three.acAddExecute();
    }
    three.SetCurrentIndex(0);
    // Deleting asks first. With the starting answer, Cancel, the list would keep its three codecs.
    bvxtest::Boxes::answer = IDOK;
    three.acDelExecute();
    EXPECT_EQ(three.CodecIds(), (QList<qint64>{97202, 97203}));
    // Nothing of it reached the database.
    EXPECT_EQ(Q("select string_agg(codec_id::text, ',' order by priority) from wire_codecs where wire_id = 97201"),
              "97201,97203");
}

TEST_F(TrunksUi, TheCardSavesOperatorSettingsAndCodecsAsOneUnit)
{
    TTrunkRow row = *TTrunkRoutines::Trunk(CurrentDBConnection(), 97201);
    {
        // WireId is above 0, so the card is not Editable: client and trunk name are fixed. The
        // operator's code and name, the service group, the settings and the codecs can still be
        // changed, and the steps below use three of these.
        TfrmZntrsTrunk card(nullptr, row);
        EXPECT_FALSE(card.Editable());
        EXPECT_TRUE(card.edWireName->isReadOnly());
        EXPECT_FALSE(card.btnClient->isEnabled());
        EXPECT_EQ(card.Params->Editor(QStringLiteral("TR_HOST"))->text(), QStringLiteral("sip.sipnet.example"));
        // The password is never shown, only that one is set.
        EXPECT_TRUE(card.Params->Editor(QStringLiteral("TR_PASSWORD"))->text().isEmpty());
        card.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QStringLiteral("zntrs_trunk_card"));
        card.PageControl->setCurrentWidget(card.tsEntityParams);
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QStringLiteral("zntrs_trunk_card_params"));
        card.PageControl->setCurrentWidget(card.tsCodecs);
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QStringLiteral("zntrs_trunk_card_codecs"));

        // An operator code that is taken refuses the whole: codecs and settings stay as stored.
        card.edOperCode->setText(QStringLiteral("MGRT"));
        card.Params->Editor(QStringLiteral("TR_HOST"))->setText(QStringLiteral("sip2.sipnet.example"));
        // Makes 97203 current and moves it from index 1 to 0. The order is now 97203, 97201 in the
        // card, while the database still has 97201, 97203.
        card.WireCodecs->SetCurrentIndex(1);
        card.WireCodecs->acMoveUpExecute();
        // Takes the path that the OK button takes through accept(). When the save is refused, the
        // card's done() returns before QDialog::done, so the card stays visible and keeps what was
        // entered.
        card.done(QDialog::Accepted);
        EXPECT_TRUE(card.isVisible());
        EXPECT_FALSE(Boxes().isEmpty());
        EXPECT_EQ(Q("select value from client_wire_params where param_code = 'TR_HOST' and wire_id = 97201"),
                  "sip.sipnet.example");
        EXPECT_EQ(Q("select string_agg(codec_id::text, ',' order by priority) from wire_codecs where wire_id = 97201"),
                  "97201,97203");
        // Only the code is corrected here. The new host and codec order come from before the
        // refusal, so the checks after this block also show that a refused save loses no input.
        card.edOperCode->setText(QStringLiteral("SIPNET"));
        card.done(QDialog::Accepted);
        EXPECT_FALSE(card.isVisible()) << Boxes().toStdString();
    }
    EXPECT_EQ(Q("select value from client_wire_params where param_code = 'TR_HOST' and wire_id = 97201"), "sip2.sipnet.example");
    EXPECT_EQ(Q("select string_agg(codec_id::text, ',' order by priority) from wire_codecs where wire_id = 97201"), "97203,97201");
    // The password editor was left empty, so Changed() leaves that setting out and the stored row
    // stays. If an empty secret counted as a change, saving the card would overwrite the password.
    EXPECT_EQ(Q("select count(*) from client_wire_params where param_code = 'TR_PASSWORD' and wire_id = 97201"), "1");

    // An operator without a trunk: client and trunk name are editable; another client empties the
    // service group; choosing a group without a client only beeps.
    Sql("insert into operators (oper_code, name) values ('NOCLIENT', 'Без клиента') on conflict do nothing");
    TTrunkRow bare;
    // Operators that have no trunk come as rows of their own among the trunks, with WireId 0, so
    // they are found by operator code.
    for (const TTrunkRow &r : TTrunkRoutines::Trunks(CurrentDBConnection(), false))
        if (r.OperCode == QLatin1String("NOCLIENT"))
            bare = r;
    TfrmZntrsTrunk card(nullptr, bare);
    EXPECT_TRUE(card.Editable());
    EXPECT_FALSE(card.edWireName->isReadOnly());
    EXPECT_TRUE(card.btnClient->isEnabled());
    bool asked = false;
    // asked records whether the chooser was reached at all; that is how the test tells the early
    // return for a missing client from a cancelled choice.
    TfrmZntrsTrunk::ChooseServiceGroup() = [&asked](QWidget *, const QList<QPair<qint64, QString>> &, qint64 &Id) {
        asked = true;
        Id = 97201;
        return true;
    };
    card.ChooseServiceGroupClick();
    EXPECT_FALSE(asked);
    chosen = 97201;
    chosenName = QStringLiteral("ООО \"СипНет\"");
    card.ChooseClientClick();
    card.ChooseServiceGroupClick();
    EXPECT_TRUE(asked);
    EXPECT_EQ(card.edServiceGroupName->text(), QStringLiteral("Транки СипНет"));
    // The client has to differ from 97201: choosing the client the card already has changes
    // nothing and would keep the service group.
    chosen = std::stoll(Q("select min(client_id) from clients where client_id <> 97201"));
    card.ChooseClientClick();
    EXPECT_TRUE(card.edServiceGroupName->text().isEmpty());
}

TEST_F(TrunksUi, TheListDeletesAnUnusedTrunkAndClosesOneWithCallsShot)
{
    qint64 client = 97201;
    const qint64 used = TTrunkRoutines::CreateTrunk(CurrentDBConnection(), std::nullopt, client, QStringLiteral("TR_SIPNET_BUSY"),
                                                    QDate(2026, 1, 1), {});
    const qint64 spare = TTrunkRoutines::CreateTrunk(CurrentDBConnection(), std::nullopt, client,
                                                     QStringLiteral("TR_SIPNET_SPARE"), QDate(2026, 1, 1), {});
    // A single call record that names the trunk is enough for the database to refuse its deletion
    // later in the test. The spare trunk gets none and can be deleted.
    Sql("insert into billing_stat (service_id, call_dt, wire_id) select min(service_id), localtimestamp(0), " +
        std::to_string(used) + " from services");

    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsTrunks>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(760, 360);
    QApplication::processEvents();
    auto *frame = shown.Form->findChild<TframeZntrsTrunks *>();
    ASSERT_TRUE(frame);
    // The pointer stays good across reloads, since Reload clears and refills the same tree. It
    // ends with the form.
    QTreeWidget *tv = frame->tvList;
    // Active only: the closed demo trunk is not listed; the operators without trunks are.
    EXPECT_TRUE(frame->acActiveOnly->isChecked());
    EXPECT_LT(RowOf(tv, 2, QStringLiteral("TR_SIPNET_OLD")), 0);
    EXPECT_GE(RowOf(tv, 1, QStringLiteral("Ростелеком")), 0);
    // The toggle runs Reload before setChecked returns, so the next line already searches the full
    // list. Row numbers found earlier no longer count.
    frame->acActiveOnly->setChecked(false);
    const int old = RowOf(tv, 2, QStringLiteral("TR_SIPNET_OLD"));
    ASSERT_GE(old, 0);
    EXPECT_EQ(tv->topLevelItem(old)->foreground(2).color(), QColor(Qt::gray));
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_trunks"));
    frame->acActiveOnly->setChecked(true);

    // A trunk with calls: the reason and the offer to close; Cancel leaves it, OK closes it.
    ASSERT_TRUE(frame->GoToID(used));
    bvxtest::Boxes::answer = IDOK;
    bvxtest::Boxes::seen.clear();
    // Box one, the deletion question, gets OK; box two, the offer to close, gets Cancel. The count
    // starts right because seen is cleared just above; with an older message in it, the first
    // question would already be declined.
    auto confirmThenCancel = [](TMessageBoxRequest &r) {
        bvxtest::Boxes::seen.append(r);
        return bvxtest::Boxes::seen.size() == 1 ? IDOK : IDCANCEL;
    };
    SetMessageBoxHandler(confirmThenCancel);
    frame->acDelete->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("По транку уже есть звонки"))) << Boxes().toStdString();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("он будет закрыт текущей датой")));
    EXPECT_EQ(Q("select count(*) from client_wires where end_dt is null and wire_id = " + std::to_string(used)), "1");
    // The answer is still IDOK from above, so on the second attempt both questions are accepted
    // and the trunk is closed.
    SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
    frame->acDelete->trigger();
    EXPECT_EQ(Q("select count(*) from client_wires where end_dt is not null and wire_id = " + std::to_string(used)), "1");
    EXPECT_LT(RowOf(tv, 2, QStringLiteral("TR_SIPNET_BUSY")), 0) << "closed trunks leave the active list";

    // An unused trunk goes.
    ASSERT_TRUE(frame->GoToID(spare));
    frame->acDelete->trigger();
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = " + std::to_string(spare)), "0");
    EXPECT_LT(RowOf(tv, 2, QStringLiteral("TR_SIPNET_SPARE")), 0);

    // The push queues the trunks for the equipment after the question.
    const std::string before = Q("select count(*) from zntrs_trunks_outbox");
    frame->acUpdateAccSetsOnCGP->trigger();
    EXPECT_EQ(std::stoi(Q("select count(*) from zntrs_trunks_outbox")), std::stoi(before) + 1);

    // The wizard from the list: the new trunk is the current row afterwards.
    chosen = 97201;
    chosenName = QStringLiteral("ООО \"СипНет\"");
    // Has to be arranged before the trigger: acNew runs the wizard with exec(), which does not
    // return until the wizard closes, so the steps must run from inside that modal loop.
    bvxtest::OnNextModal<TfrmZntrsTrunkWzrd>(true, [](TfrmZntrsTrunkWzrd *W) {
        W->rbExisting->setChecked(true);
        W->acFrwrdExecute();
        W->edWireName->setText(QStringLiteral("TR_SIPNET_FROM_LIST"));
        W->acOkExecute();
    });
    frame->acNew->trigger();
    ASSERT_TRUE(frame->Current());
    EXPECT_EQ(frame->Current()->WireName, QStringLiteral("TR_SIPNET_FROM_LIST"));

    // "Only active" off at closing is off at the next opening.
    frame->acActiveOnly->setChecked(false);
    // Destroys the window together with its frame and tree, so frame and tv must not be used after
    // it. The next frame's constructor checks "only active" again, hence an unchecked action there
    // can come only from the saved state.
    delete shown.Form.data();
    const TShowFramerResult again = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsTrunks>(), dtStatus, doAppWindow);
    ASSERT_TRUE(again.Form);
    QApplication::processEvents();
    auto *second = again.Form->findChild<TframeZntrsTrunks *>();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->acActiveOnly->isChecked());
    EXPECT_GE(RowOf(second->tvList, 2, QStringLiteral("TR_SIPNET_OLD")), 0);
    delete again.Form.data();
}

TEST_F(TrunksUi, TheTrunkSettingsAreAlwaysExtraColumnsAndAChosenOneSurvivesReopeningShot)
{
    // Both openings go through one function, so they get the same class, width and event
    // processing. Its result may lack a form, and the callers assert that.
    auto open = [] {
        const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsTrunks>(), dtStatus, doAppWindow);
        if (shown.Form)
            shown.Form->resize(1200, 360);
        QApplication::processEvents();
        return shown;
    };
    const QStringList settings = {QStringLiteral("Display Name"), QStringLiteral("Register Every"), QStringLiteral("Account"),
                                  QStringLiteral("Host"),         QStringLiteral("Auth Name"),      QStringLiteral("Password")};
    TShowFramerResult shown = open();
    ASSERT_TRUE(shown.Form);
    auto *frame = shown.Form->findChild<TframeZntrsTrunks *>();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->ChildFields());
    EXPECT_TRUE(frame->acAddColumns->isVisible());
    QTreeWidget *tv = frame->tvList;
    // The whole list is compared, so an additional column or another order fails here just as a
    // missing one does.
    EXPECT_EQ(Headers(tv, 5), settings);
    const int main = RowOf(tv, 2, QStringLiteral("TR_SIPNET_MAIN"));
    ASSERT_GE(main, 0);
    // Reads frame->tvList at each call through a captured reference, so it also works for the
    // second window once frame has been reassigned; tv would then point to a deleted tree. An
    // unknown caption gives a visible marker and not an empty text, which a check for an empty
    // cell would accept.
    auto cell = [&](int Row, const QString &Caption) {
        const int c = int(Headers(frame->tvList, 0).indexOf(Caption));
        return c < 0 ? QStringLiteral("<no column>") : frame->tvList->topLevelItem(Row)->text(c);
    };
    EXPECT_EQ(cell(main, QStringLiteral("Host")), QStringLiteral("sip.sipnet.example"));
    EXPECT_EQ(cell(main, QStringLiteral("Register Every")), QStringLiteral("600"));
    // The trunk password never reaches the list as its value.
    EXPECT_NE(cell(main, QStringLiteral("Password")), QStringLiteral("Tr-Demo-1"));
    EXPECT_FALSE(cell(main, QStringLiteral("Password")).contains(QStringLiteral("Tr-Demo")));
    // An operator without a trunk has its row with empty settings.
    const int bare = RowOf(tv, 1, QStringLiteral("Ростелеком"));
    ASSERT_GE(bare, 0);
    EXPECT_EQ(cell(bare, QStringLiteral("Host")), QString());
    tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_trunks_extra_columns"));

    // A parameter of another category is added; the trunk settings cannot be taken away.
    const QString vm = ParamChoice(frame->ChildFields(), QStringLiteral("SIP_VM_CMD"));
    ASSERT_FALSE(vm.isEmpty());
    // After this choice the open list shows the new column alone. The trunk settings return at the
    // next opening, where DoLoadData selects them again on top of the saved choice.
    frame->ChildFields()->ApplyChoices(vm, QString(), true, false);
    // The caption comes from the database, so the test does not depend on how the parameter is
    // worded there.
    const QString vmCaption = QString::fromStdString(Q("select name from parameter_types where param_code = 'SIP_VM_CMD'"));
    EXPECT_EQ(Headers(tv, 5), QStringList{vmCaption});
    delete shown.Form.data();

    shown = open();
    ASSERT_TRUE(shown.Form);
    frame = shown.Form->findChild<TframeZntrsTrunks *>();
    ASSERT_TRUE(frame);
    // The forced trunk settings come first, then the saved choice: six columns plus one.
    EXPECT_EQ(Headers(frame->tvList, 5), settings + QStringList{vmCaption});
    EXPECT_EQ(cell(RowOf(frame->tvList, 2, QStringLiteral("TR_SIPNET_MAIN")), QStringLiteral("Host")),
              QStringLiteral("sip.sipnet.example"));
    delete shown.Form.data();
}

} // namespace
