// The fixture of the payment-file screens' tests: the demo database renewed from its template, the
// operator's data module connected, message boxes answered by the test, and the import window
// with the demo template and the demo bank file.
#pragma once

#include "data_module.h"
#include "main_window.h"
#include "payment_files_window.h"
#include "link_payment_file_line.h"
#include "list_helpers.h"
#include "accounts_tab.h"
#include "payments/payment_tabs.h"

#include "base/global_config.h"
#include "ground/codepage.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>

#include <set>

namespace bvxposfiles {


// Acts on the next modal dialog of that name once it is up.
inline void WhenModal(const QString &AName, const std::function<void(QDialog *)> &AAct, int ATries = 250)
{
    QTimer::singleShot(20, qApp, [=] {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (w && w->objectName() == AName && w->isVisible()) {
            AAct(w);
            return;
        }
        if (ATries > 0)
            WhenModal(AName, AAct, ATries - 1);
    });
}

using bvxtest::exec;
using poslists::PeriodDate;
using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class PosPaymentFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test imports the same demo bank files and registries: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        RegisterFinanceClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    QString DemoFile() const
    {
        return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/bank_payments_2026-12.csv");
    }
    // The import window on screen with the demo template applied and the demo file given.
    std::unique_ptr<TfrmImportPayments> ImportWindow()
    {
        auto w = std::make_unique<TfrmImportPayments>();
        w->show();
        QApplication::processEvents();
        w->SetTemplate(QStringLiteral("Выписка банка (CSV)"));
        w->ApplySelectedTemplate();
        w->SetFileName(DemoFile());
        return w;
    }
    // OK pressed: the new file's id, 0 when the window stayed open.
    static qint64 Import(TfrmImportPayments &W)
    {
        W.btnOk->click();
        QApplication::processEvents();
        return W.result() == QDialog::Accepted ? W.ImportedFileId() : 0;
    }
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace bvxposfiles
