// Text files a manifest reads (the manifest itself, a licence, an
// information text): UTF-8, or UTF-16 with its byte-order mark.
#pragma once
#include <string>

namespace setupkit {

// `raw` as UTF-8 without a byte-order mark: UTF-8 is taken as it is (its
// mark dropped), UTF-16 with a mark (little or big endian) is converted.
// BuildError naming `name` and the first byte that is neither.
std::string TextAsUtf8(const std::string& raw, const std::string& name);

}  // namespace setupkit
