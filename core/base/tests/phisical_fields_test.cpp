// Scalar cell handlers: layout, null rules, conversions and their errors, order, display, stream
// forms and aggregates.
#include <gtest/gtest.h>

#include "base/phisical_fields.h"
#include "cell_test_support.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

const QChar Nbsp(0x00A0);

// Runs f and returns the message of the EConvertError it raises. If nothing is raised, the marker
// text comes back and fails the comparison with the expected message. Exceptions of other types
// pass through and fail the test.
QString ConvertErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EConvertError &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(CellTypes, OrderNamesSizesAndDefaultHandlers)
{
    struct Row
    {
        TbuDataType type;
        const char *name;
        // Scalars take one byte more than their value, for the null flag: Integer 4 + 1, Char 2 +
        // 1, Float 8 + 1. Pointer-sized cells have no flag byte and are null when the pointer is.
        quint32 size;
    };
    const Row rows[] = {
        {ftuString, "String", 8},    {ftuCurrency, "Currency", 9}, {ftuInteger, "Integer", 5},
        {ftuDate, "Date", 9},        {ftuTime, "Time", 9},         {ftuFloat, "Float", 9},
        {ftuBoolean, "Boolean", 2},  {ftuDateTime, "DateTime", 9}, {ftuObject, "Object", 8},
        {ftuChar, "Char", 3},        {ftuWideString, "WideString", 8}, {ftuInt64, "Int64", 9},
        {ftuCLOB, "CLOB", 8},        {ftuBLOB, "BLOB", 8},         {ftuBFile, "BFile", 8},
        {ftuPointer, "Pointer", 8},
    };
    // The loop runs to TbuDataTypeCount, not to the size of rows, and the row at index i has to
    // describe the type numbered i. A new type therefore needs its row at the matching place.
    for (int i = 0; i < TbuDataTypeCount; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(int(rows[i].type), i);
        EXPECT_EQ(DataTypeDisplayName(rows[i].type), QLatin1String(rows[i].name));
        TPhisicalFieldClass ph = DefaultPhisicalClass(rows[i].type);
        EXPECT_EQ(ph->GetFieldType(), rows[i].type);
        EXPECT_EQ(ph->GetPValueSize(), rows[i].size);
    }
    // These handlers are not the default for any type and report the type of a sibling, so
    // GetFieldType alone does not tell which handler a cell uses.
    EXPECT_EQ(TphUnsignedInteger::Instance().GetFieldType(), ftuInteger);
    EXPECT_EQ(TphNumericSortString::Instance().GetFieldType(), ftuString);
    EXPECT_EQ(TphNumericSortWideString::Instance().GetFieldType(), ftuWideString);
}

TEST(CellNull, FreshCellsAreNullForEveryType)
{
    for (int i = 0; i < TbuDataTypeCount; ++i) {
        const auto type = TbuDataType(i);
        SCOPED_TRACE(DataTypeDisplayName(type).toStdString());
        TestCell c(DefaultPhisicalClass(type));
        EXPECT_TRUE(c.ph->IsNull(c));
        EXPECT_TRUE(c.ph->GetDisplayString(c, QString()).isEmpty());
        EXPECT_TRUE(c.ph->GetAsString(c).isEmpty());
        if (type == ftuPointer)
            EXPECT_EQ(c.ph->GetAsVariant(c), QVariant(qulonglong(0)));  // an address, never Null
        else
            EXPECT_TRUE(VarIsNull(c.ph->GetAsVariant(c)));
    }
    TestCell i(TphInteger::Instance());
    // Reading a null integer does not raise but gives 0; only IsNull tells it from a stored 0.
    EXPECT_EQ(i.ph->GetAsInteger(i), 0);
}

TEST(CellNull, EmptyTextNullsEveryScalarAndSetterSetsTheFlag)
{
    const TPhisicalField *handlers[] = {&TphInteger::Instance(),  &TphUnsignedInteger::Instance(),
                                        &TphInteger64::Instance(), &TphFloat::Instance(),
                                        &TphCurrency::Instance(),  &TphDateTime::Instance(),
                                        &TphDate::Instance(),      &TphTime::Instance(),
                                        &TphBoolean::Instance(),   &TphChar::Instance()};
    for (const TPhisicalField *ph : handlers) {
        SCOPED_TRACE(DataTypeDisplayName(ph->GetFieldType()).toStdString());
        TestCell c(ph);
        // All ten handlers accept the integer 1, so one setter serves the whole table. Zero would
        // be a poor choice, as a zero date counts as null.
        ph->SetAsInteger(c, 1);
        EXPECT_FALSE(ph->IsNull(c));
        ph->SetAsString(c, QString());
        EXPECT_TRUE(ph->IsNull(c));
        // a null cell is all zero bytes, so it reads as value 0
        const auto *bytes = static_cast<const unsigned char *>(c.p);
        // The flag byte is covered too: zero there means null, so a value that is itself zero,
        // such as midnight, must have a non-zero flag. It also means that zero-filled memory is a
        // valid null cell, which NotANumberHasAFixedPlace relies on.
        EXPECT_TRUE(std::all_of(bytes, bytes + ph->GetPValueSize(), [](unsigned char b) { return b == 0; }));
    }
}

