/*
 * Describes the slip layout as tables of fields and carries them between the program and the
 * register's driver. The Fill functions build the tables, and the TDriver constructor fills its
 * six copies and then raises their offsets once. SetFields writes a table into driver properties
 * by name, while ReadFields goes the other way, addressing the register by table, row and field
 * number, so a row's place in its table matters as much as its name. One shared driver and its
 * wrapper are made on demand by ECRDriver and dropped together.
 */
#include "fiscal/fiscal_wrapper.h"

#include <QStringList>

#include <atomic>

void TField::SetAsString(const QString &AValue)
{
    bool Ok = false;
    const int V = AValue.trimmed().toInt(&Ok);
    if (!Ok)
        throw EConvertError(QStringLiteral("\"%1\" is not a valid integer value").arg(AValue));
    // The limits are inclusive and are those held at this moment, so a caller changing both range
    // and value must set the range first, as ReadFields does.
    if (V < MinValue || V > MaxValue)
        throw Exception(QStringLiteral("Неверное значение поля \"%1\" (%2).\r\nЗначения поля должны находиться в "
                                       "диапазоне %3..%4.")
                            .arg(Caption, AValue)
                            .arg(MinValue)
                            .arg(MaxValue));
    // The number is stored in its plain form, not as typed: " 007 " becomes "7". AsInteger can
    // therefore convert it back without a check.
    m_value = QString::number(V);
}

// The list holds pointers, so the returned reference stays good when later additions make the list
// reallocate. It also means that a copied TFields shares its fields with the original, and a
// change through one shows in the other.
TField &TFields::Add()
{
    m_fields.append(std::make_shared<TField>());
    return *m_fields.last();
}

// Returns the first match in row order; for a name carried by many rows, such as
// SlipStringIntervals, that is the first of them. The pointer belongs to the table and must not
// outlive the field.
TField *TFields::FindByProperty(const QString &AName)
{
    for (auto &F : m_fields)
        if (F->PropertyName.compare(AName, Qt::CaseInsensitive) == 0)
            return F.get();
    return nullptr;
}

// Overwrites whatever values the fields held. A default outside its own range raises here, leaving
// the rows before it already reset and the rest untouched.
void TFields::SetDefaults()
{
    for (auto &F : m_fields)
        F->SetAsString(F->DefaultValue);
}

namespace {

std::atomic<int> g_propCounter{0};

void AddRow(TFields &T, int ATable, const QString &AProp, const QString &ACaption, int ADefault, int AMin, int AMax,
            int ARow = 1)
{
    TField &F = T.Add();
    F.TableNumber = ATable;
    F.RowNumber = ARow;
    // The row is already in the list, so Count() gives numbering from 1. The order of the AddRow
    // calls thus fixes the register field that ReadFields will address: a row inserted in the
    // middle shifts all those after it.
    F.FieldNumber = T.Count();
    F.PropertyName = AProp;
    F.Caption = ACaption;
    F.DefaultValue = QString::number(ADefault);
    F.MinValue = AMin;
    F.MaxValue = AMax;
}

// Rows are picked by their caption, so rewording a caption can change what is sent to the
// register. HeaderOffset goes from 1 to 2 and QuantityOffset from 20 to 21. Each call adds one
// more, so it must run once after a fill, and it resets all values to the defaults.
void RaiseOffsets(TFields &T)
{
    for (int I = 0; I < T.Count(); ++I) {
        TField &F = T.Fields(I);
        if (F.Caption.contains(QStringLiteral("смещение"), Qt::CaseInsensitive))
            F.DefaultValue = QString::number(F.DefaultValue.toInt() + 1);
    }
    T.SetDefaults();
}

} // namespace

void FillSlipOpen(TFields &T)
{
    T.Clear();
    const int N = 12;
    AddRow(T, N, "ClicheFont", "Шрифт клише", 1, 1, 7);
    AddRow(T, N, "HeaderFont", "Шрифт заголовка документа", 1, 1, 7);
    AddRow(T, N, "EKLZFont", "Шрифт номера ЭКЛЗ", 1, 1, 7);
    AddRow(T, N, "KPKFont", "Шрифт КПК и номера КПК", 1, 1, 7);
    AddRow(T, N, "ClicheStringNumber", "Строка клише", 1, 0, 200);
    AddRow(T, N, "HeaderStringNumber", "Строка заголовка документа", 3, 1, 200);
    AddRow(T, N, "EKLZStringNumber", "Строка номера ЭКЛЗ", 15, 1, 200);
    AddRow(T, N, "FMStringNumber", "Строка признака ФП", 14, 1, 200);
    AddRow(T, N, "ClicheOffset", "Смещение клише", 1, 1, 250);
    AddRow(T, N, "HeaderOffset", "Смещение заголовка документа", 1, 1, 250);
    AddRow(T, N, "EKLZOffset", "Смещение номера ЭКЛЗ", 1, 1, 250);
    AddRow(T, N, "KPKOffset", "Смещение КПК и номера КПК", 1, 1, 250);
    AddRow(T, N, "FMOffset", "Смещение признака ФП", 1, 1, 250);
    T.SetDefaults();
}

