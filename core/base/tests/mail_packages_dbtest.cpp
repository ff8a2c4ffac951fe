// The mail packages seen from the client layer: blocks as the programs send them, what the
// store holds afterwards, and the refusals of the packages.
#include <gtest/gtest.h>

#include "error_text.h"
#include "oci/oci_service.h"
#include "oci_test_service.h"
#include "testdb.h"

#include <unistd.h>

using namespace bvxtest;

namespace {

std::string str(qint64 v) { return std::to_string(v); }

// begin_mail writes the new id into :result and the later calls read it from there, so their order
// is fixed and one bind serves four places. The autonomous transaction lets the commit cover the
// mail alone and leaves the caller's open work as it was. The null in the first row takes the
// place of the HTML flag, and the leading 1 in the second turns is_debug on.
const QString kQueueBlock = QStringLiteral(
    "declare\n"
    "  pragma autonomous_transaction;\n"
    "begin\n"
    "  bvx_mail_queue.begin_mail(:result, row(:sender, :mail_list, :copy_list, :subject, :message, null)"
    "::bvx_mail_queue.r_mail_data);\n"
    "\n"
    "  bvx_mail_queue.attach_file(:result, :name0, :body0);\n"
    "  bvx_mail_queue.attach_file(:result, :name1, :body1);\n"
    "  bvx_mail_queue.end_mail(:result, row(1, :queue_dt, :queue_priority, :remark)"
    "::bvx_mail_queue.r_mail_queue_params);\n"
    "  commit;\n"
    "end;");

// The names must match the placeholders of kQueueBlock. A test that needs another value replaces
// it in p afterwards, as the failing attachment does with name1.
void addQueueBinds(TOciParams &p, const QByteArray &body0, const QByteArray &body1)
{
    p.Add(QStringLiteral("sender"), TOciValue::FromText(QStringLiteral("billing@example.net")));
    p.Add(QStringLiteral("mail_list"), TOciValue::FromText(QStringLiteral("a@example.net,b@example.net")));
    p.Add(QStringLiteral("copy_list"), TOciValue::FromText(QString()));
    p.Add(QStringLiteral("subject"), TOciValue::FromText(QStringLiteral("Счёт за май")));
    p.Add(QStringLiteral("message"), TOciValue::FromText(QStringLiteral("Добрый день!\nСчёт во вложении.")));
    p.Add(QStringLiteral("name0"), TOciValue::FromText(QStringLiteral("empty.txt")));
    p.Add(QStringLiteral("body0"), TOciValue::FromBytes(body0));
    p.Add(QStringLiteral("name1"), TOciValue::FromText(QStringLiteral("счёт.pdf")));
    p.Add(QStringLiteral("body1"), TOciValue::FromBytes(body1));
    p.Add(QStringLiteral("queue_dt"), TOciValue::FromTimestamp(TOciTimestamp::FromParts(2026, 5, 31, 23, 0)));
    p.Add(QStringLiteral("queue_priority"), TOciValue::FromInt32(7));
    p.Add(QStringLiteral("remark"), TOciValue::FromText(QStringLiteral("Сгенерировано по заданию #5;2")));
    // The id starts as a null with an explicit type. It has to be InOut because begin_mail writes
    // it and the following calls of the same block read it.
    p.Add(QStringLiteral("result"), TOciValue::Null(TOciValueType::Int32), TOciDirection::InOut);
}

// Makes 307200 bytes that run through all 256 values in every stretch of 256, because 131 is odd:
// the first are 0, 131, 6 and 137. Zero bytes and bytes above 127 are included, so a body cut at a
// zero or converted as text would not compare equal.
QByteArray bigBody()
{
    QByteArray b(300 * 1024, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 131) % 256);
    return b;
}

