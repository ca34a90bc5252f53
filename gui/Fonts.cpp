#include "gui/Fonts.h"

#include <QFontDatabase>
#include <map>

namespace {

QString FirstInstalled(std::initializer_list<const char*> families) {
    for (const char* family : families)
        if (QFontDatabase::hasFamily(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ResolveFamily(const std::string& name) {
    static std::map<std::string, QString> chosen;
    auto found = chosen.find(name);
    if (found != chosen.end())
        return found->second;
    std::string bare = !name.empty() && name[0] == '@' ? name.substr(1) : name;
    QString family = QString::fromStdString(bare);
    if (!QFontDatabase::hasFamily(family)) {
        bool proportional = bare.find("Ｐ") != std::string::npos;
        family = proportional ? FirstInstalled({"IPAPGothic", "IPAGothic", "Unifont"})
                              : FirstInstalled({"IPAGothic", "Unifont"});
    }
    chosen.emplace(name, family);
    return family;
}

} // namespace

QFont ResolveFont(const std::string& name, int pixelSize) {
    QFont font(ResolveFamily(name));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

int PointsToPixels(int points) {
    long long pixels = (static_cast<long long>(points) * 96 + 36) / 72;
    if (pixels < 1)
        return 1;
    return pixels > 512 ? 512 : static_cast<int>(pixels);
}
