#pragma once
// The error texts and editors shared by the job windows' files.

#include "ground/exceptions.h"

#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <QString>

#include <stdexcept>

namespace file_jobs_widgets {

inline QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// A refusal of the input: shown by the base dialog, which stays open.
struct TInputError : std::runtime_error
{
    explicit TInputError(const QString &AText) : std::runtime_error(AText.toStdString()) {}
};

inline QDateEdit *DateEditor(QWidget *Parent, const char *AName, const QDate &AValue, const QString &AFormat = QString())
{
    auto *e = new QDateEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(AFormat.isEmpty() ? QStringLiteral("dd.MM.yyyy") : AFormat);
    return e;
}

inline QPushButton *LinkLabel(QWidget *Parent, const char *AName, const QString &AText)
{
    auto *b = new QPushButton(AText, Parent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-decoration: underline; text-align: left; }"));
    return b;
}

} // namespace file_jobs_widgets
