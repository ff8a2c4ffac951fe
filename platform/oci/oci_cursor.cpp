// Array executions, breaking and the cursors of TOciService.

#include "oci/oci_service_p.h"
#include "oci/oci_side_thread.h"

#include <exception>
#include <thread>

TOciArrayResult TOciService::ExecuteArray(const QString &sql, TOciParamArray &rows,
                                          bool collectErrors, bool autoCommit)
{
    ensureConnected();
    checkNoZero(sql);
    TOciArrayResult result;
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    const TOciStep *step = nullptr;
    for (const TOciStep &s : plan.steps)
        if (s.kind != TOciStepKind::Null) {
            if (step || (s.kind != TOciStepKind::Sql && s.kind != TOciStepKind::Call))
                throw OciLayerError(QStringLiteral("array execution needs one statement or one call"));
            step = &s;
        }
    if (!step || plan.autonomous || plan.kind == TOciPlanKind::Select)
        throw OciLayerError(QStringLiteral("array execution needs one statement or one call"));
    auto indexOfName = [&rows](const QString &n) {
        for (int j = 0; j < rows.Names.size(); ++j) {
            QString name = rows.Names[j];
            while (name.startsWith(QLatin1Char(':')))
                name.remove(0, 1);
            if (name.compare(n, Qt::CaseInsensitive) == 0)
                return j;
        }
        return -1;
    };
    // Values that come back (RETURNING ... INTO): where each column goes in a row.
    std::vector<int> into;
    for (const QString &n : step->intoBinds) {
        const int j = indexOfName(n);
        if (j < 0)
            throw unbound(n);
        into.push_back(j);
    }
    for (size_t j = 0; j < rows.Directions.size(); ++j)
        if (rows.Directions[j] != TOciDirection::In
            && std::find(into.begin(), into.end(), int(j)) == into.end())
            throw OciLayerError(QStringLiteral("array execution returns values only through RETURNING INTO"));
    if (rows.Rows.empty())
        return result;
    result.RowCounts.assign(rows.Rows.size(), 0);
    auto settle = [&](const PGresult *r, int row) {
        const qint64 n = std::atoll(PQcmdTuples(const_cast<PGresult *>(r)));
        result.Rows += n;
        result.RowCounts[size_t(row)] = n;
    };
    auto takeReturned = [&](const PGresult *r, int row) {
        for (size_t k = 0; k < into.size(); ++k) {
            auto &cells = rows.Rows[row];
            if (into[k] >= int(cells.size()))
                cells.resize(into[k] + 1);
            TOciValue &v = cells[into[k]];
            if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) < 1 || int(k) >= PQnfields(r)
                || PQgetisnull(r, 0, int(k))) {
                v = TOciValue::Null(v.Type());
                continue;
            }
            const TOciCell cell{PQgetvalue(r, 0, int(k)), PQgetlength(r, 0, int(k)),
                                OciTypeOfOid(PQftype(r, int(k))), PQfformat(r, int(k)) == 1};
            v = cell.type == TOciType::Text && cell.len == 0 ? TOciValue::Null(v.Type()) : cell.AsValueOf(v.Type());
        }
    };
    // Which value of a row feeds each $n.
    std::vector<int> map;
    for (const QString &n : step->text.paramNames) {
        const int k = indexOfName(n);
        if (k < 0)
            throw unbound(n);
        map.push_back(k);
    }
    // The parameter types come from the first row that has a value in each place.
    Cmd prep;
    prep.kind = Cmd::Prepare;
    prep.stmtName = "bvx_arr";
    prep.sql = step->text.sql;
    std::vector<TOciValueType> kinds(map.size(), TOciValueType::Text);
    for (size_t p = 0; p < map.size(); ++p) {
        for (const auto &row : rows.Rows)
            if (map[p] < int(row.size()) && !row[map[p]].IsNull()) {
                kinds[p] = row[map[p]].Type();
                break;
            }
        Cmd probe;
        addValue(probe, TOciValue::Null(kinds[p]));
        prep.types.push_back(probe.types[0]);
    }
    // Every row's command shares the name and has its lists sized once: a row costs its values.
    const QByteArray stmtName = prep.stmtName;
    const TOciValue absent = TOciValue::Null();
    auto rowCmd = [&](size_t r) {
        Cmd c;
        c.kind = Cmd::Prepared;
        c.stmtName = stmtName;
        c.types.reserve(map.size());
        c.values.reserve(map.size());
        c.nulls.reserve(map.size());
        c.formats.reserve(map.size());
        const auto &row = rows.Rows[r];
        for (size_t p = 0; p < map.size(); ++p) {
            const TOciValue &v = map[p] < int(row.size()) ? row[map[p]] : absent;
            if (v.IsNull())
                addValue(c, TOciValue::Null(kinds[p]));
            else
                addValue(c, v);
            // Values of another type than the first row's go as text in the prepared type.
            if (kinds[p] != v.Type() && !v.IsNull()) {
                c.types.back() = prep.types[p];
                if (c.formats.back() == 1 && prep.types[p] != 17) {
                    c.formats.back() = 0;
                    c.values.back() =
                        v.Type() == TOciValueType::Float ? floatParam(v.AsFloat()) : v.AsString().toUtf8();
                }
            }
        }
        return c;
    };
    const bool begun = m_tx == Tx::None;
    bool prepared = false;
    bool cleaned = false;
    auto cleanup = [&](bool undo) {
        if (!m_conn || cleaned)
            return;
        cleaned = true; // undoing twice would roll back more than this call
        if (undo)
            undoStatement(begun);
        if (prepared) {
            try {
                runHousekeeping("DEALLOCATE bvx_arr");
            } catch (const EOciError &) {
            }
        }
    };
    try {
        // The chunks go out back to back: the next one is sent before the answers to the one
        // before are read, so the server always has rows to work on. Each chunk ends in a sync;
        // a failing row aborts the rest of its own chunk, and the transaction, left failed, refuses
        // every statement of the chunk behind it, whose answers are read and thrown away.
        struct Chunk {
            std::vector<Cmd> cmds;
            std::vector<int> rowOf; // command index -> row, -1 for housekeeping
            int prepIndex = -1;
            size_t end = 0; // the row after its last
        };
        size_t r = 0;     // the next row to send
        size_t ready = 0; // rows before it are settled
        bool first = true;
        auto makeChunk = [&]() {
            Chunk c;
            auto push = [&](Cmd cmd, int row) {
                c.cmds.push_back(std::move(cmd));
                c.rowOf.push_back(row);
            };
            if (first) {
                if (begun)
                    push(simple("BEGIN"), -1);
                // The call's own savepoint; with collected errors each row also has one inside it.
                push(simple(kSavepoint), -1);
                c.prepIndex = int(c.cmds.size());
                push(prep, -1);
                first = false;
            }
            const size_t end = std::min(rows.Rows.size(), r + kArrayChunk);
            for (size_t k = r; k < end; ++k) {
                if (collectErrors)
                    push(simple(kSavepoint), -1);
                push(rowCmd(k), int(k));
                if (collectErrors) {
                    Cmd rel = simple(kRelease, true);
                    push(std::move(rel), -1);
                }
            }
            r = c.end = end;
            return c;
        };
        while (ready < rows.Rows.size()) {
            collectPending();
            ensureConnected();
            if (!PQenterPipelineMode(m_conn))
                throw OciErrorFromResult(nullptr, m_conn);
            int bad = -1;
            Chunk failed;
            std::vector<Res> failedRes;
            {
                InFlight guard(m_breakMutex, m_inFlight, true);
                std::deque<Chunk> flight;
                auto sendNext = [&] {
                    flight.push_back(makeChunk());
                    if (!send(flight.back().cmds)) {
                        EOciError e = OciErrorFromResult(nullptr, m_conn);
                        if (PQstatus(m_conn) != CONNECTION_OK)
                            lost();
                        throw e;
                    }
                };
                sendNext();
                while (!flight.empty()) {
                    while (bad < 0 && flight.size() < kArrayChunksInFlight && r < rows.Rows.size())
                        sendNext();
                    Chunk c = std::move(flight.front());
                    flight.pop_front();
                    std::vector<Res> res = read(c.cmds, flight.empty());
                    if (bad >= 0)
                        continue; // behind a failure: refused, sent again from the row after it
                    if (c.prepIndex >= 0)
                        prepared = res[c.prepIndex].ok(); // only a statement that exists is deallocated
                    m_tx = Tx::Write;
                    bad = firstError(res);
                    if (bad < 0) {
                        for (size_t k = 0; k < res.size(); ++k)
                            if (c.rowOf[k] >= 0) {
                                settle(res[k].r, c.rowOf[k]);
                                takeReturned(res[k].r, c.rowOf[k]);
                            }
                        ready = c.end;
                        continue;
                    }
                    failed = std::move(c);
                    failedRes = std::move(res);
                }
            }
            if (bad < 0)
                break;
            // The failing row is the row whose command failed first; a failed prepare or savepoint
            // fails the whole call (rows skipped after it are no rows of their own).
            const int failedRow = failed.rowOf[bad];
            EOciError e = OciErrorFromResult(failedRes[bad].r, m_conn);
            e.SetRowIndex(failedRow);
            if (!collectErrors || failedRow < 0) {
                cleanup(true);
                throw e;
            }
            for (size_t k = 0; k < failedRes.size(); ++k)
                if (failed.rowOf[k] >= 0 && failed.rowOf[k] < failedRow) {
                    settle(failedRes[k].r, failed.rowOf[k]);
                    takeReturned(failedRes[k].r, failed.rowOf[k]);
                }
            runHousekeeping(kRollbackTo + ";" + kRelease);
            result.Errors.push_back(e);
            r = ready = size_t(failedRow) + 1;
        }
        std::vector<Cmd> fin;
        fin.push_back(simple(kRelease));
        fin.push_back(simple("DEALLOCATE bvx_arr"));
        prepared = false;
        std::vector<Res> res = run(fin, false);
        const int bad = firstError(res);
        if (bad >= 0) {
            EOciError e = OciErrorFromResult(res[bad].r, m_conn);
            cleanup(true);
            throw e;
        }
    } catch (const EOciError &) {
        cleanup(true);
        throw;
    }
    if (autoCommit || m_autoCommit)
        Commit();
    return result;
}

