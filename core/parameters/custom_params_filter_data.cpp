/*
 * Maps entity kinds to one-letter category types, places and images through one constant table,
 * reads the parameter tree rows from the database, and turns filter values into display texts and
 * back into lists. The kind lookups scan that table, so its order settles both the sort place of a
 * type and the order of letters in a set. The two list formats share one quoting scheme: Quoted
 * writes it and SplitQuoted reads it, so a change to one needs the matching change in the other.
 */
#include "parameters/custom_params_filter_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

struct TKindCategory
{
    TSelectClientEntity Entity;
    char CategoryType;
    int Image;
};

// In the order the kinds appear in the tree.
constexpr TKindCategory kKinds[] = {
    {TSelectClientEntity::sceClients, 'C', 458},      {TSelectClientEntity::sceClientContracts, 'T', 34},
    {TSelectClientEntity::sceServiceGroups, 'D', 170}, {TSelectClientEntity::sceServices, 'S', 199},
    {TSelectClientEntity::sceClientWires, 'W', 182},   {TSelectClientEntity::sceAccounts, 'a', 2},
};

// Keep leaves the quotes in the items (for a split that another split follows).
QStringList SplitQuoted(const QString &Text, QChar Delim, bool Keep = false)
{
    QStringList Out;
    QString Cur;
    bool InQuote = false;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (InQuote) {
            if (C == u'\'') {
                if (I + 1 < Text.size() && Text[I + 1] == u'\'') {
                    Cur += Keep ? QStringLiteral("''") : QStringLiteral("'");
                    ++I;
                } else {
                    InQuote = false;
                    if (Keep)
                        Cur += C;
                }
            } else {
                Cur += C;
            }
        } else if (C == u'\'') {
            InQuote = true;
            if (Keep)
                Cur += C;
        } else if (C == Delim) {
            Out << Cur;
            Cur.clear();
        } else {
            Cur += C;
        }
    }
    // The last item has no delimiter after it, so it is added here; empty text therefore gives one
    // empty item, not an empty list.
    Out << Cur;
    return Out;
}

// Plain ids stay unquoted. With "," in Delims, a,b becomes 'a,b' and d'x becomes 'd''x', while a:b
// is left alone.
QString Quoted(const QString &Item, QStringView Delims)
{
    bool Need = Item.contains(u'\'');
    for (QChar D : Delims)
        Need = Need || Item.contains(D);
    if (!Need)
        return Item;
    QString Q = Item;
    Q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + Q + u'\'';
}

} // namespace

QChar CategoryTypeOfEntity(TSelectClientEntity E)
{
    for (const TKindCategory &K : kKinds)
        if (K.Entity == E)
            return QChar(QLatin1Char(K.CategoryType));
    return QChar();
}

int CategoryTypeOrder(QChar CategoryType)
{
    for (int I = 0; I < int(std::size(kKinds)); ++I)
        if (CategoryType == QLatin1Char(kKinds[I].CategoryType))
            return I;
    // The first kind also has place 0, so the result alone does not tell an unknown type from it.
    return 0;
}

int CategoryTypeImage(QChar CategoryType)
{
    for (const TKindCategory &K : kKinds)
        if (CategoryType == QLatin1Char(K.CategoryType))
            return K.Image;
    return -1;
}

QString CategoryTypesOf(TSelectClientEntities Entities)
{
    QString Out;
    for (const TKindCategory &K : kKinds)
        if (HasEntity(Entities, K.Entity))
            Out += QLatin1Char(K.CategoryType);
    return Out;
}

std::vector<TClientEntityParamRow> LoadClientEntityParams(TbuDBConnection *Conn, const QString &CategoryTypes,
                                                          const QString &ServiceClasses)
{
    std::vector<TClientEntityParamRow> Out;
    auto R = Conn->Select(QStringLiteral("select id, parent_id, param_entity, category_type, name, value_type, "
                                         "value_type_code from client_entity_params(:1, :2)"),
                          {}, QVariantList{CategoryTypes, ServiceClasses});
    // Indexing an empty QString is not allowed, so an empty column becomes a null character.
    const auto Char = [](const QString &S) { return S.isEmpty() ? QChar() : S[0]; };
    while (!R->Eof()) {
        Out.push_back({R->GetAsString(0), R->GetAsString(1), Char(R->GetAsString(2)), Char(R->GetAsString(3)),
                       R->GetAsString(4), Char(R->GetAsString(5)), R->GetAsString(6)});
        R->Next();
    }
    return Out;
}

QString ListValueText(int Count, const QString &OneName)
{
    if (Count <= 0)
        return QStringLiteral("( все )");
    if (Count == 1)
        return OneName;
    // The Russian ending follows the last digits: 21 takes "ь" and 23 takes "и", but 11 to 14
    // (also 111 to 114) take "ей", like 5 or 20.
    const int Tens = Count % 100, Ones = Count % 10;
    const char *Ending = (Ones == 1 && Tens != 11)                          ? "ь"
                         : (Ones >= 2 && Ones <= 4 && (Tens < 12 || Tens > 14)) ? "и"
                                                                                : "ей";
    return QStringLiteral("( %1 запис%2 )").arg(Count).arg(QString::fromUtf8(Ending));
}

QString DateRangeText(const QString &Value)
{
    // Without a bar the whole text counts as the start date.
    const qsizetype Bar = Value.indexOf(u'|');
    const QString From = (Bar < 0 ? Value : Value.left(Bar)).trimmed();
    const QString To = Bar < 0 ? QString() : Value.mid(Bar + 1).trimmed();
    if (!From.isEmpty() && !To.isEmpty())
        return QStringLiteral("C ") + From + QStringLiteral(" по ") + To;
    if (!From.isEmpty())
        return QStringLiteral("C ") + From;
    if (!To.isEmpty())
        return QStringLiteral("До ") + To;
    return QString();
}

QStringList SplitListValue(const QString &Value)
{
    QStringList Out;
    // Empty items are dropped, so "5,,7" gives two ids and an empty value gives an empty list.
    for (const QString &S : SplitQuoted(Value, u','))
        if (!S.isEmpty())
            Out << S;
    return Out;
}

QString JoinListValue(const QStringList &Items)
{
    QStringList Q;
    for (const QString &S : Items)
        Q << Quoted(S, u",");
    return Q.join(u',');
}

QString CheckedParamsToText(const std::vector<TCheckedParam> &Params)
{
    QStringList Entries;
    // Both codes are quoted against ":" and ";", because the text is later split by each of them.
    for (const TCheckedParam &P : Params)
        Entries << QStringList{QString(P.CategoryType), QString(P.ValueType), Quoted(P.ValueTypeCode, u":;"),
                               Quoted(P.ParamCode, u":;")}
                       .join(u':');
    return Entries.join(u';');
}

QStringList CheckedParamCodes(const QString &Text)
{
    QStringList Out;
    // The split by ";" keeps the quotes so that a ":" inside a quoted code is still protected in
    // the second split, which removes them. Without Keep, the code 'x:y' would break into two
    // parts.
    for (const QString &Entry : SplitQuoted(Text, u';', true)) {
        const QStringList Parts = SplitQuoted(Entry, u':');
        if (Parts.size() >= 4 && !Parts[3].isEmpty())
            Out << Parts[3];
    }
    return Out;
}