// Works with two sessions: s runs the blocks under test and admin looks at the tables from
// outside. What q() returns is therefore committed data, and open work of s does not show in it.
// Values come back as text, so numbers are compared as strings.
class MailDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        // Several tests count the rows of whole tables or take max(mail_queue_id), so leftovers
        // would break them. The cascade also empties tables that refer to mail_queue by foreign
        // key.
        exec(admin.get(), "truncate brovix.mail_queue cascade");
        s = connectOci(QStringLiteral("mail-db-test"));
    }
    std::string q(const std::string &sql) { return scalar(admin.get(), sql); }

    PGconnPtr admin;
    std::unique_ptr<TOciService> s;
};

} // namespace

TEST_F(MailDb, QueueBlockStoresTheMailAndKeepsItWhenTheCallerRollsBack)
{
    const QByteArray big = bigBody();
    // This row opens a transaction in s before the block runs. Without it the test could not tell
    // an autonomous block from an ordinary one, whose commit would make the row permanent and the
    // count below 1.
    s->Execute(QStringLiteral("insert into bvx_temp_table_defs (table_name, columns) values ('x_probe', 'id int')"));
    ASSERT_TRUE(s->InTransaction());
    TOciParams p;
    // The empty array stands for a file of zero bytes. Were its body stored as null, length(body)
    // and the joined text would be null too, and string_agg would skip the file instead of showing
    // length 0.
    addQueueBinds(p, QByteArray(""), big);
    s->Execute(kQueueBlock, &p);
    const qint64 id = p.Find(QStringLiteral("result"))->Value.AsInt64();
    ASSERT_GT(id, 0);
    s->Rollback();

    EXPECT_EQ(q("select count(*) from bvx_temp_table_defs where table_name = 'x_probe'"), "0");
    const std::string where = " from mail_queue where mail_queue_id = " + str(id);
    EXPECT_EQ(q("select process_state" + where), "queued");
    EXPECT_EQ(q("select sender || '|' || mail_list || '|' || coalesce(copy_list, '<null>')" + where),
              "billing@example.net|a@example.net,b@example.net|<null>");
    EXPECT_EQ(q("select subject || '|' || message" + where), "Счёт за май|Добрый день!\nСчёт во вложении.");
    EXPECT_EQ(q("select is_debug || '|' || is_html_message || '|' || queue_priority" + where), "1|0|7");
    EXPECT_EQ(q("select queue_dt::text" + where), "2026-05-31 23:00:00");
    EXPECT_EQ(q("select remark" + where), "Сгенерировано по заданию #5;2");

    const std::string files = " from mail_queue_files where mail_queue_id = " + str(id);
    // Files are numbered from 1 in the order they were attached, while the binds count from 0:
    // name0 becomes file 1.
    EXPECT_EQ(q("select string_agg(file_no || ':' || file_name || ':' || length(body), ',' order by file_no)" + files),
              "1:empty.txt:0,2:счёт.pdf:" + std::to_string(big.size()));
    // The last argument asks for binary results, so the value is the raw bytes and not their hex
    // text. The length must come from PQgetlength, as the body contains zero bytes.
    PGresultPtr r(PQexecParams(admin.get(),
                               ("select body" + files + " and file_no = 2").c_str(), 0, nullptr, nullptr,
                               nullptr, nullptr, 1));
    ASSERT_EQ(PQntuples(r.get()), 1);
    EXPECT_EQ(QByteArray(PQgetvalue(r.get(), 0, 0), PQgetlength(r.get(), 0, 0)), big);
}

