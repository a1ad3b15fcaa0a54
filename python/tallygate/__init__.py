"""The Tallygate client kit from Python.

    import tallygate
    sync = tallygate.CSync()
    rows = sync.GetData("select FNumber, FName from t_user")   # list of dicts

Calls return the platform's payload as Python objects and raise
tallygate.CallError with the platform's or the transport's text when they
fail; failures of the parts underneath raise tallygate.Error. Settings come
from the per-user store (tallygate.settings), per thread, as in C++.
"""
import sys

from ._tallygate import (
    CallError,
    CComm,
    ChannelType,
    CRJ,
    CRJData,
    CRJField,
    CRJFields,
    CRJRecordSet,
    CSync,
    CUrlParas,
    Error,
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
    "CSync", "CUrlParas", "Error", "eLAN", "eSDK", "eWAN", "push", "settings",
]
