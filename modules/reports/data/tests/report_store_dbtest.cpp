// The catalogue over the demo data: folders, templates, links of the client list; the demo
// templates prepare from their own queries; a template query leaves nothing behind and takes
// its values typed.

#include "reports/data/report_store.h"
#include "reports/data/batch_report_files.h"
#include "reports/data/report_client_lookups.h"
#include "reports/data/report_script_data.h"

#include "base/db_connection.h"
#include "modules_session.h"
#include "qt_printers.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "reports/data/report_components.h"
#include "reports/data/report_params.h"
#include "base/mail.h"
#include "reports/data/report_script_bindings.h"
#include "testdb.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include "addresses/address.h"
#include "session/address_session.h"

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so the session is open before app is looked up.
// ApplicationID receives no connection from the caller, which makes the order of these two lines
// matter.
class ReportStore : public ::testing::Test
{
protected:
    TModulesSession session{QStringLiteral("bxClients")};
    qint64 app = TReportStore::ApplicationID(QStringLiteral("Brovix3.Clients"));
};

// The client is found by its export code, so the tests do not depend on which client_id the demo
// data was given.
qint64 DemoClient()
{
    return CurrentDBConnection()->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                         QVariantList()).toLongLong();
}

// The lists are compared whole, so a renamed, added or reordered demo template, folder or link
// breaks this test even when the store's code is unchanged.
TEST_F(ReportStore, DemoCatalogueOfTheClientsProgram)
{
    ASSERT_GT(app, 0);
    const QList<TReportFolder> folders = TReportStore::Folders(app);
    // This must be an ASSERT, because the next lines index both entries and a shorter list would
    // be read out of range.
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].Name, "Документы");
    // The child folder comes first and its parent second, so a caller that builds a tree from
    // Folders cannot count on having met a parent before its children.
    EXPECT_EQ(folders[0].ParentID, folders[1].GroupID);
    const QList<TReportRow> reports = TReportStore::Reports(app);
    QStringList names;
    for (const TReportRow &r : reports)
        names << r.Name;
    // The order is part of the check: the client card stands first and the other three follow by
    // name. The card's total is later tested through index 0 of this same list.
    EXPECT_EQ(names, QStringList({"Карточка клиента", "Акт оказанных услуг", "Бланк подключения", "Счёт на оплату"}));
    // Only the length of the hash is checked, so editing a demo template does not break the test.
    EXPECT_EQ(reports[0].RawHash.size(), 32);
    EXPECT_EQ(reports[0].StateName, "Утверждён");
    QStringList linked;
    // Links covers the whole program, so the entries are narrowed to the object code "clients".
    // Three of the four templates are linked there; the connection form is not.
    for (const TReportLink &l : TReportStore::Links(app))
        if (l.ObjCode == "clients")
            linked << l.ReportName;
    EXPECT_EQ(linked, QStringList({"Акт оказанных услуг", "Карточка клиента", "Счёт на оплату"}));
    // An id that does not exist is answered in two ways: FindReport returns false, while
    // TemplateBytes throws. Callers of the second need a handler rather than a check of the
    // result.
    TReportRow row;
    EXPECT_FALSE(TReportStore::FindReport(-1, row));
    EXPECT_THROW(TReportStore::TemplateBytes(-1), EbvxException);
}

// A program without clients has no companies to offer a template, and refuses the clients'
// codes and service groups rather than answering that there are none.
TEST_F(ReportStore, WithoutClientsTheCompaniesAreEmptyAndTheClientsLookUpsRefused)
{
    // The function gives access to the look-ups themselves, so assigning an empty value here takes
    // them away from the calls below.
    ReportClientLookups() = {};
    EXPECT_TRUE(TReportStore::Companies().isEmpty());
    EXPECT_TRUE(TReportStore::CompanyInfos().isEmpty());
    EXPECT_THROW(ClientCodes(CurrentDBConnection(), {1}), EbvxException);
    EXPECT_THROW(ClientServiceGroupIds(CurrentDBConnection(), 1), EbvxException);
}

TEST_F(ReportStore, DemoTemplatesPrepareFromTheirQueries)
{
    // Each template below is prepared for this one client, handed over as the ClientID variable
    // that the templates' queries use.
    const qint64 client = DemoClient();
    // The client's own documents carry money; the wizards' start form lists a new contract only.
    QStringList money;
    // The names collected here decide which templates must show money. A template without a link
    // to "clients" is still prepared below, but its texts are not searched.
    for (const TReportLink &l : TReportStore::Links(app))
        if (l.ObjCode == "clients")
            money << l.ReportName;
    for (const TReportRow &r : TReportStore::Reports(app)) {
        // The engine is built from the stored bytes of each template in turn, so variables and the
        // query runner have to be set again for every one of them.
        TrEngine e(TrTemplate::FromXml(TReportStore::TemplateBytes(r.ReportID)));
        e.SetVariable("ClientID", client);
        e.SetQueryRunner(&TReportStore::RunQuery);
        TrPreparedPages pages;
        // ASSERT ends the whole test at the first template that does not prepare, and the streamed
        // name tells which one it was.
        ASSERT_TRUE(e.Prepare(pages)) << r.Name.toStdString();
        ASSERT_GE(pages.Count(), 1);
        const QStringList texts = pages.Page(0).Texts();
        if (money.contains(r.Name)) {
            // The condition fails only when both searches come back empty, so a page showing
            // either the currency or the word for the total is enough.
            EXPECT_FALSE(texts.filter("руб.").isEmpty() && texts.filter("Итого").isEmpty()) << r.Name.toStdString();
        }
    }
    // The card's total is the exact sum of the client's bills.
    const QString expected = CurrentDBConnection()
                                 ->Select(QStringLiteral("select sum(b.total_sum)::text from bills b join client_contracts cc "
                                                         "on cc.contract_id = b.contract_id where cc.client_id = :1"),
                                          QVariantList{client})
                                 .toString();
    // Index 0 is the client card, by the order that the catalogue test fixes.
    TrEngine card(TrTemplate::FromXml(TReportStore::TemplateBytes(TReportStore::Reports(app)[0].ReportID)));
    card.SetVariable("ClientID", client);
    card.SetQueryRunner(&TReportStore::RunQuery);
    TrPreparedPages pages;
    ASSERT_TRUE(card.Prepare(pages));
    QString total;
    // The total may stand on a later page, so all pages are searched. If several objects carry the
    // name, the last one wins; if none does, the text stays empty and the comparison below fails.
    for (int p = 0; p < pages.Count(); ++p)
        for (const TrPreparedObject &o : pages.Page(p).Objects)
            if (o.Name == "TotalAmount")
                total = o.Text;
    // The expected sum goes through the report's own "n2" format, so the test compares amounts and
    // does not spell out separators or rounding itself.
    EXPECT_EQ(total, FormatValue(QVariant::fromValue(TrDecimal::Parse(expected)), "n2"));
}

