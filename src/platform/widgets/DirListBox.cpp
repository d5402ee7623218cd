/*
 * Shows the open directory as a list: one line for each level from the root down to it, then its
 * subdirectories. A path change reaches pathWasChanged, which rebuilds the levels at once when
 * visible, or empties them and sets m_stale until the list is shown or a line is highlighted. The
 * model keeps no data of its own and asks the box for each line, so levels and model reset must
 * change together.
 */
#include "DirListBox.h"

#include "VelmoraError.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QStyle>

class DirListBox::Model : public QAbstractListModel
{
public:
    explicit Model(DirListBox& owner) : QAbstractListModel(&owner), m_owner(owner) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_owner.lineCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int line = index.row();
        if (role == Qt::DisplayRole)
            return m_owner.lineText(line);
        // Lines up to openLine() are the open path itself and get the open folder; the
        // subdirectories below get the closed one.
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(
                line <= m_owner.openLine() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
        return {};
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    DirListBox& m_owner;
};

DirListBox::DirListBox(DirectorySource& source, QWidget* parent)
    : QListView(parent), m_list(source), m_model(new Model(*this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_list.onPathChanged = [this] { pathWasChanged(); };
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        highlightLine(index.row());
        try {
            openHighlighted();
        } catch (const VelmoraError& error) {
            emit openFailed(QString::fromStdString(error.description()));
        }
    });
}

DirListBox::~DirListBox()
{
    // The callback captures this, so it is cleared before the members it uses are destroyed.
    m_list.onPathChanged = nullptr;
}

void DirListBox::pathWasChanged()
{
    if (isVisible())
        rebuild();
    else if (!m_stale) {
        // No view may read lines of the old directory; they are built again at the next show.
        m_levels.clear();
        m_stale = true;
        m_model->reset();
    }
    // Sent even when the lines are left stale, so listeners hear of each change while the list is
    // hidden.
    emit pathChanged();
}

void DirListBox::showEvent(QShowEvent* event)
{
    if (m_stale)
        rebuild();
    QListView::showEvent(event);
}

void DirListBox::rebuild()
{
    // The levels of the open path are worked out only for a list someone can see.
    m_levels.clear();
    // Split on the raw bytes, so names that are not valid UTF-8 keep paths that open. "/usr/lib"
    // gives "/", "/usr" and "/usr/lib", making openLine() 2.
    const std::string& raw = m_list.path().raw;
    if (!raw.empty() && raw.front() == '/') {
        m_levels.push_back(FsPath::fromText("/"));
        for (std::size_t pos = 1; pos < raw.size();) {
            std::size_t next = raw.find('/', pos);
            if (next == std::string::npos)
                next = raw.size();
            m_levels.push_back(FsPath::fromRaw(raw.substr(0, next)));
            pos = next + 1;
        }
    } else if (!raw.empty())
        m_levels.push_back(m_list.path());
    m_stale = false;
    m_model->reset();
    // The reset dropped the current index, so the open directory is highlighted anew.
    if (openLine() >= 0)
        setCurrentIndex(m_model->index(openLine()));
}

int DirListBox::openLine() const
{
    return int(m_levels.size()) - 1;
}

int DirListBox::lineCount() const
{
    // Without levels the count is 0 even if m_list has subdirectories, which keeps a stale list
    // empty.
    return int(m_levels.size() + (m_levels.empty() ? 0 : m_list.count()));
}

QString DirListBox::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const QString indent(2 * line, QLatin1Char(' '));
    if (line < int(m_levels.size())) {
        const FsPath& level = m_levels[std::size_t(line)];
        if (line == 0)
            return QString::fromStdString(level.text);
        const std::size_t slash = level.text.rfind('/');
        return indent + QString::fromStdString(level.text.substr(slash + 1));
    }
    const std::size_t k = std::size_t(line) - m_levels.size();
    return QString(2 * int(m_levels.size()), QLatin1Char(' ')) +
           QString::fromStdString(m_list.listing()->directories[k].text);
}

FsPath DirListBox::linePath(int line) const
{
    // A line out of range stands for the open directory.
    if (line < 0 || line >= lineCount())
        return m_list.path();
    if (line < int(m_levels.size()))
        return m_levels[std::size_t(line)];
    return m_list.entry(std::size_t(line) - m_levels.size());
}

FsPath DirListBox::highlightedPath() const
{
    // Stale lines have no usable highlight, so the open path answers instead.
    if (m_stale)
        return m_list.path();
    const QModelIndex current = currentIndex();
    return current.isValid() ? linePath(current.row()) : m_list.path();
}

bool DirListBox::highlightedIsOpen() const
{
    return highlightedPath() == m_list.path();
}

void DirListBox::highlightLine(int line)
{
    // The line number refers to the current path's lines, so these must exist before the range
    // check; a line outside them leaves the highlight alone.
    if (m_stale)
        rebuild();
    if (line >= 0 && line < lineCount())
        setCurrentIndex(m_model->index(line));
}

void DirListBox::openHighlighted()
{
    open(highlightedPath());
}
