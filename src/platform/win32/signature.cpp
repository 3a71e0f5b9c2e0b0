/*
 * Checks a file's Authenticode signature and compares the signer's common name with an expected
 * publisher, and holds a file open so that others can only read it. verify_publisher runs
 * WinVerifyTrust in verify mode, takes the signer from the state that call leaves, and closes that
 * state with a second call before it decides. A failed verification reports the system's code; a
 * valid signature by another name reports that name.
 */
#include "platform/signature.hpp"

#include <windows.h>
// after windows.h
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/win32/wide.hpp"

namespace vantry::platform {
namespace {

// The common name of the certificate that signed the file, from the verified state.
std::optional<std::wstring> signer_name(HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    if (provider == nullptr) return std::nullopt;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr) return std::nullopt;
    CRYPT_PROVIDER_CERT* certificate = WTHelperGetProvCertFromChain(signer, 0);
    if (certificate == nullptr || certificate->pCert == nullptr) return std::nullopt;
    wchar_t name[256] = {};
    DWORD n = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                 name, 256);
    // n counts the terminating null, so 1 is an empty name and is treated as no signer.
    if (n <= 1) return std::nullopt;
    return std::wstring(name);
}

}  // namespace

IoResult<void> verify_publisher(const std::filesystem::path& file, const std::string& publisher) {
    std::wstring path = file.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof(file_info);
    file_info.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window means no user interface may appear.
    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    std::optional<std::wstring> signer;
    if (status == ERROR_SUCCESS) signer = signer_name(data.hWVTStateData);
    // The state from the verify call is released by this second call in close mode, whatever the
    // result was.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    if (status != ERROR_SUCCESS)
        return std::unexpected(IoError::from_code(static_cast<int>(status)));
    // The whole name must match exactly, case included.
    if (!signer || *signer != win32::widen(publisher))
        return std::unexpected(IoError::other("it is signed by " +
                                              (signer ? win32::narrow(*signer) : "nobody known")));
    return {};
}

IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path& file) {
    // Sharing only for reading lets others read the file but not write, rename or delete it while
    // the handle is open.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::from_code(static_cast<int>(GetLastError())));
    // The handle closes when the last copy of the returned pointer goes away.
    return std::shared_ptr<void>(h, [](void* handle) { CloseHandle(handle); });
}

}  // namespace vantry::platform
