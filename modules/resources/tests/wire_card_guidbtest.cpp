// The resource card over the demo database: creating many resources from a name list, the
// name and uniqueness checks, a failing or cancelled save that writes nothing, editing.
#include "resources/hardware_scripts_form.h"
#include "resources/wire_card.h"
#include "resources/wire_picker.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "ui/field_editors.h"
#include "ui/message_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>

// GoogleTest finds this printer by argument-dependent lookup in the namespace of QString. It
// therefore stands outside the unnamed namespace below; inside it, failed comparisons would not
// print the text in this readable form.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Opens a connection of its own and drops it on return, so the rows are committed before the
// fixture's two connections are made.
void Seed()
{
    auto c = bvxtest::connectTestDb();
    // The names, dates and masks work together with the tests. Source 321 is in use and 322 is
    // not, with the parameter that hides inactive sources switched on. Of the two subtypes one has
    // a mask and the other has none, above a type that wants digits only. State Z is not an
    // initial one, Y is initial but not enabled. The resource 4951110000 ends on 30 June, one day
    // before the start that new cards get. Type K is the one allowed without a source.
    exec(c.get(), R"(
insert into sources (source_id, name, service_class) values (321, 'АТС Карточная', 'T');
insert into wire_subtypes (wire_subtype_id, wire_type, name, wire_name_mask) values
  (3201, 'P', 'Городской', '^495[0-9]{7}$'), (3202, 'P', 'Любой', null);
update wire_types set wire_name_mask = '^[0-9]+$' where wire_type = 'P';
insert into wire_type_states (state_id, name, is_enable, is_init) values ('Z', 'Списан', 0, 0) on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable, is_init) values ('Y', 'Отключён', 0, 1) on conflict do nothing;
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt) values
  ('4951110000', 321, 'P', 'A', '2026-01-01', '2026-06-30');
update wire_types set can_no_source = 1 where wire_type = 'K';
insert into sources (source_id, name, service_class, is_active) values (322, 'АТС Старая', 'T', 0);
insert into parameter_types (param_code, param_category_id, name, value_type)
select 'hide_unactive_source', param_category_id, 'Скрывать неактивные источники', 'C' from parameter_categories
 where code = 'WIRES' on conflict do nothing;
insert into global_params (param_code, value) values ('hide_unactive_source', '1');
)");
}

class WireCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test saves resources of the same names and periods: it begins from the template
        // and the seed.
        bvxtest::renewTestDatabase();
        Seed();
        // c runs the checks and plays the other operator, db belongs to the card. As they are
        // separate connections, c sees a card's work only after its commit.
        c = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        // Ids of the demo data are not fixed here; the lowest group of the telephone class "T"
        // gives the same group on each run.
        group = std::stoll(scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'"));
    }
    // A card creating resources in the demo group on source 321.
    void Open(TfrmClientWire &Card)
    {
        TClientWireRow preset;
        preset.ServiceGroupId = group;
        preset.SourceId = 321;
        preset.WireType = u"P"_qs;
        // Active, as a session's first card is: a card takes the state the last one saved in
        // the session, and a test before may have saved another.
        preset.StateId = u"A"_qs;
        // One day after the seeded 4951110000 ends. Its name is free from this date on, and a test
        // that wants the clash moves the start back into June or earlier.
        preset.BeginDt = QDate(2026, 7, 1).startOfDay();
        // Set before the card is filled. Answering true lets a save go on; the test of the
        // cancelled rebill replaces this with false.
        Card.OnCheckClosedResources = [](QWidget *) { return true; };
        Card.SetupInsert(db.get(), preset);
    }
    // Where is pasted into the query as it stands, so callers write a complete SQL condition with
    // its quotes.
    std::string Count(const std::string &Where) { return scalar(c.get(), "select count(*) from client_wires where " + Where); }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    qint64 group = 0;
};

