// The screen font: the text panes draw from Shinonome's 16-dot bitmaps exactly as the
// original files hold them, a character they lack comes from IPAGothic and still fills
// its cell, a missing or unusable converted file falls back to IPAGothic, and the
// recoder that makes the files keeps each glyph under the character the viewer asks for.
#include "support/TestSupport.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Controls.h"
#include "gui/Fonts.h"
#include "gui/Glyphs.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QtTest>
#include <array>
#include <map>
#include <set>

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr QRgb White = 0xFFFFFFFFu;
constexpr QRgb Black = 0xFF000000u;
const QString HalfFamily = "Tallowmere Shinonome 8x16";
const QString FullFamily = "Tallowmere Shinonome 16x16";
const char* const HalfFile = "tallowmere-shinonome-8x16.otb";
const char* const FullFile = "tallowmere-shinonome-16x16.otb";

// A glyph on its 16 x 16 cell: bit x of row y set where it covers (x, y).
using TMask = std::array<std::uint16_t, 16>;

// A BDF font as pcf2bdf writes the original files, each glyph placed in its cell with
// the cell's top at the font's ascent above the baseline.
struct TBdf {
    std::map<long, TMask> Glyphs;

    bool Load(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        QTextStream in(&file);
        int ascent = -1;
        long code = -1;
        int width = 0, height = 0, left = 0, bottom = 0, row = -1;
        TMask mask{};
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
            if (f.isEmpty())
                continue;
            if (f[0] == "FONT_ASCENT" && f.size() == 2) {
                ascent = f[1].toInt();
            } else if (f[0] == "ENCODING" && f.size() >= 2) {
                code = f[1].toLong();
                mask = TMask{};
            } else if (f[0] == "BBX" && f.size() == 5) {
                width = f[1].toInt();
                height = f[2].toInt();
                left = f[3].toInt();
                bottom = f[4].toInt();
            } else if (f[0] == "BITMAP") {
                row = 0;
            } else if (f[0] == "ENDCHAR") {
                if (ascent < 0 || row != height)
                    return false;
                Glyphs[code] = mask;
                row = -1;
            } else if (row >= 0) {
                const int bytes = (width + 7) / 8;
                bool ok = false;
                const qulonglong bits = f[0].toULongLong(&ok, 16);
                if (!ok || f[0].size() != 2 * bytes)
                    return false;
                const int y = ascent - (bottom + height) + row;
                for (int c = 0; c < width; ++c) {
                    const int x = left + c;
                    if ((bits >> (8 * bytes - 1 - c)) & 1u && x >= 0 && x < 16 && y >= 0 && y < 16)
                        mask[std::size_t(y)] = std::uint16_t(mask[std::size_t(y)] | (1u << x));
                }
                ++row;
            }
        }
        return ascent >= 0 && !Glyphs.empty();
    }
};

TBdf Half, Full;

// The original glyph of one character given as Shift-JIS bytes: single bytes are the
// JIS X 0201 code itself, double-byte characters of JIS X 0208 map to its row and cell.
std::optional<TMask> Original(const std::string& bytes) {
    const TBdf* font = nullptr;
    long code = -1;
    if (bytes.size() == 1) {
        const unsigned b = static_cast<unsigned char>(bytes[0]);
        if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            font = &Half;
            code = long(b);
        }
    } else if (bytes.size() == 2) {
        const unsigned lead = static_cast<unsigned char>(bytes[0]);
        const unsigned trail = static_cast<unsigned char>(bytes[1]);
        const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
        const bool trailOk = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
        if (leadOk && trailOk) {
            long row = long(lead - (lead >= 0xE0 ? 0xB0 : 0x70)) * 2 - (trail < 0x9F ? 1 : 0);
            long cell =
                trail < 0x9F ? long(trail) - (trail >= 0x80 ? 0x20 : 0x1F) : long(trail) - 0x7E;
            font = &Full;
            code = row << 8 | cell;
        }
    }
    if (!font)
        return std::nullopt;
    auto found = font->Glyphs.find(code);
    if (found == font->Glyphs.end())
        return std::nullopt;
    return found->second;
}

TMask MaskOf(const TGlyph& glyph) {
    TMask mask{};
    for (std::size_t y = 0; y < 16; ++y)
        mask[y] = glyph.Rows[y];
    return mask;
}