// The temporary table exists only on this connection and its row is uncommitted, so RunQuery can
// succeed here only if it works on the same connection, inside the caller's transaction.
TEST_F(ReportStore, TemplateQueriesLeaveNothingAndTakeTypedValues)
{
    TbuDBConnection *db = CurrentDBConnection();
    // Opening the transaction first puts the temporary table inside it, so the single Rollback at
    // the end removes both table and row.
    db->StartTransaction();
    // The typed null picks the overload that takes a TbuBindVariables pointer; other calls in
    // these tests pass TbuDBQueryOptions in that place.
    db->Execute(QStringLiteral("create temp table rep_probe (v varchar)"), {}, static_cast<TbuBindVariables *>(nullptr));
    db->Execute(QStringLiteral("insert into rep_probe values ('pending')"), {}, static_cast<TbuBindVariables *>(nullptr));
    // A query with a side effect: it sees the pending row, and its own change is undone.
    TrDataSetDef def{"Q", "select v, :who::varchar who, :amount::numeric * 3 amount, 9007199254740993::bigint big, "
                          "set_config('bvx.report_probe', 'changed', false) probe from rep_probe",
                     {"who", "amount"}, {}, {}};
    auto ds = TReportStore::RunQuery(def, {{"who", QStringLiteral("O'Brien'); drop table rep_probe; --")},
                                           {"amount", QVariant::fromValue(TrDecimal::Parse("0.1"))}});
    // The rows are still readable after the query's effects were undone, so the returned set does
    // not depend on the query being open.
    ASSERT_EQ(ds->RowCount(), 1);
    EXPECT_EQ(ds->Value(0, "v").toString(), "pending");
    // The text comes back unchanged, quote and SQL words included. Pasted into the statement, the
    // quote would have ended the literal early.
    EXPECT_EQ(ds->Value(0, "who").toString(), "O'Brien'); drop table rep_probe; --");
    // 0.1 * 3 is exactly 0.3 in decimal arithmetic, whereas binary doubles give
    // 0.30000000000000004, so a detour through double at any point would show here.
    EXPECT_EQ(ds->Value(0, "amount").value<TrDecimal>().ToString(), "0.3");
    // The number is 2^53 + 1, the first positive integer a double cannot hold; passing through one
    // would give 9007199254740992.
    EXPECT_EQ(ds->Value(0, "big").toLongLong(), 9007199254740993LL);
    // The caller's transaction is still open, so RunQuery took back its own change without ending
    // the work around it.
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from rep_probe"), QVariantList()).toInt(), 1);
    // The second argument true makes the server return null for an unknown setting instead of
    // raising an error, and coalesce turns that into an empty text. Both a missing and an emptied
    // setting therefore count as undone.
    EXPECT_NE(db->Select(QStringLiteral("select coalesce(current_setting('bvx.report_probe', true), '')"), QVariantList()).toString(),
              "changed");
    // Only a SELECT runs, and only one.
    for (const char *sql : {"delete from rep_probe", "call bvx_reports.delete_report(1)", "select 1; delete from rep_probe"})
        EXPECT_ANY_THROW(TReportStore::RunQuery({"Q", sql, {}, {}, {}}, {})) << sql;
    // The row is still there, so neither delete ran. That the count works at all also shows that
    // the refusals did not leave the transaction in a failed state.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from rep_probe"), QVariantList()).toInt(), 1);
    // A failing query leaves the caller's transaction usable.
    EXPECT_ANY_THROW(TReportStore::RunQuery({"Bad", "select 1/0 x", {}, {}, {}}, {}));
    // PostgreSQL rejects further statements in a transaction after an error unless it is rolled
    // back to a savepoint. This select would therefore fail if the division by zero had not been
    // confined to the query itself.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from rep_probe"), QVariantList()).toInt(), 1);
    db->Rollback();
}

TEST_F(ReportStore, AQueryThatWritesOutsideATransactionLeavesNothingEither)
{
    TbuDBConnection *db = CurrentDBConnection();
    // The test means something only without a transaction around it: here RunQuery has nothing to
    // nest in and must clean up on its own.
    ASSERT_FALSE(db->InTransaction());
    // The count is read afresh on each call over the session's connection, which would also see
    // uncommitted rows left behind there.
    const auto count = [db] { return db->Select(QStringLiteral("select count(*) from reports"), QVariantList()).toLongLong(); };
    const qint64 before = count();
    // A select that calls a routine which writes: nothing it wrote stays.
    TrDataSetDef def{"W", "select bvx_reports.create_report(null, null, 'probe', null) id", {}, {}, {}};
    auto ds = TReportStore::RunQuery(def, {});
    // One row came back, so the select did run the routine; the unchanged count below then shows
    // that its insert was undone, not that it was skipped.
    ASSERT_EQ(ds->RowCount(), 1);
    EXPECT_EQ(count(), before);
}

} // namespace

