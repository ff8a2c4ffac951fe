#pragma once
// The signers of a print or mailing run: those in force today for its documents. Where some
// kind of signature has more than one candidate, the clerk ticks who signs (the defaults ticked
// in advance); the choice is kept in the session for the documents' templates.

#include "billpacks/data/signers_data.h"

#include <QDialog>

#include <functional>

class QTreeWidget;
class TbuDBConnection;

// "Выбор подписей": the candidates grouped by signing document and kind of signature.
class TfrmChooseSigners : public QDialog
{
    Q_OBJECT
public:
    TfrmChooseSigners(const QList<TTodaySigner> &ASigners, QWidget *AParent = nullptr);
    // The candidates with the ticks as they stand.
    QList<TTodaySigner> Signers() const;
    QTreeWidget *vstSigners = nullptr;

private:
    QList<TTodaySigner> FSigners;
};

// For the documents now in bills_report_tmp; false when the clerk cancelled. Without a choice to
// make (every candidate a default, or none asked) the defaults are taken without asking.
bool AskBillSigners(QWidget *AOwner, TbuDBConnection *ADB);
// The choice itself: true on OK with Checked set. By default the dialog; tests answer here.
std::function<bool(QWidget *AOwner, QList<TTodaySigner> &ASigners)> &SignersChoice();
