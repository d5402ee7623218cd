// libFuzzer target: the zoned-line writer.
//
// Each input makes a line of up to eight items (texts of any bytes, invalid UTF-8, line breaks
// and NULs included, and date and time items on a fixed clock) and a tail that the file already
// holds. The line must come out laid out as the zone rule says (counted in characters, an
// invalid byte counting as one, a line break inside an item written as \x0D or \x0A), and
// appending it twice must leave the tail and then exactly those two lines in the file. Any difference aborts.
#include "Clock.h"
#include "ZonedLine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 20), QTime(7, 5, 9)); }
};

// Characters as the layout counts them: a well-formed UTF-8 sequence is one, and so is each
// byte that is not part of one.
std::size_t characters(const std::string& s)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char lead = b(i);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        bool valid = lead < 0x80 || (length > 1 && i + length <= s.size());
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (b(i + k) & 0xC0) == 0x80;
        if (valid && length >= 3) {
            const unsigned char second = b(i + 1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
                valid = false;
        }
        i += valid ? length : 1;
    }
    return count;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void fail(const char* what, const std::string& got, const std::string& expected)
{
    std::fprintf(stderr, "zoned line: %s\n  got      %zu bytes\n  expected %zu bytes\n", what,
                 got.size(), expected.size());
    std::abort();
}

std::string s_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/velmora-fuzz-zoned-XXXXXX";
    if (!::mkdtemp(dir))
        std::abort();
    s_file = std::string(dir) + "/out.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const FixedClock clock;
    FuzzedDataProvider data(bytes, size);
    std::vector<ZonedItem> items;
    const int count = data.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < count; ++i) {
        switch (data.ConsumeIntegralInRange(0, 5)) {
        case 0: items.push_back(ZonedItem::Date()); break;
        case 1: items.push_back(ZonedItem::Time()); break;
        default: items.push_back(ZonedItem::Text(data.ConsumeRandomLengthString(80))); break;
        }
    }
    const std::string tail = data.ConsumeRemainingBytesAsString();

    // The layout, item by item: each item at a zone start, then spaces to the next zone start
    // (a whole zone when it ends on one), and CR LF after the last.
    std::string expected;
    std::size_t position = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A line break inside a text item is written as \x0D or \x0A, so one line stays one.
        std::string rendered;
        for (const char c : items[i].text)
            rendered += c == '\r' ? std::string("\\x0D") : c == '\n' ? std::string("\\x0A") : std::string(1, c);
        if (items[i].kind != ZonedItem::Kind::Text) {
            rendered = FormatZonedLine({items[i]}, clock);
            rendered.resize(rendered.size() - 2);
        }
        if (position % ZoneWidth != 0)
            fail("an item does not begin at a zone start", expected, expected);
        expected += rendered;
        position += characters(rendered);
        if (i + 1 < items.size()) {
            const std::size_t pad = ZoneWidth - position % ZoneWidth;
            expected.append(pad, ' ');
            position += pad;
        }
    }
    expected += "\r\n";
    const std::string line = FormatZonedLine(items, clock);
    if (line != expected)
        fail("the line is not laid out in zones", line, expected);

    // Appending keeps what the file holds and adds the line, whole, each time.
    {
        std::ofstream out(s_file, std::ios::binary | std::ios::trunc);
        out.write(tail.data(), std::streamsize(tail.size()));
    }
    AppendZonedLine(s_file, items, clock);
    AppendZonedLine(s_file, items, clock);
    const std::string file = readAll(s_file);
    if (file != tail + line + line)
        fail("the file does not hold its old bytes and then the two lines", file, tail + line + line);
    return 0;
}
