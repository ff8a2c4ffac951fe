/*
 * Turns partner rows already held in memory into delimited ANSI files and an HTML report on them.
 * The selection is checked first; then validation fills the operator's values into the rows in
 * place and collects messages, so it has to run before the rows are turned into bytes. Writing
 * takes finished bytes and gives back the paths, which the report page lists beside those
 * messages. The summary function stands apart and picks the value of one field at a time. There is
 * no shared state: everything travels through arguments and results, and user errors come back as
 * text.
 */
#include "docoutput/data/partner_files.h"

#include "docoutput/data/table_writers.h"
#include "ground/codepage.h"

#include <QDir>
#include <QFile>
#include <QHash>

// Returns the message of the first failed check, or an empty string when the selection can be
// exported. Documents are taken in their given order, and for each one the type is tested before
// the period and the period before the operator, so a selection with several faults reports just
// one.
QString CheckPartnerDocuments(const QList<TPartnerDocument> &ADocuments, qint64 AExportDocTypeId,
                              const QString &AOperCode, bool AHasExportDate)
{
    if (ADocuments.isEmpty())
        return QStringLiteral("Нет выбранных документов");
    // The first document sets the period for the rest; the empty check above is what makes first()
    // valid here.
    const QDate first = ADocuments.first().BeginDate;
    for (const TPartnerDocument &d : ADocuments) {
        if (d.DocTypeId != AExportDocTypeId)
            return QStringLiteral("В выделенных документах присутствуют документы неверного для экспорта типа!");
        // Year and month are both compared, so August 2019 does not match August 2020, while 1 and
        // 31 August 2020 do. With an export date given, documents of different periods may go
        // together.
        if (!AHasExportDate && (d.BeginDate.year() != first.year() || d.BeginDate.month() != first.month()))
            return QStringLiteral("Выделенные счета принадлежат к раличным отчетым периодам!");
        if (d.OperCode != AOperCode)
            return QStringLiteral("В выделенных счетах присутствуют счета с кодом оператора отличным от %1!")
                .arg(AOperCode);
    }
    return {};
}

QString PartnerPeriodText(const QDate &ADate)
{
    // The month is padded to two digits: 5 August 2020 gives "2020_08".
    return QStringLiteral("%1_%2").arg(ADate.year()).arg(ADate.month(), 2, 10, QLatin1Char('0'));
}

