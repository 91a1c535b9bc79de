#!/usr/bin/env python3
"""Drives the SDK's main road through its C interface only, from Python (ctypes).

Usage: capi_test.py LIBVORNIKSHAREDSDK.so VORNIK-SANDBOX

Starts the sandbox API (a local HTTPS stand-in of the authentication API), then: configuration,
dispatchers, a networking client subclassed through callbacks, the bootstrap settings, a
DFP-protected request, an API error that comes back as VornikError and is read back with
asVornikError, one session refresh, and finally a leak check on the count of live handles. Then
the assembly road: toInternal from a configuration, a migration run, the legacy token reader, and a
telemetry id from the sandbox's reference telemetry service through the telemetry library's own C
interface.
"""
import ctypes as C
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

LIBRARY, SANDBOX = sys.argv[1], sys.argv[2]
# The SDK's files (keychain, user defaults) go to a private application container.
DATA_HOME = tempfile.mkdtemp(prefix="vornik-capi-data-")
os.environ["XDG_DATA_HOME"] = DATA_HOME
# No display: a browser sign-in answers at once that there is no browser, instead of opening one.
os.environ.pop("DISPLAY", None)
os.environ.pop("WAYLAND_DISPLAY", None)
lib = C.CDLL(LIBRARY)
libc = C.CDLL(None)
libc.malloc.restype = C.c_void_p
libc.malloc.argtypes = [C.c_size_t]

P = C.c_void_p
ERR = C.POINTER(C.c_void_p)


def fn(name, restype, *argtypes):
    f = getattr(lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


# Core
Retain = fn("VornikRetain", P, P)
Release = fn("VornikRelease", None, P)
ClassName = fn("VornikObject_className", C.c_char_p, P)
Free = fn("VornikFree", None, P)
LiveCount = fn("VornikLiveObjectCount", C.c_int64)
ErrorDomain = fn("VornikError_domain", C.c_char_p, P)
ErrorCode = fn("VornikError_code", C.c_int64, P)
ErrorUserInfoText = fn("VornikError_userInfoText", P, P, C.c_char_p)
AsVornikError = fn("VSSDKError_asVornikError", P, P)
ExceptionMessage = fn("VornikException_message", P, P)
FinishText = fn("VSSDKHostCompletion_finishWithText", C.c_bool, P, C.c_char_p)
FinishInstant = fn("VSSDKHostCompletion_finishWithInstant", C.c_bool, P, C.c_int64)
FinishObject = fn("VSSDKHostCompletion_finishWithObject", C.c_bool, P, P)
FinishException = fn("VSSDKHostCompletion_finishWithException", C.c_bool, P, P)
Finish = fn("VSSDKHostCompletion_finish", C.c_bool, P)
# Data
EndpointOptions = fn("VSSDKEndpointOptions_initWithTestDomain_liveDomain_dfppaDomain", P,
                     C.c_char_p, C.c_char_p, C.c_char_p, ERR)
ClientConfiguration = fn("VSSDKVornikClientConfiguration_initWithPublicToken_endpointOptions", P, C.c_char_p, P, ERR)
GetPublicTokenInfo = fn("VSSDKVornikClientConfigurationFunctions_getPublicTokenInfo", P, C.c_char_p, ERR)
TokenIsTest = fn("VSSDKPublicTokenInfo_isTestToken", C.c_bool, P)
DeviceInfo = fn("VSSDKDeviceInfo_initWithApplicationPackageName_applicationVersion_osName_osVersion_deviceName_screenSize",
                P, *([C.c_char_p] * 6), ERR)
InternalConfiguration = fn(
    "VSSDKVornikClientConfigurationInternal_initWithPublicToken_endpointOptions_defaultSessionDuration_deviceInfo_"
    "tokenInfo_appSessionId_timezone_platformPersistenceClient_platform_encryptionClient_dfpProvider_captchaProvider_"
    "passkeyProvider_biometricsProvider_oAuthProvider",
    P, C.c_char_p, P, C.c_int32, P, P, C.c_char_p, C.c_char_p, P, C.c_int, P, P, P, P, P, P, ERR)
CreateDispatchers = fn("VSSDKVornikDispatcherFactoryFunctions_createVornikDispatchers", P)
DispatchersEqual = fn("VSSDKVornikDispatchers_isEqual", C.c_bool, P, P)
APIErrorInit = fn("VSSDKVornikAPIError_initWithStatusCode_requestId_errorMessage_errorType_errorUrl", P,
                  C.c_int32, C.c_char_p, C.c_char_p, C.c_char_p, C.c_char_p, ERR)
APIErrorStatus = fn("VSSDKVornikAPIError_statusCode", C.c_int32, P)
APIErrorType = fn("VSSDKVornikAPIError_errorType", C.c_char_p, P)
APIErrorUnrecoverable = fn("VSSDKVornikAPIError_isUnrecoverableError", C.c_bool, P)
RichDescription = fn("VSSDKVornikError_richErrorDescription", P, P)
DataResponseData = fn("VSSDKVornikDataResponse_data", P, P)
# Networking
SetExtraCaFile = fn("VSSDKHttpEngine_setExtraCaFile", C.c_bool, C.c_char_p, ERR)
ResponseStatus = fn("VSSDKResponseException_status", C.c_int32, P)
ResponseBody = fn("VSSDKResponseException_bodyText", P, P)
BootstrapDescription = fn("VSSDKBootstrapResponse_description", P, P)
BootstrapRbacPolicy = fn("VSSDKBootstrapResponse_rbacPolicy", P, P)
BootstrapVertical = fn("VSSDKBootstrapResponse_vertical", C.c_int, P)
VerticalName = fn("VSSDKVertical_name", C.c_char_p, C.c_int)
CallerIsAuthorized = fn("VSSDKRBACPolicy_callerIsAuthorizedMemberRoles_resourceId_action", C.c_bool, P,
                        C.POINTER(C.c_char_p), C.c_size_t, C.c_char_p, C.c_char_p)
AllPermissions = fn("VSSDKRBACPolicy_allPermissionsForCallerMemberRoles", P, P, C.POINTER(C.c_char_p), C.c_size_t)
DfpConfiguration = fn("VSSDKVornikNetworkingClient_copyDfpConfiguration", P, P)
DfpConfigurationDescription = fn("VSSDKDFPConfiguration_description", P, P)
ApiFactory = fn("VSSDKVornikNetworkingClient_apiFactory", P, P)
BaseUrl = fn("VSSDKApiFactory_baseUrl", C.c_char_p, P)
CreateCall = fn("VSSDKApiFactory_createMethod_path_dfppaEnabled", P, P, C.c_char_p, C.c_char_p, C.c_bool, ERR)
StartSessionUpdateJob = fn("VSSDKVornikNetworkingClient_startSessionUpdateJobDelay", C.c_bool, P, C.c_int64, ERR)

HOST_CB = C.CFUNCTYPE(None, P, P)               # (context, completion)
RELEASE_CB = C.CFUNCTYPE(None, P)               # (context)
OBJECT_COMPLETION = C.CFUNCTYPE(None, P, P, P)  # (context, result, error)
TEXT_COMPLETION = C.CFUNCTYPE(None, P, C.c_char_p, P)
ON_ERROR_CB = C.CFUNCTYPE(None, P, P, P)        # (context, exception, completion)
ON_SUCCESS_CB = C.CFUNCTYPE(None, P, C.c_char_p, P)
TOKEN_CB = C.CFUNCTYPE(P, P)                    # answers a malloc'ed text or NULL
UPDATE_CB = C.CFUNCTYPE(None, P, C.c_char_p, P)
MIDDLEWARE_CB = C.CFUNCTYPE(P, P)
OBJECT_CB = C.CFUNCTYPE(P, P)                   # answers a handle


class MiddlewareCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("onError", ON_ERROR_CB), ("onSuccess", ON_SUCCESS_CB)]


class SessionManagerCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("currentSessionToken", TOKEN_CB),
                ("revoke", HOST_CB), ("update", UPDATE_CB), ("authenticationStateFlow", OBJECT_CB)]


class DfpProviderCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("getTelemetryId", HOST_CB)]


class HttpClientSuppliers(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("getSessionToken", HOST_CB),
                ("getDfpConfiguration", MIDDLEWARE_CB)]


class ClientCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("middleware", MIDDLEWARE_CB),
                ("updateSessionAndReturnExpiration", HOST_CB)]


GetVornikHttpClient = fn(
    "VSSDKGetVornikHttpClientFunctions_getVornikHttpClientConfiguration_getSessionToken_getDfpConfiguration",
    P, P, C.POINTER(HttpClientSuppliers), ERR)
ApiFactoryInit = fn("VSSDKApiFactory_initWithBaseUrl_httpClient", P, C.c_char_p, P, ERR)
DfpConfigurationInit = fn("VSSDKDFPConfiguration_initWithDfpProtectedAuthEnabled_dfpProtectedAuthMode", P,
                          C.c_bool, C.c_int, ERR)
VornikErrorInit = fn("VSSDKVornikError_init", P)
RequestWithRetry = fn("VSSDKVornikNetworkRequestFunctions_vornikNetworkRequestWithRetryAndBackoffMaxRetries_"
                      "initialDelay_maxDelay_factor_block_completionHandler", None, C.c_int32, C.c_int64, C.c_int64,
                      C.c_double, HOST_CB, P, RELEASE_CB, OBJECT_COMPLETION, P)
MiddlewareInit = fn("VSSDKVornikNetworkResponseMiddleware_initWithCallbacks", P, C.POINTER(MiddlewareCallbacks), ERR)
SessionManagerInit = fn("VSSDKVornikAuthenticationStateManager_initWithCallbacks", P,
                        C.POINTER(SessionManagerCallbacks), ERR)
DfpProviderInit = fn("VSSDKDFPProvider_initWithCallbacks", P, C.POINTER(DfpProviderCallbacks), ERR)
ClientInit = fn("VSSDKVornikNetworkingClient_initWithConfiguration_dispatchers_sessionManager", P, P, P, P,
                C.POINTER(ClientCallbacks), ERR)
Request = fn("VSSDKVornikNetworkingClient_requestBlock_completionHandler", None, P, HOST_CB, P, RELEASE_CB,
             TEXT_COMPLETION, P)
