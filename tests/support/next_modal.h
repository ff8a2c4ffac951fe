#pragma once
// Answers the next modal dialog of a test: runs a check on it once it shows, then closes it by
// OK (its button box) or Cancel. Another kind of dialog fails the test and is cancelled, so the
// test never waits on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace bvxtest {

template <class T>
void OnNextModal(bool AOk, std::function<void(T *)> AWith = {})
{
    QTimer::singleShot(0, [AOk, AWith] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "the expected dialog did not open";
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        if (AWith)
            AWith(dlg);
        if (!AOk)
            dlg->reject();
        else if (auto *box = dlg->template findChild<QDialogButtonBox *>())
            (box->button(QDialogButtonBox::Ok) ? box->button(QDialogButtonBox::Ok) : box->button(QDialogButtonBox::Save))
                ->click();
    });
}

} // namespace bvxtest
