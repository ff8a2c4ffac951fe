// The session's event handling on a real connection: SQL-log lines, wait cursor and OnEvent,
// the silent abort on a lost connection, constraint messages read from the dictionary, and the
// field hooks fed by global parameters.
#include <gtest/gtest.h>

#include "base/dbg.h"
#include "base/message_sink.h"
#include "base/ora_connection.h"
#include "base/wait_cursor.h"
#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/xml_text_reader.h"
#include "session/global_params.h"
#include "session/rules_source.h"
#include "session/session.h"
#include "test_connection.h"
#include "testdb.h"

#include "qt_printers.h"

#include <QRegularExpression>
#include <QTimer>

using namespace bvxtest;

namespace {

// Accepts a connection the test has prepared, and makes AttachConnectionHandlers callable from
// here through the using declaration.
class EventsSession : public TBrovix3Connection
{
public:
    EventsSession() : TBrovix3Connection({QStringLiteral("bxTest"), QStringLiteral("-s1")}) {}
    using TBrovixConnection::AttachConnectionHandlers;
    // Takes ownership of db. The handlers go on DB() and not on the parameter, which is empty
    // after the move, so SetConnection has to run first.
    void Use(std::unique_ptr<TbuDBConnection> db)
    {
        SetConnection(std::move(db), QString(), crConnected);
        AttachConnectionHandlers(DB());
    }
};

// Records what the session does around a statement: debug lines, wait cursor changes and OnEvent
// calls. The hooks capture this fixture, so TearDown has to remove them before it is destroyed.
class SessionEventsDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDbgOutHook([this](const QString &line) { lines.append(line); });
        SetWaitCursorApplier([this](TWaitCursorKind k) { cursors.push_back(k); });
        s = std::make_unique<EventsSession>();
        s->Use(makeConn(10));
        s->OnEvent = [this](TbuDBConnection *, const TEventInfo &e) { events.push_back(e); };
        // Opening the session may already have logged lines or switched the cursor, so the test
        // starts from empty lists. The events list needs no clearing, because OnEvent was set
        // after the connection was in place.
        lines.clear();
        cursors.clear();
    }
    void TearDown() override
    {
        // Undoes what the test left uncommitted while the connection still exists; a session
        // without an open connection is passed over.
        if (s->DB() && s->DB()->Connected())
            s->DB()->Rollback();
        // The session goes while the hooks still stand, so anything it logs on its way out has
        // somewhere to go. The hooks follow, before the lists they write to disappear.
        s.reset();
        SetWaitCursorApplier(nullptr);
        SetDbgOutHook(nullptr);
    }
    TbuDBConnection *db() { return s->DB(); }

    // Reset in TearDown and not left to the destructor: members are destroyed in reverse order, so
    // the session would outlive the lists its handlers append to.
    std::unique_ptr<EventsSession> s;
    QStringList lines;
    std::vector<TWaitCursorKind> cursors;
    std::vector<TEventInfo> events;
};

// Texts of the message boxes a test has caught. The sink captures nothing and reaches the list
// through this function. The list lives as long as the process, so it must be cleared before each
// use.
QStringList &Shown()
{
    static QStringList texts;
    return texts;
}

// Group 1 is the row count, group 2 a plus when rows are left unread, group 3 the option with its
// leading comma. For example, "[time: 0.01 s, rows: 10+, options: AutoCommit]" gives "10", "+" and
// ", options: AutoCommit". The time varies from run to run and is not captured.
const QRegularExpression kTimeRows(QStringLiteral(R"(^\[time: \d+\.\d\d s, rows: (\d+)(\+?)(, options: \w+)?\]$)"));

