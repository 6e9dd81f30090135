// SPDX-License-Identifier: MIT
// check --report: a spectrogram of each signal as heard, with the tones sent marked, on one
// self-contained HTML page.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "check.hpp"
#include "check_levels.hpp"
#include "commands.hpp"

namespace lunt::cli {
namespace {

// The width and height are repeated as literals in the img tag in ReportPage, and the width in the
// figcaption rule of kStyle. Change them together.
constexpr std::size_t kImageWidth = 480;
constexpr std::size_t kImageHeight = 200;
// The plans' tones all lie below 3500 Hz.
constexpr double kTopHz = 4000;
// Levels shown, from black to white: down to the noise of an 8-bit channel, up to full scale.
constexpr double kDarkDb = -80;
constexpr double kBrightDb = 0;

struct Rgb {
  std::uint8_t r, g, b;
};
// A dark-to-bright colour scale that stays readable in grey.
constexpr std::array<Rgb, 5> kScale = {
    {{0, 0, 4}, {87, 16, 110}, {188, 55, 84}, {249, 142, 9}, {252, 255, 164}}};
// The caption in ReportPage explains the marks by colour, cyan and white, so it must follow any
// change here.
constexpr Rgb kExpectedMark = {0, 255, 255};
constexpr Rgb kSentMark = {255, 255, 255};
// Marks are dashed so that the heard tone under them still shows.
constexpr std::size_t kDash = 4;

// Maps the level to a position from 0 to 4 on the five-colour scale and blends the two neighbours.
// -50 dB gives 30 / 80 × 4 = 1.5, halfway between the second and third colours: (138, 36, 97).
// Levels outside the range take the end colours.
Rgb Colour(float db) {
  const double x = std::clamp((db - kDarkDb) / (kBrightDb - kDarkDb), 0.0, 1.0) *
                   static_cast<double>(kScale.size() - 1);
  // At full scale x is 4. Capping i at 3 keeps kScale[i + 1] inside the array, and f = 1 then
  // gives exactly the last colour.
  const auto i = std::min(static_cast<std::size_t>(x), kScale.size() - 2);
  const double f = x - static_cast<double>(i);
  const auto mix = [f](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
  };
  return {mix(kScale[i].r, kScale[i + 1].r), mix(kScale[i].g, kScale[i + 1].g),
          mix(kScale[i].b, kScale[i + 1].b)};
}

// An RGB image held row by row from the top, three bytes a pixel, black until set.
class Picture {
 public:
  Picture() : pixels_(kImageWidth * kImageHeight * 3) {}
  void Set(std::size_t x, std::size_t y, Rgb c) {
    // Points outside the image are dropped, not refused. SpectrogramPng relies on this for marks
    // that fall past an edge.
    if (x >= kImageWidth || y >= kImageHeight) return;
    std::uint8_t* p = &pixels_[(y * kImageWidth + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  std::vector<std::uint8_t> Png() const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kImageWidth;
    image.height = kImageHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const auto stride = static_cast<png_int_32>(kImageWidth * 3);
    // With no buffer, libpng only works out the size needed and stores it in `size`. The second
    // call writes into a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), stride, nullptr)) {
      throw std::runtime_error(std::string("cannot make a spectrogram: ") + image.message);
    }
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels_.data(), stride, nullptr)) {
      throw std::runtime_error(std::string("cannot make a spectrogram: ") + image.message);
    }
    // The second call sets `size` to the bytes really written, so anything spare at the end is cut
    // off.
    png.resize(size);
    return png;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

// A sent tone: where it should sound, in seconds from the start of the audio.
struct ExpectedTone {
  double hz = 0;
  double from = 0;
  double to = 0;
};

// Heard right: where the heard segments lie; else where the sent ones went out.
std::vector<ExpectedTone> ExpectedTones(const CheckResult& result, const HeardAudio& audio) {
  std::vector<ExpectedTone> tones;
  // The tones went out shifted by the signal's detune, so the marks are scaled by the same factor.
  const double scale = result.signal.Shaping().frequency_scale;
  if (result.verdict == Verdict::kRight) {
    const DecodedCall& call = *result.heard;
    // Measured and nominal segments are paired by index, up to the end of the shorter list. The
    // times come from the measurement and the frequencies from the nominal signal, so a heard tone
    // that is off shows beside its marks.
    for (std::size_t i = 0; i < std::min(call.segments.size(), call.signal.segments.size()); ++i) {
      const double from = call.segments[i].start_seconds - audio.start_seconds;
      const double to = call.segments[i].EndSeconds() - audio.start_seconds;
      for (const double hz : call.signal.segments[i].hz) tones.push_back({hz * scale, from, to});
    }
    return tones;
  }
  // With no right call to align to, the marks start where the first sample went to the device, and
  // the path's delay is not included.
  double at = audio.sent_at_seconds - audio.start_seconds;
  for (const ToneSegment& segment : result.signal.listing.segments) {
    const double seconds = static_cast<double>(segment.samples) / kSampleRate;
    for (const std::int32_t hz : segment.hz) tones.push_back({hz * scale, at, at + seconds});
    // Segments without tones add no mark but still take their time: after a 0.10 s tone and a 0.05
    // s gap, the next tone is marked 0.15 s after the start.
    at += seconds;
  }
  return tones;
}

// Packs three bytes at a time into 24 bits and writes them as four 6-bit digits, the highest
// first. The single byte 0x4D gives the digits 19 and 16, then padding: "TQ==".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t d = 0; d < 4; ++d) {
      // n bytes fill n + 1 digits, and the rest of the four are padding.
      text += d <= n ? kDigits[(group >> (18 - 6 * d)) & 0x3F] : '=';
    }
  }
  return text;
}

