#pragma once
// What an operation raised, for the tests that check errors.
#include "ground/exceptions.h"

#include <QString>

#include <stdexcept>

namespace bvxtest {

// The message of the exception of class E that f raises, or "<no exception>"; other exceptions
// pass.
template <class E = Exception, class F>
QString MessageOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// The exception of class E that f raises; when it raises none the test fails with an error.
template <class E, class F>
E ErrorOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    throw std::runtime_error("no exception of the expected class");
}

} // namespace bvxtest
