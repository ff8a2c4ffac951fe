/*
 * Turns an entity selector's query into key=value lines and back, and stores such texts by name in
 * the saved_filters table. Writing puts excluded ids beside the checked ones with a minus sign;
 * reading separates them again by asking the offer's lookups what still exists. Reading starts
 * from a cleared query and gathers messages instead of failing on a stale value. The saved-filter
 * class takes the text as it is, without parsing it, and reloads its list in memory after a save
 * or delete.
 */
#include "parameters/entity_selector_filter.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Checked ids come first and excluded ones follow with a minus: {3, 8} and {5} give 3,8,-5.
// ApplyEntityFilterText relies on that sign to tell the two lists apart.
QString Ids(const std::vector<qint64> &A, const std::vector<qint64> &Negated = {})
{
    QStringList L;
    for (qint64 I : A)
        L << QString::number(I);
    for (qint64 I : Negated)
        L << QStringLiteral("-") + QString::number(I);
    return L.join(u',');
}

// Parts are trimmed and empty ones dropped, so "3, ,8" yields 3 and 8, and an absent key yields no
// tokens.
QStringList Tokens(const QString &V)
{
    QStringList Out;
    for (const QString &T : V.split(u','))
        if (!T.trimmed().isEmpty())
            Out << T.trimmed();
    return Out;
}

// Zero is the result for text that is not a number or overflows 64 bits; the lookups below are not
// asked about it.
qint64 ToId(const QString &T)
{
    bool Ok = false;
    const qint64 V = T.toLongLong(&Ok);
    return Ok ? V : 0;
}

// Each argument replaces the first %s still present, so Args must follow the order in the text:
// TypesNotFound needs the genitive before the ids. Arguments left over when a text has fewer
// placeholders are dropped.
QString Fill(QString Format, const QStringList &Args)
{
    for (const QString &A : Args) {
        const int P = Format.indexOf(QStringLiteral("%s"));
        if (P < 0)
            break;
        Format.replace(P, 2, A);
    }
    return Format;
}

} // namespace

// NameFilterEntity is left alone, so the kind that the name is matched against survives a reset.
void ClearEntityFilter(TEntitySelectorQuery &Q)
{
    Q.NameText.clear();
    Q.CheckedGroups.clear();
    Q.ExcludedGroups.clear();
    Q.CheckedClassifiers.clear();
    Q.ExcludedClassifiers.clear();
    Q.CheckedServiceClasses.clear();
    Q.CheckedTypes.clear();
    Q.CheckedCompanies.clear();
}

QString EntityFilterToText(const TEntitySelectorQuery &Q, bool HasServiceClassFilter, bool HasTypeFilter,
                           bool HasCompanyFilter)
{
    QStringList L;
    if (!Q.NameText.isEmpty())
        L << QStringLiteral("name=") + Q.NameText;
    // Written even when nothing else is chosen, so the result is never empty and differs from the
    // empty text on which ApplyEntityFilterText returns early.
    L << QStringLiteral("name_filter_entity=") + QString::number(int(Q.NameFilterEntity));
    if (Q.GroupFilterUsed())
        L << QStringLiteral("client_groups=") + Ids(Q.CheckedGroups, Q.ExcludedGroups);
    if (Q.ClassifierFilterUsed())
        L << QStringLiteral("classifiers=") + Ids(Q.CheckedClassifiers, Q.ExcludedClassifiers);
    // Classes are single letters and need no separator, unlike the comma-joined ids of the other
    // keys.
    if (HasServiceClassFilter && !Q.CheckedServiceClasses.isEmpty())
        L << QStringLiteral("service_classes=") + Q.CheckedServiceClasses;
    if (HasTypeFilter && !Q.CheckedTypes.isEmpty()) {
        QStringList T;
        for (const QVariant &V : Q.CheckedTypes)
            T << V.toString();
        L << QStringLiteral("type=") + T.join(u',');
    }
    if (HasCompanyFilter && !Q.CheckedCompanies.empty())
        L << QStringLiteral("company_info=") + Ids(Q.CheckedCompanies);
    return L.join(kCRLF);
}