TEST_F(SessionEventsDb, StatementsWithoutNotificationLeaveNoTrace)
{
    TbuBindVariables bv;
    bv.Add(QStringLiteral("a"), QVariant(1));
    db()->Select(QStringLiteral("select :a from dual"), qoDoNotNotify, &bv);
    // An execute is tried as well as a select, with a second flag set, since both paths have to
    // stay quiet.
    db()->Execute(QStringLiteral("begin null; end;"), TbuDBQueryOptions(qoDoNotNotify | qoAutoCommit), &bv);
    EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(cursors.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(WaitCursorBusyCount(), 0);

    // The same statement with notifications: the SQL, its values, the time and rows.
    db()->Select(QStringLiteral("select :a from dual"), TbuDBQueryOptions(), &bv);
    // Fatal on purpose: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 3) << qPrintable(lines.join(u'\n'));
    EXPECT_EQ(lines[0], QStringLiteral("select :a from dual"));
    // The statement again with its bind values put in place, here :a = 1.
    EXPECT_EQ(lines[1], QStringLiteral("select 1 from dual"));
    const QRegularExpressionMatch m = kTimeRows.match(lines[2]);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(lines[2]);
    EXPECT_EQ(m.captured(1), QStringLiteral("1"));
    // No plus, as the single row was also the last one.
    EXPECT_TRUE(m.captured(2).isEmpty());
    // Two cursor changes for one statement; the busy count of 0 afterwards shows that the wait was
    // closed again.
    EXPECT_EQ(cursors.size(), 2u);
    EXPECT_EQ(WaitCursorBusyCount(), 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Mode, emBefore);
    EXPECT_EQ(events[1].Mode, emAfter);
}

TEST_F(SessionEventsDb, LogLinesOfQueries)
{
    // Stopped before the last row: "+" right after the count.
    auto r = db()->Select(QStringLiteral("select g from generate_series(1, 50) g"), TbuDBQueryOptions(),
                          static_cast<TbuBindVariables *>(nullptr));
    ASSERT_FALSE(r->IsAllRows());
    // Two lines where the statement with a bind variable had three: without variables there is no
    // second text to show.
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(u'\n'));
    QRegularExpressionMatch m = kTimeRows.match(lines[1]);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(lines[1]);
    // SetUp passes 10 to makeConn, and 10 of the 50 rows are counted: the figure covers the rows
    // fetched so far, not the whole result.
    EXPECT_EQ(m.captured(1), QStringLiteral("10"));
    EXPECT_EQ(m.captured(2), QStringLiteral("+"));
    // Lets go of the half-read result before the next statement runs on the same connection.
    r.reset();

    // Options after the count; out values on a line of their own; the multi-line text with its
    // values after a separator line; secrets never shown.
    lines.clear();
    TbuBindVariables bv;
    bv.Add(QStringLiteral("a_login"), QStringLiteral("ivanov"));
    bv.Add(QStringLiteral("a_password"), QStringLiteral("Pa55-word"))->SetSecret(true);
    bv.Add(ftuString, QStringLiteral("res"), btOut);
    bv.Add(ftuString, QStringLiteral("token"), btOut)->SetSecret(true);
    const QString sql = QStringLiteral("begin\n :res := :a_login || '!';\n :token := :a_password || '#';\nend;");
    db()->Execute(sql, qoAutoCommit, &bv);
    // Masking concerns the log only: the variable still holds the real value, joined from the
    // password and "#".
    EXPECT_EQ(bv.Values(QStringLiteral("token"))->AsString(), QStringLiteral("Pa55-word#"));
    ASSERT_EQ(lines.size(), 5) << qPrintable(lines.join(u'\n'));
    EXPECT_EQ(lines[0], sql);
    EXPECT_EQ(lines[1], QStringLiteral("-- -- --"));
    // Only the input variables are replaced. The out variables :res and :token keep their names,
    // and their results follow in the next line.
    EXPECT_EQ(lines[2], QStringLiteral("begin\n :res := 'ivanov' || '!';\n :token := '***' || '#';\nend;"));
    EXPECT_EQ(lines[3], QStringLiteral(":res = 'ivanov!', :token = '***'"));
    m = kTimeRows.match(lines[4]);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(lines[4]);
    EXPECT_EQ(m.captured(3), QStringLiteral(", options: AutoCommit"));
    // Looks for the prefix "Pa55" and not the full password, so a value masked only in part is
    // caught too.
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("Pa55"))) << qPrintable(line);

    // Other events.
    lines.clear();
    db()->Commit();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Commit"));
    // A commit has no row count, so its time line ends after the seconds and kTimeRows would not
    // match it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[time: \d+\.\d\d s\]$)")).match(lines[1]).hasMatch())
        << qPrintable(lines[1]);
}

