// The "Fast Report" page of the print frame: the template of each ticked group as the database
// picks it from the print code, one chosen by hand for all, the checks before a run, and the rows
// of a run kept per session.
#include "billing/prints_frame.h"

#include "client_objects_dm.h"

#include "base/message_sink.h"
#include "reports/multi_reports.h"
#include "billing/data/call_listings.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// The %1 placeholder stands twice, as the report's name and at the start of its title text. A
// page's first text thus reads name, report id, group id and the two dates, for example "Акт
// склада 99612 9962 ...", which tells a test which template was run for which group. The ids
// default to 0, so a run that failed to pass them would show.
const char *kTemplate = R"(<report name="%1">
  <page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
  <variable name="report_id" type="integer">0</variable>
  <variable name="sg_id" type="integer">0</variable>
  <variable name="begin_dt" type="datetime"/>
  <variable name="end_dt" type="datetime"/>
  <band kind="title" name="T" height="6"><text name="t" x="0" y="0" w="90" h="5">%1 [report_id] [sg_id] [begin_dt] [end_dt]</text></band>
</report>)";

// The fixture fills the catalogue, starts the client's data module and catches each pack of pages
// in ShowPackHook instead of opening a preview. Tests set up a frame with Ready and Tick, press
// one of its buttons, and then read shows, printed, caption and texts.
class DocListReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        auto c = bvxtest::connectTestDb();
        // Enters the database role of the session as an active employee of the administrators'
        // group, unless its login is there already. Logins are compared in upper case.
        bvxtest::exec(c.get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // Clients, groups and services stay from an earlier run, while the rules, reports and
        // print codes are deleted and made again, so that a rerun starts from exactly these. The
        // backslash in the patterns makes the underscore a plain character and not a wildcard.
        bvxtest::exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('T', 'Трафик') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values (9961, 'Телефон документов', 'T', 'T') on conflict (service_type_id) do update set accounting_type = 'T';
insert into clients (client_id, code, name) values (9961, 'D9961', 'Документов'), (9962, 'D9962', 'Второй') on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9961, 9961, 'Д-9961', '2026-01-01') on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt) values
  (9961, 9961, 'Офис', '2026-01-01'), (9962, 9961, 'Склад', '2026-01-01') on conflict do nothing;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9961, 9961, 9961, '2026-01-01', 'RUB'), (9962, 9962, 9961, '2026-01-01', 'RUB') on conflict do nothing;
delete from client_doc_lists where doc_print_code like 'DLR\_%';
delete from reports where report_id between 99611 and 99619;
delete from doc_print_types where doc_print_code like 'DLR\_%';
insert into doc_print_types (doc_print_code, service_class, name) values
  ('DLR_A', 'T', 'Акт сверки'), ('DLR_B', 'T', 'Баланс'), ('DLR_I', 'I', 'Интернет-отчёт');