QString ApplyEntityFilterText(TEntitySelectorQuery &Q, const QString &Text, const TSelectorFilterOffer &Offer,
                              const TSelectorFilterTexts &Texts)
{
    ClearEntityFilter(Q);
    if (Text.isEmpty())
        return QString();
    QHash<QString, QString> V;
    // Both line ends are accepted. CR LF stands first in the pattern so that no CR stays at the
    // end of a value.
    for (const QString &Line : Text.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
        // Only the first = separates, so name=a=b gives the value a=b. A line without a key is
        // dropped, and of a repeated key the last value stays.
        const int Eq = Line.indexOf(u'=');
        if (Eq > 0)
            V.insert(Line.left(Eq), Line.mid(Eq + 1));
    }
    QStringList Msgs;
    Q.NameText = V.value(QStringLiteral("name"));
    bool Ok = false;
    int Kind = V.value(QStringLiteral("name_filter_entity")).toInt(&Ok);
    // A missing or unreadable kind becomes 1, which must still pass the range and offer tests
    // below. If the tests fail, the query keeps the kind it had.
    if (!Ok)
        Kind = 1;
    if (Kind >= 0 && Kind < kSelectClientEntityCount && (!Offer.NameKindOffered || Offer.NameKindOffered(Kind)))
        Q.NameFilterEntity = TSelectClientEntity(Kind);
    else
        Msgs << Texts.ObjectForSearchByNameNotFound;
    QStringList Missing;
    for (const QString &T : Tokens(V.value(QStringLiteral("client_groups")))) {
        const qint64 Id = ToId(T);
        // The signed id is tried as a group first and its negation second, which lets groups with
        // negative ids work: -7 is checked when group -7 is offered, otherwise it excludes group 7
        // when that is offered.
        if (Offer.GroupOffered && Id != 0 && Offer.GroupOffered(Id))
            Q.CheckedGroups.push_back(Id);
        else if (Offer.GroupOffered && Id != 0 && Offer.GroupOffered(-Id))
            Q.ExcludedGroups.push_back(-Id);
        else {
            Missing << T;
            // A group that is gone stays chosen and matches nothing, so that the filter does
            // not widen to every entity; one that was excluded excludes nothing.
            if (Offer.GroupOffered && !T.startsWith(u'-'))
                Q.CheckedGroups.push_back(Id);
        }
    }
    if (!Missing.isEmpty())
        Msgs << Fill(Texts.ClientGroupsNotFound, {Missing.join(u',')});
    Missing.clear();
    for (const QString &T : Tokens(V.value(QStringLiteral("classifiers")))) {
        const qint64 Id = ToId(T);
        // For classifier elements the sign alone decides: 12 checks element 12 and -12 excludes
        // it.
        if (Id > 0 && Offer.ClassifierExists && Offer.ClassifierExists(Id))
            Q.CheckedClassifiers.push_back(Id);
        else if (Id < 0 && Offer.ClassifierExists && Offer.ClassifierExists(-Id))
            Q.ExcludedClassifiers.push_back(-Id);
        else {
            Missing << T;
            if (Offer.ClassifierExists && Id >= 0)
                Q.CheckedClassifiers.push_back(Id);
        }
    }
    if (!Missing.isEmpty())
        Msgs << Fill(Texts.ClassifierElementsNotFound, {Missing.join(u',')});
    Missing.clear();
    if (Offer.ServiceClassExists) {
        // Read letter by letter, as written: AXB with an unknown X checks A and B and reports X.
        for (QChar C : V.value(QStringLiteral("service_classes"))) {
            if (Offer.ServiceClassExists(C))
                Q.CheckedServiceClasses += C;
            else
                Missing << QString(C);
        }
        if (!Missing.isEmpty())
            Msgs << Fill(Texts.SrvClassesNotFound, {Missing.join(u',')});
        Missing.clear();
    }
    if (Offer.FindType) {
        for (const QString &T : Tokens(V.value(QStringLiteral("type")))) {
            const QVariant Id = Offer.FindType(T);
            if (Id.isValid())
                Q.CheckedTypes << Id;
            else
                Missing << T;
        }
        if (!Missing.isEmpty())
            Msgs << Fill(Texts.TypesNotFound, {Offer.TypeGenitive, Missing.join(u',')});
        Missing.clear();
    }
    if (Offer.CompanyExists) {
        for (const QString &T : Tokens(V.value(QStringLiteral("company_info")))) {
            const qint64 Id = ToId(T);
            // A company that is not found is reported but not kept, unlike a checked group or
            // classifier element.
            if (Id != 0 && Offer.CompanyExists(Id))
                Q.CheckedCompanies.push_back(Id);
            else
                Missing << T;
        }
        if (!Missing.isEmpty())
            Msgs << Fill(Texts.FilialsNotFound, {Missing.join(u',')});
    }
    return Msgs.join(kCRLF);
}

