// velmora-cli record beside another program that holds the catalogue, on a disk that fills,
// and into a catalogue that refuses a row: the recording waits for the lock, saying so once,
// for as long as it is held or for --wait SECONDS; a refused row is named and the others are
// recorded; and the summary counts the records the catalogue holds, not those queued.
#include "CliTestEnv.h"
#include "OtherWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string inUse(const CliTestEnv& env)
{
    return "The catalogue " + env.catalogue() +
           " is in use by another program. Try again when it has finished.";
}

// An empty catalogue, made as a recording of an empty directory makes it.
void makeCatalogue(const CliTestEnv& env)
{
    env.make({"empty/"});
    ASSERT_EQ(env.run({"record", "empty", "--disk", "none", "--comment", "c"}).status, 0);
}

// Two recordings of one tree into one catalogue at once, both held up by another program's
// lock until each has met it: each says once that it waits, and when the lock is gone every
// file is recorded once; each summary counts what that recording wrote, so that the two
// together count each file once.
TEST(CliHeldCatalogue, TwoRecordingsOfOneTreeWaitSayingSoOnceAndCountWhatEachWrote)
{
    CliTestEnv env;
    makeCatalogue(env);
    env.make({"tree/a.txt", "tree/b.txt", "tree/sub/c.txt"});
    OtherWriter other(env.catalogue());
    other.hold();

    std::atomic<int> waiting{0};
    std::atomic<int> finished{0};
    const auto run = [&](const char* disk, CliTestEnv::Output* output) {
        bool said = false;
        *output = env.run({"record", "tree", "--disk", disk, "--comment", "c"}, {},
                          [&](const std::string& err) {
                              if (!said && err.find("waiting for it") != std::string::npos) {
                                  said = true;
                                  ++waiting;
                              }
                          });
        ++finished;
    };
    CliTestEnv::Output first, second;
    std::thread one(run, "D1", &first);
    std::thread two(run, "D2", &second);
    // Released once both wait; the program's own time limit ends them should they never.
    while (waiting < 2 && finished == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    other.release();
    one.join();
    two.join();

    const std::string waitLine = "velmora-cli: the catalogue " + env.catalogue() +
                                 " is in use by another program; waiting for it\n";
    for (const CliTestEnv::Output* r : {&first, &second}) {
        EXPECT_EQ(r->status, 0) << r->err;
        EXPECT_EQ(r->err, waitLine) << "one line for the wait, not one for each try";
    }
    const std::string wrote =
        "3 files seen: 3 recorded, 0 already catalogued, 0 skipped for a single quote, 0 errors\n";
    const std::string found =
        "3 files seen: 0 recorded, 3 already catalogued, 0 skipped for a single quote, 0 errors\n";
    EXPECT_TRUE((first.out == wrote && second.out == found) ||
                (first.out == found && second.out == wrote))
        << first.out << second.out;
    EXPECT_EQ(CliTestEnv::records(env.catalogue()).size(), 3u);
}

// --wait bounds the wait: after it, one message, a summary of what the catalogue holds, and
// exit status 2.
TEST(CliHeldCatalogue, WaitGivesUpAfterItsSecondsWithOneMessageAndATrueSummary)
{
    CliTestEnv env;
    makeCatalogue(env);
    env.make({"tree/a.txt", "tree/b.txt", "tree/sub/c.txt"});
    OtherWriter other(env.catalogue());
    other.hold();

    const CliTestEnv::Output r =
        env.run({"record", "tree", "--disk", "D", "--comment", "c", "--wait", "1"});
    other.release();

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-cli: the catalogue " + env.catalogue() +
                         " is in use by another program; waiting for it (at most 1 second)\n"
                         "velmora-cli: " +
                         inUse(env) + "\n");
    EXPECT_EQ(r.out, "3 files seen: 0 recorded, 0 already catalogued, 0 skipped for a single "
                     "quote, 3 not recorded, 1 error\n");
    EXPECT_TRUE(CliTestEnv::records(env.catalogue()).empty());

    // With no wait at all, the one message alone.
    other.hold();
    const CliTestEnv::Output none =
        env.run({"record", "tree", "--disk", "D", "--comment", "c", "--wait", "0"});
    other.release();
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "velmora-cli: " + inUse(env) + "\n");
    EXPECT_EQ(count(none.out, "3 not recorded"), 1u) << none.out;
}

// Another program's trigger refuses one name: that file is named on stderr, every other file
// of its group is recorded, and the summary says so.
TEST(CliHeldCatalogue, ARowTheCatalogueRefusesIsNamedAndTheRestIsRecorded)
{
    CliTestEnv env;
    makeCatalogue(env);
    CliTestEnv::execute(env.catalogue(),
                        "CREATE TRIGGER Refuse BEFORE INSERT ON Archive WHEN NEW.Name = 'b.txt' "
                        "BEGIN SELECT RAISE(ABORT, 'not b'); END");
    env.make({"tree/a.txt", "tree/b.txt", "tree/c.txt"});

    const CliTestEnv::Output r = env.run({"record", "tree", "--disk", "D", "--comment", "c"});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count(r.err, "velmora-cli: The file b.txt in "), 1u) << r.err;
    EXPECT_NE(r.err.find("could not be recorded: not b"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "3 files seen: 2 recorded, 0 already catalogued, 0 skipped for a single "
                     "quote, 1 not recorded, 1 error\n");
    std::vector<std::string> names;
    for (const CliTestEnv::Record& record : CliTestEnv::records(env.catalogue()))
        names.push_back(record[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt"}));
}

// The catalogue's disk fills while the tree is recorded: the summary counts the records in
// the file, and the rest as not recorded.
TEST(CliHeldCatalogue, ADiskThatFillsGivesTheCountOfRecordsInTheCatalogue)
{
    CliTestEnv env;
    makeCatalogue(env);
    std::vector<std::string> files;
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 100; ++f)
            files.push_back("tree/dir" + std::to_string(d) + "/file " + std::to_string(d) + "-" +
                            std::to_string(f) + ".txt");
    env.make(files);

    const CliTestEnv::Output r =
        env.run({"record", "tree", "--disk", "D", "--comment", "c", "--quiet"},
                {"env", std::string("LD_PRELOAD=") + VELMORA_ENOSPC_SHIM,
                 "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
                 "VELMORA_ENOSPC_AFTER=40000", "VELMORA_ENOSPC_MATCH=VelmoraData.mdb"});

    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is full"), std::string::npos) << r.err;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(r.out, summary,
                                  std::regex("^2000 files seen: (\\d+) recorded, 0 already "
                                             "catalogued, 0 skipped for a single quote, "
                                             "(\\d+) not recorded, \\d+ errors?\n$")))
        << r.out;
    const std::size_t recorded = std::stoul(summary[1].str());
    EXPECT_EQ(recorded, CliTestEnv::records(env.catalogue()).size());
    EXPECT_EQ(recorded + std::stoul(summary[2].str()), 2000u);
    EXPECT_LT(recorded, 2000u) << "the disk never filled";
}

} // namespace
