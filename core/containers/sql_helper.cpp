/*
 * Turns the field lists of a container into SQL texts with numbered binds and fills those binds
 * from records. The preparing methods choose fields and add values while they advance BindPos; the
 * generating methods number the same lists by position, so both must be given the same lists in
 * the same order. Sequence values come from the view described in the data dictionary, or else
 * from the field's own sequence. BeforeDMLOperation and AfterDMLOperation enclose a set of changes
 * and can move the commit behind the apply procedure. The copy functions at the end move single
 * values between records and result columns or array fields.
 */
#include "containers/sql_helper.h"

#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/ora_fields.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/fields.h"

#include <QBuffer>
#include <QRegularExpression>

namespace {

// Raises instead of returning null, so callers use the result without a test.
TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    TbuDBConnection *conn = C->Database() ? C->Database()->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(C->Name()));
    return conn;
}

// The order in which SQLFieldsList yields the fields becomes the column order of the statements
// and so decides the bind numbers.
TbuFieldPtrList SQLFields(TbuDataContainer *C, TbuFieldOptions AInclude, TbuFieldOptions AExclude)
{
    TInternalFieldList list;
    C->SQLFieldsList(AInclude, AExclude, list);
    return list.ToList();
}

QString RefNames(const TbuFieldPtrList &AFields)
{
    QStringList names;
    for (TbuField *f : AFields)
        names.append(f->RefName());
    return names.join(QLatin1String(", "));
}

// Without a bind list the callers only learn the fields.
void AddBind(TbuBindVariables *ABindVariables, TbuField *AField, TbuRecord ARecord, int APos)
{
    if (!ABindVariables)
        return;
    // The names ":1", ":2", ... of every generated statement, made once.
    static const QStringList names = [] {
        QStringList n;
        for (int i = 0; i < 256; ++i)
            n.append(QString::number(i));
        return n;
    }();
    // The name is the position itself. The generated texts begin at ":1", so a caller's BindPos
    // has to begin at 1 for the names to meet them. Positions past the prepared names are
    // formatted on the spot.
    TbuBindVariable *v = ABindVariables->Add(AField->DataType(),
                                             APos >= 0 && APos < names.size() ? names[APos] : QString::number(APos), btIn);
    // A null is still added as a variable, with the field's data type, because the statement text
    // refers to its number.
    if (AField->SQLIsNull(ARecord))
        v->SetNull();
    else
        v->SetAsVariant(AField->SQLValue(ARecord));
}

} // namespace

TbuDBQueryOptions SQLOptionsToDBOptions(TSQLQueryOptions AOptions)
{
    return AOptions.testFlag(sqoCommit) ? TbuDBQueryOptions(qoAutoCommit) : TbuDBQueryOptions();
}

// ---------------------------------------------------------------- Tk4SQLExecutor

bool Tk4SQLExecutor::FindSequenceField(TbuDataContainer *AContainer, TbuField *&AField)
{
    // True means that a view with a sequence is described for the container. AField can still be
    // null then, when the container has no field for the described column, so callers that need
    // the field test both.
    AField = nullptr;
    TbuRecord view = nullptr;
    if (!TbvxDataDictionary::FindViewWithSeq(AContainer, view))
        return false;
    const QString uk = TbvxDataDictionary::ViewText(view, "uk_column");
    AField = AContainer->FieldByRefName(uk);
    return true;
}

bool Tk4SQLExecutor::GetSequenceFuncName(TbuField *AField, QString &AFuncName)
{
    // The answer depends on the field's container alone; AField is not compared with uk_column. It
    // is up to the caller to pass the key field.
    TbuRecord view = nullptr;
    if (!TbvxDataDictionary::FindViewWithSeq(AField->Container(), view))
        return false;
    AFuncName = TbvxDataDictionary::ViewText(view, "seq_func");
    return true;
}

// True says that the dictionary is in charge of this container, not that a value was set. The
// caller then leaves the field's own sequence alone, even for a field that is not the key.
bool Tk4SQLExecutor::CheckSequence(TbuField *AField, TbuRecord ARecord)
{
    TbuDataContainer *c = AField->Container();
    TbuRecord view = nullptr;
    if (!TbvxDataDictionary::FindViewWithSeq(c, view))
        return false;
    // Just an empty key takes a new value; a key the record already has is kept and no sequence
    // number is spent.
    if (AField->FieldKind() == fkData &&
        AField->RefName().compare(TbvxDataDictionary::ViewText(view, "uk_column"), Qt::CaseInsensitive) == 0 &&
        AField->IsNull(ARecord)) {
        const QString func = TbvxDataDictionary::ViewText(view, "seq_func");
        AField->SetAsInt64(ARecord, ConnOf(c)->CallFunctionI(func, 0));
    }
    return true;
}

// ---------------------------------------------------------------- TbvxSQLHelper

bool TbvxSQLHelper::IsSequenceField(TbuField *AField)
{
    // A field marked ignored does not count, even when it names a sequence.
    return AField->FieldKind() == fkData && !AField->IsIgnored() && !AField->SequenceName().isEmpty();
}

