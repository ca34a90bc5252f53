#include "support/SnapRun.h"

#include "tools/snap/SnapDriver.h"

#include <QtGlobal>
#include <optional>

int Snap(const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<TSnapOptions> options = ParseSnapArguments(arguments, error);
    if (!options) {
        qWarning("bad arguments: %s", error.c_str());
        return 2;
    }
    return RunSnapSession(*options);
}
