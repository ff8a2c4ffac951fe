#pragma once
// A session over this test process's database with the modules' containers in its container
// database, and no data module: what the routines of the modules' data/ run on.
#include "modules_session.h"

#include <string>

class TRoutinesSession : public TModulesSession
{
};
