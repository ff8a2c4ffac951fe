// bxAdmin's settings dialog over a private settings store: both keys read and written by their
// rules on OK only, and the page it opens on kept while pages are kept.
#include <gtest/gtest.h>

#include "setup_dialog.h"

#include "base/global_config.h"

#include "private_home.h"
#include "shots.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

const QString kSetup = QStringLiteral("setup");

class AdminSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Reopen();
    }
    void TearDown() override { FreeGlobalConfig(); }
    // The store as the next run of the program reads it.
    TGlobalConfig &Reopen()
    {
        FreeGlobalConfig();
        RegisterStandardSections(CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\Admin")), QString());
        return *GlobalConfig();
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(AdminSetup, KeysAreWrittenOnOkByTheirRulesShot)
{
    {
        TfrmSetup d;
        EXPECT_FALSE(d.chkSavePages->isChecked());
        EXPECT_EQ(d.edMaxRecordsOnSheet->value(), d.edMaxRecordsOnSheet->minimum()) << "no key: shown empty";
        d.chkSavePages->setChecked(true);
        d.edMaxRecordsOnSheet->setValue(5000);
        d.reject();
    }
    EXPECT_FALSE(Reopen().ValueExists(kSetup, QStringLiteral("save_pages"))) << "Cancel writes nothing";
    EXPECT_FALSE(GlobalConfig()->ValueExists(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet")));
    {
        TfrmSetup d;
        d.chkSavePages->setChecked(true);
        d.edMaxRecordsOnSheet->setValue(5000);
        d.PageControl->setCurrentWidget(d.tsExportExcel);
        d.show();
        bvxtest::SaveShot(&d, QStringLiteral("admin_setup"));
        d.accept();
    }
    TGlobalConfig &cfg = Reopen();
    EXPECT_TRUE(cfg.ReadBoolean(kSetup, QStringLiteral("save_pages"), false));
    EXPECT_EQ(cfg.ReadInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), 0), 5000);
    {
        // Pages are kept now: the page of the last close comes back; emptying the number
        // deletes its key; unticking deletes the pages key (its default).
        TfrmSetup d;
        EXPECT_TRUE(d.chkSavePages->isChecked());
        EXPECT_EQ(d.edMaxRecordsOnSheet->value(), 5000);
        EXPECT_EQ(d.PageControl->currentWidget(), d.tsInterface) << "the page was not kept before pages were";
        d.PageControl->setCurrentWidget(d.tsExportExcel);
        d.reject();
    }
    {
        TfrmSetup d;
        EXPECT_EQ(d.PageControl->currentWidget(), d.tsExportExcel);
        d.edMaxRecordsOnSheet->setValue(d.edMaxRecordsOnSheet->minimum());
        d.chkSavePages->setChecked(false);
        d.accept();
    }
    TGlobalConfig &after = Reopen();
    EXPECT_FALSE(after.ValueExists(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet")));
    EXPECT_FALSE(after.ValueExists(kSetup, QStringLiteral("save_pages")));
}
