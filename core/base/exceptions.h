#pragma once
// The exception roots of the system.
//
// Exception      - every error the code raises itself carries a user-readable message;
// EbvxException  - errors the product raises with a message meant for the user, as opposed to
//                  run-time, database and operating-system errors;
// EAbort         - the silent exception: ends an operation without a message;
// EConvertError  - a value that cannot be converted to the asked type;
// EListError     - a list or iterator asked for an item it does not have.

#include <QByteArray>
#include <QString>

#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message = QString()) : m_message(std::move(message)) {}
    ~Exception() override = default;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message)
    {
        m_message = message;
        m_what.clear();
    }

    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_what;
};

class EbvxException : public Exception
{
public:
    using Exception::Exception;
};

class EAbort : public Exception
{
public:
    explicit EAbort(QString message = QStringLiteral("Operation aborted")) : Exception(std::move(message)) {}
};

// Ends the current operation silently.
[[noreturn]] void Abort();

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

class EListError : public Exception
{
public:
    using Exception::Exception;
};
