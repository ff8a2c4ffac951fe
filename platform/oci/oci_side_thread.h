#pragma once
// Side connections of a break, asked from a thread that lives to the program's end (the progress
// manager's): libpq's TLS and random-number state stays with the thread that connected and is
// freed only as that thread ends, and OpenSSL's own exit clean-up comes before such a thread
// ends. Such work runs on a thread of its own instead.

#include <functional>

// Runs Job on a thread that ends with it; Job's exception is raised again on the caller's thread.
void OciRunOnThreadOfItsOwn(const std::function<void()> &Job);
