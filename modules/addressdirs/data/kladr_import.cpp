/*
 * Loads the KLADR files into the database, transfers the loaded regions into the address
 * directories, and reads or edits the loaded data level by level. ReadFile turns a file into
 * parallel columns, Run cuts these down to one region and to chunks, and ArrayText packs each
 * chunk for the bvx_kladr routines, which do the storing. Run and Transfer open a transaction when
 * none is active and leave the commit to the caller; their savepoints confine a failure to one
 * region or to the transfer. LevelSelect and ReadLevelRow share one column layout by position, so
 * they must change together.
 */
#include "addressdirs/data/kladr_import.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"
#include "imports/data/dbf_reader.h"

#include <QDir>
#include <QFile>

namespace {

// Rows sent to the server per call: large enough to keep calls few, small enough to keep the
// statement's text well below the server's limits.
constexpr int kChunk = 20000;

// Packs ACount values starting at AFrom into one PostgreSQL array literal, so that a whole column
// travels as a single bound argument. The caller keeps the range inside the list, since at() does
// not tolerate an index past the end.
QString ArrayText(const QStringList &AValues, int AFrom, int ACount)
{
    QString out;
    // The 24 characters per value are only a size estimate; longer values make the string grow.
    out.reserve(ACount * 24);
    out += u'{';
    for (int i = AFrom; i < AFrom + ACount; ++i) {
        if (i > AFrom)
            out += u',';
        // Every value is quoted, so commas, braces and spaces stay part of it, an empty text stays
        // an empty element and the word NULL stays text. The values a"b and c\d give
        // {"a\"b","c\\d"}.
        out += u'"';
        for (const QChar c : AValues.at(i)) {
            if (c == u'"' || c == u'\\')
                out += u'\\';
            out += c;
        }
        out += u'"';
    }
    out += u'}';
    return out;
}

// A record with fewer fields than expected gives an empty text for the missing ones instead of an
// access past its end.
QString At(const QStringList &ARecord, int AIndex)
{
    return AIndex < ARecord.size() ? ARecord.at(AIndex).trimmed() : QString();
}

} // namespace

// The position of a name is the level of its rows (TKladrFileRows::Lvl), used as such by ReadFile
// and Run, so the order must not change.
const QStringList &TKladrImport::FileNames()
{
    static const QStringList names{QStringLiteral("KLADR.DBF"), QStringLiteral("STREET.DBF"), QStringLiteral("DOMA.DBF")};
    return names;
}

