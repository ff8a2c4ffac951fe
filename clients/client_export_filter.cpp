/*
 * Turns a stored client export filter, a text of key=value lines, into one readable Russian
 * sentence, looking up ids and codes in the dictionary containers of the clients' data module. A
 * calculated field applies the same formatting to another field of its container, once its
 * preparation step has resolved that source field, and it becomes available after registration
 * with a database. Separately, the data module rebuilds the expanded statistic types table by
 * splitting the slash-separated lists of the base table into single records.
 */
#include "client_export_filter.h"

#include "data_module.h"

#include "cont_def.h"

#include "containers/container_database.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Gives null when there is no data module, no database or no container of that name, so callers
// test the result. SQLCheckUp runs on every call, before the container is searched.
TbuDataContainer *LoadedContainer(const QString &Name)
{
    TDM *dm = ClientsDM();
    TbuDataContainer *c = dm && dm->Database() ? dm->Database()->FindContainer(Name) : nullptr;
    if (c)
        c->SQLCheckUp(true, false);
    return c;
}

// The names of the rows whose id field equals each comma-separated value, joined by ", ".
QString NamesByIds(TbuDataContainer *C, const QString &IdField, const QString &Values, bool TextKeys = false)
{
    if (!C)
        return {};
    QStringList names;
    for (const QString &v : Values.split(u',')) {
        bool ok = false;
        const qint32 id = v.trimmed().toInt(&ok);
        TbuRecord r = nullptr;
        // Numeric lookups replace a value that does not parse with 0, while text lookups use the
        // trimmed token itself. A value without a matching row adds no name and leaves no gap in
        // the list.
        const QVariant key = TextKeys ? QVariant(v.trimmed()) : QVariant(ok ? id : 0);
        if (C->Locate(IdField, std::initializer_list<QVariant>{key}, r))
            names << C->FieldByName(u"name")->GetDisplayText(r, QString());
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

QString FormatClientExportFilter(const QString &Filter)
{
    const char *order[] = {"client_groups", "service_classes", "client_types", "contract_types",
                           "service_group_types", "service_types", "wire_types", "company_info"};
    // Runs ahead of the empty test, so even an empty filter checks up all eight containers.
    for (const char *n : order)
        LoadedContainer(QString::fromLatin1(n));
    if (Filter.isEmpty())
        return {};
    QHash<QString, QString> values;
    for (const QString &line : Filter.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
        // Only the first equals sign splits the line: "name=a=b" stores "a=b" under "name". Lines
        // without one, or with nothing before it, are dropped, and a repeated key keeps its last
        // value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    // Indexed directly by the number in name_filter_entity, so the order of these labels matters.
    static const QString entities[] = {QStringLiteral("гр. клиентов"), QStringLiteral("клиент"),
                                       QStringLiteral("договор"),      QStringLiteral("бал. счет"),
                                       QStringLiteral("гр. услуг"),    QStringLiteral("услуга"),
                                       QStringLiteral("ресурс"),       QStringLiteral("бил. счет")};
    QStringList parts;
    // Also selects the dictionary for the "type" part below, so it has to be settled before that
    // part is built. Without name_filter_entity the types are read as client types.
    int entity = otClient;
    if (const QString v = values.value(QStringLiteral("name")); !v.isEmpty())
        parts << QStringLiteral("имя: ") + v;
    if (const QString v = values.value(QStringLiteral("name_filter_entity")); !v.isEmpty()) {
        bool ok = false;
        entity = v.trimmed().toInt(&ok);
        // A failed toInt has already overwritten entity with 0, so the default must be set again.
        if (!ok)
            entity = otClient;
        // An entity outside the kinds names nothing.
        parts << QStringLiteral("объект: ") + (entity >= 0 && entity < 8 ? entities[entity] : QString());
    }
    if (const QString v = values.value(QStringLiteral("client_groups")); !v.isEmpty())
        parts << QStringLiteral("группа клиентов: ")
                     + NamesByIds(LoadedContainer(QStringLiteral("client_groups")), QStringLiteral("client_group_id"), v);
    // Unlike the id lists, this value has no separators: each character is a code of its own, so
    // "12" looks up "1" and then "2".
    if (const QString v = values.value(QStringLiteral("service_classes")); !v.isEmpty()) {
        TbuDataContainer *sc = LoadedContainer(QStringLiteral("service_classes"));
        QStringList names;
        for (QChar c : v) {
            TbuRecord r = nullptr;
            if (sc && sc->Locate(QStringLiteral("service_class"), std::initializer_list<QVariant>{QString(c)}, r))
                names << sc->FieldByName(u"name")->GetDisplayText(r, QString());
        }
        parts << QStringLiteral("класс услуг: ") + names.join(QStringLiteral(", "));
    }
    if (const QString v = values.value(QStringLiteral("type")); !v.isEmpty()) {
        const char *cont = nullptr, *id = nullptr;
        switch (entity) {
        case otClient: cont = "client_types"; id = "client_type_id"; break;
        case otContract: cont = "contract_types"; id = "contract_type_id"; break;
        case otServiceGroup: cont = "service_group_types"; id = "service_group_type_id"; break;
        case otService: cont = "service_types"; id = "service_type_id"; break;
        case otWire: cont = "wire_types"; id = "wire_type"; break;
        default: break; // kinds without types: the part names nothing
        }
        // Only wire types are matched by text keys; the other kinds go through the integer
        // conversion.
        parts << QStringLiteral("тип: ")
                     + (cont ? NamesByIds(LoadedContainer(QString::fromLatin1(cont)), QString::fromLatin1(id), v,
                                               entity == otWire)
                            : QString());
    }
    if (const QString v = values.value(QStringLiteral("company_info")); !v.isEmpty())
        parts << QStringLiteral("филиал: ")
                     + NamesByIds(LoadedContainer(QStringLiteral("company_info")), QStringLiteral("company_info_id"), v);
    return parts.join(QStringLiteral(", "));
}

// The calculation parameter holds the name of the source field. That field is declared as
// referenced because the computed text depends on it.
void TClientExportFilterField::PrepareCalc()
{
    FSource = FContainer->FieldByName(CalcParams().trimmed());
    AssignReferencedFields({FSource});
}

QString TClientExportFilterField::ComputeTyped(TbuRecord ARecord)
{
    return FSource ? FormatClientExportFilter(FSource->GetAsWString(ARecord)) : QString();
}

void RegisterClientsCalcFields(TbuDatabase *ADatabase)
{
    ADatabase->RegisterCalcField(QStringLiteral("client_export_filter"), &CalcFieldClassOf<TClientExportFilterField>);
}

// Rebuilds stat_types_ex from stat_types. The lists in a row are matched by position: names
// "In/Out" with classes "1/2" give two records, In with class 1 and Out with class 2, both
// carrying the row's stat_type.
void TDM::CheckUpStatTypesEx()
{
    Ttbstat_types *st = Bindings()->stat_types();
    Ttbstat_types_ex *ex = Bindings()->stat_types_ex();
    st->__Container()->SQLCheckUp(true, false);
    TbuDataContainer *target = ex->__Container();
    TbuUpdateGuard update(target);
    // The old records go first, otherwise a repeated call would find their keys below and skip the
    // refreshed rows.
    target->Clear(true);
    auto tokens = [](TbuField *F, TbuRecord R) {
        QStringList list;
        if (F->IsNull(R))
            return list;
        // Empty parts are kept, so "a//b" gives three tokens and later ones stay aligned with the
        // other lists.
        for (const QString &t : F->GetAsWString(R).split(u'/'))
            list << t.trimmed();
        return list;
    };
    TbuRecordSet *rs = st->__Records();
    for (int i = 0; i < rs->Count(); ++i) {
        const TbuRecord r = (*rs)[i];
        const QStringList names = tokens(st->name().Field(), r);
        const QStringList classes = tokens(st->service_classes().Field(), r);
        const QStringList values = tokens(st->value_types().Field(), r);
        const QStringList accounts = tokens(st->accounting_types().Field(), r);
        const QChar type = st->stat_type().GetAsChar(r);
        // The names decide how many records a row can give. A null name field gives none, and
        // surplus tokens in the other lists are ignored.
        for (int k = 0; k < names.size(); ++k) {
            // A missing or empty token leaves its attribute null.
            const QString cls = classes.value(k);
            // (stat_type, service_class) is the key: a second name for the same class is left out.
            TbuRecord dup = nullptr;
            // The class is cut to one character here because only its first character is stored;
            // classes "1a" and "1b" therefore count as the same key.
            if (target->Locate(QStringLiteral("stat_type;service_class"),
                               std::initializer_list<QVariant>{QString(type), cls.isEmpty() ? QVariant() : QVariant(cls.left(1))},
                               dup))
                continue;
            // Filled before it is added, so that the key's index sees its values.
            TbuRecord n = target->CreateRecord(rimNone);
            ex->stat_type().SetAsChar(n, type);
            ex->name().SetAsWString(n, names[k]);
            if (!cls.isEmpty())
                ex->service_class().SetAsChar(n, cls.at(0));
            // A non-empty value(k) also proves that k is within the list, which makes the direct
            // index on the next line valid.
            if (!values.value(k).isEmpty())
                ex->value_type().SetAsChar(n, values[k].at(0));
            if (!accounts.value(k).isEmpty())
                ex->accounting_type().SetAsChar(n, accounts[k].at(0));
            target->AddRecord(n);
        }
    }
}
