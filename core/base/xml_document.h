#pragma once
// The small in-memory XML tree that holds the container metadata of every program, with the
// lookups the rest of the system reads it through and a writer of indented XML text.
//
// Every text in the tree (tag names, attribute names and values, own texts) is an 8-bit string
// that the tree never converts; callers convert with the ANSI code page. Tag and attribute names
// are stored once per document in its tag table and shared by pointer.

#include "base/hash_table.h"
#include "base/obj_list.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <memory>

enum TbuXMLNodeType { itElement, itComment, itDocument, itDTD };

class TTagHashNode : public TbuHashNode
{
public:
    using TbuHashNode::TbuHashNode;
    int RefCount = 0;
};

class TTagHashTable : public TbuHashTable
{
public:
    TTagHashTable() : TbuHashTable(97) {}

protected:
    std::unique_ptr<TbuHashNode> CreateNode(QByteArrayView Key) override;
};

class TbuXMLDocument;
class TbuXMLNode;

class TbuXMLAttr
{
public:
    TbuXMLAttr(TbuXMLNode *ANode, QByteArrayView AName, const QByteArray &AValue);
    ~TbuXMLAttr();
    TbuXMLAttr(const TbuXMLAttr &) = delete;
    TbuXMLAttr &operator=(const TbuXMLAttr &) = delete;

    TbuXMLNode *Node() const { return FNode; }
    const QByteArray &Name() const { return *FName; }
    const QByteArray &Value() const { return FValue; }
    void SetValue(const QByteArray &AValue) { FValue = AValue; }

private:
    TbuXMLNode *FNode;
    const QByteArray *FName;
    QByteArray FValue;
};

class TbuXMLNode
{
public:
    TbuXMLNode(TbuXMLDocument *ADocument, TbuXMLNodeType ANodeType, QByteArrayView ATagName,
               const QByteArray &AOwnText);
    // Frees the attributes, then the children, then releases the tag name.
    ~TbuXMLNode();
    TbuXMLNode(const TbuXMLNode &) = delete;
    TbuXMLNode &operator=(const TbuXMLNode &) = delete;

    TbuXMLDocument *Document() const { return FDocument; }
    TbuXMLNodeType NodeType() const { return FNodeType; }
    // Empty when the node has none.
    const QByteArray &TagName() const;
    const QByteArray &OwnText() const { return FOwnText; }
    void SetOwnText(const QByteArray &AOwnText) { FOwnText = AOwnText; }
    QByteArray Text() const { return GetText(true); }

    int AttrCount() const { return FAttrList ? FAttrList->Count() : 0; }
    QByteArray AttrName(int Index) const { return GetAttrName(Index); }
    QByteArray AttrValue(int Index) const { return GetAttrValue(Index); }
    int ChildrenCount() const { return FChildList ? FChildList->Count() : 0; }
    TbuXMLNode *Children(int Index) const { return GetChild(Index); }

    // A new node of the same document, appended.
    TbuXMLNode *AddChild(TbuXMLNodeType ANodeType, QByteArrayView ATagName, const QByteArray &AOwnText);
    // Appends an existing node of the same document.
    TbuXMLNode *AddChild(std::unique_ptr<TbuXMLNode> AXMLNode);
    // Nil without children; an index out of range raises the list's index error.
    TbuXMLNode *GetChild(int Index) const;

    // Appends without looking for a duplicate name.
    TbuXMLAttr *AddAttr(QByteArrayView AName, const QByteArray &AValue);
    // Replaces the value of the first attribute of that name, or appends one.
    void SetAttr(QByteArrayView AName, const QByteArray &AValue);
    // The first attribute of that name, compared without regard to ASCII case.
    TbuXMLAttr *FindAttr(QByteArrayView AName) const;
    bool AttrExists(QByteArrayView AName) const { return FindAttr(AName) != nullptr; }
    // A present attribute with an empty value gives the empty value, not the default.
    QByteArray AttrByName(QByteArrayView AName, const QByteArray &ADefault) const;
    // Raises "DOM: Attribute "%s" not found in "%s"" when missing.
    QByteArray AttrByNameEx(QByteArrayView AName) const;
    QByteArray GetAttrName(int Index) const;
    QByteArray GetAttrValue(int Index) const;

