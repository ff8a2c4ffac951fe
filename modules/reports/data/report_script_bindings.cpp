/*
 * Exposes the report's data components, run context, settings and text helpers to its script, and
 * ties script procedures to component events. RegisterReportsBindings fills a registry with
 * members whose handlers unpack a TrCall, call the C++ object and convert the result. Data of the
 * single run reaches those handlers through two named contexts, set by SetScriptParams and
 * SetScriptReportID. AttachComponents joins the components to an engine: it hooks the creation of
 * the script, so that EquipEvents can wire the events, and initializes the components before the
 * run. Record and container handles carry a resolver that tests their target again, so a stale one
 * gives null, not an old pointer.
 */
#include "reports/data/report_script_bindings.h"

#include "addresses/address.h"
#include "base/dbg.h"
#include "base/global_config.h"
#include "base/db_connection.h"
#include "base/in_words.h"
#include "base/phisical_fields.h"
#include "base/time_utils.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "reports/data/report_object_bindings.h"
#include "reports/data/report_params.h"
#include "session/money_words.h"
#include "session/session.h"

#include <QDate>
#include <utility>
#include <cmath>
#include <QJSEngine>

namespace {

TbvxCustomContainer *Comp(const TrCall &C) { return C.Self<TbvxCustomContainer>(); }

// A record handle: valid while its component's container still holds it.
QJSValue WrapRecord(const TrCall &C, TbvxCustomContainer *Owner, TbuRecord R)
{
    // No record becomes a JS null, so a script can compare the result with null instead of
    // receiving a handle that leads nowhere.
    if (!R)
        return QJSValue(QJSValue::NullValue);
    QPointer<TbvxCustomContainer> owner(Owner);
    TbuDataContainer *container = Owner->Container();
    return C.Bindings().Wrap(QStringLiteral("TbuRecord"), [owner, container, R]() -> void * {
        // The order of the tests matters. The QPointer tells whether the component is still alive,
        // then its present container is compared with the one remembered, and only then is that
        // container asked about R. A component that was reopened with another container therefore
        // fails the comparison before the old address is followed.
        if (!owner || owner->Container() != container || !container || !container->Records()->IsValidRecord(R))
            return nullptr;
        return R;
    });
}

struct RecordRef
{
    TbvxCustomContainer *Owner;
    TbuRecord R;
};

QVariantList ValuesArg(const TrCall &C, int I)
{
    QVariantList out;
    const QJSValue a = C.Arg(I);
    // An array gives one entry per element and a single value gives a list of one: ['A', 7] yields
    // two values, 'A' yields one. Locate needs the list form because it can search by several
    // fields at once.
    if (a.isArray()) {
        const int n = a.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i) {
            const QJSValue v = a.property(quint32(i));
            out.append(v.isString() ? QVariant(v.toString()) : v.toVariant());
        }
    } else {
        out.append(a.isString() ? QVariant(a.toString()) : a.toVariant());
    }
    return out;
}

// Backs the script's Value method. The variant is chosen by TypedValue from the field, and
// ToScriptValue turns it into a JS value, so the script gets a typed value where AsString would
// give text.
QJSValue Typed(const TrCall &C, const QString &Field)
{
    TbvxCustomContainer *c = Comp(C);
    return ToScriptValue(C.Engine(), TbvxCustomContainer::TypedValue(c->FieldByName(Field), c->ValidCurrentRecord()));
}

QString SettingsSection(const TrCall &C, bool Sub)
{
    // The id is put there by SetScriptReportID. Without it there is no section to read or write,
    // so the settings methods raise an error instead of sharing a common section.
    const auto *id = static_cast<const qint64 *>(C.Bindings().Context(QStringLiteral("report-id")));
    if (!id)
        throw EbvxException(QStringLiteral("Настройки доступны только отчёту из каталога"));
    // Each report id has its own branch: id 15 gives ReportSupport\UserSettings\15, and with Sub
    // set and a first argument "Print" it gives ReportSupport\UserSettings\15\Print. Sub takes the
    // section from argument 0, so callers must look for the name and the value one position later.
    const QString section = QStringLiteral("ReportSupport\\UserSettings\\%1").arg(*id);
    return Sub ? section + QLatin1Char('\\') + C.Str(0) : section;
}

// The session's connection, for the SQL literal helpers.
TbuDBConnection *SqlDb()
{
    // The literal helpers call straight through the returned pointer, so the lack of a connection
    // has to end here as an error.
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return db;
}

// A date-time argument: a JS date, a text (ISO or dd.MM.yyyy, with an optional time), a day
// number, or 0 / an empty text for none (0).
TDateTime DateTimeArg(const TrCall &C, int I)
{
    const QJSValue v = C.Arg(I);
    // Zero is the "no date" value of the SQL helpers that call this, so an omitted bound, a null,
    // an empty text and the text "0" all end up the same.
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isDate())
        return QDateTimeToDateTime(v.toDateTime());
    if (v.isNumber())
        return v.toNumber();
    const QString t = v.toString().trimmed();
    if (t.isEmpty() || t == QLatin1String("0"))
        return 0;
    // The formats are tried in order and the whole text must match one. "05.03.2024 14:30" fails
    // the first four and is taken by the fifth; "2024-03-05" is taken by the third. A text with a
    // zone mark, such as "2024-03-05T14:30:00Z", matches none and ends in the error below, which
    // counts arguments from 1.
    for (const char *f : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm",
                          "dd.MM.yyyy"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTimeToDateTime(d);
    }
    throw EbvxException(QStringLiteral("Аргумент %1: \"%2\" не дата").arg(I + 1).arg(t));
}

TbvxReportParams *RunParams(const TrCall &C)
{
    // The cast relies on SetScriptParams storing this very type under this name. The result is
    // null when the run has no parameters, so callers test it before use.
    return static_cast<TbvxReportParams *>(C.Bindings().Context(QStringLiteral("report-params")));
}

QJSValue RecordObject(const TrCall &C, const QVariantMap &Record)
{
    // The script gets a detached copy with one property per field. Unlike a handle from WrapRecord
    // it has no component behind it, so it does not go stale, and changes the script makes to it
    // do not reach the run's parameters.
    QJSValue o = C.Engine()->newObject();
    for (auto it = Record.begin(); it != Record.end(); ++it)
        o.setProperty(it.key(), ToScriptValue(C.Engine(), it.value()));
    return o;
}

} // namespace

void SetScriptReportID(TrScriptBindings &Bindings, qint64 ReportID)
{
    // The context is read back as a pointer, so the id needs an address that lasts as long as the
    // bindings. The heap copy is freed when they are destroyed; calling this again points the
    // context at a new copy, and the earlier one waits for the same signal.
    auto *keep = new qint64(ReportID);
    QObject::connect(&Bindings, &QObject::destroyed, [keep] { delete keep; });
    Bindings.SetContext(QStringLiteral("report-id"), keep);
}

void SetScriptParams(TrScriptBindings &Bindings, TbvxReportParams *Params)
{
    // Params stays the caller's: it is not copied here, so it must live for as long as the script
    // can call the context functions. Null is allowed and reads there as a run without context.
    Bindings.SetContext(QStringLiteral("report-params"), Params);
}

qint64 AmountToRaw(const TrDecimal &Amount)
{
    // Four fixed decimals make removing the point the same as multiplying by 10000: 1234.5 becomes
    // "1234.5000" and then 12345000. Working on the text keeps the amount out of floating point.
    const QString fixed = Amount.ToFixed(4);
    bool ok = false;
    // The conversion fails when the digits do not fit 64 bits, that is for amounts above
    // 922337203685477.5807. The error below then names the amount, where a wrapped number would
    // look like a valid sum.
    const qint64 raw = QString(fixed).remove(QLatin1Char('.')).toLongLong(&ok);
    if (!ok)
        throw EbvxException(QStringLiteral("Сумма %1 вне допустимого диапазона").arg(Amount.ToString()));
    return raw;
}

void RegisterReportsBindings()
{
    // The static initialiser runs once, also when several threads arrive here first, so later
    // calls cost next to nothing. The comma expression only supplies a value for the flag. The
    // overload that takes a registry does the work and can fill another one.
    static const bool done = (RegisterReportsBindings(TrBindingRegistry::Global()), true);
    Q_UNUSED(done);
}

