// The client card over the demo data: a demo client's addresses are on the "Адреса" tab, each as
// the HTML client card prints it.
#include "client_objects_dm.h"
#include "clientcard/client_card.h"
#include "clientcard/data/client_info_routines.h"

#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "session/session.h"

#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

// Takes a connection of its own instead of going through CurrentDatabase, so the expected values
// do not depend on the container and the card under test.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// The clients' container in edit at the first demo client the condition names (its id in AId).
void EditDemoClient(const std::string &ACondition, std::string &AId, TbuDataContainer *&AClients)
{
    // ACondition is appended as it stands, so it must be empty or begin with " and". An aggregate
    // gives a row even when no client matches, hence the check for an empty id: converted below,
    // an empty string would become 0.
    AId = Q("select min(client_id) from clients where export_code like 'EX-%'" + ACondition);
    ASSERT_FALSE(AId.empty());
    AClients = CurrentDatabase()->FindContainer(u"clients"_qs);
    ASSERT_NE(AClients, nullptr);
    TbuRecord r = nullptr;
    ASSERT_TRUE(AClients->SQLFindRecord(QVariant(QString::fromStdString(AId).toLongLong()), r, true));
    // The container stays under edit after the return; the caller opens the card on it and ends
    // the edit with UserCancel.
    AClients->UserEdit(r);
}

TEST(ClientCardDemo, TheAddressesTabShowsTheDemoClientsAddresses)
{
    // Declared first so that the directory is removed last, after the card is gone and StopDM has
    // run.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    objtest::StartDM();
    TbvxPermissions::ObjectFeatureCheck() = {};
    std::string id;
    TbuDataContainer *cl = nullptr;
    // A fatal assertion inside EditDemoClient leaves only that function; without this wrapper the
    // test would go on with a null cl.
    ASSERT_NO_FATAL_FAILURE(
        EditDemoClient(" and legal_address_str is not null and postal_address_str is not null", id, cl));
    {
        // The inner block destroys the card before StopDM. UserCancel comes earlier still, while
        // the card exists.
        TfrmClient card(nullptr, cl);
        card.show();
        QApplication::processEvents();
        EXPECT_EQ(card.mmLegalAddress->toPlainText().toStdString(),
                  Q("select legal_address_str from clients where client_id = " + id));
        EXPECT_EQ(card.mmPostalAddress->toPlainText().toStdString(),
                  Q("select postal_address_str from clients where client_id = " + id));
        cl->UserCancel();
    }
    objtest::StopDM();
}

// The demo client with a delivery address has no formatted twin of it; the editor showed an
// empty "Адрес доставки" while the card printed the address.
TEST(ClientCardDemo, TheAddressesTabShowsWhatTheClientCardShows)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    objtest::StartDM();
    TbvxPermissions::ObjectFeatureCheck() = {};
    // No filter on export_code here, unlike EditDemoClient: the smallest id with a delivery
    // address is taken from the whole table.
    const std::string id = Q("select min(client_id) from clients where delivery_address_str is not null");
    ASSERT_FALSE(id.empty());
    const QList<TClientInfoRoutines::TRow> shown = TClientInfoRoutines::Addresses(std::stoll(id));
    // The loop below calls first(), which Qt does not allow on an empty list, so a wrong count has
    // to stop the test here.
    ASSERT_EQ(shown.size(), 1);
    TbuDataContainer *cl = CurrentDatabase()->FindContainer(u"clients"_qs);
    ASSERT_NE(cl, nullptr);
    TbuRecord r = nullptr;
    ASSERT_TRUE(cl->SQLFindRecord(QVariant(QString::fromStdString(id).toLongLong()), r, true));
    cl->UserEdit(r);
    {
        TfrmClient card(nullptr, cl);
        card.show();
        QApplication::processEvents();
        const std::pair<QPlainTextEdit *, const char *> memos[] = {{card.mmLegalAddress, "legal_address_str"},
                                                                   {card.mmPostalAddress, "postal_address_str"},
                                                                   {card.mmDeliveryAddress, "delivery_address_str"}};
        // A null QVariant converts to an empty string, so an address that is null in the card's
        // row has to be an empty memo in the editor.
        for (const auto &[memo, field] : memos)
            EXPECT_EQ(memo->toPlainText().toStdString(), shown.first().value(QString::fromLatin1(field)).toString().toStdString())
                << field;
        // The comparisons above would also hold with both texts empty; this one demands a real
        // address.
        EXPECT_FALSE(card.mmDeliveryAddress->toPlainText().isEmpty());
        cl->UserCancel();
    }
    objtest::StopDM();
}

} // namespace

