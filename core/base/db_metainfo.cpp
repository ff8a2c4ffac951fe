/*
 * Answers whether a name is a callable routine by asking the connection and keeping the result in
 * m_described, where 0 marks an existing name and 1 a missing one. The public checks all lead
 * through IndexOfDescribed, which goes to the server only for a name without an entry or while
 * Describe has a callback set. A dotted name is settled by describing its prefix, since describing
 * a package records its routines too. Table and view lookups bypass that map and go to the Oracle
 * connection on each call.
 */
#include "base/db_metainfo.h"

#include "base/db_connection.h"
#include "base/ora_connection.h"
#include "base/ora_fields.h"

namespace {

// Changes a to z only; other letters keep their case, so keys that differ in them stay distinct.
QString UpperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return r;
}

} // namespace

// The connection is not owned: it must outlive this object, and nothing here deletes it.
TbuDBMetainfo::TbuDBMetainfo(TbuDBConnection *ADBConnection) : m_connection(ADBConnection) {}

TbuDBMetainfo::~TbuDBMetainfo() = default;

// Created on first use; until then IndexOfDescribed and InternalDescribe treat no prefix as an
// owner.
QStringList &TbuDBMetainfo::KnownOwners()
{
    if (!m_knownOwners)
        m_knownOwners = std::make_unique<QStringList>();
    return *m_knownOwners;
}

void TbuDBMetainfo::Reset()
{
    m_described.clear();
}

// Removes the exact key alone: after a reset of PKG, an entry PKG.RUN stays.
void TbuDBMetainfo::Reset(const QString &ObjectName)
{
    m_described.remove(UpperAscii(ObjectName));
}

// "calc (a, b)" gives "calc"; a name without a parenthesis comes back untouched, blanks included.
QString TbuDBMetainfo::ExtractProcName(const QString &RefName)
{
    const qsizetype p = RefName.indexOf(QLatin1Char('('));
    if (p < 0)
        return RefName;
    return RefName.left(p).trimmed();
}

// Reads the map only and never describes; the key must match in case.
int TbuDBMetainfo::DescribedMark(const QString &Name) const
{
    return m_described.value(Name, -1);
}

// IndexOfDescribed leaves an entry for the name whatever the outcome, so the mark can be read
// straight after it.
bool TbuDBMetainfo::IsIgnoredStr(const QString &ObjectName)
{
    const QString key = IndexOfDescribed(ObjectName);
    return m_described.value(key, 1) == 1;
}

bool TbuDBMetainfo::IsIgnoredText(const QString &ObjectName)
{
    return IsIgnoredStr(UpperAscii(ObjectName));
}

// True for the name of a package as well, because packages are recorded with mark 0.
bool TbuDBMetainfo::IsFunctionExists(const QString &FunctionName)
{
    return !IsIgnoredText(FunctionName);
}

// Hands the callback over through m_callback, which also makes IndexOfDescribed skip its
// remembered answer. The name is not upper-cased here. An unknown name causes no callback and no
// error of its own.
void TbuDBMetainfo::Describe(const QString &ObjectName, const TDescribeCallback &ACallBack)
{
    m_callback = ACallBack;
    try {
        IndexOfDescribed(ObjectName);
    } catch (...) {
        // A callback left set after an exception would be called by later plain lookups.
        m_callback = nullptr;
        throw;
    }
    m_callback = nullptr;
}

void TbuDBMetainfo::AddDescribed(const QString &Name, int Mark)
{
    // A name already present keeps its entry and its mark.
    if (!m_described.contains(Name))
        m_described.insert(Name, Mark);
}

void TbuDBMetainfo::Dbg(const QString &Text)
{
    if (m_connection)
        m_connection->NotifyDbgMsg(Text);
}

// Makes sure the name has an entry and returns the name itself as the key. PKG.RUN describes PKG,
// which records PKG.RUN if the package has it.
QString TbuDBMetainfo::IndexOfDescribed(const QString &Name)
{
    if (m_described.contains(Name) && !m_callback)
        return Name;
    bool checkPublic = m_checkPublic;
    qsizetype dot = Name.indexOf(QLatin1Char('.'));
    if (dot > 0 && m_knownOwners
        && m_knownOwners->contains(Name.left(dot), Qt::CaseInsensitive)) {
        // Behind a known owner the next dot separates package and routine: OWN.PKG.RUN gets the
        // prefix OWN.PKG, while OWN.RUN has no further dot and is described whole.
        dot = Name.indexOf(QLatin1Char('.'), dot + 1);
        checkPublic = false;
    }
    bool found = false;
    if (dot < 0) {
        InternalDescribe(Name, checkPublic);
        found = m_described.contains(Name);
    } else {
        const QString prefix = Name.left(dot);
        // With a callback set the prefix is described again, calling it for its routines.
        if (!IsIgnoredStr(prefix))
            found = m_described.contains(Name);
    }
    // Failures are remembered too, so a missing name costs one query; if the query throws, nothing
    // is recorded.
    if (!found)
        AddDescribed(Name, 1);
    return Name;
}

