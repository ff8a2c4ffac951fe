// The equipment poll dialog and the ports of a source over the test database, with the script
// of our own that answers like a switch.
#include "resources/hardware_scripts_form.h"
#include "resources/ignored_wires_form.h"
#include "resources/source_wire_ignore.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Fills the test database once per process with the rows the tests below share. SetUp calls it
// before each test, and the static flag makes later calls return at once, because the plain
// inserts would otherwise repeat the same keys. The three sources stand for three cases: 10 has a
// protocol with a script, 11 has no protocol, and 12 has a protocol without a script.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the inserts run, so a seed that fails halfway is not repeated by the next test.
    done = true;
    auto c = bvxtest::connectTestDb();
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
    exec(c.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) values ('X', 'E', 'Порты', '"
                      + bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh ports {HOST}')");
}

using bvxtest::OnNextModal;

// Gives each test its own connection. The dialogs receive it as a raw pointer while the fixture
// owns it; they are locals of the test bodies and so are gone before db is released.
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

// Follows the normal path, Prepare then Execute, and then tries to accept a changed argument.
TEST_F(HardwScriptForm, PreparesTheSourcesScriptAndRunsIt)
{
    TfrmHardwScript f;
    f.SetConnection(db.get());
    f._SourceID = 10;
    f._WireIs = QStringLiteral("sep");
    ASSERT_TRUE(f.Prepare());
    // The test never sets _WireType, so Prepare itself has to arrive at E, the type of the one
    // script seeded for protocol X.
    EXPECT_EQ(f._WireType, QStringLiteral("E"));
    EXPECT_TRUE(f.btnOk->isEnabled());
    // One row, because the run string holds a single placeholder. Column 1 holds the value, which
    // comes from source_params.
    ASSERT_EQ(f.tvArgs->rowCount(), 1);
    EXPECT_EQ(f.tvArgs->item(0, 1)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(f.Execute());
    EXPECT_EQ(f.Strings.size(), 3);

    // A changed parameter that is no host is refused and the dialog keeps it for a correction.
    bvxtest::SinkGuard sink(IDOK);
    // The text begins with the valid seeded address, so a check of the beginning alone would pass
    // it. The refusal has to come from testing the whole value against the parameter's kind,
    // seeded as 'host'.
    f.tvArgs->item(0, 1)->setText(QStringLiteral("10.0.0.1; reboot"));
    // A dialog that was never shown reports isVisible() as false, so without this line the check
    // after accept() could not tell a refusal from a close.
    f.show();
    f.accept();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("HOST")));
}

// Source 11 fails at the protocol and source 12 at the script. Both get their wire type
// beforehand, so a missing type cannot be the cause of the label.
TEST_F(HardwScriptForm, PreparationFailuresOnlyChangeTheLabels)
{
    TfrmHardwScript none;
    none.SetConnection(db.get());
    none._SourceID = 11;
    none._WireType = QStringLiteral("E");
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
    // Ends any transaction the failed poll left open on this connection.
    db->Rollback();
}

TEST_F(HardwScriptForm, PortsSwitchTheirIgnoreEntries)
{
    TfrmHardwScript poll;
    poll.SetConnection(db.get());
    poll._SourceID = 10;
    // Execute runs here without an earlier Prepare and still has to fill Strings, which then serve
    // as the reply lines for the port list.
    ASSERT_TRUE(poll.Execute());
    TfrmSourceWires f;
    f.Setup(db.get(), 10, QStringLiteral("E"), poll.Strings);
    ASSERT_EQ(f.tvWires->rowCount(), 3);
    EXPECT_EQ(f.tvWires->item(0, 0)->text(), QStringLiteral("uplink"));
    // Checking opens the entry's editor; OK there writes it.
    OnNextModal<TfrmSourceWireIgnore>(true);
    // The editor opens and closes inside this call, since the item's change signal is handled
    // synchronously. That is why the answer has to be registered first; registered later, the
    // modal dialog would wait for a user.
    f.tvWires->item(0, 0)->setCheckState(Qt::Checked);
    // A second connection sees committed rows alone, so the count also proves that the dialog
    // committed its entry.
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where source_id = 10 and name = 'uplink'"), "1");
    {
        // Removing the check asks a question first. After No the entry stays, so the box has to be
        // checked again.
        bvxtest::SinkGuard sink(IDNO);
        f.tvWires->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Checked);
    }
    {
        bvxtest::SinkGuard sink(IDYES);
        f.tvWires->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Unchecked);
    }
    // Counts the whole source, not just uplink: the next test also expects source 10 to start
    // without entries.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where source_id = 10"), "0");
}

