#pragma once
// Copies of components at run time, under fresh names: the widget with its properties, its
// child widgets and actions and its layout. In Qt the owner that names must be unique in is
// the object's parent chain: a name taken anywhere under Owner gets "1", "2", ... appended.
// References among the copied objects (a label's buddy, properties that point to an object)
// are moved to the copies.
//
// The copy belongs to its Qt parent (Parent for a widget, else Owner); one of them must be given.
// Classes are made through the class registry, and the common Qt widgets are known without it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>

class TDuplicator
{
public:
    TDuplicator() = default;
    // Raises EbvxException without an owner or parent, EClassNotFound for a class that cannot
    // be made.
    QObject *Duplicate(QObject *Component, QObject *Owner, QWidget *Parent);
    // The renamings, "old=new", sorted.
    QStringList RefNames() const;

private:
    QObject *Copy(QObject *Source, QObject *Owner, QObject *ParentObject);
    QString UniqueName(const QString &Name, QObject *Owner);

    std::map<QString, QString> FRefNames;
    std::map<QObject *, QObject *> FCopies; // original -> copy
    QObject *FResult = nullptr;
};

QObject *DuplicateComponent(QObject *Component, QObject *Owner, QWidget *Parent);
// The copy with the component's own owner and, for a widget, its parent.
QObject *CloneComponent(QObject *Component);
