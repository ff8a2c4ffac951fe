// The routines and templates that show or print a client's address: a client whose addresses are
// a row of the street directory (as the client card and the wizards keep them, by the row's id)
// is shown with the address's text, not the id.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

struct TReader
{
    const char *Name;
    // A client the reader lists over the demo data.
    const char *Client;
    // The reader's address of client :c.
    const char *Address;
    // The text expected of the address value :a.
    const char *Expected;
};

const char *const kPrinted = "select bvx_fmt.address(:a, null, 0, 0, 0)";
const char *const kShown = "select bvx_fmt.address(:a, null, 0, 1, 1)";

const TReader kReaders[] = {
    {"the claims of bxPos",
     "insert into client_claims (client_id, text) select min(client_id), 'Долг' from clients returning client_id",
     "select min(client_postal_address) from bvx_payment_reports.claims(null, null, 0, null, null) where client_id = :c", kPrinted},
    {"a returned act found by its id",
     "update bills set doc_type_id = (select doc_type_id from doc_types where code = 'ACT')"
     " where bill_id = (select min(bill_id) from bills) returning client_id",
     "select address from bvx_cashdesk.find_for_return((select min(b.bill_id)::text from bills b join doc_types dt"
     " on dt.doc_type_id = b.doc_type_id where dt.code = 'ACT' and b.client_id = :c), null)",
     kPrinted},
    {"the agent's registry of balances",
     "select min(c.client_id) from bvx_registries.sberbank_7(date '2000-01-01', date '2100-01-01') r"
     " join clients c on c.name = r.client_name",
     "select min(r.client_address) from bvx_registries.sberbank_7(date '2000-01-01', date '2100-01-01') r"
     " where r.client_name = (select name from clients where client_id = :c)",
     kPrinted},
    {"the client card template (legal)", "select min(client_id) from clients",
     "select legal_address from (:client_card) x", kShown},
    {"the client card template (postal)", "select min(client_id) from clients",
     "select postal_address from (:client_card) x", kShown},
};

void Replace(std::string &S, const std::string &What, const std::string &With)
{
    for (std::string::size_type at = S.find(What); at != std::string::npos; at = S.find(What, at + With.size()))
        S.replace(at, What.size(), With);
}

TEST(ClientAddressReaders, ADirectoryAddressIsShownAsItsText)
{
    PGconnPtr c = connectTestDb();
    const std::string row = scalar(c.get(), "select min(address_id)::text from addresses where city_id is not null");
    ASSERT_NE(row, "");
    // The client dataset of the demo's client card template, as stored.
    const std::string card = scalar(c.get(), "select (regexp_match(convert_from(rawdata, 'UTF8'), "
                                             "'<dataset name=\"Client\"[^>]*?>\\s*<sql>(.*?)</sql>'))[1] from reports where report_id = 9490");
    ASSERT_NE(card.find(":ClientID"), std::string::npos);
    for (const TReader &r : kReaders) {
        SCOPED_TRACE(r.Name);
        exec(c.get(), "begin");
        const std::string client = scalar(c.get(), r.Client);
        if (client.empty()) {
            ADD_FAILURE() << "the demo has no client the reader lists";
            exec(c.get(), "rollback");
            continue;
        }
        exec(c.get(), "update clients set legal_address_str = '" + row + "', postal_address_str = '" + row
                          + "' where client_id = " + client);
        std::string sql = r.Address;
        Replace(sql, ":client_card", card);
        Replace(sql, ":ClientID", client);
        Replace(sql, ":c", client);
        std::string expected = r.Expected;
        Replace(expected, ":a", "'" + row + "'");
        const std::string text = scalar(c.get(), expected);
        ASSERT_NE(text, "");
        EXPECT_EQ(scalar(c.get(), sql), text);
        exec(c.get(), "rollback");
    }
}

} // namespace
