// The documents of a batch prepared and made into files by several workers. Each worker is a
// thread with a connection of its own (the session's login), on which it fills its own copy of
// the batch's report rows and the chosen signers, so that a template reads there what it reads
// on the session's connection. This thread keeps everything else: the templates, the progress,
// the cancel, the storing and the reports, in the order of the list, so that the stored files
// come out as one worker makes them.
#include "billpacks/bill_packs.h"

#include "billpacks/data/signers_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/main_thread.h"
#include "ground/exceptions.h"
#include "ui/progress_form.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct TBillsProcessor::TWorkerJob
{
    TBillPackRow Row;
    const TrTemplate *Template = nullptr; // null: failed here, not for the workers
    TBillStage::TEvent Event = TBillStage::cbeLoadReport;
    QString Error;
    bool Aborted = false, Done = false, Made = false;
    TrPreparedPages Pages;
    QList<TBillPackData::TFile> Files;
};

struct TBillsProcessor::TWorkers
{
    using TJob = TWorkerJob;

    std::mutex Lock;
    std::condition_variable Work, Result;
    // The batch in hand: its list, its rows, the next row to take; Generation tells a new one.
    QList<qint64> Ids;
    std::vector<TJob> Jobs;
    size_t Next = 0;
    int InHand = 0; // rows taken and not done yet
    int Generation = 0;
    bool Stop = false;
    int Opened = 0, Connected = 0;
    QString OpenError;
    QList<qint64> Signers;
    std::vector<std::unique_ptr<QThread>> Threads;

    ~TWorkers()
    {
        {
            std::lock_guard<std::mutex> l(Lock);
            Stop = true;
        }
        Work.notify_all();
        // A worker ends its document in hand, then closes its connection.
        for (auto &t : Threads)
            t->wait();
    }

    void Done(TJob &AJob)
    {
        {
            std::lock_guard<std::mutex> l(Lock);
            AJob.Done = true;
            --InHand;
        }
        Result.notify_all();
        WakeMainThread();
    }

    // Waits on this thread for the job, serving the main thread's queued work and the progress
    // window's events meanwhile.
    void Wait(TJob &AJob, bool AServeEvents)
    {
        const auto done = [&] {
            std::lock_guard<std::mutex> l(Lock);
            return AJob.Done;
        };
        if (!IsMainThread()) {
            std::unique_lock<std::mutex> l(Lock);
            Result.wait(l, [&] { return AJob.Done; });
            return;
        }
        while (!done()) {
            CheckSynchronize();
            if (AServeEvents)
                ProcessMessages();
            std::unique_lock<std::mutex> l(Lock);
            Result.wait_for(l, std::chrono::milliseconds(20), [&] { return AJob.Done; });
        }
    }
};

namespace {

QString TextOf(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    return QString::fromUtf8(E.what());
}

} // namespace

int TBillsProcessor::WorkersWanted() const
{
    int n = Workers;
    if (n <= 0)
        n = GlobalReadInteger(QStringLiteral("billpacks"), QStringLiteral("workers"), 0);
    if (n <= 0)
        n = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    return std::clamp(n, 1, 64);
}

void TBillsProcessor::ProcessBatches(const QList<qint64> &ABillIds, int AByCount)
{
    const int n = AByCount > 0 ? AByCount : int(ABillIds.size());
    m_workersUsed = 1;
    int wanted = MakesFilesInWorkers() && DB ? qMin(WorkersWanted(), n) : 1;
    // Unless chosen, the workers take at most half of what the login's connection limit leaves,
    // so that its other programs still connect during an export.
    if (wanted > 1 && Workers <= 0
        && GlobalReadInteger(QStringLiteral("billpacks"), QStringLiteral("workers"), 0) <= 0) {
        const int spare = TBillPackData::SpareConnections(DB);
        if (spare >= 0)
            wanted = qMax(1, qMin(wanted, spare / 2));
    }
    if (wanted <= 1 || ABillIds.size() < 2) {
        for (qsizetype at = 0; at < ABillIds.size(); at += n)
            ProcessBatch(ABillIds.mid(at, n));
        return;
    }
    // The workers live for the whole run: their connections are opened once.
    std::unique_ptr<TWorkers> workers = StartWorkers(wanted);
    if (!workers) {
        for (qsizetype at = 0; at < ABillIds.size(); at += n)
            ProcessBatch(ABillIds.mid(at, n));
        return;
    }
    m_workersUsed = workers->Connected;
    for (qsizetype at = 0; at < ABillIds.size(); at += n)
        ProcessBatchInWorkers(*workers, ABillIds.mid(at, n));
}

