/*
 * Holds the fixed table of entity kinds and the search settings' helpers, and passes the building
 * of the search SQL on to functions registered from outside. SetTarget derives the visible kinds
 * from the chosen one, and MakeEntityParamCondition turns typed text into a condition's values.
 * PrepareSearch and PrepareChecked then call the registered statements and raise an error when
 * these are not set. The table's row order is shared knowledge: lookups, letters and bit masks all
 * depend on it.
 */
#include "session/entity_selector_query.h"

#include "ground/exceptions.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <utility>

namespace {

// The rows must follow the order of TSelectClientEntity, since EntityInfo uses the enumerator as
// the index. The fifth value is the row of the kind above, -1 for the top one.
const TSelectClientEntityInfo kKinds[kSelectClientEntityCount] = {
    {"sceClientGroups", "Группы клиентов", "групп клиентов", 'G', -1, "", 0},
    {"sceClients", "Клиенты", "клиентов", 'C', 0, "client_type_id", 'C'},
    {"sceClientContracts", "Договоры", "договоров", 'c', 1, "contract_type_id", 'T'},
    {"sceServiceGroups", "Группы услуг", "групп услуг", 'g', 2, "service_group_type_id", 'D'},
    {"sceServices", "Услуги", "услуг", 's', 3, "service_type_id", 'S'},
    {"sceClientWires", "Ресурсы", "ресурсов", 'w', 3, "wire_type", 'W'},
    {"sceAccounts", "Бал. счета", "бал. счетов", 'A', 1, "account_type", 'a'},
};

using E = TSelectClientEntity;

TEntitySelectorStatements &Statements()
{
    static TEntitySelectorStatements S;
    return S;
}

} // namespace

const TSelectClientEntityInfo &EntityInfo(TSelectClientEntity E)
{
    return kKinds[int(E)];
}

const TSelectClientEntityInfo &EntityInfo(int E)
{
    // A number out of range gives the nearest end of the table instead of reading past it: -1
    // gives the first row.
    return kKinds[std::clamp(E, 0, kSelectClientEntityCount - 1)];
}

QString EntityLetters()
{
    // One letter per row of kKinds, in the same order; a change to the table has to be repeated
    // here.
    return QStringLiteral("GCcgswA");
}

// Bit n stands for row n of kKinds; a mask holds the target and the kinds above it. For
// sceClientWires that is 32 + 8 + 4 + 2 + 1 = 47, which leaves out sceServices (16), and for
// sceAccounts 64 + 2 + 1 = 67.
TSelectClientEntities VisibleEntitiesFor(TSelectClientEntity ATarget)
{
    switch (ATarget) {
    case E::sceClientGroups: return 1;
    case E::sceClients: return 3;
    case E::sceClientContracts: return 7;
    case E::sceServiceGroups: return 15;
    case E::sceServices: return 31;
    case E::sceClientWires: return 47;
    case E::sceAccounts: return 67;
    }
    return 0;
}

void TEntitySelectorQuery::SetTarget(TSelectClientEntity ATarget)
{
    ClientEntity = ATarget;
    VisibleEntities = VisibleEntitiesFor(ATarget);
    NameFilterEntity = ATarget;
}

bool TEntitySelectorQuery::GroupFilterUsed() const
{
    return !CheckedGroups.empty() || !ExcludedGroups.empty();
}

bool TEntitySelectorQuery::ClassifierFilterUsed() const
{
    return !CheckedClassifiers.empty() || !ExcludedClassifiers.empty();
}

int EntityKindOfParamCategory(QChar Category)
{
    for (int K = 0; K < kSelectClientEntityCount; ++K)
        if (kKinds[K].ParamCategory && QChar(QLatin1Char(kKinds[K].ParamCategory)) == Category)
            return K;
    return -1;
}

bool MakeEntityParamCondition(QChar Category, QChar ValueType, const QString &ParamId, const QString &Value,
                              const QStringList &ListNames, const QString &ADateFormat, TEntityParamCondition &Out)
{
    // Out is reset first, so after a false result no values of an earlier call remain in it.
    Out = TEntityParamCondition{Category, ValueType, ParamId, {}};
    if (Value.isEmpty() || EntityKindOfParamCategory(Category) < 0)
        return false;
    if (ValueType == u'D') {
        // A date value is "from|to", and either end may be left open. With the format dd.MM.yyyy,
        // "01.02.2024|" gives {"2024-02-01", ""}; text without a bar is the start alone. An
        // unreadable date counts as open, and two open ends give no condition.
        const qsizetype Bar = Value.indexOf(u'|');
        const QString From = (Bar < 0 ? Value : Value.left(Bar)).trimmed();
        const QString To = Bar < 0 ? QString() : Value.mid(Bar + 1).trimmed();
        const auto Iso = [&](const QString &T) {
            // A format with a time part may not parse as a plain date, so the text is tried as a
            // date and time and the time is dropped.
            QDate D = QDate::fromString(T, ADateFormat);
            if (!D.isValid())
                D = QDateTime::fromString(T, ADateFormat).date();
            return D.isValid() ? D.toString(Qt::ISODate) : QString();
        };
        Out.Values = {Iso(From), Iso(To)};
        return !Out.Values[0].isEmpty() || !Out.Values[1].isEmpty();
    }
    // List types take their values from ListNames, in order and without duplicates; Value just has
    // to be non-empty.
    if (ValueType == u'L' || ValueType == u'U') {
        for (const QString &N : ListNames)
            if (!Out.Values.contains(N))
                Out.Values << N;
        return !Out.Values.isEmpty();
    }
    Out.Values = {Value};
    return true;
}

QString TEntitySelectorQuery::PrepareSearch(TbuDBConnection *Conn) const
{
    if (!Statements().PrepareSearch)
        throw EbvxException(EntitySelectorUnavailableText());
    return Statements().PrepareSearch(*this, Conn);
}

QString TEntitySelectorQuery::PrepareChecked(TbuDBConnection *Conn) const
{
    // Nothing checked gives an empty text before the registration is looked at, so this case works
    // without registered statements.
    if (CheckedIDs.empty())
        return QString();
    if (!Statements().PrepareChecked)
        throw EbvxException(EntitySelectorUnavailableText());
    return Statements().PrepareChecked(*this, Conn);
}

void SetEntitySelectorStatements(TEntitySelectorStatements AStatements)
{
    Statements() = std::move(AStatements);
}

bool EntitySelectorAvailable()
{
    // Both functions are required, so a half-filled registration counts as unavailable.
    return Statements().PrepareSearch && Statements().PrepareChecked;
}

QString EntitySelectorUnavailableText()
{
    return QStringLiteral("Поиск клиентов и их объектов в этой программе недоступен.");
}