TEST_F(MailDb, QueueDefaultsAndAFailedBlockQueuesNothing)
{
    // An untouched params record: no debug, due now, priority 0.
    TOciParams p;
    // A mail without direct recipients is accepted when the copy list has one. With both lists
    // blank begin_mail refuses it, as QueuePackageRefusals shows.
    p.Add(QStringLiteral("mail_list"), TOciValue::FromText(QString()));
    p.Add(QStringLiteral("copy_list"), TOciValue::FromText(QStringLiteral("c@example.net")));
    p.Add(QStringLiteral("result"), TOciValue::Null(TOciValueType::Int32), TOciDirection::InOut);
    const QString plain = QStringLiteral(
        "declare pragma autonomous_transaction; begin\n"
        "  bvx_mail_queue.begin_mail(:result, row(null, :mail_list, :copy_list, null, null, 1)::bvx_mail_queue.r_mail_data);\n"
        "  bvx_mail_queue.end_mail(:result, row(null, null, null, null)::bvx_mail_queue.r_mail_queue_params);\n"
        "  commit;\nend;");
    s->Execute(plain, &p);
    const qint64 id = p.Find(QStringLiteral("result"))->Value.AsInt64();
    const std::string where = " from mail_queue where mail_queue_id = " + str(id);
    EXPECT_EQ(q("select process_state || '|' || is_debug || '|' || is_html_message || '|' || queue_priority" + where),
              "queued|0|1|0");
    EXPECT_EQ(q("select queue_dt between localtimestamp(0) - interval '1 minute' and localtimestamp(0)" + where), "t");

    // A failing attachment (no name) takes the whole block back.
    TOciParams bad;
    addQueueBinds(bad, QByteArray("x"), QByteArray("y"));
    // name0 stays valid, so the mail is begun and its first file attached when the second
    // attachment fails. Both must vanish with the block, which leaves the one mail queued above.
    bad.Find(QStringLiteral("name1"))->Value = TOciValue::FromText(QString());
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(kQueueBlock, &bad); });
    EXPECT_EQ(e.OraCode(), 20703) << qPrintable(e.Message());
    EXPECT_EQ(q("select count(*) from mail_queue"), "1");
    EXPECT_EQ(q("select count(*) from mail_queue_files"), "0");
    EXPECT_FALSE(s->InTransaction());
}

// Calls the procedures through libpq, where an error arrives as a SQLSTATE and not as the
// Oracle-style number the service reports. The two differ by a prefix: 20701 minus 20000 is 701,
// which gives BX701.
TEST_F(MailDb, QueuePackageRefusals)
{
    exec(admin.get(), "call bvx_mail_queue.begin_mail(null, row('s', 'a@example.net', null, 'x', 'y', 0))");
    // The emptied table holds this one mail, so max() finds it. The next line ends it, so
    // attach_file and end_mail meet a finished mail in the cases below and give 20702, while the
    // link call fails with 20705 for its null task id.
    const std::string open = q("select max(mail_queue_id) from mail_queue");
    exec(admin.get(), "call bvx_mail_queue.end_mail(" + open + ", null)");
    struct Case {
        std::string sql;
        int code;
    } cases[] = {
        {"call bvx_mail_queue.begin_mail(null, row('s', ' ', '', 'x', 'y', 0))", 20700},
        {"call bvx_mail_queue.attach_file(-1, 'a.txt', '\\x00')", 20701},
        {"call bvx_mail_queue.end_mail(-1, null)", 20701},
        {"call bvx_mail_queue.attach_file(" + open + ", 'late.txt', '\\x00')", 20702},
        {"call bvx_mail_queue.end_mail(" + open + ", null)", 20702},
        {"call bvx_mail_queue.link_task_with_mail(5, 1, -1)", 20701},
        {"call bvx_mail_queue.link_task_with_mail(null, 1, " + open + ")", 20705},
    };
    for (const Case &c : cases) {
        PGresultPtr r(PQexec(admin.get(), c.sql.c_str()));
        // This has to be an ASSERT: for a call that succeeded PQresultErrorField returns null, and
        // building a std::string from that is undefined.
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR) << c.sql;
        EXPECT_EQ(std::string(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)), "BX" + std::to_string(c.code - 20000))
            << c.sql << ": " << PQresultErrorMessage(r.get());
    }
    EXPECT_EQ(q("select count(*) from mail_queue_files"), "0");
}

