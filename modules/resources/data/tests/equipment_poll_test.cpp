// The hardware scripts' placeholders as fields of a parameters container and the reply lines of
// a script.
#include "resources/data/equipment_poll.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Checks the hardware poll helpers without a database. The first test follows a command template
// from placeholder names to typed parameter fields and their defaults, then parses reply lines of
// the script. The second hands the poll a kind it does not know and uses a counting progress to
// show that the refusal comes before any other step.
TEST(HardwareScripts, PlaceholdersFieldsAndReplyLines)
{
    // Only a closed pair with a name inside counts: the stray brace after c, the blank pair and
    // the unclosed {y give nothing.
    EXPECT_EQ(ScriptPlaceholders(QStringLiteral("a{b}c} {  } x{y")), QStringList{QStringLiteral("b")});
    // The inner blanks of { host } are trimmed, which makes it a repeat of the first name, and
    // order of first appearance is kept.
    EXPECT_EQ(ScriptPlaceholders(QStringLiteral("{host} {count} { host }")),
              (QStringList{QStringLiteral("host"), QStringLiteral("count")}));
    TbuDataContainer types(nullptr, QStringLiteral("types"));
    for (const char *f : {"param_code", "value_type", "name", "remark", "def_value"})
        types.CreateField(QString::fromLatin1(f), fkData, ftuString);
    types.AddRecord({QStringLiteral("host"), QStringLiteral("I"), QStringLiteral("Узел"), QString(), QStringLiteral("7")});
    TbuDataContainer params(nullptr, QStringLiteral("$temp_script_args"));
    CreateScriptParamFields(QStringLiteral("ping {host} -c {count}"), &params, nullptr, &types);
    ASSERT_EQ(params.Fields()->Count(), 2);
    EXPECT_EQ(params.FieldByName(u"host")->DeclaredDataType(), ftuInteger);
    // Tag holds the placeholder's position in the template, counted from 1.
    EXPECT_EQ(params.FieldByName(u"host")->Tag(), 1);
    EXPECT_EQ(params.FieldByName(u"host")->Caption(), QStringLiteral("Узел"));
    EXPECT_EQ(params.FieldByName(u"count")->DataType(), ftuString);
    EXPECT_EQ(params.FieldByName(u"count")->Tag(), 2);
    TbuRecord r = params.CreateRecord(rimDefault);
    params.AddRecord(r);
    FillScriptParamValues(r, &params, nullptr, nullptr, nullptr, &types);
    EXPECT_EQ(params.FieldByName(u"host")->GetAsInteger(r), 7) << "the parameter type's default";

    // State is the fourth part, trimmed first, so " 0 \r" reads as 0; a missing or non-numeric
    // part gives -1.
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

// A progress that only counts what it is told.
struct TSilentProgress : IEquipmentPollProgress
{
    // One counter serves every override, so a single zero proves that none of them was called.
    int Calls = 0;
    void SetStatus(const QString &, int) override { ++Calls; }
    void SetStatus(const QString &) override { ++Calls; }
    void SetMaxPos(int) override { ++Calls; }
    void ProcessMessages() override { ++Calls; }
    void SetPosition(int) override { ++Calls; }
    void CheckCanceled(int) override { ++Calls; }
};

TEST(EquipmentPoll, AnUnknownKindIsRefusedBeforeAnyWork)
{
    for (const qint32 kind : {-1, 6}) {
        TSilentProgress progress;
        bool found = false;
        // No database is needed to refuse: none is given.
        try {
            TEquipmentPoll::Run(nullptr, nullptr, kind, 1, nullptr, progress, [&](const QStringList &) { found = true; });
            ADD_FAILURE() << "kind " << kind << " was run";
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный вид опроса оборудования: %1").arg(kind));
        }
        EXPECT_EQ(progress.Calls, 0);
        EXPECT_FALSE(found);
    }
}

} // namespace
