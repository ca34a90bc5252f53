#include "base/Types.h"

EFOpenError::EFOpenError(const std::string& path)
    : Exception("ファイル " + path + " は開けません") {}

EStringListError::EStringListError(long long index)
    : Exception("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")") {}
