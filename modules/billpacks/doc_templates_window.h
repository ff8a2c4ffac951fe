#pragma once
// "Шаблоны документов": the tree of template groups, the templates of the chosen group, their
// properties, their bodies loaded from and saved to files byte for byte, and the body editor
// with the picker of parameter codes. A body keeps its code page: the editor reads it as its
// bytes tell (UTF-8, UTF-16 or the ANSI code page) and saves it back the same way.

#include "billpacks/data/doc_templates_data.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTabWidget;
class TEntityParamsEditor;
class TfrmDocTemplateEditorW;

// "Свойства шаблона": the template's fields, its link to a report template, and on a second page
// the values of its additional parameters (the page is absent where none are defined).
class TfrmDocTemplate : public QDialog
{
    Q_OBJECT
public:
    TfrmDocTemplate(const TDocTemplate &ATemplate, const QList<TDocTemplateGroup> &AGroups, QWidget *AParent = nullptr);
    ~TfrmDocTemplate() override;
    TDocTemplate Template() const;
    void done(int R) override;
    void ShowParamsPage();
    bool HasParamsPage() const { return FEntityParams != nullptr; }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    // The additional parameters of the template AId, inside its unit of work.
    void SaveParams(qint64 AId);
    void acLink();
    void acUnlink();

    QTabWidget *pcMain = nullptr;
    QWidget *tsParams = nullptr;
    QComboBox *cbGroup = nullptr;
    QLineEdit *edName = nullptr, *edExt = nullptr, *edRemark = nullptr, *edReport = nullptr;
    QPushButton *btnLink = nullptr, *btnUnlink = nullptr;

private:
    TDocTemplate FTemplate;
    TEntityParamsEditor *FEntityParams = nullptr;
};

class TfrmDocTemplates : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDocTemplates(QWidget *AParent = nullptr);
    void Reload(qint64 ASelectGroup = -1, qint64 ASelectTemplate = 0);
    qint64 CurrentGroupID() const;
    qint64 CurrentTemplateID() const;

    void acNewGroup();
    void acEditGroup();
    void acDeleteGroup();
    void acNew();
    void acEdit();
    void acDelete();
    void acEditDoc();
    void acLoadFromFile();
    void acSaveToFile();
    void acEditDocTemplParams();

    // Seams for tests: the name of a group, the dialogs, the file names (empty: cancelled).
    std::function<bool(QString &Name)> AskGroupName;
    std::function<bool(TfrmDocTemplate &)> ShowTemplate;
    std::function<void(TfrmDocTemplateEditorW &)> ShowEditor;
    // Chooses a parameter code for the template (in: the proposed one); false cancels. By
    // default the picker "Выбор параметра шаблона", shown through ShowPicker (unset: modally).
    std::function<bool(qint64 TemplateId, QString &Code)> PickParam;
    std::function<bool(QDialog &)> ShowPicker;
    // The editor's "Вставить параметр...": the chosen code replaces the selection.
    void InsertTemplateParam(QPlainTextEdit *AEditor, qint64 ATemplateId);
    std::function<QString(const QString &Caption, const QString &Filter, const QString &Proposed)> OpenFileName,
        SaveFileName;

    QTreeWidget *tvGroups = nullptr;
    QTableWidget *vstTemplates = nullptr;
    QPushButton *btnNewGroup = nullptr, *btnEditGroup = nullptr, *btnDeleteGroup = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnEditDoc = nullptr,
                *btnLoad = nullptr, *btnSave = nullptr, *btnParams = nullptr;

private:
    bool PickTemplateParam(qint64 ATemplateId, QString &Code);
    void ShowTemplates(qint64 ASelect = 0);
    void UpdateActions();
    const TDocTemplate *Current() const;
    QList<TDocTemplateGroup> FGroups;
    QList<TDocTemplate> FTemplates;
};
