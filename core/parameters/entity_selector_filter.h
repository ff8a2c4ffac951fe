#pragma once
// The entity selector's filter as a text ("key=value" lines joined by CR LF), read back with
// tolerance of ids that no longer exist, and the named filters that each selector place keeps in
// the table saved_filters.

#include "session/entity_selector_query.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TbuDBConnection;

// What the selector offers when a text is read back; an unset lookup means that filter does
// not exist in the selector (its key is then ignored).
struct TSelectorFilterOffer
{
    std::function<bool(int)> NameKindOffered;
    std::function<bool(qint64)> GroupOffered;
    std::function<bool(qint64)> ClassifierExists;
    std::function<bool(QChar)> ServiceClassExists;
    // The type id of a token in the type id field's own type; invalid when not offered.
    std::function<QVariant(const QString &)> FindType;
    std::function<bool(qint64)> CompanyExists;
    QString TypeGenitive;
};

// The texts of the messages (localisable by the selector).
struct TSelectorFilterTexts
{
    QString ObjectForSearchByNameNotFound = QStringLiteral("Не найден объект для поиска по имени;");
    QString ClientGroupsNotFound = QStringLiteral("Не найдены группы клиентов с id: (%s);");
    QString ClassifierElementsNotFound = QStringLiteral("Не найдены элементы классификатора с id: (%s);");
    QString SrvClassesNotFound = QStringLiteral("Не найдены классы услуг: (%s);");
    QString TypesNotFound = QStringLiteral("Не найдены типы %s с id: (%s);");
    QString FilialsNotFound = QStringLiteral("Не найдены филиалы с id: (%s);");
};

// The filter of Q as text. The service-class, type and company keys are written only when the
// selector has that filter.
QString EntityFilterToText(const TEntitySelectorQuery &Q, bool HasServiceClassFilter, bool HasTypeFilter,
                           bool HasCompanyFilter);
// Clears the filter of Q, then applies Text; returns the messages of what could not be applied
// (empty when everything was), joined with CR LF. A checked group or classifier element that
// no longer exists stays checked by its id and so matches nothing.
QString ApplyEntityFilterText(TEntitySelectorQuery &Q, const QString &Text, const TSelectorFilterOffer &Offer,
                              const TSelectorFilterTexts &Texts = {});
// Empties the name text and the group, classifier, service-class, type and company choices.
void ClearEntityFilter(TEntitySelectorQuery &Q);

struct TSavedFilter
{
    qint64 Id = 0;
    QString Name, Filter;
};

// The saved filters of one selector place.
class TSelectorSavedFilters
{
public:
    TSelectorSavedFilters(TbuDBConnection *AConnection, const QString &AFrameId);

    static int FrameIdLength() { return 256; }
    QString FrameId() const { return FFrameId; }
    void Reload();
    const std::vector<TSavedFilter> &Items() const { return FItems; }
    const TSavedFilter *Find(const QString &AName) const;
    // "Фильтр", else "Фильтр1", "Фильтр2"... the first not yet used here.
    QString ProposedName() const;
    // Inserts, or replaces the filter of that name, in a transaction of its own (the session's
    // open work stays as it is); a failure passes on.
    qint64 Save(const QString &AName, const QString &AFilter);
    void Delete(qint64 AId);

private:
    TbuDBConnection *FConnection;
    QString FFrameId;
    std::vector<TSavedFilter> FItems;
};
