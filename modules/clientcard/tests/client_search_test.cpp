// The query builder of the client search without a database: patterns, the range search of
// resources, the row limit, and the typed text kept out of the SQL text.
#include "bills/data/bills_card_hooks.h"
#include "clientcard/data/client_object_hooks.h"
#include "clientcard/data/client_search.h"
#include "clientcard/data/goto_object.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One typed text and the Mask expected for it. A null and an empty QString compare equal, so the
// QString() case accepts either.
struct PatternCase
{
    const char *name;
    const char *text;
    QString pattern;
};

// Plain text is upper-cased and wrapped in %. A typed * or ? becomes % or _ and turns the wrapping
// off, as does a trailing backslash, which is dropped. A typed % or _ is kept literal by putting
// character 1 before it: "50%" gives %50, character 1, the literal %, then the closing wildcard %.
TEST(ClientSearchPattern, TypedTextBecomesTheBoundPattern)
{
    const PatternCase cases[] = {
        {"wrapped", "ab", QStringLiteral("%AB%")},
        {"exact", "ab\\", QStringLiteral("AB")},
        {"star", "a*b", QStringLiteral("A%B")},
        {"percent is literal", "50%", QStringLiteral("%50") + QChar(1) + QStringLiteral("%%")},
        {"underscore is literal", "a_b", QStringLiteral("%A") + QChar(1) + QStringLiteral("_B%")},
        {"question mark", "a?c", QStringLiteral("A_C")},
        {"only a backslash", "\\", QString()},
        {"quote stays", "o'b", QStringLiteral("%O'B%")},
        {"backslash typed twice", "a\\\\b", QStringLiteral("%A\\B%")},
    };
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSearchHelper h;
        h.CheckSearchString(QString::fromUtf8(c.text), false);
        EXPECT_EQ(h.Mask, c.pattern);
    }
}

// A number followed by a dot is taken as an identifier when the second argument is true; 0 means
// no identifier. The one helper is reused on purpose: the second call must clear the 123 left by
// the first.
TEST(ClientSearchPattern, IdentifierSearchOnlyWithDebug)
{
    TSearchHelper h;
    h.CheckSearchString(QStringLiteral("123."), true);
    EXPECT_EQ(h.SearchByID, 123);
    h.CheckSearchString(QStringLiteral("123."), false);
    EXPECT_EQ(h.SearchByID, 0);
    h.CheckSearchString(QStringLiteral("abc."), true);
    EXPECT_EQ(h.SearchByID, 0);
}

// The row codes are compared as one string, so their order counts as well as their case: T and t,
// or S and s, are different codes.
TEST(ClientSearchKinds, CodesAndLookups)
{
    EXPECT_EQ(SearchRowCodes(), QStringLiteral("CEAMTSsNFRaBWwtc"));
    std::set<std::string> codes;
    for (const TSearchKindInfo &k : SearchKinds()) {
        // Left unset until the lookup succeeds, hence the ASSERT before it is compared.
        TbvxSearchFlags found;
        ASSERT_TRUE(SearchKindByObjCode(QString::fromLatin1(k.ObjCode), found)) << k.ObjCode;
        EXPECT_EQ(found, k.Kind);
        codes.insert(k.ObjCode);
    }
    // The set drops duplicates, so two kinds sharing a code would make it smaller than
    // SearchKindCount.
    EXPECT_EQ(codes.size(), size_t(SearchKindCount));
    TbvxSearchFlags kind;
    EXPECT_FALSE(SearchKindByObjCode(QStringLiteral("C"), kind)) << "codes compare exactly";
    EXPECT_FALSE(SearchKindByObjCode(QStringLiteral("zz"), kind));
}

// type and value are compared just for the cases with range true; in the others 0 and "" are
// fillers.
struct RangeCase
{
    const char *name;
    const char *text;
    bool range;
    char type;
    const char *value;
};

