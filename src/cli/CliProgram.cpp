#include "CliProgram.h"

#include "BrowseCommands.h"
#include "CatalogueCopy.h"
#include "CatalogueExchange.h"
#include "CatalogueExport.h"
#include "CatalogueLocation.h"
#include "CatalogueStore.h"
#include "Clock.h"
#include "CommandLine.h"
#include "DiskDetails.h"
#include "DiskUpdate.h"
#include "FactsText.h"
#include "FsPath.h"
#include "KnownDisk.h"
#include "OpenCatalogue.h"
#include "OutputFormatter.h"
#include "OutputText.h"
#include "RecordingRefusals.h"
#include "RecordingSummary.h"
#include "SearchFilter.h"
#include "StderrMessages.h"
#include "TerminalProgress.h"
#include "TreeRecorder.h"
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds the quotes only. fail() passes its whole message through OutputText::line, so the text is
// not converted here as well.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Puts the number in front and picks the wording: 1 gives "1 file", while 0 and 2 give "0 files"
// and "2 files". The wording may carry a verb too, as check() does with "record has" and "records
// have".
std::string plural(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool sameFile(int fd, const std::string& path)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::fstat(fd, &first) == 0 && ::stat(path.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The recording's wait for a catalogue that another program holds: said once on stderr when
// a wait begins (not once per try), and bounded by --wait. A bound counts from the first try
// of the write that met the lock: the store's busy timeout is cut to it, and the walk's wait
// gets what is left.
class CatalogueWait
{
public:
    CatalogueWait(std::FILE* err, std::string catalogue, std::optional<std::chrono::seconds> limit)
        : m_err(err), m_catalogue(std::move(catalogue)), m_limit(limit)
    {
    }

    // The busy timeout of a store that waits so.
    std::chrono::milliseconds busyTimeout() const
    {
        const std::chrono::milliseconds standard = CatalogueStore::defaultBusyTimeout();
        return m_limit ? std::min<std::chrono::milliseconds>(standard, *m_limit) : standard;
    }

    void begin(TerminalProgress* progress)
    {
        if (m_waiting)
            return;
        m_waiting = true;
        m_began = std::chrono::steady_clock::now();
        if (m_limit && m_limit->count() == 0)
            return; // no wait at all: the message that the catalogue is in use says it all
        if (progress)
            progress->clear();
        std::string line = "velmora-cli: the catalogue " +
                           OutputText::line(displayedLocation(m_catalogue)) +
                           " is in use by another program; waiting for it";
        if (m_limit)
            line += " (at most " + plural(m_limit->count(), "second", "seconds") + ")";
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), m_err);
        std::fflush(m_err);
    }
    void end() { m_waiting = false; }

    bool runOut() const
    {
        return m_waiting && m_limit &&
               std::chrono::steady_clock::now() - m_began >= *m_limit - busyTimeout();
    }

private:
    std::FILE* m_err;
    std::string m_catalogue;
    std::optional<std::chrono::seconds> m_limit;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_began;
};

// Opens the catalogue to write, waiting as the recording does while another program keeps the
// opening from writing what it must (a schema to complete, a file to turn shared).
std::unique_ptr<CatalogueStore> openWaiting(const std::string& path, CatalogueWait& wait)
{
    const std::chrono::milliseconds standard = CatalogueStore::defaultBusyTimeout();
    CatalogueStore::setDefaultBusyTimeout(wait.busyTimeout());
    struct Restore
    {
        std::chrono::milliseconds timeout;
        ~Restore() { CatalogueStore::setDefaultBusyTimeout(timeout); }
    } restore{standard};
    for (;;) {
        try {
            std::unique_ptr<CatalogueStore> store = openCatalogue(path);
            wait.end();
            return store;
        } catch (const VelmoraError& error) {
            if (!CatalogueStore::isBusy(error))
                throw;
            wait.begin(nullptr);
            if (wait.runOut())
                throw;
        }
    }
}

using FactsText::sizeText;

