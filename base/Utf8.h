// UTF-8 written and read a character at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A character in UTF-8, at the end of out.
void AppendUtf8(std::string& out, char32_t code);
// The character of UTF-8 text at `at`, which moves past it; nothing, one byte taken, for
// bytes that form none (overlong forms and surrogates included). at < text.size().
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);