RefreshBootstrap = fn("VSSDKVornikNetworkingClient_refreshBootStrapDataWithCompletionHandler", None, P,
                      OBJECT_COMPLETION, P)
Invoke = fn("VSSDKApiCall_invokePathParameters_body_contentType_completionHandler", None, P, C.c_char_p, C.c_char_p,
            C.c_char_p, OBJECT_COMPLETION, P)


def owned_text(pointer):
    """Reads and frees an owned text."""
    if not pointer:
        return None
    try:
        return C.string_at(pointer).decode()
    finally:
        Free(pointer)


def check(handle, error):
    if not handle:
        raise AssertionError("call failed: %s" % describe_error(error.value))
    return handle


def describe_error(error):
    if not error:
        return "no error"
    return "%s %d %s" % (ErrorDomain(error).decode(), ErrorCode(error),
                         owned_text(ErrorUserInfoText(error, b"NSLocalizedDescription")))


class Outcome:
    """One completion's outcome, waited for from the test's thread."""

    def __init__(self):
        self.event = threading.Event()
        self.calls = 0
        self.result = None
        self.error = None
        self.thread = None

    def deliver(self, result, error):
        self.calls += 1
        self.thread = threading.current_thread()
        self.result = result
        self.error = Retain(error) if error else None
        self.event.set()

    def wait(self, seconds=60):
        if not self.event.wait(seconds):
            raise AssertionError("no completion within %d s" % seconds)
        return self


class Sandbox:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vornik-capi-")
        self.process = subprocess.Popen([SANDBOX, "--dir", self.folder], stdout=subprocess.DEVNULL)
        ready = os.path.join(self.folder, "ready")
        for _ in range(600):
            if os.path.exists(ready) or self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.settings = {}
        with open(ready) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                self.settings[name] = value.strip("'")

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)
        shutil.rmtree(self.folder, ignore_errors=True)


class RawAnswers:
    """A loopback HTTPS server with the sandbox's server identity that answers each path with the
    raw bytes of its table entry (status, Content-Type, body), which need not be UTF-8."""

    def __init__(self, folder, answers):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server-key.pem"))
        self.answers = answers
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        try:
            with self.context.wrap_socket(connection, server_side=True) as tls:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = tls.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                status, content_type, body = self.answers[request.split(b" ")[1]]
                tls.sendall(b"HTTP/1.1 %d Answer\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                            % (status, content_type, len(body)) + body)
        except (OSError, KeyError):
            pass

    def close(self):
        self.listener.close()


class MainRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.host = cls.sandbox.settings["VORNIK_SANDBOX_HOST"].encode()
        cls.token = cls.sandbox.settings["VORNIK_SANDBOX_TOKEN"].encode()
        assert SetExtraCaFile(cls.sandbox.settings["VORNIK_SANDBOX_CA"].encode(), None)

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    def test_main_road(self):
        baseline = LiveCount()
        keep = []  # ctypes callbacks must outlive every call that may use them
        err = C.c_void_p()

        # Configuration.
        options = check(EndpointOptions(self.host, self.host, self.host, C.byref(err)), err)
        configuration = check(ClientConfiguration(self.token, options, C.byref(err)), err)
        token_info = check(GetPublicTokenInfo(self.token, C.byref(err)), err)
        self.assertTrue(TokenIsTest(token_info))
        device = check(DeviceInfo(b"com.example.capi", b"1.0", b"Linux", b"6", b"pc", b"(1.0,1.0)", C.byref(err)), err)

        # A bad token fails through the out-parameter with the invalid-argument error, which
        # carries no SDK error.
        self.assertIsNone(GetPublicTokenInfo(b"not-a-token", C.byref(err)))
        self.assertEqual(ErrorDomain(err.value), b"BridgedException")
        self.assertEqual(owned_text(ErrorUserInfoText(err.value, b"NSLocalizedDescription")),
                         "Invalid public token provided: not-a-token")
        self.assertIsNone(AsVornikError(err.value))
        Release(err.value)
        err.value = None

        # The host's telemetry source: a fresh 36-character id.
        dfp_calls = []

        def get_telemetry_id(context, completion):
            dfp_calls.append(1)
            FinishText(completion, str(uuid.uuid4()).encode())
        dfp_table = DfpProviderCallbacks(None, RELEASE_CB(), HOST_CB(get_telemetry_id))
        keep.append(dfp_table)
        dfp = check(DfpProviderInit(C.byref(dfp_table), C.byref(err)), err)

        internal = check(InternalConfiguration(self.token, options, 5, device, token_info, b"app-session", b"UTC",
                                               None, 1, None, dfp, None, None, None, None, C.byref(err)), err)

        # Dispatchers.
        dispatchers = CreateDispatchers()
        other = CreateDispatchers()
        self.assertTrue(DispatchersEqual(dispatchers, other))
        Release(other)

        # The host's middleware: the API's error body becomes a VornikAPIError.
        successes = []

        def on_error(context, exception, completion):
            body = json.loads(owned_text(ResponseBody(exception)))
            e = C.c_void_p()
            api_error = APIErrorInit(body["status_code"], body["request_id"].encode(), body["error_message"].encode(),
                                     body["error_type"].encode(), body["error_url"].encode(), C.byref(e))
            FinishException(completion, api_error)
            Release(api_error)

        def on_success(context, data_json, completion):
            successes.append(json.loads(data_json))
            Finish(completion)
        middleware_table = MiddlewareCallbacks(None, RELEASE_CB(), ON_ERROR_CB(on_error), ON_SUCCESS_CB(on_success))
        keep.append(middleware_table)
        middleware = check(MiddlewareInit(C.byref(middleware_table), C.byref(err)), err)

        # The host's session manager.
        revokes = []

        def current_token(context):
            text = b"session-token"
            buffer = libc.malloc(len(text) + 1)
            C.memmove(buffer, text + b"\0", len(text) + 1)
            return buffer

        def revoke(context, completion):
            revokes.append(1)
            Finish(completion)

        def update(context, response, completion):
            Finish(completion)
        session_table = SessionManagerCallbacks(None, RELEASE_CB(), TOKEN_CB(current_token), HOST_CB(revoke),
                                                UPDATE_CB(update), OBJECT_CB())
        keep.append(session_table)
        session_manager = check(SessionManagerInit(C.byref(session_table), C.byref(err)), err)

        # The subclass: its middleware, and a refresh that answers an expiry one hour ahead.
        refreshed = threading.Event()
        released = []

        def get_middleware(context):
            return middleware

        def update_session(context, completion):
            FinishInstant(completion, int(time.time() * 1000) + 3600 * 1000)
            refreshed.set()

        def release_client_context(context):
            released.append(1)
        client_table = ClientCallbacks(None, RELEASE_CB(release_client_context), MIDDLEWARE_CB(get_middleware),
                                       HOST_CB(update_session))
        keep.append(client_table)
        client = check(ClientInit(internal, dispatchers, session_manager, C.byref(client_table), C.byref(err)), err)
        factory = ApiFactory(client)
        self.assertEqual(BaseUrl(factory), b"https://" + self.host + b"/")

        # Bootstrap settings: the DFP configuration is taken over.
        outcome = Outcome()
        def read_settings(settings):
            policy = BootstrapRbacPolicy(settings)
            roles = (C.c_char_p * 1)(b"admin")
            return (owned_text(BootstrapDescription(settings)), VerticalName(BootstrapVertical(settings)),
                    CallerIsAuthorized(policy, roles, 1, b"documents", b"write"),
                    CallerIsAuthorized(policy, roles, 0, b"documents", b"write"),
                    json.loads(owned_text(AllPermissions(policy, roles, 1))))
        done = OBJECT_COMPLETION(lambda context, result, error: outcome.deliver(
            read_settings(result) if result else None, error))
        keep.append(done)
        RefreshBootstrap(client, done, None)
        outcome.wait()
        self.assertIsNone(outcome.error, describe_error(outcome.error))
        description, vertical, admin_may_write, nobody_may_write, permissions = outcome.result
        self.assertTrue(description.startswith("BootstrapResponse(statusCode=200"))
        self.assertEqual(vertical, b"CONSUMER")
        self.assertTrue(admin_may_write)
        self.assertFalse(nobody_may_write)
        self.assertEqual(permissions, {"documents": {"read": True, "write": True}})
        self.assertNotEqual(outcome.thread, threading.main_thread())
        dfp_configuration = DfpConfiguration(client)
        self.assertEqual(owned_text(DfpConfigurationDescription(dfp_configuration)),
                         "DFPConfiguration(dfpProtectedAuthEnabled=true, dfpProtectedAuthMode=OBSERVATION)")
        Release(dfp_configuration)

        # A protected request: the block calls an API object of the client's factory.
        def request(path, dfppa):
            call = check(CreateCall(factory, b"POST", path, dfppa, C.byref(err)), err)

            def block(context, completion):
                Retain(completion)

                def sent(context, response, error):
                    if error:
                        from_error = C.cast(ErrorUserInfoException(error, b"BridgedException"), P)
                        FinishException(completion, from_error)
                    else:
                        FinishObject(completion, response)
                    Release(completion)
                sent_cb = OBJECT_COMPLETION(sent)
                keep.append(sent_cb)
                Invoke(call, None, b'{"greeting": "hello"}', b"application/json", sent_cb, None)
            block_cb = HOST_CB(block)
            keep.append(block_cb)
            result = Outcome()
            finished = TEXT_COMPLETION(lambda context, text, error: result.deliver(text, error))
            # The block's context is given back once, after the completion.
            released = Outcome()
            release_cb = RELEASE_CB(lambda context: released.deliver(result.calls, None))
            keep.extend([finished, release_cb])
            Request(client, block_cb, None, release_cb, finished, None)
            result.wait()
            self.assertEqual(released.wait().result, 1)
            self.assertEqual(released.calls, 1)
            Release(call)
            return result

        ping = request(b"sdk/v1/protected/ping", True)
        self.assertIsNone(ping.error, describe_error(ping.error))
        self.assertEqual(ping.calls, 1)
        answer = json.loads(ping.result)
        self.assertEqual(len(answer["telemetry_id"]), 36)
        self.assertEqual(len(dfp_calls), 1)
        self.assertEqual(successes, [answer])

        # An API error comes back as VornikError, and asVornikError reads the SDK error back.
        failed = request(b"sdk/v1/no/such/endpoint", False)
        self.assertIsNone(failed.result)
        self.assertEqual(ErrorDomain(failed.error), b"BridgedException")
        self.assertEqual(ErrorCode(failed.error), 0)
        self.assertEqual(owned_text(ErrorUserInfoText(failed.error, b"BridgedExceptionOrigin")), "")
        vornik_error = AsVornikError(failed.error)
        self.assertTrue(vornik_error)
        self.assertEqual(ClassName(vornik_error), b"VSSDKVornikAPIError")
        self.assertEqual(APIErrorStatus(vornik_error), 404)
        self.assertEqual(APIErrorType(vornik_error), b"not_found")
        self.assertFalse(APIErrorUnrecoverable(vornik_error))
        self.assertIn("│ error_type: not_found", owned_text(RichDescription(vornik_error)))
        self.assertIsNone(ErrorUserInfoText(failed.error, b"NSLocalizedDescription"))  # the API error has no message
        Release(failed.error)

        # A retried operation: the first attempt fails, the second answers a handle.
        attempts = []

        def flaky(context, completion):
            attempts.append(1)
            if len(attempts) == 1:
                failure = VornikErrorInit()
                FinishException(completion, failure)
                Release(failure)
            else:
                FinishObject(completion, dispatchers)
        flaky_cb = HOST_CB(flaky)
        retried = Outcome()
        retried_cb = OBJECT_COMPLETION(lambda context, result, error: retried.deliver(result, error))
        keep.extend([flaky_cb, retried_cb])
        RequestWithRetry(2, 0, 0, 2.0, flaky_cb, None, RELEASE_CB(), retried_cb, None)
        self.assertIsNone(retried.wait().error)
        self.assertEqual(retried.result, dispatchers)
        self.assertEqual(len(attempts), 2)

        # An HTTP client of the host's own, built by the same factory, sends a protected request.
        def session_token(context, completion):
            Finish(completion)  # no session: the public token serves as password
        observation = DfpConfigurationInit(True, 0, C.byref(err))
        suppliers = HttpClientSuppliers(None, RELEASE_CB(), HOST_CB(session_token),
                                        MIDDLEWARE_CB(lambda context: observation))
        keep.append(suppliers)
        http_client = check(GetVornikHttpClient(internal, C.byref(suppliers), C.byref(err)), err)
        own_factory = check(ApiFactoryInit(b"https://" + self.host + b"/", http_client, C.byref(err)), err)
        own_call = check(CreateCall(own_factory, b"POST", b"sdk/v1/protected/ping", True, C.byref(err)), err)
        sent = Outcome()
        sent_cb = OBJECT_COMPLETION(lambda context, response, error: sent.deliver(
            owned_text(DataResponseData(response)) if response else None, error))
        keep.append(sent_cb)
        Invoke(own_call, None, b"{}", b"application/json", sent_cb, None)
        self.assertIsNone(sent.wait().error, describe_error(sent.error))
        self.assertEqual(len(json.loads(sent.result)["telemetry_id"]), 36)
        for handle in (own_call, own_factory, http_client, observation):
            Release(handle)

        # The session updater calls the subclass's refresh.
        self.assertTrue(StartSessionUpdateJob(client, 0, C.byref(err)))
        self.assertTrue(refreshed.wait(60))
        self.assertEqual(revokes, [])

        # Leak check: once everything is released and the client's tasks ended, no handle lives.
        for handle in (client, session_manager, middleware, dispatchers, internal, dfp, device, token_info,
                       configuration, options):
            Release(handle)
        Release(ping.error)
        deadline = time.monotonic() + 30
        while (LiveCount() != baseline or not released) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)
        self.assertEqual(released, [1])

    def test_texts_from_a_server_come_out_as_utf8(self):
        # Bytes that are not UTF-8 in a header or a body reach the host as U+FFFD in every text.
        cases = (
            ("ContentType", b"/type", (200, b"text/\xff\xfe", b"plain"), "(Content-Type: text/\ufffd\ufffd)", None),
            ("JsonParserByte", b"/json", (200, b"application/json", b'{"data": \xff}'), "\ufffd", None),
            ("ErrorBody", b"/body", (400, b"application/json", b"bad \xff\xc3 body"), None, "bad \ufffd\ufffd body"),
        )
        server = RawAnswers(self.sandbox.folder, {path: answer for _, path, answer, _, _ in cases})
        err = C.c_void_p()
        keep = []
        options = check(EndpointOptions(self.host, self.host, self.host, C.byref(err)), err)
        configuration = check(ClientConfiguration(self.token, options, C.byref(err)), err)
        internal = check(ConfigurationToInternal(configuration, C.byref(err)), err)
        suppliers = HttpClientSuppliers(None, RELEASE_CB(), HOST_CB(lambda context, completion: Finish(completion)),
                                        MIDDLEWARE_CB(lambda context: None))
        keep.append(suppliers)
        http_client = check(GetVornikHttpClient(internal, C.byref(suppliers), C.byref(err)), err)
        factory = check(ApiFactoryInit(b"https://127.0.0.1:%d/" % server.port, http_client, C.byref(err)), err)
        body_text = fn("VSSDKResponseException_bodyText", P, P)
        for name, path, _, in_description, body in cases:
            with self.subTest(name):
                call = check(CreateCall(factory, b"GET", path[1:], False, C.byref(err)), err)
                sent = Outcome()
                sent_cb = OBJECT_COMPLETION(lambda context, response, error: sent.deliver(response, error))
                keep.append(sent_cb)
                Invoke(call, None, None, None, sent_cb, None)
                self.assertTrue(sent.wait().error)
                description = owned_text(ErrorUserInfoText(sent.error, b"NSLocalizedDescription"))
                if in_description:
                    self.assertIn(in_description, description)
                if body:
                    self.assertEqual(owned_text(body_text(ErrorUserInfoException(sent.error, b"BridgedException"))), body)
                Release(sent.error)
                Release(call)
        for handle in (factory, http_client, internal, configuration, options):
            Release(handle)
        server.close()