// The id is cut here once, so that loading and saving use the same key even for a very long one.
TSelectorSavedFilters::TSelectorSavedFilters(TbuDBConnection *AConnection, const QString &AFrameId)
    : FConnection(AConnection), FFrameId(AFrameId.left(FrameIdLength()))
{
}

// The items are rebuilt, so a pointer that Find returned earlier is no longer valid. Without a
// connection the list is left empty.
void TSelectorSavedFilters::Reload()
{
    FItems.clear();
    if (!FConnection)
        return;
    auto R = FConnection->Select(QStringLiteral("select saved_filter_id, name, filter from saved_filters "
                                                "where frame_id = :1 order by name"),
                                 {}, QVariantList{FFrameId});
    while (!R->Eof()) {
        FItems.push_back({R->GetAsInteger(0), R->GetAsWString(1), R->IsNull(2) ? QString() : R->GetAsWString(2)});
        R->Next();
    }
}

const TSavedFilter *TSelectorSavedFilters::Find(const QString &AName) const
{
    for (const TSavedFilter &F : FItems)
        if (F.Name == AName)
            return &F;
    return nullptr;
}

QString TSelectorSavedFilters::ProposedName() const
{
    const QString Base = QStringLiteral("Фильтр");
    if (!Find(Base))
        return Base;
    // The first gap is taken: with the bare name and number 2 in use, number 1 is returned. Only
    // loaded items are looked at, so Reload has to come first.
    for (int I = 1;; ++I)
        if (!Find(Base + QString::number(I)))
            return Base + QString::number(I);
}

qint64 TSelectorSavedFilters::Save(const QString &AName, const QString &AFilter)
{
    // Its own transaction on the session's side connection: the session's pending work (other
    // windows') is neither committed nor rolled back with it.
    FConnection->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                                        "insert into saved_filters (name, frame_id, filter) values (:1, :2, :3) "
                                        "on conflict (frame_id, name) do update set filter = excluded.filter; "
                                        "commit; end;"),
                         QVariantList{AName, FFrameId, AFilter}, {});
    // The id is read back by the same pair of columns as the conflict key, which finds the row
    // whether it was inserted or updated.
    const qint64 Id = FConnection->Select(QStringLiteral("select saved_filter_id from saved_filters where frame_id = :1 and name = :2"),
                                          QVariantList{FFrameId, AName})
                          .toLongLong();
    Reload();
    return Id;
}

void TSelectorSavedFilters::Delete(qint64 AId)
{
    FConnection->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                                        "delete from saved_filters where saved_filter_id = :1; commit; end;"),
                         QVariantList{AId}, {});
    Reload();
}
