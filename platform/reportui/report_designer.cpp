/*
 * Edits a report template in a dialog: a canvas shows the bands with their objects, and a tree, a
 * property form and further tabs work on the same data. The dialog owns a copy of the template,
 * and the canvas changes that copy directly. The selection lives in the canvas: tree clicks go to
 * Select, whose SelectionChanged signal makes ShowProperties fill the form, and edits in the form
 * return through ApplyProperties. m_filling marks the times when code fills the widgets, so that
 * their signals are not taken for edits. The script and the query texts are read from their
 * editors only by TakeEditors, just before the save callbacks get the template.
 */
#include "reportui/report_designer.h"
#include "reportui/report_dialog_designer.h"
#include "reportui/report_series_editor.h"
#include "report/report_barcode.h"
#include "report/report_catalogue.h"
#include "report/report_render.h"
#include "ground/exceptions.h"
#include <QCheckBox>
#include <QComboBox>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <algorithm>
#include <QFile>
#include <QMessageBox>
#include <QImageReader>
#include <QImage>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr double kCaption = 4;  // mm of a band's caption strip
constexpr double kGap = 1;      // mm between bands

// Gives, for example, "Данные: M (R)" for a master band M over the data set R. The canvas and the
// tree both use it, so a band reads the same in both.
QString BandCaption(const TrBand &B)
{
    static const QHash<TrBandKind, QString> names = {
        {TrBandKind::ReportTitle, QStringLiteral("Заголовок отчёта")}, {TrBandKind::PageHeader, QStringLiteral("Заголовок страницы")},
        {TrBandKind::PageFooter, QStringLiteral("Подвал страницы")},   {TrBandKind::MasterData, QStringLiteral("Данные")},
        {TrBandKind::DetailData, QStringLiteral("Подчинённые данные")}, {TrBandKind::GroupHeader, QStringLiteral("Заголовок группы")},
        {TrBandKind::GroupFooter, QStringLiteral("Подвал группы")},    {TrBandKind::ReportSummary, QStringLiteral("Итоги отчёта")},
        {TrBandKind::Child, QStringLiteral("Дочерний")},
    };
    QString s = names.value(B.Kind) + QStringLiteral(": ") + B.Name;
    if (!B.DataSet.isEmpty())
        s += QStringLiteral(" (") + B.DataSet + QLatin1Char(')');
    return s;
}

// Rounds to the nearest half millimetre: 3.3 becomes 3.5 and 3.2 becomes 3.
double Snap(double V) { return std::round(V * 2) / 2; }

} // namespace

// ---- canvas ----

TrDesignCanvas::TrDesignCanvas(TrTemplate &Template, QWidget *Parent) : QWidget(Parent), m_t(Template)
{
    setObjectName(QStringLiteral("designCanvas"));
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    // The scroll area does not resize its widget, so the canvas has to take its full size itself.
    resize(sizeHint());
}

// The factor between the template's millimetres and the canvas's pixels, about 3.78 at 96 dpi.
// Painting and mouse handling must both use it, or clicks would miss what is drawn.
double TrDesignCanvas::DotsPerMm() const { return logicalDpiX() / 25.4; }

// Returns where a band's body starts, in mm from the top of the canvas and below the band's own
// caption. With a top margin of 10 and a first band 8 high, band 0 starts at 10 + 4 = 14 and band
// 1 at 10 + 4 + 8 + 1 + 4 = 27. These are design positions: on a printed page there are no
// captions or gaps.
double TrDesignCanvas::BandTop(int Band) const
{
    double y = m_t.MarginTop;
    for (int i = 0; i < Band; ++i)
        y += kCaption + m_t.Bands[i].Height + kGap;
    return y + kCaption;
}

QSize TrDesignCanvas::sizeHint() const
{
    const double k = DotsPerMm();
    // The height follows the bands and not the page: the end of the last band plus 10 mm, or 50 mm
    // for a template without bands.
    const double h = m_t.Bands.isEmpty() ? 50 : BandTop(int(m_t.Bands.size()) - 1) + m_t.Bands.last().Height + 10;
    return QSize(int(m_t.PageWidth * k) + 1, int(h * k) + 1);
}

