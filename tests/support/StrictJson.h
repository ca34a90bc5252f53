// A strict JSON parser for what the programs write, as RFC 8259 has it and nothing more:
// no trailing commas, no "1." or ".5" or leading zeros, no bare control characters in
// strings, no lone surrogates, nothing after the value but blanks. Qt's parser takes
// some of that, so files others will parse are checked with this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TJson {
    enum TKind { Null, True, False, Number, String, Array, Object };
    TKind Kind = Null;
    std::string Text;                                   // Number: as written; String: UTF-8
    std::vector<TJson> Items;                           // Array
    std::vector<std::pair<std::string, TJson>> Members; // Object, in order

    // The member of that name, or nothing.
    const TJson* Member(std::string_view name) const;
    friend bool operator==(const TJson& a, const TJson& b) {
        return a.Kind == b.Kind && a.Text == b.Text && a.Items == b.Items && a.Members == b.Members;
    }
};

// The value the text holds, or nothing (with the offset of the first fault in at).
std::optional<TJson> ParseStrictJson(std::string_view text, std::size_t* at = nullptr);
