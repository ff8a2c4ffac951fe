/*
 * Stands between report scripts and the register's driver, sorting each method or property name
 * into printing, service or secret before the driver acts on it. Tables of lower-case names decide
 * the class: a service name also needs the right that FMayService reports, and a secret property
 * is refused outright. Permitted values then pass through, converted to the type the driver
 * already holds. RegisterECRScripting must supply the rights check before ECRScriptObject is first
 * called, because the single object keeps the check it was made with.
 */
#include "fiscal/ecr_script.h"

#include <QDateTime>
#include <QSet>

#include "fiscal/fiscal_money.h"

namespace {

// Folds the table's names once, so a lookup only has to lower-case the name asked for and scripts
// may use any letter case.
QSet<QString> Lower(std::initializer_list<const char *> ANames)
{
    QSet<QString> R;
    for (const char *N : ANames)
        R.insert(QString::fromLatin1(N).toLower());
    return R;
}

// What printing needs: status, slip documents, receipts and plain text.
const QSet<QString> &PrintingMethods()
{
    static const QSet<QString> S = Lower({"GetShortECRStatus", "GetECRStatus", "GetDeviceMetrics", "Beep", "PrintString",
        "PrintWideString", "PrintStringWithFont", "FeedDocument", "CutCheck", "ContinuePrint", "ClearSlipDocumentBuffer",
        "ConfigureSlipDocument", "OpenFiscalSlipDocument", "OpenStdFiscalSlipDocument", "RegistrationOnSlipDocument",
        "StdRegistrationOnSlipDocument", "CloseCheckOnSlipDocument", "StdCloseCheckOnSlipDocument",
        "PrintSlipDocument", "ReprintSlipDocument", "EjectSlipDocument", "CancelCheck", "WaitForPrinting",
        "MethodSupported", "PropertySupported", "Sale", "ReturnSale", "CloseCheck", "CheckSubTotal", "PrintReportWithoutCleaning",
        "OpenSession", "PrintBarCode"});
    return S;
}

// Get and Set refuse these even to a user who holds the service right.
const QSet<QString> &SecretProperties()
{
    static const QSet<QString> S = Lower({"Password", "SysAdminPassword", "SCPassword", "NewSCPassword", "NewPasswordTI",
                                          "CashControlPassword"});
    return S;
}

// Connection settings and the register's identity: the service right's.
const QSet<QString> &ServiceProperties()
{
    static const QSet<QString> S = Lower({"ComNumber", "BaudRate", "Timeout", "PortNumber", "ConnectionType", "TCPPort",
        "IPAddress", "UseIPAddress", "ComputerName", "LDComNumber", "LDBaudrate", "LDTimeout", "LDConnectionType",
        "LDTCPPort", "LDIPAddress", "LDUseIPAddress", "LDComputerName", "LDName", "LDNumber", "LDIndex", "LDCount",
        "SerialNumber", "License", "INN", "RNM", "RegistrationNumber", "TableNumber", "RowNumber", "FieldNumber",
        "ValueOfFieldInteger", "ValueOfFieldString", "CashControlHost", "CashControlPort", "CashControlEnabled",
        "CashControlUseTCP", "EscapeIP", "EscapePort", "EscapeTimeout", "LDEscapeIP", "LDEscapePort", "LDEscapeTimeout",
        "CPLogFile", "ComLogFile", "LogOn", "CPLog", "TransferBytes", "TransferByte", "ParentWnd"});
    return S;
}

// Process-wide state behind the free functions below. Object has no QObject parent, so this
// pointer is its only owner; the driver inside it is not owned and must outlive it.
struct TRegistration
{
    bool On = false;
    std::function<bool()> MayService;
    std::unique_ptr<TECRScriptDriver> Object;
};
TRegistration &Registration()
{
    static TRegistration R;
    return R;
}

} // namespace

TECRScriptDriver::TECRScriptDriver(TDriver *ADriver, std::function<bool()> AMayService, QObject *AParent)
    : QObject(AParent), FDriver(ADriver), FMayService(std::move(AMayService))
{
}

// An unlisted method counts as a service one, so a new printing command needs an entry in
// PrintingMethods before ordinary users can run it.
TECRScriptDriver::TAccess TECRScriptDriver::MethodAccess(const QString &AMethod)
{
    return PrintingMethods().contains(AMethod.toLower()) ? acPrinting : acService;
}

