#pragma once
// The series of a chart in the designer: the list of series (add, remove) and the kind, title,
// data set and fields of the one chosen.

#include "report/report_template.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class TrSeriesEditor : public QWidget
{
    Q_OBJECT
public:
    // DataSets: the names a series may read its points from.
    explicit TrSeriesEditor(const QStringList &DataSets, QWidget *Parent = nullptr);

    // The series of the selected chart, asked for at every use (null: no chart selected).
    void SetSource(std::function<QList<TrChartSeries> *()> Series, bool ReadOnly);
    int Current() const;
    void SetCurrent(int Index);
    // A new bar series after the others, chosen; false without a chart.
    bool AddSeries();
    // Removes the chosen series; a chart keeps at least one.
    bool RemoveSeries();
    static QString KindCaption(int Kind);
    // The data sets the template has now (after one was added, renamed or removed).
    void SetDataSets(const QStringList &DataSets);

signals:
    void Changed();

private:
    void Fill();
    void ShowCurrent();
    void Apply();
    QList<TrChartSeries> *Series() const { return m_source ? m_source() : nullptr; }
    std::function<QList<TrChartSeries> *()> m_source;
    bool m_readOnly = false;
    bool m_filling = false;
    QListWidget *m_list;
    QPushButton *m_add, *m_remove;
    QComboBox *m_kind, *m_dataSet;
    QLineEdit *m_title, *m_x, *m_y;
};
