#pragma once
// The prepaid screens' tests: a database renewed from the demo template for each test, the
// demo administrator's connection the screens work on, and the message boxes caught.
#include "message_boxes.h"
#include "modules_session.h"
#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "ui/message_dialog.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

class PrepaidScreensFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test sells, nets and promotes on the same demo rows: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        su = bvxtest::connectTestDb();
        // The session the screens ask rights of; the work itself runs as the administrator.
        session = std::make_unique<TModulesSession>();
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("petrov"));
        db->SetPassword(QStringLiteral("Petrov2026"));
        db->Connect();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDOK;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (db->InTransaction())
            db->Rollback();
        db.reset();
        session.reset();
        FreeGlobalConfig();
    }
    std::string Q(const std::string &sql) { return bvxtest::scalar(su.get(), sql); }
    QStringList BoxTexts() const
    {
        QStringList r;
        for (const auto &b : bvxtest::Boxes::seen)
            r << b.Text;
        return r;
    }
    static QString Cell(QTableWidget *g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

    QTemporaryDir home;
    bvxtest::PGconnPtr su;
    std::unique_ptr<TModulesSession> session;
    std::unique_ptr<TbvxOraConnection> db;
    TMessageBoxHandler oldHandler;
};