// The catalogue's location as messages show it: a password written into it is never shown.
std::string shown(const CatalogueStore& store)
{
    return displayedLocation(store.filePath());
}

OutputFormatter::Detail detail(const CliCommand& command)
{
    return command.longFormat ? OutputFormatter::Detail::Long : OutputFormatter::Detail::Short;
}

mode_t currentUmask()
{
    // Read by setting it and back: the new file gets the mode a plain open would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Compares device and inode numbers instead of names, so a relative path, a symbolic link or a
// hard link to the same file is recognised. When either path cannot be examined, for instance
// because the export file does not exist yet, the answer is false.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

CliProgram::ExitStatus CliProgram::run(const std::vector<std::string>& args)
{
    const CommandLine::Parsed parsed = CommandLine::parse(args);
    switch (parsed.outcome) {
    case CommandLine::Parsed::Outcome::Help:
    case CommandLine::Parsed::Outcome::Version:
        print(parsed.text);
        return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
    case CommandLine::Parsed::Outcome::Error:
        std::fwrite(parsed.text.data(), 1, parsed.text.size(), m_err);
        return ExitStatus::Error;
    case CommandLine::Parsed::Outcome::Run:
        break;
    }
    // What the engine or the system says of a location names it as given: its password is
    // hidden before the message is shown.
    const auto hidden = [&parsed](std::string text) {
        const CliCommand& command = parsed.command;
        for (const std::optional<std::string>& location :
             {command.catalogue, std::optional<std::string>(command.copyFrom),
              std::optional<std::string>(command.copyTo)})
            if (location)
                text = withPasswordsHidden(std::move(text), *location);
        return text;
    };
    try {
        return carryOut(parsed.command);
    } catch (const VelmoraError& error) {
        return fail(hidden(error.description()));
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& error) {
        return fail(hidden(error.what()));
    }
}

CliProgram::ExitStatus CliProgram::carryOut(const CliCommand& command)
{
    switch (command.verb) {
    case CliCommand::Verb::Record:
        return record(command);
    case CliCommand::Verb::Search:
        return search(command);
    case CliCommand::Verb::Disks:
        return disks(command);
    case CliCommand::Verb::Export:
        return exportTo(command);
    case CliCommand::Verb::Check:
        return check(command);
    case CliCommand::Verb::Settings:
        return listSettings(command);
    case CliCommand::Verb::Set:
        return changeSetting(command);
    case CliCommand::Verb::Ls:
    case CliCommand::Verb::Du:
    case CliCommand::Verb::Copies:
    case CliCommand::Verb::Missing:
        return browse(command);
    case CliCommand::Verb::Copy:
        return copy(command);
    case CliCommand::Verb::Import:
        return importFrom(command);
    case CliCommand::Verb::None:
        break;
    }
    return fail("no command given");
}

std::string CliProgram::cataloguePath(const CliCommand& command) const
{
    return command.catalogue ? *command.catalogue : catalogueFileIn(currentDirectory().raw);
}

CliProgram::ExitStatus CliProgram::fail(const std::string& text)
{
    note(text);
    return ExitStatus::Error;
}

void CliProgram::note(const std::string& text)
{
    const std::string line = "velmora-cli: " + OutputText::line(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_err);
    std::fflush(m_err);
}

std::unique_ptr<CatalogueStore> CliProgram::openReading(const CliCommand& command)
{
    std::unique_ptr<CatalogueStore> store =
        openCatalogue(cataloguePath(command), CatalogueStore::Access::ReadOnly);
    noteOpening(*store);
    return store;
}

void CliProgram::noteOpening(CatalogueStore& store)
{
    const std::string repaired = store.takeRepairReport();
    if (!repaired.empty())
        note(repaired);
    const std::string located = store.takeLocationNotice();
    if (!located.empty())
        note(located);
}

void CliProgram::print(const std::string& text)
{
    // The result of the write is not looked at here: the stream's error flag keeps a failure until
    // outputWritten() asks for it.
    std::fwrite(text.data(), 1, text.size(), m_out);
}

bool CliProgram::outputWritten()
{
    // Both tests are needed. The flush finds a failure in what is still buffered; the error flag
    // remembers one from earlier, when the buffer filled up in the middle of the printing and a
    // later flush may have succeeded.
    const bool written = std::fflush(m_out) == 0 && std::ferror(m_out) == 0;
    if (!written)
        fail(std::string("cannot write the output: ") + std::strerror(errno));
    return written;
}

CliProgram::ExitStatus CliProgram::record(const CliCommand& command)
{
    // The Disk Checker's checks, in its order, before anything is opened.
    const std::string disk = OutputText::asText(*command.disk);
    const std::string comment = OutputText::asText(*command.comment);
    if (disk.empty())
        return fail(RecordingRefusals::NoDiskName);
    if (comment.empty())
        return fail(RecordingRefusals::NoComment);

    // The walk takes the start as bytes, absolute and without "." or ".." in it, as the
    // directory list gives its paths; so the records' paths read the same from any directory.
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(command.directory.c_str(), nullptr), &std::free);
    if (!resolved)
        return fail(command.directory + ": " + std::strerror(errno));
    const std::string start = resolved.get();
    struct stat status
    {
    };
    if (::stat(start.c_str(), &status) != 0)
        return fail(command.directory + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return fail(command.directory + ": not a directory");

    const auto needsEveryFile = [&command, this] {
        return fail(std::string(command.dryRun ? "--dry-run" : "--prune") +
                    " needs a catalogue that records every file (velmora-cli set every-file on)");
    };
    // A missing or empty file holds no setting: the opening would make a catalogue there,
    // which a dry run must not write and neither option could use. A server's catalogue is
    // asked once it is open (its opening makes at most the empty tables).
    struct stat catalogueStatus
    {
    };
    if ((command.dryRun || command.prune) && !isServerLocation(cataloguePath(command)) &&
        (::stat(cataloguePath(command).c_str(), &catalogueStatus) != 0 ||
         catalogueStatus.st_size == 0))
        return needsEveryFile();

    CatalogueWait wait(m_err, cataloguePath(command), command.wait);
    const std::unique_ptr<CatalogueStore> opened = openWaiting(cataloguePath(command), wait);
    CatalogueStore& store = *opened;
    store.setBusyTimeout(wait.busyTimeout());
    noteOpening(store);
    if ((command.dryRun || command.prune) && !store.settings().everyFile)
        return needsEveryFile();
    if (isKnownDisk(store, disk) && !command.update && !command.dryRun)
        return fail("the disk " + quoted(disk) + " is in the catalogue " + shown(store) +
                    " already; give --update to record its files that are not catalogued yet");

    StderrMessages messages(m_err);
    std::unique_ptr<TerminalProgress> progress;
    if (!command.quiet && ::isatty(::fileno(m_err)) == 1) {
        progress = std::make_unique<TerminalProgress>(m_err);
        // A message takes the progress line's place; the next repaint puts it back below.
        messages.setBeforeShow([&progress] { progress->clear(); });
    }
    TreeRecorder::Options options;
    options.diskName = disk;
    options.comment = comment;
    options.progress = progress.get();
    options.messages = &messages;
    options.reportError = [&messages, &progress](const std::string& description) {
        if (progress)
            progress->clear();
        messages.say(description);
    };
    options.waitingForCatalogue = [&wait, &progress](bool waiting) {
        if (waiting)
            wait.begin(progress.get());
        else
            wait.end();
    };
    options.giveUpWaiting = [&wait] { return wait.runOut(); };
    options.dryRun = command.dryRun;
    TreeRecorder recorder(store, std::move(options));
    const DirectoryWalk::Result result = recorder.record(FsPath::fromRaw(start));
    store.commitPending();
    if (progress)
        progress->clear();

    const DirectoryWalk::Tally& tally = recorder.tally();
    DiskUpdate* update = recorder.update();
    // A walk that stopped early has not finished its update: what it met so far is no count of
    // the disk's changes, and nothing is removed after it.
    if (update && update->dryRun()) {
        for (const std::string& line : update->changeLines())
            print(OutputText::line(line) + "\n");
        if (update->finished())
            print(DiskUpdate::countsText(update->counts()) + "\n");
    } else {
        print(recordingSummary(tally) + "\n");
        if (update && update->knownDisk() && update->finished()) {
            print(DiskUpdate::countsText(update->counts()) + "\n");
            if (command.prune && update->counts().gone > 0) {
                const std::int64_t removed = update->removeGone();
                print(std::to_string(removed) + (removed == 1
                                                     ? " record of a gone file removed\n"
                                                     : " records of gone files removed\n"));
            }
        }
    }
    if (!outputWritten())
        return ExitStatus::Error;
    // As grep: a run that met an error says so in its status, whatever it did besides.
    return result == DirectoryWalk::Result::Abandon || tally.errors > 0 ? ExitStatus::Error
                                                                        : ExitStatus::Done;
}

CliProgram::ExitStatus CliProgram::search(const CliCommand& command)
{
    // Read as text output shows names (a tab as \x09, a byte order mark as \u{FEFF}), as the
    // Search window reads it, so that a name is found by typing it as it was printed.
    const std::string pattern = textTypedAsShown(OutputText::asText(command.pattern));
    if (pattern.empty())
        return fail("Please enter a search string");
    std::optional<std::string> diskPattern;
    if (command.onDisk)
        diskPattern = textTypedAsShown(OutputText::asText(*command.onDisk));
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    CatalogueStore& store = *opened;
    // The Search window's lookup: a pattern on the chosen field, in store order, read from one
    // snapshot of the catalogue however slowly the output is taken (a pager): another
    // program's deletes and edits meanwhile show neither halfway nor twice. The filters that
    // the window does not have are applied to what it finds.
    const SearchFilter filter(command, pattern, diskPattern);
    const OutputFormatter formatter(command.format, detail(command));
    std::int64_t found = 0;
    // The lines go out a buffer at a time, not a call a line: a search may print millions.
    constexpr std::size_t OutputChunk = 65536;
    std::string lines;
    lines.reserve(OutputChunk + 4096);
    const CatalogueStore::FileReceiver receive = [&](std::int64_t, const CatalogueRecord& record,
                                                     const FileFacts& facts) {
        if (!filter.accepts(record, facts))
            return;
        ++found;
        formatter.appendRecordLine(lines, record, facts);
        if (lines.size() >= OutputChunk) {
            print(lines);
            lines.clear();
        }
    };
    // A plain text line shows where each file lies and nothing else: the store need not read
    // the rest of each record, unless a filter looks at it.
    if (formatter.showsPlacesOnly() && !filter.looksAtFacts())
        store.scanFilePlaces(filter.criterion(), receive);
    else
        store.scanFiles(filter.criterion(), receive);
    print(lines);
    if (!outputWritten())
        return ExitStatus::Error;
    return found > 0 ? ExitStatus::Done : ExitStatus::NothingFound;
}

CliProgram::ExitStatus CliProgram::disks(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    CatalogueStore& store = *opened;
    const OutputFormatter formatter(command.format, detail(command));
    const std::vector<DiskSummary> summaries = store.diskSummaries();
    // The details read every record; the plain list needs the disk key index alone.
    if (formatter.showsDiskDetails()) {
        const std::vector<DiskDetails> details = gatherDiskDetails(store, summaries);
        for (std::size_t i = 0; i < summaries.size(); ++i)
            print(formatter.diskLine(summaries[i], details[i]));
    } else {
        for (const DiskSummary& disk : summaries)
            print(formatter.diskLine(disk));
    }
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::browse(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    BrowseCommands commands(*opened, command, [this](const std::string& text) { print(text); });
    const BrowseCommands::Outcome outcome = commands.run();
    if (outcome.kind == BrowseCommands::Outcome::Kind::Refused)
        return fail(outcome.refusal);
    if (!outputWritten())
        return ExitStatus::Error;
    // As grep: nothing to list is not an error, but is told apart from a list.
    return outcome.kind == BrowseCommands::Outcome::Kind::Listed ? ExitStatus::Done
                                                                 : ExitStatus::NothingFound;
}

CliProgram::ExitStatus CliProgram::listSettings(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    print(OutputFormatter(command.format).settingsLines(opened->settings()));
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::changeSetting(const CliCommand& command)
{
    // Created when missing, as record creates it: the settings of a new catalogue are chosen
    // before its first recording.
    const std::unique_ptr<CatalogueStore> opened = openCatalogue(cataloguePath(command));
    CatalogueStore& store = *opened;
    noteOpening(store);
    // Read and written in one transaction, so that another program's change of the other
    // setting meanwhile is kept.
    store.inTransaction([&] {
        CatalogueSettings settings = store.settings();
        (command.setting == CliCommand::Setting::EveryFile ? settings.everyFile
                                                           : settings.hiddenFiles) =
            command.settingOn;
        store.setSettings(settings);
    });
    print(OutputFormatter::settingLine(command.setting, command.settingOn));
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::exportTo(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    CatalogueStore& store = *opened;
    // "-" is standard output, as the shell's tools take it; a file of that name is "./-".
    const bool toOutput = command.exportFile == "-";
    const std::string file = toOutput ? "the standard output" : command.exportFile;
    // Appending text to the catalogue itself would damage it, through a redirection too. A
    // server's catalogue is no file that an export could reach.
    if (!isServerLocation(store.filePath()) &&
        (toOutput ? sameFile(::fileno(m_out), store.filePath()) : sameFile(file, store.filePath())))
        return fail(file + " is the catalogue itself: give another file");
    if (command.exchange != CliCommand::Exchange::None)
        return exportExchange(command, store);
    std::int64_t written = 0;
    ExportOutcome outcome;
    try {
        if (toOutput) {
            std::fflush(m_out); // nothing of ours may wait in stdio's buffer behind the lines
            ZonedFile output(ZonedFile::OpenDescriptor{::fileno(m_out)});
            outcome = ExportCatalogue(store, output, Clock::system(), &written);
        } else {
            outcome = ExportCatalogue(store, file, Clock::system(), &written);
        }
    } catch (const VelmoraError& error) {
        if (error.isEngineError() || error.number() == VelmoraError::NotACatalogue)
            throw; // the store's, which names the catalogue
        return fail("cannot write " + file + ": " + error.description() +
                    (written > 0 || error.number() == VelmoraError::DiskFull
                         ? " (the lines written before stay in it: the header and " +
                               plural(written, "record", "records") + ")"
                         : std::string()));
    }
    // Standard output holds the export alone, for whatever reads it.
    if (toOutput)
        return ExitStatus::Done;
    print(outcome == ExportOutcome::Empty
              ? "The catalogue is empty: " + OutputText::line(file) + " got the header line only.\n"
              : "Wrote " + plural(written, "record", "records") + " to " + OutputText::line(file) +
                    ".\n");
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::check(const CliCommand& command)
{
    // The check reads only. Compacting writes, so it opens the catalogue afresh to write, once
    // the check has found it sound.
    const ExitStatus checked = checkFile(command);
    if (!command.compact || checked != ExitStatus::Done)
        return checked;
    return compact(command);
}

CliProgram::ExitStatus CliProgram::compact(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openCatalogue(cataloguePath(command));
    CatalogueStore& store = *opened;
    noteOpening(store);
    const Compaction result = store.compact();
    const std::string path = OutputText::line(shown(store));
    switch (result.outcome) {
    case Compaction::Outcome::Compacted:
        break;
    case Compaction::Outcome::NoRoom:
        return fail("the catalogue " + shown(store) + " was not compacted: the disk that " +
                    "holds it (" + result.disk + ") has " + sizeText(result.bytesAvailable) +
                    " free, and rebuilding the file needs about " + sizeText(result.bytesNeeded) +
                    ". Make room there and run velmora-cli check --compact again.");
    case Compaction::Outcome::InUse:
        return fail("the catalogue " + shown(store) + " was not compacted: another program " +
                    "is using it. Try again when it has finished.");
    }
    const std::string noun = isServerLocation(store.filePath()) ? "catalogue " : "catalogue file ";
    print(result.freePages == 0
              ? "The " + noun + path + " has no free space to give back (" +
                    sizeText(result.fileBytesBefore) + ").\n"
              : "Compacted the " + noun + path + " from " + sizeText(result.fileBytesBefore) +
                    " to " + sizeText(result.fileBytesAfter) + ".\n");
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::checkFile(const CliCommand& command)
{
    const std::unique_ptr<CatalogueStore> opened = openReading(command);
    CatalogueStore& store = *opened;
    const std::string path = OutputText::line(shown(store));
    const CatalogueCheck result = store.checkCatalogue();
    const auto say = [this](const std::string& text) { print(text + "\n"); };
    const std::string reopened = "Velmora or velmora-cli record puts it back the next time it "
                                 "opens the catalogue to write.";

    say("The catalogue " + path + " holds " + plural(result.records, "record", "records") + ".");
    if (!result.integrity.empty()) {
        // Damage in an index alone is not damage of the records: the index is derived from them.
        // So it is when an index does not hold one entry for each record and every finding is
        // of an index ("row 5 missing from index ...", "wrong # of entries in index ...").
        bool indexesOnly = !result.disagreeingIndexes.empty();
        for (const std::string& finding : result.integrity)
            indexesOnly = indexesOnly && finding.find(" index ") != std::string::npos;
        say(indexesOnly ? "An index of the file is damaged: SQLite's integrity check found:"
                        : "The file is damaged: SQLite's integrity check found:");
        for (const std::string& finding : result.integrity)
            say("  " + OutputText::line(finding));
    }
    for (const std::string& index : result.disagreeingIndexes)
        say("The index " + OutputText::line(index) +
            " does not hold one entry for each record, so lookups through it miss records or "
            "find ones that are gone. The records themselves are kept: Velmora or velmora-cli "
            "record rebuilds the index from them the next time it opens the catalogue to write.");
    if (!result.keyColumns) {
        say("It has no lookup keys (another program made it), so every lookup reads the whole "
            "table. Velmora or velmora-cli record adds them the next time it opens the catalogue "
            "to write.");
    } else {
        const std::string makesThemAgain =
            "so lookups read the whole table. Velmora or velmora-cli record makes them again the "
            "next time it opens the catalogue to write.";
        if (result.foldingDiffers() && result.keyFolding.empty())
            say("Its lookup keys do not say which case folding made them (an older Velmora or "
                "another program made them), " +
                makesThemAgain);
        else if (result.foldingDiffers())
            say("Its lookup keys were made with another case folding (" +
                OutputText::line(result.keyFolding) + ") than this version's (" +
                result.programFolding + "), " + makesThemAgain);
        if (result.missingKeys > 0)
            say(plural(result.missingKeys, "record has", "records have") +
                " no lookup keys: another program added or changed them. They are filled in at "
                "the next write of Velmora or of velmora-cli record; until then lookups read the "
                "whole table.");
        // Keys of another folding are not wrong: they are all made again.
        if (result.wrongNameKeys > 0 && !result.foldingDiffers())
            say(plural(result.wrongNameKeys,
                       "record has a name key that is not its case-folded name",
                       "records have a name key that is not their case-folded name") +
                ": lookups by name miss " + (result.wrongNameKeys == 1 ? "it." : "them."));
        if (result.wrongDiskKeys > 0 && !result.foldingDiffers())
            say(plural(result.wrongDiskKeys,
                       "record has a disk key that is not its case-folded disk",
                       "records have a disk key that is not their case-folded disk") +
                ": lookups by disk miss " + (result.wrongDiskKeys == 1 ? "it." : "them."));
        if (!result.wrongKeyRows.empty() && !result.foldingDiffers()) {
            std::string rows;
            for (const std::int64_t row : result.wrongKeyRows)
                rows += (rows.empty() ? "" : ", ") + std::to_string(row);
            const bool more = result.wrongNameKeys + result.wrongDiskKeys >
                              std::int64_t(result.wrongKeyRows.size());
            say("Another program wrote those keys. The records: rowid " + rows +
                (more ? ", ..." : "") + ".");
        }
        if (!result.nameKeyIndex)
            say("The index ArchiveNameKey is missing: lookups by name read the whole table. " +
                reopened);
        if (!result.diskKeyIndex)
            say("The index ArchiveDiskKey is missing: lookups by disk read the whole table. " +
                reopened);
        if (!result.staleKeysTrigger)
            say("The trigger ArchiveKeysStale is missing: a name or disk that another program "
                "changes keeps its old lookup key, and lookups miss the record. " +
                reopened);
    }
    if (result.sound())
        say("No problems found.");
    if (!outputWritten())
        return ExitStatus::Error;
    return result.sound()
               ? ExitStatus::Done
               : fail("the check of the catalogue " + shown(store) + " found problems (see above)");
}

CliProgram::ExitStatus CliProgram::exportExchange(const CliCommand& command, CatalogueStore& store)
{
    const CatalogueExchange::Format format = command.exchange == CliCommand::Exchange::Csv
                                                 ? CatalogueExchange::Format::Csv
                                                 : CatalogueExchange::Format::Json;
    const bool toOutput = command.exportFile == "-";
    std::FILE* output = m_out;
    std::string temporary;
    if (!toOutput) {
        // Written beside FILE and renamed over it once whole: a reader (an import) never meets
        // half an export, and a failed export leaves FILE as it was.
        temporary = command.exportFile + ".XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
            return fail("cannot write " + command.exportFile + ": " + std::strerror(errno));
        ::fchmod(fd, 0666 & ~currentUmask());
        output = ::fdopen(fd, "wb");
        if (!output) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail("cannot write " + command.exportFile + ": " + std::strerror(error));
        }
    }
    struct Discard
    {
        std::FILE*& file;
        std::string& path;
        bool toOutput;
        ~Discard()
        {
            if (!toOutput && file)
                std::fclose(file);
            if (!path.empty())
                ::unlink(path.c_str());
        }
    } discard{output, temporary, toOutput};

    const std::string header = CatalogueExchange::header(format);
    std::fwrite(header.data(), 1, header.size(), output);
    const LookupCriterion everyRecord = LookupCriterion::pattern(LookupField::Name, "*");
    const std::int64_t written = store.scanFiles(
        everyRecord, [&](std::int64_t, const CatalogueRecord& record, const FileFacts& facts) {
            const std::string line = CatalogueExchange::line(format, record, facts);
            std::fwrite(line.data(), 1, line.size(), output);
        });
    if (toOutput)
        return outputWritten() ? ExitStatus::Done : ExitStatus::Error;

    const bool whole =
        std::fflush(output) == 0 && std::ferror(output) == 0 && ::fsync(::fileno(output)) == 0;
    const int error = errno;
    const bool closed = std::fclose(output) == 0;
    output = nullptr;
    if (!whole || !closed)
        return fail("cannot write " + command.exportFile + ": " +
                    std::strerror(whole ? errno : error) + " (the file was left as it was)");
    if (::rename(temporary.c_str(), command.exportFile.c_str()) != 0)
        return fail("cannot write " + command.exportFile + ": " + std::strerror(errno) +
                    " (the file was left as it was)");
    temporary.clear();
    print("Wrote " + plural(written, "record", "records") + " to " +
          OutputText::line(command.exportFile) + ".\n");
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::importFrom(const CliCommand& command)
{
    const bool fromInput = command.importFile == "-";
    const std::string file = fromInput ? "the standard input" : command.importFile;
    std::string content;
    {
        std::ifstream input;
        std::istream* stream = &std::cin;
        if (!fromInput) {
            input.open(command.importFile, std::ios::binary);
            if (!input)
                return fail("cannot read " + file + ": " + std::strerror(errno));
            stream = &input;
        }
        content.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
        if (stream->bad())
            return fail("cannot read " + file + ": " + std::strerror(errno));
    }

    std::optional<CatalogueExchange::Format> format;
    if (command.exchange != CliCommand::Exchange::None)
        format = command.exchange == CliCommand::Exchange::Csv ? CatalogueExchange::Format::Csv
                                                               : CatalogueExchange::Format::Json;
    else
        format = CatalogueExchange::formatOf(fromInput ? "" : command.importFile, content);
    if (!format) {
        if (content.rfind("Filename", 0) == 0)
            return fail(OutputText::line(file) +
                        ": a text export, which cannot be read back: export the catalogue "
                        "with velmora-cli export --format csv or --format json");
        return fail(OutputText::line(file) +
                    ": neither CSV nor JSON by its name or its first line: give --format csv "
                    "or --format json");
    }
    // Every line is read and checked before the catalogue is opened: a mistake adds nothing.
    const CatalogueExchange::Reading reading = CatalogueExchange::read(*format, content);
    content.clear();
    content.shrink_to_fit();
    if (!reading.ok())
        return fail(OutputText::line(file) + ": line " + std::to_string(reading.errorLine) + ": " +
                    reading.error + "; nothing was added");

    const std::unique_ptr<CatalogueStore> opened = openCatalogue(cataloguePath(command));
    CatalogueStore& store = *opened;
    noteOpening(store);
    const std::int64_t added = CatalogueCopy::addEntries(store, reading.entries);
    print("Added " + plural(added, "record", "records") + " from " + OutputText::line(file) +
          " to the catalogue " + OutputText::line(shown(store)) + ".\n");
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}

CliProgram::ExitStatus CliProgram::copy(const CliCommand& command)
{
    const std::string& from = command.copyFrom;
    const std::string& to = command.copyTo;
    const std::string fromShown = OutputText::line(displayedLocation(from));
    const std::string toShown = OutputText::line(displayedLocation(to));
    const bool toFile = !isServerLocation(to);
    if (from == to || (!isServerLocation(from) && toFile && sameFile(from, to)))
        return fail("FROM and TO are the same catalogue " + fromShown + ": give another TO");
    const std::unique_ptr<CatalogueStore> source =
        openCatalogue(from, CatalogueStore::Access::ReadOnly);
    noteOpening(*source);

    const auto refused = [&] {
        return fail("the catalogue " + toShown +
                    " holds records already: copy writes only into an empty catalogue, and "
                    "left it as it was (velmora-cli import adds an export's records to one "
                    "that holds some)");
    };
    // Looked at read-only first: opening a catalogue to write may bring one of an older
    // version up to date, which a refused copy must not do either. A file that is missing or
    // empty holds nothing; a server's catalogue whose tables are not made yet cannot be opened
    // read-only, and holds nothing either.
    struct stat status
    {
    };
    const bool mayHoldRecords = !toFile || (::stat(to.c_str(), &status) == 0 && status.st_size > 0);
    if (mayHoldRecords) {
        std::unique_ptr<CatalogueStore> look;
        try {
            look = openCatalogue(to, CatalogueStore::Access::ReadOnly);
        } catch (const VelmoraError&) {
            if (toFile)
                throw; // not a catalogue, or unreadable: said as the opening says it
        }
        if (look && look->recordCount() > 0)
            return refused();
    }
    const std::unique_ptr<CatalogueStore> target = openCatalogue(to);
    noteOpening(*target);
    const CatalogueCopy::Copied copied = CatalogueCopy::copyCatalogue(*source, *target);
    if (copied.refused)
        return refused();
    print("Copied " + plural(copied.records, "record", "records") + " from " + fromShown + " to " +
          toShown + ".\n");
    return outputWritten() ? ExitStatus::Done : ExitStatus::Error;
}
