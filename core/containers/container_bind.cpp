// Conditions a screen adds to a container's select, each value travelling as a bind variable.

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/search_masks.h"

namespace {

// "o.CLIENT_ID" becomes "o_CLIENT_ID", because a dot cannot be part of a bind name.
QString BindNameOf(const TbuField *AField)
{
    QString name = AField->RefName();
    name.replace(u'.', u'_');
    return name;
}

bool Nullable(const TbuField *AField) { return AField->HasOption(ffuNullable); }

} // namespace

// Condition texts built earlier still refer to the dropped variables, so they have to be built
// again after this.
void TbuDataContainer::ClearBindVars()
{
    BindVariables()->Clear();
}

// The other BindValue overloads end here, having filled in the column's SQL name and, if not
// given, the bind name.
QString TbuDataContainer::BindValue(const QString &AFieldName, TbuBindCompareOperation ACompareOperation,
                                    const QString &ABindName, const QVariant &AValue)
{
    return BindVariables()->BindValue(AFieldName, ACompareOperation, ABindName, AValue);
}

QString TbuDataContainer::BindValue(TbuField *AField, TbuBindCompareOperation ACompareOperation,
                                    const QString &ABindName, const QVariant &AValue)
{
    return BindValue(AField->SQLName(), ACompareOperation, ABindName, AValue);
}

QString TbuDataContainer::BindValue(TbuField *AField, TbuBindCompareOperation ACompareOperation, const QVariant &AValue)
{
    return BindValue(AField, ACompareOperation, BindNameOf(AField), AValue);
}

// An invalid QVariant means "no condition" and gives an empty text. It is tested before null,
// which is a condition of its own.
QString TbuDataContainer::BindEqual(TbuField *AField, const QVariant &AValue)
{
    if (!AValue.isValid())
        return QString();
    // In SQL "= null" is never true, so null needs its own form and takes no bind variable.
    if (VarIsNull(AValue))
        return AField->SQLName() + QLatin1String(" is null");
    return BindValue(AField, bcoEq, AValue);
}

// One column between two dates: a field DT binds DT1 and DT2, so the two limits do not share a
// variable.
QString TbuDataContainer::BindBetween(TbuField *AField, TDateTime ADateFrom, TDateTime ADateTo)
{
    const QString name = BindNameOf(AField);
    return BindVariables()->BindBetween(AField->SQLName(), Nullable(AField), name + u'1', ADateFrom, name + u'2',
                                        ADateTo);
}

// The reverse case, one date against two columns. BEG and FIN give the single bind name BEGFIN.
QString TbuDataContainer::BindBetween(TDateTime ADate, TbuField *ABegDt, TbuField *AEndDt)
{
    return BindVariables()->BindBetween(BindNameOf(ABegDt) + BindNameOf(AEndDt), ADate, ABegDt->SQLName(),
                                        Nullable(ABegDt), AEndDt->SQLName(), Nullable(AEndDt));
}

QString TbuDataContainer::BindIntersection(TbuField *ABegDt, TbuField *AEndDt, TDateTime ADateFrom, TDateTime ADateTo)
{
    return BindVariables()->BindIntersection(ABegDt->SQLName(), Nullable(ABegDt), AEndDt->SQLName(), Nullable(AEndDt),
                                             BindNameOf(ABegDt), ADateFrom, BindNameOf(AEndDt), ADateTo);
}

QString TbuDataContainer::BindSearchMask(TbuField *AField, const QString &ASearchMask)
{
    return BindSearchMask(QList<TbuField *>{AField}, ASearchMask);
}

// A backslash at the end of the mask asks for a strict match; case is ignored by uppercasing.
QString TbuDataContainer::BindSearchMask(const QList<TbuField *> &AFields, const QString &ASearchMask)
{
    return BindSearchMask(AFields, ASearchMask, true, ASearchMask.endsWith(u'\\'));
}

QString TbuDataContainer::BindSearchMask(TbuField *AField, const QString &ASearchMask, bool AToUpper, bool AStrictMask)
{
    return BindSearchMask(QList<TbuField *>{AField}, ASearchMask, AToUpper, AStrictMask);
}

QString TbuDataContainer::BindSearchMask(const QList<TbuField *> &AFields, const QString &ASearchMask, bool AToUpper,
                                         bool AStrictMask)
{
    // Returns before a variable is added, so an empty mask leaves no trace in the select.
    if (ASearchMask.isEmpty())
        return QString();
    TbuBindVariables *vars = BindVariables();
    QString bindName = QStringLiteral("search");
    // Several masks can stand in one select: the names run "search", "search1", "search2".
    for (int n = 1; vars->IndexOf(bindName) >= 0; ++n)
        bindName = QStringLiteral("search") + QString::number(n);
    // One variable serves all the fields. Character 1 is the escape character here and must stay
    // the same as the chr(1) in the condition text below. AToUpper likewise has to reach both the
    // mask and the columns.
    vars->Add(ftuString, bindName, btIn)
        ->SetAsString(PrepareLikeMask(ASearchMask, AToUpper, AStrictMask, u'\\', QChar(1)));
    QStringList parts;
    for (TbuField *field : AFields) {
        const QString name = AToUpper ? QStringLiteral("upper(") + field->SQLName() + u')' : field->SQLName();
        parts.append(FormatLikeEscape(name, u':' + bindName, QStringLiteral("chr(1)")));
    }
    QString text = parts.join(QLatin1String(" or "));
    // The parentheses keep the "or" parts together when the caller joins the text to others with
    // "and".
    if (AFields.size() > 1)
        text = u'(' + text + u')';
    return text;
}
