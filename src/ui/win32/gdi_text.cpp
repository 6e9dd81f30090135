// SPDX-License-Identifier: MIT
#include "gdi_text.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "dpi_scale.hpp"
#include "windows_text.hpp"

namespace lunt::ui {
namespace {

// Measures and draws text with GDI on images held in memory, and shows finished images in a
// window. PaintWindow drives it: it calls the look with a LookTexts, which hands out the texts the
// look measures and places. At scale 1 a text is drawn into the image at once; above that, Kept
// notes the positions, the image is enlarged, and DrawKept draws the text over it. Drawing goes
// through DibCopy, which carries the pixels into a bitmap GDI can draw on and back. Fonts come
// from the cache in GdiFont, which owns them.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // 0 ends the enumeration: one match is enough.
  return 0;
}

// Asks GDI to enumerate the fonts of this face name; the callback sets `found` at the first one.
bool Installed(HDC dc, const std::wstring& face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // At most 31 characters are copied, so the zeroed struct keeps its terminator.
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &query, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// A top-down 32-bit DIB of the image's layout.
BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first, as PixelImage has it. At 32 bits a pixel the rows
  // need no padding, so image data can be passed as it is.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct ScreenDc {
  ScreenDc() : dc(GetDC(nullptr)) {}
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC dc;
};

// A memory DC over a top-down 32-bit DIB of the image's size, holding a copy of its pixels.
class DibCopy {
 public:
  // Where the bitmap cannot be made, `bits_` must not be touched: callers ask Valid before they
  // draw or copy back.
  explicit DibCopy(const PixelImage& image) : dc_(CreateCompatibleDC(nullptr)) {
    const BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_ != nullptr) {
      old_ = SelectObject(dc_, bitmap_);
      std::copy(image.Data(), image.Data() + Count(image), static_cast<std::uint32_t*>(bits_));
    }
  }
  ~DibCopy() {
    if (bitmap_ != nullptr) {
      // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
  }
  DibCopy(const DibCopy&) = delete;
  DibCopy& operator=(const DibCopy&) = delete;

  bool Valid() const { return bitmap_ != nullptr; }
  HDC Dc() const { return dc_; }
  // GDI leaves the unused fourth byte of what it draws at 0: the pixels come back opaque.
  void CopyBack(PixelImage& image) const {
    // GDI may hold drawing calls back in a batch; they must be done before the bits are read
    // directly.
    GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits_);
    std::uint32_t* to = image.Data();
    for (std::size_t i = 0; i < Count(image); ++i) to[i] = from[i] | 0xFF000000u;
  }

