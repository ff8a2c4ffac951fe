/*
 * Builds, searches and writes a tree of nodes that own their attributes and children through lists
 * made on first use. A document owns the root and a table of names with use counts: a named node
 * or attribute takes its name from the table when made and gives it back when destroyed, so the
 * table has to outlive them. Lookups walk the children in order, some going deeper by recursion,
 * and compare names without regard to case. Saving walks the tree through TbuXMLWriter, which
 * gathers bytes in a buffer and needs a final flush.
 */
#include "base/xml_document.h"

#include "base/string_hash.h"
#include "ground/exceptions.h"

#include <QString>

namespace {

const QByteArray kEmpty;

// Bytes are folded through UpperTable before they are compared. The casts matter, since a plain
// char may be signed and a byte from 0x80 up would then index before the table.
bool SameTextA(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (UpperTable[static_cast<unsigned char>(a[i])] != UpperTable[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

// The ANSI code page of the system (Windows-1251), for texts shown to the user.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Bytes below 0x80 are their own code points; the rest index the table less 0x80, so 0xC0 reads
// entry 0x40. The result has one character for each byte.
QString FromAnsi(QByteArrayView text)
{
    QString result;
    result.reserve(text.size());
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        result.append(QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]));
    }
    return result;
}

} // namespace

// Collects the text and hands it to the device in large pieces.
class TbuXMLWriter
{
public:
    explicit TbuXMLWriter(QIODevice *stream) : FStream(stream) {}

    void Raw(QByteArrayView text)
    {
        FBuffer.append(text);
        if (FBuffer.size() >= 64 * 1024)
            Flush();
    }

    // Used for attribute values and own texts alike, so both quote characters are replaced too.
    // All other bytes pass unchanged, in the code page they came in.
    void Escaped(QByteArrayView text)
    {
        for (char c : text) {
            switch (c) {
            case '"':
                FBuffer.append("&quot;");
                break;
            case '&':
                FBuffer.append("&amp;");
                break;
            case '\'':
                FBuffer.append("&apos;");
                break;
            case '<':
                FBuffer.append("&lt;");
                break;
            case '>':
                FBuffer.append("&gt;");
                break;
            default:
                FBuffer.append(c);
            }
        }
        if (FBuffer.size() >= 64 * 1024)
            Flush();
    }

    void Indent(int indent)
    {
        for (int i = 0; i < indent; ++i)
            FBuffer.append("  ");
    }

    void Node(const TbuXMLNode &node, int indent)
    {
        Indent(indent);
        Raw("<");
        Raw(node.TagName());
        for (int i = 0; i < node.AttrCount(); ++i) {
            const TbuXMLAttr *attr = node.FAttrList->Get(i);
            Raw(" ");
            Raw(attr->Name());
            Raw("=\"");
            Escaped(attr->Value());
            Raw("\"");
        }
        const int children = node.ChildrenCount();
        if (node.FOwnText.isEmpty() && children == 0) {
            Raw("/>\r\n");
            return;
        }
        Raw(">");
        // A line break follows the opening tag only when there is no own text, so none is added to
        // the text itself: an element with text alone stays on one line, while one with just an
        // empty child element takes three.
        if (!node.FOwnText.isEmpty())
            Escaped(node.FOwnText);
        else
            Raw("\r\n");
        for (int i = 0; i < children; ++i) {
            // Children of the document and DTD kinds are passed over; a comment gets neither
            // indentation nor a line end of its own.
            const TbuXMLNode *child = node.FChildList->Get(i);
            if (child->NodeType() == itElement) {
                Node(*child, indent + 1);
            } else if (child->NodeType() == itComment) {
                Raw("<!-- ");
                Raw(child->OwnText());
                Raw(" -->");
            }
        }
        if (children > 0)
            Indent(indent);
        Raw("</");
        Raw(node.TagName());
        Raw(">\r\n");
    }