TEST(CellText, RoundTripsThroughTheFixedFormatSettings)
{
    struct Row
    {
        const TPhisicalField *ph;
        QString in;
        QString out;
    };
    // The output is the canonical form, not the input: 5.1.2024 gains its zeros, and an ISO date
    // comes back in the day-first form. A float too small to hold becomes 0, while one too large
    // is an error in the next test. For amounts, 0.00005 is half of the smallest step and goes to
    // the even 0, and 0.00015 is 1.5 steps and goes to 2. A Char cell keeps the first character
    // only.
    const Row rows[] = {
        {&TphInteger::Instance(), "42", "42"},
        {&TphInteger::Instance(), "-2147483648", "-2147483648"},
        {&TphUnsignedInteger::Instance(), "4294967295", "4294967295"},
        {&TphInteger64::Instance(), "9223372036854775807", "9223372036854775807"},
        {&TphFloat::Instance(), "1.5", "1.5"},
        {&TphFloat::Instance(), "0.1", "0.1"},
        {&TphFloat::Instance(), "-2.5e3", "-2500"},
        {&TphFloat::Instance(), "1e20", "1E20"},
        {&TphFloat::Instance(), "0.0000015", "1.5E-6"},
        {&TphFloat::Instance(), "1e-400", "0"},
        {&TphCurrency::Instance(), "1.5", "1.5"},
        {&TphCurrency::Instance(), "-0.0001", "-0.0001"},
        {&TphCurrency::Instance(), "2", "2"},
        {&TphCurrency::Instance(), "0.00005", "0"},      // half to even
        {&TphCurrency::Instance(), "0.00015", "0.0002"},
        {&TphBoolean::Instance(), "0", "0"},
        {&TphBoolean::Instance(), "x", "1"},             // default hook: any text but "0"
        {&TphChar::Instance(), "Щит", "Щ"},
        {&TphDate::Instance(), "15.01.2024", "15.01.2024"},
        {&TphDate::Instance(), "5.1.2024", "05.01.2024"},
        {&TphDateTime::Instance(), "15.01.2024 10:30", "15.01.2024 10:30:00"},
        {&TphDateTime::Instance(), "15.01.2024", "15.01.2024"},
        {&TphDateTime::Instance(), "2024-01-15 23:59:59", "15.01.2024 23:59:59"},
        {&TphTime::Instance(), "10:30:15", "10:30:15"},
        {&TphTime::Instance(), "0:00", "00:00:00"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE((DataTypeDisplayName(r.ph->GetFieldType()) + QLatin1Char(' ') + r.in).toStdString());
        TestCell c(r.ph);
        r.ph->SetAsString(c, r.in);
        // This holds for the rows whose value is zero as well: 1e-400, 0.00005 and 0:00 are stored
        // values, not nulls.
        EXPECT_FALSE(r.ph->IsNull(c));
        EXPECT_EQ(r.ph->GetAsString(c), r.out);
    }
}

TEST(CellText, MalformedTextRaisesAndLeavesTheCell)
{
    struct Row
    {
        const TPhisicalField *ph;
        QString in;
    };
    // Parsing is strict: a leading space, a decimal comma and a time given to a Date cell are
    // refused. The integer rows lie just outside their range: 2147483648 and 9223372036854775808
    // are one above the largest value, and -1 is one below the smallest unsigned one.
    const Row rows[] = {
        {&TphInteger::Instance(), "12a"},        {&TphInteger::Instance(), " 5"},
        {&TphInteger::Instance(), "2147483648"}, {&TphInteger64::Instance(), "9223372036854775808"},
        {&TphUnsignedInteger::Instance(), "-1"}, {&TphFloat::Instance(), "1,5"},
        {&TphFloat::Instance(), "abc"},          {&TphFloat::Instance(), "1e999"},
        {&TphCurrency::Instance(), "1.2.3"},     {&TphCurrency::Instance(), "1e30"},
        {&TphDate::Instance(), "32.01.2024"},    {&TphDate::Instance(), "15.13.2024"},
        {&TphDate::Instance(), "15.01.2024 10:00"}, {&TphDateTime::Instance(), "15.01.2024 25:00"},
        {&TphTime::Instance(), "10:61"},         {&TphTime::Instance(), "ten"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE((DataTypeDisplayName(r.ph->GetFieldType()) + QLatin1Char(' ') + r.in).toStdString());
        TestCell c(r.ph);
        r.ph->SetAsInteger(c, 7);
        // The raw bytes are compared, null flag included, so a setter has to finish parsing and
        // range checks before it writes anything to the cell.
        const QByteArray before(static_cast<const char *>(c.p), int(r.ph->GetPValueSize()));
        EXPECT_THROW(r.ph->SetAsString(c, r.in), EConvertError);
        EXPECT_EQ(QByteArray(static_cast<const char *>(c.p), int(r.ph->GetPValueSize())), before);
    }
}

TEST(CellDateTime, NowAndTheZeroDateRules)
{
    const TDateTime fixed = TestDate(2024, 3, 5, 14, 45, 30);
    // NowFunc is a global hook. It is put back as soon as the three cells are filled, before the
    // checks, so that other tests see the real clock.
    const TNowFunc saved = NowFunc;
    NowFunc = [] { return TestDate(2024, 3, 5, 14, 45, 30); };
    TestCell dt(TphDateTime::Instance()), d(TphDate::Instance()), t(TphTime::Instance());
    dt.ph->SetAsString(dt, QStringLiteral("NoW"));
    d.ph->SetAsString(d, QStringLiteral("now"));
    t.ph->SetAsString(t, QStringLiteral("NOW"));
    NowFunc = saved;
    EXPECT_DOUBLE_EQ(dt.ph->GetAsDateTime(dt), fixed);
    EXPECT_DOUBLE_EQ(d.ph->GetAsDateTime(d), std::trunc(fixed));
    // The time is the fraction of a day, and subtracting the day number loses a few low bits. The
    // tolerance of 1e-9 day is about 0.09 ms.
    EXPECT_NEAR(t.ph->GetAsDateTime(t), fixed - std::trunc(fixed), 1e-9);

    // Zero is the null of DateTime and Date cells, but for a Time cell it is midnight, a real
    // value. Code that writes 0.0 to a cell has to know which of the handlers it uses.
    dt.ph->SetAsDateTime(dt, 0.0);
    EXPECT_TRUE(dt.ph->IsNull(dt));
    t.ph->SetAsDateTime(t, 0.0);
    EXPECT_FALSE(t.ph->IsNull(t));  // midnight is a time
    EXPECT_EQ(t.ph->GetAsString(t), QStringLiteral("00:00:00"));
    // 0.75 is 18:00 on day zero. The Date handler drops the time, is left with 0, and so makes the
    // cell null.
    d.ph->SetAsDateTime(d, 0.75);
    EXPECT_TRUE(d.ph->IsNull(d));
}

TEST(CellDateTime, DateAndTimeCellsCompareTheirOwnPart)
{
    TestCell a(TphDateTime::Instance()), b(TphDateTime::Instance());
    a.ph->SetAsDateTime(a, TestDate(2024, 1, 15, 8, 0));
    b.ph->SetAsDateTime(b, TestDate(2024, 1, 15, 20, 0));
    // the same bytes seen through the date handler are equal, through the time handler not
    EXPECT_TRUE(TphDate::Instance().IsEqual(a, b));
    EXPECT_FALSE(TphTime::Instance().IsEqual(a, b));
    EXPECT_LT(TphTime::Instance().Compare(a, b), 0);
    EXPECT_EQ(TphDate::Instance().GetDisplayString(a), QStringLiteral("15.01.2024"));
    EXPECT_EQ(TphTime::Instance().GetDisplayString(b), QStringLiteral("20:00:00"));
}

TEST(CellDisplay, FormatsOfEachScalar)
{
    struct Row
    {
        const TPhisicalField *ph;
        std::function<void(void *)> set;
        QString format;
        QString expected;
    };
    // Each of these helpers returns a setter that runs after the helper has ended, so the value is
    // captured by copy.
    auto integer = [](qint64 v) { return [v](void *p) { TphInteger64::Instance().SetAsInt64(p, v); }; };
    // A template with a percent sign is filled in printf style, and one without is a number
    // picture, where # also groups the digits with no-break spaces. %u and %x show the raw bits:
    // -1 as 32 bits gives 4294967295. In %0:d the 0 is the index of the argument.
    auto int32 = [](qint32 v) { return [v](void *p) { TphInteger::Instance().SetAsInteger(p, v); }; };
    // Sections split by semicolons are for positive, negative and zero values, and the negative
    // section writes its own sign: -5 with 0;(0) gives (5). Digits fill a picture from the right,
    // so 1234 in ##-## gives 12-34. With an empty format 0.1 + 0.2 shows as 0.3, without the
    // binary tail.
    auto flt = [](double v) { return [v](void *p) { TphFloat::Instance().SetAsFloat(p, v); }; };
    // The captured pointer is to a string literal, which outlives every setter. With an empty
    // format an amount is shown with two decimals, and -0.005 becomes -0.01, so display rounds a
    // half away from zero, unlike the half-to-even rounding on storing.
    auto cur = [](const char *v) { return [v](void *p) { TphCurrency::Instance().SetAsString(p, QString::fromLatin1(v)); }; };
    // mm is the month, but right after an hour it means minutes: "d mmmm yyyy, h:mm" gives 9:05.
    // An empty format leaves the time out at midnight, and text in single quotes is copied as it
    // stands.
    auto dt = [](TDateTime v) { return [v](void *p) { TphDateTime::Instance().SetAsDateTime(p, v); }; };
    // The format lists the text for false first and the one for true second. A single text stands
    // for true, and false then shows as empty.
    auto bln = [](bool v) { return [v](void *p) { TphBoolean::Instance().SetAsBool(p, v); }; };
    const TPhisicalField *I = &TphInteger::Instance(), *I64 = &TphInteger64::Instance(), *F = &TphFloat::Instance(),
                         *C = &TphCurrency::Instance(), *DT = &TphDateTime::Instance(), *B = &TphBoolean::Instance();
    const Row rows[] = {
        {I, int32(1234567), "", "1234567"},
        {I, int32(1234567), "#", QStringLiteral("1") + Nbsp + "234" + Nbsp + "567"},
        {I, int32(-1234), "#", QStringLiteral("-1") + Nbsp + "234"},
        {I, int32(12), "%d шт.", "12 шт."},
        {I, int32(7), "[%5d]", "[    7]"},
        {I, int32(7), "[%-3d]", "[7  ]"},
        {I, int32(7), "%.3d", "007"},
        {I, int32(255), "%x", "FF"},
        {I, int32(-1), "%u", "4294967295"},
        {I, int32(5), "100%% / %0:d", "100% / 5"},
        {I64, integer(-1), "%x", "FFFFFFFFFFFFFFFF"},
        {F, flt(3.14159), "0.00", "3.14"},
        {F, flt(1234567.891), "#,##0.00", QStringLiteral("1") + Nbsp + "234" + Nbsp + "567.89"},
        {F, flt(2.5), "0.###", "2.5"},
        {F, flt(0.5), "#.##", ".5"},
        {F, flt(-5), "0;(0)", "(5)"},
        {F, flt(0), "0.0;-0.0;ноль", "ноль"},
        {F, flt(12345), "0.00E+00", "1.23E+04"},
        {F, flt(1.5), "0.00 руб", "1.50 руб"},
        {F, flt(9161234567.0), "(###) ###-####", "(916) 123-4567"},
        {F, flt(1234), "##-##", "12-34"},
        {F, flt(1e21), "#,##0", QStringLiteral("1") + QString(Nbsp + QStringLiteral("000")).repeated(7)},
        {F, flt(0.1 + 0.2), "", "0.3"},
        {C, cur("1234.5"), "", "1234.50"},
        {C, cur("-0.005"), "", "-0.01"},
        {C, cur("1234.5"), "#,##0.00", QStringLiteral("1") + Nbsp + "234.50"},
        {DT, dt(TestDate(2024, 1, 15)), "", "15.01.2024"},
        {DT, dt(TestDate(2024, 1, 15, 12, 0)), "", "15.01.2024 12:00:00"},
        {DT, dt(TestDate(2024, 1, 15, 9, 5, 7)), "yyyy-mm-dd hh:nn:ss", "2024-01-15 09:05:07"},
        {DT, dt(TestDate(2024, 1, 15, 9, 5)), "d mmmm yyyy, h:mm", "15 Январь 2024, 9:05"},
        {DT, dt(TestDate(2024, 3, 8, 15, 0)), "dd/mm/yy ddd hh AM/PM", "08.03.24 Пт 03 PM"},
        {DT, dt(TestDate(2024, 3, 8)), "'день' d", "день 8"},
        {B, bln(true), "", "Y"},
        {B, bln(false), "", "N"},
        {B, bln(true), "нет,да", "да"},
        {B, bln(false), "нет,да", "нет"},
        {B, bln(true), "Да", "Да"},
        {B, bln(false), "Да", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE((r.format + QStringLiteral(" -> ") + r.expected).toStdString());
        TestCell c(r.ph);
        r.set(c);
        EXPECT_EQ(r.ph->GetDisplayString(c, r.format), r.expected);
    }
}

TEST(CellDisplay, IntegerTemplatesFromMetadataAreChecked)
{
    TestCell c(TphInteger::Instance());
    c.ph->SetAsInteger(c, 5);
    // A template gets exactly one integer, so these must raise and never reach for an argument
    // that is not there: %s, %f, %n and %p want another type, "%d %d" wants a second value, %1:d
    // names an index past the only one, and %99999d asks for an excessive width.
    for (const char *bad : {"%s", "%d %d", "%n", "%", "%1:d", "%f", "%99999d", "%p"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(c.ph->GetDisplayString(c, QString::fromLatin1(bad)), EConvertError);
    }
}

TEST(CellConvert, UnsupportedConversionsNameAccessorAndType)
{
    TestCell cur(TphCurrency::Instance()), flt(TphFloat::Instance()), ch(TphChar::Instance()),
        ptr(TphPointer::Instance()), b(TphBoolean::Instance());
    EXPECT_EQ(ConvertErrorText([&] { cur.ph->GetAsDateTime(cur); }), "GetAsDateTime: invalid conversion from Currency");
    EXPECT_EQ(ConvertErrorText([&] { flt.ph->SetAsChar(flt, u'x'); }), "SetAsChar: invalid conversion to Float");
    EXPECT_EQ(ConvertErrorText([&] { ch.ph->GetAsFloat(ch); }), "GetAsFloat: invalid conversion from Char");
    // The pointer handler reports the 64-bit setter under the name SetAsInteger. The messages are
    // compared in full, so a change of accessor name or wording shows up here.
    EXPECT_EQ(ConvertErrorText([&] { ptr.ph->SetAsInt64(ptr, 1); }), "SetAsInteger: invalid conversion to Pointer");
    EXPECT_EQ(ConvertErrorText([&] { ptr.ph->GetAsCurrency(ptr); }), "GetAsCurrency: invalid conversion from Pointer");
    EXPECT_EQ(ConvertErrorText([&] { b.ph->SetAsDateTime(b, 1.0); }), "SetAsDateTime: invalid conversion to Boolean");
    EXPECT_EQ(ConvertErrorText([&] { flt.ph->GetAsPointer(flt); }), "GetAsPointer: invalid conversion from Float");
    EXPECT_EQ(ConvertErrorText([&] { flt.ph->SetAsVariant(flt, QVariant(QByteArray("x"))); }),
              "SetAsVariant: invalid conversion to Float");
}

TEST(CellConvert, ValuesThatDoNotFitRaiseInsteadOfKeepingLowBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        const char *what;
        // Fills the cell before the operation. It runs outside EXPECT_THROW, so an exception
        // raised here fails the test and is not taken for the expected one.
        std::function<void(void *)> prepare;
        const TPhisicalField *ph;
        std::function<void(void *)> op;
    };
    // For rows where the setter itself must refuse the value: the cell starts as null.
    auto none = [](void *) {};
    const TphInteger &I = TphInteger::Instance();
    const TphUnsignedInteger &U = TphUnsignedInteger::Instance();
    const TphInteger64 &L = TphInteger64::Instance();
    const TphFloat &F = TphFloat::Instance();
    const TphCurrency &C = TphCurrency::Instance();
    const TphChar &Ch = TphChar::Instance();
    // The values are picked so that a silent cut would look plausible: 4294967297 is 2^32 + 1, and
    // its low 32 bits are just 1. Amounts hold ten-thousandths in 64 bits, so 1e16 units would
    // need 1e20 while the limit is about 9.2e18. A Char ends at 65535, below 70000. NaN has no
    // integer form and is refused as well.
    const Row rows[] = {
        {"int64 4294967297 into integer", none, &I, [&](void *p) { I.SetAsInt64(p, 4294967297LL); }},
        {"float 3e9 into integer", none, &I, [&](void *p) { I.SetAsFloat(p, 3e9); }},
        {"NaN into integer", none, &I, [&](void *p) { I.SetAsFloat(p, nan); }},
        {"3e9 units of amount into integer", none, &I, [&](void *p) { I.SetAsCurrency(p, Currency::FromUnits(3000000000LL)); }},
        {"integer -1 as char", [&](void *p) { I.SetAsInteger(p, -1); }, &I, [&](void *p) { I.GetAsChar(p); }},
        {"uint 4000000000 variant into integer", none, &I, [&](void *p) { I.SetAsVariant(p, QVariant(4000000000u)); }},
        {"-1 into unsigned", none, &U, [&](void *p) { U.SetAsInt64(p, -1); }},
        {"2^32 into unsigned", none, &U, [&](void *p) { U.SetAsInt64(p, 4294967296LL); }},
        {"int64 2^40 as integer", [&](void *p) { L.SetAsInt64(p, 1LL << 40); }, &L, [&](void *p) { L.GetAsInteger(p); }},
        {"int64 max as amount", [&](void *p) { L.SetAsInt64(p, std::numeric_limits<qint64>::max()); }, &L,
         [&](void *p) { L.GetAsCurrency(p); }},
        {"NaN into int64", none, &L, [&](void *p) { L.SetAsFloat(p, nan); }},
        {"1e19 into int64", none, &L, [&](void *p) { L.SetAsFloat(p, 1e19); }},
        {"float 1e19 as int64", [&](void *p) { F.SetAsFloat(p, 1e19); }, &F, [&](void *p) { F.GetAsInt64(p); }},
        {"float 3e9 as integer", [&](void *p) { F.SetAsFloat(p, 3e9); }, &F, [&](void *p) { F.GetAsInteger(p); }},
        {"float 1e300 as amount", [&](void *p) { F.SetAsFloat(p, 1e300); }, &F, [&](void *p) { F.GetAsCurrency(p); }},
        {"int64 1e16 into amount", none, &C, [&](void *p) { C.SetAsInt64(p, 10000000000000000LL); }},
        {"float 1e16 into amount", none, &C, [&](void *p) { C.SetAsFloat(p, 1e16); }},
        {"amount 1e10 as integer", [&](void *p) { C.SetAsInt64(p, 10000000000LL); }, &C, [&](void *p) { C.GetAsInteger(p); }},
        {"70000 into char", none, &Ch, [&](void *p) { Ch.SetAsInteger(p, 70000); }},
        {"-1 into char", none, &Ch, [&](void *p) { Ch.SetAsInt64(p, -1); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        TestCell c(r.ph);
        r.prepare(c);
        EXPECT_THROW(r.op(c), EConvertError);
    }
    // and what fits still converts
    TestCell u(U);
    // The same variant is refused by the signed handler in the table above; here it fits, as the
    // limit is 4294967295.
    U.SetAsVariant(u, QVariant(4000000000u));
    EXPECT_EQ(U.GetAsInt64(u), 4000000000LL);
    // SetAsInteger takes the 32 bits as they are, while SetAsInt64 checks the range and refuses
    // the same -1 in the table above.
    U.SetAsInteger(u, -1);  // the raw 32 bits, read back the same way
    EXPECT_EQ(U.GetAsInteger(u), -1);
    EXPECT_EQ(U.GetAsString(u), QStringLiteral("4294967295"));
}

TEST(CellConvert, CurrencyRoundsHalfToEvenAndTruncatesToUnits)
{
    TestCell c(TphCurrency::Instance());
    const TphCurrency &C = TphCurrency::Instance();
    // 0.03125 and 0.09375 are exact in binary, so these are true ties: 312.5 steps go down to the
    // even 312, and 937.5 go up to the even 938. A value such as 0.00015 is not exact as a double
    // and would not test the tie.
    C.SetAsFloat(c, 0.03125);
    EXPECT_EQ(C.GetAsCurrency(c).Value, 312);
    C.SetAsFloat(c, 0.09375);
    EXPECT_EQ(C.GetAsCurrency(c).Value, 938);
    C.SetAsFloat(c, -1.5);
    // Conversion to whole units cuts toward zero: -1.5 gives -1, where rounding down would give
    // -2.
    EXPECT_EQ(C.GetAsInt64(c), -1);
    EXPECT_DOUBLE_EQ(C.GetAsFloat(c), -1.5);
    EXPECT_TRUE(C.GetAsBool(c));
    TestCell f(TphFloat::Instance());
    TphFloat::Instance().SetAsFloat(f, -2.7);
    EXPECT_EQ(TphFloat::Instance().GetAsInt64(f), -2);  // truncation toward zero
    EXPECT_EQ(TphFloat::Instance().GetAsCurrency(f).Value, -27000);
}

TEST(CellConvert, VariantsDispatchByKind)
{
    TestCell i(TphInteger::Instance()), l(TphInteger64::Instance()), f(TphFloat::Instance()),
        c(TphCurrency::Instance()), d(TphDateTime::Instance()), b(TphBoolean::Instance());
    i.ph->SetAsVariant(i, QVariant(short(-3)));
    // The short comes back as an int: a cell keeps the value and its own type, not the type of the
    // variant it was set from.
    EXPECT_EQ(i.ph->GetAsVariant(i), QVariant(-3));
    l.ph->SetAsVariant(l, QVariant(qlonglong(1) << 40));
    EXPECT_EQ(l.ph->GetAsInt64(l), qlonglong(1) << 40);
    f.ph->SetAsVariant(f, QVariant(2.25f));
    EXPECT_DOUBLE_EQ(f.ph->GetAsFloat(f), 2.25);
    // Currency travels inside QVariant as a custom type, so its raw count of ten-thousandths
    // arrives unchanged, with no detour through a float.
    c.ph->SetAsVariant(c, QVariant::fromValue(Currency::FromRaw(12345)));
    EXPECT_EQ(c.ph->GetAsVariant(c).value<Currency>().Value, 12345);
    const QDateTime when(QDate(2024, 1, 15), QTime(10, 30, 15));
    d.ph->SetAsVariant(d, when);
    EXPECT_EQ(d.ph->GetAsVariant(d).toDateTime(), when);
    d.ph->SetAsVariant(d, QDate(2024, 1, 15));
    EXPECT_EQ(d.ph->GetAsString(d), QStringLiteral("15.01.2024"));
    TestCell t(TphTime::Instance());
    t.ph->SetAsVariant(t, QTime(10, 30));
    EXPECT_EQ(t.ph->GetAsString(t), QStringLiteral("10:30:00"));
    // The text in the variant goes through the text rule for booleans: "0" is false, but it is a
    // value and not a null.
    b.ph->SetAsVariant(b, QVariant(QStringLiteral("0")));
    EXPECT_FALSE(b.ph->GetAsBool(b));
    EXPECT_FALSE(b.ph->IsNull(b));
    b.ph->SetAsVariant(b, VarNull());
    EXPECT_TRUE(b.ph->IsNull(b));
    // An invalid QVariant and VarNull() have the same effect: both null the cell.
    i.ph->SetAsVariant(i, QVariant());
    EXPECT_TRUE(i.ph->IsNull(i));

    struct Row
    {
        QVariant v;
        TbuDataType t;
    };
    // Unsigned numbers map to the signed type of the same width, and a variant with no type at all
    // counts as String. That matters to callers that derive a type from a value: a bare null gives
    // them ftuString.
    const Row rows[] = {{QVariant(), ftuString},       {VarNull(), ftuString},
                        {QVariant(QStringLiteral("x")), ftuString}, {QVariant(7), ftuInteger},
                        {QVariant(7u), ftuInteger},    {QVariant(qlonglong(7)), ftuInt64},
                        {QVariant(qulonglong(7)), ftuInt64}, {QVariant(1.5), ftuFloat},
                        {QVariant(true), ftuBoolean},  {QVariant(QDateTime::currentDateTime()), ftuDateTime},
                        {QVariant::fromValue(Currency()), ftuCurrency}};
    for (const Row &r : rows)
        EXPECT_EQ(VarTypeToDataType(r.v), r.t) << r.v.typeName();
    EXPECT_EQ(ConvertErrorText([] { VarTypeToDataType(QVariant(QByteArray("x"))); }), "Unhandled Variant Type");
}

// A variant of a type but without a value is null: it nulls a cell and binds as a null of its type.
TEST(CellConvert, TypedNullVariantsAreNull)
{
    struct Row
    {
        QMetaType type;
        TbuDataType t;
    };
    // A null QByteArray maps to String, although a QByteArray holding bytes raises "Unhandled
    // Variant Type" in the test above.
    const Row rows[] = {{QMetaType::fromType<qlonglong>(), ftuInt64}, {QMetaType::fromType<int>(), ftuInteger},
                        {QMetaType::fromType<double>(), ftuFloat},    {QMetaType::fromType<bool>(), ftuBoolean},
                        {QMetaType::fromType<QDateTime>(), ftuDateTime}, {QMetaType::fromType<QString>(), ftuString},
                        {QMetaType::fromType<Currency>(), ftuCurrency}, {QMetaType::fromType<QByteArray>(), ftuString}};
    for (const Row &r : rows) {
        // A QVariant built from a type alone holds a default value but reports itself as null.
        // VarIsNull has to see this, or the cell would take 0 as a real value.
        const QVariant v(r.type);
        SCOPED_TRACE(r.type.name());
        EXPECT_TRUE(VarIsNull(v));
        EXPECT_EQ(VarTypeToDataType(v), r.t);
        TestCell c(TphInteger64::Instance());
        // The cell first gets a 5, so that the null has to be written; a setter that merely
        // ignored the variant would fail.
        TphInteger64::Instance().SetAsInt64(c, 5);
        TphInteger64::Instance().SetAsVariant(c, v);
        EXPECT_TRUE(TphInteger64::Instance().IsNull(c));
    }
    // A null text is a value of its own kind, not a typed null.
    EXPECT_FALSE(VarIsNull(QVariant(QString())));
}

TEST(CellBoolean, CharacterAndTextRules)
{
    const TphBoolean &B = TphBoolean::Instance();
    TestCell c(B);
    struct Row
    {
        char16_t ch;
        bool expected;
    };
    // The character rule is case-sensitive: Y and T are true, y and t are false.
    for (Row r : {Row{u'y', false}, Row{u'Y', true}, Row{u'*', true}, Row{u'1', true}, Row{u'T', true}, Row{u't', false},
                  Row{u'0', false}}) {
        B.SetAsChar(c, QChar(r.ch));
        EXPECT_EQ(B.GetAsBool(c), r.expected) << char(r.ch);
        EXPECT_FALSE(B.IsNull(c));
    }
    // Character code 0 nulls a Boolean cell, whereas a String cell keeps it as a text of one
    // character.
    B.SetAsChar(c, QChar());
    EXPECT_TRUE(B.IsNull(c));

    // the rule the container engine installs: one character by the character rule, a few words
    const TStrToBoolFunc saved = StrToBoolFunc;
    // One-character texts go through CharToBoolFunc and stay case-sensitive, while whole words are
    // compared without regard to case. Hence "y" is false but both "yes" and "YES" are true, and a
    // word not in the list is false.
    StrToBoolFunc = [](const QString &s) {
        if (s.size() == 1)
            return CharToBoolFunc(s[0]);
        for (const char16_t *word : {u"да", u"yes", u"True", u"истина", u"конечно"})
            if (s.compare(QString::fromUtf16(word), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const char *t : {"1", "Y", "yes", "YES", "True"}) {
        B.SetAsString(c, QString::fromLatin1(t));
        EXPECT_TRUE(B.GetAsBool(c)) << t;
    }
    B.SetAsString(c, QStringLiteral("да"));
    EXPECT_TRUE(B.GetAsBool(c));
    for (const char *t : {"0", "y", "N", "no", "false"}) {
        B.SetAsString(c, QString::fromLatin1(t));
        EXPECT_FALSE(B.GetAsBool(c)) << t;
    }
    // The hook is global, so it has to be put back. The check below shows the difference: "no" was
    // false under the installed rule and is true under the default one.
    StrToBoolFunc = saved;
    B.SetAsString(c, QStringLiteral("no"));
    EXPECT_TRUE(B.GetAsBool(c));  // the default hook: every text but "0"
    EXPECT_EQ(B.GetAsChar(c), QChar(u'1'));
    EXPECT_EQ(B.GetAsString(c), QStringLiteral("1"));
}

TEST(CellCompare, NullsFirstAndTypeOrders)
{
    TestCell n1(TphInteger::Instance()), n2(TphInteger::Instance()), one(TphInteger::Instance()),
        minus(TphInteger::Instance());
    TphInteger::Instance().SetAsInteger(one, 1);
    TphInteger::Instance().SetAsInteger(minus, -1);
    // Against a null the result is exactly -1 or 1. Between two values only the sign is checked.
    EXPECT_EQ(TphInteger::Instance().Compare(n1, one), -1);
    EXPECT_EQ(TphInteger::Instance().Compare(one, n1), 1);
    EXPECT_EQ(TphInteger::Instance().Compare(n1, n2), 0);
    EXPECT_TRUE(TphInteger::Instance().IsEqual(n1, n2));
    EXPECT_LT(TphInteger::Instance().Compare(minus, one), 0);
    // the same bit pattern as unsigned: 4294967295 after 1
    EXPECT_GT(TphUnsignedInteger::Instance().Compare(minus, one), 0);

    TestCell f(TphBoolean::Instance()), t(TphBoolean::Instance());
    TphBoolean::Instance().SetAsBool(f, false);
    TphBoolean::Instance().SetAsBool(t, true);
    EXPECT_LT(TphBoolean::Instance().Compare(f, t), 0);
    TestCell a(TphChar::Instance()), z(TphChar::Instance());
    TphChar::Instance().SetAsChar(a, u'a');
    TphChar::Instance().SetAsChar(z, u'Z');
    // The code of a is 97 and that of Z is 90, so a comes after Z. An order that ignored case
    // would put a first.
    EXPECT_GT(TphChar::Instance().Compare(a, z, coCaseSensitive), 0);
    EXPECT_GT(TphChar::Instance().Compare(a, z), 0);  // always by code unit
}

// Sorting needs a strict weak order: check it by brute force over awkward values.
template <typename Less>
void ExpectStrictWeakOrder(int n, Less less)
{
    // Covers all n * n * n triples. It checks that nothing is less than itself, that less never
    // holds both ways, and that it carries over from a, b and b, c to a, c. A comparison breaking
    // one of these gives std::sort undefined behaviour, not just a wrong order.
    for (int a = 0; a < n; ++a) {
        EXPECT_FALSE(less(a, a)) << a;
        for (int b = 0; b < n; ++b) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a << " " << b;
            }
            for (int c = 0; c < n; ++c) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a << " " << b << " " << c;
                }
                // Being equivalent must carry over as well. A plain < on doubles fails here: NaN
                // would be equivalent to both 1 and 2.5 although 1 < 2.5.
                const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
                if (ab && bc) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a)) << a << " " << b << " " << c;
                }
            }
        }
    }
}

