#pragma once
// The chosen documents handed to the accounting program: the standard table (documents and
// lines, their export codes checked first) or an installation's own view named by the global
// parameter "c1_use_custom_view"; written as dBase or comma-separated text in the Windows or the
// DOS code page. The file is written under a temporary name and replaces the chosen one only
// when complete.

#include "docoutput/data/table_writers.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

// "Экспорт данных": the file and its kind (dBase or text).
class TfrmC1ExportFile : public QDialog
{
    Q_OBJECT
public:
    TfrmC1ExportFile(const QString &AProposed, bool ADbf, QWidget *AParent = nullptr);
    QString FileName() const;
    bool Dbf() const;

    QLineEdit *edFile = nullptr;
    QComboBox *cbKind = nullptr;
    QPushButton *btBrowse = nullptr;
};

class TC1Exporter
{
public:
    explicit TC1Exporter(QWidget *AParent);

    // True when a file was written.
    bool Run(TbuDBConnection *ADB, const QList<qint64> &AIds, TTableCodePage ACodePage, bool AWithInn,
             const QDate &ABegin, const QDate &AEnd);

    // The file to write and its kind; false when the user cancels. Defaults to the dialog above.
    std::function<bool(QString &AFileName, bool &ADbf)> ChooseFile;
    std::function<void(const QString &ACaption, const QString &AHtml)> ShowErrors;
    std::function<void(const QString &AText)> Inform;

private:
    QWidget *FParent;
    // The last file and kind of this program run.
    static QString FLastFile;
    static bool FLastDbf;
};
