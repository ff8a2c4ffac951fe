// The SMS sender against the gateway's stand-in: queued SMS go out once, each value encoded,
// refused ones turn to errors, and nothing is sent twice.
#include "sms_gateway.h"

#include <gtest/gtest.h>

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

} // namespace
