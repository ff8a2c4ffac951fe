// Numbering by the numerators: two sessions side by side, masks, resets by period and the copy of
// a numerator, against the server's routines.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <chrono>
#include <string>
#include <thread>

using namespace bvxtest;

namespace {

// Gives each test a numerator 9901 with prefix Н-, counter 0 and mask {#}, then lets the server's
// routines take numbers from it and compares the text they return. Set-up first clears the
// reserved ids 9900 to 9999, so rows left by a run that broke off do not change the counts, and
// tear-down clears them again. The shared connection c prepares rows and reads committed state,
// while the test of two sessions opens connections of its own. There a statement that must wait is
// sent without blocking, watched by Finished and read by TakeResult, in that order.
class Numerators : public ::testing::Test
{
protected:
    // Outside an explicit begin each statement on it commits by itself, so other sessions see its
    // rows at once.
    PGconnPtr c;
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), R"(
delete from numerators where numerator_id between 9900 and 9999;
delete from doc_types where doc_type_id = 9901;
insert into doc_types (doc_type_id, name) values (9901, 'Счет нумераторов');
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, mask)
values (9901, 2, 9901, 'Н-', 0, 'Счета', '{#}');
)");
    }
    // Numerators go before the document type they name. The second condition also takes rows whose
    // id the database chose outside 9900 to 9999, as a committed copy of 9901 would have.
    void TearDown() override
    {
        exec(c.get(), "delete from numerators where numerator_id between 9900 and 9999 or doc_type_id = 9901");
        exec(c.get(), "delete from doc_types where doc_type_id = 9901");
    }
};

// Waits until the connection's sent statement has its result, or the time is out.
bool Finished(PGconn *conn, int ms)
{
    // PQisBusy looks only at input already read, so without PQconsumeInput in each turn the answer
    // would never change. The limit counts the sleeps alone: 300 gives 30 polls of 10 ms, and the
    // real wait is slightly longer.
    for (int waited = 0; waited < ms; waited += 10) {
        PQconsumeInput(conn);
        if (!PQisBusy(conn))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Time out cancels nothing: the statement is still under way on the connection, and its result
    // has to be collected later.
    return false;
}

// Reads until PQgetResult returns null, since libpq takes no new command on the connection before
// that. It blocks while the statement is unfinished, so Finished must have returned true first.
// The first column of the first row is kept; no rows give an empty string, and a server error
// comes back as text, so a comparison with a number fails and shows the message.
std::string TakeResult(PGconn *conn)
{
    std::string value;
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            value = PQgetvalue(r, 0, 0);
        else if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            value = std::string("error: ") + PQresultErrorMessage(r);
        PQclear(r);
    }
    return value;
}

} // namespace

