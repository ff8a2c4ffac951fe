/*
 * Loads each metadata document, checks it against the vocabulary, merges them all into one tree,
 * runs the steps over that tree and writes it in binary form. The source trees stay alive beside
 * the merged one, and the origins map leads from a merged node back to its source node, which is
 * how a failure found after merging still gets a file, line and column. An exception from any
 * stage passes through CompileMetadata, which removes the output file before letting it go on.
 */
#include "metadata_compiler.h"

#include "containers/xmb_writer.h"
#include "containers/xml_text_reader.h"
#include "dictionary_check.h"
#include "ground/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

QString Quoted(const QByteArray &ansi)
{
    return QLatin1Char('"') + FromAnsi(ansi) + QLatin1Char('"');
}

// The text as the parser saw it, for finding the elements' start tags again: by its byte-order
// mark, as CP1251 when its declaration says so, else as UTF-8.
QString DecodeForPositions(const QByteArray &text)
{
    if (const auto marked = QStringConverter::encodingForData(text))
        return QStringDecoder(*marked).decode(text);
    // Only the first 512 bytes are searched, lowercased so that the spelling "Windows-1251"
    // matches as well.
    const QByteArray head = text.left(512).toLower();
    if (head.startsWith("<?xml") && (head.contains("windows-1251") || head.contains("cp1251")))
        return FromAnsi(text);
    return QString::fromUtf8(text);
}

// Both numbers count from 1, and the column counts characters of the decoded text, not bytes of
// the file.
struct TStartTag
{
    qint64 Line;
    qint64 Column;
};

// The line and column of every start tag in document order, which is the pre-order of the tree
// the text reader builds; empty when the text does not read the same way here.
std::vector<TStartTag> StartTags(const QByteArray &text)
{
    // The reader is given the decoded string, not the bytes, so that its character offsets can be
    // used as indexes into that same string.
    const QString decoded = DecodeForPositions(text);
    QXmlStreamReader xml(decoded);
    // With namespace processing on, a prefix that is not declared would be an error and all
    // positions would be lost.
    xml.setNamespaceProcessing(false);
    std::vector<TStartTag> tags;
    // Everything before this index has been searched for line breaks already. It only moves
    // forward, so the text is scanned once however many tags there are.
    qsizetype scanned = 0;
    qint64 line = 1;
    qsizetype lineStart = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The reader stands after the start tag; an attribute value holds no "<", so the last
        // one before this point opens the tag.
        const qsizetype end = static_cast<qsizetype>(xml.characterOffset());
        const qsizetype start = decoded.lastIndexOf(QLatin1Char('<'), std::max<qsizetype>(end - 1, 0));
        // A tag found before the last one, or none at all (-1), means the offsets cannot be relied
        // on, so all positions are given up rather than some being wrong.
        if (start < scanned)
            return {};
        for (; scanned < start; ++scanned) {
            if (decoded.at(scanned) == QLatin1Char('\n')) {
                ++line;
                lineStart = scanned + 1;
            }
        }
        tags.push_back({line, start - lineStart + 1});
    }
    if (xml.hasError())
        return {};
    return tags;
}

// Appends a deep copy of source to parent, keeping the order of attributes and children and
// copying child nodes of every type. When origins is given, it receives the addresses of from and
// of each source node, so both must outlive the map.
void CopyTree(const TbuXMLNode &source, TbuXMLNode *parent, TMetadataOrigins *origins = nullptr,
              const TMetadataSource *from = nullptr)
{
    TbuXMLNode *node = parent->AddChild(source.NodeType(), source.TagName(), source.OwnText());
    if (origins)
        origins->insert(node, {from, &source});
    for (int i = 0; i < source.AttrCount(); ++i)
        node->AddAttr(source.GetAttrName(i), source.GetAttrValue(i));
    for (int i = 0; i < source.ChildrenCount(); ++i)
        CopyTree(*source.GetChild(i), node, origins, from);
}

