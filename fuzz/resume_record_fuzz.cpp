// The resume record read back from disk, the Content-Range header, and the record's round
// trip with any address and validator.
#include <cstdlib>

#include "catalogue/range_plan.h"
#include "fuzz_input.h"

using namespace brisane;
using catalogue::RangePlan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string url(in.Piece(200)), validator(in.Piece(100));
  const std::string_view rest = in.Rest();
  catalogue::ParseContentRange(rest);
  catalogue::ParseDecimal(rest);
  if (auto resume = RangePlan::Parse(rest)) {
    // A record that was accepted tiles its file, and says the same when written again.
    if (resume->plan.Done() > resume->plan.Total()) std::abort();
    auto again = RangePlan::Parse(resume->plan.Serialize(resume->url, resume->validator));
    if (!again || again->url != resume->url || again->validator != resume->validator ||
        again->plan.Done() != resume->plan.Done())
      std::abort();
    // Believed only below a partial file's end: nothing kept at or past it, nothing gained.
    const std::uint64_t fileSize = url.size() * 4096 + validator.size();
    const std::uint64_t before = resume->plan.Done();
    const std::uint64_t lost = resume->plan.KeepBelow(fileSize);
    if (resume->plan.Done() + lost != before) std::abort();
    for (const catalogue::Segment& s : resume->plan.Segments())
      if (s.done > 0 && s.Next() > fileSize) std::abort();
    resume->plan.Claim(0, 1);
  }
  const RangePlan plan = RangePlan::Fresh(size, 4, 1);
  auto back = RangePlan::Parse(plan.Serialize(url, validator));
  if (!url.empty() && (!back || back->url != url || back->validator != validator)) std::abort();
  return 0;
}
