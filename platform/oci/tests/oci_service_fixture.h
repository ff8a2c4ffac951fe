#pragma once
// The OCI-like layer against the test cluster: a session of the test login and a table to write.
#include <gtest/gtest.h>

#include "error_text.h"
#include "oci/oci_service.h"
#include "oci_test_service.h"
#include "testdb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace bvxtest;

inline QString scalarOf(TOciService &s, const QString &sql, const TOciParams *params = nullptr)
{
    auto c = s.Select(sql, params);
    EXPECT_GE(c->RowCount(), 1) << qPrintable(sql);
    return c->RowCount() ? c->AsString(0, 0) : QString();
}

class Oci : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        exec(admin.get(), "drop table if exists oci_t; create table oci_t (id int primary key, name text)");
        s = connectOci(QStringLiteral("oci-test"));
    }
    PGconnPtr admin;
    std::unique_ptr<TOciService> s;
};

