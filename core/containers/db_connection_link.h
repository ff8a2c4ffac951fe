#pragma once
// What the in-memory engine asks of the database connection, and nothing more. The connection
// layer installs these entries when it starts; until then the engine uses its own fallbacks
// (date literals in the session's "dd.mm.yyyy" form) or raises for what needs a live database.

#include "base/phisical_fields.h"

#include <QString>

class QIODevice;
class TbuDBConnection;
class TbuDBMetainfo;

struct TbuConnectionLink
{
    // Literal of a date (IncludeTime: with the time of day) in the connection's SQL dialect.
    QString (*FormatDateTime)(TbuDBConnection *AConnection, TDateTime AValue, bool IncludeTime,
                              bool UseNLSFormat) = nullptr;
    QString (*FormatTime)(TbuDBConnection *AConnection, TDateTime AValue, bool UseNLSFormat) = nullptr;
    // Reads one large-object column of one row into Stream.
    void (*BLOBToStream)(TbuDBConnection *AConnection, const QString &ATableName, const QString &AKeyFieldName,
                         const QString &AKeyFieldValue, const QString &ABlobFieldName, QIODevice &Stream) = nullptr;
    bool (*Connected)(TbuDBConnection *AConnection) = nullptr;
    TbuDBMetainfo *(*Metainfo)(TbuDBConnection *AConnection) = nullptr;
};

// The process's one link; the connection layer fills it at start-up.
TbuConnectionLink &ConnectionLink();

// Fallback literals when no connection is linked.
QString FallbackFormatDateTime(TDateTime AValue, bool IncludeTime);
QString FallbackFormatTime(TDateTime AValue);