TEST(CellCompare, NotANumberHasAFixedPlace)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Holds NaN with either sign, both infinities and both zeros, the values on which a comparison
    // of doubles or of raw bits easily goes wrong.
    const std::vector<double> values = {nan, 1.0, -inf, 0.0, -0.0, inf, -nan, -1.0, 2.5};
    for (const TphNullableData *ph : {static_cast<const TphNullableData *>(&TphFloat::Instance()),
                                      static_cast<const TphNullableData *>(&TphDateTime::Instance())}) {
        SCOPED_TRACE(DataTypeDisplayName(ph->GetFieldType()).toStdString());
        // Nine bytes is the cell size of both handlers, and zero-filled bytes are a null cell.
        // There is one cell more than there are values, so that a null takes part in the ordering.
        std::vector<std::vector<unsigned char>> cells(values.size() + 1, std::vector<unsigned char>(9, 0));
        for (size_t i = 0; i < values.size(); ++i)
            ph->SetAsFloat(cells[i].data(), values[i]);
        // the last one stays null
        const int n = int(cells.size());
        ExpectStrictWeakOrder(n, [&](int a, int b) { return ph->Compare(cells[a].data(), cells[b].data()) < 0; });
        // Indexes are sorted instead of the cells, which keeps the raw buffers in place.
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return ph->Compare(cells[a].data(), cells[b].data()) < 0; });
        EXPECT_TRUE(ph->IsNull(cells[order.front()].data()));
        // The expected order is nulls, ordinary numbers, infinity, NaN. With 9 values and one
        // extra null n is 10, so the two NaN cells take places 9 and 8, and infinity takes place
        // 7.
        EXPECT_TRUE(std::isnan(ph->GetAsFloat(cells[order.back()].data())));
        EXPECT_TRUE(std::isnan(ph->GetAsFloat(cells[order[n - 2]].data())));
        EXPECT_EQ(ph->GetAsFloat(cells[order[n - 3]].data()), inf);
    }
}

