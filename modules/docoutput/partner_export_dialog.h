#pragma once
// The options of a partner operator's export: the field separator, the texts of the bill columns
// "additional" and "dog_sov_oper", an export date and, for the Bylain format only, the wire
// action date. The values of the last OK are offered again next time.

#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;

struct TPartnerExportOptions
{
    QChar Separator = QLatin1Char(';');
    QString Additional, OperContract; // trimmed
    QDate ExportDate;                 // null when not chosen
    QDate WireActionDate;             // null when not chosen
};

class TfrmExportSovintelOptions : public QDialog
{
    Q_OBJECT
public:
    TfrmExportSovintelOptions(const QString &AOperFormat, const QDate &AWorkDate, QWidget *AParent = nullptr);
    TPartnerExportOptions Options() const;
    void accept() override;

    QLineEdit *edDivider = nullptr, *edAddFields = nullptr, *edOperContract = nullptr;
    QGroupBox *gbBillsExportOptions = nullptr, *gbWires = nullptr;
    QDateEdit *edDateExport = nullptr, *edWireActionDate = nullptr;
    QCheckBox *chbChangeDateExport = nullptr, *chbChangeWireActionDate = nullptr;

    static const QString SectionName;

private:
    void Restore();
    void Save();
};
