#pragma once

#include <windows.h>

#include <string>

namespace quorvel {

// A function of a system DLL, looked up when needed because not every Windows
// (nor Wine) has it: null when the DLL or the function is missing. The DLL is
// loaded from the system folder only, never from the program's or the working
// folder, and stays loaded.
template <typename Function>
Function systemFunction(const wchar_t* dll, const char* name) {
    wchar_t folder[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryW(folder, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, folderLength) + L"\\" + dll;
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace quorvel
