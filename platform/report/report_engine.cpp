/*
 * Turns a banded report template into finished pages. TrEngine::Prepare drives it: the script and
 * the dialogs come first, then a counting pass when the template has two, then the pass that fills
 * the caller's pages. A pass is a Run, which holds the position on the page, the data sets'
 * current rows and the range totals cover; this state must be set before a band prints, as its
 * bracketed expressions are evaluated while it is placed. A refused progress call or a cancelled
 * dialog throws TrStop, which Prepare turns into a false result after cutting off the pages of the
 * run.
 */
#include "report/report_engine.h"

#include "ground/exceptions.h"
#include "report/report_barcode.h"
#include "report/report_decimal.h"
#include "report/report_script.h"

#include "report/report_dialog.h"
#include "report/report_objects.h"

#include <QDataStream>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDate>
#include <QDir>
#include <QTemporaryFile>
#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// Stops a run from inside the band printing.
struct TrStop
{
};

// Floating-point types are left out: ToDecimal reads such a value through its text, and
// FormatValue does not apply the "n" formats to it.
bool IsNumber(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return true;
    switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The order of the checks matters. A decimal passes through without loss, and an empty or null
// value becomes the default decimal, so that a missing cell does not stop a total; text is parsed
// last.
TrDecimal ToDecimal(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return V.value<TrDecimal>();
    if (!V.isValid() || V.isNull())
        return TrDecimal();
    if (IsNumber(V))
        return TrDecimal(V.toLongLong());
    return TrDecimal::Parse(V.toString());
}

// Puts a no-break space wherever the number of digits still to come is a multiple of three.
// "1234567" has 6 left at index 1 and 3 left at index 4, which gives "1 234 567". The argument
// must be bare digits, as a sign would be counted too.
QString Group3(const QString &Digits)
{
    QString out;
    const int n = int(Digits.size());
    for (int i = 0; i < n; ++i) {
        // Without i > 0 a three-digit number would begin with a space.
        if (i > 0 && (n - i) % 3 == 0)
            out += QChar(0x00A0);
        out += Digits[i];
    }
    return out;
}

} // namespace

// Picks the form by the value's type first and by the format second; a format that does not suit
// the type is ignored. Expand prints through this, and the group and master-detail comparisons use
// it with an empty format, so a change here also changes which rows count as equal.
QString FormatValue(const QVariant &Value, const QString &Format)
{
    if (!Value.isValid() || Value.isNull())
        return QString();
    // Text is let in too, because a column may hold its numbers as strings. Text that does not
    // parse as a number is returned as it stands.
    if (Format.startsWith(QLatin1Char('n')) && (IsNumber(Value) || Value.typeId() == QMetaType::QString)) {
        TrDecimal d;
        if (Value.typeId() == QMetaType::QString && !TrDecimal::TryParse(Value.toString(), d))
            return Value.toString();
        if (Value.typeId() != QMetaType::QString)
            d = ToDecimal(Value);
        // The digits after "n" are the decimal places: "n2" gives 2, and "n" alone gives 0 because
        // an empty string converts to zero.
        QString s = d.ToFixed(Format.mid(1).toInt());
        // The sign comes off before grouping. In "-123456" it would count as a seventh character,
        // and a space would follow the minus.
        const bool negative = s.startsWith(QLatin1Char('-'));
        if (negative)
            s.remove(0, 1);
        // ToFixed writes a point, the printed form a comma: "-1234.50" is split into "1234" and
        // "50" and comes out as "-1 234,50".
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        QString whole = dot < 0 ? s : s.left(dot);
        QString out = Group3(whole);
        if (dot >= 0)
            out += QLatin1Char(',') + s.mid(dot + 1);
        return negative ? QLatin1Char('-') + out : out;
    }
    // A pattern is given as "d:" and a Qt date format, for example "d:MM.yyyy". Other formats fall
    // back to the default form.
    if (Value.typeId() == QMetaType::QDate || Value.typeId() == QMetaType::QDateTime) {
        const QString pattern = Format.startsWith(QLatin1String("d:")) ? Format.mid(2) : QString();
        if (Value.typeId() == QMetaType::QDate)
            return Value.toDate().toString(pattern.isEmpty() ? QStringLiteral("dd.MM.yyyy") : pattern);
        // A date read as a date-time (a date column of the database) shows as a date.
        const QDateTime dt = Value.toDateTime();
        // The default form drops a time of exactly midnight, so a real 00:00:00 stamp also prints
        // as a bare date unless a pattern asks for the time.
        if (pattern.isEmpty())
            return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        return dt.toString(pattern);
    }
    if (Value.metaType() == QMetaType::fromType<TrDecimal>())
        return Value.value<TrDecimal>().ToString();
    if (Value.typeId() == QMetaType::Bool)
        return Value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    return Value.toString();
}


// ---- one run of a template ----

struct TrEngine::Run
{
    TrEngine &E;
    TrPreparedPages &Pages;
    // False in the counting pass, which adds nothing to the outline and may not read a
    // forward-only set.
    bool FinalPass = true;
    // Stays 0 during the counting pass and in a single-pass report, since the count is not known
    // until the pages have been laid out once.
    int TotalPages = 0;
    int PageNo = 0;
    bool PageOpen = false;
    TrPreparedPage Current;
    // Top of the next band, measured from the top edge of the page. Place leaves it alone; its
    // callers add the band's height.
    double Y = 0;
    // Set by Print, not by the title or the page header. It keeps a break from leaving a page with
    // headings alone, and lets a band taller than the page print where it is.
    bool PageHasData = false;
    // A page break object has been printed; the next call of Print acts on it.
    bool BreakPending = false;
    // Query results opened by this pass. They belong to the Run, so the second pass of a report
    // runs its queries again.
    QHash<QString, std::shared_ptr<TrDataSet>> Open;
    QSet<QString> Opening;        // data sets whose parameters are being read
    QHash<QString, int> Row;      // current row of each open data set
    QHash<QString, int> Line;     // line number of a data band
    // Aggregate scope: the data set and rows a total runs over.
    QString AggSet;
    // Half-open range of row indexes: AggFrom 3 and AggTo 6 cover rows 3, 4 and 5.
    int AggFrom = 0, AggTo = 0;
    TrScript *Script = nullptr; // the run's script, when the template has one
    // The rows of the last master band (the report's body, the one its summary totals); -1 while
    // the template has no master band.
    int MasterRows = -1;
    // Null when an expression is evaluated outside a report run; control names are then not
    // resolved.
    const std::vector<std::shared_ptr<TrDialog>> *Dialogs = nullptr;

