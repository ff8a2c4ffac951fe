// The generator of the typed bindings: naming rules, accessor types, the text it writes for a small
// document, refused names, and that unchanged files are not rewritten.
#include <gtest/gtest.h>

#include "bindings_generator.h"
#include "metadata_compiler.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Takes the text through the compiler's own path: parse, check, merge. The check has to come
// before the merge, which expects documents that passed it. No origins are asked for, so errors
// from here cannot be traced back to a line of the text.
std::vector<TBindingFile> Generate(const char *text)
{
    std::vector<TMetadataSource> sources;
    sources.push_back(TMetadataSource::FromText(QStringLiteral("p.xml"), text));
    CheckVocabulary(sources.back());
    const auto merged = MergeMetadataSources(sources);
    return GenerateBindings(*merged);
}

QString FileText(const std::vector<TBindingFile> &files, const char *name)
{
    for (const TBindingFile &f : files)
        if (f.Name == QLatin1String(name))
            return QString::fromUtf8(f.Text);
    // An unknown file name gives an empty string. Tests that a text is present then fail as they
    // should, but a test that something is absent would pass on it, so use AllText for those.
    return QString();
}

// For texts whose file does not matter, such as an Init body that may land in any of the numbered
// shards, and for checking that a name occurs nowhere.
QString AllText(const std::vector<TBindingFile> &files)
{
    QString all;
    for (const TBindingFile &f : files)
        all += QString::fromUtf8(f.Text);
    return all;
}

