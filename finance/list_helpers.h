// Small widget and error helpers shared by bxPos's list windows; they live with the debtors' screens
// of the payments module.
#pragma once

#include "payments/list_helpers.h"
