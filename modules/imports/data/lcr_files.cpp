// The LCR file routines (see the header).
#include "imports/data/lcr_files.h"

#include "imports/data/import_db_p.h"

#include "ground/exceptions.h"

#include <QSet>

using namespace bvximp;

// Handles LCR files from import to processing: it defines the columns a file may fill, stores the
// converted lines as one JSON array, lists files and lines, and starts stored procedures on them.
// One column list serves both the preview and the import fields, and its ten price and operator
// pairs return under the same numbers when Lines reads them back. Files supplies the table id and
// operator code by which MayProcessIntoOne decides whether several files can be joined;
// ProcessIntoOne then passes their ids through a work table. Writing calls run inside Unit.
QList<TImportTargetField> TLCRFiles::LineFields()
{
    return ColumnFields(LineColumns());
}

QList<TImportColumn> TLCRFiles::LineColumns()
{
    using T = TImportFieldType;
    QList<TImportColumn> r{{{QStringLiteral("code"), T::String, 64}, QStringLiteral("Код направления"), {}},
                           {{QStringLiteral("destination"), T::String, 256}, QStringLiteral("Направление"), {}}};
    // Produces p0, o0 up to p9, o9, twenty columns after the first two. Index 0 is the individual
    // operator and 1 the first choice, both with captions of their own; from 2 on the caption
    // carries the number, so i = 3 gives p3 and o3 with captions ending in 3. Lines runs over the
    // same range, so a change of the bounds has to be made there too.
    for (int i = 0; i <= 9; ++i) {
        const QString price = i == 0   ? QStringLiteral("Стоимость оператора (индивидуального)")
                              : i == 1 ? QStringLiteral("Стоимость по 1му выбору")
                                       : QStringLiteral("Стоимость %1").arg(i);
        const QString oper = i == 0   ? QStringLiteral("Оператор (индивидуальный)")
                             : i == 1 ? QStringLiteral("Оператор по 1му выбору")
                                      : QStringLiteral("Оператор %1").arg(i);
        // A Decimal is converted to decimal text, so a price is not rounded through a
        // floating-point number on its way to the database.
        r.append({{QStringLiteral("p%1").arg(i), T::Decimal, 0}, price, {}});
        r.append({{QStringLiteral("o%1").arg(i), T::String, 16}, oper, {}});
    }
    return r;
}

qint64 TLCRFiles::ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &AOperCode, const QString &ACurrency,
                             const QList<QVariantMap> &ALines)
{
    return Unit(ADB, [&] {
        // The function returns a single value, the file's id, so no row has to be unpacked. The
        // lines are bound as text and cast to jsonb in the statement.
        return ADB->Select(QStringLiteral("select bvx_import_lcr.import_file(:1, :2, :3, cast(:4 as jsonb))"),
                           QVariantList{OrNull(AFileName), OrNull(AOperCode), OrNull(ACurrency), LinesJson(ALines)})
            .toLongLong();
    });
}

QList<TLCRFiles::TFile> TLCRFiles::Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AFileId)
{
    // "and" binds tighter than "or", so there are two separate branches: with an id the dates are
    // ignored, and without one the date range applies. Missing bounds fall back to far-off dates,
    // and the + 1 keeps the whole last day in. The left join keeps files whose operator code has
    // no match; their OperName is then empty.
    const QString sql = QStringLiteral(
        "select f.lcr_file_id, f.process_state, f.create_dt, f.process_dt, f.file_name, f.currency, f.oper_code, "
        "o.name oper_name, f.lcr_table_id, f.choice_cnt, f.cnt, f.skp_cnt, f.err_cnt, f.process_msg "
        "from lcr_files f left join operators o on o.oper_code = f.oper_code "
        "where (cast(:1 as bigint) is not null and f.lcr_file_id = :1 or cast(:1 as bigint) is null "
        "and f.create_dt >= coalesce(cast(:2 as date), date '1900-01-01') "
        "and f.create_dt < coalesce(cast(:3 as date), date '3000-01-01') + 1) order by f.create_dt, f.lcr_file_id");
    QList<TFile> r;
    const QVariant from = AFrom.isValid() ? QVariant(AFrom) : QVariant(QMetaType(QMetaType::QDate));
    const QVariant to = ATo.isValid() ? QVariant(ATo) : QVariant(QMetaType(QMetaType::QDate));
    for (const QJsonValue &v : JsonRows(ADB, sql, {IdOrNull(AFileId), from, to})) {
        const QJsonObject o = v.toObject();
        TFile f;
        f.Id = Id(o.value(QStringLiteral("lcr_file_id")));
        const QString st = o.value(QStringLiteral("process_state")).toString();
        // A null or empty state is read as blank, which LineStateText treats as a state without a
        // caption.
        f.State = st.isEmpty() ? QChar(u' ') : st.at(0);
        f.CreateDt = QDateTime::fromString(o.value(QStringLiteral("create_dt")).toString(), Qt::ISODate);
        f.ProcessDt = QDateTime::fromString(o.value(QStringLiteral("process_dt")).toString(), Qt::ISODate);
        f.FileName = o.value(QStringLiteral("file_name")).toString();
        f.Currency = o.value(QStringLiteral("currency")).toString();
        f.OperCode = o.value(QStringLiteral("oper_code")).toString();
        f.OperName = o.value(QStringLiteral("oper_name")).toString();
        f.LcrTableId = Id(o.value(QStringLiteral("lcr_table_id")));
        f.ChoiceCnt = o.value(QStringLiteral("choice_cnt")).toInt();
        f.Cnt = o.value(QStringLiteral("cnt")).toInt();
        f.SkpCnt = o.value(QStringLiteral("skp_cnt")).toInt();
        f.ErrCnt = o.value(QStringLiteral("err_cnt")).toInt();
        f.ProcessMsg = o.value(QStringLiteral("process_msg")).toString();
        r.append(f);
    }
    return r;
}

