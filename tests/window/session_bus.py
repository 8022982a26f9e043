"""A session bus of the test's own, and small stand-ins for desktop services
on it, served by this process.

The bus is a real dbus-daemon listening on a socket file: an abstract
socket would not be reachable from inside the test's network namespace.
Services run on a GLib main loop in a thread of their own and record every
call they get.

The bus's folder is also the runtime folder of the services it starts by
itself. The accessibility bus launcher keeps its socket at a fixed place,
$XDG_RUNTIME_DIR/at-spi/bus_$DISPLAY: one started in the session's runtime
folder takes the session's accessibility bus socket over and removes it when
this bus ends, leaving the session's launcher naming a socket that is gone.
"""

import os
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

from gi.repository import Gio, GLib  # python3-gi

import harness
from common.processes import descendants, running


class DBusError(Exception):
    """Raised by a served method: the caller gets the D-Bus error `name`."""

    def __init__(self, name, message=""):
        super().__init__(message or name)
        self.name = name


class SessionBus:
    """dbus-daemon on a socket file in a folder of its own; `address` is
    what DBUS_SESSION_BUS_ADDRESS must say."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="session-bus-"))
        self.address = f"unix:path={self.folder / 'bus'}"
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
            env=dict(os.environ, XDG_RUNTIME_DIR=str(self.folder)),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        harness.wait_for("the session bus's socket", lambda: (self.folder / "bus").exists())
        self.loop = GLib.MainLoop()
        self._thread = threading.Thread(target=self.loop.run, daemon=True)
        self._thread.start()
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def serve(self, name, path, interface_xml, methods):
        """Owns `name` and answers the methods of the interface at `path`:
        `methods` maps a method's name to a function of its arguments that
        returns the reply's GVariant (or None), or raises DBusError. It runs
        on the bus's own thread. Returns the list of calls,
        (method, arguments), which grows as they come."""
        calls = []
        changed = threading.Condition()
        info = Gio.DBusNodeInfo.new_for_xml(interface_xml).interfaces[0]

        def on_call(connection, sender, object_path, interface, method, parameters, invocation):
            arguments = parameters.unpack()
            with changed:
                calls.append((method, arguments))
                changed.notify_all()
            try:
                reply = methods[method](*arguments) if method in methods else None
            except DBusError as error:
                invocation.return_dbus_error(error.name, str(error))
                return
            invocation.return_value(reply)

        self.connection.register_object(path, info, on_call, None, None)
        reply = self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "RequestName", GLib.Variant("(su)", (name, 4)), None,
                                          Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            harness.fail(f"could not own {name} on the test's bus")
        return calls

    def emit(self, path, interface, signal, variant):
        self.connection.emit_signal(None, path, interface, signal, variant)
        self.connection.flush_sync(None)

    def _started_services(self):
        """The processes that the bus started by itself (the owners of the
        names that neither the bus nor this process owns) and theirs, such
        as the accessibility bus launcher's own dbus-daemon."""
        def call(method, args=None):
            return self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             method, args, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        owners = {call("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))
                  for name in call("ListNames") if not name.startswith(":") and name != "org.freedesktop.DBus"}
        return [pid for owner in owners - {os.getpid()} for pid in [owner] + descendants(owner)]

    def stop(self):
        """Ends the bus, and waits for the services it started to end with it
        before their runtime folder goes."""
        services = self._started_services()
        self.connection.close_sync(None)
        self.loop.quit()
        self.process.kill()
        self.process.wait(timeout=harness.WAIT)
        harness.wait_for("the services of the test's bus to end", lambda: not any(map(running, services)))
        shutil.rmtree(self.folder)


FILE_MANAGER_XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def serve_file_manager(bus):
    """A file manager that only records what it is asked to show."""
    return bus.serve("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", FILE_MANAGER_XML, {})


NOTIFICATIONS_XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""

NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"


class NotificationDaemon:
    """A notification service that shows nothing: it records each Notify and
    can have the user click a notification."""

    def __init__(self, bus):
        self.bus = bus
        self._shown = []
        self._lock = threading.Lock()
        self.calls = bus.serve("org.freedesktop.Notifications", NOTIFICATIONS_PATH, NOTIFICATIONS_XML, {
            "Notify": self._notify,
            "GetCapabilities": lambda: GLib.Variant("(as)", (["actions", "body", "icon-static"],)),
            "GetServerInformation": lambda: GLib.Variant("(ssss)", ("fake", "test", "1.0", "1.2")),
        })

    def _notify(self, app_name, replaces, icon, summary, body, actions, hints, timeout):
        with self._lock:
            notification_id = replaces or len(self._shown) + 1
            self._shown.append({"id": notification_id, "app_name": app_name, "icon": icon, "summary": summary,
                                "body": body, "actions": actions, "hints": hints})
        return GLib.Variant("(u)", (notification_id,))

    def shown(self):
        """Each Notify's fields, with the id it was given."""
        with self._lock:
            return list(self._shown)

    def click(self, notification_id, action="default"):
        self.bus.emit(NOTIFICATIONS_PATH, "org.freedesktop.Notifications", "ActionInvoked",
                      GLib.Variant("(us)", (notification_id, action)))
        self.bus.emit(NOTIFICATIONS_PATH, "org.freedesktop.Notifications", "NotificationClosed",
                      GLib.Variant("(uu)", (notification_id, 2)))
