// The Internet-code file routines (see the header).
#include "imports/data/ipc_imports.h"

#include "imports/data/import_db_p.h"

using namespace bvximp;

namespace {

// Moves Internet-code files between the screens and the database: the parsed lines go in as one
// JSON array, and later calls pass ids to stored procedures that process the file, undo that or
// mark its lines. Writing calls run inside Unit, so a loop over several ids is one piece of work.
// Reading calls fetch rows as JSON and turn them into plain structs through small converters,
// where a null ends up as an invalid date or a blank state. MayMark and LineStateText then judge
// those state characters without going to the database.
QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}

// A null or empty state becomes a blank, the value TFile and TLine also start with, so the state
// tests need no case for a missing character. Of a longer text only the first character counts.
QChar State(const QJsonValue &AValue)
{
    const QString s = AValue.toString();
    return s.isEmpty() ? QChar(u' ') : s.at(0);
}

} // namespace

QList<TImportTargetField> TIpcImports::LineFields()
{
    using T = TImportFieldType;
    // The sizes cut text during conversion, and 0 sets no limit. RequiredFields repeats the
    // spelling of "codes", so a rename has to be made in both places.
    return {{QStringLiteral("area_name"), T::String, 256},
            {QStringLiteral("codes"), T::String, 4000},
            {QStringLiteral("begin_dt"), T::DateTime, 0},
            {QStringLiteral("end_dt"), T::DateTime, 0}};
}

TIpcImports::TImportOutcome TIpcImports::ImportFile(TbuDBConnection *ADB, const QString &AFileName,
                                                    const QList<QVariantMap> &ALines)
{
    return Unit(ADB, [&] {
        // All lines travel in a single bind as JSON text, which the statement casts to jsonb, so
        // one call stores the file however many lines it has.
        const QJsonArray rows = JsonRows(
            ADB, QStringLiteral("select file_id, replaced from bvx_import_ipc.import_file(:1, cast(:2 as jsonb))"),
            {OrNull(AFileName), LinesJson(ALines)});
        TImportOutcome r;
        r.FileId = Id(rows.at(0)[u"file_id"]);
        r.Replaced = rows.at(0)[u"replaced"].toBool();
        // Counted from the records passed in, because the query returns only the id and the
        // replaced flag.
        r.Count = int(ALines.size());
        return r;
    });
}

void TIpcImports::SetParent(TbuDBConnection *ADB, qint64 AFileId, qint64 APhoneCodeId)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_import_ipc.set_parent(:1, :2)"), QVariantList{AFileId, IdOrNull(APhoneCodeId)},
                     TbuDBQueryOptions());
    });
}

void TIpcImports::Process(TbuDBConnection *ADB, qint64 AFileId)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_import_ipc.process_file(:1)"), QVariantList{AFileId}, TbuDBQueryOptions());
    });
}

void TIpcImports::FileAction(TbuDBConnection *ADB, TFileAction AAction, const QList<qint64> &AFileIds)
{
    // Deletion is the last branch and takes whatever is not one of the first two actions, so a new
    // enum value needs its own test before it.
    const QString call = AAction == TFileAction::CancelProcess ? QStringLiteral("call bvx_import_ipc.cancel_process_file(:1)")
                         : AAction == TFileAction::ClearLinks
                             ? QStringLiteral("call bvx_import_ipc.clear_file_links(:1)")
                             : QStringLiteral("call bvx_import_ipc.clear_links_and_delete_file(:1)");
    // Unit encloses the whole loop, not each call: when the third file fails, the work on the
    // first two is undone as well.
    Unit(ADB, [&] {
        for (const qint64 id : AFileIds)
            ADB->Execute(call, QVariantList{id}, TbuDBQueryOptions());
    });
}

void TIpcImports::MarkLines(TbuDBConnection *ADB, bool ASkip, const QList<qint64> &ALineIds)
{
    const QString call = ASkip ? QStringLiteral("call bvx_import_ipc.line_mark_to_skip(:1)")
                               : QStringLiteral("call bvx_import_ipc.line_unmark_to_skip(:1)");
    Unit(ADB, [&] {
        for (const qint64 id : ALineIds)
            ADB->Execute(call, QVariantList{id}, TbuDBQueryOptions());
    });
}

bool TIpcImports::MayMark(QChar AState, bool ASkip)
{
    // A '.' line can only be unmarked, and a blank, '-' or 'E' line can only be marked. Any other
    // state gives false both ways.
    return ASkip ? (AState == u' ' || AState == u'-' || AState == u'E') : AState == u'.';
}

QString TIpcImports::LineStateText(QChar AState)
{
    switch (AState.unicode()) {
    case u' ': return QStringLiteral(" ");
    case u'-': return QStringLiteral("Пропущены при обработке");
    case u'.': return QStringLiteral("Помечены как неотносящиеся к обработке");
    case u'E': return QStringLiteral("Ошибка");
    // Any character not listed above reads as processed, so a new state needs its own case to be
    // shown differently.
    default: return QStringLiteral("Обработаны");
    }
}

