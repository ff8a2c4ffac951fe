// bxAdmin's main road: the administrator opens the staff page, creates an operator with a login
// on the staff card (the role exists only after OK), gives the operator's group a right in the
// rights tree, and the operator's own session can then do exactly that; with the shots of the
// main window, the staff card and the rights tree.
#include <gtest/gtest.h>

#include "main_window.h"
#include "rights_frame.h"
#include "staff_card.h"
#include "data/server_tools.h"

#include "error_text.h"
#include "message_boxes.h"
#include "shots.h"
#include "staff_fixture.h"
#include "test_connection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace bvxtest;

namespace {

const char *kPass = "Admin-pass-1";

// The ids are kept as text because they are spliced into SQL; id is a number because it is
// compared with the ids the window shows.
struct TAdmin {
    std::string role, group, operGroup, app;
    int id = 0;
};

// The static is filled by the first call and shared by the tests of this process, so the role, the
// two groups and the dismissed staff are made once. The staff filter test finds those two people
// by last name and relies on this having run.
const TAdmin &Admin()
{
    static TAdmin a = [] {
        TAdmin r;
        PGconnPtr su = connectTestDb();
        r.role = roleName("mf_admin");
        createRole(su.get(), r.role, kPass);
        r.group = scalar(su.get(), "insert into personal_groups (name) values ('Администраторы-mf') returning personal_group_id");
        r.operGroup = scalar(su.get(), "insert into personal_groups (name) values ('Операторы-mf') returning personal_group_id");
        r.id = addPerson(su.get(), r.role, "Админов", std::stoi(r.group));
        r.app = scalar(su.get(), "select application_id from applications where name = 'Brovix3.Admin'");
        // the object of another staff member's password change (db/150), when the database lacks it
        exec(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs) "
                       "select null, 'Смена пароля сотрудника', 'personal:change_password', 'E' where not exists "
                       "(select 1 from app_sec_objects where application_id is null and obj_code = 'personal:change_password')");
        // An object's verbs are one string of single letters. Splitting on an empty pattern gives
        // a row for each letter, so 'BE' yields B and E, and the administrator's group gets a
        // separate allowing rule for each.
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select o.application_id, " + r.group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v "
                       "where (o.application_id = " + r.app + " and o.obj_code in ('personal', 'app_sec')) "
                       "or (o.application_id is null and o.obj_code = 'personal:change_password')");
        // Two people on either side of the dismissal limit: one left three days ago, the other
        // leaves today. The staff filter test hides the first and still shows the second.
        exec(su.get(), "insert into personal (last_name, first_name, personal_group_id, fire_date) values "
                       "('Уволенов', 'Ушедший', " + r.operGroup + ", localtimestamp(0) - interval '3 days'), "
                       "('Сегодняшний', 'Последний', " + r.operGroup + ", localtimestamp(0)::date)");
        return r;
    }();
    return a;
}

// Gives each test a session of its own under the administrator's role. The connection comes
// unopened, so the user and password can be set before Connect. The session is then registered
// under the application's id, and the commit ends that transaction before the test begins.
std::unique_ptr<TbvxOraConnection> AdminConn()
{
    auto c = makeIdleConn();
    c->SetUser(QString::fromStdString(Admin().role));
    c->SetPassword(QString::fromLatin1(kPass));
    c->Connect();
    execute(*c, QStringLiteral("call reg_session_info('', %1, '')").arg(QString::fromStdString(Admin().app)));
    c->Commit();
    return c;
}

// Asks over a connection of its own, so it sees what has been committed and not what the card's
// session may still hold open.
bool RoleExists(const std::string &role)
{
    PGconnPtr su = connectTestDb();
    return scalar(su.get(), "select count(*) from pg_roles where rolname = " + lit(su.get(), role)) == "1";
}

// The card shows a login in capitals, while the role is looked up on the server exactly as
// roleName gave it.
QString Upper(const std::string &s) { return QString::fromStdString(s).toUpper(); }

} // namespace

