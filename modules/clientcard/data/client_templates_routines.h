#pragma once
// The choices of the print templates' dialogs: the report templates and the bill groups.
#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

class TClientTemplatesRoutines
{
public:
    TClientTemplatesRoutines() = delete;

    struct TChoice
    {
        qint64 Id = 0;
        QString Name;
    };
    // The report templates by name, over the session's connection.
    static QList<TChoice> Reports();
    // The bill groups by name, over the given connection.
    static QList<TChoice> BillGroups(TbuDBConnection *Db);
    // Ends an open-ended documents rule on the given day (a rule already ended keeps its end);
    // inside the caller's unit of work.
    static void CloseDocRule(TbuDBConnection *Db, qint64 RuleId, const QDate &LastDay);
};
