// The account chooser over the demo data: its filters (client, currency, left-out account, kind
// of account), the preselected account or client, OK without an account; and the resource card's
// account page choosing and clearing the account through it.
#include "client_objects_dm.h"
#include "accounts/select_account.h"
#include "resources/wire_card.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "clientcard/contracts_list_routines.h"
#include "treegrid/virtual_string_tree.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <set>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Opens TfrmSelectAccount and the resource card TfrmClientWire on the demo data and compares what
// they list, preselect and save with answers from SQL. Expected ids are looked up by export code
// or name, so the tests depend on the demo rows but not on their numbers. Listed, Focused and
// FocusAccount read and steer the chooser's tree through its frame. The chooser is shown without
// blocking when tested alone; opened from the card it is modal, and a timer works it. Rows are not
// reseeded between tests, so a test that changes a demo row restores it.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// For queries that must find a number: std::stoll throws on text that doesn't start with one, so a
// missing demo row ends the test here and not in a later comparison.
qint64 Id(const std::string &sql)
{
    return std::stoll(Q(sql));
}

std::set<qint64> Ids(const std::string &sql)
{
    // The alias q(x) renames the column of whatever query is passed, which must therefore yield
    // exactly one. No rows give an empty string, and skipping empty parts turns that into an empty
    // set.
    const std::string list = Q("select coalesce(string_agg(x::text, ','), '') from (" + sql + ") q(x)");
    std::set<qint64> out;
    for (const QString &s : QString::fromStdString(list).split(u',', Qt::SkipEmptyParts))
        out.insert(s.toLongLong());
    return out;
}

qint64 Client(const std::string &Code)
{
    return Id("select client_id from clients where export_code = '" + Code + "'");
}

qint64 Account(const std::string &Name)
{
    return Id("select account_id from accounts where name = '" + Name + "'");
}

// Fixture that gives a test a private home and a data module started after it.
class TfrmSelectAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
    }
    void TearDown() override { objtest::StopDM(); }
    // The accounts the chooser's tree holds.
    static std::set<qint64> Listed(TfrmSelectAccount &Dlg)
    {
        std::set<qint64> out;
        // The tree's container mixes several kinds of row, told apart by tp. Only rows marked A
        // are accounts; the id of another kind of row must not get into the set.
        TbuDataContainer *c = Dlg.frameSelectServiceSP1->Container();
        TbuField *tp = c->FieldByName(u"tp"), *id = c->FieldByName(u"id");
        for (int i = 0; i < c->Records()->Count(); ++i)
            if (tp->AsChar(c->Records()->At(i)) == u'A')
                out.insert(id->AsInt64(c->Records()->At(i)));
        return out;
    }
    static qint32 Focused(TfrmSelectAccount &Dlg, TClientSelectObject Kind)
    {
        // Starts from 0, which the tests read as nothing of this kind being focused.
        qint32 id = 0;
        QString name;
        Dlg.frameSelectServiceSP1->GetSelectedID(Kind, id, name);
        return id;
    }
    static void FocusAccount(TfrmSelectAccount &Dlg, qint64 Account)
    {
        TframeSelectServiceSP *f = Dlg.frameSelectServiceSP1;
        // A node is found by id together with the kind of account the dialog was opened for, so
        // _AccountCat must be set before this is called.
        PVirtualNode n = f->FindNodeByID(Account, Dlg._AccountCat);
        ASSERT_TRUE(n) << Account;
        f->vstTree->SetFocusedNode(n);
    }

    QTemporaryDir home;
};

TEST_F(TfrmSelectAccountTest, TheTreeListsTheAccountsItsFieldsAllow)
{
    const qint64 first = Client("EX-2001");
    const std::string ofFirst = " and client_id = " + std::to_string(first);
    // One way of opening the chooser, with a query that states independently which accounts it
    // should list.
    struct Case
    {
        const char *name;
        TClientSelectObject kind;
        TSelectAccountMode mode;
        const char *currency;
        const char *leftOut;
        std::string sql;
    };
    // An empty currency means no currency filter. The first case passes the client as well, yet
    // expects the wallets of all clients, so there the mode decides and not the client id. The
    // case with the left-out account uses is distinct from, which also keeps accounts whose name
    // is null; a plain inequality would drop them.
    const Case cases[] = {
        {"the wallets of every client", smWireAccount, samSelectClient, "", "",
         "select account_id from accounts where account_cat = 'W'"},
        {"the wallets of the client", smWireAccount, samFilterByClient, "", "",
         "select account_id from accounts where account_cat = 'W'" + ofFirst},
        {"in one currency", smWireAccount, samFilterByClient, "USD", "",
         "select account_id from accounts where account_cat = 'W' and currency = 'USD'" + ofFirst},
        {"one account left out", smServiceAccount, samFilterByClient, "", "СЧ-302001",
         "select account_id from accounts where account_cat = 'S' and name is distinct from 'СЧ-302001'" + ofFirst},
        {"every kind but the debit ones", smAllAccount, samFilterByClient, "", "",
         "select account_id from accounts where account_cat <> 'd'" + ofFirst},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmSelectAccount dlg;
        dlg._AccountCat = c.kind;
        dlg._SelectAccountMode = c.mode;
        dlg._ClientID = first;
        dlg._Currency = QString::fromUtf8(c.currency);
        // The left-out account is set only when a case names one; otherwise the dialog keeps its
        // own default.
        if (*c.leftOut)
            dlg._NotAccountId = Account(c.leftOut);
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.windowTitle(), u"Выбор счета"_qs);
        const std::set<qint64> want = Ids(c.sql);
        // Without this an empty tree would match an empty expectation and the case would prove
        // nothing.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Listed(dlg), want);
    }
}