// Serves both element text and attribute values. Single quotes pass unchanged, so an attribute
// holding this text must be written in double quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The tab-separated line of a result as table cells.
std::string Cells(const std::string& line, const char* cell) {
  std::string out;
  std::size_t from = 0;
  // Only trailing newlines are removed. Trailing tabs stay, since they mark empty cells.
  const std::string text = line.substr(0, line.find_last_not_of('\n') + 1);
  // The test is <= so that an empty last field still gets a cell: "a" and a tab give two cells,
  // the second empty.
  while (from <= text.size()) {
    const std::size_t tab = std::min(text.find('\t', from), text.size());
    out +=
        std::string("<") + cell + ">" + Escaped(text.substr(from, tab - from)) + "</" + cell + ">";
    from = tab + 1;
  }
  return out;
}

// Describes the tones as sent, detune included, in the form "440.0 Hz + 480.0 Hz, then 620.0 Hz".
// Segments without tones are left out.
std::string SentTonesText(const CheckSignal& signal) {
  std::string text;
  const double scale = signal.Shaping().frequency_scale;
  for (const ToneSegment& segment : signal.listing.segments) {
    if (segment.hz.empty()) continue;
    if (!text.empty()) text += ", then ";
    for (std::size_t i = 0; i < segment.hz.size(); ++i) {
      char hz[32];
      std::snprintf(hz, sizeof hz, "%.1f Hz", segment.hz[i] * scale);
      text += (i == 0 ? "" : " + ") + std::string(hz);
    }
  }
  return text;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#111}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "td,th{border:1px solid #bbb;padding:2px 6px;text-align:left;font-size:90%}"
    "figure{display:inline-block;margin:0 1em 1.5em 0;vertical-align:top}"
    "figcaption{font-size:85%;max-width:480px}"
    ".right{color:#060}.wrong{color:#a00}"
    "img{display:block;border:1px solid #888}";

}  // namespace