QString PartnerFileName(const QString &ABillPrefix, const QString &AKind, const QString &APeriod)
{
    // The three-argument arg() substitutes in one pass, so a "%1" inside the prefix is not
    // expanded again.
    QString name = QStringLiteral("%1_%2_%3.csv").arg(ABillPrefix, AKind, APeriod);
    // Control characters and those Windows forbids in names become "_", so a "/" in the prefix
    // cannot point into another folder: "A/B", "BIL", "2020_08" give "A_B_BIL_2020_08.csv".
    for (QChar &c : name)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

// Changes AFile as well as checking it: short rows are padded and the asked values are put in. The
// messages are HTML with the label and captions escaped here, because the report page inserts them
// as they are. One row can give two messages, one for missing values and one for characters.
QStringList ValidatePartnerFile(TPartnerFile &AFile, const QString &AAdditional, const QString &AOperContract)
{
    QStringList errors;
    for (int r = 0; r < AFile.Rows.size(); ++r) {
        QStringList &row = AFile.Rows[r];
        // Gives each column a cell, so that row[c] below stays in range.
        while (row.size() < AFile.Columns.size())
            row << QString();
        QStringList missing;
        for (int c = 0; c < AFile.Columns.size(); ++c) {
            const TPartnerColumn &col = AFile.Columns[c];
            // The additional text replaces the cell even when it is empty, whereas an empty
            // operator contract leaves the value that was read.
            if (col.Name == QLatin1String("additional"))
                row[c] = AAdditional;
            else if (col.Name == QLatin1String("dog_sov_oper") && !AOperContract.isEmpty())
                row[c] = AOperContract;
            // Tested after the substitution, so an asked value can satisfy a required column. A
            // cell of spaces alone counts as missing.
            if (col.Required && row[c].trimmed().isEmpty())
                missing << QStringLiteral("отсутствует <B>%1</B>").arg(col.Caption.toHtmlEscaped());
        }
        if (!missing.isEmpty())
            errors << QStringLiteral("%1: строка %2 - %3")
                          .arg(AFile.Label.toHtmlEscaped())
                          .arg(r + 1)
                          .arg(missing.join(QStringLiteral(", ")));
        // The file is ANSI: a character it cannot carry is written as "?", and the user is told.
        for (const QString &v : row)
            if (FromAnsi(ToAnsi(v)) != v) {
                errors << QStringLiteral("%1: строка %2 - символы, которых нет в кодировке windows-1251, заменены на \"?\"")
                              .arg(AFile.Label.toHtmlEscaped())
                              .arg(r + 1);
                // One message per row is enough, however many of its cells are affected.
                break;
            }
    }
    return errors;
}

// Keeps a value on one line of the file. A CR LF pair becomes a single space, as the LF is dropped
// and the CR replaced; a lone LF or a tab vanishes without a space.
static QString CleanValue(QString AValue)
{
    AValue.remove(QLatin1Char('\t'));
    AValue.remove(QLatin1Char('\n'));
    AValue.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return AValue;
}

// Writes the rows alone, with no heading line, each ended by CR LF. A row shorter than the columns
// gets empty values at its end.
QByteArray PartnerFileBytes(const TPartnerFile &AFile, const TPartnerFormat &AFormat)
{
    QString text;
    for (const QStringList &row : AFile.Rows) {
        // A flag is used instead of c == 0 because the leading columns may be hidden, and the line
        // must not then begin with a separator.
        bool first = true;
        for (int c = 0; c < AFile.Columns.size(); ++c) {
            const TPartnerColumn &col = AFile.Columns[c];
            if (col.Hidden)
                continue;
            QString v = c < row.size() ? row[c] : QString();
            // An empty number stays empty rather than being formatted as a number.
            if (col.Number && !v.isEmpty()) {
                v = FixedDecimal(v, col.Decimals);
                v.replace(QLatin1Char('.'), AFormat.DecimalPoint);
            }
            v = CleanValue(v);
            // Quotes inside the value are doubled before the outer ones are added: a"b becomes
            // "a""b". Numbers and empty values are quoted too.
            if (AFormat.QuoteAll)
                v = QLatin1Char('"') + v.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
            if (!first)
                text += AFormat.Separator;
            first = false;
            text += v;
        }
        text += QLatin1String("\r\n");
    }
    return ToAnsi(text);
}

// Works in two passes: every file is first written in full under a ".part" name, and only then are
// the final names taken. A failure in the first pass therefore leaves earlier exports in the
// folder untouched. Returns the paths in the order of AFiles, or an empty list on failure; AError
// may be null and is not changed on success.
QStringList WritePartnerFiles(const QString &AFolder, const QList<QPair<QString, QByteArray>> &AFiles,
                              QString *AError)
{
    const QDir dir(AFolder);
    QStringList temps, paths;
    auto dropTemps = [&] {
        for (const QString &t : temps)
            QFile::remove(t);
    };
    for (const auto &f : AFiles) {
        const QString path = dir.absoluteFilePath(f.first);
        const QString temp = path + QStringLiteral(".part");
        QFile out(temp);
        // Noted before the open, so that a partly written file is removed as well.
        temps << temp;
        // The flush brings out errors of buffered data, such as a full disk, while they can still
        // be reported; the destructor would close the file without telling.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(f.second) != f.second.size() ||
            !out.flush()) {
            if (AError)
                *AError = QStringLiteral("Не удалось записать файл %1: %2").arg(path, out.errorString());
            // Closed before the removal, since Windows does not delete a file that is still open.
            // The error text has been taken by then.
            out.close();
            dropTemps();
            return {};
        }
        paths << path;
    }
    for (int i = 0; i < paths.size(); ++i) {
        // QFile::rename does not overwrite, so an earlier export of the same name has to go first.
        QFile::remove(paths[i]);
        if (!QFile::rename(temps[i], paths[i])) {
            if (AError)
                *AError = QStringLiteral("Не удалось записать файл %1").arg(paths[i]);
            dropTemps();
            return {};
        }
    }
    return paths;
}