    // An element with a tag name equal to ATagName without regard to ASCII case.
    bool IsElement(QByteArrayView ATagName) const;
    // The first element child that IsElement (ATagName); with Recurse depth-first, pre-order.
    // Comments are neither matched nor searched.
    TbuXMLNode *FindElement(QByteArrayView ATagName, bool Recurse) const;
    // The own text; with Recurse on an element, the own texts of all element descendants in
    // pre-order follow, joined by single spaces.
    QByteArray GetText(bool Recurse) const;
    // The attribute of the first direct child element named ElementName (and, when ElementID is
    // not empty, whose "id" equals it without regard to ASCII case), else Default.
    QByteArray GetElementAttr(QByteArrayView ElementName, QByteArrayView ElementID, QByteArrayView AttrName,
                              const QByteArray &Default) const;
    void SetElementAttr(QByteArrayView ElementName, QByteArrayView ElementID, QByteArrayView AttrName,
                        const QByteArray &Value);

    // Writes the node as an element, indented by Indent times two spaces; lines end in CR LF.
    void SaveToStream(QIODevice *Stream, int Indent) const;

private:
    friend class TbuXMLWriter;
    TbuXMLNode *FindChildElement(QByteArrayView ElementName, QByteArrayView ElementID) const;
    void AppendTexts(QByteArray &Result) const;

    TbuXMLDocument *FDocument;
    TbuXMLNodeType FNodeType;
    const QByteArray *FTagName = nullptr;
    std::unique_ptr<TbuObjListOf<TbuXMLAttr>> FAttrList;
    std::unique_ptr<TbuObjListOf<TbuXMLNode>> FChildList;
    QByteArray FOwnText;
};

class TbuXMLDocument
{
public:
    TbuXMLDocument(const QByteArray &ADocName, const QByteArray &AVersion, const QByteArray &ACharSet,
                   bool AStandalone);
    // Frees the root, which releases every name, then the tag table.
    ~TbuXMLDocument();
    TbuXMLDocument(const TbuXMLDocument &) = delete;
    TbuXMLDocument &operator=(const TbuXMLDocument &) = delete;

    const QByteArray &Name() const { return FName; }
    void SetName(const QByteArray &Value) { FName = Value; }
    const QByteArray &Version() const { return FVersion; }
    void SetVersion(const QByteArray &Value) { FVersion = Value; }
    const QByteArray &Charset() const { return FCharset; }
    void SetCharset(const QByteArray &Value) { FCharset = Value; }
    bool Standalone() const { return FStandalone; }
    void SetStandalone(bool Value) { FStandalone = Value; }
    const QByteArray &DocType() const { return FDocType; }
    void SetDocType(const QByteArray &Value) { FDocType = Value; }

    // An element without a tag name; the real top element is its child.
    TbuXMLNode *Root() const { return FRoot.get(); }
    // Frees the current root; ANode must have been made for this document.
    void SetNewRoot(std::unique_ptr<TbuXMLNode> ANode);
    TbuXMLNode *FindElement(QByteArrayView ATagName) const { return FRoot->FindElement(ATagName, true); }
    // The first element child of the root, or nil.
    TbuXMLNode *RootElement() const;
    // Exactly one element child under the root (comments do not count).
    bool IsValidXML() const;
    // The XML declaration, then the top element; nothing without a stream.
    void SaveToStream(QIODevice *Stream) const;

    const TTagHashTable &TagHash() const { return FTagHash; }

private:
    friend class TbuXMLNode;
    friend class TbuXMLAttr;
    // Interning hands out the table's own copy of the name; releasing the last user removes it.
    const QByteArray *InternName(QByteArrayView AName);
    void ReleaseName(const QByteArray *AName);

    QByteArray FName;
    QByteArray FVersion;
    QByteArray FCharset;
    bool FStandalone;
    QByteArray FDocType;
    TTagHashTable FTagHash; // declared before the root: the root goes first
    std::unique_ptr<TbuXMLNode> FRoot;
};
