#include "DriveListBox.h"

#include <QSignalBlocker>

DriveListBox::DriveListBox(DirectorySource& source, QWidget* parent)
    : QComboBox(parent), m_source(&source)
{
    setEditable(false);
    refresh();
    // At first the list shows the drive of the directory that is current at start-up.
    setDriveOf(currentDirectory());
    connect(this, &QComboBox::activated, this, [this](int) { emit driveChanged(); });
}

void DriveListBox::refresh()
{
    setDrives(m_source->drives());
}

void DriveListBox::showPopup()
{
    const FsPath before = current() ? current()->path : FsPath();
    refresh();
    // The drive shown has gone: the list now shows another one, and its window follows it as
    // after any change of drive.
    const bool moved = current() && !(current()->path == before);
    QComboBox::showPopup();
    if (moved)
        emit driveChanged();
}

void DriveListBox::setDrives(std::vector<Drive> drives)
{
    const FsPath previous = current() ? current()->path : FsPath();
    const QSignalBlocker quiet(this);
    m_drives = std::move(drives);
    clear();
    for (const Drive& d : m_drives)
        addItem(QString::fromStdString(d.name()));
    int keep = 0;
    for (std::size_t i = 0; i < m_drives.size(); ++i)
        if (m_drives[i].path == previous)
            keep = int(i);
    setCurrentIndex(m_drives.empty() ? -1 : keep);
}

const Drive* DriveListBox::current() const
{
    const int i = currentIndex();
    return (i >= 0 && std::size_t(i) < m_drives.size()) ? &m_drives[std::size_t(i)] : nullptr;
}

void DriveListBox::setDriveOf(const FsPath& path)
{
    const Drive* d = driveOfPath(m_drives, path);
    if (!d)
        return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(int(d - m_drives.data()));
}

void DriveListBox::choose(int index)
{
    setCurrentIndex(index);
    emit driveChanged();
}
