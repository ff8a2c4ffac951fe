// The accessor views of the typed bindings and the binding bases' cleanup when an Init fails.
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "containers/binding_fields.h"
#include "containers/container_database.h"

namespace {

// Tries to bind a fresh TView to AField and returns the mismatch text, or an empty string when the
// binding is accepted. Other exception types are not caught and fail the calling test.
template <class TView>
QString BindError(TbuField *AField)
{
    TView view;
    try {
        view.Bind(AField);
    } catch (const EBindingMismatch &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(BindingFields, ViewsReadAndWriteThroughTheEngineField)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("clients"), QString());
    c->CreateField(QStringLiteral("client_id"), fkData, ftuInteger);
    c->CreateField(QStringLiteral("since"), fkData, ftuDate);
    c->CreateField(QStringLiteral("code"), fkData, ftuString);

    TbuIntegerDataField id;
    TbuDatetimeDataField since;
    TbuStringDataField code;
    BindContainerField(id, c, QStringLiteral("client_id"));
    BindContainerField(since, c, QStringLiteral("since"));
    // Bound in upper case although the field was created as "code": the lookup ignores case, and
    // Name() below gives the field's own spelling.
    BindContainerField(code, c, QStringLiteral("CODE"));
    EXPECT_EQ(id.Field(), c->FieldByName(u"client_id"));
    EXPECT_EQ(code.Name(), QStringLiteral("code"));

    TbuRecord r = c->CreateRecord();
    // A new record starts with null cells, so the later SetNull check returns to this state.
    EXPECT_TRUE(id.IsNull(r));
    id.SetAsInteger(r, 42);
    code.SetAsString(r, QStringLiteral("A-1"));
    since.SetAsDateTime(r, 45000.0);
    EXPECT_EQ(id.GetAsInteger(r), 42);
    // The arrow reaches the engine field behind the view, which shows that the typed setter wrote
    // to the field's own cell.
    EXPECT_EQ(id->AsString(r), QStringLiteral("42"));
    EXPECT_EQ(code.GetAsString(r), QStringLiteral("A-1"));
    EXPECT_EQ(since.GetAsDateTime(r), 45000.0);
    // An integer member holds an id of any size.
    const qint64 big = qint64(1) << 40;
    id.SetAsInteger(r, big);
    EXPECT_EQ(id.GetAsInteger(r), big);
    EXPECT_EQ(id->AsString(r), QStringLiteral("1099511627776"));
    id.SetNull(r);
    EXPECT_TRUE(id.IsNull(r));
    TbuDataField *asField = id; // passes where a field is wanted
    EXPECT_EQ(asField, c->FieldByName(u"client_id"));
    // The record is destroyed by the test itself, while its container still exists.
    c->DestroyRecord(r);

    EXPECT_THROW(BindContainerField(id, c, QStringLiteral("nope")), EFieldNotFound);
}

// Checks which pairs of field and view are accepted, then the exact text or mere presence of the
// refusal. Kind (data, lookup, calculated) and data type are tested separately, since either alone
// is enough to refuse a binding.
TEST(BindingFields, KindAndTypeAreCheckedAtBind)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    TbuField *n = c->CreateField(QStringLiteral("n"), fkData, ftuInteger);
    TbuField *d = c->CreateField(QStringLiteral("d"), fkData, ftuDateTime);
    TbuField *t = c->CreateField(QStringLiteral("t"), fkData, ftuTime);
    TbuField *l = c->CreateField(QStringLiteral("l"), fkLookup, ftuString);
    TbuField *k = c->CreateField(QStringLiteral("k"), fkCalc, ftuString);
    TbuField *b = c->CreateField(QStringLiteral("b"), fkData, ftuBLOB);

    EXPECT_EQ(BindError<TbuIntegerDataField>(n), QString());
    EXPECT_EQ(BindError<TbuDatetimeDataField>(d), QString());
    // One date-time view serves ftuDateTime and ftuTime here, and ftuDate in the test above.
    EXPECT_EQ(BindError<TbuDatetimeDataField>(t), QString());
    EXPECT_EQ(BindError<TbuStringLookupField>(l), QString());
    // The view without Data or Lookup in its name accepts a calculated field.
    EXPECT_EQ(BindError<TbuStringField>(k), QString());
    EXPECT_EQ(BindError<TbuVariantDataField>(b), QString());

