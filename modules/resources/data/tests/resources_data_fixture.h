#pragma once
// A connection of the product's kind to the demo database, with everything a test writes kept
// in one transaction that is rolled back at the end, and a few helpers to make resources.
#include "base/ora_connection.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace bvxtest {

class ResourcesData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn = makeConn();
        group = Value(u"select min(service_group_id) from service_groups where service_class = 'T'"_qs).toLongLong();
        other = Value(u"select max(service_group_id) from service_groups where service_class = 'T'"_qs).toLongLong();
        ASSERT_GT(group, 0);
        ASSERT_NE(group, other);
    }
    void TearDown() override
    {
        if (conn->InTransaction())
            conn->Rollback();
    }
    QVariant Value(const QString &Sql) { return conn->Select(Sql, QVariantList{}); }
    QString Text(const QString &Sql) { return Value(Sql).toString(); }
    void Exec(const QString &Sql) { conn->Execute(Sql, QVariantList{}, {}); }
    // A resource of the demo exchange, free unless a group is given.
    qint64 Wire(const QString &Name, qint64 Group = 0, const QString &Begin = u"2026-01-01"_qs,
                const QString &End = QString(), const QString &Type = u"P"_qs)
    {
        Exec(u"insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, service_group_id)"
             " values ('%1', 201, '%5', 'A', '%2', %3, %4)"_qs
                 .arg(Name, Begin, End.isEmpty() ? u"null"_qs : u"'"_qs + End + u"'"_qs,
                      Group ? QString::number(Group) : u"null"_qs, Type));
        return Value(u"select max(wire_id) from client_wires where name = '%1'"_qs.arg(Name)).toLongLong();
    }
    void Link(qint64 Dependent, qint64 Parent)
    {
        Exec(u"insert into client_wires_deps (wire_id, par_wire_id) values (%1, %2)"_qs.arg(Dependent).arg(Parent));
    }
    std::unique_ptr<TbvxOraConnection> conn;
    qint64 group = 0, other = 0;
};

} // namespace bvxtest
