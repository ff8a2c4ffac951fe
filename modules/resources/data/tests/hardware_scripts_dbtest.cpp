// The hardware-script runner on the test database, with a script of our own that answers like
// a switch: its replies, its errors, hostile values, and ports turned into resources.
#include "resources/data/hardware_scripts.h"

#include "ground/exceptions.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs catalogued scripts against seeded sources and checks replies, refusals, logging and the
// resources made from ports. SeedOnce fills the tables, and the fixture's Run turns a script name
// and a source id into arguments read from that source's parameters before running the script;
// Error does the same but returns the exception's text. Results are read back over a second
// connection, so they count only once committed. The path here names a file that a touch hidden in
// the seeded values would create if a shell ever read them, so tests look for its absence.
const char *const kProbe = "/tmp/bvx_hardware_script_probe";

std::string Device()
{
    return bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh";
}

// Script ids by name.
qint64 Script(const char *Name)
{
    // The lookup goes by name alone and has no order, so script names must stay unique across
    // protocols and resource types.
    auto c = bvxtest::connectTestDb();
    return std::stoll(scalar(c.get(), std::string("select protocol_script_id from protocol_scripts where name = '") + Name + "'"));
}

void SeedOnce()
{
    // The inserts have no conflict clause, so they may run once per process only. The flag is
    // raised before them: a seed that throws is not tried again by later tests.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    const std::string dev = Device();
    // Sources 10 and 11 share protocol X, while 12 belongs to Y, which gets no scripts. Source 10
    // has a WIRE_IS rule and 11 has none, to show the default. TAG has no argument kind, so it is
    // a plain value; the $h$ quoting lets it carry quotes, backquotes and blanks unchanged. The
    // HOST of source 11 is deliberately not a host name.
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'E');
insert into wire_types (wire_type, name) values ('E', 'Порт');
insert into wire_type_states (state_id, name) values ('A', 'Активен');
insert into protocols (protocol, name, service_class, wire_types) values ('X', 'Коммутатор', 'I', 'E'), ('Y', 'Другой', 'I', 'E');
insert into parameter_types (param_code, param_category_id, name, value_type, script_arg_kind)
  select v.code, p.param_category_id, v.code, 'C', v.kind from parameter_categories p,
    (values ('HOST', 'host'), ('COMMUNITY', 'community'), ('PORT', 'port'), ('TAG', null), ('WIRE_IS', null)) v(code, kind)
   where p.code = 'SYSTEM';
insert into sources (source_id, name, service_class, source, protocol) values
  (10, 'Коммутатор 1', 'I', 'sw1', 'X'), (11, 'Коммутатор 2', 'I', 'sw2', 'X'), (12, 'Чужой', 'I', 'sw3', 'Y');
insert into source_params (source_id, param_code, value) values
  (10, 'HOST', '10.0.0.1'), (10, 'COMMUNITY', 'pub!ic'), (10, 'PORT', '161'), (10, 'WIRE_IS', 'ifName'),
  (10, 'TAG', $h$a b;$(touch /tmp/bvx_hardware_script_probe)'q"`id`|&>x  Порт №1 ✓$h$),
  (11, 'HOST', 'sw2.example; touch /tmp/bvx_hardware_script_probe'), (11, 'COMMUNITY', 'c');
)");
    // Built by concatenation because the script's path is known only at run time. In args, {PORT}
    // is glued to its option and {missing} has no value; templated puts a placeholder where the
    // program's name belongs. The first row matters too: ports must get the lowest id for X and E.
    const std::string scripts =
        "insert into protocol_scripts (protocol, wire_type, name, run_string) values"
        " ('X', 'E', 'ports', '" + dev + " ports {HOST}'),"
        " ('X', 'E', 'error', '" + dev + " error {HOST}'),"
        " ('X', 'E', 'long', '" + dev + " long'),"
        " ('X', 'E', 'empty', '" + dev + " empty'),"
        " ('X', 'E', 'fail', '" + dev + " fail'),"
        " ('X', 'E', 'args', '" + dev + " args -h {HOST} -c {COMMUNITY} -p{PORT} {TAG} {source} x{missing}y'),"
        " ('X', 'E', 'templated', '{HOST} ports')";
    exec(c.get(), scripts);
}

class HardwareScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        // A file left by an earlier run would fail the checks for its absence.
        QFile::remove(QString::fromLatin1(kProbe));
        db = bvxtest::makeConn();
    }
    QStringList Run(const char *Name, qint64 Source)
    {
        // The id comes over a separate connection, so the lookup leaves no transaction open on db.
        const qint64 id = Script(Name);
        // The name missing from the args template is left out on purpose, so the runner has to
        // cope with a placeholder that has no value.
        const QStringList names = {QStringLiteral("HOST"), QStringLiteral("COMMUNITY"), QStringLiteral("PORT"),
                                   QStringLiteral("TAG"), QStringLiteral("source")};
        return THardwareScriptRoutines::Run(db.get(), id, Source, THardwareScriptRoutines::SourceArgs(db.get(), Source, names));
    }
    std::string Error(const char *Name, qint64 Source)
    {
        // The reply lines are dropped: only the message of the exception matters here.
        return bvxtest::MessageOf([&] { Run(Name, Source); }).toStdString();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(HardwareScripts, NormalReplyGivesPortsNamedByTheSourcesRule)
{
    // Source 10 has a valid HOST, so the command becomes the device script with the words ports
    // 10.0.0.1.
    const QStringList lines = Run("ports", 10);
    ASSERT_EQ(lines.size(), 3);
    const TSourcePort first = ParseSourcePortLine(lines[0]);
    EXPECT_EQ(first.IfName, QStringLiteral("Gi0/1"));
    EXPECT_EQ(first.IfDesc, QStringLiteral("uplink"));
    EXPECT_EQ(first.Remark, QStringLiteral("trunk"));
    EXPECT_EQ(first.OperStatus(), QStringLiteral("Включено"));
    EXPECT_EQ(ParseSourcePortLine(lines[1]).OperStatus(), QStringLiteral("Отключено"));
    const TSourcePort two = ParseSourcePortLine(lines[2]);
    EXPECT_EQ(two.OperStatus(), QStringLiteral("Ошибка"));
    EXPECT_TRUE(two.Remark.isEmpty());

    // Source 10 stores ifName; source 11 has no WIRE_IS row and gets ifDescr. The same port is
    // then called Gi0/1 by the first rule and uplink by the second.
    EXPECT_EQ(THardwareScriptRoutines::WireIs(db.get(), 10), QStringLiteral("ifName"));
    EXPECT_EQ(THardwareScriptRoutines::WireIs(db.get(), 11), QStringLiteral("ifDescr"));
    EXPECT_EQ(SourcePortName(first, QStringLiteral("ifName")), QStringLiteral("Gi0/1"));
    EXPECT_EQ(SourcePortName(first, QStringLiteral("ifDescr")), QStringLiteral("uplink"));

    // The run is in the event log (committed with it), the access string never.
    auto c = bvxtest::connectTestDb();
    // The log keeps rows of other runs as well, so the newest match is taken.
    const std::string logged = scalar(c.get(), "select description from event_log where event_code = 'HARDWARE_SCRIPT'"
                                               " and description like '%ports 10.0.0.1%' order by event_log_id desc limit 1");
    EXPECT_NE(logged.find("источник 10"), std::string::npos) << logged;
    // Run has ended its own transaction; the caller has nothing to commit.
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(HardwareScripts, ErrorAndEmptyRepliesAreReported)
{
    // Both error: and ERROR: mark a reply as a failure, so the match ignores case. The long case
    // expects 255 characters of reply after the heading: 6 for ERROR: and 249 of x.
    struct Case
    {
        const char *Script;
        std::string Text;
    } cases[] = {
        {"error", "Ошибка выполнения сценария:\r\n\r\nerror: no answer from 10.0.0.1\n"},
        {"long", "Ошибка выполнения сценария:\r\n\r\nERROR:" + std::string(249, 'x')},
        {"empty", "Сценарий не вернул никаких результатов"},
        // A failing exit is not taken for an answer.
        {"fail", "Сценарий завершился с кодом 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Error(c.Script, 10), c.Text) << c.Script;
}

TEST_F(HardwareScripts, HostileValuesStayOneArgumentEachAndNothingRunsAShell)
{
    const QStringList lines = Run("args", 10);
    // The device script prints its argument count, then each argument in angle brackets. The eight
    // are -h, the host, -c, the community, -p161, the tag, the source and xy. The tag has blanks
    // yet arrives whole, so values go in after the template is split into words; {missing} turns
    // into empty text, which leaves x and y joined.
    const QStringList expected = {
        QStringLiteral("argc=8"), QStringLiteral("<-h>"), QStringLiteral("<10.0.0.1>"), QStringLiteral("<-c>"),
        QStringLiteral("<pub!ic>"), QStringLiteral("<-p161>"),
        QStringLiteral("<a b;$(touch /tmp/bvx_hardware_script_probe)'q\"`id`|&>x  Порт №1 ✓>"),
        QStringLiteral("<sw1>"), QStringLiteral("<xy>"),
    };
    EXPECT_EQ(lines, expected);
    // A shell would have run the $(touch ...) part of the tag and left this file.
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(kProbe)));

    auto c = bvxtest::connectTestDb();
    const std::string logged = scalar(c.get(), "select description from event_log where description like '%args -h%'"
                                               " order by event_log_id desc limit 1");
    // The value of COMMUNITY is masked by its kind in the logged command, while the option before
    // it stays readable.
    EXPECT_NE(logged.find("-c ***"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("pub!ic"), std::string::npos) << logged;
}

TEST_F(HardwareScripts, ValuesAgainstTheirKindAndScriptsOutsideTheCatalogueAreRefused)
{
    // A host that is not a host name, refused and logged; nothing ran.
    EXPECT_EQ(Error("ports", 11), "Недопустимое значение параметра сценария HOST: не имя узла");
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(kProbe)));
    auto c = bvxtest::connectTestDb();
    // Exactly one refusal for source 11 is expected, so another test that provokes one, or a
    // repeated run on the same database, would change the count.
    EXPECT_EQ(scalar(c.get(), "select count(*) from event_log where description like 'Отказ:%источник 11%'"), "1");

    // A plain value may not pose as an option; the program word takes no placeholder.
    const qint64 args = Script("args");
    // The other three values are valid, which leaves the leading dashes of TAG as the reason for
    // the refusal.
    EXPECT_THROW(THardwareScriptRoutines::Run(db.get(), args, 10, {{QStringLiteral("TAG"), QStringLiteral("--exec=x")},
                                                        {QStringLiteral("HOST"), QStringLiteral("h")},
                                                        {QStringLiteral("COMMUNITY"), QStringLiteral("c")},
                                                        {QStringLiteral("PORT"), QStringLiteral("1")}}),
                 EbvxException);
    // The value sh would pass as a host name, so it is the placeholder's place in the command that
    // is refused.
    EXPECT_THROW(THardwareScriptRoutines::Run(db.get(), Script("templated"), 10, {{QStringLiteral("HOST"), QStringLiteral("sh")}}),
                 EbvxException);
    // A port number ends at 65535, so 70000 is out of range.
    EXPECT_THROW(THardwareScriptRoutines::Run(db.get(), args, 10, {{QStringLiteral("PORT"), QStringLiteral("70000")}}),
                 EbvxException);

    // A script of another protocol than the source's, and an id outside the catalogue.
    EXPECT_ANY_THROW(Run("ports", 12));
    EXPECT_ANY_THROW(THardwareScriptRoutines::Run(db.get(), 999999, 0, {}));
    // One connection served all the refusals above, and none of them may leave a transaction open
    // on it.
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(HardwareScripts, PortsBecomeFreeResourcesOnce)
{
    QStringList names;
    // The rule is read once and applied to every line; for source 10 it is ifName, hence the Gi0
    // names expected below.
    const QString rule = THardwareScriptRoutines::WireIs(db.get(), 10);
    for (const QString &line : Run("ports", 10))
        names << SourcePortName(ParseSourcePortLine(line), rule);
    const QList<qint64> ids = THardwareScriptRoutines::CreateWires(db.get(), 10, QStringLiteral("E"), QStringLiteral("A"), names);
    EXPECT_EQ(ids.size(), 3);
    auto c = bvxtest::connectTestDb();
    // The rows are visible to another connection, so CreateWires has committed them; a null
    // service_group_id is what makes them free.
    EXPECT_EQ(scalar(c.get(), "select string_agg(name, ',' order by name) from client_wires where source_id = 10"
                              " and service_group_id is null"),
              "Gi0/1,Gi0/2,Gi0/3");
    // Names that the source already has are skipped and only new ids are returned, so repeating
    // the call gives an empty list, not an error.
    EXPECT_TRUE(THardwareScriptRoutines::CreateWires(db.get(), 10, QStringLiteral("E"), QStringLiteral("A"), names).isEmpty());
    // A failing row takes the others back with it.
    EXPECT_ANY_THROW(THardwareScriptRoutines::CreateWires(db.get(), 11, QStringLiteral("E"), QStringLiteral("?"), names));
    // The state ? is not seeded, so the insert fails. Source 11 had no resources before, so any
    // row found here would be a leftover of the failed batch.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where source_id = 11"), "0");
}

TEST_F(HardwareScripts, ThePollDialogFindsTheSourceAndTheFirstScriptOfItsProtocol)
{
    // A protocol whose first script has no command.
    exec(bvxtest::connectTestDb().get(), R"(
insert into wire_types (wire_type, name) values ('F', 'Волокно');
insert into protocols (protocol, name, service_class, wire_types) values ('Z', 'Смешанный', 'I', 'EF');
insert into protocol_scripts (protocol, wire_type, name, run_string) values ('Z', 'F', 'без команды', null);
insert into protocol_scripts (protocol, wire_type, name, run_string) values ('Z', 'E', 'с командой', 'x');
)");
    const THardwareScriptRoutines::TSourceInfo source = THardwareScriptRoutines::Source(db.get(), 10);
    EXPECT_TRUE(source.Found);
    EXPECT_EQ(source.Name, QStringLiteral("Коммутатор 1"));
    EXPECT_EQ(source.Source, QStringLiteral("sw1"));
    EXPECT_EQ(source.Protocol, QStringLiteral("X"));
    // An unknown id is reported through Found with empty fields, so callers must test the flag.
    const THardwareScriptRoutines::TSourceInfo none = THardwareScriptRoutines::Source(db.get(), 999);
    EXPECT_FALSE(none.Found);
    EXPECT_TRUE(none.Name.isEmpty() && none.Protocol.isEmpty());

    // The resource type of the first script that has a command.
    EXPECT_EQ(THardwareScriptRoutines::FirstScriptWireType(db.get(), QStringLiteral("X")), QStringLiteral("E"));
    // Z has its F script first, but with a null command, so the search passes on to E.
    EXPECT_EQ(THardwareScriptRoutines::FirstScriptWireType(db.get(), QStringLiteral("Z")), QStringLiteral("E"));
    // Y has no scripts at all, which gives an empty string.
    EXPECT_EQ(THardwareScriptRoutines::FirstScriptWireType(db.get(), QStringLiteral("Y")), QString());

    // All seven seeded scripts share X and E, so the choice between them rests on the id.
    const TProtocolScriptInfo first = THardwareScriptRoutines::Script(db.get(), QStringLiteral("X"), QStringLiteral("E"));
    EXPECT_TRUE(first.Found);
    EXPECT_EQ(first.Id, Script("ports")) << "the lowest id of the protocol and type";
    EXPECT_EQ(first.Name, QStringLiteral("ports"));
    EXPECT_EQ(first.RunString, QString::fromStdString(Device() + " ports {HOST}"));
    EXPECT_FALSE(THardwareScriptRoutines::Script(db.get(), QStringLiteral("X"), QStringLiteral("F")).Found);
    // Unlike FirstScriptWireType, this lookup does not skip a script without a command: it is
    // found, and its null command reads as an empty string.
    const TProtocolScriptInfo blank = THardwareScriptRoutines::Script(db.get(), QStringLiteral("Z"), QStringLiteral("F"));
    EXPECT_TRUE(blank.Found);
    EXPECT_TRUE(blank.RunString.isEmpty());
    // Weaker than the checks on InTransaction above: reading may leave a transaction open, but not
    // one that writes.
    EXPECT_FALSE(db->InWriteTransaction());
}

} // namespace
