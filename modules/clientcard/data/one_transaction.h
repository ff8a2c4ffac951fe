#pragma once
// A unit of work that ends with its own commit.

#include "base/db_connection.h"

#include <exception>

// Runs Work and commits, or on any failure rolls back and raises again.
template <class F>
void InOneTransaction(TbuDBConnection *C, F &&Work)
{
    try {
        Work();
        C->Commit();
    } catch (...) {
        try {
            if (C->InTransaction() || C->InWriteTransaction())
                C->Rollback();
        } catch (const std::exception &) {
            // The first error is the one to show.
        }
        throw;
    }
}
