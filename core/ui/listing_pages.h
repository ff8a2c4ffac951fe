#pragma once
// A text call listing laid out on A4 pages in a monospaced font: into a PDF file or onto a
// printer. The print frame and the queue worker draw listings the same way.

#include <QString>

class QPrinter;

// The listing text as a PDF file (A4, monospaced), and the same pages on a printer.
void WriteListingPdf(const QString &AText, const QString &AFileName);
void PrintListingPages(const QString &AText, QPrinter &APrinter, const QString &ATitle);
