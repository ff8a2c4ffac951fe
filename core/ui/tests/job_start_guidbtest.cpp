// Starting and stopping server jobs through the start procedure, and the start dialog with and
// without its window.
#include "ui/job_start.h"

#include "../../session/tests/core_session_fixture.h"
#include "ground/exceptions.h"
#include "message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Gives each test an empty job log and status table and a fresh session. The test table, the
// procedure and the job codes are shared by all tests and are created once.
class JobStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, because GoogleTest makes a new fixture object for each test: a plain member
        // would be false again and the second create table would fail.
        static bool seeded = false;
        auto c = bvxtest::connectTestDb();
        if (!seeded) {
            seeded = true;
            exec(c.get(), "set role brovix_owner");
            exec(c.get(), "create table t_job_log (company_id bigint, args varchar)");
            // The procedure does nothing but log its arguments, so a row in t_job_log proves a run
            // and an empty table proves there was none.
            exec(c.get(), "create procedure t_quick_job(a_company_id bigint, a_aux_args varchar) language plpgsql "
                          "as $$ begin insert into t_job_log (company_id, args) values (a_company_id, a_aux_args); "
                          "end $$");
            // T_QUICK and T_DEL have period 0 and count as one-time jobs; T_EVERY has 60 and
            // counts as periodic, which changes the mode the dialog proposes.
            exec(c.get(), "insert into jt_codes (jt_code, name, run_wo_task, period) values "
                          "('T_QUICK', 'Быстрое', 1, 0), ('T_DEL', 'Удаление', 1, 0), ('T_EVERY', 'Каждый час', 1, 60)");
            exec(c.get(), "insert into bvx_jobs.job_routines (jt_code, routine_name) values "
                          "('T_QUICK', 'brovix.t_quick_job'), ('T_DEL', 'brovix.t_quick_job'), "
                          "('T_EVERY', 'brovix.t_quick_job')");
            exec(c.get(), "reset role");
        }
        exec(c.get(), "delete from t_job_log; delete from jt_status;");
        session = std::make_unique<CoreSession>();
    }
    std::unique_ptr<CoreSession> session;
};

TEST_F(JobStart, ExecuteAndWaitRunsInThisSessionBeforeTheCallReturns)
{
    // The quote inside a'b has to arrive in the procedure unchanged, so the argument must not
    // break the statement that carries it.
    TbvxDMHelper::StartOracleJob(QStringLiteral("T_QUICK"), 0, 0, true, 7, QStringLiteral("a'b"));
    // Reads through a second connection, which cannot see uncommitted work of the session under
    // test.
    auto c = bvxtest::connectTestDb();
    // Committed by the call itself.
    EXPECT_EQ(scalar(c.get(), "select company_id || ':' || args from t_job_log"), "7:a'b");
    EXPECT_EQ(scalar(c.get(), "select state from jt_status where jt_code = 'T_QUICK'"), "done");
}

TEST_F(JobStart, QueuedThenStopped)
{
    // The sink records boxes instead of showing them, so the empty list below proves that this job
    // was started without a question.
    bvxtest::SinkGuard boxes(IDYES);
    EXPECT_EQ(TbvxDMHelper::StartJobDialog(nullptr, QStringLiteral("T_QUICK"), QString(), true, 3, QString()),
              jsmShedule);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select state from jt_status where jt_code = 'T_QUICK' and company_id = 3"), "scheduled");
    EXPECT_EQ(scalar(c.get(), "select count(*) from t_job_log"), "0") << "queued, not run here";
    // Uses company 3 again, the one the job was queued for, since the status row is looked up by
    // code and company.
    TbvxDMHelper::StopOracleJob(QStringLiteral("T_QUICK"), false, 3, QString());
    EXPECT_EQ(scalar(c.get(), "select state from jt_status where jt_code = 'T_QUICK' and company_id = 3"), "stopped");
}

TEST_F(JobStart, JobsThatDeleteDataAskFirst)
{
    // XDEL counts by its ending, DEL_X and A_DEL_B by a DEL set off with underscores. In DELX and
    // ADELB the letters run straight on into the next one, so they do not count.
    for (const char *code : {"T_DEL", "XDEL", "DEL_X", "A_DEL_B"})
        EXPECT_TRUE(TbvxDMHelper::DeletesData(QString::fromLatin1(code))) << code;
    for (const char *code : {"DELX", "ADELB", "T_QUICK"})
        EXPECT_FALSE(TbvxDMHelper::DeletesData(QString::fromLatin1(code))) << code;
    bvxtest::SinkGuard boxes(IDNO);
    // The result -1 tells the caller that nothing was started. The empty status table below shows
    // that the No was taken before anything was queued.
    EXPECT_EQ(TbvxDMHelper::StartJobDialog(nullptr, QStringLiteral("T_DEL"), QString(), true, 0, QString()), -1);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Внимание: выполнение задания")));
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_status"), "0");
}