TEST_F(TfrmSelectAccountTest, PreselectsTheAccountOrTheClientAndOkNeedsAnAccount)
{
    const qint64 wallet = Account("КШ-402001");
    {
        TfrmSelectAccount dlg;
        dlg._AccountCat = smWireAccount;
        dlg._ClientID = Client("EX-2001");
        dlg._AccountID = wallet;
        dlg.show();
        QApplication::processEvents();
        // An account given in _AccountID is focused at once, so OK returns it without a further
        // choice.
        EXPECT_EQ(Focused(dlg, smWireAccount), wallet);
        dlg.btOK->click();
        EXPECT_EQ(dlg.ModalResult(), mrOk);
        EXPECT_EQ(dlg._AccountID, wallet);
    }
    {
        TfrmSelectAccount dlg;
        dlg._AccountCat = smWireAccount;
        dlg._ClientID = Client("EX-2002");
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(Focused(dlg, smClient), dlg._ClientID) << "the client is preselected";
        // The focus is on the client's node, which is not an account, so asking for an account
        // gives 0 and OK has nothing to return.
        EXPECT_EQ(Focused(dlg, smWireAccount), 0);
        {
            // The sink answers the message box, which would otherwise wait for a user, and records
            // its text.
            bvxtest::SinkGuard boxes(IDOK);
            dlg.btOK->click();
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"Выберите счет"_qs);
        }
        EXPECT_NE(dlg.ModalResult(), mrOk);
        EXPECT_TRUE(dlg.isVisible()) << "stays open";
        const qint64 usd = Account("КШ-402001/USD");
        // The refused OK leaves the dialog usable: focusing an account and pressing OK again in
        // the same dialog succeeds.
        FocusAccount(dlg, usd);
        dlg.btOK->click();
        EXPECT_EQ(dlg.ModalResult(), mrOk);
        EXPECT_EQ(dlg._AccountID, usd) << "another client's account may be chosen from the whole tree";
    }
}

TEST_F(TfrmSelectAccountTest, TheResourceCardChoosesAndClearsItsAccountThroughTheChooser)
{
    // Taking the lowest id makes the choice of resource the same on each run.
    const qint64 wire = Id("select min(w.wire_id) from client_wires w join service_groups sg on sg.service_group_id ="
                           " w.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id"
                           " where cc.export_code = 'CNT-2001' and w.wire_type = 'P'");
    // Kept for two uses: to show that choosing alone writes nothing, and to put the row back at
    // the end.
    const std::string before = Q("select account_id from client_wires where wire_id = " + std::to_string(wire));
    const qint64 usd = Account("КШ-402001/USD");
    TfrmClientWire card;
    card.OnCheckClosedResources = [](QWidget *) { return true; };
    card.SetupEdit(CurrentDBConnection(), wire);
    EXPECT_TRUE(card.btnSelectAccountCur->isEnabled());
    std::set<qint64> offered;
    bool shown = false;
    // Queued before the click, because the click doesn't return until the chooser closes. The
    // lambda runs in the chooser's event loop and finds it as the active modal widget.
    QTimer::singleShot(0, &card, [&] {
        auto *dlg = qobject_cast<TfrmSelectAccount *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no chooser";
            return;
        }
        shown = true;
        EXPECT_EQ(dlg->_AccountCat, smWireAccount);
        EXPECT_EQ(dlg->_SelectAccountMode, samFilterByClient);
        // The list is copied while the chooser is open, since the dialog may be gone once the
        // click returns.
        offered = Listed(*dlg);
        FocusAccount(*dlg, usd);
        dlg->btOK->click();
    });
    card.btnSelectAccountCur->click();
    // The flag is set only inside the lambda, so a click that opened no chooser is caught here.
    ASSERT_TRUE(shown);
    EXPECT_EQ(offered, Ids("select account_id from accounts where account_cat = 'W' and client_id = "
                           + std::to_string(Client("EX-2001"))));
    EXPECT_EQ(card.lbAccName->text(), u"КШ-402001/USD"_qs);
    // The card's label already shows the new account while the row still holds the old one: the
    // choice lives in the card until Save.
    EXPECT_EQ(Q("select account_id from client_wires where wire_id = " + std::to_string(wire)), before)
        << "written only with OK";
    {
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(Q("select account_id from client_wires where wire_id = " + std::to_string(wire)), std::to_string(usd));

    // A second card loads the row afresh, so its label shows what was stored and not what the
    // first card remembered.
    TfrmClientWire again;
    again.OnCheckClosedResources = [](QWidget *) { return true; };
    again.SetupEdit(CurrentDBConnection(), wire);
    EXPECT_EQ(again.lbAccName->text(), u"КШ-402001/USD"_qs);
    again.btnClearAccount->click();
    EXPECT_EQ(again.lbAccName->text(), u"-"_qs);
    {
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_TRUE(again.Save());
    }
    EXPECT_EQ(Q("select coalesce(account_id::text, 'null') from client_wires where wire_id = " + std::to_string(wire)), "null");
    // Gives the resource its former account back, because other tests read the same demo row.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "update client_wires set account_id = " + before + " where wire_id = " + std::to_string(wire));
}

