// The accounting program's table of payment documents (see the header).
#include "docoutput/data/c1_export.h"

#include "docoutput/data/raw_columns.h"
#include "docoutput/data/whole_reads.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The line numbers as shared texts: the first lines of every document give the same ones.
QString LineNumber(int ANo)
{
    // Built once, on the first call, and shared from then on. Entries 0 to 63 sit at the index
    // equal to their number, so 7 gives "7" from the list, while 64 and up are made anew on each
    // call. A negative number must not come in, as it would pass the size test and index outside
    // the list.
    static const QStringList small = [] {
        QStringList l;
        for (int i = 0; i < 64; ++i)
            l << QString::number(i);
        return l;
    }();
    return ANo < small.size() ? small.at(ANo) : QString::number(ANo);
}

// Tells whether an exact decimal text is zero without going through floating point. An empty text,
// which stands for a null sum, counts as zero, so a document or line without a sum is dropped like
// one of 0.00.
bool IsZero(const QString &ADecimal)
{
    if (ADecimal.isEmpty())
        return true;
    // Plain digits with a point are read as they stand; anything else as the exact reader does.
    bool plain = true, zero = true;
    // "0.00" leaves both flags set and gives true; in "10.00" the digit 1 clears zero and gives
    // false. "-5.00" has a sign, which clears plain, so its zero flag is not trusted and the text
    // goes to FixedDecimal below.
    for (QChar c : ADecimal) {
        if (c == u'0' || c == u'.')
            continue;
        if (c.unicode() >= u'1' && c.unicode() <= u'9')
            zero = false;
        else
            plain = false;
    }
    // The empty text has already returned, so at(0) is valid here. Two points or a leading point
    // are no plain number either and take the slower path.
    if (plain && ADecimal.count(u'.') <= 1 && ADecimal.at(0) != u'.')
        return zero;
    return FixedDecimal(ADecimal, 12) == FixedDecimal(QStringLiteral("0"), 12);
}

