/*
 * Answers whether the current user may create, view, edit or delete an object, field, parameter or
 * record. The Allow family builds an object name and looks first in the column rights, then in the
 * object rights, and gives the caller's Default when neither has a row. LoadRights fills both
 * containers before such a look-up. CanEditField works apart from this, on columns listed per
 * protection level and loaded for one view at a time.
 */
#include "session/permissions.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ground/exceptions.h"
#include "session/session.h"

namespace {

// The three arrays run parallel and are indexed by TAllowVerb, so their order must follow the
// enum: avEdit is 2 and gives "edit", 'E' and "can_chng".
const char *const kVerbNames[] = {"create", "browse", "edit", "delete"};
const QChar kVerbLetters[] = {u'C', u'B', u'E', u'D'};
const char *const kColumnRights[] = {"can_add", "can_view", "can_chng", "can_del"};

TbuDataContainer *Container(const char *AName)
{
    TbuDatabase *db = FindRulesDatabase();
    if (!db)
        throw EbvxException(QStringLiteral("No session to ask rights of"));
    return db->GetContainer(QString::fromLatin1(AName));
}

// The state of user_permissions stands for both containers, which are loaded together. The person
// and application must be bound before the load, since its query runs with them.
void LoadRights()
{
    TbuDataContainer *up = Container("user_permissions");
    const TbuContainerStates st = up->State();
    if (st.testFlag(csuExternalLoaded) && !st.testFlag(csuNeedRefresh))
        return;
    up->ClearBindVars();
    up->BindVariables()->Add(QStringLiteral("pid"), QVariant(RulesPersonalID()));
    up->BindVariables()->Add(QStringLiteral("aid"), QVariant(RulesApplicationID()));
    up->SQLCheckUp(true, true, QString(), sqoDoNotNotify);
    Container("k4_dd_permissions")->SQLCheckUp(true, true, QString(), sqoDoNotNotify);
}

// The letter of a verb name; null when it is none of the four.
QChar VerbLetter(const QString &AVerbName)
{
    for (int i = 0; i < 4; ++i)
        if (AVerbName == QLatin1String(kVerbNames[i]))
            return kVerbLetters[i];
    return QChar();
}

int VerbIndexOfLetter(QChar L)
{
    for (int i = 0; i < 4; ++i)
        if (kVerbLetters[i] == L)
            return i;
    return -1;
}

// An empty AColumn asks for the row that speaks for the view or object as a whole.
bool FindColumnRights(const QString &AView, const QString &AColumn, TbuRecord &R)
{
    const QVariant v[] = {AView, AColumn};
    return Container("k4_dd_permissions")->Locate(QStringLiteral("view_name;column_name"), TbuValues(v, 2), R);
}

bool ColumnRight(TbuRecord R, int AVerbIndex, bool Default)
{
    if (AVerbIndex < 0)
        return Default;
    return Container("k4_dd_permissions")->FieldByName(QString::fromLatin1(kColumnRights[AVerbIndex]))->AsBool(R);
}

bool FindObjectRight(const QString &AObject, QChar L, TbuRecord &R)
{
    const QVariant v[] = {AObject, QString(L)};
    return Container("user_permissions")->Locate(QStringLiteral("obj_code;verb"), TbuValues(v, 2), R);
}

// AVerb < 0: decide by the letter alone.
bool Decide(const QString &AObject, QChar L, int AVerb, bool Default)
{
    LoadRights();
    TbuRecord r = nullptr;
    // A column rights row settles the question, even against an object right. "edit" gives letter
    // E and index 2, so can_chng is read. An unknown verb has no letter and index -1: it ends in
    // Default whether or not a row is found.
    if (FindColumnRights(AObject, QString(), r))
        return ColumnRight(r, AVerb >= 0 ? AVerb : VerbIndexOfLetter(L), Default);
    if (!L.isNull() && FindObjectRight(AObject, L, r))
        return Container("user_permissions")->FieldByName(u"value")->AsBool(r);
    return Default;
}

// "orders" with context "5" becomes "orders:5", a name with rights of its own; the rights of plain
// "orders" are not consulted for it.
QString WithContext(const QString &AName, const QString &Context)
{
    return Context.isEmpty() ? AName : AName + u':' + Context;
}

bool FeatureOn(const QString &AObjectName)
{
    const auto &check = TbvxPermissions::ObjectFeatureCheck();
    return !check || check(AObjectName);
}

QString ContainerObject(TbuDataContainer *C)
{
    return C->RefName().isEmpty() ? C->Name() : C->RefName();
}

// Goes from the narrowest source to the widest: for view V and column K the column row (V, K),
// then the row of the object "V.K", then the user's object right on "V.K". The first row found
// decides, also when it denies.
bool FieldTest(const QString &V, const QString &K, TAllowVerb Verb, bool Default)
{
    LoadRights();
    TbuRecord r = nullptr;
    if (FindColumnRights(V, K, r))
        return ColumnRight(r, Verb, Default);
    const QString obj = V + u'.' + K;
    if (FindColumnRights(obj, QString(), r))
        return ColumnRight(r, Verb, Default);
    if (FindObjectRight(obj, kVerbLetters[Verb], r))
        return Container("user_permissions")->FieldByName(u"value")->AsBool(r);
    return Default;
}

bool RecordRight(TbuDataContainer *C, TbuRecord R, QStringView AField)
{
    // Rows restrict only by an explicit false: without the field, without a record or with a null
    // value the record is allowed.
    TbuField *f = C ? C->FindField(AField) : nullptr;
    if (!f || !R || f->IsNull(R))
        return true;
    return f->AsBool(R);
}

bool HasColsAccess(TbuDataContainer *Acc, const QString &AView, const QString &AColumn, qint32 ALevel)
{
    const QVariant v[] = {AView, AColumn, ALevel};
    TbuRecord r = nullptr;
    return Acc->Locate(QStringLiteral("view_name;column_name;protection_level"), TbuValues(v, 3), r);
}

} // namespace