std::vector<std::uint8_t> SpectrogramPng(const CheckResult& result, const HeardAudio& audio) {
  const std::vector<float> levels =
      SpectrogramDb(audio.samples, audio.sample_rate, kImageWidth, kImageHeight, kTopHz);
  Picture picture;
  // The levels come row by row with the highest frequency first, which is the picture's own
  // layout. They fill the whole picture, so the marks have to be drawn afterwards.
  for (std::size_t y = 0; y < kImageHeight; ++y) {
    for (std::size_t x = 0; x < kImageWidth; ++x) {
      picture.Set(x, y, Colour(levels[y * kImageWidth + x]));
    }
  }
  const double seconds = static_cast<double>(audio.samples.size()) / audio.sample_rate;
  const auto column = [&](double t) {
    return static_cast<std::ptrdiff_t>(std::lround(t / seconds * kImageWidth));
  };
  // Uses the same scale as SpectrogramDb, with 4000 Hz at row 0 and 0 Hz at row 199, so that marks
  // and tones line up: 1000 Hz falls on 0.75 × 199, rounded to row 149.
  const auto row = [&](double hz) {
    return static_cast<std::size_t>(
        std::lround((1 - hz / kTopHz) * static_cast<double>(kImageHeight - 1)));
  };
  const std::ptrdiff_t sent = column(audio.sent_at_seconds - audio.start_seconds);
  for (std::size_t y = 0; y < kImageHeight; y += 2) {
    // A start before the audio gives a negative column, which must be skipped before the
    // conversion to an unsigned type.
    if (sent >= 0) picture.Set(static_cast<std::size_t>(sent), y, kSentMark);
  }
  for (const ExpectedTone& tone : ExpectedTones(result, audio)) {
    const std::size_t y = row(tone.hz);
    // Clamping to the picture keeps a tone that is only partly inside visible, with its end mark
    // at the edge.
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, column(tone.from));
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(kImageWidth - 1, column(tone.to));
    for (std::ptrdiff_t x = from; x <= to; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      // Draws columns 0 to 3, skips 4 to 7, and so on, but always draws both ends so that the
      // tone's limits show even in a gap. The lines lie two rows above and below the tone. For y
      // below 2 the subtraction wraps to a huge number, which Set drops.
      if ((ux / kDash) % 2 == 0 || x == from || x == to) picture.Set(ux, y - 2, kExpectedMark);
      if ((ux / kDash) % 2 == 0 || x == from || x == to) picture.Set(ux, y + 2, kExpectedMark);
    }
  }
  return picture.Png();
}

std::string ReportPage(std::int32_t mode, std::span<const CheckResult> results,
                       std::span<const BandRow> band, SweptShaping swept, RunEnd end) {
  // The heading below drops the last character, so this text must end in its newline.
  const std::string summary = SummaryLine(mode, results, end);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<title>lunt-tones check: " +
      Escaped(ModeCaption(mode)) + "</title><style>" + kStyle + "</style></head><body>\n<h1>" +
      Escaped(summary.substr(0, summary.size() - 1)) + "</h1>\n";
  if (!band.empty()) {
    const std::string table = BandTable(band, swept);
    // The table's first line becomes the heading, the second the header cells and the rest the
    // data rows.
    const std::size_t title_end = table.find('\n');
    page += "<h2>" + Escaped(table.substr(0, title_end)) + "</h2>\n<table>";
    std::size_t from = title_end + 1;
    bool header = true;
    while (from < table.size()) {
      // Every line of the table must end in a newline. Otherwise find returns npos, adding 1 wraps
      // `from` to 0, and the loop starts over.
      const std::size_t end_of_line = table.find('\n', from);
      page +=
          "<tr>" + Cells(table.substr(from, end_of_line - from), header ? "th" : "td") + "</tr>";
      header = false;
      from = end_of_line + 1;
    }
    page += "</table>\n";
  }
  page += "<h2>Signals</h2>\n<table>";
  // Reuses the text output's line, so a column added to ResultLine appears here too.
  for (const CheckResult& r : results) page += "<tr>" + Cells(ResultLine(r), "td") + "</tr>";
  page += "</table>\n";
  for (const CheckResult& r : results) {
    const CheckSignal& s = r.signal;
    const std::string title = std::to_string(s.number) + ". " + ModeName(s.mode) + " " +
                              s.listing.name + " (" + s.listing.caption + ")";
    const std::string sent = "sent: " + SentTonesText(s);
    // The image is embedded as Base64 in the page itself, so the report can be moved or sent as
    // one file. Text from the signal goes through Escaped, while the Base64 digits need none.
    page += "<figure><img width=\"480\" height=\"200\" alt=\"" + Escaped(title + ", " + sent) +
            "\" src=\"data:image/png;base64," + Base64(r.spectrogram_png) + "\"><figcaption><b>" +
            Escaped(title) + "</b>: <span class=\"" +
            (r.verdict == Verdict::kRight ? "right" : "wrong") + "\">" +
            Escaped(r.verdict == Verdict::kRight      ? "heard right"
                    : r.verdict == Verdict::kNotHeard ? "not heard"
                                                      : "heard as another key") +
            "</span><br>" + Escaped(sent) +
            " (cyan: where the tones sent should be; white: when the first sample was sent; "
            "0–4000 Hz)</figcaption></figure>\n";
  }
  page += "</body></html>\n";
  return page;
}

}  // namespace lunt::cli
