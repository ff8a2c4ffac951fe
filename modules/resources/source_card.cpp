// The usage-record source card: page rules, save, IP pool tree.
#include "resources/source_card.h"

#include "ground/exceptions.h"

#include <QFile>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>

bool ParseIPv4(const QString &AText, quint32 &AValue)
{
    const QStringList parts = AText.trimmed().split(u'.');
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        if (!ok || p.isEmpty() || n > 255)
            return false;
        v = (v << 8) | n;
    }
    AValue = v;
    return true;
}

QString IPv4Text(quint32 AValue)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AValue >> 24)
        .arg((AValue >> 16) & 0xFF)
        .arg((AValue >> 8) & 0xFF)
        .arg(AValue & 0xFF);
}

QString IPNetText(quint32 AIp, quint32 AMask)
{
    // From all bits set, one zero comes in from the right at each step until the mask is met.
    quint32 v = 0xFFFFFFFFu;
    int len = 32;
    while (v != AMask) {
        if (v < AMask || len <= 0)
            return IPv4Text(AIp) + u'/' + IPv4Text(AMask);
        v <<= 1;
        --len;
    }
    return IPv4Text(AIp) + u'/' + QString::number(len);
}

namespace {

// P holds R's network; one network over the same address is the parent when its mask is shorter
// (compared as signed, so that 0.0.0.0/0 is no parent of a network at 0.0.0.0).
bool IsParent(const TIPPoolNode &P, const TIPPoolNode &R)
{
    if ((P.MaskValue & R.Ip) != P.Ip)
        return false;
    return R.Ip != P.Ip || qint32(P.MaskValue) < qint32(R.MaskValue);
}

} // namespace

std::vector<int> ComputeIPPoolTree(std::vector<TIPPoolNode> &APools, bool AUseSubnetIp)
{
    std::vector<int> order;
    for (int i = 0; i < int(APools.size()); ++i) {
        TIPPoolNode &p = APools[i];
        p.Pid = 0;
        p.Ip = p.MaskValue = 0;
        p.Net.clear();
        quint32 ip = 0, mask = 0;
        if (!ParseIPv4(AUseSubnetIp ? p.SubnetIp : p.RouterIp, ip) || !ParseIPv4(p.Mask, mask))
            continue;
        p.Ip = ip & mask;
        p.MaskValue = mask;
        p.Net = IPNetText(p.Ip, p.MaskValue);
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return APools[a].Ip != APools[b].Ip ? APools[a].Ip < APools[b].Ip : APools[a].MaskValue < APools[b].MaskValue;
    });
    auto byId = [&](qint64 Id) -> int {
        for (int i : order)
            if (APools[i].Id == Id)
                return i;
        return -1;
    };
    int candidate = -1;
    for (int i : order) {
        TIPPoolNode &r = APools[i];
        int c = candidate;
        // Up the candidate's parents; the walk ends at a pool without parent, or at a repeat.
        int steps = 0;
        while (c >= 0 && !IsParent(APools[c], r) && steps++ <= int(order.size()))
            c = APools[c].Pid ? byId(APools[c].Pid) : -1;
        if (c >= 0 && steps > int(order.size()))
            c = -1;
        r.Pid = c >= 0 ? APools[c].Id : 0;
        candidate = i;
    }
    return order;
}

bool SourceIPPoolsPageVisible(bool AInserting, bool AContainerInUse, const QString &AServiceClass,
                              const QString &AProtocol)
{
    return !AInserting && AContainerInUse && AServiceClass == QLatin1String("I")
           && (AProtocol == QLatin1String("N") || AProtocol == QLatin1String("O") || AProtocol == QLatin1String("S"));
}

QString ReadTemplateFile(const QString &APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(APath, f.errorString()));
    const QByteArray data = f.readAll();
    QString text;
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data);
        bom && (data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))) {
        QStringDecoder decode(*bom, QStringDecoder::Flag::ConvertInitialBom);
        text = decode(data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = QString::fromLocal8Bit(data);
    }
    // Read as lines and joined again: the line ends of any system become one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void WriteTemplateFile(const QString &APath, const QString &AText)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    QStringEncoder encode(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(AText);
    if (f.write(bytes) != bytes.size())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
}
