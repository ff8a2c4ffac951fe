#pragma once
// What the module's routines share: a unit of work that joins the caller's, binds of an optional
// reference and of a text, and the next value of a sequence.
#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <QString>
#include <QVariant>

#include <type_traits>

namespace requests_data {

// A unit of its own unless the caller already holds one.
template <typename F>
auto Unit(TbuDBConnection *DB, F &&Change) -> decltype(Change())
{
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    try {
        if constexpr (std::is_void_v<decltype(Change())>) {
            Change();
            if (own)
                DB->Commit();
        } else {
            auto r = Change();
            if (own)
                DB->Commit();
            return r;
        }
    } catch (...) {
        if (own)
            DB->Rollback();
        throw;
    }
}

// 0 is no reference.
inline void BindId(TbuBindVariables &B, const QString &Name, qint64 V)
{
    B.Add(ftuInt64, Name, btIn)->SetAsVariant(V > 0 ? QVariant(V) : QVariant());
}

inline void BindText(TbuBindVariables &B, const QString &Name, const QString &V)
{
    B.Add(ftuWideString, Name, btIn)->SetAsVariant(V);
}

inline qint64 NextId(TbuDBConnection *DB, const QString &Sequence)
{
    TbuBindVariables b;
    BindText(b, QStringLiteral("seq"), Sequence);
    return DB->Select(QStringLiteral("select nextval(cast(:seq as regclass))"), &b).toLongLong();
}

} // namespace requests_data