// Messages name the tags as the document spells them, as the builder's own do.
void CheckElement(const TMetadataSource &source, const TbuXMLNode *node, const TMetadataElementRule &rule)
{
    const QString tag = FromAnsi(node->TagName());
    // Names are collected in lower case, so "Name" and "name" on one element count as the same
    // attribute given twice.
    QSet<QByteArray> seen;
    for (int i = 0; i < node->AttrCount(); ++i) {
        const QByteArray name = node->GetAttrName(i);
        if (!rule.HasAttribute(name))
            source.Fail(node, QStringLiteral("unknown attribute %1 in \"%2\"").arg(Quoted(name), tag));
        if (seen.contains(name.toLower()))
            source.Fail(node, QStringLiteral("attribute %1 is given twice").arg(Quoted(name)));
        seen.insert(name.toLower());
    }
    for (int i = 0; i < node->ChildrenCount(); ++i) {
        const TbuXMLNode *child = node->GetChild(i);
        if (child->NodeType() == itComment)
            continue;
        if (child->NodeType() != itElement)
            source.Fail(child, QStringLiteral("unexpected node in \"%1\"").arg(tag));
        const TMetadataElementRule *childRule = rule.Child(child->TagName());
        if (!childRule)
            source.Fail(child, QStringLiteral("unknown element %1 in \"%2\"").arg(Quoted(child->TagName()), tag));
        // The element's own attributes are checked before its children, and a child's tag before
        // its content, so the message names the outermost fault on the way down.
        CheckElement(source, child, *childRule);
    }
}

// The first element child of Parent with that tag whose id matches without case, a missing id
// counting as empty.
TbuXMLNode *FindById(const TbuXMLNode *parent, QByteArrayView tag, const QByteArray &id)
{
    for (int i = 0; i < parent->ChildrenCount(); ++i) {
        TbuXMLNode *child = parent->GetChild(i);
        if (child->IsElement(tag) && child->AttrByName("id", QByteArray()).toLower() == id.toLower())
            return child;
    }
    return nullptr;
}

// Groups with the same tag and id share one merged group: scheme "Main" of one document and scheme
// "main" of the next end up together. The attributes come from the group that created the target;
// those of later groups are not added. The items are left to the caller.
TbuXMLNode *MergeTarget(TbuXMLNode *top, const TbuXMLNode &group)
{
    const QByteArray id = group.AttrByName("id", QByteArray());
    if (TbuXMLNode *found = FindById(top, group.TagName(), id))
        return found;
    TbuXMLNode *created = top->AddChild(itElement, group.TagName(), QByteArray());
    for (int i = 0; i < group.AttrCount(); ++i)
        created->AddAttr(group.GetAttrName(i), group.GetAttrValue(i));
    return created;
}

// Points into the sources being merged and owns nothing, so it is valid only while they stay in
// place.
struct TDefinition
{
    const TMetadataSource *Source;
    const TbuXMLNode *Node;
};

} // namespace

// Builds a message such as "a.xml:3:5: error: scheme[main]: reason". A line of 0 means that the
// position is unknown and leaves out ":3:5"; an empty element leaves out its part too.
EXmbcError::EXmbcError(QString FileName, qint64 Line, qint64 Column, QString Element, QString Reason)
    : FFileName(std::move(FileName)), FLine(Line), FColumn(Column), FElement(std::move(Element)),
      FReason(std::move(Reason))
{
    QString text = FFileName;
    if (FLine > 0)
        text += QStringLiteral(":%1:%2").arg(FLine).arg(FColumn);
    text += QStringLiteral(": error: ");
    if (!FElement.isEmpty())
        text += FElement + QStringLiteral(": ");
    SetMessage(text + FReason);
}

TMetadataSource TMetadataSource::Load(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EXmbcError(FileName, 0, 0, QString(), QStringLiteral("cannot open the file: ") + file.errorString());
    const QByteArray text = file.readAll();
    // readAll gives no sign of a failure in its result, so a partly read file could otherwise pass
    // for a short document.
    if (file.error() != QFileDevice::NoError)
        throw EXmbcError(FileName, 0, 0, QString(), QStringLiteral("cannot read the file: ") + file.errorString());
    return FromText(FileName, text);
}

