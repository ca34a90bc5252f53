#include "desktop/FileDrop.h"

#include <filesystem>
#include <system_error>

std::optional<std::string> DroppedFile(const std::vector<TDraggedUrl>& urls) {
    if (urls.size() != 1)
        return std::nullopt;
    const TDraggedUrl& url = urls.front();
    if (!url.LocalFile || (!url.Host.empty() && url.Host != "localhost"))
        return std::nullopt;
    if (url.Path.empty() || url.Path.find('\0') != std::string::npos)
        return std::nullopt;
    // By the name's own bytes, whatever they spell; a link counts as what it leads to.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(url.Path), error))
        return std::nullopt;
    return url.Path;
}

void AcceptDroppedFiles(TForm& form, std::function<void(const std::string& path)> open) {
    AcceptDrops(form, [open = std::move(open)](const std::vector<TDraggedUrl>& urls) {
        std::function<void()> work;
        if (const std::optional<std::string> path = DroppedFile(urls))
            work = [open, file = *path] { open(file); };
        return work;
    });
}