// Gives the top left corner of an object in canvas pixels, or (-1, -1) when no band of that name
// has an object with this index.
QPointF TrDesignCanvas::ObjectPos(const QString &BandName, int Index) const
{
    for (int b = 0; b < m_t.Bands.size(); ++b)
        if (m_t.Bands[b].Name == BandName && Index < m_t.Bands[b].Objects.size()) {
            const QRectF r = m_t.Bands[b].Objects[Index].Rect;
            const double k = DotsPerMm();
            return QPointF((m_t.MarginLeft + r.x()) * k, (BandTop(b) + r.y()) * k);
        }
    return QPointF(-1, -1);
}

// Object -1 means the band itself is selected, and -1 for both means nothing is. An unchanged
// selection emits no signal, so a click on the selected object does not refill the form. The
// indices are not checked here, so callers pass only existing ones.
void TrDesignCanvas::Select(int Band, int Object)
{
    if (Band == m_band && Object == m_object)
        return;
    m_band = Band;
    m_object = Object;
    update();
    emit SelectionChanged();
}

void TrDesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double k = DotsPerMm();
    p.fillRect(rect(), Qt::white);
    QFont small = font();
    small.setPixelSize(std::max(8, int(2.6 * k)));
    for (int b = 0; b < m_t.Bands.size(); ++b) {
        const TrBand &band = m_t.Bands[b];
        const double top = BandTop(b);
        const QRectF caption(0, (top - kCaption) * k, m_t.PageWidth * k, kCaption * k);
        p.fillRect(caption, QColor(0xdd, 0xe6, 0xf0));
        p.setPen(QColor(0x40, 0x50, 0x60));
        p.setFont(small);
        p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, BandCaption(band));
        const QRectF area(m_t.MarginLeft * k, top * k, (m_t.PageWidth - m_t.MarginLeft - m_t.MarginRight) * k, band.Height * k);
        p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DashLine));
        p.drawRect(area);
        // Objects are painted in list order, so a later one covers an earlier one. mousePressEvent
        // searches the list backwards to pick the one on top.
        for (int o = 0; o < band.Objects.size(); ++o) {
            const TrObject &obj = band.Objects[o];
            const QRectF r((m_t.MarginLeft + obj.Rect.x()) * k, (top + obj.Rect.y()) * k, obj.Rect.width() * k,
                           obj.Rect.height() * k);
            p.setPen(QPen(Qt::black, 1));
            // A line is the diagonal of its rectangle, so a height of 0 gives a horizontal one. A
            // picture whose bytes don't decode and a chart without series pass the branches below
            // and end in the last one, as a frame with the object's name.
            if (obj.Kind == TrObjectKind::Line) {
                p.drawLine(r.topLeft(), r.bottomRight());
            } else if (obj.Kind == TrObjectKind::Picture && !QImage::fromData(obj.Picture).isNull()) {
                p.drawImage(r, QImage::fromData(obj.Picture));
            } else if (obj.Kind == TrObjectKind::Chart && !obj.Series.isEmpty()) {
                // Series over a data set have no points before the run: a few made-up ones show
                // their kinds and colours side by side.
                QList<TrChartSeries> shown = obj.Series;
                // The points go into the copy, so the template never receives them. The formula
                // shifts each series so that they don't cover each other: series 0 gets 2, 5, 3, 6
                // and series 1 gets 4, 2, 5, 3.
                for (qsizetype i = 0; i < shown.size(); ++i)
                    if (shown[i].Points.isEmpty())
                        for (int n = 0; n < 4; ++n)
                            shown[i].Points.append({QString::number(n + 1), double(n), double(2 + (n * 3 + int(i) * 2) % 5), false});
                PaintChartObject(p, r, shown, k);
                p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
                p.drawRect(r);
            } else if (obj.Kind == TrObjectKind::Barcode && !obj.Text.contains(QLatin1Char('['))) {
                // Fixed data show as the code they print; an expression is known only at run time.
                try {
                    // Data the chosen symbology can't encode raise an exception. Its message is
                    // painted in place of the code, so one bad object does not stop the painting
                    // of the rest.
                    PaintBarcode(p, r, EncodeBarcode(obj.Symbology, obj.Text, obj.ShowText));
                } catch (const EbvxException &e) {
                    p.setPen(QPen(Qt::red, 1, Qt::DotLine));
                    p.drawRect(r);
                    p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, e.Message());
                }
            } else {
                p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, obj.Frame ? Qt::SolidLine : Qt::DotLine));
                p.drawRect(r);
                QFont f(obj.FontFamily);
                // Points are turned into millimetres and then into canvas pixels: 10 pt is 3.53
                // mm, or 13 pixels at 96 dpi. The lower bound keeps the size valid, since Qt needs
                // a pixel size above 0.
                f.setPixelSize(std::max(6, int(obj.FontSize * 25.4 / 72 * k)));
                f.setBold(obj.Bold);
                p.setFont(f);
                p.setPen(Qt::black);
                // An Align of 0 stands for left and vertically centred. Expressions such as
                // [R.name] appear as written, because no data are read here.
                p.drawText(r.adjusted(2, 0, -2, 0), (obj.Align ? obj.Align : int(Qt::AlignLeft | Qt::AlignVCenter)),
                           obj.Kind == TrObjectKind::Text || obj.Kind == TrObjectKind::Barcode ? obj.Text : obj.Name);
            }
            // The mark is drawn one pixel outside the object, so its own frame stays visible.
            if (b == m_band && o == m_object) {
                p.setPen(QPen(QColor(0x10, 0x60, 0xd0), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(-1, -1, 1, 1));
            }
        }
    }
}

