#include "platform/windows/windows_desktop.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace inputagent {

namespace {

// A kernel handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_;
};

std::string toUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// Loads a function that older versions of Windows lack.
template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
  HMODULE loaded = GetModuleHandleW(module);
  if (loaded == nullptr) loaded = LoadLibraryW(module);
  if (loaded == nullptr) return nullptr;
  // Through a function type without parameters, which every compiler
  // accepts as a cast between function pointer types.
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(loaded, name)));
}

// The search for an application's own window inside a frame of another
// process.
struct FrameSearch {
  DWORD frame;
  DWORD found;
};

BOOL CALLBACK findOtherOwner(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<FrameSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  if (owner == search->frame) return TRUE;
  search->found = owner;
  return FALSE;
}

// The process that owns the window in front.  A packaged (UWP) application
// shows its content in a child window of a frame that another process,
// ApplicationFrameHost, owns; the application is the owner of that child.
DWORD foregroundProcessId() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) return 0;
  DWORD frame = 0;
  GetWindowThreadProcessId(window, &frame);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wcscmp(className, L"ApplicationFrameWindow") != 0) return frame;
  FrameSearch search{frame, 0};
  EnumChildWindows(window, findOtherOwner, reinterpret_cast<LPARAM>(&search));
  return search.found != 0 ? search.found : frame;
}

std::wstring imagePath(HANDLE process) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      return std::wstring(path.data(), size);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) {
      return std::wstring();
    }
    path.resize(path.size() * 2);
  }
}

// The name of the application as the user sees it, from its executable's
// version resource in its first language: the file description, which Task
// Manager and the taskbar show ("Microsoft Word", "Windows Explorer"), else
// the product name, which is shared by a whole suite or the whole system
// ("Microsoft Office", "Microsoft® Windows® Operating System"); nothing when
// it has neither.
std::optional<std::wstring> applicationName(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
    return std::nullopt;
  }
  struct Translation {
    WORD language;
    WORD codePage;
  };
  std::vector<Translation> translations;
  void* found = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &found,
                     &length) &&
      length >= sizeof(Translation)) {
    translations.push_back(*static_cast<Translation*>(found));
  }
  // US English in Unicode, then in the Windows Latin code page: what most
  // resources without a translation table use.
  translations.push_back({0x0409, 0x04B0});
  translations.push_back({0x0409, 0x04E4});
  for (const wchar_t* field : {L"FileDescription", L"ProductName"}) {
    for (const Translation& t : translations) {
      wchar_t query[96];
      std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", t.language,
                    t.codePage, field);
      wchar_t* name = nullptr;
      if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&name),
                         &length) &&
          name != nullptr && length > 1) {
        std::wstring text(name, length - 1);
        while (!text.empty() && (text.back() == L'\0' || text.back() == L' ')) {
          text.pop_back();
        }
        if (!text.empty()) return text;
      }
    }
  }
  return std::nullopt;
}

// The application user model ID of a packaged application's process.
std::optional<std::wstring> userModelId(HANDLE process) {
  using GetId = LONG(WINAPI*)(HANDLE, UINT32*, PWSTR);
  static const GetId get =
      systemFunction<GetId>(L"kernel32.dll", "GetApplicationUserModelId");
  if (get == nullptr) return std::nullopt;
  wchar_t id[256] = {};
  UINT32 length = 256;
  // Unpackaged processes answer APPMODEL_ERROR_NO_APPLICATION.
  if (get(process, &length, id) != ERROR_SUCCESS || length <= 1) {
    return std::nullopt;
  }
  return std::wstring(id, length - 1);
}

// The mandatory integrity level of a process (low 0x1000, medium 0x2000,
// high 0x3000, system 0x4000).
std::optional<DWORD> integrityLevel(HANDLE process) {
  Handle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(),
                           size, &size)) {
    return std::nullopt;
  }
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::nullopt;
  return *GetSidSubAuthority(sid, count - 1u);
}

}  // namespace

InputDesktop inputDesktop() {
  // The Winlogon desktop (UAC prompts, the lock screen) refuses to be opened
  // by ordinary processes; any other desktop than the default one is a
  // secure one too.
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (desktop == nullptr) return InputDesktop::kSecure;
  wchar_t name[64] = {};
  DWORD needed = 0;
  const BOOL named =
      GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), &needed);
  CloseDesktop(desktop);
  if (named && _wcsicmp(name, L"Default") == 0) return InputDesktop::kDefault;
  return InputDesktop::kSecure;
}

bool canReachForeground() {
  if (inputDesktop() == InputDesktop::kSecure) return false;
  const DWORD id = foregroundProcessId();
  if (id == 0 || id == GetCurrentProcessId()) return true;
  // Windows drops injected input to a window whose process runs at a higher
  // integrity level than ours, and says nothing.  A process that we may not
  // query, or whose token we may not read, is taken to be such a one: that
  // is how elevated and protected processes look to an ordinary process.
  const std::optional<DWORD> own = integrityLevel(GetCurrentProcess());
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (process.get() == nullptr) return false;
  const std::optional<DWORD> front = integrityLevel(process.get());
  if (!own || !front) return false;
  return *front <= *own;
}

std::string nameOfExecutable(const std::wstring& path) {
  std::optional<std::wstring> name = applicationName(path);
  if (!name) {
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring file =
        slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) file.resize(dot);
    name = file;
  }
  return toUtf8(*name);
}

std::optional<FrontmostApplication> foregroundApplication() {
  const DWORD id = foregroundProcessId();
  if (id == 0) return std::nullopt;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (process.get() == nullptr) return std::nullopt;
  const std::wstring path = imagePath(process.get());
  if (path.empty()) return std::nullopt;

  FrontmostApplication application;
  application.name = nameOfExecutable(path);
  application.bundle = toUtf8(userModelId(process.get()).value_or(path));
  return application;
}

}  // namespace inputagent
