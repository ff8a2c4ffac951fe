#pragma once
// dBASE files as the imports read them: field names and the records as texts (deleted records
// left out), character fields decoded in the file's code page.

#include "ground/codepage.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

struct TDbfTable
{
    QStringList Fields;
    QList<QStringList> Records;
};

// Raises EbvxException for what is no dBASE file.
TDbfTable ReadDbf(const QByteArray &ABytes, TCodePage ACodePage);
