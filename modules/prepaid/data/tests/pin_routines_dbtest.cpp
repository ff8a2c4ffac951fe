// The prepaid routines over the demo data as the demo staff call them: petrov (administrator,
// every right) and ivanov (operator: tops up cards, reads the rest). Every sum is checked to the
// kopeck, and every refused operation leaves the database as it was.
#include "prepaid/data/ads_routines.h"
#include "prepaid/data/curr_rates_routines.h"
#include "prepaid/data/netting_routines.h"
#include "prepaid/data/pin_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Fixture with three separate sessions on one database. Tests prepare rows through su, call the
// routines as petrov or ivanov, then check the tables through su again. Because su is its own
// session, it sees what a routine has committed and nothing still pending, so a check through it
// also proves the commit.
class Prepaid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test issues, tops up and archives cards of the same demo runs.
        bvxtest::renewTestDatabase();
        // The connections are opened after the renewal, so no session is left over from the
        // database as the previous test changed it.
        su = bvxtest::connectTestDb();
        petrov = Login("petrov", "Petrov2026");
        ivanov = Login("ivanov", "Ivanov2026");
    }
    // GoogleTest calls this even when SetUp failed or an ASSERT ended the test early, so either
    // pointer may still be null here.
    void TearDown() override
    {
        // A test stopped halfway can leave a transaction open, and this rolls it back. What was
        // already committed stays until the next SetUp renews the database.
        for (auto *c : {petrov.get(), ivanov.get()})
            if (c && c->InTransaction())
                c->Rollback();
    }
    // Returns a connected session owned by the caller. It is static and independent of the
    // members, so a test can open a further session of its own. The credentials go through
    // Latin-1, so other characters would not survive.
    static std::unique_ptr<TbvxOraConnection> Login(const char *user, const char *password)
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QString::fromLatin1(user));
        c->SetPassword(QString::fromLatin1(password));
        c->Connect();
        return c;
    }
    // Expected values are read past the routines under test, on the su session. The SQL is sent as
    // given, so callers splice in only literals and ids of their own. NewCard also uses it for
    // inserts that return an id.
    std::string Q(const std::string &sql) { return scalar(su.get(), sql); }
    // Takes the highest id when several cards share a number, and looks only among type 'K'. A
    // card moved to another type is no longer found, so tests that change the type fetch the ids
    // first.
    qint64 Card(const char *name)
    {
        return std::stoll(Q(std::string("select max(wire_id) from client_wires where wire_type = 'K' and name = '") + name + "'"));
    }
    std::string Pin(qint64 wire)
    {
        // The clear PIN is kept encrypted apart from its digest; the owner's routine reads it.
        return Q("select bvx_pincards.clear_pin(" + std::to_string(wire) + ")");
    }
    // The sum is returned as the database prints it, so comparing it with text such as "1234.55"
    // involves no floating-point rounding.
    std::string Balance(qint64 wire)
    {
        return Q("select a.balance from accounts a join client_wires w on w.account_id = a.account_id where w.wire_id = "
                 + std::to_string(wire));
    }
    // A card of the demo's run with a wallet of its own.
    qint64 NewCard(const std::string &name, const std::string &endDt = "null", const std::string &pin = "")
    {
        // The account is created first because the card's row must name it. endDt is pasted into
        // the SQL as it stands: pass null, or a date with its own quotes such as '2026-02-01'.
        const std::string account = Q("insert into accounts (client_id, account_cat, name, currency) select client_id, 'W', "
                                      "'PIN " + name + "', 'RUB' from clients where export_code = 'EX-2001' returning account_id");
        // The card joins run 6801, the demo run whose cards the other tests read, so it also
        // appears among that run's cards for the rest of the test.
        const std::string id = Q("insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, gen_log_id, "
                                 "account_id) values ('" + name + "', 202, 'K', 'A', '2026-01-01', " + endDt + ", 6801, "
                                 + account + ") returning wire_id");
        // With an empty pin no parameter row is written at all, which is how tests get a card
        // without a PIN.
        if (!pin.empty())
            exec(su.get(), "insert into client_wire_params (wire_id, param_code, value) values (" + id
                               + ", 'RAD_USER_PASSWORD_WR', '" + pin + "')");
        return std::stoll(id);
    }

    bvxtest::PGconnPtr su;
    // Separate sessions let a test check that a refused call left its own caller outside a
    // transaction.
    std::unique_ptr<TbvxOraConnection> petrov, ivanov;
};

TEST_F(Prepaid, ACardIsFoundByNumberOrPinAndAValidCardWinsOverClosedOnes)
{
    // Three cards share one number. The valid one is created in the middle, so neither the lowest
    // nor the highest id can give the right answer by accident.
    const qint64 closed = NewCard("555001", "'2026-02-01'", "0000777");
    const qint64 valid = NewCard("555001", "null", "0000888");
    const qint64 closedNewer = NewCard("555001", "'2026-03-01'");
    // The next check would prove nothing if the closed card did not have the higher id, so the
    // test stops here in that case.
    ASSERT_GT(closedNewer, valid);
    EXPECT_EQ(TPinRoutines::FindCard(ivanov.get(), u"555001"_qs, false), valid) << "the valid card, not the newest";
    // The last argument chooses the search: false compares the card number, true the PIN.
    EXPECT_EQ(TPinRoutines::FindCard(ivanov.get(), u"0000777"_qs, true), closed) << "only a closed card has that PIN";
    // A comparison as numbers would treat 777 and 0000777 as equal and return the closed card.
    EXPECT_EQ(TPinRoutines::FindCard(ivanov.get(), u"777"_qs, true), 0) << "leading zeros are part of the PIN";
    // The quotes have to stay part of the number searched for. Zero is the answer for no match,
    // not an exception.
    EXPECT_EQ(TPinRoutines::FindCard(ivanov.get(), u"555001' or '1'='1"_qs, false), 0);
    EXPECT_EQ(TPinRoutines::FindCard(ivanov.get(), u"no such"_qs, false), 0);
}

