#pragma once
// The template designer: bands and objects on a canvas (select, drag to move), the band and
// object tree, the properties of the selected object, the data sets' queries, and saving through
// the caller's hook. A read-only opening shows the template without saving.

#include "report/report_template.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;

class TrDesignCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit TrDesignCanvas(TrTemplate &Template, QWidget *Parent = nullptr);
    QSize sizeHint() const override;
    double DotsPerMm() const;
    // Canvas position of an object's top left corner (for tests and the tree).
    QPointF ObjectPos(const QString &BandName, int Index) const;
    void Select(int Band, int Object);
    int SelectedBand() const { return m_band; }
    int SelectedObject() const { return m_object; }
    bool ReadOnly = false;

signals:
    void SelectionChanged();
    void Changed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    double BandTop(int Band) const; // mm from the canvas top
    TrTemplate &m_t;
    int m_band = -1, m_object = -1;
    bool m_dragging = false;
    QPointF m_pressMm;
    QRectF m_startRect;
};

class TrDesigner : public QDialog
{
    Q_OBJECT
public:
    TrDesigner(const TrTemplate &Template, const QString &Caption, bool ReadOnly, QWidget *Parent = nullptr);

    const TrTemplate &Template() const { return m_t; }
    TrDesignCanvas *Canvas() const { return m_canvas; }
    bool Modified() const { return m_modified; }
    // Saves through OnSave; the designer stays open. False when the hook refused.
    bool Save();

    // Saves through OnSaveAs ("Сохранить как..."); false when there is none or it refused.
    bool SaveAs();

    // New objects: a text, a line, a rectangle, a picture, a chart (one bar series) or a bar code at the top
    // left of the selected band (the first band when none is selected); the object becomes
    // selected. False when there is no band.
    bool AddObject(TrObjectKind Kind);
    // Loads the selected picture object from a PNG or JPEG file (AskPictureFile picks it); false
    // when none is selected, the user cancelled or the file is not a picture.
    bool LoadPicture();
    static std::function<QString(QWidget *)> &AskPictureFile();
    // Deletes the selected object.
    bool DeleteObject();
    // The font new text objects take (the settings' default report font).
    static QString &DefaultFontFamily();
    static double &DefaultFontSize();

    // The program's editors of its data components: the names a TableName may take, and the
    // component editor (true when it changed the component).
    static std::function<QStringList()> &TableNamesHook();
    static std::function<bool(QWidget *, TrDataSetDef &)> &EditComponentHook();
    // The fields a component shows in the data tree (the program knows its containers' fields).
    static std::function<QStringList(const TrDataSetDef &)> &FieldsHook();
    // Opens the component editor of data set Index; true when the component changed.
    bool EditDataSet(int Index);
    void SetTableName(int Index, const QString &Name);

    // ---- data components (report_designer_data.cpp) ----
    // A new component of a catalogue class, with a name no data set has and the properties the
    // designer gives a new one; its index, -1 when refused.
    int AddComponent(const QString &ClassName);
    // Removes data set Index; components whose Master it was lose their master.
    bool RemoveDataSet(int Index);
    // Renames a data set and what refers to it (bands, series, masters); a query's UserName
    // follows its name. False for an empty or taken name.
    bool RenameDataSet(int Index, const QString &Name);
    // A property as the inspector sets it; "Name" renames.
    bool SetComponentProperty(int Index, const QString &Property, const QString &Value);
    // Copy and paste of a component: the copy gets a new name, and its UserName becomes that name
    // when another data set already bears the copy's UserName.
    bool CopyDataSet(int Index);
    int PasteDataSet();
    QTreeWidget *DataTree() const { return m_dataTree; }
    class TrDialogDesigner *Dialogs() const { return m_dialogs; }
    class TrSeriesEditor *SeriesEditor() const { return m_series; }
    // The inspector of data set Index (null for an engine data set).
    class TrComponentInspector *Inspector(int Index) const;
    QString LastError() const { return m_lastError; }

    // The caller's save (the database or a file); true when saved.
    std::function<bool(const TrTemplate &)> OnSave;
    // The caller's save under a new name (a file); true when saved.
    std::function<bool(const TrTemplate &)> OnSaveAs;

private:
    void FillTree();
    void ShowProperties();
    void ApplyProperties();
    // The data tab: the data tree and a page a data set (report_designer_data.cpp).
    QWidget *BuildDataTab();
    void BuildDataPages();
    void FillDataTree();
    // Shows data set Index changed; Inspectors: show the inspectors again too (not while the user
    // types in one of them).
    void DataChanged(int Index, bool Inspectors = true);
    TrTemplate m_t;
    bool m_readOnly;
    bool m_modified = false;
    bool m_filling = false;
    TrDesignCanvas *m_canvas;
    QTreeWidget *m_tree;
    QLineEdit *m_name, *m_text;
    class TrSeriesEditor *m_series = nullptr;
    // A bar code's symbology and its text under the bars.
    class QComboBox *m_symbology;
    class QCheckBox *m_showText;
    class TrDialogDesigner *m_dialogs;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h;
    void TakeEditors(); // the script and query editors into the template
    QPlainTextEdit *m_script;
    QTabWidget *m_dataPages = nullptr;
    QTreeWidget *m_dataTree = nullptr;
    QList<QPlainTextEdit *> m_queries;
    QList<class TrComponentInspector *> m_inspectors;
    std::optional<TrDataSetDef> m_clipboard;
    QString m_lastError;
    QPushButton *m_save, *m_saveAs;
};
