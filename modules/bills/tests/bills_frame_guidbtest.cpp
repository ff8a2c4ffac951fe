// The documents tab and the making dialog over the demo database: a manager makes a client's
// documents for December, sees them with their entries, re-issues one after a charge changed and
// deletes one; a calculation shows the documents and keeps nothing.
#include "client_objects_dm.h"

#include "bills/bills_frame.h"

#include "base/message_sink.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

class BillsTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        client = std::stoll(Q("select client_id from client_contracts where export_code = 'CNT-2001'"));
        const std::string c = std::to_string(client);
        Sql("delete from payment_bill_links where bill_id in (select bill_id from bills where client_id = " + c + ");"
            "delete from joper where bill_id in (select bill_id from bills where client_id = " + c + ");"
            "update soper set bill_id = null, bill_entry_id = null where bill_id in (select bill_id from bills where client_id = "
            + c + ");delete from bills where client_id = " + c + ";"
            "update numerators set last_value = 0 where numerator_id in (201, 202)");
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    TframeBills *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1100, 520);
        frame.reset(new TframeBills(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        frame->SetPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));
        frame->UpdateClient(client);
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // Makes December's documents through the dialog as a user would fill it.
    void MakeDecember(bool calc, QString *html = nullptr)
    {
        frame->ShowMake = [calc, html](TfrmMakeClientBills &f) {
            f.edCreate->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
            f.cbCalcMode->setChecked(calc);
            f.ShowCalcResult = [html](const QString &h) {
                if (html)
                    *html = h;
            };
            f.done(QDialog::Accepted);
            return !calc;
        };
        frame->acMakeExecute();
    }

    QTemporaryDir home;
    qint64 client = 0;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeBills> frame;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(BillsTab, MadeDocumentsAreListedSelectedAndShowTheirEntries)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    QString html;
    MakeDecember(true, &html);
    EXPECT_TRUE(frame->Bills().isEmpty()) << "a calculation keeps nothing";
    EXPECT_TRUE(html.contains(QStringLiteral("Итого к оплате")));
    EXPECT_TRUE(html.contains(QStringLiteral("(без номера)")));
    EXPECT_EQ(Q("select count(*) from bills where client_id = " + std::to_string(client)), "0");

    MakeDecember(false);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    ASSERT_FALSE(frame->Bills().isEmpty());
    EXPECT_EQ(frame->SelectedIds().size(), frame->Bills().size()) << "the new documents are selected";
    EXPECT_GT(frame->tvEntries->rowCount(), 0);
    QStringList numbers;
    for (const TBillDocuments::TBill &b : frame->Bills()) {
        numbers << b.Number;
        EXPECT_EQ(b.Payed, QStringLiteral("0.00")) << "nothing paid yet, shown with its kopecks";
    }
    EXPECT_TRUE(numbers.contains(QStringLiteral("СЧ-1"))) << numbers.join(u' ').toStdString();
}

TEST_F(BillsTab, ReissueAndDeleteActOnTheSelectionAndRefuseAPaidDocument)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_GE(frame->Bills().size(), 2);
    const TBillDocuments::TBill first = frame->Bills()[0];
    Sql("update soper set amount = amount + 10 where bill_id = " + std::to_string(first.Id));
    frame->SelectIds({first.Id});
    frame->AskRemake = [](bool &all) {
        all = false;
        return true;
    };
    frame->acRemakeExecute();
    ASSERT_EQ(frame->SelectedIds().size(), 1);
    const qint64 remade = frame->SelectedIds()[0];
    EXPECT_NE(remade, first.Id);
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == remade) {
            EXPECT_EQ(b.Number, first.Number) << "a bill keeps its number";
            EXPECT_NE(b.Total, first.Total);
        }

    // A paid one is refused with the server's reason; the list stays as the database holds it.
    Sql("update bills set payed_sum = 5 where bill_id = " + std::to_string(remade));
    frame->SelectIds({remade});
    EXPECT_ANY_THROW(frame->acRemakeExecute());
    frame->Confirm = [](const QString &) { return true; };
    frame->SelectIds({remade});
    EXPECT_ANY_THROW(frame->acDeleteExecute());
    const int before = int(frame->Bills().size());
    Sql("update bills set payed_sum = 0 where bill_id = " + std::to_string(remade));
    frame->SelectIds({remade});
    frame->acDeleteExecute();
    EXPECT_EQ(int(frame->Bills().size()), before - 1);
}

TEST_F(BillsTab, ACorrectionSelectsTheStornoAndTheNewDocument)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    const TBillDocuments::TBill first = frame->Bills()[0];
    frame->SelectIds({first.Id});
    frame->Confirm = [](const QString &) { return true; };
    frame->acCorrectExecute();
    const QList<qint64> made = frame->SelectedIds();
    ASSERT_EQ(made.size(), 2);
    QStringList totals;
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (made.contains(b.Id))
            totals << b.Total;
    EXPECT_EQ(totals, (QStringList{QLatin1Char('-') + first.Total, first.Total}));
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == first.Id) {
            EXPECT_EQ(b.States, QStringLiteral("Сторнирован"));
        }
    // Correcting the cancelled one again is refused and changes nothing.
    frame->SelectIds({first.Id});
    const int before = int(frame->Bills().size());
    EXPECT_ANY_THROW(frame->acCorrectExecute());
    EXPECT_EQ(int(frame->Bills().size()), before);
}

TEST_F(BillsTab, BillsTabShot)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    frame->SelectIds({frame->Bills().value(0).Id});
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("bills_tab"));
}

TEST_F(BillsTab, MakeClientBillsShot)
{
    TfrmMakeClientBills f;
    f.Preload(client, QDate(2026, 12, 1), QDate(2026, 12, 31));
    f.edCreate->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("make_client_bills"));
}