// ---- breaking ----

void TOciService::setAutonomous(std::shared_ptr<TOciService> side)
{
    std::shared_ptr<TOciService> old;
    {
        std::lock_guard lock(m_breakMutex);
        old = std::move(m_autonomous);
        m_autonomous = std::move(side);
    }
    // The old side session ends outside the lock: a break may be waiting for it.
}

bool TOciService::Break()
{
    std::shared_ptr<TOciService> side;
    {
        std::lock_guard lock(m_breakMutex);
        if (m_inFlight && m_cancel) {
            ++m_breakCount;
            char err[256];
            return PQcancel(m_cancel, err, sizeof err) == 1;
        }
        side = m_autonomous; // an autonomous block runs on the side session
    }
    if (side && side->Break()) {
        ++m_breakCount;
        return true;
    }
    return false;
}

void TOciService::ForceBreak()
{
    TOciConnectParams params;
    int pid = 0;
    qint64 serial = 0;
    std::shared_ptr<TOciService> sideService;
    {
        std::lock_guard lock(m_breakMutex);
        ++m_breakCount;
        sideService = m_autonomous;
        params = m_params;
        pid = m_sid;
        serial = m_serial;
        if (m_socket < 0)
            pid = 0;
    }
    if (sideService)
        sideService->ForceBreak();
    if (pid == 0)
        return;
    // The server side: end the session by its pid and start time, never another one.
    OciRunOnThreadOfItsOwn([&] {
        PGconn *side = openConnection(params);
        if (side && PQstatus(side) == CONNECTION_OK) {
            const QByteArray p = QByteArray::number(pid), s = QByteArray::number(serial);
            const char *values[] = {p.constData(), s.constData()};
            PGresult *r = PQexecParams(side,
                                       "select pg_terminate_backend(pid) from pg_stat_activity "
                                       "where pid = $1::int and (extract(epoch from backend_start) * 1000000)::int8 = $2::int8",
                                       2, nullptr, values, nullptr, nullptr, 0);
            PQclear(r);
        }
        PQfinish(side);
    });
    // The client side: whatever the worker waits for on the socket returns now.
    std::lock_guard lock(m_breakMutex);
    if (m_socket >= 0 && m_serial == serial)
        ::shutdown(m_socket, SHUT_RDWR);
}

