/*
 * Turns text into bar codes through zint and paints them. EncodeBarcode and BarcodeModules both go
 * through Encoded, which looks the symbology up in a static table and lets zint encode; they then
 * copy out vector bars with labels, or a module matrix, before the symbol is freed. PaintBarcode
 * works from such a copy alone and scales it to a rectangle. BarcodeToText and BarcodeFromText
 * pack symbology, text flag and data into one string and back, so the two must change together.
 */
#include "report/report_barcode.h"

#include "ground/exceptions.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

using TSymbolPtr = std::unique_ptr<zint_symbol, void (*)(zint_symbol *)>;

// A symbol made and encoded; raises with zint's reason when the text does not fit.
TSymbolPtr Encoded(const QString &Symbology, const QString &Text, bool ShowText, bool Vector)
{
    const TrBarcodeSymbology *s = FindBarcodeSymbology(Symbology);
    if (!s)
        throw EbvxException(QStringLiteral("Неизвестный вид штрих-кода \"%1\"").arg(Symbology));
    if (Text.isEmpty())
        throw EbvxException(QStringLiteral("Штрих-код %1: нет данных").arg(s->Caption));
    // The deleter frees the symbol on the throwing paths below as well as when the caller drops
    // it.
    TSymbolPtr sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        throw std::bad_alloc();
    sym->symbology = s->ZintId;
    sym->show_hrt = ShowText ? 1 : 0;
    // GS1_MODE makes zint read the application identifiers in the data; UNICODE_MODE tells it the
    // bytes are UTF-8, which is what toUtf8 gives.
    sym->input_mode = s->ZintId == BARCODE_GS1_128 ? GS1_MODE : UNICODE_MODE;
    // Must outlive the encode call, since bytes points into it.
    const QByteArray data = Text.toUtf8();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    // The vector call fills sym->vector, which EncodeBarcode reads; the plain one leaves the
    // modules in encoded_data for BarcodeModules. The final 0 is the rotation angle.
    const int rc = Vector ? ZBarcode_Encode_and_Buffer_Vector(sym.get(), bytes, int(data.size()), 0)
                            : ZBarcode_Encode(sym.get(), bytes, int(data.size()));
    // Codes below ZINT_ERROR are success or warnings, and a symbol with a warning is still
    // returned.
    if (rc >= ZINT_ERROR)
        throw EbvxException(QStringLiteral("Штрих-код %1: данные \"%2\" не кодируются (%3)")
                                .arg(s->Caption, Text, QString::fromUtf8(sym->errtxt)));
    return sym;
}

} // namespace

const QList<TrBarcodeSymbology> &BarcodeSymbologies()
{
    // Built once, on first use, and never changed, so pointers into it from FindBarcodeSymbology
    // stay valid for the rest of the run. The first string is the key looked up by name: changing
    // one makes texts that carry the old key unknown.
    static const QList<TrBarcodeSymbology> list = {
        {QStringLiteral("bcCode128"), QStringLiteral("Code 128"), BARCODE_CODE128, false},
        {QStringLiteral("bcCode128B"), QStringLiteral("Code 128 B"), BARCODE_CODE128B, false},
        {QStringLiteral("bcCodeEAN128"), QStringLiteral("GS1-128 (EAN-128)"), BARCODE_GS1_128, false},
        {QStringLiteral("bcCode39"), QStringLiteral("Code 39"), BARCODE_CODE39, false},
        {QStringLiteral("bcCode39Extended"), QStringLiteral("Code 39 Extended"), BARCODE_EXCODE39, false},
        {QStringLiteral("bcCode93"), QStringLiteral("Code 93"), BARCODE_CODE93, false},
        {QStringLiteral("bcCode_2_5_interleaved"), QStringLiteral("2 из 5 Interleaved"), BARCODE_C25INTER, false},
        {QStringLiteral("bcCode_2_5_industrial"), QStringLiteral("2 из 5 Industrial"), BARCODE_C25IND, false},
        {QStringLiteral("bcCode_2_5_matrix"), QStringLiteral("2 из 5 Matrix"), BARCODE_C25STANDARD, false},
        {QStringLiteral("bcCodeITF14"), QStringLiteral("ITF-14"), BARCODE_ITF14, false},
        {QStringLiteral("bcCodeCodabar"), QStringLiteral("Codabar"), BARCODE_CODABAR, false},
        {QStringLiteral("bcCodeMSI"), QStringLiteral("MSI Plessey"), BARCODE_MSI_PLESSEY, false},
        {QStringLiteral("bcCodePostNet"), QStringLiteral("PostNet"), BARCODE_POSTNET, false},
        {QStringLiteral("bcCodeEAN8"), QStringLiteral("EAN-8"), BARCODE_EANX, false},
        {QStringLiteral("bcCodeEAN13"), QStringLiteral("EAN-13"), BARCODE_EANX, false},
        {QStringLiteral("bcCodeUPC_A"), QStringLiteral("UPC-A"), BARCODE_UPCA, false},
        {QStringLiteral("bcCodeUPC_E"), QStringLiteral("UPC-E"), BARCODE_UPCE, false},
        {QStringLiteral("bcCodePDF417"), QStringLiteral("PDF417"), BARCODE_PDF417, false},
        {QStringLiteral("bcCodeQR"), QStringLiteral("QR Code"), BARCODE_QRCODE, true},
        {QStringLiteral("bcCodeDataMatrix"), QStringLiteral("Data Matrix"), BARCODE_DATAMATRIX, true},
    };
    return list;
}