void FillSlipRegistration(TFields &T)
{
    T.Clear();
    const int N = 13;
    AddRow(T, N, "Quantityformat", "Формат целого количества", 1, 0, 1);
    AddRow(T, N, "StringQuantityinOperation", "Количество строк в операции", 3, 1, 3);
    AddRow(T, N, "TextStringNumber", "Строка текста", 1, 0, 3);
    AddRow(T, N, "QuantityStringNumber", "Строка произведения количества на цену", 2, 1, 3);
    AddRow(T, N, "SummStringNumber", "Строка суммы", 3, 1, 3);
    AddRow(T, N, "DepartmentStringNumber", "Строка отдела", 2, 0, 3);
    AddRow(T, N, "TextFont", "Шрифт текста", 1, 1, 7);
    AddRow(T, N, "QuantityFont", "Шрифт количества", 1, 1, 7);
    AddRow(T, N, "MultiplicationFont", "Шрифт знака умножения", 1, 1, 7);
    AddRow(T, N, "PriceFont", "Шрифт цены", 1, 1, 7);
    AddRow(T, N, "SummFont", "Шрифт суммы", 1, 1, 7);
    AddRow(T, N, "DepartmentFont", "Шрифт отдела", 1, 1, 7);
    AddRow(T, N, "TextSymbolNumber", "Количество символов текста", 40, 1, 40);
    AddRow(T, N, "QuantitySymbolNumber", "Количество символов количества", 20, 1, 40);
    AddRow(T, N, "PriceSymbolNumber", "Количество символов цены", 10, 1, 40);
    AddRow(T, N, "SummSymbolNumber", "Количество символов суммы", 20, 1, 40);
    AddRow(T, N, "DepartmentSymbolNumber", "Количество символов отдела", 40, 1, 40);
    AddRow(T, N, "TextOffset", "Смещение текста", 1, 1, 250);
    AddRow(T, N, "QuantityOffset", "Смещение произведения количества на цену", 20, 1, 250);
    AddRow(T, N, "SummOffset", "Смещение суммы", 1, 1, 250);
    AddRow(T, N, "DepartmentOffset", "Смещение отдела", 1, 1, 250);
    T.SetDefaults();
}

void FillSlipChargeDiscount(TFields &T)
{
    T.Clear();
    const int N = 15;
    AddRow(T, N, "StringQuantityinOperation", "Количество строк в операции", 2, 1, 2);
    AddRow(T, N, "TextStringNumber", "Строка текста", 1, 0, 2);
    AddRow(T, N, "OperationNameStringNumber", "Строка названия операции", 2, 1, 2);
    AddRow(T, N, "SummStringNumber", "Строка суммы", 2, 1, 2);
    AddRow(T, N, "TextFont", "Шрифт текста", 1, 1, 7);
    AddRow(T, N, "OperationNameFont", "Шрифт названия операции", 1, 1, 7);
    AddRow(T, N, "SummFont", "Шрифт суммы", 1, 1, 7);
    AddRow(T, N, "TextSymbolNumber", "Количество символов текста", 40, 1, 40);
    AddRow(T, N, "SummSymbolNumber", "Количество символов суммы", 20, 1, 40);
    AddRow(T, N, "TextOffset", "Смещение текста", 1, 1, 250);
    AddRow(T, N, "OperationNameOffset", "Смещение названия операции", 1, 1, 250);
    AddRow(T, N, "SummOffset", "Смещение суммы", 20, 1, 250);
    T.SetDefaults();
}