TEST_F(WireCard, CreatesEachDistinctNameOnceInSortedOrderWithAnAccountEach)
{
    TfrmClientWire card;
    Open(card);
    EXPECT_EQ(card.cbSource->currentData().toLongLong(), 321);
    EXPECT_EQ(card.cbWireType->currentData().toString(), u"P"_qs);
    // A new resource starts only in an initial state.
    EXPECT_LT(card.cbState->findData(u"Z"_qs), 0);
    // Five lines that come to three names: blanks around a name are cut, the empty line is skipped
    // and the repeated 4951110003 counts once. They are typed out of order so that sorting can be
    // seen.
    card.memNames->setPlainText(u" 4951110003\n\n4951110001\n4951110003\n4951110002 "_qs);
    card.rbAccEach->setChecked(true);
    card.cbCurrency->setCurrentIndex(card.cbCurrency->findData(u"RUB"_qs));
    card.edQtyUnits->setText(u"15"_qs);
    card.edJouRemark->setText(u"партия"_qs);
    bvxtest::SinkGuard sink(IDOK);
    // The message shown on failure is the text of the first box, which usually tells why the save
    // was refused; with no box the text is empty.
    ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    ASSERT_EQ(card.NewWireIds.size(), 3);
    // Sorting by wire_id makes the result show the order of creation. Each resource has its own
    // account with the resource's name as remark and the full credit of 15, not a share of it. The
    // pattern also fits the seeded 4951110000, but the group condition and the join to accounts
    // leave it out.
    EXPECT_EQ(scalar(c.get(), "select string_agg(w.name || '=' || a.remark || '/' || a.balance::int, ',' order by w.wire_id)"
                              " from client_wires w join accounts a on a.account_id = w.account_id"
                              " where w.name like '495111000_' and w.service_group_id = " + std::to_string(group)),
              "4951110001=4951110001/15,4951110002=4951110002/15,4951110003=4951110003/15");
    // The whole batch has one log row: the first name in sorted order, the quantity 3, the account
    // mode and the journal note typed in the card.
    EXPECT_EQ(scalar(c.get(), "select g.start_wire_name || '/' || g.wire_qty || '/' || g.mode_account || '/' || g.note from wire_gen_log g"
                              " join client_wires w on w.gen_log_id = g.gen_id where w.wire_id = "
                                  + std::to_string(card.NewWireIds.first())),
              "4951110001/3/C/партия");
    // The card points at the lowest of the new resources, in sorted order and not in the order
    // typed.
    EXPECT_EQ(card.FirstRecord, card.NewWireIds.first());
}

TEST_F(WireCard, NameChecksOfSubtypeAndType)
{
    TfrmClientWire card;
    Open(card);
    // Turns the exception of CheckWireName into a text, empty when the name passes. StoreControls
    // comes after the subtype is chosen, because it carries the controls' values over to the row;
    // without it the check would still use the subtype of the call before.
    auto message = [&](const QString &Name, qint64 SubType) {
        card.cbWireSubType->setCurrentIndex(card.cbWireSubType->findData(SubType > 0 ? QVariant(SubType) : QVariant()));
        card.StoreControls();
        try {
            card.CheckWireName(Name);
            return QString();
        } catch (const Exception &e) {
            return e.Message();
        }
    };
    // The subtype's mask wins over the type's; a subtype without one leaves the type's.
    EXPECT_EQ(message(u"4951234567"_qs, 3201), QString());
    // "123" would pass the type's mask, which takes any digits, so the refusal can come only from
    // the subtype. The same name passes two lines on... under subtype 3202, which has no mask.
    EXPECT_EQ(message(u"123"_qs, 3201), u"Имя ресурса 123 не удовлетворяет маске названия ^495[0-9]{7}$"_qs);
    EXPECT_EQ(message(u"123"_qs, 3202), QString());
    // The letter breaks the type's mask, and the message quotes that mask: the check has fallen
    // back to the type and not been dropped.
    EXPECT_EQ(message(u"12a"_qs, 3202), u"Имя ресурса 12a не удовлетворяет маске названия ^[0-9]+$"_qs);
}

TEST_F(WireCard, RequiredFieldsKeepTheCardOpen)
{
    // The card reports one missing field at a time, so each step fills in what the last message
    // asked for and removes the next required value. The messages thus also fix the order of the
    // checks: names, state, currency.
    TfrmClientWire card;
    Open(card);
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_FALSE(card.Save());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Укажите названия ресурсов"_qs);
    card.memNames->setPlainText(u"4951110101"_qs);
    card.cbState->setCurrentIndex(-1);
    EXPECT_FALSE(card.Save());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Укажите состояние ресурса"_qs);
    card.cbState->setCurrentIndex(0);
    card.rbAccOne->setChecked(true);
    // The first entry of the list stands for no currency, which is allowed only while no account
    // is to be made.
    card.cbCurrency->setCurrentIndex(0);
    EXPECT_FALSE(card.Save());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Укажите валюту счета"_qs);
    EXPECT_EQ(Count("name = '4951110101'"), "0");

    // A start after the end is asked about; No goes back to the card with nothing saved.
    card.rbAccNone->setChecked(true);
    // 1 June lies before the card's start of 1 July.
    card.edEnd->SetValue(QDate(2026, 6, 1));
    QStringList asked;
    // Takes the place of the guard's answers for this one question, to record it and say No. The
    // handler refers to the local list, so the old one must be put back before that list goes out
    // of scope.
    const TMessageBoxHandler old = SetMessageBoxHandler([&asked](TMessageBoxRequest &r) {
        asked << r.Text;
        return mrNo;
    });
    EXPECT_FALSE(card.Save());
    SetMessageBoxHandler(old);
    EXPECT_EQ(asked, QStringList{u"Дата начала действия больше даты конца действия. Продолжить?"_qs});
    EXPECT_EQ(Count("name = '4951110101'"), "0");
}

