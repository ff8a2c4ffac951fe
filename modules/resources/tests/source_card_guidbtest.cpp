// The source dialog over the test database: its pages, its pool tree, and a failing save that
// keeps it open.
#include "resources/source_card_form.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Seeds once per process a source whose card has both optional pages. Protocol N includes type B,
// which can use access templates, while R has just E. Of the five pools, the first contains the
// second and third, the fourth is a separate network, and the fifth has no readable address.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'EB');
insert into wire_types (wire_type, name, can_use_acl_template) values ('E', 'Ethernet', 0), ('B', 'Логин', 1);
insert into protocols (protocol, name, service_class, wire_types) values
  ('N', 'NetFlow', 'I', 'EB'), ('R', 'RADIUS', 'I', 'E');
insert into sources (source_id, name, service_class, source, protocol, min_period_alert) values
  (1, 'Шлюз доступа', 'I', 'gw1', 'N', 30);
insert into ip_pool_names (ip_pool_name_id, ip_pool_name, router_ip, subnet_ip, mask, dns_ip) values
  (1, 'Абоненты', '10.0.0.1', '10.0.0.0', '255.255.0.0', '10.0.0.2'),
  (2, 'Дом 5', '10.0.1.1', '10.0.1.0', '255.255.255.0', '10.0.0.2'),
  (3, 'Дом 7', '10.0.2.1', '10.0.2.0', '255.255.255.0', '10.0.0.2'),
  (4, 'Серверы', '192.168.10.1', '192.168.10.0', '255.255.255.0', null),
  (5, 'Ошибочный', 'нет', 'нет', '255.255.255.0', null);
insert into sources_ip_pool_names (source_id, ip_pool_name_id) values (1, 1), (1, 2), (1, 3), (1, 4), (1, 5);
insert into acl_templates (source_id, name, data) values (1, 'Базовый', 'permit ip any any'), (1, 'Блокировка', 'deny');
)");
}

// The connection is new for each test but the rows are not, so a test that changes source 1 has to
// put it back.
class SourceCardForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

// indexOf gives -1 for a widget that is not among the tabs, so a hidden page here means one taken
// out of the tab control.
bool HasPage(TfrmSource &F, QWidget *Page) { return F.PageControl->indexOf(Page) >= 0; }

TEST_F(SourceCardForm, PagesFollowTheProtocolAndPoolsFormATree)
{
    TfrmSource f;
    f.Setup(db.get(), 1);
    EXPECT_TRUE(HasPage(f, f.tsIPPoolNames));
    EXPECT_TRUE(HasPage(f, f.tsACLTemplates));
    ASSERT_EQ(f.tvIPPools->topLevelItemCount(), 3);
    QTreeWidgetItem *net = f.tvIPPools->topLevelItem(0);
    EXPECT_EQ(net->text(0), QStringLiteral("10.0.0.0/16"));
    ASSERT_EQ(net->childCount(), 2);
    EXPECT_EQ(net->child(0)->text(1), QStringLiteral("Дом 5"));
    // A pool whose address cannot be read is not dropped; it comes last with an empty network
    // column.
    EXPECT_TRUE(f.tvIPPools->topLevelItem(2)->text(0).isEmpty());
    EXPECT_EQ(f.lvACLTemplates->topLevelItemCount(), 2);

    // Another protocol hides the pools page in the open dialog.
    f.cmbProtocol->setCurrentIndex(f.cmbProtocol->findData(QStringLiteral("R")));
    EXPECT_FALSE(HasPage(f, f.tsIPPoolNames));

    TfrmSource created;
    // Id 0 opens the dialog for a new source of the given class.
    created.Setup(db.get(), 0, QStringLiteral("I"));
    // With this same protocol the saved source shows both pages, so what hides them here is that
    // the source has not been saved yet.
    created.cmbProtocol->setCurrentIndex(created.cmbProtocol->findData(QStringLiteral("N")));
    EXPECT_FALSE(HasPage(created, created.tsIPPoolNames));
    EXPECT_FALSE(HasPage(created, created.tsACLTemplates));
}

// Takes one dialog through three attempts: a database error, a missing name, and a save that
// succeeds.
TEST_F(SourceCardForm, AFailedSaveKeepsTheDialogOpenAndWritesNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    TfrmSource f;
    f.Setup(db.get(), 1);
    f.edName->setText(QString(300, u'x')); // longer than the column
    // Needed for the isVisible() checks, which would be false for a dialog that was never shown.
    f.show();
    f.accept();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    // The failed write must be rolled back by the dialog itself, or the next attempt would start
    // inside the old transaction.
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select name from sources where source_id = 1"), "Шлюз доступа");

    f.edName->clear();
    f.accept();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
    // The empty name is reported by a message that names the field.
    EXPECT_EQ(bvxtest::Boxes::seen[1].Text, QStringLiteral("Укажите \"Название\""));

    f.edName->setText(QStringLiteral("Шлюз доступа 2"));
    f.accept();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(scalar(c.get(), "select name from sources where source_id = 1"), "Шлюз доступа 2");
    // The seed runs once, so the old name has to be restored for later tests. The commit makes it
    // last beyond this connection.
    bvxtest::execute(*db, QStringLiteral("update sources set name = 'Шлюз доступа' where source_id = 1"));
    db->Commit();
}

TEST_F(SourceCardForm, SourceCardShot)
{
    TfrmSource f;
    f.Setup(db.get(), 1);
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("source_card"));
    // The pools page can be selected because source 1 has protocol N, which keeps that page among
    // the tabs.
    f.PageControl->setCurrentWidget(f.tsIPPoolNames);
    bvxtest::SaveShot(&f, QStringLiteral("source_card_ip_pools"));
}

} // namespace
