// SPDX-License-Identifier: MIT
// lunt.exe: the window program on Windows.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "device_choice.hpp"
#include "device_menu.hpp"
#include "new_lunt.hpp"
#include "platform_wave_out.hpp"
#include "window_options.hpp"
#include "windows_text.hpp"

namespace {

// A program without a console: text goes to standard output or error where there is one (a
// pipe or a file), else to the console it was started from, else into a message box.
bool WriteToConsoleOfParent(const std::string& text) {
  // Fails when the process that started this one has no console; Say then goes on to its message
  // box.
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return false;
  // CONOUT$ names the screen buffer of the attached console, whatever the standard handles point
  // to.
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

bool Say(const std::string& text, bool error) {
  const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  // GetStdHandle gives nullptr where the process has no such handle and INVALID_HANDLE_VALUE on
  // failure. A WriteFile that fails falls through to the console too.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
      WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0) {
    return true;
  }
  if (WriteToConsoleOfParent(text)) return true;
  MessageBoxW(nullptr, lunt::Wide(text).c_str(), L"lunt",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  return true;
}

// The window classes and common controls are registered before Form1, whose constructor creates
// windows of them. Form1 is declared last and so destroyed first, while the device and the choice
// it was given still exist.
int RunWindow(const lunt::ui::WindowCommand& command) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  lunt::ui::TFreeButton::RegisterClass(instance);
  lunt::ui::TPanel::RegisterClass(instance);
  lunt::ui::TMessageBand::RegisterClass(instance);
  lunt::ui::TForm1::RegisterClass(instance);
  lunt::ui::RegistryDeviceMemory memory;
  // Comes before `choice` is given the memory, so that Load already answers with the full name by
  // then.
  memory.RenewShortenedName();
  lunt::PlatformWaveOut device;
  lunt::ui::DeviceChoice choice(device, memory, command.device);
  lunt::ui::TForm1 Form1(device, &choice);
  if (Form1.Handle() == nullptr) {
    Say("lunt: cannot create the window: " + lunt::SystemMessage(GetLastError()) + "\n", true);
    return lunt::ui::kExitFailed;
  }
  Form1.Show();
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error: "> 0" ends the loop on both, where a
  // plain truth test would go on at -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int main() {
  const lunt::ui::WindowCommand command =
      lunt::ui::ParseWindowCommandLine(lunt::CommandLineArguments());
  if (command.action != lunt::ui::WindowCommand::Action::kRunWindow) {
    return lunt::ui::AnswerWithoutWindow(command, Say);
  }
  // RunWindow has returned, and its form and device are destroyed, before FinishWithAudio gets the
  // exit code.
  return lunt::FinishWithAudio(RunWindow(command));
}
