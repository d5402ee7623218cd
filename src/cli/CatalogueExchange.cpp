/*
 * Writes catalogue records as CSV rows or as JSON lines, and reads both back into entries. Writing
 * goes record by record through header and line; reading takes the whole content at once, and read
 * hands it to the CSV or the JSON reader. Both readers gather a record's texts first and leave
 * size and time to takeFacts, so the two formats accept the same values. Reading is all or
 * nothing: the first mistake empties the entries and leaves its line number and message in the
 * result. Bytes that are not UTF-8 survive JSON through extra hexadecimal keys, and times beyond
 * four-digit years through parseTime's expanded years.
 */
#include "CatalogueExchange.h"

#include "CaseFold.h"
#include "FactsText.h"
#include "HexDigit.h"
#include "OutputText.h"

#include <array>
#include <limits>

namespace CatalogueExchange {

namespace {

constexpr char Hex[] = "0123456789abcdef";
constexpr char32_t InvalidByteBase = 0xDC80; // CaseFold's decoding of a stray byte

// The fields in the order of the formats, under their names.
constexpr std::array<const char*, 6> FieldNames = {"name", "disk", "comment",
                                                   "path", "size", "modified"};
// These values index FieldNames and the arrays built beside it, so both lists must keep one order.
// The four texts must stay first: entryOfJson gives hexadecimal keys to the first four names only.
enum Field
{
    Name,
    Disk,
    Comment,
    Path,
    Size,
    Modified
};

// The loop has no step of its own: decodeUtf8 moves i past what it has read. The values looked for
// lie among the low surrogates, which valid UTF-8 does not encode, so no proper character is taken
// for a stray byte.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = CaseFold::decodeUtf8(text, i);
        if (c >= InvalidByteBase && c <= InvalidByteBase + 0xFF)
            return false;
    }
    return true;
}

std::string hexOf(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the unsigned cast a byte of 0x80 or above could be negative and index outside
        // Hex. The byte 0xE9 gives "e9", high digit first.
        const auto b = static_cast<unsigned char>(c);
        out += Hex[b >> 4];
        out += Hex[b & 0x0F];
    }
    return out;
}

// Reverses hexOf, two digits a byte. An odd length or a character that is no hexadecimal digit
// gives nullopt, while an empty text is valid and gives an empty string.
std::optional<std::string> bytesOfHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
    }
    return bytes;
}

// Quotes a field only when it holds a comma, a quote or a line-break character, and doubles the
// quotes inside: a"b,c becomes "a""b,c". CsvReader::row undoes exactly this.
std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// An unknown time becomes an empty field, which takeFacts reads back as unknown.
std::string timeText(const std::optional<std::int64_t>& seconds)
{
    return seconds ? FactsText::isoTime(*seconds) : std::string();
}

std::string numberText(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

// The readable text is written even when its bytes are not UTF-8, with the exact bytes beside it
// under KEY_hex. On reading, entryOfJson prefers the hexadecimal form, so the bytes come back
// unchanged.
std::string jsonText(const char* key, std::string_view text)
{
    std::string out = std::string("\"") + key + "\":" + OutputText::json(text);
    if (!isUtf8(text))
        out += std::string(",\"") + key + "_hex\":\"" + hexOf(text) + "\"";
    return out;
}

// A whole decimal number of 64 bits, a '-' allowed before it.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // The largest 64-bit value, 9223372036854775807, has 19 digits. Nineteen digits of any value
    // fit in the unsigned 64 bits used below, so this limit is what keeps the loop from
    // overflowing. Leading zeros count towards it.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    const std::uint64_t most = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further than the positive: -9223372036854775808 is accepted,
    // the same digits without the sign are not.
    if (value > most + (negative ? 1 : 0))
        return std::nullopt;
    // The negation is done unsigned because the lowest value has no positive counterpart in
    // std::int64_t.
    return negative ? std::int64_t(0 - value) : std::int64_t(value);
}

// The facts' texts, checked: an empty text is not known.
struct FactTexts
{
    // An unset text means that the column or key was not given. It ends the same way as an empty
    // one: the fact stays unknown.
    std::optional<std::string> size, modified;
};