    Run(TrEngine &AE, TrPreparedPages &APages) : E(AE), Pages(APages) {}

    const TrTemplate &T() const { return E.m_template; }

    // ---- data ----
    QVariantMap ParamsFor(const TrDataSetDef &Def)
    {
        // A parameter written "Bills.id" takes the field from the current row of Bills and is
        // passed under the short name "id". A name without a dot is a template variable. The
        // result thus depends on the rows set at the moment of the call.
        QVariantMap p;
        for (const QString &name : Def.Params) {
            const QString n = name.trimmed();
            const qsizetype dot = n.indexOf(QLatin1Char('.'));
            if (dot > 0)
                p.insert(n.mid(dot + 1), Field(n.left(dot), n.mid(dot + 1)));
            else
                p.insert(n, T().Variable(n));
        }
        return p;
    }

    // Sets given to the engine come first, then those this pass has opened, then the template's
    // queries. Reopen skips the second step, so a detail query runs again with the parameters of
    // the new master row; a set given to the engine is returned as it is even then.
    std::shared_ptr<TrDataSet> DataSet(const QString &Name, bool Reopen = false)
    {
        if (auto it = E.m_dataSets.find(Name); it != E.m_dataSets.end())
            return *it;
        if (!Reopen)
            if (auto it = Open.find(Name); it != Open.end())
                return *it;
        for (const TrDataSetDef &d : T().DataSets)
            if (d.Name == Name && !d.Sql.isEmpty()) {
                if (!E.m_runner)
                    throw EbvxException(QStringLiteral("Набор данных \"%1\": запросы шаблона здесь не выполняются").arg(Name));
                // A parameter taken from a field of the set itself (or of a set that takes one of
                // this one) would open it again and again.
                if (Opening.contains(Name))
                    throw EbvxException(QStringLiteral("Набор данных \"%1\": его параметры ссылаются на него самого").arg(Name));
                // Reading the parameters may come back here through Field, so the name is marked
                // for just that time.
                Opening.insert(Name);
                QVariantMap params;
                try {
                    params = ParamsFor(d);
                } catch (...) {
                    // The mark must go on failure too, or a later attempt would be reported as a
                    // reference to itself.
                    Opening.remove(Name);
                    throw;
                }
                Opening.remove(Name);
                std::shared_ptr<TrDataSet> ds(E.m_runner(d, params));
                // A reopened set replaces the previous entry. Code still walking the old one holds
                // its own shared pointer, so the rows under it stay alive.
                Open.insert(Name, ds);
                return ds;
            }
        throw EbvxException(QStringLiteral("Набор данных \"%1\" не найден").arg(Name));
    }

    // The dialog pages are searched in order, so the first page that has the name wins.
    TrDialogControl *Control(const QString &Name) const
    {
        if (Dialogs)
            for (const auto &d : *Dialogs)
                if (TrDialogControl *c = d->Control(Name))
                    return c;
        return nullptr;
    }

