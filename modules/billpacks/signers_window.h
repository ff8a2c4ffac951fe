#pragma once
// "Подписи": the signing documents with the signers of the current one below them, and the
// editors of both. Replacing a signer from a date closes the old one the day before, as one unit.

#include "billpacks/data/signers_data.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TClassifierLinksEditor;

// "Подписываемый документ": for which documents the signatures apply (empty choices are "all"),
// and on the page "Классификатор" the classifiers it checks when it uses them.
class TfrmSignDoc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignDoc(const TSignDoc &ADoc, QWidget *AParent = nullptr);
    ~TfrmSignDoc() override;
    TSignDoc Doc() const;
    // The checked classifiers of the document AId, inside its unit of work.
    void SaveClassifiers(qint64 AId);
    void done(int R) override;
    bool ClassifierPageShown() const;
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }

    // Chooses a client (ChooseClient unless replaced): false when cancelled.
    std::function<bool(QWidget *, qint64 &, QString &)> ChooseClientOf;

    QTabWidget *pcMain = nullptr;
    QWidget *tsClassifier = nullptr;
    QComboBox *cbDocType = nullptr, *cbClientGroup = nullptr, *cbContract = nullptr, *cbOper = nullptr,
              *cbBillGroup = nullptr, *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QLineEdit *edClient = nullptr, *edRemark = nullptr;
    QToolButton *btnClient = nullptr, *btnClearClient = nullptr;
    QSpinBox *edPosition = nullptr, *edDocNo = nullptr;
    QCheckBox *chkActive = nullptr, *chkForceSkip = nullptr, *chkUseClassifier = nullptr;

private:
    void SetClient(qint64 AId, const QString &AName);
    void RefreshContracts(qint64 ASelect);
    void RefreshCompanyInfos(qint64 ASelect);
    void ShowClassifierPage();
    TSignDoc FDoc;
    qint64 FClientId = 0;
    QList<TSignersData::TChoice> FInfos;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
};

class TfrmSigner : public QDialog
{
    Q_OBJECT
public:
    TfrmSigner(const TSigner &ASigner, const QString &ACaption, QWidget *AParent = nullptr);
    TSigner Signer() const;
    void done(int R) override;

    QComboBox *cbSignCode = nullptr, *cbStuff = nullptr, *cbPersonal = nullptr, *cbSignPers = nullptr,
              *cbRight = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *chkEnd = nullptr;
    QSpinBox *edPosition = nullptr;

private:
    TSigner FSigner;
    bool FStuffFilled = false, FRightFilled = false;
};

// The signature kinds with the post each suggests ("Коды (типы) подписей").
class TfrmSignCodes : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignCodes(QWidget *AParent = nullptr);
    void Reload(const QString &ASelect = QString());
    void acNew();
    void acEdit();
    void acDelete();
    // The kind's editor (code, name, default post); tests answer it. True on OK.
    std::function<bool(QWidget *Owner, TSignersData::TChoice &ACode, bool AIsNew)> EditCode;
    QTableWidget *vstCodes = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;

private:
    QList<TSignersData::TChoice> FCodes;
};

class TfrmSignDocs : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSignDocs(QWidget *AParent = nullptr);
    void Reload(qint64 ASelectDoc = 0, qint64 ASelectSigner = 0);
    qint64 SignDocId() const;
    qint64 SignerId() const;

    void acNewDoc();
    void acCopyDoc();
    void acEditDoc();
    void acDeleteDoc();
    void acNewSigner();
    void acReplaceSigner();
    void acEditSigner();
    void acDeleteSigner();

    // The editors are shown through these (tests answer them): true on OK.
    std::function<bool(TfrmSignDoc &)> ShowDocEditor;
    std::function<bool(TfrmSigner &)> ShowSignerEditor;

    QTableWidget *vstDocs = nullptr, *vstSigners = nullptr;
    QPushButton *btnNewDoc = nullptr, *btnCopyDoc = nullptr, *btnEditDoc = nullptr, *btnDeleteDoc = nullptr;
    QPushButton *btnNewSigner = nullptr, *btnReplaceSigner = nullptr, *btnEditSigner = nullptr,
                *btnDeleteSigner = nullptr;
    QPushButton *btnSignCodes = nullptr;
    // The reference of signature kinds is shown through this (tests answer it).
    std::function<void(TfrmSignCodes &)> ShowSignCodes;

private:
    void ShowSigners(qint64 ASelect = 0);
    void UpdateActions();
    QList<TSignDoc> FDocs;
    QList<TSigner> FSigners;
};
