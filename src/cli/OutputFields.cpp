/*
 * Turns facts that may be absent into fields for text, tsv and json, each helper choosing between
 * the value and its format's mark for an unknown one. Dates and grouped digits come from
 * FactsText. The tsv and json numbers stay ungrouped, since a comma would break a JSON number.
 */
#include "OutputFields.h"

#include "FactsText.h"

namespace OutputFields {

std::string padLeft(std::string text, std::size_t width)
{
    // The width counts bytes, which match columns only for ASCII text. The test also keeps the
    // unsigned subtraction from wrapping.
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string padRight(std::string text, std::size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string tsvNumber(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string tsvTime(const std::optional<std::int64_t>& seconds)
{
    return seconds ? FactsText::isoTime(*seconds) : std::string();
}

std::string jsonNumber(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : "null";
}

std::string jsonTime(const std::optional<std::int64_t>& seconds)
{
    return seconds ? "\"" + FactsText::isoTime(*seconds) + "\"" : "null";
}

std::string textNumber(const std::optional<std::int64_t>& value)
{
    return value ? FactsText::groupedDigits(*value) : Unknown;
}

std::string textTime(const std::optional<std::int64_t>& seconds)
{
    return seconds ? FactsText::isoTime(*seconds) : Unknown;
}

std::string textBytes(const std::optional<std::int64_t>& bytes)
{
    if (!bytes)
        return Unknown;
    std::string text = FactsText::groupedDigits(*bytes) + (*bytes == 1 ? " byte" : " bytes");
    // Below 1024 sizeText would only repeat the count: 512 would read "512 bytes (512 bytes)".
    if (*bytes >= 1024)
        text += " (" + FactsText::sizeText(*bytes) + ")";
    return text;
}

std::string textFiles(std::int64_t files)
{
    return FactsText::groupedDigits(files) + (files == 1 ? " file" : " files");
}

} // namespace OutputFields