void RegisterReportsBindings(TrBindingRegistry &Registry)
{
    RegisterSysUtilsBindings(Registry);
    Registry.AddEnum(QStringLiteral("TfrxFieldType"), QStringLiteral("fftNumeric, fftString, fftBoolean"));
    // The names stand in the order of the C++ enum, from rmDesign as 0 to rmTaskExecute as 5. A
    // mode added to that enum needs the same place in this text, or script and program would
    // disagree about the later ones.
    Registry.AddEnum(QStringLiteral("TRunMode"), QStringLiteral("rmDesign,rmCommon,rmContext,rmBatch,rmTaskPrepare,rmTaskExecute"));
    Registry.AddEnum(QStringLiteral("TbuAutoSortMode"), QStringLiteral("asNone, asAscending, asDescending"));

    // ---- records ----
    Registry.AddClass(QStringLiteral("TbuRecord"), QStringLiteral("TObject"));

    // ---- the data components ----
    const QString cc = QStringLiteral("TbvxCustomContainer");
    // This is the guard against filling the same registry twice. The calls above it run on each
    // call, and everything below depends on the class being new, so further registrations belong
    // after this test.
    if (!Registry.AddClass(cc, QStringLiteral("TfrxDataSet")))
        return; // registered already
    // These three get no members of their own. They name the common class as their parent, and
    // what is registered on it below is what they offer to the script.
    for (const char *c : {"TbvxContainer", "TbvxContainerEx", "TbvxQuery"})
        Registry.AddClass(QString::fromLatin1(c), cc);
    // The references it captures end with this function, so the helper is for use during
    // registration only and must not be stored. The handlers are moved into the registry and
    // outlive it, which is why none of them may capture a local by reference.
    auto method = [&Registry, &cc](const char *Name, const char *Decl, TrHandler H) {
        Registry.AddMethod(cc, QString::fromLatin1(Name), QString::fromUtf8(Decl), std::move(H));
    };
    method("Open", "procedure Open", [](const TrCall &C) { Comp(C)->Open(); return QJSValue(); });
    method("Close", "procedure Close", [](const TrCall &C) { Comp(C)->Close(); return QJSValue(); });
    method("OpenEx", "procedure OpenEx(const Where: string; GoToFirst: Boolean = False)", [](const TrCall &C) {
        Comp(C)->OpenEx(C.Str(0), C.Bool(1));
        return QJSValue();
    });
    method("First", "procedure First", [](const TrCall &C) { Comp(C)->First(); return QJSValue(); });
    method("Next", "procedure Next", [](const TrCall &C) { Comp(C)->Next(); return QJSValue(); });
    method("Prior", "procedure Prior", [](const TrCall &C) { Comp(C)->Prior(); return QJSValue(); });
    method("Eof", "function Eof: Boolean", [](const TrCall &C) { return QJSValue(Comp(C)->Eof()); });
    method("RecordCount", "function RecordCount: Integer", [](const TrCall &C) { return QJSValue(Comp(C)->RecordCount()); });
    method("AsString", "function AsString(const FieldName: string): string", [](const TrCall &C) {
        // The typed readers below share this shape: find the field by name, then read it for
        // ValidCurrentRecord, the record the script sees under the property of that name. The name
        // is looked up on each call, so no field pointer is kept between calls.
        TbvxCustomContainer *c = Comp(C);
        return QJSValue(c->FieldByName(C.Str(0))->AsString(c->ValidCurrentRecord()));
    });
    method("AsWString", "function AsWString(const FieldName: string): WideString", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        return QJSValue(c->FieldByName(C.Str(0))->AsString(c->ValidCurrentRecord()));
    });
    // Money and 64-bit ids come as exact texts.
    method("AsCurrency", "function AsCurrency(const FieldName: string): Currency", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        const Currency v = c->FieldByName(C.Str(0))->AsCurrency(c->ValidCurrentRecord());
        // The raw integer is divided by the scale as a decimal, not as a double, and leaves as
        // text. A JS number is a double and cannot hold most decimal fractions exactly, so the
        // script should hand the text on unchanged to functions such as Q_NumToRub.
        return QJSValue((TrDecimal::Parse(QString::number(v.Value)) / TrDecimal(Currency::Scale)).ToString());
    });
    method("AsInt64", "function AsInt64(const FieldName: string): Int64", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        // JS numbers are exact for whole values only up to 2^53: the id 9007199254740993 would
        // arrive as 9007199254740992 and point to another row.
        return QJSValue(QString::number(c->FieldByName(C.Str(0))->AsInt64(c->ValidCurrentRecord())));
    });
    // An integer past the 32 bits is an error, not its low bits.
    method("AsInteger", "function AsInteger(const FieldName: string): Integer", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        const qint64 v = c->FieldByName(C.Str(0))->AsInt64(c->ValidCurrentRecord());
        // Cut to its low 32 bits, 4294967297 would read as 1. The value is therefore fetched as 64
        // bits and compared with the limits before it is narrowed.
        if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
            throw EbvxException(QStringLiteral("значение %1 поля %2 не помещается в Integer, читайте AsInt64").arg(v).arg(C.Str(0)));
        return QJSValue(int(v));
    });
    method("AsFloat", "function AsFloat(const FieldName: string): Double", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        return QJSValue(c->FieldByName(C.Str(0))->AsFloat(c->ValidCurrentRecord()));
    });
    method("AsBool", "function AsBool(const FieldName: string): Boolean", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        return QJSValue(c->FieldByName(C.Str(0))->AsBool(c->ValidCurrentRecord()));
    });
    method("AsDatetime", "function AsDatetime(const FieldName: string): TDateTime", [](const TrCall &C) {
        const QVariant v = TbvxCustomContainer::TypedValue(Comp(C)->FieldByName(C.Str(0)), Comp(C)->ValidCurrentRecord());
        // A field without a value gives null, so the script can tell it from a real date. A field
        // that holds a date alone becomes midnight of that day, because a JS date has a time part.
        if (!v.isValid())
            return QJSValue(QJSValue::NullValue);
        return C.Engine()->toScriptValue(v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime());
    });
    method("AsChar", "function AsChar(const FieldName: string): Char", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        // At most one character is returned, and an empty value stays an empty text, so the script
        // must not count on a length of 1.
        return QJSValue(c->FieldByName(C.Str(0))->AsString(c->ValidCurrentRecord()).left(1));
    });
    method("IsNull", "function IsNull(const FieldName: string): Boolean", [](const TrCall &C) {
        TbvxCustomContainer *c = Comp(C);
        return QJSValue(c->FieldByName(C.Str(0))->IsNull(c->ValidCurrentRecord()));
    });
    method("Value", "function Value(const FieldName: string): Variant", [](const TrCall &C) { return Typed(C, C.Str(0)); });
    method("Locate", "function Locate(const FieldNames: string; Values: array of Variant; var ARecord: TbuRecord): Boolean",
           [](const TrCall &C) {
               // The found record goes back through the third argument, a var parameter, and only
               // if the script passed one. On failure that argument is set to null, so a handle
               // from an earlier search does not stay in the variable and pass for a result.
               TbuRecord found = nullptr;
               const bool ok = Comp(C)->Locate(C.Str(0), ValuesArg(C, 1), found);
               if (C.Has(2))
                   C.SetVar(2, ok ? WrapRecord(C, Comp(C), found) : QJSValue(QJSValue::NullValue));
               return QJSValue(ok);
           });
    Registry.AddProperty(cc, QStringLiteral("CurrentRecord"), QStringLiteral("TbuRecord"),
                  [](const TrCall &C) { return WrapRecord(C, Comp(C), Comp(C)->CurrentRecord()); },
                  [](const TrCall &C, const QJSValue &V) {
                      // Assigning null clears the current record. Otherwise the handle is turned
                      // back into a record pointer; the setter sees the assigned value both as V
                      // and as argument 0.
                      Comp(C)->SetCurrentRecord(V.isNull() ? nullptr : static_cast<TbuRecord>(C.Object(0, QStringLiteral("TbuRecord"))));
                  });
    // Registered with a single handler, so it has no setter. Where a second handler is given, as
    // for CurrentRecord above, it is the one that runs on assignment.
    Registry.AddProperty(cc, QStringLiteral("ValidCurrentRecord"), QStringLiteral("TbuRecord"),
                  [](const TrCall &C) { return WrapRecord(C, Comp(C), Comp(C)->ValidCurrentRecord()); });
    Registry.AddProperty(cc, QStringLiteral("Name"), QStringLiteral("string"), [](const TrCall &C) { return QJSValue(Comp(C)->ComponentName()); });
    Registry.AddProperty(cc, QStringLiteral("UserName"), QStringLiteral("string"), [](const TrCall &C) { return QJSValue(Comp(C)->UserName()); });
    Registry.AddProperty(cc, QStringLiteral("TableName"), QStringLiteral("string"), [](const TrCall &C) { return QJSValue(Comp(C)->TableName()); },
                  [](const TrCall &C, const QJSValue &V) { Comp(C)->SetTableName(V.toString()); });
    Registry.AddProperty(cc, QStringLiteral("WhereCondition"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Comp(C)->WhereCondition); },
                  [](const TrCall &C, const QJSValue &V) { Comp(C)->WhereCondition = V.toString(); });
    Registry.AddProperty(cc, QStringLiteral("SortByFields"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Comp(C)->SortByFields); },
                  [](const TrCall &C, const QJSValue &V) { Comp(C)->SortByFields = V.toString(); });
    // The script sees the list as one text with a filter per line. On assignment empty lines are
    // dropped, so "a\n\nb\n" becomes the two filters a and b, and an empty text clears the list.
    Registry.AddProperty(cc, QStringLiteral("Filters"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Comp(C)->Filters.join(QLatin1Char('\n'))); },
                  [](const TrCall &C, const QJSValue &V) { Comp(C)->Filters = V.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts); });
    Registry.AddProperty(cc, QStringLiteral("MasterPKFields"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Comp(C)->MasterPKFields); });
    Registry.AddProperty(cc, QStringLiteral("MasterFKFields"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Comp(C)->MasterFKFields); });

    // ---- the container and its fields, read-only: the screens share them ----
    Registry.AddClass(QStringLiteral("TbuDataContainer"), QStringLiteral("TObject"));
    Registry.AddClass(QStringLiteral("TbuField"), QStringLiteral("TObject"));
    Registry.AddProperty(cc, QStringLiteral("Container"), QStringLiteral("TbuDataContainer"), [](const TrCall &C) {
        // Works like the record handle: the resolver gives the container only while the component
        // is alive and still holds this same one. After the component changes containers the
        // script has to read the property again.
        QPointer<TbvxCustomContainer> owner(Comp(C));
        TbuDataContainer *container = Comp(C)->Container();
        if (!container)
            return QJSValue(QJSValue::NullValue);
        return C.Bindings().Wrap(QStringLiteral("TbuDataContainer"), [owner, container]() -> void * {
            return owner && owner->Container() == container ? container : nullptr;
        });
    });
    const QString dc = QStringLiteral("TbuDataContainer"), fc = QStringLiteral("TbuField");
    auto cont = [](const TrCall &C) { return C.Self<TbuDataContainer>(); };
    Registry.AddProperty(dc, QStringLiteral("Name"), QStringLiteral("string"), [cont](const TrCall &C) { return QJSValue(cont(C)->Name()); });
    Registry.AddProperty(dc, QStringLiteral("Caption"), QStringLiteral("string"), [cont](const TrCall &C) { return QJSValue(cont(C)->Caption()); });
    Registry.AddProperty(dc, QStringLiteral("RecordCount"), QStringLiteral("Integer"),
                  [cont](const TrCall &C) { return QJSValue(cont(C)->Records()->RecordCount()); });
    Registry.AddProperty(dc, QStringLiteral("FieldCount"), QStringLiteral("Integer"),
                  [cont](const TrCall &C) { return QJSValue(cont(C)->Fields()->Count()); });
    Registry.AddMethod(dc, QStringLiteral("FieldByName"), QStringLiteral("function FieldByName(const FieldName: string): TbuField"),
                [cont](const TrCall &C) {
                    TbuDataContainer *c = cont(C);
                    TbuField *f = c->FindField(C.Str(0));
                    if (!f)
                        throw EbvxException(QStringLiteral("%1: поле \"%2\" не найдено").arg(c->Name(), C.Str(0)));
                    const QString name = f->Name();
                    // The field is found again by name on every call: a container rebuilt meanwhile gives an error.
                    const QJSValue self = C.Bindings().Wrap(QStringLiteral("TbuField"), [c, name]() -> void * { return c->FindField(name); });
                    return self;
                });
    auto fld = [](const TrCall &C) { return C.Self<TbuField>(); };
    Registry.AddProperty(fc, QStringLiteral("Name"), QStringLiteral("string"), [fld](const TrCall &C) { return QJSValue(fld(C)->Name()); });
    Registry.AddProperty(fc, QStringLiteral("Caption"), QStringLiteral("string"), [fld](const TrCall &C) { return QJSValue(fld(C)->Caption()); });
    Registry.AddProperty(fc, QStringLiteral("Width"), QStringLiteral("Integer"), [fld](const TrCall &C) { return QJSValue(fld(C)->Width()); });
    Registry.AddProperty(fc, QStringLiteral("DataType"), QStringLiteral("TbuDataType"), [fld](const TrCall &C) { return QJSValue(int(fld(C)->DataType())); });

    // ---- the single-pass query ----
    const QString sp = QStringLiteral("TbvxSinglePassQuery");
    // The parent is TfrxDataSet and not the common component class, so Locate, RecordCount,
    // CurrentRecord and the other members above are not registered for this class. What a script
    // may use on it is listed here member by member.
    Registry.AddClass(sp, QStringLiteral("TfrxDataSet"));
    auto spq = [](const TrCall &C) { return C.Self<TbvxSinglePassQuery>(); };
    Registry.AddMethod(sp, QStringLiteral("Open"), QStringLiteral("procedure Open"), [spq](const TrCall &C) { spq(C)->Open(); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("Close"), QStringLiteral("procedure Close"), [spq](const TrCall &C) { spq(C)->Close(); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("OpenEx"), QStringLiteral("procedure OpenEx(const Where: string; GoToFirst: Boolean = False)"),
                [spq](const TrCall &C) { spq(C)->OpenEx(C.Str(0), C.Bool(1)); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("First"), QStringLiteral("procedure First"), [spq](const TrCall &C) { spq(C)->First(); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("Next"), QStringLiteral("procedure Next"), [spq](const TrCall &C) { spq(C)->Next(); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("Prior"), QStringLiteral("procedure Prior"), [spq](const TrCall &C) { spq(C)->Prior(); return QJSValue(); });
    Registry.AddMethod(sp, QStringLiteral("Eof"), QStringLiteral("function Eof: Boolean"), [spq](const TrCall &C) { return QJSValue(spq(C)->Eof()); });
    Registry.AddMethod(sp, QStringLiteral("Value"), QStringLiteral("function Value(const FieldName: string): Variant"),
                [spq](const TrCall &C) { return ToScriptValue(C.Engine(), spq(C)->Value(C.Str(0))); });
    Registry.AddMethod(sp, QStringLiteral("AsString"), QStringLiteral("function AsString(const FieldName: string): string"),
                [spq](const TrCall &C) { return QJSValue(spq(C)->Value(C.Str(0)).toString()); });
    Registry.AddMethod(sp, QStringLiteral("AsCurrency"), QStringLiteral("function AsCurrency(const FieldName: string): Currency"),
                [spq](const TrCall &C) {
                    // The value may already be an exact decimal, which is taken as it is and
                    // spared a trip through text. Anything else is parsed from its text, and a
                    // text that does not parse counts as zero. ToFixed(4) then brings both to the
                    // four decimals of a currency value.
                    const QVariant v = spq(C)->Value(C.Str(0));
                    TrDecimal d;
                    if (v.metaType() == QMetaType::fromType<TrDecimal>())
                        d = v.value<TrDecimal>();
                    else if (!TrDecimal::TryParse(v.toString(), d))
                        d = TrDecimal();
                    return QJSValue(TrDecimal::Parse(d.ToFixed(4)).ToString());
                });
    Registry.AddMethod(sp, QStringLiteral("IsNull"), QStringLiteral("function IsNull(const FieldName: string): Boolean"),
                [spq](const TrCall &C) { return QJSValue(spq(C)->Value(C.Str(0)).isNull()); });
    // The script's values reach the query as binds.
    Registry.AddMethod(sp, QStringLiteral("SetParam"), QStringLiteral("procedure SetParam(const Name: string; const Value: Variant)"),
                [spq](const TrCall &C) {
                    const QJSValue v = C.Arg(1);
                    spq(C)->BindVariables.insert(C.Str(0), v.isString() ? QVariant(v.toString()) : v.isNumber() ? QVariant(C.Int(1)) : v.toVariant());
                    return QJSValue();
                });
    Registry.AddProperty(sp, QStringLiteral("WhereCondition"), QStringLiteral("string"), [spq](const TrCall &C) { return QJSValue(spq(C)->WhereCondition); },
                  [spq](const TrCall &C, const QJSValue &V) { spq(C)->WhereCondition = V.toString(); });

    // ---- the command ----
    const QString cm = QStringLiteral("TbvxCommand");
    // As with the single-pass query, the parent is TfrxDataSet, so none of the record methods of
    // the common component class are registered for a command.
    Registry.AddClass(cm, QStringLiteral("TfrxDataSet"));
    auto cmd = [](const TrCall &C) { return C.Self<TbvxCommand>(); };
    Registry.AddMethod(cm, QStringLiteral("Execute"), QStringLiteral("function Execute(AutoCommit: Boolean = False): Integer"),
                [cmd](const TrCall &C) { return QJSValue(cmd(C)->Execute(C.Bool(0))); });
    Registry.AddMethod(cm, QStringLiteral("BatchExec"), QStringLiteral("function BatchExec(DataSet: TbvxCustomContainer; AutoCommit: Boolean = False): Integer"),
                [cmd](const TrCall &C) {
                    // The class name given to Object and the type in the cast must agree: the cast
                    // itself checks nothing, and a mismatch would treat one object as another.
                    auto *rows = static_cast<TbvxCustomContainer *>(C.Object(0, QStringLiteral("TbvxCustomContainer")));
                    return QJSValue(cmd(C)->BatchExec(*rows, C.Bool(1)));
                });
    Registry.AddMethod(cm, QStringLiteral("Commit"), QStringLiteral("procedure Commit"), [cmd](const TrCall &C) { cmd(C)->Commit(); return QJSValue(); });
    Registry.AddMethod(cm, QStringLiteral("Rollback"), QStringLiteral("procedure Rollback"), [cmd](const TrCall &C) { cmd(C)->Rollback(); return QJSValue(); });
    Registry.AddMethod(cm, QStringLiteral("SetParam"), QStringLiteral("procedure SetParam(const Name: string; const Value: Variant)"),
                [cmd](const TrCall &C) {
                    const QJSValue v = C.Arg(1);
                    cmd(C)->BindVariables.insert(C.Str(0), v.isString() ? QVariant(v.toString()) : v.isNumber() ? QVariant(C.Int(1)) : v.toVariant());
                    return QJSValue();
                });
    Registry.AddProperty(cm, QStringLiteral("Query"), QStringLiteral("string"), [cmd](const TrCall &C) { return QJSValue(cmd(C)->Query); });

    // ---- records: their values through the component that gave them ----
    Registry.AddMethod(QStringLiteral("TbuRecord"), QStringLiteral("IsValid"), QStringLiteral("function IsValid: Boolean"),
                [](const TrCall &) { return QJSValue(true); });
    Registry.AddMethod(cc, QStringLiteral("RecordValue"), QStringLiteral("function RecordValue(ARecord: TbuRecord; const FieldName: string): Variant"),
                [](const TrCall &C) {
                    // Reads a field of a given record, for example one that Locate returned,
                    // without moving the current record. The field comes from the component the
                    // method is called on, so the record should belong to that same component.
                    auto *r = static_cast<TbuRecord>(C.Object(0, QStringLiteral("TbuRecord")));
                    return ToScriptValue(C.Engine(), TbvxCustomContainer::TypedValue(Comp(C)->FieldByName(C.Str(1)), r));
                });

    // ---- the user's settings of the running report, and debug lines ----
    Registry.AddClass(QStringLiteral("TGlobalConfig"), QStringLiteral("TObject"));
    // Six types, two section forms and Read with Write make 24 methods, from ReadString to
    // WriteBooleanS. The S form takes a section first: in ReadIntegerS('Print', 'Copies', 1) the
    // section is argument 0, the name argument 1 and the default argument 2.
    for (const char *type : {"String", "WString", "Integer", "Float", "DateTime", "Boolean"}) {
        for (bool sub : {false, true}) {
            const QString t = QString::fromLatin1(type);
            const QString name = t + (sub ? QStringLiteral("S") : QString());
            const int at = sub ? 1 : 0; // the name's position; the value or default follows
            // The type, the flag and the position are captured by value, because the handlers run
            // long after the loop variables are gone. The type and the flag also build the
            // declaration text, so the script's signature and the handler's argument positions
            // come from the same pair.
            Registry.AddMethod(QStringLiteral("TGlobalConfig"), QStringLiteral("Read") + name,
                        QStringLiteral("function Read%1(%2const Name: string; DefValue: %3): %3").arg(name, sub ? QStringLiteral("const Section, ") : QString(), t),
                        [t, sub, at](const TrCall &C) {
                            TGlobalConfig *g = C.Self<TGlobalConfig>();
                            const QString sec = SettingsSection(C, sub), key = C.Str(at);
                            if (t == QLatin1String("Integer"))
                                return QJSValue(g->ReadInteger(sec, key, int(C.Int(at + 1))));
                            if (t == QLatin1String("Boolean"))
                                return QJSValue(g->ReadBoolean(sec, key, C.Bool(at + 1)));
                            if (t == QLatin1String("Float"))
                                return QJSValue(g->ReadFloat(sec, key, C.Arg(at + 1).toNumber()));
                            // String, WString and DateTime all end here, so a date setting is kept
                            // as text, and its default is read as text too.
                            return QJSValue(g->ReadString(sec, key, C.Str(at + 1)));
                        });
            Registry.AddMethod(QStringLiteral("TGlobalConfig"), QStringLiteral("Write") + name,
                        QStringLiteral("procedure Write%1(%2const Name: string; Value: %3)").arg(name, sub ? QStringLiteral("const Section, ") : QString(), t),
                        [t, sub, at](const TrCall &C) {
                            TGlobalConfig *g = C.Self<TGlobalConfig>();
                            const QString sec = SettingsSection(C, sub), key = C.Str(at);
                            // This chain of types has to match the one in the Read handler. A type
                            // handled in only one of them would be written in one form and read in
                            // another.
                            if (t == QLatin1String("Integer"))
                                g->WriteInteger(sec, key, int(C.Int(at + 1)));
                            else if (t == QLatin1String("Boolean"))
                                g->WriteBoolean(sec, key, C.Bool(at + 1));
                            else if (t == QLatin1String("Float"))
                                g->WriteFloat(sec, key, C.Arg(at + 1).toNumber());
                            else
                                g->WriteString(sec, key, C.Str(at + 1));
                            return QJSValue();
                        });
        }
    }
    Registry.AddGlobal(QStringLiteral("UserSettings"), QStringLiteral("function UserSettings: TGlobalConfig"), QStringLiteral("Common"),
                QStringLiteral("Возвращает объект, через который можно сохранить/загрузить пользовательские настройки"),
                [](const TrCall &C) {
                    // The handle asks GlobalConfig() again when it is resolved and keeps no
                    // pointer of its own. Without a configuration at the time of this call the
                    // script gets null, so it can test for that before using the settings.
                    return GlobalConfig() ? C.Bindings().Wrap(QStringLiteral("TGlobalConfig"), []() -> void * { return GlobalConfig(); })
                                          : QJSValue(QJSValue::NullValue);
                });
    Registry.AddGlobal(QStringLiteral("dbg"), QStringLiteral("procedure dbg(const s: string)"), QStringLiteral("Common"), QString(),
                [](const TrCall &C) {
                    DbgOut(C.Str(0));
                    return QJSValue();
                });

    // ---- the run's context ----
    Registry.AddGlobal(QStringLiteral("CurrentRecord"), QStringLiteral("function CurrentRecord: TbuRecord"), QStringLiteral("Brovix"),
                QStringLiteral("Текущая запись при контекстной печати"), [](const TrCall &C) {
                    TbvxReportParams *p = RunParams(C);
                    // A run without parameters and a run without a context record both give null,
                    // so the script needs one test. In the other case it gets a plain object with
                    // the fields as properties, not a handle to a component's record.
                    if (!p || p->CurrentRecord.isEmpty())
                        return QJSValue(QJSValue::NullValue);
                    return RecordObject(C, p->CurrentRecord);
                });
    Registry.AddGlobal(QStringLiteral("CurrentRecordset"), QStringLiteral("function CurrentRecordset: TbuRecordSet"), QStringLiteral("Brovix"),
                QStringLiteral("Текущий НД при контекстной печати"), [](const TrCall &C) {
                    // The records the user printed: the selected ones, else the current one.
                    TbvxReportParams *p = RunParams(C);
                    QList<QVariantMap> rows;
                    if (p)
                        rows = !p->SelectedRecords.isEmpty() ? p->SelectedRecords
                               : p->CurrentRecord.isEmpty()  ? QList<QVariantMap>()
                                                             : QList<QVariantMap>{p->CurrentRecord};
                    // The result is an array even when there is nothing to print from: its length
                    // is then 0. A script can loop over it without the null test that
                    // CurrentRecord needs.
                    QJSValue list = C.Engine()->newArray(quint32(rows.size()));
                    for (qsizetype i = 0; i < rows.size(); ++i)
                        list.setProperty(quint32(i), RecordObject(C, rows[i]));
                    return list;
                });
    Registry.AddGlobal(QStringLiteral("ContextName"), QStringLiteral("function ContextName: string"), QStringLiteral("Brovix"),
                QStringLiteral("Имя контекста (название НД)"), [](const TrCall &C) {
                    TbvxReportParams *p = RunParams(C);
                    return QJSValue(p ? p->ContextName : QString());
                });
    Registry.AddGlobal(QStringLiteral("ContextCode"), QStringLiteral("function ContextCode: string"), QStringLiteral("Brovix"),
                QStringLiteral("Расширение контекста"), [](const TrCall &C) {
                    TbvxReportParams *p = RunParams(C);
                    return QJSValue(p ? p->ContextCode : QString());
                });

    // ---- SQL literals of the session's connection ----
    // The report's queries take binds; these give a literal where a text is shown or logged.
    const QString sql = QStringLiteral("Brovix");
    Registry.AddGlobal(QStringLiteral("SQLFormatTime"), QStringLiteral("function SQLFormatTime(Dt: TDateTime): string"), sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatTime. Форматирует время в строку, подставляемую в SQL-запрос."),
                [](const TrCall &C) { return QJSValue(SqlDb()->FormatTime(DateTimeArg(C, 0), false)); });
    Registry.AddGlobal(QStringLiteral("SQLFormatDateTime"),
                QStringLiteral("function SQLFormatDateTime(Dt: TDateTime; IncludeTime: Boolean = False): string"), sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatDateTime. Форматирует дату (и опционально время) в строку, "
                               "подставляемую в SQL-запрос. Параметр Dt равный нулю интерпритируется как NULL"),
                [](const TrCall &C) { return QJSValue(SqlDb()->FormatDateTime(DateTimeArg(C, 0), C.Bool(1), false)); });
    Registry.AddGlobal(QStringLiteral("SQLFormatDateRange"),
                QStringLiteral("function SQLFormatDateRange(const FieldName: string; Dt1, Dt2: TDateTime; IncludeTime: Boolean = False): string"),
                sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatDateRange. Форматирует диапазон дат в строку, подставляемую в "
                               "SQL-запрос. Параметр FieldName - это или имя поля таблицы (в БД), или SQL-выражение, значение которого "
                               "будет сравниваться с датами. Если одна из дат равна нулю, то она игнорируется, если обе даты равны нулю, "
                               "то возвращается пустая строка."),
                [](const TrCall &C) {
                    // The bounds are arguments 1 and 2, after the field name. A bound left null or
                    // empty arrives as 0, which the help text above describes as ignored, so a
                    // range open at one end needs no separate function.
                    return QJSValue(SqlDb()->FormatDateRange(C.Str(0), DateTimeArg(C, 1), DateTimeArg(C, 2), C.Bool(3), false));
                });
    Registry.AddGlobal(QStringLiteral("SQLFormatDateIntersection"),
                QStringLiteral("function SQLFormatDateIntersection(const BegFName, EndFName: string; FrDt, ToDt: TDateTime; "
                               "CheckNulls: Boolean = False; IncludeTime: Boolean = False): string"),
                sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatDateIntersection. Форматирует условие для проверки пересечения "
                               "временного промежутка FrDt..ToDt с периодом, обозначаемым полями BegFName и EndFName. Результат - строка, "
                               "подставляемая в SQL-запрос. Параметры BegFName, EndFName - это или имя поля таблицы (в БД), или "
                               "SQL-выражение, значение которого будет сравниваться с датами. CheckNulls определяет, могут ли эти поля "
                               "содержать NULL-значения (если да, то формируется более сложное условие). Если одна из дат равна нулю, "
                               "то она игнорируется, если обе даты равны нулю, то возвращается пустая строка."),
                [](const TrCall &C) {
                    // Both dates always keep their time: IncludeTime changes nothing.
                    return QJSValue(SqlDb()->FormatDateIntersection(C.Str(0), C.Str(1), DateTimeArg(C, 2), DateTimeArg(C, 3),
                                                                    C.Bool(4), true, false));
                });
    Registry.AddGlobal(QStringLiteral("SQLFormatFloat"), QStringLiteral("function SQLFormatFloat(const Value: Double): string"), sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatFloat. Форматирует вещественное число в строку, подставляемую в "
                               "SQL-запрос."),
                [](const TrCall &C) {
                    // An exact decimal text stays exact; a number goes through the connection (always ".").
                    const QJSValue v = C.Arg(0);
                    if (v.isString()) {
                        TrDecimal d;
                        // A text that is not a number stops here. The literal is built from the
                        // parsed decimal and not from the text the script passed, so what reaches
                        // the SQL is a number in the decimal's own notation.
                        if (!TrDecimal::TryParse(v.toString().trimmed(), d))
                            throw EbvxException(QStringLiteral("Аргумент 1: \"%1\" не число").arg(v.toString()));
                        return QJSValue(d.ToString());
                    }
                    return QJSValue(SqlDb()->FormatFloat(v.toNumber()));
                });
    Registry.AddGlobal(QStringLiteral("SQLFormatString"), QStringLiteral("function SQLFormatString(const Value: string): string"), sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatString. Форматирует передаваемую строку (обрамляет кавычками) в "
                               "строку, подставляемую в SQL-запрос."),
                [](const TrCall &C) { return QJSValue(SqlDb()->FormatString(C.Str(0))); });
    Registry.AddGlobal(QStringLiteral("SQLFormatChar"), QStringLiteral("function SQLFormatChar(AChar: Char): string"), sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatChar. Форматирует символ в строку, подставляемую в SQL-запрос. "
                               "Символ #0 интерпретируется как NULL"),
                [](const TrCall &C) {
                    const QString t = C.Str(0);
                    // Only the first character of a longer text is used. An empty text becomes the
                    // zero character, which the help text above describes as NULL, and at(0) is
                    // not called on it, since an empty string has no first character.
                    return QJSValue(SqlDb()->FormatChar(t.isEmpty() ? QChar(0) : t.at(0)));
                });
    Registry.AddGlobal(QStringLiteral("SQLFormatValue"), QStringLiteral("function SQLFormatValue(const Value: Variant; IncludeTime: Boolean = False): string"),
                sql,
                QStringLiteral("Эквивалентно вызову Connection.FormatValue. Форматирует передаваемое вариантное значение в строку, "
                               "подставляемую в SQL-запрос. Если тип параметра - TDateTime, то опционально указывается, включать ли время"),
                [](const TrCall &C) {
                    const QJSValue v = C.Arg(0);
                    // The connection is fetched before the value is looked at, so a missing one
                    // raises an error even for null and Boolean values, which do not need it.
                    TbuDBConnection *db = SqlDb();
                    if (v.isUndefined() || v.isNull())
                        return QJSValue(QStringLiteral("null"));
                    if (v.isDate())
                        return QJSValue(db->FormatDateTime(QDateTimeToDateTime(v.toDateTime()), C.Bool(1), false));
                    if (v.isBool())
                        return QJSValue(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                    if (v.isNumber()) {
                        const double n = v.toNumber();
                        // Whole numbers below 2^53 are written as integers, so 1500000 comes out
                        // as those digits with no fraction or exponent. The finite test comes
                        // first because converting an infinity or NaN to an integer is undefined.
                        // Fractions and larger numbers go to FormatFloat; beyond 2^53 a double can
                        // no longer tell neighbouring integers apart.
                        if (std::isfinite(n) && n == std::trunc(n) && std::abs(n) < 9007199254740992.0)
                            return QJSValue(QString::number(qint64(n)));
                        return QJSValue(db->FormatFloat(n));
                    }
                    // Everything left is treated as text and formatted as a string literal. That
                    // includes amounts from AsCurrency and ids from AsInt64, which are texts in
                    // the script; SQLFormatFloat is the helper that turns a decimal text into a
                    // numeric literal.
                    return QJSValue(db->FormatString(v.toString()));
                });

    // ---- addresses: the address text of the suite and its parts ----
    const QString common = QStringLiteral("Common");
    Registry.AddGlobal(QStringLiteral("DecodeAddress"),
                QStringLiteral("procedure DecodeAddress(const AddressStr: WideString; var ZipCode: WideString; var CityID, StreetID, "
                               "PlaceID: integer; var House, Room, NonStdAddr, Remark: WideString)"),
                common, QStringLiteral("Декодирование адреса на составляющие"), [](const TrCall &C) {
                    TAddress a;
                    TbvxAddress::Decode(C.Str(0), a);
                    // Ids go back as texts when they pass 2^53, as every id does.
                    auto id = [](qint64 V) { return std::llabs(V) < (qint64(1) << 53) ? QJSValue(double(V)) : QJSValue(QString::number(V)); };
                    // Positions 1 to 8 follow the var parameters of the declaration, after the
                    // address text at 0. The link is by number only, so a parameter added or moved
                    // in the declaration has to be moved here too.
                    C.SetVar(1, QJSValue(a.ZipCode));
                    C.SetVar(2, id(a.CityID));
                    C.SetVar(3, id(a.StreetID));
                    C.SetVar(4, id(a.PlaceID));
                    C.SetVar(5, QJSValue(a.House));
                    C.SetVar(6, QJSValue(a.Room));
                    C.SetVar(7, QJSValue(a.NonStdAddr));
                    C.SetVar(8, QJSValue(a.Remark));
                    return QJSValue();
                });
    Registry.AddGlobal(QStringLiteral("EncodeAddress"),
                QStringLiteral("function EncodeAddress(const ZipCode: WideString; CityID, StreetID, PlaceID: integer; const House, Room, "
                               "NonStdAddr, Remark: WideString): WideString"),
                common, QStringLiteral("Кодирование адреса по составляющим"), [](const TrCall &C) {
                    // Only the eight parts; everything else of the address stays empty.
                    TAddress a;
                    // There is no address text in front here, so each part sits one position lower
                    // than in DecodeAddress: the zip code is 0 instead of 1 and the remark 7
                    // instead of 8.
                    a.ZipCode = C.Str(0);
                    a.CityID = C.Int(1);
                    a.StreetID = C.Int(2);
                    a.PlaceID = C.Int(3);
                    a.House = C.Str(4);
                    a.Room = C.Str(5);
                    a.NonStdAddr = C.Str(6);
                    a.Remark = C.Str(7);
                    return QJSValue(TbvxAddress::Encode(a));
                });
    Registry.AddGlobal(QStringLiteral("FormatAddress"), QStringLiteral("function FormatAddress(const AddressStr: WideString; const AFormat: WideString = ''): WideString"),
                common, QStringLiteral("Форматирование адреса, AFormat по умолчанию имеет значение '{Z }{C, }{S{, H}{, O}}{ [R]}'"),
                [](const TrCall &C) { return QJSValue(TbvxAddress::Format(C.Str(0), C.Str(1))); });

    // ---- numbers and money in words ----
    const QString cat = QStringLiteral("ctString");
    // Shared by Q_NumToRub and the older NumToRub. Omitted formats fall back to nrFull and
    // nrNumShort, the same 2 and 1 that NumToRub's declaration shows. The amount passes through
    // AmountToRaw, so "1234.56" goes on as 12345600, and a sum beyond the currency range raises an
    // error there.
    auto rub = [](const TrCall &C) {
        return QJSValue(Q_NumToRub(AmountToRaw(C.Dec(0)), int(C.Int(1, nrFull)), int(C.Int(2, nrNumShort))));
    };
    Registry.AddGlobal(QStringLiteral("Q_NumToRub"), QStringLiteral("function Q_NumToRub(V: Currency; RubFormat: Integer = nrFull; CopFormat: Integer = nrNumShort): string"),
                cat, QStringLiteral("Возвращает денежную сумму прописью. Параметр V должен содержать численное значение денежной суммы в рублях. Сотые доли выражают копейки. Параметры RubFormat и CopFormat определяют формат записи соответственно рублей и копеек. Если CopFormat = nrNone, то сумма округляется до рублей и копейки не выводятся. Если RubFormat = nrNone, то рубли не выводятся, а к копейкам прибавляется число рублей, умноженное на 100. Если оба параметра равны nrNone, просто возвращается строка, содержащая число V. Константа nrShTriad комбинируется с другими константами с помощью побитовой операции 'or'. Возвращаемая строка начинается с большой буквы. Если денежная сумма отрицательная, строка заключается в круглые скобки.\r  nrNumShort  = 1  Краткий числовой формат: '475084 руб.' или '15 коп.'\r  nrShort     = 3  Краткий строчный формат: 'Пять руб.' или 'десять коп.'\r  nrNumFull   = 0  Полный числовой формат: '342 рубля' или '25 копеек'\r  nrFull      = 2  Полный строчный формат: 'Один рубль' или 'две копейки'\r  nrShTriad   = 4  Краткая запись названий триад: тыс., млн., ...\r  nrNone      = 8  Нет рублей, нет копеек или простая числовая запись"), rub);
    Registry.AddGlobal(QStringLiteral("NumToRub"), QStringLiteral("function NumToRub(V: Currency; RubFormat: Integer = 2; CopFormat: Integer = 1): string"),
                QStringLiteral("Obsolete"), QStringLiteral("Устаревшая процедура/функция, используйте Q_NumToRub"), rub);
    Registry.AddGlobal(QStringLiteral("Q_NumToStr"), QStringLiteral("function Q_NumToStr(N: Integer; var S: string; FmtFlags: Integer = nsMale): Integer"),
                cat, QStringLiteral("Сохраняет в строке S число, переданное параметром N, записанное словами (по-русски). Параметр FmtFlags задает способ преобразования числа в строку. Функция Q_NumToStr возвращает номер формы, в которой должно стоять следующее за данным числом слово. Строка S всегда заканчивается пробелом. Константы для параметра FmtFlags (их можно объединять с помощью 'or'):\r  nsMale    = 1  Мужской род\r  nsFemale  = 2  Женский род\r  nsMiddle  = 3  Средний род\r  nsFull    = 0  Полное название триад:  тысяча, миллион, ...\r  nsShort   = 4  Краткое название триад:  тыс., млн., ...\rВозвращаемые значения функции Q_NumToStr:\r  rfmFirst  = 1  Первая форма: 'один слон' или 'двадцать одна кошка'\r  rfmSecond = 2  Вторая форма: 'три слона' или 'четыре кошки'\r  rfmThird  = 3  Третья форма: 'шесть слонов' или 'восемь кошек'"), [](const TrCall &C) {
                    QString s;
                    // Two results leave this call: the words go into argument 1, a var parameter,
                    // and the return value tells which form the next noun takes. That is why the
                    // flags are argument 2, and why they default to nsMale when omitted.
                    const int form = Q_NumToStr(C.Int(0), s, int(C.Int(2, nsMale)));
                    C.SetVar(1, QJSValue(s));
                    return QJSValue(form);
                });
    Registry.AddGlobal(QStringLiteral("Q_GetDateStr"), QStringLiteral("function Q_GetDateStr(Date: TDateTime): string"), cat, QStringLiteral("Возвращает строку, представляющую дату Date по-русски. Например,'9 февраля 2000 г.'"),
                [](const TrCall &C) {
                    const QJSValue v = C.Arg(0);
                    // The only text form read here is dd.MM.yyyy, fewer than DateTimeArg accepts.
                    // A text in another form gives an invalid QDate that is passed on; no error is
                    // raised at this point, unlike in dateArg below.
                    const QDate d = v.isDate() ? v.toDateTime().date() : QDate::fromString(v.toString(), QStringLiteral("dd.MM.yyyy"));
                    return QJSValue(Q_GetDateStr(d));
                });
    Registry.AddGlobal(QStringLiteral("Q_GetMonthStr"), QStringLiteral("function Q_GetMonthStr(Date: TDateTime): string"), cat, QStringLiteral("Возвращает строку, представляющую месяц и год, соответствующие дате Date, записанную по-русски. Например, 'Февраль 2000 г.'"),
                [](const TrCall &C) {
                    const QJSValue v = C.Arg(0);
                    const QDate d = v.isDate() ? v.toDateTime().date() : QDate::fromString(v.toString(), QStringLiteral("dd.MM.yyyy"));
                    return QJSValue(Q_GetMonthStr(d));
                });
    auto dateArg = [](const TrCall &C, int I) {
        const QJSValue v = C.Arg(I);
        QDateTime d = v.isDate() ? v.toDateTime() : QDateTime(QDate::fromString(v.toString(), QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
        // An age needs both of its dates, so there is no "none" here: an omitted, empty or
        // unreadable argument raises an error where DateTimeArg would return 0 for the first two.
        // Texts must be dd.MM.yyyy, and plain day numbers are refused as well, since their digits
        // do not fit that form.
        if (!d.isValid())
            throw EbvxException(QStringLiteral("Аргумент %1: \"%2\" не дата").arg(I + 1).arg(v.toString()));
        return QDateTimeToDateTime(d);
    };
    Registry.AddGlobal(QStringLiteral("FormatAge"),
                QStringLiteral("function FormatAge(const Birthday, Today: TDateTime; Short: Boolean = False; Format: TAgeFormat = afFull): string"),
                cat, QStringLiteral("Возвращает возраст. Параметр Birthday должен быть меньше, чем параметр Today. Параметр Short указывает, нужно ли сокращать наименования (дней/д., месяцев/мес.). Параметр Format указывает способ форматирования возраста:\r  afFull        = 0  Полный формат (15 лет 7 месяцев 24 дня)\r  afRoundDays   = 1  Округление до месяца (15 лет 8 месяцев)\r  afRoundMonths = 2  Округление до года (16 лет)"), [dateArg](const TrCall &C) {
                    return QJSValue(FormatAge(dateArg(C, 0), dateArg(C, 1), C.Bool(2), TAgeFormat(C.Int(3, afFull))));
                });
    Registry.AddGlobal(QStringLiteral("DecodeAge"),
                QStringLiteral("procedure DecodeAge(const Birthday, Today: TDateTime; out Years, Months, Days: Word)"), cat, QStringLiteral("Разбивает возраст от даты Birthday до даты Today на дни (Years), месяцы (Months) и дни (Days). Параметр Birthday должен быть меньше, чем параметр Today"),
                [dateArg](const TrCall &C) {
                    // The parts are collected in local variables and handed to the script after
                    // DecodeAge returns. If one of the dates is refused, the script's own
                    // variables keep the values they had.
                    int y = 0, m = 0, d = 0;
                    DecodeAge(dateArg(C, 0), dateArg(C, 1), y, m, d);
                    C.SetVar(2, QJSValue(y));
                    C.SetVar(3, QJSValue(m));
                    C.SetVar(4, QJSValue(d));
                    return QJSValue();
                });
    Registry.AddGlobal(QStringLiteral("FormatDuration"), QStringLiteral("function FormatDuration(Seconds: Integer): string"), cat, QStringLiteral("Приведение длительности Seconds, заданной в секундах, в строку вида ч:мм:сс"),
                [](const TrCall &C) { return QJSValue(FormatDuration(C.Int(0))); });
    Registry.AddGlobal(QStringLiteral("GetNumDeclination"), QStringLiteral("function GetNumDeclination(Num: Integer): TNumDeclination"), cat,
                QStringLiteral("Возвращает склонение числа:\r  ndZero      = 0  ноль (слонов)\r  ndOne       = 1  один (слон)\r  ndTwo       = 2  два  (слона)"), [](const TrCall &C) { return QJSValue(int(GetNumDeclination(C.Int(0)))); });
    // Amounts go in as exact texts, as for Q_NumToRub: a JS fraction would lose kopecks.
    const QString fmt = QStringLiteral("ctFormat");
    Registry.AddGlobal(QStringLiteral("FormatMoney"),
                QStringLiteral("function FormatMoney(Value: Extended; const Currency: string; MajFormat: Integer = nrFull; "
                               "MinFormat: Integer = nrNumShort): string"),
                fmt, QStringLiteral("Сумма в валюте справочника валют прописью; сумма передаётся текстом (\"1234.56\")"),
                [](const TrCall &C) {
                    // The amount takes the exact path from decimal to raw integer to Currency with
                    // no double in between. It is brought to four decimals on the way and is
                    // refused if the raw number does not fit 64 bits.
                    return QJSValue(FormatMoney(Currency::FromRaw(AmountToRaw(C.Dec(0))), C.Str(1), int(C.Int(2, nrFull)),
                                                int(C.Int(3, nrNumShort))));
                });
    Registry.AddGlobal(QStringLiteral("FormatMoneyEx"),
                QStringLiteral("function FormatMoneyEx(Value: Extended; const Currency: string; const Fmt: string = 'X (A) J Y k.'): string"),
                fmt, QStringLiteral("Расширенное форматирование валюты. Возможные параметры для строки Fmt:\r X - числовое представление рублей (целой части)\r y - числовое представление копеек (дробной части)\r Y - числовое представление копеек с ведущим нулём\r YY - приведение рублей к копейкам\r A - строчная запись рублей\r a - то же (сокр. триады)\r B - строчная запись копеек\r b - то же (сокр. триады)\r BB - приведение рублей к копейкам\r bb - то же (сокр. триады)\r J - наименование валюты (рублей)\r j - сокр. наименование валюты (руб)\r K - наименование валюты (копеек)\r k - сокр. наименование валюты (коп)\rПример: для Value = 1234.06, Currency = 'RUR', Fmt = 'X (A) J Y k.' результат будет: '1234 (тысяча двести тридцать четыре) рубля 06 коп.'"),
                [](const TrCall &C) {
                    // The default format is written twice, in the declaration and here, and this
                    // handler works with the one here. Changing only one of them would make the
                    // shown signature disagree with the result.
                    return QJSValue(FormatMoneyEx(Currency::FromRaw(AmountToRaw(C.Dec(0))), C.Str(1),
                                                  C.Str(2, QStringLiteral("X (A) J Y k."))));
                });
    Registry.AddEnum(QStringLiteral("TAgeFormat"), QStringLiteral("afFull, afRoundDays, afRoundMonths"));
    Registry.AddEnum(QStringLiteral("TNumDeclination"), QStringLiteral("ndZero, ndOne, ndTwo"));
    // Several of these are flags that a script joins with a bitwise or: nrFull (2) with nrShTriad
    // (4) gives 6, an amount in words with short names for thousands and millions. The program's
    // own constants are passed, so script and C++ share the same numbers.
    for (auto [n, v] : {std::pair{"nsMale", nsMale}, std::pair{"nsFemale", nsFemale}, std::pair{"nsMiddle", nsMiddle},
                        std::pair{"nsShort", nsShort}, std::pair{"nrNumFull", nrNumFull}, std::pair{"nrNumShort", nrNumShort},
                        std::pair{"nrFull", nrFull}, std::pair{"nrShort", nrShort}, std::pair{"nrShTriad", nrShTriad},
                        std::pair{"nrNone", nrNone}}) {
        Registry.AddConstant(QString::fromLatin1(n), v);
    }
    // It comes after the early return above, so the dialog, picture and mail members are also
    // added only when this registry is filled for the first time.
    RegisterReportObjectBindings(Registry);
}

namespace {

// The script procedure an event property names, called with the component first; its error
// stops the run with the component and the event named.
QJSValue CallEvent(const QPointer<QJSEngine> &Js, const QString &Component, const QString &Event, const QString &Proc,
                   const QJSValueList &Args)
{
    // The QPointer becomes null when the script engine is destroyed. An event that needs an answer
    // from the script cannot go on without it, so this is an error; the navigation events test the
    // engine themselves and do not get this far.
    if (!Js)
        throw EbvxException(QStringLiteral("%1.%2: сценарий отчёта уже завершён").arg(Component, Event));
    // The procedure is looked up by name in the script's global object on each call, so it has to
    // be a global one. A misspelt name in the event property shows up here, when the event fires
    // and not when the report is loaded.
    QJSValue fn = Js->globalObject().property(Proc);
    if (!fn.isCallable())
        throw EbvxException(QStringLiteral("%1.%2: в сценарии нет процедуры \"%3\"").arg(Component, Event, Proc));
    // An error thrown in the script does not cross this call as a C++ exception; it comes back as
    // an error value. It has to be tested and raised again here, or the run would continue as if
    // the event had succeeded.
    const QJSValue r = fn.call(Args);
    if (r.isError())
        throw EbvxException(QStringLiteral("%1.%2: %3").arg(Component, Event, r.toString()));
    return r;
}

void EquipEvents(TrScriptBindings &B, TbvxDataComponent *C, const QJSValue &Handle)
{
    const QPointer<QJSEngine> js(B.Engine());
    const QString name = C->ComponentName();
    auto *container = dynamic_cast<TbvxCustomContainer *>(C);
    // The events below belong to container components. For any other component the function ends
    // here, and its handle is still available to the script through AttachComponents.
    if (!container)
        return;
    // Navigation events; after the run (no script any more) they are quiet.
    const QPointer<TbvxDataComponent> self(C);
    // The function is stored in the component it refers to, so it holds the component and the
    // engine weakly: a strong reference would be a cycle that keeps the component alive. The
    // procedure's name is read from Events as the event fires, so the value current at that moment
    // counts.
    C->FireEvent = [js, name, self, Handle](const QString &Event) {
        if (js && self)
            CallEvent(js, name, Event, self->Events.value(Event), {Handle});
    };
    C->CheckEof = [js, name, self, Handle](bool Eof) {
        if (!js || !self)
            return Eof;
        // A JS function cannot change a Boolean variable of its caller, so the flag travels in the
        // value property of a small object. If the data is at its end, value starts as true; a
        // script that sets it to false makes this function return false, and the component is told
        // that there is more. A script that leaves it alone confirms the flag it was given.
        QJSValue end = js->newObject();
        end.setProperty(QStringLiteral("value"), Eof);
        CallEvent(js, name, QStringLiteral("OnCheckEOF"), self->Events.value(QStringLiteral("OnCheckEOF")), {Handle, end});
        return end.property(QStringLiteral("value")).toBool();
    };
    // The handler is installed only when the report names a procedure, so without one the
    // component keeps whatever it had. Unlike the navigation events, the procedure's name is fixed
    // here, when the script is equipped.
    if (const QString proc = C->Events.value(QStringLiteral("OnGetFieldType")); !proc.isEmpty())
        container->OnGetFieldType = [js, name, proc, Handle](const QString &Field, TfrxFieldType Default) {
            // The type goes in and comes back through the third argument's value.
            QJSValue type = js ? js->newObject() : QJSValue();
            type.setProperty(QStringLiteral("value"), int(Default));
            CallEvent(js, name, QStringLiteral("OnGetFieldType"), proc, {Handle, Field, type});
            const int t = type.property(QStringLiteral("value")).toInt();
            // The script can put any number into value. One outside the enum's range falls back to
            // the type the component proposed, so the cast does not produce a field type that the
            // program does not know.
            return t >= fftNumeric && t <= fftDateTime ? TfrxFieldType(t) : Default;
        };
    // The query passed to the handler is ignored because Handle already stands for it in the
    // script. AttachComponents relies on this member being empty when no procedure is named: that
    // is how it tells which queries still wait for the event.
    if (auto *query = dynamic_cast<TbvxQuery *>(C))
        if (const QString proc = C->Events.value(QStringLiteral("OnCreateFields")); !proc.isEmpty())
            query->OnCreateFields = [js, name, proc, Handle](TbvxQuery *) {
                CallEvent(js, name, QStringLiteral("OnCreateFields"), proc, {Handle});
            };
}

} // namespace

void AttachComponents(TrEngine &Engine, const QList<std::shared_ptr<TbvxDataComponent>> &Components,
                      std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &, const QVariantMap &)> Runner,
                      std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &, const QVariantMap &)> Cursor)
{
    // Registration comes first, because the hook below wraps components by their class names and
    // the script needs those classes and their members to exist.
    RegisterReportsBindings();
    TrEngine *engine = &Engine;
    for (const auto &c : Components) {
        // Variables are looked up in the engine's template at the moment a component asks, so
        // later changes are seen. The engine is held by a bare pointer and must outlive such
        // calls. This is set before the components are initialized at the end, since a query may
        // need its variables to select.
        c->Variable = [engine](const QString &N) { return engine->Template().Variable(N); };
        // A single-pass query gets the Cursor function when the caller supplied one and falls back
        // to Runner otherwise. Other components keep the runner they came with, as nothing here
        // sets one for them.
        if (auto *q = dynamic_cast<TbvxSinglePassQuery *>(c.get()))
            q->Runner = Cursor ? Cursor : Runner;
        Engine.AddDataSet(c);
    }
    // Queries that selected before the script existed get their fields event once its
    // procedures do; those opened later by the script get it as they open.
    auto pending = std::make_shared<QList<QPointer<TbvxQuery>>>();
    // A hook set earlier is kept and called first from inside the new one, so attaching components
    // does not switch off what another part of the program added to the engine.
    auto before = Engine.OnEquipScript;
    // The components are captured by value, so the engine's hook shares their ownership and they
    // stay alive while it can still run. The waiting list is shared with the hook below; it is a
    // shared object because both hooks run after this function has returned.
    Engine.OnEquipScript = [before, Components, pending](TrScriptBindings &B) {
        if (before)
            before(B);
        for (const auto &c : Components) {
            // One handle serves both purposes: it becomes the script's global variable with the
            // component's name, and it is the first argument of the event procedures. The script
            // therefore meets the same object in its main code and in its events.
            const QJSValue handle = B.WrapQObject(c->ClassName(), c.get());
            B.SetGlobal(c->ComponentName(), handle);
            EquipEvents(B, c.get(), handle);
            // This test must follow EquipEvents, which sets OnCreateFields. A query with no fields
            // yet has not selected and is left out, because it will raise the event itself when it
            // opens; adding it here would raise the event twice.
            if (auto *q = dynamic_cast<TbvxQuery *>(c.get()); q && q->OnCreateFields && !q->Fields().isEmpty())
                pending->append(q);
        }
    };
    auto ready = Engine.OnScriptReady;
    // The script's procedures can be called only from this point, so the waiting events are raised
    // here and not while the script is being equipped. As with the other hook, the earlier one
    // runs first.
    Engine.OnScriptReady = [ready, pending] {
        if (ready)
            ready();
        // The list is emptied before the first call, so each waiting query gets its event once,
        // even if the hook runs again or a procedure fails halfway. Entries are weak pointers, and
        // a query destroyed in the meantime is skipped.
        for (const QPointer<TbvxQuery> &q : std::exchange(*pending, {}))
            if (q && q->OnCreateFields)
                q->OnCreateFields(q);
    };
    // Opened before the run, so that the bands and the script find their data.
    for (const auto &c : Components)
        c->Initialize();
}
