// The bill editor in bxPos, over the program's own "bills": a stored document's change protocol
// opens and names the changed column by the caption the document list gives it.
#include "data_module.h"

#include "bills/bill_editor.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/change_info.h"
#include "session/session.h"
#include "ui/period_selector.h"

#include "operator_dm.h"
#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

} // namespace

// Creates a client, an account and a bill directly in the test database, changes the bill, and
// then checks that the editor's protocol dialog reports the change. The rows are written through a
// connection of their own, while the editor reads through the data module's. Setup runs from the
// private home over configuration and dictionary to the login, and the cleanup at the end takes it
// down in reverse.
TEST(PosBillEditor, AStoredDocumentShowsItsChangeProtocolOverTheProgramsDocuments)
{
    // Declared first and so destroyed last, after the data module that works in it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr c = bvxtest::connectTestDb();
    const std::string client = scalar(c.get(), "insert into clients (code, name) values ('ПРОТ-1', 'Клиент Протокола') "
                                               "returning client_id");
    const std::string account = scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                                    + client + ", 'D', 'ЛС-3001', 'RUB') returning account_id");
    // The select supplies the contract and its lowest service group; grouping by contract keeps it
    // to one row, so one bill_id comes back.
    const std::string bill = scalar(
        c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                 "total_sum, currency, account_id, bill_number, bill_base) select " + client
                     + ", cc.contract_id, min(sg.service_group_id), 201, '2026-11-01', '2026-11-30', '2026-12-01', 500, 'RUB', "
                     + account + ", 'СЧ-3001', 'Услуги связи' from client_contracts cc join service_groups sg "
                                 "on sg.contract_id = cc.contract_id where cc.export_code = 'CNT-2001' "
                                 "group by cc.contract_id returning bill_id");
    // A separate update, so that the protocol has a change to show: the insert above left the
    // remark unset.
    bvxtest::exec(c.get(), "update bills set remark = 'Исправлено по звонку клиента' where bill_id = " + bill);

    RegisterFinanceClasses();
    OperatorDM dm;
    // DM points at a local object, so it is cleared again before the test returns.
    DM = &dm;
    dm.InitConfig();
    dm.CreateConnection();
    dm.LoadDictionary();
    ASSERT_TRUE(dm.ConnectToDatabase());
    dm.AfterConnect();
    {
        TbuDBConnection *db = dm.DBConnection();
        TfrmBill editor;
        editor.Preload(TBillEdit::Load(db, std::stoll(bill)), TBillEdit::Entries(db, std::stoll(bill)));
        ASSERT_TRUE(editor.acProtocol->isEnabled());
        std::unique_ptr<QDialog> protocol = editor.ProtocolDialog();
        ASSERT_NE(protocol, nullptr);
        auto *frame = protocol->findChild<TframeChangeInfo *>();
        ASSERT_NE(frame, nullptr);
        frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
        frame->Open();
        frame->Refresh();
        QStringList changes;
        TbuDataContainer *h = frame->Container();
        for (TbuRecord r : *h->Records())
            changes << h->FieldByName(u"field_name_out")->AsString(r) + QStringLiteral(": ")
                           + h->FieldByName(u"pre_value")->AsString(r) + QStringLiteral(" -> ")
                           + h->FieldByName(u"new_value")->AsString(r);
        // Two spaces follow the colon because the old value is empty text. The check looks for
        // this one line, so other recorded changes don't disturb it.
        EXPECT_TRUE(changes.contains(QStringLiteral("Примечание:  -> Исправлено по звонку клиента")))
            << changes.join(u'\n').toStdString();
        // The dialog goes before the editor that made it, and both before the connection is freed
        // below.
        protocol.reset();
    }
    // A transaction left open by the reads is ended before its connection goes.
    if (dm.DBConnection() && dm.DBConnection()->InTransaction())
        dm.DBConnection()->Rollback();
    dm.FreeDictionary();
    dm.FreeConnection();
    DM = nullptr;
    FreeGlobalConfig();
}
