// The prepaid screens over the demo data as the demo administrator: a group of PIN cards found
// and topped up with a result per card, the generation report written into a private folder,
// an action with a bonus granted to its subscribers, the netting balance of the partner operator
// and the currency pair rates.
#include "prepaid/ads_actions.h"
#include "prepaid/netting_rates.h"
#include "prepaid/pin_group_oper.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/select_services.h"
#include "prepaid/data/pin_format.h"
#include "prepaid/data/pin_card_routines.h"
#include "prepaid/pin_card_info.h"
#include "zones/zpc_man.h"

#include "reports/report_module.h"

#include "prepaid_screens_fixture.h"

#include "message_boxes.h"
#include "modules_session.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "ui/base_forms.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;

// Builds the prepaid frames and cards, puts values into their public widgets, triggers their
// actions and compares the labels, grids and caught message texts. What a step did to the database
// is queried through su, a connection of its own, which also writes the rows a case needs.
// Choosers and editors that would open a modal window are replaced through static hooks, and real
// dialogs are reached by a callback armed before the call that opens them. The hooks are shared by
// the tests of the process, so a test that sets one has to replace it again. Where rights matter,
// a second user connects as well.
class PrepaidScreens : public PrepaidScreensFixture
{
};

TEST_F(PrepaidScreens, PinCardGroupTopUpShot)
{
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    EXPECT_FALSE(f.Search()) << "nothing entered";
    EXPECT_TRUE(BoxTexts().contains(u"Условия фильтрации не заданны"_qs));

    f.cmbCurrency->setCurrentIndex(f.cmbCurrency->findData(u"RUB"_qs));
    // Both ends of the range belong to it: 100001 to 100005 finds five cards.
    f.edNameFrom->setText(u"100001"_qs);
    f.edNameTo->setText(u"100005"_qs);
    ASSERT_TRUE(f.Search());
    EXPECT_EQ(f.lblTitle->text(), u"Найденные карты [5]"_qs);
    // The stored 100001 is shown with leading zeros and dashes; with the dashes out, 00-1000-01
    // reads 00100001.
    EXPECT_EQ(Cell(f.grid, 0, 0), u"00-1000-01"_qs) << "numbers through the run's mask";
    f.tabs->setCurrentIndex(2);
    // selectRow drops the earlier selection, so the second row is added through the selection
    // model. Rows count from 0: 3 and 4 are the cards 100004 and 100005, the two the query below
    // looks up.
    f.grid->selectRow(3);
    f.grid->selectionModel()->select(f.grid->model()->index(4, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(f.SelectedIds().size(), 2);
    f.edSum->setText(u"100.50"_qs);
    f.edReason->setText(u"Новогодний бонус"_qs);
    EXPECT_TRUE(f.btnTopUp->isEnabled());
    // The refused search left a message; without clearing, the texts at 0, 1 and 2 below would not
    // be the two questions and the result.
    bvxtest::Boxes::seen.clear();
    f.TopUp();
    EXPECT_EQ(BoxTexts().value(0), u"Будет добавлена сумма 100.50 RUB на все выбранные счета. Продолжить?"_qs);
    EXPECT_EQ(BoxTexts().value(1), u"Вы АБСОЛЮТНО уверены?"_qs);
    EXPECT_EQ(BoxTexts().value(2), u"Операция прошла успешно!"_qs);
    EXPECT_EQ(Q("select string_agg(a.balance::text, ',' order by w.name) from client_wires w join accounts a on "
                "a.account_id = w.account_id where w.name in ('100004', '100005') and w.wire_type = 'K'"),
              "100.50,100.50");
    // The frame has not been shown yet, so isVisible() is false whatever the grid's own state;
    // isHidden() tells whether the grid itself was hidden.
    ASSERT_TRUE(f.results->isVisible() || !f.results->isHidden());
    EXPECT_EQ(f.results->rowCount(), 2);
    EXPECT_TRUE(Cell(f.results, 0, 1).startsWith(u"Зачислено 100.50"_qs)) << Cell(f.results, 0, 1).toStdString();
    f.grid->selectRow(3);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_pin_group_oper"));

    // Cancelled at the second question: nothing is booked.
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = IDCANCEL;
    f.TopUp();
    // The two rows are those of the first top-up, one for each card, with the reason as their
    // remark.
    EXPECT_EQ(Q("select count(*) from joper where remark = 'Новогодний бонус'"), "2");
}

TEST_F(PrepaidScreens, ListCommandsTrimTheListTheOperationsThenActOnAndLeaveTheCardsAlone)
{
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    EXPECT_FALSE(f.acClearList->isEnabled()) << "an empty list offers no list command";
    f.edNameFrom->setText(u"100001"_qs);
    f.edNameTo->setText(u"100005"_qs);
    f.cmbCurrency->setCurrentIndex(f.cmbCurrency->findData(u"RUB"_qs));
    ASSERT_TRUE(f.Search());
    const auto names = [&] {
        QStringList r;
        for (int i = 0; i < f.grid->rowCount(); ++i)
            r << Cell(f.grid, i, 0);
        return r.join(u' ');
    };
    ASSERT_EQ(names(), u"00-1000-01 00-1000-02 00-1000-03 00-1000-04 00-1000-05"_qs);
    EXPECT_TRUE(f.acClearList->isEnabled());

    // An account under its money limit paints its card red; one at the limit does not.
    Q("update accounts set val_limit = balance + 0.01 where account_id = (select account_id from client_wires "
      "where name = '100001' and wire_type = 'K') returning 1");
    // Equality is the boundary: the card turns red at a balance of 0.01 below the limit, not at
    // the limit. The "returning 1" gives Q the one value it reads, as an update alone has no
    // result row.
    Q("update accounts set val_limit = balance where account_id = (select account_id from client_wires "
      "where name = '100002' and wire_type = 'K') returning 1");
    ASSERT_TRUE(f.Search());
    EXPECT_EQ(f.grid->item(0, 5)->foreground().color(), QColor(Qt::red));
    EXPECT_NE(f.grid->item(1, 5)->foreground().color(), QColor(Qt::red));

    // Row 1 is 100002. Its place is then taken by 100003, which is why the current row keeps its
    // number.
    f.grid->setCurrentCell(1, 0);
    f.acRemoveCurrent->trigger();
    EXPECT_EQ(names(), u"00-1000-01 00-1000-03 00-1000-04 00-1000-05"_qs);
    EXPECT_EQ(f.grid->currentRow(), 1) << "the next card takes the focus";
    EXPECT_EQ(f.lblTitle->text(), u"Найденные карты [4]"_qs);

    // Clears what the focus left selected, so that the next command takes just rows 0 and 2 of the
    // four left: 100001 and 100004.
    f.acUnselect->trigger();
    f.grid->selectRow(0);
    f.grid->selectionModel()->select(f.grid->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.acRemoveSelected->trigger();
    EXPECT_EQ(names(), u"00-1000-03 00-1000-05"_qs);

    // What the operations take are the cards left on screen, not the rows of the first search.
    f.acInvert->trigger();
    QList<qint64> ids = f.SelectedIds();
    // The selection promises no order, so the ids are sorted; the query orders by the number
    // wire_id too, and both sides become an array literal such as {5,7}.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(IdArray(ids).toStdString(),
              Q("select '{' || string_agg(wire_id::text, ',' order by wire_id) || '}' from client_wires "
                "where name in ('100003', '100005') and wire_type = 'K'"));
    f.acInvert->trigger();
    EXPECT_TRUE(f.SelectedIds().isEmpty());
    f.acSelectAll->trigger();
    EXPECT_EQ(f.SelectedIds().size(), 2);

    f.grid->setCurrentCell(1, 0);
    f.acRemoveCurrent->trigger();
    EXPECT_EQ(names(), u"00-1000-03"_qs);
    EXPECT_EQ(f.grid->currentRow(), 0) << "the last row gone, the one before it is focused";

    f.acClearList->trigger();
    EXPECT_EQ(f.grid->rowCount(), 0);
    EXPECT_EQ(f.lblTitle->text(), u"Найденные карты [0]"_qs);
    EXPECT_FALSE(f.btnDelete->isEnabled());
    EXPECT_FALSE(f.acRemoveSelected->isEnabled());
    EXPECT_EQ(Q("select count(*) from client_wires where name between '100001' and '100005' and wire_type = 'K'"), "5")
        << "the list commands touch no card";
}

TEST_F(PrepaidScreens, AnEditedCardIsReadAgainIntoItsRowAndItsInformationNeedsTheRight)
{
    // The real windows come back however the test ends.
    struct Restore
    {
        // The accessors return references. Without remove_reference, decltype would give a
        // reference type, the member would be an alias of the hook, and the destructor would
        // assign the replaced hook to itself. As values, the members are copies taken at
        // construction.
        std::remove_reference_t<decltype(TframePINCardGroupOper::CardInfoHook())> info = TframePINCardGroupOper::CardInfoHook();
        std::remove_reference_t<decltype(TframePINCardGroupOper::EditCardHook())> edit = TframePINCardGroupOper::EditCardHook();
        ~Restore()
        {
            // Runs on an early return from a failed ASSERT as well.
            TframePINCardGroupOper::CardInfoHook() = info;
            TframePINCardGroupOper::EditCardHook() = edit;
        }
    } restore;
    QStringList shown;
    TframePINCardGroupOper::CardInfoHook() = [&](QWidget *, const QString &AKey) { shown << AKey; };
    bool saved = true;
    // Does what the card's dialog would have done: changes the row in the database and tells
    // whether it was saved. The flag is captured by reference, so changing it later in the test
    // changes the answer.
    TframePINCardGroupOper::EditCardHook() = [&](QWidget *, TbuDBConnection *, qint64 AWireId) {
        Q("update client_wires set end_dt = date '2031-05-31' where wire_id = " + std::to_string(AWireId) + " returning 1");
        return saved;
    };
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    f.cmbCurrency->setCurrentIndex(f.cmbCurrency->findData(u"RUB"_qs));
    f.edNameFrom->setText(u"100001"_qs);
    f.edNameTo->setText(u"100003"_qs);
    ASSERT_TRUE(f.Search());
    // One card is taken out before the edit, so that reading the whole search again would bring it
    // back and be noticed.
    f.grid->setCurrentCell(0, 0);
    f.acRemoveCurrent->trigger();
    ASSERT_EQ(f.grid->rowCount(), 2);
    f.grid->setCurrentCell(1, 0);
    f.acEdit->trigger();
    EXPECT_TRUE(Cell(f.grid, 1, 3).endsWith(u" - 31.05.2031"_qs)) << Cell(f.grid, 1, 3).toStdString();
    EXPECT_EQ(f.grid->rowCount(), 2) << "the card taken out stays out";
    EXPECT_EQ(Cell(f.grid, 0, 0), u"00-1000-02"_qs);
    EXPECT_EQ(f.grid->currentRow(), 1);

    // Closed without saving: the row is not read again.
    saved = false;
    f.grid->setCurrentCell(0, 0);
    Q("update client_wires set end_dt = date '2032-01-31' where name = '100002' and wire_type = 'K' returning 1");
    f.acEdit->trigger();
    EXPECT_FALSE(Cell(f.grid, 0, 3).contains(u"2032"_qs));

    ASSERT_TRUE(f.acInfo->isEnabled());
    f.acInfo->trigger();
    f.grid->setCurrentCell(1, 0); // as the double click does
    emit f.grid->cellDoubleClicked(1, 0);
    EXPECT_EQ(shown.join(u' '), u"100002 100003"_qs) << "the stored number, not the shown one";

    // A second user, on a connection of his own, since the rights belong to the user who is
    // connected; the administrator's frame stays open beside it.
    auto operatorDb = bvxtest::makeIdleConn();
    operatorDb->SetUser(QStringLiteral("ivanov"));
    operatorDb->SetPassword(QStringLiteral("Ivanov2026"));
    operatorDb->Connect();
    TframePINCardGroupOper op;
    op.SetConnection(operatorDb.get());
    op.edNameFrom->setText(u"100001"_qs);
    op.edNameTo->setText(u"100003"_qs);
    ASSERT_TRUE(op.Search());
    ASSERT_GT(op.grid->rowCount(), 0);
    op.grid->setCurrentCell(0, 0);
    EXPECT_FALSE(op.acInfo->isEnabled()) << "no right to see PIN cards";
    shown.clear();
    // A disabled action does not stop the grid's signal: the double click has its own way to the
    // hook, and that way has to ask for the right too.
    emit op.grid->cellDoubleClicked(0, 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(PrepaidScreens, ACardIsFoundByItsPinAndThePinShownOnlyWithTheRightShot)
{
    const QString pin = QString::fromStdString(Q("select bvx_pincards.clear_pin(w.wire_id) from client_wires w "
                                                 "where w.name = '100002'"));
    // The last refused key is this PIN without its first character; the case means something only
    // while that character is a zero.
    ASSERT_TRUE(pin.startsWith(u'0')) << "the demo PINs keep a leading zero";
    TframePINCardInfo info(db.get());
    info.rbByPin->setChecked(true);
    struct Case
    {
        QString Key, Result;
    };
    // The PIN compares as typed: without its leading zero it is another PIN.
    const Case refused[] = {{u"abc"_qs, u"Введите правильный PIN-код"_qs}, {u"0"_qs, u"Введите правильный PIN-код"_qs},
                            {u" 000 "_qs, u"Введите правильный PIN-код"_qs}, {pin.mid(1), u"Карта не найдена"_qs}};
    // The first three keys are turned down as no PIN at all: letters, a lone zero, and zeros
    // between spaces. The shortened PIN is well formed, so it is looked up and ends in "not
    // found". After each the PIN label must show the dashes, not an earlier value.
    for (const Case &c : refused) {
        bvxtest::Boxes::seen.clear();
        info.edCardKey->setText(c.Key);
        EXPECT_FALSE(info.Find()) << c.Key.toStdString();
        EXPECT_EQ(BoxTexts(), QStringList{c.Result}) << c.Key.toStdString();
        EXPECT_EQ(info.lblPin->text(), u"--"_qs);
    }
    info.rbByNumber->setChecked(true);
    bvxtest::Boxes::seen.clear();
    info.edCardKey->setText(u"   "_qs);
    EXPECT_FALSE(info.Find());
    EXPECT_EQ(BoxTexts(), QStringList{u"Введите правильный номер карты"_qs});
    info.rbByPin->setChecked(true);
    info.edCardKey->setText(u" "_qs + pin + u" "_qs);
    ASSERT_TRUE(info.Find());
    EXPECT_EQ(info.edCardKey->text(), pin) << "the key is trimmed";
    EXPECT_EQ(info.Value(u"Тип карты"_qs)->text(), u"PIN-карта"_qs);
    EXPECT_EQ(info.Value(u"Номер карты"_qs)->text(), u"100002"_qs);
    EXPECT_EQ(info.lblPin->text(), pin) << "the administrator holds the right";
    info.resize(440, 340);
    info.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&info, QStringLiteral("prepaid_pin_card_info"));

    auto operatorDb = bvxtest::makeIdleConn();
    operatorDb->SetUser(QStringLiteral("ivanov"));
    operatorDb->SetPassword(QStringLiteral("Ivanov2026"));
    operatorDb->Connect();
    // A new frame searches by number without the button being touched, so 100002 is a card number
    // here.
    TframePINCardInfo masked(operatorDb.get());
    masked.edCardKey->setText(u"100002"_qs);
    ASSERT_TRUE(masked.Find());
    EXPECT_EQ(masked.lblPin->text(), u"********"_qs) << "no right: nothing of the PIN";
}

TEST_F(PrepaidScreens, PickersMoveCardsToAGroupAndAccountFindThemByOwnerAndTheArchiveTakesThemShot)
{
    // A client with a contract, a service group and an account.
    const qint64 owner = std::stoll(Q("select min(cc.client_id) from client_contracts cc join service_groups sg on "
                                      "sg.contract_id = cc.contract_id where exists (select 1 from accounts a where "
                                      "a.client_id = cc.client_id and a.currency = 'RUB')"));
    const QString ownerName = QString::fromStdString(Q("select name from clients where client_id = " + std::to_string(owner)));
    // Answers for both kinds of owner below, the card's and the account's, so one client has to
    // have a contract with a group and a rouble account.
    TframePINCardGroupOper::ChooseClientHook() = [&](QWidget *, qint64 &AId, QString &AName) {
        AId = owner;
        AName = ownerName;
        return true;
    };
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    f.edNameFrom->setText(u"100003"_qs);
    f.edNameTo->setText(u"100004"_qs);
    ASSERT_TRUE(f.Search());
    ASSERT_EQ(f.grid->rowCount(), 2);
    f.grid->selectAll();

    f.tabs->setCurrentIndex(1);
    f.edCardOwner2->btnChoose->click();
    EXPECT_EQ(f.edCardOwner2->edName->text(), ownerName);
    // Entry 0 of these lists stands for no choice, so a count above 1 means that the owner's
    // contracts have arrived; the groups in turn are filled from the contract chosen.
    ASSERT_GT(f.cmbContract2->count(), 1) << BoxTexts().join(u"; "_qs).toStdString();
    f.cmbContract2->setCurrentIndex(1);
    ASSERT_GT(f.cmbGroup2->count(), 1) << "the contract's groups";
    f.cmbGroup2->setCurrentIndex(1);
    const qint64 group = f.cmbGroup2->currentData().toLongLong();
    f.edAccountOwner2->Choose();
    ASSERT_GT(f.cmbAccount2->count(), 1);
    // Entry 0 again, so no account: Replace must stop with this one message, before it asks
    // anything.
    f.cmbAccount2->setCurrentIndex(0);
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = IDYES;
    f.Replace();
    EXPECT_EQ(BoxTexts(), QStringList{u"Задайте счет на который надо переносить PIN-карты"_qs});
    f.cmbAccount2->setCurrentIndex(1);
    const qint64 account = f.cmbAccount2->currentData().toLongLong();
    f.Replace();
    // Both cards get the same group and account, so string_agg needs no order: its two parts are
    // equal.
    EXPECT_EQ(Q("select string_agg(service_group_id || '/' || account_id, ',') from client_wires where wire_type = 'K' "
                "and name in ('100003', '100004')"),
              std::to_string(group) + "/" + std::to_string(account) + "," + std::to_string(group) + "/" + std::to_string(account));

    // Emptying the owner empties what hangs on it.
    f.edCardOwner2->btnClear->click();
    EXPECT_EQ(f.cmbContract2->count(), 1);
    EXPECT_EQ(f.cmbGroup2->count(), 1);

    // The card owner alone finds the two cards now in the owner's group; the account narrows too.
    f.tabs->setCurrentIndex(0);
    // The number range is emptied so that the owner is the one condition of the search; the cards
    // were moved into his group above.
    f.edNameFrom->clear();
    f.edNameTo->clear();
    f.edCardOwner1->Choose();
    ASSERT_TRUE(f.Search());
    EXPECT_EQ(f.grid->rowCount(), 2);
    f.edAccountOwner1->Choose();
    f.cmbAccount1->setCurrentIndex(f.cmbAccount1->findData(account));
    ASSERT_TRUE(f.Search());
    EXPECT_EQ(f.grid->rowCount(), 2);
    f.edCardOwner1->Set(0, QString());
    f.edAccountOwner1->Set(0, QString());
    f.cmbAccount1->setCurrentIndex(0);
    EXPECT_FALSE(f.Search()) << "nothing entered again";
    f.edCardOwner1->Choose();
    ASSERT_TRUE(f.Search());
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_pin_group_pickers"));

    // The archive is the cascade archive of the cards' rows: offered only where it is plugged in.
    EXPECT_FALSE(f.btnArchive->isVisibleTo(&f));
    QString table, key, caption, remark;
    QList<qint64> archived;
    bool archives = false;
    // Setting the hook is what plugs the archive in. It records its arguments and answers with the
    // flag above: first false, for a cancelled archive, then true.
    TArchiveRoutines::ArchiveHook = [&](QWidget *, const QString &ATable, const QString &AKey, const QList<qint64> &AIds,
                                        const QString &ACaption, const QString &ARemark) {
        table = ATable;
        key = AKey;
        archived = AIds;
        caption = ACaption;
        remark = ARemark;
        return archives;
    };
    // Assigning the hook tells the frame nothing; the change of selection is what brings the
    // button up to date.
    f.grid->selectAll();
    EXPECT_TRUE(f.btnArchive->isVisibleTo(&f));
    EXPECT_TRUE(f.btnArchive->isEnabled());
    // Copied before the archive runs, since a successful one empties the list and with it the
    // selection.
    QList<qint64> selected = f.SelectedIds();
    f.Archive();
    EXPECT_EQ(f.grid->rowCount(), 2) << "a cancelled archive keeps the list";
    archives = true;
    f.Archive();
    // Unhooked as soon as the calls are over: the lambda refers to locals of this test, and a
    // frame takes the presence of the hook as an archive at hand.
    TArchiveRoutines::ArchiveHook = {};
    EXPECT_EQ(table + u'/' + key + u'/' + caption + u'/' + remark, u"client_wires/wire_id/PIN-карт/100003, 100004"_qs);
    std::sort(archived.begin(), archived.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(archived, selected);
    EXPECT_EQ(f.grid->rowCount(), 0) << "the list is emptied";
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    // From here a chooser that is asked counts as cancelled; the former lambda refers to owner and
    // ownerName, which end with the test.
    TframePINCardGroupOper::ChooseClientHook() = [](QWidget *, qint64 &, QString &) { return false; };
}

// The panel of service groups: the checked groups alone find their cards and the panel counts
// them; with a card owner too, only his groups among them count.
TEST_F(PrepaidScreens, ServiceGroupsCheckedInThePanelNarrowTheSearch)
{
    const std::string g1 = Q("select min(service_group_id) from service_groups");
    const std::string g2 = Q("select min(service_group_id) from service_groups where service_group_id > " + g1);
    // One card goes into each group: the search must join the groups' cards, not look for cards
    // that are in both.
    Q("update client_wires set service_group_id = " + g1 + " where wire_type = 'K' and name = '100002' returning 1");
    Q("update client_wires set service_group_id = " + g2 + " where wire_type = 'K' and name = '100004' returning 1");
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    EXPECT_EQ(f.pnlServiceGroups->text(), u"< не выбрано >"_qs);
    QList<qint64> offered;
    // AIds goes both ways: in with the groups checked so far, out with the new choice. The
    // incoming list is kept in offered for the check on reopening.
    TframePINCardGroupOper::ChooseServiceGroupsHook() = [&](QWidget *, QList<qint64> &AIds) {
        offered = AIds;
        AIds = {std::stoll(g1), std::stoll(g2)};
        return true;
    };
    f.ChooseServiceGroups();
    EXPECT_EQ(f.pnlServiceGroups->text(), u"< выбрано групп услуг: 2 >"_qs);
    ASSERT_TRUE(f.Search());
    QStringList names;
    for (int r = 0; r < f.grid->rowCount(); ++r)
        names << Cell(f.grid, r, 0);
    names.sort();
    EXPECT_EQ(names.join(u' '), u"00-1000-02 00-1000-04"_qs);

    // The chooser opens at the groups checked before; Cancel keeps them.
    TframePINCardGroupOper::ChooseServiceGroupsHook() = [&](QWidget *, QList<qint64> &AIds) {
        // Empties the list and then cancels: if the frame took the list regardless of the false,
        // the two groups would be lost.
        offered = AIds;
        AIds.clear();
        return false;
    };
    f.ChooseServiceGroups();
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(f.ChosenServiceGroupIds().size(), 2);
    // Unchecked all: the panel says so and the search has no condition of its own left.
    TframePINCardGroupOper::ChooseServiceGroupsHook() = [](QWidget *, QList<qint64> &AIds) {
        // The same empty list, this time with OK, is a real choice of no group.
        AIds.clear();
        return true;
    };
    f.ChooseServiceGroups();
    EXPECT_EQ(f.pnlServiceGroups->text(), u"< не выбрано >"_qs);
    EXPECT_TRUE(f.SearchGroupIds().isEmpty());
    // The real chooser is put back. The dialog is given a pointer to the caller's list, so AIds
    // itself carries the ids in and out.
    TframePINCardGroupOper::ChooseServiceGroupsHook() = [](QWidget *AOwner, QList<qint64> &AIds) {
        TfrmSelectServices d(AOwner);
        d._Mode = smSrvGroup;
        d._Options = soMultiSelect;
        d._SelectedIDs = &AIds;
        return d.ShowModal() == mrOk;
    };
}

// Each list of the pickers hangs on the choice before it and says which one to make first; a
// delete that fails at its last step takes back the steps before it, and the list is emptied.
TEST_F(PrepaidScreens, ListsAskForTheChoiceBeforeThemAndAFailedDeleteTakesNoCard)
{
    TframePINCardGroupOper f;
    f.SetConnection(db.get());
    // The suffix tells the page: 1 for the search, 2 for the move. Both pages have the same chain
    // of owner, contract and group, and beside it the account owner with his accounts.
    const std::pair<QComboBox *, const char *> lists[] = {
        {f.cmbContract1, "Сначала укажите владельца карты"}, {f.cmbGroup1, "Сначала укажите контракт владельца карты"},
        {f.cmbAccount1, "Сначала укажите владельца счета"},  {f.cmbContract2, "Сначала укажите владельца карты"},
        {f.cmbGroup2, "Сначала укажите контракт владельца карты"}, {f.cmbAccount2, "Сначала укажите владельца счета"}};
    for (const auto &[list, text] : lists) {
        bvxtest::Boxes::seen.clear();
        // showPopup is what a click on the box calls, so the check runs as it would for a user;
        // hidePopup closes the list before the next one is tried.
        list->showPopup();
        EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(text)}) << list->objectName().toStdString();
        list->hidePopup();
    }

    f.edNameFrom->setText(u"100003"_qs);
    f.edNameTo->setText(u"100005"_qs);
    ASSERT_TRUE(f.Search());
    ASSERT_EQ(f.grid->rowCount(), 3);
    // The last card has money on its account: it may not be deleted.
    Q("insert into joper (account_id, qty_sum, oper_type, ref_id) select account_id, 10, 'I', 0 from client_wires "
      "where name = '100005' and wire_type = 'K' returning 1");
    f.grid->selectAll();
    // PartSize gives access to a shared setting, hence the copy that is put back right after the
    // call. With 1, three cards make three parts, and the money on the last one stops the third
    // after two have gone through.
    const int part = TframePINCardGroupOper::PartSize();
    TframePINCardGroupOper::PartSize() = 1;
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = IDYES;
    f.DeleteCards();
    TframePINCardGroupOper::PartSize() = part;
    // Counted on the other connection: three cards mean that the parts belong to one transaction,
    // rolled back as a whole.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_type = 'K' and name between '100003' and '100005'"), "3")
        << "the two parts done before are taken back";
    EXPECT_FALSE(BoxTexts().contains(u"Удаление 3 PIN-карт выполнено"_qs)) << BoxTexts().join(u"; "_qs).toStdString();
    EXPECT_EQ(BoxTexts().size(), 2) << "the question and the refusal";
    // The list is emptied after a refusal as well, and the transaction is closed, so the
    // connection does not stay inside a failed one.
    EXPECT_EQ(f.grid->rowCount(), 0);
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(PrepaidScreens, TheCardShowsItsSessionsAndJournalAndOnlyEditorsMayEditItShot)
{
    // The demo's calls are dated from the day of its load, which may be the day before the test's;
    // the card's filters start at the test's day.
    Q("with d as (select pg_catalog.date_trunc('day', localtimestamp) - pg_catalog.date_trunc('day', max(auth_dt)) n "
      "from rad_sessions_done where user_name = '100001'), "
      "u as (update rad_sessions_done s set auth_dt = s.auth_dt + d.n, stop_dt = s.stop_dt + d.n from d "
      "where d.n <> interval '0' and s.user_name in ('100001', '100002') returning 1) select count(*) from u");
    // Booked today, because the journal's filter starts at today, and on the account of 100001, so
    // the journal of 100002 further down has to stay empty.
    Q("insert into joper (account_id, ref_id, oper_dt, oper_type, oper_subtype, qty_sum, remark) select account_id, 0, "
      "current_date + time '10:00', 'I', 'r', 250.50, 'Пополнение в кассе' from client_wires where name = '100001' "
      "and wire_type = 'K' returning 1");
    TframePINCardInfo info(db.get());
    info.edCardKey->setText(u"100001"_qs);
    ASSERT_TRUE(info.Find());
    EXPECT_EQ(info.lblMaxSessions->text(), u"1"_qs) << "no parameter: one session";
    EXPECT_EQ(info.lblActiveCount->text(), u"1"_qs);
    EXPECT_EQ(info.gridActive->item(0, 3)->text(), u"74957654321"_qs);
    // The filters start at today: one call of today, and today's top-up in the journal.
    EXPECT_EQ(info.lblCallsCount->text(), u"1"_qs);
    ASSERT_EQ(info.gridJoper->rowCount(), 1);
    EXPECT_EQ(info.gridJoper->item(0, 2)->text(), u"250.50"_qs) << "exact sums";
    EXPECT_EQ(info.gridJoper->item(0, 3)->text(), u"Пополнение в кассе"_qs);

    struct Case
    {
        // Days are counted back from today: 7 and 0 is the last week with today in it.
        int FromDaysAgo, ToDaysAgo;
        bool H323;
        int Rows;
        bool CauseShown;
    };
    // The end day is inside the range; the cause column only when a shown session has one.
    const Case cases[] = {{7, 0, false, 4, true}, {3, 3, false, 1, true}, {7, 0, true, 1, true}, {1, 1, false, 1, false},
                          {30, 20, false, 0, false}};
    // 3..3 is a single day and still finds its call, so the end day counts to its end. Ticking
    // chkH323 cuts the four calls of 7..0 to one.
    for (const Case &c : cases) {
        info.edDoneFrom->setDate(QDate::currentDate().addDays(-c.FromDaysAgo));
        info.edDoneTo->setDate(QDate::currentDate().addDays(-c.ToDaysAgo));
        info.chkH323->setChecked(c.H323);
        info.btnDoneFind->click();
        EXPECT_EQ(info.gridDone->rowCount(), c.Rows) << c.FromDaysAgo << ".." << c.ToDaysAgo << " " << c.H323;
        // The column is judged only for a result with rows. The last case finds nothing and keeps
        // the state of 1..1 before it, hidden, which the check after the loop relies on.
        if (c.Rows > 0) {
            EXPECT_EQ(!info.gridDone->isColumnHidden(6), c.CauseShown) << c.FromDaysAgo << ".." << c.ToDaysAgo;
        }
    }
    EXPECT_TRUE(info.gridDone->isColumnHidden(6)) << "an empty result leaves the column as it was";

    EXPECT_TRUE(info.btnEdit->isEnabled()) << "the administrator may edit PIN cards";
    info.acCopyNumber->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u"100001"_qs);
    info.acCopyPin->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), info.lblPin->text());
    EXPECT_FALSE(info.lblPin->text().isEmpty());

    info.edCardKey->setText(u"nosuch"_qs);
    EXPECT_FALSE(info.Find());
    EXPECT_EQ(BoxTexts().value(BoxTexts().size() - 1), u"Карта не найдена"_qs);
    EXPECT_FALSE(info.btnEdit->isEnabled());
    EXPECT_FALSE(info.acCopyNumber->isEnabled());

    auto operatorDb = bvxtest::makeIdleConn();
    operatorDb->SetUser(QStringLiteral("ivanov"));
    operatorDb->SetPassword(QStringLiteral("Ivanov2026"));
    operatorDb->Connect();
    TframePINCardInfo viewer(operatorDb.get());
    viewer.edCardKey->setText(u"100002"_qs);
    ASSERT_TRUE(viewer.Find());
    EXPECT_FALSE(viewer.btnEdit->isEnabled()) << "no right to PIN cards";
    EXPECT_EQ(viewer.gridJoper->rowCount(), 0) << "another card's account";
    // In this mode the button is hidden, not just disabled; isHidden() tells it without the frame
    // being shown.
    viewer.SetViewMode(pcvmContext);
    EXPECT_TRUE(viewer.btnEdit->isHidden());

    // Brings back the card and the week's range for the pictures: the loop left 30 to 20 days ago
    // and the last search found nothing. The dates are set before Find, which fills the session
    // grid by them.
    info.edCardKey->setText(u"100001"_qs);
    info.edDoneFrom->setDate(QDate::currentDate().addDays(-7));
    info.edDoneTo->setDate(QDate::currentDate());
    info.chkH323->setChecked(false);
    ASSERT_TRUE(info.Find());
    info.resize(760, 640);
    info.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&info, QStringLiteral("prepaid_pin_card_sessions"));
    info.pcPages->setCurrentIndex(0);
    QApplication::processEvents();
    bvxtest::SaveShot(&info, QStringLiteral("prepaid_pin_card_active"));
}

