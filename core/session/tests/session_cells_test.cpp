// Cell display texts that the session gives fields by their sub-type.
#include <gtest/gtest.h>

#include "addresses/address.h"
#include "addresses/tests/address_fakes.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/session.h"

namespace {

// Gives four fields of one record a sub-type each and compares the text the session's display hook
// makes with the raw value. The session creates the database with the hook already set, so the
// test only creates fields, fills them and reads GetDisplayText. A sub-type the hook has no text
// for shows the plain value.
TEST(SessionCells, TextsBySubType)
{
    FakeServices env(FakeSchema::Old());
    TBrovix3Connection s({QStringLiteral("bxTest")});
    TbuDatabase *db = s.Database();
    ASSERT_TRUE(db->OnGetDisplayText);
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("cells"), QString());
    TbuField *ip = c->CreateField(QStringLiteral("ip"), fkData, ftuInt64, ffuNullable, QString());
    ip->SetSubType(QStringLiteral("ip"));
    TbuField *color = c->CreateField(QStringLiteral("color"), fkData, ftuInteger, ffuNullable, QString());
    color->SetSubType(QStringLiteral("color"));
    TbuField *addr = c->CreateField(QStringLiteral("addr"), fkData, ftuString, ffuNullable, QString());
    addr->SetSubType(QStringLiteral("address"));
    TbuField *other = c->CreateField(QStringLiteral("other"), fkData, ftuInteger, ffuNullable, QString());
    other->SetSubType(QStringLiteral("phone"));
    TbuRecord r = c->CreateRecord();
    // Four bytes, highest first: C0 is 192, A8 is 168, 0A is 10 and 01 is 1.
    ip->SetAsInt64(r, 0xC0A80A01LL);
    // Red sits in the lowest byte but comes first in the text, hence 996633.
    color->SetAsInteger(r, 0x00336699); // red 0x99, green 0x66, blue 0x33
    const QString legacy = bel(QStringLiteral("||||||Деревня Ивановка|"));
    addr->SetAsString(r, legacy);
    other->SetAsInteger(r, 255);

    EXPECT_EQ(ip->GetDisplayText(r, QString()), QStringLiteral("192.168.10.1"));
    EXPECT_EQ(color->GetDisplayText(r, QString()), QStringLiteral("996633"));
    EXPECT_EQ(addr->GetDisplayText(r, QString()), TbvxAddress::Format(legacy));
    EXPECT_NE(addr->GetDisplayText(r, QString()), legacy);
    EXPECT_EQ(other->GetDisplayText(r, QString()), QStringLiteral("255"));
    // The record came from CreateRecord, so the test frees it itself.
    c->DestroyRecord(r);
}

} // namespace
