#pragma once
// The edit dialog of one usage-record source: main page, alert page, the source's IP pools as a
// tree of networks and its access-list templates. OK saves the card as one unit of work; on a
// failure the message is shown and the dialog stays open with what the user typed.

#include "resources/source_card.h"

#include <functional>

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TbuDBConnection;
class QPushButton;
class TClassifierLinksEditor;
class TEntityParamsEditor;
class TframeChangeInfo;

class QPlainTextEdit;

// The text editor of one access-list template; Save runs OnSave (an error keeps it open).
class TfrmTemplateText : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTemplateText(QWidget *Parent = nullptr);
    QPlainTextEdit *memText = nullptr;
    std::function<void(const QString &)> OnSave;
    void accept() override;
};

class TfrmSource : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSource(QWidget *Parent = nullptr);
    ~TfrmSource() override;

    // Loads source ASourceId (0: a new source of AServiceClass) from ADB.
    void Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AServiceClass = QString());
    // Saves; false (with the message shown) when the save failed.
    bool Save();
    const TSourceCard &Card() const { return FCard; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsAlarm = nullptr, *tsIPPoolNames = nullptr, *tsACLTemplates = nullptr;
    QLabel *lblServiceClass = nullptr;
    QLineEdit *edName = nullptr, *edSource = nullptr;
    QComboBox *cmbProtocol = nullptr;
    QDateTimeEdit *edBeginDate = nullptr;
    QCheckBox *chkIsActive = nullptr, *chkIsVirtual = nullptr;
    QSpinBox *edMinPeriodAlert = nullptr;
    QTreeWidget *tvIPPools = nullptr, *lvACLTemplates = nullptr;
    QWidget *tsClassifiers = nullptr, *tsEntityParams = nullptr;
    QPushButton *btnPoolAdd = nullptr, *btnPoolDelete = nullptr;
    QPushButton *btnACLNew = nullptr, *btnACLRename = nullptr, *btnACLDelete = nullptr, *btnACLEdit = nullptr,
                *btnACLLoad = nullptr, *btnACLSave = nullptr;
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *History() const { return FHistory; }

    // The pools page: "Добавить" offers the pools not linked yet (AChoose picks one of the
    // offered ids, 0 for none; the picker window by default) and links it at once; "Удалить"
    // asks and unlinks the current one.
    void AddPool(const std::function<qint64(const std::function<bool(qint64)> &)> &AChoose = {});
    void DeletePool();
    qint64 CurrentPoolId() const;
    // The templates page; each change is written at once.
    void NewTemplate(const QString &AName);
    void RenameTemplate(const QString &AName);
    void DeleteTemplate();
    qint64 CurrentTemplateId() const;
    // "Редактировать шаблон...": the text editor over the current template.
    void EditTemplateText();
    void LoadTemplateFromFile(const QString &APath);
    void SaveTemplateToFile(const QString &APath);

    void accept() override;

private:
    void ProtocolChanged();
    void SetPageVisible(QWidget *APage, const QString &ACaption, bool AVisible);
    void LoadPools();
    void LoadTemplates(qint64 ACurrent = 0);
    void UpdateTemplateActions();
    void CreateParameterPages();
    QString AskTemplateName(const QString &AName);

    TbuDBConnection *FDB = nullptr;
    TSourceCard FCard;
    bool FInserting = true;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeChangeInfo *FHistory = nullptr;
};

// The class-registry entries of the sources' windows.
void RegisterSourceClasses();