TEST_F(PrepaidScreens, TheCardTellsItsRunAccountAndGroupAndKeepsItsFilters)
{
    const QString wire = QString::fromStdString(Q("select wire_id from client_wires where name = '100001' and wire_type = 'K'"));
    Q("update client_wires set account_id = null where name = '100002' returning 1");
    // A copy, since auto drops the reference, so the former formatter survives the assignment
    // below.
    const auto formatter = TframePINCardInfo::NumberFormatter();
    TframePINCardInfo::NumberFormatter() = DisplayPINCardNumber;
    // The settings live in the test's private home.
    CreateGlobalConfig(QStringLiteral("Brovix/Test"));
    {
        // The inner block ends this frame's life, and with it the frame leaves its dates and page
        // in the settings for the one built after it.
        TframePINCardInfo info(db.get());
        for (const QString &caption : {u"Номер карты"_qs, u"Счет карты"_qs, u"Группа услуг"_qs, u"Длительность действия"_qs})
            EXPECT_EQ(info.Value(caption)->text(), u"--"_qs) << caption.toStdString();
        EXPECT_FALSE(info.btnEdit->isEnabled());
        info.edCardKey->setText(u"100001"_qs);
        ASSERT_TRUE(info.Find());
        struct Shown
        {
            const char16_t *caption, *text;
        };
        // A free card of run 6801: no group, contract or owner; the run gives nominal and validity.
        const Shown shown[] = {{u"Номер карты", u"00-1000-01"},
                               {u"Счет карты", u"PIN 100001"},
                               {u"Владелец счета", u"Общество с ограниченной ответственностью «Ромашка»"},
                               {u"Остаток на счете", u"0.00   RUB"},
                               {u"Номинал", u"Карта 500 руб."},
                               {u"Период", u"Месяц"},
                               {u"Длительность действия", u"6"},
                               {u"Состояние карты", u"Активен"},
                               {u"Тип карты", u"PIN-карта"},
                               {u"Дата активации карты", u"01.12.2026"},
                               {u"Окончание срока действия", u"31.05.2027"},
                               {u"Группа услуг", u"--"},
                               {u"Контракт", u"--"},
                               {u"Владелец карты", u""}};
        for (const Shown &s : shown)
            EXPECT_EQ(info.Value(QString::fromUtf16(s.caption))->text(), QString::fromUtf16(s.text)) << QString::fromUtf16(s.caption).toStdString();
        EXPECT_EQ(info.Value(u"ID карты"_qs)->text(), wire);
        info.acCopyNumber->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), u"00-1000-01"_qs) << "the number as shown";

        // Without an account: empty account values and an empty journal.
        info.edCardKey->setText(u"100002"_qs);
        ASSERT_TRUE(info.Find());
        // Empty text here, not the dashes of a frame without a card: the card was found and has no
        // account.
        for (const QString &caption : {u"Счет карты"_qs, u"Владелец счета"_qs, u"Остаток на счете"_qs})
            EXPECT_EQ(info.Value(caption)->text(), QString()) << caption.toStdString();
        EXPECT_EQ(info.gridJoper->rowCount(), 0);

        // Both filter dates empty: nothing to search.
        SetDateEditValue(info.edDoneFrom, 0);
        // Zero stands for an empty date in these edits. The start was emptied just before; with
        // neither end given the search is refused.
        SetDateEditValue(info.edDoneTo, 0);
        bvxtest::Boxes::seen.clear();
        info.btnDoneFind->click();
        EXPECT_EQ(BoxTexts(), QStringList{u"Нужно указать диапазон дат"_qs});
        // The sessions' end stays empty while its start and the journal's end get dates, so the
        // next frame shows whether an empty date is kept as such.
        info.edDoneFrom->setDate(QDate(2026, 12, 1));
        info.edJoperTo->setDate(QDate(2026, 12, 31));
        info.pcPages->setCurrentIndex(2);
    }
    // The formatter is shared by the frames of the process, and other tests here expect the number
    // as stored.
    TframePINCardInfo::NumberFormatter() = formatter;
    // The next frame starts with the dates and the page the last one left.
    TframePINCardInfo again(db.get());
    EXPECT_EQ(again.edDoneFrom->date(), QDate(2026, 12, 1));
    EXPECT_EQ(DateEditValue(again.edDoneTo), 0);
    EXPECT_EQ(again.edJoperTo->date(), QDate(2026, 12, 31));
    EXPECT_EQ(again.pcPages->currentIndex(), 2);
    FreeGlobalConfig();
}

