/*
 * Cuts a path at its last slash; the extension test looks only past it, so folder names never
 * count.
 */
#include "base/Paths.h"

#include <strings.h>

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const std::string& path, const std::string& extension) {
    const std::string base = BaseOf(path);
    // The size test comes first, as it keeps the pointer below from starting before base.
    return base.size() > extension.size() &&
           ::strcasecmp(base.c_str() + base.size() - extension.size(), extension.c_str()) == 0;
}