 private:
  static std::size_t Count(const PixelImage& image) {
    return static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
  }
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// Copies the whole image into a DIB and back for one line of text, so the cost grows with the
// image, not the text. With empty text, a null image or no DIB the image stays as it was.
void DrawLine(PixelImage& image, HFONT font, const std::wstring& text, int x, int y,
              TColor colour) {
  if (text.empty() || image.IsNull()) return;
  const DibCopy dib(image);
  if (!dib.Valid()) return;
  const HGDIOBJ old = SelectObject(dib.Dc(), font);
  // Otherwise GDI fills the box behind the letters with the background colour, over the button
  // face.
  SetBkMode(dib.Dc(), TRANSPARENT);
  SetTextColor(dib.Dc(), colour);
  TextOutW(dib.Dc(), x, y, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dib.Dc(), old);
  dib.CopyBack(image);
}

// Every pixel made `scale` x `scale` pixels.
PixelImage Enlarged(const PixelImage& image, int scale) {
  PixelImage out(image.Width() * scale, image.Height() * scale);
  for (int y = 0; y < out.Height(); ++y) {
    const std::uint32_t* from = image.Row(y / scale);
    std::uint32_t* to = out.Row(y);
    // At scale 2, columns 4 and 5 both take source column 2.
    for (int x = 0; x < out.Width(); ++x) to[x] = from[x / scale];
  }
  return out;
}

// Shows the image in the client area at `width` x `height`, reduced by GDI's halftone stretch,
// which averages what each screen pixel covers: lines stay equally wide, their edges shaded.
void ShowReduced(HDC dc, int width, int height, const PixelImage& image) {
  if (image.IsNull()) return;
  const BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE leaves the brush origin undefined until it is set again.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, 0, 0, width, height, 0, 0, image.Width(), image.Height(), image.Data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

// The cache keeps ownership: callers must not delete the font. `families` must not be empty, as
// its last entry is the fallback.
HFONT GdiFont(const form::FontChoice& wanted) {
  static std::map<std::tuple<std::vector<std::string>, int, bool>, FontHandle> fonts;
  FontHandle& font = fonts[{wanted.families, wanted.pixel_size, wanted.bold}];
  // The lookup above adds an empty handle for a new key. If CreateFontW fails it stays empty, and
  // the next call tries again.
  if (!font) {
    const ScreenDc screen;
    std::wstring face = Wide(wanted.families.back());
    for (const std::string& family : wanted.families) {
      if (Installed(screen.dc, Wide(family))) {
        face = Wide(family);
        break;
      }
    }
    // A negative height asks for the height of the characters; a positive one would mean the cell,
    // with its internal leading.
    font.reset(CreateFontW(-wanted.pixel_size, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  }
  return font.get();
}

// Measures once, on a screen DC. The height is the font's and holds for empty text too, whose
// width is 0.
GdiCanvasText::GdiCanvasText(HFONT font, const std::string& utf8) : font_(font), text_(Wide(utf8)) {
  const ScreenDc screen;
  const HGDIOBJ old = SelectObject(screen.dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen.dc, &metrics);
  height_ = metrics.tmHeight;
  SIZE extent{};
  if (!text_.empty()) {
    GetTextExtentPoint32W(screen.dc, text_.c_str(), static_cast<int>(text_.size()), &extent);
  }
  width_ = extent.cx;
  SelectObject(screen.dc, old);
}

void GdiCanvasText::Draw(PixelImage& image, int x, int y, TColor colour) const {
  DrawLine(image, font_, text_, x, y, colour);
}

// A text measured in layout pixels whose drawing is kept for the enlarged look.
class LookTexts::Kept final : public CanvasText {
 public:
  Kept(const form::FontChoice& font, const std::string& utf8)
      : font_(font), measured_(GdiFont(font), utf8), text_(Wide(utf8)) {}
  int Width() const override { return measured_.Width(); }
  int Height() const override { return measured_.Height(); }
  bool Empty() const override { return measured_.Empty(); }
  // Leaves the image alone and notes the place; DrawEnlarged does the drawing later.
  void Draw(PixelImage&, int x, int y, TColor colour) const override {
    draws_.push_back({x, y, colour});
  }
  // At scale 2, a text placed at (10, 4) in a 13 pixel font is drawn at (20, 8) in a 26 pixel one.
  void DrawEnlarged(PixelImage& enlarged, int scale) const {
    form::FontChoice large = font_;
    large.pixel_size *= scale;
    for (const Placed& at : draws_) {
      DrawLine(enlarged, GdiFont(large), text_, at.x * scale, at.y * scale, at.colour);
    }
  }

 private:
  struct Placed {
    int x;
    int y;
    TColor colour;
  };
  form::FontChoice font_;
  GdiCanvasText measured_;
  std::wstring text_;
  // Mutable because Draw is const in CanvasText.
  mutable std::vector<Placed> draws_;
};

// The texts are held by pointer, so references given out earlier stay good when the vector grows.
const CanvasText& LookTexts::Text(const form::FontChoice& font, const std::string& utf8) {
  if (scale_ == 1) {
    texts_.push_back(std::make_unique<GdiCanvasText>(GdiFont(font), utf8));
  } else {
    texts_.push_back(std::make_unique<Kept>(font, utf8));
  }
  return *texts_.back();
}

void LookTexts::DrawKept(PixelImage& enlarged) const {
  if (scale_ == 1) return;
  // The cast holds because Text makes nothing but Kept at a scale other than 1.
  for (const auto& text : texts_) static_cast<const Kept&>(*text).DrawEnlarged(enlarged, scale_);
}

void ShowImage(HDC dc, int x, int y, const PixelImage& image) {
  if (image.IsNull()) return;
  const BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(image.Width()), static_cast<DWORD>(image.Height()),
                    0, 0, 0, static_cast<UINT>(image.Height()), image.Data(), &info,
                    DIB_RGB_COLORS);
}

void PaintWindow(HWND hwnd, int width, int height, const Look& look) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  const int dpi = DpiOf(hwnd);
  // Here the client area is in layout pixels already, so text can be drawn straight into the
  // image.
  if (dpi == kLayoutDpi) {
    LookTexts texts(1);
    ShowImage(dc, 0, 0, look(client.right, client.bottom, texts));
  } else {
    const int scale = WholeScale(dpi);
    LookTexts texts(scale);
    // The look has to run before DrawKept, since running it is what places the texts.
    PixelImage image = Enlarged(look(width, height, texts), scale);
    texts.DrawKept(image);
    // At 144 DPI the whole scale is (144 + 95) / 96 = 2 while the client area is 1.5 times the
    // layout, so the image is reduced. At 192 DPI both are 2 and it is shown as it is.
    if (image.Width() != client.right || image.Height() != client.bottom) {
      ShowReduced(dc, client.right, client.bottom, image);
    } else {
      ShowImage(dc, 0, 0, image);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace lunt::ui