TEST(CellStream, RoundTripsWithTheirByteCounts)
{
    struct Row
    {
        const TPhisicalField *ph;
        std::function<void(void *)> set;
        // The stream size, which is not always the cell size: a DateTime takes 9 bytes in memory
        // but 8 in the stream, and Date and Time take 4.
        qint64 bytes;
    };
    // A null takes as many bytes as a value of its type, so a reader can skip cells without
    // decoding them. Midnight and a null Time both take 4 bytes and must still come back as
    // different things, which the IsNull check below confirms.
    const Row rows[] = {
        {&TphInteger::Instance(), [](void *p) { TphInteger::Instance().SetAsInteger(p, -123456); }, 5},
        {&TphUnsignedInteger::Instance(), [](void *p) { TphUnsignedInteger::Instance().SetAsInt64(p, 4000000000LL); }, 5},
        {&TphInteger64::Instance(), [](void *p) { TphInteger64::Instance().SetAsInt64(p, -(1LL << 50)); }, 9},
        {&TphFloat::Instance(), [](void *p) { TphFloat::Instance().SetAsFloat(p, 0.1); }, 9},
        {&TphCurrency::Instance(), [](void *p) { TphCurrency::Instance().SetAsString(p, QStringLiteral("-12.3456")); }, 9},
        {&TphBoolean::Instance(), [](void *p) { TphBoolean::Instance().SetAsBool(p, true); }, 2},
        {&TphChar::Instance(), [](void *p) { TphChar::Instance().SetAsChar(p, u'Ж'); }, 3},
        {&TphDateTime::Instance(), [](void *p) { TphDateTime::Instance().SetAsDateTime(p, TestDate(2024, 2, 29, 23, 59, 58)); }, 8},
        {&TphDate::Instance(), [](void *p) { TphDate::Instance().SetAsDateTime(p, TestDate(1999, 12, 31)); }, 4},
        {&TphTime::Instance(), [](void *p) { TphTime::Instance().SetAsString(p, QStringLiteral("07:08:09")); }, 4},
        {&TphTime::Instance(), [](void *p) { TphTime::Instance().SetAsDateTime(p, 0.0); }, 4},  // midnight
        {&TphInteger::Instance(), [](void *) {}, 5},                                           // nulls
        {&TphDateTime::Instance(), [](void *) {}, 8},
        {&TphDate::Instance(), [](void *) {}, 4},
        {&TphTime::Instance(), [](void *) {}, 4},
    };
    for (const Row &r : rows) {
        TestCell src(r.ph), dst(r.ph);
        r.set(src);
        SCOPED_TRACE((DataTypeDisplayName(r.ph->GetFieldType()) + QLatin1Char(' ') + r.ph->GetAsString(src)).toStdString());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        r.ph->SaveToStream(src, buffer);
        EXPECT_EQ(buffer.size(), r.bytes);
        buffer.seek(0);
        r.ph->LoadFromStream(dst, buffer);
        EXPECT_EQ(r.ph->IsNull(dst), r.ph->IsNull(src));
        EXPECT_EQ(r.ph->Compare(src, dst), 0);
        EXPECT_EQ(r.ph->GetAsString(dst), r.ph->GetAsString(src));
        // a stream that ends early is an error, not a half-read cell
        QBuffer shortBuffer;
        // Cuts off just the last byte, the smallest shortage possible, so a loader that does not
        // check the length of every read would be caught.
        shortBuffer.setData(buffer.data().left(int(r.bytes) - 1));
        shortBuffer.open(QIODevice::ReadOnly);
        EXPECT_THROW(r.ph->LoadFromStream(dst, shortBuffer), EReadError);
    }
    // the date-time form keeps whole seconds
    TestCell a(TphDateTime::Instance()), b(TphDateTime::Instance());
    // Adds half a second, as 86400 seconds make a day. It is lost on the way through the stream,
    // and the text still shows 15 seconds.
    a.ph->SetAsDateTime(a, TestDate(2024, 1, 15, 10, 30, 15) + 0.5 / 86400);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    a.ph->SaveToStream(a, buffer);
    buffer.seek(0);
    b.ph->LoadFromStream(b, buffer);
    EXPECT_EQ(b.ph->GetAsString(b), QStringLiteral("15.01.2024 10:30:15"));
}

