// The import options with no stored row and after a save, the code import dialog with the demo
// file in its preview, and a demo price file's settings with a quick preset chosen; shots.
#include "imports/code_imports_screens.h"
#include "imports/price_imports_screens.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

QString Demo(const char *AFile)
{
    return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/") + QString::fromLatin1(AFile);
}

class CodeImportsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Sql("delete from tariff_codes_files; delete from opc_files where opc_file_id not in (9021, 9022)");
        for (const char *p : {"use_import_tariff_codes", "use_import_opc"})
            Sql(std::string("delete from global_params where param_code = '") + p + "'; insert into global_params "
                "(param_code, value) values ('" + p + "', '1')");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        oldChooser = ImportFileChooser();
    }
    void TearDown() override
    {
        ImportFileChooser() = oldChooser;
        SetMessageBoxHandler(oldHandler);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
    }
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }

    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<QString(QWidget *, const QString &)> oldChooser;
};

} // namespace

TEST_F(CodeImportsUi, ImportOptionsAndDialogsShot)
{
    Sql("delete from import_tariffs_codes_options");
    {
        TfrmImportTariffsCodesOptions d;
        d.show();
        QApplication::processEvents();
        // Without a stored row only the replacement is on.
        for (int bit = 0; bit < TCodeImports::OptionCount; ++bit)
            EXPECT_EQ(d.Boxes[bit]->isChecked(), bit == 0) << bit;
        d.Boxes[TCodeImports::ioKeepCodeName]->setChecked(true);
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_options"));
        d.pcOptions->setCurrentIndex(2);
        QApplication::processEvents();
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_options_codes"));
        d.done(QDialog::Accepted);
    }
    EXPECT_EQ(Q("select import_options from import_tariffs_codes_options"), "65");

    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("agent_codes_2026-12.csv"); };
    {
        TfrmImportTariffCodes d;
        d.show();
        d.btnSelectFile->click();
        QApplication::processEvents();
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_dialog"));
    }
    // A price file's processing settings: preset 1 matches what the boxes say.
    const auto demo = TPriceImports::Files(CurrentDBConnection(), {}, {}, {}, 0, 0, 9021);
    ASSERT_EQ(demo.size(), 1);
    TfrmOPCFile card(demo[0]);
    card.show();
    QApplication::processEvents();
    EXPECT_FALSE(card.ReadOnly());
    EXPECT_TRUE(card.Boxes[QStringLiteral("PC")]->isChecked());
    EXPECT_TRUE(card.chkTariffs->isChecked());
    card.cmbQuick->setCurrentIndex(0);
    emit card.cmbQuick->activated(0);
    QApplication::processEvents();
    EXPECT_EQ(card.Options().ProcessOptions, QStringLiteral("PC,ZG,Z,ZPC,TPG,TP"));
    bvxtest::SaveShot(&card, QStringLiteral("imports_opc_file_options"));
}
