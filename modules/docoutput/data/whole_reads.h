#pragma once
// The planner's fraction of a cursor's rows set to all of them while the object lives: the bulk
// reads are read to their end, and a cursor is otherwise planned for its first rows. The setting
// is the session's, not the transaction's: a read outside a transaction runs in one of its own,
// and a local setting made before it would be gone by then. The value it found comes back when
// the object goes (in a transaction that is later undone, the undo gives it back as well).

#include "base/db_connection.h"

#include <QVariant>

#include <memory>
#include <utility>

class TWholeReads
{
public:
    explicit TWholeReads(TbuDBConnection *ADB) : FDB(ADB)
    {
        std::unique_ptr<TbuDBRecords> r =
            FDB->Select(QStringLiteral("select current_setting('cursor_tuple_fraction'),"
                                       " set_config('cursor_tuple_fraction', '1', false)"),
                        TbuDBQueryOptions(), QVariantList{});
        FFraction = r->GetAsString(0);
    }
    ~TWholeReads()
    {
        try {
            Restore();
        } catch (...) {
            // the read's own error is the one to report
        }
    }
    // Gives the setting back now, once the last bulk read is declared.
    void Restore()
    {
        if (FFraction.isEmpty())
            return;
        const QString fraction = std::exchange(FFraction, QString());
        FDB->Select(QStringLiteral("select set_config('cursor_tuple_fraction', :1, false)"), QVariantList{fraction});
    }
    TWholeReads(const TWholeReads &) = delete;
    TWholeReads &operator=(const TWholeReads &) = delete;

private:
    TbuDBConnection *FDB;
    QString FFraction;
};
