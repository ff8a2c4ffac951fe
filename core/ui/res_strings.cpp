/*
 * Keeps one process-wide table of texts, filled by a single query and then read from memory on
 * every lookup. Load empties the table, inserts the non-empty rows and sets the loaded flag last.
 * Get looks in the program's own group first, then in the shared one, and returns the caller's
 * default when neither has the key. The table has no lock, so loading and lookups must not overlap
 * on different threads.
 */
#include "ui/res_strings.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

struct TResStore
{
    QHash<QString, QString> Values; // "group" + '\x1f' + "key" -> text
    QString Program;
    bool Loaded = false;
};

TResStore &Store()
{
    static TResStore S;
    return S;
}

QString KeyOf(const QString &AGroup, const QString &AKey)
{
    // The separator keeps the pairs apart: without it "ab" + "c" and "a" + "bc" would give the
    // same key.
    return AGroup + QChar(0x1f) + AKey;
}

} // namespace

void TbvxResStrings::Load(TbuDBConnection *AConnection, const QString &AProgram, const QString &ALangCode)
{
    // Runs before the null check, so a null connection leaves an empty store and Get answers with
    // the defaults.
    Clear();
    if (!AConnection)
        return;
    TResStore &S = Store();
    S.Program = AProgram;
    // Only the shared groups and this program's own: another program's texts never show here.
    auto Rows = AConnection->Select(
        QStringLiteral("select g.code, o.code, v.value "
                       "  from lang_obj_values v "
                       "  join lang_objs o on o.lang_obj_id = v.lang_obj_id "
                       "  join lang_obj_groups g on g.lang_obj_group_id = o.lang_obj_group_id "
                       " cross join (select cast(:1 as varchar) as lang, cast(:2 as varchar) as prog) p "
                       " where v.lang_id = coalesce((select lang_id from langs where code = p.lang), "
                       "                            (select lang_id from langs order by priority limit 1)) "
                       "   and (strpos(g.code, '\\') = 0 or left(g.code, length(p.prog) + 1) = p.prog || '\\')"),
        {}, QVariantList{ALangCode, AProgram});
    while (!Rows->Eof()) {
        // A null or empty value is not stored, so the default shows instead of a blank caption.
        if (!Rows->IsNull(2) && !Rows->GetAsWString(2).isEmpty())
            S.Values.insert(KeyOf(Rows->GetAsWString(0), Rows->GetAsWString(1)), Rows->GetAsWString(2));
        Rows->Next();
    }
    // Set after the last row, so an exception from the query leaves Loaded() false; a result
    // without rows still counts as loaded.
    S.Loaded = true;
}

void TbvxResStrings::Clear()
{
    TResStore &S = Store();
    S.Values.clear();
    S.Program.clear();
    S.Loaded = false;
}

bool TbvxResStrings::Loaded()
{
    return Store().Loaded;
}

QString TbvxResStrings::Program()
{
    return Store().Program;
}

QString TbvxResStrings::Get(const QString &ASection, const QString &AKey, const QString &ADefault)
{
    const TResStore &S = Store();
    if (S.Values.isEmpty())
        return ADefault;
    if (!S.Program.isEmpty()) {
        // For program "Prog" and section "Main" this tries the group "Prog\Main"; the lookup below
        // then tries "Main".
        const auto Own = S.Values.constFind(KeyOf(S.Program + QLatin1Char('\\') + ASection, AKey));
        if (Own != S.Values.constEnd())
            return *Own;
    }
    const auto Shared = S.Values.constFind(KeyOf(ASection, AKey));
    return Shared != S.Values.constEnd() ? *Shared : ADefault;
}
