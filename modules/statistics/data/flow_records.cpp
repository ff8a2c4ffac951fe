/*
 * Turns the text output of a flow search into records and holds the name, time and address helpers
 * around it. Feed cuts a buffer at its line feeds and passes the lines to ReadLine, which splits
 * them with the parser, applies the time window and appends what is kept. A field that does not
 * convert does not reject its line: caption and text are collected in ErrMsg. The parser, the
 * counts and the cached zone offset belong to one reader and carry over from one Feed call to the
 * next.
 */
#include "statistics/data/flow_records.h"

#include "statistics/data/line_parser.h"

#include <QSet>

#include <cstring>

QString DelimitedIPList(const QString &AText, const QString &AAddItems)
{
    QString all = AText;
    if (!AAddItems.isEmpty())
        all = all.isEmpty() ? AAddItems : all + QLatin1Char(',') + AAddItems;
    QStringList out;
    QSet<QString> seen;
    for (const QString &piece : all.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        if (item.isEmpty())
            continue;
        const QString key = item.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << item;
    }
    return out.join(QLatin1Char(','));
}

QString FlowFileName(const QString &AName, TFlowFileKind AKind, const QString &AAddExt)
{
    QString name = AName;
    if (AKind != ffkProcessed) {
        const int slash = int(name.lastIndexOf(QLatin1Char('/')));
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        // A dot before the last slash belongs to a folder: for the unknown kind "/data.d/flow"
        // becomes "/data.d/flow.flu", and "/data/a.cdr" becomes "/data/a.flu".
        if (dot > slash)
            name.truncate(dot);
        name += AKind == ffkUnknown ? QStringLiteral(".flu") : QStringLiteral(".fli");
    }
    return name + AAddExt;
}

QString HostileFilterText(const QList<QPair<QString, QString>> &ACaptionsAndTexts)
{
    static const QString bad = QStringLiteral("'\"`$;&<>\r\n");
    for (const auto &ct : ACaptionsAndTexts)
        for (QChar c : ct.second)
            if (bad.contains(c))
                return ct.first + QStringLiteral(": ") + ct.second;
    return QString();
}

namespace {

// Four decimal parts 0..255 and nothing after them.
bool ReadIPv4(const char *p, uint32_t &AValue)
{
    uint32_t v = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        int n = 0, digits = 0;
        while (*p >= '0' && *p <= '9') {
            // Three digits keep n below 1000, so a long run of digits cannot overflow it.
            if (++digits > 3)
                return false;
            n = n * 10 + (*p++ - '0');
        }
        if (digits == 0 || n > 255)
            return false;
        v = (v << 8) | uint32_t(n);
    }
    if (*p)
        return false;
    AValue = v;
    return true;
}

void AddError(QString &AErr, const QString &ACaption, const char *AText)
{
    if (!AErr.isEmpty())
        AErr += QLatin1Char(',');
    AErr += ACaption + QString::fromLatin1(AText);
}

} // namespace

TFlowOutputReader::TFlowOutputReader(const TFlowReadOptions &AOptions)
    : m_opt(AOptions), m_parser(new TSimpleParser)
{
    // ReadLine takes fields by fixed index, so an empty field has to keep its place between two
    // separators.
    m_parser->Settings.Delimiter = '|';
    m_parser->Settings.MergeDelimiters = false;
    m_parser->Settings.QuoteFields = false;
    m_parser->Settings.TrimSpaces = true;
}

// Defined here because the header only declares TSimpleParser, and delete needs the complete type.
TFlowOutputReader::~TFlowOutputReader() { delete m_parser; }

QDateTime TFlowOutputReader::FromUnix(qint64 ASecs, const QTimeZone &AZone)
{
    // The zone's wall clock is relabelled as UTC: second 0 in a zone at +3 hours reads 03:00 on
    // 01.01.1970.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(ASecs, AZone);
    return QDateTime(at.date(), at.time(), QTimeZone::utc());
}

qint64 TFlowOutputReader::ToUnix(const QDateTime &AWall, const QTimeZone &AZone)
{
    // Where clocks are set back, two instants share one wall time, so this cannot undo FromUnix
    // for both.
    return QDateTime(AWall.date(), AWall.time(), AZone).toSecsSinceEpoch();
}

QDateTime TFlowOutputReader::Wall(qint64 ASecs)
{
    // Rounds down for negative times too: -1 falls into block -1, not 0. No block reaches the
    // INT64_MIN that m_block starts with, so the first call looks the offset up.
    const qint64 block = ASecs >= 0 ? ASecs / 900 : (ASecs - 899) / 900;
    if (block != m_block) {
        m_block = block;
        m_offset = m_opt.Zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(block * 900, QTimeZone::utc()));
    }
    // At +3 hours second 1000 becomes 11800 on day 0, that is 03:16:40; Julian day 2440588 is
    // 01.01.1970.
    const qint64 local = ASecs + m_offset;
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    return QDateTime(QDate::fromJulianDay(2440588 + days), QTime::fromMSecsSinceStartOfDay(int(local - days * 86400) * 1000),
                     QTimeZone::utc());
}

