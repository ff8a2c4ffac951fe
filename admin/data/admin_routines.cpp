/*
 * Reads and writes the administration data: staff, groups, places, applications and the access
 * rules. Nothing is kept between calls, so a caller sees only what the database held at the moment
 * of its query. Reads run a select on the given connection and copy the rows into plain structs by
 * column position, with a null id becoming 0. Writes turn 0 and empty text back into null and hand
 * them to stored routines inside Committed, which commits the whole piece of work or rolls it back
 * and passes the exception on. Lists of ids travel as PostgreSQL array literals in a single text
 * parameter.
 */
#include "admin_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Builds the text of a PostgreSQL array: ids 3, 7 and 12 give "{3,7,12}". An empty list gives
// "{}", which is an empty array and not null; SaveGroup relies on that difference.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// Guards at(0), which must not be called on an empty string; empty text gives a null QChar.
QChar FirstChar(const QString &AText) { return AText.isEmpty() ? QChar() : AText.at(0); }

// The write side of the convention that id 0 means "none": 0 and negative ids are sent as null.
// The row readers do the reverse, so an unset reference survives a load and a save.
QVariant IdOrNull(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }
QVariant TextOrNull(const QString &AText) { return AText.isEmpty() ? QVariant() : QVariant(AText); }
QVariant DateOrNull(const QDateTime &ADate) { return ADate.isValid() ? QVariant(ADate) : QVariant(); }

// A null date becomes an invalid QDateTime, which DateOrNull turns back into null when the row is
// saved.
QDateTime DateOf(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

// A piece of work and its commit, or nothing of it. The savepoint opens the transaction first:
// a select that calls a writing routine would otherwise run, and end, on its own.
template <class F>
auto Committed(TbuDBConnection *ADB, F &&AWork)
{
    // The result of the work is held until Commit has succeeded, so a caller never gets an id from
    // a save that failed to commit. AWork has to return a value, because its result is stored in a
    // variable. Work passed in must not commit by itself: that would make its first half permanent
    // before the rest has run.
    try {
        ADB->Execute(QStringLiteral("savepoint bvx_admin_work"), QVariantList{}, TbuDBQueryOptions());
        auto r = AWork();
        ADB->Commit();
        return r;
    } catch (...) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the connection's own error is the one to report
        }
        // The inner handler has ended by now, so this rethrows the exception that stopped the
        // work, even when the rollback failed as well.
        throw;
    }
}

// Runs one statement as a complete unit of work. The lambda returns a dummy 0 only because
// Committed needs a value to store.
void Run(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    Committed(ADB, [&] {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        return 0;
    });
}

// Collects the first column of the query; no rows give an empty list.
QList<qint64> Ids(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    QList<qint64> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), AParams); !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// StaffRow reads these columns by number, from 0 (personal_id) to 31 (office_id), so a new column
// belongs at the end and a reordering must be made in both places. The left joins keep people who
// have no group, department, post or account. The text ends with a space so that callers can
// append their own "where" or "order by".
const char *kStaffSelect =
    "select p.personal_id, p.last_name, p.first_name, p.sec_name, p.email, p.mob_phone, p.remark, p.user_login, "
    "p.personal_group_id, p.department_id, p.stuff_id, g.name, d.name, s.name, p.birthday, p.fire_date, "
    "p.user_active, a.account_status, a.has_role, a.has_web, p.company_info_id, "
    "p.personal_number, p.code, p.local_phone, p.ext_phone, p.econ_stuff_id, p.empl_id, p.state_id, "
    "p.employ_date, p.gender, p.company_id, p.office_id "
    "from personal p "
    "left join personal_groups g on g.personal_group_id = p.personal_group_id "
    "left join comp_departments d on d.department_id = p.department_id "
    "left join comp_stuff s on s.stuff_id = p.stuff_id "
    "left join bvx_staff_accounts a on a.personal_id = p.personal_id ";

