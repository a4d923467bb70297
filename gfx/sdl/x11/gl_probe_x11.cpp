// The GL probe on X11: a child process forked before the display layer starts connects to the
// X server on its own, loads libGL there and names the renderer GLX offers, then ends. Forking
// before SDL starts keeps the child a copy of a process with one thread; it touches nothing of
// its parent's but the pipe it answers on.
#include <X11/Xlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "gfx/sdl/gl_probe.h"
#include "gfx/sdl/x11/x11_error_trap.h"

namespace kaleidra {

namespace {

// A driver that hangs while loading must not keep the screensaver from starting: past this the
// run finds out for itself, as it would without a probe.
constexpr int PROBE_TIMEOUT_MS = 2000;
// The answer on the pipe: one letter, then the name, then a newline. The parent takes it at the
// newline, without waiting for the child to unmap a driver of tens of megabytes on its way out.
constexpr char NAMED = 'N';
constexpr char NO_GL = '0';
constexpr char END = '\n';
constexpr std::size_t MAX_ANSWER = 1024;

// GLX's enumerations, from glx.h and glxext.h, which the program needs for nothing else.
constexpr int GLX_RENDERER_DEVICE_ID_MESA_VALUE = 0x8184;
constexpr int GLX_DRAWABLE_TYPE_VALUE = 0x8010;
constexpr int GLX_RENDER_TYPE_VALUE = 0x8011;
constexpr int GLX_RGBA_TYPE_VALUE = 0x8014;
constexpr int GLX_PBUFFER_HEIGHT_VALUE = 0x8040;
constexpr int GLX_PBUFFER_WIDTH_VALUE = 0x8041;
constexpr int GLX_RGBA_BIT_VALUE = 0x1;
constexpr int GLX_PBUFFER_BIT_VALUE = 0x4;
constexpr unsigned GL_RENDERER_VALUE = 0x1F01;

using GlxFbConfig = void*;
using GlxContext = void*;
using GlxPbuffer = XID;
using QueryExtensionFn = Bool (*)(::Display*, int*, int*);
using QueryExtensionsStringFn = const char* (*)(::Display*, int);
using GetProcAddressFn = void* (*)(const unsigned char*);
using QueryRendererStringFn = const char* (*)(::Display*, int, int, int);
using ChooseFbConfigFn = GlxFbConfig* (*)(::Display*, int, const int*, int*);
using CreateNewContextFn = GlxContext (*)(::Display*, GlxFbConfig, int, GlxContext, Bool);
using CreatePbufferFn = GlxPbuffer (*)(::Display*, GlxFbConfig, const int*);
using MakeContextCurrentFn = Bool (*)(::Display*, XID, XID, GlxContext);
using GetStringFn = const unsigned char* (*)(unsigned);

bool has_extension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

template <typename Fn>
Fn symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// The name GLX gives without a context where Mesa's query extension is there (no context
// means no rasterizer threads, even in the child), else a context's own GL_RENDERER on a 1 x 1
// pbuffer. The answer as it goes on the pipe; empty for "cannot tell". A driver that cannot be
// loaded answers GLX requests with X errors, which `trap` counts (Xlib's default handler would
// end the child with a message on its way out).
std::string ask_glx(::Display* x, XErrorTrap& trap) {
  void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (gl == nullptr) return std::string(1, NO_GL);
  const auto query_extension = symbol<QueryExtensionFn>(gl, "glXQueryExtension");
  const auto extensions_of = symbol<QueryExtensionsStringFn>(gl, "glXQueryExtensionsString");
  const auto get_proc = symbol<GetProcAddressFn>(gl, "glXGetProcAddressARB");
  int error_base = 0;
  int event_base = 0;
  if (query_extension == nullptr || extensions_of == nullptr || get_proc == nullptr ||
      !query_extension(x, &error_base, &event_base)) {
    return std::string(1, NO_GL);
  }
  const int screen = DefaultScreen(x);
  const char* extensions = extensions_of(x, screen);
  if (caught(trap, x)) return std::string(1, NO_GL);

  // glXGetProcAddress answers for any name, so the extension string says what exists.
  if (has_extension(extensions, "GLX_MESA_query_renderer")) {
    const auto query_string = reinterpret_cast<QueryRendererStringFn>(
        get_proc(reinterpret_cast<const unsigned char*>("glXQueryRendererStringMESA")));
    const char* name = query_string != nullptr ? query_string(x, screen, 0, GLX_RENDERER_DEVICE_ID_MESA_VALUE) : nullptr;
    if (!caught(trap, x) && name != nullptr && *name != '\0') return NAMED + std::string(name);
  }

  const auto choose = symbol<ChooseFbConfigFn>(gl, "glXChooseFBConfig");
  const auto create_context = symbol<CreateNewContextFn>(gl, "glXCreateNewContext");
  const auto create_pbuffer = symbol<CreatePbufferFn>(gl, "glXCreatePbuffer");
  const auto make_current = symbol<MakeContextCurrentFn>(gl, "glXMakeContextCurrent");
  const auto get_string = symbol<GetStringFn>(gl, "glGetString");
  if (choose == nullptr || create_context == nullptr || create_pbuffer == nullptr || make_current == nullptr ||
      get_string == nullptr) {
    return {};
  }
  const int config_attributes[] = {GLX_DRAWABLE_TYPE_VALUE, GLX_PBUFFER_BIT_VALUE, GLX_RENDER_TYPE_VALUE,
                                   GLX_RGBA_BIT_VALUE, None};
  int count = 0;
  GlxFbConfig* configs = choose(x, screen, config_attributes, &count);
  if (configs == nullptr || count <= 0) return {};
  const int pbuffer_attributes[] = {GLX_PBUFFER_WIDTH_VALUE, 1, GLX_PBUFFER_HEIGHT_VALUE, 1, None};
  const GlxPbuffer pbuffer = create_pbuffer(x, configs[0], pbuffer_attributes);
  const GlxContext context = create_context(x, configs[0], GLX_RGBA_TYPE_VALUE, nullptr, True);
  // An X error here is the driver failing to load: the run's own context would fail the same way.
  if (caught(trap, x)) return std::string(1, NO_GL);
  if (context == nullptr || pbuffer == 0 || !make_current(x, pbuffer, pbuffer, context)) return {};
  const unsigned char* name = get_string(GL_RENDERER_VALUE);
  if (name == nullptr || *name == '\0') return {};
  return NAMED + std::string(reinterpret_cast<const char*>(name));
}

[[noreturn]] void run_child(int answer_fd) {
  // The parent may die while the driver loads; the child has no business outliving it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Only the answer leaves this process: the driver's own complaints go nowhere.
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  std::string answer;
  if (::Display* x = XOpenDisplay(nullptr)) {
    XErrorTrap trap;
    answer = ask_glx(x, trap);
  }
  if (answer.size() > MAX_ANSWER) answer.resize(MAX_ANSWER);
  for (char& c : answer) {
    if (c == END) c = ' ';
  }
  answer += END;
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = write(answer_fd, answer.data() + sent, answer.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // No exit handlers, no destructors: they belong to the parent's copy of the program.
  _exit(0);
}

// Threads of this process, 0 when /proc cannot tell.
int thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

class X11GlProbe final : public PendingGlProbe {
 public:
  X11GlProbe(pid_t child, int answer_fd) : child_(child), fd_(answer_fd) {}
  X11GlProbe(const X11GlProbe&) = delete;
  X11GlProbe& operator=(const X11GlProbe&) = delete;
  // The child has sent its answer and is ending, or is stuck: either way it goes now.
  ~X11GlProbe() override { end(); }

  GlProbe wait() override {
    std::string answer;
    const bool complete = read_answer(answer);
    if (!complete) end();
    GlProbe probe;
    if (!complete || answer.empty()) return probe;
    if (answer[0] == NO_GL) {
      probe.outcome = GlProbe::Outcome::no_gl;
    } else if (answer[0] == NAMED && answer.size() > 1) {
      probe.outcome = GlProbe::Outcome::named;
      probe.renderer_name = answer.substr(1);
    }
    return probe;
  }

 private:
  // Reads up to the newline (true) or the child's end without one (true, nothing said); false
  // when the time ran out first.
  bool read_answer(std::string& answer) {
    if (fd_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PROBE_TIMEOUT_MS);
    char buffer[256];
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        answer.clear();
        return true;
      }
      answer.append(buffer, static_cast<std::size_t>(n));
      if (const std::size_t end = answer.find(END); end != std::string::npos) {
        answer.resize(end);
        return true;
      }
      if (answer.size() > MAX_ANSWER) return false;
    }
  }

  void end() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    if (child_ > 0) {
      kill(child_, SIGKILL);
      int status = 0;
      while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
      child_ = -1;
    }
  }

  pid_t child_;
  int fd_;
};

}  // namespace

std::unique_ptr<PendingGlProbe> start_gl_probe_process() {
  // The child loads libraries and talks Xlib, which is safe only in the copy of a process with
  // one thread: another thread may hold a lock the child would wait on for ever.
  if (thread_count() != 1) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (child == 0) {
    close(fds[0]);
    run_child(fds[1]);
  }
  close(fds[1]);
  return std::make_unique<X11GlProbe>(child, fds[0]);
}

}  // namespace kaleidra
