# SPDX-License-Identifier: MIT
"""An XDG activation token from a Wayland compositor, as a launcher asks for one
before it starts a program (xdg-activation-v1's get_activation_token, then
commit; the token comes in the done event). libwayland-client through ctypes:
the protocol's two interfaces are described here as wayland-scanner would."""
import ctypes


class MESSAGE(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]


class INTERFACE(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("version", ctypes.c_int),
        ("method_count", ctypes.c_int),
        ("methods", ctypes.POINTER(MESSAGE)),
        ("event_count", ctypes.c_int),
        ("events", ctypes.POINTER(MESSAGE)),
    ]


def interface(name, methods, events):
    """A wl_interface of version 1; types are not needed to marshal these messages."""
    methodArray = (MESSAGE * len(methods))(*[MESSAGE(n.encode(), s.encode(), None) for n, s in methods])
    eventArray = (MESSAGE * max(len(events), 1))(*[MESSAGE(n.encode(), s.encode(), None) for n, s in events])
    return INTERFACE(name.encode(), 1, len(methods), methodArray, len(events), eventArray), (methodArray, eventArray)


TOKEN, _tokenMessages = interface(
    "xdg_activation_token_v1",
    [("set_serial", "uo"), ("set_app_id", "s"), ("set_surface", "o"), ("commit", ""), ("destroy", "")],
    [("done", "s")],
)
ACTIVATION, _activationMessages = interface(
    "xdg_activation_v1", [("destroy", ""), ("get_activation_token", "n"), ("activate", "so")], []
)
GLOBAL = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32)
GLOBAL_REMOVE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
DONE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)
WL_DISPLAY_GET_REGISTRY, WL_REGISTRY_BIND = 1, 0
GET_ACTIVATION_TOKEN, COMMIT = 1, 3


class Launcher:
    """A Wayland client that asks for tokens, as a launcher does; a compositor
    may drop a client's tokens when it disconnects, so it stays connected until closed."""

    def __init__(self, socketPath):
        self.wayland = wayland = ctypes.CDLL("libwayland-client.so.0")
        wayland.wl_display_connect.restype = ctypes.c_void_p
        wayland.wl_display_connect.argtypes = [ctypes.c_char_p]
        wayland.wl_proxy_marshal_flags.restype = ctypes.c_void_p
        self.display = ctypes.c_void_p(wayland.wl_display_connect(socketPath.encode()))
        if not self.display:
            raise AssertionError("no Wayland compositor at " + socketPath)
        registryInterface = ctypes.c_void_p.in_dll(wayland, "wl_registry_interface")
        registry = ctypes.c_void_p(
            self.marshal(self.display, WL_DISPLAY_GET_REGISTRY, ctypes.byref(registryInterface), None)
        )
        found = {}
        self.callbacks = [
            GLOBAL(lambda data, proxy, name, kind, version: found.setdefault(kind, name)),
            GLOBAL_REMOVE(lambda *args: None),
        ]
        listener = (ctypes.c_void_p * 2)(*[ctypes.cast(c, ctypes.c_void_p) for c in self.callbacks])
        wayland.wl_proxy_add_listener(registry, listener, None)
        wayland.wl_display_roundtrip(self.display)
        if b"xdg_activation_v1" not in found:
            raise AssertionError("the compositor offers no xdg_activation_v1")
        name = ctypes.c_uint32(found[b"xdg_activation_v1"])
        self.activation = ctypes.c_void_p(
            self.marshal(
                registry, WL_REGISTRY_BIND, ctypes.byref(ACTIVATION), name, ACTIVATION.name, ctypes.c_uint32(1), None
            )
        )
        self.listeners = []

    def marshal(self, proxy, opcode, interface, *arguments):
        """A request, with version 1 and no flags; None where a new object's id goes."""
        return self.wayland.wl_proxy_marshal_flags(
            proxy, opcode, interface, ctypes.c_uint32(1), ctypes.c_uint32(0), *arguments
        )

    def token(self):
        """A new token, as text."""
        given = []
        pending = ctypes.c_void_p(self.marshal(self.activation, GET_ACTIVATION_TOKEN, ctypes.byref(TOKEN), None))
        done = DONE(lambda data, proxy, text: given.append(text.decode()))
        listener = (ctypes.c_void_p * 1)(ctypes.cast(done, ctypes.c_void_p))
        self.listeners.append((done, listener))
        self.wayland.wl_proxy_add_listener(pending, listener, None)
        self.marshal(pending, COMMIT, None)
        while not given:
            if self.wayland.wl_display_dispatch(self.display) < 0:
                raise AssertionError("the compositor hung up before it gave a token")
        return given[0]

    def close(self):
        self.wayland.wl_display_disconnect(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