QList<TLCRFiles::TLine> TLCRFiles::Lines(TbuDBConnection *ADB, qint64 AFileId)
{
    QList<TLine> r;
    if (AFileId <= 0)
        return r;
    QString cols;
    // Each pass adds one pair, for i = 3 ", l.p3::text p3, l.o3". The cast to text is needed
    // because toString on a JSON number gives an empty string, and it also keeps the decimal
    // digits exact.
    for (int i = 0; i <= 9; ++i)
        cols += QStringLiteral(", l.p%1::text p%1, l.o%1").arg(i);
    // The list begins with a comma, so %1 follows l.destination without one.
    const QString sql = QStringLiteral("select l.lcr_file_line_id, l.process_state, l.process_msg, l.code, l.destination%1 "
                                       "from lcr_file_lines l where l.lcr_file_id = :1 order by l.file_line_no, l.lcr_file_line_id")
                            .arg(cols);
    for (const QJsonValue &v : JsonRows(ADB, sql, {AFileId})) {
        const QJsonObject o = v.toObject();
        TLine l;
        l.Id = Id(o.value(QStringLiteral("lcr_file_line_id")));
        const QString st = o.value(QStringLiteral("process_state")).toString();
        l.State = st.isEmpty() ? QChar(u' ') : st.at(0);
        l.ProcessMsg = o.value(QStringLiteral("process_msg")).toString();
        l.Code = o.value(QStringLiteral("code")).toString();
        l.Destination = o.value(QStringLiteral("destination")).toString();
        for (int i = 0; i <= 9; ++i) {
            l.P[i] = o.value(QStringLiteral("p%1").arg(i)).toString();
            l.O[i] = o.value(QStringLiteral("o%1").arg(i)).toString();
        }
        r.append(l);
    }
    return r;
}

QString TLCRFiles::LineStateText(QChar AState)
{
    // Only blank and 'E' are told apart; every other character reads as processed.
    if (AState == u' ')
        return QStringLiteral(" ");
    if (AState == u'E')
        return QStringLiteral("Ошибка");
    return QStringLiteral("Обработаны");
}

bool TLCRFiles::MayProcessIntoOne(const QList<TFile> &AFiles)
{
    // Joining needs at least two files, so an empty or single selection is refused.
    if (AFiles.size() < 2)
        return false;
    QSet<QString> opers;
    for (const TFile &f : AFiles) {
        // A file that already has an LCR table rules out the whole selection, and so does a
        // repeated operator: codes A, B, A fail at the third file. The comparison respects letter
        // case, and two files with an empty code count as a repeat.
        if (f.LcrTableId > 0 || opers.contains(f.OperCode))
            return false;
        opers.insert(f.OperCode);
    }
    return true;
}

void TLCRFiles::Process(TbuDBConnection *ADB, qint64 AFileId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_import_lcr.process_file(:1)"), QVariantList{AFileId}, {}); });
}

void TLCRFiles::ProcessIntoOne(TbuDBConnection *ADB, const QList<qint64> &AFileIds)
{
    // Clearing, filling and processing share one unit of work, and their order matters: the final
    // call carries no file ids, so the table must hold exactly this selection by then.
    Unit(ADB, [&] {
        // Ids left by an earlier call go first.
        ADB->Execute(QStringLiteral("delete from lcr_files_tmp"), QVariantList{}, {});
        // An id given twice is inserted once, as the conflict is ignored instead of raising an
        // error.
        for (const qint64 id : AFileIds)
            ADB->Execute(QStringLiteral("insert into lcr_files_tmp (lcr_file_id) values (:1) on conflict do nothing"),
                         QVariantList{id}, {});
        ADB->Execute(QStringLiteral("call bvx_import_lcr.process_files(1)"), QVariantList{}, {});
    });
}

void TLCRFiles::FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds)
{
    // A procedure name cannot be bound as a value and is put into the statement text below, so
    // only these exact spellings are accepted. A new operation has to be added here first.
    static const QStringList known{QStringLiteral("cancel_process_file"), QStringLiteral("cancel_process_and_delete_file"),
                                   QStringLiteral("clear_file_links"), QStringLiteral("clear_links_and_delete_file")};
    // Checked before Unit starts, so an unknown name raises without any database work, even when
    // the id list is empty.
    if (!known.contains(AOperation))
        throw EbvxException(QStringLiteral("Неизвестная операция над файлом: %1").arg(AOperation));
    // One unit covers all the files, so a failure on a later one also undoes the earlier ones.
    Unit(ADB, [&] {
        for (const qint64 id : AFileIds)
            ADB->Execute(QStringLiteral("call bvx_import_lcr.%1(:1)").arg(AOperation), QVariantList{id}, {});
    });
}
