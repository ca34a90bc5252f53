#include "playback/Replay.h"

#include "app/Unit1.h"
#include "gui/ShiftJis.h"

bool IsPauseLine(std::string_view line) { return line.find("PAUSE") != std::string_view::npos; }

bool IsEndLine(std::string_view line) { return line == "ECHO \x1b[23;1H"; }

bool IsTimeLine(std::string_view line) {
    return line.find("ECHO \x1b[22;31H") != std::string_view::npos;
}

bool IsTimeBoundary(std::string_view line) {
    return line.find("\x1b[22;31H") != std::string_view::npos;
}

namespace {

// One split: skip separators at the start, take the bytes up to the next separator and
// consume it; with no separator left, take the rest.
void SplitOff(std::string_view& rest, char separator) {
    std::size_t start = 0;
    while (start < rest.size() && rest[start] == separator)
        ++start;
    std::size_t stop = rest.find(separator, start);
    rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop + 1);
}

} // namespace

std::string TakeTimeText(std::string_view line) {
    constexpr std::size_t MaxTimeText = 131;
    std::string_view rest = line;
    SplitOff(rest, '\x1b');
    SplitOff(rest, 'H');
    if (line.find('m') != std::string_view::npos)
        SplitOff(rest, 'm');
    return std::string(rest.substr(0, MaxTimeText));
}

void TForm1::PlayOpening() {
    while (!IsPauseLine(Lines->Strings(LineIndex))) {
        RenderLine(Lines->Strings(LineIndex));
        ++LineIndex;
    }
}

void TForm1::ShowOpening() {
    ResetScreen();
    for (TButton* button : {Button1, Button2, Button3, Button4})
        button->SetEnabled(true);
    AttrSet = 0;
    LineIndex = FirstPlayLine;
    PlayOpening();
}

void TForm1::R1Click() {
    if (!OpenDialog1->Execute())
        return;
    BatchFileName = OpenDialog1->FileName;
    // The old list stays until the new one is read whole.
    auto loaded = std::make_unique<TStringList>();
    loaded->LoadFromFile(BatchFileName);
    Lines = std::move(loaded);
    ShowOpening();
}

void TForm1::Button4Click() {
    Lines = std::make_unique<TStringList>();
    Lines->LoadFromFile(BatchFileName);
    ShowOpening();
}
