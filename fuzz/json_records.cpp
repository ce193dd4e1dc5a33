// The JSON list reader, with every record type the server sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/api.h"

namespace {

template <class Answer>
void checkShape(const Answer& answer) {
  // Only an array gives records; anything else leaves the list empty.
  if (answer.status != tonvika::net::ListStatus::Records && !answer.records.empty()) std::abort();
  // A long array gives its first records and its length.
  if (answer.records.size() != std::min(answer.total, tonvika::net::kMaxListRecords)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  namespace net = tonvika::net;
  checkShape(net::readVideoList(body));
  checkShape(net::readAudioList(body));
  checkShape(net::readPackList(body));
  checkShape(net::readModuleList(body));
  checkShape(net::readBannerList(body));
  return 0;
}