TEST_F(WireCard, AQuantityThatIsNoNumberIsRefusedByNameAndADecimalCommaIsTaken)
{
    TfrmClientWire card;
    Open(card);
    card.memNames->setPlainText(u"4951110201"_qs);
    bvxtest::SinkGuard sink(IDOK);
    // The message names the field by its caption and quotes what was typed, and the text stays in
    // the field to be corrected. A silent zero would instead create a resource that payment plans
    // do not count.
    card.edQty->setText(u"abc"_qs);
    EXPECT_FALSE(card.Save());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text,
              u"Поле \"Кол-во ресурсов для учета в планах платежей\": \"abc\" не является числом"_qs);
    EXPECT_EQ(card.edQty->text(), u"abc"_qs);
    EXPECT_EQ(Count("name = '4951110201'"), "0");

    // The comma is read as the decimal sign; the database returns the same number with a point.
    card.edQty->setText(u"2,5"_qs);
    ASSERT_TRUE(card.Save()) << bvxtest::Boxes::seen.last().Text.toStdString();
    EXPECT_EQ(scalar(c.get(), "select wire_qty from client_wires where name = '4951110201'"), "2.5");
}

TEST_F(WireCard, AClashInThePeriodSavesNothingAndKeepsTheNames)
{
    const std::string existing = scalar(c.get(), "select wire_id from client_wires where name = '4951110000'");
    TfrmClientWire card;
    Open(card);
    // From 1 June the new period overlaps the existing one, which runs to 30 June, so 4951110000
    // is taken for that month.
    card.edBegin->SetValue(QDate(2026, 6, 1));
    card.memNames->setPlainText(u"4951110000\n4951110201"_qs);
    bvxtest::SinkGuard sink(IDNO);
    EXPECT_FALSE(card.Save());
    // Only the resource that is in the way is listed. The second name is free, yet it is not
    // created either: the batch is saved as a whole or not at all.
    EXPECT_EQ(card.DupWiresID(), QList<qint64>{std::stoll(existing)});
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(u"Найдены неуникальные ресурсы"_qs));
    EXPECT_EQ(Count("name = '4951110201'"), "0");
    EXPECT_EQ(card.memNames->toPlainText(), u"4951110000\n4951110201"_qs);
    // After the other one's end there is no clash.
    card.edBegin->SetValue(QDate(2026, 7, 1));
    EXPECT_TRUE(card.Save());
    // Both new resources belong to the group. The condition on it leaves out the seeded
    // 4951110000, which has none and would make the count three.
    EXPECT_EQ(Count("name in ('4951110000', '4951110201') and service_group_id is not null"), "2");
}

TEST_F(WireCard, ANameTheDatabaseRefusesIsShownAsTheClashAndNothingIsSaved)
{
    // Another client's number in force until the end of June. The card's own test meets nothing
    // for a resource that is not active; the database's check of the names still sees it.
    const std::string otherGroup = scalar(
        c.get(), "select min(o.service_group_id) from service_groups o join client_contracts oc on oc.contract_id = o.contract_id"
                 " where o.service_class = 'T' and oc.client_id <> (select cc.client_id from service_groups sg"
                 " join client_contracts cc on cc.contract_id = sg.contract_id where sg.service_group_id = "
                     + std::to_string(group) + ")");
    const std::string existing = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                                 " end_dt, service_group_id) values ('4951110700', 321, 'P', 'A',"
                                                 " '2026-01-01', '2026-06-30', " + otherGroup + ") returning wire_id");
    TfrmClientWire card;
    Open(card);
    card.edBegin->SetValue(QDate(2026, 6, 1));
    card.memNames->setPlainText(u"4951110700\n4951110202"_qs);
    // Y is an initial state, so a new resource may start in it, and it is not enabled, so the
    // card's own test lets the name through. The next line makes sure the state was found: an
    // index of -1 would leave the card without one and stop the save earlier.
    card.cbState->setCurrentIndex(card.cbState->findData(u"Y"_qs));
    ASSERT_EQ(card.cbState->currentData().toString(), u"Y"_qs);
    QList<qint64> listed;
    // Yes in the box asks to see the clashes, and the card then passes their ids to this callback.
    // Here they are kept in a list instead of being shown in a window.
    card.OnShowClashes = [&](QWidget *, const QList<qint64> &Ids) { listed = Ids; };
    bvxtest::SinkGuard sink(IDYES);
    EXPECT_FALSE(card.Save());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(u"Найдены неуникальные ресурсы"_qs));
    // The refusal came from the database, yet the user gets the same message and the same list of
    // ids as from the card's own test.
    EXPECT_EQ(listed, QList<qint64>{std::stoll(existing)});
    EXPECT_TRUE(card.NotUniqFound);
    EXPECT_TRUE(card.NewWireIds.isEmpty());
    // The existing row is left out by its id, so neither of the two names was created by the card.
    EXPECT_EQ(Count("name in ('4951110700', '4951110202') and wire_id <> " + existing), "0");
    // Corrected, the card saves.
    card.memNames->setPlainText(u"4951110202"_qs);
    EXPECT_TRUE(card.Save());
    // This leaves Y as the last state saved in the session, the case for which Open presets the
    // state.
    EXPECT_EQ(Count("name = '4951110202' and state_id = 'Y'"), "1");
}

