/*
 * Settles who signs the documents of a run. AskBillSigners reads today's signers and divides them
 * into those to ask about and plain defaults. If a choice is needed, it goes through the
 * replaceable SignersChoice, normally the tree dialog, and the resulting ids are written with
 * SetTodaySigners. The dialog sorts its own copy and ties each tree row to it by index.
 */
#include "billpacks/signers_choice.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TfrmChooseSigners::TfrmChooseSigners(const QList<TTodaySigner> &ASigners, QWidget *AParent)
    : QDialog(AParent), FSigners(ASigners)
{
    setObjectName(QStringLiteral("frmChooseSigners"));
    setWindowTitle(QStringLiteral("Выбор подписей"));
    resize(620, 360);
    auto *v = new QVBoxLayout(this);
    vstSigners = new QTreeWidget(this);
    vstSigners->setObjectName(QStringLiteral("vstSigners"));
    vstSigners->setHeaderLabels({QStringLiteral("Подпись"), QStringLiteral("Позиция"), QStringLiteral("Подписывает"),
                                 QStringLiteral("Сотрудник")});
    vstSigners->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Groups by signing document and kind, in that order; signers by position, then names.
    std::stable_sort(FSigners.begin(), FSigners.end(), [](const TTodaySigner &A, const TTodaySigner &B) {
        // Sorting must come before the tree is built: the groups need equal keys side by side, and
        // the rows keep indexes into FSigners that a later sort would break.
        return std::tie(A.SignDoc, A.SignName, A.Position, A.SignPers, A.Personal)
               < std::tie(B.SignDoc, B.SignName, B.Position, B.SignPers, B.Personal);
    });
    QTreeWidgetItem *group = nullptr;
    QString key;
    for (int i = 0; i < FSigners.size(); ++i) {
        const TTodaySigner &s = FSigners[i];
        const QString k = s.SignDoc + u';' + s.SignName;
        // A header is opened whenever the key changes, so two signers of one kind followed by one
        // of another give two headers.
        if (!group || k != key) {
            group = new QTreeWidgetItem(vstSigners, {s.SignDoc + QStringLiteral(" / ") + s.SignName});
            // Spanning and expanding work only on an item already in a tree, which the constructor
            // argument ensures.
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
            key = k;
        }
        auto *item = new QTreeWidgetItem(group, {s.SignName, QString::number(s.Position), s.SignPers, s.Personal});
        // Signers() uses this index to find the record the row stands for.
        item->setData(0, Qt::UserRole, i);
        item->setCheckState(0, s.Checked ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(vstSigners, 1);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
}

QList<TTodaySigner> TfrmChooseSigners::Signers() const
{
    // Works on a copy, in the sorted order and not in the order the constructor received.
    QList<TTodaySigner> out = FSigners;
    for (int g = 0; g < vstSigners->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = vstSigners->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *item = group->child(c);
            out[item->data(0, Qt::UserRole).toInt()].Checked = item->checkState(0) == Qt::Checked;
        }
    }
    return out;
}

// Returns a reference to one function shared by the whole program, so assigning to it replaces the
// choice for later calls too.
std::function<bool(QWidget *, QList<TTodaySigner> &)> &SignersChoice()
{
    static std::function<bool(QWidget *, QList<TTodaySigner> &)> choice = [](QWidget *AOwner, QList<TTodaySigner> &ASigners) {
        TfrmChooseSigners d(ASigners, AOwner);
        if (d.exec() != QDialog::Accepted)
            return false;
        ASigners = d.Signers();
        return true;
    };
    return choice;
}

bool AskBillSigners(QWidget *AOwner, TbuDBConnection *ADB)
{
    const QList<TTodaySigner> all = TSignersData::TodaySigners(ADB);
    QList<TTodaySigner> asked;
    QList<qint64> chosen;
    // Example: signer 1 is asked and default, 2 is asked only, 3 is default only. 3 is chosen at
    // once, and 2 makes the dialog appear. Without 2, the result is 3 and 1 with no dialog. A
    // signer neither asked nor default is left out.
    for (const TTodaySigner &s : all) {
        if (s.Ask)
            asked << s;
        else if (s.IsDefault)
            chosen << s.Id;
    }
    const bool choice = std::any_of(asked.cbegin(), asked.cend(), [](const TTodaySigner &s) { return !s.IsDefault; });
    if (choice) {
        // An unset function counts as a cancel; either way SetTodaySigners is not reached.
        if (!SignersChoice() || !SignersChoice()(AOwner, asked))
            return false;
        for (const TTodaySigner &s : asked)
            if (s.Checked)
                chosen << s.Id;
    } else {
        for (const TTodaySigner &s : asked)
            chosen << s.Id;
    }
    TSignersData::SetTodaySigners(ADB, chosen);
    return true;
}