std::unique_ptr<TBillsProcessor::TWorkers> TBillsProcessor::StartWorkers(int ACount)
{
    auto w = std::make_unique<TWorkers>();
    TWorkers *pool = w.get();
    // The signers chosen for this run, as the session's own templates see them.
    pool->Signers = TSignersData::ChosenSignerIds(DB);
    const TbuDBConnection *session = DB;
    for (int i = 0; i < ACount; ++i) {
        std::unique_ptr<QThread> t(QThread::create([this, pool, session] {
            std::unique_ptr<TbuDBConnection> db;
            QString error;
            try {
                // Made on this thread: its calls and its idle tick stay here.
                db = OpenConnectionLike(*session);
                TSignersData::SetTodaySigners(db.get(), pool->Signers);
            } catch (const std::exception &e) {
                error = TextOf(e);
                db.reset();
            }
            {
                std::lock_guard<std::mutex> l(pool->Lock);
                ++pool->Opened;
                if (db)
                    ++pool->Connected;
                else if (pool->OpenError.isEmpty())
                    pool->OpenError = error;
            }
            pool->Result.notify_all();
            WakeMainThread();
            if (!db)
                return;
            int seen = 0;
            for (;;) {
                QList<qint64> ids;
                {
                    std::unique_lock<std::mutex> l(pool->Lock);
                    pool->Work.wait(l, [&] { return pool->Stop || pool->Generation != seen; });
                    if (pool->Stop)
                        break;
                    seen = pool->Generation;
                    ids = pool->Ids;
                }
                QString fill;
                try {
                    TBillPackData::PutReportTmp(db.get(), ids);
                } catch (const std::exception &e) {
                    fill = TextOf(e);
                }
                for (;;) {
                    TWorkers::TJob *job = nullptr;
                    {
                        std::lock_guard<std::mutex> l(pool->Lock);
                        // A worker late for its batch takes nothing of the next one.
                        if (pool->Stop || pool->Generation != seen)
                            break;
                        while (pool->Next < pool->Jobs.size() && !pool->Jobs[pool->Next].Template) {
                            ++pool->Next;
                        }
                        if (pool->Next >= pool->Jobs.size())
                            break;
                        job = &pool->Jobs[pool->Next++];
                        ++pool->InHand;
                    }
                    if (!fill.isEmpty()) {
                        job->Event = TBillStage::cbeBeforePrepare;
                        job->Error = fill;
                    } else {
                        MakeInWorker(*job, *db);
                    }
                    pool->Done(*job);
                }
            }
            try {
                db->Disconnect();
            } catch (const std::exception &) {
                // Closing is all that is left; the server ends the session anyway.
            }
        }));
        t->start();
        pool->Threads.push_back(std::move(t));
    }
    std::unique_lock<std::mutex> l(pool->Lock);
    const auto opened = [&] { return pool->Opened == ACount; };
    if (IsMainThread()) {
        l.unlock();
        while (true) {
            CheckSynchronize();
            std::unique_lock<std::mutex> k(pool->Lock);
            if (pool->Result.wait_for(k, std::chrono::milliseconds(20), opened))
                break;
        }
        l.lock();
    } else {
        pool->Result.wait(l, opened);
    }
    // A login's connection limit (or a server's) leaves fewer workers: the run goes on with those
    // that connected, and with none on the session's own connection.
    if (pool->Connected == 0) {
        l.unlock();
        w.reset();
        return nullptr;
    }
    return w;
}

