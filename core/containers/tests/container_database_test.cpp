/*
 * Exercises the in-memory container database without a server: registering, finding, invalidating,
 * owning and listing containers, procedures and functions. Names are looked up without regard to
 * case; the Get calls throw when nothing matches, while the Find calls tried here return null.
 * Some containers are created by the database and some are built outside it and registered, so
 * several checks turn on who frees a container and when it leaves the list. A database opened with
 * its dictionary also describes its own containers and fields as records, and these must follow
 * each addition, clone and removal.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "containers/dictionary_containers.h"

using namespace bvxcont;

namespace {
// Calculated field used to test registration by kind name. Its parameter string is the name of one
// source field in the same container, and its value is twice that field's integer.
class TTwiceField : public TbuIntegerCalcField
{
    BU_FIELD_CLASS(TTwiceField)
public:
    using TbuIntegerCalcField::TbuIntegerCalcField;
    // The name is resolved to a field here, once, so ComputeTyped can use element 0 without a
    // lookup per record. ComputeTyped depends on this having run.
    void PrepareCalc() override { AssignReferencedFields({FContainer->FieldByName(CalcParams())}); }
    qint32 ComputeTyped(TbuRecord R) override { return 2 * FReferencedFields[0]->AsInteger(R); }
};
} // namespace

TEST(ContainerDatabase, ContainersByNameIgnoringCase)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("Tariff_Plans"), QStringLiteral("t_tariff_plans"));
    EXPECT_EQ(db.GetContainer(QStringLiteral("TARIFF_PLANS")), c);
    EXPECT_EQ(db.Containers(QStringLiteral("tariff_plans")), c);
    // The second argument of CreateContainer is a separate name with a lookup of its own, also
    // blind to case.
    EXPECT_EQ(db.FindContainerByRefName(QStringLiteral("T_TARIFF_PLANS")), c);
    EXPECT_EQ(db.FindContainer(QString()), nullptr);
    try {
        // GetContainer has to throw here; FAIL is reached only if it returns.
        db.GetContainer(QStringLiteral("tariffs"));
        FAIL();
    } catch (const EContainerNotFound &e) {
        // The message and ObjectName carry the name as the caller spelled it, so a failed lookup
        // can be traced to its source.
        EXPECT_EQ(e.Message(), QStringLiteral("Container \"tariffs\" not found"));
        EXPECT_EQ(e.ObjectName(), QStringLiteral("tariffs"));
    }
    EXPECT_EQ(db.Count(), 1);
    db.Remove(c);
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.FindContainer(QStringLiteral("tariff_plans")), nullptr);
}

TEST(ContainerDatabase, ProceduresAndFunctionsAreNotMistakenForEachOther)
{
    TbuDatabase db;
    TbuProcedure *p = db.CreateProcedure(QStringLiteral("start_job"), QStringLiteral("bvx_jobs.start_job"));
    // A function carries a result type besides its two names; a procedure has none.
    TbuFunction *f = db.CreateFunction(ftuInteger, QStringLiteral("use_ext_reg_call"), QStringLiteral("x.f"));
    EXPECT_EQ(db.GetProcedure(QStringLiteral("START_JOB")), p);
    EXPECT_EQ(db.GetFunction(QStringLiteral("Use_Ext_Reg_Call")), f);
    EXPECT_EQ(f->ResultDataType(), ftuInteger);
    try {
        // The name exists, but as a procedure, so asking for a function of that name must fail
        // with the function's own exception type.
        db.GetFunction(QStringLiteral("start_job"));
        FAIL();
    } catch (const EFunctionNotFound &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Function \"start_job\" not found"));
    }
    EXPECT_THROW(db.GetProcedure(QStringLiteral("use_ext_reg_call")), EProcedureNotFound);
    // Invalidating containers reaches procedures as well, counted once for this one call.
    db.InvalidateContainers();
    EXPECT_EQ(p->InvalidateCount(), 1);
    db.RemoveProcedure(p);
    EXPECT_EQ(db.FindProcedure(QStringLiteral("start_job")), nullptr);
    // Two were created and one removed. The one left is the function, so ProcedureCount covers
    // both sorts.
    EXPECT_EQ(db.ProcedureCount(), 1);
}

TEST(ContainerDatabase, CalculatedKindsAreRegisteredByName)
{
    TbuDatabase db;
    db.RegisterCalcField(QStringLiteral("twice"), &CalcFieldClassOf<TTwiceField>);
    try {
        // Differs from the first name only in case, so it counts as a duplicate.
        db.RegisterCalcField(QStringLiteral("Twice"), &CalcFieldClassOf<TTwiceField>);
        FAIL() << "a second kind of one name was registered";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Calculated field kind \"Twice\" is already registered"));
    }
    // The refused registration must not leave a second entry behind.
    EXPECT_EQ(db.CalcFieldDefs().size(), 1u);
    const TCalcFieldDefinition *def = db.FindCalcFieldDef(QStringLiteral("TWICE"));
    ASSERT_NE(def, nullptr);
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    TbuField *n = c->CreateField(QStringLiteral("n"), fkData, ftuInteger);
    // FieldClass is a factory: it returns a field the caller still owns, not yet part of the
    // container.
    std::unique_ptr<TbuCalcField> calc = def->FieldClass(c, QStringLiteral("n2"), ftuInteger);
    // The parameters are set before the field is handed over, because PrepareCalc reads the source
    // name from them.
    calc->SetCalcParams(QStringLiteral("n"));
    TbuField *n2 = c->AddCustomField(std::move(calc));
    // Values are given in field order: 21 for n and an empty variant for n2, which computes its
    // own. Reading n2 then gives 2 * 21 = 42.
    TbuRecord r = c->AddRecord({21, QVariant()});
    EXPECT_EQ(n2->AsInteger(r), 42);
    (void)n;
}

// Three containers with one record each show the three outcomes: a loaded one is emptied and
// marked, an idle one is only marked, and one created without a table name is left unmarked.
TEST(ContainerDatabase, InvalidateClearsLoadedContainersAndMarksThem)
{
    TbuDatabase db;
    TbuDataContainer *loaded = db.CreateContainer(QStringLiteral("loaded"), QStringLiteral("t1"));
    TbuDataContainer *idle = db.CreateContainer(QStringLiteral("idle"), QStringLiteral("t2"));
    TbuDataContainer *local = db.CreateContainer(QStringLiteral("local"), QString());
    for (TbuDataContainer *c : {loaded, idle, local}) {
        c->CreateField(QStringLiteral("n"), fkData, ftuInteger);
        c->AddRecord({1});
    }
    // The loaded flag is set by hand because there is no connection to load through. The other
    // flags are kept by or-ing it in.
    loaded->SetState(loaded->State() | csuExternalLoaded);
    db.Invalidate();
    EXPECT_EQ(loaded->Records()->RecordCount(), 0);
    EXPECT_TRUE(loaded->State().testFlag(csuNeedRefresh));
    EXPECT_FALSE(loaded->State().testFlag(csuExternalLoaded));
    // Its record was added locally rather than loaded, so it is kept, though the container is
    // still marked for refresh.
    EXPECT_EQ(idle->Records()->RecordCount(), 1);
    EXPECT_TRUE(idle->State().testFlag(csuNeedRefresh));
    EXPECT_FALSE(local->State().testFlag(csuNeedRefresh));
}

// Being listed in a database and being owned by it are separate: a container built with a database
// pointer is listed only, while Adopt lists it and takes ownership.
TEST(ContainerDatabase, OwnershipIsExplicit)
{
    auto mine = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("mine"));
    TbuDataContainer *kept = nullptr;
    {
        TbuDatabase db;
        kept = new TbuDataContainer(&db, QStringLiteral("kept")); // registered, not owned
        // Declared after db, so on an early exit the container is destroyed while the database it
        // is registered in still exists.
        std::unique_ptr<TbuDataContainer> keptOwner(kept);
        EXPECT_FALSE(db.IsOwned(kept));
        db.Adopt(std::move(mine));
        EXPECT_TRUE(db.IsOwned(db.GetContainer(QStringLiteral("mine"))));
        // The listed container and the adopted one both count.
        EXPECT_EQ(db.Count(), 2);
        keptOwner.reset(); // a container freed by its maker leaves the database
        EXPECT_EQ(db.Count(), 1);
    }
    // Taken out of a database that then goes, a container lives on by itself.
    auto outlive = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("outlive"));
    {
        TbuDatabase db;
        auto *listed = new TbuDataContainer(&db, QStringLiteral("listed"));
        // Frees the placeholder container made above and takes over the listed one, whose owner
        // now outlives db.
        outlive.reset(listed);
        listed->CreateField(QStringLiteral("n"), fkData, ftuInteger);
        EXPECT_TRUE(db.ExtractContainer(listed));
        EXPECT_EQ(listed->Database(), nullptr);
        // A second extraction finds nothing to take out and reports that by returning false.
        EXPECT_FALSE(db.ExtractContainer(listed));
    }
    // The database is gone by now. Adding a record and then freeing the container must not reach
    // back to it.
    outlive->AddRecord({1});
    outlive.reset();
}

TEST(ContainerDatabase, DictionaryFollowsContainersAndFields)
{
    // The second argument turns the dictionary on, which is what makes DictConts and DictFields
    // available.
    TbuDatabase db(nullptr, true);
    TbuDataContainer *conts = db.DictConts();
    TbuDataContainer *fields = db.DictFields();
    ASSERT_NE(conts, nullptr);
    EXPECT_EQ(conts->Records()->RecordCount(), 2); // the two dictionaries themselves
    // The dictionaries list themselves as containers, but their own fields are not listed.
    EXPECT_EQ(fields->Records()->RecordCount(), 0);

    TbuDataContainer *clients = db.CreateContainer(QStringLiteral("clients"), QStringLiteral("t_clients"));
    db.CreateContainer(QStringLiteral("memo"), QString());
    clients->CreateField(QStringLiteral("client_id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
    clients->CreateField(QStringLiteral("name"), fkData, ftuString);
    // The two dictionaries plus clients and memo make four. Only clients has fields, which gives
    // the two field rows.
    EXPECT_EQ(conts->Records()->RecordCount(), 4);
    EXPECT_EQ(fields->Records()->RecordCount(), 2);

    TbuField *cName = conts->FieldByName(u"name");
    TbuField *recs = conts->FieldByName(u"recs");
    TbuField *sql = conts->FieldByName(u"sql");
    TbuRecord row = nullptr;
    // The row is found before any client is added, and the same row is read again afterwards to
    // show that recs is not a stored copy.
    ASSERT_TRUE(conts->Records()->Locate(cName, QStringLiteral("clients"), row));
    EXPECT_EQ(recs->AsInteger(row), 0);
    clients->AddRecord({1, QStringLiteral("A")});
    EXPECT_EQ(recs->AsInteger(row), 1); // read from the live container
    EXPECT_EQ(conts->FieldByName(u"flds")->AsInteger(row), 2);
    // The sql column shows 1 for clients, which has a table name, and blank for memo, which has
    // none.
    EXPECT_EQ(sql->AsDisplay(row), QStringLiteral("1"));
    TbuRecord memoRow;
    ASSERT_TRUE(conts->Records()->Locate(cName, QStringLiteral("memo"), memoRow));
    EXPECT_EQ(sql->AsDisplay(memoRow), QString());

    TbuRecord fieldRow;
    // The first key is a path through the row's container to that container's name. A field name
    // alone could match fields of several containers.
    ASSERT_TRUE(fields->Records()->Locate(QStringLiteral("container.name;name"),
                                          Vals{QStringLiteral("clients"), QStringLiteral("client_id")}, fieldRow));
    EXPECT_EQ(fields->FieldByName(u"refname")->AsString(fieldRow), QStringLiteral("id"));

    // A clone hangs under its source container, and its fields under their source fields.
    std::unique_ptr<TbuDataContainer> clone = clients->CreateClone(QStringLiteral("clients_sel"), {}, QString());
    TbuRecord cloneRow;
    ASSERT_TRUE(conts->Records()->Locate(cName, QStringLiteral("clients_sel"), cloneRow));
    // The parent column holds the address of the source container itself, and the tree is linked
    // through the id key.
    EXPECT_EQ(conts->FieldByName(u"pid")->AsPointer(cloneRow), clients);
    EXPECT_EQ(conts->SelfRefKey(), QStringLiteral("id"));
    // Two fields of clients plus two of the clone. Freeing the clone takes its rows out again,
    // back to two.
    EXPECT_EQ(fields->Records()->RecordCount(), 4);
    clone.reset();
    EXPECT_EQ(fields->Records()->RecordCount(), 2);

    db.Remove(clients);
    // The clone is already gone, so removing clients leaves the two dictionaries and memo.
    EXPECT_EQ(conts->Records()->RecordCount(), 3);
    EXPECT_EQ(fields->Records()->RecordCount(), 0);
}

TEST(ContainerDatabase, ConnectionReachesEveryContainer)
{
    TbuDatabase db;
    TbuDataContainer *a = db.CreateContainer(QStringLiteral("a"), QString());
    // A made-up address, used only for comparison: the test checks that the pointer is passed on
    // and never calls through it.
    auto *fake = reinterpret_cast<TbuDBConnection *>(0x1000);
    db.SetDBConnection(fake);
    EXPECT_EQ(a->DBConnection(), fake);
    // A container created after the connection was set gets it too, not just those that existed at
    // the time.
    EXPECT_EQ(db.CreateContainer(QStringLiteral("b"), QString())->DBConnection(), fake);
    // Clears the made-up address before the database is destroyed.
    db.SetDBConnection(nullptr);
    EXPECT_EQ(a->DBConnection(), nullptr);
}