QString PartnerReportPage(const QList<QPair<QString, QString>> &ALabelledPaths, const QStringList &AErrors)
{
    QString html = QStringLiteral("<html><head><title>Экспорт завершен.</title></head><body>"
                                  "Экспорт завершен.<HR>Созданы файлы:<BR>");
    for (const auto &lp : ALabelledPaths)
        html += QStringLiteral("%1: <B>%2</B><BR>").arg(lp.first.toHtmlEscaped(), lp.second.toHtmlEscaped());
    if (!AErrors.isEmpty()) {
        html += QStringLiteral("<HR>Ошибки: ");
        // The entries carry their own <B> emphasis around escaped captions.
        for (const QString &e : AErrors)
            html += QStringLiteral("<li> %1").arg(e);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

static QString SummaryDate(const QDate &ADate)
{
    // The time is literal text in the format: 5 August 2020 gives "05.08.2020 00:00". An invalid
    // date gives an empty value.
    return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy 00:00")) : QString();
}

static QString Flag(bool AValue, const char *AYes, const char *ANo)
{
    return QString::fromLatin1(AValue ? AYes : ANo);
}

// Gives the value of one field of a summed file. Fields listed for the container take the asked
// value even when that is empty; other fields and containers keep AOwnValue, the value the row
// already had.
QString SovSummaryValue(const TSovSummaryParams &AParams, const QString &AContainer, const QString &AField,
                        const QString &AOwnValue)
{
    const QString &f = AField;
    if (AContainer == QLatin1String("sovintel_clients")) {
        const QHash<QString, QString> values = {
            {QStringLiteral("rownum"), QStringLiteral("1")},
            {QStringLiteral("dog_sov_client"), AParams.DogSovClient},
            {QStringLiteral("name"), AParams.ClientName},
            {QStringLiteral("legal_addr"), AParams.LegalAdres},
            {QStringLiteral("inn"), AParams.Inn},
            {QStringLiteral("kpp"), AParams.Kpp},
            // The detailed clients file: diplomat "1", legal entity "2", private person "1".
            {QStringLiteral("diplomat"), Flag(AParams.Diplomat, "1", "2")},
            {QStringLiteral("physical"), Flag(AParams.Physical, "1", "2")},
            {QStringLiteral("resident"), Flag(AParams.Resident, "1", "0")},
            {QStringLiteral("okcm_code"), AParams.OkcmCode},
            {QStringLiteral("begin_dt"), SummaryDate(AParams.BeginDt)},
            {QStringLiteral("end_dt"), SummaryDate(AParams.EndDt)},
            {QStringLiteral("contract_type_id"), AParams.ContractType},
            {QStringLiteral("okato_code"), AParams.ClientOkatoCode},
            {QStringLiteral("can_use_info"), Flag(AParams.CanUseInfo, "1", "0")}};
        return values.value(f, AOwnValue);
    }
    if (AContainer == QLatin1String("sovintel_bills")) {
        // Grouped, the database gives one row per export code and VAT flag with its own number.
        if (AParams.GroupByExportCode && (f == QLatin1String("rownum") || f == QLatin1String("export_code") ||
                                    f == QLatin1String("nds_usage")))
            return AOwnValue;
        // Reached for these three fields only without grouping; then the row number is fixed at 1,
        // and the export code and VAT flag come from the asked values.
        const QHash<QString, QString> values = {{QStringLiteral("rownum"), QStringLiteral("1")},
                                                {QStringLiteral("dog_sov_oper"), AParams.DogSovOper},
                                                {QStringLiteral("dog_sov_client"), AParams.DogSovClient},
                                                {QStringLiteral("sf_number"), AParams.SfNumber},
                                                {QStringLiteral("act_number"), AParams.ActNumber},
                                                {QStringLiteral("bill_date"), SummaryDate(AParams.BillDate)},
                                                {QStringLiteral("bill_pay_date"), AParams.BillPayDate},
                                                {QStringLiteral("curr_code"), AParams.CurrCode},
                                                {QStringLiteral("nds_code"), AParams.NdsCode},
                                                {QStringLiteral("export_code"), AParams.ExportCode},
                                                {QStringLiteral("serv_date"), SummaryDate(AParams.ServDate)},
                                                {QStringLiteral("okato_code"), AParams.OkatoCode},
                                                {QStringLiteral("nds_usage"), Flag(AParams.NdsUsage, "1", "0")}};
        return values.value(f, AOwnValue);
    }
    // Here the client's contract alone is replaced, which keeps it the same as in the clients and
    // bills.
    if (AContainer == QLatin1String("sovintel_aons") && f == QLatin1String("dog_sov_client"))
        return AParams.DogSovClient;
    return AOwnValue;
}