namespace {

struct AggrRun
{
    QString result;  // display text of the result, "null" for a null result
    // False when AggrBegin refused the function for this type. The result is then a null QString,
    // not the text "null".
    bool began;
};

// Runs one aggregate in the order the handlers need: Func is set first, AggrBegin prepares the
// result cell, each source raises Count and goes through AggrEval, and AggrEnd finishes the value.
// A null QString leaves its source cell null. The sources stay alive until the end.
AggrRun RunAggregate(const TPhisicalField &ph, TbuAggregateFunc func, const std::vector<QString> &values)
{
    TestCell result(&ph);
    std::vector<std::unique_ptr<TestCell>> sources;
    TAggrData data;
    data.Func = func;
    if (!ph.AggrBegin(result, data))
        return {QString(), false};
    for (const QString &v : values) {
        sources.push_back(std::make_unique<TestCell>(&ph));
        if (!v.isNull())
            ph.SetAsString(*sources.back(), v);
        // Count goes up before AggrEval and for null sources too. The average must still leave
        // them out: 5, null, 2 gives 7 / 2 = 3 after truncation, where dividing by all three cells
        // would give 2.
        ++data.Count;
        ph.AggrEval(result, *sources.back(), data);
    }
    EXPECT_TRUE(ph.AggrEnd(result, data));
    return {ph.IsNull(result) ? QStringLiteral("null") : ph.GetAsString(result), true};
}

}  // namespace