// Each stage feeds the next: the login made on the card is the one that signs in later, and the
// group chosen on the card is the one whose right is changed in the tree.
TEST(AdminMainFlow, OperatorWithLoginThenAGroupRightGivesTheOperatorExactlyThat)
{
    auto db = AdminConn();
    TfrmMain main(db.get());
    main.show();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Administrator - BROVIX"));
    EXPECT_EQ(main.TBXLabelItem1->text(), QStringLiteral("Персонал компании"));
    // The applications list shows the server's date and revision of each program.
    main.acmApps->trigger();
    main.RefreshApps();
    QTreeWidgetItem *adminApp = nullptr;
    for (int i = 0; i < main.lbApps->topLevelItemCount(); ++i)
        if (main.lbApps->topLevelItem(i)->text(0) == QStringLiteral("Brovix3.Admin"))
            adminApp = main.lbApps->topLevelItem(i);
    // The pointer stays null when the list lacks the program, so this must stop the test before
    // the columns are read.
    ASSERT_TRUE(adminApp);
    EXPECT_EQ(adminApp->text(1), QStringLiteral("Администрирование"));
    EXPECT_EQ(adminApp->text(3), QStringLiteral("1000"));
    // The date is whatever the server holds, so only its form is checked: an empty or differently
    // written text does not parse and gives an invalid QDateTime.
    EXPECT_TRUE(QDateTime::fromString(adminApp->text(2), QStringLiteral("dd.MM.yyyy hh:mm")).isValid()) << adminApp->text(2).toStdString();
    SaveShot(&main, QStringLiteral("admin_applications_page"));
    main.acmPersonal->trigger();

    // The card of a new operator with an ordinary login: nothing on the server before OK.
    const std::string login = roleName("mf_oper");
    // An id of 0 opens the card for a new person; the same constructor with a stored id opens that
    // person's row in the tests below.
    TfrmPersonal card(db.get(), 0);
    card.edLastName->setText(QStringLiteral("Операторов"));
    card.edFirstName->setText(QStringLiteral("Олег"));
    // The item data are numeric ids, so the group's textual id is converted before the lookup.
    card.cbDefGroup->setCurrentIndex(card.cbDefGroup->findData(QString::fromStdString(Admin().operGroup).toLongLong()));
    card.CreateAccount(QString::fromStdString(login), QStringLiteral("Oper-pass-2027"), false);
    EXPECT_FALSE(card.pnlAccount->isHidden());
    EXPECT_TRUE(card.pnlCreate->isHidden());
    EXPECT_EQ(card.edLogin->text(), Upper(login));
    // CreateAccount changes the card alone: the panels swap and the login is shown, but the role
    // has to wait for Save.
    EXPECT_FALSE(RoleExists(login));
    card.PageControl->setCurrentIndex(3);
    SaveShot(&card, QStringLiteral("AdminStaffCardShot"));
    ASSERT_TRUE(card.Save());
    EXPECT_TRUE(RoleExists(login));
    const qint64 id = card.ResultId();

    // The window read its staff before the new person was saved, so the list must be read again
    // before the person can be found and selected.
    main.RefreshStaff();
    EXPECT_TRUE(main.ShownStaff().contains(id));
    main.GoToPerson(id);
    EXPECT_EQ(main.PersonalId(), id);
    SaveShot(&main, QStringLiteral("AdminMainWindowShot"));

    // The shared objects' rights (every program) of the operators' group: add global parameter values.
    TfrmAppSec dlg(db.get(), 0);
    // The same group the operator was given on the card; a right set for another group would tell
    // nothing about the operator's session.
    dlg.cbPersonalGroup->setCurrentIndex(dlg.cbPersonalGroup->findData(QString::fromStdString(Admin().operGroup).toLongLong()));
    TframeAppSec *frame = dlg.frameAppSec;
    QTreeWidgetItem *params = frame->ItemOf(QStringLiteral("global_params"));
    ASSERT_TRUE(params);
    const int create = frame->ColumnOfVerb(u'C');
    // the object's hint: its code and the actions it admits, by their names
    EXPECT_EQ(params->toolTip(0).section(u'\n', 0, 0), QStringLiteral("Код: global_params"));
    EXPECT_TRUE(params->toolTip(0).section(u'\n', 1).startsWith(QStringLiteral("Допустимые действия: ")));
    // The hint names actions with the words of the column headers, so the text expected here is
    // taken from the header and not written out a second time.
    EXPECT_TRUE(params->toolTip(0).contains(frame->vstData->headerItem()->text(create))) << params->toolTip(0).toStdString();
    ASSERT_GT(create, 0);
    // No rule: the cell shows the server's refusal, and the server does refuse.
    const char *addParam = "insert into global_params (param_code, value, begin_date) values ('log_level', '7', '2099-01-01')";
    EXPECT_EQ(frame->CellImage(QStringLiteral("global_params"), u'C'), TAppSecRules::imDeniedByDefault);
    {
        PGconnPtr before = loginAs(login, "Oper-pass-2027");
        ASSERT_TRUE(before);
        // The attempt runs inside a transaction that is rolled back, so it leaves no row behind.
        // After an error PostgreSQL accepts nothing further in that transaction, which makes the
        // rollback necessary even for a refusal.
        exec(before.get(), "begin");
        // failure gives the SQLSTATE of the statement as its first part, empty when it succeeded;
        // 42501 is PostgreSQL's code for insufficient privilege.
        EXPECT_EQ(failure(before.get(), addParam).first, "42501");
        exec(before.get(), "rollback");
    }
    frame->ToggleCell(params, create); // a double click turns what is shown over
    EXPECT_EQ(frame->CellImage(QStringLiteral("global_params"), u'C'), TAppSecRules::imAllowed);
    // Without a rule the cell shows a refusal by default. The first toggle makes an allowing rule
    // and the second a denying one, so the cell does not go back to the default. The third toggle
    // is needed to leave the right allowed for the session below.
    frame->ToggleCell(params, create);
    EXPECT_EQ(frame->CellImage(QStringLiteral("global_params"), u'C'), TAppSecRules::imDenied);
    frame->ToggleCell(params, create);
    EXPECT_EQ(frame->CellImage(QStringLiteral("global_params"), u'C'), TAppSecRules::imAllowed);
    dlg.resize(800, 600);
    dlg.show();
    frame->vstData->scrollToItem(params);
    frame->vstData->setCurrentItem(params, create);
    SaveShot(&dlg, QStringLiteral("AdminRightsTreeShot"));

    // No save is called between the last toggle and this login, so ToggleCell itself must already
    // have written the rule to the server.
    PGconnPtr oper = loginAs(login, "Oper-pass-2027");
    ASSERT_TRUE(oper);
    struct Case {
        const char *sql;
        bool allowed;
    } cases[] = {
        {addParam, true},
        {"update global_params set value = '8' where begin_date = '2099-01-01'", false},
        // tariff plan groups are written only by their routine, whatever the right
        {"insert into tariff_plan_groups (tariff_plan_group_id, name) values (-7, 'mf')", false},
        {"insert into charge_plan_groups (charge_plan_group_id, name) values (-7, 'mf')", false},
        {"insert into app_sec_objects (obj_code) values ('mf:mine')", false},
    };
    // Each statement has its own transaction, and a refused one does not spoil the next. The row
    // inserted by the first case is rolled back before the update runs, so the refusal of the
    // update does not rest on that row.
    for (const Case &c : cases) {
        exec(oper.get(), "begin");
        EXPECT_EQ(failure(oper.get(), c.sql).first, c.allowed ? "" : "42501") << c.sql;
        exec(oper.get(), "rollback");
    }
}

