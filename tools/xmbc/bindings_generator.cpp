#include "bindings_generator.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace {

// Words of C++20 (keywords and alternative tokens; not final, override, import and module, which
// mean something only where a member name never stands, so a column "module" keeps its name), macros that the standard, POSIX and Qt headers
// define with names a column may have, members of the binding bases, and the metadata's own.
const QSet<QString> &ReservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> w;
        for (const char *word : {
                 // C++ keywords and alternative tokens
                 "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
                 "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
                 "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
                 "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
                 "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
                 "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
                 "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
                 "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
                 "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
                 "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
                 // macros
                 "NULL", "EOF", "assert", "errno", "stdin", "stdout", "stderr", "offsetof", "setjmp", "va_arg",
                 "va_start", "va_end", "va_copy", "major", "minor", "makedev", "linux", "unix", "TRUE", "FALSE",
                 "signals", "slots", "emit", "foreach", "forever", "Q_SIGNALS", "Q_SLOTS", "Q_EMIT",
                 // members of the binding bases
                 "Init", "Done", "Create", "AddObject", "__DataBase", "__DBDefinition", "__Container",
                 "__Records", "__MakeClone", "__Procedure", "__Function", "__FContainer", "__FProcedure",
                 "__FFunction",
                 // names the generated code uses
                 "QStringLiteral", "TbuProcParam", "BindContainerField", "CreateDefinition",
                 // reserved by the metadata's own rule
                 "type", "program"})
            w.insert(QString::fromLatin1(word));
        for (const char *type : {"bool", "char", "date", "float", "integer", "int64", "pointer", "string", "widestring",
                                 "currency", "clob", "blob"})
            for (bool calc : {false, true})
                for (bool lookup : {false, true})
                    w.insert(BindingFieldType(QString::fromLatin1(type), calc, lookup));
        return w;
    }();
    return words;
}

bool IsIdentifier(const QString &Text)
{
    if (Text.isEmpty() || Text[0].isDigit())
        return false;
    for (QChar c : Text)
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber())))
            return false;
    return true;
}

QString Attr(const TbuXMLNode *Node, const char *Name)
{
    return QString::fromUtf8(Node->AttrByName(Name, QByteArray()));
}