// Finds what lies under the pointer by going through bands and objects from last to first. An
// object is tested before the free area of its band, and a click that hits neither clears the
// selection.
void TrDesignCanvas::mousePressEvent(QMouseEvent *E)
{
    const double k = DotsPerMm();
    const QPointF mm = E->position() / k;
    for (int b = int(m_t.Bands.size()) - 1; b >= 0; --b) {
        const TrBand &band = m_t.Bands[b];
        const double top = BandTop(b);
        for (int o = int(band.Objects.size()) - 1; o >= 0; --o) {
            // Object rectangles are relative to the band's body, so they are moved by the left
            // margin and the band's top before the test.
            QRectF r = band.Objects[o].Rect.translated(m_t.MarginLeft, top);
            if (r.height() < 1)
                r.adjust(0, -1, 0, 1); // lines are thin
            if (r.contains(mm)) {
                Select(b, o);
                // The pointer and the rectangle at the press are kept as the base of the whole
                // drag. In a read-only designer an object can be selected but not moved.
                m_dragging = !ReadOnly;
                m_pressMm = mm;
                m_startRect = band.Objects[o].Rect;
                return;
            }
        }
        // A click on the band's free area selects the band (new objects go there).
        if (mm.y() >= top - kCaption && mm.y() <= top + band.Height) {
            Select(b, -1);
            return;
        }
    }
    Select(-1, -1);
}

void TrDesignCanvas::mouseMoveEvent(QMouseEvent *E)
{
    if (!m_dragging || m_band < 0 || m_object < 0)
        return;
    // The offset is taken from the press and not from the last move. Otherwise rounding to half a
    // millimetre would swallow slow movements, each being too small to reach the next step.
    const QPointF d = E->position() / DotsPerMm() - m_pressMm;
    TrBand &band = m_t.Bands[m_band];
    QRectF r = m_startRect;
    // The object stays inside its band and between the side margins. The inner max keeps the upper
    // limit from falling below 0, which std::clamp does not allow: an object 120 mm wide on a 90
    // mm area simply stays at 0.
    r.moveTo(std::clamp(Snap(r.x() + d.x()), 0.0, std::max(0.0, m_t.PageWidth - m_t.MarginLeft - m_t.MarginRight - r.width())),
             std::clamp(Snap(r.y() + d.y()), 0.0, std::max(0.0, band.Height - r.height())));
    // Most moves end on the same half millimetre, and those cause no repaint and do not mark the
    // template as changed.
    if (r != band.Objects[m_object].Rect) {
        band.Objects[m_object].Rect = r;
        update();
        emit Changed();
    }
}

void TrDesignCanvas::mouseReleaseEvent(QMouseEvent *E)
{
    // The last position is applied while m_dragging is still set; after that the move handler
    // would ignore it.
    mouseMoveEvent(E);
    m_dragging = false;
}

// ---- designer ----

std::function<QStringList()> &TrDesigner::TableNamesHook()
{
    // One function is shared by all designers and is empty until the program assigns it through
    // the returned reference.
    static std::function<QStringList()> f;
    return f;
}