namespace {

// The SQL literal helpers of scripts: what they give back is read by the server as the value
// itself, quotes and backslashes included; the char and date rules hold.
TEST_F(ReportStore, ScriptAddressesEncodeDecodeAndFormatTheEightParts)
{
    // The bindings have to be registered before a script uses them, since EncodeAddress,
    // DecodeAddress and FormatAddress are not part of the script language itself.
    RegisterReportsBindings();
    // As the programs install them at start.
    InstallSessionAddressServices();
    // The template is a channel for one value: the script puts its result into the variable Out,
    // the title band prints it, and the test reads the first text of the first page.
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Each call replaces the script in the shared template and prepares it with a new engine, so
    // no script state passes from one expression to the next. A failed run is recorded and gives
    // an empty string when there is no page or text.
    auto run = [&](const QString &Expr) {
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(Expr);
        TrEngine e(t);
        TrPreparedPages pages;
        EXPECT_TRUE(e.Prepare(pages)) << Expr.toStdString();
        return pages.Count() ? pages.Page(0).Texts().value(0) : QString();
    };
    // The parts go in, the address text comes out as the suite stores it, and back into the parts.
    const QString encode = QStringLiteral("EncodeAddress('125009', 260, 4351, 0, '12 2 А', 'кв. 5', '', 'код 12')");
    // The script's result is decoded by the C++ class, not by the script, so the two sides must
    // agree on the stored form. The seventh argument is the non-standard address, the eighth the
    // remark.
    TAddress a;
    TbvxAddress::Decode(run(encode), a);
    EXPECT_EQ(a.ZipCode, "125009");
    EXPECT_EQ(a.CityID, 260);
    EXPECT_EQ(a.StreetID, 4351);
    EXPECT_EQ(a.PlaceID, 0);
    EXPECT_EQ(a.House, "12 2 А");
    EXPECT_EQ(a.Room, "кв. 5");
    EXPECT_EQ(a.Remark, "код 12");
    // The script hands over an empty object for each part and reads the result from its value
    // property. The wrapping function makes the statements one expression, as run requires. The
    // empty seventh part shows as two slashes in a row.
    EXPECT_EQ(run(QStringLiteral("(function() { var z = {}, c = {}, s = {}, p = {}, h = {}, r = {}, n = {}, m = {}; "
                                 "DecodeAddress(%1, z, c, s, p, h, r, n, m); "
                                 "return [z.value, c.value, s.value, p.value, h.value, r.value, n.value, m.value].join('/'); })()")
                      .arg(encode)),
              "125009/260/4351/0/12 2 А/кв. 5//код 12");
    // A non-standard address is shown as its text; the mask picks the parts.
    EXPECT_EQ(run(QStringLiteral("FormatAddress(EncodeAddress('', 0, 0, 0, '', '', 'Деревня Ивановка', ''), '{Z }{O}')")),
              TbvxAddress::Format(TbvxAddress::Encode([] {
                                      // The expected text is built by encoding and formatting the
                                      // same address in C++, so the test holds script and C++ to
                                      // one result without fixing the text itself.
                                      TAddress n;
                                      n.NonStdAddr = QStringLiteral("Деревня Ивановка");
                                      return n;
                                  }()),
                                  QStringLiteral("{Z }{O}")));
    // The default mask names the street of the demo directory.
    EXPECT_TRUE(run(QStringLiteral("FormatAddress(%1)").arg(encode)).contains("Тверская"));
}

// Each expression is checked in two passes: the script turns it into a literal, then the database
// evaluates that literal. The value read back is compared, so the helpers may change how they
// write a literal as long as it means the same.
TEST_F(ReportStore, ScriptSqlLiteralsReadBackAsTheirValues)
{
    RegisterReportsBindings();
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    auto run = [&](const QString &Expr) {
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(Expr);
        TrEngine e(t);
        TrPreparedPages pages;
        EXPECT_TRUE(e.Prepare(pages)) << Expr.toStdString();
        return pages.Count() ? pages.Page(0).Texts().value(0) : QString();
    };
    // The expression is script source inside a C++ literal, so it is unescaped twice. For the
    // backslash case the script sees 'a\\b', which is the three characters a, backslash, b, and
    // those are what the server must give back.
    struct Case
    {
        const char *name, *expr, *readBack; // readBack: the server's text of "select <literal>"
    };
    // The long decimal is passed as text because its 18 digits are more than a script number can
    // hold, while 9007199254740991 is 2^53 - 1, the largest integer a script counts to exactly. A
    // Boolean is written as 1, and the char case keeps only the first character.
    const Case cases[] = {
        {"quotes", "SQLFormatString(\"O'Brien''\")", "O'Brien''"},
        {"a backslash", "SQLFormatString('a\\\\b')", "a\\b"},
        {"a char", "SQLFormatChar('xyz')", "x"},
        {"an exact decimal text", "SQLFormatFloat('12345678901234.5678')", "12345678901234.5678"},
        {"a number", "SQLFormatFloat(0.5)", "0.5"},
        {"an integer value", "SQLFormatValue(9007199254740991)", "9007199254740991"},
        {"a text value", "SQLFormatValue(\"it's\")", "it's"},
        {"a Boolean value", "SQLFormatValue(true)", "1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString literal = run(QString::fromUtf8(k.expr));
        // With an empty literal the query below would become "select ()::text", so the case stops
        // here instead of ending in a confusing server error.
        ASSERT_FALSE(literal.isEmpty());
        // The parentheses make the cast apply to the whole literal. A cast binds tighter than a
        // sign or an operator, so without them it could take in only the last part of an
        // expression.
        EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select (") + literal + QStringLiteral(")::text"), QVariantList()).toString(),
                  QString::fromUtf8(k.readBack))
            << literal.toStdString();
    }
    // Here the script's text itself is compared, because a null read back from the server would no
    // longer be the word "null". An empty char and a null value both become that keyword,
    // unquoted.
    EXPECT_EQ(run(QStringLiteral("SQLFormatChar('')")), QStringLiteral("null"));
    EXPECT_EQ(run(QStringLiteral("SQLFormatValue(null)")), QStringLiteral("null"));
    // With both bounds zero there is no condition at all, only an empty text. A script that joins
    // it into a where clause has to allow for that.
    EXPECT_EQ(run(QStringLiteral("SQLFormatDateRange('d', 0, 0)")), QString());
    // With both dates given and the fifth argument true, the last argument makes no difference to
    // the condition.
    EXPECT_EQ(run(QStringLiteral("SQLFormatDateIntersection('b', 'e', '01.01.2026', '31.01.2026', true, false)")),
              run(QStringLiteral("SQLFormatDateIntersection('b', 'e', '01.01.2026', '31.01.2026', true, true)")));
    // A date literal is read as that day.
    const QString day = run(QStringLiteral("SQLFormatDateTime('2026-03-15')"));
    // The server formats the day itself, so the check holds for whichever form of date literal the
    // helper writes.
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select to_char(") + day + QStringLiteral(", 'YYYY-MM-DD')"), QVariantList()).toString(),
              QStringLiteral("2026-03-15"));
    // A text that is no number is refused, not passed on as SQL.
    t.Script = QStringLiteral("Report.SetVariable('Out', SQLFormatFloat('1; drop table clients'));");
    TrEngine bad(t);
    TrPreparedPages pages;
    // The refusal may reach the caller as false from Prepare or as an exception. Both end with ok
    // false, and only a run that went through leaves it true.
    bool ok = true;
    try {
        ok = bad.Prepare(pages);
    } catch (const std::exception &) {
        ok = false;
    }
    EXPECT_FALSE(ok);
}

