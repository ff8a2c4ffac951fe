// The SMS sender against the gateway's stand-in: queued SMS go out once, each value encoded,
// refused ones turn to errors, and nothing is sent twice.
#include "sms_gateway.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

using namespace bvxtest;

namespace {

TEST(SmsSender, QueuedSmsGoToTheGatewayOnceAndTheRefusedOnesBecomeErrors)
{
    PGconnPtr db = connectTestDb();
    TSmsGateway gw(QStringLiteral("phones=%2B7999"));
    gw.UseIn(db.get());
    exec(db.get(), "update bvx_sms_gateway.secrets set password = 'p&ss'");
    exec(db.get(), "update notification_outbox set process_state = 'sent' where process_state = 'queued'");
    auto queue = [&](const std::string &Address, const std::string &Text) {
        const std::string n = scalar(db.get(), "insert into notifications (notification_object, client_id, notification_type, "
                                               "notification_call_type, addresses, msg_template, severity) select 2, min(client_id), "
                                               "'CLIENT', 'SMS', '" + Address + "', 'x', (select min(severity) from notification_severities) "
                                               "from clients returning notification_id");
        exec(db.get(), "insert into notification_outbox (notification_id, call_type, addresses, message) values (" + n
                           + ", 'SMS', '" + Address + "', '" + Text + "')");
        return n;
    };
    const std::string ok = queue("+7901, +7902", "Привет & пока"), bad = queue("+7999", "x");

    const TSmsSenderRun run = RunSmsSender();
    EXPECT_EQ(run.ExitCode, 0) << run.Log.toStdString();
    EXPECT_FALSE(run.Log.contains(u"p&ss"_qs));
    const QStringList req = gw.Requests();
    ASSERT_EQ(req.size(), 3) << req.join(u'\n').toStdString();
    EXPECT_EQ(req[0], u"GET /send?login=brovix&psw=p%26ss&phones=%2B7901&mes=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%20%26%20%D0%BF%D0%BE%D0%BA%D0%B0 HTTP/1.1"_qs);
    EXPECT_TRUE(req[1].contains(u"phones=%2B7902&"_qs));
    EXPECT_EQ(scalar(db.get(), "select process_state from notification_outbox where notification_id = " + ok), "sent");
    EXPECT_EQ(scalar(db.get(), "select notification_state from notifications where notification_id = " + ok), "Sent");
    EXPECT_EQ(scalar(db.get(), "select notification_state from notifications where notification_id = " + bad), "Error");
    EXPECT_NE(scalar(db.get(), "select process_msg from notification_outbox where notification_id = " + bad).find("500"),
              std::string::npos);

    // A second round finds nothing due.
    RunSmsSender();
    EXPECT_EQ(gw.Requests().size(), 3);
}

// Queued SMS of two notifications, their rows interleaved; the outbox ids in order.
std::vector<std::string> QueueInterleaved(PGconn *Db, int ARows)
{
    exec(Db, "update notification_outbox set process_state = 'sent' where process_state = 'queued'");
    std::string n[2];
    for (std::string &id : n)
        id = scalar(Db, "insert into notifications (notification_object, client_id, notification_type, notification_call_type, "
                        "addresses, msg_template, severity) select 2, min(client_id), 'CLIENT', 'SMS', '+7900', 'x', "
                        "(select min(severity) from notification_severities) from clients returning notification_id");
    std::vector<std::string> out;
    for (int i = 0; i < ARows; ++i)
        out.push_back(scalar(Db, "insert into notification_outbox (notification_id, call_type, addresses, message) values ("
                                     + n[i % 2] + ", 'SMS', '+7900" + std::to_string(1000 + i) + "', 'm" + std::to_string(i)
                                     + "') returning notification_outbox_id"));
    return out;
}

// A sender takes its SMS in a claim of its own: another sender neither gets them while the claim
// is open nor after it was committed, while the first is still sending.
TEST(SmsSender, ClaimedSmsAreNotHandedToAnotherSender)
{
    PGconnPtr a = connectTestDb(), b = connectTestDb();
    TSmsGateway gw;
    gw.UseIn(a.get());
    QueueInterleaved(a.get(), 4);
    exec(a.get(), "begin");
    EXPECT_EQ(scalar(a.get(), "select count(*) from bvx_sms_gateway.due_requests(100)"), "4");
    EXPECT_EQ(scalar(b.get(), "select count(*) from bvx_sms_gateway.due_requests(100)"), "0");
    exec(a.get(), "commit");
    EXPECT_EQ(scalar(b.get(), "select count(*) from bvx_sms_gateway.due_requests(100)"), "0");
    // Still queued: claimed is not sent, the sender reports each row when its gateway answered.
    EXPECT_EQ(scalar(b.get(), "select string_agg(distinct process_state, ',') from notification_outbox "
                              "where notification_outbox_id in (select max(notification_outbox_id) from notification_outbox)"),
              "queued");
}

// Two senders at once over more SMS than one round takes, the rows of two notifications
// interleaved: neither waits for the other's notification, none fails, each SMS goes out once.
TEST(SmsSender, TwoSendersAtOnceSendEachSmsOnceAndBothEndWell)
{
    PGconnPtr db = connectTestDb();
    TSmsGateway gw;
    gw.UseIn(db.get());
    const std::vector<std::string> ids = QueueInterleaved(db.get(), 260);
    TSmsSenderRun runs[2];
    {
        std::thread t1([&] { runs[0] = RunSmsSender(); }), t2([&] { runs[1] = RunSmsSender(); });
        t1.join();
        t2.join();
    }
    // What the two rounds left is taken by one more.
    RunSmsSender();
    for (const TSmsSenderRun &r : runs) {
        EXPECT_EQ(r.ExitCode, 0) << r.Log.toStdString();
        EXPECT_FALSE(r.Log.contains(u"deadlock"_qs)) << r.Log.toStdString();
    }
    const QStringList req = gw.Requests();
    QSet<QString> seen;
    for (const QString &l : req) {
        EXPECT_FALSE(seen.contains(l)) << "twice: " << l.toStdString();
        seen.insert(l);
    }
    EXPECT_EQ(req.size(), 260);
    EXPECT_EQ(scalar(db.get(), "select string_agg(process_state || ':' || n, ',' order by process_state) from (select process_state, "
                               "count(*) n from notification_outbox where notification_outbox_id between " + ids.front() + " and "
                               + ids.back() + " group by 1) s"),
              "sent:260");
}

} // namespace
