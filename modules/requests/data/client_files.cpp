// A client's files (see the header).
#include "requests/data/client_files.h"

#include "requests/data/data_units.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <memory>
#include <type_traits>

// Checks files against the installation's filter and size limit, and reads and writes a client's
// stored files and document records. CheckClientFile joins both checks and throws on failure;
// Attach and Update don't call it, so it has to be run before them. Documents and SaveDocument
// carry TClientDocument values from and to client_documents, where an empty path, remark or date
// is stored as null. Stored files are tied to the client by rows of client_files.
bool ClientFileMatchesFilter(const QString &Filter, const QString &FileName)
{
    if (Filter.isEmpty())
        return true;
    const QStringList parts = Filter.split(u'|');
    QStringList lists;
    // Descriptions and masks alternate, so the masks sit at odd positions:
    // "Text|*.txt|Images|*.png;*.jpg" gives *.txt, *.png and *.jpg.
    for (int i = 1; i < parts.size(); i += 2)
        lists << parts[i];
    // Masks are read trimmed: "*.doc; *.pdf" means both.
    QStringList masks;
    for (const QString &m : lists.join(u';').split(u';'))
        if (!m.trimmed().isEmpty())
            masks << m.trimmed();
    // A filter without a single mask, such as a lone description, limits nothing.
    if (masks.isEmpty())
        return true;
    const QString name = QFileInfo(FileName).fileName();
    for (const QString &mask : std::as_const(masks)) {
        // As a plain wildcard this mask would demand a dot and turn away a name such as README;
        // here it means any file.
        if (mask == u"*.*"_qs)
            return true;
        // The pattern is anchored at both ends, so *.doc takes REPORT.DOC but not report.docx.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// Turns megabytes into bytes, rounded down, with a comma read as the decimal point: "1,5" gives
// 1572864. Empty, unreadable, negative or infinite text gives -1, meaning no limit, whereas "0" is
// a real limit that only an empty file meets.
qint64 ClientFileSizeLimit(const QString &MaxSizeText)
{
    QString t = MaxSizeText.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double mb = QLocale::c().toDouble(t, &ok);
    if (!ok || mb < 0 || !std::isfinite(mb))
        return -1;
    return qint64(std::floor(mb * 1048576.0));
}

// The filter is tested before the size, and only the first failure is reported. A file of exactly
// the limit passes.
void CheckClientFile(const QString &Filter, const QString &MaxSizeText, const QString &FileName, qint64 Size)
{
    if (!ClientFileMatchesFilter(Filter, FileName))
        throw Exception(u"Выбранный файл не соответствует фильтру: "_qs + Filter);
    const qint64 limit = ClientFileSizeLimit(MaxSizeText);
    if (limit >= 0 && Size > limit) {
        QString t = MaxSizeText.trimmed();
        t.replace(u',', u'.');
        throw Exception(u"Размер выбранного файла превышает допустимый лимит ("_qs +
                        QLocale().toString(QLocale::c().toDouble(t), 'g', 15) + QChar(0x00A0) + u"Мб)"_qs);
    }
}

using namespace requests_data;

namespace {

// An invalid date becomes an empty text, which nullif in SaveDocument turns into null.
QString DateText(const QDate &D)
{
    return D.isValid() ? D.toString(u"yyyy-MM-dd"_qs) : QString();
}

QList<TClientDocRef> Refs(TbuDBConnection *DB, const QString &Sql)
{
    QList<TClientDocRef> out;
    TbuBindVariables none;
    auto rows = DB->Select(Sql, {}, &none);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

} // namespace

QList<TClientFile> TClientFiles::Files(TbuDBConnection *DB, qint64 ClientId)
{
    return StoredFilesOf(DB, TStoredFilesOf::Client, ClientId);
}

// The file is stored first because the link row needs its id. Both steps share one Unit, and the
// new file's id is returned.
qint64 TClientFiles::Attach(TbuDBConnection *DB, qint64 ClientId, const QString &FileName, const QDateTime &FileDate,
                            const QByteArray &Content, const QString &Remark)
{
    return Unit(DB, [&] {
        const qint64 fileId = StoreNewFile(DB, FileName, FileDate, Remark, Content);
        TbuBindVariables l;
        BindId(l, u"c"_qs, ClientId);
        BindId(l, u"f"_qs, fileId);
        DB->Execute(u"insert into client_files (client_id, file_id) values (:c, :f)"_qs, {}, &l);
        return fileId;
    });
}

void TClientFiles::Update(TbuDBConnection *DB, qint64 ClientId, qint64 FileId, const QString &FileName,
                          const QString &Remark, const std::optional<QByteArray> &Content, const QDateTime &FileDate)
{
    UpdateStoredFile(DB, TStoredFilesOf::Client, ClientId, FileId, FileName, Remark, Content, FileDate);
}

// Deletes the link between client and file; the statement doesn't name the file's own row. A pair
// that isn't linked raises no error here.
void TClientFiles::Detach(TbuDBConnection *DB, qint64 ClientId, qint64 FileId)
{
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"c"_qs, ClientId);
        BindId(b, u"f"_qs, FileId);
        DB->Execute(u"delete from client_files where client_id = :c and file_id = :f"_qs, {}, &b);
    });
}

