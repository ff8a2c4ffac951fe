/*
 * Keeps one process-wide catalogue of report classes, resource strings and published properties,
 * filled with the built-in data components the first time it is asked for. The tables are linked
 * only by name, so adding a class with RegisterObject1 gives it no properties or hints. Functions
 * that change a table take the shared mutex and then work on the one catalogue object; the
 * built-in registration helper takes no lock itself. The three functions at the end compare names
 * with fixed lists and don't consult the catalogue, so their answers stay the same after the
 * components are unregistered.
 */
#include "report/report_catalogue.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace {

struct TCatalogue
{
    // A list rather than a hash, because the order of registration is part of the result that
    // ObjectCatalogue hands out.
    QList<TrObjectClass> Classes;
    // Property hints and event prototypes share this table; the "prop" prefix of the hint keys
    // keeps the two groups apart.
    QHash<QString, QString> Strings;
    QHash<QString, QList<TrPublishedProperty>> Properties;
};

TCatalogue &Catalogue();

// The mutex is not recursive: a function that holds it must not call another one here that locks,
// or the thread blocks on itself.
QMutex &Lock()
{
    static QMutex m;
    return m;
}

using K = TrPropertyKind;

// These shared entries are constructed during static initialisation and copied into the lists by
// RegisterLocked, so the first call to Catalogue() has to come after that.
const TrPublishedProperty kUserName{QStringLiteral("UserName"), K::Text, QString()};
const TrPublishedProperty kOpen{QStringLiteral("OpenDataSource"), K::Boolean, QStringLiteral("True")};
// Published through ContainerBase only, so TbvxSinglePassQuery and TbvxCommand do not have it.
const TrPublishedProperty kClose{QStringLiteral("CloseDataSource"), K::Boolean, QStringLiteral("False")};
const TrPublishedProperty kParams{QStringLiteral("Params"), K::Text, QString()};
const TrPublishedProperty kTable{QStringLiteral("TableName"), K::TableName, QString()};
const TrPublishedProperty kCheckUp{QStringLiteral("CheckUp"), K::Boolean, QStringLiteral("True")};
const TrPublishedProperty kCheckUpLookup{QStringLiteral("CheckUpLookup"), K::Boolean, QStringLiteral("True")};
const TrPublishedProperty kForce{QStringLiteral("ForceRefresh"), K::Boolean, QStringLiteral("False")};
const TrPublishedProperty kSql{QStringLiteral("SQLSelect"), K::Sql, QString()};
const TrPublishedProperty kWhere{QStringLiteral("WhereCondition"), K::Text, QString()};
const TrPublishedProperty kIndexes{QStringLiteral("Indexes"), K::Lines, QString()};

// What the engine's base classes publish: every component, then every data set.
QList<TrPublishedProperty> ComponentBase()
{
    return {
        {QStringLiteral("Tag"), K::Text, QStringLiteral("0")},
        {QStringLiteral("Description"), K::Text, QString()},
        {QStringLiteral("IndexTag"), K::Text, QStringLiteral("0")},
    };
}

// Also used directly by TbvxSinglePassQuery, which therefore gets the range properties but no
// master, sorting or event properties. For a Choice, the default has to be one of the listed
// values.
QList<TrPublishedProperty> DataSetBase()
{
    return ComponentBase() + QList<TrPublishedProperty>{
        {QStringLiteral("Enabled"), K::Boolean, QStringLiteral("True")},
        {QStringLiteral("RangeBegin"), K::Choice, QStringLiteral("rbFirst"), {QStringLiteral("rbFirst"), QStringLiteral("rbCurrent")}},
        {QStringLiteral("RangeEnd"), K::Choice, QStringLiteral("reLast"),
         {QStringLiteral("reLast"), QStringLiteral("reCurrent"), QStringLiteral("reCount")}},
        {QStringLiteral("RangeEndCount"), K::Text, QStringLiteral("0")},
    };
}