// Answers the start dialog once it is shown: Answer gets it and presses a button.
void AnswerDialog(const std::function<void(TfrmJobStart &)> &Answer)
{
    // Looks again every 10 ms, because the dialog comes up only after the caller has gone on into
    // the blocking call. The lambda holds its own copy of Answer, as the caller's temporary is
    // gone by the time the timer fires.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmJobStart *>(w); f && f->isVisible() && f->IsModal()) {
                // The timer is stopped before Answer runs, so a tick during the click cannot
                // answer a second time; deleteLater is needed because this code runs inside the
                // timer's own signal.
                poll->stop();
                poll->deleteLater();
                Answer(*f);
                return;
            }
    });
    poll->start(10);
}

TEST_F(JobStart, TheDialogsChoiceDecidesWhetherTheCallWaitsForTheRun)
{
    struct Case
    {
        const char *name;
        const char *code;
        TJobStartMode proposed;
        // A pointer to member lets a row name a button of a dialog that does not exist yet. Null
        // leaves the proposed mode as it is.
        QRadioButton *TfrmJobStart::*choice;
        TJobStartMode result;
        const char *state;
        const char *runs;
    };
    const Case cases[] = {
        // A one-time job proposes the queue even when it may run here; the user runs it here.
        {"one-time job run at once", "T_QUICK", jsmShedule, &TfrmJobStart::rbExecute, jsmExecute, "done", "1"},
        {"one-time job queued", "T_QUICK", jsmShedule, &TfrmJobStart::rbShedule, jsmShedule, "scheduled", "0"},
        {"periodic job proposes the run at once", "T_EVERY", jsmExecute, nullptr, jsmExecute, "done", "1"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto c = bvxtest::connectTestDb();
        // SetUp cleans once per test, but the rows share one test, so the counts below need a
        // clean start for each row.
        exec(c.get(), "delete from t_job_log; delete from jt_status;");
        // Starts with a mode no row proposes, so a dialog that was never answered cannot pass the
        // check of the proposal.
        TJobStartMode shown = jsmExecuteInTime;
        AnswerDialog([&](TfrmJobStart &f) {
            // Read before the click on OK, which replaces the proposal in _Mode with the chosen
            // mode.
            shown = f._Mode;
            if (row.choice)
                (f.*row.choice)->click();
            f.btnOk->click();
        });
        EXPECT_EQ(TbvxDMHelper::StartJobDialog(nullptr, QString::fromLatin1(row.code), QString(), false, 4, QString()),
                  row.result);
        EXPECT_EQ(shown, row.proposed);
        // Read as soon as the call is back: a run at once has ended by then.
        EXPECT_EQ(scalar(c.get(), "select count(*) from t_job_log"), row.runs);
        EXPECT_EQ(scalar(c.get(), std::string("select state from jt_status where company_id = 4 and jt_code = '") + row.code
                                      + "'"),
                  row.state);
        TbvxDMHelper::StopOracleJob(QString::fromLatin1(row.code), false, 4, QString());
    }
}

TEST_F(JobStart, CancelInTheDialogStartsNothing)
{
    AnswerDialog([](TfrmJobStart &f) { f.btnCancel->click(); });
    // The false argument brings the dialog up; with true, as in the queued test, the call goes
    // ahead without it.
    EXPECT_EQ(TbvxDMHelper::StartJobDialog(nullptr, QStringLiteral("T_QUICK"), QStringLiteral("Перед запуском"), false, 0,
                                           QString()),
              -1);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_status"), "0");
}

TEST_F(JobStart, AnUnknownCodeIsAnErrorBeforeAnythingIsShown)
{
    // Caught by hand rather than with EXPECT_THROW because the text is checked too; FAIL catches a
    // call that returns normally.
    try {
        TbvxDMHelper::StartJobDialog(nullptr, QStringLiteral("NO_SUCH"), QString(), true, 0, QString());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Задание с кодом NO_SUCH не найдено в списке заданий."));
    }
}

} // namespace
