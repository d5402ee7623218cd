#include "frmAbout.h"

#include <QFont>
#include <QLabel>

namespace {
// Inside size, in twips: room for the credit line at its place with a margin on the right.
constexpr int WidthTwips = 4800;
constexpr int HeightTwips = 1680;
} // namespace

const QString frmAbout::AuthorCredit = QStringLiteral("the Velmora developers");

frmAbout::frmAbout(QWidget* parent) : VelmoraWindow(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Velmora 1.5"));
    setFixedTwipsSize(WidthTwips, HeightTwips);

    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSizeF(14.25);

    struct Placed
    {
        QLabel** label;
        const char* name;
        QString text;
        int left, top;
    };
    const Placed labels[] = {{&Label1, "Label1", QStringLiteral("Velmora 1.5"), 600, 120},
                             {&Label2, "Label2", QStringLiteral("by"), 1440, 480},
                             {&Label3, "Label3", AuthorCredit, 600, 840}};
    for (const Placed& place : labels) {
        auto* label = new QLabel(place.text, this);
        label->setObjectName(QString::fromLatin1(place.name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(mono);
        label->adjustSize(); // sized to its text
        placeTwips(*label, place.left, place.top);
        *place.label = label;
    }
}