// What every container class publishes, after its own properties.
QList<TrPublishedProperty> ContainerBase()
{
    // Concatenation order is the order the inspector shows. The result has 22 entries: 3 from
    // ComponentBase, 4 added by DataSetBase and 15 here.
    return DataSetBase() + QList<TrPublishedProperty>{
        {QStringLiteral("Master"), K::Master, QString()},
        {QStringLiteral("MasterPKFields"), K::Text, QString()},
        {QStringLiteral("MasterFKFields"), K::Text, QString()},
        {QStringLiteral("SortMode"), K::SortMode, QStringLiteral("asAscending")},
        {QStringLiteral("SortByFields"), K::Text, QString()},
        {QStringLiteral("Filters"), K::Lines, QString()},
        {QStringLiteral("FieldAliases"), K::Lines, QString()},
        kClose,
        {QStringLiteral("OnGetFieldType"), K::Event, QString()},
        {QStringLiteral("OnCheckEOF"), K::Event, QString()},
        {QStringLiteral("OnFirst"), K::Event, QString()},
        {QStringLiteral("OnNext"), K::Event, QString()},
        {QStringLiteral("OnPrior"), K::Event, QString()},
        {QStringLiteral("OnOpen"), K::Event, QString()},
        {QStringLiteral("OnClose"), K::Event, QString()},
    };
}

const QString kCrLf = QStringLiteral("\r\n");

// Each key is "prop" plus the exact property name, which is how PropertyHint finds the text:
// "SortMode" leads to "propSortMode". A property without a row here, such as "Master", gets an
// empty hint unless one is added with AddResourceString. The texts are decoded as UTF-8, so the
// source must stay in that encoding.
const std::pair<const char *, const char *> kHints[] = {
    {"propMasterPKFields", "Поля первичного ключа Master-контейнера"},
    {"propMasterFKFields", "Поля вторичного ключа этого контейнера, по которому осуществляется связь с Master-контейнером"},
    {"propSortMode", "Режим сортировки"},
    {"propSortByFields", "Поля сортировки"},
    {"propCheckUp", "Проверять наличие данных при открытии"},
    {"propCheckUpLookup", "Проверять наличие данных в связанных контейнерах при открытии"},
    {"propForceRefresh", "Выполнять запрос к БД при каждом открытии данных. Флаг используется, если CheckUp = True"},
    {"propSQLSelect", "Текст SQL-запроса. Если не указан, то используется запрос по умолчанию"},
    {"propWhereCondition", "Условие запроса. Следует иметь ввиду, что в условии должны перечисляться реальные поля таблицы из БД "
                           "(имя поля контейнера может не совпадать с именем поля БД)"},
    {"propIndexes", "Индексы, нужны для максимально быстрой навигации по набору данных. Одна строка - один индекс: имена полей, "
                    "раделённые точкой с запятой"},
    {"propFilters", "Список простых фильтров. Одна строка - один фильтр в формате: <имя поля>=значение"},
    {"propOnGetFieldType", "Позволяет предопределить тип поля. Возможные значения: fftNumeric, fftString, fftBoolean"},
    {"propOnCreateFields", "Вызывается после создания полей по результатам выборки из БД. Здесь можно создавать дополнительные поля"},
};

// One string holds the event's parameter list for four script languages, one "language=signature"
// line each, separated by CR LF.
QString GetFieldTypePrototype()
{
    return QStringList{QStringLiteral("PascalScript=(Sender: TbvxCustomContainer; const FieldName: string; var FieldType: TfrxFieldType);"),
                       QStringLiteral("C++Script=(TbvxCustomContainer Sender, string FieldName, TfrxFieldType &FieldType)"),
                       QStringLiteral("BasicScript=(Sender, FieldName, byref FieldType)"),
                       QStringLiteral("JScript=(Sender, FieldName, &FieldType)")}
        .join(kCrLf);
}

QString CreateFieldsPrototype()
{
    return QStringList{QStringLiteral("PascalScript=(Sender: TbvxQuery);"), QStringLiteral("C++Script=(TbvxQuery Sender)"),
                       QStringLiteral("BasicScript=(Sender)"), QStringLiteral("JScript=(Sender)")}
        .join(kCrLf);
}

// Holds plain pointers to literals that become QString on registration: the name is read as
// Latin-1, the description as UTF-8.
struct TComponentClass
{
    const char *Name;
    int Image, Flags;
    const char *Description;
};

