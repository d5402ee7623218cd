// A recording whose writes to the catalogue's journal start failing with EIO, as on a disk that
// goes bad or away: one report that names the cause (never the text of the rollback after it),
// the walk stops there keeping every group written before, and the recording ends with "Done!".

#include "DriverProcess.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;

// Sets environment variables for the processes started while it lives.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            m_names.push_back(name);
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const char* name : m_names)
            qunsetenv(name);
    }

private:
    std::vector<const char*> m_names;
};

TEST(CatalogueIoError, StopsTheRecordingWithOneReportNamingItAndKeepsWhatWasWritten)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString startDir = work.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(startDir));
    const std::string catalogue =
        QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    const std::string tree = work.filePath(QStringLiteral("tree")).toStdString();
    generateTree(tree, 300, 10, 41, "file ");
    const std::vector<TreeFile> files = listTree(tree);

    std::unique_ptr<DriverProcess> driver;
    {
        const ScopedEnvironment faults{{"LD_PRELOAD", VELMORA_ENOSPC_SHIM},
                                       {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"},
                                       {"VELMORA_ENOSPC_MATCH", "VelmoraData.mdb-wal"},
                                       {"VELMORA_ENOSPC_AFTER", "600000"},
                                       {"VELMORA_ENOSPC_ERRNO", "EIO"},
                                       {"VELMORA_DRIVER_PAUSE_MS", "10"}};
        driver = std::make_unique<DriverProcess>(startDir, QString::fromStdString(tree),
                                                 QStringLiteral("Disk"), QStringLiteral("bad"));
    }
    ASSERT_TRUE(driver->finish(120s)) << driver->standardError().toStdString();
    const QString log = driver->lines().join(QLatin1Char('\n'));

    const QStringList reports = driver->messages().filter(QStringLiteral("Please send"));
    ASSERT_EQ(reports.size(), 1) << log.toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("disk I/O error"))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QString::fromStdString(catalogue))) << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QStringLiteral("rollback"))) << reports[0].toStdString();
    EXPECT_EQ(driver->messages().last(), QStringLiteral("Done!")) << log.toStdString();

    // What was written before the failure is kept, whole and sound.
    EXPECT_EQ(integrityCheck(catalogue), "ok");
    const auto records = readCatalogue(catalogue);
    EXPECT_GT(records.size(), 0u) << log.toStdString();
    EXPECT_LT(records.size(), files.size());
    std::set<std::string> names;
    for (const TreeFile& f : files)
        names.insert(f.name);
    for (const auto& r : records)
        EXPECT_EQ(names.count(r.Name), 1u) << r;
}

} // namespace