std::function<bool(QWidget *, TrDataSetDef &)> &TrDesigner::EditComponentHook()
{
    // The hook gets the owner window and the data set to edit in place. It is empty at first, and
    // EditDataSet then returns false.
    static std::function<bool(QWidget *, TrDataSetDef &)> f;
    return f;
}

bool TrDesigner::EditDataSet(int Index)
{
    // TbvxContainer has no SQL text of its own: no editor opens for it.
    if (m_readOnly || Index < 0 || Index >= m_t.DataSets.size() || !EditComponentHook() ||
        !HasSqlEditor(m_t.DataSets[Index].ClassName))
        return false;
    // The hook works on the data set inside the template. A false result means nothing was
    // accepted, so the template is not marked as changed.
    if (!EditComponentHook()(this, m_t.DataSets[Index]))
        return false;
    m_modified = true;
    DataChanged(Index);
    return true;
}

void TrDesigner::SetTableName(int Index, const QString &Name)
{
    if (m_readOnly || m_filling || Index < 0 || Index >= m_t.DataSets.size())
        return;
    // Choosing the same table again is no change and must not set m_modified. The m_filling check
    // above keeps out signals that come from filling the editors.
    if (m_t.DataSets[Index].Props.value(QStringLiteral("TableName")) == Name)
        return;
    m_t.DataSets[Index].Props.insert(QStringLiteral("TableName"), Name);
    m_modified = true;
    DataChanged(Index);
}