TEST(CellAggregate, NullsAreSkipped)
{
    const QString null;  // a null source cell
    struct Row
    {
        const TPhisicalField *ph;
        TbuAggregateFunc func;
        std::vector<QString> values;
        QString expected;
    };
    const TPhisicalField *I = &TphInteger::Instance(), *U = &TphUnsignedInteger::Instance(),
                         *L = &TphInteger64::Instance(), *F = &TphFloat::Instance(), *C = &TphCurrency::Instance(),
                         *DT = &TphDateTime::Instance(), *D = &TphDate::Instance(), *T = &TphTime::Instance();
    // With nothing but nulls a sum is 0, while a minimum, maximum or average is null. The unsigned
    // average adds up to 8589934588, which needs more than 32 bits, before it is halved to
    // 4294967294. Averages of amounts are rounded in ten-thousandths: 3 / 2 = 1.5 goes to 2, and 5
    // / 2 = 2.5 goes to 2 as well. Two dates average to the day between them.
    const Row rows[] = {
        {I, agfMin, {"5", null}, "5"},
        {I, agfMin, {null, "5", "3"}, "3"},
        {I, agfMax, {"-5", null, "-3"}, "-3"},
        {I, agfSum, {"5", null, "3"}, "8"},
        {I, agfAvg, {"5", null, "2"}, "3"},        // 7 / 2 non-null values, truncated
        {I, agfAvg, {"-7", "0"}, "-3"},            // toward zero
        {I, agfSum, {null, null}, "0"},
        {I, agfMin, {null, null}, "null"},
        {I, agfAvg, {}, "null"},
        {U, agfMax, {"1", "4294967295", null}, "4294967295"},
        {U, agfAvg, {"4294967295", "4294967293"}, "4294967294"},
        {L, agfSum, {"4611686018427387904", "-1", null}, "4611686018427387903"},
        {L, agfMin, {null, "7"}, "7"},
        {F, agfAvg, {"1", null, "2"}, "1.5"},
        {F, agfMin, {"2.5", null, "0.5"}, "0.5"},
        {F, agfMax, {null}, "null"},
        {C, agfAvg, {"1", "2", null}, "1.5"},
        {C, agfAvg, {"0.0001", "0.0002"}, "0.0002"},  // 0.00015: half to even
        {C, agfAvg, {"0.0003", "0.0002"}, "0.0002"},  // 0.00025: half to even
        {C, agfSum, {"0.1", "0.2", null}, "0.3"},
        {DT, agfMin, {"15.01.2024 10:00", null, "14.01.2024 09:00"}, "14.01.2024 09:00:00"},
        {DT, agfMax, {"15.01.2024 10:00", null, "14.01.2024 09:00"}, "15.01.2024 10:00:00"},
        {DT, agfMin, {null}, "null"},
        {D, agfMax, {"01.02.2024", "03.01.2024"}, "01.02.2024"},
        {D, agfAvg, {"01.01.2024", "03.01.2024", null}, "02.01.2024"},
        {T, agfMin, {"10:00", "00:00", null}, "00:00:00"},  // midnight is a value
        {T, agfMax, {null}, "null"},
    };
    for (const Row &r : rows) {
        QStringList shown;
        for (const QString &v : r.values)
            shown << (v.isNull() ? QStringLiteral("null") : v);
        SCOPED_TRACE((DataTypeDisplayName(r.ph->GetFieldType()) + QStringLiteral(" f=") + QString::number(r.func) +
                      QStringLiteral(" {") + shown.join(u',') + u'}')
                         .toStdString());
        const AggrRun run = RunAggregate(*r.ph, r.func, r.values);
        EXPECT_TRUE(run.began);
        EXPECT_EQ(run.result, r.expected);
    }
}

