/*
 * Looks up view descriptions in two dictionary containers, k4_dd_views and k4_dd_columns, and
 * builds or enriches data containers from them. Lookups by name or by container end in one
 * FindView, which yields a record that ViewText and the other readers then take values from;
 * GetView turns a miss into an exception. All of this works through one file-wide database
 * pointer, so SetDataBase has to come first: while the pointer is null, lookups report that no
 * view exists.
 */
#include "containers/data_dictionary.h"

#include "containers/container_database.h"
#include "containers/field_lists.h"
#include "containers/fields.h"

#include <algorithm>
#include <array>

namespace {

TbuDatabase *GDataBase = nullptr;

TbuField *F(TbuDataContainer *C, const char *AName)
{
    return C->FieldByName(QString::fromLatin1(AName));
}

// A name the dictionary gives goes into a describe select: only a plain (schema-qualified) name.
bool IsPlainName(const QString &S)
{
    // The loop below would accept an empty string, so it is refused first.
    if (S.isEmpty())
        return false;
    // For example, "k4.orders" passes, while "k4 orders" fails at the space.
    for (QChar c : S)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$'))
            return false;
    return true;
}

} // namespace

// Doesn't return: callers such as CallApplyProc go on without a further check after calling it.
void EbvxDataDictionary::Error(const QString &AMessage)
{
    throw EbvxDataDictionary(AMessage);
}

void EbvxDataDictionary::ViewNotExists(const QString &AViewName)
{
    Error(QStringLiteral("View \"%1\" not exists on data dictionary").arg(AViewName));
}

TbuDatabase *TbvxDataDictionary::DataBase() { return GDataBase; }
void TbvxDataDictionary::SetDataBase(TbuDatabase *ADatabase) { GDataBase = ADatabase; }

TbuDataContainer *TbvxDataDictionary::Views()
{
    return GDataBase ? GDataBase->FindContainer(QStringLiteral("k4_dd_views")) : nullptr;
}

TbuDataContainer *TbvxDataDictionary::Columns()
{
    return GDataBase ? GDataBase->FindContainer(QStringLiteral("k4_dd_columns")) : nullptr;
}

// ARecord must come from a successful find, which also guarantees that Views() isn't null here.
QString TbvxDataDictionary::ViewText(TbuRecord ARecord, const char *AFieldName)
{
    return F(Views(), AFieldName)->AsString(ARecord);
}

bool TbvxDataDictionary::FindView(const QString &AViewName, TbuRecord &ARecord)
{
    // Cleared first so that the early exits leave the caller with null, not with a stale record.
    ARecord = nullptr;
    TbuDataContainer *views = Views();
    if (!views)
        return false;
    views->SQLCheckUp(false, false);
    if (views->IsIgnored())
        return false;
    // Names are matched in upper case, so "k4_orders" is searched as "K4_ORDERS" and callers may
    // pass either case.
    return views->Locate(F(views, "view_name"), AViewName.toUpper(), ARecord) && ARecord;
}

bool TbvxDataDictionary::FindView(TbuDataContainer *AContainer, TbuRecord &ARecord)
{
    return FindView(AContainer->RefName(), ARecord);
}

// ARecord stays set when the view is found but lacks a key column or sequence function, so test
// the result, not the record.
bool TbvxDataDictionary::FindViewWithSeq(TbuDataContainer *AContainer, TbuRecord &ARecord)
{
    if (!FindView(AContainer, ARecord))
        return false;
    TbuDataContainer *views = Views();
    return !F(views, "uk_column")->IsNull(ARecord) && !F(views, "seq_func")->IsNull(ARecord);
}

void TbvxDataDictionary::GetView(const QString &AViewName, TbuRecord &ARecord)
{
    if (!FindView(AViewName, ARecord))
        EbvxDataDictionary::ViewNotExists(AViewName);
}

void TbvxDataDictionary::GetView(TbuDataContainer *AContainer, TbuRecord &ARecord)
{
    GetView(AContainer->RefName(), ARecord);
}

bool TbvxDataDictionary::ViewExists(const QString &AViewName)
{
    TbuRecord r = nullptr;
    return FindView(AViewName, r);
}

bool TbvxDataDictionary::ViewExists(TbuDataContainer *AContainer)
{
    TbuRecord r = nullptr;
    return FindView(AContainer, r);
}

bool TbvxDataDictionary::IsApplyProcExists(TbuRecord ARecord)
{
    return !ViewText(ARecord, "apply_proc").isEmpty();
}

// Throws if the view is unknown or there is no connection. The connection is that of AContainer's
// own database, not the shared dictionary one. Expects a non-empty apply_proc, which
// IsApplyProcExists tests.
void TbvxDataDictionary::CallApplyProc(TbuDataContainer *AContainer, TbuDBQueryOptions AOptions)
{
    TbuRecord r = nullptr;
    GetView(AContainer, r);
    TbuDBConnection *conn = AContainer->Database() ? AContainer->Database()->DBConnection() : nullptr;
    if (!conn)
        EbvxDataDictionary::Error(QStringLiteral("%1: no database connection").arg(AContainer->Name()));
    conn->CallProcedure(ViewText(r, "apply_proc"), AOptions);
}