    // A control is looked for when no given or opened data set has the name. A template query that
    // has not been opened yet therefore gives way to a control of the same name.
    QVariant Field(const QString &Set, const QString &FieldName)
    {
        // "[Edit1.Text]": what the user entered on a dialog page.
        if (!E.m_dataSets.contains(Set) && !Open.contains(Set))
            if (TrDialogControl *c = Control(Set)) {
                if (FieldName.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
                    return c->Value();
                if (FieldName.compare(QLatin1String("ItemIndex"), Qt::CaseInsensitive) == 0)
                    return qint64(c->ItemIndex);
                throw EbvxException(QStringLiteral("Элемент диалога \"%1\": нет свойства \"%2\"").arg(Set, FieldName));
            }
        // The set is opened on first use. One that no band has walked has no entry in Row and
        // gives its row 0, so a heading can read from a one-row query.
        std::shared_ptr<TrDataSet> ds = DataSet(Set);
        if (!ds->Fields().contains(FieldName))
            throw EbvxException(QStringLiteral("Поле \"%1.%2\" не найдено").arg(Set, FieldName));
        return ds->Value(Row.value(Set, 0), FieldName);
    }

    // ---- expressions ----
    struct Parser
    {
        // Recursive descent over the text: Expr handles sums, Term products, Factor single
        // operands, and values are computed while parsing. The parser keeps a reference to the
        // text, so the text must outlive it.
        Run &R;
        const QString &S;
        qsizetype P = 0;
        bool Skip = false; // parse without evaluating (the other operand of a total)

        [[noreturn]] void Fail(const QString &What) const
        {
            throw EbvxException(QStringLiteral("Ошибка в выражении \"%1\": %2").arg(S, What));
        }
        void Ws()
        {
            while (P < S.size() && S[P].isSpace())
                ++P;
        }
        // Leading blanks are skipped even when the character does not match, so P may move
        // although the result is false.
        bool Eat(QChar C)
        {
            Ws();
            if (P < S.size() && S[P] == C) {
                ++P;
                return true;
            }
            return false;
        }
        // Returns an empty string when no letter, digit or underscore stands at P, which callers
        // report as an error. Letters of any alphabet count, so Cyrillic names work.
        QString Ident()
        {
            Ws();
            const qsizetype b = P;
            while (P < S.size() && (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_')))
                ++P;
            return S.mid(b, P - b);
        }

        // Lowest precedence, joined from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
        QVariant Expr()
        {
            QVariant v = Term();
            for (;;) {
                if (Eat(QLatin1Char('+'))) {
                    const QVariant b = Term();
                    v = Add(v, b, false);
                } else if (Eat(QLatin1Char('-'))) {
                    const QVariant b = Term();
                    v = Add(v, b, true);
                } else {
                    return v;
                }
            }
        }
        // Plus joins as text as soon as one side is a string, so 1 + '2' is "12". Minus converts
        // both sides to decimals, so '5' - 2 is 3. An empty value adds nothing to a text and
        // counts as zero in arithmetic.
        QVariant Add(const QVariant &A, const QVariant &B, bool Minus)
        {
            if (Skip)
                return QVariant();
            if (!Minus && (A.typeId() == QMetaType::QString || B.typeId() == QMetaType::QString))
                return FormatValue(A, QString()) + FormatValue(B, QString());
            const TrDecimal a = ToDecimal(A), b = ToDecimal(B);
            return QVariant::fromValue(Minus ? a - b : a + b);
        }
        // Binds tighter than Expr: in 2 + 3 * 4 the product is finished before Expr adds it. Both
        // operands are converted to decimals, even when they are strings.
        QVariant Term()
        {
            QVariant v = Factor();
            for (;;) {
                const bool mul = Eat(QLatin1Char('*'));
                if (!mul && !Eat(QLatin1Char('/')))
                    return v;
                const QVariant b = Factor();
                // The operand has been consumed, which is what a skipped parse needs; its empty
                // value must not reach the arithmetic.
                if (Skip)
                    continue;
                const TrDecimal a = ToDecimal(v), d = ToDecimal(b);
                v = QVariant::fromValue(mul ? a * d : a / d);
            }
        }
        // Reads one operand, with P left just behind it. The first character decides the form, and
        // names come last because letters and digits share Ident, which would otherwise take a
        // number as a name.
        QVariant Factor()
        {
            Ws();
            if (P >= S.size())
                Fail(QStringLiteral("неожиданный конец"));
            const QChar c = S[P];
            if (c == QLatin1Char('(')) {
                ++P;
                QVariant v = Expr();
                if (!Eat(QLatin1Char(')')))
                    Fail(QStringLiteral("нет \")\""));
                return v;
            }
            // The minus applies to the next factor alone, so -2 * 3 is read as (-2) * 3. Repeated
            // signs work by recursion.
            if (c == QLatin1Char('-')) {
                ++P;
                const QVariant v = Factor();
                return Skip ? QVariant() : QVariant::fromValue(-ToDecimal(v));
            }
            if (c == QLatin1Char('\'')) {
                // A string literal of the template itself; '' is one apostrophe.
                QString out;
                ++P;
                for (;;) {
                    if (P >= S.size())
                        Fail(QStringLiteral("незакрытая строка"));
                    if (S[P] == QLatin1Char('\'')) {
                        if (P + 1 < S.size() && S[P + 1] == QLatin1Char('\'')) {
                            out += QLatin1Char('\'');
                            P += 2;
                            continue;
                        }
                        ++P;
                        return out;
                    }
                    out += S[P++];
                }
            }
            // A number without a point stays a 64-bit integer, and one with a point becomes a
            // decimal, so 0.1 does not pass through binary floating point.
            if (c.isDigit()) {
                const qsizetype b = P;
                while (P < S.size() && (S[P].isDigit() || S[P] == QLatin1Char('.')))
                    ++P;
                const QString num = S.mid(b, P - b);
                if (!num.contains(QLatin1Char('.')))
                    return num.toLongLong();
                return QVariant::fromValue(TrDecimal::Parse(num));
            }
            // What follows the name settles its meaning: "(" makes it a function, "." a field of a
            // data set or dialog control, anything else a variable.
            const QString id = Ident();
            if (id.isEmpty())
                Fail(QStringLiteral("неожиданный символ \"%1\"").arg(c));
            if (Eat(QLatin1Char('(')))
                return Call(id);
            Ws();
            if (P < S.size() && S[P] == QLatin1Char('.')) {
                ++P;
                const QString field = Ident();
                if (field.isEmpty())
                    Fail(QStringLiteral("нет имени поля"));
                // In a skipped parse the field must not be read: that could open a query or fail
                // before the row of the total is set.
                return Skip ? QVariant() : R.Field(id, field);
            }
            return Skip ? QVariant() : R.Name(id);
        }
        // Called with P just behind the opening bracket. Function names are case-insensitive, and
        // arguments are parsed before the name is checked.
        QVariant Call(const QString &F)
        {
            const QString f = F.toUpper();
            if (f == QLatin1String("SUM") || f == QLatin1String("COUNT")) {
                // Start of the argument's text, which SUM cuts out and evaluates once for each
                // row.
                const qsizetype start = P;
                if (f == QLatin1String("COUNT")) {
                    if (!Eat(QLatin1Char(')')))
                        Fail(QStringLiteral("COUNT без аргументов"));
                    // COUNT is the length of the range, with no rows read: from 2 to 5 it is 3.
                    // This also makes it usable after a forward-only set.
                    return qint64(R.AggTo - R.AggFrom);
                }
                // Parse once to find the end, then evaluate per row of the scope.
                const bool skip = Skip;
                Skip = true;
                Expr();
                // Put back to the earlier value rather than to false, because this SUM may itself
                // stand inside the skipped argument of another.
                Skip = skip;
                const qsizetype end = P;
                if (!Eat(QLatin1Char(')')))
                    Fail(QStringLiteral("нет \")\""));
                if (Skip)
                    return QVariant();
                if (R.AggSet.isEmpty())
                    Fail(QStringLiteral("итог вне бэнда итогов"));
                // The cursor has passed these rows, so they cannot be visited again.
                if (R.ForwardSets.contains(R.AggSet))
                    R.ForwardRefused(R.AggSet, QStringLiteral("итоги по нему считает сценарий"));
                // For SUM(Bills.amount * 2) this is "Bills.amount * 2", without the brackets.
                const QString inner = S.mid(start, end - start);
                TrDecimal sum;
                // Totals move the set's current row. It is put back afterwards, so that a field
                // next to the total in the same text still reads the row the band stands on.
                const int keep = R.Row.value(R.AggSet);
                for (int i = R.AggFrom; i < R.AggTo; ++i) {
                    R.Row[R.AggSet] = i;
                    // Each pass parses the argument anew with Row pointing at row i. An empty
                    // field counts as zero, and an empty range gives the default decimal.
                    sum = sum + ToDecimal(R.Eval(inner));
                }
                R.Row[R.AggSet] = keep;
                return QVariant::fromValue(sum);
            }
            QVariantList args;
            if (!Eat(QLatin1Char(')'))) {
                do
                    args << Expr();
                while (Eat(QLatin1Char(',')));
                if (!Eat(QLatin1Char(')')))
                    Fail(QStringLiteral("нет \")\""));
            }
            // The arguments had to be parsed to find the closing bracket, but they hold no usable
            // values in a skipped parse.
            if (Skip)
                return QVariant();
            // The argument count is part of each test, so a known function with the wrong number
            // of arguments ends in the "unknown function" error below.
            if (f == QLatin1String("FORMAT") && args.size() == 2)
                return FormatValue(args[0], args[1].toString());
            if (f == QLatin1String("UPPER") && args.size() == 1)
                return FormatValue(args[0], QString()).toUpper();
            if (f == QLatin1String("TRIM") && args.size() == 1)
                return FormatValue(args[0], QString()).trimmed();
            // Emptiness is judged by the printed text: null and '' are empty, 0 is not. The value
            // itself is returned rather than that text, so it keeps its type and can still take a
            // number or date format. Both arguments are evaluated in either case.
            if (f == QLatin1String("IFEMPTY") && args.size() == 2) {
                const QString a = FormatValue(args[0], QString());
                return a.isEmpty() ? args[1] : args[0];
            }
            Fail(QStringLiteral("неизвестная функция \"%1\"").arg(F));
        }
    };

    // Template variables come first, so one named Page or Date hides the built-in value. The
    // built-in names ignore case.
    QVariant Name(const QString &N)
    {
        if (T().HasVariable(N))
            return T().Variable(N);
        if (N.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            return qint64(PageNo);
        if (N.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
            return qint64(TotalPages);
        if (N.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return QDate::currentDate();
        if (N.compare(QLatin1String("Now"), Qt::CaseInsensitive) == 0)
            return QDateTime::currentDateTime();
        // Counters are kept under the names of data bands, so in a header, footer or child band
        // this gives 0.
        if (N.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            return qint64(Line.value(CurrentBand, 0));
        throw EbvxException(QStringLiteral("Неизвестная переменная \"%1\"").arg(N));
    }

    // Reads the current rows and aggregate range of this Run, so the same text gives another value
    // once a band moves on.
    QVariant Eval(const QString &Expression)
    {
        Parser p{*this, Expression};
        QVariant v = p.Expr();
        p.Ws();
        // The whole text must be used up: in "2 3" the parser stops after 2 and the remaining "3"
        // is an error. Trailing blanks are allowed.
        if (p.P != Expression.size())
            p.Fail(QStringLiteral("лишний текст \"%1\"").arg(Expression.mid(p.P)));
        return v;
    }

    // "Итого: [SUM(Bills.amount)]": each [..] evaluated; "[[" is a bracket. A text that is one
    // expression alone takes the object's display format.
    QString Expand(const QString &Text, const QString &Format)
    {
        QString out;
        qsizetype i = 0;
        int parts = 0;
        QVariant single;
        bool literal = false;
        while (i < Text.size()) {
            const QChar c = Text[i];
            if (c == QLatin1Char('[') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('[')) {
                out += c;
                literal = true;
                i += 2;
                continue;
            }
            if (c != QLatin1Char('[')) {
                out += c;
                literal = true;
                ++i;
                continue;
            }
            // Find the closing bracket outside string literals.
            qsizetype j = i + 1;
            // A "]" inside quotes belongs to the expression. A doubled apostrophe flips the flag
            // twice and so leaves it as it was.
            bool quote = false;
            for (; j < Text.size(); ++j) {
                if (Text[j] == QLatin1Char('\''))
                    quote = !quote;
                else if (!quote && Text[j] == QLatin1Char(']'))
                    break;
            }
            if (j >= Text.size())
                throw EbvxException(QStringLiteral("Ошибка в тексте \"%1\": нет \"]\"").arg(Text));
            const QVariant v = Eval(Text.mid(i + 1, j - i - 1));
            single = v;
            ++parts;
            out += FormatValue(v, Format);
            i = j + 1;
        }
        if (parts == 1 && !literal)
            return FormatValue(single, Format);
        return out;
    }

    // ---- pages and bands ----
    QString CurrentBand;
    int GroupLevel = 0; // nesting of the group header being printed

    // Gives the first band of the kind in template order, or null. A second band of the same kind
    // is not seen through this.
    const TrBand *BandOf(TrBandKind Kind) const
    {
        for (const TrBand &b : T().Bands)
            if (b.Kind == Kind)
                return &b;
        return nullptr;
    }
    // Lowest edge a band may reach. With a page height of 297, a bottom margin of 10 and a footer
    // of 15 it is 272.
    double Bottom() const
    {
        const TrBand *f = BandOf(TrBandKind::PageFooter);
        return T().PageHeight - T().MarginBottom - (f ? f->Height : 0);
    }

    // Its bands go through Place and not through Print, so they cannot start another page from
    // within this one and do not count as data.
    void StartPage()
    {
        Current = TrPreparedPage();
        Current.Width = T().PageWidth;
        Current.Height = T().PageHeight;
        // Raised before the title and header are placed, because their texts may show the page
        // number.
        ++PageNo;
        PageOpen = true;
        PageHasData = false;
        Y = T().MarginTop;
        // The report title opens the first page, above its page header.
        if (const TrBand *t = BandOf(TrBandKind::ReportTitle); t && PageNo == 1)
            Place(*t, Y), Y += t->Height;
        if (const TrBand *h = BandOf(TrBandKind::PageHeader))
            Place(*h, Y), Y += h->Height;
    }

    // The footer stands at a fixed height above the bottom margin, wherever the last band ended. A
    // call without an open page does nothing.
    void EndPage()
    {
        if (!PageOpen)
            return;
        if (const TrBand *f = BandOf(TrBandKind::PageFooter))
            Place(*f, T().PageHeight - T().MarginBottom - f->Height);
        // Current is moved from here on; StartPage gives it a new value before more objects are
        // added.
        Pages.Append(std::move(Current));
        PageOpen = false;
        // A false answer stops the run. The page has been appended by then, and Prepare cuts it
        // off with the others.
        if (E.OnProgress && !E.OnProgress(FinalPass ? (T().DoublePass ? TrProgressType::Numbering : TrProgressType::Running)
                                                    : TrProgressType::Running,
                                          PageNo))
            throw TrStop();
    }

    void NewPage()
    {
        EndPage();
        StartPage();
    }

    // Adds a band's objects to the current page at Top, whatever room is left; checking the room
    // is Print's part. The script's handler for the band runs first, then the objects follow in
    // template order.
    void Place(const TrBand &B, double Top)
    {
        // The Line variable finds its counter by this name, so it is set before the handler and
        // the texts run, and restored at the end.
        const QString keep = CurrentBand;
        CurrentBand = B.Name;
        if (Script)
            Script->BeforePrint(B.Name);
        for (const TrObject &o : B.Objects) {
            // A page break has nothing to draw; Print looks for it once the band is placed.
            if (o.Kind == TrObjectKind::PageBreak)
                continue;
            TrPreparedObject p;
            p.Kind = o.Kind;
            p.Name = o.Name;
            // Template coordinates count from the corner of the band, page coordinates from the
            // corner of the sheet.
            p.Rect = o.Rect.translated(T().MarginLeft, Top);
            p.FontFamily = o.FontFamily;
            p.FontSize = o.FontSize;
            p.Bold = o.Bold;
            p.Align = o.Align;
            p.Frame = o.Frame;
            p.LineWidth = o.LineWidth;
            if (o.Kind == TrObjectKind::Text) {
                // The handler gets the address of the expanded text and may rewrite it. That
                // affects this printed object alone: the next row expands the template's text
                // again.
                p.Text = Expand(o.Text, o.Format);
                if (Script)
                    Script->BeforePrint(o.Name, &p.Text);
            } else if (o.Kind == TrObjectKind::Picture || o.Kind == TrObjectKind::Chart || o.Kind == TrObjectKind::Barcode) {
                // The script may load the picture, add points or set the bar code before the object prints.
                if (Script)
                    Script->BeforePrint(o.Name);
            }
            // Read after the handler: it works on the run's copy of the object.
            const TrObject &now = ObjectNow(B, o);
            p.Picture = now.Picture;
            // The field's bytes take the place of the object's own picture. A value that is not a
            // byte array, null included, leaves the picture empty.
            if (o.Kind == TrObjectKind::Picture && !now.DataField.isEmpty()) {
                const qsizetype dot = now.DataField.indexOf(QLatin1Char('.'));
                if (dot <= 0)
                    throw EbvxException(QStringLiteral("Рисунок \"%1\": поле \"%2\" не вида набор.поле").arg(o.Name, now.DataField));
                const QVariant v = Field(now.DataField.left(dot), now.DataField.mid(dot + 1));
                p.Picture = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
            }
            // The points are stored with the page as text, so a prepared page no longer depends on
            // the data set.
            if (o.Kind == TrObjectKind::Chart)
                p.Text = ChartToText(ChartPoints(o.Name, now.Series));
            if (o.Kind == TrObjectKind::Barcode) {
                // Expanded with an empty format, so a display format such as digit grouping does
                // not get into the encoded data.
                const QString data = Expand(now.Text, QString());
                // A text the symbology cannot take stops the run here, with the object named,
                // rather than printing an empty box.
                try {
                    // Called for its exception; the result is dropped, and the page keeps the
                    // symbology and the data instead.
                    EncodeBarcode(now.Symbology, data, now.ShowText);
                } catch (const EbvxException &e) {
                    throw EbvxException(QStringLiteral("Объект \"%1\": %2").arg(o.Name, e.Message()));
                }
                p.Text = BarcodeToText(now.Symbology, now.ShowText, data);
            }
            Current.Objects.append(std::move(p));
        }
        CurrentBand = keep;
    }

    // The object as the script left it (the template's bands are the run's own copy).
    const TrObject &ObjectNow(const TrBand &B, const TrObject &O)
    {
        // Only a script changes objects during a run.
        if (!Script || O.Name.isEmpty())
            return O;
        // Searched by name, because the reference held by the caller may point to the band list as
        // it was before the script's change: QList copies its contents when a shared list is
        // written to.
        for (const TrBand &b : T().Bands)
            if (b.Name == B.Name)
                for (const TrObject &o : b.Objects)
                    if (o.Name == O.Name)
                        return o;
        return O;
    }

    // A chart's series with the points of their data sets' rows after those the script added.
    QList<TrChartSeries> ChartPoints(const QString &Chart, QList<TrChartSeries> Series)
    {
        // Series is a copy, so points read from rows do not pile up in the template when the chart
        // prints again.
        for (TrChartSeries &s : Series) {
            if (s.Kind < int(TrSeriesKind::Line) || s.Kind > int(TrSeriesKind::Pie))
                throw EbvxException(QStringLiteral("Диаграмма \"%1\": такой вид серии (%2) не строится; доступны линии, области, "
                                                   "точки, столбцы и круговая").arg(Chart).arg(s.Kind));
            // Such a series keeps just the points it came with.
            if (s.DataSet.isEmpty())
                continue;
            std::shared_ptr<TrDataSet> ds = DataSet(s.DataSet);
            if (!s.YField.isEmpty() && !ds->Fields().contains(s.YField))
                throw EbvxException(QStringLiteral("Поле \"%1.%2\" не найдено").arg(s.DataSet, s.YField));
            for (int r = 0; r < ds->RowCount(); ++r) {
                TrChartPoint p;
                // Positions continue after the existing points: with two of them, the first row
                // gets X = 2.
                p.X = s.Points.size();
                p.Label = s.XField.isEmpty() ? QString() : FormatValue(ds->Value(r, s.XField), QString());
                const QVariant y = s.YField.isEmpty() ? QVariant() : ds->Value(r, s.YField);
                // A missing value is marked as null and not just stored as zero, so that it stays
                // distinct from a real 0. Without a Y field the rows all give null points.
                p.Null = !y.isValid() || y.isNull();
                p.Y = p.Null ? 0 : ToDecimal(y).ToString().toDouble();
                s.Points.append(p);
            }
        }
        return Series;
    }

    // Puts a band on the page, moving to a new page first if needed, then its outline entry and
    // its child band. It may change Current, Y and PageNo, so callers must not keep positions
    // across a call.
    void Print(const TrBand &B)
    {
        // A page break takes effect before the next band, so that none ends the report on an
        // empty page.
        if ((B.StartNewPage || BreakPending) && PageHasData)
            NewPage();
        // Cleared even when no new page was started: a break on a page without data is dropped.
        BreakPending = false;
        // The small allowance absorbs rounding in the sum of heights, so a band that fits exactly
        // does not move to the next page.
        if (Y + B.Height > Bottom() + 1e-6 && PageHasData)
            NewPage();
        // Taken after a possible page change; the objects from this index on belong to this band.
        const qsizetype placed = Current.Objects.size();
        Place(B, Y);
        Y += B.Height;
        PageHasData = true;
        // A group's heading goes to the outline: the first text its header prints.
        if (B.Kind == TrBandKind::GroupHeader && FinalPass)
            for (qsizetype i = placed; i < Current.Objects.size(); ++i)
                if (Current.Objects[i].Kind == TrObjectKind::Text && !Current.Objects[i].Text.trimmed().isEmpty()) {
                    // The open page is not yet in Pages, so the count equals its zero-based index:
                    // with 3 pages finished, the entry points to index 3. Pages kept from before
                    // an appending run are included.
                    Pages.AddOutline(Current.Objects[i].Text.trimmed(), Pages.Count(), GroupLevel);
                    break;
                }
        const bool breakAfter = std::any_of(B.Objects.begin(), B.Objects.end(),
                                            [](const TrObject &o) { return o.Kind == TrObjectKind::PageBreak; });
        // The child goes through Print as well, so it may move to the next page by itself and may
        // have a child of its own.
        if (!B.Child.isEmpty())
            if (const TrBand *c = T().FindBand(B.Child))
                Print(*c);
        // Set after the child has printed, so the break falls behind both bands and does not part
        // them.
        if (breakAfter)
            BreakPending = true;
    }

    // The rows of a detail that belong to the master's current row.
    QList<int> DetailRows(const TrBand &D, const std::shared_ptr<TrDataSet> &Ds, const TrBand &M)
    {
        // A link reads "detail field=master field". Without one, every row of the set belongs to
        // the master row, which suits a query already narrowed by its parameters.
        QList<int> rows;
        QString detailField, masterField;
        if (!D.Link.isEmpty()) {
            const QStringList parts = D.Link.split(QLatin1Char('='));
            if (parts.size() != 2)
                throw EbvxException(QStringLiteral("Бэнд \"%1\": связь \"%2\" не вида поле=поле").arg(D.Name, D.Link));
            detailField = parts[0].trimmed();
            masterField = parts[1].trimmed();
        }
        // Read once, before the loop: the master's row does not change while the detail rows are
        // compared.
        const QVariant key = masterField.isEmpty() ? QVariant() : Field(M.DataSet, masterField);
        for (int i = 0; i < Ds->RowCount(); ++i)
            if (masterField.isEmpty() || FormatValue(Ds->Value(i, detailField), QString()) == FormatValue(key, QString()))
                rows << i;
        return rows;
    }

    // Prints a data band for the given row indexes, with group headers, footers and details.
    // Headers run from the outermost group inwards, and Footers must follow the same order, with
    // null where a group has none. Details are printed by recursion, which also covers details of
    // details.
    void RunData(const TrBand &M, const QList<int> &Rows, const std::shared_ptr<TrDataSet> &Ds,
                 const QList<const TrBand *> &Headers, const QList<const TrBand *> &Footers)
    {
        QList<QString> groupValue(Headers.size());
        // These are positions in Rows, not row numbers of the data set; closeGroups translates
        // them.
        QList<int> groupStart(Headers.size(), 0);
        bool first = true;
        // Numbering starts afresh with each call, so detail lines begin at 1 under each master
        // row.
        Line[M.Name] = 0;
        auto closeGroups = [&](qsizetype From, int EndIndex) {
            // Inner groups close before outer ones. EndIndex is one past the last position of the
            // group.
            for (qsizetype g = Headers.size() - 1; g >= From; --g)
                if (g < Footers.size() && Footers[g]) {
                    AggSet = M.DataSet;
                    // With rows 0 to 9, a group started at position 3 and EndIndex 6, the range is
                    // 3 to 6 and covers rows 3, 4 and 5.
                    AggFrom = Rows.value(groupStart[g]);
                    AggTo = Rows.value(EndIndex - 1) + 1;
                    // The loop already stands on the first row of the next group; a field in the
                    // footer must read the last row of the group being closed.
                    Row[M.DataSet] = Rows.value(EndIndex - 1);
                    Print(*Footers[g]);
                    // Outside a footer or the summary a SUM is refused, and the empty name is what
                    // tells it so.
                    AggSet.clear();
                }
        };
        for (int k = 0; k < Rows.size(); ++k) {
            Row[M.DataSet] = Rows[k];
            for (qsizetype g = 0; g < Headers.size(); ++g) {
                const QString v = FormatValue(Eval(Headers[g]->Condition), QString());
                if (first || v != groupValue[g]) {
                    if (!first) {
                        // closeGroups moves the current row back, while the new headers below need
                        // the row that opened the group.
                        const int keep = Row[M.DataSet];
                        closeGroups(g, k);
                        Row[M.DataSet] = keep;
                    }
                    // A change in an outer group restarts the inner ones too, even if their values
                    // are the same: a new customer begins a new month group although the month has
                    // not changed.
                    for (qsizetype h = g; h < Headers.size(); ++h) {
                        groupValue[h] = FormatValue(Eval(Headers[h]->Condition), QString());
                        groupStart[h] = k;
                        GroupLevel = int(h);
                        Print(*Headers[h]);
                    }
                    // The loop above has dealt with the remaining inner groups.
                    break;
                }
            }
            first = false;
            Line[M.Name] = k + 1;
            Print(M);
            for (const TrBand &d : T().Bands)
                if (d.Kind == TrBandKind::DetailData && d.Master == M.Name) {
                    // Reopened for each master row, since the parameters may come from that row.
                    std::shared_ptr<TrDataSet> dds = DataSet(d.DataSet, true);
                    RunData(d, DetailRows(d, dds, M), dds, {}, {});
                }
        }
        // The last groups have no following row to close them. With no rows, neither headers nor
        // footers are printed.
        if (!Rows.isEmpty())
            closeGroups(0, int(Rows.size()));
    }

    // Forward-only sets that have been read to the end; a SUM over one of them is refused.
    QSet<QString> ForwardSets;

    [[noreturn]] void ForwardRefused(const QString &Set, const QString &What)
    {
        throw EbvxException(QStringLiteral("Однопроходной набор данных \"%1\" читается один раз: %2").arg(Set, What));
    }

    // A master band over a forward-only set: row after row as the cursor gives them; group
    // headers compare with the row before, and only the current row is ever held.
    int RunForward(const TrBand &M, const std::shared_ptr<TrDataSet> &Ds, const QList<const TrBand *> &Headers,
                   const QList<const TrBand *> &Footers)
    {
        // A second pass would need the rows again, and the cursor gives them once.
        if (!FinalPass || T().DoublePass)
            ForwardRefused(M.DataSet, QStringLiteral("отчёт в два прохода его не строит"));
        // A footer usually totals its group, whose rows are gone by the time it would print.
        if (std::any_of(Footers.begin(), Footers.end(), [](const TrBand *F) { return F != nullptr; }))
            ForwardRefused(M.DataSet, QStringLiteral("подвалы групп не строятся"));
        QList<QString> groupValue(Headers.size());
        Line[M.Name] = 0;
        int k = 0;
        for (; Ds->HasRow(); ++k) {
            // The row number still counts up although the set holds a single row, so Field asks
            // for the row the cursor stands on.
            Row[M.DataSet] = k;
            for (qsizetype g = 0; g < Headers.size(); ++g) {
                const QString v = FormatValue(Eval(Headers[g]->Condition), QString());
                if (k == 0 || v != groupValue[g]) {
                    for (qsizetype h = g; h < Headers.size(); ++h) {
                        groupValue[h] = FormatValue(Eval(Headers[h]->Condition), QString());
                        GroupLevel = int(h);
                        Print(*Headers[h]);
                    }
                    break;
                }
            }
            Line[M.Name] = k + 1;
            Print(M);
            for (const TrBand &d : T().Bands)
                if (d.Kind == TrBandKind::DetailData && d.Master == M.Name) {
                    std::shared_ptr<TrDataSet> dds = DataSet(d.DataSet, true);
                    // Detail rows are collected by index before printing, and that needs a set
                    // that can be read more than once.
                    if (dds->ForwardOnly())
                        ForwardRefused(d.DataSet, QStringLiteral("он не может быть детальным"));
                    RunData(d, DetailRows(d, dds, M), dds, {}, {});
                }
            // The cursor moves on after the details, as their links and parameters read the
            // master's current row.
            if (!Ds->FetchNext()) {
                // Leaving by break skips the loop's own increment, so the printed row is counted
                // here: after the third and last row k goes from 2 to 3. An empty set returns 0.
                ++k;
                break;
            }
        }
        return k;
    }

    void Execute()
    {
        PageNo = 0;
        // A page is opened before data is looked at, so a report without rows still has one page
        // with its title, header and footer.
        StartPage();
        QString lastSet;
        int lastCount = 0;
        // Group headers before a master and group footers after it belong to it.
        const QList<TrBand> &bands = T().Bands;
        for (qsizetype i = 0; i < bands.size(); ++i) {
            // Details are printed from within their master's rows, and the other kinds are picked
            // up by position or by BandOf.
            if (bands[i].Kind != TrBandKind::MasterData)
                continue;
            const TrBand &m = bands[i];
            QList<const TrBand *> headers, footers;
            // Walking upwards meets the innermost header first; prepending restores the order from
            // outermost to innermost. A band of another kind ends the run of headers.
            for (qsizetype j = i - 1; j >= 0 && bands[j].Kind == TrBandKind::GroupHeader; --j)
                headers.prepend(&bands[j]);
            for (qsizetype j = i + 1; j < bands.size() && (bands[j].Kind == TrBandKind::GroupFooter ||
                                                           bands[j].Kind == TrBandKind::DetailData ||
                                                           bands[j].Kind == TrBandKind::Child); ++j)
                if (bands[j].Kind == TrBandKind::GroupFooter)
                    footers.prepend(&bands[j]); // the innermost footer comes first in the list
            // Footers pair with headers from the outside in.
            QList<const TrBand *> paired(headers.size(), nullptr);
            // For bands H1, H2, master, F2, F1 the lists are H1, H2 and F1, F2, so equal positions
            // belong together. A single footer below two headers goes to the outer group.
            for (qsizetype g = 0; g < headers.size() && g < footers.size(); ++g)
                paired[g] = footers[g];
            if (m.DataSet.isEmpty())
                throw EbvxException(QStringLiteral("Бэнд \"%1\" без набора данных").arg(m.Name));
            std::shared_ptr<TrDataSet> ds = DataSet(m.DataSet);
            if (ds->ForwardOnly()) {
                // The range for the summary needs the number of rows, which is known once the
                // cursor has reached its end.
                lastCount = RunForward(m, ds, headers, paired);
                MasterRows = lastCount;
                lastSet = m.DataSet;
                ForwardSets.insert(m.DataSet);
                continue;
            }
            QList<int> rows;
            for (int r = 0; r < ds->RowCount(); ++r)
                rows << r;
            RunData(m, rows, ds, headers, paired);
            lastSet = m.DataSet;
            lastCount = ds->RowCount();
            MasterRows = lastCount;
        }
        if (const TrBand *s = BandOf(TrBandKind::ReportSummary)) {
            // The summary covers all rows of the last master band. Without a master band the set's
            // name is empty, and a SUM in the summary is refused.
            AggSet = lastSet;
            AggFrom = 0;
            AggTo = lastCount;
            Print(*s);
            AggSet.clear();
        }
        EndPage();
    }
};

TrEngine::TrEngine(TrTemplate Template) : m_template(std::move(Template)) {}

TrEngine::~TrEngine() = default;

void TrEngine::AddDataSet(std::shared_ptr<TrDataSet> DataSet)
{
    // Read before the pointer is handed over, and the argument must not be null. A set of the same
    // name is replaced, and the name also takes precedence over a query in the template.
    const QString name = DataSet->Name();
    m_dataSets.insert(name, std::move(DataSet));
}

// Returns true when the report is complete and false when it was stopped. Other exceptions go on
// to the caller. In both failing cases Pages is cut back to what it held when the run began, which
// is nothing unless Append is set.
bool TrEngine::Prepare(TrPreparedPages &Pages, bool Append)
{
    m_terminated = false;
    m_lastMasterRows = -1;
    if (!Append)
        Pages.Clear();
    // Pages below this index come from earlier runs. It marks where a failed run is cut off and
    // which pages a script's export starts from.
    const int base = Pages.Count();
    // What the script does to the objects (a loaded picture, a chart's points) lasts for the run.
    const QList<TrBand> keepBands = m_template.Bands;
    struct Restore
    {
        TrTemplate &T;
        const QList<TrBand> &B;
        // Runs on return, on a stop and on an error alike. The bands alone are put back, so a
        // variable set by the script keeps its new value after the run.
        ~Restore() { T.Bands = B; }
    } restore{m_template, keepBands};
    try {
        // One script engine for the whole run, both passes; the current pass answers its fields.
        Run *current = nullptr;
        std::unique_ptr<TrScript> script;
        // Declared after the script: the dialogs hold the script's values and go first.
        std::vector<std::shared_ptr<TrDialog>> dialogs;
        // Built anew for each run, so what was entered last time does not carry over.
        for (const TrDialogPage &d : m_template.Dialogs)
            dialogs.push_back(std::make_shared<TrDialog>(d));
        if (!m_template.Script.trimmed().isEmpty()) {
            TrScriptHost host;
            host.HasVariable = [this](const QString &N) { return m_template.HasVariable(N); };
            host.Variable = [this](const QString &N) { return m_template.Variable(N); };
            host.SetVariable = [this](const QString &N, const QVariant &V) { m_template.SetVariable(N, V); };
            // The lambda holds a reference to the pointer and so follows the pass in progress.
            // While the dialogs are open and after the pages are done it is null, and reading a
            // field is refused.
            host.Field = [&current](const QString &Set, const QString &F) {
                if (!current)
                    throw EbvxException(QStringLiteral("Поля читаются только при печати бэндов"));
                return current->Field(Set, F);
            };
            host.Equip = [this, &dialogs](TrScriptBindings &B) {
                // The run's own objects are published before the caller's hook gets the bindings.
                PublishRunObjects(B, m_template, dialogs);
                if (OnEquipScript)
                    OnEquipScript(B);
            };
            host.Export = [this, &Pages, base](const TrScriptExportFilter &F, const QString &Path) {
                return ExportFromScript(Pages, base, F, Path);
            };
            script = std::make_unique<TrScript>(m_template.Name, m_template.Script, std::move(host), m_scriptTimeLimitMs);
            if (OnScriptReady)
                OnScriptReady();
        }
        // The dialog pages, in order: the script fills them when each opens and a button's
        // click runs its handler; a cancelled dialog stops the run.
        for (const auto &d : dialogs) {
            TrScript *sp = script.get();
            // The handler keeps a plain pointer to the script, so it is cleared again when the
            // dialog has closed.
            d->OnClick = [sp](const QString &Name) {
                if (sp)
                    sp->CallIfExists(Name + QStringLiteral("_OnClick"));
            };
            if (sp)
                sp->CallIfExists(d->Name() + QStringLiteral("_OnActivate"));
            // Without a window hook the dialog counts as accepted, with the values the template
            // and the script gave it.
            if (OnShowDialog && !OnShowDialog(*d))
                throw TrStop();
            d->OnClick = nullptr;
        }
        int total = 0;
        if (m_template.DoublePass) {
            // The first pass only counts the pages.
            TrPreparedPages scratch;
            // Pages go to a scratch list that is thrown away. The script is shared with the next
            // pass, so its state and its changes to objects carry over.
            Run first(*this, scratch);
            first.FinalPass = false;
            first.Script = script.get();
            first.Dialogs = &dialogs;
            current = &first;
            first.Execute();
            // The Run is about to leave its scope, so the script's field access must not keep
            // pointing at it.
            current = nullptr;
            total = scratch.Count();
        }
        Run run(*this, Pages);
        // Counts the pages of this report alone, even when they are appended to others.
        run.TotalPages = total;
        run.Script = script.get();
        run.Dialogs = &dialogs;
        current = &run;
        run.Execute();
        current = nullptr;
        // The pages are there: the script may export them.
        if (script)
            script->CallIfExists(QStringLiteral("Report_OnEndDoc"));
        // With 5 pages before the run and 8 after it this is 3.
        m_lastCount = Pages.Count() - base;
        m_lastMasterRows = run.MasterRows;
        return true;
    } catch (const TrStop &) {
        Pages.Truncate(base);
        // Tells a stopped run from a failed one, for which the flag stays false.
        m_terminated = true;
        m_lastCount = 0;
        return false;
    } catch (...) {
        Pages.Truncate(base);
        m_lastCount = 0;
        throw;
    }
}

QString &ProgramExportFileName()
{
    // One string for the whole process, empty at first. Callers get a reference, so an assignment
    // through it is seen by later calls.
    static QString name;
    return name;
}

// Writes kind, title and points as JSON. Data set and field names are left out, because
// ChartPoints has already turned the rows into points.
QString ChartToText(const QList<TrChartSeries> &Series)
{
    QJsonArray out;
    for (const TrChartSeries &s : Series) {
        QJsonArray points;
        // A point is an array of label, X, Y and null flag. ChartFromText reads these by position,
        // so both must change together.
        for (const TrChartPoint &p : s.Points)
            points.append(QJsonArray{p.Label, p.X, p.Y, p.Null});
        out.append(QJsonObject{{QStringLiteral("kind"), s.Kind}, {QStringLiteral("title"), s.Title}, {QStringLiteral("points"), points}});
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list, and missing parts become empty, zero or
// false, so damaged input does not throw.
QList<TrChartSeries> ChartFromText(const QString &Text)
{
    QList<TrChartSeries> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(Text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        TrChartSeries s;
        s.Kind = o.value(QStringLiteral("kind")).toInt();
        s.Title = o.value(QStringLiteral("title")).toString();
        for (const QJsonValue &pv : o.value(QStringLiteral("points")).toArray()) {
            const QJsonArray a = pv.toArray();
            s.Points.append({a.at(0).toString(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toBool()});
        }
        out.append(s);
    }
    return out;
}

QVariant TrEngine::Evaluate(const QString &Expression)
{
    // A temporary Run with no page, script or dialogs: Page and TotalPages give 0 unless variables
    // have those names, control names are unknown, and a SUM is refused for want of a range.
    // Queries opened here are dropped with it.
    TrPreparedPages none;
    Run run(*this, none);
    return run.Eval(Expression);
}
