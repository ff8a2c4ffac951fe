#pragma once
// SQL text of the callers turned into what PostgreSQL runs.
//
// The callers write PostgreSQL dialect with Oracle's habits: ":name" and ":1" binds, anonymous
// blocks of straight-line statements, seq.NEXTVAL, bare sysdate, "from dual". OciTranslate
// maps binds to $n (one number per distinct name, names compared ignoring case; colons inside
// literals, quoted names, comments, "::" casts and ":=" are left alone) and cuts a block into
// steps that the service runs one after the other. "select ... into :a, :b from" and
// "... returning x into :a" have their INTO list cut out; the service fills the binds from the
// first row. A block construct that cannot run this way
// raises "[BVX] Unsupported construct in an anonymous block: ...".

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A routine name as the catalogue knows it.
enum class TOciRoutineKind { None, Procedure, Function };

// Tells whether a (possibly schema-qualified, lower-cased) routine name exists and what it is.
using TOciRoutineResolver = std::function<TOciRoutineKind(const QString &name)>;

struct TOciSqlText {
    QByteArray sql;         // PostgreSQL text with $1..$n
    QStringList paramNames; // lower-case bind name of $1, $2, ...
};

// An argument of a procedure call that is a bind alone: where an OUT value may go.
struct TOciCallArg {
    QString bindName;  // lower case
    QString paramName; // the name of "param => :bind", lower case; empty for positional
};

enum class TOciStepKind { Sql, Call, AssignBind, AssignVar, Null, Commit, Rollback };

struct TOciStep {
    TOciStepKind kind = TOciStepKind::Sql;
    TOciSqlText text;                 // Sql, Call, AssignBind, AssignVar
    QString target;                   // AssignBind: the bind that receives the value
    std::vector<TOciCallArg> callArgs;// Call: the arguments that are binds alone, in order
    // Sql: the binds of "select ... into :a, :b from" and "... returning x, y into :a, :b",
    // filled from the columns of the first row (the INTO list is cut from the text).
    QStringList intoBinds;
    bool intoExactlyOne = false;      // SELECT INTO: no row and two rows are errors
};

enum class TOciPlanKind { Select, Statement, Block, Commit, Rollback };

struct TOciPlan {
    TOciPlanKind kind = TOciPlanKind::Statement;
    bool autonomous = false;   // "declare pragma autonomous_transaction" block
    bool locking = false;      // a select with FOR UPDATE / FOR SHARE: its locks need a transaction
    std::vector<TOciStep> steps; // Statement: one step; Block: the steps in order
};

// Translates one statement or block. The resolver is asked about procedure calls (CALL or
// SELECT) and about dotted names without parentheses in "from dual" selects and in
// ":x := name" (a function without arguments, else a package variable); it may be empty,
// in which case every call is a CALL and such names stay as they are.
TOciPlan OciTranslate(const QString &sql, const TOciRoutineResolver &resolver = {});

// Bind mapping only: the text with $n and the names (no rewriting of blocks).
TOciSqlText OciMapBinds(const QString &sql);

// Whether the text is a valid unquoted identifier, optionally qualified by one schema
// ("name" or "schema.name"; letters, digits, "_", "$", "#"; at most 63 characters a part).
bool OciIsIdentifier(const QString &name, bool allowQualified = true);
// Raises "[BVX] Invalid identifier: ..." when OciIsIdentifier is false.
void OciCheckIdentifier(const QString &name, bool allowQualified = true);