// The demo operator's own login: the card makes the account through the database's routine,
// and the initial credit is the account's start balance in the journal, with the journal note.
TEST_F(WireCard, TheOperatorsOwnLoginMakesTheAccountWithItsCreditInTheJournal)
{
    // Replaces the fixture's connection before a card exists. The new one starts unconnected
    // because login and password have to be set before Connect.
    db = bvxtest::makeIdleConn();
    db->SetUser(QStringLiteral("ivanov"));
    db->SetPassword(QStringLiteral("Ivanov2026"));
    db->Connect();
    TfrmClientWire card;
    Open(card);
    card.memNames->setPlainText(u"4951110701"_qs);
    card.rbAccOne->setChecked(true);
    card.cbCurrency->setCurrentIndex(card.cbCurrency->findData(u"RUB"_qs));
    // With an account of its own, the credit must appear twice: as the balance and as the amount
    // of a journal entry.
    card.edQtyUnits->setText(u"20"_qs);
    card.edJouRemark->setText(u"партия оператора"_qs);
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    // One row ties the whole chain together: resource, account, journal entry and the person who
    // owns the entry. The joins are inner ones, so a missing link would give no row at all. The
    // login was typed in small letters and is stored in capitals, which shows that the entry
    // belongs to the operator and not to the login of the other tests.
    EXPECT_EQ(scalar(c.get(), "select a.balance::text || '/' || j.amount::text || '/' || j.oper_type || '/' || j.remark || '/' "
                              "|| p.user_login from client_wires w join accounts a on a.account_id = w.account_id "
                              "join joper j on j.account_id = a.account_id join personal p on p.personal_id = j.owner "
                              "where w.name = '4951110701'"),
              "20/20/B/партия оператора/IVANOV");
}

TEST_F(WireCard, TheInitialCreditIsStoredExactly)
{
    TfrmClientWire card;
    Open(card);
    card.memNames->setPlainText(u"4951110501"_qs);
    card.rbAccOne->setChecked(true);
    card.cbCurrency->setCurrentIndex(card.cbCurrency->findData(u"RUB"_qs));
    // Sixteen significant digits: passed on as text with the fifteen that are common for a double,
    // the amount would arrive as 12345678901234.6.
    card.edQtyUnits->setText(u"12345678901234.56"_qs);
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    // Both copies of the amount are compared as text, the account's balance and the quantity in
    // the creation log, so that no conversion in the test can hide a lost digit.
    EXPECT_EQ(scalar(c.get(), "select a.balance::text || '/' || g.qty_units::text from client_wires w"
                              " join accounts a on a.account_id = w.account_id join wire_gen_log g on g.gen_id = w.gen_log_id"
                              " where w.name = '4951110501'"),
              "12345678901234.56/12345678901234.56");
    // A negative credit is refused, a text that is no number too.
    TfrmClientWire other;
    Open(other);
    other.memNames->setPlainText(u"4951110502"_qs);
    other.rbAccOne->setChecked(true);
    other.cbCurrency->setCurrentIndex(other.cbCurrency->findData(u"RUB"_qs));
    // The first value is a proper number with a decimal comma and is refused for its sign. The
    // second would be 1000 for a general number parser, but an exponent is not taken as an amount.
    for (const char *typed : {"-0,01", "1e3"}) {
        // Empties the record on each pass, so that the count of one belongs to the value just
        // typed. After the loop the list holds the message for "1e3".
        bvxtest::Boxes::seen.clear();
        other.edQtyUnits->setText(QString::fromLatin1(typed));
        EXPECT_FALSE(other.Save()) << typed;
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << typed;
    }
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"'1e3' is not a valid floating point value"_qs);
    EXPECT_EQ(Count("name = '4951110502'"), "0");
}

TEST_F(WireCard, AnEditKeepsWhatAnotherOperatorChangedMeanwhile)
{
    // Saved with a group but without an end date, so that the other operator has something to
    // close.
    const std::string id = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                           " service_group_id) values ('4951110601', 321, 'P', 'A', '2026-01-01', "
                                               + std::to_string(group) + ") returning wire_id");
    {
        TfrmClientWire card;
        card.OnCheckClosedResources = [](QWidget *) { return true; };
        // The card reads the row here. The update that follows goes through the other connection,
        // so the card still shows the resource as open.
        card.SetupEdit(db.get(), std::stoll(id));
        // Another operator closes the resource while the card is open.
        exec(c.get(), "update client_wires set end_dt = '2026-05-31' where wire_id = " + id);
        card.memRemark->setPlainText(u"телефон в приёмной"_qs);
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    }
    // The card changed the remark only, so the end date it had read, which was empty, must not be
    // written back over 2026-05-31.
    EXPECT_EQ(scalar(c.get(), "select remark || '/' || to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = " + id),
              "телефон в приёмной/2026-05-31");
    {
        // Both change the end: the second save is refused with the changed-record message.
        TfrmClientWire card;
        card.OnCheckClosedResources = [](QWidget *) { return true; };
        card.SetupEdit(db.get(), std::stoll(id));
        // Again after the card has read the row: it knows 2026-05-31, the database now has
        // 2026-04-30, and the user types a third date into the same field.
        exec(c.get(), "update client_wires set end_dt = '2026-04-30' where wire_id = " + id);
        card.edEnd->SetValue(QDate(2026, 12, 31));
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_FALSE(card.Save());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"Запись изменена или удалена другим пользователем"_qs);
        card.reject();
    }
    // The other operator's date stands; the refused save has changed nothing.
    EXPECT_EQ(scalar(c.get(), "select to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = " + id), "2026-04-30");
}

