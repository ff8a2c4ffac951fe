// The sender over the test database and the test sink, both as real processes.
#include "mail_sink.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace bvxtest;

namespace {

// Gives each test a connection and an empty mail queue; Queue and State go through the database,
// so the sender process is observed only by what it leaves there and in the sink.
class MailSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = connectTestDb();
        exec(db.get(), "delete from brovix.mail_queue");
        // The backslash makes the underscore literal, since LIKE otherwise takes it for any one
        // character. Without this delete, the server setting written by one test would steer the
        // next.
        exec(db.get(), "delete from global_params where param_code like 'mail\\_%'");
    }

    // A mail handed over complete; Files are name=text pairs; DueIn in seconds from now.
    long long Queue(const std::string &To, const std::string &Subject,
                    const std::vector<std::pair<std::string, std::string>> &Files = {}, int DueIn = 0,
                    const std::string &Cc = "")
    {
        // PQescapeLiteral returns the text with its quotes already on, in memory that libpq must
        // free, hence the copy before PQfreemem.
        auto lit = [this](const std::string &s) {
            char *e = PQescapeLiteral(db.get(), s.c_str(), s.size());
            std::string out(e);
            PQfreemem(e);
            return out;
        };
        // One DO block carries id_ from begin_mail through attach_file to end_mail, so the sender
        // cannot see the mail half built.
        std::string sql = "do $$ declare id_ bigint; begin "
                          "call bvx_mail_queue.begin_mail(id_, row('billing@operator.ru', " +
                          lit(To) + ", " + (Cc.empty() ? "null" : lit(Cc)) + ", " + lit(Subject) +
                          ", 'Текст письма', 0)::bvx_mail_queue.r_mail_data); ";
        for (const auto &f : Files)
            sql += "call bvx_mail_queue.attach_file(id_, " + lit(f.first) + ", convert_to(" + lit(f.second) +
                   ", 'UTF8')); ";
        sql += "call bvx_mail_queue.end_mail(id_, row(0, localtimestamp(0) + interval '" + std::to_string(DueIn) +
               " seconds', 0, null)::bvx_mail_queue.r_mail_queue_params); end $$";
        exec(db.get(), sql);
        // Takes the highest id for the new mail's, which holds as long as nothing else queues
        // mails meanwhile.
        return std::stoll(scalar(db.get(), "select max(mail_queue_id) from brovix.mail_queue"));
    }

    // Gives "state|message". The coalesce matters because a null message would turn the whole
    // concatenation into null; a mail without a message reads "queued|".
    std::string State(long long Id)
    {
        return scalar(db.get(), "select process_state || '|' || coalesce(process_msg, '') from brovix.mail_queue "
                                "where mail_queue_id = " + std::to_string(Id));
    }

    PGconnPtr db;
};

} // namespace

TEST_F(MailSenderTest, DueMailsReachTheServerWithTheirFilesAndAreMarkedSent)
{
    TMailSink sink;
    const long long a = Queue("client@x.ru", "Счёт за декабрь", {{"bill_1.pdf", "%PDF один"}, {"bill_2.pdf", "%PDF два"}},
                              0, "copy@z.ru");
    const long long later = Queue("later@x.ru", "Позже", {}, 3600);
    // begin_mail without end_mail leaves the mail open, and an open mail must not be sent.
    exec(db.get(), "do $$ declare id_ bigint; begin call bvx_mail_queue.begin_mail(id_, "
                   "row(null, 'open@x.ru', null, 'Не закрыто', '', 0)::bvx_mail_queue.r_mail_data); end $$");

    const TSenderRun run = RunMailSender(sink);
    ASSERT_EQ(run.ExitCode, 0) << run.Log.toStdString();

    const auto mails = sink.Mails();
    // Three mails were put in, but one is due an hour later and one is still open.
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].EnvelopeFrom, "billing@operator.ru");
    // The copy address must be in the envelope too, as SMTP delivers by the envelope and not by
    // the headers.
    EXPECT_EQ(mails[0].Recipients, (QStringList{"client@x.ru", "copy@z.ru"}));
    EXPECT_EQ(mails[0].Subject, QStringLiteral("Счёт за декабрь"));
    EXPECT_EQ(mails[0].Text, QStringLiteral("Текст письма"));
    ASSERT_EQ(mails[0].Files.size(), 2);
    EXPECT_EQ(mails[0].Files.value("bill_2.pdf"), QStringLiteral("%PDF два").toUtf8());

    EXPECT_EQ(State(a).substr(0, 5), "sent|");
    // 250 is SMTP's success code, so the server's reply must have been kept in the message.
    EXPECT_NE(State(a).find("250"), std::string::npos);
    // Comparing the whole text also proves that no message was written to the mail that is not
    // due.
    EXPECT_EQ(State(later), "queued|");
    EXPECT_EQ(scalar(db.get(), "select process_state from brovix.mail_queue where mail_list = 'open@x.ru'"), "open");
    EXPECT_EQ(scalar(db.get(), "select count(*) from brovix.mail_queue where process_dt is not null"), "1");

    // A second round sends nothing again.
    ASSERT_EQ(RunMailSender(sink).ExitCode, 0);
    EXPECT_EQ(sink.Mails().size(), 1);
}

