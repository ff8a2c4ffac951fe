// The stored files of one owner (see the header).
#include "requests/data/stored_file_rows.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "requests/data/data_units.h"

#include <QBuffer>

#include <memory>

// Reads, stores and changes rows of the files table for three kinds of owner, each reached through
// its own link table. Owner only selects between fixed pieces of SQL, while ids, names and
// contents travel as bind variables. StoreNewFile writes the file row alone, so StoredFilesOf does
// not list the new file until the caller has added the owner's link. The list carries sizes and
// dates but no bytes, which StoredFileContent fetches one file at a time. UpdateStoredFile leaves
// the change to a server routine and runs it inside a unit.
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
    // Dates come as ISO text to match the Qt::ISODate parsing below, and a null create_dt or
    // changed arrives as '' and becomes an invalid QDateTime. The left joins keep files whose
    // owner or changer has no staff row; concat_ws skips missing name parts, so such a name is
    // simply empty. Because the link is tested with "in", a file linked twice to one owner still
    // appears once.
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
    // Columns are read by position into an aggregate, so the select list, these indices and the
    // field order of TStoredFile must change together.
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3),
                    QDateTime::fromString(rows->GetAsString(4), Qt::ISODate),
                    QDateTime::fromString(rows->GetAsString(5), Qt::ISODate),
                    QDateTime::fromString(rows->GetAsString(6), Qt::ISODate), rows->GetAsString(7), rows->GetAsString(8)});
    return out;
}

// No unit is opened here: a caller that needs the row and its link to stand or fall together has
// to hold the transaction around both.
qint64 StoreNewFile(TbuDBConnection *DB, const QString &Name, const QDateTime &Date, const QString &Remark,
                    const QByteArray &Content)
{
    using namespace requests_data;
    TbuBindVariables b;
    BindText(b, u"name"_qs, Name);
    // An invalid date is bound as an empty string, which nullif turns into null and coalesce then
    // into the server's current time.
    BindText(b, u"dt"_qs, Date.isValid() ? Date.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : QString());
    BindText(b, u"remark"_qs, Remark);
    auto buffer = std::make_unique<QBuffer>();
    // The data must be set before the buffer is opened, since QBuffer ignores setData while open.
    buffer->setData(Content);
    buffer->open(QIODevice::ReadOnly);
    b.Add(ftuBLOB, u"data"_qs, btIn)->SetAsStream(std::move(buffer));
    b.Add(ftuInt64, u"size"_qs, btIn)->SetAsVariant(qint64(Content.size()));
    // The id is drawn before the insert, so it can be returned without reading the row back.
    const qint64 fileId = NextId(DB, u"files_seq"_qs);
    BindId(b, u"file_id"_qs, fileId);
    // An empty remark is stored as null, and the list reads it back as an empty string. The
    // current user is written as both owner and changer, so a new row already has a last change.
    DB->Execute(u"insert into files (file_id, file_name, file_date, remark, rawdata, file_size, create_dt, owner, changed, "
                "changer) values (:file_id, :name, coalesce(cast(nullif(:dt, '') as timestamp), localtimestamp(0)), "
                "nullif(:remark, ''), :data, :size, localtimestamp(0), bvx_current_personal_id(), localtimestamp(0), "
                "bvx_current_personal_id())"_qs,
                {}, &b);
    return fileId;
}

QByteArray StoredFileContent(TbuDBConnection *DB, qint64 FileId)
{
    // The bytes come as they are stored, not as text.
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(FileId);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DB->SelectBLOBToStream(u"select bvx_stored_files.content(:id)"_qs, &b, buffer);
    return buffer.data();
}

void UpdateStoredFile(TbuDBConnection *DB, TStoredFilesOf Owner, qint64 OwnerId, qint64 FileId, const QString &Name,
                      const QString &Remark, const std::optional<QByteArray> &Content, const QDateTime &Date)
{
    // The routine of each owner is fixed here; only the values are bound.
    const QString call = Owner == TStoredFilesOf::Request
                             ? u"call iz36_cmplnts_api.update_file(:owner, :file_id, :name, "
                               "cast(nullif(:dt, '') as timestamp), :remark, case when :has_data = '1' then :data end)"_qs
                             : u"call bvx_stored_files.update_file(cast(:kind as char), :owner, :file_id, :name, :remark, "
                               "case when :has_data = '1' then :data end, cast(nullif(:dt, '') as timestamp))"_qs;
    requests_data::Unit(DB, [&] {
        TbuBindVariables b;
        // Only the shared routine has a :kind parameter, so it is bound just for the two owners
        // whose call text names it.
        if (Owner != TStoredFilesOf::Request)
            b.Add(ftuWideString, u"kind"_qs, btIn)
                ->SetAsVariant(Owner == TStoredFilesOf::OlderComplaint ? u"K"_qs : u"C"_qs);
        b.Add(ftuInt64, u"owner"_qs, btIn)->SetAsVariant(OwnerId);
        b.Add(ftuInt64, u"file_id"_qs, btIn)->SetAsVariant(FileId);
        b.Add(ftuWideString, u"name"_qs, btIn)->SetAsVariant(Name);
        // Unlike in StoreNewFile, an invalid date is not replaced by the current time here; it
        // reaches the routine as null.
        b.Add(ftuWideString, u"dt"_qs, btIn)
            ->SetAsVariant(Date.isValid() ? Date.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : QString());
        b.Add(ftuWideString, u"remark"_qs, btIn)->SetAsVariant(Remark);
        auto buffer = std::make_unique<QBuffer>();
        // has_data separates "keep the bytes" from "store an empty file", which the buffer alone
        // cannot, being empty in both cases. No Content gives '0' and the routine receives null; a
        // Content of zero bytes gives '1' and the routine receives the empty value.
        if (Content)
            buffer->setData(*Content);
        buffer->open(QIODevice::ReadOnly);
        b.Add(ftuBLOB, u"data"_qs, btIn)->SetAsStream(std::move(buffer));
        b.Add(ftuWideString, u"has_data"_qs, btIn)->SetAsVariant(Content ? u"1"_qs : u"0"_qs);
        DB->Execute(call, {}, &b);
    });
}