// Returns the message for the first wrong text, or nullopt when both are acceptable. The message
// names no line; the readers add that.
std::optional<std::string> takeFacts(const FactTexts& texts, FileFacts& facts)
{
    if (texts.size && !texts.size->empty()) {
        facts.size = parseInteger(*texts.size);
        // parseInteger accepts a sign, so a size such as -5 parses and is turned down here, with
        // its value shown in the message.
        if (!facts.size || *facts.size < 0)
            return "the size '" + OutputText::line(*texts.size) + "'" +
                   " is not a number of bytes (empty where not known)";
    }
    if (texts.modified && !texts.modified->empty()) {
        facts.modified = parseTime(*texts.modified);
        if (!facts.modified)
            return "the time '" + OutputText::line(*texts.modified) + "'" +
                   " is not an ISO 8601 time such as 2026-05-01T12:00:00Z (empty where not "
                   "known)";
    }
    return std::nullopt;
}

// --- CSV -----------------------------------------------------------------------------------

class CsvReader
{
public:
    explicit CsvReader(std::string_view content) : m_content(content) {}

    // Must be asked before each row: at the end of the content, row would still succeed and give a
    // row of one empty field.
    bool atEnd() const { return m_at >= m_content.size(); }
    // Between rows this is the line on which the next row begins; after a failed row it is the
    // line of the mistake.
    std::int64_t line() const { return m_line; }

    // One row's fields; false with error set on a mistake.
    bool row(std::vector<std::string>& fields, std::string& error)
    {
        fields.clear();
        std::string field;
        while (true) {
            field.clear();
            if (m_at < m_content.size() && m_content[m_at] == '"') {
                const std::int64_t opened = m_line;
                ++m_at;
                while (true) {
                    if (m_at >= m_content.size()) {
                        // Named at its opening quote: the rest of the file is inside it.
                        m_line = opened;
                        error = "a quoted field is not closed";
                        return false;
                    }
                    const char c = m_content[m_at++];
                    if (c == '"') {
                        // Two quotes in a row stand for one quote in the text; a single one closes
                        // the field.
                        if (m_at < m_content.size() && m_content[m_at] == '"') {
                            field += '"';
                            ++m_at;
                            continue;
                        }
                        break;
                    }
                    // Line breaks inside quotes belong to the field, but are counted so that later
                    // rows are still reported under their true line numbers.
                    if (c == '\n')
                        ++m_line;
                    field += c;
                }
                // After the closing quote only a comma, the row's end or the end of the content
                // may come; "ab"c is refused rather than joined into one field.
                if (m_at < m_content.size() && !isRowEnd() && m_content[m_at] != ',') {
                    error = "text follows a quoted field's closing quote";
                    return false;
                }
            } else {
                while (m_at < m_content.size() && m_content[m_at] != ',' && !isRowEnd()) {
                    if (m_content[m_at] == '"') {
                        error = "a quote inside a field that does not begin with one";
                        return false;
                    }
                    field += m_content[m_at++];
                }
            }
            fields.push_back(field);
            // A comma always opens another field, so "a," gives two fields, the second empty, even
            // where the content ends right after the comma.
            if (m_at < m_content.size() && m_content[m_at] == ',') {
                ++m_at;
                continue;
            }
            // The row's end: CR LF, LF alone, or the end of the file.
            if (m_at < m_content.size() && m_content[m_at] == '\r')
                ++m_at;
            if (m_at < m_content.size() && m_content[m_at] == '\n')
                ++m_at;
            ++m_line;
            return true;
        }
    }

private:
    // Needs m_at to be within the content, which the callers test first. A CR counts only before
    // an LF or as the very last character; elsewhere in an unquoted field it is kept as text.
    bool isRowEnd() const
    {
        const char c = m_content[m_at];
        return c == '\n' ||
               (c == '\r' && m_at + 1 < m_content.size() && m_content[m_at + 1] == '\n') ||
               (c == '\r' && m_at + 1 == m_content.size());
    }

    // A view, not a copy: the content must outlive the reader.
    std::string_view m_content;
    std::size_t m_at = 0;
    std::int64_t m_line = 1;
};