// The registration order and image indices of the program's data components.
const TComponentClass kComponents[] = {
    {"TbvxContainer", 38, 0, "Контейнер (TbvxContainer)"},
    {"TbvxContainerEx", 39, 0, "Контейнер с условием (TbvxContainerEx)"},
    {"TbvxQuery", 41, 0, "Запрос (TbvxQuery)"},
    {"TbvxSinglePassQuery", 49, 0, "Однопроходной запрос (TbvxSinglePassQuery)"},
    {"TbvxCommand", 40, 1, "TbvxCommand"},
};

// Expects the caller to hold the lock, or to pass a catalogue no one else can reach yet. It can be
// run again without creating duplicates, since classes are removed before being appended and hash
// inserts overwrite.
void RegisterLocked(TCatalogue &C)
{
    auto reg = [&C](const TComponentClass &K) {
        const QString name = QLatin1String(K.Name);
        // Removing first means a repeated registration moves the class to the end instead of
        // keeping its place as RegisterObject1 does. With the five components followed by a class
        // X, a second run leaves X first and the five after it in table order.
        C.Classes.erase(std::remove_if(C.Classes.begin(), C.Classes.end(), [&](const TrObjectClass &x) { return x.ClassName == name; }),
                        C.Classes.end());
        C.Classes.append({name, K.Image, K.Flags, QString::fromUtf8(K.Description)});
    };
    for (const TComponentClass &k : kComponents)
        reg(k);
    for (const auto &[key, text] : kHints)
        C.Strings.insert(QLatin1String(key), QString::fromUtf8(text));
    C.Strings.insert(QStringLiteral("TfrxGetFieldTypeEvent"), GetFieldTypePrototype());
    C.Strings.insert(QStringLiteral("TfrxCreateFieldsEvent"), CreateFieldsPrototype());
    // Insert replaces the whole list, so properties registered for this name by a caller are lost
    // when the components are registered again. This one has 7 own entries plus the 22 common
    // ones, 29 in all.
    C.Properties.insert(QStringLiteral("TbvxContainer"),
                        QList<TrPublishedProperty>{kUserName, kTable, kCheckUp, kCheckUpLookup, kForce, kOpen, kParams} + ContainerBase());
    C.Properties.insert(QStringLiteral("TbvxContainerEx"), QList<TrPublishedProperty>{kUserName, kTable, kCheckUpLookup, kForce, kSql,
                                                                                       kWhere, kIndexes, kOpen, kParams} +
                                                               ContainerBase());
    // OnCreateFields is added after the common part so that it comes last, below the other events.
    C.Properties.insert(QStringLiteral("TbvxQuery"),
                        QList<TrPublishedProperty>{kUserName, kForce, kSql, kWhere, kIndexes, kOpen, kParams} + ContainerBase() +
                            QList<TrPublishedProperty>{{QStringLiteral("OnCreateFields"), K::Event, QString()}});
    C.Properties.insert(QStringLiteral("TbvxSinglePassQuery"),
                        QList<TrPublishedProperty>{kUserName, kSql, kWhere, kOpen, kParams} + DataSetBase());
    // The SQL property is called "Query" here, not "SQLSelect", so code that looks for a class's
    // SQL should go by the Sql kind rather than by one name.
    C.Properties.insert(QStringLiteral("TbvxCommand"),
                        QList<TrPublishedProperty>{kUserName, {QStringLiteral("Query"), K::Sql, QString()}} + ComponentBase());
}

TCatalogue &Catalogue()
{
    // The language runs this initialiser once, even with several threads arriving together. It
    // fills a local object, because calling Catalogue() from inside would re-enter the
    // initialisation of the same static.
    static TCatalogue c = [] {
        TCatalogue x;
        RegisterLocked(x);
        return x;
    }();
    return c;
}

} // namespace

void RegisterObject1(const QString &ClassName, int ImageIndex, int Flags, const QString &Description)
{
    QMutexLocker l(&Lock());
    TCatalogue &c = Catalogue();
    for (TrObjectClass &x : c.Classes)
        if (x.ClassName == ClassName) {
            // Overwriting the element keeps the class's position in the list.
            x = {ClassName, ImageIndex, Flags, Description};
            return;
        }
    c.Classes.append({ClassName, ImageIndex, Flags, Description});
}