// The script's Connection formats literals as the SQLFormat functions do and says whether a
// transaction is open; it runs no statement and hands out no connection string.
TEST_F(ReportStore, TheScriptsConnectionFormatsButRunsAndRevealsNothing)
{
    // Registration comes first here too: both Connection() and the SQLFormat functions that the
    // script compares it with are bindings.
    RegisterReportsBindings();
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // A member that refuses must throw an error that names it, such as "Connection.Execute:",
    // which adds true to the list. One that ran would add its name and " ran" instead, so the
    // final comparison shows which one it was.
    t.Script = QStringLiteral(R"(
        var c = Connection(), out = [];
        out.push(c.FormatString("O'Brien") == SQLFormatString("O'Brien"));
        out.push(c.FormatFloat('12.50'));
        out.push(c.InTransaction());
        for (var m of ['Execute', 'ExecuteScript', 'StartTransaction', 'Commit', 'Rollback', 'ConnectionString'])
            try { c[m]('delete from clients'); out.push(m + ' ran'); } catch (e) { out.push(String(e).indexOf('Connection.' + m + ':') >= 0); }
        Report.SetVariable('Out', out.join(','));
    )");
    // The count is taken before the run because the script passes a real delete statement to each
    // of the refused members.
    const qint64 clients = CurrentDBConnection()->Select(QStringLiteral("select count(*) from clients"), QVariantList()).toLongLong();
    TrEngine e(t);
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    // Nine values in script order: the equal literals, 12.50 written as 12.5, no open transaction,
    // then six refusals.
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("true,12.5,false,true,true,true,true,true,true"));
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select count(*) from clients"), QVariantList()).toLongLong(), clients);
}

// A query's create-fields event names a procedure of the script: it runs once for the select
// that made the fields, also when the query opened before the script had run.
TEST_F(ReportStore, AQuerysCreateFieldsEventRunsOncePerSelect)
{
    RegisterReportsBindings();
    // The dataset names the procedure only as text in its OnCreateFields property; the script that
    // defines QFields is set separately below.
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
  <dataset name="Q" class="TbvxQuery"><prop name="SQLSelect">select 7 as n, 'a' as s</prop>
    <prop name="OnCreateFields">QFields</prop></dataset>
  <band kind="summary" name="S" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Each call adds its query name and field count to the list and publishes the whole list, so a
    // second call would print "Q:2,Q:2" instead of "Q:2". The 2 stands for the fields n and s.
    t.Script = QStringLiteral(R"(
        var calls = [];
        function QFields(Sender) {
            calls.push(Sender.UserName + ':' + Sender.Container.FieldCount);
            Report.SetVariable('Out', calls.join(','));
        }
    )");
    TrEngine e(t);
    // The components are built from the template the engine already holds and have to be attached
    // before Prepare, which opens the query and fires its event.
    const auto components = CreateComponents(e.Template(), CurrentDatabase());
    AttachComponents(e, components, &TReportStore::RunQuery, &TReportStore::OpenCursor);
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("Q:2"));
}

} // namespace

namespace {

// Every call opens a connection of its own, so it sees committed data only. The tests below rely
// on this to tell work that was committed from work still pending in the session.
std::string Probe(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// A template's command: only in an approved template, values as binds, each statement undone
// alone when it fails, and it never commits or rolls back work it did not begin.
TEST_F(ReportStore, ACommandRunsOnlyWhenApprovedAndEndsOnlyItsOwnWork)
{
    {
        // The table has to be an ordinary, committed one, since a temporary table would be
        // invisible to Probe's connection. It survives the test, hence "if not exists" and the
        // truncate, and the grant lets the session write to it under another database role.
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(), "create table if not exists report_command_probe (v text);"
                               "truncate report_command_probe; grant all on report_command_probe to public");
    }
    TbuDBConnection *db = CurrentDBConnection();
    // Each command starts with the same insert and no value for :v; the caller has to add the bind
    // or replace the query before running it.
    auto make = [](bool Allowed) {
        auto c = std::make_unique<TbvxCommand>();
        c->SetComponentName(QStringLiteral("cmd"));
        c->Query = QStringLiteral("insert into report_command_probe (v) values (:v)");
        c->Allowed = Allowed;
        return c;
    };
    // Not approved: nothing runs.
    EXPECT_THROW(make(false)->Execute(true), Exception);

    // Nothing of the user's pending: the command's own transaction; a quote is data.
    {
        auto c = make(true);
        c->BindVariables.insert(QStringLiteral("v"), QStringLiteral("O'Brien'); drop table clients; --"));
        // Execute returns the number of rows affected. Called without an argument it leaves its
        // transaction open, so the command owns one until Commit or Rollback.
        EXPECT_EQ(c->Execute(), 1);
        EXPECT_TRUE(c->OwnTransaction());
        c->Commit();
    }
    // The table held nothing else, so the aggregate is exactly this one text, and Probe can see it
    // only because the command committed.
    EXPECT_EQ(Probe("select string_agg(v, '|') from report_command_probe"), "O'Brien'); drop table clients; --");
    // Left open, the command's own work goes with it.
    {
        auto c = make(true);
        c->BindVariables.insert(QStringLiteral("v"), QStringLiteral("left open"));
        // Neither Commit nor Rollback follows, so it is the end of the block, which destroys the
        // command, that has to undo the insert.
        c->Execute();
    }
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Probe("select count(*) from report_command_probe"), "1");

    // The user's work pending: the command joins it and can end none of it; a failing statement
    // takes back only itself.
    db->StartTransaction();
    // This row is written through the program's connection directly, not by a command, which makes
    // it the pending work that the command must leave alone.
    db->Execute(QStringLiteral("insert into report_command_probe (v) values ('user')"), QVariantList{}, {});
    {
        auto c = make(true);
        c->BindVariables.insert(QStringLiteral("v"), QStringLiteral("joined"));
        // The refused call must not have inserted anything either: the final aggregate reads
        // "joined|user", while a row left from here would make it "joined|joined|user".
        EXPECT_THROW(c->Execute(true), Exception) << "a commit would take the user's work along";
        EXPECT_EQ(c->Execute(), 1);
        EXPECT_FALSE(c->OwnTransaction());
        EXPECT_THROW(c->Commit(), Exception);
        EXPECT_THROW(c->Rollback(), Exception);
        // The bound text "joined" cannot be cast to an integer, so the server rejects the
        // statement. The user's commit further down still works and keeps both earlier rows, so
        // the error was confined to this one statement.
        c->Query = QStringLiteral("insert into report_command_probe (v) values (cast(:v as integer))");
        EXPECT_THROW(c->Execute(), Exception);
    }
    // The 1 is the quoted text committed at the start. The rows "user" and "joined" exist by now
    // but are pending, so Probe's separate connection does not count them.
    EXPECT_EQ(Probe("select count(*) from report_command_probe"), "1") << "nothing of the user's was committed";
    db->Commit();
    EXPECT_EQ(Probe("select string_agg(v, '|' order by v) from report_command_probe where v in ('user', 'joined')"), "joined|user");