// The header row decides which position holds which field, and every later row is read through
// that mapping. Rows become entries in file order.
Reading readCsv(std::string_view content)
{
    Reading reading;
    CsvReader reader(content);
    // Drops the entries read so far, so that a caller never gets the first part of a faulty file.
    const auto fail = [&reading](std::int64_t line, std::string error) {
        reading.entries.clear();
        reading.errorLine = line;
        reading.error = std::move(error);
        return reading;
    };
    std::vector<std::string> fields;
    std::string error;
    if (reader.atEnd())
        return fail(1, "the file is empty: a CSV export begins with its header row");
    if (!reader.row(fields, error))
        return fail(reader.line(), error);
    // The header row names the columns; they may come in any order, the facts may be left out.
    std::array<int, 6> column;
    // A value of -1 marks a column that the header has not named.
    column.fill(-1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        int known = -1;
        for (std::size_t f = 0; f < FieldNames.size(); ++f)
            if (fields[i] == FieldNames[f])
                known = int(f);
        // Names are compared exactly, so "Name" or " name" is unknown and refused.
        if (known < 0)
            return fail(1, "the header row names an unknown column " +
                               OutputText::line("'" + fields[i] + "'") +
                               " (the columns are name, disk, comment, path, size, modified)");
        if (column[known] >= 0)
            return fail(1, std::string("the header row names the column ") + FieldNames[known] +
                               " twice");
        column[known] = int(i);
    }
    for (const Field needed : {Name, Disk, Comment, Path})
        if (column[needed] < 0)
            return fail(1, std::string("the header row has no column ") + FieldNames[needed] +
                               " (a CSV export begins with name,disk,comment,path,size,modified)");
    // Holding each row to the header's width keeps the positions in column within fields below. It
    // also refuses a blank line, which reads as one empty field while the header has at least
    // four.
    const std::size_t width = fields.size();
    while (!reader.atEnd()) {
        // Taken before the row is read, because quoted fields may run over several lines: a row
        // with a wrong count or value is reported where it begins.
        const std::int64_t line = reader.line();
        if (!reader.row(fields, error))
            return fail(reader.line(), error);
        if (fields.size() != width)
            return fail(line, "the row has " + std::to_string(fields.size()) +
                                  " fields where the header row has " + std::to_string(width));
        Entry entry;
        entry.record.Name = fields[column[Name]];
        entry.record.Disk = fields[column[Disk]];
        entry.record.Information = fields[column[Comment]];
        entry.record.Path = fields[column[Path]];
        FactTexts texts;
        if (column[Size] >= 0)
            texts.size = fields[column[Size]];
        if (column[Modified] >= 0)
            texts.modified = fields[column[Modified]];
        if (const std::optional<std::string> wrong = takeFacts(texts, entry.facts))
            return fail(line, *wrong);
        reading.entries.push_back(std::move(entry));
    }
    return reading;
}

// --- JSON ----------------------------------------------------------------------------------

// One line's object: string keys, each value a string, a whole number or null.
class JsonLine
{
public:
    explicit JsonLine(std::string_view text) : m_text(text) {}

    // For null the text stays empty, which takeFacts later reads as not known.
    struct Value
    {
        enum class Kind
        {
            Null,
            String,
            Number
        } kind = Kind::Null;
        std::string text; // the string, or the number's digits
    };

    // Collects the members in the order written, repeated keys included; entryOfJson judges which
    // keys are allowed. On failure members may hold those read so far, which readJson discards.
    bool parse(std::vector<std::pair<std::string, Value>>& members, std::string& error)
    {
        skipBlanks();
        if (!take('{'))
            return failed(error, "a line holds one JSON object, beginning with '{'");
        skipBlanks();
        // An empty object passes here; entryOfJson then refuses it for its lacking name.
        if (take('}'))
            return finish(error);
        while (true) {
            skipBlanks();
            std::string key;
            if (!string(key, error))
                return false;
            skipBlanks();
            if (!take(':'))
                return failed(error, "a ':' must follow the key " + quotedKey(key));
            skipBlanks();
            Value value;
            // The local variable value hides the method of that name, hence the explicit this.
            if (!this->value(value, error))
                return false;
            members.emplace_back(std::move(key), std::move(value));
            skipBlanks();
            // After a comma the loop expects another key, so a comma just before the closing brace
            // is refused.
            if (take(','))
                continue;
            if (take('}'))
                return finish(error);
            return failed(error, "a ',' or a '}' must follow a value");
        }
    }

private:
    static std::string quotedKey(const std::string& key)
    {
        return OutputText::line("\"" + key + "\"");
    }

