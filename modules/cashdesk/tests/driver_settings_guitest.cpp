// The register driver's settings dialog: OK writes the port, speed and time-out into the driver
// and the local settings, so that the next driver made has them; Cancel changes nothing; the
// connection check names the device or says why not.
#include "cashdesk/data/cash_desk_driver.h"
#include "cashdesk/fiscal_driver_settings.h"
#include "fiscal/fiscal_emulator.h"

#include "private_home.h"
#include "shots.h"

#include "base/global_config.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

class DriverSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\Pos"));
    }
    void TearDown() override { FreeGlobalConfig(); }
    QTemporaryDir home;
};

} // namespace

TEST_F(DriverSettings, OkKeepsTheConnectionInTheDriverAndTheSettingsCancelDoesNot)
{
    auto driver = MakeCashDeskDriver();
    auto *emu = dynamic_cast<TFiscalEmulator *>(driver.get());
    ASSERT_NE(emu, nullptr);
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 1);
    {
        TfrmFiscalDriverSettings d(emu);
        EXPECT_EQ(d.cmbBaudRate->currentText(), QStringLiteral("115200"));
        d.edComNumber->setValue(7);
        d.reject();
    }
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 1);
    {
        TfrmFiscalDriverSettings d(emu);
        d.edComNumber->setValue(3);
        d.cmbBaudRate->setCurrentIndex(2);
        d.edTimeout->setValue(250);
        d.accept();
    }
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 3);
    EXPECT_EQ(emu->Get(QStringLiteral("BaudRate")).toInt(), 2);
    EXPECT_EQ(emu->Get(QStringLiteral("Timeout")).toInt(), 250);
    auto next = MakeCashDeskDriver();
    EXPECT_EQ(next->Get(QStringLiteral("ComNumber")).toInt(), 3);
    EXPECT_EQ(next->Get(QStringLiteral("BaudRate")).toInt(), 2);
    EXPECT_EQ(next->Get(QStringLiteral("Timeout")).toInt(), 250);
}

TEST_F(DriverSettings, TheConnectionCheckNamesTheDeviceOrWhyNot)
{
    auto driver = MakeCashDeskDriver();
    auto &emu = dynamic_cast<TFiscalEmulator &>(*driver);
    TfrmFiscalDriverSettings d(&emu);
    d.CheckConnection();
    EXPECT_EQ(d.lblCheck->text(), QStringLiteral("Эмулятор ФР Штрих-М"));
    emu.AddFault({QStringLiteral("GetDeviceMetrics"), 2, 1, TFiscalEmulator::fkRefuse});
    d.CheckConnection();
    EXPECT_TRUE(d.lblCheck->text().startsWith(QStringLiteral("(115) "))) << d.lblCheck->text().toStdString();
    emu.AddFault({QStringLiteral("GetDeviceMetrics"), 3, 1, TFiscalEmulator::fkThrow});
    d.CheckConnection();
    EXPECT_EQ(d.lblCheck->text(), QStringLiteral("Драйвер ФР: нет связи с устройством"));
    d.CheckConnection();
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("cashdesk_driver_settings"));
}