    // Here the type agrees and only the kind differs; the message names both sides in full, with
    // the field qualified by its container.
    EXPECT_EQ(BindError<TbuStringDataField>(l),
              QStringLiteral("Binding of field \"c.l\": the field is a lookup field of type string, the binding "
                             "TbuStringDataField expects a data field of type string"));
    EXPECT_EQ(BindError<TbuStringLookupField>(k),
              QStringLiteral("Binding of field \"c.k\": the field is a calculated field of type string, the binding "
                             "TbuStringLookupField expects a lookup field of type string"));
    // The opposite case: the kind agrees and the type differs.
    EXPECT_EQ(BindError<TbuStringDataField>(n),
              QStringLiteral("Binding of field \"c.n\": the field is a data field of type integer, the binding "
                             "TbuStringDataField expects a data field of type string"));
    // No widening takes place: an integer field is refused by the 64-bit view even though its
    // values would fit.
    EXPECT_FALSE(BindError<TbuInt64DataField>(n).isEmpty());
    EXPECT_FALSE(BindError<TbuIntegerField>(n).isEmpty());
    // A variant view is loose about the type but not about the kind, so a BLOB data field still
    // fails as a lookup.
    EXPECT_FALSE(BindError<TbuVariantLookupField>(b).isEmpty());
}

TEST(BindingFields, ParametersByName)
{
    TbuDatabase db;
    TbuProcedure *p = db.CreateProcedure(QStringLiteral("make_bill"), QString());
    TbuProcParam *a = p->CreateParam(QStringLiteral("a_client_id"), ftuInteger, btIn);
    TbuFunction *f = db.CreateFunction(ftuBoolean, QStringLiteral("use_ext_reg_call"), QString());

    EXPECT_EQ(p->ParamByName(QStringLiteral("a_client_id")), a);
    // The result parameter exists without a CreateParam call. It answers to the name "result" and
    // takes index 0 of the parameter list.
    EXPECT_EQ(f->ParamByName(QStringLiteral("result")), f->ResultParam());
    EXPECT_EQ(f->Parameters()->At(0), f->ResultParam());
    EXPECT_EQ(f->ResultParam()->BindType(), btOut);
    EXPECT_EQ(f->ResultParam()->DataType(), ftuBoolean);
    try {
        p->ParamByName(QStringLiteral("nope"));
        FAIL() << "a missing parameter was found";
    } catch (const EListError &e) {
        // The -1 is the index of a name that was not found, so a missing parameter surfaces as a
        // list error.
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
}

namespace {

// Counters shared by all TCountedDefinition objects. Alive shows leaks, and Destroyed shows
// whether an object was freed twice; a test resets both before it builds a root.
int Alive = 0;
int Destroyed = 0;

// A container binding that counts its own construction and destruction. The constructor only
// stores the name; the container is looked up in Init, so an unknown name fails when the object
// already exists and has been counted.
class TCountedDefinition : public TContainerDefinition
{
public:
    TCountedDefinition(TDataBaseDefinition *ARoot, QString AName) : TContainerDefinition(ARoot), FName(std::move(AName))
    {
        ++Alive;
    }
    ~TCountedDefinition() override
    {
        --Alive;
        ++Destroyed;
    }
    void Init() override { __FContainer = __DBDefinition()->__DataBase()->GetContainer(FName); }

private:
    QString FName;
};

class TTestRoot : public TDataBaseDefinition
{
public:
    // Create() is called from this constructor rather than left to the base, because a virtual
    // call made during base construction would not reach the Init below.
    explicit TTestRoot(TbuDatabase *ADataBase) : TDataBaseDefinition(ADataBase) { Create(); }

protected:
    void Init() override
    {
        // "missing" stands third on purpose: two bindings are complete before the failure, and "c"
        // shows that nothing after it is made.
        for (const char *name : {"a", "b", "missing", "c"}) {
            CreateDefinition<TCountedDefinition>(this, QString::fromLatin1(name));
            // Reached only when CreateDefinition returns, so after a throw it keeps the count from
            // the last success.
            Created = ObjectCount();
        }
    }

public:
    // Static because the root object is gone once its constructor throws, and the test still needs
    // the number.
    static inline int Created = 0;
};

} // namespace

TEST(BindingFields, FailedInitFreesTheBindingsMadeSoFarOnce)
{
    TbuDatabase db;
    for (const char *name : {"a", "b", "c"})
        db.CreateContainer(QString::fromLatin1(name), QString());
    Alive = Destroyed = 0;
    TTestRoot::Created = 0;
    std::unique_ptr<TTestRoot> root;
    try {
        root = std::make_unique<TTestRoot>(&db);
        FAIL() << "the root was made without the missing container";
    } catch (const EContainerNotFound &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Container \"missing\" not found"));
    }
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(TTestRoot::Created, 2); // the failed binding never joined the list
    // The constructor threw, so ~TTestRoot never runs; the bindings have to be freed by the base
    // class or during unwinding.
    EXPECT_EQ(Alive, 0);
    EXPECT_EQ(Destroyed, 3); // a, b and the failed one, each once

    // With the container added, the same root builds completely: four bindings live as long as the
    // root, and reset() destroys each of them once.
    db.CreateContainer(QStringLiteral("missing"), QString());
    Alive = Destroyed = 0;
    root = std::make_unique<TTestRoot>(&db);
    EXPECT_EQ(root->ObjectCount(), 4);
    EXPECT_EQ(Alive, 4);
    root.reset();
    EXPECT_EQ(Alive, 0);
    EXPECT_EQ(Destroyed, 4);
}