TbuField *TbvxSQLHelper::FindSequenceField(TbuDataContainer *AContainer)
{
    // The described view goes first. If its column has no field here, the search goes on to the
    // fields, and the first one with a sequence of its own is taken.
    TbuField *f = nullptr;
    if (Tk4SQLExecutor::FindSequenceField(AContainer, f) && f)
        return f;
    for (TbuField *field : AContainer->DataFields())
        if (IsSequenceField(field))
            return field;
    return nullptr;
}

QString TbvxSQLHelper::GetSequenceFuncName(TbuField *AField)
{
    QString func;
    // The dictionary may give a bare name or a full call: next_id becomes next_id(), while
    // next_id('x') stays as it is.
    if (Tk4SQLExecutor::GetSequenceFuncName(AField, func))
        return func.contains(u'(') ? func : func + QStringLiteral("()");
    QString name = AField->SequenceName();
    // The name goes inside a quoted literal, so its quotes are doubled.
    name.replace(u'\'', QLatin1String("''"));
    return QStringLiteral("nextval('%1')").arg(name);
}

void TbvxSQLHelper::CheckSequence(TbuField *AField, TbuRecord ARecord)
{
    // True ends the matter even when nothing was set: the two sources of numbers are not mixed
    // within one container.
    if (Tk4SQLExecutor::CheckSequence(AField, ARecord))
        return;
    if (IsSequenceField(AField) && AField->IsNull(ARecord))
        AField->SetAsInt64(ARecord, ConnOf(AField->Container())->GetNextSequence(AField->SequenceName()));
}

// The size of Buffer is the number of values wanted. One query fetches them together, one row of
// generate_series for each value, instead of a round trip for each.
void TbvxSQLHelper::GetNextSequenceValues(TbuField *AField, QList<qint64> &Buffer)
{
    if (Buffer.isEmpty())
        return;
    TbuBindVariables vars;
    vars.Add(ftuInteger, QStringLiteral("cnt"), btIn)->SetAsInteger(int(Buffer.size()));
    auto rows = ConnOf(AField->Container())
                    ->Select(QStringLiteral("select ") + GetSequenceFuncName(AField) +
                                 QStringLiteral(" from generate_series(1, :cnt)"),
                             {}, &vars);
    // Should fewer rows arrive than asked for, the remaining elements keep what they held.
    for (qsizetype i = 0; i < Buffer.size() && !rows->Eof(); ++i, rows->Next())
        Buffer[i] = rows->GetAsInteger(0);
}

TbuFieldPtrList TbvxSQLHelper::GetSelectFields(TbuDataContainer *AContainer)
{
    return SQLFields(AContainer, {}, ffuSQLSkipSelect);
}

TbuFieldPtrList TbvxSQLHelper::GetKeyFieldsForReturn(TbuDataContainer *AContainer)
{
    // The key of a described view is given its value by CheckSequence before the insert, so there
    // is nothing to read back. Here true alone is enough, with or without a field.
    TbuField *seq = nullptr;
    if (Tk4SQLExecutor::FindSequenceField(AContainer, seq))
        return {};
    const TbuFieldPtrList fields = SQLFields(AContainer, {}, {});
    TbuFieldPtrList out;
    // Asked by every insert: the keys go into one block instead of a growing one.
    out.reserve(fields.size());
    for (TbuField *f : fields)
        if (f->HasOption(ffuPrimaryKey))
            out.append(f);
    return out;
}

// Chooses the fields that identify a row in the where clause, from the narrowest set to the
// widest.
TbuFieldPtrList TbvxSQLHelper::GetKeyFields(TbuDataContainer *AContainer, TSQLQueryOptions AOptions)
{
    TbuField *seq = nullptr;
    // A sequence key identifies the row by itself, and this is decided before sqoWhereAll is
    // looked at.
    if (Tk4SQLExecutor::FindSequenceField(AContainer, seq) && seq)
        return {seq};
    TbuFieldPtrList out;
    if (!AOptions.testFlag(sqoWhereAll))
        for (TbuField *f : SQLFields(AContainer, {}, ffuSQLSkipWhere))
            if (f->HasOption(ffuPrimaryKey) || f->HasOption(ffuSQLWhere))
                out.append(f);
    // Reached with sqoWhereAll, or when no field is marked as a key. The row is then found by its
    // whole contents, apart from the fields kept out of where clauses.
    if (out.isEmpty())
        out = SQLFields(AContainer, {}, ffuSQLSkipWhere);
    return out;
}

void TbvxSQLHelper::PrepareInsertValues(TbuDataContainer *AContainer, TSQLQueryOptions, TbuRecord ARecord,
                                        TbuBindVariables *ABindVariables, TbuFieldPtrList &FieldsToInsert,
                                        int &BindPos)
{
    // Both lists depend on the container and not on the record. A caller that inserts many records
    // can build them once and use the overloads that take them.
    const TbuFieldPtrList insertable = SQLInsertableFields(AContainer);
    const TbuFieldPtrList sequenced = SequencedFields(AContainer, insertable);
    PrepareInsertValuesOf(insertable, &sequenced, ARecord, ABindVariables, FieldsToInsert, BindPos);
}

TbuFieldPtrList TbvxSQLHelper::SQLInsertableFields(TbuDataContainer *AContainer)
{
    return SQLFields(AContainer, {}, ffuSQLSkipInsert);
}

