#pragma once
// Helpers the files of the generic import dialog share.

#include <QString>
#include <QVariant>

#include <exception>

// The message of an error as the user reads it.
QString ImportErrorText(const std::exception &e);
// A value of a read row as the preview shows it: dates without a midnight time.
QString ImportDisplayValue(const QVariant &V);
