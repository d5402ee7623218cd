#include "frmSearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

frmSearch::frmSearch(AppShell& shell, QWidget* parent) : VelmoraWindow(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Search"));
    setFixedTwipsSize(3135, 2460);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("File name"), QStringLiteral("Disk name"), QStringLiteral("Comments")});
    Combo1->setCurrentIndex(-1);
    placeTwips(*Combo1, 240, 480, 2655, 315);
    Text1 = new QLineEdit(QStringLiteral("*"), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    placeTwips(*Text1, 240, 1320, 2655, 285);
    Command1 = new QPushButton(QStringLiteral("&Search"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTwips(*Command1, 240, 1920, 1215, 375);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTwips(*Command2, 1680, 1920, 1215, 375);
}

void frmSearch::setChoice(const QString& choice) { Combo1->setCurrentIndex(Combo1->findText(choice)); }
QString frmSearch::choice() const { return Combo1->currentText(); }
void frmSearch::setPattern(const QString& pattern) { Text1->setText(pattern); }
void frmSearch::pressSearch() { Command1->click(); }