    // Once per row, each ":name" bound to the row's field; one bad row undoes the whole batch.
    auto rows = std::make_shared<TrMemoryDataSet>(QStringLiteral("Rows"), QStringList{QStringLiteral("v"), QStringLiteral("n")});
    // The first value contains a quote, ':n' and a comment mark, and must be stored as it stands
    // although the query has a bind of that name. The decimal has 18 digits, more than a double
    // keeps.
    rows->AddRow({QStringLiteral("b1 ':n' -- O'Brien"), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("12345678901234.5678")))});
    rows->AddRow({QStringLiteral("b2"), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("0.01")))});
    auto batch = make(true);
    // Only real placeholders are bound: the double colon of the cast is no bind, and neither is
    // ":ignored" inside the SQL comment, for which the rows have no field.
    batch->Query = QStringLiteral("insert into report_command_probe (v) values (:v || '=' || cast(:n as numeric)::text) -- :ignored");
    // The result counts the executions' rows, one for each of the two data rows. The second
    // argument commits, which is why Probe can see them next.
    EXPECT_EQ(batch->BatchExec(*rows, true), 2);
    EXPECT_EQ(Probe("select string_agg(v, '|' order by v) from report_command_probe where v like 'b%'"),
              "b1 ':n' -- O'Brien=12345678901234.5678|b2=0.01");
    // The bad row comes last, so b1 and b2 have already been inserted by this batch when the cast
    // of "not a number" fails.
    rows->AddRow({QStringLiteral("b3"), QStringLiteral("not a number")});
    batch->Query = QStringLiteral("insert into report_command_probe (v) values (:v || cast(:n as numeric)::text)");
    EXPECT_THROW(batch->BatchExec(*rows, true), Exception);
    EXPECT_TRUE(batch->OwnTransaction()) << "the failed batch's own transaction is still the command's to end";
    batch->Rollback();
    // These two rows come from the first, committed batch. Had the failed batch kept its good
    // rows, there would be four.
    EXPECT_EQ(Probe("select count(*) from report_command_probe where v like 'b%'"), "2") << "no row of the failed batch stays";
    batch->Query = QStringLiteral("delete from report_command_probe");
    // Without a bind the same delete would simply run once for each row, regardless of the row's
    // content.
    EXPECT_THROW(batch->BatchExec(*rows), Exception) << "no bind: refused";
    batch->Query = QStringLiteral("delete from report_command_probe where v = :v");
    // An empty set is a normal outcome and not an error: zero rows, and no transaction that the
    // caller would have to end.
    EXPECT_EQ(batch->BatchExec(TrMemoryDataSet(QStringLiteral("Empty"), {QStringLiteral("v")}), false), 0);
    EXPECT_FALSE(batch->OwnTransaction()) << "an empty set opens nothing";
}

} // namespace