bool HasAttr(const TbuXMLNode *Node, const char *Name)
{
    for (int i = 0; i < Node->AttrCount(); ++i)
        if (Node->AttrName(i).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A C++ string literal of UTF-16 text.
QString Literal(const QString &Text)
{
    QString r = QStringLiteral("QStringLiteral(u\"");
    for (QChar c : Text) {
        if (c == u'"' || c == u'\\')
            r += u'\\' + QString(c);
        else if (c.unicode() >= 32 && c.unicode() < 127)
            r += c;
        else
            r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return r + QStringLiteral("\")");
}

// Where a refused name stands: the object and, for a member, the member.
struct TWhere
{
    QString Tag; // container, procedure, function; empty for the scheme as a whole
    QString Name;
    QString MemberTag;
    QString MemberName;
};

enum class TObjectKind { Container, Procedure, Function };

struct TMember
{
    QString MetaName;
    QString Ident;
    QString Type; // accessor view, or "TbuProcParam"
};

struct TObject
{
    TObjectKind Kind;
    QString Name;
    QString Ident;
    TWhere Path;
    std::vector<TMember> Members;
};

// The sources of the document being generated, so that an error names the file and line.
thread_local const std::vector<TMetadataSource> *CurrentSources = nullptr;

const TbuXMLNode *ChildNamed(const TbuXMLNode *Node, const QString &Tag, const QString &Name)
{
    for (int i = 0; Node && i < Node->ChildrenCount(); ++i) {
        const TbuXMLNode *child = Node->Children(i);
        if (child->NodeType() == itElement && child->IsElement(Tag.toUtf8()) &&
            QString::fromUtf8(child->AttrByName("name", QByteArray())).compare(Name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

[[noreturn]] void Fail(const TWhere &Where, const QString &Reason)
{
    if (CurrentSources && !Where.Tag.isEmpty()) {
        for (const TMetadataSource &source : *CurrentSources) {
            const TbuXMLNode *top = source.Document().RootElement();
            for (int s = 0; top && s < top->ChildrenCount(); ++s) {
                const TbuXMLNode *scheme = top->Children(s);
                if (scheme->NodeType() != itElement || !scheme->IsElement("scheme"))
                    continue;
                const TbuXMLNode *object = ChildNamed(scheme, Where.Tag, Where.Name);
                if (!object)
                    continue;
                const TbuXMLNode *member =
                    Where.MemberTag.isEmpty() ? nullptr : ChildNamed(object, Where.MemberTag, Where.MemberName);
                source.Fail(member ? member : object, Reason);
            }
        }
    }
    QString path = QStringLiteral("scheme");
    if (!Where.Tag.isEmpty())
        path += QStringLiteral("/%1[%2]").arg(Where.Tag, Where.Name);
    if (!Where.MemberTag.isEmpty())
        path += QStringLiteral("/%1[%2]").arg(Where.MemberTag, Where.MemberName);
    throw EXmbcError(QStringLiteral("bindings"), 0, 0, path, Reason);
}

bool HasOption(const QString &Options, const char *Option)
{
    for (const QString &o : Options.split(u','))
        if (o.trimmed().compare(QLatin1String(Option), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The place of one of the names compared: a member of the object, or an object of the scheme.
TWhere At(const TWhere &Object, const QString &Name)
{
    if (Object.Tag.isEmpty())
        return {QString(), QString(), QString(), QString()};
    return {Object.Tag, Object.Name, Object.Tag == QLatin1String("container") ? QStringLiteral("field") : QStringLiteral("param"), Name};
}

// Identifiers must stay distinct within one class, also as fields (F + identifier) against
// properties, and without regard to case (the metadata's names are compared so).
void CheckClashes(const TWhere &Path, const QString &ClassName, const std::vector<std::pair<QString, QString>> &Names)
{
    QHash<QString, QString> seen; // folded identifier -> metadata name
    QHash<QString, QString> exact;
    for (const auto &[meta, ident] : Names) {
        const QString key = ident.toLower();
        if (seen.contains(key))
            Fail(At(Path, meta), QStringLiteral("\"%1\" and \"%2\" give the same identifier \"%3\"").arg(seen[key], meta, ident));
        seen.insert(key, meta);
        exact.insert(ident, meta);
    }
    for (const auto &[meta, ident] : Names) {
        const QString field = u'F' + ident;
        if (exact.contains(field))
            Fail(At(Path, meta), QStringLiteral("the member of \"%1\" is stored as \"%2\", the name of the member of \"%3\"")
                           .arg(meta, field, exact[field]));
        if (ident == ClassName)
            Fail(At(Path, meta), QStringLiteral("\"%1\" gives the class's own name \"%2\"").arg(meta, ident));
    }
}

std::vector<TObject> CollectObjects(const TbuXMLDocument &Document)
{
    std::vector<TObject> objects;
    const TbuXMLNode *top = Document.RootElement();
    if (!top)
        return objects;
    for (int s = 0; s < top->ChildrenCount(); ++s) {
        const TbuXMLNode *scheme = top->Children(s);
        if (scheme->NodeType() != itElement || !scheme->IsElement("scheme"))
            continue;
        for (int i = 0; i < scheme->ChildrenCount(); ++i) {
            const TbuXMLNode *node = scheme->Children(i);
            if (node->NodeType() != itElement)
                continue;
            TObject object;
            if (node->IsElement("container"))
                object.Kind = TObjectKind::Container;
            else if (node->IsElement("procedure"))
                object.Kind = TObjectKind::Procedure;
            else if (node->IsElement("function"))
                object.Kind = TObjectKind::Function;
            else
                continue;
            object.Name = Attr(node, "name");
            object.Path = {QString::fromUtf8(node->TagName()), object.Name, QString(), QString()};
            if (object.Kind == TObjectKind::Container && HasOption(Attr(node, "options"), "dont_include"))
                continue;
            if (!IsIdentifier(object.Name) && !(IsIdentifier(u'_' + object.Name)))
                Fail(object.Path, QStringLiteral("the name \"%1\" is not made of letters, digits and underscores")
                                      .arg(object.Name));
            object.Ident = BindingIdentifier(object.Name);
            if (object.Kind == TObjectKind::Function)
                object.Members.push_back({QStringLiteral("result"), QStringLiteral("result"), QStringLiteral("TbuProcParam")});
            const char *memberTag = object.Kind == TObjectKind::Container ? "field" : "param";
            for (int m = 0; m < node->ChildrenCount(); ++m) {
                const TbuXMLNode *child = node->Children(m);
                if (child->NodeType() != itElement || !child->IsElement(memberTag))
                    continue;
                TMember member;
                member.MetaName = Attr(child, "name");
                member.Ident = BindingIdentifier(member.MetaName);
                const TWhere path{object.Path.Tag, object.Name, QLatin1String(memberTag), member.MetaName};
                if (!IsIdentifier(member.Ident))
                    Fail(path, QStringLiteral("the name \"%1\" cannot be made an identifier").arg(member.MetaName));
                if (object.Kind == TObjectKind::Container)
                    member.Type = BindingFieldType(Attr(child, "type"), HasAttr(child, "calc"),
                                                   !Attr(child, "lk_lcont").isEmpty() || HasAttr(child, "lk_lcont"));
                else
                    member.Type = QStringLiteral("TbuProcParam");
                object.Members.push_back(member);
            }
            std::vector<std::pair<QString, QString>> names;
            for (const TMember &member : object.Members)
                names.emplace_back(member.MetaName, member.Ident);
            CheckClashes(object.Path, QStringLiteral("Ttb") + object.Name, names);
            objects.push_back(std::move(object));
        }
    }
    std::vector<std::pair<QString, QString>> names;
    for (const TObject &object : objects)
        names.emplace_back(object.Name, object.Ident);
    CheckClashes(TWhere{}, QStringLiteral("TDBDefinition"), names);
    return objects;
}

const char *BaseClass(TObjectKind Kind)
{
    switch (Kind) {
    case TObjectKind::Container:
        return "TContainerDefinition";
    case TObjectKind::Procedure:
        return "TProcedureDefinition";
    case TObjectKind::Function:
        return "TFunctionDefinition";
    }
    return "";
}

const char *Banner = "// Generated by xmbc from the program's metadata; do not edit.\n";

QString Header(const std::vector<TObject> &Objects)
{
    QString h = QString::fromLatin1(Banner);
    h += QStringLiteral("#pragma once\n\n#include \"containers/binding_fields.h\"\n#include \"containers/container_database.h\"\n\n");
    for (const TObject &o : Objects) {
        const QString cls = QStringLiteral("Ttb") + o.Name;
        h += QStringLiteral("class %1 : public %2\n{\npublic:\n    using %2::%2;\n    void Init() override;\n")
                 .arg(cls, QLatin1String(BaseClass(o.Kind)));
        for (const TMember &m : o.Members) {
            if (m.Type == QLatin1String("TbuProcParam"))
                h += QStringLiteral("    TbuProcParam *%1() const { return F%1; }\n").arg(m.Ident);
            else
                h += QStringLiteral("    const %1 &%2() const { return F%2; }\n").arg(m.Type, m.Ident);
        }
        if (!o.Members.empty()) {
            h += QStringLiteral("\nprotected:\n");
            for (const TMember &m : o.Members) {
                if (m.Type == QLatin1String("TbuProcParam"))
                    h += QStringLiteral("    TbuProcParam *F%1 = nullptr;\n").arg(m.Ident);
                else
                    h += QStringLiteral("    %1 F%2;\n").arg(m.Type, m.Ident);
            }
        }
        h += QStringLiteral("};\n\n");
    }
    h += QStringLiteral(
        "// The bindings root: creates every binding at construction; when one fails, the bindings made\n"
        "// so far are freed and the error leaves the constructor.\n"
        "class TDBDefinition : public TDataBaseDefinition\n{\npublic:\n"
        "    explicit TDBDefinition(TbuDatabase *ADataBase);\n");
    for (const TObject &o : Objects)
        h += QStringLiteral("    Ttb%1 *%2() const { return F%2; }\n").arg(o.Name, o.Ident);
    h += QStringLiteral("\nprotected:\n    void Init() override;\n");
    for (const TObject &o : Objects)
        h += QStringLiteral("    Ttb%1 *F%2 = nullptr;\n").arg(o.Name, o.Ident);
    h += QStringLiteral("};\n\n// The program's root while its data module holds it.\nextern TDBDefinition *DBDefinition;\n");
    return h;
}

QString InitBody(const TObject &o)
{
    QString b = QStringLiteral("void Ttb%1::Init()\n{\n").arg(o.Name);
    switch (o.Kind) {
    case TObjectKind::Container:
        b += QStringLiteral("    __FContainer = __DBDefinition()->__DataBase()->GetContainer(%1);\n").arg(Literal(o.Name));
        for (const TMember &m : o.Members)
            b += QStringLiteral("    BindContainerField(F%1, __FContainer, %2);\n").arg(m.Ident, Literal(m.MetaName));
        break;
    case TObjectKind::Procedure:
    case TObjectKind::Function: {
        const bool fn = o.Kind == TObjectKind::Function;
        const QString field = fn ? QStringLiteral("__FFunction") : QStringLiteral("__FProcedure");
        b += QStringLiteral("    %1 = __DBDefinition()->__DataBase()->%2(%3);\n")
                 .arg(field, fn ? QStringLiteral("GetFunction") : QStringLiteral("GetProcedure"), Literal(o.Name));
        for (const TMember &m : o.Members)
            b += QStringLiteral("    F%1 = %2->ParamByName(%3);\n").arg(m.Ident, field, Literal(m.MetaName));
        break;
    }
    }
    return b + QStringLiteral("}\n");
}

} // namespace

bool IsReservedBindingWord(const QString &Name)
{
    return ReservedWords().contains(Name);
}

QString BindingIdentifier(const QString &MetadataName)
{
    QString r = MetadataName;
    r.replace(u'$', u'_').replace(u'#', u'_');
    if (!r.isEmpty() && r[0].isDigit())
        r.prepend(u'_');
    if (IsReservedBindingWord(r))
        r += u'_';
    return r;
}

QString BindingFieldType(const QString &DataTypeWord, bool HasCalc, bool HasLookupContainer)
{
    static const QHash<QString, QString> prefixes = {
        {QStringLiteral("bool"), QStringLiteral("TbuBoolean")},     {QStringLiteral("char"), QStringLiteral("TbuChar")},
        {QStringLiteral("date"), QStringLiteral("TbuDatetime")},    {QStringLiteral("datetime"), QStringLiteral("TbuDatetime")},
        {QStringLiteral("time"), QStringLiteral("TbuDatetime")},    {QStringLiteral("float"), QStringLiteral("TbuFloat")},
        {QStringLiteral("integer"), QStringLiteral("TbuInteger")},  {QStringLiteral("integer64"), QStringLiteral("TbuInt64")},
        {QStringLiteral("int64"), QStringLiteral("TbuInt64")},      {QStringLiteral("pointer"), QStringLiteral("TbuPointer")},
        {QStringLiteral("string"), QStringLiteral("TbuString")},    {QStringLiteral("widestring"), QStringLiteral("TbuWideString")},
        {QStringLiteral("currency"), QStringLiteral("TbuCurrency")}, {QStringLiteral("clob"), QStringLiteral("TbuClob")},
    };
    const QString prefix = prefixes.value(DataTypeWord.trimmed().toLower(), QStringLiteral("TbuVariant"));
    if (HasCalc)
        return prefix + QStringLiteral("Field");
    if (HasLookupContainer)
        return prefix + QStringLiteral("LookupField");
    return prefix + QStringLiteral("DataField");
}

std::vector<TBindingObject> BindingObjects(const TbuXMLDocument &Document)
{
    std::vector<TBindingObject> result;
    for (const TObject &o : CollectObjects(Document)) {
        TBindingObject object{o.Path.Tag, o.Name, QStringLiteral("Ttb") + o.Name, {}};
        for (const TMember &m : o.Members)
            object.Members.push_back({m.MetaName, m.Ident, m.Type});
        result.push_back(std::move(object));
    }
    return result;
}

std::vector<TBindingFile> GenerateBindings(const TbuXMLDocument &Document, const std::vector<TMetadataSource> *Sources)
{
    CurrentSources = Sources;
    std::vector<TObject> objects;
    try {
        objects = CollectObjects(Document);
    } catch (...) {
        CurrentSources = nullptr;
        throw;
    }
    CurrentSources = nullptr;
    std::vector<TBindingFile> files;
    files.push_back({QStringLiteral("cont_def.h"), Header(objects).toUtf8()});

    QString root = QString::fromLatin1(Banner) + QStringLiteral("#include \"cont_def.h\"\n\n"
                                                                "TDBDefinition *DBDefinition = nullptr;\n\n"
                                                                "TDBDefinition::TDBDefinition(TbuDatabase *ADataBase) : TDataBaseDefinition(ADataBase)\n"
                                                                "{\n    Create();\n}\n\n"
                                                                "void TDBDefinition::Init()\n{\n");
    for (const TObject &o : objects)
        root += QStringLiteral("    F%1 = CreateDefinition<Ttb%2>(this);\n").arg(o.Ident, o.Name);
    root += QStringLiteral("}\n");
    files.push_back({QStringLiteral("cont_def_root.cpp"), root.toUtf8()});

    // An object's shard follows from its name alone, so that adding or removing an object rewrites
    // only its own shard (and the header and the root); within a shard metadata order is kept.
    std::vector<QString> shards(BindingShardCount, QString::fromLatin1(Banner) + QStringLiteral("#include \"cont_def.h\"\n"));
    for (const TObject &o : objects) {
        quint32 hash = 2166136261u;
        for (QChar c : o.Name.toLower())
            hash = (hash ^ c.unicode()) * 16777619u;
        shards[hash % BindingShardCount] += u'\n' + InitBody(o);
    }
    for (int shard = 0; shard < BindingShardCount; ++shard)
        files.push_back({QStringLiteral("cont_def_%1.cpp").arg(shard + 1), shards[shard].toUtf8()});
    return files;
}

QStringList WriteBindingFiles(const std::vector<TBindingFile> &Files, const QString &Folder)
{
    QStringList written;
    if (!QDir().mkpath(Folder))
        throw EXmbcError(Folder, 0, 0, QString(), QStringLiteral("cannot create the folder"));
    for (const TBindingFile &file : Files) {
        const QString path = QDir(Folder).filePath(file.Name);
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == file.Text)
            continue;
        old.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.Text) != file.Text.size() || !out.commit())
            throw EXmbcError(path, 0, 0, QString(), QStringLiteral("cannot write the file: ") + out.errorString());
        written.append(file.Name);
    }
    return written;
}

TMetadataStep BindingsStep(const QString &Folder)
{
    return {QStringLiteral("bindings"),
            [Folder](const TMetadataUnit &Unit) {
                WriteBindingFiles(GenerateBindings(Unit.Document, &Unit.Sources), Folder);
            }};
}
