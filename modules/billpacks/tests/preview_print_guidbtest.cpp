// The tab's pack in a preview: looking marks nothing; printing a page range from it marks the
// documents whose pages all went to the printer, and only those.
#include "billpacks/bills_sender.h"
#include "bills/bills_frame.h"
#include "reports/report_module.h"
#include "reportui/report_preview.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

namespace {

class PreviewPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && out.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        bvxtest::exec(c.get(), "delete from bill_states where bill_id in (6, 105) and bill_state_type_id = "
                               "(select bill_state_type_id from bill_state_types where code = 'PRINTED')");
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
        RegisterBillsTabMailing();
    }
    void TearDown() override
    {
        TDR::OnShowPreview() = nullptr;
        sink.reset();
        objtest::StopDM();
    }
    std::string Printed()
    {
        return bvxtest::scalar(c.get(), "select coalesce(string_agg(distinct s.bill_id::text, ',' order by s.bill_id::text), '-') "
                                        "from bill_states s join bill_state_types t using (bill_state_type_id) "
                                        "where t.code = 'PRINTED' and s.bill_id in (6, 105)");
    }
    QTemporaryDir home, out;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
};

} // namespace

TEST_F(PreviewPrint, PrintingFromThePreviewMarksTheDocumentsWhosePagesWentOut)
{
    int pages = 0;
    int from = 0, to = 0; // 1-based range to print; 0: only look
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        pages = w->Preview()->Pages().Count();
        if (from > 0) {
            w->AskPrinter = [&](QPrinter &P) {
                P.setOutputFormat(QPrinter::PdfFormat);
                P.setOutputFileName(out.filePath(QStringLiteral("pack.pdf")));
                P.setPrintRange(QPrinter::PageRange);
                P.setFromTo(from, to);
                return true;
            };
            w->Preview()->OnPrint();
        }
        w->deleteLater();
    };
    const auto preview = [](const QList<qint64> &AIds) { return TframeBills::Outputs().PrintBills(nullptr, AIds, true); };
    EXPECT_FALSE(preview({6}));
    const int first = pages;
    ASSERT_GT(first, 0);
    EXPECT_FALSE(preview({6, 105}));
    const int both = pages;
    ASSERT_GT(both, first);
    EXPECT_EQ(Printed(), "-") << "a preview only looked at";

    // The first document's pages and, when it has more than one, one of the second's: only the
    // first is marked.
    from = 1;
    to = first + (both - first > 1 ? 1 : 0);
    EXPECT_TRUE(preview({6, 105}));
    EXPECT_EQ(Printed(), "6");
    // The rest: now the second too.
    from = first + 1;
    to = both;
    EXPECT_TRUE(preview({6, 105}));
    EXPECT_EQ(Printed(), "105,6");
}
