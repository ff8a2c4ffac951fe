#pragma once
// The phone codes as the code chooser shows them.

#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

struct TPhoneCodeChoiceRow
{
    qint64 Id = 0;
    qint64 ParentId = 0; // 0 for none
    QString Name;        // the name, or the full code
    QString Code;
    QString FullCode;
};

// All codes by full code.
QList<TPhoneCodeChoiceRow> PhoneCodeChoices(TbuDBConnection *AConnection);
