/*
 * Holds the shared interface texts as changeable global strings, builds the period and month
 * tables from them and asks the standard confirmation questions. The tables take copies at
 * start-up, so a text changed later does not reach them, while the confirmations read their text
 * at each call. Global objects of other units must not rely on these values in their constructors,
 * because the order of start-up between units is not fixed.
 */
#include "ui/ui_texts.h"

#include "base/wide_format.h"

// Makes each text a UTF-16 literal stored in the program's data. Adjacent pieces, as in the search
// hints, are joined by the compiler into one text. The macro is undefined again after the last
// text.
#define T(text) QStringLiteral(text)

// Takes four integers and a string in this order: 2, 5, 1, 340 and beta give "Версия 2.5.1, сборка
// 340 (beta)". A changed text must keep the placeholders' types and order.
QString swVersionFmt = T("Версия %d.%d.%d, сборка %d (%s)");

QString swBtnOK = T("OK");
QString swBtnCancel = T("Отмена");
QString swBtnSelect = T("Выбрать");
QString swBtnClose = T("Закрыть");
QString swBtnApply = T("Применить");
QString swBtnYes = T("Да");
QString swBtnNo = T("Нет");
QString swBtnRetry = T("Повторить");
QString swBtnAbort = T("Прервать");
QString swBtnIgnore = T("Игнорировать");
QString swBtnHelp = T("Справка");

QString swActSelect = T("Выбрать");
QString swActSelectAll = T("Выделить всё");
QString swActNew = T("Создать");
QString swActNewAsCopy = T("Создать как копию");
QString swActView = T("Просмотреть");
QString swActEdit = T("Редактировать");
QString swActDelete = T("Удалить");
QString swActRefresh = T("Обновить");
QString swActRefreshRefs = T("Обновить справочники");
QString swActAdd = T("Добавить");
QString swActRun = T("Запуск");
QString swActCreate = T("Создать");
QString swActChoice = T("Выбор");

QString swQueryExit = T("Завершить работу с программой?");
QString swInfoCopied = T("Информация скопирована в буфер обмена");
// The line break puts the question on a line of its own below the warning.
QString swQueryDeleteAddressPart = T("Адрес будет удалён вместе с составной частью.\r\nПродолжить?");
QString swQuerySaveChanges = T("Сохранить изменения?");
// Has no question mark, unlike its neighbours: it is the beginning of a sentence that the caller
// completes.
QString swQueryDoYouReally = T("Вы действительно хотите");
QString swQueryDelete = T("Вы действительно хотите удалить?");
// ConfirmDeleteName passes exactly one string for the %s, so a changed text should keep that
// single placeholder.
QString swQueryDeleteName = T("Вы действительно хотите удалить %s?");
QString swQueryDeleteRecord = T("Вы действительно хотите удалить запись?");
QString swQueryDeleteSelected = T("Вы действительно хотите удалить выделенные записи?");
QString swQueryAbsolutely = T("Вы АБСОЛЮТНО уверены?");
QString swAccessDenied =
    T("У Вас нет прав на выполнение этого действия, доступ запрещён. Обратитесь к администратору");

QString swAnd = T("и");
QString swOr = T("или");

QString swAll = T("( все )");
QString swNone = T("( нет )");
QString swDefault = T("( по умолчанию )");
QString swAny = T("( любой )");
// The three forms agree with the gender of the noun they stand for: masculine (адрес), feminine
// (дата) and neuter (имя).
QString swNotGivenM = T("( не указан )");
QString swNotGivenF = T("( не указана )");
QString swNotGivenN = T("( не указано )");
QString swAllFilters = T("все фильтры");
QString swAllFormats = T("все форматы");
QString swAllTotals = T("все итоги");
// The %s takes the name of what is listed: "Клиенты" gives "Клиенты (список)".
QString swListFmt = T("%s (список)");
QString swNoFilter = T("( без фильтра )");
QString swNoSort = T("( без сортировки )");
QString swNoGroup = T("( без группировки )");
QString swExtra = T("Дополнительно");
QString swOthers = T("Остальные");

QString swPeriod = T("Период");
QString swFromShort = T("с");
QString swPeriodFrom = T("Период с");
QString swToShort = T("по");
QString swPeriodTo = T("Период по");
QString swTimeFrom = T("время с");
QString swTimeTo = T("время по");
QString swTime = T("время");
QString swInterval = T("интервал");
QString swMinutesShort = T("мин.");
QString swHoursShort = T("час.");
QString swDaysShort = T("дн.");
QString swPeriodTooLong = T("Период превышает максимально допустимый");

QString swRepeatForAll = T("Повторить ответ для всех");

QString swRunQuery = T("Выполните запрос");
QString swNoData = T("Нет данных");
QString swFilter = T("Фильтр");
QString swReadOnly = T("Только для чтения");

