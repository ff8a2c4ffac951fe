#pragma once
// The service-input templates as their editor keeps them: the list of templates, a template's
// group names and services, and the save that writes the whole edit in one transaction through
// the bvx_srv_tmpl routines.

#include <QChar>
#include <QList>
#include <QString>
#include <QVariant>

struct TTmplHeaderRow
{
    qint64 Id = 0;
    QString Name, Note;
    QString ServiceClasses; // the names of the classes of its groups and services, joined with ", "
};

// A group name. An id below zero is one the editor handed out to a group not yet written.
struct TTmplGroupName
{
    qint64 Id = 0, ParentId = 0;
    QString ServiceClass, ServiceClassName, Name;
    qint64 ServiceGroupTypeId = 0, TariffPackageId = 0, ZoneGroupId = 0;
    QString TariffPackageName;
    QVariant TpBeginDt, TpEndDt; // the package's period, null for an open end
    bool IsActive = true;
};

// A service of a group name; Id 0 until written.
struct TTmplService
{
    qint64 Id = 0, GroupId = 0, ServiceTypeId = 0;
    QString ServiceTypeName;
    QChar ServiceClass, AccountingType;
    qint64 PlanGroupId = 0, SubtableId = 0;
    bool IsActive = true;
    // What the made service gets besides its plan: the value-calculation method (0: none) with its
    // parameters and precision (null: the method's own), and the cost as exact decimal text
    // (empty: none). DoCopy false keeps the line out of the services a template makes.
    qint64 DiscountMethodId = 0;
    QString DiscountMethodName, DiscountMethodParams;
    QVariant RoundLen;
    QString QtySum;
    bool DoCopy = true;
};

struct TTmplContent
{
    QList<TTmplGroupName> Groups;
    QList<TTmplService> Services;
};

struct TTmplServiceType
{
    qint64 Id = 0;
    QString Name;
    QChar ServiceClass, AccountingType;
    QString AccountingTypeName;
};

struct TTmplServiceClass
{
    QString ServiceClass, Name;
};

// One row of a lookup a group name points at: a service-group type, a package or a zone scheme.
struct TTmplRef
{
    qint64 Id = 0;
    QString Name;
};

class TSrvTemplateEditRoutines
{
public:
    TSrvTemplateEditRoutines() = delete;

    static QList<TTmplHeaderRow> Headers();
    static TTmplContent Load(qint64 HeaderId);
    // The service types of a class (a null class: all), by class and accounting type.
    static QList<TTmplServiceType> ServiceTypes(QChar ServiceClass);
    static QList<TTmplServiceClass> ServiceClasses();
    static QList<TTmplRef> ServiceGroupTypes();
    static QList<TTmplRef> TariffPackages();
    static QList<TTmplRef> ZoneGroups();
    // The value-calculation methods a service of the class may take (those of no class too).
    static QList<TTmplRef> DiscountMethods(QChar ServiceClass);
    // Writes the header, the removals (a removed group with all below it), then the group names
    // parents first, then the services, and commits; any error rolls all back and is raised.
    // Returns the header's id.
    static qint64 Save(qint64 HeaderId, const QString &Name, const QString &Note, const TTmplContent &Content,
                       const QList<qint64> &RemovedGroups, const QList<qint64> &RemovedServices);
    static void DeleteHeader(qint64 HeaderId);
};
