#pragma once
// Read-change-save of a small file that several programs of the suite may write at once.
//
// The change runs under a lock file beside the file and always sees the last saved content, so
// each writer merges its own change into what the others saved before; the save replaces the
// file in one step (write to a temporary file, then rename), so readers never see half a file.

#include <QByteArray>
#include <QString>

#include <functional>

namespace bvxwin {

// change(content, exists) edits content and returns true when it must be saved.
// Returns false with a reason in error when the lock could not be had or the save failed.
bool UpdateFileLocked(const QString &path, const std::function<bool(QByteArray &content, bool exists)> &change,
                      QString *error = nullptr);

// How long a writer waits for another one before giving up.
constexpr int kFileLockTimeoutMs = 5000;

} // namespace bvxwin
