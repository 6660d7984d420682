// The one JSON string writer: every string a JSON document of ours holds
// (info --json, a sprite sheet's description) goes through json_quote.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` as a JSON string literal, quotes included. Paths are bytes, not
// necessarily UTF-8: a byte that does not belong to a valid UTF-8 sequence
// becomes U+FFFD, so the document stays valid.
std::string json_quote(std::string_view text);

}  // namespace base