void FillSlipConfigure(TFields &T)
{
    T.Clear();
    AddRow(T, 10, "SlipDocumentWidth", "Ширина подкладного документа", 441, 360, 441);
    AddRow(T, 10, "SlipDocumentLength", "Длина подкладного документа", 1600, 50, 10000);
    AddRow(T, 10, "PrintingAlignment", "Ориентация печати", 2, 0, 3);
    // These rows differ by row number and keep field 1, unlike those of AddRow, which takes the
    // field number from the count. They all share one property name, by which SetFields recognises
    // them and joins them into one text.
    for (int I = 1; I <= 199; ++I) {
        TField &F = T.Add();
        F.TableNumber = 11;
        F.RowNumber = I;
        F.FieldNumber = 1;
        F.PropertyName = QStringLiteral("SlipStringIntervals");
        F.Caption = QStringLiteral("Интервал между строками: %1 и %2").arg(I).arg(I + 1);
        F.DefaultValue = QStringLiteral("24");
        F.MinValue = 1;
        F.MaxValue = 255;
    }
    T.SetDefaults();
}

void FillSlipClose(TFields &T)
{
    T.Clear();
    const int N = 14;
    AddRow(T, N, "StringQuantityinOperation", "Количество строк в операции", 17, 1, 17);
    AddRow(T, N, "TotalStringNumber", "Строка итога", 2, 1, 17);
    AddRow(T, N, "TextStringNumber", "Строка текста", 1, 0, 17);
    AddRow(T, N, "Summ1StringNumber", "Строка наличных", 4, 1, 17);
    AddRow(T, N, "Summ2StringNumber", "Строка оплаты 2", 4, 1, 17);
    AddRow(T, N, "Summ3StringNumber", "Строка оплаты 3", 4, 1, 17);
    AddRow(T, N, "Summ4StringNumber", "Строка оплаты 4", 4, 1, 17);
    AddRow(T, N, "ChangeStringNumber", "Строка сдачи", 5, 1, 17);
    const QString Taxes[] = {QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("Г")};
    for (int I = 0; I < 4; ++I)
        AddRow(T, N, QStringLiteral("Tax%1TurnOverStringNumber").arg(I + 1),
               QStringLiteral("Строка оборота по налогу %1").arg(Taxes[I]), 3, 0, 17);
    for (int I = 0; I < 4; ++I)
        AddRow(T, N, QStringLiteral("Tax%1SumStringNumber").arg(I + 1),
               QStringLiteral("Строка суммы по налогу %1").arg(Taxes[I]), 3, 0, 17);
    AddRow(T, N, "SubTotalStringNumber", "Строка суммы до начисления скидки", 16, 0, 17);
    AddRow(T, N, "DiscountOnCheckStringNumber", "Строка суммы скидки", 17, 0, 17);

    // One printed element with its three settings. An empty Width means that the element has no
    // symbol-count row; its WidthDef is then unused.
    struct TElement
    {
        QString Phrase, Font;
        int FontDef;
        QString Width;
        int WidthDef;
        QString Offset;
        int OffsetDef;
    };
    QList<TElement> E = {
        {"текста", "TextFont", 1, "TextSymbolNumber", 40, "TextOffset", 1},
        {"\"ИТОГ\"", "TotalFont", 2, "", 0, "TotalOffset", 1},
        {"суммы итога", "TotalSumFont", 2, "TotalSymbolNumber", 20, "TotalSumOffset", 10},
        {"\"НАЛИЧНЫМИ\"", "Summ1NameFont", 1, "", 0, "Summ1NameOffset", 2},
        {"суммы наличных", "Summ1Font", 1, "Summ1SymbolNumber", 20, "Summ1Offset", 20},
    };
    for (int K = 2; K <= 4; ++K) {
        E.append({QStringLiteral("названия типа оплаты %1").arg(K), QStringLiteral("Summ%1NameFont").arg(K), 1, "", 0,
                  QStringLiteral("Summ%1NameOffset").arg(K), 2});
        E.append({QStringLiteral("суммы типа оплаты %1").arg(K), QStringLiteral("Summ%1Font").arg(K), 1,
                  QStringLiteral("Summ%1SymbolNumber").arg(K), 20, QStringLiteral("Summ%1Offset").arg(K), 20});
    }
    E.append({"\"СДАЧА\"", "ChangeFont", 1, "", 0, "ChangeOffset", 1});
    E.append({"суммы сдачи", "ChangeSumFont", 1, "ChangeSymbolNumber", 20, "ChangeSumOffset", 20});
    for (int K = 1; K <= 4; ++K) {
        const QString L = Taxes[K - 1], P = QStringLiteral("Tax%1").arg(K);
        E.append({"названия налога " + L, P + "NameFont", 1, P + "NameSymbolNumber", 20, P + "NameOffset", 1});
        E.append({"оборота налога " + L, P + "TurnOverFont", 1, P + "TurnOverSymbolNumber", 20, P + "TurnOverOffset",
                  K == 1 ? 30 : 25});
        E.append({"ставки налога " + L, P + "RateFont", 1, P + "RateSymbolNumber", 20, P + "RateOffset", 1});
        E.append({"суммы налога " + L, P + "SumFont", 1, P + "SumSymbolNumber", 20, P + "SumOffset", 25});
    }
    E.append({"\"ВСЕГО\"", "SubTotalFont", 1, "", 0, "SubTotalOffset", 1});
    E.append({"суммы до начисления скидки", "SubTotalSumFont", 1, "SubTotalSymbolNumber", 20, "SubTotalSumOffset", 20});
    E.append({"скидки в %", "DiscountOnCheckFont", 1, "DiscountOnCheckSymbolNumber", 20, "DiscountOnCheckOffset", 1});
    E.append({"суммы скидки", "DiscountOnCheckSumFont", 1, "DiscountOnCheckSumSymbolNumber", 20,
              "DiscountOnCheckSumOffset", 20});
    // Three passes over the same list, because the fields are numbered by kind: first the fonts,
    // then the widths, then the offsets. After the 18 rows above, the 33 fonts take fields 19 to
    // 51, the 26 widths 52 to 77 and the 33 offsets 78 to 110. An element added to E therefore
    // shifts the numbers of all three groups.
    for (const auto &X : E)
        AddRow(T, N, X.Font, "Шрифт " + X.Phrase, X.FontDef, 1, 7);
    for (const auto &X : E)
        if (!X.Width.isEmpty())
            AddRow(T, N, X.Width, "Количество символов " + X.Phrase, X.WidthDef, 1, 40);
    for (const auto &X : E)
        AddRow(T, N, X.Offset, "Смещение " + X.Phrase, X.OffsetDef, 1, 250);
    T.SetDefaults();
}

