#pragma once
// "Экпорт в CommerceML": all chosen documents in one file or a file per document in a folder,
// with or without the clients' bank details and the documents' contracts and periods; the
// values of the last OK are offered again. TCmlExporter runs the export with it.

#include "docoutput/data/cml_export.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TfrmCMLExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCMLExport(QWidget *AParent = nullptr);
    int Mode() const;
    QString FileName() const, FolderName() const;
    TCmlOptions Options() const;
    void accept() override;

    QRadioButton *rbOneFile = nullptr, *rbPerDocument = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QLineEdit *edFileName = nullptr, *edFolderName = nullptr;
    QPushButton *btBrowse = nullptr, *btFldBrowse = nullptr;
    QCheckBox *cbExportBankProps = nullptr, *cbAdditionalInfo = nullptr;
    // An empty name refuses OK with this message; tests read it.
    std::function<void(const QString &)> Refuse;

    static const QString SectionName;
};

class TCmlExporter
{
public:
    explicit TCmlExporter(QWidget *AParent);
    // True when every file was written without a fault; false on cancel or after the fault page.
    bool Run(TbuDBConnection *ADB, const QList<qint64> &AIds);

    std::function<bool(TCmlOptions &AOptions, QString &AFileName, QString &AFolderName)> AskOptions;
    std::function<void(const QString &AHtml)> ShowErrors;
    std::function<void(const QString &AText)> Inform;
};