void OciRunOnThreadOfItsOwn(const std::function<void()> &Job)
{
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            Job();
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

// ---- TOciCursor ----

TOciCursor::TOciCursor(TOciService *service, QByteArray name, int fetchRows)
    : m_service(service), m_name(std::move(name)), m_fetchRows(fetchRows)
{
}

TOciCursor::~TOciCursor()
{
    try {
        Close();
    } catch (...) {
        // A cursor that cannot be closed dies with its transaction or session.
    }
    if (m_batch)
        PQclear(m_batch);
    if (m_stashBatch)
        PQclear(m_stashBatch);
}

int TOciCursor::FieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TOciCursor::takeBatch(PGresult *r)
{
    if (m_batch)
        PQclear(m_batch);
    m_batch = r;
    m_batchRows = PQntuples(r);
    if (m_rowsFetched > 0)
        m_quietCommit = false; // only the first batch was checked for writes
    m_rowsFetched += m_batchRows;
    if (m_batchRows < m_fetchRows)
        finish();
}

void TOciService::releaseDeclared(const QByteArray &key, bool reusable)
{
    if (key.isEmpty())
        return;
    const auto it = m_declared.find(key);
    if (it == m_declared.end())
        return;
    if (reusable)
        it->InUse = false;
    else
        m_declared.erase(it); // its name stays taken: kept statements and cursors are never renamed
}

void TOciCursor::kill(const EOciError &reason, bool gone)
{
    m_dead = true;
    if (m_service)
        m_service->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), gone);
    if (m_prefetching && m_service && m_service->m_pending == this)
        m_service->collectPending();
    m_prefetching = false;
    if (m_stashBatch)
        PQclear(m_stashBatch);
    m_stashBatch = nullptr;
    if (!m_deadReason)
        m_deadReason = std::make_unique<EOciError>(reason);
    if (m_service)
        m_service->unregisterCursor(this);
    m_service = nullptr;
}

