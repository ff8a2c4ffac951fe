// The compiler's dictionary check: a merged document that the program could not build fails with
// the file, the element and the reason, in the document the element came from.
#include <gtest/gtest.h>

#include "dictionary_check.h"
#include "qt_printers.h"

namespace {

// The first source of each merge in these tests. It gives the programs a container to look into
// and to load rows for: an integer key client_id and a string code. It has no field called "name",
// and the lookup result case below depends on that.
const char *const Core = R"~(<database-definition>
<scheme>
  <container name="clients" refname="*">
    <field name="client_id" type="integer" options="primarykey"/>
    <field name="code" type="string"/>
  </container>
</scheme>
</database-definition>)~";

// Merges Core with the given program, runs the check on the result and returns the message of the
// EXmbcError, or "(no error)" when the step returns. Loading and merging stand in the same try, so
// their EXmbcError would come back as text too. An exception of another type passes through and
// fails the test.
QString CheckError(const char *Program)
{
    std::vector<TMetadataSource> sources;
    try {
        sources.push_back(TMetadataSource::FromText(QStringLiteral("core.xml"), Core));
        sources.push_back(TMetadataSource::FromText(QStringLiteral("p.xml"), Program));
        // The merge fills the origins and the check receives them beside the merged tree. They are
        // the link from an element of that tree back to "p.xml" and its position.
        TMetadataOrigins origins;
        const std::unique_ptr<TbuXMLDocument> merged = MergeMetadataSources(sources, &origins);
        DictionaryCheckStep().Run(TMetadataUnit{sources, *merged, &origins});
    } catch (const EXmbcError &e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(XmbcDictionaryCheck, FaultsNameTheFileTheElementAndTheReason)
{
    struct TCase
    {
        const char *Program;
        const char *Error;
    };
    const TCase cases[] = {
        {R"~(<database-definition><scheme>
<container name="a">
  <field name="f" type="integer" options="primary"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[f]: Unknown field flag: primary"},
        {R"~(<database-definition><scheme>
<container name="a"><field name="d" type="date"/>
  <field name="p" type="string" calc="daterange(d,d)"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[p]: Invalid calcfield definition (a.p)"},
        {R"~(<database-definition><scheme>
<container name="a"><field name="d" type="date"/>
  <field name="p" type="string" calc="nosuch{d}"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[p]: Invalid calcfield type (a.p)"},
        // Found when the kinds are prepared after the build: still the field's element.
        {R"~(<database-definition><scheme>
<container name="a"><field name="s" type="string"/>
  <field name="p" type="string" calc="format{&quot;%s %s&quot;,s}"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[p]: a.p: format \"%s %s\" does not fit "
         "its 1 field(s): No argument for format '%s %s'"},
        {R"~(<database-definition><scheme>
<container name="a"><field name="client_id" type="integer"/>
  <field name="client_code" type="string" lk_lcont="clients" lk_key="client_id" lk_lres="name"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[client_code]: A.CLIENT_CODE: Lookup Error: "
         "Lookup result field \"name\" not found"},
        {R"~(<database-definition><scheme>
<container name="a"><field name="client_id" type="date"/>
  <field name="code" type="string" lk_lcont="clients" lk_key="client_id"/>
</container></scheme></database-definition>)~",
         "p.xml:3:3: error: database-definition/scheme/container[a]/field[code]: A.CODE: Lookup Error: "
         "Key Fields and Lookup Key Fields Data Type not equal"},
        {R"~(<database-definition><scheme>
<procedure name="p"><param name="x" type="string" mode="IN"/></procedure>
</scheme></database-definition>)~",
         "p.xml:2:21: error: database-definition/scheme/procedure[p]/param[x]: Unknown param mode: IN"},
        {R"~(<database-definition><preload-data>
<container-data container="clients">
  <rec>1,"a"</rec>
  <rec>x,"b"</rec>
</container-data></preload-data></database-definition>)~",
         "p.xml:4:3: error: database-definition/preload-data/container-data[clients]/rec: 'x' is not a valid integer value"},
    };
    // EXPECT_EQ does not end the loop, so one wrong message still leaves the later cases to run.
    for (const TCase &c : cases)
        EXPECT_EQ(CheckError(c.Program), QString::fromUtf8(c.Error));
}

TEST(XmbcDictionaryCheck, ASoundDocumentPasses)
{
    // The counterpart of the faulty cases: client_id is an integer like the key in Core, the
    // lookup names no result field, and the format has one %s for its one field. The calculated
    // label also reads code, which is itself a lookup field.
    EXPECT_EQ(CheckError(R"~(<database-definition><scheme>
<container name="a"><field name="client_id" type="integer"/>
  <field name="code" type="string" lk_lcont="clients" lk_key="client_id"/>
  <field name="label" type="string" calc="format{&quot;[%s]&quot;,code}"/>
</container></scheme></database-definition>)~"),
              QStringLiteral("(no error)"));
}