// The sessions trade places: a holds Н-1 while b waits, a rolls back and b gets Н-1, then a waits
// for b's commit and gets Н-2. A number is thus final only when its transaction commits, and the
// lock on the counter row keeps two sessions from seeing the same value.
TEST_F(Numerators, TwoSessionsSideBySideTakeNoGapNoDuplicateAndARollbackGivesTheNumberBack)
{
    // Each side needs its own connection, because a transaction and its row locks belong to one
    // session.
    PGconnPtr a = connectTestDb();
    PGconnPtr b = connectTestDb();
    exec(a.get(), "begin");
    EXPECT_EQ(scalar(a.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-1");

    // The second session waits for the first one's counter row.
    exec(b.get(), "begin");
    // scalar would block here for good: the rollback that frees the row comes later from this same
    // thread. PQsendQuery returns 1 once the statement is sent, and without that there is nothing
    // to wait for.
    ASSERT_EQ(PQsendQuery(b.get(), "select bvx_numerate.next_number(2, 9901)"), 1);
    // The expected outcome is the time-out, so this check costs its full 300 ms on a good run. The
    // 5000 below is only an upper bound, left at the first poll that finds the result.
    EXPECT_FALSE(Finished(b.get(), 300)) << "the second session must wait, not take a number of its own";

    // The first one rolls back: its number goes to the second.
    exec(a.get(), "rollback");
    ASSERT_TRUE(Finished(b.get(), 5000));
    // The rollback put last_value back to 0, so the waiting call counts from 0 and not from the 1
    // it was blocked by.
    EXPECT_EQ(TakeResult(b.get()), "Н-1");

    // Now b's transaction is the open one, still holding Н-1, so a has to wait in its turn.
    exec(a.get(), "begin");
    ASSERT_EQ(PQsendQuery(a.get(), "select bvx_numerate.next_number(2, 9901)"), 1);
    EXPECT_FALSE(Finished(a.get(), 300));
    exec(b.get(), "commit");
    ASSERT_TRUE(Finished(a.get(), 5000));
    // After the commit the call must count from the committed 1; counting from a value read before
    // the wait would give Н-1 twice.
    EXPECT_EQ(TakeResult(a.get()), "Н-2");
    exec(a.get(), "commit");
    EXPECT_EQ(scalar(c.get(), "select last_value from numerators where numerator_id = 9901"), "2");

    // Many numbers from two sessions in turns: every number once, none skipped.
    std::string numbers;
    // Both transactions are over, so each call commits by itself and leaves no lock for the next
    // session to wait on. Even turns go to b and odd ones to a: b takes 3, a takes 4, up to a with
    // 12.
    for (int i = 0; i < 10; ++i) {
        PGconn *s = i % 2 ? a.get() : b.get();
        numbers += scalar(s, "select bvx_numerate.next_number(2, 9901)") + " ";
    }
    EXPECT_EQ(numbers, "Н-3 Н-4 Н-5 Н-6 Н-7 Н-8 Н-9 Н-10 Н-11 Н-12 ");
}

// The table calls format_number with a fixed value and date, so no counter moves and the expected
// text is constant. The last step goes through next_number to show that the stored mask is used as
// well.
TEST_F(Numerators, MasksFormatTheCounterAndTheDate)
{
    // escape is passed on as the routine's fourth argument: with 1 the backslash before # is
    // dropped, with 0 it stays in the number.
    struct Case { const char *mask; long value; int escape; const char *number; };
    // The count of # signs is a least width: 42 under five of them gives 00042, while 12345 under
    // two is not cut. An unknown field or an unclosed brace stays as written. value_of(new_number)
    // yields the last argument, Б-7, and not the counter 3.
    const Case cases[] = {
        {"{#}/{mm}/{yy}", 7, 0, "7/03/24"},
        {"СЧ-{#####}-{mm}", 42, 0, "СЧ-00042-03"},
        {"{##}", 12345, 0, "12345"},
        {"\\#{#}", 5, 1, "#5"},
        {"\\#{#}", 5, 0, "\\#5"},
        {"{#}.{dd}.{yyyy}", 1, 0, "1.09.2024"},
        {"{unknown}-{#}", 3, 0, "{unknown}-3"},
        {"{#", 3, 0, "{#"},
        {"Д{value_of(new_number)}", 3, 0, "ДБ-7"},
    };
    for (const Case &k : cases) {
        // The mask goes into the SQL literal as it is, so a single quote in a new case would have
        // to be doubled.
        const std::string sql = std::string("select bvx_numbering.format_number('") + k.mask + "', " +
                                std::to_string(k.value) + ", '2024-03-09 10:00', " + std::to_string(k.escape) +
                                ", 'Б-7')";
        EXPECT_EQ(scalar(c.get(), sql), k.number) << k.mask;
    }
    // The prefix stands before what the mask gives, so it is emptied to leave the mask's text
    // alone. The counter goes from 0 to 1, padded to 001, and the year is asked of the server
    // because its clock formats the number.
    exec(c.get(), "update numerators set mask = 'С{###}/{yy}', prefix = '' where numerator_id = 9901");
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"),
              "С001/" + scalar(c.get(), "select to_char(localtimestamp, 'YY')"));
}

// The first number of a new period is the reset value itself, 10 and not 11, and counting goes on
// from there. The 57 reached before is kept in numerator_last_values with the bounds of the old
// period.
TEST_F(Numerators, ANewPeriodStartsAtTheResetValueAndKeepsWhatTheOldOneReached)
{
    // Going back from the start of the month lands in the previous month on any day the test runs.
    // On 15 May, updated becomes 28 April, while today less three days would still be May and
    // cause no reset.
    exec(c.get(), "update numerators set last_value = 57, reset_period = 'MM', reset_value = 10, "
                  "updated = date_trunc('month', localtimestamp) - interval '3 days' where numerator_id = 9901");
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-10");
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-11") << "the same period goes on";
    // The fields are joined because scalar returns one value. Run in May, the row must begin on
    // the 1st and end on 30 April at 23:59:59; a boolean joined to text reads true.
    EXPECT_EQ(scalar(c.get(), "select last_value || ' ' || to_char(begin_dt, 'DD') || ' ' || "
                              "(end_dt = date_trunc('month', localtimestamp) - interval '1 second') "
                              "from numerator_last_values where numerator_id = 9901"),
              "57 01 true");
}

TEST_F(Numerators, OnlyTheActiveNumeratorOfAKindNumbersAndABaseNumeratorLendsItsCounter)
{
    // 9902 has the same object type, document type and empty operator as 9901, but is inactive, so
    // its 500 must not show in the next number.
    exec(c.get(), "insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, is_default) "
                  "values (9902, 2, 9901, 'X-', 500, 'Старый', 0)");
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-1");
    // A plain EXPECT_THROW could not check the message, which has to name the numerator already
    // active. No transaction is open, so the refused update leaves the connection usable for the
    // statements below.
    try {
        exec(c.get(), "update numerators set is_default = 1 where numerator_id = 9902");
        ADD_FAILURE() << "two active numerators with one selection";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("Уже активен нумератор \"Счета\" с теми же условиями выбора"), std::string::npos)
            << e.what();
    }
    // Another selection of the same type may be active beside it.
    exec(c.get(), "update numerators set is_default = 1, oper_code = 'Т-9902' where numerator_id = 9902");
    // 9902 becomes inactive again, so from here on it takes part only through its counter.
    exec(c.get(), "update numerators set is_default = 0, oper_code = null where numerator_id = 9902");
    exec(c.get(), "update numerators set base_numerator_id = 9902 where numerator_id = 9901");
    // The number is 500 + 1 from 9902 with the prefix of 9901. The borrower's own last_value keeps
    // the 1 from the first call.
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-501");
    EXPECT_EQ(scalar(c.get(), "select last_value from numerators where numerator_id = 9901"), "1");
}

