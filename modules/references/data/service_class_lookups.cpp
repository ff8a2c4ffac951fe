// The service-class lookups (see the header).
#include "references/data/service_class_lookups.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"

#include <QSet>

namespace {

// The lookups below get their container through here, so SQLCheckUp has run before they read any
// record.
TbuDataContainer *Loaded(const QString &Name)
{
    TbuDataContainer *c = CurrentDatabase()->GetContainer(Name);
    c->SQLCheckUp(true, false);
    return c;
}

} // namespace

// Scans every call type row and appends one character per match, in container order. Repeats are
// kept: matching rows A, B, A give "ABA". Clearing first drops whatever the caller's string held.
void TServiceClassLookups::GetCallTypesForServiceClass(QChar ServiceClass, QString &CallTypes)
{
    CallTypes.clear();
    TbuDataContainer *ct = Loaded(QStringLiteral("call_types"));
    TbuField *serviceClass = ct->FieldByName(u"service_class");
    TbuField *callType = ct->FieldByName(u"call_type");
    TbuRecordSet *rs = ct->Records();
    for (int i = 0; i < rs->Count(); ++i)
        if (serviceClass->GetAsChar((*rs)[i]) == ServiceClass)
            CallTypes += callType->GetAsChar((*rs)[i]);
}

// Takes the wire types from the one row Locate finds; r is read only when it succeeds.
void TServiceClassLookups::GetWireTypesForServiceClass(QChar ServiceClass, QString &WireTypes)
{
    TbuDataContainer *sc = Loaded(QStringLiteral("service_classes"));
    TbuRecord r = nullptr;
    WireTypes = sc->Locate(QStringLiteral("service_class"), std::initializer_list<QVariant>{QString(ServiceClass)}, r)
                    ? sc->FieldByName(u"wire_types")->GetAsString(r)
                    : QString();
}

// Appends to Strings and Codes without clearing them, one entry to each per class, so lists that
// start empty stay matched by index.
void TServiceClassLookups::GetUniqueServiceClasses(TbuRecordSet *Records, TbuField *Field, QStringList &Strings,
                                                   QList<int> &Codes)
{
    TbuDataContainer *sc = Loaded(QStringLiteral("service_classes"));
    TbuField *serviceClass = sc->FieldByName(u"service_class");
    TbuField *name = sc->FieldByName(u"name");
    // Whole character codes: a class is listed only when its own character occurs.
    QSet<char16_t> present;
    // Null values are skipped, and the set folds repeats.
    for (int i = 0; i < Records->Count(); ++i)
        if (!Field->IsNull((*Records)[i]))
            present.insert(Field->GetAsChar((*Records)[i]).unicode());
    TbuRecordSet *rs = sc->Records();
    // Walking the reference rather than Records gives its order: values B, A, B against a
    // reference of A, B, C yield codes 65, 66. A character unknown to the reference is dropped.
    for (int i = 0; i < rs->Count(); ++i) {
        const QChar c = serviceClass->GetAsChar((*rs)[i]);
        if (present.contains(c.unicode())) {
            Strings << name->GetDisplayText((*rs)[i], QString());
            Codes << c.unicode();
        }
    }
}
