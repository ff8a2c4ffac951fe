#pragma once
// A small libpq layer of the soak: one connection that reconnects, statements with text
// parameters, and the answer's class (done, refused by the rules, to be retried, lost).
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace soak {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

enum class Outcome {
    Done,     // the statement did its work
    Refused,  // the system's own refusal (SQLSTATE BXnnn): the work was checked and not done
    Retry,    // a deadlock, a serialization failure or a lock timeout: the work was not done
    Lost,     // the connection broke: whether a commit happened is unknown
    Fault,    // any other error: a defect the soak reports
};

struct Answer {
    Outcome outcome = Outcome::Fault;
    std::string state;
    std::string message;
    ResultPtr result;
    // First column of the first row, "" for none or null.
    std::string value() const;
    int rows() const { return result ? PQntuples(result.get()) : 0; }
    std::string at(int row, int col) const;
};

using Params = std::vector<std::optional<std::string>>;

class Connection {
public:
    explicit Connection(std::string conninfo, std::string afterLogin = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects when not connected; tries for up to `patience` (a restarting server).
    bool ensure(std::chrono::seconds patience = std::chrono::seconds(60));
    Answer run(const std::string &sql, const Params &params = {});
    // COPY ... FROM STDIN with the given rows (each ending with a line break).
    Answer copyIn(const std::string &sql, const std::string &data);
    // A statement that must work: throws with the server's message otherwise.
    Answer must(const std::string &sql, const Params &params = {});
    std::string scalar(const std::string &sql, const Params &params = {}) { return must(sql, params).value(); }
    int backendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }
    void drop();
    int reconnects() const { return reconnects_; }

private:
    Answer classify(Answer a);
    std::string conninfo_;
    std::string afterLogin_;
    PGconn *conn_ = nullptr;
    int reconnects_ = -1;
};

// A libpq connect string of a socket folder, database and login (password optional).
std::string connInfo(const std::string &host, const std::string &db, const std::string &user = {},
                     const std::string &password = {});

} // namespace soak