    // Must be the last call on a writer, because no destructor writes what is left. A device that
    // takes fewer bytes than offered, or returns -1 for an error, makes it raise; the buffer is
    // emptied first, so those bytes are not offered again.
    void Flush()
    {
        if (FBuffer.isEmpty())
            return;
        const qint64 written = FStream->write(FBuffer);
        const bool complete = written == FBuffer.size();
        FBuffer.clear();
        if (!complete)
            throw Exception(QStringLiteral("Stream write error"));
    }

private:
    QIODevice *FStream;
    QByteArray FBuffer;
};

// ---- TTagHashTable ----

std::unique_ptr<TbuHashNode> TTagHashTable::CreateNode(QByteArrayView Key)
{
    // InternName and ReleaseName cast table entries to TTagHashNode to reach RefCount, so the
    // table must create that type.
    return std::make_unique<TTagHashNode>(Key);
}

// ---- TbuXMLAttr ----

TbuXMLAttr::TbuXMLAttr(TbuXMLNode *ANode, QByteArrayView AName, const QByteArray &AValue)
    : FNode(ANode), FName(ANode->Document()->InternName(AName)), FValue(AValue)
{
}

TbuXMLAttr::~TbuXMLAttr()
{
    // Goes through the owning node to its document, so both must still exist here; the node's
    // destructor frees its attributes while its own fields are still usable.
    FNode->Document()->ReleaseName(FName);
}

// ---- TbuXMLNode ----

TbuXMLNode::TbuXMLNode(TbuXMLDocument *ADocument, TbuXMLNodeType ANodeType, QByteArrayView ATagName,
                       const QByteArray &AOwnText)
    : FDocument(ADocument), FNodeType(ANodeType), FOwnText(AOwnText)
{
    // An empty name is not interned and leaves FTagName null; the document's initial root is such
    // a node. TagName then returns kEmpty, and IsElement is false whatever name is asked for.
    if (!ATagName.isEmpty())
        FTagName = FDocument->InternName(ATagName);
}

TbuXMLNode::~TbuXMLNode()
{
    FAttrList.reset();
    FChildList.reset();
    if (FTagName)
        FDocument->ReleaseName(FTagName);
}

const QByteArray &TbuXMLNode::TagName() const
{
    return FTagName ? *FTagName : kEmpty;
}

TbuXMLNode *TbuXMLNode::AddChild(TbuXMLNodeType ANodeType, QByteArrayView ATagName, const QByteArray &AOwnText)
{
    return AddChild(std::make_unique<TbuXMLNode>(FDocument, ANodeType, ATagName, AOwnText));
}

TbuXMLNode *TbuXMLNode::AddChild(std::unique_ptr<TbuXMLNode> AXMLNode)
{
    if (!AXMLNode)
        return nullptr;
    if (!FChildList)
        FChildList = std::make_unique<TbuObjListOf<TbuXMLNode>>();
    // Taken before release, which leaves the smart pointer empty. The list owns the node from then
    // on, and the returned pointer only refers to it.
    TbuXMLNode *node = AXMLNode.get();
    FChildList->Add(AXMLNode.release());
    return node;
}

TbuXMLNode *TbuXMLNode::GetChild(int Index) const
{
    return FChildList ? FChildList->Get(Index) : nullptr;
}

TbuXMLAttr *TbuXMLNode::AddAttr(QByteArrayView AName, const QByteArray &AValue)
{
    if (!FAttrList)
        FAttrList = std::make_unique<TbuObjListOf<TbuXMLAttr>>();
    auto attr = std::make_unique<TbuXMLAttr>(this, AName, AValue);
    FAttrList->Add(attr.get());
    return attr.release();
}

void TbuXMLNode::SetAttr(QByteArrayView AName, const QByteArray &AValue)
{
    if (TbuXMLAttr *attr = FindAttr(AName))
        attr->SetValue(AValue);
    else
        AddAttr(AName, AValue);
}

TbuXMLAttr *TbuXMLNode::FindAttr(QByteArrayView AName) const
{
    const int n = AttrCount();
    for (int i = 0; i < n; ++i) {
        TbuXMLAttr *attr = FAttrList->Get(i);
        if (SameTextA(attr->Name(), AName))
            return attr;
    }
    return nullptr;
}