TEST(CellAggregate, OverflowingSumsRaiseAndOtherTypesDoNotAggregate)
{
    EXPECT_THROW(RunAggregate(TphInteger::Instance(), agfSum, {"2147483647", "1"}), EConvertError);
    // The total of 4294967294 is beyond 32 bits, but the average fits again. So an average must
    // not fail on its running total, while the sum above has to raise because its result does not
    // fit.
    EXPECT_EQ(RunAggregate(TphInteger::Instance(), agfAvg, {"2147483647", "2147483647"}).result, "2147483647");
    EXPECT_THROW(RunAggregate(TphInteger64::Instance(), agfSum, {"9223372036854775807", "1"}), EConvertError);
    // Each amount fits, being 9e18 ten-thousandths against a limit of about 9.22e18; their sum of
    // 1.8e19 does not.
    EXPECT_THROW(RunAggregate(TphCurrency::Instance(), agfSum, {"900000000000000", "900000000000000"}), EConvertError);
    // These types refuse at AggrBegin and raise nothing, so a caller has to look at its result
    // before evaluating any cell. This includes the maximum, although all three types can be
    // compared.
    EXPECT_FALSE(RunAggregate(TphBoolean::Instance(), agfSum, {"1"}).began);
    EXPECT_FALSE(RunAggregate(TphChar::Instance(), agfMax, {"a"}).began);
    EXPECT_FALSE(RunAggregate(TphString::Instance(), agfMax, {"a"}).began);
}

