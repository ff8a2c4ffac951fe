// Over the demo database: the renewal of a contract, offered only where the installation's
// procedure exists and committed once with the contract it made; the resource periods with or
// without a time of day as the setting says; the second try ("Обработать") on marked contracts.
#include "client_search_fixture.h"
#include "contracts/contracts_list.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/marked_contracts.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "containers/fields.h"
#include "ui/data_form.h"

#include "shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTreeView>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs on a connection taken for this call and not on dm's, so it does not see what dm's open
// transaction has written. Tests that hold such a transaction read through db->Select instead.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

// Works outside dm's transaction in the same way: db->Rollback does not take these changes back,
// so a test that puts rows in here removes them with a second call at its end.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), Sql);
}

// The installation's renewal: a copy of each listed contract under the new number and dates.
const char kRenewProcedure[] = R"(
create or replace procedure ix31_renew_contracts()
language plpgsql
as $$
declare
  r record;
  v_new bigint;
begin
  for r in select * from i031_renew_cntr_params loop
    insert into client_contracts (client_id, ident, begin_dt, contract_state_id, contract_type_id, oper_code)
    select client_id, r.ident, r.begin_dt, contract_state_id, contract_type_id, oper_code
      from client_contracts where contract_id = r.contract_id
    returning contract_id into v_new;
    update i031_renew_cntr_params set new_contract_id = v_new where contract_id = r.contract_id;
  end loop;
end
$$)";

// Base of the tests below. They drive the program's own dm connection and look at the result from
// outside through Q, which is what tells a committed contract from a pending one.
class ContractRenewal : public bvxtest::DemoDatabaseTest
{
protected:
    // RenewParamsEditor is static and would answer for the next test too, so it is cleared first.
    // The drop says "if exists" because tests that create no procedure also end here.
    void TearDown() override
    {
        TContractRoutines::RenewParamsEditor = {};
        DemoDatabaseTest::TearDown();
        Sql("drop procedure if exists ix31_renew_contracts()");
    }
    // The procedure changed after the connect: the program asks the database again.
    void Recheck() { dm->DBMetainfo()->Reset(u"IX31_RENEW_CONTRACTS"_qs); }
    // Loads the one row whose key is the contract member into dm's own client_contracts container.
    // std::stoll throws on text without a number, so the demo table must hold at least one
    // contract.
    TbuDataContainer *Contracts()
    {
        TbuDataContainer *c = dm->Database()->FindContainer(u"client_contracts"_qs);
        c->SQLCheckUpByFK(c->FieldByName(u"contract_id"_qs), QVariant(qint64(std::stoll(contract))));
        return c;
    }
    // Takes the record at index 0, so Contracts() must have loaded a row before this is called.
    TRecordList One(TbuDataContainer *C)
    {
        TRecordList l;
        l.append(C->Records()->At(0));
        return l;
    }
    // Fills the editor's record and posts it, as OK does.
    static void AnswerWith(const QString &Ident)
    {
        // Ident is captured by value because AnswerWith returns long before Renew calls the
        // editor. Returning true stands for OK; the cancelling editor in a later test returns
        // false.
        TContractRoutines::RenewParamsEditor = [Ident](QWidget *, TbuDataContainer *P) {
            P->FieldByName(u"ident"_qs)->SetAsString(P->UserNewRecord(), Ident);
            P->UserPost();
            return true;
        };
    }
    // Evaluated while the fixture object is constructed, which is before SetUp, so every test gets
    // its own reading of the smallest contract id.
    std::string contract = Q("select min(contract_id) from client_contracts");
};

TEST_F(ContractRenewal, WithoutTheProcedureNothingIsOffered)
{
    EXPECT_FALSE(TContractRoutines::RenewVisible());
    TbuDataContainer *c = Contracts();
    ASSERT_GT(c->Records()->RecordCount(), 0);
    EXPECT_FALSE(TContractRoutines::AllowRenew(c, One(c)));
    // Starts at -1 so that the 0 expected below shows that Renew wrote the result even when it
    // refused.
    qint64 made = -1;
    EXPECT_FALSE(TContractRoutines::Renew(c, One(c), made));
    EXPECT_EQ(made, 0);
    TframeContracts frame;
    frame.Init();
    EXPECT_FALSE(frame.acRenewContract->isVisible());
    frame.Done();
}

