// A window as a drop target: what is dragged over it, as the rooms above read it, and
// their answer to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TForm;

// An address that what is dragged names.
struct TDraggedUrl {
    bool LocalFile = false; // a file: address
    std::string Host;
    std::string Path; // percent-decoded: a file name's own bytes, which need not be text
};

// Asked at each enter, move and drop of a drag with the addresses it names (none for
// text alone): what a drop of it does, or nothing to refuse it, so that the cursor shows
// it cannot be dropped.
using TDropHandler = std::function<std::function<void()>(const std::vector<TDraggedUrl>& urls)>;

// Makes the form's window a drop target (drags over its children end up there). What it
// takes it takes as a copy, or as a link where only that is offered, never as a move: a
// source that honoured a move would delete what it sent; a drag that offers neither is
// refused. The handler and what it gives run through RunGuarded (an error in the handler
// refuses the drag).
void AcceptDrops(TForm& form, TDropHandler handler);