TbuFieldPtrList TbvxSQLHelper::SequencedFields(TbuDataContainer *AContainer, const TbuFieldPtrList &AInsertable)
{
    TbuFieldPtrList out;
    TbuRecord view = nullptr;
    // As CheckSequence decides: a described view's key column, else the fields' own sequences.
    if (TbvxDataDictionary::FindViewWithSeq(AContainer, view)) {
        // Has to agree with the test in CheckSequence: a field left out of this list is not asked
        // for a sequence value and stays empty.
        const QString column = TbvxDataDictionary::ViewText(view, "uk_column");
        for (TbuField *f : AInsertable)
            if (f->FieldKind() == fkData && f->RefName().compare(column, Qt::CaseInsensitive) == 0)
                out.append(f);
    } else {
        for (TbuField *f : AInsertable)
            if (IsSequenceField(f))
                out.append(f);
    }
    return out;
}

void TbvxSQLHelper::PrepareInsertValues(const TbuFieldPtrList &AInsertable, TbuRecord ARecord,
                                        TbuBindVariables *ABindVariables, TbuFieldPtrList &FieldsToInsert,
                                        int &BindPos)
{
    // Null and an empty list differ: null has every field asked for a sequence value, an empty
    // list has none asked.
    PrepareInsertValuesOf(AInsertable, nullptr, ARecord, ABindVariables, FieldsToInsert, BindPos);
}

void TbvxSQLHelper::PrepareInsertValues(const TbuFieldPtrList &AInsertable, const TbuFieldPtrList &ASequenced,
                                        TbuRecord ARecord, TbuBindVariables *ABindVariables,
                                        TbuFieldPtrList &FieldsToInsert, int &BindPos)
{
    PrepareInsertValuesOf(AInsertable, &ASequenced, ARecord, ABindVariables, FieldsToInsert, BindPos);
}

// Without ASequenced every field is asked for a sequence value.
void TbvxSQLHelper::PrepareInsertValuesOf(const TbuFieldPtrList &AInsertable, const TbuFieldPtrList *ASequenced,
                                          TbuRecord ARecord, TbuBindVariables *ABindVariables,
                                          TbuFieldPtrList &FieldsToInsert, int &BindPos)
{
    // The list is built anew for each record, as it depends on which values are null. Two records
    // of one container can therefore need different insert texts.
    FieldsToInsert.clear();
    FieldsToInsert.reserve(AInsertable.size());
    for (TbuField *f : AInsertable) {
        // Must come before the null test below: the new sequence value fills a field that would
        // otherwise be skipped as null.
        if (!ASequenced || (!ASequenced->isEmpty() && ASequenced->contains(f)))
            CheckSequence(f, ARecord);
        if (f->SQLIsNull(ARecord)) {
            const QVariant userDefault = f->UserDefaultValue();
            // An empty string counts as no default.
            const bool noUserDefault = !userDefault.isValid() || VarIsNull(userDefault) ||
                                       (userDefault.typeId() == QMetaType::QString && userDefault.toString().isEmpty());
            // A column left out of the insert gets the database's own default. A null is written
            // explicitly just for a field that has a user default and lacks ffuSQLSkipInsertNull.
            if (f->HasOption(ffuSQLSkipInsertNull) || noUserDefault)
                continue;
        }
        FieldsToInsert.append(f);
        AddBind(ABindVariables, f, ARecord, BindPos++);
    }
    // With every field skipped the insert would have no column list and no values, so all fields
    // are written, nulls included. BindPos has not moved yet, so the numbering starts where the
    // caller set it.
    if (FieldsToInsert.isEmpty())
        for (TbuField *f : AInsertable) {
            FieldsToInsert.append(f);
            AddBind(ABindVariables, f, ARecord, BindPos++);
        }
}

void TbvxSQLHelper::PrepareUpdateValues(TbuDataContainer *AContainer, TSQLQueryOptions, TbuRecord ANewRecord,
                                        TbuRecord AOldRecord, TbuBindVariables *ABindVariables,
                                        TbuFieldPtrList &FieldsToSet, int &BindPos)
{
    // Takes just the fields whose value differs between the two records and binds the new value.
    // An unchanged record leaves the list empty, and GenerateUpdateQuery needs at least one field
    // to set.
    FieldsToSet.clear();
    for (TbuField *f : SQLFields(AContainer, {}, ffuSQLSkipUpdate))
        if (!f->IsEqual(ANewRecord, AOldRecord)) {
            FieldsToSet.append(f);
            AddBind(ABindVariables, f, ANewRecord, BindPos++);
        }
}

void TbvxSQLHelper::PrepareKeyValues(TbuDataContainer *AContainer, TSQLQueryOptions AOptions, TbuRecord ARecord,
                                     TbuBindVariables *ABindVariables, TbuFieldPtrList &KeyFields,
                                     TbuFieldPtrList &KeyFieldsWithNulls, int &BindPos)
{
    KeyFields = GetKeyFields(AContainer, AOptions);
    KeyFieldsWithNulls.clear();
    for (TbuField *f : KeyFields) {
        // A null key gets no bind variable, as its condition is written "is null" in one-record
        // mode.
        if (f->SQLIsNull(ARecord))
            KeyFieldsWithNulls.append(f);
        else
            AddBind(ABindVariables, f, ARecord, BindPos);
        // Advances for null keys too, because the where clause numbers by place in the list. After
        // two set fields, the keys a, b and c with b null bind 3 and 5, and the text reads a = :3
        // and b is null and c = :5.
        ++BindPos;
    }
}