// The copy is made inside a transaction, as a user would have it before saving: visible there, and
// gone after the rollback. An id that does not exist raises an error instead of giving an empty
// copy.
TEST_F(Numerators, ACopyIsInactiveAndACancelledCopyLeavesNoRow)
{
    exec(c.get(), "update numerators set mask = '{#}/{yy}', reset_period = 'YY' where numerator_id = 9901");
    exec(c.get(), "begin");
    const std::string id = scalar(c.get(), "select l_cpy_numerator(9901)");
    // One null would turn the whole joined text to null, so the document type is coalesced to show
    // a lost value as a dash. The copy must carry mask, period and type, but have is_default 0.
    EXPECT_EQ(scalar(c.get(), "select name || '|' || mask || '|' || reset_period || '|' || is_default || '|' || "
                              "last_value || '|' || coalesce(doc_type_id::text, '-') from numerators where numerator_id = " + id),
              "Копия: Счета|{#}/{yy}|YY|0|0|9901");
    exec(c.get(), "rollback");
    EXPECT_EQ(scalar(c.get(), "select count(*) from numerators where numerator_id = " + id), "0");
    EXPECT_THROW(scalar(c.get(), "select l_cpy_numerator(-5)"), std::exception);
}

// Several numerators of one document type are active, each for its own documents: a document is
// numbered by the most particular one its selection fits (group, operator, client group, client,
// contract, company and requisites, storno), and by the general one when no other fits.
TEST_F(Numerators, EachDocumentIsNumberedByTheMostParticularNumeratorItFits)
{
    // Children are deleted before the rows they name: bills, then contracts, then clients. Lookup
    // rows use on conflict do nothing, since they stay in the database after the test. Each
    // numerator has its own prefix, so the number alone tells which one was chosen.
    exec(c.get(), R"(
delete from bills where bill_id between 9900 and 9999;
delete from client_contracts where contract_id between 9900 and 9999;
delete from clients where client_id between 9900 and 9999;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into bill_groups (bill_group_id, name) values (9901, 'Группа нумераторов') on conflict do nothing;
insert into client_groups (client_group_id, name) values (9901, 'Клиенты нумераторов') on conflict do nothing;
insert into companies (company_id, name) values (9901, 'Филиал нумераторов') on conflict do nothing;
insert into company_info (company_info_id, company_id, code) values (9901, 9901, 'РЕКВ-НУМ') on conflict do nothing;
insert into clients (client_id, code, name, client_group_id) values (9901, 'N-9901', 'Клиент А', 9901),
  (9902, 'N-9902', 'Клиент Б', null), (9903, 'N-9903', 'Клиент В', null), (9904, 'N-9904', 'Клиент Г', null);
insert into client_contracts (contract_id, client_id, ident, begin_dt, company_id, company_info_id) values
  (9901, 9901, 'Д-9901', '2026-01-01', null, null), (9903, 9902, 'Д-9903', '2026-01-01', null, null),
  (9904, 9903, 'Д-9904', '2026-01-01', 9901, 9901), (9905, 9904, 'Д-9905', '2026-01-01', null, null);
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, mask, bill_group_id, oper_code,
                        client_group_id, client_id, company_id, company_info_id, use_default_company, object_subtype)
values (9910, 2, 9901, 'ГР-', 0, 'Группа счетов', '{#}', 9901, null, null, null, null, null, 0, 0),
       (9911, 2, 9901, 'КГ-', 0, 'Группа клиентов', '{#}', null, null, 9901, null, null, null, 0, 0),
       (9912, 2, 9901, 'КГГ-', 0, 'Группа клиентов и счетов', '{#}', 9901, null, 9901, null, null, null, 0, 0),
       (9913, 2, 9901, 'Ф-', 0, 'Филиал', '{#}', null, null, null, null, 9901, 9901, 0, 0),
       (9914, 2, 9901, 'СТ-', 0, 'Сторно', '{#}', null, null, null, null, null, null, 0, 1),
       (9915, 2, 9901, 'ФД-', 0, 'Филиал и по умолчанию', '{#}', null, null, null, 9902, 9901, null, 1, 0),
       (9916, 2, 9901, 'ЗС-', 0, 'Замена сторно', '{#}', null, null, null, null, null, null, 0, 2);
insert into bills (bill_id, client_id, contract_id, doc_type_id, bill_group_id, begin_date, end_date, bill_date,
                   total_sum, currency, is_manual, storno_bill_id)
values (9901, 9901, 9901, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', 10, 'RUB', 1, null),
       (9902, 9901, 9901, 9901, 9901, '2026-11-01', '2026-11-30', '2026-12-01', 10, 'RUB', 1, null),
       (9903, 9903, 9904, 9901, 9901, '2026-11-01', '2026-11-30', '2026-12-01', 10, 'RUB', 1, null),
       (9904, 9902, 9903, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', 10, 'RUB', 1, null),
       (9905, 9903, 9904, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', -10, 'RUB', 1, 9903),
       (9906, 9904, 9905, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', -10, 'RUB', 1, 9901),
       (9907, 9904, 9905, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', 12, 'RUB', 1, null),
       (9908, 9904, 9905, 9901, null, '2026-11-01', '2026-11-30', '2026-12-01', 12, 'RUB', 1, null);
-- 9907 is made in place of 9901, which the storno 9906 cancels; 9908 names 9902, which no storno cancels.
insert into bill_refs (bill_id, ref_bill_id) values (9906, 9901), (9907, 9901), (9908, 9902);
)");
    // The order matters, because the counters run on from case to case: bill 9903 takes Ф-1, so
    // the storno 9905 gets Ф-2. Bill 9902 fits the bill group, the client group and the numerator
    // with both, and the last wins.
    const struct
    {
        int Bill;
        const char *Number, *Why;
    } cases[] = {
        {9901, "КГ-1", "the client's group"},
        {9902, "КГГ-1", "group and bill group: two fields beat one"},
        {9903, "Ф-1", "the contract's company and requisites beat the bill group alone"},
        {9904, "ФД-1", "no company: the client's numerator that also serves the default company"},
        {9905, "Ф-2", "a storno of the company: company and requisites beat the storno numerator"},
        {9906, "СТ-1", "a storno that fits nothing else: the storno numerator before the general one"},
        {9907, "ЗС-1", "a document in place of a cancelled one: the replacement numerator"},
        {9908, "Н-1", "a document naming one no storno cancels: the general numerator"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Why);
        // The procedure returns no number; it stores it in the bill, from where the next line
        // reads it.
        exec(c.get(), "call bvx_numerate.number_bill(" + std::to_string(k.Bill) + ", 9901)");
        EXPECT_EQ(scalar(c.get(), "select bill_number from bills where bill_id = " + std::to_string(k.Bill)), k.Number);
    }
    // The general numerator of the type takes the documents no other fits.
    EXPECT_EQ(scalar(c.get(), "select bvx_numerate.next_number(2, 9901)"), "Н-2");
    // Requisites of another company never fit the numerator's company.
    exec(c.get(), "insert into companies (company_id, name) values (9902, 'Другой филиал нумераторов') on conflict do nothing");
    // 9913 keeps requisites 9901, which belong to company 9901, so moving just the company to 9902
    // must be refused.
    EXPECT_EQ(failure(c.get(), "update numerators set company_id = 9902 where numerator_id = 9913").second,
              "Реквизиты нумератора относятся к другому филиалу");
    // TearDown deletes no bills, contracts or clients, and these bills name the document type it
    // removes, so they have to go here.
    exec(c.get(), "delete from bills where bill_id between 9900 and 9999; "
                  "delete from client_contracts where contract_id between 9900 and 9999; "
                  "delete from clients where client_id between 9900 and 9999");
}