// Turns the current record of a kStaffSelect query into a struct; the numbers are positions in
// that select list. Nullable ids are tested first so that a missing reference is 0, the value
// IdOrNull maps back to null.
TStaffRow StaffRow(const TbuDBRecords &R)
{
    TStaffRow s;
    s.Id = R.GetAsInteger(0);
    s.LastName = R.GetAsString(1);
    s.FirstName = R.GetAsString(2);
    s.SecName = R.GetAsString(3);
    s.Email = R.GetAsString(4);
    s.MobPhone = R.GetAsString(5);
    s.Remark = R.GetAsString(6);
    s.Login = R.GetAsString(7);
    s.GroupId = R.IsNull(8) ? 0 : R.GetAsInteger(8);
    s.DepartmentId = R.IsNull(9) ? 0 : R.GetAsInteger(9);
    s.StuffId = R.IsNull(10) ? 0 : R.GetAsInteger(10);
    s.GroupName = R.GetAsString(11);
    s.DepartmentName = R.GetAsString(12);
    s.StuffName = R.GetAsString(13);
    s.Birthday = DateOf(R, 14);
    s.FireDate = DateOf(R, 15);
    s.Active = R.GetAsInteger(16) != 0;
    s.AccountStatus = R.GetAsString(17);
    s.CompanyInfoId = R.IsNull(20) ? 0 : R.GetAsInteger(20);
    s.PersonalNumber = R.GetAsString(21);
    s.Code = R.GetAsString(22);
    s.LocalPhone = R.GetAsString(23);
    s.ExtPhone = R.GetAsString(24);
    s.EconStuffId = R.IsNull(25) ? 0 : R.GetAsInteger(25);
    s.EmplId = R.IsNull(26) ? 0 : R.GetAsInteger(26);
    s.StateId = R.IsNull(27) ? 0 : R.GetAsInteger(27);
    s.EmployDate = DateOf(R, 28);
    // Trimming drops any padding blanks, so the value can be compared with a bare code and an
    // all-blank one counts as empty when saved.
    s.Gender = R.GetAsString(29).trimmed();
    s.CompanyId = R.IsNull(30) ? 0 : R.GetAsInteger(30);
    s.OfficeId = R.IsNull(31) ? 0 : R.GetAsInteger(31);
    // Access flags are given only to a person with a login, whatever the joined account row says.
    // The null tests cover people without an account row, for whom the left join leaves both
    // columns null. The two flags are independent and may both be set.
    if (!s.Login.isEmpty()) {
        if (!R.IsNull(18) && R.GetAsVariant(18).toBool())
            s.Access |= uatApplications;
        if (!R.IsNull(19) && R.GetAsVariant(19).toBool())
            s.Access |= uatWEB;
    }
    return s;
}

// Expects the id in the first column and the name in the second. A third column is optional and is
// read only if the query has one, so two-column lookups share this helper with queries that also
// bring a remark.
QList<TNamedRow> Named(TbuDBConnection *ADB, const QString &ASql)
{
    QList<TNamedRow> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{}); !r->Eof(); r->Next())
        out << TNamedRow{r->GetAsInteger(0), r->GetAsString(1), r->FieldCount() > 2 ? r->GetAsString(2) : QString()};
    return out;
}

} // namespace

// Empty first and second names are left out before joining, so no double blank appears: "Last", ""
// and "Second" give "Last Second".
QString TStaffRow::FullName() const
{
    QStringList parts{LastName};
    if (!FirstName.isEmpty())
        parts << FirstName;
    if (!SecName.isEmpty())
        parts << SecName;
    return parts.join(u' ');
}

