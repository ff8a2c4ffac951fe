// The equipment poll dialog and the ports of a source over the test database, with the script
// of our own that answers like a switch.
#include "hardware_scripts_form.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// The static flag limits the inserts to one run per process. SetUp calls this before every test,
// and a second run would insert the fixed ids 10, 11 and 12 again.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    // The three sources give three outcomes: 10 has protocol X and a HOST value, 11 has no
    // protocol at all, and 12 has protocol Z, for which no row goes into protocol_scripts.
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'E');
insert into wire_types (wire_type, name) values ('E', 'Порт коммутатора');
insert into protocols (protocol, name, service_class, wire_types) values ('X', 'Коммутатор', 'I', 'E'), ('Z', 'Без сценария', 'I', 'E');
insert into parameter_types (param_code, param_category_id, name, value_type, script_arg_kind)
  select 'HOST', param_category_id, 'Адрес коммутатора', 'C', 'host' from parameter_categories where code = 'SYSTEM';
insert into sources (source_id, name, service_class, source, protocol) values
  (10, 'Коммутатор 1', 'I', 'sw1', 'X'), (11, 'Без протокола', 'I', 'sw2', null), (12, 'Только SNMP', 'I', 'sw3', 'Z');
insert into source_params (source_id, param_code, value) values (10, 'HOST', '10.0.0.1');
)");
    // The script's path depends on the source directory at run time, so this row cannot sit in the
    // raw literal above. {HOST} stays in the stored string and takes its value from the parameter
    // of that code.
    exec(c.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) values ('X', 'E', 'Порты', '"
                      + bvxtest::sourceDir() + "/clients/tests/hardware_scripts_device.sh ports {HOST}')");
}

class HardwScriptForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(HardwScriptForm, PreparesTheSourcesScriptAndRunsIt)
{
    TfrmHardwScript f;
    f.SetConnection(db.get());
    f._SourceID = 10;
    // _WireType is left alone here, so the E expected below was filled in by Prepare.
    f._WireIs = QStringLiteral("sep");
    ASSERT_TRUE(f.Prepare());
    EXPECT_EQ(f._WireType, QStringLiteral("E"));
    EXPECT_TRUE(f.btnOk->isEnabled());
    // HOST is the one argument of the run string. Its row shows the value seeded in source_params
    // for source 10.
    ASSERT_EQ(f.tvArgs->rowCount(), 1);
    EXPECT_EQ(f.tvArgs->item(0, 1)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(f.Execute());
    EXPECT_EQ(f.Strings.size(), 3);

    // A changed parameter that is no host is refused and the dialog keeps it for a correction.
    bvxtest::SinkGuard sink(IDOK);
    // The edit comes after Prepare and a successful run, so accept has to check the text now in
    // the table. The new text still begins with a valid address, so checking the beginning would
    // not be enough to refuse it.
    f.tvArgs->item(0, 1)->setText(QStringLiteral("10.0.0.1; reboot"));
    f.show();
    f.accept();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("HOST")));
}

TEST_F(HardwScriptForm, PreparationFailuresOnlyChangeTheLabels)
{
    TfrmHardwScript none;
    none.SetConnection(db.get());
    none._SourceID = 11;
    none._WireType = QStringLiteral("E");
    // A missing protocol makes Prepare return false, with OK disabled and the reason put into the
    // label instead of a message box.
    EXPECT_FALSE(none.Prepare());
    EXPECT_EQ(none.lblScript->text(), QStringLiteral("( не задан протокол для источника )"));
    EXPECT_FALSE(none.btnOk->isEnabled());

    TfrmHardwScript snmp;
    snmp.SetConnection(db.get());
    snmp._SourceID = 12;
    snmp._WireType = QStringLiteral("E");
    snmp.Prepare();
    EXPECT_EQ(snmp.lblScript->text(), QStringLiteral("( нет подходящего сценария )"));
    // Without a script the server's poll runs for the source; here it has no SNMP reader.
    EXPECT_ANY_THROW(snmp.Run());
    // Run threw while using the fixture's connection, so a transaction it may have left open is
    // ended here.
    db->Rollback();
}

TEST_F(HardwScriptForm, PortsSwitchTheirIgnoreEntries)
{
    TfrmHardwScript poll;
    poll.SetConnection(db.get());
    poll._SourceID = 10;
    ASSERT_TRUE(poll.Execute());
    TfrmSourceWires f;
    // The strings of the finished poll are the input of the ports window: three lines give three
    // rows, the first being uplink.
    f.Setup(db.get(), 10, QStringLiteral("E"), poll.Strings);
    ASSERT_EQ(f.tvWires->rowCount(), 3);
    EXPECT_EQ(f.tvWires->item(0, 0)->text(), QStringLiteral("uplink"));
    // Ticking the box stores the entry at once, with no OK step. The count below runs on a second
    // connection, which sees the row only if it has been committed.
    f.tvWires->item(0, 0)->setCheckState(Qt::Checked);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where source_id = 10 and name = 'uplink'"), "1");
    {
        // Unticking asks first. The answer No puts the tick back, while Yes in the next block
        // keeps the box clear and deletes the stored entry.
        bvxtest::SinkGuard sink(IDNO);
        f.tvWires->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Checked);
    }
    {
        bvxtest::SinkGuard sink(IDYES);
        f.tvWires->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where source_id = 10"), "0");
}

TEST_F(HardwScriptForm, HardwScriptShot)
{
    TfrmHardwScript f;
    f.SetConnection(db.get());
    f._SourceID = 10;
    f.Prepare();
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("hardware_script"));
    // Run has to come before Setup below, because it fills the Strings that the ports window
    // shows. The first picture is taken before it, with the script prepared but not yet run.
    f.Run();
    TfrmSourceWires w;
    w.Setup(db.get(), 10, QStringLiteral("E"), f.Strings);
    w.show();
    bvxtest::SaveShot(&w, QStringLiteral("source_wires"));
}

} // namespace
