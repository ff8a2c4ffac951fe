#pragma once
// The generator of the typed bindings: from a merged metadata document, one class per bound
// container, procedure and function (derived from the binding bases of the container engine, with
// a typed accessor per field or parameter) and the root TDBDefinition whose Init creates them.
//
// Output: cont_def.h (every class) and cont_def_root.cpp (the root) plus BindingShardCount files
// cont_def_<n>.cpp holding the bindings' Init bodies (an object's shard follows from its name), so
// that the build compiles them in parallel. The file names never depend on the document, so a build script knows them in advance.

#include "metadata_compiler.h"

#include <QByteArray>
#include <QString>

#include <vector>

constexpr int BindingShardCount = 4;

// A metadata name made a C++ identifier: "$" and "#" become "_", a leading digit gets "_" in
// front, and a word of the language, a macro of the standard or Qt headers, a member of the
// binding bases or the metadata's reserved words "type" and "program" gets "_" appended. Case
// stays. The same rule names field members, parameter members and the root's members.
QString BindingIdentifier(const QString &MetadataName);
// True when BindingIdentifier appends "_" to the name.
bool IsReservedBindingWord(const QString &Name);

// The accessor type of a field from its metadata attributes ("integer", calc, lk_lcont).
QString BindingFieldType(const QString &DataTypeWord, bool HasCalc, bool HasLookupContainer);

// What the generator binds, in the root's creation order: for the checks of a program's bindings
// against the lists they must follow.
struct TBindingMember
{
    QString MetaName;
    QString Ident;
    QString Type; // accessor view, or "TbuProcParam"
};
struct TBindingObject
{
    QString Tag; // container, procedure or function
    QString Name;
    QString ClassName;
    std::vector<TBindingMember> Members;
};
std::vector<TBindingObject> BindingObjects(const TbuXMLDocument &Document);

struct TBindingFile
{
    QString Name; // relative to the output folder
    QByteArray Text;
};

// The files of the bindings of Document. A name that cannot be made an identifier, or two names of
// one object (or two objects) that give the same identifier, raise EXmbcError naming the element:
// its file and line when the Sources the document was merged from are given.
std::vector<TBindingFile> GenerateBindings(const TbuXMLDocument &Document,
                                           const std::vector<TMetadataSource> *Sources = nullptr);

// Writes the files into Folder, leaving alone every file whose content is already the same (so that
// the build does not recompile it). Returns the names of the files written.
QStringList WriteBindingFiles(const std::vector<TBindingFile> &Files, const QString &Folder);

// The compiler step that generates into Folder.
TMetadataStep BindingsStep(const QString &Folder);