    // Returns false so that a caller can set the message and fail in one return statement.
    bool failed(std::string& error, std::string what)
    {
        error = std::move(what);
        return false;
    }
    bool finish(std::string& error)
    {
        skipBlanks();
        return m_at == m_text.size() || failed(error, "text follows the object's closing '}'");
    }
    // A line feed is not listed because readJson has already cut the content at each one; the CR
    // is, so that lines ending in CR LF are accepted.
    void skipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Reads four digits, moving m_at only when all of them are valid.
    bool hex4(unsigned& value)
    {
        // The subtraction cannot wrap, as m_at never passes the text's size.
        if (m_text.size() - m_at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(m_text[m_at + i]);
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        m_at += 4;
        return true;
    }
    // Appends to out, so callers pass an empty string. Reads from the opening quote to the closing
    // one and leaves m_at just after it.
    bool string(std::string& out, std::string& error)
    {
        if (!take('"'))
            return failed(error, "a string in double quotes is expected");
        while (true) {
            if (m_at >= m_text.size())
                return failed(error, "a string is not closed");
            const char c = m_text[m_at++];
            if (c == '"')
                break;
            // The cast keeps the bytes of UTF-8 characters, 0x80 and above, from counting as
            // negative and so as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return failed(error, "a control character inside a string must be escaped");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return failed(error, "a string is not closed");
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned unit = 0;
                if (!hex4(unit))
                    return failed(error, "\\u must be followed by four hexadecimal digits");
                char32_t code = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low = 0;
                    if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return failed(error, "a \\u surrogate is not followed by its pair");
                    code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return failed(error, "a \\u surrogate is not preceded by its pair");
                }
                CaseFold::appendUtf8(out, code);
                break;
            }
            default:
                return failed(error, std::string("unknown escape \\") + OutputText::line({&e, 1}));
            }
        }
        // Checked once over the finished string, because raw bytes are copied one at a time above
        // and a character is only complete when all of its bytes are in.
        if (!isUtf8(out))
            return failed(error, "a string is not valid UTF-8 (a text that is not is given in "
                                 "hexadecimal under FIELD_hex)");
        return true;
    }
    bool value(Value& out, std::string& error)
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            out.kind = Value::Kind::String;
            return string(out.text, error);
        }
        // Only the four letters are compared; whatever trails them, as in nullx, is caught by
        // parse, which wants a comma or a brace next.
        if (m_text.substr(m_at, 4) == "null") {
            m_at += 4;
            out.kind = Value::Kind::Null;
            return true;
        }
        const std::size_t start = m_at;
        take('-'); // a sign, which the size's own check then refuses with its value
        // Digits only: for 1.5 the number ends before the point, and parse then refuses the point.
        // The digits stay text, and their range is checked later by parseInteger.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        if (m_at == start || (m_at == start + 1 && m_text[start] == '-'))
            return failed(error, "a value is a string, a whole number or null");
        out.kind = Value::Kind::Number;
        out.text = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Sorts the members by key first and fills the entry afterwards, so the keys may come in any