TEST_F(WireCard, ATemplateOfManyNamesIsTestedInChunksUpToTheLastName)
{
    // The clashing name is the last of 250, in the third chunk of the test.
    const std::string clash = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                              " values ('4951119249', 321, 'P', 'A', '2026-01-01') returning wire_id");
    TfrmTemplateInput tpl;
    // The three # signs take the number, padded with zeros: 0 to 249 gives 4951119000 to
    // 4951119249, both ends included.
    tpl.edMask->setText(u"4951119###"_qs);
    tpl.edBegin->setText(u"0"_qs);
    tpl.edEnd->setText(u"249"_qs);
    tpl.Expand();
    ASSERT_EQ(tpl.Strings.size(), 250);
    TfrmClientWire card;
    Open(card);
    card.memNames->setPlainText(tpl.Strings.join(u'\n'));
    bvxtest::SinkGuard sink(IDNO);
    EXPECT_FALSE(card.Save());
    // Found although it is the very last name, so the last, partly filled chunk is tested as well.
    EXPECT_EQ(card.DupWiresID(), QList<qint64>{std::stoll(clash)});
    // The one row is the clashing resource itself; none of the 249 free names was created.
    EXPECT_EQ(Count("name like '4951119%'"), "1");
    // Without the clashing name all 249 are created.
    tpl.edEnd->setText(u"248"_qs);
    // Expand starts the list afresh, so the second run gives 249 names and not 250 plus 249.
    tpl.Expand();
    card.memNames->setPlainText(tpl.Strings.join(u'\n'));
    ASSERT_TRUE(card.Save());
    EXPECT_EQ(card.NewWireIds.size(), 249);
    EXPECT_EQ(Count("name like '4951119%' and service_group_id is not null"), "249");
}

TEST_F(WireCard, AFailingRowOrACancelledRebillWritesNothing)
{
    // The creation log is never compared with a fixed number here, only with this count.
    const std::string logs = scalar(c.get(), "select count(*) from wire_gen_log");
    {
        // A name longer than the column: that row fails, the whole creation goes back.
        TfrmClientWire card;
        Open(card);
        // 300 digits satisfy the type's mask, so the name gets past the card's checks and is
        // refused by the column's length. The good name comes first, so there is work to undo when
        // the second one fails.
        card.memNames->setPlainText(u"4951110301\n"_qs + QString(300, u'7'));
        card.rbAccOne->setChecked(true);
        card.cbCurrency->setCurrentIndex(card.cbCurrency->findData(u"RUB"_qs));
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_FALSE(card.Save());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(u"Ресурсы не созданы"_qs));
        // Ids collected before the failure must go as well: those rows were rolled back, and a
        // caller would otherwise look for resources that do not exist.
        EXPECT_TRUE(card.NewWireIds.isEmpty());
        // Nothing reached the database, and the card can try again.
        auto other = bvxtest::connectTestDb();
        EXPECT_EQ(scalar(other.get(), "select count(*) from client_wires where name = '4951110301'"), "0");
        card.memNames->setPlainText(u"4951110301"_qs);
        EXPECT_TRUE(card.Save());
        EXPECT_EQ(Count("name = '4951110301'"), "1");
        // One log row from the successful second attempt; the failed one left none.
        EXPECT_EQ(scalar(c.get(), "select count(*) - " + logs + " from wire_gen_log"), "1");
    }
    {
        TfrmClientWire card;
        Open(card);
        // Replaces the answer given in Open: false means that the user cancelled, and the save has
        // to stop there.
        card.OnCheckClosedResources = [](QWidget *) { return false; };
        card.memNames->setPlainText(u"4951110302"_qs);
        card.rbAccOne->setChecked(true);
        card.cbCurrency->setCurrentIndex(card.cbCurrency->findData(u"RUB"_qs));
        // Counted just before the save, because the successful attempt in the block above has
        // added an account.
        const std::string accounts = scalar(c.get(), "select count(*) from accounts");
        EXPECT_FALSE(card.Save());
        EXPECT_EQ(card.result(), QDialog::Rejected);
        EXPECT_EQ(Count("name = '4951110302'"), "0");
        EXPECT_EQ(scalar(c.get(), "select count(*) from accounts"), accounts);
        // Still the one row of the block above, so the cancelled creation was not logged.
        EXPECT_EQ(scalar(c.get(), "select count(*) - " + logs + " from wire_gen_log"), "1");
    }
}

