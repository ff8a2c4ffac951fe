// The subscriber-data export in its four format versions (see the header).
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

namespace {

const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kActive = QStringLiteral("активный");
const QString kOff = QStringLiteral("отключен");

QString Text(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QString() : R.GetAsWString(Column);
}

qint64 Int(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? 0 : R.GetAsInteger(Column);
}

// A timestamp column as the wall-clock time it holds, to the second and without a time zone: a
// local time would ask the system's zone rules for every value.
QDateTime Stamp(const TbuDBRecords &R, int Column)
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
QDateTime Dt(const TbuDBRecords &R, int Column)
{
    if (R.IsNull(Column))
        return QDateTime();
    const QString t = R.GetAsWString(Column);
    if (t.size() != kDt.size())
        return QDateTime();
    auto n = [&](int From, int Len) { return QStringView(t).mid(From, Len).toInt(); };
    return QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2)), Qt::UTC);
}

QString DtSql(const QString &Column)
{
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(Column);
}

// The ids as the text of a bigint array: tens of thousands at a time, digit by digit.
QString IdArray(const QList<qint64> &Ids)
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

QString DayText(const QDate &D)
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
void LoadParams(TbuDBConnection *DB, const QString &Sql, const QVariantList &Binds, TSormParams &Into)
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

const QStringList &Columns20(int File)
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

const QStringList &Columns10(bool Physical)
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

const QStringList &Columns1x(bool V11)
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
QString PartMask(const QString &Column)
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

TCol20 Col20(const QString &Name)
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
void IPParts(QStringView Text, QStringView (&Start)[4], QStringView (&End)[4])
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

} // namespace

quint32 TSormParams::TDefaults::Key(const QString &Code)
{
    return quint32(Code.size()) << 16 | (Code.isEmpty() ? 0u : Code.at(0).unicode());
}

void TSormParams::TDefaults::Add(const QString &Code, const QString &Value)
{
    FValues.insert(Code, Value);
    FKeys.insert(Key(Code));
}

QString TSormParams::TDefaults::Value(const QString &Code) const
{
    return FKeys.contains(Key(Code)) ? FValues.value(Code) : QString();
}

void TSormParams::TDefaults::Clear()
{
    FValues.clear();
    FKeys.clear();
}

const QString *TSormParams::Find(const TList &List, const QString &Code)
{
    for (const auto &p : List)
        if (p.first == Code)
            return &p.second;
    return nullptr;
}

void TSormParams::Add(qint64 Id, const QString &Code, const QString &Value)
{
    FMemoValid = false;
    TList &list = FLists[Id];
    auto code = FCodes.constFind(Code);
    if (code == FCodes.constEnd())
        code = FCodes.insert(Code);
    if (!Find(list, *code))
        list.append({*code, Value});
}

const TSormParams::TList *TSormParams::Of(qint64 Id) const
{
    if (!FMemoValid || FMemoId != Id) {
        const auto it = FLists.constFind(Id);
        FMemoList = it != FLists.constEnd() ? &*it : nullptr;
        FMemoId = Id;
        FMemoValid = true;
    }
    return FMemoList;
}

QString TSormParams::Value(qint64 Id, const QString &Code) const
{
    if (const TList *list = Of(Id))
        if (const QString *v = Find(*list, Code))
            return *v;
    return FDefaults ? FDefaults->Value(Code) : QString();
}

void TSormParams::Clear()
{
    FLists.clear();
    FCodes.clear();
    FMemoValid = false;
}

namespace {

int Part20(TCol20 C)
{
    return C == cGor ? 0 : C == cUl ? 1 : C == cDom ? 2 : C == cKor ? 3 : 4;
}

} // namespace

qint64 TSormExportParams::OptionBits() const
{
    if (Version == sv10)
        return 0;
    return (BankRequisites ? sobBankRequisites : 0) | (OnlyActive ? sobOnlyActive : 0);
}

QString TSormExportParams::EffectiveDivider() const
{
    return Version == sv10 ? QStringLiteral(",") : Divider;
}

QString DefaultSormFileNameFormat()
{
    return QStringLiteral("N|cec|MMYY");
}

QString SormFileNameFormatHelp()
{
    return QStringLiteral("Формат наименования файлов: \"N|cec|MMYY\".\r\n"
                          "| - разделитель секций; N = число 1, 2 или 3 (1 – принадлежность E-mail; 2 – принадлежность "
                          "IP-адресов; 3 – принадлежность телефонных номеров); cec – 3 символа кода экспорта "
                          "филиала\\реквизита компании поумолчанию; MMYY – формат даты предоставления данных.\r\n"
                          "Чтобы удалить секцию из имени оставьте пустоту до разделителя, например: \"|cec|MMYY\", "
                          "или \"N||YYMMDD\". \r\n"
                          "Укажите другие символы в формате секций, чтобы они вошли в название как есть, например: "
                          "\"1|cec|YYMMDD\", или\"N|005|YYMMDD\" .");
}

TSormExport::TSormExport(TbuDBConnection *DB, TSormExportParams Params) : FDB(DB), FParams(std::move(Params))
{
    FToday = FParams.Today.isValid() ? FParams.Today : QDate::currentDate();
    FWorkDate = FParams.WorkDate.isValid() ? FParams.WorkDate : FToday;
    FTodayStart = QDateTime(FToday, QTime(0, 0), Qt::UTC);
}

QString TSormExport::ExportCode()
{
    if (!FCodeRead) {
        Read(FDB, [&] { FExportCode = FDB->Select(QStringLiteral("select bvx_sorm.export_code()"), QVariantList{}).toString(); });
        FCodeRead = true;
    }
    return FExportCode;
}

QString TSormExport::LocalPrefix()
{
    if (!FPrefixRead) {
        Read(FDB, [&] {
            FLocalPrefixValue = FDB->Select(QStringLiteral("select bvx_params.get_local_prefix()"), QVariantList{}).toString();
        });
        FPrefixRead = true;
    }
    return FLocalPrefixValue;
}

QStringList TSormExport::FileNames20()
{
    const QStringList sections = FParams.FileNameFormat.split(u'|');
    const QString code = SafeFileNamePart(ExportCode()).left(3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QString name;
        if (sections.size() == 3) {
            const QString s1 = sections.at(0).trimmed(), s2 = sections.at(1).trimmed(), s3 = sections.at(2).trimmed();
            if (!s1.isEmpty())
                name += s1 == QLatin1String("N") ? QString::number(i + 1) : SafeFileNamePart(s1);
            if (!s2.isEmpty())
                name += s2 == QLatin1String("cec") ? code : SafeFileNamePart(s2);
            if (!s3.isEmpty())
                name += SafeFileNamePart(FormatExportDate(FToday, s3));
            if (name.isEmpty())
                name = QStringLiteral("1");
        } else {
            name = QString::number(i + 1) + code + FormatExportDate(FToday, QStringLiteral("MMYY"));
        }
        names << QDir(FParams.Folder).filePath(name + QStringLiteral(".txt"));
    }
    return names;
}