TEST_F(PrepaidScreens, TheLastTabShowsTheCardsCallStatisticsAndItsEarlierPeriodsShot)
{
    TframePINCardInfo info(db.get());
    for (QLabel *l : info.lblRsInfo)
        EXPECT_EQ(l->text(), u"--"_qs) << "before a search";
    ASSERT_EQ(info.lblRsCaptions.size(), 11);
    EXPECT_EQ(info.lblRsCaptions[0]->text(), u"Последний звонок:"_qs);
    EXPECT_FALSE(info.lblRsCaptions[0]->toolTip().isEmpty());

    info.edCardKey->setText(u"100001"_qs);
    ASSERT_TRUE(info.Find());
    // The demo's dates are those of its load, which may be the day before the test's.
    const QString today = QString::fromStdString(
        Q("select to_char(r.last_call_dt, 'DD.MM.YYYY') from client_wire_rs_info r join client_wires w on w.wire_id = "
          "r.wire_id where w.name = '100001' and w.wire_type = 'K'"));
    // The month's start is derived from the last call and not from today, so the check holds when
    // the month has turned since the demo was loaded.
    const QString monthStart = QString::fromStdString(
        Q("select to_char(date_trunc('month', r.last_call_dt), 'DD.MM.YYYY') from client_wire_rs_info r join client_wires "
          "w on w.wire_id = r.wire_id where w.name = '100001' and w.wire_type = 'K'"));
    // In the order of RsInfoFields(), one text for each of the eleven captions. The dates are
    // built from the server's last_call_dt, the other values are the demo's; the empty tenth entry
    // shows that a found card may have a blank value, which is not the same as the dashes.
    const QStringList shown{today + u" 08:40:00"_qs, u"74951234567"_qs, u"74953334455"_qs, u"1.50"_qs, u"18600"_qs,
                            u"600"_qs, u"2087"_qs, u"52.18"_qs, monthStart + u" 00:00:00"_qs, QString(), u"4"_qs};
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(info.lblRsInfo[i]->text(), shown[i]) << TPinCardRoutines::RsInfoFields()[i].Field.toStdString();
    ASSERT_EQ(info.gridRsInfoDone->rowCount(), 2);
    EXPECT_EQ(Cell(info.gridRsInfoDone, 0, 4), u"31.00"_qs) << "oldest period first, exact sums";
    EXPECT_EQ(Cell(info.gridRsInfoDone, 1, 2), u"9"_qs);
    EXPECT_EQ(Cell(info.gridRsInfoDone, 1, 6), u"74957654321"_qs);

    info.resize(760, 640);
    info.pcPages->setCurrentIndex(3);
    info.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&info, QStringLiteral("prepaid_pin_card_rs_info"));

    // A card the server kept nothing of, and a failed search, show the dashes and no periods.
    info.edCardKey->setText(u"100002"_qs);
    ASSERT_TRUE(info.Find());
    for (QLabel *l : info.lblRsInfo)
        EXPECT_EQ(l->text(), u"--"_qs);
    EXPECT_EQ(info.gridRsInfoDone->rowCount(), 0);
    // The card with values is loaded again first, so that the failed search has something to
    // clear: entry 7 showed 52.18.
    info.edCardKey->setText(u"100001"_qs);
    ASSERT_TRUE(info.Find());
    info.edCardKey->setText(u"nosuch"_qs);
    EXPECT_FALSE(info.Find());
    EXPECT_EQ(info.lblRsInfo[7]->text(), u"--"_qs) << "the previous card's values go with it";
}