void TBillsProcessor::MakeInWorker(TWorkerJob &AJob, TbuDBConnection &ADB)
{
    TBillStage s;
    s.Row = &AJob.Row;
    s.Event = TBillStage::cbeBeforePrepare;
    try {
        TrEngine engine(*AJob.Template);
        if (SetupWorkerEngine)
            SetupWorkerEngine(engine, ADB);
        s.Template = &engine.Template();
        s.Engine = &engine;
        PrepareBill(s);
        s.Event = TBillStage::cbePrepare;
        if (!engine.Prepare(AJob.Pages)) {
            AJob.Event = s.Event;
            AJob.Error = QStringLiteral("Отчёт не сформирован");
            return;
        }
        s.Event = TBillStage::cbeAfterPrepare;
        s.Engine = nullptr;
        s.Pages = &AJob.Pages;
        s.PagesCount = AJob.Pages.Count();
        // A document without pages is refused where it is stored, as with one worker.
        if (s.PagesCount > 0) {
            AJob.Files = MakeFiles(s);
            AJob.Made = true;
        }
    } catch (const EAbort &e) {
        AJob.Event = s.Event;
        AJob.Aborted = true;
        AJob.Error = e.Message().isEmpty() ? QStringLiteral("Прервано пользователем") : e.Message();
    } catch (const std::exception &e) {
        AJob.Event = s.Event;
        AJob.Error = TextOf(e);
        if (AJob.Error.isEmpty())
            AJob.Error = QStringLiteral("Неизвестная ошибка");
    }
}

void TBillsProcessor::ProcessBatchInWorkers(TWorkers &AWorkers, const QList<qint64> &ABillIds)
{
    if (FProgress)
        FProgress->SetStatus(QStringLiteral("Подготовка..."));
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(DB, ABillIds);
    // The templates here, in the order of the list, as one worker loads them: once per batch,
    // a failed load tried again by its next row.
    QHash<qint64, TrTemplate> templates;
    std::vector<TWorkerJob> jobs(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TWorkerJob &job = jobs[i];
        job.Row = rows[i];
        if (job.Row.ReportId == 0)
            job.Row.ReportId = DefaultReportId;
        if (job.Row.ReportId == 0) {
            job.Error = QStringLiteral("Не найден шаблон печати документа");
            continue;
        }
        auto it = templates.find(job.Row.ReportId);
        if (it == templates.end()) {
            if (FProgress)
                FProgress->SetStatus(QStringLiteral("Подготовка шаблона \"%1\"...").arg(job.Row.ReportName));
            try {
                it = templates.insert(job.Row.ReportId, Loader(job.Row.ReportId));
            } catch (const EAbort &) {
                throw;
            } catch (const std::exception &e) {
                job.Error = TextOf(e);
                continue;
            }
            TBillStage s;
            s.Row = &job.Row;
            s.RowIndex = int(i);
            s.Template = &*it;
            try {
                BeforePrepare(s);
            } catch (const EAbort &e) {
                Fail(s, e.Message().isEmpty() ? QStringLiteral("Прервано пользователем") : e.Message());
                throw;
            } catch (const std::exception &e) {
                job.Error = TextOf(e);
                templates.erase(it);
                continue;
            }
        }
        job.Template = &*it;
    }
    // The hash holds still from here: the workers read its templates.
    {
        std::lock_guard<std::mutex> l(AWorkers.Lock);
        AWorkers.Ids = ABillIds;
        AWorkers.Jobs = std::move(jobs);
        AWorkers.Next = 0;
        ++AWorkers.Generation;
    }
    AWorkers.Work.notify_all();
    // A cancel or an abort here stops the workers before the templates go.
    struct TStopGuard
    {
        TWorkers &W;
        bool Finished = false;
        ~TStopGuard()
        {
            if (Finished)
                return;
            std::unique_lock<std::mutex> l(W.Lock);
            W.Next = W.Jobs.size();
            // The rows in hand read this batch's templates: they end first.
            W.Result.wait(l, [&] { return W.InHand == 0; });
        }
    } guard{AWorkers};
    for (size_t i = 0; i < AWorkers.Jobs.size(); ++i) {
        TWorkerJob &job = AWorkers.Jobs[i];
        Check(FOffset + int(i));
        if (job.Template)
            AWorkers.Wait(job, FProgress != nullptr);
        TBillStage s;
        s.Row = &job.Row;
        s.RowIndex = int(i);
        s.Event = job.Event;
        if (job.Aborted) {
            Fail(s, job.Error);
            throw EAbort(job.Error);
        }
        if (!job.Error.isEmpty()) {
            Fail(s, job.Error);
        } else {
            s.Event = TBillStage::cbeAfterPrepare;
            s.Pages = &job.Pages;
            s.PagesCount = job.Pages.Count();
            s.Files = job.Made ? &job.Files : nullptr;
            Handle(s, &TBillsProcessor::BillPrepared);
        }
        // What was stored leaves memory at once: a batch holds no more than its workers make.
        job.Pages = TrPreparedPages();
        job.Files.clear();
    }
    guard.Finished = true;
    FOffset += int(ABillIds.size());
}
