#pragma once
// The engine's object catalogue (the classes the designer offers, with their image index and
// flags), its resource strings (the designer's property hints, the script prototypes of event
// types), and the published properties of each class as the designer's inspector edits them.
// The suite's data components are registered here in the order the program registers them.

#include <QList>
#include <QString>
#include <QStringList>

struct TrObjectClass
{
    QString ClassName;
    int ImageIndex = -1;
    int Flags = 0;
    QString Description; // as the designer shows the class
};

// Adds a class to the catalogue (a second registration of a class replaces the first in place).
void RegisterObject1(const QString &ClassName, int ImageIndex, int Flags, const QString &Description = QString());
void UnregisterObject(const QString &ClassName);
const QList<TrObjectClass> &ObjectCatalogue();
const TrObjectClass *FindObjectClass(const QString &ClassName);

void AddResourceString(const QString &Key, const QString &Text);
void RemoveResourceString(const QString &Key);
// Empty for a key nobody added.
QString ResourceString(const QString &Key);
// The hint of a property: the resource string "prop" + Name.
QString PropertyHint(const QString &Property);

enum class TrPropertyKind {
    Text,      // one line
    Lines,     // a string list, one item a line
    Boolean,   // "True" / "False"
    SortMode,  // asNone, asAscending, asDescending
    TableName, // one of the program's containers
    Master,    // another container component of the template, by name
    Sql,       // edited in the SQL text dialog
    Choice,    // one of the property's Values
    Event,     // the name of a procedure of the report's script
};

struct TrPublishedProperty
{
    TrPublishedProperty() = default;
    TrPublishedProperty(QString AName, TrPropertyKind AKind = TrPropertyKind::Text, QString ADefault = QString(),
                        QStringList AValues = {})
        : Name(std::move(AName)), Kind(AKind), Default(std::move(ADefault)), Values(std::move(AValues))
    {
    }
    QString Name;
    TrPropertyKind Kind = TrPropertyKind::Text;
    QString Default; // the stored default, as the template stores it
    QStringList Values; // of a Choice
};

void RegisterPublishedProperties(const QString &ClassName, const QList<TrPublishedProperty> &Properties);
// The class's properties in the inspector's order; empty for a class with none registered.
QList<TrPublishedProperty> PublishedProperties(const QString &ClassName);

// The data components of the suite (TbvxContainer ... TbvxCommand) with their properties and
// hints; the catalogue holds them from the start, and these undo and redo that registration.
void RegisterDataComponents();
void UnregisterDataComponents();

// The component classes whose component editor opens their SQL text (TbvxContainer has none).
bool HasSqlEditor(const QString &ClassName);
// The properties a component takes when the designer creates it (OpenDataSource off for the
// classes that must not open by themselves until the script or the user says so).
QList<QPair<QString, QString>> DesignerCreationProperties(const QString &ClassName);
// True for the container classes (those with a Master relation).
bool IsContainerClass(const QString &ClassName);
