// Equipment polling through the clients program's data module over the test database: scripts and
// SNMP set the states of each source's own resources.
#include "clients_dm_fixture.h"

namespace {

// A value of a source parameter, and the name of a resource, that would run a command if it
// reached the shell unquoted.
const char kHostile[] = "a b;$(touch /tmp/bvx_scan_probe)'q";

// Sources 10 to 13 serve the script polls: one script with placeholders, one blank, no protocol at
// all, and one script without placeholders. Sources 20 to 22 serve the SNMP polls. The hostile
// text is written out again in the SQL, as a parameter of source 10 and as a resource name, and
// must stay identical to kHostile or the expected key will not match. It is dollar-quoted because
// it contains an apostrophe. The role is switched to create the procedure and reset afterwards on
// the same connection.
void SeedPolling()
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"~(
insert into wire_types (wire_type, name) values ('E', 'Ethernet') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('A', 'Активен') on conflict do nothing;
insert into parameter_types (param_code, param_category_id, name, value_type)
  select v.code, p.param_category_id, v.code, 'C' from parameter_categories p, (values ('SCAN_IF'), ('SCAN_TAG'), ('WIRE_IS')) v(code)
   where p.code = 'SYSTEM'
  on conflict do nothing;
insert into protocols (protocol, name, service_class, wire_types) values
  ('A', 'Сломанный', 'I', 'E'), ('N', 'Без параметров', 'I', 'E'), ('X', 'Коммутатор', 'I', 'E');
insert into sources (source_id, name, service_class, source, protocol) values
  (10, 'Коммутатор 1', 'I', 'sw1', 'X'), (11, 'Коммутатор 2', 'I', 'sw2', 'A'), (12, 'Маршрутизатор', 'I', 'rt1', null),
  (13, 'Простой', 'I', 'pl1', 'N'), (20, 'SNMP 1', 'I', 's1', null), (21, 'SNMP 2', 'I', 's2', null),
  (22, 'SNMP 3', 'I', 's3', null);
insert into source_params (source_id, param_code, value) values
  (10, 'SCAN_IF', 'eth0'), (10, 'SCAN_TAG', $h$a b;$(touch /tmp/bvx_scan_probe)'q$h$), (22, 'WIRE_IS', 'ifName');
insert into service_groups (service_group_id, contract_id, name, begin_dt) values
  (904, 3, 'Оборудование', '2026-01-01'), (905, 3, 'SNMP', '2026-01-01');
insert into client_wires (service_group_id, name, source_id, wire_type, state_id) values
  (904, 'eth0', 10, 'E', 'A'), (904, 'eth1', 10, 'E', 'A'), (904, 'eth2', 10, 'E', 'A'), (904, 'eth3', 10, 'E', 'A'),
  (904, 'eth4', 10, 'E', 'A'), (904, $h$a b;$(touch /tmp/bvx_scan_probe)'q$h$, 10, 'E', 'A'), (904, 'eth0', 11, 'E', 'A'),
  (904, 'eth5', 12, 'E', 'A'), (904, 'p1', 13, 'E', 'A'), (904, 'p2', 13, 'E', 'A'),
  (905, 'eth0', 20, 'E', 'A'), (905, 'eth1', 20, 'E', 'A'), (905, 'eth2', 20, 'E', 'A'), (905, 'eth0', 21, 'E', 'A'),
  (905, '1', 22, 'E', 'A'), (905, 'eth1', 22, 'E', 'A');
set role brovix_owner;
-- The equipment's answers in place of an SNMP reader: source 21 does not answer.
create or replace procedure bvx_snmp.get_source_wire_list(a_source_id bigint) language plpgsql as $$
begin
  -- The rows of the sources before stay, so that what a failed call wrote would show.
  insert into snmp_src_info_temp (port, if_name, if_desc, if_operstatus) values (0, '0', 'lost', 'up');
  if a_source_id = 21 then
    perform raise_application_error(-20263, 'Нет ответа от оборудования');
  end if;
  delete from snmp_src_info_temp where port = 0;
  insert into snmp_src_info_temp (port, if_name, if_desc, if_operstatus) values
    (a_source_id * 10 + 1, '1', ' eth0 ', 'up'), (a_source_id * 10 + 2, '2', 'eth1', 'down'),
    (a_source_id * 10 + 3, '3', 'eth9', 'testing');
end $$;
reset role;
)~");
    // The scripts: a program of the catalogue and its arguments, run by the server without a shell.
    const std::string device = bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh";
    // For source 10 the placeholders are filled from its parameters, so SCAN_IF becomes eth0 and
    // SCAN_TAG the hostile text. The device path is absolute within the source tree, so that tree
    // must be readable where the server runs.
    exec(c.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) values "
                  "('X', 'E', 'Опрос портов', '" + device + " scan {SCAN_IF} {SCAN_TAG}'), ('A', 'E', 'Пустой', '   '), "
                  "('N', 'E', 'Без параметров', '" + device + " lines p1|d|x|7')");
}

