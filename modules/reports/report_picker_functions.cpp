/*
 * Publishes the program's choice windows to report scripts as global functions. Each declaration
 * text is parsed once for the function's name and its var positions; the registered callback then
 * collects the arguments, runs the picker and writes the var arguments back when it succeeds.
 */
#include "reports/report_picker_functions.h"

#include "parameters/script_pickers.h"

#include "report/report_bindings.h"

#include <QJSValue>
#include <QRegularExpression>

namespace {

struct TPickerShape
{
    QString Name;
    QList<int> VarArgs; // positions of the var parameters, written back on OK
};

// "function Name(var A, B: string; const C: string): Boolean" gives Name and the positions of A and B.
TPickerShape ShapeOf(const QString &ADeclaration)
{
    TPickerShape out;
    // A declaration that does not match, such as one without parentheses, leaves Name empty, and
    // RegisterPickerFunctions passes over it.
    static const QRegularExpression head(QStringLiteral("^\\s*function\\s+(\\w+)\\s*\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = head.match(ADeclaration);
    if (!m.hasMatch())
        return out;
    out.Name = m.captured(1);
    int pos = 0;
    for (QString group : m.captured(2).split(u';')) {
        group = group.trimmed();
        const bool isVar = group.startsWith(QLatin1String("var "), Qt::CaseInsensitive);
        const QString names = group.section(u':', 0, 0);
        // Positions run on across groups: "var A, B: string; const C: string" counts A as 0, B as
        // 1, C as 2, so VarArgs is 0, 1.
        for (const QString &n : names.split(u',')) {
            if (n.trimmed().isEmpty())
                continue;
            if (isVar)
                out.VarArgs << pos;
            ++pos;
        }
    }
    return out;
}

QVariant ArgValue(const TrCall &C, int I, bool IsVar)
{
    // A var argument arrives as an object holding its content in "value".
    const QJSValue v = IsVar ? C.Arg(I).property(QStringLiteral("value")) : C.Arg(I);
    if (v.isUndefined() || v.isNull())
        return QVariant();
    // Whole numbers as integers, so a key is never read through a float.
    if (v.isNumber() && v.toNumber() == double(qint64(v.toNumber())))
        return QVariant(qint64(v.toNumber()));
    return v.toVariant();
}

} // namespace

void RegisterPickerFunctions()
{
    static const bool done = [] {
        TrBindingRegistry &R = TrBindingRegistry::Global();
        for (const TPickerFunctionDecl &D : PickerFunctionDeclarations()) {
            const TPickerShape shape = ShapeOf(D.Declaration);
            if (shape.Name.isEmpty())
                continue;
            const QString upper = shape.Name.toUpper();
            // shape and upper are captured by value because the callback outlives this loop.
            R.AddGlobal(shape.Name, D.Declaration, D.Category, D.Description, [shape, upper](const TrCall &C) {
                QVariantList args;
                // The picker gets three slots whatever the script passed; missing ones are invalid
                // QVariants.
                for (int i = 0; i < 3; ++i)
                    args << (C.Has(i) ? ArgValue(C, i, shape.VarArgs.contains(i)) : QVariant());
                QVariant result;
                CallPickerFunction(upper, args, result);
                // On cancel the script's variables stay untouched, and an omitted var argument is
                // passed over.
                if (result.toBool())
                    for (int i : shape.VarArgs)
                        if (C.Has(i) && C.Arg(i).isObject())
                            C.SetVar(i, ToScriptValue(C.Engine(), args.value(i)));
                return QJSValue(result.toBool());
            });
        }
        return true;
    }();
    Q_UNUSED(done);
}
