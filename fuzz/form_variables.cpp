// The URL-encoded reader (version and mail-register answers) and the form encoder: whatever is
// read, encoded again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/http/http.h"

#include "net/api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  tonvika::net::Variables variables = tonvika::net::decodeVariables(body);
  rt::FormFields fields = rt::formDecode(body);
  if (variables.size() > fields.size()) std::abort();
  rt::FormFields again = rt::formDecode(rt::formEncode(fields));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i >= again.size() || again[i] != fields[i]) std::abort();
  }
  return 0;
}
