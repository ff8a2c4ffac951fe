// What the export's loading and its file writers share: the field readers, the SQL pieces, the
// export file and the columns of each format. Internal to the export.
#pragma once

#include "interception/data/sorm_export.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace sormexport {

inline const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
inline const QString kActive = QStringLiteral("активный");
inline const QString kOff = QStringLiteral("отключен");

inline QString Text(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QString() : R.GetAsWString(Column);
}

inline qint64 Int(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? 0 : R.GetAsInteger(Column);
}

// A timestamp column as the wall-clock time it holds, to the second and without a time zone: a
// local time would ask the system's zone rules for every value.
inline QDateTime Stamp(const TbuDBRecords &R, int Column)
{
    if (R.IsNull(Column))
        return QDateTime();
    // Days since 1899-12-30, the time of day as their fraction.
    const double v = R.GetAsDateTime(Column);
    if (!(v > -693594.0 && v < 2958466.0))
        return QDateTime();
    const qint64 secs = std::llround(v * 86400.0);
    qint64 days = secs / 86400, rest = secs % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return QDateTime(QDate::fromJulianDay(2415019 + days), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)), Qt::UTC);
}

// The same from a text of the server (yyyy-mm-dd hh24:mi:ss).
inline QDateTime Dt(const TbuDBRecords &R, int Column)
{
    if (R.IsNull(Column))
        return QDateTime();
    const QString t = R.GetAsWString(Column);
    if (t.size() != kDt.size())
        return QDateTime();
    auto n = [&](int From, int Len) { return QStringView(t).mid(From, Len).toInt(); };
    return QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2)), Qt::UTC);
}

inline QString DtSql(const QString &Column)
{
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(Column);
}

// The ids as the text of a bigint array: tens of thousands at a time, digit by digit.
inline QString IdArray(const QList<qint64> &Ids)
{
    QString text;
    text.reserve(2 + 21 * Ids.size());
    text += u'{';
    char16_t digits[20];
    for (qsizetype i = 0; i < Ids.size(); ++i) {
        if (i > 0)
            text += u',';
        const qint64 id = Ids.at(i);
        quint64 v = id < 0 ? 0 - quint64(id) : quint64(id);
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        if (id < 0)
            text += u'-';
        while (n > 0)
            text += QChar(digits[--n]);
    }
    text += u'}';
    return text;
}

inline QString DayText(const QDate &D)
{
    return D.toString(QStringLiteral("yyyy-MM-dd"));
}