TEST(AdminMainFlow, CancelOfTheCardAndARefusedSaveLeaveNothing)
{
    auto db = AdminConn();
    const std::string login = roleName("mf_cancel");
    {
        // Leaving the block destroys the card before the role is looked for, so neither the cancel
        // nor the destructor may create it.
        TfrmPersonal card(db.get(), 0);
        card.edLastName->setText(QStringLiteral("Отменов"));
        card.CreateAccount(QString::fromStdString(login), QStringLiteral("Cancel-pass-2027"), false);
        card.reject();
    }
    EXPECT_FALSE(RoleExists(login));

    // A login the server refuses: the card stays open with the message, the row is not written.
    SinkGuard sink(IDOK);
    TfrmPersonal card(db.get(), 0);
    card.edLastName->setText(QStringLiteral("Отказов"));
    card.CreateAccount(QStringLiteral("ADMIN"), QStringLiteral("Refused-pass-2027"), false);
    // The card has to be shown first: isVisible() is false for a dialog that was never opened, and
    // the check after accept() would then say nothing about its staying open.
    card.show();
    card.accept();
    EXPECT_TRUE(card.isVisible());
    ASSERT_EQ(Boxes::seen.size(), 1);
    EXPECT_TRUE(Boxes::seen[0].Text.contains(QStringLiteral("зарезервировано"))) << Boxes::seen[0].Text.toStdString();
    PGconnPtr su = connectTestDb();
    // The person and the login stand or fall together: the server's refusal of the login must take
    // the person's row with it.
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal where last_name = 'Отказов'"), "0");
}

