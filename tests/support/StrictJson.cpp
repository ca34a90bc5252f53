/*
 * Checks and parses a JSON text by recursive descent over one cursor, At, which every helper moves
 * forward past what it accepts. ParseStrictJson builds a TParser, whose Whole reads one value
 * through Value; that dispatches on the next character and calls itself for items and members. A
 * refusal comes back as false or an empty optional and is passed straight up, with no second try,
 * so At stays where reading stopped. The resulting tree owns its strings, while the parser only
 * views the text.
 */
#include "support/StrictJson.h"

#include "base/Utf8.h"

namespace {

class TParser {
  public:
    explicit TParser(std::string_view text) : Text(text) {}

    std::optional<TJson> Whole() {
        Blanks();
        std::optional<TJson> value = Value(0);
        Blanks();
        // The whole text must be used up: "1 2" gives a value but stops at the 2, and is refused
        // here.
        if (!value || At != Text.size())
            return std::nullopt;
        return value;
    }
    // Public because ParseStrictJson reads it once Whole has returned.
    std::size_t At = 0;

  private:
    bool Ends() const { return At >= Text.size(); }
    // The '\0' at the end matches no token, so callers can compare without a bounds check. A real
    // NUL byte in the text looks the same, which is why Ends() is asked where the two must differ.
    char Peek() const { return Ends() ? '\0' : Text[At]; }
    void Blanks() {
        while (!Ends() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++At;
    }
    bool Take(char c) {
        if (Peek() != c || Ends())
            return false;
        ++At;
        return true;
    }
    // Compares only the word's own length: in "nullx" the word is taken and the x is left for the
    // caller to refuse.
    bool Word(std::string_view word) {
        if (Text.substr(At, word.size()) != word)
            return false;
        At += word.size();
        return true;
    }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // Expects blanks to be skipped already, and leaves those after the value to the caller. An
    // empty text falls to the default case, where NumberText finds no digit and refuses it.
    std::optional<TJson> Value(int depth) {
        // Bounds the recursion, so that deep nesting is refused before it can exhaust the stack.
        // The outermost value has depth 0, so a value inside 512 arrays is still read and one
        // inside 513 is not.
        if (depth > 512)
            return std::nullopt;
        TJson value;
        switch (Peek()) {
        case 'n':
            return Word("null") ? std::optional(value) : std::nullopt;
        case 't':
            value.Kind = TJson::True;
            return Word("true") ? std::optional(value) : std::nullopt;
        case 'f':
            value.Kind = TJson::False;
            return Word("false") ? std::optional(value) : std::nullopt;
        case '"':
            value.Kind = TJson::String;
            // The condition runs before the copy is made, so the optional holds the text already
            // filled in.
            return StringText(value.Text) ? std::optional(value) : std::nullopt;
        case '[':
            value.Kind = TJson::Array;
            ++At;
            Blanks();
            // An end bracket is accepted here or after an item, not after a comma: in "[1,]" the
            // loop calls Value on the ']', which is no value, and the array is refused.
            if (Take(']'))
                return value;
            for (;;) {
                Blanks();
                std::optional<TJson> item = Value(depth + 1);
                if (!item)
                    return std::nullopt;
                value.Items.push_back(std::move(*item));
                Blanks();
                if (Take(']'))
                    return value;
                if (!Take(','))
                    return std::nullopt;
            }
        case '{':
            value.Kind = TJson::Object;
            ++At;
            Blanks();
            if (Take('}'))
                return value;
            for (;;) {
                Blanks();
                std::string name;
                if (Peek() != '"' || !StringText(name))
                    return std::nullopt;
                Blanks();
                if (!Take(':'))
                    return std::nullopt;
                Blanks();
                std::optional<TJson> member = Value(depth + 1);
                if (!member)
                    return std::nullopt;
                // Members are appended without looking for the name, so duplicates are all kept,
                // in the order written.
                value.Members.emplace_back(std::move(name), std::move(*member));
                Blanks();
                if (Take('}'))
                    return value;
                if (!Take(','))
                    return std::nullopt;
            }
        default:
            value.Kind = TJson::Number;
            return NumberText(value.Text) ? std::optional(value) : std::nullopt;
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool NumberText(std::string& out) {
        const std::size_t start = At;
        Take('-');
        // A leading zero ends the whole part. For "01" the 1 is left over, and the caller refuses
        // it because it expects a comma, an end bracket or the end of the text.
        if (Take('0')) {
        } else if (Digit(Peek()) && !Ends()) {
            while (!Ends() && Digit(Peek()))
                ++At;
        } else {
            return false;
        }
        if (Take('.')) {
            if (Ends() || !Digit(Peek()))
                return false;
            while (!Ends() && Digit(Peek()))
                ++At;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++At;
            if (!Take('+'))
                Take('-');
            if (Ends() || !Digit(Peek()))
                return false;
            while (!Ends() && Digit(Peek()))
                ++At;
        }
        // The spelling is kept and nothing is converted, so "1.0" and "1" are different values to
        // operator==, and no digits are lost.
        out = std::string(Text.substr(start, At - start));
        return true;
    }

    // Reads exactly four hex digits, the first being the highest: "00e9" gives 0xE9. The length is
    // checked once up front, so the loop can index freely.
    bool Hex4(unsigned& code) {
        if (At + 4 > Text.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Text[At++];
            code <<= 4;
            if (Digit(c))
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // One UTF-8 character as written, well formed (no overlong form, no surrogate).
    bool Utf8(std::string& out) {
        // NextUtf8 moves At, so the start is kept to copy the character's bytes unchanged.
        const std::size_t from = At;
        if (!NextUtf8(Text, At))
            return false;
        out.append(Text.substr(from, At - from));
        return true;
    }

    // Appends the decoded text to out, which callers pass in empty, and takes both quotes.
    // Reaching the end of the text before the closing quote is a refusal.
    bool StringText(std::string& out) {
        if (!Take('"'))
            return false;
        for (;;) {
            if (Ends())
                return false;
            // Unsigned, so that bytes from 0x80 up compare as large values and do not pass for
            // control characters where char is signed.
            const unsigned char c = static_cast<unsigned char>(Text[At]);
            if (c == '"') {
                ++At;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!Utf8(out))
                    return false;
                continue;
            }
            ++At;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (Ends())
                return false;
            const char escape = Text[At++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code))
                    return false;
                // A low surrogate may only come second, after a high one, so one met here stands
                // alone.
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, static_cast<char32_t>(code));
                break;
            }
            default:
                return false;
            }
        }
    }

    std::string_view Text;
};

} // namespace

// The first of several members with the same name wins. The pointer is into Members, so it holds
// only while this object lives and its members are not changed.
const TJson* TJson::Member(std::string_view name) const {
    for (const auto& [key, value] : Members)
        if (key == name)
            return &value;
    return nullptr;
}

std::optional<TJson> ParseStrictJson(std::string_view text, std::size_t* at) {
    TParser parser(text);
    std::optional<TJson> value = parser.Whole();
    // Set on success too, when it equals the length of the text.
    if (at)
        *at = parser.At;
    return value;
}
