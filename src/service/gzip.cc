#include "service/gzip.h"

// next_in is then a pointer to const, as the text is.
#define ZLIB_CONST
#include <zlib.h>

#include <limits>

namespace lumicrate::service {

storage::Result<std::string> gzip(std::string_view text) {
  // zlib counts in 32 bits. The texts sent this way hold no picture bytes and stay far smaller.
  if (text.size() > std::numeric_limits<uInt>::max() / 2) {
    return storage::fail("the answer is too large to compress");
  }
  z_stream stream{};
  // 15 bits of window, plus 16 for a gzip header and trailer instead of zlib's.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return storage::fail("the answer could not be compressed");
  }
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<const Bytef*>(text.data());
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // The output has room for the whole member, so one call finishes it.
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return storage::fail("the answer could not be compressed");
  return out;
}

}  // namespace lumicrate::service