QString TbvxSQLHelper::SQLFieldsBindsFmt(const QString &AFmt, const TbuFieldPtrList &AFields, int AOffset)
{
    // No fields means no clause at all, so a statement without returned fields simply lacks its
    // "returning" part.
    if (AFields.isEmpty())
        return QString();
    QStringList binds;
    // AOffset is the number of binds used before this list: with 3, the fields id and ver give "
    // returning id, ver into :4, :5".
    for (int i = 0; i < AFields.size(); ++i)
        binds.append(u':' + QString::number(AOffset + i + 1));
    return AFmt.arg(RefNames(AFields), binds.join(QLatin1String(", ")));
}

QString TbvxSQLHelper::SQLFieldsBindsDelimFmt(const QString &AFmt, const QString &ADelim,
                                              const TbuFieldPtrList &AFields, const TbuFieldPtrList &AFieldsWithNulls,
                                              int AOffset, bool OneRecordMode, bool UseTableAliasForFields)
{
    // Every post one by one makes these texts: the usual "a = :1" goes in place.
    const bool equals = AFmt == QLatin1String("%1 = %2");
    QString out;
    for (int i = 0; i < AFields.size(); ++i) {
        TbuField *f = AFields[i];
        const QString column = UseTableAliasForFields ? f->SQLName() : f->RefName();
        const QString bind = u':' + QString::number(AOffset + i + 1);
        if (i > 0)
            out += ADelim;
        // For one record the value is known to be null, so "is null" is enough. Otherwise the text
        // may serve records with and without a value, and the test looks at the bind as well. The
        // parentheses are needed because the items are joined by "and" while this one contains an
        // "or".
        if (AFieldsWithNulls.contains(f)) {
            const QString item = AFmt.arg(column, bind);
            out += OneRecordMode ? QStringLiteral("%1 is null").arg(column)
                                 : QStringLiteral("(%1 is null and %2 is null or %3)").arg(column, bind, item);
        } else if (equals) {
            out += column;
            out += QLatin1String(" = ");
            out += bind;
        } else {
            out += AFmt.arg(column, bind);
        }
    }
    return out;
}

QString TbvxSQLHelper::SQLFieldsBindsForInsertValues(const TbuFieldPtrList &AFields)
{
    return SQLFieldsBindsFmt(QStringLiteral(" (%1) values (%2)"), AFields, 0);
}

QString TbvxSQLHelper::SQLFieldsBindsForReturningInto(const TbuFieldPtrList &AFields, int AOffset)
{
    return SQLFieldsBindsFmt(QStringLiteral(" returning %1 into %2"), AFields, AOffset);
}

QString TbvxSQLHelper::SQLFieldsBindsForSet(const TbuFieldPtrList &AFields)
{
    // The list of nulls is empty because a null is assigned through its bind; "is null" would be a
    // condition and not an assignment. The offset is 0, as the set clause holds the first binds of
    // the update.
    return SQLFieldsBindsDelimFmt(QStringLiteral("%1 = %2"), QStringLiteral(", "), AFields, {}, 0, true, false);
}

TbuFieldPtrList TbvxSQLHelper::GetGuardFields(const TbuFieldPtrList &FieldsToSet, const TbuFieldPtrList &KeyFields)
{
    TbuFieldPtrList out;
    // Picks the changed fields whose old value can be compared in the where clause as well, so
    // that a row whose value has since become different is not matched. Keys are left out because
    // the clause has them already; the listed types are not compared.
    for (TbuField *f : FieldsToSet) {
        const TbuDataType t = f->DataType();
        if (KeyFields.contains(f) || t == ftuBLOB || t == ftuCLOB || t == ftuBFile || t == ftuObject || t == ftuPointer
            || t == ftuTime)
            continue;
        out.append(f);
    }
    return out;
}

void TbvxSQLHelper::PrepareGuardValues(const TbuFieldPtrList &AGuardFields, TbuRecord AOldRecord,
                                       TbuBindVariables *ABindVariables, int &BindPos)
{
    // Binds the old values, whereas the set clause has the new ones. Each guard gets a variable
    // even when it is null, unlike the keys in PrepareKeyValues.
    for (TbuField *f : AGuardFields)
        AddBind(ABindVariables, f, AOldRecord, BindPos++);
}

QString TbvxSQLHelper::SQLFieldsBindsForGuard(const TbuFieldPtrList &AGuardFields, int AOffset)
{
    QStringList items;
    for (int i = 0; i < AGuardFields.size(); ++i) {
        TbuField *f = AGuardFields[i];
        const QString bind = u':' + QString::number(AOffset + i + 1);
        const TbuDataType t = f->DataType();
        // Rounds the column to the nearest second: 10:00:00.7 becomes 10:00:01 and 10:00:00.3
        // becomes 10:00:00. A fraction stored in the column then does not spoil the match with a
        // bound value in whole seconds.
        const QString column = t == ftuDate || t == ftuDateTime
                                   ? QStringLiteral("date_trunc('second', %1 + interval '0.5 second')").arg(f->RefName())
                                   : f->RefName();
        // Treats two nulls as equal, where "=" would give null and match no row. One form thus
        // serves null and non-null old values.
        items.append(column + QStringLiteral(" is not distinct from ") + bind);
    }
    return items.join(QLatin1String(" and "));
}