// Makes a PostgreSQL array literal to be bound as one text parameter and cast to bigint[] in the
// query: 5 and 12 give "{5,12}". No ids give "{}", a valid empty array, so the queries then simply
// find no rows.
QString Ids(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QDate Day(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QDate() : R.GetAsVariant(A).toDateTime().date(); }

// "YYYY-MM-DD" as the session's ISO date style writes a date (and a timestamp, with its time
// after a blank); other texts through the ISO reader.
QDate DayOfText(std::string_view AText)
{
    // The view is not null-terminated text, so each index must be covered by a size test first.
    // The order of the conditions does that: t[4], t[7] and t[10] are read only once the size is
    // known to be large enough, and the digits only when shape holds.
    const char *t = AText.data();
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    const bool shape = (AText.size() == 10 || (AText.size() > 10 && t[10] == ' ')) && t[4] == '-' && t[7] == '-';
    if (shape && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
        // "2024-03-05 00:00:00" gives 2024, 3 and 5, and the part after the blank is ignored. A
        // day that does not exist, such as month 13, gives an invalid QDate, which the sinks treat
        // as null.
        const int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
        return QDate(y, (t[5] - '0') * 10 + (t[6] - '0'), (t[8] - '0') * 10 + (t[9] - '0'));
    }
    return QDate::fromString(QString::fromUtf8(AText.data(), qsizetype(AText.size())), Qt::ISODate);
}

// A null column arrives as an empty view and gives an invalid date, without a try at parsing it.
QDate RawDay(const TRawColumns &AColumns, int A)
{
    const std::string_view v = AColumns.Raw(A);
    return v.empty() ? QDate() : DayOfText(v);
}

// The order here is a contract with WalkC1Rows, which hands over cells by position and without
// names: 23 columns, or 24 with INN. A column added, moved or dropped here needs the same change
// in both the document row and the line row there, or the later values land under wrong headings.
QList<TTableColumn> C1Columns(const TC1Options &AOptions)
{
    using C = TTableColumn;
    QList<TTableColumn> cols;
    cols << C{QStringLiteral("DOC_NUM"), C::Char, 32, 0} << C{QStringLiteral("NO"), C::Number, 9, 0}
         << C{QStringLiteral("DOC_DATE"), C::Date, 8, 0} << C{QStringLiteral("DOC_TYPE"), C::Char, 32, 0}
         << C{QStringLiteral("NAME"), C::Char, 128, 0} << C{QStringLiteral("CODE"), C::Char, 128, 0}
         << C{QStringLiteral("CONTR_NUM"), C::Char, 32, 0} << C{QStringLiteral("CONTR_DATE"), C::Date, 8, 0}
         << C{QStringLiteral("CURRENCY"), C::Char, 6, 0} << C{QStringLiteral("REMARK"), C::Char, 128, 0}
         << C{QStringLiteral("EXPORT_CODE"), C::Char, 128, 0} << C{QStringLiteral("ENTRY_DT_S"), C::Char, 254, 0}
         << C{QStringLiteral("COMPANY_INFO"), C::Char, 254, 0};
    // The same option must be given to this list and to the walk, since INN shifts all the columns
    // behind it by one.
    if (AOptions.WithInn)
        cols << C{QStringLiteral("INN"), C::Char, 254, 0};
    cols << C{QStringLiteral("BASE"), C::Char, 128, 0} << C{QStringLiteral("TOTAL_SUM"), C::Number, 20, 4}
         << C{QStringLiteral("NDS_SUM"), C::Number, 20, 4} << C{QStringLiteral("NDS_RATE"), C::Number, 20, 4}
         << C{QStringLiteral("VALUE_SUM"), C::Number, 20, 4} << C{QStringLiteral("VALUE_NAME"), C::Char, 8, 0}
         << C{QStringLiteral("REFDOCNUM"), C::Char, 128, 0} << C{QStringLiteral("BILL_DATE"), C::Date, 8, 0}
         << C{QStringLiteral("BEGIN_DATE"), C::Date, 8, 0} << C{QStringLiteral("END_DATE"), C::Date, 8, 0};
    return cols;
}

// The table's rows in their order, cell by cell into ASink (Begin, then per column Text, Num (an
// exact decimal text, empty for null), Date (invalid for null) or Null, then End); the errors that
// block the export go to AErrors. Without ABuild the rows are only counted: ASink gets End alone.
template <bool ABuild, class TSink>
void WalkC1Rows(const QList<TC1Document> &ADocuments, const TC1Options &AOptions, QStringList &AErrors, TSink &ASink)
{
    const QString q = QStringLiteral("\"");
    static const QString one = QStringLiteral("1");
    for (const TC1Document &d : ADocuments) {
        const QString typeCode = d.DocTypeExpCode.trimmed();
        // An export code of "-" marks a type that must not be exported. The document is reported
        // and left at once, so its other gaps and those of its lines do not appear in the list.
        if (typeCode == QLatin1String("-")) {
            AErrors << QStringLiteral("Не экспортируемый тип документа ") + q + d.DocType + q;
            continue;
        }
        // These checks do not stop the walk: one pass gathers all the gaps of a document, so the
        // user can mend them together. They also come before the test for a zero sum, so a
        // document that would be left out of the table still blocks the export when a code or its
        // number is missing.
        if (typeCode.isEmpty())
            AErrors << QStringLiteral("Не указан Код экспорта для документа типа ") + q + d.DocType + q;
        if (d.ClientExportCodeNull)
            AErrors << QStringLiteral("Не указан Код экспорта для клиента ") + q + d.ClientCode + q;
        if (d.BillNumberNull)
            AErrors << QStringLiteral("Не указан номер документа ") + q + d.DocType + q + QStringLiteral(" для ") + q
                           + d.ClientCode + q;
        // Leaves out the lines together with the document, so missing codes on the lines of a zero
        // document are not reported.
        if (IsZero(d.TotalSum) && !AOptions.ExportEmptyBills)
            continue;

        // The test is made at compile time, so a sink used for counting needs no cell methods.
        // Each ASink.End() in this branch must match one in the building branch under the same
        // conditions, because the row count from the first walk is handed to the writer for the
        // second.
        if constexpr (!ABuild) {
            ASink.End();
        } else {
            QString contrNum = d.ContractName;
            QDate contrDate = d.ContractDate;
            // The OPER_CONTRACT values replace the contract's own ones only for documents with an
            // OperCode, and each on its own: a name given without a date changes the number and
            // keeps the contract's date.
            if (!d.OperCode.isEmpty()) {
                if (!d.OperContractName.isEmpty())
                    contrNum = d.OperContractName;
                if (!d.OperContractDate.isEmpty()) {
                    // A text that is no date gives no date, as an unreadable one did.
                    contrDate =
                        QDateTime::fromString(d.OperContractDate.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss")).date();
                    // The form with a time is tried first, then the bare day: "05.03.2024" fails
                    // the first and is read by the second. If both fail the date stays invalid and
                    // is written as null, not as the contract's own date.
                    if (!contrDate.isValid())
                        contrDate = QDate::fromString(d.OperContractDate.trimmed(), QStringLiteral("dd.MM.yyyy"));
                }
            }
            // Cells are handed over as the documents hold them, their texts shared.
            ASink.Begin();
            ASink.Text(d.BillNumber);
            ASink.Null();
            // Fills DOC_DATE, by option from the bill date or the end of the period; BILL_DATE
            // further on gets the bill date in either case.
            ASink.Date(AOptions.UseBillDate ? d.BillDate : d.EndDate);
            ASink.Text(typeCode);
            ASink.Text(d.ClientCode);
            ASink.Text(d.ClientExportCode);
            ASink.Text(contrNum);
            ASink.Date(contrDate);
            ASink.Text(d.CurrencyExpCode.isEmpty() ? d.Currency : d.CurrencyExpCode);
            ASink.Text(d.Remark);
            ASink.Text(d.ContractExportCode);
            ASink.Null();
            ASink.Text(d.CompanyInfo);
            if (AOptions.WithInn)
                ASink.Text(d.Inn);
            ASink.Null();
            ASink.Num(d.TotalSum);
            ASink.Num(d.NdsSum);
            ASink.Num(d.NdsRate);
            ASink.Null();
            ASink.Null();
            ASink.Text(d.ParentDocNum);
            ASink.Date(d.BillDate);
            ASink.Date(d.BeginDate);
            ASink.Date(d.EndDate);
            ASink.End();
        }

        // Counted before the test for zero sums, so a number is the line's place in the document
        // and not in the table. With three lines of which the second is zero and left out, the
        // rows carry 1 and 3.
        int no = 0;
        for (const TC1Line &l : d.Lines) {
            ++no;
            // Checked before the zero test as well, so a line that would not be written can still
            // block the export.
            if (l.EntryTypeNull)
                AErrors << QStringLiteral("Не указан Код экспорта для статьи счета ") + q + l.EntryType + q;
            if (IsZero(l.TotalSum) && !AOptions.ExportEmptyEntries)
                continue;
            if constexpr (!ABuild) {
                ASink.End();
            } else {
                ASink.Begin();
                ASink.Text(d.BillNumber);
                ASink.Num(LineNumber(no));
                ASink.Null();
                ASink.Null();
                ASink.Text(l.Name);
                ASink.Text(l.EntryTypeExpCode);
                // Stands for the five columns from CONTR_NUM to EXPORT_CODE, which only document
                // rows fill. The count has to follow C1Columns.
                for (int k = 0; k < 5; ++k)
                    ASink.Null();
                ASink.Text(l.Period);
                ASink.Text(d.CompanyInfo);
                // The INN belongs to the document row, but the line row must still give a cell for
                // it to keep the columns in step.
                if (AOptions.WithInn)
                    ASink.Null();
                ASink.Null();
                ASink.Num(l.TotalSum);
                ASink.Num(l.NdsSum);
                ASink.Num(d.NdsRate);
                if (l.TypeFound) {
                    // The line's own quantity is written only when its type asks for it and its
                    // whole part is not zero; otherwise the quantity is 1. "2.5" has the whole
                    // part "2" and is written as 2.5, while "0.5" has "0" and becomes 1. A line
                    // without a known type gets null instead.
                    const bool own = l.ExportValueSum && !l.ValueSum.isEmpty()
                                     && FixedDecimal(l.ValueSum.section(u'.', 0, 0), 0) != QLatin1String("0");
                    ASink.Num(own ? l.ValueSum : one);
                } else {
                    ASink.Null();
                }
                ASink.Text(l.ValueName);
                for (int k = 0; k < 4; ++k)
                    ASink.Null();
                ASink.End();
            }
        }
    }
}

// The rows as table rows.
struct TTableSink
{
    TTable &Table;
    qsizetype Width;
    TTableRow Row;
    void Begin() { Row.reserve(Width); }
    // Each cell made in its place.
    void Text(const QString &A) { Row.emplaceBack(A); }
    // An empty decimal text means null, so it becomes a null cell here, while Text keeps an empty
    // string as a text value.
    void Num(const QString &A)
    {
        if (A.isEmpty())
            Row.emplaceBack();
        else
            Row.emplaceBack(A);
    }
    void Date(const QDate &A)
    {
        if (A.isValid())
            Row.emplaceBack(A);
        else
            Row.emplaceBack();
    }
    void Null() { Row.emplaceBack(); }
    // Moves the finished row into the table and leaves a fresh empty one in its place, so the next
    // Begin does not add to old cells.
    void End() { Table.Rows.append(std::exchange(Row, TTableRow())); }
};

// The rows straight into the dBase records or the text file's lines: a cell not set is null there.
template <class TWriter>
struct TWriterSink
{
    TWriter &Writer;
    // The writer is addressed by column number, so each call must advance this by one, also when
    // nothing is set. A skipped step would shift the rest of the row to the left.
    int Column = 0;
    void Begin()
    {
        Writer.BeginRow();
        Column = 0;
    }
    void Text(const QString &A) { Writer.SetText(Column++, A); }
    void Num(const QString &A)
    {
        // An empty number is null, as in the table.
        if (A.isEmpty())
            ++Column;
        else
            Writer.SetText(Column++, A);
    }
    void Date(const QDate &A) { Writer.SetDate(Column++, A); }
    void Null() { ++Column; }
    void End() { Writer.EndRow(); }
};

// The rows' texts against the file's code page: a report line per row with one it lacks.
struct TCodePageSink
{
    TCodePageCheck Check;
    QStringList &Warnings;
    // Numbers the written rows from 1, document and line rows together, which is the number handed
    // to the warning.
    qsizetype Row = 0;
    int Column = 0;
    bool Bad = false;
    void Begin()
    {
        ++Row;
        Column = 0;
        Bad = false;
    }
    void Text(const QString &A)
    {
        // One text that does not fit is enough to report the row, so its remaining texts are not
        // checked. The column is counted all the same.
        if (!Bad && !Check.Fits(Column, A))
            Bad = true;
        ++Column;
    }
    void Num(const QString &) { ++Column; }
    void Date(const QDate &) { ++Column; }
    void Null() { ++Column; }
    void End()
    {
        if (Bad)
            Warnings << Check.Warning(Row);
    }
};

// Goes with WalkC1Rows<false>, which calls nothing but End.
struct TCountSink
{
    qsizetype Rows = 0;
    void End() { ++Rows; }
};

} // namespace

// Gives both the rows and the errors: unlike the file writers it builds the table even when errors
// block the export, so a caller has to look at Errors before using it as an export.
TC1Result BuildC1Table(const QList<TC1Document> &ADocuments, const TC1Options &AOptions)
{
    TC1Result out;
    out.Table.Columns = C1Columns(AOptions);
    // The upper bound of one row per document and one per line: two documents with 3 and 5 lines
    // reserve 10. Documents and lines left out just leave some of it unused.
    qsizetype rows = ADocuments.size();
    for (const TC1Document &d : ADocuments)
        rows += d.Lines.size();
    out.Table.Rows.reserve(rows);
    TTableSink sink{out.Table, out.Table.Columns.size(), {}};
    WalkC1Rows<true>(ADocuments, AOptions, out.Errors, sink);
    return out;
}

// Runs the same checks as the writers without making a single cell, so its list is the one they
// would return for the same documents and options.
QStringList C1Errors(const QList<TC1Document> &ADocuments, const TC1Options &AOptions)
{
    QStringList errors;
    TCountSink count;
    WalkC1Rows<false>(ADocuments, AOptions, errors, count);
    return errors;
}

namespace {

// Each row to both sinks: the file's writer and the code page's check.
template <class TFirst, class TSecond>
struct TBothSinks
{
    TFirst &First;
    TSecond &Second;
    // The comma runs the first sink and then the second. Both get the same calls, which keeps
    // their column counters equal and makes the row number of a warning match the row in the file.
    void Begin() { First.Begin(), Second.Begin(); }
    void Text(const QString &A) { First.Text(A), Second.Text(A); }
    void Num(const QString &A) { First.Num(A), Second.Num(A); }
    void Date(const QDate &A) { First.Date(A), Second.Date(A); }
    void Null() { First.Null(), Second.Null(); }
    void End() { First.End(), Second.End(); }
};

// The errors first, and nothing written when there are some; then the rows straight into the
// writer AMake makes for their count, checked against the code page in the same walk when asked.
template <class TWriter, class TMake>
QStringList WriteC1Rows(const QList<TC1Document> &ADocuments, const TC1Options &AOptions, TTableCodePage ACodePage,
                        bool ADbf, QStringList *AWarnings, TMake AMake)
{
    QStringList errors;
    TCountSink count;
    // The writer may need the number of rows before the first one is written, hence a full walk
    // just to count. The documents and options must stay the same until the second walk.
    WalkC1Rows<false>(ADocuments, AOptions, errors, count);
    if (!errors.isEmpty())
        return errors;
    const QList<TTableColumn> columns = C1Columns(AOptions);
    const std::unique_ptr<TWriter> w = AMake(columns, count.Rows);
    TWriterSink<TWriter> write{*w};
    // Takes the errors of the second walk and is dropped: the first walk over the same data had
    // none, so it stays empty.
    QStringList again;
    if (AWarnings) {
        // The warnings do not stop the writing; they are added to the caller's list, which is not
        // emptied first.
        TCodePageSink check{TCodePageCheck(columns, ACodePage, ADbf), *AWarnings};
        TBothSinks<TWriterSink<TWriter>, TCodePageSink> both{write, check};
        WalkC1Rows<true>(ADocuments, AOptions, again, both);
    } else {
        WalkC1Rows<true>(ADocuments, AOptions, again, write);
    }
    // Has to follow the last row, as it closes the output. The empty list returned after it means
    // success.
    w->Finish();
    return {};
}

} // namespace

// Returns the errors, with the device untouched if there are any. The row count of the first walk
// goes to the writer along with the date AToday; the text file below needs neither.
QStringList WriteC1Dbf(QIODevice &ADevice, const QList<TC1Document> &ADocuments, const TC1Options &AOptions,
                       TTableCodePage ACodePage, const QDate &AToday, QStringList *AWarnings)
{
    return WriteC1Rows<TDbfWriter>(ADocuments, AOptions, ACodePage, true, AWarnings,
                                   [&](const QList<TTableColumn> &AColumns, qsizetype ARows) {
                                       return std::make_unique<TDbfWriter>(ADevice, AColumns, ACodePage, AToday, ARows);
                                   });
}

QStringList WriteC1Csv(QIODevice &ADevice, const QList<TC1Document> &ADocuments, const TC1Options &AOptions,
                       TTableCodePage ACodePage, QStringList *AWarnings)
{
    return WriteC1Rows<TCsvWriter>(ADocuments, AOptions, ACodePage, false, AWarnings,
                                   [&](const QList<TTableColumn> &AColumns, qsizetype) {
                                       return std::make_unique<TCsvWriter>(ADevice, AColumns, ACodePage);
                                   });
}

QList<TC1Document> LoadC1Documents(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // Every value comes as text, read raw: dates in the session's ISO style, sums exact. The
    // documents come in no order (the server joins them as it likes) and are put at their place
    // in the choice by their ordinal. Both reads are planned for all their rows, as a cursor is
    // not: the setting is given back once they are declared.
    const QString ids = Ids(AIds);
    // Must live until both selects below have been made; Restore is called right after the second,
    // before its rows are read.
    TWholeReads whole(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral(
            "select u.n::text, b.bill_id::text, dt.name, dt.export_code, c.code, c.export_code, b.bill_number, b.remark,"
            " cc.ident, b.oper_code, pn.value, pd.value,"
            " cur.export_code, b.currency, cc.export_code, ci.code, c.inn, b.bill_date::pg_catalog.date::text,"
            " b.begin_date::pg_catalog.date::text, b.end_date::pg_catalog.date::text,"
            " cc.begin_dt::pg_catalog.date::text, b.total_sum::text, b.nds_sum::text, dt.nds_rate::text"
            " from unnest(:1::bigint[]) with ordinality u(bill_id, n)"
            " join bills b on b.bill_id = u.bill_id"
            " join doc_types dt on dt.doc_type_id = b.doc_type_id"
            " join client_contracts cc on cc.contract_id = b.contract_id"
            " join clients c on c.client_id = cc.client_id"
            " left join currencies cur on cur.currency = b.currency"
            " left join company_info ci on ci.company_info_id = c.company_info_id"
            " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
            " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"),
        TbuDBQueryOptions(), QVariantList{ids});
    // One slot per chosen id, in the order of the choice. The inner joins give no row for an id
    // whose document, type, contract or client is not there, so found records which slots were
    // filled.
    QList<TC1Document> placed(AIds.size());
    std::vector<char> found(size_t(AIds.size()), 0);
    {
        // The 24 is the number of columns in the select, read below by position from 0 to 23; a
        // change to the select needs the same change here. The block ends this reader before r is
        // given the second result.
        TRawColumns c(*r, 24);
        for (; !r->Eof(); r->Next()) {
            const qint64 n = c.Int(0);
            if (n < 1 || n > AIds.size())
                continue;
            // The ordinality of unnest counts from 1, the list from 0. An id chosen twice has two
            // ordinals and so fills two slots.
            TC1Document &d = placed[n - 1];
            found[size_t(n - 1)] = 1;
            d.BillId = c.Int(1);
            d.DocType = c.Str(2);
            d.DocTypeExpCode = c.Str(3);
            d.ClientCode = c.Str(4);
            // Null as IsNull tells it: null or empty, as Str gives it.
            d.ClientExportCode = c.Str(5);
            d.ClientExportCodeNull = d.ClientExportCode.isEmpty();
            d.BillNumber = c.Str(6);
            d.BillNumberNull = d.BillNumber.isEmpty();
            d.Remark = c.Str(7);
            d.ContractName = c.Str(8);
            d.OperCode = c.Str(9);
            d.OperContractName = c.Str(10);
            d.OperContractDate = c.Str(11);
            d.CurrencyExpCode = c.Str(12);
            d.Currency = c.Str(13);
            d.ContractExportCode = c.Str(14);
            d.CompanyInfo = c.Str(15);
            d.Inn = c.Str(16);
            d.BillDate = RawDay(c, 17);
            d.BeginDate = RawDay(c, 18);
            d.EndDate = RawDay(c, 19);
            d.ContractDate = RawDay(c, 20);
            d.TotalSum = c.Str(21);
            d.NdsSum = c.Str(22);
            d.NdsRate = c.Str(23);
        }
    }
    // Ids that found no document leave no gap (moved up in place).
    QList<TC1Document> docs = std::move(placed);
    // With slots found, empty, found: the first stays, as kept equals i; for the third, kept is 1
    // and i is 2, so it moves to slot 1 and two remain. Because of the short circuit kept grows
    // only for found slots, and the comparison avoids moving a document onto itself.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < docs.size(); ++i)
        if (found[size_t(i)] && kept++ != i)
            docs[kept - 1] = std::move(docs[i]);
    docs.resize(kept);
    // The documents by id, for the lines that come in the order of their document's id (a document
    // chosen twice gets its lines twice).
    std::vector<std::pair<qint64, int>> byId;
    // Pairs of document id and index in docs. Sorting puts the copies of one document side by side
    // in the order of the choice. The indexes hold only while docs is neither resized nor
    // reordered.
    byId.reserve(size_t(docs.size()));
    for (int i = 0; i < docs.size(); ++i)
        byId.emplace_back(docs[i].BillId, i);
    std::sort(byId.begin(), byId.end());

    // Lines in the currency of their document: entries of the billing run leave the document's
    // sums empty, their currency being the document's.
    r = ADB->Select(
        QStringLiteral("select e.bill_id::text, e.name, et.name, et.export_code, e.begin_dt::pg_catalog.date::text,"
                       " e.end_dt::pg_catalog.date::text, e.value_name,"
                       " coalesce(e.total_sum_c, e.amount)::text, coalesce(e.nds_sum_c, e.nds_sum)::text,"
                       " e.value_sum::text, case when et.bill_entry_type_id is not null then '1' end,"
                       " case when coalesce(et.export_value_sum, 0) <> 0 then '1' end"
                       " from (select distinct unnest(:1::bigint[]) bill_id) u join doc_entries e on e.bill_id = u.bill_id"
                       " left join bill_entry_types et on et.bill_entry_type_id = e.entry_type_id"
                       " order by e.bill_id, e.sort_order nulls last, e.name, e.doc_entry_id"),
        TbuDBQueryOptions(), QVariantList{ids});
    // The second select takes distinct ids, so a line comes once even if its document was chosen
    // twice; the copying is done below. It is sorted by the numeric bill_id, the same order as
    // byId, and the merge below relies on that: sorted as text, 10 would come before 9.
    whole.Restore();
    TRawColumns c(*r, 12);
    // The period text is made once while the line dates repeat.
    std::string lastBegin, lastEnd;
    QString lastPeriod;
    bool periodSet = false;
    // The place in byId, which only moves forward as the document ids of the lines grow. It stays
    // on the first entry of a document so that its next line starts from there again.
    size_t at = 0;
    for (; !r->Eof(); r->Next()) {
        const qint64 id = c.Int(0);
        while (at < byId.size() && byId[at].first < id)
            ++at;
        if (at == byId.size() || byId[at].first != id)
            continue;
        TC1Line l;
        l.Name = c.Str(1);
        l.EntryType = c.Str(2);
        l.EntryTypeExpCode = c.Str(3);
        // Also true when the line has no known type at all, since the left join then gives no
        // code; the error message in that case shows an empty name.
        l.EntryTypeNull = l.EntryTypeExpCode.isEmpty();
        const std::string_view rb = c.Raw(4), re = c.Raw(5);
        if (!periodSet || rb != lastBegin || re != lastEnd) {
            const QDate b = RawDay(c, 4), e = RawDay(c, 5);
            // One missing side leaves its place blank, as in "01.03.2024 - "; with both missing
            // the text is empty.
            lastPeriod = b.isValid() || e.isValid()
                             ? b.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1String(" - ") + e.toString(QStringLiteral("dd.MM.yyyy"))
                             : QString();
            // The views do not own their characters, so copies are kept to compare with the
            // following rows.
            lastBegin.assign(rb);
            lastEnd.assign(re);
            periodSet = true;
        }
        l.Period = lastPeriod;
        l.ValueName = c.Str(6);
        l.TotalSum = c.Str(7);
        l.NdsSum = c.Str(8);
        l.ValueSum = c.Str(9);
        l.TypeFound = !c.Null(10);
        l.ExportValueSum = !c.Null(11);
        // With byId holding (5,0), (5,2) and (9,1), a line of document 5 has at 0 and last 1: it
        // is copied to docs[0] and then moved to docs[2]. The move must come last, as it empties
        // l.
        size_t last = at;
        while (last + 1 < byId.size() && byId[last + 1].first == id)
            ++last;
        for (size_t k = at; k < last; ++k)
            docs[byId[k].second].Lines << l;
        docs[byId[last].second].Lines << std::move(l);
    }
    return docs;
}

TC1Options C1Options(TbuDBConnection *ADB, bool AExportEmptyBills, bool AExportEmptyEntries, bool AWithInn)
{
    TC1Options o;
    // The parameter is read as a whole number with 0 as its default, and only the value 1 turns
    // the bill date on.
    o.UseBillDate = ADB->Select(QStringLiteral("select bvx_to_int(get_global_param('use_bill_date_in_doc_date_1C'), 0)"),
                                QVariantList{})
                        .toInt()
                    == 1;
    o.ExportEmptyBills = AExportEmptyBills;
    o.ExportEmptyEntries = AExportEmptyEntries;
    o.WithInn = AWithInn;
    return o;
}

TC1Settings C1Settings(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(get_global_param('c1_use_custom_view'), ''),"
                       " coalesce(get_global_param('c1_file_name_fmt'), ''), bvx_session.work_date()"),
        TbuDBQueryOptions(), QVariantList{});
    TC1Settings s;
    s.CustomView = r->GetAsString(0).trimmed();
    s.FileNameFormat = r->GetAsString(1);
    s.WorkDate = Day(*r, 2);
    return s;
}