TEST_F(PrepaidScreens, AClosedCallOpensTheCodeOfItsCalledNumberReadOnlyShot)
{
    // The longest active telephony code that begins the number.
    struct Case
    {
        const char *Number, *Code;
    };
    // 74957123456 begins with 7, 7495 and 74957, and the longest wins; 74952223344 does not reach
    // 74957 and falls to 7495. A number may be the code itself, as 7 is; a number without a
    // matching code and an empty number both give an empty text.
    const Case cases[] = {{"74957123456", "74957"}, {"74952223344", "7495"}, {"78122345566", "7812"}, {"99912345", ""},
                          {"7", "7"}, {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(TPinCardRoutines::CalledCode(db.get(), QString::fromUtf8(c.Number)), QString::fromUtf8(c.Code)) << c.Number;
    // Ends the code 74957 yesterday, so the same number falls back to the next shorter one; it is
    // opened again below so that the rest works with the full set.
    Q("update phone_codes set end_dt = current_date - 1 where phone_code_id = 4503 returning 1");
    EXPECT_EQ(TPinCardRoutines::CalledCode(db.get(), u"74957123456"_qs), u"7495"_qs) << "a closed code serves no more";
    Q("update phone_codes set end_dt = null where phone_code_id = 4503 returning 1");

    TframePINCardInfo info(db.get());
    // Set before Find, which fills the session grid by it; left at today, the filter would not
    // reach the four calls of the week.
    info.edDoneFrom->setDate(QDate::currentDate().addDays(-7));
    info.edCardKey->setText(u"100001"_qs);
    ASSERT_TRUE(info.Find());
    ASSERT_EQ(info.gridDone->rowCount(), 4);
    EXPECT_FALSE(info.acFindByNumber->isEnabled()) << "no session focused";
    // The action needs a focused session with a called number; this row's 78122345566 leads to the
    // code 7812 by the rule above.
    info.gridDone->setCurrentCell(1, 0);
    ASSERT_EQ(Cell(info.gridDone, 1, 3), u"78122345566"_qs);
    ASSERT_TRUE(info.acFindByNumber->isEnabled());
    bool opened = false;
    // Armed before the trigger, because trigger() returns only after the modal dialog has closed;
    // the checks have to run inside it.
    bvxtest::OnNextModal<TfrmCodeSelector>(false, [&opened](TfrmCodeSelector *d) {
        opened = true;
        EXPECT_EQ(d->SearchText(), u"7812\\"_qs);
        // An ASSERT in a lambda leaves the lambda, not the test. It guards first() below, which
        // needs a list that is not empty.
        ASSERT_EQ(d->tvCodes->findItems(u"7812"_qs, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
        EXPECT_TRUE(d->LookOnly()) << "nothing is taken from it";
        EXPECT_TRUE(d->ZonesVisible());
        d->tvCodes->setCurrentItem(d->tvCodes->findItems(u"7812"_qs, Qt::MatchExactly | Qt::MatchRecursive).first());
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("prepaid_pin_card_code_search"));
    });
    info.acFindByNumber->trigger();
    // Without this flag a dialog that did not open would pass, as its checks would just not run.
    EXPECT_TRUE(opened);

    // An internet session has no destination code to look for.
    info.edCardKey->setText(u"100002"_qs);
    info.edDoneFrom->setDate(QDate::currentDate().addDays(-7));
    ASSERT_TRUE(info.Find());
    ASSERT_EQ(info.gridDone->rowCount(), 1);
    info.gridDone->setCurrentCell(0, 0);
    EXPECT_FALSE(info.acFindByNumber->isEnabled());
}

TEST_F(PrepaidScreens, PinGenerationReportGoesToThePrivateFolderShot)
{
    TfrmPINCodeGenReport dlg;
    dlg.SetConnection(db.get());
    QTemporaryDir logs;
    dlg.Folder = logs.filePath(u"Logs"_qs);
    ASSERT_GE(dlg.grid->rowCount(), 1);
    EXPECT_EQ(dlg.MakeReport(), QString()) << "no run focused: nothing";
    dlg.grid->setCurrentCell(0, 0);
    QString viewerCaption;
    // MakeReport opens the viewer modally and would wait for a user. The timer is set before the
    // call and fires in the viewer's event loop, where it notes the title and closes the window;
    // without a modal TBaseForm the cast gives null and nothing happens.
    QTimer::singleShot(0, [&viewerCaption] {
        if (auto *viewer = qobject_cast<TBaseForm *>(QApplication::activeModalWidget())) {
            viewerCaption = viewer->windowTitle();
            viewer->SetModalResult(mrCancel);
        }
    });
    const QString path = dlg.MakeReport();
    EXPECT_TRUE(viewerCaption.startsWith(u"Отчет о генерации карт (gen"_qs)) << viewerCaption.toStdString();
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(PinGenReportFolder().startsWith(home.path())) << "the user's own data folder, not the program's";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The first two bytes are left out and the rest is taken as 16-bit units, hence the halved
    // size: 202 bytes make 100 units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const std::string pin = Q("select bvx_pincards.clear_pin(w.wire_id) from client_wires w where w.name = '100001'");
    EXPECT_TRUE(text.contains(u"00-1000-01    "_qs + QString::fromStdString(pin))) << text.toStdString();
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("prepaid_pin_gen_report"));
}

TEST_F(PrepaidScreens, BonusTypeDecidesWhatTheCardShows)
{
    struct Case
    {
        const char16_t *Type;
        bool Currency, QtyVisible, ValidityLocked, Services, Delay;
    };
    // "C" is the one type here with a currency, "H" the one whose validity is locked, "R" the one
    // with services and also the one without a delay. An empty type, nothing chosen yet, behaves
    // like "M".
    const Case cases[] = {
        {u"C", true, true, false, false, true}, {u"H", false, true, true, false, true},
        {u"L", false, false, false, false, true}, {u"R", false, false, false, true, false},
        {u"M", false, true, false, false, true}, {u"", false, true, false, false, true},
    };
    for (const Case &c : cases) {
        const TBonusControls b = TBonusControls::For(QString::fromUtf16(c.Type));
        const std::string what = QString::fromUtf16(c.Type).toStdString();
        EXPECT_EQ(b.CurrencyVisible, c.Currency) << what;
        EXPECT_EQ(b.QtyVisible, c.QtyVisible) << what;
        EXPECT_EQ(b.ValidityLocked, c.ValidityLocked) << what;
        EXPECT_EQ(b.ServicesVisible, c.Services) << what;
        EXPECT_EQ(b.DelayVisible, c.Delay) << what;
    }
}

TEST_F(PrepaidScreens, AdsActionWithABonusForItsSubscribersShot)
{
    TframeAdsActions list;
    list.SetConnection(db.get());
    list.edFrom->setDate(QDate(2026, 12, 1));
    list.edTo->setDate(QDate(2026, 12, 31));
    list.Refresh();
    ASSERT_GE(list.grid->rowCount(), 1);
    list.Focus(6801);
    EXPECT_EQ(list.CurrentId(), 6801);
    EXPECT_EQ(list.gridSubscribers->rowCount(), 1);

    TAdsRoutines::TAction a;
    a.TypeId = 6801;
    TfrmAdsActions card(db.get(), a, &list);
    card.edName->setText(u"Подключи друга"_qs);
    card.edBegin->setDate(QDate(2026, 12, 1));
    card.edEnd->setDate(QDate(2027, 3, 31));
    // "H": the validity follows the quantity in months, and comes back when the type changes.
    card.edBonusPeriodQty->setValue(5);
    card.edQty->setText(u"3"_qs);
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"H"_qs));
    EXPECT_EQ(card.edBonusPeriodQty->value(), 3);
    EXPECT_FALSE(card.edBonusPeriodQty->isEnabled());
    EXPECT_EQ(card.cmbBonusPeriod->currentData().toString(), u"MM"_qs);
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"C"_qs));
    EXPECT_EQ(card.edBonusPeriodQty->value(), 5);
    EXPECT_FALSE(card.pnlCurrency->isHidden());
    card.cmbCurrency->setCurrentIndex(card.cmbCurrency->findData(u"RUB"_qs));
    card.edQty->setText(u"150"_qs);
    // The name, dates, bonus and quantity are filled in by now, so the subscribers are what Save
    // misses.
    EXPECT_ANY_THROW(card.Save()) << "no subscribers";
    card.cmbSubServiceType->setCurrentIndex(card.cmbSubServiceType->findData(u"6801"_qs));
    card.btnAddSubscriber->click();
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("prepaid_ads_action_card"));
    const qint64 id = card.Save();
    ASSERT_GT(id, 0);
    card.hide();

    list.Refresh();
    list.Focus(id);
    ASSERT_EQ(list.CurrentId(), id);
    list.GrantBonuses();
    const std::string granted = Q("select count(*) from service_bonuses where ads_action_id = " + std::to_string(id));
    // At least one bonus has to be granted, or the refused delete below would have no reason.
    EXPECT_NE(granted, "0");
    EXPECT_EQ(list.lblStatus->text().toStdString(), "Начислено бонусов: " + granted);
    bvxtest::Boxes::seen.clear();
    // The refusal arrives as an exception, so the count afterwards is what shows that the row
    // stayed.
    EXPECT_ANY_THROW(list.DeleteActions());
    EXPECT_EQ(Q("select count(*) from ads_actions where ads_action_id = " + std::to_string(id)), "1")
        << "an action that granted bonuses stays";
    list.resize(900, 520);
    list.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&list, QStringLiteral("prepaid_ads_actions"));
}

