// The copy dialog over the test database: the copy options as a table with what the dialog keeps,
// and a contract copied to the checked client.
#include "clientcard/all_clients.h"
#include "client_objects_dm.h"
#include "clientcard/contract_copy.h"
#include "clientcard/contracts_list_routines.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs on its own connection, closed on return, so the seeded rows are in place before the
// application's session starts.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Rebuilds the rows of the 9600 to 9699 range. Referring rows are deleted before the rows they
// point to, and the parent links between contracts are cleared first, since 9602 hangs on 9601.
// The result is a giving client with three contracts and two accounts, a receiving client with
// none, and a client whose period ended in 2024.
void Seed()
{
    Sql(R"(
delete from accounts_services where service_id between 9600 and 9699;
delete from services where service_id between 9600 and 9699;
delete from client_wires where wire_id between 9600 and 9699;
delete from service_groups where service_group_id between 9600 and 9699;
delete from accounts where client_id between 9600 and 9699;
update client_contracts set par_contract_id = null where client_id between 9600 and 9699;
delete from client_contracts where client_id between 9600 and 9699;
delete from clients where client_id between 9600 and 9699;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, end_dt) values
  (9601, 'ПР-1', 'Отдающий', '2026-01-01', null), (9602, 'ПР-2', 'Принимающий', '2026-01-01', null),
  (9603, 'ПР-3', 'Закрытый', '2024-01-01', '2024-12-31');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9601, 9601, 'ПД-1', '2026-01-01'), (9602, 9601, 'ПД-1/1', '2026-01-01'), (9603, 9601, 'ПД-2', '2026-01-01');
update client_contracts set par_contract_id = 9601 where contract_id = 9602;
insert into accounts (account_id, client_id, contract_id, name, currency) values
  (9601, 9601, 9601, 'Счёт ПД-1', 'RUB'), (9602, 9601, 9603, 'Счёт ПД-2', 'RUB');
)");
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary home, set before
// the data module starts. The dialogs are locals of the tests and are gone before TearDown stops
// the module.
class TfrmCopySrvGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
    }
    void TearDown() override { objtest::StopDM(); }
    QTemporaryDir home;
};

// Each row changes one thing in a fresh dialog and compares the whole option value, so a bit set
// by accident fails the row as well as a missing one.
TEST_F(TfrmCopySrvGroupTest, TheOptionBitsFollowTheControls)
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmCopySrvGroup &)> set;
        qlonglong bits;
    };
    // In the web-user boxes index 0 copies and index 1 moves, each with its own bit, and no
    // selection gives none. Closing the group gives 64 + 128 = 192 because its click handler also
    // checks the closing of resources, which alone is 128. The handler is called by hand, since
    // setChecked does not emit clicked.
    const Case cases[] = {
        {"nothing", [](TfrmCopySrvGroup &) {}, 0},
        {"locked services", [](TfrmCopySrvGroup &d) { d.chbCopyLockedServices->setChecked(true); }, 1},
        {"group web users copied", [](TfrmCopySrvGroup &d) { d.cbWWWUsersActionSG->setCurrentIndex(0); }, 2},
        {"group web users moved", [](TfrmCopySrvGroup &d) { d.cbWWWUsersActionSG->setCurrentIndex(1); }, 4},
        {"closed resources", [](TfrmCopySrvGroup &d) { d.chbCopyClosedWires->setChecked(true); }, 8},
        {"resource web users copied", [](TfrmCopySrvGroup &d) { d.cbWWWUsersActionW->setCurrentIndex(0); }, 16},
        {"resource web users moved", [](TfrmCopySrvGroup &d) { d.cbWWWUsersActionW->setCurrentIndex(1); }, 32},
        {"close the group", [](TfrmCopySrvGroup &d) { d.chbCloseSrvGroup->setChecked(true); d.chbCloseSrvGroupClick(); }, 64 + 128},
        {"close resources", [](TfrmCopySrvGroup &d) { d.chbCloseWires->setChecked(true); }, 128},
        {"closed parameters", [](TfrmCopySrvGroup &d) { d.chbCopyClosedSrvGroupParams->setChecked(true); }, 256},
        {"a cleared web-user box sets no bit",
         [](TfrmCopySrvGroup &d) {
             // Index 1 alone would give 4. The Delete key takes the selection away again, so the
             // expected value is back to 0.
             d.cbWWWUsersActionSG->setCurrentIndex(1);
             QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
             QApplication::sendEvent(d.cbWWWUsersActionSG, &del);
         },
         0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TfrmCopySrvGroup d;
        d.SetMode(smContract);
        row.set(d);
        EXPECT_EQ(d.Options(), row.bits);
    }
}

