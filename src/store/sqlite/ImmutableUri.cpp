#include "ImmutableUri.h"

std::string immutableUri(const std::string& path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    // An absolute path gets an empty authority ("file://" then the path), so that a path that
    // itself begins with "//" is never read as a host name.
    std::string uri = !path.empty() && path.front() == '/' ? "file://" : "file:";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' ||
                           b == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += Hex[b >> 4];
            uri += Hex[b & 0x0F];
        }
    }
    // A relative path stays relative: SQLite resolves "file:name" against the current
    // directory as it would the plain name.
    uri += "?immutable=1";
    return uri;
}