ErrorUserInfoException = fn("VornikError_userInfoException", P, P, C.c_char_p)


class Bytes(C.Structure):
    _fields_ = [("bytes", C.POINTER(C.c_uint8)), ("length", C.c_size_t)]


BYTES = C.POINTER(Bytes)
EncryptionClientInit = fn("VSSDKVornikEncryptionClient_init", P, ERR)
Encrypt = fn("VSSDKVornikEncryptionClient_encryptData", C.c_bool, P, C.c_char_p, C.c_size_t, BYTES, ERR)
Decrypt = fn("VSSDKVornikEncryptionClient_decryptData", C.c_bool, P, C.c_char_p, C.c_size_t, BYTES, ERR)
PlatformStoreInit = fn("VSSDKVornikPlatformPersistenceClient_initWithPersistenceFileName", P, C.c_char_p, ERR)
PlatformStoreGet = fn("VSSDKVornikPlatformPersistenceClient_getDataKey", P, P, C.c_char_p)
PersistenceInit = fn("VSSDKVornikPersistenceClient_initWithDispatcher_encryptionClient_platformPersistenceClient",
                     P, P, P, P, ERR)
IoDispatcher = fn("VSSDKVornikDispatchers_ioDispatcher", P, P)
PkceInit = fn("VSSDKPKCEClient_initWithEncryptionClient_persistenceClient", P, P, P, ERR)
PkceCreate = fn("VSSDKPKCEClient_createWithCompletionHandler", None, P, OBJECT_COMPLETION, P)
PkceRetrieve = fn("VSSDKPKCEClient_retrieveWithCompletionHandler", None, P, OBJECT_COMPLETION, P)
PkceRevoke = fn("VSSDKPKCEClient_revokeWithCompletionHandler", None, P, C.CFUNCTYPE(None, P, P), P)
PairVerifier = fn("VSSDKPKCECodePair_verifier", C.c_char_p, P)
PairChallenge = fn("VSSDKPKCECodePair_challenge", C.c_char_p, P)
BiometricsInit = fn("VSSDKBiometricsProvider_initWithEncryptionClient_persistenceClient", P, P, P, ERR)
GetAvailability = fn("VSSDKIBiometricsProvider_getAvailabilityParameters_completionHandler", None, P, P,
                     OBJECT_COMPLETION, P)
BIO_PARAM_CB = C.CFUNCTYPE(None, P, P, P)


class BiometricsCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("createBiometricKey", BIO_PARAM_CB),
                ("getAvailability", BIO_PARAM_CB), ("persistRegistration", UPDATE_CB),
                ("removeRegistration", HOST_CB), ("retrieveBiometricKey", BIO_PARAM_CB),
                ("signWithBiometricKey", UPDATE_CB)]


BiometricsHostInit = fn("VSSDKIBiometricsProvider_initWithCallbacks", P, C.POINTER(BiometricsCallbacks), ERR)
UnavailableInit = fn("VSSDKBiometricsAvailabilityUnavailable_initWithReason_code", P, C.c_char_p,
                     C.POINTER(C.c_int32))
JsonHelperInit = fn("VSSDKJsonSerDeHelper_init", P)
EncodeAvailability = fn("VSSDKJsonSerDeHelper_encodeBiometricsAvailabilityData", P, P, P, ERR)
NativeShared = fn("VornikEncryptionManager_shared", P)
NativeChallenge = fn("VornikEncryptionManager_generateCodeChallengeWithChallenge", C.c_bool, P, C.c_char_p, C.c_size_t,
                     BYTES)
NativeDecrypt = fn("VornikEncryptionManager_decryptDataWithEncryptedData_withKeyData_error", C.c_bool, P, C.c_char_p,
                   C.c_size_t, C.c_char_p, C.c_size_t, BYTES, ERR)
UrlEncode = fn("VSSDKStringExtFunctions_vornikUrlEncode", P, C.c_char_p)


def take_bytes(result):
    data = C.string_at(result.bytes, result.length) if result.length else b""
    Free(C.cast(result.bytes, P))
    return data


