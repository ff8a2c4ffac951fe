#pragma once
// Rows a test adds to tables whose keys grow: the greatest key of each table is noted when the
// test begins and the rows above it are deleted when it ends, so that the next test of the same
// process starts from the rows the first one found. Tables are taken back in the order given,
// those that refer to others first.
#include "testdb.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bvxtest {

class AddedRows
{
public:
    struct Table {
        std::string name, key;
    };

    explicit AddedRows(std::vector<Table> tables) : m_tables(std::move(tables))
    {
        PGconnPtr c = connectTestDb();
        for (const Table &t : m_tables)
            m_since[t.name] = scalar(c.get(), "select coalesce(max(" + t.key + "), 0) from " + t.name);
    }

    // The greatest key of the table when the test began.
    std::string since(const std::string &table) const { return m_since.at(table); }

    // Deletes what was added; statements run first, in the same transaction (for rows of other
    // tables that point at the added ones).
    void takeBack(const std::vector<std::string> &first = {}) const
    {
        PGconnPtr c = connectTestDb();
        exec(c.get(), "begin");
        for (const std::string &sql : first)
            exec(c.get(), sql);
        for (const Table &t : m_tables)
            exec(c.get(), "delete from " + t.name + " where " + t.key + " > " + m_since.at(t.name));
        exec(c.get(), "commit");
    }

private:
    std::vector<Table> m_tables;
    std::map<std::string, std::string> m_since;
};

} // namespace bvxtest