TEST_F(PrepaidScreens, AnActionKeepsTheCustomParametersItsTypeOffersShot)
{
    TAdsRoutines::TAction a;
    a.TypeId = 6801;
    TfrmAdsActions card(db.get(), a);
    card.edName->setText(u"Пополни на 500"_qs);
    card.edBegin->setDate(QDate(2027, 1, 1));
    card.edEnd->setDate(QDate(2027, 1, 31));
    card.edQty->setText(u"2"_qs);
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"H"_qs));
    card.cmbSubServiceType->setCurrentIndex(card.cmbSubServiceType->findData(u"6801"_qs));
    card.btnAddSubscriber->click();
    ASSERT_FALSE(card.pnlCustomParams->isHidden()) << "the type offers parameters";
    ASSERT_EQ(card.cmbParam->count(), 2);
    card.cmbParam->setCurrentIndex(card.cmbParam->findData(u"ADS_MIN_TOPUP"_qs));
    bvxtest::Boxes::seen.clear();
    card.btnAddParam->click();
    EXPECT_EQ(BoxTexts(), QStringList{u"Укажите значение параметра"_qs});
    card.edParamValue->setText(u"400"_qs);
    card.AddParam();
    card.edParamValue->setText(u"500"_qs);
    card.AddParam(); // the undated value is replaced, not doubled
    card.cmbParam->setCurrentIndex(card.cmbParam->findData(u"ADS_PARTNER"_qs));
    card.edParamValue->setText(u"Магазин «Связной»"_qs);
    card.AddParam();
    // Three values were added and two rows remain: 400 and 500 belong to one parameter.
    EXPECT_EQ(card.gridParams->rowCount(), 2);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("prepaid_ads_action_params"));
    const qint64 id = card.Save();
    ASSERT_GT(id, 0);
    const std::string sid = std::to_string(id);
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, '; ' order by param_code) from ads_action_params where "
                "ads_action_id = " + sid),
              "ADS_MIN_TOPUP=500; ADS_PARTNER=Магазин «Связной»");

    // Reopened, the values are there; a type offering none hides the panel and drops them.
    TfrmAdsActions again(db.get(), TAdsRoutines::Action(db.get(), id));
    EXPECT_EQ(again.gridParams->rowCount(), 2);
    // The values go as soon as the type changes, not at Save, and choosing the first type again
    // does not bring them back: the partner has to be entered anew.
    again.cmbType->setCurrentIndex(again.cmbType->findData(u"6802"_qs));
    EXPECT_TRUE(again.pnlCustomParams->isHidden());
    EXPECT_EQ(again.gridParams->rowCount(), 0);
    again.cmbType->setCurrentIndex(again.cmbType->findData(u"6801"_qs));
    again.cmbParam->setCurrentIndex(again.cmbParam->findData(u"ADS_PARTNER"_qs));
    again.edParamValue->setText(u"Салон на Тверской"_qs);
    again.AddParam();
    ASSERT_EQ(again.Save(), id);
    // Save replaces the stored set, so ADS_MIN_TOPUP is gone from the table as well; the same id
    // above means that the action was changed, not added.
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, '; ') from ads_action_params where ads_action_id = " + sid),
              "ADS_PARTNER=Салон на Тверской");
}

