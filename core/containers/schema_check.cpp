/*
 * Finds out which SQL containers and fields the connected schema lacks and marks them ignored.
 * SQLCheckIgnoredFields is the way in: it sets the container's checked states, hands a clone over
 * to its root, and lets CheckTable compare a root's fields with the described columns. Fields that
 * match no column stay in a candidate list, and CandidateMissing judges them by their SQL text and
 * their IgnoredBy reference, using that same shrinking list. Of the database's callbacks, one gets
 * a hint about what is missing and the other may hide further fields.
 */
#include "containers/schema_check.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/ora_words.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"

namespace {

bool IsIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$';
}

bool IsPlainIdentChars(const QString &S)
{
    if (S.isEmpty())
        return false;
    for (QChar c : S)
        if (!IsIdentChar(c))
            return false;
    return true;
}

// An identifier, or identifiers joined by points ("pkg.fn", "owner.pkg.fn").
bool IsQualifiedIdent(const QString &S)
{
    if (S.isEmpty())
        return false;
    // The split keeps empty parts, so ".fn" and "pkg..fn" fail on the empty one, while "pkg.fn"
    // passes.
    for (const QString &part : S.split(QLatin1Char('.'))) {
        if (part.isEmpty() || !IsPlainIdentChars(part))
            return false;
        const char16_t first = part.at(0).unicode();
        if (first >= '0' && first <= '9')
            return false;
    }
    return true;
}

// A candidate that the described columns did not match still counts as missing when its
// refname is a plain column name, uses a field that is missing, calls a routine the schema
// lacks, or depends on something ignored.
bool CandidateMissing(TbuField *AField, const QList<TbuField *> &ACandidates, TbuDBMetainfo *AMetainfo)
{
    const QString ref = AField->RefName();
    if (IsPlainIdentChars(ref))
        return true;
    // With AMOUNT unmatched, a field written as "AMOUNT * 2" is missing too, because its text
    // names another candidate.
    for (TbuField *other : ACandidates) {
        if (other == AField)
            continue;
        // The column may be written with or without the container's alias.
        if (ContainsSQLWord(ref, other->SQLName()) || ContainsSQLWord(ref, other->RefName()))
            return true;
    }
    // Takes the text before the first parenthesis: "pkg.fn(id)" gives "pkg.fn", while "a + fn(id)"
    // gives "a + fn", which is no identifier and is not looked up. A text that starts with a
    // parenthesis is skipped.
    const qsizetype paren = ref.indexOf(QLatin1Char('('));
    if (paren > 0 && AMetainfo) {
        const QString routine = ref.left(paren).trimmed();
        if (IsQualifiedIdent(routine) && !IsInWordLists(routine, {&OraSQLFunctions()})
            && AMetainfo->IsIgnoredText(routine))
            return true;
    }
    const QString by = AField->IgnoredBy();
    if (!by.isEmpty()) {
        TbuDatabase *db = AField->Container()->Database();
        // The reference names a container, or a container and its field, split at the first point.
        const qsizetype dot = by.indexOf(QLatin1Char('.'));
        if (!db)
            throw EContainerNotFound(dot >= 0 ? by.left(dot) : by);
        if (dot >= 0) {
            TbuDataContainer *c = db->GetContainer(by.left(dot));
            TbuField *target = c->FieldByName(QStringView(by).mid(dot + 1));
            // A field of the container being checked is missing while it is still a candidate.
            if (c == AField->Container()) {
                if (target != AField && (ACandidates.contains(target) || target->HasOption(ffuIgnored)))
                    return true;
            } else if (target->IsIgnored()) {
                return true;
            }
        } else if (db->GetContainer(by)->IsIgnored()) {
            return true;
        }
    }
    return false;
}