QString TKladrImport::FindFile(const QString &AFolder, const QString &AName)
{
    // On a case-sensitive file system several names may differ only in case; the first one listed
    // is taken. A folder that does not exist lists nothing and so gives the empty result.
    const QDir dir(AFolder);
    for (const QString &f : dir.entryList(QDir::Files))
        if (f.compare(AName, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return QString();
}

TKladrFileRows TKladrImport::ReadFile(const QString &AFolder, int ALvl, TCodePage ACodePage)
{
    const QString name = FileNames().at(ALvl);
    // When no file matches, the path is built from the expected name anyway: opening it then
    // fails, and the message tells the user which file was looked for.
    QString path = FindFile(AFolder, name);
    if (path.isEmpty())
        path = QDir(AFolder).filePath(name);
    // Always throws, so the code after a call to it runs only on success. It takes the path by
    // reference and therefore reports the one finally chosen above.
    const auto Fail = [&](const QString &AWhy) {
        throw EbvxException(QStringLiteral("Ошибка при открытии файла \"%1\": %2").arg(QDir::toNativeSeparators(path), AWhy));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(file.errorString());
    TDbfTable table;
    try {
        table = ReadDbf(file.readAll(), ACodePage);
    } catch (const Exception &e) {
        // The reader's own message knows nothing of the path, so it is wrapped into the same text
        // as a failed opening.
        Fail(e.Message());
    }
    TKladrFileRows rows;
    rows.FileName = path;
    rows.Lvl = ALvl;
    // The published field order; DOMA.DBF keeps the building in its second field.
    for (const QStringList &r : table.Records) {
        // Each record appends exactly one value to every one of the nine lists, an empty one where
        // the file has no such field. Index i therefore means the same row in all of them, which
        // Run relies on when it picks rows by their code.
        if (ALvl == 2) {
            rows.Name << At(r, 0);
            rows.Korp << At(r, 1);
            rows.Socr << At(r, 2);
            rows.Code << At(r, 3);
            rows.Ind << At(r, 4);
            rows.Gninmb << At(r, 5);
            rows.Uno << At(r, 6);
            rows.Ocatd << At(r, 7);
            rows.Status << QString();
        } else {
            rows.Name << At(r, 0);
            rows.Socr << At(r, 1);
            rows.Code << At(r, 2);
            rows.Ind << At(r, 3);
            rows.Gninmb << At(r, 4);
            rows.Uno << At(r, 5);
            rows.Ocatd << At(r, 6);
            // Only the objects file is read for a status; for streets the column is filled with
            // empty texts to keep the lists equally long.
            rows.Status << (ALvl == 0 ? At(r, 7) : QString());
            rows.Korp << QString();
        }
    }
    return rows;
}

QList<TKladrRegion> TKladrImport::Regions(TbuDBConnection *ADB)
{
    QList<TKladrRegion> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select code, name from kladr_regions_ref order by name, code"), TbuDBQueryOptions(),
                    QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TKladrRegion{r->GetAsString(0), r->GetAsString(1)};
    return out;
}

TKladrImportResult TKladrImport::Run(TbuDBConnection *ADB, const TKladrImportOptions &AOptions)
{
    // Checked before any file or the database is touched, so a refusal leaves no transaction open.
    if (AOptions.Folder.trimmed().isEmpty() || AOptions.Regions.isEmpty())
        throw EbvxException(QStringLiteral("Укажите папку файлов справочника и регионы"));
    // All three files are held in memory for the whole run, because every region picks its rows
    // from each of them.
    QList<TKladrFileRows> files;
    for (int lvl = 0; lvl < FileNames().size(); ++lvl)
        files << ReadFile(AOptions.Folder, lvl, AOptions.CodePage);

    TKladrImportResult result;
    if (!ADB->InTransaction())
        ADB->StartTransaction();
    for (const QString &region : AOptions.Regions) {
        // The name is reused for each region; the release at the end of the loop body keeps
        // savepoints from piling up.
        ADB->Execute(QStringLiteral("savepoint kladr_region"), QVariantList{}, TbuDBQueryOptions());
        try {
            // Clearing happens after the savepoint, so a load that fails later also brings the
            // region's old rows back.
            if (AOptions.ClearExistent)
                ADB->Execute(QStringLiteral("call bvx_kladr.clear_regions(cast(:1 as varchar[]))"),
                             QVariantList{ArrayText({region}, 0, 1)}, TbuDBQueryOptions());
            for (const TKladrFileRows &f : files) {
                // Only the region's rows travel; the routine keeps to the region too.
                QList<int> taken;
                // The region is the start of the code: 77 takes 7700000000000 but not
                // 5000000000000.
                for (int i = 0; i < f.Count(); ++i)
                    if (f.Code.at(i).startsWith(region))
                        taken << i;
                result.Read += taken.size();
                const auto Column = [&](const QStringList &AValues) {
                    QStringList out;
                    out.reserve(taken.size());
                    for (int i : taken)
                        out << AValues.at(i);
                    return out;
                };
                // All nine columns are cut by the same list of indexes, so they stay aligned row
                // by row and can be chunked with the same bounds.
                const QStringList name = Column(f.Name), socr = Column(f.Socr), code = Column(f.Code),
                                  ind = Column(f.Ind), gninmb = Column(f.Gninmb), uno = Column(f.Uno),
                                  ocatd = Column(f.Ocatd), korp = Column(f.Korp), status = Column(f.Status);
                for (int from = 0; from < taken.size(); from += kChunk) {
                    // The last chunk takes what is left: 45000 rows go as 20000, 20000 and 5000. A
                    // region without rows in a file makes no call at all.
                    const int n = std::min(kChunk, int(taken.size()) - from);
                    const QVariant skipped = ADB->Select(
                        QStringLiteral("select bvx_kladr.load_rows(cast(:1 as varchar), cast(:2 as bigint),"
                                       " cast(:3 as varchar[]), cast(:4 as varchar[]), cast(:5 as varchar[]),"
                                       " cast(:6 as varchar[]), cast(:7 as varchar[]), cast(:8 as varchar[]),"
                                       " cast(:9 as varchar[]), cast(:10 as varchar[]), cast(:11 as varchar[]))"),
                        QVariantList{region, qint64(f.Lvl), ArrayText(name, from, n), ArrayText(socr, from, n),
                                     ArrayText(code, from, n), ArrayText(ind, from, n), ArrayText(gninmb, from, n),
                                     ArrayText(uno, from, n), ArrayText(ocatd, from, n), ArrayText(korp, from, n),
                                     ArrayText(status, from, n)});
                    // The routine reports the skipped rows of its own call, so the counts are
                    // summed over chunks, files and regions.
                    result.Skipped += skipped.toLongLong();
                }
            }
            // The load splits the rows it adds into the buffer as it goes.
            result.Objects += ADB->Select(QStringLiteral("select count(*) from kladr_objects where rgn = :1"),
                                          QVariantList{region})
                                  .toLongLong();
            ADB->Execute(QStringLiteral("release savepoint kladr_region"), QVariantList{}, TbuDBQueryOptions());
        } catch (...) {
            // After a failed statement PostgreSQL refuses further work in the transaction until it
            // is rolled back, at least to a savepoint. Going back to this one makes the
            // transaction usable again and keeps the regions loaded before; the error still
            // reaches the caller, who decides whether to commit them.
            if (ADB->InTransaction())
                ADB->Execute(QStringLiteral("rollback to savepoint kladr_region"), QVariantList{}, TbuDBQueryOptions());
            throw;
        }
    }
    // Done once for all regions under a savepoint of its own, so a failing transfer leaves the
    // loaded regions in the transaction.
    if (AOptions.ImportToBrovix)
        result.Transfer = Transfer(ADB, AOptions.Regions);
    return result;
}

// A region's name comes from the reference table, else from the region's own object, whose code is
// the two digits followed by eleven zeros (77 gives 7700000000000), else the bare code stands in
// for it.
QList<TKladrRegion> TKladrImport::BufferRegions(TbuDBConnection *ADB)
{
    QList<TKladrRegion> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select b.rgn, coalesce(f.name, o.name, b.rgn) from (select distinct rgn from kladr_objects) b"
                       " left join kladr_regions_ref f on f.code = b.rgn"
                       " left join kladr_objects o on o.code = b.rgn || '00000000000'"
                       " order by 2, 1"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TKladrRegion{r->GetAsString(0), r->GetAsString(1)};
    return out;
}

TKladrFound TKladrImport::FindObject(TbuDBConnection *ADB, const QString &AFullCode)
{
    TKladrFound found;
    // Taken before the select, because the select itself may open a transaction; afterwards the
    // two cases could not be told apart.
    const bool had = ADB->InTransaction();
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select obj_row_id, obj_type from bvx_kladr.find_kladr_object_row(:1)"),
                    TbuDBQueryOptions(), QVariantList{AFullCode});
    if (!r->Eof()) {
        found.Code = r->GetAsString(0);
        found.Type = int(r->GetAsInteger(1));
    }
    // The record set is closed before the rollback that may end the transaction it was read in.
    r.reset();
    // A search is a read: it leaves no transaction of its own behind.
    if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
        ADB->Rollback();
    return found;
}

// The parent's code is not stored but worked out by the database from the level and the code parts
// of each row.
QList<TKladrObject> TKladrImport::BufferObjects(TbuDBConnection *ADB, const QString &ARegion)
{
    QList<TKladrObject> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select o.code, bvx_kladr.parent_code(o.level, o.rgn, o.area, o.city, o.town, o.street),"
                       " o.name, o.socr, o.ind, o.ocatd, o.korp, o.res, o.error, o.level"
                       " from kladr_objects o where o.rgn = :1 order by o.level, o.name, o.code"),
        TbuDBQueryOptions(), QVariantList{ARegion});
    const auto S = [&](int i) { return r->IsNull(i) ? QString() : r->GetAsString(i); };
    for (; !r->Eof(); r->Next())
        out << TKladrObject{S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), int(r->GetAsInteger(9))};
    return out;
}

