// Ids are bigint in the database: a container whose metadata declares them "integer" holds any
// of them through load, locate, edit, post, insert and reselect, and never cuts one to 32 bits.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/xml_text_reader.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// 2^40, or 1099511627776. Its low 32 bits are all zero, so a value cut to 32 bits would become 0,
// and kBig + 1 would become 1, which is the id of the 'small' group. A lost high half therefore
// shows up as a wrong title, not just a wrong number.
constexpr qint64 kBig = qint64(1) << 40;

// Both key fields are declared "integer" although their columns are bigint. The $group field has
// no column in the table: it shows the title of the id_groups record whose group_id equals the
// row's own.
const char *kScheme = R"~(<?xml version="1.0" encoding="UTF-8"?>
<database-definition version="1.0"><scheme>
  <container name="id_groups" refname="id_probe_groups">
    <field name="group_id" type="integer" options="primarykey"/>
    <field name="title" type="string"/>
  </container>
  <container name="id_rows" refname="id_probe_rows">
    <field name="row_id" type="integer" options="primarykey"/>
    <field name="group_id" type="integer"/>
    <field name="$group" type="string" lk_lcont="id_groups" lk_key="group_id" lk_lkey="group_id" lk_lres="title"/>
    <field name="name" type="string"/>
  </container>
</scheme><preload-data/></database-definition>)~";

// Builds its containers from scheme text instead of by hand, because the declared type under test
// comes from the metadata.
class ContainerIds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Temporary tables belong to the session that made them, so they must be created on the
        // very connection the containers use. They vanish with it and need no clean-up.
        execute(*conn, QStringLiteral("create temp table id_probe_groups (group_id bigint primary key, title text)"));
        execute(*conn, QStringLiteral("create temp table id_probe_rows (row_id bigint primary key, group_id bigint, "
                                      "name text)"));
        execute(*conn, QStringLiteral("insert into id_probe_groups values (%1, 'big'), (%2, 'bigger'), (1, 'small')")
                           .arg(kBig)
                           .arg(kBig + 1));
        // The one argument fills both places marked %1, so the first row has kBig as its own id
        // and as its group id.
        execute(*conn, QStringLiteral("insert into id_probe_rows values (%1, %1, 'first'), (5, 1, 'small')").arg(kBig));
        doc = ParseXMLText(kScheme, false);
        // Has to run before the lookups below, since GetContainer throws for a container that is
        // not defined yet.
        LoadSchemeDefinition(doc.get(), &db, true, false, QString());
        rows = db.GetContainer(QStringLiteral("id_rows"));
        rowId = rows->FieldByName(u"row_id");
        groupId = rows->FieldByName(u"group_id");
        name = rows->FieldByName(u"name");
    }
    QString Stored(const QString &ASql)
    {
        return conn->Select(ASql, static_cast<TbuBindVariables *>(nullptr)).toString();
    }
    // Locates by a 64-bit key and returns null when no loaded row has it.
    TbuRecord ById(qint64 AId)
    {
        TbuRecord r = nullptr;
        return rows->Locate(rowId, AId, r) ? r : nullptr;
    }

    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    std::unique_ptr<TbuXMLDocument> doc;
    TbuDataContainer *rows = nullptr;
    TbuField *rowId = nullptr, *groupId = nullptr, *name = nullptr;
};

} // namespace

