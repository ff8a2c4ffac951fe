// The printed bill's address: a client whose address is a row of the street directory (as the
// client card keeps it) is printed with the address's text, not the row's id.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

TEST(BillPrintAddress, ADirectoryAddressIsPrintedAsItsText)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), "begin");
    const std::string bill = scalar(c.get(), "select min(bill_id) from bills");
    ASSERT_NE(bill, "");
    const std::string row = scalar(c.get(), "select min(address_id)::text from addresses where city_id is not null");
    ASSERT_NE(row, "");
    exec(c.get(), "update clients set postal_address_str = '" + row + "' where client_id = (select k.client_id from bills b "
                  "join client_contracts k on k.contract_id = b.contract_id where b.bill_id = " + bill + ")");
    // The bill dataset of the bill template the print rules pick, as stored, for that bill.
    std::string sql = scalar(c.get(), "select (regexp_match(convert_from(rawdata, 'UTF8'), "
                                      "'<dataset name=\"Bill\"[^>]*>\\s*<sql>(.*?)</sql>'))[1] from reports where report_id = 9501");
    ASSERT_NE(sql.find(":bill_id"), std::string::npos);
    sql.replace(sql.find(":bill_id"), 8, bill);
    const std::string printed = scalar(c.get(), "select address from (" + sql + ") x");
    EXPECT_EQ(printed, scalar(c.get(), "select bvx_fmt.address('" + row + "', null, 0, 0, 0)"));
    EXPECT_NE(printed, row);
    exec(c.get(), "rollback");
}