// Digits come back as typed, leading zero included: "0123456" stays "0123456" with type D. An
// address comes back as an SQL expression with the text between quotes, so a tail such as "') or
// (1=1" would end the literal early; it must be refused, like a wrong number of parts or an octet
// of 300.
TEST(ClientSearchWires, RangeSubQueryOnlyForDigitsOrAnAddress)
{
    const RangeCase cases[] = {
        {"digits", "0123456", true, 'D', "0123456"},
        {"address", "10.0.0.1", true, 'I', "ip_to_num('10.0.0.1')"},
        {"three parts", "10.0.0", false, 0, ""},
        {"five parts", "10.0.0.1.5", false, 0, ""},
        {"octet too big", "10.0.0.300", false, 0, ""},
        {"address with a tail", "10.0.0.1') or (1=1", false, 0, ""},
        {"digits and a letter", "123a", false, 0, ""},
        {"empty", "", false, 0, ""},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QChar type;
        QString value;
        ASSERT_EQ(WireRangeSearchValue(QString::fromUtf8(c.text), type, value), c.range);
        if (c.range) {
            EXPECT_EQ(type, QChar::fromLatin1(c.type));
            EXPECT_EQ(value, QString::fromUtf8(c.value));
        }
    }
}

// Makes a helper that may search just the given kinds. Owner keeps it alive, so the returned
// pointer is valid until Owner is reassigned; a second call with the same Owner destroys the
// earlier helper. Kinds is captured by value because the callback outlives this call.
TSearchHelper *Helper(std::unique_ptr<TSearchHelper> &Owner, std::set<TbvxSearchFlags> Kinds)
{
    Owner = std::make_unique<TSearchHelper>();
    Owner->OnCanAction = [Kinds](TbvxSearchFlags Kind) { return Kinds.count(Kind) > 0; };
    return Owner.get();
}

int Count(const QString &Text, const QString &What)
{
    return int(Text.count(What));
}

// CheckSearchString sets the pattern, CheckAll adds the sub-queries, and PrepareQuery settles the
// row limit and the placeholders left in the text. With a single sub-query there is neither a
// limit nor a rowscount variable.
TEST(ClientSearchQuery, OneKindIsNotLimitedSeveralShareTheLimit)
{
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Helper(owner, {sfClient});
    h->CheckSearchString(QStringLiteral("ab"), false);
    h->CheckAll(QStringLiteral("ab"), false);
    h->PrepareQuery();
    EXPECT_EQ(h->RowsCountUsage, 1);
    EXPECT_FALSE(h->Query.contains(QStringLiteral("limit")));
    EXPECT_FALSE(h->Query.contains(QStringLiteral("%RCR%")));
    EXPECT_EQ(h->BindVariables()->IndexOf(QStringLiteral("rowscount")), -1);

    h = Helper(owner, {sfClient, sfContract});
    h->CheckSearchString(QStringLiteral("ab"), false);
    h->CheckAll(QStringLiteral("ab"), false);
    h->PrepareQuery();
    EXPECT_EQ(h->ActionCount, 2);
    // ActionCount counts kinds, RowsCountUsage sub-queries: the client kind took one above, which
    // leaves three for contracts. Four sub-queries need three UNIONs, and each is limited to 250 -
    // 1 = 249 rows.
    EXPECT_EQ(h->RowsCountUsage, 4);
    EXPECT_EQ(Count(h->Query, QStringLiteral("\nUNION\n")), 3);
    EXPECT_EQ(Count(h->Query, QStringLiteral("limit (:rowscount - 1)")), 4);
    ASSERT_GE(h->BindVariables()->IndexOf(QStringLiteral("rowscount")), 0);
    EXPECT_EQ(h->BindVariables()->Values(QStringLiteral("rowscount"))->AsInt64(), 250);
    EXPECT_FALSE(h->Query.contains(u'@'));
}

// Without the postal right one of the three address variants is left out, so two sub-queries
// remain while the kind still counts as one action. The text is read straight after CheckAll, with
// no PrepareQuery.
TEST(ClientSearchQuery, AddressKindCountsOnceWithItsThreeVariants)
{
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Helper(owner, {sfAddress});
    h->Env.ViewPostalAddress = false;
    h->CheckAll(QStringLiteral("x"), false);
    EXPECT_EQ(h->ActionCount, 1);
    EXPECT_EQ(h->RowsCountUsage, 2);
    EXPECT_TRUE(h->Query.contains(QStringLiteral("'Р: '")));
    EXPECT_FALSE(h->Query.contains(QStringLiteral("'П: '")));
    EXPECT_TRUE(h->Query.contains(QStringLiteral("'Д: '")));
}

