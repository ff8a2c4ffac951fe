// The rest of the scripts' system library: file dates, relative names and the regional settings
// of the system, captured once for a script so that its texts stay the same during its run.

#include "reports/data/report_script_bindings.h"

#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "report/report_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QLocale>
#include <QObject>

namespace {

// The regional settings of the system as a script sees them.
class TFormatSettingsObject : public QObject
{
public:
    using QObject::QObject;
    // The system locale is copied here when the object is built. The properties registered below
    // read this copy, so a change of the system's settings during a run doesn't reach the script.
    QLocale Locale = QLocale::system();
};

// Finds the separator inside a Qt format pattern: "dd.MM.yyyy" gives ".", "yyyy-MM-dd" gives "-",
// "HH:mm" gives ":". Letters are pattern codes, while quotes and blanks only surround literal
// text, so they are passed over. A pattern with nothing else in it, such as "d MMM yyyy", gives
// Default.
QString FirstNonLetter(const QString &Format, const QString &Default)
{
    for (QChar c : Format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return QString(c);
    return Default;
}

// Delphi's codes of where the currency sign stands: 0 "¤1", 1 "1¤", 2 "¤ 1", 3 "1 ¤".
int CurrencyFormat(const QLocale &L)
{
    // The placement is read off a sample: the amount 1 is formatted and the sign is looked for on
    // either side of the digit.
    const QString s = L.toCurrencyString(1), sign = L.currencySymbol();
    // A locale without a currency sign, or one whose sample doesn't show it, counts as 3, the sign
    // after the amount and a blank.
    if (sign.isEmpty() || !s.contains(sign))
        return 3;
    const bool before = s.indexOf(sign) < s.indexOf(QLatin1Char('1'));
    // Locales part the sign from the amount with a no-break space (U+00A0), a plain blank or a
    // narrow no-break space (U+202F). All three count as a blank.
    const bool spaced = s.contains(QChar(0xa0)) || s.contains(QLatin1Char(' ')) || s.contains(QChar(0x202f));
    // "$1" gives 0, "1 ₽" gives 3.
    return before ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
}

QDateTime FromScriptDate(const TrCall &C, int I)
{
    const QJSValue v = C.Arg(I);
    if (v.isDate())
        return v.toDateTime();
    const QString t = v.toString().trimmed();
    // fromString has to match the whole text, so "01.02.2024" fails the first format and is taken
    // by the second, with the time at midnight. The formats name no zone, so the text is read as
    // local time.
    for (const char *f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    // Scripts count arguments from 1, hence I + 1.
    throw EbvxException(QStringLiteral("Аргумент %1: \"%2\" не дата").arg(I + 1).arg(t));
}

} // namespace

void RegisterSysUtilsBindings(TrBindingRegistry &Registry)
{
    const QString sys = QStringLiteral("SysUtils");
    // File dates are the seconds since 1970 that FileAge gives.
    Registry.AddGlobal(QStringLiteral("FileDateToDateTime"), QStringLiteral("function FileDateToDateTime(FileDate: Integer): TDateTime"), sys,
                QStringLiteral("Converts a file date (as FileAge returns it) to a date-time"), [](const TrCall &C) {
                    // toScriptValue turns the QDateTime into a JS Date, which FromScriptDate
                    // accepts back: 1700000000 survives the way there and back.
                    return C.Engine()->toScriptValue(QDateTime::fromSecsSinceEpoch(C.Int(0)));
                });
    // QJSValue has no constructor for a 64-bit integer, so the seconds go as a double, which holds
    // whole numbers exactly up to 2^53. Milliseconds are dropped.
    Registry.AddGlobal(QStringLiteral("DateTimeToFileDate"), QStringLiteral("function DateTimeToFileDate(DateTime: TDateTime): Integer"), sys,
                QStringLiteral("Converts a date-time to a file date"),
                [](const TrCall &C) { return QJSValue(double(FromScriptDate(C, 0).toSecsSinceEpoch())); });
    Registry.AddGlobal(QStringLiteral("FileSetDate"), QStringLiteral("function FileSetDate(const FileName: string; Age: Integer): Integer"), sys,
                QStringLiteral("Sets the file's date; 0 when done, else an error code"), [](const TrCall &C) {
                    // Only a file of the run's own folder, as every file function of the scripts.
                    const auto *folder = static_cast<const QString *>(C.Bindings().Context(QStringLiteral("script-folder")));
                    // Without a script folder in the context the path stays empty, and the check
                    // below then answers 2 before any file is touched.
                    const QString path = folder ? ConfinedPath(*folder, C.Str(0)) : QString();
                    QFile f(path);
                    // The order matters: an empty path ends the check first, a folder is turned
                    // away by isFile, and the file has to be open before setFileTime can work on
                    // it.
                    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadWrite))
                        return QJSValue(2); // no such file
                    // 0 when the date was set, 5 when the system refused it.
                    return QJSValue(f.setFileTime(QDateTime::fromSecsSinceEpoch(C.Int(1)), QFileDevice::FileModificationTime) ? 0 : 5);
                });
    Registry.AddGlobal(QStringLiteral("ExpandUNCFileName"), QStringLiteral("function ExpandUNCFileName(const FileName: string): string"), sys,
                QStringLiteral("The fully qualified file name (no network drives here: as ExpandFileName)"), [](const TrCall &C) {
                    const auto *folder = static_cast<const QString *>(C.Bindings().Context(QStringLiteral("script-folder")));
                    // The name is resolved against the script's folder, as in FileSetDate. Without
                    // that folder the answer is an empty string.
                    return QJSValue(folder ? ConfinedPath(*folder, C.Str(0)) : QString());
                });
    Registry.AddGlobal(QStringLiteral("ExtractRelativePath"), QStringLiteral("function ExtractRelativePath(const BaseName, DestName: string): string"),
                sys, QStringLiteral("DestName relative to the folder of BaseName"), [](const TrCall &C) {
                    const QString base = C.Str(0), dest = C.Str(1);
                    // The folder of BaseName is what stands before its last delimiter.
                    const int cut = int(base.lastIndexOf(QLatin1Char('/')));
                    // The delimiter stays in the folder: "/a/b/c.txt" gives "/a/b/", and a bare
                    // "c.txt" gives an empty one.
                    const QString dir = cut < 0 ? QString() : base.left(cut + 1);
                    // With no folder to start from, or with one path absolute and the other
                    // relative, no relative name can be built, so DestName goes back as it came.
                    if (dir.isEmpty() || QDir::isRelativePath(dest) != QDir::isRelativePath(dir))
                        return QJSValue(dest);
                    return QJSValue(QDir::cleanPath(QDir(dir).relativeFilePath(dest)));
                });