TEST_F(WireCard, EditingAResourceWhoseOnlyClashIsItselfSaves)
{
    // The resource is in force without an end, so its own row overlaps the card's period and
    // carries the same name. The uniqueness test must leave out the resource being edited, or no
    // edit could ever be saved.
    const std::string id = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                           " service_group_id) values ('4951110401', 321, 'P', 'A', '2026-01-01', "
                                               + std::to_string(group) + ") returning wire_id");
    TfrmClientWire card;
    card.OnCheckClosedResources = [](QWidget *) { return true; };
    card.SetupEdit(db.get(), std::stoll(id));
    EXPECT_FALSE(card.Inserting());
    card.memRemark->setPlainText(u"изменён"_qs);
    card.edEnd->SetValue(QDate(2026, 12, 31));
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    EXPECT_EQ(scalar(c.get(), "select remark || '/' || to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = " + id),
              "изменён/2026-12-31");
    // Results tells the caller what the save changed: the end date is flagged, the untouched name
    // is not.
    EXPECT_TRUE(card.Results.testFlag(cwrEndDt));
    EXPECT_FALSE(card.Results.testFlag(cwrName));
}

TEST_F(WireCard, FreeRemarkAndDependentsOfAFreeResource)
{
    // No service group is given, which makes this a free resource; the other one will be its
    // dependent.
    const std::string id = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                           " values ('4951110501', 321, 'P', 'A', '2026-01-01') returning wire_id");
    const std::string dep = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('4951110501-09', 321, 'R', 'A', '2026-01-01') returning wire_id");
    // In this table wire_id is the dependent and par_wire_id its parent.
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + id + ")");
    exec(c.get(), "insert into client_wire_params (wire_id, param_code, value) values (" + id + ", 'FREE_WIRE_REMARK', 'склад')");
    TfrmClientWire card;
    card.OnCheckClosedResources = [](QWidget *) { return true; };
    card.SetupEdit(db.get(), std::stoll(id));
    // The remark of a free resource is kept as a parameter row, not in a column of client_wires.
    EXPECT_EQ(card.memFreeRemark->toPlainText(), u"склад"_qs);
    // The free resource offers only its existing dependent, to unlink it.
    EXPECT_EQ(card.DependentCandidates(), QList<qint64>{});
    // Unchecking breaks the link inside the card only; the dependent then turns up among the
    // candidates, so that it can be checked again before the save.
    ASSERT_TRUE(card.CheckDependent(std::stoll(dep), false));
    EXPECT_EQ(card.DependentCandidates(), QList<qint64>{std::stoll(dep)});
    card.memFreeRemark->clear();
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(card.Save()) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.first().Text.toStdString());
    EXPECT_TRUE(card.DepsModified);
    // Clearing the text removes the parameter row altogether instead of leaving one with an empty
    // value.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wire_params where wire_id = " + id), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_deps where par_wire_id = " + id), "0");
}

TEST_F(WireCard, LookupsFollowTheSourceAndTheHiddenSourceRule)
{
    const std::string old = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('4951110801', 322, 'P', 'A', '2026-01-01') returning wire_id");
    {
        // An inactive source is hidden from new resources, but kept for its own resource.
        TfrmClientWire card;
        Open(card);
        // A negative index means that the source is not in the list at all.
        EXPECT_LT(card.cbSource->findData(qint64(322)), 0);
        // Without a source and a class only the types that need no source are offered.
        TfrmClientWire free;
        // An empty row gives neither source nor service group, and the source is cleared once more
        // in case the card chose one by itself.
        free.SetupInsert(db.get(), TClientWireRow());
        free.cbSource->setCurrentIndex(-1);
        // K is the type that the seed allows without a source.
        ASSERT_EQ(free.cbWireType->count(), 1);
        EXPECT_EQ(free.cbWireType->itemData(0).toString(), u"K"_qs);
    }
    TfrmClientWire card;
    card.SetupEdit(db.get(), std::stoll(old));
    // The source is still inactive and the hiding rule is on, but the resource belongs to it. Left
    // out of the list, it would show as empty and could be lost on the next save.
    EXPECT_EQ(card.cbSource->currentData().toLongLong(), 322);
}

TEST_F(WireCard, HiddenForEverIsACheckedBoxWithoutADate)
{
    const std::string id = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                           " values ('4951110901', 321, 'P', 'A', '2026-01-01') returning wire_id");
    {
        TfrmClientWire card;
        card.OnCheckClosedResources = [](QWidget *) { return true; };
        card.SetupEdit(db.get(), std::stoll(id));
        EXPECT_FALSE(card.cbxHiddenUntil->isEnabled()); // no end date yet
        // A resource can be hidden only once it has an end, so setting the date is what enables
        // the box.
        card.edEnd->SetValue(QDate(2026, 8, 31));
        ASSERT_TRUE(card.cbxHiddenUntil->isEnabled());
        card.cbxHiddenUntil->setChecked(true);
        // A checked box with an empty date means "for ever". It must differ from an unchecked box,
        // which also has no date but does not hide the resource.
        card.edHiddenUntil->SetValue(QVariant());
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_TRUE(card.Save());
    }
    // For ever is stored as the last second of the year 9999, so queries can compare dates without
    // a special case.
    EXPECT_EQ(scalar(c.get(), "select to_char(hidden_until, 'YYYY-MM-DD HH24:MI:SS') from client_wires where wire_id = " + id),
              "9999-12-31 23:59:59");
    TfrmClientWire again;
    again.SetupEdit(db.get(), std::stoll(id));
    // Loading turns the far date back into a checked box with an empty field; the user never sees
    // the year 9999.
    EXPECT_TRUE(again.cbxHiddenUntil->isChecked());
    EXPECT_TRUE(again.edHiddenUntil->IsEmpty());
}