TEST_F(TfrmSelectAccountTest, NewResourcesWithoutAnAccountModeTakeTheChosenAccount)
{
    const qint64 group = Id("select sg.service_group_id from service_groups sg join client_contracts cc"
                            " on cc.contract_id = sg.contract_id where cc.export_code = 'CNT-2001'");
    const qint64 wallet = Account("КШ-402001");
    TfrmClientWire card;
    card.OnCheckClosedResources = [](QWidget *) { return true; };
    int tag = -1;
    // With this hook set, the test supplies the account itself and no chooser has to be worked.
    // The account goes back through the reference, and true reports that one was chosen.
    card.OnSelectAccount = [&](QWidget *, qint64 ClientID, qint64 &AccountID, int Tag) {
        tag = Tag;
        // The preset names only a service group, so the card must have found the client from it.
        EXPECT_EQ(ClientID, Client("EX-2001"));
        AccountID = wallet;
        return true;
    };
    TClientWireRow preset;
    preset.ServiceGroupId = group;
    preset.SourceId = 201;
    preset.WireType = u"P"_qs;
    preset.BeginDt = QDate(2026, 7, 1).startOfDay();
    card.SetupInsert(CurrentDBConnection(), preset);
    card.btnSelectAccount->click();
    // The tag started at -1, so 0 also proves that the hook was called.
    EXPECT_EQ(tag, 0);
    // Each line of the memo is the name of one new resource, so one Save creates two rows.
    card.memNames->setPlainText(u"4959990001\n4959990002"_qs);
    ASSERT_TRUE(card.rbAccNone->isChecked());
    {
        bvxtest::SinkGuard sink(IDOK);
        // When Save fails, the text of the first box is printed as the likely reason; the check
        // for an empty list keeps first() from being called on it.
        ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string()
                                                                      : bvxtest::Boxes::seen.first().Text.toStdString());
    }
    // In a like pattern the underscore matches exactly one character, so a resource created with
    // another last digit would also show up and break the comparison. Both rows must carry the
    // wallet, although no account mode was picked.
    EXPECT_EQ(Q("select string_agg(name || '=' || coalesce(account_id::text, 'null'), ',' order by name)"
                " from client_wires where name like '495999000_'"),
              "4959990001=" + std::to_string(wallet) + ",4959990002=" + std::to_string(wallet));
}

// Saves a picture of the chooser with an account preselected and asserts nothing about it.
TEST_F(TfrmSelectAccountTest, AccountChooserShot)
{
    TfrmSelectAccount dlg;
    dlg._AccountCat = smWireAccount;
    dlg._ClientID = Client("EX-2001");
    dlg._AccountID = Account("КШ-402001");
    dlg.show();
    QApplication::processEvents();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"select_account"_qs);
}

TEST_F(TfrmSelectAccountTest, ResourceCardAccountPageShot)
{
    const qint64 wire = Id("select min(w.wire_id) from client_wires w join service_groups sg on sg.service_group_id ="
                           " w.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id"
                           " where cc.export_code = 'CNT-2001' and w.wire_type = 'P'");
    TfrmClientWire card;
    card.SetupEdit(CurrentDBConnection(), wire);
    // The account page is brought to the front before the card is shown, so the picture is of that
    // page.
    card.PageControl->setCurrentWidget(card.tsAccount);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, u"wire_card_account"_qs);
}

} // namespace