QString TbvxSQLHelper::SQLFieldsBindsForWhere(const TbuFieldPtrList &AFields, const TbuFieldPtrList &AFieldsWithNulls,
                                              int AOffset, bool OneRecordMode, bool UseTableAliasForFields)
{
    return SQLFieldsBindsDelimFmt(QStringLiteral("%1 = %2"), QStringLiteral(" and "), AFields, AFieldsWithNulls,
                                  AOffset, OneRecordMode, UseTableAliasForFields);
}

QString TbvxSQLHelper::GenerateSelectIntoPLS(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToSelect,
                                             const TbuFieldPtrList &KeyFields,
                                             const TbuFieldPtrList &KeyFieldsWithNulls, bool OneRecordMode)
{
    // The keys are the only binds here and start at ":1". KeyFieldsWithNulls has to come from the
    // same record as the bound values.
    return QStringLiteral("select %1 from %2 where %3")
        .arg(RefNames(FieldsToSelect), AContainer->RefName(),
             SQLFieldsBindsForWhere(KeyFields, KeyFieldsWithNulls, 0, OneRecordMode));
}

namespace {

// "<Open>a, b<Middle>:1, :2<Close>" onto Text, nothing for no fields: the insert's two lists in
// place, as a post one by one makes this text for every record.
void AppendFieldsBinds(QString &Text, QLatin1StringView Open, QLatin1StringView Middle, QLatin1StringView Close,
                       const TbuFieldPtrList &AFields, int AOffset)
{
    // Also drops the opening and closing words, so an empty list of returned fields adds nothing
    // to the insert.
    if (AFields.isEmpty())
        return;
    Text += Open;
    for (int i = 0; i < AFields.size(); ++i) {
        if (i)
            Text += QLatin1String(", ");
        Text += AFields[i]->RefName();
    }
    Text += Middle;
    for (int i = 0; i < AFields.size(); ++i) {
        if (i)
            Text += QLatin1String(", ");
        Text += u':';
        Text += QString::number(AOffset + i + 1);
    }
    Text += Close;
}

} // namespace

QString TbvxSQLHelper::GenerateInsertQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToInsert,
                                           const TbuFieldPtrList &FieldsToReturn)
{
    QString text;
    // An estimate that saves reallocations; longer names just make the text grow.
    text.reserve(48 + AContainer->RefName().size() + 24 * (FieldsToInsert.size() + FieldsToReturn.size()));
    text += QLatin1String("insert into ");
    text += AContainer->RefName();
    // The returned fields are numbered after the inserted ones: insert into t (a, b) values (:1,
    // :2) returning id into :3.
    AppendFieldsBinds(text, QLatin1String(" ("), QLatin1String(") values ("), QLatin1String(")"), FieldsToInsert, 0);
    AppendFieldsBinds(text, QLatin1String(" returning "), QLatin1String(" into "), QLatin1String(""), FieldsToReturn,
                      int(FieldsToInsert.size()));
    return text;
}

QString TbvxSQLHelper::GenerateUpdateQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToUpdate,
                                           const TbuFieldPtrList &KeyFields,
                                           const TbuFieldPtrList &KeyFieldsWithNulls,
                                           const TbuFieldPtrList &FieldsToReturn, bool OneRecordMode)
{
    // The binds run in the order set, keys, returned, and the values must be added in that order.
    // Two set fields, one key and one returned field give update t set a = :1, b = :2 where id =
    // :3 returning ver into :4.
    return QStringLiteral("update %1 set %2 where %3")
               .arg(AContainer->RefName(), SQLFieldsBindsForSet(FieldsToUpdate),
                    SQLFieldsBindsForWhere(KeyFields, KeyFieldsWithNulls, int(FieldsToUpdate.size()), OneRecordMode)) +
           SQLFieldsBindsForReturningInto(FieldsToReturn, int(FieldsToUpdate.size() + KeyFields.size()));
}

namespace {

// Where each argument of "name(a, f(b, c), 'x,y')" begins and ends, at the top level of the
// parentheses that follow the name; empty when the text is no such call.
QList<std::pair<qsizetype, qsizetype>> CallArguments(const QString &Text)
{
    // Each pair holds the position of the argument's first character and the position just past
    // its last, spaces included.
    QList<std::pair<qsizetype, qsizetype>> out;
    const qsizetype open = Text.indexOf(u'(');
    if (open < 0)
        return out;
    int depth = 0;
    bool quoted = false;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        // A doubled quote inside a literal closes it and opens it again at once, so commas and
        // parentheses after it are still passed over.
        if (quoted) {
            quoted = ch != u'\'';
            continue;
        }
        if (ch == u'\'')
            quoted = true;
        else if (ch == u'(')
            ++depth;
        else if (ch == u')' && depth > 0)
            --depth;
        else if ((ch == u',' || ch == u')') && depth == 0) {
            // Tells f(), which has no arguments, from f(a, ), whose empty last argument is counted
            // so that the positions stay true.
            if (ch == u',' || !Text.mid(start, i - start).trimmed().isEmpty() || !out.isEmpty())
                out.append({start, i});
            if (ch == u')')
                return out;
            start = i + 1;
        }
    }
    // The closing parenthesis was not found, so the text is no complete call and the arguments
    // gathered so far are dropped.
    return {};
}

