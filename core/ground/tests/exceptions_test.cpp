/*
 * Exercises message text, the capture of inner exceptions and the text made from a chain. The
 * chain tests throw from inside catch blocks, since an inner exception is picked up only while
 * another one is being handled.
 */
#include <gtest/gtest.h>

#include "ground/exceptions.h"

TEST(Exceptions, MessageTravelsAsUtf8ThroughWhat)
{
    try {
        throw EbvxException(QStringLiteral("Клиент не найден"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Клиент не найден"));
        EXPECT_STREQ(e.what(), "Клиент не найден");
    }
    Exception e(QStringLiteral("a"));
    (void)e.what();
    // The what() call before this filled the cached bytes, so the test fails if SetMessage leaves
    // them in place.
    e.SetMessage(QStringLiteral("b"));
    EXPECT_STREQ(e.what(), "b");
}

TEST(Exceptions, AbortIsSilentAndNotAProductError)
{
    EXPECT_THROW(Abort(), EAbort);
    try {
        // The EbvxException handler comes first: if EAbort derived from that class, it would be
        // caught there and fail the test.
        Abort();
    } catch (const EbvxException &) {
        FAIL() << "EAbort is not a product error";
    } catch (const Exception &) {
    }
}

namespace {
// Sits in an unnamed namespace, so its demangled name carries the "(anonymous namespace)::" prefix
// expected below.
class EDatabaseProbe : public Exception
{
public:
    using Exception::Exception;
};
} // namespace

TEST(InnerExceptions, AnErrorRaisedWhileHandlingAnotherKeepsIt)
{
    try {
        try {
            throw EDatabaseProbe(QStringLiteral("ORA-00001: unique constraint violated"));
        } catch (const Exception &) {
            throw EbvxException(QStringLiteral("Такой код уже есть"));
        }
    } catch (const EbvxException &e) {
        EXPECT_EQ(InnerExceptionsText(e, true),
                  QStringLiteral("[EbvxException] Такой код уже есть\r\n"
                                 "[(anonymous namespace)::EDatabaseProbe] ORA-00001: unique constraint violated"));
        // Inside the handler current_exception is the same object as e, so both overloads must
        // give the same chain.
        EXPECT_EQ(InnerExceptionsText(std::current_exception(), false),
                  QStringLiteral("Такой код уже есть\r\nORA-00001: unique constraint violated"));
    }
}

TEST(InnerExceptions, EmptyMessagesAndStandardErrors)
{
    try {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            try {
                // The middle link has no message: it is left out of the plain text, but with class
                // names it still shows as "[Exception] ".
                throw Exception();
            } catch (...) {
                throw EbvxException(QStringLiteral("Не удалось сохранить"));
            }
        }
    } catch (const Exception &e) {
        EXPECT_EQ(InnerExceptionsText(e, false), QStringLiteral("Не удалось сохранить\r\ndisk full"));
        EXPECT_EQ(InnerExceptionsText(e, true),
                  QStringLiteral("[EbvxException] Не удалось сохранить\r\n[Exception] \r\n"
                                 "[std::runtime_error] disk full"));
    }
    // Raised while nothing is handled: no inner exception.
    try {
        throw EbvxException(QStringLiteral("one"));
    } catch (const Exception &e) {
        EXPECT_FALSE(e.InnerException());
        EXPECT_EQ(InnerExceptionsText(e, true), QStringLiteral("[EbvxException] one"));
    }
    EXPECT_EQ(InnerExceptionsText(std::exception_ptr(), true), QString());
}

TEST(InnerExceptions, HookCanBeSwitchedOff)
{
    RemoveInnerExceptionHook();
    try {
        try {
            throw Exception(QStringLiteral("first"));
        } catch (...) {
            throw Exception(QStringLiteral("second"));
        }
    } catch (const Exception &e) {
        EXPECT_FALSE(e.InnerException());
    }
    // The flag is process-wide, so it is switched on again for tests that run later in the same
    // process.
    InstallInnerExceptionHook();
}
