// Every item of bxBill's menus does something a user sees (menu_walk.h).
#include "data_module.h"
#include "main_window.h"

#include "bills/bills_search_params.h"

#include <QLineEdit>

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class BillMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterDocumentsClasses();
    }
};

} // namespace

TEST_F(BillMenus, NoMenuItemDoesNothing)
{
    // The filter's reset shows over a filter that is set: a document number is typed first.
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxBill"), [](bvxtest::TMenuWalker &W) {
        W.BeforeItem = [](const QString &Path) {
            auto *main = qobject_cast<TfrmMain *>(frmMain.data());
            if (main && Path.endsWith(QStringLiteral("Сбросить фильтр")))
                main->frameBillsSearchParams->edBillNum->setText(QStringLiteral("17"));
        };
    }));
}
