#pragma once

#include <string>
#include <string_view>

namespace tw {

// `text` as a double-quoted string literal: quotes, backslashes and control characters (C0, DEL and the
// C1 range) escaped with a backslash, the way the status and the diagnosis print names and messages.
std::string quotedLiteral(std::string_view text);

} // namespace tw
