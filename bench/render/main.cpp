// Speed of the text screen, each figure beside a baseline measured in the same run:
// - ParseSequence per piece, against finding the piece's final letter alone;
// - RenderLine per line on the main window's real panes, against filling exactly the
//   cells that line's text covers with the brush colour alone (FillRect on the same
//   panes, the same colours, the same number of calls).
// Drawing text should cost at most twice that fill.
#include "app/Unit1.h"
#include "base/Trace.h"
#include "gui/Application.h"
#include "screen/Sequence.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string Esc = "\x1b";

std::string At(int row, int column) {
    return Esc + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string Repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// One screenful as a replay paints it: twenty map rows (half-width walls and floor,
// full-width rows, coloured figures placed by position and attribute), the side rows
// built from several coloured pieces each, and both message rows.
std::vector<std::string> ScreenLines() {
    std::vector<std::string> lines;
    for (int row = 2; row <= 21; ++row) {
        std::string line = "ECHO " + At(row, 2);
        if (row % 4 == 0) // full-width: wall and floor blocks, kana, kanji
            line += Repeat("\x81\xa1\x81\xa0\x82\xa0\x88\xa4", 4) + "\x81\xa1\x81\xa0\x82\xa0";
        else
            line += "#" + Repeat("...:", 9) + "##";
        line += Esc + "[37m";
        line += At(row, 5 + row) + Esc + "[31mD";
        line += At(row, 20) + Esc + "[33;44m\x81\x99";
        line += At(row, 30) + Esc + "[7;36m@" + Esc + "[32m";
        lines.push_back(line);
    }
    for (int row = 2; row <= 21; ++row) {
        lines.push_back("ECHO " + At(row, 44) + Esc + "[KHP " + Esc + "[32m" +
                        std::to_string(100 + row) + "/130 " + Esc + "[37mLv" + std::to_string(row) +
                        " " + Esc + "[33m\x8b\xe0\x89\xdd 1234");
    }
    lines.push_back("ECHO " + At(23, 1) + Esc + "[K" +
                    Repeat("\x83\x58\x83\x89\x83\x43\x83\x80", 5) + " hits you for 12 points.");
    lines.push_back("ECHO " + At(24, 1) + Esc + "[K" + Repeat("You feel better. ", 4));
    return lines;
}

// Every piece RenderLine hands to the parser.
std::vector<std::string> PiecesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> pieces;
    for (const std::string& line : lines) {
        std::size_t at = line.find('\x1b');
        while (at != std::string::npos) {
            std::size_t next = line.find('\x1b', at + 1);
            std::string piece =
                line.substr(at + 1, next == std::string::npos ? next : next - at - 1);
            if (!piece.empty())
                pieces.push_back(piece);
            at = next;
        }
    }
    return pieces;
}

struct TFill {
    TCanvas* Canvas;
    TRect Cells;
    TColor Brush;
};

TColor FromHex(const std::string& hex) {
    unsigned long rgb = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The cells each TextOut of the lines covers, read from the trace of one rendering.
std::vector<TFill> FillsFor(TForm1& form, const std::vector<std::string>& lines) {
    std::vector<std::string> calls;
    SetTraceSink([&calls](const std::string& line) {
        if (line.compare(0, 5, "text ") == 0)
            calls.push_back(line);
    });
    form.AttrSet = 0;
    for (const std::string& line : lines)
        form.RenderLine(line);
    SetTraceSink({});
    const std::map<std::string, TCanvas*> panes = {{"Image1", form.Image1->Canvas},
                                                   {"Image3", form.Image3->Canvas},
                                                   {"Image4", form.Image4->Canvas}};
    std::vector<TFill> fills;
    for (const std::string& call : calls) {
        std::istringstream in(call);
        std::string word, name, fore, back, hex;
        int x = 0, y = 0;
        in >> word >> name >> x >> y >> fore >> back >> hex;
        const int bytes = static_cast<int>(hex.size() / 2);
        fills.push_back(
            {panes.at(name), {x, y, x + bytes * CellWidth, y + CellHeight}, FromHex(back)});
    }
    return fills;
}

struct TFixture {
    TForm1* Form = nullptr;
    std::vector<std::string> Lines;
    std::vector<std::string> Pieces;
    std::vector<TFill> Fills;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_ParseSequence(benchmark::State& state) {
    const std::vector<std::string>& pieces = Fixture().Pieces;
    for (auto _ : state)
        for (const std::string& piece : pieces) {
            TSequence sequence = ParseSequence(piece);
            benchmark::DoNotOptimize(sequence);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pieces.size()));
}

void BM_FindFinalLetter(benchmark::State& state) {
    const std::vector<std::string>& pieces = Fixture().Pieces;
    for (auto _ : state)
        for (const std::string& piece : pieces) {
            std::size_t at = std::string_view(piece).find_first_of("HKm", 1);
            benchmark::DoNotOptimize(at);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pieces.size()));
}

void BM_RenderLine(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        fixture.Form->AttrSet = 0; // each screen is one step
        for (const std::string& line : fixture.Lines)
            fixture.Form->RenderLine(line);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(fixture.Lines.size()));
}

void BM_FillSameCells(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state)
        for (const TFill& fill : fixture.Fills) {
            fill.Canvas->Brush.Color = fill.Brush;
            fill.Canvas->FillRect(fill.Cells);
        }
    // Per line of the same screen, to compare with RenderLine.
    state.SetItemsProcessed(state.iterations() * std::int64_t(fixture.Lines.size()));
}

BENCHMARK(BM_ParseSequence);
BENCHMARK(BM_FindFinalLetter);
BENCHMARK(BM_RenderLine);
BENCHMARK(BM_FillSameCells);

// Keeps the time per item of every benchmark for the summary: the median when the run
// is repeated (--benchmark_repetitions), else the one run.
class TSummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal.
    TSummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            const std::string name = run.run_name.function_name;
            if (!median && FromMedian.count(name))
                continue;
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0) {
                NanosPerItem[name] = 1e9 / items->second.value;
                if (median)
                    FromMedian.insert(name);
            }
        }
    }
    std::map<std::string, double> NanosPerItem;
    std::set<std::string> FromMedian;
};

void PrintFigure(const TSummaryReporter& reporter, const char* figure, const char* name,
                 const char* baseline, const char* baselineName, const char* goal = "") {
    auto a = reporter.NanosPerItem.find(name), b = reporter.NanosPerItem.find(baselineName);
    if (a == reporter.NanosPerItem.end() || b == reporter.NanosPerItem.end())
        return;
    std::printf("%s: %.1f ns; baseline, %s: %.1f ns; ratio %.2f%s\n", figure, a->second, baseline,
                b->second, a->second / b->second, goal);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Application->Initialize(argc, argv);
    TFixture& fixture = Fixture();
    Application->CreateForm(fixture.Form);
    Form1 = fixture.Form;
    fixture.Lines = ScreenLines();
    fixture.Pieces = PiecesOf(fixture.Lines);
    fixture.Fills = FillsFor(*fixture.Form, fixture.Lines);

    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu lines, %zu pieces, %zu text calls per screen\n", fixture.Lines.size(),
                fixture.Pieces.size(), fixture.Fills.size());
    PrintFigure(reporter, "ParseSequence per piece", "BM_ParseSequence", "finding the final letter",
                "BM_FindFinalLetter");
    PrintFigure(reporter, "RenderLine per line", "BM_RenderLine",
                "filling the same cells with the brush", "BM_FillSameCells", " (goal: at most 2)");
    benchmark::Shutdown();
    Application->DestroyForms();
    return 0;
}
