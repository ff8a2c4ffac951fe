// The partner export's options dialog: the wire group only for the Bylain format, the values of
// the last OK offered again, Cancel storing nothing, an empty separator meaning ";".
#include "docoutput/partner_export_dialog.h"

#include "base/global_config.h"

#include "private_home.h"
#include "shots.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how the partner export's options dialog behaves per format and what it stores. The
// fixture gives each test its own home folder, an empty ini file and a fresh global config, so
// values pass between dialogs only through what an accept stored. The second test depends on its
// order: each block opens a new dialog over the config left by the blocks before it. The first
// test also saves a picture of the window.
class PartnerOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        const QString path = home.filePath(QStringLiteral("bxtest.ini"));
        QFile f(path);
        // Truncating leaves an empty file, so the first dialog of a test shows the defaults.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        RegisterStandardSections(cfg, path);
    }
    // Runs before the members are destroyed, so the config is freed while its folder still exists.
    void TearDown() override { FreeGlobalConfig(); }
    QTemporaryDir home;
    // A fixed working date keeps the expected defaults independent of the day of the run.
    const QDate work{2020, 8, 20};
};

TEST_F(PartnerOptions, WireGroupAndCaptionFollowTheFormatShot)
{
    // The format is compared with its case: BYLAIN enables the wire group, bylain does not.
    struct Case {
        const char *format;
        bool wires;
        const char *caption;
    } cases[] = {{"BYLAIN", true, "Опции экспорта в BYLAIN"},
                 {"bylain", false, "Опции экспорта в bylain"},
                 {"0", false, "Опции экспорта в 0"},
                 {"", false, "Опции экспорта в "}};
    for (const Case &c : cases) {
        TfrmExportSovintelOptions d(QString::fromUtf8(c.format), work);
        EXPECT_EQ(d.gbWires->isEnabled(), c.wires) << c.format;
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(d.edDateExport->isEnabled());
        EXPECT_EQ(d.edDateExport->date(), work);
        EXPECT_EQ(d.edDivider->text(), QStringLiteral(";"));
    }
    TfrmExportSovintelOptions d(QStringLiteral("BYLAIN"), work);
    d.edAddFields->setText(QStringLiteral("1;2"));
    d.chbChangeWireActionDate->setChecked(true);
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("bxbill_partner_export_options"));
}

TEST_F(PartnerOptions, OkStoresTheValuesAndCancelNothing)
{
    {
        TfrmExportSovintelOptions d(QStringLiteral("BYLAIN"), work);
        // Options replaces the empty separator with a semicolon, but the stored text stays empty,
        // as the third dialog shows.
        d.edDivider->setText(QString());
        // The outer spaces are cut in Options only; the text comes back untrimmed in the third
        // dialog.
        d.edAddFields->setText(QStringLiteral(" a;b "));
        d.edOperContract->setText(QStringLiteral("OP-7"));
        d.chbChangeDateExport->setChecked(true);
        EXPECT_TRUE(d.edDateExport->isEnabled());
        d.edDateExport->setDate(QDate(2020, 9, 5));
        d.chbChangeWireActionDate->setChecked(true);
        d.edWireActionDate->setDate(QDate(2020, 7, 1));
        const TPartnerExportOptions o = d.Options();
        EXPECT_EQ(o.Separator, QLatin1Char(';')); // an empty separator means ";"
        EXPECT_EQ(o.Additional, QStringLiteral("a;b"));
        EXPECT_EQ(o.ExportDate, QDate(2020, 9, 5));
        EXPECT_EQ(o.WireActionDate, QDate(2020, 7, 1));
        d.accept();
    }
    {
        // Cancel after changes keeps what the OK stored.
        TfrmExportSovintelOptions d(QStringLiteral("BYLAIN"), work);
        d.edOperContract->setText(QStringLiteral("changed"));
        d.chbChangeDateExport->setChecked(false);
        d.reject();
    }
    {
        TfrmExportSovintelOptions d(QStringLiteral("BYLAIN"), work);
        EXPECT_EQ(d.edDivider->text(), QString());
        EXPECT_EQ(d.edAddFields->text(), QStringLiteral(" a;b "));
        EXPECT_EQ(d.edOperContract->text(), QStringLiteral("OP-7"));
        EXPECT_TRUE(d.chbChangeDateExport->isChecked());
        EXPECT_TRUE(d.edDateExport->isEnabled());
        EXPECT_EQ(d.edDateExport->date(), QDate(2020, 9, 5));
        EXPECT_TRUE(d.chbChangeWireActionDate->isChecked());
        EXPECT_EQ(d.edWireActionDate->date(), QDate(2020, 7, 1));
    }
    {
        // Another format neither restores nor saves the wire values, and offers no wire date.
        TfrmExportSovintelOptions d(QStringLiteral("SOVINTEL"), work);
        EXPECT_FALSE(d.chbChangeWireActionDate->isChecked());
        EXPECT_EQ(d.edWireActionDate->date(), work);
        // Ticking the box is not enough: the format decides whether Options hands out a wire date.
        d.chbChangeWireActionDate->setChecked(true);
        EXPECT_FALSE(d.Options().WireActionDate.isValid());
        // The export date box is common to the formats, so this OK clears it for BYLAIN as well,
        // while the wire values stored earlier survive.
        d.chbChangeDateExport->setChecked(false);
        d.accept();
    }
    TfrmExportSovintelOptions d(QStringLiteral("BYLAIN"), work);
    EXPECT_FALSE(d.chbChangeDateExport->isChecked());
    EXPECT_FALSE(d.edDateExport->isEnabled());
    // With the box off the edit shows the working date 20.08.2020 again, not the 05.09.2020 of the
    // first OK.
    EXPECT_EQ(d.edDateExport->date(), work);
    EXPECT_TRUE(d.chbChangeWireActionDate->isChecked());
    EXPECT_EQ(d.edWireActionDate->date(), QDate(2020, 7, 1));
}

} // namespace
