#pragma once
// The exception roots of the system.
//
// Exception      - every error the code raises itself carries a user-readable message;
// EbvxException  - errors the product raises with a message meant for the user, as opposed to
//                  run-time, database and operating-system errors;
// EAbort         - the silent exception: ends an operation without a message;
// EConvertError  - a value that cannot be converted to the asked type;
// EListError     - a list or iterator asked for an item it does not have.
//
// An exception made while another one is being handled (inside a catch block) keeps the handled
// one as its inner exception, so that wrapping an error never loses it.

#include <QByteArray>
#include <QString>

#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message = QString());
    ~Exception() override = default;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message)
    {
        m_message = message;
        m_what.clear();
    }
    // The exception that was being handled when this one was made, if any.
    const std::exception_ptr &InnerException() const { return m_inner; }
    // The name of the most derived class.
    virtual QString ClassName() const;

    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_what;
    std::exception_ptr m_inner;
};

// The inner-exception capture is on from start-up; these switch it on and off process-wide.
void InstallInnerExceptionHook();
void RemoveInnerExceptionHook();

// The chain from E down through its inner exceptions, one line each joined by CR LF:
// "[Class] message" with class names, else the message alone (an empty message adds no line).
QString InnerExceptionsText(const std::exception_ptr &e, bool withClassNames);
QString InnerExceptionsText(const std::exception &e, bool withClassNames);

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
