/*
 * Brings the program up for each test and takes it down afterwards. SetUp makes a private home,
 * connects the data module, then builds and shows the window; TearDown destroys the window before
 * the module. The globals DM and frmMain point at objects the fixture owns.
 */
#pragma once
// bxTrafora's main window over this process's database, logged in as the demo operator, for the
// tests that put calls of their own into it before the suite.

#include "data_module.h"
#include "main_window.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

class TraforaWindowTest : public ::testing::Test
{
protected:
    using OperatorDM = bvxtest::TOperatorDM<TDM>;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        RegisterStatisticsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Set before the window is built, so boxes raised during its construction reach the sink
        // too.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->resize(1400, 760);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        // GoogleTest runs TearDown even after a fatal failure in SetUp: dm is null if the home
        // directory was invalid.
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }

    // Declared first, so destroyed last, after the module and window.
    QTemporaryDir home;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};