TEST_F(SessionEventsDb, ErrorsNeverRepeatASecret)
{
    TbuBindVariables bv;
    bv.Add(QStringLiteral("p"), QStringLiteral("Pa55word"))->SetSecret(true);
    // The bound text is not a number, so the server has to refuse the cast.
    const QString sql = QStringLiteral("select cast(:p as integer) from dual");
    // Runs with and without notifications, because the message has to be masked even when the
    // statement itself is not logged.
    for (const TbuDBQueryOptions options : {TbuDBQueryOptions(), TbuDBQueryOptions(qoDoNotNotify)}) {
        lines.clear();
        QString message;
        try {
            db()->Select(sql, options, &bv);
            // Reached when the select succeeds. It does not end the test: message stays empty, so
            // the mask check below fails as well.
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            message = e.Message();
        }
        // The server quotes the value it refused; what reaches the caller shows the mask.
        EXPECT_TRUE(message.contains(QStringLiteral("'***'"))) << qPrintable(message);
        EXPECT_FALSE(message.contains(QStringLiteral("Pa55word"))) << qPrintable(message);
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QStringLiteral("Pa55word"))) << qPrintable(line);
        if (options.testFlag(qoDoNotNotify))
            EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join(u'\n'));
        else
            EXPECT_TRUE(lines.contains(message)) << "the error's debug line: " << qPrintable(lines.join(u'\n'));
    }
}

TEST_F(SessionEventsDb, AQueryOnALostConnectionIsAbortedSilently)
{
    EventsSession other;
    other.Use(makeIdleConn());
    // OnEvent belongs to one session and has to be set again here. The debug and cursor hooks are
    // set by free functions, not on a session, so they cover this one already.
    other.OnEvent = [this](TbuDBConnection *, const TEventInfo &e) { events.push_back(e); };
    TbuDBConnection *c = other.DB();
    // EAbort and not a database error: the caller's work stops without anything to report.
    EXPECT_THROW(c->Select(QStringLiteral("select 1 from dual"), TbuDBQueryOptions(),
                           static_cast<TbuBindVariables *>(nullptr)),
                 EAbort);
    EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(cursors.empty());
    // The refused operation does not stay counted: the idle timer runs again.
    EXPECT_EQ(c->OperationCount(), 0);
    EXPECT_TRUE(c->IdleTimer()->isActive());
}

// Adds tables with named constraints, and containers that give some of them captions. A second
// connection creates and drops the tables, which keeps them out of the transaction that the tested
// session rolls back.
class ConstraintsDb : public SessionEventsDb
{
protected:
    void SetUp() override
    {
        SessionEventsDb::SetUp();
        admin = connectTestDb();
        // Drops leftovers of an interrupted run first. The rows inserted here are what the failing
        // statements run into: parent (1, 10, 'A', 5) with its child, one item, and one row in the
        // other schema.
        exec(admin.get(),
             "drop table if exists ev_child, ev_parent, ev_item_tbl cascade; drop schema if exists ev_other cascade;"
             "create table ev_parent (id int, grp int, code varchar(10), qty int,"
             " constraint ev_parent_pk primary key (grp, id), constraint ev_parent_code_uk unique (code),"
             " constraint ev_parent_qty_ck check (qty > 0));"
             "create table ev_child (id int primary key, grp int, parent_id int,"
             " constraint ev_child_parent_fk foreign key (grp, parent_id) references ev_parent (grp, id));"
             "create table ev_item_tbl (id int constraint ev_item_pk primary key);"
             "insert into ev_parent values (1, 10, 'A', 5); insert into ev_child values (1, 10, 1);"
             "insert into ev_item_tbl values (1);"
             "create schema ev_other; create table ev_other.t (id int constraint ev_other_pk primary key);"
             "insert into ev_other.t values (1);");
        TbuDataContainer *c = s->Database()->CreateContainer(QStringLiteral("parents"), QStringLiteral("ev_parent"));
        c->SetCaption(QStringLiteral("Родители"));
        c->CreateField(QStringLiteral("id"), fkData, ftuInteger, {}, QStringLiteral("id"))->SetCaption(QStringLiteral("Номер"));
        c->CreateField(QStringLiteral("grp"), fkData, ftuInteger, {}, QStringLiteral("grp"))->SetCaption(QStringLiteral("Группа"));
        c->CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("code"))->SetCaption(QStringLiteral("Код"));
        // The caption equals the column name, so the expected text shows a plain QTY, where code
        // appears as "Код" (CODE).
        c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"))->SetCaption(QStringLiteral("QTY"));
        // Registered for ev_item while the real table is ev_item_tbl, so its caption is found only
        // if the lookup drops the suffix.
        s->Database()->CreateContainer(QStringLiteral("items"), QStringLiteral("ev_item"))->SetCaption(QStringLiteral("Изделия"));
        // Its caption is its table's name: no caption in the text.
        s->Database()->CreateContainer(QStringLiteral("children"), QStringLiteral("ev_child"))->SetCaption(QStringLiteral("EV_CHILD"));
    }
    void TearDown() override
    {
        // The base goes first: its rollback and the end of the session release the locks on these
        // tables, for which the drop would otherwise wait.
        SessionEventsDb::TearDown();
        exec(admin.get(), "drop table if exists ev_child, ev_parent, ev_item_tbl cascade; drop schema if exists ev_other cascade;");
    }
    // The message our connection gives for the statement.
    QString failure(const char *sql)
    {
        try {
            db()->Execute(QString::fromUtf8(sql), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        } catch (const Exception &e) {
            return e.Message();
        }
        // Records the failure and returns an empty text, so a loop over cases carries on with the
        // next one.
        ADD_FAILURE() << "no error: " << sql;
        return QString();
    }
    PGconnPtr admin;
};

