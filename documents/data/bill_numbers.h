#pragma once
// The numbers of payment documents as bxBill takes them off ("Сброс номеров документов"); the
// numbering itself is the bills module's.

#include <QList>
#include <QtGlobal>

class TbuDBConnection;

class TBillNumbers
{
public:
    TBillNumbers() = delete;
    // Clears the numbers of the documents as one piece of work that commits; storno and storned
    // documents are refused (nothing is cleared then). The number of documents that had one.
    static int Clear(TbuDBConnection *ADB, const QList<qint64> &AIds);
};