QByteArray TbuXMLNode::AttrByName(QByteArrayView AName, const QByteArray &ADefault) const
{
    const TbuXMLAttr *attr = FindAttr(AName);
    return attr ? attr->Value() : ADefault;
}

QByteArray TbuXMLNode::AttrByNameEx(QByteArrayView AName) const
{
    const TbuXMLAttr *attr = FindAttr(AName);
    if (!attr)
        throw Exception(QStringLiteral("DOM: Attribute \"%1\" not found in \"%2\"")
                            .arg(FromAnsi(AName), FromAnsi(TagName())));
    return attr->Value();
}

QByteArray TbuXMLNode::GetAttrName(int Index) const
{
    return FAttrList ? FAttrList->Get(Index)->Name() : QByteArray();
}

QByteArray TbuXMLNode::GetAttrValue(int Index) const
{
    return FAttrList ? FAttrList->Get(Index)->Value() : QByteArray();
}

bool TbuXMLNode::IsElement(QByteArrayView ATagName) const
{
    return FNodeType == itElement && FTagName && SameTextA(*FTagName, ATagName);
}

TbuXMLNode *TbuXMLNode::FindElement(QByteArrayView ATagName, bool Recurse) const
{
    const int n = ChildrenCount();
    for (int i = 0; i < n; ++i) {
        TbuXMLNode *child = FChildList->Get(i);
        if (child->FNodeType != itElement)
            continue;
        // The child is tested before its own children, and its whole branch before the next
        // sibling: if the first child a holds a b and another b follows a, the recursive search
        // for b gives the inner one and the direct search the outer one. The node searched from is
        // not itself tested.
        if (child->IsElement(ATagName))
            return child;
        if (Recurse)
            if (TbuXMLNode *found = child->FindElement(ATagName, true))
                return found;
    }
    return nullptr;
}

void TbuXMLNode::AppendTexts(QByteArray &Result) const
{
    const int n = ChildrenCount();
    for (int i = 0; i < n; ++i) {
        const TbuXMLNode *child = FChildList->Get(i);
        if (child->FNodeType != itElement)
            continue;
        if (!child->FOwnText.isEmpty()) {
            // Result is shared by the whole recursion, so this test sees all the text gathered so
            // far: texts x, y and z give "x y z", and with x empty "y z" without a leading space.
            if (!Result.isEmpty())
                Result.append(' ');
            Result.append(child->FOwnText);
        }
        child->AppendTexts(Result);
    }
}

QByteArray TbuXMLNode::GetText(bool Recurse) const
{
    QByteArray result = FOwnText;
    if (Recurse && FNodeType == itElement)
        AppendTexts(result);
    return result;
}

TbuXMLNode *TbuXMLNode::FindChildElement(QByteArrayView ElementName, QByteArrayView ElementID) const
{
    const int n = ChildrenCount();
    for (int i = 0; i < n; ++i) {
        TbuXMLNode *child = FChildList->Get(i);
        if (!child->IsElement(ElementName))
            continue;
        if (ElementID.isEmpty())
            return child;
        // With an ElementID, a child lacking an id attribute is passed over and the search goes on
        // to the next one of that name.
        if (const TbuXMLAttr *id = child->FindAttr("id"); id && SameTextA(id->Value(), ElementID))
            return child;
    }
    return nullptr;
}

QByteArray TbuXMLNode::GetElementAttr(QByteArrayView ElementName, QByteArrayView ElementID, QByteArrayView AttrName,
                                      const QByteArray &Default) const
{
    const TbuXMLNode *child = FindChildElement(ElementName, ElementID);
    return child ? child->AttrByName(AttrName, Default) : Default;
}

void TbuXMLNode::SetElementAttr(QByteArrayView ElementName, QByteArrayView ElementID, QByteArrayView AttrName,
                                const QByteArray &Value)
{
    // Only an existing child is changed: when none matches, nothing is created and the caller is
    // not told.
    if (TbuXMLNode *child = FindChildElement(ElementName, ElementID))
        child->SetAttr(AttrName, Value);
}

