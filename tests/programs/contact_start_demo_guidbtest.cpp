// bxContact starts for its users over the demo database: the demo administrator and the demo
// operator ivanov, whose group has the program log in through the program's own start-up and reach
// its main window, connected as "Brovix3.Contact".
#include "data_module.h"

#include "program_start.h"
#include "zone_scheme_writer.h"

#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral("Brovix3.Contact");

class ContactStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterContactClasses();
    }
};

} // namespace

TEST_F(ContactStart, TheAdministratorReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, kApp);
}

TEST_F(ContactStart, AnOperatorWithTheProgramReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kOperatorRole, bvxtest::kOperatorPassword, kApp);
}

// Without the zones module the reference browser shows the zone schemes read-only.
TEST_F(ContactStart, TheReferencesShowZoneSchemesReadOnly)
{
    EXPECT_FALSE(bvxtest::ZoneSchemesWritable());
}

TEST_F(ContactStart, ReportScriptsChooseClientsHere)
{
    bvxtest::ExpectReportClientChoosers();
}