TEST_F(ConstraintsDb, ViolationsReadAsRussianTexts)
{
    struct Case {
        const char *sql;
        const char *oracle; // what the connection's message says
        const char *text;
    };
    // The first key is declared as (grp, id), and its text names the fields in that order, not in
    // the order of the columns. A parent that is not there and a child that still exists give the
    // same text, since both name the child table of the foreign key. An empty text means that the
    // session has no explanation to offer.
    const Case cases[] = {
        {"insert into ev_parent values (1, 10, 'B', 1)", "ORA-00001: unique constraint (BROVIX.EV_PARENT_PK) violated",
         "Нарушение уникальности первичного ключа \"Родители\" (EV_PARENT) по полям \"Группа\" (GRP), \"Номер\" (ID)"},
        {"insert into ev_parent values (2, 10, 'A', 1)", "ORA-00001: unique constraint (BROVIX.EV_PARENT_CODE_UK) violated",
         "Нарушение уникальности в таблице \"Родители\" (EV_PARENT) по полям \"Код\" (CODE)"},
        {"update ev_parent set qty = 0", "ORA-02290: check constraint (BROVIX.EV_PARENT_QTY_CK) violated",
         "Нарушение ограничения \"Родители\" (EV_PARENT) по полям QTY"},
        {"insert into ev_child values (2, 10, 99)",
         "ORA-02291: integrity constraint (BROVIX.EV_CHILD_PARENT_FK) violated - parent key not found",
         "Таблица EV_CHILD содержит дочерние записи (по полям GRP, PARENT_ID)"},
        {"delete from ev_parent",
         "ORA-02292: integrity constraint (BROVIX.EV_CHILD_PARENT_FK) violated - child record found",
         "Таблица EV_CHILD содержит дочерние записи (по полям GRP, PARENT_ID)"},
        // The container of a "_TBL" table goes by the name without it.
        {"insert into ev_item_tbl values (1)", "ORA-00001: unique constraint (BROVIX.EV_ITEM_PK) violated",
         "Нарушение уникальности первичного ключа \"Изделия\" (EV_ITEM_TBL) по полям ID"},
        // Another schema's constraint is not ours to explain.
        {"insert into ev_other.t values (1)", "ORA-00001: unique constraint (EV_OTHER.EV_OTHER_PK) violated", ""},
    };
    for (const Case &c : cases) {
        const QString msg = failure(c.sql);
        // Only the beginning is compared, as further words of the server may follow the ORA line.
        EXPECT_TRUE(msg.startsWith(QString::fromUtf8(c.oracle))) << c.sql << ": " << qPrintable(msg);
        EXPECT_EQ(s->CheckOracleConstraintMsg(msg), QString::fromUtf8(c.text)) << c.sql;
    }
    // Names the dictionary does not know, and texts of no constraint.
    EXPECT_EQ(s->CheckOracleConstraintMsg(QStringLiteral("ORA-00001: unique constraint (BROVIX.NO_SUCH) violated")),
              QString());
    // The schema matches but the constraint name is empty, which must find nothing.
    EXPECT_EQ(s->CheckOracleConstraintMsg(QStringLiteral("ORA-00001: unique constraint (BROVIX.) violated")), QString());
    EXPECT_EQ(s->CheckOracleConstraintMsg(QStringLiteral("ORA-00942: table or view does not exist")), QString());
}

