// The hardware scripts' placeholders as fields of a parameters container, the commands built
// from them with every value quoted for the shell, and the reply lines of a script.
#include "resources/data/equipment_poll.h"

#include <gtest/gtest.h>

namespace {

TEST(HardwareScripts, PlaceholdersFieldsAndQuotedCommands)
{
    EXPECT_EQ(ScriptPlaceholders(QStringLiteral("a{b}c} {  } x{y")), QStringList{QStringLiteral("b")});
    EXPECT_EQ(ScriptPlaceholders(QStringLiteral("{host} {count} { host }")),
              (QStringList{QStringLiteral("host"), QStringLiteral("count")}));
    TbuDataContainer types(nullptr, QStringLiteral("types"));
    for (const char *f : {"param_code", "value_type", "name", "remark", "def_value"})
        types.CreateField(QString::fromLatin1(f), fkData, ftuString);
    types.AddRecord({QStringLiteral("host"), QStringLiteral("I"), QStringLiteral("Узел"), QString(), QStringLiteral("7")});
    TbuDataContainer params(nullptr, QStringLiteral("$temp_script_args"));
    CreateScriptParamFields(QStringLiteral("ping {host} -c {count}"), &params, nullptr, &types);
    ASSERT_EQ(params.Fields()->Count(), 2);
    EXPECT_EQ(params.FieldByName(u"host")->DataType(), ftuInteger);
    EXPECT_EQ(params.FieldByName(u"host")->Tag(), 1);
    EXPECT_EQ(params.FieldByName(u"host")->Caption(), QStringLiteral("Узел"));
    EXPECT_EQ(params.FieldByName(u"count")->DataType(), ftuString);
    EXPECT_EQ(params.FieldByName(u"count")->Tag(), 2);
    TbuRecord r = params.CreateRecord(rimDefault);
    params.AddRecord(r);
    FillScriptParamValues(r, &params, nullptr, nullptr, nullptr, &types);
    EXPECT_EQ(params.FieldByName(u"host")->GetAsInteger(r), 7) << "the parameter type's default";
    params.FieldByName(u"count")->SetAsString(r, QStringLiteral("3; rm -rf ~ 'x'"));
    EXPECT_EQ(FormatScriptText(QStringLiteral("ping {host} -c {count} {missing}"), r, &params),
              QStringLiteral("ping '7' -c '3; rm -rf ~ '\\''x'\\''' ''"));

    struct Case
    {
        const char *name, *line, *ifName, *desc;
        int state;
    } cases[] = {
        {"on", "eth0|uplink|x|1", "eth0", "uplink", 1},
        {"padded", " eth0 | uplink |x| 0 \r", "eth0", "uplink", 0},
        {"no state", "eth0|uplink", "eth0", "uplink", -1},
        {"not a number", "eth0|uplink|x|up", "eth0", "uplink", -1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const TScriptReplyLine l = ParseScriptReplyLine(QString::fromUtf8(row.line));
        EXPECT_EQ(l.Name, QString::fromUtf8(row.ifName));
        EXPECT_EQ(l.Desc, QString::fromUtf8(row.desc));
        EXPECT_EQ(l.State, row.state);
    }
}

} // namespace