void TSormExport::Check()
{
    const QString folder = FParams.Folder.trimmed();
    const QFileInfo info(folder);
    if (folder.isEmpty())
        throw EbvxException(QStringLiteral("Укажите папку для файлов."));
    if (!info.isDir())
        throw EbvxException(QStringLiteral("Папка для файлов не найдена: %1").arg(QDir::toNativeSeparators(folder)));
    if (!info.isWritable())
        throw EbvxException(QStringLiteral("Нет права записи в папку: %1").arg(QDir::toNativeSeparators(folder)));
    if (FParams.Version != sv10) {
        const QString d = FParams.Divider;
        if (d.size() != 1 || d == QLatin1String("\"") || d.at(0).unicode() < 32)
            throw EbvxException(QStringLiteral("Укажите разделитель полей: один символ, не кавычка."));
    }
    if (FParams.Version == sv20) {
        const QStringList names = FileNames20();
        QSet<QString> seen;
        for (int i = 0; i < 3; ++i) {
            if (FParams.ExportObject != soAll && FParams.ExportObject != i + 1)
                continue;
            if (seen.contains(names.at(i)))
                throw EbvxException(QStringLiteral("Внимание. Возможна ошибка при доступе к одному и тому же файлу разных "
                                                   "процессов записи.\r\nУкажите, пожалуйста, один Объект выгрузки."));
            seen.insert(names.at(i));
        }
    }
}

void TSormExport::Load(const QString &Kinds)
{
    FClients.clear();
    FContracts.clear();
    FClientsWithContracts.clear();
    FWires.clear();
    FWireRows.clear();
    FClientParams.Clear();
    FContractParams.Clear();
    FWireParams.Clear();
    FDefaults.Clear();
    FDebitAccounts.clear();
    FContacts.clear();
    const QString work = DayText(FWorkDate);
    QStringList kinds;
    for (QChar k : Kinds)
        kinds << QString(k);
    const QString kindArray = u'{' + kinds.join(u',') + u'}';

    Read(FDB, [&] {
        // The clients with their contracts in one select, their resources in a second: a
        // client's long texts then cross the wire once, not once per resource. Neither is
        // ordered on the server (that walks the resources client by client); they are put in
        // order here.
        const QString wires = IdArray(FParams.WireIds);
        QString sql = QStringLiteral(
            "select c.client_id, c.code, c.name, c.physical, c.remark, c.legal_address_str, c.postal_address_str, "
            "cc.contract_id, cc.ident, cc.remark, nullif(trim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)), ''), "
            "cc.begin_dt, cc.end_dt "
            "from clients c left join client_contracts cc on cc.client_id = c.client_id ");
        QVariantList binds{FParams.ByWires ? wires : IdArray(FParams.ClientIds)};
        if (FParams.ByWires)
            sql += QStringLiteral("and cc.contract_id in (select contract_id from sorm_client_phones "
                                  "where wire_id = any(cast(:1 as bigint[]))) ");
        else if (FParams.OnlyActive) {
            sql += QStringLiteral("and bvx_get.obj_is_active_at('c', cc.contract_id, cast(:2 as timestamp)) = 1 ");
            binds << work;
        }
        sql += QStringLiteral("left join personal p on p.personal_id = cc.manager_id ");
        if (FParams.ByWires)
            sql += QStringLiteral("where c.client_id in "
                                  "(select client_id from sorm_client_phones where wire_id = any(cast(:1 as bigint[])))");
        else
            sql += QStringLiteral("where c.client_id in (select unnest(cast(:1 as bigint[])))");
        QSet<qint64> clientSeen;
        for (auto r = FDB->Select(sql, {}, binds); !r->Eof(); r->Next()) {
            const qint64 clientId = Int(*r, 0);
            if (!clientSeen.contains(clientId)) {
                clientSeen.insert(clientId);
                TClient c;
                c.Id = clientId;
                c.Code = Text(*r, 1);
                c.Name = Text(*r, 2);
                c.Physical = Int(*r, 3) != 0;
                c.Remark = Text(*r, 4);
                c.LegalAddress = Text(*r, 5);
                c.PostalAddress = Text(*r, 6);
                FClients << c;
            }
            const qint64 contractId = Int(*r, 7);
            if (contractId && !FContracts.contains(contractId)) {
                TContract c;
                c.Id = contractId;
                c.ClientId = clientId;
                c.Name = Text(*r, 8);
                c.Remark = Text(*r, 9);
                c.ManagerName = Text(*r, 10);
                c.BeginDt = Stamp(*r, 11);
                c.EndDt = Stamp(*r, 12);
                FContracts.insert(c.Id, c);
                FClientsWithContracts.insert(clientId);
            }
        }
        std::sort(FClients.begin(), FClients.end(), [](const TClient &A, const TClient &B) { return A.Id < B.Id; });
        QList<qint64> contractIds = FContracts.keys();
        const QString contracts = IdArray(contractIds);

        // The resources of the kinds of those contracts (only the chosen ones when resources
        // were chosen).
        sql = QStringLiteral("select w.contract_id, w.wire_id, w.phone, w.remark, ascii(w.kind), w.begin_dt, w.end_dt "
                             "from sorm_client_phones w join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = w.contract_id "
                             "where w.kind = any(cast(:2 as char(1)[])) ");
        binds = {contracts, kindArray};
        if (!FParams.Protocol.isEmpty()) {
            sql += QStringLiteral("and (w.kind <> 'I' or w.protocol = :%1) ").arg(binds.size() + 1);
            binds << FParams.Protocol.left(1);
        }
        if (FParams.ByWires) {
            sql += QStringLiteral("and w.wire_id = any(cast(:%1 as bigint[]))").arg(binds.size() + 1);
            binds << wires;
        }
        FWireRows.reserve(3 * contractIds.size());
        for (auto r = FDB->Select(sql, {}, binds); !r->Eof(); r->Next()) {
            TWire w;
            w.ContractId = Int(*r, 0);
            const auto k = FContracts.constFind(w.ContractId);
            w.ClientId = k == FContracts.constEnd() ? 0 : k->ClientId;
            w.WireId = Int(*r, 1);
            w.Phone = Text(*r, 2);
            w.Remark = Text(*r, 3);
            w.Kind = QChar(char16_t(Int(*r, 4)));
            w.BeginDt = Stamp(*r, 5);
            w.EndDt = Stamp(*r, 6);
            FWireRows << w;
        }
        std::sort(FWireRows.begin(), FWireRows.end(), [](const TWire &A, const TWire &B) {
            return A.ClientId != B.ClientId       ? A.ClientId < B.ClientId
                   : A.ContractId != B.ContractId ? A.ContractId < B.ContractId
                                                  : A.WireId < B.WireId;
        });
        QList<qint64> wireIds;
        wireIds.reserve(FWireRows.size());
        for (qsizetype i = 0; i < FWireRows.size(); ++i) {
            const TWire &w = FWireRows.at(i);
            wireIds << w.WireId;
            TClientWires &range = FWires[w.ClientId];
            if (range.To == 0)
                range.From = i;
            range.To = i + 1;
        }
        QList<qint64> clientIds;
        clientIds.reserve(FClients.size());
        for (const TClient &c : FClients)
            clientIds << c.Id;
        const QString clients = IdArray(clientIds);

        // The chosen ids are joined as rows: a long list of constants is costly to plan.
        LoadParams(FDB, QStringLiteral("select p.client_id, p.param_code, p.value from client_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.client_id"),
                   {clients}, FClientParams);
        LoadParams(FDB, QStringLiteral("select p.contract_id, p.param_code, p.value from contract_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.contract_id"),
                   {contracts}, FContractParams);
        for (auto r = FDB->Select(QStringLiteral("select param_code, def_value from parameter_types "
                                                 "where def_value is not null and def_value <> ''"),
                                  {}, QVariantList{});
             !r->Eof(); r->Next())
        {
            FDefaults.Add(Text(*r, 0), Text(*r, 1));
        }

        // Dated resource parameters count as they stand at the work date.
        // Those of the resources read; the others are never asked for.
        LoadParams(FDB, QStringLiteral("select p.wire_id, p.param_code, p.value from client_wire_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.wire_id "
                                       "where p.begin_date <= cast(:2 as timestamp) "
                                       "and (p.end_date is null or p.end_date > cast(:2 as timestamp)) "
                                       "order by p.wire_id, p.param_code, p.begin_date desc, p.client_wire_param_id"),
                   {IdArray(wireIds), work}, FWireParams);

        if (FParams.Version == sv11)
            for (auto r = FDB->Select(QStringLiteral("select distinct on (client_id) client_id, name from accounts "
                                                     "where client_id = any(cast(:1 as bigint[])) and account_cat = 'D' "
                                                     "order by client_id, account_id"),
                                      {}, QVariantList{clients});
                 !r->Eof(); r->Next())
                FDebitAccounts.insert(Int(*r, 0), Text(*r, 1));

        if (FParams.Version == sv11 || FParams.Version == sv12) {
            QHash<qint64, qint64> personOf;
            QList<qint64> persons;
            for (auto r = FDB->Select(QStringLiteral("select distinct on (client_id) client_id, person_id, last_name, "
                                                     "first_name, sec_name from contact_persons "
                                                     "where client_id = any(cast(:1 as bigint[])) order by client_id, person_id"),
                                      {}, QVariantList{clients});
                 !r->Eof(); r->Next()) {
                TContact &c = FContacts[Int(*r, 0)];
                c.Found = true;
                c.Last = Text(*r, 2);
                c.First = Text(*r, 3);
                c.Second = Text(*r, 4);
                personOf.insert(Int(*r, 1), Int(*r, 0));
                persons << Int(*r, 1);
            }
            TSormParams values(&FDefaults);
            LoadParams(FDB, QStringLiteral("select person_id, param_code, value from person_contacts "
                                           "where person_id = any(cast(:1 as bigint[])) "
                                           "and (begin_date is null or begin_date <= cast(:2 as timestamp)) "
                                           "and (end_date is null or end_date > cast(:2 as timestamp)) "
                                           "order by person_id, param_code, person_contact_id"),
                       {IdArray(persons), work}, values);
            for (auto it = personOf.constBegin(); it != personOf.constEnd(); ++it) {
                TContact &c = FContacts[it.value()];
                auto pick = [&](std::initializer_list<const char *> Codes) {
                    QStringList l;
                    for (const char *code : Codes) {
                        const QString s = values.Value(it.key(), QString::fromLatin1(code));
                        if (!s.isEmpty())
                            l << s;
                    }
                    return l;
                };
                c.Phones = pick({"WORK.PHONE", "HOME.PHONE", "MOB.PHONE"});
                c.Faxes = pick({"WORK.FAX", "HOME.FAX"});
                c.Mails = pick({"EMAIL", "A_MAIL"});
            }
        }
    });
}