// The declared types of the first ACount parameters of the routine, when every routine of
// that name the call may reach agrees on them; empty otherwise.
QStringList ParameterTypes(TbuDBConnection *AConn, const QString &AProc, qsizetype ACount)
{
    // The last dot parts schema and name. Without a dot the schema is empty and the query looks
    // through the schemas of the search path.
    const qsizetype dot = AProc.lastIndexOf(u'.');
    const QString schema = dot < 0 ? QString() : AProc.left(dot).trimmed();
    const QString name = AProc.mid(dot + 1).trimmed();
    // A routine qualifies when ACount lies between its parameters without defaults and all its
    // parameters: one with two parameters, the second having a default, fits a call with one or
    // two arguments. The first ACount types are joined by "|", and a result comes back only when
    // all candidates give the same text, so overloads that differ yield an empty list.
    const QVariant types = AConn->Select(
        QStringLiteral(
            "with k as (select lower(:1) as name, lower(coalesce(:2, '')) as schema, cast(:3 as integer) as cnt) "
            "select case when count(distinct x.types) = 1 then min(x.types) end "
            "from (select array_to_string(array(select format_type(a.t, null) "
            "                                     from unnest(cast(p.proargtypes as oid[])) with ordinality a(t, n) "
            "                                    where a.n <= k.cnt order by a.n), '|') as types "
            "        from k, pg_catalog.pg_proc p join pg_catalog.pg_namespace s on s.oid = p.pronamespace "
            "       where p.proname = k.name "
            "         and (case when k.schema = '' then s.nspname = any (pg_catalog.current_schemas(false)) "
            "                   else s.nspname = k.schema end) "
            "         and p.pronargs >= k.cnt and p.pronargs - p.pronargdefaults <= k.cnt) x"),
        QVariantList{name, schema.isNull() ? QStringLiteral("") : schema, qint64(ACount)});
    const QString text = types.toString();
    return text.isEmpty() ? QStringList() : text.split(u'|');
}

// The call with each argument that is a bare bind variable cast to its parameter's type: a
// value travels typed (an integer key as 64 bits), and a routine whose parameter is of another
// integer or numeric type is found only so.
QString CastBindArguments(TbuDBConnection *AConn, const QString &AProc, const QString &ACall)
{
    static const QRegularExpression bare(QStringLiteral("^:[A-Za-z0-9_]+$"));
    const QList<std::pair<qsizetype, qsizetype>> args = CallArguments(ACall);
    if (args.isEmpty())
        return ACall;
    const QStringList types = ParameterTypes(AConn, AProc, args.size());
    // Without one known type for each argument the call stays as written, and the database
    // resolves it by itself.
    if (types.size() != args.size())
        return ACall;
    QString out = ACall;
    // Goes from the last argument to the first: a replacement changes the length of the text, and
    // the positions before it stay valid. With the types integer and text, p(:1, upper(:2))
    // becomes p(cast(:1 as integer), upper(:2)); the second argument is an expression and keeps
    // its form.
    for (qsizetype i = args.size() - 1; i >= 0; --i) {
        const QString arg = ACall.mid(args[i].first, args[i].second - args[i].first).trimmed();
        if (bare.match(arg).hasMatch())
            out.replace(args[i].first, args[i].second - args[i].first,
                        QStringLiteral("cast(%1 as %2)").arg(arg, types[i]));
    }
    return out;
}

} // namespace

bool TbvxSQLHelper::HasDeleteProcedure(TbuDataContainer *AContainer, QString *ACallText)
{
    TbuXMLNode *node = AContainer->DOMNode();
    if (!node)
        return false;
    QString text;
    for (int i = 0; i < node->ChildrenCount(); ++i)
        if (node->Children(i)->TagName() == "pls:delete") {
            text = QString::fromUtf8(node->Children(i)->OwnText()).trimmed();
            // The first such node decides; later ones are not read, even if this one is empty.
            break;
        }
    if (text.isEmpty())
        return false;
    // The name is what stands before the parenthesis. For a text without one, indexOf gives -1 and
    // left(-1) returns the whole text.
    const QString proc = text.left(text.indexOf(u'(')).trimmed();
    TbuDBConnection *conn = AContainer->Database() ? AContainer->Database()->DBConnection() : nullptr;
    // A procedure named in the metadata but not found in the connected database counts as none, so
    // GenerateDeleteQuery falls back to an ordinary delete.
    if (proc.isEmpty() || !conn || !conn->DBMetainfo() || !conn->DBMetainfo()->IsFunctionExists(proc))
        return false;
    // With a null ACallText the caller just asks whether the procedure exists, and the query for
    // parameter types is spared.
    if (ACallText) {
        // The semicolons go before "call" is added: del_item(:1); with a bigint parameter becomes
        // call del_item(cast(:1 as bigint)).
        while (text.endsWith(u';'))
            text.chop(1);
        *ACallText = QStringLiteral("call ") + CastBindArguments(conn, proc, text.trimmed());
    }
    return true;
}