// Where the picture's cell at (x, y), width pixels wide, differs from the mask in the
// two colours; parts outside the picture are not compared. Empty when it matches.
QString CellDiffers(const QImage& picture, int x, int y, int width, const TMask& mask, QRgb fore,
                    QRgb back) {
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < width; ++column) {
            const QPoint at(x + column, y + row);
            if (!picture.rect().contains(at))
                continue;
            const QRgb want = (mask[std::size_t(row)] >> column) & 1u ? fore : back;
            const QRgb got = picture.pixel(at) | 0xFF000000u;
            if (got != (want | 0xFF000000u))
                return QString("pixel +%1,+%2 is %3, not %4")
                    .arg(column)
                    .arg(row)
                    .arg(got, 8, 16)
                    .arg(want, 8, 16);
        }
    return QString();
}

// The characters of Shift-JIS text, as lead and trail bytes pair them.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned b = static_cast<unsigned char>(text[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const std::size_t n = lead && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// IPAGothic, then Unifont, each alone: the fonts a character falls back to.
TTextFonts OutlineFonts() {
    TTextFonts fonts;
    for (const char* family : {"IPAGothic", "Unifont"})
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family);
            font.setPixelSize(16);
            font.setStyleStrategy(QFont::NoFontMerging);
            fonts.Half.push_back(font);
        }
    fonts.Full = fonts.Half;
    fonts.Other = QFont("IPAGothic");
    fonts.Other.setPixelSize(16);
    return fonts;
}

TGlyphSet& Outline() {
    static TGlyphSet set(OutlineFonts());
    return set;
}

QStringList Families(const std::vector<QFont>& fonts) {
    QStringList families;
    for (const QFont& font : fonts)
        families << QFontInfo(font).family();
    return families;
}

// A fresh folder holding copies of the converted files.
QString CopyOfTheFonts(const QString& name) {
#ifdef TLM_SCREEN_FONT_BUILD_DIR
    const QString folder = QString::fromStdString(TempDir()) + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char* file : {HalfFile, FullFile})
        if (!QFile::copy(QStringLiteral(TLM_SCREEN_FONT_BUILD_DIR) + "/" + file,
                         folder + "/" + file))
            return QString();
    return folder;
#else
    Q_UNUSED(name);
    return QString();
#endif
}

struct TRun {
    int Status = -1;
    QString Err;
};

