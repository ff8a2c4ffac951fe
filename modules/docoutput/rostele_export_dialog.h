#pragma once
// "Экпорт в Ростелеком": new differential exports of the subscriber data, files of earlier ones
// written again from their stored snapshots, and deletion of exports. Its steps raise their
// errors; the buttons hand them to the application's error handler and the dialog stays open.

#include "docoutput/data/rostele_export.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;
class TbuDBConnection;

class TfrmRosteleExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRosteleExport(TbuDBConnection *ADB, QWidget *AParent = nullptr);

    // "Выгрузить": in "Предыдущая выгрузка" the chosen export must exist.
    void RunExport();
    // "Удалить" of the chosen export, after the question.
    void DeleteExport();
    // "Выход": the folder of the last chosen file is kept for the next opening.
    void SaveFolder();
    void RefillExports();

    // The file to write (proposed name in the remembered folder); empty when the user cancels.
    std::function<QString(const QString &AProposed)> ChooseFile;
    std::function<bool(const QString &AText)> AskYes;
    std::function<void(const QString &ACaption, const QString &AHtml)> ShowResult;

    QRadioButton *rbNew = nullptr, *rbPrevious = nullptr;
    QComboBox *cbExp = nullptr;
    QPushButton *btDelExp = nullptr, *btExp = nullptr, *btCancel = nullptr;

private:
    void ModeChanged();
    qint64 ChosenExport() const;

    TbuDBConnection *FDB;
    QString FFolder, FLastFile;
};

// Opens the dialog modally over the session's connection.
void ShowRosteleExport(QWidget *AParent);