// order. Returns the message of the first mistake, or nullopt when the entry is complete.
std::optional<std::string>
entryOfJson(const std::vector<std::pair<std::string, JsonLine::Value>>& members, Entry& entry)
{
    using Kind = JsonLine::Value::Kind;
    // Pointers into members, which must stay unchanged while they are used. A null pointer means
    // that the key was not given.
    std::array<const JsonLine::Value*, 6> values{};
    std::array<const JsonLine::Value*, 4> hexValues{};
    for (const auto& [key, value] : members) {
        bool known = false;
        for (std::size_t f = 0; f < FieldNames.size(); ++f) {
            if (key == FieldNames[f]) {
                if (values[f])
                    return "the key \"" + key + "\" is given twice";
                values[f] = &value;
                known = true;
            } else if (f < hexValues.size() && key == std::string(FieldNames[f]) + "_hex") {
                if (hexValues[f])
                    return "the key \"" + key + "\" is given twice";
                hexValues[f] = &value;
                known = true;
            }
        }
        if (!known)
            return "unknown key " + OutputText::line("\"" + key + "\"") +
                   " (the keys are name, disk, comment, path, size, modified, and name_hex, "
                   "disk_hex, comment_hex, path_hex)";
    }
    std::array<std::string*, 4> texts = {&entry.record.Name, &entry.record.Disk,
                                         &entry.record.Information, &entry.record.Path};
    for (std::size_t f = 0; f < texts.size(); ++f) {
        // The hexadecimal form wins over the plain text, which may hold a changed reading of the
        // bytes and is not looked at, nor required, when the other is there.
        if (hexValues[f]) {
            const std::optional<std::string> bytes =
                hexValues[f]->kind == Kind::String ? bytesOfHex(hexValues[f]->text) : std::nullopt;
            if (!bytes)
                return std::string("\"") + FieldNames[f] +
                       "_hex\" must be a string of hexadecimal digits, two a byte";
            *texts[f] = *bytes;
        } else if (values[f] && values[f]->kind == Kind::String) {
            *texts[f] = values[f]->text;
        } else {
            return std::string("the key \"") + FieldNames[f] + "\" must be given, as a string";
        }
    }
    FactTexts facts;
    if (const JsonLine::Value* size = values[Size]) {
        // Without this check a quoted size such as "12" would pass, since takeFacts sees only the
        // text.
        if (size->kind == Kind::String)
            return "\"size\" must be a number or null";
        facts.size = size->text;
    }
    if (const JsonLine::Value* modified = values[Modified]) {
        if (modified->kind == Kind::Number)
            return "\"modified\" must be an ISO 8601 time as a string, or null";
        facts.modified = modified->text;
        // An empty string has to be stopped here, because takeFacts would take it for an unknown
        // time; in JSON only null, or leaving the key out, says that.
        if (modified->kind == Kind::String && modified->text.empty())
            return "\"modified\" must be an ISO 8601 time as a string, or null";
    }
    return takeFacts(facts, entry.facts);
}

// Treats each line as an object of its own, so one record cannot be spread over several lines.
// Content with no records gives an empty result without an error.
Reading readJson(std::string_view content)
{
    Reading reading;
    std::int64_t lineNumber = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        // Blank lines are counted as well, so errorLine matches what an editor shows.
        ++lineNumber;
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos)
            end = content.size();
        const std::string_view text = content.substr(at, end - at);
        // For a last line without a line feed this passes the content's size, which ends the loop.
        at = end + 1;
        if (text.find_first_not_of(" \t\r") == std::string_view::npos)
            continue; // a blank line holds no record
        std::vector<std::pair<std::string, JsonLine::Value>> members;
        std::string error;
        Entry entry;
        std::optional<std::string> wrong;
        if (!JsonLine(text).parse(members, error))
            wrong = error;
        else
            wrong = entryOfJson(members, entry);
        if (wrong) {
            reading.entries.clear();
            reading.errorLine = lineNumber;
            reading.error = *wrong;
            return reading;
        }
        reading.entries.push_back(std::move(entry));
    }
    return reading;
}

// Only the text is lowered before comparing, so the suffix must be given in lower case: "List.CSV"
// ends with ".csv".
bool endsWith(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i])
            return false;
    return true;
}

} // namespace

std::string header(Format format)
{
    return format == Format::Csv ? "name,disk,comment,path,size,modified\r\n" : std::string();
}