// An e-mail that is no address and a tab number with letters are refused at OK with a word;
// the card stays open and nothing is written.
TEST(AdminMainFlow, TheCardRefusesAnEmailThatIsNoAddressAndATabNumberWithLetters)
{
    auto db = AdminConn();
    SinkGuard sink(IDOK);
    struct Case {
        const char *email, *number, *said;
    };
    // Each case has one fault. "a@b" has the at sign but no dot in its domain, and the last case
    // pairs a proper address with a bad number, so its message can only be about the number.
    const Case cases[] = {{"не-почта", "", "E-mail"}, {"a@b", "", "E-mail"}, {"ok@example.org", "абв12", "Табельный номер"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        // The guard outlives the loop, so the messages of the case before are cleared; otherwise
        // the count of exactly one would fail from the second case on.
        Boxes::seen.clear();
        TfrmPersonal card(db.get(), 0);
        card.edLastName->setText(QStringLiteral("Проверкин"));
        card.edEmail->setText(QString::fromUtf8(c.email));
        card.edPersonalNumber->setText(QString::fromUtf8(c.number));
        card.show();
        card.accept();
        EXPECT_TRUE(card.isVisible());
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_TRUE(Boxes::seen[0].Text.contains(QString::fromUtf8(c.said))) << Boxes::seen[0].Text.toStdString();
    }
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal where last_name = 'Проверкин'"), "0");
    // A proper address and number are written.
    TfrmPersonal card(db.get(), 0);
    card.edLastName->setText(QStringLiteral("Проверкин"));
    card.edEmail->setText(QStringLiteral("proverkin@example.org"));
    card.edPersonalNumber->setText(QStringLiteral("00123"));
    card.accept();
    // The number is kept as text: 00123 comes back with its leading zeros.
    EXPECT_EQ(scalar(su.get(), "select email || '|' || personal_number from personal where last_name = 'Проверкин'"),
              "proverkin@example.org|00123");
}

// The personnel details go to the row at OK and come back on the card; a caller of the server's
// routine that does not edit them (without its last flag) leaves them as they were.
TEST(AdminMainFlow, PersonnelDetailsAreWrittenAtOkAndKeptByOtherWriters)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    // The post is made for this test, while the kind of employment and the state are looked up
    // among the rows the database already has.
    const std::string post = scalar(su.get(), "insert into c_econ_stuff (name) values ('Бухгалтер-mf') returning econ_stuff_id");
    const std::string kind = scalar(su.get(), "select empl_id from p_empls where name = 'Совместитель'");
    const std::string state = scalar(su.get(), "select state_id from p_states where name = 'В отпуске'");
    const std::string id = scalar(su.get(), "insert into personal (last_name, personal_group_id) values ('Кадровый', "
                                                + Admin().operGroup + ") returning personal_id");
    // Joins the details into one string for comparison. concat_ws leaves nulls out together with
    // their separators, so a person without details gives an empty string, which is what "nothing
    // written" and "all cleared" are compared with below.
    auto row = [&] {
        return scalar(su.get(), "select concat_ws('|', personal_number, code, local_phone, ext_phone, econ_stuff_id, "
                                "empl_id, state_id, to_char(employ_date, 'YYYY-MM-DD'), gender) from personal "
                                "where personal_id = " + id);
    };
    auto pick = [](QComboBox *c, const std::string &v) { c->setCurrentIndex(c->findData(QString::fromStdString(v).toLongLong())); };
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        EXPECT_FALSE(card.rbMale->isChecked());
        EXPECT_FALSE(card.rbFemale->isChecked());
        // The spaces around the number are there to be trimmed: the row and the reopened card have
        // to show 0042.
        card.edPersonalNumber->setText(QStringLiteral(" 0042 "));
        card.edCode->setText(QStringLiteral("K-7"));
        card.edLocPhone->setText(QStringLiteral("215"));
        card.edExtPhone->setText(QStringLiteral("+7 812 000-00-15"));
        pick(card.cbEconStuff, post);
        pick(card.cbEmplType, kind);
        pick(card.cbState, state);
        card.cbEmployed->setChecked(true);
        card.edEmplDate->setDate(QDate(2026, 3, 16));
        card.rbMale->setChecked(true);
        // Choosing one gender must release the other, so the value saved below is F although the
        // male button was pressed first.
        card.rbFemale->setChecked(true);
        EXPECT_FALSE(card.rbMale->isChecked());
        card.PageControl->setCurrentIndex(1);
        SaveShot(&card, QStringLiteral("admin_staff_card_personnel"));
        card.PageControl->setCurrentIndex(0);
        SaveShot(&card, QStringLiteral("admin_staff_card_main"));
        EXPECT_EQ(row(), "") << "nothing is written before OK";
        ASSERT_TRUE(card.Save());
    }
    // The parts stand in the order of the columns in the query above.
    const std::string saved = "0042|K-7|215|+7 812 000-00-15|" + post + "|" + kind + "|" + state + "|2026-03-16|F";
    EXPECT_EQ(row(), saved);
    {
        // A new card is built so that its fields come from the database and not from what was
        // typed on the first one.
        TfrmPersonal card(db.get(), std::stoll(id));
        EXPECT_EQ(card.edPersonalNumber->text(), QStringLiteral("0042"));
        EXPECT_EQ(card.cbEconStuff->currentText(), QStringLiteral("Бухгалтер-mf"));
        EXPECT_EQ(card.cbState->currentText(), QStringLiteral("В отпуске"));
        EXPECT_TRUE(card.cbEmployed->isChecked());
        EXPECT_EQ(card.edEmplDate->date(), QDate(2026, 3, 16));
        EXPECT_TRUE(card.rbFemale->isChecked());
        EXPECT_FALSE(card.rbMale->isChecked());
    }

    // The older form of the call (the person's name and group only) keeps the details.
    execute(*db, QStringLiteral("select bvx_admin.save_personal(%1, 'Кадровый', 'Карл', null, %2, null, null, null, "
                                "null, null, null, 1, null)").arg(QString::fromStdString(id), QString::fromStdString(Admin().operGroup)));
    // The row is read over another connection, which sees committed data only. Without this commit
    // the comparison would look at the old row and pass whatever the routine had done.
    db->Commit();
    EXPECT_EQ(row(), saved);
    // Only the two codes of a gender are taken.
    EXPECT_ANY_THROW(execute(*db, QStringLiteral("select bvx_admin.save_personal(%1, 'Кадровый', null, null, null, null, "
                                                 "null, null, null, null, null, 1, null, null, null, null, null, null, "
                                                 "null, null, null, 'X', 1)").arg(QString::fromStdString(id))));
    // The refused call leaves the transaction failed; it has to be rolled back before the card
    // below can use the same connection.
    db->Rollback();
    EXPECT_EQ(row(), saved);

    // Cleared on the card: every detail back to null, neither gender.
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        for (QLineEdit *e : {card.edPersonalNumber, card.edCode, card.edLocPhone, card.edExtPhone})
            e->clear();
        // The first entry of each box is the empty choice, which is saved as null.
        for (QComboBox *c : {card.cbEconStuff, card.cbEmplType, card.cbState})
            c->setCurrentIndex(0);
        card.cbEmployed->setChecked(false);
        // In a plain exclusive group Qt does not let setChecked(false) switch off the checked
        // button. Here it has to work, because a person may have no gender stored.
        card.rbFemale->setChecked(false);
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(row(), "");
}