namespace {

// A mail of a report: queued on its own; a queued task's run marks it and links it to the run.
TEST_F(ReportStore, AReportsMailIsQueuedAndATasksRunLinksIt)
{
    // One mail object serves all the cases, so each difference between the queued rows comes from
    // the run's parameters alone.
    TbvxMail mail;
    mail.SetSubject(QStringLiteral("Счёт O'Brien"));
    mail.SetMailListAsText(QStringLiteral("client@brovix-demo.example"));
    mail.SetMessage(QStringLiteral("Во вложении счёт."));
    // The expected debug flag and link count are texts because they are compared with values read
    // back as text.
    struct Case
    {
        const char *name;
        TRunMode mode;
        const char *remark, *expectedRemark, *debug, *links;
    };
    // In the second case the caller gives no remark, so one is made from the task: id 77 and
    // sequence 3 become "#77;3". A remark that was given is kept as it is.
    const Case cases[] = {
        {"a common run", TRunMode::rmCommon, "", "", "0", "0"},
        {"a task's run names the task", TRunMode::rmTaskExecute, "", "Сгенерировано по заданию #77;3", "1", "1"},
        {"a task's run keeps the caller's remark", TRunMode::rmTaskExecute, "своё", "своё", "1", "1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TbvxReportParams params;
        params.RunMode = k.mode;
        // The common run gets the same task values and debug flag, yet expects 0 for both flag and
        // links. It is the run mode, not the presence of TaskParams, that decides whether they are
        // used.
        params.TaskParams = std::make_unique<TbvxTaskParams>();
        params.TaskParams->TaskID = 77;
        params.TaskParams->TaskSeq = 3;
        params.TaskParams->IsDebug = true;
        TbvxMailQueueParams q;
        q.Remark = QString::fromUtf8(k.remark);
        const qint32 id = params.PostMail(*CurrentDBConnection(), mail, &q);
        ASSERT_GT(id, 0);
        const std::string where = " where mail_queue_id = " + std::to_string(id);
        // Probe reads over its own connection, so finding the row shows that the mail was already
        // committed when PostMail returned.
        EXPECT_EQ(Probe("select coalesce(remark, '') from brovix.mail_queue" + where), k.expectedRemark);
        EXPECT_EQ(Probe("select is_debug from brovix.mail_queue" + where), k.debug);
        EXPECT_EQ(Probe("select subject from brovix.mail_queue" + where), "Счёт O'Brien");
        // The link is the run's own work, in the program's transaction.
        EXPECT_EQ(CurrentDBConnection()
                      ->Select(QStringLiteral("select count(*) from brovix.win_srv_queue_mails where mail_queue_id = :1"), QVariantList{id})
                      .toString(),
                  QString::fromUtf8(k.links));
        // The link may still be pending in the session. Rolling it back gives the next case a
        // clean start and lets the check below show that the mail does not depend on it.
        if (CurrentDBConnection()->InTransaction() || CurrentDBConnection()->InWriteTransaction())
            CurrentDBConnection()->Rollback();
        EXPECT_EQ(Probe("select count(*) from brovix.mail_queue" + where), "1") << "the queued mail stays";
    }
    // A task id the link cannot carry queues nothing.
    TbvxReportParams big;
    big.RunMode = TRunMode::rmTaskExecute;
    big.TaskParams = std::make_unique<TbvxTaskParams>();
    // The value is widened before the shift, since shifting a 32-bit int by 40 is undefined in
    // C++. The result, 1099511627776, does not fit into 32 bits.
    big.TaskParams->TaskID = qint64(1) << 40;
    const std::string before = Probe("select count(*) from brovix.mail_queue");
    EXPECT_THROW(big.PostMail(*CurrentDBConnection(), mail), Exception);
    // The count is unchanged, so the id is refused before the mail is committed and no mail stays
    // behind without its link.
    EXPECT_EQ(Probe("select count(*) from brovix.mail_queue"), before);
}

} // namespace


#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "report/report_dialog.h"
#include "report/report_library.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Dialog lists over a data component, read back as SQL key lists of the session's database;
// pictures from a BLOB with the key as a bind value; mail a script makes and queues.
class ReportScriptObjects : public ReportStore
{
protected:
    // The lists' data lives in this separate database object, which is handed to CreateComponents.
    // The SQL checks go to the session's connection instead.
    TbuDatabase local;
    void SetUp() override
    {
        RegisterReportsBindings();
        TbuDataContainer *c = local.CreateContainer(QStringLiteral("services"), QString());
        // Code is the key the lists give back, name the text they show. The tests rely on the
        // order of the three records: inet, O'Brien, tv.
        c->CreateField(QStringLiteral("code"), fkData, ftuString, ffuPrimaryKey);
        c->CreateField(QStringLiteral("name"), fkData, ftuString);
        c->AddRecord({QStringLiteral("inet"), QStringLiteral("Интернет")});
        c->AddRecord({QStringLiteral("O'Brien"), QStringLiteral("Услуга O'Brien")});
        c->AddRecord({QStringLiteral("tv"), QStringLiteral("ТВ")});
    }
    // Runs Script with a dialog page whose check list and combo the script fills; Out is shown.
    QString Run(const QString &Script, const std::function<bool(TrDialog &)> &Show = {}, QString *Error = nullptr)
    {
        TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
          <dataset name="S" class="TbvxContainer"><prop name="TableName">services</prop><prop name="CheckUp">false</prop></dataset>
          <dialog name="dlg" width="100" height="60">
            <checklistbox name="clb" x="0" y="0" w="90" h="30"/><combobox name="cb" x="0" y="32" w="90" h="6"/>
            <image name="img" x="0" y="40" w="10" h="10"/>
          </dialog>
          <band kind="title" name="T" height="20"><text name="o" x="0" y="0" w="190" h="5">[Out]</text>
            <picture name="Photo" x="0" y="6" w="10" h="10"/></band></report>)");
        t.Script = Script;
        TrEngine engine(t);
        // The dataset "S" finds its container by the table name "services" in the local database,
        // so SetUp must have filled it before this call.
        const auto components = CreateComponents(engine.Template(), &local);
        AttachComponents(engine, components);
        // The handler already installed is kept and called first, since replacing it would drop
        // the bindings it makes. It is called without a check, so it has to be saved after
        // AttachComponents and not before.
        auto before = engine.OnEquipScript;
        engine.OnEquipScript = [before, this](TrScriptBindings &B) {
            before(B);
            SetScriptFolder(B, folder.path());
            SetScriptParams(B, &params);
        };
        // Show plays the user, and it is empty by default. The list tests that pass none still
        // find their lists filled, so dlg_OnActivate runs in that case too.
        engine.OnShowDialog = Show;
        // The pages are a member so that a test can inspect the printed objects after Run returns;
        // clearing them keeps one run's pages out of the next.
        pages.Clear();
        try {
            EXPECT_TRUE(engine.Prepare(pages));
        } catch (const Exception &e) {
            // A caller that expects a failure passes Error and gets the message; for the others
            // the exception fails the test. Both get an empty string back.
            if (Error)
                *Error = e.Message();
            else
                ADD_FAILURE() << e.Message().toStdString();
            return QString();
        }
        return pages.Count() ? pages.Page(0).Texts().value(0) : QString();
    }
    // This is the folder the scripts' file names refer to. It is temporary and is removed together
    // with the fixture.
    QTemporaryDir folder;
    // The script receives the address of this object, so settings made by a test before Run, such
    // as the run mode, apply to the mail the script posts.
    TbvxReportParams params;
    TrPreparedPages pages;
};

TEST_F(ReportScriptObjects, ListsFillFromAComponentAndGiveBackQuotedKeys)
{
    // Three records added twice give six items: inet, O'Brien, tv and the same again. The doubling
    // is deliberate, as it shows how keys behave when several items share a record.
    const QString fill = QStringLiteral("function dlg_OnActivate() { clb.AddItems(S, 'name'); clb.AddItems(S, 'name'); cb.AddItems(S, 'name'); }\n");
    // Filled twice, the list holds every row twice; the user ticks the first two rows.
    const QString ids = Run(fill + QStringLiteral("function o_OnBeforePrint(o) { o.Text = clb.Count + '|' + clb.GetCheckedIDs(S, 'code'); }"),
                            [](TrDialog &D) {
                                // The dialog's activation has already run at this point, so the
                                // items exist and can be ticked by index. Returning true confirms
                                // the dialog.
                                auto *c = D.Control(QStringLiteral("clb"));
                                c->Items[0].Checked = c->Items[1].Checked = true;
                                return true;
                            });
    ASSERT_TRUE(ids.startsWith(QStringLiteral("6|"))) << ids.toStdString();
    // The first two characters are the item count and the separator; the rest is the key list
    // alone.
    const QString list = ids.mid(2);
    // The keys follow the order of the items, and the quote inside O'Brien is doubled, as an SQL
    // literal needs.
    EXPECT_EQ(list, QStringLiteral("'inet','O''Brien'"));
    // The list is what an in-condition takes: the server reads it back as those two keys.
    EXPECT_EQ(CurrentDBConnection()
                  ->Select(QStringLiteral("select string_agg(k, '/' order by k) from unnest(array[") + list + QStringLiteral("]::text[]) k"),
                           QVariantList())
                  .toString(),
              QStringLiteral("O'Brien/inet"));

    // The same text restores the same ticks (both copies of each row), the rest unticked.
    const QString back = Run(fill + QStringLiteral("function o_OnBeforePrint(o) { clb.CheckAll(); clb.SetCheckedIDs(S, 'code', \"")
                             + QString(list).replace(QLatin1Char('\''), QStringLiteral("\\'")) +
                             QStringLiteral("\"); var t = []; for (var i = 0; i < clb.Count; i++) t.push(clb.Checked(i) ? 1 : 0); o.Text = t.join(''); }"));
    // Items 0, 1, 3 and 4 hold the two listed keys; items 2 and 5 are tv. CheckAll had ticked all
    // six before, so the zeros show that SetCheckedIDs also clears ticks.
    EXPECT_EQ(back, QStringLiteral("110110"));

    // CurrentRecord: the chosen row's record; a record no item holds clears the selection.
    const QString cur = Run(fill + QStringLiteral(
        "function o_OnBeforePrint(o) { cb.ItemIndex = 1; var r = cb.CurrentRecord; cb.ItemIndex = -1; cb.CurrentRecord = r;"
        " var a = cb.ItemIndex; clb.Clear(); clb.AddItem('x'); clb.ItemIndex = 0; clb.CurrentRecord = r; o.Text = a + ',' + clb.ItemIndex; }"));
    // The combo finds its row again from the record and returns to index 1. The check list holds
    // only the plain item "x", which has no record, so its selection goes from 0 to -1.
    EXPECT_EQ(cur, QStringLiteral("1,-1"));

    // A field the component lacks stops the report with the component's message.
    QString error;
    Run(fill + QStringLiteral("function o_OnBeforePrint(o) { o.Text = clb.GetCheckedIDs(S, 'nosuch'); }"), {}, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("nosuch"))) << error.toStdString();
}

