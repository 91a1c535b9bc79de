// The boundary between VornikPlatform and the web engine module, a shared object that holds every
// GTK and WebKit call and is loaded with dlopen on the first use of a web view or browser window,
// so that a program that never opens one never maps GTK or WebKit. The platform keeps the engine
// thread, the work queue and its own types; only header-only standard types cross the boundary,
// so the module needs no symbol of the platform (which tests link statically: a second copy of it
// must never be loaded). Module and platform come from the same build. Not installed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vornik::platform::webkit::module {

/// Changes whenever anything in this file changes; the module refuses any other.
inline constexpr int kInterfaceVersion = 1;
/// The module's file, beside the platform library.
inline constexpr char kFileName[] = "libVornikWebEngine.so";
/// The module's one exported function, of type EntryPoint.
inline constexpr char kEntryPointName[] = "vornikWebEngineModule";

/// A script's outcome, in the module's words.
struct ScriptOutcome {
  enum class Kind { Undefined, Null, Boolean, Number, String, Array, Object, Unsupported, ScriptFailed, Failed };
  Kind kind = Kind::Undefined;
  double number = 0;  ///< Number; Boolean is 0 or 1
  std::string text;   ///< String: the string; Array, Object: its JSON; the failures: the message
};

/// Receives a script's outcome, on the engine thread.
using ScriptDone = std::function<void(ScriptOutcome)>;

/// One page. Engine thread only; destroying it releases the page. Script calls made while a page
/// that loadHTML asked for is still loading wait for that load.
class View {
 public:
  virtual ~View() = default;
  virtual std::optional<std::string> userAgent() const = 0;
  virtual void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
  /// Evaluates `script` in the page's own world.
  virtual void evaluate(const std::string& script, ScriptDone done) = 0;
  /// Runs `functionBody` as an asynchronous function in the shared isolated client world.
  virtual void callAsync(const std::string& functionBody, ScriptDone done) = 0;
};

/// A main-frame load that failed.
struct LoadFailure {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
};

/// A browser window to open. The callbacks run on the engine thread.
struct WindowRequest {
  std::string url;
  std::string callbackScheme;  ///< lower case
  /// The folder of the website data (cookies, storage) that every browser window of the process
  /// shares and keeps across runs; it exists, private to the user. The first window fixes it.
  std::string websiteDataFolder;
  /// The extra CA file whose authorities the window trusts besides the system's, asked on a
  /// certificate failure.
  std::function<std::optional<std::string>()> extraCaFile;
  /// Called once: with the callback URL when the page navigated to the callback scheme, with
  /// nothing when the user closed the window.
  std::function<void(std::optional<std::string> callbackURL)> finish;
  /// Every main-frame load that ended: its URL, and its failure when it failed.
  std::function<void(const std::string& url, std::optional<LoadFailure> failure)> observe;
};

/// An open browser window. Engine thread only; destroying this handle leaves the window open.
class Window {
 public:
  virtual ~Window() = default;
  /// Closes the window as the user would: finish is called with nothing (unless it ran before).
  virtual void close() = 0;
};

struct OpenedWindow {
  std::unique_ptr<Window> window;
  std::unique_ptr<View> view;  ///< the window's page
};

/// The engine: one per process, never destroyed.
class Engine {
 public:
  /// Sets GTK up on the calling thread, which becomes the engine thread; false when no display
  /// could be opened. Called once.
  virtual bool open() = 0;
  /// One blocking iteration of the engine thread's main loop.
  virtual void iterate() = 0;
  /// Ends an iteration that waits for events. Any thread.
  virtual void wakeup() = 0;
  /// Queues `run(context)` to run on the engine thread from its main loop, after everything
  /// queued before. Any thread.
  virtual void post(void (*run)(void*), void* context) = 0;
  /// A new view with an empty page, in the process's ephemeral network session.
  virtual std::unique_ptr<View> makeView() = 0;
  /// Opens and shows a browser window that loads `request.url`.
  virtual OpenedWindow openWindow(WindowRequest request) = 0;

 protected:
  ~Engine() = default;
};

/// The module's entry point: its engine, or null when `interfaceVersion` is not its own.
using EntryPoint = Engine* (*)(int interfaceVersion);

}  // namespace vornik::platform::webkit::module
