#pragma once
// The documents' mailing as the bills module's mailing reads it through its hooks
// (bills/data/bill_registries.h): the documents with their addresses and packs, and the extra
// file a client's branch sends with its mails.

#include "bills/data/bill_registries.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

namespace TBillMailing {

QList<TBillRegistries::TMailDoc> MailDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds);
// Name and bytes; an empty name when there is none.
QPair<QString, QByteArray> MailAttachment(TbuDBConnection *ADB, qint64 AFileId);

// Fills the bills module's mailing hooks in with these.
void Register();

} // namespace TBillMailing