TEST(AdminMainFlow, StaffFilterByCategoryAndDismissal)
{
    auto db = AdminConn();
    TfrmMain main(db.get());
    PGconnPtr su = connectTestDb();
    // The two people come from Admin(), which AdminConn has already called.
    const qint64 fired = std::stoll(scalar(su.get(), "select personal_id from personal where last_name = 'Уволенов'"));
    const qint64 today = std::stoll(scalar(su.get(), "select personal_id from personal where last_name = 'Сегодняшний'"));
    // This person has no main group and belongs to the operators by membership only, which
    // separates the two ways of being in a group.
    const qint64 member = std::stoll(scalar(su.get(), "insert into personal (last_name) values ('Членов') returning personal_id"));
    exec(su.get(), "insert into personal_groups_belongs (personal_id, personal_group_id) values ("
                       + std::to_string(member) + ", " + Admin().operGroup + ")");
    main.RefreshStaff();
    const qint64 oper = QString::fromStdString(Admin().operGroup).toLongLong();

    // A group of 0 stands for all groups, a positive number for that group and -1 for people
    // without a main group.
    main.SetCategory(TfrmMain::ctGroups, 0);
    QList<qint64> all = main.ShownStaff();
    EXPECT_FALSE(all.contains(fired));
    EXPECT_TRUE(all.contains(today)); // dismissed today still counts as employed
    // The switch takes effect at once, with no RefreshStaff in between, and is set back so that
    // the group checks below run without the dismissed.
    main.SetShowFired(true);
    EXPECT_TRUE(main.ShownStaff().contains(fired));
    main.SetShowFired(false);

    main.SetCategory(TfrmMain::ctGroups, oper); // by main group or by membership
    const QList<qint64> group = main.ShownStaff();
    EXPECT_TRUE(group.contains(today));
    EXPECT_TRUE(group.contains(member));
    EXPECT_FALSE(group.contains(Admin().id));
    main.SetCategory(TfrmMain::ctGroups, -1); // no main group
    // Membership does not count as a main group, so the same person is listed here and under the
    // operators as well.
    EXPECT_TRUE(main.ShownStaff().contains(member));
    EXPECT_FALSE(main.ShownStaff().contains(today));

    // One's own row can be neither deleted nor locked.
    main.SetCategory(TfrmMain::ctGroups, 0);
    // The list was set back to all groups first: the administrator has a main group, so the row
    // could not be selected in the list of people without one.
    main.GoToPerson(Admin().id);
    EXPECT_FALSE(main.acDelete->isEnabled());
    EXPECT_FALSE(main.acLockAccount->isEnabled());
}

TEST(AdminMainFlow, GroupApplyThenRestoreBringsBackExactlyTheSavedStates)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    const std::string app = Admin().app;
    const std::string a = scalar(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) values ("
                                           + app + ", 'Объект А', 'mf:a', 'BE', 'Проверка \\ Группа') returning obj_id");
    scalar(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) values ("
                         + app + ", 'Объект Б', 'mf:b', 'B', 'Проверка') returning obj_id");
    // Of the three cells watched below just one has a rule, E of the first object. The other two
    // start without any, so the restore must be able to remove rules as well as to change them
    // back.
    exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) values ("
                       + app + ", " + Admin().operGroup + ", " + a + ", 'E', 1)");
    TframeAppSec frame(db.get());
    // The program and the groups are set before Open, which fills the tree for them.
    frame.SetApplicationID(QString::fromStdString(app).toLongLong());
    frame.SetPersonalGroupsList({QString::fromStdString(Admin().operGroup).toLongLong()});
    frame.Open();
    // two category levels with trimmed names
    QTreeWidgetItem *item = frame.ItemOf(QStringLiteral("mf:a"));
    ASSERT_TRUE(item && item->parent() && item->parent()->parent());
    EXPECT_EQ(item->parent()->text(0), QStringLiteral("Группа"));
    EXPECT_EQ(item->parent()->parent()->text(0), QStringLiteral("Проверка"));
    // The second object admits B only. Its cell under E is empty, which is a different state from
    // a refusal.
    EXPECT_EQ(frame.CellImage(QStringLiteral("mf:b"), u'E'), TAppSecRules::imNone);

    auto states = [&] {
        return QList<int>{frame.CellImage(QStringLiteral("mf:a"), u'B'), frame.CellImage(QStringLiteral("mf:a"), u'E'),
                          frame.CellImage(QStringLiteral("mf:b"), u'B')};
    };
    const QList<int> before = states();
    // The snapshot has to be taken before the group change, since the restore goes back to it.
    frame.SavePermTree();
    // Each pair is a verb and the permission to set; 0 denies it. It reaches each object that
    // admits the verb, so all three watched cells turn to an explicit denial.
    frame.ApplyGroupCheck({{u'B', 0}, {u'E', 0}});
    EXPECT_EQ(states(), (QList<int>{TAppSecRules::imDenied, TAppSecRules::imDenied, TAppSecRules::imDenied}));
    frame.RestorePermTree();
    EXPECT_EQ(states(), before);
    // The cells alone could not prove the restore, so the rules are read from the table: one is
    // left, object mf:a, verb E, permission 1. The denials written for the other cells are gone
    // and not merely overridden.
    EXPECT_EQ(scalar(su.get(), "select string_agg(o.obj_code || s.verb || s.permission, ',' order by o.obj_code, s.verb) "
                               "from app_sec s join app_sec_objects o on o.obj_id = s.obj_id "
                               "where o.obj_code like 'mf:%' and s.personal_group_id = " + Admin().operGroup),
              "mf:aE1");
    // The restore uses the snapshot up.
    EXPECT_FALSE(frame.HasSnapshot());
}

