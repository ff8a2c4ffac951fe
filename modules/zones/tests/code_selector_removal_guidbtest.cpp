// Removing codes in the code selector is one unit: deleting a code with its sub-codes and
// removing the parent's code from the start of its sub-codes either keep all of their changes or
// none. A refusal of the server or a failure as late as the commit is told to the user, and
// every code is as it was; a declined question keeps nothing either.
#include "zones/zpc_man.h"

#include "client_objects_dm.h"

#include "session/session.h"

#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void X(const std::string &Sql)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), Sql);
}

// The own codes of the tree, by id.
const char *const kCodes = "select string_agg(phone_code_id || '=' || phone_code, ',' order by phone_code_id) "
                           "from phone_codes where phone_code_id between 45451 and 45459";

class SelectorRemovalGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // 8 with 8495 and 8812 under it and 1 under 8812; a root 8495 is what the first becomes.
        X("insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, "
          "phone_code_group_id, service_class) values "
          "(45451, null, '8', '8', 'Восемь', 4501, 'T'), "
          "(45452, 45451, '8495', null, 'Восемь-Москва', 4501, 'T'), "
          "(45453, 45451, '8812', null, 'Восемь-Питер', 4501, 'T'), "
          "(45454, 45453, '1', null, 'Восемь-Питер-1', 4501, 'T'), "
          "(45455, null, '8495', '8495', 'Москва через восемь', 4501, 'T')");
        before = Q(kCodes);
        d = std::make_unique<TfrmCodeSelector>(CurrentDBConnection());
        d->SetSearchText(u"8\\"_qs);
        d->Search();
        d->OnConfirm = [this](const QString &AQuestion) {
            questions << AQuestion;
            return answers.isEmpty() || answers.takeFirst();
        };
        d->OnDialog = [](QDialog *) {
            ADD_FAILURE() << "no call of these codes: nothing to re-rate";
            return false;
        };
        d->OnError = [this](const QString &M) { errors << M; };
    }
    void TearDown() override
    {
        d.reset();
        X("drop trigger if exists refuse_code_45453 on phone_codes; drop function if exists public.refuse_code_45453(); "
          "delete from tariff_tables_phone_codes where tariff_table_id = 45451; "
          "delete from tariff_tables where tariff_table_id = 45451; delete from tariff_plans where tariff_plan_id = 45451; "
          "delete from zones_phone_codes where phone_code_id between 45451 and 45459; "
          "delete from phone_codes where phone_code_id between 45451 and 45459");
        objtest::StopDM();
    }
    void Select(qint64 AId)
    {
        ASSERT_TRUE(d->GoToCode(AId));
    }

    QTemporaryDir home;
    std::unique_ptr<TfrmCodeSelector> d;
    std::string before;
    QStringList questions, errors;
    QList<bool> answers; // the answers to the questions in turn; yes once they are used up
};

} // namespace

// A sub-code narrows a tariff row: the deletion of its parent is refused with the plan's name and
// no code of the subtree goes; without that row the whole subtree goes at once.
TEST_F(SelectorRemovalGui, ADeletionTheServerRefusesIsToldAndTakesNoCode)
{
    X("insert into tariff_plans (tariff_plan_id, name, currency, service_class) values (45451, 'План удаления', 'RUB', 'T'); "
      "insert into tariff_tables (tariff_table_id, tariff_plan_id, phone_code_id) values (45451, 45451, 45454)");
    Select(45451);
    ASSERT_TRUE(d->acDelete->isEnabled());
    d->DeleteCodes();
    ASSERT_FALSE(questions.isEmpty()) << "asked before deleting";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().section(u'\n', 0, 0), u"Код направления используется в тарифных планах: План удаления"_qs)
        << errors.first().toStdString();
    EXPECT_EQ(Q(kCodes), before);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    X("delete from tariff_tables where tariff_table_id = 45451");
    errors.clear();
    Select(45451);
    d->DeleteCodes();
    EXPECT_EQ(errors.join(u'|').toStdString(), "");
    EXPECT_EQ(Q(kCodes), "45455=8495");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// Removing the parent's code: a failure at the commit, after the sub-codes were changed, is told
// and keeps none of the changes; a declined question about the duplicates it makes keeps none
// either; then it goes through.
TEST_F(SelectorRemovalGui, ARemovalThatFailsOrIsDeclinedChangesNoSubCode)
{
    // The change of 8812 is refused as late as the commit.
    X("create function public.refuse_code_45453() returns trigger language plpgsql as $$ begin "
      "if new.phone_code_id = 45453 then raise exception 'Код 8812 заблокирован'; end if; return null; end $$; "
      "create constraint trigger refuse_code_45453 after update on phone_codes deferrable initially deferred "
      "for each row execute function public.refuse_code_45453()");
    Select(45451);
    ASSERT_TRUE(d->acDelDups->isEnabled());
    d->DelDups();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(u"Код 8812 заблокирован"_qs)) << errors.first().toStdString();
    EXPECT_EQ(Q(kCodes), before) << "8495 keeps its 8 as well";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    X("drop trigger refuse_code_45453 on phone_codes; drop function public.refuse_code_45453()");

    // 8495 under 8 would duplicate the root 8495: declining keeps everything.
    errors.clear();
    questions.clear();
    answers = {true, false};
    Select(45451);
    d->DelDups();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.at(1), u"Изменённые коды направлений дублируют другие коды (1). Сохранить изменения?"_qs);
    EXPECT_EQ(errors.join(u'|').toStdString(), "");
    EXPECT_EQ(Q(kCodes), before);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Confirmed: both sub-codes lose the 8, the code under them keeps its own.
    questions.clear();
    Select(45451);
    d->DelDups();
    EXPECT_EQ(errors.join(u'|').toStdString(), "");
    EXPECT_EQ(Q(kCodes), "45451=8,45452=495,45453=812,45454=1,45455=8495");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}
