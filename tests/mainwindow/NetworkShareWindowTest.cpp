// The window program on a catalogue on a network share: the user is told once, in one message
// naming the file, that only one computer may use it at a time; the catalogue is kept with a
// rollback journal; and a catalogue in WAL that another program has open is refused at
// start-up in one message, unchanged.
#include "TestSupport.h"

#include "CatalogueFileSystem.h"
#include "CatalogueStore.h"
#include "ResultListModel.h"
#include "frmSearch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Every store opened while it lives is on an NFS share.
class OnNfs
{
public:
    OnNfs()
        : m_probe(
              [](const std::string&) { return std::optional<std::uint32_t>(FileSystemMagic::Nfs); })
    {
    }

private:
    CatalogueFileSystem::ScopedProbe m_probe;
};

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file format's read and write versions: "\x02\x02" in WAL, "\x01\x01" with a rollback
// journal.
std::string formatVersions(const std::string& path)
{
    const std::string bytes = bytesOf(path);
    return bytes.size() >= 20 ? bytes.substr(18, 2) : "(too short)";
}

// Waits until the main window has taken its catalogue's verdict, and with it its notices.
bool noticesTaken(ProgramFixture& program)
{
    auto* poll = program.main().findChild<QTimer*>(QStringLiteral("integrityVerdictTimer"));
    if (!poll) {
        ADD_FAILURE() << "the main window has no integrityVerdictTimer";
        return false;
    }
    return QTest::qWaitFor([&] { return !poll->isActive(); }, 30000);
}

TEST(NetworkShareWindow, TheUserIsToldOnceInOneMessageNamingTheFile)
{
    const OnNfs onNfs;
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"photo.jpg", "Photos 3", "holidays", "/dcim"}});
    ASSERT_TRUE(noticesTaken(program));
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0].text,
              "The catalogue " + program.file(QStringLiteral("VelmoraData.mdb")) +
                  " lies on a network share (NFS): only one computer may use it at a time. A "
                  "catalogue on a PostgreSQL server serves several computers at once.");
    EXPECT_EQ(program.messages->shown[0].style, 0);

    // Searching and searching again say nothing more of it.
    frmSearch& search = program.main().windows().search();
    for (int i = 0; i < 2; ++i) {
        program.trigger("mnuSearch");
        search.Text1->setText(QStringLiteral("*.jpg"));
        QTest::mouseClick(search.Command1, Qt::LeftButton);
        ASSERT_EQ(program.main().resultList().rowCount(), 1);
    }
    EXPECT_EQ(program.messages->shown.size(), 1u) << "told once";
    EXPECT_TRUE(program.endedWith.empty());
    program.stop();
    EXPECT_EQ(formatVersions(program.catalogue()), std::string("\x01\x01", 2));
}

TEST(NetworkShareWindow, ACatalogueInWalThatAnotherProgramHasOpenIsRefusedInOneMessage)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"photo.jpg", "Photos 3", "holidays", "/dcim"}});
    program.stop();
    ASSERT_EQ(formatVersions(program.catalogue()), std::string("\x02\x02", 2));
    const std::string before = bytesOf(program.catalogue());

    const std::chrono::milliseconds standard = CatalogueStore::defaultBusyTimeout();
    CatalogueStore::setDefaultBusyTimeout(std::chrono::milliseconds(200));
    const OnNfs onNfs;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(program.catalogue().c_str(), &other), SQLITE_OK);
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM Archive", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const bool started = program.start();
    sqlite3_close(other);
    CatalogueStore::setDefaultBusyTimeout(standard);

    EXPECT_FALSE(started);
    ASSERT_EQ(program.messages->shown.size(), 1u);
    const QString text = program.messages->shown[0].text;
    EXPECT_TRUE(text.startsWith("The catalogue file " +
                                program.file(QStringLiteral("VelmoraData.mdb")) +
                                " cannot be used: it lies on a network share (NFS), where only "
                                "one computer may use it at a time"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("another program has it open now")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PostgreSQL"))) << text.toStdString();
    EXPECT_EQ(program.messages->shown[0].style, 0);
    EXPECT_TRUE(bytesOf(program.catalogue()) == before) << "the file changed";
}

} // namespace
