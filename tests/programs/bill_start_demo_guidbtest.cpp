// bxBill starts for its users over the demo database: the demo administrator and an operator given
// the program by himself log in through the program's own start-up and reach its main window,
// connected as "Brovix3.Bill".
#include "data_module.h"

#include "program_start.h"
#include "zone_scheme_writer.h"

#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral("Brovix3.Bill");

class BillStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterDocumentsClasses();
    }
};

} // namespace

TEST_F(BillStart, TheAdministratorReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, kApp);
}

TEST_F(BillStart, AnOperatorWithTheProgramReachesTheMainWindow)
{
    const std::string role = bvxtest::OperatorLogin("op_bill", bvxtest::kOwnOperatorPassword);
    bvxtest::GrantProgram(role, kApp.toStdString());
    bvxtest::ExpectProgramStarts<TDM>(role, bvxtest::kOwnOperatorPassword, kApp);
}

// The program has the zones module: its reference browser writes the zone schemes through the
// zones module's editor, as bxClients does.
TEST_F(BillStart, TheReferencesWriteZoneSchemesThroughTheZonesEditor)
{
    EXPECT_TRUE(bvxtest::ZoneSchemesWritable());
}

TEST_F(BillStart, ReportScriptsChooseClientsHere)
{
    bvxtest::ExpectReportClientChoosers();
}