// One dialog is taken through a chain of states, so the order of the steps matters: each check
// builds on the boxes left checked by the earlier ones. Setting a box from code is followed by an
// explicit call of the rules.
TEST_F(TfrmCopySrvGroupTest, TheControlRulesEnableAndRequireTheCloseDate)
{
    TfrmCopySrvGroup d;
    d.SetMode(smClient);
    EXPECT_EQ(d.windowTitle(), u"Копирование договора"_qs);
    EXPECT_TRUE(d.chbCheckExists->isHidden()) << "no uniqueness check in a contract copy";
    EXPECT_EQ(d.edLoginSuffixSG->text(), u"1"_qs);
    d.ApplyControlRules();
    EXPECT_FALSE(d.edCloseDate->isEnabled());
    EXPECT_FALSE(d.chbMoveCdrs->isEnabled());
    d.chbOnlyActiveSrv->setChecked(true);
    d.ApplyControlRules();
    EXPECT_TRUE(d.edCloseDate->isEnabled());
    EXPECT_EQ(d.edCloseDate->toolTip(), u"Дата закрытия услуг, с меньшей которой услуги считаются неактивными"_qs);
    EXPECT_TRUE(d.CloseDate().isValid()) << "filled with the work date";
    // The minimum date stands for "empty" in this edit, so setting it undoes the work date that
    // the rules filled in.
    d.edCloseDate->setDate(d.edCloseDate->minimumDate());
    try {
        d.CheckOk();
        ADD_FAILURE() << "an empty close date is refused";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"Выберите дату закрытия услуг, с меньшей которой услуги считаются неактивными"_qs);
    }
    d.chbMoveResources->setChecked(true);
    d.ApplyControlRules();
    EXPECT_TRUE(d.chbMoveCdrs->isEnabled());
    // Moving resources takes over the hint although the box for active services is still checked:
    // the date now means when the resources close.
    EXPECT_EQ(d.edCloseDate->toolTip(), u"Дата закрытия ресурсов"_qs);
    d.edCloseDate->setDate(d.edCloseDate->minimumDate());
    EXPECT_THROW(d.CheckOk(), Exception);
    // Closing the group checks and locks the services and resources; clearing it unlocks them.
    d.chbCloseSrvGroup->setChecked(true);
    d.chbCloseSrvGroupClick();
    EXPECT_TRUE(d.chbCloseServices->isChecked());
    EXPECT_FALSE(d.chbCloseServices->isEnabled());
    EXPECT_EQ(d.edCloseDate->toolTip(), u"Дата закрытия услуг/ресурсов\\гр. услуг"_qs);
    d.chbCloseSrvGroup->setChecked(false);
    d.chbCloseSrvGroupClick();
    EXPECT_FALSE(d.chbCloseServices->isChecked());
    EXPECT_TRUE(d.chbCloseServices->isEnabled());
    // A date and no target.
    d.edCloseDate->setDate(QDate(2026, 6, 30));
    try {
        d.CheckOk();
        ADD_FAILURE() << "no target is refused";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"Выберите элемент"_qs);
    }
}

