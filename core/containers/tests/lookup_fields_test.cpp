/*
 * Exercises fields whose value comes from somewhere else: lookups, which find a record of another
 * container by key, and calculated fields, which compute from other fields of the same record.
 * LookupSet only stores names; LookupUpdate or the first read resolves them, and the record found
 * can be kept in a pointer field of the reading record. A calculated field prepares itself on
 * first use, when it names its source fields, and then computes into a cell taken from a small
 * ring. Both calculated classes count their computations in gComputed, so a test that counts must
 * reset it first.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

using namespace bvxcont;

namespace {

// Clients point at tariffs through tariff_id; the lookup shows the tariff's name.
struct LookupFixture
{
    // The containers and fields below are plain pointers to objects the fixture does not free;
    // they are reached through this database and are of use only while it holds them.
    TbuDatabase db;
    TbuDataContainer *tariffs, *clients;
    TbuField *tId, *tName, *cId, *cTariff, *cRec;
    TbuLookupField *tariffName;

    LookupFixture()
    {
        tariffs = db.CreateContainer(QStringLiteral("tariffs"), QStringLiteral("t_tariffs"));
        tId = tariffs->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger, ffuPrimaryKey);
        tName = tariffs->CreateField(QStringLiteral("name"), fkData, ftuString);
        tName->SetCaption(QStringLiteral("Tariff"));
        clients = db.CreateContainer(QStringLiteral("clients"), QStringLiteral("t_clients"));
        cId = clients->CreateField(QStringLiteral("client_id"), fkData, ftuInteger, ffuPrimaryKey);
        cTariff = clients->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger);
        cRec = clients->CreateField(QStringLiteral("tariff_rec"), fkData, ftuPointer);
        // The cast is unchecked and relies on fkLookup making a TbuLookupField.
        tariffName = static_cast<TbuLookupField *>(
            clients->CreateField(QStringLiteral("tariff_name"), fkLookup, ftuString));
        // The last name is empty, so records found are not kept in the client. A test that wants
        // that calls LookupSet again with tariff_rec.
        tariffName->LookupSet(QStringLiteral("tariff_id"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"),
                              QStringLiteral("name"), QString());
        tariffs->AddRecord({1, QStringLiteral("Базовый")});
        tariffs->AddRecord({2, QStringLiteral("Безлимит")});
    }

    // Takes a variant so that a client can have no tariff (an empty variant) or one that does not
    // exist. The record is added to clients, so the caller must not destroy it.
    TbuRecord Client(int AId, const QVariant &ATariff)
    {
        TbuRecord r = clients->CreateRecord();
        cId->SetAsInteger(r, AId);
        cTariff->SetAsVariant(r, ATariff);
        clients->AddRecord(r);
        return r;
    }
};

} // namespace

TEST(LookupFields, ShowTheFieldOfTheRecordTheKeyPointsTo)
{
    LookupFixture f;
    TbuRecord a = f.Client(10, 2);
    TbuRecord b = f.Client(11, QVariant());
    TbuRecord c = f.Client(12, 7);
    EXPECT_EQ(f.tariffName->AsString(a), QStringLiteral("Безлимит"));
    EXPECT_TRUE(f.tariffName->IsResolved()); // the first read resolved the container's lookups
    EXPECT_EQ(f.tariffName->LookupContainer(), f.tariffs);
    // A missing key and a key without a record both read as null and not as an error: b has no
    // tariff, and the 7 of c matches neither 1 nor 2.
    EXPECT_TRUE(f.tariffName->IsNull(b));
    EXPECT_TRUE(f.tariffName->IsNull(c));
    // The lookup key is the primary key, so the container's key index is not there yet: the
    // record set is searched; with an index the index is.
    EXPECT_EQ(f.tariffName->LookupIndex(), f.tariffs->Records());
    f.tariffs->CreateIndex(QStringLiteral("tariff_id"));
    // Resolving again makes the field choose where it searches, so it now takes the new index
    // instead of the record set.
    f.tariffName->LookupUpdate();
    EXPECT_NE(f.tariffName->LookupIndex(), f.tariffs->Records());
    EXPECT_EQ(f.tariffName->AsString(a), QStringLiteral("Безлимит"));
    TbuRecord chosen = f.tariffs->Records()->At(0);
    // The lookup run backwards: the key of the chosen tariff, here 1, is written into the client's
    // key field. A null record clears that field.
    f.tariffName->CopyFromLookupRecord(c, chosen);
    EXPECT_EQ(f.cTariff->AsInteger(c), 1);
    f.tariffName->CopyFromLookupRecord(c, nullptr);
    EXPECT_TRUE(f.cTariff->IsNull(c));
    // The filter accepts tariff 2 only, which leaves one of the two records. Client a points at
    // that one, so its text can still be read.
    f.tariffName->SetLookupFilter([&](TbuRecord r, bool &accept) { accept = f.tId->AsInteger(r) == 2; });
    EXPECT_EQ(f.tariffName->LookupRecords()->RecordCount(), 1);
    EXPECT_EQ(f.tariffName->AsString(a), QStringLiteral("Безлимит"));
}

TEST(LookupFields, ResolutionErrors)
{
    LookupFixture f;
    // These extra fields supply the type pairs for the table: a date may be matched with a date
    // and time, but the integer tariff_id not with the float rate.
    TbuField *cDate = f.clients->CreateField(QStringLiteral("since"), fkData, ftuDate);
    TbuField *tStamp = f.tariffs->CreateField(QStringLiteral("stamp"), fkData, ftuDateTime);
    TbuField *tRate = f.tariffs->CreateField(QStringLiteral("rate"), fkData, ftuFloat);
    (void)cDate;
    (void)tStamp;
    (void)tRate;
    struct Case
    {
        const char *key, *container, *lookupKey, *result, *rec;
        const char *message; // null: resolves
    } cases[] = {
        {"", "tariffs", "tariff_id", "name", "",
         "CLIENTS.L: Lookup Error: Foreign key field(s) \"\" not fonund"},
        {"tariff_id", "nope", "tariff_id", "name", "", "CLIENTS.L: Lookup Error: Lookup container \"nope\" not found"},
        {"tariff_id", "tariffs", "", "name", "", "CLIENTS.L: Lookup Error: Lookup key field(s) \"\" not found"},
        {"tariff_id;client_id", "tariffs", "tariff_id", "name", "",
         "CLIENTS.L: Lookup Error: Key Fields Count <> Lookup Key Fields Count"},
        {"tariff_id", "tariffs", "rate", "name", "",
         "CLIENTS.L: Lookup Error: Key Fields and Lookup Key Fields Data Type not equal"},
        {"since", "tariffs", "stamp", "name", "", nullptr},
        {"tariff_id", "tariffs", "tariff_id", "nope", "",
         "CLIENTS.L: Lookup Error: Lookup result field \"nope\" not found"},
        {"tariff_id", "tariffs", "tariff_id", "tariff_id", "",
         "CLIENTS.L: Lookup Error: Lookup and result datatype not equal"},
        {"tariff_id", "tariffs", "tariff_id", "name", "nope",
         "CLIENTS.L: Lookup Error: Lookup rec field \"nope\" not found"},
        {"tariff_id", "tariffs", "tariff_id", "name", "client_id",
         "CLIENTS.L: Lookup Error: Lookup rec field \"client_id\" must be a Pointer Data Field"},
        {"tariff_id", "TARIFFS", "tariff_id", "name", "tariff_rec", nullptr},
    };
    // One field runs through all rows, so a row must not depend on what the one before left
    // behind. The row after the since/stamp pair checks this: its failure has to leave a
    // previously resolved field unresolved.
    auto *l = static_cast<TbuLookupField *>(f.clients->CreateField(QStringLiteral("l"), fkLookup, ftuString));
    for (const Case &k : cases) {
        l->LookupSet(QString::fromLatin1(k.key), QString::fromLatin1(k.container), QString::fromLatin1(k.lookupKey),
                     QString::fromLatin1(k.result), QString::fromLatin1(k.rec));
        // The last row resolves although it asks for TARIFFS, so the container name is matched
        // without regard to case. It also names a pointer data field as the record field, which
        // the row before it does not.
        if (!k.message) {
            EXPECT_NO_THROW(l->LookupUpdate()) << k.key;
            EXPECT_TRUE(l->IsResolved());
            continue;
        }
        try {
            l->LookupUpdate();
            // ADD_FAILURE records the error but does not leave the test, so the other rows still
            // run.
            ADD_FAILURE() << k.message;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.message));
        }
        EXPECT_FALSE(l->IsResolved());
    }
    l->LookupSet(QStringLiteral("nope"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"), QStringLiteral("name"),
                 QString());
    // An unknown key field raises an exception type of its own, unlike the empty key list in the
    // first row, which gets a lookup message.
    EXPECT_THROW(l->LookupUpdate(), EFieldNotFound);
}

TEST(LookupFields, CachedRecordNeverOutlivesItsRecord)
{
    LookupFixture f;
    // Naming tariff_rec turns the cache on: the first read of a client stores the tariff record it
    // found in that pointer field.
    f.tariffName->LookupSet(QStringLiteral("tariff_id"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"),
                            QStringLiteral("name"), QStringLiteral("tariff_rec"));
    TbuRecord a = f.Client(10, 2);
    TbuRecord b = f.Client(11, 1);
    EXPECT_EQ(f.tariffName->AsString(a), QStringLiteral("Безлимит"));
    TbuRecord cached = static_cast<TbuRecord>(f.cRec->AsPointer(a));
    // Fatal on purpose, as the lines below write through this pointer.
    ASSERT_NE(cached, nullptr);
    // The second read takes the cached record as it is, without a search.
    f.tName->SetAsString(cached, QStringLiteral("Changed"));
    // Clears the trace of the last search. If it is still null after the next read, that read did
    // not search.
    f.tariffs->Records()->ForgetLastLocated();
    EXPECT_EQ(f.tariffName->AsString(a), QStringLiteral("Changed"));
    EXPECT_EQ(f.tariffs->Records()->LastLocatedRecord(), nullptr);
    // This first read of b fills its own cache, which the checks after the deletion rely on.
    EXPECT_EQ(f.tariffName->AsString(b), QStringLiteral("Базовый"));

    // Deleting a tariff must clear the pointers to that record and no others: a loses its cache
    // while b, which points at tariff 1, keeps it.
    f.tariffs->DeleteRecord(cached);
    EXPECT_EQ(f.cRec->AsPointer(a), nullptr);
    EXPECT_NE(f.cRec->AsPointer(b), nullptr);
    // The key of a is still 2, but no such tariff exists any more, so a fresh search finds
    // nothing.
    EXPECT_TRUE(f.tariffName->IsNull(a));
    // A reload drops every cached record.
    f.tariffs->Clear();
    EXPECT_EQ(f.cRec->AsPointer(b), nullptr);
    f.tariffs->AddRecord({1, QStringLiteral("Новый")});
    // Key 1 now belongs to a different record. With its cache emptied, b finds the new one by key
    // and does not read the old address.
    EXPECT_EQ(f.tariffName->AsString(b), QStringLiteral("Новый"));
    // The lookup container going away leaves the field unresolved and the caches empty.
    f.db.Remove(f.tariffs);
    EXPECT_FALSE(f.tariffName->IsResolved());
    EXPECT_EQ(f.cRec->AsPointer(b), nullptr);
    // Once the container is gone its name no longer resolves, so a read throws where a mere
    // missing tariff would have read as null.
    EXPECT_THROW(f.tariffName->AsString(b), Exception);
}

TEST(LookupFields, RequiredIgnoredAndCopies)
{
    LookupFixture f;
    f.cTariff->SetOptions(f.cTariff->Options() | ffuRequired);
    // Whether a lookup is required follows from its key field, so the lookups are brought up to
    // date after that field's options change.
    f.clients->UpdateLookupFields();
    EXPECT_TRUE(f.tariffName->IsRequired());
    EXPECT_FALSE(f.tariffName->IsIgnored());
    // Ignoring the result field makes the lookup ignored as well, this time without an update call
    // in between.
    f.tName->SetOptions(f.tName->Options() | ffuIgnored);
    EXPECT_TRUE(f.tariffName->IsIgnored());
    std::unique_ptr<TbuDataContainer> clone = f.clients->CreateClone(QStringLiteral("clients2"), {}, QString());
    auto *copy = static_cast<TbuLookupField *>(clone->FieldByName(u"tariff_name"));
    EXPECT_TRUE(copy->IsResolved());
    EXPECT_EQ(copy->sLookupContainer(), QStringLiteral("tariffs"));
    // The copied lookup must be bound to the clone's own tariff_id; a pointer to the field of
    // clients would read a cell of the wrong container.
    EXPECT_EQ(copy->KeyFields()[0]->Container(), clone.get());
}

namespace {
int gComputed = 0;

// Adds up the integer fields named in its parameters, a comma-separated list.
class TSumField : public TbuIntegerCalcField
{
    BU_FIELD_CLASS(TSumField)
public:
    using TbuIntegerCalcField::TbuIntegerCalcField;
    // Runs before the first computation. Throwing leaves the field unprepared, so the next use
    // calls it again. The fields assigned here also decide when the result is null without
    // computing and when the field counts as ignored.
    void PrepareCalc() override
    {
        if (CalcParams() == QLatin1String("fail"))
            throw Exception(QStringLiteral("bad params"));
        AssignReferencedFields(FContainer->Fields()->MakeList(CalcParams(), u',', false));
    }
    qint32 ComputeTyped(TbuRecord R) override
    {
        ++gComputed;
        qint32 sum = 0;
        // A null source adds 0: with a = 1 and b null the sum is 1.
        for (TbuField *f : FReferencedFields)
            sum += f->AsInteger(R);
        return sum;
    }
};

// The text counterpart: its only source is fixed to the field named a, and it is computed even
// when that source is null, which gives a bare "#".
class TLabelField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TLabelField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override { AssignReferencedFields({FContainer->FieldByName(u"a")}); }
    QString ComputeTyped(TbuRecord R) override
    {
        ++gComputed;
        return QStringLiteral("#") + FReferencedFields[0]->AsString(R);
    }
};
} // namespace

TEST(CalcFields, NullRuleAndValueRing)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *a = c.CreateField(QStringLiteral("a"), fkData, ftuInteger);
    TbuField *b = c.CreateField(QStringLiteral("b"), fkData, ftuInteger);
    auto *sum = static_cast<TSumField *>(c.AddCustomField(std::make_unique<TSumField>(&c, QStringLiteral("sum"), ftuInteger)));
    sum->SetCalcParams(QStringLiteral("a,b"));
    auto *label = c.AddCustomField(std::make_unique<TLabelField>(&c, QStringLiteral("label"), ftuString));
    // The row has a value for each of the four fields; the last two are calculated, so they get
    // empty variants.
    TbuRecord r = c.AddRecord({QVariant(), QVariant(), QVariant(), QVariant()});
    gComputed = 0;
    EXPECT_TRUE(sum->IsNull(r));
    EXPECT_EQ(gComputed, 0); // all sources null: no computation
    EXPECT_EQ(label->AsString(r), QStringLiteral("#"));
    EXPECT_EQ(gComputed, 1); // a text kind computes anyway
    EXPECT_EQ(sum->ReferencedFieldCount(), 2);
    EXPECT_EQ(sum->ReferencedFields(1), b);

    // Ten reads stay valid together; the eleventh reuses the first cell.
    std::vector<void *> cells;
    for (int i = 0; i < 11; ++i) {
        a->SetAsInteger(r, i);
        cells.push_back(sum->GetPValue(r));
    }
    // The cell from the read with a = 1 still holds 1 after nine more reads. The eleventh, with a
    // = 10, writes into the first cell, so cells[0] now shows 10 and not its earlier 0. A caller
    // must therefore not keep a cell address across many reads.
    EXPECT_EQ(TphInteger::GetAsIs(cells[1]), 1);
    EXPECT_EQ(cells[10], cells[0]);
    EXPECT_EQ(TphInteger::GetAsIs(cells[0]), 10);
    EXPECT_NE(cells[9], cells[0]);
    // Sorting on a calculated field compares two live values.
    c.AddRecord({-5, 1, QVariant(), QVariant()});
    // The new record sums to -5 + 1 = -4 and the first one to 10, so the new one moves to the
    // front. This works only if both sums sit in different cells during a comparison.
    c.Records()->Sort(QStringLiteral("sum"), TbuAutoSortMode::asAscending);
    EXPECT_EQ(a->AsInteger(c.Records()->At(0)), -5);
}

TEST(CalcFields, AFailedPreparationIsTriedAgain)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    // An ignored field can still be a source, as the sum below reads its 1; it is needed for the
    // last part of the test.
    TbuField *a = c.CreateField(QStringLiteral("a"), fkData, ftuInteger, ffuIgnored);
    auto *sum = static_cast<TSumField *>(c.AddCustomField(std::make_unique<TSumField>(&c, QStringLiteral("sum"), ftuInteger)));
    sum->SetCalcParams(QStringLiteral("fail"));
    TbuRecord r = c.AddRecord({1, QVariant()});
    EXPECT_THROW(sum->AsInteger(r), Exception);
    EXPECT_FALSE(sum->Initialized());
    // The failure was not remembered as done, so an update of all calculated fields prepares again
    // and throws again.
    EXPECT_THROW(c.UpdateCalcFields(), Exception);
    sum->SetCalcParams(QStringLiteral("a"));
    EXPECT_EQ(sum->AsInteger(r), 1);
    EXPECT_TRUE(sum->Initialized());
    // Every source ignored: the calculated field is ignored too.
    EXPECT_TRUE(sum->IsIgnored());
    // Drops the preparation and with it the chosen sources, so the next read would start from
    // PrepareCalc.
    c.InvalidateCalcFields();
    EXPECT_FALSE(sum->Initialized());
    (void)a;
}
