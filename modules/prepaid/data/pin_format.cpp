// PIN card numbers and the generation report (see the header).
#include "prepaid/data/pin_format.h"

#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// Fits card numbers into a display mask, then lays out and stores the text report of a generation
// run. BuildPinGenReport passes each card's number through DisplayPINCardNumber, which falls back
// to the plain number when FormatPINCardNumber refuses it. The finished lines go unchanged to
// SavePinGenReport, which picks a free name and encodes them.
bool FormatPINCardNumber(const QString &ANumber, const QString &APrefix, const QString &ASuffix, const QString &AMask,
                         QString &ARes)
{
    ARes = AMask;
    if (AMask.isEmpty()) {
        ARes = ANumber;
        return true;
    }
    // The prefix takes its places first, as the second pass fills every '#' left. Mask "##-####"
    // with prefix "7", number "123" and suffix "4" becomes "7#-####" and then "70-1234".
    int p = 0;
    for (int i = 0; i < ARes.size() && p < APrefix.size(); ++i)
        if (ARes[i] == u'#')
            ARes[i] = APrefix[p++];
    const QString source = ANumber + ASuffix;
    int s = source.size();
    for (int i = ARes.size() - 1; i >= 0; --i)
        if (ARes[i] == u'#')
            ARes[i] = s > 0 ? source[--s] : QChar(u'0');
    // Characters left over on either side mean the mask is too short: "###" with prefix "12" and
    // number "34" has room for the 4 only, so the result is cleared.
    if (s > 0 || p < APrefix.size()) {
        ARes.clear();
        return false;
    }
    return true;
}

QString DisplayPINCardNumber(const QString &AName, const QString &AMask)
{
    QString r;
    return FormatPINCardNumber(AName, QString(), QString(), AMask, r) ? r : AName;
}

QStringList BuildPinGenReport(const TPinGenRun &ARun, const QList<TPinCardLine> &ACards)
{
    const QString rule = QString(30, u'-');
    // Two spaces, 20 characters, four spaces, 20 characters: the card lines below use the same
    // widths.
    const QString cardsRule = QStringLiteral("  ") + QString(20, u'-') + QStringLiteral("    ") + QString(20, u'-');
    QStringList l;
    l << u"ОТЧЕТ ГЕНЕРАЦИИ КАРТ от "_qs + ARun.GenDt << QString() << u"Параметры карт"_qs << rule;
    const QList<QPair<QString, QString>> params = {
        {u"Тип ресурса"_qs, ARun.WireType},
        {u"Начальное состояние"_qs, ARun.State},
        {u"Начальный номер генерации"_qs, ARun.StartWireName},
        {u"Кол-во PIN-карт генерации"_qs, ARun.WireQty},
        {u"Длина PIN-кода при генерации"_qs, ARun.PinLength},
        {u"Режим генераци счета"_qs, ARun.ModeAccount},
        {u"Формат отображения номера"_qs, ARun.CardNumberFmt},
        {u"Номинал"_qs, ARun.NominalName},
        {u"Валюта"_qs, ARun.Currency},
        {u"Кол-во денег на счет"_qs, ARun.QtyUnits},
        {u"Период"_qs, ARun.ExpiredPeriod},
        {u"Количество периодов"_qs, ARun.ExpiredQty},
        {u"Комментарий"_qs, ARun.Note},
    };
    // Padding to 29 puts the colons in one column; a longer caption would be kept whole and push
    // its colon right.
    for (const auto &p : params)
        l << p.first.leftJustified(29, u' ') + u':' + p.second;
    l << rule << QString() << u"  # карты                 PIN-код"_qs << cardsRule;
    for (const TPinCardLine &c : ACards)
        l << QStringLiteral("  ") + DisplayPINCardNumber(c.Name, ARun.CardNumberFmt).rightJustified(20, u' ')
                 + QStringLiteral("    ") + c.PinCode;
    l << cardsRule;
    return l;
}

QString SavePinGenReport(const QString &AFolder, const QDate &ADay, const QStringList &ALines)
{
    QDir dir(AFolder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw EbvxException(u"Не удалось создать папку %1"_qs.arg(AFolder));
    const QString base = u"gen"_qs + ADay.toString(QStringLiteral("yyMMdd"));
    QString path = dir.filePath(base + u".log"_qs);
    // For 5 March 2024 the names tried are gen240305.log, gen240305_1.log, gen240305_2.log and so
    // on.
    for (int n = 1; QFile::exists(path); ++n)
        path = dir.filePath(u"%1_%2.log"_qs.arg(base).arg(n));
    QFile f(path);
    // NewOnly: a file that appeared meanwhile is not overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EbvxException(u"Не удалось записать файл %1"_qs.arg(path));
    // Set before the first byte is written, because the report lines carry PIN codes.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &line : ALines) {
        const QString text = line + u"\r\n"_qs;
        // Each 16-bit unit goes out low byte first, so U+2116 is written as 16 21. A character
        // outside the basic plane is already two units and needs no special case.
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            bytes.append(char(u & 0xFF));
            bytes.append(char(u >> 8));
        }
    }
    // The write may only reach QFile's buffer, so the flush is needed to notice a full disk.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EbvxException(u"Не удалось записать файл %1"_qs.arg(path));
    return path;
}

// Only builds the path; the folder itself is made by mkpath in SavePinGenReport.
QString PinGenReportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/Logs"_qs;
}
