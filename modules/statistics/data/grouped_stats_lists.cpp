// Grouped statistics: the lists beside the query (the drill-down's columns, the services selector's
// condition, the service classes, a number's code) and the search template's text.
#include "statistics/data/grouped_stats.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>

#include <stdexcept>

// The order is that of the select list in BuildDrillDown, which LoadDrillDown reads by position: a
// column added or moved here has to be added or moved there too. LoadDrillDown also looks some of
// them up by name (call_dt, wire, phone, call_type, value).
QList<TStatColumn> TGroupedStats::DrillDownColumns()
{
    return {{QStringLiteral("call_dt"), QStringLiteral("Дата/время"), TStatKind::DateTime},
            {QStringLiteral("call_id"), QStringLiteral("CALL-ID"), TStatKind::Integer},
            {QStringLiteral("source"), QStringLiteral("Источник"), TStatKind::Text},
            {QStringLiteral("wire"), QStringLiteral("Ресурс"), TStatKind::Text},
            {QStringLiteral("phone"), QStringLiteral("Набранный номер"), TStatKind::Text},
            {QStringLiteral("call_type"), QStringLiteral("Тип направления"), TStatKind::Text},
            {QStringLiteral("value"), QStringLiteral("Длительность"), TStatKind::Decimal},
            {QStringLiteral("cost"), QStringLiteral("Стоимость"), TStatKind::Decimal},
            {QStringLiteral("currency"), QStringLiteral("Валюта"), TStatKind::Text},
            {QStringLiteral("zone"), QStringLiteral("Зона"), TStatKind::Text},
            {QStringLiteral("phone_code"), QStringLiteral("Код направления"), TStatKind::Text},
            {QStringLiteral("service_id"), QStringLiteral("Услуга"), TStatKind::Integer}};
}

// Builds a condition on the alias st, which the selector's query has to provide. For the tariff
// plan with types A and B it reads: accounting type 'T' and (A found or B found). Another account
// type without call types gives an empty text, meaning no restriction.
QString TGroupedStats::ServicePickerCondition(TAccountType AType, const QStringList &ACallTypes)
{
    QStringList parts;
    if (AType == atTariffPlan)
        parts << QStringLiteral("st.accounting_type = 'T'");
    QStringList any;
    for (const QString &t : ACallTypes) {
        // The selector takes a condition as text: only a call type's own letter goes into it.
        const bool letter = t.size() == 1 && t.at(0).unicode() < 128 && t.at(0).isLetterOrNumber();
        // One bad type rejects the whole list. A quote, a non-ASCII letter, an empty text or a
        // longer one throws, so nothing can end the quoted literal below early.
        if (!letter)
            throw std::runtime_error(QStringLiteral("Тип направления с кодом %1 не найден.").arg(t).toStdString());
        any << QStringLiteral("strpos(coalesce(st.call_types, ''), '%1') > 0").arg(t);
    }
    // The brackets are needed because "and" binds tighter than "or": without them the accounting
    // type would restrict the first call type alone.
    if (!any.isEmpty())
        parts << u'(' + any.join(QStringLiteral(" or ")) + u')';
    return parts.join(QStringLiteral(" and "));
}

QList<TCallSearch::TChoice> TGroupedStats::ServiceClasses(TbuDBConnection *ADB)
{
    QList<TCallSearch::TChoice> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select service_class, name from service_classes order by name"), TbuDBQueryOptions(),
                    QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TCallSearch::TChoice{r->GetAsString(0), r->GetAsString(1)};
    return out;
}

