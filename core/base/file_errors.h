#pragma once
// Errors of files and file names.

#include "ground/exceptions.h"

// A file that cannot be opened: "Cannot open file "<path>". <reason>".
class EFOpenError : public Exception
{
public:
    EFOpenError(const QString &FileName, const QString &Reason)
        : Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason))
    {
    }
};

// A path or file name that cannot be worked with ("Invalid characters in file name").
class EPathError : public Exception
{
public:
    using Exception::Exception;
};
