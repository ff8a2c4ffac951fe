// Documents exported to stored files are signed as printed ones: where a kind of signature has
// a choice today the clerk is asked, and a cancelled choice exports nothing.
#include "billpacks/bill_packs.h"
#include "billpacks/signers_choice.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class ExportSigners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // A second director of the demo's signing document: today there is a choice.
        bvxtest::exec(c.get(), "delete from signers where sign_doc_id = 9801 and stuff = 'Заместитель теста';"
                               "insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, begin_dt, position) "
                               "select sign_doc_id, sign_code, 'Заместитель теста', personal_id, personal_id, begin_dt, 3 "
                               "  from signers where sign_doc_id = 9801 and sign_code = 'DIR' order by signer_id limit 1");
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
        kept = SignersChoice();
    }
    void TearDown() override
    {
        SignersChoice() = kept;
        bvxtest::exec(c.get(), "delete from signers where sign_doc_id = 9801 and stuff = 'Заместитель теста'");
        sink.reset();
        objtest::StopDM();
    }
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    std::function<bool(QWidget *, QList<TTodaySigner> &)> kept;
};

} // namespace

TEST_F(ExportSigners, TheChoiceIsAskedAndItsCancelExportsNothing)
{
    const qint64 bill = std::stoll(bvxtest::scalar(c.get(), "select min(bill_id) from bills where doc_type_id = 201"));
    const auto files = [&] {
        return bvxtest::scalar(c.get(), "select count(*) from bill_files where bill_id = " + std::to_string(bill));
    };
    const std::string before = files();
    int asked = 0;
    SignersChoice() = [&](QWidget *, QList<TTodaySigner> &ASigners) {
        ++asked;
        EXPECT_GE(ASigners.size(), 2);
        return false;
    };
    TBillsExporter e;
    e.ShowProgress = false;
    e.ShowSummary = [](QWidget *, const QString &) {};
    e.OpenLog = [](const QString &) {};
    EXPECT_FALSE(e.ExportBills(nullptr, {bill}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(e.TotalProcessCount(), 0);
    EXPECT_EQ(files(), before);
}
