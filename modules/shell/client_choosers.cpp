/*
 * Keeps one process-wide set of choosers, created empty on first use.
 */
#include "shell/client_choosers.h"

TClientChoosers &ClientChoosers()
{
    static TClientChoosers choosers;
    return choosers;
}
