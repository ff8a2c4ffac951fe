#pragma once
// With TZ unset glibc re-reads /etc/localtime on every local-time conversion; naming the file
// once makes it load the zone a single time. Call first thing in main, before Qt or anything
// else reads the time. A TZ set by the user is left as it is.

#include <cstdlib>
#include <ctime>

inline void PinLocalTimeZone()
{
    if (!std::getenv("TZ")) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}