class Storage(unittest.TestCase):
    def test_encryption_persistence_and_pkce(self):
        baseline = LiveCount()
        err = C.c_void_p()
        encryption = check(EncryptionClientInit(C.byref(err)), err)
        sealed = Bytes()
        self.assertTrue(Encrypt(encryption, b"secret", 6, C.byref(sealed), C.byref(err)))
        blob = take_bytes(sealed)
        self.assertNotIn(b"secret", blob)
        opened = Bytes()
        self.assertTrue(Decrypt(encryption, blob, len(blob), C.byref(opened), C.byref(err)))
        self.assertEqual(take_bytes(opened), b"secret")
        # A tampered blob fails with the bridged VornikEncryptionError.
        tampered = blob[:-1] + bytes([blob[-1] ^ 1])
        self.assertFalse(Decrypt(encryption, tampered, len(tampered), C.byref(opened), C.byref(err)))
        self.assertEqual(ClassName(AsVornikError(err.value)), b"VSSDKVornikEncryptionError")
        Release(err.value)
        err.value = None

        store = check(PlatformStoreInit(b"CAPI_TEST_STORE", C.byref(err)), err)
        dispatchers = CreateDispatchers()
        persistence = check(PersistenceInit(IoDispatcher(dispatchers), encryption, store, C.byref(err)), err)
        pkce = check(PkceInit(encryption, persistence, C.byref(err)), err)

        def run(start):
            outcome = Outcome()
            cb = OBJECT_COMPLETION(lambda context, pair, error: outcome.deliver(
                (PairChallenge(pair), PairVerifier(pair)) if pair else None, error))
            start(pkce, cb, None)
            outcome.wait()
            self.assertIsNone(outcome.error, describe_error(outcome.error))
            return outcome.result

        created = run(PkceCreate)
        self.assertEqual(len(created[1]), 43)  # 32 bytes, URL-safe Base64 without padding
        self.assertEqual(run(PkceRetrieve), created)
        self.assertIsNotNone(owned_text(PlatformStoreGet(store, b"PKCE_CODE_VERIFIER")))  # stored encrypted
        revoked = Outcome()
        revoke_cb = C.CFUNCTYPE(None, P, P)(lambda context, error: revoked.deliver(None, error))
        PkceRevoke(pkce, revoke_cb, None)
        self.assertIsNone(revoked.wait().error)
        self.assertIsNone(run(PkceRetrieve))
        self.assertEqual(owned_text(UrlEncode(b"a+b/c==")), "a-b_c")

        # The native manager of VornikNativeUtils, reached through the same process.
        manager = NativeShared()
        digest = Bytes()
        self.assertTrue(NativeChallenge(manager, b"abc", 3, C.byref(digest)))
        self.assertEqual(C.string_at(digest.bytes, digest.length).hex(),
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        Free(C.cast(digest.bytes, P))
        native_error = C.c_void_p()
        self.assertFalse(NativeDecrypt(manager, b"short", 5, b"k" * 32, 32, C.byref(digest), C.byref(native_error)))
        # The native library's failures are the same error type, read and released the same way.
        self.assertEqual(ClassName(native_error), b"VornikError")
        self.assertEqual(ErrorDomain(native_error), b"vornik.platform.crypto.CryptoError")
        Release(native_error)

        # Biometrics on a machine without biometry, read back as tagged JSON by the JSON helper.
        biometrics = check(BiometricsInit(encryption, store, C.byref(err)), err)
        helper = JsonHelperInit()
        availability = Outcome()
        availability_cb = OBJECT_COMPLETION(lambda context, value, error: availability.deliver(
            (ClassName(value), owned_text(EncodeAvailability(helper, value, None))) if value else None, error))
        GetAvailability(biometrics, None, availability_cb, None)
        self.assertIsNone(availability.wait().error, describe_error(availability.error))
        name, encoded = availability.result
        self.assertTrue(name.startswith(b"VSSDKBiometricsAvailability"))
        self.assertEqual(json.loads(encoded)["type"],
                         "com.vornik.sdk.biometrics.BiometricsAvailability." + name.decode()[27:])
        Release(biometrics)

        # A biometrics provider implemented here, called through the same interface.
        def host_availability(context, parameters, completion):
            code = C.c_int32(-7)
            answer = UnavailableInit(b"no sensor", C.byref(code))
            FinishObject(completion, answer)
            Release(answer)

        def not_used(*args):
            raise AssertionError("not called")
        host_table = BiometricsCallbacks(None, RELEASE_CB(), BIO_PARAM_CB(not_used), BIO_PARAM_CB(host_availability),
                                         UPDATE_CB(not_used), HOST_CB(not_used), BIO_PARAM_CB(not_used),
                                         UPDATE_CB(not_used))
        host_provider = check(BiometricsHostInit(C.byref(host_table), C.byref(err)), err)
        answered = Outcome()
        answered_cb = OBJECT_COMPLETION(lambda context, value, error: answered.deliver(
            json.loads(owned_text(EncodeAvailability(helper, value, None))) if value else None, error))
        GetAvailability(host_provider, None, answered_cb, None)
        self.assertIsNone(answered.wait().error, describe_error(answered.error))
        self.assertEqual(answered.result, {"type": "com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable",
                                           "reason": "no sensor", "code": -7})
        Release(host_provider)
        Release(helper)

        for handle in (pkce, persistence, dispatchers, store, encryption):
            Release(handle)
        deadline = time.monotonic() + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)


