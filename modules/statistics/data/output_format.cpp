// Durations and volumes as shown (see the header).
#include "statistics/data/output_format.h"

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

QString FormatDuration(const QString &ASeconds, TDurationOutputFormat AFormat)
{
    qint64 s = 0, frac = 0;
    bool neg = false;
    if (ASeconds.trimmed().isEmpty() || !Whole(ASeconds, s, neg, frac))
        return ASeconds;
    QString out;
    switch (AFormat) {
    case dofSeconds: return ASeconds;
    case dofSecDiv60: out = Div(s * 100 + frac, 6000); break;
    case dofMinutes: out = QStringLiteral("%1:%2").arg(s / 60).arg(Two(s % 60)); break;
    case dofHours: out = QStringLiteral("%1:%2:%3").arg(s / 3600).arg(Two(s / 60 % 60)).arg(Two(s % 60)); break;
    }
    return neg ? u'-' + out : out;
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
    case vofKb: out = Div(b, 1024); break;
    case vofMb: out = Div(b, 1024 * 1024); break;
    case vofGb: out = Div(b, 1024 * 1024 * 1024); break;
    }
    return neg ? u'-' + out : out;
}