TEST_F(TfrmCopySrvGroupTest, OptionsAreStoredOnCancelAndTheClosingSwitchesNeverRestored)
{
    // Both switches are turned on first, one for the web-user options and one for the others, so
    // that the dialog keeps what the user chose.
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_other_copy_options"_qs, true);
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_www_users_copy_options"_qs, true);
    {
        // The inner block destroys the first dialog before the second is built, so the values
        // checked below can only come from what was stored.
        TfrmCopySrvGroup d;
        d.SetMode(smContract);
        EXPECT_EQ(d.edSrvGroupSuf->text(), u" (копия)"_qs);
        EXPECT_TRUE(d.chbCheckExists->isChecked());
        // The user's choices, made once the dialog shows.
        QTimer::singleShot(0, &d, [&] {
            d.chbCopyLockedServices->setChecked(true);
            d.cbWWWUsersActionSG->setCurrentIndex(1);
            d.chbCloseWires->setChecked(true);
            d.edLoginSuffixSG->setText(u"-к"_qs);
            // Leaves by Cancel on purpose: the choices have to be stored even when no copy is
            // made.
            d.btnCancel->click();
        });
        EXPECT_EQ(d.ShowModal(), mrCancel);
    }
    TfrmCopySrvGroup d;
    d.SetMode(smContract);
    EXPECT_TRUE(d.chbCopyLockedServices->isChecked());
    EXPECT_EQ(d.cbWWWUsersActionSG->currentIndex(), 1);
    EXPECT_FALSE(d.chbCloseWires->isChecked()) << "stored but not restored";
    EXPECT_EQ(d.edLoginSuffixSG->text(), u"-к"_qs);
}

// Runs the whole path of AskCopyOptions: the dialog opens with client 9601 checked, the search
// finds another client, and the data handed back has to name that one.
TEST_F(TfrmCopySrvGroupTest, ACopyOfAContractGoesToTheCheckedClient)
{
    RegisterContractCopyClasses();
    TData data;
    // AskCopyOptions blocks in its own modal loop, so this step is queued beforehand and finds the
    // dialog among the top-level windows.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmCopySrvGroup *>(w); d && d->isVisible()) {
                QTreeWidget *tree = d->frameSelectServiceSP1->tvTargets;
                EXPECT_EQ(tree->topLevelItemCount(), 1) << "the preselected client is shown checked";
                d->frameSelectServiceSP1->edSearch->setText(u"ПР-2"_qs);
                // Return in a dialog usually presses the default button. Here it has to start the
                // search and leave the dialog open, or the copy would go ahead with the
                // preselected client.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(d->frameSelectServiceSP1->edSearch, &enter);
                EXPECT_TRUE(d->isVisible()) << "Enter in the search box searches";
                tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
                d->PageControl->setCurrentWidget(d->TntTabSheet1);
                d->chbMoveResources->setChecked(true);
                d->ApplyControlRules();
                d->resize(700, 560);
                QApplication::processEvents();
                bvxtest::SaveShot(d, u"contract_copy"_qs);
                // CheckOk is run once before the click so that a refusal is reported with its
                // reason. The exception is caught here because it must not travel through Qt's
                // event loop.
                try {
                    d->CheckOk();
                } catch (const std::exception &e) {
                    ADD_FAILURE() << e.what();
                }
                d->btnOk->click();
                // If OK was refused the dialog would stay open and the test would hang, so it is
                // cancelled after 100 ms and the assertion on the result fails instead.
                QTimer::singleShot(100, d, [d] {
                    if (d->isVisible())
                        d->btnCancel->click();
                });
            }
    });
    // Message boxes are answered with IDOK and collected. Their texts are reported before the
    // result is asserted, so a refusal shows its cause.
    bvxtest::SinkGuard sink(IDOK);
    const bool ok = AskCopyOptions(nullptr, true, 9601, data);
    for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
        ADD_FAILURE() << r.Text.toStdString();
    ASSERT_TRUE(ok);
    // Client 9602 has the code ПР-2 that was searched for; 9601 would mean that the preselection
    // had won.
    EXPECT_EQ(data.FSelectedClientId, 9602);
    EXPECT_TRUE(data.FMoveResources);
    // The test never touches the box for this option or the close date: both values follow from
    // checking the move of resources and applying the rules.
    EXPECT_TRUE(data.FMoveCDRS);
    EXPECT_NE(data.FCloseDate, 0) << "the close date came with moving resources";
}

} // namespace