// The prefix ends in a colon and a space, so a reason can be appended as it is: "Ошибка при вводе
// маски: должна состоять из цифр". The reasons agree in gender and number with their own subject
// (маска, порт, the values of a range) and cannot be swapped between the groups.
QString swMaskError = T("Ошибка при вводе маски: ");
QString swMaskDigits = T("должна состоять из цифр");
QString swMaskRange = T("должна быть в диапазоне от 0 до 31");
QString swPortError = T("Ошибка при вводе порта: ");
QString swPortDigits = T("должен состоять из цифр");
QString swPortRange = T("должен быть в диапазоне от 0 до 65535");
QString swRangeError = T("Ошибка при вводе диапазона номеров: ");
QString swRangeEmpty = T("не могут быть пустыми");
QString swRangeSameLength = T("должны иметь одинаковую длину");
QString swRangeDigits = T("должны состоять из цифр");
QString swRangeOrder = T("первое значение должно быть меньше второго");

QString swBreak = T("Прервать");
QString swBreaking = T("Прерывание...");
QString swForceBreak = T("Принудительно");
QString swForceBreaking = T("Принудительное прерывание...");
// Also a prefix: the trailing space is there for the error message that follows.
QString swBreakError = T("Ошибка прерывания: ");

// The doubled backslash in the source shows as a single one. The hint describes the wildcards and
// the end-of-line mark to the user, so it has to change together with the search that interprets
// them.
QString swSearchHint = T("Строка поиска.\r\n"
                         "\r\n"
                         "Строка поиска может содержать символы подстановки:\r\n"
                         "  ? - заменяет один любой символ;\r\n"
                         "  * - заменяет произвольное кол-во символов.\r\n"
                         "\r\n"
                         "Для строго поиска укажите символ \\ в конце строки.\r\n"
                         "\r\n"
                         "Поиск осуществляется без учёта регистра.");
// Differs from the plain hint in the line about a final "." for a search by ID and in the quotes
// around the marks.
QString swSearchHintWithID = T("Строка поиска.\r\n"
                               "\r\n"
                               "Строка поиска может содержать символы подстановки:\r\n"
                               "  ? - заменяет один любой символ;\r\n"
                               "  * - заменяет произвольное кол-во символов.\r\n"
                               "\r\n"
                               "Для строго поиска укажите символ \"\\\" в конце строки.\r\n"
                               "Для поиска по ID укажите символ \".\" в конце строки.\r\n"
                               "\r\n"
                               "Поиск осуществляется без учёта регистра.");

// PeriodNames lists these by position in the order of TPeriod, after swAll for pdAll: pdWeek is 3
// and finds "Неделя". A new preset needs its place in the enumeration, in the table and in the
// array size.
QString swPeriodToday = T("Сегодня");
QString swPeriodYesterday = T("Вчера");
QString swPeriodWeek = T("Неделя");
QString swPeriodLastWeek = T("Прошлая неделя");
QString swPeriodMonth = T("Месяц");
QString swPeriodLastMonth = T("Прошлый месяц");
QString swPeriodYear = T("Год");
QString swPeriodLastYear = T("Прошлый год");

QString swJanuary = T("Январь");
QString swFebruary = T("Февраль");
QString swMarch = T("Март");
QString swApril = T("Апрель");
QString swMay = T("Май");
QString swJune = T("Июнь");
QString swJuly = T("Июль");
QString swAugust = T("Август");
QString swSeptember = T("Сентябрь");
QString swOctober = T("Октябрь");
QString swNovember = T("Ноябрь");
QString swDecember = T("Декабрь");

#undef T

// Defined after the texts, so that in this unit's start-up they are filled from set values.
TPeriodNames PeriodNames{{swAll, swPeriodToday, swPeriodYesterday, swPeriodWeek, swPeriodLastWeek, swPeriodMonth,
                          swPeriodLastMonth, swPeriodYear, swPeriodLastYear}};
// January must come first, since the index is lowered by one: MonthNames[1] reads item 0. A name
// left out would shift the later months and leave the last one empty without a compile error.
TMonthNames MonthNames{{swJanuary, swFebruary, swMarch, swApril, swMay, swJune, swJuly, swAugust, swSeptember,
                        swOctober, swNovember, swDecember}};

QString GetMonthName(int month)
{
    // The range is tested first because the table's checked access throws for a bad index: month 0
    // would become a huge unsigned number. Here 0 and 13 give an empty text.
    return month >= 1 && month <= 12 ? MonthNames[month] : QString();
}

bool ConfirmAbsolutely(QObject *component)
{
    // MB_DEFBUTTON2 puts the default on the second button, so pressing Enter out of habit does not
    // confirm.
    return MsgConfirm(component, swQueryAbsolutely, MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
}

bool ConfirmDelete(QObject *component)
{
    // No default button is named here, so by the message box convention it is the first one, OK.
    // Any result other than IDOK counts as a refusal.
    return MsgConfirm(component, swQueryDelete, MB_OKCANCEL) == IDOK;
}

bool ConfirmDeleteName(QObject *component, const QString &name)
{
    // The name is put into the question as given, without quotes: "Отчёт" asks "Вы действительно
    // хотите удалить Отчёт?".
    return MsgConfirm(component, FormatWide(swQueryDeleteName, {name}), MB_OKCANCEL) == IDOK;
}

bool ConfirmDeleteRecord(QObject *component)
{
    // Differs from ConfirmDelete only in its text, which speaks of a record.
    return MsgConfirm(component, swQueryDeleteRecord, MB_OKCANCEL) == IDOK;
}
