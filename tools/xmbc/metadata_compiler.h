#pragma once
// The metadata compiler behind tools/xmbc: reads the shared core's document and a program's own,
// checks each against the vocabulary, merges them into one tree and writes it in the binary form
// "XMB1" that the program carries as its resource.
//
// Steps that need more than the documents themselves (the check that builds a container database
// from the merged tree with every calculated kind registered, the generator of the typed bindings)
// are TMetadataStep entries: CompileMetadata runs the steps it is given, after the merge and before
// the output is written, and a failing step fails the compilation like any other error.

#include "base/xml_document.h"
#include "ground/exceptions.h"
#include "metadata_vocabulary.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Every error of the compiler: where (file, line and column when known, the element) and why.
class EXmbcError : public Exception
{
public:
    // Line and Column are 0 when unknown; Element is empty for an error of the file as a whole.
    EXmbcError(QString FileName, qint64 Line, qint64 Column, QString Element, QString Reason);

    const QString &FileName() const { return FFileName; }
    qint64 Line() const { return FLine; }
    qint64 Column() const { return FColumn; }
    const QString &Element() const { return FElement; }
    const QString &Reason() const { return FReason; }

private:
    QString FFileName;
    qint64 FLine;
    qint64 FColumn;
    QString FElement;
    QString FReason;
};

// One document as read from its file.
class TMetadataSource
{
public:
    // Reads and parses the file (comments dropped). A file that cannot be read or is not
    // well-formed XML raises EXmbcError with the file, line and column.
    static TMetadataSource Load(const QString &FileName);
    // Parses Text as if it had been read from FileName.
    static TMetadataSource FromText(const QString &FileName, const QByteArray &Text);

    const QString &FileName() const { return FFileName; }
    const TbuXMLDocument &Document() const { return *FDocument; }

    // "database-definition/scheme/container[clients]/field[code]": the element's path from the
    // top element, each step with its name (or container, or id) when it has one.
    QString ElementPath(const TbuXMLNode *Node) const;
    // An error located at one element of this document.
    [[noreturn]] void Fail(const TbuXMLNode *Node, const QString &Reason) const;
    // "<file>:<line>:<column>" of the element's start tag, the position left out when unknown.
    QString Where(const TbuXMLNode *Node) const;

private:
    struct TElementInfo
    {
        const TbuXMLNode *Parent = nullptr;
        qint64 Line = 0; // 0: unknown
        qint64 Column = 0;
    };

    QString FFileName;
    std::unique_ptr<TbuXMLDocument> FDocument;
    // Every element below the root, with its parent and its start tag's position.
    QHash<const TbuXMLNode *, TElementInfo> FElements;
};

// Raises EXmbcError at the first element or attribute the vocabulary does not know, at an
// attribute given twice (names compared without case) and at a top element other than
// "database-definition".
void CheckVocabulary(const TMetadataSource &Source,
                     const TMetadataVocabulary &Vocabulary = TMetadataVocabulary::Standard());

// Where an element of the merged tree was copied from.
struct TMetadataOrigin
{
    const TMetadataSource *Source = nullptr;
    const TbuXMLNode *Node = nullptr;
};
using TMetadataOrigins = QHash<const TbuXMLNode *, TMetadataOrigin>;

// One tree from the documents in order: their schemes and their preload-data elements are merged
// by id (without case; a missing id is the empty one), so that the containers, procedures,
// functions and preloaded rows of all documents stand in one scheme and one preload-data element
// per id. The header and the top element's attributes are the first document's; an attribute only
// a later document's top element has is added. Containers, procedures and functions share one
// name space: a name used twice (without case), in one document or across two, raises EXmbcError
// at the second use, naming the first. A document may place an object of an earlier document
// among its own with <core-object name="..."/> (the root creates its bindings in document order);
// an object so placed is left out at its own place, and placing one that no earlier document has,
// or one twice, raises EXmbcError. The documents must have passed CheckVocabulary. With
// Origins, every element of the merged tree is mapped to the element it was copied from.
std::unique_ptr<TbuXMLDocument> MergeMetadataSources(const std::vector<TMetadataSource> &Sources,
                                                     TMetadataOrigins *Origins = nullptr);

struct TMetadataUnit
{
    const std::vector<TMetadataSource> &Sources;
    const TbuXMLDocument &Document;
    const TMetadataOrigins *Origins = nullptr;

    // An error at an element of the merged tree, located in the document it came from; without
    // a known origin, in the first document.
    [[noreturn]] void Fail(const TbuXMLNode *Node, const QString &Reason) const;
};

struct TMetadataStep
{
    QString Name;
    std::function<void(const TMetadataUnit &Unit)> Run;
};

// The steps tools/xmbc runs over every merged document.
std::vector<TMetadataStep> StandardMetadataSteps();

// Reads, checks and merges the documents (the core's first), runs the steps and writes the XMB1
// form to OutputFile. On any error the output file is removed, so that no stale document is
// embedded, and the error passes on.
void CompileMetadata(const QStringList &Documents, const QString &OutputFile,
                     const std::vector<TMetadataStep> &Steps);
