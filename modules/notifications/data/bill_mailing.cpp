// The documents' mailing reads (see the header).
#include "notifications/data/bill_mailing.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <memory>

using bvxbillunits::IdArray;
using bvxbillunits::Read;

namespace TBillMailing {

// Supplies the bills module with the documents to mail and with the extra attachment, both read
// from database functions. Register puts the two functions into that module's hooks, so it has to
// run before the hooks are used. Each query runs inside Read and its rows are copied into plain
// values there, so no record set outlives the call.
QList<TBillRegistries::TMailDoc> MailDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    return Read(ADB, [&] {
        QList<TBillRegistries::TMailDoc> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select bill_id, client_id, coalesce(client_code, ''), coalesce(client_name, ''), coalesce(email, ''), "
                           "coalesce(bill_number, ''), coalesce(doc_type, ''), to_char(bill_date, 'YYYY-MM-DD'), "
                           "to_char(begin_date, 'YYYY-MM-DD'), to_char(end_date, 'YYYY-MM-DD'), root_bill_id, "
                           "case when can_send then 1 else 0 end, coalesce(attachment_file_id, 0) "
                           "from bvx_bill_mail.mail_documents(cast(:1 as bigint[]))"),
            TbuDBQueryOptions(), QVariantList{IdArray(AIds)});
        // Fields are taken by position, so a change to the select list must be repeated in the
        // indexes below.
        for (; !r->Eof(); r->Next()) {
            TBillRegistries::TMailDoc d;
            d.BillId = r->GetAsInteger(0);
            d.ClientId = r->GetAsInteger(1);
            d.ClientCode = r->GetAsWString(2);
            d.ClientName = r->GetAsWString(3);
            d.Email = r->GetAsWString(4);
            d.Number = r->GetAsWString(5);
            d.DocType = r->GetAsWString(6);
            // The server writes dates as YYYY-MM-DD, which keeps parsing independent of the
            // session's date style; text that is not a date gives an invalid QDate.
            d.BillDate = QDate::fromString(r->GetAsString(7), Qt::ISODate);
            d.BeginDate = QDate::fromString(r->GetAsString(8), Qt::ISODate);
            d.EndDate = QDate::fromString(r->GetAsString(9), Qt::ISODate);
            d.RootBillId = r->GetAsInteger(10);
            // A null can_send falls into the else branch of the case and counts as false.
            d.CanSend = r->GetAsInteger(11) != 0;
            d.AttachmentFileId = r->GetAsInteger(12);
            out << d;
        }
        return out;
    });
}

// The file's bytes travel as base64 text. PostgreSQL breaks that text into lines, and fromBase64
// skips the line breaks by default. Only the first row is used; without one both parts of the pair
// stay empty.
QPair<QString, QByteArray> MailAttachment(TbuDBConnection *ADB, qint64 AFileId)
{
    return Read(ADB, [&] {
        QPair<QString, QByteArray> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select file_name, encode(rawdata, 'base64') from bvx_bill_mail.mail_attachment(:1)"),
            TbuDBQueryOptions(), QVariantList{AFileId});
        if (!r->Eof()) {
            out.first = r->GetAsWString(0);
            out.second = QByteArray::fromBase64(r->GetAsString(1).toLatin1());
        }
        return out;
    });
}

void Register()
{
    BillMailHooks().MailDocuments = &MailDocuments;
    BillMailHooks().MailAttachment = &MailAttachment;
}

} // namespace TBillMailing