// Parses the text into a tree, then reads the same text a second time for the start tags and pairs
// the two in document order. Failing to find positions is not an error: the document is still
// usable, and its messages just lack line and column.
TMetadataSource TMetadataSource::FromText(const QString &FileName, const QByteArray &Text)
{
    TMetadataSource source;
    source.FFileName = FileName;
    try {
        source.FDocument = ParseXMLText(Text, true);
    } catch (const EXMLParseError &e) {
        throw EXmbcError(FileName, e.Line(), e.Column(), QString(), e.Detail());
    }
    const std::vector<TStartTag> tags = StartTags(Text);
    std::size_t next = 0;
    bool mapped = true;
    std::function<void(const TbuXMLNode *)> walk = [&](const TbuXMLNode *parent) {
        for (int i = 0; i < parent->ChildrenCount(); ++i) {
            const TbuXMLNode *child = parent->GetChild(i);
            TElementInfo info;
            // The document's root node is not an element of the text, so top-level nodes get no
            // parent and ElementPath ends there.
            info.Parent = parent == source.FDocument->Root() ? nullptr : parent;
            // Only elements use up a tag. Comments and other nodes are recorded with their parent
            // but must not advance next, or every later element would get its neighbour's
            // position.
            if (child->NodeType() == itElement && next < tags.size()) {
                info.Line = tags[next].Line;
                info.Column = tags[next].Column;
                ++next;
            } else if (child->NodeType() == itElement) {
                // The tree has more elements than there are tags. The opposite case, tags left
                // over, shows after the walk as next being short of the size.
                mapped = false;
            }
            source.FElements.insert(child, info);
            walk(child);
        }
    };
    walk(source.FDocument->Root());
    // Positions that do not line up with the tree would point at the wrong element.
    if (!mapped || next != tags.size())
        for (TElementInfo &info : source.FElements)
            info.Line = info.Column = 0;
    return source;
}

// Climbs from the node to the top and puts each step in front, giving a path such as
// "top/scheme[main]/field[code]". A null node gives an empty path.
QString TMetadataSource::ElementPath(const TbuXMLNode *Node) const
{
    QStringList steps;
    for (const TbuXMLNode *node = Node; node; node = FElements.value(node).Parent) {
        QString step = FromAnsi(node->TagName());
        // The first of these attributes that is present labels the step, so an element with both a
        // name and an id shows its name.
        for (const char *key : {"name", "container", "id"}) {
            if (const TbuXMLAttr *attr = node->FindAttr(key)) {
                step += QLatin1Char('[') + FromAnsi(attr->Value()) + QLatin1Char(']');
                break;
            }
        }
        steps.prepend(step);
    }
    return steps.join(QLatin1Char('/'));
}

// Used inside messages about another element, to point at the earlier definition; falls back to
// the bare file name when the position is unknown.
QString TMetadataSource::Where(const TbuXMLNode *Node) const
{
    const TElementInfo info = FElements.value(Node);
    return info.Line > 0 ? QStringLiteral("%1:%2:%3").arg(FFileName).arg(info.Line).arg(info.Column) : FFileName;
}

// Node has to belong to this source's own tree. Nodes of the merged tree go through
// TMetadataUnit::Fail, which translates them first.
void TMetadataSource::Fail(const TbuXMLNode *Node, const QString &Reason) const
{
    const TElementInfo info = FElements.value(Node);
    throw EXmbcError(FFileName, info.Line, info.Column, ElementPath(Node), Reason);
}

void CheckVocabulary(const TMetadataSource &Source, const TMetadataVocabulary &Vocabulary)
{
    const TbuXMLNode *top = Source.Document().RootElement();
    // MergeMetadataSources reads the top element of each source without testing it, so this check
    // has to come before the merge.
    if (!top)
        throw EXmbcError(Source.FileName(), 0, 0, QString(), QStringLiteral("the document has no top element"));
    // CheckElement takes for granted that the node's tag fits the rule it is given, so the tag of
    // the top element is compared here.
    if (!top->IsElement(Vocabulary.Top().Name()))
        Source.Fail(top, QStringLiteral("the top element must be \"%1\"").arg(QString::fromLatin1(Vocabulary.Top().Name())));
    CheckElement(Source, top, Vocabulary.Top());
}

