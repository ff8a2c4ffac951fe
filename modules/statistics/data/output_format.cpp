// Durations and volumes as shown (see the header).
#include "statistics/data/output_format.h"

#include "base/db_connection.h"

#include <memory>

namespace {

// The whole part of a decimal text, and whether it is negative; false for no number.
bool Whole(const QString &AText, qint64 &AValue, bool &ANeg, qint64 &AFrac100)
{
    const QString t = AText.trimmed();
    ANeg = t.startsWith(u'-');
    const QString body = ANeg || t.startsWith(u'+') ? t.mid(1) : t;
    const int dot = body.indexOf(u'.');
    bool ok = false;
    AValue = (dot < 0 ? body : body.left(dot)).toLongLong(&ok);
    if (!ok && !(dot == 0))
        return false;
    if (dot == 0)
        AValue = 0;
    const QString frac = dot < 0 ? QString() : (body.mid(dot + 1) + QStringLiteral("00")).left(2);
    AFrac100 = frac.isEmpty() ? 0 : frac.toLongLong(&ok);
    return ok || frac.isEmpty();
}

QString Two(qint64 N) { return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0')); }

// N / D with two decimals, cut.
QString Div(qint64 N, qint64 D) { return QStringLiteral("%1.%2").arg(N / D).arg(Two((N % D) * 100 / D)); }

} // namespace

QString DefaultDurationText(TDurationOutputFormat AFormat)
{
    switch (AFormat) {
    case dofSeconds: return QStringLiteral("SS");
    case dofMinutes: return QStringLiteral("MM:SS");
    case dofHours: return QStringLiteral("HH:MM:SS");
    case dofSecDiv60: break;
    }
    return QString();
}

QString FormatDuration(const QString &ASeconds, TDurationOutputFormat AFormat, const QString &AText)
{
    qint64 s = 0, frac = 0;
    bool neg = false;
    if (ASeconds.trimmed().isEmpty() || !Whole(ASeconds, s, neg, frac))
        return ASeconds;
    QString out;
    if (AFormat == dofSecDiv60) {
        out = Div(s * 100 + frac, 6000);
    } else {
        const QString text = AText.isEmpty() ? DefaultDurationText(AFormat) : AText;
        const QString up = text.toUpper();
        const bool hours = up.contains(QStringLiteral("HH")), minutes = up.contains(QStringLiteral("MM"));
        const qint64 h = s / 3600, m = hours ? s / 60 % 60 : s / 60, sec = (hours || minutes) ? s % 60 : s;
        for (int i = 0; i < text.size();) {
            const QString two = up.mid(i, 2);
            if (two == u"HH") {
                out += QString::number(h);
            } else if (two == u"MM") {
                out += hours ? Two(m) : QString::number(m);
            } else if (two == u"SS") {
                out += (hours || minutes) ? Two(sec) : QString::number(sec);
            } else {
                out += text[i++];
                continue;
            }
            i += 2;
        }
        if (AFormat == dofSeconds && frac != 0 && !hours && !minutes && text == DefaultDurationText(dofSeconds))
            return ASeconds;
    }
    return neg ? u'-' + out : out;
}

namespace {
qint64 GVolumeCoeff = 1024;
} // namespace

qint64 VolumeCoeff() { return GVolumeCoeff; }

// The cube of a coefficient, times 100 for the fraction, stays within 64 bits up to 100000.
void SetVolumeCoeff(qint64 ACoeff) { GVolumeCoeff = ACoeff < 1 || ACoeff > 100000 ? 1024 : ACoeff; }

qint64 VolumeCoeffOf(bool AHasM, const QString &ACoeff, const QString &AParam)
{
    qint64 v = 0;
    if (AHasM) {
        // The whole part, cut toward zero; no number counts as 0.
        QString t = ACoeff.trimmed();
        if (const int dot = t.indexOf(u'.'); dot >= 0)
            t.truncate(dot);
        v = t.toLongLong();
    } else {
        v = AParam.trimmed().toLongLong();
    }
    return v < 1 ? 1024 : v;
}

qint64 ReadVolumeCoeff(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select case when exists (select 1 from value_types where value_type = 'M') then 1 else 0 end,"
                       " (select cast(base_conv_coeff as text) from value_types where value_type = 'M'),"
                       " get_global_param('use_bytes_in_kbytes')"),
        TbuDBQueryOptions(), QVariantList());
    if (r->Eof())
        return 1024;
    return VolumeCoeffOf(r->GetAsInteger(0) == 1, r->GetAsString(1), r->GetAsString(2));
}

QString FormatVolume(const QString &ABytes, TVolumeOutputFormat AFormat)
{
    qint64 b = 0, frac = 0;
    bool neg = false;
    if (ABytes.trimmed().isEmpty() || !Whole(ABytes, b, neg, frac))
        return ABytes;
    QString out;
    switch (AFormat) {
    case vofBt: return ABytes;
    case vofKb: out = Div(b, GVolumeCoeff); break;
    case vofMb: out = Div(b, GVolumeCoeff * GVolumeCoeff); break;
    case vofGb: out = Div(b, GVolumeCoeff * GVolumeCoeff * GVolumeCoeff); break;
    }
    return neg ? u'-' + out : out;
}

bool DurationCell(const QString &ASeconds, TDurationOutputFormat AFormat, const QString &AText, double &AValue,
                  QString &ANumFormat)
{
    qint64 s = 0, frac = 0;
    bool neg = false;
    if (ASeconds.trimmed().isEmpty() || !Whole(ASeconds, s, neg, frac))
        return false;
    bool ok = false;
    if (AFormat == dofSecDiv60) {
        AValue = Div(s * 100 + frac, 6000).toDouble(&ok);
        AValue = neg ? -AValue : AValue;
        ANumFormat = QStringLiteral("0.00");
        return ok;
    }
    const QString text = AText.isEmpty() ? DefaultDurationText(AFormat) : AText;
    const QString up = text.toUpper();
    const bool hours = up.contains(QStringLiteral("HH")), minutes = up.contains(QStringLiteral("MM")),
               seconds = up.contains(QStringLiteral("SS"));
    if (AFormat == dofSeconds && !hours && !minutes && text == DefaultDurationText(dofSeconds)) {
        // Plain seconds, the fraction kept.
        AValue = ASeconds.trimmed().toDouble(&ok);
        ANumFormat = QStringLiteral("General");
        return ok;
    }
    // A time value: the sheet's calendar has no negative times.
    if (neg || !(hours || minutes || seconds))
        return false;
    QString f;
    for (int i = 0; i < text.size();) {
        const QString two = up.mid(i, 2);
        if (two == u"HH") {
            f += QStringLiteral("[h]");
        } else if (two == u"MM") {
            f += hours ? QStringLiteral("mm") : QStringLiteral("[m]");
        } else if (two == u"SS") {
            f += (hours || minutes) ? QStringLiteral("ss") : QStringLiteral("[s]");
        } else {
            const QChar ch = text[i++];
            f += ch == u'"' ? QStringLiteral("\\\"") : QStringLiteral("\\") + ch;
            continue;
        }
        i += 2;
    }
    AValue = double(s) / 86400.0;
    ANumFormat = f;
    return true;
}

bool VolumeCell(const QString &ABytes, TVolumeOutputFormat AFormat, double &AValue, QString &ANumFormat)
{
    bool ok = false;
    AValue = FormatVolume(ABytes, AFormat).toDouble(&ok);
    ANumFormat = AFormat == vofBt ? QStringLiteral("General") : QStringLiteral("0.00");
    return ok && !ABytes.trimmed().isEmpty();
}
