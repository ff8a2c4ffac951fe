#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "cell_test_support.h"
#include "error_text.h"

#include <QBuffer>

using namespace bvxtest;

namespace {

class CountingVariable : public TbuBindVariable
{
public:
    using TbuBindVariable::TbuBindVariable;
    int changes = 0;

protected:
    void Changed() override { ++changes; }
};

class CountingList : public TbuBindVariables
{
protected:
    std::unique_ptr<TbuBindVariable> CreateItem(TbuDataType t, const QString &n, TbuBindType b) const override
    {
        return std::make_unique<CountingVariable>(t, n, b);
    }
};

}  // namespace

TEST(BindVariables, NamesAreNormalisedAndUnique)
{
    TbuBindVariables list;
    TbuBindVariable *id = list.Add(ftuInteger, QStringLiteral("Id"), btIn);
    EXPECT_EQ(id->BindName(), QStringLiteral("id"));
    EXPECT_EQ(id->Owner(), &list);
    for (const char *name : {"id", "ID", ":id", "::Id"})
        EXPECT_EQ(list.IndexOf(QString::fromLatin1(name)), 0) << name;
    EXPECT_EQ(list.IndexOf(QStringLiteral("idx")), -1);
    EXPECT_EQ(MessageOf([&] { list.Add(ftuString, QStringLiteral(":ID"), btOut); }), "Variable id already exists");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.At(1), EListError);
    EXPECT_THROW(list.Values(QStringLiteral("nope")), EListError);
    EXPECT_EQ(list.Values(QStringLiteral("ID")), id);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(BindVariables, ValuesGoThroughTheCellHandlers)
{
    CountingList list;
    auto *v = static_cast<CountingVariable *>(list.Add(QStringLiteral("amount"), QVariant::fromValue(Currency::FromRaw(15000))));
    EXPECT_EQ(v->DataType(), ftuCurrency);
    EXPECT_EQ(v->AsString(), QStringLiteral("1.5"));
    EXPECT_EQ(v->AsSQLValue(), QStringLiteral("1.5"));
    EXPECT_EQ(v->changes, 1);
    v->SetAsInteger(3);
    EXPECT_EQ(v->AsCurrency().Value, 30000);
    v->SetNull();
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(v->AsSQLValue(), QStringLiteral("null"));

    auto *s = static_cast<CountingVariable *>(list.Add(ftuString, QStringLiteral("name"), btIn));
    EXPECT_TRUE(s->IsNull());
    s->SetAsString(QStringLiteral("O'Neil"));
    EXPECT_EQ(s->AsSQLValue(), QStringLiteral("'O''Neil'"));
    EXPECT_THROW(s->SetAsStream(std::make_unique<QBuffer>()), EConvertError);  // not a large object
    EXPECT_THROW(s->AsStream(), EConvertError);
    EXPECT_EQ(s->AsString(), QStringLiteral("O'Neil"));

    auto *blob = static_cast<CountingVariable *>(list.Add(ftuBLOB, QStringLiteral("body"), btIn));
    blob->RecreateStream();
    EXPECT_EQ(blob->changes, 0);
    ASSERT_NE(blob->AsStream(), nullptr);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData("bytes");
    QBuffer *raw = buffer.get();
    blob->SetAsStream(std::move(buffer));
    EXPECT_EQ(blob->AsStream(), raw);
    EXPECT_EQ(blob->changes, 1);
    EXPECT_EQ(blob->AsSQLValue(), QStringLiteral("<blob>"));

    EXPECT_THROW(list.Add(QStringLiteral("bad"), QVariant(QByteArray("x"))), EConvertError);
    EXPECT_EQ(list.IndexOf(QStringLiteral("bad")), -1);
}

