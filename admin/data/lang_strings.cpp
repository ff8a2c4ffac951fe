/*
 * Stores texts under a group code and an object code, one value for each language. All joins these
 * levels into flat rows and folds them back into one record per string; Save and Delete work by
 * the codes and look up the object's id through ObjectId within their transaction.
 */
#include "lang_strings.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "one_transaction.h"

namespace {

// A null result means there is no such pair; callers test for it before they delete or decide to
// insert.
QVariant ObjectId(TbuDBConnection *ADB, const QString &AGrp, const QString &AObj)
{
    auto r = ADB->Select(QStringLiteral("select o.lang_obj_id from lang_objs o join lang_obj_groups g "
                                        "on g.lang_obj_group_id = o.lang_obj_group_id where g.code = :1 and o.code = :2"),
                         TbuDBQueryOptions(), QVariantList{AGrp, AObj});
    return r->Eof() ? QVariant() : QVariant(r->GetAsInteger(0));
}

} // namespace

QList<TLanguage> TLangStrings::Languages(TbuDBConnection *ADB)
{
    QList<TLanguage> out;
    for (auto r = ADB->Select(QStringLiteral("select lang_id, lc, code from langs order by priority, lang_id"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

QList<TLangString> TLangStrings::All(TbuDBConnection *ADB)
{
    QList<TLangString> out;
    for (auto r = ADB->Select(QStringLiteral("select g.code, o.code, l.lc, v.value from lang_obj_values v "
                                             "join lang_objs o on o.lang_obj_id = v.lang_obj_id "
                                             "join lang_obj_groups g on g.lang_obj_group_id = o.lang_obj_group_id "
                                             "join langs l on l.lang_id = v.lang_id order by g.code, o.code"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next()) {
        const QString grp = r->GetAsString(0), obj = r->GetAsString(1);
        // Works only because the query sorts by both codes, which puts the rows of one string side
        // by side: A/x en, A/x de, B/x en give two records, the first with two values. A string
        // without any value has no row here and does not appear.
        if (out.isEmpty() || out.last().Grp != grp || out.last().Obj != obj)
            out.append({grp, obj, {}});
        out.last().Values.insert(r->GetAsString(2), r->GetAsString(3));
    }
    return out;
}

void TLangStrings::Save(TbuDBConnection *ADB, const TLangString *AOld, const TLangString &ANew,
                        const QList<TLanguage> &ALanguages)
{
    InOneTransaction(ADB, [&] {
        // A changed code is handled as a removal of the old object, and the texts written under
        // the new codes come from ANew alone. A null AOld skips this.
        if (AOld && (AOld->Grp != ANew.Grp || AOld->Obj != ANew.Obj)) {
            const QVariant old = ObjectId(ADB, AOld->Grp, AOld->Obj);
            if (!old.isNull())
                ADB->Execute(QStringLiteral("delete from lang_objs where lang_obj_id = :1"), QVariantList{old},
                             TbuDBQueryOptions());
        }
        // The group has to exist before the object: the insert below selects from lang_obj_groups
        // and would add no row without it.
        ADB->Execute(QStringLiteral("insert into lang_obj_groups (code) values (:1) on conflict (code) do nothing"),
                     QVariantList{ANew.Grp}, TbuDBQueryOptions());
        QVariant obj = ObjectId(ADB, ANew.Grp, ANew.Obj);
        if (obj.isNull()) {
            obj = ADB->Select(QStringLiteral("select nextval('lang_objs_seq')"), QVariantList{});
            ADB->Execute(QStringLiteral("insert into lang_objs (lang_obj_id, lang_obj_group_id, code) "
                                        "select :1, lang_obj_group_id, :3 from lang_obj_groups where code = :2"),
                         QVariantList{obj, ANew.Grp, ANew.Obj}, TbuDBQueryOptions());
        }
        // A language in the list but not in ANew.Values yields an empty text, so its stored value
        // is overwritten with an empty one; languages outside the list are not written.
        for (const TLanguage &l : ALanguages) {
            const QString text = ANew.Values.value(l.Lc);
            // Only a differing text is written; a missing row is made, an empty text too.
            ADB->Execute(QStringLiteral("insert into lang_obj_values (lang_obj_id, lang_id, value) values (:1, :2, coalesce(:3, '')) "
                                        "on conflict (lang_obj_id, lang_id) do update set value = excluded.value "
                                        "where lang_obj_values.value is distinct from excluded.value"),
                         QVariantList{obj, l.Id, text}, TbuDBQueryOptions());
        }
    });
}

void TLangStrings::Delete(TbuDBConnection *ADB, const QString &AGrp, const QString &AObj)
{
    InOneTransaction(ADB, [&] {
        const QVariant obj = ObjectId(ADB, AGrp, AObj);
        // An unknown pair is no error: nothing is deleted. The group's own row is not touched
        // here, even when its last string goes.
        if (!obj.isNull())
            ADB->Execute(QStringLiteral("delete from lang_objs where lang_obj_id = :1"), QVariantList{obj},
                         TbuDBQueryOptions());
    });
}
