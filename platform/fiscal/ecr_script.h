#pragma once
// The register as report scripts reach it. A script may print: read the state, run the status,
// slip-document and non-fiscal printing commands and set their inputs. Everything else the
// driver has (fiscalisation, fiscal memory, tables, serial number, licence, connection
// settings) needs the service right; passwords are never readable and never written from a
// script. Money travels as decimal text with four decimals, never as a JavaScript number.

#include "fiscal/fiscal_wrapper.h"

#include <QObject>
#include <QVariant>

#include <functional>

class TECRScriptDriver : public QObject
{
    Q_OBJECT
public:
    // AMayService: whether the user holds the right to the register's service commands.
    TECRScriptDriver(TDriver *ADriver, std::function<bool()> AMayService, QObject *AParent = nullptr);

    // A method's result code, returned as it is (a non-zero code is no error).
    Q_INVOKABLE int Call(const QString &AMethod);
    Q_INVOKABLE QVariant Get(const QString &AName) const;
    Q_INVOKABLE void Set(const QString &AName, const QVariant &AValue);

    enum TAccess { acPrinting, acService, acSecret };
    static TAccess MethodAccess(const QString &AMethod);
    static TAccess PropertyAccess(const QString &AName);

private:
    void Refuse(const QString &AWhat) const;
    TDriver *FDriver;
    std::function<bool()> FMayService;
};

// Whether the scripts of reports built from now on get the register ("ECRDriver"); follows the
// installation's switch ECR_DRIVER_INSTALLED (on unless empty or "0"). Registering twice lists
// it once.
void RegisterECRScripting(bool AOn, std::function<bool()> AMayService = {});
bool ECRScriptingRegistered();
bool ECRSwitchOn(const QString &AValue);
// The one script object of the process, over ECRDriver(); made on first use.
TECRScriptDriver *ECRScriptObject();