// "source:name" -> state of every resource of the service group after the poll.
std::map<std::string, std::string> PollGroup(TestDM &dm, qint32 Kind, qint64 Group)
{
    // The poll writes its results into the records it is given, so the same container is loaded,
    // passed to the poll and read back. Kind is 2 in the script tests and 5 in the SNMP test.
    TbuDataContainer *cw = dm.Bindings()->client_wires()->__Container();
    cw->SQLCheckUp(true, true, QStringLiteral("cw.service_group_id = %1").arg(Group));
    {
        bvxtest::SinkGuard boxes(IDOK);
        dm.ScanWiresStatus(nullptr, Kind, Group, cw->Records());
        // A failing source has to show up as a state of its resources. A message box counts as a
        // test failure even when one of the sources is in error.
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    std::map<std::string, std::string> states;
    for (int i = 0; i < cw->Records()->Count(); ++i) {
        const TbuRecord r = (*cw->Records())[i];
        // The source id is part of the key because names repeat between sources: eth0 exists on
        // both 10 and 11. An empty state means that the poll set nothing for that resource.
        states[(cw->FieldByName(u"source_id")->GetAsString(r) + u':' + cw->FieldByName(u"name")->GetAsString(r)).toStdString()] =
            cw->FieldByName(u"$hardw_state")->GetAsString(r).toStdString();
    }
    return states;
}

TEST_F(ClientsDM, ScriptPollSetsTheStatesOfEachSourcesOwnResources)
{
    SeedPolling();
    // A file left by an earlier run would make the check below fail, so it is removed before the
    // poll.
    QFile::remove(QStringLiteral("/tmp/bvx_scan_probe"));
    const auto states = PollGroup(*dm, 2, 904);
    const std::map<std::string, std::string> expected = {
        {"10:eth0", "Включено"},    {"10:eth1", "Отключено"},   {"10:eth2", "не известно"},
        {"10:eth3", "не известно"}, {"10:eth4", "не известно"}, {std::string("10:") + kHostile, "Включено"},
        // The blank script is refused by the server: its source only is in error.
        {"11:eth0", "ошибка"},
        // The reply naming eth5 came from source 10; the router has no script and is not asked.
        {"12:eth5", ""},
        // Without placeholders the script names no source: unanswered resources stay empty.
        {"13:p1", "не известно"},   {"13:p2", ""},
    };
    // Comparing whole maps also catches a resource that is missing or was not expected, not just a
    // wrong state.
    EXPECT_EQ(states, expected);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/bvx_scan_probe"))) << "a parameter value ran as a command";
    // No transaction was open before this poll, so none may be left open after it.
    EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "the poll ends what it began";
}

TEST_F(ClientsDM, PollTakesIdsBeyond32Bits)
{
    SeedPolling();
    // The value is 1099511627776, whose low 32 bits are all zero. Cut to 32 bits, big + 10 would
    // become 10, the id of an existing source, so a truncated id would hit the wrong equipment.
    // The cast comes before the shift because a 32-bit int cannot be shifted by 40.
    const qint64 big = qint64(1) << 40;
    TbuDBConnection *db = dm->DBConnection();
    // The rows below are not committed, so they are visible on this connection alone. The poll has
    // to work through the same connection to find them.
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral(R"(insert into protocols (protocol, name, service_class, wire_types)
        values ('B', 'Большой', 'I', 'E'))"));
    bvxtest::execute(*db, QStringLiteral("insert into protocol_scripts (protocol, wire_type, name, run_string) "
                                         "values ('B', 'E', 'Большой', '%1/modules/resources/tests/hardware_scripts_device.sh "
                                         "lines big1|d|x|1')")
                              .arg(QString::fromStdString(bvxtest::sourceDir())));
    bvxtest::execute(*db, QStringLiteral("insert into sources (source_id, name, service_class, source, protocol) "
                                         "values (%1, 'Большой', 'I', 'big', 'B')")
                              .arg(big + 10));
    bvxtest::execute(*db, QStringLiteral("insert into service_groups (service_group_id, contract_id, name, begin_dt) "
                                         "values (%1, 3, 'Большая', '2026-01-01')")
                              .arg(big));
    bvxtest::execute(*db, QStringLiteral("insert into client_wires (service_group_id, name, source_id, wire_type, state_id) "
                                         "values (%1, 'big1', %2, 'E', 'A'), (%1, 'big2', %2, 'E', 'A')")
                              .arg(big)
                              .arg(big + 10));
    const std::string source = std::to_string(big + 10);
    // The script's reply names big1 and not big2. Since its run string has no placeholders, big2
    // keeps an empty state.
    const std::map<std::string, std::string> expected = {{source + ":big1", "Включено"}, {source + ":big2", ""}};
    EXPECT_EQ(PollGroup(*dm, 2, big), expected);
    // The rollback takes all the rows of this test away again, which works only as long as the
    // poll does not commit a transaction it did not start.
    db->Rollback();
}

TEST_F(ClientsDM, ScriptPollMatchesByDescriptionUnlessTheSourceNamesByInterfaceName)
{
    SeedPolling();
    // Resources that carry an interface description, in the caller's own container.
    TbuDataContainer wires(nullptr, QStringLiteral("wires_with_desc"));
    // The fields are created in the order in which AddRecord lists its values: source, name,
    // description, state. Changing one order means changing the other.
    wires.CreateField(QStringLiteral("source_id"), fkData, ftuInteger);
    for (const char *f : {"name", "desc", "$hardw_state"})
        wires.CreateField(QString::fromLatin1(f), fkData, ftuString);
    wires.AddRecord({10, QStringLiteral("x1"), QStringLiteral("uplink"), QString()});
    // This record's name is one the equipment reports, but its description is not. It must end as
    // unknown, which shows that the description decides and the name is no fallback.
    wires.AddRecord({10, QStringLiteral("eth0"), QStringLiteral("other"), QString()});
    wires.AddRecord({10, QStringLiteral("x2"), QStringLiteral("t"), QString()});
    // The caller's transaction holds the naming rule; the poll leaves that transaction alone.
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("insert into source_params (source_id, param_code, value) values (10, 'WIRE_IS', 'ifDescr')"));
    {
        bvxtest::SinkGuard boxes(IDOK);
        // The poll gets these three records directly, so it works on resources that were not
        // loaded from client_wires, and the states land in this container.
        dm->ScanWiresStatus(nullptr, 2, 904, wires.Records());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    // The poll began inside the caller's transaction, so it must neither commit nor roll it back.
    // This is the counterpart of the first test, where the poll has to end its own.
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    QStringList states;
    // The states are held in the container's memory, so they can still be read after the rollback,
    // in the order the records were added.
    for (int i = 0; i < wires.Records()->Count(); ++i)
        states << wires.FieldByName(u"$hardw_state")->GetAsString((*wires.Records())[i]);
    EXPECT_EQ(states, (QStringList{QStringLiteral("Включено"), QStringLiteral("не известно"), QStringLiteral("Включено")}));
}

TEST_F(ClientsDM, SnmpPollMatchesByTheSourcesNamingRuleAndGoesPastAFailedSource)
{
    SeedPolling();
    QStringList shown;
    // The handler must be set before the poll, which calls it with the names of the resources it
    // found. It writes to the local list by reference.
    dm->ShowHardwWiresList = [&](QObject *, const QStringList &Found) { shown = Found; };
    // Port numbers are the source id times ten plus the row, so source 20 writes 201 to 203 and
    // source 22 writes 221 to 223. Source 21 raises its error after inserting a row with port 0.
    // That row has to be undone without losing what the other sources wrote.
    const auto states = PollGroup(*dm, 5, 905);
    // Source 22 reports interface names 1, 2 and 3, so its resource called 1 matches. Its resource
    // eth1 equals a description and not a name, and stays unknown.
    const std::map<std::string, std::string> expected = {
        // No WIRE_IS and no default: by the interface description, " eth0 " trimmed.
        {"20:eth0", "Включено"}, {"20:eth1", "Отключено"}, {"20:eth2", "не известно"},
        {"21:eth0", "ошибка"},
        // WIRE_IS = ifName: by the interface name.
        {"22:1", "Включено"},     {"22:eth1", "не известно"},
    };
    EXPECT_EQ(states, expected);
    // The list holds matched resources only: eth0 and eth1 of source 20, then 1 of source 22.
    // Unmatched eth2, the resource of the failed source and the reported eth9, which no resource
    // carries, are left out.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("eth0"), QStringLiteral("eth1"), QStringLiteral("1")}));
    // The error of one source must not abort the whole poll: the transaction still ends, and the
    // rows checked next outlive it.
    EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "committed at the end";
    // What the failed source's call wrote went with it; the others' rows stay for the session.
    EXPECT_EQ(dm->DBConnection()
                  ->Select(QStringLiteral("select string_agg(port::text, ',' order by port) from snmp_src_info_temp"),
                           QVariantList{})
                  .toString(),
              QStringLiteral("201,202,203,221,222,223"));
}

} // namespace