delete from app_sec_objects where obj_code = '$prints:T' and application_id is null;
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) values (null, 'Распечатки: телефония', '$prints:T', 'B', 'Клиенты');
)");
        for (const auto &[id, name] : {std::pair{99611, "Акт клиента"}, std::pair{99612, "Акт склада"},
                                       std::pair{99613, "Ручной"}, std::pair{99614, "Только телефония"}}) {
            const QString xml = QString::fromUtf8(kTemplate).arg(QString::fromUtf8(name));
            // The name and the XML go in through one arg call, which fills both places at once and
            // does not look for placeholders inside the inserted text. Quotes are doubled because
            // the XML stands in an SQL literal.
            bvxtest::exec(c.get(), QStringLiteral("insert into reports (report_id, name, rawdata) values (%1, '%2', convert_to('%3', 'UTF8'))")
                                       .arg(id)
                                       .arg(QString::fromUtf8(name), QString(xml).replace(u'\'', QStringLiteral("''")))
                                       .toStdString());
        }
        // Report 99613 is linked to two security objects and 99614 to one, which puts them in the
        // frame's list of reports; 99611 and 99612 have no link and are reached through the rules
        // alone. For DLR_A at the end of the tested month, group 9962 has its own rule (99612),
        // the rule for 99613 has ended, and group 9961 falls back to the client's 99611. DLR_B has
        // a rule for 9961 only.
        bvxtest::exec(c.get(), R"(
insert into rep_app_sec (report_id, obj_id)
select r, o.obj_id from (values (99613, '$prints'), (99613, '$prints:T'), (99614, '$prints:T')) v(r, code)
  join app_sec_objects o on o.obj_code = v.code and o.application_id is null;
-- The client's rule for both groups, the store's own for one group of it; a rule of another
-- period and one of "Баланс" for the office only.
insert into client_doc_lists (client_id, sg_id, report_id, service_class, doc_print_code, begin_date, end_date) values
  (9961, null, 99611, 'T', 'DLR_A', '2026-01-01', null),
  (null, 9962, 99612, 'T', 'DLR_A', '2026-01-01', null),
  (null, 9962, 99613, 'T', 'DLR_A', '2025-01-01', '2025-12-31'),
  (null, 9961, 99611, 'T', 'DLR_B', null, null);
)");
        objtest::StartDM();
        // Answers message boxes with OK, so that no modal box stops the run.
        old = SetMessageSink([](TMessageBoxRequest &) { return IDOK; });
        TframePrints::ShowPackHook = [this](QWidget *, TMultiReports &APack, bool APrint, const QString &ACaption) {
            ++shows;
            printed = APrint;
            caption = ACaption;
            texts.clear();
            // A page without texts gives an empty string, so texts keeps one entry per page.
            for (int i = 0; i < APack.Pages().Count(); ++i)
                texts << APack.Pages().Page(i).Texts().value(0);
        };
    }
    void TearDown() override
    {
        SetMessageSink(old);
        objtest::StopDM();
    }
    // Sets the ticks to exactly the given names: checkable items not named are unticked, and an
    // empty list clears them all. Nodes that cannot be ticked are passed over.
    void Tick(TframePrints &f, const QStringList &ANames)
    {
        for (QTreeWidgetItemIterator it(f.GroupTree()); *it; ++it)
            if ((*it)->flags() & Qt::ItemIsUserCheckable)
                (*it)->setCheckState(0, ANames.contains((*it)->text(0)) ? Qt::Checked : Qt::Unchecked);
    }
    void Ready(TframePrints &f)
    {
        f.UpdateClient(9961);
        f.FrFromEdit()->setDate(QDate(2026, 3, 1));
        f.FrToEdit()->setDate(QDate(2026, 3, 31));
    }
    // Gives the message of the Exception thrown by ARun, or an empty string when it ran through.
    // Comparing the result with an expected text therefore also fails when nothing was thrown.
    static QString Error(const std::function<void()> &ARun)
    {
        try {
            ARun();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
    QTemporaryDir home;
    TMessageSink old = nullptr;
    // Counts the packs shown until a test sets it back to 0; printed, caption and texts are
    // overwritten by each pack.
    int shows = 0;
    bool printed = false;
    QString caption;
    QStringList texts;
};

} // namespace

