#pragma once
// The fixture of the Oracle connection's tests over the test cluster: a scratch table and a fresh connection.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <QDate>

#include <memory>

using namespace bvxtest;

namespace {

inline TDateTime dt(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mi, ss)));
}

inline QString one(TbuDBConnection &c, const QString &sql)
{
    return c.Select(sql, static_cast<TbuBindVariables *>(nullptr)).toString();
}

class OraConn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        exec(admin.get(), "drop table if exists oc_t; create table oc_t (id bigint primary key, name varchar(40), "
                          "amount numeric(18,4), created timestamp(0), data bytea, note text)");
        c = makeConn();
    }
    PGconnPtr admin;
    std::unique_ptr<TbvxOraConnection> c;
};

} // namespace
