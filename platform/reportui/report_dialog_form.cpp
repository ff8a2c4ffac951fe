/*
 * Turns a report's dialog page into a fixed-size Qt window and runs it modally. The constructor
 * makes a widget per control and gives it the control's name; Load() and Store() use that name to
 * find the widget again and copy state from control to widget and back. Button clicks store first,
 * then close the window or run the page's handler and load what it changed. The TrDialog is held
 * by reference and must outlive the form.
 */
#include "reportui/report_dialog_form.h"

#include "ground/exceptions.h"
#include "report/report_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Dialog pages are laid out in millimetres; the screen's logical pixels are 96 to the inch.
int Px(double Mm) { return int(Mm * 96.0 / 25.4 + 0.5); }

} // namespace

TrDialogForm::TrDialogForm(TrDialog &Dialog, QWidget *Parent) : QDialog(Parent), m_dialog(Dialog)
{
    setObjectName(QStringLiteral("frmReportDialog"));
    setWindowTitle(Dialog.Def().Caption.isEmpty() ? Dialog.Name() : Dialog.Def().Caption);
    // Px() rounds to the nearest pixel: 100 mm is 377.95 pixels, and adding 0.5 before the cut
    // gives 378.
    setFixedSize(Px(Dialog.Def().Width), Px(Dialog.Def().Height));
    for (const auto &c : Dialog.Controls()) {
        const QRect r(Px(c->Def().Rect.x()), Px(c->Def().Rect.y()), Px(c->Def().Rect.width()), Px(c->Def().Rect.height()));
        QWidget *w = nullptr;
        switch (c->Kind()) {
        case TrControlKind::Label:
            w = new QLabel(this);
            break;
        case TrControlKind::Edit:
            w = new QLineEdit(this);
            break;
        case TrControlKind::ListBox:
        case TrControlKind::CheckListBox:
            w = new QListWidget(this);
            break;
        case TrControlKind::ComboBox:
            w = new QComboBox(this);
            break;
        case TrControlKind::Image: {
            auto *l = new QLabel(this);
            l->setScaledContents(true);
            w = l;
            break;
        }
        case TrControlKind::Button: {
            auto *b = new QPushButton(c->Def().Text, this);
            // Copied by value into the lambda, which runs long after the loop variable c is gone.
            const QString name = c->Name();
            const int result = c->Def().Result;
            // Result 1 accepts and also takes the Enter key, 2 rejects, other values go to the
            // handler and keep the window open.
            if (result == 1)
                b->setDefault(true);
            connect(b, &QPushButton::clicked, this, [this, name, result] {
                Store();
                if (result == 1)
                    accept();
                else if (result == 2)
                    reject();
                else {
                    // The handler fills other lists from this choice; its error is shown, the dialog stays.
                    try {
                        m_dialog.Click(name);
                    } catch (const Exception &e) {
                        QMessageBox::warning(this, windowTitle(), e.Message());
                    }
                    // Reached after a failed handler too, so the widgets match whatever it had
                    // changed by then.
                    Load();
                }
            });
            w = b;
            break;
        }
        }
        // Names have to be unique on the page: findChild() returns a single match, so two controls
        // with one name would share a widget.
        w->setObjectName(c->Name());
        w->setGeometry(r);
    }
    Load();
}

void TrDialogForm::Load()
{
    for (const auto &c : m_dialog.Controls()) {
        QWidget *w = findChild<QWidget *>(c->Name());
        // Buttons match no branch here, so they keep the caption they were built with; a missing
        // widget is null and falls through as well.
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (c->Kind() == TrControlKind::Image) {
                QPixmap p;
                p.loadFromData(c->Picture);
                l->setPixmap(p);
            } else {
                l->setText(c->Text);
            }
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->setText(c->Text);
        } else if (auto *lw = qobject_cast<QListWidget *>(w)) {
            lw->clear();
            for (const TrDialogItem &i : c->Items) {
                auto *item = new QListWidgetItem(i.Text, lw);
                if (c->Kind() == TrControlKind::CheckListBox) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
                }
            }
            lw->setCurrentRow(c->ItemIndex);
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            cb->clear();
            for (const TrDialogItem &i : c->Items)
                cb->addItem(i.Text);
            // The first addItem() already selects row 0, so the index is set afterwards; -1 leaves
            // the box without a choice.
            cb->setCurrentIndex(c->ItemIndex);
        }
    }
}

void TrDialogForm::Store()
{
    for (const auto &c : m_dialog.Controls()) {
        QWidget *w = findChild<QWidget *>(c->Name());
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            c->Text = e->text();
        } else if (auto *lw = qobject_cast<QListWidget *>(w)) {
            c->ItemIndex = lw->currentRow();
            for (int i = 0; i < lw->count() && i < c->Items.size(); ++i)
                if (c->Kind() == TrControlKind::CheckListBox)
                    c->Items[i].Checked = lw->item(i)->checkState() == Qt::Checked;
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            c->ItemIndex = cb->currentIndex();
        }
    }
}

bool ShowReportDialog(TrDialog &Dialog, QWidget *Parent)
{
    TrDialogForm form(Dialog, Parent);
    const bool ok = form.exec() == QDialog::Accepted;
    // The OK button has stored already; this covers an accept() from elsewhere, while the form
    // still holds its widgets.
    if (ok)
        form.Store();
    return ok;
}
