/*
 * Words the GUI layer's exceptions in Japanese and maps errno values to short Japanese phrases,
 * leaving unlisted numbers to the C library's text.
 */
#include "base/Types.h"

#include <cerrno>
#include <cstring>

EFOpenError::EFOpenError(const std::string& path)
    : Exception("ファイル " + path + " は開けません") {}

// Takes its words from the table below, so this exception and a call that failed with ENOMEM read
// the same.
EOutOfMemory::EOutOfMemory() : Exception(SystemErrorText(ENOMEM)) {}

EStringListError::EStringListError(long long index)
    : Exception("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")") {}

std::string SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return "ファイルまたはフォルダーがありません";
    case EACCES:
    case EPERM:
        return "アクセスが拒否されました";
    case EISDIR:
        return "フォルダーです";
    case ENOTDIR:
        return "途中にフォルダーでないものがあります";
    case ENOSPC:
        return "ディスクに空きがありません";
    case EDQUOT:
        return "ディスクの割り当てを超えました";
    case EROFS:
        return "書き込めないファイルシステムです";
    case ENAMETOOLONG:
        return "名前が長すぎます";
    case EEXIST:
        return "同じ名前のものがあります";
    case EIO:
        return "入出力のエラーです";
    case ELOOP:
        return "リンクが多すぎます";
    case EMFILE:
    case ENFILE:
        return "開いているファイルが多すぎます";
    case ENOMEM:
        return "メモリが足りません";
    case EFBIG:
        return "ファイルが大きすぎます";
    case EBUSY:
    case ETXTBSY:
        return "使用中です";
    default:
        // The number keeps the error identifiable, as strerror's wording can vary with the locale:
        // 4 gives "システムのエラー 4: " and then that wording.
        return "システムのエラー " + std::to_string(error) + ": " + std::strerror(error);
    }
}