TEST_F(WireCard, NewResourcesTakeTheCheckedDependentsOfTheirGroup)
{
    const std::string g = std::to_string(group);
    // Three resources of type R in the card's group. The first has no links, the second will
    // depend on the third, so only the first is left to be offered.
    const std::string cand = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                             " service_group_id) values ('blk-a', 321, 'R', 'A', '2026-01-01', " + g
                                                 + ") returning wire_id");
    const std::string other = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                              " service_group_id) values ('blk-b', 321, 'R', 'A', '2026-01-01', " + g
                                                  + ") returning wire_id");
    // A parent of another resource is no candidate.
    const std::string parent = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                               " service_group_id) values ('blk-p', 321, 'R', 'A', '2026-01-01', " + g
                                                   + ") returning wire_id");
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + other + ", " + parent + ")");
    TfrmClientWire card;
    Open(card);
    card.PageControl->setCurrentWidget(card.tsDependedWires);
    // Same type as the card's (the group's numbers) and parents are left out; a dependent of another too.
    EXPECT_EQ(card.DependentCandidates(), QList<qint64>{std::stoll(cand)});
    // Search mode finds without hiding.
    card.cbDepsMode->setCurrentIndex(1);
    // Typed in capitals against names in small letters, so the search does not depend on case.
    card.edDepsFilter->setText(u"BLK"_qs);
    card.ApplyDepsFilter();
    ASSERT_TRUE(card.vstDeps->currentItem());
    EXPECT_EQ(card.vstDeps->currentItem()->text(0), u"blk-a"_qs);
    // Searching on from blk-a finds nothing more, because the other two names are not in the list.
    EXPECT_FALSE(card.FindDependent(true));
    ASSERT_TRUE(card.CheckDependent(std::stoll(cand), true));
    card.memNames->setPlainText(u"4951111001\n4951111002"_qs);
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(card.Save());
    EXPECT_TRUE(card.DepsModified);
    // The checked resource is linked to both new ones: two rows with the same dependent and two
    // parents.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_deps where wire_id = " + cand), "2");
}

TEST_F(WireCard, CancelUndoesTheUnlinkedParent)
{
    const std::string par = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('4951110601', 321, 'P', 'A', '2026-01-01') returning wire_id");
    const std::string dep = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('4951110601-1', 321, 'R', 'A', '2026-01-01') returning wire_id");
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + par + ")");
    TfrmClientWire card;
    card.SetupEdit(db.get(), std::stoll(dep));
    EXPECT_EQ(card.edWireParent->text(), u"4951110601"_qs);
    // Takes the parent off in the card. The link must still be in the database after reject, so
    // the removal counts only with a save.
    card.btnClearParentClick();
    card.reject();
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_deps where wire_id = " + dep), "1");
}

TEST_F(WireCard, AShownCardTestsTheNamesUnderTheProgressWindow)
{
    TfrmClientWire card;
    Open(card);
    card.show();
    card.memNames->setPlainText(u"4951112001\n4951110000"_qs);
    // 1 March falls within January to June, the period of the seeded 4951110000.
    card.edBegin->SetValue(QDate(2026, 3, 1));
    bvxtest::SinkGuard sink(IDNO);
    EXPECT_FALSE(card.Save());
    // The result must be the same as for a card that was not shown: the clash is found and the
    // free name is not created.
    EXPECT_EQ(card.DupWiresID().size(), 1);
    EXPECT_EQ(Count("name = '4951112001'"), "0");
    card.reject();
}

TEST_F(WireCard, CardShot)
{
    TfrmClientWire card;
    Open(card);
    // These names only fill the field for the picture; the card is rejected without a save.
    card.memNames->setPlainText(u"4951110701\n4951110702\n4951110703"_qs);
    card.show();
    bvxtest::SaveShot(&card, u"wire_card"_qs);
    card.PageControl->setCurrentWidget(card.tsParams);
    bvxtest::SaveShot(&card, u"wire_card_params"_qs);
    card.reject();
}