// Works in two passes: the first finds which objects are placed by later documents, the second
// copies groups and items in document order. The caller must keep Sources unchanged as long as it
// uses Origins, which stores addresses of its elements and their nodes.
std::unique_ptr<TbuXMLDocument> MergeMetadataSources(const std::vector<TMetadataSource> &Sources,
                                                     TMetadataOrigins *Origins)
{
    if (Sources.empty())
        throw EXmbcError(QString(), 0, 0, QString(), QStringLiteral("no document to compile"));
    // Version, charset, standalone flag and document type come from the first document alone.
    const TbuXMLDocument &first = Sources.front().Document();
    auto merged = std::make_unique<TbuXMLDocument>(first.Name(), first.Version(), first.Charset(), first.Standalone());
    merged->SetDocType(first.DocType());
    TbuXMLNode *top = nullptr;
    // Keyed by lowercased name and shared by all schemes of all documents, so an object name has
    // to be unique in the whole merged result.
    QHash<QByteArray, TDefinition> names;

    // Objects that a later document places with "core-object": they are copied there instead of
    // at their own place.
    QHash<QByteArray, std::size_t> placedBy; // name -> the last document that places it
    // Starts at 1 because the first document has no earlier one to take objects from. That also
    // leaves 0 free to mean "not placed" in the lookup below.
    for (std::size_t k = 1; k < Sources.size(); ++k) {
        const TbuXMLNode *sourceTop = Sources[k].Document().RootElement();
        for (int i = 0; sourceTop && i < sourceTop->ChildrenCount(); ++i) {
            const TbuXMLNode *group = sourceTop->GetChild(i);
            if (group->NodeType() != itElement || !group->IsElement("scheme"))
                continue;
            // A later insert replaces an earlier one: when documents 1 and 2 both place "users",
            // the value is 2.
            for (int j = 0; j < group->ChildrenCount(); ++j)
                if (group->GetChild(j)->IsElement("core-object"))
                    placedBy.insert(group->GetChild(j)->AttrByName("name", QByteArray()).toLower(), k);
        }
    }
    QHash<QByteArray, TDefinition> deferred; // placed core objects not yet copied
    // The "core-object" elements already carried out, kept so that a second placement of the same
    // name can report where the first one is.
    QHash<QByteArray, TDefinition> placements;

    for (const TMetadataSource &source : Sources) {
        const std::size_t index = static_cast<std::size_t>(&source - Sources.data());
        const TbuXMLNode *sourceTop = source.Document().RootElement();
        if (!top) {
            top = merged->Root()->AddChild(itElement, sourceTop->TagName(), QByteArray());
            if (Origins)
                Origins->insert(top, {&source, sourceTop});
        }
        // For each attribute of the top element the first document that has it decides the value;
        // later ones only add what is absent.
        for (int i = 0; i < sourceTop->AttrCount(); ++i)
            if (!top->AttrExists(sourceTop->GetAttrName(i)))
                top->AddAttr(sourceTop->GetAttrName(i), sourceTop->GetAttrValue(i));

        for (int i = 0; i < sourceTop->ChildrenCount(); ++i) {
            const TbuXMLNode *group = sourceTop->GetChild(i);
            // Comments between groups are dropped here, and those between the items of a group
            // below.
            if (group->NodeType() != itElement)
                continue;
            if (group->IsElement("application-data")) {
                // Read by nobody; the first one stands for all.
                if (!top->FindElement("application-data", false))
                    CopyTree(*group, top, Origins, &source);
                continue;
            }
            const bool isScheme = group->IsElement("scheme");
            TbuXMLNode *target = MergeTarget(top, *group);
            // A group shared by several documents keeps the origin of the first, so an error on
            // the group itself is reported there.
            if (Origins && !Origins->contains(target))
                Origins->insert(target, {&source, group});
            for (int j = 0; j < group->ChildrenCount(); ++j) {
                const TbuXMLNode *item = group->GetChild(j);
                if (item->NodeType() != itElement)
                    continue;
                if (isScheme && item->IsElement("core-object")) {
                    const QByteArray key = item->AttrByName("name", QByteArray()).toLower();
                    const QString quoted = Quoted(item->AttrByName("name", QByteArray()));
                    // Tested before the deferred lookup, because a placed object stays in that
                    // table and would otherwise be copied a second time.
                    if (const auto twice = placements.constFind(key); twice != placements.constEnd())
                        source.Fail(item, QStringLiteral("%1 is placed already at %2").arg(quoted, twice->Source->Where(twice->Node)));
                    const auto core = deferred.constFind(key);
                    if (core == deferred.constEnd())
                        source.Fail(item, QStringLiteral("no earlier document has an object %1").arg(quoted));
                    // The origin is the core document, so a later error inside the object points
                    // at its definition and not at the "core-object" that placed it.
                    CopyTree(*core->Node, target, Origins, core->Source);
                    placements.insert(key, {&source, item});
                    continue;
                }
                // Items of groups other than schemes skip the name checks and are appended in
                // document order, equal ones included.
                if (isScheme) {
                    const TbuXMLAttr *name = item->FindAttr("name");
                    if (!name || name->Value().isEmpty())
                        source.Fail(item, QStringLiteral("the attribute \"name\" is missing or empty"));
                    const QByteArray key = name->Value().toLower();
                    const auto known = names.constFind(key);
                    if (known != names.constEnd())
                        source.Fail(item, QStringLiteral("the name %1 is already used by %2 %3 at %4")
                                              .arg(Quoted(name->Value()), FromAnsi(known->Node->TagName()),
                                                   Quoted(known->Node->AttrByName("name", QByteArray())),
                                                   known->Source->Where(known->Node)));
                    // Recorded for deferred objects too, so that a second definition is caught
                    // even before the first has been copied.
                    names.insert(key, {&source, item});
                    // With "users" defined in document 0 and placed by document 1, 1 > 0 defers
                    // the copy. Defined in document 1 and placed by none later, it is copied at
                    // once. A deferred object cannot get lost, since the later document's
                    // "core-object" either copies it or fails.
                    if (placedBy.value(key, 0) > index) {
                        deferred.insert(key, {&source, item});
                        continue;
                    }
                }
                CopyTree(*item, target, Origins, &source);
            }
        }
    }
    return merged;
}

