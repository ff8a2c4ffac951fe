/*
 * Runs the worker's statements against the task queue and turns rows and out parameters into plain
 * structs. Functions that change the queue open a TUnit first, execute, and commit as the last
 * database step, so an exception on the way rolls back what they did. The two load functions just
 * read, and LogMessage leaves the transaction of the connection alone. Empty strings go out as
 * binds without a value, and null columns come back as empty strings or zeros, so callers rarely
 * meet a null.
 */
#include "data/win_srv_queue_db.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QFile>

namespace {

// Adds the pair that identifies a run. The names must match :id and :seq in the statement texts
// below.
void AddId(TbuBindVariables &Binds, qint64 Id, qint32 Seq)
{
    Binds.Add(ftuInt64, QStringLiteral("id"), btIn)->SetAsInt64(Id);
    Binds.Add(ftuInteger, QStringLiteral("seq"), btIn)->SetAsInteger(Seq);
}

// Adds the bind even for an empty value, since the statement names it, but then sets nothing on
// it. Text below is the reverse, from a null column to an empty string.
void AddText(TbuBindVariables &Binds, const QString &Name, const QString &Value)
{
    TbuBindVariable *v = Binds.Add(ftuWideString, Name, btIn);
    if (!Value.isEmpty())
        v->SetAsWString(Value);
}

QString Text(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QString() : R.GetAsWString(Column);
}

// A unit of work that is rolled back unless it reached its commit.
struct TUnit
{
    TbuDBConnection &Db;
    // Set by Commit alone. While it is false, the destructor treats the work as failed.
    bool Done = false;
    ~TUnit()
    {
        // Runs during unwinding as well, where an exception leaving the destructor would end the
        // program; hence the catch-all inside. The InTransaction test skips the rollback when
        // nothing is open.
        if (!Done && Db.InTransaction()) {
            try {
                Db.Rollback();
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
    }
    void Commit()
    {
        // Done follows the database commit, so a commit that throws still leads to the rollback in
        // the destructor.
        Db.Commit();
        Done = true;
    }
};

} // namespace

namespace WinSrvQueueDB {

TJobState Ping(TbuDBConnection &Db)
{
    // Not committed anywhere in this function: the destructor ends whatever transaction the select
    // has opened.
    TUnit unit{Db};
    TJobState s;
    auto r = Db.Select(QStringLiteral("select job_state, job_msg, job_cnt from bvx_win_srv_queue.ping()"), {},
                       QVariantList{});
    // No row leaves JobState at its default -1, "not reported yet", while a row with a null state
    // gives 0. The two cases stay distinct for the caller.
    if (!r->Eof()) {
        s.JobState = r->IsNull(0) ? 0 : int(r->GetAsInteger(0));
        s.JobMsg = Text(*r, 1);
        s.JobCnt = r->IsNull(2) ? 0 : int(r->GetAsInteger(2));
    }
    // The record set is released first, before the unit rolls back on leaving the function.
    r.reset();
    // Nothing to keep: a ping leaves no transaction open.
    return s;
}

void StartJob(TbuDBConnection &Db)
{
    TUnit unit{Db};
    // The typed null pointer picks the form of Execute that takes bind variables, here with none
    // to pass.
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.start_job; end;"), {}, static_cast<TbuBindVariables *>(nullptr));
    unit.Commit();
}

void StopJob(TbuDBConnection &Db)
{
    TUnit unit{Db};
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.stop_job; end;"), {}, static_cast<TbuBindVariables *>(nullptr));
    unit.Commit();
}

void PullTask(TbuDBConnection &Db, qint64 &Id, qint32 &Seq)
{
    TUnit unit{Db};
    TbuBindVariables binds;
    binds.Add(ftuInt64, QStringLiteral("id"), btOut);
    binds.Add(ftuInteger, QStringLiteral("seq"), btOut);
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.pull_task(:id, :seq); end;"), {}, &binds);
    // The out values live in binds, not in the transaction, so they can be read after the commit.
    // If the call or the commit throws, Id and Seq keep what the caller had in them.
    unit.Commit();
    const TbuBindVariable *id = binds.Values(QStringLiteral("id"));
    const TbuBindVariable *seq = binds.Values(QStringLiteral("seq"));
    // A null id becomes 0, the sign for the caller that no task was taken.
    Id = id->IsNull() ? 0 : id->AsInt64();
    Seq = seq->IsNull() ? 0 : seq->AsInteger();
}

std::optional<TWinSrvTask> LoadTask(TbuDBConnection &Db, qint64 Id)
{
    auto r = Db.Select(QStringLiteral("select win_srv_queue_id, is_debug, name, queue_type from win_srv_queue "
                                      "where win_srv_queue_id = :id"),
                       {}, QVariantList{Id});
    // The row may be absent for the given id. That is an empty result and not an error, and the
    // caller has to test for it.
    if (r->Eof())
        return std::nullopt;
    TWinSrvTask t;
    t.Id = r->GetAsInteger(0);
    // A null flag counts as false, and a number other than 0 as true.
    t.IsDebug = !r->IsNull(1) && r->GetAsInteger(1) != 0;
    t.Name = Text(*r, 2);
    t.QueueType = Text(*r, 3);
    return t;
}

std::optional<TWinSrvReportTask> LoadReportTask(TbuDBConnection &Db, qint64 Id)
{
    // The column numbers below are positions in this list, from 0 for report_id to 10 for
    // queue_priority. A column inserted in the middle shifts the ones after it.
    auto r = Db.Select(QStringLiteral("select report_id, report_params, export_filter_name, export_filter_params, "
                                      "file_name, sender, mail_list, copy_list, subject, message, queue_priority "
                                      "from win_srv_queue_reports where win_srv_queue_id = :id"),
                       {}, QVariantList{Id});
    if (r->Eof())
        return std::nullopt;
    TWinSrvReportTask t;
    // A null report id leaves the optional empty, so "no report" is not confused with a report
    // numbered 0.
    if (!r->IsNull(0))
        t.ReportId = r->GetAsInteger(0);
    t.ReportParams = Text(*r, 1);
    t.ExportFilterName = Text(*r, 2);
    t.ExportFilterParams = Text(*r, 3);
    t.FileName = Text(*r, 4);
    t.Sender = Text(*r, 5);
    t.MailList = Text(*r, 6);
    t.CopyList = Text(*r, 7);
    t.Subject = Text(*r, 8);
    t.Message = Text(*r, 9);
    t.QueuePriority = r->IsNull(10) ? 0 : qint32(r->GetAsInteger(10));
    return t;
}

void PushNormal(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg, const TWinSrvTaskMail *Mail)
{
    TUnit unit{Db};
    // Without a mail this block is skipped and the run is just ended as a success. With one, there
    // is no commit between the two statements, which makes them succeed or fail together.
    if (Mail) {
        TbuBindVariables binds;
        AddId(binds, Id, Seq);
        AddText(binds, QStringLiteral("sender"), Mail->Sender);
        AddText(binds, QStringLiteral("mail_list"), Mail->MailList);
        AddText(binds, QStringLiteral("copy_list"), Mail->CopyList);
        AddText(binds, QStringLiteral("subject"), Mail->Subject);
        AddText(binds, QStringLiteral("message"), Mail->Message);
        AddText(binds, QStringLiteral("file_name"), Mail->AttachmentName);
        // Added with or without an attachment, because the statement names :body. AttachmentName
        // decides whether it gets a value; with an empty name AttachmentPath is not looked at.
        TbuBindVariable *body = binds.Add(ftuBLOB, QStringLiteral("body"), btIn);
        if (!Mail->AttachmentName.isEmpty()) {
            auto file = std::make_unique<QFile>(Mail->AttachmentPath);
            // An unreadable file throws before either statement has run, so neither the mail nor
            // the success is recorded.
            if (!file->open(QIODevice::ReadOnly))
                throw EbvxException(QStringLiteral("Не удалось открыть файл %1: %2").arg(Mail->AttachmentPath, file->errorString()));
            // The bind takes over the open file. It must stay readable until Execute below has
            // returned, which the lifetime of binds covers.
            body->SetAsStream(std::move(file));
        }
        binds.Add(ftuInteger, QStringLiteral("queue_priority"), btIn)->SetAsInteger(Mail->QueuePriority);
        // Goes in without a value; what the procedure puts there is not read back here.
        binds.Add(ftuInt64, QStringLiteral("mail_id"), btInOut);
        Db.Execute(QStringLiteral("begin bvx_win_srv_queue.queue_task_mail(:id, :seq, :sender, :mail_list, :copy_list, "
                                  ":subject, :message, :file_name, :body, :queue_priority, :mail_id); end;"),
                   {}, &binds);
    }
    TbuBindVariables binds;
    AddId(binds, Id, Seq);
    AddText(binds, QStringLiteral("msg"), Msg);
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.push_task_normal(:id, :seq, :msg); end;"), {}, &binds);
    unit.Commit();
}

void RunScript(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg)
{
    TUnit unit{Db};
    {
        // The inner scope ends the first set of binds before the second, which has the same names
        // plus msg, is built. If the script throws, the success below is not reached and the unit
        // rolls back its changes.
        TbuBindVariables binds;
        AddId(binds, Id, Seq);
        Db.Execute(QStringLiteral("begin bvx_win_srv_queue.run_script(:id, :seq); end;"), {}, &binds);
    }
    TbuBindVariables binds;
    AddId(binds, Id, Seq);
    AddText(binds, QStringLiteral("msg"), Msg);
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.push_task_normal(:id, :seq, :msg); end;"), {}, &binds);
    unit.Commit();
}

void PushError(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg)
{
    // Must come before the new unit: otherwise the commit below would also keep the half-done
    // changes of the failed run.
    if (Db.InTransaction())
        Db.Rollback();
    TUnit unit{Db};
    TbuBindVariables binds;
    AddId(binds, Id, Seq);
    AddText(binds, QStringLiteral("msg"), Msg);
    Db.Execute(QStringLiteral("begin bvx_win_srv_queue.push_task_error(:id, :seq, :msg); end;"), {}, &binds);
    unit.Commit();
}

void LogMessage(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg)
{
    // No TUnit here, on purpose: the connection may be in the middle of a run's transaction, and a
    // commit or rollback at this point would end that too.
    TbuBindVariables binds;
    AddId(binds, Id, Seq);
    AddText(binds, QStringLiteral("msg"), Msg);
    Db.Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                              "bvx_win_srv_queue.log_msg(:id, :seq, :msg); end;"),
               {}, &binds);
}

} // namespace WinSrvQueueDB