TEST_F(Prepaid, APinIsShownOnlyWithTheRightAndMaskedAsTheGroupSays)
{
    const qint64 card = Card("100003");
    const QString pin = QString::fromStdString(Pin(card));
    // The length matters below: with four characters shown, a PIN of ten must come out as six
    // asterisks and four digits.
    ASSERT_EQ(pin.size(), 10);
    EXPECT_EQ(TPinRoutines::CardPin(petrov.get(), card), pin);
    // Eight asterisks for a PIN of ten characters: the mask has a fixed length and does not reveal
    // the real one.
    EXPECT_EQ(TPinRoutines::CardPin(ivanov.get(), card), u"********"_qs) << "no right on pincodes: nothing of it";

    // Sets N = 4 for the administrators' group. Before this row existed petrov saw the PIN whole,
    // so a missing parameter means no masking for those who hold the right.
    exec(su.get(), "insert into personal_group_params (personal_group_id, param_code, value) select personal_group_id, "
                   "'pers_gr_pin_card_last_chars', '4' from personal_groups where name = 'Администраторы'");
    EXPECT_EQ(TPinRoutines::CardPin(petrov.get(), card), QString(6, u'*') + pin.right(4));
    // Three characters against N = 4: there is nothing left to mask, and a negative count of
    // asterisks must not arise.
    const qint64 shortPin = NewCard("555002", "null", "123");
    EXPECT_EQ(TPinRoutines::CardPin(petrov.get(), shortPin), u"123"_qs) << "no longer than N: whole";
    // Qt compares a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(TPinRoutines::CardPin(petrov.get(), NewCard("555003")), QString()) << "a card without a PIN";

    // The search shows cards to both, but never their PINs.
    TPinRoutines::TFilter f;
    // Both ends of the range belong to it: 100001 to 100005 gives five cards.
    f.NameFrom = u"100001"_qs;
    f.NameTo = u"100005"_qs;
    const QList<TPinRoutines::TCard> cards = TPinRoutines::Search(ivanov.get(), f);
    ASSERT_EQ(cards.size(), 5);
    // The mask ##-####-## has eight places and the number six digits, so it is filled with zeros
    // on the left: 100001 becomes 00100001 and then 00-1000-01.
    EXPECT_EQ(cards[0].DisplayName, u"00-1000-01"_qs) << "the run's mask";
}

TEST_F(Prepaid, SearchConditionsCombineAndTakeTextAsData)
{
    struct Case
    {
        const char *what;
        TPinRoutines::TFilter filter;
        int count;
    };
    // Fields left unset do not restrict the search, so each filter below tests just the conditions
    // it names.
    TPinRoutines::TFilter currency;
    currency.Currency = u"RUB"_qs;
    // A copy of the currency filter, so this case needs both conditions to hold at once.
    TPinRoutines::TFilter state = currency;
    state.StateId = u"A"_qs;
    TPinRoutines::TFilter range;
    range.NameFrom = u"100002"_qs;
    range.NameTo = u"100004"_qs;
    // Together with endBefore this splits the end dates between 30 and 31 May 2027: all five cards
    // fall on the later side and none on the earlier. It also shows that either bound works
    // without the other.
    TPinRoutines::TFilter endOnlyFrom;
    endOnlyFrom.EndFrom = QDate(2027, 5, 31);
    TPinRoutines::TFilter endBefore;
    endBefore.EndTo = QDate(2027, 5, 30);
    // Taken as a LIKE pattern, a lone % would match any remark that is not null. The expected zero
    // shows that it is compared literally.
    TPinRoutines::TFilter remark;
    remark.AccountRemark = u"%"_qs;
    TPinRoutines::TFilter quote;
    quote.NameFrom = u"1' or '1'='1"_qs;
    quote.NameTo = u"1"_qs;
    const Case cases[] = {
        {"a currency alone", currency, 5}, {"and a letter state", state, 5},    {"a number range", range, 3},
        {"only a start of the end dates", endOnlyFrom, 5}, {"ends before", endBefore, 0},
        {"a % in the remark is a character", remark, 0}, {"a quote in a number", quote, 0},
    };
    // EXPECT lets the loop go on after a failure, and the label tells which filter gave the wrong
    // count.
    for (const Case &c : cases)
        EXPECT_EQ(TPinRoutines::Search(ivanov.get(), c.filter).size(), c.count) << c.what;
    EXPECT_TRUE(TPinRoutines::TFilter().IsEmpty());
    EXPECT_FALSE(currency.IsEmpty());
}

