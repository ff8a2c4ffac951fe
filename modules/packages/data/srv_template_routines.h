#pragma once
// Service-group templates in the database (tmpl_headers, tmpl_sg_names, tmpl_details): the list
// to choose from, a template's period and content, the service classes of its lines, and the
// contract and service counts the template dialogs read around a run.

#include <QList>
#include <QString>
#include <QVariant>

struct TSrvTemplateRow
{
    qint64 TemplateId = 0;
    QString Name, Note;
    QString ServiceClasses; // the classes of its lines, each once, sorted
};

// A service class of a template's lines with the class's name.
struct TSrvTemplateClass
{
    QChar ServiceClass;
    QString Name;
};

class TSrvTemplateRoutines
{
public:
    // Every template by name.
    static QList<TSrvTemplateRow> Templates();
    // The package period of the template's first group; false when it has no group. Null
    // dates stay null.
    static bool TemplatePeriod(qint64 TemplateId, QVariant &Begin, QVariant &End);
    // The template makes something: service lines, a package on its first group, or a group
    // nested in that one.
    static bool TemplateMakesSomething(qint64 TemplateId);
    // The classes of the template's lines in the lines' order, with repeats; empty classes
    // come as a null QChar.
    static QList<TSrvTemplateClass> LineClasses(qint64 TemplateId);
    // The contract's period; false when there is no such contract.
    static bool ContractPeriod(qint64 ContractId, QVariant &Begin, QVariant &End);
    // The number of services of a service group.
    static qint64 ServiceCount(qint64 ServiceGroupId);
};
