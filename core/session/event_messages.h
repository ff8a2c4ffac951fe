#pragma once
// The session's message boxes, kept apart from the container headers (both name a
// TNotifyEvent of their own).

#include <QString>

// The database error over the active form.
void ShowSessionError(const QString &Text);
// The exception that reached the application: error icon, captioned Caption.
void ShowApplicationError(const QString &Text, const QString &Caption);
