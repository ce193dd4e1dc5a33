// The JSON list reader, with every record type the server sends, whole and a slice at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// Read a slice at a time, the answer is the one read whole.
void checkSlices(std::string_view body) {
  namespace net = tonvika::net;
  const net::ListAnswer<net::VideoRecord> whole = net::readVideoList(body);
  for (std::size_t sliceBytes : {std::size_t{0}, std::size_t{5}}) {
    net::ListParse<net::VideoRecord> parse{std::string(body), sliceBytes};
    while (!parse.readSlice()) {
    }
    const net::ListAnswer<net::VideoRecord> sliced = parse.take();
    if (sliced.status != whole.status || sliced.total != whole.total ||
        sliced.records.size() != whole.records.size())
      std::abort();
    for (std::size_t i = 0; i < whole.records.size(); ++i) {
      const net::VideoRecord &a = whole.records[i], &b = sliced.records[i];
      if (a.titulo != b.titulo || a.descricao != b.descricao || a.data != b.data ||
          a.texto != b.texto || a.url != b.url || a.nome_img != b.nome_img)
        std::abort();
    }
  }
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
  checkSlices(body);
  return 0;
}
