#!/usr/bin/python3
"""The home screen as a screen reader reads it, through AT-SPI itself.

Starts a private session bus, at-spi2-core's accessibility bus and registry on
it, an X server of its own and the program on a store with three expenses
(a burn of $61.05 per day), then reads the program's tree as Orca does:
the burn figure must be there as text, and no control may lack a name.

    atspi_home.py PROGRAM
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = 60  # seconds for each wait: the bus, the display, the program, its tree
BURN = "$61.05"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    fail("no " + what + " within %d s" % DEADLINE)


def seed(home):
    expenses = [
        {"id": "e1", "name": "Rent", "amount": 1200, "category": "Rent", "currency": "USD",
         "created_date": "2026-01-01T10:00:00.000", "renewal_day": 1},
        {"id": "e2", "name": "Electricity", "amount": 400, "category": "Utilities", "currency": "USD",
         "created_date": "2026-01-01T10:00:00.000", "renewal_day": None},
        {"id": "e3", "name": "Internet", "amount": 231.5, "category": "Utilities", "currency": "USD",
         "created_date": "2026-01-01T10:00:00.000", "renewal_day": None},
    ]
    config = os.path.join(home, "config")
    os.makedirs(config, mode=0o700)
    with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"db_expenses": {"string": json.dumps(expenses)},
                   "lang": {"string": "en"}}, f)


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(sys.argv) == 2 else 2
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="tallowick-atspi-")
    started = []

    def start(args, **kw):
        p = subprocess.Popen(args, start_new_session=True, **kw)
        started.append(p)
        return p

    try:
        # The session bus: at-spi-bus-launcher registers org.a11y.Bus there.
        bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                    stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            fail("the session bus gave no address")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        launcher = start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        a11y_address = wait_for("accessibility bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, text=True).stdout.strip())
        registry = start(["/usr/libexec/at-spi2-registryd"],
                         env=dict(os.environ, AT_SPI_BUS_ADDRESS=a11y_address))
        del launcher, registry

        # An X server of its own, on the display it finds free.
        read_end, write_end = os.pipe()
        start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            display = displayfd.readline().strip()
        if not display:
            fail("Xvfb named no display")

        home = os.path.join(work, "home")
        seed(home)
        env = dict(os.environ, DISPLAY=":" + display, TALLOWICK_HOME=home,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        env.pop("QT_ACCESSIBILITY", None)
        app_process = start([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        import pyatspi  # after the bus variables are set: it connects on import

        def application():
            if app_process.poll() is not None:
                fail("the program ended: " + app_process.stderr.read().decode(errors="replace"))
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == app_process.pid:
                        return app
                except Exception:
                    continue
            return None

        app = wait_for("program on the accessibility bus", application)

        def nodes(root):
            found = []
            todo = [(root, 0)]
            while todo:
                node, depth = todo.pop()
                if node is None:
                    continue
                found.append((node, depth))
                for i in reversed(range(node.childCount)):
                    todo.append((node.getChildAtIndex(i), depth + 1))
            return found

        def read_tree():
            tree = nodes(app)
            names = [n.name for n, _ in tree]
            return tree if any(BURN in (name or "") for name in names) else None

        tree = wait_for("burn figure in the tree", read_tree)

        unnamed = []
        lines = []
        for node, depth in tree:
            states = node.getState()
            try:
                actions = node.queryAction().nActions
            except NotImplementedError:
                actions = 0
            role = node.getRoleName()
            name = node.name or ""
            control = states.contains(pyatspi.STATE_FOCUSABLE) or (
                actions > 0 and node.getRole() not in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL))
            # What is not shown is not presented (hidden parts of the page stay in the tree).
            shown = states.contains(pyatspi.STATE_VISIBLE)
            if control and shown and not name.strip():
                unnamed.append(role)
            lines.append("%s%s \"%s\"%s" % ("  " * depth, role, name[:100],
                                            " control" if control else ""))
        texts = [n.name for n, _ in tree
                 if n.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL, pyatspi.ROLE_HEADING)]
        print("\n".join(lines))
        print("AT-SPI home screen: %d nodes, %d text nodes, %d unnamed controls"
              % (len(tree), len(texts), len(unnamed)))
        if not any(BURN in t for t in texts):
            fail("the burn figure %s is no text node" % BURN)
        if unnamed:
            fail("unnamed controls: " + ", ".join(unnamed))
        return 0
    finally:
        for p in reversed(started):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in reversed(started):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
