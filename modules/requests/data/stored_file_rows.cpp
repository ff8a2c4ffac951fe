// The stored files of one owner (see the header).
#include "requests/data/stored_file_rows.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

QList<TStoredFile> StoredFilesOf(TbuDBConnection *DB, TStoredFilesOf Owner, qint64 Id)
{
    QList<TStoredFile> out;
    if (Id <= 0)
        return out;
    // The link of each owner is fixed here; only the id is bound.
    const QString link = Owner == TStoredFilesOf::Request          ? u"iz36_cmplnt_files l where l.cmplnt_id = :id"_qs
                         : Owner == TStoredFilesOf::OlderComplaint ? u"complaint_files l where l.complaint_id = :id"_qs
                                                                   : u"client_files l where l.client_id = :id"_qs;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select f.file_id, f.file_name, coalesce(f.remark, ''), f.file_size,"
                           " to_char(f.file_date, 'YYYY-MM-DD\"T\"HH24:MI:SS'),"
                           " coalesce(to_char(f.create_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), ''),"
                           " coalesce(to_char(f.changed, 'YYYY-MM-DD\"T\"HH24:MI:SS'), ''),"
                           " trim(concat_ws(' ', po.last_name, po.first_name, po.sec_name)),"
                           " trim(concat_ws(' ', pc.last_name, pc.first_name, pc.sec_name))"
                           " from files f"
                           " left join personal po on po.personal_id = f.owner"
                           " left join personal pc on pc.personal_id = f.changer"
                           " where f.file_id in (select l.file_id from "_qs
                               + link + u") order by f.file_name, f.file_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3),
                    QDateTime::fromString(rows->GetAsString(4), Qt::ISODate),
                    QDateTime::fromString(rows->GetAsString(5), Qt::ISODate),
                    QDateTime::fromString(rows->GetAsString(6), Qt::ISODate), rows->GetAsString(7), rows->GetAsString(8)});
    return out;
}
