// The statements of TOciService: describing names, running statements and blocks, selects and
// their short form.

#include "oci/oci_service_p.h"

// ---- describing ----


TOciDescription TOciService::Describe(const QString &name)
{
    TOciDescription d;
    QStringList parts = name.trimmed().split(QLatin1Char('.'));
    for (QString &p : parts)
        p = p.trimmed().toLower();
    if (parts.size() == 3)
        parts.removeFirst();
    for (const QString &p : parts)
        if (!OciIsIdentifier(p, false))
            return d;
    if (parts.isEmpty() || parts.size() > 2)
        return d;

    auto query = [this](const QByteArray &sql, const QStringList &args) {
        Cmd c;
        c.sql = sql;
        for (const QString &a : args)
            addValue(c, TOciValue::FromText(a));
        std::vector<Cmd> cmds{c};
        std::vector<Res> res = run(cmds, true);
        const int bad = firstError(res);
        if (bad >= 0)
            raise(res, bad);
        return std::move(res[0]);
    };
    // A table or view.
    const QByteArray relWhere = parts.size() == 2
        ? QByteArray("n.nspname = $1 and c.relname = $2")
        : QByteArray("c.relname = $1 and pg_table_is_visible(c.oid)");
    Res rel = query("select c.oid, c.relkind, n.nspname, c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                    "where c.relkind in ('r', 'v', 'm', 'p', 'f') and " + relWhere, parts);
    if (PQntuples(rel.r) == 1) {
        const char kind = PQgetvalue(rel.r, 0, 1)[0];
        d.Kind = kind == 'v' || kind == 'm' ? TOciObjectKind::View : TOciObjectKind::Table;
        d.Schema = QString::fromUtf8(PQgetvalue(rel.r, 0, 2));
        d.Name = QString::fromUtf8(PQgetvalue(rel.r, 0, 3));
        Res cols = query("select a.attname, a.atttypid, a.atttypmod, a.attnotnull, coalesce(t.typbasetype, 0) "
                         "from pg_attribute a join pg_type t on t.oid = a.atttypid "
                         "where a.attrelid = $1::oid and a.attnum > 0 and not a.attisdropped order by a.attnum",
                         {QString::fromLatin1(PQgetvalue(rel.r, 0, 0))});
        for (int i = 0; i < PQntuples(cols.r); ++i) {
            TOciColumn c;
            c.Name = QString::fromUtf8(PQgetvalue(cols.r, i, 0));
            c.TypeOid = Oid(std::strtoul(PQgetvalue(cols.r, i, 1), nullptr, 10));
            c.TypeMod = std::atoi(PQgetvalue(cols.r, i, 2));
            c.Type = OciTypeOfOid(c.TypeOid);
            if (c.Type == TOciType::Other)
                c.Type = OciTypeOfOid(Oid(std::strtoul(PQgetvalue(cols.r, i, 4), nullptr, 10)));
            d.Columns.push_back(c);
            d.Nullable.push_back(PQgetvalue(cols.r, i, 3)[0] != 't');
        }
        return d;
    }
    // Routines of that name, or every routine of a schema (a package).
    QByteArray procWhere;
    QStringList procArgs = parts;
    if (parts.size() == 2) {
        procWhere = "n.nspname = $1 and p.proname = $2";
    } else {
        procWhere = "p.proname = $1 and pg_function_is_visible(p.oid)";
    }
    const QByteArray procSql =
        "select p.proname, p.prokind, p.prorettype, p.pronargs, p.pronargdefaults, "
        "coalesce(p.proallargtypes, string_to_array(p.proargtypes::text, ' ')::oid[])::text, p.proargmodes::text, "
        "p.proargnames::text, n.nspname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where p.prokind in ('f', 'p') and ";
    Res procs = query(procSql + procWhere + " order by p.proname, p.oid", procArgs);
    bool package = false;
    if (PQntuples(procs.r) == 0 && parts.size() == 1) {
        Res ns = query("select 1 from pg_namespace where nspname = $1", parts);
        if (PQntuples(ns.r) == 1) {
            package = true;
            procs = query(procSql + "n.nspname = $1 order by p.proname, p.oid", parts);
            d.Kind = TOciObjectKind::Package;
            d.Schema = d.Name = parts[0];
        }
    }
    for (int i = 0; i < PQntuples(procs.r); ++i) {
        TOciRoutine r;
        r.Name = QString::fromUtf8(PQgetvalue(procs.r, i, 0));
        r.Kind = PQgetvalue(procs.r, i, 1)[0] == 'p' ? TOciRoutineKind::Procedure : TOciRoutineKind::Function;
        r.ReturnType = r.Kind == TOciRoutineKind::Function ? Oid(std::strtoul(PQgetvalue(procs.r, i, 2), nullptr, 10)) : 0;
        const int defaults = std::atoi(PQgetvalue(procs.r, i, 4));
        const QStringList types = arrayItems(PQgetvalue(procs.r, i, 5));
        const QStringList modes = arrayItems(PQgetvalue(procs.r, i, 6));
        const QStringList names = arrayItems(PQgetvalue(procs.r, i, 7));
        int inputs = 0;
        for (int k = 0; k < types.size(); ++k) {
            const QString m = k < modes.size() ? modes[k] : QStringLiteral("i");
            if (m == QLatin1String("t"))
                continue; // columns of RETURNS TABLE are the result, not arguments
            TOciArgument a;
            a.Name = k < names.size() ? names[k] : QString();
            a.TypeOid = Oid(types[k].toUInt());
            a.Type = OciTypeOfOid(a.TypeOid);
            a.Direction = m == QLatin1String("o") ? TOciDirection::Out
                        : m == QLatin1String("b") ? TOciDirection::InOut : TOciDirection::In;
            if (a.Direction != TOciDirection::Out)
                ++inputs;
            r.Arguments.push_back(a);
        }
        // The last "defaults" input arguments have defaults.
        int seen = 0;
        for (TOciArgument &a : r.Arguments)
            if (a.Direction != TOciDirection::Out)
                a.HasDefault = ++seen > inputs - defaults;
        if (!package) {
            d.Schema = QString::fromUtf8(PQgetvalue(procs.r, i, 8));
            d.Name = r.Name;
            d.Kind = r.Kind == TOciRoutineKind::Procedure ? TOciObjectKind::Procedure : TOciObjectKind::Function;
        }
        d.Routines.push_back(std::move(r));
    }
    return d;
}

// ---- statements ----

void TOciService::setOut(TOciParams *params, const QString &name, const PGresult *r, int col)
{
    TOciParam *p = params ? params->Find(name) : nullptr;
    if (!p)
        throw unbound(name);
    if (PQntuples(r) < 1 || PQgetisnull(r, 0, col)) {
        p->Value = TOciValue::Null(p->Value.Type());
        return;
    }
    const TOciCell cell{PQgetvalue(r, 0, col), PQgetlength(r, 0, col), OciTypeOfOid(PQftype(r, col)),
                        PQfformat(r, col) == 1};
    if (cell.type == TOciType::Text && cell.len == 0) {
        p->Value = TOciValue::Null(p->Value.Type());
        return;
    }
    p->Value = cell.AsValueOf(p->Value.Type());
}

bool TOciService::learnTextParam(const EOciError &e)
{
    if (e.SqlState() != "42P18" || m_committedInRun || m_textParams.size() > 64)
        return false;
    const int dollar = e.Text().lastIndexOf(QLatin1Char('$'));
    bool ok = false;
    const int n = dollar < 0 ? 0 : e.Text().mid(dollar + 1).toInt(&ok);
    if (!ok || n < 1)
        return false;
    const quint64 key = (quint64(m_step) << 32) | quint64(n - 1);
    if (m_textParams.contains(key))
        return false;
    m_textParams.insert(key);
    return true;
}

// Untyped text parameters let the server take the type the statement needs, as Oracle converts
// strings; where nothing tells the type (":x" alone in a select list), they go again as text.
qint64 TOciService::runSteps(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter)
{
    m_textParams.clear();
    for (;;) {
        try {
            const qint64 rows = runStepsOnce(steps, params, commitAfter);
            m_textParams.clear();
            return rows;
        } catch (const EOciError &e) {
            if (!learnTextParam(e)) {
                m_textParams.clear();
                throw;
            }
        }
    }
}


qint64 TOciService::runStepsOnce(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter)
{
    m_committedInRun = false;
    qint64 total = 0;
    bool inSp = false, begunHere = false, any = false;
    int lastExec = -1;
    for (int i = 0; i < int(steps.size()); ++i)
        if (steps[i].kind != TOciStepKind::Null && steps[i].kind != TOciStepKind::Commit
            && steps[i].kind != TOciStepKind::Rollback)
            lastExec = i;
    const int execCount = int(std::count_if(steps.begin(), steps.end(), [](const TOciStep &s) {
        return s.kind != TOciStepKind::Null && s.kind != TOciStepKind::Commit && s.kind != TOciStepKind::Rollback;
    }));
    // One statement with commit and no open transaction: the server's own auto-commit.
    const bool bare = commitAfter && m_tx == Tx::None && execCount == 1 && steps.size() == 1;

    for (int i = 0; i < int(steps.size()); ++i) {
        const TOciStep &st = steps[i];
        m_step = i;
        if (st.kind == TOciStepKind::Null)
            continue;
        if (st.kind == TOciStepKind::Commit) {
            any = true;
            m_committedInRun = true;
            m_started = false;
            if (m_tx != Tx::None) {
                runHousekeeping(inSp ? kRelease + ";COMMIT" : QByteArray("COMMIT"));
                afterCommit();
            }
            inSp = begunHere = false;
            continue;
        }
        if (st.kind == TOciStepKind::Rollback) {
            any = true;
            m_committedInRun = true;
            Rollback();
            inSp = begunHere = false;
            continue;
        }
        if (isSavepointControl(st.text.sql)) {
            // The caller's own savepoint must not sit inside the statement savepoint, whose release
            // would destroy it; outside a transaction it begins one, as on Oracle.
            if (inSp) {
                runHousekeeping(kRelease);
                inSp = false;
            }
            std::vector<Cmd> cmds;
            if (m_tx == Tx::None) {
                cmds.push_back(simple("BEGIN"));
                begunHere = true;
            }
            Cmd main;
            bind(main, st.text, params, steps.size() == 1);
            cmds.push_back(std::move(main));
            std::vector<Res> res = run(cmds, true);
            const int bad = firstError(res);
            if (bad >= 0) {
                EOciError e = OciErrorFromResult(res[bad].r, m_conn);
                if (begunHere)
                    undoStatement(true);
                throw e;
            }
            m_tx = Tx::Write;
            any = true;
            continue;
        }
        std::vector<Cmd> cmds;
        if (!bare && !inSp) {
            if (m_tx == Tx::None) {
                cmds.push_back(simple("BEGIN"));
                begunHere = true;
            }
            cmds.push_back(simple(kSavepoint));
            inSp = true;
        }
        const size_t mainIndex = cmds.size();
        Cmd main;
        bind(main, st.text, params, steps.size() == 1);
        cmds.push_back(std::move(main));
        // SELECT INTO may still fail on its row count: its savepoint is released after that.
        const bool releaseHere = i == lastExec && inSp && !st.intoExactlyOne;
        if (releaseHere)
            cmds.push_back(simple(kRelease));
        std::vector<Res> res;
        try {
            res = run(cmds, true);
        } catch (const EOciError &) {
            if (m_conn)
                undoStatement(begunHere);
            throw;
        }
        const int bad = firstError(res);
        if (bad >= 0) {
            EOciError e = OciErrorFromResult(res[bad].r, m_conn);
            if (inSp || begunHere)
                undoStatement(begunHere);
            throw e;
        }
        if (releaseHere)
            inSp = false;
        if (!bare)
            m_tx = Tx::Write;
        else
            ++m_writeCommits;
        any = true;
        const PGresult *r = res[mainIndex].r;
        const char *rows = PQcmdTuples(const_cast<PGresult *>(r));
        if (rows && *rows)
            total += std::atoll(rows);
        if (!st.intoBinds.isEmpty()) {
            const int n = PQntuples(r);
            if (st.intoExactlyOne && n != 1) {
                EOciError e = n == 0 ? EOciError(TOciErrorKind::NoDataFound, 1403, "P0002", QStringLiteral("no data found"))
                                     : EOciError(TOciErrorKind::TooManyRows, 1422, "P0003",
                                                 QStringLiteral("exact fetch returns more than requested number of rows"));
                if (inSp || begunHere)
                    undoStatement(begunHere);
                throw e;
            }
            for (int k = 0; k < st.intoBinds.size() && k < PQnfields(r); ++k)
                setOut(params, st.intoBinds[k], r, k);
        }
        if (st.kind == TOciStepKind::AssignBind) {
            setOut(params, st.target, r, 0);
        } else if (st.kind == TOciStepKind::Call && PQresultStatus(r) == PGRES_TUPLES_OK
                   && st.text.sql.startsWith("call") && params) {
            // OUT and INOUT values come back as one row, a column per such parameter.
            std::vector<bool> used(st.callArgs.size(), false);
            for (int col = 0; col < PQnfields(r); ++col) {
                const QString colName = QString::fromUtf8(PQfname(r, col));
                int pick = -1;
                for (size_t k = 0; k < st.callArgs.size() && pick < 0; ++k)
                    if (!used[k] && st.callArgs[k].paramName == colName)
                        pick = int(k);
                for (size_t k = 0; k < st.callArgs.size() && pick < 0; ++k) {
                    const TOciParam *p = params->Find(st.callArgs[k].bindName);
                    if (!used[k] && st.callArgs[k].paramName.isEmpty() && p
                        && p->Direction != TOciDirection::In)
                        pick = int(k);
                }
                if (pick < 0)
                    continue;
                used[pick] = true;
                setOut(params, st.callArgs[pick].bindName, r, col);
            }
        }
    }
    if (!any)
        Ping(); // "begin null; end;" still asks the server
    if (inSp) {
        runHousekeeping(kRelease);
        inSp = false;
    }
    if (commitAfter && m_tx != Tx::None)
        Commit();
    return total;
}



qint64 TOciService::Execute(const QString &sql, TOciParams *params, bool autoCommit)
{
    ensureConnected();
    checkNoZero(sql);
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    switch (plan.kind) {
    case TOciPlanKind::Commit:
        Commit();
        return 0;
    case TOciPlanKind::Rollback:
        Rollback();
        return 0;
    default:
        break;
    }
    if (plan.autonomous) {
        // Its own transaction on a side session, committed there whatever the block says.
        if (!m_autonomous || !m_autonomous->Connected()) {
            auto side = std::make_shared<TOciService>();
            side->OnDebugMessage = OnDebugMessage;
            side->Connect(m_params);
            setAutonomous(std::move(side));
        }
        const qint64 rows = m_autonomous->runSteps(plan.steps, params, false);
        if (m_autonomous->InTransaction())
            m_autonomous->Commit();
        return rows;
    }
    // A select run as a statement opens no transaction, as in Oracle; one that locks rows keeps
    // them until the transaction ends.
    const bool commit = autoCommit || m_autoCommit;
    if (plan.kind == TOciPlanKind::Select && !plan.locking && m_started && !commit && m_tx != Tx::Write) {
        // In the caller's transaction what the select wrote stays there until its end; a
        // transaction it began without writing ends, one of open reads stays theirs.
        const bool begun = m_tx == Tx::None;
        const qint64 rows = runSteps(plan.steps, params, false);
        endQuietRead(begun);
        return rows;
    }
    if (plan.kind == TOciPlanKind::Select && m_tx == Tx::None && !plan.locking) {
        const qint64 rows = runSteps(plan.steps, params, true);
        if (commit)
            m_started = false;
        return rows;
    }
    const qint64 rows = runSteps(plan.steps, params, commit);
    if (commit)
        m_started = false; // also a statement the server committed on its own
    return rows;
}

bool TOciService::IsSelect(const QString &sql)
{
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    return plan.kind == TOciPlanKind::Select && plan.steps.size() == 1;
}

std::unique_ptr<TOciCursor> TOciService::Select(const QString &sql, const TOciParams *params, int fetchRows)
{
    ensureConnected();
    checkNoZero(sql);
    if (fetchRows < 1)
        fetchRows = 1000;
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    if (plan.kind != TOciPlanKind::Select || plan.steps.size() != 1)
        throw OciLayerError(QStringLiteral("Select: wrong query type\n") + sql);
    m_textParams.clear();
    m_committedInRun = false;
    m_step = 0;
    for (;;) {
        try {
            auto c = selectOnce(plan, sql, params, fetchRows);
            if (!c)
                continue; // its first batch came in binary for columns that need text, or its
                          // kept cursor name was taken: run again
            m_textParams.clear();
            return c;
        } catch (const EOciError &e) {
            if (!learnTextParam(e)) {
                m_textParams.clear();
                throw;
            }
        }
    }
}

void TOciService::describeColumns(TOciCursor &cur, const PGresult *r)
{
    const int nf = PQnfields(r);
    cur.m_columns.resize(nf);
    for (int i = 0; i < nf; ++i) {
        TOciColumn &c = cur.m_columns[i];
        c.Name = QString::fromUtf8(PQfname(r, i));
        c.TypeOid = PQftype(r, i);
        c.Type = OciTypeOfOid(c.TypeOid);
        c.TypeMod = PQfmod(r, i);
        c.TableOid = PQftable(r, i) == InvalidOid ? 0 : PQftable(r, i);
        c.TableColumn = PQftablecol(r, i);
    }
    resolveTypes(cur.m_columns);
}

std::unique_ptr<TOciCursor> TOciService::selectOnce(const TOciPlan &plan, const QString &sql,
                                                    const TOciParams *params, int fetchRows)
{
    // Every select runs once, through its cursor: a select that calls a writing routine writes
    // once per row, and a result bigger than the first batch is fetched from the same cursor.
    // Outside a transaction the cursor opens a read one, which ends after its first batch (a
    // select that wrote keeps it until the cursor ends; in the caller's started transaction,
    // until that ends).
    std::vector<Cmd> cmds;
    const bool begun = m_tx == Tx::None;
    Cmd declare;
    bind(declare, plan.steps[0].text, params, true);
    // What the select's rows look like the next time it runs outside a transaction: its text and
    // parameter types.
    QByteArray shape;
    if (begun) {
        shape = plan.steps[0].text.sql;
        for (const Oid t : declare.types)
            shape += '\0' + QByteArray::number(t);
    }
    if (begun && !m_started && !plan.locking && !m_binaryFirst.contains(shape)) {
        const auto known = m_shortShapes.constFind(shape);
        const bool isShort = known != m_shortShapes.cend()
                                 ? *known >= 0 && *known <= qint64(fetchRows)
                                 : TrailingLimit(plan.steps[0].text.sql) <= qint64(fetchRows);
        if (isShort)
            return selectShort(std::move(declare), shape, fetchRows);
    }
    cmds.push_back(simple(begun ? QByteArray("BEGIN") : kSavepoint));
    QByteArray declaredKey = declare.sql;
    declaredKey += plan.locking ? "\nL" : "\nH";
    for (const Oid t : declare.types)
        declaredKey += ' ' + QByteArray::number(t);
    auto kept = m_declared.find(declaredKey);
    bool prepare = false;
    if (kept == m_declared.end() && m_declared.size() < kDeclaredTexts) {
        if (m_declaredOnce.contains(declaredKey)) {
            prepare = true;
            const QByteArray id = QByteArray::number(++m_declaredCounter);
            kept = m_declared.insert(declaredKey, TDeclared{"bvx_ds" + id, "bvx_dc" + id});
        } else {
            if (m_declaredOnce.size() >= 4 * kDeclaredTexts)
                m_declaredOnce.clear();
            m_declaredOnce.insert(declaredKey);
        }
    }
    const bool useKept = kept != m_declared.end() && !kept->InUse;
    if (!useKept)
        declaredKey.clear();
    const QByteArray name = useKept ? kept->Cursor : "bvx_c" + QByteArray::number(++m_cursorCounter);
    // Row locks live only as long as their transaction, and so does such a cursor.
    declare.sql = "DECLARE " + name + (plan.locking ? " NO SCROLL CURSOR FOR " : " NO SCROLL CURSOR WITH HOLD FOR ")
                  + declare.sql;
    if (prepare) {
        Cmd p;
        p.kind = Cmd::Prepare;
        p.stmtName = kept->Stmt;
        p.sql = declare.sql;
        p.types = declare.types;
        cmds.push_back(std::move(p));
    }
    if (useKept) {
        declare.kind = Cmd::Prepared;
        declare.stmtName = kept->Stmt;
        kept->InUse = true;
    }
    const size_t fetchAt = cmds.size() + 1;
    // A select run before outside a transaction, whose result held bytea and came whole in
    // binary, has its first batch in binary as well: a stored file travels as its bytes, not as
    // hex text of twice its size. Only such a select that begins its own transaction: should its
    // columns have changed meanwhile, it is undone whole and runs again with a text first batch.
    const bool binaryFirst = begun && m_binaryFirst.contains(shape);
    cmds.push_back(std::move(declare));
    cmds.push_back(simple("FETCH " + QByteArray::number(fetchRows) + " FROM " + name));
    cmds.back().resultFormat = binaryFirst ? 1 : 0;
    // Whether the transaction begun here has written anything, for a commit that need not be
    // waited for; in the caller's transaction, whether a read one now holds writes to keep.
    if (!begun)
        cmds.push_back(simple(kRelease));
    const size_t checkAt = cmds.size();
    if (begun || (m_started && m_tx == Tx::Read && !plan.locking))
        cmds.push_back(simple(kQuietCheck));
    const bool checked = cmds.size() > checkAt;
    std::vector<Res> res;
    try {
        res = run(cmds, true);
    } catch (const EOciError &) {
        if (useKept)
            releaseDeclared(declaredKey, false);
        if (m_conn)
            undoStatement(begun);
        throw;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, m_conn);
        // The cursor of a kept statement is gone with the undo, but one its name still stands
        // for (its end failed unseen) makes the statement useless: it is run again under new names.
        // A statement that could not be kept is not tried again.
        const char *state = PQresultErrorField(res[bad].r, PG_DIAG_SQLSTATE);
        const bool nameTaken = useKept && state && std::strcmp(state, "42P03") == 0;
        if (useKept)
            releaseDeclared(declaredKey, !nameTaken && !(prepare && !res[1].ok()));
        undoStatement(begun);
        if (nameTaken)
            return nullptr;
        throw e;
    }
    const PGresult *check = checked ? res[checkAt].r : nullptr;
    const bool wrote = check && WroteBy(check);
    if (begun || plan.locking)
        m_tx = plan.locking ? Tx::Write : Tx::Read;
    if (m_started && wrote)
        m_tx = Tx::Write;
    std::unique_ptr<TOciCursor> cur(new TOciCursor(this, name, fetchRows));
    cur->m_declaredKey = declaredKey;
    cur->m_txBound = true;
    cur->m_hold = !plan.locking;
    cur->m_quietCommit = begun && !plan.locking && check && !wrote;
    m_cursors.push_back(cur.get());
    PGresult *r = res[fetchAt].r;
    res[fetchAt].r = nullptr;
    try {
        describeColumns(*cur, r);
    } catch (...) {
        PQclear(r);
        throw;
    }
    // timestamptz comes as UTC in binary but as session time in text: it stays text.
    cur->m_binary = std::all_of(cur->m_columns.begin(), cur->m_columns.end(), [this](const TOciColumn &c) {
        const Oid base = m_domainBase.value(c.TypeOid, 0);
        return OciTypeHasBinary(c.Type) && c.TypeOid != 1184 && base != 1184;
    });
    if (binaryFirst && !cur->m_binary) {
        PQclear(r);
        m_binaryFirst.remove(shape);
        undoStatement(true);
        return nullptr;
    }
    const bool bytes = std::any_of(cur->m_columns.begin(), cur->m_columns.end(),
                                   [](const TOciColumn &c) { return c.Type == TOciType::Bytes; });
    if (begun && cur->m_binary && bytes) {
        if (!binaryFirst && m_binaryFirst.size() >= kBinaryFirstTexts)
            m_binaryFirst.clear();
        m_binaryFirst.insert(shape);
    } else if (binaryFirst) {
        m_binaryFirst.remove(shape);
    }
    cur->takeBatch(r);
    // A read of its own that came whole in its first batch and wrote nothing runs without a
    // cursor next time; one that wrote, or read stored files, never does.
    if (begun && !m_started && !plan.locking && check) {
        if (wrote || bytes || cur->m_done) {
            if (m_shortShapes.size() >= kShortShapes)
                m_shortShapes.clear();
            m_shortShapes.insert(shape, wrote || bytes ? -1 : cur->m_batchRows);
        } else {
            m_shortShapes.remove(shape);
        }
    }
    // A read that began the transaction ends it now rather than with its last row: the held
    // cursor keeps its rows past the commit, and an idle session holds back no vacuum and no lock.
    // The commit goes ahead with the next batch, so that the first rows need not wait for the
    // rest; its failure is the cursor's, seen at its next fetch. Not in the caller's transaction:
    // the rows still to come may write, and the commit would keep what they write.
    if (begun && cur->m_quietCommit && !cur->m_done && m_tx == Tx::Read && !m_started) {
        cur->m_commitAhead = true;
        afterCommit();
    }
    cur->prefetch();
    if (cur->m_commitAhead) {
        cur->m_commitAhead = false;
        try {
            runHousekeeping("COMMIT");
        } catch (const EOciError &) {
            undoStatement(true);
            throw;
        }
    }
    return cur;
}

