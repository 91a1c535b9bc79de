/* A C program that uses the three installed libraries through their C interfaces, under the one
 * convention of the C core: handles released with VornikRelease, texts and bytes freed with
 * VornikFree, failures read from one VornikError type, every completion called exactly once. */
#include <stdio.h>
#include <string.h>
#include <threads.h>

#include <vornik/native-utils/export/VornikNativeUtilsC.h>
#include <vornik/platform/export/VornikPlatformC.h>
#include <vornik/shared/export/VSSDKData.h>
#include <vornik/shared/export/VSSDKNetworking.h>
#include <vornik/shared/export/VSSDKStorage.h>
#include <vornik/telemetry/export/VornikDFPC.h>

static int failures = 0;

static void expect(int condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

/* What one asynchronous call handed to its completion. */
typedef struct Outcome {
  mtx_t mutex;
  cnd_t changed;
  int calls;
  thrd_t caller;
  int onCaller;
  char domain[64];
  char text[64];
} Outcome;

static void outcomeInit(Outcome *outcome) {
  memset(outcome, 0, sizeof *outcome);
  mtx_init(&outcome->mutex, mtx_plain);
  cnd_init(&outcome->changed);
  outcome->caller = thrd_current();
}

static void outcomeAwait(Outcome *outcome) {
  mtx_lock(&outcome->mutex);
  while (outcome->calls == 0) cnd_wait(&outcome->changed, &outcome->mutex);
  mtx_unlock(&outcome->mutex);
}

static void outcomeDestroy(Outcome *outcome) {
  cnd_destroy(&outcome->changed);
  mtx_destroy(&outcome->mutex);
}

static void recordPair(void *context, void *result, VornikError *error) {
  Outcome *outcome = context;
  (void)result;
  mtx_lock(&outcome->mutex);
  ++outcome->calls;
  outcome->onCaller = thrd_equal(thrd_current(), outcome->caller);
  snprintf(outcome->domain, sizeof outcome->domain, "%s", VornikError_domain(error));
  cnd_broadcast(&outcome->changed);
  mtx_unlock(&outcome->mutex);
}

static void recordText(void *context, const char *text) {
  Outcome *outcome = context;
  mtx_lock(&outcome->mutex);
  ++outcome->calls;
  snprintf(outcome->text, sizeof outcome->text, "%s", text);
  cnd_broadcast(&outcome->changed);
  mtx_unlock(&outcome->mutex);
}

int main(void) {
  const int64_t handlesBefore = VornikLiveObjectCount();

  /* VornikSharedSDK: a malformed token fails with a bridged VornikError. */
  VornikError *error = NULL;
  VSSDKPublicTokenInfo *info = VSSDKVornikClientConfigurationFunctions_getPublicTokenInfo("not a token", &error);
  expect(info == NULL && error != NULL, "a malformed token is refused");
  expect(strcmp(VornikError_domain(error), "BridgedException") == 0, "the SDK's error domain");
  char *message = VornikError_localizedDescription(error);
  expect(message != NULL && strstr(message, "not a token") != NULL, "the message names the token");
  VornikFree(message);
  VornikRelease(error);

  /* VornikSharedSDK: a CA file that is not a regular file is refused at the call, without reading it,
   * and the trust stays unchanged. */
  error = NULL;
  expect(!VSSDKHttpEngine_setExtraCaFile("/dev/null", &error), "a CA file that is a device is refused");
  message = VornikError_localizedDescription(error);
  expect(message != NULL && strstr(message, "it is not a regular file") != NULL, "the message says why");
  VornikFree(message);
  VornikRelease(error);

  /* VornikSharedSDK: the byte conversion answers an owned copy. */
  VornikBytes copy = {0};
  expect(VSSDKByteArray_toNSData((const uint8_t *)"abc", 3, &copy, NULL), "toNSData");
  expect(copy.length == 3 && memcmp(copy.bytes, "abc", 3) == 0, "the copy holds the bytes");
  VornikFree(copy.bytes);

  /* VornikNativeUtils: bytes freed the same way, failures of the same error type. */
  VornikEncryptionManager *manager = VornikEncryptionManager_init();
  VornikBytes digest = {0};
  expect(VornikEncryptionManager_generateCodeChallengeWithChallenge(manager, (const uint8_t *)"abc", 3, &digest),
         "SHA-256 of abc");
  expect(digest.length == 32 && digest.bytes[0] == 0xba && digest.bytes[31] == 0xad, "the digest");
  VornikFree(digest.bytes);
  error = NULL;
  VornikBytes key = {0};
  expect(!VornikEncryptionManager_getEncryptionKeyWithName_error(manager, NULL, &key, &error),
         "a key without a name is refused");
  expect(strcmp(VornikError_domain(error), "com.vornik.native.encryption") == 0, "the native error domain");
  message = VornikError_localizedDescription(error);
  expect(message != NULL && strstr(message, "name") != NULL, "the message names the argument");
  VornikFree(message);
  VornikRelease(error);
  VornikRelease(manager);

  /* VornikDFP: an instance without a public token answers the start failure at once. */
  VornikDFP *dfp = VornikDFP_init();
  expect(dfp != NULL && strcmp(VornikObject_className(dfp), "VornikDFP") == 0, "a telemetry instance");
  Outcome telemetry;
  outcomeInit(&telemetry);
  VornikDFP_getTelemetryID(dfp, recordText, &telemetry);
  outcomeAwait(&telemetry);
  expect(strncmp(telemetry.text, "TELEMETRY_ERROR_", 16) == 0, "the start failure text");
  outcomeDestroy(&telemetry);
  VornikRelease(dfp);
  expect(VornikLiveObjectCount() == handlesBefore, "no handle leaked");

  /* An asynchronous call with a missing argument: its completion runs once, on another thread. */
  Outcome missing;
  outcomeInit(&missing);
  VSSDKPKCEClient_createWithCompletionHandler(NULL, recordPair, &missing);
  outcomeAwait(&missing);
  expect(missing.calls == 1 && !missing.onCaller, "one completion on an I/O thread");
  expect(strcmp(missing.domain, "BridgedException") == 0, "with the bridged error");
  outcomeDestroy(&missing);

  /* After the explicit shutdown nothing can be handed to another thread any more: the completion
   * still runs once, with the error, before the call returns. */
  VornikPlatform_shutdown();
  VornikPlatform_shutdown();
  Outcome late;
  outcomeInit(&late);
  VSSDKPKCEClient_createWithCompletionHandler(NULL, recordPair, &late);
  expect(late.calls == 1 && late.onCaller, "one completion on the calling thread after the shutdown");
  expect(strcmp(late.domain, "BridgedException") == 0, "with the bridged error");
  outcomeDestroy(&late);

  if (failures == 0) puts("C consumer: all checks passed");
  return failures == 0 ? 0 : 1;
}