def loaded_library(stem):
    """The already loaded dependency whose file name starts with `stem` (libVornikDFP, ...)."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(stem + ".so"):
                return C.CDLL(path)
    raise AssertionError("%s is not loaded" % stem)


MIGRATION_ID_CB = C.CFUNCTYPE(C.c_int32, P)
VOID_COMPLETION = C.CFUNCTYPE(None, P, P)            # (context, error)
NATIVE_TEXT_CB = C.CFUNCTYPE(None, P, C.c_char_p)    # (context, text)


class MigrationCallbacks(C.Structure):
    _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("id", MIGRATION_ID_CB),
                ("isApplicable", HOST_CB), ("run", HOST_CB)]


ConfigurationToInternal = fn("VSSDKVornikClientConfiguration_toInternal", P, P, ERR)
InternalTokenInfo = fn("VSSDKVornikClientConfigurationInternal_tokenInfo", P, P)
InternalPlatform = fn("VSSDKVornikClientConfigurationInternal_platform", C.c_int, P)
InternalDuration = fn("VSSDKVornikClientConfigurationInternal_defaultSessionDuration", C.c_int32, P)
InternalOAuthProvider = fn("VSSDKVornikClientConfigurationInternal_oAuthProvider", P, P)
InternalDfpProvider = fn("VSSDKVornikClientConfigurationInternal_dfpProvider", P, P)
InternalCaptchaProvider = fn("VSSDKVornikClientConfigurationInternal_captchaProvider", P, P)
InternalPlatformStore = fn("VSSDKVornikClientConfigurationInternal_platformPersistenceClient", P, P)
PublicTokenText = fn("VSSDKPublicTokenInfo_publicToken", C.c_char_p, P)
CaptchaIsConfigured = fn("VSSDKCAPTCHAProvider_isConfigured", C.c_bool, P)
PlatformStoreInit = fn("VSSDKVornikPlatformPersistenceClient_initWithPersistenceFileName", P, C.c_char_p, ERR)
PlatformStoreGet = fn("VSSDKVornikPlatformPersistenceClient_getDataKey", P, P, C.c_char_p)
FinishBool = fn("VSSDKHostCompletion_finishWithBool", C.c_bool, P, C.c_bool)
SkippedInit = fn("VSSDKMigrationResultSkipped_initWithReason", P, C.c_char_p, ERR)
SuccessResult = fn("VSSDKMigrationResultSuccess_success", P)
ResultDescription = fn("VSSDKMigrationResult_description", P, P)
MigrationInit = fn("VSSDKMigration_initWithCallbacks", P, C.POINTER(MigrationCallbacks), ERR)
MigrationStoreInit = fn("VSSDKMigrationStore_initWithNamespace_platformPersistenceClient", P, C.c_char_p, P, ERR)
MigrationStoreAppliedIds = fn("VSSDKMigrationStore_getAppliedIds", C.c_bool, P, C.POINTER(C.POINTER(C.c_int32)),
                              C.POINTER(C.c_size_t), ERR)
MigrationRunnerInit = fn("VSSDKMigrationRunner_initWithMigrations_store", P, C.POINTER(P), C.c_size_t, P, ERR)
RunPendingMigrations = fn("VSSDKMigrationRunner_runPendingMigrationsWithCompletionHandler", None, P,
                          VOID_COMPLETION, P)
LegacyTokenReaderInit = fn("VSSDKLegacyTokenReader_init", P)
GetExistingSessionData = fn(
    "VSSDKILegacyTokenReader_getExistingSessionDataPublicToken_platformPersistenceClient_dispatchers_platform_"
    "vertical_completionHandler", None, P, C.c_char_p, P, P, C.c_int, C.c_int, OBJECT_COMPLETION, P)


class ArgumentChecks(unittest.TestCase):
    """What is refused at the call, with the error that names the fault, and what is not."""

    def refusal(self, error):
        self.assertTrue(error.value)
        text = owned_text(ErrorUserInfoText(error.value, b"NSLocalizedDescription"))
        Release(error)
        error.value = None
        return text

    def test_domains_are_kept_as_given(self):
        err = C.c_void_p()
        for domain in (b"127.0.0.1:34417", b"https://127.0.0.1:34417", b""):
            options = check(EndpointOptions(domain, domain, domain, C.byref(err)), err)
            self.assertEqual(fn("VSSDKEndpointOptions_liveDomain", C.c_char_p, P)(options), domain)
            Release(options)

    def test_extra_ca_file_without_a_certificate_fails_at_the_call(self):
        err = C.c_void_p()
        folder = tempfile.mkdtemp()
        try:
            for name, content in (("empty.pem", b""), ("text.pem", b"not a certificate\n")):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(content)
                self.assertFalse(SetExtraCaFile(path.encode(), C.byref(err)))
                self.assertIn("holds no PEM certificate", self.refusal(err))
            self.assertFalse(SetExtraCaFile(os.path.join(folder, "missing.pem").encode(), C.byref(err)))
            self.assertIn("missing.pem", self.refusal(err))
        finally:
            shutil.rmtree(folder)


class HandleClasses(unittest.TestCase):
    """A handle of another class than the one a function declares, as a host that mixes up two
    completions' `void *` results hands it: readers answer the neutral value, calls fail (or
    complete) with the invalid-argument error that names both classes, and nothing crashes."""

    def test_a_handle_of_another_class_is_refused(self):
        err = C.c_void_p()
        other = check(EndpointOptions(b"a", b"b", b"c", C.byref(err)), err)
        native, dfp = loaded_library("libVornikNativeUtils"), loaded_library("libVornikDFP")
        readers = (
            ("PublicTokenInfo_publicToken", fn("VSSDKPublicTokenInfo_publicToken", C.c_char_p, P), None),
            ("PublicTokenInfo_isTestToken", fn("VSSDKPublicTokenInfo_isTestToken", C.c_bool, P), False),
            ("ConfigurationInternal_tokenInfo", InternalTokenInfo, None),
            ("Error_domain", ErrorDomain, None),
            ("Exception_message", ExceptionMessage, None),
            ("ResponseException_status", fn("VSSDKResponseException_status", C.c_int32, P), 0),
            ("HostCompletion_finishWithBool", lambda handle: FinishBool(handle, True), False),
            ("Dfp_PublicToken", lambda handle: getattr(dfp, "VornikDFP_PublicToken")(C.c_void_p(handle)), 0),
        )
        for name, reader, neutral in readers:
            with self.subTest(name):
                self.assertEqual(reader(other), neutral)
        code_verifier = getattr(native, "VornikEncryptionManager_generateCodeVerifier")
        code_verifier.restype, code_verifier.argtypes = C.c_bool, [P, BYTES]
        with self.subTest("EncryptionManager_generateCodeVerifier"):
            self.assertFalse(code_verifier(other, C.byref(Bytes())))

        refusal = "Argument %s must be a %s, not a VSSDKEndpointOptions"
        with self.subTest("Configuration_toInternal"):
            self.assertIsNone(ConfigurationToInternal(other, C.byref(err)))
            self.assertEqual(describe_error(err.value),
                             "BridgedException 0 " + refusal % ("configuration", "VSSDKVornikClientConfiguration"))
            Release(err.value)
        with self.subTest("NetworkingClient_refreshBootStrapData"):
            outcome = Outcome()
            completion = OBJECT_COMPLETION(lambda context, result, error: outcome.deliver(result, error))
            fn("VSSDKVornikNetworkingClient_refreshBootStrapDataWithCompletionHandler", None, P, OBJECT_COMPLETION,
               P)(other, completion, None)
            outcome.wait()
            self.assertEqual((outcome.calls, outcome.result), (1, None))
            self.assertEqual(describe_error(outcome.error),
                             "BridgedException 0 " + refusal % ("client", "VSSDKVornikNetworkingClient"))
            Release(outcome.error)
        Release(other)


class AssemblyRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.host = cls.sandbox.settings["VORNIK_SANDBOX_HOST"].encode()
        cls.token = cls.sandbox.settings["VORNIK_SANDBOX_TOKEN"].encode()
        cls.telemetry_url = cls.sandbox.settings["VORNIK_SANDBOX_TELEMETRY_URL"].encode()
        assert SetExtraCaFile(cls.sandbox.settings["VORNIK_SANDBOX_CA"].encode(), None)

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    def test_to_internal_migrations_and_legacy_reader(self):
        baseline = LiveCount()
        keep = []
        err = C.c_void_p()

        # toInternal assembles the internal configuration with every provider.
        options = check(EndpointOptions(self.host, self.host, self.host, C.byref(err)), err)
        configuration = check(ClientConfiguration(self.token, options, C.byref(err)), err)
        internal = check(ConfigurationToInternal(configuration, C.byref(err)), err)
        self.assertEqual(PublicTokenText(InternalTokenInfo(internal)), self.token)
        self.assertTrue(TokenIsTest(InternalTokenInfo(internal)))
        self.assertEqual(InternalPlatform(internal), 1)  # IOS
        self.assertEqual(InternalDuration(internal), 5)
        self.assertEqual(ClassName(InternalOAuthProvider(internal)), b"VSSDKIOAuthProvider")
        self.assertEqual(ClassName(InternalDfpProvider(internal)), b"VSSDKDFPProvider")
        self.assertFalse(CaptchaIsConfigured(InternalCaptchaProvider(internal)))
        self.assertTrue(InternalPlatformStore(internal))
        second = check(ConfigurationToInternal(configuration, C.byref(err)), err)
        self.assertNotEqual(InternalOAuthProvider(second), InternalOAuthProvider(internal))  # new objects each call
        # A malformed token fails after the providers were built, without an SDK error object.
        bad = check(ClientConfiguration(b"not-a-token", options, C.byref(err)), err)
        self.assertIsNone(ConfigurationToInternal(bad, C.byref(err)))
        self.assertEqual(ErrorDomain(err), b"BridgedException")
        self.assertIn("Invalid public token provided: not-a-token",
                      owned_text(ErrorUserInfoText(err, b"NSLocalizedDescription")))
        self.assertFalse(AsVornikError(err))
        Release(err)
        err = C.c_void_p()

        # A migration run: ascending ids, outcomes recorded, nothing run twice.
        platform_store = check(PlatformStoreInit(b"capi-migrations", C.byref(err)), err)
        calls = []

        def migration(ident, applicable, outcome):
            def run(context, completion):
                calls.append(("run", ident))
                if outcome == "fail":
                    failure = VornikErrorInit()
                    FinishException(completion, failure)
                    Release(failure)
                else:
                    result = SuccessResult() if outcome == "success" else check(SkippedInit(b"nothing to move", None), err)
                    FinishObject(completion, result)
                    Release(result)

            def is_applicable(context, completion):
                calls.append(("isApplicable", ident))
                FinishBool(completion, applicable)

            table = MigrationCallbacks(None, RELEASE_CB(), MIGRATION_ID_CB(lambda context: ident),
                                       HOST_CB(is_applicable), HOST_CB(run))
            keep.append(table)
            return check(MigrationInit(C.byref(table), C.byref(err)), err)

        migrations = [migration(3, True, "fail"), migration(1, False, None), migration(2, True, "success"),
                      migration(4, True, "skip")]
        store = check(MigrationStoreInit(b"capi", platform_store, C.byref(err)), err)
        runner = check(MigrationRunnerInit((P * 4)(*migrations), 4, store, C.byref(err)), err)

        def run_pending():
            outcome = Outcome()
            done = VOID_COMPLETION(lambda context, error: outcome.deliver(None, error))
            keep.append(done)
            RunPendingMigrations(runner, done, None)
            return outcome.wait()

        first = run_pending()
        self.assertIsNone(first.error)
        self.assertEqual(calls, [("isApplicable", 1), ("isApplicable", 2), ("run", 2), ("isApplicable", 3),
                                 ("run", 3), ("isApplicable", 4), ("run", 4)])
        stored = json.loads(owned_text(PlatformStoreGet(platform_store, b"vornik_capi_migrations")))
        self.assertEqual([(r["id"], r["status"]) for r in stored],
                         [(1, "SKIPPED"), (2, "SUCCESS"), (3, "FAILED"), (4, "SKIPPED")])
        ids, count = C.POINTER(C.c_int32)(), C.c_size_t()
        self.assertTrue(MigrationStoreAppliedIds(store, C.byref(ids), C.byref(count), None))
        self.assertEqual(ids[:count.value], [1, 2, 3, 4])
        Free(ids)
        calls.clear()
        self.assertIsNone(run_pending().error)
        self.assertEqual(calls, [])

        # The legacy token reader: a platform it does not serve fails with an SDK error; an install
        # without earlier data has no session.
        reader = LegacyTokenReaderInit()
        dispatchers = CreateDispatchers()

        def read(platform):
            outcome = Outcome()
            done = OBJECT_COMPLETION(lambda context, result, error: outcome.deliver(result, error))
            keep.append(done)
            GetExistingSessionData(reader, self.token, platform_store, dispatchers, platform, 1, done, None)
            return outcome.wait()

        android = read(0)
        self.assertIsNone(android.result)
        self.assertIn("ANDROID is not valid for migration on", owned_text(ExceptionMessage(AsVornikError(android.error))))
        Release(android.error)
        ios = read(1)
        self.assertIsNone(ios.error)
        self.assertIsNone(ios.result)

        # A reader the host implements answers through the same call.
        class ReaderCallbacks(C.Structure):
            _fields_ = [("context", P), ("releaseContext", RELEASE_CB),
                        ("getExistingSessionData", C.CFUNCTYPE(None, P, C.c_char_p, P, P, C.c_int, C.c_int, P))]
        session_data = fn("VSSDKPersistedLegacySessionData_initWithToken_sessionDataString", P, C.c_char_p,
                          C.c_char_p, ERR)
        session_token = fn("VSSDKPersistedLegacySessionData_token", C.c_char_p, P)

        def host_read(context, public_token, store_handle, dispatchers_handle, platform, vertical, completion):
            found = session_data(public_token + b"-legacy", None, None)
            FinishObject(completion, found)
            Release(found)

        reader_table = ReaderCallbacks(None, RELEASE_CB(), ReaderCallbacks._fields_[2][1](host_read))
        Release(reader)
        reader = check(fn("VSSDKILegacyTokenReader_initWithCallbacks", P, C.POINTER(ReaderCallbacks), ERR)(
            C.byref(reader_table), C.byref(err)), err)
        hosted = Outcome()
        hosted_done = OBJECT_COMPLETION(lambda context, result, error: hosted.deliver(session_token(result), error))
        keep.append(hosted_done)
        GetExistingSessionData(reader, self.token, platform_store, dispatchers, 1, 1, hosted_done, None)
        self.assertEqual(hosted.wait().result, self.token + b"-legacy")

        for handle in [reader, dispatchers, runner, store, platform_store, second, internal, bad, configuration,
                       options] + migrations:
            Release(handle)
        deadline = time.monotonic() + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)

    def test_telemetry_id_through_the_telemetry_library(self):
        baseline = LiveCount()
        dfp = loaded_library("libVornikDFP")
        dfp.VornikDFP_init.restype = P
        dfp.VornikDFP_configureWithPublicToken_submitURL.argtypes = [P, C.c_char_p, C.c_char_p]
        dfp.VornikDFP_getTelemetryID.argtypes = [P, NATIVE_TEXT_CB, P]
        dfp.VornikDFP_SubmitURL.argtypes = [P]
        dfp.VornikDFP_SubmitURL.restype = P

        def telemetry_id(instance):
            outcome = Outcome()
            done = NATIVE_TEXT_CB(lambda context, text: outcome.deliver(text.decode(), None))
            dfp.VornikDFP_getTelemetryID(instance, done, None)
            outcome.wait(120)
            self.assertEqual(outcome.calls, 1)
            return outcome.result

        instance = dfp.VornikDFP_init()
        self.assertTrue(instance)
        # Without a public token no run starts: the start-failure text comes at once.
        self.assertTrue(telemetry_id(instance).startswith("TELEMETRY_ERROR_"))
        dfp.VornikDFP_configureWithPublicToken_submitURL(instance, self.token, self.telemetry_url)
        url = dfp.VornikDFP_SubmitURL(instance)
        self.assertEqual(C.string_at(url), self.telemetry_url)
        Free(url)
        answer = telemetry_id(instance)
        self.assertEqual(len(answer), 36)
        self.assertFalse(answer.startswith("TELEMETRY_ERROR_"), answer)
        uuid.UUID(answer)  # a telemetry id has the form of a UUID
        self.assertEqual(ClassName(instance), b"VornikDFP")
        Release(instance)
        started = time.monotonic()
        deadline = started + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        print("released after", time.monotonic() - started)
        self.assertEqual(LiveCount(), baseline)

        # The native CAPTCHA provider without a client answers the empty token, on an I/O thread.
        native = loaded_library("libVornikNativeUtils")
        native.VornikCAPTCHAProvider_shared.restype = P
        native.VornikCAPTCHAProvider_isConfigured.argtypes = [P]
        native.VornikCAPTCHAProvider_isConfigured.restype = C.c_bool
        native.VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler.argtypes = [P, NATIVE_TEXT_CB, P]
        captcha = native.VornikCAPTCHAProvider_shared()
        self.assertFalse(native.VornikCAPTCHAProvider_isConfigured(captcha))
        outcome = Outcome()
        done = NATIVE_TEXT_CB(lambda context, text: outcome.deliver(text.decode(), None))
        native.VornikCAPTCHAProvider_executeRecaptchaWithCompletionHandler(captcha, done, None)
        self.assertEqual(outcome.wait().result, "")
        self.assertNotEqual(outcome.thread, threading.current_thread())
        native.VornikCAPTCHAProvider_captchaClient.argtypes = [P]
        native.VornikCAPTCHAProvider_captchaClient.restype = P
        native.VornikCAPTCHAProvider_setCaptchaClient.argtypes = [P, P]
        client_cb = C.CFUNCTYPE(None, P, P, P)
        native.VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler.argtypes = [C.c_char_p, client_cb, P]
        self.assertIsNone(native.VornikCAPTCHAProvider_captchaClient(captcha))
        native.VornikCAPTCHAProvider_setCaptchaClient(captcha, None)
        self.assertFalse(native.VornikCAPTCHAProvider_isConfigured(captcha))
        fetched = Outcome()
        fetch_done = client_cb(lambda context, client, error: fetched.deliver(
            (client, ErrorDomain(error), ErrorCode(error)), None))
        native.VornikRecaptchaClient_fetchClientWithSiteKey_completionHandler(b"site-key", fetch_done, None)
        self.assertEqual(fetched.wait().result, (None, b"com.vornik.native.recaptcha", 5))  # unavailable
        # The library releases the error it handed to the completion once the completion returned.
        deadline = time.monotonic() + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)

    def test_oauth_provider_and_records(self):
        baseline = LiveCount()
        err = C.c_void_p()
        oauth_params = fn("VSSDKOAuthStartParameters_initWithLoginRedirectUrl_signupRedirectUrl_customScopes_"
                          "providerParams_oauthAttachToken_sessionDurationMinutes_applePresentationContextProvider_"
                          "oauthPresentationContextProvider", P, C.c_char_p, C.c_char_p,
                          C.POINTER(C.c_char_p), C.c_size_t, C.POINTER(C.c_char_p), C.POINTER(C.c_char_p),
                          C.c_size_t, C.c_char_p, C.POINTER(C.c_int32), P, P, ERR)
        provider_param_at = fn("VSSDKOAuthStartParameters_providerParamAt", C.c_bool, P, C.c_size_t,
                               C.POINTER(C.c_char_p), C.POINTER(C.c_char_p))
        provider_init = fn("VSSDKOAuthProvider_initWithPackageName_encryptionClient", P, C.c_char_p, P, ERR)
        get_token = fn("VSSDKIOAuthProvider_getOAuthTokenParameters_pkceClient_dispatchers_type_baseUrl_"
                       "publicTokenInfo_completionHandler", None, P, P, P, P, C.c_int, C.c_char_p, P,
                       OBJECT_COMPLETION, P)
        error_message = fn("VSSDKOAuthResultError_message", C.c_char_p, P)
        id_token = fn("VSSDKOAuthResultIDToken_initWithToken_nonce_name", P, C.c_char_p, C.c_char_p, C.c_char_p, ERR)
        result_json = fn("VSSDKOAuthResult_encodeToJson", P, P)
        result_description = fn("VSSDKOAuthResult_description", P, P)
        host_name = fn("VSSDKOAuthProviderType_hostName", C.c_char_p, C.c_int)
        device_json = fn("VSSDKDeviceInfo_encodeToJson", P, P)
        device_from_json = fn("VSSDKDeviceInfo_initWithJson", P, C.c_char_p, ERR)
        device_screen = fn("VSSDKDeviceInfo_screenSize", C.c_char_p, P)

        self.assertEqual(host_name(9), b"google")
        scopes = (C.c_char_p * 2)(b"openid", b"email")
        keys, values = (C.c_char_p * 1)(b"prompt"), (C.c_char_p * 1)(b"consent")
        minutes = C.c_int32(30)
        parameters = check(oauth_params(b"app://login", None, scopes, 2, keys, values, 1, None, C.byref(minutes),
                                        None, None, C.byref(err)), err)
        key, value = C.c_char_p(), C.c_char_p()
        self.assertTrue(provider_param_at(parameters, 0, C.byref(key), C.byref(value)))
        self.assertEqual((key.value, value.value), (b"prompt", b"consent"))

        encryption = check(EncryptionClientInit(C.byref(err)), err)
        store = check(PlatformStoreInit(b"capi-oauth", C.byref(err)), err)
        dispatchers = CreateDispatchers()
        persistence = check(PersistenceInit(IoDispatcher(dispatchers), encryption, store, C.byref(err)), err)
        pkce = check(PkceInit(encryption, persistence, C.byref(err)), err)
        token_info = check(GetPublicTokenInfo(self.token, C.byref(err)), err)
        provider = check(provider_init(b"com.example.capi", encryption, C.byref(err)), err)

        # The browser flow starts from a fresh start URL (which draws a PKCE pair) and, without a
        # browser, answers the Error case.
        outcome = Outcome()
        done = OBJECT_COMPLETION(lambda context, result, error: outcome.deliver(
            (ClassName(result), error_message(result)) if result else None, error))
        get_token(provider, parameters, pkce, dispatchers, 9, b"https://" + self.host + b"/v1/", token_info, done, None)
        outcome.wait()
        self.assertIsNone(outcome.error, describe_error(outcome.error))
        self.assertEqual(outcome.result, (b"VSSDKOAuthResultError", b"No supported browser was found on this device"))
        stored = Outcome()
        retrieved = OBJECT_COMPLETION(lambda context, pair, error: stored.deliver(
            PairVerifier(pair) if pair else None, error))
        PkceRetrieve(pkce, retrieved, None)
        self.assertEqual(len(stored.wait().result), 43)

        # A presentation-context provider of the host's: Sign in with Apple asks it for a window once,
        # on the main dispatcher's thread, and (without the service on this machine) answers the
        # Error case. Records keep the caller's provider handle, also through toOAuthStartParameters.
        class PresenterCallbacks(C.Structure):
            _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("presentationAnchor", OBJECT_CB)]
        anchor_threads, presenter_released = [], threading.Event()
        presenter_table = PresenterCallbacks(
            None, RELEASE_CB(lambda context: presenter_released.set()),
            OBJECT_CB(lambda context: anchor_threads.append(threading.current_thread())
                      or fn("VSSDKPresentationAnchor_init", P)()))
        presenter = check(fn("VSSDKPresentationContextProvider_initWithCallbacks", P, C.POINTER(PresenterCallbacks),
                             ERR)(C.byref(presenter_table), C.byref(err)), err)
        apple_parameters = check(oauth_params(None, None, None, 0, None, None, 0, None, None, presenter, None,
                                              C.byref(err)), err)
        self.assertEqual(fn("VSSDKOAuthStartParameters_applePresentationContextProvider", P, P)(apple_parameters),
                         presenter)
        self.assertIsNone(fn("VSSDKOAuthStartParameters_oauthPresentationContextProvider", P, P)(apple_parameters))
        apple = Outcome()
        apple_done = OBJECT_COMPLETION(lambda context, result, error: apple.deliver(
            ClassName(result) if result else None, error))
        get_token(provider, apple_parameters, pkce, dispatchers, 0, b"https://" + self.host + b"/v1/", token_info,
                  apple_done, None)
        self.assertIsNone(apple.wait().error, describe_error(apple.error))
        self.assertEqual(apple.result, b"VSSDKOAuthResultError")
        self.assertEqual(len(anchor_threads), 1)
        self.assertNotIn(anchor_threads[0], (threading.main_thread(), apple.thread))
        default_presenter = fn("VSSDKDefaultPresenterContext_init", P)()
        sso = check(fn("VSSDKB2BSSOStartParameters_initWithConnectionId_loginRedirectUrl_signupRedirectUrl_"
                       "sessionDurationMinutes_oauthPresentationContextProvider", P, C.c_char_p, C.c_char_p,
                       C.c_char_p, P, P, ERR)(b"connection", b"app://login", None, None, default_presenter,
                                              C.byref(err)), err)
        plain = fn("VSSDKB2BSSOStartParameters_toOAuthStartParameters", P, P)(sso)
        self.assertEqual(fn("VSSDKOAuthStartParameters_oauthPresentationContextProvider", P, P)(plain),
                         default_presenter)
        self.assertIsNone(fn("VSSDKOAuthStartParameters_loginRedirectUrl", C.c_char_p, P)(plain))
        for handle in (plain, sso, default_presenter, apple_parameters, presenter):
            Release(handle)
        self.assertTrue(presenter_released.wait(60))  # once the flow's controller is gone too

        # A provider the host implements answers through the same C calls.
        class OAuthCallbacks(C.Structure):
            _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("isSupported", C.CFUNCTYPE(C.c_bool, P)),
                        ("getOAuthToken", C.CFUNCTYPE(None, P, P, P, P, C.c_int, C.c_char_p, P, P)),
                        ("startBrowserFlow", C.CFUNCTYPE(None, P, C.c_char_p, P, P, P))]
        classic = fn("VSSDKOAuthResultClassicToken_initWithToken", P, C.c_char_p, ERR)
        classic_token = fn("VSSDKOAuthResultClassicToken_token", C.c_char_p, P)
        start_flow = fn("VSSDKIOAuthProvider_startBrowserFlowUrl_parameters_dispatchers_completionHandler", None,
                        P, C.c_char_p, P, P, OBJECT_COMPLETION, P)
        seen_urls = []

        def host_flow(context, url, flow_parameters, flow_dispatchers, completion):
            seen_urls.append((url, fn("VSSDKOAuthStartParameters_loginRedirectUrl", C.c_char_p, P)(flow_parameters)))
            token = classic(b"host-token", None)
            FinishObject(completion, token)
            Release(token)

        table = OAuthCallbacks(None, RELEASE_CB(), C.CFUNCTYPE(C.c_bool, P)(lambda context: True),
                               OAuthCallbacks._fields_[3][1](), OAuthCallbacks._fields_[4][1](host_flow))
        self.assertIsNone(fn("VSSDKIOAuthProvider_initWithCallbacks", P, C.POINTER(OAuthCallbacks), ERR)(
            C.byref(table), None))  # every member is required
        table.getOAuthToken = OAuthCallbacks._fields_[3][1](lambda *args: None)
        host_provider = check(fn("VSSDKIOAuthProvider_initWithCallbacks", P, C.POINTER(OAuthCallbacks), ERR)(
            C.byref(table), C.byref(err)), err)
        flow = Outcome()
        flow_done = OBJECT_COMPLETION(lambda context, result, error: flow.deliver(
            classic_token(result) if result else None, error))
        start_flow(host_provider, b"https://example.com/start", parameters, dispatchers, flow_done, None)
        self.assertEqual(flow.wait().result, b"host-token")
        self.assertEqual(seen_urls, [(b"https://example.com/start", b"app://login")])
        Release(host_provider)

        # The result family's JSON and text forms.
        result = check(id_token(b"t", b"n", None, C.byref(err)), err)
        self.assertEqual(json.loads(owned_text(result_json(result))),
                         {"type": "com.vornik.sdk.oauth.OAuthResult.IDToken", "token": "t", "nonce": "n"})
        self.assertEqual(owned_text(result_description(result)), "IDToken(token=t, nonce=n, name=null)")

        # The device facts' JSON form reads back.
        device = check(DeviceInfo(b"com.example", b"1.0", b"Linux", b"6.1", b"pc", b"(390.0,844.0)", C.byref(err)), err)
        encoded = owned_text(device_json(device))
        self.assertEqual(json.loads(encoded)["screenSize"], "(390.0,844.0)")
        again = check(device_from_json(encoded.encode(), C.byref(err)), err)
        self.assertEqual(device_screen(again), b"(390.0,844.0)")
        self.assertIsNone(device_from_json(b'{"osName": 1}', C.byref(err)))
        self.assertEqual(ErrorDomain(err), b"BridgedException")
        Release(err)
        err = C.c_void_p()

        # Records' JSON forms read back to equal records (value records) or to the same JSON.
        roundtrips = [
            # (record, has value equality, JSON)
            ("VSSDKMigrationRecord", True, b'{"id":7,"appliedAt":1700000000000,"status":"FAILED"}'),
            ("VSSDKPasskeysUser", True, b'{"displayName":"Ada","id":"dXNlcg"}'),
            ("VSSDKPasskeysRegisterResponse", True, b'{"challenge":"Y2g","user":{"displayName":"Ada","id":"dXNlcg"}}'),
            ("VSSDKPasskeysAuthenticateResponse", True, b'{"challenge":"Y2g"}'),
            ("VSSDKCaptchaSettings", False, b'{"enabled":true,"siteKey":"site"}'),
            ("VSSDKPasswordConfig", False, b'{"luds_complexity":3,"luds_minimum_count":8}'),
        ]
        for name, has_equality, text in roundtrips:
            decode = fn(name + "_initWithJson", P, C.c_char_p, ERR)
            encode = fn(name + "_encodeToJson", P, P)
            record = check(decode(text, C.byref(err)), err)
            encoded = owned_text(encode(record))
            self.assertEqual(json.loads(encoded), json.loads(text), name)
            if has_equality:
                record_again = check(decode(encoded.encode(), C.byref(err)), err)
                self.assertTrue(fn(name + "_isEqual", C.c_bool, P, P)(record, record_again), name)
                Release(record_again)
            Release(record)
            self.assertIsNone(decode(b'{"unexpected": [', C.byref(err)), name)  # bad JSON is a bridged error
            self.assertEqual(ErrorDomain(err), b"BridgedException")
            Release(err)
            err = C.c_void_p()

        for handle in (again, device, result, provider, token_info, pkce, persistence, dispatchers, store, encryption,
                       parameters):
            Release(handle)
        deadline = time.monotonic() + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)


class HostValues(unittest.TestCase):
    def wait_for_baseline(self, baseline):
        deadline = time.monotonic() + 30
        while LiveCount() != baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(LiveCount(), baseline)

    def test_authentication_state_flow(self):
        baseline = LiveCount()
        err = C.c_void_p()
        state_init = fn("VSSDKAuthenticationState_initWithContext_releaseContext", P, P, RELEASE_CB)
        state_context = fn("VSSDKAuthenticationState_context", P, P)
        flow_value = fn("VSSDKAuthenticationStateFlow_value", P, P)
        set_value = fn("VSSDKAuthenticationStateFlow_setValue", None, P, P)
        observer_cb = C.CFUNCTYPE(None, P, P)
        subscribe = fn("VSSDKAuthenticationStateFlow_subscribeObserver", P, P, observer_cb, P, RELEASE_CB, ERR)
        cancel = fn("VSSDKAuthenticationStateSubscription_cancel", None, P)
        is_active = fn("VSSDKAuthenticationStateSubscription_isActive", C.c_bool, P)

        # States carry the host's context and release it once they are gone.
        gone = []
        release_state = RELEASE_CB(lambda context: gone.append(context))
        signed_out, signed_in = state_init(1, release_state), state_init(2, release_state)
        flow = fn("VSSDKAuthenticationStateFlow_initWithValue", P, P)(signed_out)

        # The host's session manager hands over its flow once; the manager keeps it.
        table = SessionManagerCallbacks(None, RELEASE_CB(), TOKEN_CB(lambda context: None),
                                        HOST_CB(lambda context, completion: Finish(completion)),
                                        UPDATE_CB(lambda context, response, completion: Finish(completion)),
                                        OBJECT_CB(lambda context: flow))
        manager = check(SessionManagerInit(C.byref(table), C.byref(err)), err)
        Release(flow)
        manager_flow = fn("VSSDKVornikAuthenticationStateManager_authenticationStateFlow", P, P)(manager)
        self.assertTrue(manager_flow)
        current = flow_value(manager_flow)
        self.assertEqual(state_context(current), 1)
        self.assertTrue(fn("VSSDKAuthenticationState_isEqual", C.c_bool, P, P)(current, signed_out))
        Release(current)

        # An observer sees the current state, then each change, on I/O threads, until cancelled.
        seen, observer_released = [], threading.Event()
        changed = threading.Event()

        def observe(context, state):
            seen.append((state_context(state), threading.current_thread()))
            if state_context(state) == 2:
                changed.set()
        observer = observer_cb(observe)
        release_observer = RELEASE_CB(lambda context: observer_released.set())
        self.assertIsNone(subscribe(manager_flow, observer_cb(), None, release_observer, C.byref(err)))
        Release(err)
        err = C.c_void_p()
        subscription = check(subscribe(manager_flow, observer, None, release_observer, C.byref(err)), err)
        set_value(manager_flow, signed_in)
        self.assertTrue(changed.wait(60))
        cancel(subscription)
        self.assertFalse(is_active(subscription))
        count = len(seen)
        set_value(manager_flow, None)  # no state
        self.assertIsNone(flow_value(manager_flow))
        self.assertTrue(observer_released.wait(60))
        self.assertEqual(len(seen), count)
        self.assertEqual(seen[-1][0], 2)
        self.assertIn(seen[0][0], (1, 2))  # conflated: the first state may already be the second
        self.assertTrue(all(thread is not threading.main_thread() for _, thread in seen))

        # A manager without a flow of the host's has one of its own, without a state.
        table.authenticationStateFlow = OBJECT_CB()
        own = check(SessionManagerInit(C.byref(table), C.byref(err)), err)
        self.assertIsNone(flow_value(fn("VSSDKVornikAuthenticationStateManager_authenticationStateFlow", P, P)(own)))
        for handle in (own, subscription, manager, signed_in, signed_out):
            Release(handle)
        self.wait_for_baseline(baseline)
        self.assertEqual(sorted(gone), [1, 2])

    def test_bootstrap_response_copy(self):
        baseline = LiveCount()
        err = C.c_void_p()
        values = [C.c_int32, C.c_char_p, C.c_bool, C.c_char_p, C.POINTER(C.c_char_p), C.c_size_t, P, C.c_bool,
                  C.c_bool, C.c_bool, C.c_bool, C.c_char_p, C.c_bool, C.c_bool, C.POINTER(C.c_int), P, P, C.c_int]
        selector = ("StatusCode_requestId_disableSDKWatermark_cnameDomain_emailDomains_captchaSettings_"
                    "pkceRequiredForEmailMagicLinks_pkceRequiredForPasswordResets_pkceRequiredForOAuth_"
                    "pkceRequiredForSso_slugPattern_createOrganizationEnabled_dfpProtectedAuthEnabled_"
                    "dfpProtectedAuthMode_passwordConfig_rbacPolicy_vertical")
        init = fn("VSSDKBootstrapResponse_initWith" + selector, P, *values, ERR)
        do_copy = fn("VSSDKBootstrapResponse_doCopy" + selector, P, P, *values, ERR)
        is_equal = fn("VSSDKBootstrapResponse_isEqual", C.c_bool, P, P)
        captcha = check(fn("VSSDKCaptchaSettings_initWithEnabled_siteKey", P, C.c_bool, C.c_char_p, ERR)(
            True, b"site", C.byref(err)), err)
        domains = (C.c_char_p * 1)(b"example.com")
        decisioning = C.c_int(1)

        def arguments(status, request_id):
            return [status, request_id, False, b"cname", domains, 1, captcha, True, False, True, False, None, True,
                    True, C.byref(decisioning), None, None, 0]
        original = check(init(*arguments(200, b"r1"), C.byref(err)), err)
        copied = check(do_copy(original, *arguments(201, b"r2"), C.byref(err)), err)
        expected = check(init(*arguments(201, b"r2"), C.byref(err)), err)
        self.assertTrue(is_equal(copied, expected))  # all seventeen values taken, nested records shared
        self.assertFalse(is_equal(copied, original))
        self.assertEqual(fn("VSSDKBootstrapResponse_requestId", C.c_char_p, P)(copied), b"r2")
        # The settings are a BasicResponse.
        self.assertEqual(fn("VSSDKBasicResponse_requestId", C.c_char_p, P)(copied), b"r2")
        self.assertEqual(fn("VSSDKBasicResponse_statusCode", C.c_int32, P)(copied), 201)
        self.assertEqual(owned_text(fn("VSSDKBootstrapResponse_description", P, P)(copied)),
                         owned_text(fn("VSSDKBootstrapResponse_description", P, P)(expected)))
        self.assertIsNone(do_copy(None, *arguments(201, b"r2"), C.byref(err)))  # the record is required
        self.assertEqual(ErrorDomain(err), b"BridgedException")
        for handle in (err, expected, copied, original, captcha):
            Release(handle)
        self.wait_for_baseline(baseline)

    def test_members_of_records_enumerations_and_host_interfaces(self):
        baseline = LiveCount()
        err = C.c_void_p()
        # The DFP configuration: copy, value equality and hash.
        config_init = fn("VSSDKDFPConfiguration_initWithDfpProtectedAuthEnabled_dfpProtectedAuthMode", P, C.c_bool,
                         C.c_int, ERR)
        config_copy = fn("VSSDKDFPConfiguration_doCopyDfpProtectedAuthEnabled_dfpProtectedAuthMode", P, P, C.c_bool,
                         C.c_int, ERR)
        config_equal = fn("VSSDKDFPConfiguration_isEqual", C.c_bool, P, P)
        config_hash = fn("VSSDKDFPConfiguration_hash", C.c_int32, P)
        observing = check(config_init(False, 0, C.byref(err)), err)
        deciding = check(config_copy(observing, True, 1, C.byref(err)), err)
        same = check(config_init(True, 1, C.byref(err)), err)
        self.assertTrue(config_equal(deciding, same))
        self.assertFalse(config_equal(deciding, observing))
        self.assertEqual(config_hash(deciding), config_hash(same))
        self.assertIsNone(config_copy(observing, True, 7, C.byref(err)))  # no such mode
        self.assertEqual(ErrorDomain(err), b"BridgedException")
        Release(err)
        err.value = None

        # Enumerations in JSON: the entry's name, read back; an unknown name fails.
        for enum, value, name in (("VSSDKDFPProtectedAuthMode", 1, b'"DECISIONING"'),
                                  ("VSSDKOAuthProviderType", 0, None)):
            encode = fn(enum + "_encodeToJson", P, C.c_int)
            decode = fn(enum + "_initWithJson", C.c_bool, C.c_char_p, C.POINTER(C.c_int), ERR)
            text = owned_text(encode(value)).encode()
            if name is not None:
                self.assertEqual(text, name)
            read = C.c_int(-1)
            self.assertTrue(decode(text, C.byref(read), C.byref(err)), describe_error(err.value))
            self.assertEqual(read.value, value)
            self.assertIsNone(owned_text(encode(99)))
            self.assertFalse(decode(b'"NO_SUCH_ENTRY"', C.byref(read), C.byref(err)))
            Release(err)
            err.value = None

        # The availability family in JSON, and its Unavailable case alone.
        code = C.c_int32(7)
        unavailable = UnavailableInit(b"no sensor", C.byref(code))
        family_json = owned_text(fn("VSSDKBiometricsAvailability_encodeToJson", P, P)(unavailable))
        self.assertEqual(json.loads(family_json)["type"], "com.vornik.sdk.biometrics.BiometricsAvailability.Unavailable")
        read_back = check(fn("VSSDKBiometricsAvailability_initWithJson", P, C.c_char_p, ERR)(
            family_json.encode(), C.byref(err)), err)
        is_equal = fn("VSSDKBiometricsAvailability_isEqual", C.c_bool, P, P)
        self.assertTrue(is_equal(read_back, unavailable))
        case_json = owned_text(fn("VSSDKBiometricsAvailabilityUnavailable_encodeToJson", P, P)(unavailable))
        self.assertEqual(json.loads(case_json), {"reason": "no sensor", "code": 7})
        case_back = check(fn("VSSDKBiometricsAvailabilityUnavailable_initWithJson", P, C.c_char_p, ERR)(
            case_json.encode(), C.byref(err)), err)
        self.assertTrue(is_equal(case_back, unavailable))
        available = fn("VSSDKBiometricsAvailability_available", P)()
        self.assertIsNone(owned_text(fn("VSSDKBiometricsAvailabilityUnavailable_encodeToJson", P, P)(available)))

        # The data envelope with a JSON payload.
        envelope = check(fn("VSSDKVornikDataResponse_initWithJson", P, C.c_char_p, ERR)(
            b'{"data": {"a": [1, 2]}}', C.byref(err)), err)
        self.assertEqual(owned_text(fn("VSSDKVornikDataResponse_data", P, P)(envelope)), '{"a":[1,2]}')
        self.assertEqual(json.loads(owned_text(fn("VSSDKVornikDataResponse_encodeToJson", P, P)(envelope))),
                         {"data": {"a": [1, 2]}})
        self.assertIsNone(fn("VSSDKVornikDataResponse_initWithJson", P, C.c_char_p, ERR)(b'{"other": 1}', C.byref(err)))
        self.assertIn(b"data", C.string_at(ErrorUserInfoText(err, b"NSLocalizedDescription")))
        Release(err)
        err.value = None

        # The byte conversions: copies, and an absent object reads as an empty array.
        to_array = fn("VSSDKVornikEncryptionClientFunctions_toByteArray", C.c_bool, C.c_char_p, C.c_size_t, BYTES, ERR)
        to_data = fn("VSSDKByteArray_toNSData", C.c_bool, C.c_char_p, C.c_size_t, BYTES, ERR)
        for convert in (to_array, to_data):
            result = Bytes()
            self.assertTrue(convert(b"\x00\xff", 2, C.byref(result), C.byref(err)))
            self.assertEqual(take_bytes(result), b"\x00\xff")
            self.assertTrue(convert(None, 0, C.byref(result), C.byref(err)))
            self.assertEqual(take_bytes(result), b"")

        # A manager of its own, next to the shared one.
        manager = fn("VornikEncryptionManager_init", P)()
        self.assertEqual(ClassName(manager), b"VornikEncryptionManager")
        digest = Bytes()
        self.assertTrue(NativeChallenge(manager, b"abc", 3, C.byref(digest)))
        self.assertEqual(len(take_bytes(digest)), 32)

        # Host implementations of BasicResponse and JsCleanup.
        class BasicCallbacks(C.Structure):
            _fields_ = [("context", P), ("releaseContext", RELEASE_CB),
                        ("requestId", C.CFUNCTYPE(C.c_void_p, P)), ("statusCode", C.CFUNCTYPE(C.c_int32, P))]

        class CleanupCallbacks(C.Structure):
            _fields_ = [("context", P), ("releaseContext", RELEASE_CB), ("stop", C.CFUNCTYPE(None, P))]
        released = []
        release_cb = RELEASE_CB(lambda context: released.append(True))
        request_id_text = C.create_string_buffer(b"req-1")  # lives as long as the test; the SDK copies it
        request_id = C.CFUNCTYPE(C.c_void_p, P)(lambda context: C.addressof(request_id_text))
        status = C.CFUNCTYPE(C.c_int32, P)(lambda context: 418)
        answer = check(fn("VSSDKBasicResponse_initWithCallbacks", P, C.POINTER(BasicCallbacks), ERR)(
            C.byref(BasicCallbacks(None, release_cb, request_id, status)), C.byref(err)), err)
        self.assertEqual(fn("VSSDKBasicResponse_requestId", C.c_char_p, P)(answer), b"req-1")
        self.assertEqual(fn("VSSDKBasicResponse_statusCode", C.c_int32, P)(answer), 418)
        self.assertIsNone(fn("VSSDKBasicResponse_requestId", C.c_char_p, P)(envelope))  # not a BasicResponse
        stops = []
        stop = C.CFUNCTYPE(None, P)(lambda context: stops.append(True))
        cleanup = check(fn("VSSDKJsCleanup_initWithCallbacks", P, C.POINTER(CleanupCallbacks), ERR)(
            C.byref(CleanupCallbacks(None, release_cb, stop)), C.byref(err)), err)
        fn("VSSDKJsCleanup_stop", None, P)(cleanup)
        self.assertEqual(stops, [True])

        for handle in (cleanup, answer, manager, envelope, available, case_back, read_back, unavailable, same,
                       deciding, observing):
            Release(handle)
        self.assertEqual(released, [True, True])  # each context given back once
        self.wait_for_baseline(baseline)


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]], verbosity=2)
    finally:
        shutil.rmtree(DATA_HOME, ignore_errors=True)