QString AllowVerbName(TAllowVerb Verb)
{
    return QString::fromLatin1(kVerbNames[Verb]);
}

std::function<bool(const QString &)> &TbvxPermissions::ObjectFeatureCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}

void TbvxPermissions::Reset()
{
    TbuDatabase *db = FindRulesDatabase();
    if (!db)
        return;
    // Containers the database does not have are passed over, and without a session there is
    // nothing to reset.
    for (const char *n :
         {"user_permissions", "k4_dd_permissions", "k4_dd_view_cols_access", "k4_dd_views", "k4_dd_columns"})
        if (TbuDataContainer *c = db->FindContainer(QString::fromLatin1(n)))
            c->Invalidate();
}

bool TbvxPermissions::Exists(const QString &ObjectName, TAllowVerb Verb, const QString &Context)
{
    if (!FeatureOn(ObjectName))
        return false;
    const QString obj = WithContext(ObjectName, Context);
    LoadRights();
    TbuRecord r = nullptr;
    // Tells that a right is recorded, not that it is granted: a row that denies counts too.
    return FindColumnRights(obj, QString(), r) || FindObjectRight(obj, kVerbLetters[Verb], r);
}

bool TbvxPermissions::Allow(const QString &ObjectName, const QString &VerbName, const QString &Context, bool Default)
{
    // The feature is asked by the bare name, without context. A feature that is off denies
    // whatever the rights or Default say.
    if (!FeatureOn(ObjectName))
        return false;
    return Decide(WithContext(ObjectName, Context), VerbLetter(VerbName), -1, Default);
}

bool TbvxPermissions::Allow(const QString &ObjectName, TAllowVerb Verb, const QString &Context, bool Default)
{
    if (!FeatureOn(ObjectName))
        return false;
    return Decide(WithContext(ObjectName, Context), kVerbLetters[Verb], Verb, Default);
}

bool TbvxPermissions::Allow(TbuDataContainer *Container, const QString &VerbName, const QString &Context, bool Default)
{
    // A missing or ignored container is denied without regard to Default.
    if (!Container || Container->IsIgnored())
        return false;
    return Decide(WithContext(ContainerObject(Container), Context), VerbLetter(VerbName), -1, Default);
}