TEST_F(ContractRenewal, TheProcedureMakesTheNewContractInOneCommit)
{
    Sql(kRenewProcedure);
    Recheck();
    ASSERT_TRUE(TContractRoutines::RenewVisible());
    TbuDataContainer *c = Contracts();
    EXPECT_TRUE(TContractRoutines::AllowRenew(c, One(c)));
    EXPECT_FALSE(TContractRoutines::AllowRenew(c, {})) << "exactly one contract";
    {
        // The inner block destroys this frame before the renewals start.
        TframeContracts frame;
        frame.Init();
        EXPECT_TRUE(frame.acRenewContract->isVisible());
        frame.Done();
    }
    TbuDBConnection *db = dm->DBConnection();

    // Cancel: nothing written, no transaction left open.
    TContractRoutines::RenewParamsEditor = [](QWidget *, TbuDataContainer *P) {
        P->UserCancel();
        return false;
    };
    qint64 made = -1;
    EXPECT_FALSE(TContractRoutines::Renew(c, One(c), made));
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(db->InTransaction());

    AnswerWith(u"ПЕР-2027/1"_qs);
    ASSERT_TRUE(TContractRoutines::Renew(c, One(c), made));
    EXPECT_GT(made, 0);
    // Checked after success as well as after Cancel: in both cases Renew must end the transaction
    // it opened.
    EXPECT_FALSE(db->InTransaction());
    // Q reads over another connection, so finding the row also proves the commit. The number
    // itself contains a slash: for client 5 both sides would read "ПЕР-2027/1/5".
    EXPECT_EQ(Q("select ident || '/' || client_id from client_contracts where contract_id = " + std::to_string(made)),
              "ПЕР-2027/1/" + Q("select client_id from client_contracts where contract_id = " + contract));
}

TEST_F(ContractRenewal, AProcedureThatMakesNothingIsNoSuccess)
{
    // The body does nothing, so new_contract_id stays unfilled in the parameters row. Renew must
    // throw on that, leave made at 0 and close its transaction.
    Sql("create or replace procedure ix31_renew_contracts() language plpgsql as $$ begin null; end $$");
    Recheck();
    TbuDataContainer *c = Contracts();
    AnswerWith(u"ПЕР-НИЧЕГО"_qs);
    qint64 made = -1;
    EXPECT_ANY_THROW(TContractRoutines::Renew(c, One(c), made));
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_EQ(Q("select count(*) from client_contracts where ident = 'ПЕР-НИЧЕГО'"), "0");
}

// The setting of resource periods turns the begin and end fields into date-time fields and back.
TEST_F(ContractRenewal, ResourcePeriodsFollowTheUseTimeSetting)
{
    // Gives the four field types as one text, with "-" for an absent container or field and "?"
    // for another type, so a failed comparison shows which of the four is wrong.
    auto types = [this] {
        QStringList t;
        for (auto [container, field] : {std::pair{"client_wires", "begin_dt"}, {"client_wires", "end_dt"},
                                        {"client_wire_params", "begin_date"}, {"client_wire_params", "end_date"}}) {
            TbuDataContainer *c = dm->Database()->FindContainer(QString::fromLatin1(container));
            TbuField *f = c ? c->FindField(QString::fromLatin1(field)) : nullptr;
            t << (!f ? u"-"_qs : f->DataType() == ftuDateTime ? u"datetime"_qs : f->DataType() == ftuDate ? u"date"_qs : u"?"_qs);
        }
        return t.join(u',');
    };
    // Connected without the setting: dates.
    EXPECT_EQ(types(), u"date,date,date,date"_qs);
    struct Case
    {
        const char *Value;
        const char *Types;
    };
    // The order 1, 0, 1 covers switching on, off and on again, and leaves the setting on for the
    // reconnect check after the loop.
    for (const Case k : {Case{"1", "datetime,datetime,datetime,datetime"}, Case{"0", "date,date,date,date"},
                         Case{"1", "datetime,datetime,datetime,datetime"}}) {
        SCOPED_TRACE(k.Value);
        // Deleting before inserting keeps one row for the code. The row has to be written before
        // the parameters are reset, and the reset has to come before CheckUseTime, which sets the
        // field types by the value.
        Sql(std::string("delete from global_params where param_code = 'FIND_BY_WIRE_TIME';"
                        "insert into global_params (param_code, value) values ('FIND_BY_WIRE_TIME', '") + k.Value + "')");
        TbvxGlobalParams::Reset();
        TClientWireRoutines::CheckUseTime();
        EXPECT_EQ(types(), QString::fromLatin1(k.Types));
    }
    // A reconnect applies it too.
    dm->AfterConnect();
    EXPECT_EQ(types(), u"datetime,datetime,datetime,datetime"_qs);
    // Removes the setting and applies its absence, because this test itself expects plain dates
    // when it starts.
    Sql("delete from global_params where param_code = 'FIND_BY_WIRE_TIME'");
    TbvxGlobalParams::Reset();
    TClientWireRoutines::CheckUseTime();
}