TEST_F(ContainerIds, AnIntegerFieldIsDeclaredIntegerAndHolds64Bits)
{
    // The declared type is kept for whoever asks what the metadata said, while the storage type is
    // the wider one.
    EXPECT_EQ(rowId->DeclaredDataType(), ftuInteger);
    EXPECT_EQ(rowId->DataType(), ftuInt64);
    // This record is made outside the container's record set, so the test has to destroy it
    // itself.
    TbuRecord r = rows->CreateRecord();
    rowId->SetAsInt64(r, kBig);
    EXPECT_EQ(rowId->GetAsInt64(r), kBig);
    EXPECT_EQ(rowId->GetAsVariant(r), QVariant(qlonglong(kBig)));
    EXPECT_EQ(rowId->GetAsString(r), QStringLiteral("1099511627776"));
    // The 32-bit read of a value that does not fit says so instead of cutting it.
    EXPECT_THROW(rowId->GetAsInteger(r), Exception);
    // A negative 32-bit value must keep its sign when widened: -7 stays -7 and does not become
    // 4294967289.
    rowId->SetAsInteger(r, -7);
    EXPECT_EQ(rowId->GetAsInt64(r), -7);
    rows->DestroyRecord(r);

    // A copy of the field keeps the declared type.
    std::unique_ptr<TbuField> copy = rowId->CreateCopy(rows, QStringLiteral("row_id_copy"));
    EXPECT_EQ(copy->DeclaredDataType(), ftuInteger);
    EXPECT_EQ(copy->DataType(), ftuInt64);
}

TEST_F(ContainerIds, IdsAbove32BitsGoThroughLoadEditPostAndReselect)
{
    // The groups are loaded first, so that $group has titles to look up when the rows are read.
    db.GetContainer(QStringLiteral("id_groups"))->SQLCheckUp(false, false);
    rows->SQLCheckUp(false, false);
    ASSERT_EQ(rows->Records()->RecordCount(), 2);
    TbuRecord big = ById(kBig);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(groupId->GetAsInt64(big), kBig);
    EXPECT_EQ(rows->FieldByName(u"$group")->GetAsString(big), QStringLiteral("big"));

    // Edited to another big id and posted: the row is found by its big key.
    TbuRecord e = rows->UserEdit(big);
    // Moves the row to the 'bigger' group. Cut to 32 bits the new id would be 1, and the lookup
    // would say 'small'.
    groupId->SetAsInt64(e, kBig + 1);
    rows->UserPost(sqoCommit);
    EXPECT_EQ(Stored(QStringLiteral("select group_id::text from id_probe_rows where row_id = %1").arg(kBig)),
              QString::number(kBig + 1));
    // The looked-up title follows the posted group id without the rows being loaded again.
    EXPECT_EQ(rows->FieldByName(u"$group")->GetAsString(ById(kBig)), QStringLiteral("bigger"));

    // A new row with a key beyond 2^32 as well.
    TbuRecord n = rows->UserInsert();
    // The key column has no default, so the key is set by hand: 2 * 2^40 + 3 = 2199023255555.
    rowId->SetAsInt64(n, 2 * kBig + 3);
    groupId->SetAsInt64(n, kBig);
    name->SetAsString(n, QStringLiteral("new"));
    rows->UserPost(sqoCommit);
    EXPECT_EQ(Stored(QStringLiteral("select group_id::text || ' ' || name from id_probe_rows where row_id = %1")
                         .arg(2 * kBig + 3)),
              QStringLiteral("%1 new").arg(kBig));

    // Read again from the database, and located by a key given as a Variant.
    rows->SQLCheckUp(false, true);
    // The two original rows and the inserted one.
    ASSERT_EQ(rows->Records()->RecordCount(), 3);
    EXPECT_EQ(groupId->GetAsInt64(ById(kBig)), kBig + 1);
    EXPECT_EQ(groupId->GetAsInt64(ById(2 * kBig + 3)), kBig);
    TbuRecord found = nullptr;
    // This overload takes the field by name and the key as a variant, a different route from the
    // typed lookup in ById.
    ASSERT_TRUE(rows->Locate(QStringLiteral("row_id"), std::initializer_list<QVariant>{qlonglong(2 * kBig + 3)}, found));
    EXPECT_EQ(name->GetAsString(found), QStringLiteral("new"));

    // And deleted by its big key.
    rows->SQLDeleteRecord(found, sqoCommit);
    // Counted on the server, so the delete is known to have matched the full key there and not
    // just to have dropped the record from memory.
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from id_probe_rows where row_id = %1").arg(2 * kBig + 3)),
              QStringLiteral("0"));
}
