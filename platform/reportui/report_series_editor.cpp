/*
 * Edits a chart's list of series in place. The list belongs to the caller and is fetched through
 * Series() in each step instead of being kept, so it may be null or a different one from call to
 * call. Fill() rebuilds the rows, ShowCurrent() copies the selected series into the fields, and
 * Apply() writes the fields back and emits Changed. m_filling is raised while the code itself
 * moves values, so that the signals this causes are not taken for the user's edits.
 */
#include "reportui/report_series_editor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {
// The position in this array is the Kind stored in a series, and the combo box relies on it too; a
// new kind needs its caption at the matching place, with Pie still last for the range checks.
const char *const kKinds[] = {"Линии", "Области", "Точки", "Столбцы", "Полосы", "Круговая"};
}

QString TrSeriesEditor::KindCaption(int Kind)
{
    return Kind >= 0 && Kind <= int(TrSeriesKind::Pie) ? QString::fromUtf8(kKinds[Kind]) : QStringLiteral("?");
}

TrSeriesEditor::TrSeriesEditor(const QStringList &DataSets, QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frSeries"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstSeries"));
    m_list->setMaximumHeight(90);
    form->addRow(QStringLiteral("Серии"), m_list);
    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Добавить"), this);
    m_add->setToolTip(QStringLiteral("Добавить серию"));
    m_add->setObjectName(QStringLiteral("btnAddSeries"));
    m_remove = new QPushButton(QStringLiteral("Удалить"), this);
    m_remove->setToolTip(QStringLiteral("Удалить серию"));
    m_remove->setObjectName(QStringLiteral("btnRemoveSeries"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    form->addRow(QString(), buttons);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbSeriesKind"));
    for (const char *k : kKinds)
        m_kind->addItem(QString::fromUtf8(k));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("edSeriesTitle"));
    m_dataSet = new QComboBox(this);
    m_dataSet->setObjectName(QStringLiteral("cbSeriesDataSet"));
    // The empty entry stands for a series without a data set.
    m_dataSet->addItem(QString());
    m_dataSet->addItems(DataSets);
    m_x = new QLineEdit(this);
    m_x->setObjectName(QStringLiteral("edSeriesX"));
    m_y = new QLineEdit(this);
    m_y->setObjectName(QStringLiteral("edSeriesY"));
    form->addRow(QStringLiteral("Вид диаграммы"), m_kind);
    form->addRow(QStringLiteral("Заголовок серии"), m_title);
    form->addRow(QStringLiteral("Набор данных"), m_dataSet);
    form->addRow(QStringLiteral("Поле подписей"), m_x);
    form->addRow(QStringLiteral("Поле значений"), m_y);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            ShowCurrent();
    });
    connect(m_add, &QPushButton::clicked, this, [this] { AddSeries(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSeries(); });
    // Combo boxes signal on changes made by code as well, so Apply() depends on m_filling;
    // textEdited comes from typing alone.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TrSeriesEditor::Apply);
    connect(m_dataSet, &QComboBox::currentIndexChanged, this, &TrSeriesEditor::Apply);
    for (QLineEdit *e : {m_title, m_x, m_y})
        connect(e, &QLineEdit::textEdited, this, &TrSeriesEditor::Apply);
    Fill();
}

void TrSeriesEditor::SetSource(std::function<QList<TrChartSeries> *()> ASeries, bool ReadOnly)
{
    m_source = std::move(ASeries);
    m_readOnly = ReadOnly;
    Fill();
}

void TrSeriesEditor::SetDataSets(const QStringList &DataSets)
{
    // Clearing the box changes its index; without the flag Apply() would write an empty data set
    // into the current series.
    m_filling = true;
    m_dataSet->clear();
    m_dataSet->addItem(QString());
    m_dataSet->addItems(DataSets);
    m_filling = false;
    ShowCurrent();
}

int TrSeriesEditor::Current() const { return m_list->currentRow(); }

void TrSeriesEditor::SetCurrent(int Index)
{
    m_list->setCurrentRow(Index);
}