// False sorts before true, so the people without a dismissal date come first and the dismissed
// follow, each part ordered by name.
QList<TStaffRow> TAdminRoutines::Staff(TbuDBConnection *ADB)
{
    QList<TStaffRow> out;
    for (auto r = ADB->Select(QString::fromLatin1(kStaffSelect)
                                  + QStringLiteral("order by (p.fire_date is not null), p.last_name, p.first_name, p.sec_name"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << StaffRow(*r);
    return out;
}

// An unknown id is not an error: the caller gets a default-constructed row.
TStaffRow TAdminRoutines::StaffMember(TbuDBConnection *ADB, qint64 AId)
{
    auto r = ADB->Select(QString::fromLatin1(kStaffSelect) + QStringLiteral("where p.personal_id = :1"),
                         TbuDBQueryOptions(), QVariantList{AId});
    return r->Eof() ? TStaffRow() : StaffRow(*r);
}

// Reads the membership table, which is separate from the single personal_group_id held in the
// staff row itself.
QList<qint64> TAdminRoutines::StaffGroups(TbuDBConnection *ADB, qint64 APersonalId)
{
    return Ids(ADB, QStringLiteral("select personal_group_id from personal_groups_belongs where personal_id = :1"),
               QVariantList{APersonalId});
}

QList<qint64> TAdminRoutines::StaffApplications(TbuDBConnection *ADB, qint64 APersonalId)
{
    return Ids(ADB, QStringLiteral("select application_id from user_app_belong_to where personal_id = :1"),
               QVariantList{APersonalId});
}

QList<qint64> TAdminRoutines::StaffCities(TbuDBConnection *ADB, qint64 APersonalId)
{
    return Ids(ADB, QStringLiteral("select city_id from personal_cities where personal_id = :1"),
               QVariantList{APersonalId});
}

// A branch is shown by its code, which takes the place of the name. The id as second sort key
// keeps branches with equal codes in a steady order.
QList<TNamedRow> TAdminRoutines::Branches(TbuDBConnection *ADB)
{
    QList<TNamedRow> out;
    for (auto r = ADB->Select(QStringLiteral("select company_info_id, code from company_info order by code, company_info_id"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << TNamedRow{r->GetAsInteger(0), r->GetAsString(1), QString()};
    return out;
}

namespace {

// The query must deliver four columns in this order: own id, company id, branch id, name. A level
// that does not apply is selected as null and arrives as 0, which lets companies, branches and
// offices share one row type.
QList<TPlaceRow> Places(TbuDBConnection *ADB, const QString &ASql)
{
    QList<TPlaceRow> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{}); !r->Eof(); r->Next())
        out << TPlaceRow{r->GetAsInteger(0), r->IsNull(1) ? 0 : r->GetAsInteger(1), r->IsNull(2) ? 0 : r->GetAsInteger(2),
                         r->GetAsString(3)};
    return out;
}

} // namespace

QList<TPlaceRow> TAdminRoutines::Companies(TbuDBConnection *ADB)
{
    return Places(ADB, QStringLiteral("select company_id, null, null, name from companies order by name, company_id"));
}

QList<TPlaceRow> TAdminRoutines::CompanyBranches(TbuDBConnection *ADB)
{
    return Places(ADB, QStringLiteral("select company_info_id, company_id, null, code from company_info "
                                      "order by code, company_info_id"));
}

QList<TPlaceRow> TAdminRoutines::Offices(TbuDBConnection *ADB)
{
    return Places(ADB, QStringLiteral("select office_id, company_id, company_info_id, name from c_officies "
                                      "order by name, office_id"));
}

// The city table is joined to itself to fetch the name of the parent city. Left joins keep cities
// without a country or a parent; for the latter ParentId is 0.
QList<TCityRow> TAdminRoutines::Cities(TbuDBConnection *ADB)
{
    QList<TCityRow> out;
    for (auto r = ADB->Select(QStringLiteral("select c.city_id, c.parent_city_id, c.name, co.name, p.name, c.okato_code "
                                             "from cities c left join countries co on co.country_id = c.country_id "
                                             "left join cities p on p.city_id = c.parent_city_id "
                                             "order by c.name, c.city_id"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next()) {
        TCityRow row;
        row.Id = r->GetAsInteger(0);
        row.ParentId = r->IsNull(1) ? 0 : r->GetAsInteger(1);
        row.Name = r->GetAsString(2);
        row.Country = r->GetAsString(3);
        row.ParentName = r->GetAsString(4);
        row.Okato = r->GetAsString(5);
        out << row;
    }
    return out;
}

// Reads two id columns as pairs, in the order of the select list.
static QList<QPair<qint64, qint64>> Pairs(TbuDBConnection *ADB, const QString &ASql)
{
    QList<QPair<qint64, qint64>> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{}); !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsInteger(1));
    return out;
}

// Returns (person, group) pairs for the whole staff in one query, which spares a list a
// StaffGroups call for each person.
QList<QPair<qint64, qint64>> TAdminRoutines::GroupMemberships(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select personal_id, personal_group_id from personal_groups_belongs"));
}

QList<QPair<qint64, qint64>> TAdminRoutines::ApplicationLinks(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select personal_id, application_id from user_app_belong_to"));
}

// Saves the card as one transaction: the person first, because the later steps need the id, then
// the parts whose flags or values ask for it. An exception in a later step also undoes the
// person's row.
qint64 TAdminRoutines::SaveStaff(TbuDBConnection *ADB, const TStaffSave &ASave)
{
    const TStaffRow &s = ASave.Row;
    return Committed(ADB, [&] {
        // An id of 0 goes as null, and the id the routine returns is used from here on, so new and
        // existing people take the same path. The values are matched by position with :1 to :22,
        // so the list and the SQL must change together. The casts give the dates a definite type
        // even when they are null.
        const qint64 id =
            ADB->Select(QStringLiteral("select bvx_admin.save_personal(:1, :2, :3, :4, :5, :6, :7, :8, :9, "
                                       "cast(:10 as timestamp), cast(:11 as timestamp), :12, :13, :14, :15, :16, :17, "
                                       ":18, :19, :20, cast(:21 as timestamp), :22, 1)"),
                        QVariantList{IdOrNull(s.Id), s.LastName, TextOrNull(s.FirstName), TextOrNull(s.SecName),
                                     IdOrNull(s.GroupId), IdOrNull(s.DepartmentId), IdOrNull(s.StuffId),
                                     TextOrNull(s.Email), TextOrNull(s.MobPhone), DateOrNull(s.Birthday),
                                     DateOrNull(s.FireDate), s.Active ? 1 : 0, TextOrNull(s.Remark),
                                     TextOrNull(s.PersonalNumber), TextOrNull(s.Code), TextOrNull(s.LocalPhone),
                                     TextOrNull(s.ExtPhone), IdOrNull(s.EconStuffId), IdOrNull(s.EmplId),
                                     IdOrNull(s.StateId), DateOrNull(s.EmployDate), TextOrNull(s.Gender)})
                .toLongLong();
        if (ASave.SavePlace)
            ADB->Execute(QStringLiteral("call bvx_staff_place.set_personal_place(:1, :2, :3, :4)"),
                         QVariantList{id, IdOrNull(s.CompanyId), IdOrNull(s.CompanyInfoId), IdOrNull(s.OfficeId)},
                         TbuDBQueryOptions());
        // Groups and applications go in the same call, so a caller setting SaveLinks must fill
        // both lists; one left empty is sent as an empty array, not as "unchanged".
        if (ASave.SaveLinks)
            ADB->Execute(QStringLiteral("call bvx_admin.set_personal_links(:1, cast(:2 as bigint[]), cast(:3 as bigint[]))"),
                         QVariantList{id, IdArray(ASave.Groups), IdArray(ASave.Applications)}, TbuDBQueryOptions());
        if (ASave.SaveCities)
            ADB->Execute(QStringLiteral("call bvx_staff_place.set_personal_cities(:1, cast(:2 as bigint[]))"),
                         QVariantList{id, IdArray(ASave.Cities)}, TbuDBQueryOptions());
        // Dropping comes before creating, so a save with both DropLogin and NewLogin removes the
        // old login before the new one is made.
        if (ASave.DropLogin)
            ADB->Execute(QStringLiteral("call bvx_user.delete_user(:1)"), QVariantList{id}, TbuDBQueryOptions());
        // A new login brings its own verifier, so PasswordVerifier is used only when no login is
        // being created.
        if (!ASave.NewLogin.isEmpty())
            ADB->Execute(QStringLiteral("call bvx_user.create_user(:1, :2, :3, :4)"),
                         QVariantList{id, ASave.NewLogin, QString::fromLatin1(ASave.NewVerifier), ASave.WebOnly ? 1 : 0},
                         TbuDBQueryOptions());
        else if (!ASave.PasswordVerifier.isEmpty())
            ADB->Execute(QStringLiteral("call bvx_user.set_password(:1, :2)"),
                         QVariantList{id, QString::fromLatin1(ASave.PasswordVerifier)}, TbuDBQueryOptions());
        // The caller's own writes run here with the final id and before the commit, so an
        // exception from them cancels the whole save. The callback must not commit.
        if (ASave.SaveExtra)
            ASave.SaveExtra(id);
        // The image bytes travel as hex text, for example 0x0A 0xFF as "0aff", and are decoded by
        // the server. With SignChanged set and Sign empty a null is sent, so an unchanged
        // signature has to be marked by the flag and not by empty bytes.
        if (ASave.SignChanged)
            ADB->Execute(QStringLiteral("call bvx_admin.set_signature(:1, decode(:2, 'hex'))"),
                         QVariantList{id, ASave.Sign.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(ASave.Sign.toHex()))},
                         TbuDBQueryOptions());
        // Lock has three states: a negative value leaves the account alone, otherwise the number
        // is passed on. Coming after create_user, it can also act on a login made in this same
        // save. It is skipped when DropLogin is set.
        if (ASave.Lock >= 0 && !ASave.DropLogin)
            ADB->Execute(QStringLiteral("call bvx_user.lock_account(:1, :2)"), QVariantList{id, ASave.Lock},
                         TbuDBQueryOptions());
        return id;
    });
}

void TAdminRoutines::DeleteStaff(TbuDBConnection *ADB, qint64 AId)
{
    Run(ADB, QStringLiteral("call bvx_admin.delete_personal(:1)"), QVariantList{AId});
}

void TAdminRoutines::LockAccount(TbuDBConnection *ADB, qint64 AId, bool ALock)
{
    Run(ADB, QStringLiteral("call bvx_user.lock_account(:1, :2)"), QVariantList{AId, ALock ? 1 : 0});
}

// Returns 0 when the session is not tied to a staff member. Select without query options yields a
// single value instead of a record set to step through.
qint64 TAdminRoutines::CurrentPersonalId(TbuDBConnection *ADB)
{
    const QVariant v = ADB->Select(QStringLiteral("select coalesce(bvx_current_personal_id(), 0)"), QVariantList{});
    return v.toLongLong();
}

QList<TGroupRow> TAdminRoutines::Groups(TbuDBConnection *ADB)
{
    QList<TGroupRow> out;
    for (auto r = ADB->Select(QStringLiteral("select personal_group_id, name, cft_code, coalesce(access_level, 0) "
                                             "from personal_groups order by name"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << TGroupRow{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), int(r->GetAsInteger(3))};
    return out;
}

QList<qint64> TAdminRoutines::GroupApplications(TbuDBConnection *ADB, qint64 AGroupId)
{
    return Ids(ADB, QStringLiteral("select application_id from personal_group_apps where personal_group_id = :1"),
               QVariantList{AGroupId});
}

// Saves the group, then its roles, then the caller's extra data in one transaction, and returns
// the group's id. AApps and ARoles are optional: a null pointer and a pointer to an empty list
// mean different things.
qint64 TAdminRoutines::SaveGroup(TbuDBConnection *ADB, const TGroupRow &AGroup, const QList<qint64> *AApps,
                                 const QStringList *ARoles, const std::function<void(qint64 AId)> &ASaveExtra)
{
    return Committed(ADB, [&] {
        // With AApps null the fifth parameter is null; with an empty list it is "{}", an empty
        // array, so the routine can tell "not given" from "none".
        const qint64 id =
            ADB->Select(QStringLiteral("select bvx_admin.save_group(:1, :2, :3, :4, cast(:5 as bigint[]))"),
                        QVariantList{IdOrNull(AGroup.Id), AGroup.Name, TextOrNull(AGroup.CftCode), AGroup.AccessLevel,
                                     AApps ? QVariant(IdArray(*AApps)) : QVariant()})
                .toLongLong();
        // A null ARoles skips the roles altogether, while an empty list still makes the call, with
        // an empty array.
        if (ARoles)
            ADB->Execute(QStringLiteral("call bvx_admin.set_group_roles(:1, cast(:2 as varchar[]))"),
                         QVariantList{id, QStringLiteral("{") + ARoles->join(u',') + QStringLiteral("}")},
                         TbuDBQueryOptions());
        if (ASaveExtra)
            ASaveExtra(id);
        return id;
    });
}

QList<QPair<QString, QString>> TAdminRoutines::OfferedRoles(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (auto r = ADB->Select(QStringLiteral("select name, note from brovix_roles order by name"), TbuDBQueryOptions(),
                              QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QStringList TAdminRoutines::GroupRoles(TbuDBConnection *ADB, qint64 AGroupId)
{
    QStringList out;
    for (auto r = ADB->Select(QStringLiteral("select role_name from personal_groups_roles where personal_group_id = :1 "
                                             "order by role_name"),
                              TbuDBQueryOptions(), QVariantList{AGroupId});
         !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

// Reads the signature as hex text, the counterpart of the way SaveStaff sends it. A person without
// one gives empty bytes.
QByteArray TAdminRoutines::Signature(TbuDBConnection *ADB, qint64 APersonalId)
{
    const QVariant v = ADB->Select(QStringLiteral("select coalesce(encode(sign_raw, 'hex'), '') from personal "
                                                  "where personal_id = :1"),
                                   QVariantList{APersonalId});
    return QByteArray::fromHex(v.toString().toLatin1());
}

void TAdminRoutines::DeleteGroup(TbuDBConnection *ADB, qint64 AId)
{
    Run(ADB, QStringLiteral("call bvx_admin.delete_group(:1)"), QVariantList{AId});
}

QList<TNamedRow> TAdminRoutines::Departments(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select department_id, name from comp_departments order by name"));
}

QList<TNamedRow> TAdminRoutines::Posts(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select stuff_id, name from comp_stuff order by name"));
}

// An application with no recorded date gets an invalid LastDate-style value from DateOf, and a
// missing version reads as 0.
QList<TAppRow> TAdminRoutines::ApplicationList(TbuDBConnection *ADB)
{
    QList<TAppRow> out;
    for (auto r = ADB->Select(QStringLiteral("select application_id, name, remark, last_date, coalesce(last_version, 0) "
                                             "from applications order by name"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << TAppRow{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), DateOf(*r, 3), r->GetAsInteger(4)};
    return out;
}

QList<TNamedRow> TAdminRoutines::EconPosts(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select econ_stuff_id, name from c_econ_stuff order by name"));
}

QList<TNamedRow> TAdminRoutines::EmploymentKinds(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select empl_id, name from p_empls order by name"));
}

QList<TNamedRow> TAdminRoutines::StaffStates(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select state_id, name from p_states order by name"));
}

// Selects the remark as a third column, which Named picks up by its field count.
QList<TNamedRow> TAdminRoutines::Applications(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select application_id, name, remark from applications order by name"));
}

qint64 TAdminRoutines::SaveApplication(TbuDBConnection *ADB, const TNamedRow &AApp)
{
    return Committed(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_admin.save_application(:1, :2, :3)"),
                           QVariantList{IdOrNull(AApp.Id), AApp.Name, TextOrNull(AApp.Remark)})
            .toLongLong();
    });
}

void TAdminRoutines::DeleteApplication(TbuDBConnection *ADB, qint64 AId)
{
    Run(ADB, QStringLiteral("call bvx_admin.delete_application(:1)"), QVariantList{AId});
}

// Passing 0 selects the objects that belong to no application, since coalesce turns their null
// into 0. An object without a name is shown by its code.
QList<TAppSecObject> TAdminRoutines::Objects(TbuDBConnection *ADB, qint64 AApplicationId)
{
    QList<TAppSecObject> out;
    for (auto r = ADB->Select(QStringLiteral("select obj_id, coalesce(obj_name, obj_code), obj_code, verbs, area "
                                             "from app_sec_objects where coalesce(application_id, 0) = :1"),
                              TbuDBQueryOptions(), QVariantList{AApplicationId});
         !r->Eof(); r->Next())
        out << TAppSecObject{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3),
                             r->GetAsString(4)};
    return out;
}

// The position in 'CBED' sets the order: C is 1, B is 2, E is 3 and D is 4. A letter outside that
// string gives 0 and so sorts ahead of them, with the verb itself deciding between equals.
QList<TAppSecVerb> TAdminRoutines::Verbs(TbuDBConnection *ADB)
{
    QList<TAppSecVerb> out;
    for (auto r = ADB->Select(QStringLiteral("select verb, verb_name from app_sec_verbs "
                                             "order by position(verb in 'CBED'), verb"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << TAppSecVerb{FirstChar(r->GetAsString(0)), r->GetAsString(1)};
    return out;
}

// Returns the stored rules, unresolved. Rules without a group are included whatever AGroups holds
// and come back with group 0: for groups 3 and 7 the result can contain groups 0, 3 and 7. With an
// empty AGroups only the groupless rules match.
QList<TAppSecRule> TAdminRoutines::Rules(TbuDBConnection *ADB, qint64 AApplicationId, const QList<qint64> &AGroups)
{
    QList<TAppSecRule> out;
    for (auto r = ADB->Select(QStringLiteral("select coalesce(personal_group_id, 0), obj_id, verb, permission from app_sec "
                                             "where coalesce(application_id, 0) = :1 "
                                             "and (personal_group_id is null or personal_group_id = any(cast(:2 as bigint[])))"),
                              TbuDBQueryOptions(), QVariantList{AApplicationId, IdArray(AGroups)});
         !r->Eof(); r->Next())
        out << TAppSecRule{r->GetAsInteger(0), r->GetAsInteger(1), FirstChar(r->GetAsString(2)), r->GetAsInteger(3) != 0};
    return out;
}

// Unlike Rules, this asks the database for the outcome for the given groups taken together, so the
// group field is just 0. The booleans are cast to int because they are read with GetAsInteger; the
// last one fills the extra field that Rules leaves at its default.
QList<TAppSecRule> TAdminRoutines::Decisions(TbuDBConnection *ADB, qint64 AApplicationId, const QList<qint64> &AGroups)
{
    QList<TAppSecRule> out;
    for (auto r = ADB->Select(QStringLiteral("select obj_id, verb, allowed::int, own::int "
                                             "from bvx_rights.context_decisions(:1, cast(:2 as bigint[]))"),
                              TbuDBQueryOptions(), QVariantList{AApplicationId, IdArray(AGroups)});
         !r->Eof(); r->Next())
        out << TAppSecRule{0, r->GetAsInteger(0), FirstChar(r->GetAsString(1)), r->GetAsInteger(2) != 0,
                           r->GetAsInteger(3) != 0};
    return out;
}

// True if the rights routine allows the verb on the object, or if the login role is a member of
// brovix_owner. session_user is the role that logged in, so a SET ROLE does not alter the second
// test.
bool TAdminRoutines::Allowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb)
{
    return ADB->Select(QStringLiteral("select bvx_rights.allowed(:1, :2) "
                                      "or pg_has_role(session_user, 'brovix_owner', 'MEMBER')"),
                       QVariantList{AObjCode, QString(AVerb)})
        .toBool();
}

bool TAdminRoutines::CanEditRights(TbuDBConnection *ADB) { return Allowed(ADB, QStringLiteral("app_sec"), u'E'); }

// Sends the changes as three parallel arrays, where the same index in each describes one change,
// so every loop pass must append to all three. Application 0 and group 0 become null, matching how
// Rules reports them.
void TAdminRoutines::SetRules(TbuDBConnection *ADB, qint64 AApplicationId, qint64 AGroupId,
                              const QList<TAppSecChange> &AChanges)
{
    // With nothing to change, no transaction is opened.
    if (AChanges.isEmpty())
        return;
    QStringList objs, verbs, perms;
    for (const TAppSecChange &c : AChanges) {
        objs << QString::number(c.ObjId);
        verbs << QString(c.Verb);
        // A negative permission means no value and is written as the bare word NULL, which an
        // array literal reads as a null element. Changes (5, E, 1) and (8, B, -1) give "{5,8}",
        // "{E,B}" and "{1,NULL}".
        perms << (c.Permission < 0 ? QStringLiteral("NULL") : QString::number(c.Permission));
    }
    Run(ADB,
        QStringLiteral("call bvx_admin.set_rules(:1, :2, cast(:3 as bigint[]), cast(:4 as varchar[]), "
                       "cast(:5 as smallint[]))"),
        QVariantList{IdOrNull(AApplicationId), IdOrNull(AGroupId), u'{' + objs.join(u',') + u'}',
                     u'{' + verbs.join(u',') + u'}', u'{' + perms.join(u',') + u'}'});
}