void TbuXMLNode::SaveToStream(QIODevice *Stream, int Indent) const
{
    if (!Stream)
        return;
    TbuXMLWriter writer(Stream);
    writer.Node(*this, Indent);
    writer.Flush();
}

// ---- TbuXMLDocument ----

TbuXMLDocument::TbuXMLDocument(const QByteArray &ADocName, const QByteArray &AVersion, const QByteArray &ACharSet,
                               bool AStandalone)
    : FName(ADocName), FVersion(AVersion), FCharset(ACharSet), FStandalone(AStandalone),
      FRoot(std::make_unique<TbuXMLNode>(this, itElement, QByteArrayView(), QByteArray()))
{
}

TbuXMLDocument::~TbuXMLDocument()
{
    FRoot.reset();
}

const QByteArray *TbuXMLDocument::InternName(QByteArrayView AName)
{
    auto *node = static_cast<TTagHashNode *>(FTagHash.LookupOrNew(AName));
    // A new entry starts at 0, so its first user makes it 1; two nodes and one attribute sharing
    // an entry make it 3. Every InternName needs one ReleaseName, since the pointer returned
    // refers to the entry's own key and is good only while the entry lives.
    ++node->RefCount;
    return &node->Key();
}

void TbuXMLDocument::ReleaseName(const QByteArray *AName)
{
    if (!AName)
        return;
    const QByteArray key = *AName; // the entry and its key may go below
    auto *node = static_cast<TTagHashNode *>(FTagHash.Lookup(key));
    // The entry is deleted only when its last user lets go: a count of 3 takes three releases.
    if (node && --node->RefCount <= 0)
        FTagHash.Delete(key, true);
}

void TbuXMLDocument::SetNewRoot(std::unique_ptr<TbuXMLNode> ANode)
{
    // The new tree already holds its names when the assignment frees the old root, so a name used
    // by both keeps its entry. A null ANode is replaced by an empty nameless root, so the other
    // methods can use FRoot without a test.
    FRoot = ANode ? std::move(ANode) : std::make_unique<TbuXMLNode>(this, itElement, QByteArrayView(), QByteArray());
}

TbuXMLNode *TbuXMLDocument::RootElement() const
{
    const int n = FRoot->ChildrenCount();
    for (int i = 0; i < n; ++i)
        if (TbuXMLNode *child = FRoot->GetChild(i); child->NodeType() == itElement)
            return child;
    return nullptr;
}

bool TbuXMLDocument::IsValidXML() const
{
    int elements = 0;
    const int n = FRoot->ChildrenCount();
    for (int i = 0; i < n; ++i)
        if (FRoot->GetChild(i)->NodeType() == itElement)
            ++elements;
    // Zero or several elements both fail, although RootElement would still return the first of
    // several.
    return elements == 1;
}

void TbuXMLDocument::SaveToStream(QIODevice *Stream) const
{
    if (!Stream)
        return;
    TbuXMLWriter writer(Stream);
    // A document read without a declaration has none of its own; its texts are in the ANSI code
    // page as every tree's are, and the declaration written says so.
    writer.Raw("<?xml version=\"");
    writer.Raw(FVersion.isEmpty() ? QByteArray("1.0") : FVersion);
    writer.Raw("\" encoding=\"");
    writer.Raw(FCharset.isEmpty() ? QByteArray("WINDOWS-1251") : FCharset);
    writer.Raw("\" standalone=\"");
    writer.Raw(FStandalone ? "yes" : "no");
    writer.Raw("\" ?>\r\n");
    // The top element, not merely the first child: a leading comment would otherwise be written
    // as a nameless element and the document itself lost.
    if (const TbuXMLNode *top = RootElement())
        writer.Node(*top, 0);
    // With no top element the stream receives just the declaration. Comments and further elements
    // beside the top one are not written.
    writer.Flush();
}
