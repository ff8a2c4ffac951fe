#pragma once
// The fiscal register's driver as the program sees it: named properties and methods without
// arguments that return the driver's result code (0 = success). A command takes its input from
// the properties set before it and leaves its output in them; ResultCode and
// ResultCodeDescription describe the last command. A real driver and the emulator both plug in
// behind this interface; the program never sets a driver's connection settings.

#include "ground/exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// A driver call that failed without a result code (the driver itself broke down).
class EFiscalError : public Exception
{
public:
    using Exception::Exception;
};

class IFiscalDriver
{
public:
    virtual ~IFiscalDriver() = default;

    // The driver's own property table, in its order. Names compare without regard to case.
    struct TPropertyInfo
    {
        QString Name;
        bool Writable = false;
    };
    virtual QList<TPropertyInfo> Properties() const = 0;
    virtual QStringList Methods() const = 0;

    // Money properties (Price, Summ1..4) travel as decimal text with four decimals, dates as
    // QDateTime, flags as bool. Unknown names and writes of read-only ones raise EFiscalError.
    virtual QVariant Get(const QString &AName) const = 0;
    virtual void Set(const QString &AName, const QVariant &AValue) = 0;
    // Runs one method; its result code. An unknown method raises EFiscalError.
    virtual int Call(const QString &AMethod) = 0;
    // The driver's own settings dialog (port, speed, time-outs).
    virtual void ShowProperties() {}
};