TEST(ClientSearchQuery, TypedTextAndFilterValuesStayOutOfTheText)
{
    // The closing backslash asks for an exact match, so Mask has no wildcards around it.
    const QString hostile = QStringLiteral("x' or 1=1; drop table clients; --\\");
    RegisterBillsCardHooks(); // every kind, the documents' too, as the programs have them
    std::unique_ptr<TSearchHelper> owner;
    std::set<TbvxSearchFlags> all;
    for (const TSearchKindInfo &k : SearchKinds())
        all.insert(k.Kind);
    TSearchHelper *h = Helper(owner, all);
    h->CheckSearchString(hostile, true);
    // The filters are set before CheckAll so that the sub-queries it builds can take them in;
    // their values 7 to 11 must arrive as bind variables.
    h->MakeFilterByGroupsDef(7, 0);
    h->MakeFilterByCompany(8, true);
    h->MakeFilterByClientState(9, true);
    h->MakeFilterByClientType(10, true);
    h->MakeFilterByKnownBuilding(11, true);
    h->CheckAll(hostile, true);
    h->PrepareQuery();
    EXPECT_EQ(h->ActionCount, SearchKindCount);
    // Mask is upper-cased, so "drop table" would reveal the raw text, while "1=1" has no letters
    // and would reveal either form.
    for (const QString *text : {&h->Query, &h->TempQuery}) {
        EXPECT_FALSE(text->contains(QStringLiteral("drop table")));
        EXPECT_FALSE(text->contains(QStringLiteral("1=1")));
    }
    EXPECT_EQ(h->BindVariables()->Values(QStringLiteral("search"))->AsWString(), h->Mask);
    for (const char *name : {"client_group_id", "company_info_id", "client_state_id", "client_type_id", "known_building_id"})
        EXPECT_GE(h->BindVariables()->IndexOf(QString::fromLatin1(name)), 0) << name;
    EXPECT_TRUE(h->Query.contains(QStringLiteral(":client_group_id")));
    EXPECT_TRUE(h->TempQuery.contains(QStringLiteral("clients_temp")));
}

TEST(ClientSearchQuery, ContractBySAndIdentifierConditions)
{
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Helper(owner, {sfContract});
    h->CheckSearchString(QStringLiteral("S123"), false);
    h->CheckAll(QStringLiteral(" S123"), false);
    // The @ is a placeholder still present here because PrepareQuery has not run; the limit test
    // checks that none is left afterwards.
    EXPECT_TRUE(h->Query.contains(QStringLiteral("'S'||cc.contract_id::text@")));

    // The documents' kind is there only with the bills' relations (a program with the bills).
    TClientObjectHooks &hooks = ClientObjectHooks();
    // The hooks are shared by the whole process and another test may already have registered the
    // bills, so they are copied, emptied and put back below. Keep fatal assertions out of the
    // stretch between, as an early return would skip the restore.
    const TClientObjectHooks kept = hooks;
    hooks.BillRelations.clear();
    h = Helper(owner, {sfClient, sfBill});
    // The true given here is what sets SearchByID to 123 and brings in the :id conditions;
    // CheckAll gets false.
    h->CheckSearchString(QStringLiteral("123."), true);
    h->CheckAll(QStringLiteral("123."), false);
    h->PrepareQuery();
    EXPECT_EQ(h->ActionCount, 1);
    EXPECT_FALSE(h->Query.contains(QStringLiteral("bills b"))) << h->Query.toStdString();
    EXPECT_TRUE(h->Query.contains(QStringLiteral("or c.client_id = :id)")));

    RegisterBillsCardHooks();
    h = Helper(owner, {sfClient, sfBill});
    h->CheckSearchString(QStringLiteral("123."), true);
    h->CheckAll(QStringLiteral("123."), false);
    h->PrepareQuery();
    // The query text is complete by now, so the hooks can be restored before the checks.
    hooks = kept;
    EXPECT_TRUE(h->Query.contains(QStringLiteral("or c.client_id = :id)")));
    EXPECT_TRUE(h->Query.contains(QStringLiteral("bills b, client_contracts bcc")));
    EXPECT_TRUE(h->Query.contains(QStringLiteral("or b.bill_id = :id)")));
    EXPECT_EQ(h->BindVariables()->Values(QStringLiteral("id"))->AsInt64(), 123);
}

// Without the right, both the name and the parameter sub-query carry the extra condition. "1234"
// is all digits, so the range sub-query joins them: 2 + 1 = 3.
TEST(ClientSearchQuery, PinCardsLeftOutWithoutTheRight)
{
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Helper(owner, {sfWire, sfWireParam});
    h->Env.ViewPinCodes = false;
    h->CheckAll(QStringLiteral("1234"), false);
    EXPECT_EQ(Count(h->Query, QStringLiteral("wt.can_gen_pincode = 0")), 2) << "name and parameter sub-queries";
    EXPECT_EQ(h->RowsCountUsage, 3) << "with the range sub-query of the digits";
}