// Works on its own copy of the template: the caller's one stays as it was, and edits leave the
// dialog only through OnSave and OnSaveAs. Widgets are filled before most of their signals are
// connected, so opening a template does not mark it as changed.
TrDesigner::TrDesigner(const TrTemplate &Template, const QString &Caption, bool ReadOnly, QWidget *Parent)
    : QDialog(Parent), m_t(Template), m_readOnly(ReadOnly)
{
    setObjectName(QStringLiteral("frmDesigner"));
    setWindowTitle(QStringLiteral("Дизайнер отчёта - ") + Caption + (ReadOnly ? QStringLiteral(" - (Только для чтения)") : QString()));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 720);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    layout->addWidget(split, 1);

    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("tvBands"));
    m_tree->setHeaderLabel(QStringLiteral("Бэнды и объекты"));
    m_tree->setMinimumWidth(220);

    auto *tabs = new QTabWidget(split);
    auto *scroll = new QScrollArea;
    m_canvas = new TrDesignCanvas(m_t);
    m_canvas->ReadOnly = ReadOnly;
    // The canvas gets a reference to m_t, not a copy, so what it moves is what gets saved.
    scroll->setWidget(m_canvas);
    scroll->setBackgroundRole(QPalette::Dark);
    tabs->addTab(scroll, QStringLiteral("Страница"));
    // The data sets: their tree, a query editor or a component's properties each.
    tabs->addTab(BuildDataTab(), QStringLiteral("Данные"));
    // The dialog pages the report shows before its bands.
    m_dialogs = new TrDialogDesigner(m_t.Dialogs, ReadOnly);
    tabs->addTab(m_dialogs, QStringLiteral("Диалоги"));
    connect(m_dialogs, &TrDialogDesigner::Changed, this, [this] { m_modified = true; });
    m_script = new QPlainTextEdit;
    m_script->setObjectName(QStringLiteral("memScript"));
    m_script->setPlainText(m_t.Script);
    m_script->setReadOnly(ReadOnly);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    m_script->setFont(mono);
    // Typing only sets the flag. The text reaches the template in TakeEditors.
    connect(m_script, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_modified = true;
    });
    tabs->addTab(m_script, QStringLiteral("Сценарий"));

    // The object palette.
    auto *palette = new QToolBar(this);
    palette->setObjectName(QStringLiteral("tbObjects"));
    palette->setToolButtonStyle(Qt::ToolButtonTextOnly);
    palette->addAction(QStringLiteral("Текст"), this, [this] { AddObject(TrObjectKind::Text); })->setObjectName(QStringLiteral("acAddText"));
    palette->addAction(QStringLiteral("Линия"), this, [this] { AddObject(TrObjectKind::Line); })->setObjectName(QStringLiteral("acAddLine"));
    palette->addAction(QStringLiteral("Прямоугольник"), this, [this] { AddObject(TrObjectKind::Rectangle); })
        ->setObjectName(QStringLiteral("acAddRect"));
    // AddObject selects the new object, and LoadPicture works on the selection, so the order
    // matters. If no file is chosen, the empty picture stays and can print a data field instead.
    palette->addAction(QStringLiteral("Рисунок"), this, [this] {
        if (AddObject(TrObjectKind::Picture))
            LoadPicture();
    })->setObjectName(QStringLiteral("acAddPicture"));
    palette->addAction(QStringLiteral("Диаграмма"), this, [this] { AddObject(TrObjectKind::Chart); })->setObjectName(QStringLiteral("acAddChart"));
    palette->addAction(QStringLiteral("Штрих-код"), this, [this] { AddObject(TrObjectKind::Barcode); })->setObjectName(QStringLiteral("acAddBarcode"));
    palette->addSeparator();
    palette->addAction(QStringLiteral("Удалить"), this, [this] { DeleteObject(); })->setObjectName(QStringLiteral("acDeleteObject"));
    palette->setEnabled(!ReadOnly);
    // The palette is made after the splitter, so it has to be inserted at position 0 to stand
    // above it.
    layout->insertWidget(0, palette);

    auto *props = new QWidget(split);
    auto *form = new QFormLayout(props);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setReadOnly(true);
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("edText"));
    // The spins hold one decimal and values from 0 to 1000, so a rectangle that passes through
    // them is rounded to 0.1 mm and can't have a negative position or size.
    auto spin = [&](const char *name) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 1000);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" мм"));
        return s;
    };
    m_x = spin("edLeft");
    m_y = spin("edTop");
    m_w = spin("edWidth");
    m_h = spin("edHeight");
    form->addRow(QStringLiteral("Имя"), m_name);
    form->addRow(QStringLiteral("Текст"), m_text);
    form->addRow(QStringLiteral("Слева"), m_x);
    form->addRow(QStringLiteral("Сверху"), m_y);
    form->addRow(QStringLiteral("Ширина"), m_w);
    form->addRow(QStringLiteral("Высота"), m_h);
    m_symbology = new QComboBox;
    m_symbology->setObjectName(QStringLiteral("cbBarcodeType"));
    // The caption is what the user reads. The name travels as item data and is what
    // ApplyProperties stores.
    for (const TrBarcodeSymbology &b : BarcodeSymbologies())
        m_symbology->addItem(b.Caption, b.Name);
    m_showText = new QCheckBox(QStringLiteral("Текст под штрихами"));
    m_showText->setObjectName(QStringLiteral("chkBarcodeText"));
    form->addRow(QStringLiteral("Вид штрих-кода"), m_symbology);
    form->addRow(QString(), m_showText);
    m_series = new TrSeriesEditor({});
    form->addRow(m_series);
    // The editor changes the series in the template itself, through the pointer its source
    // returns, so only the flag and a repaint are left to do here.
    connect(m_series, &TrSeriesEditor::Changed, this, [this] {
        m_modified = true;
        m_canvas->update();
    });
    FillDataTree();
    props->setMinimumWidth(260);
    split->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_save->setEnabled(!ReadOnly);
    m_saveAs = buttons->addButton(QStringLiteral("Сохранить как..."), QDialogButtonBox::ActionRole);
    m_saveAs->setObjectName(QStringLiteral("btnSaveAs"));
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);
    connect(m_save, &QPushButton::clicked, this, [this] { Save(); });
    connect(m_saveAs, &QPushButton::clicked, this, [this] { SaveAs(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    FillTree();
    // Clearing and filling the tree changes its current item too, and m_filling keeps that from
    // changing the canvas's selection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_filling || !item)
            return;
        m_canvas->Select(item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toInt());
    });
    connect(m_canvas, &TrDesignCanvas::SelectionChanged, this, &TrDesigner::ShowProperties);
    // Emitted at each step of a drag, so the form follows the object. ShowProperties sets
    // m_filling, which stops the spins from writing the values back.
    connect(m_canvas, &TrDesignCanvas::Changed, this, [this] {
        m_modified = true;
        ShowProperties();
    });
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TrDesigner::ApplyProperties);
    // textEdited is emitted only for the user's typing, unlike textChanged, so setText in
    // ShowProperties does not come back as an edit.
    connect(m_text, &QLineEdit::textEdited, this, &TrDesigner::ApplyProperties);
    connect(m_symbology, &QComboBox::currentIndexChanged, this, &TrDesigner::ApplyProperties);
    connect(m_showText, &QCheckBox::toggled, this, &TrDesigner::ApplyProperties);
    ShowProperties();
}