// Drops only the class entry: its published properties and resource strings remain. An unknown
// name changes nothing, and the match is case-sensitive.
void UnregisterObject(const QString &ClassName)
{
    QMutexLocker l(&Lock());
    TCatalogue &c = Catalogue();
    c.Classes.erase(std::remove_if(c.Classes.begin(), c.Classes.end(), [&](const TrObjectClass &x) { return x.ClassName == ClassName; }),
                    c.Classes.end());
}

// Returns the live list, not a copy, so don't register or remove classes while iterating over it.
const QList<TrObjectClass> &ObjectCatalogue() { return Catalogue().Classes; }

// The pointer leads into the catalogue's own list, so look the class up again after any
// registration or removal instead of keeping it.
const TrObjectClass *FindObjectClass(const QString &ClassName)
{
    for (const TrObjectClass &x : Catalogue().Classes)
        if (x.ClassName == ClassName)
            return &x;
    return nullptr;
}

// An existing key is overwritten, so a built-in hint can be replaced by adding its "prop" key
// again.
void AddResourceString(const QString &Key, const QString &Text)
{
    QMutexLocker l(&Lock());
    Catalogue().Strings.insert(Key, Text);
}

void RemoveResourceString(const QString &Key)
{
    QMutexLocker l(&Lock());
    Catalogue().Strings.remove(Key);
}

// Returns a copy, which stays valid after the lock is released and the entry is changed or
// removed.
QString ResourceString(const QString &Key)
{
    QMutexLocker l(&Lock());
    return Catalogue().Strings.value(Key);
}

// Takes no lock of its own because ResourceString does; locking here as well would deadlock.
QString PropertyHint(const QString &Property) { return ResourceString(QStringLiteral("prop") + Property); }

// Replaces the class's list as a whole, without merging. The class need not be in the catalogue.
void RegisterPublishedProperties(const QString &ClassName, const QList<TrPublishedProperty> &Properties)
{
    QMutexLocker l(&Lock());
    Catalogue().Properties.insert(ClassName, Properties);
}

QList<TrPublishedProperty> PublishedProperties(const QString &ClassName)
{
    QMutexLocker l(&Lock());
    return Catalogue().Properties.value(ClassName);
}

void RegisterDataComponents()
{
    QMutexLocker l(&Lock());
    RegisterLocked(Catalogue());
}

// Removes by key whatever is stored under the built-in names, including texts or lists that a
// caller has put in their place. Entries under other names stay.
void UnregisterDataComponents()
{
    QMutexLocker l(&Lock());
    TCatalogue &c = Catalogue();
    // In the reverse order of the registration.
    for (int i = int(std::size(kComponents)) - 1; i >= 0; --i) {
        const QString name = QLatin1String(kComponents[i].Name);
        c.Classes.erase(std::remove_if(c.Classes.begin(), c.Classes.end(), [&](const TrObjectClass &x) { return x.ClassName == name; }),
                        c.Classes.end());
        c.Properties.remove(name);
    }
    for (const auto &[key, text] : kHints)
        c.Strings.remove(QLatin1String(key));
    c.Strings.remove(QStringLiteral("TfrxGetFieldTypeEvent"));
    c.Strings.remove(QStringLiteral("TfrxCreateFieldsEvent"));
}

// These are the classes whose property lists contain an entry of the Sql kind; keep the two in
// step when a list in RegisterLocked changes.
bool HasSqlEditor(const QString &ClassName)
{
    return ClassName == QLatin1String("TbvxContainerEx") || ClassName == QLatin1String("TbvxQuery") ||
           ClassName == QLatin1String("TbvxSinglePassQuery") || ClassName == QLatin1String("TbvxCommand");
}

// The published default of OpenDataSource is "True", so a newly created component differs from
// that default and needs the value set explicitly.
QList<QPair<QString, QString>> DesignerCreationProperties(const QString &ClassName)
{
    if (ClassName == QLatin1String("TbvxContainerEx") || ClassName == QLatin1String("TbvxQuery") ||
        ClassName == QLatin1String("TbvxSinglePassQuery"))
        return {{QStringLiteral("OpenDataSource"), QStringLiteral("False")}};
    return {};
}

// Must match the classes that RegisterLocked builds with ContainerBase, the only source of the
// Master property.
bool IsContainerClass(const QString &ClassName)
{
    return ClassName == QLatin1String("TbvxContainer") || ClassName == QLatin1String("TbvxContainerEx") ||
           ClassName == QLatin1String("TbvxQuery");
}