TEST_F(Prepaid, ChangingCardsSetsOnlyWhatIsGivenAndRefusesClashesWhole)
{
    // Fetched before any type is changed, since Card stops finding a card once it is no longer of
    // type 'K'.
    const QList<qint64> ids{Card("100001"), Card("100002")};
    // A snapshot of the fields the change must not touch. The coalesce is needed because a null
    // group would turn the whole concatenation to null and drop that card from the snapshot.
    const std::string before = Q("select string_agg(state_id || coalesce(service_group_id::text, '-') || account_id, ',' "
                                 "order by wire_id) from client_wires where wire_id in (" + std::to_string(ids[0]) + ","
                                 + std::to_string(ids[1]) + ")");
    // An unset field in TChange means leave it alone. Only the end date is given here.
    TPinRoutines::TChange end;
    end.EndDt = QDate(2027, 12, 31);
    EXPECT_EQ(TPinRoutines::ChangeCards(petrov.get(), ids, end), 2);
    EXPECT_EQ(Q("select string_agg(distinct to_char(end_dt, 'YYYY-MM-DD'), ',') from client_wires where wire_id in ("
                + std::to_string(ids[0]) + "," + std::to_string(ids[1]) + ")"),
              "2027-12-31");
    EXPECT_EQ(Q("select string_agg(state_id || coalesce(service_group_id::text, '-') || account_id, ',' order by wire_id) "
                "from client_wires where wire_id in (" + std::to_string(ids[0]) + "," + std::to_string(ids[1]) + ")"),
              before)
        << "nothing else moved";

    // A second PIN type where 100001 is taken: moving both there is refused, neither moves.
    exec(su.get(), "insert into wire_types (wire_type, name, can_gen_pincode) values ('Q', 'PIN-карта 2', 1)");
    // The same number may exist once per type, so this insert succeeds beside the 'K' card, and
    // moving that card to 'Q' would then clash.
    exec(su.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt) values ('100001', 202, 'Q', 'A', "
                   "'2026-01-01')");
    TPinRoutines::TChange type;
    type.WireType = u"Q"_qs;
    EXPECT_ANY_THROW(TPinRoutines::ChangeCards(petrov.get(), ids, type));
    // The routine must close its transaction itself before the exception reaches the caller.
    // Otherwise the session's next call would run inside the failed one.
    EXPECT_FALSE(petrov->InTransaction());
    // The single row is the one inserted above. 100002 had no clash of its own, so a count of 2
    // would mean the change was applied card by card.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_type = 'Q'"), "1");
    // The other card alone may go; uniqueness was never switched off for anybody.
    EXPECT_EQ(TPinRoutines::ChangeCards(petrov.get(), {ids[1]}, type), 1);

    // The cards are already in state 'A', so the refusals below come from the id or the missing
    // right and not from the value.
    TPinRoutines::TChange state;
    state.StateId = u"A"_qs;
    // 'Q' is excluded as well, because its can_gen_pincode flag makes it a PIN type, whose cards
    // may be changed.
    const qint64 notACard = std::stoll(Q("select min(wire_id) from client_wires where wire_type <> 'K' and wire_type <> 'Q'"));
    EXPECT_ANY_THROW(TPinRoutines::ChangeCards(petrov.get(), {ids[0], notACard}, state)) << "not a PIN card";
    EXPECT_ANY_THROW(TPinRoutines::ChangeCards(ivanov.get(), {ids[0]}, state)) << "no edit right";
}

TEST_F(Prepaid, CardsWithMoneyOnThemAreNotDeleted)
{
    const qint64 used = NewCard("555010", "null", "1111");
    const qint64 unused = NewCard("555011", "null", "2222");
    // A journal row on the card's account is enough to block the deletion. No top-up through the
    // routine is needed.
    exec(su.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id) select account_id, 10, 'I', 0 "
                   "from client_wires where wire_id = " + std::to_string(used));
    // The deletable card stands first, so a routine deleting one by one would already have removed
    // it when it met the used one.
    EXPECT_ANY_THROW(TPinRoutines::DeleteCards(petrov.get(), {unused, used}));
    EXPECT_EQ(Q("select count(*) from client_wires where name in ('555010', '555011')"), "2") << "all or nothing";
    EXPECT_EQ(TPinRoutines::DeleteCards(petrov.get(), {unused}), 1);
    // The parameter row that held the PIN has to go together with its card.
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id = " + std::to_string(unused)), "0");
    EXPECT_ANY_THROW(TPinRoutines::DeleteCards(ivanov.get(), {used})) << "no delete right";
}

TEST_F(Prepaid, TopUpIsExactAndEveryCardGetsItsResult)
{
    const qint64 a = Card("100004"), b = Card("100005");
    // An output of TopUp: true when the whole batch was booked. The returned list holds one result
    // per card, in the order of the ids passed.
    bool booked = false;
    TPinRoutines::TTopUp t;
    // The sum travels as text so that kopecks are never rounded through a binary fraction.
    t.Sum = u"1234.56"_qs;
    t.Currency = u"RUB"_qs;
    t.OperDt = QDateTime(QDate(2026, 12, 20), QTime(14, 30));
    // The surrounding spaces are trimmed before booking: the journal check below expects the bare
    // word.
    t.Reason = u"  Акция  "_qs;
    QList<TPinRoutines::TTopUpResult> r = TPinRoutines::TopUp(ivanov.get(), {a, b}, t, booked);
    ASSERT_TRUE(booked);
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[0].Ok && r[1].Ok);
    EXPECT_EQ(r[0].WireId, a);
    EXPECT_EQ(Balance(a), "1234.56");
    EXPECT_EQ(Q("select oper_type || oper_subtype || ' ' || remark || ' ' || to_char(oper_dt, 'HH24:MI') from joper "
                "where wire_id = " + std::to_string(a)),
              "Ir Акция 14:30")
        << "the journal keeps the time";

    // Without a payment type a negative sum is allowed and is booked as type 'O'. 1234.56 - 0.01
    // leaves 1234.55, and the journal then reads "IO".
    t.Sum = u"-0.01"_qs;
    r = TPinRoutines::TopUp(ivanov.get(), {a}, t, booked);
    ASSERT_TRUE(booked);
    EXPECT_EQ(Balance(a), "1234.55");
    EXPECT_EQ(Q("select string_agg(oper_type, '' order by joper_id) from joper where wire_id = " + std::to_string(a)), "IO");

    // One card of the wrong currency: nothing is booked, and each card says what happened.
    const qint64 usd = NewCard("555020");
    // NewCard opens its wallets in RUB, so the account is switched by hand to get a card the batch
    // cannot accept.
    exec(su.get(), "update accounts set currency = 'USD' where account_id = (select account_id from client_wires where "
                   "wire_id = " + std::to_string(usd) + ")");
    t.Sum = u"100"_qs;
    // A card that does not fit is reported through booked and the messages, without an exception.
    // The caller must therefore test booked and not rely on a catch.
    r = TPinRoutines::TopUp(ivanov.get(), {a, usd}, t, booked);
    EXPECT_FALSE(booked);
    EXPECT_FALSE(ivanov->InTransaction());
    ASSERT_EQ(r.size(), 2);
    // Card a is faultless, yet its result is not Ok either: its message says nothing was credited,
    // while the message of the other card names the currency at fault.
    EXPECT_FALSE(r[0].Ok);
    EXPECT_FALSE(r[1].Ok);
    EXPECT_TRUE(r[1].Message.contains(u"USD"_qs)) << r[1].Message.toStdString();
    EXPECT_TRUE(r[0].Message.contains(u"Не зачислено"_qs)) << r[0].Message.toStdString();
    EXPECT_EQ(Balance(a), "1234.55");

    // Input that is wrong for the batch as a whole throws, unlike the currency case above. A
    // reason of spaces alone counts as empty after trimming.
    TPinRoutines::TTopUp bad = t;
    bad.Reason = u"  "_qs;
    EXPECT_ANY_THROW(TPinRoutines::TopUp(ivanov.get(), {a}, bad, booked)) << "a reason is required";
    bad = t;
    bad.Sum = u"0"_qs;
    EXPECT_ANY_THROW(TPinRoutines::TopUp(ivanov.get(), {a}, bad, booked));
}