// Rebuilds the whole tree. Each item carries its band index and its object index, -1 for a band,
// which are just the arguments of Select. The indices are positions in the lists, so the tree must
// be rebuilt after an object is added or removed.
void TrDesigner::FillTree()
{
    m_filling = true;
    m_tree->clear();
    for (int b = 0; b < m_t.Bands.size(); ++b) {
        const TrBand &band = m_t.Bands[b];
        auto *bi = new QTreeWidgetItem(m_tree, {BandCaption(band)});
        bi->setData(0, Qt::UserRole, b);
        bi->setData(0, Qt::UserRole + 1, -1);
        for (int o = 0; o < band.Objects.size(); ++o) {
            // An object without a name is listed by its text, so that its line isn't blank.
            auto *oi = new QTreeWidgetItem(bi, {band.Objects[o].Name.isEmpty() ? band.Objects[o].Text : band.Objects[o].Name});
            oi->setData(0, Qt::UserRole, b);
            oi->setData(0, Qt::UserRole + 1, o);
        }
    }
    m_tree->expandAll();
    m_filling = false;
}

// Fills the form from the canvas's selection. It changes values under m_filling, because a spin
// emits valueChanged for setValue as well, and ApplyProperties would then write a half-filled form
// into the object.
void TrDesigner::ShowProperties()
{
    const int b = m_canvas->SelectedBand(), o = m_canvas->SelectedObject();
    const bool on = b >= 0 && o >= 0;
    m_filling = true;
    for (QWidget *w : std::initializer_list<QWidget *>{m_text, m_x, m_y, m_w, m_h})
        w->setEnabled(on && !m_readOnly);
    const TrObject *sel = on ? &m_t.Bands[b].Objects[o] : nullptr;
    // The text line edits a text's text, a bar code's data or the field of a picture.
    m_text->setEnabled(sel && !m_readOnly &&
                       (sel->Kind == TrObjectKind::Text || sel->Kind == TrObjectKind::Picture || sel->Kind == TrObjectKind::Barcode));
    const bool chart = sel && sel->Kind == TrObjectKind::Chart;
    m_series->setVisible(chart);
    // The editor gets a function that looks the series up at each call, and not a pointer, since
    // adding or deleting an object may move the list in memory. It returns null once the selection
    // is no longer a chart, so an old editor can't write into another object.
    m_series->SetSource(chart ? std::function<QList<TrChartSeries> *()>([this]() -> QList<TrChartSeries> * {
                                    const int sb = m_canvas->SelectedBand(), so = m_canvas->SelectedObject();
                                    if (sb < 0 || so < 0 || sb >= m_t.Bands.size() || so >= m_t.Bands[sb].Objects.size() ||
                                        m_t.Bands[sb].Objects[so].Kind != TrObjectKind::Chart)
                                        return nullptr;
                                    return &m_t.Bands[sb].Objects[so].Series;
                                })
                              : std::function<QList<TrChartSeries> *()>(),
                        m_readOnly);
    const bool barcode = sel && sel->Kind == TrObjectKind::Barcode;
    m_symbology->setEnabled(barcode && !m_readOnly);
    m_showText->setEnabled(barcode && !m_readOnly);
    // Hiding the form row hides its label with it; hiding just the widget would leave the label
    // behind.
    if (auto *form = qobject_cast<QFormLayout *>(m_symbology->parentWidget()->layout())) {
        form->setRowVisible(m_symbology, barcode);
        form->setRowVisible(m_showText, barcode);
    }
    if (barcode) {
        const int si = m_symbology->findData(sel->Symbology);
        if (si < 0) // a kind this build does not draw still shows, so that saving keeps it
            m_symbology->addItem(sel->Symbology, sel->Symbology);
        // Searched for again, because an unknown kind has only just been added and its index was
        // not known before. Once added it stays in the list, so it is not added twice.
        m_symbology->setCurrentIndex(m_symbology->findData(sel->Symbology));
        m_showText->setChecked(sel->ShowText);
    }
    if (on) {
        const TrObject &obj = m_t.Bands[b].Objects[o];
        m_name->setText(obj.Name);
        // A picture's text is the field it prints.
        m_text->setText(obj.Kind == TrObjectKind::Picture ? obj.DataField : obj.Text);
        m_x->setValue(obj.Rect.x());
        m_y->setValue(obj.Rect.y());
        m_w->setValue(obj.Rect.width());
        m_h->setValue(obj.Rect.height());
    } else {
        // With a band or nothing selected, the spins keep their last numbers but are disabled, and
        // ApplyProperties ignores them since no object is selected.
        m_name->clear();
        m_text->clear();
    }
    m_filling = false;
}