const TrBarcodeSymbology *FindBarcodeSymbology(const QString &Name)
{
    for (const TrBarcodeSymbology &s : BarcodeSymbologies())
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TrBarcodeShape EncodeBarcode(const QString &Symbology, const QString &Text, bool ShowText)
{
    // EAN-8 and EAN-13 share zint's symbology; the digits decide, so the length is checked here.
    const QString name = Symbology.toLower();
    // Sizes are 7 or 12 without the check digit, 8 or 13 with it. An empty text is refused here
    // too, before Encoded sees it. The lookup in the message cannot be null, because the name has
    // just matched an entry of the table.
    if ((name == QLatin1String("bccodeean8") && Text.size() != 7 && Text.size() != 8) ||
        (name == QLatin1String("bccodeean13") && Text.size() != 12 && Text.size() != 13))
        throw EbvxException(QStringLiteral("Штрих-код %1: данные \"%2\" не кодируются (нужно %3 цифр)")
                                .arg(FindBarcodeSymbology(Symbology)->Caption, Text,
                                     name == QLatin1String("bccodeean8") ? QStringLiteral("7 или 8") : QStringLiteral("12 или 13")));
    // Has to come before the unguarded lookup below: Encoded throws on an unknown symbology, so
    // that lookup finds an entry.
    TSymbolPtr sym = Encoded(Symbology, Text, ShowText, true);
    TrBarcodeShape out;
    out.TwoD = FindBarcodeSymbology(Symbology)->TwoD;
    out.Width = sym->vector->width;
    out.Height = sym->vector->height;
    // The rectangles are a linked list owned by sym, so their numbers are copied out. Those of
    // other colours are left out of Bars.
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) // foreground or black
            out.Bars.append(QRectF(r->x, r->y, r->width, r->height));
    // The text is UTF-8 and its length is in bytes, hence the conversion with an explicit length.
    for (const zint_vector_string *s = sym->vector->strings; s; s = s->next)
        out.Labels.append({QPointF(s->x, s->y), s->fsize, s->halign,
                           QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length)});
    return out;
}

TrBarcodeModules BarcodeModules(const QString &Symbology, const QString &Text)
{
    TSymbolPtr sym = Encoded(Symbology, Text, false, false);
    TrBarcodeModules m;
    m.Rows = sym->rows;
    m.Width = sym->width;
    for (int r = 0; r < m.Rows; ++r) {
        std::vector<bool> row(size_t(m.Width));
        // Modules are packed eight to a byte, lowest bit first: x = 10 reads byte 1 (10 >> 3), bit
        // 2 (10 & 7).
        for (int x = 0; x < m.Width; ++x)
            row[size_t(x)] = (sym->encoded_data[r][x >> 3] >> (x & 7)) & 1;
        m.Dark.push_back(std::move(row));
    }
    return m;
}

void PaintBarcode(QPainter &P, const QRectF &R, const TrBarcodeShape &S)
{
    // Keeps the divisions below from a zero width or height; an empty shape or rectangle draws
    // nothing.
    if (S.Width <= 0 || S.Height <= 0 || R.isEmpty())
        return;
    double sx = R.width() / S.Width, sy = R.height() / S.Height;
    QPointF origin = R.topLeft();
    // The smaller scale serves both axes and the spare room is split evenly. A 20 x 20 symbol in a
    // 100 x 60 rectangle has scales 5 and 3, takes 3, and is shifted right by (100 - 60) / 2 = 20.
    if (S.TwoD) {
        sx = sy = std::min(sx, sy);
        origin += QPointF((R.width() - S.Width * sx) / 2, (R.height() - S.Height * sy) / 2);
    }
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    // An outline would widen the bars and narrow the gaps between them; the pen comes back for the
    // labels.
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::black);
    for (const QRectF &b : S.Bars)
        P.drawRect(QRectF(origin.x() + b.x() * sx, origin.y() + b.y() * sy, b.width() * sx, b.height() * sy));
    P.setPen(Qt::black);
    for (const TrBarcodeShape::Label &l : S.Labels) {
        QFont f(QStringLiteral("DejaVu Sans"));
        // The smaller scale keeps a label from growing with a stretch along one axis: size 8 at
        // scales 2.5 and 2 gives 16 pixels. The floor of 1 is there because Qt refuses a pixel
        // size of zero.
        f.setPixelSize(std::max(1, int(l.Size * std::min(sx, sy) + 0.5)));
        P.setFont(f);
        const QPointF at(origin.x() + l.At.x() * sx, origin.y() + l.At.y() * sy);
        const double w = QFontMetricsF(f).horizontalAdvance(l.Text);
        // drawText starts at the left end of the baseline, so right-aligned text moves back by its
        // width and centred text by half: 40 wide and centred at 100, it starts at 80.
        const double x = l.HAlign == 1 ? at.x() : l.HAlign == 2 ? at.x() - w : at.x() - w / 2;
        P.drawText(QPointF(x, at.y()), l.Text);
    }
    P.restore();
}

QString BarcodeToText(const QString &Symbology, bool ShowText, const QString &Data)
{
    return Symbology + QLatin1Char('\n') + (ShowText ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('\n') + Data;
}

bool BarcodeFromText(const QString &Text, QString &Symbology, bool &ShowText, QString &Data)
{
    const qsizetype a = Text.indexOf(QLatin1Char('\n'));
    // The second line break ends the flag, and later ones belong to the data, so data may span
    // lines. "bcCodeQR\n1\nabc" gives a = 8 and b = 10, hence the name, "1" and "abc".
    const qsizetype b = a < 0 ? -1 : Text.indexOf(QLatin1Char('\n'), a + 1);
    // With fewer than two line breaks the output arguments are left as they were.
    if (b < 0)
        return false;
    Symbology = Text.left(a);
    ShowText = Text.mid(a + 1, b - a - 1) == QLatin1String("1");
    Data = Text.mid(b + 1);
    return true;
}