TEST_F(Prepaid, TopUpAsPaymentsBooksOneDocumentPerCardWithoutTheTime)
{
    const qint64 a = Card("100001"), b = Card("100002");
    // Any existing payment type will do. Setting it in the request is what makes TopUp create
    // payment documents.
    const std::string payType = Q("select min(payment_type) from payment_types");
    bool booked = false;
    TPinRoutines::TTopUp t;
    t.Sum = u"500.10"_qs;
    t.Currency = u"RUB"_qs;
    t.OperDt = QDateTime(QDate(2026, 12, 21), QTime(9, 15));
    t.Reason = u"Продажа карт"_qs;
    t.PaymentType = QString::fromStdString(payType);
    const QList<TPinRoutines::TTopUpResult> r = TPinRoutines::TopUp(petrov.get(), {a, b}, t, booked);
    // The first card's message is printed on failure. The isEmpty check keeps the output itself
    // from reading past an empty list.
    ASSERT_TRUE(booked) << (r.isEmpty() ? std::string() : r[0].Message.toStdString());
    // Two cards give two documents, and the 09:15 of the request is cut to midnight, whereas a
    // top-up without a payment type keeps its time.
    EXPECT_EQ(Q("select count(*) || ' ' || min(payment_dt)::text from payment_docs where account_id in (select account_id "
                "from client_wires where wire_id in (" + std::to_string(a) + "," + std::to_string(b) + "))"),
              "2 2026-12-21 00:00:00");
    t.Sum = u"-5"_qs;
    EXPECT_ANY_THROW(TPinRoutines::TopUp(petrov.get(), {a}, t, booked)) << "a payment needs a positive sum";
}

TEST_F(Prepaid, TheRunsCardsWithPinsOnlyForThoseGrantedThem)
{
    const QList<TPinGenRun> runs = TPinRoutines::GenRuns(petrov.get());
    ASSERT_FALSE(runs.isEmpty());
    // Fixes the order as well: run 6801 must come first in the list.
    EXPECT_EQ(runs[0].GenId, 6801);
    EXPECT_EQ(runs[0].CardNumberFmt, u"##-####-##"_qs);
    const QList<TPinCardLine> cards = TPinRoutines::RunCards(petrov.get(), 6801);
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0].Name, u"100001"_qs);
    // The list gives PINs in clear, so it is compared with what the database routine decrypts for
    // the same card.
    EXPECT_EQ(cards[0].PinCode.toStdString(), Pin(Card("100001")));
    // Without the right the whole list is refused. CardPin, by contrast, answers the same operator
    // with asterisks.
    EXPECT_ANY_THROW(TPinRoutines::RunCards(ivanov.get(), 6801));
}