// Returns an empty string when the generation succeeds, so a case that is wrongly accepted cannot
// match its expected message. Exceptions of other types pass through and fail the test.
QString GenerateError(const char *text)
{
    try {
        Generate(text);
    } catch (const EXmbcError &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// The rules work in steps. Each "$" or "#" becomes one underscore, without joining neighbours:
// "serial#_blocked" gives "serial__blocked". A leading digit gets an underscore in front, and a
// word on the reserved list gets one at the end. That list is matched with case, so "type" turns
// into "type_" while "Type" stays. Different names can end up as one identifier; RefusedNames
// covers that.
TEST(BindingsGenerator, IdentifierRules)
{
    const struct
    {
        const char *name;
        const char *identifier;
    } cases[] = {
        {"$owner", "_owner"},
        {"$$full_name_nw", "__full_name_nw"},
        {"$in_zone$", "_in_zone_"},
        {"bank_account$bank_code", "bank_account_bank_code"},
        {"serial#", "serial_"},
        {"serial#_blocked", "serial__blocked"},
        {"00", "_00"},
        {"23", "_23"},
        {"1st", "_1st"},
        // the metadata's reserved words
        {"type", "type_"},
        {"program", "program_"},
        {"private", "private_"},
        // words with a meaning elsewhere stay
        {"name", "name"},
        {"message", "message"},
        {"readonly", "readonly"},
        {"resident", "resident"},
        // words with a meaning only in their place, which a member name never takes
        {"module", "module"},
        {"import", "import"},
        {"final", "final"},
        {"override", "override"},
        {"result", "result"},
        // C++ words and macros
        {"class", "class_"},
        {"delete", "delete_"},
        {"default", "default_"},
        {"new", "new_"},
        {"and", "and_"},
        {"errno", "errno_"},
        {"minor", "minor_"},
        {"linux", "linux_"},
        {"NULL", "NULL_"},
        {"signals", "signals_"},
        // members of the binding bases
        {"Init", "Init_"},
        {"TbuStringDataField", "TbuStringDataField_"},
        {"QStringLiteral", "QStringLiteral_"},
        {"__Container", "__Container_"},
        // case stays, and matters for the words
        {"StringForPrinting", "StringForPrinting"},
        {"CNT", "CNT"},
        {"Type", "Type"},
        {"Class", "Class"},
        {"init", "init"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BindingIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.identifier)) << c.name;
}

// The class name is the type's stem plus an ending for the kind: "DataField" for stored fields,
// "LookupField" for lookups and plain "Field" for calculated ones. Several types share a stem:
// date, time and datetime use Datetime, int64 and integer64 use Int64, blob and object use
// Variant. The type word is matched without case, as "Integer" shows.
TEST(BindingsGenerator, AccessorTypes)
{
    const struct
    {
        const char *type;
        bool calc;
        bool lookup;
        const char *accessor;
    } cases[] = {
        {"bool", false, false, "TbuBooleanDataField"},   {"bool", false, true, "TbuBooleanLookupField"},
        {"bool", true, false, "TbuBooleanField"},         {"char", false, false, "TbuCharDataField"},
        {"date", false, false, "TbuDatetimeDataField"},   {"datetime", false, true, "TbuDatetimeLookupField"},
        {"time", true, false, "TbuDatetimeField"},        {"float", false, false, "TbuFloatDataField"},
        {"Integer", false, false, "TbuIntegerDataField"}, {"integer64", false, false, "TbuInt64DataField"},
        {"int64", true, false, "TbuInt64Field"},          {"pointer", false, false, "TbuPointerDataField"},
        {"string", false, true, "TbuStringLookupField"},  {"widestring", true, false, "TbuWideStringField"},
        // calc wins over a lookup container
        {"string", true, true, "TbuStringField"},
        // types no bound field of the suite uses
        {"currency", false, false, "TbuCurrencyDataField"}, {"clob", false, false, "TbuClobDataField"},
        {"blob", false, false, "TbuVariantDataField"},      {"object", true, false, "TbuVariantField"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BindingFieldType(QString::fromUtf8(c.type), c.calc, c.lookup), QString::fromUtf8(c.accessor))
            << c.type << " calc " << c.calc << " lookup " << c.lookup;
}

// Checks the generated text piece by piece, down to spaces and line breaks. A change in the layout
// the generator writes therefore breaks this test even if the C++ means the same.
TEST(BindingsGenerator, TextOfASmallDocument)
{
    const auto files = Generate(R"(<database-definition><scheme>
        <container name="city_types">
          <field name="city_type_id" type="integer"/>
          <field name="def_display_position" type="string"/>
          <field name="$def_display_position" type="string" lk_key="def_display_position" lk_lcont="city_types"/>
          <field name="type" type="string" calc="concat{def_display_position}"/>
          <field name="parent" type="integer" lk_key="city_type_id"/>
        </container>
        <container name="hidden_one" options="local, dont_include"><field name="x" type="integer"/></container>
        <container name="null_container"/>
        <procedure name="bvx_trf_calc_cleanup"/>
        <procedure name="make_bill"><param name="a_client_id" type="integer"/></procedure>
        <function name="use_ext_reg_call" type="bool"/>
        <container name="delete"/>
      </scheme></database-definition>)");

    QStringList names;
    for (const TBindingFile &f : files)
        names << f.Name;
    // The list is compared in order: header, root, then the shards. Six objects are left after the
    // exclusion, yet there are four shards, so the number of files does not follow the number of
    // objects.
    EXPECT_EQ(names, (QStringList{"cont_def.h", "cont_def_root.cpp", "cont_def_1.cpp", "cont_def_2.cpp",
                                  "cont_def_3.cpp", "cont_def_4.cpp"}));

    const QString h = FileText(files, "cont_def.h");
    EXPECT_TRUE(h.contains(QLatin1String("class Ttbcity_types : public TContainerDefinition\n")));
    EXPECT_TRUE(h.contains(QLatin1String("    const TbuIntegerDataField &city_type_id() const { return Fcity_type_id; }\n")));
    EXPECT_TRUE(h.contains(QLatin1String("    TbuStringDataField Fdef_display_position;\n")));
    // Two rules meet here: "$def_display_position" becomes "_def_display_position" and then gets
    // the F of a stored member, while lk_lcont makes it a lookup field. Its neighbour without the
    // "$" keeps a name of its own, as the two differ by that underscore.
    EXPECT_TRUE(h.contains(QLatin1String("    TbuStringLookupField F_def_display_position;\n")));
    // The name is a reserved word, so the underscore is added first and the F put before the
    // result; calc picks the accessor without "Data".
    EXPECT_TRUE(h.contains(QLatin1String("    TbuStringField Ftype_;\n")));
    // lk_key without lk_lcont is a data field
    EXPECT_TRUE(h.contains(QLatin1String("    TbuIntegerDataField Fparent;\n")));
    // A container with no fields still gets a class and an Init, because Init also has to fetch
    // the container itself.
    EXPECT_TRUE(h.contains(QLatin1String("class Ttbnull_container : public TContainerDefinition\n{\npublic:\n"
                                         "    using TContainerDefinition::TContainerDefinition;\n"
                                         "    void Init() override;\n};\n")));
    EXPECT_TRUE(h.contains(QLatin1String("class Ttbbvx_trf_calc_cleanup : public TProcedureDefinition\n")));
    EXPECT_TRUE(h.contains(QLatin1String("    TbuProcParam *a_client_id() const { return Fa_client_id; }\n")));
    EXPECT_TRUE(h.contains(QLatin1String("class Ttbuse_ext_reg_call : public TFunctionDefinition\n")));
    // The function has no param element in the document; this member comes from its being a
    // function.
    EXPECT_TRUE(h.contains(QLatin1String("    TbuProcParam *Fresult = nullptr;\n")));
    // Searched in all files, since a leftover in the root or in a shard would not show in the
    // header.
    EXPECT_FALSE(AllText(files).contains(QLatin1String("hidden_one")));

    // The root's members in metadata order, without the excluded container.
    const qsizetype root = h.indexOf(QLatin1String("class TDBDefinition"));
    // Fatal, because the searches below run on the text cut at this position and mean nothing if
    // the class was not found.
    ASSERT_GE(root, 0);
    const QString r = h.mid(root);
    // Starting at -1 makes a missing member fail too: indexOf then gives -1, which is not greater
    // than -1. Otherwise each position has to lie beyond the one before it, which proves the
    // order.
    qsizetype last = -1;
    for (const char *m : {"Fcity_types", "Fnull_container", "Fbvx_trf_calc_cleanup", "Fmake_bill", "Fuse_ext_reg_call"}) {
        // The star and the initialiser pick out the declaration of the member, so an accessor that
        // mentions the same name is not taken for it.
        const qsizetype at = r.indexOf(QStringLiteral("*%1 = nullptr;").arg(QLatin1String(m)));
        EXPECT_GT(at, last) << m;
        last = at;
    }
    EXPECT_TRUE(r.contains(QLatin1String("    Ttbcity_types *city_types() const { return Fcity_types; }\n")));
    // An object's name keeps its class name and follows the member rule on the root.
    EXPECT_TRUE(r.contains(QLatin1String("    Ttbdelete *delete_() const { return Fdelete_; }\n")));

    const QString all = AllText(files);
    // Looked up by the metadata name, not the identifier.
    EXPECT_TRUE(all.contains(QLatin1String("void Ttbcity_types::Init()\n{\n"
                                           "    __FContainer = __DBDefinition()->__DataBase()->GetContainer(QStringLiteral(u\"city_types\"));\n"
                                           "    BindContainerField(Fcity_type_id, __FContainer, QStringLiteral(u\"city_type_id\"));\n")));
    EXPECT_TRUE(all.contains(QLatin1String("BindContainerField(F_def_display_position, __FContainer, QStringLiteral(u\"$def_display_position\"));")));
    EXPECT_TRUE(all.contains(QLatin1String("void Ttbnull_container::Init()\n{\n"
                                           "    __FContainer = __DBDefinition()->__DataBase()->GetContainer(QStringLiteral(u\"null_container\"));\n}\n")));
    // The result is found like a parameter, under the name "result". That is why a declared
    // parameter of this name is refused in the next test.
    EXPECT_TRUE(all.contains(QLatin1String("void Ttbuse_ext_reg_call::Init()\n{\n"
                                           "    __FFunction = __DBDefinition()->__DataBase()->GetFunction(QStringLiteral(u\"use_ext_reg_call\"));\n"
                                           "    Fresult = __FFunction->ParamByName(QStringLiteral(u\"result\"));\n}\n")));
    EXPECT_TRUE(all.contains(QLatin1String("    Fmake_bill = CreateDefinition<Ttbmake_bill>(this);\n")));
}

// In the first case "a$b" gives "a_b" and "A#B" gives "A_B"; they differ in case alone and still
// clash, at the second field. In the second, the accessor of "Fx" would have the name under which
// "x" is stored, and the error stands at "x" although "Fx" comes later. In the third, the
// parameter meets the function's own result. The last two have characters that are not replaced, a
// space in a field and a hyphen in a container, each with its own message.
TEST(BindingsGenerator, RefusedNames)
{
    const struct
    {
        const char *document;
        const char *message;
    } cases[] = {
        {R"(<database-definition><scheme><container name="c"><field name="a$b" type="integer"/>
              <field name="A#B" type="integer"/></container></scheme></database-definition>)",
         "scheme/container[c]/field[A#B]: \"a$b\" and \"A#B\" give the same identifier \"A_B\""},
        {R"(<database-definition><scheme><container name="c"><field name="x" type="integer"/>
              <field name="Fx" type="integer"/></container></scheme></database-definition>)",
         "scheme/container[c]/field[x]: the member of \"x\" is stored as \"Fx\", the name of the member of \"Fx\""},
        {R"(<database-definition><scheme><function name="f" type="integer"><param name="result" type="integer"/>
              </function></scheme></database-definition>)",
         "scheme/function[f]/param[result]: \"result\" and \"result\" give the same identifier \"result\""},
        {R"(<database-definition><scheme><container name="c"><field name="a b" type="integer"/>
              </container></scheme></database-definition>)",
         "scheme/container[c]/field[a b]: the name \"a b\" cannot be made an identifier"},
        {R"(<database-definition><scheme><container name="c-d"/></scheme></database-definition>)",
         "scheme/container[c-d]: the name \"c-d\" is not made of letters, digits and underscores"},
    };
    // Only the end is compared, which leaves open what the message says before the element's path.
    // The full text is printed on failure.
    for (const auto &c : cases)
        EXPECT_TRUE(GenerateError(c.document).endsWith(QString::fromUtf8(c.message)))
            << GenerateError(c.document).toStdString();
}

