// Values between records and rows of array-bound Oracle columns, both ways, by the field's type.
#include <gtest/gtest.h>

#include "base/ora_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"

#include <QDateTime>

namespace {

// Makes a column with no owner behind it, bound for the given number of rows. The type and size
// are set before Bind. The size stays 0 unless the caller gives one: the tests pass 100 for the
// string and 2 for the char. The caller owns the result.
std::unique_ptr<TbvxOraField> column(TOCIVarDataType type, int rows, int size = 0)
{
    auto f = std::make_unique<TbvxOraField>(nullptr);
    f->SetDataType(type);
    f->SetSize(size);
    f->Bind(odIn, 1, rows);
    return f;
}

} // namespace

TEST(OraFieldCopy, RecordToRowAndBackKeepsEveryScalarType)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("probe"), QStringLiteral("t_probe"));
    TbuField *s = c->CreateField(QStringLiteral("s"), fkData, ftuString);
    TbuField *i = c->CreateField(QStringLiteral("i"), fkData, ftuInteger);
    TbuField *big = c->CreateField(QStringLiteral("big"), fkData, ftuInt64);
    TbuField *fl = c->CreateField(QStringLiteral("fl"), fkData, ftuFloat);
    TbuField *dt = c->CreateField(QStringLiteral("dt"), fkData, ftuDateTime);
    TbuField *ch = c->CreateField(QStringLiteral("ch"), fkData, ftuChar);

    // This record and `back` are never added to the container, so the test destroys both itself at
    // the end.
    TbuRecord src = c->CreateRecord();
    s->SetAsString(src, QStringLiteral("Абонент"));
    i->SetAsInteger(src, -42);
    // The value is 2^53 + 1. A copy that went through a double would come back as 9007199254740992
    // and fail the check after the loop.
    big->SetAsInt64(src, Q_INT64_C(9007199254740993)); // beyond a double's integers
    fl->SetAsFloat(src, 12.5);
    const TDateTime when = QDateTimeToDateTime(QDateTime(QDate(2026, 12, 19), QTime(23, 59, 58)));
    dt->SetAsDateTime(src, when);
    ch->SetAsChar(src, QChar(u'Ж'));

    // Each column has two rows, and the loop writes row 1 alone. Row 0 stays as Bind left it, so a
    // copy that ignored its row index would show up as a row 0 that is not null.
    struct Col {
        TbuField *field;
        std::unique_ptr<TbvxOraField> ora;
    } cols[] = {{s, column(otString, 2, 100)}, {i, column(otInteger, 2)}, {big, column(otInt64, 2)},
                {fl, column(otFloat, 2)},      {dt, column(otDateTime, 2)}, {ch, column(otChar, 2, 2)}};

    TbuRecord back = c->CreateRecord();
    for (Col &col : cols) {
        CopyFieldToOraField(col.field, src, col.ora.get(), 1);
        EXPECT_TRUE(col.ora->GetIsNull(0)) << col.field->Name().toStdString();
        CopyOraFieldToField(col.ora.get(), 1, col.field, back);
        // A null row makes the cell null.
        TbuRecord nulls = c->CreateRecord();
        // The cell is filled from row 1 first and checked. Without that, the null expected after
        // copying row 0 could be just the null of a fresh record.
        CopyOraFieldToField(col.ora.get(), 1, col.field, nulls);
        ASSERT_FALSE(col.field->IsNull(nulls)) << col.field->Name().toStdString();
        CopyOraFieldToField(col.ora.get(), 0, col.field, nulls);
        EXPECT_TRUE(col.field->IsNull(nulls)) << col.field->Name().toStdString();
        c->DestroyRecord(nulls);
    }
    EXPECT_EQ(s->GetAsString(back), QStringLiteral("Абонент"));
    EXPECT_EQ(i->GetAsInteger(back), -42);
    EXPECT_EQ(big->GetAsInt64(back), Q_INT64_C(9007199254740993));
    EXPECT_DOUBLE_EQ(fl->GetAsFloat(back), 12.5);
    EXPECT_DOUBLE_EQ(dt->GetAsDateTime(back), when);
    EXPECT_EQ(ch->GetAsChar(back), QChar(u'Ж'));
    c->DestroyRecord(src);
    c->DestroyRecord(back);
}

TEST(OraFieldCopy, NullSendsTheDefaultOnlyWhenTheFieldAsksForIt)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("probe"), QStringLiteral("t_probe"));
    TbuField *plain = c->CreateField(QStringLiteral("plain"), fkData, ftuInteger);
    // The two fields differ in ffuNullAsDefault alone: both have the default 7, and both cells are
    // set to null.
    TbuField *dflt = c->CreateField(QStringLiteral("dflt"), fkData, ftuInteger, ffuNullAsDefault);
    plain->SetDefaultValue(7);
    dflt->SetDefaultValue(7);
    TbuRecord rec = c->CreateRecord();
    plain->SetNull(rec);
    dflt->SetNull(rec);

    auto a = column(otInteger, 1), b = column(otInteger, 1);
    // Column a starts with the value 1, so the null found later must come from the copy. Column b
    // gets no value here, so its 7 can come from nothing but the field's default.
    a->SetAsInteger(0, 1);
    CopyFieldToOraField(plain, rec, a.get(), 0);
    CopyFieldToOraField(dflt, rec, b.get(), 0);
    EXPECT_TRUE(a->GetIsNull(0));
    ASSERT_FALSE(b->GetIsNull(0));
    EXPECT_EQ(b->GetAsInteger(0), 7);
    c->DestroyRecord(rec);
}
