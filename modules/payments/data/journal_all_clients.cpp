// The journal of all clients (see the header).
#include "payments/data/journal_all_clients.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

// A local time built from its fields makes the C library look the zone up again (a stat of
// /etc/localtime for every row of a month's journal). The zone's offset is found once per day
// and the times are made at that offset; a day the offset changes on is built the slow way.
class TLocalDays
{
public:
    QDateTime At(const QDate &ADate, const QTime &ATime)
    {
        auto it = FOffsets.constFind(ADate.toJulianDay());
        if (it == FOffsets.constEnd()) {
            const int start = QDateTime(ADate, QTime(0, 0)).offsetFromUtc();
            const int end = QDateTime(ADate, QTime(23, 59, 59)).offsetFromUtc();
            it = FOffsets.insert(ADate.toJulianDay(), start == end ? start : kChanging);
        }
        if (*it == kChanging || !ADate.isValid() || !ATime.isValid())
            return QDateTime(ADate, ATime);
        return QDateTime(ADate, ATime, Qt::OffsetFromUTC, *it);
    }

private:
    static constexpr int kChanging = std::numeric_limits<int>::min();
    QHash<qint64, int> FOffsets;
};

QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     AParams)
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

QVariant TextOrNull(const QString &S)
{
    return S.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(S);
}

} // namespace

QList<TJournalAllClients::TRow> TJournalAllClients::Rows(TbuDBConnection *ADB, const TFilter &AFilter, const QDateTime &AFrom,
                                                         const QDateTime &ATo)
{
    // The routine runs its query whole (in parallel where the server can), not behind a cursor.
    // The read has a transaction of its own, ended once every row is in: a read that began its
    // own would end after the first batch and have the server copy the rest aside for holding.
    const bool own = !ADB->InTransaction() && !ADB->InWriteTransaction();
    if (own)
        ADB->Execute(QStringLiteral("set local cursor_tuple_fraction = 1"), QVariantList{}, TbuDBQueryOptions());
    try {
        QList<TRow> out = ReadRows(ADB, AFilter, AFrom, ATo);
        if (own)
            ADB->Rollback();
        return out;
    } catch (...) {
        if (own) {
            try {
                ADB->Rollback();
            } catch (...) {
                // The read's own error is the one to see.
            }
        }
        throw;
    }
}

QList<TJournalAllClients::TRow> TJournalAllClients::ReadRows(TbuDBConnection *ADB, const TFilter &AFilter, const QDateTime &AFrom,
                                                             const QDateTime &ATo)
{
    const auto dt = [](const QDateTime &D) { return D.isValid() ? QVariant(D) : QVariant(QMetaType(QMetaType::QDateTime)); };
    auto rows = ADB->Select(QStringLiteral("select * from bvx_debtors.journal_rows(cast(:1 as timestamp), cast(:2 as timestamp),"
                                           " cast(:3 as varchar), cast(:4 as bigint), cast(:5 as varchar), cast(:6 as bigint))"),
                            TbuDBQueryOptions{},
                            QVariantList{dt(AFrom), dt(ATo), TextOrNull(AFilter.AccountCat), qint64(AFilter.TypeMode),
                                         AFilter.TypeMode == tmType ? TextOrNull(AFilter.AccountType) : TextOrNull(QString()),
                                         AFilter.ClientGroupId > 0 ? QVariant(AFilter.ClientGroupId) : QVariant(QMetaType(QMetaType::LongLong))});
    QList<TRow> out;
    out.reserve(rows->RowCount());
    TLocalDays days;
    const auto num = [](const QString &S, int AFrom, int ALen) {
        int v = 0;
        for (int i = AFrom; i < AFrom + ALen && i < S.size(); ++i)
            v = v * 10 + (S.at(i).unicode() - u'0');
        return v;
    };
    while (!rows->Eof()) {
        TRow r;
        r.JoperId = rows->GetAsInteger(0);
        r.AccountId = rows->GetAsInteger(1);
        r.ClientId = rows->GetAsInteger(2);
        const QString d = rows->GetAsString(3);
        r.OperDt = days.At(QDate(num(d, 0, 4), num(d, 4, 2), num(d, 6, 2)), QTime(num(d, 8, 2), num(d, 10, 2), num(d, 12, 2)));
        r.ClientCode = rows->GetAsWString(4);
        r.AccountName = rows->GetAsWString(5);
        r.OperType = rows->GetAsString(6);
        r.OperTypeName = rows->GetAsWString(7);
        r.Sum = rows->GetAsString(8);
        r.Currency = rows->GetAsString(9);
        r.Remark = rows->GetAsWString(10);
        out << r;
        rows->Next();
    }
    return out;
}

QList<QPair<qint64, QString>> TJournalAllClients::ClientGroups(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select client_group_id id, name from client_groups order by name"), {}))
        out << qMakePair(v.toObject().value(u"id").toVariant().toLongLong(), v.toObject().value(u"name").toString());
    return out;
}

QList<QPair<QString, QString>> TJournalAllClients::AccountCats(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select account_cat id, name from account_cats where is_hidden = 0 order by name"), {}))
        out << qMakePair(v.toObject().value(u"id").toString(), v.toObject().value(u"name").toString());
    return out;
}

QList<QPair<QString, QString>> TJournalAllClients::AccountTypes(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select account_type id, name from account_types order by name"), {}))
        out << qMakePair(v.toObject().value(u"id").toString(), v.toObject().value(u"name").toString());
    return out;
}