// Reads the view as text inside a savepoint, takes the savepoint back, and then works out the
// column kinds and widths from the values alone.
TTable LoadC1ViewTable(TbuDBConnection *ADB, const QString &AViewName, const QList<qint64> &AIds, const QDate &ABegin,
                       const QDate &AEnd, const QDate &AWorkDate)
{
    // Only a view of this schema, by its catalogue name.
    const QString view =
        ADB->Select(QStringLiteral("select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                                   " where n.nspname = 'brovix' and c.relkind in ('v', 'm') and c.relname = lower(:1)"),
                    QVariantList{AViewName.trimmed()})
            .toString();
    if (view.isEmpty())
        throw EbvxException(QStringLiteral("Представление \"%1\" для экспорта не найдено").arg(AViewName));

    TTable t;
    // Needs an open transaction. It covers the changes to bills_tmp, which are taken back on both
    // the normal path and the failing one.
    ADB->Execute(QStringLiteral("savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
    try {
        // The select from the view carries no ids; this table is how they are handed over, so it
        // is emptied of earlier ids first.
        ADB->Execute(QStringLiteral("delete from bills_tmp"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("insert into bills_tmp (bill_id) select distinct unnest(:1::bigint[])"),
                     QVariantList{Ids(AIds)}, TbuDBQueryOptions());
        // The view's columns with their kinds: numbers as exact text, dates without time as dates.
        std::unique_ptr<TbuDBRecords> cols = ADB->Select(
            QStringLiteral("select a.attname::text, format_type(a.atttypid, a.atttypmod), a.atttypid::regtype::text"
                           " from pg_attribute a where a.attrelid = ('brovix.' || quote_ident(:1))::regclass"
                           " and a.attnum > 0 and not a.attisdropped order by a.attnum"),
            TbuDBQueryOptions(), QVariantList{view});
        QStringList select;
        QList<QString> kinds;
        for (; !cols->Eof(); cols->Next()) {
            const QString name = cols->GetAsString(0), type = cols->GetAsString(2);
            // Quoted with inner quotes doubled, so capitals, blanks or reserved words in a column
            // name still work.
            const QString ident = u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
            TTableColumn c{name.toUpper(), TTableColumn::Char, 1, 0};
            QString kind = QStringLiteral("C");
            // The regtype text has no length or precision, so numeric(12,2) compares equal to
            // "numeric". The prefix test takes in timestamps with and without a time zone.
            if (type == QLatin1String("date") || type.startsWith(QLatin1String("timestamp"))) {
                kind = QStringLiteral("T");
                // This fixed form is what the steps below rely on: they look for the ending "
                // 00:00:00" and take the first 10 characters as the day.
                select << QStringLiteral("to_char(v.%1, 'YYYY-MM-DD HH24:MI:SS')").arg(ident);
            } else if (type == QLatin1String("smallint") || type == QLatin1String("integer") || type == QLatin1String("bigint")) {
                kind = QStringLiteral("I");
                select << QStringLiteral("v.%1::text").arg(ident);
            } else if (type == QLatin1String("numeric") || type == QLatin1String("double precision")
                       || type == QLatin1String("real")) {
                kind = QStringLiteral("F");
                // The cast to numeric keeps floating-point values from coming out in exponent
                // form.
                select << QStringLiteral("v.%1::numeric::text").arg(ident);
            } else {
                select << QStringLiteral("v.%1::text").arg(ident);
            }
            kinds << kind;
            t.Columns << c;
        }
        if (!t.Columns.isEmpty()) {
            // Both places are filled by one arg call, so a "%2" inside a column name is not taken
            // for the second place.
            std::unique_ptr<TbuDBRecords> r = ADB->Select(
                QStringLiteral("select %1 from brovix.\"%2\" v").arg(select.join(QLatin1String(", ")), view),
                TbuDBQueryOptions(), QVariantList{});
            for (; !r->Eof(); r->Next()) {
                TTableRow row;
                for (int i = 0; i < t.Columns.size(); ++i)
                    row << (r->IsNull(i) ? QVariant() : QVariant(r->GetAsString(i)));
                t.Rows << row;
            }
        }
        // The rows must all be in t by now, as this takes back the filling of bills_tmp. Rolling
        // back leaves the savepoint itself in being, hence the release that follows.
        ADB->Execute(QStringLiteral("rollback to savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("release savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());

        // Kinds and widths measured from the data; a column null everywhere is one character wide.
        for (int i = 0; i < t.Columns.size(); ++i) {
            TTableColumn &c = t.Columns[i];
            const QString name = c.Name;
            // A single value with a time turns the whole column into text: 2024-03-05 00:00:00
            // beside 2024-03-06 14:30:00 is written as "05.03.2024 00:00:00". A column of dates
            // without any value keeps true and becomes a date column.
            bool allDays = true;
            int width = 0;
            for (TTableRow &row : t.Rows) {
                if (row[i].isNull())
                    continue;
                const QString s = row[i].toString();
                if (kinds[i] == QLatin1String("T"))
                    allDays = allDays && s.endsWith(QLatin1String(" 00:00:00"));
                if (kinds[i] == QLatin1String("F"))
                    width = qMax(width, int(FixedDecimal(s, 4).size()));
                else
                    width = qMax(width, int(s.size()));
            }
            // These three columns take the dates passed in whatever the view gave, nulls included;
            // an invalid date makes the whole column null. The names are compared in capitals, as
            // the column names were stored.
            if (name == QLatin1String("EXP_DATE") || name == QLatin1String("EXP_BEG_DT") || name == QLatin1String("EXP_END_DT")) {
                const QDate d = name == QLatin1String("EXP_DATE") ? AWorkDate : name == QLatin1String("EXP_BEG_DT") ? ABegin : AEnd;
                for (TTableRow &row : t.Rows)
                    row[i] = d.isValid() ? QVariant(d) : QVariant();
                c.Kind = TTableColumn::Date;
                continue;
            }
            if (kinds[i] == QLatin1String("T")) {
                if (allDays) {
                    c.Kind = TTableColumn::Date;
                    for (TTableRow &row : t.Rows)
                        if (!row[i].isNull())
                            row[i] = QDate::fromString(row[i].toString().left(10), QStringLiteral("yyyy-MM-dd"));
                } else {
                    c.Width = 20;
                    for (TTableRow &row : t.Rows)
                        if (!row[i].isNull())
                            row[i] = QDateTime::fromString(row[i].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
                }
            } else if (kinds[i] == QLatin1String("I")) {
                c.Kind = TTableColumn::Number;
                c.Width = qMax(1, width);
            } else if (kinds[i] == QLatin1String("F")) {
                c.Kind = TTableColumn::Number;
                c.Width = qBound(1, width, 20);
                // Leaves room for a digit and the point: width 7 gives 4 decimals, width 3 gives
                // 1, and widths 1 and 2 give none.
                c.Decimals = qMin(4, qMax(0, c.Width - 2));
            } else {
                c.Width = qBound(1, width, 254);
            }
        }
    } catch (...) {
        // After a failed statement PostgreSQL refuses further ones until a rollback, so this makes
        // the caller's transaction usable again.
        try {
            ADB->Execute(QStringLiteral("rollback to savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
    return t;
}

QString C1ViewFileName(const QString &AFormat, const QDate &ABegin, const QDate &AEnd, const QDate &AWorkDate)
{
    const QString beg = ABegin.toString(QStringLiteral("yyyyMMdd")), end = AEnd.toString(QStringLiteral("yyyyMMdd"));
    QString name = AFormat.trimmed();
    // A blank format gives the fixed name, such as bills_to_1c_20240301_20240331.dbf. An invalid
    // date leaves its place empty, here and in the replacements below.
    if (name.isEmpty())
        return QStringLiteral("bills_to_1c_%1_%2.dbf").arg(beg, end);
    name.replace(QLatin1String("{beg}"), beg)
        .replace(QLatin1String("{end}"), end)
        .replace(QLatin1String("{date}"), AWorkDate.toString(QStringLiteral("yyyyMMdd")));
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    // Done after the replacements on the whole name. Slashes are among the replaced characters, so
    // the format cannot name a folder: "a/b_{beg}" becomes "a_b_20240301".
    name.replace(bad, QStringLiteral("_"));
    return name;
}

QString C1FileNameFor(const QString &AFileName, bool ADbf)
{
    const QFileInfo fi(AFileName);
    const QString ext = ADbf ? QStringLiteral(".dbf") : QStringLiteral(".csv");
    // Whatever follows the last dot of the name counts as its extension and goes with its dot:
    // "out.2024.csv" becomes "out.2024.dbf". A dot in a folder name does not count, and the folder
    // is kept.
    const QString base = fi.suffix().isEmpty() ? AFileName : AFileName.left(AFileName.size() - fi.suffix().size() - 1);
    return base + ext;
}

QString C1ErrorsPage(const QStringList &AErrors)
{
    QString html = QStringLiteral("<html><head><title>Ошибки экспорта</title></head><body>");
    // The messages carry names and codes from the database, so they are escaped to show as text
    // and not be read as markup.
    for (const QString &e : AErrors)
        html += QLatin1String("<li> ") + e.toHtmlEscaped();
    return html + QLatin1String("</body></html>");
}