// A switch of the internet class polled by the device-like script; its answer is the source's
// parameter POLL_MODE.
class WireCardPoll : public WireCard
{
protected:
    void SetUp() override
    {
        // Comes first: it renews the database, which would wipe the rows below, and it opens the
        // connection c that they are inserted through.
        WireCard::SetUp();
        exec(c.get(), R"(
insert into protocols (protocol, name, service_class, wire_types) values ('Y', 'Коммутатор доступа', 'I', 'L');
insert into sources (source_id, name, service_class, source, protocol) values
  (324, 'Коммутатор доступа 1', 'I', 'sw-access-1', 'Y');
insert into parameter_types (param_code, param_category_id, name, value_type)
select 'POLL_MODE', param_category_id, 'Ответ коммутатора', 'C' from parameter_categories where code = 'SYSTEM';
insert into source_params (source_id, param_code, value) values (324, 'POLL_MODE', 'ports');
)");
        // The script's command line holds {POLL_MODE}, filled in from the parameter of that name
        // on the polled source. The script path is built from the source directory, so the test
        // does not depend on the directory it is started from.
        exec(c.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) values ('Y', 'L',"
                      " 'Порты доступа', '" + bvxtest::sourceDir()
                          + "/modules/resources/tests/hardware_scripts_device.sh {POLL_MODE} sw-access-1')");
    }
    // Mode is what the device script is told to answer. It is written to the database before the
    // card is set up, so the poll sees it. It goes into the SQL unquoted by any helper, so pass
    // plain words only.
    void OpenOnSwitch(TfrmClientWire &Card, const char *Mode)
    {
        exec(c.get(), std::string("update source_params set value = '") + Mode
                          + "' where source_id = 324 and param_code = 'POLL_MODE'");
        TClientWireRow preset;
        // The switch belongs to the internet class "I", so the group must be of that class too;
        // the fixture's own group is a telephone one.
        preset.ServiceGroupId =
            std::stoll(scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'I'"));
        preset.SourceId = 324;
        preset.WireType = u"L"_qs;
        Card.OnCheckClosedResources = [](QWidget *) { return true; };
        Card.SetupInsert(db.get(), preset);
    }
};

TEST_F(WireCardPoll, ThePortsPickedAfterAPollAreAppendedToTheNames)
{
    TfrmClientWire card;
    OpenOnSwitch(card, "ports");
    ASSERT_EQ(card.cbSource->currentData().toLongLong(), 324);
    ASSERT_EQ(card.cbWireType->currentData().toString(), u"L"_qs);
    ASSERT_TRUE(card.btnHardw->isEnabled());
    EXPECT_EQ(card.btnHardw->toolTip(), u"Опросить оборудование"_qs);
    // A name typed beforehand shows that the picked ports are added after it and do not replace
    // it.
    card.memNames->setPlainText(u"login-1"_qs);
    bvxtest::OnNextModal<TfrmHardwWiresList>(true, [](TfrmHardwWiresList *P) {
        ASSERT_EQ(P->tvWires->rowCount(), 3);
        // Checked in the reverse of the order in which the names come out: "uplink" is first in
        // the result, so the picker's list decides the order and not the clicks.
        P->SetChecked(u"client 3"_qs, true);
        P->SetChecked(u"uplink"_qs, true);
    });
    card.btnHardw->click();
    EXPECT_EQ(card.memNames->toPlainText(), u"login-1\nuplink\nclient 3"_qs);

    // Nothing picked: the names stay as they are.
    bvxtest::OnNextModal<TfrmHardwWiresList>(false);
    card.btnHardw->click();
    EXPECT_EQ(card.memNames->toPlainText(), u"login-1\nuplink\nclient 3"_qs);
    // Without a type there is nothing to poll.
    card.cbWireType->setCurrentIndex(-1);
    EXPECT_FALSE(card.btnHardw->isEnabled());
    card.reject();
}

TEST_F(WireCardPoll, NameListAfterAPollShot)
{
    TfrmClientWire card;
    OpenOnSwitch(card, "ports");
    card.memNames->setPlainText(u"login-1"_qs);
    // Two of the three ports are picked, so that the picture shows names added below the typed
    // one.
    bvxtest::OnNextModal<TfrmHardwWiresList>(true, [](TfrmHardwWiresList *P) {
        P->SetChecked(u"uplink"_qs, true);
        P->SetChecked(u"client 2"_qs, true);
    });
    card.btnHardw->click();
    card.show();
    bvxtest::SaveShot(&card, u"wire_card_after_poll"_qs);
    card.reject();
}

TEST_F(WireCardPoll, AFailedPollShowsItsReasonAndTheDialogAndAddsNoName)
{
    // The first script ends without giving any names, the second reports an error whose own text
    // must reach the user after the heading.
    const struct {
        const char *mode;
        QString message;
    } cases[] = {
        {"empty", u"Сценарий не вернул никаких результатов"_qs},
        {"error", u"Ошибка выполнения сценария:\r\n\r\nerror: no answer from sw-access-1"_qs},
    };
    for (const auto &k : cases) {
        TfrmClientWire card;
        OpenOnSwitch(card, k.mode);
        card.memNames->setPlainText(u"login-1"_qs);
        bvxtest::SinkGuard sink(IDOK);
        // The poll dialog opens for a correction; cancelling it ends the poll.
        bvxtest::OnNextModal<TfrmHardwScript>(false);
        card.btnHardw->click();
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty()) << k.mode;
        // Only the beginning is compared, so text after the expected message does not matter. The
        // mode goes into the failure output, because both cases run through the same lines.
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(k.message)) << k.mode << ": "
                                                                              << bvxtest::Boxes::seen.first().Text.toStdString();
        // The failed poll must leave the typed name alone and must not add a part of the script's
        // output as a resource name.
        EXPECT_EQ(card.memNames->toPlainText(), u"login-1"_qs) << k.mode;
        card.reject();
    }
}

} // namespace
