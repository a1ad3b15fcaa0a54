import datetime
from typing import Any, Callable, Iterable, Iterator, Mapping, Optional, Union

from . import settings as settings

# A payload as the platform sends it: dicts (members in order), lists, str,
# int, float, bool and None.
JsonValue = Any
# A field value: text, numbers, Booleans, dates; None is Null.
FieldValue = Union[str, int, float, bool, datetime.datetime, datetime.date, bytes, None]

__version__: str

class TallygateError(Exception):
    """Every error the kit raises; .kind, .code, .text and .http_status tell what happened."""
    kind: str
    code: Optional[str]
    text: str
    http_status: int
    def __init__(self, text: str = "", *, kind: Optional[str] = None, code: Optional[str] = None,
                 http_status: int = 0) -> None: ...

class Error(TallygateError, RuntimeError):
    """A failure of a part the library relies on (store, HTTP layer, JSON, a record source)."""

class CallError(TallygateError):
    """A call that failed; str(error) is the platform's or the transport's text, line breaks as "\\n"."""

class TransportError(CallError):
    """No usable answer arrived: no connection, a reset, an answer cut short, or an HTTP status other than 200."""

class TimeoutError(CallError):
    """No complete answer within the Timeout setting."""

class PlatformError(CallError):
    """The platform answered and refused; .code is its status as it wrote it ("code" or "Result")."""

class SettingsError(CallError, Error):
    """A setting that is unknown or cannot take the value, or settings a call cannot work with; nothing was changed."""

class ChannelType(int):
    eSDK: ChannelType
    eLAN: ChannelType
    eWAN: ChannelType
    @property
    def value(self) -> int: ...

eSDK: ChannelType
eLAN: ChannelType
eWAN: ChannelType

class CRJField:
    Name: str
    Value: Optional[Union[str, int, float, bool, datetime.datetime]]
    def __init__(self) -> None: ...

class CRJFields:
    """One record: fields in order, names may repeat; positions count from 1."""
    def __init__(self) -> None: ...
    @property
    def Count(self) -> int: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[CRJField]: ...
    def Add(self, vName: str = "", vValue: FieldValue = ...) -> CRJField: ...
    def AddObj(self, vObj: CRJField) -> None: ...
    def Item(self, Index: int) -> Optional[CRJField]: ...
    def Remove(self, Index: int) -> None: ...
    def Clear(self) -> None: ...
    def Find(self, vName: str) -> int: ...
    def CopyItem(self, vTo: CRJField, vFrom: CRJField) -> None: ...
    def toJson(self) -> dict[str, JsonValue]: ...

class CRJRecordSet:
    """The rows of a custdata body; positions count from 1."""
    def __init__(self) -> None: ...
    @property
    def Count(self) -> int: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[CRJFields]: ...
    def Add(self, vFields: Optional[CRJFields] = None) -> CRJFields: ...
    def AddObj(self, vObj: CRJFields) -> None: ...
    def Item(self, Index: int) -> Optional[CRJFields]: ...
    def Remove(self, Index: int) -> None: ...
    def Clear(self) -> None: ...
    def LoadRs(self, rs: Iterable[Mapping[str, Any]]) -> None:
        """Appends one row per mapping (a dict, an sqlite3.Row), values as text.

        A record set holds at most 32,767 rows. A source with a length (a list)
        that would not fit raises Error before anything is appended; a cursor
        raises Error when the set is full, keeping the rows loaded before.
        """
    def toJson(self) -> list[JsonValue]: ...
    def toString(self) -> str: ...

class CRJData:
    DBServerIP: str
    Action: str
    Sql: str
    Recordset: Optional[CRJRecordSet]
    def __init__(self) -> None: ...
    def toJson(self) -> dict[str, JsonValue]: ...
    def toString(self) -> str: ...

class CRJ:
    ProductID: str
    AccountDB: str
    UserID: str
    PassWord: str
    CurrentPage: int
    ItemsOfPage: int
    Data: Optional[CRJData]
    def __init__(self) -> None: ...
    def toJson(self) -> dict[str, JsonValue]: ...
    def toString(self) -> str: ...

class CUrlParas:
    @property
    def eid(self) -> str: ...
    client_id: str
    client_secret: str
    auth_token: str
    netid: str
    Method: str
    Ver: str
    CustData: Optional[CRJ]
    isencrypt: bool
    def __init__(self) -> None: ...
    def GetParas(self, sCustData: str = "") -> str: ...

class CComm:
    def __init__(self) -> None: ...
    @staticmethod
    def DESDecrypt(sText: str) -> str: ...
    @staticmethod
    def DESEncrypt(sText: str) -> str: ...
    def PostData(self, sUrl: str, sData: str, bGet: bool = False) -> str:
        """The answer text; raises the CallError subclass of the failure."""

class CSync:
    """Calls to the platform with the calling thread's working settings.

    A CSync belongs to the thread that made it; calls release the GIL while
    they wait. A failed call raises the CallError subclass of its kind:
    TransportError, TimeoutError, PlatformError or SettingsError.
    """
    Encode: bool
    NoValNoField: bool
    ForGetEg: bool
    PostAndReturn: str
    PostDesc: str
    def __init__(self) -> None: ...
    @property
    def UrlParas(self) -> CUrlParas: ...
    @property
    def Channel(self) -> ChannelType: ...
    @property
    def RouterUrl(self) -> str: ...
    def SendCustData(self, sCustData: str = "") -> JsonValue:
        """Posts a custdata text (an empty one posts the default envelope); the platform's payload."""
    def SendData(self, sData: str = "", Tag: str = "") -> JsonValue:
        """Posts a ready query text as it is (an empty one posts the default query); the platform's payload."""
    def GetData(self, sSql: str, Tag: str = "") -> JsonValue:
        """Runs an SQL query against the working settings' account set; the rows as a list of dicts."""
    def GetAcctList(self) -> list[dict[str, JsonValue]]:
        """The account sets, each with "FAcctName" and "FDBName"."""
    def GetStartDateForSyncBill(self) -> Optional[datetime.datetime]:
        """The start date, or None when the answer carried none."""
    def ReplaceCustData(self, oCustData: dict[str, JsonValue]) -> None:
        """Adapts a custdata document (a dict) to the working settings, in place."""
    def ResetParas(self) -> None: ...
    def OnMsg(self, handler: Callable[[str, str], None]) -> int:
        """Calls handler(Tag, sMsg) when SendData or GetData with a non-empty Tag fails; returns the subscription."""
    def RemoveOnMsg(self, subscription: int) -> None:
        """Ends a subscription OnMsg returned; an unknown or ended one is ignored."""

def push(rows: Iterable[Any], action: str, *, batch: int = 5000,
         progress: Optional[Callable[[int, int, float], Optional[bool]]] = None) -> dict[str, Union[int, bool]]:
    """Pushes a DB-API cursor or an iterable of mappings in batches of at most `batch` rows (1 to 32767).
    progress(rows_done, batch_number, seconds) runs after each acknowledged batch; False stops there.
    A failed batch raises CallError saying how many rows were acknowledged before it."""
