#pragma once
// "Шаблоны документов": the tree of template groups, the templates of the chosen group, their
// properties, their bodies loaded from and saved to files byte for byte, and the body editor
// with the picker of parameter codes.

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

// The body editor: "Сохранить" stores the text, "Вставить параметр..." puts a code at the
// selection.
class TfrmDocTemplateText : public QDialog
{
    Q_OBJECT
public:
    TfrmDocTemplateText(const QString &ACaption, const QString &AText, QWidget *AParent = nullptr);
    void InsertParam();

    std::function<void(const QString &Text)> OnSave;
    // Chooses a code (in: the proposed one); false cancels. Tests answer it.
    std::function<bool(QString &Code)> PickParam;

    QPlainTextEdit *edText = nullptr;
    QPushButton *btnSave = nullptr, *btnInsert = nullptr;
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
    std::function<void(TfrmDocTemplateText &)> ShowText;
    // The parameter picker of the text editor ("Выбор параметра шаблона"); unset: shown modally.
    std::function<bool(QDialog &)> ShowPicker;
    std::function<QString(const QString &Caption, const QString &Filter, const QString &Proposed)> OpenFileName,
        SaveFileName;

    QTreeWidget *tvGroups = nullptr;
    QTableWidget *vstTemplates = nullptr;
    QPushButton *btnNewGroup = nullptr, *btnEditGroup = nullptr, *btnDeleteGroup = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnEditDoc = nullptr,
                *btnLoad = nullptr, *btnSave = nullptr, *btnParams = nullptr;

private:
    void ShowTemplates(qint64 ASelect = 0);
    void UpdateActions();
    const TDocTemplate *Current() const;
    QList<TDocTemplateGroup> FGroups;
    QList<TDocTemplate> FTemplates;
};