QList<TKladrTransferCount> TKladrImport::Transfer(TbuDBConnection *ADB, const QStringList &ARegions)
{
    QList<TKladrTransferCount> out;
    // Returns before a transaction is opened, so an empty list has no effect on the connection.
    if (ARegions.isEmpty())
        return out;
    if (!ADB->InTransaction())
        ADB->StartTransaction();
    // Run may have loaded regions in this same transaction; the savepoint lets a failure undo the
    // transfer alone.
    ADB->Execute(QStringLiteral("savepoint kladr_transfer"), QVariantList{}, TbuDBQueryOptions());
    try {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select level, found, inserted, failed"
                           " from bvx_kladr.import_kladr_objects_to_brovix(cast(:1 as varchar[]))"),
            TbuDBQueryOptions(), QVariantList{ArrayText(ARegions, 0, int(ARegions.size()))});
        for (; !r->Eof(); r->Next())
            out << TKladrTransferCount{int(r->GetAsInteger(0)), r->GetAsInteger(1), r->GetAsInteger(2),
                                       r->GetAsInteger(3)};
        ADB->Execute(QStringLiteral("release savepoint kladr_transfer"), QVariantList{}, TbuDBQueryOptions());
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Execute(QStringLiteral("rollback to savepoint kladr_transfer"), QVariantList{}, TbuDBQueryOptions());
        throw;
    }
    return out;
}