QList<TClientDocument> TClientFiles::Documents(TbuDBConnection *DB, qint64 ClientId)
{
    QList<TClientDocument> out;
    if (ClientId <= 0)
        return out;
    TbuBindVariables b;
    BindId(b, u"c"_qs, ClientId);
    // Left joins keep documents that have no type or state; coalesce then gives 0 for the id and
    // an empty name. The loop below reads by position, so the columns and the indexes 0 to 16 must
    // change together.
    auto rows = DB->Select(
        u"select d.client_doc_id, d.client_id, coalesce(d.doc_type_id, 0), coalesce(d.author_id, 0), "
        "coalesce(d.changer, 0), coalesce(d.contract_state_id, 0), d.name, coalesce(t.name, ''), "
        "coalesce(bvx_fmt.personal(d.author_id), ''), coalesce(bvx_fmt.personal(d.changer), ''), "
        "coalesce(s.name, ''), coalesce(d.storage_path, ''), coalesce(d.remark, ''), "
        "to_char(d.created, 'YYYY-MM-DD\"T\"HH24:MI:SS'), to_char(d.changed, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
        "coalesce(to_char(d.doc_dt, 'YYYY-MM-DD'), ''), coalesce(to_char(d.end_dt, 'YYYY-MM-DD'), '') "
        "from client_documents d left join doc_types t on t.doc_type_id = d.doc_type_id "
        "left join contract_state_types s on s.contract_state_id = d.contract_state_id "
        "where d.client_id = :c order by d.name, d.client_doc_id"_qs,
        {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        TClientDocument d;
        d.Id = rows->GetAsInteger(0);
        d.ClientId = rows->GetAsInteger(1);
        d.DocTypeId = rows->GetAsInteger(2);
        d.AuthorId = rows->GetAsInteger(3);
        d.ChangerId = rows->GetAsInteger(4);
        d.ContractStateId = rows->GetAsInteger(5);
        d.Name = rows->GetAsString(6);
        d.DocTypeName = rows->GetAsString(7);
        d.AuthorName = rows->GetAsString(8);
        d.ChangerName = rows->GetAsString(9);
        d.StateName = rows->GetAsString(10);
        d.StoragePath = rows->GetAsString(11);
        d.Remark = rows->GetAsString(12);
        d.Created = QDateTime::fromString(rows->GetAsString(13), Qt::ISODate);
        d.Changed = QDateTime::fromString(rows->GetAsString(14), Qt::ISODate);
        // An empty text parses to an invalid date, which DateText turns back into an empty text on
        // saving.
        d.DocDt = QDate::fromString(rows->GetAsString(15), Qt::ISODate);
        d.EndDt = QDate::fromString(rows->GetAsString(16), Qt::ISODate);
        out.append(d);
    }
    return out;
}

// Inserts when D.Id isn't positive and updates otherwise, returning the id either way. The changer
// and the created and changed times in D are not among the columns written.
qint64 TClientFiles::SaveDocument(TbuDBConnection *DB, const TClientDocument &D)
{
    return Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"client"_qs, D.ClientId);
        BindText(b, u"name"_qs, D.Name);
        BindId(b, u"type"_qs, D.DocTypeId);
        BindId(b, u"author"_qs, D.AuthorId);
        BindId(b, u"state"_qs, D.ContractStateId);
        BindText(b, u"path"_qs, D.StoragePath.trimmed());
        BindText(b, u"remark"_qs, D.Remark);
        BindText(b, u"doc_dt"_qs, DateText(D.DocDt));
        BindText(b, u"end_dt"_qs, DateText(D.EndDt));
        // One value list serves both statements and must keep the order of the columns below.
        // nullif comes before the cast because an empty text can't be cast to a date.
        const QString values = u":client, :name, :type, :author, :state, nullif(:path, ''), nullif(:remark, ''), "
                               "cast(nullif(:doc_dt, '') as date), cast(nullif(:end_dt, '') as date)"_qs;
        const QString columns =
            u"client_id, name, doc_type_id, author_id, contract_state_id, storage_path, remark, doc_dt, end_dt"_qs;
        const qint64 id = D.Id > 0 ? D.Id : NextId(DB, u"client_documents_seq"_qs);
        BindId(b, u"id"_qs, id);
        if (D.Id <= 0) {
            DB->Execute(u"insert into client_documents (client_doc_id, "_qs + columns + u") values (:id, "_qs + values +
                            u")"_qs,
                        {}, &b);
        } else if (DB->Execute(u"update client_documents set ("_qs + columns + u") = ("_qs + values +
                                   u") where client_doc_id = :id"_qs,
                               {}, &b)
                   == 0) {
            // No row updated means the record is gone, for instance deleted while it was being
            // edited, so the save fails instead of passing unnoticed.
            throw Exception(u"Документ не найден в БД"_qs);
        }
        return id;
    });
}

void TClientFiles::DeleteDocument(TbuDBConnection *DB, qint64 Id)
{
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"id"_qs, Id);
        DB->Execute(u"delete from client_documents where client_doc_id = :id"_qs, {}, &b);
    });
}

// The id breaks ties between equal names, which keeps their order the same from call to call.
QList<TClientDocRef> TClientFiles::DocTypes(TbuDBConnection *DB)
{
    return Refs(DB, u"select doc_type_id, name from doc_types order by name, doc_type_id"_qs);
}

QList<TClientDocRef> TClientFiles::ContractStates(TbuDBConnection *DB)
{
    return Refs(DB, u"select contract_state_id, name from contract_state_types order by name, contract_state_id"_qs);
}
