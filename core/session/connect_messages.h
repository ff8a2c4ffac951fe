#pragma once
// The message boxes of the connect, kept apart from the container headers (both name a
// TNotifyEvent of their own).

#include <QString>

void ShowConnectError(const QString &Text);
void ShowConnectWarning(const QString &Text);
void ShowConnectInfo(const QString &Text);
// The information box with OK and Cancel; true when the user pressed OK.
bool AskConnectOkCancel(const QString &Text);
