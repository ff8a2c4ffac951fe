#pragma once
// The object inspector of a data component: its published properties (from the catalogue) with
// an editor each — a value list for TableName and Master, the SQL text dialog for SQLSelect and
// Query, lists line by line — and the hint of the property chosen.

#include "report/report_catalogue.h"
#include "report/report_template.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTableWidget;

class TrComponentInspector : public QWidget
{
    Q_OBJECT
public:
    explicit TrComponentInspector(QWidget *Parent = nullptr);

    // Shows the properties of Template's data set Index (none for -1 or an engine data set).
    void SetComponent(const TrTemplate *Template, int Index, bool ReadOnly);
    void Refresh();
    QTableWidget *Grid() const { return m_grid; }
    // The row of a property, -1 when the class does not publish it.
    int Row(const QString &Property) const;
    // The hint shown for the chosen property.
    QString Hint() const;

    // The program's containers for TableName (the value list, sorted by the inspector).
    std::function<QStringList()> TableNames;
    // A property's new value, as the inspector's editor gives it; the designer applies it.
    std::function<void(const QString &Property, const QString &Value)> OnValue;
    // The SQL text dialog of a property (SQLSelect, Query).
    std::function<void(const QString &Property)> OnEditSql;

private:
    void ShowHint(int Row);
    const TrTemplate *m_t = nullptr;
    int m_index = -1;
    bool m_readOnly = true;
    bool m_filling = false;
    QList<TrPublishedProperty> m_props;
    QTableWidget *m_grid;
    QLabel *m_hint;
};
