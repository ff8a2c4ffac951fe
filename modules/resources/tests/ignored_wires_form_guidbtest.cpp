// The ignored resources window and its dialog over the test database.
#include "resources/ignored_wires_form.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <map>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'IBC'), ('T', 'Телефония', 'P');
insert into wire_types (wire_type, name) values ('I', 'IP-адрес'), ('B', 'Логин'), ('C', 'Порт'), ('P', 'Телефон'), ('X', 'Прочее');
insert into wire_type_states (state_id, name) values ('A', 'Активен');
insert into protocols (protocol, name, service_class, wire_types) values ('K', 'Коммутатор', 'I', 'CX');
insert into sources (source_id, name, service_class, protocol) values (10, 'Коммутатор', 'I', 'K'), (20, 'АТС', 'T', null);
insert into client_wires (wire_id, name, source_id, wire_type, state_id, begin_dt) values (700, 'eth9', 10, 'C', 'A', '2026-01-01');
insert into client_wires_ignore (source_id, wire_type, name, begin_dt, end_dt, is_active, remark) values
  (10, 'C', 'old1', localtimestamp(0)::date - 30, localtimestamp(0)::date - 1, 1, 'закончился'),
  (10, 'C', 'now1', localtimestamp(0)::date - 1, localtimestamp(0)::date + 1, 1, 'действует'),
  (10, 'C', 'off1', localtimestamp(0)::date - 1, null, 0, 'выключен');
)");
}

// Each test opens a new connection, but the seeded and saved rows stay in the database for the
// tests after it.
class IgnoredWiresForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

// Saves new names first, then tries a name held by a resource and one held by an ignore entry,
// which are refused in different ways.
TEST_F(IgnoredWiresForm, DialogOffersTheProtocolsTypesAndSavesEachName)
{
    TfrmIgnoredWire f;
    f.Setup(db.get(), TIgnoredWire(), QStringLiteral("I"));
    EXPECT_EQ(f.cmbSource->count(), 1);
    f.cmbSource->setCurrentIndex(0);
    // The class allows I, B and C, the protocol lists C and X: only C.
    ASSERT_EQ(f.cmbWireType->count(), 1);
    EXPECT_EQ(f.cmbWireType->itemData(0).toString(), QStringLiteral("C"));
    f.cmbWireType->setCurrentIndex(0);
    // Four lines give two names: the leading space is trimmed, which makes the first two equal,
    // and the blank line is dropped. That leaves eth1 and eth2.
    f.memNames->setPlainText(QStringLiteral(" eth1\neth1\n\neth2"));
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(f.NewRecords.size(), 2);

    // The next creation starts with the same source and type; a name in use is not saved.
    bvxtest::SinkGuard sink(IDNO);
    TfrmIgnoredWire next;
    next.Setup(db.get(), TIgnoredWire(), QStringLiteral("I"));
    EXPECT_EQ(next.cmbSource->currentData().toLongLong(), 10);
    EXPECT_EQ(next.cmbWireType->currentData().toString(), QStringLiteral("C"));
    next.memNames->setPlainText(QStringLiteral("eth9"));
    QList<qint64> listed;
    // Stands in for the window that would list the overlapping resources and records the ids it is
    // given, so an empty list means it was not called.
    next.OnShowClashes = [&](QWidget *, const QList<qint64> &Ids) { listed = Ids; };
    EXPECT_FALSE(next.Save());
    // The id of the resource is known even when the answer is No; the answer decides only whether
    // the resources are shown.
    EXPECT_EQ(next.FDupWiresID, QList<qint64>{700});
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    // No to the question shows nothing; Yes shows the resources that overlap.
    EXPECT_TRUE(listed.isEmpty());
    {
        // A guard with the other answer for this block. The save still returns false, because Yes
        // opens the list and does not force the entry in.
        bvxtest::SinkGuard yes(IDYES);
        EXPECT_FALSE(next.Save());
        EXPECT_EQ(listed, QList<qint64>{700});
    }
    // An overlap with an ignore entry is refused with the database's message.
    next.memNames->setPlainText(QStringLiteral("eth1"));
    EXPECT_FALSE(next.Save());
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 2);
    auto c = bvxtest::connectTestDb();
    // The two rows are eth1 and eth2 from the first save: eth9 was never written and eth1 was not
    // written twice.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where name in ('eth1', 'eth2', 'eth9')"), "2");
}

TEST_F(IgnoredWiresForm, WindowGreysEntriesNotInForce)
{
    TframeIgnoredWires w;
    w.Setup(db.get());
    ASSERT_EQ(w.cmbServiceClass->count(), 1);
    w.Refresh();
    // Maps an entry's name to whether it is grey. Entries saved by other tests may be listed too
    // and do no harm, since the checks look up three names.
    std::map<QString, bool> grey;
    for (int i = 0; i < w.tvWires->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w.tvWires->topLevelItem(i);
        grey[item->text(2)] = item->foreground(0).color() == QColor(Qt::gray);
    }
    // at() throws for a name that is not listed, whereas operator[] would add it as false and let
    // a missing now1 pass.
    EXPECT_FALSE(grey.at(QStringLiteral("now1")));
    // The two grey entries differ in their reason: old1 is active but past its end, off1 is within
    // its period but inactive.
    EXPECT_TRUE(grey.at(QStringLiteral("old1")));
    EXPECT_TRUE(grey.at(QStringLiteral("off1")));
}

TEST_F(IgnoredWiresForm, IgnoredWiresShot)
{
    TframeIgnoredWires w;
    w.Setup(db.get());
    w.Refresh();
    w.show();
    bvxtest::SaveShot(&w, QStringLiteral("ignored_wires"));
    TfrmIgnoredWire f;
    f.Setup(db.get(), TIgnoredWire(), QStringLiteral("I"));
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("ignored_wire"));
}

} // namespace