// Asks the database for the code in force at its own current time, to the second. A blank number
// returns 0 without a query, and a null answer is 0 as well, so the caller can't tell the two
// apart.
qint64 TGroupedStats::FindPhoneCode(TbuDBConnection *ADB, const QString &ANumber, const QString &AServiceClass)
{
    const QString number = ANumber.trimmed();
    if (number.isEmpty())
        return 0;
    // An empty class goes in as NULL, not as an empty text.
    const QVariant v = ADB->Select(QStringLiteral("select bvx_zpc.find_phone_code(:1, :2, localtimestamp(0))"),
                                   QVariantList{number, AServiceClass.isEmpty() ? QVariant() : QVariant(AServiceClass)});
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// Writes one "Key=value" line per setting, which FromTemplate reads back; a key renamed here must
// be renamed there, in lower case. Call types are joined without a separator, since they are read
// back one character each: A and B become "CallTypes=AB".
QString TGroupedStats::TemplateText(const TGroupedParams &AParams)
{
    QStringList l;
    const auto dt = [](const QDateTime &D) { return D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    QStringList days, services;
    for (int d : AParams.Days)
        days << QString::number(d);
    for (qint64 s : AParams.ServiceIds)
        services << QString::number(s);
    l << QStringLiteral("AccountType=%1").arg(int(AParams.AccountType)) << QStringLiteral("Period.From=") + dt(AParams.PeriodFrom)
      << QStringLiteral("Period.To=") + dt(AParams.PeriodTo) << QStringLiteral("Days=") + days.join(u',')
      << QStringLiteral("ServiceClass=") + AParams.ServiceClass << QStringLiteral("CallTypes=") + AParams.CallTypes.join(QString())
      << QStringLiteral("Services=") + services.join(u',') << QStringLiteral("Groupby=") + AParams.GroupFields.join(u',');
    // The presence of Period2.From is itself the flag that restores DiffMode, so these lines must
    // stay out when the mode is off.
    if (AParams.DiffMode)
        l << QStringLiteral("Period2.From=") + dt(AParams.Period2From) << QStringLiteral("Period2.To=") + dt(AParams.Period2To);
    return l.join(u'\n');
}

// Lines may come in any order, and unknown keys are ignored. A bad day, service or group field
// throws, while a date that doesn't fit the format just becomes an invalid QDateTime.
TGroupedParams TGroupedStats::FromTemplate(const QString &AText)
{
    QHash<QString, QString> v;
    for (const QString &line : AText.split(u'\n')) {
        const int eq = line.indexOf(u'=');
        // The first = splits the line, so a value may contain more of them. Lines without a key
        // are skipped, and a repeated key keeps its last value.
        if (eq > 0)
            v.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    const auto dt = [](const QString &T) { return QDateTime::fromString(T, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    TGroupedParams p;
    // Any number but that of atAll means the tariff plan; a missing or malformed one counts as 0.
    p.AccountType = v.value(QStringLiteral("accounttype")).toInt() == atAll ? atAll : atTariffPlan;
    p.PeriodFrom = dt(v.value(QStringLiteral("period.from")));
    p.PeriodTo = dt(v.value(QStringLiteral("period.to")));
    for (const QString &d : v.value(QStringLiteral("days")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = d.trimmed().toInt(&ok);
        // Days run from 0 to 6; 7 is refused.
        if (!ok || n < 0 || n > 6)
            throw std::runtime_error(QStringLiteral("День с кодом %1 не найден.").arg(d.trimmed()).toStdString());
        p.Days << n;
    }
    p.ServiceClass = v.value(QStringLiteral("serviceclass"));
    for (const QChar c : v.value(QStringLiteral("calltypes")))
        p.CallTypes << QString(c);
    for (const QString &s : v.value(QStringLiteral("services")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = s.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("\"%1\" не является целым числом.").arg(s.trimmed()).toStdString());
        p.ServiceIds << id;
    }
    for (const QString &g : v.value(QStringLiteral("groupby")).split(u',', Qt::SkipEmptyParts)) {
        const TGroupField *f = Field(g.trimmed());
        if (!f)
            throw std::runtime_error(QStringLiteral("Поле группировки %1 не найдено.").arg(g.trimmed()).toStdString());
        // The catalogue's own spelling of the name is stored, not the template's.
        p.GroupFields = Check(p.GroupFields, f->Name);
    }
    p.DiffMode = v.contains(QStringLiteral("period2.from"));
    if (p.DiffMode) {
        p.Period2From = dt(v.value(QStringLiteral("period2.from")));
        p.Period2To = dt(v.value(QStringLiteral("period2.to")));
    }
    return p;
}