// Both forms end the line themselves. CSV carries the texts' bytes as they are, needing no
// hexadecimal form, and marks an unknown fact by an empty field where JSON writes null.
std::string line(Format format, const CatalogueRecord& record, const FileFacts& facts)
{
    if (format == Format::Csv)
        return csvField(record.Name) + ',' + csvField(record.Disk) + ',' +
               csvField(record.Information) + ',' + csvField(record.Path) + ',' +
               numberText(facts.size) + ',' + timeText(facts.modified) + "\r\n";
    return "{" + jsonText("name", record.Name) + "," + jsonText("disk", record.Disk) + "," +
           jsonText("comment", record.Information) + "," + jsonText("path", record.Path) +
           ",\"size\":" + (facts.size ? std::to_string(*facts.size) : "null") + ",\"modified\":" +
           (facts.modified ? "\"" + FactsText::isoTime(*facts.modified) + "\"" : "null") + "}\n";
}

// The file name decides when it has a known ending, whatever the content. Otherwise the content is
// judged by its beginning, and nullopt means that neither told.
std::optional<Format> formatOf(std::string_view fileName, std::string_view content)
{
    if (endsWith(fileName, ".csv"))
        return Format::Csv;
    for (const std::string_view json : {".json", ".jsonl", ".ndjson"})
        if (endsWith(fileName, json))
            return Format::Json;
    const std::size_t first = content.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && content[first] == '{')
        return Format::Json;
    const std::size_t lineEnd = content.find_first_of("\r\n");
    const std::string_view firstLine = content.substr(0, lineEnd);
    // Asks for the name column with its commas, at the start of the first line or within it, so
    // that a word merely containing "name" does not pass for a CSV header.
    if (firstLine.substr(0, 5) == "name," || firstLine.find(",name,") != std::string_view::npos)
        return Format::Csv;
    return std::nullopt;
}

// Success shows in an empty error, not in the entries, which may rightly be none.
Reading read(Format format, std::string_view content)
{
    return format == Format::Csv ? readCsv(content) : readJson(content);
}

std::optional<std::int64_t> parseTime(std::string_view text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return FactsText::parseTime(text);
    // An expanded year: the same date 400 years apart falls on the same day of the week and
    // month, the calendar repeating every 146,097 days. So the year is moved into the plain
    // range by whole cycles, read there, and the cycles added back.
    const std::size_t dash = text.find('-', 1);
    // The search starts after the sign, so this is the dash that ends the year.
    if (dash == std::string_view::npos)
        return std::nullopt;
    std::optional<std::int64_t> year = parseInteger(text.substr(1, dash - 1));
    // 64-bit seconds reach years of about 2.9e11 either way; a longer year is no such time.
    constexpr std::int64_t FarthestYear = 1000000000000;
    // At least four digits are needed, as in +2026-05-01. The upper limit also keeps the year
    // arithmetic below far from the 64-bit range.
    if (!year || dash - 1 < 4 || *year > FarthestYear)
        return std::nullopt;
    if (text.front() == '-')
        *year = -*year;
    // Rounds down for years before 2000 too, where plain division would round towards zero. Year
    // 12026 gives 25 cycles and plain year 2026; year -1 gives -2400 / 400 = -6 cycles and plain
    // year 2399. The plain year thus lies from 2000 to 2399 and has four digits without padding.
    const std::int64_t cycles = (*year >= 2000 ? *year - 2000 : *year - 2000 - 399) / 400;
    const std::int64_t plainYear = *year - cycles * 400;
    const std::string plain = std::to_string(plainYear) + std::string(text.substr(dash));
    // The rest of the text, from the dash on, is checked here along with the plain year; leap days
    // hold because the moved year has the same calendar.
    const std::optional<std::int64_t> seconds = FactsText::parseTime(plain);
    if (!seconds)
        return std::nullopt;
    // One cycle is 12,622,780,800 seconds, so the 25 cycles of year 12026 add 315,569,520,000 to
    // the time read for 2026.
    constexpr std::int64_t CycleSeconds = std::int64_t(146097) * 86400;
    // In 128 bits: the cycles' seconds alone may pass the 64-bit range that the sum is in.
    __extension__ using Wide = __int128;
    const Wide result = Wide(*seconds) + Wide(cycles) * CycleSeconds;
    // Tested before narrowing, so that a time outside 64 bits is refused instead of wrapping into
    // another date.
    if (result < Wide(std::numeric_limits<std::int64_t>::min()) ||
        result > Wide(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return std::int64_t(result);
}

} // namespace CatalogueExchange
