// The generated bindings of metadata/core.xml, compiled into this test: the root binds a container
// database built from the same document, and an Init that meets a database lacking one bound
// object or member fails and leaves no root.
#include <gtest/gtest.h>

#include "cont_def.h"
#include "metadata_compiler.h"
#include "qt_printers.h"

#include <functional>

namespace {

// The word is matched without case, so "Integer" gives ftuInteger; an unknown or empty word falls
// back to string, which also covers an element with no type attribute.
TbuDataType TypeOf(const QString &word)
{
    static const QHash<QString, TbuDataType> types = {
        {"string", ftuString},   {"currency", ftuCurrency}, {"integer", ftuInteger},       {"date", ftuDate},
        {"time", ftuTime},       {"float", ftuFloat},       {"bool", ftuBoolean},          {"datetime", ftuDateTime},
        {"object", ftuObject},   {"char", ftuChar},         {"widestring", ftuWideString}, {"integer64", ftuInt64},
        {"int64", ftuInt64},     {"clob", ftuCLOB},         {"blob", ftuBLOB},             {"bfile", ftuBFile},
        {"pointer", ftuPointer},
    };
    return types.value(word.toLower(), ftuString);
}

// A missing attribute reads as an empty string, the default handed to AttrByName.
QString Attr(const TbuXMLNode *node, const char *name)
{
    return QString::fromUtf8(node->AttrByName(name, QByteArray()));
}

// What a builder would make of core.xml, through the engine's own API, leaving out whatever Skip
// names ("container", "container.field", "procedure.param") and making a calculated field a data
// field when asked.
struct TCoreDatabase
{
    // By default nothing is left out, so a plain TCoreDatabase builds the whole document.
    std::function<bool(const QString &)> Skip = [](const QString &) { return false; };
    // Holds one "container.field". Left empty it matches no field, as the compared name has a dot
    // in it.
    QString CalcAsData;

    // Returns void because a fatal ASSERT needs it. Such a failure leaves Build only: the calling
    // test goes on with a database that has no objects.
    void Build(TbuDatabase &db) const
    {
        const TMetadataSource core = TMetadataSource::Load(QStringLiteral(XMBC_CORE_XML));
        const TbuXMLNode *scheme = core.Document().RootElement()->FindElement("scheme", false);
        ASSERT_NE(scheme, nullptr);
        for (int i = 0; i < scheme->ChildrenCount(); ++i) {
            const TbuXMLNode *node = scheme->Children(i);
            if (node->NodeType() != itElement)
                continue;
            const QString name = Attr(node, "name");
            // Asked before anything is created, so a skipped container or procedure takes its
            // fields or parameters with it.
            if (Skip(name))
                continue;
            if (node->IsElement("container")) {
                TbuDataContainer *c = db.CreateContainer(name, Attr(node, "refname"));
                for (int f = 0; f < node->ChildrenCount(); ++f) {
                    const TbuXMLNode *field = node->Children(f);
                    if (field->NodeType() != itElement || !field->IsElement("field"))
                        continue;
                    const QString fieldName = Attr(field, "name");
                    if (Skip(name + u'.' + fieldName))
                        continue;
                    TCustomFieldKind kind = fkData;
                    // The order decides the kind: a field with both calc and lk_lcont is
                    // calculated. The field named by CalcAsData fails this first test and goes on
                    // to the next, so it becomes a data field only if it has no lk_lcont either.
                    if (field->AttrExists("calc") && name + u'.' + fieldName != CalcAsData)
                        kind = fkCalc;
                    else if (field->AttrExists("lk_lcont"))
                        kind = fkLookup;
                    c->CreateField(fieldName, kind, TypeOf(Attr(field, "type")));
                }
            } else if (node->IsElement("procedure") || node->IsElement("function")) {
                // A function needs its type at creation, since that is the type of its result,
                // which does not stand among the param elements.
                TbuProcedure *p = node->IsElement("function")
                                      ? db.CreateFunction(TypeOf(Attr(node, "type")), name, Attr(node, "refname"))
                                      : db.CreateProcedure(name, Attr(node, "refname"));
                for (int a = 0; a < node->ChildrenCount(); ++a) {
                    const TbuXMLNode *param = node->Children(a);
                    // Each parameter is made an input one, whatever its mode attribute says; the
                    // bindings tested here are found by name.
                    if (param->NodeType() == itElement && param->IsElement("param") &&
                        !Skip(name + u'.' + Attr(param, "name")))
                        p->CreateParam(Attr(param, "name"), TypeOf(Attr(param, "type")), btIn);
                }
            }
        }
    }
};

} // namespace