// Reads leave no transaction open behind them.
template <typename F>
void Read(TbuDBConnection *DB, F &&Select)
{
    const bool own = !DB->InTransaction();
    try {
        Select();
        if (own && DB->InTransaction())
            DB->Rollback();
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// The first value of each key, in the order of the select.
inline void LoadParams(TbuDBConnection *DB, const QString &Sql, const QVariantList &Binds, TSormParams &Into)
{
    for (auto r = DB->Select(Sql, {}, Binds); !r->Eof(); r->Next())
        Into.Add(Int(*r, 0), Text(*r, 1), Text(*r, 2));
}

class TExportFile
{
public:
    explicit TExportFile(const QString &Name) : FFile(Name)
    {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EbvxException(QStringLiteral("Не удалось создать файл %1: %2").arg(QDir::toNativeSeparators(Name),
                                                                                    FFile.errorString()));
    }
    // What was written before an exception ended the run stays in the file.
    ~TExportFile()
    {
        if (!FBytes.isEmpty())
            FFile.write(FBytes);
    }
    void Line(QStringView Text)
    {
        AppendExportLine(FBytes, Text);
        if (FBytes.size() >= kFlushAt)
            Flush();
    }
    // A line written value by value: its bytes so far, then its end.
    QByteArray &Bytes() { return FBytes; }
    void EndLine()
    {
        FBytes.append("\r\n", 2);
        if (FBytes.size() >= kFlushAt)
            Flush();
    }
    // The lines written so far, on disk.
    void Flush()
    {
        const qint64 written = FFile.write(FBytes), size = FBytes.size();
        FBytes.clear();
        if (written != size || !FFile.flush())
            throw EbvxException(QStringLiteral("Ошибка записи в файл %1: %2")
                                    .arg(QDir::toNativeSeparators(FFile.fileName()), FFile.errorString()));
    }
    QString Name() const { return FFile.fileName(); }

private:
    static constexpr qsizetype kFlushAt = 1 << 16;
    QFile FFile;
    QByteArray FBytes;
};

inline const QStringList &Columns20(int File)
{
    static const QStringList email = {
        QStringLiteral("EMAIL"),    QStringLiteral("CLIENT"),   QStringLiteral("CL_F"),     QStringLiteral("CL_I"),
        QStringLiteral("CL_O"),     QStringLiteral("INN"),      QStringLiteral("PASSPORT"), QStringLiteral("ADDRESS"),
        QStringLiteral("ADR_GOR"),  QStringLiteral("ADR_UL"),   QStringLiteral("ADR_DOM"),  QStringLiteral("ADR_KOR"),
        QStringLiteral("ADR_KV"),   QStringLiteral("JUR_ADR"),  QStringLiteral("JADR_GOR"), QStringLiteral("JADR_UL"),
        QStringLiteral("JADR_DOM"), QStringLiteral("JADR_KOR"), QStringLiteral("JADR_KV"),  QStringLiteral("CONTACT"),
        QStringLiteral("DT_CONTR"), QStringLiteral("DT_ACT"),   QStringLiteral("NOTE"),     QStringLiteral("DOP1"),
        QStringLiteral("DOP2"),     QStringLiteral("DOP3")};
    static const QStringList ip = {
        QStringLiteral("IP1_ST"),    QStringLiteral("IP2_ST"),    QStringLiteral("IP3_ST"),   QStringLiteral("IP4_ST"),
        QStringLiteral("IP1_END"),   QStringLiteral("IP2_END"),   QStringLiteral("IP3_END"),  QStringLiteral("IP4_END"),
        QStringLiteral("SLUZH"),     QStringLiteral("LOGIN"),     QStringLiteral("CLIENT"),   QStringLiteral("CL_F"),
        QStringLiteral("CL_I"),      QStringLiteral("CL_O"),      QStringLiteral("INN"),      QStringLiteral("PASSPORT"),
        QStringLiteral("NO_CONTR"),  QStringLiteral("ADDRESS"),   QStringLiteral("ADR_GOR"),  QStringLiteral("ADR_UL"),
        QStringLiteral("ADR_DOM"),   QStringLiteral("ADR_KOR"),   QStringLiteral("ADR_KV"),   QStringLiteral("JUR_ADR"),
        QStringLiteral("JADR_GOR"),  QStringLiteral("JADR_UL"),   QStringLiteral("JADR_DOM"), QStringLiteral("JADR_KOR"),
        QStringLiteral("JADR_KV"),   QStringLiteral("ADR_PODKL"), QStringLiteral("PODKL_GOR"), QStringLiteral("PODKL_UL"),
        QStringLiteral("PODKL_DOM"), QStringLiteral("PODKL_KOR"), QStringLiteral("PODKL_KV"), QStringLiteral("CONTACT"),
        QStringLiteral("REQ"),       QStringLiteral("ACC_TYPE"),  QStringLiteral("TARIF"),    QStringLiteral("TEL"),
        QStringLiteral("DT_CONTR"),  QStringLiteral("DT_END"),    QStringLiteral("DT_ACT"),   QStringLiteral("NOTE"),
        QStringLiteral("DOP1"),      QStringLiteral("DOP2"),      QStringLiteral("DOP3")};
    static const QStringList phones = {
        QStringLiteral("NUMB"),     QStringLiteral("CLIENT"),   QStringLiteral("CL_F"),    QStringLiteral("CL_I"),
        QStringLiteral("CL_O"),     QStringLiteral("INN"),      QStringLiteral("PASSPORT"), QStringLiteral("JUR_ADR"),
        QStringLiteral("JADR_GOR"), QStringLiteral("JADR_UL"),  QStringLiteral("JADR_DOM"), QStringLiteral("JADR_KOR"),
        QStringLiteral("JADR_KV"),  QStringLiteral("ADDRESS"),  QStringLiteral("ADR_GOR"), QStringLiteral("ADR_UL"),
        QStringLiteral("ADR_DOM"),  QStringLiteral("ADR_KOR"),  QStringLiteral("ADR_KV"),  QStringLiteral("USTAN"),
        QStringLiteral("UST_GOR"),  QStringLiteral("UST_UL"),   QStringLiteral("UST_DOM"), QStringLiteral("UST_KOR"),
        QStringLiteral("UST_KV"),   QStringLiteral("STATUS"),   QStringLiteral("DT_VKL"),  QStringLiteral("DT_END"),
        QStringLiteral("DT_ACT"),   QStringLiteral("NOTE"),     QStringLiteral("DOP1"),    QStringLiteral("DOP2"),
        QStringLiteral("DOP3")};
    return File == 0 ? email : File == 1 ? ip : phones;
}

inline const QStringList &Columns10(bool Physical)
{
    static const QStringList u = QStringLiteral("MOB_NUM,ABONENT,ABREV,DOV_PERSON,PASSPORT,PHONE,FAX,MAIL,ADDR,"
                                                "DOST_PHONE,DOST_FAX,DOST_MAIL,ADDR_UST,DOST_ADDR,CONTR_DATE,CONTR_NUM,"
                                                "STATUS,INTER_ON,FAX_ON,DATA_ON,ACT_DATE,FD,TD")
                                     .split(u',');
    static const QStringList f = QStringLiteral("MOB_NUM,ABONENT,PASSPORT,PHONE,FAX,MAIL,ADDR,ADDR_UST,WRITER,PAYER,"
                                                "DOST_ADDR,CONTR_DATE,CONTR_NUM,STATUS,INTER_ON,FAX_ON,DATA_ON,"
                                                "ACT_DATE,FD,TD")
                                     .split(u',');
    return Physical ? f : u;
}

inline const QStringList &Columns1x(bool V11)
{
    static const QStringList v11 = QStringLiteral(
        "FORMA_FLAG,ID_CLI,ID_ABN,ID_GROUP,TEL_DATA,TEL_FAX,TEL_ABC,TEL_DEF,TEL_SHORT,TEL_GROUP,ICC,IMSI,FAX_FLAG,"
        "DATA_FLAG,ROAMING_FLAG,INTER_CITY_FLAG,INTER_CNTR_FLAG,ACCOUNT,ABN_F,ABN_I,ABN_O,ABN_DOC,ORG,PAYER_F,"
        "PAYER_I,PAYER_O,PAYER_FIRM,PAYER_DOC,DOGOVOR_F,DOGOVOR_I,DOGOVOR_O,DOGOVOR_DOC,DATE_PERSON,CONTACT_F,"
        "CONTACT_I,CONTACT_O,CONTACT_BDAY,PHONE,FAX,EMAIL,ADDR,ADDR_INDEX,ADDR_COUNTRY,ADDR_DISTRICT,ADDR_CITY,"
        "ADDR_STREET,ADDR_HOUSE,ADDR_ROOM,DOST,DOST_INDEX,DOST_COUNTRY,DOST_DISTRICT,DOST_CITY,DOST_STREET,"
        "DOST_HOUSE,DOST_ROOM,DOST_PHONE,DOST_FAX,DOST_EMAIL,UST,UST_INDEX,UST_DISTRICT,UST_COUNTRY,UST_CITY,"
        "UST_STREET,UST_HOUSE,UST_ROOM,BANK,BANK_ADDR,SCHET,INN,BIK,OKPO,OKONX,CONTR_DATE,CONTR_NUM,CONTR_END,TAX,"
        "STATUS,STOP_DATE,ACTIVATE_DATE,ACT_DATE")
                                        .split(u',');
    static const QStringList v12 = QStringLiteral(
        "TEL,RID,ABONENT,ABREV,DOV_PERSON,PASSPORT,CONTACT,PHONE,FAX,EMAIL,ADDR,ADDR_INDEX,ADDR_COUNTRY,ADDR_CITY,"
        "ADDR_STREET,ADDR_HOUSE,ADDR_ROOM,PAYER,DOST,DOST_INDEX,DOST_COUNTRY,DOST_CITY,DOST_STREET,DOST_HOUSE,"
        "DOST_ROOM,DOST_PHONE,DOST_FAX,DOST_EMAIL,CONTR_DATE,CONTR_NUM,CONTR_END,UST,UST_INDEX,UST_COUNTRY,UST_CITY,"
        "UST_STREET,UST_HOUSE,UST_ROOM,STATUS,INTER_ON,FAX_ON,DATA_ON,ROAMING_ON,ICC,IMSI,BANK,BANK_ADDR,SCHET,INN,"
        "BIK,OKPO,OKONX,ACT_DATE,GROUP_PH,TAX")
                                        .split(u',');
    return V11 ? v11 : v12;
}

// The mask of an address-part column, empty for another column.
inline QString PartMask(const QString &Column)
{
    static const QList<QPair<QString, QString>> parts = {
        {QStringLiteral("_INDEX"), QStringLiteral("{Z}")},   {QStringLiteral("_COUNTRY"), QStringLiteral("{L}")},
        {QStringLiteral("_DISTRICT"), QStringLiteral("{G}")}, {QStringLiteral("_CITY"), QStringLiteral("{C}")},
        {QStringLiteral("_STREET"), QStringLiteral("{S}")},  {QStringLiteral("_HOUSE"), QStringLiteral("{H}")},
        {QStringLiteral("_ROOM"), QStringLiteral("{O}")}};
    for (const auto &p : parts)
        if (Column.endsWith(p.first))
            return p.second;
    return QString();
}

// The 2.0 columns, resolved once per file.
enum TCol20 {
    cPhone, cIP1S, cIP2S, cIP3S, cIP4S, cIP1E, cIP2E, cIP3E, cIP4E, cSluzh, cLogin, cClient, cClF, cClI, cClO, cInn,
    cPassport, cNoContr, cContact, cReq, cAccType, cTarif, cTel, cDtContr, cJurAdr, cAddress, cUstan, cGor, cUl, cDom,
    cKor, cKv, cStatus, cDtVkl, cDtEnd, cDtAct, cNote, cEmpty
};

inline TCol20 Col20(const QString &Name)
{
    static const QHash<QString, TCol20> map = {
        {QStringLiteral("EMAIL"), cPhone},      {QStringLiteral("NUMB"), cPhone},
        {QStringLiteral("IP1_ST"), cIP1S},      {QStringLiteral("IP2_ST"), cIP2S},
        {QStringLiteral("IP3_ST"), cIP3S},      {QStringLiteral("IP4_ST"), cIP4S},
        {QStringLiteral("IP1_END"), cIP1E},     {QStringLiteral("IP2_END"), cIP2E},
        {QStringLiteral("IP3_END"), cIP3E},     {QStringLiteral("IP4_END"), cIP4E},
        {QStringLiteral("SLUZH"), cSluzh},      {QStringLiteral("LOGIN"), cLogin},
        {QStringLiteral("CLIENT"), cClient},    {QStringLiteral("CL_F"), cClF},
        {QStringLiteral("CL_I"), cClI},         {QStringLiteral("CL_O"), cClO},
        {QStringLiteral("INN"), cInn},          {QStringLiteral("PASSPORT"), cPassport},
        {QStringLiteral("NO_CONTR"), cNoContr}, {QStringLiteral("CONTACT"), cContact},
        {QStringLiteral("REQ"), cReq},          {QStringLiteral("ACC_TYPE"), cAccType},
        {QStringLiteral("TARIF"), cTarif},      {QStringLiteral("TEL"), cTel},
        {QStringLiteral("DT_CONTR"), cDtContr}, {QStringLiteral("JUR_ADR"), cJurAdr},
        {QStringLiteral("ADDRESS"), cAddress},  {QStringLiteral("USTAN"), cUstan},
        {QStringLiteral("ADR_PODKL"), cUstan},  {QStringLiteral("STATUS"), cStatus},
        {QStringLiteral("DT_VKL"), cDtVkl},     {QStringLiteral("DT_END"), cDtEnd},
        {QStringLiteral("DT_ACT"), cDtAct},     {QStringLiteral("NOTE"), cNote}};
    const QString upper = Name.toUpper();
    const auto it = map.constFind(upper);
    if (it != map.constEnd())
        return *it;
    static const QList<QPair<QString, TCol20>> parts = {{QStringLiteral("_GOR"), cGor},
                                                        {QStringLiteral("_UL"), cUl},
                                                        {QStringLiteral("_DOM"), cDom},
                                                        {QStringLiteral("_KOR"), cKor},
                                                        {QStringLiteral("_KV"), cKv}};
    for (const auto &p : parts)
        if (upper.endsWith(p.first))
            return p.second;
    return cEmpty;
}

// The four parts of an IPv4 address and of a range's end, as SplitDiapason and SplitIPAddress
// make them, as views of the text.
inline void IPParts(QStringView Text, QStringView (&Start)[4], QStringView (&End)[4])
{
    auto split = [](QStringView Address, QStringView (&Parts)[4]) {
        for (QStringView &p : Parts)
            p = QStringView();
        const QStringView t = Address.trimmed();
        if (t.isEmpty())
            return;
        qsizetype from = 0;
        for (QStringView &p : Parts) {
            const qsizetype dot = t.indexOf(u'.', from);
            p = (dot < 0 ? t.mid(from) : t.mid(from, dot - from)).trimmed();
            if (dot < 0)
                break;
            from = dot + 1;
        }
    };
    const qsizetype dash = Text.indexOf(u'-');
    split(dash < 0 ? Text : Text.left(dash), Start);
    split(dash < 0 ? Text : Text.mid(dash + 1), End);
}

} // namespace sormexport