QString TSormExport::Address(const QString &Text, const QString &Mask, bool KeepRaw, bool ClearIfStandard)
{
    if (Text.isEmpty())
        return QString();
    const QString key = Mask + QChar(KeepRaw ? u'1' : u'0') + QChar(ClearIfStandard ? u'1' : u'0') + u'\x1f' + Text;
    const auto it = FAddressCache.constFind(key);
    if (it != FAddressCache.constEnd())
        return *it;
    const QString v = FormatExportAddress(Text, Mask, KeepRaw, ClearIfStandard);
    FAddressCache.insert(key, v);
    return v;
}

const TSormExport::TAddressTexts &TSormExport::AddressTexts(const QString &Text)
{
    auto it = FAddressTexts.find(Text);
    if (it != FAddressTexts.end())
        return *it;
    TAddressTexts t;
    t.Full = FormatExportAddress(Text, QString(), true, false);
    static const QString masks[5] = {QStringLiteral("{C}"), QStringLiteral("{S}"), QStringLiteral("{H}"),
                                     QStringLiteral("{P}"), QStringLiteral("{O}")};
    for (int i = 0; i < 5; ++i)
        t.Parts[i] = FormatExportAddress(Text, masks[i], false, false);
    return *FAddressTexts.insert(Text, t);
}

QString TSormExport::LegalAddress(const TClient &C, bool Format)
{
    const QString s = !C.LegalAddress.isEmpty() ? C.LegalAddress : ClientParam(C.Id, QStringLiteral("A_SERVICE"));
    return Format ? Address(s, QString(), true, false) : s;
}

QString TSormExport::PostalAddress(const TClient &C, bool Format)
{
    const QString s = !C.PostalAddress.isEmpty() ? C.PostalAddress : ClientParam(C.Id, QStringLiteral("A_POST"));
    return Format ? Address(s, QString(), true, false) : s;
}