TEST(BindingsGenerator, UnchangedFilesAreNotRewritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder does not exist yet; the first write has to create it.
    const QString folder = dir.filePath(QStringLiteral("b"));
    auto files = Generate(R"(<database-definition><scheme><container name="a"><field name="x" type="integer"/></container>
        <container name="b"/><container name="c"/><container name="d"/><container name="e"/></scheme></database-definition>)");
    // The returned list names the files actually written: at first the header, the root and four
    // shards, and none when the same texts come again. Files left untouched keep their time
    // stamps, so a build does not compile them again.
    EXPECT_EQ(WriteBindingFiles(files, folder).size(), 6);
    EXPECT_TRUE(WriteBindingFiles(files, folder).isEmpty());

    // One field more in the first container: the header and its shard change, the rest stay.
    files = Generate(R"(<database-definition><scheme><container name="a"><field name="x" type="integer"/><field name="y" type="string"/></container>
        <container name="b"/><container name="c"/><container name="d"/><container name="e"/></scheme></database-definition>)");
    // The root file names the objects but not their fields, so it stays as it was, and so do the
    // shards that do not hold container "a".
    EXPECT_EQ(WriteBindingFiles(files, folder), (QStringList{"cont_def.h", "cont_def_1.cpp"}));
    QFile shard(QDir(folder).filePath(QStringLiteral("cont_def_1.cpp")));
    ASSERT_TRUE(shard.open(QIODevice::ReadOnly));
    // Reads the file back from the disk, so that the returned list is not taken at its word.
    EXPECT_TRUE(shard.readAll().contains("QStringLiteral(u\"y\")"));
}

