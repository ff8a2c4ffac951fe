/*
 * Wraps one libpq connection so that a statement comes back as an Answer with an outcome class.
 * run and copyIn first call ensure, which reconnects if needed, and then mostly hand their result
 * to classify, which sorts it by SQLSTATE and drops a broken connection. The next call then starts
 * on a new session, and whatever the old one held, such as an open transaction, is gone.
 */
#include "pq.h"

#include <stdexcept>
#include <thread>

namespace soak {

std::string Answer::value() const
{
    return at(0, 0);
}

std::string Answer::at(int row, int col) const
{
    // The order matters: a missing result or a cell out of range is caught before PQgetisnull
    // reads it. A null gives the same empty text as an empty string.
    if (!result || row >= PQntuples(result.get()) || col >= PQnfields(result.get()) || PQgetisnull(result.get(), row, col))
        return {};
    return PQgetvalue(result.get(), row, col);
}

namespace {

std::string quoted(const std::string &v)
{
    // libpq needs quotes around values with spaces, and a backslash before a quote or backslash:
    // it's becomes 'it\'s'.
    std::string r = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            r += '\\';
        r += c;
    }
    return r + "'";
}

} // namespace

std::string connInfo(const std::string &host, const std::string &db, const std::string &user,
                     const std::string &password)
{
    std::string s = "host=" + quoted(host) + " dbname=" + quoted(db) + " application_name=bxsoak connect_timeout=10";
    if (!user.empty())
        s += " user=" + quoted(user);
    if (!password.empty())
        s += " password=" + quoted(password);
    return s;
}

Connection::Connection(std::string conninfo, std::string afterLogin)
    : conninfo_(std::move(conninfo)), afterLogin_(std::move(afterLogin))
{
}

Connection::~Connection()
{
    drop();
}

void Connection::drop()
{
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

bool Connection::ensure(std::chrono::seconds patience)
{
    // PQstatus gives the last known state and asks the server nothing; a dead link shows only when
    // a statement fails.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return true;
    drop();
    // The deadline is tested only after a failed attempt, so at least one is made and the wait can
    // overrun patience.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        conn_ = PQconnectdb(conninfo_.c_str());
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
            // The routines' notices are theirs to give the programs; the soak counts answers.
            PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
            // A session whose setup statement fails is dropped and tried again, so none is handed
            // out without it.
            if (!afterLogin_.empty()) {
                ResultPtr r(PQexec(conn_, afterLogin_.c_str()));
                if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
                    drop();
                    if (std::chrono::steady_clock::now() > until)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    continue;
                }
            }
            // Starts at -1, so the first connection makes it 0 and later ones count as reconnects.
            ++reconnects_;
            return true;
        }
        drop();
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

Answer Connection::run(const std::string &sql, const Params &params)
{
    Answer a;
    if (!ensure()) {
        a.outcome = Outcome::Lost;
        a.message = "no connection";
        return a;
    }
    // The pointers refer to the strings in params, which outlive the call; nullopt becomes a null
    // pointer, which is SQL NULL.
    std::vector<const char *> values;
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    // Without parameters by the simple protocol: a procedure that commits is called at the top level.
    if (params.empty())
        a.result.reset(PQexec(conn_, sql.c_str()));
    else
        a.result.reset(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0));
    return classify(std::move(a));
}

Answer Connection::copyIn(const std::string &sql, const std::string &data)
{
    Answer a;
    if (!ensure()) {
        a.outcome = Outcome::Lost;
        a.message = "no connection";
        return a;
    }
    ResultPtr r(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
        a.result = std::move(r);
        return classify(std::move(a));
    }
    if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(conn_, nullptr) != 1) {
        a.outcome = Outcome::Lost;
        a.message = PQerrorMessage(conn_);
        drop();
        return a;
    }
    ResultPtr last;
    // The connection takes no new command until PQgetResult has returned null; an error in the
    // copied rows also arrives here.
    while (PGresult *x = PQgetResult(conn_))
        last.reset(x);
    a.result = std::move(last);
    return classify(std::move(a));
}

// A failure inside a transaction ends all of it, so the caller must start again from its begin.
Answer Connection::classify(Answer a)
{
    const ExecStatusType st = a.result ? PQresultStatus(a.result.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        a.outcome = Outcome::Done;
        return a;
    }
    const char *state = a.result ? PQresultErrorField(a.result.get(), PG_DIAG_SQLSTATE) : nullptr;
    a.state = state ? state : "";
    // Read before the drop or the rollback, since the text belongs to the connection.
    a.message = PQerrorMessage(conn_);
    // Class 08 is connection trouble, and 57P01 to 57P03 mean a server that is shutting down or
    // not yet accepting connections.
    if (PQstatus(conn_) != CONNECTION_OK || a.state.rfind("08", 0) == 0 || a.state == "57P01" || a.state == "57P02"
        || a.state == "57P03" || a.state.empty()) {
        a.outcome = Outcome::Lost;
        drop();
    } else if (a.state == "40001" || a.state == "40P01" || a.state == "55P03") {
        a.outcome = Outcome::Retry;
    } else if (a.state.rfind("BX", 0) == 0) {
        a.outcome = Outcome::Refused;
    } else {
        a.outcome = Outcome::Fault;
    }
    // A failed statement in an explicit transaction leaves it aborted.
    if (conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR)
        PQclear(PQexec(conn_, "rollback"));
    return a;
}

Answer Connection::must(const std::string &sql, const Params &params)
{
    Answer a = run(sql, params);
    if (a.outcome != Outcome::Done)
        throw std::runtime_error(sql.substr(0, 200) + ": " + a.state + " " + a.message);
    return a;
}

} // namespace soak
