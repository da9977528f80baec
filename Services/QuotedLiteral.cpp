#include "Services/QuotedLiteral.h"

#include <cstdio>

namespace tw {

std::string quotedLiteral(std::string_view text) {
    std::string out = "\"";
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Read as unsigned so that bytes of 0x80 and above compare as large values.
        auto c = static_cast<unsigned char>(text[k]);
        char hex[16];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                std::snprintf(hex, sizeof hex, "\\u{%x}", c);
                out += hex;
            } else if (c == 0xc2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
                       static_cast<unsigned char>(text[k + 1]) <= 0x9f) {
                // A C1 control character, U+0080 to U+009F.
                std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned char>(text[++k]));
                out += hex;
            } else {
                // Every other byte is copied unchanged, including the other bytes of multi-byte
                // UTF-8 characters.
                out += static_cast<char>(c);
            }
        }
    }
    return out + '"';
}

} // namespace tw
