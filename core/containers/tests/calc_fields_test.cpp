/*
 * Checks the kinds of calculated field by attaching one to a container, writing source values into
 * a record as text and comparing what the field gives back. The fixture registers the standard
 * kinds and builds the containers they read; one helper makes a field from a kind name and a
 * parameter string, another adds a record, and a third runs both over a table of cases. Parameter
 * strings are parsed when a field is prepared, either by an explicit Init() or by the time of its
 * first read, not when it is created. Formats, units and callbacks sit in the shared
 * CalcFieldSettings() object, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include "containers/calc_fields.h"

#include <limits>

namespace {

// One source value, written through the named field's own text conversion. A field left out of a
// case's list is not set at all, which is how the cases produce null sources.
struct TValue
{
    const char *Field;
    const char *Text;
};

// Kind, parameters and result type; the record; the value as text, or null.
struct TKindCase
{
    const char *Kind;
    // Passed unchanged to SetCalcParams, so spaces, quotes and empty items are part of what is
    // tested.
    const char *Params;
    TbuDataType Type;
    // This list is a view of a temporary array. The array lives until the RunCases call ends, so a
    // case must not be kept beyond that call.
    std::initializer_list<TValue> Values;
    // An empty string is not the same as nullptr: it is compared with AsString and says nothing
    // about whether the value is null.
    const char *Expected; // nullptr: the value is null
};

// One record of a container with a field of every type the kinds read, the containers that
// clientbysrvgroup, noteobjname and mcl look into, and every standard kind registered.
class CalcKinds : public ::testing::Test
{
protected:
    TbuDatabase db;
    TbuDataContainer *t = nullptr;
    // Numbers the calculated fields c1, c2 and so on, because many of them are added to the same
    // container within one test. Expected messages that start with "t.c" depend on this prefix.
    int next = 0;

    void SetUp() override
    {
        // The settings object outlives the fixture, so each test starts by putting the defaults
        // back.
        CalcFieldSettings() = TCalcFieldSettings();
        // Has to run before AddCalc, which finds a kind by its registered name.
        RegisterStdCalcFields(&db);
        t = db.CreateContainer(QStringLiteral("t"), QString());
        // The noteobjname kind reads link_name although its parameters do not mention it, so the
        // field must exist under exactly this name. The dollar sign in $oper_name makes
        // field_concat recognise a name that is not purely letters.
        for (const char *name : {"s1", "s2", "s3", "link_name", "$oper_name"})
            t->CreateField(QString::fromLatin1(name), fkData, ftuString);
        for (const char *name : {"i1", "i2"})
            t->CreateField(QString::fromLatin1(name), fkData, ftuInteger);
        for (const char *name : {"n1", "n2"})
            t->CreateField(QString::fromLatin1(name), fkData, ftuInt64);
        for (const char *name : {"f1", "f2"})
            t->CreateField(QString::fromLatin1(name), fkData, ftuFloat);
        for (const char *name : {"d1", "d2"})
            t->CreateField(QString::fromLatin1(name), fkData, ftuDate);
        // The date, date-time and time fields differ in more than their values: daterange without
        // a mode takes its output form from the type of its first field.
        t->CreateField(QStringLiteral("dt1"), fkData, ftuDateTime);
        t->CreateField(QStringLiteral("dt2"), fkData, ftuDateTime);
        t->CreateField(QStringLiteral("tm"), fkData, ftuTime);
        t->CreateField(QStringLiteral("b"), fkData, ftuBoolean);
        t->FieldByName(u"s1")->SetCaption(QStringLiteral("Фамилия"));

        TbuDataContainer *letters = db.CreateContainer(QStringLiteral("letters"), QString());
        letters->CreateField(QStringLiteral("ch"), fkData, ftuString);
        letters->CreateField(QStringLiteral("txt"), fkData, ftuString);
        // Rows a and c hold texts that differ in case alone, so that mcl has a duplicate to merge.
        // For "bacax" it finds Баланс, Абонент and абонент, finds nothing for x, drops the repeat
        // and returns "Абонент, Баланс".
        letters->AddRecord({QStringLiteral("a"), QStringLiteral("Абонент")});
        letters->AddRecord({QStringLiteral("b"), QStringLiteral("Баланс")});
        letters->AddRecord({QStringLiteral("c"), QStringLiteral("абонент")});

        TbuDataContainer *clients = db.CreateContainer(QStringLiteral("clients"), QString());
        // Plural and singular are separated by a bar. The noteobjname cases expect the singular
        // one, as in "Клиент: Иванов".
        clients->SetCaption(QStringLiteral("Клиенты|Клиент"));
        clients->CreateField(QStringLiteral("client_id"), fkData, ftuInteger, ffuPrimaryKey);
        clients->CreateField(QStringLiteral("code"), fkData, ftuString);
        clients->AddRecord({7, QStringLiteral("C-007")});
        TbuDataContainer *contracts = db.CreateContainer(QStringLiteral("client_contracts"), QString());
        contracts->CreateField(QStringLiteral("contract_id"), fkData, ftuInteger, ffuPrimaryKey);
        contracts->CreateField(QStringLiteral("client_id"), fkData, ftuInteger);
        contracts->AddRecord({70, 7});
        // Client 8 has no row, so a lookup that starts at group 701 reaches this contract and then
        // breaks at the last link.
        contracts->AddRecord({71, 8});
        TbuDataContainer *groups = db.CreateContainer(QStringLiteral("service_groups"), QString());
        groups->CreateField(QStringLiteral("service_group_id"), fkData, ftuInteger, ffuPrimaryKey);
        groups->CreateField(QStringLiteral("contract_id"), fkData, ftuInteger);
        groups->CreateField(QStringLiteral("name"), fkData, ftuString);
        // The one complete chain: group 700, contract 70, client 7, which gives "C-007\Интернет".
        groups->AddRecord({700, 70, QStringLiteral("Интернет")});
        groups->AddRecord({701, 71, QStringLiteral("Сирота")});
        // The null contract breaks the chain at its first link.
        groups->AddRecord({702, QVariant(), QStringLiteral("Без договора")});
    }
    // Callbacks set by a test can hold references to that test's local variables, so they must not
    // stay in the shared settings after it.
    void TearDown() override { CalcFieldSettings() = TCalcFieldSettings(); }

    // Stores the parameter string without parsing it, so a malformed string gets through here and
    // fails at Init(). The container takes ownership of the field; the returned pointer is
    // borrowed from it.
    TbuField *AddCalc(const char *Kind, const QString &Params, TbuDataType Type)
    {
        const TCalcFieldDefinition *def = db.FindCalcFieldDef(QString::fromLatin1(Kind));
        EXPECT_NE(def, nullptr) << Kind;
        std::unique_ptr<TbuCalcField> field = def->FieldClass(t, QStringLiteral("c%1").arg(++next), Type);
        field->SetCalcParams(Params);
        return t->AddCustomField(std::move(field));
    }

    // Fills the listed fields from text and then adds the record. With an empty list it yields a
    // record whose sources are unset, which the null checks rely on.
    TbuRecord Row(std::initializer_list<TValue> Values)
    {
        TbuRecord r = t->CreateRecord();
        for (const TValue &v : Values)
            t->FieldByName(QString::fromLatin1(v.Field))->SetAsString(r, QString::fromUtf8(v.Text));
        t->AddRecord(r);
        return r;
    }

    // Gives each case its own field and record, so no case sees parameters or values from another.
    // The fields pile up in the container until the test ends.
    void RunCases(std::initializer_list<TKindCase> Cases)
    {
        for (const TKindCase &c : Cases) {
            // All cases fail at the same source lines, so the trace is what tells which kind and
            // parameters were running.
            SCOPED_TRACE(testing::Message() << c.Kind << "{" << c.Params << "}");
            TbuField *field = AddCalc(c.Kind, QString::fromUtf8(c.Params), c.Type);
            TbuRecord r = Row(c.Values);
            if (!c.Expected)
                EXPECT_TRUE(field->IsNull(r)) << field->AsString(r).toStdString();
            else
                EXPECT_EQ(field->AsString(r), QString::fromUtf8(c.Expected));
        }
    }
};

} // namespace

// Variadic because the preprocessor splits arguments at commas inside braces too; __VA_ARGS__ puts
// the pieces back together as a single list.
#define CASES(...) RunCases({__VA_ARGS__})

// For timerange, 930 splits into 930 / 100 = 9 and 930 % 100 = 30, giving "09:30", while 5 gives
// "00:05" and text that is not a number counts as 0. For hminutes, 3725 is 1 * 3600 + 2 * 60 + 5,
// giving "1:02:05"; 65 gives "1:05", because the hour part is left out when it is zero.
TEST_F(CalcKinds, TextKinds)
{
    // The billdateperiod mode letters select the date (D), hours and minutes (S), time with
    // seconds (T) or both date and time (A). An unknown letter such as Q keeps the prefix and adds
    // no text after it. An ext_split part that the text does not have comes back as an empty
    // string.
    CASES(
        // personname: the full name leaves empty parts out, the short one takes initials.
        {"personname", "s1,s2,s3,L", ftuString, {{"s1", "Иванов"}, {"s2", "Иван"}}, "Иванов Иван"},
        {"personname", "s1,s2,s3,f", ftuString, {{"s1", "Иванов"}, {"s2", "Иван"}, {"s3", "Ильич"}}, "Иванов Иван Ильич"},
        {"personname", "s1,s2,s3", ftuString, {{"s1", "Иванов"}, {"s2", "Иван"}}, "Иванов И."},
        {"personname", "s1,s2,s3,x", ftuString, {{"s1", "Иванов"}, {"s2", "Иван"}, {"s3", "Ильич"}}, "Иванов И.И."},
        // range
        {"range", "i1,i2", ftuString, {{"i2", "5"}}, "-5"},
        {"range", "i1,i2", ftuString, {{"i1", "3"}}, "3-"},
        {"range", "i1,i2", ftuString, {{"i1", "3"}, {"i2", "5"}}, "3-5"},
        {"range", "i1,i2", ftuString, {}, ""},
        // billdateperiod: each bound only when not 0, formatted by the mode letter.
        {"billdateperiod", "d1,d2,D", ftuString, {{"d1", "01.02.2024"}, {"d2", "29.02.2024"}}, " с 01.02.2024 по 29.02.2024"},
        {"billdateperiod", "dt1,dt2,S", ftuString, {{"dt1", "01.02.2024 10:30:15"}}, " с 10:30"},
        {"billdateperiod", "dt1,dt2,T", ftuString, {{"dt2", "01.02.2024 10:30:15"}}, " по 10:30:15"},
        {"billdateperiod", "dt1,dt2,A", ftuString, {{"dt1", "01.02.2024 10:30:15"}}, " с 01.02.2024 10:30:15"},
        {"billdateperiod", "d1,d2,Q", ftuString, {{"d1", "01.02.2024"}}, " с "},
        // daterange: the open bounds count as none; the mode follows the begin field's type.
        {"daterange", "d1,d2,D,с , по ", ftuString, {{"d1", "01.02.2024"}, {"d2", "01.01.3000"}}, "с 01.02.2024"},
        {"daterange", "d1,d2,D,с , по ", ftuString, {{"d1", "01.01.1900"}, {"d2", "05.02.2024"}}, " по 05.02.2024"},
        {"daterange", "d1,d2,d,, - ", ftuString, {{"d1", "01.02.2024"}, {"d2", "05.02.2024"}}, "01.02.2024 - 05.02.2024"},
        {"daterange", "d1,d2", ftuString, {{"d1", "01.01.1900"}, {"d2", "01.01.3000"}}, ""},
        {"daterange", "dt1,dt2", ftuString, {{"dt1", "01.02.2024 08:00:00"}}, "01.02.2024 08:00:00"},
        {"daterange", "tm,dt2", ftuString, {{"tm", "08:15:00"}}, "08:15:00"},
        // timerange: hours times 100 plus minutes.
        {"timerange", "i1,i2", ftuString, {{"i1", "930"}, {"i2", "1805"}}, "09:30-18:05"},
        {"timerange", "s1,i2", ftuString, {{"s1", "утро"}, {"i2", "5"}}, "00:00-00:05"},
        // format
        {"format", "\"[%s] %s\",s1,i1", ftuString, {{"s1", "A"}, {"i1", "12"}}, "[A] 12"},
        {"format", "\" %s, \"\"%s\"\" \", s1 , s2", ftuString, {{"s1", "A"}, {"s2", "B"}}, " A, \"B\" "},
        {"format", "\"plain\"", ftuString, {}, ""},
        // field_concat: a null field drops its left and right texts; an empty item carries a comma.
        {"field_concat", "s1, <$oper_name>,, s3", ftuString, {{"s1", "Имя"}, {"$oper_name", "Оп"}, {"s3", "кВт"}}, "Имя <Оп>, кВт"},
        {"field_concat", "s1, <$oper_name>,, s3", ftuString, {{"s1", "Имя"}, {"s3", "кВт"}}, "Имя, кВт"},
        {"field_concat", "s1, <$oper_name>,, s3", ftuString, {{"$oper_name", "Оп"}}, " <Оп>"},
        {"field_concat", "s1, - ,nofield", ftuString, {{"s1", "X"}}, "X - nofield"},
        // hminutes
        {"hminutes", "i1", ftuString, {{"i1", "3725"}}, "1:02:05"},
        {"hminutes", "i1", ftuString, {{"i1", "65"}}, "1:05"},
        // ext_split: the default delimiter is ":".
        {"ext_split", "s1,1", ftuString, {{"s1", "sip:100"}}, "sip"},
        {"ext_split", "s1,2", ftuString, {{"s1", "sip:100"}}, "100"},
        {"ext_split", "s1,1", ftuString, {{"s1", "plain"}}, "plain"},
        {"ext_split", "s1,2", ftuString, {{"s1", "plain"}}, ""},
        {"ext_split", "s1,3", ftuString, {{"s1", "a:b"}}, ""},
        // isbaseunit
        {"isbaseunit", "s1,f1", ftuString, {}, ""},
        {"isbaseunit", "s1,f1", ftuString, {{"s1", "руб"}}, "да"},
        {"isbaseunit", "s1,f1", ftuString, {{"s1", "руб"}, {"f1", "1"}}, "да"},
        {"isbaseunit", "s1,f1", ftuString, {{"s1", "коп"}, {"f1", "0.01"}}, "нет"},
        // mcl: one result per distinct text, sorted without case.
        {"mcl", "s1,letters,ch,txt", ftuString, {{"s1", "bacax"}}, "Абонент, Баланс"},
        // append: the delimiter only between two texts.
        {"append", "s1,' / ',s2", ftuString, {}, ""},
        {"append", "s1,' / ',s2", ftuString, {{"s2", "B"}}, "B"},
        {"append", "s1, ' / ' ,s2", ftuString, {{"s1", "A"}, {"s2", "B"}}, "A / B"},
        {"append", "s1,   ,s2", ftuString, {{"s1", "A"}, {"s2", "B"}}, "AB"},
        // clientbysrvgroup: client code and group name; any missing link gives nothing.
        {"clientbysrvgroup", "i1", ftuString, {{"i1", "700"}}, "C-007\\Интернет"},
        {"clientbysrvgroup", "i1", ftuString, {{"i1", "701"}}, ""},
        {"clientbysrvgroup", "i1", ftuString, {{"i1", "702"}}, ""},
        {"clientbysrvgroup", "i1", ftuString, {{"i1", "0"}}, ""},
        // noteobjname: the linked kind's one-record caption and the value.
        {"noteobjname", "CLIENTS=s1,CONTACT_PERSONS=s2", ftuString, {{"link_name", "clients"}, {"s1", "Иванов"}}, "Клиент: Иванов"},
        {"noteobjname", "CLIENTS=s1,CONTACT_PERSONS=s2", ftuString, {{"link_name", "CONTACT_PERSONS"}, {"s2", "Пётр"}}, "CONTACT_PERSONS: Пётр"},
        {"noteobjname", "CLIENTS=s1,CONTACT_PERSONS=s2", ftuString, {{"link_name", "clients"}}, ""},
        {"noteobjname", "CLIENTS=s1", ftuString, {{"link_name", "other"}, {"s1", "x"}}, ""});
}

// For roundtime, 15.03.2024 is day 45366; the largest multiple of 7 not above it is 45360, which
// is 09.03.2024. With mode t the step is in minutes, so 13:47:10 drops to 13:30.
TEST_F(CalcKinds, DateAndNumberKinds)
{
    // In calculate, "f1,f2,i1,/,*" first divides the two rightmost operands, 10 / 4 = 2.5, and
    // then multiplies by 3 to get 7.5. A leading 2 with a trailing dot rounds to two decimals,
    // half to even: 0.125 becomes 0.12 and 0.375 becomes 0.38. A null operand counts as 0, so null
    // + 1.5 is 1.5 and a null divisor gives null. Dates take part as day numbers: 11 - (3 + 4) =
    // 4. In intoper a single null is also 0, hence -2 for null - 2.
    CASES(
        // roundtime: multiples of the step counted from day 0 (a Saturday here, not a Monday).
        {"roundtime", "dt1,d,7", ftuDateTime, {{"dt1", "15.03.2024 13:00:00"}}, "09.03.2024"},
        {"roundtime", "dt1,t,30", ftuDateTime, {{"dt1", "15.03.2024 13:47:10"}}, "15.03.2024 13:30:00"},
        {"roundtime", "dt1,T", ftuDateTime, {{"dt1", "15.03.2024 13:47:10"}}, "15.03.2024"}, // no step: whole days
        {"roundtime", "dt1,d,7", ftuDateTime, {}, nullptr},
        {"date", "dt1", ftuDate, {{"dt1", "15.03.2024 13:47:10"}}, "15.03.2024"},
        {"time", "dt1", ftuTime, {{"dt1", "15.03.2024 13:47:10"}}, "13:47:10"},
        // maxint: on equality the second.
        {"maxint", "i1,i2", ftuInteger, {{"i1", "3"}, {"i2", "9"}}, "9"},
        {"maxint", "i1,i2", ftuInteger, {{"i1", "-3"}, {"i2", "-9"}}, "-3"},
        {"maxint", "i1,i2", ftuInteger, {}, nullptr},
        {"coalesce", "s1,s2,s3", ftuString, {{"s2", "два"}, {"s3", "три"}}, "два"},
        {"coalesce", "s1,i1", ftuInteger, {{"s1", "42"}}, "42"},
        {"coalesce", "s1,s2", ftuString, {}, nullptr},
        {"not", "b", ftuBoolean, {{"b", "1"}}, "0"},
        {"not", "b", ftuBoolean, {}, nullptr},
        {"dup", "s1", ftuString, {{"s1", "копия"}}, "копия"},
        // calculate: operands from the right, operators from the left; a zero divisor is null.
        {"calculate", "f1,f2,i1,/,*", ftuFloat, {{"f1", "3"}, {"f2", "10"}, {"i1", "4"}}, "7.5"},
        {"calculate", "2,f1,f2,i1,/,*,.", ftuFloat, {{"f1", "1"}, {"f2", "1"}, {"i1", "8"}}, "0.12"},
        {"calculate", "2,f1,f2,i1,/,*,.", ftuFloat, {{"f1", "3"}, {"f2", "1"}, {"i1", "8"}}, "0.38"},
        {"calculate", "d1,i1,i2,+,-", ftuFloat, {{"d1", "10.01.1900"}, {"i1", "3"}, {"i2", "4"}}, "4"}, // day 11
        {"calculate", "f1,f2,/", ftuFloat, {{"f1", "3"}, {"f2", "0"}}, nullptr},
        {"calculate", "f1,f2,/", ftuFloat, {{"f1", "3"}}, nullptr},
        {"calculate", "f1,1.5,+", ftuFloat, {}, "1.5"},
        // intoper and floatoper: null only when both are null.
        {"intoper", "n1,n2,/", ftuInt64, {{"n1", "7"}, {"n2", "2"}}, "3"},
        {"intoper", "n1,n2,-", ftuInt64, {{"n2", "2"}}, "-2"},
        {"intoper", "n1,n2,%", ftuInt64, {{"n1", "7"}, {"n2", "2"}}, "0"},
        {"intoper", "n1,n2,+", ftuInt64, {}, nullptr},
        {"floatoper", "f1,f2,/", ftuFloat, {{"f1", "1"}, {"f2", "4"}}, "0.25"},
        {"floatoper", "f1,f2,*", ftuFloat, {{"f1", "1.5"}, {"f2", "4"}}, "6"});
}

TEST_F(CalcKinds, DupSharesTheSourceCellAndNotNegates)
{
    TbuField *dup = AddCalc("dup", QStringLiteral("i1"), ftuInteger);
    TbuRecord r = Row({{"i1", "5"}});
    // Compares addresses, not values: a dup that copied its source would still pass a text
    // comparison but not this one.
    EXPECT_EQ(dup->GetPValue(r), t->FieldByName(u"i1")->GetPValue(r));
}

TEST_F(CalcKinds, IntegerArithmeticFaultsRaiseTheKindsErrors)
{
    // Three fields over the same two sources let one record be tried with several operators.
    TbuField *div = AddCalc("intoper", QStringLiteral("n1,n2,/"), ftuInt64);
    TbuField *mul = AddCalc("intoper", QStringLiteral("n1,n2,*"), ftuInt64);
    TbuField *add = AddCalc("intoper", QStringLiteral("n1,n2,+"), ftuInt64);
    TbuRecord zero = Row({{"n1", "7"}, {"n2", "0"}});
    EXPECT_THROW(div->AsInt64(zero), EDivByZero);
    // The lowest 64-bit value divided or multiplied by -1 is 9223372036854775808, one more than
    // the type can hold. In C++ that signed overflow is undefined, so it has to be detected
    // without relying on the computed result.
    TbuRecord minByMinusOne = Row({{"n1", "-9223372036854775808"}, {"n2", "-1"}});
    EXPECT_THROW(div->AsInt64(minByMinusOne), EIntOverflow);
    EXPECT_THROW(mul->AsInt64(minByMinusOne), EIntOverflow);
    TbuRecord big = Row({{"n1", "9223372036854775807"}, {"n2", "1"}});
    EXPECT_THROW(add->AsInt64(big), EIntOverflow);
    // The largest value divided by 1 is still in range, so the overflow check must let it through.
    EXPECT_EQ(div->AsInt64(big), std::numeric_limits<qint64>::max());
    // The display text shows the error instead of a wrong number.
    EXPECT_EQ(div->AsDisplay(zero), QStringLiteral("Division by zero"));
}

// Each row must get through AddCalc and then fail in Init(), which is where the parameters are
// parsed.
TEST_F(CalcKinds, BadParametersAreRefusedWhenPrepared)
{
    struct TBad
    {
        const char *Kind;
        const char *Params;
        TbuDataType Type;
        // Compared as a prefix. For "t.c" the text breaks off before the field's running number,
        // which depends on the row's position in the table.
        const char *Message; // the start of the message
    };
    // For timerange the missing second parameter is looked up as a field with an empty name, hence
    // "t." with nothing after it. In calculate, "f1,+" has too few operands and "f1,f2,*,+" one
    // operator too many. A roundtime step of 0 is refused, although leaving the step out is
    // accepted and means whole days. In format the number of %s must equal the number of fields,
    // and %d or a lone % is refused.
    const TBad cases[] = {
        {"personname", "s1,s2", ftuString, "Item not found"},
        {"range", "s1", ftuString, "Item not found"},
        {"mcl", "s1,letters,ch", ftuString, "Item not found"},
        {"mcl", "s1,nosuch,ch,txt", ftuString, "Container \"nosuch\" not found"},
        {"append", "s1,'-'", ftuString, "Item not found"},
        {"timerange", "i1", ftuString, "Field \"t.\" not found"},
        {"hminutes", "nosuch", ftuString, "Field \"t.nosuch\" not found"},
        {"billdateperiod", "d1,d2,", ftuString, "t.c"},
        {"dup", "i1", ftuString, "t: i1 and c"},
        {"not", "s1", ftuBoolean, "t: s1 and c"},
        {"field_concat", "s1 x", ftuString, "error"},
        {"calculate", "f1,+", ftuFloat, "t.c"},
        {"calculate", "f1,f2,*,+", ftuFloat, "t.c"},
        {"calculate", "", ftuFloat, "t.c"},
        {"calculate", "f1,zz,+", ftuFloat, "'zz'"},
        {"intoper", "n1,n2", ftuInt64, "t.c"},
        {"roundtime", "dt1,d,0", ftuDateTime, "t.c"},
        {"roundtime", "dt1,,7", ftuDateTime, "t.c"},
        {"ext_split", "s1,one", ftuString, "'one'"},
        // The format takes exactly one text per field.
        {"format", "\"%s %s\",s1", ftuString, "t.c"},
        {"format", "\"%s\",s1,s2", ftuString, "t.c"},
        {"format", "\"%d\",i1", ftuString, "t.c"},
        {"format", "\"%s %\",s1", ftuString, "t.c"},
    };
    for (const TBad &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Kind << "{" << c.Params << "}");
        // The cast holds because AddCalc creates the object as a TbuCalcField and returns it
        // through the more general field pointer.
        auto *field = static_cast<TbuCalcField *>(AddCalc(c.Kind, QString::fromUtf8(c.Params), c.Type));
        try {
            field->Init();
            // Reached when Init() does not throw; it records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Message))) << e.Message().toStdString();
        }
        // After a failed Init() the field must still count as unprepared, or it could be read with
        // half-parsed parameters.
        EXPECT_FALSE(field->Initialized());
    }
}

TEST_F(CalcKinds, FormatFaultsAreConversionErrors)
{
    auto *field = static_cast<TbuCalcField *>(AddCalc("format", QStringLiteral("\"%s %s\",s1"), ftuString));
    // The table of bad parameters catches the base Exception and looks at the text; here the
    // concrete type is what counts.
    EXPECT_THROW(field->Init(), EConvertError);
}

TEST_F(CalcKinds, ExtSplitReadsItsDelimiterFromTheGlobalParameters)
{
    // Returns a delimiter for one code and an empty string for any other, and is installed before
    // the fields that ask for it exist.
    CalcFieldSettings().GlobalParamValue = [](const QString &ACode) {
        return ACode == QLatin1String("ext_delimiter") ? QStringLiteral("#") : QString();
    };
    TbuField *part1 = AddCalc("ext_split", QStringLiteral("s1,1"), ftuString);
    TbuField *part2 = AddCalc("ext_split", QStringLiteral("s1,2"), ftuString);
    // The colon no longer splits once "#" is configured. The first "#" ends part 1, "a:b", and
    // part 2 keeps everything after it, including the next delimiter: "c#d".
    TbuRecord r = Row({{"s1", "a:b#c#d"}});
    EXPECT_EQ(part1->AsString(r), QStringLiteral("a:b"));
    EXPECT_EQ(part2->AsString(r), QStringLiteral("c#d"));
}

TEST_F(CalcKinds, RegisteringTheStandardKindsTwiceIsRefused)
{
    // Adding or removing a kind in RegisterStdCalcFields changes this count, so the two must be
    // updated together.
    EXPECT_EQ(db.CalcFieldDefs().size(), 26u);
    // A repeated registration is rejected rather than replacing the definitions already there.
    EXPECT_THROW(RegisterStdCalcFields(&db), Exception);
}

TEST_F(CalcKinds, DurationFollowsTheDurationFormat)
{
    struct TDur
    {
        TDurationOutputFormat Format;
        const char *Fmt;
        const char *Seconds;
        const char *Display;
    };
    // In minutes, 125 is 2 * 60 + 5, giving "02:05". A negative value is formatted from its
    // magnitude with the sign in front, so -65 gives "-01:05". The letters work in either case,
    // and other text, the percent sign included, is copied as it is. With dofSecDiv60 the format
    // string is empty and 125 / 60 is shown with two decimals as 2.08.
    const TDur cases[] = {
        {dofSeconds, "SS", "125", "125"},
        {dofSeconds, "ss сек", "-5", "-5 сек"},
        {dofMinutes, "MM:SS", "125", "02:05"},
        {dofMinutes, "MM:SS", "-65", "-01:05"},
        {dofMinutes, "mm мин ss с (100%)", "61", "01 мин 01 с (100%)"},
        {dofHours, "HH:MM:SS", "3725", "01:02:05"},
        {dofHours, "HH:MM:SS", "-3725", "-01:02:05"},
        {dofSecDiv60, "", "125", "2.08"},
    };
    for (const TDur &c : cases) {
        SCOPED_TRACE(c.Fmt);
        CalcFieldSettings().DurationOutputFormat = c.Format;
        CalcFieldSettings().DurationFmt = QString::fromUtf8(c.Fmt);
        TbuField *field = AddCalc("duration", QStringLiteral("i1"), ftuInteger);
        // The field was requested as an integer but reports a float, which it needs because
        // dofSecDiv60 yields fractions.
        EXPECT_EQ(field->DataType(), ftuFloat);
        TbuRecord r = Row({{"i1", c.Seconds}});
        EXPECT_EQ(field->AsDisplay(r), QString::fromUtf8(c.Display));
        const double seconds = QString::fromUtf8(c.Seconds).toDouble();
        // The clock formats change the display alone; the numeric value stays in seconds except
        // under dofSecDiv60.
        EXPECT_DOUBLE_EQ(field->AsFloat(r), c.Format == dofSecDiv60 ? seconds / 60 : seconds);
        // A null source shows as empty text, unlike zero seconds, which TDurationCalc formats as
        // "0.00".
        EXPECT_EQ(field->AsDisplay(Row({})), QString());
    }
}

TEST_F(CalcKinds, DurationAndVolumeCaptionsNameTheUnitAndSortBySource)
{
    CalcFieldSettings().DurationOutputFormat = dofMinutes;
    TbuField *duration = AddCalc("duration", QStringLiteral("i1"), ftuFloat);
    duration->SetCaption(QStringLiteral("Длительность"));
    duration->SetHint(QStringLiteral("Разговор"));
    // Init() appends the unit, so caption and hint are set before it.
    static_cast<TbuCalcField *>(duration)->Init();
    EXPECT_EQ(duration->Caption(), QStringLiteral("Длительность, мм:сс"));
    EXPECT_EQ(duration->Hint(), QStringLiteral("Разговор, мм:сс"));
    // Prepared again after the settings change, the caption follows without piling up units.
    CalcFieldSettings().DurationOutputFormat = dofHours;
    static_cast<TbuCalcField *>(duration)->Init();
    EXPECT_EQ(duration->Caption(), QStringLiteral("Длительность, ч:мм:сс"));
    ASSERT_TRUE(bool(duration->OnCustomCompare()));
    TbuRecord a = Row({{"i1", "10"}});
    TbuRecord b = Row({{"i1", "20"}});
    int result = 0;
    // The comparer returns its answer through the third argument. Starting from 0, a comparer that
    // did nothing would fail the check; 10 against 20 seconds must give a negative result.
    duration->OnCustomCompare()(a, b, result);
    EXPECT_LT(result, 0);

    CalcFieldSettings().VolumeOutputFormat = vofGb;
    TbuField *volume = AddCalc("volume", QStringLiteral("f1"), ftuInteger);
    volume->SetCaption(QStringLiteral("Объём"));
    static_cast<TbuCalcField *>(volume)->Init();
    EXPECT_EQ(volume->Caption(), QStringLiteral("Объём, Гб"));
    // An unset hint stays empty instead of turning into a bare unit.
    EXPECT_EQ(volume->Hint(), QString());
}

TEST_F(CalcKinds, DurationExportFormats)
{
    // Neither Init() nor a record is needed here: both answers follow the settings at the moment
    // of the call, so one field serves all three formats.
    auto *duration = static_cast<TarDurationCalcField *>(AddCalc("duration", QStringLiteral("i1"), ftuFloat));
    CalcFieldSettings().DurationOutputFormat = dofSeconds;
    EXPECT_FALSE(duration->ExportAsDisplayed());
    EXPECT_EQ(duration->Format(), QStringLiteral("#,##0"));
    CalcFieldSettings().DurationOutputFormat = dofSecDiv60;
    EXPECT_FALSE(duration->ExportAsDisplayed());
    EXPECT_EQ(duration->Format(), QStringLiteral("#,##0.00"));
    // A clock value such as "02:05" is exported as its displayed text and so has no number format,
    // whereas plain seconds and decimal minutes go out as numbers with one.
    CalcFieldSettings().DurationOutputFormat = dofMinutes;
    EXPECT_TRUE(duration->ExportAsDisplayed());
    EXPECT_EQ(duration->Format(), QString());
}

// Runs without the fixture, since TDurationCalc needs neither a database nor a container.
TEST(DurationCalc, ZeroSecondsAreTheNumberZeroInEveryFormat)
{
    const TDurationCalc calc;
    for (TDurationOutputFormat f : {dofSeconds, dofMinutes, dofHours, dofSecDiv60})
        EXPECT_EQ(calc.FormatValue(0, f), QStringLiteral("0.00"));
    EXPECT_EQ(calc.FormatValue(3725, dofHours), QStringLiteral("01:02:05"));
    // The magnitude of the lowest qint64 does not fit in qint64, so it cannot be obtained by plain
    // negation. 9223372036854775808 seconds are 153722867280912930 minutes and 8 seconds.
    EXPECT_EQ(calc.FormatValue(std::numeric_limits<qint64>::min(), dofMinutes),
              QStringLiteral("-153722867280912930:08"));
}

TEST_F(CalcKinds, VolumeConvertsKilobytesToTheConfiguredUnit)
{
    struct TVol
    {
        TVolumeOutputFormat Format;
        // How many units make up the next larger one. It is applied once for megabytes and twice
        // for gigabytes, so 1048576 Kb / 1024 / 1024 = 1 Gb; for bytes it multiplies instead.
        int Coeff;
        const char *Kilobytes;
        double Expected;
    };
    const TVol cases[] = {
        {vofMb, 1024, "2048", 2},
        {vofKb, 1024, "2048", 2048},
        {vofBt, 1024, "2", 2048},
        {vofGb, 1024, "1048576", 1},
        {vofMb, 1000, "1234", 1.234},
        {vofMb, 0, "1536", 1.5},       // no coefficient configured: 1024
        {vofMb, 1024, "1", 0.001},     // 0.0009765625 to three decimals
        {vofGb, 1000, "2500", 0.002},  // 0.0025: half to even
    };
    for (const TVol &c : cases) {
        SCOPED_TRACE(c.Kilobytes);
        CalcFieldSettings().VolumeOutputFormat = c.Format;
        // Copied into a local and captured by value, because the callback stored in the settings
        // outlives this loop iteration.
        const int coeff = c.Coeff;
        CalcFieldSettings().GetVolumeCoeff = [coeff] { return coeff; };
        TbuField *field = AddCalc("volume", QStringLiteral("f1"), ftuFloat);
        TbuRecord r = Row({{"f1", c.Kilobytes}});
        EXPECT_DOUBLE_EQ(field->AsFloat(r), c.Expected);
    }
    CalcFieldSettings().VolumeOutputFormat = vofMb;
    CalcFieldSettings().GetVolumeCoeff = [] { return 1024; };
    TbuField *field = AddCalc("volume", QStringLiteral("f1"), ftuFloat);
    // The display drops unneeded decimals: 2 rather than 2.000.
    EXPECT_EQ(field->AsDisplay(Row({{"f1", "2048"}})), QStringLiteral("2"));
}

TEST_F(CalcKinds, ClientByServiceGroupLoadsItsContainersThroughTheSettings)
{
    QStringList asked;
    // Records each container name requested, so the size of the list shows when loading really
    // happens.
    CalcFieldSettings().LoadedContainer = [&asked](TbuDatabase *ADatabase, const QString &AName) {
        asked.append(AName);
        return ADatabase->GetContainer(AName);
    };
    TbuField *field = AddCalc("clientbysrvgroup", QStringLiteral("i1"), ftuString);
    EXPECT_EQ(field->AsString(Row({{"i1", "700"}})), QStringLiteral("C-007\\Интернет"));
    EXPECT_EQ(field->AsString(Row({{"i1", "700"}})), QStringLiteral("C-007\\Интернет"));
    // The iterators are built once after each preparation.
    EXPECT_EQ(asked.size(), 3);
    // Drops the prepared state, so the containers will have to be requested again when they are
    // next needed.
    static_cast<TbuCalcField *>(field)->Invalidate();
    // A key of -1 gives empty text before any container is requested, so the count stays at 3. The
    // next real key, 700, loads all three again and brings it to 6.
    EXPECT_EQ(field->AsString(Row({{"i1", "-1"}})), QString());
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(field->AsString(Row({{"i1", "700"}})), QStringLiteral("C-007\\Интернет"));
    EXPECT_EQ(asked.size(), 6);
}

TEST_F(CalcKinds, MultiCharLookupIsLocalizableWithItsResultField)
{
    // This hook is a separate global that the fixture's settings reset does not cover, so the test
    // saves it and puts it back itself.
    const auto hook = MultilanguageEnabledHook;
    MultilanguageEnabledHook = [] { return true; };
    TbuField *field = AddCalc("mcl", QStringLiteral("s1,letters,ch,txt"), ftuString);
    static_cast<TbuCalcField *>(field)->Init();
    EXPECT_FALSE(field->IsLocalizable());
    // The mcl field is not prepared again after this change; IsLocalizable() consults the result
    // field's options when it is called.
    db.GetContainer(QStringLiteral("letters"))->FieldByName(u"txt")->SetOptions(ffuLocalizable);
    EXPECT_TRUE(field->IsLocalizable());
    MultilanguageEnabledHook = hook;
}
