#!/usr/bin/python3
"""Reads the running viewer over AT-SPI, as a screen reader does, and checks what it reads.

    screenreader.py CHECK PID SNAP DEMO

CHECK is one of the checks below; PID the viewer's process, started on DEMO; SNAP the
snapshot tool, whose --text gives the copy-as-text rows the panes must read as. Each wait
polls with a deadline. Prints what differs and exits 1 on a failure, 0 when all held.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

# As long as the C++ tests wait for a condition.
PATIENCE_S = 30.0

# The panes by their accessible names: their screen rows and columns, from 1.
PANES = {
    "マップ": (range(2, 22), 2, 41),
    "サイド": (range(1, 22), 44, 80),
    "メッセージ": (range(23, 25), 1, 79),
}
TIME_LABEL = "時間"
BUTTONS = ["進む", "次の時間へ", "自動再生", "最初から"]
GLYPHS = "▼〓■▲▶‖◀"
# The steps read: every one from the opening screen to the end of the first fight,
# messages of one and two rows, double-width text, the time changing and staying.
LAST_STEP = 15


class Failure(Exception):
    pass


def wait_for(condition, what):
    """Runs the main loop (events arrive through it) until condition() gives a true value."""
    context = GLib.MainContext.default()
    # Wakes the loop to ask again while no event comes.
    wake = GLib.timeout_add(20, lambda: True)
    try:
        deadline = time.monotonic() + PATIENCE_S
        while True:
            while context.iteration(False):
                pass
            try:
                result = condition()
            except GLib.Error:
                result = None  # the object went while it was read: ask again
            if result:
                return result
            if time.monotonic() > deadline:
                raise Failure("gave up waiting for " + what)
            context.iteration(True)
    finally:
        GLib.source_remove(wake)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)

    def found():
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    return wait_for(found, "the viewer (process %d) on the accessibility bus" % pid)


def named(app, role, name):
    """The one descendant of the role and name, once the window shows it."""
    return wait_for(
        lambda: pyatspi.findDescendant(app, lambda a: a.getRole() == role and a.name == name),
        "a control named %r" % name,
    )


def width(character):
    """Columns a character takes on the screen: Shift-JIS's single bytes take one."""
    code = ord(character)
    return 1 if code < 0x80 or 0xFF61 <= code <= 0xFF9F else 2


def cut(line, first, last):
    """The columns first to last of a copied line, its blanks at the end dropped."""
    out, column = "", 1
    for character in line:
        if column > last:
            break
        if column >= first:
            out += character
        column += width(character)
    return out.rstrip(" ")


def copied(snap, demo, step):
    """The screen's 25 lines as copy-as-text gives them at the step."""
    # The tool puts its file in place whole, as a new file: read by name.
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "screen.txt")
        subprocess.run(
            [snap, "--text", path, "open=" + demo] + ["step"] * step,
            check=True,
            stdout=subprocess.DEVNULL,
        )
        with open(path, encoding="utf-8") as text:
            lines = text.read().split("\n")
    return lines + [""] * (25 - len(lines))


def expected(lines):
    """What each pane and the time label read as, by accessible name."""
    texts = {
        name: "\n".join(cut(lines[row - 1], first, last) for row in rows)
        for name, (rows, first, last) in PANES.items()
    }
    texts[TIME_LABEL] = TIME_LABEL + " " + lines[21].strip(" ")
    return texts


