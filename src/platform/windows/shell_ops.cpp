/*
 * Runs five named desktop operations with Windows' own dialogs and shell calls. The name picks a
 * branch, the JSON arguments are read there, and the callback gets one reply before the function
 * returns: true with a value or null, or false with a message. Dialogs are modal, so the call
 * blocks until the operator closes them. The file dialogs are COM objects, so the calling thread
 * must have COM initialised first.
 */
#include "platform/windows/shell_ops.hpp"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>
#include <cstdio>

#include "platform/windows/com.hpp"
#include "platform/windows/text.hpp"
#include "shell/navigation.hpp"
#include "shell/shell_op_args.hpp"

namespace lumora::shell {
namespace {

using platform::windows::ComPtr;
using platform::windows::narrow;
using platform::windows::widen;

// Items without a file system path, such as virtual folders, make GetDisplayName fail and give an
// empty string.
std::string path_of(IShellItem* item) {
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  return narrow(platform::windows::take_string(path));
}

// Formats the code as eight hex digits: E_FAIL ends the text with "(error 0x80004005)". That takes
// 10 characters and a terminator, which fits the 16.
std::string hresult_text(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (error " + code + ")";
}

// The open and save dialogs: null when the operator cancels, else the path
// (a list of paths with `multiple`).
bridge::Reply file_dialog(HWND parent, bool save, const Json& options) {
  // Both are forced off for a save dialog, whatever the options say; the cast to IFileOpenDialog
  // further down relies on this.
  const bool directory = !save && flag(options, "directory");
  const bool multiple = !save && flag(options, "multiple");
  ComPtr<IFileDialog> dialog;
  HRESULT hr =
      CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                       save ? IID_IFileSaveDialog : IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(hr)) return {false, Json(hresult_text("The dialog could not be opened", hr))};
  FILEOPENDIALOGOPTIONS flags = 0;
  // SetOptions replaces the whole set, so the dialog's defaults are read first and the new flags
  // added to them. FOS_FORCEFILESYSTEM limits the choice to items that path_of can turn into a
  // path.
  dialog->GetOptions(&flags);
  flags |= FOS_FORCEFILESYSTEM;
  if (directory) flags |= FOS_PICKFOLDERS;
  if (multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  std::string title = text_arg(options, "title");
  if (title.empty()) title = directory ? "Choose a folder" : save ? "Save as" : "Choose a file";
  dialog->SetTitle(widen(title).c_str());
  if (auto it = options.find("defaultPath"); it != options.end() && it->is_string()) {
    ComPtr<IShellItem> folder;
    // A default path that cannot be parsed, for instance because it does not exist, is skipped and
    // the dialog picks its own starting folder.
    if (SUCCEEDED(SHCreateItemFromParsingName(widen(it->get<std::string>()).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.put())))) {
      dialog->SetFolder(folder.get());
    }
  }
  hr = dialog->Show(parent);
  // Cancelling arrives as a failure code, so it has to be tested before FAILED, or it would be
  // reported as an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {true, nullptr};
  if (FAILED(hr)) return {false, Json(hresult_text("The dialog failed", hr))};
  if (multiple) {
    ComPtr<IShellItemArray> items;
    DWORD count = 0;
    Json list = Json::array();
    // GetResults belongs to the open dialog's interface alone. If it fails, the reply is an empty
    // list.
    if (SUCCEEDED(static_cast<IFileOpenDialog*>(dialog.get())->GetResults(items.put())) &&
        SUCCEEDED(items->GetCount(&count))) {
      for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.put()))) list.push_back(path_of(item.get()));
      }
    }
    return {true, std::move(list)};
  }
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return {true, nullptr};
  return {true, Json(path_of(item.get()))};
}

bridge::Reply reveal(const std::string& path) {
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(widen(path).c_str());
  if (!item) return {false, Json("Cannot reveal " + path)};
  // With a count of zero, the item list names the item itself: its parent folder opens with the
  // item selected.
  const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  if (FAILED(hr)) return {false, Json(hresult_text(("Cannot reveal " + path).c_str(), hr))};
  return {true, nullptr};
}

// Must name the same operations as the branches of run_shell_operation.
constexpr std::array kOperations = {"dialog_open", "dialog_save", "dialog_message", "opener_open_url",
                                    "opener_reveal_item"};

}  // namespace

bool is_shell_operation(const std::string& name) {
  for (const char* op : kOperations) {
    if (name == op) return true;
  }
  return false;
}

bool open_external(const std::string& url) {
  // ShellExecuteW also opens files and starts programs, so the address is checked before it is
  // called.
  if (!is_external_url(url)) return false;
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // ShellExecute's documented success threshold
}

bool run_shell_operation(HWND parent, const std::string& name, const Json& args, const bridge::ReplyFn& reply) {
  if (name == "dialog_open" || name == "dialog_save") {
    reply(file_dialog(parent, name == "dialog_save", options_of(args)));
  } else if (name == "dialog_message") {
    std::string title = text_arg(args, "title");
    if (title.empty()) title = "lumora-desktop";
    MessageBoxW(parent, widen(text_arg(args, "message")).c_str(), widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
    reply(bridge::Reply{true, nullptr});
  } else if (name == "opener_open_url") {
    const std::string url = text_arg(args, "url");
    // Tested here as well as in open_external, so that a refused address gets a different message
    // from one that nothing could open.
    if (!is_external_url(url)) {
      reply(bridge::Reply{false, Json("Not allowed to open " + url)});
    } else {
      reply(open_external(url) ? bridge::Reply{true, nullptr} : bridge::Reply{false, Json("Cannot open " + url)});
    }
  } else if (name == "opener_reveal_item") {
    reply(reveal(text_arg(args, "path")));
  } else {
    return false;
  }
  return true;
}

}  // namespace lumora::shell
