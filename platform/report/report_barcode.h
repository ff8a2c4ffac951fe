#pragma once
// Bar codes of templates, encoded by zint (Debian's libzint) and drawn as vector bars with
// QPainter, so that the preview, the PDF and the printed page show the same crisp symbol.

#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

struct TrBarcodeSymbology
{
    QString Name;        // as a template stores it ("bcCode128")
    QString Caption;     // as the designer lists it
    int ZintId = 0;
    bool TwoD = false;   // square modules: drawn without stretching
};

// The symbologies templates may use, in the designer's order.
const QList<TrBarcodeSymbology> &BarcodeSymbologies();
// Null for a name not in the list (compared case-insensitively).
const TrBarcodeSymbology *FindBarcodeSymbology(const QString &Name);

// The symbol in zint's vector units: bars (and the human-readable text when shown).
struct TrBarcodeShape
{
    double Width = 0, Height = 0;
    bool TwoD = false;
    QList<QRectF> Bars;
    struct Label
    {
        QPointF At;     // baseline point
        double Size = 0;
        int HAlign = 0; // 0 centre, 1 left, 2 right
        QString Text;
    };
    QList<Label> Labels;
};

// Encodes Text; raises EbvxException with zint's reason on a text the symbology cannot take,
// or an unknown symbology.
TrBarcodeShape EncodeBarcode(const QString &Symbology, const QString &Text, bool ShowText);

// zint's own module matrix of the same text (rows of Width modules, true = dark).
struct TrBarcodeModules
{
    int Rows = 0, Width = 0;
    std::vector<std::vector<bool>> Dark;
};
TrBarcodeModules BarcodeModules(const QString &Symbology, const QString &Text);

// Draws Shape into R: linear codes fill the rectangle, two-dimensional ones keep square
// modules, centred.
void PaintBarcode(QPainter &Painter, const QRectF &R, const TrBarcodeShape &Shape);

// A prepared bar code carries its symbology, text flag and data in its text.
QString BarcodeToText(const QString &Symbology, bool ShowText, const QString &Data);
bool BarcodeFromText(const QString &Text, QString &Symbology, bool &ShowText, QString &Data);
