#include "QtMessageService.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

int QtMessageService::present(const QString& text, int style, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // Messages carry file names, disk names and paths, which may read like markup: the text is
    // always shown exactly as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (style) {
    case MessageStyle::YesNo:
    case MessageStyle::YesNoQuestion:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setIcon(style == MessageStyle::YesNoQuestion ? QMessageBox::Question : QMessageBox::NoIcon);
        break;
    case MessageStyle::OkExclamation:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageStyle::Notice:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        return MessageAnswer::Yes;
    if (answer == QMessageBox::No)
        return MessageAnswer::No;
    return MessageAnswer::Ok;
}

QString QtInputService::ask(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}