TEST_F(Prepaid, AnActionIsSavedWholeAndGrantsItsBonusOnce)
{
    TAdsRoutines::TAction a;
    a.Name = u"Подарок к Новому году"_qs;
    a.TypeId = 6802;
    a.BeginDt = QDate(2026, 12, 15);
    a.EndDt = QDate(2027, 1, 15);
    a.BonusType = u"L"_qs;
    a.BonusQty = u"25"_qs;
    a.BonusPeriod = u"MM"_qs;
    a.BonusPeriodQty = 2;
    // The two rows overlap on purpose: one names group 202, the other has 0, which stands for no
    // group. A service matching both must still get one bonus.
    a.Subscribers = {{6801, 202, {}, {}}, {6801, 0, {}, {}}};

    struct Refusal
    {
        const char *what;
        TAdsRoutines::TAction action;
    };
    // Each entry starts as a copy of the valid action and gets one defect below, so the refusal
    // can have no other cause.
    Refusal refusals[] = {{"no subscribers", a}, {"ends before it begins", a}, {"bonus type of another action type", a}};
    refusals[0].action.Subscribers.clear();
    refusals[1].action.EndDt = QDate(2026, 12, 1);
    refusals[2].action.BonusType = u"H"_qs;
    // Compared after each refusal, to show that no half-saved action remains.
    const std::string count = Q("select count(*) from ads_actions");
    for (const Refusal &r : refusals) {
        EXPECT_ANY_THROW(TAdsRoutines::Save(petrov.get(), r.action)) << r.what;
        EXPECT_EQ(Q("select count(*) from ads_actions"), count) << r.what;
    }
    EXPECT_ANY_THROW(TAdsRoutines::Save(ivanov.get(), a)) << "operators only read actions";

    const qint64 id = TAdsRoutines::Save(petrov.get(), a);
    TAdsRoutines::TAction saved = TAdsRoutines::Action(ivanov.get(), id);
    EXPECT_EQ(saved.Name, a.Name);
    EXPECT_EQ(saved.BeginDt, a.BeginDt);
    EXPECT_EQ(saved.EndDt, a.EndDt);
    EXPECT_EQ(saved.BonusQty, u"1"_qs) << "a discount is one unit whatever was typed";
    EXPECT_EQ(saved.Subscribers.size(), 2);

    // Listed for a period it overlaps, though it began before it.
    bool listed = false;
    // The action runs from 15 December to 15 January and the period asked for is January, so the
    // two share the first half of the month.
    for (const TAdsRoutines::TAction &x : TAdsRoutines::Actions(ivanov.get(), QDate(2027, 1, 1), QDate(2027, 1, 31)))
        listed = listed || x.Id == id;
    EXPECT_TRUE(listed);

    EXPECT_ANY_THROW(TAdsRoutines::GrantBonuses(petrov.get(), id, QDateTime(QDate(2027, 2, 1), QTime(0, 0))))
        << "not running that day";
    // The moment passed in is both the day checked against the action's dates and the start of the
    // bonus period.
    const qint64 granted = TAdsRoutines::GrantBonuses(petrov.get(), id, QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    EXPECT_EQ(std::to_string(granted), Q("select count(distinct s.service_id) from services s where s.service_type_id = 6801"))
        << "the row without a group takes in every subscriber";
    EXPECT_GT(granted, 0);
    // At 18:00 on the end date the call is still accepted, so the end is compared as a whole day
    // and not as its midnight.
    EXPECT_EQ(TAdsRoutines::GrantBonuses(petrov.get(), id, QDateTime(QDate(2027, 1, 15), QTime(18, 0))), 0)
        << "still running on its last day, and each service gets the bonus once";
    // Two months from 2026-12-20 10:00 give 2027-02-20 10:00. A second grant on 15 January would
    // have added another date, and the distinct query would no longer yield this one value.
    EXPECT_EQ(Q("select distinct to_char(expire_dt, 'YYYY-MM-DD HH24:MI') from service_bonuses where ads_action_id = "
                + std::to_string(id)),
              "2027-02-20 10:00");
    EXPECT_EQ(TAdsRoutines::Bonuses(ivanov.get(), id).size(), granted);

    EXPECT_ANY_THROW(TAdsRoutines::Delete(petrov.get(), {id})) << "it granted bonuses";
    a.Subscribers = {{6801, 0, {}, {}}};
    // a.Id was never set, so this saves a second action. Having granted nothing, it can be deleted
    // where the first could not.
    const qint64 other = TAdsRoutines::Save(petrov.get(), a);
    EXPECT_EQ(TAdsRoutines::Delete(petrov.get(), {other}), 1);
}

TEST_F(Prepaid, NettingBalanceIsExactAndSavedAsOneUnit)
{
    const qint64 client = std::stoll(Q("select client_id from clients where export_code = 'EX-2029'"));
    const qint64 account = TNettingRoutines::FindAccount(ivanov.get(), client, u"RUB"_qs);
    ASSERT_GT(account, 0);
    // The upper bound is exclusive, so a bill dated during 31 December would count whatever its
    // time.
    const QString billsA = QString::fromStdString(
        Q("select coalesce(sum(b.total_sum), 0) from bills b join client_contracts cc on cc.contract_id = b.contract_id "
          "where cc.client_id = " + std::to_string(client) + " and b.bill_date >= '2026-01-01' and b.bill_date < '2027-01-01'"));
    TNettingRoutines::TSummary s = TNettingRoutines::Summary(ivanov.get(), account, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // The closing balance is start - BillsA + BillsB + PaymentsA - PaymentsB + Corrections. With
    // these figures that is 19455.25 less BillsA.
    EXPECT_EQ(s.Start, u"15000.00"_qs);
    EXPECT_EQ(s.BillsB, u"8075.75"_qs);
    EXPECT_EQ(s.PaymentsA, u"2500.00"_qs);
    EXPECT_EQ(s.PaymentsB, u"6000.10"_qs);
    EXPECT_EQ(s.Corrections, u"-120.40"_qs);
    EXPECT_EQ(s.BillsA, billsA);
    // The expected end is worked out in PostgreSQL's exact numeric type, so both sides are
    // compared as exact decimals.
    const std::string end = Q("select (15000.00 - " + billsA.toStdString() + " + 8075.75 + 2500.00 - 6000.10 - 120.40)::text");
    EXPECT_EQ(s.End.toStdString(), end);
    // The second half starts where the first ended.
    const TNettingRoutines::TSummary h1 = TNettingRoutines::Summary(ivanov.get(), account, QDate(2026, 1, 1), QDate(2026, 6, 30));
    const TNettingRoutines::TSummary h2 = TNettingRoutines::Summary(ivanov.get(), account, QDate(2026, 7, 1), QDate(2026, 12, 31));
    EXPECT_EQ(h1.End, h2.Start);
    EXPECT_EQ(h2.End.toStdString(), end);
    EXPECT_EQ(TNettingRoutines::BillsB(ivanov.get(), account, QDate(2026, 9, 30), QDate(2026, 9, 30)).size(), 1)
        << "a bill is in the period of its last day";

    // A failing row saves nothing, not even the new start balance.
    TNettingRoutines::TPayment bad{0, u"A"_qs, QDate(2026, 5, 1), QString(), QString(), false};
    EXPECT_ANY_THROW(TNettingRoutines::Save(petrov.get(), client, 0, u"RUB"_qs, QDate(2026, 1, 1), u"1.00"_qs, {}, {bad}));
    // The rejected call also carried a start balance of 1.00. Reading 15000.00 here shows that it
    // was rolled back together with the payment.
    EXPECT_EQ(TNettingRoutines::Summary(ivanov.get(), account, QDate(2026, 1, 1), QDate(2026, 1, 1)).Start, u"15000.00"_qs);
    EXPECT_ANY_THROW(TNettingRoutines::Save(ivanov.get(), client, 0, u"RUB"_qs, QDate(2026, 1, 1), u"1.00"_qs, {}, {}))
        << "operators only read the netting";

    // A client without an account in the currency gets one at saving; an unsaved deleted row leaves no trace.
    TNettingRoutines::TPayment p{0, u"B"_qs, QDate(2026, 12, 1), u"0.10"_qs, u"Сверка"_qs, false};
    // The id is 0 and the last field marks the row as deleted: it was never stored, so there is
    // nothing to delete and nothing to book.
    TNettingRoutines::TPayment dropped{0, u"A"_qs, QDate(2026, 12, 1), u"99"_qs, QString(), true};
    // Account 0 asks Save to find or create the account for the currency. The id it used is
    // returned.
    const qint64 usd = TNettingRoutines::Save(petrov.get(), client, 0, u"USD"_qs, QDate(2026, 1, 1), u"0.20"_qs, {}, {p, dropped});
    EXPECT_EQ(TNettingRoutines::FindAccount(ivanov.get(), client, u"USD"_qs), usd);
    EXPECT_NE(usd, account);
    // 0.20 - 0.10 = 0.10, as payments of side B are subtracted. Had the dropped 99 been booked for
    // side A, the end would be 99.10.
    EXPECT_EQ(TNettingRoutines::Summary(ivanov.get(), usd, QDate(2026, 1, 1), QDate(2026, 12, 31)).End, u"0.10"_qs);
}

TEST_F(Prepaid, RatesAreDatedPairsThatConversionsFollow)
{
    // The second argument of Save is the rate being replaced. An empty one means that a new rate
    // is added.
    const TCurrRatesRoutines::TRate none;
    struct Refusal
    {
        const char *what;
        TCurrRatesRoutines::TRate rate;
    };
    // The demo data already holds a USD to RUB rate for 2026-01-01, which is what the last case
    // runs into.
    const Refusal refusals[] = {
        {"same currencies", {u"USD"_qs, u"USD"_qs, QDate(2026, 12, 25), u"1"_qs, {}}},
        {"no currencies", {{}, {}, QDate(2026, 12, 25), u"1"_qs, {}}},
        {"zero rate", {u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 25), u"0"_qs, {}}},
        {"negative rate", {u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 25), u"-2"_qs, {}}},
        {"a rate already set for the pair and day", {u"USD"_qs, u"RUB"_qs, QDate(2026, 1, 1), u"91"_qs, {}}},
    };
    for (const Refusal &r : refusals)
        EXPECT_ANY_THROW(TCurrRatesRoutines::Save(petrov.get(), none, r.rate)) << r.what;
    EXPECT_ANY_THROW(TCurrRatesRoutines::Save(ivanov.get(), none, {u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 25), u"1"_qs, {}}));

    const TCurrRatesRoutines::TRate usd{u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 25), u"92.1234"_qs, {}};
    TCurrRatesRoutines::Save(petrov.get(), none, usd);
    // A null QDate leaves that end of the period open.
    const QList<TCurrRatesRoutines::TRate> list = TCurrRatesRoutines::Rates(ivanov.get(), QDate(2026, 12, 1), QDate());
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list[0].Rate, u"92.1234"_qs) << "newest first, exact";
    EXPECT_FALSE(list[0].UserName.isEmpty()) << "the session's staff member, not a value sent";
    // The extra two are rates dated before 1 December, which the first query cut off.
    EXPECT_EQ(TCurrRatesRoutines::Rates(ivanov.get(), QDate(), QDate()).size(), list.size() + 2);

    // A rate holds from its date until the next one: on the 24th the earlier 90 still applies, on
    // the 25th the new rate does. Results carry ten decimals.
    EXPECT_EQ(TCurrRatesRoutines::PairRate(ivanov.get(), u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 24)), u"90.0000000000"_qs);
    EXPECT_EQ(TCurrRatesRoutines::PairRate(ivanov.get(), u"USD"_qs, u"RUB"_qs, QDate(2026, 12, 25)), u"92.1234000000"_qs);
    EXPECT_EQ(TCurrRatesRoutines::PairRate(ivanov.get(), u"RUB"_qs, u"EUR"_qs, QDate(2026, 12, 1)), u"0.0100000000"_qs)
        << "the inverse pair";
    // No direct pair is needed: 90 roubles per dollar times 0.01 euro per rouble gives 0.9.
    EXPECT_EQ(TCurrRatesRoutines::PairRate(ivanov.get(), u"USD"_qs, u"EUR"_qs, QDate(2026, 12, 1)), u"0.9000000000"_qs)
        << "across roubles";
    // Before the first known date the result is empty, not zero, so a caller can tell a missing
    // rate from a number.
    EXPECT_EQ(TCurrRatesRoutines::PairRate(ivanov.get(), u"USD"_qs, u"RUB"_qs, QDate(2025, 12, 31)), QString());

    // The old rate identifies the row and the new one gives its contents. An empty old rate here
    // would run into the refusal of a second rate for the pair and day.
    TCurrRatesRoutines::TRate changed = usd;
    changed.Rate = u"93"_qs;
    TCurrRatesRoutines::Save(petrov.get(), usd, changed);
    EXPECT_EQ(Q("select rate from currency_rates where currency_from = 'USD' and rate_date = '2026-12-25'"), "93");
    TCurrRatesRoutines::Delete(petrov.get(), changed);
    EXPECT_EQ(Q("select count(*) from currency_rates where rate_date = '2026-12-25'"), "0");
}

} // namespace