void TrSeriesEditor::Fill()
{
    m_filling = true;
    // Read before clear() loses it. Row 2 of a list that shrank to two rows becomes row 1.
    const int keep = std::max(m_list->currentRow(), 0);
    m_list->clear();
    if (QList<TrChartSeries> *s = Series())
        for (qsizetype i = 0; i < s->size(); ++i) {
            const TrChartSeries &x = s->at(i);
            m_list->addItem(QStringLiteral("%1. %2%3").arg(i + 1).arg(KindCaption(x.Kind),
                                                               x.Title.isEmpty() ? QString() : QStringLiteral(": ") + x.Title));
        }
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::min(keep, m_list->count() - 1));
    m_filling = false;
    // Called by hand because the row signals were ignored while filling.
    ShowCurrent();
}

void TrSeriesEditor::ShowCurrent()
{
    QList<TrChartSeries> *s = Series();
    const int i = m_list->currentRow();
    const bool on = s && i >= 0 && i < s->size();
    m_filling = true;
    m_list->setEnabled(s != nullptr);
    m_add->setEnabled(s && !m_readOnly);
    // The last series can't be removed; RemoveSeries() keeps the same rule for callers that bypass
    // the button.
    m_remove->setEnabled(on && !m_readOnly && s->size() > 1);
    for (QWidget *w : std::initializer_list<QWidget *>{m_kind, m_title, m_dataSet, m_x, m_y})
        w->setEnabled(on && !m_readOnly);
    if (on) {
        const TrChartSeries &x = s->at(i);
        // A kind outside the captions is shown as the nearest one; the series itself stays as it
        // is until an edit.
        m_kind->setCurrentIndex(std::clamp(x.Kind, 0, int(TrSeriesKind::Pie)));
        m_title->setText(x.Title);
        // A data set the template no longer has still shows, so that saving keeps it.
        if (m_dataSet->findText(x.DataSet) < 0)
            m_dataSet->addItem(x.DataSet);
        m_dataSet->setCurrentIndex(m_dataSet->findText(x.DataSet));
        m_x->setText(x.XField);
        m_y->setText(x.YField);
    } else {
        m_title->clear();
        m_x->clear();
        m_y->clear();
    }
    m_filling = false;
}

void TrSeriesEditor::Apply()
{
    QList<TrChartSeries> *s = Series();
    const int i = m_list->currentRow();
    if (m_filling || m_readOnly || !s || i < 0 || i >= s->size())
        return;
    TrChartSeries &x = (*s)[i];
    x.Kind = m_kind->currentIndex();
    x.Title = m_title->text();
    x.DataSet = m_dataSet->currentText();
    x.XField = m_x->text().trimmed();
    x.YField = m_y->text().trimmed();
    m_filling = true;
    // Just the caption of this row: a full Fill() would reset the fields during typing, and with
    // them the cursor.
    m_list->item(i)->setText(QStringLiteral("%1. %2%3").arg(i + 1).arg(KindCaption(x.Kind), x.Title.isEmpty() ? QString() : QStringLiteral(": ") + x.Title));
    m_filling = false;
    emit Changed();
}

bool TrSeriesEditor::AddSeries()
{
    QList<TrChartSeries> *s = Series();
    if (!s || m_readOnly)
        return false;
    TrChartSeries x;
    // A new series reads the same rows as the one before it, most often another column of them.
    if (!s->isEmpty()) {
        x.DataSet = s->last().DataSet;
        x.XField = s->last().XField;
    }
    s->append(x);
    Fill();
    // Fill() kept the old row, so the new one is selected here, and its signal loads the fields.
    m_list->setCurrentRow(int(s->size()) - 1);
    emit Changed();
    return true;
}

bool TrSeriesEditor::RemoveSeries()
{
    QList<TrChartSeries> *s = Series();
    const int i = m_list->currentRow();
    if (!s || m_readOnly || i < 0 || i >= s->size() || s->size() <= 1)
        return false;
    s->removeAt(i);
    Fill();
    // The next series moves up into row i; after removing the last of three, index 2, the
    // selection goes to 1.
    m_list->setCurrentRow(std::min(i, int(s->size()) - 1));
    emit Changed();
    return true;
}