void TOciCursor::finish()
{
    m_done = true;
    TOciService *s = m_service;
    if (!s)
        return;
    if (m_prefetching) {
        s->collectPending();
        m_quietCommit = false; // the batch asked for ahead was not checked
    }
    if (m_stashBatch)
        PQclear(m_stashBatch);
    m_stashBatch = nullptr;
    m_stashError.reset();
    s->unregisterCursor(this);
    m_service = nullptr;
    if (m_dead || !s->m_conn)
        return;
    // A read-only transaction that only this cursor kept open ends with it.
    const bool lastReader = s->m_tx == TOciService::Tx::Read
                            && std::none_of(s->m_cursors.begin(), s->m_cursors.end(),
                                            [](TOciCursor *c) { return c->m_txBound; });
    const bool write = s->m_tx == TOciService::Tx::Write;
    const bool undoAll = lastReader || !write;
    if (!lastReader || m_quietCommit) {
        // Nobody else can tell when this end is done: it is not waited for.
        std::vector<TOciService::Cmd> cmds;
        if (write)
            cmds.push_back(TOciService::simple(kSavepoint));
        cmds.push_back(TOciService::simple("CLOSE " + m_name));
        if (write)
            cmds.push_back(TOciService::simple(kRelease));
        if (lastReader)
            cmds.push_back(TOciService::simple("COMMIT"));
        if (s->sendPending(nullptr, std::move(cmds))) {
            s->m_pendingEndUndoAll = undoAll;
            // Whatever comes of the end, the server closes the cursor before it reads anything
            // sent after it.
            s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), true);
            if (lastReader)
                s->afterCommit();
            return;
        }
    }
    try {
        if (lastReader && s->m_started) {
            // Its later batches were not checked: what they wrote stays in the caller's transaction.
            s->runHousekeeping("CLOSE " + m_name);
            s->endQuietRead(true);
        } else if (lastReader) {
            s->runHousekeeping("CLOSE " + m_name + ";COMMIT");
            s->afterCommit();
        } else if (write) {
            s->runHousekeeping(kSavepoint + ";CLOSE " + m_name + ";" + kRelease);
        } else {
            s->runHousekeeping("CLOSE " + m_name);
        }
        s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), true);
    } catch (const EOciError &e) {
        s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), false);
        // The rows are all here; a cursor that cannot be closed must not spoil the transaction.
        s->debug(QStringLiteral("closing cursor %1: %2").arg(QString::fromLatin1(m_name), e.Message()));
        if (s->m_conn && PQtransactionStatus(s->m_conn) == PQTRANS_INERROR)
            s->undoStatement(undoAll);
    }
}

void TOciCursor::Close()
{
    if (!m_done && !m_dead)
        finish();
    m_done = true;
}

void TOciCursor::ReadAhead()
{
    TOciService *s = m_service;
    if (!s)
        return;
    std::lock_guard lock(s->m_aheadMutex);
    if (s->m_pending == this && s->m_conn)
        PQconsumeInput(s->m_conn); // a broken connection shows when the batch is collected
}

void TOciCursor::prefetch()
{
    TOciService *s = m_service;
    if (m_done || m_dead || !s || !s->m_pendingCmds.empty())
        return;
    std::vector<TOciService::Cmd> cmds;
    const bool inTx = s->m_tx != TOciService::Tx::None;
    if (m_commitAhead)
        cmds.push_back(TOciService::simple("COMMIT"));
    else if (inTx)
        cmds.push_back(TOciService::simple(kSavepoint));
    TOciService::Cmd f = TOciService::simple("FETCH " + QByteArray::number(m_fetchRows) + " FROM " + m_name);
    f.resultFormat = m_binary ? 1 : 0;
    s->m_pendingFetch = cmds.size();
    cmds.push_back(std::move(f));
    if (inTx && !m_commitAhead)
        cmds.push_back(TOciService::simple(kRelease));
    if (s->sendPending(this, std::move(cmds)))
        m_commitAhead = false;
}

