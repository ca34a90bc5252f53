// The line cutting of TStringList, from memory and through LoadFromFile, against a
// byte-by-byte reading of the rules: CR, LF or CR LF end a line, a final terminator
// makes no empty line, and a NUL ends the text. The file is read once in the usual
// pieces and once in small ones, so that terminators, NUL bytes and the sixteen-byte
// runs of the scan fall across the boundaries between reads. Each line's tag, given as
// the load places it, is the tagger's of that line.
#include "FuzzSupport.h"
#include "base/StringList.h"

#include <vector>

namespace {

std::vector<std::string> Reference(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

void Compare(const TStringList& list, const std::vector<std::string>& want) {
    FUZZ_CHECK(list.Count() == static_cast<int>(want.size()));
    for (int i = 0; i < list.Count(); ++i)
        FUZZ_CHECK(list.Strings(i) == want[static_cast<std::size_t>(i)]);
    bool raised = false;
    try {
        static_cast<void>(list.Strings(list.Count()));
    } catch (const EStringListError&) {
        raised = true;
    }
    FUZZ_CHECK(raised);
}

// A tag of the line's bytes: a line tagged with its neighbour's, or cut short, shows.
unsigned TagOf(std::string_view line) {
    unsigned sum = static_cast<unsigned>(line.size());
    for (char c : line)
        sum += static_cast<unsigned char>(c);
    return sum % 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> want = Reference(text);

    TStringList fromMemory;
    fromMemory.SetText(text);
    Compare(fromMemory, want);

    static const std::string path = FuzzDir() + "/replay.bat";
    WriteFile(path, text);
    const std::size_t small = 1 + (size > 0 ? data[size - 1] % 40 : 0);
    for (std::size_t piece : {TStringList::ReadPieceBytes, small}) {
        TStringList fromFile;
        fromFile.SetText("old\nlines\n");
        fromFile.LoadFromFile(path, piece, TagOf);
        Compare(fromFile, want);
        const std::uint8_t* tags = fromFile.TagsBy(TagOf);
        FUZZ_CHECK(tags != nullptr);
        for (int i = 0; i < fromFile.Count(); ++i)
            FUZZ_CHECK((tags[i / 4] >> (i % 4 * 2) & 3u) == TagOf(fromFile.Strings(i)));
        // The text is the lines one after the other.
        std::size_t at = 0;
        for (int i = 0; i < fromFile.Count(); ++i) {
            FUZZ_CHECK(fromFile.Offset(i) == at);
            FUZZ_CHECK(std::string_view(fromFile.Data() + at, fromFile.Strings(i).size()) ==
                       fromFile.Strings(i));
            at += fromFile.Strings(i).size();
        }
        FUZZ_CHECK(fromFile.Offset(fromFile.Count()) == at);
    }
    return 0;
}