// The caller owns the result. Fields come from the dictionary's columns; AllowAutoDescribe adds
// service fields to them or, when there are none, takes the fields from a query instead.
std::unique_ptr<TbuDataContainer> TbvxDataDictionary::CreateViewContainer(const QString &AViewName,
                                                                           bool AllowAutoDescribe)
{
    TbuRecord view = nullptr;
    GetView(AViewName.toLower(), view);
    const QString viewName = ViewText(view, "view_name");
    const QString ukColumn = ViewText(view, "uk_column");
    auto c = std::make_unique<TbuDataContainer>(
        GDataBase, UniqueContainerName(GDataBase, QStringLiteral("k4dd_"), AViewName.toLower(), QString()), viewName);
    c->SetOptions(c->Options() | tfuNoCheckIgnored);
    c->SetCaption(ViewText(view, "caption"));
    c->SetFormCaption(ViewText(view, "form_caption"));

    TbuDataContainer *cols = Columns();
    int created = 0;
    if (cols) {
        cols->SQLCheckUp(false, false);
        std::unique_ptr<TbuRecordSet> set =
            cols->CreateFilteredSet(QStringLiteral("view_name"), TbuValues(std::array{QVariant(viewName)}));
        std::vector<TbuRecord> ordered(set->begin(), set->end());
        TbuField *position = F(cols, "position");
        // Field order follows position; stability keeps equal positions in set order, so 3, 1a, 1b
        // becomes 1a, 1b, 3.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](TbuRecord a, TbuRecord b) { return position->AsInteger(a) < position->AsInteger(b); });
        for (TbuRecord r : ordered) {
            const QString column = F(cols, "column_name")->AsString(r);
            const QString type = F(cols, "data_type")->AsString(r).toUpper();
            // Types other than NUMBER and DATE become strings.
            const TbuDataType dataType = type == QLatin1String("NUMBER") ? ftuFloat
                                         : type == QLatin1String("DATE") ? ftuDateTime
                                                                         : ftuString;
            TbuFieldOptions options;
            if (!ukColumn.isEmpty() && column.compare(ukColumn, Qt::CaseInsensitive) == 0)
                options |= ffuPrimaryKey;
            if (!F(cols, "is_available")->AsBool(r))
                options |= ffuNotVisible;
            if (F(cols, "is_hidden")->AsBool(r))
                options |= ffuUserNotVisible;
            if (F(cols, "is_natural_compare")->AsBool(r))
                options |= ffuNumericCompare;
            if (F(cols, "is_required")->AsBool(r))
                options |= ffuRequired;
            if (F(cols, "is_calculated")->AsBool(r))
                options |= TbuFieldOptions(ffuSQLSkipInsert | ffuSQLSkipUpdate);
            // The field name is lower case, while the reference name keeps the dictionary's
            // spelling; MergeViewContainer matches on the latter.
            TbuField *f = c->CreateField(column.toLower(), fkData, dataType, {}, column);
            f->SetOptions(f->Options() | options);
            const QString caption = F(cols, "caption")->AsString(r);
            const QString hint = F(cols, "hint")->AsString(r);
            // Caption is set before hint because an empty hint falls back to it. A column QTY with
            // neither gets "qty" for both.
            f->SetCaption(caption.isEmpty() ? f->Name() : caption);
            f->SetHint(hint.isEmpty() ? f->Caption() : hint);
            ++created;
        }
    }
    if (AllowAutoDescribe) {
        // With dictionary columns present no query is run, so these three fields are added by
        // hand, hidden.
        if (created > 0) {
            for (const char *name : {"can_chng", "can_del", "access_lvl"}) {
                const QString n = QString::fromLatin1(name);
                TbuField *f = c->CreateField(n, fkData, n == QLatin1String("access_lvl") ? ftuInteger : ftuBoolean, {},
                                             n.toUpper());
                f->SetOptions(f->Options() | ffuNotVisible | ffuUserNotVisible);
                f->SetCaption(n);
            }
        } else {
            // The caller's spelling is what gets concatenated into the select below, so that is
            // the string tested, not viewName.
            if (!IsPlainName(AViewName))
                EbvxDataDictionary::Error(QStringLiteral("Invalid view name \"%1\"").arg(AViewName));
            // The false condition yields column descriptions without fetching rows.
            c->SQLSelectRecords(QStringLiteral("select * from ") + AViewName + QStringLiteral(" where false"),
                                sqoCreateFields);
            if (!ukColumn.isEmpty())
                if (TbuField *key = c->FindField(ukColumn)) {
                    // The key can be flagged only now that the query has created the fields, so
                    // the key layout is reset afterwards.
                    key->SetOptions(key->Options() | ffuPrimaryKey | ffuUserNotVisible);
                    c->ResetKeyLayout();
                }
        }
    }
    return c;
}

void TbvxDataDictionary::MergeViewContainer(TbuDataContainer *AContainer)
{
    // An unknown view leaves the container untouched; without this test CreateViewContainer would
    // throw.
    if (!ViewExists(AContainer))
        return;
    // Passing false keeps the service fields out and avoids the describe query, so only dictionary
    // columns are merged.
    std::unique_ptr<TbuDataContainer> view = CreateViewContainer(AContainer->RefName(), false);
    for (TbuField *f : *view->Fields()) {
        if (TbuField *target = AContainer->Fields()->FindFieldRef(f->RefName())) {
            // Flags are only added: an option already set on the target survives even if the
            // dictionary lacks it.
            target->SetOptions(target->Options() | f->Options());
            // A hint equal to the name is the fallback set on creation, so it doesn't overwrite
            // the target's own; the caption test works likewise.
            if (!f->Hint().isEmpty() && f->Hint() != f->Name())
                target->SetHint(f->Hint());
            if (!f->Caption().isEmpty() && f->Caption() != f->Name())
                target->SetCaption(f->Caption());
        } else {
            // The temporary container is destroyed on return, so the target gets a field of its
            // own, filled from the dictionary one.
            TbuField *copy = AContainer->CreateField(f->Name(), fkData, f->DeclaredDataType(), f->Options(), f->RefName());
            copy->Assign(f);
        }
    }
}