// Runs the whole compiler with the bindings as a step, first on a document that must fail and then
// on a corrected one, using the same output paths for both.
TEST(BindingsGenerator, CompilerStepNamesTheFileAndLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString core = dir.filePath(QStringLiteral("core.xml"));
    const QString program = dir.filePath(QStringLiteral("p.xml"));
    for (const auto &[path, text] :
         {std::pair{core, "<database-definition><scheme><container name=\"a\"/></scheme></database-definition>\n"},
          std::pair{program, "<database-definition>\n<scheme>\n<container name=\"b\">\n"
                             "  <field name=\"n$\" type=\"integer\"/>\n  <field name=\"n#\" type=\"integer\"/>\n"
                             "</container>\n</scheme>\n</database-definition>\n"}}) {
        // Destroyed at the end of each turn, which flushes and closes the file before the compiler
        // reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString output = dir.filePath(QStringLiteral("p.xmb"));
    const QString folder = dir.filePath(QStringLiteral("bindings"));
    try {
        CompileMetadata({core, program}, output, {BindingsStep(folder)});
        // Reached only if nothing was thrown; without it, a compiler that accepts the clash would
        // skip the checks in the handler.
        FAIL() << "a clash of identifiers was compiled";
    } catch (const EXmbcError &e) {
        EXPECT_EQ(e.FileName(), program);
        EXPECT_EQ(e.Line(), 5);
        EXPECT_EQ(e.Reason(), QStringLiteral("\"n$\" and \"n#\" give the same identifier \"n_\""));
    }
    EXPECT_FALSE(QFileInfo::exists(output));
    // No header either: the clash is found before any binding file is written, so a failed run
    // leaves no half-made set behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("cont_def.h"))));

    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<database-definition><scheme><container name=\"b\"><field name=\"n$\" type=\"integer\"/></container>"
            "</scheme></database-definition>");
    // Needed here, unlike in the loop above: f lives to the end of the test, and text still in its
    // buffer would be missing when the compiler opens the file.
    f.close();
    CompileMetadata({core, program}, output, {BindingsStep(folder)});
    EXPECT_TRUE(QFileInfo::exists(output));
    QFile h(QDir(folder).filePath(QStringLiteral("cont_def.h")));
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QByteArray text = h.readAll();
    // Class "a" comes from the core document and field "n_" from the program's, so one header
    // covers both.
    EXPECT_TRUE(text.contains("class Ttba : public TContainerDefinition"));
    EXPECT_TRUE(text.contains("const TbuIntegerDataField &n_() const"));
}