int TOciCursor::Fetch()
{
    if (m_dead) {
        if (m_deadReason)
            throw *m_deadReason;
        throw OciLayerError(QStringLiteral("the cursor is closed"));
    }
    if (m_done) {
        if (m_batch)
            PQclear(m_batch);
        m_batch = nullptr;
        m_batchRows = 0;
        return 0;
    }
    TOciService *s = m_service;
    // A cut read in the caller's transaction: the batches before may have written.
    const auto keepWrites = [s] {
        if (s->m_conn && s->m_started && s->m_tx == TOciService::Tx::Read) {
            try {
                s->endQuietRead(false);
            } catch (const EOciError &) {
                // The fetch's error is the one to report.
            }
        }
    };
    if (m_prefetching)
        s->collectPending();
    if (m_stashError) {
        const EOciError e = *m_stashError;
        m_stashError.reset();
        kill(e);
        keepWrites();
        throw e;
    }
    if (m_stashBatch) {
        PGresult *r = m_stashBatch;
        m_stashBatch = nullptr;
        takeBatch(r);
        prefetch();
        return m_batchRows;
    }
    std::vector<TOciService::Cmd> cmds;
    const bool inTx = s->m_tx != TOciService::Tx::None;
    if (m_commitAhead)
        cmds.push_back(TOciService::simple("COMMIT"));
    else if (inTx)
        cmds.push_back(TOciService::simple(kSavepoint));
    TOciService::Cmd f = TOciService::simple("FETCH " + QByteArray::number(m_fetchRows) + " FROM " + m_name);
    f.resultFormat = m_binary ? 1 : 0;
    const size_t fi = cmds.size();
    cmds.push_back(std::move(f));
    if (inTx)
        cmds.push_back(TOciService::simple(kRelease));
    std::vector<TOciService::Res> res;
    try {
        res = s->run(cmds, true);
    } catch (const EOciError &e) {
        kill(e);
        throw;
    }
    const int bad = s->firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, s->m_conn);
        kill(e);
        if (inTx)
            s->undoStatement(false);
        keepWrites();
        throw e;
    }
    PGresult *r = res[fi].r;
    res[fi].r = nullptr;
    takeBatch(r);
    prefetch();
    return m_batchRows;
}

bool TOciCursor::IsNull(int col, int row) const
{
    if (PQgetisnull(m_batch, row, col))
        return true;
    return m_columns[col].Type == TOciType::Text && PQgetlength(m_batch, row, col) == 0;
}

TOciCell TOciCursor::Cell(int col, int row) const
{
    return TOciCell{PQgetvalue(m_batch, row, col), PQgetlength(m_batch, row, col), m_columns[col].Type,
                    PQfformat(m_batch, col) == 1};
}

QByteArray TOciCursor::AsBytes(int col, int row) const
{
    if (PQgetisnull(m_batch, row, col))
        return QByteArray();
    return Cell(col, row).AsBytes();
}

bool TOciCursor::RawIsNull(int col, int row) const
{
    return PQgetisnull(m_batch, row, col) != 0;
}

std::string_view TOciCursor::RawText(int col, int row) const
{
    if (m_columns[col].Type != TOciType::Text && PQfformat(m_batch, col) == 1)
        throw OciLayerError(QStringLiteral("RawText: column %1 is not text").arg(col + 1));
    return std::string_view(PQgetvalue(m_batch, row, col), size_t(PQgetlength(m_batch, row, col)));
}

TOciValue TOciCursor::AsValue(int col, int row) const
{
    if (IsNull(col, row)) {
        switch (m_columns[col].Type) {
        case TOciType::Int16: case TOciType::Int32: return TOciValue::Null(TOciValueType::Int32);
        case TOciType::Int64: return TOciValue::Null(TOciValueType::Int64);
        case TOciType::Numeric: return TOciValue::Null(TOciValueType::Numeric);
        case TOciType::Float4: case TOciType::Float8: return TOciValue::Null(TOciValueType::Float);
        case TOciType::Timestamp: case TOciType::Date: case TOciType::Time: return TOciValue::Null(TOciValueType::Timestamp);
        case TOciType::Bytes: return TOciValue::Null(TOciValueType::Bytes);
        case TOciType::Bool: return TOciValue::Null(TOciValueType::Bool);
        default: return TOciValue::Null(TOciValueType::Text);
        }
    }
    return Cell(col, row).AsValue();
}