QStringList FiscalLayoutPropertyNames()
{
    QStringList R;
    TFields T;
    for (auto Fill : {FillSlipOpen, FillSlipClose, FillSlipConfigure, FillSlipRegistration, FillSlipChargeDiscount}) {
        // Each filler clears the table first, so one TFields serves them all.
        Fill(T);
        for (int I = 0; I < T.Count(); ++I)
            if (!R.contains(T.Fields(I).PropertyName, Qt::CaseInsensitive))
                R << T.Fields(I).PropertyName;
    }
    return R;
}

// Copying a TProp does not come through here, so the copy that BuildProps appends keeps the number
// of its source.
TProp::TProp() : ItemID(++g_propCounter) {}

TDriver::TDriver(IFiscalDriver *ADriver, const TFiscalPasswords &APasswords) : m_driver(ADriver), m_passwords(APasswords)
{
    // Must come before BuildProps, which dereferences the driver.
    if (!m_driver)
        throw EFiscalError(QStringLiteral("Драйвер ФР не установлен"));
    BuildProps();
    FillSlipOpen(SlipOpen);
    FillSlipClose(SlipClose);
    FillSlipConfigure(SlipConfigure);
    FillSlipRegistration(SlipRegistration);
    FillSlipChargeDiscount(SlipCharge);
    // Charge and discount start from the same layout but are separate tables, so changing one
    // leaves the other alone.
    FillSlipChargeDiscount(SlipDiscount);
    // The Fill functions leave the offsets unraised, and this is the one place that raises them.
    // Calling a Fill function again on one of these tables would bring back the lower offsets.
    for (TFields *T : {&SlipOpen, &SlipClose, &SlipCharge, &SlipDiscount, &SlipConfigure, &SlipRegistration})
        RaiseOffsets(*T);
}

void TDriver::BuildProps()
{
    m_props.clear();
    for (const auto &P : m_driver->Properties()) {
        TProp Item;
        Item.Name = P.Name;
        Item.IsWritable = P.Writable;
        m_props.append(Item);
    }
}

