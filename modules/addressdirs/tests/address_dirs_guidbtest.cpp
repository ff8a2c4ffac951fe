// The classifier and the federal search on screen, as the demo operator in bxClients: the import
// dialog loads the demo region from the demo files and commits only on OK, the browser shows the
// region's objects and transfers them, and the federal search finds a street whose row the
// address takes. Shots of the search, the import dialog and the browser.
#include "addressdirs/fias_search_dialog.h"
#include "addressdirs/kladr_screens.h"
#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "session/address_session.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/address5_dialog.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kDemoFiles = QString::fromUtf8(BROVIX_DEMO_KLADR_DIR);

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

class AddressDirsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        auto su = bvxtest::connectTestDb();
        bvxtest::exec(su.get(), "delete from kladr_objects; delete from kladr;"
                                " delete from houses where kladr_code is not null;"
                                " delete from streets where kladr_code is not null;"
                                " delete from cities where kladr_code is not null and parent_city_id is not null;"
                                " delete from cities where kladr_code is not null");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        InstallSessionAddressServices();
        RegisterAddressDirsForms();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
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
    // The dialog as the main window's menu makes it (by its registered name), over the demo files of Moscow.
    std::unique_ptr<TfrmKLADRImport> ImportDialog()
    {
        std::unique_ptr<QObject> o = TbvxClassRegistry::Create(QStringLiteral("TfrmKLADRImport"));
        std::unique_ptr<TfrmKLADRImport> d(qobject_cast<TfrmKLADRImport *>(o.release()));
        EXPECT_TRUE(d);
        d->show();
        QApplication::processEvents();
        TfrmKLADRImport::BrowseFile() = [](QWidget *, const QString &) { return kDemoFiles + "/KLADR.DBF"; };
        return d;
    }

    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(AddressDirsUi, ImportRunsOnlyWithAFolderAndARegionAndCommitsOnlyOnOk)
{
    auto d = ImportDialog();
    EXPECT_FALSE(d->btnImport->isEnabled());
    d->btnFindKLADRFilesPath->click();
    EXPECT_FALSE(d->btnImport->isEnabled()) << "no region yet";
    for (int i = 0; i < d->lbAllRegions->count(); ++i)
        d->lbAllRegions->item(i)->setSelected(d->lbAllRegions->item(i)->text() == QStringLiteral("Москва"));
    d->sbToSelected->click();
    d->sbToSelected->click();
    EXPECT_EQ(d->lbUsedRegions->count(), 1) << "a region is chosen once";
    ASSERT_TRUE(d->btnImport->isEnabled());
    d->cmbCharset->setCurrentIndex(1);
    d->chbImportToBrovix->setChecked(true);
    d->btnImport->click();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(d->lblResult->text().contains(QStringLiteral("Прочитано строк: 12"))) << d->lblResult->text().toStdString();
    // Nothing is seen outside before OK; Cancel leaves the database as it was.
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
    d->reject();
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
    EXPECT_EQ(Q("select count(*) from streets where kladr_code is not null"), "0");

    auto again = ImportDialog();
    EXPECT_EQ(again->cmbCharset->currentIndex(), 1) << "the options are kept";
    EXPECT_TRUE(again->chbImportToBrovix->isChecked());
    again->btnFindKLADRFilesPath->click();
    again->ChooseRegions({"77"});
    ASSERT_TRUE(again->RunImport());
    again->accept();
    EXPECT_EQ(Q("select count(*) from kladr where code like '77%'"), "12");
    EXPECT_EQ(Q("select count(*) from kladr where code like '50%'"), "0");
    EXPECT_EQ(Q("select name from streets where kladr_code = '77000000000136800'"), "Каретный Б.");
}

TEST_F(AddressDirsUi, ImportDialogShot)
{
    auto d = ImportDialog();
    d->btnFindKLADRFilesPath->click();
    d->ChooseRegions({"77", "50"});
    d->cmbCharset->setCurrentIndex(1);
    d->chbImportToBrovix->setChecked(true);
    ASSERT_TRUE(d->RunImport());
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), QStringLiteral("kladr_import_dialog"));
    d->reject();
}

