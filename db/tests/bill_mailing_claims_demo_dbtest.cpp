// Two sessions mailing the same documents: what one session has taken the other cannot take until
// it is given back (also across the first one's commits), a document marked sent is never taken,
// giving back frees only the session's own documents, and a real mail of a document marked sent
// meanwhile is refused while a test mail of it is not.
#include <gtest/gtest.h>

#include "testdb.h"

#include <stdexcept>

using namespace bvxtest;

namespace {

std::string Take(PGconn *c, const std::string &AIds)
{
    return scalar(c, "select string_agg(bill_id || ':' || coalesce(reason, 'taken'), ' ' order by n) from ("
                     "select *, row_number() over () n from bvx_bill.take_mail_documents(array[" + AIds + "]::bigint[])) t");
}

std::string Mail(PGconn *c, const std::string &AId, int AMark)
{
    return scalar(c, "select bvx_bill.mail_bills(array[" + AId + "]::bigint[], 'client@brovix.example', 'billing', '', 's', 't', "
                     "'[]', " + std::to_string(AMark) + ")");
}

} // namespace

TEST(BillMailingClaims, ADocumentIsMailedByOneSessionAtATimeAndNeverOnceSent)
{
    PGconnPtr a = connectTestDb(), b = connectTestDb();
    for (PGconn *c : {a.get(), b.get()})
        exec(c, "set search_path = brovix, oracle, pg_catalog");
    const std::string x = scalar(a.get(), "select min(bill_id) from bills"),
                      y = scalar(a.get(), "select min(bill_id) from bills where bill_id > " + x),
                      z = scalar(a.get(), "select min(bill_id) from bills where bill_id > " + y);
    exec(a.get(), "delete from bill_states where bill_id in (" + x + ", " + y + ", " + z + ")");

    EXPECT_EQ(Take(a.get(), x + ", " + y), x + ":taken " + y + ":taken");
    exec(a.get(), "begin; select 1; commit");
    EXPECT_EQ(Take(b.get(), y + ", " + z + ", " + x + ", " + z), y + ":busy " + z + ":taken " + x + ":busy")
        << "kept across the first session's commits; an id given twice is taken once";
    // Giving back frees only what the session itself holds.
    exec(b.get(), "select bvx_bill.release_mail_documents(array[" + x + ", " + y + ", " + z + "]::bigint[])");
    EXPECT_EQ(Take(b.get(), x), x + ":busy");
    exec(a.get(), "select bvx_bill.release_mail_documents(array[" + x + "]::bigint[])");
    EXPECT_EQ(Take(b.get(), x), x + ":taken");

    // The first session mails and marks its document; nobody takes it again, nor mails it for real.
    Mail(a.get(), y, 1);
    exec(a.get(), "select bvx_bill.release_mail_documents(array[" + y + "]::bigint[])");
    EXPECT_EQ(Take(b.get(), y), y + ":sent");
    try {
        Mail(b.get(), y, 1);
        ADD_FAILURE() << "a document marked sent was mailed again";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("уже отправлены"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Mail(b.get(), y, 0).empty()) << "a test mail marks nothing and may go";
    exec(a.get(), "delete from bill_states where bill_id in (" + x + ", " + y + ", " + z + ")");
}

namespace {

std::string MailOne(PGconn *c, const std::string &AId)
{
    return scalar(c, "select bvx_bill.mail_bill(" + AId + ", 'billing', 'doc.pdf', 'x'::bytea)");
}

std::string Refusal(PGconn *c, const std::string &AId)
{
    try {
        MailOne(c, AId);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "mailed";
}

} // namespace

// The single mail of a document keeps to the mailing's claims: it refuses a document another
// session is mailing now and one already sent, with the words of the mailing's log, queues and
// marks nothing then, and holds no claim once it has returned.
TEST(BillMailingClaims, TheSingleMailOfADocumentKeepsToTheMailingsClaims)
{
    PGconnPtr a = connectTestDb(), b = connectTestDb();
    for (PGconn *c : {a.get(), b.get()})
        exec(c, "set search_path = brovix, oracle, pg_catalog");
    const std::string x = scalar(a.get(), "select min(b.bill_id) from bills b join doc_types t using (doc_type_id) "
                                          "where bvx_bill.bill_email(b.bill_id) is not null");
    ASSERT_FALSE(x.empty());
    exec(a.get(), "delete from bill_states where bill_id = " + x);
    const std::string words = scalar(a.get(), "select format('Счёт %s для клиента %s не отправлен (', "
                                              "coalesce(nullif(b.bill_number, ''), b.bill_id::text), coalesce(nullif(c.code, ''), c.name)) "
                                              "from bills b join client_contracts k using (contract_id) join clients c on c.client_id = k.client_id "
                                              "where b.bill_id = " + x);
    const auto queued = [&] { return scalar(a.get(), "select count(*) from brovix.mail_queue"); };
    const auto marks = [&] { return scalar(a.get(), "select count(*) from bill_states where bill_id = " + x); };
    const std::string before = queued();

    // Another session's mailing run holds it.
    EXPECT_EQ(Take(b.get(), x), x + ":taken");
    EXPECT_NE(Refusal(a.get(), x).find(words + "его сейчас рассылает другой пользователь)"), std::string::npos) << Refusal(a.get(), x);
    EXPECT_EQ(queued(), before);
    EXPECT_EQ(marks(), "0");
    exec(b.get(), "select bvx_bill.release_mail_documents(array[" + x + "]::bigint[])");

    // Mailed in a unit not yet committed: the run cannot take it meanwhile; rolled back, the
    // claim is not left behind.
    exec(a.get(), "begin");
    EXPECT_FALSE(MailOne(a.get(), x).empty());
    EXPECT_EQ(Take(b.get(), x), x + ":busy");
    exec(a.get(), "rollback");
    EXPECT_EQ(Take(b.get(), x), x + ":taken");
    exec(b.get(), "select bvx_bill.release_mail_documents(array[" + x + "]::bigint[])");

    // Mailed and committed: sent, never mailed again by either way.
    EXPECT_FALSE(MailOne(a.get(), x).empty());
    EXPECT_EQ(marks(), "1");
    EXPECT_EQ(Take(b.get(), x), x + ":sent");
    const std::string once = queued();
    EXPECT_NE(Refusal(a.get(), x).find(words + "уже отправлен ранее)"), std::string::npos) << Refusal(a.get(), x);
    EXPECT_NE(Refusal(b.get(), x).find(words + "уже отправлен ранее)"), std::string::npos);
    EXPECT_EQ(queued(), once);
    exec(a.get(), "delete from bill_states where bill_id = " + x);
}