// The signature waits for OK like every other change of the card; a file too big, too large or
// of no image format is refused with its message.
TEST(AdminMainFlow, SignatureIsCheckedAndWrittenOnlyAtOk)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    const std::string id = scalar(su.get(), "insert into personal (last_name, personal_group_id) values ('Подписной', "
                                                + Admin().operGroup + ") returning personal_id");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a plain white picture of the given size into the temporary directory, in the format
    // its extension names, and returns the full path. The directory and its files are removed when
    // the test ends.
    auto image = [&](const char *name, int w, int h) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(picture.save(path));
        return path;
    };
    // The second picture is a single point over the limit of 1000 in width and far below it in
    // height, so one side alone is enough for a refusal.
    const QString good = image("sign.png", 300, 120), wide = image("wide.png", 1001, 40);
    const QString text = dir.filePath(QStringLiteral("sign.txt")), big = dir.filePath(QStringLiteral("big.png"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        QFile b(big);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        // One byte over a mebibyte: 1024 * 1024 + 1 = 1048577. The content is no picture either,
        // yet the message expected is the one about the size, so the size must be checked before
        // the format. The block closes both files, which flushes them before the card reads them.
        b.write(QByteArray(1024 * 1024 + 1, 'x'));
    }
    // Gives the stored length and the row's own flag as one string; "0/0" means no signature, and
    // the two parts must change together.
    auto stored = [&] {
        return scalar(su.get(), "select coalesce(length(sign_raw), 0) || '/' || has_sign from personal where personal_id = " + id);
    };
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        card.PageControl->setCurrentIndex(1);
        EXPECT_TRUE(card.btnLoadSign->isEnabled());
        EXPECT_FALSE(card.btnClearSign->isEnabled()) << "nothing to clear yet";
        SinkGuard sink(IDOK);
        struct Case {
            QString path;
            const char *message;
        } refused[] = {{big, "Размер файла не должен превышать 1 Мб"},
                       {text, "Недопустимый формат файла"},
                       {wide, "Размеры изображения не должны превышать 1000 точек"}};
        for (const Case &c : refused) {
            Boxes::seen.clear();
            EXPECT_FALSE(card.LoadSignFile(c.path));
            ASSERT_EQ(Boxes::seen.size(), 1);
            EXPECT_EQ(Boxes::seen[0].Text, QString::fromUtf8(c.message));
        }
        // The same card takes a good file after three refusals, so a refused file leaves nothing
        // behind that would block the next.
        ASSERT_TRUE(card.LoadSignFile(good));
        EXPECT_TRUE(card.btnClearSign->isEnabled());
        EXPECT_EQ(stored(), "0/0") << "nothing before OK";
        SaveShot(&card, QStringLiteral("admin_staff_card_signature"));
        card.reject();
    }
    EXPECT_EQ(stored(), "0/0") << "Cancel wrote nothing";
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        card.PageControl->setCurrentIndex(1);
        ASSERT_TRUE(card.LoadSignFile(good));
        ASSERT_TRUE(card.Save());
    }
    // The stored length equals the size of the file, so the bytes go to the server as they are and
    // are not encoded again.
    EXPECT_EQ(stored(), std::to_string(QFileInfo(good).size()) + "/1");
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        card.PageControl->setCurrentIndex(1);
        // A reopened card gets the signature from the database, and that is what enables the
        // button for clearing it.
        EXPECT_EQ(card.Sign().size(), QFileInfo(good).size());
        ASSERT_TRUE(card.btnClearSign->isEnabled());
        card.btnClearSign->click();
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(stored(), "0/0");
}

