#include "gui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The thread that reads the font configuration ahead; whoever looks up a font first
// waits for it. It is joined before the process ends, whoever ends it.
struct TConfigurationReader {
    std::mutex Lock;
    std::thread Thread;
    bool Started = false;
    ~TConfigurationReader() { Await(); }
    void Await() {
        const std::lock_guard<std::mutex> lock(Lock);
        if (Thread.joinable())
            Thread.join();
    }
};

TConfigurationReader& ConfigurationReader() {
    static TConfigurationReader reader;
    return reader;
}

QString FirstInstalled(std::initializer_list<const char*> families) {
    for (const char* family : families)
        if (QFontDatabase::hasFamily(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

std::string Bare(const std::string& name) {
    return !name.empty() && name[0] == '@' ? name.substr(1) : name;
}

bool Proportional(const std::string& bare) { return bare.find("Ｐ") != std::string::npos; }

QString ResolveFamily(const std::string& name) {
    AwaitFontConfiguration();
    static std::map<std::string, QString> chosen;
    auto found = chosen.find(name);
    if (found != chosen.end())
        return found->second;
    std::string bare = Bare(name);
    QString family = QString::fromStdString(bare);
    if (!QFontDatabase::hasFamily(family)) {
        family = Proportional(bare) ? FirstInstalled({"IPAPGothic", "IPAGothic", "Unifont"})
                                    : FirstInstalled({"IPAGothic", "Unifont"});
    }
    chosen.emplace(name, family);
    return family;
}

// The family alone: a character it lacks is not drawn from another font in its place.
QFont Alone(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// ---- the screen font ---------------------------------------------------------------

// The converted Shinonome faces. Both originals call their family "Gothic"; the build
// gives each a name of its own, so neither can stand for the other or for a font of the
// system, and a file under another name is not taken.
struct TScreenFace {
    const char* File;
    const char* Family;
    char32_t Probe; // a character the face holds
    int Width;      // its advance, the cell width
};
constexpr TScreenFace HalfFace{"tallowmere-shinonome-8x16.otb", "Tallowmere Shinonome 8x16", U'A',
                               8};
constexpr TScreenFace FullFace{"tallowmere-shinonome-16x16.otb", "Tallowmere Shinonome 16x16",
                               U'\u3042', 16};
// The bitmaps' one size: drawn at any other they would be scaled.
constexpr int ScreenPixels = 16;
// Far more than either file; a larger one is not a font of ours.
constexpr qint64 MaxFontFileBytes = 16 << 20;

// True when the registered family draws on the cell grid: a bitmap 16 pixels high whose
// probe character is exactly one cell wide.
bool FitsTheGrid(const QString& family, const TScreenFace& face) {
    const QFont font = Alone(family, ScreenPixels);
    const QFontMetrics metrics(font);
    const QString probe = QString::fromUcs4(&face.Probe, 1);
    return QFontInfo(font).family() == family && metrics.inFontUcs4(face.Probe) &&
           metrics.height() == ScreenPixels && metrics.ascent() > 0 &&
           metrics.ascent() <= ScreenPixels && metrics.horizontalAdvance(probe) == face.Width;
}

// The family the file registers, or empty when it is no usable face. Each file is read
// once, whole: the font stays in memory, whatever later happens to the file.
QString Register(const QString& path, const TScreenFace& face) {
    static std::map<QString, QString> registered; // by canonical path
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    auto found = registered.find(canonical);
    if (found != registered.end())
        return found->second;
    const QString wanted = QString::fromUtf8(face.Family);
    QString family;
    QFile file(canonical);
    if (file.size() <= MaxFontFileBytes && file.open(QIODevice::ReadOnly)) {
        const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
        if (id >= 0) {
            // The check runs on the family as a font is picked: should another font of
            // that name stand in for this one, it must fit the grid too.
            if (QFontDatabase::applicationFontFamilies(id) == QStringList{wanted} &&
                FitsTheGrid(wanted, face)) {
                family = wanted;
            } else {
                QFontDatabase::removeApplicationFont(id);
            }
        }
    }
    registered.emplace(canonical, family);
    return family;
}

std::optional<std::vector<std::string>>& FolderOverride() {
    static std::optional<std::vector<std::string>> folders;
    return folders;
}

// The face from the first folder that holds a usable file of it.
std::optional<QFont> LoadScreenFace(const TScreenFace& face,
                                    const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const QString path = QFile::decodeName(folder.c_str()) + "/" + face.File;
        if (!QFileInfo(path).isFile())
            continue;
        const QString family = Register(path, face);
        if (!family.isEmpty())
            return Alone(family, ScreenPixels);
    }
    return std::nullopt;
}

struct TScreenFont {
    std::optional<QFont> Half, Full;
};

const TScreenFont& ScreenFont() {
    static std::map<std::vector<std::string>, TScreenFont> loaded;
    const std::vector<std::string> folders = ScreenFontFolders();
    auto found = loaded.find(folders);
    if (found == loaded.end())
        found = loaded
                    .emplace(folders, TScreenFont{LoadScreenFace(HalfFace, folders),
                                                  LoadScreenFace(FullFace, folders)})
                    .first;
    return found->second;
}

} // namespace

QFont ResolveFont(const std::string& name, int pixelSize) {
    QFont font(ResolveFamily(name));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

TTextFonts ResolveTextFonts(const std::string& name, int pixelSize) {
    AwaitFontConfiguration();
    const int pixels = pixelSize > 0 ? pixelSize : 1;
    TTextFonts fonts;
    fonts.Other = ResolveFont(name, pixels);
    const std::string bare = Bare(name);
    if (QFontDatabase::hasFamily(QString::fromStdString(bare)) || Proportional(bare)) {
        fonts.Half = fonts.Full = {Alone(fonts.Other.family(), pixels)};
        return fonts;
    }
    for (const char* family : {"IPAGothic", "Unifont"})
        if (QFontDatabase::hasFamily(QString::fromUtf8(family)))
            fonts.Half.push_back(Alone(QString::fromUtf8(family), pixels));
    fonts.Full = fonts.Half;
    if (pixels == ScreenPixels) {
        const TScreenFont& screen = ScreenFont();
        if (screen.Half)
            fonts.Half.insert(fonts.Half.begin(), *screen.Half);
        if (screen.Full)
            fonts.Full.insert(fonts.Full.begin(), *screen.Full);
    }
    return fonts;
}

std::vector<std::string> ScreenFontFolders() {
    if (FolderOverride())
        return *FolderOverride();
    std::vector<QString> folders;
    const QString program = QCoreApplication::applicationDirPath();
    if (!program.isEmpty())
        folders.push_back(program + "/fonts");
#if defined(TLM_BUILD_DIR) && defined(TLM_SCREEN_FONT_BUILD_DIR)
    // The tests and tools of a build tree sit in folders of their own.
    const QString build = QFileInfo(QStringLiteral(TLM_BUILD_DIR)).canonicalFilePath();
    if (!build.isEmpty() && !program.isEmpty() &&
        (program == build || program.startsWith(build + "/")))
        folders.push_back(QStringLiteral(TLM_SCREEN_FONT_BUILD_DIR));
#endif
#ifdef TLM_SCREEN_FONT_FROM_BIN
    if (!program.isEmpty())
        folders.push_back(
            QDir::cleanPath(program + "/" + QStringLiteral(TLM_SCREEN_FONT_FROM_BIN)));
#endif
#ifdef TLM_SCREEN_FONT_PREFIX_DIR
    folders.push_back(QStringLiteral(TLM_SCREEN_FONT_PREFIX_DIR));
#endif
    std::vector<std::string> out;
    for (const QString& folder : folders) {
        std::string path = QFile::encodeName(folder).toStdString();
        if (std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(std::move(path));
    }
    return out;
}

void SetScreenFontFolders(std::optional<std::vector<std::string>> folders) {
    FolderOverride() = std::move(folders);
}

void ReadFontConfigurationAhead() {
    TConfigurationReader& reader = ConfigurationReader();
    const std::lock_guard<std::mutex> lock(reader.Lock);
    if (reader.Started)
        return;
    reader.Started = true;
    // FcInit is safe beside Qt's own: should Qt need a font before this ends, each reads
    // the configuration and one of the two is kept.
    reader.Thread = std::thread([] { FcInit(); });
}

void AwaitFontConfiguration() { ConfigurationReader().Await(); }

int PointsToPixels(int points) {
    long long pixels = (static_cast<long long>(points) * 96 + 36) / 72;
    if (pixels < 1)
        return 1;
    return pixels > 512 ? 512 : static_cast<int>(pixels);
}
