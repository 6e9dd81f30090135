// SPDX-License-Identifier: MIT
// decode --device: listening on a capture device.
#include "decode_device.hpp"

#include <cmath>
#include <sstream>

#include "capture_device.hpp"
#include "decoder.hpp"
#include "exit_status.hpp"
#include "live_input.hpp"
#include "output_file.hpp"
#include "quoted.hpp"

namespace lunt::cli {

int DecodeDevice(const DecodeRequest& request, const std::optional<std::int32_t> mode) {
  const std::string& name = *request.device;
  Decoder decoder(kCaptureRate, mode, MinConfidence(request));
  // Without --seconds the limit is infinite, and the loop ends only by an interrupt or an
  // exception.
  const double limit = request.seconds.value_or(INFINITY);
  double heard = 0;  // seconds of input taken so far
  const std::unique_ptr<CaptureDevice> capture = OpenCaptureDevice(name, kCaptureRate);
  bool told_of_loss = false;
  std::vector<float> block;
  try {
    while (heard < limit && !Interrupted()) {
      const CaptureDevice::Block next = NextCapturedBlock(*capture, name);
      // Only the first loss is reported, however many follow.
      if (next.lost_before && !told_of_loss) {
        told_of_loss = true;
        std::ostringstream line;
        line << "lunt-tones: audio device " << Quoted(name) << " dropped input at " << heard
             << " s; later times are late by what was lost\n";
        WriteStandardErrorLine(line.str());
      }
      // Cuts the last block to the time left: at a rate of 8000, a limit of 1 and 0.75 heard leave
      // 2000 samples. Rounding up keeps a rest shorter than one sample from becoming 0, which
      // would hold `heard` below the limit for good.
      const auto wanted = static_cast<std::size_t>(
          std::min<double>(next.samples.size(), std::ceil((limit - heard) * kCaptureRate)));
      ToFullScale(next.samples, wanted, block);
      heard += static_cast<double>(wanted) / kCaptureRate;
      PrintCalls(request, decoder.Feed(block));
    }
  } catch (const DeviceFailed&) {
    // The exception goes on to the caller after this, so the run still counts as failed.
    PrintCalls(request, decoder.Finish());  // what was heard before the failure
    throw;
  }
  PrintCalls(request, decoder.Finish());
  return Interrupted() ? InterruptedStatus() : kDone;
}

}  // namespace lunt::cli
