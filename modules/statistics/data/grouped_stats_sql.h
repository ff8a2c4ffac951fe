#pragma once
// What the grouped statistics' files share: how a group field and a sum turn into SQL, the
// binds, and the period's conditions. Inside the module's data only.

#include "statistics/data/grouped_stats.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace GroupedSql {

struct TShown
{
    QString Name, Caption, Expr;
    QString Hint = QString();
    bool Hidden = false; // offered, but not shown until the user adds it
};

// How a field turns into SQL: its key per account type (empty: not offered there), the inner
// joins the key needs, the names shown beside it and the outer joins they need.
struct TFieldSql
{
    QString Key[2];
    QStringList Needs[2];
    QList<TShown> Shown;
    QString OuterJoin;
    bool ShowKey = false;
};

struct TCatalogue
{
    QList<TGroupField> Fields;
    QHash<QString, TFieldSql> Sql;
};

const TCatalogue &Catalogue();

struct TSum
{
    QString Name, Caption, Expr, Outer; // Outer: computed over the group's sums (empty: the sum itself)
    TStatKind Kind;
    QChar Format = QChar();             // 'D' a duration, 'V' a volume, shown by the program's formats
    bool Vat = false;                   // Expr is the amount whose sum with VAT is shown
    QString Hint = QString();
};

// The sums with the header hints that say how the computed ones are worked out.
QList<TSum> Sums(TAccountType A, const QString &AClass);

class Binder
{
public:
    QString Add(const QVariant &AValue)
    {
        Binds << AValue;
        return QLatin1Char(':') + QString::number(Binds.size());
    }
    QVariantList Binds;
};

inline QString DtText(const QDateTime &ADt) { return ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// An array literal; a null item stays NULL, every other item is quoted.
QString ArrayLiteral(const QVariantList &AItems);
QString MainAlias(TAccountType A);
QString DateColumn(TAccountType A);
// The grouped fields of the parameters in catalogue order, the currency last but before a unit.
QList<const TGroupField *> Grouped(const TGroupedParams &P);
// The conditions of a period and of the filters, with the joins they need added to ANeeds.
QStringList Conditions(const TGroupedParams &P, const QDateTime &AFrom, const QDateTime &ATo, Binder &B,
                       QStringList &ANeeds);
QString InnerJoins(TAccountType A, const QStringList &ANeeds);
// A grouped unit's value as the result holds it, back to its start.
QDateTime ParseUnit(TTimeUnit U, const QString &AText);

} // namespace GroupedSql