TEST(BindVariables, ComparisonConditions)
{
    TbuBindVariables list;
    EXPECT_EQ(list.BindValue(QStringLiteral("c.name"), bcoNotLike, QStringLiteral("Mask"), QStringLiteral("Ив%")),
              QStringLiteral("c.name not like :Mask escape chr(1)"));
    EXPECT_EQ(list.BindValue(QStringLiteral("c.name"), bcoLike, QStringLiteral("m2"), QStringLiteral("a")),
              QStringLiteral("c.name like :m2 escape chr(1)"));
    EXPECT_EQ(list.BindValue(QStringLiteral("c.id"), bcoNotEq, QStringLiteral("id"), 5), QStringLiteral("c.id <> :id"));
    EXPECT_EQ(list.BindValue(QStringLiteral("c.n"), bcoGtEq, QStringLiteral("n"), 1.5), QStringLiteral("c.n >= :n"));
    EXPECT_EQ(list.Values(QStringLiteral("mask"))->AsString(), QStringLiteral("Ив%"));
    EXPECT_EQ(list.Values(QStringLiteral("id"))->DataType(), ftuInteger);
    EXPECT_EQ(list.Values(QStringLiteral("n"))->DataType(), ftuFloat);
}

TEST(BindVariables, DateInStoredPeriod)
{
    TbuBindVariables list;
    EXPECT_EQ(list.BindBetween(QStringLiteral("d"), 0.0, QStringLiteral("beg_dt"), false, QStringLiteral("end_dt"), false),
              QStringLiteral("lnnvl(:d < beg_dt) and lnnvl(:d > end_dt)"));
    EXPECT_TRUE(list.Values(QStringLiteral("d"))->IsNull());
    const TDateTime day = TestDate(2024, 5, 1, 12, 0);
    EXPECT_EQ(list.BindBetween(QStringLiteral("d2"), day, QStringLiteral("b"), false, QStringLiteral("e"), false),
              QStringLiteral(":d2 between b and e"));
    EXPECT_DOUBLE_EQ(list.Values(QStringLiteral("d2"))->AsDatetime(), day);
    EXPECT_EQ(list.BindBetween(QStringLiteral("d3"), day, QStringLiteral("b"), false, QStringLiteral("e"), true),
              QStringLiteral("lnnvl(:d3 < b) and lnnvl(:d3 > e)"));
}

TEST(BindVariables, StoredDateInPeriod)
{
    TbuBindVariables list;
    EXPECT_EQ(list.BindBetween(QStringLiteral("f.dt"), false, QStringLiteral("dfrom"), 0.0, QStringLiteral("dto"), 0.0),
              QStringLiteral("f.dt between :dfrom and :dto"));
    EXPECT_EQ(list.Values(QStringLiteral("dfrom"))->AsString(), QStringLiteral("01.01.1900"));
    EXPECT_EQ(list.Values(QStringLiteral("dto"))->AsString(), QStringLiteral("01.01.3000"));
    EXPECT_EQ(list.BindBetween(QStringLiteral("f.dt"), true, QStringLiteral("a"), TestDate(2024, 1, 1), QStringLiteral("b"),
                               TestDate(2024, 1, 31)),
              QStringLiteral("(f.dt between :a and :b or f.dt is null)"));
    EXPECT_EQ(list.Values(QStringLiteral("a"))->AsString(), QStringLiteral("01.01.2024"));
    EXPECT_EQ(list.Values(QStringLiteral("b"))->AsString(), QStringLiteral("31.01.2024 23:59:59"));
    list.BindBetween(QStringLiteral("x"), false, QStringLiteral("c"), 0.0, QStringLiteral("d"), TestDate(2024, 1, 31, 10, 0));
    EXPECT_EQ(list.Values(QStringLiteral("d"))->AsString(), QStringLiteral("31.01.2024 10:00:00"));  // has a time: kept
}

