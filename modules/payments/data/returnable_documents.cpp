// The returnable documents (see the header).
#include "payments/data/returnable_documents.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"
#include "ground/exceptions.h"

#include <QList>
#include <QVariant>

#include <memory>

using bvxbillunits::Read;

// Looks a document up in one read through the cash desk's function and turns the row count into
// the outcome: exactly one row is returned, none or several become a user message. Both inputs are
// trimmed first, so a field holding only blanks counts as not filled in, and with both blank the
// method throws before it touches the database.
TReturnableDocuments::TDoc TReturnableDocuments::Find(TbuDBConnection *ADB, const QString &ABarcode, const QString &ANumber)
{
    const QString barcode = ABarcode.trimmed(), number = ANumber.trimmed();
    if (barcode.isEmpty() && number.isEmpty())
        throw EbvxException(QStringLiteral("Введите штрих-код или номер документа."));
    QList<TDoc> found = Read(ADB, [&] {
        QList<TDoc> rows;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select coalesce(client, ''), coalesce(contract, ''), coalesce(bill, ''), coalesce(address, ''), "
                           "to_char(begin_date, 'YYYY-MM-DD'), to_char(end_date, 'YYYY-MM-DD'), coalesce(phones, ''), "
                           "client_id, contract_id, bill_id, to_char(returned_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                           "to_char(contract_begin_dt, 'YYYY-MM-DD'), total_sum::text "
                           "from bvx_cashdesk.find_for_return(cast(:1 as varchar), cast(:2 as varchar))"),
            TbuDBQueryOptions(),
            QVariantList{barcode.isEmpty() ? QVariant() : QVariant(barcode), number.isEmpty() ? QVariant() : QVariant(number)});
        for (; !r->Eof(); r->Next()) {
            TDoc d;
            d.Client = r->GetAsWString(0);
            d.Contract = r->GetAsWString(1);
            d.Bill = r->GetAsWString(2);
            d.Address = r->GetAsWString(3);
            d.BeginDate = QDate::fromString(r->GetAsString(4), Qt::ISODate);
            d.EndDate = QDate::fromString(r->GetAsString(5), Qt::ISODate);
            d.Phones = r->GetAsWString(6);
            d.ClientId = r->GetAsInteger(7);
            d.ContractId = r->GetAsInteger(8);
            d.BillId = r->GetAsInteger(9);
            // The pattern must mirror the to_char format of the select; a text that does not match
            // gives an invalid date, which callers read as not returned.
            d.ReturnedDt = QDateTime::fromString(r->GetAsString(10), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            d.ContractBegin = QDate::fromString(r->GetAsString(11), Qt::ISODate);
            // The sum stays the database's own text, so no floating-point rounding touches it.
            d.Total = r->GetAsString(12);
            rows << d;
        }
        return rows;
    });
    // The count is judged only after Read has returned, so these messages are raised outside the
    // read.
    if (found.isEmpty())
        throw EbvxException(QStringLiteral("Документ не найден"));
    if (found.size() > 1)
        throw EbvxException(QStringLiteral("Найдено более одного документа"));
    return found.first();
}
