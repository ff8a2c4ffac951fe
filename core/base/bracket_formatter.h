#pragma once
// Template expander in which single characters stand for values and brace groups vanish when
// their values are missing: the postal address formatter builds "{C}{, S}{, H}" style texts with it.

#include <QChar>
#include <QList>
#include <QString>

// The codes of a template and the value of each (empty = no value).
class TCodeValueParams
{
public:
    // One code per character of ACodes, in order, all values empty.
    void Init(const QString &ACodes);
    // Index of the first code equal to ACode, or -1.
    int IndexOf(QChar ACode) const;
    bool Exists(QChar ACode) const { return IndexOf(ACode) >= 0; }

    const QList<QChar> &Codes() const { return FCodes; }
    // The owner writes each value at IndexOf (code).
    QList<QString> &Values() { return FValues; }
    const QList<QString> &Values() const { return FValues; }

private:
    QList<QChar> FCodes;
    QList<QString> FValues;
};

class TBracketFormatter
{
public:
    void Init(const QString &ACodes, const QString &AFormat, QChar AEscapeChar);
    void InitParams(const QString &ACodes) { FParams.Init(ACodes); }
    void SetFormat(const QString &AFormat, QChar AEscapeChar);

    // True when ACode stands somewhere in the template as a code (not escaped), so that the
    // owner can skip computing values the template does not need.
    bool IsUses(QChar ACode) const;
    // The expanded text; the formatter is not changed.
    QString Execute() const;

    TCodeValueParams &Params() { return FParams; }
    const TCodeValueParams &Params() const { return FParams; }
    const QString &Format() const { return FFormat; }
    QChar EscapeChar() const { return FEscapeChar; }

private:
    TCodeValueParams FParams;
    QString FFormat;
    QChar FEscapeChar;
};
