// The national operator's export in bxBill over the demo database, logged in as the demo
// operator: the menu command, a new export written, cancelled at the file and written later from
// the register with the same bytes, "Выберите выгрузку" without a choice, and deleting the newest
// export. The dialog and its result page leave their pictures.
#include "data_module.h"
#include "main_window.h"

#include "docoutput/rostele_export_dialog.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/features.h"

#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class RosteleExportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
    }
    void TearDown() override
    {
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    std::string Sql(const std::string &ASql) { return scalar(c.get(), "set search_path = brovix, oracle; " + ASql); }
    static QByteArray Read(const QString &APath)
    {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Shot(QWidget *AWidget, const char *AName)
    {
        AWidget->show();
        QApplication::processEvents();
        bvxtest::SaveShot(AWidget, QString::fromLatin1(AName));
    }

    QTemporaryDir home, out;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
};

TEST_F(RosteleExportWindow, NewExportCancelledThenWrittenFromTheRegisterTwiceAlikeShot)
{
    {
        TfrmMain window;
        ASSERT_TRUE(window.acRosteleExport);
        EXPECT_EQ(window.acRosteleExport->text(), QStringLiteral("Экспорт документов в Ростелеком..."));
    }
    TfrmRosteleExport d(dm->DBConnection());
    EXPECT_FALSE(d.cbExp->isEnabled());
    EXPECT_FALSE(d.btDelExp->isEnabled());
    QString proposed, chosen;
    d.ChooseFile = [&](const QString &AProposed) {
        proposed = AProposed;
        return chosen;
    };
    QString caption, page;
    d.ShowResult = [&](const QString &ACaption, const QString &AHtml) {
        caption = ACaption;
        page = AHtml;
    };

    // Cancelled at the file: the export stays recorded and the counter has moved on.
    d.btExp->click();
    EXPECT_EQ(proposed, QStringLiteral("RT1.dat"));
    EXPECT_TRUE(page.isEmpty());
    EXPECT_EQ(Sql("select value from global_params where param_code = 'ROSTELE_SEQ'"), "2");
    ASSERT_EQ(d.cbExp->count(), 1);

    // A second new export, written.
    chosen = out.filePath(QStringLiteral("RT2.dat"));
    d.btExp->click();
    EXPECT_EQ(proposed, QStringLiteral("RT2.dat"));
    EXPECT_EQ(caption, QStringLiteral("Экспорт в ростелеком"));
    EXPECT_TRUE(page.contains(chosen.toHtmlEscaped()));
    const QByteArray second = Read(chosen);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(d.cbExp->itemData(0).toLongLong(), 2) << "newest first";

    // The first one from the register: same name, and written twice with the same bytes.
    d.rbPrevious->setChecked(true);
    EXPECT_TRUE(d.cbExp->isEnabled() && d.btDelExp->isEnabled());
    d.cbExp->setCurrentIndex(d.cbExp->findData(1));
    chosen = out.filePath(QStringLiteral("RT1.dat"));
    d.btExp->click();
    EXPECT_EQ(proposed, QStringLiteral("RT1.dat"));
    const QByteArray first = Read(chosen);
    EXPECT_TRUE(first.contains("file_number=\"1\""));
    EXPECT_TRUE(first.contains("<insert ")) << "the first export has no baseline";
    chosen = out.filePath(QStringLiteral("RT1-again.dat"));
    d.btExp->click();
    EXPECT_EQ(Read(chosen), first);
    Shot(&d, "bxbill_rostele_export");
    {
        QTextBrowser view;
        view.setHtml(page);
        view.resize(520, 240);
        Shot(&view, "bxbill_rostele_export_result");
    }

    // Deleting the newest gives its number back.
    d.cbExp->setCurrentIndex(d.cbExp->findData(2));
    d.AskYes = [](const QString &AText) { return AText == QStringLiteral("Удалить выбранную выгрузку?"); };
    d.DeleteExport();
    EXPECT_EQ(Sql("select value from global_params where param_code = 'ROSTELE_SEQ'"), "2");
    EXPECT_EQ(d.cbExp->count(), 1);

    d.cbExp->setCurrentIndex(-1);
    try {
        d.RunExport();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Выберите выгрузку"));
    }
    d.SaveFolder();
    EXPECT_EQ(GlobalConfig()->ReadString(QStringLiteral("frmRosteleExport"), QStringLiteral("FolderName"), QStringLiteral("x")),
              QFileInfo(chosen).absolutePath());
}

} // namespace