class Viewer:
    def __init__(self, pid):
        self.app = application(pid)
        self.panes = {name: named(self.app, pyatspi.ROLE_LABEL, name) for name in PANES}
        self.buttons = {name: named(self.app, pyatspi.ROLE_PUSH_BUTTON, name) for name in BUTTONS}
        self.time = wait_for(
            lambda: pyatspi.findDescendant(
                self.app,
                lambda a: a.getRole() == pyatspi.ROLE_LABEL
                and a.name.startswith(TIME_LABEL + " "),
            ),
            "the time label",
        )

    def read(self):
        texts = {}
        for name, pane in self.panes.items():
            text = pane.queryText()
            texts[name] = text.getText(0, text.characterCount)
        texts[TIME_LABEL] = self.time.name
        return texts

    def press(self, name):
        """Presses a button through its action interface, as a screen reader does."""
        action = self.buttons[name].queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        if "Press" not in names:
            raise Failure("%s has no Press action: %s" % (name, names))
        action.doAction(names.index("Press"))

    def reach(self, want, step):
        """Waits until every pane and the time label read as wanted."""
        try:
            wait_for(lambda: self.read() == want, "step %d's texts" % step)
        except Failure:
            got = self.read()
            for name in want:
                if got[name] != want[name]:
                    print("step %d, %s: read %r, copied %r" % (step, name, got[name], want[name]))
            raise


def check_panes(viewer, snap, demo):
    """Each pane reads as copy-as-text gives its rows, step after step of Step's presses."""
    before = None
    for step in range(LAST_STEP + 1):
        want = expected(copied(snap, demo, step))
        # A step that read as the one before could not tell that its press had landed, and
        # a second press while the first is still on its way is lost.
        if want == before:
            raise Failure("steps %d and %d read alike: read other steps" % (step - 1, step))
        if step > 0:
            viewer.press("進む")
        viewer.reach(want, step)
        before = want


def check_names(viewer, snap, demo):
    """Every control is named and described in Japanese; the buttons by what they do."""
    def japanese(text):
        return any(ord(c) >= 0x3000 for c in text)

    controls = pyatspi.findAllDescendants(
        viewer.app, lambda a: a.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL)
    )
    buttons = [a.name for a in controls if a.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    if buttons != BUTTONS:
        raise Failure("the buttons read as %r, not %r" % (buttons, BUTTONS))
    for control in controls:
        name, description = control.name, control.description
        if not japanese(name) or not japanese(description):
            raise Failure("%s %r (%r): not named and described in Japanese"
                          % (control.getRoleName(), name, description))
        if any(glyph in name for glyph in GLYPHS):
            raise Failure("%r names a glyph, not what the button does" % name)


def check_changes(viewer, snap, demo):
    """The message pane tells its new text, and the time label its new name, as they change."""
    events = []

    # What was told, and by whom: a text change carries its text, a name change comes
    # from the object named.
    def heard(event):
        data = event.any_data if event.type.startswith("object:text-changed") else None
        events.append((event.type, event.source.name, data))

    pyatspi.Registry.registerEventListener(
        heard, "object:text-changed", "object:property-change:accessible-name"
    )
    try:
        before = expected(copied(snap, demo, 0))
        viewer.reach(before, 0)
        # Step 1 replaces the message; the time stays.
        after = expected(copied(snap, demo, 1))
        viewer.press("進む")
        viewer.reach(after, 1)
        removed = ("object:text-changed:delete", "メッセージ", before["メッセージ"])
        inserted = ("object:text-changed:insert", "メッセージ", after["メッセージ"])
        wait_for(lambda: inserted in events, "the message pane's new text told")
        if removed not in events or events.index(removed) > events.index(inserted):
            raise Failure("the old message was not told gone before the new one: %r" % events)
        # Step 3 changes the time.
        for step in (2, 3):
            viewer.press("進む")
            viewer.reach(expected(copied(snap, demo, step)), step)
        name = expected(copied(snap, demo, 3))[TIME_LABEL]
        wait_for(
            lambda: ("object:property-change:accessible-name", name, None) in events,
            "the time label's new name %r told" % name,
        )
    except Failure:
        print("events heard: %r" % events)
        raise
    finally:
        pyatspi.Registry.deregisterEventListener(
            heard, "object:text-changed", "object:property-change:accessible-name"
        )


CHECKS = {"panes": check_panes, "names": check_names, "changes": check_changes}


def main(arguments):
    if len(arguments) != 4 or arguments[0] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    check, pid, snap, demo = arguments
    try:
        CHECKS[check](Viewer(int(pid)), snap, demo)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    print("ok: %s" % check)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
