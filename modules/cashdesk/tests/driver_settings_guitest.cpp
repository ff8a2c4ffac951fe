// The register driver's settings dialog: OK writes the port, speed and time-out into the driver
// and the local settings, so that the next driver made has them; Cancel changes nothing; the
// connection check names the device or says why not.
#include "cashdesk/data/cash_desk_driver.h"
#include "cashdesk/fiscal_driver_settings.h"
#include "fiscal/fiscal_emulator.h"
#include "fiscal/fiscal_wrapper.h"

#include "private_home.h"
#include "shots.h"

#include "base/global_config.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Drives the settings dialog through its own widgets and compares the result with a driver from
// MakeCashDeskDriver, cast to the emulator so that faults can be planted. The fixture gives a test
// its own temporary home and a newly created global configuration, which TearDown frees again.
// Values are followed from the dialog into the driver and on into a second driver, so the tests
// cover both what is applied at once and what is kept. The layout test reads the tables before and
// after TDriver has written them into the same emulator.
class DriverSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its temporary directory.
        ASSERT_TRUE(home.isValid());
        // The home is switched before the configuration is created, so the configuration starts
        // out under the temporary directory.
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
    // The pointer form of the cast gives null for another kind of driver, and the assertion then
    // stops the test before emu is used.
    auto *emu = dynamic_cast<TFiscalEmulator *>(driver.get());
    ASSERT_NE(emu, nullptr);
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 1);
    {
        // The block destroys this dialog before the next one is made, so the second dialog starts
        // from the driver and not from the 7 typed here.
        TfrmFiscalDriverSettings d(emu);
        EXPECT_EQ(d.cmbBaudRate->currentText(), QStringLiteral("115200"));
        d.edComNumber->setValue(7);
        d.reject();
    }
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 1);
    {
        TfrmFiscalDriverSettings d(emu);
        d.edComNumber->setValue(3);
        // The driver keeps the position in the speed list, not the speed itself: index 2 chosen
        // here is read back as BaudRate 2.
        d.cmbBaudRate->setCurrentIndex(2);
        d.edTimeout->setValue(250);
        d.accept();
    }
    EXPECT_EQ(emu->Get(QStringLiteral("ComNumber")).toInt(), 3);
    EXPECT_EQ(emu->Get(QStringLiteral("BaudRate")).toInt(), 2);
    EXPECT_EQ(emu->Get(QStringLiteral("Timeout")).toInt(), 250);
    // A second driver has no link to the first, so 3, 2 and 250 can reach it only through the
    // stored settings.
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
    // The refusal has to show in the very next check. Only the start of the text, the code 115 in
    // brackets, is compared.
    emu.AddFault({QStringLiteral("GetDeviceMetrics"), 2, 1, TFiscalEmulator::fkRefuse});
    d.CheckConnection();
    EXPECT_TRUE(d.lblCheck->text().startsWith(QStringLiteral("(115) "))) << d.lblCheck->text().toStdString();
    // A thrown fault gives a fixed text without a code, unlike the refusal above.
    emu.AddFault({QStringLiteral("GetDeviceMetrics"), 3, 1, TFiscalEmulator::fkThrow});
    d.CheckConnection();
    EXPECT_EQ(d.lblCheck->text(), QStringLiteral("Драйвер ФР: нет связи с устройством"));
    // One more check runs after both faults, and the picture shows whatever text it leaves.
    d.CheckConnection();
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("cashdesk_driver_settings"));
}

// The register's layout tables: each setting with what the register holds (nothing until the
// program wrote the table), the program's value and its range; the closing table's tax lines
// A to Г and the payment types 2 to 4 among them, the line intervals one by one.
TEST_F(DriverSettings, TheLayoutTablesShowWhatTheRegisterHoldsAgainstTheProgramsValues)
{
    auto driver = MakeCashDeskDriver();
    auto &emu = dynamic_cast<TFiscalEmulator &>(*driver);
    // Looks the caption up in column 0 and returns columns 1 to 3. An unknown caption gives an
    // empty list, so a missing row fails the comparison instead of dereferencing an absent cell.
    const auto row = [](TfrmFiscalDriverSettings &d, const QString &ACaption) {
        for (int r = 0; r < d.tblFields->rowCount(); ++r)
            if (d.tblFields->item(r, 0)->text() == ACaption)
                return QStringList{d.tblFields->item(r, 1)->text(), d.tblFields->item(r, 2)->text(), d.tblFields->item(r, 3)->text()};
        return QStringList{};
    };
    {
        TfrmFiscalDriverSettings d(&emu);
        d.cmbTable->setCurrentText(QStringLiteral("Закрытие ПД"));
        EXPECT_EQ(d.tblFields->rowCount(), 110);
        // Before any write the register's cell reads 0 while the program wants 3.
        EXPECT_EQ(row(d, QStringLiteral("Строка оборота по налогу Б")), (QStringList{"0", "3", "0..17"}));
    }
    TDriver wrapper(&emu, CashDeskPasswords());
    wrapper.SetFields(wrapper.SlipClose);
    wrapper.SetFields(wrapper.SlipConfigure);
    // This dialog is made after both SetFields calls, so it reads the tables as written.
    TfrmFiscalDriverSettings d(&emu);
    d.cmbTable->setCurrentText(QStringLiteral("Закрытие ПД"));
    // In these rows the register's cell and the program's value must now agree, as in 31 and 31
    // within 1..250.
    for (const auto &[caption, cells] : {
             std::pair{QStringLiteral("Строка оборота по налогу Б"), QStringList{"3", "3", "0..17"}},
             std::pair{QStringLiteral("Строка суммы по налогу Г"), QStringList{"3", "3", "0..17"}},
             std::pair{QStringLiteral("Шрифт названия типа оплаты 3"), QStringList{"1", "1", "1..7"}},
             std::pair{QStringLiteral("Количество символов суммы типа оплаты 4"), QStringList{"20", "20", "1..40"}},
             std::pair{QStringLiteral("Смещение оборота налога А"), QStringList{"31", "31", "1..250"}},
             std::pair{QStringLiteral("Смещение \"ИТОГ\""), QStringList{"2", "2", "1..250"}},
         })
        EXPECT_EQ(row(d, caption), cells) << caption.toStdString();
    d.cmbTable->setCurrentText(QStringLiteral("Конфигурация ПД"));
    EXPECT_EQ(d.tblFields->rowCount(), 202);
    EXPECT_EQ(row(d, QStringLiteral("Интервал между строками: 199 и 200")), (QStringList{"24", "24", "1..255"}));
    // Switching back makes the picture show the closing table.
    d.cmbTable->setCurrentText(QStringLiteral("Закрытие ПД"));
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("cashdesk_driver_layout_tables"));
}