TEST_F(DocListReports, TheDatabasePicksEachGroupsTemplateByPrintCodeAndOnePackHoldsThemAll)
{
    TframePrints f;
    Ready(f);
    Tick(f, {QStringLiteral("Склад"), QStringLiteral("Офис")});
    struct Case
    {
        const char *code; // empty: "(по умолчанию)"
        bool print;
        QStringList expected;
    };
    // The group's own rule wins over the client's; a rule outside the period never applies; by
    // default the database takes any code of the class. Pages follow the tree's order.
    const QString office = QStringLiteral("Акт клиента 99611 9961 01.03.2026 0:00:00 31.03.2026 0:00:00");
    const QString store = QStringLiteral("Акт склада 99612 9962 01.03.2026 0:00:00 31.03.2026 0:00:00");
    // Both cases expect the same pages. Under the default any code of the class may match, but
    // both rules that fit the office name 99611, and the one for the store itself names 99612.
    for (const Case &c : {Case{"DLR_A", false, {office, store}}, Case{"", true, {office, store}}}) {
        SCOPED_TRACE(c.code);
        const int at = f.DocPrintCodeCombo()->findData(QString::fromLatin1(c.code));
        // The default entry stands first in the list and is chosen by its index; findData serves
        // the real codes.
        f.DocPrintCodeCombo()->setCurrentIndex(*c.code ? at : 0);
        shows = 0;
        if (c.print)
            f.TntButton2Click();
        else
            f.TntButton4Click();
        ASSERT_EQ(shows, 1);
        EXPECT_EQ(printed, c.print);
        EXPECT_EQ(caption, c.print ? QStringLiteral("Печать распечаток") : QStringLiteral("Просмотр распечаток"));
        ASSERT_EQ(texts.size(), 2);
        // Fields 0 to 3 of the expected text are the two words of the name, the report id and the
        // group id, as in "Акт склада 99612 9962".
        for (int i = 0; i < 2; ++i) // the date format of the engine is its own: compare the values only
            EXPECT_TRUE(texts[i].startsWith(c.expected[i].section(u' ', 0, 3))) << texts[i].toStdString();
        EXPECT_TRUE(texts[0].contains(QStringLiteral("01.03.2026")) || texts[0].contains(QStringLiteral("2026-03-01")))
            << texts[0].toStdString();
    }
}

// The office does have a template for DLR_B and the store has none. One group without a template
// stops the whole run, so not even the office's page is shown.
TEST_F(DocListReports, AGroupWithoutTemplateNamesItsClientAndNothingIsShown)
{
    TframePrints f;
    Ready(f);
    Tick(f, {QStringLiteral("Офис"), QStringLiteral("Склад")});
    f.DocPrintCodeCombo()->setCurrentIndex(f.DocPrintCodeCombo()->findData(QStringLiteral("DLR_B")));
    EXPECT_EQ(Error([&] { f.TntButton4Click(); }), QStringLiteral("Шаблон выбранного типа распечатки для клиента Документов не найден"));
    EXPECT_EQ(shows, 0);

    // Nothing runs without a group or with a bad period.
    Tick(f, {});
    EXPECT_EQ(Error([&] { f.TntButton4Click(); }), QStringLiteral("Выберите услугу"));
    Tick(f, {QStringLiteral("Офис")});
    // The end now lies before the start that Ready has set.
    f.FrToEdit()->setDate(QDate(2026, 2, 1));
    EXPECT_EQ(Error([&] { f.TntButton2Click(); }), QStringLiteral("Укажите диапазон дат"));
    EXPECT_EQ(shows, 0);
}

TEST_F(DocListReports, AReportChosenByHandPrintsEveryGroupOnceThenTheAutomaticChoiceReturns)
{
    TframePrints f;
    Ready(f);
    // Linked to the frame and to its class: listed once, first where met.
    QStringList listed;
    // The range of ids leaves out whatever other reports the database offers.
    for (int i = 0; i < f.ReportsCombo()->count(); ++i)
        if (f.ReportsCombo()->itemData(i).toLongLong() >= 99611 && f.ReportsCombo()->itemData(i).toLongLong() <= 99619)
            listed << f.ReportsCombo()->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Ручной"), QStringLiteral("Только телефония")}));

    Tick(f, {QStringLiteral("Офис"), QStringLiteral("Склад")});
    // DLR_B would fail for the store under the automatic choice. Two pages here show that the
    // report picked by hand bypasses the rules altogether.
    f.DocPrintCodeCombo()->setCurrentIndex(f.DocPrintCodeCombo()->findData(QStringLiteral("DLR_B")));
    f.ReportsCombo()->setCurrentIndex(f.ReportsCombo()->findData(qint64(99613)));
    f.btnPrintReportsClick();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Ручной 99613 9961"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Ручной 99613 9962"))) << texts[1].toStdString();
    EXPECT_FALSE(printed);

    // The hand-picked report is gone again: the print code decides (and finds nothing for the store).
    EXPECT_EQ(Error([&] { f.TntButton4Click(); }), QStringLiteral("Шаблон выбранного типа распечатки для клиента Документов не найден"));
    // With nothing picked by hand, the button runs the automatic choice.
    f.ReportsCombo()->setCurrentIndex(-1);
    f.DocPrintCodeCombo()->setCurrentIndex(f.DocPrintCodeCombo()->findData(QStringLiteral("DLR_A")));
    shows = 0;
    f.btnPrintReportsClick();
    ASSERT_EQ(shows, 1);
    EXPECT_TRUE(texts.value(1).startsWith(QStringLiteral("Акт склада"))) << texts.value(1).toStdString();
}

