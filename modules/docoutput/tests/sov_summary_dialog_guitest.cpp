// The summary export's parameter dialog: its values offered again after OK (not after Cancel),
// empty dates staying empty, and the summary files taking the asked values.
#include "docoutput/sov_summary_dialog.h"

#include "base/global_config.h"

#include "private_home.h"
#include "shots.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks that the summary dialog brings its values back through the config and that they reach the
// check of the export's files. The fixture starts each test with a private home folder, an empty
// ini file and a new global config, and frees the config before the folder goes. The test opens
// three dialogs in turn: one accepted, one cancelled and one that must show the first one's
// values.
class SovSummary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        const QString path = home.filePath(QStringLiteral("bxtest.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        RegisterStandardSections(cfg, path);
    }
    void TearDown() override { FreeGlobalConfig(); }
    QTemporaryDir home;
};

TEST_F(SovSummary, ValuesOfTheLastOkComeBackAndEmptyDatesStayEmptyShot)
{
    {
        TfrmExpSovSummaryParams d;
        // Nothing is stored yet, so the blank date has to come out as a null one.
        EXPECT_FALSE(d.Params().BillDate.isValid());
        d.edDogSovClient->setText(QStringLiteral("SC-1"));
        d.edINN->setText(QStringLiteral("7701"));
        d.edABCcode->setText(QStringLiteral("495"));
        d.cbDiplomat->setChecked(true);
        d.chbGroupByExportCode->setChecked(true);
        d.edBeginDt->setDate(QDate(2020, 1, 2));
        d.show();
        bvxtest::SaveShot(&d, QStringLiteral("bxbill_sov_summary_params"));
        d.accept();
    }
    {
        TfrmExpSovSummaryParams d;
        // Must not reach the config: the third dialog still expects 7701.
        d.edINN->setText(QStringLiteral("changed"));
        d.reject();
    }
    TfrmExpSovSummaryParams d;
    const TSovSummaryParams p = d.Params();
    EXPECT_EQ(p.DogSovClient, QStringLiteral("SC-1"));
    EXPECT_EQ(p.Inn, QStringLiteral("7701"));
    EXPECT_EQ(p.AbcCode, QStringLiteral("495"));
    EXPECT_TRUE(p.Diplomat);
    EXPECT_FALSE(p.Physical);
    EXPECT_TRUE(p.GroupByExportCode);
    EXPECT_EQ(p.BeginDt, QDate(2020, 1, 2));
    // The date was left blank at the OK, so this covers storing and loading an empty date.
    EXPECT_FALSE(p.EndDt.isValid());

    // A summary bill line without a bill date is reported as missing it.
    TPartnerFile bills;
    bills.Label = QStringLiteral("Счета");
    bills.Columns = {{QStringLiteral("bill_date"), QStringLiteral("Дата счета"), true, false, 0},
                     {QStringLiteral("dog_sov_client"), QStringLiteral("Договор"), true, false, 0}};
    // The blank bill date must win over the 01.08.2020 passed in, while SC-1 fills the empty
    // contract value.
    bills.Rows = {{SovSummaryValue(p, QStringLiteral("sovintel_bills"), QStringLiteral("bill_date"),
                                   QStringLiteral("01.08.2020 00:00")),
                   SovSummaryValue(p, QStringLiteral("sovintel_bills"), QStringLiteral("dog_sov_client"), QString())}};
    // Exactly one message is expected: rows count from 1, and the second column is present thanks
    // to SC-1.
    EXPECT_EQ(ValidatePartnerFile(bills, QString(), QString()),
              QStringList{QStringLiteral("Счета: строка 1 - отсутствует <B>Дата счета</B>")});
}

} // namespace