[[maybe_unused]] TRun Run(const QString& program, const QStringList& arguments) {
    TRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class ScreenFontTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
#ifndef TLM_SCREEN_FONT_BUILT
        QSKIP("the screen font was not built (xfonts-shinonome, xfonts-utils or pcf2bdf "
              "missing): the panes draw with IPAGothic");
#else
        TForm1* form = MakeForm();
        // Nothing has drawn text yet, so the faces are not loaded: what they add to the
        // font database shows below.
        FamiliesBefore = QFontDatabase::families();
        FormFamily = QFontInfo(ClientOf(*form)->font()).family();
        ButtonFamily = QFontInfo(WidgetOf(*form->Button1)->font()).family();
        const QString dir = QString::fromStdString(TempDir());
        const std::pair<const char*, TBdf*> originals[] = {{TLM_SHINONOME_8X16_PCF, &Half},
                                                           {TLM_SHINONOME_16X16_PCF, &Full}};
        int i = 0;
        for (const auto& [pcf, bdf] : originals) {
            const QString out = dir + QString("/original%1.bdf").arg(i++);
            const TRun run = Run(TLM_PCF2BDF_PROGRAM, {"-o", out, pcf});
            QVERIFY2(run.Status == 0, qPrintable(run.Err));
            QVERIFY2(bdf->Load(out), qPrintable(out));
        }
        QCOMPARE(Half.Glyphs.size(), std::size_t(221));
        QCOMPARE(Full.Glyphs.size(), std::size_t(6879));
#endif
    }
    void cleanup() { SetScreenFontFolders(std::nullopt); }

    // Drawn through a real pane, each glyph is the original bitmap, top-left in its cell,
    // in the pane's two colours: full-width Latin, katakana and kanji, half-width Latin
    // and katakana, and the characters whose Unicode form in Shift-JIS differs from the
    // one in JIS (so the converter's mapping decides where the glyph is found).
    void glyphsAreTheBitmaps_data() {
        QTest::addColumn<std::string>("text");
        QTest::newRow("full-width A") << std::string("\x82\x60");
        QTest::newRow("katakana a") << std::string("\x83\x41");
        QTest::newRow("kanji ken") << std::string("\x8c\x95");
        QTest::newRow("half-width katakana a") << std::string("\xb1");
        QTest::newRow("A") << std::string("A");
        QTest::newRow("g, below the baseline") << std::string("g");
        QTest::newRow("blank") << std::string(" ");
        QTest::newRow("full-width blank") << std::string("\x81\x40");
        QTest::newRow("backslash byte: the yen sign") << std::string("\x5c");
        QTest::newRow("tilde byte: the overline") << std::string("\x7e");
        QTest::newRow("wave dash") << std::string("\x81\x60");
        QTest::newRow("full-width minus") << std::string("\x81\x7c");
        QTest::newRow("double vertical line") << std::string("\x81\x61");
        QTest::newRow("not sign") << std::string("\x81\xca");
        QTest::newRow("full-width reverse solidus") << std::string("\x81\x5f");
        QTest::newRow("last kanji of JIS X 0208") << std::string("\xea\xa4");
    }
    void glyphsAreTheBitmaps() {
        QFETCH(std::string, text);
        const std::optional<TMask> original = Original(text);
        QVERIFY(original);
        TForm1* form = MakeForm();
        TImage* pane = form->Image3; // white on black after the reset
        pane->Canvas->TextOut(24, 48, text);
        const int width = int(text.size()) * 8;
        QString diff = CellDiffers(PictureOf(*pane), 24, 48, width, *original, White, Black);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The neighbours stay black.
        QVERIFY(AllPixels(PictureOf(*pane), QRect(0, 48, 24, 16), Black));
        QVERIFY(AllPixels(PictureOf(*pane), QRect(24 + width, 48, 32, 16), Black));
    }

    // Every character of the demo replay that the bitmaps hold is drawn from them: each
    // text the panes draw while the demo plays through is checked the moment it is
    // drawn, before anything can draw over it.
    void demoIsDrawnFromTheBitmaps() {
        TForm1* form = MakeForm();
        std::map<std::string, TImage*> panes{
            {"Image1", form->Image1}, {"Image3", form->Image3}, {"Image4", form->Image4}};
        std::optional<QStringList> pending;
        std::set<std::string> checked;
        QStringList failures;
        auto check = [&] {
            if (!pending)
                return;
            const QStringList f = *pending;
            pending.reset();
            TImage* pane = panes.at(f[1].toStdString());
            const int x = f[2].toInt(), y = f[3].toInt();
            const QRgb fore = QColor(f[4]).rgb(), back = QColor(f[5]).rgb();
            const std::string bytes = QByteArray::fromHex(f.value(6).toLatin1()).toStdString();
            int at = 0;
            for (const std::string& character : Characters(bytes)) {
                if (std::optional<TMask> original = Original(character)) {
                    QString diff = CellDiffers(PictureOf(*pane), x + 8 * at, y,
                                               int(character.size()) * 8, *original, fore, back);
                    if (!diff.isEmpty())
                        failures << QString("%1 at %2,%3: %4")
                                        .arg(QString::fromLatin1(
                                            QByteArray::fromStdString(character).toHex()))
                                        .arg(x + 8 * at)
                                        .arg(y)
                                        .arg(diff);
                    checked.insert(character);
                }
                at += int(character.size());
            }
        };
        THookScope hooks;
        hooks.TraceTo([&](const std::string& line) {
            check();
            const QStringList f = QString::fromStdString(line).split(' ');
            if (f.size() >= 6 && f[0] == "text" && panes.count(f[1].toStdString()))
                pending = f;
        });
        TErrorLog errors;
        const std::string demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";
        hooks.AnswerOpenDialog(demo);
        ActionOf(*form->R1)->trigger();
        for (int step = 0; step < 1000 && form->Button1->Enabled(); ++step)
            form->Button1->Click();
        check();
        hooks.TraceTo(TTraceSink());
        QVERIFY(errors.Messages.empty());
        QVERIFY(!form->Button1->Enabled());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join('\n')));
        // Kana, kanji, full-width Latin, half-width text and the full-width blank.
        for (const char* character : {"\x83\x41", "\x8c\x95", "\x82\x67", "@", "1", "\x81\x40"})
            QVERIFY2(checked.count(character), character);
        QVERIFY(checked.size() > 100);
    }

    // A character the bitmaps lack (NEC and IBM extensions) comes from IPAGothic, then
    // Unifont, and fills exactly its cell; its neighbours still come from the bitmaps.
    void missingCharacterFallsBackInItsCell_data() {
        QTest::addColumn<std::string>("character");
        QTest::newRow("circled 1 (NEC row 13)") << std::string("\x87\x40");
        QTest::newRow("roman numeral I (NEC row 13)") << std::string("\x87\x54");
        QTest::newRow("small roman numeral i (IBM)") << std::string("\xfa\x40");
        QTest::newRow("kanji of the IBM extension") << std::string("\xfa\x5c");
        QTest::newRow("NEC-selected IBM kanji") << std::string("\xed\x40");
    }
    void missingCharacterFallsBackInItsCell() {
        QFETCH(std::string, character);
        QVERIFY(!Original(character));
        TForm1* form = MakeForm();
        TCanvas& canvas = *form->Image1->Canvas;
        canvas.Brush.Color = clLime;
        canvas.FillRect(canvas.ClipRect());
        canvas.Font.Color = clYellow;
        canvas.Brush.Color = clBlue;
        const std::string text = "A" + character + "\x8c\x95";
        canvas.TextOut(16, 32, text);
        const QImage& picture = PictureOf(*form->Image1);
        const QRgb fore = qRgb(255, 255, 0), back = qRgb(0, 0, 255);

        const TShiftJisChar cut = ShiftJisCharAt(character, 0);
        const TMask outline = MaskOf(Outline().Of(cut));
        QCOMPARE(cut.Bytes, 2);
        QVERIFY2(std::any_of(outline.begin(), outline.end(), [](std::uint16_t r) { return r; }),
                 "IPAGothic and Unifont have no glyph for it");
        QString diff = CellDiffers(picture, 24, 32, 16, outline, fore, back);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = CellDiffers(picture, 16, 32, 8, *Original("A"), fore, back);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = CellDiffers(picture, 40, 32, 16, *Original("\x8c\x95"), fore, back);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Only the extent changed, and only to the two colours.
        const QRect extent(16, 32, 40, 16);
        QCOMPARE(ColorsIn(picture, extent).size(), std::size_t(2));
        int ground = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ground += (picture.pixel(x, y) | 0xFF000000u) == qRgb(0, 255, 0);
        QCOMPARE(ground, picture.width() * picture.height() - extent.width() * extent.height());
    }

    // The two faces, both "Gothic" in the originals, are told apart: each is its own
    // family holding only its own characters, they add no other family to the database,
    // and the form's font and the buttons' keep theirs.
    void facesNeitherShadowsTheOther() {
        const TTextFonts fonts = ResolveTextFonts("ＭＳ ゴシック", 16);
        QCOMPARE(Families(fonts.Half), (QStringList{HalfFamily, "IPAGothic", "Unifont"}));
        QCOMPARE(Families(fonts.Full), (QStringList{FullFamily, "IPAGothic", "Unifont"}));
        QFontMetrics half(fonts.Half.front()), full(fonts.Full.front());
        QVERIFY(half.inFontUcs4(U'\uff71'));
        QVERIFY(!half.inFontUcs4(U'\u5263'));
        QVERIFY(full.inFontUcs4(U'\u5263'));
        QVERIFY(!full.inFontUcs4(U'\uff71'));
        // A character the full-width face lacks is not found in it through the other.
        QVERIFY(!full.inFontUcs4(U'A'));

        QSet<QString> added;
        for (const QString& family : QFontDatabase::families())
            if (!FamiliesBefore.contains(family))
                added.insert(family);
        QCOMPARE(added, (QSet<QString>{HalfFamily, FullFamily}));

        TForm1* form = MakeForm();
        QCOMPARE(QFontInfo(ClientOf(*form)->font()).family(), FormFamily);
        QCOMPARE(QFontInfo(WidgetOf(*form->Button1)->font()).family(), ButtonFamily);
        // Other sizes are never scaled bitmaps.
        for (int pixels : {12, 15, 17, 24, 32})
            QVERIFY(!Families(ResolveTextFonts("ＭＳ ゴシック", pixels).Half).contains(HalfFamily));
    }

    // A converted file deleted after the build, or one that is no usable face under its
    // name, leaves its characters to IPAGothic; the other face and all else stay.
    void unusableFileFallsBackToIPAGothic_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("halfLost");
        QTest::addColumn<bool>("fullLost");
        QTest::newRow("8x16 deleted") << "delete 8x16" << true << false;
        QTest::newRow("16x16 deleted") << "delete 16x16" << false << true;
        QTest::newRow("both deleted") << "delete both" << true << true;
        QTest::newRow("8x16 not a font") << "garbage 8x16" << true << false;
        QTest::newRow("8x16 empty") << "empty 8x16" << true << false;
        QTest::newRow("8x16 holds the other face") << "swap 8x16" << true << false;
        QTest::newRow("16x16 cut short") << "truncate 16x16" << false << true;
    }
    void unusableFileFallsBackToIPAGothic() {
        QFETCH(QString, damage);
        QFETCH(bool, halfLost);
        QFETCH(bool, fullLost);
        const QString folder = CopyOfTheFonts(QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(!folder.isEmpty());
        const QString half = folder + "/" + HalfFile, full = folder + "/" + FullFile;
        const QString verb = damage.section(' ', 0, 0), face = damage.section(' ', 1);
        const QStringList targets = face == "both"   ? QStringList{half, full}
                                    : face == "8x16" ? QStringList{half}
                                                     : QStringList{full};
        for (const QString& target : targets) {
            if (verb == "delete") {
                QVERIFY(QFile::remove(target));
            } else if (verb == "swap") {
                QVERIFY(QFile::remove(target));
                QVERIFY(QFile::copy(full, target));
            } else {
                QFile file(target);
                const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4096) : "";
                file.close();
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(verb == "garbage" ? QByteArray(6000, 'x')
                           : verb == "empty" ? QByteArray()
                                             : head);
            }
        }
        SetScreenFontFolders(std::vector<std::string>{QFile::encodeName(folder).toStdString()});

        const TTextFonts fonts = ResolveTextFonts("ＭＳ ゴシック", 16);
        const QStringList outline = Families(OutlineFonts().Half);
        QCOMPARE(Families(fonts.Half), halfLost ? outline : QStringList{HalfFamily} + outline);
        QCOMPARE(Families(fonts.Full), fullLost ? outline : QStringList{FullFamily} + outline);

        TForm1* form = MakeForm();
        const std::string text = "A\xb1\x8c\x95\x82\x60";
        form->Image1->Canvas->TextOut(8, 16, text);
        int at = 0;
        for (const std::string& character : Characters(text)) {
            const bool lost = character.size() == 1 ? halfLost : fullLost;
            const TMask want =
                lost ? MaskOf(Outline().Of(ShiftJisCharAt(character, 0))) : *Original(character);
            const QString diff = CellDiffers(PictureOf(*form->Image1), 8 + 8 * at, 16,
                                             int(character.size()) * 8, want, White, Black);
            QVERIFY2(diff.isEmpty(), qPrintable(QString::fromStdString(character) + ": " + diff));
            at += int(character.size());
        }
        QCOMPARE(QFontInfo(ClientOf(*form)->font()).family(), FormFamily);
        QCOMPARE(QFontInfo(WidgetOf(*form->Button1)->font()).family(), ButtonFamily);

        // With the files back, the same process draws from the bitmaps again.
        SetScreenFontFolders(std::nullopt);
        form = MakeForm();
        form->Image1->Canvas->TextOut(8, 16, "A");
        const QString diff =
            CellDiffers(PictureOf(*form->Image1), 8, 16, 8, *Original("A"), White, Black);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The recoder keys each glyph by the character its Shift-JIS bytes decode to, renames
    // the family, and leaves glyphs that are no character out; a font it cannot read
    // leaves no output behind.
    void recoderMapsJisCodes_data() {
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QStringList>("codes");   // ENCODING values in
        QTest::addColumn<QStringList>("unicode"); // ENCODING values out, in order
        QTest::newRow("JIS X 0208")
            << "JISX0208.1983" << QStringList{"8481", "9250", "8513", "8541", "8751", "32639"}
            << QStringList{"12288", "12354", "65374", "65293"};
        QTest::newRow("JIS X 0201")
            << "JISX0201.1976" << QStringList{"32", "92", "126", "177", "1", "224"}
            << QStringList{"32", "92", "126", "65393"};
        QTest::newRow("not a JIS font") << "ISO8859" << QStringList{"32"} << QStringList{};
    }
    void recoderMapsJisCodes() {
#ifndef TLM_RECODE_BDF_PROGRAM
        QSKIP("the recoder was not built");
#else
        QFETCH(QString, registry);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, unicode);
        QString bdf = "STARTFONT 2.1\nFONT -Shinonome-Gothic-Medium-R-Normal--16-150-75-75-C-"
                      "160-" +
                      registry +
                      "-0\nSIZE 15 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 5\n"
                      "FAMILY_NAME \"Gothic\"\nCHARSET_REGISTRY \"" +
                      registry + "\"\nCHARSET_ENCODING \"0\"\nFONT_ASCENT 14\nDEFAULT_CHAR " +
                      codes.front() + "\nENDPROPERTIES\nCHARS " + QString::number(codes.size()) +
                      "\n";
        for (const QString& code : codes)
            bdf += "STARTCHAR c" + code + "\nENCODING " + code +
                   "\nSWIDTH 960 0\nDWIDTH 16 0\nBBX 16 1 0 13\nBITMAP\n8001\nENDCHAR\n";
        bdf += "ENDFONT\n";
        const QString dir = QString::fromStdString(TempDir());
        const QString in = dir + "/recode-in.bdf", out = dir + "/recode-out.bdf";
        QFile::remove(out);
        {
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bdf.toUtf8());
        }
        const TRun run = Run(TLM_RECODE_BDF_PROGRAM, {in, out, "Tallowmere Test"});
        if (unicode.isEmpty()) {
            QCOMPARE(run.Status, 1);
            QVERIFY(run.Err.contains("not a JIS font"));
            QVERIFY(!QFile::exists(out));
            return;
        }
        QCOMPARE(run.Status, 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QStringList encodings;
        for (const QString& line : lines)
            if (line.startsWith("ENCODING "))
                encodings << line.mid(9);
        QCOMPARE(encodings, unicode);
        QVERIFY(lines.contains("FAMILY_NAME \"Tallowmere Test\""));
        QVERIFY(lines.contains("CHARSET_REGISTRY \"ISO10646\""));
        QVERIFY(lines.contains("CHARS " + QString::number(unicode.size())));
        QVERIFY(lines.contains("DEFAULT_CHAR " + unicode.front()));
        QVERIFY(lines.contains("FONT -Shinonome-Tallowmere Test-Medium-R-Normal--16-150-75-75-C-"
                               "160-ISO10646-1"));
        QCOMPARE(lines.count("8001"), unicode.size());
#endif
    }

    void recoderRejectsBrokenFonts_data() {
        QTest::addColumn<QByteArray>("bdf");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut inside a glyph")
            << QByteArray("STARTFONT 2.1\nFONT -a-b-c-d-e--16-150-75-75-C-80-JISX0201.1976-0\n"
                          "CHARSET_REGISTRY \"JISX0201.1976\"\nSTARTCHAR a\nENCODING 65\n"
                          "BITMAP\n00\n");
        QTest::newRow("no charset")
            << QByteArray("STARTFONT 2.1\nSTARTCHAR a\nENCODING 65\nENDCHAR\nENDFONT\n");
        QTest::newRow("bad code") << QByteArray(
            "STARTFONT 2.1\nFONT -a-b-c-d-e--16-150-75-75-C-80-JISX0201.1976-0\n"
            "CHARSET_REGISTRY \"JISX0201.1976\"\nSTARTCHAR a\nENCODING 6x5\n"
            "ENDCHAR\nENDFONT\n");
        QTest::newRow("no XLFD name")
            << QByteArray("STARTFONT 2.1\nFONT fixed\nCHARSET_REGISTRY \"JISX0201.1976\"\n"
                          "ENDFONT\n");
    }
    void recoderRejectsBrokenFonts() {
#ifndef TLM_RECODE_BDF_PROGRAM
        QSKIP("the recoder was not built");
#else
        QFETCH(QByteArray, bdf);
        const QString dir = QString::fromStdString(TempDir());
        const QString in = dir + "/broken.bdf", out = dir + "/broken-out.bdf";
        {
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bdf);
        }
        {
            QFile stale(out);
            QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
            stale.write("stale");
        }
        const TRun run = Run(TLM_RECODE_BDF_PROGRAM, {in, out, "Tallowmere Test"});
        QCOMPARE(run.Status, 1);
        QVERIFY(!run.Err.isEmpty());
        QVERIFY(!QFile::exists(out));
#endif
    }

  private:
    QStringList FamiliesBefore;
    QString FormFamily, ButtonFamily;
};

QTEST_MAIN(ScreenFontTest)
#include "test_screenfont.moc"
