#pragma once

#include "FileList.h"

#include <QListView>

// The file list: the files of one directory whose names match the list's pattern, in the
// list's order. A click on a file emits fileClicked with its name (without its directory).
// Like DirListBox, a hidden list rebuilds its lines only when shown.
class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(DirectorySource& source, QWidget* parent = nullptr);

    FileList& list() noexcept { return m_list; }
    const FileList& list() const noexcept { return m_list; }

    // Throws VelmoraError when the directory cannot be read; the list then stays as it was.
    void setPath(const FsPath& path, std::shared_ptr<const DirectoryListing> justRead = nullptr);
    QString path() const { return QString::fromStdString(m_list.path().text); }
    void setPattern(const QString& pattern);
    QString pattern() const { return QString::fromStdString(m_list.pattern()); }

    std::int64_t count() const noexcept { return m_list.count(); }
    QString fileName(std::int64_t i) const { return QString::fromStdString(m_list.name(i)); }

signals:
    void fileClicked(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Model;
    void changed();

    FileList m_list;
    Model* m_model;
    bool m_stale = false;
};
