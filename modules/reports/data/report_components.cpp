/*
 * Turns the data set definitions of a report template into live components and serves their rows
 * in two ways. CreateComponents makes and links the components; Open then loads the container, and
 * Sort fills m_order, from which both ways draw. The cursor (First, Next, Prior, Eof) walks
 * m_matches, narrowed by Filters and the master's current record. RowCount and the Value that
 * takes a row read m_view, narrowed by Filters and the range but not by a master. Open does not
 * place the cursor, so First has to come before Next.
 */
#include "reports/data/report_components.h"
#include "report/report_decimal.h"
#include "session/session.h"
#include "base/db_connection.h"

#include "base/bind_variables.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "report/report_bindings.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Splits a semicolon list and drops blank parts, so "ID; CODE;;" gives ID and CODE. Master and
// detail key lists are paired by position, so a dropped part moves up the ones after it.
QStringList SplitNames(const QString &S)
{
    QStringList out;
    for (const QString &n : S.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            out.append(n.trimmed());
    return out;
}

// Text other than 1 or true (in whatever letter case) reads as false without an error, unlike the
// numbers and range names in SetBaseProperty.
bool BoolText(const QString &V) { return V.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || V == QLatin1String("1"); }

// Counts days from 30 December 1899, with the time as a fraction of a day: 1.25 gives 31 December
// 1899, 06:00.
QDateTime FromDateTime(TDateTime V)
{
    const double days = std::floor(V);
    // Rounding to whole milliseconds absorbs the error of the binary fraction. A result of
    // 86400000 carries into the next day, because addMSecs works on the full date and time.
    const qint64 ms = qint64(std::llround((V - days) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
}

} // namespace

// Sets a property common to the data components, or an event procedure listed in AEvents, by a
// name in any letter case. False means that the name is unknown, which CreateComponents reports; a
// known name with an unusable value throws from here.
bool TbvxDataComponent::SetBaseProperty(const QString &Name, const QString &Value, std::initializer_list<const char *> AEvents)
{
    const QString n = Name.toLower();
    bool ok = true;
    if (n == QLatin1String("name"))
        SetComponentName(Value);
    else if (n == QLatin1String("username"))
        SetUserName(Value);
    else if (n == QLatin1String("params"))
        Params = SplitNames(Value);
    else if (n == QLatin1String("tag"))
        Tag = Value.trimmed().isEmpty() ? 0 : Value.trimmed().toLongLong(&ok);
    else if (n == QLatin1String("indextag"))
        IndexTag = Value.trimmed().isEmpty() ? 0 : Value.trimmed().toLongLong(&ok);
    else if (n == QLatin1String("description"))
        DescriptionText = Value;
    else if (n == QLatin1String("enabled"))
        Enabled = BoolText(Value);
    else if (n == QLatin1String("rangebegin")) {
        if (Value == QLatin1String("rbFirst"))
            RangeBegin = rbFirst;
        else if (Value == QLatin1String("rbCurrent"))
            RangeBegin = rbCurrent;
        else
            ok = false;
    } else if (n == QLatin1String("rangeend")) {
        if (Value == QLatin1String("reLast"))
            RangeEnd = reLast;
        else if (Value == QLatin1String("reCurrent"))
            RangeEnd = reCurrent;
        else if (Value == QLatin1String("reCount"))
            RangeEnd = reCount;
        else
            ok = false;
    } else if (n == QLatin1String("rangeendcount")) {
        RangeEndCount = Value.trimmed().isEmpty() ? 0 : Value.trimmed().toInt(&ok);
        // A count such as -1 parses as a number but is refused all the same; an empty text has
        // become 0 and passes.
        ok = ok && RangeEndCount >= 0;
    } else {
        // Names match in any letter case but are stored in the spelling of AEvents, so one event
        // has one key in Events however the template writes it.
        for (const char *e : AEvents)
            if (n == QString::fromLatin1(e).toLower()) {
                // The procedure's name; an empty one means none.
                if (Value.trimmed().isEmpty())
                    Events.remove(QString::fromLatin1(e));
                else
                    Events.insert(QString::fromLatin1(e), Value.trimmed());
                return true;
            }
        return false;
    }
    // A value the property cannot take is refused like an unknown property, naming it.
    if (!ok)
        throw EbvxException(QStringLiteral("%1: неверное значение свойства %2: \"%3\"").arg(m_name, Name, Value));
    return true;
}

// Turns RangeBegin and RangeEnd into a first row and a length within Count rows; Current is the
// index of the current row, or -1. With 10 rows and Current 3, rbCurrent with reCount and a
// RangeEndCount of 4 gives First 3 and Length 4, rows 3 to 6. Without a valid Current, a range
// that depends on it falls back to the first or the last row.
void TbvxDataComponent::ApplyRange(int Count, int Current, int &First, int &Length) const
{
    First = 0;
    Length = 0;
    if (!Enabled || Count <= 0)
        return;
    if (RangeBegin == rbCurrent && Current >= 0 && Current < Count)
        First = Current;
    // The index after the last row, hence Current + 1 for reCurrent: from rbFirst with Current 3
    // that makes 4 rows. The sum with RangeEndCount is made in 64 bits, since a large count could
    // overflow an int.
    int end = Count;
    if (RangeEnd == reCurrent && Current >= First && Current < Count)
        end = Current + 1;
    else if (RangeEnd == reCount)
        end = int(std::min<qint64>(Count, qint64(First) + RangeEndCount));
    Length = std::max(0, end - First);
}

// ---- the base ----

TbvxCustomContainer::TbvxCustomContainer(TbuDatabase *Db, QObject *Parent) : TbvxDataComponent(Parent), m_db(Db) {}

TbvxCustomContainer::~TbvxCustomContainer() = default;

// Binds another container, or none, and drops what was derived from the old one, as the records in
// m_order and m_matches came from its record set. m_eof is raised, so Next throws until First has
// run. The component does not own C.
void TbvxCustomContainer::SetContainer(TbuDataContainer *C)
{
    m_container = C;
    m_relationDirty = true;
    m_current = nullptr;
    m_matches.clear();
    m_order.clear();
    m_viewDirty = true;
    m_eof = true;
}

void TbvxCustomContainer::SetTableName(const QString &V) { m_tableName = V; }

// The keys are looked up by ResolveRelation at the next use, not here, so the master may still be
// without a container at this point.
void TbvxCustomContainer::SetMaster(TbvxCustomContainer *V)
{
    m_master = V;
    m_relationDirty = true;
}

void TbvxCustomContainer::SetMasterPKFields(const QString &V)
{
    MasterPKFields = V;
    m_relationDirty = true;
}

// Handles the container properties and hands the rest to SetBaseProperty with the events the class
// offers; OnCreateFields is accepted for TbvxQuery alone. Filters, Indexes and FieldAliases hold
// one entry per line.
bool TbvxCustomContainer::SetProperty(const QString &Name, const QString &Value)
{
    const QString n = Name.toLower();
    if (n == QLatin1String("name"))
        SetComponentName(Value);
    else if (n == QLatin1String("username"))
        SetUserName(Value);
    else if (n == QLatin1String("tablename"))
        SetTableName(Value);
    else if (n == QLatin1String("masterpkfields"))
        SetMasterPKFields(Value);
    else if (n == QLatin1String("masterfkfields"))
        MasterFKFields = Value;
    else if (n == QLatin1String("sortmode")) {
        if (Value == QLatin1String("asNone"))
            SortMode = TbuAutoSortMode::asNone;
        else if (Value == QLatin1String("asDescending"))
            SortMode = TbuAutoSortMode::asDescending;
        else if (Value == QLatin1String("asAscending"))
            SortMode = TbuAutoSortMode::asAscending;
        else
            return false;
    } else if (n == QLatin1String("sortbyfields"))
        SortByFields = Value;
    else if (n == QLatin1String("filters"))
        Filters = Value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    else if (n == QLatin1String("checkup"))
        CheckUp = BoolText(Value);
    else if (n == QLatin1String("checkuplookup"))
        CheckUpLookup = BoolText(Value);
    else if (n == QLatin1String("forcerefresh"))
        ForceRefresh = BoolText(Value);
    else if (n == QLatin1String("sqlselect"))
        SQLSelect = Value;
    else if (n == QLatin1String("wherecondition"))
        WhereCondition = Value;
    else if (n == QLatin1String("indexes"))
        Indexes = Value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    else if (n == QLatin1String("opendatasource"))
        OpenDataSource = BoolText(Value);
    else if (n == QLatin1String("closedatasource"))
        CloseDataSource = BoolText(Value);
    else if (n == QLatin1String("fieldaliases"))
        FieldAliases = Value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    else if (ClassName() == QLatin1String("TbvxQuery"))
        return SetBaseProperty(Name, Value, {"OnGetFieldType", "OnCreateFields", "OnCheckEOF", "OnFirst", "OnNext", "OnPrior",
                                             "OnOpen", "OnClose"});
    else
        return SetBaseProperty(Name, Value, {"OnGetFieldType", "OnCheckEOF", "OnFirst", "OnNext", "OnPrior", "OnOpen", "OnClose"});
    return true;
}

void TbvxCustomContainer::QueryError(const QString &Message) const
{
    throw EbvxException(QStringLiteral("%1: ошибка выполнения запроса:\r\n%2").arg(m_name, Message));
}

// Loads or checks the records, creates the listed indexes and sorts. A filled SQLSelect takes
// precedence over CheckUp, while CheckUpLookup works with either or alone. Errors on the way, a
// missing container included, are rethrown by QueryError with the component's name in front.
void TbvxCustomContainer::Open()
{
    // A cached type may belong to a field of the earlier load, and OnGetFieldType may answer
    // differently this time.
    m_types.clear();
    m_viewDirty = true;
    try {
        if (!m_container)
            throw EbvxException(QStringLiteral("контейнер \"%1\" не найден").arg(m_tableName));
        if (!SQLSelect.trimmed().isEmpty()) {
            const auto st = m_container->State();
            // Records that are loaded and not marked for refresh are kept, so a second Open does
            // not run SQLSelect again unless ForceRefresh is set.
            if (ForceRefresh || !st.testFlag(csuExternalLoaded) || st.testFlag(csuNeedRefresh)) {
                BindParams(m_container);
                const QString sql = m_container->SQLApplyMacros(SQLSelect, WhereCondition, {}, QString());
                m_container->SQLSelectRecords(sql, {});
            }
            if (CheckUpLookup)
                m_container->SQLCheckUpLookup();
        } else if (CheckUp && m_container->IsSQLContainer()) {
            m_container->SQLCheckUp(CheckUpLookup, ForceRefresh, WhereCondition, {});
        } else if (CheckUpLookup && m_container->IsSQLContainer()) {
            m_container->SQLCheckUpLookup();
        }
        // An index that is found already is left alone, so opening twice does not create it twice.
        for (const QString &line : Indexes)
            if (!line.trimmed().isEmpty() && !m_container->FindIndex(line.trimmed()))
                m_container->CreateIndex(line.trimmed());
        Sort();
    } catch (const Exception &e) {
        QueryError(e.Message());
    } catch (const std::exception &e) {
        QueryError(QString::fromUtf8(e.what()));
    }
    // Stands outside the try block, so an error from the event is not reported as a failed query.
    Fire("OnOpen");
}

void TbvxCustomContainer::OpenEx(const QString &Where, bool GoToFirst)
{
    WhereCondition = Where;
    Open();
    if (GoToFirst)
        First();
}

void TbvxCustomContainer::Finalize()
{
    m_matches.clear();
    m_current = nullptr;
}

// Rebuilds m_order from all records of the container and sorts it by SortByFields; with asNone or
// no names the order of the record set stays. It neither filters nor moves the cursor.
void TbvxCustomContainer::Sort()
{
    m_order.clear();
    m_viewDirty = true;
    if (!m_container)
        return;
    TbuRecordSet *rs = m_container->Records();
    m_order.reserve(rs->RecordCount());
    for (int i = 0; i < rs->RecordCount(); ++i)
        m_order.append(rs->_At(i));
    const QStringList names = SplitNames(SortByFields);
    // In a container that has no fields yet FieldByName would throw for the first name, so such a
    // container is left unsorted.
    if (names.isEmpty() || SortMode == TbuAutoSortMode::asNone || m_container->Fields()->Count() == 0)
        return;
    QList<TbuField *> fields;
    for (const QString &n : names)
        fields.append(FieldByName(n));
    const int sign = SortMode == TbuAutoSortMode::asDescending ? -1 : 1;
    TbuDataContainer *c = m_container;
    // The first field that differs decides. For asDescending sign is -1: if a is greater, r is 1,
    // the product is -1 and a goes first. Records equal in all the fields keep their record set
    // order, because the sort is stable.
    std::stable_sort(m_order.begin(), m_order.end(), [&](TbuRecord a, TbuRecord b) {
        for (TbuField *f : fields) {
            const int r = c->CompareRecords(a, b, f);
            if (r != 0)
                return sign * r < 0;
        }
        return false;
    });
}

// Fills m_masterKeys with the master's fields that MasterFKFields is matched against: those named
// in MasterPKFields, or the master's PKFields when that is blank. The dirty flag is cleared only
// on success, so a failed attempt is repeated at the next call.
void TbvxCustomContainer::ResolveRelation()
{
    if (!m_relationDirty)
        return;
    try {
        m_masterKeys.clear();
        if (!m_master || !m_master->Container()) {
            m_relationDirty = false;
            return;
        }
        TbuDataContainer *mc = m_master->Container();
        if (!MasterPKFields.trimmed().isEmpty()) {
            for (const QString &n : SplitNames(MasterPKFields)) {
                TbuField *f = mc->FindField(n);
                if (!f)
                    throw EbvxException(QStringLiteral("поле \"%1\" не найдено в \"%2\"").arg(n, mc->Name()));
                m_masterKeys.append(f);
            }
        } else {
            const TInternalFieldList &pk = mc->PKFields();
            QStringList names;
            for (int i = 0; i < pk.Count(); ++i) {
                m_masterKeys.append(pk[i]);
                names.append(pk[i]->Name());
            }
            // From here on the property holds the key names, so a later resolve takes the branch
            // by name above.
            MasterPKFields = names.join(QLatin1Char(';'));
        }
        m_relationDirty = false;
    } catch (const Exception &e) {
        throw EbvxException(QStringLiteral("%1: ошибка в Master-Detail отношении (%2)").arg(m_name, e.Message()));
    }
}

// Builds the search condition as fields and values that belong together by index, first the
// relation to the master, then Filters. With MasterFKFields "ORDER_ID" and a master key of 7,
// ORDER_ID is paired with 7. ResolveRelation has to run before, because m_masterKeys is read here.
QList<TbuField *> TbvxCustomContainer::KeyFields(QVariantList &Values)
{
    QList<TbuField *> fields;
    if (m_master) {
        const QStringList fk = SplitNames(MasterFKFields);
        if (fk.size() != m_masterKeys.size())
            throw EbvxException(QStringLiteral("полей связи %1, ключа Master-контейнера %2").arg(fk.size()).arg(m_masterKeys.size()));
        // Null when the master has no current record. The key fields are then paired with null
        // values rather than left out, since without them the detail would no longer be limited by
        // its master.
        TbuRecord mr = m_master->CurrentRecord();
        for (int i = 0; i < fk.size(); ++i) {
            fields.append(FieldByName(fk[i]));
            Values.append(mr ? TypedValue(m_masterKeys[i], mr) : QVariant());
        }
    }
    for (const QString &line : Filters) {
        // The split is at the first equals sign, and only the name is trimmed: "CODE = A=B" pairs
        // CODE with " A=B". A line with no sign, or with nothing before it, is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        fields.append(FieldByName(line.left(eq).trimmed()));
        Values.append(line.mid(eq + 1));
    }
    return fields;
}

namespace {
// A typed value as the container's cells take it (decimals as text, exactly).
QVariant CellValue(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return V.value<TrDecimal>().ToString();
    return V;
}

} // namespace

void TbvxCustomContainer::BindParams(TbuDataContainer *C) const
{
    // The query's values are binds, never text in the statement.
    for (const QString &p : Params) {
        const QVariant v = CellValue(Variable ? Variable(p) : QVariant());
        // A name that is already bound gets its new value in place, so repeated Opens do not add
        // it again.
        const int i = C->BindVariables()->IndexOf(p);
        if (i >= 0)
            C->BindVariables()->At(i)->SetAsVariant(v);
        else
            C->BindVariables()->Add(p, v);
    }
}

namespace {
// Keeps the records of Order that the iterator accepts, in their order; with no fields it returns
// them all. Values needs one entry per field. Each call scans the whole of Order.
QList<TbuRecord> Matching(TbuDataContainer *C, const QList<TbuRecord> &Order, const QList<TbuField *> &Fields,
                          const QVariantList &Values)
{
    if (Fields.isEmpty())
        return Order;
    TbuIterator it;
    it.Init(C->Records(), std::span<TbuField *const>(Fields.constData(), Fields.size()));
    for (int i = 0; i < Values.size(); ++i)
        it.SetValue(i, CellValue(Values[i]));
    QList<TbuRecord> out;
    for (TbuRecord r : Order)
        if (it.Accept(r))
            out.append(r);
    return out;
}
} // namespace

// Starts the walk: finds the matches for the master's present record and stands on the first. Next
// does not rebuild m_matches, so a detail needs a new First whenever its master has moved.
void TbvxCustomContainer::First()
{
    try {
        ResolveRelation();
        // Covers a container that has records although Sort has not run since it was bound, as
        // after SetContainer without Open.
        if (m_order.isEmpty() && m_container && m_container->Records()->RecordCount() > 0)
            Sort();
        QVariantList values;
        const QList<TbuField *> fields = m_container ? KeyFields(values) : QList<TbuField *>();
        m_matches = m_container ? Matching(m_container, m_order, fields, values) : QList<TbuRecord>();
    } catch (const Exception &e) {
        throw EbvxException(QStringLiteral("При навигации по НД \"%1\" возникла ошибка:\r\n  %2\r\n\r\nВозможная причина: указанный НД не открыт")
                                .arg(m_name, e.Message()));
    }
    // -1 tells Prior that there is no record to go back to.
    m_prior = -1;
    m_pos = m_matches.isEmpty() ? -1 : 0;
    m_current = m_pos >= 0 ? m_matches[0] : nullptr;
    m_eof = m_pos < 0;
    m_eofCalls = 0;
    Fire("OnFirst");
}

// Past the last match m_current becomes null and m_eof true. With 3 matches the third Next takes
// m_pos from 2 to 3 and ends the walk; a fourth throws.
void TbvxCustomContainer::Next()
{
    if (m_eof)
        throw EbvxException(QStringLiteral("%1: достигнут конец набора данных").arg(m_name));
    m_prior = m_pos;
    ++m_pos;
    m_eof = m_pos >= m_matches.size();
    m_current = m_eof ? nullptr : m_matches[m_pos];
    m_eofCalls = 0;
    Fire("OnNext");
}

void TbvxCustomContainer::Prior()
{
    // One step back only: the record current before the last Next.
    if (m_prior < 0 || m_prior >= m_matches.size())
        return;
    // m_prior is not changed, so a second Prior stays on the same record. It also leads back from
    // the end: with 3 matches m_pos goes from 3 to 2 and m_eof is lowered.
    m_pos = m_prior;
    m_current = m_matches[m_pos];
    m_eof = false;
    Fire("OnPrior");
}

// First and Next set the counter back to 0, so a loop that tests Eof without moving on throws at
// its 1001st test instead of hanging.
bool TbvxCustomContainer::Eof()
{
    if (++m_eofCalls > 1000)
        throw EbvxException(QStringLiteral("Выявлено зацикливание при навигации по НД \"%1\"").arg(m_name));
    return CheckedEof(m_eof);
}

// Counts all records of the container, regardless of Filters, master and range; RowCount is the
// one that respects Filters and the range.
int TbvxCustomContainer::RecordCount() const
{
    if (!m_container)
        throw EbvxException(QStringLiteral("%1: текущая запись не определена (набор данных пуст, либо не открыт)").arg(m_name));
    return m_container->Records()->RecordCount();
}

// Returns the cursor's record or, for a detail that has none, the first record matching its master
// now. This search leaves the cursor where it is. KeyFields asks the master for its own
// CurrentRecord, so a chain of details is resolved upwards from one call.
TbuRecord TbvxCustomContainer::CurrentRecord()
{
    if (m_current)
        return m_current;
    if (!m_master || !m_container)
        return nullptr;
    try {
        ResolveRelation();
        QVariantList values;
        const QList<TbuField *> fields = KeyFields(values);
        // Without a condition Matching would return all records, and the first of them would pass
        // for a match.
        if (fields.isEmpty())
            return nullptr;
        if (m_order.isEmpty())
            Sort();
        const QList<TbuRecord> found = Matching(m_container, m_order, fields, values);
        return found.isEmpty() ? nullptr : found.first();
    } catch (const Exception &e) {
        throw EbvxException(QStringLiteral("При навигации по НД \"%1\" возникла ошибка:\r\n  %2\r\n\r\nВозможная причина: указанный НД не открыт")
                                .arg(m_name, e.Message()));
    }
}

// m_pos, m_prior and m_eof stay as they are, so a following Next goes on from the old position and
// not from R.
void TbvxCustomContainer::SetCurrentRecord(TbuRecord R) { m_current = R; }

// Never returns null. The message tells a walk that has ended from a set that is empty or not
// open.
TbuRecord TbvxCustomContainer::ValidCurrentRecord()
{
    TbuRecord r = CurrentRecord();
    if (r)
        return r;
    if (m_container && m_container->Records()->RecordCount() > 0)
        throw EbvxException(QStringLiteral("%1: текущая запись не определена (достигнут конец набора данных)").arg(m_name));
    throw EbvxException(QStringLiteral("%1: текущая запись не определена (набор данных пуст, либо не открыт)").arg(m_name));
}

TbuField *TbvxCustomContainer::FieldByName(const QString &Field) const
{
    TbuField *f = m_container ? m_container->FindField(Field) : nullptr;
    if (!f)
        throw EbvxException(QStringLiteral("%1: поле \"%2\" не найдено").arg(m_name, Field));
    return f;
}

// Gives the type the report works with, cached by lower-case name so that OnGetFieldType is asked
// once; TbvxCustomContainer::Open empties the cache. Types missing from the switch start as
// fftNumeric, dates and CLOBs too. Value passes such cells on as TypedValue reads them, so a date
// still arrives as a date.
TfrxFieldType TbvxCustomContainer::FieldType(const QString &Field)
{
    const QString key = Field.toLower();
    if (auto it = m_types.constFind(key); it != m_types.constEnd())
        return *it;
    TbuField *f = FieldByName(Field);
    TfrxFieldType t = fftNumeric;
    switch (f->DataType()) {
    case ftuString:
    case ftuChar:
    case ftuWideString:
        t = fftString;
        break;
    case ftuBoolean:
        t = fftBoolean;
        break;
    default:
        break;
    }
    if (OnGetFieldType)
        t = OnGetFieldType(key, t);
    m_types.insert(key, t);
    return t;
}

// Reads a cell in the type nearest to its column, for the report's values and for the master keys
// in KeyFields. A null cell, field or record gives an invalid QVariant.
QVariant TbvxCustomContainer::TypedValue(TbuField *F, TbuRecord R)
{
    if (!F || !R || F->IsNull(R))
        return QVariant();
    switch (F->DataType()) {
    case ftuString:
    case ftuChar:
    case ftuWideString:
    case ftuCLOB:
        return F->AsString(R);
    case ftuBoolean:
        return F->AsBool(R);
    case ftuInteger:
    case ftuInt64:
        return QVariant(qint64(F->AsInt64(R)));
    case ftuCurrency: {
        // Four decimals kept as such: 12.3400 reads 12.34.
        const Currency c = F->AsCurrency(R);
        // The scaled number goes through text into a decimal division, so 123400 becomes 12.34
        // without passing through a double.
        return QVariant::fromValue(TrDecimal::Parse(QString::number(c.Value)) / TrDecimal(Currency::Scale));
    }
    case ftuFloat: {
        // A numeric column read into a double: its shortest text is the decimal the server had.
        TrDecimal d;
        const double v = F->AsFloat(R);
        // 0.1 gives the text "0.1" and from it the exact decimal. A value whose text does not
        // parse is returned as the double.
        if (TrDecimal::TryParse(QString::number(v, 'g', QLocale::FloatingPointShortest), d))
            return QVariant::fromValue(d);
        return v;
    }
    case ftuDate:
        return FromDateTime(F->AsDatetime(R)).date();
    // A time alone falls on the base day: 0.25 reads as 30 December 1899, 06:00.
    case ftuTime:
    case ftuDateTime:
        return FromDateTime(F->AsDatetime(R));
    default:
        return F->AsVariant(R);
    }
}

// The field is looked up before the record, so a misspelt name is reported as such even when there
// is no current record. A null cell reads as an empty string for fftString and as false for
// fftBoolean; for the other types it stays invalid.
QVariant TbvxCustomContainer::Value(const QString &Field)
{
    TbuField *f = FieldByName(Field);
    TbuRecord r = ValidCurrentRecord();
    const TfrxFieldType t = FieldType(Field);
    const QVariant v = TypedValue(f, r);
    switch (t) {
    case fftString:
        return v.isValid() ? QVariant(f->AsString(r)) : QVariant(QString());
    case fftBoolean:
        return v.isValid() ? QVariant(f->AsBool(r)) : QVariant(false);
    case fftNumeric:
    case fftDateTime:
        return v;
    }
    return QVariant();
}

// Searches the container itself, not m_matches, and hands the record back in Found without moving
// the cursor; SetCurrentRecord can then make it current.
bool TbvxCustomContainer::Locate(const QString &Fields, const QVariantList &Values, TbuRecord &Found) const
{
    Found = nullptr;
    if (!m_container)
        return false;
    QVariantList cells;
    for (const QVariant &v : Values)
        cells.append(CellValue(v));
    return m_container->Locate(Fields, TbuValues(cells.constData(), cells.size()), Found);
}

// ---- the engine's view ----

QStringList TbvxCustomContainer::Fields() const
{
    QStringList out;
    if (!m_container)
        return out;
    // Keyed by the lower-case field name, so the line "id=Number" shows the field ID as Number. A
    // line with a blank alias is ignored and the field keeps its name.
    QHash<QString, QString> aliases;
    for (const QString &line : FieldAliases)
        if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !line.mid(eq + 1).trimmed().isEmpty())
            aliases.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    for (int i = 0; i < m_container->Fields()->Count(); ++i) {
        const QString name = m_container->Fields()->At(i)->Name();
        out.append(aliases.value(name.toLower(), name));
    }
    return out;
}

// Leads back from a name given out by Fields to the field. A name that is no alias is returned
// unchanged, so real field names work as well.
QString TbvxCustomContainer::FieldOfAlias(const QString &Name) const
{
    for (const QString &line : FieldAliases)
        if (const qsizetype eq = line.indexOf(u'='); eq > 0 && line.mid(eq + 1).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return line.left(eq).trimmed();
    return Name;
}

// Fills m_view with the records that pass Filters, at the first use after Open, Sort or
// SetContainer has marked it stale. The relation to a master plays no part. Filters are split by
// the same rule as in KeyFields, so the two loops have to change together.
void TbvxCustomContainer::BuildView() const
{
    if (!m_viewDirty)
        return;
    auto *self = const_cast<TbvxCustomContainer *>(this);
    if (m_order.isEmpty())
        self->Sort();
    QList<TbuField *> fields;
    QVariantList values;
    for (const QString &line : Filters) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        fields.append(FieldByName(line.left(eq).trimmed()));
        values.append(line.mid(eq + 1));
    }
    m_view = m_container ? Matching(m_container, m_order, fields, values) : QList<TbuRecord>();
    // Lowered last, because Sort raises the flag again and because a filter naming an unknown
    // field must leave the view marked as stale.
    m_viewDirty = false;
}

void TbvxCustomContainer::ViewRange(int &First, int &Length) const
{
    BuildView();
    // A disabled set gives no rows; the range may start or end at the current record, looked up
    // only when it does, or stop after a count.
    const bool atCurrent = RangeBegin == rbCurrent || RangeEnd == reCurrent;
    // A current record that Filters leave out gives index -1, which ApplyRange treats as having no
    // current record.
    ApplyRange(int(m_view.size()), atCurrent && m_current ? int(m_view.indexOf(m_current)) : -1, First, Length);
}

int TbvxCustomContainer::RowCount() const
{
    int first = 0, length = 0;
    ViewRange(first, length);
    return length;
}

// Row counts from the start of the range: when that is 3, row 0 reads m_view[3]. A row outside the
// range gives an invalid value, while an unknown field throws. The alias is resolved first,
// because FieldByName and FieldType work with the container's own names.
QVariant TbvxCustomContainer::Value(int Row, const QString &Field) const
{
    int first = 0, length = 0;
    ViewRange(first, length);
    if (Row < 0 || Row >= length)
        return QVariant();
    Row += first;
    auto *self = const_cast<TbvxCustomContainer *>(this);
    const QString field = FieldOfAlias(Field);
    TbuField *f = FieldByName(field);
    const TfrxFieldType t = self->FieldType(field);
    TbuRecord r = m_view[Row];
    if (t == fftString)
        return f->IsNull(r) ? QString() : f->AsString(r);
    if (t == fftBoolean)
        return !f->IsNull(r) && f->AsBool(r);
    return TypedValue(f, r);
}

// ---- the three classes ----

void TbvxContainer::SetTableName(const QString &V)
{
    // A change in letter case alone keeps the container, and with it the cursor and the sorted
    // order.
    if (V.compare(TableName(), Qt::CaseInsensitive) == 0) {
        TbvxCustomContainer::SetTableName(V);
        return;
    }
    TbvxCustomContainer::SetTableName(V);
    SetContainer(m_db ? m_db->FindContainer(V) : nullptr);
}

TbvxContainerEx::~TbvxContainerEx() = default;

// Works on a clone of the named container, which m_clone owns. Its name is built with "frx_", the
// prefix by which ContainerNames leaves clones out of the designer's list.
void TbvxContainerEx::SetTableName(const QString &V)
{
    if (V.compare(TableName(), Qt::CaseInsensitive) == 0) {
        TbvxCustomContainer::SetTableName(V);
        return;
    }
    TbvxCustomContainer::SetTableName(V);
    // The base has to let go of the old clone before reset destroys it, or m_container would point
    // to a destroyed object. If the new name is not found, no container is bound and Open reports
    // it.
    SetContainer(nullptr);
    m_clone.reset();
    TbuDataContainer *source = m_db ? m_db->FindContainer(V) : nullptr;
    if (source) {
        const QString name = UniqueContainerName(m_db, QStringLiteral("frx_"), source->Name(), QString());
        m_clone = source->CreateClone(name, ccoIndexes, QString());
        SetContainer(m_clone.get());
    }
}

// The query owns its container and shares the connection of the database. Without a database m_own
// stays null, which Open reports as an error.
TbvxQuery::TbvxQuery(TbuDatabase *Db, QObject *Parent) : TbvxCustomContainer(Db, Parent)
{
    if (m_db) {
        m_own = std::make_unique<TbuDataContainer>(m_db, UniqueContainerName(m_db, QStringLiteral("bvxQuery."), UserName(), QString()));
        m_own->SetDBConnection(m_db->DBConnection());
        SetContainer(m_own.get());
    }
}

TbvxQuery::~TbvxQuery() = default;

// The container is named after the user name, so it is renamed along with it.
void TbvxQuery::SetUserName(const QString &V)
{
    TbvxCustomContainer::SetUserName(V);
    if (m_own) {
        // The old name must not count as taken.
        m_own->SetName(QString());
        m_own->SetName(UniqueContainerName(m_db, QStringLiteral("bvxQuery."), UserName(), QString()));
    }
}

// Unlike the base Open, this one lets the select create the fields, and it does no CheckUp and no
// work on Indexes.
void TbvxQuery::Open()
{
    try {
        if (!m_own)
            throw EbvxException(QStringLiteral("нет базы контейнеров"));
        if (!SQLSelect.trimmed().isEmpty()) {
            const auto st = m_own->State();
            if (ForceRefresh || !st.testFlag(csuExternalLoaded) || st.testFlag(csuNeedRefresh)) {
                BindParams(m_own.get());
                const QString sql = m_own->SQLApplyMacros(SQLSelect, WhereCondition, {}, QString());
                m_own->SQLSelectRecords(sql, sqoCreateFields);
                // Runs once the fields of the select exist and before Sort, so the handler can add
                // fields, for instance through AddBlobField. It is not called when the records
                // already loaded are kept.
                if (OnCreateFields)
                    OnCreateFields(this);
            }
        }
    } catch (const Exception &e) {
        QueryError(e.Message());
    } catch (const std::exception &e) {
        QueryError(QString::fromUtf8(e.what()));
    }
    // Binding the same container again drops the records of the earlier load from m_order and
    // m_matches. Sort refills m_order; the walk has to start anew with First.
    SetContainer(m_own.get());
    Sort();
    Fire("OnOpen");
}

// Adds a blob field to a query that already has its fields: the name must be new and the key field
// must exist. The container takes ownership, so the caller must not delete the returned pointer.
TbuField *TbvxQuery::AddBlobField(const QString &TableName, const QString &FieldName, const QString &KeyFieldName)
{
    // Always throws, so the checks below need no return; the first one also guards the use of
    // m_own in the others.
    auto refuse = [this](const QString &Why) {
        throw EbvxException(QStringLiteral("%1: ошибка добавления Blob-поля, %2").arg(ComponentName(), Why));
    };
    if (!m_own || m_own->Fields()->Count() == 0)
        refuse(QStringLiteral("НД не открыт"));
    if (m_own->FindField(FieldName))
        refuse(QStringLiteral("поле ") + FieldName + QStringLiteral(" уже существует"));
    if (!m_own->FindField(KeyFieldName))
        refuse(QStringLiteral("поле ") + KeyFieldName + QStringLiteral(" не найдено"));
    auto f = std::make_unique<TbuBlobField>(m_own.get(), FieldName, ftuObject);
    f->SetTableName(TableName);
    f->SetKeyFieldName(KeyFieldName);
    return m_own->AddCustomField(std::move(f));
}

void TbvxQuery::SetCapacity(quint32 Capacity)
{
    if (m_own)
        m_own->SetCapacity(Capacity);
}

// ---- templates ----

QList<std::shared_ptr<TbvxDataComponent>> CreateComponents(const TrTemplate &Template, TbuDatabase *Db)
{
    QList<std::shared_ptr<TbvxDataComponent>> out;
    // Detail name to master name. Links are made in a second pass, because a master may stand
    // after its detail in the template.
    QHash<QString, QString> masters;
    for (const TrDataSetDef &d : Template.DataSets) {
        // A definition without a class makes no component and is no error.
        if (d.ClassName.isEmpty())
            continue;
        std::shared_ptr<TbvxDataComponent> c;
        if (d.ClassName == QLatin1String("TbvxSinglePassQuery")) {
            auto q = std::make_shared<TbvxSinglePassQuery>();
            // Comes from the template as a whole, not from the properties of the data set.
            q->DoublePass = Template.DoublePass;
            c = q;
        } else if (d.ClassName == QLatin1String("TbvxCommand"))
            c = std::make_shared<TbvxCommand>();
        else if (d.ClassName == QLatin1String("TbvxContainer"))
            c = std::make_shared<TbvxContainer>(Db);
        else if (d.ClassName == QLatin1String("TbvxContainerEx"))
            c = std::make_shared<TbvxContainerEx>(Db);
        else if (d.ClassName == QLatin1String("TbvxQuery"))
            c = std::make_shared<TbvxQuery>(Db);
        else
            throw EbvxException(QStringLiteral("Набор данных \"%1\": класс %2 не поддерживается").arg(d.Name, d.ClassName));
        // The name is set first, so that an error about a property value can say which component
        // it concerns.
        c->SetComponentName(d.Name);
        for (auto it = d.Props.cbegin(); it != d.Props.cend(); ++it) {
            // Held back for the second pass; the containers' SetProperty does not know this name
            // and would refuse it.
            if (it.key().compare(QLatin1String("Master"), Qt::CaseInsensitive) == 0) {
                masters.insert(d.Name, it.value());
                continue;
            }
            if (!c->SetProperty(it.key(), it.value()))
                throw EbvxException(QStringLiteral("Набор данных \"%1\": у класса %2 нет свойства %3").arg(d.Name, d.ClassName, it.key()));
        }
        out.append(c);
    }
    for (auto &c : out)
        if (masters.contains(c->ComponentName())) {
            const QString m = masters.value(c->ComponentName());
            // Component names are compared exactly, letter case included, unlike the property
            // names above.
            auto it = std::find_if(out.begin(), out.end(), [&m](const auto &x) { return x->ComponentName() == m; });
            auto *master = it == out.end() ? nullptr : dynamic_cast<TbvxCustomContainer *>(it->get());
            auto *detail = dynamic_cast<TbvxCustomContainer *>(c.get());
            // Both ends have to be a TbvxCustomContainer, so a component of another kind ends in
            // the same error as a name that is not found.
            if (!master || !detail)
                throw EbvxException(QStringLiteral("Набор данных \"%1\": Master \"%2\" не найден").arg(c->ComponentName(), m));
            // The detail takes no share in the ownership: the master lives only as long as the
            // returned list or another shared_ptr holds it.
            detail->SetMaster(master);
        }
    return out;
}