// A request as text and its expected decoding; wantSpec and wantFlags are not looked at when
// decoded is false.
struct GoToDecodeCase
{
    const char *obj, *keyKind, *flags;
    bool decoded;
    TbvxObjectIdSpec wantSpec;
    TbvxGoToFlags wantFlags;
};

// The key kinds i, c and n select id, code and name, and both codes and key kinds are
// case-sensitive. A non-empty flag list adds gtfStrict for an id or a code: "i" with "d" gives
// strict plus double click, and "c" with the unknown "x" gives strict alone. For a name, strict
// has to be asked for with s.
TEST(GoToRequest, CodesKeyKindsAndFlags)
{
    const GoToDecodeCase cases[] = {
        {"cc", "", "", true, oisName, {}},
        {"cc", "i", "", true, oisId, {}}, // an empty flag list never makes the match exact
        {"cc", "i", "d", true, oisId, TbvxGoToFlags(gtfStrict) | gtfDblClick},
        {"cc", "n", "r", true, oisName, TbvxGoToFlags(gtfReselect)},
        {"cc", "n", "s,r,d", true, oisName, TbvxGoToFlags(gtfStrict) | gtfReselect | gtfDblClick},
        {"w", "c", "x", true, oisCode, TbvxGoToFlags(gtfStrict)},
        {"wwwu", "n", "sd", true, oisName, TbvxGoToFlags(gtfDblClick)}, // letters stand between commas
        {"CC", "n", "", false, oisName, {}},
        {"cc", "I", "", false, oisName, {}},
        {"", "n", "", false, oisName, {}},
    };
    for (const GoToDecodeCase &k : cases) {
        SCOPED_TRACE(std::string(k.obj) + "/" + k.keyKind + "/" + k.flags);
        TGoToObjRec rec;
        const bool ok = DecodeGoToRec({QString::fromLatin1(k.obj), QString::fromLatin1(k.keyKind), QString::fromLatin1(k.flags),
                                       QStringLiteral("x")},
                                      rec);
        ASSERT_EQ(ok, k.decoded);
        if (!ok)
            continue;
        EXPECT_EQ(rec.Spec, k.wantSpec);
        EXPECT_EQ(rec.flags, k.wantFlags);
    }
}

// Runs each search kind with each of the three key kinds, so a new kind is covered without
// touching the test.
TEST(GoToRequest, TheKeyNeverEntersTheText)
{
    const QString key = QStringLiteral("O'Brien; drop table clients --");
    RegisterBillsCardHooks(); // every kind, the documents' too, as the programs have them
    for (const TSearchKindInfo &k : SearchKinds())
        for (TbvxObjectIdSpec kind : {oisId, oisCode, oisName}) {
            TGoToObjRec rec;
            rec.Obj = k.Kind;
            rec.Spec = kind;
            rec.Id = key;
            TGoToQuery q;
            const bool built = BuildGoToQuery(rec, TSearchEnvironment(), TGoToFilters(), q);
            bool numeric = false;
            // Tells through its last argument whether the key column is numeric, which decides if
            // this key, not being a number, has to be refused.
            GoToKeyColumn(k.Kind, kind, 0, &numeric);
            SCOPED_TRACE(std::string(k.ObjCode) + " " + std::to_string(int(kind)));
            // A numeric identifier that is not a number is refused; any other key is bound.
            EXPECT_EQ(built, !numeric);
            // "Brien" has no quote in it, so it would be found even if the key had been put in
            // with its quote doubled.
            EXPECT_FALSE(q.Query.contains(QStringLiteral("Brien")));
            EXPECT_FALSE(q.TempQuery.contains(QStringLiteral("Brien")));
        }
    TGoToObjRec rec;
    rec.Obj = sfContract;
    rec.Spec = oisId;
    // The largest qint64 with blanks around it: the blanks must be dropped and the value bound as
    // a 64-bit integer, since a detour through double would round it.
    rec.Id = QStringLiteral(" 9223372036854775807 ");
    TGoToQuery q;
    ASSERT_TRUE(BuildGoToQuery(rec, TSearchEnvironment(), TGoToFilters(), q));
    EXPECT_EQ(q.Binds.BindVariables()->Values(QStringLiteral("goto_id"))->AsInt64(), Q_INT64_C(9223372036854775807));
    EXPECT_TRUE(q.Query.contains(QStringLiteral("cc.contract_id = :goto_id")));
}

} // namespace