// The user reads one line naming the table and the fields; the server's words, the failing row
// among them, reach the error log only.
TEST_F(ConstraintsDb, TheExceptionHandlerShowsOneLineAndLogsTheServersWords)
{
    struct Case {
        const char *sql;
        const char *shown;
        const char *server; // in the log, not in the message
    };
    const Case cases[] = {
        {"insert into ev_parent values (2, 10, 'A', 1)",
         "Нарушение уникальности в таблице \"Родители\" (EV_PARENT) по полям \"Код\" (CODE)",
         "ORA-00001: unique constraint (BROVIX.EV_PARENT_CODE_UK) violated"},
        {"update ev_parent set qty = 0", "Нарушение ограничения \"Родители\" (EV_PARENT) по полям QTY",
         "ORA-02290: check constraint (BROVIX.EV_PARENT_QTY_CK) violated"},
        {"delete from ev_parent", "Таблица EV_CHILD содержит дочерние записи (по полям GRP, PARENT_ID)",
         "ORA-02292: integrity constraint (BROVIX.EV_CHILD_PARENT_FK) violated - child record found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db()->Execute(QString::fromUtf8(c.sql), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            // Cleared after the failed statement, so that what remains was logged by the handler.
            lines.clear();
            s->HandleApplicationException(e);
            // Read after the handler has run, because the handler replaces the message inside the
            // exception object: before the call it still holds the ORA text. The cast relies on
            // Execute throwing a type derived from Exception.
            const QString shown = static_cast<const Exception &>(e).Message();
            EXPECT_EQ(shown, QStringLiteral("Ошибка выполнения операции: ") + QString::fromUtf8(c.shown));
            EXPECT_FALSE(shown.contains(u'\n')) << "one line";
            // Fatal on purpose, since last() must not be called on an empty list.
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[EOciError] "))) << qPrintable(lines.last());
            EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.server))) << qPrintable(lines.last());
        }
    }
}