// ---- TKladrLevels ----------------------------------------------------------------------------

namespace {

// The index of a field is its level, 0 to 4. Houses have no entry, which is how CodeField gives an
// empty text for them.
const QStringList &CodeFields()
{
    static const QStringList f{QStringLiteral("rgn_code"), QStringLiteral("area_code"), QStringLiteral("city_code"),
                               QStringLiteral("town_code"), QStringLiteral("street_code")};
    return f;
}

// A read leaves no transaction of its own behind.
void EndRead(TbuDBConnection *ADB, bool AHad)
{
    // Rolls back only a transaction that the read itself caused and that has written nothing. One
    // the caller had open, with its unsaved changes, is left alone.
    if (!AHad && ADB->InTransaction() && !ADB->InWriteTransaction())
        ADB->Rollback();
}

// Gives every level the same 18 columns: nine common ones, five codes, the building and three
// counters. What a level lacks is selected as a typed null, so the positions never shift. Level 2
// yields rgn_code and area_code followed by three nulls; level 5 yields all five codes and korp.
// The level must have passed CheckLevel.
QString LevelSelect(int ALevel)
{
    QString sql = QStringLiteral("select row_id, code, name, socr, ind, ocatd, full_code, res, error");
    for (int l = 0; l < 5; ++l)
        sql += l < ALevel || (l == 0 && ALevel == 0) ? QStringLiteral(", ") + CodeFields().at(l)
                                                      : QStringLiteral(", null::varchar");
    sql += ALevel == 5 ? QStringLiteral(", korp") : QStringLiteral(", null::varchar");
    sql += ALevel == 0 ? QStringLiteral(", all_recs, success_recs, error_recs")
                       : QStringLiteral(", null::bigint, null::bigint, null::bigint");
    return sql + QStringLiteral(" from ") + TKladrLevels::Container(ALevel);
}

// The indexes follow the order of LevelSelect. A database null becomes a null string, which
// SaveHouse turns back into a null; the counters stay text, so a missing one is empty rather than
// zero.
TKladrLevelRow ReadLevelRow(TbuDBRecords &R)
{
    const auto S = [&](int i) { return R.IsNull(i) ? QString() : R.GetAsString(i); };
    TKladrLevelRow row;
    row.RowId = S(0);
    row.Code = S(1);
    row.Name = S(2);
    row.Socr = S(3);
    row.Ind = S(4);
    row.Ocatd = S(5);
    row.FullCode = S(6);
    row.Res = S(7);
    row.Error = S(8);
    row.RgnCode = S(9);
    row.AreaCode = S(10);
    row.CityCode = S(11);
    row.TownCode = S(12);
    row.StreetCode = S(13);
    row.Korp = S(14);
    row.AllRecs = S(15);
    row.SuccessRecs = S(16);
    row.ErrorRecs = S(17);
    return row;
}

// Container gives an empty name for an unknown level, which would leave the statement without its
// table, so the level is refused first.
void CheckLevel(int ALevel)
{
    if (ALevel < 0 || ALevel >= TKladrLevels::Count)
        throw EbvxException(QStringLiteral("Неизвестный уровень КЛАДР: %1").arg(ALevel));
}

} // namespace