bool TbvxPermissions::Allow(TbuDataContainer *Container, TAllowVerb Verb, const QString &Context, bool Default)
{
    if (!Container || Container->IsIgnored())
        return false;
    return Decide(WithContext(ContainerObject(Container), Context), kVerbLetters[Verb], Verb, Default);
}

bool TbvxPermissions::Allow(TbuField *Field, TAllowVerb Verb, bool Default)
{
    if (!Field || Field->IsIgnored())
        return false;
    const QString v = Field->Container()->RefName();
    if (auto *lk = dynamic_cast<TbuLookupField *>(Field)) {
        // A lookup field shows what its key fields point to, so each key must be allowed before
        // the field itself is tested. With keys "a;b", a refusal on b denies the whole field.
        if (!lk->sKeyFields().isEmpty())
            for (const QString &k : lk->sKeyFields().split(u';'))
                if (!FieldTest(v, k, Verb, Default))
                    return false;
    }
    return FieldTest(v, Field->RefName(), Verb, Default);
}

bool TbvxPermissions::AllowParam(const QString &ParamCode, TAllowVerb Verb, const QString &Context, bool Default)
{
    // Parameters share the object rights under the name of their types' container: code P in
    // context C is asked as that name followed by ".P:C". No feature check is made here.
    const QString types = ::Container("parameter_types")->RefName();
    return Decide(WithContext(types + u'.' + ParamCode, Context), kVerbLetters[Verb], Verb, Default);
}

bool TbvxPermissions::CanEditRecord(TbuDataContainer *Container, TbuRecord ARecord)
{
    return RecordRight(Container, ARecord, u"can_chng");
}

bool TbvxPermissions::CanDeleteRecord(TbuDataContainer *Container, TbuRecord ARecord)
{
    return RecordRight(Container, ARecord, u"can_del");
}

bool TbvxPermissions::CanEditField(TbuField *AField, TbuRecord ARecord)
{
    TbuDataContainer *c = AField->Container();
    TbuField *lvl = c->FindField(u"access_lvl");
    // Protection applies to records that carry a level; without the field, a record or a value
    // every column is editable.
    if (!lvl || !ARecord || lvl->IsNull(ARecord))
        return true;
    // The dictionary keeps view names in upper case; both the load and the look-ups use it.
    const QString view = c->RefName().toUpper();
    TbuDataContainer *acc = ::Container("k4_dd_view_cols_access");
    // Loads below append view by view, so outdated rows must be cleared first or they would stay
    // beside the new ones.
    if (acc->State().testFlag(csuNeedRefresh))
        acc->Clear();
    TbuField *vf = acc->FieldByName(u"view_name");
    TbuRecord found = nullptr;
    if (!acc->Locate(vf, view, found)) {
        // The count before the load shows afterwards whether the view brought any rows.
        const int before = acc->Records()->Count();
        // The variables of the previously loaded view must go before BindEqual binds this one.
        acc->ClearBindVars();
        const QString where = acc->BindEqual(vf, view);
        acc->SQLCheckUp(false, true, where, sqoAppend);
        if (acc->Records()->Count() == before) {
            // A view without editable columns: a placeholder keeps it from being asked again.
            TbuRecord r = acc->CreateRecord();
            try {
                // The placeholder has just the view name, so the search by view finds it while
                // HasColsAccess, which also compares column and level, does not take it for a
                // permission.
                vf->SetAsString(r, view);
                acc->AddRecord(r);
            } catch (...) {
                // AddRecord did not take the record over, so it is destroyed here before the error
                // goes on.
                acc->DestroyRecord(r);
                throw;
            }
        }
    }
    const qint32 level = lvl->AsInteger(ARecord);
    if (auto *lk = dynamic_cast<TbuLookupField *>(AField)) {
        // Here the keys alone decide, unlike in Allow: the lookup's own name is not asked, and a
        // lookup without keys is editable.
        if (!lk->sKeyFields().isEmpty())
            for (const QString &k : lk->sKeyFields().split(u';')) {
                // The rows hold reference names, so a key is translated through its field; a key
                // without a field in the container is compared as written.
                TbuField *kf = c->FindField(k);
                if (!HasColsAccess(acc, view, kf ? kf->RefName() : k, level))
                    return false;
            }
        return true;
    }
    return HasColsAccess(acc, view, AField->RefName(), level);
}