TEST_F(Prepaid, TheArchiveTakesCardsWithTheirParametersWholeAndOnlyWithTheDeleteRight)
{
    // One card with a PIN and one without, to cover both a filled and an empty parameter list in
    // the archive.
    const qint64 a = NewCard("555030", "null", "0012345"), b = NewCard("555031");
    const std::string ids = std::to_string(a) + "," + std::to_string(b);
    EXPECT_ANY_THROW(TPinRoutines::ArchiveCards(ivanov.get(), {a, b})) << "the operator may not take cards out";
    EXPECT_FALSE(ivanov->InTransaction());
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (" + ids + ")"), "2");
    // The offset gives an id that belongs to no card. The valid card listed before it has to stay
    // too, and the empty archive below confirms that.
    EXPECT_ANY_THROW(TPinRoutines::ArchiveCards(petrov.get(), {a, Card("100001") + 1000000})) << "not a card: none goes";
    EXPECT_EQ(Q("select count(*) from client_wires_arc"), "0");

    EXPECT_EQ(TPinRoutines::ArchiveCards(petrov.get(), {a, b}), 2);
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (" + ids + ")"), "0");
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id in (" + ids + ")"), "0");
    // One entry per card: number, type, count of parameters, and the word digest if the stored
    // value equals the PIN's digest. The card without parameters yields null there, shown as a
    // dash.
    EXPECT_EQ(Q("select string_agg(name || ':' || (card ->> 'wire_type') || ':' || jsonb_array_length(params) || ':' || "
                "coalesce(case when params -> 0 ->> 'value' = bvx_pincards.pin_digest('0012345') then 'digest' "
                "else params -> 0 ->> 'value' end, '-'), ' ' order by name) from client_wires_arc"),
              "555030:K:1:digest 555031:K:0:-")
        << "the card and its PIN's digest kept as they were (the clear PIN never goes to the archive)";
    EXPECT_EQ(Q("select count(*) from accounts where account_id in (select account_id from client_wires_arc) "),
              "2")
        << "the accounts stay";
}