TEST(CellDisplay, AnyPictureFromMetadataIsSafe)
{
    // pictures made of the characters that mean something, in every order: each either renders or
    // raises EConvertError, and never reads or writes outside its text
    const QString alphabet = QStringLiteral("0#.,;E+-e'\"%dxu:5 hnmsyzt/aAP");
    // The seed is fixed, and the standard defines the sequence of mt19937, so every run tries the
    // same pictures and a failure can be repeated.
    std::mt19937 rng(7);
    TestCell i(TphInteger::Instance()), l(TphInteger64::Instance()), f(TphFloat::Instance()), c(TphCurrency::Instance()),
        d(TphDateTime::Instance());
    TphInteger::Instance().SetAsInteger(i, -1234567);
    // The smallest 64-bit number has no positive counterpart, so code that negates it to print the
    // digits overflows. The amount below is the same extreme in ten-thousandths.
    TphInteger64::Instance().SetAsInt64(l, std::numeric_limits<qint64>::min());
    TphCurrency::Instance().SetAsString(c, QStringLiteral("-922337203685477.5808"));
    TphDateTime::Instance().SetAsDateTime(d, TestDate(2024, 12, 31, 23, 59, 59));
    const double floats[] = {0.0, -0.0, 1e300, -1e-300, 0.5, 123456.789, std::numeric_limits<double>::quiet_NaN()};
    for (int round = 0; round < 4000; ++round) {
        QString picture;
        // Lengths run from 0 to 11, so the empty picture is tried as well.
        const int length = int(rng() % 12);
        for (int k = 0; k < length; ++k)
            picture += alphabet[int(rng() % alphabet.size())];
        // The float cell takes the seven values in turn, changing with every picture.
        TphFloat::Instance().SetAsFloat(f, floats[round % std::size(floats)]);
        for (const TestCell *cell : {&i, &l, &f, &c, &d}) {
            // The text itself is not checked. A normal return and an EConvertError both count as
            // success; any other exception leaves the loop and fails the test.
            try {
                (void)cell->ph->GetDisplayString(*cell, picture);
            } catch (const EConvertError &) {
            }
        }
    }
}