// Where a staff member works: a company lists its own branches and those of no company, a branch
// its offices; the three are saved with the card, kept when it is opened again, and the server
// refuses an office of another branch whatever the card offered.
TEST(AdminMainFlow, CompanyBranchAndOfficeAreChosenInTurnAndSaved)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    // The id is counted as the highest one plus one. The two companies are inserted by separate
    // statements, so the second already sees the first and gets the next number.
    const std::string company = scalar(su.get(), "insert into companies (company_id, name) select coalesce(max(company_id), 0) + 1, "
                                                     "'Компания-mf' from companies returning company_id");
    const std::string other = scalar(su.get(), "insert into companies (company_id, name) select coalesce(max(company_id), 0) + 1, "
                                                   "'Другая-mf' from companies returning company_id");
    const std::string branch = scalar(su.get(), "insert into company_info (company_id, code) values (" + company
                                                    + ", 'Филиал-mf') returning company_info_id");
    const std::string foreign = scalar(su.get(), "insert into company_info (company_id, code) values (" + other
                                                     + ", 'Чужой-mf') returning company_info_id");
    const std::string office = scalar(su.get(), "insert into c_officies (name, company_id, company_info_id) values ('Офис-mf', "
                                                    + company + ", " + branch + ") returning office_id");
    // This office belongs to the other company's branch. The card must not offer it, and the
    // server must refuse it when it is passed directly at the end.
    const std::string elsewhere = scalar(su.get(), "insert into c_officies (name, company_info_id) values ('Офис-чужой-mf', "
                                                       + foreign + ") returning office_id");
    const std::string id = scalar(su.get(), "insert into personal (last_name, personal_group_id) values ('Офисный', "
                                                + Admin().operGroup + ") returning personal_id");
    // Lists the captions without the first entry, which is the empty choice.
    const auto names = [](QComboBox *c) {
        QStringList r;
        for (int i = 1; i < c->count(); ++i)
            r << c->itemText(i);
        return r;
    };
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        ASSERT_NE(card.cbCompany, nullptr);
        EXPECT_TRUE(names(card.cbCompanyInfo).contains(QStringLiteral("Чужой-mf"))) << "no company: every branch";
        // The order of choices matters: the company narrows the branches and the branch narrows
        // the offices, so each box is set only after the one it depends on.
        card.cbCompany->setCurrentIndex(card.cbCompany->findData(std::stoll(company)));
        EXPECT_TRUE(names(card.cbCompanyInfo).contains(QStringLiteral("Филиал-mf")));
        EXPECT_FALSE(names(card.cbCompanyInfo).contains(QStringLiteral("Чужой-mf"))) << "another company's branch";
        card.cbCompanyInfo->setCurrentIndex(card.cbCompanyInfo->findData(std::stoll(branch)));
        // Offices from the demo data are filtered out by the suffix. The office of the other
        // branch bears the suffix too, so an exact list of one also proves that it is not offered.
        EXPECT_EQ(names(card.cbOffice).filter(QStringLiteral("-mf")), QStringList{QStringLiteral("Офис-mf")});
        card.cbOffice->setCurrentIndex(card.cbOffice->findData(std::stoll(office)));
        SaveShot(&card, QStringLiteral("admin_staff_card_place"));
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', company_id, company_info_id, office_id) from personal where personal_id = " + id),
              company + "/" + branch + "/" + office);
    {
        TfrmPersonal card(db.get(), std::stoll(id));
        EXPECT_EQ(card.cbCompany->currentText(), QStringLiteral("Компания-mf"));
        EXPECT_EQ(card.cbCompanyInfo->currentText(), QStringLiteral("Филиал-mf"));
        EXPECT_EQ(card.cbOffice->currentText(), QStringLiteral("Офис-mf"));
        // Another company drops the branch and the office it does not hold.
        card.cbCompany->setCurrentIndex(card.cbCompany->findData(std::stoll(other)));
        // A value of 0 is the empty choice: the branch and the office of the former company are
        // dropped, not kept unseen. The card is then cancelled, so the stored place stays as it
        // was for the check that follows.
        EXPECT_EQ(card.cbCompanyInfo->currentData().toLongLong(), 0);
        EXPECT_EQ(card.cbOffice->currentData().toLongLong(), 0);
        card.reject();
    }
    EXPECT_ANY_THROW(execute(*db, QStringLiteral("call bvx_staff_place.set_personal_place(%1, %2, %3, %4)")
                                      .arg(QString::fromStdString(id), QString::fromStdString(company),
                                           QString::fromStdString(branch), QString::fromStdString(elsewhere))));
    // Ends the transaction the refused call broke, so that the connection is usable again.
    db->Rollback();
    EXPECT_EQ(scalar(su.get(), "select office_id from personal where personal_id = " + id), office) << "as it was";
    // The person goes first, then the branches, then the companies, so that each row is removed
    // before the one it points to.
    exec(su.get(), "delete from personal where personal_id = " + id);
    exec(su.get(), "delete from company_info where company_info_id in (" + branch + ", " + foreign + ")");
    exec(su.get(), "delete from companies where company_id in (" + company + ", " + other + ")");
}

namespace {

// An import table made afresh with its old rows, over the test's superuser connection.
void FreshImportTable(PGconn *ASu, const std::string &AName, const std::string &AColumns, const std::string &ATypes,
                      const std::string &AOldRows)
{
    // The drop comes first, so a table left by an interrupted run does not get in the way. The
    // table is made by the import's own routine because ImportRows refuses a table that is not an
    // import table. The column names, types and rows are pieces of SQL and go in as given.
    exec(ASu, "drop table if exists brovix." + AName + "; select bvx_import.create_table('" + AName + "', array["
                  + AColumns + "], array[" + ATypes + "]); insert into brovix." + AName + " values " + AOldRows);
}

} // namespace

