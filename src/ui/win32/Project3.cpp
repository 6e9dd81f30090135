// SPDX-License-Identifier: MIT
// lunt.exe: the window program on Windows.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "device_choice.hpp"
#include "new_lunt.hpp"
#include "quoted.hpp"
#include "windows_text.hpp"
#include "winmm_wave_out.hpp"

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

constexpr const char* kHelp =
    "Usage: lunt [options]\n"
    "Tone generator for testing selective-call receivers: the window.\n"
    "\n"
    "Options:\n"
    "  -h, --help           Show this help and exit.\n"
    "  --version            Show the version and exit.\n"
    "  -d, --device <NAME>  Play on this waveOut device (default, a device's number or its\n"
    "                       name as lunt-tones devices lists it) instead of the one chosen\n"
    "                       before.\n";

struct Options {
  std::optional<std::string> device;
  std::optional<int> exit_status;  // set: exit with it
};

// A program without a console: text goes to standard output or error where there is one (a
// pipe or a file), else to the console it was started from, else into a message box.
bool WriteToConsoleOfParent(const std::string& text) {
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return false;
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  bool written = false;
  if (console != INVALID_HANDLE_VALUE) {
    const std::wstring wide = lunt::Wide(text);
    DWORD n = 0;
    written =
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) != 0;
    CloseHandle(console);
  }
  FreeConsole();
  return written;
}

void Say(const std::string& text, bool error) {
  const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
      WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0) {
    return;
  }
  if (WriteToConsoleOfParent(text)) return;
  MessageBoxW(nullptr, lunt::Wide(text).c_str(), L"lunt",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      Say(kHelp, false);
      options.exit_status = 0;
      return options;
    }
    if (a == "--version") {
      Say("lunt " LUNT_VERSION "\n", false);
      options.exit_status = 0;
      return options;
    }
    if (a == "-d" || a == "--device") {
      if (i + 1 == args.size()) {
        Say("lunt: " + a + " needs a device name (see lunt --help)\n", true);
        options.exit_status = kBadArguments;
        return options;
      }
      options.device = args[++i];
    } else if (a.rfind("--device=", 0) == 0) {
      options.device = a.substr(9);
    } else {
      const char* what = a.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ";
      Say("lunt: " + (what + lunt::Quoted(a)) + " (see lunt --help)\n", true);
      options.exit_status = kBadArguments;
      return options;
    }
  }
  if (options.device && options.device->empty()) {
    Say("lunt: the device name is empty (see lunt --help)\n", true);
    options.exit_status = kBadArguments;
  }
  return options;
}

std::vector<std::string> Arguments() {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(lunt::Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

int RunWindow(const Options& options) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  lunt::ui::TFreeButton::RegisterClass(instance);
  lunt::ui::TPanel::RegisterClass(instance);
  lunt::ui::TMessageBand::RegisterClass(instance);
  lunt::ui::TForm1::RegisterClass(instance);
  lunt::WinmmWaveOut device;
  lunt::ui::DeviceChoice choice(device, options.device);
  lunt::ui::TForm1 Form1(device, &choice);
  if (Form1.Handle() == nullptr) {
    Say("lunt: cannot create the window: " + lunt::SystemMessage(GetLastError()) + "\n", true);
    return kFailed;
  }
  Form1.Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int main() {
  const Options options = ParseCommandLine(Arguments());
  const int status = options.exit_status ? *options.exit_status : RunWindow(options);
  if (lunt::WinmmWaveOut::AnyAbandoned()) {
    // The audio driver may be stuck behind a sound server that stopped answering: end without
    // unloading it, which would crash the process after its work is done.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  }
  return status;
}