QString TbvxSQLHelper::GenerateDeleteQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &KeyFields,
                                           const TbuFieldPtrList &KeyFieldsWithNulls,
                                           const TbuFieldPtrList &FieldsToReturn, bool OneRecordMode)
{
    QString call;
    // The procedure's text is returned as it stands: the key and returned fields do not shape it,
    // and its bind numbers are those written in the metadata.
    if (HasDeleteProcedure(AContainer, &call))
        return call;
    return QStringLiteral("delete from %1 where %2")
               .arg(AContainer->RefName(), SQLFieldsBindsForWhere(KeyFields, KeyFieldsWithNulls, 0, OneRecordMode)) +
           SQLFieldsBindsForReturningInto(FieldsToReturn, int(KeyFields.size()));
}

// Copies a row inside the table by inserting what a select from the same table yields, so the
// copied values do not travel through the program.
QString TbvxSQLHelper::GenerateInsertIntoSelectFrom(TbuDataContainer *AContainer, const TbuFieldPtrList &KeyFields,
                                                    const TbuFieldPtrList &FieldsToCopy)
{
    QStringList columns, values;
    // The new row takes a fresh sequence value. Its column is added here, so KeyFields and
    // FieldsToCopy must not name it again.
    if (TbuField *seq = FindSequenceField(AContainer)) {
        columns.append(seq->RefName());
        values.append(GetSequenceFuncName(seq));
    }
    // The keys are bound twice: first the values for the new row, then those that find the source
    // row. With the key a and the copied field b the text is insert into t (a, b), select :1, b
    // from t where a = :2.
    for (int i = 0; i < KeyFields.size(); ++i) {
        columns.append(KeyFields[i]->RefName());
        values.append(u':' + QString::number(i + 1));
    }
    for (TbuField *f : FieldsToCopy) {
        columns.append(f->RefName());
        values.append(f->RefName());
    }
    // No list of null keys is passed, so each source key is compared with "=" and a null one would
    // match no row.
    return QStringLiteral("insert into %1 (%2)\nselect %3 from %1 where %4")
        .arg(AContainer->RefName(), columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")),
             SQLFieldsBindsForWhere(KeyFields, {}, int(KeyFields.size()), true));
}

void TbvxSQLHelper::BeforeDMLOperation(TbuDataContainer *AContainer, TSQLQueryOptions &AOptions,
                                       TSQLOperationContext &AContext)
{
    // The counters start at zero for the caller to fill; AfterDMLOperation decides by their sum.
    AContext.InsertedCnt = AContext.UpdatedCnt = AContext.DeletedCnt = 0;
    AContext.IsK4View = TbvxDataDictionary::FindView(AContainer, AContext.ViewRecord);
    // With an apply procedure the single statements must not commit, as the procedure has to run
    // first. The caller's wish to commit is saved in QueryOptions before the flag is removed from
    // AOptions; in the other order it would be lost.
    if (AContext.IsK4View && TbvxDataDictionary::IsApplyProcExists(AContext.ViewRecord)) {
        AContext.QueryOptions = SQLOptionsToDBOptions(AOptions);
        AOptions &= ~TSQLQueryOptions(sqoCommit);
    }
}

void TbvxSQLHelper::BeforeDMLOperation(TbuDataContainer *AContainer, bool &AAutoCommit, TSQLOperationContext &AContext)
{
    TSQLQueryOptions options = AAutoCommit ? TSQLQueryOptions(sqoCommit) : TSQLQueryOptions();
    BeforeDMLOperation(AContainer, options, AContext);
    // Comes back false when the commit has been put off, so the caller has to use the changed
    // value for its statements.
    AAutoCommit = options.testFlag(sqoCommit);
}

void TbvxSQLHelper::AfterDMLOperation(TbuDataContainer *AContainer, TSQLOperationContext &AContext)
{
    // The same condition as in BeforeDMLOperation: where no commit was held back, there is nothing
    // to make up for.
    if (!AContext.IsK4View || !TbvxDataDictionary::IsApplyProcExists(AContext.ViewRecord))
        return;
    // With changes the apply procedure receives the saved options, the commit among them. Without
    // changes it is not called, but a requested commit is still made here, because the statements
    // ran without it.
    if (AContext.InsertedCnt + AContext.UpdatedCnt + AContext.DeletedCnt > 0)
        TbvxDataDictionary::CallApplyProc(AContainer, AContext.QueryOptions);
    else if (AContext.QueryOptions.testFlag(qoAutoCommit))
        ConnOf(AContainer)->Commit();
}

namespace {

// A binary column goes whole into the stream of a BLOB field; another field cannot hold it.
void CopyBlobValueToField(TbuDBRecords *ADBRecords, int AColumn, TbuField *AField, TbuRecord ARecord)
{
    // The field's physical type decides whether it can hold a stream. The test comes first, so a
    // refused column leaves the record untouched.
    const auto *blob = dynamic_cast<const TphBLOB *>(AField->Phisical());
    if (!blob)
        throw EbvxException(QStringLiteral("%1.%2: the column %3 is binary data (BLOB); only a BLOB field can hold it")
                                .arg(AField->Container()->Name(), AField->Name(), ADBRecords->GetFieldName(AColumn)));
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    // Without a stream the bytes are taken from the column's variant value instead.
    if (std::unique_ptr<QIODevice> source = ADBRecords->GetAsStream(AColumn))
        stream->write(source->readAll());
    else
        stream->write(ADBRecords->GetAsVariant(AColumn).toByteArray());
    // Writing leaves the position at the end; without the rewind a reader would start behind the
    // last byte. The field then takes over ownership of the buffer.
    stream->seek(0);
    blob->SetAsStream(AField->GetPValue(ARecord), std::move(stream));
}

} // namespace

