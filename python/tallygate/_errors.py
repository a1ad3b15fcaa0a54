"""The exceptions of the kit. A script tells "try again later"
(TransportError, TimeoutError) from "fix the input first" (PlatformError,
SettingsError) by class; the numbers behind a failure travel with it."""


class TallygateError(Exception):
    """Every error the kit raises; .kind, .code, .text and .http_status tell what happened."""

    kind = "error"
    code = None
    text = ""
    http_status = 0

    def __init__(self, text="", *, kind=None, code=None, http_status=0):
        super().__init__(text)
        self.text = text
        if kind is not None:
            self.kind = kind
        self.code = code
        self.http_status = http_status


class Error(TallygateError, RuntimeError):
    """A failure of a part the library relies on (store, HTTP layer, JSON, a record source)."""

    kind = "component"


class CallError(TallygateError):
    """A call that failed; str(error) is the platform's or the transport's text, line breaks as "\\n"."""

    kind = "none"


class TransportError(CallError):
    """No usable answer arrived: no connection, a reset, an answer cut short, or an HTTP status other than 200."""

    kind = "transport"


class TimeoutError(CallError):  # noqa: A001  (the kit's own, beside the built-in one)
    """No complete answer within the Timeout setting."""

    kind = "timeout"


class PlatformError(CallError):
    """The platform answered and refused; .code is its status as it wrote it ("code" or "Result")."""

    kind = "platform"


class SettingsError(CallError, Error):
    """A setting that is unknown or cannot take the value, or settings a call cannot work with; nothing was changed."""

    kind = "usage"


# Tracebacks and reprs name them where scripts find them.
for _error in (TallygateError, Error, CallError, TransportError, TimeoutError, PlatformError, SettingsError):
    _error.__module__ = "tallygate"