QString TSormExport::ClientPassport(qint64 Id) const
{
    // Each part by its code, else by its older code; the codes are made once.
    static const QString codes[4][2] = {{QStringLiteral("cl_passp_ser"), QStringLiteral("C_PASSERIES")},
                                        {QStringLiteral("cl_passp_num"), QStringLiteral("C_PASNUMBER")},
                                        {QStringLiteral("cl_passp_when"), QString()},
                                        {QStringLiteral("cl_passp_who"), QStringLiteral("C_PASOUTPUT")}};
    QString joined;
    for (const auto &code : codes) {
        QString v = ClientParam(Id, code[0]);
        if (v.isEmpty() && !code[1].isEmpty())
            v = ClientParam(Id, code[1]);
        if (v.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += u',';
        joined += v;
    }
    return joined;
}

QString TSormExport::IdentityDocument(qint64 ClientId, qint64 ContractId) const
{
    QString v = ClientParam(ClientId, QStringLiteral("SORM_CL_PASSPORT"));
    if (v.isEmpty())
        v = ContractParam(ContractId, QStringLiteral("SORM_PASSPORT"));
    if (v.isEmpty())
        v = ClientPassport(ClientId);
    return v;
}

QString TSormExport::BankRequisites(qint64 Id) const
{
    const QString inn = ClientParam(Id, QStringLiteral("BANK_INN"));
    const QString acc = ClientParam(Id, QStringLiteral("BANK_R_ACCOUNT"));
    return JoinNotEmpty({inn.isEmpty() ? QString() : QStringLiteral("ИНН ") + inn,
                         acc.isEmpty() ? QString() : QStringLiteral("Р/с ") + acc,
                         ClientParam(Id, QStringLiteral("BANK_NAME"))});
}

QString TSormExport::ClientContacts(qint64 Id) const
{
    // Asked for every client: the codes are made once, the values joined as they come.
    static const QString codes[] = {QStringLiteral("SORM_ABONENT"), QStringLiteral("SORM_ABREV"),
                                    QStringLiteral("SORM_PHONE"),   QStringLiteral("WORK.PHONE"),
                                    QStringLiteral("C_PHONE"),      QStringLiteral("SORM_FAX"),
                                    QStringLiteral("WORK.FAX"),     QStringLiteral("C_FAX"),
                                    QStringLiteral("SORM_MAIL"),    QStringLiteral("EMAIL")};
    QString joined;
    for (const QString &code : codes) {
        const QString v = ClientParam(Id, code);
        if (v.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += u',';
        joined += v;
    }
    return joined;
}

TClientContactInfo TSormExport::ContactInfo(qint64 ClientId) const
{
    TClientContactInfo info;
    const QString text = ClientParam(ClientId, QStringLiteral("SORM_CONTACT"));
    if (text.isEmpty()) {
        const TContact c = FContacts.value(ClientId);
        if (!c.Found)
            return info;
        info.Name.LastName = c.Last;
        info.Name.FirstName = c.First;
        info.Name.Patronomic = c.Second;
        info.Name.FullName = QStringList{c.Last, c.First, c.Second}.join(u' ').trimmed();
        info.phone = c.Phones.join(u',');
        info.fax = c.Faxes.join(u',');
        info.mail = c.Mails.join(u',');
        return info;
    }
    info.Name = SplitClientName(text);
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 3)
        info.BirthDate = QDate::fromString(words.at(3).trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (words.size() > 4)
        info.phone = words.at(4).trimmed();
    if (words.size() > 5)
        info.fax = words.at(5).trimmed();
    if (words.size() > 6)
        info.mail = words.at(6).trimmed();
    return info;
}

QString TSormExport::Status(const TWire &W) const
{
    if ((W.BeginDt.isValid() && W.BeginDt > FTodayStart) || (W.EndDt.isValid() && W.EndDt < FTodayStart))
        return kOff;
    return kActive;
}

QList<const TSormExport::TWire *> TSormExport::Rows(qint64 ClientId, QChar Kind) const
{
    QList<const TWire *> rows;
    const auto range = FWires.constFind(ClientId);
    if (range == FWires.constEnd())
        return rows;
    // Format 1.0 writes telephone numbers and IP addresses into one file, the numbers first.
    for (QChar k : Kind.isNull() ? QStringView(u"TI") : QStringView(&Kind, 1))
        for (qsizetype i = range->From; i < range->To; ++i)
            if (FWireRows.at(i).Kind == k)
                rows << &FWireRows.at(i);
    if (rows.size() < 2)
        return rows;
    // Repeats are found only next to each other: sort by everything the test compares.
    std::stable_sort(rows.begin(), rows.end(), [](const TWire *A, const TWire *B) {
        if (A->Phone != B->Phone)
            return A->Phone < B->Phone;
        if (A->ContractId != B->ContractId)
            return A->ContractId < B->ContractId;
        if (A->BeginDt != B->BeginDt)
            return A->BeginDt < B->BeginDt;
        return A->EndDt < B->EndDt;
    });
    QList<const TWire *> kept;
    for (const TWire *w : rows) {
        if (!kept.isEmpty()) {
            const TWire *p = kept.constLast();
            if (p->ContractId == w->ContractId && p->Phone == w->Phone && p->BeginDt == w->BeginDt && p->EndDt == w->EndDt)
                continue;
        }
        kept << w;
    }
    return kept;
}

TSormExportResult TSormExport::Run(const TSormProgress &Progress)
{
    FResult = TSormExportResult();
    Check();
    TSormExportResult &r = FResult;
    switch (FParams.Version) {
    case sv10:
        Load(QStringLiteral("TI"));
        Run10(r, Progress);
        break;
    case sv11:
    case sv12:
        Load(QStringLiteral("T"));
        Run1x(r, Progress);
        break;
    case sv20: {
        // Only the chosen objects are read.
        QString kinds;
        if (FParams.ExportObject == soAll || FParams.ExportObject == soEmail)
            kinds += u'E';
        if (FParams.ExportObject == soAll || FParams.ExportObject == soIP)
            kinds += u'I';
        if (FParams.ExportObject == soAll || FParams.ExportObject == soPhones)
            kinds += u'T';
        Load(kinds);
        Run20(r, Progress);
        break;
    }
    }
    return r;
}

void TSormExport::Run10(TSormExportResult &R, const TSormProgress &Progress)
{
    const QString day = FormatExportDate(FToday, QStringLiteral("yyyymmdd"));
    const QString today = FormatExportDate(FToday);
    QSet<QString> used;
    for (int i = 0; i < FClients.size(); ++i) {
        const TClient &c = FClients.at(i);
        if (Progress)
            Progress(c.Code, i);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        const QList<const TWire *> rows = Rows(c.Id, QChar());
        if (rows.isEmpty())
            continue;
        QString name;
        for (int counter = 0;; ++counter) {
            name = QDir(FParams.Folder).filePath(MakeFileNamePrefix(counter, c.Code) + day
                                                 + (c.Physical ? u'F' : u'U') + QStringLiteral(".txt"));
            if (!used.contains(name))
                break;
        }
        used.insert(name);
        TExportFile file(name);
        R.Files << name;
        const QStringList &columns = Columns10(c.Physical);
        file.Line(columns.join(u','));
        for (const TWire *row : rows) {
            const TWire &w = *row;
            const auto k = FContracts.constFind(w.ContractId);
            if (k == FContracts.constEnd()) {
                ++R.Skipped;
                continue;
            }
            const TContract &contract = *k;
            QStringList values;
            for (const QString &col : columns) {
                QString v;
                if (col == QLatin1String("MOB_NUM"))
                    v = w.Phone;
                else if (col == QLatin1String("ABONENT")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABONENT"));
                    if (v.isEmpty())
                        v = c.Name;
                } else if (col == QLatin1String("ABREV")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABREV"));
                    if (v.isEmpty())
                        v = c.Code;
                } else if (col == QLatin1String("DOV_PERSON")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DOV_PERSON"));
                    if (v.isEmpty())
                        v = contract.ManagerName;
                } else if (col == QLatin1String("PASSPORT"))
                    v = IdentityDocument(c.Id, w.ContractId);
                else if (col == QLatin1String("PHONE") || col == QLatin1String("FAX")) {
                    const QString kind = col;
                    for (const QString &code : {QStringLiteral("SORM_") + kind, QStringLiteral("WORK.") + kind,
                                                QStringLiteral("C_") + kind}) {
                        v = ClientParam(c.Id, code);
                        if (!v.isEmpty())
                            break;
                    }
                } else if (col == QLatin1String("MAIL")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_MAIL"));
                    if (v.isEmpty())
                        v = ClientParam(c.Id, QStringLiteral("EMAIL"));
                } else if (col == QLatin1String("ADDR")) {
                    // One formatting: a parameter's text as it stands, the stored address decoded.
                    const QString p = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                    v = !p.isEmpty() ? Address(p, QString(), true, false) : Address(c.LegalAddress, QString(), false, false);
                } else if (col == QLatin1String("DOST_PHONE"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_PHONE"));
                else if (col == QLatin1String("DOST_FAX"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_FAX"));
                else if (col == QLatin1String("DOST_MAIL"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_MAIL"));
                else if (col == QLatin1String("ADDR_UST")) {
                    QString p = WireParam(w.WireId, QStringLiteral("SORM_ADDR_UST_TEL"));
                    if (p.isEmpty())
                        p = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                    v = !p.isEmpty() ? Address(p, QString(), true, false) : Address(c.PostalAddress, QString(), false, false);
                } else if (col == QLatin1String("DOST_ADDR")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_ADDR"));
                    if (v.isEmpty())
                        v = Address(c.PostalAddress, QString(), false, false);
                } else if (col == QLatin1String("CONTR_DATE")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (v.isEmpty())
                        v = FormatExportDate(contract.BeginDt);
                } else if (col == QLatin1String("CONTR_NUM")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (v.isEmpty())
                        v = contract.Name;
                } else if (col == QLatin1String("STATUS"))
                    v = Status(w);
                else if (col == QLatin1String("ACT_DATE"))
                    v = today;
                else if (col == QLatin1String("FD"))
                    v = FormatExportDate(w.BeginDt);
                else if (col == QLatin1String("TD"))
                    v = FormatExportDate(w.EndDt);
                else if (col == QLatin1String("WRITER") || col == QLatin1String("PAYER")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_") + col);
                    if (v.isEmpty())
                        v = c.Name;
                }
                values << v;
            }
            file.Line(ExportRow(values, QStringLiteral(","), qmAlways));
            ++R.Rows;
        }
        file.Flush();
    }
}

void TSormExport::Run1x(TSormExportResult &R, const TSormProgress &Progress)
{
    const bool v11 = FParams.Version == sv11;
    const QString prefix = v11 ? QStringLiteral("7") + LocalPrefix().mid(1) : LocalPrefix().mid(1);
    const QString dateFormat = v11 ? QString() : QStringLiteral("yyyy-mm-dd");
    const bool clearIfStandard = !v11, keepRawUst = !v11;
    const QString divider = FParams.Divider;
    const QString name = QDir(FParams.Folder).filePath(SafeFileNamePart(ExportCode()).left(3)
                                                       + FormatExportDate(FToday, QStringLiteral("yyyymmdd"))
                                                       + QStringLiteral("A.txt"));
    TExportFile file(name);
    R.Files << name;
    const QStringList &columns = Columns1x(v11);
    file.Line(columns.join(divider));
    const QString today = FormatExportDate(FToday, dateFormat);
    auto date = [&](const QDateTime &D) { return FormatExportDate(D, dateFormat); };

    for (int i = 0; i < FClients.size(); ++i) {
        const TClient &c = FClients.at(i);
        if (Progress)
            Progress(c.Code, i);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        const TClientName nameParts = c.Physical ? SplitClientName(c.Name) : TClientName();
        const TClientContactInfo contact = ContactInfo(c.Id);
        auto byName = [&](const QString &Text) {
            if (!Text.isEmpty())
                return SplitClientName(Text);
            if (c.Physical)
                return SplitClientName(c.Name);
            TClientName n;
            n.FullName = c.Name;
            return n;
        };
        for (const TWire *row : Rows(c.Id, u'T')) {
            const TWire &w = *row;
            const auto k = FContracts.constFind(w.ContractId);
            if (k == FContracts.constEnd()) {
                ++R.Skipped;
                continue;
            }
            const TContract &contract = *k;
            const TClientName payer = byName(ContractParam(w.ContractId, QStringLiteral("SORM_PAYER")));
            const TClientName signer = byName(
                ContractParam(w.ContractId, c.Physical ? QStringLiteral("SORM_WRITER") : QStringLiteral("SORM_DOV_PERSON")));
            QString remembered;
            QStringList values;
            for (const QString &col : columns) {
                QString v;
                const QString mask = PartMask(col);
                if (!mask.isEmpty() && !col.startsWith(QLatin1String("DOST_PHONE"))) {
                    v = remembered.isEmpty() ? QString() : Address(remembered, mask, false, false);
                } else if (col == QLatin1String("FORMA_FLAG"))
                    v = c.Physical ? QStringLiteral("1") : QStringLiteral("0");
                else if (col == QLatin1String("ID_CLI"))
                    v = QString::number(c.Id);
                else if (col == QLatin1String("TEL_ABC") || col == QLatin1String("TEL_DEF") || col == QLatin1String("TEL"))
                    v = prefix + w.Phone;
                else if (col == QLatin1String("TEL_GROUP"))
                    v = w.Phone;
                else if (col == QLatin1String("FAX_FLAG") || col == QLatin1String("DATA_FLAG")
                         || col == QLatin1String("ROAMING_FLAG") || col == QLatin1String("FAX_ON")
                         || col == QLatin1String("DATA_ON") || col == QLatin1String("ROAMING_ON")
                         || col == QLatin1String("GROUP_PH"))
                    v = QStringLiteral("0");
                else if (col == QLatin1String("INTER_CITY_FLAG") || col == QLatin1String("INTER_CNTR_FLAG")
                         || col == QLatin1String("INTER_ON")) {
                    v = WireParam(w.WireId, QStringLiteral("IS_OPEN_MG_MN"));
                    if (v.isEmpty())
                        v = QStringLiteral("0");
                } else if (col == QLatin1String("ACCOUNT"))
                    v = FDebitAccounts.value(c.Id);
                else if (col == QLatin1String("ABN_F") || col == QLatin1String("ABN_I") || col == QLatin1String("ABN_O")) {
                    const QChar part = col.at(4);
                    v = ClientParam(c.Id, QStringLiteral("SORM_CL_") + part);
                    if (v.isEmpty() && c.Physical)
                        v = part == u'F' ? nameParts.LastName : part == u'I' ? nameParts.FirstName : nameParts.Patronomic;
                } else if (col == QLatin1String("ABN_DOC") || col == QLatin1String("PASSPORT"))
                    v = IdentityDocument(c.Id, w.ContractId);
                else if (col == QLatin1String("ORG") || col == QLatin1String("ABONENT")) {
                    if (col == QLatin1String("ABONENT") || !c.Physical) {
                        v = ClientParam(c.Id, QStringLiteral("SORM_ABONENT"));
                        if (v.isEmpty())
                            v = c.Name;
                    }
                } else if (col == QLatin1String("ABREV")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABREV"));
                    if (v.isEmpty())
                        v = c.Code;
                } else if (col == QLatin1String("DOV_PERSON")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DOV_PERSON"));
                    if (v.isEmpty())
                        v = contract.ManagerName;
                } else if (col == QLatin1String("PAYER_F"))
                    v = payer.LastName;
                else if (col == QLatin1String("PAYER_I"))
                    v = payer.FirstName;
                else if (col == QLatin1String("PAYER_O"))
                    v = payer.Patronomic;
                else if (col == QLatin1String("PAYER_FIRM") || col == QLatin1String("PAYER"))
                    v = payer.FullName;
                else if (col == QLatin1String("PAYER_DOC"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_PAYER_DOCS"));
                else if (col == QLatin1String("DOGOVOR_F"))
                    v = signer.LastName;
                else if (col == QLatin1String("DOGOVOR_I"))
                    v = signer.FirstName;
                else if (col == QLatin1String("DOGOVOR_O"))
                    v = signer.Patronomic;
                else if (col == QLatin1String("DOGOVOR_DOC"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_PASSPORT"));
                else if (col == QLatin1String("DATE_PERSON"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DATE_PERSON"));
                else if (col == QLatin1String("CONTACT_F"))
                    v = contact.Name.LastName;
                else if (col == QLatin1String("CONTACT_I"))
                    v = contact.Name.FirstName;
                else if (col == QLatin1String("CONTACT_O"))
                    v = contact.Name.Patronomic;
                else if (col == QLatin1String("CONTACT"))
                    v = contact.Name.FullName;
                else if (col == QLatin1String("CONTACT_BDAY"))
                    v = FormatExportDate(contact.BirthDate, dateFormat);
                else if (col == QLatin1String("PHONE"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_PHONE")),
                                      ClientParam(c.Id, QStringLiteral("WORK.PHONE")),
                                      ClientParam(c.Id, QStringLiteral("C_PHONE")), contact.phone});
                else if (col == QLatin1String("FAX"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_FAX")),
                                      ClientParam(c.Id, QStringLiteral("WORK.FAX")),
                                      ClientParam(c.Id, QStringLiteral("C_FAX")), contact.fax});
                else if (col == QLatin1String("EMAIL"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_MAIL")),
                                      ClientParam(c.Id, QStringLiteral("EMAIL")), contact.mail});
                else if (col == QLatin1String("ADDR")) {
                    remembered.clear();
                    if (!c.Physical) {
                        remembered = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                        if (remembered.isEmpty())
                            remembered = LegalAddress(c, false);
                        if (remembered.isEmpty())
                            remembered = PostalAddress(c, false);
                        v = Address(remembered, QString(), true, clearIfStandard);
                    }
                } else if (col == QLatin1String("DOST")) {
                    remembered.clear();
                    if (c.Physical) {
                        remembered = ClientParam(c.Id, QStringLiteral("SORM_DOST_ADDR"));
                        if (remembered.isEmpty())
                            remembered = PostalAddress(c, false);
                        if (remembered.isEmpty())
                            remembered = LegalAddress(c, false);
                        v = Address(remembered, QString(), true, clearIfStandard);
                    }
                } else if (col == QLatin1String("UST")) {
                    remembered = WireParam(w.WireId, QStringLiteral("SORM_ADDR_UST_TEL"));
                    if (remembered.isEmpty())
                        remembered = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                    if (remembered.isEmpty())
                        remembered = PostalAddress(c, false);
                    v = Address(remembered, QString(), keepRawUst, clearIfStandard);
                } else if (col == QLatin1String("DOST_PHONE"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_PHONE"));
                else if (col == QLatin1String("DOST_FAX"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_FAX"));
                else if (col == QLatin1String("DOST_EMAIL"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_MAIL"));
                else if (!c.Physical && col == QLatin1String("BANK"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_NAME"));
                else if (!c.Physical && col == QLatin1String("BANK_ADDR"))
                    v = ClientParam(c.Id, QStringLiteral("ADR_K"));
                else if (!c.Physical && col == QLatin1String("SCHET"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_R_ACCOUNT"));
                else if (!c.Physical && col == QLatin1String("INN"))
                    v = ClientParam(c.Id, QStringLiteral("C_INN"));
                else if (!c.Physical && col == QLatin1String("BIK"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_BIK"));
                else if (!c.Physical && col == QLatin1String("OKPO"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_OKPO"));
                else if (!c.Physical && col == QLatin1String("OKONX"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_OKONH"));
                else if (col == QLatin1String("CONTR_DATE")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (v.isEmpty())
                        v = date(contract.BeginDt);
                } else if (col == QLatin1String("CONTR_NUM")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (v.isEmpty())
                        v = contract.Name;
                } else if (col == QLatin1String("CONTR_END"))
                    v = date(contract.EndDt);
                else if (col == QLatin1String("STATUS"))
                    v = Status(w);
                else if (col == QLatin1String("STOP_DATE"))
                    v = date(w.EndDt);
                else if (col == QLatin1String("ACTIVATE_DATE"))
                    v = date(w.BeginDt);
                else if (col == QLatin1String("ACT_DATE"))
                    v = today;
                values << v;
            }
            file.Line(ExportRow(values, divider, qmAlways));
            ++R.Rows;
        }
    }
    file.Flush();
}

void TSormExport::Run20(TSormExportResult &R, const TSormProgress &Progress)
{
    const QStringList names = FileNames20();
    const QString divider = FParams.Divider;
    const bool req = FParams.BankRequisites;
    std::unique_ptr<TExportFile> files[3];
    QList<TCol20> cols[3];
    QStringList colNames[3];
    for (int i = 0; i < 3; ++i) {
        for (const QString &name : Columns20(i)) {
            if (!req && name.compare(QLatin1String("REQ"), Qt::CaseInsensitive) == 0)
                continue;
            cols[i] << Col20(name);
            colNames[i] << name;
        }
        if (FParams.ExportObject != soAll && FParams.ExportObject != i + 1)
            continue;
        files[i] = std::make_unique<TExportFile>(names.at(i));
        R.Files << names.at(i);
        files[i]->Line(colNames[i].join(divider));
    }
    const QString today = FormatExportDate(FToday, QStringLiteral("yyyymmdd"));
    const QString dayFormat = QStringLiteral("yyyymmdd");
    auto date = [&](const QDateTime &D) { return FormatExportDate(D, dayFormat); };
    const QChar kinds[3] = {u'E', u'I', u'T'};
    const TAddressTexts none;

    // What a client's rows share, made once per client; what a contract's rows share, once per
    // contract.
    struct TClientTexts
    {
        QString Client, ClF, ClI, ClO, Inn, Contact, Req;
        TAddressTexts Legal, Postal;
        bool HasLegal = false, HasPostal = false;
    };
    struct TContractTexts
    {
        qint64 Id = 0;
        QString Passport, Number, Date;
    };
    // A client has a few contracts.
    QList<TContractTexts> contractTexts;
    // The resources' parameters of the rows with their defaults, looked up once.
    struct TCode
    {
        QString Code, Default;
    };
    auto code = [&](const QString &Code) { return TCode{Code, FDefaults.Value(Code)}; };
    const TCode sluzh = code(QStringLiteral("SORM_SLUZH")), login = code(QStringLiteral("SORM_LOGIN")),
                accType = code(QStringLiteral("SORM_ACC_TYPE")), tarif = code(QStringLiteral("SORM_TARIF")),
                nominal = code(QStringLiteral("NOMINAL")), speed = code(QStringLiteral("SPEED")),
                tel = code(QStringLiteral("SORM_TEL")), ustTel = code(QStringLiteral("SORM_ADDR_UST_TEL")),
                notes = code(QStringLiteral("SORM_NOTES"));
    // The resources' dates mostly repeat: the last one's text is kept.
    struct TLastDate
    {
        QDateTime Date;
        QString Text_;
        bool Made = false;
        const QString &Text(const QDateTime &D, const QString &Format)
        {
            if (!Made || D != Date) {
                Date = D;
                Text_ = FormatExportDate(D, Format);
                Made = true;
            }
            return Text_;
        }
    } begins, ends;
    // The divider is one character (Check), one byte in the code page.
    const char dividerByte = ExportLine(divider).at(0);
    QString note;
    for (int n = 0; n < FClients.size(); ++n) {
        const TClient &c = FClients.at(n);
        if (Progress)
            Progress(c.Code, n);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        TClientTexts ct;
        {
            const TClientName nameParts = c.Physical ? SplitClientName(c.Name) : TClientName();
            auto either = [&](const QString &Code, const QString &Fallback) {
                const QString v = ClientParam(c.Id, Code);
                return v.isEmpty() ? Fallback : v;
            };
            ct.Client = either(QStringLiteral("SORM_ABONENT"), c.Name);
            ct.ClF = either(QStringLiteral("SORM_CL_F"), nameParts.LastName);
            ct.ClI = either(QStringLiteral("SORM_CL_I"), nameParts.FirstName);
            ct.ClO = either(QStringLiteral("SORM_CL_O"), nameParts.Patronomic);
            ct.Inn = ClientParam(c.Id, QStringLiteral("C_INN"));
            if (ct.Inn.isEmpty())
                ct.Inn = ClientParam(c.Id, QStringLiteral("cl_inn"));
            ct.Contact = ClientParam(c.Id, QStringLiteral("SORM_CONTACT"));
            if (ct.Contact.isEmpty())
                ct.Contact = ClientContacts(c.Id);
            if (req)
                ct.Req = BankRequisites(c.Id);
            // The residence (ADDRESS) and the legal address (JUR_ADR), by the address mode.
            for (int legal = 0; legal < 2; ++legal) {
                if (FParams.AddressMode != amAll && c.Physical == bool(legal))
                    continue;
                QString current = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                if (current.isEmpty())
                    current = legal ? LegalAddress(c, false) : PostalAddress(c, false);
                if (current.isEmpty())
                    current = legal ? PostalAddress(c, false) : LegalAddress(c, false);
                if (current.isEmpty())
                    continue;
                (legal ? ct.Legal : ct.Postal) = AddressTexts(current);
                (legal ? ct.HasLegal : ct.HasPostal) = true;
            }
        }
        contractTexts.resize(0);
        for (int i = 0; i < 3; ++i) {
            if (!files[i])
                continue;
            for (const TWire *row : Rows(c.Id, kinds[i])) {
                const TWire &w = *row;
                // Only the IP file splits its addresses.
                QStringView st[4], en[4];
                if (i == 1)
                    IPParts(w.Phone, st, en);
                const auto k = FContracts.constFind(w.ContractId);
                if (k == FContracts.constEnd()) {
                    ++R.Skipped;
                    continue;
                }
                const TContract &contract = *k;
                const TContractTexts *kt = nullptr;
                for (const TContractTexts &t : contractTexts)
                    if (t.Id == w.ContractId)
                        kt = &t;
                if (!kt) {
                    TContractTexts t;
                    t.Id = w.ContractId;
                    t.Passport = IdentityDocument(c.Id, w.ContractId);
                    t.Number = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (t.Number.isEmpty())
                        t.Number = contract.Name;
                    t.Date = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (t.Date.isEmpty())
                        t.Date = date(contract.BeginDt);
                    contractTexts << t;
                    kt = &contractTexts.constLast();
                }
                const TContractTexts &kts = *kt;
                // The address whose parts the next columns take.
                const TAddressTexts *texts = nullptr;
                TAddressTexts ustan;
                // Straight into the file's bytes: the line is never made as a text.
                QByteArray &bytes = files[i]->Bytes();
                const qsizetype lineStart = bytes.size();
                bool first = true;
                auto put = [&](QStringView V) {
                    AppendQuotedExportValue(bytes, V, first ? 0 : dividerByte);
                    first = false;
                };
                const TSormParams::TList *wireList = FWireParams.Of(w.WireId);
                auto wireParam = [&](const TCode &Code) -> const QString & {
                    if (wireList)
                        if (const QString *v = TSormParams::Find(*wireList, Code.Code))
                            return *v;
                    return Code.Default;
                };
                auto wireParamOr = [&](const TCode &Code, const QString &Fallback) -> const QString & {
                    const QString &v = wireParam(Code);
                    return v.isEmpty() ? Fallback : v;
                };
                // A line cut by an exception is not left half in the file.
                try {
                    for (TCol20 col : cols[i]) {
                        switch (col) {
                        case cPhone: put(w.Phone); break;
                        case cIP1S: put(st[0]); break;
                        case cIP2S: put(st[1]); break;
                        case cIP3S: put(st[2]); break;
                        case cIP4S: put(st[3]); break;
                        case cIP1E: put(en[0]); break;
                        case cIP2E: put(en[1]); break;
                        case cIP3E: put(en[2]); break;
                        case cIP4E: put(en[3]); break;
                        case cSluzh: put(wireParamOr(sluzh, w.Remark)); break;
                        case cLogin: put(wireParam(login)); break;
                        case cClient: put(ct.Client); break;
                        case cClF: put(ct.ClF); break;
                        case cClI: put(ct.ClI); break;
                        case cClO: put(ct.ClO); break;
                        case cInn: put(ct.Inn); break;
                        case cPassport: put(kts.Passport); break;
                        case cNoContr: put(kts.Number); break;
                        case cContact: put(ct.Contact); break;
                        case cReq: put(ct.Req); break;
                        case cAccType: put(wireParam(accType)); break;
                        case cTarif: {
                            const QString &v = wireParam(tarif);
                            if (v.isEmpty())
                                put(JoinNotEmpty({wireParam(nominal), wireParam(speed)}));
                            else
                                put(v);
                            break;
                        }
                        case cTel: put(wireParam(tel)); break;
                        case cDtContr: put(kts.Date); break;
                        case cJurAdr:
                            texts = ct.HasLegal ? &ct.Legal : nullptr;
                            put(texts ? texts->Full : none.Full);
                            break;
                        case cAddress:
                            texts = ct.HasPostal ? &ct.Postal : nullptr;
                            put(texts ? texts->Full : none.Full);
                            break;
                        case cUstan: {
                            QString current = wireParam(ustTel);
                            if (current.isEmpty())
                                current = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                            if (current.isEmpty())
                                current = ClientParam(c.Id, QStringLiteral("SORM_ADDR_UST_CL"));
                            if (current.isEmpty())
                                current = PostalAddress(c, false);
                            texts = nullptr;
                            if (!current.isEmpty()) {
                                ustan = AddressTexts(current);
                                texts = &ustan;
                            }
                            put(texts ? texts->Full : none.Full);
                            break;
                        }
                        case cGor:
                        case cUl:
                        case cDom:
                        case cKor:
                        case cKv: put(texts ? texts->Parts[Part20(col)] : none.Full); break;
                        case cStatus: put(Status(w)); break;
                        case cDtVkl: put(begins.Text(w.BeginDt, dayFormat)); break;
                        case cDtEnd: put(ends.Text(w.EndDt, dayFormat)); break;
                        case cDtAct: put(today); break;
                        case cNote:
                            note.truncate(0);
                            for (const QString *part : {&wireParam(notes), &w.Remark, &contract.Remark, &c.Remark})
                                if (!part->isEmpty()) {
                                    if (!note.isEmpty())
                                        note += u' ';
                                    note += *part;
                                }
                            put(note);
                            break;
                        case cEmpty: put(QStringView()); break;
                        }
                    }
                } catch (...) {
                    bytes.truncate(lineStart);
                    throw;
                }
                files[i]->EndLine();
                ++R.Rows;
            }
        }
    }
    for (auto &f : files)
        if (f)
            f->Flush();
}

QList<QPair<QString, QString>> SormIPProtocols(TbuDBConnection *DB)
{
    QList<QPair<QString, QString>> list;
    Read(DB, [&] {
        for (auto r = DB->Select(QStringLiteral("select protocol, name from protocols where service_class = 'I' order by name"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Text(*r, 0), Text(*r, 1)});
    });
    return list;
}

qint64 TSormHistory::Begin(TbuDBConnection *DB, const TSormExportParams &Params, const QString &AppVersion,
                           const QString &Description)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant(qint64(0)), btOut);
    b.Add(QStringLiteral("ver"), QVariant(qint64(Params.Version)));
    b.Add(QStringLiteral("app"), AppVersion);
    b.Add(QStringLiteral("opt"), QVariant(Params.OptionBits()));
    b.Add(QStringLiteral("filter"), Params.Filter);
    b.Add(QStringLiteral("div"), Params.Divider.trimmed());
    b.Add(QStringLiteral("prot"), Params.Protocol.trimmed().left(1));
    b.Add(QStringLiteral("qty"), QVariant(qint64(Params.ByWires ? Params.WireIds.size() : Params.ClientIds.size())));
    b.Add(QStringLiteral("descr"), Description);
    DB->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                               ":id := bvx_sorm.begin_export(:ver, :app, :opt, :filter, :div, :prot, :qty, :descr); "
                               "commit; end;"),
                TbuDBQueryOptions(), &b);
    return b.GetByName(QStringLiteral("id"))->AsVariant().toLongLong();
}

void TSormHistory::Finish(TbuDBConnection *DB, qint64 Id, QChar State, const TSormExportResult &Result,
                          const QString &Message)
{
    QStringList files;
    for (const QString &f : Result.Files)
        files << QFileInfo(f).fileName();
    QString message = Message;
    if (Result.Skipped > 0)
        message = JoinNotEmpty({message, QStringLiteral("Пропущено ресурсов без договора: %1").arg(Result.Skipped)},
                               QStringLiteral("; "));
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant(Id));
    b.Add(QStringLiteral("state"), QString(State));
    b.Add(QStringLiteral("rows"), QVariant(Result.Rows));
    b.Add(QStringLiteral("files"), files.join(QStringLiteral(", ")));
    b.Add(QStringLiteral("msg"), message);
    DB->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                               "bvx_sorm.finish_export(:id, :state, :rows, :files, :msg); commit; end;"),
                TbuDBQueryOptions(), &b);
}

QList<TSormHistoryRow> TSormHistory::Rows(TbuDBConnection *DB)
{
    QList<TSormHistoryRow> list;
    Read(DB, [&] {
        for (auto r = DB->Select(QStringLiteral("select client_export_history_id, %1, %2, options, clients_qty, rows_qty, "
                                                "export_version, export_version_name, app_version, filter, divider, "
                                                "protocol, changer_name, state, state_name, files, message "
                                                "from client_export_history_view order by export_date, client_export_history_id")
                                     .arg(DtSql(QStringLiteral("export_date")), DtSql(QStringLiteral("finish_date"))),
                                 {}, QVariantList{});
             !r->Eof(); r->Next()) {
            TSormHistoryRow h;
            h.Id = Int(*r, 0);
            h.ExportDate = Dt(*r, 1);
            h.FinishDate = Dt(*r, 2);
            h.Options = Int(*r, 3);
            h.ClientsQty = Int(*r, 4);
            h.RowsQty = r->IsNull(5) ? -1 : Int(*r, 5);
            h.Version = int(Int(*r, 6));
            h.VersionName = Text(*r, 7);
            h.AppVersion = Text(*r, 8);
            h.Filter = Text(*r, 9);
            h.Divider = Text(*r, 10);
            h.Protocol = Text(*r, 11);
            h.ChangerName = Text(*r, 12);
            h.State = Text(*r, 13);
            h.StateName = Text(*r, 14);
            h.Files = Text(*r, 15);
            h.Message = Text(*r, 16);
            list << h;
        }
    });
    return list;
}