TEST(BindVariables, PeriodsThatMeet)
{
    TbuBindVariables list;
    EXPECT_EQ(list.BindIntersection(QStringLiteral("beg"), false, QStringLiteral("fin"), true, QStringLiteral("f"), 0.0,
                                    QStringLiteral("t"), TestDate(2024, 2, 1)),
              QStringLiteral("lnnvl(fin < :f) and beg <= :t"));
    EXPECT_TRUE(list.Values(QStringLiteral("f"))->IsNull());
    EXPECT_EQ(list.Values(QStringLiteral("t"))->AsString(), QStringLiteral("01.02.2024 23:59:59"));

    TbuBindVariables other;
    EXPECT_EQ(other.BindIntersection(QStringLiteral("beg"), false, QStringLiteral("fin"), false, QStringLiteral("f"), 0.0,
                                     QStringLiteral("t"), 0.0),
              QStringLiteral("fin >= :f and beg <= :t"));
    EXPECT_EQ(other.Values(QStringLiteral("f"))->AsString(), QStringLiteral("01.01.1900"));
    EXPECT_EQ(other.Values(QStringLiteral("t"))->AsString(), QStringLiteral("01.01.3000"));

    TbuBindVariables open;
    EXPECT_EQ(open.BindIntersection(QStringLiteral("beg"), true, QStringLiteral("fin"), false, QStringLiteral("f"), 0.0,
                                    QStringLiteral("t"), 0.0),
              QStringLiteral("fin >= :f and lnnvl(beg > :t)"));
    EXPECT_TRUE(open.Values(QStringLiteral("t"))->IsNull());
}

TEST(BindScanner, FindsReferencesOutsideQuotesAndComments)
{
    const std::pair<QString, QStringList> rows[] = {
        {"select :a, :A, :b from t where x = :a", {"a", "b"}},
        {"begin :Result := f(:p1); end;", {"Result", "p1"}},
        {"x := 5", {}},
        {"where t = '10:30' and \"odd:col\" = :v", {"v"}},
        {"to_char(d, 'hh24:mi:ss') || :p", {"p"}},
        {"select a::int, :b::text, (:c)::date", {"b", "c"}},
        {"-- remember :x\nselect :y -- and :z", {"y"}},
        {"/* :x\n :w */ select :y /* unterminated :z", {"y"}},
        {"select 1 - :n", {"n"}},                   // a minus is not a comment
        {"values (:1, :2, :1)", {"1", "2"}},
        {"select :a#1, :b$_", {"a#1", "b$_"}},
        {"ends with :", {}},
    };
    for (const auto &[query, names] : rows)
        EXPECT_EQ(DistinctBindNames(query), names) << query.toStdString();

    const QString text = QStringLiteral("where id = :id_1 and n = :n");
    int pos = 1, len = 0;
    ASSERT_TRUE(FindBindVariable(text, pos, len));
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(len, 5);
    pos += len;
    ASSERT_TRUE(FindBindVariable(text, pos, len));
    EXPECT_EQ(text.mid(pos - 1, len), QStringLiteral(":n"));
    pos += len;
    EXPECT_FALSE(FindBindVariable(text, pos, len));
    EXPECT_EQ(pos, 0);
}

TEST(BindScanner, VariablesFromVariantArrays)
{
    TbuBindVariables list(QStringLiteral("select * from t where a = :a and b = :B and c = :a"), {1, QStringLiteral("x")});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0)->BindName(), QStringLiteral("a"));
    EXPECT_EQ(list.At(1)->BindName(), QStringLiteral("b"));
    EXPECT_EQ(list.At(1)->AsString(), QStringLiteral("x"));
    // Numbered references take the value of their number, in whatever order the text has them.
    TbuBindVariables numbered(QStringLiteral("select :3, :1 where x = :2 or y = :3"), {10, 20, 30});
    ASSERT_EQ(numbered.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(numbered.At(i)->BindName(), QString::number(i + 1));
        EXPECT_EQ(numbered.At(i)->AsInteger(), 10 * (i + 1));
    }
    // A number written with a leading zero is a name, and so is every reference beside a name.
    TbuBindVariables zero(QStringLiteral("values (:2, :01)"), {1, 2});
    EXPECT_EQ(zero.At(0)->BindName(), QStringLiteral("2"));
    EXPECT_EQ(zero.At(1)->BindName(), QStringLiteral("01"));
    TbuBindVariables mixed(QStringLiteral(":b, :1, :a"), {1, 2, 3});
    EXPECT_EQ(mixed.At(0)->BindName(), QStringLiteral("b"));
    EXPECT_EQ(mixed.At(2)->BindName(), QStringLiteral("a"));
    TbuBindVariables fewer(QStringLiteral(":a, :b"), {1});
    EXPECT_EQ(fewer.Count(), 1);
    EXPECT_THROW(TbuBindVariables(QStringLiteral(":a"), QVariantList({1, 2})), EListError);
}