// Follows bvx_mail through a rollback, a commit and an attachment without a mail. Unlike
// kQueueBlock, its block neither commits nor runs autonomously, so the caller decides what becomes
// of the mail.
TEST_F(MailDb, SendBlockHandsTheMailOverInTheCallersTransaction)
{
    // No id passes between these calls: the package remembers the begun mail for the session until
    // end_mail hands it over.
    const QString block = QStringLiteral(
        "begin\n"
        "  bvx_mail.begin_mail(:sender, :recipients, :subject, :message, :is_html_message);\n"
        "  bvx_mail.attach_blob(:name0, :body0);\n"
        "  bvx_mail.attach_blob(:name1, :body1);\n"
        "  bvx_mail.end_mail;\n"
        "end;");
    auto binds = [](TOciParams &p) {
        p.Add(QStringLiteral("sender"), TOciValue::FromText(QStringLiteral("noc@example.net")));
        p.Add(QStringLiteral("recipients"), TOciValue::FromText(QStringLiteral("a@example.net,c@example.net")));
        p.Add(QStringLiteral("subject"), TOciValue::FromText(QStringLiteral("Авария")));
        p.Add(QStringLiteral("message"), TOciValue::FromText(QStringLiteral("<p>Узел недоступен</p>")));
        p.Add(QStringLiteral("is_html_message"), TOciValue::FromInt32(1));
        p.Add(QStringLiteral("name0"), TOciValue::FromText(QStringLiteral("zero.bin")));
        p.Add(QStringLiteral("body0"), TOciValue::FromBytes(QByteArray("")));
        p.Add(QStringLiteral("name1"), TOciValue::FromText(QStringLiteral("log.txt")));
        p.Add(QStringLiteral("body1"), TOciValue::FromBytes(QByteArray("line 1\nline 2\n")));
    };
    TOciParams p;
    binds(p);
    s->Execute(block, &p);
    EXPECT_TRUE(s->InTransaction());
    // Not visible to others before the caller commits, gone after a rollback.
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");
    s->Rollback();
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");

    TOciParams p2;
    binds(p2);
    s->Execute(block, &p2);
    s->Commit();
    EXPECT_EQ(q("select process_state || '|' || mail_list || '|' || is_html_message || '|' || is_debug from mail_queue"),
              "queued|a@example.net,c@example.net|1|0");
    EXPECT_EQ(q("select string_agg(file_name || ':' || length(body), ',' order by file_no) from mail_queue_files"),
              "zero.bin:0,log.txt:14");

    // The next mail of the session starts afresh; an attachment without a begun mail is refused.
    const EOciError e = ErrorOf<EOciError>([&] {
        TOciParams a;
        a.Add(QStringLiteral("name0"), TOciValue::FromText(QStringLiteral("x")));
        a.Add(QStringLiteral("body0"), TOciValue::FromBytes(QByteArray("x")));
        s->Execute(QStringLiteral("begin bvx_mail.attach_blob(:name0, :body0); end;"), &a);
    });
    // end_mail has closed the previous mail, so the attachment is refused with a code of its own
    // and is not added to the mail already sent.
    EXPECT_EQ(e.OraCode(), 20704);
}

// Begins one mail without ending it, then begins and ends another in the same session. The first
// must leave no row, even though the commit comes after both blocks.
TEST_F(MailDb, AnUnfinishedSendIsDroppedByTheNextOne)
{
    TOciParams p;
    p.Add(QStringLiteral("recipients"), TOciValue::FromText(QStringLiteral("a@example.net")));
    s->Execute(QStringLiteral("begin bvx_mail.begin_mail(null, :recipients, 'first', null); end;"), &p);
    s->Execute(QStringLiteral("begin bvx_mail.begin_mail(null, :recipients, 'second', null); bvx_mail.end_mail; end;"), &p);
    s->Commit();
    EXPECT_EQ(q("select string_agg(subject || ':' || process_state, ',') from mail_queue"), "second:queued");
}

