#pragma once
// Small helpers that the files of the contracts panes' base share.

#include "base/global_config.h"

#include <QString>

namespace ContractsChild {

inline const QString kSetup = QStringLiteral("setup");

inline TGlobalConfig *Config() { return GlobalConfig(); }

// Tags of the tree view's levels.
inline constexpr int kOwnTag = 1, kGroupTag = 2, kContractTag = 3;

} // namespace ContractsChild
