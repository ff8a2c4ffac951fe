#pragma once
// What bxAdmin reads and writes: staff, their logins, staff groups, applications and the rights
// of each application and group. Writes go through the server's routines, which check the
// caller's right; a password reaches the server only as the verifier the connection makes.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

// The access a staff member has: a login role (the desktop programs), a web password.
enum TbvxUserAccessType : quint8 { uatApplications = 1, uatWEB = 2 };
using TbvxUserAccessTypes = quint8;

struct TStaffRow
{
    qint64 Id = 0;
    QString LastName, FirstName, SecName, Email, MobPhone, Remark, Login;
    qint64 GroupId = 0, DepartmentId = 0, StuffId = 0, CompanyInfoId = 0;
    QString GroupName, DepartmentName, StuffName;
    QDateTime Birthday, FireDate;
    // The personnel details of the card's page "Дополнительно"; Gender "M", "F" or empty.
    QString PersonalNumber, Code, LocalPhone, ExtPhone, Gender;
    qint64 EconStuffId = 0, EmplId = 0, StateId = 0;
    // Where the person works: the company and the office (the branch is CompanyInfoId).
    qint64 CompanyId = 0, OfficeId = 0;
    QDateTime EmployDate;
    bool Active = true;
    QString AccountStatus; // "OPEN", "LOCKED", "EXPIRED"; empty without a login role
    TbvxUserAccessTypes Access = 0;

    QString FullName() const;
    bool Fired(const QDate &Today) const { return FireDate.isValid() && FireDate.date() < Today; }
};

struct TNamedRow
{
    qint64 Id = 0;
    QString Name, Remark;
};

// An application as its list shows it: the server stamps the date and revision of a new one.
struct TAppRow
{
    qint64 Id = 0;
    QString Name, Remark;
    QDateTime LastDate;
    qint64 LastVersion = 0;
};

struct TGroupRow
{
    qint64 Id = 0;
    QString Name, CftCode;
    int AccessLevel = 0;
};

// What the staff card hands over on OK: the row, its memberships and the pending login steps.
// A city of the staff member's city access, as its tree shows it.
struct TCityRow
{
    qint64 Id = 0, ParentId = 0;
    QString Name, Country, ParentName, Okato;
};

// A company, branch or office with what it belongs to (0: nothing named).
struct TPlaceRow
{
    qint64 Id = 0, CompanyId = 0, CompanyInfoId = 0;
    QString Name;
};

struct TStaffSave
{
    TStaffRow Row;
    QList<qint64> Groups, Applications;
    bool SaveLinks = false;
    // The cities the person is bound to, written when SaveCities.
    QList<qint64> Cities;
    bool SaveCities = false;
    // The company, branch and office of the row, written when SavePlace.
    bool SavePlace = false;
    // A new login: its name, the password's verifier and whether it is for the web only.
    QString NewLogin;
    QByteArray NewVerifier;
    bool WebOnly = false;
    // A new password for the existing login (verifier), a lock change, a drop of the login.
    QByteArray PasswordVerifier;
    int Lock = -1; // -1 unchanged, 1 lock, 0 unlock
    bool DropLogin = false;
    // A new signature image (empty: the signature cleared), when SignChanged.
    bool SignChanged = false;
    QByteArray Sign;
    // The card's other writes of the row (its custom parameters), in the same transaction.
    std::function<void(qint64 AId)> SaveExtra;
};

struct TAppSecObject
{
    qint64 Id = 0;
    QString Name, Code, Verbs, Area;
};

struct TAppSecVerb
{
    QChar Verb;
    QString Name;
};

struct TAppSecRule
{
    qint64 GroupId = 0; // 0: the application's default
    qint64 ObjId = 0;
    QChar Verb;
    bool Allowed = false;
    // Of a decision: whether one of the groups has a rule of the cell's own.
    bool Own = false;
};

// A change of one cell: allow, deny or the default (no rule of its own).
struct TAppSecChange
{
    qint64 ObjId = 0;
    QChar Verb;
    int Permission = -1; // 1 allow, 0 deny, -1 remove the rule
};

class TAdminRoutines
{
public:
    TAdminRoutines() = delete;