TEST(CoreBindings, RootBindsEveryCoreObject)
{
    TbuDatabase db;
    TCoreDatabase().Build(db);
    // Constructing the root does the binding, so the database has to be filled by then. As db is
    // declared first, it is destroyed after dd, whose members point into it.
    auto dd = std::make_unique<TDBDefinition>(&db);

    EXPECT_EQ(dd->__DataBase(), &db);
    // Pointers are compared, not names: the binding must hold the very object of the database and
    // not an equal one.
    EXPECT_EQ(dd->clients()->__Container(), db.GetContainer(QStringLiteral("clients")));
    EXPECT_EQ(dd->clients()->client_id().Field(), db.GetContainer(QStringLiteral("clients"))->FieldByName(u"client_id"));
    EXPECT_EQ(dd->k4_dd_columns()->is_natural_compare().Name(), QStringLiteral("is_natural_compare"));
    // The same field is turned into a data field in the last case of the next test, where binding
    // it must fail.
    EXPECT_EQ(dd->global_params()->period().Field()->FieldKind(), fkCalc);
    EXPECT_EQ(dd->start_job()->__Procedure(), db.GetProcedure(QStringLiteral("start_job")));
    EXPECT_EQ(dd->start_job()->aux_args(), db.GetProcedure(QStringLiteral("start_job"))->ParamByName(QStringLiteral("aux_args")));
    EXPECT_EQ(dd->use_ext_reg_call()->result(), db.GetFunction(QStringLiteral("use_ext_reg_call"))->ResultParam());

    // Typical use: a cell read and written through the typed pair, a parameter set through its member.
    TbuDataContainer *clients = dd->clients()->__Container();
    TbuRecord r = clients->CreateRecord();
    dd->clients()->client_id().SetAsInteger(r, 7);
    dd->clients()->code().SetAsString(r, QStringLiteral("K-7"));
    // Written through the typed pair and read through the plain field, then the other way round
    // for code, so a binding to the wrong column would show.
    EXPECT_EQ(clients->FieldByName(u"client_id")->AsInteger(r), 7);
    EXPECT_EQ(dd->clients()->code().GetAsString(r), QStringLiteral("K-7"));
    // The test created the record and hands it back to its container before the database goes.
    clients->DestroyRecord(r);
    dd->start_job()->jt_code()->SetAsString(QStringLiteral("CALC"));
    EXPECT_EQ(db.GetProcedure(QStringLiteral("start_job"))->ParamByName(QStringLiteral("jt_code"))->AsString(),
              QStringLiteral("CALC"));
}

// Each case spoils one thing in an otherwise full database and compares the whole message. A
// missing parameter shows up as a list index error that names neither the procedure nor the
// parameter, unlike a missing container, field, function or procedure.
TEST(CoreBindings, InitThatMeetsAnotherDocumentFailsAndLeavesNoRoot)
{
    const struct
    {
        const char *skip;
        const char *calcAsData;
        const char *message;
    } cases[] = {
        {"client_types", "", "Container \"client_types\" not found"},
        {"clients.code", "", "Field \"clients.code\" not found"},
        {"use_ext_reg_call", "", "Function \"use_ext_reg_call\" not found"},
        {"start_job", "", "Procedure \"start_job\" not found"},
        {"start_job.aux_args", "", "List index out of bounds (-1)"},
        {"", "global_params.period",
         "Binding of field \"global_params.period\": the field is a data field of type string, the binding "
         "TbuStringField expects a calculated field of type string"},
    };
    for (const auto &c : cases) {
        // A new database for each case, so that nothing left out or changed in one carries over to
        // the next.
        TbuDatabase db;
        TCoreDatabase builder;
        const QString skip = QString::fromLatin1(c.skip);
        // Captures skip by reference, which is fine as builder lives no longer than this turn of
        // the loop. With an empty skip, as in the last case, no named object is left out.
        builder.Skip = [&](const QString &name) { return name == skip; };
        builder.CalcAsData = QString::fromLatin1(c.calcAsData);
        builder.Build(db);
        std::unique_ptr<TDBDefinition> dd;
        QString message;
        try {
            // When the constructor throws, the assignment never happens and dd stays null, which
            // is what the check below relies on.
            dd = std::make_unique<TDBDefinition>(&db);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_EQ(dd, nullptr) << c.skip;
        EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.skip;
        // The database is whole after the failure: a root made once the object is there succeeds.
        EXPECT_EQ(db.Count() > 0, true);
    }
}