// The default is the reverse of MethodAccess: a name in neither table counts as printing, so a new
// connection or identity property needs an entry in ServiceProperties.
TECRScriptDriver::TAccess TECRScriptDriver::PropertyAccess(const QString &AName)
{
    const QString L = AName.toLower();
    if (SecretProperties().contains(L))
        return acSecret;
    return ServiceProperties().contains(L) ? acService : acPrinting;
}

void TECRScriptDriver::Refuse(const QString &AWhat) const
{
    throw EFiscalError(QStringLiteral("Сценарию отчёта недоступно: %1").arg(AWhat));
}

int TECRScriptDriver::Call(const QString &AMethod)
{
    // An empty FMayService counts as no right. The check comes before the password is set, so a
    // refused call leaves the driver untouched.
    if (MethodAccess(AMethod) != acPrinting && !(FMayService && FMayService()))
        Refuse(AMethod);
    // Commands go with the operator's password, which the script never sees.
    FDriver->SetOperatorPassword();
    return FDriver->Call(AMethod);
}

QVariant TECRScriptDriver::Get(const QString &AName) const
{
    const TAccess A = PropertyAccess(AName);
    if (A == acSecret || (A == acService && !(FMayService && FMayService())))
        Refuse(AName);
    const QVariant V = FDriver->Get(AName);
    // Flags read as true for any non-zero value; money stays decimal text.
    if (V.typeId() == QMetaType::Bool || V.typeId() == QMetaType::QString || V.typeId() == QMetaType::QDateTime)
        return V;
    if (V.typeId() == QMetaType::Double)
        return V;
    // Integers of other widths come out as int, and an invalid value as 0.
    return V.toInt();
}

void TECRScriptDriver::Set(const QString &AName, const QVariant &AValue)
{
    const TAccess A = PropertyAccess(AName);
    if (A == acSecret || (A == acService && !(FMayService && FMayService())))
        Refuse(AName);
    const TProp *P = FDriver->PropByName(AName);
    if (!P || !P->IsWritable)
        Refuse(AName + QStringLiteral(" (только для чтения)"));
    // The type of the value held now picks the conversion. A double, such as the emulator's
    // Quantity, matches no branch and goes on as the script gave it.
    const QVariant Current = FDriver->Get(P->Name);
    QVariant V = AValue;
    if (Current.typeId() == QMetaType::QString &&
        (P->Name.startsWith(QLatin1String("Summ"), Qt::CaseInsensitive) || P->Name.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0)) {
        // A JavaScript number would lose kopecks on the way: money comes as text.
        if (AValue.typeId() != QMetaType::QString)
            Refuse(P->Name + QStringLiteral(": сумма передаётся текстом"));
        V = TFiscalMoney::Parse(AValue.toString()).ToString();
    } else if (Current.typeId() == QMetaType::Bool)
        V = AValue.toBool() || AValue.toInt() != 0;
    else if (Current.typeId() == QMetaType::QDateTime) {
        // A number is an OLE Automation date: days since 30.12.1899, the time as the fraction.
        if (AValue.canConvert<double>() && AValue.typeId() != QMetaType::QDateTime && AValue.typeId() != QMetaType::QString) {
            const double D = AValue.toDouble();
            // The cast to qint64 drops the fraction, so the added half rounds to the nearest
            // millisecond. For example, 1.5 gives 129600000 ms, which is 31.12.1899 12:00.
            V = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(D * 86400000.0 + (D >= 0 ? 0.5 : -0.5)));
        } else
            V = AValue.toDateTime();
    } else if (Current.typeId() == QMetaType::Int || Current.typeId() == QMetaType::LongLong)
        V = AValue.toInt();
    FDriver->Set(P->Name, V);
}

// Spaces are trimmed first, so " 0 " is off, while any other text, even "no", is on.
bool ECRSwitchOn(const QString &AValue) { return !AValue.trimmed().isEmpty() && AValue.trimmed() != QLatin1String("0"); }

void RegisterECRScripting(bool AOn, std::function<bool()> AMayService)
{
    TRegistration &R = Registration();
    R.On = AOn;
    // An empty function keeps the check registered earlier, so the switch can be flipped without
    // passing the check again.
    if (AMayService)
        R.MayService = std::move(AMayService);
}

bool ECRScriptingRegistered() { return Registration().On; }

TECRScriptDriver *ECRScriptObject()
{
    TRegistration &R = Registration();
    if (!R.Object) {
        TDriver *D = ECRDriver(); // raises when no driver can be made; the next call tries again
        R.Object = std::make_unique<TECRScriptDriver>(D, R.MayService);
    }
    return R.Object.get();
}