// The pointer leads into m_props and lasts until that list is rebuilt.
const TProp *TDriver::PropByName(const QString &AName) const
{
    for (const auto &P : m_props)
        if (P.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return &P;
    return nullptr;
}

// All three passwords go into the same driver property, so the last one set stays in force for the
// calls that follow until another replaces it.
void TDriver::SetOperatorPassword() { m_driver->Set(QStringLiteral("Password"), m_passwords.Operator); }
void TDriver::SetAdminPassword() { m_driver->Set(QStringLiteral("Password"), m_passwords.Admin); }
void TDriver::SetNIPassword() { m_driver->Set(QStringLiteral("Password"), m_passwords.TaxInspector); }

void TDriver::SetFields(const TFields &AFields)
{
    QString Intervals;
    for (int I = 0; I < AFields.Count(); ++I) {
        const TField &F = AFields.Fields(I);
        if (F.PropertyName == QLatin1String("SlipStringIntervals")) {
            // The interval itself becomes the character code: the default 24 adds one character
            // with code 24, so an untouched SlipConfigure gives a text of 199 characters, one for
            // each gap in row order.
            Intervals += QChar(char16_t(F.AsInteger()));
            continue;
        }
        const TProp *P = PropByName(F.PropertyName);
        // The name was matched without regard to case, so the driver is given its own spelling,
        // not that of the layout table.
        if (P && P->IsWritable)
            m_driver->Set(P->Name, F.AsInteger());
    }
    m_driver->Set(QStringLiteral("SlipStringIntervals"), Intervals);
}

// AResult only tells whether to raise; the code and text shown are read from the driver. It must
// therefore follow the failed call directly, before another call can replace them.
void TDriver::CheckDriverResult(int AResult) const
{
    if (AResult != 0)
        throw EFiscalError(QStringLiteral("(%1) %2")
                               .arg(GetInt(QStringLiteral("ResultCode")))
                               .arg(Get(QStringLiteral("ResultCodeDescription")).toString()));
}

void TDriver::ReadFields(TFields &AFields)
{
    for (int I = 0; I < AFields.Count(); ++I) {
        TField &F = AFields.Fields(I);
        Set(QStringLiteral("TableNumber"), F.TableNumber);
        Set(QStringLiteral("RowNumber"), F.RowNumber);
        Set(QStringLiteral("FieldNumber"), F.FieldNumber);
        // A failure here leaves the table half read: earlier rows hold the register's values,
        // later ones their previous values.
        CheckDriverResult(Call(QStringLiteral("ReadTable")));
        // The register's range first: the value is checked against what the register allows.
        F.MinValue = GetInt(QStringLiteral("MINValueOfField"));
        F.MaxValue = GetInt(QStringLiteral("MAXValueOfField"));
        F.SetAsString(QString::number(GetInt(QStringLiteral("ValueOfFieldInteger"))));
    }
}

// Falls back to ADefValue when the call returns a nonzero code. An exception from the driver is
// not caught and goes on to the caller.
int TDriver::ReadTableDef(int ATableNumber, int ARowNumber, int AFieldNumber, int ADefValue)
{
    Set(QStringLiteral("RowNumber"), ARowNumber);
    Set(QStringLiteral("TableNumber"), ATableNumber);
    Set(QStringLiteral("FieldNumber"), AFieldNumber);
    if (Call(QStringLiteral("ReadTable")) == 0)
        return GetInt(QStringLiteral("ValueOfFieldInteger"));
    return ADefValue;
}

namespace {
// Members are destroyed in reverse order, so Wrapper, which holds a bare pointer to the driver,
// goes before Driver. Keep Wrapper declared last.
struct TShared
{
    TFiscalDriverFactory Factory;
    TFiscalPasswords Passwords;
    std::unique_ptr<IFiscalDriver> Driver;
    std::unique_ptr<TDriver> Wrapper;
};
TShared &Shared()
{
    static TShared S;
    return S;
}
} // namespace

// A driver already made is kept with its old passwords; the new settings count from the next
// ECRDriver call after a reset.
void SetSharedFiscalDriverFactory(TFiscalDriverFactory AFactory, const TFiscalPasswords &APasswords)
{
    Shared().Factory = std::move(AFactory);
    Shared().Passwords = APasswords;
}

bool HasSharedFiscalDriverFactory() { return bool(Shared().Factory); }

TDriver *ECRDriver()
{
    TShared &S = Shared();
    if (S.Wrapper)
        return S.Wrapper.get();
    if (!S.Factory)
        throw EFiscalError(QStringLiteral("Драйвер ФР не установлен"));
    // Both objects are built in locals and stored only when both succeed. If the factory or the
    // TDriver constructor raises, the local driver is released and the shared state stays empty.
    // Moving the unique_ptr does not move the driver itself, so the wrapper's pointer to it stays
    // right.
    auto Driver = S.Factory();
    auto Wrapper = std::make_unique<TDriver>(Driver.get(), S.Passwords);
    S.Driver = std::move(Driver);
    S.Wrapper = std::move(Wrapper);
    return S.Wrapper.get();
}

// The wrapper goes first because it points to the driver. Pointers got from ECRDriver are dead
// after this, but the factory remains, so the next call makes a new pair.
void ResetSharedFiscalDriver()
{
    Shared().Wrapper.reset();
    Shared().Driver.reset();
}
