#pragma once
// The fixture of bxAdmin's dictionary tests: the demo administrator's data module and a private home,
// with the cell edit and history readers the cards' tests share.

#include <gtest/gtest.h>

#include <QFile>

#include <QImage>

#include "containers/fields.h"
#include "containers/record_sets.h"
#include "data_module.h"
#include "global_params.h"
#include "dbtools/company_infos_frame.h"
#include "lang_strings_frame.h"
#include "custom_params.h"
#include "custom_param_filter.h"
#include "main_window.h"
#include "staff_card.h"

#include "parameters/change_info.h"
#include "ui/period_selector.h"
#include "server_pages.h"
#include "parameters/entity_params.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/session.h"
#include "session/global_params.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "test_connection.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QToolBar>
#include <QMenuBar>
#include <QMenu>
#include <QKeyEvent>

using namespace bvxtest;

namespace {

class TAdminConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// The data module logged in as the demo administrator petrov.
class TAdminDM : public TDM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TAdminConnection>(); }
    // What the next connect reports: the start-up connects, a reconnect to the same database as
    // the same user, or to another.
    TConnectResult NextResult = crConnected;
    bool ConnectToDatabase() override
    {
        auto c = makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        // The session of the program, whose rights the server checks.
        const QVariant app = c->Select(QStringLiteral("select application_id from applications where name = 'Brovix3.Admin'"),
                                       QVariantList{});
        c->Execute(QStringLiteral("call reg_session_info('', :1, '')"), QVariantList{app}, TbuDBQueryOptions());
        c->Commit();
        static_cast<TAdminConnection *>(Connection())->SetConnection(std::move(c), QString(), NextResult);
        return true;
    }
};

class AdminDictionaries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        UsePrivateHome(home);
        dm = std::make_unique<TAdminDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        su = connectTestDb();
    }
    void TearDown() override
    {
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    std::string Q(const std::string &sql) { return scalar(su.get(), sql); }

    QTemporaryDir home;
    std::unique_ptr<TAdminDM> dm;
    PGconnPtr su;
};

// The value the grid's cell editor would have left: set, then the grid's after-edit step.
inline void EditValue(TEntityParamsEditor *E, const QString &ACode, const QString &AValue)
{
    ASSERT_TRUE(E->SetParamValue(ACode, AValue)) << ACode.toStdString();
    for (TbuRecord r : *E->EditorRecords())
        if (E->Text(r, "param_code") == ACode)
            E->Frame()->AfterValueEdit(E->EditorBuffer()->FieldByName(QStringLiteral("v_value")), r);
}

// The rows a history page shows after a refresh over all time: "column=before>after", and the
// parameter's name for a parameter's change.
inline QStringList HistoryRows(TframeChangeInfo *H)
{
    H->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    H->Open();
    H->Refresh();
    QStringList rows;
    TbuDataContainer *c = H->Container();
    for (TbuRecord r : *c->Records()) {
        QString remark;
        if (TbuField *f = c->FindField(u"remark"_qs))
            remark = f->AsString(r);
        rows << (remark.isEmpty() ? QString() : remark + u':') + c->FieldByName(u"field_name_out"_qs)->AsString(r) + u'='
                    + c->FieldByName(u"pre_value_out"_qs)->AsString(r) + u'>' + c->FieldByName(u"new_value_out"_qs)->AsString(r);
    }
    return rows;
}

inline bool HasRow(const QStringList &ARows, const QString &APart)
{
    for (const QString &r : ARows)
        if (r.contains(APart))
            return true;
    return false;
}

} // namespace