// The table check of a root container against the connected schema.
void CheckTable(TbuDataContainer *ARoot, TbuDBConnection &AConnection)
{
    // Only the Oracle connection describes tables; with another one nothing is known, and
    // nothing is marked.
    if (!AConnection.CanDescribeTables())
        return;
    TbuDBMetainfo *metainfo = AConnection.DBMetainfo();
    QList<TbuField *> candidates;
    for (TbuField *f : ARoot->DataFields()) {
        if (f->HasOption(ffuLocal) || f->HasOption(ffuSQLSkipSelect) || f->HasOption(ffuNoCheckIgnored))
            continue;
        // A table's description does not list these words, so as candidates they would pass for
        // missing columns.
        if (IsInWordLists(f->RefName(), {&OraPseudoColumns(), &OraNoParenFunctions()}))
            continue;
        candidates.append(f);
    }

    QList<TDBColumnDescription> columns;
    const bool exists = metainfo->GetTableColumns(ARoot->RefName(), candidates.isEmpty(), columns);
    QString report;
    if (!exists) {
        ARoot->SetOptions(ARoot->Options() | tfuIgnored);
        report = QStringLiteral("table or view does not exists in DB");
    } else {
        // The table was found, so a mark left by an earlier check is taken back.
        ARoot->SetOptions(ARoot->Options() & ~TbuContainerOptions(tfuIgnored));
        for (const TDBColumnDescription &col : columns) {
            // Goes backwards so that removeAt does not shift the entries still to be visited. The
            // loop runs on after a match, since several fields may refer to one column.
            for (qsizetype k = candidates.size() - 1; k >= 0; --k) {
                TbuField *f = candidates[k];
                if (!SameTextAscii(f->Name(), col.Name) && !SameTextAscii(f->RefName(), col.Name))
                    continue;
                if (f->DataType() == ftuString || f->DataType() == ftuWideString) {
                    // A negative size leaves the field's own maximum as it is.
                    if (col.MaxSize >= 0)
                        f->SetMaxSize(col.MaxSize);
                }
                TbuFieldOptions o = f->Options() & ~TbuFieldOptions(ffuIgnored);
                if (col.Nullable)
                    o |= ffuNullable;
                else
                    o &= ~TbuFieldOptions(ffuNullable);
                f->SetOptions(o);
                candidates.removeAt(k);
            }
        }
        // CandidateMissing sees the list as it stands, so a field cleared here no longer counts
        // against those checked after it.
        for (qsizetype k = candidates.size() - 1; k >= 0; --k) {
            TbuField *f = candidates[k];
            if (!CandidateMissing(f, candidates, metainfo)) {
                f->SetOptions(f->Options() & ~TbuFieldOptions(ffuIgnored));
                candidates.removeAt(k);
            }
        }
        QStringList names;
        for (TbuField *f : candidates) {
            f->SetOptions(f->Options() | ffuIgnored);
            names.append(f->Name());
        }
        if (!names.isEmpty())
            report = QStringLiteral("next columns does not exists in DB: ") + names.join(QStringLiteral(", "));
    }
    TbuDatabase *db = ARoot->Database();
    if (db && db->OnCheckIgnoredHint && !report.isEmpty()) {
        QString hint = ARoot->RootName() + QStringLiteral(" [") + ARoot->RefName() + QStringLiteral("] ") + report;
        db->OnCheckIgnoredHint(ARoot, hint);
    }
}

} // namespace

// Returns null alike for no database, no connection and a closed one, so callers need a single
// test.
TbuDBConnection *SchemaCheckConnection(const TbuDataContainer *AContainer)
{
    TbuDatabase *db = AContainer->Database();
    TbuDBConnection *conn = db ? db->DBConnection() : nullptr;
    return conn && conn->Connected() ? conn : nullptr;
}

// Finds AWord as a whole word, ignoring case. In "AMOUNT2 + AMOUNT" the word AMOUNT is first hit
// at 0, where the 2 behind it rules it out, then at 10, where the text ends and it counts.
bool ContainsSQLWord(const QString &AText, const QString &AWord)
{
    if (AWord.isEmpty())
        return false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = AText.indexOf(AWord, from, Qt::CaseInsensitive);
        if (p < 0)
            return false;
        const qsizetype end = p + AWord.size();
        const bool before = p == 0 || !IsIdentChar(AText.at(p - 1));
        const bool after = end >= AText.size() || !IsIdentChar(AText.at(end));
        if (before && after)
            return true;
        // Moves on by one character, not by the word's length, so overlapping hits are tried as
        // well.
        from = p + 1;
    }
}

void TbuDataContainer::SQLCheckIgnoredFields()
{
    if (FStates.testFlag(csuIgnoredChecked) && FOptions.testFlag(tfuIgnored))
        return;
    if (FStates.testFlag(csuFieldsIgnoredChecked))
        return;
    TbuDBConnection *conn = SchemaCheckConnection(this);
    if (!conn)
        return;
    // Marked before the check: a failed describe is not repeated on this connection, and fields
    // ignored by fields of this container (or of containers that refer back) do not recurse.
    FStates |= csuFieldsIgnoredChecked | csuIgnoredChecked;
    if (IsSQLContainer() && !FOptions.testFlag(tfuNoCheckIgnored)) {
        // The table is described for the root; a clone makes sure that the root has been checked.
        if (IsClone())
            RootContainer()->SQLCheckIgnoredFields();
        else
            CheckTable(this, *conn);
    }
    // Runs after the table check, which clears ffuIgnored on the fields it finds and would undo
    // the hiding. The callback can add the mark but not remove it, and it is also asked for
    // containers that skip the table check.
    if (FDatabase->OnCheckFieldIsHidden) {
        for (TbuField *f : *FFields) {
            bool hidden = false;
            FDatabase->OnCheckFieldIsHidden(this, f, hidden);
            if (hidden)
                f->SetOptions(f->Options() | ffuIgnored);
        }
    }
}