// A house level or an unknown one has no code field here and gives an empty text; SetCodeOf
// ignores such levels in the same way.
QString TKladrLevelRow::CodeOf(int ALevel) const
{
    switch (ALevel) {
    case 0: return RgnCode;
    case 1: return AreaCode;
    case 2: return CityCode;
    case 3: return TownCode;
    case 4: return StreetCode;
    default: return QString();
    }
}

void TKladrLevelRow::SetCodeOf(int ALevel, const QString &AValue)
{
    switch (ALevel) {
    case 0: RgnCode = AValue; break;
    case 1: AreaCode = AValue; break;
    case 2: CityCode = AValue; break;
    case 3: TownCode = AValue; break;
    case 4: StreetCode = AValue; break;
    default: break;
    }
}

QString TKladrLevels::Container(int ALevel)
{
    static const QStringList c{QStringLiteral("kladr_regions"), QStringLiteral("kladr_areas"),
                               QStringLiteral("kladr_cities"),  QStringLiteral("kladr_towns"),
                               QStringLiteral("kladr_streets"), QStringLiteral("kladr_houses")};
    // value() gives an empty text for an index out of range, where at() would be an error.
    return c.value(ALevel);
}

QString TKladrLevels::CodeField(int ALevel)
{
    return CodeFields().value(ALevel);
}

QString TKladrLevels::DefaultCode(int ALevel)
{
    // The width follows the level: three digits for levels 1 to 3, four for streets. Regions and
    // houses have no default and give an empty text.
    return ALevel >= 1 && ALevel <= 3 ? QStringLiteral("000") : ALevel == 4 ? QStringLiteral("0000") : QString();
}

QString TKladrLevels::Caption(int ALevel)
{
    static const QStringList c{QStringLiteral("Регионы"), QStringLiteral("Районы"),
                               QStringLiteral("Города"), QStringLiteral("Населенные пункты"),
                               QStringLiteral("Улицы"), QStringLiteral("Дома")};
    return c.value(ALevel);
}

// An empty result, as in a row not yet transferred, falls through to the last text together with
// any unknown value.
QString TKladrLevels::ResultText(const QString &ARes)
{
    if (ARes == u"0")
        return QStringLiteral("Ошибка");
    if (ARes == u"1")
        return QStringLiteral("Успешно добавлен");
    if (ARes == u"2")
        return QStringLiteral("Уже существует в системе");
    return QStringLiteral("(Не определен)");
}

