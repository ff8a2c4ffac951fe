#include "oci/oci_sql.h"

#include "oci/oci_error.h"

#include <QRegularExpression>
#include <QSet>

namespace {

enum class Tk { Space, Comment, Word, QIdent, String, Number, Bind, Op };

struct Token {
    Tk kind;
    int b, e; // byte range in the UTF-8 text
};

bool isWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c)
{
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}
// Oracle's bind name characters.
bool isBindChar(unsigned char c)
{
    return isWordChar(c) || c == '#';
}

std::vector<Token> lex(const QByteArray &s)
{
    std::vector<Token> out;
    const int n = s.size();
    const char *p = s.constData();
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        const int b = i;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r'
                             || p[i] == '\f' || p[i] == '\v'))
                ++i;
            out.push_back({Tk::Space, b, i});
        } else if (c == '-' && i + 1 < n && p[i + 1] == '-') {
            while (i < n && p[i] != '\n')
                ++i;
            out.push_back({Tk::Comment, b, i});
        } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
            int depth = 0;
            while (i < n) {
                if (p[i] == '/' && i + 1 < n && p[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (p[i] == '*' && i + 1 < n && p[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            out.push_back({Tk::Comment, b, i});
        } else if (c == '\'') {
            // E'...' takes backslash escapes; the prefix letter is the word just before.
            const bool escapes = !out.empty() && out.back().kind == Tk::Word && out.back().e == i
                                 && out.back().e - out.back().b == 1 && (p[i - 1] == 'e' || p[i - 1] == 'E');
            ++i;
            while (i < n) {
                if (escapes && p[i] == '\\') {
                    i += 2;
                } else if (p[i] == '\'') {
                    if (i + 1 < n && p[i + 1] == '\'')
                        i += 2;
                    else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            out.push_back({Tk::String, b, std::min(i, n)});
            i = std::min(i, n);
        } else if (c == '"') {
            ++i;
            while (i < n) {
                if (p[i] == '"') {
                    if (i + 1 < n && p[i + 1] == '"')
                        i += 2;
                    else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            out.push_back({Tk::QIdent, b, i});
        } else if (c == '$' && !(i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9')) {
            // Dollar quoting: $tag$ ... $tag$
            int j = i + 1;
            while (j < n && isWordChar(p[j]) && p[j] != '$')
                ++j;
            if (j < n && p[j] == '$') {
                const QByteArray tag = s.mid(i, j - i + 1);
                const int close = s.indexOf(tag, j + 1);
                i = close < 0 ? n : close + tag.size();
                out.push_back({Tk::String, b, i});
            } else {
                ++i;
                out.push_back({Tk::Op, b, i});
            }
        } else if (c == ':') {
            if (i + 1 < n && p[i + 1] == ':') {
                i += 2;
                out.push_back({Tk::Op, b, i});
            } else if (i + 1 < n && p[i + 1] == '=') {
                i += 2;
                out.push_back({Tk::Op, b, i});
            } else if (i + 1 < n && isBindChar(p[i + 1])) {
                ++i;
                while (i < n && isBindChar(p[i]))
                    ++i;
                out.push_back({Tk::Bind, b, i});
            } else {
                ++i;
                out.push_back({Tk::Op, b, i});
            }
        } else if (c == '=' && i + 1 < n && p[i + 1] == '>') {
            i += 2;
            out.push_back({Tk::Op, b, i});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(p[i]))
                ++i;
            out.push_back({Tk::Word, b, i});
        } else if ((c >= '0' && c <= '9') || (c == '$')) {
            ++i;
            while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == '.'))
                ++i;
            out.push_back({Tk::Number, b, i});
        } else {
            ++i;
            out.push_back({Tk::Op, b, i});
        }
    }
    return out;
}

class Translator
{
public:
    Translator(const QString &sql, const TOciRoutineResolver &resolver)
        : m_src(sql.toUtf8()), m_tokens(lex(m_src)), m_resolver(resolver)
    {
    }

    TOciPlan Plan();
    TOciSqlText MapOnly()
    {
        TOciSqlText t;
        put(0, int(m_tokens.size()), t, false);
        return t;
    }

private:
    QByteArray text(const Token &t) const { return m_src.mid(t.b, t.e - t.b); }
    QByteArray lower(int i) const { return text(m_tokens[i]).toLower(); }
    bool significant(int i) const
    {
        return m_tokens[i].kind != Tk::Space && m_tokens[i].kind != Tk::Comment;
    }
    int nextSig(int i, int end) const
    {
        while (i < end && !significant(i))
            ++i;
        return i;
    }
    bool isWord(int i, int end, const char *w) const
    {
        return i < end && m_tokens[i].kind == Tk::Word && lower(i) == w;
    }
    bool isOp(int i, int end, const char *op) const
    {
        return i < end && m_tokens[i].kind == Tk::Op && text(m_tokens[i]) == op;
    }
    bool isName(int i, int end) const
    {
        return i < end && (m_tokens[i].kind == Tk::Word || m_tokens[i].kind == Tk::QIdent);
    }
    // The index of the ")" that closes the "(" at open, or -1.
    int matchingParen(int open, int end) const
    {
        int depth = 0;
        for (int m = open; m < end; ++m) {
            if (isOp(m, end, "("))
                ++depth;
            else if (isOp(m, end, ")") && --depth == 0)
                return m;
        }
        return -1;
    }
    // A dotted name starting at i (no spaces inside); returns the index after it.
    int chainEnd(int i, int end) const
    {
        int j = i + 1;
        while (j + 1 < end && isOp(j, end, ".") && isName(j + 1, end))
            j += 2;
        return j;
    }
    QString chainName(int i, int j) const
    {
        QByteArray r;
        for (int k = i; k < j; ++k)
            r += m_tokens[k].kind == Tk::Word ? lower(k) : text(m_tokens[k]);
        return QString::fromUtf8(r);
    }
    static QByteArray literal(const QString &s)
    {
        QByteArray r = s.toUtf8();
        r.replace("'", "''");
        return "'" + r + "'";
    }

    void put(int from, int to, TOciSqlText &t, bool fromDual) const;
    TOciStep classify(int from, int to) const;
    TOciStep callStep(int from, int to, bool keywordGiven) const;
    TOciStep sqlStep(int from, int to, bool fromDual) const;
    [[noreturn]] void unsupported(const QString &what) const
    {
        throw OciLayerError(QStringLiteral("Unsupported construct in an anonymous block: ") + what);
    }

    QByteArray m_src;
    std::vector<Token> m_tokens;
    const TOciRoutineResolver &m_resolver;
};

void Translator::put(int from, int to, TOciSqlText &t, bool fromDual) const
{
    for (int i = from; i < to; ++i) {
        const Token &tk = m_tokens[i];
        if (tk.kind == Tk::Bind) {
            const QString name = QString::fromUtf8(m_src.mid(tk.b + 1, tk.e - tk.b - 1)).toLower();
            int idx = t.paramNames.indexOf(name);
            if (idx < 0) {
                t.paramNames << name;
                idx = int(t.paramNames.size()) - 1;
            }
            t.sql += '$' + QByteArray::number(idx + 1);
            continue;
        }
        const bool afterDot = i > from && isOp(i - 1, to, ".");
        int prev = i - 1;
        while (prev >= from && !significant(prev))
            --prev;
        // A type name after "::" or AS is left alone.
        const bool typeName = prev >= from && (isOp(prev, to, "::") || isWord(prev, to, "as"));
        if (isName(i, to) && !afterDot && typeName) {
            const int j = chainEnd(i, to);
            t.sql += m_src.mid(tk.b, m_tokens[j - 1].e - tk.b);
            i = j - 1;
            continue;
        }
        if (isName(i, to) && !afterDot) {
            const int j = chainEnd(i, to);
            const int after = nextSig(j, to);
            const bool call = isOp(after, to, "(");
            const int parts = (j - i + 1) / 2;
            if (parts >= 2 && !call && m_tokens[j - 1].kind == Tk::Word
                && (lower(j - 1) == "nextval" || lower(j - 1) == "currval")) {
                t.sql += lower(j - 1) + "(" + literal(chainName(i, j - 2)) + ")";
                i = j - 1;
                continue;
            }
            // Oracle's "listagg(x, d) within group (order by y)": PostgreSQL takes the order inside
            // the call, since WITHIN GROUP is only for ordered-set aggregates there.
            if (parts == 1 && call && tk.kind == Tk::Word && lower(i) == "listagg") {
                const int close = matchingParen(after, to);
                const int w1 = close < 0 ? to : nextSig(close + 1, to);
                const int w2 = nextSig(w1 + 1, to);
                const int open2 = nextSig(w2 + 1, to);
                if (close >= 0 && isWord(w1, to, "within") && isWord(w2, to, "group") && isOp(open2, to, "(")) {
                    const int close2 = matchingParen(open2, to);
                    if (close2 >= 0) {
                        t.sql += text(tk) + "(";
                        put(after + 1, close, t, fromDual);
                        t.sql += " ";
                        put(open2 + 1, close2, t, fromDual);
                        t.sql += ")";
                        i = close2;
                        continue;
                    }
                }
            }
            if (parts == 1 && !call && tk.kind == Tk::Word) {
                const QByteArray w = lower(i);
                if (w == "sysdate") {
                    t.sql += "sysdate()";
                    continue;
                }
                // UID is a pseudo-column in Oracle, a function without arguments here.
                if (w == "uid") {
                    t.sql += "uid()";
                    continue;
                }
                if (w == "systimestamp") {
                    t.sql += "statement_timestamp()";
                    continue;
                }
                // "select fn a from dual": a bare name that is a whole item of the select list
                // and names a function is a call without arguments.
                const bool itemStart = prev >= from && (isWord(prev, to, "select") || isOp(prev, to, ","));
                const bool itemEnd = after >= to || isOp(after, to, ",") || isName(after, to);
                // The SQL words that name functions of the catalogue but take no parentheses.
                static const QSet<QByteArray> bareWords{"user", "current_user", "session_user", "current_role",
                                                        "system_user", "current_catalog", "current_schema",
                                                        "current_date", "current_time", "current_timestamp",
                                                        "localtime", "localtimestamp", "dual", "null"};
                if (fromDual && m_resolver && itemStart && itemEnd && !bareWords.contains(w)
                    && m_resolver(QString::fromUtf8(w)) == TOciRoutineKind::Function) {
                    t.sql += text(tk) + "()";
                    continue;
                }
            }
            if (fromDual && parts >= 2 && !call && m_resolver && lower(i) != "dual") {
                const QString name = chainName(i, j);
                if (m_resolver(name) == TOciRoutineKind::Function)
                    t.sql += text(tk) + m_src.mid(tk.e, m_tokens[j - 1].e - tk.e) + "()";
                else
                    t.sql += "current_setting(" + literal(name) + ", true)";
                i = j - 1;
                continue;
            }
            t.sql += m_src.mid(tk.b, m_tokens[j - 1].e - tk.b);
            i = j - 1;
            continue;
        }
        t.sql += text(tk);
    }
}

TOciStep Translator::callStep(int from, int to, bool keywordGiven) const
{
    TOciStep st;
    st.kind = TOciStepKind::Call;
    int i = nextSig(from, to);
    if (keywordGiven)
        i = nextSig(i + 1, to);
    if (!isName(i, to))
        unsupported(QStringLiteral("a call without a routine name"));
    const int j = chainEnd(i, to);
    const QString name = chainName(i, j);
    int k = nextSig(j, to);
    int open = -1, close = -1;
    if (isOp(k, to, "(")) {
        open = k;
        int depth = 0;
        for (int m = k; m < to; ++m) {
            if (isOp(m, to, "("))
                ++depth;
            else if (isOp(m, to, ")") && --depth == 0) {
                close = m;
                break;
            }
        }
        if (close < 0 || nextSig(close + 1, to) != to)
            unsupported(QString::fromUtf8(m_src.mid(m_tokens[from].b, m_tokens[to - 1].e - m_tokens[from].b)));
        // The arguments that are binds alone, positional or "name => :bind".
        int argStart = open + 1;
        int depth2 = 0;
        for (int m = open + 1; m <= close; ++m) {
            const bool sep = m == close || (depth2 == 0 && isOp(m, to, ","));
            if (isOp(m, to, "("))
                ++depth2;
            else if (isOp(m, to, ")") && m != close)
                --depth2;
            if (!sep)
                continue;
            std::vector<int> sig;
            for (int q = argStart; q < m; ++q)
                if (significant(q))
                    sig.push_back(q);
            if (sig.size() == 1 && m_tokens[sig[0]].kind == Tk::Bind)
                st.callArgs.push_back({QString::fromUtf8(text(m_tokens[sig[0]]).mid(1)).toLower(), QString()});
            else if (sig.size() == 3 && isName(sig[0], to) && isOp(sig[1], to, "=>")
                     && m_tokens[sig[2]].kind == Tk::Bind)
                st.callArgs.push_back({QString::fromUtf8(text(m_tokens[sig[2]]).mid(1)).toLower(),
                                       chainName(sig[0], sig[0] + 1)});
            argStart = m + 1;
        }
    } else if (k != to) {
        unsupported(QString::fromUtf8(m_src.mid(m_tokens[i].b, m_tokens[to - 1].e - m_tokens[i].b)));
    }
    const TOciRoutineKind kind = m_resolver ? m_resolver(name) : TOciRoutineKind::Procedure;
    st.text.sql = kind == TOciRoutineKind::Function ? "select " : "call ";
    put(i, j, st.text, false);
    if (open >= 0)
        put(open, close + 1, st.text, false);
    else
        st.text.sql += "()";
    return st;
}

TOciStep Translator::classify(int from, int to) const
{
    const int i = nextSig(from, to);
    TOciStep st;
    if (i >= to) {
        st.kind = TOciStepKind::Null;
        return st;
    }
    const QByteArray w = m_tokens[i].kind == Tk::Word ? lower(i) : QByteArray();
    const int i2 = nextSig(i + 1, to);
    if (w == "null" && i2 >= to) {
        st.kind = TOciStepKind::Null;
        return st;
    }
    if ((w == "commit" || w == "rollback") && (i2 >= to || (isWord(i2, to, "work") && nextSig(i2 + 1, to) >= to))) {
        st.kind = w == "commit" ? TOciStepKind::Commit : TOciStepKind::Rollback;
        return st;
    }
    static const char *const control[] = {"if", "loop", "for", "while", "declare", "exception",
                                          "raise", "execute", "goto", "return", "case", "open",
                                          "fetch", "close", "exit", "begin", "savepoint", "forall",
                                          "continue", "rollback", "commit", "pragma", "end"};
    for (const char *c : control)
        if (w == c)
            unsupported(QString::fromLatin1(w.toUpper()));
    // :x := expression
    if (m_tokens[i].kind == Tk::Bind && isOp(i2, to, ":=")) {
        st.kind = TOciStepKind::AssignBind;
        st.target = QString::fromUtf8(text(m_tokens[i]).mid(1)).toLower();
        const int e = nextSig(i2 + 1, to);
        if (e >= to)
            unsupported(QStringLiteral("an assignment without a value"));
        int last = to;
        while (last > e && !significant(last - 1))
            --last;
        st.text.sql = "select ";
        if (isName(e, to) && chainEnd(e, to) == last && (last - e + 1) / 2 >= 2 && m_resolver) {
            const QString name = chainName(e, last);
            if (m_resolver(name) == TOciRoutineKind::Function) {
                put(e, last, st.text, false);
                st.text.sql += "()";
            } else {
                st.text.sql += "current_setting(" + literal(name) + ", true)";
            }
        } else {
            put(e, last, st.text, false);
        }
        return st;
    }
    // pkg.var := expression
    if (isName(i, to)) {
        const int j = chainEnd(i, to);
        const int k = nextSig(j, to);
        if (isOp(k, to, ":=")) {
            if ((j - i + 1) / 2 < 2)
                unsupported(QStringLiteral("assignment to the local variable ") + chainName(i, j));
            st.kind = TOciStepKind::AssignVar;
            st.text.sql = "select set_config(" + literal(chainName(i, j)) + ", coalesce((";
            put(nextSig(k + 1, to), to, st.text, false);
            st.text.sql += ")::text, ''), false)";
            return st;
        }
    }
    static const char *const sqlWords[] = {"select", "insert", "update", "delete", "with", "lock",
                                           "merge", "create", "alter", "drop", "truncate", "grant",
                                           "revoke", "comment", "analyze", "set", "reset", "notify",
                                           "values", "do", "refresh", "listen", "unlisten"};
    for (const char *c : sqlWords) {
        if (w == c) {
            return sqlStep(i, to, false);
        }
    }
    if (w == "call")
        return callStep(from, to, true);
    if (isName(i, to))
        return callStep(from, to, false);
    unsupported(QString::fromUtf8(m_src.mid(m_tokens[i].b, m_tokens[to - 1].e - m_tokens[i].b)));
}

TOciPlan Translator::Plan()
{
    TOciPlan plan;
    const int n = int(m_tokens.size());
    int i = nextSig(0, n);
    const QByteArray w = i < n && m_tokens[i].kind == Tk::Word ? lower(i) : QByteArray();
    // Trailing semicolons of a plain statement are dropped; a block keeps its own.
    int last = n;
    auto trimEnd = [&]() {
        while (last > i && (!significant(last - 1) || isOp(last - 1, n, ";") || isOp(last - 1, n, "/")))
            --last;
    };
    if (w == "begin" || w == "declare") {
        plan.kind = TOciPlanKind::Block;
        if (w == "declare") {
            const int a = nextSig(i + 1, n), b = nextSig(a + 1, n), c = nextSig(b + 1, n);
            if (!(isWord(a, n, "pragma") && isWord(b, n, "autonomous_transaction") && isOp(c, n, ";")))
                unsupported(QStringLiteral("DECLARE with declarations"));
            plan.autonomous = true;
            i = nextSig(c + 1, n);
            if (!isWord(i, n, "begin"))
                unsupported(QStringLiteral("DECLARE without BEGIN"));
        }
        // Statements up to the END that closes the block.
        int start = i + 1;
        int depth = 0;
        bool ended = false;
        for (int k = start; k <= n; ++k) {
            if (k < n && isOp(k, n, "("))
                ++depth;
            else if (k < n && isOp(k, n, ")"))
                --depth;
            const bool sep = k == n || (depth == 0 && isOp(k, n, ";"));
            if (!sep)
                continue;
            const int s = nextSig(start, k);
            if (isWord(s, k, "end")) {
                const int after = nextSig(s + 1, k);
                if (after < k && !(isName(after, k) && nextSig(after + 1, k) >= k))
                    unsupported(QStringLiteral("END"));
                // Only separators may follow.
                for (int q = k; q < n; ++q)
                    if (significant(q) && !isOp(q, n, ";") && !isOp(q, n, "/"))
                        unsupported(QString::fromUtf8(m_src.mid(m_tokens[q].b)));
                ended = true;
                break;
            }
            if (k == n)
                break;
            TOciStep st = classify(start, k);
            plan.steps.push_back(std::move(st));
            start = k + 1;
        }
        if (!ended)
            unsupported(QStringLiteral("a block without END"));
        return plan;
    }
    trimEnd();
    if ((w == "commit" || w == "rollback")
        && (nextSig(i + 1, last) >= last || (isWord(nextSig(i + 1, last), last, "work") && nextSig(nextSig(i + 1, last) + 1, last) >= last))) {
        plan.kind = w == "commit" ? TOciPlanKind::Commit : TOciPlanKind::Rollback;
        return plan;
    }
    if (w == "call") {
        plan.kind = TOciPlanKind::Statement;
        plan.steps.push_back(callStep(i, last, true));
        return plan;
    }
    const bool select = w == "select" || w == "with" || w == "values" || w == "table" || isOp(i, n, "(");
    plan.kind = select ? TOciPlanKind::Select : TOciPlanKind::Statement;
    bool fromDual = false;
    int depth = 0;
    for (int k = i; k < last; ++k) {
        if (isOp(k, last, "("))
            ++depth;
        else if (isOp(k, last, ")"))
            --depth;
        if (isWord(k, last, "from") && isWord(nextSig(k + 1, last), last, "dual"))
            fromDual = true;
        if (select && depth == 0 && isWord(k, last, "for")) {
            const int a = nextSig(k + 1, last);
            if (isWord(a, last, "update") || isWord(a, last, "share") || isWord(a, last, "no")
                || isWord(a, last, "key"))
                plan.locking = true;
        }
    }
    TOciStep st = sqlStep(i, last, fromDual);
    if (!st.intoBinds.isEmpty())
        plan.kind = TOciPlanKind::Statement; // a select into binds is run, not opened
    plan.steps.push_back(std::move(st));
    return plan;
}

TOciStep Translator::sqlStep(int from, int to, bool fromDual) const
{
    TOciStep st;
    st.kind = TOciStepKind::Sql;
    const int i = nextSig(from, to);
    const bool select = isWord(i, to, "select");
    const bool dml = isWord(i, to, "insert") || isWord(i, to, "update") || isWord(i, to, "delete");
    int intoAt = -1, intoEnd = -1;
    if (select || dml) {
        int depth = 0;
        bool returning = false;
        for (int k = i; k < to; ++k) {
            if (isOp(k, to, "("))
                ++depth;
            else if (isOp(k, to, ")"))
                --depth;
            if (depth != 0)
                continue;
            if (select && (isWord(k, to, "from") || isWord(k, to, "union")))
                break;
            if (dml && isWord(k, to, "returning"))
                returning = true;
            if (isWord(k, to, "into") && (select || returning)) {
                intoAt = k;
                break;
            }
        }
    }
    if (intoAt < 0) {
        put(i, to, st.text, fromDual);
        return st;
    }
    // INTO :a, :b ... up to FROM (select) or the end (returning)
    int k = nextSig(intoAt + 1, to);
    for (;;) {
        if (k >= to || m_tokens[k].kind != Tk::Bind)
            unsupported(QStringLiteral("INTO without bind variables"));
        st.intoBinds << QString::fromUtf8(text(m_tokens[k]).mid(1)).toLower();
        const int n = nextSig(k + 1, to);
        if (isOp(n, to, ",")) {
            k = nextSig(n + 1, to);
            continue;
        }
        intoEnd = n;
        break;
    }
    if (dml && intoEnd < to)
        unsupported(QStringLiteral("RETURNING INTO followed by more text"));
    st.intoExactlyOne = select;
    put(i, intoAt, st.text, fromDual);
    if (intoEnd < to) {
        st.text.sql += ' ';
        put(intoEnd, to, st.text, fromDual);
    }
    return st;
}

} // namespace

TOciPlan OciTranslate(const QString &sql, const TOciRoutineResolver &resolver)
{
    Translator t(sql, resolver);
    return t.Plan();
}

TOciSqlText OciMapBinds(const QString &sql)
{
    Translator t(sql, {});
    return t.MapOnly();
}

bool OciIsIdentifier(const QString &name, bool allowQualified)
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]{0,62}$"));
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > (allowQualified ? 2 : 1))
        return false;
    for (const QString &p : parts)
        if (!part.match(p).hasMatch())
            return false;
    return true;
}

void OciCheckIdentifier(const QString &name, bool allowQualified)
{
    if (!OciIsIdentifier(name, allowQualified))
        throw OciLayerError(QStringLiteral("Invalid identifier: \"%1\"").arg(name));
}