TEST_F(ReportScriptObjects, PicturesLoadFromABlobByABoundKey)
{
    TbuDBConnection *db = CurrentDBConnection();
    // The picture is made here so that its exact bytes are known and can be compared with those
    // that reach the page.
    QImage red(3, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "PNG");
    // The table is temporary, so only the session's own connection can see it and LoadFromBlob has
    // to read through that same connection.
    db->Execute(QStringLiteral("create temp table report_pics (key text primary key, img bytea)"), {}, TbuDBQueryOptions());
    // The bytes travel as hex text and are turned into bytea by the server. The row "junk" holds
    // just the two bytes 01 and 02, which are no image.
    db->Execute(QStringLiteral("insert into report_pics values (:1, decode(:2, 'hex')), ('junk', '\\x0102')"),
                QVariantList{QStringLiteral("O'Brien"), QString::fromLatin1(png.toHex())},
                TbuDBQueryOptions());
    // The first function loads the junk row into the dialog's image, the second a real picture
    // into the page. The second key contains a quote, which would break the query if it were
    // pasted in as text.
    const QString load = QStringLiteral("function dlg_OnActivate() { img.LoadFromBlob('report_pics', 'img', 'key', 'junk'); }\n"
                                        "function Photo_OnBeforePrint() { Photo.LoadFromBlob('report_pics', 'img', 'key', \"O'Brien\"); }");
    bool imageCleared = false;
    Run(load, [&](TrDialog &D) {
        imageCleared = D.Control(QStringLiteral("img"))->Picture.isEmpty(); // not a picture: cleared
        return true;
    });
    EXPECT_TRUE(imageCleared);
    ASSERT_EQ(pages.Count(), 1);
    QByteArray shown;
    for (const TrPreparedObject &o : pages.Page(0).Objects)
        if (o.Name == QLatin1String("Photo"))
            shown = o.Picture;
    // The stored bytes are passed on as they are; decoding the picture and saving it again could
    // give different ones.
    EXPECT_EQ(shown, png);
    // Bytes that are no picture (any other column a script names) do not reach the page.
    Run(QStringLiteral("function Photo_OnBeforePrint() { Photo.LoadFromBlob('report_pics', 'img', 'key', 'junk'); }"));
    for (const TrPreparedObject &o : pages.Page(0).Objects) {
        if (o.Name == QLatin1String("Photo")) {
            EXPECT_TRUE(o.Picture.isEmpty());
        }
    }
    // A table name is a name, never SQL text.
    QString error;
    Run(QStringLiteral("function Photo_OnBeforePrint() { Photo.LoadFromBlob('report_pics where 1=1 --', 'img', 'key', 'x'); }"), {}, &error);
    EXPECT_FALSE(error.isEmpty());
    db->Rollback();
}

TEST_F(ReportScriptObjects, AScriptQueuesItsMailThroughTheRunsParameters)
{
    // The file lies in the folder that Run hands to the script, so the script can name it without
    // a path.
    QFile f(folder.path() + QStringLiteral("/bill.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("счёт");
    // Closing writes out the buffered bytes, so the file is complete before the script attaches
    // it.
    f.close();
    params.RunMode = TRunMode::rmCommon;
    // The new queue id leaves the script as text through Out, and the row is then read back by
    // that id.
    const QString id = Run(QStringLiteral(
        "var m = TbvxMail.Create(); m.Subject = \"Счёт O'Brien\"; m.MailListAsText = 'a@brovix-demo.example'; m.Message = 'x';"
        "m.AddFile('bill.txt', 'Счёт.txt');"
        "var p = TbvxMailQueueParams.Create(); p.Remark = 'из отчёта'; p.QueuePriority = 3;"
        "Report.SetVariable('Out', String(PostMail(m, p))); m.Free(); p.Free();"));
    // An empty or non-numeric result converts to 0, so this also catches a script that posted
    // nothing.
    ASSERT_GT(id.toLongLong(), 0) << id.toStdString();
    // The lists read back as the script filled them; the streams' owner flag goes to the mail.
    EXPECT_EQ(Run(QStringLiteral(
                  "var m = TbvxMail.Create(); m.MailListAsText = 'a@brovix-demo.example,b@brovix-demo.example';"
                  "m.CopyListAsText = 'c@brovix-demo.example'; m.AddFile('bill.txt'); m.OwnsStreams = true;"
                  "Report.SetVariable('Out', m.MailList.join('/') + '|' + m.CopyList.length + '|' + m.FileList.length + '|'"
                  " + (m.FileList[0].indexOf('bill.txt') > 0) + '|' + m.OwnsStreams); m.Free();")),
              QStringLiteral("a@brovix-demo.example/b@brovix-demo.example|1|1|true|true"));
    const std::string where = " where mail_queue_id = " + id.toStdString();
    EXPECT_EQ(Probe("select subject from brovix.mail_queue" + where), "Счёт O'Brien");
    EXPECT_EQ(Probe("select remark from brovix.mail_queue" + where), "из отчёта");
    struct Case
    {
        const char *name, *script, *error;
    };
    // Each script breaks one rule, and the fragment must occur in the message a report's author
    // would see. 4294967296 is 2^32, one more than 32 bits can hold even without a sign.
    const Case cases[] = {
        {"a file outside the folder", "var m = TbvxMail.Create(); m.AddFile('../../etc/passwd');", "вне папки"},
        {"a freed mail", "var m = TbvxMail.Create(); m.Free(); PostMail(m);", "удалён"},
        {"something else as the mail", "PostMail(TbvxMailQueueParams.Create());", "TbvxMail"},
        {"a priority past 32 bits", "TbvxMailQueueParams.Create().QueuePriority = 4294967296;", "вне диапазона"},
    };
    const std::string before = Probe("select count(*) from brovix.mail_queue");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QString error;
        Run(QString::fromUtf8(k.script), {}, &error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(k.error))) << error.toStdString();
    }
    // The count covers all four cases together: neither the freed mail nor the wrong object left a
    // row in the queue, although both scripts call PostMail.
    EXPECT_EQ(Probe("select count(*) from brovix.mail_queue"), before);
}

} // namespace