// Links a mail to a task and reads the pair back. Repeating the call with the same binds gives
// code 1, Oracle's number for a violated unique constraint.
TEST_F(MailDb, LinkTaskWithMail)
{
    exec(admin.get(), "call bvx_mail_queue.begin_mail(null, row('s', 'a@example.net', null, 'x', 'y', 0))");
    const std::string id = q("select max(mail_queue_id) from mail_queue");
    TOciParams p;
    p.Add(QStringLiteral("task_id"), TOciValue::FromInt32(41));
    p.Add(QStringLiteral("task_seq"), TOciValue::FromInt32(3));
    p.Add(QStringLiteral("mail_id"), TOciValue::FromInt32(std::stoi(id)));
    const QString link = QStringLiteral("begin bvx_mail_queue.link_task_with_mail(:task_id, :task_seq, :mail_id); end;");
    s->Execute(link, &p);
    s->Commit();
    EXPECT_EQ(q("select win_srv_queue_id || ';' || seq from win_srv_queue_mails where mail_queue_id = " + id), "41;3");
    // A mail belongs to one run of a task.
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(link, &p); }).OraCode(), 1);
}

TEST_F(MailDb, StaffMayHandMailsOver)
{
    // Roles belong to the whole server and not to one database, so the process id keeps runs at
    // the same time from sharing a name.
    const std::string role = "mail_clerk_" + std::to_string(getpid());
    exec(admin.get(), "drop role if exists " + role + "; create role " + role
                          + " login password 'clerk pass' in role brovix_staff");
    // Removes the role on leaving the test, also when an ASSERT cuts it short. The drop owned
    // comes first because a role that still holds privileges cannot be dropped. The connection
    // belongs to the fixture and outlives this object.
    struct DropRole {
        PGconn *c;
        std::string role;
        ~DropRole() { PQclear(PQexec(c, ("drop owned by " + role + "; drop role if exists " + role).c_str())); }
    } dropRole{admin.get(), role};
    // Mails are handed over after the right to send them.
    exec(admin.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                      "select null, null, obj_id, 'C', 1 from app_sec_objects where obj_code = 'mail_queue' "
                      "and application_id is null on conflict do nothing");
    TOciConnectParams cp;
    cp.Host = QString::fromStdString(testHost());
    cp.Database = QString::fromStdString(testDatabaseName());
    cp.User = QString::fromStdString(role);
    cp.Password = QStringLiteral("clerk pass");
    {
        TOciService clerk;
        clerk.Connect(cp);

        TOciParams p;
        addQueueBinds(p, QByteArray(""), QByteArray("pdf"));
        clerk.Execute(kQueueBlock, &p);
        const qint64 id = p.Find(QStringLiteral("result"))->Value.AsInt64();

        TOciParams link;
        link.Add(QStringLiteral("task_id"), TOciValue::FromInt32(7));
        link.Add(QStringLiteral("task_seq"), TOciValue::FromInt32(1));
        link.Add(QStringLiteral("mail_id"), TOciValue::FromInt32(qint32(id)));
        clerk.Execute(QStringLiteral("begin bvx_mail_queue.link_task_with_mail(:task_id, :task_seq, :mail_id); end;"),
                      &link);

        TOciParams send;
        send.Add(QStringLiteral("recipients"), TOciValue::FromText(QStringLiteral("a@example.net")));
        send.Add(QStringLiteral("name0"), TOciValue::FromText(QStringLiteral("a.txt")));
        send.Add(QStringLiteral("body0"), TOciValue::FromBytes(QByteArray("a")));
        clerk.Execute(QStringLiteral("begin bvx_mail.begin_mail(null, :recipients, 's', 'm'); "
                                     "bvx_mail.attach_blob(:name0, :body0); bvx_mail.end_mail; end;"),
                      &send);
        // Makes the link and the mail sent through bvx_mail permanent. The first mail was
        // committed by its own block, so without this line admin would count one mail, two files
        // and no link.
        clerk.Commit();
    }
    EXPECT_EQ(q("select count(*) from mail_queue where process_state = 'queued'"), "2");
    EXPECT_EQ(q("select count(*) from mail_queue_files"), "3");
    EXPECT_EQ(q("select count(*) from win_srv_queue_mails"), "1");
}
