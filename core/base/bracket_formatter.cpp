#include "base/bracket_formatter.h"

#include <vector>

void TCodeValueParams::Init(const QString &ACodes)
{
    FCodes.clear();
    FCodes.reserve(ACodes.size());
    for (QChar c : ACodes)
        FCodes.append(c);
    FValues = QList<QString>(FCodes.size());
}

int TCodeValueParams::IndexOf(QChar ACode) const
{
    return static_cast<int>(FCodes.indexOf(ACode));
}

void TBracketFormatter::Init(const QString &ACodes, const QString &AFormat, QChar AEscapeChar)
{
    InitParams(ACodes);
    SetFormat(AFormat, AEscapeChar);
}

void TBracketFormatter::SetFormat(const QString &AFormat, QChar AEscapeChar)
{
    FFormat = AFormat;
    FEscapeChar = AEscapeChar;
}

bool TBracketFormatter::IsUses(QChar ACode) const
{
    // Walk the template as Execute reads it, so that an escaped escape character ("\\C") does not
    // hide the code that follows it.
    const qsizetype n = FFormat.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = FFormat.at(i);
        if (c == FEscapeChar)
            ++i;
        else if (c == ACode)
            return true;
    }
    return false;
}

QString TBracketFormatter::Execute() const
{
    struct Group
    {
        QString Output;
        int Filled = 0;
    };
    // Groups are kept on an explicit stack: templates can come from settings or data, and deep
    // nesting must not exhaust the call stack.
    std::vector<Group> groups(1);
    const QChar *p = FFormat.constData();
    const qsizetype n = FFormat.size();
    const QList<QString> &values = FParams.Values();

    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        if (c == FEscapeChar) {
            // A trailing escape character has nothing to escape and yields nothing.
            if (i + 1 < n)
                groups.back().Output.append(p[i + 1]);
            i += 2;
        } else if (c == u'{') {
            groups.emplace_back();
            ++i;
        } else if (c == u'}') {
            Group g = std::move(groups.back());
            groups.pop_back();
            if (g.Filled == 0)
                g.Output.clear();
            if (groups.empty())
                return g.Output; // a stray brace ends the whole expansion
            groups.back().Output.append(g.Output);
            groups.back().Filled += g.Filled;
            ++i;
        } else if (const int idx = FParams.IndexOf(c); idx >= 0) {
            if (idx < values.size() && !values.at(idx).isEmpty()) {
                const QString &value = values.at(idx);
                groups.back().Output.append(value);
                ++groups.back().Filled;
                ++i;
                continue;
            }
            // An empty code drops its whole group: skip to the brace that closes it.
            Group &g = groups.back();
            g.Output.clear();
            g.Filled = 0;
            int depth = 0;
            qsizetype j = i + 1;
            while (j < n) {
                const QChar s = p[j];
                if (s == FEscapeChar) {
                    j += 2;
                    continue;
                }
                if (s == u'{')
                    ++depth;
                else if (s == u'}' && depth-- == 0)
                    break;
                ++j;
            }
            i = j;
        } else {
            groups.back().Output.append(c);
            ++i;
        }
    }
    // The end of the template closes every open group with its output as it stands.
    while (groups.size() > 1) {
        Group g = std::move(groups.back());
        groups.pop_back();
        groups.back().Output.append(g.Output);
        groups.back().Filled += g.Filled;
    }
    return groups.back().Output;
}
