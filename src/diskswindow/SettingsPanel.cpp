/*
 * Shows the catalogue's two recording settings as check boxes with explanations, and writes a
 * change as soon as the user clicks. The store holds the truth and the boxes only mirror it:
 * change() reads the settings, alters one, writes them back and then calls refresh() to show what
 * is stored. Store access goes through runGuarded. The constructor does not read the store, so
 * refresh() must be called before the boxes mean anything.
 */
#include "SettingsPanel.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "WindowSeams.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// What each setting does, in the words of the guide's topic on the settings.
const char* const EveryFileText =
    "On: every file of every disk is recorded. A file counts as recorded already only when its "
    "own disk holds a record in the same folder with the same name, letter for letter, and "
    "recording a known disk again brings its records in line with the disk (new, changed, "
    "moved and gone files). Off: a file name is recorded once, on the first disk that holds "
    "it, and names with a single quote go to the skipped-files log.";
const char* const HiddenFilesText =
    "On: names that begin with a dot (.profile, .git) are recorded too, files and folders "
    "alike. Off: they are left out of a recording.";
const char* const NoteText =
    "Both are kept in the catalogue itself, so that every program that uses it records alike. "
    "A change counts from the next recording on: the records already made stay as they are.";

QLabel* explanation(const char* text, const char* objectName, QWidget* parent)
{
    // The label belongs to its parent widget, which deletes it.
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Under its box, indented as the box's own text is.
    label->setContentsMargins(24, 0, 0, 8);
    return label;
}

} // namespace

SettingsPanel::SettingsPanel(WindowSeams& seams, QWidget* parent) : QWidget(parent), m_seams(seams)
{
    setObjectName(QStringLiteral("pageSettings"));
    setUpControls();
}

void SettingsPanel::setUpControls()
{
    chkEveryFile = new QCheckBox(QStringLiteral("Record &every file"), this);
    chkEveryFile->setObjectName(QStringLiteral("chkEveryFile"));
    // The accessible name is set without the "&", which in the box's text only marks the access
    // key.
    chkEveryFile->setAccessibleName(QStringLiteral("Record every file"));
    lblEveryFile = explanation(EveryFileText, "lblEveryFile", this);
    // Gives a screen reader the same explanation on the box itself, since the label is a separate
    // widget.
    chkEveryFile->setAccessibleDescription(lblEveryFile->text());

    chkHiddenFiles = new QCheckBox(QStringLiteral("Record &hidden files"), this);
    chkHiddenFiles->setObjectName(QStringLiteral("chkHiddenFiles"));
    chkHiddenFiles->setAccessibleName(QStringLiteral("Record hidden files"));
    lblHiddenFiles = explanation(HiddenFilesText, "lblHiddenFiles", this);
    chkHiddenFiles->setAccessibleDescription(lblHiddenFiles->text());

    lblSettingsNote = explanation(NoteText, "lblSettingsNote", this);
    // Replaces the indent set by explanation(), because the note concerns both boxes and sits
    // under neither.
    lblSettingsNote->setContentsMargins(0, 8, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkEveryFile);
    layout->addWidget(lblEveryFile);
    layout->addWidget(chkHiddenFiles);
    layout->addWidget(lblHiddenFiles);
    layout->addWidget(lblSettingsNote);
    // Takes up the spare height, so the boxes stay together at the top.
    layout->addStretch();

    // Focus given to the page goes to its first box.
    setFocusProxy(chkEveryFile);
    setTabOrder(chkEveryFile, chkHiddenFiles);

    // clicked, not toggled: only the user's click writes the catalogue, never refresh().
    for (QCheckBox* box : {chkEveryFile, chkHiddenFiles})
        connect(box, &QCheckBox::clicked, this, [this, box] { change(box); });
}

void SettingsPanel::change(QCheckBox* box)
{
    runGuarded(m_seams, [&] {
        CatalogueStore& store = m_seams.store();
        // Read afresh instead of taken from the boxes, so only the clicked setting changes:
        // clicking hidden files writes back everyFile as the store has it, even if the other box
        // is out of date.
        CatalogueSettings settings = store.settings();
        (box == chkEveryFile ? settings.everyFile : settings.hiddenFiles) = box->isChecked();
        store.setSettings(settings);
    });
    // Whatever became of the write (a catalogue held by another program refuses it), the boxes
    // show what the catalogue holds.
    refresh();
}

void SettingsPanel::refresh()
{
    runGuarded(m_seams, [&] {
        // Read before either box is touched, so a read that throws leaves both as they were.
        const CatalogueSettings settings = m_seams.store().settings();
        chkEveryFile->setChecked(settings.everyFile);
        chkHiddenFiles->setChecked(settings.hiddenFiles);
    });
}
