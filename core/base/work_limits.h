#pragma once
// The longer statement limit of a named kind of long work (a report, a rating, a bill run, an
// import, the month's jobs) for the session of a connection, while the object lives; then the
// login's own limit again. The server gives it (bvx_session.set_work_limits): a staff login
// does not set its limits itself. A connection that is no database session of the suite's
// layer is left as it is.

class TbuDBConnection;

class TWorkLimits
{
public:
    TWorkLimits(TbuDBConnection *db, const char *kind);
    ~TWorkLimits();
    TWorkLimits(const TWorkLimits &) = delete;
    TWorkLimits &operator=(const TWorkLimits &) = delete;

private:
    TbuDBConnection *m_db = nullptr;
};
