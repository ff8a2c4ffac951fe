/*
 * Exercises single fields of a TbuDataContainer: null rules, SQL text, options, defaults,
 * comparison, display text, copies, BLOB naming and a cell supplied by an event. A value lives in
 * a TbuRecord and the field is its accessor, so reads and writes take the record as an argument. A
 * test makes its container directly, through a fixture, or through a TbuDatabase, whose events can
 * supply defaults and display texts. Records made here with CreateRecord are not added to a
 * container, so the test that makes one also destroys it.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "base/xml_document.h"

#include <QDate>
#include <QLocale>

using namespace bvxcont;

namespace {
// Counts whole days from 30 December 1899, the zero of TDateTime, with no time part: that day
// gives 0 and Day(1900, 1, 1) gives 2.
TDateTime Day(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}
} // namespace

TEST(Fields, NullRulesAfterStores)
{
    PeopleFixture f;
    TbuRecord r = f.people->CreateRecord();
    // For this field an empty string is not a value of its own: storing it leaves the cell null,
    // as storing 0 does for the date below.
    f.name->SetAsString(r, QString());
    EXPECT_TRUE(f.name->IsNull(r));
    f.born->SetAsDateTime(r, 0);
    EXPECT_TRUE(f.born->IsNull(r));
    EXPECT_TRUE(f.name->HasOption(ffuZeroAsNull));
    EXPECT_FALSE(f.dept->HasOption(ffuZeroAsNull));
    // Without ffuZeroAsNull a stored 0 is real data, so department 0 stays distinct from no
    // department.
    f.dept->SetAsInteger(r, 0);
    EXPECT_FALSE(f.dept->IsNull(r));

    // The field is added while r is alive; r must remain a valid record, because it is destroyed
    // only at the end of the test.
    TbuField *level = f.people->CreateField(QStringLiteral("level"), fkCalc, ftuInteger); // no record reset
    (void)level;
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    // ffuDefaultAsNull folds the default into null when a value is stored: with a default of 5,
    // writing 5 leaves the cell null while writing 6 keeps 6.
    TbuField *n = c.CreateField(QStringLiteral("n"), fkData, ftuInteger, ffuDefaultAsNull);
    n->SetDefaultValue(5);
    TbuRecord rc = c.CreateRecord(rimNone);
    n->SetAsInteger(rc, 5);
    EXPECT_TRUE(n->IsNull(rc));
    n->SetAsInteger(rc, 6);
    EXPECT_EQ(n->AsInteger(rc), 6);
    c.DestroyRecord(rc);
    // A default value reaches new records.
    TbuField *d = c.CreateField(QStringLiteral("d"), fkData, ftuInteger);
    d->SetDefaultValue(42);
    TbuRecord rd = c.CreateRecord();
    EXPECT_EQ(d->AsInteger(rd), 42);
    c.DestroyRecord(rd);
    f.people->DestroyRecord(r);
}

TEST(Fields, SQLStringValue)
{
    // A German default locale would write 1,5 for one and a half. The numeric checks below
    // therefore hold only if the SQL text is built without consulting the process-wide locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *s = c.CreateField(QStringLiteral("s"), fkData, ftuString);
    TbuField *fl = c.CreateField(QStringLiteral("fl"), fkData, ftuFloat);
    TbuField *cur = c.CreateField(QStringLiteral("cur"), fkData, ftuCurrency);
    TbuField *b = c.CreateField(QStringLiteral("b"), fkData, ftuBoolean);
    TbuField *ch = c.CreateField(QStringLiteral("ch"), fkData, ftuChar);
    // This field and ptr both ask for the default in place of null, but only this one is given a
    // default. ptr covers the case where there is nothing to substitute.
    TbuField *dflt = c.CreateField(QStringLiteral("dflt"), fkData, ftuFloat, ffuNullAsDefault);
    TbuField *ptr = c.CreateField(QStringLiteral("ptr"), fkData, ftuPointer, ffuNullAsDefault);
    TbuField *dt = c.CreateField(QStringLiteral("dt"), fkData, ftuDate);
    dflt->SetDefaultValue(2.25);
    TbuRecord r = c.CreateRecord();
    EXPECT_EQ(s->SQLStringValue(r), QStringLiteral("null"));
    s->SetAsString(r, QStringLiteral("O'Brien"));
    // The inner quote is doubled, so it stays part of the text and does not end the literal.
    EXPECT_EQ(s->SQLStringValue(r), QStringLiteral("'O''Brien'"));
    // This is a string of length one that holds a NUL character, not an empty string, so it must
    // not come out as null. It is written as a function call because the character is not put
    // inside a quoted literal.
    s->SetAsString(r, QString(QChar(0)));
    EXPECT_EQ(s->SQLStringValue(r), QStringLiteral("chr(0)"));
    fl->SetAsFloat(r, 1.5);
    EXPECT_EQ(fl->SQLStringValue(r), QStringLiteral("1.5"));
    cur->SetAsFloat(r, -12.25);
    EXPECT_EQ(cur->SQLStringValue(r), QStringLiteral("-12.25"));
    b->SetAsBool(r, true);
    // A boolean goes out as a quoted digit, that is as text and not as a number.
    EXPECT_EQ(b->SQLStringValue(r), QStringLiteral("'1'"));
    ch->SetAsChar(r, QChar(u'x'));
    EXPECT_EQ(ch->SQLStringValue(r), QStringLiteral("'x'"));
    // dflt is never written in this test, so 2.25 can only come from its default.
    EXPECT_EQ(dflt->SQLStringValue(r), QStringLiteral("2.25"));
    EXPECT_FALSE(dflt->SQLIsNull(r));
    EXPECT_EQ(dflt->SQLValue(r).toDouble(), 2.25);
    EXPECT_TRUE(ptr->SQLIsNull(r)); // no default: null stays null
    dt->SetAsDateTime(r, Day(2024, 3, 5));
    // The format mask travels with the date, so the server reads it the same way whatever the
    // session's date format is.
    EXPECT_EQ(dt->SQLStringValue(r), QStringLiteral("to_date('05.03.2024', 'dd.mm.yyyy')"));
    // The process-wide locale was left alone.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    // The default locale is shared by the whole process, so it is set to C for the tests that
    // follow. EXPECT macros do not leave the test, so a failed check above still reaches this
    // line.
    QLocale::setDefault(QLocale::c());
    c.DestroyRecord(r);
}

TEST(Fields, RefNameRulesAndSQLNames)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    c.SetAlias(QStringLiteral("t"));
    TbuField *code = c.CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("CODE"));
    // The reference name is an expression and not a column, so nothing can be stored through it.
    // The field switches on both skip options by itself, though it is created with none.
    TbuField *expr = c.CreateField(QStringLiteral("total"), fkData, ftuFloat, {}, QStringLiteral("nvl(amount, 0)"));
    // An asterisk as the reference name stands for the field's own name.
    TbuField *same = c.CreateField(QStringLiteral("same"), fkData, ftuInteger, {}, QStringLiteral("*"));
    // A row identifier can be selected but not assigned, so this name also brings the update skip
    // option with it.
    TbuField *pseudo = c.CreateField(QStringLiteral("rid"), fkData, ftuString, {}, QStringLiteral("rowid"));
    // A name that already has a qualifier is still a plain column: the text is kept as given and
    // inserts are not skipped.
    TbuField *dotted = c.CreateField(QStringLiteral("other"), fkData, ftuString, {}, QStringLiteral("x.col"));
    EXPECT_EQ(code->SQLNameWithAlias(), QStringLiteral("t.CODE"));
    EXPECT_FALSE(code->HasOption(ffuSQLSkipInsert));
    EXPECT_EQ(expr->SQLNameWithAlias(), QStringLiteral("t.nvl(amount, 0) \"total\""));
    EXPECT_TRUE(expr->HasOption(ffuSQLSkipInsert));
    EXPECT_TRUE(expr->HasOption(ffuSQLSkipUpdate));
    EXPECT_EQ(same->RefName(), QStringLiteral("same"));
    EXPECT_TRUE(pseudo->HasOption(ffuSQLSkipUpdate));
    EXPECT_EQ(dotted->SQLName(), QStringLiteral("x.col"));
    EXPECT_FALSE(dotted->HasOption(ffuSQLSkipInsert));
}

TEST(Fields, IsInfiniteAtTheOpenBounds)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *d = c.CreateField(QStringLiteral("d"), fkData, ftuDate);
    TbuRecord r = c.CreateRecord();
    // Zero and the two bounds count as infinite, and the bounds themselves are included: 1 January
    // 1900 is infinite, while one day later is an ordinary date.
    const std::pair<TDateTime, bool> cases[] = {
        {0, true}, {Day(1900, 1, 1), true}, {Day(3000, 1, 1), true}, {Day(1900, 1, 2), false}};
    for (auto [value, expected] : cases) {
        d->SetAsDateTime(r, value);
        EXPECT_EQ(d->IsInfinite(r), expected) << value;
    }
    c.DestroyRecord(r);
}

TEST(Fields, UserDefaultIsAskedOnce)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    TbuField *n = c->CreateField(QStringLiteral("n"), fkData, ftuInteger);
    int asked = 0;
    // The handler counts its calls, which is how the test sees whether an answer came from the
    // event or was remembered from an earlier one.
    db.OnGetFieldDefaultValue = [&](TbuDataContainer *, TbuField *, QVariant &v) {
        ++asked;
        v = 11;
    };
    EXPECT_EQ(n->UserDefaultValue(), QVariant(11));
    EXPECT_EQ(n->UserDefaultValue(), QVariant(11));
    EXPECT_EQ(asked, 1);
    TbuRecord r = c->CreateRecord(rimUserDefault);
    EXPECT_EQ(n->AsInteger(r), 11);
    c->DestroyRecord(r);
    // Besides what its name says, this call drops the remembered user default, so the next read
    // asks the event again.
    c->InvalidateIgnored();
    n->UserDefaultValue();
    // One call came before the invalidation and one after it. The record created in between used
    // the remembered 11; had it asked again, the count would be 3.
    EXPECT_EQ(asked, 2);
}

// A record made for the user takes the user default, else the field's default, else stays null.
TEST(Fields, UserRecordTakesTheUserDefaultThenTheDefault)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    TbuField *user = c->CreateField(QStringLiteral("user"), fkData, ftuInteger);
    TbuField *both = c->CreateField(QStringLiteral("both"), fkData, ftuInteger);
    TbuField *plain = c->CreateField(QStringLiteral("plain"), fkData, ftuString);
    TbuField *none = c->CreateField(QStringLiteral("none"), fkData, ftuString);
    user->SetUserDefaultValue(3);
    // This field gets two different values, 4 and 5, so the check below can tell which of the two
    // defaults wins.
    both->SetDefaultValue(4);
    both->SetUserDefaultValue(5);
    plain->SetDefaultValue(QStringLiteral("p"));
    TbuRecord r = c->CreateRecord(rimUserDefault);
    EXPECT_EQ(user->AsInteger(r), 3);
    EXPECT_EQ(both->AsInteger(r), 5);
    EXPECT_EQ(plain->AsString(r), QStringLiteral("p"));
    EXPECT_TRUE(none->IsNull(r));
    c->DestroyRecord(r);
}

TEST(Fields, CompareAndSetAcrossTypes)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *i = c.CreateField(QStringLiteral("i"), fkData, ftuInteger);
    TbuField *s = c.CreateField(QStringLiteral("s"), fkData, ftuString);
    TbuRecord a = c.CreateRecord(), b = c.CreateRecord();
    s->SetAsString(b, QStringLiteral("7"));
    // The text "7" is converted to the integer 7 on the way in. The result tells whether the cell
    // changed, so repeating the same call returns false.
    EXPECT_TRUE(i->CompareAndSet(a, s, b));
    EXPECT_EQ(i->AsInteger(a), 7);
    EXPECT_FALSE(i->CompareAndSet(a, s, b));
    // A null source record changes nothing and is not an error: a still holds 7, as the swap below
    // shows.
    EXPECT_FALSE(i->CompareAndSet(a, s, nullptr));
    // Compare and IsEqual refuse two fields of different types, whereas CompareAndSet converts
    // between them.
    EXPECT_THROW(i->Compare(a, s, b), Exception);
    EXPECT_THROW(i->IsEqual(a, s, b), Exception);
    EXPECT_TRUE(i->IsEqual(a, a));
    EXPECT_FALSE(i->IsEqual(a, nullptr));
    // The integer of b was never written, so the swap carries null into a and 7 into b.
    i->SwapValues(a, b, i);
    EXPECT_TRUE(i->IsNull(a));
    EXPECT_EQ(i->AsInteger(b), 7);
    c.DestroyRecord(a);
    c.DestroyRecord(b);
}

TEST(Fields, OptionsSwitchHandlersAndCase)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *s = c.CreateField(QStringLiteral("s"), fkData, ftuString);
    TbuField *u = c.CreateField(QStringLiteral("u"), fkData, ftuInteger, ffuUnsigned);
    // The data type is still ftuInteger; the option alone selects another physical handler, the
    // one that reads the bits as unsigned.
    EXPECT_EQ(u->Phisical(), &TphUnsignedInteger::Instance());
    TbuRecord a = c.CreateRecord(), b = c.CreateRecord();
    s->SetAsString(a, QStringLiteral("item10"));
    s->SetAsString(b, QStringLiteral("item2"));
    // Compared as plain text, the first difference is "1" against "2", so item10 comes before
    // item2.
    EXPECT_LT(s->Compare(a, b), 0);
    s->SetOptions(s->Options() | ffuNumericCompare);
    // With numeric comparison the digits are read as the numbers 10 and 2, which turns the order
    // round.
    EXPECT_GT(s->Compare(a, b), 0);
    s->SetAsString(b, QStringLiteral("ITEM10"));
    // By default case is ignored, so item10 and ITEM10 compare as equal.
    EXPECT_EQ(s->Compare(a, b), 0);
    // A key must keep values apart that differ in case only, so adding this option also switches
    // on case-sensitive comparison.
    s->SetOptions(s->Options() | ffuPrimaryKey);
    EXPECT_NE(s->Compare(a, b), 0);
    EXPECT_TRUE(s->CompareOptions().testFlag(coCaseSensitive));
    // In 32 bits -1 has every bit set, which reads as 2^32 - 1 = 4294967295 when taken as
    // unsigned.
    u->SetAsInteger(a, -1);
    EXPECT_EQ(u->AsVariant(a).toLongLong(), 4294967295LL);
    c.DestroyRecord(a);
    c.DestroyRecord(b);
}

TEST(Fields, DisplayText)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    TbuField *addr = c->CreateField(QStringLiteral("addr"), fkData, ftuString);
    TbuField *own = c->CreateField(QStringLiteral("own"), fkData, ftuInteger);
    TbuField *fl = c->CreateField(QStringLiteral("fl"), fkData, ftuFloat);
    addr->SetSubType(QStringLiteral("address"));
    db.OnGetDisplayText = [](TbuField *, TbuRecord, QString &text, bool &handled) {
        text = QStringLiteral("formatted");
        handled = true;
    };
    // The handler receives the requested format as its last argument. When it throws,
    // GetDisplayText does not let the exception out but returns its message as the text.
    own->SetOnGetDisplayText([](TbuField *, TbuRecord, QString &value, const QString &fmt) {
        if (fmt == QLatin1String("boom"))
            throw Exception(QStringLiteral("no text"));
        value = QStringLiteral("own:") + fmt;
    });
    TbuRecord r = c->CreateRecord();
    EXPECT_EQ(addr->AsDisplay(r), QString()); // null: no event
    addr->SetAsString(r, QStringLiteral("raw"));
    EXPECT_EQ(addr->AsDisplay(r), QStringLiteral("formatted"));
    EXPECT_TRUE(addr->ExportAsDisplayed());
    // own was never written, yet its own handler still runs, unlike the database event for the
    // null address above.
    EXPECT_EQ(own->GetDisplayText(r, QStringLiteral("f")), QStringLiteral("own:f"));
    EXPECT_EQ(own->GetDisplayText(r, QStringLiteral("boom")), QStringLiteral("no text"));
    fl->SetAsFloat(r, 2.5);
    EXPECT_FALSE(fl->GetDisplayText(r, QString()).isEmpty());
    EXPECT_FALSE(fl->ExportAsDisplayed());

    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "field", QByteArray());
    // A setting in the field's XML node takes precedence: "0" turns off the export as displayed
    // that was true for addr a moment ago.
    el->AddChild(itElement, "export", QByteArray())->AddAttr("as_displayed", "0");
    addr->SetDOMNode(el);
    EXPECT_FALSE(addr->ExportAsDisplayed());
    c->DestroyRecord(r);
}

TEST(Fields, CopiesKeepSettingsAndLinkToTheirSource)
{
    TbuDataContainer a(nullptr, QStringLiteral("a"));
    TbuDataContainer b(nullptr, QStringLiteral("b"));
    TbuField *src = a.CreateField(QStringLiteral("n"), fkData, ftuInteger, ffuRequired, QStringLiteral("num"));
    src->SetCaption(QStringLiteral("Number"));
    src->SetDefaultValue(3);
    // The field owns its aggregate data, and that data points back at the field. A copy therefore
    // needs an object of its own whose Field() is the copy and not src, which is checked below.
    src->SetAggrData(std::make_unique<TbuAggregateData>(src));
    src->AggrData()->SetFunc(agfSum);
    // CreateCopy only builds the field for the target container; AddCustomField takes ownership
    // and returns the plain pointer used from here on.
    TbuField *copy = b.AddCustomField(src->CreateCopy(&b, QStringLiteral("n")));
    // A copy of a copy, back in the first container: RootField must follow the chain past the
    // middle field to src.
    TbuField *copy2 = a.AddCustomField(copy->CreateCopy(&a, QStringLiteral("n2")));
    EXPECT_NE(dynamic_cast<TbuDataField *>(copy), nullptr);
    EXPECT_EQ(copy->Caption(), QStringLiteral("Number"));
    EXPECT_EQ(copy->RefName(), QStringLiteral("num"));
    EXPECT_EQ(copy->DefaultValue(), QVariant(3));
    EXPECT_TRUE(copy->IsRequired());
    EXPECT_EQ(copy->AggrData()->Func(), agfSum);
    EXPECT_EQ(copy->AggrData()->Field(), copy);
    EXPECT_EQ(copy2->RootField(), src);
    EXPECT_TRUE(copy2->IsCompatibleWith(src));
    // An equal data type is not enough: x is an integer too, but a calculated field that was not
    // copied from src.
    EXPECT_FALSE(copy2->IsCompatibleWith(a.CreateField(QStringLiteral("x"), fkCalc, ftuInteger)));
}

TEST(Fields, BlobFieldNamesItsSourceOrSaysWhyNot)
{
    TbuDataContainer c(nullptr, QStringLiteral("docs"));
    auto blob = std::make_unique<TbuBlobField>(&c, QStringLiteral("body"), ftuBLOB);
    TbuBlobField *b = static_cast<TbuBlobField *>(c.AddCustomField(std::move(blob)));
    try {
        (void)b->TableName();
        // FAIL leaves the test at once, so the remaining checks run only if the exception was
        // thrown.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("docs.body: ошибка инициализации BLOB-поля, Имя таблицы не определено"));
    }
    c.SetRefName(QStringLiteral("t_docs"));
    EXPECT_EQ(b->TableName(), QStringLiteral("t_docs"));
    // The table name alone is not enough: the key name comes from the container's primary key
    // field, and there is none until the next line.
    EXPECT_THROW(b->KeyFieldName(), Exception);
    c.CreateField(QStringLiteral("doc_id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("doc_id"));
    EXPECT_EQ(b->KeyFieldName(), QStringLiteral("doc_id"));
    // The field was created without a reference name, so its own name serves as the column name.
    EXPECT_EQ(b->BlobFieldName(), QStringLiteral("body"));
    TbuRecord r = c.CreateRecord();
    // No key value: the stream is not read, and nothing is left in the cell.
    EXPECT_THROW(b->GetAsStream(r), Exception);
    EXPECT_TRUE(b->IsNull(r));
    c.DestroyRecord(r);
}

TEST(Fields, DataLookupFieldTakesItsCellFromTheEvent)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    auto *dl = static_cast<TbuDataLookupField *>(c.CreateField(QStringLiteral("dl"), fkDataLookup, ftuInteger));
    TbuField *n = c.CreateField(QStringLiteral("n"), fkData, ftuInteger);
    TbuRecord r = c.CreateRecord();
    n->SetAsInteger(r, 9);
    EXPECT_TRUE(dl->IsNull(r));
    // The handler returns the address of n's cell in the same record, so dl reads 9 without
    // storing anything itself. Before a handler is set the field reads as null.
    dl->SetOnGetPValue([n](TbuField *, TbuRecord rec) { return n->GetPValue(rec); });
    EXPECT_EQ(dl->AsInteger(r), 9);
    dl->SetDataType(ftuString);
    EXPECT_EQ(dl->DataType(), ftuString);
    c.DestroyRecord(r);
}
