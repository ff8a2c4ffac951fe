#pragma once
// What the package manager's files share (tar_pack_man.cpp): not for use outside them.

#include <QString>

#include <exception>

namespace TarPackManUi {

// The server's message without the routine's context lines.
QString ErrorText(const std::exception &E);

} // namespace TarPackManUi
