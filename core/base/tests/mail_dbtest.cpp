// Mails handed to the database over the Oracle connection: what the mail store holds afterwards.
#include <gtest/gtest.h>

#include "base/file_errors.h"
#include "base/mail.h"
#include "base/ora_connection.h"
#include "temp_files.h"
#include "testdb.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace bvxtest;

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

QByteArray Pattern(int size)
{
    // The multiplier alone would repeat every 256 bytes. The second term shifts the pattern, so
    // byte 0 is 0 but byte 256 is 1, and a lost or swapped block shows up in a comparison.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) % 256);
    return b;
}

class MailOnDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A second connection, separate from the one under test, does the checking, so it sees
        // only what has been committed.
        admin = connectTestDb();
        // Each test starts with an empty queue, which lets some queries below do without a filter
        // on the mail.
        exec(admin.get(), "truncate brovix.mail_queue cascade");
        conn.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        conn.SetLoginPrompt(lmNone);
        conn.Connect();
    }
    QString Make(const QString &name, const QByteArray &content) { return WriteTempFile(dir, name, content); }
    std::string q(const std::string &sql) { return scalar(admin.get(), sql); }
    // file_name:size of every attachment of the mail, in order.
    std::string Files(qint64 id)
    {
        // string_agg over no rows is null, so coalesce turns a mail without attachments into an
        // empty string.
        return q("select coalesce(string_agg(file_name || ':' || length(body), ',' order by file_no), '') "
                 "from mail_queue_files where mail_queue_id = " + std::to_string(id));
    }
    QByteArray Body(qint64 id, int fileNo)
    {
        const std::string sql = "select body from mail_queue_files where mail_queue_id = " + std::to_string(id)
                                + " and file_no = " + std::to_string(fileNo);
        // The final 1 asks for binary results, so the body arrives as raw bytes and not in the
        // escaped text form of bytea.
        PGresultPtr r(PQexecParams(admin.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
        EXPECT_EQ(PQntuples(r.get()), 1) << sql;
        // The bytes are copied with their explicit length, since a body may contain nulls and the
        // result is freed on return.
        return PQntuples(r.get()) ? QByteArray(PQgetvalue(r.get(), 0, 0), PQgetlength(r.get(), 0, 0)) : QByteArray();
    }

    PGconnPtr admin;
    TbvxOraConnection conn;
    QTemporaryDir dir;
};

} // namespace

TEST_F(MailOnDb, QueuedMailWithAttachmentsSurvivesTheCallersRollback)
{
    const QByteArray big = Pattern(700 * 1024);
    TbvxMail m;
    m.SetSender(S("billing@example.net"));
    // The quoted part is one entry with a display name. The quotes and the spaces after commas are
    // gone in the stored list.
    m.SetMailListAsText(S("a@example.net, b@example.net \"Пётр Иванов <p@example.net>\""));
    m.SetCopyListAsText(S("c@example.net"));
    m.SetSubject(S("Счёт №15 за май"));
    m.SetMessage(S("Добрый день!\r\nСчёт во вложении."));
    m.AddFile(Make(S("empty.txt"), QByteArray()));
    // The second argument is the name shown in the mail, in place of the name on disk.
    m.AddFile(Make(S("bill.pdf"), big), S("Счёт №15.pdf"));
    QByteArray streamed = Pattern(70000);
    QBuffer stream(&streamed);
    stream.open(QIODevice::ReadOnly);
    m.AddStream(&stream, S("detail.csv"));
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    // An empty stream still has to produce an attachment of length 0 and not be skipped.
    m.AddStream(&nothing, S("nothing.dat"));

    // This row opens a transaction on the caller's connection and serves as a probe: the rollback
    // must remove it but leave the mail.
    conn.Execute(S("insert into bvx_temp_table_defs (table_name, columns) values ('mail_probe', 'id int')"), {},
                 static_cast<TbuBindVariables *>(nullptr));
    ASSERT_TRUE(conn.InTransaction());
    TbvxMailQueueParams p;
    p.QueuePriority = 5;
    p.Remark = S("Сгенерировано по заданию #12;3");
    // Queue commits the mail independently of the open transaction, so the id stays valid after
    // the rollback.
    const qint32 id = m.Queue(conn, &p);
    conn.Rollback();

    EXPECT_EQ(q("select count(*) from bvx_temp_table_defs where table_name = 'mail_probe'"), "0");
    const std::string where = " from mail_queue where mail_queue_id = " + std::to_string(id);
    EXPECT_EQ(q("select process_state || '|' || is_debug || '|' || is_html_message || '|' || queue_priority" + where),
              "queued|0|0|5");
    EXPECT_EQ(q("select sender || '|' || mail_list || '|' || copy_list" + where),
              "billing@example.net|a@example.net,b@example.net,Пётр Иванов <p@example.net>|c@example.net");
    EXPECT_EQ(q("select subject || '|' || message || '|' || remark" + where),
              "Счёт №15 за май|Добрый день!\r\nСчёт во вложении.|Сгенерировано по заданию #12;3");
    EXPECT_EQ(Files(id), "empty.txt:0,Счёт №15.pdf:" + std::to_string(big.size()) + ",detail.csv:70000,nothing.dat:0");
    // Attachments are numbered from 1 in the order they were added, files and streams together: 2
    // is the large file and 3 the first stream.
    EXPECT_EQ(Body(id, 2), big);
    EXPECT_EQ(Body(id, 3), streamed);

    // Queued again: a second mail, nothing cleared.
    const qint32 again = m.Queue(conn);
    EXPECT_NE(again, id);
    EXPECT_EQ(Files(again), Files(id));
    EXPECT_EQ(q("select is_debug || '|' || queue_priority || '|' || coalesce(remark, '<null>') "
                "from mail_queue where mail_queue_id = " + std::to_string(again)),
              "0|0|<null>");
}