// Works on the scheme from core.xml with a handful of global parameters. A parameter code consists
// of a prefix (hid, req, def, cap or hnt), the table or container name, and the field name:
// "def.ev_hooks.qty" holds the default value of qty.
class FieldHooksDb : public SessionEventsDb
{
protected:
    // Outlives the containers because the base TearDown destroys the session before this member
    // goes.
    std::unique_ptr<TbuXMLDocument> doc;
    void SetUp() override
    {
        SessionEventsDb::SetUp();
        // The containers keep pointers into the document: it lives as long as they do.
        doc = LoadXMLFile(QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(doc.get(), s->Database(), true, false, QString());
        LoadPreloadedData(doc.get(), s->Database(), QString());
        SetRulesDatabase(s->Database());
        // Parameter state is static and would carry over between tests, so it is reset here and
        // again in TearDown.
        TbvxGlobalParams::Reset();
        // The cross join yields one row per code provided that exactly one category has the code
        // SYSTEM; with none, nothing would be inserted.
        Sql("insert into parameter_types (param_code, param_category_id, name)"
            " select v.code, c.param_category_id, v.code from (values ('hid.ev_hooks.note'), ('req.ev_hooks.qty'),"
            " ('req.local_hooks.name'), ('def.ev_hooks.qty'), ('cap.ev_hooks.note'), ('hnt.ev_hooks.note'),"
            " ('hid.local_hooks.name')) as v(code) cross join parameter_categories c where c.code = 'SYSTEM'");
        Sql("insert into global_params (param_code, value) values ('hid.ev_hooks.note', '1'), ('req.ev_hooks.qty', '1'),"
            " ('req.local_hooks.name', '1'), ('def.ev_hooks.qty', '42'), ('cap.ev_hooks.note', 'Примечание'),"
            " ('hnt.ev_hooks.note', 'Текст для себя'), ('hid.local_hooks.name', '1')");
        // The table is made over the second connection, outside the transaction that holds the
        // parameters.
        admin = connectTestDb();
        exec(admin.get(), "drop table if exists ev_hooks; create table ev_hooks (id int primary key, qty int, note text)");
    }
    void TearDown() override
    {
        // The rules database belongs to the session, so the global pointer to it is cleared before
        // the base TearDown destroys the session.
        SetRulesDatabase(nullptr);
        TbvxGlobalParams::Reset();
        SessionEventsDb::TearDown();
        exec(admin.get(), "drop table if exists ev_hooks");
    }
    // Runs without qoAutoCommit, so the rollback in the base TearDown removes the inserted
    // parameters again.
    void Sql(const char *sql)
    {
        db()->Execute(QString::fromUtf8(sql), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    }
    PGconnPtr admin;
};

TEST_F(FieldHooksDb, GlobalParametersShapeFields)
{
    TbuDatabase *d = s->Database();
    // The parameter codes use the table name ev_hooks, not the container name hooks.
    TbuDataContainer *c = d->CreateContainer(QStringLiteral("hooks"), QStringLiteral("ev_hooks"));
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, ffuNullable, QStringLiteral("qty"));
    TbuField *note = c->CreateField(QStringLiteral("note"), fkData, ftuString, ffuNullable, QStringLiteral("note"));
    // The field gets a caption and a hint of its own, so that the parameter values can be seen to
    // override them.
    note->SetCaption(QStringLiteral("note"));
    note->SetHint(QStringLiteral("own hint"));
    // A container without a table goes by its name.
    TbuDataContainer *local = d->CreateContainer(QStringLiteral("local_hooks"), QString());
    TbuField *name = local->CreateField(QStringLiteral("name"), fkData, ftuString, ffuNullable, QString());

    // Without the hooks the fields keep their own.
    s->RemoveFieldHooks();
    // The nullable flag alone decides here; the parameter "req.ev_hooks.qty" takes effect once the
    // hooks are back.
    EXPECT_FALSE(qty->IsRequired());
    s->SetFieldHooks();

    EXPECT_TRUE(qty->IsRequired());
    EXPECT_FALSE(id->IsRequired());
    EXPECT_TRUE(name->IsRequired());
    EXPECT_EQ(qty->UserDefaultValue().toString(), QStringLiteral("42"));
    // Accepts an invalid variant as well as a null one, since either means that there is no
    // default.
    EXPECT_FALSE(id->UserDefaultValue().isValid() && !id->UserDefaultValue().isNull());
    EXPECT_EQ(ResolveFieldCaption(note, 0, false), QStringLiteral("Примечание"));
    // No cap parameter exists for qty, so its own caption stands.
    EXPECT_EQ(ResolveFieldCaption(qty, 0, false), qty->Caption());
    EXPECT_EQ(ResolveFieldHint(note, 0, false), QStringLiteral("Текст для себя"));
    bool hidden = false;
    // The hook is called directly. Its last argument works both ways: it brings in the current
    // answer and may be changed.
    d->OnCheckFieldIsHidden(c, note, hidden);
    EXPECT_TRUE(hidden);
    hidden = false;
    d->OnCheckFieldIsHidden(c, qty, hidden);
    EXPECT_FALSE(hidden);
    hidden = true; // the current result is the default
    d->OnCheckFieldIsHidden(c, qty, hidden);
    EXPECT_TRUE(hidden);
    // Through the schema check: the hidden field ends up ignored.
    EXPECT_TRUE(note->IsIgnored());
    EXPECT_FALSE(qty->IsIgnored());
}

TEST_F(FieldHooksDb, AHookThatFailsIsRemoved)
{
    TbuDataContainer *local = s->Database()->CreateContainer(QStringLiteral("local_hooks"), QString());
    TbuField *name = local->CreateField(QStringLiteral("name"), fkData, ftuString, ffuNullable, QString());
    s->SetFieldHooks();
    // No rules database: reading a parameter raises.
    TbvxGlobalParams::Reset();
    // A source with no rules database behind it makes the parameter lookup fail inside the hook.
    TbvxRulesSource none;
    SetRulesSource(&none);
    // The error reaches the caller once, and the failing hook is taken off on the way. After that
    // the field's own nullable flag answers, which gives false.
    EXPECT_THROW(name->IsRequired(), Exception);
    EXPECT_FALSE(s->Database()->OnCheckFieldIsRequired);
    // Only the hook that failed is dropped; the other four stay in place.
    EXPECT_TRUE(s->Database()->OnCheckFieldIsHidden && s->Database()->OnGetFieldDefaultValue
                && s->Database()->OnGetFieldCaption && s->Database()->OnGetFieldHint);
    // Not asked again.
    EXPECT_FALSE(name->IsRequired());
    // The source is a local variable, so the global pointer to it has to go before the test
    // returns.
    SetRulesSource(nullptr);
}

} // namespace