std::unique_ptr<TOciCursor> TOciService::selectShort(Cmd stmt, const QByteArray &shape, int fetchRows)
{
    // One statement in a transaction of its own that ends with it (the pipeline's sync): no
    // cursor, nothing left open. A text run again is parsed and planned through a statement the
    // session keeps.
    std::vector<Cmd> cmds;
    auto kept = m_shortKept.find(shape);
    bool prepare = false;
    if (kept == m_shortKept.end() && m_shortKept.size() < kShortKept) {
        if (m_shortOnce.contains(shape)) {
            prepare = true;
            kept = m_shortKept.insert(shape, "bvx_qs" + QByteArray::number(++m_shortCounter));
            Cmd p;
            p.kind = Cmd::Prepare;
            p.stmtName = *kept;
            p.sql = stmt.sql;
            p.types = stmt.types;
            cmds.push_back(std::move(p));
        } else {
            if (m_shortOnce.size() >= 4 * kShortKept)
                m_shortOnce.clear();
            m_shortOnce.insert(shape);
        }
    }
    const bool useKept = kept != m_shortKept.end();
    if (useKept) {
        stmt.kind = Cmd::Prepared;
        stmt.stmtName = *kept;
    }
    cmds.push_back(std::move(stmt));
    std::vector<Res> res;
    try {
        res = run(cmds, true);
    } catch (const EOciError &) {
        // Lost, or its answer cut: whether it was made is not known.
        if (useKept)
            m_shortKept.remove(shape);
        throw;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, m_conn);
        // A kept statement outlives a failed run (statements are not undone with their
        // transaction), but not one refused when it was made, nor one whose plan no longer fits
        // (its columns changed) or that the session dropped: those are not used again, and the
        // select runs again unkept (names are never reused).
        const QByteArray &state = e.SqlState();
        const bool stale = useKept && !prepare && (state == "0A000" || state == "26000");
        if ((prepare && !res[0].ok()) || stale) {
            m_shortKept.remove(shape);
            m_shortOnce.remove(shape);
        }
        if (stale)
            return nullptr;
        throw e;
    }
    PGresult *r = res.back().r;
    res.back().r = nullptr;
    std::unique_ptr<TOciCursor> cur(new TOciCursor(nullptr, QByteArray(), fetchRows));
    try {
        describeColumns(*cur, r);
    } catch (...) {
        PQclear(r);
        throw;
    }
    // All its rows are in one batch; should a select known as short have grown past a batch, it
    // goes through a cursor again next time.
    cur->m_batch = r;
    cur->m_batchRows = PQntuples(r);
    cur->m_rowsFetched = cur->m_batchRows;
    cur->m_done = true;
    // Stored files travel as their bytes, which only a cursor's binary first batch does.
    const bool bytes = std::any_of(cur->m_columns.begin(), cur->m_columns.end(),
                                   [](const TOciColumn &c) { return c.Type == TOciType::Bytes; });
    if (cur->m_batchRows > fetchRows)
        m_shortShapes.remove(shape);
    else if (bytes || m_shortShapes.contains(shape)) {
        if (m_shortShapes.size() >= kShortShapes)
            m_shortShapes.clear();
        m_shortShapes.insert(shape, bytes ? -1 : cur->m_batchRows);
    }
    return cur;
}
