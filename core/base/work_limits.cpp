#include "base/work_limits.h"

#include "base/ora_connection.h"

#include <QDebug>

namespace {

TOciService *serviceOf(TbuDBConnection *db)
{
    auto *ora = dynamic_cast<TbvxOraConnection *>(db);
    return ora && ora->Service() && ora->Service()->Connected() ? ora->Service() : nullptr;
}

} // namespace

TWorkLimits::TWorkLimits(TbuDBConnection *db, const char *kind)
{
    TOciService *s = serviceOf(db);
    if (!s)
        return;
    try {
        s->SetWorkLimits(kind);
        m_db = db;
    } catch (const std::exception &e) {
        // The work runs within the login's own limit then.
        qDebug() << "work limits not set:" << kind << e.what();
    }
}

TWorkLimits::~TWorkLimits()
{
    TOciService *s = m_db ? serviceOf(m_db) : nullptr;
    if (!s)
        return;
    try {
        s->SetWorkLimits("office");
    } catch (const std::exception &e) {
        // A session lost meanwhile starts with the login's own limit anyway.
        qDebug() << "work limits not set back:" << e.what();
    }
}