    Registry.AddClass(QStringLiteral("TFormatSettingsClass"), QStringLiteral("TObject"));
    const QString cls = QStringLiteral("TFormatSettingsClass");
    // Registers one property with a reader and no writer. Read is captured by value because the
    // inner lambda is called by scripts long after this function, and prop itself, has ended.
    auto prop = [&Registry, &cls](const char *Name, const char *Type, std::function<QJSValue(const QLocale &)> Read) {
        Registry.AddProperty(cls, QLatin1String(Name), QLatin1String(Type),
                      [Read](const TrCall &C) { return Read(C.Self<TFormatSettingsObject>()->Locale); });
    };
    prop("CurrencyFormat", "Byte", [](const QLocale &L) { return QJSValue(CurrencyFormat(L)); });
    // Two of Delphi's codes are used: 8 ("-1 ¤") when the sign stands after a blank or is absent,
    // and 1 ("-¤1") for the other placements.
    prop("NegCurrFormat", "Byte", [](const QLocale &L) { return QJSValue(CurrencyFormat(L) == 3 ? 8 : 1); });
    // Qt gives separators as strings, which may hold more than one character, while the script's
    // type is a Char; hence left(1) here and for the decimal point.
    prop("ThousandSeparator", "Char", [](const QLocale &L) { return QJSValue(L.groupSeparator().left(1)); });
    prop("DecimalSeparator", "Char", [](const QLocale &L) { return QJSValue(L.decimalPoint().left(1)); });
    // Fixed at 2 whatever the locale.
    prop("CurrencyDecimals", "Byte", [](const QLocale &) { return QJSValue(2); });
    prop("DateSeparator", "Char", [](const QLocale &L) {
        return QJSValue(FirstNonLetter(L.dateFormat(QLocale::ShortFormat), QStringLiteral(".")));
    });
    prop("TimeSeparator", "Char", [](const QLocale &L) {
        return QJSValue(FirstNonLetter(L.timeFormat(QLocale::ShortFormat), QStringLiteral(":")));
    });
    // Derived from the decimal point: where "1,5" is a number, a comma can't also part list items,
    // so ";" is given.
    prop("ListSeparator", "Char", [](const QLocale &L) {
        return QJSValue(L.decimalPoint() == QLatin1String(",") ? QStringLiteral(";") : QStringLiteral(","));
    });
    prop("CurrencyString", "string", [](const QLocale &L) { return QJSValue(L.currencySymbol()); });
    // The pattern is in Qt's notation, where MM is the month and mm the minutes.
    prop("ShortDateFormat", "string", [](const QLocale &L) { return QJSValue(L.dateFormat(QLocale::ShortFormat)); });
    prop("LongDateFormat", "string", [](const QLocale &L) { return QJSValue(L.dateFormat(QLocale::LongFormat)); });
    prop("TimeAMString", "string", [](const QLocale &L) { return QJSValue(L.amText()); });
    prop("TimePMString", "string", [](const QLocale &L) { return QJSValue(L.pmText()); });
    prop("ShortTimeFormat", "string", [](const QLocale &L) { return QJSValue(L.timeFormat(QLocale::ShortFormat)); });
    prop("LongTimeFormat", "string", [](const QLocale &L) { return QJSValue(L.timeFormat(QLocale::LongFormat)); });
    prop("TwoDigitYearCenturyWindow", "Word", [](const QLocale &) { return QJSValue(50); });
    Registry.AddGlobal(QStringLiteral("FormatSettings"), QStringLiteral("function FormatSettings: TFormatSettingsClass"), sys,
                QStringLiteral("Региональные параметры операционной системы"), [](const TrCall &C) {
                    // Captured at the script's first call and kept for its run.
                    auto *held = C.Bindings().findChild<TFormatSettingsObject *>(QStringLiteral("FormatSettings"),
                                                                                Qt::FindDirectChildrenOnly);
                    // The class has no Q_OBJECT, so findChild can't tell it from another QObject
                    // and the name alone identifies it. No other direct child of the bindings may
                    // be called "FormatSettings".
                    if (!held) {
                        // The bindings are the parent and delete the object when they go.
                        held = new TFormatSettingsObject(&C.Bindings());
                        // Without this name the next call wouldn't find the object and would
                        // capture the locale afresh.
                        held->setObjectName(QStringLiteral("FormatSettings"));
                    }
                    return C.Bindings().WrapQObject(QStringLiteral("TFormatSettingsClass"), held);
                });
}
