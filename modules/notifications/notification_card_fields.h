#pragma once
// The notification card's readers of its records and its connection, shared by its files.

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/session.h"

#include <QString>
#include <QVariant>

namespace notification_card_fields {

inline TbuDBConnection *Conn() { return CurrentDBConnection(); }

inline QString Str(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    return f && R && !f->IsNull(R) ? f->AsString(R) : QString();
}

inline qint64 Int(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    return f && R && !f->IsNull(R) ? f->AsInt64(R) : 0;
}

inline QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

} // namespace notification_card_fields