// A table import of more rows than a batch: every row once, the old rows deleted first; a value
// with a tab and a backslash, a null and a text that reads "\N" kept as they were, each in a
// batch of its own; the same file again is added unless the table is emptied first, as the
// dialog's check box offers; no rows at all empty the table.
TEST(AdminMainFlow, ImportOfSeveralBatchesLoadsEveryRowOnce)
{
    auto c = makeIdleConn();
    c->Connect();
    PGconnPtr su = connectTestDb();
    // The old rows have negative numbers, so the minimum read after the import would betray one
    // that survived.
    FreshImportTable(su.get(), "tmp_mgr_mf_rows", "'n', 'name'", "'I', 'S'", "(-1, 'old'), (-2, 'old')");
    TImportData data;
    data.Columns = {QStringLiteral("n"), QStringLiteral("name")};
    // The three odd values fall into different batches of eight: row 3 into the first, row 13 into
    // the second and row 18 into the third. A null QString stands for a null, while "\\N" is the
    // two characters that COPY's text format reads as a null and that must arrive here as text.
    for (int i = 1; i <= 21; ++i)
        data.Rows.append({QString::number(i), i == 13 ? QStringLiteral("a\tb\\c")
                                              : i == 3  ? QString()
                                              : i == 18 ? QStringLiteral("\\N")
                                                        : QStringLiteral("row %1").arg(i)});
    // Batches of 8 rows: 8, 8 and 5.
    EXPECT_EQ(TServerTools::ImportRows(c.get(), QStringLiteral("tmp_mgr_mf_rows"), {}, true, data, 8), 21);
    // Count, distinct count, minimum and maximum together: 21 rows with 21 different numbers from
    // 1 to 21 leave no room for a lost, doubled or old row.
    EXPECT_EQ(scalar(su.get(), "select count(*) || ' ' || count(distinct n) || ' ' || min(n) || ' ' || max(n) "
                               "from brovix.tmp_mgr_mf_rows"),
              "21 21 1 21");
    EXPECT_EQ(scalar(su.get(), "select name from brovix.tmp_mgr_mf_rows where n = 13"), "a\tb\\c");
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_mf_rows where n = 3 and name is null"), "1");
    EXPECT_EQ(scalar(su.get(), "select name from brovix.tmp_mgr_mf_rows where n = 18"), "\\N");
    // The last row closes the short batch of five, which must be sent although it is not full.
    EXPECT_EQ(scalar(su.get(), "select name from brovix.tmp_mgr_mf_rows where n = 21"), "row 21");
    // The same file again: added beside the rows there unless the table is emptied first.
    EXPECT_EQ(TServerTools::ImportRows(c.get(), QStringLiteral("tmp_mgr_mf_rows"), {}, false, data, 8), 21);
    // 21 rows are added to the 21 there, which makes 42 with 21 different numbers, and the value
    // with the tab and the backslash is there twice.
    EXPECT_EQ(scalar(su.get(), "select count(*) || ' ' || count(distinct n) || ' ' || count(*) filter (where name = 'a\tb\\c') "
                               "from brovix.tmp_mgr_mf_rows"),
              "42 21 2");
    EXPECT_EQ(TServerTools::ImportRows(c.get(), QStringLiteral("tmp_mgr_mf_rows"), {}, true, data, 8), 21);
    EXPECT_EQ(scalar(su.get(), "select count(*) || ' ' || count(distinct n) from brovix.tmp_mgr_mf_rows"), "21 21");
    // A file without rows still empties the table when asked.
    data.Rows.clear();
    // With no rows there is no batch to send, so the emptying cannot depend on one. The result
    // counts the rows loaded, not the ones deleted.
    EXPECT_EQ(TServerTools::ImportRows(c.get(), QStringLiteral("tmp_mgr_mf_rows"), {}, true, data, 8), 0);
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_mf_rows"), "0");
    exec(su.get(), "drop table brovix.tmp_mgr_mf_rows");
}

// A value the column cannot take in a later batch: the error names it and its line, and the
// import keeps nothing, the old rows deleted first included; the connection works on. A table
// that is no import table is refused before anything is written.
TEST(AdminMainFlow, ImportWithABadValueKeepsNothing)
{
    auto c = makeIdleConn();
    c->Connect();
    PGconnPtr su = connectTestDb();
    // The second column takes a single character, which is what the case with two letters runs
    // into. The one old row shows afterwards whether the deletion was undone.
    FreshImportTable(su.get(), "tmp_mgr_mf_bad", "'n', 'code'", "'I', 'C'", "(-1, 'o')");
    struct TCase {
        const char *what;
        int row;
        QStringList values;
        const char *message;
    };
    // With batches of four, row 11 lies in the third batch and row 6 in the second. Earlier
    // batches have been taken by then, so the import has to undo them as well.
    const TCase cases[] = {
        {"not a number", 11, {QStringLiteral("1x"), QStringLiteral("a")}, "invalid input syntax for type bigint: \"1x\""},
        {"too long", 6, {QStringLiteral("6"), QStringLiteral("ab")}, "value too long for type character(1)"},
    };
    for (const TCase &t : cases) {
        TImportData data;
        data.Columns = {QStringLiteral("n"), QStringLiteral("code")};
        for (int i = 1; i <= 12; ++i)
            data.Rows.append(i == t.row ? t.values : QStringList{QString::number(i), QStringLiteral("a")});
        // MessageOf runs the import and returns the text of the error it throws, so the message
        // itself can be examined.
        const QString msg = bvxtest::MessageOf(
            [&] { TServerTools::ImportRows(c.get(), QStringLiteral("tmp_mgr_mf_bad"), {}, true, data, 4); });
        EXPECT_TRUE(msg.contains(QLatin1String(t.message))) << t.what << ": " << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("line %1,").arg(t.row))) << t.what << ": " << msg.toStdString();
        // Just the old row is left. Deleting the old rows and loading the batches must be one
        // transaction, and it has to be rolled back before the error leaves ImportRows.
        EXPECT_EQ(scalar(su.get(), "select string_agg(n || code, ',') from brovix.tmp_mgr_mf_bad"), "-1o") << t.what;
    }
    // The same connection answers a query right after two failed imports, so no broken transaction
    // is left on it.
    EXPECT_EQ(c->Select(QStringLiteral("select count(*) from tmp_mgr_mf_bad"), QVariantList{}).toLongLong(), 1);
    // Only an import table is a target: another one is neither emptied nor filled.
    const std::string staff = scalar(su.get(), "select count(*) from brovix.personal");
    TImportData other;
    other.Columns = {QStringLiteral("last_name")};
    other.Rows = {{QStringLiteral("Импортов")}};
    const QString refused =
        bvxtest::MessageOf([&] { TServerTools::ImportRows(c.get(), QStringLiteral("personal"), {}, true, other); });
    EXPECT_TRUE(refused.contains(QStringLiteral("Таблица \"personal\" не является таблицей импорта")))
        << refused.toStdString();
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.personal"), staff);
    exec(su.get(), "drop table brovix.tmp_mgr_mf_bad");
}