TEST_F(Prepaid, AnActionsParametersAreOnlyThoseOfItsTypeValuedAndNotOverlapping)
{
    TAdsRoutines::TAction a;
    a.Name = u"Пополнение с бонусом"_qs;
    a.TypeId = 6801;
    a.BeginDt = QDate(2027, 2, 1);
    a.EndDt = QDate(2027, 2, 28);
    a.BonusType = u"H"_qs;
    a.BonusQty = u"1"_qs;
    a.Subscribers = {{6801, 0, {}, {}}};
    // The same code may appear twice if the dates do not meet: the first value ends on 14 February
    // and the second starts on the 15th with no end.
    a.Params = QList<TAdsRoutines::TParam>{{u"ADS_MIN_TOPUP"_qs, {}, u"300"_qs, QDate(2027, 2, 1), QDate(2027, 2, 14)},
                                           {u"ADS_MIN_TOPUP"_qs, {}, u"500"_qs, QDate(2027, 2, 15), {}}};
    const qint64 id = TAdsRoutines::Save(petrov.get(), a);
    ASSERT_GT(id, 0);
    const std::string sid = std::to_string(id);
    // Kept as a query so that it can be run again after each attempt. A dash stands for an open
    // date.
    const std::string stored = "select string_agg(value || '@' || coalesce(to_char(begin_date, 'YYYY-MM-DD'), '-') || "
                               "'..' || coalesce(to_char(end_date, 'YYYY-MM-DD'), '-'), ' ' order by begin_date) from ads_action_params "
                               "where ads_action_id = " + sid;
    EXPECT_EQ(Q(stored), "300@2027-02-01..2027-02-14 500@2027-02-15..-");
    // Params is optional: an unset one means not given, which differs from an empty list. Checked
    // before it is dereferenced below.
    ASSERT_TRUE(TAdsRoutines::Action(petrov.get(), id).Params);
    EXPECT_EQ(TAdsRoutines::Action(petrov.get(), id).Params->size(), 2);

    // With the id set, Save changes the existing action instead of adding another.
    a.Id = id;
    struct Refusal
    {
        const char *what;
        TAdsRoutines::TParam param;
    };
    // Each is appended to the two valid parameters. The last has no dates at all, so it covers all
    // time and collides with both ADS_MIN_TOPUP rows.
    const Refusal refusals[] = {
        {"a code the type does not offer", {u"RAD_USER_PASSWORD_WR"_qs, {}, u"1"_qs, {}, {}}},
        {"no value", {u"ADS_PARTNER"_qs, {}, u"  "_qs, {}, {}}},
        {"ends before it begins", {u"ADS_PARTNER"_qs, {}, u"x"_qs, QDate(2027, 2, 10), QDate(2027, 2, 1)}},
        {"overlaps the undated one", {u"ADS_MIN_TOPUP"_qs, {}, u"700"_qs, {}, {}}},
    };
    for (const Refusal &r : refusals) {
        TAdsRoutines::TAction bad = a;
        bad.Params->append(r.param);
        EXPECT_ANY_THROW(TAdsRoutines::Save(petrov.get(), bad)) << r.what;
        EXPECT_EQ(Q(stored), "300@2027-02-01..2027-02-14 500@2027-02-15..-") << r.what << ": nothing changed";
    }
    // Without the edit right on actions, nothing is saved.
    TAdsRoutines::TAction other = a;
    // An empty list counts as given, so this is a real attempt to change the parameters.
    other.Params = QList<TAdsRoutines::TParam>{};
    EXPECT_ANY_THROW(TAdsRoutines::Save(ivanov.get(), other));
    // Saved without parameters given, the action keeps them.
    a.Params.reset();
    a.Name = u"Пополнение с бонусом (февраль)"_qs;
    TAdsRoutines::Save(petrov.get(), a);
    EXPECT_EQ(Q(stored), "300@2027-02-01..2027-02-14 500@2027-02-15..-");
}