// Every editor bound to a column keeps to its length: 500 letters typed into the official name
// (varchar(256)) stop at 256, so the save never meets the column's own refusal.
TEST(ClientCardDemo, TextEditorsKeepToTheirColumnsLength)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    objtest::StartDM();
    TbvxPermissions::ObjectFeatureCheck() = {};
    std::string id;
    TbuDataContainer *cl = nullptr;
    ASSERT_NO_FATAL_FAILURE(EditDemoClient("", id, cl));
    {
        TfrmClient card(nullptr, cl);
        card.show();
        QApplication::processEvents();
        struct Case {
            QLineEdit *edit;
            const char *column;
        } cases[] = {{card.edName, "name"}, {card.edCode, "code"}};
        for (const Case &c : cases) {
            // The limit is read from the schema, so a widened column needs no change here as long
            // as it stays under the 500 key presses below.
            const int limit = std::stoi(Q(std::string("select character_maximum_length from information_schema.columns "
                                                      "where table_schema = 'brovix' and table_name = 'clients' "
                                                      "and column_name = '") + c.column + "'"));
            // With the old text selected the first letter replaces it, so the count starts from
            // zero and not from the length of the client's present value.
            c.edit->setFocus();
            c.edit->selectAll();
            for (int i = 0; i < 500; ++i) {
                // The event carries only text and no key code, which is enough for QLineEdit to
                // insert it. The letter is one UTF-16 unit but two bytes in UTF-8, so a limit
                // counted in bytes would stop too early and fail.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"Я"_qs);
                QApplication::sendEvent(c.edit, &press);
            }
            EXPECT_EQ(c.edit->text().size(), limit) << c.column;
        }
        cl->UserCancel();
    }
    objtest::StopDM();
}

namespace {

// Gives 0 both for a column without a length limit, through coalesce, and for an empty query
// result, so callers must treat 0 as "nothing to check against".
int ColumnLength(const char *AColumn)
{
    const std::string n = Q(std::string("select coalesce(character_maximum_length, 0) from information_schema.columns "
                                        "where table_schema = 'brovix' and table_name = 'clients' and column_name = '") +
                            AColumn + "'");
    return n.empty() ? 0 : std::stoi(n);
}

} // namespace

// The card over a new client, opened before anything read the clients: its text editors keep to
// their columns' lengths whether typed or pasted into.
TEST(ClientCardDemo, ANewClientsEditorsKeepToTheirColumnsLength)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    objtest::StartDM();
    TbvxPermissions::ObjectFeatureCheck() = {};
    TbuDataContainer *cl = CurrentDatabase()->FindContainer(u"clients"_qs);
    ASSERT_NE(cl, nullptr);
    cl->UserInsert();
    {
        TfrmClient card(nullptr, cl);
        card.show();
        QApplication::processEvents();
        struct Case {
            QLineEdit *edit;
            const char *column;
        } cases[] = {{card.edName, "name"}, {card.edCode, "code"}, {card.edExportCode, "export_code"}};
        for (const Case &c : cases) {
            const int limit = ColumnLength(c.column);
            // A misspelt column name would also come back as 0; stopping here keeps that apart
            // from an editor that takes no text.
            ASSERT_GT(limit, 0) << c.column;
            c.edit->setFocus();
            c.edit->selectAll();
            // Goes 20 letters past the limit whatever it is: for 256 that is 276 presses, of which
            // the last 20 must be refused.
            for (int i = 0; i < limit + 20; ++i) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"Я"_qs);
                QApplication::sendEvent(c.edit, &press);
            }
            EXPECT_EQ(c.edit->text().size(), limit) << c.column;
            // The typing left the editor full. Unless it is emptied, a paste that did nothing at
            // all would pass the length check.
            c.edit->clear();
            QGuiApplication::clipboard()->setText(QString(limit * 2, u'Ж'));
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(c.edit, &paste);
            EXPECT_EQ(c.edit->text().size(), limit) << c.column << " pasted";
        }
        // The remark may have no length limit, in which case ColumnLength gives 0 and the memo
        // check is skipped instead of failing.
        if (const int limit = ColumnLength("remark"); limit > 0) {
            card.memRemark->setFocus();
            QGuiApplication::clipboard()->setText(QString(limit + 50, u'Щ'));
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(card.memRemark, &paste);
            QApplication::processEvents();
            EXPECT_EQ(card.memRemark->toPlainText().size(), limit);
        }
        cl->UserCancel();
    }
    objtest::StopDM();
}