// Translates a node of the merged tree to the source it was copied from and fails there. A null
// node, or one without a recorded origin, is reported under the first document's name without a
// position.
void TMetadataUnit::Fail(const TbuXMLNode *Node, const QString &Reason) const
{
    if (Origins && Node) {
        const TMetadataOrigin origin = Origins->value(Node);
        if (origin.Source && origin.Node)
            origin.Source->Fail(origin.Node, Reason);
    }
    throw EXmbcError(Sources.empty() ? QString() : Sources.front().FileName(), 0, 0, QString(), Reason);
}

// The command line program appends its bindings step to this list, so bindings are generated only
// from a document that has passed the dictionary check.
std::vector<TMetadataStep> StandardMetadataSteps()
{
    return {DictionaryCheckStep()};
}

void CompileMetadata(const QStringList &Documents, const QString &OutputFile, const std::vector<TMetadataStep> &Steps)
{
    try {
        std::vector<TMetadataSource> sources;
        for (const QString &document : Documents) {
            sources.push_back(TMetadataSource::Load(document));
            CheckVocabulary(sources.back());
        }
        // The origins will hold addresses of elements of sources, so the vector has to be complete
        // before the merge: a later push_back could move them.
        TMetadataOrigins origins;
        const std::unique_ptr<TbuXMLDocument> merged = MergeMetadataSources(sources, &origins);
        const TMetadataUnit unit{sources, *merged, &origins};
        // The steps run before the output is opened, and one that throws keeps the rest from
        // running and the file from being written.
        for (const TMetadataStep &step : Steps)
            step.Run(unit);

        const QFileInfo output(OutputFile);
        if (!QDir().mkpath(output.absolutePath()))
            throw EXmbcError(OutputFile, 0, 0, QString(), QStringLiteral("cannot create the folder"));
        // QSaveFile writes to a temporary file and puts it under the final name only in commit, so
        // a half-written document does not appear there.
        QSaveFile file(OutputFile);
        if (!file.open(QIODevice::WriteOnly))
            throw EXmbcError(OutputFile, 0, 0, QString(), QStringLiteral("cannot write the file: ") + file.errorString());
        WriteXMBDocument(*merged, &file);
        // Commit also fails when an earlier write did, which is why the result of writing is not
        // tested separately.
        if (!file.commit())
            throw EXmbcError(OutputFile, 0, 0, QString(), QStringLiteral("cannot write the file: ") + file.errorString());
    } catch (...) {
        // An output left by an earlier run would look up to date to a build, so it is removed on
        // any failure, including one that comes before the file is opened.
        QFile::remove(OutputFile);
        throw;
    }
}
