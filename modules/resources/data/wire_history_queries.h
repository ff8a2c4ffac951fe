#pragma once
// The statements of the resource histories: the creation log, the reservation history and the
// state log. The windows' grids run them.

#include <QList>
#include <QString>
#include <QVariant>

// A statement and its bind values, in order.
struct TWireHistoryQuery
{
    QString Sql;
    QVariantList Params;
};

class TWireHistoryQueries
{
public:
    // The reservation remark's text for "no client".
    static QString NotReservedText();
    // The creation runs of the period (PeriodWhere: a condition on g.gen_dt, "" for all).
    static TWireHistoryQuery GenLog(const QString &PeriodWhere);
    // The changes of the resources' reservation.
    static TWireHistoryQuery ReserveHistory(const QList<qint64> &WireIds);
    // The state changes of the period (PeriodWhere: a condition on wsl.change_dt, "" for all), of
    // one resource or of all (WireId 0); Linked leaves out the client, group and source.
    static TWireHistoryQuery StateLog(const QString &PeriodWhere, qint64 WireId, bool Linked);
};
