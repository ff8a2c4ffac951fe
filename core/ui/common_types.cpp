/*
 * Defines the shared Russian words, short codes and captions that name object types, search modes
 * and common messages. The object type tables run in parallel: one index means the same type in
 * each, so index 2 is "cc", "договор", "Договоры" and "по договору". Adding or moving a type means
 * changing every one of these tables at the same position. The strings are not const, so an
 * assignment anywhere changes the text for all later readers.
 */
#include "ui/common_types.h"

TObjectTypeWords ObjectTypeCodes = {"cg", "c", "cc", "a", "sg", "s", "w", "b"};
TObjectTypeWords ObjectTypeNames = {"гр. клиентов", "клиент", "договор", "бал. счет",
                                    "гр. услуг",    "услуга", "ресурс",  "бил. счет"};
TObjectTypeWords ObjectTypeNamesCap = {"Группа клиентов", "Клиент", "Договор", "Балансовый счет",
                                       "Группа услуг",    "Услуга", "Ресурс",  "Биллинговый счет"};
// Genitive plural, the form that follows a number such as 5: "5 договоров".
TObjectTypeWords ObjectTypeNamesPluralGen = {"гр. клиентов", "клиентов", "договоров", "бал. счетов",
                                             "гр. услуг",    "услуг",    "ресурсов",  "бил. счетов"};
TObjectTypeWords ObjectTypeNamesPluralGenCap = {"Гр. клиентов", "Клиентов", "Договоров", "Бал. счетов",
                                                "Гр. услуг",    "Услуг",    "Ресурсов",  "Бил. счетов"};
TObjectTypeWords ObjectTypeFilterBy = {"по гр. клиентов", "по клиенту", "по договору", "по бал. счету",
                                       "по гр. услуг",    "по услуге",  "по ресурсу",  "по бил. счету"};
TObjectTypeWords ObjectTypeNamesPlural = {"Группы клиентов", "Клиенты", "Договоры", "Балансовые счета",
                                          "Группы услуг",    "Услуги",  "Ресурсы",  "Биллинговые счета"};
TObjectTypeWords ObjectTypeAllOf = {"(Все гр. клиентов)", "(Все клиенты)", "(Все договора)", "(Все бал. счета)",
                                    "(Все группы услуг)", "(Все услуги)",  "(Все ресурсы)",  "(Все бил. счета)"};

// Paired by index with SearchObjectCaptions: 13 is "wp" and "по параметрам ресурса". These codes
// are separate from ObjectTypeCodes: "b" means a payment document here but a billing account
// there.
std::array<QString, SearchFlagsCount> SearchObjectCodes = {"c",  "ec", "adr", "cm",  "cc", "sg", "sgp",  "prs",
                                                           "cnt", "par", "a",  "b", "w",  "wp", "cmpl", "wwwu"};
std::array<QString, SearchFlagsCount> SearchObjectCaptions = {
    "по клиенту",          "по коду экспорта клиента", "по адресу клиента",     "по менеджеру клиента",
    "по договору",         "по группе услуг",          "по параметрам группы услуг", "по контактным лицам",
    "по контактам клиента", "по параметрам клиента",   "по бал. счету",          "по платежному документу",
    "по ресурсу",          "по параметрам ресурса",    "по обращению",           "по Web-пользователю"};

QString ctTariffPlan = "тарифный план";
QString ctServiceType = "тип услуги";
QString ctPlanFromGroup = "<план из группы>";
QString ctGroupHasNoPlans = "Группа не имеет планов!";
QString ctPlanRemovedFromGroup = "План был удален из группы!";
QString ctPlanRemoved = "План был удалён!";
QString ctMakeDocuments = "Выставление документов";
QString ctLoadingProtocol = "Загрузка протокола...";
QString ctCreatingDocuments = "Создание документов...";
QString ctName = "имя";
QString ctNoCategory = "(Без категории)";
QString ctClientGroupShort = "гр. клиентов";
// Takes the count, then the word ending that agrees with it: 1 and "ь" give "( 1 запись )", 5 and
// "ей" give "( 5 записей )".
QString ctRecordsCountFmt = "( %d запис%s )";
QString ctSelectedFmt = "Выбрано: %d";
QString ctExcludedFmt = "Исключено: %d";
QString ctClear = "Очистить";
QString ctAllChoice = "( все )";
QString ctNoneChoice = "( нет )";
QString ctYes = "Да";
QString ctNo = "Нет";