TEST_F(PrepaidScreens, CurrencyRatesShot)
{
    TframeCurrRates f;
    f.SetConnection(db.get());
    ASSERT_GE(f.grid->rowCount(), 2);
    EXPECT_EQ(Cell(f.grid, 0, 0).left(3), u"1 ["_qs);
    bool usd = false;
    for (int r = 0; r < f.grid->rowCount(); ++r)
        usd = usd || (Cell(f.grid, r, 0) == u"1 [USD]"_qs && Cell(f.grid, r, 1) == u"90 [RUB]"_qs);
    EXPECT_TRUE(usd);

    // Same currencies are refused and the dialog stays open; then a proper rate is saved.
    bvxtest::OnNextModal<TfrmCurrRate>(true, [](TfrmCurrRate *d) {
        d->cmbFrom->setCurrentText(u"EUR"_qs);
        d->cmbTo->setCurrentText(u"EUR"_qs);
        d->edRate->setText(u"1"_qs);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->cmbTo->setCurrentText(u"RUB"_qs);
        d->edRate->setText(u"101.2345"_qs);
        d->edDate->setDate(QDate(2026, 12, 26));
    });
    f.grid->setCurrentCell(-1, -1);
    f.NewRate();
    EXPECT_TRUE(BoxTexts().join(u'\n').contains(u"Неверно заданы валюты"_qs));
    EXPECT_EQ(Q("select rate from currency_rates where currency_from = 'EUR' and rate_date = '2026-12-26'"), "101.2345");
    EXPECT_EQ(Cell(f.grid, 0, 1), u"101.2345 [RUB]"_qs) << "newest first";
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_currency_rates"));
}

} // namespace

