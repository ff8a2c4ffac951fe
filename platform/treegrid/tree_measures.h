// The sizes of a tree row's button, check box and image, which layout, painting and the mouse
// share. Internal to the tree.
#pragma once

namespace treemeasures {
inline constexpr int ButtonSize = 9;
inline constexpr int CheckSize = 13;
inline constexpr int ImageSize = 16;
} // namespace treemeasures
