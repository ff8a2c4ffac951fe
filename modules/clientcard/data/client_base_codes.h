#pragma once
// The client base marker clients.app: empty or the own code is the program's own base.
#include <QChar>

inline constexpr QChar OwnBaseAppCode = u'B';
inline constexpr QChar SecondBaseAppCode = u'Z';
