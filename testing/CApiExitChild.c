/* A C host program that stops the libraries while one of its asynchronous calls still works, run by
 * the C interface's stop tests. A PKCE pair is made while another process holds the user defaults'
 * file lock, VornikPlatform_shutdown() gives up on the blocked thread, and the host releases its
 * handles once the completion came, as a host does. The completion must come only after the lock
 * was released and the call's work ended.
 *
 *   vornik-capi-exit-child <data folder>
 *
 * Exit status 0 when the call was answered once, after its work; 1 (with a message on standard
 * error) when a check failed. A crash shows as a signal. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "vornik/platform/export/VornikPlatformC.h"
#include "vornik/shared/export/VSSDKData.h"
#include "vornik/shared/export/VSSDKPersistence.h"
#include "vornik/shared/export/VSSDKStorage.h"

static void fail(const char *what) {
  fprintf(stderr, "%s\n", what);
  _exit(1);
}

static void sleepMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static atomic_int calls;
static atomic_bool lockReleased;
static atomic_bool answeredBeforeRelease;

static void onCreated(void *context, void *pair, VornikError *error) {
  (void)context;
  (void)pair;
  (void)error;
  if (!atomic_load(&lockReleased)) atomic_store(&answeredBeforeRelease, true);
  atomic_fetch_add(&calls, 1);
}

static void makeFolders(char *path) {
  for (char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) fail("cannot make the container's folders");
    *slash = '/';
  }
}

/* Another process that holds the lock file until a byte arrives on `release`. */
static pid_t holdLock(const char *path, int *release) {
  int locked[2];
  int unlock[2];
  if (pipe(locked) != 0 || pipe(unlock) != 0) fail("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    char byte = 1;
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(locked[1], &byte, 1) != 1) _exit(2);
    (void)read(unlock[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  if (read(locked[0], &byte, 1) != 1) fail("the lock holder did not lock");
  *release = unlock[1];
  return pid;
}

int main(int argc, char **argv) {
  if (argc != 2) fail("usage: vornik-capi-exit-child <data folder>");
  if (setenv("XDG_DATA_HOME", argv[1], 1) != 0) fail("setenv failed");
  const char *slash = strrchr(argv[0], '/');
  char lockPath[4096];
  snprintf(lockPath, sizeof lockPath, "%s/%s/Library/Preferences/EXIT_STORE.plist.lock", argv[1],
           slash == NULL ? argv[0] : slash + 1);
  makeFolders(lockPath);

  VornikError *error = NULL; /* a failure ends the program: never released */
  VSSDKVornikEncryptionClient *encryption = VSSDKVornikEncryptionClient_init(&error);
  VSSDKVornikPlatformPersistenceClient *store =
      VSSDKVornikPlatformPersistenceClient_initWithPersistenceFileName("EXIT_STORE", &error);
  VSSDKVornikDispatchers *dispatchers = VSSDKVornikDispatcherFactoryFunctions_createVornikDispatchers();
  if (encryption == NULL || store == NULL || dispatchers == NULL) fail("cannot make the clients");
  VSSDKVornikPersistenceClient *persistence =
      VSSDKVornikPersistenceClient_initWithDispatcher_encryptionClient_platformPersistenceClient(
          VSSDKVornikDispatchers_ioDispatcher(dispatchers), encryption, store, &error);
  VSSDKPKCEClient *pkce =
      persistence == NULL ? NULL : VSSDKPKCEClient_initWithEncryptionClient_persistenceClient(encryption, persistence, &error);
  if (pkce == NULL) fail("cannot make the PKCE client");
  int release = -1;
  const pid_t holder = holdLock(lockPath, &release);

  VSSDKPKCEClient_createWithCompletionHandler(pkce, onCreated, NULL);
  sleepMs(300); /* the call's work waits for the lock by now */
  VornikPlatform_shutdown();
  /* Room for a completion that comes too early to do so; the host releases its handles at once. */
  for (int i = 0; i < 40 && atomic_load(&calls) == 0; ++i) sleepMs(5);
  int released = 0;
  if (atomic_load(&calls) != 0) {
    VornikRelease(pkce);
    VornikRelease(persistence);
    VornikRelease(dispatchers);
    VornikRelease(store);
    VornikRelease(encryption);
    released = 1;
  }
  atomic_store(&lockReleased, true);
  const char byte = 1;
  if (write(release, &byte, 1) != 1) fail("cannot release the lock");
  int status = 0;
  if (waitpid(holder, &status, 0) != holder || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the lock holder failed");
  }
  for (int i = 0; i < 2000 && atomic_load(&calls) == 0; ++i) sleepMs(5);
  if (atomic_load(&calls) == 0) fail("the call was never answered");
  if (!released) {
    VornikRelease(pkce);
    VornikRelease(persistence);
    VornikRelease(dispatchers);
    VornikRelease(store);
    VornikRelease(encryption);
  }
  sleepMs(200); /* room for the call's work to go on with the released handles */
  if (atomic_load(&answeredBeforeRelease)) fail("the call was answered while its work still waited for the lock");
  if (atomic_load(&calls) != 1) fail("the call was answered more than once");
  return 0;
}
