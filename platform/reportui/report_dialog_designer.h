#pragma once
// The designer's dialog pages: the list of pages (add, remove), the page's controls on a canvas
// (place from the palette, select, drag to move) and the properties of the page and of the
// control chosen. The pages are the template's own: what is edited here is what the report asks
// the user when it runs.

#include "report/report_template.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

class TrDialogCanvas : public QWidget
{
    Q_OBJECT
public:
    TrDialogCanvas(QList<TrDialogPage> &Pages, QWidget *Parent = nullptr);
    QSize sizeHint() const override;
    double DotsPerMm() const;
    void SetPage(int Page);
    int Page() const { return m_page; }
    void Select(int Control);
    int Selected() const { return m_control; }
    // Canvas position of a control's top left corner (for tests).
    QPointF ControlPos(int Control) const;
    bool ReadOnly = false;

signals:
    void SelectionChanged();
    void Moved();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    TrDialogPage *Current() const;
    QList<TrDialogPage> &m_pages;
    int m_page = -1, m_control = -1;
    bool m_dragging = false;
    QPointF m_pressMm;
    QRectF m_startRect;
};

class TrDialogDesigner : public QWidget
{
    Q_OBJECT
public:
    TrDialogDesigner(QList<TrDialogPage> &Pages, bool ReadOnly, QWidget *Parent = nullptr);

    TrDialogCanvas *Canvas() const { return m_canvas; }
    int CurrentPage() const;
    void SetCurrentPage(int Page);
    // A new empty page after the others, chosen.
    bool AddPage();
    bool RemovePage();
    // A control of Kind at the page's top left, with a name no other control has; chosen.
    bool AddControl(TrControlKind Kind);
    bool DeleteControl();
    // Renames the chosen control; false (and the reason shown) for an empty or taken name.
    bool RenameControl(const QString &Name);
    QString LastError() const;

signals:
    void Changed();

private:
    void FillPages();
    void ShowPage();
    void ShowControl();
    void ApplyPage();
    void ApplyControl();
    bool NameTaken(const QString &Name, const TrControl *Except) const;
    QList<TrDialogPage> &m_pages;
    bool m_readOnly;
    bool m_filling = false;
    QListWidget *m_list;
    QPushButton *m_addPage, *m_removePage;
    QToolBar *m_palette;
    TrDialogCanvas *m_canvas;
    QLineEdit *m_pageName, *m_pageCaption;
    QDoubleSpinBox *m_pageW, *m_pageH;
    QLineEdit *m_name, *m_text;
    QPlainTextEdit *m_items;
    QComboBox *m_result;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h;
    QLabel *m_error;
};