QList<TKladrLevelRow> TKladrLevels::Rows(TbuDBConnection *ADB, int ALevel, const QList<TKladrCondition> &AWhere)
{
    CheckLevel(ALevel);
    QString sql = LevelSelect(ALevel);
    QVariantList params;
    QStringList conds;
    for (const TKladrCondition &c : AWhere) {
        // Only the level's own code fields make a condition; the values are bound.
        const int at = CodeFields().indexOf(c.Field);
        // The field name goes into the statement's text, so it must be one of the known names and
        // above the listed level: level 2 accepts rgn_code and area_code but refuses city_code.
        // Regions have nothing above them and accept their own rgn_code.
        if (at < 0 || (at >= ALevel && !(at == 0 && ALevel == 0)))
            throw EbvxException(QStringLiteral("Поле %1 не входит в коды уровня %2").arg(c.Field, Container(ALevel)));
        params << c.Value;
        // The value has just been added, so the size of the list is its placeholder's number,
        // counted from 1. Two conditions give "rgn_code = cast(:1 as varchar) and area_code =
        // cast(:2 as varchar)".
        conds << QStringLiteral("%1 = cast(:%2 as varchar)").arg(c.Field).arg(params.size());
    }
    if (!conds.isEmpty())
        sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    // The row id settles the order of equal names, so that repeated reads list them alike.
    sql += QStringLiteral(" order by name, row_id");
    const bool had = ADB->InTransaction();
    QList<TKladrLevelRow> out;
    {
        // The inner block destroys the record set before EndRead may roll back; Row and RawRows do
        // the same.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), params);
        for (; !r->Eof(); r->Next())
            out << ReadLevelRow(*r);
    }
    EndRead(ADB, had);
    return out;
}

TKladrLevelRow TKladrLevels::Row(TbuDBConnection *ADB, int ALevel, const QString &ARowId)
{
    CheckLevel(ALevel);
    const bool had = ADB->InTransaction();
    TKladrLevelRow row;
    {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(LevelSelect(ALevel) + QStringLiteral(" where row_id = cast(:1 as varchar)"),
                                                      TbuDBQueryOptions(), QVariantList{ARowId});
        if (!r->Eof())
            row = ReadLevelRow(*r);
    }
    EndRead(ADB, had);
    return row;
}

QString TKladrLevels::SaveHouse(TbuDBConnection *ADB, const TKladrLevelRow &AHouse, bool ANew)
{
    const QVariant none;
    // Only a null string is sent as null; an empty but non-null one travels as an empty text.
    const auto V = [&](const QString &s) { return s.isNull() ? none : QVariant(s); };
    // The row id is sent as null for a new house whatever AHouse.RowId holds. The order of the
    // values must match the placeholders 1 to 12.
    return ADB
        ->Select(QStringLiteral("select bvx_kladr.save_house(cast(:1 as varchar), cast(:2 as varchar), cast(:3 as varchar),"
                                " cast(:4 as varchar), cast(:5 as varchar), cast(:6 as varchar), cast(:7 as varchar),"
                                " cast(:8 as varchar), cast(:9 as varchar), cast(:10 as varchar), cast(:11 as varchar),"
                                " cast(:12 as varchar))"),
                 QVariantList{ANew ? none : QVariant(AHouse.RowId), V(AHouse.RgnCode), V(AHouse.AreaCode),
                              V(AHouse.CityCode), V(AHouse.TownCode), V(AHouse.StreetCode), V(AHouse.Code),
                              V(AHouse.Name), V(AHouse.Socr), V(AHouse.Korp), V(AHouse.Ind), V(AHouse.Ocatd)})
        .toString();
}

QList<TKladrRawRow> TKladrLevels::RawRows(TbuDBConnection *ADB)
{
    const bool had = ADB->InTransaction();
    QList<TKladrRawRow> out;
    {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select name, socr, code, ind, gninmb, uno, ocatd, korp, status, lvl from kladr order by code"),
            TbuDBQueryOptions(), QVariantList{});
        const auto S = [&](int i) { return r->IsNull(i) ? QString() : r->GetAsString(i); };
        for (; !r->Eof(); r->Next())
            out << TKladrRawRow{S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), int(r->GetAsInteger(9))};
    }
    EndRead(ADB, had);
    return out;
}

qint64 TKladrLevels::ImportAllObjects(TbuDBConnection *ADB)
{
    // This changes data, so unlike the reads above it does not end with EndRead; an open
    // transaction stays for the caller to commit or roll back.
    return ADB->Select(QStringLiteral("select bvx_kladr.import_all_objects()"), QVariantList{}).toLongLong();
}
