from typing import Iterator, Union

def read(key: str, default: str = "") -> str:
    """The stored text of key (section "Tallygate" of the per-user store), or default."""

def write(key: str, value: str) -> None:
    """Stores the text and reloads the calling thread's settings from the store."""

def load() -> None:
    """Reloads the calling thread's saved and working settings from the store."""

class WorkingSettings:
    """The calling thread's working settings; other threads and the store are not touched.

    Keys: Channel (int); APISvrIP, APISvrPort, eid, client_id, client_secret,
    auth_token, netid, DBServerIP, AccountDB, SSHServerIP, PostAndReturn,
    PostDesc (str); isencrypt, async, Encode, NoValNoField, ForGetEg (bool).
    """
    def __getitem__(self, name: str) -> Union[str, bool, int]: ...
    def __setitem__(self, name: str, value: Union[str, bool, int]) -> None: ...
    def __contains__(self, name: str) -> bool: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def keys(self) -> list[str]: ...

working: WorkingSettings