TEST_F(AddressDirsUi, BrowserShowsTheRegionAndTransfersItShot)
{
    {
        auto d = ImportDialog();
        d->btnFindKLADRFilesPath->click();
        d->ChooseRegions({"77"});
        d->cmbCharset->setCurrentIndex(1);
        d->chbImportToBrovix->setChecked(false);
        ASSERT_TRUE(d->RunImport());
        d->accept();
    }
    TfrmKLADRHierarhy browser;
    browser.show();
    QApplication::processEvents();
    ASSERT_EQ(browser.CurrentRegion(), QStringLiteral("77"));
    ASSERT_GE(browser.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *moscow = browser.tree->topLevelItem(0);
    EXPECT_EQ(moscow->text(0), QStringLiteral("Москва"));
    // Streets and houses hang under their settlement and street.
    QStringList children;
    for (int i = 0; i < moscow->childCount(); ++i)
        children << moscow->child(i)->text(0);
    EXPECT_TRUE(children.contains(QStringLiteral("Тверская"))) << children.join(u',').toStdString();
    EXPECT_TRUE(children.contains(QStringLiteral("Зеленоград")));
    browser.TransferRegion();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(browser.lblTransfer->text().contains(QStringLiteral("Улицы: найдено 3, добавлено 2")))
        << browser.lblTransfer->text().toStdString();
    // Opened on its own, the browser's transfer is committed.
    EXPECT_EQ(Q("select count(*) from streets where kladr_code like '77%'"), "2");
    // Found by the full code, with or without the actuality digits, down to a house.
    browser.edSearch->setEditText(QStringLiteral("770000000001288"));
    ASSERT_TRUE(browser.acFindObjectExecute());
    ASSERT_NE(browser.tree->currentItem(), nullptr);
    EXPECT_EQ(browser.tree->currentItem()->text(2), QStringLiteral("77000000000128800"));
    browser.edSearch->setEditText(QStringLiteral("99000000000"));
    EXPECT_FALSE(browser.acFindObjectExecute()) << "not in the buffer: a beep, no message";
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(browser.tree->currentItem()->text(2), QStringLiteral("77000000000128800")) << "the row stays";
    browser.tree->expandAll();
    browser.edSearch->setEditText(QStringLiteral("7700000000012880002"));
    ASSERT_TRUE(browser.acFindObjectExecute());
    EXPECT_EQ(browser.tree->currentItem()->text(2), QStringLiteral("7700000000012880002"));
    ASSERT_NE(browser.tree->currentItem()->parent(), nullptr);
    EXPECT_EQ(browser.tree->currentItem()->parent()->text(2), QStringLiteral("77000000000128800")) << "under its street";
    EXPECT_EQ(browser.edSearch->itemText(0), QStringLiteral("7700000000012880002"));
    EXPECT_EQ(browser.edSearch->itemText(1), QStringLiteral("99000000000")) << "the latest first";
    QApplication::processEvents();
    bvxtest::SaveShot(&browser, QStringLiteral("kladr_hierarchy_browser"));
}

TEST_F(AddressDirsUi, TheFederalSearchFindsAStreetAndTheAddressTakesItShot)
{
    ASSERT_TRUE(SelectFiasAddressHook) << "the screens set the search into the address dialog";
    TAddress typed;
    typed.CityStreetDisplayName = QStringLiteral("Москва, Тверская");
    typed.House = QStringLiteral("12");
    typed.Room = QStringLiteral("5");

    TfrmFiasSearch d;
    d.SetAddress(typed);
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.cmbSearchStr->currentText(), QStringLiteral("Москва, Тверская, 12"));
    EXPECT_EQ(d.cbSearchCity->currentText(), QStringLiteral("Москва"));
    EXPECT_EQ(d.cbSearchStreet->currentText(), QStringLiteral("Тверская"));
    // An empty search is refused and keeps the rows.
    d.cmbSearchStr->setEditText(QStringLiteral("  "));
    d.btnFind->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Укажите параметры поиска")});
    EXPECT_FALSE(d.btnOk->isEnabled());
    bvxtest::Boxes::seen.clear();

    d.cmbSearchStr->setEditText(QStringLiteral("тверская"));
    d.btnFind->click();
    ASSERT_GT(d.grid->topLevelItemCount(), 1);
    EXPECT_EQ(d.grid->topLevelItem(0)->text(4), QStringLiteral("ул Тверская"));
    EXPECT_TRUE(d.grid->topLevelItem(0)->text(5).isEmpty()) << "the street itself comes first";
    EXPECT_EQ(d.grid->topLevelItem(0)->text(1), QStringLiteral("Тверской район"));
    QApplication::processEvents();
    bvxtest::SaveShot(&d, QStringLiteral("fias_search"));

    // The extended kind, kept for the next search.
    d.btnSearchKind->click();
    EXPECT_TRUE(d.Extended());
    EXPECT_EQ(d.btnSearchKind->text(), QStringLiteral("<< Простой поиск"));
    EXPECT_EQ(d.cbHouse->currentText(), QStringLiteral("12"));
    d.cbHouse->setEditText(QString());
    d.cbSearchStreet->setEditText(QStringLiteral("тверская"));
    d.btnFind->click();
    d.grid->setCurrentItem(d.grid->topLevelItem(0));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Address().CityStreetDisplayName, QStringLiteral("г Москва, ул Тверская"));
    EXPECT_EQ(d.Address().House, QStringLiteral("12")) << "a street without house keeps the typed house";
    EXPECT_EQ(d.Address().FiasPostalCode, QStringLiteral("125009"));
    EXPECT_FALSE(d.Address().FiasAOGuid.isEmpty());
    EXPECT_EQ(d.Address().Room, QStringLiteral("5"));

    TfrmFiasSearch reopened;
    EXPECT_TRUE(reopened.Extended());
    EXPECT_GE(reopened.cbSearchStreet->count(), 1);
    EXPECT_EQ(reopened.cbSearchStreet->itemText(0), QStringLiteral("тверская"));
}
