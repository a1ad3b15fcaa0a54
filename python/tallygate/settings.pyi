"""The settings without a screen: the per-user store (section "Tallygate") and the calling thread's working settings.

Values are given as str, int, float or bool and checked as the library checks them:
an unknown key or a value the setting cannot take raises SettingsError and nothing is changed.
"""
from typing import Iterator, Mapping, Union

SettingValue = Union[str, int, float, bool]

class SettingInfo:
    """What the library knows of one setting: its name, what it takes, its default, where it lives."""
    @property
    def name(self) -> str: ...
    @property
    def takes(self) -> str: ...
    @property
    def default(self) -> str: ...
    @property
    def saved(self) -> bool: ...
    @property
    def working(self) -> bool: ...
    @property
    def secret(self) -> bool: ...

def known() -> list[SettingInfo]:
    """Every setting, the saved ones first in the store's order."""

def check(key: str, value: SettingValue) -> str:
    """The value in the store's own form; raises SettingsError naming what the key takes."""

def read(key: str) -> str:
    """The stored text of a saved setting, or its default when the store has none."""

def read_all() -> dict[str, str]:
    """Every saved setting with its stored (or default) text."""

def write(key: str, value: SettingValue) -> None:
    """Checks and stores one saved setting, then reloads the calling thread's settings from the store."""

def update(values: Mapping[str, SettingValue]) -> None:
    """Checks every pair, then stores them all in one transaction: nothing is stored when any is invalid."""

def load() -> None:
    """Reloads the calling thread's saved and working settings from the store."""

class WorkingSettings:
    """The calling thread's working settings; other threads and the store are not touched.

    Keys: Channel, Retries (int); Timeout (float); isencrypt, async, Encode,
    FailFastOnHttpError, NoValNoField, ForGetEg (bool); APISvrIP, APISvrPort,
    eid, client_id, client_secret, auth_token, netid, DBServerIP, AccountDB,
    SSHServerIP, PostAndReturn, PostDesc (str). Reading a name it lacks
    raises KeyError; a value the setting cannot take raises SettingsError.
    """
    def __getitem__(self, name: str) -> Union[str, bool, int, float]: ...
    def __setitem__(self, name: str, value: SettingValue) -> None: ...
    def __contains__(self, name: object) -> bool: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def keys(self) -> list[str]: ...

working: WorkingSettings

class Product:
    """A product (server) of the wide-area channel, as the routing service lists it."""
    name: str
    serverUrl: str
    netid: str
    def __init__(self, name: str, serverUrl: str, netid: str) -> None: ...

def list_products() -> list[Product]:
    """The products the working settings' enterprise and developer account reach; raises a CallError subclass when the routing service cannot be asked."""

def choose_product(product: Union[Product, str] = "") -> None:
    """Points this thread's wide-area channel at a product: a Product, the one of that name, or the only one when the name is empty."""
