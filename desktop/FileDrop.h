// Files dropped on a window: one local file is taken, anything else is refused while it
// is dragged, so the cursor shows that it cannot be dropped.
#pragma once

#include "gui/DropTarget.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TForm;

// The one local file the addresses name, as bytes: nothing when they name several, none,
// a folder, something other than a plain file, or anything not on this machine.
std::optional<std::string> DroppedFile(const std::vector<TDraggedUrl>& urls);

// Makes the form's window take drops (drags over its children end up there) of one local
// file, handed to open as bytes through RunGuarded; anything else it refuses while it is
// dragged.
void AcceptDroppedFiles(TForm& form, std::function<void(const std::string& path)> open);
