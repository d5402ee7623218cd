#include "frmAbout.h"

#include "VelmoraVersion.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

#include <vector>

namespace {
// Inside size, in twips: room for the credit line at its place with a margin on the right.
constexpr int WidthTwips = 4800;
constexpr int HeightTwips = 1680;

// Courier New when the machine has it, else a fixed-pitch font that it has. A family name alone
// does not promise one: the font system may answer "Courier New", or even "monospace", with a
// font that is not fixed-pitch, so each candidate is taken only when the font it resolves to is.
QFont fixedPitchFont(qreal pointSize)
{
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    std::vector<QFont> candidates{courier, QFontDatabase::systemFont(QFontDatabase::FixedFont)};
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family))
            candidates.emplace_back(family);
    for (QFont& font : candidates) {
        font.setPointSizeF(pointSize);
        if (QFontInfo(font).fixedPitch())
            return font;
    }
    courier.setPointSizeF(pointSize);
    return courier; // no fixed-pitch font at all: the nearest the font system offers
}
} // namespace

const QString frmAbout::AuthorCredit = QStringLiteral("the Velmora developers");

frmAbout::frmAbout(QWidget* parent) : VelmoraWindow(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Velmora " VELMORA_VERSION_SHORT));
    setFixedTwipsSize(WidthTwips, HeightTwips);

    const QFont mono = fixedPitchFont(14.25);

    struct Placed
    {
        QLabel** label;
        const char* name;
        QString text;
        int left, top;
    };
    const Placed labels[] = {
        {&Label1, "Label1", QStringLiteral("Velmora " VELMORA_VERSION_SHORT), 600, 120},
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