TEST_F(MailSenderTest, ARefusedRecipientFailsOnlyItsMailWithTheServersReason)
{
    TMailSink sink(QStringLiteral("blocked"));
    // The refused mail is queued first, so the good one shows that the round goes on after a
    // refusal.
    const long long bad = Queue("blocked@x.ru", "Первое");
    const long long good = Queue("fine@x.ru", "Второе");
    // A refused mail is a result of the round, not a failure of the program, so the exit code
    // stays 0.
    ASSERT_EQ(RunMailSender(sink).ExitCode, 0);

    const std::string s = State(bad);
    EXPECT_EQ(s.substr(0, 6), "error|");
    EXPECT_NE(s.find("550"), std::string::npos) << s;
    EXPECT_NE(s.find("blocked@x.ru"), std::string::npos) << s;
    EXPECT_EQ(State(good).substr(0, 5), "sent|");
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].Subject, QStringLiteral("Второе"));
}

TEST_F(MailSenderTest, AnUnreachableServerLeavesTheMailsQueuedWithTheReason)
{
    // A port that nobody listens on: taken and given back.
    quint16 dead = 0;
    {
        // Port 0 lets the system choose. The number has to be read before the scope ends, because
        // that closes the probe and frees the port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        dead = probe.serverPort();
    }
    const long long id = Queue("client@x.ru", "Счёт");
    TMailSink sink;
    // The run below is still handed the sink, yet the setting must decide: the sink has to stay
    // empty and the reason has to name the dead port.
    exec(db.get(), "insert into global_params (param_code, value) values ('mail_smtp_server', '127.0.0.1:" +
                       std::to_string(dead) + "')");
    ASSERT_EQ(RunMailSender(sink).ExitCode, 0);
    const std::string s = State(id);
    // Unlike a refusal, a failed connection keeps the mail queued, which lets the later run send
    // it.
    EXPECT_EQ(s.substr(0, 7), "queued|");
    EXPECT_NE(s.find(std::to_string(dead)), std::string::npos) << s;
    EXPECT_TRUE(sink.Mails().isEmpty());

    // The setting names the server: once it names the sink, the mail goes.
    exec(db.get(), "update global_params set value = '" + sink.Server().toStdString() +
                       "' where param_code = 'mail_smtp_server'");
    ASSERT_EQ(RunMailSender(sink).ExitCode, 0);
    EXPECT_EQ(State(id).substr(0, 5), "sent|");
    EXPECT_EQ(sink.Mails().size(), 1);
}

TEST_F(MailSenderTest, TheBackgroundSenderPicksUpMailsCommittedLater)
{
    TMailSink sink;
    // Created before the mail is queued, so the mail has to be found by a sender already at work.
    TMailSenderProcess sender(sink);
    const long long id = Queue("client@x.ru", "Фоном", {{"a.txt", "A"}});
    // Waits up to 150 x 100 ms = 15 s and stops as soon as the mail arrives.
    for (int i = 0; i < 150 && sink.Mails().isEmpty(); ++i)
        QThread::msleep(100);
    ASSERT_EQ(sink.Mails().size(), 1);
    // The sink can hold the mail before the sender has recorded it as sent, so the state gets up
    // to 5 s of its own.
    for (int i = 0; i < 50 && State(id).substr(0, 4) != "sent"; ++i)
        QThread::msleep(100);
    EXPECT_EQ(State(id).substr(0, 5), "sent|");
}