TEST_F(Prepaid, ABonusYearIsTheYearOfTheTaskSchedules)
{
    // The one set of period codes: a year is "YYYY" for bonuses as for task schedules.
    const QList<QPair<QString, QString>> units = TAdsRoutines::PeriodUnits(ivanov.get());
    EXPECT_TRUE(units.contains(qMakePair(u"YYYY"_qs, u"Год"_qs)));
    EXPECT_FALSE(units.contains(qMakePair(u"ANY"_qs, u"Без периода"_qs))) << "a bonus always lasts some periods";
    // The schedule table does include ANY. The routine leaves it out for bonuses, as checked
    // above.
    EXPECT_EQ(Q("select string_agg(period, ',' order by period) from win_srv_queue_periods"), "ANY,DD,MM,Q,W,YYYY");
    // Codes known to both tables must agree in name and step. "is distinct from" also catches a
    // step that is null on one side, where <> would give null and hide the difference.
    EXPECT_EQ(Q("select count(*) from win_srv_queue_periods w join ads_period_units a on a.code = w.period "
                "where a.name <> w.name or a.step is distinct from w.step"),
              "0");

    TAdsRoutines::TAction a;
    a.Name = u"Год в подарок"_qs;
    a.TypeId = 6802;
    a.BeginDt = QDate(2026, 12, 1);
    a.EndDt = QDate(2026, 12, 31);
    a.BonusType = u"L"_qs;
    a.BonusQty = u"10"_qs;
    a.BonusPeriod = u"YYYY"_qs;
    a.BonusPeriodQty = 1;
    a.Subscribers = {{6801, 0, {}, {}}};
    const qint64 id = TAdsRoutines::Save(petrov.get(), a);
    ASSERT_GT(TAdsRoutines::GrantBonuses(petrov.get(), id, QDateTime(QDate(2026, 12, 20), QTime(10, 0))), 0);
    // One period of YYYY is one calendar year: 2026-12-20 10:00 becomes 2027-12-20 10:00.
    EXPECT_EQ(Q("select distinct to_char(expire_dt, 'YYYY-MM-DD HH24:MI') from service_bonuses where ads_action_id = "
                + std::to_string(id)),
              "2027-12-20 10:00");
    // Id 0 makes this a new action, so the earlier one and its granted bonuses play no part in the
    // refusal.
    a.Id = 0;
    a.BonusPeriod = u"YY"_qs;
    EXPECT_ANY_THROW(TAdsRoutines::Save(petrov.get(), a)) << "the old year code is no code any more";
}

// The references behind the action card are kept by the staff after their rights: a new action
// type with a new bonus unit type allowed for it is offered by the card; a renamed code keeps its
// bonus types; without the right to add, nothing is added.
TEST_F(Prepaid, ActionTypesAndBonusUnitTypesAreKeptAfterTheirRights)
{
    // Runs plain SQL with no parameters on a staff session, so the rights of that user apply. A
    // refusal comes back as an exception.
    auto run = [](TbvxOraConnection *c, const QString &sql) { c->Execute(sql, QVariantList{}, {}); };
    // The four statements form one unit, and the type and the bonus unit come before the row that
    // links them. The commit is needed before su can read the new type's id.
    petrov->StartTransaction();
    run(petrov.get(), u"insert into ads_action_types (name, code) values ('Новоселье', 'NEWHOME')"_qs);
    run(petrov.get(), u"insert into bonus_types (bonus_type, name) values ('B', 'Баллы')"_qs);
    run(petrov.get(), u"insert into ads_action_types_bonus_types (action_code, bonus_type) "
                      "values ('NEWHOME', 'B'), ('NEWHOME', 'M')"_qs);
    // The link rows refer to the type by its code, so the rename has to reach them as well.
    // Otherwise the type would lose both bonus types.
    run(petrov.get(), u"update ads_action_types set code = 'HOME' where code = 'NEWHOME'"_qs);
    petrov->Commit();
    const qint64 type = std::stoll(Q("select ads_action_type_id from ads_action_types where code = 'HOME'"));
    const auto offered = TAdsRoutines::BonusTypes(petrov.get(), type);
    ASSERT_EQ(offered.size(), 2) << "the renamed code kept its bonus types";
    EXPECT_EQ(offered[0], qMakePair(u"B"_qs, u"Баллы"_qs));
    EXPECT_EQ(offered[1].first, u"M"_qs);
    bool listed = false;
    // The second item of each pair is the text shown to the user: the name followed by the code in
    // brackets.
    for (const auto &t : TAdsRoutines::ActionTypes(petrov.get()))
        listed = listed || t.second == u"Новоселье      (HOME)"_qs;
    EXPECT_TRUE(listed);

    // Withdraws the right to add action types. The row is set for ivanov's group, so it would
    // affect its other members too.
    exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                   "select p.personal_group_id, o.obj_id, 'C', 0 from personal p, app_sec_objects o "
                   "where lower(p.user_login) = 'ivanov' and o.obj_code = 'ads_action_types' and o.application_id is null");
    // Logging in afresh after the rights row was added keeps the check independent of whether an
    // open session notices the change. This session is local, so TearDown does not look after it.
    auto refused = Login("ivanov", "Ivanov2026");
    EXPECT_ANY_THROW(run(refused.get(), u"insert into ads_action_types (name, code) values ('Чужой', 'ALIEN')"_qs));
    EXPECT_EQ(Q("select count(*) from ads_action_types where code = 'ALIEN'"), "0");
}
