// The batch-errors window of the edit buffer.
#include "ui/batch_errors_view.h"

#include "containers/fields.h"
#include "base/wait_cursor.h"
#include "ui/application.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// The window has three stacked panels and a button row: caption with the toggle button, the error
// list, and the hints. Every widget is parented to the dialog or to a panel, so Qt deletes them
// with it. SetExpanded comes last because it needs pnlRecords and btnMore to exist and sizes the
// window to the final visibility.
TfrmBatchErrorsView::TfrmBatchErrorsView(QWidget *AOwner, const TShowBatchErrorsOptions &AOptions)
    : QDialog(AOwner), FOptions(AOptions)
{
    setObjectName(QStringLiteral("frmBatchErrorsView"));
    setWindowTitle(QStringLiteral("Ошибка выполнения запроса"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    auto *root = new QVBoxLayout(this);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *top = new QHBoxLayout(pnlMain);
    TntLabel1 = new QLabel(QStringLiteral("При обработке запроса возникли ошибки"), pnlMain);
    btnMore = new QPushButton(QStringLiteral("Показать >>"), pnlMain);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    top->addWidget(TntLabel1, 1);
    top->addWidget(btnMore);
    root->addWidget(pnlMain);
    pnlRecords = new QWidget(this);
    pnlRecords->setObjectName(QStringLiteral("pnlRecords"));
    pnlRecords->setMinimumHeight(123);
    auto *mid = new QVBoxLayout(pnlRecords);
    mid->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pnlRecords, 1);
    pnlChoice = new QWidget(this);
    pnlChoice->setObjectName(QStringLiteral("pnlChoice"));
    auto *choice = new QVBoxLayout(pnlChoice);
    TntLabel2 = new QLabel(QStringLiteral("Чтобы игнорировать ошибки, нажмите OK"), pnlChoice);
    TntLabel3 = new QLabel(QStringLiteral("Чтобы отменить операцию и вернуться, нажмите Отмена"), pnlChoice);
    choice->addWidget(TntLabel2);
    choice->addWidget(TntLabel3);
    root->addWidget(pnlChoice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnMore, &QPushButton::clicked, this, Guarded([this](bool) { SetExpanded(!FExpanded); }));
    setMinimumSize(363, 163);
    // With the OK button and its hints hidden, the only button left rejects the dialog, so it
    // makes ShowBatchErrors return false.
    if (FOptions.OnlyCancelButton) {
        pnlChoice->hide();
        btnOk->hide();
    }
    // A forced list starts open and cannot be folded, because its toggle is hidden.
    btnMore->setVisible(!FOptions.ForceShowErrors);
    SetExpanded(FOptions.ForceShowErrors);
}

void TfrmBatchErrorsView::SetExpanded(bool V)
{
    FExpanded = V;
    // Frame doubles as the "already filled" mark: the rows are built on the first expansion, and
    // later toggles only show or hide the panel.
    if (V && !Frame)
        FillRecords();
    pnlRecords->setVisible(V);
    btnMore->setText(V ? QStringLiteral("<< Скрыть") : QStringLiteral("Показать >>"));
    adjustSize();
}

void TfrmBatchErrorsView::FillRecords()
{
    Frame = new QTreeWidget(pnlRecords);
    Frame->setObjectName(QStringLiteral("Frame"));
    pnlRecords->layout()->addWidget(Frame);
    TswContainerBuffer *b = FOptions.Buffer;
    // This one list drives both the headers and the row values, which keeps each value under its
    // own caption.
    QList<TbuField *> shown;
    for (TbuField *f : *b->Fields())
        if (f->Visible() && f->FieldKind() == fkData)
            shown.append(f);
    QStringList headers;
    for (TbuField *f : shown)
        headers << (f->Caption().isEmpty() ? f->Name() : f->Caption());
    Frame->setHeaderLabels(headers);
    // One hash holds both levels: an operation under its own text, a message under operation,
    // U+001F and message. Two failed inserts with messages A and B give one operation item, two
    // message items and three keys. The same message under another operation gets its own item.
    QHash<QString, QTreeWidgetItem *> groups;
    for (TbuRecord r : *b->BatchErrorsRecords()) {
        const QString op = b->GetBatchErrorOperation(r);
        const QString msg = b->GetBatchErrorMessage(r);
        // The reference points into the hash, so assigning through it stores the new item. It must
        // not be used after the insert below, which may move the entries.
        QTreeWidgetItem *&opItem = groups[op];
        if (!opItem) {
            opItem = new QTreeWidgetItem(Frame, {op});
            // Spanning takes effect only for an item already in a tree, which the parent given to
            // the constructor ensures.
            opItem->setFirstColumnSpanned(true);
        }
        QTreeWidgetItem *msgItem = groups.value(op + u'\x1f' + msg);
        if (!msgItem) {
            msgItem = new QTreeWidgetItem(opItem, {msg});
            msgItem->setFirstColumnSpanned(true);
            groups.insert(op + u'\x1f' + msg, msgItem);
        }
        QStringList values;
        for (TbuField *f : shown)
            values << f->GetDisplayText(r, QString());
        new QTreeWidgetItem(msgItem, values);
    }
    Frame->expandAll();
}

bool ShowBatchErrors(QWidget *AOwner, const TShowBatchErrorsOptions &AOptions)
{
    TfrmBatchErrorsView view(AOwner, AOptions);
    SuspendWaitCursor();
    bool ok = false;
    try {
        ok = view.exec() == QDialog::Accepted;
    } catch (...) {
        // The wait cursor comes back on both ways out, so an exception from the dialog cannot
        // leave it suspended.
        ResumeWaitCursor();
        throw;
    }
    ResumeWaitCursor();
    return ok;
}

void InstallBatchErrorsView()
{
    // The hook's caller passes no owner, so the active window becomes the parent; with none active
    // the dialog has no parent.
    ShowBatchErrorsHook = [](const TShowBatchErrorsOptions &o) {
        return ShowBatchErrors(QApplication::activeWindow(), o);
    };
}