TEST_F(HardwScriptForm, CheckingAPortEditsItsEntryAndCancelLeavesItAsItWas)
{
    // Reply lines are split at the bar, and the second field is the name an entry is stored under:
    // "Gi0/1|eth-a||1" gives eth-a.
    const QStringList ports{QStringLiteral("Gi0/1|eth-a||1"), QStringLiteral("Gi0/2|eth-b||0")};
    TfrmSourceWires f;
    f.Setup(db.get(), 10, QStringLiteral("E"), ports);
    auto c = bvxtest::connectTestDb();
    // Returns the entries as name/mode/active, for example "eth-a/U/1". string_agg gives null when
    // there are no rows, and coalesce turns that into the empty string the checks compare with.
    auto entries = [&] {
        return scalar(c.get(), "select coalesce(string_agg(name || '/' || ignore_mode || '/' || is_active, ',' order by name), '')"
                               " from client_wires_ignore where source_id = 10");
    };
    // A new port cancelled: no entry, unchecked again.
    OnNextModal<TfrmSourceWireIgnore>(false, [](TfrmSourceWireIgnore *D) {
        EXPECT_EQ(D->lblName->text(), QStringLiteral("eth-a"));
        EXPECT_EQ(D->lblSource->text(), QStringLiteral("Коммутатор 1"));
        // A new entry starts out active and with mode F; the OK case below changes the mode alone
        // and therefore expects 1 as its last part.
        EXPECT_TRUE(D->chkIsActive->isChecked());
        EXPECT_EQ(D->cmbIgnoreMode->currentData().toString(), QStringLiteral("F"));
    });
    f.tvWires->item(0, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(entries(), "");

    // OK with the editor's values writes them.
    OnNextModal<TfrmSourceWireIgnore>(true, [](TfrmSourceWireIgnore *D) {
        D->cmbIgnoreMode->setCurrentIndex(D->cmbIgnoreMode->findData(QStringLiteral("U")));
    });
    f.tvWires->item(0, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(entries(), "eth-a/U/1");

    // A double click on the ignored port opens its entry; a cancel changes nothing.
    OnNextModal<TfrmSourceWireIgnore>(false, [](TfrmSourceWireIgnore *D) {
        EXPECT_EQ(D->cmbIgnoreMode->currentData().toString(), QStringLiteral("U"));
        // Changed on purpose before the cancel: if the cancel wrote anything, the entry would read
        // "eth-a/U/0".
        D->chkIsActive->setChecked(false);
    });
    // Emits the table's signal directly, so no mouse position has to be worked out.
    emit f.tvWires->cellDoubleClicked(0, 0);
    EXPECT_EQ(f.tvWires->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(entries(), "eth-a/U/1");
    // The entry was committed and would otherwise remain for the tests that follow.
    bvxtest::exec(c.get(), "delete from client_wires_ignore where source_id = 10");
}

TEST_F(HardwScriptForm, PortPickerReturnsTheCheckedNamesInTheirOrder)
{
    TfrmHardwWiresList f;
    f._WireSourceId = 10;
    // The last field is the port's state, and the third line lacks it. The rows therefore show 0
    // as switched off and the missing state as an error.
    f._WiresList = {QStringLiteral("Gi0/1|uplink||1"), QStringLiteral("Gi0/2|client 2||0"), QStringLiteral("Gi0/3|client 3")};
    f.Setup(db.get());
    ASSERT_EQ(f.tvWires->rowCount(), 3);
    EXPECT_EQ(f.tvWires->item(1, 2)->text(), QStringLiteral("Отключено"));
    EXPECT_EQ(f.tvWires->item(2, 2)->text(), QStringLiteral("Ошибка"));
    // Checked in the reverse of the row order, so the result below proves that names are collected
    // by row and not by the time of checking.
    f.SetChecked(QStringLiteral("client 3"), true);
    f.SetChecked(QStringLiteral("uplink"), true);
    f.accept();
    EXPECT_EQ(f._WiresResultList, (QStringList{QStringLiteral("uplink"), QStringLiteral("client 3")}));

    // Names given beforehand: only their ports, to look at, and OK keeps the list.
    TfrmHardwWiresList shown;
    shown._WireSourceId = 10;
    shown._WiresList = f._WiresList;
    shown._WiresResultList = {QStringLiteral("client 2")};
    shown.Setup(db.get());
    ASSERT_EQ(shown.tvWires->rowCount(), 1);
    // An item without a check state returns an invalid variant for this role, which differs from
    // an unchecked box.
    EXPECT_FALSE(shown.tvWires->item(0, 0)->data(Qt::CheckStateRole).isValid()) << "no check box";
    shown.accept();
    EXPECT_EQ(shown._WiresResultList, QStringList{QStringLiteral("client 2")});

    // Without reply lines the rows the server's poll left in the session are offered.
    bvxtest::execute(*db, QStringLiteral("delete from snmp_src_info_temp"));
    // Written through db, the connection the dialog also gets. Port 2 goes in before port 1, yet
    // core-1 is expected first, so the order cannot come from insertion.
    bvxtest::execute(*db, QStringLiteral("insert into snmp_src_info_temp (port, if_name, if_desc, if_operstatus)"
                                         " values (2, 'Te1/2', 'core-2', '1'), (1, 'Te1/1', 'core-1', 'down')"));
    TfrmHardwWiresList server;
    server._WireSourceId = 10;
    server.Setup(db.get());
    ASSERT_EQ(server.tvWires->rowCount(), 2);
    EXPECT_EQ(server.tvWires->item(0, 0)->text(), QStringLiteral("core-1"));
    // The state 'down' is shown as an error, while '1' in the other row is shown as switched on.
    EXPECT_EQ(server.tvWires->item(0, 2)->text(), QStringLiteral("Ошибка"));
    EXPECT_EQ(server.tvWires->item(1, 2)->text(), QStringLiteral("Включено"));
    // The delete and the inserts were never committed, so this takes them back.
    db->Rollback();
}

TEST_F(HardwScriptForm, IgnoredWireDialogAppendsThePolledPortsPicked)
{
    TfrmIgnoredWire f;
    TIgnoredWire e;
    f.Setup(db.get(), e, QStringLiteral("I"));
    f.cmbSource->setCurrentIndex(f.cmbSource->findData(qint64(10)));
    f.cmbWireType->setCurrentIndex(f.cmbWireType->findData(QStringLiteral("E")));
    // The poll button depends on the two choices above, a source and a wire type.
    ASSERT_TRUE(f.btnHardware->isEnabled());
    // Text already in the field has to survive; the picked port is added below it on its own line.
    f.memNames->setPlainText(QStringLiteral("eth9"));
    // Registered before the click, because the picker runs modally inside it. Its three rows come
    // from polling source 10 with the seeded script.
    OnNextModal<TfrmHardwWiresList>(true, [](TfrmHardwWiresList *P) {
        ASSERT_EQ(P->tvWires->rowCount(), 3);
        P->SetChecked(QStringLiteral("client 2"), true);
    });
    f.btnHardware->click();
    EXPECT_EQ(f.memNames->toPlainText(), QStringLiteral("eth9\nclient 2"));
    f.btnClear->click();
    EXPECT_TRUE(f.memNames->toPlainText().isEmpty());
    EXPECT_FALSE(f.btnClear->isEnabled());
}

// Calls Prepare and Run separately, so the first picture shows the dialog ready but not yet run.
// The lines of that single run then fill both port lists.
TEST_F(HardwScriptForm, HardwScriptShot)
{
    TfrmHardwScript f;
    f.SetConnection(db.get());
    f._SourceID = 10;
    f.Prepare();
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("hardware_script"));
    f.Run();
    TfrmSourceWires w;
    w.Setup(db.get(), 10, QStringLiteral("E"), f.Strings);
    w.show();
    bvxtest::SaveShot(&w, QStringLiteral("source_wires"));
    TfrmHardwWiresList pick;
    pick._WireSourceId = 10;
    pick._WiresList = f.Strings;
    pick.Setup(db.get());
    pick.SetChecked(QStringLiteral("uplink"), true);
    pick.show();
    bvxtest::SaveShot(&pick, QStringLiteral("hardware_wires_list"));
    TIgnoredWire e;
    e.SourceId = 10;
    e.WireType = QStringLiteral("E");
    e.Name = QStringLiteral("uplink");
    // A fixed date, so this field looks the same on whatever day the picture is taken.
    e.BeginDt = QDate(2026, 12, 1);
    TfrmSourceWireIgnore entry;
    entry.Setup(db.get(), e);
    entry.show();
    bvxtest::SaveShot(&entry, QStringLiteral("source_wire_ignore"));
}

} // namespace
