#pragma once
// The choices of the print templates' dialogs: the report templates and the bill groups.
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
};
