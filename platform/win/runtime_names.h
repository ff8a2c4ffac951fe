#pragma once
// Where the per-user named objects of the suite live (shared memory blocks, their locks, the
// sockets of debug-line receivers), and how an object's name becomes a file name there.

#include <QByteArray>
#include <QString>

namespace bvxwin {

// $XDG_RUNTIME_DIR when it is a folder of this user closed to others; otherwise a folder
// "brovix-<uid>" of mode 0700 in the system temp folder, created when missing. Throws
// Exception when neither is safe to use.
QString RuntimeDir();

// The name as a file-name part that cannot leave the folder: letters, digits, "_" and "-"
// stay, every other byte of the UTF-8 form becomes "%XX" (so no "/", no "." and no ".." get
// through); very long names are shortened and made unique with a hash.
QString SafeObjectName(const QString &name);

// RuntimeDir() + "/bvx-" + kind + "-" + SafeObjectName(name), in the file-system encoding.
QByteArray RuntimePath(const char *kind, const QString &name);

// The operating system's text for an errno value.
QString SystemErrorMessage(int err);

} // namespace bvxwin