void CopyDBRecordsValueToField(TbuDBRecords *ADBRecords, int AColumn, TbuField *AField, TbuRecord ARecord)
{
    // Looks up the column type at each call. A loop over many rows can ask for it once and use the
    // overload that takes it.
    CopyDBRecordsValueToField(ADBRecords, AColumn, AField, ARecord, ADBRecords->GetFieldType(AColumn));
}

void CopyDBRecordsValueToField(TbuDBRecords *ADBRecords, int AColumn, TbuField *AField, TbuRecord ARecord,
                               TbuDBFieldType AColumnType)
{
    // Null is dealt with before the type, so the readers below meet real values.
    if (ADBRecords->IsNull(AColumn)) {
        AField->SetNull(ARecord);
        return;
    }
    // The column's type picks the reader, and the field's setter has to fit that value to the
    // field's own type.
    switch (AColumnType) {
    case dftString:
    case dftWideString:
        AField->SetAsString(ARecord, ADBRecords->GetAsString(AColumn));
        break;
    case dftInteger:
    case dftInteger64:
        AField->SetAsInt64(ARecord, ADBRecords->GetAsInteger(AColumn));
        break;
    case dftFloat:
        // A currency field takes the exact decimal: a double cannot hold every amount.
        if (AField->DataType() == ftuCurrency)
            AField->SetAsCurrency(ARecord, ADBRecords->GetAsCurrency(AColumn));
        else
            AField->SetAsFloat(ARecord, ADBRecords->GetAsFloat(AColumn));
        break;
    case dftDateTime:
    case dftDate:
    case dftTime:
        AField->SetAsDateTime(ARecord, ADBRecords->GetAsDateTime(AColumn));
        break;
    case dftBLOB:
        CopyBlobValueToField(ADBRecords, AColumn, AField, ARecord);
        break;
    default:
        // A type of its own: the column's value as it comes, or the conversion error saying why not.
        AField->SetAsVariant(ARecord, ADBRecords->GetAsVariant(AColumn));
        break;
    }
}

void CopyOraFieldToField(TbvxOraField *AOraField, int ARow, TbuField *AField, TbuRecord ARecord)
{
    if (AOraField->GetIsNull(ARow)) {
        AField->SetNull(ARecord);
        return;
    }
    // Here the field's type picks the accessor, unlike CopyDBRecordsValueToField, which goes by
    // the column.
    switch (AField->DataType()) {
    case ftuString:
        AField->SetAsString(ARecord, AOraField->GetAsString(ARow));
        break;
    case ftuCurrency:
    case ftuFloat:
        AField->SetAsFloat(ARecord, AOraField->GetAsFloat(ARow));
        break;
    case ftuInteger:
        AField->SetAsInteger(ARecord, AOraField->GetAsInteger(ARow));
        break;
    // A boolean field travels as a single character, in both directions.
    case ftuBoolean:
    case ftuChar:
        AField->SetAsChar(ARecord, AOraField->GetAsChar(ARow));
        break;
    case ftuWideString:
        AField->SetAsWString(ARecord, AOraField->GetAsWideString(ARow));
        break;
    case ftuInt64:
        AField->SetAsInt64(ARecord, AOraField->GetAsInt64(ARow));
        break;
    case ftuDate:
    case ftuTime:
    case ftuDateTime:
        AField->SetAsDateTime(ARecord, AOraField->GetAsDateTime(ARow));
        break;
    // A field of another type, such as a BLOB, keeps the value it had.
    default:
        break;
    }
}

void CopyFieldToOraField(TbuField *AField, TbuRecord ARecord, TbvxOraField *AOraField, int ARow)
{
    if (AField->IsNull(ARecord)) {
        const QVariant def = AField->DefaultValue();
        // Replaces a null by the field's default on the way out when the field asks for it and the
        // default is not empty. The record itself stays null.
        if (AField->Options().testFlag(ffuNullAsDefault) && !def.isNull() && !def.toString().isEmpty())
            AOraField->SetAsVariant(ARow, def);
        else
            AOraField->SetNull(ARow);
        return;
    }
    // Mirrors CopyOraFieldToField type by type; a type added to one switch belongs in the other
    // too.
    switch (AField->DataType()) {
    case ftuString:
        AOraField->SetAsString(ARow, AField->GetAsString(ARecord));
        break;
    case ftuCurrency:
    case ftuFloat:
        AOraField->SetAsFloat(ARow, AField->GetAsFloat(ARecord));
        break;
    case ftuInteger:
        AOraField->SetAsInteger(ARow, AField->GetAsInteger(ARecord));
        break;
    case ftuBoolean:
    case ftuChar:
        AOraField->SetAsChar(ARow, AField->GetAsChar(ARecord));
        break;
    case ftuWideString:
        AOraField->SetAsWideString(ARow, AField->GetAsString(ARecord));
        break;
    case ftuInt64:
        AOraField->SetAsInt64(ARow, AField->GetAsInt64(ARecord));
        break;
    case ftuDate:
    case ftuTime:
    case ftuDateTime:
        AOraField->SetAsDateTime(ARow, AField->GetAsDateTime(ARecord));
        break;
    // For other types the array element is left as it was.
    default:
        break;
    }
}