// Writes the whole form into the selected object, whichever field was changed. What the text line
// means depends on the kind: a text, the data field of a picture or the data of a bar code. For
// lines, rectangles and charts only the rectangle is taken.
void TrDesigner::ApplyProperties()
{
    const int b = m_canvas->SelectedBand(), o = m_canvas->SelectedObject();
    if (m_filling || m_readOnly || b < 0 || o < 0)
        return;
    TrObject &obj = m_t.Bands[b].Objects[o];
    obj.Rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    if (obj.Kind == TrObjectKind::Text)
        obj.Text = m_text->text();
    else if (obj.Kind == TrObjectKind::Picture)
        obj.DataField = m_text->text().trimmed();
    else if (obj.Kind == TrObjectKind::Barcode) {
        obj.Text = m_text->text();
        obj.Symbology = m_symbology->currentData().toString();
        obj.ShowText = m_showText->isChecked();
    }
    m_modified = true;
    m_canvas->update();
}

std::function<QString(QWidget *)> &TrDesigner::AskPictureFile()
{
    // The file question is a replaceable function, so a caller can supply a path without a dialog.
    // LoadPicture treats an emptied function like a cancelled dialog.
    static std::function<QString(QWidget *)> ask = [](QWidget *Owner) {
        return QFileDialog::getOpenFileName(Owner, QStringLiteral("Рисунок"), QString(), QStringLiteral("Рисунки (*.png *.jpg *.jpeg)"));
    };
    return ask;
}

// Returns false with the object unchanged when the selection is no picture, the dialog is
// cancelled, the file can't be opened or it is no PNG or JPEG. Only the last case shows a message.
bool TrDesigner::LoadPicture()
{
    const int b = m_canvas->SelectedBand(), o = m_canvas->SelectedObject();
    if (m_readOnly || b < 0 || o < 0 || m_t.Bands[b].Objects[o].Kind != TrObjectKind::Picture)
        return false;
    const QString file = AskPictureFile() ? AskPictureFile()(this) : QString();
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Only what the pages can show: PNG and JPEG.
    const QByteArray format = QImageReader::imageFormat(file);
    // The format is recognised from the file, and the bytes are also decoded once, because a
    // damaged file can still start like a proper one.
    if ((format != "png" && format != "jpeg") || QImage::fromData(bytes).isNull()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Файл \"%1\" не является рисунком PNG или JPEG").arg(file));
        return false;
    }
    // The file's own bytes are stored, not the decoded image, so a JPEG is not compressed a second
    // time.
    m_t.Bands[b].Objects[o].Picture = bytes;
    m_modified = true;
    m_canvas->update();
    return true;
}

QString &TrDesigner::DefaultFontFamily()
{
    // Shared by all designers and changed through the returned reference. AddObject copies it into
    // each new text, so a later change leaves existing objects alone. The font size below works
    // the same way.
    static QString f = QStringLiteral("DejaVu Sans");
    return f;
}

double &TrDesigner::DefaultFontSize()
{
    static double s = 10;
    return s;
}