void TbuDBMetainfo::InternalDescribe(const QString &Name, bool)
{
    // PostgreSQL has no synonyms: a name is a routine, a schema of routines or nothing.
    QString lookup = Name;
    // The owner is dropped for the query only: OWN.RUN is looked up as RUN, but recorded as
    // OWN.RUN.
    if (m_knownOwners) {
        const qsizetype dot = Name.indexOf(QLatin1Char('.'));
        if (dot > 0 && m_knownOwners->contains(Name.left(dot), Qt::CaseInsensitive) && Name.count(QLatin1Char('.')) >= 1)
            lookup = Name.mid(dot + 1).contains(QLatin1Char('.')) ? Name : Name.mid(dot + 1);
    }
    const TDBObjectDescription d = m_connection->DescribeObject(lookup);
    if (d.Kind == TDBStoredObjectKind::None) {
        Dbg(QStringLiteral("describe name: ") + Name + QStringLiteral("... failed"));
        return;
    }
    // A stand-alone routine is reported under the name asked for, a package routine under its bare
    // upper-case name.
    auto call = [&](const TDBRoutineDescription &r, const QString &objName) {
        if (m_callback)
            m_callback(r, objName, int(r.Arguments.size()));
    };
    switch (d.Kind) {
    case TDBStoredObjectKind::Procedure:
    case TDBStoredObjectKind::Function:
        Dbg(QStringLiteral("describe ") + (d.Kind == TDBStoredObjectKind::Procedure ? QStringLiteral("procedure ")
                                                                                : QStringLiteral("function "))
            + Name);
        AddDescribed(Name, 0);
        for (const TDBRoutineDescription &r : d.Routines)
            call(r, Name);
        break;
    case TDBStoredObjectKind::Package:
        Dbg(QStringLiteral("describe package ") + Name);
        AddDescribed(Name, 0);
        for (const TDBRoutineDescription &r : d.Routines) {
            // Upper case to match the keys IsIgnoredText builds. Overloads share one key, yet each
            // gets its own call.
            const QString sub = UpperAscii(r.Name);
            AddDescribed(Name + QLatin1Char('.') + sub, 0);
            call(r, sub);
        }
        break;
    default:
        // Tables, views and the rest count as no routine.
        Dbg(QStringLiteral("describe unknown name: ") + Name);
        break;
    }
}

// 0 stands for text without a limit, -1 for types that have no character size.
int TbuDBMetainfo::ColumnMaxSize(const TbvxOraField &AColumn)
{
    switch (AColumn.TypeOid()) {
    case 1043: // varchar
    case 1042: // char
    case 19:   // name
        return AColumn.CharSize();
    case 18: // "char"
        return 1;
    case 25: // text: what the schema uses for CLOB
        return 0;
    default:
        return -1;
    }
}

// False leaves AColumns empty; with ASkipFillList an existing table gives True and an empty list
// too.
bool TbuDBMetainfo::GetTableColumns(const QString &ATableOrViewName, bool ASkipFillList,
                                    QList<TDBColumnDescription> &AColumns)
{
    AColumns.clear();
    const std::unique_ptr<TbvxOraFieldList> fields = GetTableFields(ATableOrViewName, ASkipFillList);
    if (!fields)
        return false;
    for (int i = 0; i < fields->Count(); ++i) {
        const TbvxOraField &f = *fields->GetField(i);
        AColumns.append({f.Name(), f.Nullable(), ColumnMaxSize(f)});
    }
    return true;
}

bool TbuDBMetainfo::IsTableExists(const QString &ATableOrViewName)
{
    return GetTableFields(ATableOrViewName, true) != nullptr;
}

std::unique_ptr<TbvxOraFieldList> TbuDBMetainfo::GetTableFields(const QString &ATableOrViewName, bool ASkipFillList)
{
    // A null connection fails this cast as well and raises the same exception.
    auto *ora = dynamic_cast<TbvxOraConnection *>(m_connection);
    if (!ora)
        throw EInvalidCast();
    // Public objects are considered only for unqualified names.
    return ora->GetTableFields(ATableOrViewName, m_checkPublic && !ATableOrViewName.contains(QLatin1Char('.')),
                               ASkipFillList, QString());
}
