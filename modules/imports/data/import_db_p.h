#pragma once
// Helpers of the imports' database calls: rows read as json (texts exact, numeric cast to text
// in the selects), lines written as one json array, and a write as one piece of work.

#include "base/db_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <type_traits>

namespace bvximp {

inline QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    const QString text =
        ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                    AParams)
            .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

inline QVariant OrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}
inline QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// An id list as a bigint[] literal, bound as text.
inline QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (const qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

inline qint64 Id(const QJsonValue &AValue)
{
    return AValue.isString() ? AValue.toString().toLongLong() : qint64(AValue.toDouble());
}

// Records as a json array: dates as ISO text, decimal text stays text (numeric takes it
// exactly), nulls left out.
inline QString LinesJson(const QList<QVariantMap> &ALines)
{
    QJsonArray lines;
    for (const QVariantMap &rec : ALines) {
        QJsonObject o;
        for (auto it = rec.cbegin(); it != rec.cend(); ++it) {
            const QVariant &v = it.value();
            if (!v.isValid() || v.isNull())
                continue;
            const int t = v.metaType().id();
            if (t == QMetaType::QDateTime)
                o.insert(it.key(), v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            else if (t == QMetaType::QDate)
                o.insert(it.key(), v.toDate().toString(Qt::ISODate));
            else if (t == QMetaType::Int || t == QMetaType::LongLong)
                o.insert(it.key(), v.toLongLong());
            else
                o.insert(it.key(), v.toString());
        }
        lines.append(o);
    }
    return QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
}

// One write as a piece of work of its own: committed, or rolled back and raised.
template <typename F>
auto Unit(TbuDBConnection *ADB, F AWork)
{
    try {
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Commit();
        } else {
            auto r = AWork();
            ADB->Commit();
            return r;
        }
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace bvximp