// The list is loaded for the frame's class. DLR_I is looked up under its own class at the end, so
// its absence from the frame comes from the class and not from a missing row.
TEST_F(DocListReports, OnlyPrintCodesOfTheFramesClassAreOffered)
{
    TframePrints f;
    Ready(f);
    QStringList codes;
    for (int i = 0; i < f.DocPrintCodeCombo()->count(); ++i)
        codes << f.DocPrintCodeCombo()->itemData(i).toString();
    EXPECT_EQ(f.DocPrintCodeCombo()->itemText(0), QStringLiteral("(по умолчанию)"));
    EXPECT_TRUE(codes.contains(QStringLiteral("DLR_A")));
    EXPECT_FALSE(codes.contains(QStringLiteral("DLR_I")));
    EXPECT_TRUE(DocPrintTypes(CurrentDBConnection(), QString()).isEmpty()) << "no class: only the default";
    const QList<TDocPrintType> internet = DocPrintTypes(CurrentDBConnection(), QStringLiteral("I"));
    EXPECT_TRUE(std::any_of(internet.begin(), internet.end(), [](const TDocPrintType &t) { return t.Code == "DLR_I"; }));
}

TEST_F(DocListReports, TheRowsOfARunBelongToItsSession)
{
    // A second connection is a second database session, which has its own rows under the same
    // table name.
    auto other = bvxtest::connectTestDb();
    // The ids go in with the store first, and the rows come back in that order and not sorted by
    // id.
    const QList<TDocListRow> mine = FillDocListReports(CurrentDBConnection(), {9962, 9961}, QDate(2026, 3, 31), QStringLiteral("DLR_A"), 0);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0].GroupId, 9962);
    EXPECT_EQ(mine[0].ReportId, 99612);
    EXPECT_EQ(mine[1].ReportId, 99611);
    // Another session's run neither sees nor clears these rows.
    bvxtest::exec(other.get(), "select bvx_listing.fill_doc_list_reports(array[9961]::bigint[], date '2026-03-31', 'DLR_B', null)");
    EXPECT_EQ(bvxtest::scalar(other.get(), "select string_agg(sg_id || ':' || report_id, ',') from lists_report_tmp"), "9961:99611");
    // Still both rows of this session, although the other one has filled the table of the same
    // name in the meantime.
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select count(*) from lists_report_tmp"), QVariantList{}).toInt(), 2);
    // A missing template is 0, never an error of the function.
    EXPECT_EQ(bvxtest::scalar(other.get(), "select get_doc_list_report_id(date '2026-03-31', 9962, null, 'DLR_B')"), "0");
    // On this earlier day only the rule with an end date covers the store, so the report that lost
    // above is found here.
    EXPECT_EQ(bvxtest::scalar(other.get(), "select get_doc_list_report_id(date '2025-06-30', 9962, null, 'DLR_A')"), "99613");
    // A client named by the caller stands in for the group's own.
    EXPECT_EQ(bvxtest::scalar(other.get(), "select get_doc_list_report_id(date '2026-03-31', 9961, 9962, 'DLR_A')"), "0");
}

TEST_F(DocListReports, FastReportPageShot)
{
    TframePrints f;
    Ready(f);
    Tick(f, {QStringLiteral("Офис")});
    f.PrintKind()->setCurrentIndex(1);
    f.DocPrintCodeCombo()->setCurrentIndex(f.DocPrintCodeCombo()->findData(QStringLiteral("DLR_A")));
    f.resize(900, 420);
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("PrintsFrameFastReportShot"));
}