namespace {

// The box of an error the session shows: the server's own words, without the stack of the
// routines that raised them; a refused right named as the rights catalogue names it; a value
// too long for its column by its limit.
TEST_F(SessionEventsDb, TheShownErrorIsTheServersTextWithRightsByTheirCaptions)
{
    auto admin = connectTestDb();
    // Two nested procedures give the error a call stack that the shown text must leave out. The
    // number picks the error: 1 names a right from the catalogue, 2 is an ordinary message, 3
    // names an object the catalogue does not have, and anything else puts 20 characters into a
    // varchar(8).
    exec(admin.get(),
         "create or replace procedure brovix.ev_inner(how int) language plpgsql as $$ declare v varchar(8); begin "
         "if how = 1 then perform raise_application_error(-20010, 'Недостаточно прав: $prints (B)'); "
         "elsif how = 2 then perform raise_application_error(-20501, 'Счёт уже оплачен и не может быть удалён'); "
         "elsif how = 3 then perform raise_application_error(-20010, 'Недостаточно прав: ev_no_such_object (E)'); "
         "else v := repeat('x', 20); end if; end $$; "
         "create or replace procedure brovix.ev_outer(how int) language plpgsql as $$ begin "
         "call brovix.ev_inner(how); end $$");
    // Read from the catalogue and not written into the test, so a changed caption does not break
    // it. If several applications define the code, the row without an application comes first.
    const std::string caption = scalar(admin.get(), "select obj_name from app_sec_objects where obj_code = '$prints' "
                                                    "order by application_id nulls first limit 1");
    ASSERT_FALSE(caption.empty());
    // Takes the place of the message box: it keeps the text and answers IDOK, so no window waits
    // for a click. The former sink is kept, because the setting is global and has to be restored.
    const TMessageSink old = SetMessageSink([](TMessageBoxRequest &r) {
        Shown().append(r.Text);
        return IDOK;
    });
    // For a known object both the code and the letter are translated, so "$prints (B)" becomes its
    // caption with "(Просмотр)". For an unknown one the text stays as it was raised, letter
    // included.
    const struct {
        int how;
        QString text;
    } cases[] = {
        {1, QStringLiteral("Недостаточно прав: \"%1\" (Просмотр)").arg(QString::fromStdString(caption))},
        {2, QStringLiteral("Счёт уже оплачен и не может быть удалён")},
        {3, QStringLiteral("Недостаточно прав: ev_no_such_object (E)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Shown().clear();
        try {
            db()->Execute(QStringLiteral("call ev_outer(%1)").arg(c.how), TbuDBQueryOptions(),
                          static_cast<TbuBindVariables *>(nullptr));
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            s->HandleApplicationException(e);
        }
        // One error gives exactly one box; the check is fatal because the first text is read next.
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown()[0], c.text);
        EXPECT_FALSE(Shown()[0].contains(QLatin1String("ORA-"))) << qPrintable(Shown()[0]);
        // Ends the transaction of the failed call, so the next case starts in a fresh one.
        db()->Rollback();
    }
    // The column's refusal without a field of the caller's to blame: its limit, in Russian.
    Shown().clear();
    try {
        db()->Execute(QStringLiteral("call ev_outer(4)"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        s->HandleApplicationException(e);
    }
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0], QStringLiteral("Значение длиннее допустимых 8 символов"));
    db()->Rollback();
    SetMessageSink(old);
    exec(admin.get(), "drop procedure brovix.ev_outer(int); drop procedure brovix.ev_inner(int)");
}

} // namespace