// Adds an object to the selected band, or to the first one when nothing is selected, and selects
// it. It returns false for a read-only template or one without bands.
bool TrDesigner::AddObject(TrObjectKind Kind)
{
    if (m_readOnly || m_t.Bands.isEmpty())
        return false;
    const int b = std::max(m_canvas->SelectedBand(), 0);
    TrBand &band = m_t.Bands[b];
    TrObject o;
    o.Kind = Kind;
    // A name no other object has.
    const QString stem = Kind == TrObjectKind::Text      ? QStringLiteral("Memo")
                         : Kind == TrObjectKind::Line    ? QStringLiteral("Line")
                         : Kind == TrObjectKind::Picture ? QStringLiteral("Picture")
                         : Kind == TrObjectKind::Chart   ? QStringLiteral("Chart")
                         : Kind == TrObjectKind::Barcode ? QStringLiteral("Barcode")
                                                         : QStringLiteral("Shape");
    // Takes the lowest free number: with Memo1 and Memo3 present the new text becomes Memo2. The
    // loop ends because a template has only so many names.
    for (int n = 1;; ++n)
        if (!m_t.FindObject(stem + QString::number(n))) {
            o.Name = stem + QString::number(n);
            break;
        }
    // The starting height never exceeds the band's: a chart asks for 60 mm but gets 8 in a band 8
    // mm high. A line has height 0, and a bar code has its own limit of 15 mm.
    const double height = std::min(band.Height, Kind == TrObjectKind::Chart ? 60.0 : Kind == TrObjectKind::Picture ? 20.0 : 5.0);
    o.Rect = Kind == TrObjectKind::Line ? QRectF(0, 0, 40, 0)
             : Kind == TrObjectKind::Chart ? QRectF(0, 0, 100, height)
             : Kind == TrObjectKind::Picture ? QRectF(0, 0, 20, height)
             : Kind == TrObjectKind::Barcode ? QRectF(0, 0, 50, std::min(band.Height, 15.0))
                                             : QRectF(0, 0, 40, height);
    // A chart starts with one series, because the canvas draws a chart without any as a plain
    // named frame.
    if (Kind == TrObjectKind::Chart)
        o.Series.append(TrChartSeries{});
    if (Kind == TrObjectKind::Barcode) {
        // The starting data contain no bracket, so the canvas can draw the code at once and needs
        // no run.
        o.Symbology = QStringLiteral("bcCode128");
        o.Text = QStringLiteral("0123456789");
    }
    if (Kind == TrObjectKind::Text) {
        o.Text = o.Name;
        o.FontFamily = DefaultFontFamily();
        o.FontSize = DefaultFontSize();
    }
    band.Objects.append(o);
    m_modified = true;
    FillTree();
    // Comes after the append and the rebuilt tree, because Select makes ShowProperties read the
    // object at this index. The new object is the last of its band.
    m_canvas->Select(b, int(band.Objects.size()) - 1);
    m_canvas->update();
    return true;
}

bool TrDesigner::DeleteObject()
{
    const int b = m_canvas->SelectedBand(), o = m_canvas->SelectedObject();
    if (m_readOnly || b < 0 || o < 0)
        return false;
    // The selection is cleared before the object goes. Otherwise the canvas would still hold its
    // index, which would then mean the next object or lie past the end of the list. b and o were
    // copied before, so the right object is removed.
    m_canvas->Select(-1, -1);
    m_t.Bands[b].Objects.removeAt(o);
    m_modified = true;
    FillTree();
    m_canvas->update();
    return true;
}

// Copies the script and query texts into the template. m_queries runs parallel to DataSets, with a
// null entry where a data set has no query editor. Read-only editors are skipped, so their data
// sets keep the text they have.
void TrDesigner::TakeEditors()
{
    m_t.Script = m_script->toPlainText();
    for (int i = 0; i < m_queries.size() && i < m_t.DataSets.size(); ++i)
        if (m_queries[i] && !m_queries[i]->isReadOnly())
            m_t.DataSets[i].Sql = m_queries[i]->toPlainText();
}

// The template counts as saved only when OnSave returns true. After a refusal m_modified stays
// set, while the texts already taken from the editors remain in the template.
bool TrDesigner::Save()
{
    if (m_readOnly || !OnSave)
        return false;
    TakeEditors();
    if (!OnSave(m_t))
        return false;
    m_modified = false;
    return true;
}

// Unlike Save this has no read-only check, and its button stays enabled, so a template opened for
// reading can still be stored as another one.
bool TrDesigner::SaveAs()
{
    TakeEditors();
    if (!OnSaveAs || !OnSaveAs(m_t))
        return false;
    m_modified = false;
    return true;
}