    static QList<TStaffRow> Staff(TbuDBConnection *ADB);
    static TStaffRow StaffMember(TbuDBConnection *ADB, qint64 AId);
    static QList<qint64> StaffGroups(TbuDBConnection *ADB, qint64 APersonalId);
    static QList<qint64> StaffApplications(TbuDBConnection *ADB, qint64 APersonalId);
    static QList<qint64> StaffCities(TbuDBConnection *ADB, qint64 APersonalId);
    static QList<TCityRow> Cities(TbuDBConnection *ADB);
    // The company branches by their code.
    static QList<TNamedRow> Branches(TbuDBConnection *ADB);
    // The companies, their branches and the offices, for the staff card's three lists.
    static QList<TPlaceRow> Companies(TbuDBConnection *ADB);
    static QList<TPlaceRow> CompanyBranches(TbuDBConnection *ADB);
    static QList<TPlaceRow> Offices(TbuDBConnection *ADB);
    // Every (staff member, group) of the additional groups and every (staff member, application).
    static QList<QPair<qint64, qint64>> GroupMemberships(TbuDBConnection *ADB);
    static QList<QPair<qint64, qint64>> ApplicationLinks(TbuDBConnection *ADB);
    // The staff card's OK: the row, its links and its login in one transaction; the id.
    static qint64 SaveStaff(TbuDBConnection *ADB, const TStaffSave &ASave);
    static void DeleteStaff(TbuDBConnection *ADB, qint64 AId);
    static void LockAccount(TbuDBConnection *ADB, qint64 AId, bool ALock);
    static qint64 CurrentPersonalId(TbuDBConnection *ADB);

    static QList<TGroupRow> Groups(TbuDBConnection *ADB);
    static QList<qint64> GroupApplications(TbuDBConnection *ADB, qint64 AGroupId);
    // AApps, ARoles nil: left as they are. The group, its applications and its database roles
    // (which its members' logins then hold) are one commit.
    // ASaveExtra writes what else belongs to the group (its parameters) in the same transaction.
    static qint64 SaveGroup(TbuDBConnection *ADB, const TGroupRow &AGroup, const QList<qint64> *AApps,
                            const QStringList *ARoles = nullptr,
                            const std::function<void(qint64 AId)> &ASaveExtra = {});
    // The database roles a group may be given (name, note), and a group's own.
    static QList<QPair<QString, QString>> OfferedRoles(TbuDBConnection *ADB);
    static QStringList GroupRoles(TbuDBConnection *ADB, qint64 AGroupId);
    static void DeleteGroup(TbuDBConnection *ADB, qint64 AId);
    // The stored signature image of a staff member (empty: none).
    static QByteArray Signature(TbuDBConnection *ADB, qint64 APersonalId);
    static QList<TNamedRow> Departments(TbuDBConnection *ADB);
    static QList<TNamedRow> Posts(TbuDBConnection *ADB);
    // The accounting posts, the kinds of employment and the states of staff members.
    static QList<TNamedRow> EconPosts(TbuDBConnection *ADB);
    static QList<TNamedRow> EmploymentKinds(TbuDBConnection *ADB);
    static QList<TNamedRow> StaffStates(TbuDBConnection *ADB);

    static QList<TNamedRow> Applications(TbuDBConnection *ADB);
    static QList<TAppRow> ApplicationList(TbuDBConnection *ADB);
    static qint64 SaveApplication(TbuDBConnection *ADB, const TNamedRow &AApp);
    static void DeleteApplication(TbuDBConnection *ADB, qint64 AId);

    // The objects of an application (0: the objects every program shares), the verbs, and the
    // rules of the application for the default and the given groups.
    static QList<TAppSecObject> Objects(TbuDBConnection *ADB, qint64 AApplicationId);
    static QList<TAppSecVerb> Verbs(TbuDBConnection *ADB);
    static QList<TAppSecRule> Rules(TbuDBConnection *ADB, qint64 AApplicationId, const QList<qint64> &AGroups);
    // The server's answer per object and verb of the application for a member of the groups
    // (none: the defaults alone), as its right check gives it; GroupId is 0.
    static QList<TAppSecRule> Decisions(TbuDBConnection *ADB, qint64 AApplicationId, const QList<qint64> &AGroups);
    // Whether the session holds a right, as the server's check decides it (no rule: no).
    static bool Allowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb);
    // Whether the session may edit the rights (the server decides; no rule means no).
    static bool CanEditRights(TbuDBConnection *ADB);
    static void SetRules(TbuDBConnection *ADB, qint64 AApplicationId, qint64 AGroupId,
                         const QList<TAppSecChange> &AChanges);
};