TEST(BindValueList, Parsing)
{
    const std::pair<QString, QStringList> rows[] = {
        {"1;'a;b';NULL;'it''s'", {"1", "a;b", "", "it's"}},
        {"", {}},
        {"a;", {"a"}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"'NULL';null", {"NULL", ""}},
        {" x ; y", {" x ", " y"}},
        {"'", {"'"}},
        {"''", {""}},
        {"'a'b'", {"a'b"}},
    };
    for (const auto &[text, values] : rows)
        EXPECT_EQ(ParseBindValueList(text), values) << text.toStdString();
}

TEST(BindValueList, VariablesFromValueLists)
{
    EXPECT_EQ(BindVariablesFromValueList(QStringLiteral(":a"), QString()), nullptr);
    auto list = BindVariablesFromValueList(QStringLiteral("call p(:Id, :name, :id)"), QStringLiteral("5;'Иванов; Пётр';x"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);  // extra values are ignored
    EXPECT_EQ(list->At(0)->BindName(), QStringLiteral("id"));
    EXPECT_EQ(list->At(0)->DataType(), ftuString);
    EXPECT_EQ(list->At(0)->AsString(), QStringLiteral("5"));
    EXPECT_EQ(list->At(1)->AsString(), QStringLiteral("Иванов; Пётр"));
    EXPECT_THROW(BindVariablesFromValueList(QStringLiteral(":a, :b"), QStringLiteral("1")), EListError);
}

TEST(SubstVariables, ReplacementsInListOrder)
{
    TbuSubstVariables subst;
    EXPECT_EQ(subst.Add(QStringLiteral("%a%"), QStringLiteral("x")), 0);
    EXPECT_EQ(subst.Add(QStringLiteral("x"), QStringLiteral("y")), 1);
    EXPECT_EQ(subst.Apply(QStringLiteral("%a% and %A% and x")), QStringLiteral("y and %A% and y"));

    TbuSubstVariables grow;
    grow.Add(QStringLiteral("a"), QStringLiteral("aa"));  // inserted text is not scanned again
    EXPECT_EQ(grow.Apply(QStringLiteral("a-a")), QStringLiteral("aa-aa"));
    grow.Add(QString(), QStringLiteral("!"));  // an empty name replaces nothing
    EXPECT_EQ(grow.Apply(QStringLiteral("b")), QStringLiteral("b"));

    TbuSubstVariables s;
    s.Add(QStringLiteral("%t%"), QStringLiteral("one"));
    s.Add(QStringLiteral("%t%"), QStringLiteral("two"));
    EXPECT_EQ(s.IndexOf(QStringLiteral("%t%")), 0);
    EXPECT_EQ(s.IndexOf(QStringLiteral("%T%")), -1);
    s.SetValue(QStringLiteral("%t%"), QStringLiteral("three"));
    EXPECT_EQ(s.Items(0).Value, QStringLiteral("three"));
    EXPECT_EQ(s.Items(1).Value, QStringLiteral("two"));
    s.SetValue(QStringLiteral("%new%"), QStringLiteral("v"));
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Value(QStringLiteral("%new%")), QStringLiteral("v"));
    EXPECT_EQ(MessageOf([&] { s.Value(QStringLiteral("%z%")); }), "Item %z% not found");
    EXPECT_THROW(s.Value(QStringLiteral("%z%")), EListError);
    EXPECT_THROW(s.Items(3), EListError);
    EXPECT_THROW(s.SetItems(-1, {}), EListError);
    s.SetItems(2, {QStringLiteral("%q%"), QStringLiteral("w")});
    EXPECT_EQ(s.Apply(QStringLiteral("%q%%t%")), QStringLiteral("wthree"));
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}