qsizetype TFlowOutputReader::Feed(char *AData, qsizetype ALen, std::vector<TFlowRecord> &ARecords)
{
    qsizetype pos = 0;
    for (;;) {
        char *line = AData + pos;
        // The LF, and a CR before it, are overwritten with zero so that the parser gets a C string
        // in place. The tail after the last LF stays untouched for the caller to bring back.
        char *lf = static_cast<char *>(std::memchr(line, '\n', size_t(ALen - pos)));
        if (!lf)
            return pos;
        *lf = 0;
        if (lf > line && lf[-1] == '\r')
            lf[-1] = 0;
        ReadLine(line, ARecords);
        pos = lf - AData + 1;
    }
}

void TFlowOutputReader::ReadAll(QByteArray &AOutput, std::vector<TFlowRecord> &ARecords)
{
    Feed(AOutput.data(), AOutput.size(), ARecords);
}

void TFlowOutputReader::ReadLine(char *ALine, std::vector<TFlowRecord> &ARecords)
{
    TSimpleParser &p = *m_parser;
    p.ParseInPlace(ALine);
    // A line without words enters none of the counts. A line counted in Lines ends up in either
    // Dropped or Added.
    if (p.WordCount() == 0)
        return;
    if (p.WordCount() < 13) {
        ++m_stats.ShortLines;
        return;
    }
    ++m_stats.Lines;
    TFlowRecord r;
    const qint64 beg = p.GetAsInt64(0);
    if (p.ConvertError)
        AddError(r.ErrMsg, QStringLiteral("Время с: "), p.GetAsPChar(0));
    const qint64 end = p.GetAsInt64(1);
    if (p.ConvertError)
        AddError(r.ErrMsg, QStringLiteral("Время по: "), p.GetAsPChar(1));
    if (m_opt.FilterByTime) {
        // Both ends are included, and a stop of 0 leaves the end open. With a window of 100 to
        // 200, a flow from 90 to 150 is kept by its end time and dropped by its start.
        const qint64 start = m_opt.FileStart, stop = m_opt.FileStop;
        const bool keep = m_opt.UseLastDt ? (stop == 0 || stop >= end) && start <= end
                                          : (stop == 0 || stop >= beg) && beg >= start;
        if (!keep) {
            ++m_stats.Dropped;
            return;
        }
    }
    r.Tp = char(m_opt.Kind);
    r.FileId = m_opt.FileId;
    r.FileName = m_opt.FileName;
    r.BegDt = Wall(beg);
    r.EndDt = Wall(end);
    r.RouteIp = p.GetAsStr(2);
    r.SouIpSet = ReadIPv4(p.GetAsPChar(3), r.SouIp);
    if (!r.SouIpSet)
        AddError(r.ErrMsg, QStringLiteral("Отправитель: "), p.GetAsPChar(3));
    r.DestIpSet = ReadIPv4(p.GetAsPChar(4), r.DestIp);
    if (!r.DestIpSet)
        AddError(r.ErrMsg, QStringLiteral("Получатель: "), p.GetAsPChar(4));
    // Captions, targets and fields 5 to 9 run in parallel, so a change of order must be made in
    // all three.
    static const char *const captions[5] = {"Интерфейс Отправителя: ", "Интерфейс Получателя: ",
                                            "Авт. Отправителя: ", "Авт. Получателя: ", "Протокол (код): "};
    int32_t *ints[5] = {&r.SouIntf, &r.DestIntf, &r.SouAs, &r.DestAs, &r.Protocol};
    for (int i = 0; i < 5; ++i) {
        *ints[i] = p.GetAsInt(5 + i);
        if (p.ConvertError)
            AddError(r.ErrMsg, QString::fromUtf8(captions[i]), p.GetAsPChar(5 + i));
    }
    r.SouPort = p.GetAsStr(10);
    r.DestPort = p.GetAsStr(11);
    r.Qty = p.GetAsInt64(12);
    if (p.ConvertError)
        AddError(r.ErrMsg, QStringLiteral("Байт: "), p.GetAsPChar(12));
    ARecords.push_back(std::move(r));
    ++m_stats.Added;
}

QDateTime FlowRoundTime(const QDateTime &ADt, qint64 AStepSecs)
{
    if (!ADt.isValid() || AStepSecs <= 0)
        return ADt;
    static const QDate base(1899, 12, 30);
    const qint64 secs = base.daysTo(ADt.date()) * 86400 + ADt.time().msecsSinceStartOfDay() / 1000;
    // Integer division rounds toward zero and would move an earlier time forward, so such dates
    // come back unchanged.
    if (secs < 0)
        return ADt;
    // With a step of 3600, 14:37:12 becomes 14:00:00; counting from a fixed day lets steps longer
    // than a day work as well.
    const qint64 floored = secs / AStepSecs * AStepSecs;
    QDateTime r = ADt;
    r.setDate(base.addDays(floored / 86400));
    r.setTime(QTime::fromMSecsSinceStartOfDay(int(floored % 86400) * 1000));
    return r;
}