// "Обработать": the selected marked contracts are tried again in the caller's transaction; a
// contract that now gets its number loses its mark, one whose problem stays keeps it.
TEST_F(ContractRenewal, ProcessingMarkedContractsTriesThemAgain)
{
    TbuDBConnection *db = dm->DBConnection();
    // The largest id stands for the second contract, so the demo data needs at least two; with
    // one, both marks would fall on the same contract.
    const std::string other = Q("select max(contract_id) from client_contracts");
    // The last value 41 with the prefix "Н-" makes the next number "Н-42", which is expected
    // further down.
    Sql("delete from numerators where obj_type = 1;"
        "insert into numerators (numerator_id, obj_type, prefix, last_value) values (9395, 1, 'Н-', 41)");
    db->StartTransaction();
    // Two marks with different causes: 3 is picked up by the cctpNumeration call and 5 by the
    // cctpBeginDt call, so each run below handles one contract.
    db->Execute(QString::fromStdString("insert into client_contracts_temp (contract_id, cause, error) values (" + contract +
                                       ", 3, 'Нет нумератора договоров'), (" + other + ", 5, 'дата')"),
                QVariantList{}, {});
    // The second contract's date problem stays: its start moves before its client's.
    db->Execute(QString::fromStdString("update client_contracts set begin_dt = (select begin_dt - interval '1 day' from "
                                       "clients where client_id = client_contracts.client_id) where contract_id = " + other),
                QVariantList{}, {});
    QString message;
    bool processOffered = false;
    QList<qint64> unresolved;
    // Stands in for the user at the dialog: selects all rows, ticks the option, answers OK and
    // closes. The unresolved ids are read after Close, while the message is read before anything
    // is processed.
    ClientContractsTempShowHook() = [&](TswDataForm *Form) {
        auto *f = static_cast<TframeClientContractsTemp *>(Form->Frame());
        f->Open();
        f->Refresh();
        message = f->lbMsg->text();
        // The form is not shown here, so isVisible would be false in any case; isVisibleTo asks
        // whether the box would appear within its frame.
        processOffered = f->chbProcess->isVisibleTo(f) && f->chbProcess->isEnabled();
        f->vstData->SelectAll(false);
        f->chbProcess->setChecked(true);
        f->SetModalResult(mrOk);
        f->Close();
        unresolved = f->UnresolvedIds();
        return int(mrOk);
    };
    struct TUnhook
    {
        // Clears the hook on every way out of the test, since its lambda refers to local variables
        // of this function.
        ~TUnhook() { ClientContractsTempShowHook() = {}; }
    } unhook;
    EXPECT_TRUE(ShowClientContractsTemp(nullptr, cctvmProblem, cctaProcessProblem, cctpNumeration));
    EXPECT_TRUE(processOffered);
    EXPECT_TRUE(message.contains(u"выбрав опцию \"Обработать\""_qs)) << message.toStdString();
    EXPECT_TRUE(unresolved.isEmpty());
    EXPECT_TRUE(db->InTransaction()) << "the caller commits";
    // Read through db because the new number is not committed yet; Q would still return the old
    // one.
    EXPECT_EQ(db->Select(QString::fromStdString("select ident from client_contracts where contract_id = " + contract),
                         QVariantList{})
                  .toString(),
              u"Н-42"_qs);
    EXPECT_EQ(db->Select(u"select count(*) from client_contracts_temp where cause = 3"_qs, QVariantList{}).toLongLong(), 0);

    EXPECT_TRUE(ShowClientContractsTemp(nullptr, cctvmProblem, cctaProcessProblem, cctpBeginDt));
    EXPECT_EQ(unresolved, QList<qint64>{std::stoll(other)});
    // The mark was inserted with the text "дата", so the longer message shows that the contract
    // was tried again and its error rewritten.
    EXPECT_TRUE(db->Select(u"select error from client_contracts_temp where cause = 5"_qs, QVariantList{})
                    .toString()
                    .startsWith(u"Дата начала договора"_qs));
    // Rollback comes before the delete: the numerators row may be locked by this transaction, and
    // the delete on another connection would then wait for it.
    db->Rollback();
    Sql("delete from numerators where numerator_id = 9395");
}

TEST_F(ContractRenewal, ProcessModeShot)
{
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    db->Execute(QString::fromStdString("insert into client_contracts_temp (contract_id, cause, error) values (" + contract +
                                       ", 3, 'Нет нумератора договоров')"),
                QVariantList{}, {});
    // Shows the form without a modal loop, lets Qt lay it out and paint it, takes the picture and
    // answers Cancel, which is why the call below returns false.
    ClientContractsTempShowHook() = [&](TswDataForm *Form) {
        Form->resize(720, 420);
        Form->show();
        QApplication::processEvents();
        bvxtest::SaveShot(Form, u"marked_contracts_process"_qs);
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowClientContractsTemp(nullptr, cctvmProblem, cctaProcessProblem, cctpNumeration));
    ClientContractsTempShowHook() = {};
    db->Rollback();
}

} // namespace
