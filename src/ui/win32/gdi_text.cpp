// SPDX-License-Identifier: MIT
#include "gdi_text.hpp"

#include <map>
#include <memory>
#include <tuple>

#include "windows_text.hpp"

namespace lunt::ui {
namespace {

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool Installed(HDC dc, const std::wstring& face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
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

}  // namespace

HFONT GdiFont(const form::FontChoice& wanted) {
  static std::map<std::tuple<std::vector<std::string>, int, bool>, FontHandle> fonts;
  FontHandle& font = fonts[{wanted.families, wanted.pixel_size, wanted.bold}];
  if (!font) {
    const ScreenDc screen;
    std::wstring face = Wide(wanted.families.back());
    for (const std::string& family : wanted.families) {
      if (Installed(screen.dc, Wide(family))) {
        face = Wide(family);
        break;
      }
    }
    font.reset(CreateFontW(-wanted.pixel_size, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  }
  return font.get();
}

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
  if (text_.empty() || image.IsNull()) return;
  const DibCopy dib(image);
  if (!dib.Valid()) return;
  const HGDIOBJ old = SelectObject(dib.Dc(), font_);
  SetBkMode(dib.Dc(), TRANSPARENT);
  SetTextColor(dib.Dc(), colour);
  TextOutW(dib.Dc(), x, y, text_.c_str(), static_cast<int>(text_.size()));
  SelectObject(dib.Dc(), old);
  dib.CopyBack(image);
}

void ShowImage(HDC dc, int x, int y, const PixelImage& image) {
  if (image.IsNull()) return;
  const BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(image.Width()), static_cast<DWORD>(image.Height()),
                    0, 0, 0, static_cast<UINT>(image.Height()), image.Data(), &info,
                    DIB_RGB_COLORS);
}

void PaintWindow(HWND hwnd, const std::function<PixelImage(int width, int height)>& look) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  ShowImage(dc, 0, 0, look(client.right, client.bottom));
  EndPaint(hwnd, &ps);
}

}  // namespace lunt::ui