// A gift service ("R") goes to the subscribers of that service: their service type is the
// bonus's, locked while the bonus is one of service units, also for a row taken before.
TEST_F(PrepaidScreens, AGiftServiceActionsSubscribersTakeTheGiftsServiceType)
{
    TAdsRoutines::TAction a;
    a.TypeId = 6801;
    TfrmAdsActions card(db.get(), a);
    card.edName->setText(u"Услуга за подключение"_qs);
    card.edBegin->setDate(QDate(2027, 2, 1));
    card.edEnd->setDate(QDate(2027, 2, 28));
    // A type other than "R" comes first, because with "R" the subscribers' type cannot be chosen:
    // this row is taken as 6801 with group 202.
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"C"_qs));
    ASSERT_TRUE(card.cmbSubServiceType->isEnabled());
    card.cmbSubServiceType->setCurrentIndex(card.cmbSubServiceType->findData(u"6801"_qs));
    card.cmbSubGroup->setCurrentIndex(card.cmbSubGroup->findData(u"202"_qs));
    card.btnAddSubscriber->click();

    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"R"_qs));
    // The gift's service type is carried into the subscribers' box and locked there. The row taken
    // before follows too, from 6801:202 to 6802:202, which shows in the query below.
    card.cmbServiceType->setCurrentIndex(card.cmbServiceType->findData(u"6802"_qs));
    EXPECT_FALSE(card.cmbSubServiceType->isEnabled());
    EXPECT_EQ(card.cmbSubServiceType->currentData().toString(), u"6802"_qs);
    card.cmbSubGroup->setCurrentIndex(0); // no group
    card.btnAddSubscriber->click();
    // The same group again under the gift's type would be a second row of one key: kept once.
    card.cmbSubGroup->setCurrentIndex(card.cmbSubGroup->findData(u"202"_qs));
    card.btnAddSubscriber->click();
    const qint64 id = card.Save();
    ASSERT_GT(id, 0);
    // Three rows were added: 6801:202, 6802 without a group, and 6802:202. The first turns into
    // 6802:202 and meets the third, so two are stored; "nulls first" puts the row without a group
    // ahead.
    EXPECT_EQ(Q("select string_agg(service_type_id || ':' || coalesce(client_group_id::text, '-'), ' ' order by "
                "client_group_id nulls first) from ads_action_subscribers where ads_action_id = " + std::to_string(id)),
              "6802:- 6802:202");

    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"C"_qs));
    EXPECT_TRUE(card.cmbSubServiceType->isEnabled()) << "another bonus lets the type be chosen again";
}
