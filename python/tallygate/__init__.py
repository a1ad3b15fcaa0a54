"""The Tallygate client kit from Python.

    import tallygate
    sync = tallygate.CSync()
    rows = sync.GetData("select FNumber, FName from t_user")   # list of dicts

Calls return the platform's payload as Python objects. A failed call raises
the subclass of tallygate.CallError its kind names: TransportError or
TimeoutError (try again later), PlatformError (the platform refused, with
its code) or SettingsError (fix the settings first); failures of the parts
underneath raise tallygate.Error. All of them are tallygate.TallygateError.
Settings come from the per-user store (tallygate.settings), per thread, as
in C++.
"""
import sys

from ._errors import (
    CallError,
    Error,
    PlatformError,
    SettingsError,
    TallygateError,
    TimeoutError,
    TransportError,
)
from ._tallygate import (
    __version__,
    CComm,
    ChannelType,
    CRJ,
    CRJData,
    CRJField,
    CRJFields,
    CRJRecordSet,
    CSync,
    CUrlParas,
    eLAN,
    eSDK,
    eWAN,
    push,
    settings,
)

# "import tallygate.settings" finds the submodule the extension carries.
sys.modules[__name__ + ".settings"] = settings

__all__ = [
    "CallError", "CComm", "ChannelType", "CRJ", "CRJData", "CRJField", "CRJFields", "CRJRecordSet",
    "CSync", "CUrlParas", "Error", "eLAN", "eSDK", "eWAN", "PlatformError", "push", "settings", "SettingsError",
    "TallygateError", "TimeoutError", "TransportError",
]