TEST_F(MailOnDb, QueueOptionsAndLinkToATaskRun)
{
    TbvxMail m;
    m.SetIsHtmlMessage(true);
    m.SetMailListAsText(S("a@example.net"));
    m.SetMessage(S("<b>x</b>"));
    TbvxMailQueueParams p;
    p.IsDebug = true;
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 0.75
    // of 24 hours is 18:00.
    p.QueueDate = 46000.75; // 09.12.2025 18:00
    const qint32 id = m.Queue(conn, &p);
    EXPECT_EQ(q("select is_debug || '|' || is_html_message || '|' || queue_dt from mail_queue where mail_queue_id = "
                + std::to_string(id)),
              "1|1|2025-12-09 18:00:00");

    // The arguments are the queue id of the task, the sequence number of its run and the mail,
    // stored as one link row.
    TbvxMail::LinkTaskWithMail(conn, 12, 3, id);
    EXPECT_TRUE(conn.InTransaction()); // the caller's transaction: the runner commits
    conn.Commit();
    EXPECT_EQ(q("select win_srv_queue_id || ';' || seq from win_srv_queue_mails where mail_queue_id = "
                + std::to_string(id)),
              "12;3");
    // An id that belongs to no mail is refused with an exception.
    EXPECT_THROW(TbvxMail::LinkTaskWithMail(conn, 12, 4, -1), Exception);
}

TEST_F(MailOnDb, NothingIsQueuedWhenTheBlockFails)
{
    TbvxMail m;
    m.SetMailListAsText(S("a@example.net"));
    // The content is read when the mail is queued, not here, so the file has to exist until then.
    m.AddFile(Make(S("a.txt"), QByteArray("a")));
    QBuffer s;
    s.open(QIODevice::ReadOnly);
    m.AddStream(&s, S("b.txt"));

    // A refusal of the package (no recipients) after the mail was begun.
    TbvxMail none;
    none.AddFile(Make(S("c.txt"), QByteArray("c")));
    try {
        none.Queue(conn);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(S("Не указаны получатели письма"))) << qPrintable(e.Message());
    }
    // A file gone before the mail is queued.
    QFile::remove(dir.filePath(S("a.txt")));
    EXPECT_THROW(m.Queue(conn), EFOpenError);
    // Both failures came from Queue, and neither may leave a half-built mail row behind.
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");
    // The connection must also come back without an open transaction, or later work would join the
    // failed one.
    EXPECT_FALSE(conn.InTransaction());
}

TEST_F(MailOnDb, SentMailIsPartOfTheCallersTransaction)
{
    // No recipients are set, only copies. Send moves the copy list into the main list, so the
    // stored copy list ends up null.
    TbvxMail m;
    m.SetSender(S("noc@example.net"));
    m.SetCopyListAsText(S("c@example.net, d@example.net"));
    m.SetSubject(S("Авария"));
    m.SetMessage(S("Узел недоступен"));
    m.AddFile(Make(S("zero.log"), QByteArray()));
    const QByteArray big = Pattern(300 * 1024);
    m.AddFile(Make(S("trace.bin"), big));

    // Unlike Queue, Send does not commit: the mail exists only if the caller commits.
    m.Send(conn);
    EXPECT_TRUE(conn.InTransaction());
    EXPECT_EQ(q("select count(*) from mail_queue"), "0"); // not yet handed over
    conn.Rollback();
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");

    // The object keeps its content after sending, so the same mail can be sent again once the
    // first attempt is rolled back.
    m.Send(conn);
    conn.Commit();
    EXPECT_EQ(q("select process_state || '|' || mail_list || '|' || coalesce(copy_list, '<null>') from mail_queue"),
              "queued|c@example.net,d@example.net|<null>");
    // The rolled-back attempt left nothing, so the table holds a single row and needs no filter.
    const qint64 id = std::stoll(q("select mail_queue_id from mail_queue"));
    EXPECT_EQ(Files(id), "zero.log:0,trace.bin:" + std::to_string(big.size()));
    EXPECT_EQ(Body(id, 2), big);
}