namespace {

// The single-pass query holds a database cursor: rows come in batches as the band reads them,
// values stay exact, and what cannot be read twice is refused with a message.
std::unique_ptr<TrEngine> CursorReport(const QString &Bands, TbuDatabase &Local,
                                       QList<std::shared_ptr<TbvxDataComponent>> &Keep)
{
    // The series gives 2500 rows with n from 1 up and amount as n hundredths. Only row 2 has a
    // note; for the others it is null.
    RegisterReportsBindings();
    auto e = std::make_unique<TrEngine>(TrTemplate::FromXml((QStringLiteral(R"(<report name="c">
      <dataset name="Q" class="TbvxSinglePassQuery"><prop name="SQLSelect">select g as n, (g % 3) as grp, (g * 0.01)::numeric(12,2) as amount,
        case when g = 2 then 'O''Brien' end as note from generate_series(1, 2500) g order by g</prop></dataset>)") + Bands +
                                                              QStringLiteral("</report>")).toUtf8()));
    // The components are handed back through Keep because the caller has to hold them as long as
    // the engine uses them. A caller drops the engine first and the components after it.
    Keep = CreateComponents(e->Template(), &Local);
    AttachComponents(*e, Keep, &TReportStore::RunQuery, &TReportStore::OpenCursor);
    return e;
}

TEST_F(ReportStore, ASinglePassQueryReadsItsCursorOnceAcrossFetchBatches)
{
    // The database is declared before the components and the engine, so it is destroyed after
    // both, also when an ASSERT leaves the test early.
    TbuDatabase local;
    QList<std::shared_ptr<TbvxDataComponent>> keep;
    // COUNT() in the summary is allowed with a single-pass query, as the rows can be counted while
    // they pass. A sum in the same place is refused in the cases below.
    auto e = CursorReport(QStringLiteral(R"(
      <band kind="master" name="M" height="4" dataset="Q"><text name="n" x="0" y="0" w="30" h="4">[Q.n]</text>
        <text name="a" x="40" y="0" w="30" h="4">[Q.amount]</text><text name="t" x="80" y="0" w="60" h="4">[Q.note]</text></band>
      <band kind="summary" name="S" height="5"><text name="c" x="0" y="0" w="60" h="5">строк: [COUNT()]</text></band>)"),
                          local, keep);
    TrPreparedPages pages;
    ASSERT_TRUE(e->Prepare(pages));
    QStringList texts;
    for (int i = 0; i < pages.Count(); ++i)
        texts << pages.Page(i).Texts();
    // Each row gives three texts: n, amount and note. Row 1 takes places 0 to 2 and row 2 places 3
    // to 5, so the null note of row 1 still occupies place 2.
    EXPECT_EQ(texts.value(0), "1");
    EXPECT_EQ(texts.value(1), "0.01");
    EXPECT_EQ(texts.value(4), "0.02");
    EXPECT_EQ(texts.value(5), "O'Brien");
    // The search compares whole texts, so the summary line that ends in 2500 is not taken for the
    // last row's number.
    const qsizetype last = texts.indexOf(QStringLiteral("2500"));
    ASSERT_GT(last, 0);
    // The amount follows the number directly: 2500 * 0.01 is 25.00. Both sides pass through
    // TrDecimal so that trailing zeros do not matter.
    EXPECT_EQ(TrDecimal::Parse(texts.value(last + 1)).ToString(), TrDecimal::Parse(QStringLiteral("25")).ToString());
    EXPECT_EQ(texts.last(), QStringLiteral("строк: 2500"));
    // The engine goes before the components it uses. The cursor stays tied to them, so the
    // transaction check below makes sense only after both are gone.
    e.reset();
    keep.clear();
    // The cursor's savepoint went with it: nothing of the run is left open.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    struct Case
    {
        const char *name, *bands, *error;
    };
    // In both cases the report itself is valid and only the single-pass source rules it out, so
    // the message must name the feature: the totals in one, the group footers in the other.
    const Case cases[] = {
        {"a total reads the rows again",
         R"(<band kind="master" name="M" height="4" dataset="Q"><text name="n" x="0" y="0" w="30" h="4">[Q.n]</text></band>
            <band kind="summary" name="S" height="5"><text name="s" x="0" y="0" w="60" h="5">[SUM(Q.amount)]</text></band>)",
         "итоги"},
        {"a group footer", R"(<band kind="group-header" name="G" height="4" condition="Q.grp"><text name="g" x="0" y="0" w="30" h="4">[Q.grp]</text></band>
            <band kind="master" name="M" height="4" dataset="Q"><text name="n" x="0" y="0" w="30" h="4">[Q.n]</text></band>
            <band kind="group-footer" name="F" height="4"><text name="f" x="0" y="0" w="30" h="4">-</text></band>)",
         "подвалы"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QList<std::shared_ptr<TbvxDataComponent>> held;
        auto bad = CursorReport(QString::fromUtf8(k.bands), local, held);
        // Only an exception counts as a refusal here. If Prepare returns at all, whether true or
        // false, the case fails.
        try {
            bad->Prepare(pages);
            ADD_FAILURE() << "prepared";
        } catch (const Exception &x) {
            EXPECT_TRUE(x.Message().contains(QString::fromUtf8(k.error))) << x.Message().toStdString();
        }
        // A refused report must release its cursor as well. Both holders are dropped inside the
        // loop, so a transaction left open is reported under the case that caused it.
        bad.reset();
        held.clear();
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    }
}

} // namespace
