#pragma once
// Resource rows as the lists, the picker, the search window and the card read them, and the
// small helpers they share (global parameters of resources, id lists, the count text).

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

// One resource row as the lists show it.
struct TClientWireRow
{
    qint64 WireId = 0, ServiceGroupId = 0, SourceId = 0, AccountId = 0, ReservedClientId = 0, ManagerId = 0,
           ParWireId = 0, ClientId = 0, WireSubTypeId = 0;
    QString Name, WireType, WireTypeName, SourceName, StateId, StateName, Remark, ClientCode, ServiceGroupName,
        ReservedClientCode;
    QDateTime BeginDt, EndDt, HiddenUntil;
    bool IsActive = true, NoExt = false, IsBeautiful = false;
    // The values of the list's extra columns, in their order.
    QStringList Extra;
};

// One entry of a choice list: its caption and the value it stands for.
struct TWireChoice
{
    QString Name;
    QVariant Id;
};

// One extra item of the rows' select: an expression and its bind variables by name.
struct TClientWireExtraColumn
{
    QString Expression;
    QList<QPair<QString, QVariant>> Binds;
};

// The rows of client_wires (alias cw) that meet Condition ("" for all), by name and start.
// Extra columns are added to the select list; their values come in TClientWireRow::Extra.
QList<TClientWireRow> LoadClientWireRows(TbuDBConnection *ADB, const QString &Condition,
                                         const QVariantList &Params = {},
                                         const QList<TClientWireExtraColumn> &ExtraColumns = {});
// The value of a global parameter in force now, else its type's default ("" when neither).
QString WireGlobalParam(TbuDBConnection *ADB, const QString &Code);
// Resource periods carry a time of day ("FIND_BY_WIRE_TIME").
bool WiresUseTime(TbuDBConnection *ADB);
// The count text "( N запись )" with the noun's ending for N.
QString RecordCountText(qint64 Count);
// The ids as an SQL list of numbers ("null" for none).
QString WireIdListText(const QList<qint64> &Ids);
// The ids as a bound array literal ("{1,2,3}"), for "= any(cast(:n as bigint[]))".
QString WireIdArrayText(const QList<qint64> &Ids);
// "hidden for ever" in hidden_until.
QDateTime HiddenForeverDate();
// The member of staff of the session (0 when the session has none).
qint64 WireSessionPersonalId(TbuDBConnection *ADB);
