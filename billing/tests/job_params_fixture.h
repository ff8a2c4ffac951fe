/*
 * Builds a whole billing main window over the test database and swaps the points where a job would
 * leave the test's control (its start, its parameter dialog and the two item pickers) for lambdas.
 * A test first sets fill, picked and pickedFilter, then calls Start, and afterwards reads starts,
 * entityKinds, entityAndWhere and entityIn. The window works over the data module, and both are
 * also reachable through global pointers, so SetUp creates the module first and TearDown destroys
 * the window first. The pickers are globals too and outlive the fixture, so they have to be put
 * back.
 */
#pragma once
// The billing jobs' parameter dialogs' tests' fixture: the demo operator's main window and console,
// with the jobs' starts caught.

#include "data_module.h"
#include "main_window.h"

#include "billing/job_console.h"
#include "billing/job_params.h"
#include "notifications/notify_clients_job.h"
#include "billing/recalc_charges.h"
#include "notifications/notifications_frame.h"

#include "base/db_connection.h"
#include "parameters/entity_selector_frame.h"
#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/job_start.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"
#include "ui/pickers.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Being in an unnamed namespace of a header, this class is a separate type in every source file
// that includes it.
class JobParamsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body but still runs TearDown, which is why
        // TearDown tests dm before using it.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The cases make the demo's bills and acts: its invoice type, which the dialog would
        // offer as well, is left out.
        exec("delete from numerators where doc_type_id = 203; delete from doc_types where doc_type_id = 203");
        // The demo's files rated: the calls to choose from.
        exec("call bvx_jobs.run('BILLING', 0, null, false)");
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        // DM only borrows the module; the unique_ptr stays the owner.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        console = window->frameStartBilling;
        // Jobs run at once in this session; the starts are counted.
        console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool AutoStart) {
            // With AutoStart set, BILLING is recorded as "BILLING:auto", otherwise as plain
            // "BILLING", so a test can tell the two ways of starting apart by the text.
            starts << Row.Code + (AutoStart ? QStringLiteral(":auto") : QString());
            TbvxDMHelper::StartOracleJob(Row.Code, 0, 0, true, qint32(Row.CompanyId), QString());
            return true;
        };
        // The console's own opener is kept for a test that wants the real path. TearDown need not
        // restore it, because the hook is a member of the console and goes away with the window.
        consoleOpen = console->OpenJobParams;
        // The dialog as the console makes it, shown, filled by the test and confirmed.
        console->OpenJobParams = [this](QWidget *Owner, const TJobRow &Row, bool &AutoStart,
                                        std::function<void()> &Unqueue) {
            // Shared ownership is needed because the Unqueue callback below captures the dialog
            // and may run after this lambda has returned.
            std::shared_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(Owner, dm->DBConnection(), Row.Code));
            // The result is -1 when the job code has no parameter dialog, 0 when the dialog was
            // not accepted and 1 when it was; only the last sets AutoStart and Unqueue.
            if (!d)
                return -1;
            d->_JobName = Row.Code;
            d->_JobTitle = Row.Name;
            d->CompanyId = Row.CompanyId;
            d->show();
            QApplication::processEvents();
            if (fill)
                fill(d.get());
            d->accept();
            // accept() can refuse the input and leave the dialog unaccepted, so the result is
            // checked instead of assumed.
            if (d->result() != QDialog::Accepted)
                return 0;
            AutoStart = d->_StartJob;
            Unqueue = [d] { d->Unqueue(); };
            return 1;
        };
        oldPick = PickJobParamItems;
        PickJobParamItems = [this](QWidget *, const QString &, const QList<QPair<QString, QString>> &, QStringList &Ids,
                                   QString *Filter) {
            // The caller's list is replaced, not extended, and Filter may be null.
            Ids = picked;
            if (Filter)
                *Filter = pickedFilter;
            return true;
        };
        // The entity selector answers with the same choice.
        oldEntities = PickClientEntities;
        PickClientEntities = [this](QWidget *, TSelectClientEntityCallBackExtraData &D) {
            entityKinds << int(D.ClientEntity);
            entityAndWhere = D.AndWhere;
            // The ids that came in already checked are copied before the list is cleared, so a
            // test can examine what the dialog passed.
            entityIn = QList<qint64>(D.CheckedIDs->begin(), D.CheckedIDs->end());
            D.CheckedIDs->clear();
            // An entry that is not a number becomes 0: picked holding "12" and "x" gives 12 and 0.
            for (const QString &id : picked)
                D.CheckedIDs->push_back(id.toLongLong());
            D.Filter = pickedFilter;
            return true;
        };
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        PickJobParamItems = oldPick;
        PickClientEntities = oldEntities;
        // The window goes while the data module and its connection still exist.
        window.reset();
        if (dm) {
            // A failed case may leave a transaction open. Rolling it back also releases row locks
            // that the deletes below, made on another connection, could wait for.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
        exec("delete from jt_make_bills; delete from jt_rperiodic_wires; delete from jt_arc_calls; "
             "delete from jt_rebill_calls; delete from jt_del_calls");
    }
    void exec(const std::string &sql) { bvxtest::exec(c.get(), sql); }
    void Start(const QString &ACode)
    {
        // A fatal assertion here returns from Start only, and the calling test carries on.
        ASSERT_TRUE(console->SelectJob(ACode)) << ACode.toStdString();
        // Triggering a disabled action does nothing, so without this check a job that cannot start
        // would pass unnoticed.
        ASSERT_TRUE(console->acJobStart->isEnabled()) << ACode.toStdString();
        console->acJobStart->trigger();
    }
    // Matches by substring and ticks every hit: "1" ticks both "1" and "12". Nothing is unticked,
    // and no match is not reported.
    static void Check(QListWidget *AList, const QString &AText)
    {
        for (int i = 0; i < AList->count(); ++i)
            if (AList->item(i)->text().contains(AText))
                AList->item(i)->setCheckState(Qt::Checked);
    }
    QString lastBox() const { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TframeJobConsole *console = nullptr;
    // Runs between showing the dialog and accepting it; left empty, the dialog is accepted with
    // its initial values.
    std::function<void(TfrmJobParamsBase *)> fill;
    decltype(TframeJobConsole::OpenJobParams) consoleOpen;
    QStringList starts, picked;
    QString pickedFilter;
    decltype(PickJobParamItems) oldPick;
    decltype(PickClientEntities) oldEntities;
    // Grows with each selector call, whereas entityAndWhere and entityIn keep the last call only.
    QList<int> entityKinds;
    QString entityAndWhere;
    QList<qint64> entityIn;
};

} // namespace