QList<TIpcImports::TPathNode> TIpcImports::ParentPath(TbuDBConnection *ADB, qint64 APhoneCodeId)
{
    QList<TPathNode> r;
    // A file without a parent node has no path, so the query is skipped.
    if (APhoneCodeId <= 0)
        return r;
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select lvl, phone_code_id id, phone_code_name n, phone_code c "
                                                       "from bvx_import_ipc.parent_path(:1)"),
                                        {APhoneCodeId}))
        r << TPathNode{v[u"lvl"].toInt(), Id(v[u"id"]), v[u"n"].toString(), v[u"c"].toString()};
    return r;
}

QStringList TIpcImports::PathLines(const QList<TPathNode> &APath)
{
    QStringList r;
    for (const TPathNode &n : APath) {
        // Level 2 with name "A" and code "7" gives six blanks, then "• A [7]"; level 0 has no
        // indent.
        QString line = QString(n.Level * 3, u' ') + QStringLiteral("• ") + n.Name;
        if (!n.Code.isEmpty())
            line += QStringLiteral(" [%1]").arg(n.Code);
        r << line;
    }
    return r;
}

// Shared by Files and File, so both fill a TFile alike. The keys must match the column names and
// aliases of kFileSelect: a misspelt key raises nothing and just leaves an empty text, a zero or
// an invalid date.
static TIpcImports::TFile FileFrom(const QJsonValue &v)
{
    TIpcImports::TFile f;
    f.Id = Id(v[u"ipc_file_id"]);
    f.State = State(v[u"process_state"]);
    f.CreateDt = Dt(v[u"create_dt"]);
    f.ProcessDt = Dt(v[u"process_dt"]);
    f.FileName = v[u"file_name"].toString();
    f.ParentId = Id(v[u"par_phone_code_id"]);
    f.ParentName = v[u"par_phone_code_name"].toString();
    f.ProcessMsg = v[u"process_msg"].toString();
    f.Cnt = v[u"cnt"].toInt();
    f.ErrCnt = v[u"err_cnt"].toInt();
    f.SkpCnt = v[u"skp_cnt"].toInt();
    f.DelCnt = v[u"del_cnt"].toInt();
    f.Actual = v[u"actual"].toInt() == 1;
    return f;
}

// The trailing blank matters, since callers append their where clause directly. The parent's name
// comes from a subquery, so a file without a parent still yields a row.
static const char *const kFileSelect =
    "select f.ipc_file_id, f.process_state, f.create_dt, f.process_dt, f.file_name, f.par_phone_code_id, "
    "(select t.phone_code_name from phone_codes t where t.phone_code_id = f.par_phone_code_id) par_phone_code_name, "
    "f.cnt, f.err_cnt, f.skp_cnt, f.del_cnt, f.process_msg, f.actual from ipc_files f ";

QList<TIpcImports::TFile> TIpcImports::Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    // A null that still carries the date type stands for an open bound; the SQL tests it with "is
    // null" and then lets every date through on that side.
    const QVariant noDate{QMetaType(QMetaType::QDate)};
    QList<TFile> r;
    // The upper bound is "before the next day", so with ATo on the 30th a file created at 23:59
    // that day is still included.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QString::fromLatin1(kFileSelect) +
                      QStringLiteral("where (cast(:1 as date) is null or f.create_dt >= cast(:1 as date)) "
                                     "and (cast(:2 as date) is null or f.create_dt < cast(:2 as date) + 1) "
                                     "order by f.create_dt, f.ipc_file_id"),
                  {AFrom.isValid() ? QVariant(AFrom) : noDate, ATo.isValid() ? QVariant(ATo) : noDate}))
        r << FileFrom(v);
    return r;
}

TIpcImports::TFile TIpcImports::File(TbuDBConnection *ADB, qint64 AFileId)
{
    const QJsonArray rows = JsonRows(ADB, QString::fromLatin1(kFileSelect) + QStringLiteral("where f.ipc_file_id = :1"), {AFileId});
    // An unknown id gives a default TFile, recognisable by its Id of 0.
    return rows.isEmpty() ? TFile{} : FileFrom(rows.at(0));
}

QList<TIpcImports::TLine> TIpcImports::Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed)
{
    QList<TLine> r;
    if (AFileId <= 0)
        return r;
    // With :2 at 0 the state test is bypassed. Otherwise a line stays when its state character
    // occurs in the string the database function returns, so that list is kept in the database and
    // not here. The id as second sort key keeps the order stable for equal line numbers.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QStringLiteral("select l.ipc_file_line_id id, l.process_state, l.area_name, l.codes, l.begin_dt, l.end_dt, "
                                 "l.del_cnt, l.process_msg from ipc_file_lines l where l.ipc_file_id = :1 "
                                 "and (:2 = 0 or strpos(bvx_import_ipc.c_line_states_need_process(), l.process_state) > 0) "
                                 "order by l.file_line_no, l.ipc_file_line_id"),
                  {AFileId, AHideProcessed ? 1 : 0})) {
        TLine l;
        l.Id = Id(v[u"id"]);
        l.State = State(v[u"process_state"]);
        l.AreaName = v[u"area_name"].toString();
        l.Codes = v[u"codes"].toString();
        l.BeginDt = Dt(v[u"begin_dt"]);
        l.EndDt = Dt(v[u"end_dt"]);
        l.DelCnt = v[u"del_cnt"].toInt();
        l.ProcessMsg = v[u"process_msg"].toString();
        r << l;
    }
    return r;
}
